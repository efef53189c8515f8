// The page of the model as a whole: the gravity direction, the
// characteristic size and the view settings reach the model, its saved text
// and the input view at once; a refused gravity text keeps the old one; a
// point picked in sensor mode becomes a named sensor.
#include <QColorDialog>
#include <QTimer>
#include <QToolButton>
#include <QAction>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QToolButton>

#include "foundation/forms/qw_edit.h"
#include "input/forms/object_parameters_form.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/expression_checks.h"
#include "model/mbs_object.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

// Works the page shown for the top node of the tree through simulated input and checks that each
// change arrives in the model's fields and, for most settings, in its saved text. ObjectWizard
// opens the FourBar model, selects that node, records the messages and answers them with mrYes.
// The tests build their own wizards, so changes do not carry over from one test to the next, but
// steps inside a test often build on earlier ones.
struct ObjectWizard : OpenWizard {
  GuiLogCapture log;
  std::vector<std::string> asked;
  ObjectWizard() : OpenWizard("FourBar") {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      asked.push_back(r.Msg);
      return mrYes;
    };
    Click(Tree()->topLevelItem(0));
  }
  // Removes the handler while asked still exists, since the handler writes to it through the
  // captured this.
  ~ObjectWizard() { foundation::Services().MessageBox = nullptr; }
  TObjParamForm* Form() const { return dynamic_cast<TObjParamForm*>(wizard->ActiveForm()); }
  static void TypeIntoSpin(QAbstractSpinBox* spin, const std::string& text) {
    // The click gives the box the focus, selecting all makes the keys replace the old value
    // instead of adding to it, and Return commits the number.
    QTest::mouseClick(spin, Qt::LeftButton);
    spin->selectAll();
    QTest::keyClicks(spin, QString::fromStdString(text));
    QTest::keyClick(spin, Qt::Key_Return);
    QApplication::processEvents();
  }
};

// A plain search in the whole text. Callers pass the closing semicolon too, so size=2; does not
// match size=25;.
bool ObjHolds(const std::string& text, const std::string& s) { return text.find(s) != std::string::npos; }

TEST(ObjectParameters, TheGravityDirectionReachesTheModelAndItsText) {
  struct Case {
    const char* edit;
    size_t axis;
    const char* key;
    const char* typed;
    // The values rest on the fixture's identifiers: lc is 0.2, and mc is 1.5 because -2 * 1.5 =
    // -3.
    double value;
  } cases[] = {{"edGravityX", 0, "gravityx", "lc", 0.2}, {"edGravityY", 1, "gravityy", "-2*mc", -3.0},
               {"edGravityZ", 2, "gravityz", "0.5", 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    ObjectWizard w;
    ASSERT_NE(w.Form(), nullptr);
    auto* edit = w.Find<TQwEdit>(c.edit);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text().toStdString(), w.model->Gravitation[c.axis]);
    OpenWizard::TypeInto(edit, c.typed);
    EXPECT_EQ(w.model->Gravitation[c.axis], c.typed);
    // nGravity counts the axes from 1 while Gravitation counts from 0, hence the + 1. The field
    // keeps the typed expression and nGravity gives its value.
    EXPECT_DOUBLE_EQ(w.model->nGravity(static_cast<int>(c.axis) + 1), c.value);
    EXPECT_TRUE(ObjHolds(w.Text(), std::string(c.key) + "=" + c.typed + ";")) << w.Text();
    EXPECT_TRUE(w.model->fModified);
    TQWCADObject back;
    ASSERT_TRUE(back.ReadFromString(w.Text()));
    EXPECT_EQ(back.Gravitation[c.axis], c.typed);
  }
  // a refused text: the check's message, the model unchanged
  ObjectWizard w;
  w.asked.clear();
  int32_t pos = 0;
  // The check is called directly first to learn its message, so the test need not repeat the
  // wording; the edit must then give the same one.
  EXPECT_FALSE(VerifyExpression("lc*+1", etConstant, w.model.get(), true, pos));
  // Resets the shared flag, so that the direct call cannot influence the typing below.
  InputError = false;
  ASSERT_FALSE(w.asked.empty());
  const std::string expected = w.asked.back();
  w.asked.clear();
  const std::string before = w.Text();
  OpenWizard::TypeInto(w.Find<TQwEdit>("edGravityY"), "lc*+1");
  ASSERT_FALSE(w.asked.empty());
  EXPECT_EQ(w.asked.front(), expected);
  EXPECT_EQ(w.Text(), before);
}

