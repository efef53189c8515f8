#pragma once
// Expression variables: a small program of rows, each an operation on
// operands (numbers, named constants, the time, output variables, the result
// of an earlier row), whose last or chosen row gives the value. The list is
// held by an output variable of kind 5 and stored inside its block as
// "with oprlist;". Rows and operands refer to each other and to the list's
// own variables by position.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/open_arrays.h"
#include "foundation/vector3.h"

namespace qw {

class TInterpolationFinction;
class TReadUtil;
class TVariableInfo;

// messages of editing a list
inline constexpr int32_t kMsgVectorRefused = 186;
inline constexpr int32_t kMsgScalarRefused = 187;
inline constexpr int32_t kMsgReplaceOperand = 188;
inline constexpr int32_t kMsgNotANumber = 5200;
inline constexpr int32_t kMsgEmptyRowName = 5201;
inline constexpr int32_t kMsgDeleteEmptyRow = 5202;
inline constexpr int32_t kMsgClearList = 5203;
inline constexpr int32_t kMsgReplaceOperation = 5204;
inline constexpr int32_t kMsgLastRowHidden = 782;
inline constexpr int32_t kMsgDeleteRow = 881;

// a curve taken from a window: interpolated at the abscissa of the list
struct TVarArray {
  TVarArray();
  ~TVarArray();
  TVarArray(const TVarArray&) = delete;
  TVarArray& operator=(const TVarArray&) = delete;

  std::string Name;
  double v0 = 1.0;    // velocity: distance = time * v0
  TSingleArray X, Y;  // abscissa and values
  int32_t Abscissa = 0;  // 0 time, 1 distance
  std::unique_ptr<TInterpolationFinction> InterpolationFinction;

  // an interpolator of order aOrder over X and Y (made on first use), reset
  void InitInterpolation(int32_t aOrder);
  // the value at x: linear between the points without an interpolator (0 beyond the last)
  double ValueAt(double x) const;
};

// the curve of an operand; copies of an operand hold none
class TOperandArray {
 public:
  TOperandArray() = default;
  TOperandArray(const TOperandArray&) {}
  TOperandArray& operator=(const TOperandArray&) {
    p.reset();
    return *this;
  }
  TOperandArray(TOperandArray&&) = default;
  TOperandArray& operator=(TOperandArray&&) = default;
  std::unique_ptr<TVarArray> p;
};

// operand kinds: 0 number or vector, 2 output variable, 3 result of a row,
// 4 curve, 5 time, 7..13 named constants; 1, 6 and others give 0
struct TOperand {
  std::string fOName = "...";
  int32_t oType = -1;
  int32_t oResult = -1;  // -1 undefined, 0 scalar, 1 vector
  double sValue = 0.0;
  TVector3 vValue{0.0, 0.0, 0.0};
  int32_t VarIndex = -1;  // kind 2: position in the list's variables
  int32_t RowIndex = -1;  // kind 3: position of the row whose variable it reads
  TOperandArray Array;    // kind 4: the owned curve
  int32_t AbscissaType = 0;

  // text "...", kind and result undefined, nothing bound
  void Clear();
  // the last abscissa of a curve operand; 1e+100 otherwise
  double MinAbscissa() const;
};

// a row; the operation types are those of the palette (0 + ... 26 power,
// 13 and 14 conditional blocks, 15 their end, 16 else, -1 an empty row)
struct TOperation {
  std::string oVarName;
  int32_t OprType = -1;
  int32_t ResultType = -1;  // -1 undefined, 0 scalar, 1 vector
  std::string ifType;       // comparison of a conditional row: <, <=, =, >, >=
  std::vector<TOperand> Operands;
  double sOprResult = 0.0;
  TVector3 vOprResult{0.0, 0.0, 0.0};
  int32_t RefOperation = -1;  // the row that holds this row's variable

  bool IsConditional() const { return OprType >= 13 && OprType <= 16; }
  // the operand shown in a grid column (1..3); -1 for the name column and columns without one
  int32_t ColToOpd(int32_t ACol) const;
  // the column may be edited / takes dropped operands
  bool CanSelect(int32_t ACol) const;
  bool CanDragOver(int32_t ACol) const;
  // may an operand of result vType (0 scalar, 1 vector) stand in column ACol; says why not
  bool AcceptFromDrop(int32_t vType, int32_t ACol) const;
  // the text of a cell for editing
  std::string GetForEdit(int32_t ACol) const;
  // the hint of a cell
  std::string GetOprComment(int32_t ACol) const;
  bool CanDeleteOperation() const { return OprType != 15 && OprType != 16; }
};

class TOprList {
 public:
  TOprList();
  ~TOprList();
  TOprList(const TOprList&) = delete;
  TOprList& operator=(const TOprList&) = delete;

