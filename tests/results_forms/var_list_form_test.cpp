// The variable list window as a person uses it: a run's description file
// shown read-only, two variables selected and their values copied as text,
// which equal the values written to the result file; a plain list file
// opened, a page added, a variable deleted after the question, the list
// saved and read back.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QPushButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QClipboard>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QDrag>
#include <QPointer>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/file_kinds.h"
#include "foundation/forms/qw_list_view.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "foundation/text_utils.h"
#include "foundation/forms/drag_object.h"
#include "foundation/forms/qw_edit.h"
#include "results/forms/filter_dialogs.h"
#include "results/forms/var_graphs.h"
#include "results/forms/var_list_form.h"
#include "results/filter_record.h"
#include "results/functional_list.h"
#include "results/graphs/graph_var.h"
#include "results/graphs/standard_var_events.h"
#include "results/variable_info.h"
#include "results/variable_list.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "tests/results_forms/drag_test_util.h"

namespace qw {
namespace {

class VarListWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    test::GuiApp();
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      return answer;
    };
    foundation::Services().FileDialog = [this](const TFileDialogRequest&, std::string& chosen) {
      chosen = chosenFile;
      return !chosenFile.empty();
    };
  }
  void TearDown() override {
    foundation::Services().MessageBox = nullptr;
    foundation::Services().FileDialog = nullptr;
    FreeResTable();
  }
  // a list of three user variables, a and b on page "P1", c on "P2"
  static std::unique_ptr<TVariableList> Three() {
    auto l = std::make_unique<TVariableList>();
    l->Pages[0]->PageCaption = "P1";
    l->Pages.Add(std::make_unique<TVarPageInfo>());
    l->Pages[1]->PageCaption = "P2";
    for (const char* n : {"a", "b", "c"}) {
      auto v = std::make_unique<TVariableInfo>();
      v->v_type = 4;
      v->v_nr = 1997;
      v->v_ident = n;
      v->v_comment = std::string("comment ") + n;
      l->Pages[std::string(n) == "c" ? 1 : 0]->AddVariable(std::move(v));
    }
    return l;
  }
  static void Select(QTreeWidget* l, const std::vector<int>& rows) {
    for (size_t i = 0; i < rows.size(); ++i)
      QTest::mouseClick(l->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                        l->visualItemRect(l->topLevelItem(rows[i])).center());
  }
  test::TempDir dir{"qwvarlist"};
  std::vector<std::string> shown;
  int32_t answer = mrYes;
  std::string chosenFile;
};

