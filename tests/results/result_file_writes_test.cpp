// The result files' writes: the transposition of step files of many shapes
// against a plain transposition written here, and runs whose steps or
// columns cannot be written, which keep the steps and say so; a set of
// finish conditions saved onto a full disk.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "model/formula_lists.h"
#include "results/finish_conditions.h"
#include "results/variable_list.h"
#include "tests/common/failing_writes.h"
#include "tests/common/test_util.h"

namespace fs = std::filesystem;

namespace qw {
namespace {

std::unique_ptr<TVariableInfo> TimeVar(const std::string& name) {
  auto v = std::make_unique<TVariableInfo>();
  v->v_ident = name;
  v->v_type = 13;
  v->v_nr = 1;
  return v;
}

class ResultFileWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    BatchMode = true;
    foundation::Services().MessageLog = [this](const std::string& l) { log += l + "\n"; };
  }
  void TearDown() override {
    test::FailWrites = test::FailPositionedWrites = false;
    BatchMode = false;
    foundation::Services().MessageLog = nullptr;
  }
  // a list of n variables whose files are those of dir/name.var
  void MakeList(TVariableList& list, int n, const std::string& name) {
    for (int i = 0; i < n; ++i) list.Pages[0]->AddVariable(TimeVar("v" + std::to_string(i)));
    list.SetFileName(dir.File(name + ".var"));
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  test::TempDir dir{"qwresultwrites"};
  std::string log;
};

TEST_F(ResultFileWrites, StepFilesOfManyShapesTransposeAsAPlainLoopDoes) {
  // widths and step counts around the blocks the transposition works in:
  // a single column, many columns to a block, and more steps than one block holds
  struct Case {
    int variables;
    size_t rows;
  } cases[] = {{1, 1}, {1, 3}, {2, 65536}, {2, 65537}, {4, 70001}, {699, 501}, {1000, 263}, {6, 40000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.variables) + " variables, " + std::to_string(c.rows) + " steps");
    TVariableList list;
    MakeList(list, c.variables, "shape");
    const std::string F = list.FileName();
    ASSERT_TRUE(list.SaveToFile(ResultFileName(F, ".tgr")));
    const size_t W = static_cast<size_t>(c.variables) + 1;
    // every value tells its step and column apart
    std::vector<uint32_t> steps(W * c.rows);
    for (size_t k = 0; k < c.rows; ++k)
      for (size_t j = 0; j < W; ++j) steps[k * W + j] = static_cast<uint32_t>(k * 7919u + j * 104729u + 1u);
    test::WriteFile(ResultFileName(F, ".igr"),
                    std::string(reinterpret_cast<const char*>(steps.data()), steps.size() * 4));
    ASSERT_TRUE(TransposeResultFile(F));
    std::vector<uint32_t> want(W * c.rows);
    for (size_t k = 0; k < c.rows; ++k)
      for (size_t j = 0; j < W; ++j) want[j * c.rows + k] = steps[k * W + j];
    const std::string got = test::ReadFile(ResultFileName(F, ".sgr"));
    ASSERT_EQ(got.size(), want.size() * 4);
    EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size()), 0);
    EXPECT_FALSE(fs::exists(ResultFileName(F, ".igr")));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"shape.sgr", "shape.tgr"}));
    fs::remove(ResultFileName(F, ".sgr"));
  }
}

TEST_F(ResultFileWrites, StepsThatDoNotReachTheirFileStayAndAreReported) {
  TVariableList list;
  MakeList(list, 3, "full");
  ASSERT_TRUE(list.RewriteFiles(false)) << log;
  for (int r = 0; r < 10; ++r) list.AddDataToFile(0.1f * static_cast<float>(r));
  // the disk is full when the rows go to the step file
  test::FailWrites = true;
  list.CloseFiles();
  test::FailWrites = false;
  const std::string igr = dir.File("full.igr");
  EXPECT_NE(log.find(FormatOneArg(GetResText(kMsgResultFileNotWritten), igr)), std::string::npos) << log;
  EXPECT_NE(log.find(std::strerror(ENOSPC)), std::string::npos) << log;
  // nothing is transposed from steps that are not all there
  EXPECT_EQ(Entries(), (std::vector<std::string>{"full.igr", "full.tgr"}));
}

