// The curve editor driven as a person drives it: points added, moved,
// deleted and selected with the mouse, segment kinds changed, undo, the
// point panel typed into, the commands of the tool bar, the pop-up
// menus and the keyboard, the clipboard and the curve files.
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>

#include "foundation/contours/continuum_list.h"
#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "foundation/forms/file_dialogs.h"
#include "model/contour_text.h"
#include "results/forms/continuum_views.h"
#include "results/forms/curve_editor.h"
#include "results/forms/point_grid.h"
#include "results/forms/var_graphs.h"
#include "results/graphs/graph_curve.h"
#include "results/graphs/graph_var.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/file_dialog_test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw {
namespace QW_UNIT {

namespace fs = std::filesystem;

// the text form of a contour: what the model saves of it
std::string Text(const TCustomContinuum& c) { return AsString(c); }

struct CurveEditor : ::testing::Test {
  std::unique_ptr<TPlotWindow> w;
  std::vector<std::string> asked;     // the messages shown
  std::deque<int32_t> answers;        // the answers of the boxes, in turn (else the default)
  fs::path dir;

  // the program's message texts for these tests, as the program has them
  static inline bool ownTexts = false;
  static void SetUpTestSuite() {
    ownTexts = GetResText(529).empty();
    if (ownTexts) {
      ASSERT_TRUE(LoadProgramMessageFile());
    }
  }
  static void TearDownTestSuite() {
    if (ownTexts) FreeResTable();
  }

  void SetUp() override {
    test::GuiApp();
    foundation::Services().MessageLog = nullptr;
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      asked.push_back(r.Msg);
      if (answers.empty()) return DefaultModalResult(r.Buttons);
      const int32_t a = answers.front();
      answers.pop_front();
      return a;
    };
    dir = fs::temp_directory_path() / ("qw_curve_editor_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    w = std::make_unique<TPlotWindow>();
    w->resize(900, 600);
    ASSERT_TRUE(test::ShowActive(*w));
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    w.reset();
    foundation::Services().MessageBox = nullptr;
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // a contour of lines through the points, in a list that the editor loads
  void Load(const std::vector<std::pair<double, double>>& pts, bool closed = false, int32_t kind = 0) {
    TCustomContinuum c;
    for (auto [x, y] : pts) c.Add(CurveClasses()[static_cast<size_t>(kind)]->Create(x, y));
    c.SetClosed(closed);
    const fs::path f = dir / "start.crv";
    ASSERT_TRUE(WriteToFile(c, f.string(), false));
    ASSERT_TRUE(w->LoadToEdit(f.string()));
    QCoreApplication::processEvents();
    // loading selects the first contour whole: a click on the background clears that
    Click(QPoint(w->OfsLeft + 3, w->OfsTop + 3));
  }
  TCustomContinuum& C(int32_t i = 0) { return *w->Continuums->GetItem(i); }
  QPoint Pixel(double x, double y) {
    w->ComputePlotArea();
    int32_t px = 0, py = 0;
    w->CoordFromRealToClient(x, y, px, py);
    return QPoint(px, py);
  }
  QPoint PixelOf(const TCurve* p) { return Pixel(p->X(), p->Y()); }
  TGraphWindow* gw() { return w.get(); }
  void Move(QPoint p, Qt::MouseButtons held = Qt::NoButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(w->PaintBox->mapToGlobal(p)), Qt::NoButton, held, mods);
    QApplication::sendEvent(w->PaintBox, &e);
  }
  void Click(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Move(p, Qt::NoButton, mods);
    QTest::mousePress(w->PaintBox, b, mods, p);
    QTest::mouseRelease(w->PaintBox, b, mods, p);
  }
  void DoubleClick(QPoint p) {
    Move(p);
    QTest::mouseDClick(w->PaintBox, Qt::LeftButton, {}, p);
    QCoreApplication::processEvents();
  }
  void Drag(QPoint from, QPoint to) {
    Move(from);
    QTest::mousePress(w->PaintBox, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 4; ++i) Move(from + (to - from) * i / 4, Qt::LeftButton);
    QTest::mouseRelease(w->PaintBox, Qt::LeftButton, {}, to);
  }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    QTest::keyClick(f, static_cast<Qt::Key>(key), mods);
    // the grid's editor commits Enter through the event loop
    QCoreApplication::processEvents();
  }
  // the visible pop-up menu and a click on one of its items
  void ChooseFromMenu(QMenu* m, const char* item) {
    ASSERT_TRUE(m->isVisible()) << m->objectName().toStdString();
    QAction* a = nullptr;
    for (QAction* x : m->actions())
      if (x->objectName() == item) a = x;
    ASSERT_NE(a, nullptr) << item;
    QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(a).center());
    QCoreApplication::processEvents();
    if (m->isVisible()) m->hide();
  }
  // right click on a pixel: the menu of what lies there
  void RightClick(QPoint p) {
    Move(p);
    QTest::mousePress(w->PaintBox, Qt::RightButton, {}, p);
    QTest::mouseRelease(w->PaintBox, Qt::RightButton, {}, p);
    QCoreApplication::processEvents();
  }
  // typing as a person does: each key to the widget that has the focus
  void Type(const QString& text) {
    for (QChar ch : text) QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
  }
  QImage Grab() { return w->PaintBox->grab().toImage(); }
  bool Contains(const std::string& text) {
    for (const auto& a : asked)
      if (a.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(CurveEditor, DoubleClicksAddPointsAtTheEndsOfTheOpenContour) {
  w->SetRange(-2, 2, -2, 2, true);
  w->Repaint();
  DoubleClick(Pixel(-1, -1));
  ASSERT_EQ(w->Continuums->Count(), 1);
  EXPECT_EQ(C().Count(), 1);
  DoubleClick(Pixel(-0.6, -0.4));
  DoubleClick(Pixel(-0.2, -1));
  ASSERT_EQ(C().Count(), 3);
  EXPECT_TRUE(asked.empty());
  EXPECT_NEAR(C().GetCurve(2)->X(), -0.2, 0.02);
  EXPECT_NEAR(C().GetCurve(2)->Y(), -1, 0.02);
  // next to the first point: the new point goes before it
  DoubleClick(Pixel(-1.2, -1.5));
  ASSERT_EQ(C().Count(), 4);
  EXPECT_NEAR(C().GetCurve(0)->X(), -1.2, 0.02);
  EXPECT_NEAR(C().GetCurve(1)->X(), -1, 0.02);
  // the property panel shows the same points
  TPltPntInspector* in = w->PltPntInspector;
  ASSERT_EQ(in->Continuum(), &C());
  ASSERT_EQ(in->StringGrid->rowCount(), 4);
  EXPECT_EQ(in->StringGrid->item(1, 1)->text().toStdString(), C().GetCurve(1)->SymbolicX());
  EXPECT_EQ(in->StringGrid->item(3, 2)->text().toStdString(), C().GetCurve(3)->SymbolicY());
  // far from both ends the editor asks; No appends to the nearer end
  answers = {mrNo};
  DoubleClick(Pixel(1.8, 1.8));
  EXPECT_TRUE(Contains(GetResText(850)));
  EXPECT_EQ(w->Continuums->Count(), 1);
  EXPECT_EQ(C().Count(), 5);
  // each step goes back with Ctrl+Z
  for (int n = 4; n >= 0; --n) {
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w->Continuums->Count() ? C().Count() : 0, n);
  }
}

TEST_F(CurveEditor, AnEmptyKindChoiceAddsNothing) {
  // the kinds offered leave out the last chosen one (a line): the box shows none
  w->SetCurveSet(0b0110);
  w->Repaint();
  ASSERT_EQ(w->CurveTypeComboBox->currentIndex(), -1);
  DoubleClick(Pixel(0, 0));
  EXPECT_EQ(w->Continuums->Count(), 0);
}

TEST_F(CurveEditor, DraggingAPointMovesItAndUndoTakesItBack) {
  Load({{0, 0}, {1, 1}, {2, 0}});
  const std::string before = Text(C());
  TCurve* p = C().GetCurve(1);
  const QPoint from = PixelOf(p), to = from + QPoint(30, 40);
  Drag(from, to);
  double x = 0, y = 0;
  w->CoordFromClientToReal(to.x(), to.y(), x, y);
  EXPECT_DOUBLE_EQ(C().GetCurve(1)->X(), x);
  EXPECT_DOUBLE_EQ(C().GetCurve(1)->Y(), y);
  EXPECT_TRUE(w->Modified());
  // the point is drawn where it went: a black ring around it
  const QImage im = Grab();
  const QPoint at = PixelOf(C().GetCurve(1));
  EXPECT_LE((at - to).manhattanLength(), 2);
  int ring = 0;
  for (int dy = -4; dy <= 4; ++dy)
    for (int dx = -4; dx <= 4; ++dx) ring += im.pixel(at + QPoint(dx, dy)) == QColor(Qt::black).rgb();
  EXPECT_GT(ring, 8);
  EXPECT_EQ(im.pixel(at), QColor(Qt::white).rgb());
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Text(C()), before);
}

