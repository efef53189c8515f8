// The histogram window as a person meets it: bars drawn at the places the
// drawing rules give (computed here from the window's size, margins and
// axis), the axis widening to new values, a pendulum run feeding the bars
// through the program's run hook, the player stepping through the finished
// run, and the two settings dialogs changing what is drawn.
#include <algorithm>
#include <cmath>
#include <sstream>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>

#include "foundation/forms/qw_list_view.h"
#include "integration/control_file.h"
#include "results/forms/control_file_windows.h"
#include "results/forms/graph_run.h"
#include "results/forms/var_graphs.h"
#include "results/forms/graph_window.h"
#include "results/forms/histogram_dialogs.h"
#include "results/forms/histogram_window.h"
#include "results/graphs/graph_texts.h"
#include "results/graphs/graph_var.h"
#include "results/graphs/standard_var_events.h"
#include "results/result_files.h"
#include "results/variable_info.h"
#include "results/variable_list.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace histwin {
namespace {

constexpr TGraphColor kRed = 0x0000FF, kGreen = 0x00FF00, kNavy = 0x800000;

// where the drawing rules put bar K (from 1) of C for value V
struct TBarPlace {
  int Left, Right, Base, End;  // End: the row the bar reaches (exclusive edge)
};
TBarPlace ExpectedBar(const THistogramForm& w, int K, int C, double V) {
  const int W = w.PaintBox->width() - w.OfsLeft() - w.OfsRight();
  const int H = w.PaintBox->height() - w.OfsTop() - w.OfsBottom();
  const double mn = w.YAxis->GetMin(), mx = w.YAxis->GetMax();
  const double P = H / std::fabs(mx - mn);
  const double B = std::nearbyint(mx * P + w.OfsTop() + 1.0);
  const double BW = 0.382 * W / C, GW = 0.618 * W / (C + 1);
  return {static_cast<int>(std::nearbyint(K * GW + w.OfsLeft() + (K - 1) * BW)),
          static_cast<int>(std::nearbyint((GW + BW) * K + w.OfsLeft())), static_cast<int>(B),
          static_cast<int>(std::nearbyint(B - V * P))};
}

// the bar is drawn exactly from its base to its value: the rows inside it
// have its colour, the rows just beyond it do not (extreme marks off; a
// base on the bottom of the field lies under the frame, drawn last)
void ExpectBarAt(const QImage& im, const TBarPlace& b, TGraphColor c) {
  const int x = (b.Left + b.Right) / 2;
  const int lo = std::min(b.Base, b.End), hi = std::max(b.Base, b.End);
  ASSERT_GT(hi - lo, 2) << "the bar is too short to be seen";
  EXPECT_TRUE(test::Near(im.pixel(x, lo), c, 10)) << "first row " << lo;
  EXPECT_TRUE(test::Near(im.pixel(x, hi - 2), c, 10)) << "last row " << hi - 2;
  EXPECT_TRUE(test::Near(im.pixel(x, (lo + hi) / 2), c, 10));
  EXPECT_FALSE(test::Near(im.pixel(x, lo - 2), c, 10)) << "above the bar, row " << lo - 2;
  EXPECT_FALSE(test::Near(im.pixel(x, hi + 1), c, 10)) << "below the bar, row " << hi + 1;
  // and it stands between its left and right edges
  EXPECT_TRUE(test::Near(im.pixel(b.Left, (lo + hi) / 2), c, 10));
  EXPECT_TRUE(test::Near(im.pixel(b.Right - 1, (lo + hi) / 2), c, 10));
  EXPECT_FALSE(test::Near(im.pixel(b.Left - 2, (lo + hi) / 2), c, 10));
  EXPECT_FALSE(test::Near(im.pixel(b.Right + 1, (lo + hi) / 2), c, 10));
}

THistogramVar* AddBar(THistogramForm& w, const std::string& name, TGraphColor c,
                      const std::vector<float>& values) {
  auto* v = new THistogramVar;
  v->SetName(name);
  v->SetColor(c);
  w.AddHistogramVar(v, false);
  for (size_t i = 0; i < values.size(); ++i) v->AddXY(0.1f * static_cast<float>(i), values[i]);
  return v;
}

QImage Shown(THistogramForm& w) {
  w.Refresh();
  QCoreApplication::processEvents();
  return w.PaintBox->grab().toImage();
}

class HistogramWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::GuiApp();
    w = new THistogramForm;
    w->resize(760, 420);
    ASSERT_TRUE(test::ShowActive(*w));
  }
  void TearDown() override { delete w; }
  THistogramForm* w = nullptr;
  test::GuiLogCapture log;
};

