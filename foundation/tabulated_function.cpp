/*
 * Evaluates a table of points and its derivatives with a Newton polynomial through a sliding
 * window of points. Loading fills TArray and XArray and drops the cached differences, while
 * SetOrder sizes the work arrays. Compute moves the window from where the last call left it and
 * rebuilds the divided differences only when the window's start changes. Code that edits the table
 * directly must therefore set fIndex0 to -1, or old differences stay in use. Compute writes to
 * members, so concurrent calls on one object need a lock.
 */
#include "foundation/tabulated_function.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "foundation/number_lists.h"
#include "foundation/text_utils.h"
#include "platform/files.h"

namespace qw {

namespace {

// shortest general form with up to 15 significant digits
std::string Format15(double x) {
  // 64 characters hold a sign, 15 digits, a point and a three-digit exponent with room to spare;
  // to_chars ignores the locale.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 15);
  return std::string(buf, r.ptr);
}

}  // namespace

TInterpolationFinction::TInterpolationFinction() = default;

void TInterpolationFinction::SetOrder(int32_t N) {
  if (N < 0) N = 0;
  fOrder = N;
  Clear();
  // Row k holds N - k differences, since each order needs one more point: N = 5 gives rows of 5,
  // 4, 3, 2 and 1.
  dy.resize(static_cast<size_t>(N));
  for (int32_t k = 0; k < N; ++k) dy[static_cast<size_t>(k)].assign(static_cast<size_t>(N - k), 0.0);
  dx.assign(static_cast<size_t>(N), 0.0);
  abg[0].assign(static_cast<size_t>(N) + 1, 0.0);
  abg[1].assign(static_cast<size_t>(std::max(N, 1)), 0.0);
  abg[2].assign(static_cast<size_t>(std::max(N, 1)), 0.0);
  // Seeds for Compute, whose recurrences write only from index 1 up: the empty product is 1, the
  // slope of (CX - t0) is 1, and the second derivative of (CX - t0)(CX - t1) is 2.
  abg[0][0] = 1;
  abg[1][0] = 1;
  abg[2][0] = 2;
  // the divided differences were released with the old arrays
  fIndex0 = -1;
}

void TInterpolationFinction::Clear() {
  for (TDoubleArray& a : abg) TDoubleArray().swap(a);
  std::vector<TDoubleArray>().swap(dy);
  fIndex0 = -1;
}

void TInterpolationFinction::Init() {
  fcIndex = -1;
  fIndex0 = -1;
}

void TInterpolationFinction::SetDataFromArrays(const TDoubleArray* arrx, const TDoubleArray* arry) {
  // A refused call keeps the old points but marks them unusable, so Compute returns 0. The order
  // is not set here; with fOrder 0, Compute returns the value of a single table point.
  Presented = false;
  if (!arrx || !arry || arrx->size() <= 1 || arrx->size() != arry->size()) return;
  TArray = *arrx;
  XArray = *arry;
  Presented = true;
  Init();
}

void TInterpolationFinction::SetDataFromSingleArrays(const TSingleArray* arrx,
                                                     const TSingleArray* arry) {
  Presented = false;
  if (!arrx || !arry || arrx->size() <= 1 || arrx->size() != arry->size()) return;
  TArray.assign(arrx->begin(), arrx->end());
  XArray.assign(arry->begin(), arry->end());
  Presented = true;
  Init();
}

bool TInterpolationFinction::LoadFromFile(const std::string& FileName, std::string* Error) {
  // the table is read aside: a file that is refused changes nothing
  std::string why;
  TDoubleArray t, x;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(FileName, ec)) {
    why = "Table file \"" + FileName + "\" not found";
  } else {
    std::string bytes;
    if (!platform::ReadWholeFile(FileName, bytes)) {
      why = "Table file \"" + FileName + "\" cannot be read";
    } else {
      std::vector<std::string> lines = SplitTextLines(DecodeText(bytes));
      if (lines.size() <= 2) {
        why = "Table file \"" + FileName + "\" has fewer than three lines";
      } else {
        LinesToXYArrays(lines, t, x, ' ');
        if (t.size() < 2) {
          why = "Table file \"" + FileName + "\" has fewer than two lines of two numbers";
        } else {
          // Equal neighbours pass, because DividedDifferences handles a zero step. The scan stops
          // at the first descent and reports its point counted from 1.
          for (size_t i = 1; i < t.size() && why.empty(); ++i)
            if (t[i] < t[i - 1])
              why = "Table file \"" + FileName + "\": the arguments do not ascend at point " +
                    IntToStr(static_cast<int32_t>(i) + 1);
        }
      }
    }
  }
  if (!why.empty()) {
    if (Error) *Error = why;
    return false;
  }
  SetOrder(5);
  fFileName = FileName;
  TArray = std::move(t);
  XArray = std::move(x);
  Init();
  Presented = true;
  if (Error) Error->clear();
  return true;
}

