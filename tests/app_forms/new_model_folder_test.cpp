// File, New as a person meets it: the new model lies in "My models" of the
// user's home folder (made when missing), the save-as dialog offers it there,
// and the model page shows the gravity components as numbers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "app/forms/shell_dialogs.h"
#include "cad/cad_object.h"
#include "foundation/app_globals.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace new_model_folder {
namespace QW_UNIT {

namespace fs = std::filesystem;

// the user's home folder of the test, the one before it restored at the end
struct THome {
  TempDir dir{"qwhome"};
  std::string kept;
  bool had = false;
  THome() {
    if (const char* h = std::getenv("HOME")) {
      had = true;
      kept = h;
    }
    setenv("HOME", dir.path.c_str(), 1);
  }
  ~THome() {
    if (had)
      setenv("HOME", kept.c_str(), 1);
    else
      unsetenv("HOME");
  }
  THome(const THome&) = delete;
  THome& operator=(const THome&) = delete;
};

class NewModelFolder : public ::testing::Test {
 protected:
  THome home;
  std::unique_ptr<TCadWizardForm> wizard;

  void SetUp() override {
    // no question or message is expected
    foundation::Services().MessageBox = [](const TMessageRequest& r, bool&) {
      ADD_FAILURE() << "unexpected message: " << r.Msg;
      return static_cast<int32_t>(mrCancel);
    };
    wizard = std::make_unique<TCadWizardForm>();
    wizard->resize(1200, 800);
    ASSERT_TRUE(ShowActive(*wizard));
  }
  void TearDown() override {
    if (wizard && wizard->CadObject) wizard->CadObject->SetModified(false);
    wizard.reset();
    foundation::Services().MessageBox = nullptr;
  }
  TQWCADObject* Model() const { return wizard->CadObject; }
  // the keys go where the person's focus is, in the active main window
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    if (QApplication::activeWindow() != wizard.get()) {
      QApplication::setActiveWindow(wizard.get());
      EXPECT_TRUE(QTest::qWaitForWindowActive(wizard.get()));
    }
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : wizard.get(), key, mods);
    QApplication::processEvents();
  }
  // the Save As dialog's offered path, the dialog cancelled
  std::string OfferedPath() {
    std::string offered;
    OnNextModal([&](QWidget* d) {
      auto* dialog = qobject_cast<TSaveAsForm*>(d);
      ASSERT_NE(dialog, nullptr);
      offered = dialog->DirectoryEdit1->text().toStdString();
      QTest::mouseClick(dialog->Button2, Qt::LeftButton);
    });
    QTest::mouseClick(wizard->findChild<QToolButton*>("tbtnSaveAs"), Qt::LeftButton);
    QApplication::processEvents();
    return offered;
  }
};

TEST_F(NewModelFolder, FileNewPutsTheModelIntoTheUsersModelsFolderWithItsGravityShown) {
  const fs::path models = fs::path(home.dir.path) / "My models";
  // the model of the start lies there too, and Save As offers it there
  EXPECT_EQ(Model()->fPath, models.string());
  EXPECT_EQ(OfferedPath(), (models / "QwObject").string());

  // File, New: the folder is made, the model is in it, never in the program's folder
  ASSERT_FALSE(fs::exists(models));
  Key(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(Model()->NewCreated);
  EXPECT_TRUE(fs::is_directory(models));
  EXPECT_EQ(Model()->fPath, models.string());
  EXPECT_EQ(Model()->GetModelFolder(), (models / "QwObject").string());
  EXPECT_EQ(Model()->GetModelFolder().find(DataFolder + "/"), std::string::npos) << DataFolder;
  EXPECT_EQ(OfferedPath(), (models / "QwObject").string());

  // the model page: the gravity components as the model's numbers
  auto* tree = wizard->findChild<QTreeWidget*>("ObjectView");
  QTreeWidgetItem* page = tree->topLevelItem(0)->child(0);
  ASSERT_NE(page, nullptr);
  tree->scrollToItem(page);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(page).center());
  QApplication::processEvents();
  const char* fields[3] = {"edGravityX", "edGravityY", "edGravityZ"};
  const char* shown[3] = {"0", "0", "-1.0"};
  for (int i = 0; i < 3; ++i) {
    auto* edit = wizard->findChild<TQwEdit*>(fields[i]);
    ASSERT_NE(edit, nullptr) << fields[i];
    EXPECT_TRUE(edit->isVisible()) << fields[i];
    EXPECT_EQ(edit->text().toStdString(), shown[i]) << fields[i];
  }
  // the gravity they stand for: straight down z
  EXPECT_EQ(Model()->nGravity.x, 0.0);
  EXPECT_EQ(Model()->nGravity.y, 0.0);
  EXPECT_LT(Model()->nGravity.z, 0.0);
  EXPECT_FALSE(Model()->fModified);
}

// an existing models folder is taken as it is, its models kept
TEST_F(NewModelFolder, AnExistingModelsFolderIsKept) {
  const fs::path models = fs::path(home.dir.path) / "My models";
  fs::create_directories(models / "Crank");
  std::ofstream(models / "Crank" / "input.dat") << "with main; version=70 ;\r\n";
  Key(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(Model()->NewCreated);
  EXPECT_EQ(Model()->fPath, models.string());
  EXPECT_TRUE(fs::exists(models / "Crank" / "input.dat"));
}

}  // namespace QW_UNIT
}  // namespace new_model_folder
}  // namespace qw::test
