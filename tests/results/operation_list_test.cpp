// Expression variables: operation lists evaluated row by row against values
// computed here with the C library and Eigen, conditional blocks, rows that
// share a variable, the "with oprlist;" block read back from a list text, and
// an expression recorded in the result files at a known state of a double
// pendulum.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/text_utils.h"
#include "results/operation_list.h"
#include "results/variable_info.h"
#include "results/variable_list.h"
#include "tests/common/test_util.h"
#include "tests/simulation/run_fixture.h"

namespace qw::testing_sim {
namespace {

TOperand Number(double v) {
  TOperand o;
  o.oType = 0;
  o.oResult = 0;
  o.sValue = v;
  o.fOName = FloatToStrShort(v);
  return o;
}

TOperand Vec(double x, double y, double z) {
  TOperand o;
  o.oType = 0;
  o.oResult = 1;
  o.vValue = {x, y, z};
  o.fOName = FloatToStrShort(x) + "," + FloatToStrShort(y) + "," + FloatToStrShort(z);
  return o;
}

TOperand Constant(int kind) {
  TOperand o;
  o.oType = kind;
  o.oResult = 0;
  return o;
}

TOperand Row(int index) {
  TOperand o;
  o.oType = 3;
  o.RowIndex = index;
  o.oResult = 0;
  return o;
}

// a row of a type with its operands, its result type set
TOperation& Put(TOprList& l, int type, const std::string& name, std::vector<TOperand> opds) {
  TOperation& r = l.AddRow(type, name);
  for (size_t i = 0; i < opds.size() && i < r.Operands.size(); ++i) r.Operands[i] = opds[i];
  TOprList::SetResultType(r);
  return r;
}

double Eval(TOprList& l, double t = 0.0, int row = -1) {
  l.SetRefOperations();
  double s = 0.0;
  TVector3 v;
  l.GetResult(s, v, t, t, row);
  return s;
}

TEST(OperationList, ScalarOperationsAgainstTheCLibrary) {
  const double kPi = std::numbers::pi;
  struct Case {
    int type;
    double a, b, expected;
  };
  const std::vector<Case> cases = {
      {0, 1.5, 2.25, 3.75},         {1, 1.5, 2.25, -0.75},  {2, 3.0, 4.0, 0.75},
      {2, 3.0, 0.0, 0.0},           {3, -1.5, 4.0, -6.0},   {5, -2.5, 0, 2.5},
      {6, 0.7, 0, std::sin(0.7)},   {7, 0.7, 0, std::cos(0.7)}, {12, -9.0, 0, 3.0},
      {20, -0.1, 0, -1.0},          {20, 0.0, 0, 0.0},      {21, 1.2, 0, std::exp(1.2)},
      {22, -3.0, 0, 9.0},           {23, -std::exp(2.0), 0, 2.0}, {23, 0.0, 0, 0.0},
      {24, 0.0, 0, 0.0},            {24, 1e-9, 0, 1.0},     {25, 2.0, 0, std::atan(2.0)},
      {26, 2.0, 10.0, 1024.0},      {26, -2.0, 3.0, -8.0},  {26, -2.0, 2.0, 4.0},
      {26, 0.0, 0.0, 1.0},          {26, 0.0, -1.0, HUGE_VAL}, {17, kPi, 0, kPi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + ": " + std::to_string(c.a) + ", " + std::to_string(c.b));
    TOprList l;
    Put(l, c.type, "_x1", {Number(c.a), Number(c.b)});
    EXPECT_DOUBLE_EQ(Eval(l), c.expected);
  }
  // the named constants and the time, also at time 0
  struct Named {
    int kind;
    double expected;
  };
  for (const Named& n : std::vector<Named>{{7, kPi}, {8, 180 / kPi}, {9, kPi / 180}, {10, 1 / 0.0254},
                                           {12, 0.0254}, {13, 4.449816}, {11, 1 / 4.449816}, {1, 0.0}}) {
    TOprList l;
    Put(l, 17, "c", {Constant(n.kind)});
    EXPECT_NEAR(Eval(l), n.expected, 1e-13 * n.expected) << n.kind;
  }
  for (double t : {0.0, 2.5}) {
    TOprList l;
    Put(l, 0, "t1", {Constant(5), Number(1.0)});
    EXPECT_EQ(Eval(l, t), t + 1.0) << t;
  }
}

TEST(OperationList, VectorsKeepTheirOperandsInPlace) {
  const Eigen::Vector3d a(1.0, -2.0, 0.5), b(0.3, 0.4, -1.2);
  auto vecOf = [](TOprList& l) {
    l.SetRefOperations();
    double s;
    TVector3 v;
    l.GetResult(s, v, 0, 0, -1);
    return Eigen::Vector3d(v.x, v.y, v.z);
  };
  struct Case {
    const char* what;
    int type;
    TOperand x, y;
    Eigen::Vector3d expected;
  };
  const std::vector<Case> cases = {
      {"sum", 0, Vec(a.x(), a.y(), a.z()), Vec(b.x(), b.y(), b.z()), a + b},
      {"difference", 1, Vec(a.x(), a.y(), a.z()), Vec(b.x(), b.y(), b.z()), a - b},
      {"cross product", 3, Vec(a.x(), a.y(), a.z()), Vec(b.x(), b.y(), b.z()), a.cross(b)},
      {"vector over 2", 2, Vec(a.x(), a.y(), a.z()), Number(2.0), a / 2},
      {"vector over 0", 2, Vec(a.x(), a.y(), a.z()), Number(0.0), Eigen::Vector3d::Zero()},
      {"vector minus a scalar", 1, Vec(a.x(), a.y(), a.z()), Number(1.0), a - Eigen::Vector3d::Ones()},
      {"a scalar minus a vector", 1, Number(1.0), Vec(a.x(), a.y(), a.z()), Eigen::Vector3d::Ones() - a},
      {"a scalar times a vector", 3, Number(-2.0), Vec(a.x(), a.y(), a.z()), -2.0 * a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TOprList l;
    TOperation& r = Put(l, c.type, "w", {c.x, c.y});
    EXPECT_EQ(r.ResultType, 1);
    EXPECT_LT((vecOf(l) - c.expected).norm(), 1e-15);
  }
  // dot product, length and components are scalars of vectors
  TOprList l;
  Put(l, 8, "d", {Vec(a.x(), a.y(), a.z()), Vec(b.x(), b.y(), b.z())});
  EXPECT_DOUBLE_EQ(Eval(l), a.dot(b));
  TOprList n;
  Put(n, 4, "n", {Vec(a.x(), a.y(), a.z())});
  Put(n, 10, "y", {Vec(a.x(), a.y(), a.z())});
  EXPECT_DOUBLE_EQ(Eval(n, 0, 0), a.norm());
  EXPECT_DOUBLE_EQ(Eval(n, 0, 1), a.y());
}

TEST(OperationList, RowsOfOneNameShareAVariableAndBlocksChooseTheirRows) {
  // v := 2; V := v * 3; w := v + 1: the second row assigns the first's variable
  TOprList l;
  Put(l, 17, "v", {Number(2.0)});
  Put(l, 3, "V", {Row(0), Number(3.0)});
  Put(l, 0, "w", {Row(0), Number(1.0)});
  EXPECT_EQ(Eval(l), 7.0);
  EXPECT_EQ(Eval(l, 0, 0), 6.0);
  EXPECT_EQ(l.Rows[1].RefOperation, 0);

  // x := 1; IF 5 < 5 THEN x := 10 ENDIF; IF 5 >= 5 THEN x := x + 100 ELSE x := -1 ENDIF
  struct Case {
    std::string first, second;
    double expected;
  };
  for (const Case& c : std::vector<Case>{{"<", ">=", 101.0}, {"<=", ">=", 110.0}, {">", "<", -1.0}, {"=", ">", 18.0}}) {
    SCOPED_TRACE(c.first + " / " + c.second);
    TOprList b;
    Put(b, 17, "x", {Number(1.0)});
    Put(b, 13, "IF", {Number(5.0), Number(5.0)}).ifType = c.first;
    Put(b, 17, "x", {Number(10.0)});
    Put(b, 15, "ENDIF", {});
    Put(b, 14, "IF", {Number(5.0), Number(5.0)}).ifType = c.second;
    Put(b, 0, "x", {Row(0), Number(100.0)});
    Put(b, 16, "ELSE", {});
    Put(b, 1, "x", {Row(0), Number(c.first == "=" ? -8.0 : 2.0)});
    Put(b, 15, "ENDIF", {});
    Put(b, 17, "r", {Row(0)});
    EXPECT_EQ(Eval(b), c.expected);
  }
  // a block inside a branch that is not taken is passed over whole
  TOprList nested;
  Put(nested, 17, "x", {Number(1.0)});
  Put(nested, 13, "IF", {Number(0.0), Number(1.0)}).ifType = ">";
  Put(nested, 14, "IF", {Number(0.0), Number(1.0)}).ifType = ">";
  Put(nested, 17, "x", {Number(2.0)});
  Put(nested, 16, "ELSE", {});
  Put(nested, 17, "x", {Number(3.0)});
  Put(nested, 15, "ENDIF", {});
  Put(nested, 15, "ENDIF", {});
  Put(nested, 17, "r", {Row(0)});
  EXPECT_EQ(Eval(nested), 1.0);

  // a copy of the first rows keeps the references among them
  auto copy = l.Copy(2);
  ASSERT_EQ(copy->Rows.size(), 2u);
  EXPECT_EQ(Eval(*copy), 6.0);
}

class ExpressionVariables : public RunFixture {
 protected:
  test::TempDir dir{"qwexpr"};
};

TEST_F(ExpressionVariables, AnExpressionReadFromItsListTextIsRecorded) {
  Open();
  // e := 2 q2 + pi, its operand the coordinate variable of the list
  auto e = std::make_unique<TVariableInfo>();
  e->v_type = 5;
  e->v_ident = "e";
  e->v_oprlist = std::make_unique<TOprList>();
  TOprList& l = *e->v_oprlist;
  auto q2 = std::make_unique<TVariableInfo>();
  q2->v_ident = "q2";
  q2->v_type = 0;
  q2->v_nr = 2;
  l.VarInfoList.push_back(std::move(q2));
  TOperand var;
  var.oType = 2;
  var.VarIndex = 0;
  var.oResult = 0;
  var.fOName = "q2";
  Put(l, 3, "_x1", {var, Number(2.0)});
  Put(l, 0, "_x2", {Row(0), Constant(7)});
  l.SetRefOperations();

  TVariableList list;
  list.SetFileName(dir.File("expr.var"));
  list.Pages[0]->AddVariable(std::move(e));
  const std::vector<std::string> text = list.SaveToLines();
  // the list text reads back into an expression of the same rows
  TVariableList back;
  ASSERT_TRUE(back.LoadFromLines(text, dir.File("expr.var"), 1)) << Log();
  ASSERT_EQ(back.TotalVarCount(), 1);
  TVariableInfo* r = back.VariableAt(0);
  ASSERT_EQ(r->v_type, 5);
  ASSERT_TRUE(r->v_oprlist);
  EXPECT_EQ(r->v_oprlist->Rows.size(), 2u);
  ASSERT_EQ(r->v_oprlist->VarInfoList.size(), 1u);
  EXPECT_EQ(back.SaveToLines(), text);
  // a list without rows writes no block
  TOprList empty;
  std::vector<std::string> none;
  empty.OprListSave(none, 0);
  EXPECT_TRUE(none.empty());

  // its value at known states, recorded row by row
  back.SetFileName(dir.File("expr.var"));
  ASSERT_TRUE(back.RewriteFiles(false)) << Log();
  std::vector<double> expected;
  for (double q : {0.3, -1.1}) {
    Eigen::VectorXd qq(2), vv = Eigen::VectorXd::Zero(2);
    qq << 0.2, q;
    State(qq, vv, vv);
    EXPECT_DOUBLE_EQ(ExpressionVariableValue(*r, 0.0), 2 * q + std::numbers::pi);
    back.AddDataToFile(static_cast<float>(expected.size()));
    expected.push_back(2 * q + std::numbers::pi);
  }
  back.CloseFiles();
  const std::string bytes = test::ReadFile(dir.File("expr.sgr"));
  ASSERT_EQ(bytes.size(), 16u);
  for (size_t k = 0; k < 2; ++k) {
    float f;
    std::memcpy(&f, bytes.data() + 8 + 4 * k, 4);
    EXPECT_EQ(f, static_cast<float>(expected[k]));
  }
}

}  // namespace
}  // namespace qw::testing_sim