// a disk that fills during the run is said when the first block of steps
// does not reach the file, once; the steps written before it stay
TEST_F(ResultFileWrites, AFullDiskIsSaidAtTheFirstFailedWriteOnce) {
  TVariableList list;
  MakeList(list, 3, "run");
  ASSERT_TRUE(list.RewriteFiles(false)) << log;
  const std::string igr = dir.File("run.igr");
  const std::string said = FormatOneArg(GetResText(kMsgResultFileNotWritten), igr);
  auto count = [&] {
    int n = 0;
    for (size_t p = log.find(said); p != std::string::npos; p = log.find(said, p + 1)) ++n;
    return n;
  };
  // 16 bytes a step: a block of 1 MiB goes to the file every 65536 steps
  constexpr int kBlock = 65536;
  for (int r = 0; r < kBlock; ++r) list.AddDataToFile(static_cast<float>(r));
  EXPECT_EQ(fs::file_size(igr), static_cast<uintmax_t>(kBlock) * 16u);
  test::FailWrites = true;
  for (int r = 0; r < kBlock; ++r) list.AddDataToFile(static_cast<float>(r));
  EXPECT_EQ(count(), 1) << log;
  // later blocks and the end of the run say nothing more
  for (int r = 0; r < kBlock + 10; ++r) list.AddDataToFile(static_cast<float>(r));
  list.CloseFiles();
  test::FailWrites = false;
  EXPECT_EQ(count(), 1) << log;
  EXPECT_NE(log.find(std::strerror(ENOSPC)), std::string::npos) << log;
  EXPECT_EQ(fs::file_size(igr), static_cast<uintmax_t>(kBlock) * 16u);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"run.igr", "run.tgr"}));
  // the next run's files say it again
  ASSERT_TRUE(list.RewriteFiles(false)) << log;
  list.AddDataToFile(0.0f);
  test::FailWrites = true;
  list.CloseFiles();
  test::FailWrites = false;
  EXPECT_EQ(count(), 2) << log;
}

// a disk that really fills (a small one mounted for the test): the block of
// steps that does not fit leaves none of its bytes, so the step file ends
// with a whole row; it is said at once, and nothing more is written
// the finish conditions saved onto a full disk: the old file stays, and the
// message names the file and the cause
TEST_F(ResultFileWrites, FinishConditionsSavedOntoAFullDiskSayWhy) {
  const std::string file = dir.File("last.fin");
  test::WriteFile(file, "old");
  TFinishConditions set;
  test::FailWrites = test::FailPositionedWrites = true;
  const bool saved = set.SaveToFile(file);
  test::FailWrites = test::FailPositionedWrites = false;
  EXPECT_FALSE(saved);
  EXPECT_EQ(test::ReadFile(file), "old");
  EXPECT_NE(log.find("The file " + file + " cannot be written: " + std::strerror(ENOSPC)), std::string::npos) << log;
  EXPECT_EQ(Entries(), (std::vector<std::string>{"last.fin"}));
  // with room again the set is written
  EXPECT_TRUE(set.SaveToFile(file));
  EXPECT_NE(test::ReadFile(file).find("with end;"), std::string::npos);
}

TEST_F(ResultFileWrites, AFullDiskLeavesTheStepFileAtItsLastWholeRow) {
  const std::string disk = dir.File("disk");
  fs::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1536k") != 0)
    GTEST_SKIP() << "a small disk cannot be mounted here: " << std::strerror(errno);
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  TVariableList list;
  // two variables and the time: 12 bytes a step, which no page size divides
  for (int i = 0; i < 2; ++i) list.Pages[0]->AddVariable(TimeVar("v" + std::to_string(i)));
  list.SetFileName(disk + "/run.var");
  ASSERT_TRUE(list.RewriteFiles(false)) << log;
  const std::string igr = disk + "/run.igr";
  const std::string said = FormatOneArg(GetResText(kMsgResultFileNotWritten), igr);
  int steps = 0;
  while (log.find(said) == std::string::npos && steps < 1000000) list.AddDataToFile(static_cast<float>(steps++));
  ASSERT_NE(log.find(said), std::string::npos) << "the full disk was not said during the run";
  EXPECT_NE(log.find(std::strerror(ENOSPC)), std::string::npos) << log;
  const uintmax_t written = fs::file_size(igr);
  EXPECT_GT(written, 0u);
  EXPECT_EQ(written % 12u, 0u) << written;
  // later steps and the end of the run write nothing more
  for (int r = 0; r < 100000; ++r) list.AddDataToFile(static_cast<float>(steps++));
  list.CloseFiles();
  EXPECT_EQ(fs::file_size(igr), written);
  // the rows that are there read back as they were written: time, then the variables
  const std::string rows = test::ReadFile(igr);
  for (size_t row : {size_t{0}, static_cast<size_t>(written / 12 - 1)}) {
    float t = 0;
    std::memcpy(&t, rows.data() + row * 12, 4);
    EXPECT_EQ(t, static_cast<float>(row)) << row;
  }
}

TEST_F(ResultFileWrites, ColumnsThatCannotBeWrittenLeaveTheSteps) {
  TVariableList list;
  MakeList(list, 3, "cols");
  ASSERT_TRUE(list.RewriteFiles(false)) << log;
  for (int r = 0; r < 10; ++r) list.AddDataToFile(0.1f * static_cast<float>(r));
  test::FailPositionedWrites = true;
  list.CloseFiles();
  test::FailPositionedWrites = false;
  EXPECT_NE(log.find(FormatOneArg(GetResText(kMsgResultFileNotCreated), dir.File("cols.sgr"))), std::string::npos)
      << log;
  // the steps stay whole for a later transposition, and no half-written columns are left
  EXPECT_EQ(Entries(), (std::vector<std::string>{"cols.igr", "cols.tgr"}));
  EXPECT_EQ(fs::file_size(dir.File("cols.igr")), 10u * 4u * 4u);
  ASSERT_TRUE(TransposeResultFile(list.FileName()));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"cols.sgr", "cols.tgr"}));
  EXPECT_EQ(fs::file_size(dir.File("cols.sgr")), 10u * 4u * 4u);
}

}  // namespace
}  // namespace qw
