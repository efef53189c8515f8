// The run and window settings of a CAD model: a model folder whose text
// ends with "with integr;" reads whole into the CAD model and saves the
// block back as written, while a plain model container reports it; window
// blocks with and without windows; the turn of the whole model.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cad/cad_object.h"
#include "cad/services.h"
#include "model/mbs_object.h"
#include "modeltext/read_util.h"
#include "tests/common/test_util.h"
#include "model/model_core.h"
#include "modeltext/services.h"

namespace qw {
namespace {

const std::vector<std::string> kIntegr = {"with integr;", "  tout    = 5;", "  step    = 0.01;", "  h       = 0.001;",
                                          "  error   = 1E-6;", "  coordinates={", "  0,", "  1.5,", "  2,", "  };",
                                          "  velocities={", "  };"};

std::string Join(const std::vector<std::string>& lines) {
  std::string t;
  for (const std::string& l : lines) t += l + "\r\n";
  return t;
}

// a model text with one body, without its end mark
std::string ModelText() {
  TQWMBSObject plain(nullptr);
  EXPECT_TRUE(plain.ReadFromString("with main; version=70 ;\r\nwith body1; name=\"B\"; m=2; \r\nwith end;\r\n"));
  std::string t = plain.SaveToString();
  const std::string end = "with end;\r\n";
  EXPECT_EQ(t.substr(t.size() - end.size()), end);
  return t.substr(0, t.size() - end.size());
}

// the lines from "with integr;" to the end
std::vector<std::string> SettingsBlock(const std::vector<std::string>& lines) {
  auto it = std::find(lines.begin(), lines.end(), "with integr;");
  return std::vector<std::string>(it, lines.end());
}

class CadSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    modeltext::Services().ReadError = [this](int32_t code, const std::string& text, int32_t) {
      reports.push_back(std::to_string(code) + " " + text);
    };
  }
  void TearDown() override {
    modeltext::ResetServices();
    InstallModelServices();
    cad::ResetServices();
  }
  std::vector<std::string> reports;
};

TEST_F(CadSettingsTest, ModelFolderWithRunSettingsReadsWholeAndSavesTheBlockBack) {
  test::TempDir dir("qwcad");
  const std::string folder = dir.File("Model");
  std::filesystem::create_directories(folder);
  test::WriteFile(folder + "/input.dat", ModelText() + Join(kIntegr));
  TQWCADObject cad(nullptr);
  ASSERT_TRUE(cad.ReadFromFile(folder)) << (reports.empty() ? "" : reports[0]);
  EXPECT_TRUE(reports.empty()) << reports[0];
  EXPECT_FALSE(cad.ReadWasPartial);
  EXPECT_EQ(cad.BodyList.Count(), 1);
  EXPECT_EQ(cad.cTSimulation, 5);
  EXPECT_EQ(cad.cTInterval, 0.01);
  EXPECT_EQ(cad.cIntError, 1e-6);
  EXPECT_EQ(cad.XInitial, (std::vector<double>{0, 1.5, 2}));
  EXPECT_TRUE(cad.VInitial.empty());
  EXPECT_TRUE(cad.QWData);
  EXPECT_EQ(cad.GetModelFile(), dir.path + "/Model/input.qwd");
  std::vector<std::string> lines;
  cad.SaveAsCadLines(lines);
  EXPECT_EQ(SettingsBlock(lines), kIntegr);
  // the file written reads back into the same block
  ASSERT_TRUE(cad.SaveAsCad(cad.GetModelFile()));
  TQWCADObject back(nullptr);
  ASSERT_TRUE(back.ReadFromFile(cad.GetModelFile()));
  std::vector<std::string> again;
  back.SaveAsCadLines(again);
  EXPECT_EQ(SettingsBlock(again), kIntegr);

  // a plain model container cannot read the block and says so
  reports.clear();
  TQWMBSObject plain(nullptr);
  EXPECT_FALSE(plain.ReadFromFile(folder));
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(reports[0].find("with integr"), std::string::npos) << reports[0];
  EXPECT_EQ(plain.BodyList.Count(), 1);
}

TEST_F(CadSettingsTest, RunSettingValues) {
  TQWCADObject cad(nullptr);
  EXPECT_EQ(cad.cTSimulation, 10);
  EXPECT_EQ(cad.cTInterval, 0.02);
  ASSERT_TRUE(cad.ReadFromString(ModelText() + Join({"with integr;", "  tout = -5;", "  coordinates={", "  };",
                                                     "  wleft = 100;", "with end;"})));
  EXPECT_EQ(cad.cTSimulation, 5);
  EXPECT_TRUE(cad.XInitial.empty());
  // without a wizard window no place is written
  std::vector<std::string> lines;
  cad.SaveAsCadLines(lines);
  const std::vector<std::string> block = SettingsBlock(lines);
  ASSERT_GE(block.size(), 6u);
  EXPECT_EQ(block[5], "  coordinates={");
  EXPECT_EQ(block[6], "  };");
  // a malformed number stops the reading of further blocks; what was read stays
  TQWCADObject bad(nullptr);
  EXPECT_FALSE(bad.ReadFromString(ModelText() + Join({"with integr;", "  tout = 1x;", "with body2; name=\"C\";",
                                                      "with end;"})));
  EXPECT_EQ(bad.BodyList.Count(), 1);
  EXPECT_FALSE(reports.empty());
}

