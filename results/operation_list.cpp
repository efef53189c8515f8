/*
 * Evaluates, stores and edits a small program of rows, each an operation on up to two operands
 * that may be numbers, output variables, earlier rows, curves or constants. GetResult first
 * refreshes the variables, then runs the rows from top to bottom, passing IF blocks to
 * CalcIfOperator, and takes the answer from the chosen row. Operands name variables and rows by
 * index, so each change to the list has to shift the indices, clear dead ones and call
 * SetRefOperations again. Rows with the same name share one result through RefOperation, which is
 * how a branch can overwrite a value computed earlier. Result types are -1 for unknown, 0 for
 * scalar and 1 for vector.
 */
#include "results/operation_list.h"

#include <algorithm>
#include <cmath>

#include "foundation/messages.h"
#include "foundation/tabulated_function.h"
#include "foundation/text_utils.h"
#include "model/formula_lists.h"
#include "modeltext/read_util.h"
#include "modeltext/read_write_element.h"
#include "results/variable_info.h"
#include "simulation/output_values.h"

namespace qw {

namespace {

// These are compared with what ReadWithKeyword returns, so they must agree with the positions in
// the block keyword table.
constexpr int32_t kwGrvar = 26, kwOprlist = 28, kwOperation = 66, kwOperand = 67, kwListend = 68;
// a row of a list never holds more than two operands
constexpr size_t kMaxOperands = 2;

TVector3 Zero() { return {0.0, 0.0, 0.0}; }

// lists being read on this thread, each inside the one before
thread_local int32_t ListNesting = 0;

// Counts one level for its lifetime, so each way out of the reader lowers the count again. A copy
// would lower it twice and is therefore forbidden.
struct TListNestingGuard {
  TListNestingGuard() { ++ListNesting; }
  ~TListNestingGuard() { --ListNesting; }
  TListNestingGuard(const TListNestingGuard&) = delete;
  TListNestingGuard& operator=(const TListNestingGuard&) = delete;
};

// 13 opens a block without and 14 one with an ELSE, 16 is the ELSE row and 15 the end of the
// block.
bool Conditional(int32_t t) { return t >= 13 && t <= 16; }

// a * b with a sign: the power of a negative base keeps the sign of odd integer powers
double PowerEx(double a, double b) {
  // Zero to a positive power is 0, to the power 0 it is 1, and to a negative power infinite.
  if (a == 0.0) return b > 0.0 ? 0.0 : b == 0.0 ? 1.0 : HUGE_VAL;
  if (a > 0.0) return std::pow(a, b);
  // The power is taken of the absolute base, so no NaN arises from a negative one: (-2)^3 gives
  // -8, (-2)^2 gives 4 and (-4)^0.5 gives 2.
  const double r = std::pow(-a, b);
  const double whole = std::nearbyint(b);
  return whole == b && std::fmod(std::fabs(whole), 2.0) == 1.0 ? -r : r;
}

TVector3 Comp(const TVector3& a, const TVector3& b, double (*f)(double, double)) {
  return {f(a.x, b.x), f(a.y, b.y), f(a.z, b.z)};
}

// the number or vector of an operand text: "1.5" or "1,2,3"
bool ParseNumberText(const std::string& text, TOperand& o) {
  const size_t c1 = text.find(',');
  if (c1 == std::string::npos) {
    double v = 0.0;
    if (!TryStrToFloat(Trim(text), v)) return false;
    o.sValue = v;
    o.oResult = 0;
    return true;
  }
  const size_t c2 = text.find(',', c1 + 1);
  // Exactly one comma is neither a number nor a vector: "1,2" is refused.
  if (c2 == std::string::npos) return false;
  const std::string parts[3] = {text.substr(0, c1), text.substr(c1 + 1, c2 - c1 - 1), text.substr(c2 + 1)};
  // "1,,3" sets x and z and leaves y alone. Components before a bad one are already written when
  // this fails, so a caller that must keep the old value passes a copy.
  for (int k = 0; k < 3; ++k) {
    // an empty component keeps its value
    if (Trim(parts[k]).empty()) continue;
    double v = 0.0;
    if (!TryStrToFloat(Trim(parts[k]), v)) return false;
    o.vValue(k + 1) = v;
  }
  o.oResult = 1;
  return true;
}

}  // namespace

// Decides how many operand slots a row gets and so which cells it has. ELSE, ENDIF and the empty
// type -1 have none.
int32_t OperandCountOf(int32_t t) {
  switch (t) {
    case 0: case 1: case 2: case 3: case 8: case 13: case 14: case 26: return 2;
    case 4: case 5: case 6: case 7: case 9: case 10: case 11: case 12: case 17:
    case 20: case 21: case 22: case 23: case 24: case 25: return 1;
    default: return 0;
  }
}

TOprList::TOprList() = default;
TOprList::~TOprList() = default;

// The reference is good only until the next row is added or inserted, as the vector may move its
// rows.
TOperation& TOprList::AddRow(int32_t OprType, const std::string& Name) {
  TOperation row;
  row.OprType = OprType;
  row.oVarName = Name;
  row.Operands.resize(static_cast<size_t>(OperandCountOf(OprType)));
  Rows.push_back(std::move(row));
  return Rows.back();
}

// Points each row at the first row of its name. Names x, y, x give 0, 1, 0, so the third row's
// result is also written into the first, and whoever reads either gets the latest value.
void TOprList::SetRefOperations() {
  for (size_t i = 0; i < Rows.size(); ++i) Rows[i].RefOperation = static_cast<int32_t>(i);
  for (size_t i = 0; i < Rows.size(); ++i) {
    const TOperation& r = Rows[i];
    // A row already tied to an earlier one is skipped, so references lead straight to the first
    // row and never form chains.
    if (Conditional(r.OprType) || r.RefOperation != static_cast<int32_t>(i)) continue;
    for (size_t j = i + 1; j < Rows.size(); ++j)
      if (Rows[j].RefOperation == static_cast<int32_t>(j) && SameText(Rows[j].oVarName, r.oVarName))
        Rows[j].RefOperation = static_cast<int32_t>(i);
  }
}

// Works from the operands' types, so it has to be called again after an operand changes.
void TOprList::SetResultType(TOperation& row) {
  const int32_t t = row.OprType;
  if (t < 0 || t == 15 || t == 16) return;
  if (OperandCountOf(t) == 1) {
    // Only type 17 passes its operand's type through; the other operations on one operand give a
    // scalar.
    row.ResultType = t == 17 && !row.Operands.empty() ? row.Operands[0].oResult : 0;
    return;
  }
  if (row.Operands.size() < 2 || row.Operands[0].oResult < 0 || row.Operands[1].oResult < 0) {
    row.ResultType = -1;
    return;
  }
  // The scalar product and the power give scalars whatever their operands are.
  if (t == 8 || t == 26) {
    row.ResultType = 0;
    return;
  }
  // One vector operand is enough to make the result a vector.
  row.ResultType = row.Operands[0].oResult == 1 || row.Operands[1].oResult == 1 ? 1 : 0;
}

// Refreshes the operand's stored value from its source; kinds without a usable source become zero.
void TOprList::GetOpdValue(TOperand& o, double time, double path) {
  (void)path;
  switch (o.oType) {
    // A typed number was stored when its text was parsed, so there is nothing to fetch.
    case 0: break;
    case 2: {
      if (o.VarIndex < 0 || o.VarIndex >= static_cast<int32_t>(VarInfoList.size())) {
        o.sValue = 0.0;
        o.vValue = Zero();
        break;
      }
      TVariableInfo& d = *VarInfoList[static_cast<size_t>(o.VarIndex)];
      // v_value was refreshed by GetResult before the first row ran. Calling this on its own would
      // use the value of an earlier evaluation.
      o.sValue = d.v_value;
      if (o.oResult == 1) {
        // A scalar descriptor value cannot serve a vector operand, so the vector is computed
        // separately; the second output p is not used.
        TVector3 p;
        ComputeElementForce(d, o.vValue, p);
      }
      break;
    }
    case 3:
      if (o.RowIndex >= 0 && o.RowIndex < static_cast<int32_t>(Rows.size())) {
        const TOperation& r = Rows[static_cast<size_t>(o.RowIndex)];
        // The value comes from the first row of that name, which holds what the last executed row
        // of the name wrote. Rows in a branch not taken keep the result of an earlier evaluation.
        const TOperation& ref = r.RefOperation >= 0 ? Rows[static_cast<size_t>(r.RefOperation)] : r;
        o.sValue = ref.sOprResult;
        o.vValue = ref.vOprResult;
      }
      break;
    case 4: {
      // a curve at the abscissa: the time, or the distance of a curve over the distance
      const TVarArray* a = o.Array.p.get();
      // A curve over distance is looked up at time times its speed: at v0 20 and time 2 it is read
      // at 40.
      o.sValue = !a ? 0.0 : a->ValueAt(a->Abscissa == 1 ? time * a->v0 : time);
      break;
    }
    // the time as given, also at 0 (the first point of a curve is its own)
    case 5: o.sValue = time; break;
    // Kinds 7 to 13 are fixed factors, typed by the names in kConstantNames; 8 and 9 are 180/pi
    // and pi/180.
    case 7: o.sValue = 3.141592653589793; break;
    case 8: o.sValue = 57.29577951308232; break;
    case 9: o.sValue = 0.017453292519943295; break;
    case 10: o.sValue = 39.37007874015748; break;
    case 11: o.sValue = 0.22472839326390126; break;
    case 12: o.sValue = 0.0254; break;
    case 13: o.sValue = 4.449816; break;
    // An operand still empty, kind -1, ends here and counts as zero.
    default:
      o.sValue = 0.0;
      o.vValue = Zero();
      break;
  }
}

// Refreshes the operands, computes the row by its type and ResultType, and copies the result to
// the first row of the same name. ResultType must be up to date, since it decides between scalar
// and vector arithmetic.
void TOprList::GetOprResult(TOperation& row, double time, double path) {
  for (TOperand& o : row.Operands) GetOpdValue(o, time, path);
  const double a = row.Operands.empty() ? 0.0 : row.Operands[0].sValue;
  const double b = row.Operands.size() < 2 ? 0.0 : row.Operands[1].sValue;
  const TVector3 va = row.Operands.empty() ? Zero() : row.Operands[0].vValue;
  const TVector3 vb = row.Operands.size() < 2 ? Zero() : row.Operands[1].vValue;
  double& s = row.sOprResult;
  TVector3& v = row.vOprResult;
  const int32_t t = row.OprType;
  if (t >= 0 && t <= 3) {
    if (row.ResultType != 1) {
      // Division by zero gives 0, so that one bad point does not spoil a whole curve with
      // infinities.
      s = t == 0 ? a + b : t == 1 ? a - b : t == 2 ? (b == 0.0 ? 0.0 : a / b) : a * b;
    } else if (row.Operands[0].oResult == 1 && row.Operands[1].oResult == 1) {
      if (t == 0) v = Comp(va, vb, [](double x, double y) { return x + y; });
      if (t == 1) v = Comp(va, vb, [](double x, double y) { return x - y; });
      // The product of two vectors is the cross product; the scalar product is type 8.
      if (t == 3) v = v3::Cross(va, vb);
    } else {
      // a vector and a scalar, each in its own place
      const bool vecFirst = row.Operands[0].oResult == 1;
      const TVector3 w = vecFirst ? va : vb;
      const double k = vecFirst ? b : a;
      auto each = [&](double (*f)(double, double)) {
        // The order of the operands is kept, which matters for a difference: 10 - (1,2,3) is
        // (9,8,7), while (1,2,3) - 10 is (-9,-8,-7).
        v = vecFirst ? TVector3{f(w.x, k), f(w.y, k), f(w.z, k)} : TVector3{f(k, w.x), f(k, w.y), f(k, w.z)};
      };
      if (t == 0) each([](double x, double y) { return x + y; });
      if (t == 1) each([](double x, double y) { return x - y; });
      if (t == 3) each([](double x, double y) { return x * y; });
      // Only a vector over a non-zero scalar is divided; a zero divisor or a vector as divisor
      // gives the zero vector.
      if (t == 2) v = vecFirst && k != 0.0 ? TVector3{w.x / k, w.y / k, w.z / k} : Zero();
    }
  } else {
    switch (t) {
      case 4: s = std::sqrt(va.x * va.x + va.y * va.y + va.z * va.z); break;
      case 5: s = std::fabs(a); break;
      case 6: s = std::sin(a); break;
      case 7: s = std::cos(a); break;
      case 8: s = va.x * vb.x + va.y * vb.y + va.z * vb.z; break;
      case 9: s = va.x; break;
      case 10: s = va.y; break;
      case 11: s = va.z; break;
      // Root and logarithm work on the absolute value, and the logarithm of 0 is taken as 0, so
      // neither leaves the real numbers.
      case 12: s = std::sqrt(std::fabs(a)); break;
      case 17:
        s = a;
        v = va;
        break;
      case 20: s = a > 0.0 ? 1.0 : a < 0.0 ? -1.0 : 0.0; break;
      case 21: s = std::exp(a); break;
      case 22: s = a * a; break;
      case 23: s = a == 0.0 ? 0.0 : std::log(std::fabs(a)); break;
      case 24: s = a > 0.0 ? 1.0 : 0.0; break;
      case 25: s = std::atan(a); break;
      case 26: s = PowerEx(a, b); break;
      // Leaving here skips the copy below, so a row with nothing to compute does not overwrite the
      // result of a row sharing its name.
      default: return;
    }
  }
  if (row.RefOperation >= 0 && row.RefOperation < static_cast<int32_t>(Rows.size())) {
    TOperation& ref = Rows[static_cast<size_t>(row.RefOperation)];
    ref.sOprResult = s;
    ref.vOprResult = v;
  }
}

// Runs one IF block and returns the index of its ENDIF row, so the caller goes on one row further.
// With run false nothing is computed and the block is only walked to find its end.
size_t TOprList::CalcIfOperator(size_t istart, double time, double path, bool run) {
  TOperation& cond = Rows[istart];
  bool holds = false;
  if (run) {
    for (TOperand& o : cond.Operands) GetOpdValue(o, time, path);
    const double d = (cond.Operands.size() > 0 ? cond.Operands[0].sValue : 0.0) -
                     (cond.Operands.size() > 1 ? cond.Operands[1].sValue : 0.0);
    const std::string& c = cond.ifType;
    // Only the scalar values are compared, by the sign of their difference; an unknown comparison
    // text counts as false.
    holds = c == "<" ? d < 0 : c == "<=" ? d <= 0 : c == "=" ? d == 0 : c == ">" ? d > 0 : c == ">=" ? d >= 0 : false;
  }
  // the body, then for type 14 the else rows; a nested block in a branch that is not taken is passed over
  size_t i = istart + 1;
  bool branch = holds;
  while (i < Rows.size()) {
    const int32_t t = Rows[i].OprType;
    if (t == 15) return i;
    if (t == 16) {
      // With type 14 and a false condition the rows up to ELSE are skipped and those after it run.
      // With type 13 the rows after an ELSE never run.
      branch = cond.OprType == 14 && !holds;
      ++i;
      continue;
    }
    if (t == 13 || t == 14) {
      // A nested block is entered even when its branch is not taken; otherwise its ENDIF would be
      // taken for the end of this one.
      i = CalcIfOperator(i, time, path, run && branch) + 1;
      continue;
    }
    if (run && branch) GetOprResult(Rows[i], time, path);
    ++i;
  }
  // Without an ENDIF the last row is returned, which ends the caller's loop too.
  return Rows.size() - 1;
}

int32_t TOprList::GetResult(double& sResult, TVector3& vResult, double time, double path, int32_t cItemIndex) {
  // the variables' values now
  for (auto& d : VarInfoList) d->v_value = d->v_type == 5 ? ExpressionVariableValue(*d, time) : CurrentVariableValue(*d);
  sResult = 0.0;
  vResult = Zero();
  if (Rows.empty()) return -1;
  for (size_t i = 0; i < Rows.size(); ++i) {
    const int32_t t = Rows[i].OprType;
    // CalcIfOperator returns the ENDIF row and the loop's own increment steps past it.
    if (t == 13 || t == 14) i = CalcIfOperator(i, time, path, true);
    else if (!Conditional(t)) GetOprResult(Rows[i], time, path);
  }
  // An index out of range, such as -1, selects the last row.
  const size_t pick = cItemIndex >= 0 && cItemIndex < static_cast<int32_t>(Rows.size())
                          ? static_cast<size_t>(cItemIndex) : Rows.size() - 1;
  const TOperation& row = Rows[pick];
  const TOperation& ref = row.RefOperation >= 0 ? Rows[static_cast<size_t>(row.RefOperation)] : row;
  sResult = ref.sOprResult;
  vResult = ref.vOprResult;
  return Rows.back().ResultType;
}

// Writes variables before rows, because the reader accepts a variable index only for a variable it
// has already read.
void TOprList::OprListSave(std::vector<std::string>& Lines, int32_t SpaceCount) const {
  if (Rows.empty()) return;
  const std::string I(static_cast<size_t>(std::max(SpaceCount, 0)), ' ');
  Lines.push_back("  with oprlist;");
  for (const auto& d : VarInfoList) {
    Lines.push_back("");
    d->Save(Lines);
    Lines.push_back("");
  }
  for (const TOperation& r : Rows) {
    Lines.push_back(I + "  with operation;");
    Lines.push_back(I + "    oprtype=" + std::to_string(r.OprType) + ";");
    Lines.push_back(I + "    name=" + r.oVarName + ";");
    if (r.OprType == 13 || r.OprType == 14) Lines.push_back(I + "    iftype=" + r.ifType + ";");
    for (const TOperand& o : r.Operands) {
      Lines.push_back(I + "with operand;");
      Lines.push_back(I + " otype=" + std::to_string(o.oType) + "; name=" + o.fOName + "; ");
      // The value follows the otype statement, which the reader needs to interpret it. The other
      // kinds are written without a value.
      if (o.oType == 0 || o.oType == 2 || o.oType == 3) {
        std::string v = o.fOName;
        if (o.oType == 2) v = std::to_string(o.VarIndex);
        if (o.oType == 3) v = std::to_string(o.RowIndex);
        Lines.push_back(I + "  value=" + v + ";");
      }
    }
  }
  Lines.push_back(I + "  with listend;");
  Lines.push_back("");
}

// Reads statement by statement; row and opd remember which row and operand the next key belongs
// to. Returns the keyword after the list, or 0 with an error set in the reader. What was read
// before an error stays in the list, so the caller has to discard it.
int32_t TOprList::OprListRead(TReadUtil& reader, std::string& command, int32_t iSubsystem) {
  auto fail = [&](int32_t code) {
    // An error code already set by a deeper reader is kept, as it names the first cause.
    if (reader.Err_Code == 0) reader.Err_Code = code;
    reader.ErrStr = command;
    reader.ErrFlag = true;
    return 0;
  };
  // lists nest no deeper than the blocks of a model text: each level costs stack
  TListNestingGuard nesting;
  if (ListNesting > kMaxBlockNesting) {
    RefuseReading(reader, kReadCodeNestedTooDeep, command);
    reader.ErrStr = command;
    reader.ErrFlag = true;
    return 0;
  }
  TOperation* row = nullptr;
  TOperand* opd = nullptr;
  size_t filled = 0;
  int32_t kw = ReadWithKeyword(reader, command);
  for (;;) {
    if (reader.Err_Code != 0 || reader.ErrFlag) return fail(reader.Err_Code ? reader.Err_Code : 3);
    if (kw == kwListend) {
      // The last row has no successor that would settle its type, so it is done here.
      if (row) SetResultType(*row);
      SetRefOperations();
      return ReadWithKeyword(reader, command);
    }
    if (kw == kwGrvar || kw == kwOprlist) {
      // A row's type is known only when its operands are complete, so it is settled when the next
      // block begins. Later rows copy it when they refer to this row.
      if (row) SetResultType(*row);
      row = nullptr;
      opd = nullptr;
      auto d = std::make_unique<TVariableInfo>();
      // The list holds pointers, so dr stays valid when it grows.
      TVariableInfo& dr = *d;
      VarInfoList.push_back(std::move(d));
      if (kw == kwOprlist) {
        // a nested list: a variable of kind 5 named after it
        dr.v_type = 5;
        dr.v_oprlist = std::make_unique<TOprList>();
        kw = dr.v_oprlist->OprListRead(reader, command, iSubsystem);
        dr.v_ident = dr.v_oprlist->lName;
        dr.v_comment = dr.v_oprlist->lComment;
      } else {
        kw = dr.Read(command, reader, iSubsystem);
      }
      // Another block has to follow a variable; a plain statement there is an error.
      if (kw == 0) return fail(3);
      continue;
    }
    if (kw == kwOperation) {
      if (row) SetResultType(*row);
      // No row exists until oprtype is read, so an operand before it is refused and a name before
      // it is ignored.
      row = nullptr;
      opd = nullptr;
      filled = 0;
      kw = ReadWithKeyword(reader, command);
      continue;
    }
    if (kw == kwOperand) {
      // The slots were sized by oprtype, so an operand beyond the operation's count is an error
      // rather than an extra slot.
      if (!row || filled >= row->Operands.size() || filled >= kMaxOperands) return fail(8);
      opd = &row->Operands[filled++];
      kw = ReadWithKeyword(reader, command);
      continue;
    }
    if (kw != 0) {
      // any other block ends the reading
      reader.FlagEnd = true;
      return fail(8);
    }
    std::string key, value;
    if (!SplitParameter(command, key, value, reader)) return fail(3);
    // Once an operand is open, keys belong to it until the next block, which is why "name" can
    // mean the operand or the row.
    if (opd) {
      if (key == "otype") {
        if (!TryStrToInt(Trim(value), opd->oType)) return fail(1);
      } else if (key == "name") {
        opd->fOName = value;
      } else if (key == "value") {
        int32_t n = -1;
        if (opd->oType == 0) {
          opd->fOName = value;
          if (!ParseNumberText(value, *opd)) return fail(1);
        } else if (opd->oType == 2) {
          if (!TryStrToInt(Trim(value), n) || n < 0 || n >= static_cast<int32_t>(VarInfoList.size())) return fail(1);
          opd->VarIndex = n;
          opd->oResult = VarInfoList[static_cast<size_t>(n)]->v_restype == 1 ? 1 : 0;
        } else if (opd->oType == 3) {
          // a row read before this one
          if (!TryStrToInt(Trim(value), n) || n < 0 || n >= static_cast<int32_t>(Rows.size()) - 1) return fail(1);
          opd->RowIndex = n;
          opd->oResult = Rows[static_cast<size_t>(n)].ResultType;
        }
      }
      // the kinds without a value are scalars
      if (opd->oType >= 5 && opd->oType <= 13) opd->oResult = 0;
    } else if (key == "oprtype") {
      int32_t t = -1;
      if (!TryStrToInt(Trim(value), t)) return fail(1);
      // 18 and 19 are no operations: such a row is left out and its name ignored, but an operand
      // under it fails the reading.
      const bool known = (t >= -1 && t <= 17) || (t >= 20 && t <= 26);
      if (known) {
        row = &AddRow(t, t == 13 || t == 14 ? "IF" : t == 15 ? "ENDIF" : t == 16 ? "ELSE" : "");
        filled = 0;
      } else {
        row = nullptr;
      }
    } else if (key == "name") {
      if (row) row->oVarName = value;
    } else if (key == "iftype") {
      // At most two characters are kept, enough for "<=" and ">=".
      if (row && (row->OprType == 13 || row->OprType == 14)) row->ifType = value.substr(0, 2);
    }
    kw = ReadWithKeyword(reader, command);
  }
}

// Copies the first ARow rows and all variables, so variable indices stay valid in the copy.
std::unique_ptr<TOprList> TOprList::Copy(int32_t ARow) const {
  auto c = std::make_unique<TOprList>();
  c->lName = lName;
  for (const auto& d : VarInfoList) {
    auto n = std::make_unique<TVariableInfo>();
    n->Assign(d.get(), -1);
    c->VarInfoList.push_back(std::move(n));
  }
  const size_t n = std::min(Rows.size(), static_cast<size_t>(std::max(ARow, 0)));
  for (size_t i = 0; i < n; ++i) {
    TOperation r = Rows[i];
    // a reference beyond the copied rows names nothing
    for (TOperand& o : r.Operands)
      if (o.oType == 3 && o.RowIndex >= static_cast<int32_t>(n)) o.RowIndex = -1;
    c->Rows.push_back(std::move(r));
  }
  c->SetRefOperations();
  return c;
}

// ---- curves ----

TVarArray::TVarArray() = default;
TVarArray::~TVarArray() = default;

// The points are taken over on the first call only. Later calls change just the order, so points
// altered afterwards are not seen.
void TVarArray::InitInterpolation(int32_t aOrder) {
  if (!InterpolationFinction) {
    InterpolationFinction = std::make_unique<TInterpolationFinction>();
    if (X.size() == Y.size() && X.size() > 1) InterpolationFinction->SetDataFromSingleArrays(&X, &Y);
  }
  InterpolationFinction->SetOrder(aOrder);
  InterpolationFinction->Init();
}

// Without a ready interpolation function this goes linearly between neighbouring points. For
// (1,10) and (2,20), x 1.5 gives 15.
double TVarArray::ValueAt(double x) const {
  const size_t n = std::min(X.size(), Y.size());
  if (n == 0) return 0.0;
  if (InterpolationFinction && InterpolationFinction->Presented) {
    double v = 0.0, d = 0.0, dd = 0.0;
    InterpolationFinction->Compute(x, v, d, dd, 0);
    return v;
  }
  // the first point at or beyond x; none: 0
  size_t k = 0;
  while (k < n && static_cast<double>(X[k]) < x) ++k;
  // Beyond the last point the curve is 0, not its last value.
  if (k == n) return 0.0;
  // one point only: its value
  if (n == 1) return Y[0];
  // Before the first point the first segment is extended: the same two points give 5 at x 0.5.
  if (k == 0) k = 1;
  const double x0 = X[k - 1], x1 = X[k], y0 = Y[k - 1], y1 = Y[k];
  const double d = x1 - x0;
  // Two points at the same abscissa would divide by zero; the later one's value is used.
  return d == 0.0 ? y1 : y0 + (y1 - y0) * (x - x0) / d;
}

// The stored numbers stay, but kind -1 makes GetOpdValue zero them at the next evaluation.
void TOperand::Clear() {
  fOName = "...";
  oType = -1;
  oResult = -1;
  VarIndex = -1;
  RowIndex = -1;
  Array.p.reset();
}

// Gives the end of the curve, its last abscissa, assuming ascending points. Other operands answer
// a huge number so that they never win a minimum.
double TOperand::MinAbscissa() const {
  if (oType == 4 && Array.p && !Array.p->X.empty()) return Array.p->X.back();
  return 1e+100;
}

// ---- cells of a row ----

int32_t TOperation::ColToOpd(int32_t c) const {
  // Column 0 is the name. Two operands sit in columns 1 and 3 around the operator; a single one is
  // in column 2, or in column 1 for type 17.
  const int32_t n = OperandCountOf(OprType);
  if (n == 0) return -1;
  if (n == 1) return (OprType == 17 ? c == 1 : c == 2) ? 0 : -1;
  return c == 1 ? 0 : c == 3 ? 1 : -1;
}

bool TOperation::CanSelect(int32_t c) const {
  // Column 2 of an IF row holds the comparison, so it can be selected although it is no operand.
  if (OprType == 13 || OprType == 14) return c >= 1 && c <= 3;
  if (IsConditional() || OprType < 0) return false;
  return c == 0 || ColToOpd(c) >= 0;
}

bool TOperation::CanDragOver(int32_t c) const { return ColToOpd(c) >= 0; }

// Scalars are refused where a vector is needed, namely length, components and scalar product;
// vectors are refused by scalar functions, by comparisons and as a divisor. An unknown type, -1,
// passes.
bool TOperation::AcceptFromDrop(int32_t vType, int32_t c) const {
  const int32_t t = OprType;
  if (vType == 0 && (t == 4 || (t >= 8 && t <= 11))) {
    AppMessageDlg(GetResText(kMsgScalarRefused), mtError, mbOK);
    return false;
  }
  if (vType == 1 && ((t >= 5 && t <= 7) || (t >= 12 && t <= 14) || (t >= 20 && t <= 26) || (t == 2 && c == 3))) {
    AppMessageDlg(GetResText(kMsgVectorRefused), mtError, mbOK);
    return false;
  }
  return true;
}

namespace {
// Indexed by operand kind minus 5, so "pi" at index 2 is kind 7. The empty entry keeps the place
// of kind 6.
const char* const kConstantNames[] = {"t", "", "pi", "rtod", "dtor", "mtoi", "ntop", "itom", "pton"};
}  // namespace

std::string TOperation::GetForEdit(int32_t c) const {
  if (c == 0) return oVarName;
  if ((OprType == 13 || OprType == 14) && c == 2) return ifType;
  const int32_t k = ColToOpd(c);
  if (k < 0 || k >= static_cast<int32_t>(Operands.size())) return {};
  const TOperand& o = Operands[static_cast<size_t>(k)];
  if (o.oType == 0) return o.fOName;
  if (o.oType == 5 || (o.oType >= 7 && o.oType <= 13)) return kConstantNames[o.oType - 5];
  if (o.oType == 6) return "s";
  // Bound variables, rows and curves give no text, since AddFromEdit could not turn their names
  // back into a binding.
  return {};
}

std::string TOperation::GetOprComment(int32_t c) const {
  if (c == 0) return oVarName;
  const int32_t k = ColToOpd(c);
  if (k < 0 || k >= static_cast<int32_t>(Operands.size())) return {};
  return Operands[static_cast<size_t>(k)].fOName;
}

// ---- editing the list ----

namespace {
// operation types a row may switch between and keep its operands
int32_t OprGroup(int32_t t) {
  // Division stands alone because it refuses a vector divisor that a sum or product may hold.
  // Group 0 never counts as a match, so those rows are rebuilt.
  switch (t) {
    case 0: case 1: case 3: return 1;
    case 5: case 6: case 7: case 12: case 20: case 21: case 22: case 23: case 24: case 25: return 2;
    case 4: case 9: case 10: case 11: return 3;
    case 8: return 4;
    case 13: case 14: return 5;
    case 17: return 6;
    case 2: return 7;
    default: return 0;
  }
}
bool ValidRow(const std::vector<TOperation>& rows, int32_t r) { return r >= 0 && r < static_cast<int32_t>(rows.size()); }
}  // namespace

void TOprList::SetAbscissaType(int32_t t) {
  FAbscissaType = t;
  for (TOperation& r : Rows)
    for (TOperand& o : r.Operands) o.AbscissaType = t;
}

// Row r counts from 1 and may be at most one past the last row, which appends. opIndex supplies
// the number in generated names and grows only when a new name is made.
bool TOprList::AddOperation(int32_t r, int32_t opType, int32_t& opIndex) {
  if (r < 1) return false;
  const size_t pos = static_cast<size_t>(r - 1);
  TOperation* old = pos < Rows.size() ? &Rows[pos] : nullptr;
  // An IF, ELSE or ENDIF row cannot be retyped, as that would break the pairing of its block.
  if (old && (old->IsConditional() || old->OprType == opType)) return false;
  const bool cond = opType == 13 || opType == 14;
  if (old) {
    if (OprGroup(old->OprType) != 0 && OprGroup(old->OprType) == OprGroup(opType)) {
      // the row keeps its operands and its name
      old->OprType = opType;
      SetResultType(*old);
    } else {
      // An empty row, type -1, is replaced without asking.
      if (old->OprType >= 0 && AppMessageDlg(GetResText(kMsgReplaceOperation), mtWarning, mbYes | mbNo) == mrNo)
        return false;
      TOperation row;
      row.OprType = opType;
      row.oVarName = cond ? "IF" : "_x" + std::to_string(++opIndex);
      row.Operands.resize(static_cast<size_t>(OperandCountOf(opType)));
      *old = std::move(row);
    }
  } else {
    AddRow(opType, cond ? "IF" : "_x" + std::to_string(++opIndex));
  }
  if (cond) {
    Rows[pos].ifType = "<";
    // the block after the conditional row
    std::vector<TOperation> tail;
    auto mark = [&](int32_t t, const char* name) {
      TOperation m;
      m.OprType = t;
      m.oVarName = name;
      tail.push_back(std::move(m));
    };
    // An IF with ELSE gets four more rows: empty, ELSE, empty, ENDIF. A plain IF gets two.
    if (opType == 14) {
      mark(-1, "");
      mark(16, "ELSE");
    }
    mark(-1, "");
    mark(15, "ENDIF");
    const int32_t n = static_cast<int32_t>(tail.size());
    // Indices move before the rows do. With r 2 and two new rows, a reference to row 2 becomes 4,
    // while one to row 1 stays.
    ShiftRowIndices(r, n);
    Rows.insert(Rows.begin() + r, std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
  }
  SetAbscissaType(FAbscissaType);
  SetRefOperations();
  return true;
}

bool TOprList::AddFromEdit(int32_t row, int32_t c, const std::string& Value) {
  if (!ValidRow(Rows, row)) return false;
  TOperation& r = Rows[static_cast<size_t>(row)];
  if (c == 0) {
    r.oVarName = Value;
    // A new name can join the row to another or separate it from one.
    SetRefOperations();
    return true;
  }
  if ((r.OprType == 13 || r.OprType == 14) && c == 2) {
    const std::string v = Trim(Value).substr(0, 2);
    if (v != "<" && v != "<=" && v != "=" && v != ">" && v != ">=") return false;
    r.ifType = v;
    return true;
  }
  const int32_t k = r.ColToOpd(c);
  if (k < 0 || k >= static_cast<int32_t>(r.Operands.size())) return false;
  TOperand& o = r.Operands[static_cast<size_t>(k)];
  // The type is unknown until the new operand is accepted, so a refused entry leaves it at -1.
  r.ResultType = -1;
  if (Trim(Value).empty()) {
    o.Clear();
    return false;
  }
  // Works on a copy, so that text that cannot be parsed leaves the old operand in place.
  TOperand n = o;
  n.VarIndex = n.RowIndex = -1;
  n.fOName = Value;
  if (Value.find(',') != std::string::npos) {
    n.oType = 0;
    if (!ParseNumberText(Value, n)) {
      AppMessageDlg(FormatOneArg(GetResText(kMsgNotANumber), Value), mtError, mbOK);
      return false;
    }
  } else {
    const std::string low = LowerCase(Trim(Value));
    int32_t kind = -1;
    for (int32_t i = 0; i < 9; ++i)
      if (i != 1 && low == kConstantNames[i]) kind = i + 5;
    if (kind >= 0) {
      n.oType = kind;
      // Set by hand, because the copy may still carry the vector type of the operand it replaces.
      n.oResult = 0;
      n.fOName = low;
    } else {
      n.oType = 0;
      if (!ParseNumberText(Value, n)) {
        AppMessageDlg(FormatOneArg(GetResText(kMsgNotANumber), Value), mtError, mbOK);
        return false;
      }
    }
  }
  // Unlike text that is no number, a value of the wrong type clears the operand.
  if (!r.AcceptFromDrop(n.oResult, c)) {
    o.Clear();
    return false;
  }
  o = std::move(n);
  SetResultType(r);
  return true;
}

// This is more than a test: it may ask the user, clears a bound operand on consent and turns the
// cell into a typed number, kind 0. Call it only when editing really begins.
bool TOprList::CanEdit(int32_t row, int32_t c) {
  if (!ValidRow(Rows, row)) return false;
  TOperation& r = Rows[static_cast<size_t>(row)];
  if ((r.OprType == 13 || r.OprType == 14) && c == 2) return true;
  if (!r.CanSelect(c) || r.OprType < 0) return false;
  if (c == 0) return !r.IsConditional();
  const int32_t k = r.ColToOpd(c);
  if (k < 0 || k >= static_cast<int32_t>(r.Operands.size())) return false;
  TOperand& o = r.Operands[static_cast<size_t>(k)];
  const bool bound = !(o.oType == -1 || o.oType == 0 || (o.oType >= 5 && o.oType <= 13));
  if (bound) {
    if (AppMessageDlg(GetResText(kMsgReplaceOperand), mtConfirmation, mbYes | mbNo) == mrNo) return false;
    o.Clear();
  }
  if (o.oType == -1) o.fOName = "...";
  o.oType = 0;
  return true;
}

// Asks only when the cell is filled; an empty operand may be replaced at once, and a column
// without an operand answers false.
bool TOprList::ConfirmReplace(const TOperation& r, int32_t c) const {
  const int32_t k = r.ColToOpd(c);
  if (k < 0 || k >= static_cast<int32_t>(r.Operands.size())) return false;
  if (r.Operands[static_cast<size_t>(k)].oType >= 0 && r.OprType >= 0 &&
      AppMessageDlg(GetResText(kMsgReplaceOperand), mtConfirmation, mbYes | mbNo) == mrNo)
    return false;
  return true;
}

bool TOprList::AddVarToList(const TVariableInfo& vInfo, int32_t row, int32_t c) {
  if (!ValidRow(Rows, row)) return false;
  TOperation& r = Rows[static_cast<size_t>(row)];
  if (r.ColToOpd(c) < 0 || !ConfirmReplace(r, c)) return false;
  // the list's variable of that name, or a new copy
  int32_t index = -1;
  for (size_t i = 0; i < VarInfoList.size(); ++i)
    if (SameText(VarInfoList[i]->v_ident, vInfo.v_ident)) index = static_cast<int32_t>(i);
  const int32_t result = vInfo.v_restype == 1 ? 1 : 0;
  // Checked before the copy is added, so a refused drop leaves no unused variable in the list.
  if (!r.AcceptFromDrop(result, c)) return false;
  if (index < 0) {
    auto copy = std::make_unique<TVariableInfo>();
    copy->Assign(&vInfo, -1);
    VarInfoList.push_back(std::move(copy));
    index = static_cast<int32_t>(VarInfoList.size()) - 1;
  }
  TOperand& o = r.Operands[static_cast<size_t>(r.ColToOpd(c))];
  o.Clear();
  o.oType = 2;
  o.VarIndex = index;
  o.oResult = result;
  o.fOName = VarInfoList[static_cast<size_t>(index)]->v_ident;
  o.AbscissaType = FAbscissaType;
  SetResultType(r);
  return true;
}

bool TOprList::AddOpdFromDrop(int32_t row, int32_t sourceRow, int32_t c) {
  // a row reads only rows above it: a reference to itself or to a later row would go round
  if (!ValidRow(Rows, row) || !ValidRow(Rows, sourceRow) || sourceRow >= row) return false;
  TOperation& r = Rows[static_cast<size_t>(row)];
  const TOperation& src = Rows[static_cast<size_t>(sourceRow)];
  // A source of unknown type cannot be checked against this cell, so its row has to be complete
  // first.
  if (src.ResultType < 0 || src.IsConditional() || r.ColToOpd(c) < 0 || !ConfirmReplace(r, c)) return false;
  if (!r.AcceptFromDrop(src.ResultType, c)) return false;
  TOperand& o = r.Operands[static_cast<size_t>(r.ColToOpd(c))];
  o.Clear();
  o.oType = 3;
  o.RowIndex = sourceRow;
  o.oResult = src.ResultType;
  o.fOName = src.oVarName;
  o.AbscissaType = FAbscissaType;
  SetResultType(r);
  return true;
}

// Takes over the curve, which needs at least two points and equal lengths. It counts as a scalar;
// when refused, it is destroyed with the parameter.
bool TOprList::AddComputedVar(std::unique_ptr<TVarArray> VarArray, int32_t row, int32_t c) {
  if (!VarArray || VarArray->X.size() < 2 || VarArray->X.size() != VarArray->Y.size() || VarArray->Abscissa < 0)
    return false;
  if (!ValidRow(Rows, row)) return false;
  TOperation& r = Rows[static_cast<size_t>(row)];
  if (r.ColToOpd(c) < 0 || !ConfirmReplace(r, c) || !r.AcceptFromDrop(0, c)) return false;
  TOperand& o = r.Operands[static_cast<size_t>(r.ColToOpd(c))];
  o.Clear();
  o.oType = 4;
  o.oResult = 0;
  // The name is read before the pointer is moved away below.
  o.fOName = VarArray->Name;
  o.AbscissaType = FAbscissaType;
  o.Array.p = std::move(VarArray);
  SetResultType(r);
  return true;
}

// Clears the operands that refer to ARow and then those that refer to the rows this leaves
// incomplete. If row 1 uses row 0 and row 2 uses row 1, giving up row 0 clears both.
void TOprList::RemoveLocalVar(int32_t ARow) {
  std::vector<int32_t> gone{ARow};
  // The vector grows while it is walked, so it is indexed rather than iterated.
  for (size_t g = 0; g < gone.size(); ++g) {
    const int32_t dead = gone[g];
    // References point only upwards in the list, so rows above the dead one need no look.
    for (int32_t i = std::max(dead, 0); i < static_cast<int32_t>(Rows.size()); ++i) {
      TOperation& r = Rows[static_cast<size_t>(i)];
      bool hit = false;
      for (TOperand& o : r.Operands)
        if (o.oType == 3 && o.RowIndex == dead) {
          o.Clear();
          hit = true;
        }
      if (hit) {
        r.ResultType = -1;
        if (std::find(gone.begin(), gone.end(), i) == gone.end()) gone.push_back(i);
      }
    }
  }
}

// Counts the rows that belong together: an IF at 2 with its ENDIF at 4 gives 3. Nested blocks
// raise the level, so their ENDIF does not end the count.
int32_t TOprList::OperationRowCount(int32_t i) const {
  if (!ValidRow(Rows, i)) return 0;
  const int32_t t = Rows[static_cast<size_t>(i)].OprType;
  if (t != 13 && t != 14) return 1;
  int32_t level = 0;
  for (int32_t j = i; j < static_cast<int32_t>(Rows.size()); ++j) {
    const int32_t u = Rows[static_cast<size_t>(j)].OprType;
    if (u == 13 || u == 14) ++level;
    if (u == 15 && --level == 0) return j - i + 1;
  }
  return static_cast<int32_t>(Rows.size()) - i - 1;
}

// A positive count makes room at pos, a negative one closes a gap. With pos 2 and count -3,
// references to 2, 3 and 4 are cleared and one to 5 becomes 2.
void TOprList::ShiftRowIndices(int32_t pos, int32_t count) {
  for (TOperation& r : Rows)
    for (TOperand& o : r.Operands)
      if (o.oType == 3 && o.RowIndex >= pos) {
        if (count < 0 && o.RowIndex < pos - count) o.Clear();
        else o.RowIndex += count;
      }
}

void TOprList::DeleteRow(int32_t i) {
  if (!ValidRow(Rows, i) || !Rows[static_cast<size_t>(i)].CanDeleteOperation()) return;
  const int32_t n = std::max(OperationRowCount(i), 1);
  // Dependents are cleared while the indices still mean the old rows; after the erase and shift
  // the same numbers would name other rows.
  for (int32_t k = i; k < i + n && k < static_cast<int32_t>(Rows.size()); ++k) RemoveLocalVar(k);
  Rows.erase(Rows.begin() + i, Rows.begin() + std::min<int32_t>(i + n, static_cast<int32_t>(Rows.size())));
  ShiftRowIndices(i, -n);
  SetRefOperations();
}

void TOprList::InsertRow(int32_t i) {
  // An index outside the list inserts at the nearest end.
  i = std::clamp<int32_t>(i, 0, static_cast<int32_t>(Rows.size()));
  ShiftRowIndices(i, 1);
  Rows.insert(Rows.begin() + i, TOperation{});
  SetRefOperations();
}

TVarArray* TOprList::GetFirstVarArray() const {
  for (const TOperation& r : Rows)
    for (const TOperand& o : r.Operands)
      if (o.oType == 4 && o.Array.p) return o.Array.p.get();
  return nullptr;
}

void TOprList::InitVarArrayInterpolation(int32_t aOrder) {
  const TVarArray* first = GetFirstVarArray();
  for (TOperation& r : Rows)
    for (TOperand& o : r.Operands)
      if (o.oType == 4 && o.Array.p && o.Array.p.get() != first) o.Array.p->InitInterpolation(aOrder);
}

// Returns where the shortest curve ends, so all curves have data up to there; with no curve it is
// a large number.
double TOprList::MinAbscissa() const {
  double m = 1e+30;
  bool any = false;
  for (const TOperation& r : Rows)
    for (const TOperand& o : r.Operands)
      if (o.oType == 4) {
        m = any ? std::min(m, o.MinAbscissa()) : o.MinAbscissa();
        any = true;
      }
  return m;
}

// Evaluates the list once per point of the first curve and collects the chosen row's scalar.
// Without a curve there are no sample points, so it fails with both arrays empty.
bool TOprList::ComputeCurve(int32_t row, bool TruncateByShortest, int32_t InterpolationOrder, TSingleArray& X,
                            TSingleArray& Y) {
  X.clear();
  Y.clear();
  TVarArray* first = GetFirstVarArray();
  if (!first) return false;
  InitVarArrayInterpolation(InterpolationOrder);
  const double limit = MinAbscissa();
  // A zero speed would divide by zero below, so 1 is used instead.
  const double v0 = first->v0 == 0.0 ? 1.0 : first->v0;
  for (size_t k = 0; k < first->X.size(); ++k) {
    if (TruncateByShortest && first->X[k] > limit) break;
    double t = first->X[k], s = t * v0;
    // For a distance curve the time is derived: X 40 at v0 20 gives t 2 and s 40. The output
    // abscissa is time in both cases.
    if (first->Abscissa == 1) {
      s = first->X[k];
      t = s / v0;
    }
    double value = 0.0;
    TVector3 v;
    GetResult(value, v, t, s, row);
    X.push_back(static_cast<float>(t));
    Y.push_back(static_cast<float>(value));
  }
  return true;
}

// Gives the last row's scalar, or 0 for a descriptor without a list. Nested lists come back here
// through GetResult, one level of recursion each.
double ExpressionVariableValue(TVariableInfo& Var, double time) {
  if (!Var.v_oprlist) return 0.0;
  double s = 0.0;
  TVector3 v;
  Var.v_oprlist->GetResult(s, v, time, time, -1);
  return s;
}

}  // namespace qw
