// Self-reading objects: the reading loop, children and sections, put-back,
// error codes, partial reads, and saving to files.
#include "modeltext/read_write_element.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <clocale>
#include <filesystem>
#include <locale>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "modeltext/statement_values.h"
#include "tests/common/test_util.h"
#include "foundation/services.h"
#include "modeltext/services.h"

namespace qw {
namespace QW_UNIT {

namespace fs = std::filesystem;

int gLiveObjects = 0;  // test objects alive

class TTestObject : public TReadWriteElement {
 public:
  explicit TTestObject(TReadWriteElement* owner) : TReadWriteElement(owner) { ++gLiveObjects; }
  ~TTestObject() override { --gLiveObjects; }
};

class TTestMarker : public TTestObject {
 public:
  using TTestObject::TTestObject;
  std::string name;
  double x = 0;
  bool ReadParameter(const std::string& key, const std::string& value, int32_t& errorCode) override {
    if (key == "name") name = value;
    else if (key == "x") x = StrToFloatValue(value, errorCode);
    else return false;
    return true;
  }
  void Save(std::vector<std::string>& lines) override {
    lines.push_back("with marker;");
    lines.push_back("  ");
    WriteStringParam(lines, name, "name");
    WriteFloatParam(lines, "x", x);
  }
};

class TTestBody : public TTestObject {
 public:
  explicit TTestBody(TReadWriteElement* owner) : TTestObject(owner) {
    ClassList.AddClass("marker", ClassOf<TTestMarker>());
  }
  std::string name, comment;
  double mass = 0;
  bool visible = false;
  std::vector<std::unique_ptr<TTestMarker>> Markers;
  int32_t number = 0;  // written after "with body"

  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override {
    auto* m = dynamic_cast<TTestMarker*>(child.get());
    if (!m) return nullptr;
    child.release();
    Markers.emplace_back(m);
    return m;
  }
  bool ReadParameter(const std::string& key, const std::string& value, int32_t& errorCode) override {
    if (key == "name") name = value;
    else if (key == "mass") mass = StrToFloatValue(value, errorCode);
    else if (key == "comment") comment = value;
    else if (key == "visible") visible = StrToBoolValue(value, errorCode);
    else if (key == "boom") throw std::runtime_error("exploded");
    else return false;
    return true;
  }
  void Save(std::vector<std::string>& lines) override {
    lines.push_back("with body" + IntToStr(number) + ";");
    lines.push_back("  ");
    WriteStringParam(lines, name, "name");
    WriteFloatParam(lines, "mass", mass);
    WriteStringParam(lines, comment, "comment");
    WriteBoolParam(lines, visible, "visible");
    for (auto& m : Markers) m->Save(lines);
  }
};

// the statements of a "const" section, in order (a member of the model,
// not counted among the live objects)
class TTestConsts : public TReadWriteElement {
 public:
  using TReadWriteElement::TReadWriteElement;
  std::vector<std::pair<std::string, std::string>> Items;
  bool ReadParameter(const std::string& key, const std::string& value, int32_t&) override {
    Items.emplace_back(key, value);
    return true;
  }
  void Save(std::vector<std::string>& lines) override {
    lines.push_back("with const;");
    for (auto& [k, v] : Items) {
      lines.push_back("  ");
      WriteStringParam(lines, v, k);
    }
  }
};

// a class that its owner refuses
class TTestJoint : public TTestObject {
 public:
  using TTestObject::TTestObject;
};

// a model with sections: "main" (18) holds its own statements, "const" (14)
// is read by the constant list; bodies are children filed in a list
class TTestModel : public TTestObject {
 public:
  explicit TTestModel(TReadWriteElement* owner = nullptr) : TTestObject(owner), Consts(this) {
    ClassList.AddClass("body", ClassOf<TTestBody>());
    ClassList.AddSection("main", 18);
    ClassList.AddSection("const", 14);
    ClassList.AddClass("joint", ClassOf<TTestJoint>());
    ClassList.AddClass("rod", [](TReadWriteElement*) { return std::unique_ptr<TReadWriteElement>(); });
    ClassList.AddClass("fict", [](TReadWriteElement*) -> std::unique_ptr<TReadWriteElement> {
      throw std::runtime_error("no memory for the child");
    });
    SetDataFile("input");
    SetDataExt("dat");
  }
  std::string name;
  double scale = 0;
  int32_t count = 0;
  bool flag = false;
  TTestConsts Consts;
  std::vector<std::unique_ptr<TTestBody>> Bodies;
  std::vector<std::string> Rewritten;  // files BeforeRewrite was told about
  bool failSave = false;                // Save raises after the main block

  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override {
    if (auto* b = dynamic_cast<TTestBody*>(child.get())) {
      child.release();
      Bodies.emplace_back(b);
      b->number = static_cast<int32_t>(Bodies.size());
      return b;
    }
    return nullptr;  // joints are refused
  }
  bool ReadParameter(const std::string& key, const std::string& value, int32_t& errorCode) override {
    if (key == "name") name = value;
    else if (key == "scale") scale = StrToFloatValue(value, errorCode);
    else if (key == "count") count = StrToIntValue(value, errorCode);
    else if (key == "flag") flag = StrToBoolValue(value, errorCode);
    else return false;
    return true;
  }
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override {
    int32_t k = -1;
    for (;;) {
      if (reader.FlagEnd || reader.ErrFlag) break;
      if (k == -1) k = TReadWriteElement::ReadClassParameters(reader, command);
      if (k < 1 || k > ClassList.Count()) break;
      int32_t code = ClassList[k].SectionCode;
      if (code == 18) k = TReadWriteElement::ReadClassParameters(reader, command);
      else if (code == 14) k = Consts.ReadClassParameters(reader, command);
      else break;
    }
    return k;
  }
  bool refuseRewrite = false;          // BeforeRewrite stops the save
  bool BeforeRewrite(const std::string& fileName) override {
    Rewritten.push_back(fileName);
    return !refuseRewrite;
  }
  void Save(std::vector<std::string>& lines) override {
    lines.push_back("with main;");
    lines.push_back("  ");
    WriteStringParam(lines, name, "name");
    WriteFloatParam(lines, "scale", scale);
    WriteIntParam(lines, count, "count");
    WriteBoolParam(lines, flag, "flag");
    if (failSave) throw std::runtime_error("cannot write the bodies");
    Consts.Save(lines);
    for (auto& b : Bodies) b->Save(lines);
  }
};

// the text the test model writes
const char* const kCanonical =
    "with main;\r\n"
    "  name=Model 1; scale= 1.5E2; count=3; flag=True; \r\n"
    "with const;\r\n"
    "  g=9.81; \r\n"
    "  v0=20; \r\n"
    "with body1;\r\n"
    "  name=Body 1; mass= 1.; comment=\"a;b\"; visible=False; \r\n"
    "with marker;\r\n"
    "  name=M1; x=-2.5E-4; \r\n"
    "with marker;\r\n"
    "  name=M2; x= 5.E-1; \r\n"
    "with body2;\r\n"
    "  name=Body 2; mass= 2.5; comment=\"with end; b=1\"; visible=True; \r\n";

// the same model written by hand: continued lines, comments, blanks in
// openers, numbers in other forms, several commands on a line
const char* const kByHand =
    "$ model text written by hand\n"
    "with main; name = Model 1;\n"
    "  scale=\n"
    "     1.5E2; count=3;\n"
    "$ a comment line between two statements\n"
    "  flag=TRUE;\n"
    "with const; g=9.81; v0=20;\n"
    "with  body 1 ;\n"
    "  name=Body 1; mass=1; comment=\"a;b\";\n"
    "  visible=false;\n"
    "with marker7; name=M1; x=-0.00025;\n"
    "with marker; name=M2;\n"
    "     x=0.5;\n"
    "with body2; name=Body 2; mass=2.50;\n"
    "  comment=\"with end; b=1\"; visible=true;\n"
    "with end;\n"
    "ignored=1;\n";

struct Reported {
  int32_t code;
  std::string text;
  int32_t mode;
};

class ReadWriteElementTest : public ::testing::Test {
 protected:
  std::vector<Reported> reported;
  std::vector<std::string> messages;
  void SetUp() override {
    modeltext::Services().ReadError = [this](int32_t code, const std::string& text, int32_t mode) {
      reported.push_back({code, text, mode});
    };
    foundation::Services().MessageLog = [this](const std::string& l) { messages.push_back(l); };
  }
  void TearDown() override {
    modeltext::Services().ReadError = nullptr;
    foundation::Services().MessageLog = nullptr;
  }
};

TEST_F(ReadWriteElementTest, CanonicalTextRoundTripsByteForByte) {
  {
    TTestModel m;
    ASSERT_TRUE(m.ReadFromString(kCanonical));
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(m.SaveAsString(), kCanonical);
    ASSERT_EQ(m.Bodies.size(), 2u);
    EXPECT_EQ(m.Bodies[0]->Markers.size(), 2u);
    EXPECT_EQ(m.Bodies[1]->comment, "\"with end; b=1\"");
    EXPECT_EQ(m.Bodies[0]->OwnerPointer, &m);
    EXPECT_EQ(m.Bodies[0]->Markers[1]->OwnerPointer, m.Bodies[0].get());
  }
  EXPECT_EQ(gLiveObjects, 0);
}

TEST_F(ReadWriteElementTest, HandWrittenTextReadsIntoTheSameObjects) {
  TTestModel m;
  ASSERT_TRUE(m.ReadFromString(kByHand));
  EXPECT_TRUE(reported.empty());
  EXPECT_EQ(m.name, "Model 1");
  EXPECT_EQ(m.scale, 150);
  EXPECT_EQ(m.count, 3);
  EXPECT_TRUE(m.flag);
  EXPECT_EQ(m.Consts.Items.size(), 2u);
  EXPECT_EQ(m.SaveAsString(), kCanonical);
}

TEST_F(ReadWriteElementTest, FileRoundTripAndEncodings) {
  test::TempDir dir;
  TTestModel m;
  ASSERT_TRUE(m.ReadFromString(kCanonical));
  ASSERT_TRUE(m.SaveToFile(dir.path));
  EXPECT_EQ(test::ReadFile(dir.File("input.dat")), kCanonical);
  EXPECT_EQ(m.GetDataPath(), dir.path);
  ASSERT_EQ(m.Rewritten.size(), 1u);
  EXPECT_EQ(m.Rewritten[0], dir.File("input.dat"));

  TTestModel r;
  ASSERT_TRUE(r.ReadFromFile(dir.path));
  EXPECT_EQ(r.GetDataPath(), dir.File("input.dat"));
  EXPECT_EQ(r.SaveAsString(), kCanonical);

  // an old file: Windows-1251 bytes, found without regard to letter case
  test::TempDir old;
  test::WriteFile(old.File("INPUT.DAT"), "with main; name=\xCC\xEE\xE4\xE5\xEB\xFC;\r\n");
  TTestModel o;
  ASSERT_TRUE(o.ReadFromFile(old.path));
  EXPECT_EQ(o.name, "\xD0\x9C\xD0\xBE\xD0\xB4\xD0\xB5\xD0\xBB\xD1\x8C");
  // written back in UTF-8
  ASSERT_TRUE(o.SaveToFile(old.path));
  EXPECT_EQ(test::ReadFile(old.File("input.dat")).substr(0, 29), "with main;\r\n  name=\xD0\x9C\xD0\xBE\xD0\xB4\xD0\xB5\xD0\xBB");
}

TEST_F(ReadWriteElementTest, PathIsTheFileWhenDataFileIsEmpty) {
  test::TempDir dir;
  TTestMarker m(nullptr);
  m.name = "A";
  m.x = 1.5;
  ASSERT_TRUE(m.SaveToFile(dir.File("marker.txt")));
  EXPECT_EQ(test::ReadFile(dir.File("marker.txt")), "with marker;\r\n  name=A; x= 1.5; \r\n");
  // a path with the old separator
  TTestMarker s(nullptr);
  test::WriteFile(dir.File("plain.txt"), "name=B; x=2;");
  ASSERT_TRUE(s.ReadFromFile(dir.path + "\\plain.txt"));
  EXPECT_EQ(s.name, "B");
  EXPECT_EQ(s.x, 2);
}

TEST_F(ReadWriteElementTest, ReadFromStringPassesAStatementOnce) {
  struct TRecorder : TReadWriteElement {
    std::vector<std::string> calls;
    bool ReadParameter(const std::string& n, const std::string& v, int32_t&) override {
      calls.push_back(n + "|" + v);
      return true;
    }
  } r;
  EXPECT_TRUE(r.ReadFromString("a=1;"));
  EXPECT_EQ(r.calls, (std::vector<std::string>{"a|1"}));
  // one line written by a writer (trailing blank) reads back whole
  r.calls.clear();
  EXPECT_TRUE(r.ReadFromString("a=1; b= 1.5E2; "));
  EXPECT_EQ(r.calls, (std::vector<std::string>{"a|1", "b|1.5E2"}));
}

// a plain object owning "body" and "joint", for the opener rules
class TBlockOwner : public TTestObject {
 public:
  explicit TBlockOwner(TReadWriteElement* owner = nullptr) : TTestObject(owner) {
    ClassList.AddClass("body", ClassOf<TTestBody>());
    ClassList.AddClass("joint", ClassOf<TTestJoint>());
  }
  std::vector<std::string> made;  // class of each child made
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override {
    made.push_back(dynamic_cast<TTestBody*>(child.get()) ? "body" : "joint");
    return child.get();  // kept by the loop, freed after its block
  }
};

TEST_F(ReadWriteElementTest, BlockOpenerRules) {
  struct {
    const char* text;
    int32_t result;
    std::vector<std::string> made;
    const char* command;
    const char* pending;  // pending text afterwards
    bool flagEnd, localEnd;
  } cases[] = {
      {"with body2; name=B;", -1, {"body"}, "with body2", "", true, false},
      {"with bodyx; a=1;", -1, {}, "with bodyx", "with bodyx; a=1;", false, false},
      {"with fluid; a=1;", -1, {}, "with fluid", "with fluid; a=1;", false, false},
      {"with end;", -1, {}, "with end", "", true, false},
      {"with localend; a=1;", -1, {}, "", " a=1;", false, false},
      {"with joint1; with body3;", -1, {"joint", "body"}, "with body3", "", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TBlockOwner o;
    TReadUtil r = TReadUtil::CreateFromString(c.text);
    std::string command = "?";
    EXPECT_EQ(o.ReadClassParameters(r, command), c.result);
    EXPECT_EQ(o.made, c.made);
    EXPECT_EQ(command, c.command);
    EXPECT_EQ(r.line, c.pending);
    EXPECT_EQ(r.FlagEnd, c.flagEnd);
    EXPECT_EQ(r.LocalEnd, c.localEnd);
    EXPECT_EQ(r.Err_Code, 0);
  }
  EXPECT_EQ(gLiveObjects, 0);  // the children kept by the loop are freed
}

TEST_F(ReadWriteElementTest, GetCurrentCommandClassifies) {
  TBlockOwner o;
  struct {
    const char* text;
    int32_t k;
  } cases[] = {{"a=1;", 0},         {"with body;", 1},    {"with joint 12 ;", 2}, {"with Body2;", 1},
               {"With body2;", 0},  {"with bodyx;", -1},  {"with jointer;", -1}};
  for (const auto& c : cases) {
    TReadUtil r = TReadUtil::CreateFromString(c.text);
    std::string cmd;
    EXPECT_EQ(o.GetCurrentCommand(r, cmd), c.k) << c.text;
  }
}

TEST_F(ReadWriteElementTest, SectionCodeIsReturnedWithoutAChild) {
  TReadWriteElement e;
  e.ClassList.AddClass("body", ClassOf<TTestBody>());
  e.ClassList.AddSection("main", 18);
  TReadUtil r = TReadUtil::CreateFromString("with main; name=x;");
  std::string command;
  EXPECT_EQ(e.ReadClassParameters(r, command), 2);
  EXPECT_EQ(command, "with main");
  EXPECT_EQ(gLiveObjects, 0);
  EXPECT_EQ(r.line, " name=x;");
}

TEST_F(ReadWriteElementTest, CopiedClassListsChangeApart) {
  TClassList a;
  a.AddClass("body", ClassOf<TTestBody>());
  a.AddSection("main", 18);
  TClassList b = a;
  EXPECT_TRUE(b.SharesEntries(a));
  // a keyword that is not there changes nothing
  b.Remove("joint");
  EXPECT_TRUE(b.SharesEntries(a));
  b.Remove("BODY ");
  a.AddSection("const", 14);
  ASSERT_EQ(a.Count(), 3);
  ASSERT_EQ(b.Count(), 1);
  EXPECT_EQ(a[1].Keyword, "body");
  EXPECT_TRUE(a[1].IsClass());
  EXPECT_EQ(a[3].SectionCode, 14);
  EXPECT_EQ(b[1].Keyword, "main");
  EXPECT_EQ(b[1].SectionCode, 18);
  // a list read through its copy reads as the original does
  TReadWriteElement e;
  e.ClassList = a;
  TReadUtil r = TReadUtil::CreateFromString("with const; g=1;");
  std::string command;
  EXPECT_EQ(e.ReadClassParameters(r, command), 3);
  TClassList empty;
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_THROW(empty[1], EListError);
}

// the shared entries live as long as the last list that holds them
TEST_F(ReadWriteElementTest, ClassListsShareUntilTheLastOneGoes) {
  auto a = std::make_unique<TClassList>();
  a->AddSection("main", 18);
  TClassList b = *a;
  TClassList c;
  c = b;
  c = c;  // assigned to itself it keeps its entries
  EXPECT_TRUE(c.SharesEntries(b));
  a.reset();
  b.Clear();
  ASSERT_EQ(c.Count(), 1);
  EXPECT_EQ(c[1].Keyword, "main");
  // a list moved from is empty, the one moved to holds the entries
  TClassList d = std::move(c);
  EXPECT_EQ(c.Count(), 0);
  ASSERT_EQ(d.Count(), 1);
  TClassList e;
  e.AddSection("const", 14);
  e = std::move(d);
  ASSERT_EQ(e.Count(), 1);
  EXPECT_EQ(e[1].SectionCode, 18);
  // a change of the one holder left changes no copy made before
  TClassList f = e;
  e.AddSection("end", 17);
  EXPECT_EQ(f.Count(), 1);
  EXPECT_EQ(e.Count(), 2);
}

TEST_F(ReadWriteElementTest, LocalEndClosesOnlyTheSection) {
  TTestModel m;
  ASSERT_TRUE(m.ReadFromString("with const; g=1; with localend; name=After;"));
  EXPECT_EQ(m.Consts.Items.size(), 1u);
  EXPECT_EQ(m.name, "After");
}

TEST_F(ReadWriteElementTest, UnknownStatementIsReportedAndEndsThePartialRead) {
  TTestModel m;
  EXPECT_FALSE(m.ReadFromString("with main; name=A; colour=red; count=2;"));
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].code, 3);
  EXPECT_EQ(reported[0].text, "colour=red");
  EXPECT_EQ(reported[0].mode, 1);
  EXPECT_EQ(m.name, "A");
  EXPECT_EQ(m.count, 0);  // not read
}

// a report quotes a line's worth of a statement, with the file and the line
// the reading stands at: a statement without its ";" runs to the end of the file
TEST_F(ReadWriteElementTest, ReportsQuoteALinesWorthAndSayTheFileAndLine) {
  test::TempDir dir;
  const std::string file = dir.File("input.dat");
  const std::string place = " (\"" + file + "\", line ";
  struct Case {
    const char* what;
    std::string text, quote;
    int32_t line;
  };
  const std::string mega(1 << 20, 'v');
  const Case cases[] = {
      {"short unknown", "with main; name=A;\r\ncolour=red;\r\n", "colour=red", 2},
      {"unterminated 1 MB", "with main; name=A;\r\nname=" + mega + "\r\n", "name=" + mega.substr(0, 75) + "...", 2},
      {"long unknown", "with main;\r\n\r\nlong" + mega + "=1;\r\n", "long" + mega.substr(0, 76) + "...", 3},
      {"several lines", "with main;\r\nnote=first\r\nsecond\r\n", "note=first second", 3},
      {"cut before a character of two bytes", "with main;\r\nx" + std::string(78, 'a') + "\xD0\x96\xD0\x96=1;\r\n",
       "x" + std::string(78, 'a') + "...", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reported.clear();
    test::WriteFile(file, c.text);
    TTestModel m;
    EXPECT_FALSE(m.ReadFromFile(dir.path));
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported[0].text, c.quote + place + std::to_string(c.line) + ")");
    EXPECT_LT(reported[0].text.size(), 100 + place.size());
  }
}

TEST_F(ReadWriteElementTest, UnknownStatementIgnoredIsReportedOnce) {
  TTestMarker m(nullptr);
  m.IgnoreUnknownParameters = true;
  EXPECT_TRUE(m.ReadFromString("name=A; colour=red; x=2;"));
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].text, "colour=red");
  EXPECT_EQ(m.x, 2);
}

