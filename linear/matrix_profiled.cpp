/*
 * Fills and combines square matrices held as full rows or as one packed block, and derives the row
 * and column bounds of their significant entries. Full storage is allocated and filled by the
 * constructor, which then scans it for the bounds. Packed storage runs the other way: the bounds
 * come first, the first SetMatrix lays the block out from them, and only then can At reach an
 * element. At turns a pair of 1-based indices into a place in either storage, so the routines that
 * read or write single elements share one code path.
 */
#include "linear/matrix_profiled.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qw {

TMatrixProfiled::TMatrixProfiled(int32_t ASize, const double* const* AMatr, bool Symmetric, double AZeroValue,
                                 bool aProfiledMemory)
    : ZeroValue(AZeroValue), Size(std::max(ASize, 0)), ProfiledMemory(aProfiledMemory) {
  // A packed matrix gets no storage here, because its layout depends on bounds that are still to
  // be set.
  if (!ProfiledMemory) {
    fRows.assign(static_cast<size_t>(Size), std::vector<double>(static_cast<size_t>(Size), 0.0));
    // During construction the virtual CreateProfiles reached from here is this class's own, not an
    // override. With a null AMatr the rows stay zero and the bounds stay empty.
    SetMatrix(AMatr, Symmetric, true);
  }
}

bool TMatrixProfiled::InProfile(int32_t i, int32_t j) const {
  if (i < 1 || i > Size || j < 1 || j > Size) return false;
  if (!ProfiledMemory) return true;
  // Until SetMatrix has filled fRowStart, a packed matrix has no reachable element.
  if (IndHorL.empty() || IndHorR.empty() || fRowStart.empty()) return false;
  return j >= IndHorL[static_cast<size_t>(i - 1)] && j <= IndHorR[static_cast<size_t>(i - 1)];
}

double& TMatrixProfiled::At(int32_t i, int32_t j) {
  if (!InProfile(i, j)) throw std::out_of_range("TMatrixProfiled: element outside the matrix or its profile");
  if (!ProfiledMemory) return fRows[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)];
  // With row ranges 1..1, 1..2 and 3..3 the row starts are 0, 1 and 3, so element (2, 2) is at 1 +
  // (2 - 1) = 2.
  return fPacked[static_cast<size_t>(fRowStart[static_cast<size_t>(i - 1)] + (j - IndHorL[static_cast<size_t>(i - 1)]))];
}

// A NaN entry is passed over, since comparing it with m is false.
double TMatrixProfiled::ColumnMaxAbs(int32_t j) const {
  double m = 0.0;
  for (int32_t i = 1; i <= Size; ++i)
    if (InProfile(i, j)) m = std::max(m, std::fabs(At(i, j)));
  return m;
}

double TMatrixProfiled::RowMaxAbs(int32_t i) const {
  double m = 0.0;
  for (int32_t j = 1; j <= Size; ++j)
    if (InProfile(i, j)) m = std::max(m, std::fabs(At(i, j)));
  return m;
}

void TMatrixProfiled::GetMemProfiles() {
  // IndVertU alone decides: while it is empty, row bounds already present are reset to 0 too.
  if (!IndVertU.empty()) return;
  IndVertU.assign(static_cast<size_t>(Size), 0);
  IndHorL.assign(static_cast<size_t>(Size), 0);
  IndHorR.assign(static_cast<size_t>(Size), 0);
}

void TMatrixProfiled::CreateProfiles() {
  if (IndVertU.empty()) IndVertU.assign(static_cast<size_t>(Size), 0);
  if (IndHorL.empty()) IndHorL.assign(static_cast<size_t>(Size), 0);
  if (IndHorR.empty()) IndHorR.assign(static_cast<size_t>(Size), 0);
  for (int32_t i = 1; i <= Size; ++i) {
    // The threshold is relative to the largest magnitude in the row or column. With ZeroValue 1e-6
    // and a row 0, 1e-9, 4 it is 4e-6, so only column 3 counts. The comparison is strict, so a
    // ZeroValue of 0 drops exact zeros.
    const double row = RowMaxAbs(i) * ZeroValue, col = ColumnMaxAbs(i) * ZeroValue;
    // a row or column without a significant entry gets the diagonal alone
    int32_t l = i, r = i, u = i;
    // The first hit may lie right of the diagonal: a row 1 of 0, 5, 0 gets the range 2..2.
    for (int32_t j = 1; j <= Size; ++j)
      if (InProfile(i, j) && std::fabs(At(i, j)) > row) {
        l = j;
        break;
      }
    for (int32_t j = Size; j >= 1; --j)
      if (InProfile(i, j) && std::fabs(At(i, j)) > row) {
        r = j;
        break;
      }
    for (int32_t j = 1; j <= Size; ++j)
      if (InProfile(j, i) && std::fabs(At(j, i)) > col) {
        u = j;
        break;
      }
    IndHorL[static_cast<size_t>(i - 1)] = l;
    IndHorR[static_cast<size_t>(i - 1)] = r;
    IndVertU[static_cast<size_t>(i - 1)] = u;
  }
}