TEST_F(HistogramWindowTest, BarsStandAtTheirValuesAndTheAxisWidensToThem) {
  w->SetExtremeChecked(false);
  THistogramVar* a = AddBar(*w, "a", kRed, {0.3f, 0.7f});
  // below the axis: the minimum becomes 1.25 times the value
  THistogramVar* b = AddBar(*w, "b", kGreen, {-0.1f, -0.4f});
  QImage im = Shown(*w);
  EXPECT_DOUBLE_EQ(w->YAxis->GetMin(), 1.25 * double(-0.4f));
  EXPECT_DOUBLE_EQ(w->YAxis->GetMax(), 1.0);
  ASSERT_EQ(w->HistRectArray.size(), 2u);
  // the extreme values are those taken since the start, never beyond 0
  EXPECT_DOUBLE_EQ(a->MaxValue(), double(0.7f));
  EXPECT_DOUBLE_EQ(a->MinValue(), 0.0);
  EXPECT_DOUBLE_EQ(b->MinValue(), double(-0.4f));
  EXPECT_DOUBLE_EQ(b->MaxValue(), 0.0);
  ExpectBarAt(im, ExpectedBar(*w, 1, 2, 0.7f), kRed);
  ExpectBarAt(im, ExpectedBar(*w, 2, 2, -0.4f), kGreen);
  {
    // the bar reaching below the base ends on its row, exactly
    const TBarPlace g = ExpectedBar(*w, 2, 2, -0.4f);
    EXPECT_TRUE(test::Near(im.pixel((g.Left + g.Right) / 2, g.End - 1), kGreen, 10));
    EXPECT_FALSE(test::Near(im.pixel((g.Left + g.Right) / 2, g.End), kGreen, 10));
  }
  // with extreme marks, the strip of the minimum: 3 rows from its row on
  w->SetExtremeChecked(true);
  im = Shown(*w);
  {
    const TBarPlace g = ExpectedBar(*w, 2, 2, b->MinValue());
    const int x = (g.Left + g.Right) / 2;
    for (int row = g.End; row < g.End + 3; ++row) EXPECT_TRUE(test::Near(im.pixel(x, row), kGreen, 10)) << row;
    EXPECT_FALSE(test::Near(im.pixel(x, g.End + 3), kGreen, 10));
  }
  w->SetExtremeChecked(false);
  // two bars: each 0.191 of the plot width
  const int W = w->PaintBox->width() - w->OfsLeft() - w->OfsRight();
  const TGraphRect& r = w->HistRectArray[0].HistRect;
  EXPECT_NEAR(r.Right - r.Left, 0.191 * W, 1.0);

  // above the axis: the maximum becomes 1.25 times the value
  a->AddXY(0.3f, 2.0f);
  im = Shown(*w);
  EXPECT_DOUBLE_EQ(w->YAxis->GetMax(), 2.5);
  ExpectBarAt(im, ExpectedBar(*w, 1, 2, 2.0), kRed);

  // a position of the player shows the value stored there
  {
    QImage frame(w->PaintBox->size(), QImage::Format_RGB32);
    QPainter p(&frame);
    w->MarkStale();
    w->DrawHistogram(p, frame.height(), frame.width(), 0);
    p.end();
    ExpectBarAt(frame, ExpectedBar(*w, 1, 2, 0.3f), kRed);
  }

  // a hidden bar gives its slot to the other
  w->lvVariables->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(a->Visible());
  im = Shown(*w);
  ASSERT_EQ(w->HistRectArray.size(), 1u);
  ExpectBarAt(im, ExpectedBar(*w, 1, 1, -0.4f), kGreen);
  // no checked row: no bar, and the array is empty
  w->lvVariables->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  im = Shown(*w);
  EXPECT_TRUE(w->HistRectArray.empty());
  EXPECT_EQ(test::Find(im, kGreen, 10).count, 0);
}

