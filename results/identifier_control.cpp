/*
 * Drives one identifier through a run and reads and writes the control's text block. RunStarts
 * stores the identifier's value, StepStarts computes an abscissa and from it or from a variable
 * the new value, and RunEnds writes the stored value back, so the three calls have to come in that
 * order. The identifier is reached through a binding that is either the control's own or someone
 * else's. The section reader at the end creates the control in the main object's list first and
 * then fills it statement by statement, dropping nested blocks it cannot use.
 */
#include "results/identifier_control.h"

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "integration/services.h"
#include "model/contour_text.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/read_util.h"
#include "modeltext/statement_values.h"
#include "results/variable_info.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/output_values.h"

namespace qw {

// The control begins with a binding of its own that is not yet tied to an identifier, so a name
// can be assigned at once.
TIdentifierControl::TIdentifierControl(TReadWriteElement* Owner)
    : TRunIdentifierControl(Owner), fOwnData(std::make_unique<TIdentifierData>(nullptr)) {
  fIdentifierData = fOwnData.get();
  fIdentifierData->IdentifierControl = this;
}

TIdentifierControl::~TIdentifierControl() = default;

// Data is not owned here and must live as long as the control uses it.
void TIdentifierControl::SetIdentifierData(TIdentifierData* Data) {
  fOwnData.reset();
  fIdentifierData = Data;
  LocalIdentData = true;
}

void TIdentifierControl::SetIdentifier(TIdentifier* I) {
  if (fIdentifierData && I == fIdentifierData->GetIdentifier()) return;
  // A foreign binding is left untouched: choosing another identifier gives the control a new
  // binding of its own instead.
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
  // Both flags are cleared before one is set, so that the modes exclude each other; a Mode other
  // than 1 or 2 ends as none.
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
      // A variable ordinate puts the abscissa back to time, so abscissa_type must follow
      // ordinate_type in the text to take effect. Save writes them in that order.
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
  // The variable form needs the descriptor as well as the type, so that the text does not announce
  // a nested block that is not written.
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
  // The ordinate's block goes before the abscissa's, because the reader tells the two apart by
  // their order alone.
  if (byVariable) OrdinateVariable->Save(lines);
  if (abscissaVar) AbscissaVariable->Save(lines);
}

// the start of a run of the process's own run data
void TIdentifierControl::SimulationStart() { RunStarts(OwnRunData()); }

void TIdentifierControl::RunStarts(TRunData& run) {
  if (fIdentifierData) fIdentifierData->SetShouldRefreshElements(fRefreshElements, run);
  StoreValue();
}

void TIdentifierControl::StepStarts(TMainObject&, double Time) {
  Compute(Time, [](TVariableInfo& v) { return CurrentVariableValue(v); });
}

void TIdentifierControl::RunEnds(TMainObject&) { SimulationEnd(); }

void TIdentifierControl::StoreValue() {
  // ReStoreValue tests Enabled too. Switching the control on between the two calls would write
  // back a value that was not taken at this start.
  if (Enabled) fStoredValue = fIdentifierData ? fIdentifierData->CurrentValue() : 0.0;
}

// Finds x, then the value, and assigns only at the very end. A missing variable, an empty curve or
// an unknown type returns earlier, so the identifier is not half updated.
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
    // Order 0 asks for the curve's own ordinate at x, not for a slope.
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

namespace {

// a statement without "=": the file, its line and the statement
constexpr int32_t kMsgControlNoEquals = 1403;

void ReportControlStatement(const TReadUtil& reader, const std::string& command) {
  const std::string where = reader.fFilename + ", line " + IntToStr(reader.index + 1) + ": " + command;
  AppMessageDlg(FormatOneString(GetResText(kMsgControlNoEquals), where), mtError, mbOK);
}

}  // namespace

int32_t ReadIdentifierControlSection(TMainObject& main, TReadUtil& reader, std::string& command) {
  // The keyword's number is looked up by name, so it follows the keyword table; -1 matches no
  // block.
  const int32_t kwGrvar = [] {
    for (int32_t p = 1; p <= BlockKeywordCount; ++p)
      if (BlockKeyword(p) == "grvar") return p;
    return -1;
  }();
  auto owned = std::make_unique<TIdentifierControl>();
  // The reference names the object itself, not the pointer, so it stays usable after ownership
  // moves to the list.
  TIdentifierControl& control = *owned;
  control.Model = main.SimModel;
  main.IdentControlList.push_back(std::move(owned));
  int32_t blocks = 0;
  int32_t kw = ReadWithKeyword(reader, command);
  for (;;) {
    // the nested variables: the first is the ordinate's when the control takes one
    while (kw == kwGrvar) {
      auto v = std::make_unique<TVariableInfo>();
      kw = v->Read(command, reader, 1);
      // Dropped blocks are counted too. If the ordinate's block is lost, the next one still goes
      // to the abscissa and does not slip into the ordinate's place.
      const bool first = blocks++ == 0;
      if (reader.Err_Code != 0 || reader.ErrFlag) {
        // a block that does not read is dropped with what it had
        ShowBadParameterMessage(reader);
        reader.Err_Code = 0;
        reader.ErrFlag = false;
        reader.FlagEnd = false;
        kw = SkipToWithKeyword(reader, command);
        reader.Err_Code = 0;
        continue;
      }
      const TVarWhatDo fit = v->CompatibleWithCurrentObject(false);
      if (fit == TVarWhatDo::vwdRemove) continue;
      // A cancelled variable is kept but ignored, whereas a removed one is destroyed with v at the
      // end of this pass.
      if (fit == TVarWhatDo::vwdCancel) v->Ignored = true;
      // This relies on ordinate_type having been read before the first nested block. Without a
      // variable ordinate each block goes to the abscissa, and a later one replaces an earlier
      // one.
      if (first && control.fOrdinateType == 1) control.OrdinateVariable = std::move(v);
      else control.AbscissaVariable = std::move(v);
    }
    if (kw != 0) return kw;
    if (command.empty()) {
      kw = ReadWithKeyword(reader, command);
      continue;
    }
    std::string name, value;
    if (!SplitParameter(command, name, value, reader)) {
      ReportControlStatement(reader, command);
      reader.FlagEnd = false;
      reader.Err_Code = 0;
      // An opener that is not a known keyword ends this section: reading resumes at the next known
      // one, which is returned to the caller.
      if (command.compare(0, 5, "with ") == 0) {
        kw = SkipToWithKeyword(reader, command);
        reader.Err_Code = 0;
        return kw;
      }
    } else {
      // a key the control does not know is passed over
      int32_t error = 0;
      control.ReadParameter(name, value, error);
      reader.Err_Code = 0;
    }
    kw = ReadWithKeyword(reader, command);
  }
}

void InstallIdentifierControls() { integration::Services().ReadIdentifierControl = ReadIdentifierControlSection; }

}  // namespace qw
