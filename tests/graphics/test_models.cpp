/*
 * Models are created as TQWMBSObject but handed out through the base class; MakeMeshModel builds
 * on NewModel and adds one identifier.
 */
#include "test_models.h"

#include <string>

#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "tests/graphics/mesh_test_support.h"

namespace qw::test {

std::shared_ptr<TQWCustomObject> NewModel(double objectSize) {
  auto model = std::make_shared<TQWMBSObject>(nullptr);
  model->fObjectSize = objectSize;
  return model;
}

TCustomGraphicObject* AddImage(TQWCustomObject& model, std::unique_ptr<TCustomGraphicObject> go) {
  // The address is taken before the move empties go; the caller gets a non-owning pointer.
  TCustomGraphicObject* p = go.get();
  model.GOList.Add(std::move(go));
  return p;
}

}  // namespace qw::test

namespace qw {

std::shared_ptr<TQWCustomObject> MakeMeshModel(const std::string& name, double value, double size) {
  auto model = test::NewModel(size);
  // The value reaches only this identifier; size went into fObjectSize above.
  model->IdentifierList->AddIdentifier(name, value, true, posLast, "");
  return model;
}

}  // namespace qw
