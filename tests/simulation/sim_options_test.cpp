// Simulator options in the settings store, and the start-up state of the
// run-time layer.
#include "simulation/sim_options.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/app_globals.h"
#include "foundation/registry_paths.h"
#include "platform/settings_store.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/function_library.h"
#include "simulation/kinematic_functions.h"
#include "simulation/run_settings.h"
#include "simulation/sim_startup.h"
#include "tests/common/test_util.h"

namespace qw {
namespace {

using platform::SettingsRoot;

// Checks how simulator options move between a TSimulatorOptions object and the current user's
// settings store, and when the run-time layer creates, keeps, saves and drops the global options
// object. The option tests plant raw values or save one object under kKey, then read them back,
// often through a second object. Reading and saving also go through globals such as ProgramFolder,
// RecentModelFolders and GraphFilterDefaults, so a new object alone is not a clean start. Because
// key and globals are shared, the tests have to run one after another.
const std::string kKey = kSimulatorOptionsKey;

class SimOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    // Values left by a run that broke off before TearDown would otherwise be read as if this test
    // had stored them.
    platform::SettingsDeleteKey(SettingsRoot::CurrentUser, kKey);
    savedProgramFolder = ProgramFolder;
    // The expected default paths are built from this folder, so it has to be set before the first
    // ReadFromRegistry.
    ProgramFolder = dir.path;
    RecentModelFolders.clear();
    TwoColumnsFlag = false;
    GraphFilterDefaults = {};
  }
  // The filter defaults and TwoColumnsFlag are not restored here; the next SetUp resets them.
  void TearDown() override {
    platform::SettingsDeleteKey(SettingsRoot::CurrentUser, kKey);
    ProgramFolder = savedProgramFolder;
    RecentModelFolders.clear();
  }
  // Writes raw text below kKey without going through SaveToRegistry, so a test can plant text such
  // as "yes" where a number is expected.
  void Store(const std::string& name, const std::string& value) {
    platform::SettingsWriteString(SettingsRoot::CurrentUser, kKey, name, value);
  }
  // Lives as long as the fixture object, which is new for each test, so the folder still exists
  // while TearDown runs.
  test::TempDir dir{"qwopts"};
  std::string savedProgramFolder;
};