TEST_F(ReadWriteElementTest, RefusedAndUnmadeChildrenGiveCode1000) {
  for (const char* text : {"with main; name=A; with joint1; x=1;", "with rod; x=1;"}) {
    SCOPED_TRACE(text);
    TTestModel m;
    TReadUtil r = TReadUtil::CreateFromString(text);
    std::string c;
    m.ReadClassParameters(r, c);
    EXPECT_EQ(r.Err_Code, 1000);
    EXPECT_TRUE(r.FlagEnd);
    TTestModel again;
    EXPECT_FALSE(again.ReadFromString(text));
  }
  EXPECT_EQ(gLiveObjects, 0);
}

// an owner that puts another object in place of each child
class TReplacingOwner : public TTestObject {
 public:
  TReplacingOwner() : TTestObject(nullptr) { ClassList.AddClass("joint", ClassOf<TTestJoint>()); }
  std::vector<std::string> names;
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override {
    child = std::make_unique<TTestMarker>(this);  // freed by the loop after the block
    return child.get();
  }
  void AfterClassVariableRead(TReadWriteElement* child) override {
    names.push_back(static_cast<TTestMarker*>(child)->name);
  }
};

TEST_F(ReadWriteElementTest, OwnerMayReplaceTheChild) {
  TReplacingOwner o;
  EXPECT_TRUE(o.ReadFromString("with joint1; name=J1; x=1; with joint2; name=J2;"));
  EXPECT_EQ(o.names, (std::vector<std::string>{"J1", "J2"}));
  EXPECT_TRUE(reported.empty());
  EXPECT_EQ(gLiveObjects, 1);  // only the owner
}

