// Files of the object opened for simulation: the state stream and its
// records, the initial-constraint file, the element-by-element check.
#include "simulation/run_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "model/bodies/body.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/services.h"
#include "simulation/control_subject.h"
#include "simulation/services.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "tests/simulation/sim_test_util.h"
#include "simulation/run/run_data.h"

namespace qw {
namespace {

using testing_sim::SimTest;

// Gives the bytes a state file should hold for these values, each float as four bytes with the low
// byte first. The shifts make the order independent of the host: 1.5f has the bits 0x3FC00000 and
// becomes 00 00 C0 3F.
std::string FloatBytes(std::initializer_list<float> values) {
  std::string r;
  for (float f : values) {
    uint32_t bits;
    // Copying the bits keeps the pattern of the float; a cast to an integer would convert the
    // value instead.
    std::memcpy(&bits, &f, 4);
    for (int b = 0; b < 4; ++b) r += static_cast<char>((bits >> (8 * b)) & 0xFF);
  }
  return r;
}

// a cut joint that only carries its reactions
class TReactionJoint : public TSimAppliedForce {
 public:
  TReactionJoint() : TSimAppliedForce(nullptr) {}
  void Compute(TRunData& run) override {}
};

// a contact with a state block of two values
class TBlockContact : public TSimAppliedForce, public TStateRecordPart {
 public:
  TBlockContact() : TSimAppliedForce(nullptr) {}
  void Compute(TRunData& run) override {}
  double state[2] = {0, 0};
  void SaveXVA(TStateStream& s) override { s.WriteStateArray(state, 2); }
  // The count grows only after both values have been read, so a failed read adds nothing to the
  // caller's total.
  bool ReadXVA(TStateStream& s, int32_t& count) override {
    if (!s.ReadStateArray(state, 2)) return false;
    count += 2;
    return true;
  }
};

class RunFiles : public SimTest {
 protected:
  // The subsystem was built on a pointer to the model, so it is destroyed first. The base class
  // tears down last, after the services are back in place.
  void TearDown() override {
    OwnRunData().Trees.SimTreeList.clear();
    OwnRunData().Trees.SubsVarCounts.clear();
    sub.reset();
    mbs.reset();
    // Drops the handlers a test has installed. The one for saving a full configuration captures a
    // local variable of its test by reference and must not outlive it.
    simulation::ResetServices();
    modeltext::ResetServices();
    InstallModelServices();
    SimTest::TearDown();
  }
  // one run-time subsystem of n variables in one tree
  TSimSubsystem& OpenOne(int32_t n) {
    mbs = ReadModel("with main; version=70 ;\nwith body1; name=\"B\"; \nwith end;\n");
    sub = std::make_unique<TSimSubsystem>(mbs.get());
    // The number of variables is set by hand and owes nothing to the one-body model. The vectors
    // that the state records use must therefore be sized to n here as well.
    sub->fSizeCount = sub->fVarCount = n;
    for (TSimVector& v : sub->xss) v.assign(static_cast<size_t>(n), 0.0);
    for (TSimVector& v : sub->IntegrSet.pred_) v.assign(static_cast<size_t>(n), 0.0);
    for (TSimVector& v : sub->IntegrSet.dx) v.assign(static_cast<size_t>(n), 0.0);
    // The run data gets a plain pointer; the fixture keeps the ownership in sub.
    OwnRunData().State.SimSubsystems = {sub.get()};
    OwnRunData().Trees.SubsVarCounts = {0, n};
    OwnRunData().Trees.SimTreeList.clear();
    OwnRunData().Trees.SimTreeList.push_back(std::make_unique<TTreeInfo>());
    // Trees name subsystems by numbers from 1, so 1 means the first entry of SimSubsystems.
    OwnRunData().Trees.SimTreeList[0]->ISubsTree = {1};
    OwnRunData().Trees.SimTreeList[0]->NSubsTree = 1;
    return *sub;
  }
  // Members are destroyed in reverse order, so declaring the model before the subsystem lets it
  // outlive the subsystem even without TearDown.
  std::unique_ptr<TQWMBSObject> mbs;
  std::unique_ptr<TSimSubsystem> sub;
  test::TempDir dir{"qwrunfiles"};
};

// Follows one file through writing, reading, running out of data, a wrong header and an abandoned
// rewrite. The later steps rely on the 16 bytes written first: 4 of header and 3 * 4 of values.
TEST_F(RunFiles, StateStreamWritesSinglePrecisionAfterItsHeader) {
  const std::string path = dir.File("run.xva");
  TStateStream out;
  ASSERT_TRUE(out.Create(path));
  // 1.5 and -2.0 are exact in single precision and 0.1 is not, so the third value shows the
  // rounding on its way through the file.
  const double v[3] = {1.5, -2.0, 0.1};
  out.WriteStateArray(v, 3);
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(test::ReadFile(path), "xva." + FloatBytes({1.5f, -2.0f, 0.1f}));

  TStateStream in;
  ASSERT_TRUE(in.OpenRead(path));
  double r[3] = {0, 0, 0};
  ASSERT_TRUE(in.ReadStateArray(r, 3));
  EXPECT_EQ(r[2], static_cast<double>(0.1f));
  // a short read closes the stream, reports and keeps the values
  double more[2] = {7, 7};
  // The three values are used up, so this request for two more finds nothing left.
  EXPECT_FALSE(in.ReadStateArray(more, 2));
  EXPECT_FALSE(in.IsOpen());
  EXPECT_EQ(more[0], 7.0);
  // Nine characters are enough to find the message without depending on the file name put into it.
  EXPECT_EQ(Count(UnquoteResText(GetResText(388)).substr(0, 9)), 1) << Log();
  // the message names the file and shows no placeholder
  EXPECT_EQ(Count(FormatOneString(UnquoteResText(GetResText(388)), path)), 1) << Log();
  EXPECT_EQ(Count("%s"), 0) << Log();
  // a stream that was never opened has no file to name
  log.clear();
  TStateStream unopened;
  EXPECT_FALSE(unopened.ReadStateArray(more, 2));
  EXPECT_EQ(Count(UnquoteResText(GetResText(388)).substr(0, 9)), 1) << Log();
  EXPECT_EQ(Count("%s"), 0) << Log();
  // no header, no stream
  test::WriteFile(dir.File("bad.xva"), "xv8.");
  // The header has the right length and differs in one letter, so it is the content that gets
  // refused.
  EXPECT_FALSE(in.OpenRead(dir.File("bad.xva")));
  // a stream that is not closed leaves the old file
  {
    TStateStream broken;
    ASSERT_TRUE(broken.Create(path));
    broken.WriteStateArray(v, 1);
  }
  // Still the three values of the first write. Had the abandoned stream replaced the file, it
  // would have 4 + 4 = 8 bytes.
  EXPECT_EQ(test::ReadFile(path).size(), 16u);
  TStateStream none;
  // Writing to a stream that was never created throws, while reading from an unopened one returns
  // false and reports.
  EXPECT_THROW(none.WriteStateArray(v, 1), EQWError);
}

TEST_F(RunFiles, StateRecordRoundTrips) {
  TSimSubsystem& s = OpenOne(4);
  // All numbers here, the time included, are exact in single precision, so the test can compare
  // them for equality after the round trip.
  s.xss[0] = {1, 2, 3, 4};
  s.xss[1] = {0.5, -0.5, 0.25, 8};
  s.IntegrSet.dx[2] = {-1, -2, -3, -4};
  CurrentTime = 2.5;
  const std::string path = dir.File("run.xva");
  TStateStream out;
  ASSERT_TRUE(out.Create(path));
  SaveObjectXVA(OwnRunData(), out, false);
  ASSERT_TRUE(out.Close());
  // one subsystem of 4 coordinates: 4 + 12 * 4 bytes after the header
  EXPECT_EQ(test::ReadFile(path).size(), 4u + 52u);

  // Cleared so that the values found later can only have come from the file.
  for (TSimVector* v : {&s.xss[0], &s.xss[1], &s.IntegrSet.dx[2]}) v->assign(4, 0.0);
  CurrentTime = 0;
  TStateStream in;
  ASSERT_TRUE(in.OpenRead(path));
  int32_t count = 0;
  ASSERT_EQ(ReadObjectXVA(OwnRunData(), in, count, path, false), 0);
  EXPECT_EQ(CurrentTime, 2.5);
  EXPECT_EQ(s.xss[0], (std::vector<double>{1, 2, 3, 4}));
  // Reading fills the predicted coordinates and velocities too, not just the current ones.
  EXPECT_EQ(s.IntegrSet.pred_[0], s.xss[0]);
  EXPECT_EQ(s.xss[1], (std::vector<double>{0.5, -0.5, 0.25, 8}));
  EXPECT_EQ(s.IntegrSet.pred_[1], s.xss[1]);
  EXPECT_EQ(s.IntegrSet.dx[2], (std::vector<double>{-1, -2, -3, -4}));
  // The count covers reactions and contact values, not time or coordinates; this record has
  // neither of the former.
  EXPECT_EQ(count, 0);
  // past the last record: reported, the stream closed
  EXPECT_EQ(ReadObjectXVA(OwnRunData(), in, count, path, false), 39);
  EXPECT_FALSE(in.IsOpen());
}

TEST_F(RunFiles, StateRecordWithReactionsAndContactBlocks) {
  TSimSubsystem& s = OpenOne(1);
  auto joint = std::make_unique<TReactionJoint>();
  joint->Force = {1, 2, 3};
  joint->Moments[1] = {4, 5, 6};
  // The list takes ownership in the next step, so the plain pointer is taken before the move and
  // holds as long as the list keeps the element.
  TReactionJoint* j = joint.get();
  s.CutJointList.Add(std::move(joint));
  auto contact = std::make_unique<TBlockContact>();
  contact->state[0] = 0.75;
  contact->state[1] = -3;
  TBlockContact* c = contact.get();
  s.PointsPlaneList.Add(std::move(contact));
  const std::string path = dir.File("r.xva");
  TStateStream out;
  ASSERT_TRUE(out.Create(path));
  SaveObjectXVA(OwnRunData(), out, true);
  ASSERT_TRUE(out.Close());
  // One time, 3 values for the single variable (coordinate, velocity, acceleration), 6 reactions
  // and 2 contact values: 12 floats, 52 bytes with the header.
  EXPECT_EQ(test::ReadFile(path).size(), 4u + 4 * (1 + 3 + 6 + 2));
  j->Force = {0, 0, 0};
  j->Moments[1] = {0, 0, 0};
  c->state[0] = c->state[1] = 0;
  TStateStream in;
  ASSERT_TRUE(in.OpenRead(path));
  int32_t count = 0;
  ASSERT_EQ(ReadObjectXVA(OwnRunData(), in, count, path, true), 0);
  // 6 reaction components and the 2 values that the contact adds itself.
  EXPECT_EQ(count, 8);
  EXPECT_EQ(j->Force.z, 3.0);
  EXPECT_EQ(j->Moments[1].x, 4.0);
  EXPECT_EQ(c->state[0], 0.75);
  EXPECT_EQ(c->state[1], -3.0);
}

TEST_F(RunFiles, TimeOutOfRangeIsAnError) {
  OpenOne(1);
  const std::string path = dir.File("t.xva");
  // A full record for one variable: the time and three zeros. Nothing is missing, so the time
  // alone causes the error.
  test::WriteFile(path, "xva." + FloatBytes({200000.0f, 0, 0, 0}));
  TStateStream in;
  ASSERT_TRUE(in.OpenRead(path));
  int32_t count = 0;
  EXPECT_EQ(ReadObjectXVA(OwnRunData(), in, count, path, false), 39);
  EXPECT_FALSE(in.IsOpen());
  EXPECT_EQ(Count(path), 1) << Log();
}

// ---- initial constraints ----

// an initial constraint as far as its file goes
class TTestConstraint : public TReadWriteElement {
 public:
  explicit TTestConstraint(TReadWriteElement* owner) : TReadWriteElement(owner) {}
  std::string value;
  int32_t subsystem = 1;
  // Returns false for a name it does not know. The subsystem number must start with digits, since
  // std::stoi throws otherwise.
  bool ReadParameter(const std::string& name, const std::string& v, int32_t&) override {
    if (name == "value") value = v;
    else if (name == "subs") subsystem = std::stoi(v);
    else return false;
    return true;
  }
  void Save(std::vector<std::string>& lines) override {
    lines.push_back("with iconstraint;");
    lines.push_back("  value=" + value + "; subs=" + std::to_string(subsystem) + ";");
  }
  // Replaces the number read from the file; the round trip below sees this when it reads with
  // subsystem 3.
  void CorrectSubs(int32_t isubs) { subsystem = isubs; }
};

TEST_F(RunFiles, InitialConstraintsRoundTrip) {
  TOOList<TTestConstraint> list;
  for (const char* v : {"x1", "alpha"}) {
    auto c = std::make_unique<TTestConstraint>(nullptr);
    c->value = v;
    list.Add(std::move(c));
  }
  // The folder and the object name together give the path: Crank becomes Crank.ict in that folder.
  const TInitialConstraintPlace place{dir.path, "Crank"};
  ASSERT_TRUE(WriteInitialConstraints(list, false, place));
  const std::string path = dir.File("Crank.ict");
  EXPECT_EQ(test::ReadFile(path), "with iconstraint;\r\n  value=x1; subs=1;\r\nwith iconstraint;\r\n  value=alpha; subs=1;\r\n");

  TOOList<TTestConstraint> again;
  ASSERT_TRUE(ReadInitialConstraints(again, path, true, 0, place));
  ASSERT_EQ(again.Count(), 2);
  EXPECT_EQ(again[1]->value, "alpha");
  // added to the list and moved to subsystem 3: only those read now
  ASSERT_TRUE(ReadInitialConstraints(again, path, false, 3, place));
  ASSERT_EQ(again.Count(), 4);
  // Element 1 comes from the earlier read and keeps its subsystem; the renumbering starts at the
  // first element added by this read.
  EXPECT_EQ(again[1]->subsystem, 1);
  EXPECT_EQ(again[2]->subsystem, 3);
  EXPECT_EQ(again[3]->subsystem, 3);
  EXPECT_TRUE(log.empty()) << Log();
}

TEST_F(RunFiles, MissingInitialConstraintFileIsReported) {
  TOOList<TTestConstraint> list;
  // One element is put in beforehand, so a failed read that emptied or extended the list would
  // show in the count.
  list.Add(std::make_unique<TTestConstraint>(nullptr));
  EXPECT_FALSE(ReadInitialConstraints(list, dir.File("none.ict"), false, 0, {dir.path, "M"}));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(Count("none.ict"), 1) << Log();
  // no dialog: cancelled, nothing read
  EXPECT_FALSE(ReadInitialConstraints(list, "", true, 0, {dir.path, "M"}));
  EXPECT_EQ(list.Count(), 1);
}

TEST(InitialConstraintFile, ExtensionIsComparedExactly) {
  EXPECT_EQ(InitialConstraintTarget("/m", "a.ict"), "/m/a.ict");
  // The upper-case ending counts as part of the name, so the extension is added after it.
  EXPECT_EQ(InitialConstraintTarget("/m", "a.ICT"), "/m/a.ICT.ict");
  EXPECT_EQ(InitialConstraintTarget("/m", "a"), "/m/a.ict");
}

// ---- the element-by-element check ----

TEST_F(RunFiles, ParallelCheckReportsBodiesWithoutMassAndRemovesOldReports) {
  auto good = ReadModel(
      "with main; version=70 ;\n"
      "with body1; name=\"Heavy\"; \n  m=2; ixx=1; ixy=; ixz=; iyy=1; iyz=; izz=1; rcx=; rcy=; rcz=; \n"
      "with end;\n");
  const std::string report = dir.File(kParallelReportFile);
  // A report left from an earlier check must be gone after a successful one, or it would be taken
  // for a current result.
  test::WriteFile(report, "old");
  EXPECT_TRUE(CanParallel(OwnRunData(), good.get(), dir.path));
  EXPECT_FALSE(std::filesystem::exists(report));

  // Light fails by its mass alone and Flat by izz alone. Both have to be listed, so the check goes
  // on after the first obstacle.
  auto bad = ReadModel(
      "with main; version=70 ;\n"
      "with body1; name=\"Light\"; \n  m=0; ixx=1; ixy=; ixz=; iyy=1; iyz=; izz=1; rcx=; rcy=; rcz=; \n"
      "with body2; name=\"Flat\"; \n  m=1; ixx=1; ixy=; ixz=; iyy=1; iyz=; izz=0; rcx=; rcy=; rcz=; \n"
      "with end;\n");
  EXPECT_FALSE(CanParallel(OwnRunData(), bad.get(), dir.path));
  EXPECT_EQ(test::ReadFile(report),
            "1. Mass and moments of inertia must be positive. Body Light\r\n"
            "2. Mass and moments of inertia must be positive. Body Flat\r\n");
}

TEST_F(RunFiles, ParallelCheckSkipsTheGroundBody) {
  // Both bodies lack mass and inertia; what sets the first apart is its fixed joint to the base,
  // which makes it the ground.
  auto m = ReadModel(
      "with main; version=70 ;\n"
      "with body1; name=\"Ground\"; jointbody=fixed; \n  m=0; ixx=; ixy=; ixz=; iyy=; iyz=; izz=; rcx=; rcy=; rcz=; \n"
      "with body2; name=\"Free\"; \n  m=0; ixx=; ixy=; ixz=; iyy=; iyz=; izz=; rcx=; rcy=; rcz=; \n"
      "with end;\n");
  // The ground is in the body list, so its absence from the result comes from the check passing
  // over it. The size is asserted before the first element is used.
  ASSERT_EQ(m->fFullBodyList.size(), 2u);
  ASSERT_EQ(m->GroundBody(), m->fFullBodyList[0]);
  // The numbers count obstacles, not bodies: Free is the second body but gets number 1. The lines
  // carry no line ends here, unlike in the report file.
  EXPECT_EQ(ParallelObstacles(OwnRunData(), m.get()),
            (std::vector<std::string>{"1. Mass and moments of inertia must be positive. Body Free"}));
}

TEST_F(RunFiles, FullConfigurationGoesThroughTheService) {
  TControlFileSubject subject;
  // With no handler installed the call returns false.
  EXPECT_FALSE(PureSaveFullCfg(dir.File("set"), subject, nullptr));
  std::string base;
  simulation::Services().SaveFullConfiguration = [&](const std::string& b, TControlFileSubject&, TQWCustomObject*) {
    base = b;
    return true;
  };
  EXPECT_TRUE(PureSaveFullCfg(dir.File("set"), subject, nullptr));
  // The base path reaches the handler unchanged, with no extension added.
  EXPECT_EQ(base, dir.File("set"));
}

}  // namespace
}  // namespace qw