TEST_F(SimOptions, EmptyStoreGivesTheDefaults) {
  TSimulatorOptions o(kKey);
  o.ReadFromRegistry();
  EXPECT_EQ(o.fQWRegistryDirectory, kKey);
  EXPECT_FALSE(o.AutoOpenLastObject);
  // The list copies the flags, so a failure tells that one of them is wrong but not which one.
  for (bool b : {o.AutoSaveDesktop, o.AutoSaveInitial, o.AutoSaveIdentifiers, o.AutoSaveRWCfg, o.AutoSaveTire,
                 o.AutoSaveMR, o.AutoSaveTV, o.AutoSaveWD, o.DropDownGraph, o.gwGrid, o.gwAdditionalGrid,
                 o.esAddComments, o.esAutoDigitFormat, o.brPermitToAttachCompInfo, o.brPermitToAttachUserInfo})
    EXPECT_TRUE(b);
  for (bool b : {o.AutoDeleteVars, o.gwGridStyleSolid, o.ZDown, o.V_km_per_hour, o.brPermitToAttachModelFiles,
                 o.GetTwoColumns()})
    EXPECT_FALSE(b);
  // The test creates none of these folders itself; the defaults are expected all the same.
  EXPECT_EQ(o.LastObjectPathes, dir.path + "/Samples");
  EXPECT_EQ(o.LastMVCPathes, dir.path + "/My projects");
  EXPECT_EQ(o.LastOptPathes, dir.path + "/My projects");
  EXPECT_EQ(o.LastApproxPathes, dir.path + "/My projects");
  // The default temporary folder has to end in a slash and exist after the read, unlike the paths
  // above, which are only compared as text.
  EXPECT_EQ(o.DefaultTemporaryFilesPathes.back(), '/');
  EXPECT_TRUE(std::filesystem::is_directory(o.DefaultTemporaryFilesPathes));
  EXPECT_EQ(o.CommentPrefix, "");
  EXPECT_EQ(o.ExportFloatFormat, ffGeneral);
  EXPECT_EQ(o.effPrecision, 8);
  EXPECT_EQ(o.effDigits, 4);
  EXPECT_EQ(o.gwAxesWidth, 2);
  EXPECT_EQ(o.gwFrameWidth, 2);
  EXPECT_EQ(o.gwGraphsWidth, 1);
  EXPECT_EQ(o.gwSelectedWidth, 2);
  EXPECT_EQ(o.gwFontSize, 7);
  EXPECT_EQ(o.gwBackColor, 0xFFFFFF);
  EXPECT_EQ(o.gwFontColor, 0xFF0000);
  EXPECT_EQ(o.esExportMode, 0);
  EXPECT_EQ(o.esSeparator, "\t");
  EXPECT_EQ(o.esFormat, ffGeneral);
  EXPECT_EQ(o.esPrecision, 8);
  EXPECT_EQ(o.esDigits, 4);
  const TXLSOptions& x = *o.XLSOptions;
  EXPECT_FALSE(x.xlsTitle);
  EXPECT_TRUE(x.xlsLegend);
  EXPECT_TRUE(x.xlsName);
  EXPECT_FALSE(x.xlsComment);
  EXPECT_TRUE(x.xlsDeleteSeries);
  EXPECT_EQ(x.xlsTemplateFile, dir.path + "/templates/template1.xls");
  EXPECT_EQ(x.xlsHistTemplateFile, dir.path + "/templates/histogram1.xls");
  // The filter defaults go into a global and not into o, so a read through one object changes them
  // for all.
  EXPECT_EQ(GraphFilterDefaults.FilterType, 0);
  EXPECT_EQ(GraphFilterDefaults.PassType, 1);
  EXPECT_EQ(GraphFilterDefaults.LowFreq, 0.0);
  EXPECT_EQ(GraphFilterDefaults.HighFreq, 20.0);
  EXPECT_TRUE(RecentModelFolders.empty());
}

