// The checked vectors and matrices: every out-of-range use raises its error
// with the operation's and the problem's text, the windows move without
// copying, the Gaussian solver against LAPACK; and the profiled matrix.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/services.h"
#include "linear/matr_calc.h"
#include "linear/matrix_profiled.h"
#include "tests/linear/lapack_oracle.h"

namespace qw::testing_matr {
namespace {

// Drives the checked vectors and matrices through misuse and normal use, then the profile-storing
// matrix through building, products and sums. ErrorOf runs a piece of code and turns an
// EMatrCalcError into its text, with an empty string for no error; any other exception passes
// through and fails the test. Vec and Mat supply fresh objects, whose elements count from 1 while
// the raw row pointers count from 0. Windows set on an object persist and later offsets are
// relative to them, so the order of the calls matters within a test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EMatrCalcError& e) {
    return e.what();
  }
  return "";
}

// Starts from a null reference because CreateVector refuses one that already holds a vector.
TVectorRef Vec(int32_t n) {
  TVectorRef v;
  CreateVector(v, n);
  return v;
}
// As with Vec, the reference must be null before CreateMatrix.
TMatrixRef Mat(int32_t m, int32_t n) {
  TMatrixRef a;
  CreateMatrix(a, m, n);
  return a;
}

// Each use builds its own objects, so one failed operation cannot influence the next case. what
// merely labels the case in a failure report.
struct TErrorCase {
  const char* what;
  std::function<void()> use;
  const char* message;
};

