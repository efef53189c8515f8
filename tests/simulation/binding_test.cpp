// Binding of task libraries and the call layer: version checks, missing
// needed and optional procedures, the C name prefix, libraries of numeric
// equations, shared libraries, failures reported by the library, the host's
// floating-point environment and results that are not numbers.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "foundation/app_globals.h"
#include "foundation/library_trust.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "modeltext/expressions/function_library.h"
#include "platform/shared_library.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_startup.h"
#include "simulation/sim_subsystem.h"
#include "simulation/task_calls.h"
#include "simulation/contacts/z_contacts.h"
#include "model/contacts/contact.h"
#include "tests/common/marker_library.h"
#include "tests/common/scoped_global.h"
#include "tests/simulation/sim_test_util.h"

namespace qw::testing_sim {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> gLibLog;
extern "C" void LibLog(const char* line) { gLibLog.emplace_back(line); }

unsigned HostFpuState() {
#if defined(__x86_64__) || defined(__i386__)
  return _mm_getcsr();
#else
  return 0;
#endif
}

class Binding : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    gLibLog.clear();
  }
  void TearDown() override {
    subsystems.clear();
    models.clear();
    SimTest::TearDown();
  }

  // a model named "Task" whose task folder holds a copy of library (none when empty)
  TQWMBSObject* Model(const std::string& library, int32_t language = 0, const std::string& text = "") {
    auto m = text.empty() ? std::make_unique<TQWMBSObject>(nullptr) : ReadModel(text);
    m->SetName("Task");
    m->fPath = dir.path + "/m" + std::to_string(models.size());
    m->EquationLanguage = language;
    fs::create_directories(m->fPath + "/Task");
    if (!library.empty()) {
      fs::copy_file(library, m->fPath + "/Task/" + kTaskLibraryName);
      // a test library as the program's own build: agreed to
      EXPECT_TRUE(TrustLibraryFile(m->fPath + "/Task/" + kTaskLibraryName));
    }
    models.push_back(std::move(m));
    return models.back().get();
  }
  // subsystem number n of the run for a model, with one auxiliary state entry
  TSimSubsystem* Subsystem(TQWMBSObject* m) {
    auto s = std::make_unique<TSimSubsystem>(m);
    s->fssindex = static_cast<int32_t>(subsystems.size()) + 1;
    s->SetNAuxVariables(1);
    s->SubsInitialAllocMem();
    OwnRunData().State.SimSubsystems.push_back(s.get());
    subsystems.push_back(std::move(s));
    return subsystems.back().get();
  }
  TSimSubsystem* Bound(const std::string& library, int32_t language = 0, int32_t n = 1) {
    TSimSubsystem* s = Subsystem(Model(library, language));
    EXPECT_TRUE(s->InitDLL(n));
    return s;
  }
  static std::string LibText(TSimSubsystem* s) {
    auto text = reinterpret_cast<const char* (*)()>(platform::SharedLibrarySymbol(s->LibHandle, "TestLogText"));
    return text ? text() : "";
  }
  static void InstallLog(TSimSubsystem* s) {
    auto set = reinterpret_cast<void (*)(void (*)(const char*))>(platform::SharedLibrarySymbol(s->LibHandle, "TestSetLog"));
    ASSERT_TRUE(set);
    set(&LibLog);
  }

  test::TempDir dir{"qwtask"};
  std::vector<std::unique_ptr<TQWMBSObject>> models;
  std::vector<std::unique_ptr<TSimSubsystem>> subsystems;
};

