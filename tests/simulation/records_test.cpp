// The records shared with task libraries: the layout the C header gives to
// C++, to C and to a Pascal support unit with C record packing is one.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/process.h"
#include "simulation/task_interface.h"
#include "tests/common/test_util.h"

namespace {

using TLayout = std::map<std::string, unsigned long>;

// the layout as this compilation sees it
TLayout OwnLayout() {
  TLayout l;
#define QW_FIELD(r, x) l[std::string(#r) + "." + #x] = offsetof(r, x);
#define QW_SIZE(r) l[#r] = sizeof(r);
#include "tests/simulation/probe/record_fields.inc"
#undef QW_FIELD
#undef QW_SIZE
  return l;
}

// the layout a probe program prints
TLayout ProbeLayout(const std::string& probe, const std::string& out) {
  const auto r = qw::platform::RunProcess(probe, {out}, "", 30000);
  EXPECT_TRUE(r.started && r.exitCode == 0) << probe;
  TLayout l;
  std::ifstream in(out);
  std::string name;
  unsigned long value = 0;
  while (in >> name >> value) l[name] = value;
  return l;
}

void ExpectSameLayout(const TLayout& own, const TLayout& other, const std::string& side) {
  ASSERT_EQ(own.size(), other.size()) << side;
  for (const auto& [name, value] : own) {
    auto it = other.find(name);
    ASSERT_NE(it, other.end()) << side << ": " << name;
    EXPECT_EQ(it->second, value) << side << ": " << name;
  }
}

}  // namespace

// the native sizes the interface promises on x86-64
TEST(TaskRecords, NativeSizes) {
  EXPECT_EQ(sizeof(Coordin), 24u);
  EXPECT_EQ(sizeof(Trans_Matr), 72u);
  EXPECT_EQ(sizeof(TMatrix6x6_), 336u);
  EXPECT_EQ(sizeof(AllProcRec), 39 * sizeof(void*));
  EXPECT_EQ(sizeof(NormRec), static_cast<size_t>(QW_NORM_RECORD_BYTES));
  EXPECT_EQ(offsetof(NormRec, rij), 72u);
  EXPECT_EQ(offsetof(NormRec, acca), 168u);
  EXPECT_EQ(sizeof(BeamRec), 72u);
  EXPECT_EQ(offsetof(BeamRec, leng), 48u);
  EXPECT_EQ(offsetof(BeamRec, ddleng), 64u);
  // the last procedure slot and the last connection field close their records
  EXPECT_EQ(offsetof(AllProcRec, TimeFuncCalc), 38 * sizeof(void*));
  EXPECT_EQ(offsetof(DllConnRec, __NAV) + sizeof(void*), sizeof(DllConnRec));
}

TEST(TaskRecords, CAndCxxProbesAgree) {
  qw::test::TempDir dir("qwrec");
  const TLayout own = OwnLayout();
  ExpectSameLayout(own, ProbeLayout(QW_RECORD_PROBE_C, dir.File("c.txt")), "C");
  ExpectSameLayout(own, ProbeLayout(QW_RECORD_PROBE_CXX, dir.File("cxx.txt")), "C++ probe");
}

TEST(TaskRecords, PascalSupportUnitAgrees) {
#ifdef QW_RECORD_PROBE_PAS
  qw::test::TempDir dir("qwrec");
  ExpectSameLayout(OwnLayout(), ProbeLayout(QW_RECORD_PROBE_PAS, dir.File("pas.txt")), "Pascal");
#else
  GTEST_SKIP() << "fpc is not installed";
#endif
}
