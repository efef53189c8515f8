// The curve editor on a curve of the four-bar model: the image's point count,
// the kind of the curve (new data for a new kind, one undo step) and the
// expressions of an expression curve, read back from the curve and the text.
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/forms/input_graphs.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "input/forms/curve_editors.h"
#include "results/forms/curve_editor.h"
#include "results/forms/point_grid.h"
#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "foundation/file_kinds.h"
#include "foundation/services.h"
#include "model/bodies/points.h"
#include "model/curves/curve.h"
#include "modeltext/error_code_messages.h"
#include "model/symbolic_position.h"
#include "results/forms/var_graphs.h"
#include "input/forms/position_editor.h"
#include "results/graphs/graph_curve.h"
#include "results/graphs/graph_var.h"
#include "tests/input_forms/wizard_fixture.h"
#include "model/symbolic_position.h"

namespace qw::test {
namespace {

struct CurveWizard : OpenWizard {
  TQWCurve* curve = nullptr;
  std::unique_ptr<TCurveForm> form;
  std::vector<std::string> messages;
  CurveWizard() : OpenWizard("FourBar") {
    auto c = std::make_unique<TQWCurve>(model.get(), model.get());
    c->SetName("Track");
    curve = c.get();
    model->CurveList.Add(std::move(c));
    auto* d = static_cast<TQWCurveExpression*>(curve->CurveData.get());
    d->X = "cos(p)";
    d->Y = "sin(p)";
    d->Z = "0";
    form = std::make_unique<TCurveForm>(wizard.get());
    form->PanelData->setParent(wizard.get());
    form->PanelData->setGeometry(0, 0, 400, 400);
    form->PanelData->show();
    form->ReplaceData(TEditList::Of(model->CurveList));
    form->SetUnDoCopy(curve);
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      messages.push_back(r.Msg);
      return mrOk;
    };
  }
  ~CurveWizard() {
    foundation::Services().MessageBox = nullptr;
    form.reset();
  }
  TQwEdit* DataEdit(const char* name) const { return form->CurrentForm->PanelData->findChild<TQwEdit*>(name); }
};

// the curve's frame on its own page beside the data page, which shows first:
// a shift typed there moves every point of the curve, is saved with the
// curve and is one undo step
TEST(CurveFormTest, AShiftOfTheCurvesFrameMovesTheCurve) {
  CurveWizard w;
  EXPECT_EQ(w.form->pcCurve->currentWidget(), w.form->tsData);
  ASSERT_NE(w.form->PositionForm, nullptr);
  EXPECT_TRUE(w.form->tsPosition->isAncestorOf(w.form->PositionForm->PanelData));
  const TVector3 before = w.curve->GetStartPoint();
  const int records = w.model->UndoList.Count();
  w.form->pcCurve->setCurrentWidget(w.form->tsPosition);
  OpenWizard::TypeInto(w.form->PositionForm->edTranslX, "0.5");
  OpenWizard::TypeInto(w.form->PositionForm->edTranslZ, "-lc");
  EXPECT_EQ(w.curve->sPosition->ro1(1), "0.5");
  EXPECT_EQ(w.model->UndoList.Count(), records + 2);
  const double lc = 0.2;  // the fixture's constant
  const TVector3 after = w.curve->GetStartPoint();
  EXPECT_NEAR(after.x - before.x, 0.5, 1e-12);
  EXPECT_NEAR(after.y - before.y, 0.0, 1e-12);
  EXPECT_NEAR(after.z - before.z, -lc, 1e-12);
  // read back from the saved text
  TQWCADObject again;
  ASSERT_TRUE(again.ReadFromString(w.Text()));
  ASSERT_EQ(again.CurveList.Count(), 1);
  auto* c = dynamic_cast<TQWCurve*>(again.CurveList[0]);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->sPosition->ro1(1), "0.5");
  EXPECT_EQ(c->sPosition->ro1(3), "-lc");
}