TEST_F(Binding, VersionChecks) {
  struct TCase {
    const char* Library;
    bool Accepted;
    int32_t Version;
  };
  const TCase cases[] = {
      {QW_TASKLIB_FULL, true, 70}, {QW_TASKLIB_NOVER, true, 70}, {QW_TASKLIB_V39, false, 39},
      {QW_TASKLIB_V40, true, 40},  {QW_TASKLIB_V95, true, 95},
  };
  const int32_t modelTextVersion = ModelTextVersion;
  for (const TCase& c : cases) {
    log.clear();
    TSimSubsystem* s = Bound(c.Library);
    SCOPED_TRACE(c.Library);
    // the library's version is the subsystem's; the model reader's version stays
    EXPECT_EQ(ModelTextVersion, modelTextVersion);
    EXPECT_NE(s->LibHandle, nullptr);  // loaded, also when refused: freed with the subsystem
    EXPECT_EQ(s->LibraryVersion, c.Version);
    EXPECT_EQ(s->fNumericEquations, !c.Accepted);
    EXPECT_EQ(s->ssAllProc.DoSimb != nullptr, c.Accepted);
    if (c.Accepted) {
      EXPECT_TRUE(log.empty()) << Log();
      EXPECT_NE(LibText(s).find("InPzMem 1"), std::string::npos);
    } else {
      // an error box with the version as 3.9 and the version needed; nothing else looked up
      ASSERT_EQ(log.size(), 1u) << Log();
      EXPECT_NE(log[0].find("[error]"), std::string::npos);
      EXPECT_NE(log[0].find("3.9"), std::string::npos);
      EXPECT_NE(log[0].find("7.0"), std::string::npos);
      EXPECT_EQ(s->ssAllProc.DoInitPz, nullptr);
      EXPECT_EQ(LibText(s), "");
    }
  }
}

TEST_F(Binding, NoLibraryWhileNumericEquationsOnly) {
  NumericEquationsOnly = true;
  TSimSubsystem* s = Bound(QW_TASKLIB_FULL);
  EXPECT_EQ(s->LibHandle, nullptr);
  EXPECT_FALSE(s->DLLPresented);
  EXPECT_TRUE(s->fNumericEquations);
  EXPECT_TRUE(log.empty()) << Log();
}

TEST_F(Binding, NoLibraryFileMakesTheSubsystemNumeric) {
  TSimSubsystem* s = Bound("");
  EXPECT_EQ(s->LibHandle, nullptr);
  EXPECT_TRUE(s->fNumericEquations);
  EXPECT_TRUE(log.empty()) << Log();
}

TEST_F(Binding, LibraryThatDoesNotLoadIsReported) {
  TQWMBSObject* m = Model("");
  test::WriteFile(m->fPath + "/Task/" + kTaskLibraryName, "not a library");
  ASSERT_TRUE(TrustLibraryFile(m->fPath + "/Task/" + kTaskLibraryName));
  TSimSubsystem* s = Subsystem(m);
  EXPECT_TRUE(s->InitDLL(1));
  EXPECT_EQ(s->LibHandle, nullptr);
  EXPECT_TRUE(s->fNumericEquations);
  EXPECT_EQ(Count("cannot be loaded"), 1) << Log();
}

// a task library the program did not build (one that came with a received
// folder) runs no code before the user agreed to it: No and nobody to ask
// leave the subsystem on its numeric equations with the reason, and the
// library's constructor never runs; Yes loads it and is kept
TEST_F(Binding, ATaskLibraryThatCameWithTheFolderLoadsOnlyOnceTheUserAgreed) {
  TQWMBSObject* m = Model("");
  const std::string library = m->fPath + "/Task/" + kTaskLibraryName, marker = dir.path + "/marker";
  ASSERT_TRUE(test::BuildMarkerLibrary(library, marker, 1));
  const std::string notAgreed = FormatResText(788, {library, GetResText(5902)});
  int32_t answer = mrNo;
  std::vector<std::string> questions;
  foundation::Services().ConfirmLibraryLoad = [&](const std::string& q) {
    questions.push_back(q);
    return answer;
  };
  struct Case {
    const char* Name;
    int32_t Answer;
    bool Batch;
    size_t Asked;
  };
  const Case refused[] = {{"the user says No", mrNo, false, 1}, {"a batch run", mrYes, true, 0}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.Name);
    test::ScopedGlobal<bool> batch(BatchMode, c.Batch);
    questions.clear();
    log.clear();
    answer = c.Answer;
    TSimSubsystem* s = Subsystem(m);
    EXPECT_TRUE(s->InitDLL(1));
    EXPECT_EQ(s->LibHandle, nullptr);
    EXPECT_TRUE(s->fNumericEquations);
    EXPECT_EQ(questions.size(), c.Asked);
    EXPECT_EQ(Count(notAgreed), 1) << Log();
    EXPECT_EQ(Count("The library " + fs::canonical(library).string() + " is not loaded"), c.Batch ? 1 : 0) << Log();
    EXPECT_EQ(test::MarkerLoads(marker), "");
  }
  questions.clear();
  answer = mrYes;
  TSimSubsystem* s = Subsystem(m);
  EXPECT_TRUE(s->InitDLL(1));
  EXPECT_NE(s->LibHandle, nullptr);
  EXPECT_EQ(test::MarkerLoads(marker), "1\n");
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_TRUE(LibraryFileTrusted(library));
  foundation::Services().ConfirmLibraryLoad = nullptr;
}

