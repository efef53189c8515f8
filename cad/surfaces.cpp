/*
 * Reads, writes and evaluates the surfaces of CAD faces. A TFace makes its surface from the type
 * statement, offers it each later statement first and handles the rest itself; Save writes the
 * lines in an order that can be read back. Placed surfaces share an origin R and axes A01: points
 * are computed in the local frame and carried out, and projection carries a point in and solves
 * there. NURBS surfaces instead keep knots, degrees and a list of curves.
 */
#include "cad/surfaces.h"

#include <cmath>

#include "cad/cad_names.h"
#include "cad/curves.h"
#include "foundation/messages.h"
#include "foundation/number_lists.h"
#include "foundation/text_utils.h"
#include "graphics/graphic_element.h"
#include "graphics/material.h"
#include "model/identifiers.h"
#include "modeltext/statement_values.h"

namespace qw {

std::string CadNumber(double value, int32_t digits) { return FloatToStrGeneral(value, digits); }

// Each value is followed by a comma, the last one too: 1 and 2.5 give "  param=1,2.5,;".
// NumberListInto makes no extra item of that last comma.
std::string ParamLine(const std::vector<double>& values) {
  std::string l = "  param=";
  for (double v : values) {
    l += CadNumber(v, 12);
    l += ',';
  }
  return l + ";";
}

// Items that are no number are dropped and the later ones move up: "1,x,3" gives 1 and 3. Callers
// that need fixed places must check the count.
void NumberListInto(const std::string& text, std::vector<double>& out) {
  out.clear();
  if (text.empty()) return;
  // a text without blanks or brackets is split here, each item read as the
  // general reading would; any other goes the general way
  const std::string_view s = text;
  bool plain = s.front() != '{' && s.front() != '(' && s.back() != '}' && s.back() != ')';
  for (size_t b = 0; plain && b < s.size();) {
    size_t p = b;
    while (p < s.size() && s[p] != ',') {
      // A blank or control character gives up the quick way; the outer loop stops after this item
      // and the general reading starts over on the whole text.
      if (static_cast<unsigned char>(s[p]) <= ' ') plain = false;
      ++p;
    }
    double v = 0;
    if (plain && TryStrToFloat(s.substr(b, p - b), v)) out.push_back(v);
    // Steps over the comma. After a closing comma b equals the size and the loop ends without an
    // empty item.
    b = p + 1;
  }
  if (!plain) {
    // items that are no number are left out
    StrToDoubleArray(text, out, ',');
  }
}

std::vector<double> NumberList(const std::string& text) {
  std::vector<double> a;
  NumberListInto(text, a);
  return a;
}

// The reference holds only until the next call on the same thread, which overwrites the list. Use
// the values at once or copy them, as TFace::ReadParameter does.
const std::vector<double>& ScratchNumberList(const std::string& text) {
  // one list per thread, its room kept from one statement to the next
  static thread_local std::vector<double> scratch;
  NumberListInto(text, scratch);
  return scratch;
}

// ---------------------------------------------------------------- T3DData

std::vector<double> T3DData::Values() const {
  // A negative ValueCount counts as zero; cast straight to size_t it would ask for a huge vector.
  std::vector<double> v(static_cast<size_t>(std::max(ValueCount(), 0)));
  for (size_t i = 0; i < v.size(); ++i) v[i] = GetValue(static_cast<int32_t>(i));
  return v;
}

void T3DData::Save(std::vector<std::string>& lines) { lines.push_back(ParamLine(Values())); }

TVector3 TCustomSurface::GetPointDerivative(int32_t, int32_t, double, double) const { return {0.0, 0.0, 0.0}; }

// Handles a plane with a sphere and two spheres; other pairs return false with the outputs
// untouched. The sphere's centre is projected onto the other surface, and the foot found there
// back onto the sphere.
bool TCustomSurface::GetMinDistanceTo(const TCustomSurface& other, double& a1, double& b1, double& d1, double& a2,
                                      double& b2, double& d2) const {
  const auto* me = dynamic_cast<const TSfPlacementData*>(this);
  const auto* it = dynamic_cast<const TSfPlacementData*>(&other);
  if (!me || !it) return false;
  const bool meSphere = dynamic_cast<const TSphere*>(me) != nullptr;
  const bool itSphere = dynamic_cast<const TSphere*>(it) != nullptr;
  const bool mePlane = dynamic_cast<const TPlane*>(me) != nullptr;
  const bool itPlane = dynamic_cast<const TPlane*>(it) != nullptr;
  if (!((mePlane && itSphere) || (meSphere && itPlane) || (meSphere && itSphere))) return false;
  // S the sphere, O the other surface
  const bool sphereFirst = meSphere;
  // With two spheres this one plays S, so the swap below happens only when this surface is the
  // plane.
  const TSfPlacementData& s = sphereFirst ? *me : *it;
  const TSfPlacementData& o = sphereFirst ? *it : *me;
  double ao = 0, bo = 0, dO = 0, as = 0, bs = 0, ds = 0;
  o.ProjectPoint(s.R, ao, dO, bo);
  // ProjectPoint's b is the first parameter of the surface and a the second, hence the turned
  // order.
  const TVector3 foot = o.GetPointDerivative(0, 0, bo, ao);
  // For a sphere of radius 2 with its centre 5 above a plane, dO is 5 and ds is 3: the gap between
  // the surfaces is the sphere's value, while the other is measured to the centre.
  s.ProjectPoint(foot, as, ds, bs);
  if (sphereFirst) {
    a1 = as, b1 = bs, d1 = ds, a2 = ao, b2 = bo, d2 = dO;
  } else {
    a1 = ao, b1 = bo, d1 = dO, a2 = as, b2 = bs, d2 = ds;
  }
  return true;
}

// ---------------------------------------------------------------- placed surfaces

double TSfPlacementData::GetValue(int32_t i) const {
  // Values 0 to 2 are the origin, whose index counts from 1, and 3 to 11 the nine entries of A01.
  // Derived surfaces add their own sizes from 12 on, and this order is the order of the param
  // statement.
  if (i >= 0 && i < 3) return R((i) + 1);
  if (i >= 3 && i < 12) return A01.m[i - 3];
  return 0.0;
}

void TSfPlacementData::SetValue(int32_t i, double value) {
  if (i >= 0 && i < 3) R((i) + 1) = value;
  else if (i >= 3 && i < 12) A01.m[i - 3] = value;
}

// i is the order of derivation by p2 and j by p1; 0, 0 asks for the point itself.
TVector3 TSfPlacementData::GetPointDerivative(int32_t i, int32_t j, double p1, double p2) const {
  const TVector3 d = LocalDerivative(i, j, p1, p2);
  TVector3 r;
  Mat3MulVec(A01, d, false, r);
  Vec3AddTo(r, R);
  return r;
}

// Undoes the placement in reverse order: first R is taken off, then A01 is applied the other way
// round. This gives local coordinates only while the axes in A01 are orthonormal.
TVector3 TSfPlacementData::ToLocal(const TVector3& p) const {
  TVector3 d, q;
  Vec3Sub(p, R, d);
  Mat3MulVec(A01, d, true, q);
  return q;
}

// The point is (p2, p1, 0), so p2 runs along local x and p1 along y. Second and mixed derivatives
// of a flat surface are zero.
TVector3 TPlane::LocalDerivative(int32_t i, int32_t j, double p1, double p2) const {
  if (i == 0 && j == 0) return {p2, p1, 0.0};
  if (i == 1 && j == 0) return {1.0, 0.0, 0.0};
  if (i == 0 && j == 1) return {0.0, 1.0, 0.0};
  return {0.0, 0.0, 0.0};
}

bool TPlane::ProjectPoint(const TVector3& p, double& a, double& distance, double& b) const {
  const TVector3 q = ToLocal(p);
  a = q.x;
  b = q.y;
  // Signed: positive on the side the local z axis points to.
  distance = q.z;
  return true;
}

double TSphere::GetValue(int32_t i) const { return i == 12 ? Radius : TSfPlacementData::GetValue(i); }
void TSphere::SetValue(int32_t i, double value) {
  if (i == 12) Radius = value;
  else TSfPlacementData::SetValue(i, value);
}

// p1 is the longitude and p2 the latitude: radius 2 with p2 at a quarter turn gives the pole (0,
// 0, 2). The height does not depend on p1, so any derivative by p1 has z = 0.
TVector3 TSphere::LocalDerivative(int32_t i, int32_t j, double p1, double p2) const {
  const double r = Radius;
  return {r * CosDerivative(i, p2) * CosDerivative(j, p1), r * CosDerivative(i, p2) * SinDerivative(j, p1),
          j == 0 ? r * SinDerivative(i, p2) : 0.0};
}

// For a local point (3, 0, 4) and radius 2, b is 0, a is atan2(4, 3) and the distance 5 - 2 = 3.
// Inside the sphere it is negative; at the centre both angles come out 0.
bool TSphere::ProjectPoint(const TVector3& p, double& a, double& distance, double& b) const {
  const TVector3 q = ToLocal(p);
  a = std::atan2(q.z, std::hypot(q.x, q.y));
  b = std::atan2(q.y, q.x);
  distance = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z) - Radius;
  return true;
}

