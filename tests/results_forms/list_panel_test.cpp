// The list beside the plot driven from its rows as a person would: clicks
// select, the check boxes and the menu hide and show, a double click or Enter
// recolours, Del deletes; the picture of the plot follows each of them.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "results/forms/graph_dialogs.h"
#include "results/forms/var_graphs.h"
#include "results/graphs/graph_texts.h"
#include "results/variable_info.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw {
namespace listpanel {
namespace {

constexpr TGraphColor kBlack = 0x000000, kRed = 0x0000FF, kGreen = 0x008000, kNavy = 0x800000,
                      kBlue = 0xFF0000, kPurple = 0x800080;

struct ListPanelTest : ::testing::Test {
  test::GuiLogCapture log;
  std::unique_ptr<TQWFilterGraphs> w;
  void SetUp() override {
    test::GuiApp();
    w = std::make_unique<TQWFilterGraphs>();
    w->resize(700, 450);
    // the short cuts of the list work in the active window, as a person's keys do
    ASSERT_TRUE(test::ShowActive(*w));
    QCoreApplication::processEvents();
  }
  // a key pressed as a person presses it: to the widget that has the focus
  // (the list, after a click on its rows)
  void Key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    // a closed dialog gives the activation back (a display without a window
    // manager leaves that to the program)
    if (!w->isActiveWindow()) {
      ASSERT_TRUE(test::ShowActive(*w));
    }
    QWidget* f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f == List() || List()->isAncestorOf(f)) << f->objectName().toStdString();
    QTest::keyClick(f, k, m);
  }
  // a variable whose curve is a line of slope s over 0..10
  TCustomGraphVar* Add(const std::string& name, TGraphColor c, double s) {
    auto* v = new TCustomGraphVar;
    v->SetName(name);
    for (int k = 0; k <= 100; ++k) v->Curve()->AddPoint(k * 0.1, s * k * 0.1);
    v->SetColor(c);
    w->AddGraphVar(v, false);
    return v;
  }
  void ThreeCurves() {
    Add("a", kRed, 1.0);
    Add("b", kGreen, 0.5);
    Add("c", kNavy, 0.25);
    w->SetFullView();
    w->Redraw();
  }
  QTreeWidget* List() const { return w->VarsList()->ListViewVars(); }
  QTreeWidgetItem* Row(int i) const { return List()->topLevelItem(i); }
  void Click(int row, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, m, List()->visualItemRect(Row(row)).center());
  }
  // the check box at the left of a row
  void ClickCheck(int row) {
    const QRect r = List()->visualItemRect(Row(row));
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.left() + 10, r.center().y()));
  }
  QAction* Action(const char* name) const {
    auto* a = w->VarsList()->findChild<QAction*>(name);
    EXPECT_TRUE(a) << name;
    return a;
  }
  // the menu as it stands when it opens
  void Popup() { w->VarsList()->pmVarListPopup(); }
  int Pixels(TGraphColor c) {
    const QImage img = w->GetBitmap();
    const QRgb rgb = ToQColor(c).rgb();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == rgb;
    return n;
  }
  // the colour of a row's square
  QRgb RowColour(int row) const { return Row(row)->icon(0).pixmap(12, 12).toImage().pixel(6, 6); }
  std::vector<std::string> Rows() const {
    std::vector<std::string> r;
    for (int i = 0; i < List()->topLevelItemCount(); ++i) r.push_back(Row(i)->text(0).toStdString());
    return r;
  }
};

TEST_F(ListPanelTest, ASweepOfSelectionsRedrawsOnceAndDrawsTheSelectedCurvesWider) {
  ThreeCurves();
  const int thin = Pixels(kGreen);
  ASSERT_GT(thin, 100);
  const int draws = w->fFullDrawCount;
  Click(0);
  Click(1, Qt::ControlModifier);
  Click(2, Qt::ControlModifier);
  Click(2, Qt::ControlModifier);  // and off again
  EXPECT_TRUE(w->GetVar(0)->Selected());
  EXPECT_TRUE(w->GetVar(1)->Selected());
  EXPECT_FALSE(w->GetVar(2)->Selected());
  // the batch is open: the window waits for the end of the sweep
  EXPECT_TRUE(w->VarsList()->ChangedSelection());
  EXPECT_TRUE(w->IsUpdating());
  EXPECT_EQ(w->fFullDrawCount, draws);
  QTest::qWait(250);
  EXPECT_FALSE(w->VarsList()->ChangedSelection());
  EXPECT_FALSE(w->IsUpdating());
  EXPECT_EQ(w->fFullDrawCount, draws + 1);
  // selected curves go with the selected width (2 against 1)
  EXPECT_GT(Pixels(kGreen), thin * 3 / 2);
  // selecting a variable from code selects its row
  w->SetVarSelected(w->GetVar(2), true);
  EXPECT_TRUE(Row(2)->isSelected());
  w->SetVarSelected(w->GetVar(2), false);
  EXPECT_FALSE(Row(2)->isSelected());
  // Ctrl+A selects every row
  Key(Qt::Key_A, Qt::ControlModifier);
  QTest::qWait(250);
  EXPECT_TRUE(w->GetVar(2)->Selected());
}

