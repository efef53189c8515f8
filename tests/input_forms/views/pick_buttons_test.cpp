// The picking buttons of the body editor and of its oriented-point and vector
// editors, driven as a person does: the crank is clicked in the 3D view, the
// editor's page and button are clicked, then points on the face of the
// crank's box that the camera sees, at their projected pixels. The point,
// frame or direction that lands in the body is checked against the one Eigen
// builds from the clicked places of the box.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/forms/qw_edit.h"
#include "input/forms/body_editor.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/linear_force_editor.h"
#include "input/forms/point_editors.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/forces/linear_force.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "tests/input_forms/views/view_wizard.h"

namespace qw::test {
namespace {

// the crank's box: -0.25..0.25 in x and y, 0..0.5 in z of the crank's frame;
// its face that the camera sees most, and points on it by two face coordinates
struct TFace {
  Eigen::Vector3d centre, normal, u, v;
  Eigen::Vector3d At(double a, double b) const { return centre + a * u + b * v; }
};

// Rx(a1) Ry(a2) Rz(a3) for the axes 1, 2, 3 or Rx Ry Rx for 1, 2, 1 (angles in degrees)
Eigen::Matrix3d FrameOf(const TQW3dOrientedPoint& p) {
  Eigen::Matrix3d m = Eigen::Matrix3d::Identity();
  for (int k = 1; k <= 3; ++k) {
    const int axis = p.GetAxis(k);
    if (axis < 1) continue;
    const Eigen::Vector3d e = Eigen::Vector3d::Unit(axis - 1);
    m = m * Eigen::AngleAxisd(p.GetAngle(k) * M_PI / 180.0, e).toRotationMatrix();
  }
  return m;
}

struct TPickWizard {
  ViewWizard w;
  TBodyForm* form = nullptr;
  TFace face;

  TPickWizard() {
    // the crank's own markers out of the way of the clicks
    w.crank->Points.Clear();
    w.crank->OrientedPoints.Clear();
    w.crank->Vectors.Clear();
    // a click on the crank opens it in the body editor
    const Blob box = Find(w.Grab(), kRed);
    EXPECT_GT(box.count, 100);
    QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, box.centre);
    QApplication::processEvents();
    form = dynamic_cast<TBodyForm*>(w.wizard->ActiveListForm());
    EXPECT_NE(form, nullptr);
    if (form) {
      EXPECT_EQ(form->fData, w.crank);
    }
  }
  void Page(QWidget* page) {
    QTabBar* bar = form->PageControl->tabBar();
    const int i = form->PageControl->indexOf(page);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
    QApplication::processEvents();
    EXPECT_EQ(form->PageControl->currentWidget(), page);
  }
  // the button pressed; then the single view of the crank is what is clicked on
  void Press(QToolButton* b) {
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(b->isChecked());
    EXPECT_FALSE(w.view->fDrawFull);
    (void)w.Grab();
    // the face whose outward normal points most towards the eye
    const Eigen::Matrix3d as0 = E(w.view->GLView->As0);
    double best = -2;
    for (int a = 0; a < 3; ++a)
      for (int s : {-1, 1}) {
        if (a == 2 && s < 0) continue;  // the bottom face
        const Eigen::Vector3d n = s * Eigen::Vector3d::Unit(a);
        const double towards = (as0 * n).z();
        if (towards <= best) continue;
        best = towards;
        face.normal = n;
        face.centre = Eigen::Vector3d(0, 0, 0.25) + 0.25 * n;
        face.u = Eigen::Vector3d::Unit((a + 1) % 3);
        face.v = Eigen::Vector3d::Unit((a + 2) % 3);
      }
    EXPECT_GT(best, 0.3);
  }
  QPoint Pixel(const Eigen::Vector3d& p) const {
    int32_t x = 0, y = 0;
    w.view->PointToMouse(TVector3{p.x(), p.y(), p.z()}, x, y);
    return {x, y};
  }
  void Click(const Eigen::Vector3d& p) {
    QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, Pixel(p));
    QApplication::processEvents();
  }
};

// a place on the face a click hits, to within the size of a pixel
constexpr double kAt = 0.01;

