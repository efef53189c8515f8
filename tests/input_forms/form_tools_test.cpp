// The shared tools of the editor forms: the identifier pop-up of expression
// edits, function-name edits, spin edits, labels that focus their control
// and the one-column layout.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/forms/qw_edit.h"
#include "foundation/text_utils.h"
#include "input/forms/data_form.h"
#include "model/bodies/body.h"
#include "model/forms/identifier_window.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "modeltext/error_code_messages.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace QW_UNIT {

class FormToolsTest : public ::testing::Test {
 protected:
  GuiLogCapture log;
};

TEST_F(FormToolsTest, TheIdentifierPopupListsTheExpressionsIdentifiersOnly) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
  };
  // the run's variables t, x, v, p, p1, p2 (either letter case) are no identifiers
  for (const Case& c : {Case{"mc", {"mc"}}, Case{"lc*t + X - v + p + P2 + p1*mc", {"lc", "mc"}},
                        Case{"2*t", {}}, Case{"", {}}, Case{"\"lc\" + k1", {"k1"}}}) {
    std::vector<std::string> got = TDataForm::IdentifierNames(c.text);
    for (std::string& n : got) n = LowerCase(n);
    EXPECT_EQ(got, c.names) << c.text;
  }
}

TEST_F(FormToolsTest, ARightClickOnAnExpressionShowsItsIdentifiersAndOneOpensInTheList) {
  OpenWizard w("FourBar");
  w.Click(w.Node(3, "Crank"));
  auto* mass = w.Find<TQwEdit>("edMass");
  ASSERT_NE(mass, nullptr);
  ASSERT_EQ(mass->text().toStdString(), "mc");
  QTest::mouseClick(mass, Qt::RightButton);
  QApplication::processEvents();
  // the mass edit belongs to the rigid-body form embedded in the body editor
  auto* form = w.wizard->findChild<TDataForm*>("RigidBodyForm");
  ASSERT_NE(form, nullptr);
  ASSERT_NE(form->PopUpMenu, nullptr);
  ASSERT_TRUE(form->PopUpMenu->isVisible());
  ASSERT_EQ(form->PopUpMenu->actions().size(), 1);
  QAction* item = form->PopUpMenu->actions()[0];
  EXPECT_EQ(item->text().toStdString(), GetResText(1383));
  QMenu* names = item->menu();
  ASSERT_NE(names, nullptr);
  // the sub-menu opens on a click on its item, then the identifier is chosen
  QTest::mouseClick(form->PopUpMenu, Qt::LeftButton, {}, form->PopUpMenu->actionGeometry(item).center());
  ASSERT_TRUE(QTest::qWaitFor([names] { return names->isVisible(); }, 2000));
  ASSERT_EQ(names->actions().size(), 1);
  EXPECT_EQ(LowerCase(names->actions()[0]->text().toStdString()), "mc");
  QTest::mouseClick(names, Qt::LeftButton, {}, names->actionGeometry(names->actions()[0]).center());
  QApplication::processEvents();
  TIdentifier* shown = w.wizard->LIdentifierForm->SelectedIdentifier();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Name, "mc");
  // the text is not the edit's own menu's: it stays
  EXPECT_EQ(mass->text().toStdString(), "mc");

  // an expression without identifiers gives no menu
  form->PopUpMenu->hide();
  OpenWizard::TypeInto(mass, "2.5");
  QTest::mouseClick(mass, Qt::RightButton);
  QApplication::processEvents();
  EXPECT_TRUE(form->PopUpMenu == nullptr || !form->PopUpMenu->isVisible());
}