TEST(CheckedObjects, EveryMisuseRaisesItsError) {
  // Several cases sit right at a limit: a window of 8 elements at offset 3 would end at 11 in a
  // vector of 10, and index 4 is refused in a window of 3 although the storage behind it goes on.
  // The error of the Gaussian solver carries the name of SizeOfMatrix, which detects the wrong
  // shape.
  const std::vector<TErrorCase> cases = {
      {"vector twice", [] { TVectorRef v = Vec(3); CreateVector(v, 3); }, "MatrCalc: CreateVector V, dim(V)=n: V is not nil"},
      {"vector of 0", [] { TVectorRef v; CreateVector(v, 0); }, "MatrCalc: CreateVector V, dim(V)=n: n is illegal"},
      {"vector too large", [] { TVectorRef v; CreateVector(v, 8191); }, "MatrCalc: CreateVector V, dim(V)=n: n is too large"},
      {"resize to 0", [] { TVectorRef v = Vec(3); LetVectorBeThis(v, 0); }, "MatrCalc: LetVectorBeThis, dim(V)=n: n is illegal"},
      {"resize too large", [] { TVectorRef v; LetVectorBeThis(v, 9000); }, "MatrCalc: LetVectorBeThis, dim(V)=n: n is too large"},
      {"window before", [] { TVectorRef v = Vec(10); SetRelVectorBlock(v, -1, 2); }, "MatrCalc: SetRelVectorBlock: block is illegal"},
      {"window past", [] { TVectorRef v = Vec(10); SetRelVectorBlock(v, 3, 8); }, "MatrCalc: SetRelVectorBlock: block is illegal"},
      {"window empty", [] { TVectorRef v = Vec(10); SetRelVectorBlock(v, 0, 0); }, "MatrCalc: SetRelVectorBlock: block is illegal"},
      {"window of nil", [] { TVectorRef v; SetRelVectorBlock(v, 0, 1); }, "MatrCalc: SetRelVectorBlock: nil or bad vector"},
      {"data of nil", [] { TVectorRef v; VectorData(v); }, "MatrCalc: VectorData: nil or bad vector"},
      {"element 0", [] { TVectorRef v = Vec(3); (*v)(0) = 1; }, "MatrCalc: V(j): index is out of range"},
      {"element past", [] { TVectorRef v = Vec(3); (*v)(4) = 1; }, "MatrCalc: V(j): index is out of range"},
      {"element past window", [] { TVectorRef v = Vec(10); SetRelVectorBlock(v, 2, 3); (*v)(4) = 1; }, "MatrCalc: V(j): index is out of range"},
      {"matrix twice", [] { TMatrixRef a = Mat(2, 2); CreateMatrix(a, 2, 2); }, "MatrCalc: CreateMatrix M, dim(M)={m,n}: M is not nil"},
      {"matrix of 0", [] { TMatrixRef a; CreateMatrix(a, 0, 2); }, "MatrCalc: CreateMatrix M, dim(M)={m,n}: m or n is illegal"},
      {"matrix rows", [] { TMatrixRef a; CreateMatrix(a, 16382, 1); }, "MatrCalc: CreateMatrix M, dim(M)={m,n}: m or n is too large"},
      {"matrix columns", [] { TMatrixRef a; CreateMatrix(a, 1, 8191); }, "MatrCalc: CreateMatrix M, dim(M)={m,n}: m or n is too large"},
      {"dimensions of nil", [] { TMatrixRef a; int32_t m, n; GetDimensions(a, m, n); }, "MatrCalc: GetDimensions: nil or bad matrix"},
      {"size of 2 x 3", [] { TMatrixRef a = Mat(2, 3); SizeOfMatrix(a); }, "MatrCalc: SizeOfMatrix: matrix is not square"},
      {"size of nil", [] { TMatrixRef a; SizeOfMatrix(a); }, "MatrCalc: SizeOfMatrix: nil or bad matrix"},
      {"type of nil", [] { TMatrixRef a; TypeOfMatrix(a); }, "MatrCalc: TypeOfMatrix: nil or bad matrix"},
      {"resize huge", [] { TMatrixRef a; LetMatrixBeThis(a, 20000, 2); }, "MatrCalc: LetMatrixBeThis, dim(M)={m,n}: m or n is illegal or too huge"},
      {"matrix window", [] { TMatrixRef a = Mat(4, 4); SetRelMatrixBlock(a, 2, 0, 3, 4); }, "MatrCalc: SetRelMatrixBlock: block is illegal"},
      {"matrix window columns", [] { TMatrixRef a = Mat(4, 4); SetRelMatrixBlock(a, 0, -1, 1, 1); }, "MatrCalc: SetRelMatrixBlock: block is illegal"},
      {"zero nil", [] { TMatrixRef a; DoZeroMatrix(a); }, "MatrCalc: DoZeroMatrix, M=0: nil or bad matrix"},
      {"identity 2 x 3", [] { TMatrixRef a = Mat(2, 3); DoEmatrix(a); }, "MatrCalc: DoEmatrix, M=E: M is not square"},
      {"copy sizes", [] { TMatrixRef a = Mat(2, 3), b = Mat(3, 2); CopyMatrix(a, b); }, "MatrCalc: CopyMatrix, M1=M2: dim(M1)<>dim(M2)"},
      {"copy nil", [] { TMatrixRef a, b = Mat(3, 2); CopyMatrix(a, b); }, "MatrCalc: CopyMatrix, M1=M2: nil or bad matrix"},
      {"rows of nil", [] { TMatrixRef a; MatrixRows(a); }, "MatrCalc: MatrixRows: nil or bad matrix"},
      {"element row 0", [] { TMatrixRef a = Mat(2, 2); (*a)(0, 1) = 1; }, "MatrCalc: M(i,j): index is out of range"},
      {"element column past", [] { TMatrixRef a = Mat(2, 2); (*a)(1, 3) = 1; }, "MatrCalc: M(i,j): index is out of range"},
      {"gauss not square", [] { TMatrixRef a = Mat(2, 3), b = Mat(2, 1); GaussSolve(a, b); }, "MatrCalc: SizeOfMatrix: matrix is not square"},
  };
  // The whole text must agree. A misuse that raises nothing yields an empty string and fails too.
  for (const TErrorCase& c : cases) EXPECT_EQ(ErrorOf(c.use), c.message) << c.what;
}

