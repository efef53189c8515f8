#pragma once
// A square matrix of doubles with its profile: for every row the first and the
// last column of a significant entry, for every column the first significant
// row. It lives in full rows, or packed: one block of each row's profile range.
// Rows and columns are numbered from 1.
#include <cstdint>
#include <memory>
#include <vector>

namespace qw {

class TMatrixProfiled {
 public:
  // AMatr: n rows of n doubles (row i at AMatr[i - 1]) or null
  TMatrixProfiled(int32_t ASize, const double* const* AMatr, bool Symmetric, double AZeroValue, bool aProfiledMemory);
  virtual ~TMatrixProfiled() = default;

  double ZeroValue = 0.0;
  std::vector<int32_t> IndVertU, IndHorL, IndHorR;  // entry i - 1 for row/column i; empty while not allocated
  int32_t Size = 0;
  bool ProfiledMemory = false;
  int32_t TotalSize = 0;

  // element (i, j); in packed form only inside row i's profile
  double& At(int32_t i, int32_t j);
  double At(int32_t i, int32_t j) const { return const_cast<TMatrixProfiled*>(this)->At(i, j); }
  bool HasRowStorage() const { return !fRowStart.empty() || !fRows.empty(); }

  virtual double ColumnMaxAbs(int32_t j) const;
  virtual double RowMaxAbs(int32_t i) const;
  virtual void CreateProfiles();
  virtual void GetMemProfiles();
  virtual void Is_0();

  void ComputeHorRProfile();
  void ComputeHorLProfileByVertD(const std::vector<int32_t>& IndVertD);
  void SetVertUProfile(const std::vector<int32_t>& VertU);
  void AssignProfiles(const TMatrixProfiled& aMatrix);
  void SetMatrix(const double* const* AMatr, bool Symmetric, bool DoComputeProfile);
  void SetMatrixP(const double* const* AMatr);
  void FillSymmetric();
  // y := A x over the row profiles (y sized Size when empty)
  void Mul_V(const std::vector<double>& x, std::vector<double>& y) const;
  void AddAB(const TMatrixProfiled& A, const TMatrixProfiled& B, std::unique_ptr<TMatrixProfiled>& C) const;
  void SubAB(const TMatrixProfiled& A, const TMatrixProfiled& B, std::unique_ptr<TMatrixProfiled>& C) const;

 private:
  bool InProfile(int32_t i, int32_t j) const;
  std::vector<std::vector<double>> fRows;  // full rows
  std::vector<double> fPacked;             // packed rows
  std::vector<int64_t> fRowStart;          // packed: index of (i, IndHorL(i)) in fPacked
};

}  // namespace qw
