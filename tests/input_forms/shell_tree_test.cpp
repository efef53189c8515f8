// The element tree of the wizard: Shift with the cursor keys builds a
// multi-selection, the nodes of subsystems and contacts show their sub-kind,
// and a paste that brought identifiers takes them away again on its undo.
#include <QAbstractButton>
#include <QClipboard>
#include <QDockWidget>
#include <QLayout>
#include <QLineEdit>
#include <QTableWidget>

#include <string>
#include <vector>

#include "graphics/graphic_object.h"
#include "input/forms/element_page_forms.h"
#include "input/forms/wizard_panels.h"
#include "model/bodies/body.h"
#include "model/forms/identifier_dialogs.h"
#include "model/forms/identifier_window.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace QW_UNIT {

// GoogleTest builds a new fixture object for every test, so the captured log starts afresh each
// time. Tests that read a model from a folder print its first line when the reading fails.
class ShellTreeTest : public ::testing::Test {
 protected:
  GuiLogCapture log;
};

// The names are sorted, so a comparison doesn't depend on the order in which nodes joined SelList.
// Expected lists must therefore be in alphabetical order: Crank, Coupler, Rocker in the tree is
// written Coupler, Crank, Rocker.
std::vector<std::string> Selected(const OpenWizard& w) {
  std::vector<std::string> r;
  for (QTreeWidgetItem* n : w.wizard->ExplorerForm->SelList) r.push_back(n->text(0).toStdString());
  std::sort(r.begin(), r.end());
  return r;
}

