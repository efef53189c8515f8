// The variable list window opened from the wizard's library on a model with
// two external subsystems: its open button first asks, in its menu, whose
// list file is read, and the file dialog starts in that model's folder; a
// list file read for a subsystem keeps its name in the main model's folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/file_kinds.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "model/subsystems.h"
#include "results/forms/var_list_form.h"
#include "results/variable_info.h"
#include "results/variable_list.h"
#include "results/wizard/variables_wizard.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace {

namespace fs = std::filesystem;

const char* const kBody =
    "with body1; name=\"Rotor\"; \n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.3; rcx=0.1; rcy=0; rcz=0; \n"
    "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"Rotor\"; \n"
    "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n";

class ListOfSubsystems : public ::testing::Test {
 protected:
  void SetUp() override {
    plant = dir.path + "/Plant";
    fs::create_directories(plant + "/Pump");
    WriteFile(plant + "/Pump/input.dat", Crlf(std::string("with main; version=70 ;\n") + kBody + "with end;\n"));
    WriteFile(plant + "/input.dat",
              Crlf(std::string("with main; version=70 ;\n") + kBody +
                   "with subs1; name=\"P1\"; type=mbsexternal; \n  ident=p1; \n  parent=Pump; \n"
                   "with subs2; name=\"P2\"; type=mbsexternal; \n  ident=p2; \n  parent=Pump; \n"
                   "with end;\n"));
    ObjectsFolder = dir.path;
    CurrentObjectName = "Plant";
    foundation::Services().FileDialog = [this](const TFileDialogRequest& r, std::string& chosen) {
      asked.push_back(r);
      chosen = chosenFile;
      return !chosenFile.empty();
    };
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      return mrOk;
    };
  }
  void TearDown() override {
    MainObject().FreeObject(OwnRunData());
    ObjectsFolder.clear();
    CurrentObjectName.clear();
    foundation::Services().FileDialog = nullptr;
    foundation::Services().MessageBox = nullptr;
  }
  // btnOpen clicked; once its menu shows, the item named `item` is clicked (null: Esc)
  void OpenThroughMenu(TVarListForm& w, const char* item, std::vector<std::string>* texts = nullptr) {
    bool seen = false;
    QTimer t;
    t.setInterval(10);
    QObject::connect(&t, &QTimer::timeout, [&] {
      QMenu* m = w.puReadFromSubsystem;
      if (!m->isVisible()) return;
      t.stop();
      seen = true;
      if (texts)
        for (QAction* a : m->actions()) texts->push_back(a->text().toStdString());
      QAction* a = item ? m->findChild<QAction*>(item) : nullptr;
      if (!a) {
        QTest::keyClick(m, Qt::Key_Escape);
        return;
      }
      QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(a).center());
    });
    t.start();
    QTest::mouseClick(w.btnOpen, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(seen) << "the subsystem menu did not show";
  }
  TempDir dir{"qwlistsubs"};
  std::string plant, chosenFile;
  std::vector<TFileDialogRequest> asked;
  std::vector<std::string> shown;
};

TEST_F(ListOfSubsystems, TheOpenButtonAsksWhoseListAndStartsInItsFolder) {
  ASSERT_TRUE(MainObject().OpenObject(OwnRunData(), nullptr, "", false));
  ASSERT_EQ(OwnRunData().State.SubsystemCount(), 3);
  TVarListForm* w = ShowVariableListWindow(nullptr);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(ShowActive(*w));

  // the menu: the main object and one item per further subsystem; the second subsystem chosen
  std::vector<std::string> texts;
  OpenThroughMenu(*w, "miSubsystem2", &texts);
  ASSERT_EQ(texts.size(), 3u);
  auto* sub = dynamic_cast<TMBSSubsystem*>(OwnRunData().State.GeneralSubsystem(2)->Owner);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(texts[1], GetResText(kMsgSubsystem) + " " + sub->GetName() + "...");
  EXPECT_EQ(w->iSubsystem, 2);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(fs::path(asked[0].Folder).lexically_normal(), fs::path(plant + "/Pump").lexically_normal());

  // Esc in the menu opens nothing
  OpenThroughMenu(*w, nullptr);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(w->iSubsystem, 2);

  // the main object: its own folder and name
  OpenThroughMenu(*w, "miMainObject");
  EXPECT_EQ(w->iSubsystem, 1);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(fs::path(asked[1].Folder).lexically_normal(), fs::path(plant).lexically_normal());

  // a list file of the subsystem read: its name moves into the main model's folder
  TVariableList file;
  auto v = std::make_unique<TVariableInfo>();
  v->v_type = 4;
  v->v_nr = 1998;
  v->v_ident = "E";
  file.Pages[0]->AddVariable(std::move(v));
  ASSERT_TRUE(file.SaveToFile(plant + "/Pump/pump.var"));
  chosenFile = plant + "/Pump/pump.var";
  OpenThroughMenu(*w, "miSubsystem2");
  EXPECT_EQ(w->VariableList()->TotalVarCount(), 1);
  EXPECT_EQ(fs::path(w->VariableList()->FileName()).lexically_normal(), fs::path(plant + "/pump.var").lexically_normal());
  EXPECT_TRUE(shown.empty()) << shown.front();
  w->close();
  QApplication::processEvents();
}

// with a single subsystem the button opens the file dialog at once
TEST_F(ListOfSubsystems, WithOneModelTheOpenButtonAsksNothingFirst) {
  WriteFile(plant + "/input.dat", Crlf(std::string("with main; version=70 ;\n") + kBody + "with end;\n"));
  ASSERT_TRUE(MainObject().OpenObject(OwnRunData(), nullptr, "", false));
  ASSERT_EQ(OwnRunData().State.SubsystemCount(), 1);
  TVarListForm* w = ShowVariableListWindow(nullptr);
  ASSERT_TRUE(ShowActive(*w));
  QTest::mouseClick(w->btnOpen, Qt::LeftButton);
  EXPECT_FALSE(w->puReadFromSubsystem->isVisible());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(fs::path(asked[0].Folder).lexically_normal(), fs::path(plant).lexically_normal());
  w->close();
  QApplication::processEvents();
}

}  // namespace
}  // namespace qw::test
