#include "results/identifier_control.h"

#include "foundation/text_utils.h"
#include "model/contour_text.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "results/variable_info.h"

namespace qw {

TIdentifierControl::TIdentifierControl(TReadWriteElement* Owner)
    : TReadWriteElement(Owner), fOwnData(std::make_unique<TIdentifierData>(nullptr)) {
  fIdentifierData = fOwnData.get();
  fIdentifierData->IdentifierControl = this;
}

TIdentifierControl::~TIdentifierControl() = default;

void TIdentifierControl::SetIdentifierData(TIdentifierData* Data) {
  fOwnData.reset();
  fIdentifierData = Data;
  LocalIdentData = true;
}

void TIdentifierControl::SetIdentifier(TIdentifier* I) {
  if (fIdentifierData && I == fIdentifierData->GetIdentifier()) return;
  if (!fOwnData) {
    fOwnData = std::make_unique<TIdentifierData>(nullptr);
    fOwnData->IdentifierControl = this;
    fIdentifierData = fOwnData.get();
    LocalIdentData = false;
  }
  fIdentifierData->Model = Model;
  fIdentifierData->SetIdentifier(I);
  FIdentName = I ? fIdentifierData->IdentifierFullName() : std::string();
}

int32_t TIdentifierControl::GetAssignmentMode() const {
  if (!fIdentifierData) return 0;
  return fIdentifierData->fAssignToAll ? 1 : fIdentifierData->fAssignToAllInOwner ? 2 : 0;
}

void TIdentifierControl::SetAssignmentMode(int32_t Mode) {
  if (!fIdentifierData || Mode == GetAssignmentMode()) return;
  fIdentifierData->fAssignToAll = false;
  fIdentifierData->fAssignToAllInOwner = false;
  if (Mode == 1) fIdentifierData->SetAssignToAll(true);
  if (Mode == 2) fIdentifierData->SetAssignToAllInOwner(true);
}

bool TIdentifierControl::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (name == "name") {
    SetIdentifier(Model ? Model->GetIdentifierByFullName(Trim(value)) : nullptr);
  } else if (name == "enabled") {
    Enabled = Trim(value) == "true";
  } else if (name == "comments") {
    std::string t = Trim(value);
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
    Comments = t;
  } else if (name == "assignment") {
    const std::string v = Trim(value);
    if (v == "none") SetAssignmentMode(0);
    else if (v == "all") SetAssignmentMode(1);
    else if (v == "inowner") SetAssignmentMode(2);
  } else if (name == "ordinate_type") {
    const std::string v = Trim(value);
    if (v == "points") fOrdinateType = 0;
    if (v == "variable") {
      fOrdinateType = 1;
      AbscissaType = 0;
    }
  } else if (name == "curve") {
    qw::ReadFromString(Curve, value);
  } else if (name == "refresh_elements") {
    fRefreshElements = Trim(value) == "true";
  } else if (name == "abscissa_type") {
    const std::string v = Trim(value);
    if (v == "time") AbscissaType = 0;
    if (v == "variable") AbscissaType = 1;
  } else {
    return false;
  }
  return true;
}

void TIdentifierControl::Save(std::vector<std::string>& lines) {
  lines.push_back("with identcontrol;");
  lines.push_back("  name=" + (fIdentifierData ? fIdentifierData->IdentifierFullName() : std::string()) + ";");
  lines.push_back("  comments=\"" + Comments + "\";");
  lines.push_back(std::string("  enabled=") + (Enabled ? "true;" : "false;"));
  lines.push_back(std::string("  refresh_elements=") + (fRefreshElements ? "true;" : "false;"));
  static const char* modes[] = {"none", "all", "inowner"};
  lines.push_back(std::string("  assignment=") + modes[GetAssignmentMode()] + ";");
  const bool byVariable = fOrdinateType == 1 && OrdinateVariable;
  if (byVariable) {
    lines.push_back("  ordinate_type=variable;");
  } else {
    lines.push_back("  ordinate_type=points;");
    if (fOrdinateType == 0) {
      lines.push_back("  curve={");
      std::string text;
      qw::WriteToString(Curve, text, 4);
      for (const std::string& l : SplitTextLines(text)) lines.push_back(l);
      lines.push_back("  };");
    }
  }
  const bool abscissaVar = AbscissaType == 1 && AbscissaVariable;
  lines.push_back(abscissaVar ? "  abscissa_type=variable;" : "  abscissa_type=time;");
  if (byVariable) OrdinateVariable->Save(lines);
  if (abscissaVar) AbscissaVariable->Save(lines);
}

void TIdentifierControl::SimulationStart() {
  if (fIdentifierData) fIdentifierData->fShouldRefreshElements = fRefreshElements;
  StoreValue();
}

void TIdentifierControl::StoreValue() {
  if (Enabled) fStoredValue = fIdentifierData ? fIdentifierData->CurrentValue() : 0.0;
}

void TIdentifierControl::Compute(double Time, const TControlVariableValue& Value) {
  if (!Enabled || !fIdentifierData) return;
  double x = 0;
  if (AbscissaType == 0) {
    x = Time;
  } else if (AbscissaType == 1) {
    if (!AbscissaVariable || !Value) return;
    x = Value(*AbscissaVariable);
  } else {
    return;
  }
  double v = 0;
  if (fOrdinateType == 0) {
    if (Curve.Count() == 0) return;
    v = Curve.Derivation_dYdX(0, x);
  } else if (fOrdinateType == 1) {
    if (!OrdinateVariable || !Value) return;
    v = Value(*OrdinateVariable);
  } else {
    return;
  }
  fIdentifierData->AssignValue(v);
}

void TIdentifierControl::ReStoreValue() {
  if (Enabled && fIdentifierData) fIdentifierData->AssignValue(fStoredValue);
}

}  // namespace qw