void TMatrixProfiled::ComputeHorRProfile() {
  if (IndHorR.empty()) IndHorR.assign(static_cast<size_t>(Size), 1);
  if (IndVertU.size() != static_cast<size_t>(Size)) return;
  // Column i reaches rows IndVertU(i)..i, and ascending i lets the last such column win. Tops 1,
  // 1, 3 give right ends 2, 2, 3.
  for (int32_t i = 1; i <= Size; ++i)
    for (int32_t j = std::max(IndVertU[static_cast<size_t>(i - 1)], 1); j <= i; ++j) IndHorR[static_cast<size_t>(j - 1)] = i;
}

void TMatrixProfiled::ComputeHorLProfileByVertD(const std::vector<int32_t>& IndVertD) {
  if (IndHorL.empty()) IndHorL.assign(static_cast<size_t>(Size), 1);
  if (IndVertD.size() != static_cast<size_t>(Size)) return;
  // Descending i lets the smallest column win: last rows 2, 2, 3 give left ends 1, 1, 3.
  for (int32_t i = Size; i >= 1; --i)
    for (int32_t j = i; j <= std::min(IndVertD[static_cast<size_t>(i - 1)], Size); ++j) IndHorL[static_cast<size_t>(j - 1)] = i;
}

void TMatrixProfiled::SetVertUProfile(const std::vector<int32_t>& VertU) {
  if (VertU.size() != static_cast<size_t>(Size)) return;
  IndVertU = VertU;
}

// The packed row starts are not recomputed here, so for packed storage this belongs before the
// first SetMatrix.
void TMatrixProfiled::AssignProfiles(const TMatrixProfiled& aMatrix) {
  if (aMatrix.Size != Size) return;
  IndVertU = aMatrix.IndVertU;
  IndHorL = aMatrix.IndHorL;
  IndHorR = aMatrix.IndHorR;
  if (IndVertU.empty()) IndVertU.assign(static_cast<size_t>(Size), 0);
  if (IndHorL.empty()) IndHorL.assign(static_cast<size_t>(Size), 0);
  if (IndHorR.empty()) IndHorR.assign(static_cast<size_t>(Size), 0);
}

void TMatrixProfiled::SetMatrix(const double* const* AMatr, bool Symmetric, bool DoComputeProfile) {
  if (!ProfiledMemory) {
    if (!AMatr) return;
    // With Symmetric set, entries above the diagonal come from their mirror below it, so the upper
    // triangle of AMatr is never read.
    for (int32_t i = 1; i <= Size; ++i)
      for (int32_t j = 1; j <= Size; ++j)
        fRows[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)] =
            Symmetric && j > i ? AMatr[j - 1][i - 1] : AMatr[i - 1][j - 1];
    if (DoComputeProfile) CreateProfiles();
    return;
  }
  // The layout is built once; later calls only refill it.
  if (fRowStart.empty()) {
    // the packed block from the profiles
    if (IndHorL.size() != static_cast<size_t>(Size) || IndHorR.size() != static_cast<size_t>(Size)) return;
    fRowStart.assign(static_cast<size_t>(Size), 0);
    int64_t total = 0;
    for (int32_t i = 1; i <= Size; ++i) {
      fRowStart[static_cast<size_t>(i - 1)] = total;
      // A row whose right end lies before its left end takes no space.
      total += std::max(IndHorR[static_cast<size_t>(i - 1)] - IndHorL[static_cast<size_t>(i - 1)] + 1, 0);
    }
    TotalSize = static_cast<int32_t>(total);
    fPacked.assign(static_cast<size_t>(total), 0.0);
  }
  // A null AMatr right after the layout leaves a block of zeros ready for At.
  if (!AMatr) return;
  for (int32_t i = 1; i <= Size; ++i)
    for (int32_t j = IndHorL[static_cast<size_t>(i - 1)]; j <= IndHorR[static_cast<size_t>(i - 1)]; ++j)
      At(i, j) = Symmetric && j > i ? AMatr[j - 1][i - 1] : AMatr[i - 1][j - 1];
}