// a form with a function-name edit, a spin edit and labels
class TToolsForm : public TDataForm {
 public:
  explicit TToolsForm(TWizardForm* w) : TDataForm(w) {
    auto* layout = new QVBoxLayout(PanelData);
    LabelFunctionName = new QLabel("Function", PanelData);
    LabelFunctionName->setObjectName("LabeledFunctionName");
    edFunctionName = new QLineEdit(PanelData);
    edFunctionName->setObjectName("edFunctionName");
    edAngle = new QDoubleSpinBox(PanelData);
    edAngle->setObjectName("edAngle");
    edAngle->setRange(-1000, 1000);
    other = new QLineEdit(PanelData);
    other->setObjectName("other");
    // a name column, a numeric column and a column of time functions below a fixed row
    grid = new QTableWidget(3, 3, PanelData);
    grid->setObjectName("sgValues");
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) grid->setItem(r, c, new QTableWidgetItem(r == 0 ? "head" : ""));
    ModifiedCell.NumericCols.set(1);
    ModifiedCell.ExprTypes = {etExprNoType, etExprNoType, etTimeFunction};
    FonApplyConstSTringGridData = [this] { ++gridApplied; };
    for (QWidget* c : std::initializer_list<QWidget*>{LabelFunctionName, edFunctionName, edAngle, other, grid})
      layout->addWidget(c);
    BindConstStringGrid(grid, 1);
    BindLabel(LabelFunctionName);
    BindFunctionNameEdit(edFunctionName, [this](const std::string& n) { applied.push_back(n); });
    BindSpinEdit(edAngle, true);
  }
  void SpinEditChanged(QAbstractSpinBox*) override { spins.push_back(SpinEntered); }
  QLabel* LabelFunctionName;
  QLineEdit* edFunctionName;
  QDoubleSpinBox* edAngle;
  QLineEdit* other;
  QTableWidget* grid;
  int gridApplied = 0;
  std::vector<std::string> applied;
  std::vector<bool> spins;
};

struct ToolsWindow {
  explicit ToolsWindow(OpenWizard& w) {
    form = new TToolsForm(w.wizard.get());
    form->ReplaceCurrentData(w.model->BodyList[0]);
    form->PanelData->setParent(&host);
    host.setLayout(new QVBoxLayout);
    host.layout()->addWidget(form->PanelData);
    host.resize(400, 400);
    EXPECT_TRUE(ShowActive(host));
  }
  ~ToolsWindow() {
    form->PanelData->setParent(form);
    delete form;
  }
  QWidget host;
  TToolsForm* form;
};

TEST_F(FormToolsTest, AFunctionNameMustBeANameAndNoReservedWord) {
  OpenWizard w("FourBar");
  ToolsWindow t(w);
  QLineEdit* edit = t.form->edFunctionName;
  struct Case {
    const char* text;
    bool ok;
  };
  for (const Case c : {Case{"2abc", false}, Case{"Begin", false}, Case{"a b", false}, Case{"", false},
                       Case{"speed_1", true}, Case{"_Drive", true}}) {
    SCOPED_TRACE(c.text);
    log.lines.clear();
    const size_t before = t.form->applied.size();
    edit->setFocus();
    edit->setText(c.text);
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(InputError, !c.ok);
    EXPECT_EQ(t.form->applied.size(), before + (c.ok ? 1 : 0));
    if (c.ok) {
      EXPECT_EQ(t.form->applied.back(), c.text);
      EXPECT_TRUE(log.lines.empty());
    } else {
      ASSERT_FALSE(log.lines.empty());
      EXPECT_NE(log.lines.back().find(FormatOneString(GetResText(212), c.text)), std::string::npos) << log.lines.back();
    }
  }
  // the same name again writes nothing; leaving the edit checks it too
  const size_t n = t.form->applied.size();
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(t.form->applied.size(), n);
  edit->setText("9lives");
  t.form->other->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(InputError);
  EXPECT_EQ(t.form->applied.size(), n);
  // a refused name takes the focus back
  EXPECT_TRUE(edit->hasFocus());
  InputError = false;
}