TEST_F(SimOptions, EveryOptionWrittenIsReadBack) {
  // The folders must exist before the read: a stored path to a missing folder is replaced by its
  // default, and the comparison would fail.
  for (const char* f : {"a", "b", "c", "d", "t"}) std::filesystem::create_directories(dir.File(f));
  TSimulatorOptions o(kKey);
  // The values set from here on differ from the defaults checked in the test above, for example
  // font size 11 against 7, so an option that is not saved or not read shows up.
  o.AutoOpenLastObject = true;
  o.AutoSaveDesktop = o.AutoSaveInitial = o.AutoSaveIdentifiers = o.AutoSaveRWCfg = o.AutoSaveTire = false;
  o.AutoSaveMR = o.AutoSaveTV = o.AutoSaveWD = o.DropDownGraph = false;
  o.AutoDeleteVars = o.ZDown = o.V_km_per_hour = true;
  o.SetTwoColumns(true);
  o.LastObjectPathes = dir.File("a");
  o.LastMVCPathes = dir.File("b");
  o.LastOptPathes = dir.File("c");
  o.LastApproxPathes = dir.File("d");
  o.DefaultTemporaryFilesPathes = dir.File("t");
  o.CommentPrefix = "# ";
  o.ExportFloatFormat = ffFixed;
  o.effPrecision = 12;
  o.effDigits = 3;
  o.XLSOptions->xlsTitle = true;
  o.XLSOptions->xlsLegend = false;
  o.XLSOptions->xlsName = false;
  o.XLSOptions->xlsComment = true;
  o.XLSOptions->xlsDeleteSeries = false;
  o.XLSOptions->xlsTemplateFile = "/t/x.xls";
  o.XLSOptions->xlsHistTemplateFile = "/t/h.xls";
  o.gwAxesWidth = 3;
  o.gwFrameWidth = 4;
  o.gwGraphsWidth = 5;
  o.gwSelectedWidth = 6;
  o.gwGrid = o.gwAdditionalGrid = false;
  o.gwGridStyleSolid = true;
  o.gwFontSize = 11;
  o.gwBackColor = 0x123456;
  o.gwFontColor = 0x654321;
  o.esExportMode = 2;
  o.esAddComments = o.esAutoDigitFormat = false;
  o.esSeparator = ";";
  o.esFormat = ffExponent;
  o.esPrecision = 5;
  o.esDigits = 2;
  o.brPermitToAttachModelFiles = true;
  o.brPermitToAttachCompInfo = o.brPermitToAttachUserInfo = false;
  // The order is neither ascending nor descending by name. A store that lists names sorted would
  // give /a/first, /m/mid, /z/last, so the positions have to be saved as well.
  RecentModelFolders = {"/z/last", "/a/first", "/m/mid"};
  o.SaveToRegistry();

  // These two are globals shared by o and r. Without the reset the checks below would pass on
  // leftovers even if nothing had been stored.
  RecentModelFolders.clear();
  TwoColumnsFlag = false;
  TSimulatorOptions r(kKey);
  r.ReadFromRegistry();
  EXPECT_TRUE(r.AutoOpenLastObject);
  for (bool b : {r.AutoSaveDesktop, r.AutoSaveInitial, r.AutoSaveIdentifiers, r.AutoSaveRWCfg, r.AutoSaveTire,
                 r.AutoSaveMR, r.AutoSaveTV, r.AutoSaveWD, r.DropDownGraph, r.gwGrid, r.gwAdditionalGrid,
                 r.esAddComments, r.esAutoDigitFormat, r.brPermitToAttachCompInfo, r.brPermitToAttachUserInfo})
    EXPECT_FALSE(b);
  for (bool b : {r.AutoDeleteVars, r.ZDown, r.V_km_per_hour, r.GetTwoColumns(), r.gwGridStyleSolid,
                 r.brPermitToAttachModelFiles})
    EXPECT_TRUE(b);
  EXPECT_EQ(r.LastObjectPathes, dir.File("a"));
  EXPECT_EQ(r.LastMVCPathes, dir.File("b"));
  EXPECT_EQ(r.LastOptPathes, dir.File("c"));
  EXPECT_EQ(r.LastApproxPathes, dir.File("d"));
  // A stored temporary folder comes back exactly as written, with no slash added.
  EXPECT_EQ(r.DefaultTemporaryFilesPathes, dir.File("t"));
  EXPECT_EQ(r.CommentPrefix, "# ");
  EXPECT_EQ(r.ExportFloatFormat, ffFixed);
  EXPECT_EQ(r.effPrecision, 12);
  EXPECT_EQ(r.effDigits, 3);
  EXPECT_TRUE(r.XLSOptions->xlsTitle);
  EXPECT_FALSE(r.XLSOptions->xlsLegend);
  EXPECT_FALSE(r.XLSOptions->xlsName);
  EXPECT_TRUE(r.XLSOptions->xlsComment);
  EXPECT_FALSE(r.XLSOptions->xlsDeleteSeries);
  EXPECT_EQ(r.XLSOptions->xlsTemplateFile, "/t/x.xls");
  EXPECT_EQ(r.XLSOptions->xlsHistTemplateFile, "/t/h.xls");
  EXPECT_EQ(r.gwAxesWidth, 3);
  EXPECT_EQ(r.gwFrameWidth, 4);
  EXPECT_EQ(r.gwGraphsWidth, 5);
  EXPECT_EQ(r.gwSelectedWidth, 6);
  EXPECT_EQ(r.gwFontSize, 11);
  EXPECT_EQ(r.gwBackColor, 0x123456);
  EXPECT_EQ(r.gwFontColor, 0x654321);
  EXPECT_EQ(r.esExportMode, 2);
  EXPECT_EQ(r.esSeparator, ";");
  EXPECT_EQ(r.esFormat, ffExponent);
  EXPECT_EQ(r.esPrecision, 5);
  EXPECT_EQ(r.esDigits, 2);
  // the recent folders keep their order, not the store's
  EXPECT_EQ(RecentModelFolders, (std::vector<std::string>{"/z/last", "/a/first", "/m/mid"}));
}

