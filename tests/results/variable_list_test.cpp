// Variable lists in pages and their ".var" text; the result files of a run:
// rows written at each output time from the running model, transposed at
// the end, read back by the descriptors and by Python's struct module.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/services.h"
#include "foundation/text_utils.h"
#include "modeltext/read_write_element.h"
#include "results/operation_list.h"
#include "results/variable_list.h"
#include "simulation/output_values.h"
#include "tests/common/test_util.h"
#include "tests/simulation/run_fixture.h"

namespace fs = std::filesystem;

namespace qw::testing_sim {
namespace {

std::unique_ptr<TVariableInfo> Var(const std::string& name, int type, int nr, int loctype = 0) {
  auto v = std::make_unique<TVariableInfo>();
  v->v_ident = name;
  v->v_type = type;
  v->v_nr = nr;
  v->v_loctype = loctype;
  return v;
}

std::string Floats(const std::vector<float>& f) {
  std::string s(f.size() * 4, '\0');
  for (size_t i = 0; i < f.size(); ++i) {
    uint32_t u;
    std::memcpy(&u, &f[i], 4);
    for (int b = 0; b < 4; ++b) s[i * 4 + static_cast<size_t>(b)] = static_cast<char>((u >> (8 * b)) & 0xFF);
  }
  return s;
}

// the floats of a file as Python's struct module reads them ("<f")
std::vector<double> PythonFloats(const std::string& file) {
  const std::string cmd = "python3 -c \"import struct,sys; d=open(sys.argv[1],'rb').read(); "
                          "print(' '.join(repr(x) for x in struct.unpack('<%df' % (len(d)//4), d)))\" '" +
                          file + "'";
  std::vector<double> r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  double x;
  while (std::fscanf(p, "%lf", &x) == 1) r.push_back(x);
  pclose(p);
  return r;
}

class VariableLists : public RunFixture {
 protected:
  void TearDown() override {
    BatchMode = false;
    foundation::Services().MessageBox = nullptr;
    RunFixture::TearDown();
  }
  test::TempDir dir{"qwresults"};
};

TEST_F(VariableLists, PagesSaveAndReadBackByteForByte) {
  TVariableList list;
  list.Pages[0]->PageCaption = "Kinematics";
  list.Pages[0]->AddVariable(Var("X1.1", 0, 1));
  list.Pages[0]->AddVariable(Var("V1.2", 0, 2, 1));
  auto page = std::make_unique<TVarPageInfo>();
  page->PageCaption = "Energy";
  page->DefaultFunctional = "Max";
  page->DefaultUnit = 3;
  page->UseFrequencyFilter = true;
  page->AddVariable(Var("Uvar1997", 4, 1997));
  list.Pages.Add(std::move(page));
  const std::string file = dir.File("list.var");
  ASSERT_TRUE(list.SaveToFile(file));
  const std::string text = test::ReadFile(file);
  EXPECT_EQ(text.substr(0, 5), "var\r\n");
  EXPECT_NE(text.find("with page;\r\n  name=\"Energy\";\r\n  functional=Max;\r\n  unit=3;\r\n  usefilter=true;\r\n"),
            std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 11), "with end;\r\n");