double TCylinder::GetValue(int32_t i) const {
  return i == 12 ? Radius : i == 13 ? Height : TSfPlacementData::GetValue(i);
}
void TCylinder::SetValue(int32_t i, double value) {
  if (i == 12) Radius = value;
  else if (i == 13) Height = value;
  else TSfPlacementData::SetValue(i, value);
}

TVector3 TCylinder::LocalDerivative(int32_t i, int32_t j, double p1, double p2) const {
  // the circle does not move along p1: only the height has p1 derivatives
  const double z = j == 0 ? p1 : j == 1 ? 1.0 : 0.0;
  // A derivative by p1 removes the circle part whole, leaving only the axis direction for j = 1
  // and zero above that.
  const double r = j == 0 ? Radius : 0.0;
  return {r * CosDerivative(i, p2), r * SinDerivative(i, p2), i == 0 ? z : 0.0};
}

bool TCylinder::ProjectPoint(const TVector3& p, double& a, double& distance, double& b) const {
  const TVector3 q = ToLocal(p);
  // Points beyond either end have no projection; a, b and distance then keep what the caller had
  // in them.
  if (q.z < 0 || q.z > Height) return false;
  a = std::atan2(q.y, q.x);
  b = q.z;
  // Distance from the wall, negative inside: local (3, 4, 1) with radius 2 and height 5 gives 5 -
  // 2 = 3.
  distance = std::hypot(q.x, q.y) - Radius;
  return true;
}

