#pragma once
// The few complex-number operations of the linear analysis, on a plain record.
#include <cmath>

namespace qw {

struct TComplex {
  double Re = 0, Im = 0;
};

inline void ComplexMake(TComplex& Z, double Re, double Im) {
  Z.Re = Re;
  Z.Im = Im;
}

// Z := 1/Z
inline void ComplexInvert(TComplex& Z) {
  double n = Z.Re * Z.Re + Z.Im * Z.Im;
  Z.Re = Z.Re / n;
  Z.Im = -Z.Im / n;
}

inline double ComplexAbs(const TComplex& Z) { return std::hypot(Z.Re, Z.Im); }

// (ReA + i ImA) / (ReB + i ImB)
inline void ComplexDivParts(double ReA, double ImA, double ReB, double ImB, double& Re,
                            double& Im) {
  double n = ReB * ReB + ImB * ImB;
  double re = (ReA * ReB + ImA * ImB) / n;
  double im = (ImA * ReB - ReA * ImB) / n;
  Re = re;
  Im = im;
}

// (Re + i Im) := (Re + i Im)(Re2 + i Im2)
inline void ComplexMulBy(double& Re, double& Im, double Re2, double Im2) {
  double re = Re * Re2 - Im * Im2;
  double im = Re * Im2 + Im * Re2;
  Re = re;
  Im = im;
}

}  // namespace qw