// a class that makes its children itself
class TUpperOwner : public TTestObject {
 public:
  TUpperOwner() : TTestObject(nullptr) { ClassList.AddClass("joint", ClassOf<TTestJoint>()); }
  std::vector<std::unique_ptr<TReadWriteElement>> kids;
  std::unique_ptr<TReadWriteElement> UpperClassCase(const TClassListEntry& entry) override {
    if (entry.Keyword == "joint") return std::make_unique<TTestMarker>(nullptr);
    return nullptr;
  }
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override {
    kids.push_back(std::move(child));
    return kids.back().get();
  }
};

TEST_F(ReadWriteElementTest, UpperClassCaseMakesTheChild) {
  TUpperOwner o;
  EXPECT_TRUE(o.ReadFromString("with joint; name=Q;"));
  ASSERT_EQ(o.kids.size(), 1u);
  auto* m = dynamic_cast<TTestMarker*>(o.kids[0].get());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->name, "Q");
}

TEST_F(ReadWriteElementTest, ExceptionEndsOnlyThatObjectsBlock) {
  TTestModel m;
  EXPECT_FALSE(m.ReadFromString("with body1; name=A; boom=1;\nwith body2; name=B;"));
  ASSERT_EQ(m.Bodies.size(), 2u);
  EXPECT_EQ(m.Bodies[1]->name, "B");  // the model read on
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].code, 3);
  EXPECT_EQ(reported[0].text, "boom=1: exploded");
}