// Unlike SetMatrix, this neither builds the packed layout nor recomputes bounds, and it skips
// positions outside the storage instead of throwing.
void TMatrixProfiled::SetMatrixP(const double* const* AMatr) {
  if (!AMatr || IndHorL.size() != static_cast<size_t>(Size)) return;
  for (int32_t i = 1; i <= Size; ++i)
    for (int32_t j = IndHorL[static_cast<size_t>(i - 1)]; j <= IndHorR[static_cast<size_t>(i - 1)]; ++j)
      if (InProfile(i, j)) At(i, j) = AMatr[i - 1][j - 1];
}

void TMatrixProfiled::FillSymmetric() {
  if (IndHorL.size() != static_cast<size_t>(Size)) return;
  for (int32_t i = 1; i <= Size; ++i)
    for (int32_t j = IndHorL[static_cast<size_t>(i - 1)]; j <= i - 1; ++j)
      if (InProfile(j, i)) At(j, i) = At(i, j);
}

// A y that is not empty must hold at least Size entries, and it must not be x, whose entries later
// rows still read. Entries missing from a short x count as 0.
void TMatrixProfiled::Mul_V(const std::vector<double>& x, std::vector<double>& y) const {
  if (y.empty()) y.assign(static_cast<size_t>(Size), 0.0);
  if (IndHorL.size() != static_cast<size_t>(Size) || IndHorR.size() != static_cast<size_t>(Size)) return;
  for (int32_t i = 1; i <= Size; ++i) {
    double s = 0.0;
    for (int32_t j = IndHorL[static_cast<size_t>(i - 1)]; j <= IndHorR[static_cast<size_t>(i - 1)]; ++j)
      if (InProfile(i, j) && static_cast<size_t>(j) <= x.size()) s += At(i, j) * x[static_cast<size_t>(j - 1)];
    y[static_cast<size_t>(i - 1)] = s;
  }
}

namespace {
double EntryOrZero(const TMatrixProfiled& M, int32_t i, int32_t j) {
  if (!M.ProfiledMemory) return M.At(i, j);
  // At would throw outside a packed row's range, where the value is zero by definition.
  if (M.IndHorL.size() != static_cast<size_t>(M.Size) || j < M.IndHorL[static_cast<size_t>(i - 1)] ||
      j > M.IndHorR[static_cast<size_t>(i - 1)])
    return 0.0;
  return M.At(i, j);
}
}  // namespace

void TMatrixProfiled::AddAB(const TMatrixProfiled& A, const TMatrixProfiled& B, std::unique_ptr<TMatrixProfiled>& C) const {
  // A new result has full rows, since the two operands' ranges may differ. A C passed in is
  // overwritten at every position, so it needs full storage or ranges covering all columns.
  if (!C) C = std::make_unique<TMatrixProfiled>(Size, nullptr, false, 0.0, false);
  for (int32_t i = 1; i <= Size; ++i)
    for (int32_t j = 1; j <= Size; ++j) C->At(i, j) = EntryOrZero(A, i, j) + EntryOrZero(B, i, j);
  C->CreateProfiles();
}

void TMatrixProfiled::SubAB(const TMatrixProfiled& A, const TMatrixProfiled& B, std::unique_ptr<TMatrixProfiled>& C) const {
  if (!C) C = std::make_unique<TMatrixProfiled>(Size, nullptr, false, 0.0, false);
  for (int32_t i = 1; i <= Size; ++i)
    for (int32_t j = 1; j <= Size; ++j) C->At(i, j) = EntryOrZero(A, i, j) - EntryOrZero(B, i, j);
  // The bounds follow the differences, so cancelled entries can narrow them: equal operands leave
  // the diagonal alone.
  C->CreateProfiles();
}

void TMatrixProfiled::Is_0() {
  if (!ProfiledMemory) {
    for (auto& r : fRows) std::fill(r.begin(), r.end(), 0.0);
    // With all entries zero, each range shrinks to the diagonal.
    CreateProfiles();
    return;
  }
  // The bounds stay as they are, because the packed layout is addressed through them.
  std::fill(fPacked.begin(), fPacked.end(), 0.0);
}

}  // namespace qw
