// The ruler above the plot and the plot's menu, driven with the mouse: the
// sliders mark an interval of the abscissa that the variables filter to, a
// double click on the ruler shows the interval and then the whole range, a
// right click without a zoom opens the menu.
#include <QAction>
#include <QLabel>
#include <QMenu>

#include "results/forms/var_graphs.h"
#include "results/graphs/graph_texts.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw {
namespace ruler {
namespace {

struct RulerTest : ::testing::Test {
  test::GuiLogCapture log;
  std::unique_ptr<TQWFilterGraphs> w;
  TCustomGraphVar* v = nullptr;
  void SetUp() override {
    test::GuiApp();
    w = std::make_unique<TQWFilterGraphs>();
    w->resize(700, 450);
    w->show();
    QCoreApplication::processEvents();
    v = new TCustomGraphVar;
    v->SetName("a");
    for (int k = 0; k <= 100; ++k) v->Curve()->AddPoint(k * 0.1, k * 0.05);
    v->SetColor(0x0000FF);
    w->AddGraphVar(v, false);
    w->SetFullView();
    w->Redraw();
  }
  // the abscissa under the tip of a slider (x 3 of the left one, x 7 of the right one)
  double TipValue(QWidget* slider, int tip) {
    const QPoint inBox = w->PaintBox()->mapFrom(w.get(), slider->mapTo(w.get(), QPoint(tip, 0)));
    double x, y;
    w->CoordFromClientToReal(inBox.x(), 0, x, y);
    return x;
  }
  // a press on the slider and moves of the mouse by dx
  static void Drag(QWidget* slider, int dx) {
    const QPoint c = slider->rect().center();
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, c);
    QTest::mouseMove(slider, c + QPoint(dx / 2, 0));
    QTest::mouseMove(slider, c + QPoint(dx, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, c + QPoint(dx, 0));
  }
};

TEST_F(RulerTest, SlidersMarkAnIntervalAndADoubleClickShowsIt) {
  ASSERT_FALSE(w->PanelRanges->isVisible());
  w->PopupMenuPopup();
  w->miShowLiner->trigger();
  ASSERT_TRUE(w->PanelRanges->isVisible());
  QWidget* left = w->PLeftRange;
  QWidget* right = w->PRightRange;
  // off: the sliders stand at the ends of the field
  EXPECT_NEAR(TipValue(left, 3), 0.0, 0.05);
  EXPECT_NEAR(TipValue(right, 7), 10.0, 0.05);
  EXPECT_FALSE(w->UseFilter());

  Drag(left, 120);
  EXPECT_TRUE(w->UseFilter());
  EXPECT_TRUE(v->UseFilter());
  EXPECT_NEAR(w->Filter_Min(), TipValue(left, 3), 1e-9);
  EXPECT_GT(w->Filter_Min(), 1.0);
  EXPECT_EQ(v->Filter_Min(), static_cast<float>(w->Filter_Min()));
  EXPECT_NEAR(w->Filter_Max(), 10.0, 0.05);
  const QString status = w->StatusText(4);
  EXPECT_TRUE(status.startsWith(QString::fromStdString(GetGraphResText(30009)) + "=[")) << status.toStdString();
  Drag(right, -150);
  EXPECT_NEAR(w->Filter_Max(), TipValue(right, 7), 1e-9);
  const double lo = w->Filter_Min(), hi = w->Filter_Max();
  ASSERT_LT(lo, hi);

  // double clicks on the ruler: the interval, then the whole range
  const QPoint free(w->PanelRanges->width() - 3, 10);
  QTest::mouseDClick(w->PanelRanges, Qt::LeftButton, Qt::NoModifier, free);
  EXPECT_DOUBLE_EQ(w->XAxis->Min(), lo);
  EXPECT_DOUBLE_EQ(w->XAxis->Max(), hi);
  QTest::mouseDClick(w->PanelRanges, Qt::LeftButton, Qt::NoModifier, free);
  EXPECT_DOUBLE_EQ(w->XAxis->Min(), 0.0);
  EXPECT_DOUBLE_EQ(w->XAxis->Max(), 10.0);
  // the sliders follow the view
  EXPECT_NEAR(TipValue(left, 3), lo, 0.05);
  EXPECT_NEAR(TipValue(right, 7), hi, 0.05);
  // the menu shows the interval too
  w->PopupMenuPopup();
  ASSERT_TRUE(w->miShowInterval->isEnabled());
  w->miShowInterval->trigger();
  EXPECT_DOUBLE_EQ(w->XAxis->Max(), hi);
}

TEST_F(RulerTest, ALeftSliderDraggedPastTheRightOnePushesIt) {
  w->miShowLiner->trigger();
  Drag(w->PRightRange, -300);
  Drag(w->PLeftRange, 500);
  EXPECT_LT(w->Filter_Min(), w->Filter_Max());
  EXPECT_GE(w->PRightRange->x(), w->PLeftRange->x() + w->PLeftRange->width());
  Drag(w->PRightRange, -600);
  EXPECT_LT(w->Filter_Min(), w->Filter_Max());
  EXPECT_LE(w->PLeftRange->x() + w->PLeftRange->width(), w->PRightRange->x());
}

TEST_F(RulerTest, ARightClickWithoutAZoomOpensThePlotsMenu) {
  QWidget* box = w->PaintBox();
  const QPoint c = box->rect().center();
  const double x0 = w->XAxis->Min(), x1 = w->XAxis->Max();
  // a right drag zooms and opens nothing
  QTest::mousePress(box, Qt::RightButton, Qt::NoModifier, c);
  QTest::mouseMove(box, c + QPoint(25, 0));
  QTest::mouseMove(box, c + QPoint(50, 0));
  QTest::mouseRelease(box, Qt::RightButton, Qt::NoModifier, c + QPoint(50, 0));
  EXPECT_FALSE(w->PopupMenu->isVisible());
  EXPECT_LT(w->XAxis->Max() - w->XAxis->Min(), x1 - x0);
  // a right click opens it, with the ruler's interval disabled while it is off
  QTest::mouseClick(box, Qt::RightButton, Qt::NoModifier, c);
  EXPECT_TRUE(w->PopupMenu->isVisible());
  EXPECT_FALSE(w->miShowInterval->isEnabled());
  EXPECT_FALSE(w->miPrintGraphs->isEnabled());
  w->PopupMenu->hide();
  // show all
  w->miShow100Percent->trigger();
  EXPECT_DOUBLE_EQ(w->XAxis->Min(), 0.0);
  EXPECT_DOUBLE_EQ(w->XAxis->Max(), 10.0);
}

TEST_F(RulerTest, ACopyOfTheWindowKeepsItsSettingsRangesAndCurves) {
  auto* b = new TCustomGraphVar;
  b->SetName("b");
  for (int k = 0; k <= 50; ++k) b->Curve()->AddPoint(k * 0.2, -0.1 * k);
  w->AddGraphVar(b, true);
  b->Curve()->SetVisible(false);
  w->miShowLiner->trigger();
  Drag(w->PLeftRange, 100);
  w->Filter = {TFilterType::Band_Stop, 2, 3, TPassType::AbsoluteValue, 12, true};
  w->SetGraphsWidth(3);
  w->SetAlign(alTop);
  w->SetAbscissaVar(v);
  w->XAxis->SetRanges(1, 4, true);
  w->YAxis->SetRanges(-2, 2, true);
  w->Redraw();

  auto* bare = dynamic_cast<TQWFilterGraphs*>(w->Duplicate(false));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->VarCount(), 0);
  EXPECT_TRUE(FilterParamsEqual(bare->Filter, w->Filter));
  EXPECT_TRUE(bare->UseFilter());
  EXPECT_EQ(bare->Filter_Min(), w->Filter_Min());
  EXPECT_EQ(bare->GraphsWidth(), 3);
  EXPECT_EQ(bare->Align(), alTop);
  EXPECT_EQ(bare->XAxis->Min(), 1);
  EXPECT_EQ(bare->YAxis->Max(), 2);