TEST_F(ReadWriteElementTest, ExceptionWhileMakingAChildIsContained) {
  TTestModel m;
  EXPECT_NO_THROW(EXPECT_FALSE(m.ReadFromString("with main; name=A; with fict1; x=1;")));
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].text, "with fict1: no memory for the child");
  EXPECT_EQ(gLiveObjects, 1);
}

TEST_F(ReadWriteElementTest, ThrowingReporterDoesNotBreakTheReader) {
  modeltext::Services().ReadError = [](int32_t, const std::string&, int32_t) { throw std::runtime_error("box failed"); };
  TTestModel m;
  EXPECT_NO_THROW(EXPECT_FALSE(m.ReadFromString("with main; colour=red;")));
  EXPECT_NO_THROW(EXPECT_FALSE(m.ReadFromString("with body1; boom=1;")));
}

TEST_F(ReadWriteElementTest, EarlyEndOfTheTopObjectIsPartial) {
  struct {
    const char* text;
    const char* reportedText;
  } cases[] = {
      {"name=A; with fluid; name=B;", "with fluid"},  // a block nobody owns
      {"name=A; with localend; name=B;", "name=B"},   // nothing left to own the rest
      {"name=A; x=", "x="},                           // cut off by the end of the text
      {"name=A;\nx=1", "x=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    reported.clear();
    TTestMarker m(nullptr);
    EXPECT_FALSE(m.ReadFromString(c.text));
    EXPECT_EQ(m.name, "A");
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].code, 3);
    EXPECT_EQ(reported[0].text, c.reportedText);
  }
  // the model's own sections read on after a block nobody owns was handed back
  reported.clear();
  TTestModel model;
  EXPECT_FALSE(model.ReadFromString("with main; name=A; with fluid; name=B;"));
  EXPECT_EQ(model.name, "A");
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].text, "with fluid");
  // a localend that closes the text is no early end
  TTestMarker m(nullptr);
  EXPECT_TRUE(m.ReadFromString("name=A; with localend;"));
}