TEST_F(VarListWindow, ADescriptionFileShowsItsVariablesAndCopiesTheirValues) {
  // the description and the transposed values of five output times
  auto l = Three();
  const std::string tgr = dir.File("run.tgr");
  test::WriteFile(tgr, JoinLinesCRLF(l->SaveToLines()) + "\r\n");
  const int R = 5;
  std::vector<std::vector<float>> blocks(4);
  for (int k = 0; k < R; ++k) {
    blocks[0].push_back(0.1f * k);
    blocks[1].push_back(std::sin(0.37f * k));
    blocks[2].push_back(1.5f * k * k);
    blocks[3].push_back(-2.25f * k);
  }
  std::string bytes;
  for (const auto& b : blocks)
    for (float f : b) bytes.append(reinterpret_cast<const char*>(&f), 4);
  test::WriteFile(dir.File("run.sgr"), bytes);

  TVarListForm* w = ShowTgr(tgr);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(test::ShowActive(*w));
  EXPECT_EQ(w->TabControl->count(), 2);
  EXPECT_EQ(w->VariableList()->Mode(), vlFile);
  EXPECT_TRUE(w->ReadOnly());
  EXPECT_FALSE(w->btnSave->isEnabled());
  EXPECT_NE(w->windowTitle().toStdString().find("run.tgr"), std::string::npos);
  EXPECT_EQ(w->edTrgName->text().toStdString(), "run");
  ASSERT_EQ(w->ListView->topLevelItemCount(), 2);
  EXPECT_EQ(w->ListView->topLevelItem(1)->text(1).toStdString(), "comment b");
  Select(w->ListView, {0, 1});
  // the menu of the list: copy
  const QPoint at = w->ListView->visualItemRect(w->ListView->topLevelItem(0)).center();
  QContextMenuEvent ctx(QContextMenuEvent::Mouse, at, w->ListView->viewport()->mapToGlobal(at));
  QApplication::sendEvent(w->ListView->viewport(), &ctx);
  ASSERT_TRUE(w->PopupMenuCopyTo->isVisible());
  ASSERT_TRUE(w->miCopyToBuffer->isVisible());
  QTest::mouseClick(w->PopupMenuCopyTo, Qt::LeftButton, {},
                    w->PopupMenuCopyTo->actionGeometry(w->miCopyToBuffer).center());
  const std::string text = QApplication::clipboard()->text().toStdString();
  std::vector<std::string> data;
  int comments = 0;
  for (const std::string& line : SplitTextLines(text)) {
    if (line.rfind("%", 0) == 0) ++comments;
    else if (!Trim(line).empty()) data.push_back(line);
  }
  EXPECT_EQ(comments, 5) << text;  // the title, the time column, two variables, an empty comment
  EXPECT_NE(text.find("a [comment a]"), std::string::npos) << text;
  ASSERT_EQ(data.size(), static_cast<size_t>(R)) << text;
  for (int k = 0; k < R; ++k) {
    std::istringstream in(data[static_cast<size_t>(k)]);
    double t, a, b;
    ASSERT_TRUE(in >> t >> a >> b) << data[static_cast<size_t>(k)];
    EXPECT_NEAR(t, blocks[0][static_cast<size_t>(k)], 1e-7);
    EXPECT_NEAR(a, blocks[1][static_cast<size_t>(k)], 1e-7);
    EXPECT_NEAR(b, blocks[2][static_cast<size_t>(k)], 1e-6);
  }
  // nothing selected: copying says there is nothing
  w->ListView->clearSelection();
  shown.clear();
  w->miCopyToBuffer->trigger();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], GetResText(kMsgNothingToCopy));
  // a read-only list deletes nothing
  Select(w->ListView, {0});
  QTest::keyClick(w->ListView, Qt::Key_Delete);
  EXPECT_EQ(w->VariableList()->TotalVarCount(), 3);
  w->close();
  QApplication::processEvents();
}

// a variable of a run's description dragged from the list onto a graph
// window: the window shows its stored values, read from the result file
TEST_F(VarListWindow, AStoredVariableDraggedOntoAGraphWindowShowsItsStoredValues) {
  auto l = Three();
  const std::string tgr = dir.File("run.tgr");
  test::WriteFile(tgr, JoinLinesCRLF(l->SaveToLines()) + "\r\n");
  const int R = 7;
  std::vector<std::vector<float>> blocks(4);
  for (int k = 0; k < R; ++k) {
    blocks[0].push_back(0.125f * static_cast<float>(k));
    blocks[1].push_back(std::sin(0.37f * static_cast<float>(k)));
    blocks[2].push_back(1.5f * static_cast<float>(k * k));
    blocks[3].push_back(-2.25f * static_cast<float>(k));
  }
  std::string bytes;
  for (const auto& b : blocks)
    for (float f : b) bytes.append(reinterpret_cast<const char*>(&f), 4);
  test::WriteFile(dir.File("run.sgr"), bytes);
  TVarListForm* w = ShowTgr(tgr);
  ASSERT_NE(w, nullptr);
  w->move(0, 0);
  ASSERT_TRUE(test::ShowActive(*w));
  TQWFilterGraphs g;
  g.setGeometry(560, 0, 600, 400);
  g.show();
  QApplication::processEvents();
  // the second variable of the first page: b
  QPointer<QDrag> drag;
  const QMimeData* mime = test::StartTreeDrag(w->ListView, {1}, drag);
  ASSERT_NE(mime, nullptr);
  ASSERT_TRUE(test::DragTo(g.PaintBox(), mime, g.PaintBox()->rect().center()));
  ASSERT_EQ(g.VarCount(), 1);
  const TCustomGraphVar* v = g.GetVar(0);
  EXPECT_EQ(v->GetName(), "b");
  EXPECT_EQ(v->XValues, blocks[0]);
  EXPECT_EQ(v->YValues, blocks[2]);
  // the window's list keeps its variables
  EXPECT_EQ(w->VariableList()->TotalVarCount(), 3);
  w->close();
  QApplication::processEvents();
}

