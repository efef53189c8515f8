// The settings dialog's abscissa, marking, print page, margins, colour
// samples, example and default button, and the marker pictures of the curve
// properties, driven as a person does.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "results/forms/graph_dialogs.h"
#include "results/forms/graph_window.h"
#include "results/forms/var_graphs.h"
#include "results/graphs/graph_texts.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw {
namespace graphsettings {
namespace {

// Opens the window's modal dialogs, works their widgets by object name and checks what reaches the
// window. The fixture shows a 600 by 400 curve window holding two curves styled csDynamic and one
// left in the default style. A test hands OnNextModal a handler before it makes the call that
// opens the dialog, since that call comes back only once the dialog is closed. Handlers mostly
// copy what they see into a local struct, and the checks follow after the call, when the dialog's
// widgets are no longer touched.
struct GraphSettingsPageTest : ::testing::Test {
  std::unique_ptr<TQWCurvesGraphs> w;
  TGraphCurve *time = nullptr, *angle = nullptr, *stat = nullptr;
  test::GuiLogCapture log;
  void SetUp() override {
    // The application object has to exist before the first widget is constructed, so this comes
    // ahead of the window.
    test::GuiApp();
    w = std::make_unique<TQWCurvesGraphs>();
    w->resize(600, 400);
    w->show();
    // two curves of a run and one of stored values
    auto dynamic = [](TGraphCurve*, TCurveStyle& s) { s = csDynamic; };
    // The fixture keeps these pointers for its checks and never deletes the curves; they are
    // handed to the window by AddCurve.
    time = new TGraphCurve, angle = new TGraphCurve, stat = new TGraphCurve;
    time->OnGetStyle = dynamic, angle->OnGetStyle = dynamic;
    // At i = 20 time ends at (2, 2), angle at (2, 4) and stat at (20, 1). The different x extents
    // matter later, when the fitted range shows which values were used as abscissa.
    for (int i = 0; i <= 20; i++) {
      time->AddPoint(i * 0.1, i * 0.1);
      angle->AddPoint(i * 0.1, -2 + 0.3 * i);
      stat->AddPoint(i, 1);
    }
    w->AddCurve(time);
    w->AddCurve(angle);
    w->AddCurve(stat);
    w->XAxis->SetRanges(0, 2, false);
    w->YAxis->SetRanges(-2, 4, false);
    w->Redraw();
    QCoreApplication::processEvents();
  }
  template <class T>
  static T* Find(QObject* d, const char* name) {
    // The search goes through all nested children by object name. EXPECT is used because ASSERT
    // cannot stand in a function that returns a value.
    auto* x = d->findChild<T*>(name);
    EXPECT_TRUE(x) << name;
    return x;
  }
  // Reads the label's own pixmap and not the screen, so x and y count from the pixmap's corner.
  static QRgb PixelOf(QLabel* l, int x, int y) { return l->pixmap().toImage().pixel(x, y); }
};

TEST_F(GraphSettingsPageTest, AbscissaMarkingAndPrintPageReachTheWindow) {
  struct Seen {
    QStringList items;
    QString hint, hintAfter;
    // The -1 is neither answer of the radio button, so a handler that never ran cannot pass for
    // one that saw it.
    int ofsLeftMax = 0, ofsTopMax = 0, orientation = -1;
    double prnLeft = 0;
  } seen;
  test::OnNextModal([&](QWidget* d) {
    auto* cb = Find<QComboBox>(d, "cbAbscissa");
    for (int i = 0; i < cb->count(); i++) seen.items << cb->itemText(i);
    seen.hint = cb->toolTip();
    // Row 0 is time and the dynamic curves follow in the order they were added, so row 2 is angle.
    cb->setCurrentIndex(2);
    seen.hintAfter = cb->toolTip();
    Find<QCheckBox>(d, "chbMarkSelectedVars")->setChecked(false);
    seen.ofsLeftMax = Find<QSpinBox>(d, "seOfsLeft")->maximum();
    seen.ofsTopMax = Find<QSpinBox>(d, "seOfsTop")->maximum();
    seen.prnLeft = Find<QDoubleSpinBox>(d, "sePrnOfsLeft")->value();
    seen.orientation = Find<QRadioButton>(d, "rbLandscape")->isChecked();
    Find<QDoubleSpinBox>(d, "sePrnOfsLeft")->setValue(2.5);
    Find<QDoubleSpinBox>(d, "sePrnOfsBottom")->setValue(1.2);
    QTest::mouseClick(Find<QRadioButton>(d, "rbPortrait"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>(d, "ApplyBtn"), Qt::LeftButton);
  });
  ASSERT_TRUE(w->ShowSettings());
  // time, then the curves of the run (not the stored one)
  EXPECT_EQ(seen.items, (QStringList{QString::fromStdString(GetGraphResText(30008)), "1", "2"}));
  // The check above compares the list with the text table itself; this one pins the actual word.
  EXPECT_EQ(seen.items[0], "Time");
  EXPECT_EQ(seen.hint, seen.items[0]);
  EXPECT_EQ(seen.hintAfter, "2");
  EXPECT_EQ(seen.ofsLeftMax, w->PaintBox()->width() / 4);
  EXPECT_EQ(seen.ofsTopMax, w->PaintBox()->height() / 4);
  EXPECT_EQ(seen.prnLeft, 3.0);
  EXPECT_EQ(seen.orientation, 1);
  EXPECT_EQ(w->Abscissa(), angle);
  EXPECT_FALSE(w->fMarkSelectedVars);
  EXPECT_EQ(w->PrnOfsLeft, 2.5);
  EXPECT_EQ(w->PrnOfsBottom, 1.2);
  EXPECT_EQ(w->PrnOrientation, 0);
  // the new abscissa: the view fits the angle's values on x, and the stored
  // curve's own abscissa
  EXPECT_FLOAT_EQ(w->XAxis->Min(), -2.0f);
  // Angle supplies -2 to 4 and stat keeps its own x of 0 to 20, so the union is -2 to 20.
  EXPECT_FLOAT_EQ(w->XAxis->Max(), 20.0f);

  // Cancel leaves all as it is; back to time with Ok
  test::OnNextModal([&](QWidget* d) {
    EXPECT_EQ(Find<QComboBox>(d, "cbAbscissa")->currentIndex(), 2);
    EXPECT_TRUE(Find<QRadioButton>(d, "rbPortrait")->isChecked());
    Find<QComboBox>(d, "cbAbscissa")->setCurrentIndex(0);
    // Must differ from the 2.5 applied before, or the check after Cancel would prove nothing.
    Find<QDoubleSpinBox>(d, "sePrnOfsLeft")->setValue(5);
    QTest::mouseClick(Find<QPushButton>(d, "CancelBtn"), Qt::LeftButton);
  });
  EXPECT_FALSE(w->ShowSettings());
  EXPECT_EQ(w->Abscissa(), angle);
  EXPECT_EQ(w->PrnOfsLeft, 2.5);
  test::OnNextModal([&](QWidget* d) {
    Find<QComboBox>(d, "cbAbscissa")->setCurrentIndex(0);
    QTest::mouseClick(Find<QPushButton>(d, "ApplyBtn"), Qt::LeftButton);
  });
  ASSERT_TRUE(w->ShowSettings());
  // Time as abscissa is held as a null curve.
  EXPECT_EQ(w->Abscissa(), nullptr);
  // the print settings go with a copy of the window's settings
  TQWCurvesGraphs copy;
  // The first dialog showed 3.0 and landscape on a fresh window, so 2.5 and 0 in the copy show
  // that they were carried over.
  copy.AssignGr(w.get(), false);
  EXPECT_EQ(copy.PrnOfsLeft, 2.5);
  EXPECT_EQ(copy.PrnOrientation, 0);
  EXPECT_FALSE(copy.fMarkSelectedVars);
}

TEST_F(GraphSettingsPageTest, ColourSamplesTheExampleAndTheDefaultButton) {
  struct Seen {
    QRgb back0 = 0, backAfter = 0, exampleCorner = 0, exampleLine = 0, exampleAfter = 0;
    int textPixels = 0, textPixelsBig = 0;
    int reported = 0, reportedAxes = 0;
  } seen;
  TGeneralGrParamFrm* reportedBy = nullptr;
  w->onOptionsChanged = [&](TGeneralGrParamFrm* d) {
    seen.reported++;
    reportedBy = d;
    // The value is read while the dialog is still open; afterwards only its address is compared.
    seen.reportedAxes = d->seAxesWidth->value();
  };
  auto textPixels = [](QLabel* ex, QRgb text) {
    QImage img = ex->pixmap().toImage();
    int n = 0;
    // Starts at row 8 to leave out the example's line, which is drawn in the same colour and
    // sampled at row 5. Only exact matches count, so smoothed edge pixels do not.
    for (int y = 8; y < img.height(); y++)
      for (int x = 0; x < img.width(); x++) n += img.pixel(x, y) == text;
    return n;
  };
  QWidget* settings = nullptr;
  test::OnNextModal([&](QWidget* d) {
    settings = d;
    auto* sample = Find<QLabel>(d, "imJustBackColor");
    auto* ex = Find<QLabel>(d, "imExample");
    seen.back0 = PixelOf(sample, 3, 3);
    seen.exampleCorner = PixelOf(ex, 1, 1);
    seen.exampleLine = PixelOf(ex, ex->width() / 2, 5);
    seen.textPixels = textPixels(ex, ToQColor(w->fFontColor).rgb());
    Find<QSpinBox>(d, "seFontSize")->setValue(20);
    seen.textPixelsBig = textPixels(ex, ToQColor(w->fFontColor).rgb());
    // a click on the sample runs the colour dialog of its row
    test::OnNextModal([](QWidget* c) {
      auto* dlg = qobject_cast<QColorDialog*>(c);
      ASSERT_TRUE(dlg);
      dlg->setCurrentColor(QColor(192, 192, 192));
      dlg->accept();
    });
    QTest::mouseClick(sample, Qt::LeftButton);
    // The nested colour dialog has been accepted by the time the click returns, so sample and
    // example can be read at once.
    seen.backAfter = PixelOf(sample, 3, 3);
    seen.exampleAfter = PixelOf(ex, 1, 1);
    Find<QSpinBox>(d, "seAxesWidth")->setValue(3);
    QTest::mouseClick(Find<QPushButton>(d, "btnSetDefaultSettings"), Qt::LeftButton);
    // Leaving by Cancel shows that the default button reports the dialog's values without applying
    // them to the window.
    QTest::mouseClick(Find<QPushButton>(d, "CancelBtn"), Qt::LeftButton);
  });
  EXPECT_FALSE(w->ShowSettings());
  EXPECT_EQ(seen.back0, qRgb(255, 255, 255));
  EXPECT_EQ(seen.exampleCorner, qRgb(255, 255, 255));
  EXPECT_EQ(seen.exampleLine, ToQColor(w->fFontColor).rgb());
  EXPECT_GT(seen.textPixels, 5);
  EXPECT_GT(seen.textPixelsBig, 2 * seen.textPixels);
  EXPECT_EQ(seen.backAfter, qRgb(192, 192, 192));
  EXPECT_EQ(seen.exampleAfter, qRgb(192, 192, 192));
  // the default button tells the window's handler, with the dialog's values
  EXPECT_EQ(seen.reported, 1);
  EXPECT_EQ(seen.reportedAxes, 3);
  EXPECT_EQ(reportedBy, static_cast<TGeneralGrParamFrm*>(settings));
  // and Cancel kept the window's own colour and widths
  EXPECT_EQ(w->fBackColor, 0xFFFFFFu);
  EXPECT_EQ(w->Picture().pixel(2, 2), qRgb(255, 255, 255));
}

TEST_F(GraphSettingsPageTest, MarkerPicturesInTheCurvePropertiesList) {
  const auto& pics = dmGraph().ImageListMarkers;
  ASSERT_EQ(pics.size(), 8u);
  // qRgb carries full alpha, so a transparent black pixel does not count as ink.
  auto black = [&](int k, int x, int y) { return pics[size_t(k)].pixel(x, y) == qRgb(0, 0, 0); };
  int inked0 = 0;
  for (int y = 0; y < 14; y++)
    for (int x = 0; x < 14; x++) inked0 += black(0, x, y);
  EXPECT_EQ(inked0, 0);  // "none"
  // The blank points tell similar shapes apart: (3, 3) is empty here but inked in the cross, whose
  // (7, 3) is empty in turn.
  EXPECT_TRUE(black(1, 7, 2) && black(1, 12, 7) && !black(1, 3, 3));   // plus
  EXPECT_TRUE(black(2, 3, 3) && black(2, 11, 3) && !black(2, 7, 3));   // cross
  EXPECT_TRUE(black(3, 2, 2) && black(3, 7, 7) && !black(3, 1, 1));    // filled square
  EXPECT_TRUE(black(4, 7, 7) && !black(4, 2, 2));                      // circle
  EXPECT_TRUE(black(5, 7, 11) && !black(5, 7, 13) && black(5, 7, 6));  // triangle down
  EXPECT_TRUE(black(6, 7, 3) && !black(6, 7, 1));                      // triangle up
  EXPECT_TRUE(black(7, 7, 3) && black(7, 11, 7) && !black(7, 3, 3));   // diamond
  EXPECT_EQ(dmGraph().ImageListBrushStyles.size(), 8u);

  // Set before the dialog opens, as the list is expected to start on this row.
  angle->MarkerIndex = 3;
  struct Seen {
    int itemHeight = 0, wrong = 0;
    QRgb corner = 0, inside = 0;
  } seen;
  test::OnNextModal([&](QWidget* d) {
    auto* cb = Find<QComboBox>(d, "cbMarkers");
    EXPECT_EQ(cb->currentIndex(), 3);
    cb->showPopup();
    QAbstractItemView* view = cb->view();
    QTRY_VERIFY(view->isVisible());
    // The rectangle is in viewport coordinates, which is why the viewport is what gets grabbed
    // below.
    const QRect r = view->visualRect(view->model()->index(3, 0));
    seen.itemHeight = r.height();
    view->selectionModel()->select(view->model()->index(3, 0), QItemSelectionModel::ClearAndSelect);
    QImage img = view->viewport()->grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    // A grab holds device pixels: at a ratio of 2 the logical point (10, 4) is read at (20, 8).
    auto at = [&](int x, int y) { return img.pixel(int(x * dpr), int(y * dpr)); };
    seen.corner = at(r.left(), r.top());
    seen.inside = at(r.left() + 1, r.top() + 1);
    // the picture one pixel inside the white field
    for (int y = 0; y < 14; y++)
      for (int x = 0; x < 14; x++) seen.wrong += at(r.left() + 2 + x, r.top() + 2 + y) != pics[3].pixel(x, y);
    cb->hidePopup();
    QTest::mouseClick(Find<QPushButton>(d, "btnCancel"), Qt::LeftButton);
  });
  w->ModifyCurve(angle);
  EXPECT_EQ(seen.itemHeight, 20);
  // a marker size hidden in the colour of the field shows again once changed
  TVarPropertyForm f;
  QPalette hidden = f.seMarkerSize->palette();
  hidden.setColor(QPalette::Text, hidden.color(QPalette::Base));
  f.seMarkerSize->setPalette(hidden);
  // The spin box signals only a real change, so 13 has to differ from the value it starts with.
  f.seMarkerSize->setValue(13);
  EXPECT_EQ(f.seMarkerSize->palette().color(QPalette::Text), f.palette().color(QPalette::WindowText));
  EXPECT_EQ(seen.corner, qRgb(0, 0, 255));
  EXPECT_EQ(seen.inside, qRgb(255, 255, 255));
  EXPECT_EQ(seen.wrong, 0);
}

TEST_F(GraphSettingsPageTest, TheCurvePropertiesNameTheVariable) {
  TQWVarGraphs vw;
  vw.show();
  TCustomGraphVar* v = vw.CreateGraphVar({0, 1}, {0, 1}, "phi", 0x0000FF, false, false, 0);
  QString title;
  test::OnNextModal([&](QWidget* d) {
    title = d->windowTitle();
    QTest::mouseClick(Find<QPushButton>(d, "btnCancel"), Qt::LeftButton);
  });
  // Only the curve is passed, so the name in the title has to be found through the variable it
  // belongs to.
  vw.ModifyCurve(v->Curve());
  EXPECT_EQ(title, "Variable - phi");
}

}  // namespace
}  // namespace graphsettings
}  // namespace qw
