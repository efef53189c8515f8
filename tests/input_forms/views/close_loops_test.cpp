// The input view's "close loops" button: a loop that closes is reported as
// closed; a loop that cannot close is reported and the list of the joints
// with their residuals opens, where a click on a joint makes it current.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_object.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/joint_residual_form.h"
#include "input/forms/qw_wizard_form.h"
#include "model/joints/joint.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "tests/input_forms/views/view_wizard.h"

namespace qw::test {
namespace QW_UNIT {

struct ResidualsSeen {
  bool stop = false;  // the click is over: stop watching
  bool shown = false;
  std::vector<std::string> joints, residuals;
  std::string clicked;
};

// watches for the residual list while the button's click runs; reads it and
// clicks the first joint's row
void WatchForResiduals(std::shared_ptr<ResidualsSeen> Seen, int Tries = 100) {
  QTimer::singleShot(10, qApp, [Seen, Tries] {
    if (Seen->stop) return;
    auto* f = qobject_cast<TJointResidulaForm*>(QApplication::activeModalWidget());
    if (!f) {
      if (Tries > 0) WatchForResiduals(Seen, Tries - 1);
      return;
    }
    Seen->shown = true;
    for (int r = 1; r < f->Grid->rowCount(); ++r) {
      Seen->joints.push_back(f->Grid->item(r, 0)->text().toStdString());
      Seen->residuals.push_back(f->Grid->item(r, 1)->text().toStdString());
    }
    if (f->Grid->rowCount() < 2) {
      f->Button1->click();
      return;
    }
    Seen->clicked = Seen->joints[0];
    QTest::mouseClick(f->Grid->viewport(), Qt::LeftButton, {}, f->Grid->visualItemRect(f->Grid->item(1, 0)).center());
  });
}

TEST(CloseLoops, AnOpenLoopListsItsJointsResidualsAndAClosedOneSaysSo) {
  struct Case {
    const char* name;
    double knee;  // the coupler's length; the four-bar closes for 0.6
    bool closes;
  };
  for (const Case& c : {Case{"parallelogram", 0.6, true}, Case{"coupler too long", 5.0, false}}) {
    SCOPED_TRACE(c.name);
    GuiLogCapture log;
    TempDir dir{"qwcloseloops"};
    const std::string folder = dir.path + "/FourBar";
    std::filesystem::copy(std::string(QW_TEST_FIXTURES) + "/FourBar", folder, std::filesystem::copy_options::recursive);
    std::string text = ReadFile(folder + "/input.dat");
    const size_t knee = text.find("ex=0.6", text.find("name=\"Knee\""));
    ASSERT_NE(knee, std::string::npos);
    text.replace(knee, 6, "ex=" + std::to_string(c.knee));
    WriteFile(folder + "/input.dat", text);
    auto model = std::make_unique<TQWCADObject>();
    ASSERT_TRUE(model->ReadFromFile(folder));
    model->CalcSystemPosition(false);
    std::vector<std::string> said;
    foundation::Services().MessageBox = [&said](const TMessageRequest& r, bool&) {
      said.push_back(r.Msg);
      return mrOk;
    };
    TInpAnimationWindow* view = nullptr;
    {
      std::unique_ptr<TQWWizardForm> wizard = ShownInputWizard(model.get(), view);
      ASSERT_NE(view, nullptr);
      // wide enough for the whole tool bar
      wizard->resize(1800, 900);
      QApplication::processEvents();
      auto* loops = view->findChild<QAction*>("tbtnCloseLoops");
      ASSERT_NE(loops, nullptr);
      QToolButton* button = nullptr;
      for (QObject* o : loops->associatedObjects())
        if (auto* b = qobject_cast<QToolButton*>(o)) button = b;
      ASSERT_NE(button, nullptr);
      ASSERT_TRUE(QTest::qWaitFor([button] { return button->isVisible(); }, 2000));
      auto watched = std::make_shared<ResidualsSeen>();
      const ResidualsSeen& seen = *watched;
      WatchForResiduals(watched);
      QTest::mouseClick(button, Qt::LeftButton);
      QApplication::processEvents();
      QTest::qWait(30);
      watched->stop = true;
      ASSERT_EQ(said.size(), 1u);
      EXPECT_EQ(said[0], GetResText(c.closes ? 1288 : 977));
      EXPECT_EQ(seen.shown, !c.closes);
      if (!c.closes) {
        // the cut joint with a residual of the size of the gap, and the click made it current
        ASSERT_EQ(seen.joints.size(), 1u);
        auto* cut = dynamic_cast<TJoint*>(model->fActiveElement);
        ASSERT_NE(cut, nullptr);
        EXPECT_EQ(cut->GetFullName(), seen.joints[0]);
        EXPECT_TRUE(cut->NeedConstraint());
        EXPECT_GT(std::stod(seen.residuals[0]), 1e-3) << seen.residuals[0];
      }
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
      EXPECT_TRUE(view->findChildren<TJointResidulaForm*>().isEmpty());
      wizard.reset();
    }
    foundation::Services().MessageBox = nullptr;
    QApplication::processEvents();
  }
}

}  // namespace QW_UNIT
}  // namespace qw::test