TEST_F(FormToolsTest, ASpinEditWritesOnEnterOrLeavingItNotWhileSpinning) {
  OpenWizard w("FourBar");
  ToolsWindow t(w);
  QDoubleSpinBox* spin = t.form->edAngle;
  QTest::mouseClick(spin, Qt::LeftButton);
  spin->setFocus();
  QApplication::processEvents();
  // the step is the model's angle increment
  EXPECT_DOUBLE_EQ(spin->singleStep(), w.model->AngleIncrement);
  QTest::keyClick(spin, Qt::Key_Up);
  QTest::keyClick(spin, Qt::Key_Up);
  EXPECT_DOUBLE_EQ(spin->value(), 2 * w.model->AngleIncrement);
  EXPECT_TRUE(t.form->spins.empty());
  QTest::keyClick(spin, Qt::Key_Return);
  EXPECT_EQ(t.form->spins, (std::vector<bool>{true}));
  EXPECT_FALSE(t.form->SpinEntered);
  t.form->other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(t.form->spins, (std::vector<bool>{true, true}));
  // while the form is filled nothing is written
  t.form->NewDataInit = true;
  spin->setFocus();
  t.form->other->setFocus();
  QApplication::processEvents();
  t.form->NewDataInit = false;
  EXPECT_EQ(t.form->spins.size(), 2u);
}

TEST_F(FormToolsTest, ALabelGivesTheFocusToTheControlItNames) {
  OpenWizard w("FourBar");
  ToolsWindow t(w);
  t.form->other->setFocus();
  QTest::mouseClick(t.form->LabelFunctionName, Qt::LeftButton);
  EXPECT_TRUE(t.form->edFunctionName->hasFocus());
  // a hidden control, or a label of five characters, gives none
  t.form->other->setFocus();
  t.form->edFunctionName->hide();
  QTest::mouseClick(t.form->LabelFunctionName, Qt::LeftButton);
  EXPECT_TRUE(t.form->other->hasFocus());
  t.form->edFunctionName->show();
  t.form->LabelFunctionName->setObjectName("Label");
  QTest::mouseClick(t.form->LabelFunctionName, Qt::LeftButton);
  EXPECT_TRUE(t.form->other->hasFocus());
}

// types a text into a grid cell: a click, the text, Enter
void TypeCell(QTableWidget* grid, int row, int col, const std::string& text) {
  QTableWidgetItem* item = grid->item(row, col);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(item).center());
  grid->editItem(item);
  QApplication::processEvents();
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, QString::fromStdString(text));
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
}

TEST_F(FormToolsTest, AnIdentifierGridChecksTheCellItLeaves) {
  OpenWizard w("FourBar");
  ToolsWindow t(w);
  QTableWidget* grid = t.form->grid;
  // an expression of the model's identifiers passes and is applied
  TypeCell(grid, 1, 1, "mc*2");
  EXPECT_EQ(t.form->gridApplied, 1);
  EXPECT_FALSE(t.form->ModifiedCell.cModified);
  // a broken one says why and keeps the cell, whatever is clicked next
  log.lines.clear();
  TypeCell(grid, 2, 1, "2*(");
  EXPECT_EQ(t.form->gridApplied, 1);
  EXPECT_FALSE(log.lines.empty());
  EXPECT_TRUE(t.form->ModifiedCell.cModified);
  EXPECT_EQ(grid->currentRow(), 2);
  EXPECT_EQ(grid->currentColumn(), 1);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(1, 0)).center());
  QApplication::processEvents();
  EXPECT_EQ(grid->currentRow(), 2);
  EXPECT_EQ(grid->currentColumn(), 1);
  // mended, it passes
  TypeCell(grid, 2, 1, "3");
  EXPECT_EQ(t.form->gridApplied, 2);
  // a name column takes any text; the fixed row is never checked
  TypeCell(grid, 1, 0, "2*(");
  EXPECT_EQ(t.form->gridApplied, 3);

  // hints: the value of an expression of the numeric column, nothing for a number, else the text
  EXPECT_EQ(t.form->ConstStringGridCellHint(grid, 1, 1), GetResText(335) + " = 3");
  EXPECT_EQ(t.form->ConstStringGridCellHint(grid, 2, 1), "");
  EXPECT_DOUBLE_EQ(t.form->ModifiedCell.Value, 3.0);
  EXPECT_EQ(t.form->ConstStringGridCellHint(grid, 1, 0), "2*(");
  EXPECT_EQ(t.form->ConstStringGridCellHint(grid, 0, 1), "");
  EXPECT_EQ(t.form->ConstStringGridCellHint(grid, 1, 2), "");
}