TEST_F(VarListWindow, APlainListIsEditedAndSaved) {
  auto l = Three();
  const std::string file = dir.File("plain.var");
  ASSERT_TRUE(l->SaveToFile(file));
  TVariableList list;
  TVarListForm* w = ShowVariableList(list);
  ASSERT_TRUE(test::ShowActive(*w));
  // open through the tool bar
  chosenFile = file;
  QTest::mouseClick(w->btnOpen, Qt::LeftButton);
  ASSERT_EQ(list.TotalVarCount(), 3);
  EXPECT_EQ(list.Mode(), vlSimple);
  EXPECT_EQ(w->TabControl->count(), 2);
  EXPECT_TRUE(w->btnSave->isEnabled());
  // a new page named in the dialog
  test::OnNextModal([](QWidget* d) {
    auto* input = qobject_cast<QInputDialog*>(d);
    ASSERT_NE(input, nullptr);
    auto* edit = input->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, "Forces");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  QTest::mouseClick(w->btnNewPage, Qt::LeftButton);
  ASSERT_EQ(list.Pages.Count(), 3);
  EXPECT_EQ(list.Pages[2]->PageCaption, "Forces");
  EXPECT_EQ(w->TabControl->currentIndex(), 2);
  EXPECT_TRUE(w->Changed);
  // back to the first page: b deleted after the question, a kept when the answer is No
  QTest::mouseClick(w->TabControl, Qt::LeftButton, {}, w->TabControl->tabRect(0).center());
  ASSERT_EQ(w->ListView->topLevelItemCount(), 2);
  Select(w->ListView, {1});
  answer = mrNo;
  QTest::keyClick(w->ListView, Qt::Key_Delete);
  EXPECT_EQ(list.TotalVarCount(), 3);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("   b"), std::string::npos) << shown[0];
  answer = mrYes;
  QTest::keyClick(w->ListView, Qt::Key_Delete);
  EXPECT_EQ(list.TotalVarCount(), 2);
  EXPECT_EQ(w->ListView->topLevelItemCount(), 1);
  // saved under a new name and read back
  chosenFile = dir.File("saved.var");
  QTest::mouseClick(w->btnSave, Qt::LeftButton);
  EXPECT_FALSE(w->Changed);
  TVariableList back;
  ASSERT_TRUE(back.LoadFromFile(chosenFile));
  ASSERT_EQ(back.Pages.Count(), 3);
  EXPECT_EQ(back.Pages[2]->PageCaption, "Forces");
  ASSERT_EQ(back.TotalVarCount(), 2);
  EXPECT_EQ(back.VariableAt(0)->v_ident, "a");
  EXPECT_EQ(back.VariableAt(1)->v_ident, "c");
  // an unchanged window closes without asking
  shown.clear();
  w->close();
  QApplication::processEvents();
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(list.VarListForm(), nullptr);
}

