// The whole view of the input window on the four-bar model: special forces
// drawn by their data (a chain drive's sprockets, a spring between its
// bodies), a point-on-curve contact's curve on body 2 with its locked end,
// only the bodies the kinematic tree reaches, and a subsystem's bodies picked
// as the subsystem unless an editor asks for elements.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <QApplication>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "model/contacts/contact.h"
#include "model/curves/curve.h"
#include "model/forces/sfrc_data.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/two_body_element.h"
#include "model/forces/sfrc_element.h"
#include "model/subsystems.h"
#include "tests/input_forms/views/view_wizard.h"

namespace qw::test {
namespace {

QPoint Pixel(TInpAnimationWindow& view, const Eigen::Vector3d& g) {
  int32_t x = 0, y = 0;
  view.PointToMouse({g.x(), g.y(), g.z()}, x, y);
  return {x, y};
}

// a world point, a world direction in a body's frame
Eigen::Vector3d Local(TBody* b, const Eigen::Vector3d& world) {
  return E(b->Orientation).transpose() * (world - E(b->Position));
}
Eigen::Vector3d LocalAxis(TBody* b, const Eigen::Vector3d& world) { return E(b->Orientation).transpose() * world; }
TVector3 T(const Eigen::Vector3d& v) { return {v.x(), v.y(), v.z()}; }
std::string Text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.12g", v);
  return buf;
}
// the two world axes across the view, the axis along its line of sight last
std::array<Eigen::Vector3d, 3> ViewAxes(TInpAnimationWindow& view) {
  const QPoint o = Pixel(view, {0, 0, 0});
  std::array<int, 3> order{0, 1, 2};
  std::array<double, 3> shown{};
  for (int i = 0; i < 3; ++i) {
    const QPoint p = Pixel(view, Eigen::Vector3d::Unit(i));
    shown[i] = std::hypot(p.x() - o.x(), p.y() - o.y());
  }
  std::sort(order.begin(), order.end(), [&](int a, int b) { return shown[a] > shown[b]; });
  return {Eigen::Vector3d::Unit(order[0]), Eigen::Vector3d::Unit(order[1]), Eigen::Vector3d::Unit(order[2])};
}
void SetPoint(TBiLinkElement& e, int32_t end, const Eigen::Vector3d& local) {
  for (int32_t j = 1; j <= 3; ++j) e.SetPointExpression(end, j, Text(local(j - 1)));
}

// pixels of a colour within r of a pixel
int CountNear(const QImage& im, QPoint at, int r, TColor colour) {
  int n = 0;
  for (int y = at.y() - r; y <= at.y() + r; ++y)
    for (int x = at.x() - r; x <= at.x() + r; ++x)
      if (im.rect().contains(x, y) && Near(im.pixel(x, y), colour, 40)) ++n;
  return n;
}

TSpecialFrc& AddSpecialForce(ViewWizard& w, TSpecialForceType kind, TBody* b1, TBody* b2) {
  auto special = std::make_unique<TSpecialFrc>(w.model.get());
  TSpecialFrc& s = *special;
  s.SetName("Special");
  s.SetElementType(SpecialForceKindIndex(kind));
  s.SetBody1(b1);
  s.SetBody2(b2);
  w.model->SFrcList.Add(std::move(special));
  return s;
}

// the sprockets of a chain drive: red circles of the two radii about the
// force's points, normal to the bodies' axes; an invisible chain draws nothing
TEST(WholeView, AChainDriveShowsItsSprocketsAtItsPoints) {
  GuiLogCapture log;
  ViewWizard w;
  const QImage before = w.Grab();
  TSpecialFrc& s = AddSpecialForce(w, sfrcChainGear, w.crank, w.rocker);
  auto* chain = dynamic_cast<TChainGearFrc*>(s.SFrcData.get());
  ASSERT_NE(chain, nullptr);
  chain->GearRatio = "0.7";  // the sprocket on body 1
  chain->Clearance = "0.5";  // on body 2
  // parallel axes along the view's line of sight (world z); the point on
  // body 1 a little aside from the crank's origin
  const auto [u, v, z] = ViewAxes(*w.view);
  chain->Vectors = {T(LocalAxis(w.crank, z)), T(LocalAxis(w.rocker, z))};
  const Eigen::Vector3d c1 = E(w.crank->Position) + 0.1 * u, c2 = E(w.rocker->Position);
  SetPoint(s, 1, Local(w.crank, c1));
  s.RefreshNumeric();
  const QImage after = w.Grab();
  // points of each circle, the centre and the axis in world coordinates
  auto circle = [&](const Eigen::Vector3d& centre, double r) {
    std::vector<QPoint> points;
    for (int k = 0; k < 12; ++k) {
      const double t = 2 * M_PI * k / 12;
      points.push_back(Pixel(*w.view, centre + r * (std::cos(t) * u + std::sin(t) * v)));
    }
    return points;
  };
  for (const auto& points : {circle(c1, 0.7), circle(c2, 0.5)})
    for (const QPoint& p : points) EXPECT_GT(CountNear(after, p, 2, kRed), 0) << p.x() << "," << p.y();
  // the points halfway in see no circle where the bodies are not
  int red = 0;
  for (const QPoint& p : circle(c1, 0.35)) red += CountNear(after, p, 1, kRed) > 0 && CountNear(before, p, 1, kRed) == 0;
  EXPECT_LT(red, 3);
  chain->Visible = false;
  EXPECT_EQ(Changes(before, w.Grab(), {}, 0).changed, 0);
}

// a spring between the rocker and the crank is its data drawn with the
// force's image between the force's points; without an image nothing
TEST(WholeView, ASpringSpecialForceIsDrawnWithItsImageBetweenItsBodies) {
  GuiLogCapture log;
  ViewWizard w;
  TGraphicObject& image = AddImage(w.model.get(), ge::ELLIPSOID, kGreen);
  (void)image;
  TSpecialFrc& s = AddSpecialForce(w, sfrcSpring, w.rocker, w.crank);
  ASSERT_NE(dynamic_cast<TLFrc*>(s.SFrcData.get()), nullptr);
  // the points above the bodies in the view's plane
  const auto axes = ViewAxes(*w.view);
  const Eigen::Vector3d p1w = E(w.rocker->Position) + 1.0 * axes[1];
  const Eigen::Vector3d p2w = E(w.crank->Position) + 1.2 * axes[1];
  SetPoint(s, 1, Local(w.rocker, p1w));
  SetPoint(s, 2, Local(w.crank, p2w));
  s.RefreshNumeric();
  EXPECT_EQ(Find(w.Grab(), kGreen).count, 0);
  s.fGoIndex = w.model->GOList.Count() - 1;
  const QImage drawn = w.Grab();
  const Blob spring = Find(drawn, kGreen);
  ASSERT_GT(spring.count, 20);
  // the image stands at the point on body 1, stretched towards body 2
  const QPoint p1 = Pixel(*w.view, p1w);
  EXPECT_GT(CountNear(drawn, p1, 3, kGreen), 0);
  // the data took the force's bodies but not its image
  auto* data = dynamic_cast<TLFrc*>(s.SFrcData.get());
  EXPECT_EQ(data->GetBody1(), w.rocker);
  EXPECT_EQ(data->GetBody2(), w.crank);
  EXPECT_EQ(data->fGoIndex, -1);
  EXPECT_EQ(SaveText(*w.model).find("igrobj=" + std::to_string(s.fGoIndex + 1)),
            SaveText(*w.model).rfind("igrobj=" + std::to_string(s.fGoIndex + 1)));
}

// a point-on-curve contact shows its curve on body 2 and marks a locked end
// of an open curve in red
TEST(WholeView, APointOnCurveContactShowsItsCurveOnBody2WithItsLockedEnd) {
  GuiLogCapture log;
  ViewWizard w;
  auto path = std::make_unique<TQWCurve>(w.model.get(), w.model.get());
  TQWCurve* curve = path.get();
  curve->SetName("Path");
  auto* e = dynamic_cast<TQWCurveExpression*>(curve->CurveData.get());
  ASSERT_NE(e, nullptr);
  // a straight run in the view's plane, 1 above the crank, in the crank's frame
  const auto axes = ViewAxes(*w.view);
  const Eigen::Vector3d from = E(w.crank->Position) - 0.6 * axes[0] + 1.0 * axes[1];
  const Eigen::Vector3d to = from + 1.2 * axes[0];
  const Eigen::Vector3d l0 = Local(w.crank, from), dl = Local(w.crank, to) - l0;
  e->X = Text(l0.x()) + "+(" + Text(dl.x()) + ")*p";
  e->Y = Text(l0.y()) + "+(" + Text(dl.y()) + ")*p";
  e->Z = Text(l0.z()) + "+(" + Text(dl.z()) + ")*p";
  w.model->CurveList.Add(std::move(path));
  curve->RefreshNumeric();
  TContFrc* c = w.AddRockerToCrank<TContFrc>(w.model->CFrcList, "Slide");
  c->SetElementType(ckPointCurve);
  auto* pc = dynamic_cast<TContPointCurve*>(c->CFrcData.get());
  ASSERT_NE(pc, nullptr);
  const QImage bare = w.Grab();
  pc->Curve = curve;
  const QPoint start = Pixel(*w.view, from);
  const QPoint end = Pixel(*w.view, to);
  // the curve alone, both ends free
  curve->LockedLeft = curve->LockedRight = false;
  const QImage free = w.Grab();
  std::vector<QPoint> along;
  for (int k = 0; k <= 40; ++k) along.push_back(Pixel(*w.view, from + (to - from) * k / 40.0));
  const TChange drawn = Changes(bare, free, along, 4);
  for (size_t k = 0; k < along.size(); ++k) EXPECT_GT(drawn.near[k], 0) << "point " << k;
  EXPECT_EQ(drawn.stray, 0) << drawn.changed;
  // a locked end adds its red mark; the free end stays as the curve draws it
  curve->LockedLeft = true;
  const QImage left = w.Grab();
  EXPECT_GT(CountNear(left, start, 3, kRed), CountNear(free, start, 3, kRed) + 4);
  EXPECT_EQ(CountNear(left, end, 3, kRed), CountNear(free, end, 3, kRed));
  curve->LockedLeft = false;
  curve->LockedRight = true;
  const QImage right = w.Grab();
  EXPECT_EQ(CountNear(right, start, 3, kRed), CountNear(free, start, 3, kRed));
  EXPECT_GT(CountNear(right, end, 3, kRed), CountNear(free, end, 3, kRed) + 4);
  // hidden, or without body 2: nothing
  pc->Visible = false;
  EXPECT_EQ(Changes(bare, w.Grab(), {}, 0).changed, 0);
}

// a body the kinematic tree does not reach is not drawn
TEST(WholeView, ABodyOutsideTheTreeIsNotDrawn) {
  GuiLogCapture log;
  ViewWizard w(true);
  ASSERT_TRUE(w.free->InTree());
  EXPECT_GT(Find(w.Grab(), kGreen).count, 20);
  w.free->AdjustedJoint = nullptr;
  EXPECT_EQ(Find(w.Grab(), kGreen).count, 0);
  EXPECT_GT(Find(w.Grab(), kBlue).count, 20);
}

// a click on a body of a subsystem picks the subsystem; an editor that asks
// for elements gets the body itself; a joint of the subsystem to the outside
// is marked at its point until it is connected
TEST(WholeView, ASubsystemsBodyIsPickedAsTheSubsystemAndItsOpenJointIsMarked) {
  GuiLogCapture log;
  TempDir dir{"qwwholesub"};
  const std::string folder = dir.path + "/Crane";
  std::filesystem::copy(std::string(QW_TEST_FIXTURES) + "/Crane", folder, std::filesystem::copy_options::recursive);
  auto model = std::make_unique<TQWCADObject>();
  ASSERT_TRUE(model->ReadFromFile(folder));
  auto* arm = dynamic_cast<TSubsystem*>(model->SubsList[0]);
  ASSERT_NE(arm, nullptr);
  TMBSSubsystem* armModel = arm->GetMBSModel();
  TBody* link = armModel->GetBodyByName("Link");
  ASSERT_NE(link, nullptr);
  AddImage(armModel, ge::ELLIPSOID, kBlue);
  link->fGoIndex = 0;
  model->CalcSystemPosition(false);
  TInpAnimationWindow* view = nullptr;
  auto wizard = ShownInputWizard(model.get(), view);
  ASSERT_NE(view, nullptr);
  PlainFullView(*view);
  view->FormPaint();
  const Blob ball = Find(view->PaintBox->grabFramebuffer(), kBlue);
  ASSERT_GT(ball.count, 30);
  std::vector<TBasicElement*> picked;
  view->OnSelectElement = [&picked](TBasicElement* e) { picked.push_back(e); };
  view->FormPaint();
  QTest::mouseClick(view->PaintBox, Qt::LeftButton, {}, ball.centre);
  QApplication::processEvents();
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0], link);
  view->OnSelectElement = nullptr;
  view->FormPaint();
  QTest::mouseClick(view->PaintBox, Qt::LeftButton, {}, ball.centre);
  QApplication::processEvents();
  EXPECT_EQ(view->fDrawObject, arm);
  // a joint of the arm to the outside without its second body is marked at
  // its point on the link (an icon beside the point), once connected no more
  view->fDrawObject = nullptr;
  view->FormPaint();
  const QImage plain = view->PaintBox->grabFramebuffer();
  auto hook = std::make_unique<TJoint>(armModel);
  TJoint* j = hook.get();
  j->SetName("Hook");
  j->SetBody1(link);
  // its point beside the ball, on the axis that runs up the view
  const QPoint o = Pixel(*view, {0, 0, 0});
  Eigen::Vector3d up = Eigen::Vector3d::UnitX();
  for (int i = 0; i < 3; ++i)
    if (std::abs(Pixel(*view, Eigen::Vector3d::Unit(i)).y() - o.y()) > std::abs(Pixel(*view, up).y() - o.y()))
      up = Eigen::Vector3d::Unit(i);
  const Eigen::Vector3d jointAt = E(link->Position) + 0.42 * up;
  j->FJointPoint = T(Local(link, jointAt));
  armModel->JointList.Add(std::move(hook));
  ASSERT_TRUE(IsExternalElement(j));
  ASSERT_FALSE(BodiesAssigned(j));
  view->FormPaint();
  const QImage open = view->PaintBox->grabFramebuffer();
  const QPoint at = Pixel(*view, jointAt);
  const TChange mark = Changes(plain, open, {at + QPoint(8, -8)}, 14);
  EXPECT_EQ(mark.stray, 0) << mark.changed;
  EXPECT_GT(mark.near[0], 20);
  j->SetBody2(model->GetBodyByName("Tower"));
  view->FormPaint();
  EXPECT_EQ(Changes(plain, view->PaintBox->grabFramebuffer(), {}, 0).changed, 0);
  wizard.reset();
  model.reset();
}

