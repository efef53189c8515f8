// The curve window of editor forms on a force law's characteristic: a point
// dragged, inserted, typed and deleted with the real widgets reaches the law's
// curve, one notification per action; the drawn markers sit at the points.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <string>
#include <vector>

#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "input/forms/plot_window.h"
#include "model/forces/scalar_force.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace {

struct PlotOnLaw {
  TQWMBSObject model{nullptr};
  TScalarForce holder{&model};
  TBElastPlastNonL* law = nullptr;
  TCurveWindow win;
  int changes = 0;
  std::vector<std::string> asked;

  PlotOnLaw() {
    holder.SetForceType(sftEPlastNonL);
    law = dynamic_cast<TBElastPlastNonL*>(holder.Force.get());
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      asked.push_back(r.Msg);
      return DefaultModalResult(r.Buttons);
    };
    win.resize(800, 400);
    win.SetContinuum(law->SpringPoints.get());
    win.FOnContinuumsChanged = [this] { ++changes; };
    EXPECT_TRUE(ShowActive(win));
  }
  ~PlotOnLaw() { foundation::Services().MessageBox = nullptr; }
  TCustomContinuum& Curve() const { return *law->SpringPoints; }
  QPoint Pixel(int i) const {
    return win.PlotArea->WorldToPixel(Curve().GetCurve(i)->X(), Curve().GetCurve(i)->Y()).toPoint();
  }
  std::string Saved() const {
    std::vector<std::string> lines;
    law->Save(lines);
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
  }
};

TEST(PlotWindow, ADraggedPointReachesTheLawsCurve) {
  PlotOnLaw p;
  ASSERT_EQ(p.Curve().Count(), 2);
  const std::string before = p.Saved();
  // the default spring: (-0.1, -1e6) to (0.1, 1e6), the view 10 % wider
  TPlotArea* area = p.win.PlotArea;
  const double w = area->width() - 2 * TPlotArea::kMargin, h = area->height() - 2 * TPlotArea::kMargin;
  const QPoint from = p.Pixel(1), to = from + QPoint(-int(w / 4), int(h / 4));
  QTest::mousePress(area, Qt::LeftButton, {}, from);
  QTest::mouseMove(area, from + QPoint(-5, 5));
  QTest::mouseMove(area, to);
  QTest::mouseRelease(area, Qt::LeftButton, {}, to);
  QApplication::processEvents();
  // a quarter of the view's width is 0.06, of its height 6e5
  const double px = 0.24 / w, py = 2.4e6 / h;  // one pixel in the curve's units
  EXPECT_NEAR(p.Curve().GetCurve(1)->X(), 0.1 - 0.06, 2 * px);
  EXPECT_NEAR(p.Curve().GetCurve(1)->Y(), 1e6 - 6e5, 2 * py);
  EXPECT_EQ(p.changes, 1);  // one action, however many moves
  EXPECT_EQ(p.win.Selected(), 1);
  EXPECT_NE(p.Saved(), before);
  EXPECT_NEAR(p.win.StringGrid->item(1, 1)->text().toDouble(), p.Curve().GetCurve(1)->X(), 1e-9);
  // a press beside every point moves nothing
  QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(area->width() / 2, TPlotArea::kMargin + 2));
  EXPECT_EQ(p.changes, 1);
  EXPECT_EQ(p.win.Selected(), -1);
}

TEST(PlotWindow, PointsAreInsertedInTheOrderOfXTypedAndDeleted) {
  PlotOnLaw p;
  TPlotArea* area = p.win.PlotArea;
  // a double click between the two points, below the line
  const QPoint a = p.Pixel(0), b = p.Pixel(1);
  const QPoint mid((a.x() + b.x()) / 2, (a.y() + b.y()) / 2 + 40);
  QTest::mouseDClick(area, Qt::LeftButton, {}, mid);
  QApplication::processEvents();
  ASSERT_EQ(p.Curve().Count(), 3);
  EXPECT_EQ(p.changes, 1);
  double x = 0, y = 0;
  area->PixelToWorld(mid, x, y);
  // the curve keeps ten significant digits
  EXPECT_NEAR(p.Curve().GetCurve(1)->X(), x, 1e-9);
  EXPECT_NEAR(p.Curve().GetCurve(1)->Y(), y, 1e-2);
  EXPECT_LT(p.Curve().GetCurve(0)->X(), p.Curve().GetCurve(1)->X());
  EXPECT_LT(p.Curve().GetCurve(1)->X(), p.Curve().GetCurve(2)->X());
  ASSERT_EQ(p.win.StringGrid->rowCount(), 3);

  // a typed Y in the grid
  auto typeCell = [&](int row, int col, const QString& text) {
    QTableWidget* g = p.win.StringGrid;
    g->setFocus();
    g->setCurrentCell(row, col);
    QTest::keyClick(g, Qt::Key_F2);
    QWidget* ed = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<QLineEdit*>(ed), nullptr);
    qobject_cast<QLineEdit*>(ed)->selectAll();
    QTest::keyClicks(ed, text);
    QTest::keyClick(ed, Qt::Key_Return);
    QTest::qWait(20);
    QApplication::processEvents();
  };
  typeCell(0, 2, "-5e5");
  EXPECT_EQ(p.Curve().GetCurve(0)->Y(), -5e5);
  EXPECT_EQ(p.changes, 2);
  // a text that is no number is refused and says so
  typeCell(0, 1, "abc");
  EXPECT_EQ(p.Curve().GetCurve(0)->X(), -0.1);
  ASSERT_EQ(p.asked.size(), 1u);
  EXPECT_NE(p.asked[0].find("abc"), std::string::npos);
  EXPECT_EQ(p.win.StringGrid->item(0, 1)->text().toDouble(), -0.1);
  EXPECT_EQ(p.changes, 2);

  // the selected point goes with Delete
  p.win.SelectPoint(1);
  QTest::mouseClick(p.win.btnDeletePoint, Qt::LeftButton);
  ASSERT_EQ(p.Curve().Count(), 2);
  EXPECT_EQ(p.Curve().GetCurve(1)->X(), 0.1);
  EXPECT_EQ(p.changes, 3);
}