TEST(CheckedObjects, NilAndValidUsesRaiseNothing) {
  TVectorRef v;
  // Deleting a null reference is allowed, and the tests of size answer false for it instead of
  // raising.
  EXPECT_EQ(ErrorOf([&] { DeleteVector(v); }), "");
  EXPECT_FALSE(TestVector(v, 3));
  v = Vec(3);
  EXPECT_TRUE(TestVector(v, 3));
  DeleteVector(v);
  // Deletion also clears the reference, so it could be created again.
  EXPECT_FALSE(v);
  TMatrixRef a;
  DeleteMatrix(a);
  EXPECT_FALSE(MatrixHasDims(a, 1, 1));
  EXPECT_EQ(MatrixRowsInUse(a), 0);
}

TEST(CheckedObjects, VectorWindowsMoveWithoutCopying) {
  TVectorRef v = Vec(10);
  // Each element holds its own position, so a value read through a window shows which stored
  // element it came from.
  for (int j = 1; j <= 10; ++j) (*v)(j) = j;
  // Shrinking leaves the capacity at 10, and growing back shows the old values still in place.
  LetVectorBeThis(v, 5);
  EXPECT_EQ(v->Capacity(), 10);
  EXPECT_EQ(v->Dimension(), 5);
  LetVectorBeThis(v, 10);
  for (int j = 1; j <= 10; ++j) EXPECT_EQ((*v)(j), j);
  // The window skips 3 elements, so index 1 reads element 4.
  SetRelVectorBlock(v, 3, 4);
  for (int j = 1; j <= 4; ++j) EXPECT_EQ((*v)(j), j + 3);
  EXPECT_EQ(VectorData(v)[0], 4.0);
  // The offset counts from the current window, not from the start: 3 - 3 = 0 brings back the whole
  // vector.
  SetRelVectorBlock(v, -3, 10);
  for (int j = 1; j <= 10; ++j) EXPECT_EQ((*v)(j), j);
  // growing past the capacity makes it anew
  LetVectorBeThis(v, 12);
  EXPECT_EQ(v->Capacity(), 12);
  // a window that does not fit moves back to the start, values kept
  TVectorRef w = Vec(10);
  for (int j = 1; j <= 10; ++j) (*w)(j) = j;
  SetRelVectorBlock(w, 6, 2);
  // At offset 6 eight elements would reach 14, beyond the capacity of 10, so the window returns to
  // the start instead of being allocated anew.
  LetVectorBeThis(w, 8);
  EXPECT_EQ(w->Offset(), 0);
  EXPECT_EQ((*w)(1), 1.0);
}

TEST(CheckedObjects, MatrixBlocksAndWindows) {
  TMatrixRef wide = Mat(3, 8190);
  EXPECT_EQ(wide->RowsPerBlock(), 1);
  EXPECT_EQ(wide->BlockCount(), 3);
  TMatrixRef narrow = Mat(2000, 10);
  // Here 819 rows of 10 columns make 8190 elements, the length of the single wide row above; 2000
  // rows then need 3 blocks, the last one partly filled.
  EXPECT_EQ(narrow->RowsPerBlock(), 819);
  EXPECT_EQ(narrow->BlockCount(), 3);
  EXPECT_EQ(TypeOfMatrix(narrow), 0);
  TMatrixRef a = Mat(4, 4);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) (*a)(i, j) = 10 * i + j;
  // Skips 1 row and 2 columns, so (1,1) is stored element (2,3), written as 23, and (2,2) is
  // (3,4).
  SetRelMatrixBlock(a, 1, 2, 2, 2);
  EXPECT_EQ((*a)(1, 1), 23.0);
  EXPECT_EQ((*a)(2, 2), 34.0);
  // The row pointers follow the window too.
  EXPECT_EQ(MatrixRows(a)[0][0], 23.0);
  // Negative offsets undo the previous window, again relative to it.
  SetRelMatrixBlock(a, -1, -2, 4, 4);
  EXPECT_EQ((*a)(1, 1), 11.0);
  DoEmatrix(a);
  EXPECT_EQ((*a)(3, 3), 1.0);
  EXPECT_EQ((*a)(3, 2), 0.0);
  TMatrixRef b = Mat(4, 4);
  // The first argument is the source; b receives the identity.
  CopyMatrix(a, b);
  EXPECT_EQ((*b)(4, 4), 1.0);
}