TEST_F(Binding, CNamesWithUnderscoreBindOnlyForC) {
  TSimSubsystem* c = Bound(QW_TASKLIB_UNDER, 1);
  EXPECT_FALSE(c->fNumericEquations);
  EXPECT_NE(c->ssAllProc.DoSimb, nullptr);
  EXPECT_EQ(c->LibraryVersion, 70);
  EXPECT_TRUE(log.empty()) << Log();
  // for a Pascal model every needed name is missing, and the message names them
  TSimSubsystem* p = Bound(QW_TASKLIB_UNDER, 0);
  EXPECT_TRUE(p->fNumericEquations);
  EXPECT_EQ(p->ssAllProc.DoSimb, nullptr);
  ASSERT_EQ(Count("[warning]"), 1) << Log();
  for (const char* name : {"InPzMem", "AllCalc", "JForceCalc", "DllInitData", "ConstrCalc"})
    EXPECT_EQ(Count(name), 1) << name;
  EXPECT_EQ(Count("SingleJointFrc"), 0);  // optional names are not missed
}

TEST_F(Binding, MissingNeededProcedureIsNamedAndMakesNumeric) {
  TSimSubsystem* s = Bound(QW_TASKLIB_NOJFORCE);
  EXPECT_TRUE(s->fNumericEquations);
  ASSERT_EQ(log.size(), 1u) << Log();
  EXPECT_NE(log[0].find("JForceCalc"), std::string::npos);
  EXPECT_EQ(log[0].find("AllCalc"), std::string::npos);
  // the lookup went on after the missing name: the user procedures stay bound
  EXPECT_NE(s->ssAllProc.DoUser, nullptr);
  EXPECT_NE(s->ssAllProc.DoUserCon, nullptr);
  EXPECT_NE(LibText(s).find("InPzMem 1"), std::string::npos);
  // the numeric equations stand in for the library's kinematics, equations and forces
  EXPECT_EQ(s->ssAllProc.DoSimb, nullptr);
  EXPECT_EQ(s->ssAllProc.DoExtFrc, nullptr);
  EXPECT_EQ(s->ssAllProc.DoConstr, nullptr);
}

TEST_F(Binding, NumericLibraryKeepsItsOwnProcedures) {
  TSimSubsystem* s = Bound(QW_TASKLIB_NUMERIC);
  EXPECT_TRUE(s->fNumericEquations);
  const AllProcRec& p = s->ssAllProc;
  for (const void* slot : {(void*)p.DoSimb, (void*)p.DoAi0, (void*)p.DoCoor, (void*)p.DoVel, (void*)p.DoBiFrc,
                           (void*)p.DoFrc, (void*)p.DoConstr, (void*)p.DoEq})
    EXPECT_EQ(slot, nullptr);
  for (const void* slot : {(void*)p.DoParam, (void*)p.DoUser, (void*)p.DoInitVars, (void*)p.DoUserCon,
                           (void*)p.DoInitPz, (void*)p.DoFreePz})
    EXPECT_NE(slot, nullptr);
  EXPECT_EQ(Count("AllCalc"), 1) << Log();
  EXPECT_NE(LibText(s).find("InPzMem 1"), std::string::npos);
  CallDoInitVars(OwnRunData(), 1);
  EXPECT_NE(LibText(s).find("DllInitData"), std::string::npos);
  // empty slots: the outputs stay, are cleared, or give zero
  TVector3 vel{1.0, 2.0, 3.0}, f{1.0, 1.0, 1.0}, t{2.0, 2.0, 2.0};
  CallDoVel(vel, s->xss[0].data(), s->xss[1].data(), 1, 1);
  EXPECT_EQ(vel.x, 1.0);
  EXPECT_EQ(vel.z, 3.0);
  CallDoSingleJFrc(f, t, s->xss[0].data(), s->xss[1].data(), 1, 1);
  EXPECT_EQ(f.x, 0.0);
  EXPECT_EQ(t.z, 0.0);
  EXPECT_EQ(CallDoBiFrc(1, 1, 2.0, 3.0, 0.0), 0.0);
  int32_t whatDo = -5;
  CallDoUser(s->xss[0].data(), s->xss[1].data(), nullptr, 1, 4, whatDo);
  EXPECT_EQ(whatDo, 14);
}

