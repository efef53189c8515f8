/*
 * Turns the value pairs of a curve into pixel polylines and markers. TraceCurve maps the pairs
 * with TPlotMapping::Map, cuts the segment between neighbouring pixels with ClipLine and gathers
 * the visible ends in a buffer that goes out through the Polyline callback. The buffer is emptied
 * wherever the visible line breaks, so one curve can give several polylines.
 */
#include "results/graphs/graph_plot.h"

#include <cmath>
#include <vector>

namespace qw {

bool TPlotMapping::Map(double x, double y, TGraphPoint& P) const {
  if (LogX) x = SafeLog10(x);
  if (LogY) y = SafeLog10(y);
  double px = (x - XMin) * PW / (XMax - XMin);
  double py = (YMax - y) * PH / (YMax - YMin);
  if (std::isnan(px) || std::isnan(py)) return false;
  px = std::fmax(-Clamp, std::fmin(Clamp, px));
  py = std::fmax(-Clamp, std::fmin(Clamp, py));
  P.X = GraphRound(px) + L;
  P.Y = GraphRound(py) + T;
  return true;
}

bool ClipLine(TGraphPoint& P1, TGraphPoint& P2, const TGraphRect& F) {
  // the cuts in doubles, rounded once at the end: cutting x and then y in
  // integers moved a steep end by up to two pixels
  double x1, y1, x2, y2;
  bool swapped = P1.X > P2.X;
  if (swapped) {
    x1 = P2.X, y1 = P2.Y, x2 = P1.X, y2 = P1.Y;
  } else {
    x1 = P1.X, y1 = P1.Y, x2 = P2.X, y2 = P2.Y;
  }
  const double L = F.Left, R = F.Right, T = F.Top, B = F.Bottom;
  // From here x1 <= x2, so past the return x2 - x1 is above zero. With L=0 the line
  // (-10,0)-(10,20) starts at y = 20 - 20*10/20 = 10.
  if (x1 < L) {
    if (x2 <= L) return false;
    y1 = y2 + (y1 - y2) * (x2 - L) / (x2 - x1);
    x1 = L;
  }
  if (x2 > R) {
    if (x1 >= R) return false;
    y2 = y2 + (x2 - R) * (y1 - y2) / (x2 - x1);
    x2 = R;
  }
  // now by y, the end with the smaller y first
  bool swappedY = y1 > y2;
  if (swappedY) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (y1 < T) {
    if (y2 < T) return false;
    x1 = x1 + (x2 - x1) * (T - y1) / (y2 - y1);
    y1 = T;
  }
  if (y2 > B) {
    if (y1 > B) return false;
    x2 = x1 + (B - y1) * (x2 - x1) / (y2 - y1);
    y2 = B;
  }
  if (swappedY) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (swapped) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  P1 = {GraphRound(x1), GraphRound(y1)};
  P2 = {GraphRound(x2), GraphRound(y2)};
  return true;
}

// A fiftieth of the width, but at least 25: 1000 gives 25, 2000 gives 40.
int32_t MarkerSpacing(int32_t PW) {
  double d = PW / 50.0;
  return d > 25 ? GraphRound(d) : 25;
}

void TraceCurve(const TPlotMapping& M, const TCurveTrace& C) {
  if (C.Count == 0) return;
  const TGraphRect F = M.Field();
  int32_t lmx = -1, lmy = -1;
  bool haveMarker = false;
  auto marker = [&](TGraphPoint p) {
    if (C.Marker) C.Marker(p);
    lmx = p.X;
    lmy = p.Y;
    haveMarker = true;
  };

  // markers alone
  if (C.HasMarker && !C.MarkedLine) {
    for (size_t i = 0; i < C.Count; i++) {
      TGraphPoint p;
      if (M.Map(C.X[i], C.Y[i], p) && PointInRect(p, F)) marker(p);
    }
    return;
  }

  std::vector<TGraphPoint> buf;
  buf.reserve(1000);
  auto flush = [&](size_t least) {
    // A single point makes no line, so flush(1) drops it.
    if (buf.size() > least && C.Polyline) C.Polyline(buf.data(), static_cast<int32_t>(buf.size()));
    buf.clear();
  };
  const double D2 = double(C.MarkerSpacing) * C.MarkerSpacing;

  TGraphPoint P;
  bool haveP = false;
  for (size_t i = 0; i < C.Count; i++) {
    TGraphPoint A;
    // a point that is not a number breaks the line
    if (!M.Map(C.X[i], C.Y[i], A)) {
      flush(1);
      haveP = false;
      continue;
    }
    if (!haveP) {
      P = A;
      haveP = true;
      if (C.HasMarker && PointInRect(P, F)) marker(P);
      continue;
    }
    if (A.X == P.X && A.Y == P.Y) continue;
    TGraphPoint s = P, e = A;
    if (ClipLine(s, e, F)) {
      if (C.MarkedLine && PointInRect(e, F)) {
        double dx = e.X - lmx, dy = e.Y - lmy;
        if (!haveMarker || dx * dx + dy * dy >= D2) marker(e);
      }
      // After a full buffer the next segment starts at the last point sent, which joins the two
      // polylines.
      if (buf.empty()) buf.push_back(s);
      buf.push_back(e);
      bool moved = e.X != A.X || e.Y != A.Y;
      // the next polyline starts at the clipped start of its first segment
      if (buf.size() >= 1000 || moved) flush(1);
    } else {
      flush(1);
    }
    // The uncut pixel is kept, so that the next segment has its true slope.
    P = A;
  }
  flush(1);
}

}  // namespace qw