TEST(PlotWindow, TheMarkersAreDrawnAtThePoints) {
  PlotOnLaw p;
  p.win.SelectPoint(0);
  QApplication::processEvents();
  const QImage img = p.win.PlotArea->grab().toImage();
  EXPECT_EQ(QColor(img.pixel(p.Pixel(0))), TPlotArea::kSelectedColor);
  EXPECT_EQ(QColor(img.pixel(p.Pixel(1))), TPlotArea::kMarkerColor);
  // halfway between them the curve's line
  const QPoint mid = (p.Pixel(0) + p.Pixel(1)) / 2;
  bool line = false;
  for (int dy = -2; dy <= 2; ++dy) line |= QColor(img.pixel(mid + QPoint(0, dy))) == TPlotArea::kCurveColor;
  EXPECT_TRUE(line);
}

// a cell may hold a formula over the model's identifiers: the point takes
// its value, the law keeps the text, a new value of the identifier moves the
// point; a formula that names nothing known is refused
TEST(PlotWindow, ACellFormulaOverTheIdentifiersFollowsThem) {
  PlotOnLaw p;
  p.model.IdentifierList->AddIdentifier("k0", 2e5, true, posLast, "");
  p.win.SetDataOwner(&p.model);
  auto typeCell = [&](int row, int col, const QString& text) {
    QTableWidget* g = p.win.StringGrid;
    g->setFocus();
    g->setCurrentCell(row, col);
    QTest::keyClick(g, Qt::Key_F2);
    QWidget* ed = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<QLineEdit*>(ed), nullptr);
    qobject_cast<QLineEdit*>(ed)->selectAll();
    QTest::keyClicks(ed, text);
    QTest::keyClick(ed, Qt::Key_Return);
    QTest::qWait(20);
    QApplication::processEvents();
  };
  typeCell(1, 2, "2*k0");
  EXPECT_EQ(p.Curve().GetCurve(1)->Y(), 4e5);
  EXPECT_EQ(p.win.StringGrid->item(1, 2)->text().toStdString(), "2*k0");
  EXPECT_NE(p.Saved().find("2*k0"), std::string::npos) << p.Saved();
  EXPECT_EQ(p.changes, 1);
  p.model.IdentifierList->SetValueByName("k0", 3e5);
  p.win.RefreshSymbolic();
  EXPECT_EQ(p.Curve().GetCurve(1)->Y(), 6e5);
  // an unknown name: refused, the point keeps its formula
  typeCell(1, 2, "2*kk");
  EXPECT_FALSE(p.asked.empty());
  EXPECT_EQ(p.Curve().GetCurve(1)->Y(), 6e5);
  EXPECT_EQ(p.win.StringGrid->item(1, 2)->text().toStdString(), "2*k0");
  EXPECT_EQ(p.changes, 1);
  // a drag turns the formula into the number where the point was left
  const QPoint from = p.Pixel(1);
  QTest::mousePress(p.win.PlotArea, Qt::LeftButton, {}, from);
  QTest::mouseMove(p.win.PlotArea, from + QPoint(0, 10));
  QTest::mouseRelease(p.win.PlotArea, Qt::LeftButton, {}, from + QPoint(0, 10));
  EXPECT_FALSE(p.Curve().GetCurve(1)->SymbolicYValue);
  EXPECT_LT(p.Curve().GetCurve(1)->Y(), 6e5);
  EXPECT_EQ(p.Saved().find("k0"), std::string::npos);
}

}  // namespace
}  // namespace qw::test