TEST_F(ShellTreeTest, ShiftWithTheCursorKeysBuildsAMultiSelectionThatDeletesInOneStep) {
  OpenWizard w("FourBar");
  const std::string before = w.Text();
  w.Click(w.Node(3, "Crank"));
  w.Tree()->setFocus();
  QApplication::processEvents();
  // Shift held: the selected element joins, each element reached joins too
  QTest::keyPress(w.Tree(), Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_TRUE(w.wizard->fShiftState);
  EXPECT_EQ(Selected(w), std::vector<std::string>{"Crank"});
  // keyClick presses and releases Down alone; Shift itself stays pressed from the keyPress above
  // until the keyRelease further down, so both steps happen within one selection run.
  QTest::keyClick(w.Tree(), Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(w.Tree(), Qt::Key_Down, Qt::ShiftModifier);
  QApplication::processEvents();
  EXPECT_EQ(Selected(w), (std::vector<std::string>{"Coupler", "Crank", "Rocker"}));
  // Membership in SelList is also visible in the tree, as a bold font on the node.
  EXPECT_TRUE(w.Node(3, "Rocker")->font(0).bold());
  // back up: the node reached leaves it again
  QTest::keyClick(w.Tree(), Qt::Key_Up, Qt::ShiftModifier);
  // Up goes from Rocker to Coupler. Coupler was already selected, so reaching it takes it out,
  // while Rocker, the node just left, stays in.
  EXPECT_EQ(Selected(w), (std::vector<std::string>{"Crank", "Rocker"}));
  QTest::keyRelease(w.Tree(), Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_FALSE(w.wizard->fShiftState);
  // without Shift the cursor keys only move
  QTest::keyClick(w.Tree(), Qt::Key_Down);
  // Releasing Shift ends the mode but keeps the selection, and Delete below relies on that. The
  // cursor is on Rocker by now, yet Crank is deleted too.
  EXPECT_EQ(Selected(w), (std::vector<std::string>{"Crank", "Rocker"}));

  // Counted before the deletion, so that growth by exactly one shows that both bodies share a
  // single record.
  const int records = w.model->UndoList.Count();
  QTest::keyClick(w.Tree(), Qt::Key_Delete);
  QApplication::processEvents();
  EXPECT_EQ(Children(w.Category(3)), std::vector<std::string>{"Coupler"});
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  // The first argument is the number of steps, the second the direction: true undoes, false
  // redoes. One step has to restore both bodies, which the comparison of the whole model text
  // checks.
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), before);
}

TEST_F(ShellTreeTest, LeavingTheTreeEndsMultiSelectionMode) {
  OpenWizard w("FourBar");
  w.Click(w.Node(3, "Crank"));
  w.Tree()->setFocus();
  QTest::keyPress(w.Tree(), Qt::Key_Shift, Qt::ShiftModifier);
  ASSERT_TRUE(w.wizard->fShiftState);
  // the release is lost in another control
  QTest::mouseClick(w.ListForm()->edName, Qt::LeftButton, Qt::ShiftModifier);
  QApplication::processEvents();
  EXPECT_FALSE(w.wizard->fShiftState);
  // Unlike a normal release of Shift, losing the focus to another control also empties the
  // selection.
  EXPECT_TRUE(w.wizard->ExplorerForm->SelList.empty());
  // back in the tree, a plain Down moves without selecting
  w.Tree()->setFocus();
  QTest::keyClick(w.Tree(), Qt::Key_Down);
  EXPECT_TRUE(w.wizard->ExplorerForm->SelList.empty());
}

// images of the input menu by sub-kind: entry s of the kind's type list, s the
// subsystem type or the contact kind (point-plane 0, sphere-plane 1, sphere-sphere 3)
TEST_F(ShellTreeTest, SubsystemAndContactNodesShowTheImageOfTheirSubKind) {
  TempDir dir("qwsubkinds");
  const std::string folder = CopyFixture(dir, "FourBar");
  std::string text = ReadFile(folder + "/input.dat");
  // The block goes in front of the first "with end;". If the fixture had no such text, find would
  // return npos and insert would throw, so the test can't go on with an unchanged model. The three
  // contacts keep their order here, which gives them child indexes 0, 1 and 2 below.
  text.insert(text.find("with end;"),
              "with subs1; name=\"Arm\"; type=mbsincluded; \r\n  ident=arm; \r\nwith main;\r\n"
              "with body1; name=\"Link\"; \r\nwith end;\r\n"
              "with cfrc; name=\"PointOnPlane\"; type=plane_point; bd1=\"Crank\"; bd2=\"Rocker\"; \r\n"
              "with cfrc; name=\"BallOnPlane\"; type=plane_sphere; bd1=\"Crank\"; bd2=\"Rocker\"; \r\n"
              "with cfrc; name=\"TwoBalls\"; type=sphere_sphere; bd1=\"Crank\"; bd2=\"Rocker\"; \r\n");
  WriteFile(folder + "/input.dat", text);
  // The model is declared before the wizard, which is given a pointer to it. Locals are destroyed
  // in reverse order, so the wizard goes first, while its model still exists.
  TQWCADObject model;
  ASSERT_TRUE(model.ReadFromFile(folder)) << (log.lines.empty() ? "" : log.lines.front());
  TQWWizardForm wizard;
  wizard.SetWizardProject(&model);
  ASSERT_TRUE(ShowActive(wizard));
  auto* tree = wizard.findChild<QTreeWidget*>("ObjectView");
  // The image number is read from the node's data under UserRole + 1; tab is the index of the
  // category below the root, i the position of the element in it.
  auto image = [&](int tab, int i) { return tree->topLevelItem(0)->child(tab)->child(i)->data(0, Qt::UserRole + 1).toInt(); };
  struct Case {
    int tab, index;
    const char* name;
    int image;
  };
  // For contacts the image is 97 plus the kind: 97 + 0 = 97, 97 + 1 = 98 and 97 + 3 = 100. The
  // third contact in the tree thus skips 99, which tells an image chosen by kind from one chosen
  // by position.
  const Case cases[] = {
      {1, 0, "Arm", 104},           // included subsystem
      {8, 0, "PointOnPlane", 97},   // point to plane
      {8, 1, "BallOnPlane", 98},    // sphere to plane
      {8, 2, "TwoBalls", 100},      // sphere to sphere: the fourth kind
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // child() returns null for an index out of range, so the count is asserted before the node is
    // dereferenced.
    ASSERT_LT(c.index, tree->topLevelItem(0)->child(c.tab)->childCount());
    EXPECT_EQ(tree->topLevelItem(0)->child(c.tab)->child(c.index)->text(0).toStdString(), c.name);
    EXPECT_EQ(image(c.tab, c.index), c.image);
  }
  // the category nodes keep their own images
  EXPECT_EQ(tree->topLevelItem(0)->child(1)->data(0, Qt::UserRole + 1).toInt(), 47);
  EXPECT_EQ(tree->topLevelItem(0)->child(8)->data(0, Qt::UserRole + 1).toInt(), 53);
}

TEST_F(ShellTreeTest, UndoOfAPasteTakesItsNewIdentifiersAwayAndRedoBringsThemBack) {
  OpenWizard w("FourBar");
  const std::string before = w.Text();
  TIdentifierForm* idents = w.wizard->LIdentifierForm;
  const int rows = idents->StringGrid->rowCount();
  // The body uses both new identifiers, and rw is itself an expression of kw: with kw = 2.5 it is
  // worth 2.5 / 10 = 0.25.
  QGuiApplication::clipboard()->setText(
      "with const;\r\n  cnst=(kw# 2.5# \"wheel mass\");\r\n  cnst=(rw# kw/10);\r\n"
      "with body1; name=\"Wheel\";\r\n  m=kw; ixx=rw; iyy=1; izz=1;\r\n");
  // Set up ahead of the paste, so that a modal dialog opened during that call is accepted from
  // within it.
  test::OnNextModal([](QWidget* d) { qobject_cast<QDialog*>(d)->accept(); });
  const int records = w.model->UndoList.Count();
  ASSERT_GT(w.wizard->DirectComponentAppend(false, "", "Wheel", true), 0);
  ASSERT_NE(w.model->IdentifierList->FindByName("kw"), nullptr);
  ASSERT_NE(w.model->IdentifierList->FindByName("rw"), nullptr);
  // Two identifiers and a body arrive, but one record covers them all, so a single undo has to
  // remove all three.
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);  // one step
  const std::string after = w.Text();
  EXPECT_NE(after.find("kw"), std::string::npos);

  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), before);
  EXPECT_EQ(w.model->IdentifierList->FindByName("kw"), nullptr);
  EXPECT_EQ(w.model->IdentifierList->FindByName("rw"), nullptr);
  // The identifier window has to follow the model: its grid is back to the row count taken before
  // the paste.
  EXPECT_EQ(idents->StringGrid->rowCount(), rows);
  w.wizard->MakeUnDo(1, false);
  EXPECT_EQ(w.Text(), after);
  ASSERT_NE(w.model->IdentifierList->FindByName("rw"), nullptr);
  // The value 0.25 shows that redo restored rw together with the kw it is computed from.
  EXPECT_DOUBLE_EQ(w.model->IdentifierList->FindByName("rw")->GetValue(), 0.25);
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), before);
}

