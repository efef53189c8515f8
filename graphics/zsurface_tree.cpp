// The cell tree over an image's faces: building, the height and penetration
// queries, and its form in the model's "zsurface.dat".
#include "graphics/zsurface_tree.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "model/model_core.h"
#include "model/zsurface_file.h"
#include "platform/files.h"

namespace qw {

namespace {

// Builds, queries and stores a quadtree-like index in which each divided cell is an n x n matrix
// and only leaves keep (element, face) pairs. The tree's Init creates the root from the image's
// extent; cells then fill and divide themselves recursively, and CalcMaximumZ runs last, from the
// leaves up. Penetration queries use those maxima to skip cells below the point, while height
// queries descend to one leaf. Pairs are indices, looked up again in the image at each use, so the
// image must outlive the tree. Loading replaces building but needs the same pass over the maxima
// afterwards.
constexpr int32_t kZsRootDivisions = 25;
constexpr int32_t kZsMaxDivisions = 50;
// Serves twice: a cell with more faces than this is divided, and its face count over this number
// gives the divisions per side.
constexpr int32_t kZsFacesPerCell = 4;
constexpr double kZsSmallestCell = 0.01;
constexpr double kZsKeptShare = 0.9;   // a division that keeps more of the parent's faces is not made
constexpr int32_t kZsMaxDepth = 60;    // the file reader takes trees up to 64 levels
// Stands for "no face": as a distance it is larger than real ones, and negated it is the maximum
// of an empty cell.
constexpr double kZsNoFace = 1e10;

// Writes the low byte first whatever the machine's byte order: 258 becomes 02 01 00 00. The
// unsigned copy keeps the shifts well defined for negative values.
void ZsPutInt(std::string& bytes, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((u >> (8 * k)) & 0xFF));
}

int32_t ZsDepthOf(const TContNRZSCell* c) {
  int32_t d = 0;
  for (; c->Parent(); c = c->Parent()) ++d;
  return d;
}

// the pairs of a cell read from the file name elements and faces of the image
bool ZsPairsFitImage(const TZSurfaceCell& cell, const TGraphicObject& go) {
  // Elements count from 0 and faces from 1, hence the different lower bounds below. One bad pair
  // or absent child anywhere rejects the whole tree.
  if (cell.Elements.size() != cell.Faces.size()) return false;
  for (size_t k = 0; k < cell.Elements.size(); ++k) {
    const int32_t e = cell.Elements[k], f = cell.Faces[k];
    if (e < 0 || e >= go.GEList.Count() || !go.GEList[e] || !go.GEList[e]->datelem) return false;
    const DsplRec& mesh = *go.GEList[e]->datelem;
    if (f < 1 || f > std::min(mesh.npoly, mesh.apoly.Count())) return false;
  }
  for (const auto& child : cell.Children)
    if (!child || !ZsPairsFitImage(*child, go)) return false;
  return true;
}

}  // namespace

// ------------------------------------------------------------------ cell

TContNRZSCell::TContNRZSCell(TContNonRegularZSurfaceData* tree, double xMin, double xMax, double yMin, double yMax,
                             TContNRZSCell* parent)
    : fParent(parent),
      fXMin(xMin),
      fXMax(xMax),
      fYMin(yMin),
      fYMax(yMax),
      fDeltaX(xMax - xMin),
      fDeltaY(yMax - yMin),
      fOwner(tree),
      fTag(ZSurfaceCellCount++) {}

// The counter follows living cells, and a cell's tag is its value at creation, so tags can repeat
// once cells have been freed.
TContNRZSCell::~TContNRZSCell() {
  --ZSurfaceCellCount;
  fCells.clear();
}

// Leaves n * n null slots for Divide or LoadRegularZFromFile to fill. A negative n counts as 0,
// which makes the cell a leaf and leaves the steps as they were.
void TContNRZSCell::SetSubCellCount(int32_t n) {
  fN = std::max(n, 0);
  fCells.clear();
  fCells.resize(size_t(fN) * size_t(fN));
  if (fN > 0) {
    fXStep = fDeltaX / fN;
    fYStep = fDeltaY / fN;
  }
}

TContNRZSCell* TContNRZSCell::Cell(int32_t i, int32_t j) const {
  if (i < 0 || j < 0 || i >= fN || j >= fN) return nullptr;
  return fCells[size_t(i) * size_t(fN) + size_t(j)].get();
}

