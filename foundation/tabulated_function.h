#pragma once
// A function given by a table of (argument, value) points, evaluated with its
// first and second derivatives by a local Newton polynomial through the
// table points nearest to the argument. Outside the table the first or last
// window's polynomial extrapolates.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/open_arrays.h"
#include "foundation/qw_object.h"

namespace qw {

class TInterpolationFinction : public TObject {
 public:
  int32_t fcIndex = -1;  // interval where the next search starts
  int32_t fIndex0 = -1;  // window start of the divided differences (-1: none)
  int32_t fOrder = 0;    // the polynomial goes through fOrder+1 points
  std::vector<TDoubleArray> dy;  // dy[k][j]: difference of order k+1 over window points j..j+k+1
  TDoubleArray dx;               // argument minus the window's points
  std::array<TDoubleArray, 3> abg;  // products of dx and their first and second derivatives
  double fCurrentX = 0;
  std::string fFileName;
  bool Presented = false;  // the table is usable; otherwise every result is 0
  TDoubleArray TArray;     // arguments, ascending
  TDoubleArray XArray;     // values
  double nFactor = 1.0;    // factor of all three results

  TInterpolationFinction();

  // allocates the work arrays of order N (the table and the search stay)
  void SetOrder(int32_t N);
  // releases the work arrays
  void Clear();
  // forces a fresh window search and fresh divided differences
  void Init();

  // copies two arrays of equal length with more than one point
  void SetDataFromArrays(const TDoubleArray* arrx, const TDoubleArray* arry);
  void SetDataFromSingleArrays(const TSingleArray* arrx, const TSingleArray* arry);
  // Order 5 and the two-column table of a text file. The result says whether
  // the file gave a usable table; Error (when given) says why not. A file
  // that gives none changes nothing: the old table, order and file name stay.
  bool LoadFromFile(const std::string& FileName, std::string* Error = nullptr);
  // all numbers of s as (argument, value) pairs; present with more than two
  // points (the result)
  bool ReadFromString(const std::string& s);
  // the table as lines "  t x" joined by CR LF; with Lines, they get the lines
  std::string Save(std::vector<std::string>* Lines = nullptr) const;

  int32_t Count() const { return static_cast<int32_t>(TArray.size()); }
  double LastT() const { return TArray.empty() ? 0 : TArray.back(); }  // 0 on an empty table
  double LastX() const { return XArray.empty() ? 0 : XArray.back(); }

  // value (cType 0), also the first (1) and the second derivative (2) at CX;
  // outputs not asked for are left as they are
  void Compute(double CX, double& Value, double& dValue, double& ddValue, int32_t cType);

 private:
  void DividedDifferences(int32_t s, int32_t n);
};

}  // namespace qw