TEST_F(HistogramWindowTest, AVariableWithoutValuesKeepsItsSlot) {
  w->SetExtremeChecked(false);
  AddBar(*w, "a", kRed, {0.5f});
  AddBar(*w, "empty", kGreen, {});
  AddBar(*w, "c", kNavy, {0.8f});
  const QImage im = Shown(*w);
  // the frame of the field is drawn over the bars' base
  const int bottom = w->PaintBox->height() - w->OfsBottom();
  EXPECT_TRUE(test::Near(im.pixel(w->OfsLeft() + 3, bottom), w->FontColor(), 10));
  EXPECT_EQ(ExpectedBar(*w, 1, 3, 0.5f).Base, bottom + 1);
  ExpectBarAt(im, ExpectedBar(*w, 1, 3, 0.5f), kRed);
  ExpectBarAt(im, ExpectedBar(*w, 3, 3, 0.8f), kNavy);
  EXPECT_EQ(test::Find(im, kGreen, 10).count, 0);
}

TEST_F(HistogramWindowTest, GridStepsFullViewAndTheLabelPower) {
  struct {
    double mn, mx;
    int H;
    double step;
  } cases[] = {{0, 1, 300, 0.4}, {0, 1, 500, 0.2}, {0, 1, 100, 1.0}, {0, 0.2, 300, 0.1}};
  for (auto& c : cases) {
    w->YAxis->SetRanges(c.mn, c.mx);
    double S;
    int32_t E;
    w->CalcAxisStep(c.H, S, E);
    EXPECT_NEAR(S, c.step, 1e-12) << c.mx << " over " << c.H;
  }
  // a manual step of more than 200 steps is replaced by the automatic one
  w->YAxis->SetRanges(0, 1);
  w->AutoStepY = false;
  w->ManualStepY = 0.001;
  double S;
  int32_t E;
  w->CalcAxisStep(300, S, E);
  EXPECT_TRUE(w->AutoStepY);
  EXPECT_NEAR(S, 0.4, 1e-12);
  // SetRanges of one value keeps the width around it
  w->YAxis->SetRanges(2, 2);
  EXPECT_DOUBLE_EQ(w->YAxis->GetMin(), 1.5);
  EXPECT_DOUBLE_EQ(w->YAxis->GetMax(), 2.5);

  // full view without extreme marks: the last values 3 and 5, Min from 0
  AddBar(*w, "a", kRed, {4.0f, 3.0f});
  AddBar(*w, "b", kGreen, {5.0f});
  w->SetExtremeChecked(false);
  w->SetFullView();
  EXPECT_DOUBLE_EQ(w->YAxis->GetMin(), -0.25);
  EXPECT_DOUBLE_EQ(w->YAxis->GetMax(), 5.25);
  // with extreme marks: the range of every value taken
  w->SetExtremeChecked(true);
  w->SetFullView();
  EXPECT_DOUBLE_EQ(w->YAxis->GetMax(), 5.25);

  // values near 2500 on 0 .. 3000: the labels' power 3
  w->YAxis->SetRanges(0, 3000);
  w->GetVar(0)->AddXY(0.2f, 2500.0f);
  Shown(*w);
  EXPECT_EQ(w->StatusPanels[2]->text(), "Ey=3");
  EXPECT_EQ(w->YAxis->GetMax(), 3000);
}