// Null if the index no longer fits the image's list, so callers must check even pairs that were
// valid when collected.
TGraphicElement* TContNRZSCell::Element(int32_t e) const {
  TGraphicObject* go = fOwner ? fOwner->Owner() : nullptr;
  if (!go || e < 0 || e >= go->GEList.Count()) return nullptr;
  return go->GEList[e];
}

const DpolyRec* TContNRZSCell::GetFace(int32_t i) const {
  if (i < 0 || i >= FaceCount()) return nullptr;
  const TGraphicElement* e = Element(fGEIndices[size_t(i)]);
  const int32_t f = fFaceIndices[size_t(i)];
  if (!e || !e->datelem || f < 1 || f > std::min(e->datelem->npoly, e->datelem->apoly.Count())) return nullptr;
  return &e->datelem->apoly(f);
}

void TContNRZSCell::Divide(int32_t n) {
  if (!fOwner) return;
  SetSubCellCount(n);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) {
      // Neighbours compute their common edge with the same expression, so rounding leaves no gap
      // between them.
      auto cell = std::make_unique<TContNRZSCell>(fOwner, fXMin + i * fXStep, fXMin + (i + 1) * fXStep,
                                                  fYMin + j * fYStep, fYMin + (j + 1) * fYStep, this);
      TContNRZSCell* c = cell.get();
      fCells[size_t(i) * size_t(n) + size_t(j)] = std::move(cell);
      // The sub-cell collects its faces from this cell's pairs, which therefore have to stay until
      // Divide returns.
      c->Init();
    }
}

void TContNRZSCell::Init() {
  if (!fParent) {
    // the root holds no faces: always 25 x 25 cells
    Divide(kZsRootDivisions);
    CalcMaximumZ();
    return;
  }
  // the faces over this cell: all of the image's under the root, else the parent's that stay
  fGEIndices.clear();
  fFaceIndices.clear();
  // The root keeps no pairs, so the first level asks the image's elements directly; deeper levels
  // only filter the parent's list, which is much shorter.
  if (!fParent->Parent()) {
    TGraphicObject* go = fOwner ? fOwner->Owner() : nullptr;
    for (int32_t e = 0; go && e < go->GEList.Count(); ++e) {
      const TGraphicElement* el = go->GEList[e];
      if (!el) continue;
      std::vector<int32_t> elements, faces;
      el->AddElementIndicesInRectangle(fXMin, fXMax, fYMin, fYMax, elements, faces);
      // the element's place in this image, also for an element that does not know its image
      for (int32_t f : faces) {
        fGEIndices.push_back(e);
        fFaceIndices.push_back(f);
      }
    }
  } else {
    for (int32_t k = 0; k < fParent->FaceCount(); ++k) {
      const int32_t e = fParent->fGEIndices[size_t(k)], f = fParent->fFaceIndices[size_t(k)];
      const TGraphicElement* el = Element(e);
      if (el && el->IsPolyInRectangle(fXMin, fXMax, fYMin, fYMax, f)) {
        fGEIndices.push_back(e);
        fFaceIndices.push_back(f);
      }
    }
  }
  // a division that keeps nearly all of the parent's faces gains nothing
  const int32_t count = FaceCount();
  // Faces that meet in one point would otherwise be divided again and again down to the size
  // limit. With 20 faces in the parent, a cell with 19 (0.95) stays a leaf, while one with 18
  // (0.9) may still be divided. Cells directly under the root skip this test, as the root has no
  // faces to compare with.
  if (fParent->Parent() && fParent->FaceCount() > 0 && double(count) / fParent->FaceCount() > kZsKeptShare) return;
  if (fDeltaX > kZsSmallestCell && fDeltaY > kZsSmallestCell && count > kZsFacesPerCell && ZsDepthOf(this) < kZsMaxDepth) {
    // Examples: 19 faces give 19 / 4 = 4, so 4 x 4 cells; 23 give 5 x 5; 240 give 60, cut to 50.
    // Quotients below 4 are raised to 4, so 5 faces also make 4 x 4.
    int32_t n = std::min(count / kZsFacesPerCell, kZsMaxDivisions);
    if (n < 5) n = 4;
    Divide(n);
  }
  // Only now can the pairs go: the sub-cells have read them, and keeping them would count faces
  // twice over in memory.
  if (UsesSubCells()) {
    fGEIndices.clear();
    fFaceIndices.clear();
  }
}

