/*
 * Computes the contact of a sphere or a wheel with a surface given as a height over x and y in
 * body 2's frame. TZSurfaceFunction hides whether height and slopes come from an expression, a
 * user procedure, a subsystem's library or an image. RefreshExpressions has to run before Compute,
 * since it evaluates radius and centre and binds the surface to its subsystem. Compute then
 * searches the touching places and turns penetration and approach velocity into a normal force. A
 * wheel on an image leaves forces and friction to its list of contact points, whose state StepEnd
 * accepts.
 */
#include "simulation/contacts/z_contacts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/contacts/contact.h"
#include "model/contacts/z_surface_contacts.h"
#include "model/custom_object.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "modeltext/expressions/calculator.h"
#include "foundation/text_utils.h"
#include "model/graphic_object_base.h"
#include "simulation/contacts/wheel_contact_points.h"
#include "model/mbs_object.h"
#include "simulation/sim_subsystem.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem_base.h"
#include "simulation/task_interface.h"

namespace qw {

using contact::Dot;
using contact::Len;
using contact::PointVelocity;

namespace {
double Eval(TIdentifierList* idents, const std::string& text) {
  std::string error;
  return EvalExpression(idents, text, error);
}
}  // namespace

// ---------------------------------------------------------------- surface

TZSurfaceFunction::TZSurfaceFunction() = default;

// The source of the heights is chosen once, here. When it can't be found or compiled the object
// stays usable: Get then returns height and slopes of zero, unless a bound subsystem library
// supplies them.
TZSurfaceFunction::TZSurfaceFunction(const TZSurface& surface, TQWCustomObject* model) : TZSurfaceFunction() {
  if (surface.FFunctionDescription == kZFunctionExternal) {
    // the user procedure that the model's library exports under the given name
    const std::string name = Trim(surface.fContactFunction);
    if (auto* mbs = dynamic_cast<TQWMBSObject*>(model); mbs && !name.empty())
      fExternal = reinterpret_cast<TExternalZContact>(ExternalFunctionOf(mbs, name));
    return;
  }
  if (surface.FFunctionDescription == kZFunctionPolyGO) {
    if (!model || surface.fPolyGOIndex < 0 || surface.fPolyGOIndex >= model->GOList.Count()) return;
    fImage = dynamic_cast<TCustomGraphicObject*>(model->GOList[surface.fPolyGOIndex]);
    // the grids of an image edited since they were made are made again
    if (fImage) fImage->PrepareZSurface();
    return;
  }
  if (surface.FFunctionDescription != kZFunctionExpression) return;
  const std::string text = Trim(surface.fContactFunction).empty() ? "0" : surface.fContactFunction;
  TGlobalParserScope scope;
  TParser& parser = scope.Parser();
  // The parser gets the addresses of fP1 and fP2, and the compiled formula reads its arguments
  // there. The object must therefore keep its address, and the variables must be known before the
  // formula is added.
  parser.AddVariable("p1", &fP1);
  parser.AddVariable("p2", &fP2);
  if (model) ConnectParserToIdentifiers(parser, model->IdentifierList.get(), model);
  auto list = std::make_unique<TEvaluatorList>();
  try {
    list->AddFormula(text);
  } catch (const std::exception&) {
    return;
  }
  fEvaluator = std::move(list);
}

TZSurfaceFunction::~TZSurfaceFunction() = default;

// Needs a compiled expression, which Get checks first. The arguments travel through members, so
// calls on one object must not overlap.
double TZSurfaceFunction::Height(double x, double y) {
  fP1 = x;
  fP2 = y;
  return fEvaluator->Calc(0);
}

// The first source that applies wins: image, subsystem library, user procedure, expression. The
// outputs are zeroed beforehand, so a surface without a source is flat at height zero.
void TZSurfaceFunction::Get(double x, double y, double& z, double& zx, double& zy) {
  z = zx = zy = 0.0;
  if (fImage) {
    fImage->ZSurfaceGridHeight(x, y, z, zx, zy);
    return;
  }
  // a symbolic subsystem's library carries the surfaces that are not expressions
  if (!fEvaluator && fTaskSubsystem && !fTaskSubsystem->GetNumericEquations() && fTaskSubsystem->ssAllProc.DoZFunc) {
    fTaskSubsystem->ssAllProc.DoZFunc(fTaskIndex, fIsubs, x, y, &z, &zx, &zy);
    return;
  }
  if (fExternal) {
    fExternal(fIsubs, x, y, &z, &zx, &zy);
    return;
  }
  if (!fEvaluator) return;
  // slopes by central differences
  constexpr double h = 1e-6;
  // For z = x * x at x = 1 this gives 4e-6 / 2e-6 = 2. One call costs five evaluations of the
  // formula, which matters inside the searches below.
  zx = (Height(x + h, y) - Height(x - h, y)) / (2 * h);
  zy = (Height(x, y + h) - Height(x, y - h)) / (2 * h);
  z = Height(x, y);
}

void TZSurfaceFunction::BindTask(const TSimGeneralSubsystem* subsystem, int32_t index, int32_t isubs) {
  fTaskSubsystem = subsystem;
  fTaskIndex = index;
  fIsubs = isubs;
}

// Numbers the contacts from 1 in list order, with contacts that share a user procedure sharing the
// first one's number. The counter moves on regardless, so gaps arise: an expression, two contacts
// with the same procedure and another expression get 1, 2, 2, 4.
std::vector<std::pair<TBasicElement*, int32_t>> ZSurfaceNumbers(TQWMBSObject& model) {
  std::vector<std::pair<TBasicElement*, int32_t>> numbers;
  std::vector<std::pair<std::string, int32_t>> named;  // user procedures by name, with their numbers
  int32_t k = 0;
  for (const auto& [c, surface] : ZSurfaceContacts(model)) {
    int32_t number = ++k;
    if (surface->FFunctionDescription == kZFunctionExternal) {
      // the library's branch of a procedure is the one of its first contact in the same model
      const std::string name = std::to_string(reinterpret_cast<uintptr_t>(c->GetElOwner())) + "%" +
                               Trim(surface->fContactFunction);
      auto hit = std::find_if(named.begin(), named.end(), [&](const auto& e) { return e.first == name; });
      if (hit != named.end()) number = hit->second;
      else named.emplace_back(name, number);
    }
    numbers.emplace_back(c, number);
  }
  return numbers;
}

void TSimZContact::RefreshExpressions(TRunData& run, bool ForcesOnly) {
  TSimBasicContact::RefreshExpressions(run, ForcesOnly);
  fSurface->BindTask(run.State.GeneralSubsystem(isubsParent), cindex, isubsParent);
}

TSimZContact::TSimZContact(TBasicElement* AParent) : TSimBasicContact(AParent) {
  // A surface object is made even when the owner is no TZContact, so fSurface is never null for
  // the methods that use it.
  auto* data = dynamic_cast<TZContact*>(Owner);
  fSurface = data ? std::make_unique<TZSurfaceFunction>(data->Surface, data->GetElOwner())
                  : std::make_unique<TZSurfaceFunction>();
}

TSimZContact::~TSimZContact() = default;

// ---------------------------------------------------------------- sphere on a surface

TSimZSphereContact::TSimZSphereContact(TBasicElement* AParent) : TSimZContact(AParent) {
  ParentContact = dynamic_cast<TContZSphere*>(Owner);
}

void TSimZSphereContact::RefreshExpressions(TRunData& run, bool ForcesOnly) {
  TSimZContact::RefreshExpressions(run, ForcesOnly);
  if (!ParentContact) return;
  radius = Eval(IdentList(), ParentContact->fRadius);
  for (int32_t i = 1; i <= 3; ++i) roc(i) = Eval(IdentList(), ParentContact->fCenterPoint[static_cast<size_t>(i - 1)]);
}

// Finds the foot of the perpendicular from the sphere centre to the surface, and compares the
// centre's distance along the normal with the radius. The search runs in body 2's frame; normal,
// velocities and levers are in global axes.
void TSimZSphereContact::Compute(TRunData& run) {
  Moments = {};
  if (!BeginCompute(run)) return;
  // the sphere centre in body 2's frame
  const TVector3 lever1 = v3::MulT(*A10, roc);
  const TVector3 c = v3::Add(Origin1(), lever1);
  const TVector3 q = v3::Mul(*A20, v3::Sub(c, Origin2()));
  // project the centre onto the surface along the surface normal
  TVector3 s{q.x, q.y, 0.0};
  bool converged = false;
  // Each round shifts s by the part of q - s that lies in the tangent plane, until s - q is
  // parallel to the normal. For the slope z = x and q = (0, 0, 1), s starts at (0, 0, 0), moves by
  // dx = 0.5 to (0.5, 0, 0.5) and the next shift is 0.
  for (int32_t round = 0; round < 21 && !converged; ++round) {
    double z, zx, zy;
    GetZFunction(s.x, s.y, z, zx, zy);
    s.z = z;
    TVector3 m{-zx, -zy, 1.0};
    m = v3::Scaled(m, 1.0 / Len(m));
    const TVector3 e = v3::Sub(s, q);
    const double me = Dot(m, e);
    const double dx = m.x * me - e.x, dy = m.y * me - e.y;
    s.x += dx;
    s.y += dy;
    converged = std::fabs(dx) + std::fabs(dy) < 1e-7 * radius;
  }
  {
    // The last round moved x and y after reading the height, so s.z is read again to put s back on
    // the surface.
    double z, zx, zy;
    GetZFunction(s.x, s.y, z, zx, zy);
    s.z = z;
  }
  // the last point found is used even when the projection did not settle
  success = converged;
  xold = s.x;
  yold = s.y;
  // the normal points to the upper side of the surface
  TVector3 n = v3::Sub(q, s);
  double len = Len(n);
  // With the centre exactly on the surface q - s has no direction, so the normal is taken from the
  // slopes instead.
  if (len < 1e-300) {
    double z, zx, zy;
    GetZFunction(s.x, s.y, z, zx, zy);
    n = {-zx, -zy, 1.0};
    len = Len(n);
  }
  n = v3::Scaled(n, 1.0 / len);
  // A centre below the surface would give a downward normal. Turning it up makes d negative and
  // keeps the force pushing upwards: for radius 0.5 and a centre 0.1 under a flat surface, d =
  // -0.1 and Delta = 0.6.
  const bool below = n.z < 0;
  if (below) n = v3::Scaled(n, -1.0);
  n0 = v3::MulT(*A20, n);
  const double d = Dot(v3::Sub(q, s), n);
  if (d > radius) return;
  Delta = radius - d;
  double N = Delta * ncStiffness;
  if (VelocityNeeded()) {
    // the material point of body 1 at the contact, minus body 2 at the surface point
    const TVector3 v1 = v3::Add(PointVelocity(SimBody1, lever1),
                                v3::Cross(SimBody1->Omi0Body(), v3::Scaled(n0, -radius)));
    v21 = ibody2 > 0 ? v3::Sub(v1, PointVelocity(SimBody2, v3::MulT(*A20, s))) : v1;
    N -= Dot(v21, n0) * ncDamping;
  }
  // The bodies part so fast that damping outweighs stiffness; the contact must not pull, so it
  // counts as open.
  if (N < 0) {
    Delta = 0;
    return;
  }
  // Both levers end at the same global point, one measured from body 1's origin and the other from
  // body 2's.
  r1cont = v3::Sub(lever1, v3::Scaled(n0, radius));
  r2cont = v3::Sub(v3::Add(r1cont, Origin1()), Origin2());
  AddForces(run, N);
  ForceComputed = true;
}

// ---------------------------------------------------------------- wheel on a surface

TSimZCircleContact::TSimZCircleContact(TBasicElement* AParent) : TSimZContact(AParent) {
  ParentContact = dynamic_cast<TContZCircle*>(Owner);
  if (ParentContact) {
    CircleNormal = ParentContact->fCircleNormal;
    NormalDirection = ParentContact->fNormalDirection;
    // on the faces of an image the wheel may touch at several places
    if (ParentContact->Surface.FFunctionDescription == kZFunctionPolyGO) fContactPointType = cptMultipointContact;
  }
  // The default is stored twice so that RefreshExpressions can later tell an untouched value from
  // one that was set.
  ConstantNormal = fConstantNormalDefault = DefaultConstantNormal(RunOfNewElement());
  // An axis of zero length defines no wheel plane. The contact is switched off before the
  // divisions below, and Tau stays unset.
  const double l = Len(CircleNormal);
  if (l == 0) {
    SwitchedOff = true;
    return;
  }
  CircleNormal = v3::Scaled(CircleNormal, 1.0 / l);
  // the plane axes from (1, 1, 1) with the first non-zero component of the axis cleared
  TVector3 t{1.0, 1.0, 1.0};
  // The axis has a non-zero component exactly where t has a zero, so the two are never parallel
  // and the cross product can't vanish. For the axis (0, 1, 0), t becomes (1, 0, 1) and Tau[0] is
  // (1, 0, -1) scaled to unit length.
  for (int32_t i = 1; i <= 3; ++i)
    if (CircleNormal(i) != 0) {
      t(i) = 0.0;
      break;
    }
  Tau[0] = v3::Cross(CircleNormal, t);
  Tau[0] = v3::Scaled(Tau[0], 1.0 / Len(Tau[0]));
  Tau[1] = v3::Cross(CircleNormal, Tau[0]);
}

TSimZCircleContact::~TSimZCircleContact() = default;

// One sixth of the weight of body 1's subsystem, for example 9.81 * 1200 / 6 = 1962 for a mass of
// 1200, or zero without a subsystem.
double TSimZCircleContact::DefaultConstantNormal(TRunData& run) {
  const TSimGeneralSubsystem* s = run.State.GeneralSubsystem(isubs1);
  return s ? 9.81 * s->TotalMass() / 6 : 0.0;
}

void TSimZCircleContact::RefreshExpressions(TRunData& run, bool ForcesOnly) {
  TSimZContact::RefreshExpressions(run, ForcesOnly);
  // masses given by expressions are known only now; a value set meanwhile stays
  if (ConstantNormal == fConstantNormalDefault) ConstantNormal = fConstantNormalDefault = DefaultConstantNormal(run);
  if (!ParentContact) return;
  Radius = Eval(IdentList(), ParentContact->fRadius);
  for (int32_t i = 1; i <= 3; ++i) Roc(i) = Eval(IdentList(), ParentContact->fCenterPoint[static_cast<size_t>(i - 1)]);
  // The key points are built from Radius and Roc and so must follow them. A zero axis, which
  // switches the contact off, would make the length of fYVector zero and the division there
  // invalid.
  if (fContactPointType == cptMultipointContact && !SwitchedOff) RebuildKeyPoints();
}

// Spreads 36 key points around the rim, 10 degrees apart, in body 1's frame. The least aligned
// coordinate axis keeps a projected length of at least about 0.81, so scaling it is well
// conditioned. For the wheel axis (0, 1, 0), fXVector is (1, 0, 0) and fYVector is (0, 0, -1),
// which puts the angle of 90 degrees at the negative z side.
void TSimZCircleContact::RebuildKeyPoints() {
  // the coordinate axis least aligned with the wheel axis spans the key-point plane
  const TVector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  int32_t best = 0;
  for (int32_t k = 1; k < 3; ++k)
    if (std::fabs(Dot(axes[k], CircleNormal)) < std::fabs(Dot(axes[best], CircleNormal))) best = k;
  fXVector = v3::Sub(axes[best], v3::Scaled(CircleNormal, Dot(axes[best], CircleNormal)));
  fXVector = v3::Scaled(fXVector, 1.0 / Len(fXVector));
  fYVector = v3::Cross(CircleNormal, fXVector);
  fYVector = v3::Scaled(fYVector, 1.0 / Len(fYVector));
  for (int32_t k = 0; k < 36; ++k) {
    TWheelKeyPoint& p = fKeyPoints[size_t(k)];
    p.Angle = k / 36.0 * 2 * M_PI;
    p.Local = KeyPoint(p.Angle);
    p.Global = {0.0, 0.0, 0.0};
    p.Penetration = 0.0;
    p.Active = true;
  }
  for (int32_t i = 0; i < fContactPointList.Count(); ++i) {
    fContactPointList[i]->SafeMode = false;
    fContactPointList[i]->DivergeIndex = 0;
  }
}

// Angles here count from fXVector, while RCircle counts from Tau[0]; an angle of one search means
// another rim point in the other.
TVector3 TSimZCircleContact::KeyPoint(double phi) const {
  return v3::Add(Roc, v3::Add(v3::Scaled(fXVector, Radius * std::cos(phi)), v3::Scaled(fYVector, Radius * std::sin(phi))));
}

// Gives the signed distance of a rim point to the image: negative inside, positive or 1e10 when it
// does not touch. All outputs describe this one angle and are overwritten by the next call. The
// test !(d > 0) also catches a NaN.
double TSimZCircleContact::Penetration(double phi, TVector3& global, TVector3& local2, TVector3& normal,
                                       std::string& material) {
  global = v3::Add(Origin1(), v3::MulT(*A10, KeyPoint(phi)));
  local2 = v3::Mul(*A20, v3::Sub(global, Origin2()));
  const TCustomGraphicObject* image = Image();
  double d = 1e10;
  TVector3 n{0.0, 0.0, 1.0};
  material.clear();
  if (!image || !image->ZSurfacePenetration(local2, d, n, material)) {
    // above the faces (or beside them): the height counts, never a penetration
    if (!(d > 0)) d = 1e10;
  }
  normal = v3::MulT(*A20, n);
  return d;
}

void TSimZCircleContact::StepEnd(TRunData& run) {
  NContactsOld = 0;
  for (int32_t i = 0; i < fContactPointList.Count(); ++i) {
    TContactPoint& p = *fContactPointList[i];
    if (!Enabled()) {
      p.DivergeIndex = 0;
      p.SafeMode = false;
      continue;
    }
    p.PreviousV = p.CurrentV;
    if (ElasticTangential) {
      ++NContactsOld;
      p.AcceptFriction();
    }
  }
  // Trials of the next step measure their dt from here, so this must move on at each step end or
  // the grip displacement would cover several steps.
  TOld = CurrentTime;
}

TVector3 TSimZCircleContact::RCircle(double phi) const {
  return v3::Add(Roc, v3::Add(v3::Scaled(Tau[0], Radius * std::cos(phi)), v3::Scaled(Tau[1], Radius * std::sin(phi))));
}

// P is the rim point in body 2's frame, P1 and P2 its first and second derivatives by the angle.
// The derivatives are directions, so they are only rotated and get no origin added.
void TSimZCircleContact::WheelPoint(double phi, TVector3& P, TVector3& P1, TVector3& P2) {
  // body 1's frame to body 2's: global = o1 + A10^T r, local = A20 (global - o2)
  auto toBody2 = [this](const TVector3& r) { return v3::Mul(*A20, v3::MulT(*A10, r)); };
  const double c = std::cos(phi), s = std::sin(phi);
  const TVector3 g = v3::Add(Origin1(), v3::MulT(*A10, RCircle(phi)));
  P = v3::Mul(*A20, v3::Sub(g, Origin2()));
  P1 = toBody2(v3::Add(v3::Scaled(Tau[0], -Radius * s), v3::Scaled(Tau[1], Radius * c)));
  P2 = toBody2(v3::Add(v3::Scaled(Tau[0], -Radius * c), v3::Scaled(Tau[1], -Radius * s)));
}

// The gap is measured along body 2's z axis, not along the surface normal, and is negative when
// the rim point is below the surface. Each call also overwrites r2cont, so a search leaves a
// probe's value there until the force code sets it.
double TSimZCircleContact::DeltaZ(double phi) {
  TVector3 P, P1, P2;
  WheelPoint(phi, P, P1, P2);
  r2cont = P;
  double z, zx, zy;
  GetZFunction(P.x, P.y, z, zx, zy);
  return P.z - z;
}

void TSimZCircleContact::Compute(TRunData& run) {
  Moments = {};
  Contacts = 0;
  ForceComputed = false;
  if (SwitchedOff || !BeginCompute(run)) return;
  if (fContactPointType == cptMultipointContact) ComputeMultipoint(run);
  else if (fContactPointType == cptSinglePointContact) ComputeSinglePoint(run);
}

// Finds the local minima of the signed distance around the rim, gives each penetrating one a
// contact point, and lets those points make their own forces.
void TSimZCircleContact::ComputeMultipoint(TRunData& run) {
  fContactPointList.SetEngagedToAll(false);
  constexpr int32_t nk = 36;
  // only the key points within 105 degrees of the lowest direction are tried
  double lowest = 0.0;
  // The global down direction is projected on the key-point plane to get its angle. If that is 90
  // degrees, the keys from 350 through 0 to 190 degrees are tried, 21 of the 36.
  if (fUseLowerKeyPointOptimization) {
    const TVector3 down = v3::Mul(*A10, TVector3{0.0, 0.0, -1.0});
    lowest = std::atan2(Dot(down, fYVector), Dot(down, fXVector));
    if (lowest < 0) lowest += 2 * M_PI;
  }
  // The shorter way round between two angles: 355 and 5 degrees differ by 10, not 350.
  auto cyclic = [](double a, double b) {
    double d = std::fabs(std::fmod(a - b, 2 * M_PI));
    return d > M_PI ? 2 * M_PI - d : d;
  };
  TVector3 g, l2, nrm;
  std::string material;
  for (TWheelKeyPoint& k : fKeyPoints) {
    k.Active = !fUseLowerKeyPointOptimization || cyclic(k.Angle, lowest) < 1.8325957145940461;
    if (k.Active) k.Penetration = Penetration(k.Angle, k.Global, l2, nrm, material);
  }
  for (int32_t k = 0; k < nk; ++k) {
    const TWheelKeyPoint& key = fKeyPoints[size_t(k)];
    if (!key.Active) continue;
    const TWheelKeyPoint& prev = fKeyPoints[size_t((k + nk - 1) % nk)];
    const TWheelKeyPoint& next = fKeyPoints[size_t((k + 1) % nk)];
    // An inactive neighbour still holds the distance of an earlier evaluation, so it is left out
    // of the comparison. Keys beside the image tie at 1e10 and pass, but drop out at the z < 0
    // test.
    if ((prev.Active && key.Penetration > prev.Penetration) || (next.Active && key.Penetration > next.Penetration))
      continue;
    // the deepest point near the key point, by golden section
    double lo = key.Angle - 0.17453292519943295, hi = key.Angle + 0.17453292519943295;
    auto depth = [&](double phi) { return Penetration(phi, g, l2, nrm, material); };
    double x1 = lo + 0.38197 * (hi - lo), x2 = lo + 0.61803 * (hi - lo);
    double f1 = depth(x1), f2 = depth(x2);
    for (int32_t round = 0; round < 200 && hi - lo > 8.7266e-5; ++round) {
      if (f1 < f2) {
        hi = x2;
        x2 = x1;
        f2 = f1;
        x1 = lo + 0.38197 * (hi - lo);
        f1 = depth(x1);
      } else {
        lo = x1;
        x1 = x2;
        f1 = f2;
        x2 = lo + 0.61803 * (hi - lo);
        f2 = depth(x2);
      }
    }
    const double phi = f1 < f2 ? x1 : x2;
    // Evaluated again because g, l2, nrm and material belong to the last probe, which need not be
    // phi.
    const double z = Penetration(phi, g, l2, nrm, material);
    if (!(z < 0)) continue;
    // the point of this place: the nearest free one within 2 degrees, a disabled one, or a new one
    TContactPoint* point = nullptr;
    // Taking over an enabled point keeps its friction state, so grip carries on while the contact
    // shifts along the rim. Points already engaged belong to another place found in this pass.
    double nearest = 0.03490658503988659;
    for (int32_t i = 0; i < fContactPointList.Count(); ++i) {
      TContactPoint* p = fContactPointList[i];
      if (!p->Enabled() || p->fEngaged) continue;
      const double d = cyclic(p->Phi, phi);
      if (d < nearest) {
        nearest = d;
        point = p;
      }
    }
    for (int32_t i = 0; !point && i < fContactPointList.Count(); ++i)
      if (!fContactPointList[i]->Enabled()) {
        point = fContactPointList[i];
        point->SetEnabled(true);
      }
    if (!point) point = fContactPointList.Add(std::make_unique<TContactPoint>(this));
    point->fEngaged = true;
    point->Phi = phi;
    point->Ro1 = KeyPoint(phi);
    point->R0 = g;
    point->Ro2 = l2;
    point->Z = z;
    point->fNormal = v3::Scaled(nrm, 1.0 / std::max(Len(nrm), 1e-300));
    // The rolling direction is perpendicular to both spoke and axis. For the axis (0, 1, 0) and a
    // point straight below the centre it is (1, 0, 0) in body 1's frame, before the turn to global
    // axes.
    TVector3 t = v3::MulT(*A10, v3::Cross(v3::Sub(point->Ro1, Roc), CircleNormal));
    point->Tangents[0] = v3::Scaled(t, 1.0 / std::max(Len(t), 1e-300));
    point->fContactMaterial2 = material;
  }
  // Has to follow the whole search, when each place has claimed its point, and precede the force
  // loop, where a disabled point yields zero force.
  fContactPointList.SetAllNotEngagedToNotEnabled();
  NContactsOld = fContactPointList.GetNumberOfEnabledPoints();
  Contacts = 0;
  for (int32_t i = 0; i < fContactPointList.Count(); ++i) {
    TContactPoint& p = *fContactPointList[i];
    p.CalculateAndAddForces(run);
    if (p.Enabled() && (p.fNormalForce.x != 0 || p.fNormalForce.y != 0 || p.fNormalForce.z != 0)) ++Contacts;
  }
  // the element shows its first touching point
  Force = NormalForce = FrictionForce = {0.0, 0.0, 0.0};
  Moments = {};
  for (int32_t i = 0; i < fContactPointList.Count(); ++i) {
    const TContactPoint& p = *fContactPointList[i];
    if (!p.Enabled()) continue;
    Force = p.fContactForce;
    NormalForce = p.fNormalForce;
    FrictionForce = p.fFrictionForce;
    const TVector3 lever = v3::Sub(p.R0, Origin1());
    Moments[0] = v3::Mul(*A10, v3::Add(v3::Cross(lever, Force), p.fContactMoment));
    Moments[1] = v3::Mul(*A20, v3::Sub(v3::Cross(Force, v3::Sub(p.R0, Origin2())), p.fContactMoment));
    r10 = p.R0;
    GlobalPoints = {r10, r10};
    if (p.Z < 0) Delta = -p.Z;
    break;
  }
  ForceComputed = true;
}

// Samples the gap around the rim, refines each local minimum and adds a force for each one that
// reaches the surface. One call can therefore make several contacts, and fields such as Delta and
// n0 keep the values of the last.
void TSimZCircleContact::ComputeSinglePoint(TRunData& run) {
  // heights of the sample points
  const int32_t n = NPoints;
  const double step = 2 * M_PI / n;
  std::vector<double> a(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) a[static_cast<size_t>(k)] = DeltaZ(k * step);
  for (int32_t k = 0; k < n; ++k) {
    const double ak = a[static_cast<size_t>(k)];
    if (ak > a[static_cast<size_t>((k + n - 1) % n)] || ak > a[static_cast<size_t>((k + 1) % n)]) continue;
    // Newton on the angle from the candidate
    double phi = k * step;
    int32_t round = 0;
    bool done = false;
    // Seeks the zero of f1, the derivative of the gap by the angle, with f2 as its derivative. The
    // curvatures in f2 come from forward differences of the slopes. On a flat surface f1 / f2 is
    // the tangent of the angle error, so an error of 0.05236 shrinks to about 0.00005 in one
    // round.
    for (; round < 31 && !done; ++round) {
      TVector3 P, P1, P2;
      WheelPoint(phi, P, P1, P2);
      constexpr double h = 1e-6;
      double z, zx, zy, zh, zxh, zyh, zk, zxk, zyk;
      GetZFunction(P.x, P.y, z, zx, zy);
      GetZFunction(P.x + h, P.y, zh, zxh, zyh);
      GetZFunction(P.x, P.y + h, zk, zxk, zyk);
      const double zxx = (zxh - zx) / h, zxy = (zxk - zx) / h, zyy = (zyk - zy) / h;
      const TVector3 m{-zx, -zy, 1.0};
      const double f1 = Dot(m, P1);
      const double f2 = Dot(m, P2) - (zxx * P1.x * P1.x + 2 * zxy * P1.x * P1.y + zyy * P1.y * P1.y);
      if (std::fabs(f1) < 1e-10) done = true;
      if (f2 == 0) break;
      phi -= f1 / f2;
    }
    double h0 = DeltaZ(phi);
    // Newton can also settle on a maximum or run off to a neighbouring minimum. A gap above the
    // starting sample or a move of more than one sample step shows this, and the bracketing
    // search, which stays near the candidate, takes over.
    if (!done || h0 > ak || std::fabs(phi - k * step) > step) {
      // golden section on the neighbourhood of the candidate
      double lo = k * step - step, hi = k * step + step;
      while (hi - lo > 1e-10) {
        const double x1 = lo + 0.38197 * (hi - lo), x2 = lo + 0.61803 * (hi - lo);
        if (DeltaZ(x1) < DeltaZ(x2)) hi = x2;
        else lo = x1;
      }
      phi = 0.5 * (lo + hi);
      h0 = DeltaZ(phi);
    }
    if (h0 > 0) continue;
    // the surface normal at the wheel point, global
    TVector3 P, P1, P2;
    WheelPoint(phi, P, P1, P2);
    double z, zx, zy;
    GetZFunction(P.x, P.y, z, zx, zy);
    TVector3 nl{-zx, -zy, 1.0};
    // The vector (-zx, -zy, 1) stands on the surface and points to its upper side: a slope zx of
    // 0.75 gives (-0.6, 0, 0.8) after scaling.
    n0 = v3::MulT(*A20, v3::Scaled(nl, 1.0 / Len(nl)));
    const TVector3 lever = v3::MulT(*A10, RCircle(phi));
    const TVector3 g = v3::Add(Origin1(), lever);
    double N = -h0 * ncStiffness;
    if (VelocityNeeded()) {
      const TVector3 v1 = PointVelocity(SimBody1, lever);
      v21 = ibody2 > 0 ? v3::Sub(v1, PointVelocity(SimBody2, v3::Sub(g, Origin2()))) : v1;
      N -= Dot(v21, n0) * ncDamping;
    }
    if (N < 0) continue;
    Delta = -h0;
    r1cont = lever;
    r2cont = v3::Sub(g, Origin2());
    // Only the force value goes along as an argument, so normal, relative velocity and levers must
    // already be those of this place.
    AddForces(run, N);
    ForceComputed = true;
    ++Contacts;
  }
}

}  // namespace qw