// a Z-surface given by the name of a user procedure of the model's library
// answers the procedure's height and slopes; a name the library lacks leaves
// the surface without a source
TEST_F(Binding, AZSurfaceOfALibraryProcedureAnswersItsHeightAndSlopes) {
  Bound(QW_TASKLIB_NUMERIC);
  TQWMBSObject* m = models.back().get();
  TZSurface surface;
  surface.SetFunctionDescription(kZFunctionExternal);
  surface.fContactFunction = " TestRoadHeight ";
  TZSurfaceFunction road(surface, m);
  ASSERT_TRUE(road.HasEvaluator());
  const struct {
    double x, y;
  } points[] = {{0, 0}, {2, 1}, {-1.5, -3}};
  for (const auto& p : points) {
    double z, zx, zy;
    road.Get(p.x, p.y, z, zx, zy);
    EXPECT_DOUBLE_EQ(z, 0.3 - 0.2 * p.x + 0.05 * p.y * p.y);
    EXPECT_DOUBLE_EQ(zx, -0.2);
    EXPECT_DOUBLE_EQ(zy, 0.1 * p.y);
  }
  surface.fContactFunction = "NoSuchRoad";
  TZSurfaceFunction none(surface, m);
  EXPECT_FALSE(none.HasEvaluator());
  double z = 1, zx = 1, zy = 1;
  none.Get(1, 1, z, zx, zy);
  EXPECT_EQ(z, 0.0);
  EXPECT_EQ(zx, 0.0);
}

// expressions of a numeric subsystem's model find the library's procedures by
// exactly their names, until the subsystem goes
TEST_F(Binding, NumericSubsystemIsItsModelsExternalFunctionHandler) {
  TSimSubsystem* s = Bound(QW_TASKLIB_NUMERIC);
  ASSERT_TRUE(s->fNumericEquations);
  TQWMBSObject* m = models.back().get();
  EXPECT_EQ(ExternalFunctionOf(m, "TestLogText"), platform::SharedLibrarySymbol(s->LibHandle, "TestLogText"));
  EXPECT_NE(ExternalFunctionOf(m, "TestLogText"), nullptr);
  EXPECT_EQ(ExternalFunctionOf(m, "NoSuchProcedure"), nullptr);
  subsystems.clear();
  OwnRunData().State.SimSubsystems.clear();
  EXPECT_EQ(ExternalFunctionOf(m, "TestLogText"), nullptr);
  // a library-bound subsystem leaves the handler alone
  TSimSubsystem* full = Bound(QW_TASKLIB_FULL);
  ASSERT_FALSE(full->fNumericEquations);
  EXPECT_EQ(ExternalFunctionOf(models.back().get(), "AllCalc"), nullptr);
}

TEST_F(Binding, BoundProceduresAndTheirArguments) {
  TSimSubsystem* s = Bound(QW_TASKLIB_FULL);
  ASSERT_FALSE(s->fNumericEquations);
  TVector3 r{9.0, 9.0, 9.0};
  // CoorCalc gets no velocities
  CallDoCoor(r, s->xss[0].data(), s->xss[1].data(), 4, 1);
  EXPECT_EQ(r.x, 4.0);
  EXPECT_EQ(r.y, 1.0);
  EXPECT_EQ(r.z, 0.0);
  EXPECT_EQ(CallDoBiFrc(1, 1, 2.0, 3.0, 0.0), 8.0);
  // the optional SingleJointFrc is missing: the outputs are cleared
  TVector3 f{1.0, 1.0, 1.0}, t{1.0, 1.0, 1.0};
  CallDoSingleJFrc(f, t, s->xss[0].data(), s->xss[1].data(), 1, 1);
  EXPECT_EQ(f.y, 0.0);
  EXPECT_EQ(t.y, 0.0);
  TMatrix3 a{};
  CallDoAi0(a, s->xss[0].data(), s->xss[1].data(), 3, 1);
  EXPECT_EQ(a(1, 2), 3.0);
  EXPECT_EQ(OwnRunData().State.SimStatus, 0);
}