  TVariableList back;
  ASSERT_TRUE(back.LoadFromFile(file)) << Log();
  ASSERT_EQ(back.Pages.Count(), 2);
  EXPECT_EQ(back.Pages[1]->DefaultFunctional, "Max");
  EXPECT_EQ(back.TotalVarCount(), 3);
  ASSERT_TRUE(back.SaveToFile(dir.File("again.var")));
  EXPECT_EQ(test::ReadFile(dir.File("again.var")), text);
  // the list's own files carry no velocity: 20
  EXPECT_EQ(back.VariableAt(0)->v_v0, 20.0);
}

TEST_F(VariableLists, NumberingNamesAndPages) {
  TVariableList list;
  const std::string text =
      "var 2.5\r\nwith page;\r\n  name=\"A\";\r\nwith grvar;\r\n  name=Force1;\r\nwith grvar;\r\n  name=x;\r\n"
      "with page;\r\n  name=\"B\";\r\nwith grvar;\r\n  name=force1;\r\n  type=calc;\r\nwith end;\r\n";
  ASSERT_TRUE(list.LoadFromLines(SplitTextLines(text), "a.var", 1)) << Log();
  ASSERT_EQ(list.Pages.Count(), 2);
  EXPECT_EQ(list.Pages[1]->PageCaption, "B");
  // running numbers continue across pages; names ignore case, the first one wins
  EXPECT_EQ(list.IndexOf("FORCE1"), 1);
  EXPECT_EQ(list.VariableAt(2)->v_type, 4);
  EXPECT_EQ(list.VariableAt(3), nullptr);
  EXPECT_EQ(list.GetVariableByName("  X "), list.VariableAt(1));
  EXPECT_EQ(list.IndexOf(*list.VariableAt(2)), 3);
  EXPECT_EQ(list.VariableAt(0)->v_v0, 2.5);

  // variables without a page go into one page of the default caption
  ASSERT_TRUE(list.LoadFromLines(SplitTextLines("var\r\nwith grvar;\r\n  name=a;\r\nwith end;\r\n"), "a.var", 1));
  ASSERT_EQ(list.Pages.Count(), 1);
  EXPECT_EQ(list.Pages[0]->PageCaption, GetResText(2));
  // nothing at all: one empty page; empty pages make an empty list
  ASSERT_TRUE(list.LoadFromLines(SplitTextLines("var\r\nwith end;\r\n"), "a.var", 1));
  EXPECT_EQ(list.Pages.Count(), 1);
  EXPECT_TRUE(list.Empty());
  ASSERT_TRUE(list.LoadFromLines(SplitTextLines("var\r\nwith page;\r\nwith page;\r\n"), "a.var", 1));
  EXPECT_EQ(list.Pages.Count(), 2);
  EXPECT_TRUE(list.Empty());

  // variables before the first page keep their place (and their result columns)
  ASSERT_TRUE(list.LoadFromLines(
      SplitTextLines("var\r\nwith grvar;\r\n  name=first;\r\nwith page;\r\nwith grvar;\r\n  name=second;\r\n"), "a.var", 1));
  EXPECT_EQ(list.TotalVarCount(), 2);
  EXPECT_EQ(list.IndexOf("first"), 1);
  EXPECT_EQ(list.IndexOf("second"), 2);

  // the abscissa
  list.SetAbscissaName("s");
  list.SetAbscissaIndex(2);
  EXPECT_EQ(list.VariableAt(1)->v_FileAbscissaIndex, 2);
  list.SetAbscissaIndex(0);
  EXPECT_EQ(list.AbscissaName(), "t");
  EXPECT_EQ(list.VariableAt(0)->v_AbscissaName, "t");
}

TEST_F(VariableLists, TheTreeOfPagesAndVariables) {
  TVariableList list;
  const std::string text =
      "var\r\nwith page;\r\n  name=\"A\";\r\nwith grvar;\r\n  name=Force1;\r\nwith grvar;\r\n  name=x;\r\n"
      "with page;\r\n  name=\"B\";\r\nwith page;\r\n  name=\"C\";\r\nwith grvar;\r\n  name=y;\r\nwith end;\r\n";
  ASSERT_TRUE(list.LoadFromLines(SplitTextLines(text), "a.var", 1)) << Log();
  // a branch per page, a leaf per variable holding its descriptor, in running order
  struct TItem {
    std::string text;
    int32_t running;  // the variable's running number; 0 none
  };
  const std::vector<std::pair<std::string, std::vector<TItem>>> expected = {
      {"A$", {{"Force1#", 1}, {"x#", 2}}}, {"B$", {}}, {"C$", {{"y#", 3}}}};
  for (bool root : {false, true}) {
    SCOPED_TRACE(root);
    auto items = list.GetElementList(root);
    ASSERT_TRUE(items);
    size_t k = 0;
    if (root) {
      ASSERT_FALSE(items->empty());
      EXPECT_EQ((*items)[0].Text, GetResText(3));
      EXPECT_FALSE((*items)[0].Text.empty());
      EXPECT_EQ((*items)[0].Variable, nullptr);
      EXPECT_EQ((*items)[0].Children, nullptr);
      k = 1;
    }
    ASSERT_EQ(items->size(), expected.size() + k);
    for (const auto& [caption, vars] : expected) {
      const TVarListItem& page = (*items)[k++];
      EXPECT_EQ(page.Text, caption);
      EXPECT_EQ(page.Variable, nullptr);
      ASSERT_TRUE(page.Children);
      ASSERT_EQ(page.Children->size(), vars.size());
      for (size_t i = 0; i < vars.size(); ++i) {
        EXPECT_EQ((*page.Children)[i].Text, vars[i].text);
        EXPECT_EQ((*page.Children)[i].Variable, list.VariableAt(vars[i].running - 1));
      }
    }
  }
  // an empty list still has its one page
  TVariableList empty;
  auto items = empty.GetElementList(false);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].Text, GetResText(2) + "$");
  EXPECT_TRUE((*items)[0].Children->empty());
}

