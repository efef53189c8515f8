// The Z-surface file: cell trees read one after another from the input; what
// the writer makes of a tree that reads, reads whole and writes the same.
// Then the input as the search tree of an image of eight triangles: a tree
// that fits the image answers queries, and writes what it reads again.
#include <cstdlib>
#include <memory>
#include <string>

#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/zsurface_tree.h"
#include "model/zsurface_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// a 2 x 2 grid of squares over [0, 2] x [0, 2], two triangles each
std::unique_ptr<qw::TGraphicObject> GridImage() {
  auto go = std::make_unique<qw::TGraphicObject>(nullptr);
  auto e = std::make_unique<qw::TGraphicElement>(nullptr);
  e->SetGrElementType(qw::ge::POLYGON);
  e->FGrObjectOwner = go.get();
  auto d = std::make_unique<qw::DsplRec>();
  for (int j = 0; j <= 2; ++j)
    for (int i = 0; i <= 2; ++i) d->apnt.v.push_back({double(i), double(j), 0.1 * (i + j)});
  d->npnt = 9;
  auto v = [](int i, int j) { return 1 + i + 3 * j; };
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i)
      for (const auto& f : {std::vector<int32_t>{v(i, j), v(i + 1, j), v(i + 1, j + 1)},
                            std::vector<int32_t>{v(i, j), v(i + 1, j + 1), v(i, j + 1)}}) {
        qw::DpolyRec r;
        r.seite = 1;
        r.d_npntp = 3;
        r.d_apntp.v = f;
        const qw::TVector3 a = d->apnt(f[0]), b = d->apnt(f[1]), c = d->apnt(f[2]);
        r.normvect = {-0.1, -0.1, 1.0};
        r.geocentr = {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
        d->apoly.v.push_back(r);
      }
  d->npoly = int32_t(d->apoly.v.size());
  e->datelem = std::move(d);
  e->fModified = false;
  go->GEList.Add(std::move(e));
  return go;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = qw::fuzz::AsText(data, size);
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t start = pos;
    qw::TZSurfaceCell cell;
    if (!qw::ReadZSurfaceCell(bytes, pos, -1.0, 1.0, -2.0, 2.0, cell, 16, 8)) break;
    if (pos <= start || pos > bytes.size()) std::abort();
    std::string written;
    qw::WriteZSurfaceCell(cell, written);
    // a leaf's bytes are kept as they are
    if (cell.Divisions == 0 && written != bytes.substr(start, pos - start)) std::abort();
    size_t again = 0;
    qw::TZSurfaceCell copy;
    if (!qw::ReadZSurfaceCell(written, again, -1.0, 1.0, -2.0, 2.0, copy, 16, 8) || again != written.size())
      std::abort();
    std::string rewritten;
    qw::WriteZSurfaceCell(copy, rewritten);
    if (rewritten != written) std::abort();
  }

  static std::unique_ptr<qw::TGraphicObject> image = GridImage();
  image->fContNonRegularZSurfaceData->Clear();
  image->fNeedRecalcZSurfaces = true;
  size_t at = 0;
  if (image->ReadZSurfaceTree(bytes, at)) {
    if (image->NeedRecalcZSurfaces() || at > bytes.size()) std::abort();
    double d = 0;
    std::string material;
    qw::TVector3 n;
    for (double x : {-0.05, 0.5, 1.0, 1.7, 2.05})
      for (double y : {-0.05, 0.3, 1.0, 1.9, 2.05}) {
        image->fContNonRegularZSurfaceData->GetZByXY({x, y, 0});
        image->fContNonRegularZSurfaceData->GetPenetration({x, y, 0.1 * (x + y) - 0.01}, d, 0, material, true, n);
      }
    std::string written;
    if (!image->SaveZSurfaceTree(written)) std::abort();
    size_t again = 0;
    if (!image->ReadZSurfaceTree(written, again) || again != written.size()) std::abort();
    std::string rewritten;
    if (!image->SaveZSurfaceTree(rewritten) || rewritten != written) std::abort();
  } else if (!image->NeedRecalcZSurfaces() || image->fContNonRegularZSurfaceData->Root()) {
    // a refused tree leaves the image without one, to be computed again
    std::abort();
  }
  return 0;
}
