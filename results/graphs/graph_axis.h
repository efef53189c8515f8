#pragma once
// The axis of a graph window, its tick step and label exponent, and the small
// shared routines of the graph windows (array extremes, pairs in an x range,
// rectangles, a safe logarithm, the standard colour table).
#include <cstdint>

#include "foundation/open_arrays.h"

namespace qw {

enum TOrientation { orVertical, orHorizontal };

// rounding of the graph code: halves go to the even neighbour
int32_t GraphRound(double v);

class TGraphAxis;

// the window side of an axis: the square-mode adjustment of the other axis
class TAxisOwner {
 public:
  virtual ~TAxisOwner() = default;
  virtual void CalcAxisBoundaries(TOrientation ChangedAxis) = 0;
};

// results of CalcAxisStep
struct TAxisStep {
  double Step = 0.2;
  int32_t Exponent = 0;
  int32_t Power = 0;
  int32_t Multiplier = 1;
};

class TGraphAxis {
 public:
  explicit TGraphAxis(TAxisOwner* AGraphWindow = nullptr);
  virtual ~TGraphAxis() = default;

  virtual double GetMax() const { return fMax; }
  virtual double GetMin() const { return fMin; }
  // guarded setters: the range never turns empty or inverted
  virtual void SetMax(double Value);
  virtual void SetMin(double Value);

  double Min() const { return GetMin(); }
  double Max() const { return GetMax(); }
  double Delta() const { return fMax - fMin; }
  void Move(double aDelta);
  void Save();
  void Restore();
  void SetRanges(double CMin, double CMax, bool UpdateAxisBoundaries);

  // tick step of this axis for Pixels pixels of plot field (Range: the axis
  // range, Scale: pixels per unit; both are work variables); false when
  // the range or the scale is not a finite number, Result unchanged then
  bool CalcAxisStep(bool& AutoStep, int32_t Pixels, double ManualStep, double& Range,
                    double& Scale, TAxisStep& Result) const;

  bool LogarithmicScale = false;
  TOrientation Orientation = orHorizontal;
  TAxisOwner* fGraphWindow = nullptr;

 private:
  void NotifyOther();
  double fTMin = 0, fTMax = 1;
  double fMin = 0, fMax = 1;
  bool fWasTMinMax = false;
};

float MinOfSingleArray(const TSingleArray* A);
float MaxOfSingleArray(const TSingleArray* A);
bool IsEmptySingleArray(const TSingleArray* A);
void SelectPairsInRange(const TSingleArray* X, const TSingleArray* Y, TSingleArray& OutX,
                        TSingleArray& OutY, double Lo, double Hi);

struct TGraphPoint {
  int32_t X = 0, Y = 0;
};
struct TGraphRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};
bool PointInRect(TGraphPoint P, const TGraphRect& R);
bool RectInRect(const TGraphRect& A, const TGraphRect& B);

double SafeLog10(double X);

// colours are 0x00BBGGRR (red in the low byte)
using TGraphColor = uint32_t;
extern const TGraphColor StandardColors[16];
bool IsStandardColor(TGraphColor C);
int32_t ColorToImageIndex(TGraphColor C);
TGraphColor NextCurveColor(TGraphColor C);
void SwapValues(int32_t& A, int32_t& B);

}  // namespace qw
