/*
 * Copies the current value of a source variable into one coordinate or velocity of a subsystem.
 * Reading fills the destination first and the source second, through a nested reader that hands
 * the following block opener back to the enclosing block. SetValue then needs both descriptors and
 * checks the destination's indices against the run's state before it writes.
 */
#include "results/initial_constraint.h"

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/read_util.h"
#include "simulation/output_values.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem_base.h"

namespace qw {
namespace {

// a descriptor read inside the block: the opener that ends its statements
// belongs to an enclosing block and is handed back to it
class TNestedVariable : public TVariableInfo {
 public:
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override {
    const int32_t p = Read(command, reader, 1);
    // Nothing is handed back when Read met no opener.
    if (p == 0 || command.empty()) return p;
    const std::string opener = LowerCase(command);
    if (opener.starts_with("with end")) reader.FlagEnd = true;
    else if (opener.starts_with("with localend")) reader.LocalEnd = true;
    else reader.line.PutBack(command + ";");
    return p;
  }
};

// A null v leaves the present copy alone, and an existing object is reused, so pointers handed out
// earlier stay valid.
void Copy(std::unique_ptr<TVariableInfo>& own, const TVariableInfo* v) {
  if (!v) return;
  if (!own) own = std::make_unique<TVariableInfo>();
  own->Assign(v, -1);
}

}  // namespace

TInitialConstraint::TInitialConstraint(TReadWriteElement* owner) : TRunInitialConstraint(owner) {
  ClassList.AddClass("grvar", [](TReadWriteElement*) -> std::unique_ptr<TReadWriteElement> {
    return std::make_unique<TNestedVariable>();
  });
}

void TInitialConstraint::SetDestVariable(const TVariableInfo* v) { Copy(fDestVariable, v); }
void TInitialConstraint::SetSourceVariable(const TVariableInfo* v) { Copy(fSourceVariable, v); }

TReadWriteElement* TInitialConstraint::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  auto* v = dynamic_cast<TVariableInfo*>(child.get());
  if (!v) return nullptr;
  std::unique_ptr<TVariableInfo>& slot = !fDestVariable ? fDestVariable : fSourceVariable;
  if (slot) return nullptr;
  // Ownership is taken only once a slot is free. A refused child stays with the caller, who must
  // still destroy it.
  child.release();
  slot.reset(v);
  return v;
}

bool TInitialConstraint::ReadParameter(const std::string& name, const std::string&, int32_t&) {
  return SameText(name, "dest");
}

void TInitialConstraint::Save(std::vector<std::string>& lines) {
  lines.push_back("with iconstraint;");
  if (fDestVariable) fDestVariable->Save(lines);
  if (fSourceVariable) fSourceVariable->Save(lines);
}

bool TInitialConstraint::SetValue() {
  if (!fDestVariable || !fSourceVariable) return false;
  const int32_t s = fDestVariable->v_isubs, k = fDestVariable->v_nr, kind = fDestVariable->v_loctype;
  // Subsystems count from 1, so a descriptor with v_isubs 0 finds none and is reported below.
  TCustomSimSubsystem* sub = s >= 1 && s <= OwnRunData().State.SubsystemCount() ? OwnRunData().State.Subsystem(s) : nullptr;
  const bool inRange = sub && k >= 1 && k <= sub->fSizeCount;
  if (!inRange || kind < 0 || kind > 1) {
    // the destination is not a coordinate or velocity of the opened model: nothing changes
    AppMessageDlg(FormatOneString(GetResText(kMsgInitialConstraintOutOfRange), fDestVariable->v_ident), mtError, mbOK);
    return false;
  }
  // Kind 0 selects the coordinates and kind 1 the velocities. Number k counts from 1: v_nr 3
  // writes target[2].
  TSimVector& target = sub->xss[static_cast<size_t>(kind)];
  if (static_cast<size_t>(k) > target.size()) return false;
  target[static_cast<size_t>(k - 1)] = CurrentVariableValue(*fSourceVariable);
  return true;
}

// Prefix "a" turns "x" into "a.x".
void TInitialConstraint::AddPrefix(const std::string& aPrefix) {
  if (fDestVariable) fDestVariable->v_ident = aPrefix + "." + fDestVariable->v_ident;
  if (fSourceVariable) fSourceVariable->v_ident = aPrefix + "." + fSourceVariable->v_ident;
}

void TInitialConstraint::CorrectCoordIndex(int32_t Offset) {
  if (fDestVariable) fDestVariable->SetCoordOffset(Offset);
  if (fSourceVariable) fSourceVariable->SetCoordOffset(Offset);
}

void TInitialConstraint::CorrectSubs(int32_t ISubsNew) {
  if (fDestVariable) fDestVariable->v_isubs = ISubsNew;
  if (fSourceVariable) fSourceVariable->CorrectSubs(ISubsNew);
}

// A constraint that cannot be applied counts 0 and does not stop the ones after it.
int32_t SetInitialConstraints(TOOList<TInitialConstraint>& list) {
  int32_t applied = 0;
  for (int32_t i = 0; i < list.Count(); ++i) applied += list[i]->SetValue() ? 1 : 0;
  return applied;
}

}  // namespace qw