// the page keys on the list: Ctrl+Insert a new page, Ctrl+E renames it,
// Ctrl+Delete deletes the page (and asks nothing about its variables)
TEST_F(VarListWindow, ThePageKeysAddRenameAndDeletePages) {
  auto l = Three();
  TVarListForm* w = ShowVariableList(*l);
  ASSERT_TRUE(test::ShowActive(*w));
  Select(w->ListView, {0});
  ASSERT_EQ(QApplication::focusWidget(), w->ListView);
  auto answerWith = [](const char* text) {
    test::OnNextModal([text](QWidget* d) {
      auto* input = qobject_cast<QInputDialog*>(d);
      ASSERT_NE(input, nullptr);
      auto* edit = input->findChild<QLineEdit*>();
      ASSERT_NE(edit, nullptr);
      edit->selectAll();
      QTest::keyClicks(edit, text);
      QTest::keyClick(edit, Qt::Key_Return);
    });
  };
  answerWith("Loads");
  QTest::keyClick(w->ListView, Qt::Key_Insert, Qt::ControlModifier);
  ASSERT_EQ(l->Pages.Count(), 3);
  EXPECT_EQ(l->Pages[2]->PageCaption, "Loads");
  EXPECT_EQ(w->TabControl->currentIndex(), 2);
  // back on the first page, which is renamed (the window active again after the dialog)
  ASSERT_TRUE(test::ShowActive(*w));
  QTest::mouseClick(w->TabControl, Qt::LeftButton, {}, w->TabControl->tabRect(0).center());
  Select(w->ListView, {0});
  answerWith("Springs");
  QTest::keyClick(w->ListView, Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(l->Pages[0]->PageCaption, "Springs");
  EXPECT_EQ(w->TabControl->tabText(0), "Springs");
  // the first page goes with its two variables, without the variables' question
  ASSERT_TRUE(test::ShowActive(*w));
  shown.clear();
  Select(w->ListView, {1});
  QTest::keyClick(w->ListView, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(shown.empty());
  ASSERT_EQ(l->Pages.Count(), 2);
  EXPECT_EQ(l->Pages[0]->PageCaption, "P2");
  EXPECT_EQ(l->TotalVarCount(), 1);
  EXPECT_TRUE(w->Changed);
  answer = mrNo;
  w->close();
  QApplication::processEvents();
}

// the group parameter panel: its filter button edits the page's filter
// record, the position edit shows with "_ValueAtPosition", and its menu
// gives one setting of the current page to every page
TEST_F(VarListWindow, TheGroupPanelEditsThePageFilterPositionAndAssignsToAllPages) {
  for (const char* f : {"RMS", "_ValueAtPosition"})
    if (GlobalFunctionalList().FindByName(f) < 0) GlobalFunctionalList().Add(f, "test", nullptr);
  auto l = Three();
  const TFilterParam second = l->Pages[1]->pFilterParam;
  TVarListForm* w = ShowVariableList(*l);
  ASSERT_TRUE(test::ShowActive(*w));
  QTest::mouseClick(w->btnShowAdditionalPanel, Qt::LeftButton);
  TGroupParamForm* g = w->GroupParamForm;
  ASSERT_TRUE(g->isVisible());
  ASSERT_TRUE(g->btnFilterOptions->isVisible());
  EXPECT_FALSE(g->PanelForPosition->isVisible());
  // the filter dialog: a new upper frequency, OK
  test::OnNextModal([](QWidget* d) {
    auto* f = qobject_cast<TFilterParForm*>(d);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->seHighFreq->isEnabled());
    f->seHighFreq->setFocus();
    f->seHighFreq->selectAll();
    QTest::keyClicks(f->seHighFreq, "25");
    QTest::mouseClick(f->ApplyBtn, Qt::LeftButton);
  });
  QTest::mouseClick(g->btnFilterOptions, Qt::LeftButton);
  EXPECT_EQ(l->Pages[0]->pFilterParam.HighFreq, 25.0);
  EXPECT_TRUE(FilterParamsEqual(l->Pages[1]->pFilterParam, second));
  EXPECT_TRUE(w->Changed);
  // Cancel keeps the record
  w->Changed = false;
  test::OnNextModal([](QWidget* d) {
    auto* f = qobject_cast<TFilterParForm*>(d);
    ASSERT_NE(f, nullptr);
    f->seHighFreq->setValue(3);
    QTest::mouseClick(f->CancelBtn, Qt::LeftButton);
  });
  QTest::mouseClick(g->btnFilterOptions, Qt::LeftButton);
  EXPECT_EQ(l->Pages[0]->pFilterParam.HighFreq, 25.0);
  EXPECT_FALSE(w->Changed);
  ASSERT_TRUE(test::ShowActive(*w));
  // the position functional chosen with the keys: its edit shows and keeps the absolute value of a number
  g->cbFunctional->setFocus();
  const int at = g->cbFunctional->findText("_ValueAtPosition");
  ASSERT_GE(at, 0);
  while (g->cbFunctional->currentIndex() < at) QTest::keyClick(g->cbFunctional, Qt::Key_Down);
  while (g->cbFunctional->currentIndex() > at) QTest::keyClick(g->cbFunctional, Qt::Key_Up);
  EXPECT_EQ(l->Pages[0]->DefaultFunctional, "_ValueAtPosition");
  ASSERT_TRUE(g->PanelForPosition->isVisible());
  EXPECT_EQ(g->rPosition, 100.0);
  g->edPosition->setFocus();
  g->edPosition->selectAll();
  QTest::keyClicks(g->edPosition, "-2.5");
  QTest::keyClick(g->edPosition, Qt::Key_Return);
  EXPECT_EQ(g->rPosition, 2.5);
  g->edPosition->selectAll();
  QTest::keyClicks(g->edPosition, "two");
  QTest::keyClick(g->edPosition, Qt::Key_Return);
  EXPECT_EQ(g->rPosition, 2.5);
  // the unit milli
  auto* milli = g->findChild<QRadioButton*>("rgUnit_3");
  ASSERT_TRUE(milli->isVisible());
  // on its mark: the button takes clicks on the mark and its short text only
  QTest::mouseClick(milli, Qt::LeftButton, {}, QPoint(6, milli->height() / 2));
  EXPECT_TRUE(milli->isChecked());
  EXPECT_EQ(l->Pages[0]->DefaultUnit, 3);
  EXPECT_EQ(l->Pages[1]->DefaultUnit, 0);
  // the panel's menu, "assign to all": the unit, the functional, the filter
  auto assign = [&](QAction* item) {
    const QPoint p = g->rect().center();
    QContextMenuEvent ctx(QContextMenuEvent::Mouse, p, g->mapToGlobal(p));
    QApplication::sendEvent(g, &ctx);
    ASSERT_TRUE(g->PopupMenu->isVisible());
    QTest::mouseClick(g->PopupMenu, Qt::LeftButton, {}, g->PopupMenu->actionGeometry(g->miAssignAll->menuAction()).center());
    if (!g->miAssignAll->isVisible()) g->PopupMenu->setActiveAction(g->miAssignAll->menuAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return g->miAssignAll->isVisible(); }, 2000));
    QTest::mouseClick(g->miAssignAll, Qt::LeftButton, {}, g->miAssignAll->actionGeometry(item).center());
    QApplication::processEvents();
    EXPECT_FALSE(g->PopupMenu->isVisible());
  };
  assign(g->N2);
  EXPECT_EQ(l->Pages[1]->DefaultUnit, 3);
  EXPECT_EQ(l->Pages[1]->DefaultFunctional, "RMS");
  assign(g->N3);
  EXPECT_EQ(l->Pages[1]->DefaultFunctional, "_ValueAtPosition");
  EXPECT_EQ(l->Pages[1]->pFilterParam.HighFreq, second.HighFreq);
  assign(g->N1);
  EXPECT_TRUE(FilterParamsEqual(l->Pages[1]->pFilterParam, l->Pages[0]->pFilterParam));
  // the second page shows what it was given
  QTest::mouseClick(w->TabControl, Qt::LeftButton, {}, w->TabControl->tabRect(1).center());
  EXPECT_EQ(g->cbFunctional->currentText(), "_ValueAtPosition");
  EXPECT_TRUE(g->findChild<QRadioButton*>("rgUnit_3")->isChecked());
  answer = mrNo;
  w->close();
  QApplication::processEvents();
}