bool TInterpolationFinction::ReadFromString(const std::string& s) {
  // every blank, tab and line end separates numbers
  std::string t = s;
  for (char& c : t)
    if (static_cast<unsigned char>(c) <= ' ') c = ' ';
  TDoubleArray a;
  StrToDoubleArray(t, a, ' ');
  TArray.clear();
  XArray.clear();
  // An unpaired last number is dropped: 1 2 3 4 5 gives (1, 2) and (3, 4), too few to be present.
  // Unlike LoadFromFile, a failed read has already replaced the old table.
  for (size_t i = 0; i + 1 < a.size(); i += 2) {
    TArray.push_back(a[i]);
    XArray.push_back(a[i + 1]);
  }
  fIndex0 = -1;
  Presented = Count() > 2;
  return Presented;
}

std::string TInterpolationFinction::Save(std::vector<std::string>* Lines) const {
  std::vector<std::string> lines;
  size_t m = std::min(TArray.size(), XArray.size());
  lines.reserve(m);
  for (size_t i = 0; i < m; ++i) lines.push_back("  " + Format15(TArray[i]) + " " + Format15(XArray[i]));
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\r\n";
    text += lines[i];
  }
  if (Lines) *Lines = std::move(lines);
  return text;
}

void TInterpolationFinction::DividedDifferences(int32_t s, int32_t n) {
  const double* t = TArray.data() + s;
  const double* x = XArray.data() + s;
  // Each row is built from the one before it, so k must ascend. Points (0, 0), (1, 1), (3, 9) give
  // row 0 = 1, 4 and row 1 = (4 - 1) / (3 - 0) = 1.
  for (int32_t k = 0; k < n; ++k) {
    TDoubleArray& row = dy[static_cast<size_t>(k)];
    for (int32_t j = 0; j < n - k; ++j) {
      double h = t[j + k + 1] - t[j];
      if (h == 0)
        row[static_cast<size_t>(j)] = 0;  // repeated arguments
      else if (k == 0)
        row[static_cast<size_t>(j)] = (x[j + 1] - x[j]) / h;
      else
        row[static_cast<size_t>(j)] =
            (dy[static_cast<size_t>(k - 1)][static_cast<size_t>(j + 1)] -
             dy[static_cast<size_t>(k - 1)][static_cast<size_t>(j)]) /
            h;
    }
  }
}

