/*
 * Evaluates a tabulated function and its first two derivatives by Newton divided differences on a
 * moving group of points. SetDataFromArrays stores the points, marks the parts between jumps and
 * drops old differences; SetFileName parses a file and ends in the same call. Compute searches on
 * from the last interval, picks a group of points inside one part, and has BuildDifferences run
 * when that group has changed. The search position and the differences persist between calls, so
 * even a plain evaluation alters the object.
 */
#include "simulation/forces/array_function.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <system_error>

namespace qw {

namespace {

std::string Trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// std::from_chars takes no leading plus, hence the skip. The number must fill the whole trimmed
// text, so "1.5 2" is refused.
bool ParseNumber(const std::string& text, double& value) {
  std::string s = Trimmed(text);
  if (s.empty()) return false;
  const char* first = s.data();
  if (*first == '+') ++first;
  auto [end, ec] = std::from_chars(first, s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

void TArrayFunction::SetOrder(int32_t n) {
  fOrder = std::max(0, n);
  dy.assign(static_cast<size_t>(fOrder), {});
  // Row k needs one entry fewer than the row before it: order 3 gives rows of 3, 2 and 1.
  for (int32_t k = 0; k < fOrder; ++k) dy[static_cast<size_t>(k)].assign(static_cast<size_t>(fOrder - k), 0.0);
  fIndex0 = -1;
  fUsedOrder = -1;
}

void TArrayFunction::SetDataFromArrays(const std::vector<double>& T, const std::vector<double>& X) {
  size_t n = std::min(T.size(), X.size());
  TArray.assign(T.begin(), T.begin() + static_cast<std::ptrdiff_t>(n));
  XArray.assign(X.begin(), X.begin() + static_cast<std::ptrdiff_t>(n));
  Presented = true;
  MarkSides();
  // The new table can lead to the same start and order as the old one, so without this reset
  // Compute would reuse differences of the old values.
  Init();
}

void TArrayFunction::Init() {
  fIndex0 = -1;
  fcIndex = -1;
  fUsedOrder = -1;
}

// Drops the differences but keeps the points; the next Compute builds what it needs again.
void TArrayFunction::Clear() {
  dy.clear();
  fIndex0 = -1;
  fUsedOrder = -1;
}

// Arguments 0, 1, 1, 2 give starts 0, 0, 2, 2 and ends 1, 1, 3, 3: two parts that share no point.
void TArrayFunction::MarkSides() {
  const int32_t m = Count();
  fSideStart.assign(static_cast<size_t>(m), 0);
  fSideEnd.assign(static_cast<size_t>(m), m - 1);
  for (int32_t i = 1; i < m; ++i)
    fSideStart[static_cast<size_t>(i)] =
        TArray[static_cast<size_t>(i)] == TArray[static_cast<size_t>(i) - 1] ? i : fSideStart[static_cast<size_t>(i) - 1];
  for (int32_t i = m - 2; i >= 0; --i)
    fSideEnd[static_cast<size_t>(i)] =
        TArray[static_cast<size_t>(i) + 1] == TArray[static_cast<size_t>(i)] ? i : fSideEnd[static_cast<size_t>(i) + 1];
}

void TArrayFunction::BuildDifferences(int32_t start, int32_t n) {
  if (static_cast<int32_t>(dy.size()) < n) SetOrder(std::max(fOrder, n));
  const double* t = TArray.data() + start;
  const double* x = XArray.data() + start;
  // the part of the table has no equal arguments: no difference divides by zero
  for (int32_t j = 0; j < n; ++j) dy[0][static_cast<size_t>(j)] = (x[j + 1] - x[j]) / (t[j + 1] - t[j]);
  // Points (0, 0), (1, 1), (3, 9) have slopes 1 and 4, so the second-order difference is (4 - 1) /
  // (3 - 0) = 1.
  for (int32_t k = 1; k < n; ++k)
    for (int32_t j = 0; j < n - k; ++j)
      dy[static_cast<size_t>(k)][static_cast<size_t>(j)] =
          (dy[static_cast<size_t>(k) - 1][static_cast<size_t>(j) + 1] - dy[static_cast<size_t>(k) - 1][static_cast<size_t>(j)]) /
          (t[j + k + 1] - t[j]);
  fIndex0 = start;
  fUsedOrder = n;
  ++fBuilds;
}

void TArrayFunction::Compute(double X, int32_t Flags, double& Y, double& dY, double& d2Y) {
  const int32_t m = Count();
  if (!Presented || m == 0) {
    Y = dY = d2Y = 0.0;
    return;
  }
  if (static_cast<int32_t>(fSideStart.size()) != m) MarkSides();
  // the interval that holds X, searched on from the last one
  fcIndex = std::clamp(fcIndex, -1, std::max(0, m - 2));
  while (fcIndex > 0 && TArray[static_cast<size_t>(fcIndex)] > X) --fcIndex;
  while (fcIndex < m - 2 && TArray[static_cast<size_t>(fcIndex) + 1] < X) ++fcIndex;
  // at a jump's own argument the side after it holds, whichever way the search came
  while (fcIndex + 2 < m && TArray[static_cast<size_t>(fcIndex) + 1] == X && TArray[static_cast<size_t>(fcIndex) + 2] == X)
    ++fcIndex;
  int32_t at = std::max(fcIndex, 0);
  // a jump (an interval of zero length) belongs to the side after it
  if (at + 1 < m && TArray[static_cast<size_t>(at) + 1] == TArray[static_cast<size_t>(at)]) at = std::min(at + 1, m - 1);
  // For arguments 0, 1, 1, 2 and X = 1 the search stops on the jump, at becomes 2, and points 2 to
  // 3 give the value after it.
  const int32_t ps = fSideStart[static_cast<size_t>(at)];
  const int32_t pe = fSideEnd[static_cast<size_t>(at)];
  const int32_t n = std::min(fOrder, pe - ps);
  // Centres the n + 1 points on the interval, then pushes them back inside the part. With ten
  // points and n = 5, interval 4 uses points 2 to 7, while interval 0 uses 0 to 5. A single point
  // gives n = 0, a constant.
  const int32_t start = std::clamp(fcIndex - n / 2, ps, pe - n);
  if (start != fIndex0 || n != fUsedOrder) BuildDifferences(start, n);

  // Newton form: products of (X - T) and their first and second derivatives
  double p = 1.0, q = 0.0, r = 0.0;
  double y = XArray[static_cast<size_t>(start)], d1 = 0.0, d2 = 0.0;
  for (int32_t k = 0; k < n; ++k) {
    const double dx = X - TArray[static_cast<size_t>(start + k)];
    // r, q and p must be updated in this order, since r needs the old q and q the old p. The three
    // points of the example in BuildDifferences give 4, 4 and 2 at X = 2, as for X squared.
    r = r * dx + 2.0 * q;
    q = q * dx + p;
    p = p * dx;
    const double c = dy[static_cast<size_t>(k)][0];
    y += p * c;
    d1 += q * c;
    d2 += r * c;
  }
  if (Flags & kValue) Y = y;
  if (Flags & kFirst) dY = d1;
  if (Flags & kSecond) d2Y = d2;
}

double TArrayFunction::Value(double X) {
  double y = 0.0, d1 = 0.0, d2 = 0.0;
  Compute(X, kValue, y, d1, d2);
  return y;
}

void TArrayFunction::ComputeArray(std::vector<double>& Ts, std::vector<double>& Xs, int32_t N) {
  if (N <= 0) return;
  Ts.assign(static_cast<size_t>(N), FirstT());
  Xs.assign(static_cast<size_t>(N), FirstX());
  if (N > 1 && Count() > 1) {
    const double dt = (LastT() - FirstT()) / (N - 1);
    for (int32_t i = 0; i < N; ++i) {
      Ts[static_cast<size_t>(i)] = FirstT() + i * dt;
      Xs[static_cast<size_t>(i)] = Value(Ts[static_cast<size_t>(i)]);
    }
  }
}

void TArrayFunction::GetXYByS(double s, double& t, double& x) {
  t = FirstT() + s * (LastT() - FirstT());
  x = Value(t);
}

// The small addend keeps the division finite for an empty or one-point table; it also leaves the
// result at LastT slightly below 1.
double TArrayFunction::GetS(double t) const { return (t - FirstT()) / ((LastT() - FirstT()) + 1e-10); }

void TArrayFunction::SetFileName(const std::string& path) {
  fFileName = path;
  SetOrder(5);
  // Cleared first, so that every early return below leaves Compute answering zeros.
  Presented = false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (lines.size() > 2) {
    size_t a = 0;
    while (a < lines.size() && !lines[a].empty() && lines[a][0] == '%') ++a;
    size_t b = lines.size();
    while (b > a && Trimmed(lines[b - 1]).empty()) --b;
    lines = std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(a),
                                     lines.begin() + static_cast<std::ptrdiff_t>(b));
  }
  std::vector<double> T, X;
  if (lines.size() > 2) {
    for (const std::string& raw : lines) {
      if (!raw.empty() && raw[0] == '%') continue;
      std::string line = Trimmed(raw);
      size_t blank = line.find_first_of(" \t");
      if (blank == std::string::npos) continue;
      double t = 0.0, x = 0.0;
      // One unreadable number abandons the file, and a third column counts as unreadable. Lines
      // without a blank were skipped above.
      if (!ParseNumber(line.substr(0, blank), t) || !ParseNumber(line.substr(blank + 1), x)) return;
      T.push_back(t);
      X.push_back(x);
    }
  }
  SetDataFromArrays(T, X);
}

}  // namespace qw
