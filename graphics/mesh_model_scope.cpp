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
  if (!model) return;
  if (TIdentifierList* list = model->IdentifierList.get())
    parser.fOnGetIdentifierReference = [list](const std::string& n, double*& a) {
      return list->GetValueReference(n, a);
    };
  parser.fOnGetVariableReference = [model](const std::string& n, TComputeSource*& v, void*& m) {
    return model->GetVariableReference(n, v, m);
  };
  parser.LocalQWObject = static_cast<void*>(model);
}

}  // namespace qw
