#pragma once
// Meshes built by hand for the tests of mesh queries and mass properties:
// vertex lists and faces filled straight into a mesh record, face normals by
// Newell's rule over the vertex order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "foundation/vector3.h"
#include "graphics/graphic_element.h"
#include "tests/graphics/mesh_oracles.h"

namespace qw::test {

// face normal by Newell's rule (right-hand rule over the vertex order), unit length
inline TVector3 NewellNormal(const std::vector<TVector3>& p) {
  const TVector3 n = NewellVector(p);
  TVector3 u;
  Vec3Normalized(n, u);
  return u;
}

struct HandMesh {
  std::vector<TVector3> pts;                // vertex k is pts[k - 1]
  std::vector<std::vector<int32_t>> faces;  // 1-based vertex numbers

  int32_t Point(double x, double y, double z) {
    pts.push_back({x, y, z});
    return int32_t(pts.size());
  }
  void Face(std::vector<int32_t> f) { faces.push_back(std::move(f)); }

  std::vector<TVector3> FacePoints(const std::vector<int32_t>& f) const {
    std::vector<TVector3> p;
    for (int32_t k : f)
      if (k >= 1 && k <= int32_t(pts.size())) p.push_back(pts[size_t(k - 1)]);
    return p;
  }

  // every face turned so that its normal points away from c (convex solids)
  void OrientOutwardFrom(const TVector3& c) {
    for (auto& f : faces) {
      const auto p = FacePoints(f);
      TVector3 m{0, 0, 0};
      for (const auto& v : p) m = {m.x + v.x / p.size(), m.y + v.y / p.size(), m.z + v.z / p.size()};
      TVector3 d;
      Vec3Sub(m, c, d);
      if (Vec3Dot(NewellNormal(p), d) < 0) std::reverse(f.begin(), f.end());
    }
  }
  void ReverseAll() {
    for (auto& f : faces) std::reverse(f.begin(), f.end());
  }

  std::unique_ptr<DsplRec> Build() const {
    auto d = std::make_unique<DsplRec>();
    d->npnt = int32_t(pts.size());
    d->apnt.v = pts;
    d->npoly = int32_t(faces.size());
    d->apoly.Resize(d->npoly);
    for (int32_t i = 1; i <= d->npoly; ++i) {
      DpolyRec& r = d->apoly(i);
      const auto& f = faces[size_t(i - 1)];
      r.seite = 1;
      r.d_npntp = int32_t(f.size());
      r.d_apntp.v = f;
      r.normvect = NewellNormal(FacePoints(f));
    }
    return d;
  }
};

// box [lo, hi], faces outward
inline HandMesh BoxMesh(const TVector3& lo, const TVector3& hi) {
  HandMesh m;
  for (int32_t k = 0; k < 2; ++k)
    for (int32_t j = 0; j < 2; ++j)
      for (int32_t i = 0; i < 2; ++i) m.Point(i ? hi.x : lo.x, j ? hi.y : lo.y, k ? hi.z : lo.z);
  auto v = [](int32_t i, int32_t j, int32_t k) { return 1 + i + 2 * j + 4 * k; };
  m.Face({v(0, 0, 0), v(0, 0, 1), v(0, 1, 1), v(0, 1, 0)});  // x = lo
  m.Face({v(1, 0, 0), v(1, 1, 0), v(1, 1, 1), v(1, 0, 1)});  // x = hi
  m.Face({v(0, 0, 0), v(1, 0, 0), v(1, 0, 1), v(0, 0, 1)});  // y = lo
  m.Face({v(0, 1, 0), v(0, 1, 1), v(1, 1, 1), v(1, 1, 0)});  // y = hi
  m.Face({v(0, 0, 0), v(0, 1, 0), v(1, 1, 0), v(1, 0, 0)});  // z = lo
  m.Face({v(0, 0, 1), v(1, 0, 1), v(1, 1, 1), v(0, 1, 1)});  // z = hi
  return m;
}

// prism over a counterclockwise polygon of the x-y plane, z from z0 to z1,
// lids as single faces, all faces outward
inline HandMesh PrismMesh(const std::vector<std::pair<double, double>>& ccw, double z0, double z1) {
  HandMesh m;
  const int32_t n = int32_t(ccw.size());
  for (const auto& [x, y] : ccw) m.Point(x, y, z0);
  for (const auto& [x, y] : ccw) m.Point(x, y, z1);
  std::vector<int32_t> bottom, top;
  for (int32_t i = n; i >= 1; --i) bottom.push_back(i);
  for (int32_t i = 1; i <= n; ++i) top.push_back(n + i);
  m.Face(bottom);
  m.Face(top);
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t j = i % n + 1;
    m.Face({i, j, n + j, n + i});
  }
  return m;
}

// the L-shaped prism: (0,0) (2,0) (2,1) (1,1) (1,2) (0,2), z from 0 to 1
inline HandMesh LPrismMesh() {
  return PrismMesh({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 0, 1);
}

inline HandMesh TetraMesh() {
  HandMesh m;
  m.Point(0, 0, 0);
  m.Point(1, 0, 0);
  m.Point(0, 1, 0);
  m.Point(0, 0, 1);
  m.Face({1, 3, 2});
  m.Face({1, 2, 4});
  m.Face({1, 4, 3});
  m.Face({2, 3, 4});
  return m;
}

// cylinder of radius r about the z axis through (cx, cy), z from z0 to z1, n sides
inline HandMesh CylinderMesh(double r, double z0, double z1, int32_t n, double cx = 0, double cy = 0) {
  std::vector<std::pair<double, double>> ring;
  for (int32_t i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return PrismMesh(ring, z0, z1);
}

// sphere of radius r about c: nm meridians, nl latitude bands (triangles at
// the poles, quadrilaterals between), faces outward
inline HandMesh SphereMesh(double r, const TVector3& c, int32_t nm, int32_t nl) {
  HandMesh m;
  const int32_t north = m.Point(c.x, c.y, c.z + r);
  for (int32_t k = 1; k < nl; ++k) {
    const double t = std::numbers::pi * k / nl;
    for (int32_t i = 0; i < nm; ++i) {
      const double p = 2 * std::numbers::pi * i / nm;
      m.Point(c.x + r * std::sin(t) * std::cos(p), c.y + r * std::sin(t) * std::sin(p),
              c.z + r * std::cos(t));
    }
  }
  const int32_t south = m.Point(c.x, c.y, c.z - r);
  auto ringPoint = [&](int32_t k, int32_t i) { return 2 + (k - 1) * nm + (i % nm); };
  for (int32_t i = 0; i < nm; ++i) {
    m.Face({north, ringPoint(1, i), ringPoint(1, i + 1)});
    for (int32_t k = 1; k + 1 < nl; ++k)
      m.Face({ringPoint(k, i), ringPoint(k + 1, i), ringPoint(k + 1, i + 1), ringPoint(k, i + 1)});
    m.Face({south, ringPoint(nl - 1, i + 1), ringPoint(nl - 1, i)});
  }
  m.OrientOutwardFrom(c);
  return m;
}

// an element of a kind holding a mesh (no parameters, no generator run)
inline std::unique_ptr<TGraphicElement> MeshElement(int32_t kind, const HandMesh& mesh,
                                                    TQWCustomObject* model = nullptr) {
  auto e = std::make_unique<TGraphicElement>(model);
  e->fGrElementType = kind;
  e->datelem = mesh.Build();
  return e;
}

}  // namespace qw::test
