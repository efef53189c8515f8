// Variables dragged from one graph window's list onto another window, as a
// person does it (the way is told in drag_test_util.h). The target draws the
// new curve; what it must refuse changes nothing.
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QTreeWidget>

#include "results/forms/graph_run.h"
#include "results/graphs/standard_var_events.h"
#include "results/forms/var_graphs.h"
#include "results/variable_info.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "tests/results_forms/drag_test_util.h"

namespace qw {
namespace dragdrop {
namespace {

constexpr TGraphColor kBlack = 0x000000, kRed = 0x0000FF;

struct DragDropTest : ::testing::Test {
  test::GuiLogCapture log;
  void SetUp() override { test::GuiApp(); }
  template <class W>
  std::unique_ptr<W> Window(int left) {
    auto w = std::make_unique<W>();
    w->setGeometry(left, 20, 600, 400);
    w->show();
    QCoreApplication::processEvents();
    return w;
  }
  // a variable of a joint coordinate (v_type 0) or, with vector, a joint
  // force shown only as an arrow; its events answer from the descriptor
  static TCustomGraphVar* AddVar(TQWVarGraphs& w, const std::string& ident, TGraphColor c, int points,
                                 double scale, bool vector = false) {
    auto* v = new TCustomGraphVar;
    SetStandardVarEvents(*v);
    auto vi = std::make_unique<TVariableInfo>();
    vi->v_ident = ident;
    vi->v_type = vector ? 2 : 0;
    vi->v_component = vector ? 4 : 0;
    v->SetData(std::make_unique<TElementData>(std::move(vi)));
    for (int k = 0; k < points; ++k) v->Curve()->AddPoint(k * 0.1, scale * k);
    v->SetColor(c);
    w.AddGraphVar(v, false);
    return v;
  }
  static QTreeWidget* List(TQWVarGraphs& w) { return w.VarsList()->ListViewVars(); }
  QPointer<QDrag> drag;
  const QMimeData* StartDrag(TQWVarGraphs& w, std::vector<int> rows) { return test::StartListDrag(w, rows, drag); }
  static bool DragTo(QWidget* target, const QMimeData* mime, QPoint at, bool* entered = nullptr) {
    return test::DragTo(target, mime, at, entered);
  }
  static QPoint Middle(QWidget* w) { return w->rect().center(); }
  static int CountColor(const QImage& img, TGraphColor c) {
    int n = 0;
    const QRgb rgb = ToQColor(c).rgb();
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == rgb;
    return n;
  }
};

TEST_F(DragDropTest, AVariableDraggedOntoAnotherPlotBecomesACurveThereWithTheNextColour) {
  auto source = Window<TQWFilterGraphs>(0);
  auto target = Window<TQWFilterGraphs>(620);
  TCustomGraphVar* phi = AddVar(*source, "phi", kRed, 50, 1.0);
  AddVar(*source, "psi", kBlack, 50, 2.0);
  AddVar(*target, "E", kBlack, 30, -0.5);
  const TGraphColor next = NextCurveColor(kBlack);
  ASSERT_EQ(CountColor(target->GetBitmap(), next), 0);

  const QMimeData* mime = StartDrag(*source, {0});
  ASSERT_TRUE(DragObjectOf(mime));
  // the drag carries the selected row's variable, its sender the source list
  ASSERT_EQ(DragObjectOf(mime)->Items.size(), 1u);
  EXPECT_EQ(DragObjectOf(mime)->Items[0], static_cast<TObject*>(phi));
  EXPECT_EQ(DragObjectOf(mime)->Sender, List(*source));
  int raised = 0;
  DragObjectOf(mime)->OnDragDrop = [&](TQWCustomDragObject&, QObject* s) {
    EXPECT_EQ(s, target.get());
    ++raised;
  };

  ASSERT_TRUE(DragTo(target->PaintBox(), mime, Middle(target->PaintBox())));
  EXPECT_TRUE(drag);  // the drag lasted through the drop
  EXPECT_EQ(raised, 1);
  ASSERT_EQ(target->VarCount(), 2);
  TCustomGraphVar* copy = target->GetVar(1);
  EXPECT_NE(copy, phi);
  EXPECT_EQ(copy->GetName(), "phi");
  EXPECT_EQ(copy->Color(), next);
  EXPECT_EQ(copy->YValues, phi->YValues);
  // a descriptor of its own: the source keeps its own
  ASSERT_TRUE(VariableDescriptor(copy->Data()));
  EXPECT_NE(VariableDescriptor(copy->Data()), VariableDescriptor(phi->Data()));
  EXPECT_EQ(source->VarCount(), 2);
  EXPECT_EQ(phi->Color(), kRed);
  // the list shows it; the view takes the whole data with 2 % beyond each y end
  ASSERT_EQ(List(*target)->topLevelItemCount(), 2);
  EXPECT_EQ(List(*target)->topLevelItem(1)->text(0).toStdString(), "phi");
  EXPECT_NEAR(target->YAxis->Min(), -14.5 - 0.02 * 14.5, 1e-12);
  EXPECT_NEAR(target->YAxis->Max(), 49.0 + 0.02 * 49.0, 1e-12);
  EXPECT_GT(CountColor(target->GetBitmap(), next), 100);

  // the target's list takes drops as well
  const QMimeData* second = StartDrag(*source, {1});
  ASSERT_TRUE(second);
  QWidget* listArea = List(*target)->viewport();
  ASSERT_TRUE(DragTo(listArea, second, Middle(listArea)));
  ASSERT_EQ(target->VarCount(), 3);
  EXPECT_EQ(target->GetVar(2)->GetName(), "psi");
  EXPECT_EQ(target->GetVar(2)->Color(), NextCurveColor(next));
}

TEST_F(DragDropTest, DropsThatAreRefusedChangeNothing) {
  auto source = Window<TQWFilterGraphs>(0);
  auto target = Window<TQWFilterGraphs>(620);
  AddVar(*source, "phi", kRed, 20, 1.0);
  AddVar(*source, "F", kBlack, 20, 1.0, true);  // a force vector: only for animation windows
  AddVar(*target, "E", kBlack, 20, 1.0);
  auto count = [&] { return target->VarCount(); };

  // a window of another kind: the plain variable window takes no drops
  auto plain = Window<TQWVarGraphs>(300);
  AddVar(*plain, "E", kBlack, 20, 1.0);
  {
    const QMimeData* mime = StartDrag(*source, {0});
    bool entered = true;
    EXPECT_FALSE(plain->PaintBox()->acceptDrops());
    EXPECT_FALSE(DragTo(plain->PaintBox(), mime, Middle(plain->PaintBox()), &entered));
    EXPECT_FALSE(entered);
    EXPECT_FALSE(DragTo(List(*plain)->viewport(), mime, Middle(List(*plain)->viewport())));
    EXPECT_EQ(plain->VarCount(), 1);
  }
  // a variable that may not go on a graph window
  {
    const QMimeData* mime = StartDrag(*source, {1});
    ASSERT_TRUE(mime);
    bool entered = true;
    EXPECT_FALSE(DragTo(target->PaintBox(), mime, Middle(target->PaintBox()), &entered));
    EXPECT_FALSE(entered);
    EXPECT_EQ(count(), 1);
  }
  // the window's own rows over its own plot: all already there
  {
    const QMimeData* mime = StartDrag(*target, {0});
    EXPECT_FALSE(DragTo(target->PaintBox(), mime, Middle(target->PaintBox())));
    // and over the list the drag started from
    EXPECT_FALSE(DragTo(List(*target)->viewport(), mime, Middle(List(*target)->viewport())));
    EXPECT_EQ(count(), 1);
  }
  // mime data without a drag object (text from another program)
  {
    QMimeData text;
    text.setText("phi");
    EXPECT_FALSE(DragTo(target->PaintBox(), &text, Middle(target->PaintBox())));
    EXPECT_EQ(count(), 1);
  }
  // a static window
  {
    const QMimeData* mime = StartDrag(*source, {0});
    target->fStatic = true;
    EXPECT_FALSE(DragTo(target->PaintBox(), mime, Middle(target->PaintBox())));
    EXPECT_EQ(count(), 1);
    target->fStatic = false;
    // the same drag is taken once the window is no longer static
    EXPECT_TRUE(DragTo(target->PaintBox(), mime, Middle(target->PaintBox())));
    EXPECT_EQ(count(), 2);
  }
  // a drag of a new and a present variable is taken, and both are copied
  {
    const QMimeData* mime = StartDrag(*source, {0, 1});
    ASSERT_EQ(DragObjectOf(mime)->Items.size(), 2u);
    DragObjectOf(mime)->Items.push_back(target->GetVar(0));
    EXPECT_TRUE(DragTo(target->PaintBox(), mime, Middle(target->PaintBox())));
    ASSERT_EQ(count(), 4);  // the vector stays out
    EXPECT_EQ(target->GetVar(2)->GetName(), "phi");
    EXPECT_EQ(target->GetVar(3)->GetName(), "E");
  }
}

TEST_F(DragDropTest, AFixedRegionKeepsItsRangesAfterADrop) {
  auto source = Window<TQWFilterGraphs>(0);
  auto target = Window<TQWFilterGraphs>(620);
  AddVar(*source, "phi", kRed, 50, 1.0);
  AddVar(*target, "E", kBlack, 10, 0.1);
  target->XAxis->SetRanges(0, 1, true);
  target->YAxis->SetRanges(0, 1, true);
  target->fFixedVisibleRegion = true;
  const QMimeData* mime = StartDrag(*source, {0});
  ASSERT_TRUE(DragTo(target->PaintBox(), mime, Middle(target->PaintBox())));
  EXPECT_EQ(target->VarCount(), 2);
  EXPECT_EQ(target->XAxis->Max(), 1.0);
  EXPECT_EQ(target->YAxis->Max(), 1.0);
}

}  // namespace
}  // namespace dragdrop
}  // namespace qw