TEST_F(Binding, JointPointsCarryTheJointOffset) {
  TQWMBSObject* m = Model(QW_TASKLIB_FULL, 0,
                          "with main; version=70 ;\nwith body1; name=\"B1\"; \nwith body2; name=\"B2\"; \n"
                          "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"B1\"; \n"
                          "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n"
                          "with joint2; name=\"Rod\"; type=rod; bd1=\"B1\"; bd2=\"B2\"; \n"
                          "  ro1x=0; ro1y=1; ro1z=0; ro2x=; ro2y=; ro2z=; \n  with rod; \n"
                          "  ro1x=0; ro1y=1; ro1z=0; ro2x=; ro2y=; ro2z=; \nwith end;\n");
  m->SetSimGlobalIndex(1);
  TSimSubsystem* s = Subsystem(m);
  ASSERT_TRUE(s->InitDLL(1));
  ASSERT_FALSE(s->fNumericEquations) << Log();
  ASSERT_EQ(s->SimJointList.Count(), 2);
  s->SimJointList.GetItem(0)->OfsetIndex = 5;
  TVector3 p{};
  CallDoJointPt(p, s->xss[0].data(), s->xss[1].data(), 1, 1);
  EXPECT_EQ(p.x, 106.0);
  // a rod joint's point comes from its data, not from the library
  TVector3 rod{};
  CallDoJointPt(rod, s->xss[0].data(), s->xss[1].data(), 2, 1);
  EXPECT_EQ(rod.x, 0.0);
  EXPECT_EQ(rod.y, 1.0);
}

// the first body whose orientation is read asks the library for every body's at once: each body
// keeps its own, turned by the subsystem's orientation as a body's own reading turns it
TEST_F(Binding, OrientationsReadAtOnceAreEachBodysOwn) {
  std::string text = "with main; version=70 ;\n";
  for (int b = 1; b <= 3; ++b) text += "with body" + std::to_string(b) + "; name=\"B" + std::to_string(b) + "\"; \n";
  for (int b = 1; b <= 3; ++b)
    text += "with joint" + std::to_string(b) + "; name=\"J" + std::to_string(b) + "\"; type=comm; bd1=\"" +
            (b == 1 ? std::string("Base0") : "B" + std::to_string(b - 1)) + "\"; bd2=\"B" + std::to_string(b) +
            "\"; \n  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n";
  TQWMBSObject* m = Model(QW_TASKLIB_FULL, 0, text + "with end;\n");
  m->SetSimGlobalIndex(1);
  TSimSubsystem* s = Subsystem(m);
  ASSERT_TRUE(s->InitDLL(1));
  ASSERT_FALSE(s->fNumericEquations) << Log();
  s->CreateBodies();
  ASSERT_EQ(s->fBodyCount, 3);
  auto body = [s](int32_t i) {
    TSimCustomBody* b = s->ArrayOfBody.GetItem(i);
    return b ? b->AsRigidBody() : nullptr;
  };
  for (int32_t i = 1; i <= 3; ++i) ASSERT_TRUE(body(i)) << i;
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "turned subsystem" : "subsystem in place");
    // a quarter turn about z: the library's (1, 2) entry goes to (1, 1)
    s->OrientationPresented = turned;
    s->ssOrientation = turned ? TMatrix3{0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0} : TMatrix3{};
    s->Refresh(OwnRunData());
    // the middle body first: the others are taken from the same reading
    for (const int32_t i : {2, 1, 3}) {
      TMatrix3 own{};
      CallDoAi0(own, s->xss[0].data(), s->xss[1].data(), i, 1);
      if (turned) own = v3::Mul(own, v3::Transposed(s->ssOrientation));
      const TMatrix3& a = body(i)->Ai0Body();
      for (int k = 0; k < 9; ++k) EXPECT_EQ(a.m[k], own.m[k]) << "body " << i << " entry " << k;
      EXPECT_EQ(turned ? a(1, 1) : a(1, 2), turned ? -static_cast<double>(i) : static_cast<double>(i)) << i;
    }
  }
  EXPECT_EQ(OwnRunData().State.SimStatus, 0);
}