struct MalformedCase {
  const char* text;
  int32_t code;         // the reader's error code afterwards
  const char* errStr;   // the command last examined
  bool partial;         // stopped early inside the reading loop
  bool readOk;          // ReadFromString's result
};

TEST_F(ReadWriteElementTest, MalformedTextKeepsItsCodeAndStatement) {
  const MalformedCase cases[] = {
      // errors that end the reading keep their statement
      {"abc;", 3, "abc", false, false},
      {"with main; name=x; junk;", 3, "junk", false, false},
      {";", 3, "", false, false},
      {"with ;", 3, "with", false, false},
      {"\"\"\";\n\";;", 3, "\"\"\"", false, false},
      {"with main; unknownkey=5;", 0, "unknownkey=5", true, false},
      {"\x01\x02=\xff;", 0, "=\xff", true, false},  // control characters trimmed
      {"with joint1;", 1000, "with joint1", false, false},
      {"with rod1;", 1000, "with rod1", false, false},
      // an opener without its ";" takes the statement with it; nobody owns it
      {"with body1 name=x;", 0, "with body1 name=x", false, false},
      // value errors and exceptions do not end the reading: the code stays
      {"with main; count=x1;", 1, "with end", false, false},
      {"with main; count=99999999999;", 1, "with end", false, false},
      {"with body1; with marker; x=abc;", 1, "with end", false, false},
      {"with body1; mass=1,5;", 1, "with end", false, false},
      {"with body1; visible=yes;", 1, "with end", false, false},
      {"with body1; boom=1;", 0, "with end", true, false},
      // an unclosed quote runs to the end of the pending text
      {"with main; name=\"unclosed; count=1;", 0, "with end", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TTestModel m;
    TReadUtil r = TReadUtil::CreateFromString(c.text);
    std::string command;
    EXPECT_NO_THROW(m.ReadClassParameters(r, command));
    EXPECT_EQ(r.Err_Code, c.code);
    EXPECT_EQ(r.ErrStr, c.errStr);
    EXPECT_EQ(r.Partial, c.partial);
    TTestModel again;
    bool ok = !c.readOk;
    EXPECT_NO_THROW(ok = again.ReadFromString(c.text));
    EXPECT_EQ(ok, c.readOk);
  }
}

TEST_F(ReadWriteElementTest, FailedReadClearsTheDataPath) {
  test::TempDir dir;
  test::WriteFile(dir.File("input.dat"), "with main; bad;");
  TTestModel m;
  EXPECT_FALSE(m.ReadFromFile(dir.path));
  EXPECT_EQ(m.GetDataPath(), "");
  // a missing file reads as an empty text
  TTestModel n;
  EXPECT_TRUE(n.ReadFromFile(dir.File("none")));
  EXPECT_EQ(n.GetDataPath(), dir.File("none/input.dat"));
}

TEST_F(ReadWriteElementTest, FailedSaveKeepsTheOldFileAndSaysSo) {
  test::TempDir dir;
  // a name so long that no temporary file can be made beside it
  std::string name(250, 'n');
  std::string file = dir.File(name);
  test::WriteFile(file, "old text");
  TTestMarker m(nullptr);
  m.name = "new";
  EXPECT_FALSE(m.SaveToFile(file));
  EXPECT_EQ(test::ReadFile(file), "old text");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "[error] File write error -> \"" + file + "\" (" + std::strerror(ENAMETOOLONG) + ")");
  // a folder that does not exist
  messages.clear();
  TTestModel t;
  EXPECT_FALSE(t.SaveToFile(dir.File("no/such/folder")));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "[error] File write error -> \"" + dir.File("no/such/folder/input.dat") + "\" (" + std::strerror(ENOENT) + ")");
}