TEST(CurveFormTest, ThePointCountOfTheImage) {
  struct Case {
    const char* text;
    int stored;
    bool refused;
  };
  const Case cases[] = {{"1", 2, false}, {"-1", 2, false}, {"-7", 7, false}, {"120", 120, false},
                        {"2.5", 500, true}, {"abc", 500, true}, {"", 500, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CurveWizard w;
    OpenWizard::TypeInto(w.form->edNPoints, c.text);
    EXPECT_EQ(w.curve->fNPointsGO, c.stored);
    EXPECT_NE(w.Text().find("npointsgo=" + std::to_string(c.stored) + ";"), std::string::npos);
    if (c.refused) {
      ASSERT_EQ(w.messages.size(), 1u);
      EXPECT_EQ(w.messages[0], GetResText(682));
    } else {
      EXPECT_TRUE(w.messages.empty());
      EXPECT_EQ(w.form->edNPoints->text().toStdString(), std::to_string(c.stored));
    }
  }
}

TEST(CurveFormTest, ExpressionsTypedReachTheCurveData) {
  struct Case {
    const char* edit;
    const char* text;
    std::function<std::string(TQWCurveExpression*)> field;
  };
  const Case cases[] = {
      {"edX", "2*cos(p)", [](TQWCurveExpression* d) { return d->X; }},
      {"edZ", "lc*p", [](TQWCurveExpression* d) { return d->Z; }},
      {"edPMax", "2*pi", [](TQWCurveExpression* d) { return d->fPMax; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    CurveWizard w;
    const int records = w.model->UndoList.Count();
    OpenWizard::TypeInto(w.DataEdit(c.edit), c.text);
    auto* d = static_cast<TQWCurveExpression*>(w.curve->CurveData.get());
    EXPECT_EQ(c.field(d), c.text);
    EXPECT_NE(w.Text().find(std::string(c.text) + ";"), std::string::npos);
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  }
  CurveWizard w;
  OpenWizard::TypeInto(w.DataEdit("edPMin"), "1+*");
  EXPECT_FALSE(w.messages.empty());
  EXPECT_EQ(static_cast<TQWCurveExpression*>(w.curve->CurveData.get())->fPMin, "");
}

TEST(CurveFormTest, AKindChangeReplacesTheDataAndTheSameKindKeepsIt) {
  CurveWizard w;
  TQWCurveData* data = w.curve->CurveData.get();
  // the same kind again keeps the data
  emit w.form->cbCurveType->activated(ctExpression);
  EXPECT_EQ(w.curve->CurveData.get(), data);
  EXPECT_EQ(static_cast<TQWCurveExpression*>(data)->X, "cos(p)");

  const std::string before = w.Text();
  const int records = w.model->UndoList.Count();
  w.model->SetModified(false);
  w.form->cbCurveType->setFocus();
  w.form->cbCurveType->setCurrentIndex(ct3DPoints);
  emit w.form->cbCurveType->activated(ct3DPoints);
  EXPECT_EQ(w.curve->fCurveType, ct3DPoints);
  ASSERT_NE(w.curve->CurveData, nullptr);
  EXPECT_EQ(w.curve->CurveData->Kind(), ct3DPoints);
  EXPECT_TRUE(w.model->fModified);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  EXPECT_EQ(w.Text().find("cos(p)"), std::string::npos);
  EXPECT_NE(w.Text().find("with curve3dpoints;"), std::string::npos);
  EXPECT_NE(w.Text(), before);
}


// ---- curves of points ----

// the points' coordinate texts of a point curve, row by row
std::vector<std::string> PointTexts(TQWCurve* c) {
  std::vector<std::string> r;
  auto* d = dynamic_cast<TQWCurve3DPoints*>(c->CurveData.get());
  if (!d) return r;
  for (int32_t i = 0; i < d->Points.Count(); ++i) {
    auto* p = dynamic_cast<TQW3DPoint*>(d->Points[i]);
    r.push_back(p->GetCoordExpression(1) + "," + p->GetCoordExpression(2) + "," + p->GetCoordExpression(3));
  }
  return r;
}

void TypePointCell(QTableWidget* grid, int row, int col, const std::string& text) {
  grid->setCurrentCell(row, col);
  grid->editItem(grid->item(row, col));
  QWidget* editor = grid->viewport()->focusWidget();
  ASSERT_NE(editor, nullptr);
  if (auto* le = qobject_cast<QLineEdit*>(editor)) le->selectAll();
  QTest::keyClicks(editor, QString::fromStdString(text));
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
}

TEST(CurveFormTest, PointsOfABSplineCurveAreAddedInsertedCopiedTypedAndDeleted) {
  CurveWizard w;
  w.form->cbCurveType->setCurrentIndex(ct3DPoints);
  emit w.form->cbCurveType->activated(ct3DPoints);
  auto* f = dynamic_cast<TCurve3DPointsForm*>(w.form->CurrentForm);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->btnDeletePoint->isEnabled());
  EXPECT_TRUE(f->NoDataPanel->isVisible());
  QTest::mouseClick(f->btnAddPoint, Qt::LeftButton);
  QTest::mouseClick(f->btnAddPoint, Qt::LeftButton);
  ASSERT_EQ(PointTexts(w.curve).size(), 2u);
  TypePointCell(f->StringGrid, 1, 1, "lc");
  TypePointCell(f->StringGrid, 2, 2, "0.5");
  TypePointCell(f->StringGrid, 2, 3, "mc/10");
  // a new point has empty coordinates
  EXPECT_EQ(PointTexts(w.curve), (std::vector<std::string>{"lc,,", ",0.5,mc/10"}));
  // a refused cell keeps the stored text, with the check's message
  TypePointCell(f->StringGrid, 1, 2, "lc*(");
  EXPECT_EQ(PointTexts(w.curve)[0], "lc,,");
  EXPECT_FALSE(w.messages.empty());
  w.messages.clear();
  TypePointCell(f->StringGrid, 1, 2, "0");
  // insert goes before the selected row; insert-copy copies it there
  f->StringGrid->setCurrentCell(2, 1);
  QTest::mouseClick(f->btnInsert, Qt::LeftButton);
  EXPECT_EQ(PointTexts(w.curve), (std::vector<std::string>{"lc,0,", ",,", ",0.5,mc/10"}));
  f->StringGrid->setCurrentCell(1, 1);
  QTest::mouseClick(f->btnInsertCopy, Qt::LeftButton);
  EXPECT_EQ(PointTexts(w.curve), (std::vector<std::string>{"lc,0,", "lc,0,", ",,", ",0.5,mc/10"}));
  f->StringGrid->setCurrentCell(4, 1);
  QTest::mouseClick(f->btnCopyPoint, Qt::LeftButton);
  EXPECT_EQ(PointTexts(w.curve).back(), ",0.5,mc/10");
  EXPECT_EQ(f->StringGrid->currentRow(), 5);
  // delete takes the selected point; without a point row nothing goes
  f->StringGrid->setCurrentCell(3, 1);
  QTest::mouseClick(f->btnDeletePoint, Qt::LeftButton);
  EXPECT_EQ(PointTexts(w.curve), (std::vector<std::string>{"lc,0,", "lc,0,", ",0.5,mc/10", ",0.5,mc/10"}));
  f->StringGrid->setCurrentCell(0, 1);
  QTest::mouseClick(f->btnDeletePoint, Qt::LeftButton);
  EXPECT_EQ(PointTexts(w.curve).size(), 4u);
  // order and period
  const int records = w.model->UndoList.Count();
  f->seOrder->setValue(3);
  QTest::mouseClick(f->chkPeriodic, Qt::LeftButton, {}, QPoint(6, f->chkPeriodic->height() / 2));
  auto* d = static_cast<TQWCurve3DPoints*>(w.curve->CurveData.get());
  EXPECT_EQ(d->fOrder, 3);
  EXPECT_TRUE(d->Periodic);
  EXPECT_EQ(w.model->UndoList.Count(), records + 2);
  // the saved text reads back with the same points, order and period
  TQWCADObject back;
  ASSERT_TRUE(back.ReadFromString(w.Text()));
  ASSERT_EQ(back.CurveList.Count(), 1);
  auto* again = dynamic_cast<TQWCurve*>(back.CurveList[0]);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(PointTexts(again), PointTexts(w.curve));
  auto* dd = dynamic_cast<TQWCurve3DPoints*>(again->CurveData.get());
  ASSERT_NE(dd, nullptr);
  EXPECT_EQ(dd->fOrder, 3);
  EXPECT_TRUE(dd->Periodic);
}

TEST(CurveFormTest, PointsReadFromATextFileReplaceThePointsAndClearThePeriod) {
  CurveWizard w;
  w.form->cbCurveType->setCurrentIndex(ct3DPoints);
  emit w.form->cbCurveType->activated(ct3DPoints);
  auto* f = dynamic_cast<TCurve3DPointsForm*>(w.form->CurrentForm);
  ASSERT_NE(f, nullptr);
  QTest::mouseClick(f->btnAddPoint, Qt::LeftButton);
  static_cast<TQWCurve3DPoints*>(w.curve->CurveData.get())->Periodic = true;
  w.form->CurrentForm->ReplaceCurrentData(w.curve->CurveData.get());
  const std::string file = w.dir.path + "/track.txt";
  std::ofstream(file) << "0 0 0\n1 2 3\n4 5\n";
  foundation::Services().FileDialog = [&](const TFileDialogRequest& r, std::string& chosen) {
    EXPECT_TRUE(r.IsOpen);
    chosen = file;
    return true;
  };
  QTest::mouseClick(f->btnReadFromFile, Qt::LeftButton);
  foundation::Services().FileDialog = nullptr;
  auto* d = static_cast<TQWCurve3DPoints*>(w.curve->CurveData.get());
  const std::vector<TVector3> p = d->NumericPoints();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_DOUBLE_EQ(p[1].y, 2.0);
  EXPECT_DOUBLE_EQ(p[2].x, 4.0);
  EXPECT_DOUBLE_EQ(p[2].z, 0.0);
  EXPECT_FALSE(d->Periodic);
  EXPECT_FALSE(f->chkPeriodic->isChecked());
  EXPECT_EQ(f->StringGrid->rowCount(), 4);
}

TEST(CurveFormTest, SaveWritesTheImagePointsAsTextAndAnUnwritableFileSaysSo) {
  CurveWizard w;
  // a circle of radius 3 about the origin, at 9 image points
  OpenWizard::TypeInto(w.DataEdit("edX"), "3*cos(p)");
  OpenWizard::TypeInto(w.DataEdit("edY"), "3*sin(p)");
  OpenWizard::TypeInto(w.DataEdit("edZ"), "p");
  OpenWizard::TypeInto(w.DataEdit("edPMax"), "2*pi");
  OpenWizard::TypeInto(w.form->edNPoints, "9");
  std::string file = w.dir.path + "/circle.txt";
  foundation::Services().FileDialog = [&](const TFileDialogRequest& r, std::string& chosen) {
    EXPECT_FALSE(r.IsOpen);
    chosen = file;
    return true;
  };
  QTest::mouseClick(w.form->btnSave, Qt::LeftButton);
  std::ifstream in(file);
  std::string line;
  int n = 0;
  const double pi = 3.14159265358979323846;
  while (std::getline(in, line)) {
    SCOPED_TRACE(line);
    // three numbers separated by two blanks
    ASSERT_EQ(line.find("   "), std::string::npos);
    ASSERT_NE(line.find("  "), std::string::npos);
    double x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf  %lf  %lf", &x, &y, &z), 3);
    const double p = 2 * pi * n / 8;
    EXPECT_NEAR(x, 3 * std::cos(p), 1e-12);
    EXPECT_NEAR(y, 3 * std::sin(p), 1e-12);
    EXPECT_NEAR(z, p, 1e-12);
    ++n;
  }
  EXPECT_EQ(n, 9);
  EXPECT_TRUE(w.messages.empty());
  // a folder that does not exist: the save dialog refuses it, nothing is written, and the
  // curve says it could not write
  file = w.dir.path + "/no/such/folder/circle.txt";
  QTest::mouseClick(w.form->btnSave, Qt::LeftButton);
  foundation::Services().FileDialog = nullptr;
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(w.curve->SaveAsText(file));
}

TEST(CurveFormTest, ACubicSplineHidesOrderAndPeriodAndAPlaneCurveTellsItsSegments) {
  CurveWizard w;
  w.form->cbCurveType->setCurrentIndex(ct3DSpline);
  emit w.form->cbCurveType->activated(ct3DSpline);
  auto* f = dynamic_cast<TCurve3DPointsForm*>(w.form->CurrentForm);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->seOrder->isHidden());
  EXPECT_TRUE(f->chkPeriodic->isHidden());
  w.form->cbCurveType->setCurrentIndex(ct2DPoints);
  emit w.form->cbCurveType->activated(ct2DPoints);
  auto* g = dynamic_cast<TCurve2DPointsForm*>(w.form->CurrentForm);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->ComboEdit1->text().toStdString(), GetResText(722));
}