TEST_F(HistogramWindowTest, TheSettingsDialogChangesWhatIsDrawn) {
  AddBar(*w, "a", kRed, {0.6f});
  AddBar(*w, "b", kGreen, {0.4f});
  w->lvVariables->clearSelection();
  // a range upside down is refused, and the dialog stays open
  test::OnNextModal([this](QWidget* d) {
    auto* f = qobject_cast<TGeneralHistParamFrm*>(d);
    ASSERT_TRUE(f);
    // the margins are limited to a quarter of the paint box
    EXPECT_EQ(f->seOfsTop->maximum(), w->PaintBox->height() / 4);
    EXPECT_EQ(f->seOfsLeft->maximum(), w->PaintBox->width() / 4);
    // the bars differ in colour: no common colour, but a common fill
    EXPECT_EQ(f->ColorBox->currentIndex(), -1);
    EXPECT_EQ(f->cbBrushStyle->currentIndex(), 0);
    f->YMin->setText("2");
    f->YMax->setText("1");
    QTest::mouseClick(f->ApplyBtn, Qt::LeftButton);
    EXPECT_TRUE(f->isVisible());
    QTest::mouseClick(f->CancelBtn, Qt::LeftButton);
  });
  QTest::mouseClick(w->tbParameters, Qt::LeftButton);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines.back().find(GetGraphResText(30001)), std::string::npos);
  EXPECT_EQ(w->OfsLeft(), 30);

  // wider left margin, every bar navy and clear, no extreme marks, a caption
  test::OnNextModal([](QWidget* d) {
    auto* f = qobject_cast<TGeneralHistParamFrm*>(d);
    ASSERT_TRUE(f);
    f->seOfsLeft->setValue(80);
    f->ExtremeCheck->setChecked(false);
    SetHistColorBox(f->ColorBox, kNavy);
    f->cbBrushStyle->setCurrentIndex(1);
    f->EditCaption->setText("Angles");
    f->cbAutoScaleY->setChecked(false);
    EXPECT_TRUE(f->ceScaleY->isEnabled());
    f->ceScaleY->setText("2.6");
    QTest::mouseClick(f->ApplyBtn, Qt::LeftButton);
  });
  QTest::mouseClick(w->tbParameters, Qt::LeftButton);
  EXPECT_EQ(w->OfsLeft(), 80);
  EXPECT_FALSE(w->ExtremeChecked());
  EXPECT_EQ(w->ManualScaleY, 3);
  EXPECT_EQ(w->GraphCaption(), "Angles");
  EXPECT_EQ(w->windowTitle().toStdString(), GetGraphResText(30022) + " - Angles");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(w->GetVar(i)->Color(), kNavy);
    EXPECT_EQ(w->GetVar(i)->BrushStyleIndex(), 1);
  }
  // a clear bar: its outline in its colour, the inside the background
  const QImage im = Shown(*w);
  const TBarPlace b = ExpectedBar(*w, 1, 2, 0.6f);
  const int mid = (b.Base + b.End) / 2;
  EXPECT_TRUE(test::Near(im.pixel(b.Left, mid), kNavy, 10));
  EXPECT_TRUE(test::Near(im.pixel((b.Left + b.Right) / 2, mid), 0xFFFFFF, 10));
  EXPECT_EQ(w->StatusPanels[2]->text(), "Ey=3");
}

