#include "simulation/contacts/cylinder_contact.h"

#include <cmath>

#include "foundation/messages.h"
#include "model/contacts/contact.h"
#include "model/curves/curve.h"
#include "model/custom_object.h"
#include "model/formula_lists.h"
#include "simulation/run_state.h"
#include "simulation/run/run_data.h"

namespace qw {

using contact::Dot;
using contact::Len;
using contact::PointVelocity;

namespace {
constexpr int32_t kMaxRounds = 21;

double Eval(TIdentifierList* idents, const std::string& text) {
  std::string error;
  return EvalExpression(idents, text, error);
}
// the part of a normal to the unit axis t
TVector3 Across(const TVector3& a, const TVector3& t) { return v3::Sub(a, v3::Scaled(t, Dot(a, t))); }
}  // namespace

TSimCircleCylinderContact::TSimCircleCylinderContact(TBasicElement* AParent) : TSimBasicContact(AParent) {
  CFrc = dynamic_cast<TContCylinderCircle*>(Owner);
  if (CFrc && CFrc->AxisCurve) {
    Curve = std::make_unique<TQWCurve>(CFrc->AxisCurve->GetElOwner());
    Curve->ElAssign(CFrc->AxisCurve, false);
    Curve->SetName(CFrc->AxisCurve->GetName());
    Curve->Init();
  }
  if (CFrc) CircleNormal = CFrc->fCircleNormal;
  const double l = Len(CircleNormal);
  if (l > 0) {
    CircleNormal = v3::Scaled(CircleNormal, 1.0 / l);
    // the plane axes from (1, 1, 1) with the first non-zero component of the normal cleared
    TVector3 t{1.0, 1.0, 1.0};
    for (int32_t i = 1; i <= 3; ++i)
      if (CircleNormal(i) != 0) {
        t(i) = 0.0;
        break;
      }
    Tau[0] = v3::Cross(CircleNormal, t);
    Tau[0] = v3::Scaled(Tau[0], 1.0 / Len(Tau[0]));
    Tau[1] = v3::Cross(CircleNormal, Tau[0]);
  }
  fOnSimulationStarts = [this](TRunData&) { SetInitialState(); };
}

TSimCircleCylinderContact::~TSimCircleCylinderContact() = default;

void TSimCircleCylinderContact::RefreshExpressions(TRunData& run, bool ForcesOnly) {
  TSimBasicContact::RefreshExpressions(run, ForcesOnly);
  if (!CFrc || !Curve) return;
  Curve->RefreshNumeric();
  CircleRadius = Eval(IdentList(), CFrc->fRadius);
  CylinderRadius = Eval(IdentList(), CFrc->fCylinderRadius);
  for (int32_t i = 1; i <= 3; ++i) CirclePoint(i) = Eval(IdentList(), CFrc->GetSphereExpression(i));
  PMin = Curve->PMin();
  PMax = Curve->PMax();
}

void TSimCircleCylinderContact::SetInitialState() {
  OutOfCylinder = false;
  if (Curve) Curve->SetOldP(1e200);
}

void TSimCircleCylinderContact::Compute(TRunData& run) {
  Moments = {};
  Rounds = 0;
  if (Len(CircleNormal) == 0 || !BeginCompute(run) || !Curve) return;
  // the circle centre in body 2's frame and its nearest axis point
  const TVector3 lever1 = v3::MulT(*A10, CirclePoint);
  const TVector3 C = v3::Add(Origin1(), lever1);
  const TVector3 q = v3::Mul(*A20, v3::Sub(C, Origin2()));
  bool inner = false;
  Curve->GetNearestPoint(q, cnPoint, inner);
  pNearest = std::isnan(Curve->CurrentP) ? 0.0 : Curve->CurrentP;
  if (!std::isfinite(cnPoint.x) || !std::isfinite(cnPoint.y) || !std::isfinite(cnPoint.z)) {
    AppMessageDlg("Curve description fails", mtError, mbOK);
    run.State.SimStatus = 1000;
    return;
  }
  TCurveDerivs cd;
  Curve->GetCurvePointsAndDerivs(true, false, pNearest, cd);
  const double lt = Len(cd.D1);
  if (lt == 0) return;
  cnTangent = v3::Scaled(cd.D1, 1.0 / lt);
  const double hole = CylinderRadius;
  // beyond the axis, or well inside the pipe: no contact
  OutOfCylinder = pNearest < PMin || pNearest > PMax;
  if (OutOfCylinder || Len(v3::Sub(q, cnPoint)) < hole - CircleRadius) return;
  // all in global axes: the axis tangent, the centre off the axis, the circle plane
  const TVector3 t = v3::MulT(*A20, cnTangent);
  const TVector3 D = Across(v3::MulT(*A20, v3::Sub(q, cnPoint)), t);
  const TVector3 U = Across(v3::MulT(*A10, Tau[0]), t), W = Across(v3::MulT(*A10, Tau[1]), t);
  const double r = CircleRadius;
  // start from the direction of the centre off the axis, or from the long axis of the circle's shadow
  double phi;
  if (Len(D) > 1e-12 * (r > 0 ? r : 1.0))
    phi = std::atan2(Dot(D, v3::MulT(*A10, Tau[1])), Dot(D, v3::MulT(*A10, Tau[0])));
  else
    phi = 0.5 * std::atan2(2 * Dot(U, W), Dot(U, U) - Dot(W, W));
  // Newton on the derivative of the squared distance from the axis
  bool converged = false;
  for (Rounds = 1; Rounds <= kMaxRounds; ++Rounds) {
    const double c = std::cos(phi), s = std::sin(phi);
    const TVector3 g = v3::Add(D, v3::Add(v3::Scaled(U, r * c), v3::Scaled(W, r * s)));
    const TVector3 g1 = v3::Add(v3::Scaled(U, -r * s), v3::Scaled(W, r * c));
    const TVector3 g2 = v3::Sub(D, g);
    const double f1 = Dot(g, g1), f2 = Dot(g1, g1) + Dot(g, g2);
    if (f2 == 0) {
      converged = std::fabs(f1) < 1e-15;
      break;
    }
    double step = f1 / f2;
    // towards the largest distance: a step into a minimum goes the other way
    if (f2 > 0) step = -step;
    phi -= step;
    if (std::fabs(step) < 1e-12) {
      converged = true;
      break;
    }
  }
  if (!converged) {
    AppMessageDlg("Iterations circle-cylinder do not converge", mtError, mbOK);
    run.State.SimStatus = 1000;
    return;
  }
  Phi = phi;
  // the circle point and its distance from the axis
  const TVector3 local = v3::Add(CirclePoint, v3::Add(v3::Scaled(Tau[0], r * std::cos(phi)),
                                                      v3::Scaled(Tau[1], r * std::sin(phi))));
  const TVector3 lever = v3::MulT(*A10, local);
  const TVector3 P = v3::Add(Origin1(), lever);
  const TVector3 off = Across(v3::Sub(P, v3::Add(Origin2(), v3::MulT(*A20, cnPoint))), t);
  const double dist = Len(off);
  const double pen = dist - hole;
  if (pen < 0 || dist == 0) {
    GlobalPoints = {};
    return;
  }
  n0 = v3::Scaled(off, 1.0 / dist);
  // the circle point's velocity relative to body 2
  const TVector3 v1 = PointVelocity(SimBody1, lever);
  v21 = ibody2 > 0 ? v3::Sub(v1, PointVelocity(SimBody2, v3::Sub(P, Origin2()))) : v1;
  const double N = -ncStiffness * pen - ncDamping * Dot(v21, n0);
  if (N > 0) return;
  Delta = pen;
  r1cont = lever;
  r2cont = v3::Sub(P, Origin2());
  ForceComputed = true;
  // the force acts along n0 towards the axis
  AddForces(run, N);
}

}  // namespace qw