// the plane curve is drawn in the curve editor: one contour of any segment
// kind, to equal scales; cancel leaves it, accept takes the drawing over
TEST(CurveFormTest, APlaneCurveIsDrawnInTheCurveEditor) {
  CurveWizard w;
  w.form->cbCurveType->setCurrentIndex(ct2DPoints);
  emit w.form->cbCurveType->activated(ct2DPoints);
  auto* f = dynamic_cast<TCurve2DPointsForm*>(w.form->CurrentForm);
  ASSERT_NE(f, nullptr);
  auto* d = dynamic_cast<TQWCurve2DPoints*>(w.curve->CurveData.get());
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->Curve->Count(), 0);
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    OnNextModal([ok](QWidget* m) {
      auto* plot = qobject_cast<TPlotWindow*>(m);
      ASSERT_NE(plot, nullptr);
      EXPECT_EQ(plot->CurveTypeComboBox->count(), 5);
      EXPECT_FALSE(plot->FunctionOnly());
      EXPECT_FALSE(plot->MultiLine());
      EXPECT_TRUE(plot->EqualScales());
      EXPECT_TRUE(plot->PltPntInspector->gbParameters->isHidden());
      ASSERT_TRUE(ShowActive(*plot));
      plot->SetRange(-1, 2, -1, 2, true);
      // x goes back: a contour, not a function
      for (auto [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}}) {
        plot->Repaint();
        plot->ComputePlotArea();
        int32_t px = 0, py = 0;
        plot->CoordFromRealToClient(x, y, px, py);
        QTest::mouseDClick(plot->PaintBox, Qt::LeftButton, {}, QPoint(px, py));
        QApplication::processEvents();
      }
      QTest::mouseClick(ok ? plot->btnAccept : plot->btnCancel, Qt::LeftButton);
    });
    QTest::mouseClick(f->btnEditCurve, Qt::LeftButton);
    QApplication::processEvents();
    if (!ok) {
      EXPECT_EQ(d->Curve->Count(), 0);
      EXPECT_EQ(f->ComboEdit1->text().toStdString(), GetResText(722));
      continue;
    }
    ASSERT_EQ(d->Curve->Count(), 4);
    EXPECT_NEAR(d->Curve->GetCurve(2)->X(), 1.0, 0.02);
    EXPECT_NEAR(d->Curve->GetCurve(3)->X(), 0.0, 0.02);
    EXPECT_NEAR(d->Curve->GetCurve(3)->Y(), 1.0, 0.02);
    EXPECT_EQ(f->ComboEdit1->text().toStdString(), FormatOneString(GetResText(667), "4"));
    // the curve the model computes ends where the drawing ends
    const TVector3 end = d->GetCurvePoint(d->PMax());
    EXPECT_NEAR(end.x, d->Curve->GetCurve(3)->X(), 1e-9);
    EXPECT_NEAR(end.y, d->Curve->GetCurve(3)->Y(), 1e-9);
  }
}