TEST_F(SimOptions, StoredValuesAreReadAsTheStoreHoldsThem) {
  Store("AutoSaveDesktop", "0");
  // Any integer other than zero counts as true here: "5" gives true, and "0" above gives false.
  Store("AutoSaveInitial", "5");
  Store("AutoOpenLastObject", "yes");  // not an integer: the default
  // This folder is never created, so both paths fall back, each to its own default: "My projects"
  // for one and "Samples" for the other.
  Store("LastOptPathes", dir.File("deleted"));
  Store("LastObjectPathes", dir.File("deleted"));
  // The store's name for effPrecision. The text is not a number, so the default 8 is expected.
  Store("Precision", "x");
  TSimulatorOptions o(kKey);
  o.ReadFromRegistry();
  EXPECT_FALSE(o.AutoSaveDesktop);
  EXPECT_TRUE(o.AutoSaveInitial);
  EXPECT_FALSE(o.AutoOpenLastObject);
  EXPECT_EQ(o.LastOptPathes, dir.path + "/My projects");
  EXPECT_EQ(o.LastObjectPathes, dir.path + "/Samples");
  EXPECT_EQ(o.effPrecision, 8);
  // the filter defaults live below "Statistics"
  RegWriteString(kKey + "\\Statistics\\LowFreq", "1.5");
  // RegWriteString takes the key path and the value name joined in one string, while Store gets
  // the name apart from the key.
  RegWriteString(kKey + "\\Statistics\\PassType", "3");
  o.ReadFromRegistry();
  EXPECT_EQ(GraphFilterDefaults.LowFreq, 1.5);
  EXPECT_EQ(GraphFilterDefaults.PassType, 3);
  // Nothing is stored for this one, so it keeps its default although its two neighbours were
  // found.
  EXPECT_EQ(GraphFilterDefaults.HighFreq, 20.0);
}

TEST_F(SimOptions, RecentFoldersComeInTheOrderOfTheirPositions) {
  const std::string sub = kKey + "\\QWSimulModelPaths";
  // The folder is the value's name and its position is the data. Positions 0, 1 and 2 give /c, /b,
  // /a; "?" is no number, so /x is kept but goes last.
  for (auto [name, pos] : {std::pair{"/c", "0"}, std::pair{"/a", "2"}, std::pair{"/b", "1"}, std::pair{"/x", "?"}})
    platform::SettingsWriteString(SettingsRoot::CurrentUser, sub, name, pos);
  TSimulatorOptions o(kKey);
  o.ReadFromRegistry();
  EXPECT_EQ(RecentModelFolders, (std::vector<std::string>{"/c", "/b", "/a", "/x"}));
  // saving an empty list leaves the subkey without values
  RecentModelFolders.clear();
  // The save has to remove the four values written above, not just write nothing new, or they
  // would come back in the next read.
  o.SaveToRegistry();
  // With an entry in the list beforehand, the read must also empty it; finding no stored folders
  // is not enough.
  RecentModelFolders = {"/q"};
  o.ReadFromRegistry();
  EXPECT_TRUE(RecentModelFolders.empty());
}