TEST(CheckedObjects, GaussSolveAgreesWithLapack) {
  // Adding 3 lifts the diagonal to between 2 and 4, which makes a nearly singular matrix unlikely.
  // Held as a MatrixXd, the random values are drawn once and both solvers get the same system.
  const Eigen::MatrixXd A = Eigen::MatrixXd::Random(6, 6) + 3 * Eigen::MatrixXd::Identity(6, 6);
  const Eigen::MatrixXd B = Eigen::MatrixXd::Random(6, 3);
  TMatrixRef a = Mat(6, 6), b = Mat(6, 3);
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) (*a)(i + 1, j + 1) = A(i, j);
    for (int j = 0; j < 3; ++j) (*b)(i + 1, j + 1) = B(i, j);
  }
  // The solution replaces the right sides in b, with all three columns solved in one call.
  ASSERT_TRUE(GaussSolve(a, b));
  for (int c = 0; c < 3; ++c) {
    const Eigen::VectorXd x = testing_linear::LapackSolve(A, B.col(c));
    for (int i = 0; i < 6; ++i) EXPECT_NEAR((*b)(i + 1, c + 1), x(i), 1e-12);
  }
  // a zero column: false; a right side of another row count: false, nothing changed
  TMatrixRef s = Mat(2, 2), r = Mat(2, 1), r3 = Mat(3, 1);
  (*s)(1, 1) = 0; (*s)(2, 1) = 0; (*s)(1, 2) = 1; (*s)(2, 2) = 2;
  (*r)(1, 1) = 1; (*r)(2, 1) = 1;
  // Both entries of the first column are 0, so not even a row exchange finds a pivot.
  EXPECT_FALSE(GaussSolve(s, r));
  (*s)(1, 1) = 5;
  (*r3)(1, 1) = 7;
  // s has 2 rows and r3 has 3. The values 5 and 7 were written after the failed solve, so finding
  // them again proves that the refusal came before any change.
  EXPECT_FALSE(GaussSolve(s, r3));
  EXPECT_EQ((*s)(1, 1), 5.0);
  EXPECT_EQ((*r3)(1, 1), 7.0);
}

TEST(CheckedObjects, PlainVectorsWarnAndGoOn) {
  std::vector<std::string> log;
  // The logger refers to the local log, so it has to be removed before this test ends.
  foundation::Services().MessageLog = [&](const std::string& l) { log.push_back(l); };
  std::unique_ptr<double[]> v;
  CreateNormVector(v, 3);
  EXPECT_TRUE(v);
  // The vector exists already: this is reported, and v still holds a vector afterwards.
  CreateNormVector(v, 4);
  EXPECT_TRUE(v);
  // Size 0 on an existing vector leaves v empty, so the deletion below has nothing to delete.
  CreateNormVector(v, 0);
  EXPECT_FALSE(v);
  DeleteNormVector(v, 0);
  foundation::Services().MessageLog = nullptr;
  // a second creation, a second creation of 0 elements, a deletion of nothing with 0 elements
  ASSERT_EQ(log.size(), 5u);
  // Only part of the line is looked for, so the logger may add text around it.
  EXPECT_NE(log[0].find("NormMatr: Повторное создание вектора"), std::string::npos);
  EXPECT_NE(log[4].find("NormMatr: Неверная размерность вектора при удалении"), std::string::npos);
}

// ---------------------------------------------------------------- profiled matrix