TEST(PickButtons, TheBodyEditorsPointButtonsAddTheClickedMiddleOrCentrePoint) {
  GuiLogCapture log;
  const struct {
    const char* button;
    std::vector<std::pair<double, double>> clicks;  // face coordinates
    std::function<Eigen::Vector3d(const std::vector<Eigen::Vector3d>&)> expected;
  } cases[] = {
      {"btn1Point", {{0.1, -0.05}}, [](const auto& p) { return p[0]; }},
      {"btn2Point", {{-0.15, -0.1}, {0.12, 0.14}}, [](const auto& p) { return Eigen::Vector3d((p[0] + p[1]) / 2); }},
      // three points of a circle of radius 0.15 about (0.02, -0.03) on the face
      {"btnCircleCenter",
       {{0.02 + 0.15, -0.03}, {0.02 + 0.15 * std::cos(2.0), -0.03 + 0.15 * std::sin(2.0)},
        {0.02 + 0.15 * std::cos(4.1), -0.03 + 0.15 * std::sin(4.1)}},
       [](const auto&) { return Eigen::Vector3d::Zero(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    TPickWizard t;
    ASSERT_NE(t.form, nullptr);
    t.Page(t.form->tsPoints);
    auto* b = t.form->tsPoints->findChild<QToolButton*>(c.button);
    ASSERT_NE(b, nullptr);
    t.Press(b);
    std::vector<Eigen::Vector3d> at;
    for (size_t i = 0; i < c.clicks.size(); ++i) {
      at.push_back(t.face.At(c.clicks[i].first, c.clicks[i].second));
      // nothing lands before the last click, and the button stays down
      EXPECT_EQ(t.w.crank->Points.Count(), 0);
      EXPECT_TRUE(b->isChecked());
      t.Click(at.back());
    }
    ASSERT_EQ(t.w.crank->Points.Count(), 1);
    Eigen::Vector3d want = c.expected(at);
    if (std::string(c.button) == "btnCircleCenter") want = t.face.At(0.02, -0.03);
    EXPECT_LT((E(t.w.crank->Points[0]->Value()) - want).norm(), kAt) << E(t.w.crank->Points[0]->Value()).transpose();
    // the pick is over: the button up, the view back to no operation
    EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(t.w.view->fMouseOperation, moNone);
    EXPECT_FALSE(static_cast<bool>(t.w.view->FOnGetNormal));
    // the grid shows the point; a further click adds nothing
    EXPECT_EQ(t.form->StringGrid->rowCount(), 2);
    t.Click(at.back());
    EXPECT_EQ(t.w.crank->Points.Count(), 1);
  }
}

TEST(PickButtons, TheOrientedPointButtonsAddTheFrameOfTheClickedPoints) {
  GuiLogCapture log;
  // the frame as Eigen builds it from the clicked places and the face's normal
  using TFrame = std::pair<Eigen::Vector3d, Eigen::Matrix3d>;
  auto columns = [](const Eigen::Vector3d& x, const Eigen::Vector3d& z) {
    Eigen::Matrix3d m;
    m << x, z.cross(x), z;
    return m;
  };
  const struct {
    const char* button;
    std::vector<std::pair<double, double>> clicks;
    std::function<TFrame(const std::vector<Eigen::Vector3d>&, const Eigen::Vector3d& n)> expected;
  } cases[] = {
      // the face's normal is z, the second point gives the x-z plane
      {"btnNormalAndPoint", {{-0.1, -0.1}, {0.15, 0.05}},
       [&](const auto& p, const Eigen::Vector3d& n) {
         const Eigen::Vector3d y = n.cross(p[1] - p[0]).normalized();
         return TFrame{p[0], columns(y.cross(n), n)};
       }},
      {"btnReverseNormalAndPoint", {{-0.1, -0.1}, {0.15, 0.05}},
       [&](const auto& p, const Eigen::Vector3d& n) {
         const Eigen::Vector3d z = -n, y = z.cross(p[1] - p[0]).normalized();
         return TFrame{p[0], columns(y.cross(z), z)};
       }},
      // origin, a point of the x axis, a point of the x-y plane
      {"btn3Point", {{-0.15, -0.12}, {0.15, -0.1}, {0.0, 0.15}},
       [&](const auto& p, const Eigen::Vector3d&) {
         const Eigen::Vector3d x = (p[1] - p[0]).normalized(), z = x.cross(p[2] - p[0]).normalized();
         return TFrame{p[0], columns(x, z)};
       }},
      // the x axis through two points, the second line through two more; the origin between the first two
      {"btn4Point", {{-0.15, -0.12}, {0.15, -0.1}, {-0.1, 0.1}, {0.12, 0.15}},
       [&](const auto& p, const Eigen::Vector3d&) {
         const Eigen::Vector3d x = (p[1] - p[0]).normalized(), z = x.cross(p[3] - p[2]).normalized();
         return TFrame{(p[0] + p[1]) / 2, columns(x, z)};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    TPickWizard t;
    ASSERT_NE(t.form, nullptr);
    t.Page(t.form->TabSheet3);
    auto* b = t.form->OrientedPointsForm->PanelData->findChild<QToolButton*>(c.button);
    ASSERT_NE(b, nullptr);
    t.Press(b);
    std::vector<Eigen::Vector3d> at;
    for (const auto& [u, v] : c.clicks) {
      EXPECT_EQ(t.w.crank->OrientedPoints.Count(), 0);
      at.push_back(t.face.At(u, v));
      t.Click(at.back());
    }
    ASSERT_EQ(t.w.crank->OrientedPoints.Count(), 1);
    auto* p = dynamic_cast<TQW3dOrientedPoint*>(t.w.crank->OrientedPoints[0]);
    ASSERT_NE(p, nullptr);
    const TFrame want = c.expected(at, t.face.normal);
    EXPECT_LT((E(p->Value()) - want.first).norm(), kAt) << E(p->Value()).transpose();
    // the frame's z axis is the face's normal (exact: every click is on the face);
    // its x axis comes from clicks some 0.3 apart
    const Eigen::Matrix3d got = FrameOf(*p);
    EXPECT_LT((got.col(2) - want.second.col(2)).norm(), 1e-3) << got;
    EXPECT_LT((got - want.second).norm(), 0.06) << got << "\n" << want.second;
    EXPECT_NEAR(got.determinant(), 1.0, 1e-9);
    // the editor shows it, the buttons are up and the view's operation is over
    EXPECT_EQ(t.form->OrientedPointsForm->fData, p);
    EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(t.w.view->fMouseOperation, moNone);
    EXPECT_FALSE(t.w.view->ReverseNormal);
    EXPECT_FALSE(static_cast<bool>(t.w.view->fOnGetSC));
  }
}

TEST(PickButtons, TheVectorButtonsAddTheClickedDirectionAtItsPoint) {
  GuiLogCapture log;
  using TVec = std::pair<Eigen::Vector3d, Eigen::Vector3d>;  // point, direction
  const struct {
    const char* button;
    std::vector<std::pair<double, double>> clicks;
    std::function<TVec(const std::vector<Eigen::Vector3d>&, const Eigen::Vector3d& n)> expected;
    bool exactDirection;  // the face's normal itself
  } cases[] = {
      {"btnNormal", {{0.05, 0.1}}, [](const auto& p, const Eigen::Vector3d& n) { return TVec{p[0], n}; }, true},
      {"btn2Point", {{-0.15, -0.1}, {0.15, 0.1}},
       [](const auto& p, const Eigen::Vector3d&) { return TVec{p[0], (p[1] - p[0]).normalized()}; }, false},
      {"btn3Point", {{-0.15, -0.12}, {0.15, -0.1}, {0.0, 0.15}},
       [](const auto& p, const Eigen::Vector3d&) {
         return TVec{p[0], (p[1] - p[0]).cross(p[2] - p[0]).normalized()};
       },
       true},
      {"btn4Point", {{-0.15, -0.12}, {0.15, -0.1}, {-0.1, 0.1}, {0.12, 0.15}},
       [](const auto& p, const Eigen::Vector3d&) {
         return TVec{(p[0] + p[1]) / 2, (p[1] - p[0]).cross(p[3] - p[2]).normalized()};
       },
       true},
      // a circle of radius 0.15 about (0.02, -0.03): its centre and its axis by the turn of the clicks
      {"btnCircleCenter",
       {{0.02 + 0.15, -0.03}, {0.02 + 0.15 * std::cos(2.0), -0.03 + 0.15 * std::sin(2.0)},
        {0.02 + 0.15 * std::cos(4.1), -0.03 + 0.15 * std::sin(4.1)}},
       [](const auto& p, const Eigen::Vector3d&) {
         return TVec{Eigen::Vector3d::Zero(), (p[1] - p[0]).cross(p[2] - p[1]).normalized()};
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    TPickWizard t;
    ASSERT_NE(t.form, nullptr);
    t.Page(t.form->tsVectors);
    auto* b = t.form->VectorsForm->PanelData->findChild<QToolButton*>(c.button);
    ASSERT_NE(b, nullptr);
    t.Press(b);
    std::vector<Eigen::Vector3d> at;
    for (const auto& [u, v] : c.clicks) {
      EXPECT_EQ(t.w.crank->Vectors.Count(), 0);
      at.push_back(t.face.At(u, v));
      t.Click(at.back());
    }
    ASSERT_EQ(t.w.crank->Vectors.Count(), 1);
    auto* v = dynamic_cast<TQW3DVector*>(t.w.crank->Vectors[0]);
    ASSERT_NE(v, nullptr);
    TVec want = c.expected(at, t.face.normal);
    if (std::string(c.button) == "btnCircleCenter") want.first = t.face.At(0.02, -0.03);
    EXPECT_LT((E(v->Value()) - want.first).norm(), kAt) << E(v->Value()).transpose();
    EXPECT_LT((E(v->Vector) - want.second).norm(), c.exactDirection ? 1e-3 : 0.05) << E(v->Vector).transpose();
    EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(t.w.view->fMouseOperation, moNone);
    EXPECT_FALSE(static_cast<bool>(t.w.view->FOnGetNormal));
    EXPECT_FALSE(static_cast<bool>(t.w.view->fOnGetSC));
  }
}

// a click on the marker of a point of the body picks that very point: the
// editor asks whether the coinciding point goes; Cancel adds nothing, Yes
// replaces it, No keeps both
TEST(PickButtons, APickOnAnExistingPointAsksWhetherTheCoincidingPointGoes) {
  GuiLogCapture log;
  std::vector<std::string> asked;
  int answer = mrCancel;
  foundation::Services().MessageBox = [&](const TMessageRequest& r, bool&) {
    asked.push_back(r.Msg);
    return answer;
  };
  TPickWizard t;
  ASSERT_NE(t.form, nullptr);
  t.Page(t.form->tsPoints);
  // a point on the box's top face, marked in the single view
  auto p = std::make_unique<TQW3DPoint>(t.w.model.get());
  p->SetName("Top");
  p->SetParent(t.w.crank);
  for (int i = 1; i <= 3; ++i) p->SetCoordExpression(i, i == 3 ? "0.5" : "0.05");
  t.w.crank->Points.Add(std::move(p));
  t.form->RefreshPointGrid();
  for (const int a : {mrCancel, mrNo, mrYes}) {
    SCOPED_TRACE(a);
    answer = a;
    asked.clear();
    const int before = t.w.crank->Points.Count();
    t.Press(t.form->btn1Point);
    int32_t x = 0, y = 0;
    t.w.view->PointToMouse(TVector3{0.05, 0.05, 0.5}, x, y);
    MoveMouse(t.w.view->PaintBox, QPoint(x, y));
    QTest::mouseClick(t.w.view->PaintBox, Qt::LeftButton, {}, QPoint(x, y));
    QApplication::processEvents();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], GetResText(30021));
    EXPECT_FALSE(t.form->btn1Point->isChecked());
    // every point of the body stands at the picked place: Yes leaves the new one alone
    const int expected = a == mrCancel ? before : a == mrNo ? before + 1 : 1;
    ASSERT_EQ(t.w.crank->Points.Count(), expected);
    // the point that stays last stands where the picked one did
    EXPECT_LT((E(t.w.crank->Points[expected - 1]->Value()) - Eigen::Vector3d(0.05, 0.05, 0.5)).norm(), 1e-12);
  }
  // Yes took away both coinciding points and put one in their place
  EXPECT_EQ(t.w.crank->Points.Count(), 1);
  foundation::Services().MessageBox = nullptr;
}

// a second click on a running pick's button ends it; another button takes over
TEST(PickButtons, ASecondClickEndsThePickAndAnotherButtonTakesItOver) {
  GuiLogCapture log;
  TPickWizard t;
  ASSERT_NE(t.form, nullptr);
  t.Page(t.form->TabSheet3);
  TOrientedPointsForm& f = *t.form->OrientedPointsForm;
  t.Press(f.btn3Point);
  EXPECT_EQ(t.w.view->fMouseOperation, moSCBy3Point);
  QTest::mouseClick(f.btn3Point, Qt::LeftButton);
  EXPECT_FALSE(f.btn3Point->isChecked());
  EXPECT_EQ(t.w.view->fMouseOperation, moNone);
  EXPECT_FALSE(static_cast<bool>(t.w.view->fOnGetSC));
  // the reversed normal is set for its own button only
  t.Press(f.btnReverseNormalAndPoint);
  EXPECT_TRUE(t.w.view->ReverseNormal);
  QTest::mouseClick(f.btnNormalAndPoint, Qt::LeftButton);
  EXPECT_TRUE(f.btnNormalAndPoint->isChecked());
  EXPECT_FALSE(f.btnReverseNormalAndPoint->isChecked());
  EXPECT_FALSE(t.w.view->ReverseNormal);
  EXPECT_EQ(t.w.view->fMouseOperation, moSCByNormalAndPoint);
  // the body editor's point pick takes over from the frame pick
  t.Page(t.form->tsPoints);
  QTest::mouseClick(t.form->btn2Point, Qt::LeftButton);
  EXPECT_FALSE(f.btnNormalAndPoint->isChecked());
  EXPECT_TRUE(t.form->btn2Point->isChecked());
  EXPECT_EQ(t.w.view->fMouseOperation, moPointBy2Points);
  EXPECT_FALSE(static_cast<bool>(t.w.view->fOnGetSC));
  // the view's own end of the operation brings the button up
  t.w.view->SetMouseOperation(moNone);
  EXPECT_FALSE(t.form->btn2Point->isChecked());
  EXPECT_FALSE(static_cast<bool>(t.w.view->FOnGetNormal));
  // another body shown ends a pick for the crank
  t.Press(t.form->btn1Point);
  const QList<QTreeWidgetItem*> rocker = t.w.Tree()->findItems("Rocker", Qt::MatchRecursive | Qt::MatchExactly);
  ASSERT_EQ(rocker.size(), 1);
  t.w.Tree()->scrollToItem(rocker[0]);
  QTest::mouseClick(t.w.Tree()->viewport(), Qt::LeftButton, {}, t.w.Tree()->visualItemRect(rocker[0]).center());
  QApplication::processEvents();
  ASSERT_EQ(t.form->fData, t.w.rocker);
  EXPECT_FALSE(t.form->btn1Point->isChecked());
  EXPECT_EQ(t.w.view->fMouseOperation, moNone);
  EXPECT_FALSE(static_cast<bool>(t.w.view->FOnGetNormal));
}

// a point of T on the body at (x, y, z) of its frame
template <class T, class L>
T* AddPoint(TBody* Body, L& List, const char* Name, const char* x, const char* y, const char* z) {
  auto p = std::make_unique<T>(Body->fElOwner);
  p->SetName(Name);
  p->SetParent(Body);
  p->SetCoordExpression(1, x);
  p->SetCoordExpression(2, y);
  p->SetCoordExpression(3, z);
  p->RefreshNumeric();
  T* raw = p.get();
  List.Add(std::move(p));
  return raw;
}

// the linear force editor's three picking buttons: point A with frame SCA on
// body 1, point B2 with frame SCB2 on body 2, point B1 on body 1; each pick
// is a click on the point's marker in the whole model
TEST(PickButtons, TheLinearForcesPickButtonsTakeItsEndsAndTheirFramesFromPickedPoints) {
  GuiLogCapture log;
  ViewWizard w(false,
               "with lfrc; name=\"Mount\"; bd1=\"Rocker\"; bd2=\"Crank\"; type=elast; \n"
               "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; c11=100; \n");
  TQW3DPoint* a = AddPoint<TQW3DPoint>(w.crank, w.crank->Points, "A", "0", "0", "0.6");
  TQW3DPoint* b1 = AddPoint<TQW3DPoint>(w.crank, w.crank->Points, "B1", "0.1", "lc/4", "0.75");
  TQW3DPoint* off = AddPoint<TQW3DPoint>(w.rocker, w.rocker->Points, "Off", "0", "0", "-0.45");
  auto* b2 = AddPoint<TQW3dOrientedPoint>(w.rocker, w.rocker->OrientedPoints, "B2", "0", "0", "0.45");
  const int axes[3] = {1, 2, 3};
  const double angles[3] = {20, -15, 35};
  for (int k = 1; k <= 3; ++k) {
    b2->SetAxis(k, axes[k - 1]);
    b2->SetAngle(k, angles[k - 1]);
  }
  const Eigen::Matrix3d frameB2 = (Eigen::AngleAxisd(20 * M_PI / 180, Eigen::Vector3d::UnitX()) *
                                   Eigen::AngleAxisd(-15 * M_PI / 180, Eigen::Vector3d::UnitY()) *
                                   Eigen::AngleAxisd(35 * M_PI / 180, Eigen::Vector3d::UnitZ()))
                                      .toRotationMatrix();
  // the editor of the force, opened from its node in the tree
  const QList<QTreeWidgetItem*> nodes = w.Tree()->findItems("Mount", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(nodes.size(), 1);
  w.Tree()->scrollToItem(nodes[0]);
  QTest::mouseClick(w.Tree()->viewport(), Qt::LeftButton, {}, w.Tree()->visualItemRect(nodes[0]).center());
  QApplication::processEvents();
  auto* form = dynamic_cast<TLFrcForm*>(w.wizard->ActiveListForm());
  ASSERT_NE(form, nullptr);
  auto* f = dynamic_cast<TLFrc*>(form->fData);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->GetBody1(), w.rocker);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  const bool single = !w.view->fDrawFull;
  // a click on the marker of a point of the whole model
  auto clickOn = [&](TQW3DPoint* p) {
    ASSERT_TRUE(w.view->fDrawFull);
    (void)w.Grab();
    int32_t x = 0, y = 0;
    w.view->PointToMouse(p->Point0(), x, y);
    MoveMouse(w.view->PaintBox, QPoint(x, y));
    QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, QPoint(x, y));
    QApplication::processEvents();
  };
  auto texts = [](const std::array<TQwEdit*, 3>& e) {
    return e[0]->text().toStdString() + ";" + e[1]->text().toStdString() + ";" + e[2]->text().toStdString();
  };
  w.model->CalcSystemPosition(false);

  // point A: a plain point of the crank, which becomes body 1; the frame stays
  QTest::mouseClick(form->btnSCA, Qt::LeftButton);
  EXPECT_TRUE(form->btnSCA->isChecked());
  EXPECT_FALSE(form->btnSCB2->isChecked());
  clickOn(a);
  EXPECT_EQ(f->GetBody1(), w.crank);
  EXPECT_EQ(f->GetPointExpression(1, 3), "0.6");
  EXPECT_EQ(texts(form->Point1Edits), "0;0;0.6");
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(f->GetAngle(1, k), 0.0);
  EXPECT_FALSE(form->btnSCA->isChecked());
  EXPECT_FALSE(static_cast<bool>(w.view->OnSelectPoint));
  // the view is back as it was
  EXPECT_EQ(!w.view->fDrawFull, single);

  // point B2: an oriented point of the rocker, which becomes body 2 with the point's frame
  QTest::mouseClick(form->btnSCB2, Qt::LeftButton);
  EXPECT_TRUE(form->btnSCB2->isChecked());
  clickOn(b2);
  EXPECT_EQ(f->ActualBody2(), w.rocker);
  EXPECT_EQ(texts(form->Point2Edits), "0;0;0.45");
  EXPECT_LT((E(f->Orientation[1]) - frameB2).norm(), 1e-9) << E(f->Orientation[1]);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(f->GetAxis(2, k), axes[k - 1]);
    EXPECT_NEAR(form->seAngle[static_cast<size_t>(2 + k)]->value(), angles[k - 1], 1e-3);
  }
  EXPECT_FALSE(form->btnSCB2->isChecked());

  // point B1 lies on body 1: a rocker point is refused and the pick goes on
  QTest::mouseClick(form->btnB1, Qt::LeftButton);
  EXPECT_TRUE(form->btnB1->isChecked());
  clickOn(off);
  EXPECT_TRUE(form->btnB1->isChecked());
  EXPECT_EQ(f->GetAttachmentPoint21(3), "");
  clickOn(b1);
  EXPECT_EQ(f->GetAttachmentPoint21(1), "0.1");
  EXPECT_EQ(f->GetAttachmentPoint21(2), "lc/4");
  EXPECT_EQ(f->GetAttachmentPoint21(3), "0.75");
  EXPECT_EQ(texts(form->Point21Edits), "0.1;lc/4;0.75");
  EXPECT_FALSE(form->btnB1->isChecked());
  EXPECT_FALSE(static_cast<bool>(w.view->OnSelectPoint));

  // a second click ends a pick; so does a change of page
  QTest::mouseClick(form->btnSCA, Qt::LeftButton);
  QTest::mouseClick(form->btnSCA, Qt::LeftButton);
  EXPECT_FALSE(form->btnSCA->isChecked());
  EXPECT_FALSE(static_cast<bool>(w.view->OnSelectPoint));
  QTest::mouseClick(form->btnSCB2, Qt::LeftButton);
  QTabBar* bar = form->PageControl1->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(form->PageControl1->indexOf(form->TabSheet4)).center());
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet4);
  EXPECT_FALSE(form->btnSCB2->isChecked());
  EXPECT_FALSE(static_cast<bool>(w.view->OnSelectPoint));
  EXPECT_EQ(form->fFromImageMode, -1);
}

}  // namespace
}  // namespace qw::test
