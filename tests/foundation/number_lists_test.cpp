/*
 * Checks the text helpers that turn lists of numbers, names, paths and stream lines into values
 * and back, and the functions that list a shared library's exports and create temporary files. The
 * parsers share one pattern: they return whether the whole text was valid and leave the items they
 * accepted in the output array. They differ in which brackets, blanks and empty items they accept
 * and in whether they go on after a bad item, which the case tables pin down. The export tests
 * compile a small library and compare the result with nm, so they depend on tools of the machine.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/number_lists.h"
#include "foundation/qw_exception.h"
#include "tests/common/test_util.h"

using namespace qw;

namespace {

// standard output of a shell command; false when it failed
bool RunShell(const std::string& cmd, std::string* out = nullptr) {
  // The pipe carries standard output only; a caller that wants the error text too adds 2>&1 to the
  // command.
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  // Called after the pipe is read to its end, so that the command is not cut off while still
  // writing. The result is its exit status, and the text is handed out even when that is not zero.
  int rc = pclose(p);
  if (out) *out = text;
  return rc == 0;
}

}  // namespace

TEST(NumberLists, StrToDoubleArray) {
  // A bad item makes the result false but does not stop the parse: "{1.5, 2e3, x}" still yields
  // 1.5 and 2000. With a blank as separator, runs of blanks and tabs count as one, whereas two
  // commas enclose an empty item, which is invalid.
  struct Case {
    const char* text;
    char sep;
    std::vector<double> values;
    bool ok;
  } cases[] = {
      {"{1.5, 2e3, x}", ',', {1.5, 2000}, false},
      {"", ',', {}, true},
      {"1    2", ' ', {1, 2}, true},
      {"1\t2", ' ', {1, 2}, true},
      {"\t1 \t 2\t", ' ', {1, 2}, true},
      {"(1;2)", ';', {1, 2}, true},
      {"{}", ',', {}, true},
      {" 3 ", ',', {3}, true},
      {"1,,2", ',', {1, 2}, false},  // the empty item is invalid
      {"1.5x", ',', {}, false},
      {"1,5", ' ', {}, false},  // "," is never a decimal separator
      {"-1e-3, +2, .5", ',', {-0.001, 2, 0.5}, true},
      {"nan, inf", ',', {}, false},
      {"1e400", ',', {}, false},
  };
  for (const Case& c : cases) {
    // The 99 must vanish in each case, which shows that the array is replaced even when the text
    // is empty or invalid.
    TDoubleArray a{99};
    EXPECT_EQ(StrToDoubleArray(c.text, a, c.sep), c.ok) << c.text;
    EXPECT_EQ(a, c.values) << c.text;
  }
}

TEST(NumberLists, StrToSingleArray) {
  TSingleArray a;
  EXPECT_TRUE(StrToSingleArray("{1.5, 2}", a, ','));
  EXPECT_EQ(a, (TSingleArray{1.5f, 2.0f}));
  // Both items fail here, "(1.5" for its opening and "2)" for its closing parenthesis, so nothing
  // is left in the array.
  EXPECT_FALSE(StrToSingleArray("(1.5, 2)", a, ','));  // parentheses stay
  EXPECT_TRUE(a.empty());
  EXPECT_FALSE(StrToSingleArray("1\t2", a, ' '));  // tabs stay
  EXPECT_FALSE(StrToSingleArray("1e39, 1", a, ','));  // beyond the Single range
  EXPECT_EQ(a, TSingleArray{1.0f});
  EXPECT_TRUE(StrToSingleArray("", a, ','));
  EXPECT_TRUE(a.empty());
}

TEST(NumberLists, StrToIntArray) {
  // Blanks before an item are skipped, but one between the number and its separator spoils it: "4
  // ,5" gives only 5. A separator at the very end is accepted, while an empty item between two of
  // them is not.
  struct Case {
    const char* text;
    std::vector<int32_t> values;
    bool ok;
  } cases[] = {
      {"(4,5)", {4, 5}, true},   {"4 ,5", {5}, false},         {"", {}, true},
      {"7", {7}, true},          {"x", {}, false},             {"{1, 2,  3}", {1, 2, 3}, true},
      {"1,x,3", {1, 3}, false},  {"1.5", {}, false},           {"-3,+4", {-3, 4}, true},
      {"1,2,", {1, 2}, true},    {"1,,2", {1, 2}, false},      {"  8 ", {8}, true},
      {"99999999999", {}, false},
  };
  for (const Case& c : cases) {
    TIntArray a{99};
    EXPECT_EQ(StrToIntArray(c.text, a, ','), c.ok) << c.text;
    EXPECT_EQ(a, c.values) << c.text;
  }
  std::vector<int32_t> positions;
  TIntArray a;
  // The callback gets the number of characters consumed so far: 3 after "10,", 6 after "10,20,"
  // and 8 at the end of the text.
  StrToIntArray("10,20,30", a, ',', [&](int32_t p) { positions.push_back(p); });
  EXPECT_EQ(positions, (std::vector<int32_t>{3, 6, 8}));
}

TEST(NumberLists, StrToIndexList) {
  // An item a-b expands to every index between its ends, downwards too, so 3-1 gives 3, 2, 1.
  // Unlike StrToIntArray, empty items are passed over without an error, and the parse stops at the
  // first bad item: "1,x,3" keeps only 1.
  struct Case {
    const char* text;
    std::vector<int32_t> values;
    bool ok;
  } cases[] = {
      {"3-1,7", {3, 2, 1, 7}, true},
      {"1,,2", {1, 2}, true},
      {",1", {1}, true},
      {"1,3-5,8", {1, 3, 4, 5, 8}, true},
      {"", {}, true},
      {"5-5", {5}, true},
      {"1,-2,3", {1}, false},  // an item beginning with "-"
      {"1,x,3", {1}, false},   // the parse ends at the invalid item
      {"2-", {}, false},
      {"a-3", {}, false},
      {"4 ,5", {}, false},  // trimmed before each item, not after it
      {"1-2000000000", {}, false},  // longer than any list may be
  };
  for (const Case& c : cases) {
    TIntArray a{99};
    EXPECT_EQ(StrToIndexList(c.text, a, ','), c.ok) << c.text;
    EXPECT_EQ(a, c.values) << c.text;
  }
}

TEST(NumberLists, StrToStringList) {
  using V = std::vector<std::string>;
  // The opening brace leaves a blank that stays in the first item, while the next case shows that
  // later items lose their leading blanks and keep trailing ones.
  EXPECT_EQ(StrToStringList("{a,b}", ','), (V{" a", "b"}));
  EXPECT_EQ(StrToStringList("a, b ,c", ','), (V{"a", "b ", "c"}));
  EXPECT_EQ(StrToStringList("  ", ','), V{});
  EXPECT_EQ(StrToStringList("x", ','), V{"x"});
  EXPECT_EQ(StrToStringList("a,", ','), V{"a"});
}

TEST(NumberLists, ArraysToTextAndBack) {
  std::string s;
  IntArrayToStr({1, -2, 3}, ';', s);
  EXPECT_EQ(s, "1;-2;3");
  // s still holds the previous list, so an empty array has to clear it.
  IntArrayToStr({}, ';', s);
  EXPECT_EQ(s, "");
  DoubleArrayToStr({1.5, 0.1, 2, -0.25}, ',', s);
  EXPECT_EQ(s, "1.5,0.1,2,-0.25");
  // any Double comes back bit for bit
  std::mt19937_64 rng(7);
  // A fixed seed gives the same numbers in each run. The factor below 1 and the exponents up to
  // 300 spread them over most of the Double range without overflow.
  std::uniform_real_distribution<double> mant(-1, 1);
  std::uniform_int_distribution<int> exp10(-300, 300);
  TDoubleArray values;
  for (int i = 0; i < 200; ++i) values.push_back(mant(rng) * std::pow(10.0, exp10(rng)));
  DoubleArrayToStr(values, ' ', s);
  TDoubleArray back;
  EXPECT_TRUE(StrToDoubleArray(s, back, ' '));
  // Compared exactly and not within a tolerance: the text must carry enough digits to restore each
  // value.
  EXPECT_EQ(back, values);

  TIntArray dest{1, 2};
  // A null source leaves the destination as it was; a real one replaces its content.
  CopyIntArray(nullptr, dest);
  EXPECT_EQ(dest, (TIntArray{1, 2}));
  TIntArray src{3};
  CopyIntArray(&src, dest);
  EXPECT_EQ(dest, TIntArray{3});
  EXPECT_TRUE(SameIntArrays({}, {}));
  EXPECT_TRUE(SameIntArrays({1, 2}, {1, 2}));
  EXPECT_FALSE(SameIntArrays({1, 2}, {1}));
  EXPECT_FALSE(SameIntArrays({1, 2}, {1, 3}));
}

TEST(NumberLists, LinesToPoints) {
  // A line counts as a point only if it holds exactly as many numbers as there are coordinates,
  // and other lines are skipped silently. So "1 2 3" is missing from the XY result and is the only
  // line in the XYZ result. Brackets, tabs and repeated blanks do not matter.
  std::vector<std::string> lines = {"t x", "0 1", "1 2 3", "{2 4}", "(3\t9)", "bad 1", "", "4  16"};
  TDoubleArray x{7}, y{7}, z{7};
  LinesToXYArrays(lines, x, y, ' ');
  EXPECT_EQ(x, (TDoubleArray{0, 2, 3, 4}));
  EXPECT_EQ(y, (TDoubleArray{1, 4, 9, 16}));
  LinesToXYZArrays(lines, x, y, z, ' ');
  EXPECT_EQ(x, TDoubleArray{1});
  EXPECT_EQ(y, TDoubleArray{2});
  EXPECT_EQ(z, TDoubleArray{3});

  EXPECT_TRUE(IsFloatStr(" 1.5 "));
  EXPECT_TRUE(IsFloatStr("-2e-3"));
  EXPECT_FALSE(IsFloatStr("1.5a"));
  EXPECT_FALSE(IsFloatStr(""));
  EXPECT_FALSE(IsFloatStr("1,5"));
}

TEST(NumberLists, TextAndPaths) {
  std::string r;
  ReplaceChar("a.b.c", '.', '/', r);
  EXPECT_EQ(r, "a/b/c");
  ColonsToUnderscores("c:\\a:b", r);
  EXPECT_EQ(r, "c_\\a_b");
  // In memory this is a, two backslashes, b, three backslashes, c, one backslash. A run of any
  // length shrinks to one, and the single one at the end stays.
  std::string s = "a\\\\b\\\\\\c\\";
  RemoveDoubledBackslashes(s);
  EXPECT_EQ(s, "a\\b\\c\\");

  // A separator that forms a root is kept, because "c:" or an empty text would name something else
  // than "c:\" or "/".
  struct Trailing {
    const char* in;
    const char* out;
  } trailing[] = {{"c:\\", "c:\\"}, {"c:\\dir\\", "c:\\dir"}, {"\\", "\\"}, {"/", "/"},
                  {"/home/x/", "/home/x"}, {"dir", "dir"}, {"", ""}, {"D:/", "D:/"}};
  for (const Trailing& t : trailing) {
    ExcludeTrailingBackslashEx(t.in, r);
    EXPECT_EQ(r, t.out) << t.in;
  }

  // The folder ends at the last separator of either kind, and only a root keeps its own. The
  // extension starts after the last dot of the file name, so the dot in "dir.x/file" does not
  // count and "model.tar.gz" splits before gz.
  struct Split {
    const char* full;
    const char* folder;
    const char* name;
    const char* ext;
  } splits[] = {
      {"c:\\models\\car\\input.dat", "c:\\models\\car", "input", "dat"},
      {"c:\\input.dat", "c:\\", "input", "dat"},
      {"/home/u/model.tar.gz", "/home/u", "model.tar", "gz"},
      {"/home/u/README", "/home/u", "README", ""},
      {"name", "", "name", ""},
      {"/file.txt", "/", "file", "txt"},
      {"a\\b/c.d", "a\\b", "c", "d"},
      {"dir.x/file", "dir.x", "file", ""},
  };
  for (const Split& t : splits) {
    std::string folder, name, ext;
    SplitFilePath(t.full, folder, name, ext);
    EXPECT_EQ(folder, t.folder) << t.full;
    EXPECT_EQ(name, t.name) << t.full;
    EXPECT_EQ(ext, t.ext) << t.full;
  }

  const std::vector<std::string> names = {"Alpha", "beta"};
  EXPECT_EQ(NameToIndex("", names), -1);
  EXPECT_EQ(NameToIndex("ALPHA", names), 0);
  EXPECT_EQ(NameToIndex("Beta", names), 1);
  // A text that is a number is taken as the index itself and not checked against the list: 5 comes
  // back although there are two names. Any other unknown name throws.
  EXPECT_EQ(NameToIndex("5", names), 5);
  EXPECT_THROW(NameToIndex("gamma", names), EQWError);
  IndexToName(1, names, r);
  EXPECT_EQ(r, "beta");
  IndexToName(2, names, r);
  EXPECT_EQ(r, "");
  IndexToName(-1, names, r);
  EXPECT_EQ(r, "");

  FloatToStr14(1.0 / 3, r);
  EXPECT_EQ(r, "0.33333333333333");
  FloatToStr14(2.5, r);
  EXPECT_EQ(r, "2.5");
  // Fourteen significant digits, not decimals: 1.2345678901234|5678 rounds up to 1.2345678901235.
  FloatToStr14(123456789012345678.0, r);
  EXPECT_EQ(r, "1.2345678901235e+17");
}

TEST(NumberLists, FlushFile) {
  test::TempDir dir;
  std::string f = dir.File("data.txt");
  test::WriteFile(f, "content");
  FlushFile(f);
  EXPECT_EQ(test::ReadFile(f), "content");
  // A missing file must neither raise an error nor be created by being opened.
  FlushFile(dir.File("missing.txt"));  // nothing happens
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing.txt")));
}

TEST(NumberLists, StreamLines) {
  std::istringstream in(std::string("a\r\n\nb"));
  std::string line;
  // Blank lines are skipped and the CR is removed, so an empty result can only mean the end of the
  // stream.
  ReadStreamLine(in, line);
  EXPECT_EQ(line, "a");
  ReadStreamLine(in, line);
  EXPECT_EQ(line, "b");
  ReadStreamLine(in, line);
  EXPECT_EQ(line, "");

  // Blanks at both ends go, the inner tab becomes a blank, a line holding only a blank is skipped,
  // and UTF-8 bytes pass unchanged.
  std::istringstream in2(std::string("  x\ty  \n\n \n\xD0\x96z\n"));
  ReadStreamLine(in2, line);
  EXPECT_EQ(line, "x y");
  ReadStreamLine(in2, line);
  EXPECT_EQ(line, "\xD0\x96z");

  std::ostringstream out;
  EXPECT_TRUE(WriteStreamLine("abc", out));
  EXPECT_TRUE(WriteStreamLine("", out));
  EXPECT_EQ(out.str(), "abc\r\n\r\n");
}

TEST(NumberLists, ListDllExportsOfABuiltLibrary) {
  test::TempDir dir;
  std::string src = dir.File("lib.cpp"), lib = dir.File("libqwtest.so");
  // Each symbol stands for one case: plain and weak functions are exported, while a hidden
  // function, a variable and a static function must not be listed. qw_use_static calls the static
  // one so that it is not an unused function.
  test::WriteFile(src,
                  "extern \"C\" {\n"
                  "int qw_alpha(int x) { return x + 1; }\n"
                  "double qw_beta(double y) { return 2 * y; }\n"
                  "__attribute__((visibility(\"hidden\"))) int qw_hidden() { return 3; }\n"
                  "int qw_data = 5;\n"
                  "static int qw_static() { return qw_data; }\n"
                  "int qw_use_static() { return qw_static(); }\n"
                  "__attribute__((weak)) int qw_weak() { return 6; }\n"
                  "}\n");
  if (!RunShell("c++ -shared -fPIC -o '" + lib + "' '" + src + "' 2>&1"))
    GTEST_SKIP() << "no C++ compiler to build a test library";

  std::vector<TDllExport> list = ListDllExports(lib);
  std::set<std::string> names;
  for (const TDllExport& e : list) {
    names.insert(e.Name);
    EXPECT_EQ(e.Address, nullptr);  // the library was closed again
  }
  for (const char* n : {"qw_alpha", "qw_beta", "qw_use_static", "qw_weak"})
    EXPECT_TRUE(names.count(n)) << n;
  for (const char* n : {"qw_hidden", "qw_data", "qw_static"}) EXPECT_FALSE(names.count(n)) << n;

  // nm as the independent reader of the same table
  std::string nm;
  if (RunShell("nm -D --defined-only '" + lib + "'", &nm)) {
    std::set<std::string> expected;
    std::istringstream lines(nm);
    std::string addr, type, name;
    // nm prints address, type and name. T is a global function, W a weak symbol and i an indirect
    // function.
    while (lines >> addr >> type >> name)
      if (type == "T" || type == "W" || type == "i") expected.insert(name);
    EXPECT_EQ(names, expected);
  }

  // with a handle the library stays loaded and the addresses can be called
  void* handle = nullptr;
  // Given a handle, the call leaves the library open for the caller, who must close it. The
  // addresses hold only until then, so dlclose comes after the last call through alpha.
  list = ListDllExports(lib, &handle);
  ASSERT_NE(handle, nullptr);
  auto it = std::find_if(list.begin(), list.end(), [](const TDllExport& e) { return e.Name == "qw_alpha"; });
  ASSERT_NE(it, list.end());
  ASSERT_NE(it->Address, nullptr);
  auto alpha = reinterpret_cast<int (*)(int)>(it->Address);
  EXPECT_EQ(alpha(41), 42);
  dlclose(handle);

  // truncated and damaged copies of the file never read outside it
  std::string bytes = test::ReadFile(lib);
  // The results are not looked at: each shortened copy, beginning with an empty one, only has to
  // be handled without a crash.
  for (size_t n = 0; n < bytes.size(); n += 97) ElfDynamicFunctionNames(bytes.substr(0, n));
  std::string damaged = bytes;
  // These eight bytes of the 64-bit ELF header hold the offset of the section table. Filled with
  // 7f they point far beyond the end of the file, and the reader must then return no names.
  for (size_t i = 0x28; i < 0x30 && i < damaged.size(); ++i) damaged[i] = '\x7f';  // e_shoff
  EXPECT_TRUE(ElfDynamicFunctionNames(damaged).empty());
  EXPECT_TRUE(ElfDynamicFunctionNames("not an ELF file").empty());
}

TEST(NumberLists, ListDllExportsBySonameAndFailure) {
  // a bare name is found on the library path; the loader's file is read
  std::vector<TDllExport> list = ListDllExports("libm.so.6");
  bool cos = std::any_of(list.begin(), list.end(), [](const TDllExport& e) { return e.Name == "cos"; });
  EXPECT_TRUE(cos);
  // Starts as a non-null value, so the null found afterwards must have been written by the failed
  // call.
  void* handle = reinterpret_cast<void*>(1);
  EXPECT_TRUE(ListDllExports("/nonexistent/libnothing.so", &handle).empty());
  EXPECT_EQ(handle, nullptr);
}

TEST(NumberLists, MakeTempFileName) {
  std::string a, b;
  // The file is created at once and left empty, which reserves its name: the second call with the
  // same prefix has to find another.
  ASSERT_TRUE(MakeTempFileName("qwt", a));
  ASSERT_TRUE(MakeTempFileName("qwt", b));
  EXPECT_NE(a, b);
  namespace fs = std::filesystem;
  EXPECT_TRUE(fs::is_regular_file(a));
  EXPECT_EQ(fs::file_size(a), 0u);
  // equivalent compares the folders themselves, so a different spelling of the same path does not
  // matter.
  EXPECT_TRUE(fs::equivalent(fs::path(a).parent_path(), fs::temp_directory_path()));
  EXPECT_EQ(fs::path(a).filename().string().rfind("qwt", 0), 0u);
  // a prefix is a name, never a path
  std::string c;
  ASSERT_TRUE(MakeTempFileName("../qw", c));
  EXPECT_EQ(fs::path(c).parent_path(), fs::path(a).parent_path());
  // The files belong to the caller, who has to delete them.
  for (const std::string& f : {a, b, c}) fs::remove(f);
}