TEST_F(ReadWriteElementTest, SaveThatRaisesLeavesTheFileAndWritesTheErrFile) {
  test::TempDir dir;
  TTestModel m;
  ASSERT_TRUE(m.ReadFromString(kCanonical));
  ASSERT_TRUE(m.SaveToFile(dir.path));
  m.failSave = true;
  m.name = "Changed";
  EXPECT_FALSE(m.SaveToFile(dir.path));
  EXPECT_EQ(test::ReadFile(dir.File("input.dat")), kCanonical);
  EXPECT_EQ(test::ReadFile(dir.File("input.err")),
            "with main;\r\n  name=Changed; scale= 1.5E2; count=3; flag=True; \r\n");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "[error] Data stored in the file \"" + dir.File("input.err") + "\"");
  EXPECT_EQ(m.Rewritten.size(), 1u);  // not told about a rewrite that did not happen

  // without DataFile the ".err" file takes the file's own name
  messages.clear();
  m.SetDataFile("");
  test::WriteFile(dir.File("model.txt"), "old");
  EXPECT_FALSE(m.SaveToFile(dir.File("model.txt")));
  EXPECT_EQ(test::ReadFile(dir.File("model.txt")), "old");
  EXPECT_TRUE(fs::exists(dir.File("model.txt.err")));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "[error] Data stored in the file \"" + dir.File("model.txt.err") + "\"");

  // over no file the partial text goes to the file itself
  messages.clear();
  EXPECT_FALSE(m.SaveToFile(dir.File("fresh.txt")));
  EXPECT_EQ(test::ReadFile(dir.File("fresh.txt")), "with main;\r\n  name=Changed; scale= 1.5E2; count=3; flag=True; \r\n");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "[error] Data stored in the file \"" + dir.File("fresh.txt") + "\"");
}

TEST_F(ReadWriteElementTest, ReadsTheSameUnderAGermanLocale) {
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locale de_DE.UTF-8 missing: run scripts/install-deps";
  std::locale::global(std::locale("de_DE.UTF-8"));
  TTestModel m;
  bool ok = m.ReadFromString(kByHand);
  std::string text = m.SaveAsString();
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, "C");
  EXPECT_TRUE(ok);
  EXPECT_EQ(text, kCanonical);
}