// highlight pixels (yellow) within two pixels of the silhouette of an image
// in the plain frame (its colour and the background), away from the other
int Highlighted(const QImage& plain, const QImage& im, TColor image, TColor other) {
  int n = 0;
  for (int y = 2; y < im.height() - 2; ++y)
    for (int x = 2; x < im.width() - 2; ++x) {
      const QRgb c = im.pixel(x, y);
      if (!(qRed(c) > 180 && qGreen(c) > 180 && qBlue(c) < 100)) continue;
      bool near = false, beside = false, edge = false;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          near = near || Near(plain.pixel(x + dx, y + dy), image, 20);
          beside = beside || Near(plain.pixel(x + dx, y + dy), other, 20);
          edge = edge || Near(plain.pixel(x + dx, y + dy), 0xFFFFFF, 20);
        }
      n += near && edge && !beside;
    }
  return n;
}

// a current joint outlines its two bodies, a current image the bodies that
// show it
TEST(WholeView, ACurrentJointOrImageOutlinesItsBodies) {
  GuiLogCapture log;
  ViewWizard w;
  const QImage plain = w.Grab();
  struct TCase {
    TBasicElement* current;
    bool crank, rocker;
  };
  TBasicElement* knee = w.model->JointList[2];
  TBasicElement* drive = w.model->JointList[0];
  ASSERT_EQ(knee->GetName(), "Knee");
  ASSERT_EQ(drive->GetName(), "Drive");
  for (const TCase& c : {TCase{knee, false, true}, TCase{drive, true, false},
                         TCase{w.model->GOList[0], true, false}, TCase{w.model->GOList[1], false, true}}) {
    w.view->SetDrawObject(c.current);
    if (!w.view->fDrawFull) w.view->btnFull_SingleClick();
    const QImage shot = w.Grab();
    EXPECT_EQ(Highlighted(plain, shot, kRed, kBlue) > 20, c.crank) << c.current->GetName();
    EXPECT_EQ(Highlighted(plain, shot, kBlue, kRed) > 20, c.rocker) << c.current->GetName();
  }
}

