/*
 * Implements the scalar force laws, which turn a coordinate, its rate and the time into a force
 * and, depending on the law, its derivatives. Parameters go from the model texts into the law's
 * fields through RegisterLawParameter, and RefreshExpressions then adjusts them before compute
 * uses them. Laws with memory start each trial from accepted fields, write trial fields, and copy
 * these over in the step-end handler; the start handler resets them for a new run. A list law
 * passes these calls on to its entries and sums their forces, while the library law keeps its
 * memory in an external library and carries the accepted values itself.
 */
#include "simulation/forces/scalar_law.h"

#include <cmath>

#include "foundation/messages.h"
#include "foundation/number_lists.h"
#include "foundation/text_utils.h"
#include "model/basic_element.h"
#include "model/custom_object.h"
#include "model/external_libraries.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/expression_text.h"
#include "simulation/forces/law_context.h"
#include "simulation/run/run_data.h"
#include "simulation/task_calls.h"

namespace qw {

namespace {

// step of the forward differences of the laws that have no own derivatives
constexpr double kLawDifferenceStep = 1e-5;

// the library procedures with the arguments the run calls them with
extern "C" {
// u points to the coordinate and rate, y receives the force; CallGetY passes null for x.
typedef void (*TExtGetYProc)(double t, const double* u, const double* x, double* y, int32_t* status);
typedef void (*TExtStoredCountProc)(int32_t* count, int32_t* status);
typedef void (*TExtStoredGetProc)(double* values, int32_t* status);
typedef void (*TExtStoredSetProc)(int32_t count, const double* values, int32_t* status);
typedef void (*TExtRunProc)(int32_t* status);
}

template <class P>
P As(TExtProc proc) {
  return reinterpret_cast<P>(proc);
}

}  // namespace

// ---- base ----

TBasicScalarForce::TBasicScalarForce(TBasicElement* AParent) : Parent(AParent) {
  if (!AParent) return;
  TQWCustomObject* owner = AParent->GetElOwner();
  if (TQWCustomObject* m = owner ? GetOwnerModel(owner) : nullptr)
    isubsParent = m->fSimGlobalIndex;
  else if (owner)
    isubsParent = owner->fSimGlobalIndex;
}

TBasicScalarForce::~TBasicScalarForce() = default;

// Laws without their own cycle behaviour ignore frequency and amplitude and give the plain force;
// the derivatives are dropped.
double TBasicScalarForce::compute_sin(TRunData& run, double x, double v, double t, double, double) {
  double F = 0.0, dFdx = 0.0, dFdv = 0.0;
  compute(run, F, dFdx, x, v, t, dFdv);
  return F;
}

// ParentName: scalar_elements.cpp (it reads the owning element)

std::string TBasicScalarForce::MessageName() const {
  std::string name = ParentName();
  if (!name.empty()) return name;
  return Parent ? Parent->GetFullName() : std::string();
}

// With an owner the address of Field is handed over for later refreshes, so the field must not
// move while the owner can still refresh. Without one, an empty text gives 0, " 12.5 " gives 12.5,
// and other text is evaluated with the identifiers of the data's model, or with none if there is
// no model.
void TBasicScalarForce::RegisterLawParameter(TSimBasicElement* Owner, const std::string& Text, double* Field) {
  if (!Field) return;
  if (Owner) {
    Owner->AddRefreshExpression(Text, Field);
    return;
  }
  const std::string t = Trim(Text);
  double value = 0.0;
  if (t.empty())
    *Field = 0.0;
  else if (IsFloatStr(t) && TryStrToFloat(t, value))
    *Field = value;
  else {
    TQWCustomObject* m = Parent ? GetOwnerModel(Parent) : nullptr;
    *Field = EvalExpression(m ? m->IdentifierList.get() : nullptr, t);
  }
}

// The order matters: the texts are registered, the owner evaluates them, and only then may the law
// adjust the results. With a null Owner the first call has already stored the values.
void PrepareScalarLaw(TRunData& run, TBasicScalarForce& Law, TSimBasicElement* Owner) {
  Law.LocalAddToRefreshStringList(Owner);
  if (Owner) Owner->RefreshExpressions(run, false);
  Law.RefreshExpressions(false);
}

// ---- linear ----

TLinearScalarFrc::TLinearScalarFrc(TBasicElement* AParent) : TBasicScalarForce(AParent) {}

void TLinearScalarFrc::LocalAddToRefreshStringList(TSimBasicElement* Owner) {
  auto* d = static_cast<TBFrcLinear*>(Parent);
  RegisterLawParameter(Owner, d->F0, &F0);
  RegisterLawParameter(Owner, d->cStiff, &Coefficient);
  RegisterLawParameter(Owner, d->cDiss, &Damping);
  RegisterLawParameter(Owner, d->x0, &x0);
  RegisterLawParameter(Owner, d->Q0, &Q0);
  RegisterLawParameter(Owner, d->Omega, &Omega);
  RegisterLawParameter(Owner, d->Alpha, &Alpha);
}

void TLinearScalarFrc::RefreshExpressions(bool) {
  // stiffness and damping always resist, whatever sign they are given
  if (Coefficient > 0.0) Coefficient = -Coefficient;
  // Flipping only positive values makes repeated refreshes harmless: 10 becomes -10 and stays -10.
  if (Damping > 0.0) Damping = -Damping;
}

void TLinearScalarFrc::compute(TRunData& run, double& F, double& dFdx, double x, double v, double t, double& dFdv) {
  // With both coefficients already negative they are added, not subtracted. For Coefficient =
  // -1000, x - x0 = 0.1, Damping = -10, v = 0.2 and no other terms, F = -100 - 2 = -102.
  F = Q0 * std::sin(Omega * t + Alpha) + Coefficient * (x - x0) + F0 + Damping * v;
  if (run.Settings.Integration.Jacobian) {
    dFdx = Coefficient;
    dFdv = Damping;
  }
}

// ---- friction ----

TFrictionScalarFrc::TFrictionScalarFrc(TBasicElement* AParent) : TBasicScalarForce(AParent) {
  fOnSingleStepEnd = [this](TRunData&) { RefreshContactState(); };
  fOnSimulationStarts = [this](TRunData&) { ReInitFriction(); };
}

void TFrictionScalarFrc::LocalAddToRefreshStringList(TSimBasicElement* Owner) {
  auto* d = static_cast<TBFrcFriction*>(Parent);
  RegisterLawParameter(Owner, d->NForce, &Frictiondata.NForce);
  RegisterLawParameter(Owner, d->fFriction0, &Frictiondata.KFriction0);
  RegisterLawParameter(Owner, d->cStiff, &Frictiondata.KStiff);
  RegisterLawParameter(Owner, d->cDiss, &Frictiondata.KDiss);
  Frictiondata.KFriction = 1.0;
}

// the sliding force is the normal force itself, the grip limit NForce*f0
void TFrictionScalarFrc::RefreshExpressions(bool) { Frictiondata.KFriction = 1.0; }

void TFrictionScalarFrc::compute(TRunData& run, double& F, double& dFdx, double x, double v, double, double& dFdv) {
  // Mode 0 runs the friction step, modes 1 to 3 give zero force, and any other mode leaves the
  // outputs as the caller passed them. In mode 0 the derivatives are written only while the
  // contact grips.
  if (run.Laws.AnalysisMode == 0) {
    Frictiondata.CurtV = v;
    Frictiondata.CurtX = x;
    F = LineFrictionStep(Frictiondata);
    if (Frictiondata.fContact && Frictiondata.fGrip) {
      dFdx = -Frictiondata.KStiff;
      dFdv = -Frictiondata.KDiss;
    }
  } else if (run.Laws.AnalysisMode >= 1 && run.Laws.AnalysisMode <= 3) {
    F = dFdx = dFdv = 0.0;
  }
}

void TFrictionScalarFrc::RefreshContactState() { LineFrictionAcceptGuarded(Frictiondata); }

// Resets the contact history and the chatter guard but keeps the parameters, which come from the
// refresh.
void TFrictionScalarFrc::ReInitFriction() {
  Frictiondata.fContact = false;
  Frictiondata.PrevGripState = false;
  Frictiondata.PrevContactState = false;
  Frictiondata.SafeMode = false;
  Frictiondata.DivergeIndex = 0;
  Frictiondata.CurrentDiverge = false;
  Frictiondata.SlipCount = 0;
}

// ---- elastic friction with a slider ----

TElastFrictionScalarFrc::TElastFrictionScalarFrc(TBasicElement* AParent) : TBasicScalarForce(AParent) {
  fOnSingleStepEnd = [this](TRunData&) { RefreshContactState(); };
  fOnSimulationStarts = [this](TRunData&) { ReInitFriction(); };
  if (auto* d = dynamic_cast<TBFrcElastFriction*>(AParent)) AutoInitials = d->AutoInitials;
}

void TElastFrictionScalarFrc::LocalAddToRefreshStringList(TSimBasicElement* Owner) {
  auto* d = static_cast<TBFrcElastFriction2*>(Parent);
  RegisterLawParameter(Owner, d->fFriction, &f);
  RegisterLawParameter(Owner, d->fFriction0, &f0);
  RegisterLawParameter(Owner, d->cStiff, &nStiff);
  // The model's damping text holds the stiffness of the second spring here, the one acting on the
  // slider; this law has no viscous term.
  RegisterLawParameter(Owner, d->cDiss, &nStiff2);
  RegisterLawParameter(Owner, d->L0, &l0);
}

// A slider sits between two springs: nStiff links it to the coordinate, nStiff2 to the zero
// position. Mode 1 holds the slider and mode 0 lets it slide. Unless both stiffnesses are positive
// the force is zero, and the derivatives are not written in any case.
void TElastFrictionScalarFrc::compute(TRunData& run, double& F, double&, double x, double, double, double&) {
  if (!(nStiff > 0.0 && nStiff2 > 0.0)) {
    F = 0.0;
    return;
  }
  const double d = x - l0;
  // The first call after a reset puts the slider at the current deflection, as there is no
  // accepted position yet.
  if (!LengthComputed) {
    PrevX = d;
    LengthComputed = true;
  }
  CurrMode = PrevMode;
  // the slider position where the two springs balance, moving up (+) or down (-)
  auto balance = [&](double sign) { return nStiff * d / (nStiff + (1.0 + sign * f) * nStiff2); };
  if (CurrMode == 0) {
    if (PrevV == 0.0) {
      const double a = CurrX != PrevX ? CurrX : d;
      const double b = CurrX != PrevX ? PrevX : 0.0;
      PrevV = a > b ? 1.0 : -1.0;
    }
    CurrX = balance(PrevX * PrevV >= 0.0 ? 1.0 : -1.0);
    CurrV = CurrX >= PrevX ? 1.0 : -1.0;
    // A reversal switches to the held mode, and the next block tests it within the same call, so
    // it must stay a separate if.
    if (PrevV * CurrV < 0.0) CurrMode = 1;
  }
  if (CurrMode == 1) {
    // G and H are the forces of the two springs with the slider at its accepted position. It holds
    // while their difference is within f0 * |H|: with both stiffnesses 100, PrevX = 0.4, d = 0.9
    // and f0 = 0.5, G = -50 and H = -40, and 10 <= 20 holds.
    const double G = -nStiff * (d - PrevX);
    const double H = -nStiff2 * PrevX;
    if (std::fabs(G - H) <= std::fabs(f0 * H)) {
      CurrX = PrevX;
    } else {
      CurrV = -(G - H);
      // the slider position of this trial so far: the accepted one when it held
      const double held = PrevMode == 1 ? PrevX : CurrX;
      CurrX = balance(CurrV * held > 0.0 ? 1.0 : -1.0);
      CurrMode = 0;
    }
  }
  // The force is that of the first spring alone: nStiff = 100, d = 1 and a slider at 0.4 give -60.
  F = -nStiff * (d - CurrX);
  CurrFrc = F;
}

double TElastFrictionScalarFrc::compute_sin(TRunData& run, double x, double v, double t, double, double) {
  double F = 0.0, dFdx = 0.0, dFdv = 0.0;
  // Adding l0 cancels the subtraction in compute, so x is the deflection itself. Each call is
  // accepted at once, so the points of a cycle must be passed in order.
  compute(run, F, dFdx, x + l0, v, t, dFdv);
  RefreshContactState();
  return F;
}

void TElastFrictionScalarFrc::RefreshContactState() {
  PrevX = CurrX;
  PrevMode = CurrMode;
  PrevV = CurrV;
  PrevFrc = CurrFrc;
}

void TElastFrictionScalarFrc::ReInitFriction() {
  CurrX = PrevX = 0.0;
  PrevMode = CurrMode = 1;
  CurrV = PrevV = CurrFrc = PrevFrc = 0.0;
  // Makes the next compute seed the slider again; PrevX = 0 above is only a placeholder until
  // then.
  LengthComputed = false;
}

// ---- leaf spring ----

TFancherScalarFrc::TFancherScalarFrc(TBasicElement* AParent) : TBasicScalarForce(AParent) {
  fOnSingleStepEnd = [this](TRunData&) { RefreshState(); };
  fOnSimulationStarts = [this](TRunData&) { ReInit(); };
}

void TFancherScalarFrc::LocalAddToRefreshStringList(TSimBasicElement* Owner) {
  auto* d = static_cast<TBFrcFancher*>(Parent);
  RegisterLawParameter(Owner, d->K_Compressed, &nK_Compression);
  RegisterLawParameter(Owner, d->K_Stretched, &nK_Stretching);
  RegisterLawParameter(Owner, d->F_Compressed, &nF_Compression);
  RegisterLawParameter(Owner, d->F_Stretched, &nF_Stretching);
  RegisterLawParameter(Owner, d->Beta, &n_Beta);
  RegisterLawParameter(Owner, d->L0, &nL0);
}

void TFancherScalarFrc::compute(TRunData& run, double& F, double&, double x, double v, double, double&) {
  const double d = x - nL0;
  // envelope of the current direction
  const bool stretching = d >= 0.0;
  const double K = d < 0.0 ? nK_Compression : nK_Stretching;
  const double base = -K * d;
  // The first step has no accepted position to compare with, so the rate gives the direction.
  // Afterwards an unchanged deflection counts as not increasing.
  const bool increasing = FirstStep ? v > 0.0 : d > PrevX;
  double factor;
  if (!(d < 0.0))
    factor = increasing ? 1.0 + nF_Stretching : 1.0 - nF_Stretching;
  else
    factor = increasing ? 1.0 - nF_Compression : 1.0 + nF_Compression;
  // Loading raises the envelope's magnitude and unloading lowers it. With nK_Stretching = 1000,
  // nF_Stretching = 0.1 and d = 0.02, base is -20 and FEnv is -22 when increasing, -18 when
  // decreasing.
  FEnv = base * factor;
  if (FirstStep) {
    F = FEnv;
  } else {
    // the force relaxes exponentially from the last accepted one towards the envelope
    const double friction = stretching ? nF_Stretching : nF_Compression;
    const double stiffness = stretching ? nK_Stretching : nK_Compression;
    // Near zero deflection the plain spring line is used. With n_Beta = 0.001 and friction 0.1 the
    // limit is 0.01, so d = 0.02 relaxes: from PrevX = 0.019 and PrevF = -18 towards -22 it gives
    // 0.368 * 4 - 22 = -20.5.
    if (std::fabs(d) > n_Beta / friction)
      F = std::exp(-std::fabs(PrevX - d) / n_Beta) * (PrevF - FEnv) + FEnv;
    else
      F = -stiffness * d;
  }
  CurrX = d;
  CurrF = F;
}

// Once a step is accepted the law has a point to relax from, so the envelope start is over until
// ReInit.
void TFancherScalarFrc::RefreshState() {
  PrevX = CurrX;
  PrevF = CurrF;
  FirstStep = false;
}

// ---- impact and ratchet ----

TImpactScalarFrc::TImpactScalarFrc(TBasicElement* AParent) : TBasicScalarForce(AParent) {
  if (auto* d = dynamic_cast<TBFrcImpact*>(AParent)) _BumpStop = d->BumpStop;
}

void TImpactScalarFrc::LocalAddToRefreshStringList(TSimBasicElement* Owner) {
  auto* d = static_cast<TBFrcImpact*>(Parent);
  RegisterLawParameter(Owner, d->L0, &_l0);
  RegisterLawParameter(Owner, d->cStiff, &_cStiff);
  RegisterLawParameter(Owner, d->cDiss, &_cDiss);
  RegisterLawParameter(Owner, d->EStiff, &_eStiff);
  RegisterLawParameter(Owner, d->dLDiss, &_dLDiss);
  _BumpStop = d->BumpStop;
}

double TImpactScalarFrc::DampingAt(double delta) const {
  // A zero ramp length skips the division and gives full damping at once. Otherwise s = 0.5 gives
  // 0.25 * 2 = half of _cDiss.
  if (delta <= _dLDiss && _dLDiss != 0.0) {
    const double s = delta / _dLDiss;
    return _cDiss * s * s * (3.0 - 2.0 * s);
  }
  return _cDiss;
}

double TImpactScalarFrc::DampingSlopeAt(double delta) const {
  if (delta <= _dLDiss && _dLDiss != 0.0) {
    const double s = delta / _dLDiss;
    // The derivative of the ramp in DampingAt, to be changed together with it. It is zero at s = 0
    // and s = 1, so the damping joins its constant part without a kink.
    return _cDiss * 6.0 * s * (1.0 - s) / _dLDiss;
  }
  return 0.0;
}

void TImpactScalarFrc::compute(TRunData& run, double& F, double& dFdx, double x, double v, double, double& dFdv) {
  F = dFdx = dFdv = 0.0;
  double delta;
  if (_BumpStop) {
    if (!(x < _l0)) return;
    delta = _l0 - x;
  } else {
    if (!(x > _l0)) return;
    delta = x - _l0;
  }
  const double c = DampingAt(delta);
  // One formula serves both stops because its sign follows the side: with _l0 = 0.1, _cStiff = 1e5
  // and v = 0, x = 0.09 gives 1000 and x = 0.11 gives -1000.
  F = (_l0 - x) * _cStiff - c * v;
  // a compression stop never pulls, a tension stop never pushes
  if (_BumpStop && F < 0.0) {
    F = 0.0;
    return;
  }
  if (!_BumpStop && F > 0.0) {
    F = 0.0;
    return;
  }
  if (run.Settings.Integration.Jacobian) {
    // the damping ramp depends on the depth too
    const double ddelta = _BumpStop ? -1.0 : 1.0;
    dFdx = -_cStiff - v * DampingSlopeAt(delta) * ddelta;
    dFdv = -c;
  }
}

TRetchetScalarForce::TRetchetScalarForce(TBasicElement* AParent) : TImpactScalarFrc(AParent) {
  BlockIncreasing = _BumpStop;
  fOnSingleStepEnd = [this](TRunData&) { SingleStepEnd(); };
  fOnSimulationStarts = [this](TRunData&) { SimulationStarts(); };
}

void TRetchetScalarForce::compute(TRunData& run, double& F, double& dFdx, double x, double v, double, double& dFdv) {
  F = dFdx = dFdv = 0.0;
  // Taken again on each call, because registering the parameters can change _BumpStop after
  // construction.
  BlockIncreasing = _BumpStop;
  // The trial works on a copy of the accepted lock. While that lock is open, each trial may set
  // xBlocking anew, so a rejected trial leaves no lock behind.
  cBlocked = Blocked;
  // the lock engages where the motion first goes the blocked way
  if (!cBlocked && (BlockIncreasing ? v > 0.0 : v < 0.0)) {
    cBlocked = true;
    xBlocking = x;
  }
  if (!cBlocked) return;
  const double delta = std::fabs(xBlocking - x);
  const double c = DampingAt(delta);
  F = (xBlocking - x) * _cStiff - c * v;
  // released as soon as the force would pull the other way
  if (BlockIncreasing ? F > 0.0 : F < 0.0) {
    F = 0.0;
    cBlocked = false;
  } else if (run.Settings.Integration.Jacobian) {
    // the damping ramp depends on the deflection too
    const double ddelta = x > xBlocking ? 1.0 : (x < xBlocking ? -1.0 : 0.0);
    dFdx = -_cStiff - v * DampingSlopeAt(delta) * ddelta;
    dFdv = -c;
  }
}

// ---- expression and external ----

TExpressionScalarFrc::TExpressionScalarFrc(TBasicElement* AParent)
    : TBasicScalarForce(AParent), Expression(dynamic_cast<TBFrcExpression*>(AParent)) {}

void TExpressionScalarFrc::SetNumeric() {
  if (TBFrcExpression* d = Expression) {
    d->InitRapidParser();
    numeric = true;
  } else {
    numeric = false;
  }
}

// An expression law reads x and v from its model data, so they are stored before the evaluator
// runs, which is made on first use. Without an expression the task's procedure is called by force
// index, which must be set by then.
double TExpressionScalarFrc::ValueAt(double x, double v, double t) {
  if (TBFrcExpression* d = Expression) {
    d->CurrentX = x;
    d->CurrentV = v;
    if (!d->EvaluatorList) d->InitRapidParser();
    return d->EvaluatorList->Calc(0);
  }
  return CallDoBiFrc(fIndexForce, isubsParent, x, v, t);
}

void TExpressionScalarFrc::compute(TRunData& run, double& F, double& dFdx, double x, double v, double t, double& dFdv) {
  if (numeric && !Expression) {
    F = dFdx = dFdv = 0.0;
    return;
  }
  F = ValueAt(x, v, t);
  if (run.Settings.Integration.Jacobian) {
    // Forward differences cost two more evaluations per call. For F = x * x at x = 1 the slope
    // comes out as 2.00001 instead of 2.
    const double h = kLawDifferenceStep;
    dFdx = (ValueAt(x + h, v, t) - F) / h;
    dFdv = (ValueAt(x, v + h, t) - F) / h;
  } else {
    dFdx = dFdv = 0.0;
  }
}

bool TExpressionScalarFrc::ElementDependsOnIdentifier(TIdentifier* Ident) {
  auto* d = dynamic_cast<TBFrcExpression*>(Parent);
  return d && Ident && ExpressionContainsName(d->Expression, Ident->Name);
}

// ---- user library ----

TLibraryScalarFrc::TLibraryScalarFrc(TBasicElement* AParent) : TBasicScalarForce(AParent) {
  auto* d = static_cast<TBFrcLibrary*>(AParent);
  BfrcInterface = FindExternalInterface(LoadedForceLibraries, d->GetBfrcLibraryType());
  // Sized once here and not resized later, because registration hands out the addresses of the
  // entries.
  nParameters.assign(d->ParameterValues.size(), 0.0);
  if (BfrcInterface && BfrcInterface->lProc_GetNumStoredVars && BfrcInterface->lProc_GetStoredVars) {
    int32_t count = 0, status = 0;
    As<TExtStoredCountProc>(BfrcInterface->lProc_GetNumStoredVars)(&count, &status);
    // The count comes from the library, so it is limited before it sizes the buffer.
    NStoredVars = std::clamp(count, 0, kMaxExtParameters);
    StoredVariables.assign(static_cast<size_t>(NStoredVars), 0.0);
  }
  fOnSimulationStarts = [this](TRunData&) {
    if (BfrcInterface && BfrcInterface->lProc_SimulationStarts) {
      int32_t status = 0;
      As<TExtRunProc>(BfrcInterface->lProc_SimulationStarts)(&status);
    }
  };
  fOnSimulationEnd = [this](TRunData&) {
    if (BfrcInterface && BfrcInterface->lProc_SimulationStops) {
      int32_t status = 0;
      As<TExtRunProc>(BfrcInterface->lProc_SimulationStops)(&status);
    }
  };
  // Stored variables are fetched only after an accepted step; compute sends them back before
  // evaluating, so each trial starts from the accepted state.
  fOnSingleStepEnd = [this](TRunData&) {
    if (BfrcInterface && BfrcInterface->lProc_GetStoredVars && !StoredVariables.empty()) {
      int32_t status = 0;
      As<TExtStoredGetProc>(BfrcInterface->lProc_GetStoredVars)(StoredVariables.data(), &status);
    }
  };
}

void TLibraryScalarFrc::LocalAddToRefreshStringList(TSimBasicElement* Owner) {
  auto* d = static_cast<TBFrcLibrary*>(Parent);
  for (size_t i = 0; i < d->ParameterValues.size() && i < nParameters.size(); ++i)
    RegisterLawParameter(Owner, d->ParameterValues[i], &nParameters[i]);
}

void TLibraryScalarFrc::RefreshExpressions(bool) {
  if (!BfrcInterface) return;
  for (size_t i = 0; i < nParameters.size(); ++i)
    BfrcInterface->SetParameterValue(static_cast<int32_t>(i), nParameters[i]);
}

// Without an interface or its procedure the result stays 0, so such a law gives no force.
double TLibraryScalarFrc::CallGetY(double t) {
  double y = 0.0;
  int32_t status = 0;
  if (BfrcInterface && BfrcInterface->lProc_GetY)
    As<TExtGetYProc>(BfrcInterface->lProc_GetY)(t, VarData, nullptr, &y, &status);
  return y;
}

void TLibraryScalarFrc::compute(TRunData& run, double& F, double& dFdx, double x, double v, double t, double& dFdv) {
  VarData[0] = x;
  VarData[1] = v;
  if (BfrcInterface) {
    int32_t status = 0;
    if (BfrcInterface->lProc_SetParameters)
      reinterpret_cast<TExtSetValuesProc>(BfrcInterface->lProc_SetParameters)(
          static_cast<int32_t>(nParameters.size()), nParameters.data(), &status);
    if (BfrcInterface->lProc_SetStoredVars && NStoredVars > 0)
      As<TExtStoredSetProc>(BfrcInterface->lProc_SetStoredVars)(NStoredVars, StoredVariables.data(), &status);
  }
  F = CallGetY(t);
  if (run.Settings.Integration.Jacobian) {
    const double h = kLawDifferenceStep;
    // The library reads its arguments from VarData, so each shifted entry is put back before the
    // other one is shifted.
    VarData[0] = x + h;
    dFdx = (CallGetY(t) - F) / h;
    VarData[0] = x;
    VarData[1] = v + h;
    dFdv = (CallGetY(t) - F) / h;
    VarData[1] = v;
  } else {
    dFdx = dFdv = 0.0;
  }
}

// ---- list of laws ----

// the constructor: law_factory.cpp (the entries are laws of every kind)

void TListScalarFrc::SetIndexForce(int32_t Index) {
  fIndexForce = Index;
  for (auto& law : FrcList) law->SetIndexForce(Index);
}

void TListScalarFrc::SetSimParent(TSimCustomScalarFrc* Element) {
  fSimParent = Element;
  for (auto& law : FrcList) law->SetSimParent(Element);
}

void TListScalarFrc::RefreshExpressions(bool Flag) {
  for (auto& law : FrcList) law->RefreshExpressions(Flag);
}

void TListScalarFrc::SetNumeric() {
  // Only expression entries are switched; a nested list is not entered.
  for (auto& law : FrcList)
    if (dynamic_cast<TExpressionScalarFrc*>(law.get())) law->SetNumeric();
}

void TListScalarFrc::LocalAddToRefreshStringList(TSimBasicElement* Owner) {
  for (auto& law : FrcList) law->LocalAddToRefreshStringList(Owner);
}

bool TListScalarFrc::ElementDependsOnIdentifier(TIdentifier* Ident) {
  for (auto& law : FrcList)
    if (law->ElementDependsOnIdentifier(Ident)) return true;
  return false;
}

void TListScalarFrc::compute(TRunData& run, double& F, double& dFdx, double x, double v, double t, double& dFdv) {
  F = dFdx = dFdv = 0.0;
  for (auto& law : FrcList) {
    // Fresh zeros for each entry, since some laws leave their derivatives unwritten and would
    // otherwise add the previous entry's slopes again.
    double f = 0.0, fx = 0.0, fv = 0.0;
    law->compute(run, f, fx, x, v, t, fv);
    F += f;
    dFdx += fx;
    dFdv += fv;
  }
}

double TListScalarFrc::compute_sin(TRunData& run, double x, double v, double t, double Freq, double Amplitude) {
  double F = 0.0;
  // Calls the entries' own cycle version, because elastic friction accepts its state there, which
  // summing through compute would miss.
  for (auto& law : FrcList) F += law->compute_sin(run, x, v, t, Freq, Amplitude);
  return F;
}

}  // namespace qw