TEST_F(VariableLists, BadListsSayWhy) {
  TVariableList list;
  EXPECT_FALSE(list.LoadFromFile(dir.File("missing.var")));
  EXPECT_EQ(Count("missing.var"), 1) << Log();
  EXPECT_EQ(list.Pages.Count(), 1);
  // an unknown block, a bad statement of a variable: what was read so far stays
  EXPECT_FALSE(list.LoadFromLines(
      SplitTextLines("var\r\nwith grvar;\r\n  name=a;\r\nwith body;\r\n"), "a.var", 1));
  EXPECT_EQ(list.TotalVarCount(), 1);
  EXPECT_FALSE(list.LoadFromLines(SplitTextLines("var\r\nwith grvar;\r\n  type=nonsense;\r\n"), "a.var", 1));
  EXPECT_FALSE(list.LoadFromLines(SplitTextLines("var\r\nwith grvar;\r\n  index=x;\r\n"), "a.var", 1));
}

// operation lists nest as deep as the blocks of a model text; a deeper one
// is refused once, with the reader's own message, and the list is not read
TEST_F(VariableLists, OperationListsNestAsDeepAsBlocks) {
  BatchMode = true;
  auto nested = [](int32_t levels) {
    std::string t = "var\r\n";
    for (int32_t i = 0; i < levels; ++i) t += "  with oprlist;\r\n";
    for (int32_t i = 0; i < levels; ++i) t += "  with listend;\r\n";
    return t + "with end;\r\n";
  };
  const std::string tooDeep = GetResText(305).substr(0, 20);
  const std::string badValue = GetResText(347).substr(0, 20);
  TVariableList list;
  ASSERT_TRUE(list.LoadFromLines(SplitTextLines(nested(kMaxBlockNesting)), "a.var", 1)) << Log();
  ASSERT_EQ(list.TotalVarCount(), 1);
  int32_t depth = 0;
  for (TVariableInfo* d = list.VariableAt(0); d && d->v_oprlist; ++depth)
    d = d->v_oprlist->VarInfoList.empty() ? nullptr : d->v_oprlist->VarInfoList.front().get();
  EXPECT_EQ(depth, kMaxBlockNesting);
  EXPECT_EQ(Count(tooDeep), 0) << Log();
  for (int32_t levels : {kMaxBlockNesting + 1, 30000}) {
    SCOPED_TRACE(levels);
    log.clear();
    TVariableList deep;
    EXPECT_FALSE(deep.LoadFromLines(SplitTextLines(nested(levels)), "a.var", 1));
    EXPECT_EQ(Count(tooDeep), 1) << Log();
    EXPECT_EQ(Count(badValue), 0) << Log();
    EXPECT_EQ(deep.TotalVarCount(), 0);
  }
}

