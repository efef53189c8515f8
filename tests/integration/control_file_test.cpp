// The integration control file: its number forms, the round trip of every
// setting, the clamps and words of the reader, and the object's sections.
#include "integration/control_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>

#include "foundation/app_globals.h"
#include "model/bodies/body.h"
#include "model/graphic_object_base.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/services.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/library_functions.h"
#include "modeltext/services.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "tests/integration/run_test_util.h"

namespace qw {
namespace {

using testing_run::RunFilesTest;

// a subject with cut joints, forces and point curves of its own
class TFakeSubject : public TControlFileSubject {
 public:
  // One cut joint as the control file sees it: the name is the key by which a read row finds its
  // joint, the two numbers are what the cjointdata section carries.
  struct TJointRow {
    std::string name;
    double frequency, beta;
  };
  std::vector<TJointRow> joints;
  std::vector<TForceState> forces;
  struct TCurveRow {
    std::string name;
    double p;
    int32_t constraint;
  };
  std::vector<TCurveRow> curves;
  // Calls of SetUnEnabledFrc in the order they came. They are recorded and not applied to forces,
  // so a test can compare names, modes and order at once.
  std::vector<std::pair<std::string, int32_t>> unEnabled;
  bool canParallel = true;
  bool compliant = false;
  // Call counters: they let a test tell that a read notified its subject exactly once, or not at
  // all when there was no file.
  int resets = 0, closes = 0, repaints = 0;

