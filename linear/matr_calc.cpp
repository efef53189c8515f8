/*
 * Holds vectors and matrices behind checked 1-based access and solves linear systems on them. A
 * vector or matrix is a window, given by offset and size, into a larger store, and can be moved or
 * resized within it without copying elements. Bad arguments to these throw EMatrCalcError, while
 * the plain arrays at the end warn with a message box and go on. Bulk work goes through
 * RowPointers, which has to be called again after rows are swapped or the window moves.
 */
#include "linear/matr_calc.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "foundation/messages.h"

namespace qw {

namespace {

[[noreturn]] void MatrCalcFail(const std::string& operation, const std::string& problem) {
  throw EMatrCalcError("MatrCalc: " + operation + ": " + problem);
}

void CheckVector(const TVectorRef& V, const char* operation) {
  if (!V || !V->Valid()) MatrCalcFail(operation, "nil or bad vector");
}

void CheckMatrix(const TMatrixRef& M, const char* operation) {
  if (!M || !M->Valid()) MatrCalcFail(operation, "nil or bad matrix");
}

void NormWarning(const std::string& text) { AppMessageDlg("NormMatr: " + text, mtWarning, mbOK); }

}  // namespace

// ---------------------------------------------------------------- vectors

bool TCheckedVector::Valid() const {
  return fCapacity >= 1 && fCapacity <= kMaxVectorSize && fDimension >= 1 && fOffset >= 0 &&
         fOffset + fDimension <= fCapacity && static_cast<int32_t>(fStore.size()) == fCapacity;
}

double& TCheckedVector::operator()(int32_t j) {
  if (!Valid()) MatrCalcFail("V(j)", "nil or bad vector");
  if (j < 1 || j > fDimension) MatrCalcFail("V(j)", "index is out of range");
  // j counts from 1 inside the window: with offset 2, V(1) is fStore[2].
  return fStore[static_cast<size_t>(fOffset + j - 1)];
}

double TCheckedVector::operator()(int32_t j) const { return const_cast<TCheckedVector&>(*this)(j); }

void CreateVector(TVectorRef& V, int32_t n) {
  const char* op = "CreateVector V, dim(V)=n";
  if (V) MatrCalcFail(op, "V is not nil");
  if (n < 1) MatrCalcFail(op, "n is illegal");
  if (n > kMaxVectorSize) MatrCalcFail(op, "n is too large");
  V = std::make_unique<TCheckedVector>();
  V->fStore.assign(static_cast<size_t>(n), 0.0);
  V->fCapacity = V->fDimension = n;
  V->fOffset = 0;
}

void DeleteVector(TVectorRef& V) {
  if (!V) return;
  CheckVector(V, "DeleteVector V, V=nil");
  V.reset();
}

bool TestVector(const TVectorRef& V, int32_t n) {
  // A null vector is a plain no; a damaged one throws.
  if (!V) return false;
  CheckVector(V, "TestVector, dim(V)=n?");
  return V->Dimension() == n;
}

void SetRelVectorBlock(TVectorRef& V, int32_t shift, int32_t n) {
  const char* op = "SetRelVectorBlock";
  CheckVector(V, op);
  // The shift counts from the present window, and the 64-bit sum keeps a huge shift from
  // overflowing before the test. With capacity 10, offset 2 and shift 3, n = 5 just fits (5 + 5 =
  // 10) and n = 6 throws.
  const int64_t start = static_cast<int64_t>(V->fOffset) + shift;
  if (n < 1 || start < 0 || start + n > V->fCapacity) MatrCalcFail(op, "block is illegal");
  // the window moves; the elements stay where they are
  V->fOffset = static_cast<int32_t>(start);
  V->fDimension = n;
}

// Gives V the size n by the smallest change that works: resize in place, move the window to the
// start, or recreate. The store survives the first two; the last starts from zeros. With capacity
// 10 and offset 6, n = 4 stays in place, 5 moves the window to offset 0 and 11 recreates.
void LetVectorBeThis(TVectorRef& V, int32_t n) {
  const char* op = "LetVectorBeThis, dim(V)=n";
  if (V) CheckVector(V, op);
  if (n < 1) MatrCalcFail(op, "n is illegal");
  if (n > kMaxVectorSize) MatrCalcFail(op, "n is too large");
  if (!V) return CreateVector(V, n);
  if (V->fDimension == n) return;
  if (V->fOffset + n <= V->fCapacity) {
    V->fDimension = n;
    return;
  }
  if (n > V->fCapacity) {
    DeleteVector(V);
    return CreateVector(V, n);
  }
  SetRelVectorBlock(V, -V->fOffset, n);
}

double* VectorData(TVectorRef& V) {
  CheckVector(V, "VectorData");
  return V->Data();
}

// ---------------------------------------------------------------- matrices

bool TCheckedMatrix::Valid() const {
  return fRowCapacity >= 1 && fRowCapacity <= kMaxMatrixRows && fColumnCapacity >= 1 &&
         fColumnCapacity <= kMaxMatrixColumns && fRows >= 1 && fRows <= fRowCapacity && fColumns >= 1 &&
         fColumns <= fColumnCapacity && fRowOffset >= 0 && fRowOffset + fRows <= fRowCapacity && fColumnOffset >= 0 &&
         fColumnOffset + fColumns <= fColumnCapacity && static_cast<int32_t>(fRowTable.size()) == fRowCapacity;
}

double& TCheckedMatrix::operator()(int32_t i, int32_t j) {
  if (!Valid()) MatrCalcFail("M(i,j)", "nil or bad matrix");
  if (i < 1 || i > fRows || j < 1 || j > fColumns) MatrCalcFail("M(i,j)", "index is out of range");
  // Row(i) does not include the column offset, so it is added here.
  return Row(i)[fColumnOffset + j - 1];
}

double TCheckedMatrix::operator()(int32_t i, int32_t j) const { return const_cast<TCheckedMatrix&>(*this)(i, j); }

// Points at the first window element of each row and returns the matrix's own array. The next call
// overwrites that array, and pointers taken before a SwapRows or a window move are out of date.
std::vector<double*>& TCheckedMatrix::RowPointers() {
  fWindowRows.resize(static_cast<size_t>(fRows));
  for (int32_t i = 1; i <= fRows; ++i) fWindowRows[static_cast<size_t>(i - 1)] = Row(i) + fColumnOffset;
  return fWindowRows;
}

void TCheckedMatrix::SwapRows(int32_t i, int32_t k) {
  if (i < 1 || i > fRows || k < 1 || k > fRows) MatrCalcFail("SwapRows", "index is out of range");
  // Exchanges two entries of the row table and copies no numbers; the stored rows change places
  // whole, including columns outside the window.
  std::swap(fRowTable[static_cast<size_t>(fRowOffset + i - 1)], fRowTable[static_cast<size_t>(fRowOffset + k - 1)]);
}

void CreateMatrix(TMatrixRef& M, int32_t m, int32_t n) {
  const char* op = "CreateMatrix M, dim(M)={m,n}";
  if (M) MatrCalcFail(op, "M is not nil");
  if (m < 1 || n < 1) MatrCalcFail(op, "m or n is illegal");
  if (m > kMaxMatrixRows || n > kMaxMatrixColumns) MatrCalcFail(op, "m or n is too large");
  auto A = std::make_unique<TCheckedMatrix>();
  A->fRowCapacity = A->fRows = m;
  A->fColumnCapacity = A->fColumns = n;
  // Rows are stored in blocks of at most 65520 bytes. For 200 by 100 a block takes 65520 / 800 =
  // 81 rows, and (200 + 80) / 81 gives 3 blocks of 81, 81 and 38 rows. The column limit must not
  // pass 8190, or fRowsPerBlock becomes 0 and the next line divides by it.
  A->fRowsPerBlock = 65520 / (8 * n);
  A->fBlockCount = (m + A->fRowsPerBlock - 1) / A->fRowsPerBlock;
  A->fRowExtents.assign(static_cast<size_t>(m), {1, n});
  A->fColumnExtents.assign(static_cast<size_t>(n), {1, m});
  A->fBlocks.resize(static_cast<size_t>(A->fBlockCount));
  A->fRowTable.resize(static_cast<size_t>(m));
  int32_t row = 0;
  for (int32_t b = 0; b < A->fBlockCount; ++b) {
    const int32_t rows = std::min(A->fRowsPerBlock, m - row);
    std::vector<double>& block = A->fBlocks[static_cast<size_t>(b)];
    block.assign(static_cast<size_t>(rows) * static_cast<size_t>(n), 0.0);
    // The table points into the block, so the block must not be resized once its rows are entered.
    for (int32_t r = 0; r < rows; ++r, ++row)
      A->fRowTable[static_cast<size_t>(row)] = block.data() + static_cast<size_t>(r) * static_cast<size_t>(n);
  }
  M = std::move(A);
}

void DeleteMatrix(TMatrixRef& M) {
  if (!M) return;
  CheckMatrix(M, "DeleteMatrix M, M=nil");
  M.reset();
}

void GetDimensions(const TMatrixRef& M, int32_t& m, int32_t& n) {
  CheckMatrix(M, "GetDimensions");
  m = M->Rows();
  n = M->Columns();
}

int32_t SizeOfMatrix(const TMatrixRef& M) {
  CheckMatrix(M, "SizeOfMatrix");
  if (M->Rows() != M->Columns()) MatrCalcFail("SizeOfMatrix", "matrix is not square");
  return M->Rows();
}

int32_t TypeOfMatrix(const TMatrixRef& M) {
  CheckMatrix(M, "TypeOfMatrix");
  return M->Kind() & 1;
}

int32_t MatrixRowsInUse(const TMatrixRef& M) { return M ? M->Rows() : 0; }
int32_t MatrixColumnsInUse(const TMatrixRef& M) { return M ? M->Columns() : 0; }
bool MatrixHasDims(const TMatrixRef& M, int32_t m, int32_t n) { return M && M->Rows() == m && M->Columns() == n; }

void SetRelMatrixBlock(TMatrixRef& M, int32_t rowShift, int32_t columnShift, int32_t m, int32_t n) {
  const char* op = "SetRelMatrixBlock";
  CheckMatrix(M, op);
  const int64_t r0 = static_cast<int64_t>(M->fRowOffset) + rowShift;
  const int64_t c0 = static_cast<int64_t>(M->fColumnOffset) + columnShift;
  if (m < 1 || n < 1 || r0 < 0 || r0 + m > M->fRowCapacity || c0 < 0 || c0 + n > M->fColumnCapacity)
    MatrCalcFail(op, "block is illegal");
  M->fRowOffset = static_cast<int32_t>(r0);
  M->fColumnOffset = static_cast<int32_t>(c0);
  M->fRows = m;
  M->fColumns = n;
}

// Works like LetVectorBeThis in two directions. If one dimension exceeds its capacity, the matrix
// is recreated with m and n as the new capacities, so the other may shrink: capacity 10 by 2 asked
// for 3 by 5 becomes 3 by 5.
void LetMatrixBeThis(TMatrixRef& M, int32_t m, int32_t n) {
  const char* op = "LetMatrixBeThis, dim(M)={m,n}";
  if (M) CheckMatrix(M, op);
  if (m < 1 || m > kMaxMatrixRows || n < 1 || n > kMaxMatrixColumns) MatrCalcFail(op, "m or n is illegal or too huge");
  if (!M) return CreateMatrix(M, m, n);
  if (M->fRows == m && M->fColumns == n) return;
  if (M->fRowOffset + m <= M->fRowCapacity && M->fColumnOffset + n <= M->fColumnCapacity) {
    M->fRows = m;
    M->fColumns = n;
    return;
  }
  if (m > M->fRowCapacity || n > M->fColumnCapacity) {
    DeleteMatrix(M);
    return CreateMatrix(M, m, n);
  }
  SetRelMatrixBlock(M, -M->fRowOffset, -M->fColumnOffset, m, n);
}

void DoZeroMatrix(TMatrixRef& M) {
  CheckMatrix(M, "DoZeroMatrix, M=0");
  for (double* r : M->RowPointers()) std::fill_n(r, M->Columns(), 0.0);
}

void DoEmatrix(TMatrixRef& M) {
  const char* op = "DoEmatrix, M=E";
  CheckMatrix(M, op);
  if (M->Rows() != M->Columns()) MatrCalcFail(op, "M is not square");
  DoZeroMatrix(M);
  std::vector<double*>& rows = M->RowPointers();
  for (int32_t i = 0; i < M->Rows(); ++i) rows[static_cast<size_t>(i)][i] = 1.0;
}

// M1 is the source and M2 the target, which must already have the same size.
void CopyMatrix(const TMatrixRef& M1, TMatrixRef& M2) {
  const char* op = "CopyMatrix, M1=M2";
  CheckMatrix(M1, op);
  CheckMatrix(M2, op);
  if (M1->Rows() != M2->Rows() || M1->Columns() != M2->Columns()) MatrCalcFail(op, "dim(M1)<>dim(M2)");
  if (M1.get() == M2.get()) return;
  std::vector<double*>& from = M1->RowPointers();
  std::vector<double*>& to = M2->RowPointers();
  for (size_t i = 0; i < from.size(); ++i) std::copy_n(from[i], M1->Columns(), to[i]);
}

// Gives unchecked 0-based access: rows[0][0] is M(1,1). The array belongs to the matrix and is
// refilled by RowPointers.
double** MatrixRows(TMatrixRef& M) {
  CheckMatrix(M, "MatrixRows");
  return M->RowPointers().data();
}

// ---------------------------------------------------------------- solver

bool GaussSolve(TMatrixRef& A, TMatrixRef& B) {
  // Solves A X = B by elimination with row pivoting; X replaces B, and A is used up. False means
  // that B has the wrong number of rows, with nothing changed, or that A is singular, when both
  // may already be altered. For A = {0 2; 4 4} and B = {2; 8} the rows swap, then back
  // substitution gives 2 / 2 = 1 and (8 - 4) / 4 = 1.
  const int32_t N = SizeOfMatrix(A);
  CheckMatrix(B, "GaussSolve");
  if (B->Rows() != N) return false;
  const int32_t nb = B->Columns();
  TCheckedMatrix& a = *A;
  TCheckedMatrix& b = *B;
  for (int32_t k = 1; k <= N; ++k) {
    int32_t pivot = k;
    double largest = std::fabs(a(k, k));
    for (int32_t i = k + 1; i <= N; ++i)
      if (std::fabs(a(i, k)) > largest) {
        largest = std::fabs(a(i, k));
        pivot = i;
      }
    if (largest == 0.0) return false;
    if (pivot != k) {
      a.SwapRows(k, pivot);
      b.SwapRows(k, pivot);
    }
    // Fetched after the swap, which changes the row tables.
    std::vector<double*>& ra = a.RowPointers();
    std::vector<double*>& rb = b.RowPointers();
    const double* ak = ra[static_cast<size_t>(k - 1)];
    const double* bk = rb[static_cast<size_t>(k - 1)];
    for (int32_t i = k + 1; i <= N; ++i) {
      double* ai = ra[static_cast<size_t>(i - 1)];
      const double f = -ai[k - 1] / ak[k - 1];
      if (f == 0.0) continue;
      // Column k below the pivot is not set to zero, as no later step reads it.
      for (int32_t j = k + 1; j <= N; ++j) ai[j - 1] += f * ak[j - 1];
      double* bi = rb[static_cast<size_t>(i - 1)];
      for (int32_t j = 1; j <= nb; ++j) bi[j - 1] += f * bk[j - 1];
    }
  }
  std::vector<double*>& ra = a.RowPointers();
  std::vector<double*>& rb = b.RowPointers();
  for (int32_t k = N; k >= 1; --k) {
    double* bk = rb[static_cast<size_t>(k - 1)];
    const double s = 1.0 / ra[static_cast<size_t>(k - 1)][k - 1];
    for (int32_t j = 1; j <= nb; ++j) bk[j - 1] *= s;
    // Row k of B is final now; its share is taken out of the rows above.
    for (int32_t i = k - 1; i >= 1; --i) {
      const double f = -ra[static_cast<size_t>(i - 1)][k - 1];
      if (f == 0.0) continue;
      double* bi = rb[static_cast<size_t>(i - 1)];
      for (int32_t j = 1; j <= nb; ++j) bi[j - 1] += f * bk[j - 1];
    }
  }
  return true;
}

// ---------------------------------------------------------------- plain vectors

void CreateNormVector(std::unique_ptr<double[]>& V, int32_t n) {
  if (V) NormWarning("Повторное создание вектора");
  if (n < 1) {
    NormWarning("Неверная размерность вектора при создании");
    V.reset();
    return;
  }
  // the block replaced after the warning is released
  V = std::make_unique<double[]>(static_cast<size_t>(n));
}

void DeleteNormVector(std::unique_ptr<double[]>& V, int32_t n) {
  // n serves the warning alone; V is released in any case and is null afterwards.
  if (!V) NormWarning("Попытка удалить пустой вектор");
  if (n < 1) NormWarning("Неверная размерность вектора при удалении");
  V.reset();
}

}  // namespace qw