std::vector<double*> RowsOf(std::vector<std::vector<double>>& m) {
  std::vector<double*> r;
  for (auto& row : m) r.push_back(row.data());
  return r;
}

TEST(ProfiledMatrix, ProfilesFollowTheSignificantEntries) {
  std::vector<std::vector<double>> m = {{1, 0, 0, 0}, {0, 2, 1e-15, 0}, {0, 3, 4, 0}, {5, 0, 0, 6}};
  auto rows = RowsOf(m);
  // With a threshold of 0 even 1e-15 counts: it stretches row 2 to column 3 and lets column 3
  // begin at row 2.
  TMatrixProfiled exact(4, rows.data(), false, 0.0, false);
  EXPECT_EQ(exact.IndHorL, (std::vector<int32_t>{1, 2, 2, 1}));
  EXPECT_EQ(exact.IndHorR, (std::vector<int32_t>{1, 3, 3, 4}));
  EXPECT_EQ(exact.IndVertU, (std::vector<int32_t>{1, 2, 2, 4}));
  // The threshold 1e-12 drops that entry, so row 2 now ends at its diagonal.
  TMatrixProfiled loose(4, rows.data(), false, 1e-12, false);
  EXPECT_EQ(loose.IndHorR[1], 2);
  // the product reads only the profiles, even in full rows
  loose.At(1, 4) = 100.0;
  std::vector<double> y;
  // Row 1 gives 1, not 101, since the 100 lies outside its profile 1 to 1; row 2 gives exactly 2,
  // row 3 gives 3 + 4 and row 4 gives 5 + 6.
  loose.Mul_V({1, 1, 1, 1}, y);
  EXPECT_EQ(y, (std::vector<double>{1, 2, 7, 11}));
}

TEST(ProfiledMatrix, PackedSymmetricAndSums) {
  // Only the lower triangle is filled; the symmetric flag makes the upper one follow from it.
  std::vector<std::vector<double>> m = {{4, 0, 0}, {1, 5, 0}, {0, 2, 6}};
  auto rows = RowsOf(m);
  TMatrixProfiled full(3, rows.data(), true, 0.0, false);
  TMatrixProfiled packed(3, nullptr, true, 0.0, true);
  // The packed matrix is created without values and must get its profiles before SetMatrix, since
  // they decide which elements have a place.
  packed.AssignProfiles(full);
  packed.SetMatrix(rows.data(), true, false);
  // The rows span columns 1 to 2, 1 to 3 and 2 to 3, which makes 2 + 3 + 2 = 7 stored elements.
  EXPECT_EQ(packed.TotalSize, 7);
  for (int i = 1; i <= 3; ++i)
    for (int j = packed.IndHorL[static_cast<size_t>(i - 1)]; j <= packed.IndHorR[static_cast<size_t>(i - 1)]; ++j)
      EXPECT_EQ(packed.At(i, j), full.At(i, j));
  EXPECT_EQ(packed.At(1, 2), 1.0);
  // Packed storage has no place for an element outside the profile, so reading it throws, whereas
  // the unpacked sum below answers 0.
  EXPECT_THROW(packed.At(1, 3), std::out_of_range);
  std::unique_ptr<TMatrixProfiled> c;
  full.AddAB(full, packed, c);
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->ProfiledMemory);
  // Both operands hold 2 here, although one is stored in full rows and the other packed.
  EXPECT_EQ(c->At(3, 2), 4.0);
  EXPECT_EQ(c->At(1, 3), 0.0);
  std::unique_ptr<TMatrixProfiled> d;
  full.SubAB(full, packed, d);
  EXPECT_EQ(d->At(2, 2), 0.0);
  // a matrix of zeros: every row its diagonal alone
  EXPECT_EQ(d->IndHorL, (std::vector<int32_t>{1, 2, 3}));
  // Sets the stored values to zero; (2,1) was 1 before.
  packed.Is_0();
  EXPECT_EQ(packed.At(2, 1), 0.0);
}

}  // namespace
}  // namespace qw::testing_matr