TEST_F(ShellTreeTest, APasteKeepsTheIdentifiersTheModelHadOnItsUndo) {
  OpenWizard w("FourBar");
  const std::string before = w.Text();
  // mc is the model's own; only the new one goes with the undo
  QGuiApplication::clipboard()->setText(
      "with const;\r\n  cnst=(mc# 9);\r\n  cnst=(kw# 2.5);\r\nwith body1; name=\"Wheel\";\r\n  m=mc*kw;\r\n");
  test::OnNextModal([](QWidget* d) { qobject_cast<QDialog*>(d)->accept(); });
  ASSERT_GT(w.wizard->DirectComponentAppend(false, "", "Wheel", true), 0);
  // The clipboard brings mc as 9, but the model's own value of 1.5 wins; the paste doesn't
  // overwrite an identifier that already exists.
  EXPECT_DOUBLE_EQ(w.model->IdentifierList->FindByName("mc")->GetValue(), 1.5);
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), before);
  ASSERT_NE(w.model->IdentifierList->FindByName("mc"), nullptr);
}

// a window without a view keeps the view the model was read with
TEST_F(ShellTreeTest, AWizardWithoutAViewKeepsTheStoredViewAndAddsNone) {
  TempDir dir("qwstoredview");
  const std::string folder = CopyFixture(dir, "FourBar");
  const std::string plain = ReadFile(folder + "/input.dat");
  {
    // First the unchanged fixture: opening a wizard on it must not write view lines into the model
    // text.
    OpenWizard w("FourBar");
    EXPECT_EQ(w.Text().find("  a={"), std::string::npos);
    EXPECT_EQ(w.Text().find("distance="), std::string::npos);
  }
  std::string text = plain;
  // The same fixture with a view placed before its constants. The checks below look for these
  // lines character for character, so the numbers must also be written back in the same form.
  text.insert(text.find("with const;"), "  a={0 1 0 -1 0 0 0 0 1};\n  target={0.5 0 -2};\n  distance=7.5;\n");
  WriteFile(folder + "/input.dat", text);
  TQWCADObject model;
  ASSERT_TRUE(model.ReadFromFile(folder)) << (log.lines.empty() ? "" : log.lines.front());
  TQWWizardForm wizard;
  wizard.SetWizardProject(&model);
  // The text is taken after the wizard has received the model, so a view overwritten by that call
  // would show up here.
  const std::string saved = model.SaveToString();
  EXPECT_NE(saved.find("  a={0 1 0 -1 0 0 0 0 1};"), std::string::npos) << saved;
  EXPECT_NE(saved.find("  target={0.5 0 -2};"), std::string::npos) << saved;
  EXPECT_NE(saved.find("  distance=7.5;"), std::string::npos) << saved;
}

