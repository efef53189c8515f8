/*
 * Keeps a list of contours that it owns and turns them into sample points for further work.
 * OptimizePoints chooses curve parameters, denser where a contour bends more; GetPointsToSkin
 * brings them to equal counts across contours, and SectionParameters makes polygons of them to sum
 * area and second moments. GetInterpolatedValue blends the y values of neighbouring contours.
 * BuildFacet works on a single contour and derives a sloping band along it, both in plan and
 * unrolled flat.
 */
#include "foundation/contours/continuum_list.h"

#include <algorithm>
#include <cmath>

#include "foundation/contours/contour_util.h"
#include "foundation/messages.h"
#include "foundation/plane_geometry.h"
#include "foundation/qw_exception.h"
#include "foundation/small_numerics.h"

namespace qw {

using contour_detail::TWorkVector;

std::unique_ptr<TCustomContinuum> CreateCustomContinuum() {
  return std::make_unique<TCustomContinuum>();
}

// Emptied here, while this class's Notify, which deletes the items, can still be reached; in a
// base destructor it no longer could.
TContinuumList::~TContinuumList() { Clear(); }

// Enforces type and ownership. An item of another type is taken out again without being deleted,
// so it still belongs to the caller; an item leaving with lnDeleted is destroyed here.
void TContinuumList::Notify(TObject* Item, TListNotification Action) {
  if (Action == lnAdded && !dynamic_cast<TCustomContinuum*>(Item)) {
    // refused: the item goes back to the caller
    TList1<TObject>::Extract(Item);
    std::string msg = GetResText(783);
    throw EListError(msg.empty() ? "Invalid list item" : msg);
  }
  if (Action == lnDeleted) delete Item;
}

// The unchecked cast relies on Notify having refused items of other types.
TCustomContinuum* TContinuumList::GetItem(int32_t I) const {
  return static_cast<TCustomContinuum*>(Items(I));
}

// The list becomes the owner; the returned pointer is just for access and must not be deleted by
// the caller.
TCustomContinuum* TContinuumList::AddNew() {
  std::unique_ptr<TCustomContinuum> c = FItemType();
  TCustomContinuum* p = c.get();
  Add(c.release());
  return p;
}

bool TContinuumList::HasSymbolicPoints() const {
  for (int32_t i = 0; i < Count(); ++i)
    if (GetItem(i)->HasSymbolicPoints()) return true;
  return false;
}

namespace {

// the integral of the absolute curvature over the segment, by 10 samples
double SegmentTurning(TCurve* S) {
  // Leaves out 1% at both ends, so derivatives are not taken at the segment's end points. For a
  // length of 10, e = 0.1, w = 0.98 and the samples run from 0.1 to 8.92. With constant curvature
  // the sum is 98% of the angle turned.
  const double h = S->s2 - S->s1, e = 0.01 * h, w = (h - 2 * e) / 10;
  double sum = 0;
  for (int32_t k = 0; k < 10; ++k) {
    const double t = S->s1 + e + k * w;
    double dx, dy, ddx, ddy;
    S->GetDerivation(1, t, dx, dy);
    S->GetDerivation(2, t, ddx, ddy);
    const double speed = std::hypot(dx, dy);
    // At zero speed the numerator is zero as well, so a divisor of 1 makes the sample add nothing
    // instead of NaN.
    const double den = speed == 0 ? 1 : speed * speed * speed;
    sum += std::fabs(dx * ddy - dy * ddx) / den * w;
  }
  return std::fabs(sum);
}

}  // namespace

// Collects the parameters each contour must have, then shares the rest of MaxCount among the
// curved runs by their turning. MaxCount is raised when it is below the required number, so
// callers can pass 0 to get just the required ones.
void TContinuumList::OptimizePoints(int32_t& MaxCount, std::vector<std::vector<double>>& Params) {
  const int32_t n = Count();
  Params.assign(static_cast<size_t>(n), {});
  std::vector<std::vector<TCurvedRun>> runs(static_cast<size_t>(n));
  std::vector<std::vector<double>> turning(static_cast<size_t>(n));
  int64_t required = 0;
  double total = 0;
  for (int32_t i = 0; i < n; ++i) {
    TCustomContinuum* c = GetItem(i);
    c->CollectOptimizeEntries(Params[i], runs[i]);
    required += static_cast<int64_t>(Params[i].size());
    for (const TCurvedRun& r : runs[i]) {
      double w = 0;
      for (int32_t s = r.First; s <= r.Last; ++s) w += SegmentTurning(c->GetCurve(s));
      turning[i].push_back(w);
      total += w;
    }
  }
  if (MaxCount < required) MaxCount = static_cast<int32_t>(std::min<int64_t>(required, MaxInt));
  const int64_t free = std::min<int64_t>(MaxCount - required, ContourMaxSamples);
  // With no budget left or nothing curved, the required parameters stand alone. The test also
  // keeps total from being a zero divisor.
  if (free <= 0 || !(total > 0)) return;
  for (int32_t i = 0; i < n; ++i) {
    for (size_t k = 0; k < runs[i].size(); ++k) {
      const TCurvedRun& r = runs[i][k];
      // Rounded run by run, so the sum may miss the budget slightly: 10 points over three equally
      // curved runs give 3 each, 9 in all.
      const auto m = static_cast<int32_t>(std::nearbyint(free * turning[i][k] / total));
      // Points fall strictly inside the run: m = 3 between 0 and 8 gives 2, 4 and 6.
      for (int32_t j = 1; j <= m; ++j) Params[i].push_back(r.T1 + (r.T2 - r.T1) * j / (m + 1));
    }
    std::stable_sort(Params[i].begin(), Params[i].end());
  }
}

// Gives the contours matching rows of parameters. Contours made of straight lines with equal
// vertex counts keep their own vertices; otherwise one merged set of relative positions is applied
// to them all.
int32_t TContinuumList::GetPointsToSkin(bool& Resampled, int32_t MaxCount,
                                        std::vector<std::vector<double>>& Params) {
  const int32_t n = Count();
  bool polygons = n > 0;
  for (int32_t i = 0; i < n && polygons; ++i) {
    TCustomContinuum* c = GetItem(i);
    if (c->Count() != GetItem(0)->Count()) polygons = false;
    for (int32_t k = 1; k < c->Count() && polygons; ++k)
      if (!contour_detail::IsLine(c->GetCurve(k))) polygons = false;
  }
  if (polygons) {
    Resampled = false;
    int32_t m = 0;  // vertex parameters only
    OptimizePoints(m, Params);
    return Params.empty() ? 0 : static_cast<int32_t>(Params[0].size());
  }
  Resampled = true;
  // OptimizePoints may raise its argument, so it gets a copy; the budget below must start from the
  // caller's MaxCount.
  int32_t m = MaxCount;
  OptimizePoints(m, Params);
  // every row's relative positions, merged
  std::vector<double> pos;
  for (const std::vector<double>& row : Params) {
    if (row.empty()) continue;
    // Dividing by the row's last parameter makes contours of different length comparable: 0, 5, 10
    // and 0, 20, 40 both become 0, 0.5, 1.
    const double last = row.back();
    for (double t : row) pos.push_back(last != 0 ? t / last : 0);
  }
  std::sort(pos.begin(), pos.end());
  // Near-equal positions from different contours collapse into one. The comparison is with the
  // last kept position, which is why pos must be sorted first.
  std::vector<double> merged;
  for (double p : pos)
    if (merged.empty() || !(RelativeDifference(p, merged.back()) < 0.05)) merged.push_back(p);
  // the end of the rows is kept: a close last position replaces its predecessor
  if (!pos.empty() && merged.size() > 1 && merged.back() != pos.back()) merged.back() = pos.back();
  // the remaining budget spread into the gaps by their widths
  const int64_t budget = std::min<int64_t>(static_cast<int64_t>(MaxCount) -
                                               static_cast<int64_t>(merged.size()),
                                           ContourMaxSamples);
  if (budget > 0 && merged.size() >= 2) {
    const double width = merged.back() - merged.front();
    std::vector<double> filled;
    for (size_t k = 0; k + 1 < merged.size(); ++k) {
      filled.push_back(merged[k]);
      const double g = merged[k + 1] - merged[k];
      // A budget of 10 over the positions 0, 0.3 and 1 puts 3 points into the first gap and 7 into
      // the second.
      const auto share =
          width > 0 ? static_cast<int32_t>(std::nearbyint(budget * g / width)) : 0;
      for (int32_t j = 1; j <= share; ++j) filled.push_back(merged[k] + g * j / (share + 1));
    }
    filled.push_back(merged.back());
    merged.swap(filled);
  }
  for (std::vector<double>& row : Params) {
    // Read before the resize, which would change what back() returns. An empty row becomes all
    // zeros.
    const double last = row.empty() ? 0 : row.back();
    row.resize(merged.size());
    for (size_t k = 0; k < merged.size(); ++k) row[k] = merged[k] * last;
  }
  return static_cast<int32_t>(merged.size());
}

// P is a position along the list: with values 10 and 20 on contours 1 and 2, P = 1.25 gives 12.5.
// Below 0 the first value fades linearly and reaches zero at P = -1; above n - 1 the last value is
// scaled by (P + 1) / n, which is 1 at P = n - 1, so there is no jump.
double TContinuumList::GetInterpolatedValue(double X, double P) {
  const int32_t n = Count();
  if (n == 0) return 0;
  auto y = [&](int32_t k) { return GetItem(k)->Derivation_dYdX(0, X); };
  if (P < 0) return (P + 1) * y(0);
  if (P > n - 1) return (P + 1) / n * y(n - 1);
  // Taken separately because the interpolation below would ask for contour n, which does not
  // exist.
  if (P == n - 1) return y(n - 1);
  const auto i = static_cast<int32_t>(std::trunc(P));
  const double yi = y(i);
  return yi + (P - i) * (y(i + 1) - yi);
}

bool TContinuumList::SectionParameters(int32_t MaxCount, double& A, double& Ixy, double& Iyy,
                                       double& Ixx) {
  A = Ixy = Iyy = Ixx = 0;
  std::vector<std::vector<double>> params;
  OptimizePoints(MaxCount, params);
  // each contour sampled into a polygon (a repeated closing point dropped)
  std::vector<std::unique_ptr<TWorkVector>> xs, ys;
  std::vector<int32_t> counts;
  std::vector<VectRPtr> xp, yp;
  for (int32_t i = 0; i < Count(); ++i) {
    std::vector<double> x, y;
    for (double t : params[i]) {
      double px, py;
      GetItem(i)->Derivations(0, t, px, py);
      if (!x.empty() && px == x.back() && py == y.back()) continue;
      x.push_back(px);
      y.push_back(py);
    }
    if (x.size() > 1 && x.front() == x.back() && y.front() == y.back()) {
      x.pop_back();
      y.pop_back();
    }
    // Fewer than three points enclose no area. After such a skip the polygon index p below no
    // longer equals the contour index.
    if (x.size() < 3) continue;
    const auto m = static_cast<int32_t>(x.size());
    xs.push_back(std::make_unique<TWorkVector>(m));
    ys.push_back(std::make_unique<TWorkVector>(m));
    for (int32_t k = 1; k <= m; ++k) {
      (*xs.back())(k) = x[k - 1];
      (*ys.back())(k) = y[k - 1];
    }
    counts.push_back(m);
    xp.push_back(xs.back()->v);
    yp.push_back(ys.back()->v);
  }
  const std::vector<int32_t> flags = ContourHoleFlags(counts, xp, yp);
  long double a = 0, sxy = 0, sxx = 0, syy = 0;
  for (size_t p = 0; p < counts.size(); ++p) {
    long double pa = 0, psy = 0, psx = 0, psxy = 0, psxx = 0, psyy = 0;
    const int32_t m = counts[p];
    for (int32_t k = 1; k <= m; ++k) {
      // The last vertex is joined to the first, which is why a repeated closing point was dropped
      // above.
      const int32_t l = k == m ? 1 : k + 1;
      AccumulateSectionEdge(pa, psy, psx, psxy, psxx, psyy, xp[p](k), yp[p](k), xp[p](l),
                            yp[p](l));
    }
    // Polygons flagged as holes are subtracted from the sums.
    const long double sgn = flags[p] == 0 ? 1 : -1;
    a += sgn * pa;
    sxy += sgn * psxy;
    sxx += sgn * psxx;
    syy += sgn * psyy;
  }
  A = static_cast<double>(a);
  Ixy = static_cast<double>(sxy);
  // The names cross on purpose: the second moment about the y axis is built from squared x
  // distances, and the other way round.
  Iyy = static_cast<double>(sxx);
  Ixx = static_cast<double>(syy);
  return true;
}

namespace {

struct TPt {
  double x = 0, y = 0;
};

TPt Rotated(TPt d, double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {d.x * c - d.y * s, d.x * s + d.y * c};
}

// Replaces the contour by a closed polygon. The first point is added again at the end, so n points
// become n + 1 vertices; an empty list just clears it.
void FillPolyline(TCustomContinuum& C, const std::vector<TPt>& Pts) {
  C.BeginUpdate();
  C.Clear();
  for (const TPt& p : Pts) {
    auto v = std::make_unique<TLine>(0.0, 0.0);
    v->SetX(p.x);
    v->SetY(p.y);
    C.Add(std::move(v));
  }
  if (!Pts.empty()) {
    auto v = std::make_unique<TLine>(0.0, 0.0);
    v->SetX(Pts.front().x);
    v->SetY(Pts.front().y);
    C.Add(std::move(v));
  }
  C.EndUpdate();
  C.Refresh();
}

}  // namespace

// Samples Self as a closed polygon and fills three contours: Profile with that polygon, Inner with
// the plan view of the band's other edge, and Band with the strip of the given Width unrolled
// flat. Angle is the band's slope against the plan, in radians.
void BuildFacet(TCustomContinuum& Self, int32_t MaxCount, TCustomContinuum& Profile, double Width,
                double Angle, TCustomContinuum& Band, TCustomContinuum& Inner) {
  std::vector<double> params;
  Self.OptimizePoints(MaxCount, params);
  // Removes equal neighbours, which would give chords of zero length and a division by zero below.
  params.erase(std::unique(params.begin(), params.end()), params.end());
  std::vector<TPt> p;
  for (double t : params) {
    TPt q;
    Self.Derivations(0, t, q.x, q.y);
    p.push_back(q);
  }
  if (p.size() > 1 && p.back().x == p.front().x && p.back().y == p.front().y) p.pop_back();
  const size_t n = p.size();
  if (n < 3) {
    FillPolyline(Profile, {});
    FillPolyline(Band, {});
    FillPolyline(Inner, {});
    return;
  }
  constexpr double pi = 3.14159265358979323846;
  // per sample: half interior angle h, outgoing chord length L, incoming unit chord u
  std::vector<double> h(n), L(n), g(n);
  std::vector<TPt> u(n);
  for (size_t i = 0; i < n; ++i) {
    const TPt a = p[(i + n - 1) % n], b = p[i], c = p[(i + 1) % n];
    const double lu = std::hypot(b.x - a.x, b.y - a.y), lv = std::hypot(c.x - b.x, c.y - b.y);
    u[i] = {(b.x - a.x) / lu, (b.y - a.y) / lu};
    const TPt v{(c.x - b.x) / lv, (c.y - b.y) / lv};
    L[i] = lv;
    // Signed turn from the incoming to the outgoing chord, positive to the left. A
    // counter-clockwise square has pi/2 at each corner, so h = pi/4; run clockwise, it has h =
    // -pi/4.
    const double theta = std::atan2(u[i].x * v.y - u[i].y * v.x, u[i].x * v.x + u[i].y * v.y);
    h[i] = theta > 0 ? (pi - theta) / 2 : -(pi + theta) / 2;
    const double sh = std::sin(h[i]), sa = std::sin(Angle), ca = std::cos(Angle);
    // Sine of the half angle after unrolling. At Angle = 0 it equals sin(h), so the corner keeps
    // its shape; a square corner at a slope of 60 degrees opens from 45 to about 63.4. The clamp
    // catches rounding just past 1, where asin would give NaN.
    const double r = sh / std::sqrt(sh * sh * sa * sa + ca * ca);
    g[i] = std::asin(std::clamp(r, -1.0, 1.0));
  }
  // plan view of the inner edge
  const double d = Width * std::cos(Angle);
  std::vector<TPt> inner(n);
  for (size_t i = 0; i < n; ++i) {
    const TPt w = Rotated(u[i], pi - h[i]);
    // Dividing by the sine puts the new corner at distance d from both chords. For negative h, k
    // and the direction change sign together, so the edge stays on the left of travel: inside for
    // a counter-clockwise contour.
    const double k = d / std::sin(h[i]);
    inner[i] = {p[i].x + k * w.x, p[i].y + k * w.y};
  }
  // developed strip: the first edge chord by chord, the second edge along the
  // developed bisectors
  std::vector<TPt> e(n + 1), dir(n + 1);
  e[0] = p[0];
  dir[0] = {(p[1].x - p[0].x) / L[0], (p[1].y - p[0].y) / L[0]};
  for (size_t i = 0; i < n; ++i) {
    e[i + 1] = {e[i].x + L[i] * dir[i].x, e[i].y + L[i] * dir[i].y};
    // The unrolled chord turns by pi - 2g: with g = pi/4 this is pi/2, the corner of a flat
    // square.
    dir[i + 1] = Rotated(dir[i], pi - 2 * g[(i + 1) % n]);
  }
  std::vector<TPt> band(e);
  // Walks the second edge backwards from n to 0, so both edges join into one outline of 2(n + 1)
  // points. Testing before the decrement lets the unsigned counter reach 0 without wrapping.
  for (size_t k = n + 1; k-- > 0;) {
    const double gi = g[k % n];
    const TPt w = Rotated(dir[k], gi);
    // Length along the bisector that leaves the second edge at distance Width from the first.
    const double s = Width / std::sin(gi);
    band.push_back({e[k].x + s * w.x, e[k].y + s * w.y});
  }
  FillPolyline(Profile, p);
  FillPolyline(Band, band);
  FillPolyline(Inner, inner);
}

}  // namespace qw
