#include "test_models.h"

#include "model/mbs_object.h"

namespace qw::test {

std::shared_ptr<TQWCustomObject> NewModel(double objectSize) {
  auto model = std::make_shared<TQWMBSObject>(nullptr);
  model->fObjectSize = objectSize;
  return model;
}

TCustomGraphicObject* AddImage(TQWCustomObject& model, std::unique_ptr<TCustomGraphicObject> go) {
  TCustomGraphicObject* p = go.get();
  model.GOList.Add(std::move(go));
  return p;
}

}  // namespace qw::test
