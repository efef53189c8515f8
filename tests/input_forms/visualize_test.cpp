// A law's table of points drawn in a modal graph window, as the program's
// start-up installs it: the window's title, its one curve through the
// evaluated points with its caption and marks, and the window freed after
// it closes. Without the service the button opens nothing.
#include <QPointer>
#include <QTableWidget>
#include <QToolButton>

#include "app/forms/input_graphs.h"
#include "input/forms/force_editors.h"
#include "input/forms/point_law_editors.h"
#include "input/forms/services.h"
#include "model/bodies/body.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/scalar_force.h"
#include "results/forms/var_graphs.h"
#include "results/graphs/graph_curve.h"
#include "results/graphs/graph_var.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

struct TableWizard : OpenWizard {
  GuiLogCapture log;
  TableWizard() : OpenWizard("FourBar") {
    foundation::Services().MessageBox = [](const TMessageRequest&, bool&) { return mrYes; };
    InstallInputGraphServices();
  }
  ~TableWizard() {
    RemoveInputGraphServices();
    foundation::Services().MessageBox = nullptr;
  }
  static void TypeCell(QTableWidget* grid, int row, int col, const std::string& text) {
    grid->setCurrentCell(row, col);
    grid->editItem(grid->item(row, col));
    QWidget* editor = grid->viewport()->focusWidget();
    ASSERT_NE(editor, nullptr);
    if (auto* le = qobject_cast<QLineEdit*>(editor)) le->selectAll();
    QTest::keyClicks(editor, QString::fromStdString(text));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
  }
  // a bipolar force whose law is a table of three points, the second at x = lc
  TBFrcPointsSymbForm* Table() {
    Click(Category(5));
    auto* f = dynamic_cast<TBFrcForm*>(wizard->ActiveForm());
    EXPECT_NE(f, nullptr);
    if (!f) return nullptr;
    QTest::mouseClick(f->btnAdd, Qt::LeftButton);
    f->SetElementTypeByIndex(sftPointsS);
    auto* t = dynamic_cast<TBFrcPointsSymbForm*>(f->ScalarForceForm->CurrentForm);
    EXPECT_NE(t, nullptr);
    if (!t) return nullptr;
    EXPECT_FALSE(t->btnVisualize->isEnabled());
    const char* cells[3][2] = {{"-0.1", "20"}, {"lc", "-5"}, {"0.5", "2*7"}};
    for (int i = 0; i < 3; ++i) {
      QTest::mouseClick(t->btnAddPoint, Qt::LeftButton);
      TypeCell(t->StringGrid, i + 1, 1, cells[i][0]);
      TypeCell(t->StringGrid, i + 1, 2, cells[i][1]);
    }
    EXPECT_TRUE(t->btnVisualize->isEnabled());
    return t;
  }
};

TEST(LawGraphWindow, ThePointTableIsDrawnInAModalWindowFreedAfterItCloses) {
  TableWizard w;
  TBFrcPointsSymbForm* t = w.Table();
  ASSERT_NE(t, nullptr);
  QPointer<QWidget> shown;
  std::string title, caption;
  int vars = -1, marker = -1;
  bool marked = false;
  std::vector<float> xs, ys;
  OnNextModal([&](QWidget* m) {
    shown = m;
    auto* g = qobject_cast<TQWVarGraphs*>(m);
    ASSERT_NE(g, nullptr) << m->metaObject()->className();
    title = g->windowTitle().toStdString();
    vars = g->VarCount();
    if (vars > 0) {
      TCustomGraphVar* v = g->GetVar(0);
      caption = v->Caption();
      marker = v->Curve()->MarkerIndex;
      marked = v->Curve()->MarkedLine;
      xs = *v->Curve()->XArrayPtr();
      ys = *v->Curve()->YArrayPtr();
    }
    g->close();
  });
  QTest::mouseClick(t->btnVisualize, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(title, GetResText(652));
  EXPECT_EQ(vars, 1);
  EXPECT_EQ(caption, GetResText(475) + ": bFrc1");
  EXPECT_EQ(marker, 3);
  EXPECT_TRUE(marked);
  // the points as evaluated, in table order (lc = 0.2 in this model)
  EXPECT_EQ(xs, (std::vector<float>{-0.1f, 0.2f, 0.5f}));
  EXPECT_EQ(ys, (std::vector<float>{20.0f, -5.0f, 14.0f}));
  EXPECT_TRUE(shown.isNull());

  // without the service nothing opens and nothing changes
  RemoveInputGraphServices();
  const std::string before = w.Text();
  QTest::mouseClick(t->btnVisualize, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(w.Text(), before);
}

}  // namespace
}  // namespace qw::test
