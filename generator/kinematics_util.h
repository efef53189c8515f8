#pragma once
// Small helpers of the kinematic derivation: sums, products, scaled copies
// and optimised or reduced vectors of polynomials. Results are new; the
// arguments stay as they were unless the name says "Into" or "Add".
#include "generator/generator_data.h"
#include "generator/polynomial.h"

namespace qw::kin {

inline ReihePtr Mul(const Reihe* a, const Reihe* b) {
  ReihePtr r = nullptr;
  MulPoly(a, b, r);
  return r;
}
// acc += p (p consumed)
inline void AddInto(ReihePtr& acc, ReihePtr& p) { MergePoly(acc, p, acc); }
inline void AddInto(Coordin_& acc, Coordin_& v) {
  for (int i = 1; i <= 3; ++i) AddInto(acc[i], v[i]);
}
// acc += a * b
inline void AddProductTo(ReihePtr& acc, const Reihe* a, const Reihe* b) {
  ReihePtr p = Mul(a, b);
  AddInto(acc, p);
}
inline Coordin_ Copy(const Coordin_& v) { return {nullptr, CopyPoly(v[1]), CopyPoly(v[2]), CopyPoly(v[3])}; }
inline TransMatr Copy(const TransMatr& m) {
  TransMatr r{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) r[i][j] = CopyPoly(m[i][j]);
  return r;
}
inline Coordin_ Sum(const Coordin_& a, const Coordin_& b) {
  Coordin_ r{};
  for (int i = 1; i <= 3; ++i) AddPoly(a[i], b[i], r[i]);
  return r;
}
inline Coordin_ Scaled(const Coordin_& v, const Reihe* s) {
  Coordin_ r{};
  for (int i = 1; i <= 3; ++i) MulPoly(v[i], s, r[i]);
  return r;
}
inline TransMatr Identity() {
  TransMatr m{};
  for (int i = 1; i <= 3; ++i) m[i][i] = MakePoly(0, 0, 1.0);
  return m;
}
inline void Move(Coordin_& src, Coordin_& dst) {
  FreeVec3(dst);
  dst = src;
  src = {};
}
inline void Move(TransMatr& src, TransMatr& dst) {
  FreeMat3(dst);
  dst = src;
  src = {};
}
void Optimize(Coordin_& v);
void Optimize(TransMatr& m);
void Reduce(Coordin_& v);
void Reduce(TransMatr& m);

}  // namespace qw::kin