TEST_F(Binding, TwoSubsystemsShareOneLibrary) {
  TSimSubsystem* first = Bound(QW_TASKLIB_FULL, 0, 2);
  TSimSubsystem* second = Subsystem(models.back().get());
  // the second takes the first one's mode and procedures and loads nothing
  second->ssAllProc = first->ssAllProc;
  second->SetNumericEquations(first->fNumericEquations);
  second->NSubsIdentical = 2;
  int32_t sindx[2] = {1, 2};
  OwnRunData().State.DllConnection.SIndx = sindx;
  OwnRunData().State.DllConnection.NSubsys = 2;
  CallDoInitVars(OwnRunData(), 1);
  CallDoInitVars(OwnRunData(), 2);
  const std::string text = LibText(first);
  EXPECT_NE(text.find("InPzMem 2"), std::string::npos) << text;
  EXPECT_EQ(text.find("InPzMem 1"), std::string::npos) << text;
  EXPECT_NE(text.find("SIndx 0 1\nSIndx 1 2"), std::string::npos) << text;
  InstallLog(first);
  subsystems.clear();
  OwnRunData().State.SimSubsystems.clear();
  ASSERT_EQ(gLibLog.size(), 1u);
  EXPECT_EQ(gLibLog[0], "FreePzMem 2");
}

TEST_F(Binding, TreeStepReportsLibraryFailuresAndGoesOn) {
  TSimSubsystem* a = Bound(QW_TASKLIB_FULL);
  TSimSubsystem* b = Bound(QW_TASKLIB_FULL);
  const int32_t parCalls = static_cast<int32_t>(LibText(a).size());
  struct TCase {
    double X1;
    const char* Name;
  };
  for (const TCase& c : {TCase{-1.0, "ForceFuncCalc"}, TCase{-2.0, "TimeFuncCalc"}}) {
    OwnRunData().State.SimStatus = 0;
    log.clear();
    a->X(1) = c.X1;
    b->X(1) = 0.0;
    TreeCallDoSimb(OwnRunData(), false, {1, 2});
    EXPECT_EQ(OwnRunData().State.SimStatus, 220);
    EXPECT_EQ(Count(c.Name), 1) << Log();
    EXPECT_NE(LibText(b).find("AllCalc 2"), std::string::npos);
  }
  // ParCalc only while kinematics is asked for
  EXPECT_EQ(LibText(a).find("ParCalc"), std::string::npos);
  EXPECT_GT(static_cast<int32_t>(LibText(a).size()), parCalls);
  OwnRunData().State.CommonDataBlock.KinemCalculation = 1;
  TreeCallDoSimb(OwnRunData(), false, {1});
  EXPECT_NE(LibText(a).find("ParCalc 1\nAllCalc 1"), std::string::npos) << LibText(a);
}

TEST_F(Binding, UserProcedureOfEverySubsystem) {
  Bound(QW_TASKLIB_FULL);
  Bound(QW_TASKLIB_NUMERIC);
  Subsystem(Model(""));  // no library: its slot stays empty and writes nothing
  // the last library that writes wins; 0 when none does
  EXPECT_EQ(AllSubsCallDoUser(OwnRunData(), false, 4), 24);
  subsystems[1]->ssAllProc.DoUser = nullptr;
  EXPECT_EQ(AllSubsCallDoUser(OwnRunData(), true, 3), 13);
  subsystems[0]->ssAllProc.DoUser = nullptr;
  EXPECT_EQ(AllSubsCallDoUser(OwnRunData(), false, 3), 0);
}

TEST_F(Binding, AccelerationsOfTheLibraryReachTheSubsystem) {
  TSimSubsystem* s = Bound(QW_TASKLIB_FULL);
  OwnRunData().State.DllConnection.CommonDataSource = &OwnRunData().State.CommonDataBlock;
  CallDoInitVars(OwnRunData(), 1);
  s->X(1) = 3.0;
  s->IntegrSet.accVec[0] = 5.0;
  TreeCallDoSimb(OwnRunData(), false, {1});
  EXPECT_EQ(OwnRunData().State.SimStatus, 0);
  EXPECT_EQ(s->IntegrSet.accVec[0], 3.0);
  EXPECT_EQ(OwnRunData().State.CommonDataBlock.APredVector, nullptr);
}