// An empty leaf ends at -1e10, so the height test in GetPenetration drops it. Must run again after
// the pairs change, since queries trust the stored value.
void TContNRZSCell::CalcMaximumZ() {
  fMaximumZ = -kZsNoFace;
  if (UsesSubCells()) {
    for (auto& c : fCells)
      if (c) {
        c->CalcMaximumZ();
        fMaximumZ = std::max(fMaximumZ, c->fMaximumZ);
      }
    return;
  }
  for (int32_t k = 0; k < FaceCount(); ++k)
    if (const TGraphicElement* el = Element(fGEIndices[size_t(k)]))
      fMaximumZ = std::max(fMaximumZ, el->GetMaximumZByFace(fFaceIndices[size_t(k)]));
}

const TContNRZSCell* TContNRZSCell::FindLeaf(double x, double y) const {
  const double m = MaxPenetrationDepth;
  // Written as a negated condition so that a NaN coordinate is turned away too.
  if (!(x >= fXMin - m && x <= fXMax + m && y >= fYMin - m && y <= fYMax + m)) return nullptr;
  if (!UsesSubCells()) return this;
  auto index = [this](double v, double lo, double step) {
    const double k = step > 0 ? std::floor((v - lo) / step) : 0.0;
    // A point just outside goes to the border cell: with lower edge 0 and step 2, x = -0.5 gives
    // floor(-0.25) = -1, clamped to 0. A point on a common edge belongs to the upper cell, so x =
    // 4 gives 2.
    return int32_t(std::clamp(k, 0.0, double(fN - 1)));
  };
  const TContNRZSCell* c = Cell(index(x, fXMin, fXStep), index(y, fYMin, fYStep));
  return c ? c->FindLeaf(x, y) : nullptr;
}

void TContNRZSCell::CollectLeaves(double xMin, double xMax, double yMin, double yMax,
                                  std::vector<const TContNRZSCell*>& leaves) const {
  // Strict comparisons, so a rectangle that only touches the cell's edge still counts as meeting
  // it.
  if (xMax < fXMin || xMin > fXMax || yMax < fYMin || yMin > fYMax) return;
  if (!UsesSubCells()) {
    leaves.push_back(this);
    return;
  }
  auto index = [this](double v, double lo, double step) {
    const double k = step > 0 ? std::floor((v - lo) / step) : 0.0;
    return int32_t(std::clamp(k, 0.0, double(fN - 1)));
  };
  // With lower edge 0 and step 2, a range of 3 to 7 gives the indices 1 to 3. Both ends are
  // clamped, so a rectangle that sticks out still reaches the border cells.
  const int32_t i0 = index(xMin, fXMin, fXStep), i1 = index(xMax, fXMin, fXStep);
  const int32_t j0 = index(yMin, fYMin, fYStep), j1 = index(yMax, fYMin, fYStep);
  for (int32_t i = i0; i <= i1; ++i)
    for (int32_t j = j0; j <= j1; ++j)
      if (const TContNRZSCell* c = Cell(i, j)) c->CollectLeaves(xMin, xMax, yMin, yMax, leaves);
}

bool TContNRZSCell::GetPenetration(const TVector3& P, double& d, double margin, std::string& material,
                                   bool wantMaterial, TVector3& normal) const {
  material.clear();
  // The results are set before the first return, so a caller that gets false never sees values
  // from an earlier query.
  d = kZsNoFace;
  normal = {0.0, 0.0, 0.0};
  // higher than everything under the cell
  if (fMaximumZ + margin <= P.z) return false;
  if (!UsesSubCells()) return PenetrationOver({this}, P, d, material, wantMaterial, normal);
  // a point sinks into a face along the face's normal: the face may lie over
  // a neighbouring leaf, up to the maximum depth away
  const double m = MaxPenetrationDepth;
  std::vector<const TContNRZSCell*> leaves;
  CollectLeaves(P.x - m, P.x + m, P.y - m, P.y + m, leaves);
  leaves.erase(std::remove_if(leaves.begin(), leaves.end(),
                              [&](const TContNRZSCell* c) { return c->fMaximumZ + margin <= P.z; }),
               leaves.end());
  if (leaves.empty()) return false;
  return PenetrationOver(leaves, P, d, material, wantMaterial, normal);
}

