// Grids of parametric curves and surfaces and the kinds built on them.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <exception>
#include <new>
#include <string>

#include "foundation/qw_exception.h"
#include "graphics/mesh_limits.h"

#include "graphics/mesh_generators.h"
#include "graphics/mesh_model_scope.h"
#include "model/identifiers.h"
#include "model/symbolic_position.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/expression_text.h"

namespace qw {

namespace {

// "np1 x np2" past the caps
std::string CountsText(int64_t n1, int64_t n2) {
  return "a grid of " + std::to_string(n1) + " x " + std::to_string(n2) + " points exceeds the limits of " +
         std::to_string(kMaxMeshCount) + " points per direction and " + std::to_string(kMaxMeshVertices) +
         " vertices";
}

// a count computed in 64 bits, kept in 32 (past INT32_MAX: INT32_MAX, which no cap admits)
int32_t ClampedCount(int64_t n) {
  // The lower bound is -INT32_MAX, so the result can be negated in 32 bits. A product of
  // 5000000000 becomes 2147483647.
  return int32_t(std::clamp<int64_t>(n, -int64_t(INT32_MAX), INT32_MAX));
}

constexpr double kSurfPi = std::numbers::pi;

TVector3 SurfMinus(const TVector3& a, const TVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// d2 x d1 of unit length (zero stays zero)
TVector3 GridNormal(const TVector3& d2, const TVector3& d1) {
  // The order of the factors decides the side: with p1 along x and p2 along y the normal is -z.
  // FillGridFaces winds its cells to match.
  TVector3 n{d2.y * d1.z - d2.z * d1.y, d2.z * d1.x - d2.x * d1.z, d2.x * d1.y - d2.y * d1.x};
  TVector3 r;
  return Vec3Normalized(n, r);
}

// parameter of grid point i of count along [lo, hi]
double GridParameter(double lo, double hi, int32_t i, int32_t count) {
  // Both ends are hit: 0 to 1 with 5 points gives 0, 0.25, 0.5, 0.75, 1. A single point would
  // divide by zero and stays at lo.
  return count == 1 ? lo : lo + (hi - lo) * (i - 1) / (count - 1);
}

// the offset for the difference normal: a hundredth of the grid step, none
// along a single point
double GridDelta(double lo, double hi, int32_t count) {
  // For 0 to 1 with 11 points the step is 0.1 and the offset 0.001. At the last grid point the
  // function is therefore evaluated slightly past the end of the range.
  return count == 1 ? 0.0 : (hi - lo) / (count - 1) / 100;
}

// the quadrilateral grid cells in row-major order with the checkerboard
// sides and normal numbers equal to the vertex numbers; the cells are faces
// 1..(np1-1)(np2-1); with triangles the second halves follow them
void FillGridFaces(DsplRec& mesh, int32_t np1, int32_t np2, bool triangles) {
  // The caller must have sized apoly for all cells, twice over with triangles.
  const int32_t cells = (np1 - 1) * (np2 - 1);
  int32_t f = 0;
  for (int32_t i = 1; i < np1; ++i)
    for (int32_t j = 1; j < np2; ++j) {
      ++f;
      // p2 runs fastest. With np2 = 5, cell i = 2, j = 3 has k = 8 and the corners 8, 9, 14, 13.
      const int32_t k = (i - 1) * np2 + j;
      const int32_t side = (i + j) % 2 == 0 ? 1 : 2;
      auto make = [&](int32_t pos, std::initializer_list<int32_t> numbers) {
        DpolyRec& face = mesh.apoly(pos);
        face.seite = side;
        face.d_npntp = static_cast<int32_t>(numbers.size());
        face.d_apntp.v.assign(numbers);
        CopyNormalIndices(face);
      };
      if (triangles) {
        // Both halves share the diagonal from k to k + np2 + 1 and keep the winding of the whole
        // cell.
        make(f, {k, k + 1, k + np2 + 1});
        make(f + cells, {k, k + np2 + 1, k + np2});
      } else {
        make(f, {k, k + 1, k + np2 + 1, k + np2});
      }
    }
}

// Sets no normal numbers, so lids and walls stay flat and do not take over the surface's vertex
// normals.
void SetFace(DpolyRec& face, std::vector<int32_t> numbers, uint8_t options) {
  face.seite = 1;
  face.PolyOptions = options;
  face.d_npntp = static_cast<int32_t>(numbers.size());
  face.d_apntp.v = std::move(numbers);
}

// The global calculator set up for the grid texts: p1 and p2 bound to the
// caller's cells, identifiers and user variables from the model.
class TGridCalculator {
 public:
  // The compiled units read p1 and p2 through these pointers, so both variables must live as long
  // as units are evaluated.
  TGridCalculator(TQWCustomObject* model, double* p1, double* p2) {
    TParser& p = fScope.Parser();
    p.AddVariable("p1", p1);
    p.AddVariable("p2", p2);
    ConnectParserToIdentifiers(p, ModelIdentifiers(model), model);
  }
  // compiles a normalised text (empty: "0")
  std::unique_ptr<TUnit> Compile(const std::string& text) {
    return fScope.Parser().Parse(text.empty() ? "0" : text);
  }

 private:
  TGlobalParserScope fScope;
};

}  // namespace

// Compiles the three texts, finds out whether they describe a curve or a surface, corrects the
// counts and then evaluates the grid. A text refused at compilation leaves the mesh and the counts
// of rec as they were; an error during evaluation leaves a partly filled grid.
void GenerateParametricMesh(TMeshRun& run, IParRec& rec) {
  DsplRec& mesh = run.Mesh();
  TOneBased<TVector3>& work = *run.work;
  double p1 = 0, p2 = 0;
  std::unique_ptr<TUnit> units[3];
  try {
    TGridCalculator calc(run.model, &p1, &p2);
    std::string texts[3];
    for (int32_t c = 0; c < 3; ++c) NormalizePowerText(rec.r.s[c], texts[c]);
    for (int32_t c = 0; c < 3; ++c) units[c] = calc.Compile(texts[c]);

    // Bit 1 stands for p1 and bit 2 for p2: 3 is a surface, 1 or 2 a curve along that parameter.
    int32_t dep = 0;
    for (const std::string& t : texts) {
      if (t.find("p1") != std::string::npos) dep |= 1;
      if (t.find("p2") != std::string::npos) dep |= 2;
    }
    // An empty range fixes its parameter whatever the texts say, leaving a curve along the other
    // one. If both ranges are empty, the second test wins.
    if (rec.p1min == rec.p1max) dep = 2;
    if (rec.p2min == rec.p2max) dep = 1;

    // counts below 1 are taken by their absolute value
    int64_t n1 = std::llabs(int64_t(rec.np1)), n2 = std::llabs(int64_t(rec.np2));
    // The count of an unused parameter is dropped before the cap test, so it cannot cause a
    // refusal.
    if (dep == 1) n2 = 1;
    if (dep == 2) n1 = 1;
    // Must precede the narrowing to 32 bits: within the caps both counts and their product fit an
    // int32_t. A refusal changes neither the mesh nor rec.
    if (!MeshGridFits(n1, n2)) {
      ReportMeshProblem(CountsText(n1, n2));
      return;
    }
    int32_t np1 = int32_t(n1), np2 = int32_t(n2);
    int32_t faces = 0;
    if (dep == 1) {
      np2 = 1;
      if (np1 == 1) np1 = 10;
    } else if (dep == 2) {
      np1 = 1;
      if (np2 == 1) np2 = 10;
    } else if (dep == 3) {
      np1 = std::max(np1, 2);
      np2 = std::max(np2, 2);
      // This total must match the faces made further down, as they are stored by position. A 5 x 4
      // grid with triangles has 24; two lids make 26, and a bottom with LidsAreP2const adds 3,
      // giving 29.
      faces = (np1 - 1) * (np2 - 1) * (rec.triangl ? 2 : 1);
      if (rec.ShowLid1) ++faces;
      if (rec.ShowLid2) ++faces;
      if (rec.ShowBottom) faces += rec.LidsAreP2const ? np2 - 1 : np1 - 1;
    }
    // Callers such as the cylinder and the ellipsoid read the corrected counts from here to find
    // rows and edges of the grid.
    rec.np1 = np1;
    rec.np2 = np2;
    mesh.npoly = 0;
    mesh.apoly.Clear();
    SetMeshFaceCount(mesh, faces);
    SetMeshVertexCount(mesh, work, np1 * np2);
    mesh.cNormals = mesh.npnt;
    mesh.Normals.Resize(mesh.npnt);

    const double delta1 = GridDelta(rec.p1min, rec.p1max, np1);
    const double delta2 = GridDelta(rec.p2min, rec.p2max, np2);
    for (int32_t i = 1; i <= np1; ++i)
      for (int32_t j = 1; j <= np2; ++j) {
        const int32_t k = (i - 1) * np2 + j;
        const double q1 = GridParameter(rec.p1min, rec.p1max, i, np1);
        const double q2 = GridParameter(rec.p2min, rec.p2max, j, np2);
        TVector3 g1, g2, v;
        for (int32_t c = 1; c <= 3; ++c) {
          TUnit* u = units[c - 1].get();
          // The units read p1 and p2 at each call, so both must be set before CalcUnit. Each
          // coordinate is evaluated three times: offset along p2, offset along p1, then at the
          // grid point itself.
          p1 = q1;
          p2 = q2 + delta2;
          g2(c) = CalcUnit(u);
          p1 = q1 + delta1;
          p2 = q2;
          g1(c) = CalcUnit(u);
          // p2 still holds q2 from the evaluation before.
          p1 = q1;
          v(c) = CalcUnit(u);
        }
        work(k) = v;
        // On a curve one offset is zero, so one difference vanishes and the normal is zero.
        mesh.Normals(k) = GridNormal(SurfMinus(g2, v), SurfMinus(g1, v));
      }

    if (dep == 3) {
      FillGridFaces(mesh, np1, np2, rec.triangl != 0);
      int32_t f = (np1 - 1) * (np2 - 1) * (rec.triangl ? 2 : 1);
      const int32_t n = mesh.npnt;
      if (rec.ShowLid1) {
        // The first lid closes the edge at the start of p2 or of p1. For a 3 x 4 grid that is 1,
        // 5, 9 with LidsAreP2const, otherwise 4, 3, 2, 1.
        std::vector<int32_t> lid;
        if (rec.LidsAreP2const)
          for (int32_t i = 1; i <= np1; ++i) lid.push_back((i - 1) * np2 + 1);
        else
          for (int32_t j = np2; j >= 1; --j) lid.push_back(j);
        SetFace(mesh.apoly(++f), std::move(lid), poNonConvex);
      }
      if (rec.ShowLid2) {
        // The opposite edge is listed in the opposite sense, so that the two lids face away from
        // each other: 12, 8, 4 or 9, 10, 11, 12 in the same grid.
        std::vector<int32_t> lid;
        if (rec.LidsAreP2const)
          for (int32_t i = 1; i <= np1; ++i) lid.push_back(n - (i - 1) * np2);
        else
          for (int32_t j = 1; j <= np2; ++j) lid.push_back(n - np2 + j);
        SetFace(mesh.apoly(++f), std::move(lid), poNonConvex);
      }
      if (rec.ShowBottom) {
        // The bottom is a strip of quadrilaterals joining the two edges that the lids do not
        // cover. In the 3 x 4 grid its first face is 9, 10, 2, 1 with LidsAreP2const, otherwise 1,
        // 5, 8, 4.
        if (rec.LidsAreP2const)
          for (int32_t j = 1; j < np2; ++j)
            SetFace(mesh.apoly(++f), {n - np2 + j, n - np2 + j + 1, j + 1, j}, 0);
        else
          for (int32_t i = 1; i < np1; ++i)
            SetFace(mesh.apoly(++f), {(i - 1) * np2 + 1, i * np2 + 1, (i + 1) * np2, i * np2}, 0);
      }
    }
  } catch (const EQWError& e) {
    // a text the calculator refuses ends the run with what was built
    ReportMeshProblem(e.what());
  }
  for (auto& u : units) u.reset();
}

// Builds the surface z = F(x, y) over a rectangle, with the same numbering and difference normals
// as the text grid but a bound function in place of compiled texts.
void GenerateZParametricMesh(TMeshRun& run, IZParRec& rec) {
  DsplRec& mesh = run.Mesh();
  TOneBased<TVector3>& work = *run.work;
  mesh.npoly = 0;
  // counts below 1 are mirrored about 1
  const int64_t n1 = std::llabs(int64_t(rec.np1) - 1) + 1, n2 = std::llabs(int64_t(rec.np2) - 1) + 1;
  // By the mirroring a count of 0 becomes 2 and -3 becomes 5, while 1 stays 1 and gives a line
  // without faces.
  if (!MeshGridFits(n1, n2)) {
    ReportMeshProblem(CountsText(n1, n2));
    return;
  }
  rec.np1 = int32_t(n1);
  rec.np2 = int32_t(n2);
  const int32_t np1 = rec.np1, np2 = rec.np2;
  try {
    SetMeshFaceCount(mesh, (np1 - 1) * (np2 - 1));
    SetMeshVertexCount(mesh, work, np1 * np2);
    mesh.cNormals = mesh.npnt;
    mesh.Normals.Resize(mesh.npnt);
    auto F = [&](double x, double y) {
      // Without a bound function the surface is flat at height 0.
      return rec.FunctionCalc ? rec.FunctionCalc(rec.fIndex, rec.fSubs, x, y) : 0.0;
    };
    // a single grid line stays at the range's start
    const double delta1 = GridDelta(rec.p1min, rec.p1max, np1);
    const double delta2 = GridDelta(rec.p2min, rec.p2max, np2);
    for (int32_t i = 1; i <= np1; ++i)
      for (int32_t j = 1; j <= np2; ++j) {
        const int32_t k = (i - 1) * np2 + j;
        const double x = GridParameter(rec.p1min, rec.p1max, i, np1);
        const double y = GridParameter(rec.p2min, rec.p2max, j, np2);
        // With rising ranges the normal has a negative z component; a flat F gives (0, 0, -1).
        const TVector3 g2{x, y + delta2, F(x, y + delta2)};
        const TVector3 g1{x + delta1, y, F(x + delta1, y)};
        const TVector3 v{x, y, F(x, y)};
        work(k) = v;
        mesh.Normals(k) = GridNormal(SurfMinus(g2, v), SurfMinus(g1, v));
      }
    FillGridFaces(mesh, np1, np2, false);
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so without this earlier handler running out of memory
    // would be reported as an error of the function.
    throw;
  } catch (const std::exception& e) {
    // an error of the bound function ends the run with what was built
    ReportMeshProblem(e.what());
  }
}

// Writes the ellipsoid as three texts and leaves the grid to GenerateParametricMesh: p1 is the
// latitude, p2 the longitude.
void GenerateEllipsoidMesh(TMeshRun& run, IEldRec& rec) {
  const double a = EvalMeshText(run.model, rec.abc(1));
  const double b = EvalMeshText(run.model, rec.abc(2));
  const double c = EvalMeshText(run.model, rec.abc(3));
  if (run.selection) *run.selection = {{a, 0, 0}, {-a, 0, 0}, {0, b, 0}, {0, -b, 0}, {0, 0, c}, {0, 0, -c}};
  IParRec par;
  par.r(1) = FixedText(a) + "*cos(p1)*cos(p2)";
  par.r(2) = FixedText(b) + "*cos(p1)*sin(p2)";
  par.r(3) = FixedText(c) + "*sin(p1)";
  // The grid stops 0.001 radians short of the poles. At a pole the ring would shrink to a point,
  // and the differences along p2 would give no normal.
  par.p1min = -(kSurfPi / 2 - 0.001);
  par.p1max = kSurfPi / 2 - 0.001;
  par.np1 = rec.nl;
  par.p2min = 0;
  par.p2max = 2 * kSurfPi;
  par.np2 = rec.nm;
  GenerateParametricMesh(run, par);
  rec.nl = par.np1;
  rec.nm = par.np2;
  DsplRec& mesh = run.Mesh();
  // The last np2 normals belong to the ring at the end of p1, near z = c, and are set straight up.
  // With 10 x 20 points these are numbers 181 to 200; without normals the loop does not run.
  for (int32_t k = std::max(1, mesh.Normals.Count() - par.np2 + 1); k <= mesh.Normals.Count(); ++k)
    mesh.Normals(k) = {0, 0, 1};
}

// Builds the side wall as a grid, p1 running up the height and p2 round the axis, then appends the
// closing faces. R1 is the radius at the bottom, R2 at the top.
void GenerateCylinderMesh(TMeshRun& run, const ICylRec& rec) {
  const double R1 = std::fabs(EvalMeshText(run.model, rec.r1));
  const double R2 = std::fabs(EvalMeshText(run.model, rec.r2));
  const double H = std::fabs(EvalMeshText(run.model, rec.h));
  // The sign is written as an operator in front of the absolute difference: radii 3 and 2 give 3 -
  // 1 * p1, radii 2 and 3 give 2 + 1 * p1. Either way p1 = 1 yields R2.
  const std::string rho =
      "(" + FixedText(R1) + (R1 < R2 ? "+" : "-") + FixedText(std::fabs(R1 - R2)) + "*p1)";
  IParRec par;
  par.r(1) = rho + "*cos(p2)";
  par.r(2) = rho + "*sin(p2)";
  par.r(3) = FixedText(H) + "*p1";
  if (run.selection) {
    const double Rm = (R1 + R2) / 2;
    *run.selection = {{0, 0, 0},       {0, 0, H},        {R1, 0, 0},      {-R1, 0, 0},     {0, R1, 0},
                      {0, -R1, 0},     {R2, 0, H},       {-R2, 0, H},     {0, R2, H},      {0, -R2, H},
                      {Rm, 0, H / 2},  {-Rm, 0, H / 2},  {0, Rm, H / 2},  {0, -Rm, H / 2}};
  }
  par.p1min = 0;
  par.p1max = 1;
  par.np1 = rec.npl;
  double lo = kSurfPi * rec.f1 / 180, hi = kSurfPi * rec.f2 / 180;
  // A rising p2 keeps the wall's normals pointing outwards, which the windings below also assume.
  if (lo > hi) std::swap(lo, hi);
  const bool full = std::fabs(rec.f1) + std::fabs(rec.f2) == 0;
  par.np2 = rec.npc;
  if (full) {
    lo = 0;
    hi = 2 * kSurfPi;
    // the seam is repeated; a count past the cap is refused by the grid
    par.np2 = ClampedCount(int64_t(rec.npc) + 1);
  }
  par.p2min = lo;
  par.p2max = hi;
  GenerateParametricMesh(run, par);

  DsplRec& mesh = run.Mesh();
  // closing faces need the surface grid; a degenerate range leaves a curve
  if (rec.Closing == ccsNone && !full) return;
  // After a refused or failed grid the vertex numbers used below would not exist; these tests stop
  // before any closing face is made.
  if (par.np1 < 2 || par.np2 < 2 || mesh.npnt != int64_t(par.np1) * par.np2 || mesh.apoly.Empty()) return;
  const bool sector = rec.Closing == ccsSector;
  // the ring length of the grid (one less for the repeated seam vertex)
  const int32_t npc = full ? par.np2 - 1 : par.np2;
  const int32_t npl = par.np1;
  const int32_t N = mesh.npnt;
  // The axis ends become vertices N + 1 and N + 2. Resizing v directly keeps the grid vertices
  // already computed.
  if (sector) {
    mesh.npnt = N + 2;
    run.work->v.resize(static_cast<size_t>(N + 2));
    (*run.work)(N + 1) = {0, 0, 0};
    (*run.work)(N + 2) = {0, 0, H};
  }
  // Besides the two lids, a sector needs two radial walls and a plain cut one wall along the
  // chord.
  const int32_t extra = full ? 2 : (sector ? 4 : 3);
  int32_t f = mesh.npoly;
  mesh.apoly.v.resize(static_cast<size_t>(f + extra));
  mesh.npoly = f + extra;
  const bool centres = sector && !full;
  std::vector<int32_t> bottom, top;
  // The bottom ring runs backwards so that it faces down, the top ring forwards so that it faces
  // up. For a full turn with 2 rows of 13 points they are 12 to 1 and 15 to 26, each leaving out
  // one copy of the seam vertex.
  for (int32_t j = npc; j >= 1; --j) bottom.push_back(j);
  for (int32_t j = N - npc + 1; j <= N; ++j) top.push_back(j);
  if (centres) {
    bottom.push_back(N + 1);
    top.push_back(N + 2);
  }
  // A sector of more than half a turn is not convex at its centre, hence the option.
  SetFace(mesh.apoly(++f), std::move(bottom), centres ? poNonConvex : 0);
  SetFace(mesh.apoly(++f), std::move(top), centres ? poNonConvex : 0);
  if (full) return;
  if (sector) {
    // Only reached when the turn is not full, so npc is the row length. With 2 rows of 5 points
    // the radial walls are 1, 6, 12, 11 and 11, 12, 10, 5.
    SetFace(mesh.apoly(++f), {1, (npl - 1) * npc + 1, N + 2, N + 1}, 0);
    SetFace(mesh.apoly(++f), {N + 1, N + 2, N, npc}, 0);
  } else {
    // For the same grid the chord wall is 1, 6, 10, 5.
    SetFace(mesh.apoly(++f), {1, (npl - 1) * npc + 1, N, npc}, 0);
  }
}

// Sweeps a circle of radius rho along a helix of radius R: p1 follows the coils and p2 goes round
// the wire. The height gained per coil is H / ncoil, so the wire's centre line ends at H.
void GenerateSpring3DMesh(TMeshRun& run, const ISpr3DRec& rec) {
  const double R = std::fabs(EvalMeshText(run.model, rec.r));
  const double rho = std::fabs(EvalMeshText(run.model, rec.d)) / 2;
  const double H = std::fabs(EvalMeshText(run.model, rec.h));
  // a spring has at least one coil
  const int32_t ncoil = std::max(rec.ncoil, 1);
  auto G = [](double v) { return FloatToStrGeneral(v, 15); };
  const std::string S = "(" + G(R) + "+" + G(rho) + "*cos(p2))*";
  IParRec par;
  par.r(1) = S + "cos(p1)";
  par.r(2) = S + (rec.right ? "sin(p1)" : "-sin(p1)");
  // the wire is run round so that d(p2) x d(p1) points out of it: clockwise
  // for the right-hand coil, counterclockwise for its mirror image
  par.r(3) = (rec.right ? "-" : "") + G(rho) + "*sin(p2)+" + G(H / ncoil) + "*p1/2/pi";
  par.p1min = 0;
  par.p1max = 2 * kSurfPi * ncoil;
  // n1 counts points per coil: 20 points and 5 coils ask for 100 along the wire. A product too
  // large for 32 bits is clamped and then refused by the grid.
  par.np1 = ClampedCount(int64_t(rec.n1) * ncoil);
  par.p2min = 0;
  par.p2max = 2 * kSurfPi;
  par.np2 = rec.n2;
  GenerateParametricMesh(run, par);
  DsplRec& mesh = run.Mesh();
  // The last ring, at the end of the wire, gets upright normals as in the ellipsoid.
  for (int32_t k = std::max(1, mesh.Normals.Count() - par.np2 + 1); k <= mesh.Normals.Count(); ++k)
    mesh.Normals(k) = {0, 0, 1};
}

// Makes each side of the box as a parametric grid of its own, places it and merges the six. The
// box is centred in x and y and stands on z = 0.
void GenerateBarMesh(TMeshRun& run, IBarRec& rec) {
  const double hx = std::fabs(EvalMeshText(run.model, rec.box(1))) / 2;
  const double hy = std::fabs(EvalMeshText(run.model, rec.box(2))) / 2;
  const double hz = std::fabs(EvalMeshText(run.model, rec.box(3))) / 2;
  const double Lz = 2 * hz;
  rec.discret = static_cast<uint8_t>(rec.discret % 5);
  // A box without any extent has no mesh: the record is released, so the caller must check for
  // null before calling Mesh() again.
  if (std::max({hx, hy, hz}) == 0) {
    run.mesh->reset();
    return;
  }
  // The values 0 to 4 give 2, 3, 5, 7 or 9 points per edge. With discret 2 a side has 25 vertices
  // and 16 faces.
  const int32_t n = rec.discret == 0 ? 2 : 2 * rec.discret + 1;
  struct TPart {
    const char* x;
    const char* y;
    const char* z;
  };
  const std::string HX = FixedText(hx), HY = FixedText(hy), LZ = FixedText(Lz);
  const std::string mHX = "-" + HX, mHY = "-" + HY;
  // In order: bottom, top, -y, +y, -x, +x. The sign of p1 is chosen so that d(p2) x d(p1) points
  // out of the box; changing one turns that side inside out.
  const std::array<std::array<std::string, 3>, 6> texts{{{"p1", "p2", ""},
                                                        {"-p1", "p2", LZ},
                                                        {"-p1", mHY, "p2"},
                                                        {"p1", HY, "p2"},
                                                        {mHX, "p1", "p2"},
                                                        {HX, "-p1", "p2"}}};
  // A zero dimension empties the range of the sides that span it, and they become curves without
  // faces. With hz = 0 only bottom and top keep faces.
  const double range[6][4] = {{-hx, hx, -hy, hy}, {-hx, hx, -hy, hy}, {-hx, hx, 0, Lz},
                              {-hx, hx, 0, Lz},   {-hy, hy, 0, Lz},   {-hy, hy, 0, Lz}};
  const double scale = MeshScale(run.model);
  std::array<std::unique_ptr<DsplRec>, 6> parts;
  for (int32_t p = 0; p < 6; ++p) {
    parts[p] = std::make_unique<DsplRec>();
    IParRec par;
    for (int32_t c = 0; c < 3; ++c) par.r.s[c] = texts[p][c];
    par.p1min = range[p][0];
    par.p1max = range[p][1];
    par.p2min = range[p][2];
    par.p2max = range[p][3];
    par.np1 = par.np2 = n;
    TOneBased<TVector3> work;
    // The copy shares model and position with the caller's run; only the mesh and the working
    // array are redirected to this side.
    TMeshRun partRun = run;
    partRun.mesh = &parts[p];
    partRun.work = &work;
    GenerateParametricMesh(partRun, par);
    // Placing comes before merging, because MergeMesh joins finished image-frame vertices.
    PlaceMeshData(*parts[p], work, *run.position, scale);
  }
  for (int32_t p = 1; p <= 4; ++p) MergeMesh(*parts[0], *parts[p]);
  // Appending to the last part puts the faces of the +x side first, followed by the other five in
  // order.
  MergeMesh(*parts[5], *parts[0]);
  *run.mesh = std::move(parts[5]);
  // The mesh is already placed. Another PlaceMeshData would pad the empty array with zeros and
  // overwrite apnt.
  run.work->Clear();
}

}  // namespace qw
