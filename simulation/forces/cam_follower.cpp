#include "simulation/forces/cam_follower.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "foundation/contours/contour.h"
#include "model/bodies/body.h"
#include "model/contour_text.h"
#include "model/formula_lists.h"
#include "model/forces/sfrc_element.h"
#include "model/services.h"
#include "simulation/contacts/contact_base.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_body.h"

namespace qw {

using contact::Dot;
using contact::Len;

namespace {

constexpr double kCamTiny = 1e-12;
// below this cosine between the profile's normal and the face's the
// contact point is taken on the face's normal through its reference point
constexpr double kFaceAlignment = 0.95;
// the sliding speed below which a rolling face's friction is viscous
constexpr double kRollingSpeed = 0.01;

double CamEval(TIdentifierList* idents, const std::string& text) {
  std::string error;
  return EvalExpression(idents, text, error);
}

TVector3 CamUnit(const TVector3& v) {
  const double l = Len(v);
  return l > kCamTiny ? v3::Scaled(v, 1.0 / l) : v;
}

TMatrix3 CamSkew(const TVector3& v) {
  TMatrix3 m{};
  Vec3Skew(v, m);
  return m;
}

// the velocity of a body's material point at the global point p
TVector3 CamPointVelocity(TSimCustomBody* b, const TVector3& p) {
  return v3::Add(b->Vi0Body(), v3::Cross(b->Omi0Body(), v3::Sub(p, b->Ri0Body())));
}

// the profile of the image element the cam names on body 1's image; null
// when the cam takes no profile from the image, or the element is not there
// or gives no usable profile
std::unique_ptr<TCustomContinuum> CamImageProfile(const TCamForce* cam) {
  if (!cam || !cam->CamProfileFromBodyGo || cam->ProfileIndex < 0 || !cam->fParent) return nullptr;
  TBody* b1 = cam->fParent->GetBody1();
  TCustomGraphicObject* go = b1 ? b1->BodyImage() : nullptr;
  if (!go) return nullptr;
  const auto& contour = model::Services().ProfileElementContour;
  if (!contour) return nullptr;
  std::unique_ptr<TCustomContinuum> profile = contour(*go, cam->ProfileIndex);
  if (!profile || !profile->Proper()) return nullptr;
  return profile;
}

}  // namespace

TSimCam::TSimCam(TSpecialFrc* AParent) : TSimAppliedForce(AParent) {
  Owner = AParent ? dynamic_cast<TCamForce*>(AParent->SFrcData.get()) : nullptr;
  Mat3Identity(A01Cam);
  SimCamProfile = std::make_unique<TCustomContinuum>();
  if (!Owner) return;
  // the frame from the cam angle, as the data keeps it
  TVector3 position;
  Owner->ProfilePosition(position, A01Cam, false);
  // the profile of the image's element the cam names, else the cam's own
  // (copied: the model keeps its profile whatever the run does)
  if (std::unique_ptr<TCustomContinuum> image = CamImageProfile(Owner)) {
    SimCamProfile = std::move(image);
    ProfileFromImage = true;
  } else if (Owner->CamProfile) {
    Assign(*SimCamProfile, *Owner->CamProfile);
  }
  Recreated = true;
  SimPistonType = Owner->fPistonType;
  RollingType = SimPistonType == pistonPlane && Owner->RollingType;
  if (SimPistonType != pistonRoller) {
    fOnSimulationStarts = [this](TRunData&) { SetInitialState(); };
    fOnSingleStepEnd = [this](TRunData&) { RefreshContactState(); };
  }
}

TSimCam::~TSimCam() = default;

bool TSimCam::CanRun(const TSpecialFrc* element) {
  auto* cam = element ? dynamic_cast<const TCamForce*>(element->SFrcData.get()) : nullptr;
  if (!cam) return false;
  if (CamImageProfile(cam)) return true;
  return cam->CamProfile && cam->CamProfile->Proper();
}

void TSimCam::RefreshExpressions(TRunData& run, bool ForcesOnly) {
  TSimAppliedForce::RefreshExpressions(run, ForcesOnly);
  if (!Owner) return;
  TIdentifierList* idents = IdentList();
  SimCamProfile->Refresh();
  ncStiffness = CamEval(idents, Owner->cStiffness);
  ncDamping = CamEval(idents, Owner->cDamping);
  ffr = CamEval(idents, Owner->f);
  ffr0 = CamEval(idents, Owner->F0);
  Radius = SimPistonType == pistonRoller ? CamEval(idents, Owner->fRadius) : 0.0;
  Normals = {CamUnit(Owner->Normal[0]), CamUnit(Owner->Normal[1])};
  TVector3 position;
  Owner->ProfilePosition(position, A01Cam, false);
  // an image's profile lies in its element's section frame: its origin and
  // its normal (the frame's first axis) are the element's
  ProfileOrigin = position;
  if (ProfileFromImage) Normals[0] = {A01Cam(1, 1), A01Cam(2, 1), A01Cam(3, 1)};
  Unilateral = Owner->Unilateral;
  SetInitialState();
}

void TSimCam::SetInitialState() {
  FrictionData = TPtSfFriction{};
  FrictionData.KFriction = ffr;
  FrictionData.KFriction0 = ffr0;
  FrictionData.KDiss = ncDamping;
  FrictionData.KStiff = ncStiffness;
}

void TSimCam::RefreshContactState() {
  TPtSfFriction& F = FrictionData;
  F.PrevV = F.CurtV;
  F.PrevR = F.CurtR;
  F.PrevGripState = F.fGrip;
  if (F.fGrip) ++F.GripCount, F.SlipCount = 0;
  else ++F.SlipCount, F.GripCount = 0;
  if (!F.fContact) F.FrictionFrc = {0.0, 0.0, 0.0};
  F.PrevFrc = F.FrictionFrc;
  F.PrevContactState = F.fContact;
  F.SafeMode = false;
  F.DivergeIndex = 0;
  F.CurrentDiverge = 0;
}

void TSimCam::ComputeResults() {
  if (!Parent || Parent->fNResults <= 0) return;
  AddResultRow(Parent->fNResults);
  Results[0].back() = static_cast<double>(static_cast<float>(Len(NormalForce)));
  if (Results.size() > 1) Results[1].back() = static_cast<double>(static_cast<float>(Len(FrictionForce)));
}

void TSimCam::Compute(TRunData& run) {
  // 1.
  Force = FrictionForce = NormalForce = {0.0, 0.0, 0.0};
  Moments = {};
  J11 = TJacobiBlock{};
  J12 = TJacobiBlock{};
  NormalValue = 0.0;
  ForceComputed = Enabled();
  if (!ForceComputed || !Owner || !SimBody1 || !SimBody2 || SimCamProfile->Count() == 0) return;
  const bool linear = run.Laws.AnalysisMode != 0;
  // 2. the follower's point in the profile's plane coordinates (u, v)
  const TMatrix3& A1 = SimBody1->Ai0Body();
  const TMatrix3& A2 = SimBody2->Ai0Body();
  const TVector3 P = v3::Add(SimBody2->Ri0Body(), v3::MulT(A2, LocalPoints[1]));
  const TVector3& origin = ProfileFromImage ? ProfileOrigin : LocalPoints[0];
  const TVector3 q = v3::MulT(A01Cam, v3::Sub(v3::Mul(A1, v3::Sub(P, SimBody1->Ri0Body())), origin));
  const double u = q.y, w = q.z;
  // a point (X, Y) and a direction (NX, NY) of the profile's plane in global components
  auto globalPoint = [&](double X, double Y) {
    const TVector3 local = v3::Add(origin, v3::Mul(A01Cam, TVector3{0.0, X, Y}));
    return v3::Add(SimBody1->Ri0Body(), v3::MulT(A1, local));
  };
  auto globalDirection = [&](double NX, double NY) { return v3::MulT(A1, v3::Mul(A01Cam, TVector3{0.0, NX, NY})); };
  // separation s (negative when pressed in), the unit direction of the force on
  // the follower and the contact point
  double s = 0.0;
  TVector3 nf{0.0, 0.0, 0.0};
  if (SimPistonType == pistonRoller || SimPistonType == pistonPoint) {
    // 3.
    double X = 0, Y = 0, NX = 0, NY = 0;
    if (!SimCamProfile->ProjectPoint(X, Y, u, w, NX, NY)) return;
    const double d = (u - X) * NX + (w - Y) * NY;
    if (Unilateral && !linear && d >= Radius) return;
    s = d - Radius;
    nf = CamUnit(globalDirection(NX, NY));
    rCont0 = globalPoint(X, Y);
  } else {
    // 4. the face's normal in the plane, turned to the cam
    const TVector3 m = v3::MulT(A01Cam, v3::Mul(A1, v3::MulT(A2, Normals[1])));
    double mu = m.y, mv = m.z;
    const double ml = std::hypot(mu, mv);
    if (ml <= kCamTiny) return;
    mu /= ml, mv /= ml;
    if (-u * mu - w * mv < 0) mu = -mu, mv = -mv;
    double X = u, Y = w, NX = -mu, NY = -mv;
    if (SimCamProfile->FindMinDistToLine(X, Y, u, w, mu, mv, NX, NY)) {
      if (-(NX * mu + NY * mv) < kFaceAlignment) {
        const double along = (X - u) * mu + (Y - w) * mv;
        X = u + along * mu, Y = w + along * mv;
      }
    } else {
      X = u, Y = w;
    }
    const double d = (X - u) * mu + (Y - w) * mv;
    if (Unilateral && !linear && d >= 0) return;
    s = d;
    nf = CamUnit(globalDirection(-mu, -mv));
    rCont0 = globalPoint(X, Y);
  }
  // the follower's velocity against the profile's at the contact point
  const TVector3 v = ibody2 > 0 || SimBody2 ? v3::Sub(CamPointVelocity(SimBody2, rCont0), CamPointVelocity(SimBody1, rCont0))
                                            : TVector3{0.0, 0.0, 0.0};
  const double vn = linear ? 0.0 : Dot(v, nf);
  // a damper that resists the approach and a spring that resists the pressing in
  double N = -s * ncStiffness - vn * ncDamping;
  if (Unilateral && !linear && N < 0) return;
  NormalValue = N;
  Force = v3::Scaled(nf, N);
  // 5.
  NormalForce = Force;
  // 6. friction of point and flat-face followers
  bool grip = false;
  if (SimPistonType != pistonRoller && FrictionData.KFriction > 0 && !linear) {
    TPtSfFriction& R = FrictionData;
    R.NForce = std::fabs(N);
    const TVector3 slide = v3::Sub(v, v3::Scaled(nf, Dot(v, nf)));
    if (!RollingType) {
      R.CurtV = v3::Mul(A1, slide);
      R.CurtR = v3::Mul(A1, v3::Sub(rCont0, SimBody1->Ri0Body()));
      ComputePointFriction(R);
      FrictionForce = v3::MulT(A1, R.FrictionFrc);
      grip = R.fGrip;
    } else {
      const double speed = Len(slide);
      FrictionForce = v3::Scaled(slide, -R.KFriction * R.NForce / std::max(speed, kRollingSpeed));
    }
    Force = v3::Add(Force, FrictionForce);
  }
  // 7. the Jacobian of the spring and damper about the contact point
  if (fStiff && run.Settings.Integration.Jacobian && !linear && !run.Contacts.DoParallelForce) {
    const double k = run.State.Alpha2 * ncStiffness + run.State.Alpha * ncDamping;
    TMatrix3 K{};
    for (int32_t i = 1; i <= 3; ++i)
      for (int32_t j = 1; j <= 3; ++j) K(i, j) = grip ? (i == j ? k : 0.0) : k * nf(i) * nf(j);
    const TMatrix3 S = CamSkew(rCont0);
    J11(1, 1) = K;
    J11(2, 1) = v3::Mul(S, K);
    J11(1, 2) = v3::Transposed(J11(2, 1));
    J11(2, 2) = v3::Mul(S, J11(1, 2));
    if (ibody1 > 0) SimBody1->AddJacobiBlock(ibody1, isubs1, J11);
    if (ibody2 > 0) SimBody2->AddJacobiBlock(ibody2, isubs2, J11);
    if (ibody1 > 0 && ibody2 > 0 && !run.Contacts.BlockJacobian) {
      for (int32_t a = 1; a <= 2; ++a)
        for (int32_t b = 1; b <= 2; ++b) Mat3SetNegated(J12(a, b), J11(a, b));
      SimBody1->AddJacobiBlock(ibody2, isubs2, J12);
      SimBody2->AddJacobiBlock(ibody1, isubs1, J12);
    }
  }
  // 8. the force at the contact point of each body
  if (run.Laws.DoParallelForce) {
    GlobalPoints[1] = rCont0;
    return;
  }
  const TVector3 p1 = v3::Mul(A1, v3::Sub(rCont0, SimBody1->Ri0Body()));
  const TVector3 p2 = v3::Mul(A2, v3::Sub(rCont0, SimBody2->Ri0Body()));
  AddForce(Force, TVector3{}, TVector3{}, p1, p2, false);
}

}  // namespace qw