TEST_F(SimOptions, AssignKeepsTheKeyAndTheTableExport) {
  // Neither object reads the store, so the values b keeps below, precision 8 and the tab, come
  // from construction alone.
  TSimulatorOptions a(kKey), b("\\Other");
  a.gwFontSize = 13;
  a.esPrecision = 3;
  a.esSeparator = ",";
  a.XLSOptions->xlsTitle = true;
  b.Assign(a);
  EXPECT_EQ(b.fQWRegistryDirectory, "\\Other");
  EXPECT_EQ(b.gwFontSize, 13);
  EXPECT_TRUE(b.XLSOptions->xlsTitle);
  // The table options are copied by value into b's own object. Sharing the pointer would let a
  // later change in one object show in the other.
  EXPECT_NE(b.XLSOptions.get(), a.XLSOptions.get());
  // The es options are left out of Assign: a holds 3 and "," but b still has its defaults.
  EXPECT_EQ(b.esPrecision, 8);
  EXPECT_EQ(b.esSeparator, "\t");
}

TEST_F(SimOptions, GraphWindowReportsAreSaved) {
  TSimulatorOptions o(kKey);
  TGraphWindowOptionsReport form;
  form.FromSettingsForm = true;
  // The report carries fractions and the options whole numbers, cut and not rounded: 3.9 gives 3,
  // 1.2 gives 1 and 9.5 gives 9.
  form.AxesWidth = 3.9;
  form.FrameWidth = 1.2;
  form.FontSize = 9.5;
  form.Grid = false;
  form.GridStyleSolid = true;
  o.GraphWindowOptionsAreChanged(&form);
  EXPECT_EQ(o.gwAxesWidth, 3);
  EXPECT_EQ(o.gwFrameWidth, 1);
  EXPECT_EQ(o.gwFontSize, 9);
  // SaveToRegistry is not called in this test, so what r reads shows that the change handler saved
  // by itself.
  TSimulatorOptions r(kKey);
  r.ReadFromRegistry();
  EXPECT_EQ(r.gwAxesWidth, 3);
  EXPECT_FALSE(r.gwGrid);
  EXPECT_TRUE(r.gwGridStyleSolid);
  // another sender changes nothing but still saves
  o.gwGraphsWidth = 4;
  // With no report the handler takes over no fields but saves the object as it stands, which
  // carries the width 4 set directly above into the store.
  o.GraphWindowOptionsAreChanged(nullptr);
  r.ReadFromRegistry();
  EXPECT_EQ(r.gwGraphsWidth, 4);
  EXPECT_EQ(r.gwFontSize, 9);
}

TEST_F(SimOptions, ToolBarPlacesSurviveReadSaveRead) {
  TSimulatorOptions o(kKey);
  TToolBarPlaces places;
  // For i = 3 this gives {false, 30, 7}; the middle value differs from bar to bar, so mixed-up
  // bars are noticed.
  for (size_t i = 0; i < places.size(); ++i) places[i] = {i % 2 == 0, static_cast<int32_t>(10 * i), 7};
  o.SaveToolPanelParameters(places);
  TToolBarPlaces read;
  o.ReadToolPanelParameters(read);
  // Saves what was just read, so a bar whose place is lost or shifted in one pass differs in the
  // second read.
  o.SaveToolPanelParameters(read);
  TToolBarPlaces again;
  o.ReadToolPanelParameters(again);
  // Indexes 4 and 6 are left out; counted from one they are tool bars 5 and 7.
  for (size_t i : {0u, 1u, 2u, 3u, 5u, 7u}) {
    EXPECT_EQ(again[i].Visible, places[i].Visible) << i;
    EXPECT_EQ(again[i].Left, places[i].Left) << i;
  }
  // tool bars 5 and 7 are not read
  EXPECT_EQ(read[4].Left, 0);
  EXPECT_EQ(read[6].Left, 0);
}

