// A gear component dropped into a model: the gear bodies placed on the two
// picks, and the tooth counts, radii, image sizes and masses written into
// the component's identifiers and bodies.
#include <cmath>
#include <numbers>

#include "foundation/rotations.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/forces/sfrc_element.h"
#include "model/forces/sfrc_data.h"
#include "model/identifiers.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/mbs_object.h"
#include "model/model_core.h"

namespace qw {

using namespace v3;

namespace {

// Places a dropped gear component and fits its numbers to the spot. ComputeFromDrop moves the
// bodies to the picks, turns them through their joints and stores PointsDistance and ConeGearing.
// CorrectFromDrop must run after it, since it derives tooth counts and radii from those two
// values, then writes sizes to the identifiers, masses to the bodies and the ratio to the force. A
// single dropped gear takes its data from the gear pair that the picked gear already belongs to.
constexpr double kDeg = 180.0 / std::numbers::pi;

bool IsBevel(TObjectDragType t) { return t == odtGearsCone2 || t == odtGearsCone2_1 || t == odtGearsCone2_2; }

// the component's identifiers as the gear code addresses them: by the name
// they had in the component (before the drop renamed them), else by name
class TGearIdents {
 public:
  // Without a model the list is null; lookups then find nothing and the setters do nothing.
  explicit TGearIdents(TQWCustomObject* model) : fList(model ? model->IdentifierList.get() : nullptr) {}
  TIdentifier* Find(const std::string& name) const {
    if (!fList) return nullptr;
    if (TIdentifier* i = fList->FindByOldName(name)) return i;
    return fList->FindByName(name);
  }
  // Looks only at present names. It serves the model that already holds the picked gear, whose
  // identifiers are addressed by gear number.
  TIdentifier* FindCurrent(const std::string& name) const { return fList ? fList->FindByName(name) : nullptr; }
  bool Get(const std::string& name, double& value) const {
    TIdentifier* i = Find(name);
    if (!i) return false;
    value = i->GetValue();
    return true;
  }
  double GetOr(const std::string& name, double fallback) const {
    double v = fallback;
    Get(name, v);
    return v;
  }
  // always written
  void Set(const std::string& name, double value) const {
    if (TIdentifier* i = Find(name)) i->SetValue(value);
  }
  // left alone when the user changed it after the component was loaded
  void SetKept(const std::string& name, double value) const {
    TIdentifier* i = Find(name);
    if (!i) return;
    // An identifier with an old name is written only while it still equals the value it was loaded
    // with; one without an old name is written regardless.
    if (!i->OldName.empty() && i->GetValue() != i->OldValue) return;
    i->SetValue(value);
  }