TEST(ObjectParameters, TheSizeAndTheSettingsReachTheModelAndItsText) {
  ObjectWizard w;
  TObjParamForm* f = w.Form();
  ASSERT_NE(f, nullptr);
  // doubling the size doubles the linear increment
  const double increment = w.model->LinearIncrement;
  // Typing 2 is a doubling only because the fixture starts with size 1; the expected factor for
  // the increment depends on that.
  ObjectWizard::TypeIntoSpin(f->seObjectSize, "2");
  EXPECT_DOUBLE_EQ(w.model->fObjectSize, 2.0);
  EXPECT_NEAR(w.model->LinearIncrement, 2 * increment, 1e-12);
  // The tolerance is wider than for the model's value because a spin box rounds to its number of
  // decimals.
  EXPECT_NEAR(f->seLinearIncrement->value(), 2 * increment, 1e-7);
  EXPECT_TRUE(ObjHolds(w.Text(), "size=2;")) << w.Text();
  EXPECT_TRUE(w.model->fModified);
  // the increments
  ObjectWizard::TypeIntoSpin(f->seAngleIncrement, "15");
  EXPECT_DOUBLE_EQ(w.model->AngleIncrement, 15.0);
  // the colours, the threshold and the rotation style in the model's text
  f->SetBackgroundColor(0x00FF00);
  // Green sits in the middle byte, so 0x00FF00 is saved as 65280; red sits in the low byte, so
  // 0x0000FF below is saved as 255.
  EXPECT_TRUE(ObjHolds(w.Text(), "bkgcolor=65280;")) << w.Text();
  f->SetGridColor(0x0000FF);
  EXPECT_TRUE(ObjHolds(w.Text(), "gridcolor=255;"));
  ObjectWizard::TypeIntoSpin(f->seSensitivityThreshold, "12");
  // The box holds percent and the model a fraction: 12 becomes 0.12, saved with three decimals as
  // 0.120.
  EXPECT_DOUBLE_EQ(w.model->SensitivityThreshold, 0.12);
  EXPECT_TRUE(ObjHolds(w.Text(), "sensitivity_threshold=0.120;")) << w.Text();
  QRadioButton* sphere = f->rgMouseRStyleItems[3];
  // The click goes 8 pixels from the left edge, onto the round mark, because a radio button
  // ignores clicks beside its mark and label.
  QTest::mouseClick(sphere, Qt::LeftButton, {}, QPoint(8, sphere->height() / 2));
  EXPECT_EQ(w.model->fMouseRotationStyle, mrsSphere);
  // the defaults, all three at once
  f->N5->trigger();
  // Both colours were changed above, so these values show that the action really resets them.
  EXPECT_EQ(w.model->FBackGroundColor, 16777215);
  EXPECT_EQ(w.model->FGridColor, 16448);
  EXPECT_EQ(f->tbAxeSaturation->value(), 100);
  // a size below 1e-20 is refused: the edit shows 1 and nothing changes
  f->seObjectSize->setMinimum(0.0);
  f->seObjectSize->setValue(0.0);
  f->SpinEditChanged(f->seObjectSize);
  EXPECT_DOUBLE_EQ(f->seObjectSize->value(), 1.0);
  EXPECT_DOUBLE_EQ(w.model->fObjectSize, 2.0);
}