TEST_F(HistogramWindowTest, TheBarDialogEditsOneBarOrSeveral) {
  AddBar(*w, "a", kRed, {0.6f});
  AddBar(*w, "b", kGreen, {0.4f});
  QTreeWidget* l = w->lvVariables;
  // several rows: the dialog shows no colour, the chosen fill goes to all
  QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, l->visualItemRect(l->topLevelItem(0)).center());
  QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    l->visualItemRect(l->topLevelItem(1)).center());
  ASSERT_EQ(l->selectedItems().size(), 2);
  EXPECT_TRUE(w->GetVar(0)->Selected() && w->GetVar(1)->Selected());
  test::OnNextModal([](QWidget* d) {
    auto* f = qobject_cast<THistPropertyForm*>(d);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->ColorBox->currentIndex(), -1);
    f->cbBrushStyle->setCurrentIndex(6);
    QTest::mouseClick(f->btnOk, Qt::LeftButton);
  });
  l->setFocus();
  QTest::keyClick(l, Qt::Key_Return);
  EXPECT_EQ(w->GetVar(0)->BrushStyleIndex(), 6);
  EXPECT_EQ(w->GetVar(1)->BrushStyleIndex(), 6);
  EXPECT_EQ(w->GetVar(0)->Color(), kRed);
  EXPECT_EQ(w->GetVar(1)->Color(), kGreen);

  // one bar, double-clicked in the plot: hidden and green
  const TGraphRect r = w->HistRectArray[0].HistRect;
  const QPoint inBar((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  QTest::mouseClick(w->PaintBox, Qt::LeftButton, Qt::NoModifier, inBar);
  ASSERT_EQ(l->selectedItems().size(), 1);
  test::OnNextModal([](QWidget* d) {
    auto* f = qobject_cast<THistPropertyForm*>(d);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->cbBrushStyle->currentIndex(), 6);
    f->VisibleCheck->setChecked(false);
    SetHistColorBox(f->ColorBox, kGreen);
    QTest::mouseClick(f->btnOk, Qt::LeftButton);
  });
  QTest::mouseDClick(w->PaintBox, Qt::LeftButton, Qt::NoModifier, inBar);
  EXPECT_FALSE(w->GetVar(0)->Visible());
  EXPECT_EQ(l->topLevelItem(0)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(w->GetVar(0)->Color(), kGreen);

  // Delete in the list frees the selected bar
  l->clearSelection();
  l->topLevelItem(1)->setSelected(true);
  l->setFocus();
  QTest::keyClick(l, Qt::Key_Delete);
  ASSERT_EQ(w->VarCount(), 1);
  EXPECT_EQ(w->GetVar(0)->GetName(), "a");
  EXPECT_EQ(l->topLevelItemCount(), 1);
}

TEST_F(HistogramWindowTest, CopyAsTextWritesTheSelectedValues) {
  AddBar(*w, "a", kRed, {0.25f, 0.5f, 0.75f});
  AddBar(*w, "b", kGreen, {1.0f, 2.0f, 3.0f});
  QTreeWidget* l = w->lvVariables;
  QApplication::clipboard()->setText("before");
  l->clearSelection();
  l->setFocus();
  QTest::keyClick(l, Qt::Key_C, Qt::ControlModifier);
  // nothing selected: the message, and the clipboard stays
  EXPECT_EQ(QApplication::clipboard()->text(), "before");
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines.back().find(GetGraphResText(30016)), std::string::npos);
  l->selectAll();
  QTest::keyClick(l, Qt::Key_C, Qt::ControlModifier);
  std::istringstream in(QApplication::clipboard()->text().toStdString());
  std::vector<std::string> lines;
  for (std::string s; std::getline(in, s);) lines.push_back(s.substr(0, s.find('\r')));
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], GetGraphResText(30012));
  EXPECT_EQ(lines[2], GetGraphResText(30013) + " 2 = a - ");
  EXPECT_EQ(lines[4], "");
  for (int i = 0; i < 3; ++i) {
    std::istringstream row(lines[5 + i]);
    double t, a, b;
    row >> t >> a >> b;
    EXPECT_NEAR(t, double(0.1f * i), 1e-14);
    EXPECT_DOUBLE_EQ(a, 0.25 * (i + 1));
    EXPECT_DOUBLE_EQ(b, i + 1.0);
  }
  EXPECT_NE(lines[5].find("E+0000"), std::string::npos) << lines[5];
}

// ---- a run ----

std::string Pendulum() {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
         "with body1; name=\"B\"; \n  m=2; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.05; rcx=0.8; "
         "rcy=0; rcz=0; \n"
         "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"B\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \nwith end;\n";
}

class HistogramWindowRun : public ModelRunTest {
 protected:
  void SetUp() override {
    test::GuiApp();
    ModelRunTest::SetUp();
    InstallGraphWindowRun();
    GlobalVariableList().Clear();
    GlobalVariableList().SetFileName(dir.File("run.var"));
  }
  void TearDown() override {
    for (THistogramForm* w : std::vector<THistogramForm*>(HistogramWindows())) delete w;
    GlobalVariableList().Clear();
    GlobalVariableList().SetFileName("");
    ModelRunTest::TearDown();
  }
  test::TempDir dir{"qwhistrun"};
};

