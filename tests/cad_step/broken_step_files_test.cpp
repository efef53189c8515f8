// Broken STEP files opened as the converter and the main program open them:
// the block written by hand, cut in its entity list, with an oriented edge
// that is its own edge (the parser recurses without end), a line whose point
// is a direction (the parser follows a null object), a point of a million
// coordinates (the parser takes minutes), and bytes that are no STEP text.
// Each ends in a message within the reader's time limit; this program goes
// on, the document opened before stays the active one and converts as
// before, and no reader process is left behind.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cad/cad_object.h"
#include "cad/cad_records.h"
#include "cad/cad_writers.h"
#include "cad/services.h"
#include "cad/solidworks_interface.h"
#include "cad/solidworks_reader.h"
#include "cad/step/step_document.h"
#include "foundation/messages.h"
#include "modeltext/error_code_messages.h"
#include "platform/settings_store.h"
#include "tests/common/test_util.h"

namespace qw {
namespace QW_UNIT {

constexpr const char* kProgramKey = "Software\\Quillwave Software\\QW\\QWBrio7.0";

std::string Fixture(const char* name) { return test::ReadFile(std::string(QW_STEP_FIXTURES) + "/" + name); }

// the text with one line replaced (the line must be there)
std::string Replaced(std::string text, const std::string& line, const std::string& by) {
  const size_t at = text.find(line);
  EXPECT_NE(at, std::string::npos) << line;
  if (at != std::string::npos) text.replace(at, line.size(), by);
  return text;
}

// the processes this process started that are still there
std::vector<std::string> Children() {
  std::vector<std::string> pids;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream f(std::string("/proc/self/task/") + e->d_name + "/children");
      std::string pid;
      while (f >> pid) pids.push_back(pid);
    }
    ::closedir(d);
  }
  return pids;
}

// the message up to its argument
std::string Lead(int32_t id) {
  const std::string t = GetResText(id);
  return t.substr(0, t.find("%s"));
}

double ConvertedMass() {
  SolidWorksDensity = 1000;
  if (!SolidWorksConvert() || !CadOutputLines) return -1;
  std::string text;
  for (const std::string& l : *CadOutputLines) text += l + "\r\n";
  TQWCADObject model(nullptr);
  if (!model.ReadQWCadFile(text, true, true) || model.PartList.Count() != 1) return -1;
  return model.PartList[0]->mass;
}

TEST(BrokenStepFiles, EndInAMessageAndTheProgramAndItsDocumentGoOn) {
  test::TempDir dir("qwbrokenstep");
  const std::string block = Fixture("block_mm.step");
  std::string million = "(";
  for (int i = 0; i < 1000000; ++i) million += i ? ",1." : "1.";
  million += ")";
  std::mt19937 random(107);
  std::string garbage(4096, '\0');
  for (char& c : garbage) c = static_cast<char>(random());
  enum TEnd { kRefused, kFault, kTimeOut };
  struct Case {
    const char* Name;
    std::string Text;
    TEnd End;
  };
  const Case cases[] = {
      {"cut.step", block.substr(0, block.find("#61=EDGE_CURVE")) + "#61=EDGE_CURVE('',#51,", kRefused},
      {"own_edge.step",
       Replaced(block, "#113=ORIENTED_EDGE('',*,*,#64,.T.);", "#113=ORIENTED_EDGE('',*,*,#113,.T.);"), kFault},
      {"line_on_direction.step", Replaced(block, "#71=LINE('',#31,#47);", "#71=LINE('',#41,#47);"), kFault},
      {"million.step",
       Replaced(block, "#31=CARTESIAN_POINT('',(0.,0.,0.));", "#31=CARTESIAN_POINT(''," + million + ");"), kTimeOut},
      {"garbage.stp", garbage, kRefused},
  };
  // a short time limit, set as a user sets it
  ASSERT_TRUE(platform::SettingsWriteString(platform::SettingsRoot::CurrentUser, kProgramKey, "StepReaderTimeLimit", "1"));
  ASSERT_EQ(sw::TStepApplication::TimeLimitSeconds(), 1);

  sw::TStepApplication app;
  CadServices().RunningSolidWorks = [] { return static_cast<sw::IApplication*>(nullptr); };
  CadServices().CreateSolidWorks = [&]() -> sw::IApplication* { return &app; };
  // the document the user has open
  const std::string good = dir.File("block.step");
  test::WriteFile(good, block);
  ASSERT_TRUE(OpenSolidWorksDocument(good)) << app.LastError;
  sw::IDocument* open = app.ActiveDoc();
  ASSERT_NE(open, nullptr);
  const double mass = 1000 * 0.1 * 0.05 * 0.02;
  EXPECT_NEAR(ConvertedMass(), mass, 1e-9);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir.File(c.Name);
    test::WriteFile(file, c.Text);
    std::string said;
    bool opened = false;
    try {
      opened = OpenSolidWorksDocument(file);
    } catch (const sw::TCadServerError& e) {
      said = e.what();
    }
    EXPECT_FALSE(opened);
    switch (c.End) {
      case kRefused:
        // the reader read it and found nothing: the converter says so with the reason
        EXPECT_EQ(said, "");
        EXPECT_EQ(app.LastError, "the file holds no readable STEP data");
        break;
      case kFault:
        // a fault, or in a sanitizer build the sanitizer's exit status
        EXPECT_EQ(said, FormatOneString(GetResText(959), app.LastError));
        EXPECT_TRUE(app.LastError == GetResText(979) || app.LastError.starts_with(Lead(981))) << app.LastError;
        break;
      case kTimeOut:
        EXPECT_EQ(said, FormatOneString(GetResText(959), FormatOneString(GetResText(980), "1")));
        EXPECT_NE(said.find("within 1 s"), std::string::npos) << said;
        break;
    }
    EXPECT_TRUE(Children().empty());
    // the open document stays the active one, alone
    EXPECT_EQ(app.ActiveDoc(), open);
    EXPECT_EQ(app.GetFirstDocument(), open);
    EXPECT_EQ(open->GetNext(), nullptr);
  }
  EXPECT_NEAR(ConvertedMass(), mass, 1e-9);
  cad::ResetServices();
  platform::SettingsDeleteValue(platform::SettingsRoot::CurrentUser, kProgramKey, "StepReaderTimeLimit");
}

}  // namespace QW_UNIT
}  // namespace qw