double TCone::GetValue(int32_t i) const {
  if (i == 12) return ConeRadius;
  if (i == 13) return ConeHeight;
  if (i == 14) return Angle;
  return TSfPlacementData::GetValue(i);
}
void TCone::SetValue(int32_t i, double value) {
  if (i == 12) ConeRadius = value;
  else if (i == 13) ConeHeight = value;
  else if (i == 14) Angle = value;
  else TSfPlacementData::SetValue(i, value);
}

// p1 runs along the slanted line up from the base circle, not along the axis. With ConeRadius 3,
// Angle 30 degrees and p1 = 2 the radius is 3 - 1 = 2 and the height 1.732. Both are linear in p1,
// so from j = 2 on r and z stay 0.
TVector3 TCone::LocalDerivative(int32_t i, int32_t j, double p1, double p2) const {
  double r = 0, z = 0;
  if (j == 0) {
    r = ConeRadius - p1 * std::sin(Angle);
    z = p1 * std::cos(Angle);
  } else if (j == 1) {
    r = -std::sin(Angle);
    z = std::cos(Angle);
  }
  return {r * CosDerivative(i, p2), r * SinDerivative(i, p2), i == 0 ? z : 0.0};
}

bool TCone::ProjectPoint(const TVector3& p, double& a, double& distance, double& b) const {
  const TVector3 q = ToLocal(p);
  if (q.z < 0 || q.z > ConeHeight) return false;
  const double h = std::hypot(q.x, q.y);
  a = std::atan2(q.y, q.x);
  // The offset from the base circle, (h - ConeRadius, q.z), is split along the slanted line and
  // across it. For the point h = 2, z = 1.732 of a cone with radius 3 and 30 degrees, b is 1.5 +
  // 0.5 = 2 and the distance 0.866 - 0.866 = 0.
  b = q.z * std::cos(Angle) - (h - ConeRadius) * std::sin(Angle);
  distance = q.z * std::sin(Angle) + (h - ConeRadius) * std::cos(Angle);
  // ConeHeight / cos(Angle) is the length of the slanted line. A false from here comes with the
  // outputs already set, unlike the height test above, so callers must go by the result.
  return !(b < 0 || b > ConeHeight / std::cos(Angle));
}

double TTorus::GetValue(int32_t i) const {
  return i == 12 ? Radius : i == 13 ? Radius2 : TSfPlacementData::GetValue(i);
}
void TTorus::SetValue(int32_t i, double value) {
  if (i == 12) Radius = value;
  else if (i == 13) Radius2 = value;
  else TSfPlacementData::SetValue(i, value);
}