TEST_F(VariableLists, ListsInTheOpenedModel) {
  Open();
  TVariableList list;
  // the gone element is kept ignored; a calculated variable out of range goes
  const std::string text =
      "var\r\nwith grvar;\r\n  name=r;\r\n  elementname=B2;\r\n type=rellin;\r\nwith grvar;\r\n  name=gone;\r\n"
      "  elementname=B7;\r\n  subs=1; ielem=2;\r\n type=rellin;\r\nwith grvar;\r\n  name=u;\r\n  ielem=2002;\r\n  type=calc;\r\n";
  BatchMode = true;
  ASSERT_TRUE(list.LoadFromLines(SplitTextLines(text), "a.var", 1)) << Log();
  ASSERT_EQ(list.TotalVarCount(), 2);
  EXPECT_EQ(list.VariableAt(0)->v_nr, 2);
  EXPECT_TRUE(list.VariableAt(1)->Ignored);
  EXPECT_GE(Count("gone"), 1) << Log();
  // it is recorded without a value: its stale number is never computed
  Eigen::VectorXd q(2), v = Eigen::VectorXd::Zero(2);
  q << 0.3, 0.2;
  State(q, v, v);
  list.SetFileName(dir.File("gone.var"));
  ASSERT_TRUE(list.RewriteFiles(false));
  list.AddDataToFile(0.0f);
  list.CloseFiles();
  EXPECT_EQ(test::ReadFile(dir.File("gone.sgr")), Floats({0.0f, static_cast<float>(data.l1 * std::cos(0.3)), 0.0f}));
  // a description is read as it stands
  ASSERT_TRUE(list.LoadFromLines(SplitTextLines(text), "a.tgr", 1));
  EXPECT_EQ(list.TotalVarCount(), 3);
  EXPECT_FALSE(list.VariableAt(1)->Ignored);
}

TEST_F(VariableLists, TransposedFileOfTheExample) {
  const std::string F = dir.File("run.var");
  TVariableList list;
  for (const char* n : {"a", "b", "c"}) list.Pages[0]->AddVariable(Var(n, 0, 1));
  ASSERT_TRUE(list.SaveToFile(ResultFileName(F, ".tgr")));
  test::WriteFile(ResultFileName(F, ".igr"), Floats({0.0f, 1, 2, 3, 0.1f, 4, 5, 6}));
  ASSERT_TRUE(TransposeResultFile(F));
  EXPECT_FALSE(fs::exists(ResultFileName(F, ".igr")));
  const std::string sgr = ResultFileName(F, ".sgr");
  EXPECT_EQ(fs::file_size(sgr), 32u);
  EXPECT_EQ(test::ReadFile(sgr), Floats({0.0f, 0.1f, 1, 4, 2, 5, 3, 6}));
  const std::vector<double> py = PythonFloats(sgr);
  ASSERT_EQ(py.size(), 8u);
  const std::vector<double> want = {0.0, static_cast<double>(0.1f), 1, 4, 2, 5, 3, 6};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(py[i], want[i]) << i;
  // read back by name
  std::vector<float> x, y;
  ASSERT_TRUE(LoadVariableListWithData(ResultFileName(F, ".tgr"), "B", x, y));
  EXPECT_EQ(x, (std::vector<float>{0.0f, 0.1f}));
  EXPECT_EQ(y, (std::vector<float>{2, 5}));
  EXPECT_FALSE(LoadVariableListWithData(ResultFileName(F, ".tgr"), "d", x, y));
  EXPECT_TRUE(x.empty());

  // steps of another width are not transposed and stay
  test::WriteFile(ResultFileName(F, ".igr"), Floats({0, 1, 2, 3, 4}));
  EXPECT_FALSE(TransposeResultFile(F));
  EXPECT_TRUE(fs::exists(ResultFileName(F, ".igr")));
  EXPECT_EQ(test::ReadFile(sgr), Floats({0.0f, 0.1f, 1, 4, 2, 5, 3, 6}));
  // an empty step file: no new columns, the step file goes
  test::WriteFile(ResultFileName(F, ".igr"), "");
  EXPECT_TRUE(TransposeResultFile(F));
  EXPECT_FALSE(fs::exists(ResultFileName(F, ".igr")));
  // without a description the steps stay
  fs::remove(ResultFileName(F, ".tgr"));
  test::WriteFile(ResultFileName(F, ".igr"), Floats({0, 1, 2, 3}));
  EXPECT_FALSE(TransposeResultFile(F));
  EXPECT_TRUE(fs::exists(ResultFileName(F, ".igr")));
}

