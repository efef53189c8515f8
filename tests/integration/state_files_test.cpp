// Initial conditions, parameter, fixation and checked-force files, and the
// state snapshots.
#include "integration/state_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "integration/run_values.h"
#include "foundation/file_kinds.h"
#include "simulation/run/run_data.h"
#include "tests/integration/run_test_util.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/services.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/library_functions.h"
#include "modeltext/services.h"
#include "simulation/control_subject.h"
#include "simulation/services.h"

namespace qw {
namespace {

using testing_run::HexBytes;
using testing_run::RunFilesTest;

// the 131-byte file of one subsystem of 6 coordinates and 8 variables:
// "xv8", then x = 1 2 3 4 0.5 -1 0.25 10, then v = -2 0 0 0 0 0 0 1
const std::string kXv8 = HexBytes(
    "78 76 38"
    "000000000000F03F 0000000000000040 0000000000000840 0000000000001040"
    "000000000000E03F 000000000000F0BF 000000000000D03F 0000000000002440"
    "00000000000000C0 0000000000000000 0000000000000000 0000000000000000"
    "0000000000000000 0000000000000000 0000000000000000 000000000000F03F");
// The same numbers as the two blocks of kXv8, in the same order: kX8 is the first block, kV8 the
// second. A change to one form has to be made in the other, since the tests compare file bytes
// with one and loaded states with the other.
const std::vector<double> kX8 = {1, 2, 3, 4, 0.5, -1, 0.25, 10};
const std::vector<double> kV8 = {-2, 0, 0, 0, 0, 0, 0, 1};

class InitialConditions : public RunFilesTest {};

TEST_F(InitialConditions, WritesTheFileByteForByte) {
  auto& s = Add(6, 8);
  s.xss[0] = kX8;
  s.xss[1] = kV8;
  // The number in the header counts the variables, 8, not the 6 coordinates.
  EXPECT_EQ(InitialConditionsHeader(OwnRunData()), "xv8");
  ASSERT_EQ(SaveInitialConditions(OwnRunData(), dir.path, "initial.xv", false), 0);
  const std::string bytes = test::ReadFile(dir.File("initial.xv"));
  // 3 header bytes and two blocks of 8 doubles: 3 + 2 * 8 * 8 = 131.
  EXPECT_EQ(bytes.size(), 131u);
  EXPECT_EQ(bytes, kXv8);
}

TEST_F(InitialConditions, ReadsTheFileAndIgnoresTheCaseOfTheHeader) {
  auto& s = Add(6, 8);
  for (const std::string& header : {std::string("xv8"), std::string("XV8")}) {
    // 7 occurs nowhere in the file, so a load that skipped an element would show. Refilling in the
    // loop keeps the second header from passing on the values the first one loaded.
    s.xss[0].assign(8, 7.0);
    s.xss[1].assign(8, 7.0);
    test::WriteFile(dir.File("f.xv"), header + kXv8.substr(3));
    EXPECT_EQ(ReadInitialConditions(OwnRunData(), dir.File("f.xv"), "xv8"), 0) << header;
    EXPECT_EQ(s.xss[0], kX8);
    EXPECT_EQ(s.xss[1], kV8);
  }
}

TEST_F(InitialConditions, HeaderOfAnotherModelIsRefusedAndChangesNothing) {
  // the 131-byte file into a model whose N is 80
  auto& s = Add(80, 80);
  test::WriteFile(dir.File("f.xv"), kXv8);
  // The model's header is "xv80", while the file has "xv8" followed by the zero byte that begins
  // the double 1.0. The refusal comes before anything is stored, so the states keep their zeros.
  EXPECT_EQ(ReadInitialConditions(OwnRunData(), dir.File("f.xv"), InitialConditionsHeader(OwnRunData())), 168);
  EXPECT_EQ(s.xss[0], std::vector<double>(80, 0.0));
}

TEST_F(InitialConditions, LengthPrefixMustBeTheFilesOwn) {
  // a file for N = 80 ("xv80") begins with the header "xv8" of an N = 8 model
  auto& s = Add(6, 8);
  std::string file80 = "xv80";
  // Two blocks of 80 doubles, so this is a complete file for its own model and its length alone is
  // no sign of damage.
  for (int i = 0; i < 160; ++i) file80 += HexBytes("000000000000F03F");
  test::WriteFile(dir.File("n80.xv"), file80);
  // The first three bytes do match "xv8". Comparing just as many characters as the expected header
  // has would accept this file and read its states shifted by one byte.
  EXPECT_EQ(ReadInitialConditions(OwnRunData(), dir.File("n80.xv"), "xv8"), 168);
  EXPECT_EQ(s.xss[0], std::vector<double>(8, 0.0));

  // a file for N = 8 whose first data byte is the digit "0" into an N = 80 model
  subsystems.clear();
  // The run data has its own list of subsystems, which must be emptied too. The count in the
  // header is summed over the subsystems, so a leftover one would make it 88 instead of 80.
  OwnRunData().State.SimSubsystems.clear();
  auto& big = Add(80, 80);
  // 0x30 is the character "0", so the file now starts with exactly "xv80", the header the larger
  // model expects. substr(11) skips the old header and the first double, 3 + 8 bytes, which keeps
  // the length at 131. A header comparison alone cannot tell this file from one for N = 80, which
  // would take 4 + 160 * 8 = 1284 bytes.
  std::string file8 = "xv8" + HexBytes("300000000000F03F") + kXv8.substr(11);
  ASSERT_EQ(file8.size(), 131u);
  test::WriteFile(dir.File("n8.xv"), file8);
  EXPECT_EQ(ReadInitialConditions(OwnRunData(), dir.File("n8.xv"), "xv80"), 168);
  EXPECT_EQ(big.xss[0], std::vector<double>(80, 0.0));
}

TEST_F(InitialConditions, SimulinkStatesAreNeitherStoredNorLoaded) {
  // 6 coordinates of which the last 2 are Simulink states, 2 further variables
  auto& s = Add(6, 8, 2);
  // 8 variables less the 2 Simulink states. This count, not 8, also goes into the header, hence
  // "xv6" below.
  EXPECT_EQ(StoredStateCount(OwnRunData()), 6);
  s.xss[0] = {1, 2, 3, 4, 50, 60, 7, 8};
  s.xss[1] = {-1, -2, -3, -4, -50, -60, -7, -8};
  ASSERT_EQ(SaveInitialConditions(OwnRunData(), dir.path, "s.xv", false), 0);
  EXPECT_EQ(test::ReadFile(dir.File("s.xv")).size(), 3u + 16 * 6);
  // 9 marks what the load leaves alone.
  for (TSimVector& v : s.xss) v.assign(8, 9.0);
  ASSERT_EQ(ReadInitialConditions(OwnRunData(), dir.File("s.xv"), "xv6"), 0);
  // The gap lies inside the vector: elements 5 and 6 keep their 9, and the stored values 5 and 6
  // go to elements 7 and 8. Loading the six values as one unbroken run would put 7 and 8 into the
  // Simulink states.
  EXPECT_EQ(s.xss[0], (std::vector<double>{1, 2, 3, 4, 9, 9, 7, 8}));
  EXPECT_EQ(s.xss[1], (std::vector<double>{-1, -2, -3, -4, 9, 9, -7, -8}));
}

TEST_F(InitialConditions, ShortFileLoadsTheRunsItHoldsAndReports39) {
  auto& a = Add(2, 2);
  auto& b = Add(2, 2);
  a.xss[0] = {1, 2};
  a.xss[1] = {3, 4};
  b.xss[0] = {5, 6};
  b.xss[1] = {7, 8};
  ASSERT_EQ(SaveInitialConditions(OwnRunData(), dir.path, "two.xv", false), 0);
  const std::string whole = test::ReadFile(dir.File("two.xv"));
  // Drops one double, the 8 at the end of b's velocities. The 7 before it is still in the file.
  test::WriteFile(dir.File("short.xv"), whole.substr(0, whole.size() - 8));
  for (auto* s : {&a, &b})
    for (TSimVector& v : s->xss) v.assign(2, 0.0);
  // The header "xv4" (2 + 2 variables) is right, so the file is accepted and the result is 39 for
  // the missing data, not the 168 of a foreign file.
  EXPECT_EQ(ReadInitialConditions(OwnRunData(), dir.File("short.xv"), "xv4"), 39);
  EXPECT_EQ(a.xss[0], (std::vector<double>{1, 2}));
  EXPECT_EQ(a.xss[1], (std::vector<double>{3, 4}));
  EXPECT_EQ(b.xss[0], (std::vector<double>{5, 6}));
  // A run is loaded whole or not at all: the 7 that was still there is not taken, while the three
  // complete runs before it stay loaded.
  EXPECT_EQ(b.xss[1], (std::vector<double>{0, 0}));
}

TEST_F(InitialConditions, MissingFileAndFolder) {
  Add(2, 2);
  EXPECT_EQ(ReadInitialConditions(OwnRunData(), dir.File("none.xv"), "xv2"), 40);
  // Saving does not create the missing folder; it reports 48 and leaves the disk as it was.
  EXPECT_EQ(SaveInitialConditions(OwnRunData(), dir.File("no/such"), "a.xv", false), 48);
  EXPECT_FALSE(std::filesystem::exists(dir.File("no/such/a.xv")));
}

TEST_F(InitialConditions, LoadAsksToDeleteAFileOfAnotherModel) {
  Add(80, 80);
  test::WriteFile(dir.File("f.xv"), kXv8);
  // the question's default answer is Yes: the file goes
  EXPECT_EQ(LoadInitialConditions(OwnRunData(), dir.path, "f.xv", false, true), 168);
  EXPECT_FALSE(std::filesystem::exists(dir.File("f.xv")));
  EXPECT_EQ(Count("f.xv"), 1) << Log();
  // without report nothing is shown or deleted
  test::WriteFile(dir.File("f.xv"), kXv8);
  // Emptied so that the check at the end sees just what the second load writes.
  log.clear();
  EXPECT_FALSE(LoadInitialConditionsFrom(OwnRunData(), dir.File("f.xv"), false));
  EXPECT_TRUE(std::filesystem::exists(dir.File("f.xv")));
  EXPECT_TRUE(log.empty());
}

TEST_F(InitialConditions, ExceptionWhileLoadingIsAnError) {
  Add(6, 8);
  foundation::Services().FileDialog = [](const TFileDialogRequest&, std::string&) -> bool {
    throw std::runtime_error("dialog failed");
  };
  // The exception must not leave the call: it becomes a nonzero result and one message in the log.
  // The exact code is left open here.
  EXPECT_NE(LoadInitialConditions(OwnRunData(), dir.path, "f.xv", true, true), 0);
  EXPECT_EQ(Count(GetResText(460)), 1) << Log();
}

TEST_F(InitialConditions, LoadFromAFullPath) {
  auto& s = Add(6, 8);
  test::WriteFile(dir.File("f.xv"), kXv8);
  // This form returns true for success, whereas ReadInitialConditions and LoadInitialConditions
  // return 0 for it.
  EXPECT_TRUE(LoadInitialConditionsFrom(OwnRunData(), dir.File("f.xv"), true));
  EXPECT_EQ(s.xss[0], kX8);
}

// ---- parameter file ----

class ParameterFile : public RunFilesTest {
 protected:
  void SetUp() override {
    RunFilesTest::SetUp();
    // BaseBody may still exist from an earlier test, and the core is then not built again.
    if (!BaseBody) InitModelCore();
    InitStandardFunctions();
    InitFunctionLibrary();
    model::ResetServices();
    // The constants cover the cases of the tests below: k and third are plain numbers, e is an
    // expression, d belongs to the subsystem Arm, and Link is an element of Arm that is no
    // identifier. A failed read is fatal in SetUp, so the test body does not run on a half-read
    // model.
    ASSERT_TRUE(top.ReadFromString(
        "with main; version=70 ;\r\n"
        "with const; cnst=(k# 2); cnst=(third# 0.25); cnst=(e# k*3);\r\n"
        "with subs1; name=\"Arm\"; type=mbsincluded; \r\n"
        "  ident=arm; \r\n"
        "with main;\r\n"
        "with const; cnst=(d# 1);\r\n"
        "with body1; name=\"Link\"; \r\n"
        "with end;\r\n"
        "with body1; name=\"Base\"; \r\n"
        "with end;\r\n"))
        << Log();
  }
  // The function library is freed and the services are put back before the base class cleans up.
  // The member top is destroyed later still, with the fixture object itself.
  void TearDown() override {
    FreeFunctionLibrary();
    modeltext::ResetServices();
    InstallModelServices();
    RunFilesTest::TearDown();
  }
  // Identifiers of a subsystem are found with its name in front, as "Arm.d", and those of top by
  // their bare name.
  TIdentifier* Ident(const std::string& name) { return top.GetIdentifierByFullName(name); }
  TQWMBSObject top{nullptr};
};

TEST_F(ParameterFile, WritesNumericIdentifiersOfTheObjectAndItsSubsystems) {
  ASSERT_TRUE(Ident("Arm.d"));
  ASSERT_EQ(WriteParameterFile(dir.File("a.par"), true, &top), 0);
  // e is missing because it is defined by k*3; writing it as a number would cut it off from k. The
  // object's own identifiers come first, then those of the subsystem with their prefix.
  EXPECT_EQ(test::ReadFile(dir.File("a.par")), "par\r\nk = 2\r\nthird = 0.25\r\nArm.d = 1\r\n");
}

TEST_F(ParameterFile, ValuesRoundTripExactly) {
  // 1/3 and 0.1 + 2^-52 need 17 significant digits
  const double third = 1.0 / 3.0, tenth = 0.1 + 0x1p-52;
  Ident("third")->SetValue(third);
  Ident("Arm.d")->SetValue(tenth);
  Ident("k")->SetValue(1e-300);
  ASSERT_EQ(WriteParameterFile(dir.File("a.par"), false, &top), 0);
  // Zeroed so that the values compared below can come from nowhere but the file.
  Ident("third")->SetValue(0);
  Ident("Arm.d")->SetValue(0);
  Ident("k")->SetValue(0);
  ASSERT_EQ(ReadParameterFile(dir.File("a.par"), &top), 0);
  // Exact comparison on purpose: one lost digit in the text would give a neighbouring double and
  // fail.
  EXPECT_EQ(Ident("third")->GetValue(), third);
  EXPECT_EQ(Ident("Arm.d")->GetValue(), tenth);
  EXPECT_EQ(Ident("k")->GetValue(), 1e-300);
}

TEST_F(ParameterFile, LinesAreAppliedAsTheyAreWritten) {
  test::WriteFile(dir.File("p.par"),
                  "par\r\n"
                  "k = 5 \"the stiffness\r\n"  // comment removed, value " 5 "
                  "=3\r\n"                      // begins with "="
                  "third 4\r\n"                 // no "="
                  "\r\n"
                  "e = 7\r\n"                   // defined by an expression
                  "Arm.d = 4\r\n"               // an included subsystem's identifier
                  "Nope.d = 1\r\n"              // no such subsystem
                  "Arm.Link = 1\r\n"            // an element that is no identifier
                  "zz = 1\r\n");
  std::vector<std::string> applied, unknown;
  // Lines that cannot be used do not fail the read; the result is still 0, and the two lists tell
  // what became of them.
  ASSERT_EQ(ReadParameterFile(dir.File("p.par"), &top, &applied, &unknown), 0);
  EXPECT_EQ(Ident("k")->GetValue(), 5.0);
  EXPECT_EQ(Ident("third")->GetValue(), 0.25);
  EXPECT_EQ(Ident("Arm.d")->GetValue(), 4.0);
  // The line "e = 7" is listed as applied, yet the identifier keeps its expression.
  EXPECT_EQ(Ident("e")->GetExpression(), "k*3");
  // An entry is the name, " = " and the value as it stood after the "=", blanks included: " 5 "
  // gives "k =  5 " with two spaces.
  EXPECT_EQ(applied, (std::vector<std::string>{"k =  5 ", "e =  7", "Arm.d =  4"}));
  // "Nope.d" is in neither list: a name whose subsystem does not exist is passed over silently,
  // unlike an unknown name within an existing one.
  EXPECT_EQ(unknown, (std::vector<std::string>{"Arm.Link", "zz"}));
}

TEST_F(ParameterFile, FilterKeepsNamesWithoutAnObject) {
  test::WriteFile(dir.File("p.par"), "par\r\nk = 5\r\nthird = 6\r\n");
  int tag = 0;
  // A name paired with null is shielded from the file, and one paired with an object is set. "K"
  // also shows that the case of the name does not matter. The tag serves just as some address that
  // is not null.
  const TParameterFilter filter = {{"K", nullptr}, {"third", &tag}};
  ASSERT_EQ(ReadParameterFile(dir.File("p.par"), &top, nullptr, nullptr, &filter), 0);
  EXPECT_EQ(Ident("k")->GetValue(), 2.0);
  EXPECT_EQ(Ident("third")->GetValue(), 6.0);
}

TEST_F(ParameterFile, MissingFileAndUnwritableTarget) {
  EXPECT_EQ(ReadParameterFile(dir.File("none.par"), &top), 40);
  // Here 1 means failure, the opposite of WriteCheckedForcesFile, where 1 is success.
  EXPECT_EQ(WriteParameterFile(dir.File("no/such.par"), true, &top), 1);
  EXPECT_EQ(Count(dir.File("no/such.par")), 1) << Log();
}

// ---- fixation, snapshots, checked forces ----

class RunState : public RunFilesTest {};

TEST_F(RunState, FixationFileKeepsDependentParameters) {
  auto& a = Add(4, 5, 1);  // 3 stored coordinates
  auto& b = Add(2, 2);
  a.IndxG = {1, 2, 0, 1};
  b.IndxG = {0, 1};
  SaveFixFile(OwnRunData(), dir.File("a.fix"));
  // One byte per stored coordinate, a's three and then b's two. The 2 is written as 0, and a's
  // last entry is left out.
  EXPECT_EQ(test::ReadFile(dir.File("a.fix")), HexBytes("01 00 00 00 01"));
  // byte 0 over a 2 keeps it, byte 1 over a 2 makes it 1
  test::WriteFile(dir.File("b.fix"), HexBytes("00 01 05 01 00"));
  a.IndxG = {2, 2, 1, 7};
  b.IndxG = {1, 0};
  ASSERT_TRUE(ReadFixFile(OwnRunData(), dir.File("b.fix")));
  // The 5 over a 1 gives 0, since no byte but 1 counts as set. The 7 belongs to the coordinate
  // that is not stored, so the file does not reach it.
  EXPECT_EQ(a.IndxG, (std::vector<int32_t>{2, 1, 0, 7}));
  EXPECT_EQ(b.IndxG, (std::vector<int32_t>{1, 0}));
  // a file of another size, or none, changes nothing
  test::WriteFile(dir.File("c.fix"), HexBytes("01 01 01 01"));
  // 4 bytes, where the two subsystems together need 3 + 2 = 5.
  EXPECT_FALSE(ReadFixFile(OwnRunData(), dir.File("c.fix")));
  EXPECT_FALSE(ReadFixFile(OwnRunData(), dir.File("none.fix")));
  EXPECT_EQ(a.IndxG, (std::vector<int32_t>{2, 1, 0, 7}));
  // one subsystem's file
  test::WriteFile(dir.File("s.fix"), HexBytes("00 00"));
  // Subsystems are numbered from 1, so 2 is b, which needs 2 bytes; the whole model's 5 are
  // refused.
  EXPECT_FALSE(ReadSubsystemFixFile(OwnRunData(), dir.File("b.fix"), 2));
  EXPECT_TRUE(ReadSubsystemFixFile(OwnRunData(), dir.File("s.fix"), 2));
  EXPECT_EQ(b.IndxG, (std::vector<int32_t>{0, 0}));
  EXPECT_FALSE(ReadSubsystemFixFile(OwnRunData(), dir.File("s.fix"), 3));
}

TEST_F(RunState, SnapshotsRestoreOnlyWhatFits) {
  // The snapshots live in the run data, so they are cleared here and again at the end to keep
  // tests apart.
  ResetStateSnapshots(OwnRunData());
  auto& a = Add(2, 3);
  a.xss[0] = {1, 2, 3};
  a.xss[1] = {4, 5, 6};
  // Slots are numbered from 1. Storing into slot 2 first creates slot 1 as well, empty, and the
  // state goes to index 1 as x followed by v.
  StoreStateSnapshot(OwnRunData(), 2);
  ASSERT_EQ(OwnRunData().Values.StateSnapshots.size(), 2u);
  EXPECT_EQ(OwnRunData().Values.StateSnapshots[1], (std::vector<double>{1, 2, 3, 4, 5, 6}));
  a.xss[0] = {0, 0, 0};
  a.xss[1] = {0, 0, 0};
  RestoreStateSnapshot(OwnRunData(), 3, true);  // no third slot
  RestoreStateSnapshot(OwnRunData(), 1, true);  // the empty slot
  EXPECT_EQ(a.xss[0], (std::vector<double>{0, 0, 0}));
  RestoreStateSnapshot(OwnRunData(), 2, true);
  EXPECT_EQ(a.xss[0], (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(a.xss[1], (std::vector<double>{4, 5, 6}));
  // Restoring also sets the integrator's pred_ vectors, so that they agree with the state.
  EXPECT_EQ(a.IntegrSet.pred_[0], (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(a.IntegrSet.pred_[1], (std::vector<double>{4, 5, 6}));
  // the model grew: the slot no longer fits
  auto& b = Add(1, 1);
  b.xss[0] = {9};
  // The state now has 2 * 3 + 2 * 1 = 8 values and the slot holds 6, so nothing is taken from it.
  RestoreStateSnapshot(OwnRunData(), 2, false);
  EXPECT_EQ(b.xss[0], (std::vector<double>{9}));
  ResetStateSnapshots(OwnRunData());
}

TEST_F(RunState, CheckedForcesFileKeepsTheLowByte) {
  std::vector<int32_t> marks = {7};
  // 0 reports the missing file, and the marks passed in are left as they were.
  EXPECT_EQ(ReadCheckedForcesFile(dir.File("none.chc"), marks), 0);
  EXPECT_EQ(marks, (std::vector<int32_t>{7}));
  // One byte per mark: 0x102 is cut to its low byte 2 and is read back as 2, not 258.
  ASSERT_EQ(WriteCheckedForcesFile(dir.File("a.chc"), {0, 1, 2, 3, 0x102}), 1);
  EXPECT_EQ(test::ReadFile(dir.File("a.chc")), HexBytes("00 01 02 03 02"));
  EXPECT_EQ(ReadCheckedForcesFile(dir.File("a.chc"), marks), 1);
  // The vector takes its length from the file, growing here from 1 mark to 5.
  EXPECT_EQ(marks, (std::vector<int32_t>{0, 1, 2, 3, 2}));
  EXPECT_EQ(WriteCheckedForcesFile(dir.File("no/a.chc"), {1}), 0);
  EXPECT_EQ(Count(dir.File("no/a.chc")), 1) << Log();
}

TEST_F(RunState, FullConfigurationWritesThreeFiles) {
  auto& s = Add(6, 8);
  s.xss[0] = kX8;
  s.xss[1] = kV8;
  // SaveFullConfiguration is reached through the service table, so it has to be installed before
  // the call.
  InstallRunFileServices();
  TControlFileSubject subject;
  // The path has no extension; the three files are this name with .xv, .par and .icf added.
  ASSERT_TRUE(CallService(simulation::Services().SaveFullConfiguration, false, dir.File("set"), subject,
                          static_cast<TQWCustomObject*>(nullptr)));
  EXPECT_EQ(test::ReadFile(dir.File("set.xv")), kXv8);
  // With no numeric identifiers to write, the header line is the whole file.
  EXPECT_EQ(test::ReadFile(dir.File("set.par")), "par\r\n");
  EXPECT_EQ(test::ReadFile(dir.File("set.icf")).substr(0, 5), "icf\r\n");
  simulation::ResetServices();
}

}  // namespace
}  // namespace qw