TEST_F(CadSettingsTest, WindowBlocksWithAndWithoutWindows) {
  const std::string text = ModelText() + Join({"with integr;", "  tout = 3;", "with animwindow;", "  zoom=2;",
                                               "with graphwindow;", "  caption=\"G\";", "with body2; name=\"C\";",
                                               "with end;"});
  // no window: the blocks are kept as text and the reading goes on
  TQWCADObject cad(nullptr);
  ASSERT_TRUE(cad.ReadFromString(text)) << (reports.empty() ? "" : reports[0]);
  EXPECT_EQ(cad.BodyList.Count(), 2);
  EXPECT_EQ(cad.hAWindowText, (std::vector<std::string>{"with animwindow;", "  zoom=2;"}));
  EXPECT_EQ(cad.GrWindowList, (std::vector<std::string>{"with graphwindow;", "  caption=\"G\";"}));
  // a wizard: its place is read and written, its windows save themselves
  std::array<int32_t, 4> place{0, 0, 0, 0};
  CadServices().SetWizardPlace = [&](TQWCADObject&, int32_t which, int32_t value) { place[static_cast<size_t>(which)] = value; };
  CadServices().GetWizardPlace = [&](TQWCADObject&, std::array<int32_t, 4>& p) {
    p = place;
    return true;
  };
  CadServices().SaveWindows = [](TQWCADObject&, std::vector<std::string>& lines) { lines.push_back("with animwindow;"); };
  TQWCADObject shown(nullptr);
  ASSERT_TRUE(shown.ReadFromString(ModelText() + Join({"with integr;", "  wleft = -10;", "  wtop = 20;",
                                                       "  wwidth = 300;", "  wheight = 400;", "with end;"})));
  EXPECT_EQ(place, (std::array<int32_t, 4>{10, 20, 300, 400}));
  std::vector<std::string> lines;
  shown.SaveAsCadLines(lines);
  const std::vector<std::string> block = SettingsBlock(lines);
  ASSERT_GE(block.size(), 9u);
  EXPECT_EQ(block[5], "  wleft   = 10;");
  EXPECT_EQ(block[6], "  wtop   = 20;");
  EXPECT_EQ(block[8], "  wheight   = 400;");
  EXPECT_EQ(lines.back(), "with animwindow;");
}

// A model read and saved where no window shows it keeps its windows' text,
// variable blocks included; the blocks after them are still read.
TEST_F(CadSettingsTest, StoredWindowTextKeepsItsVariableBlocks) {
  const std::vector<std::string> windows = {
      "with animwindow;", "  scalev=4;", "      with grwindowvar;", "      color=008000;", "      visible=false;",
      "      with grvar;", "      name=v:v(A);", "      subs=1;", "with graphwindow;", "  caption=\"G\";",
      "      with grwindowvar;", "      color=000000;", "      with grvar;", "      name=X1.1;",
      "      with grwindowvar;", "      color=0000FF;", "      with grvar;", "      name=X1.2;"};
  std::vector<std::string> text = {"with integr;", "  tout = 3;"};
  text.insert(text.end(), windows.begin(), windows.end());
  text.insert(text.end(), {"with body2; name=\"C\";", "with end;"});
  TQWCADObject cad(nullptr);
  ASSERT_TRUE(cad.ReadFromString(ModelText() + Join(text))) << (reports.empty() ? "" : reports[0]);
  EXPECT_TRUE(reports.empty()) << reports[0];
  EXPECT_EQ(cad.BodyList.Count(), 2);
  const std::vector<std::string> anim(windows.begin(), windows.begin() + 8);
  const std::vector<std::string> graphs(windows.begin() + 8, windows.end());
  EXPECT_EQ(cad.hAWindowText, anim);
  EXPECT_EQ(cad.GrWindowList, graphs);
  // saved, they follow the run settings as read; read again, they are the same
  std::vector<std::string> lines;
  cad.SaveAsCadLines(lines);
  ASSERT_GE(lines.size(), windows.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(windows.size()), lines.end()), windows);
  TQWCADObject again(nullptr);
  ASSERT_TRUE(again.ReadFromString(Join(lines) + "with end;\r\n")) << (reports.empty() ? "" : reports[0]);
  EXPECT_EQ(again.hAWindowText, anim);
  EXPECT_EQ(again.GrWindowList, graphs);
  EXPECT_EQ(again.BodyList.Count(), 2);
}

TEST_F(CadSettingsTest, NewOrientationTurnsCentresAndTensors) {
  TQWCADObject cad(nullptr);
  ASSERT_TRUE(cad.ReadFromString(
      "with main; version=70 ;\r\nwith body1; name=\"B\"; m=2; ixx=1; iyy=2; izz=3; ixy=0.5; rcx=1; rcy=0; rcz=0;\r\nwith end;\r\n"));
  TMatrix3 same;
  Mat3Identity(same);
  cad.SetNewOrientation(same);
  TBody* b = cad.BodyList[0];
  EXPECT_EQ(b->GetCXBody(), "1");
  EXPECT_EQ(b->GetIXBody(), "1");
  // 90 degrees about z
  TMatrix3 turn;
  Mat3Identity(turn);
  turn.m[0] = 0, turn.m[1] = -1, turn.m[3] = 1, turn.m[4] = 0;
  cad.SetNewOrientation(turn);
  EXPECT_EQ(b->GetCXBody(), "0");
  EXPECT_EQ(b->GetCYBody(), "1");
  EXPECT_EQ(b->GetIXBody(), "2");
  EXPECT_EQ(b->GetIYBody(), "1");
  EXPECT_EQ(b->GetIXYBody(), "-0.5");
  EXPECT_EQ(cad.cOrientation.m[1], -1);
}

}  // namespace
}  // namespace qw