TEST_F(HistogramWindowRun, APendulumRunFillsTheBarsAndThePlayerStepsThroughIt) {
  ASSERT_TRUE(OpenModel(Pendulum())) << Log();
  ReadRunSettings("tout = 1; step = 0.02;");
  auto q = std::make_unique<TVariableInfo>();
  q->v_ident = "q";
  q->v_type = 0;
  q->v_nr = 1;
  THistogramForm* w = NewHistogramWindow();
  w->resize(700, 420);
  ASSERT_TRUE(test::ShowActive(*w));
  // the bar of the run's variable, made as a drop makes it
  TCustomGraphVar source;
  SetStandardVarEvents(source);
  {
    auto copy = std::make_unique<TVariableInfo>();
    copy->Assign(q.get(), -1);
    source.SetData(std::make_unique<TElementData>(std::move(copy)));
  }
  GlobalVariableList().Pages[0]->AddVariable(std::move(q));
  w->AddVariableFromDrop(source);
  ASSERT_EQ(w->VarCount(), 1);
  THistogramVar* bar = w->GetVar(0);
  bar->SetColor(kRed);

  const TRunSettings& s = OwnRunData().Settings;
  ASSERT_DOUBLE_EQ(s.Integration.EndTime, 1.0);
  ASSERT_EQ(IntegrBegin(OwnRunData(), 1), 0) << Log();
  for (int32_t i = 1; i * 0.02 <= 1.0 + 1e-12 && OwnRunData().State.SimStatus == 0; ++i) {
    double clock = RunClockSeconds();
    if (IntegrRun(OwnRunData(), 1, clock, i * 0.02) != 0) break;
  }
  ASSERT_EQ(IntegrEnd(OwnRunData(), 1, true), 0) << Log();

  // the bar's values are the run's, as its result file holds them
  std::vector<float> t, y;
  ASSERT_TRUE(LoadVariableListWithData(dir.File("run.tgr"), "q", t, y));
  ASSERT_EQ(t.size(), 51u);
  EXPECT_EQ(bar->XValues, t);
  EXPECT_EQ(bar->YValues, y);
  // the extreme marks hold the run's minimum and maximum (0 included)
  EXPECT_DOUBLE_EQ(bar->MinValue(), std::min(0.0f, *std::min_element(y.begin(), y.end())));
  EXPECT_DOUBLE_EQ(bar->MaxValue(), std::max(0.0f, *std::max_element(y.begin(), y.end())));
  EXPECT_LT(bar->MinValue(), -1.0);
  QImage im = Shown(*w);
  // the strip of the minimum, 3 rows from its row on
  {
    const TBarPlace b = ExpectedBar(*w, 1, 1, bar->MinValue());
    for (int row = b.End; row < b.End + 3; ++row)
      EXPECT_TRUE(test::Near(im.pixel((b.Left + b.Right) / 2, row), kRed, 10)) << row;
  }
  w->SetExtremeChecked(false);
  im = Shown(*w);
  ExpectBarAt(im, ExpectedBar(*w, 1, 1, y.back()), kRed);

  // the player: the track bar's keys step to moment 10
  ASSERT_TRUE(w->tbPlayer->isEnabled());
  EXPECT_EQ(w->tbPlayer->maximum(), 50);
  w->tbPlayer->setFocus();
  QTest::keyClick(w->tbPlayer, Qt::Key_Home);
  for (int i = 0; i < 10; ++i) QTest::keyClick(w->tbPlayer, Qt::Key_Right);
  EXPECT_EQ(w->CurrentPos(), 10);
  EXPECT_EQ(w->PlayerState(), psPause);
  EXPECT_EQ(w->lTime->text(), " t=0.2000 s");
  QCoreApplication::processEvents();
  im = w->PaintBox->grab().toImage();
  ExpectBarAt(im, ExpectedBar(*w, 1, 1, y[10]), kRed);

  // play runs to the last moment and stops there
  QTest::mouseClick(w->tbPlay, Qt::LeftButton);
  EXPECT_EQ(w->PlayerState(), psStop);
  EXPECT_EQ(w->CurrentPos(), 50);
  EXPECT_EQ(w->tbPlayer->value(), 50);
  EXPECT_EQ(w->lTime->text(), "    t=1.0000 s");
  // stop: back to the start
  QTest::mouseClick(w->tbStop, Qt::LeftButton);
  EXPECT_EQ(w->CurrentPos(), 0);
  EXPECT_EQ(w->lTime->text(), "    t=0.0000 s");

  // a new run empties the bars
  ClearGraphWindowVars(false);
  EXPECT_TRUE(bar->YValues.empty());
  EXPECT_EQ(bar->MaxValue(), 0.0);
  // a closed window leaves the simulation's list
  delete w;
  EXPECT_TRUE(HistogramWindows().empty());
}

// ---- the windows in the control file ----