bool TContNRZSCell::PenetrationOver(const std::vector<const TContNRZSCell*>& leaves, const TVector3& P, double& d,
                                    std::string& material, bool wantMaterial, TVector3& normal) const {
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (const TContNRZSCell* c : leaves)
    for (int32_t k = 0; k < c->FaceCount(); ++k) pairs.push_back({c->fGEIndices[size_t(k)], c->fFaceIndices[size_t(k)]});
  // A face that spans several leaves is listed in each of them. Sorting brings the copies together
  // for unique and fixes the order, which decides between faces at equal distance.
  if (leaves.size() > 1) {
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  }
  material.clear();
  d = kZsNoFace;
  normal = {0.0, 0.0, 0.0};
  bool result = false;
  int32_t best = -1;
  for (const auto& [e, f] : pairs) {
    const TGraphicElement* el = Element(e);
    if (!el) continue;
    double dk = kZsNoFace;
    TVector3 nk{0.0, 0.0, 0.0};
    const bool r = el->PointProjectionInFace(P, f, dk, nk);
    // Until some face reports penetration, the smallest dk is kept, so a false result can still
    // carry a distance and normal. The first hit replaces it whatever its size; after that the
    // largest dk wins: hits of -0.3 and then -0.1 leave -0.1.
    if (!r && !result) {
      // the height above the nearest face under the point
      if (dk < d) {
        d = dk;
        normal = nk;
      }
    } else if (r && !result) {
      result = true;
      d = dk;
      normal = nk;
      best = e;
    } else if (r && dk > d) {
      // the shallower penetration
      d = dk;
      normal = nk;
      best = e;
    }
  }
  // best is set only by a hit, so without penetration the material stays empty.
  if (wantMaterial && best != -1)
    if (const TGraphicElement* el = Element(best); el && el->fUseContactMaterial) material = el->fContactMaterial;
  return result;
}

double TContNRZSCell::GetZByXY(const TVector3& P) const {
  std::string material;
  return GetZByXY(P, material);
}

// Takes the highest face at the point. The result 0.0 also means that no leaf or face was found,
// so it cannot be told from a real height of zero.
double TContNRZSCell::GetZByXY(const TVector3& P, std::string& material) const {
  if (UsesSubCells()) {
    const TContNRZSCell* leaf = FindLeaf(P.x, P.y);
    if (!leaf) return 0.0;
    return leaf->GetZByXY(P, material);
  }
  material.clear();
  double z = 0.0;
  bool found = false;
  int32_t from = -1;
  for (int32_t k = 0; k < FaceCount(); ++k) {
    const int32_t e = fGEIndices[size_t(k)];
    const TGraphicElement* el = Element(e);
    if (!el) continue;
    try {
      double zk = 0.0;
      // The found flag lets the first height in even when it is negative; compared with the
      // initial 0.0 alone, a surface at -2 would be lost.
      if (el->GetZByFace(P, fFaceIndices[size_t(k)], zk) && (!found || zk > z)) {
        z = zk;
        found = true;
        from = e;
      }
    } catch (const std::exception&) {
      // a face that cannot answer is passed over
      z = 0.0;
      from = -1;
    }
  }
  if (from != -1)
    if (const TGraphicElement* el = Element(from); el && el->fUseContactMaterial) material = el->fContactMaterial;
  return found ? z : 0.0;
}

// Layout: the pair count, the elements, the faces, the divisions, then the sub-cells with j
// running fastest. A leaf with two pairs takes 4 + 8 + 8 + 4 = 24 bytes. Neither bounds nor maxima
// are written; loading derives them.
void TContNRZSCell::SaveRegularZToFile(std::string& bytes) const {
  const int32_t k = UsesSubCells() ? 0 : FaceCount();
  ZsPutInt(bytes, k);
  for (int32_t i = 0; i < k; ++i) ZsPutInt(bytes, fGEIndices[size_t(i)]);
  for (int32_t i = 0; i < k; ++i) ZsPutInt(bytes, fFaceIndices[size_t(i)]);
  ZsPutInt(bytes, fN);
  for (const auto& c : fCells)
    if (c) c->SaveRegularZToFile(bytes);
}

// Copies the pairs unchecked, so ZsPairsFitImage must have accepted the cell first. The maxima are
// left to the caller.
void TContNRZSCell::LoadRegularZFromFile(const TZSurfaceCell& cell) {
  fGEIndices = cell.Elements;
  fFaceIndices = cell.Faces;
  SetSubCellCount(cell.Divisions);
  for (int32_t i = 0; i < fN; ++i)
    for (int32_t j = 0; j < fN; ++j) {
      const size_t at = size_t(i) * size_t(fN) + size_t(j);
      auto c = std::make_unique<TContNRZSCell>(fOwner, fXMin + i * fXStep, fXMin + (i + 1) * fXStep,
                                               fYMin + j * fYStep, fYMin + (j + 1) * fYStep, this);
      if (at < cell.Children.size() && cell.Children[at]) c->LoadRegularZFromFile(*cell.Children[at]);
      fCells[at] = std::move(c);
    }
}