// a wheel without an image shows the image of the wheelset's second body
TEST(WholeView, AWheelWithoutAnImageShowsTheWheelsetsImage) {
  GuiLogCapture log;
  ViewWizard w;
  TBody* coupler = w.model->BodyList[1];
  coupler->SetBodyType(bdRWHyrostat);
  coupler->fGoIndex = 1;  // the ball
  w.crank->fGoIndex = -1;
  w.rocker->fGoIndex = -1;
  const QPoint crankAt = Pixel(*w.view, E(w.crank->Position));
  QImage shot = w.Grab();
  EXPECT_EQ(Find(shot, kRed).count, 0);
  const int axle = Find(shot, kBlue).count;
  w.crank->SetBodyType(bdRWSimple);
  shot = w.Grab();
  EXPECT_GT(Find(shot, kBlue).count, axle + 100);
  EXPECT_GT(CountNear(shot, crankAt, 3, kBlue), 20);
  // a wheel with an image keeps its own
  w.crank->fGoIndex = 0;
  shot = w.Grab();
  EXPECT_GT(CountNear(shot, crankAt, 3, kRed), 0);
}

// the single view of a mate joint: its bodies where they stand, each of its
// directions drawn from its point on its body (body 1's in the second axis
// colour, body 2's in the third), and the two points
TEST(SingleView, AMateJointShowsItsDirectionsFromItsPoints) {
  GuiLogCapture log;
  ViewWizard w(false,
               "with joint1; name=\"Mate\"; type=matejoint; bd1=\"Rocker\"; bd2=\"Crank\";\n"
               "  with matejoint; matetype=distance; align=against;\n"
               "  manifold1=plane; manifold2=plane; mateparam=0;\n"
               "  ro1x=0; ro1y=0; ro1z=0.7; ro2x=0.1; ro2y=0; ro2z=0.7;\n"
               "  e1x=1; e1y=0; e1z=0; e2x=0; e2y=0; e2z=1;\n");
  TJoint* mate = nullptr;
  for (int32_t i = 0; i < w.model->JointList.Count(); ++i)
    if (auto* j = dynamic_cast<TJoint*>(w.model->JointList[i]); j && j->GetName() == "Mate") mate = j;
  ASSERT_NE(mate, nullptr);
  auto* data = dynamic_cast<T2VectorJoint*>(mate->JointData.get());
  ASSERT_NE(data, nullptr);
  w.view->SetDrawObject(mate);
  ASSERT_EQ(w.view->fDrawObjectType, awtJoint);
  w.view->btnFull_SingleClick();
  const QImage shown = w.Grab();
  // the same view without directions
  const std::array<TVector3, 2> kept = data->JointVectors;
  data->JointVectors = {TVector3{0, 0, 0}, TVector3{0, 0, 0}};
  const QImage without = w.Grab();
  data->JointVectors = kept;
  auto pixel = [&](TBody* b, const Eigen::Vector3d& local) {
    const Eigen::Vector3d g = E(b->Position) + E(b->Orientation) * local;
    int32_t x = 0, y = 0;
    w.view->PointToMouse({g.x(), g.y(), g.z()}, x, y);
    return QPoint(x, y);
  };
  const QPoint p1 = pixel(w.rocker, {0, 0, 0.7}), p2 = pixel(w.crank, {0.1, 0, 0.7});
  const TChange c = Changes(without, shown, {p1, p2}, 12);
  EXPECT_GT(c.near[0], 3);
  EXPECT_GT(c.near[1], 3);
  // the colours next to each point
  auto colourNear = [&](QPoint at, auto isColour) {
    int n = 0;
    for (int y = at.y() - 12; y <= at.y() + 12; ++y)
      for (int x = at.x() - 12; x <= at.x() + 12; ++x)
        if (shown.valid(x, y) && shown.pixel(x, y) != without.pixel(x, y) && isColour(shown.pixelColor(x, y))) ++n;
    return n;
  };
  EXPECT_GT(colourNear(p1, [](const QColor& q) { return q.green() > 150 && q.red() < 100 && q.blue() < 100; }), 2);
  EXPECT_GT(colourNear(p2, [](const QColor& q) { return q.blue() > 150 && q.red() < 100 && q.green() < 100; }), 2);
  // the points themselves, yellow, in both frames
  for (const QPoint& p : {p1, p2}) EXPECT_GT(CountNear(shown, p, 3, 0x00FFFF), 0) << p.x() << "," << p.y();
}

}  // namespace
}  // namespace qw::test