class ControlFileWindows : public HistogramWindowRun {
 protected:
  void SetUp() override {
    HistogramWindowRun::SetUp();
    InstallControlFileWindows();
  }
  void TearDown() override {
    for (TQWFilterGraphs* w : std::vector<TQWFilterGraphs*>(GraphWindows())) delete w;
    BatchMode = false;
    HistogramWindowRun::TearDown();
  }
  // a window variable of the run's angle, made as a drop makes it
  static void GiveAngle(TCustomVariable& v) {
    SetStandardVarEvents(v);
    auto d = std::make_unique<TVariableInfo>();
    d->v_ident = "q";
    d->v_type = 0;
    d->v_nr = 1;
    v.SetData(std::make_unique<TElementData>(std::move(d)));
  }
  std::string Folder() const { return ObjectsFolder + "/" + CurrentObjectName; }
};

TEST_F(ControlFileWindows, AGraphAndABarChartComeBackWithTheirVariablesSizesAndSettings) {
  ASSERT_TRUE(OpenModel(Pendulum())) << Log();
  TQWFilterGraphs* g = NewGraphWindow();
  g->setGeometry(40, 50, 640, 380);
  g->SetGraphCaption("Angle over time");
  auto* gv = new TCustomGraphVar;
  GiveAngle(*gv);
  g->AddGraphVar(gv, true);
  g->SetVarColor(gv, kRed);

  THistogramForm* h = NewHistogramWindow();
  h->setGeometry(100, 120, 560, 330);
  h->show();
  TCustomGraphVar source;
  GiveAngle(source);
  h->AddVariableFromDrop(source);
  h->GetVar(0)->SetColor(kNavy);
  h->GetVar(0)->SetBrushStyleIndex(3);
  h->SetGraphCaption("Bars");
  h->SetExtremeChecked(false);
  h->NetVisible = false;
  h->SetOfsLeft(52);
  h->SetFontSize(9);
  h->SetDimMarkOrdinate("rad");
  h->YAxis->SetRanges(-4, 2);
  h->AutoStepY = false;
  h->ManualStepY = 0.5;

  // the model folder's control file, written as the program writes it
  std::unique_ptr<TControlFileSubject> subject = MakeControlFileSubject(OwnRunData());
  ASSERT_TRUE(dynamic_cast<TSimWindowsControlSubject*>(subject.get()));
  std::string path;
  ASSERT_TRUE(SaveObjectControlFile(OwnRunData(), false, path, *subject));
  const std::string text = test::ReadFile(path);
  EXPECT_NE(text.find("with histogramwindow;"), std::string::npos) << text;
  EXPECT_NE(text.find("with graphwindow;"), std::string::npos);
  EXPECT_NE(text.find("      with grwindowvar;"), std::string::npos);
  EXPECT_NE(text.find("brush=3;"), std::string::npos);
  delete g;
  delete h;
  ASSERT_TRUE(HistogramWindows().empty());

  // the opening reads it: both windows are there again
  ASSERT_TRUE(ReadLastControlFile(OwnRunData(), Folder()));
  ASSERT_EQ(GraphWindows().size(), 1u);
  ASSERT_EQ(HistogramWindows().size(), 1u);
  g = GraphWindows()[0];
  EXPECT_EQ(g->geometry(), QRect(40, 50, 640, 380));
  EXPECT_EQ(g->GraphCaption(), "Angle over time");
  ASSERT_EQ(g->VarCount(), 1);
  EXPECT_EQ(g->GetVar(0)->Color(), kRed);
  ASSERT_TRUE(VariableDescriptor(g->GetVar(0)->Data()));
  EXPECT_EQ(VariableDescriptor(g->GetVar(0)->Data())->v_ident, "q");

  h = HistogramWindows()[0];
  EXPECT_EQ(h->geometry(), QRect(100, 120, 560, 330));
  EXPECT_EQ(h->GraphCaption(), "Bars");
  EXPECT_FALSE(h->ExtremeChecked());
  EXPECT_FALSE(h->NetVisible);
  EXPECT_EQ(h->OfsLeft(), 52);
  EXPECT_EQ(h->FontSize(), 9);
  EXPECT_EQ(h->DimMarkOrdinate(), "rad");
  EXPECT_EQ(h->YAxis->GetMin(), -4);
  EXPECT_EQ(h->YAxis->GetMax(), 2);
  EXPECT_FALSE(h->AutoStepY);
  EXPECT_EQ(h->ManualStepY, 0.5);
  ASSERT_EQ(h->VarCount(), 1);
  EXPECT_EQ(h->GetVar(0)->Color(), kNavy);
  EXPECT_EQ(h->GetVar(0)->BrushStyleIndex(), 3);
  ASSERT_TRUE(VariableDescriptor(h->GetVar(0)->Data()));
  EXPECT_EQ(VariableDescriptor(h->GetVar(0)->Data())->v_ident, "q");
  // the restored bar takes the run's values
  ASSERT_EQ(IntegrBegin(OwnRunData(), 1), 0) << Log();
  double clock = RunClockSeconds();
  ASSERT_EQ(IntegrRun(OwnRunData(), 1, clock, 0.1), 0);
  IntegrEnd(OwnRunData(), 1, true);
  EXPECT_GE(h->GetVar(0)->YValues.size(), 2u);
  EXPECT_EQ(h->GetVar(0)->YValues.size(), g->GetVar(0)->YValues.size());
  EXPECT_EQ(h->GetVar(0)->YValues, g->GetVar(0)->YValues);

  // reading again replaces the windows, it does not add to them
  ASSERT_TRUE(ReadLastControlFile(OwnRunData(), Folder()));
  EXPECT_EQ(GraphWindows().size(), 1u);
  EXPECT_EQ(HistogramWindows().size(), 1u);
  // in batch mode the window sections are passed over
  BatchMode = true;
  for (THistogramForm* w : std::vector<THistogramForm*>(HistogramWindows())) delete w;
  ASSERT_TRUE(ReadLastControlFile(OwnRunData(), Folder()));
  EXPECT_TRUE(HistogramWindows().empty());
}

