/*
 * Reads size unit and identifier list from a model; the returned list stays owned by the model.
 */
#include "graphics/mesh_model_scope.h"

#include "model/custom_object.h"
#include "model/identifiers.h"

namespace qw {

double ModelObjectSize(const TQWCustomObject* model) { return model ? model->fObjectSize : 1.0; }

TIdentifierList* ModelIdentifiers(TQWCustomObject* model) {
  return model ? model->IdentifierList.get() : nullptr;
}

}  // namespace qw