  bool CanParallel() override { return canParallel; }
  void SetGlobalCompliant(bool on) override { compliant = on; }
  void ResetRunState() override { ++resets; }
  void CloseWindows() override { ++closes; }
  void RepaintWindows() override { ++repaints; }
  int32_t GetCutJointCount() override { return static_cast<int32_t>(joints.size()); }
  // Joint and curve numbers start at 1 in this interface, hence i - 1 in all the accessors. The
  // checked at() turns 0 or a number past the end into an exception instead of a silent wrong
  // read.
  std::string GetCutJointName(int32_t i) override { return joints.at(i - 1).name; }
  double GetCutJointFrequency(int32_t i) override { return joints.at(i - 1).frequency; }
  double GetCutJointBeta(int32_t i) override { return joints.at(i - 1).beta; }
  void SetCutJointFrequency(int32_t i, double v) override { joints.at(i - 1).frequency = v; }
  void SetCutJointBeta(int32_t i, double v) override { joints.at(i - 1).beta = v; }
  std::vector<TForceState> ForceStates() override { return forces; }
  void SetUnEnabledFrc(const std::string& name, int32_t mode) override { unEnabled.emplace_back(name, mode); }
  int32_t GetPointCurveCount() override { return static_cast<int32_t>(curves.size()); }
  std::string GetPointCurveName(int32_t i) override { return curves.at(i - 1).name; }
  double GetPointCurveP(int32_t i) override { return curves.at(i - 1).p; }
  int32_t GetPointCurveConstraint(int32_t i) override { return curves.at(i - 1).constraint; }
  // Returns a number from 1 that the other curve accessors accept, or 0 when no curve has the
  // name. The comparison is exact, case included, and the first of equal names wins.
  int32_t FindPointCurve(const std::string& name) override {
    for (size_t i = 0; i < curves.size(); ++i)
      if (curves[i].name == name) return static_cast<int32_t>(i) + 1;
    return 0;
  }
  void SetPointCurveP(int32_t i, double p) override { curves.at(i - 1).p = p; }
  void SetPointCurveConstraint(int32_t i, int32_t c) override { curves.at(i - 1).constraint = c; }
};

// Gives each test a fresh fake subject on top of the base fixture's temporary folder, log and run
// data. Tests either feed text through Read or call the save and read functions directly.
class ControlFile : public RunFilesTest {
 protected:
  // reads a control file made of the text's lines
  void Read(const std::string& text) {
    test::WriteFile(dir.File("t.icf"), "icf\r\n" + text);
    ReadControlFile(OwnRunData(), dir.File("t.icf"), false, false, subject);
  }
  TFakeSubject subject;
};

TEST(ControlFileNumbers, ExponentForms) {
  // The short form is 12 characters wide: a sign place that is blank for positive numbers, three
  // decimals and a four-digit exponent.
  EXPECT_EQ(FormatF12(10.0), " 1.000E+0001");
  // Three decimals lose digits here: the mantissa 1.2346 is rounded to 1.235.
  EXPECT_EQ(FormatF12(-0.0012346), "-1.235E-0003");
  EXPECT_EQ(FormatF12(0.0), " 0.000E+0000");
  // the exact form keeps the short form where it reads back, more digits where not
  EXPECT_EQ(FormatExactE(10.0), " 1.000E+0001");
  // The short form would give 1.235E-0003, which reads back as 0.001235 and not 0.0012346, so a
  // fourth decimal is added.
  EXPECT_EQ(FormatExactE(0.0012346), " 1.2346E-0003");
  EXPECT_EQ(FormatExactE(0.02), " 2.000E-0002");
  // Values that three decimals cannot hold, among them a very small and a negative large one. The
  // comparison is exact on purpose: a tolerance would hide a lost last digit.
  for (double v : {1.0 / 3.0, 0.1, 123456.789, 1e-12, -7.25e40})
    EXPECT_EQ(std::stod(FormatExactE(v)), v) << FormatExactE(v);
}

TEST(ControlFileNumbers, MethodWordsBothWays) {
  const std::map<int32_t, std::string> words = {{0, "bdf"},  {1, "abm"},    {2, "runge_kutta"},  {5, "park"},
                                                {7, "newmark"}, {8, "gearnl"}, {9, "parallel_park"}};
  for (const auto& [code, word] : words) {
    EXPECT_EQ(MethodWord(code), word);
    EXPECT_EQ(MethodCode(word), code);
  }
  // Codes without a word give an empty string, and words without a code give -1. Words are case
  // sensitive, so Park is not park.
  EXPECT_EQ(MethodWord(3), "");
  EXPECT_EQ(MethodCode("Park"), -1);
}

TEST_F(ControlFile, EverySettingRoundTrips) {
  // A reference to the program's settings, not a copy: after the reset and the read below, s shows
  // what came from the file.
  TIntegrationSettings& s = IntegrationSettings;
  s.EndTime = 1.0 / 3.0;
  s.OutputStep = 0.0012346;
  s.FixedStep = 1.2345678e-4;
  // The added 1e-22 changes only the last bits of the double, so this value survives only if it is
  // written with full precision.
  s.Error = 3.3e-7 + 1e-22;
  s.ErrorCGM = 0.0123456789;
  s.UseNullSpaceMethod = false;
  s.CRelaxationLinear = 0.123456789;
  s.DxLinear = 2.5e-6;
  s.EpsLinear = 1.0 / 7.0;
  s.NIterMaxLinear = 37;
  s.PSolutionMethod = psCholesky;
  s.UseThreads = true;
  s.ParallelForces = true;
  s.NThreads = 3;
  s.RealTimeDelay = true;
  s.AccAndReaction = false;
  s.KeepDecomposition = true;
  s.KeepDecompositionCount = 12;
  s.CompliantJoints = true;
  s.Jacobian = true;
  s.BlockJacobian = true;
  s.LastParFile = "set 1.par";
  OwnRunData().State.IntegrationMethod = 8;
  TSolverSettings& v = SolverSettings;
  v.n_step_min_const = -4;
  v.bdfminstep = 1.0 / 3.0 * 1e-9;
  v.bdfmaxorder = 4;
  v.abmminstep = 2e-11;
  v.abmmaxorder = 9;
  v.parkminstep = 3e-13;
  v.parkmaxstep = 0.0025;
  v.parkstartdiscr = 3;
  v.parkvarstep = false;
  v.parkmaxiter = 4;
  v.parkminiter = 2;
  v.parkpredict = ppLow;
  v.itermult = 0.3;
  v.parkminstepconst = 1e-9;
  v.error_limit = 12.345;
  // These must be copies. The reset and the read overwrite the objects behind s and v, and
  // comparing those with themselves would prove nothing.
  const TIntegrationSettings saved = s;
  const TSolverSettings savedSolvers = v;

  const std::string path = dir.File("last.icf");
  // the file holds the open run's settings, which take the program's
  TakeProgramSettings(OwnRunData().Settings);
  ASSERT_TRUE(SaveControlFile(OwnRunData(), path, subject));
  // The argument acts as the ceiling for nthreads when a file is read: with 4, the saved 3 passes
  // unchanged, while with 1 it would be cut to 1.
  ResetRunSettings(4);
  // The method lives in the run's state and not in the settings, so it is changed by hand. An 8
  // afterwards can then come only from the file.
  OwnRunData().State.IntegrationMethod = 0;
  ReadControlFile(OwnRunData(), path, false, false, subject);
  EXPECT_TRUE(log.empty()) << Log();
  EXPECT_EQ(OwnRunData().State.IntegrationMethod, 8);
  EXPECT_EQ(s.EndTime, saved.EndTime);
  EXPECT_EQ(s.OutputStep, saved.OutputStep);
  EXPECT_EQ(s.FixedStep, saved.FixedStep);
  EXPECT_EQ(s.Error, saved.Error);
  EXPECT_EQ(s.ErrorCGM, saved.ErrorCGM);
  EXPECT_EQ(s.UseNullSpaceMethod, false);
  EXPECT_EQ(s.CRelaxationLinear, saved.CRelaxationLinear);
  EXPECT_EQ(s.DxLinear, saved.DxLinear);
  EXPECT_EQ(s.EpsLinear, saved.EpsLinear);
  EXPECT_EQ(s.NIterMaxLinear, 37);
  EXPECT_EQ(s.PSolutionMethod, psCholesky);
  EXPECT_TRUE(s.UseThreads);
  EXPECT_TRUE(s.ParallelForces);
  EXPECT_EQ(s.NThreads, 3);
  EXPECT_TRUE(s.RealTimeDelay);
  EXPECT_FALSE(s.AccAndReaction);
  EXPECT_TRUE(s.KeepDecomposition);
  EXPECT_EQ(s.KeepDecompositionCount, 12);
  EXPECT_TRUE(s.CompliantJoints);
  // The flag in the subject is set by SetGlobalCompliant alone, so this shows that the reader
  // passes the setting on besides storing it.
  EXPECT_TRUE(subject.compliant);
  EXPECT_TRUE(s.Jacobian);
  EXPECT_TRUE(s.BlockJacobian);
  EXPECT_EQ(s.LastParFile, "set 1.par");
  EXPECT_EQ(v.n_step_min_const, -4);
  EXPECT_EQ(v.bdfminstep, savedSolvers.bdfminstep);
  EXPECT_EQ(v.bdfmaxorder, 4);
  EXPECT_EQ(v.abmminstep, savedSolvers.abmminstep);
  EXPECT_EQ(v.abmmaxorder, 9);
  EXPECT_EQ(v.parkminstep, savedSolvers.parkminstep);
  EXPECT_EQ(v.parkmaxstep, savedSolvers.parkmaxstep);
  EXPECT_EQ(v.parkstartdiscr, 3);
  EXPECT_FALSE(v.parkvarstep);
  EXPECT_EQ(v.parkmaxiter, 4);
  EXPECT_EQ(v.parkminiter, 2);
  EXPECT_EQ(v.parkpredict, ppLow);
  EXPECT_EQ(v.itermult, savedSolvers.itermult);
  EXPECT_EQ(v.parkminstepconst, savedSolvers.parkminstepconst);
  EXPECT_EQ(v.error_limit, savedSolvers.error_limit);
  // Saving and reading used the same subject, so a count of 1 also shows that saving does not
  // reset the run or repaint.
  EXPECT_EQ(subject.resets, 1);
  EXPECT_EQ(subject.repaints, 1);
}

TEST_F(ControlFile, WrittenLayoutOfTheDefaults) {
  ResetRunSettings(1);
  IntegrationSettings.EndTime = 10;
  IntegrationSettings.OutputStep = 0.02;
  IntegrationSettings.Error = 0.001;
  OwnRunData().State.IntegrationMethod = 5;
  CurrentObjectName = "Crank";
  TakeProgramSettings(OwnRunData().Settings);
  ASSERT_TRUE(SaveControlFile(OwnRunData(), dir.File("a.icf"), subject));
  // Compares the whole file, so order, spacing, CRLF ends and number forms are all fixed. The
  // first settings use the exponent form, the later ones a short form such as 1E-7. Switches that
  // are off, such as usethreads and parallelforces, have no line, and neither has an empty
  // lastparfile. Without a model the go_assignment section is just its heading.
  EXPECT_EQ(test::ReadFile(dir.File("a.icf")),
            "icf\r\n"
            "$ " + GetResText(111) + " Crank\r\n"
            "with integr;\r\n"
            "  tout    =  1.000E+0001;\r\n"
            "  step    =  2.000E-0002;\r\n"
            "  h       =  1.000E-0003;\r\n"
            "  error   =  1.000E-0003;\r\n"
            "  error_cgm   =  1.000E-0001;\r\n"
            "  method  = park;\r\n"
            "  crelaxation_linear=1;\r\n"
            "  dx_linear=1E-7;\r\n"
            "  eps_linear=1E-8;\r\n"
            "  nitermax_linear=20;\r\n"
            "  psolutionmethod=cgm;\r\n"
            "  nthreads=1;\r\n"
            "  keep_decomposition=false;\r\n"
            "  keep_decomposition_count=0;\r\n"
            "with solvers;\r\n"
            "  bdfminstep=1E-10;\r\n"
            "  bdfmaxorder=5;\r\n"
            "  abmminstep=1E-10;\r\n"
            "  abmmaxorder=11;\r\n"
            "  const_step=0.001;\r\n"
            "  n_step_min_const=10;\r\n"
            "  parkpredict=medium;\r\n"
            "  error_limit=10.0;\r\n"
            "  parkminstep=1E-12;\r\n"
            "  parkmaxstep=0.001;\r\n"
            "  parkminstepconst=0;\r\n"
            "  parkmaxiter=1;\r\n"
            "  parkminiter=1;\r\n"
            "  parkstartdiscr=2;\r\n"
            "  itermult=1;\r\n"
            "with go_assignment;\r\n"
            "with end;\r\n");
  // The name is a global and would otherwise reach the heading of files saved by later tests.
  CurrentObjectName.clear();
}

TEST_F(ControlFile, LastParFileOnlyInTheObjectsLastFile) {
  IntegrationSettings.LastParFile = "p.par";
  TakeProgramSettings(OwnRunData().Settings);
  ASSERT_TRUE(SaveControlFile(OwnRunData(), dir.File("other.icf"), subject));
  // The same settings are saved twice, and only the file name differs: other.icf leaves the
  // parameter file out, last.icf names it in quotes.
  EXPECT_EQ(test::ReadFile(dir.File("other.icf")).find("lastparfile"), std::string::npos);
  TakeProgramSettings(OwnRunData().Settings);
  ASSERT_TRUE(SaveControlFile(OwnRunData(), dir.File("last.icf"), subject));
  EXPECT_NE(test::ReadFile(dir.File("last.icf")).find("  lastparfile    = \"p.par\";\r\n"), std::string::npos);
}

TEST_F(ControlFile, ValuesAreClampedAsRead) {
  struct Case {
    const char* text;
    std::function<void()> check;
  };
  // Bound once to the globals, so each check sees the values of the latest read.
  const TIntegrationSettings& s = IntegrationSettings;
  const TSolverSettings& v = SolverSettings;
  // Signs are dropped for most keys: tout=-5 gives 5, bdfmaxorder=-3 gives 3. n_step_min_const and
  // error_limit keep theirs. Out-of-range values are replaced: step=20 exceeds the end time 10 and
  // becomes 0.1, itermult=2 and 1e-6 both become 1. Limits can depend on another key:
  // parkminiter=5 is cut to 2 because parkmaxiter is 2. Switches take only the exact word true, so
  // inverse=yes leaves the null-space method on and jacobian=True leaves the Jacobian off.
  const Case cases[] = {
      {"with integr; step=20;", [&] { EXPECT_EQ(s.EndTime, 10.0); EXPECT_EQ(s.OutputStep, 0.1); }},
      {"with integr; tout=-5; step=0; error=0;",
       [&] { EXPECT_EQ(s.EndTime, 5.0); EXPECT_EQ(s.OutputStep, 0.02); EXPECT_EQ(s.Error, 0.001); }},
      {"with integr; nitermax_linear=-3;", [&] { EXPECT_EQ(s.NIterMaxLinear, 3); }},
      {"with integr; nitermax_linear=0;", [&] { EXPECT_EQ(s.NIterMaxLinear, 1); }},
      {"with integr; crelaxation_linear=0.005;", [&] { EXPECT_EQ(s.CRelaxationLinear, 1.0); }},
      {"with integr; crelaxation_linear=-0.5;", [&] { EXPECT_EQ(s.CRelaxationLinear, 0.5); }},
      {"with integr; dx_linear=0; eps_linear=0;", [&] { EXPECT_EQ(s.DxLinear, 1e-7); EXPECT_EQ(s.EpsLinear, 1e-9); }},
      {"with integr; nthreads=64;", [&] { EXPECT_EQ(s.NThreads, 4); }},
      {"with integr; inverse=yes;", [&] { EXPECT_TRUE(s.UseNullSpaceMethod); }},
      {"with integr; inverse=true;", [&] { EXPECT_FALSE(s.UseNullSpaceMethod); }},
      {"with integr; jacobian=True;", [&] { EXPECT_FALSE(s.Jacobian); }},
      {"with integr; cgm=1; psolutionmethod=spline;", [&] { EXPECT_EQ(s.PSolutionMethod, psCGM); }},
      {"with solvers; itermult=2;", [&] { EXPECT_EQ(v.itermult, 1.0); }},
      {"with solvers; itermult=1e-6;", [&] { EXPECT_EQ(v.itermult, 1.0); }},
      {"with solvers; parkmaxiter=-2; parkminiter=5;", [&] { EXPECT_EQ(v.parkmaxiter, 2); EXPECT_EQ(v.parkminiter, 2); }},
      {"with solvers; bdfmaxorder=-3; n_step_min_const=-3; error_limit=-2.5;",
       [&] { EXPECT_EQ(v.bdfmaxorder, 3); EXPECT_EQ(v.n_step_min_const, -3); EXPECT_EQ(v.error_limit, -2.5); }},
      {"with solvers; parkhigh=1;", [&] { EXPECT_EQ(v.parkpredict, ppHigh); }},
      {"with solvers; const_step=-0.5;", [&] { EXPECT_EQ(s.FixedStep, 0.5); }},
  };
  for (const Case& c : cases) {
    // Each case starts from the defaults. Without this a value set by one case, such as the end
    // time 5, would change the limits of the next.
    ResetRunSettings(4);
    Read(std::string(c.text) + "\r\nwith end;\r\n");
    SCOPED_TRACE(c.text);
    c.check();
  }
  // Checked once for all cases: a clamped value or an unknown word for a switch is corrected
  // silently, unlike the bad values of the next test.
  EXPECT_TRUE(log.empty()) << Log();
}

// an integer key whose absolute value does not fit, or lies outside what
// the run can use, is a bad value: reported, and the setting stays
TEST_F(ControlFile, IntegerKeysOutOfRangeAreBadValues) {
  TIntegrationSettings& s = IntegrationSettings;
  TSolverSettings& v = SolverSettings;
  const struct Case {
    const char* section;
    const char* key;
    // Points into the global settings, which the reset refills in place, so the pointer stays good
    // through the whole loop.
    int32_t* value;
  } keys[] = {{"integr", "nitermax_linear", &s.NIterMaxLinear}, {"solvers", "bdfmaxorder", &v.bdfmaxorder},
              {"solvers", "abmmaxorder", &v.abmmaxorder},       {"solvers", "parkmaxiter", &v.parkmaxiter},
              {"solvers", "parkminiter", &v.parkminiter},       {"solvers", "parkmaxiterconst", &v.parkmaxiterconst},
              {"solvers", "parkstartdiscr", &v.parkstartdiscr}};
  // The limit is on the absolute value: -2147483648 would become 2147483648, one more than an
  // int32_t holds. The other two values do not fit for the same reason.
  for (const Case& k : keys)
    for (const char* value : {"-2147483648", "2147483648", "-99999999999"}) {
      SCOPED_TRACE(std::string(k.key) + "=" + value);
      ResetRunSettings(4);
      // Taken after the reset and before the read, so it is the default that a rejected value must
      // leave in place.
      const int32_t before = *k.value;
      log.clear();
      Read(std::string("with ") + k.section + "; " + k.key + "=" + value + ";\r\nwith end;\r\n");
      EXPECT_EQ(*k.value, before);
      // The log was emptied just before the read, so exactly one message belongs to this one key.
      EXPECT_EQ(Count(GetResText(347)), 1) << Log();
    }
  // the start-up of a Park run divides its first step by this count and takes twice as many
  for (const char* value : {"0", "1073741824", "-2147483647"}) {
    // 0 cannot be a divisor. 1073741824 fits by itself, but its double is 2147483648 and does not.
    // -2147483647 has an absolute value that fits, but again not its double.
    SCOPED_TRACE(value);
    ResetRunSettings(4);
    log.clear();
    Read(std::string("with solvers; parkstartdiscr=") + value + ";\r\nwith end;\r\n");
    EXPECT_EQ(v.parkstartdiscr, 2);
    EXPECT_EQ(Count(GetResText(347)), 1) << Log();
  }
  // the largest values that fit are taken
  ResetRunSettings(4);
  log.clear();
  // Both sit exactly on their limits: 2147483647 is the largest int32_t, and twice 1073741823 is
  // 2147483646, which still fits.
  Read("with solvers; parkmaxiter=-2147483647; parkstartdiscr=-1073741823;\r\nwith end;\r\n");
  EXPECT_EQ(v.parkmaxiter, 2147483647);
  EXPECT_EQ(v.parkstartdiscr, 1073741823);
  EXPECT_TRUE(log.empty()) << Log();
}

TEST_F(ControlFile, MethodWordsAndProcessors) {
  struct Case {
    const char* word;
    bool canParallel;
    int32_t method;
  };
  // The unknown word Park ends as method 0, not as the method set before. parallel_park is taken
  // as 9 only if the subject can run in parallel, otherwise it falls back to 5, plain park.
  for (const Case& c : {Case{"abm", true, 1}, Case{"park", true, 5}, Case{"Park", true, 0},
                        Case{"parallel_park", true, 9}, Case{"parallel_park", false, 5}, Case{"gearnl", true, 8}}) {
    subject.canParallel = c.canParallel;
    // No row expects 2, so a read that leaves the method alone fails in every row.
    OwnRunData().State.IntegrationMethod = 2;
    Read(std::string("with integr; method=") + c.word + ";\r\n");
    EXPECT_EQ(OwnRunData().State.IntegrationMethod, c.method) << c.word;
  }
  // With one processor the file's wishes for threads are overruled: both switches end up off and
  // nthreads=3 becomes 1.
  ResetRunSettings(1);
  Read("with integr; usethreads=true; parallelforces=true; nthreads=3;\r\n");
  EXPECT_FALSE(IntegrationSettings.UseThreads);
  EXPECT_FALSE(IntegrationSettings.ParallelForces);
  EXPECT_EQ(IntegrationSettings.NThreads, 1);
}

TEST_F(ControlFile, StatementWithoutEqualsIsReportedWithItsLine) {
  Read("with integr;\r\n  tout = 3;\r\n  garbage;\r\n  step = 0.5;\r\nwith nosuchsection;\r\n  error = 1;\r\n"
       "with solvers;\r\n  bdfmaxorder = 3;\r\nwith end;\r\n");
  // reading went on after both: the section's values and the next section's
  EXPECT_EQ(IntegrationSettings.EndTime, 3.0);
  EXPECT_EQ(IntegrationSettings.OutputStep, 0.5);
  // The error=1 stands inside the unknown section, so it must be skipped with it and not be
  // credited to the integr section before.
  EXPECT_EQ(IntegrationSettings.Error, 0.001);
  EXPECT_EQ(SolverSettings.bdfmaxorder, 3);
  EXPECT_EQ(Count("line 4: garbage"), 1) << Log();
  EXPECT_EQ(Count("line 6: with nosuchsection"), 1) << Log();
}

TEST_F(ControlFile, BadValueIsReportedAndReadingGoesOn) {
  // The bad value and the good one share a line, so this also shows that only the one statement is
  // given up, not the rest of its line.
  Read("with integr; tout=abc; step=0.5;\r\nwith end;\r\n");
  EXPECT_EQ(IntegrationSettings.OutputStep, 0.5);
  EXPECT_EQ(Count(GetResText(347)), 1) << Log();
}

TEST_F(ControlFile, MissingFileOrSectionChangesNothing) {
  IntegrationSettings.EndTime = 7;
  ReadControlFile(OwnRunData(), dir.File("none.icf"), false, false, subject);
  EXPECT_EQ(IntegrationSettings.EndTime, 7.0);
  // A file that is not there ends the read before the subject is told to reset its run state.
  EXPECT_EQ(subject.resets, 0);
  Read("with solvers; bdfmaxorder=2;\r\nwith end;\r\n");
  EXPECT_EQ(IntegrationSettings.EndTime, 7.0);
  // The log also covers the first read: a missing file is not reported.
  EXPECT_TRUE(log.empty()) << Log();
}

TEST_F(ControlFile, UnsupportedSectionsAreSkipped) {
  // These section names are known but not applied, so they pass without a message, unlike an
  // unknown name. The tout=99 in the first one must not reach the end time.
  Read("with cntarea; tout=99;\r\nwith bushing; name=b; state=force;\r\nwith graphwindow; left=3;\r\n"
       "with integr; tout=4;\r\nwith end;\r\n");
  EXPECT_EQ(IntegrationSettings.EndTime, 4.0);
  EXPECT_TRUE(log.empty()) << Log();
  EXPECT_EQ(subject.closes, 1);
  // In batch mode a read leaves the windows alone, so the close count must stay at 1. The flag is
  // global and is put back before the check.
  BatchMode = true;
  Read("with integr; tout=6;\r\nwith end;\r\n");
  BatchMode = false;
  EXPECT_EQ(subject.closes, 1);
}

TEST_F(ControlFile, ObjectSectionsRoundTrip) {
  subject.joints = {{"Loop.Cut", 550.0, 0.3}, {"Other", 1.0 / 3.0, 0.05}};
  // The two flags choose the line written: the first false gives unenable, the second false gives
  // unstiff, and Spring1 with both true is not listed at all.
  subject.forces = {{"Spring1", true, true}, {"Damper", false, true}, {"Arm.Bush", true, false}};
  subject.curves = {{"Guide", 0.125, 2}, {"Cam", -1.5, 1}};
  TakeProgramSettings(OwnRunData().Settings);
  ASSERT_TRUE(SaveControlFile(OwnRunData(), dir.File("o.icf"), subject));
  const std::string text = test::ReadFile(dir.File("o.icf"));
  EXPECT_NE(text.find("with cjointdata;\r\n  name=\"Loop.Cut\";\r\n  frequency=550;\r\n  beta=0.3;\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("with forces;\r\n  unenable=Damper;\r\n  unstiff=Arm.Bush;\r\n"), std::string::npos);
  EXPECT_NE(text.find("with point_curve; name=\"Guide\"; p=0.125; constraint=curve;\r\n"), std::string::npos);

  // A second subject with the same items in another order, so values land correctly only if they
  // are matched by name and not by position. The joint names also differ in case: Loop.Cut must
  // find loop.cut.
  TFakeSubject other;
  other.joints = {{"OTHER", 0, 0}, {"loop.cut", 0, 0}};
  other.curves = {{"Cam", 0, 0}, {"Guide", 0, 0}};
  ReadControlFile(OwnRunData(), dir.File("o.icf"), false, false, other);
  EXPECT_EQ(other.joints[1].frequency, 550.0);
  EXPECT_EQ(other.joints[1].beta, 0.3);
  EXPECT_EQ(other.joints[0].frequency, 1.0 / 3.0);
  // Mode 0 comes from an unenable line and mode 1 from an unstiff line. Spring1 causes no call.
  EXPECT_EQ(other.unEnabled, (std::vector<std::pair<std::string, int32_t>>{{"Damper", 0}, {"Arm.Bush", 1}}));
  EXPECT_EQ(other.curves[1].p, 0.125);
  // The file holds the word curve, which must turn back into the number 2.
  EXPECT_EQ(other.curves[1].constraint, 2);
  EXPECT_EQ(other.curves[0].p, -1.5);
  EXPECT_EQ(other.curves[0].constraint, 1);
  EXPECT_TRUE(log.empty()) << Log();
}

TEST_F(ControlFile, ObjectLastFile) {
  ObjectsFolder = dir.path;
  CurrentObjectName = "M";
  // The object's folder is made first, because saving into a folder that does not exist fails.
  std::filesystem::create_directories(dir.File("M"));
  std::string path;
  // With false no dialog is asked for: the path is built from the objects folder, the object's
  // name and last.icf, and handed back through the argument.
  ASSERT_TRUE(SaveObjectControlFile(OwnRunData(), false, path, subject));
  EXPECT_EQ(path, dir.File("M/last.icf"));
  EXPECT_TRUE(std::filesystem::exists(path));
  // a dialog that is not there counts as cancelled
  EXPECT_FALSE(SaveObjectControlFile(OwnRunData(), true, path, subject));
  EXPECT_TRUE(path.empty());
  ObjectsFolder.clear();
  CurrentObjectName.clear();
}

TEST_F(ControlFile, FailedSaveKeepsTheOldFile) {
  // Fails in the middle of gathering the text, at the graph window blocks, to show that the
  // exception becomes a false result and does not leave the save.
  struct TThrowing : TFakeSubject {
    void SaveBlocks(TBlocks kind, std::vector<std::string>&) override {
      if (kind == bGraphWindows) throw std::runtime_error("window gone");
    }
  } throwing;
  test::WriteFile(dir.File("k.icf"), "old");
  TakeProgramSettings(OwnRunData().Settings);
  EXPECT_FALSE(SaveControlFile(OwnRunData(), dir.File("k.icf"), throwing));
  // The old content must survive the failure, so the target may not be emptied or replaced before
  // the subject's blocks have been gathered.
  EXPECT_EQ(test::ReadFile(dir.File("k.icf")), "old");
  // The message names the file that could not be saved, once.
  EXPECT_EQ(Count(dir.File("k.icf")), 1) << Log();
  TakeProgramSettings(OwnRunData().Settings);
  EXPECT_FALSE(SaveControlFile(OwnRunData(), dir.File("no/k.icf"), subject));
}

// ---- the graphic objects of bodies ----

class TPlainGO : public TCustomGraphicObject {
 public:
  using TCustomGraphicObject::TCustomGraphicObject;
  // The overrides do nothing, and output arguments stay as they were: these objects only need a
  // place in the model's list so that an index can refer to them.
  void CalcInertia(double&, TVector3&, TMatrix3&) override {}
  void CalcGabarites(TVector3&, TVector3&) override {}
  TVector3 GetNearestPoint(const TVector3& p) override { return p; }
  int32_t ElementCount() const override { return 0; }
  void Draw() override {}
  void Refresh() override {}
};

// Adds a real model with the bodies A and B and three graphic objects, and hands it to the reader
// and writer through the subject's Model. The model is built anew for each test, while the
// libraries and services it needs are global and are set up and released around it.
class GOAssignment : public ControlFile {
 protected:
  struct TModelSubject : TFakeSubject {
    TQWMBSObject* model = nullptr;
    TQWMBSObject* Model() override { return model; }
  };
  void SetUp() override {
    ControlFile::SetUp();
    // The core is global and outlives a test, so it is set up only by the first test that finds no
    // base body.
    if (!BaseBody) InitModelCore();
    InitStandardFunctions();
    InitFunctionLibrary();
    model::ResetServices();
    ASSERT_TRUE(top.ReadFromString("with main; version=70 ;\r\nwith body1; name=\"A\"; \r\n"
                                   "with body2; name=\"B\"; \r\nwith end;\r\n"));
    // Three objects make 0 to 2 the valid indices, with -1 for a body that has none.
    for (int i = 0; i < 3; ++i) top.GOList.Add(std::make_unique<TPlainGO>(&top));
    // Only a borrowed pointer: the fixture owns the model, which lives as long as the subject.
    withModel.model = &top;
  }
  void TearDown() override {
    FreeFunctionLibrary();
    modeltext::ResetServices();
    // SetUp reset the model's services, so they are installed again here, before the base fixture
    // cleans up, and later tests find them in place.
    InstallModelServices();
    ControlFile::TearDown();
  }
  TBody* Body(const char* name) { return top.GetBodyByName(name); }
  TQWMBSObject top{nullptr};
  TModelSubject withModel;
};

TEST_F(GOAssignment, ChangedAssignmentsRoundTrip) {
  // Body gives whatever the lookup by name returns, so both are checked before anything is called
  // on them.
  ASSERT_TRUE(Body("A") && Body("B"));
  Body("B")->SetGOIndex(2);
  ASSERT_EQ(Body("B")->fGoIndex, 2);
  TakeProgramSettings(OwnRunData().Settings);
  ASSERT_TRUE(SaveControlFile(OwnRunData(), dir.File("g.icf"), withModel));
  const std::string text = test::ReadFile(dir.File("g.icf"));
  EXPECT_NE(text.find("with go_assignment;\r\n  body=\"B\"; index=2;\r\n"), std::string::npos) << text;
  // A still has the assignment it came with, and only changed assignments are written, so its name
  // must not appear.
  EXPECT_EQ(text.find("body=\"A\""), std::string::npos);
  // Takes the assignment away, so the 2 found after the read must come from the file.
  Body("B")->SetGOIndex(-1);
  ReadControlFile(OwnRunData(), dir.File("g.icf"), false, false, withModel);
  EXPECT_EQ(Body("B")->fGoIndex, 2);
  EXPECT_EQ(Body("A")->fGoIndex, -1);
  // an index outside the model's graphic objects is not applied
  test::WriteFile(dir.File("h.icf"), "icf\r\nwith go_assignment;\r\n  body=\"A\"; index=3;\r\n  body=\"A\"; index=-1;\r\n");
  // B is at 2 from the previous read and is not named in this file. A read first restores the
  // assignments the model came with, which puts B back to -1, and then applies the file's own
  // lines. For A neither 3, one past the last object, nor -1 is an index it can use.
  ReadControlFile(OwnRunData(), dir.File("h.icf"), false, false, withModel);
  EXPECT_EQ(Body("A")->fGoIndex, -1);
  EXPECT_EQ(Body("B")->fGoIndex, -1);  // the stored assignment came back first
}

}  // namespace
}  // namespace qw