TEST(CurveFormTest, TheCurvatureAlongTheLengthIsDrawnInAModalWindow) {
  CurveWizard w;
  InstallInputGraphServices();
  // an ellipse with half-axes 2 and 1, typed into the expression form
  OpenWizard::TypeInto(w.DataEdit("edX"), "2*cos(p)");
  OpenWizard::TypeInto(w.DataEdit("edY"), "sin(p)");
  OpenWizard::TypeInto(w.DataEdit("edPMax"), "2*pi");
  OpenWizard::TypeInto(w.form->edNPoints, "41");
  std::string title, caption;
  int vars = -1;
  std::vector<float> xs, ys;
  OnNextModal([&](QWidget* m) {
    auto* g = qobject_cast<TQWVarGraphs*>(m);
    ASSERT_NE(g, nullptr);
    title = g->windowTitle().toStdString();
    vars = g->VarCount();
    if (vars > 0) {
      caption = g->GetVar(0)->Caption();
      xs = *g->GetVar(0)->Curve()->XArrayPtr();
      ys = *g->GetVar(0)->Curve()->YArrayPtr();
    }
    g->close();
  });
  QTest::mouseClick(w.form->btnCurvature, Qt::LeftButton);
  QApplication::processEvents();
  RemoveInputGraphServices();
  EXPECT_EQ(title, GetResText(1761));
  EXPECT_EQ(caption, GetResText(745));
  EXPECT_EQ(vars, 1);
  ASSERT_EQ(ys.size(), 41u);
  ASSERT_EQ(xs.size(), 41u);
  const double pi = 3.14159265358979323846, a = 2.0, b = 1.0;
  for (size_t i = 0; i < ys.size(); ++i) {
    SCOPED_TRACE(i);
    const double p = 2 * pi * static_cast<double>(i) / 40.0;
    const double k = a * b / std::pow(a * a * std::sin(p) * std::sin(p) + b * b * std::cos(p) * std::cos(p), 1.5);
    EXPECT_NEAR(ys[i], k, 1e-5 * k);
    if (i > 0) {
      EXPECT_GT(xs[i], xs[i - 1]);
    }
  }
  EXPECT_NEAR(xs.front(), 0.0, 1e-6);
  // the perimeter (Ramanujan's second formula, exact to 1e-6 here)
  const double h = (a - b) * (a - b) / ((a + b) * (a + b));
  const double perimeter = pi * (a + b) * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h)));
  EXPECT_NEAR(xs.back(), perimeter, 1e-3 * perimeter);
}

