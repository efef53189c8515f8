#include "graphics/mesh_model_scope.h"

#include "model/custom_object.h"
#include "model/identifiers.h"
#include "modeltext/expressions/calculator.h"

namespace qw {

double ModelObjectSize(const TQWCustomObject* model) { return model ? model->fObjectSize : 1.0; }

TIdentifierList* ModelIdentifiers(TQWCustomObject* model) {
  return model ? model->IdentifierList.get() : nullptr;
}

void BindParserToModel(TParser& parser, TQWCustomObject* model) {
  // the lookup is installed also without identifiers: the constants follow it
  TIdentifierList* list = ModelIdentifiers(model);
  parser.fOnGetIdentifierReference = [list](const std::string& n, double*& a) {
    a = nullptr;
    return list ? list->GetValueReference(n, a) : -1;
  };
  if (!model) return;
  parser.fOnGetVariableReference = [model](const std::string& n, TComputeSource*& v, void*& m) {
    return model->GetVariableReference(n, v, m);
  };
  parser.LocalQWObject = static_cast<void*>(model);
}

}  // namespace qw
