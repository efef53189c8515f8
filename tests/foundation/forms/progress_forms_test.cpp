/*
 * Exercises the progress windows and the list view's drag support on live Qt widgets, reading
 * their child widgets and calling their timer handlers directly. ShowProgressWaitForm hands back
 * an owning pointer to a window that may start hidden, and the percent, position and mode calls
 * then drive its bar and labels. The globals ProgressWaitForm and ProcessForm are shared state
 * that has to return to null when their window goes. Each test calls GuiApp first, because Qt
 * needs an application object before any widget exists.
 */
#include "foundation/forms/progress_forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTreeWidgetItem>

#include <vector>

#include "foundation/forms/qw_list_view.h"
#include "tests/foundation/forms/gui_test_util.h"

using namespace qw;
using qw::test::GuiApp;

TEST(ProgressWaitForm, ShowsCaptionNoteAndBar) {
  GuiApp();
  auto form = ShowProgressWaitForm("Reading", "terrain grid", 200, false);
  EXPECT_EQ(form->GetFormCaption(), "Reading");
  EXPECT_EQ(form->GetFormNote(), "terrain grid");
  EXPECT_EQ(form->pbProgress->maximum(), 200);
  EXPECT_EQ(form->GetProgressPosition(), 0);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->GetFormMode(), fmProgress);
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  // This is an ASSERT because the next line dereferences the cursor. The wait cursor is already
  // set although the window is still hidden, and it has to be gone once the form is destroyed at
  // the end of the test.
  ASSERT_TRUE(QApplication::overrideCursor());
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

  // half of 200 is 100; a hidden window shows itself
  form->DoShowCurrentPercent(50, "");
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->GetProgressPosition(), 100);
  // An empty note argument keeps the note already shown instead of clearing it.
  EXPECT_EQ(form->GetFormNote(), "terrain grid");
  form->DoShowCurrentPercent(25, "second pass");
  EXPECT_EQ(form->GetProgressPosition(), 50);
  EXPECT_EQ(form->GetFormNote(), "second pass");
  form->DoShowCurrentPosition(7, "");
  EXPECT_EQ(form->GetProgressPosition(), 7);

  // the position of the current wait window
  ProgressWaitForm = form.get();
  // A null form means the window in the global ProgressWaitForm, while the later call with
  // form.get() names its window directly.
  ShowProgressPosition(33, nullptr);
  EXPECT_EQ(form->GetProgressPosition(), 33);
  ShowProgressPosition(44, form.get());
  EXPECT_EQ(form->GetProgressPosition(), 44);
  // Destroying the window has to clear the global too, otherwise the null-form call below would
  // reach a freed window.
  form.reset();
  EXPECT_EQ(ProgressWaitForm, nullptr);
  ShowProgressPosition(1, nullptr);  // none: nothing happens
  EXPECT_FALSE(QApplication::overrideCursor());
}

TEST(ProgressWaitForm, PercentRoundsHalfToEven) {
  GuiApp();
  auto form = ShowProgressWaitForm("", "", 10, false);
  struct Case {
    int percent, position;
  };
  // With a maximum of 10, 25 percent is 2.5 and goes to the even 2, while 35 percent is 3.5 and
  // goes to 4. Rounding halves up would give 3 for the first case, and truncation would give 3 for
  // the second.
  for (Case c : {Case{25, 2}, Case{35, 4}, Case{15, 2}, Case{14, 1}, Case{100, 10}}) {
    form->DoShowCurrentPercent(c.percent, "");
    EXPECT_EQ(form->GetProgressPosition(), c.position) << c.percent;
  }
}

TEST(ProgressWaitForm, ModesShowBarOrCounter) {
  GuiApp();
  auto form = ShowProgressWaitForm("c", "n", 50, true);
  // Qt reports a child as visible only while its window is shown, so the isVisible checks below
  // need the window on screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->SetFormMode(fmIncrement);
  EXPECT_FALSE(form->pbProgress->isVisible());
  EXPECT_TRUE(form->lbIncrementInfo->isVisible());
  form->SetIncrementInfo("17 of 40");
  EXPECT_EQ(form->lbIncrementInfo->text(), "17 of 40");
  form->SetFormMode(fmProgress);
  EXPECT_TRUE(form->pbProgress->isVisible());
  EXPECT_FALSE(form->lbIncrementInfo->isVisible());

  // the mini counter: one margin under the note, the window shrunk to it
  form->SetFormNote("a note long enough to wrap onto a second line of the label in the small wait window");
  form->SetFormMode(fmIncrementMini);
  EXPECT_FALSE(form->pbProgress->isVisible());
  EXPECT_TRUE(form->lbIncrementInfo->isVisible());
  // The note's top edge serves as the margin, so the expected layout follows the form's own
  // spacing: margin, note, margin, counter, margin.
  const int margin = form->lProcess->y();
  EXPECT_EQ(form->lProcess->height(), form->lProcess->heightForWidth(form->lProcess->width()));
  EXPECT_EQ(form->lbIncrementInfo->y(), form->lProcess->height() + 2 * margin);
  EXPECT_EQ(form->height(), form->lbIncrementInfo->y() + form->lbIncrementInfo->height() + margin);
}

