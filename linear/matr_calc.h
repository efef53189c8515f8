#pragma once
// Checked vectors and matrices of doubles: every object carries its capacity,
// its dimensions and the offset of a movable window into its storage, and
// every operation checks them and its arguments first. A violation raises
// EMatrCalcError with "MatrCalc: <operation>: <problem>" (the caller shows it;
// nothing is changed). Elements are numbered from 1 inside the window.
// The Gaussian solver for several right-hand sides works on them, and two
// plain-vector routines only warn on misuse.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qw {

class EMatrCalcError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// the limits of one allocation of 65,528 bytes
inline constexpr int32_t kMaxVectorSize = 8190;
inline constexpr int32_t kMaxMatrixRows = 16381;
inline constexpr int32_t kMaxMatrixColumns = 8190;

class TCheckedVector {
 public:
  // the header
  int32_t Capacity() const { return fCapacity; }
  int32_t Dimension() const { return fDimension; }
  int32_t Offset() const { return fOffset; }
  // element j of the window, 1 <= j <= Dimension (checked)
  double& operator()(int32_t j);
  double operator()(int32_t j) const;
  // element 1 of the window: the elements as a plain array
  double* Data() { return fStore.data() + fOffset; }
  const double* Data() const { return fStore.data() + fOffset; }
  bool Valid() const;

 private:
  friend void CreateVector(std::unique_ptr<TCheckedVector>& V, int32_t n);
  friend void SetRelVectorBlock(std::unique_ptr<TCheckedVector>& V, int32_t shift, int32_t n);
  friend void LetVectorBeThis(std::unique_ptr<TCheckedVector>& V, int32_t n);
  std::vector<double> fStore;  // capacity elements
  int32_t fCapacity = 0, fDimension = 0, fOffset = 0;
};
using TVectorRef = std::unique_ptr<TCheckedVector>;

void CreateVector(TVectorRef& V, int32_t n);
void DeleteVector(TVectorRef& V);
bool TestVector(const TVectorRef& V, int32_t n);
void LetVectorBeThis(TVectorRef& V, int32_t n);
void SetRelVectorBlock(TVectorRef& V, int32_t shift, int32_t n);
// the address of element 1 (checked)
double* VectorData(TVectorRef& V);

class TCheckedMatrix {
 public:
  int32_t RowCapacity() const { return fRowCapacity; }
  int32_t ColumnCapacity() const { return fColumnCapacity; }
  int32_t Rows() const { return fRows; }
  int32_t Columns() const { return fColumns; }
  int32_t RowOffset() const { return fRowOffset; }
  int32_t ColumnOffset() const { return fColumnOffset; }
  int32_t BlockCount() const { return fBlockCount; }
  int32_t RowsPerBlock() const { return fRowsPerBlock; }
  uint8_t Kind() const { return fKind; }
  // element (i, j) of the window (checked)
  double& operator()(int32_t i, int32_t j);
  double operator()(int32_t i, int32_t j) const;
  // the row pointers of the window: entry i - 1 points at element (i, 1)
  std::vector<double*>& RowPointers();
  bool Valid() const;
  // exchanges rows i and k of the window (their pointers)
  void SwapRows(int32_t i, int32_t k);

 private:
  friend void CreateMatrix(std::unique_ptr<TCheckedMatrix>& M, int32_t m, int32_t n);
  friend void SetRelMatrixBlock(std::unique_ptr<TCheckedMatrix>& M, int32_t rowShift, int32_t columnShift,
                                int32_t m, int32_t n);
  friend void LetMatrixBeThis(std::unique_ptr<TCheckedMatrix>& M, int32_t m, int32_t n);
  double* Row(int32_t i) const { return fRowTable[static_cast<size_t>(fRowOffset + i - 1)]; }
  std::vector<std::vector<double>> fBlocks;  // rows of column-capacity doubles, block by block
  std::vector<double*> fRowTable;            // row-capacity row starts (column 1)
  std::vector<double*> fWindowRows;          // the window's rows, column offset applied
  std::vector<std::pair<int32_t, int32_t>> fRowExtents, fColumnExtents;
  int32_t fRowCapacity = 0, fColumnCapacity = 0, fRows = 0, fColumns = 0, fRowOffset = 0, fColumnOffset = 0;
  int32_t fBlockCount = 0, fRowsPerBlock = 0;
  uint8_t fKind = 0;
};
using TMatrixRef = std::unique_ptr<TCheckedMatrix>;

void CreateMatrix(TMatrixRef& M, int32_t m, int32_t n);
void DeleteMatrix(TMatrixRef& M);
void GetDimensions(const TMatrixRef& M, int32_t& m, int32_t& n);
int32_t SizeOfMatrix(const TMatrixRef& M);
int32_t TypeOfMatrix(const TMatrixRef& M);
// unchecked getters
int32_t MatrixRowsInUse(const TMatrixRef& M);
int32_t MatrixColumnsInUse(const TMatrixRef& M);
bool MatrixHasDims(const TMatrixRef& M, int32_t m, int32_t n);
void LetMatrixBeThis(TMatrixRef& M, int32_t m, int32_t n);
void SetRelMatrixBlock(TMatrixRef& M, int32_t rowShift, int32_t columnShift, int32_t m, int32_t n);
void DoZeroMatrix(TMatrixRef& M);
void DoEmatrix(TMatrixRef& M);
void CopyMatrix(const TMatrixRef& M1, TMatrixRef& M2);
// the row pointers of the window (checked)
double** MatrixRows(TMatrixRef& M);

// A X = B for all columns of B; A becomes upper-triangular and B becomes X
// (rows exchanged by their pointers). False for a zero pivot, or with B of
// another row count (then nothing changes)
bool GaussSolve(TMatrixRef& A, TMatrixRef& B);

// plain vectors without a header: misuse gives a "NormMatr: " warning and
// the routine goes on
void CreateNormVector(std::unique_ptr<double[]>& V, int32_t n);
void DeleteNormVector(std::unique_ptr<double[]>& V, int32_t n);

}  // namespace qw