// a block that holds a block of its own kind, and may read a file of its
// own kind through a statement
class TTestNest : public TTestObject {
 public:
  explicit TTestNest(TReadWriteElement* owner) : TTestObject(owner) { ClassList.AddClass("nest", ClassOf<TTestNest>()); }
  int32_t n = 0;
  std::string IncludeStatement;  // the statement that read the included file, as it stood after the reading
  std::unique_ptr<TTestNest> Inner, Included;
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override {
    Inner.reset(dynamic_cast<TTestNest*>(child.release()));
    return Inner.get();
  }
  bool ReadParameter(const std::string& key, const std::string& value, int32_t& errorCode) override {
    if (key == "n") {
      n = StrToIntValue(value, errorCode);
    } else if (key == "include") {
      Included = std::make_unique<TTestNest>(this);
      if (!Included->ReadFromFile(value)) errorCode = 300;
      IncludeStatement = key + "=" + value;
    } else {
      return false;
    }
    return true;
  }
  // the blocks below this one whose statement was read
  int32_t ReadDepth() const {
    int32_t d = 0;
    for (const TTestNest* b = Inner.get(); b && b->n != 0; b = b->Inner.get()) ++d;
    return d;
  }
};

// levels of nested blocks, each with its number
std::string NestedText(int32_t levels) {
  std::string text;
  for (int32_t i = 1; i <= levels; ++i) text += "with nest; n=" + IntToStr(i) + ";\r\n";
  return text + "with end;\r\n";
}

TEST_F(ReadWriteElementTest, NestingHasALimit) {
  // the deepest text that reads, and one level more
  {
    TTestNest top(nullptr);
    EXPECT_TRUE(top.ReadFromString(NestedText(kMaxBlockNesting - 1)));
    EXPECT_EQ(top.ReadDepth(), kMaxBlockNesting - 1);
    EXPECT_TRUE(reported.empty());
  }
  {
    TTestNest top(nullptr);
    EXPECT_FALSE(top.ReadFromString(NestedText(kMaxBlockNesting)));
    EXPECT_EQ(top.ReadDepth(), kMaxBlockNesting - 1);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].code, kReadCodeNestedTooDeep);
    EXPECT_EQ(reported[0].text, "with nest");
  }
  // far deeper (a 20 000 level text): refused at the limit, what was read stays
  reported.clear();
  {
    TTestNest top(nullptr);
    EXPECT_FALSE(top.ReadFromString(NestedText(20000)));
    EXPECT_EQ(top.ReadDepth(), kMaxBlockNesting - 1);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].code, kReadCodeNestedTooDeep);
  }
  // the count is back at zero: a refused reading leaves no levels behind
  reported.clear();
  {
    TTestNest again(nullptr);
    EXPECT_TRUE(again.ReadFromString(NestedText(kMaxBlockNesting - 1)));
    EXPECT_TRUE(reported.empty());
  }
  EXPECT_EQ(gLiveObjects, 0);
}

TEST_F(ReadWriteElementTest, FileThatIncludesItselfIsRefused) {
  test::TempDir dir;
  const std::string self = dir.File("self.txt");
  test::WriteFile(self, "with nest; n=1;\r\n  include=" + self + ";\r\nwith end;\r\n");
  {
    TTestNest top(nullptr);
    EXPECT_FALSE(top.ReadFromFile(self));
    // the file itself reads once; its second reading is refused with a report
    ASSERT_TRUE(top.Inner && top.Inner->Included);
    EXPECT_EQ(top.Inner->Included->Inner, nullptr);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported[0].code, kReadCodeFileCycle);
    EXPECT_EQ(reported[0].text, self + " (\"" + self + "\", line 2)");
    int32_t cycles = 0;
    for (const Reported& r : reported) cycles += r.code == kReadCodeFileCycle;
    EXPECT_EQ(cycles, 1);
    EXPECT_EQ(top.GetDataPath(), "");
  }
  // the same file through another spelling of its path
  reported.clear();
  const std::string other = dir.File("other.txt");
  test::WriteFile(other, "with nest; n=1;\r\n  include=" + dir.path + "/./other.txt;\r\nwith end;\r\n");
  {
    TTestNest top(nullptr);
    EXPECT_FALSE(top.ReadFromFile(other));
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported[0].code, kReadCodeFileCycle);
  }
  // a file read twice, one reading after the other, is no cycle
  reported.clear();
  const std::string leaf = dir.File("leaf.txt");
  test::WriteFile(leaf, "with nest; n=7;\r\nwith end;\r\n");
  test::WriteFile(dir.File("twice.txt"), "with nest; n=1;\r\n  include=" + leaf + ";\r\nwith nest; n=2;\r\n  include=" +
                                              leaf + ";\r\nwith end;\r\n");
  TTestNest top(nullptr);
  EXPECT_TRUE(top.ReadFromFile(dir.File("twice.txt")));
  EXPECT_TRUE(reported.empty());
  ASSERT_TRUE(top.Inner && top.Inner->Inner && top.Inner->Inner->Included);
  ASSERT_TRUE(top.Inner->Inner->Included->Inner);
  EXPECT_EQ(top.Inner->Inner->Included->Inner->n, 7);
  // and a reading after the refused one goes on normally
  TTestNest after(nullptr);
  EXPECT_TRUE(after.ReadFromFile(leaf));
}