 private:
  TIdentifierList* fList;
};

// In the default rounding mode a half goes to the even neighbour, so 2.5 becomes 2 and 3.5 becomes
// 4.
int32_t Nearest(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// A pick that is not a point element counts as the origin, and in PickDirection as a zero
// direction.
TVector3 PickPosition(TBasicElement* e) {
  if (auto* p = dynamic_cast<TQW3DPoint*>(e)) return p->Point0();
  return {0.0, 0.0, 0.0};
}
TVector3 PickDirection(TBasicElement* e) {
  if (auto* p = dynamic_cast<TQW3DPoint*>(e)) return p->GetVector0();
  return {0.0, 0.0, 0.0};
}

// the global orientation of a joint's body 2: body 1's orientation times the relative one
TMatrix3 JointBody2Orientation(TJoint* j) {
  TBody* b1 = j->GetBody1();
  if (!b1) return j->A12;
  return Mul(b1->Orientation, j->A12);
}

// Null for a missing joint as well as for other joint data, so callers need only one test.
T1dofJoint* OneDof(TJoint* j) { return j ? dynamic_cast<T1dofJoint*>(j->JointData.get()) : nullptr; }

}  // namespace

// Places the gears on the picks. A null e1 means that body 1 is a gear already in place, so its
// position and x axis stand in for the first pick.
void TGearingFRC::ComputeFromDrop(TBasicElement* e1, TBasicElement* e2) {
  auto* model = dynamic_cast<TQWMBSObject*>(fElOwner);
  if (!model || !fParent) return;
  const bool single = model->BodyList.Count() == 1;
  TVector3 p1, a1;
  if (!e1) {
    TBody* b = fParent->GetBody1();
    if (!b) return;
    p1 = b->Position;
    // The first column of the orientation matrix is the body's x axis in global coordinates.
    a1 = {b->Orientation(1, 1), b->Orientation(2, 1), b->Orientation(3, 1)};
  } else {
    p1 = PickPosition(e1);
    a1 = PickDirection(e1);
  }
  const TVector3 p2 = PickPosition(e2);
  const TVector3 a2 = PickDirection(e2);
  if (TBody* b = fParent->GetBody1()) b->Position = p1;
  // The base and the external body are shared and must not be moved.
  if (TBody* b = fParent->GetBody2(); b && b != BaseBody.get() && b != ExternalBody.get()) b->Position = p2;
  if (static_cast<double>(Vec3Length(Cross(a2, a1))) > 1e-5) ConeGearing = true;
  TVector3 d = Sub(p2, p1);
  // Removes the part of d along axis 1, so a shift of the gears along the shaft does not count.
  // With a1 = (1,0,0), d = (1,3,4) becomes (0,3,4) and the distance is 5.
  d = Sub(d, Scaled(a1, static_cast<double>(Vec3Dot(d, a1))));
  PointsDistance = static_cast<double>(Vec3Length(d));
  auto* j1 = model->JointList.Count() > 0 ? dynamic_cast<TJoint*>(model->JointList[0]) : nullptr;
  auto* j2 = model->JointList.Count() > 1 ? dynamic_cast<TJoint*>(model->JointList[1]) : nullptr;
  if (!ConeGearing && e1 && !single && j1 && j2 && OneDof(j1) && OneDof(j2)) {
    // The joints' relative placement is brought up to date before their orientations are read.
    j1->CalcRelativePosition(true, false);
    j2->CalcRelativePosition(true, false);
    const TMatrix3 g1 = JointBody2Orientation(j1);
    const TMatrix3 g2 = JointBody2Orientation(j2);
    double x = 0, y = 0, z = 0;
    const TMatrix3 rel = Mul(Transposed(g1), g2);
    GetRotAngles(&rel, 1, 2, 3, &x, &y, &z);
    // x is the turn of gear 2 against gear 1 about the common axis; adding it to joint 1 lines the
    // two gears up.
    OneDof(j1)->ConstA = x * kDeg;
    TVector3 dl = MulT(g1, d);
    Vec3Normalize(dl);
    // The angle of the centre line about the x axis, in gear 1's frame. Both joints get it, so
    // both gears are turned with reference to the line between them.
    const double phi = std::atan2(dl.z, dl.y) * kDeg;
    OneDof(j1)->ConstA += phi;
    OneDof(j2)->ConstA = phi;
    OneDof(j1)->JointModification();
    OneDof(j2)->JointModification();
  }
  if (!single) {
    // Computed again because the joint angles may have changed above; the bodies then take their
    // orientations from the result.
    if (j1) j1->CalcRelativePosition(true, false);
    if (j2) j2->CalcRelativePosition(true, false);
    if (TBody* b = fParent->GetBody1(); b && j1) b->Orientation = JointBody2Orientation(j1);
    if (TBody* b = fParent->GetBody2(); b && j2 && b != BaseBody.get() && b != ExternalBody.get())
      b->Orientation = JointBody2Orientation(j2);
  } else if (j1) {
    // With a single gear the first joint carries the new gear, which is body 2 of the force.
    j1->CalcRelativePosition(true, false);
    if (TBody* b = fParent->GetBody2(); b && b != BaseBody.get() && b != ExternalBody.get())
      b->Orientation = JointBody2Orientation(j1);
  }
}

// Derives the numbers of the dropped gears from the placement. Several early returns leave the
// remaining identifiers, the masses and the ratio as they were.
void TGearingFRC::CorrectFromDrop() {
  auto* model = dynamic_cast<TQWMBSObject*>(fElOwner);
  if (!model || !fParent) return;
  const TGearIdents ids(model);
  const TObjectDragType kind = model->ObjectDragType;
  const bool bevel = IsBevel(kind);
  Z1 = Nearest(ids.GetOr("gear1_z", 25));
  Z2 = Nearest(ids.GetOr("gear2_z", 25));
  // Gear numbers follow the running component count: with a count of 4, a dropped pair gets the
  // numbers 3 and 4.
  GearComponentIndex[1] = model->GearsCompCount;
  const bool single = kind == odtGearSingle;
  double th = 0;
  bool haveTh = false;
  bool external = ExternalGearing;
  if (!single) {
    GearComponentIndex[0] = model->GearsCompCount - 1;
  } else {
    GearComponentIndex[0] = 0;
    TBody* b = fParent->GetBody1();
    if (!b) return;
    // the gear pair that the picked gear already belongs to
    double re = 0;
    auto* owner = dynamic_cast<TQWMBSObject*>(b->fElOwner);
    TGearingFRC* other = nullptr;
    bool asBody1 = false;
    // The search ends at the first other gear pair that uses the picked body on either end.
    for (int32_t i = 0; owner && !other && i < owner->SFrcList.Count(); ++i) {
      auto* f = dynamic_cast<TSpecialFrc*>(owner->SFrcList[i]);
      auto* g = f && f->SFrcType == sfrcGearing ? dynamic_cast<TGearingFRC*>(f->SFrcData.get()) : nullptr;
      if (!g || g == this) continue;
      if (f->GetBody1() == b || f->GetBody2() == b) {
        other = g;
        asBody1 = f->GetBody1() == b;
      }
    }
    if (other) {
      // The radii of the other pair are computed now, because re is read from them.
      other->ComputeRadii();
      if (asBody1) {
        // If the other pair is internal, the picked gear meshes from outside only when it is not
        // the larger one; a picked ring takes the new gear inside.
        external = other->ExternalGearing || other->Radii[1] >= other->Radii[0];
        re = other->Radii[0];
        GearComponentIndex[0] = other->GearComponentIndex[0];
      } else {
        external = other->ExternalGearing || other->Radii[0] >= other->Radii[1];
        re = other->Radii[1];
        GearComponentIndex[0] = other->GearComponentIndex[1];
      }
      other->ExternalGearing = external;
    }
    ExternalGearing = external;
    if (const int32_t k = GearComponentIndex[0]; k > 0 && owner) {
      const TGearIdents target(owner);
      if (TIdentifier* z = target.FindCurrent("gear" + std::to_string(k) + "_z")) Z1 = Nearest(z->GetValue());
      if (TIdentifier* t = target.FindCurrent("gear" + std::to_string(k) + "_th")) {
        th = t->GetValue();
        haveTh = true;
      }
    }
    if (!bevel) {
      // The radius left for the new gear: outside, the two radii add up to the distance; inside a
      // ring, they differ by it.
      const double rn = external ? PointsDistance - re : re - PointsDistance;
      if (rn < 0 || re == 0) return;
      // Equal tooth size makes the tooth counts proportional to the radii: Z1 = 20, re = 0.1 and a
      // distance of 0.25 leave 0.15, so Z2 = 30.
      Z2 = Nearest(Z1 * rn / re);
      ids.Set("gear2_z", Z2);
    }
  }
  // Also catches a Z2 rounded down to 0, before the counts are used as divisors.
  if (!(Z1 > 0 && Z2 > 0)) return;
  double r1 = 0, r2 = 0;
  if (!bevel) {
    bool radii = false;
    if (external) {
      // Splits the distance in proportion to the tooth counts: 20 and 30 teeth at 0.25 give 0.1
      // and 0.15.
      r1 = Z1 * PointsDistance / (Z1 + Z2);
      r2 = Z2 * PointsDistance / (Z1 + Z2);
      ids.SetKept("gear1_r2", 0.75 * r1);
      ids.SetKept("gear1_ri", 0.15 * r1);
      ids.SetKept("gear1_ri2", 0.25 * r1);
      radii = true;
    } else {
      // Internal gearing is solved with gear 1 as the ring, so Z1 must exceed Z2. With 60 and 20
      // teeth at a distance of 0.2, q = 3, r2 = 0.1 and r1 = 0.3. The cast avoids an integer
      // division.
      const double q = static_cast<double>(Z1) / Z2;
      if (q > 1) {
        r2 = PointsDistance / (q - 1);
        r1 = r2 + PointsDistance;
        ids.SetKept("gear1_r2", 1.2 * r1);
        radii = true;
      }
    }
    // without radii nothing below is defined: the identifiers stay as they are
    if (!radii) return;
    if (!single) {
      // A single gear keeps the value read from the picked gear instead; if none was found, the
      // two identifiers are left alone.
      th = r1 / 10;
      haveTh = true;
    }
    ids.Set("gear1_r", r1);
    if (haveTh) ids.SetKept("gear1_th", th);
    ids.Set("gear2_r", r2);
    if (haveTh) ids.SetKept("gear2_th", th);
    ids.SetKept("gear2_r2", 0.75 * r2);
    ids.SetKept("gear2_ri", 0.15 * r2);
    ids.SetKept("gear2_ri2", 0.25 * r2);
  } else {
    // For bevel gears the radii come from the placed axes, and the tooth count of gear 2 is fitted
    // to them.
    ComputeRadii();
    r1 = Radii[0];
    r2 = Radii[1];
    if (r1 > 0) {
      Z2 = Nearest(Z1 * r2 / r1);
      ids.SetKept("gear2_z", Z2);
    } else {
      r1 = 0.2;
    }
    if (r2 == 0) r2 = 0.2;
    const double w1 = ids.GetOr("gear1_w", 0.06);
    const double k = r1 / r2;
    th = r1 / 10;
    if (kind == odtGearsCone2) {
      ids.SetKept("gear1_cone", k);
      ids.SetKept("gear1_r2", 0.75 * (r1 - w1 * k / 2));
    } else {
      if (k != 0) ids.SetKept("gear1_cone", 1 / k);
      ids.SetKept("gear1_r2", 0.75 * r1);
      const double h = 0.5 * r1;
      ids.SetKept("gear1_x2", 1.1 * (h / k + th * (h / 2 + r1) / r1) / 2);
    }
    // r1 - w1 * k / 2 is the radius half a width along a gear that narrows by k per unit of width:
    // 0.2 with k = 0.5 and w1 = 0.06 gives 0.185.
    ids.SetKept("gear1_ri", 0.15 * (r1 - w1 * k / 2));
    ids.SetKept("gear1_ri2", 0.25 * (r1 - w1 * k / 2));
    ids.SetKept("gear1_r", r1);
    ids.Set("gear1_th", th);
    // The size grows with the radius ratio in steps. With th = 0.02, a ratio of 2 gives 0.048 and
    // its reciprocal 0.5 gives 0.01.
    auto facet = [th](double q) { return q >= 2 ? 1.2 * th * q : (q >= 1.5 ? th * q : 0.5 * th); };
    ids.Set("gear1_facet", facet(k));
    const double w2 = ids.GetOr("gear2_w", 0.06);
    if (kind == odtGearsCone2 || kind == odtGearsCone2_1) {
      if (k != 0) ids.SetKept("gear2_cone", 1 / k);
      ids.SetKept("gear2_r2", 0.75 * (r2 - w2 * k / 2));
    } else {
      if (k != 0) ids.SetKept("gear2_cone", k);
      ids.SetKept("gear2_r2", 0.75 * r2);
      const double h = 0.5 * r2;
      ids.SetKept("gear2_x2", 1.1 * (h * k + th * (h / 2 + r2) / r2) / 2);
    }
    ids.SetKept("gear2_ri", 0.15 * (r2 - w2 * k / 2));
    ids.SetKept("gear2_ri2", 0.25 * (r2 - w2 * k / 2));
    ids.SetKept("gear2_r", r2);
    ids.Set("gear2_th", th);
    if (k != 0) ids.Set("gear2_facet", facet(1 / k));
  }
  // Written as a quotient, for example "20/30", so the ratio stays exact instead of being rounded
  // to a decimal text.
  GearRatio = std::to_string(Z1) + "/" + std::to_string(Z2);
  // masses of the gears: hollow steel cylinders about the body's x axis
  auto gearMass = [&](int32_t n, bool hub, TBody* body) {
    if (!body || body == BaseBody.get() || body == ExternalBody.get() || !body->BodyData) return;
    const std::string p = "gear" + std::to_string(n) + "_";
    double m = 0, jx = 0, jt = 0;
    auto cylinder = [&](const char* w, const char* ra, const char* rb) {
      double width = 0, a = 0, b = 0;
      // A part whose identifiers are not all present adds nothing to the sums.
      if (!ids.Get(p + w, width) || !ids.Get(p + ra, a) || !ids.Get(p + rb, b)) return;
      // The radius named first need not be the larger one: a ring has r2 outside r. Swapping keeps
      // the mass positive.
      if (b > a) std::swap(a, b);
      const double mc = 7800 * std::numbers::pi * (a * a - b * b) * width;
      const double jxc = mc * (a * a + b * b) / 2;
      m += mc;
      jx += jxc;
      // The inertia about a transverse axis through the cylinder's middle: m w^2 / 12 plus half
      // the axial inertia.
      jt += mc * width * width / 12 + jxc / 2;
    };
    cylinder("w", "r", "r2");
    if (hub) {
      cylinder("wi", "r2", "ri2");
      cylinder("w2", "ri", "ri2");
    }
    body->SetMassBody(FloatToStrGeneral(m, 6));
    body->SetIXBody(FloatToStrGeneral(jx, 6));
    body->SetIYBody(FloatToStrGeneral(jt, 6));
    body->SetIZBody(FloatToStrGeneral(jt, 6));
  };
  // Runs after the identifiers are set, because the masses are computed from them. Gear 1 has no
  // hub when it is a ring.
  gearMass(1, external || bevel, fParent->GetBody1());
  gearMass(2, false, fParent->GetBody2());
  // half a tooth pitch so that the teeth of the two gears interlock
  if ((Z1 % 2 == 0 && external) || bevel || (Z1 % 2) != (Z2 % 2)) {
    auto* j1 = model->JointList.Count() > 0 ? dynamic_cast<TJoint*>(model->JointList[0]) : nullptr;
    if (j1 && j1->GetElementType() == 0)
      if (T1dofJoint* data = OneDof(j1)) {
        // Half a pitch is 180 / Z1 degrees, 9 for 20 teeth. It is added to the angle already in
        // the joint, so a second call would turn the gear further.
        data->ConstA += 180.0 / Z1;
        data->JointModification();
      }
  }
}

}  // namespace qw
