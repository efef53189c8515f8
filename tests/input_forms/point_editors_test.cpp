// The oriented-point and vector editors nested in the body editor: the
// typed coordinates, axes and angles reach the point (its frame against an
// independent rotation), the direction's axis items and normalising, and
// frames and directions picked in the view becoming new elements.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <cmath>
#include <numbers>

#include "foundation/forms/qw_edit.h"
#include "foundation/vector3.h"
#include "input/forms/body_editor.h"
#include "input/forms/point_editors.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

struct PointsWizard : OpenWizard {
  GuiLogCapture log;
  std::vector<std::string> asked;
  int answer = mrCancel;
  PointsWizard() : OpenWizard("FourBar") {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      asked.push_back(r.Msg);
      return answer;
    };
    Click(Node(3, "Crank"));
  }
  ~PointsWizard() { foundation::Services().MessageBox = nullptr; }
  TBodyForm* Body() const { return dynamic_cast<TBodyForm*>(wizard->ActiveForm()); }
  TBody* Crank() const { return model->BodyList[0]; }
};

TMatrix3 Rotation(int axis, double deg) {
  TMatrix3 m;
  Mat3Identity(m);
  Mat3AxisRotation(axis, m, deg * std::numbers::pi / 180);
  return m;
}

void ExpectMatrix(const TMatrix3& got, const double (&want)[3][3]) {
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) EXPECT_NEAR(got(r, c), want[r - 1][c - 1], 1e-9) << r << c;
}

TEST(PointEditors, TheOrientedPointsFieldsReachThePoint) {
  PointsWizard w;
  TBodyForm* bf = w.Body();
  bf->PageControl->setCurrentWidget(bf->TabSheet3);
  TOrientedPointsForm* f = bf->OrientedPointsForm;
  ASSERT_EQ(w.Crank()->OrientedPoints.Count(), 1);
  auto* p = w.Crank()->OrientedPoints[0];
  ASSERT_EQ(f->fData, p);
  struct Case {
    int i;
    const char* typed;
  } cases[] = {{0, "lc"}, {1, "0.05"}, {2, "-lc/2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const int records = w.model->UndoList.Count();
    OpenWizard::TypeInto(f->PointEdits[static_cast<size_t>(c.i)], c.typed);
    EXPECT_EQ(p->GetCoordExpression(c.i + 1), c.typed);
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
    EXPECT_NE(w.Text().find("'" + std::string(c.typed) + "'"), std::string::npos) << w.Text();
  }
  // about z by 30 degrees
  f->cbRot[0]->setCurrentIndex(2);
  f->cbRotChange(0);
  EXPECT_EQ(p->GetAxis(1), 3);
  QDoubleSpinBox* a1 = f->seAngle[0];
  QTest::mouseClick(a1, Qt::LeftButton);
  a1->selectAll();
  QTest::keyClicks(a1, "30");
  QTest::keyClick(a1, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(p->GetAngle(1), 30);
  const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
  ExpectMatrix(p->Orientation, {{c, -s, 0}, {s, c, 0}, {0, 0, 1}});
  // the same axis again is no step
  const int records = w.model->UndoList.Count();
  f->cbRotChange(0);
  EXPECT_EQ(w.model->UndoList.Count(), records);
}

TEST(PointEditors, APickedFrameGetsCardanOrNearItsSingularPoseEulerAxes) {
  struct Case {
    const char* what;
    TMatrix3 m;
    int axes[3];
  } cases[] = {
      {"about z", Rotation(3, 30), {1, 2, 3}},
      {"about y by 80 degrees", Rotation(2, 80), {1, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PointsWizard w;
    TOrientedPointsForm* f = w.Body()->OrientedPointsForm;
    f->OnGetSC({0.1, 0.2, 0.3}, c.m);
    ASSERT_EQ(w.Crank()->OrientedPoints.Count(), 2);
    auto* p = w.Crank()->OrientedPoints[1];
    EXPECT_EQ(p->GetName(), "OPoint1");
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(p->GetAxis(k), c.axes[k - 1]) << k;
    double want[3][3];
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) want[r][k] = c.m(r + 1, k + 1);
    ExpectMatrix(p->Orientation, want);
    EXPECT_NEAR(p->Value()(3), 0.3, 1e-12);
  }
  // at the frame the body has: asked, and Cancel adds nothing
  PointsWizard w;
  w.Body()->OrientedPointsForm->OnGetSC({0, 0, 0}, Rotation(3, 0));
  EXPECT_EQ(w.asked.size(), 1u);
  EXPECT_EQ(w.Crank()->OrientedPoints.Count(), 1);
}

TEST(PointEditors, TheDirectionItemsAndEnterNormalise) {
  PointsWizard w;
  TBodyForm* bf = w.Body();
  bf->PageControl->setCurrentWidget(bf->tsVectors);
  TVectorsForm* f = bf->VectorsForm;
  // a direction picked at a point: kept as passed
  f->OnGetNormal({0, 0, 2}, {0.05, 0, 0}, true);
  ASSERT_EQ(w.Crank()->Vectors.Count(), 1);
  TQW3DVector* v = w.Crank()->Vectors[0];
  EXPECT_EQ(v->Vector(3), 2.0);
  EXPECT_EQ(f->cbVector1->currentIndex(), 0);
  // Enter in a component normalises it
  QTest::mouseClick(f->VectorEdits[2], Qt::LeftButton);
  QTest::keyClick(f->VectorEdits[2], Qt::Key_Return);
  EXPECT_EQ(v->Vector(3), 1.0);
  EXPECT_EQ(f->cbVector1->currentIndex(), 3);
  // the x item is exactly (1, 0, 0)
  f->cbVector1->setCurrentIndex(1);
  f->cbVector1Change();
  EXPECT_EQ(v->Vector(1), 1.0);
  EXPECT_EQ(v->Vector(2), 0.0);
  EXPECT_EQ(v->Vector(3), 0.0);
  // a typed component reaches the vector; a length of 1 + 1e-11 stays
  OpenWizard::TypeInto(f->VectorEdits[1], "1e-11", false);
  QTest::keyClick(f->VectorEdits[0], Qt::Key_Tab);
  v->Vector = {1 + 1e-11, 0, 0};
  f->ReplaceCurrentData(v);
  QTest::mouseClick(f->VectorEdits[0], Qt::LeftButton);
  QTest::keyClick(f->VectorEdits[0], Qt::Key_Return);
  EXPECT_EQ(v->Vector(1), 1 + 1e-11);
  // a failed pick adds nothing
  f->OnGetNormal({1, 0, 0}, {0, 0, 0}, false);
  EXPECT_EQ(w.Crank()->Vectors.Count(), 1);
}

}  // namespace
}  // namespace qw::test
