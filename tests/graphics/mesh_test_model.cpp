// (kept apart from the graphics headers, whose enums the model header repeats)
#include <memory>
#include <string>

#include "model/identifiers.h"
#include "model/mbs_object.h"

namespace qw {

std::shared_ptr<TQWCustomObject> MakeMeshModel(const std::string& name, double value, double size) {
  auto model = std::make_shared<TQWMBSObject>(nullptr);
  model->IdentifierList->AddIdentifier(name, value, true, posLast, "");
  model->fObjectSize = size;
  return model;
}

}  // namespace qw