TEST_F(VarListWindow, DeletingTheOnlyPageLeavesOneEmptyPage) {
  TVariableList list;
  auto l = Three();
  ASSERT_TRUE(l->SaveToFile(dir.File("one.var")));
  ASSERT_TRUE(list.LoadFromFile(dir.File("one.var")));
  list.Pages.Delete(1);
  TVarListForm* w = ShowVariableList(list);
  ASSERT_EQ(w->TabControl->count(), 1);
  QTest::mouseClick(w->btnDelPage, Qt::LeftButton);
  EXPECT_EQ(list.Pages.Count(), 1);
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.Pages[0]->PageCaption, GetResText(kMsgDefaultPageCaption));
  // closing a changed window asks; Cancel keeps it
  answer = mrCancel;
  w->close();
  EXPECT_TRUE(w->isVisible() || list.VarListForm() == w);
  answer = mrNo;
  w->close();
  QApplication::processEvents();
  EXPECT_EQ(list.VarListForm(), nullptr);
}


// the interval dialog of the list's menu: the bounds only with the check box,
// a minimum above the maximum refused with its message, equal bounds taken,
// OK storing the interval into the list and every variable, Cancel nothing
TEST_F(VarListWindow, TheIntervalDialogSetsTheListsIntervalOnOk) {
  auto l = Three();
  TVarListForm* w = ShowVariableList(*l);
  ASSERT_TRUE(test::ShowActive(*w));
  auto type = [](QLineEdit* e, const char* text) {
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
  };
  struct Step {
    const char* what;
    bool tick;
    const char *lo, *hi;
    bool refused;
  };
  const Step steps[] = {{"a minimum above the maximum", true, "2.5", "1", true},
                        {"equal bounds", true, "1.25", "1.25", false},
                        {"an interval", true, "0.5", "3", false}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    shown.clear();
    bool stayed = false;
    test::OnNextModal([&](QWidget* d) {
      auto* f = qobject_cast<TFormVarListFilter*>(d);
      ASSERT_NE(f, nullptr);
      if (f->cbFilter->isChecked() != st.tick) QTest::mouseClick(f->cbFilter, Qt::LeftButton, {}, QPoint(8, 8));
      ASSERT_TRUE(f->ceFilter_Min->isEnabled());
      type(f->ceFilter_Min, st.lo);
      type(f->ceFilter_Max, st.hi);
      QTest::mouseClick(f->BtnOK, Qt::LeftButton);
      stayed = f->isVisible();
      if (stayed) {
        // the field the dialog gives the focus back to (the dialog's own focus
        // widget: under load the window manager may not have activated it yet)
        EXPECT_EQ(f->focusWidget(), f->ceFilter_Min);
        QTest::mouseClick(f->BtnCancel, Qt::LeftButton);
      }
    });
    w->miIntervalOption->trigger();
    EXPECT_EQ(stayed, st.refused);
    EXPECT_EQ(shown.size(), st.refused ? 1u : 0u);
    if (st.refused) {
      EXPECT_EQ(shown[0], GetResText(kMsgIntervalBounds));
      continue;
    }
    EXPECT_TRUE(l->UseFilter());
    EXPECT_FLOAT_EQ(l->Filter_Min(), std::stof(st.lo));
    EXPECT_FLOAT_EQ(l->Filter_Max(), std::stof(st.hi));
    for (int32_t i = 0; i < l->TotalVarCount(); ++i) {
      EXPECT_TRUE(l->VariableAt(i)->v_UseFilter);
      EXPECT_FLOAT_EQ(l->VariableAt(i)->v_Filter_Max, std::stof(st.hi));
    }
  }
  // the bounds are off while the box is not ticked; Cancel keeps the list's interval
  test::OnNextModal([&](QWidget* d) {
    auto* f = qobject_cast<TFormVarListFilter*>(d);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->cbFilter->isChecked());
    EXPECT_EQ(f->ceFilter_Min->text().toStdString(), "0.5");
    QTest::mouseClick(f->cbFilter, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_FALSE(f->ceFilter_Min->isEnabled());
    EXPECT_FALSE(f->ceFilter_Max->isEnabled());
    QTest::mouseClick(f->BtnCancel, Qt::LeftButton);
  });
  w->miIntervalOption->trigger();
  EXPECT_TRUE(l->UseFilter());
  EXPECT_FLOAT_EQ(l->Filter_Max(), 3.0f);
  w->close();
  QApplication::processEvents();
}