  auto* full = dynamic_cast<TQWFilterGraphs*>(w->Duplicate(true));
  ASSERT_TRUE(full);
  ASSERT_EQ(full->VarCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(full->GetVar(i), w->GetVar(i));
    EXPECT_EQ(full->GetVar(i)->GetName(), w->GetVar(i)->GetName());
    EXPECT_EQ(full->GetVar(i)->Color(), w->GetVar(i)->Color());
    EXPECT_EQ(full->GetVar(i)->Curve()->Visible(), w->GetVar(i)->Curve()->Visible());
    // with the ruler on, a copy takes the points inside its interval
    TSingleArray y;
    const TCustomGraphVar* src = w->GetVar(i);
    for (size_t k = 0; k < src->XValues.size(); ++k)
      if (src->XValues[k] >= w->Filter_Min() && src->XValues[k] <= w->Filter_Max()) y.push_back(src->YValues[k]);
    ASSERT_LT(y.size(), src->YValues.size());
    EXPECT_EQ(full->GetVar(i)->YValues, y);
  }
  // the abscissa is the copy's own first curve
  EXPECT_EQ(full->Abscissa(), full->GetVar(0)->Curve());
  EXPECT_EQ(full->XAxis->Max(), 4);
  // the copies are the window's until they close
  EXPECT_EQ(bare->parent(), w.get());
  bare->close();
  full->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w->findChildren<TQWFilterGraphs*>().empty());
}

}  // namespace
}  // namespace ruler
}  // namespace qw