void TInterpolationFinction::Compute(double CX, double& Value, double& dValue, double& ddValue,
                                     int32_t cType) {
  const int32_t m = static_cast<int32_t>(std::min(TArray.size(), XArray.size()));
  if (!Presented || m < 1) {
    Value = dValue = ddValue = 0;
    return;
  }
  fCurrentX = CX;
  // a table of fewer than fOrder+1 points takes the order it can carry
  const int32_t n = std::max(0, std::min(fOrder, m - 1));
  if (abg[0].size() < static_cast<size_t>(fOrder) + 1 || dy.size() < static_cast<size_t>(fOrder) ||
      dx.size() < static_cast<size_t>(fOrder))
    SetOrder(fOrder);  // the work arrays were released
  // the search state may come from a longer table
  fcIndex = std::clamp(fcIndex, -1, m - 1);

  // the interval that holds CX, then the window of n+1 points around it
  while (fcIndex > 0 && TArray[static_cast<size_t>(fcIndex)] > CX) --fcIndex;
  while (fcIndex < m - 2 && TArray[static_cast<size_t>(fcIndex) + 1] < CX && fcIndex < m - n / 2)
    ++fcIndex;
  int32_t s = fcIndex - n / 2;
  // The window s..s+n must not pass point m - 1. With m = 10, n = 5 and CX beyond the table,
  // fcIndex stops at 8 and s starts at 6; two steps bring s to 4, so points 4..9 are used.
  while (s >= m - n) {
    --s;
    --fcIndex;
  }
  s = std::max(s, 0);
  if (s != fIndex0) {
    DividedDifferences(s, n);
    fIndex0 = s;
  }

  // Newton form: x(s) + sum of dy(k, 0) times the products of (CX - t(s+i))
  TDoubleArray& a0 = abg[0];
  TDoubleArray& a1 = abg[1];
  TDoubleArray& a2 = abg[2];
  for (int32_t i = 0; i < n; ++i)
    dx[static_cast<size_t>(i)] = CX - TArray[static_cast<size_t>(s + i)];
  // a0[k] is the product of the first k entries of dx. By the product rule, a1[k] below is the
  // first derivative of a0[k + 1] and a2[k] the second derivative of a0[k + 2], hence the shifted
  // dx indices.
  for (int32_t k = 1; k <= n; ++k)
    a0[static_cast<size_t>(k)] = a0[static_cast<size_t>(k - 1)] * dx[static_cast<size_t>(k - 1)];
  if (cType > 0)
    for (int32_t k = 1; k <= n - 1; ++k)
      a1[static_cast<size_t>(k)] =
          a1[static_cast<size_t>(k - 1)] * dx[static_cast<size_t>(k)] + a0[static_cast<size_t>(k)];
  if (cType > 1)
    for (int32_t k = 1; k <= n - 2; ++k)
      a2[static_cast<size_t>(k)] = a2[static_cast<size_t>(k - 1)] * dx[static_cast<size_t>(k + 1)] +
                                   2 * a1[static_cast<size_t>(k)];

  // Points (0, 0), (1, 1), (3, 9) with n = 2 and CX = 2 give 0 + 2 * 1 + 2 * 1 = 4, a slope of 1 +
  // 3 * 1 = 4 and a second derivative of 2 * 1 = 2, as for t squared.
  double v = XArray[static_cast<size_t>(s)];
  for (int32_t k = 0; k < n; ++k) v += a0[static_cast<size_t>(k + 1)] * dy[static_cast<size_t>(k)][0];
  Value = v * nFactor;
  if (cType > 0) {
    double d = 0;
    if (n > 0) {
      d = dy[0][0];
      for (int32_t k = 0; k <= n - 2; ++k)
        d += a1[static_cast<size_t>(k + 1)] * dy[static_cast<size_t>(k + 1)][0];
    }
    dValue = d * nFactor;
  }
  if (cType > 1) {
    double dd = 0;
    // With fewer than three window points the polynomial is at most linear and row dy[1] may not
    // exist, so the result stays 0.
    if (n > 1) {
      dd = 2 * dy[1][0];
      for (int32_t k = 0; k <= n - 3; ++k)
        dd += a2[static_cast<size_t>(k + 1)] * dy[static_cast<size_t>(k + 2)][0];
    }
    ddValue = dd * nFactor;
  }
}

}  // namespace qw
