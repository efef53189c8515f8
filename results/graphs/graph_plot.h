#pragma once
// From values to pixels: the mapping of a plot field, the clipping of a
// segment to it and the polylines and markers of a curve.
#include <cstdint>
#include <functional>

#include "results/graphs/graph_axis.h"

namespace qw {

// the plot field of one drawing and the ranges it shows
struct TPlotMapping {
  int32_t L = 0, T = 0, PW = 1, PH = 1;
  double XMin = 0, XMax = 1, YMin = 0, YMax = 1;
  bool LogX = false, LogY = false;
  double Clamp = 10000;  // pixel offsets beyond this are cut

  // pixel of a value pair; false for a pair that is not a finite number
  bool Map(double x, double y, TGraphPoint& P) const;
  TGraphRect Field() const { return {L, T, L + PW, T + PH}; }
};

// clips P1-P2 to Field (ends rounded to the nearest pixel); false
// when nothing is visible; the ends keep their order
bool ClipLine(TGraphPoint& P1, TGraphPoint& P2, const TGraphRect& Field);

// the polylines and markers of one curve: polylines of up to 1000 points,
// points on the pixel of the previous one dropped, segments cut at the field
struct TCurveTrace {
  const float* X = nullptr;
  const float* Y = nullptr;
  size_t Count = 0;
  bool HasMarker = false;
  bool MarkedLine = false;
  int32_t MarkerSpacing = 25;  // D: least distance of markers on a marked line
  std::function<void(const TGraphPoint* Points, int32_t N)> Polyline;
  std::function<void(TGraphPoint P)> Marker;
};
void TraceCurve(const TPlotMapping& M, const TCurveTrace& C);

// marker spacing of a plot width
int32_t MarkerSpacing(int32_t PW);

}  // namespace qw