// ------------------------------------------------------------------ tree

TContNonRegularZSurfaceData::TContNonRegularZSurfaceData(TGraphicObject* owner) : fOwner(owner) {}

TContNonRegularZSurfaceData::~TContNonRegularZSurfaceData() = default;

void TContNonRegularZSurfaceData::Clear() { fRoot.reset(); }

void TContNonRegularZSurfaceData::Init() {
  if (!fOwner) return;
  double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
  if (!fOwner->GetGabarites(x0, y0, z0, x1, y1, z1)) {
    // no face to search: no tree, and the image stays to be computed
    Clear();
    return;
  }
  fOwner->InitNRZSData();
  // Freeing the old tree first keeps its cells out of the counter from which the new cells take
  // their tags.
  fRoot.reset();
  fRoot = std::make_unique<TContNRZSCell>(this, x0, x1, y0, y1, nullptr);
  fRoot->Init();
  // Cleared only after the build has finished, so an exception on the way leaves the image marked
  // stale.
  fOwner->fNeedRecalcZSurfaces = false;
}

bool TContNonRegularZSurfaceData::GetPenetration(const TVector3& P, double& d, double margin, std::string& material,
                                                 bool wantMaterial, TVector3& normal) const {
  if (!fRoot) {
    d = kZsNoFace;
    normal = {0.0, 0.0, 0.0};
    material.clear();
    return false;
  }
  return fRoot->GetPenetration(P, d, margin, material, wantMaterial, normal);
}

double TContNonRegularZSurfaceData::GetZByXY(const TVector3& P) const { return fRoot ? fRoot->GetZByXY(P) : 0.0; }

double TContNonRegularZSurfaceData::GetZByXY(const TVector3& P, std::string& material) const {
  // Needed here because the cell's query returns without touching material when it finds no leaf.
  material.clear();
  return fRoot ? fRoot->GetZByXY(P, material) : 0.0;
}

void TContNonRegularZSurfaceData::SaveRegularZToFile(std::string& bytes) const {
  if (fRoot) fRoot->SaveRegularZToFile(bytes);
}

bool TContNonRegularZSurfaceData::LoadRegularZFromFile(const std::string& bytes, size_t& pos) {
  if (!fOwner) return false;
  double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
  const bool extent = fOwner->GetGabarites(x0, y0, z0, x1, y1, z1);
  // the tree is read whole first: a cut or damaged one changes nothing
  TZSurfaceCell cell;
  size_t at = pos;
  if (!ReadZSurfaceCell(bytes, at, x0, x1, y0, y1, cell)) return false;
  // Moves past the tree even if it is refused below, so a caller can go on to the next one; an
  // unreadable tree leaves pos alone.
  pos = at;
  if (!extent) return false;
  fOwner->InitNRZSData();
  // a tree written for other geometry names faces the image does not have
  if (!ZsPairsFitImage(cell, *fOwner)) return false;
  fRoot = std::make_unique<TContNRZSCell>(this, x0, x1, y0, y1, nullptr);
  fRoot->LoadRegularZFromFile(cell);
  fRoot->CalcMaximumZ();
  fOwner->fNeedRecalcZSurfaces = false;
  return true;
}

bool TContNonRegularZSurfaceData::SaveRegularZToFile(const std::string& fileName) const {
  // Having no tree counts as success: nothing is written, and an existing file stays as it is.
  if (!fRoot) return true;
  std::string bytes;
  // The overload depends on constness: bytes is a non-const string, so this appends to it. Were it
  // const, the call would take it for a file name and recurse.
  SaveRegularZToFile(bytes);
  return platform::AtomicWriteFile(fileName, bytes);
}

bool TContNonRegularZSurfaceData::LoadRegularZFromFile(const std::string& fileName) {
  std::string bytes;
  if (!platform::ReadWholeFile(fileName, bytes)) return false;
  size_t pos = 0;
  // Reads just the first tree; bytes after it are ignored.
  return LoadRegularZFromFile(bytes, pos);
}

}  // namespace qw
