// Profiled solids: plane profile contours swept along an axis (extrusions,
// solids of revolution, tubes along space curves, lofts through sections),
// and the rounded links and plates built on them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/contours/continuum_list.h"
#include "foundation/contours/contour.h"
#include "foundation/cubic_spline.h"
#include "foundation/plane_geometry.h"
#include "foundation/profile_matrix.h"
#include "graphics/mesh_generators.h"
#include "graphics/mesh_limits.h"
#include "graphics/mesh_model_scope.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/symbolic_position.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/expression_text.h"

namespace qw {

namespace {

constexpr double kSolidPi = std::numbers::pi;

TVector3 SolidAdd(const TVector3& a, const TVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TVector3 SolidSub(const TVector3& a, const TVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TVector3 SolidMul(double s, const TVector3& a) { return {s * a.x, s * a.y, s * a.z}; }
double SolidDot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TVector3 SolidCross(const TVector3& a, const TVector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double SolidNorm(const TVector3& a) { return std::sqrt(SolidDot(a, a)); }
// A zero vector comes back unchanged instead of being divided by its length, so degenerate
// tangents give zero normals rather than NaN.
TVector3 Unit(const TVector3& a) {
  const double l = SolidNorm(a);
  return l > 0 ? SolidMul(1 / l, a) : a;
}
// the horizontal normal of a direction: (v_z, 0, -v_x)
TVector3 Horizontal(const TVector3& v) { return {v.z, 0, -v.x}; }

// the central difference step at p
double DiffStep(double p) { return p == 0 ? 0.001 : 0.001 * p; }

// the texts of the parametric profile and axis, compiled once with p bound
class TSweepTexts {
 public:
  // Compiles the requested texts alone; the units of the other set stay null and read as 0 through
  // Value. An error thrown by the parser leaves the constructor and ends up in
  // GenerateProfiledMesh.
  TSweepTexts(TQWCustomObject* model, const IprfRec& rec, bool profile, bool axis) {
    TParser& parser = fScope.Parser();
    // The compiled units read p through this address, so the object has to stay where it was built
    // for as long as the units are evaluated.
    parser.AddVariable("p", &fP);
    ConnectParserToIdentifiers(parser, ModelIdentifiers(model), model);
    if (profile)
      for (int32_t c = 0; c < 2; ++c) fProfile[c] = Compile(rec.ParamProfile[size_t(c)]);
    if (axis)
      for (int32_t c = 0; c < 3; ++c) fAxis[c] = Compile(rec.ParamAxis.s[size_t(c)]);
  }
  double Profile(int32_t c, double p) { return Value(fProfile[c].get(), p); }
  double Axis(int32_t c, double p) { return Value(fAxis[c].get(), p); }

 private:
  std::unique_ptr<TUnit> Compile(const std::string& text) {
    std::string t;
    NormalizePowerText(text, t);
    // An empty text is compiled as the constant 0, so a coordinate left blank lies on its axis
    // instead of failing to parse.
    return fScope.Parser().Parse(t.empty() ? "0" : t);
  }
  // Stores p in the bound variable before calculating; the units carry no argument of their own,
  // so the two steps cannot be swapped.
  double Value(TUnit* u, double p) {
    if (!u) return 0;
    fP = p;
    return CalcUnit(u);
  }
  // Declared before fP and the units, hence destroyed after them: the units are released while the
  // parser scope they came from still exists.
  TGlobalParserScope fScope;
  double fP = 0;
  std::unique_ptr<TUnit> fProfile[2], fAxis[3];
};

// one station of the axis: its point and frame
struct TStation {
  // P is the axis point, D1 the axis tangent, U and V the directions that carry profile Y and X,
  // and W the change of U along the axis. A profile point (X, Y) lands at P - Y U + X V.
  TVector3 P{0, 0, 0}, D1{0, 0, 0}, U{0, 0, 0}, V{0, 0, 0}, W{0, 0, 0};
};

// Turns one profiled record into the vertices, normals and faces of the run's mesh. Generate
// handles tubes, plane contours and parametric profiles and hands sections to GenerateLoft; both
// place their rings with Frame, which takes the parameter from StationParameter and the points and
// derivatives from AxisPointAt. The station parameters and loft splines are state of a single run,
// so an object serves one Generate call.
class TProfileSweep {
 public:
  TProfileSweep(TMeshRun& run, IprfRec& rec) : fRun(run), fRec(rec) {}
  void Generate();

 private:
  TMeshRun& fRun;
  IprfRec& fRec;
  std::unique_ptr<TSweepTexts> fTexts;
  // Stored from index 0 while stations count from 1. When filled, it overrides the even spacing in
  // StationParameter, and equal neighbours mark a corner of the axis.
  std::vector<double> fStationParams;  // atUser and lofts
  // loft: the sections' splines of each profile point
  std::vector<std::unique_ptr<TCubicSpline>> fLoftX, fLoftY;

  // A line axis of zero length: the sweep shrinks to one station, and with lids on the result is a
  // single plane face.
  bool Flat() const { return fRec.AxisType == atLine && fRec.AxisScaleX == 0; }
  void ProfilePointAt(int32_t order, TCustomContinuum* contour, double p, double& X, double& Y);
  TVector3 AxisPointAt(int32_t order, int32_t station, double t);
  double StationParameter(int32_t a, int32_t nA) const;
  TStation Frame(int32_t a, int32_t nA);
  void GenerateLoft();
};

// Order 0 gives the scaled profile point, another order its derivative by p. Parametric profiles
// need fTexts to exist, which Generate sees to before the first call; a missing contour or a
// profile type not listed gives (0, 0).
void TProfileSweep::ProfilePointAt(int32_t order, TCustomContinuum* contour, double p, double& X, double& Y) {
  X = Y = 0;
  switch (fRec.ProfileType) {
    case ptTube:
      if (order == 0) {
        X = fRec.ProfileScaleX * std::cos(p);
        // The minus sign makes the ring run clockwise as p grows, the direction for which
        // Generate's cross product of axis and profile tangent points outward.
        Y = -fRec.ProfileScaleY * std::sin(p);
      } else {
        X = -std::sin(p);
        Y = -std::cos(p);
      }
      // The tube point above already contains the scales, so leaving through the common scaling at
      // the end would apply them twice.
      return;
    case ptUser2D:
      if (contour) contour->Derivations(order, p, X, Y);
      break;
    case ptParametric:
      if (order == 0) {
        X = fTexts->Profile(0, p);
        Y = fTexts->Profile(1, p);
      } else {
        // The step is a thousandth of p, or 0.001 at p = 0, where a relative step would divide by
        // zero. So p = 2 is sampled at 1.998 and 2.002. A negative p makes the step negative,
        // which leaves the quotient unchanged.
        const double h = DiffStep(p);
        X = (fTexts->Profile(0, p + h) - fTexts->Profile(0, p - h)) / (2 * h);
        Y = (fTexts->Profile(1, p + h) - fTexts->Profile(1, p - h)) / (2 * h);
      }
      break;
    default:
      return;
  }
  X *= fRec.ProfileScaleX;
  Y *= fRec.ProfileScaleY;
}

// Order 0 gives the axis point, 1 the tangent and 2 the second derivative at t. Point lists go by
// the station index counted from 0 and ignore t; the other axis types go by t and ignore the
// station.
TVector3 TProfileSweep::AxisPointAt(int32_t order, int32_t station, double t) {
  const double sx = fRec.AxisScaleX, sy = fRec.AxisScaleY;
  switch (fRec.AxisType) {
    case atLine:
      // Maps t from 0 to 2 pi onto a length centred on the origin: with sx = 10, t = 0 gives x =
      // -5, t = pi gives 0 and t = 2 pi gives 5.
      if (order == 0) return {(t / kSolidPi - 1) * sx / 2, 0, 0};
      return order == 1 ? TVector3{1, 0, 0} : TVector3{0, 0, 0};
    case atCircle:
      if (order == 0) return {sx * std::cos(t), 0, sy * std::sin(t)};
      // The derivatives leave out sx and sy; Generate puts the scaled speed in place of this
      // tangent when it computes the normals of an elliptic axis.
      if (order == 1) return {-std::sin(t), 0, std::cos(t)};
      return {-std::cos(t), 0, -std::sin(t)};
    case atUser: {
      double x = 0, z = 0;
      if (fRec.AxisPlot) fRec.AxisPlot->Derivations(order, t, x, z);
      return {x * sx, 0, z * sy};
    }
    case atParametric: {
      TVector3 r;
      for (int32_t c = 1; c <= 3; ++c) {
        if (order == 0) {
          r(c) = fTexts->Axis(c - 1, t);
        } else {
          const double h = DiffStep(t);
          const double f1 = fTexts->Axis(c - 1, t + h), f0 = fTexts->Axis(c - 1, t - h);
          // The second derivative uses the three-point difference (f1 - 2 f + f0) / h^2 with the
          // same samples as the first.
          r(c) = order == 1 ? (f1 - f0) / (2 * h) : (f1 - 2 * fTexts->Axis(c - 1, t) + f0) / (h * h);
        }
      }
      return {r.x * sx, r.y, r.z * sy};
    }
    case at3DPoints: {
      const std::vector<TVector3>& p = fRec.Points;
      const int32_t n = int32_t(p.size());
      if (n == 0) return {0, 0, 0};
      const int32_t k = std::clamp(station, 0, n - 1);
      if (order == 0) return p[size_t(k)];
      if (order == 2) return {0, 0, 1};
      if (n < 2) return {1, 0, 0};
      // The tangent is the unit vector to the next point; the last point has no successor and
      // takes the direction from its predecessor.
      return k + 1 < n ? Unit(SolidSub(p[size_t(k + 1)], p[size_t(k)])) : Unit(SolidSub(p[size_t(k)], p[size_t(k - 1)]));
    }
    default:
      // a model curve axis: the curves of a model give no points here
      return {0, 0, 0};
  }
}

// Station a runs from 1 to nA. Stored parameters win, then the range of a parametric axis; what
// remains is spread over 0 to 2 pi with both ends included, so five stations lie at 0, pi/2, pi, 3
// pi/2 and 2 pi. A single station takes the start of the range.
double TProfileSweep::StationParameter(int32_t a, int32_t nA) const {
  if (!fStationParams.empty()) return fStationParams[size_t(a - 1)];
  const double f = nA > 1 ? double(a - 1) / (nA - 1) : 0.0;
  if (fRec.AxisType == atParametric) return fRec.ParAxisPmin + (fRec.ParAxisPmax - fRec.ParAxisPmin) * f;
  if (Flat()) return 0;
  return 2 * kSolidPi * f;
}

// Builds the point and the axes of station a. For a line axis D1 = (1, 0, 0) gives U = (0, 0, -1)
// and, without Reverse, V = (0, 1, 0), so profile point (2, 3) at x = -5 becomes (-5, 2, 3):
// profile X runs along y and profile Y along z.
TStation TProfileSweep::Frame(int32_t a, int32_t nA) {
  TStation s;
  const double t = StationParameter(a, nA);
  s.P = AxisPointAt(0, a - 1, t);
  double td = t;
  bool repeated = false;
  // The exact comparison works because corners are stored as the same number twice. With
  // parameters 0, 1, 1, 2, station 2 uses the tangent at 1 and station 3 the one at 1.5, so the
  // two rings share a point but take the directions of the two sides.
  if (!fStationParams.empty() && a > 1 && t == StationParameter(a - 1, nA)) {
    // a corner of the axis: the tangent halfway to the next station
    if (a < nA) td = (t + StationParameter(a + 1, nA)) / 2;
    else repeated = true;
  }
  s.D1 = repeated ? TVector3{0, 0, 0} : AxisPointAt(1, a - 1, td);
  const TVector3 D2 = AxisPointAt(2, a - 1, td);
  const TVector3 n1 = Horizontal(s.D1);
  double L = SolidNorm(n1);
  if (L == 0) L = 1;
  // For a list of points V is the tangent turned a quarter in the xy plane, and Reverse has no
  // influence since the function returns here.
  if (fRec.AxisType == at3DPoints) {
    s.U = {0, 0, -1};
    s.V = {-s.D1.y, s.D1.x, 0};
    // the profile plane keeps its up direction: U does not turn
    s.W = {0, 0, 0};
    return s;
  }
  s.U = SolidMul(1 / L, n1);
  s.V = Unit(SolidCross(s.U, s.D1));
  if (!fRec.Reverse) s.V = SolidMul(-1, s.V);
  const TVector3 n2 = Horizontal(D2);
  // The derivative of the unit vector n1 / L: the change of n1 less its part along U, divided by
  // L. U must already be normalised for this to hold.
  s.W = SolidMul(1 / L, SolidSub(n2, SolidMul(SolidDot(n2, s.U), s.U)));
  return s;
}

// the ring of lid face entries: offset and count of one contour's ring; an
// end lid sees its rings from the other side, so their counts are negative
// (the ring runs the other way round the lid's normal)
void AddLidRing(DpolyRec& lid, int32_t offset, int32_t n, const TOneBased<TVector3>& work, bool end) {
  // Count is the number of distinct corners handed to the lid, while n stays the number of
  // vertices in the ring.
  int32_t count = n;
  if (n > 1) {
    const TVector3& a = work(offset + 1);
    const TVector3& b = work(offset + n);
    // The gap between first and last vertex is compared with a thousandth of their midpoint's
    // distance from the origin. For (10, 0, 0) and (10.005, 0, 0) the gap 0.005 is below about
    // 0.01, so the ring counts as closed and the last vertex is dropped.
    const double d = SolidNorm(SolidSub(a, b));
    const double s = SolidNorm(SolidAdd(a, b)) / 2;
    // the ring closes on itself: its last vertex repeats the first
    if (d <= 0.001 * s || d == 0) count = n - 1;
  }
  // The offset is the number of vertices before the ring, so its corners are offset + 1 onward.
  // Entries come in pairs, and d_npntp counts these pairs, that is rings, whereas in the side
  // faces it counts corners.
  lid.d_apntp.v.push_back(offset);
  lid.d_apntp.v.push_back(end ? -count : count);
  lid.d_npntp = int32_t(lid.d_apntp.v.size() / 2);
}

DpolyRec NewLid(const TVector3& normal) {
  DpolyRec lid;
  lid.PolyOptions = poTesselator;
  lid.seite = 1;
  lid.EdgeCallList = 0;
  lid.normvect = normal;
  return lid;
}

// The mean of the ring's n vertices, including a closing vertex that repeats the first. An empty
// ring gives the origin.
TVector3 RingCentre(const TOneBased<TVector3>& work, int32_t offset, int32_t n) {
  TVector3 c{0, 0, 0};
  for (int32_t i = 1; i <= n; ++i) c = SolidAdd(c, work(offset + i));
  return n > 0 ? SolidMul(1.0 / n, c) : c;
}

// Works in order: refresh symbolic points and compile texts, find the stations, find the ring
// parameters and their direction, check the counts against the limits, then write vertices,
// normals and faces contour by contour. Returns before the vertex count is set leave the mesh as
// it was.
void TProfileSweep::Generate() {
  DsplRec& mesh = fRun.Mesh();
  TQWCustomObject* model = fRun.model;
  TIdentifierList* idents = ModelIdentifiers(model);
  // expression-given profile and axis points follow the identifiers
  if (fRec.Plot && fRec.Plot->HasSymbolicPoints() && idents)
    for (int32_t c = 0; c < fRec.Plot->Count(); ++c) EvalSymbolicPoints(idents, fRec.Plot->GetItem(c));
  if (fRec.AxisType == atUser && fRec.AxisPlot && fRec.AxisPlot->HasSymbolicPoints() && idents)
    EvalSymbolicPoints(idents, fRec.AxisPlot.get());
  const bool profTexts = fRec.ProfileType == ptParametric;
  const bool axisTexts = fRec.AxisType == atParametric;
  // Must come before the branch to GenerateLoft, because a loft may follow a parametric axis and
  // AxisPointAt uses fTexts without a null check.
  if (profTexts || axisTexts) fTexts = std::make_unique<TSweepTexts>(model, fRec, profTexts, axisTexts);

  if (fRec.ProfileType == ptUser3D) {
    GenerateLoft();
    return;
  }
  const bool flat = Flat();
  int32_t nA = fRec.AxisDiscret;
  const int32_t n = fRec.ProfileDiscret;
  if (fRec.AxisType == atUser) {
    if (!fRec.AxisPlot) return;
    fRec.AxisPlot->Refresh();
    int32_t maxCount = std::min(fRec.AxisDiscret, kMaxMeshCount);
    // The number of stations now comes from the plot and may differ from AxisDiscret; the
    // parameters found go straight into fStationParams, where Frame picks them up.
    nA = fRec.AxisPlot->OptimizePoints(maxCount, fStationParams);
    if (nA == 0) return;
  }
  // No more stations than points: station a stands on point a - 1, and further stations would
  // repeat the last point.
  if (fRec.AxisType == at3DPoints) nA = std::min<int32_t>(nA, int32_t(fRec.Points.size()));
  if (flat) {
    nA = 1;
    fStationParams.clear();
  }

  // the contours and the parameters of their ring points
  std::vector<TCustomContinuum*> contours;
  std::vector<std::vector<double>> params;
  std::vector<int32_t> holeFlags;
  if (fRec.ProfileType == ptUser2D) {
    if (!fRec.Plot || fRec.Plot->Count() == 0) return;
    for (int32_t c = 0; c < fRec.Plot->Count(); ++c) fRec.Plot->GetItem(c)->Refresh();
    int32_t maxCount = std::min(fRec.ProfileDiscret, kMaxMeshCount);
    fRec.Plot->OptimizePoints(maxCount, params);
    for (int32_t c = 0; c < fRec.Plot->Count(); ++c) contours.push_back(fRec.Plot->GetItem(c));
    // each contour sampled once to tell outlines from holes
    std::vector<int32_t> counts;
    std::vector<VectRPtr> xs(contours.size()), ys(contours.size());
    for (size_t c = 0; c < contours.size(); ++c) {
      const int32_t m = int32_t(params[c].size());
      counts.push_back(m);
      // At least one element is allocated so that an empty contour still has arrays to pass on;
      // the release below uses the same size.
      AllocVector(xs[c], std::max(m, 1));
      AllocVector(ys[c], std::max(m, 1));
      for (int32_t i = 1; i <= m; ++i) contours[c]->Derivations(0, params[c][size_t(i - 1)], xs[c](i), ys[c](i));
    }
    holeFlags = ContourHoleFlags(counts, xs, ys);
    for (size_t c = 0; c < contours.size(); ++c) {
      FreeVector(xs[c], std::max(counts[c], 1));
      FreeVector(ys[c], std::max(counts[c], 1));
    }
    for (size_t c = 0; c < contours.size(); ++c)
      if (holeFlags[c] == 0) std::reverse(params[c].begin(), params[c].end());
  } else {
    if (n < 1) return;
    contours.push_back(nullptr);
    std::vector<double> ring(static_cast<size_t>(n));
    for (int32_t i = 1; i <= n; ++i) {
      // Both ends of the range belong to the ring, so a tube with n = 5 gets 0, pi/2, pi, 3 pi/2
      // and 2 pi, and its last vertex falls on its first. AddLidRing relies on this closeness to
      // drop the duplicate.
      const double f = n > 1 ? double(i - 1) / (n - 1) : 0.0;
      ring[size_t(i - 1)] = fRec.ProfileType == ptParametric
                                ? fRec.ParProfPmin + (fRec.ParProfPmax - fRec.ParProfPmin) * f
                                : 2 * kSolidPi * f;
    }
    bool reversed = false;
    if (fRec.ProfileType == ptParametric && n >= 3) {
      // a profile drawn counter-clockwise is walked the other way round, so
      // that the faces look out of the solid
      VectRPtr xs, ys;
      AllocVector(xs, n);
      AllocVector(ys, n);
      for (int32_t i = 1; i <= n; ++i) ProfilePointAt(0, nullptr, ring[size_t(i - 1)], xs(i), ys(i));
      const long double area = PolygonSignedArea(n, xs, ys);
      FreeVector(xs, n);
      FreeVector(ys, n);
      if (area > 0) {
        std::reverse(ring.begin(), ring.end());
        reversed = true;
      }
    }
    params.push_back(std::move(ring));
    // A 0 marks a ring walked against its parameter, the same meaning as for the reversed user
    // contours above; the vertex loop reads it to choose the order of the cross product.
    holeFlags.push_back(reversed ? 0 : 1);
  }

  // counts, within the caps
  int64_t vertices = 0, faces = 0, rings = 0;
  // For one ring of 5 points at 3 stations this gives 15 vertices and 4 * 2 = 8 side faces. With
  // lids, 2 seam faces and 2 end faces bring it to 12. The sums are 64-bit so that large counts do
  // not overflow before the test.
  for (const std::vector<double>& p : params) {
    const int64_t nc = int64_t(p.size());
    if (nc == 0) continue;
    ++rings;
    vertices += nc * nA;
    faces += (nc - 1) * (nA - 1);
    // A contour beyond the per-count limit is turned into an excess of vertices, so the one test
    // below also rejects it.
    if (nc > kMaxMeshCount) vertices = kMaxMeshVertices + 1;
  }
  if (nA > kMaxMeshCount || vertices > kMaxMeshVertices) {
    ReportMeshProblem("a profiled solid of " + std::to_string(nA) + " stations exceeds the limits of " +
                      std::to_string(kMaxMeshCount) + " per count and " + std::to_string(kMaxMeshVertices) +
                      " vertices");
    return;
  }
  // Also covers a station count of 0; the frames below need at least one station.
  if (vertices < 1) return;
  if (fRec.Lids) faces += flat ? 1 : (nA - 1) * rings + 2;

  TOneBased<TVector3>& work = *fRun.work;
  SetMeshVertexCount(mesh, work, int32_t(vertices));
  mesh.Normals.Resize(int32_t(vertices));
  mesh.cNormals = int32_t(vertices);
  std::vector<DpolyRec> made;
  made.reserve(size_t(faces));
  // The end frames are made once and used twice, for the lids' normals and for the first and last
  // rings of the contours.
  TStation first = Frame(1, nA), last = Frame(nA, nA);
  DpolyRec startLid = NewLid(fRec.AxisType == at3DPoints ? TVector3{-first.D1.x, first.D1.y, 0}
                                                         : Unit({-first.D1.x, 0, -first.D1.z}));
  DpolyRec endLid = NewLid(Unit({last.D1.x, 0, last.D1.z}));
  bool lidCentres = false;
  const bool user2D = fRec.ProfileType == ptUser2D;
  int32_t k = 0;  // the number of the last vertex made
  for (size_t c = 0; c < contours.size(); ++c) {
    const std::vector<double>& q = params[c];
    const int32_t nc = int32_t(q.size());
    if (nc == 0) continue;
    // a ring walked against its profile's own direction takes the other
    // order of the normal's cross product
    const bool outward = holeFlags[c] == 0;
    for (int32_t a = 1; a <= nA; ++a) {
      const TStation s = a == 1 ? first : (a == nA ? last : Frame(a, nA));
      const int32_t ringStart = k;
      for (int32_t i = 1; i <= nc; ++i) {
        double p = q[size_t(i - 1)];
        double X = 0, Y = 0;
        // The point is taken at the stored parameter; only afterwards may p be shifted for the
        // tangent, otherwise the corner itself would move.
        ProfilePointAt(0, contours[c], p, X, Y);
        // a corner of the profile: the tangent just beside it
        if (user2D && i > 1 && i < nc) {
          // At a doubled parameter the tangent is taken one hundredth of the way into the
          // neighbouring piece. For 0, 1, 1, 2 the second entry uses 0.99 and the third 1.01, so
          // the two vertices of a corner get the normals of their own sides.
          if (p == q[size_t(i - 2)]) p += 0.01 * (q[size_t(i)] - p);
          else if (p == q[size_t(i)]) p += 0.01 * (q[size_t(i - 2)] - p);
        }
        double TX = 0, TY = 0;
        ProfilePointAt(1, contours[c], p, TX, TY);
        ++k;
        work(k) = SolidAdd(SolidSub(s.P, SolidMul(Y, s.U)), SolidMul(X, s.V));
        // The profile tangent in space, made with the same signs as the vertex: TX along V and TY
        // against U.
        const TVector3 Tp = SolidSub(SolidMul(TX, s.V), SolidMul(TY, s.U));
        TVector3 Ta = SolidSub(s.D1, SolidMul(Y, s.W));
        if (fRec.AxisType == atCircle) {
          // the true speed of the station along the ellipse of the axis
          const double t = StationParameter(a, nA);
          Ta = SolidSub(TVector3{-fRec.AxisScaleX * std::sin(t), 0, fRec.AxisScaleY * std::cos(t)}, SolidMul(Y, s.W));
        }
        // Tp follows growing p. In a reversed ring the walk goes the other way, and swapping the
        // factors makes up for the sign. Check on a tube along a line at p = 0: Ta = (1, 0, 0) and
        // Tp = (0, 0, -1) give (0, 1, 0), away from the axis.
        mesh.Normals(k) = Unit(outward ? SolidCross(Tp, Ta) : SolidCross(Ta, Tp));
        if (a < nA && i < nc && !(user2D && p == q[size_t(i)])) {
          DpolyRec f;
          f.seite = 1;
          f.d_npntp = 4;
          // Vertex k + nc is the same profile point at the next station. With nc = 5 and k = 1 the
          // face is 6, 7, 2, 1.
          f.d_apntp.v = {k + nc, k + nc + 1, k + 1, k};
          CopyNormalIndices(f);
          made.push_back(std::move(f));
        }
      }
      if (fRec.Lids && a < nA) {
        // the seam from the ring's last point to its first
        DpolyRec f;
        f.seite = 1;
        f.d_npntp = 4;
        // After the inner loop k is the ring's last vertex, so k + 1 - nc is its first and k + 1
        // the first of the next ring. The corners run in the same sense as those of the side
        // faces.
        f.d_apntp.v = {k, k + nc, k + 1, k + 1 - nc};
        made.push_back(std::move(f));
      }
      if (fRec.Lids && a == 1) AddLidRing(startLid, ringStart, nc, work, false);
      if (fRec.Lids && a == nA && !flat) AddLidRing(endLid, ringStart, nc, work, true);
      if (fRec.Lids && !lidCentres && a == nA) {
        // each lid's centre is that of its first contour's ring
        startLid.geocentr = RingCentre(work, ringStart - (nA - 1) * nc, nc);
        endLid.geocentr = RingCentre(work, ringStart, nc);
        lidCentres = true;
      }
    }
  }
  if (fRec.Lids) {
    made.push_back(std::move(startLid));
    if (!flat) made.push_back(std::move(endLid));
  }
  // the faces saved at repeated parameters stay empty at the end
  made.resize(std::max<size_t>(made.size(), size_t(faces)));
  SetMeshFaceCount(mesh, int32_t(made.size()));
  mesh.apoly.v = std::move(made);
}

// Joins the sections by splines along the axis: profile point i has one spline for X and one for
// Y, running through that point in the successive sections. Stations are then read off these
// splines, so there can be more rings than sections.
void TProfileSweep::GenerateLoft() {
  DsplRec& mesh = fRun.Mesh();
  TContinuumList* plot = fRec.Plot.get();
  if (!plot || plot->Count() == 0) return;
  for (int32_t c = 0; c < plot->Count(); ++c) plot->GetItem(c)->Refresh();
  // the axis range
  double t0 = 0, t1 = 2 * kSolidPi;
  if (fRec.AxisType == atUser) {
    t0 = 0;
    t1 = 1;
    if (fRec.AxisPlot) {
      fRec.AxisPlot->Refresh();
      int32_t maxCount = std::min(fRec.AxisDiscret, kMaxMeshCount);
      std::vector<double> p;
      if (fRec.AxisPlot->OptimizePoints(maxCount, p) > 0) t1 = p.back();
    }
  } else if (fRec.AxisType == atParametric) {
    t0 = fRec.ParAxisPmin;
    t1 = fRec.ParAxisPmax;
  } else if (fRec.AxisType == atCurve3D) {
    // The empty range puts the sections at one position, and the test for rising positions then
    // ends the run without a mesh.
    t0 = t1 = 0;
  }
  bool resampled = false;
  std::vector<std::vector<double>> samples;
  const int32_t n = plot->GetPointsToSkin(resampled, std::min(fRec.ProfileDiscret, kMaxMeshCount), samples);
  if (n < 1 || samples.empty()) return;
  const bool closed = plot->GetItem(0)->Closed();
  {
    // the sections run clockwise so that the skin faces outward
    std::vector<double>& row = samples[0];
    const int32_t m = int32_t(row.size());
    if (m >= 3) {
      VectRPtr px, py;
      AllocVector(px, m);
      AllocVector(py, m);
      for (int32_t i = 1; i <= m; ++i) plot->GetItem(0)->Derivations(0, row[size_t(i - 1)], px(i), py(i));
      const long double area = PolygonSignedArea(m, px, py);
      FreeVector(px, m);
      FreeVector(py, m);
      // A negative scale mirrors the section and turns its direction round, so the area is judged
      // with the signs of both scales. The rows are reversed together, keeping point i of one
      // section joined to point i of the next.
      if (area * fRec.ProfileScaleX * fRec.ProfileScaleY > 0)
        for (std::vector<double>& r : samples) std::reverse(r.begin(), r.end());
    }
  }
  // the section positions along the axis
  const int32_t ns = plot->Count();
  std::vector<double> s(static_cast<size_t>(ns));
  for (int32_t k = 0; k < ns; ++k) {
    s[size_t(k)] = plot->GetItem(k)->FParameter;
    if (k > 0 && s[size_t(k)] == s[size_t(k - 1)]) s[size_t(k)] = k;
  }
  // (open sections repeat the last one at the end; the repetition adds no
  // band, so the positions of the sections themselves carry the splines)
  std::vector<int32_t> section(static_cast<size_t>(ns));
  for (int32_t k = 0; k < ns; ++k) section[size_t(k)] = k;
  const int32_t np = int32_t(s.size());
  if (np < 2) return;
  const double s0 = s.front(), s1 = s.back();
  // Stretches the section positions linearly onto the axis range: 0, 1, 4 on 0 to 2 pi become 0,
  // pi/2 and 2 pi. If first and last agree, the positions collapse to t0 and are rejected below.
  for (double& v : s) v = s1 != s0 ? t0 + (v - s0) * (t1 - t0) / (s1 - s0) : t0;
  for (int32_t k = 1; k < np; ++k)
    if (!(s[size_t(k)] > s[size_t(k - 1)])) return;  // the splines need rising positions
  // the splines of each profile point over the positions
  VectRPtr sx, xs, ys;
  AllocVector(sx, np);
  AllocVector(xs, np);
  AllocVector(ys, np);
  for (int32_t k = 1; k <= np; ++k) sx(k) = s[size_t(k - 1)];
  for (int32_t i = 1; i <= n; ++i) {
    for (int32_t k = 1; k <= np; ++k) {
      const int32_t sec = section[size_t(k - 1)];
      // Where there are fewer sample rows than sections, the later sections share the last row.
      const std::vector<double>& row = samples[size_t(std::min<int32_t>(sec, int32_t(samples.size()) - 1))];
      double X = 0, Y = 0;
      if (size_t(i - 1) < row.size()) plot->GetItem(sec)->Derivations(0, row[size_t(i - 1)], X, Y);
      xs(k) = X * fRec.ProfileScaleX;
      ys(k) = Y * fRec.ProfileScaleY;
    }
    fLoftX.push_back(std::make_unique<TCubicSpline>(np, sx, xs, 0.0, 0.0, 2, s.front(), 0.0, 2, s.back(), 0.0));
    fLoftY.push_back(std::make_unique<TCubicSpline>(np, sx, ys, 0.0, 0.0, 2, s.front(), 0.0, 2, s.back(), 0.0));
  }
  FreeVector(sx, np);
  FreeVector(xs, np);
  FreeVector(ys, np);
  // the stations: the positions, each gap its own band along a line axis
  fStationParams.clear();
  if (!closed && fRec.AxisType == atLine) {
    for (int32_t k = 1; k < np; ++k) {
      // The inner positions are entered twice: 0, pi, 2 pi gives the stations 0, pi, pi, 2 pi. The
      // band between the equal stations has no length.
      fStationParams.push_back(s[size_t(k - 1)]);
      fStationParams.push_back(s[size_t(k)]);
    }
  } else {
    // At least two stations, since the spacing below divides by nA0 - 1.
    const int32_t nA0 = std::clamp(fRec.AxisDiscret, 2, kMaxMeshCount);
    for (int32_t a = 1; a <= nA0; ++a) fStationParams.push_back(t0 + (t1 - t0) * (a - 1) / (nA0 - 1));
  }
  const int32_t nA = int32_t(fStationParams.size());
  if (int64_t(nA) * n > kMaxMeshVertices) {
    ReportMeshProblem("a lofted solid of " + std::to_string(nA) + " stations exceeds the limit of " +
                      std::to_string(kMaxMeshVertices) + " vertices");
    return;
  }
  TOneBased<TVector3>& work = *fRun.work;
  SetMeshVertexCount(mesh, work, nA * n);
  mesh.Normals.Resize(nA * n);
  mesh.cNormals = nA * n;
  SetMeshFaceCount(mesh, (nA - 1) * (n - 1) + (fRec.Lids ? 2 : 0));
  int32_t k = 0, face = 0;
  std::vector<double> X(static_cast<size_t>(n)), Y(static_cast<size_t>(n)), C(static_cast<size_t>(n));
  for (int32_t a = 1; a <= nA; ++a) {
    const TStation st = Frame(a, nA);
    const double t = fStationParams[size_t(a - 1)];
    for (int32_t i = 0; i < n; ++i) {
      X[size_t(i)] = fLoftX[size_t(i)]->_(t, 0);
      Y[size_t(i)] = fLoftY[size_t(i)]->_(t, 0);
      // The running length of the polygon through the ring's points serves as the parameter of the
      // ring's splines; it stays level where two neighbouring points coincide.
      C[size_t(i)] = i == 0 ? 0 : C[size_t(i - 1)] + std::hypot(X[size_t(i)] - X[size_t(i - 1)], Y[size_t(i)] - Y[size_t(i - 1)]);
    }
    // the ring's own splines over its running length give the profile tangent
    std::unique_ptr<TCubicSpline> rx, ry;
    // Points that do not advance the running length are left out of the knots but keep their
    // vertices.
    std::vector<double> cu, xu, yu;  // strictly rising knots
    for (int32_t i = 0; i < n; ++i)
      if (cu.empty() || C[size_t(i)] > cu.back()) {
        cu.push_back(C[size_t(i)]);
        xu.push_back(X[size_t(i)]);
        yu.push_back(Y[size_t(i)]);
      }
    if (cu.size() >= 2) {
      const int32_t m = int32_t(cu.size());
      VectRPtr kc, kx, ky;
      AllocVector(kc, m, cu.data());
      AllocVector(kx, m, xu.data());
      AllocVector(ky, m, yu.data());
      rx = std::make_unique<TCubicSpline>(m, kc, kx, 0.0, 0.0, 2, cu.front(), 0.0, 2, cu.back(), 0.0);
      ry = std::make_unique<TCubicSpline>(m, kc, ky, 0.0, 0.0, 2, cu.front(), 0.0, 2, cu.back(), 0.0);
      FreeVector(kc, m);
      FreeVector(kx, m);
      FreeVector(ky, m);
    }
    for (int32_t i = 0; i < n; ++i) {
      double c = C[size_t(i)];
      // A vertex that repeats its predecessor reads its tangent halfway to the next point, so it
      // takes the direction after the corner while its twin keeps the one at the corner.
      if (i > 0 && i + 1 < n && c == C[size_t(i - 1)]) c = (c + C[size_t(i + 1)]) / 2;
      double TX = 0, TY = 0;
      // With fewer than two distinct points, or a repeated point with no length after it, the
      // tangent stays zero and so does the normal.
      if (rx && !(i > 0 && c == C[size_t(i - 1)])) {
        TX = rx->_(c, 1) * fRec.ProfileScaleX;
        TY = ry->_(c, 1) * fRec.ProfileScaleY;
      }
      const double SX = fLoftX[size_t(i)]->_(t, 1), SY = fLoftY[size_t(i)]->_(t, 1);
      ++k;
      work(k) = SolidAdd(SolidSub(st.P, SolidMul(Y[size_t(i)], st.U)), SolidMul(X[size_t(i)], st.V));
      const TVector3 Tp = SolidSub(SolidMul(TX, st.V), SolidMul(TY, st.U));
      // The derivative of P - Y U + X V along the axis: besides the axis tangent and the turning
      // of U it includes SX and SY, the change of the section itself, which tilts the normals of a
      // tapering loft.
      const TVector3 Ta = SolidAdd(SolidSub(SolidSub(st.D1, SolidMul(Y[size_t(i)], st.W)), SolidMul(SY, st.U)), SolidMul(SX, st.V));
      mesh.Normals(k) = Unit(SolidCross(Ta, Tp));
      if (a < nA && i + 1 < n) {
        DpolyRec& f = mesh.apoly(++face);
        f.seite = 1;
        f.d_npntp = 4;
        f.d_apntp.v = {k + n, k + n + 1, k + 1, k};
        CopyNormalIndices(f);
      }
    }
  }
  if (fRec.Lids) {
    // the first and the last section close the skin
    const TStation a = Frame(1, nA), b = Frame(nA, nA);
    DpolyRec start = NewLid(Unit({-a.D1.x, 0, -a.D1.z}));
    AddLidRing(start, 0, n, work, false);
    start.geocentr = RingCentre(work, 0, n);
    DpolyRec end = NewLid(Unit({b.D1.x, 0, b.D1.z}));
    // The last ring begins after the nA - 1 rings before it, each of n vertices.
    AddLidRing(end, (nA - 1) * n, n, work, true);
    end.geocentr = RingCentre(work, (nA - 1) * n, n);
    mesh.apoly(++face) = std::move(start);
    mesh.apoly(++face) = std::move(end);
  }
}

// the temporary profiled record of a link or plate: one closed contour
// extruded by the width
std::unique_ptr<IprfRec> BandRecord(double width) {
  auto r = std::make_unique<IprfRec>();
  r->ProfileType = ptUser2D;
  r->AxisType = atLine;
  r->ProfileScaleX = r->ProfileScaleY = 1;
  // The two stations lie at x = -width/2 and x = width/2, so the band is centred on the plane of
  // its contour. A zero width makes the sweep flat and leaves a single face.
  r->AxisScaleX = width;
  r->AxisScaleY = 1;
  r->ProfileDiscret = 40;
  r->AxisDiscret = 2;
  r->Lids = true;
  // With Reverse set, V would point along -y and the outline would come out mirrored against the
  // frame that MoveFrameOnto prepares.
  r->Reverse = false;
  return r;
}

// the element's position set aside; a new one at p0 + R0 p1 turned by R0 M
void MoveFrameOnto(TGraphicElement& e, const TVector3& p1, const TMatrix3& M) {
  // Without a position the element counts as unturned and at the origin.
  TMatrix3 R0;
  Mat3Identity(R0);
  TVector3 t0{0, 0, 0};
  if (e.ElementPosition) {
    R0 = e.ElementPosition->fOrientation;
    t0 = e.ElementPosition->fPosition;
  }
  TVector3 shift;
  Mat3MulVec(R0, p1, false, shift);
  auto position = std::make_unique<TSymbolicPosition>(e.GetElOwner());
  TMatrix3 orient;
  // M is applied first and the element's own turn after it, matching the shift above, which is
  // also given in the element's frame.
  Mat3Mul(R0, M, orient);
  position->fOrientation = orient;
  position->nro1 = SolidAdd(t0, shift);
  position->nro2 = {0, 0, 0};
  position->fPosition = position->nro1;
  // The old position is moved out only after its orientation and place have been copied above; it
  // stays available in StoreElementPosition.
  e.StoreElementPosition = std::move(e.ElementPosition);
  e.ElementPosition = std::move(position);
}

// runs the sweep of a temporary record in place of the element's own
void SweepBand(TGraphicElement& e, TMeshRun& run, std::unique_ptr<TCustomContinuum> contour, double width) {
  std::unique_ptr<IprfRec> band = BandRecord(width);
  // Ownership of the contour passes to the record's plot, which is released with the band at the
  // end of this function.
  band->Plot->Add(contour.release());
  // MoveFrameOnto has replaced the element's position, so the run must be pointed at the new one
  // before the sweep.
  run.position = e.ElementPosition.get();
  TProfileSweep(run, *band).Generate();
}

void AddVertex(TCustomContinuum& c, bool arc, double x, double y) {
  if (arc) c.Add(std::make_unique<TCircle>(x, y));
  else c.Add(std::make_unique<TLine>(x, y));
}

TVector3 PointOfTexts(TQWCustomObject* model, const std::string* texts) {
  return {EvalMeshText(model, texts[0]), EvalMeshText(model, texts[1]), EvalMeshText(model, texts[2])};
}

}  // namespace

// Builds the mesh with a sweep object that lives for this call. Links and plates do not come
// through here; they reach the sweep through SweepBand.
void GenerateProfiledMesh(TGraphicElement&, TMeshRun& run, IprfRec& rec) {
  try {
    TProfileSweep(run, rec).Generate();
  } catch (const std::exception& ex) {
    // a text that does not compile: the element stays without a mesh
    SetMeshVertexCount(run.Mesh(), *run.work, 0);
    SetMeshFaceCount(run.Mesh(), 0);
    run.Mesh().Normals.Clear();
    run.Mesh().cNormals = 0;
    ReportMeshProblem(std::string("profiled solid: ") + ex.what());
  }
}

// A link is a stadium outline extruded by its width. The element's frame is moved to the first
// point with its y axis along the segment, because the sweep puts profile X on y and the extrusion
// on x.
void GenerateLinkMesh(TGraphicElement& e, TMeshRun& run, const ILinkRec& rec) {
  TQWCustomObject* model = run.model;
  const TVector3 p1 = PointOfTexts(model, &rec.Points[0]);
  const TVector3 p2 = PointOfTexts(model, &rec.Points[3]);
  const double R = EvalMeshText(model, rec.Radius);
  const double w = EvalMeshText(model, rec.GeWidth);
  const TVector3 d = SolidSub(p2, p1);
  const double L = SolidNorm(d);
  TMatrix3 M;
  // Coinciding ends have no direction, so the y axis is used; the outline then shrinks to a circle
  // of radius R about the point.
  Mat3FromYAxis(L > 0 ? SolidMul(1 / L, d) : TVector3{0, 1, 0}, M);
  if (rec.LocationPlane == 3) {
    // a quarter turn about the frame's y axis
    TMatrix3 turn, turned;
    Mat3FromAngles(turn, 1, 0, 0, kSolidPi / 2, 0);
    // The turn is multiplied on the right, so it acts within the link's own frame and the segment
    // stays on the y axis.
    Mat3Mul(M, turn, turned);
    M = turned;
  }
  MoveFrameOnto(e, p1, M);
  e.fGLVisibleSide = vsBoth;
  // the stadium round the segment, half circles about both ends
  auto c = CreateCustomContinuum();
  // With L = 4 and R = 1 the points are (0, -1), (4, -1), (5, 0), (4, 1), (0, 1) and back to (0,
  // -1).
  AddVertex(*c, false, 0, -R);
  AddVertex(*c, false, L, -R);
  AddVertex(*c, true, L + R, 0);
  AddVertex(*c, true, L, R);
  AddVertex(*c, false, 0, R);
  AddVertex(*c, true, 0, -R);
  c->SetClosed(true);
  SweepBand(e, run, std::move(c), w);
}

// A plate is a triangle widened by R with rounded corners, extruded by its width along its normal.
// The outline is computed in the triangle's plane with the first point as origin and the second on
// the axis.
void GeneratePlateMesh(TGraphicElement& e, TMeshRun& run, const IPlateRec& rec) {
  TQWCustomObject* model = run.model;
  const TVector3 p1 = PointOfTexts(model, &rec.Points[0]);
  const TVector3 p2 = PointOfTexts(model, &rec.Points[3]);
  const TVector3 p3 = PointOfTexts(model, &rec.Points[6]);
  const double R = EvalMeshText(model, rec.Radius);
  const double w = EvalMeshText(model, rec.GeWidth);
  // The degenerate cases are turned away on these differences before MoveFrameOnto, so such a
  // plate leaves the element's position unchanged.
  const TVector3 d1 = SolidSub(p2, p1), d2 = SolidSub(p3, p1), d3 = SolidSub(p3, p2);
  // coincident or collinear points make no plate
  if (SolidNorm(d1) < 1e-10 || SolidNorm(d2) < 1e-10 || SolidNorm(SolidCross(d1, d2)) < 1e-12) return;
  // Alpha is the angle at the first point and beta the one at the second. Clamping keeps rounding
  // from pushing the cosine out of the range of acos. For (0, 0, 0), (4, 0, 0), (0, 3, 0) alpha is
  // 90 degrees and beta, with cosine 16 / 20, about 36.87.
  const double alpha = std::acos(std::clamp(SolidDot(d1, d2) / (SolidNorm(d1) * SolidNorm(d2)), -1.0, 1.0));
  const double beta = std::acos(std::clamp(-SolidDot(d1, d3) / (SolidNorm(d1) * SolidNorm(d3)), -1.0, 1.0));
  const TVector3 nrm = Unit(SolidCross(d1, d2)), ex = Unit(d1), third = SolidCross(nrm, ex);
  TMatrix3 M;
  // The columns are the images of the frame's axes: x goes to the normal, the direction of
  // extrusion, y to the first side and z to the third direction, which completes a right-handed
  // frame.
  M(1, 1) = nrm.x, M(2, 1) = nrm.y, M(3, 1) = nrm.z;
  M(1, 2) = ex.x, M(2, 2) = ex.y, M(3, 2) = ex.z;
  M(1, 3) = third.x, M(2, 3) = third.y, M(3, 3) = third.z;
  // the third point in the plate's plane
  const double y3 = SolidDot(ex, d2), z3 = SolidDot(third, d2);
  MoveFrameOnto(e, p1, M);
  e.fGLVisibleSide = vsBoth;
  // the triangle widened by R, rounded about each corner
  const double l1 = SolidNorm(d1);
  // Both angles find the middle of a corner's arc. At the second point the outline turns by 180 -
  // beta degrees and g is half of that; at the third, h lies midway between the outward directions
  // 90 - beta and 90 + alpha. With 90 and 36.87 degrees, g is about 71.57 and h about 116.57.
  const double g = kSolidPi / 2 - beta / 2, h = (kSolidPi + alpha - beta) / 2;
  auto c = CreateCustomContinuum();
  AddVertex(*c, false, 0, -R);
  AddVertex(*c, false, l1, -R);
  AddVertex(*c, true, l1 + R * std::sin(g), -R * std::cos(g));
  AddVertex(*c, true, l1 + R * std::sin(beta), R * std::cos(beta));
  // (sin beta, cos beta) is perpendicular to the side from the second to the third point, so this
  // vertex and the one before it run parallel to that side at distance R.
  AddVertex(*c, false, y3 + R * std::sin(beta), z3 + R * std::cos(beta));
  AddVertex(*c, true, y3 + R * std::cos(h), z3 + R * std::sin(h));
  AddVertex(*c, true, y3 - R * std::sin(alpha), z3 + R * std::cos(alpha));
  // (-sin alpha, cos alpha) is the outward normal of the side from the third point back to the
  // first; for alpha = 90 degrees this vertex is (-R, 0).
  AddVertex(*c, false, -R * std::sin(alpha), R * std::cos(alpha));
  AddVertex(*c, true, 0, -R);
  c->SetClosed(true);
  SweepBand(e, run, std::move(c), w);
}

}  // namespace qw