TEST_F(CurveEditor, InFunctionOnlyModePointsKeepTheOrderOfX) {
  Load({{0, 0}, {1, 1}, {2, 0}});
  w->SetFunctionOnly(true);
  EXPECT_TRUE(w->ListView1->isHidden());
  EXPECT_FALSE(w->N7->isVisible());
  // the first point cannot pass the second
  Drag(PixelOf(C().GetCurve(0)), Pixel(1.5, 0));
  EXPECT_LT(C().GetCurve(0)->X(), 1);
  // a double click between the points inserts there
  DoubleClick(Pixel(1.5, 0.2));
  ASSERT_EQ(C().Count(), 4);
  EXPECT_NEAR(C().GetCurve(2)->X(), 1.5, 0.02);
  DoubleClick(Pixel(3, 0.5));
  EXPECT_NEAR(C().Last()->X(), 3, 0.05);
}

TEST_F(CurveEditor, ClicksAndARubberBandSelectSegments) {
  Load({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  // a click on the middle of the second segment selects it alone
  Click(Pixel(1.5, 0));
  EXPECT_FALSE(C().GetCurve(1)->Selected());
  EXPECT_TRUE(C().GetCurve(2)->Selected());
  // Ctrl adds the third
  Click(Pixel(2.5, 0), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_TRUE(C().GetCurve(2)->Selected());
  EXPECT_TRUE(C().GetCurve(3)->Selected());
  // a click on the background clears; a band around the first two points selects segment 1 only
  Click(Pixel(1.5, 1.5));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(C().GetCurve(i)->Selected()) << i;
  Drag(Pixel(-0.3, 0.5), Pixel(1.3, -0.5));
  EXPECT_TRUE(C().GetCurve(1)->Selected());
  EXPECT_FALSE(C().GetCurve(2)->Selected());
  EXPECT_FALSE(C().GetCurve(3)->Selected());
}

TEST_F(CurveEditor, SelectedPointsAreDrawnFilledGreenInsideTheSelectionBox) {
  Load({{0, 0}, {1, 0.8}, {3, 0}, {4, 1}});
  Click(Pixel(0.5, 0.4));
  Click(Pixel(2, 0.4), Qt::LeftButton, Qt::ControlModifier);
  Move(Pixel(2, 2));
  const QImage im = Grab();
  const QPoint p = PixelOf(C().GetCurve(1));
  // the grey box runs along the top through the point; its fill shows below
  EXPECT_EQ(im.pixel(p + QPoint(0, 1)), QColor(0, 128, 0).rgb());
  const QPoint q = PixelOf(C().GetCurve(3));  // not selected: white
  EXPECT_EQ(im.pixel(q), QColor(Qt::white).rgb());
  EXPECT_EQ(im.pixel(p + QPoint(-30, 0)), QColor(0x80, 0x80, 0x80).rgb());
}

TEST_F(CurveEditor, ASelectionDraggedInsideItsBoxMovesItsPoints) {
  Load({{0, 0}, {1, 0}, {2, 1}, {3, 0}});
  Click(Pixel(0.5, 0));
  Click(Pixel(1.5, 0.5), Qt::LeftButton, Qt::ControlModifier);
  ASSERT_TRUE(w->SelectionBar);
  const QPoint in = Pixel(1.2, 0.3);
  Move(in);
  ASSERT_EQ(w->MouseMode(), mmInsideSelectionBar);
  QTest::mousePress(w->PaintBox, Qt::LeftButton, {}, in);
  ASSERT_EQ(w->MouseMode(), mmDragSelection);
  Move(in + QPoint(0, -50), Qt::LeftButton);
  QTest::mouseRelease(w->PaintBox, Qt::LeftButton, {}, in + QPoint(0, -50));
  EXPECT_EQ(w->MouseMode(), mmInsideSelectionBar);
  const double dy = C().GetCurve(0)->Y();
  EXPECT_GT(dy, 0.1);
  EXPECT_DOUBLE_EQ(C().GetCurve(1)->Y(), dy);
  EXPECT_DOUBLE_EQ(C().GetCurve(2)->Y(), 1 + dy);
  EXPECT_DOUBLE_EQ(C().GetCurve(3)->Y(), 0);  // its segment was not selected
}

TEST_F(CurveEditor, ChangingASegmentsKindKeepsItsEndPoints) {
  Load({{0, 0}, {1, 1}, {2, 0}, {3, 1}});
  Click(Pixel(1.5, 0.5));
  ASSERT_TRUE(C().GetCurve(2)->Selected());
  const double x1 = C().GetCurve(1)->X(), y1 = C().GetCurve(1)->Y();
  const double x2 = C().GetCurve(2)->X(), y2 = C().GetCurve(2)->Y();
  // the kind box follows the selection: a line
  EXPECT_EQ(w->CurveTypeComboBox->currentText().toStdString(), GetResText(529));
  // the arrow keys in the box choose the next kinds: spline, then arc
  w->CurveTypeComboBox->setFocus();
  Key(Qt::Key_Down);
  EXPECT_EQ(CurveClassIndex(C().GetCurve(2)->ClassType()), ctSpline);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  EXPECT_EQ(CurveClassIndex(C().GetCurve(2)->ClassType()), ctCircle);
  EXPECT_DOUBLE_EQ(C().GetCurve(1)->X(), x1);
  EXPECT_DOUBLE_EQ(C().GetCurve(1)->Y(), y1);
  EXPECT_DOUBLE_EQ(C().GetCurve(2)->X(), x2);
  EXPECT_DOUBLE_EQ(C().GetCurve(2)->Y(), y2);
  EXPECT_TRUE(C().GetCurve(2)->Selected());
  // the other segments stay lines; the property panel names the kind
  EXPECT_EQ(CurveClassIndex(C().GetCurve(1)->ClassType()), ctLine);
  EXPECT_EQ(w->PltPntInspector->StringGrid->item(2, 3)->text().toStdString(), SegmentKindGridName(ctCircle));
  // undo goes back kind by kind
  w->btnForControl->setFocus();
  Key(Qt::Key_Z, Qt::ControlModifier);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(CurveClassIndex(C().GetCurve(2)->ClassType()), ctSpline);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(CurveClassIndex(C().GetCurve(2)->ClassType()), ctLine);
}

TEST_F(CurveEditor, DeleteRemovesTheSelectedSegmentsAfterAskingOnce) {
  Load({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  Click(Pixel(0.5, 0));
  Click(Pixel(2.5, 0), Qt::LeftButton, Qt::ControlModifier);
  answers = {mrNo};
  Key(Qt::Key_Delete);
  EXPECT_EQ(C().Count(), 4);
  Key(Qt::Key_Delete);
  EXPECT_EQ(asked.size(), 2u);
  ASSERT_EQ(C().Count(), 2);
  EXPECT_EQ(C().GetCurve(0)->X(), 0);
  EXPECT_EQ(C().GetCurve(1)->X(), 2);
  // every segment deleted: the contour goes
  Click(Pixel(1, 0));
  Key(Qt::Key_Delete);
  EXPECT_EQ(w->Continuums->Count(), 0);
  EXPECT_EQ(w->PltPntInspector->Continuum(), nullptr);
  Key(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(w->Continuums->Count(), 1);
  EXPECT_EQ(C().Count(), 2);
}

TEST_F(CurveEditor, TheInspectorEditsPointsByTyping) {
  Load({{0, 0}, {1, 2}, {2, 0}});
  TPltPntInspector* in = w->PltPntInspector;
  QTableWidget* g = in->StringGrid;
  ASSERT_FALSE(g->isHidden());
  ASSERT_EQ(g->rowCount(), 3);
  // a click on a row selects exactly that item
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(1, 1)).center());
  EXPECT_TRUE(C().GetCurve(1)->Selected());
  EXPECT_FALSE(C().GetCurve(0)->Selected());
  // typing a number and Enter moves the point
  ASSERT_EQ(QApplication::focusWidget(), g);
  Type("1.5");
  Key(Qt::Key_Return);
  EXPECT_DOUBLE_EQ(C().GetCurve(1)->X(), 1.5);
  EXPECT_TRUE(w->Modified());
  // the same text again with blanks changes nothing
  w->SetModified(false);
  g->setFocus();
  g->setCurrentCell(1, 1);
  Type(" 1.5 ");
  Key(Qt::Key_Return);
  EXPECT_FALSE(w->Modified());
  // not a number: message 215, the point stays
  g->setFocus();
  g->setCurrentCell(1, 2);
  Type("abc");
  Key(Qt::Key_Return);
  EXPECT_TRUE(Contains("abc"));
  EXPECT_DOUBLE_EQ(C().GetCurve(1)->Y(), 2);
  EXPECT_EQ(g->item(1, 2)->text().toStdString(), C().GetCurve(1)->SymbolicY());
  // the add button puts a point after the last one with its kind
  QTest::mouseClick(in->SpeedButton1, Qt::LeftButton);
  ASSERT_EQ(C().Count(), 4);
  EXPECT_DOUBLE_EQ(C().Last()->X(), 2.1);
  EXPECT_DOUBLE_EQ(C().Last()->Y(), 0.1);
  EXPECT_EQ(g->rowCount(), 4);
  // the closed box closes the contour
  QTest::mouseClick(in->cbClosed, Qt::LeftButton);
  EXPECT_TRUE(C().Closed());
  // deleting every point removes the contour
  for (int i = 0; i < 4; ++i) {
    g->setCurrentCell(0, 1);
    QTest::mouseClick(in->btnDeletePoint, Qt::LeftButton);
  }
  EXPECT_EQ(w->Continuums->Count(), 0);
  EXPECT_EQ(in->Continuum(), nullptr);
}

TEST_F(CurveEditor, PressingAPointShowsItsRowWithoutChangingTheSelection) {
  Load({{0, 0}, {1, 2}, {2, 0}});
  Click(Pixel(1.5, 1));  // selects segment 2
  ASSERT_TRUE(C().GetCurve(2)->Selected());
  Move(PixelOf(C().GetCurve(0)));
  QTest::mousePress(w->PaintBox, Qt::LeftButton, {}, PixelOf(C().GetCurve(0)));
  QTest::mouseRelease(w->PaintBox, Qt::LeftButton, {}, PixelOf(C().GetCurve(0)));
  EXPECT_EQ(w->PltPntInspector->StringGrid->currentRow(), 0);
  EXPECT_TRUE(C().GetCurve(2)->Selected());
}

// ---- commands: one table of command, contour before, contour after ----

struct CommandCase {
  const char* name;
  std::vector<std::pair<double, double>> before;
  int32_t kind;                       // of every vertex
  std::pair<double, double> at;       // where the right click goes (a segment)
  const char* menuItem;               // item of the segment menu
  std::vector<std::pair<double, double>> after;
  bool closedAfter;
};

TEST_F(CurveEditor, TheSegmentMenuCommandsChangeTheContourAsTheTableSays) {
  const CommandCase cases[] = {
      {"rotate", {{1, 2}, {0, 0}}, 0, {0.5, 1}, "N901", {{-2, 1}, {0, 0}}, false},
      {"reverse", {{0, 0}, {1, 0}, {1, 1}}, 0, {0.5, 0}, "N6", {{1, 1}, {1, 0}, {0, 0}}, false},
      {"closed", {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, 0, {0.5, 0}, "miClosed", {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, true},
      {"insert", {{0, 0}, {1, 0}}, 0, {0.5, 0}, "Insertpoint1", {{0, 0}, {0.5, 0}, {1, 0}}, false},
      {"delete", {{0, 0}, {1, 0}, {2, 0}}, 0, {1.5, 0}, "Delete1", {{0, 0}, {1, 0}}, false},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.before, false, c.kind);
    w->SetRange(-2.5, 2.5, -2.5, 2.5, true);
    w->Repaint();
    RightClick(Pixel(c.at.first, c.at.second));
    ASSERT_NE(w->LastCurve, nullptr);
    ChooseFromMenu(w->puCurve, c.menuItem);
    ASSERT_EQ(w->Continuums->Count(), 1);
    ASSERT_EQ(C().Count(), static_cast<int32_t>(c.after.size())) << Text(C());
    SCOPED_TRACE(Text(C()));
    for (size_t i = 0; i < c.after.size(); ++i) {
      EXPECT_NEAR(C().GetCurve(static_cast<int32_t>(i))->X(), c.after[i].first, 0.011) << i;
      EXPECT_NEAR(C().GetCurve(static_cast<int32_t>(i))->Y(), c.after[i].second, 0.011) << i;
    }
    EXPECT_EQ(C().Closed(), c.closedAfter);
  }
}

TEST_F(CurveEditor, ReversingKeepsEachSegmentsKindOnItsStretch) {
  TCustomContinuum c;
  c.Add(CurveClasses()[ctLine]->Create(0, 0));
  c.Add(CurveClasses()[ctLine]->Create(1, 0));
  c.Add(CurveClasses()[ctSpline]->Create(2, 1));
  c.Add(CurveClasses()[ctCircle]->Create(3, 0));
  ASSERT_TRUE(WriteToFile(c, (dir / "k.crv").string(), false));
  w->LoadToEdit((dir / "k.crv").string());
  Click(QPoint(w->OfsLeft + 3, w->OfsTop + 3));
  RightClick(Pixel(0.5, 0));
  ChooseFromMenu(w->puCurve, "N6");
  // reversed: arc from (3,0) to (2,1), spline to (1,0), line to (0,0)
  EXPECT_EQ(C().GetCurve(0)->X(), 3);
  EXPECT_EQ(CurveClassIndex(C().GetCurve(1)->ClassType()), ctCircle);
  EXPECT_EQ(CurveClassIndex(C().GetCurve(2)->ClassType()), ctSpline);
  EXPECT_EQ(CurveClassIndex(C().GetCurve(3)->ClassType()), ctLine);
}

TEST_F(CurveEditor, ThePointAndBackgroundMenusWork) {
  Load({{0, 0}, {1, 0}, {2, 0}});
  // a right click on a point opens the point menu even on a segment
  RightClick(PixelOf(C().GetCurve(1)));
  ASSERT_EQ(w->LastPoint, C().GetCurve(1));
  EXPECT_TRUE(w->miSmooth->isChecked());
  ChooseFromMenu(w->puPoint, "miSmooth");
  EXPECT_FALSE(C().GetCurve(1)->Smooth());
  EXPECT_EQ(w->PltPntInspector->StringGrid->item(1, 4)->text(), "X");
  RightClick(PixelOf(C().GetCurve(1)));
  ChooseFromMenu(w->puPoint, "Delete2");
  ASSERT_EQ(C().Count(), 2);
  EXPECT_EQ(C().GetCurve(1)->X(), 2);
  // the background: select all, then a new contour whose point follows the mouse
  RightClick(Pixel(1, 1.5));
  ChooseFromMenu(w->puBackground, "N8");
  EXPECT_TRUE(C().GetCurve(0)->Selected());
  EXPECT_TRUE(C().GetCurve(1)->Selected());
  RightClick(Pixel(1, 1.5));
  ChooseFromMenu(w->puBackground, "N7");
  ASSERT_EQ(w->Continuums->Count(), 2);
  EXPECT_EQ(w->ListView1->count(), 2);
  EXPECT_EQ(w->ListView1->item(1)->text(), "Curve2");
  EXPECT_EQ(w->DraggedPoint, C(1).First());
  Move(Pixel(-1, 1), Qt::NoButton);
  EXPECT_NEAR(C(1).First()->X(), -1, 0.02);
  QTest::mouseRelease(w->PaintBox, Qt::LeftButton, {}, Pixel(-1, 1));
  EXPECT_EQ(w->DraggedPoint, nullptr);
}

TEST_F(CurveEditor, TheDialogsOfAPointAndOfAContourEditThem) {
  Load({{0, 0}, {1, 0}, {2, 0}});
  RightClick(PixelOf(C().GetCurve(1)));
  test::OnNextModal([](QWidget* d) {
    d->findChild<QDoubleSpinBox*>("seCoordY")->setValue(0.75);
    QTest::mouseClick(d->findChild<QPushButton*>("Button1"), Qt::LeftButton);
  });
  ChooseFromMenu(w->puPoint, "Pointroperties");
  EXPECT_DOUBLE_EQ(C().GetCurve(1)->Y(), 0.75);
  RightClick(Pixel(1.5, 0.375));
  ASSERT_NE(w->LastCurve, nullptr);
  test::OnNextModal([](QWidget* d) {
    d->findChild<QDoubleSpinBox*>("ParamSpinEdit")->setValue(2.5);
    QTest::mouseClick(d->findChild<QPushButton*>("Button1"), Qt::LeftButton);
  });
  ChooseFromMenu(w->puCurve, "Properties1");
  EXPECT_DOUBLE_EQ(C().Parameter(), 2.5);
}

TEST_F(CurveEditor, CopyingAndPastingAContourAsTextGivesTheSameContour) {
  Load({{0, 0}, {1, 0.5}, {2, 0}, {3, 1}}, true, ctSpline);
  const std::string before = Text(C());
  RightClick(Pixel(1, 1.5));
  ChooseFromMenu(w->puBackground, "N8");
  w->btnForControl->setFocus();
  Key(Qt::Key_C, Qt::ControlModifier);
  Key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(w->Continuums->Count(), 2);
  EXPECT_EQ(Text(C(1)), before);
  // two separated runs give two contours on the clipboard
  Click(Pixel(0.5, 0.25));
  Load({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
  w->SetRange(-1, 5, -2, 2, true);
  Click(Pixel(0.5, 0));
  Click(Pixel(3.5, 0), Qt::LeftButton, Qt::ControlModifier);
  Key(Qt::Key_Insert, Qt::ControlModifier);
  TContinuumList pasted;
  ASSERT_TRUE(ReadFromString(pasted, QApplication::clipboard()->text().toStdString()));
  ASSERT_EQ(pasted.Count(), 2);
  EXPECT_EQ(pasted.GetItem(0)->Count(), 2);
  EXPECT_EQ(pasted.GetItem(1)->First()->X(), 3);
  // text that is not contours leaves the list as it was
  QApplication::clipboard()->setText("these are no curves\n");
  Key(Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_TRUE(Contains(GetResText(755)));
  EXPECT_EQ(w->Continuums->Count(), 1);
  QApplication::clipboard()->clear();
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_TRUE(Contains(GetResText(742)));
}

TEST_F(CurveEditor, FittingWithoutContoursGivesTheWidenedDefault) {
  w->ResetScaleSpeedButtonClick();
  EXPECT_DOUBLE_EQ(w->minx(), -2.2);
  EXPECT_DOUBLE_EQ(w->maxy(), 2.2);
  Load({{0, 0}, {10, 5}});
  EXPECT_DOUBLE_EQ(w->minx(), -0.5);
  EXPECT_DOUBLE_EQ(w->maxx(), 10.5);
}

TEST_F(CurveEditor, WithEqualScalesOnePixelIsTheSameOnBothAxes) {
  Load({{0, 0}, {10, 1}});
  QTest::mouseClick(w->sbEqualScales, Qt::LeftButton);
  EXPECT_TRUE(w->EqualScales());
  EXPECT_FALSE(w->HScaleSpeedButton->isEnabled());
  w->resize(700, 650);
  QCoreApplication::processEvents();
  Grab();
  EXPECT_NEAR((w->maxx() - w->minx()) / w->npix_x, (w->maxy() - w->miny()) / w->npix_y, 1e-9);
  EXPECT_NEAR((w->maxx() + w->minx()) / 2, 5, 1e-9);
}

TEST_F(CurveEditor, TheDerivativeButtonsPlotIntoOneWindow) {
  // y = x^2 through splines: dy/dx = 2x, d2y/dx2 = 2 in the middle
  Load({{0, 0}, {1, 1}, {2, 4}, {3, 9}, {4, 16}}, false, ctSpline);
  QTest::mouseClick(w->btnDeriv1, Qt::LeftButton);
  ASSERT_NE(w->DerivWindow, nullptr);
  EXPECT_TRUE(w->DerivWindow->isVisible());
  ASSERT_EQ(w->DerivWindow->VarCount(), 1);
  TGraphCurve* c = w->DerivWindow->GetVar(0)->Curve();
  ASSERT_EQ(c->Length(), 2001);
  EXPECT_EQ(w->DerivWindow->GetVar(0)->Caption(), GetResText(743));
  EXPECT_NEAR(c->MinY(), C().Derivation_dYdX(1, 0), 1e-3);
  EXPECT_NEAR(c->MaxY(), C().Derivation_dYdX(1, 4), 1e-3);
  // a second press adds to the same window
  QTest::mouseClick(w->btnDeriv2, Qt::LeftButton);
  EXPECT_EQ(w->DerivWindow->VarCount(), 2);
  EXPECT_EQ(w->DerivWindow->GetVar(1)->Caption(), GetResText(744));
}

TEST_F(CurveEditor, DroppingACurveOnAnotherInTheListExchangesThem) {
  Load({{0, 0}, {1, 0}});
  RightClick(Pixel(0.5, 0.5));
  ChooseFromMenu(w->puBackground, "N7");
  QTest::mouseRelease(w->PaintBox, Qt::LeftButton, {}, Pixel(0.5, 0.5));
  ASSERT_EQ(w->Continuums->Count(), 2);
  TCustomContinuum* first = &C(0);
  w->ExchangeCurves(0, 1);
  EXPECT_EQ(&C(1), first);
  EXPECT_EQ(w->ListView1->item(1)->data(Qt::UserRole).value<void*>(), static_cast<void*>(first));
  EXPECT_TRUE(w->Modified());
  // a curve unchecked in the list is neither drawn nor hit
  w->ListView1->item(1)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(w->Continuums->ContinuumVisible(1));
  EXPECT_EQ(w->PointAt(Pixel(0, 0).x(), Pixel(0, 0).y()), nullptr);
}

// ---- curve files ----

TEST_F(CurveEditor, CurveFilesWriteAndReadBackToEqualContours) {
  Load({{0, 0}, {1, 0.5}, {2, 0}}, false, ctSpline);
  DoubleClick(Pixel(-1.5, 1.5));
  answers = {mrYes};  // a new contour
  DoubleClick(Pixel(1.5, 1.5));
  ASSERT_GE(w->Continuums->Count(), 1);
  std::string all;
  WriteToString(*w->Continuums, all, 0);
  const std::string file = (dir / "out.crv").string();
  std::string titleSeen;
  w->AskSaveFile = [&](const std::string& Title, const std::string&) {
    titleSeen = Title;
    return file;
  };
  QTest::mouseClick(w->btnParSave, Qt::LeftButton);
  EXPECT_FALSE(w->Modified());
  EXPECT_NE(w->windowTitle().toStdString().find(file), std::string::npos);
  TContinuumList back;
  ASSERT_TRUE(ReadFromFile(back, file));
  std::string again;
  WriteToString(back, again, 0);
  EXPECT_EQ(again, all);
  // a cancelled save dialog saves nothing and leaves the editor modified
  DoubleClick(Pixel(0.5, -1.5));
  w->AskSaveFile = [](const std::string&, const std::string&) { return std::string(); };
  QTest::mouseClick(w->btnParSave, Qt::LeftButton);
  EXPECT_TRUE(w->Modified());
  // opening the file asks first (No), then reads it
  w->AskOpenFile = [&](const std::string&) { return file; };
  answers = {mrNo};
  QTest::mouseClick(w->btnParRead, Qt::LeftButton);
  std::string opened;
  WriteToString(*w->Continuums, opened, 0);
  EXPECT_EQ(opened, all);
}

// the editor's own file dialogs: the save dialog offers curve and rail
// profile files and asks before it replaces a file, the open dialog offers
// curve files
TEST_F(CurveEditor, TheSaveDialogOffersRailProfilesAndAsksBeforeReplacingAFile) {
  InstallFileDialogs();
  Load({{0, 0}, {1, 1}, {2, 0}});
  DoubleClick(Pixel(-1.5, 1.5));
  ASSERT_TRUE(w->Modified());
  const std::string file = (dir / "old.ppt").string();
  {
    std::ofstream(file) << "kept\n";
  }
  QStringList saveKinds, openKinds;
  auto type = [&](QStringList& kinds, const std::string& path) {
    test::OnNextModal([&kinds, path](QWidget* d) {
      auto* dlg = qobject_cast<QFileDialog*>(d);
      ASSERT_TRUE(dlg);
      kinds = dlg->nameFilters();
      test::TypeIntoFileDialog(dlg, path);
    });
  };
  // No keeps the file and the editor modified
  type(saveKinds, file);
  answers = {mrNo};
  asked.clear();
  QTest::mouseClick(w->btnParSave, Qt::LeftButton);
  EXPECT_EQ(saveKinds, (QStringList{"Curve files (*.crv)", "Rail profile files (*.ppt)"}));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], GetResText(520) + "?");
  EXPECT_EQ(test::ReadFile(file), "kept\n");
  EXPECT_TRUE(w->Modified());
  // Yes replaces it with the curves
  std::string all;
  WriteToString(*w->Continuums, all, 0);
  type(saveKinds, file);
  answers = {mrYes};
  QTest::mouseClick(w->btnParSave, Qt::LeftButton);
  EXPECT_FALSE(w->Modified());
  TContinuumList back;
  ASSERT_TRUE(ReadFromFile(back, file));
  std::string again;
  WriteToString(back, again, 0);
  EXPECT_EQ(again, all);
  // a new file is written without a question
  DoubleClick(Pixel(0.5, -1.5));
  ASSERT_TRUE(w->Modified());
  // the questions of the save alone (the double click may ask whether a new contour starts)
  asked.clear();
  type(saveKinds, (dir / "new.crv").string());
  QTest::mouseClick(w->btnParSave, Qt::LeftButton);
  EXPECT_TRUE(asked.empty()) << (asked.empty() ? std::string() : asked[0]);
  EXPECT_TRUE(fs::exists(dir / "new.crv"));
  // the open dialog shows curve files only
  type(openKinds, (dir / "new.crv").string());
  QTest::mouseClick(w->btnParRead, Qt::LeftButton);
  EXPECT_EQ(openKinds, (QStringList{"Curve files (*.crv)"}));
  foundation::Services().FileDialog = nullptr;
}

TEST_F(CurveEditor, TheHiddenFileMenuOpensAndSavesByItsShortcuts) {
  // the menu is not shown: only its keys reach it
  EXPECT_FALSE(w->PlotWinMainMenu->isVisible());
  EXPECT_FALSE(w->File1->menuAction()->isVisible());
  Load({{0, 0}, {1, 1}, {2, 0}});
  ASSERT_EQ(QApplication::focusWidget(), w->btnForControl);
  std::string loaded;
  WriteToString(*w->Continuums, loaded, 0);
  const std::string file = (dir / "keys.crv").string();
  int32_t dialogs = 0;
  w->AskSaveFile = [&](const std::string& Title, const std::string&) {
    ++dialogs;
    EXPECT_NE(Title.find(w->PlotName), std::string::npos) << Title;
    return file;
  };
  // Ctrl+S: a menu command, so the dialog is shown even for a named plot
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(dialogs, 1);
  ASSERT_TRUE(fs::exists(file));
  EXPECT_FALSE(w->Modified());
  EXPECT_NE(w->windowTitle().toStdString().find(file), std::string::npos);
  // a change, then Ctrl+O asks about it: Cancel keeps the change, No drops it
  DoubleClick(Pixel(-1.5, 1.5));
  ASSERT_TRUE(w->Modified());
  std::string changed;
  WriteToString(*w->Continuums, changed, 0);
  ASSERT_NE(changed, loaded);
  w->AskOpenFile = [&](const std::string&) { return file; };
  asked.clear();
  answers = {mrCancel};
  Key(Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find(w->PlotName), std::string::npos) << asked[0];
  std::string now;
  WriteToString(*w->Continuums, now, 0);
  EXPECT_EQ(now, changed);
  answers = {mrNo};
  Key(Qt::Key_O, Qt::ControlModifier);
  WriteToString(*w->Continuums, now, 0);
  EXPECT_EQ(now, loaded);
  // the keys act from the curve list as well
  QTest::mouseClick(w->ListView1->viewport(), Qt::LeftButton, {},
                    w->ListView1->visualItemRect(w->ListView1->item(0)).center());
  ASSERT_EQ(QApplication::focusWidget(), w->ListView1);
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(dialogs, 2);
  // a window that shows the menu offers save as, with the dialog always shown
  w->File1->menuAction()->setVisible(true);
  w->PlotWinMainMenu->show();
  QCoreApplication::processEvents();
  QTest::mouseClick(w->PlotWinMainMenu, Qt::LeftButton, {},
                    w->PlotWinMainMenu->actionGeometry(w->File1->menuAction()).center());
  QCoreApplication::processEvents();
  const std::string other = (dir / "other.crv").string();
  w->AskSaveFile = [&](const std::string&, const std::string&) {
    ++dialogs;
    return other;
  };
  ChooseFromMenu(w->File1, "Saveas1");
  EXPECT_EQ(dialogs, 3);
  TContinuumList back;
  ASSERT_TRUE(ReadFromFile(back, other));
  std::string again;
  WriteToString(back, again, 0);
  EXPECT_EQ(again, loaded);
  EXPECT_EQ(w->PlotName, other);
}

struct BrokenFile {
  const char* name;
  const char* text;
  int32_t contours;  // what stays readable
};

TEST_F(CurveEditor, BrokenCurveFilesReadWhatIsReadableAndSayWhatWasSkipped) {
  const BrokenFile cases[] = {
      {"a bad vertex line", "continuum\n0\t0\nabc\tdef\n1\t1\n", 1},
      {"a number out of range", "continuum\n0\t0\n1e999\t1\n2\t2\n", 1},
      {"garbage after a contour", "continuum\n0\t0\n1\t1\ncontinuum closed\n%%%\n", 1},
      {"nothing but garbage", "\x01\x02\x03 no curves here\n", 0},
      {"an empty file", "", 0},
      {"a header without vertices", "continuum closed param=abc\n", 0},
  };
  for (const BrokenFile& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = (dir / "broken.crv").string();
    {
      std::ofstream f(file, std::ios::binary);
      f << c.text;
    }
    asked.clear();
    w->SetModified(false);
    w->AskOpenFile = [&](const std::string&) { return file; };
    QTest::mouseClick(w->btnParRead, Qt::LeftButton);
    int32_t readable = 0;
    for (int32_t i = 0; i < w->Continuums->Count(); ++i) readable += C(i).Count() > 0;
    EXPECT_EQ(readable, c.contours);
    if (c.contours == 0 || std::string(c.text).find("abc") != std::string::npos) {
      ASSERT_FALSE(asked.empty());
      EXPECT_NE(asked[0].find(file), std::string::npos) << asked[0];
    }
  }
}

// ---- modal use ----

TEST_F(CurveEditor, AcceptingWritesTheEditedContourBackAndCancelLeavesIt) {
  w.reset();
  TContinuum c;
  c.Add(CurveClasses()[0]->Create(0, 0));
  c.Add(CurveClasses()[0]->Create(1, 1));
  const std::string before = Text(c);
  // cancel: unchanged, false
  test::OnNextModal([](QWidget* d) {
    auto* p = qobject_cast<TPlotWindow*>(d);
    ASSERT_NE(p, nullptr);
    p->Continuums->GetItem(0)->GetCurve(1)->MoveTo(5, 5);
    p->SetModified(true);
    QTest::mouseClick(p->btnCancel, Qt::LeftButton);
  });
  EXPECT_FALSE(c.Edit(PlotWindowClass, nullptr));
  EXPECT_EQ(Text(c), before);
  // accept: the editor writes into its loaded file without a dialog, and the contour reads it back
  bool init = false;
  test::OnNextModal([](QWidget* d) {
    auto* p = qobject_cast<TPlotWindow*>(d);
    ASSERT_NE(p, nullptr);
    p->AskSaveFile = [](const std::string&, const std::string&) {
      ADD_FAILURE() << "no dialog wanted";
      return std::string();
    };
    // the editor is active as a window manager makes it
    QApplication::setActiveWindow(p);
    p->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(p));
    QTableWidget* g = p->PltPntInspector->StringGrid;
    g->setFocus();
    g->setCurrentCell(1, 2);
    QTest::keyClick(QApplication::focusWidget(), '3');
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QTest::mouseClick(p->btnAccept, Qt::LeftButton);
  });
  EXPECT_TRUE(c.Edit(PlotWindowClass, [&](TPlotWindow& p) {
    init = true;
    p.SetCurveSet(0b11111);
    p.SetMultiLine(false);
  }));
  EXPECT_TRUE(init);
  EXPECT_EQ(c.GetCurve(1)->Y(), 3);
  EXPECT_EQ(c.Count(), 2);
}

TEST_F(CurveEditor, AcceptingKeepsTheEditorOpenWhenTheCurvesCannotBeWritten) {
  Load({{0, 0}, {1, 1}});
  w->SaveFileName = (dir / "no such folder" / "curves.crv").string();
  Drag(PixelOf(C().GetCurve(1)), PixelOf(C().GetCurve(1)) + QPoint(20, 0));
  ASSERT_TRUE(w->Modified());
  QTest::mouseClick(w->btnAccept, Qt::LeftButton);
  QCoreApplication::processEvents();
  // the failure is said, the editor stays with its curves and is not accepted
  EXPECT_TRUE(Contains((dir / "no such folder").string()));
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->Modified());
  EXPECT_NE(w->ModalResult, mrOk);
  EXPECT_EQ(w->SaveDataMode, -1);
}

TEST_F(CurveEditor, ASavedListIsReadBackEvenWhenTheEditorIsCancelled) {
  w.reset();
  TContinuumListView list;
  for (int k = 0; k < 3; ++k) {
    TCustomContinuum* c = list.AddNew();
    c->Add(CurveClasses()[0]->Create(k, 0));
    c->Add(CurveClasses()[0]->Create(k, 1));
  }
  EXPECT_FALSE(list.ContinuumVisible(0));  // no list view
  test::OnNextModal([](QWidget* d) {
    auto* p = qobject_cast<TPlotWindow*>(d);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->ListView1->count(), 3);
    // deleting the second renames the others
    p->Continuums->Delete(1);
    EXPECT_EQ(p->ListView1->item(0)->text(), "Curve1");
    EXPECT_EQ(p->ListView1->item(1)->text(), "Curve2");
    p->SetModified(true);
    p->Save1Click(false);
    QTest::mouseClick(p->btnCancel, Qt::LeftButton);
  });
  EXPECT_TRUE(list.Edit(PlotWindowClass, nullptr));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetItem(1)->First()->X(), 2);
}

}  // namespace QW_UNIT
}  // namespace qw
