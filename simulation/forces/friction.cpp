#include "simulation/forces/friction.h"

#include <cmath>

namespace qw {

namespace {

TVector3 Scaled(const TVector3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
TVector3 Plus(const TVector3& a, const TVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TVector3 Minus(const TVector3& a, const TVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Len(const TVector3& a) { return std::sqrt(Dot(a, a)); }

}  // namespace

// ---- one dimension ----

double LineFrictionStep(LineFrictionData& D) {
  // every trial starts from the accepted state
  D.CurrentDiverge = false;
  D.fGrip = D.PrevGripState;
  D.fContact = D.PrevContactState;
  if (D.KFriction < kFrictionCoefficientZero) {
    D.fContact = false;
    D.FrictionFrc = 0.0;
    return 0.0;
  }
  if (D.NForce <= 0.0) {
    D.fContact = false;
    D.SafeMode = false;
    D.DivergeIndex = 0;
    return 0.0;
  }
  // sliding force against the velocity
  const double Fs =
      std::fabs(D.CurtV) >= kFrictionVelocityZero ? -D.NForce * D.KFriction * D.CurtV / std::fabs(D.CurtV) : 0.0;
  // contact onset: grip where the contact begins
  if (!D.fContact) {
    D.FrictionFrc = 0.0;
    D.GripX = D.CurtX;
    D.PrevV = D.CurtV;
    D.fGrip = true;
    D.fContact = true;
    D.StartFrc = 0.0;
    D.PrevFrc = 0.0;
  }
  // the sliding velocity reversed since the accepted step: grip again
  if (!D.fGrip && D.CurtV * D.PrevV < 0.0) {
    D.StartFrc = D.PrevFrc;
    D.fGrip = true;
    D.GripX = D.CurtX;
  }
  if (D.fGrip) {
    D.FrictionFrc = -D.KStiff * (D.CurtX - D.GripX) - D.KDiss * D.CurtV + D.StartFrc;
    if (std::fabs(D.FrictionFrc) > std::fabs(D.NForce) * D.KFriction0 && std::fabs(Fs) > 0.0 && !D.SafeMode) {
      D.FrictionFrc = Fs;
      D.CurrentDiverge = !D.PrevGripState && D.PrevContactState;
      D.fGrip = false;
    }
  } else {
    D.FrictionFrc = Fs;
  }
  return D.FrictionFrc;
}

void LineFrictionAccept(LineFrictionData& D) {
  D.PrevV = D.CurtV;
  D.PrevGripState = D.fGrip;
  if (!D.fContact) D.FrictionFrc = 0.0;
  D.PrevFrc = D.FrictionFrc;
  D.PrevContactState = D.fContact;
}

void LineFrictionAcceptGuarded(LineFrictionData& D) {
  if (D.CurtV * D.PrevV < 0.0 && !D.fGrip && D.SlipCount > 0) {
    // a slip that reversed after a few accepted slip steps
    if (D.SlipCount < 4) D.DivergeIndex += D.SlipCount;
    if (kDivergeFactor * D.SlipCount < D.DivergeIndex) {
      D.SafeMode = true;
      D.DivergeIndex += 5;
    }
    D.SlipCount = 0;
  } else {
    if (D.DivergeIndex > 0) --D.DivergeIndex;
    if (D.SafeMode && D.DivergeIndex == 0) D.SafeMode = false;
  }
  D.SlipCount = D.fGrip ? 0 : D.SlipCount + 1;
  LineFrictionAccept(D);
}

void T1DFrictionForce::Init(double Stiffness, double Damping, double f, double f0) {
  Data.KStiff = Stiffness;
  Data.KDiss = Damping;
  Data.KFriction = f;
  Data.KFriction0 = f0;
  Data.fContact = false;
  Data.PrevGripState = false;
  Data.PrevContactState = false;
}

void T1DFrictionForce::SetInitialState() {
  Data.PrevGripState = false;
  Data.PrevContactState = false;
}

double T1DFrictionForce::Compute(double N, double x, double v) {
  Data.NForce = N;
  Data.CurtX = x;
  Data.CurtV = v;
  return LineFrictionStep(Data);
}

// ---- three dimensions ----

void T3DFrictionForce::Init(double Stiffness, double Damping, double f, double f0) {
  Data.KStiff = Stiffness;
  Data.KDiss = Damping;
  Data.KFriction = f;
  Data.KFriction0 = f0;
  Data.fContact = false;
  Data.PrevGripState = false;
  Data.PrevContactState = false;
  Data.PrevV = Data.CurtV = Data.CurtR = Data.GripR = TVector3{};
  Data.FrictionFrc = Data.StartFrc = Data.PrevFrc = TVector3{};
}

void T3DFrictionForce::SetInitialState() {
  Data.fContact = Data.fGrip = false;
  Data.NForce = 0.0;
  Data.PrevV = Data.CurtV = Data.CurtR = Data.GripR = TVector3{};
  Data.FrictionFrc = Data.StartFrc = Data.PrevFrc = TVector3{};
  Data.PrevGripState = Data.PrevContactState = false;
}

void T3DFrictionForce::RefreshContactState() {
  Data.PrevV = Data.CurtV;
  Data.PrevGripState = Data.fGrip;
  if (!Data.fContact) Data.FrictionFrc = TVector3{};
  Data.PrevFrc = Data.FrictionFrc;
  Data.PrevContactState = Data.fContact;
}

void T3DFrictionForce::Compute(const TVector3& V, const TVector3& R, double f, double f0, double N, TVector3& Force,
                               bool& GripPhase) {
  Data.KFriction = f;
  Data.KFriction0 = f0;
  Data.NForce = N;
  Data.CurtV = V;
  Data.CurtR = R;
  Step();
  Force = Data.FrictionFrc;
  GripPhase = Data.fGrip;
}

void T3DFrictionForce::Step() {
  FrictionData& D = Data;
  D.fGrip = D.PrevGripState;
  D.fContact = D.PrevContactState;
  if (D.NForce <= 0.0) {
    D.fContact = false;
    D.FrictionFrc = TVector3{};
    return;
  }
  // sliding force against the velocity
  const double speed = Len(D.CurtV);
  const bool moving = speed >= kFrictionVelocityZero;
  const TVector3 Fs = moving ? Scaled(D.CurtV, -D.NForce * D.KFriction / speed) : TVector3{};
  if (!D.fContact) {
    // onset: grip where the contact begins
    D.GripR = D.CurtR;
    D.fGrip = true;
    D.fContact = true;
    D.StartFrc = TVector3{};
    D.FrictionFrc = Scaled(D.CurtV, -D.KDiss);
  } else {
    if (!D.fGrip) {
      if (Dot(D.CurtV, D.PrevV) < 0.0) {
        D.fGrip = true;
        D.GripR = D.CurtR;
        D.StartFrc = D.PrevFrc;
      } else {
        D.FrictionFrc = Fs;
        return;
      }
    }
    D.FrictionFrc = Plus(Minus(Scaled(Minus(D.CurtR, D.GripR), -D.KStiff), Scaled(D.CurtV, D.KDiss)), D.StartFrc);
  }
  // above the grip limit the contact slips; a contact that does not move has
  // no sliding direction and keeps its grip force
  if (moving && Len(D.FrictionFrc) * D.KFriction > Len(Fs) * D.KFriction0) {
    D.FrictionFrc = Fs;
    D.fGrip = false;
  }
}

// ---- the service objects ----

std::vector<std::unique_ptr<TCustomFrictionForce>>& ServiceFrictionForces() {
  static std::vector<std::unique_ptr<TCustomFrictionForce>> list;
  return list;
}

int32_t AddFrictionForce(double fFriction, double fFriction0, double cStiff, double cDiss, int32_t FrcType) {
  std::unique_ptr<TCustomFrictionForce> obj;
  if (FrcType == 0)
    obj = std::make_unique<T1DFrictionForce>();
  else if (FrcType == 1)
    obj = std::make_unique<T3DFrictionForce>();
  else
    return -1;
  obj->Init(cStiff, cDiss, fFriction, fFriction0);
  auto& list = ServiceFrictionForces();
  list.push_back(std::move(obj));
  return static_cast<int32_t>(list.size());
}

double GetFrictionForce(int32_t index, double NForce, double x, double v) {
  auto& list = ServiceFrictionForces();
  if (index < 1 || index > static_cast<int32_t>(list.size())) return 0.0;
  // an index of a three-dimensional object names no line contact
  auto* obj = dynamic_cast<T1DFrictionForce*>(list[static_cast<size_t>(index) - 1].get());
  return obj ? obj->Compute(NForce, x, v) : 0.0;
}

void Get3DFrictionForce(int32_t index, double fFriction, double fFriction0, double NForce, const double* V,
                        const double* R, double* Force, bool* GripPhase) {
  auto& list = ServiceFrictionForces();
  T3DFrictionForce* obj = nullptr;
  if (index >= 1 && index <= static_cast<int32_t>(list.size()))
    obj = dynamic_cast<T3DFrictionForce*>(list[static_cast<size_t>(index) - 1].get());
  if (!obj) {
    Force[0] = Force[1] = Force[2] = 0.0;
    *GripPhase = false;
    return;
  }
  TVector3 F{};
  bool grip = false;
  obj->Compute({V[0], V[1], V[2]}, {R[0], R[1], R[2]}, fFriction, fFriction0, NForce, F, grip);
  Force[0] = F.x;
  Force[1] = F.y;
  Force[2] = F.z;
  *GripPhase = grip;
}

}  // namespace qw
