// A contact contour edited in the curve editor is what the model saves and
// what the run uses: a block on four feet stands on a plane limited by a
// closed figure; the editor moves the figure's right edge to x = 0, and the
// run then carries the weight on the two feet left inside.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "cad/cad_object.h"
#include "foundation/contours/contour.h"
#include "model/contacts/contact.h"
#include "model/contour_text.h"
#include "results/forms/continuum_views.h"
#include "results/forms/curve_editor.h"
#include "simulation/contacts/contact_results.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_subsystem.h"
#include "app/core/program_start.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kG = 9.81;

// the block of mass m on a vertical slider, its feet at (+-a, +-a, 0) on the
// plane z = c of the ground, limited by the square of half-width 0.2
struct TLimitedBlock {
  double m = 2.0, a = 0.1, c = 0.05, start = 0.06, k = 1e5;
  std::string Text() const {
    const std::string A = Num(a);
    return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=-1; \n"
           "with body1; name=\"Block\"; \n  m=" + Num(m) +
           "; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.01; rcx=0; rcy=0; rcz=0; \n"
           "with joint1; name=\"J\"; type=comm; bd1=\"Base0\"; bd2=\"Block\"; \n"
           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
           "  with et; type=tv; ex=0; ey=0; ez=1; coord0=" + Num(start) + "; \n"
           "  with cfrc; name=\"Feet\"; type=plane_point; bd1=\"Block\"; bd2=\"Base0\"; reverse=true; \n"
           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
           "    f=0; f0=0; cstiff=" + Num(k) +
           "; cdiss=800; kroll=; kspin=; vstribeck=0; delta=1; dissfactor=0; vstar=0.01; \n"
           "    px=; py=; pz=" + Num(c) + "; ex=0; ey=0; ez=1; minx=; maxx=; \n"
           "    planelimited=true; limitangle=0; \n"
           "limitcurve={\ncontinuum closed\n-0.2\t-0.2\n0.2\t-0.2\n0.2\t0.2\n-0.2\t0.2\n-0.2\t-0.2\n};\n"
           "    points={\n"
           "      '" + A + "' '" + A + "' '0' \n"
           "      '-" + A + "' '" + A + "' '0' \n"
           "      '-" + A + "' '-" + A + "' '0' \n"
           "      '" + A + "' '-" + A + "' '0' \n"
           "    };\n"
           "with end;\n";
  }
};

struct TRest {
  double x = 0, fz = 0;
  std::vector<double> deltas;
};

class EditedContactRun : public ModelRunTest {
 protected:
  // the run fixture starts and finishes the program itself: the start-up of
  // the test program is undone before it and made again after it, so that
  // the tests after this one find the program as it was started
  void SetUp() override {
    test::GuiApp();
    FinishProgram();
    ModelRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      if (OwnRunData().State.SimSubsystems.empty() || code != 140) return;
      TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
      TRest r;
      r.x = s->X(1);
      TBasicElement* element = s->Owner->CFrcList[0];
      TVector3 at, f, d;
      GetContactResultVector(OwnRunData(), element, crForce, 0, at, f);
      r.fz = f.z;
      for (int32_t i = 1; i <= 4; ++i) {
        GetContactResultVector(OwnRunData(), element, crDelta, i, at, d);
        r.deltas.push_back(d.x);
      }
      last = r;
    };
  }
  void TearDown() override {
    ModelRunTest::TearDown();
    static std::string program = test::BinFolder() + "/test_input_forms";
    static char* argv[] = {program.data(), nullptr};
    ASSERT_TRUE(StartProgram(1, argv));
  }
  TRest RunToRest(const std::string& text, const std::string& name) {
    last = TRest();
    EXPECT_TRUE(OpenModel(text, name)) << Log();
    EXPECT_EQ(Run(1.0, 0.01), 0) << Log();
    return last;
  }
  TRest last;
};