// a variable dropped on the abscissa of a description becomes the abscissa
// of its results (its record number), the host hears of it; the button of
// the abscissa gives the time back
TEST_F(VarListWindow, AVariableDroppedOnTheAbscissaBecomesItAndItsButtonResetsIt) {
  auto l = Three();
  const std::string tgr = dir.File("run.tgr");
  test::WriteFile(tgr, JoinLinesCRLF(l->SaveToLines()) + "\r\n");
  TVarListForm* w = ShowTgr(tgr);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(test::ShowActive(*w));
  ASSERT_TRUE(w->ceAbscissa->isVisible());
  std::vector<int32_t> told;
  w->OnHostMessage = [&](int32_t code) { told.push_back(code); };
  // a variable of another window: the list's second one, bound to its record
  TVariableInfo* b = w->VariableList()->VariableAt(1);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->v_FileIndex, 2);
  auto info = std::make_unique<TVariableInfo>();
  info->Assign(b, -1);
  TCustomGraphVar var;
  var.SetName(info->v_ident);
  var.SetData(std::make_unique<TElementData>(std::move(info)));
  SetStandardVarEvents(var);
  TQWCustomDragObject drag;
  drag.Items = {&var};
  TQWDragMimeData mime(&drag);
  const QPoint at = w->ceAbscissa->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w->ceAbscissa, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w->ceAbscissa, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(w->VariableList()->AbscissaName(), "b");
  EXPECT_EQ(w->VariableList()->AbscissaIndex(), 2);
  EXPECT_EQ(w->ceAbscissa->text().toStdString(), "b - comment b");
  EXPECT_EQ(w->ceAbscissa->toolTip(), w->ceAbscissa->text());
  EXPECT_EQ(told, (std::vector<int32_t>{kHostAbscissaChanged}));
  // a drag of something else is refused
  TQWCustomDragObject empty;
  TQWDragMimeData none(&empty);
  QDragEnterEvent refused(at, Qt::CopyAction, &none, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w->ceAbscissa, &refused);
  EXPECT_FALSE(refused.isAccepted());
  // the button: the time again
  QTest::mouseClick(w->ceAbscissa->Button(), Qt::LeftButton);
  EXPECT_EQ(w->VariableList()->AbscissaName(), "t");
  EXPECT_EQ(w->VariableList()->AbscissaIndex(), 0);
  EXPECT_EQ(w->ceAbscissa->text().toStdString(), GetResText(kMsgAbscissaTime));
  EXPECT_EQ(told.size(), 2u);
  w->close();
  QApplication::processEvents();
}

