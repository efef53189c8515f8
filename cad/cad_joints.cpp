// Joints from the mates of a CAD model: fixed parts to the base, the mates
// between two bodies as one joint of a recognised kind or one mate joint
// per mate, free groups of bodies to the base; the cams' profiles.
#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cad/cad_object.h"
#include "cad/number_text.h"
#include "cad/services.h"
#include "foundation/contours/contour.h"
#include "foundation/contours/spline_segments.h"
#include "model/forces/sfrc_element.h"
#include "model/forces/sfrc_data.h"
#include "model/identifiers.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "model/model_core.h"

namespace qw {

namespace {

using v3::Cross;

// One tolerance for two kinds of test: dot and cross products of direction vectors, which count on
// vectors of unit length, and in GetCams the distance between the end points of two edges.
constexpr double kEps = 1e-7;

std::string Num(double v) { return CadNumberText(v, 15); }
// k runs from 1 to 3, as the vectors here are indexed from 1 with round brackets.
TVector3 Axis(int32_t k) {
  TVector3 e{0.0, 0.0, 0.0};
  e(k) = 1.0;
  return e;
}
double Dot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Norm(const TVector3& a) { return std::sqrt(Dot(a, a)); }
// A zero vector comes back unchanged instead of being divided by zero, so callers can still test
// its length afterwards.
TVector3 Unit(const TVector3& a) {
  const double n = Norm(a);
  return n > 0 ? TVector3{a.x / n, a.y / n, a.z / n} : a;
}
TVector3 Minus(const TVector3& a, const TVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

bool IsPlanes(const TMate& m) { return m.MateEntity[0].EntityType == cePlane && m.MateEntity[1].EntityType == cePlane; }
bool IsLines(const TMate& m) { return m.MateEntity[0].EntityType == ceLine && m.MateEntity[1].EntityType == ceLine; }
bool CoincidentOrDistance(const TMate& m) { return m.MateType == cmtCoincident || m.MateType == cmtDistance; }
bool LineOrPlane(int32_t e) { return e == ceLine || e == cePlane; }

// The Add... methods use this in pairs: a shift by p, then the free motions, then the shift by -p.
// That makes the rotations between the two turn about an axis through p instead of the origin, so
// both shifts must enclose the motions.
void AppendTC(TGeneralizedJoint& g, const TVector3& p, bool negate) {
  TET* tc = g.AppendET(etTC);
  for (int32_t j = 1; j <= 3; ++j) tc->TC()->SetCoordExpression(j, Num(negate ? -p(j) : p(j)));
}
// Elements are appended in call order, and that order is the order of the joint's transformations.
void AppendVar(TGeneralizedJoint& g, int32_t kind, const TVector3& a) { g.AppendET(kind)->SetAxis(a); }

// the general data of a joint made general
TGeneralizedJoint& General(TJoint& joint) {
  // The type is changed only when the joint is not general yet, so repeated calls go on appending
  // to the same element list.
  if (joint.Kind() != jkComm) joint.SetElementType(jkComm);
  return *joint.GeneralData();
}

}  // namespace

int32_t TQWCADObject::CoordinateAxisIndex(const TVector3& v) {
  const double n = Norm(v);
  if (n == 0) return 0;
  const TVector3 u = Unit(v);
  for (int32_t k = 1; k <= 3; ++k)
    if (std::fabs(std::fabs(u(k)) - 1) < 1e-6) return k;
  return 0;
}

// Classifies by the enabled elements of types 1 to 4: none gives 0, a single one gives 1 for types
// 1 and 2 or 2 for types 3 and 4, and several give 3. Joints of a kind outside 0 to 3, or without
// general data, give -1.
int32_t TQWCADObject::CadJointType(TJoint& joint) {
  const int32_t kind = joint.Kind();
  if (kind < 0 || kind > 3) return -1;
  TGeneralizedJoint* g = joint.GeneralData();
  if (!g) return -1;
  int32_t n = 0, last = -1;
  for (TET* et : g->ETList) {
    if (!et || !et->GetEnabled()) continue;
    const int32_t k = et->GetETType();
    if (k >= 1 && k <= 4) {
      ++n;
      last = k;
    }
  }
  if (n == 0) return 0;
  if (n > 1) return 3;
  return last == 1 || last == 2 ? 1 : 2;
}

// The list takes ownership; the returned pointer is for further set-up only and must not be
// deleted. The bodies may be null, as Add6dofJoint passes them.
TJoint* TQWCADObject::NewJoint(TBody* b1, TBody* b2, const std::string& name) {
  auto made = std::make_unique<TJoint>(this);
  TJoint* j = made.get();
  j->SetBody1(b1);
  j->SetBody2(b2);
  j->SetName(name);
  JointList.Add(std::move(made));
  return j;
}

// Kind 1 gives a rotation about the axis a through p, any other value a translation along a.
void TQWCADObject::Add1dofJoint(int32_t kind, TJoint& joint, const TVector3& p, const TVector3& a) {
  TGeneralizedJoint& g = General(joint);
  AppendTC(g, p, false);
  AppendVar(g, kind == 1 ? etRV : etTV, a);
  AppendTC(g, p, true);
}

// The first three flags free the translations along x, y, z, the last three the rotations about x,
// y, z. {0, 1, 1, 1, 0, 0} slides along y and z and turns about x, which is a plane contact with
// normal x. All zeros give a rigid joint.
TJoint* TQWCADObject::Add6dofJoint(const std::array<int32_t, 6>& flags, TJoint* joint, const TVector3& p) {
  // Without a joint a new one is made with no name and no bodies; the caller gets it through the
  // return value and has to fill these in.
  if (!joint) joint = NewJoint(nullptr, nullptr, "");
  TGeneralizedJoint& g = General(*joint);
  AppendTC(g, p, false);
  for (int32_t i = 0; i < 3; ++i)
    if (flags[static_cast<size_t>(i)] == 1) AppendVar(g, etTV, Axis(i + 1));
  // Flags 3 to 5 map to axes 1 to 3, hence i - 2.
  for (int32_t i = 3; i < 6; ++i)
    if (flags[static_cast<size_t>(i)] == 1) AppendVar(g, etRV, Axis(i - 2));
  AppendTC(g, p, true);
  return joint;
}

// Rotation and translation share the axis a, so their order between the two shifts does not alter
// the motion.
void TQWCADObject::AddCylindricJoint(TJoint& joint, const TVector3& a, const TVector3& p) {
  TGeneralizedJoint& g = General(joint);
  AppendTC(g, p, false);
  AppendVar(g, etRV, a);
  AppendVar(g, etTV, a);
  AppendTC(g, p, true);
}

namespace {
// two unit vectors in the plane of normal n
void PlaneAxes(const TVector3& n, TVector3& u1, TVector3& u2) {
  // The helper axis is whichever of x and y is less parallel to n, so the cross product cannot
  // vanish for a non-zero n. For n = (0, 0, 1) both lengths are 1, y is taken, and the result is
  // u1 = (1, 0, 0), u2 = (0, -1, 0).
  const TVector3 ex{1.0, 0.0, 0.0}, ey{0.0, 1.0, 0.0};
  const TVector3 r = Norm(Cross(n, ey)) < Norm(Cross(n, ex)) ? ex : ey;
  u1 = Unit(Cross(r, n));
  u2 = Unit(Cross(u1, n));
}

// two translations in the plane through p with normal n, and with turning
// the rotation about n
void AppendPlaneMotion(TGeneralizedJoint& g, const TVector3& n, const TVector3& p, bool turning) {
  TVector3 u1, u2;
  PlaneAxes(n, u1, u2);
  AppendTC(g, p, false);
  AppendVar(g, etTV, u1);
  AppendVar(g, etTV, u2);
  if (turning) AppendVar(g, etRV, n);
  AppendTC(g, p, true);
}
}  // namespace

// Unlike AddPlaneJoint this leaves no rotation about the normal, only the two translations in the
// plane.
void TQWCADObject::AddFlushJoint(TJoint& joint, const TVector3& n, const TVector3& p) {
  AppendPlaneMotion(General(joint), n, p, false);
}

void TQWCADObject::AddPlaneJoint(TJoint& joint, const TVector3& n, const TVector3& p) {
  AppendPlaneMotion(General(joint), n, p, true);
}

// Leaves four freedoms: two translations in the plane, the turn about its normal and the turn
// about the line. The vectors a and b belong to the first and second mate entity, and planeFirst
// tells which of them is the normal.
void TQWCADObject::AddLinePlaneJoint(TJoint& joint, const TVector3& a, bool planeFirst, const TVector3&,
                                     const TVector3& P, const TVector3& b) {
  TGeneralizedJoint& g = General(joint);
  const TVector3 n = planeFirst ? a : b;
  const TVector3 d = planeFirst ? b : a;
  // With d and n of unit length and perpendicular to each other, the columns d, n x d, n form a
  // right-handed rotation matrix; the frame relies on the line being parallel to the plane.
  const TVector3 nd = Cross(n, d);
  g.AppendET(etTC);
  // a frame with the columns d, n x d, n at P
  TQW3dOrientedPoint point(this);
  for (int32_t r = 0; r < 3; ++r) {
    point.Orientation.m[3 * r + 0] = d((r) + 1);
    point.Orientation.m[3 * r + 1] = nd((r) + 1);
    point.Orientation.m[3 * r + 2] = n((r) + 1);
  }
  for (int32_t j = 1; j <= 3; ++j) point.SetCoordExpression(j, Num(P(j)));
  g.GetPositionFromPoint(&point, true);
  // The axes are those of the frame above: 1 along the line, 2 across it in the plane, 3 along the
  // normal. The two branches list the same four motions in exactly opposite order, because the
  // chain runs from the first body to the second and so starts at the plane in one case and at the
  // line in the other.
  if (planeFirst) {
    AppendVar(g, etTV, Axis(1));
    AppendVar(g, etTV, Axis(2));
    AppendVar(g, etRV, Axis(3));
    AppendVar(g, etRV, Axis(1));
  } else {
    AppendVar(g, etRV, Axis(1));
    AppendVar(g, etRV, Axis(3));
    AppendVar(g, etTV, Axis(2));
    AppendVar(g, etTV, Axis(1));
  }
  g.GetPositionFromPoint(&point, false);
}

// Tries to express the one or two mates of a body pair as one general joint. On false nothing has
// been added to the joint, and ComputeJoints replaces it by a mate joint per mate. A joint without
// mates, such as that of a fixed part, counts as done.
bool TQWCADObject::DetectJoint(TJoint& joint) {
  const auto& mates = joint.Mates;
  if (mates.empty()) return true;
  if (mates.size() > 2) return false;
  if (mates.size() == 1) {
    const TMate& m = *static_cast<TMate*>(mates[0]);
    const TVector3 a = m.MateEntity[0].Vector, b = m.MateEntity[1].Vector, p = m.MateEntity[0].Point;
    const int32_t e1 = m.MateEntity[0].EntityType, e2 = m.MateEntity[1].EntityType;
    if (m.MateType == cmtConcentric) {
      const int32_t k = CoordinateAxisIndex(a);
      // Index 0 means oblique or zero. An oblique axis is used as it is; a zero one falls back to
      // the second entity's vector and then to x.
      if (k == 0) {
        AddCylindricJoint(joint, Norm(a) > 0 ? a : Norm(b) > 0 ? b : Axis(1), p);
      } else {
        std::array<int32_t, 6> f{};
        // Frees the translation along and the rotation about axis k: k = 3 sets flags 2 and 5,
        // both for z.
        f[static_cast<size_t>(k - 1)] = f[static_cast<size_t>(k + 2)] = 1;
        Add6dofJoint(f, &joint, p);
      }
      return true;
    }
    // Two coinciding points hold all translations and leave the three rotations, a ball joint at
    // p.
    if (m.MateType == cmtCoincident && e1 == cePoint && e2 == cePoint) {
      Add6dofJoint({0, 0, 0, 1, 1, 1}, &joint, p);
      return true;
    }
    // Coincident and distance mates are handled alike because an offset does not change which
    // motions stay free.
    if (CoincidentOrDistance(m)) {
      if (e1 == cePlane && e2 == cePlane) {
        // Normals along a coordinate axis get the flag form with exact axes; the flags free the
        // two other translations and the turn about the normal. Oblique normals need computed
        // plane axes.
        switch (CoordinateAxisIndex(a)) {
          case 0: AddPlaneJoint(joint, a, p); break;
          case 1: Add6dofJoint({0, 1, 1, 1, 0, 0}, &joint, p); break;
          case 2: Add6dofJoint({1, 0, 1, 0, 1, 0}, &joint, p); break;
          default: Add6dofJoint({1, 1, 0, 0, 0, 1}, &joint, p); break;
        }
        return true;
      }
      if (e1 == ceLine && e2 == cePlane) {
        AddLinePlaneJoint(joint, a, false, m.MateEntity[1].Point, m.MateEntity[0].Point, b);
        return true;
      }
      if (e1 == cePlane && e2 == ceLine) {
        AddLinePlaneJoint(joint, a, true, m.MateEntity[1].Point, m.MateEntity[0].Point, b);
        return true;
      }
      if (e1 == ceLine && e2 == ceLine) {
        AddCylindricJoint(joint, a, p);
        return true;
      }
    }
    if (m.MateType == cmtFlush) {
      if (e1 == ceLine && e2 == ceLine) AddCylindricJoint(joint, a, p);
      else AddFlushJoint(joint, a, p);
      return true;
    }
    return false;
  }
  const TMate& m0 = *static_cast<TMate*>(mates[0]);
  const TMate& m1 = *static_cast<TMate*>(mates[1]);
  // Only the first entity of each mate supplies axis and point here; the other entity is looked up
  // where a case needs it.
  const TVector3 a = m0.MateEntity[0].Vector, b = m1.MateEntity[0].Vector;
  const TVector3 p = m0.MateEntity[0].Point, q = m1.MateEntity[0].Point;
  const int32_t f1 = m1.MateEntity[0].EntityType, f2 = m1.MateEntity[1].EntityType;
  if (m0.MateType == cmtConcentric) {
    // The concentric mate leaves sliding and turning on one axis; the parallel mate stops the
    // turning, so a translation along a remains.
    if (m1.MateType == cmtParallel && LineOrPlane(f1) && LineOrPlane(f2)) {
      Add1dofJoint(0, joint, p, a);
      return true;
    }
    if (m1.MateType == cmtTangent && f1 == cePlane && f2 == ceSphere) {
      // The plane's normal must be parallel to the axis in either sense. Then the contact stops
      // the sliding and leaves the rotation.
      if (std::fabs(std::fabs(Dot(a, b)) - 1) >= kEps) return false;
      Add1dofJoint(1, joint, p, a);
      return true;
    }
    if (m1.MateType == cmtTangent && f1 == ceSphere && f2 == cePlane) {
      // Same case with the entities exchanged: the plane is the second one, so its normal is read
      // from there instead of from b.
      if (std::fabs(std::fabs(Dot(a, m1.MateEntity[1].Vector)) - 1) >= kEps) return false;
      Add1dofJoint(1, joint, p, a);
      return true;
    }
    if (CoincidentOrDistance(m1) && IsPlanes(m1)) {
      // A plane square to the axis stops the sliding and leaves a rotation; a plane parallel to
      // the axis stops the turning and leaves a translation. For a = (0, 0, 1), b = (0, 0, -1)
      // gives the rotation and b = (1, 0, 0) the translation. Angles in between are refused.
      if (Norm(Cross(a, b)) < kEps) Add1dofJoint(1, joint, p, a);
      else if (std::fabs(Dot(a, b)) < kEps) Add1dofJoint(0, joint, p, a);
      else return false;
      return true;
    }
    return false;
  }
  if (CoincidentOrDistance(m0) && IsPlanes(m0)) {
    if (m1.MateType == cmtConcentric) {
      // The mates come in the opposite order to the case above, so axis and point are now b and q
      // of the concentric mate.
      if (Norm(Cross(a, b)) < kEps) Add1dofJoint(1, joint, q, b);
      else if (std::fabs(Dot(a, b)) < kEps) Add1dofJoint(0, joint, q, b);
      else return false;
      return true;
    }
    if (CoincidentOrDistance(m1) && IsPlanes(m1)) {
      // Parallel planes restrict the same motions, so one plane joint built from the second mate
      // covers both.
      if (Norm(Cross(a, b)) <= kEps) {
        switch (CoordinateAxisIndex(b)) {
          case 0: AddPlaneJoint(joint, b, q); break;
          case 1: Add6dofJoint({0, 1, 1, 1, 0, 0}, &joint, q); break;
          case 2: Add6dofJoint({1, 0, 1, 0, 1, 0}, &joint, q); break;
          default: Add6dofJoint({1, 1, 0, 0, 0, 1}, &joint, q); break;
        }
      } else {
        // Two crossing planes leave only sliding along their line of intersection: normals x and y
        // give a translation along z.
        Add1dofJoint(0, joint, q, Unit(Cross(a, b)));
      }
      return true;
    }
    return false;
  }
  // Two conditions are tested: the line is perpendicular to the plane's normal, and the vector
  // from the line's point to the plane's point has no part along that normal. This pair is
  // recognised only with the line mate first.
  if (CoincidentOrDistance(m0) && IsLines(m0) && m1.MateType == cmtCoincident && IsPlanes(m1)) {
    // the line lies in the plane: it slides along itself
    if (std::fabs(Dot(a, b)) < kEps && std::fabs(Dot(Minus(q, p), b)) < kEps) {
      Add1dofJoint(0, joint, p, a);
      return true;
    }
  }
  return false;
}

// Makes a joint that carries the mate itself. It is already in the list when returned, but has
// neither bodies nor a name; ComputeJoints sets those.
TJoint* TQWCADObject::GetJointByMate(TMate& m) {
  auto made = std::make_unique<TJoint>(this);
  TJoint* j = made.get();
  JointList.Add(std::move(made));
  j->SetElementType(jkMate);
  j->Mates = {&m};
  j->SetComments(m.Name);
  auto* d = dynamic_cast<TMateJoint*>(j->JointData.get());
  if (!d) return j;
  d->SetMateType(m.MateType);
  d->SetMateParam(Num(m.Value));
  d->MateAlign = m.Align;
  for (int32_t i = 1; i <= 2; ++i) {
    const TMateEntity& e = m.MateEntity[static_cast<size_t>(i - 1)];
    d->SetManifoldFromCad(i, e.EntityType);
    d->JointVectors[static_cast<size_t>(i - 1)] = e.Vector;
    for (int32_t k = 1; k <= 3; ++k) {
      d->SetPointExpression(i, k, Num(e.Point(k)));
      j->SetPointExpression(i, k, Num(e.Point(k)));
    }
    d->Radii[static_cast<size_t>(i - 1)] = {e.radius1, e.radius2};
  }
  // Where the radii allow it, tangency is restated as a coincidence or as a distance to the centre
  // or axis of the round part, overriding the type and value set above. Combinations not listed
  // keep the tangent type.
  if (m.MateType == cmtTangent) {
    const int32_t e1 = m.MateEntity[0].EntityType, e2 = m.MateEntity[1].EntityType;
    const double R1 = m.MateEntity[0].radius1, R2 = m.MateEntity[1].radius1;
    // Alignment 2 flips the side. Two round parts with radii 5 and 3 get the distance 8, or 2 when
    // it is set; against a plane the distance changes its sign.
    const bool against = m.Align == 2;
    const bool round1 = e1 == ceCylinder || e1 == ceSphere, round2 = e2 == ceCylinder || e2 == ceSphere;
    auto distance = [&](double v) {
      d->SetMateType(mtDistance);
      d->SetMateParam(Num(v));
    };
    if ((e1 == ceLine || e1 == cePlane) && (e2 == ceLine || e2 == cePlane)) d->SetMateType(mtCoincident);
    else if (e1 == ceLine && round2) distance(R2);
    else if (e1 == cePlane && round2) distance(against ? -R2 : R2);
    else if (round1 && e2 == ceLine) distance(R1);
    else if (round1 && e2 == cePlane) distance(against ? -R1 : R1);
    else if (round1 && round2) distance(against ? std::fabs(R1 - R2) : R1 + R2);
  }
  return j;
}

// Searches linearly and returns the first joint holding the mate, whether a combined joint or a
// mate joint, or null when there is none.
TJoint* TQWCADObject::GetJointForMate(TMate* mate) {
  for (int32_t i = 0; i < JointList.Count(); ++i)
    if (auto* j = dynamic_cast<TJoint*>(JointList[i]))
      if (std::find(j->Mates.begin(), j->Mates.end(), mate) != j->Mates.end()) return j;
  return nullptr;
}

// The steps build on each other: fixed parts, one joint per body pair, recognition, then the
// groups still unconnected, which can only be found once the joints before them exist.
void TQWCADObject::ComputeJoints() {
  TBody* base = BaseBody.get();
  // fixed parts: a joint to the base without freedom
  for (int32_t b = 0; b < BodyList.Count(); ++b) {
    TBody* body = BodyList[b];
    for (TBasicElement* e : body->Parts) {
      auto* part = dynamic_cast<TPart*>(e);
      if (!part || !part->Fixed) continue;
      TJoint* j = NewJoint(base, body, "jBase0->" + body->GetName());
      // An empty mate list makes DetectJoint accept this joint unchanged in the recognition below.
      j->Mates.clear();
      j->Parts = {base, body->Parts.empty() ? nullptr : body->Parts[0]};
      Add6dofJoint({0, 0, 0, 0, 0, 0}, j, {0.0, 0.0, 0.0});
    }
  }
  // mates: one joint per pair of bodies
  struct TPairHash {
    size_t operator()(const std::pair<TBody*, TBody*>& p) const {
      const size_t a = std::hash<TBody*>()(p.first), b = std::hash<TBody*>()(p.second);
      return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    }
  };
  // The key is ordered, so (b1, b2) and (b2, b1) are different entries and both have to be looked
  // up. A new pair is entered only when neither exists, so at most one of them is ever found.
  std::unordered_map<std::pair<TBody*, TBody*>, TJoint*, TPairHash> pairs;
  pairs.reserve(static_cast<size_t>(MateList.Count()));
  const auto matesTick = StepTicker(std::max(MateList.Count(), 1), 0, 0.33);
  for (int32_t i = 0; i < MateList.Count(); ++i) {
    matesTick(static_cast<size_t>(i) + 1);
    TMate* m = MateList[i];
    if (!m->Checked) continue;
    TBody* b1 = GetBodyForPart(GetPartByName(m->MateEntity[0].Name));
    TBody* b2 = GetBodyForPart(GetPartByName(m->MateEntity[1].Name));
    // Mates whose part has no body, or whose parts lie in the same body, give no joint.
    if (!b1 || !b2 || b1 == b2) continue;
    auto same = pairs.find({b1, b2});
    auto other = pairs.find({b2, b1});
    if (same != pairs.end()) same->second->Mates.push_back(m);
    if (other != pairs.end()) {
      other->second->Mates.push_back(m);
      // The first mate of a pair fixes the joint's direction. This mark records that the mate's
      // first entity lies on the joint's second body.
      m->Reverse = true;
    }
    if (same != pairs.end() || other != pairs.end()) continue;
    TJoint* j = NewJoint(b1, b2, "j" + b1->GetName() + "->" + b2->GetName());
    j->Mates = {m};
    j->Parts = {b1->Parts.empty() ? nullptr : b1->Parts[0], b2->Parts.empty() ? nullptr : b2->Parts[0]};
    pairs[{b1, b2}] = j;
  }
  // recognition, from the last joint to the first; a joint not recognised
  // gives a mate joint per mate and is taken out once all are seen
  int32_t counter = 0;
  // Mate joints are appended behind this count, so the downward loop never visits them and its
  // indices stay valid.
  const int32_t recognised = JointList.Count();
  std::vector<bool> dropped(static_cast<size_t>(recognised), false);
  size_t droppedCount = 0;
  const double joints = std::max(recognised, 1);
  for (int32_t i = recognised - 1; i >= 0; --i) {
    if (i % 1024 == 0) BuildStepProgress(0.33 + 0.42 * (joints - i) / joints);
    auto* j = dynamic_cast<TJoint*>(JointList[i]);
    if (!j || DetectJoint(*j)) continue;
    for (TBasicElement* e : j->Mates) {
      auto* m = static_cast<TMate*>(e);
      ++counter;
      TJoint* mj = GetJointByMate(*m);
      mj->SetName("Mate" + std::to_string(counter));
      // A mate joint's first body has to be the one carrying the mate's first entity, so a
      // reversed mate swaps the bodies and, below, the parts.
      TBody* first = m->Reverse ? j->GetBody2() : j->GetBody1();
      TBody* second = m->Reverse ? j->GetBody1() : j->GetBody2();
      mj->SetBody1(first);
      mj->SetBody2(second);
      mj->Parts = j->Parts;
      if (m->Reverse) std::swap(mj->Parts[0], mj->Parts[1]);
      MateJointList.push_back(mj);
    }
    // Only marked here: deleting inside the loop would shift the entries that the indices refer
    // to.
    dropped[static_cast<size_t>(i)] = true;
    ++droppedCount;
  }
  if (droppedCount > 0) {
    // the kept joints move up in their order, the dropped ones gather at the
    // end and are freed from there: no search of the list per joint
    int32_t kept = 0;
    for (int32_t i = 0; i < JointList.Count(); ++i) {
      if (i < recognised && dropped[static_cast<size_t>(i)]) continue;
      // Entries behind i are not touched, so the marks still match them. With A, B, C, D and B
      // dropped the list becomes A, C, B, D and then A, C, D, B; the tail is then deleted from the
      // end.
      if (i != kept) JointList.Exchange(kept, i);
      ++kept;
    }
    while (JointList.Count() > kept) JointList.Delete(JointList.Count() - 1);
  }
  // the tree of the joints so far tells its progress
  {
    const TStageShown shown(*this, 0.75, 0.85);
    OnBodyListChanged(false, true);
  }
  // groups of bodies not linked to the base
  std::vector<std::vector<TBody*>> groups = TreeLists();
  // Only the first body of a group is joined to the base, with six freedoms; the rest of the group
  // follows through its own joints.
  for (const std::vector<TBody*>& group : groups) {
    if (group.empty()) continue;
    TBody* first = group[0];
    TJoint* j = NewJoint(base, first, "j" + first->GetName());
    j->SetElementType(jk6Dof);
    j->Parts = {base, first->Parts.empty() ? nullptr : first->Parts[0]};
  }
  BuildStepProgress(0.87);
  // The second update is needed only when the loop above has added joints.
  if (!groups.empty()) {
    const TStageShown shown(*this, 0.87, 1);
    OnBodyListChanged(false, true);
  }
}

// ---------------------------------------------------------------- cams

void TQWCADObject::GetCams() {
  // Each non-empty edge list gives one pair and one cam force. The edges' points are overwritten
  // with coordinates relative to the centre in the cam frame, so model coordinates must be read
  // before this.
  CamPairs.clear();
  for (const TCamEdges& list : Cams) {
    if (!list || list->empty()) continue;
    TCadCamPair pair;
    std::vector<std::unique_ptr<TQWEdge>>& edges = *list;
    pair.Body1 = GetBodyForPart(GetPartByName(edges[0]->PartName));
    // the centre of the points, the last point of each edge left out
    TVector3 c{0.0, 0.0, 0.0};
    // An edge's last point is normally the first of the next edge and would count twice. Without
    // any counted point the centre stays at the origin.
    int32_t n = 0;
    for (const auto& e : edges)
      for (size_t k = 0; k + 1 < e->Points.size(); ++k) {
        Vec3AddTo(c, e->Points[k]);
        ++n;
      }
    if (n > 0) c = {c.x / n, c.y / n, c.z / n};
    pair.Centre = c;
    // The normal comes from the first two points as seen from the centre, so the direction in
    // which the first edge runs decides its sense.
    if (edges[0]->Points.size() >= 2) pair.Normal = Unit(Cross(Minus(edges[0]->Points[0], c), Minus(edges[0]->Points[1], c)));
    // the turn that carries x onto the normal
    const TVector3 ex{1.0, 0.0, 0.0};
    const TVector3 w0 = Cross(ex, pair.Normal);
    const double theta = std::atan2(Norm(w0), Dot(ex, pair.Normal));
    // When the normal lies along x the cross product vanishes and gives no axis. For a normal of
    // -x the angle is pi, and a half turn about y does carry x to -x; for +x the angle is 0 and
    // the identity stays.
    const TVector3 w = Norm(w0) > 0 ? Unit(w0) : TVector3{0.0, 1.0, 0.0};
    Mat3Identity(pair.A01Cam);
    if (std::fabs(theta) > 1e-10) {
      const double cs = std::cos(theta), sn = std::sin(theta);
      for (int32_t r = 0; r < 3; ++r)
        for (int32_t s = 0; s < 3; ++s) {
          // Rotation matrix from axis and angle: the symmetric part first, then the sine term with
          // the third index k. For r = 0, s = 1 this gives k = 2 and a minus sign, so the entry
          // gets -sn times the z component of the axis.
          double v = (1 - cs) * w((r) + 1) * w((s) + 1) + (r == s ? cs : 0.0);
          const int32_t k = 3 - r - s;
          if (r != s) v += ((s - r + 3) % 3 == 1 ? -1.0 : 1.0) * sn * w((k) + 1);
          pair.A01Cam.m[3 * r + s] = v;
        }
    }
    for (auto& e : edges)
      for (TVector3& p : e->Points) {
        // In the cam frame x runs along the normal, so the profile below is taken from y and z
        // alone.
        TVector3 q;
        Mat3MulVec(pair.A01Cam, Minus(p, c), true, q);
        p = q;
      }
    // the chain of edges, each starting where the one before ends
    const size_t count = edges.size();
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = i;
    size_t current = 0;
    for (size_t pos = 1; pos < count; ++pos) {
      const std::vector<TVector3>& cp = edges[current]->Points;
      bool found = false;
      for (size_t e = 0; e < count && !cp.empty(); ++e) {
        if (e == current || edges[e]->Points.empty()) continue;
        // Edges are linked only from end to start and are not turned round. If edge 0 ends where
        // edge 2 starts and edge 2 ends where edge 1 starts, the order is 0, 2, 1.
        if (Norm(Minus(edges[e]->Points.front(), cp.back())) < kEps) {
          order[pos] = e;
          current = e;
          found = true;
          break;
        }
      }
      if (!found) order[pos] = pos;
    }
    // The first point of each edge is left out because it repeats the end of the edge before; in a
    // closed chain the very first point returns as the end of the last edge.
    for (size_t e : order)
      for (size_t k = 1; k < edges[e]->Points.size(); ++k)
        pair.Profile.push_back({edges[e]->Points[k].y, edges[e]->Points[k].z});
    if (pair.Profile.size() > 30) {
      // 30 points at equal arc lengths along the spline through the profile
      TCustomContinuum contour;
      contour.BeginUpdate();
      for (const auto& p : pair.Profile) contour.Add(std::make_unique<TSpline2>(p[0], p[1]));
      contour.EndUpdate();
      contour.Refresh();
      const double L = contour.GetLength();
      std::vector<std::array<double, 2>> resampled;
      // Dividing by 29 puts the first point at 0 and the last at the full length: a length of 58
      // gives steps of 2.
      for (int32_t k = 0; k < 30; ++k) {
        TVector2 at, d1, d2;
        contour.DerivationsEx(L * k / 29, at, d1, d2);
        resampled.push_back({at.x, at.y});
      }
      pair.Profile = std::move(resampled);
    }
    pair.Closed = true;
    // the cam force: body 1 carries the profile, placed at the centre in the cam plane
    auto force = std::make_unique<TSpecialFrc>(this);
    force->SetElementType(SpecialForceKindIndex(sfrcCam));
    force->SetBody1(pair.Body1);
    // Adding 0.0 turns a negative zero into a plain zero, so the text carries no "-0".
    for (int32_t k = 1; k <= 3; ++k) force->SetPointExpression(1, k, FloatToStrGeneral(c(k) + 0.0, 15));
    if (auto* cam = dynamic_cast<TCamForce*>(force->SFrcData.get())) {
      cam->CamProfileFromBodyGo = false;
      cam->A01Cam = pair.A01Cam;
      cam->CamProfile->Clear();
      cam->CamProfile->BeginUpdate();
      for (const auto& p : pair.Profile) cam->CamProfile->Add(std::make_unique<TSpline2>(p[0], p[1]));
      cam->CamProfile->EndUpdate();
      cam->CamProfile->SetClosed(true);
    }
    std::string name;
    GetStdName(etSFrc, "Cam", name);
    force->SetName(name);
    // The pair and the force are tied together by this name, so it is taken after GetStdName has
    // supplied it.
    pair.Name = name;
    SFrcList.Add(std::move(force));
    CamPairs.push_back(pair);
  }
}

}  // namespace qw