// a drag of a tree node from one node to another, as a person makes it
void DragNode(QTreeWidget* tree, QTreeWidgetItem* from, QTreeWidgetItem* to) {
  QWidget* vp = tree->viewport();
  tree->scrollToItem(from);
  // Taken after the scrolling, which shifts the nodes. visualItemRect gives viewport coordinates,
  // hence the mouse events go to the viewport and not to the tree.
  const QPoint a = tree->visualItemRect(from).center(), b = tree->visualItemRect(to).center();
  QTest::mouseClick(vp, Qt::LeftButton, {}, a);  // the node selected first
  QTest::mousePress(vp, Qt::LeftButton, {}, a);
  // A short first move of six pixels towards the target, down or up as needed, so that the drag
  // doesn't consist of one jump to the end point.
  QTest::mouseMove(vp, a + QPoint(0, b.y() > a.y() ? 6 : -6));
  QTest::mouseMove(vp, b);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, b);
  QApplication::processEvents();
}

TEST_F(ShellTreeTest, AnImageMovedInTheTreeIsOneUndoStepAndItsUsersFollowIt) {
  TempDir dir("qwimagemove");
  TQWCADObject model;
  ASSERT_TRUE(model.ReadFromFile(CopyFixture(dir, "FourBar")));
  for (const char* name : {"Box", "Ball", "Plate"}) {
    auto go = std::make_unique<TGraphicObject>(&model);
    go->SetName(name);
    // release() gives up the derived pointer and the new unique_ptr to the base takes it over, so
    // the list ends up as the owner.
    model.GOList.Add(std::unique_ptr<TCustomGraphicObject>(go.release()));
  }
  // Both pointers are used again after undo and redo, so the test counts on the body objects
  // staying in place while the images move.
  TBody* crank = model.BodyList[0];
  TBody* rocker = model.BodyList[2];
  crank->fGoIndex = 0;   // Box
  rocker->fGoIndex = 1;  // Ball
  TQWWizardForm wizard;
  // DragNode scrolls to the source node only; the window must be large enough for the target to be
  // in view as well.
  wizard.resize(1000, 700);
  wizard.SetWizardProject(&model);
  ASSERT_TRUE(ShowActive(wizard));
  auto* tree = wizard.findChild<QTreeWidget*>("ObjectView");
  QTreeWidgetItem* images = tree->topLevelItem(0)->child(2);
  ASSERT_EQ(Children(images), (std::vector<std::string>{"Box", "Ball", "Plate"}));
  const std::string before = model.SaveToString();
  const int records = model.UndoList.Count();

  DragNode(tree, images->child(0), images->child(2));
  // Box, dropped on the last node, lands behind it. Bodies refer to images by index, so the
  // indexes must change along with the list: Crank goes from 0 to 2 and Rocker from 1 to 0.
  ASSERT_EQ(Children(images), (std::vector<std::string>{"Ball", "Plate", "Box"}));
  EXPECT_EQ(model.GOList[2]->GetName(), "Box");
  // the bodies still show their own images
  EXPECT_EQ(model.GOList[crank->fGoIndex]->GetName(), "Box");
  EXPECT_EQ(model.GOList[rocker->fGoIndex]->GetName(), "Ball");
  EXPECT_EQ(model.UndoList.Count(), records + 1);
  const std::string after = model.SaveToString();
  EXPECT_NE(after, before);

  wizard.MakeUnDo(1, true);
  EXPECT_EQ(model.SaveToString(), before);
  EXPECT_EQ(Children(images), (std::vector<std::string>{"Box", "Ball", "Plate"}));
  // Undo must also put the old indexes back; restoring the list order alone would leave Crank
  // pointing at Plate.
  EXPECT_EQ(crank->fGoIndex, 0);
  EXPECT_EQ(rocker->fGoIndex, 1);
  wizard.MakeUnDo(1, false);
  EXPECT_EQ(model.SaveToString(), after);
  EXPECT_EQ(Children(images), (std::vector<std::string>{"Ball", "Plate", "Box"}));
  EXPECT_EQ(model.GOList[crank->fGoIndex]->GetName(), "Box");
  wizard.MakeUnDo(1, true);
  EXPECT_EQ(model.SaveToString(), before);
}