// drags a point of the editor with the mouse, as a person does
void DragInEditor(TPlotWindow& p, double x0, double y0, double x1, double y1) {
  p.Repaint();
  p.ComputePlotArea();
  int32_t ax = 0, ay = 0, bx = 0, by = 0;
  p.CoordFromRealToClient(x0, y0, ax, ay);
  p.CoordFromRealToClient(x1, y1, bx, by);
  auto move = [&](QPoint q, Qt::MouseButtons held) {
    QMouseEvent e(QEvent::MouseMove, QPointF(q), QPointF(p.PaintBox->mapToGlobal(q)), Qt::NoButton, held,
                  Qt::NoModifier);
    QApplication::sendEvent(p.PaintBox, &e);
  };
  const QPoint a(ax, ay), b(bx, by);
  move(a, Qt::NoButton);
  QTest::mousePress(p.PaintBox, Qt::LeftButton, {}, a);
  for (int i = 1; i <= 5; ++i) move(a + (b - a) * i / 5, Qt::LeftButton);
  QTest::mouseRelease(p.PaintBox, Qt::LeftButton, {}, b);
}

TEST_F(EditedContactRun, TheRunTakesTheContourAsTheEditorLeftIt) {
  TLimitedBlock b;
  // as written: all four feet stand inside the square
  const TRest before = RunToRest(b.Text(), "Square");
  const double quarter = b.m * kG / (4 * b.k);
  ASSERT_EQ(before.deltas.size(), 4u);
  for (double d : before.deltas) EXPECT_NEAR(d, quarter, 1e-3 * quarter);
  EXPECT_NEAR(before.fz, b.m * kG, 1e-3 * b.m * kG);

  // the figure edited in the curve editor: its right edge dragged to x = 0
  TQWCADObject model;
  ASSERT_TRUE(model.ReadFromString(test::Crlf(b.Text()))) << Log();
  auto* contact = dynamic_cast<TContFrc*>(model.CFrcList[0]);
  ASSERT_NE(contact, nullptr);
  auto* data = dynamic_cast<TContPlanePoint*>(contact->CFrcData.get());
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->CurveType, 1);
  ASSERT_EQ(data->PlaneFigure->Count(), 5);
  test::OnNextModal([](QWidget* d) {
    auto* p = qobject_cast<TPlotWindow*>(d);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(test::ShowActive(*p));
    // loading selected the whole figure: a click beside it clears that
    const QPoint corner(p->OfsLeft + 3, p->OfsTop + 3);
    QMouseEvent e(QEvent::MouseMove, QPointF(corner), QPointF(p->PaintBox->mapToGlobal(corner)), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(p->PaintBox, &e);
    QTest::mouseClick(p->PaintBox, Qt::LeftButton, {}, corner);
    DragInEditor(*p, 0.2, -0.2, 0.0, -0.2);
    DragInEditor(*p, 0.2, 0.2, 0.0, 0.2);
    QTest::mouseClick(p->btnAccept, Qt::LeftButton);
  });
  ASSERT_TRUE(EditContinuum(*data->PlaneFigure, PlotWindowClass, nullptr));
  EXPECT_NEAR(data->PlaneFigure->GetCurve(1)->X(), 0.0, 1e-3);
  EXPECT_NEAR(data->PlaneFigure->GetCurve(2)->X(), 0.0, 1e-3);
  EXPECT_TRUE(data->PlaneFigure->Closed());

  // what the model saves holds the edited figure, and the run uses it: the two
  // feet at x = -a carry the weight, those at x = +a lie outside
  std::string saved = model.SaveToString();
  saved.erase(std::remove(saved.begin(), saved.end(), '\r'), saved.end());
  ASSERT_NE(saved.find("limitcurve={"), std::string::npos);
  const TRest after = RunToRest(saved, "Edited");
  const double half = b.m * kG / (2 * b.k);
  ASSERT_EQ(after.deltas.size(), 4u);
  EXPECT_EQ(after.deltas[0], 0.0);  // (+a, +a)
  EXPECT_NEAR(after.deltas[1], half, 1e-3 * half);
  EXPECT_NEAR(after.deltas[2], half, 1e-3 * half);
  EXPECT_EQ(after.deltas[3], 0.0);  // (+a, -a)
  EXPECT_NEAR(after.fz, b.m * kG, 1e-3 * b.m * kG);
  EXPECT_NEAR(b.c - after.x, half, 1e-3 * half);
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