TEST_F(VariableLists, ARunRecordsRowsThatReadBackAsComputed) {
  Open();
  TVariableList list;
  list.SetFileName(dir.File("run.var"));
  auto x = Var("q2", 0, 2);
  auto rx = Var("r:y(B2)", 11, 2);
  rx->v_component = 1;
  rx->v_ro = {0.3, 0.0, 0.0};
  auto om = Var("om:z(B2)", 10, 2, 1);
  om->v_component = 2;
  list.Pages[0]->AddVariable(std::move(x));
  list.Pages[0]->AddVariable(std::move(rx));
  list.Pages[0]->AddVariable(std::move(om));
  ASSERT_TRUE(list.RewriteFiles(true)) << Log();
  EXPECT_TRUE(fs::exists(dir.File("run.tgr")));
  EXPECT_TRUE(fs::exists(dir.File("run.igr")));
  // the states of three output times: q, v and the expected values
  struct Row {
    double t, q1, q2, v1, v2;
  };
  const std::vector<Row> rows = {{0.0, 0.1, 0.2, 0.0, 1.0}, {0.5, 0.3, -0.4, 0.5, -2.0}, {1.0, -1.0, 1.2, 1.5, 0.25}};
  std::vector<std::vector<float>> expected(3);
  for (size_t k = 0; k < rows.size(); ++k) {
    const Row& r = rows[k];
    Eigen::VectorXd q(2), v(2), a = Eigen::VectorXd::Zero(2);
    q << r.q1, r.q2;
    v << r.v1, r.v2;
    State(q, v, a);
    list.AddDataToFile(static_cast<float>(r.t));
    if (k == 1) list.AppendFiles();  // the steps so far stay
    expected[0].push_back(static_cast<float>(r.q2));
    expected[1].push_back(static_cast<float>(data.l1 * std::sin(r.q1) + 0.3 * std::sin(r.q1 + r.q2)));
    expected[2].push_back(static_cast<float>(r.v1 + r.v2));
  }
  list.CloseFiles();
  EXPECT_FALSE(fs::exists(dir.File("run.igr")));
  ASSERT_TRUE(fs::exists(dir.File("run.sgr")));
  EXPECT_EQ(fs::file_size(dir.File("run.sgr")), 4u * 4u * 3u);

  // a list read from the description reads each variable's values back
  TVariableList back;
  ASSERT_TRUE(back.LoadFromFile(dir.File("run.tgr"))) << Log();
  back.SetFileName(dir.File("run.tgr"));
  back.SetFilePropertiesForVariables(true);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    std::vector<float> xs, ys;
    ASSERT_TRUE(back.VariableAt(k)->ReadDataFromFile(xs, ys));
    EXPECT_EQ(xs, (std::vector<float>{0.0f, 0.5f, 1.0f}));
    ASSERT_EQ(ys.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(ys[i], expected[static_cast<size_t>(k)][i], 1e-6);
  }
  // the abscissa filter keeps its ends
  TVariableInfo* v = back.VariableAt(0);
  v->v_UseFilter = true;
  v->v_Filter_Min = 0.5f;
  v->v_Filter_Max = 1.0f;
  std::vector<float> xs, ys;
  v->ReadDataFromFile(xs, ys);
  EXPECT_EQ(xs, (std::vector<float>{0.5f, 1.0f}));
  // Python reads the same columns
  const std::vector<double> py = PythonFloats(dir.File("run.sgr"));
  ASSERT_EQ(py.size(), 12u);
  EXPECT_EQ(py[3 * 2 + 1], static_cast<double>(expected[1][1]));
  // a descriptor without its record count reads nothing and says so
  TVariableInfo loose;
  loose.SetFileName(dir.File("run.tgr"));
  loose.v_FileIndex = 1;
  EXPECT_FALSE(loose.ReadDataFromFile(xs, ys));
  EXPECT_TRUE(ys.empty());
  EXPECT_EQ(Count("cannot be read"), 1) << Log();
}