TEST_F(ControlFileWindows, BrokenWindowSectionsKeepTheRestAndSayWhatWasSkipped) {
  ASSERT_TRUE(OpenModel(Pendulum())) << Log();
  const std::string file = Folder() + "/last.icf";
  test::WriteFile(file,
                  "icf\r\n"
                  "with histogramwindow;\r\n  left=10; top=20; width=500; height=300;\r\n"
                  "  bogus=1; fontsize=abc; ofsleft=44; showextreme=false;\r\n"
                  "      with grwindowvar;\r\n      color=0000FF;\r\n"
                  "      with grwindowvar;\r\n      color=800000; brush=2;\r\n"
                  "      with grvar;\r\n        name=q; type=coor; loctype=coor; subs=1; ielem=1;\r\n"
                  "with graphwindow;\r\n  left=0; top=0; width=400; height=300;\r\n  graphcaption=\"G\";\r\n"
                  "with integr;\r\n  tout=3.5; step=0.05;\r\n"
                  "with end;\r\n");
  ReadLastControlFile(OwnRunData(), Folder());
  // what follows the broken section is read
  EXPECT_DOUBLE_EQ(OwnRunData().Settings.Integration.EndTime, 3.5);
  ASSERT_EQ(GraphWindows().size(), 1u);
  EXPECT_EQ(GraphWindows()[0]->GraphCaption(), "G");
  // the section keeps what it could read: the good statements and the
  // variable with a descriptor
  ASSERT_EQ(HistogramWindows().size(), 1u);
  THistogramForm* h = HistogramWindows()[0];
  EXPECT_EQ(h->OfsLeft(), 44);
  EXPECT_FALSE(h->ExtremeChecked());
  EXPECT_EQ(h->FontSize(), 7);
  EXPECT_EQ(h->geometry(), QRect(10, 20, 500, 300));
  EXPECT_EQ(h->size(), QSize(500, 300));
  ASSERT_EQ(h->VarCount(), 1);
  EXPECT_EQ(h->GetVar(0)->Color(), 0x800000u);
  EXPECT_EQ(h->GetVar(0)->BrushStyleIndex(), 2);
  // and says what it skipped
  const std::string all = Log();
  const size_t at = all.find("histogramwindow");
  ASSERT_NE(at, std::string::npos) << all;
  const std::string said = all.substr(at);
  EXPECT_NE(said.find("bogus=1"), std::string::npos) << said;
  EXPECT_NE(said.find("fontsize=abc"), std::string::npos) << said;
  EXPECT_NE(said.find("grwindowvar without a variable"), std::string::npos) << said;
}

}  // namespace
}  // namespace histwin
}  // namespace qw::testing_sim