TEST(ProgressWaitForm, AutoModeRunsInStepsOfTen) {
  GuiApp();
  auto form = ShowProgressWaitForm("c", "n", 500, false);
  // A value of 300 in a range of 500 lies outside the automatic range, so the mode switch has to
  // reset both the maximum and the position.
  form->pbProgress->setValue(300);
  form->SetFormMode(fmAuto);
  EXPECT_EQ(form->pbProgress->minimum(), 0);
  EXPECT_EQ(form->pbProgress->maximum(), 100);
  EXPECT_EQ(form->GetProgressPosition(), 0);
  EXPECT_TRUE(form->Timer->isActive());
  EXPECT_EQ(form->Timer->interval(), 100);
  EXPECT_FALSE(form->lbIncrementInfo->isVisible());
  std::vector<int> seen;
  for (int i = 0; i < 12; ++i) {
    // Calling the handler directly makes the steps independent of the clock; the loop does not
    // return to the event loop, so the running timer adds no steps. After 100 the bar goes to 10,
    // not to 0.
    form->TimerTimer();
    seen.push_back(form->GetProgressPosition());
  }
  EXPECT_EQ(seen, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 10, 20}));
  // and the timer itself drives it
  form->pbProgress->setValue(0);
  // The loop above left the bar at 20, so without the reset to 0 this wait would succeed at once.
  // Two ticks of 100 ms are enough, and the 3000 ms limit leaves room for a slow machine.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->GetProgressPosition() >= 20; }, 3000));
  EXPECT_EQ(form->GetProgressPosition() % 10, 0);
}

TEST(ProcessForm, SubProcessTimeAndTheGlobalReference) {
  GuiApp();
  auto* form = new TProcessForm;
  ProcessForm = form;
  form->setWindowTitle("Process");
  form->show();
  EXPECT_FALSE(form->lbSubProcess->isVisible());
  form->SetSubProcess("assembly 3");
  EXPECT_TRUE(form->lbSubProcess->isVisible());
  EXPECT_EQ(form->lbSubProcess->text(), "assembly 3");
  form->SetSubProcess("");
  EXPECT_FALSE(form->lbSubProcess->isVisible());
  EXPECT_EQ(form->lbTime->text(), "0");
  form->SetTimeInterval(12);
  EXPECT_EQ(form->lbTime->text(), "12");
  // The ticks count from cTime, not from the 12 that SetTimeInterval put in the label, so two of
  // them show 2 and not 14.
  form->TimerTimer();
  form->TimerTimer();
  EXPECT_EQ(form->cTime, 2);
  EXPECT_EQ(form->lbTime->text(), "2");
  form->close();
  EXPECT_EQ(ProcessForm, nullptr);
  // a window freed without closing does not stay behind either
  auto* second = new TProcessForm;
  ProcessForm = second;
  delete second;
  EXPECT_EQ(ProcessForm, nullptr);
  // Closing cleared the global but left the object alive, so the test still has to delete it.
  delete form;
}

TEST(QWListView, DragCarriesTheDataOfSelectedRows) {
  GuiApp();
  TQWListView view;
  TObject a, b, c;
  std::vector<QTreeWidgetItem*> rows;
  // The rows hold a, no data, b and c in that order, which gives the tests below a row that can be
  // selected but has nothing to drag.
  for (TObject* data : std::vector<TObject*>{&a, nullptr, &b, &c}) {
    auto* it = new QTreeWidgetItem(&view, QStringList{"row"});
    TQWListView::SetItemData(it, data);
    rows.push_back(it);
  }
  EXPECT_EQ(view.LastDragObject(), nullptr);

  // two selected rows, one without data: one object
  rows[1]->setSelected(true);
  rows[2]->setSelected(true);
  TQWCustomDragObject* obj = view.DoStartDrag();
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->Items, std::vector<TObject*>{&b});
  EXPECT_EQ(obj->Sender, &view);
  EXPECT_EQ(view.LastDragObject(), obj);

  // row order, whatever the order of selecting
  view.clearSelection();
  rows[3]->setSelected(true);
  rows[0]->setSelected(true);
  obj = view.DoStartDrag();
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->Items, (std::vector<TObject*>{&a, &c}));

  // nothing with data: no drag object, the last one gone
  view.clearSelection();
  rows[1]->setSelected(true);
  EXPECT_EQ(view.DoStartDrag(), nullptr);
  EXPECT_EQ(view.LastDragObject(), nullptr);

  // the mime data carries the object
  TQWCustomDragObject carried;
  TQWDragMimeData mime(&carried);
  EXPECT_EQ(DragObjectOf(&mime), &carried);
  QMimeData other;
  // Mime data of another type gives null, so a drop target can tell a foreign drag from one of
  // these.
  EXPECT_EQ(DragObjectOf(&other), nullptr);
}
