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

#include "foundation/vector3.h"

namespace qw {

class TReadUtil;
class TVariableInfo;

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

 private:
  void GetOprResult(TOperation& Row, double time, double path);
  void GetOpdValue(TOperand& Opd, double time, double path);
  // runs the block of the conditional row at istart (when run is set); the position of its end marker
  size_t CalcIfOperator(size_t istart, double time, double path, bool run);
};

// the number of operands of an operation type
int32_t OperandCountOf(int32_t OprType);
// the value of an expression variable (kind 5) at time; 0 without a list
double ExpressionVariableValue(TVariableInfo& Var, double time);

}  // namespace qw