  std::string lName, lComment;
  int32_t FAbscissaType = 0;
  std::vector<TOperation> Rows;
  std::vector<std::unique_ptr<TVariableInfo>> VarInfoList;

  // a row of a type with its operands (one or two, none for markers and empty rows)
  TOperation& AddRow(int32_t OprType, const std::string& Name);
  // binds every row to the first earlier row of its name (conditional rows to themselves)
  void SetRefOperations();
  // the result type of a row from its operands
  static void SetResultType(TOperation& Row);
  // runs the rows at time and path; sResult is the scalar of row cItemIndex
  // (0-based; -1 the last); the answer is the last row's result type
  int32_t GetResult(double& sResult, TVector3& vResult, double time, double path, int32_t cItemIndex);
  // "with oprlist;" ... "with listend;"; nothing without rows
  void OprListSave(std::vector<std::string>& Lines, int32_t SpaceCount) const;
  // reads rows and variables up to "with listend;"; the keyword position of
  // the command after it (command holds it); 0 on an error (reader flagged)
  int32_t OprListRead(TReadUtil& reader, std::string& command, int32_t iSubsystem);
  // a copy of the first ARow rows and of every variable, references kept
  std::unique_ptr<TOprList> Copy(int32_t ARow) const;
  std::unique_ptr<TOprList> FullCopy() const { return Copy(static_cast<int32_t>(Rows.size())); }

  // ---- editing (rows by 0-based position) ----
  // every operand takes the list's abscissa type
  void SetAbscissaType(int32_t t);
  // puts an operation at grid row r (1-based; after the last row: appended);
  // false when nothing changed
  bool AddOperation(int32_t r, int32_t opType, int32_t& opIndex);
  // an edited cell of a row; false (and said) when refused
  bool AddFromEdit(int32_t row, int32_t ACol, const std::string& Value);
  // may the cell be edited: asks before a bound operand is given up
  bool CanEdit(int32_t row, int32_t ACol);
  // dropped operands: an output variable (a copy, or the list's variable of
  // that name), an earlier row, a curve; false when refused
  bool AddVarToList(const TVariableInfo& vInfo, int32_t row, int32_t ACol);
  bool AddOpdFromDrop(int32_t row, int32_t sourceRow, int32_t ACol);
  bool AddComputedVar(std::unique_ptr<TVarArray> VarArray, int32_t row, int32_t ACol);
  // operands reading the row at ARow (and rows reading those) are cleared
  void RemoveLocalVar(int32_t ARow);
  // rows that deleting the row at i removes (a conditional block whole)
  int32_t OperationRowCount(int32_t i) const;
  // removes the row at i with its block; references moved with the rows
  void DeleteRow(int32_t i);
  // an empty row before position i
  void InsertRow(int32_t i);
  // ---- curves ----
  TVarArray* GetFirstVarArray() const;
  void InitVarArrayInterpolation(int32_t aOrder);
  double MinAbscissa() const;
  // the value of row over the points of the first curve; false without a curve
  bool ComputeCurve(int32_t row, bool TruncateByShortest, int32_t InterpolationOrder, TSingleArray& X,
                    TSingleArray& Y);

 private:
  void GetOprResult(TOperation& Row, double time, double path);
  void GetOpdValue(TOperand& Opd, double time, double path);
  // runs the block of the conditional row at istart (when run is set); the position of its end marker
  size_t CalcIfOperator(size_t istart, double time, double path, bool run);
  // asks before a defined operand of a row is replaced; false on No
  bool ConfirmReplace(const TOperation& Row, int32_t ACol) const;
  // moves row references after rows were inserted (count > 0) or removed (count < 0) at pos
  void ShiftRowIndices(int32_t pos, int32_t count);
};

// the number of operands of an operation type
int32_t OperandCountOf(int32_t OprType);
// the value of an expression variable (kind 5) at time; 0 without a list
double ExpressionVariableValue(TVariableInfo& Var, double time);

}  // namespace qw