TEST_F(ListPanelTest, CheckBoxesAndTheMenuHideAndShowCurves) {
  ThreeCurves();
  ClickCheck(1);
  EXPECT_EQ(Row(1)->checkState(0), Qt::Unchecked);
  EXPECT_FALSE(w->GetVar(1)->Curve()->Visible());
  EXPECT_TRUE(w->GetVar(0)->Curve()->Visible());
  EXPECT_EQ(Pixels(kGreen), 0);
  EXPECT_GT(Pixels(kRed), 100);
  // hide the selected ones from the menu
  Click(0);
  Click(2, Qt::ControlModifier);
  Action("miHideSelected")->trigger();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(w->GetVar(i)->Curve()->Visible()) << i;
    EXPECT_EQ(Row(i)->checkState(0), Qt::Unchecked) << i;
  }
  EXPECT_EQ(Pixels(kRed) + Pixels(kNavy) + Pixels(kGreen), 0);
  // show only the selected, then all
  Action("miShowSelected")->trigger();
  EXPECT_GT(Pixels(kRed), 100);
  EXPECT_EQ(Pixels(kGreen), 0);
  Action("miShowAll")->trigger();
  EXPECT_GT(Pixels(kGreen), 100);
  Action("miHideAll")->trigger();
  EXPECT_EQ(Pixels(kRed) + Pixels(kNavy) + Pixels(kGreen), 0);
}

TEST_F(ListPanelTest, ADoubleClickRecoloursTheCurveAndItsRow) {
  ThreeCurves();
  Click(1);
  test::OnNextModal([](QWidget* d) {
    ASSERT_TRUE(qobject_cast<TVarPropertyForm*>(d));
    auto* box = d->findChild<QComboBox*>("ColorBox");
    box->setCurrentIndex(ColorToImageIndex(kBlue));
    QTest::mouseClick(d->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
  });
  QTest::mouseDClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, List()->visualItemRect(Row(1)).center());
  EXPECT_EQ(w->GetVar(1)->Color(), kBlue);
  EXPECT_EQ(RowColour(1), ToQColor(kBlue).rgb());
  EXPECT_EQ(Pixels(kGreen), 0);
  EXPECT_GT(Pixels(kBlue), 100);
  // Cancel leaves the colour
  test::OnNextModal([](QWidget* d) {
    d->findChild<QComboBox*>("ColorBox")->setCurrentIndex(ColorToImageIndex(kRed));
    QTest::mouseClick(d->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
  });
  Key(Qt::Key_Return);
  EXPECT_EQ(w->GetVar(1)->Color(), kBlue);
}

TEST_F(ListPanelTest, EditingSeveralRowsSetsOnlyWhatTheUserTouched) {
  ThreeCurves();
  w->GetVar(0)->Curve()->MarkerIndex = 2;
  ClickCheck(2);  // c hidden
  Click(0);
  Click(1, Qt::ShiftModifier);
  Click(2, Qt::ControlModifier);
  ASSERT_EQ(w->VarsList()->SelectedVars().size(), 3u);
  bool grayed = false, noColour = false, noMarker = false;
  test::OnNextModal([&](QWidget* d) {
    grayed = d->findChild<QCheckBox*>("VisibleCheck")->checkState() == Qt::PartiallyChecked;
    noColour = d->findChild<QComboBox*>("ColorBox")->currentIndex() == -1;
    noMarker = d->findChild<QComboBox*>("cbMarkers")->currentIndex() == -1;
    d->findChild<QComboBox*>("ColorBox")->setCurrentIndex(ColorToImageIndex(kPurple));
    QTest::mouseClick(d->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
  });
  Key(Qt::Key_Return);
  EXPECT_TRUE(grayed);
  EXPECT_TRUE(noColour);
  EXPECT_TRUE(noMarker);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(w->GetVar(i)->Color(), kPurple) << i;
    EXPECT_EQ(RowColour(i), ToQColor(kPurple).rgb()) << i;
  }
  // visibility and markers stay each as they were
  EXPECT_TRUE(w->GetVar(0)->Curve()->Visible());
  EXPECT_TRUE(w->GetVar(1)->Curve()->Visible());
  EXPECT_FALSE(w->GetVar(2)->Curve()->Visible());
  EXPECT_EQ(w->GetVar(0)->Curve()->MarkerIndex, 2);
  EXPECT_EQ(w->GetVar(1)->Curve()->MarkerIndex, 0);
  EXPECT_EQ(Pixels(kRed) + Pixels(kGreen), 0);
  EXPECT_GT(Pixels(kPurple), 100);
}

TEST_F(ListPanelTest, DeletingRowsDeletesTheirCurves) {
  ThreeCurves();
  std::vector<int> told;
  w->VarsList()->OnDeleteVar = [&](int i) { told.push_back(i); };
  // the abscissa goes: time again, and the view fits the rest
  w->SetAbscissaVar(w->GetVar(2));
  Click(0);
  Click(2, Qt::ControlModifier);
  Key(Qt::Key_Delete);
  EXPECT_EQ(told, (std::vector<int>{2, 0}));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"b"}));
  EXPECT_EQ(w->VarCount(), 1);
  EXPECT_EQ(w->Count(), 1);
  EXPECT_EQ(w->Abscissa(), nullptr);
  EXPECT_DOUBLE_EQ(w->XAxis->Max(), 10.0);
  EXPECT_EQ(Pixels(kRed) + Pixels(kNavy), 0);
  EXPECT_GT(Pixels(kGreen), 100);
  // a static window deletes nothing; the menu says so
  w->fStatic = true;
  Click(0);
  Popup();
  EXPECT_FALSE(Action("miDeleteSelected")->isEnabled());
  EXPECT_FALSE(Action("miDeleteAll")->isEnabled());
  Key(Qt::Key_Delete);
  EXPECT_EQ(w->VarCount(), 1);
  w->fStatic = false;
  told.clear();
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(told, (std::vector<int>{0}));
  EXPECT_EQ(w->VarCount(), 0);
  EXPECT_EQ(List()->topLevelItemCount(), 0);
  EXPECT_EQ(Pixels(kGreen), 0);
}

