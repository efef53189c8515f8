/*
 * Runs the scalar force elements: the base passes a coordinate and its rate to the law it owns and
 * keeps the force and derivatives that come back, while the bipolar force measures both along the
 * line between two body points. A refresh registers the law's parameters once, evaluates them and
 * then lets the law adjust them, so it has to precede Compute. The bipolar Compute turns the law's
 * value into a force on the bodies and, for stiff elements, into Jacobian blocks.
 */
#include "simulation/forces/scalar_elements.h"

#include <cmath>

#include "model/basic_element.h"
#include "model/variables.h"
#include "simulation/forces/law_context.h"
#include "simulation/run_state.h"
#include "simulation/run/run_data.h"

namespace qw {

// the name of the element that owns a law
std::string TBasicScalarForce::ParentName() const {
  if (!fSimParent) return {};
  return fSimParent->Parent ? fSimParent->Parent->GetFullName() : std::string();
}

TSimCustomScalarFrc::TSimCustomScalarFrc(TBasicElement* AParent) : TSimAppliedForce(AParent) {}

TSimCustomScalarFrc::~TSimCustomScalarFrc() = default;

// SetForceType: law_factory.cpp (the element takes the law of its kind)

void TSimCustomScalarFrc::RefreshExpressions(TRunData& run, bool Flag) {
  // Registration must precede the base refresh below, which evaluates the registered texts; the
  // flag keeps a later refresh from registering them twice.
  if (ForceElement && !RefreshListFull) {
    ForceElement->LocalAddToRefreshStringList(this);
    RefreshListFull = true;
  }
  TSimBiLinkElement::RefreshExpressions(run, Flag);
  if (ForceElement) ForceElement->RefreshExpressions(Flag);
}

bool TSimCustomScalarFrc::ElementDependsOnIdentifier(TIdentifier* Ident, bool LookIntoLaw) {
  if (TSimBasicElement::ElementDependsOnIdentifier(Ident, LookIntoLaw)) return true;
  return LookIntoLaw && ForceElement && ForceElement->ElementDependsOnIdentifier(Ident);
}

void TSimCustomScalarFrc::Compute(TRunData& run) {
  if (!ForceElement) return;
  // -1 marks a law that has no index yet, so an ElementIndex assigned after the law was made still
  // reaches it.
  if (ForceElement->fIndexForce == -1) ForceElement->SetIndexForce(ElementIndex);
  ForceElement->compute(run, Value, dValuex, x_, v_, CurrentTime, dValueV);
}

// AddDiffFrc: diff_laws.cpp (the differential laws collect themselves)

// ---- bipolar force ----

namespace {

// the integration method code of the element-by-element Park method
constexpr int32_t kElementByElementMethod = 9;
constexpr double kCoincidentPoints = 1e-25;
constexpr double kNoStiffness = 1e-20;

void ClearJacobi(TJacobiBlock& J) {
  for (int32_t a = 1; a <= 2; ++a)
    for (int32_t b = 1; b <= 2; ++b) J(a, b) = TMatrix3{};
}

}  // namespace

TSimBipolarFrc::TSimBipolarFrc(TBasicElement* AParent) : TSimCustomScalarFrc(AParent) {}

void TSimBipolarFrc::SetForceType(TScalarForceType Kind) {
  TSimCustomScalarFrc::SetForceType(Kind);
  if (!ForceElement) return;
  ForceElement->SetIndexForce(ElementIndex);
  // a new run starts without the force and blocks of the last one
  TQWSimpleEvent lawStarts = ForceElement->fOnSimulationStarts;
  // The law's own start handler is captured and run first, because this assignment replaces the
  // element's handler and the law's state would otherwise not be reset.
  fOnSimulationStarts = [this, lawStarts](TRunData& run) {
    if (lawStarts) lawStarts(run);
    Force = TVector3{};
    Moments = {};
    ClearJacobi(J11);
    ClearJacobi(J12);
  };
}

TVector3 TSimBipolarFrc::PointVelocity(TSimCustomBody* body, const TVector3& point) {
  if (!body) return TVector3{};
  return v3::Add(body->Vi0Body(), v3::Cross(body->Omi0Body(), v3::Sub(point, body->Ri0Body())));
}

double TSimBipolarFrc::GetCurrentLength() {
  ComputePositions(true, true);
  eVector = v3::Sub(GlobalPoints[1], GlobalPoints[0]);
  return std::sqrt(eVector.x * eVector.x + eVector.y * eVector.y + eVector.z * eVector.z);
}

void TSimBipolarFrc::Compute(TRunData& run) {
  // Cleared before the early returns, so a disabled element or one with coincident points does not
  // keep the force of an earlier call.
  Force = TVector3{};
  if (!Enabled()) return;
  x_ = GetCurrentLength();
  v_ = 0.0;
  // coincident points give no direction and no force
  if (x_ < kCoincidentPoints) {
    Value = 0.0;
    return;
  }
  eVector = v3::Scaled(eVector, 1.0 / x_);
  v_ = static_cast<double>(
      Vec3Dot(v3::Sub(PointVelocity(SimBody2, GlobalPoints[1]), PointVelocity(SimBody1, GlobalPoints[0])), eVector));
  // the distance and its rate as user expressions see them
  if (!run.Laws.DoParallelForce) {
    VariableArguments.x = x_;
    VariableArguments.v = v_;
  }
  TSimCustomScalarFrc::Compute(run);
  Force = v3::Scaled(eVector, Value);
  AddForce(Force, TVector3{}, TVector3{}, LocalPoints[0], LocalPoints[1], false);

  // the rank-one Jacobian block of the force along the line
  if (!fStiff || !(run.Settings.Integration.Jacobian || run.State.IntegrationMethod == kElementByElementMethod)) return;
  // A resisting law has negative derivatives, so d comes out positive: dValueV = -10, dValuex =
  // -1000, Alpha = 2 and Alpha2 = 0.01 give 20 + 10 = 30.
  d = -(run.State.Alpha * dValueV + run.State.Alpha2 * dValuex);
  if (d <= kNoStiffness) {
    ClearJacobi(J11);
    return;
  }
  const TVector3& e = eVector;
  // The moment arm is taken about the inertial origin. Both points lie on the line of e, so point
  // 1 gives the same re as point 2 and J11 serves both bodies.
  const TVector3 re = v3::Cross(GlobalPoints[0], e);
  const TVector3 de = v3::Scaled(e, d);
  Mat3SetOuter(J11(1, 1), de, e);
  Mat3SetOuter(J11(2, 2), v3::Scaled(re, d), re);
  Mat3SetOuter(J11(2, 1), re, de);
  Mat3SetOuter(J11(1, 2), de, re);
  const bool free1 = ibody1 > 0 && SimBody1 && !SkipJacobian1;
  const bool free2 = ibody2 > 0 && SimBody2 && !SkipJacobian2;
  if (free1) SimBody1->AddJacobiBlock(ibody1, isubs1, J11);
  if (free2) SimBody2->AddJacobiBlock(ibody2, isubs2, J11);
  // The coupling blocks have the opposite sign, since the force depends on the difference of the
  // two motions; they need both bodies free.
  if (free1 && free2) {
    TJacobiBlock minus = J11;
    for (int32_t a = 1; a <= 2; ++a)
      for (int32_t b = 1; b <= 2; ++b) {
        const TMatrix3 m = minus(a, b);
        Mat3Sub(TMatrix3{}, m, minus(a, b));
      }
    SimBody1->AddJacobiBlock(ibody2, isubs2, minus);
    SimBody2->AddJacobiBlock(ibody1, isubs1, minus);
  }
}

}  // namespace qw
