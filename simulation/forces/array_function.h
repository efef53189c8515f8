#pragma once
// A function x(t) given by a table of arguments and values, evaluated with
// its first and second derivatives by a local Newton polynomial of the
// table points nearest to the argument. Outside the table the end
// polynomial extends. Two equal successive arguments make a jump: no
// polynomial reaches across it, so the value before and after it comes from
// its own side of the table.
#include <cstdint>
#include <string>
#include <vector>

namespace qw {

class TArrayFunction {
 public:
  // value, first and second derivative asked of Compute
  static constexpr int32_t kValue = 1, kFirst = 2, kSecond = 4;

  int32_t fcIndex = -1;  // interval of the last search
  int32_t fIndex0 = -1;  // first point of the current difference table; -1 none
  int32_t fOrder = 0;
  bool Presented = false;
  std::vector<double> TArray;  // arguments, ascending
  std::vector<double> XArray;  // values

  int32_t GetOrder() const { return fOrder; }
  // the local polynomial goes through n + 1 points (fewer where the table
  // or its part between two jumps holds fewer)
  void SetOrder(int32_t n);
  // copies both tables (X at least as long as T; the length of T counts)
  void SetDataFromArrays(const std::vector<double>& T, const std::vector<double>& X);
  // forces a new search and a new difference table
  void Init();
  void Clear();

  // outputs asked for by Flags (kValue, kFirst, kSecond); the others stay;
  // without data all three are 0
  void Compute(double X, int32_t Flags, double& Y, double& dY, double& d2Y);
  double Value(double X);

  // N equally spaced arguments over the table and the values at them
  void ComputeArray(std::vector<double>& Ts, std::vector<double>& Xs, int32_t N);
  // the point at the normalised parameter s of the argument range
  void GetXYByS(double s, double& t, double& x);
  double GetS(double t) const;
  double FirstT() const { return TArray.empty() ? 0.0 : TArray.front(); }
  double LastT() const { return TArray.empty() ? 0.0 : TArray.back(); }
  double FirstX() const { return XArray.empty() ? 0.0 : XArray.front(); }
  double LastX() const { return XArray.empty() ? 0.0 : XArray.back(); }
  int32_t Count() const { return static_cast<int32_t>(TArray.size()); }

  // order 5 and the two-column table of a text file ("%" lines are comments);
  // Presented says whether the whole file was read
  void SetFileName(const std::string& path);
  const std::string& GetFileName() const { return fFileName; }

  // difference tables built so far (tests of the incremental search)
  int32_t BuildCount() const { return fBuilds; }

 private:
  std::string fFileName;
  int32_t fUsedOrder = -1;               // order of the current difference table
  std::vector<std::vector<double>> dy;   // dy[k][j]: differences of order k + 1
  std::vector<int32_t> fSideStart, fSideEnd;  // part of the table between jumps, per point
  int32_t fBuilds = 0;

  void MarkSides();
  void BuildDifferences(int32_t start, int32_t n);
};

}  // namespace qw