TEST(SimOptionsFormat, ExportedNumbers) {
  // The precision counts significant digits: six of them turn 1234.5678 into 1234.57.
  EXPECT_EQ(FloatToStrF(1234.5678, ffGeneral, 6, 0), "1234.57");
  // Four significant digits give 1.235, and the last argument sets the digits of the exponent.
  EXPECT_EQ(FloatToStrF(1234.5678, ffExponent, 4, 2), "1.235E+03");
  // In the fixed form the last argument is the number of decimals.
  EXPECT_EQ(FloatToStrF(-1234.5678, ffFixed, 8, 2), "-1234.57");
  EXPECT_EQ(FloatToStrF(1234567.5, ffNumber, 10, 1), "1 234 567.5");
  // The number has seven digits before the point but only four are allowed, so the fixed form
  // gives way to the general one.
  EXPECT_EQ(FloatToStrF(1234567.5, ffFixed, 4, 1), FloatToStrF(1234567.5, ffGeneral, 4, 0));
}

// ---- start-up of the run-time layer ----

class RunTimeStartup : public SimOptions {
 protected:
  // The order matters: finishing may save the options, so it has to come before the base class
  // deletes the key. The tests have already finished the layer themselves, so this call also runs
  // with nothing started.
  void TearDown() override {
    FinishRunTimeLayer();
    ProgramMode = 1;
    ResetRunSettings(1);
    SimOptions::TearDown();
  }
};

TEST_F(RunTimeStartup, WorkerThreadsFollowTheProcessors) {
  struct Case {
    int32_t processors, nthreads;
    bool usethreads;
  };
  // The thread count follows the processors up to 5, so 8 processors give 5; one processor turns
  // threads off.
  for (const Case& c : {Case{1, 1, false}, Case{2, 2, true}, Case{4, 4, true}, Case{8, 5, true}}) {
    StartRunTimeLayer(c.processors);
    EXPECT_EQ(IntegrationSettings.NThreads, c.nthreads) << c.processors;
    EXPECT_EQ(IntegrationSettings.UseThreads, c.usethreads) << c.processors;
    EXPECT_EQ(IntegrationSettings.FixedStep, 0.001);
    EXPECT_EQ(SolverSettings.parkmaxiterconst, 6);
    // Needed in each turn: a start while the layer is running is ignored, and the count would stay
    // at that of the first case.
    FinishRunTimeLayer();
  }
}

TEST_F(RunTimeStartup, StartsOnceAndSavesTheOptionsOnlyInSimulationMode) {
  StartRunTimeLayer(2);
  ASSERT_TRUE(SimulatorOptions);
  EXPECT_TRUE(ResultFilesWanted);
  EXPECT_EQ(ClusterClientWindow, 0);
  // Kept only to compare addresses; it dangles once the layer is finished.
  TSimulatorOptions* first = SimulatorOptions.get();
  // Eight processors would give 5 threads, so the 2 checked below shows that the second start did
  // nothing.
  StartRunTimeLayer(8);
  EXPECT_EQ(SimulatorOptions.get(), first);
  EXPECT_EQ(IntegrationSettings.NThreads, 2);

  SimulatorOptions->gwFontSize = 15;
  // Set after the start, because the start itself switches the mode to 2. In mode 1 the size 15 is
  // dropped and r reads the default 7.
  ProgramMode = 1;
  FinishRunTimeLayer();
  EXPECT_FALSE(SimulatorOptions);
  TSimulatorOptions r(kKey);
  r.ReadFromRegistry();
  EXPECT_EQ(r.gwFontSize, 7);

  StartRunTimeLayer(2);
  SimulatorOptions->gwFontSize = 15;
  ProgramMode = 2;
  FinishRunTimeLayer();
  r.ReadFromRegistry();
  EXPECT_EQ(r.gwFontSize, 15);
}

