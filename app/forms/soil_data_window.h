#pragma once
// The soil parameter set of the opened model in the terrain data window (the
// Object menu's soil command): the set a soil contact chooses, else the
// model's first set, else a new set made from the first soil contact's own
// numbers, which the soil contacts with those numbers then choose.
#include <functional>

class QWidget;

namespace qw {

class TCustomDataForm;
class TQWMBSObject;
class TSoilDataSet;

// the set shown for the model (made when the model has none)
TSoilDataSet* ModelSoilDataSet(TQWMBSObject& Model);
// the window of that set of the model CurrentModel gives, a child of parent
// that is deleted when closed; every edit goes to the set while the model is
// still the current one. Null without a model.
TCustomDataForm* ShowModelSoilData(const std::function<TQWMBSObject*()>& CurrentModel, QWidget* parent);

}  // namespace qw