// the bodies' page with a grid of the mass (row 1) and the inertia ixx (row 2)
class TBodyGridForm : public TElementListForm {
 public:
  explicit TBodyGridForm(TWizardForm* w) : TElementListForm(w, {}) {
    StdName = "Body";
    Grid = new QTableWidget(3, 2, PanelForData);
    Grid->setObjectName("sgInertia");
    // The undo record's hint starts with this tooltip, as the grid test below checks.
    Grid->setToolTip("Mass and inertia");
    PanelForData->layout()->addWidget(Grid);
    ModifiedCell.NumericCols.set(1);
    BindConstStringGrid(Grid, 1);
    // Works on the cell held in ModifiedCell, not on the grid's current cell, because a click that
    // ends an edit may already have moved the current cell elsewhere. Without a body or an item,
    // or outside column 1, it leaves the data as it is.
    FonApplyConstSTringGridData = [this] {
      auto* b = dynamic_cast<TBody*>(fData);
      QTableWidgetItem* cell = Grid->item(ModifiedCell.cRow, ModifiedCell.cCol);
      if (!b || !cell || ModifiedCell.cCol != 1) return;
      const std::string text = cell->text().toStdString();
      if (ModifiedCell.cRow == 1) b->SetMassBody(text);
      if (ModifiedCell.cRow == 2) b->SetIXBody(text);
      SetModifiedControl(Grid);
      SetDataModification(true);
    };
  }
  // The base class runs first, since the cells are filled from fData. NewDataInit is raised during
  // the filling, as setItem emits change signals just like an edit; the earlier value is put back
  // afterwards, so a caller that had already raised it keeps it raised.
  void SetCurrentData(TBasicElement* E) override {
    TElementListForm::SetCurrentData(E);
    auto* b = dynamic_cast<TBody*>(fData);
    const bool old = NewDataInit;
    NewDataInit = true;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 2; ++c) {
        // Row 0 reads "value" in both columns, column 0 holds the labels m and ixx, and column 1
        // the body's own expressions, or empty text when there is no body.
        std::string t = r == 0 ? "value" : c == 0 ? (r == 1 ? "m" : "ixx") : !b ? "" : r == 1 ? b->GetMassBody() : b->GetIXBody();
        // The table takes ownership and deletes the item it replaces, so item pointers don't
        // survive a refill.
        Grid->setItem(r, c, new QTableWidgetItem(QString::fromStdString(t)));
      }
    NewDataInit = old;
  }
  QTableWidget* Grid;
};

// a cell typed and then left by a click on another cell
void TypeCellAndLeave(QTableWidget* grid, int row, int col, const std::string& text, int toRow, int toCol) {
  QTableWidgetItem* item = grid->item(row, col);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(item).center());
  grid->editItem(item);
  QApplication::processEvents();
  // The cell editor is found through the keyboard focus, so the window has to be active when this
  // helper runs.
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  // A failed ASSERT returns from this helper only; the calling test carries on.
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, QString::fromStdString(text));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(toRow, toCol)).center());
  QApplication::processEvents();
}