TEST_F(FormToolsTest, OneColumnLayouts) {
  QWidget panel;
  panel.resize(300, 200);
  auto* a = new QLineEdit(&panel);
  auto* b = new QComboBox(&panel);
  auto* label = new QLabel("x", &panel);
  auto* group = new QGroupBox(&panel);
  group->setGeometry(0, 50, 200, 100);
  auto* inner = new QDoubleSpinBox(group);
  label->setGeometry(10, 0, 30, 20);
  // mode 0 from 4, width W - 7; mode 1 from the first control's left
  TDataForm::AlignVert(300, 0, {a, b});
  EXPECT_EQ(a->geometry().left(), 4);
  EXPECT_EQ(a->width(), 293);
  EXPECT_EQ(b->geometry().left(), 4);
  EXPECT_EQ(b->width(), 293);
  a->setGeometry(50, 0, 10, 20);
  TDataForm::AlignVert(300, 1, {a, b, nullptr, label});
  EXPECT_EQ(a->x(), 50);
  EXPECT_EQ(a->width(), 247);
  EXPECT_EQ(b->x(), 50);
  EXPECT_EQ(label->x(), 10);  // after the first missing control nothing moves
  // too narrow: nothing moves
  TDataForm::AlignVert(5, 0, {a});
  EXPECT_EQ(a->width(), 247);

  // the edits of the panel and of its group boxes; labels stay
  TDataForm::AlignCol1(&panel, nullptr, 0, 0);
  const int w = panel.contentsRect().width();
  EXPECT_EQ(a->x(), 4);
  EXPECT_EQ(a->width(), w - 7);
  EXPECT_EQ(b->width(), w - 7);
  EXPECT_EQ(inner->x(), 4);
  EXPECT_EQ(inner->width(), group->contentsRect().width() - 7);  // the group's own width
  EXPECT_EQ(label->x(), 10);
  EXPECT_EQ(label->width(), 30);
}

TEST_F(FormToolsTest, TheHelpersOfConcreteForms) {
  OpenWizard w("FourBar");
  w.Click(w.Node(3, "Crank"));
  TDataForm* form = w.wizard->ActiveForm();
  QComboBox combo;
  TDataForm::AddComboItems(&combo, w.wizard->ElementLists[3], "none");
  auto items = [&combo] {
    std::vector<std::string> r;
    for (int i = 0; i < combo.count(); ++i) r.push_back(combo.itemText(i).toStdString());
    return r;
  };
  EXPECT_EQ(items(), (std::vector<std::string>{"none", "Crank", "Coupler", "Rocker"}));
  TDataForm::AddComboItems(&combo, w.wizard->ElementLists[4], "");
  EXPECT_EQ(items(), (std::vector<std::string>{"Drive", "Pin", "Knee", "Pivot"}));
  TDataForm::AddComboFirstBody(&combo, {"A"});
  EXPECT_EQ(items(), (std::vector<std::string>{"Base0", "A"}));
  TDataForm::AddComboSecondBody(&combo, {"A"});
  EXPECT_EQ(items(), (std::vector<std::string>{"External", "Base0", "A"}));
  EXPECT_EQ(form->GetMBSOwner(), w.model.get());
  EXPECT_FALSE(form->OwnerDeleting());

  // a pending expression is stored before the tab changes
  auto* mass = w.Find<TQwEdit>("edMass");
  OpenWizard::TypeInto(mass, "3", false);
  EXPECT_EQ(TDataForm::FocusedControl(form->PanelData), mass);
  EXPECT_EQ(w.model->BodyList[0]->GetMassBody(), "mc");
  form->DoTabChanging();
  EXPECT_EQ(w.model->BodyList[0]->GetMassBody(), "3");
}

}  // namespace QW_UNIT
}  // namespace qw::test