TVector3 TTorus::LocalDerivative(int32_t i, int32_t j, double p1, double p2) const {
  // p1 goes round the axis and p2 round the tube. Radius is a constant and drops out of
  // derivatives by p2: with Radius 5 and Radius2 1, r is 6 at p2 = 0, while its first derivative
  // there is 0.
  const double r = i == 0 ? Radius + Radius2 * std::cos(p2) : Radius2 * CosDerivative(i, p2);
  return {r * CosDerivative(j, p1), r * SinDerivative(j, p1), j == 0 ? Radius2 * SinDerivative(i, p2) : 0.0};
}

bool TTorus::ProjectPoint(const TVector3& p, double& a, double& distance, double& b) const {
  const TVector3 q = ToLocal(p);
  const double h = std::hypot(q.x, q.y);
  b = std::atan2(q.y, q.x);
  a = std::atan2(q.z, h - Radius);
  // The nearest point on the circle of tube centres; the distance is measured from it, less the
  // tube's radius. Local (8, 0, 4) with Radius 5 and Radius2 1 gives c = (5, 0, 0) and 5 - 1 = 4.
  const TVector3 c{Radius * std::cos(b), Radius * std::sin(b), 0.0};
  distance = std::sqrt((q.x - c.x) * (q.x - c.x) + (q.y - c.y) * (q.y - c.y) + q.z * q.z) - Radius2;
  return true;
}

// ---------------------------------------------------------------- NURBS surface

TNurbsSurface::TNurbsSurface(TReadWriteElement* owner) : TCustomSurface(owner) {}
TNurbsSurface::~TNurbsSurface() = default;

// Each param statement opens a new curve, and statements the surface does not know go to the last
// one. The order of the lines therefore decides which curve they belong to; before the first param
// such a statement is refused.
bool TNurbsSurface::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (name == "param") {
    auto curve = std::make_unique<TNurbsParam>(this);
    curve->ReadParameter(name, value, errorCode);
    Curves.Add(std::move(curve));
    return true;
  }
  // the lines the surface writes are read back: its own flags, degrees and
  // knots, and the lines of its last curve
  auto flag = [&](bool& target) {
    // Only the exact text "true" sets a flag; other text clears it.
    target = value == "true";
    return true;
  };
  if (name == "closedu") return flag(ClosedU);
  if (name == "closedv") return flag(ClosedV);
  if (name == "periodicu") return flag(PeriodicU);
  if (name == "periodicv") return flag(PeriodicV);
  if (name == "degreeu") {
    DegreeU = StrToIntValue(value, errorCode);
    return true;
  }
  if (name == "degreev") {
    DegreeV = StrToIntValue(value, errorCode);
    return true;
  }
  if (name == "knotsu") {
    KnotVectorU = NumberList(value);
    return true;
  }
  if (name == "knotsv") {
    KnotVectorV = NumberList(value);
    return true;
  }
  if (Curves.Count() > 0 && Curves.Last()->ReadParameter(name, value, errorCode)) return true;
  return false;
}

// Flags are written only when set. The surface's own lines come first and the curves after them in
// list order, so that reading rebuilds the same list.
void TNurbsSurface::Save(std::vector<std::string>& lines) {
  std::string l = "  ";
  if (ClosedU) l += "closedu=true;";
  if (ClosedV) l += " closedv=true;";
  if (PeriodicU) l += " periodicu=true;";
  if (PeriodicV) l += " periodicv=true;";
  l += "degreeu=" + std::to_string(DegreeU) + "; degreev=" + std::to_string(DegreeV) + ";";
  lines.push_back(l);
  auto knots = [&](const char* key, const std::vector<double>& k) {
    std::string s = std::string("  ") + key + "=";
    // Knots are written with 6 digits, fewer than the 12 of ParamLine, and each is followed by a
    // comma.
    for (double v : k) s += CadNumber(v, 6) + ",";
    lines.push_back(s + ";");
  };
  knots("knotsu", KnotVectorU);
  knots("knotsv", KnotVectorV);
  for (int32_t i = 0; i < Curves.Count(); ++i) Curves[i]->Save(lines);
}

// ---------------------------------------------------------------- face

namespace {
// The place in the list is the type code: the order must match the sf constants that
// SetSurfaceType switches on, or a face read by name gets another surface.
const char* const kSurfaceNames[6] = {"plane", "sphere", "cone", "cylinder", "torus", "nurbssurface"};
}

TFace::TFace(TReadWriteElement* owner) : TReadWriteElement(owner), Parent(owner) {}
TFace::~TFace() = default;