// the program's start-up enters the simulation part; nothing sets the mode by hand
TEST_F(RunTimeStartup, TheStartUpEntersTheSimulationModeSoTheOptionsAreSavedAtTheEnd) {
  // Starts from the other mode, so the 2 expected below can only come from StartRunTimeLayer.
  ProgramMode = 1;
  StartRunTimeLayer(2);
  EXPECT_EQ(ProgramMode, 2);
  ASSERT_TRUE(SimulatorOptions);
  SimulatorOptions->gwFontSize = 15;
  FinishRunTimeLayer();
  TSimulatorOptions r(kKey);
  r.ReadFromRegistry();
  EXPECT_EQ(r.gwFontSize, 15);
}

// the kinematic functions' start-up: the library made when missing, the step's
// derivatives appended once, after the library's own functions
TEST(KinematicFunctionsStartUp, TheStepDerivativesJoinTheLibraryOnce) {
  // Drops a library left by an earlier test, so that the order of names at its end depends only on
  // the calls below.
  FreeFunctionLibrary();
  InitStandardFunctions();
  RegisterKinematicFunctions();
  // A second registration must add nothing. If it appended the pair again, the third name from the
  // end would be "ddstep" and not "bodyinertia".
  RegisterKinematicFunctions();
  ASSERT_TRUE(FunctionLibrary);
  const int32_t n = FunctionLibrary->Count();
  // Stops the test before n - 3 could become a negative index.
  ASSERT_GE(n, 3);
  EXPECT_EQ(FunctionLibrary->Names(n - 3), "bodyinertia");
  EXPECT_EQ(FunctionLibrary->Names(n - 2), "dstep");
  EXPECT_EQ(FunctionLibrary->Names(n - 1), "ddstep");
  auto calc = [](const std::string& formula) {
    TParser parser;
    auto root = parser.Parse(formula);
    return CalcUnit(root.get());
  };
  // d = (x - x0)/(x1 - x0): dstep = 6 (h1 - h0)(d - d^2), ddstep = 6 (h1 - h0)(1 - 2 d)
  EXPECT_DOUBLE_EQ(calc("dstep(0.5, 0, 0, 1, 1)"), 6 * 1 * (0.5 - 0.25));
  // The arguments are x, x0, h0, x1, h1. Here d = 0.25 and h1 - h0 = 2, so the value is 12 * 0.5 =
  // 6.
  EXPECT_DOUBLE_EQ(calc("ddstep(0.25, 0, 0, 1, 2)"), 6 * 2 * (1 - 0.5));
  // d = (2 - 1)/(5 - 1) = 0.25, so the value is 12 * 0.1875 = 2.25; the interval's length enters
  // only through d.
  EXPECT_DOUBLE_EQ(calc("dstep(2, 1, 1, 5, 3)"), 6 * 2 * (0.25 - 0.0625));
  // the generated derivative texts call them with a leading "_"
  EXPECT_DOUBLE_EQ(calc("_dstep(0.5, 0, 0, 1, 1) + _ddstep(0.75, 0, 0, 1, 1)"), 1.5 + 6 * (1 - 1.5));
  // the open interval
  EXPECT_EQ(calc("dstep(0, 0, 0, 1, 1)"), 0.0);
  // The formula would give 6 at d = 0, so this check proves that the end point is excluded; dstep
  // is zero there either way.
  EXPECT_EQ(calc("ddstep(0, 0, 0, 1, 1)"), 0.0);
  FreeFunctionLibrary();
}

TEST(ClusterClient, FirstWindowOfTheClassInAnyLetterCase) {
  EXPECT_EQ(FindClusterClient({}), 0);
  // Two windows match and the first in the list wins. Zero means that none was found.
  EXPECT_EQ(FindClusterClient({{1, "TForm"}, {2, "TCClientForm"}, {3, "TCClientForm"}}), 2);
  EXPECT_EQ(FindClusterClient({{4, "tcclientFORM"}}), 4);
  // The whole name has to match; a longer name with the same beginning does not count.
  EXPECT_EQ(FindClusterClient({{5, "TCClientForm2"}}), 0);
  EXPECT_EQ(FindClusterClient({{6, std::string(120, 'x')}}), 0);
}

}  // namespace
}  // namespace qw