TEST_F(ReadWriteElementTest, AStatementThatReadsAFileKeepsItsNameAndValue) {
  // the included file's statements are longer than the including one, and
  // its blocks nest deeper: neither may touch the statement being taken
  test::TempDir dir;
  const std::string leaf = dir.File("leaf.txt");
  std::string inner = "with nest; n=" + std::string(300, ' ') + "7;\r\n";
  for (int32_t i = 0; i < 4; ++i) inner += "with nest; n=" + std::string(200 + i, ' ') + IntToStr(10 + i) + ";\r\n";
  test::WriteFile(leaf, inner + "with end;\r\n");
  test::WriteFile(dir.File("top.txt"), "with nest; n=1;\r\n  include=" + leaf + "; n=3;\r\nwith end;\r\n");
  TTestNest top(nullptr);
  EXPECT_TRUE(top.ReadFromFile(dir.File("top.txt")));
  ASSERT_TRUE(top.Inner);
  EXPECT_EQ(top.Inner->IncludeStatement, "include=" + leaf);
  EXPECT_EQ(top.Inner->n, 3);
  ASSERT_TRUE(top.Inner->Included && top.Inner->Included->Inner);
  EXPECT_EQ(top.Inner->Included->Inner->n, 7);
  EXPECT_EQ(top.Inner->Included->ReadDepth(), 5);
  EXPECT_TRUE(reported.empty());
}

TEST_F(ReadWriteElementTest, RefusedRewriteStopsTheSave) {
  test::TempDir dir;
  test::WriteFile(dir.File("input.dat"), "old");
  TTestModel m;
  ASSERT_TRUE(m.ReadFromString(kCanonical));
  m.refuseRewrite = true;
  EXPECT_FALSE(m.SaveToFile(dir.path));
  EXPECT_EQ(test::ReadFile(dir.File("input.dat")), "old");
  // the object said why: no second message
  EXPECT_TRUE(messages.empty());
  m.refuseRewrite = false;
  EXPECT_TRUE(m.SaveToFile(dir.path));
  EXPECT_EQ(test::ReadFile(dir.File("input.dat")), kCanonical);
}

// an object that takes "x" where it lies in the text, "bad" there with a
// refusal, and throws on "boom" there; every other statement by ReadParameter
class TInPlaceTaker : public TTestObject {
 public:
  using TTestObject::TTestObject;
  std::vector<std::string> inPlace, copied;  // "name|value" as each path got them
  bool ReadParameterInPlace(std::string_view name, std::string_view value, int32_t& errorCode) override {
    if (name == "boom") throw std::runtime_error("exploded");
    if (name != "x" && name != "bad") return false;
    inPlace.push_back(std::string(name) + "|" + std::string(value));
    if (name == "bad") errorCode = 12;
    return true;
  }
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override {
    copied.push_back(name + "|" + value);
    return name == "x" || name == "y" || name == "xy";
  }
};

TEST_F(ReadWriteElementTest, StatementsTakenInPlaceSplitAsTheCopiedOnes) {
  TInPlaceTaker t(nullptr);
  EXPECT_TRUE(t.ReadFromString("x= 1 ; y =2;\r\n  X=3; x y=4; x=\"a;b\";\r\nx=\r\n 5 ;"));
  // a name with a blank or a capital goes the usual way, folded as always
  EXPECT_EQ(t.inPlace, (std::vector<std::string>{"x|1", "x|\"a;b\"", "x|5"}));
  EXPECT_EQ(t.copied, (std::vector<std::string>{"y|2", "x|3", "xy|4"}));
  EXPECT_TRUE(reported.empty());
}

struct QuotedStatementCase {
  const char* text;
  std::vector<std::string> reports;  // the texts reported, in order
  const char* errStr;                // the command last examined
};

TEST_F(ReadWriteElementTest, AStatementIsQuotedAsItWasWrittenWhereverItLies) {
  const QuotedStatementCase cases[] = {
      // refused in place: its own text, wherever it stands on its line
      {"x=1; bad=2; x=3;", {"bad=2"}, "with end"},
      {"x=1; bad= 2 ;\r\n  x=\r\n3;", {"bad= 2"}, "with end"},
      // unknown after statements taken in place: its own text ends the read
      {"x=1;\r\nx=2; zz=1; x=3;", {"zz=1"}, "zz=1"},
      {"x=1; y=2;\r\nq\r\n=\r\n1;", {"q = 1"}, "q = 1"},
      // an exception quotes the statement that raised it, also the last of a line
      {"x=1; boom=7;\r\nx=2;", {"boom=7: exploded"}, "boom=7: exploded"},
      {"x=1;\r\n boom= 7 ;", {"boom= 7: exploded"}, "boom= 7: exploded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    reported.clear();
    TInPlaceTaker t(nullptr);
    TReadUtil r = TReadUtil::CreateFromString(c.text);
    std::string command;
    EXPECT_NO_THROW(t.ReadClassParameters(r, command));
    std::vector<std::string> texts;
    for (const Reported& p : reported) texts.push_back(p.text);
    EXPECT_EQ(texts, c.reports);
    // an exception's note is the statement with the exception's text
    EXPECT_EQ(r.Partial ? r.PartialText : r.ErrStr, c.errStr);
  }
}

}  // namespace
}  // namespace qw