// a list of many kinds of variables over enough output times that the rows are
// written in several blocks and transposed in several tiles: every recorded
// value is the one the general path computes for that variable at that time
TEST_F(VariableLists, RowsOfManyKindsHoldTheValuesOfTheGeneralPath) {
  Open();
  struct Kind {
    int type, loctype, nr, bdref;
  };
  std::vector<Kind> kinds;
  for (int nr = 1; nr <= 2; ++nr) {
    for (int q = 0; q <= 2; ++q) kinds.push_back({0, q, nr, 0});
    for (int q = 0; q <= 1; ++q) kinds.push_back({11, q, nr, 0});
    for (int q = 1; q <= 2; ++q) kinds.push_back({10, q, nr, 0});
    kinds.push_back({11, 0, nr, 1});  // in the axes of a body: the general path
    kinds.push_back({11, 2, nr, 0});
  }
  // a body and a coordinate the model does not have
  kinds.push_back({11, 0, 3, 0});
  kinds.push_back({0, 0, 3, 0});
  // components in the axes of two frames (rows of the matrix)
  TMatrix3 turn{}, tilt{};
  turn(1, 2) = 1;
  turn(2, 1) = -1;
  turn(3, 3) = 1;
  tilt(1, 1) = 0.6;
  tilt(1, 3) = -0.8;
  tilt(2, 2) = 1;
  tilt(3, 1) = 0.8;
  tilt(3, 3) = 0.6;
  TVariableList list;
  list.SetFileName(dir.File("many.var"));
  std::vector<TVariableInfo*> vars;
  const size_t n = 300;
  for (size_t i = 0; i < n; ++i) {
    const Kind& k = kinds[i % kinds.size()];
    auto v = Var("v" + std::to_string(i), k.type, k.nr, k.loctype);
    v->v_bdref = k.bdref;
    v->v_component = static_cast<int>(i / kinds.size()) % 7 - 1;  // -1 .. 5
    v->v_ro = {0.1 * static_cast<double>(i % 7) - 0.3, 0.05 * static_cast<double>(i % 5), -0.2};
    if (i % 11 == 4) v->SetA01(i % 2 ? turn : tilt);
    v->Ignored = i == 17;
    vars.push_back(v.get());
    list.Pages[0]->AddVariable(std::move(v));
  }
  ASSERT_TRUE(list.RewriteFiles(false)) << Log();
  const size_t rows = 900;  // 300 values a row: more than one block of rows
  std::vector<std::vector<float>> expected(n + 1);
  for (size_t r = 0; r < rows; ++r) {
    const double t = 0.01 * static_cast<double>(r);
    Eigen::VectorXd q(2), v(2), a(2);
    q << std::sin(t) - 0.3, 1.2 * std::cos(2 * t);
    v << std::cos(t), -2.4 * std::sin(2 * t);
    a << -std::sin(t), -4.8 * std::cos(2 * t);
    State(q, v, a);
    ZDown = r % 3 == 1;
    list.AddDataToFile(static_cast<float>(t));
    expected[0].push_back(static_cast<float>(t));
    for (size_t i = 0; i < n; ++i) {
      TVariableFields f = *vars[i];
      expected[i + 1].push_back(vars[i]->Ignored ? 0.0f : static_cast<float>(ComputeElementVariable(f)));
    }
  }
  ZDown = false;
  list.CloseFiles();
  ASSERT_FALSE(fs::exists(dir.File("many.igr")));
  const std::string sgr = test::ReadFile(dir.File("many.sgr"));
  ASSERT_EQ(sgr.size(), (n + 1) * rows * 4);
  // the columns one after the other, a value per output time
  std::vector<float> want;
  for (const std::vector<float>& column : expected) want.insert(want.end(), column.begin(), column.end());
  const std::string wanted = Floats(want);
  size_t differ = 0, first = 0;
  for (size_t i = 0; i < sgr.size(); i += 4)
    if (std::memcmp(sgr.data() + i, wanted.data() + i, 4) != 0 && differ++ == 0) first = i / 4;
  EXPECT_EQ(differ, 0u) << "first at column " << first / rows << ", row " << first % rows;
}