// the list hears of the window it makes and of its closing; a completely
// read-only window offers neither opening, saving nor pages
TEST_F(VarListWindow, TheListHearsOfItsWindowAndAReadOnlyWindowOffersNoEditing) {
  auto l = Three();
  std::vector<std::string> heard;
  l->OnAddWindow = [&](TVarListWindow*) { heard.push_back("add"); };
  l->OnDestroyWindow = [&](TVarListWindow*) { heard.push_back("destroy"); };
  TVarListForm* w = ShowVariableList(*l);
  ASSERT_TRUE(test::ShowActive(*w));
  EXPECT_EQ(heard, (std::vector<std::string>{"add"}));
  // shown again: the same window, no second announcement
  EXPECT_EQ(ShowVariableList(*l), w);
  EXPECT_EQ(heard.size(), 1u);
  w->SetCompleteReadOnly(true);
  for (QToolButton* b : {w->btnOpen, w->btnSave, w->btnNewPage, w->btnDelPage, w->btnChangeName})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  for (QAction* a : {w->miLoadFromFile, w->miSaveToFile, w->miAddSheet, w->miEditSheet, w->miDeleteSheet})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  w->SetCompleteReadOnly(false);
  EXPECT_TRUE(w->btnOpen->isEnabled());
  // the page parameters follow their button
  QTest::mouseClick(w->btnShowAdditionalPanel, Qt::LeftButton);
  EXPECT_TRUE(w->ShowAdditionalInfoPanel());
  EXPECT_TRUE(w->PanelForGroupParams->isVisible());
  w->close();
  QApplication::processEvents();
  EXPECT_EQ(heard, (std::vector<std::string>{"add", "destroy"}));
}

}  // namespace
}  // namespace qw
