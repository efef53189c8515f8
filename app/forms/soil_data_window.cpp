#include "app/forms/soil_data_window.h"

#include <QObject>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/contacts/contact.h"
#include "model/contacts/soil_data_set.h"
#include "model/mbs_object.h"
#include "results/forms/data_set_form.h"
#include "simulation/forms/terrain_data_form.h"

namespace qw {

namespace {

// the properties that mark the window of a model's set with the model and the set
constexpr const char* kSoilWindowModel = "qwSoilModel";
constexpr const char* kSoilWindowSet = "qwSoilSet";

// the point-set contacts of the model that stand on soil
std::vector<TContPlanePoint*> SoilContacts(TQWMBSObject& m) {
  std::vector<TContPlanePoint*> r;
  for (int32_t i = 0; i < m.CFrcList.Count(); ++i) {
    auto* c = dynamic_cast<TContFrc*>(m.CFrcList[i]);
    auto* d = c ? dynamic_cast<TContPlanePoint*>(c->CFrcData.get()) : nullptr;
    if (d && d->SoilGround) r.push_back(d);
  }
  return r;
}

// the numbers a contact's own soil keys give (an empty or bad text: the default)
std::vector<double> OwnSoilValues(const TContPlanePoint& d) {
  std::vector<double> v;
  for (int32_t i = 0; i < TSoilDataSet::kRealCount; ++i) {
    double x = 0.0;
    const std::string& text = i < TContPlanePoint::kSoilCount ? d.SoilValues[size_t(i)] : std::string();
    v.push_back(!text.empty() && TryStrToFloat(text, x) ? x : TSoilDataSet::Default(i));
  }
  return v;
}

}  // namespace

TSoilDataSet* ModelSoilDataSet(TQWMBSObject& Model) {
  const std::vector<TContPlanePoint*> contacts = SoilContacts(Model);
  for (TContPlanePoint* d : contacts)
    if (TSoilDataSet* s = d->ChosenSoilData()) return s;
  if (Model.SoilDataSets.Count() > 0) return Model.SoilDataSets[0];
  // a new set with the numbers of the first soil contact
  auto set = std::make_unique<TSoilDataSet>(&Model);
  set->Name = GetResText(70092);
  if (!contacts.empty()) {
    const std::vector<double> v = OwnSoilValues(*contacts[0]);
    for (int32_t i = 0; i < set->GetRealDataCount(); ++i) set->SetRealValue(i, v[size_t(i)]);
  }
  TSoilDataSet* made = set.get();
  Model.SoilDataSets.Add(std::move(set));
  // the soil contacts of the same numbers now take them from the set
  std::vector<double> values;
  for (int32_t i = 0; i < made->GetRealDataCount(); ++i) values.push_back(made->GetRealValue(i));
  for (TContPlanePoint* d : contacts) {
    if (!d->SoilDataName.empty() || OwnSoilValues(*d) != values) continue;
    d->SoilDataName = made->Name;
    d->SoilValues = {};
  }
  Model.SetModified(true);
  return made;
}

TCustomDataForm* ShowModelSoilData(const std::function<TQWMBSObject*()>& CurrentModel, QWidget* parent) {
  TQWMBSObject* model = CurrentModel ? CurrentModel() : nullptr;
  if (!model) return nullptr;
  TSoilDataSet* target = ModelSoilDataSet(*model);
  // the window of this set already open comes to the front; one of another model goes
  const QVariant key = QVariant::fromValue(reinterpret_cast<quintptr>(target));
  // the model by its handle, which no later model shares
  const int32_t handle = model->fHandle;
  const QVariant modelKey = QVariant::fromValue(handle);
  if (parent)
    for (auto* open : parent->findChildren<TTerrainDataForm*>()) {
      if (open->property(kSoilWindowSet) == key && open->property(kSoilWindowModel) == modelKey &&
          model->SoilDataSets.IndexOf(target) >= 0 && open->isVisible()) {
        open->raise();
        open->activateWindow();
        return open;
      }
      if (open->property(kSoilWindowSet).isValid()) open->close();
    }
  auto set = std::make_shared<TBekkerDataSet>();
  set->From(*target);
  set->OnChanged = [CurrentModel, model, handle, target](const TBekkerDataSet& s) {
    // the model may have been closed while the window stayed
    TQWMBSObject* current = CurrentModel();
    if (current != model || current->fHandle != handle || model->SoilDataSets.IndexOf(target) < 0) return;
    const std::string old = target->Name;
    s.To(*target);
    // a renamed set stays the choice of its contacts
    if (target->Name != old)
      for (TContPlanePoint* d : SoilContacts(*model))
        if (Trim(d->SoilDataName) == Trim(old)) d->SoilDataName = target->Name;
    model->SetModified(true);
  };
  TCustomDataForm* form = ShowDataSetForm(*set, parent);
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->setProperty(kSoilWindowSet, key);
  form->setProperty(kSoilWindowModel, modelKey);
  // the set lives as long as its window
  QObject::connect(form, &QObject::destroyed, [set] {});
  return form;
}

}  // namespace qw