// ---- the curves in the element tree ----

TEST(CurveFormTest, TheTreeShowsEveryCurveWithItsKindsIconAndFollowsARename) {
  CurveWizard w;
  // three more curves, one of each other kind
  const TModelCurveType kinds[] = {ct2DPoints, ct3DPoints, ct3DSpline};
  const char* names[] = {"Profile", "Path", "Spline"};
  for (int i = 0; i < 3; ++i) {
    auto c = std::make_unique<TQWCurve>(w.model.get(), w.model.get());
    c->SetName(names[i]);
    c->SetCurveType(kinds[i]);
    w.model->CurveList.Add(std::move(c));
  }
  // the model's own category lists no element: the nodes need one to hang on
  EXPECT_EQ(w.Category(0)->childCount(), 0);
  w.wizard->InsertQWNode(0, -1, false, "Curves");
  w.form->ReplaceData(TEditList::Of(w.model->CurveList));
  QTreeWidgetItem* owner = w.Category(0)->child(0);
  ASSERT_NE(owner, nullptr);
  auto nodes = [&] {
    std::vector<std::pair<std::string, int>> r;
    for (int i = 0; i < owner->childCount(); ++i)
      r.emplace_back(owner->child(i)->text(0).toStdString(), owner->child(i)->data(0, Qt::UserRole + 1).toInt());
    return r;
  };
  EXPECT_EQ(nodes(), (std::vector<std::pair<std::string, int>>{{"Track", 71}, {"Profile", 160}, {"Path", 161},
                                                                  {"Spline", -1}}));
  // the node of the curve shown is the selected one
  EXPECT_EQ(w.Tree()->currentItem(), owner->child(0));
  w.form->ReplaceCurrentData(w.model->CurveList[2]);
  EXPECT_EQ(w.Tree()->currentItem(), owner->child(2));
  // a rename typed into the name edit renames the node
  OpenWizard::TypeInto(w.form->edName, "Rail");
  EXPECT_EQ(w.model->CurveList[2]->GetName(), "Rail");
  EXPECT_EQ(owner->child(2)->text(0).toStdString(), "Rail");
  EXPECT_EQ(owner->child(0)->text(0).toStdString(), "Track");
  // a new kind gives the node the new kind's icon
  w.form->cbCurveType->setCurrentIndex(ctExpression);
  emit w.form->cbCurveType->activated(ctExpression);
  EXPECT_EQ(owner->child(2)->data(0, Qt::UserRole + 1).toInt(), 71);
  EXPECT_EQ(owner->childCount(), 4);
}

}  // namespace
}  // namespace qw::test