TEST_F(Binding, ResultsThatAreNotNumbersAreReported) {
  TSimSubsystem* s = Bound(QW_TASKLIB_FULL);
  OwnRunData().State.DllConnection.CommonDataSource = &OwnRunData().State.CommonDataBlock;
  CallDoInitVars(OwnRunData(), 1);
  // a bipolar force
  EXPECT_EQ(CallDoBiFrc(2, 1, 1.0, 1.0, 0.0), 0.0);
  EXPECT_EQ(OwnRunData().State.SimStatus, 220);
  EXPECT_EQ(Count("CalcBiFrc"), 1) << Log();
  // a vector keeps its value
  OwnRunData().State.SimStatus = 0;
  TVector3 v{1.0, 2.0, 3.0};
  CallDoVel(v, s->xss[0].data(), s->xss[1].data(), 99, 1);
  EXPECT_EQ(v.x, 1.0);
  EXPECT_EQ(OwnRunData().State.SimStatus, 220);
  // accelerations
  OwnRunData().State.SimStatus = 0;
  s->X(1) = 8.0;
  TreeCallDoSimb(OwnRunData(), false, {1});
  EXPECT_EQ(OwnRunData().State.SimStatus, 220);
  EXPECT_EQ(Count("AllCalc"), 1) << Log();
  EXPECT_EQ(s->IntegrSet.accVec[0], 0.0);
}

TEST_F(Binding, HostFloatingPointStateSurvivesLibraryCalls) {
  const unsigned before = HostFpuState();
  TSimSubsystem* s = Bound(QW_TASKLIB_FULL);
  EXPECT_EQ(HostFpuState(), before);
  // the library unmasks division by zero inside AllCalc
  s->X(1) = 7.0;
  TreeCallDoSimb(OwnRunData(), false, {1});
  EXPECT_EQ(HostFpuState(), before);
  EXPECT_EQ(fegetexcept(), 0);
  volatile double zero = 0.0;
  EXPECT_TRUE(std::isinf(1.0 / zero));
}

TEST_F(Binding, PascalLibrary) {
#ifdef QW_TASKLIB_PAS
  const unsigned before = HostFpuState();
  TSimSubsystem* s = Bound(QW_TASKLIB_PAS);
  // the library's start-up does not reach the host
  EXPECT_EQ(HostFpuState(), before);
  ASSERT_FALSE(s->fNumericEquations) << Log();
  EXPECT_TRUE(log.empty()) << Log();
  EXPECT_EQ(s->LibraryVersion, 70);
  EXPECT_NE(std::string(LibText(s)).find("InPzMem 1"), std::string::npos);
  TVector3 r{};
  CallDoCoor(r, s->xss[0].data(), s->xss[1].data(), 5, 1);
  EXPECT_EQ(r.x, 5.0);
  EXPECT_EQ(r.z, 2.5);
  EXPECT_EQ(CallDoBiFrc(1, 1, 2.0, 1.0, 0.0), 5.0);
  // UserCalc unmasks every exception; the host keeps its own mask
  int32_t whatDo = 0;
  CallDoUser(s->xss[0].data(), s->xss[1].data(), nullptr, 1, 7, whatDo);
  EXPECT_EQ(whatDo, 107);
  EXPECT_EQ(HostFpuState(), before);
  volatile double zero = 0.0;
  EXPECT_TRUE(std::isnan(zero / zero));
  s->X(1) = -1.0;
  TreeCallDoSimb(OwnRunData(), false, {1});
  EXPECT_EQ(OwnRunData().State.SimStatus, 220);
  InstallLog(s);
  subsystems.clear();
  OwnRunData().State.SimSubsystems.clear();
  ASSERT_EQ(gLibLog.size(), 1u);
  EXPECT_EQ(gLibLog[0], "FreePzMem 1");
#else
  GTEST_SKIP() << "fpc is not installed";
#endif
}

}  // namespace
}  // namespace qw::testing_sim