TEST_F(ListPanelTest, TheMenuOffersWhatTheSelectionAllows) {
  ThreeCurves();
  Popup();
  EXPECT_FALSE(Action("miEdit")->isEnabled());
  EXPECT_FALSE(Action("miDeleteSelected")->isEnabled());
  EXPECT_FALSE(w->miFiltering->isEnabled());
  EXPECT_FALSE(Action("miLaidOffAbscissa")->isEnabled());
  EXPECT_FALSE(Action("miLaidTimeAsAbscissa")->isEnabled());
  EXPECT_TRUE(Action("miDeleteAll")->isEnabled());
  EXPECT_TRUE(Action("miLeft")->isChecked());
  Click(1);
  Popup();
  EXPECT_TRUE(Action("miEdit")->isEnabled());
  EXPECT_TRUE(Action("miDeleteSelected")->isEnabled());
  EXPECT_TRUE(w->miFiltering->isEnabled());
  EXPECT_TRUE(Action("miLaidOffAbscissa")->isEnabled());
  // the selected variable along the abscissa, then time again
  Action("miLaidOffAbscissa")->trigger();
  EXPECT_EQ(w->Abscissa(), w->GetVar(1)->Curve());
  EXPECT_EQ(Row(1)->toolTip(0).toStdString(), "b - " + GetGraphResText(539));
  EXPECT_EQ(Row(0)->toolTip(0).toStdString(), "a");
  EXPECT_DOUBLE_EQ(w->XAxis->Max(), 5.0);  // b runs to 5
  Popup();
  EXPECT_TRUE(Action("miLaidTimeAsAbscissa")->isEnabled());
  Click(0, Qt::ControlModifier);
  Popup();
  EXPECT_FALSE(Action("miLaidOffAbscissa")->isEnabled());
  Action("miLaidTimeAsAbscissa")->trigger();
  EXPECT_EQ(w->Abscissa(), nullptr);
  EXPECT_DOUBLE_EQ(w->XAxis->Max(), 10.0);
  // the position of the list
  Action("miTop")->trigger();
  EXPECT_EQ(w->Align(), alTop);
  Popup();
  EXPECT_TRUE(Action("miTop")->isChecked());
}

TEST_F(ListPanelTest, AStaticCopyAgainstAVariableAbscissaTakesItsValues) {
  ThreeCurves();
  w->SetAbscissaVar(w->GetVar(1));  // b = k / 20
  Click(0);
  Key(Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(w->VarCount(), 4);
  TCustomGraphVar* c = w->GetVar(3);
  EXPECT_TRUE(c->Static());
  EXPECT_EQ(c->Curve()->Style(), csStatic);
  EXPECT_EQ(c->GetAvailDropTargets(), static_cast<TAvailDropTarget>(dtGRAPHIC_WINDOW));
  EXPECT_EQ(c->Color(), NextCurveColor(kNavy));
  ASSERT_EQ(c->XValues.size(), 101u);
  EXPECT_EQ(c->XValues, w->GetVar(1)->YValues);
  EXPECT_EQ(c->YValues, w->GetVar(0)->YValues);
  // a run's end leaves it
  w->ClearVars(false);
  EXPECT_EQ(c->YValues.size(), 101u);
  EXPECT_TRUE(w->GetVar(0)->YValues.empty());
}

}  // namespace
}  // namespace listpanel
}  // namespace qw