std::string TFace::TypeName(int32_t code, const std::string& passed) {
  return code >= 0 && code <= 5 ? kSurfaceNames[code] : passed;
}

// Matches the exact lower-case name. The -1 for an unknown one makes SetSurfaceType leave the face
// without a surface.
int32_t TFace::TypeByName(const std::string& name) {
  for (int32_t k = 0; k <= 5; ++k)
    if (name == kSurfaceNames[k]) return k;
  return -1;
}

// Drops the old surface with its values, even when the type is the same, so type has to come
// before param and the other surface statements.
void TFace::SetSurfaceType(int32_t code) {
  Surface.reset();
  fSurfaceType = code;
  switch (code) {
    case sfPlane: Surface = std::make_unique<TPlane>(this); break;
    case sfSphere: Surface = std::make_unique<TSphere>(this); break;
    case sfCone: Surface = std::make_unique<TCone>(this); break;
    case sfCylinder: Surface = std::make_unique<TCylinder>(this); break;
    case sfTorus: Surface = std::make_unique<TTorus>(this); break;
    case sfNurbs: Surface = std::make_unique<TNurbsSurface>(this); break;
    default: break;
  }
}

bool TFace::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  // The surface has first claim; a NURBS surface takes param here, as a new curve, so the
  // fixed-length param branch below does not see it.
  if (Surface && Surface->ReadParameter(name, value, errorCode)) return true;
  if (name == "type") {
    SetSurfaceType(TypeByName(value));
  } else if (name == "startindex") {
    TriStartIndex = StrToIntValue(value, errorCode);
  } else if (name == "endindex") {
    TriEndIndex = StrToIntValue(value, errorCode);
  } else if (name == "material") {
    const std::vector<double>& m = ScratchNumberList(value);
    // A list with fewer than five numbers changes nothing.
    if (m.size() >= 5) {
      LocalColor = true;
      fDiffuse = std::round(m[0]);
      fSpecular = std::round(m[1]);
      fAmbient = std::round(m[2]);
      fEmissive = std::round(m[3]);
      // Kept as a fraction of 256: 128 in the text is 0.5 here, and Save multiplies it back to
      // 128.
      fShininess = m[4] / 256;
      // the colour of the owning element is no colour of its own
      if (auto* ge = dynamic_cast<TGraphicElement*>(Parent))
        if (std::llround(fDiffuse) == static_cast<long long>(GLColorToColor(ge->Material.Diffuse))) LocalColor = false;
    }
  } else if (name == "param") {
    if (!Surface) {
      // the statement has nothing to go to
      AppMessageDlg("", mtError, mbOK);
      return true;
    }
    const std::vector<double>& v = ScratchNumberList(value);
    // The count must match exactly; a list of another length is dropped whole, so that a surface
    // is not filled halfway or with shifted values.
    if (static_cast<int32_t>(v.size()) == Surface->ValueCount())
      for (size_t i = 0; i < v.size(); ++i) Surface->SetValue(static_cast<int32_t>(i), v[i]);
  } else if (name == "edges") {
    const std::vector<double>& v = ScratchNumberList(value);
    Edges.clear();
    Edges.reserve(v.size());
    for (double e : v) Edges.push_back(static_cast<int32_t>(e));
  }
  // every statement of a face is taken
  return true;
}

// The type line goes first because reading it creates the surface that takes the lines after it.
void TFace::Save(std::vector<std::string>& lines) {
  lines.push_back("with face; type=" + TypeName(fSurfaceType) + ";");
  if (Surface) Surface->Save(lines);
  // A start of -1 means the face has no range of triangles; the end index and the material are
  // then left out too.
  if (TriStartIndex > -1) {
    lines.push_back("  startindex=" + std::to_string(TriStartIndex) + ";");
    lines.push_back("  endindex=" + std::to_string(TriEndIndex) + ";");
    // A colour equal to the owner's was marked as not local when read, so it is not written and
    // the face goes on following its owner.
    if (LocalColor) {
      auto r = [](double v) { return std::to_string(std::llround(v)); };
      lines.push_back("  material=" + r(fDiffuse) + "," + r(fSpecular) + "," + r(fAmbient) + "," + r(fEmissive) + "," +
                      r(fShininess * 256) + ";");
    }
  }
  if (!Edges.empty()) {
    std::string l = "  edges=";
    for (int32_t e : Edges) l += std::to_string(e) + ",";
    lines.push_back(l + ";");
  }
}

}  // namespace qw