TEST_F(VariableLists, StartingARunAndItsRefusals) {
  TVariableList empty;
  empty.SetFileName(dir.File("none.var"));
  EXPECT_TRUE(empty.RewriteFiles(true));
  EXPECT_FALSE(fs::exists(dir.File("none.tgr")));

  TVariableList list;
  list.Pages[0]->AddVariable(Var("t", 13, 1));
  // without a file name the results go to the object's folder
  ObjectsFolder = dir.path;
  CurrentObjectName = "Crane";
  fs::create_directories(dir.File("Crane"));
  ASSERT_TRUE(list.RewriteFiles(false));
  EXPECT_EQ(list.FileName(), dir.path + "/Crane/Crane.var");
  list.AddDataToFile(0.0f);
  list.CloseFiles();
  EXPECT_TRUE(fs::exists(dir.File("Crane/Crane.sgr")));
  const std::string before = test::ReadFile(dir.File("Crane/Crane.sgr"));
  // refusing to overwrite leaves everything as it was
  foundation::Services().MessageBox = [](const TMessageRequest&, bool&) { return static_cast<int32_t>(mrCancel); };
  EXPECT_FALSE(list.RewriteFiles(true));
  EXPECT_FALSE(list.CanAppend());
  EXPECT_EQ(test::ReadFile(dir.File("Crane/Crane.sgr")), before);
  // unattended runs do not ask
  BatchMode = true;
  EXPECT_TRUE(list.RewriteFiles(true));
  EXPECT_FALSE(fs::exists(dir.File("Crane/Crane.sgr")));
  list.CloseFiles();
  BatchMode = false;
  foundation::Services().MessageBox = nullptr;
  // a folder that does not exist: the run does not start, and the message says where
  list.SetFileName(dir.File("no/such/folder/x.var"));
  EXPECT_FALSE(list.RewriteFiles(false));
  EXPECT_FALSE(list.CanAppend());
  EXPECT_EQ(Count("x.tgr"), 1) << Log();
  ObjectsFolder.clear();
  CurrentObjectName.clear();
}

}  // namespace
}  // namespace qw::testing_sim

namespace qw::testing_sim {
namespace {

TEST_F(VariableLists, TaskLibrariesReadStoredValuesByName) {
  const std::string F = dir.File("lib.var");
  TVariableList list;
  for (const char* n : {"alpha", "beta"}) list.Pages[0]->AddVariable(Var(n, 13, 1));
  ASSERT_TRUE(list.SaveToFile(ResultFileName(F, ".tgr")));
  test::WriteFile(ResultFileName(F, ".igr"), Floats({0.0f, 1, 2, 0.5f, 3, 4, 1.0f, 5, 6}));
  ASSERT_TRUE(TransposeResultFile(F));
  float *x = nullptr, *y = nullptr;
  int32_t n = -1;
  // no current result list: nothing
  EXPECT_EQ(GetVariableDataByName(u"beta", &x, &y, &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(x, nullptr);
  CurrentResultListFile = ResultFileName(F, ".tgr");
  ASSERT_EQ(GetVariableDataByName(u"BETA", &x, &y, &n), 1);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(std::vector<float>(x, x + 3), (std::vector<float>{0.0f, 0.5f, 1.0f}));
  EXPECT_EQ(std::vector<float>(y, y + 3), (std::vector<float>{2, 4, 6}));
  FreeVariableData(x);
  FreeVariableData(y);
  EXPECT_EQ(GetVariableDataByName(u"gamma", &x, &y, &n), 0);
  EXPECT_EQ(y, nullptr);
  CurrentResultListFile.clear();
}

}  // namespace
}  // namespace qw::testing_sim