// a click on a colour shape opens the colour dialog at the shape's colour;
// OK takes the chosen colour (red low byte in the model), Cancel keeps it
TEST(ObjectParameters, TheColourShapesOpenTheColourDialog) {
  // The cases share this wizard and run in order: the Cancel case expects the initial grid colour
  // 16448, so it must come before the case that sets 255.
  ObjectWizard w;
  TObjParamForm* f = w.Form();
  ASSERT_NE(f, nullptr);
  struct Case {
    QToolButton* shape;
    bool ok;
    int32_t* field;
    int32_t expected;
    const char* key;
  } cases[] = {
      {f->shBackgroundColor, true, &w.model->FBackGroundColor, 0x563412, "bkgcolor=5649426;"},
      {f->shGridColor, false, &w.model->FGridColor, 16448, "gridcolor=16448;"},
      {f->shGridColor, true, &w.model->FGridColor, 0x0000FF, "gridcolor=255;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Splits the model's number into red, green and blue from the low byte up: 16448 is 0x4040,
    // which gives (64, 64, 0).
    const QColor start = QColor(*c.field & 0xFF, (*c.field >> 8) & 0xFF, (*c.field >> 16) & 0xFF);
    QColor shown;
    QTimer poll;
    poll.setInterval(20);
    // The click below does not return while the modal dialog is open, so a timer has to find the
    // dialog and answer it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) return;
      poll.stop();
      shown = dialog->currentColor();
      if (c.ok) {
        dialog->setCurrentColor(QColor(c.expected & 0xFF, (c.expected >> 8) & 0xFF, (c.expected >> 16) & 0xFF));
        dialog->accept();
      } else {
        dialog->reject();
      }
    });
    poll.start();
    QTest::mouseClick(c.shape, Qt::LeftButton);
    // Also ends the polling when no dialog came up; shown is then still an invalid colour and the
    // next check fails.
    poll.stop();
    EXPECT_EQ(shown, start);
    EXPECT_EQ(*c.field, c.expected);
    EXPECT_TRUE(ObjHolds(w.Text(), c.key)) << w.Text();
    EXPECT_EQ(c.shape->property("Color").toInt(), c.expected);
  }
}

TEST(ObjectParameters, APointPickedInSensorModeBecomesANamedSensor) {
  ObjectWizard w;
  TObjParamForm* f = w.Form();
  f->PageControl1->setCurrentWidget(f->tsSensors);
  EXPECT_FALSE(f->sgSensors->isVisible());
  QTest::mouseClick(f->btnFromImage1, Qt::LeftButton);
  EXPECT_EQ(f->fMouseMode, 1);
  TBody* crank = w.model->BodyList[0];
  auto p = std::make_unique<TQW3DPoint>(w.model.get());
  p->SetParent(crank);
  p->SetCoordExpression(1, "lc");
  p->SetCoordExpression(2, "0");
  p->SetCoordExpression(3, "0.1");
  // The raw pointer is taken before the move, which leaves p empty; the body's list owns the point
  // afterwards.
  TQW3DPoint* raw = p.get();
  crank->Points.Add(std::move(p));
  f->GetPointFromGO(raw);
  ASSERT_EQ(w.model->Sensors.Count(), 1);
  EXPECT_EQ(w.model->Sensors[0]->GetName(), GetResText(40173) + "1");
  EXPECT_EQ(w.model->Sensors[0]->GetCoordExpression(1), "lc");
  // The mode falls back from 1 to -1 after one point, so a further sensor needs another press of
  // the button.
  EXPECT_EQ(f->fMouseMode, -1);
  ASSERT_EQ(f->sgSensors->rowCount(), 1);
  // The column shows the body's name and the coordinate expressions as written, so lc appears and
  // not its value.
  EXPECT_EQ(f->sgSensors->item(0, 1)->text().toStdString(), "Crank \\ lc : 0 : 0.1");
  // the name column renames the sensor, the delete button removes it
  f->sgSensors->item(0, 0)->setText("Tip");
  EXPECT_EQ(w.model->Sensors[0]->GetName(), "Tip");
  // The delete button works on the current row, so a cell is made current first.
  f->sgSensors->setCurrentCell(0, 0);
  QTest::mouseClick(f->btnDeletePoint, Qt::LeftButton);
  EXPECT_EQ(w.model->Sensors.Count(), 0);
}

}  // namespace
}  // namespace qw::test