TEST_F(ShellTreeTest, AGridCellEditRecordsItsCellAndUndoGoesBackToIt) {
  OpenWizard w("FourBar");
  // Slot 3 matches the category of the bodies. The factory is replaced before the first click on a
  // body, so that this click creates the grid page.
  w.wizard->FormReferenceList[3] = [](TWizardForm* wz) -> TDataForm* { return new TBodyGridForm(wz); };
  w.Click(w.Node(3, "Coupler"));
  auto* form = dynamic_cast<TBodyGridForm*>(w.wizard->ActiveForm());
  ASSERT_NE(form, nullptr);
  const std::string before = w.Text();
  TBody* coupler = w.model->BodyList[1];
  // ixx typed, left by a click on the mass's cell: the record names the ixx cell
  TypeCellAndLeave(form->Grid, 2, 1, "0.5", 1, 1);
  EXPECT_EQ(coupler->GetIXBody(), "0.5");
  TModifyItem* r = w.model->UndoList.GetItem(w.model->UndoList.Count() - 1);
  ASSERT_NE(r, nullptr);
  // The record stores row and column of the edited cell, {2, 1}, although the click that ended the
  // edit went to {1, 1}.
  EXPECT_EQ(r->DataArray, (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(r->cHint, "Mass and inertia[2,1]= \"0.5\"");
  // the user goes on elsewhere; undo brings the value and the cell back
  QTest::mouseClick(form->Grid->viewport(), Qt::LeftButton, {},
                    form->Grid->visualItemRect(form->Grid->item(1, 0)).center());
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), before);
  // The active form is fetched again, so the checks don't depend on undo having kept the same form
  // object.
  form = dynamic_cast<TBodyGridForm*>(w.wizard->ActiveForm());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Grid->currentRow(), 2);
  EXPECT_EQ(form->Grid->currentColumn(), 1);
  EXPECT_EQ(form->Grid->item(2, 1)->text().toStdString(), "0.01");
}

TEST_F(ShellTreeTest, AChangeAfterTwoUndosDiscardsTheTwoUndoneRecords) {
  OpenWizard w("FourBar");
  const int records = w.model->UndoList.Count();
  // texts[i] holds the model after i renamings, with the untouched model at index 0.
  std::vector<std::string> texts{w.Text()};
  for (const auto& [from, to] : std::vector<std::pair<const char*, const char*>>{
           {"Crank", "Arm"}, {"Coupler", "Link"}, {"Rocker", "Lever"}}) {
    w.Click(w.Node(3, from));
    OpenWizard::TypeInto(w.ListForm()->edName, to);
    texts.push_back(w.Text());
  }
  ASSERT_EQ(w.model->UndoList.Count(), records + 3);
  // Three renamings less two leave just Crank as Arm, which is texts[1].
  w.wizard->MakeUnDo(2, true);
  EXPECT_EQ(w.Text(), texts[1]);
  // a new change: the two undone renamings can no longer come back
  w.Click(w.Node(4, "Drive"));
  OpenWizard::TypeInto(w.ListForm()->edName, "Motor");
  // Of the three records two are dropped and one is added: 3 - 2 + 1 = 2 above the starting count.
  EXPECT_EQ(w.model->UndoList.Count(), records + 2);
  const std::string now = w.Text();
  // With the undone records gone there is nothing to redo, and the call must leave the model
  // alone.
  w.wizard->MakeUnDo(1, false);
  EXPECT_EQ(w.Text(), now);
  EXPECT_EQ(Children(w.Category(3)), (std::vector<std::string>{"Arm", "Coupler", "Rocker"}));
  // two undos go back to the start
  w.wizard->MakeUnDo(2, true);
  EXPECT_EQ(w.Text(), texts[0]);
}

// the wizard hidden while a subsystem is edited, and shown again: floating
// panels go and come back with it, still floating
TEST_F(ShellTreeTest, FloatingPanelsHideAndShowWithTheWizard) {
  OpenWizard w("FourBar");
  QDockWidget* docks[] = {w.wizard->ExplorerForm, w.wizard->InspectorForm, w.wizard->IdentifierDock};
  for (QDockWidget* d : docks) {
    // Qt gives a dock's float button this object name; clicking it undocks the panel the way a
    // user would.
    QTest::mouseClick(d->findChild<QAbstractButton*>("qt_dockwidget_floatbutton"), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(d->isFloating());
  }
  w.wizard->SetFormEnabled(false);
  QApplication::processEvents();
  for (QDockWidget* d : docks) EXPECT_FALSE(d->isVisible()) << d->objectName().toStdString();
  w.wizard->SetFormEnabled(true);
  QApplication::processEvents();
  // Visible alone isn't enough: a panel that came back docked would also be visible, so the
  // floating state is checked separately.
  for (QDockWidget* d : docks) {
    SCOPED_TRACE(d->objectName().toStdString());
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->isFloating());
  }
}

}  // namespace QW_UNIT
}  // namespace qw::test
