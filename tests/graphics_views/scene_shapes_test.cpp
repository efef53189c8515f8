// Coil springs stretched between element ends, the end of a combined
// friction, the end frames of linear forces, icons, contours, chain runs,
// z-surfaces, edge curves and the selection marker, on the pixels of small
// scenes whose camera the test computes itself.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <functional>
#include <tuple>

#include "foundation/app_globals.h"
#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "graphics/graphic_element.h"
#include "graphics/point_set_edge.h"
#include "graphics/services.h"
#include "graphics/views/object_view.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/linear_force.h"
#include "model/forces/sfrc_data.h"
#include "model/forces/sfrc_element.h"
#include "model/identifiers.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "model/symbolic_position.h"
#include "scene_fixture.h"

namespace qw {
namespace QW_UNIT {

using test::At;
using test::Near;
using test::Project;
using test::Rgb;
using test::Scene;
using test::ShownWindow;

using Check = std::function<bool(const Rgb&)>;

bool White(const Rgb& c) { return c.r > 250 && c.g > 250 && c.b > 250; }
bool Magenta(const Rgb& c) { return c.r > 120 && c.b > 120 && c.g < 90; }
bool Red(const Rgb& c) { return c.r > 120 && c.g < 90 && c.b < 90; }
bool Green(const Rgb& c) { return c.g > 120 && c.r < 100 && c.b < 100; }
bool Blue(const Rgb& c) { return c.b > 120 && c.r < 100 && c.g < 100; }
// a lit red line: red well above the other two channels
bool Reddish(const Rgb& c) { return c.r > 150 && c.r - c.g > 60 && c.r - c.b > 60; }
bool NotWhite(const Rgb& c) { return !White(c) && c.r >= 0; }

// some pixel within d of where the camera puts model point p passes ok
bool AnyNear(const TAnimationWindow& w, const QImage& image, const Eigen::Vector3d& p, const Check& ok, int d = 1) {
  const test::Pixel px = Project(w, p);
  if (!px.visible) return false;
  for (int dx = -d; dx <= d; ++dx)
    for (int dy = -d; dy <= d; ++dy)
      if (ok(At(image, px.x + dx, px.y + dy))) return true;
  return false;
}
// some pixel of the column between model points a and b (same y) passes ok
bool AnyOnColumn(const TAnimationWindow& w, const QImage& image, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                 const Check& ok) {
  const test::Pixel pa = Project(w, a), pb = Project(w, b);
  for (int y = static_cast<int>(std::min(pa.y, pb.y)); y <= static_cast<int>(std::max(pa.y, pb.y)); ++y)
    if (ok(At(image, pa.x, y))) return true;
  return false;
}

// a window that draws what a test asks, without axes and grid
class ShapeWindow : public TModelAnimationWindow {
 public:
  std::function<void()> Extra;
  void SingleAWindDraw() override {
    GLViewClear();
    if (Extra) Extra();
    GLFinishDraw();
    FAutoMouseDetection = true;
  }
};

struct ShapeProbe {
  ShapeProbe() {
    w = new ShapeWindow();
    w->resize(240, 180);
    w->show();
    (void)QTest::qWaitForWindowExposed(w);
    w->FormResize();
    w->CameraView(1);  // front: model y to the right, z up
  }
  ~ShapeProbe() { delete w; }
  QImage Grab() { return w->PaintBox->grabFramebuffer(); }
  ShapeWindow* w;
};

// a model window over a scene with its axes and grid off, in the front view
struct FrontView {
  explicit FrontView(Scene& s) : shown(s.model.get()) {
    shown.w->SetGridType(0);
    shown.w->SetAxesVisible(false);
    shown.w->CameraView(1);
  }
  QImage Grab() { return shown.Grab(); }
  TModelAnimationWindow& w() { return *shown.w; }
  ShownWindow shown;
};

void SetPoints(TBiLinkElement& e, const TVector3& a1, const TVector3& a2) {
  for (int32_t j = 1; j <= 3; ++j) {
    e.SetPointExpression(1, j, FloatToStrGeneral(a1(j), 15));
    e.SetPointExpression(2, j, FloatToStrGeneral(a2(j), 15));
  }
  e.nAttachmentPoints = {a1, a2};
}

// ---------------------------------------------------------------- coil springs

// a coil spring image of length 1 between ends 4 apart: the coil reaches
// the far end, its wire is not thickened, and its mesh is the same after
TEST(SceneShapes, CoilSpringStretchesToTheFarEndAndIsRestored) {
  Scene s;
  TGraphicObject& image = s.AddImage();
  TGraphicElement& coil = Scene::AddElement(image, ge::SPRING3D, 0xFF00FF);
  if (auto* r = coil.Inp<ISpr3DRec>()) {
    r->h = "1";
    r->r = "0.2";
    r->d = "0.06";
    r->ncoil = 5;
  }
  image.Refresh();
  s.box->Position = {0.0, -2.0, -1.0};
  s.sphere->Position = {0.0, 2.0, -1.0};
  auto force = std::make_unique<TBFrc>(s.model.get());
  force->fbody1 = s.box;
  force->SetBody2(s.sphere);
  SetPoints(*force, {0, 0, 1.5}, {0, 0, 1.5});
  force->fGoIndex = s.model->GOList.Count() - 1;
  s.model->BFrcList.Add(std::move(force));
  ASSERT_NE(coil.datelem, nullptr);
  const std::vector<TVector3> before = coil.datelem->apnt.v;
  FrontView view(s);
  const QImage shot = view.Grab();
  // the axis runs from (0, -2, 0.5) to (0, 2, 0.5); the coil has radius 0.2
  for (double y : {-1.6, 0.0, 1.0, 1.7}) {
    EXPECT_TRUE(AnyOnColumn(view.w(), shot, {0, y, 0.25}, {0, y, 0.75}, Magenta)) << "y=" << y;
    // the wire keeps its section: nothing beyond the coil's radius and wire
    EXPECT_FALSE(AnyOnColumn(view.w(), shot, {0, y, 0.85}, {0, y, 1.1}, Magenta)) << "y=" << y;
  }
  EXPECT_FALSE(AnyOnColumn(view.w(), shot, {0, 2.4, 0.25}, {0, 2.4, 0.75}, Magenta));
  ASSERT_EQ(coil.datelem->apnt.v.size(), before.size());
  for (size_t k = 0; k < before.size(); ++k) ASSERT_EQ(coil.datelem->apnt.v[k].z, before[k].z) << k;
}

// ---------------------------------------------------------------- combined friction

// the drawn end lies on the contact normal through end 1, at the normal
// distance of the two points, cut to the maximal length of a one-sided contact
TEST(SceneShapes, CombinedFrictionEndSlidesAlongItsNormal) {
  const struct {
    const char* what;
    bool unilateral;
    double lmax;
    double top;  // z of the drawn end
  } cases[] = {{"two-sided", false, 1.0, 2.0}, {"one-sided, cut", true, 0.5, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    TGraphicObject& rod = s.AddImage();
    if (auto* cyl = Scene::AddElement(rod, ge::CYLINDER, 0xFF00FF).Inp<ICylRec>()) {
      cyl->h = "1";
      cyl->r1 = cyl->r2 = "0.06";
    }
    rod.Refresh();
    s.box->Position = {0.0, -2.0, -1.0};
    s.sphere->Position = {0.0, 2.0, -1.0};
    auto force = std::make_unique<TSpecialFrc>(s.model.get());
    force->fbody1 = s.box;
    force->SetBody2(s.sphere);
    force->SetElementType(SpecialForceKindIndex(sfrcComboFriction));
    auto* combo = dynamic_cast<TComboFriction*>(force->SFrcData.get());
    ASSERT_NE(combo, nullptr);
    combo->fParent = force.get();
    combo->Normal[0] = {0.0, 0.0, 1.0};
    combo->Unilateral = c.unilateral;
    combo->SetLMax(FloatToStrGeneral(c.lmax, 15));
    // end 1 at (0, -2, 0.5), end 2 at (0, 2, 2): 1.5 apart along the normal
    SetPoints(*force, {0, 0, 1.5}, {0, 0, 3.0});
    force->fGoIndex = s.model->GOList.Count() - 1;
    s.model->SFrcList.Add(std::move(force));
    FrontView view(s);
    const QImage shot = view.Grab();
    EXPECT_TRUE(AnyNear(view.w(), shot, {0, -2, 0.5 + 0.5 * (c.top - 0.5)}, Magenta));
    EXPECT_FALSE(AnyNear(view.w(), shot, {0, -2, c.top + 0.2}, Magenta));
    // not the straight line between the two attachment points
    EXPECT_FALSE(AnyNear(view.w(), shot, {0, 0, 1.25}, Magenta));
  }
}

// ---------------------------------------------------------------- linear forces

struct LinearForceScene {
  LinearForceScene() {
    TGraphicObject& rod = s.AddImage();
    if (auto* cyl = Scene::AddElement(rod, ge::CYLINDER, 0xFF00FF).Inp<ICylRec>()) {
      cyl->h = "1";
      cyl->r1 = cyl->r2 = "0.03";
    }
    rod.Refresh();
    s.box->Position = {0.0, -2.0, -1.0};
    s.sphere->Position = {0.0, 2.0, -1.0};
    auto f = std::make_unique<TLFrc>(s.model.get());
    f->fbody1 = s.box;
    f->SetBody2(s.sphere);
    f->SetElementType(0);
    SetPoints(*f, {0, 0, 1.5}, {0, 0, 1.5});
    // the end on body 1 at (0, 2, 1.5) of body 1: (0, 0, 0.5) in the model
    f->SetAttachmentPoint21(1, "0");
    f->SetAttachmentPoint21(2, "1*2");
    f->SetAttachmentPoint21(3, "1.5");
    f->fGoIndex = s.model->GOList.Count() - 1;
    force = f.get();
    s.model->LFrcList.Add(std::move(f));
  }
  Scene s;
  TLFrc* force = nullptr;
};

TEST(SceneShapes, LinearForceShowsItsEndOnBodyOneAsATriad) {
  LinearForceScene scene;
  scene.s.box->Position = {0.0, -2.0, -1.5};  // end on body 1 at (0, 0, 0)
  scene.force->DrawTwoElements = true;
  FrontView view(scene.s);
  QImage shot = view.Grab();
  // 0.2 scene units along body 1's y (green, right) and z (blue, up)
  EXPECT_TRUE(AnyNear(view.w(), shot, {0, 0.12, 0}, Green));
  EXPECT_TRUE(AnyNear(view.w(), shot, {0, 0, 0.12}, Blue));
  scene.force->DrawTwoElements = false;
  view.w().FormPaint();
  shot = view.Grab();
  EXPECT_FALSE(AnyNear(view.w(), shot, {0, 0, 0.12}, Blue));
}

TEST(SceneShapes, LinearForceEndPointsAndFrames) {
  for (const bool detection2 : {false, true}) {
    SCOPED_TRACE(detection2 ? "end 2 detected" : "end 2 given");
    LinearForceScene scene;
    scene.force->AutoDetection2 = detection2;
    ShapeProbe probe;
    probe.w->SetBgColor(0x808080);
    probe.w->Extra = [&] { probe.w->DrawElementEndPoint(scene.force); };
    const QImage shot = probe.Grab();
    const TAnimationWindow& w = *probe.w;
    // a white line from end 1 (0, -2, 0.5) to the end on body 1 (0, 0, 0.5)
    EXPECT_TRUE(AnyNear(w, shot, {0, -1.0, 0.5}, White));
    EXPECT_FALSE(AnyNear(w, shot, {0, 1.0, 0.5}, White));
    // triads of end 1's frame at both points
    EXPECT_TRUE(AnyNear(w, shot, {0, -2.0, 0.62}, Blue));
    // the icon of a linear force sits at the end on body 1, right of and above it
    const test::Pixel at = Project(w, {0, 0, 0.5});
    EXPECT_FALSE(Near(At(shot, at.x + 7, at.y - 7), 0x808080, 6));
    // the frame of end 2 at (0, 2, 0.5) unless end 2 is detected
    EXPECT_EQ(AnyNear(w, shot, {0, 2.0, 0.62}, Blue), !detection2);
    EXPECT_EQ(AnyNear(w, shot, {0, 2.12, 0.5}, Green), !detection2);
  }
}

// ---------------------------------------------------------------- icons

TEST(SceneShapes, IconsBecomeGlPixelData) {
  // a 2 x 2 icon: key colour top left, white top right, red and blue below
  QImage image(2, 2, QImage::Format_ARGB32);
  image.setPixel(0, 0, 0xFF00FF00u);
  image.setPixel(1, 0, 0xFFFFFFFFu);
  image.setPixel(0, 1, 0xFFFF0000u);
  image.setPixel(1, 1, 0xFF0000FFu);
  const std::vector<int8_t> d = TAnimationWindow::ConvertIcon(image);
  ASSERT_EQ(d.size(), 2u * 2u * 4u + 1u);
  // the bottom row first
  const std::vector<int8_t> expected = {127, 0, 0, 127, 0, 0, 127, 127, 0, 127, 0, 0, 127, 127, 127, 127, 0};
  EXPECT_EQ(d, expected);
  // every icon of the views is 16 x 16 and they differ
  const auto& icons = ViewIcons();
  ASSERT_EQ(icons.size(), static_cast<size_t>(kViewIconCount));
  for (const auto& icon : icons) EXPECT_EQ(icon.size(), 16u * 16u * 4u + 1u);
  EXPECT_NE(icons[1], icons[2]);
  EXPECT_NE(icons[3], icons[13]);
}

TEST(SceneShapes, EndMarkerIconsByExactClass) {
  Scene s;
  TJoint joint(s.model.get());
  TBFrc bipolar(s.model.get());
  TLFrc linear(s.model.get());
  TSpecialFrc special(s.model.get());
  TRodJoint rod(s.model.get());
  TSpringFrc spring(s.model.get());
  const std::pair<TBasicElement*, int32_t> table[] = {{&joint, 1},   {&bipolar, 2}, {&linear, 3}, {&rod, 9},
                                                      {&special, 13}, {&spring, -1}, {s.box, -1}, {nullptr, -1}};
  for (const auto& [element, icon] : table) EXPECT_EQ(TAnimationWindow::EndMarkerIcon(element), icon);
}

TEST(SceneShapes, IconMarkerDrawsItsPixelsAtThePoint) {
  ShapeProbe probe;
  // a blue icon whose top-left colour (green) is transparent
  QImage icon(16, 16, QImage::Format_ARGB32);
  icon.fill(0xFF0000FFu);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x) icon.setPixel(x, y, 0xFF00FF00u);
  probe.w->IconsArray[5] = TAnimationWindow::ConvertIcon(icon);
  probe.w->Extra = [&] {
    TVector3 r{0.0, 0.5, 0.5};
    probe.w->DrawSinglePoint(r, nullptr, 5, true, 0x00FFFF);
  };
  const QImage shot = probe.Grab();
  const test::Pixel at = Project(*probe.w, {0, 0.5, 0.5});
  // the icon's bottom-left corner is at the point; its top rows are transparent
  EXPECT_TRUE(Near(At(shot, at.x + 8, at.y - 8), test::kBlue, 6));
  EXPECT_TRUE(Near(At(shot, at.x + 12, at.y - 3), test::kBlue, 6));
  EXPECT_TRUE(White(At(shot, at.x + 8, at.y - 14)));
  EXPECT_TRUE(White(At(shot, at.x - 4, at.y - 8)));
  EXPECT_TRUE(White(At(shot, at.x + 20, at.y - 8)));
  // without icons nothing is drawn
  probe.w->NeverShowIcons = true;
  probe.w->FormPaint();
  EXPECT_TRUE(White(At(probe.Grab(), at.x + 8, at.y - 8)));
}

// ---------------------------------------------------------------- contours, chains, z-surfaces

TEST(SceneShapes, ContourDrawnInItsPlaneAndClosed) {
  ShapeProbe probe;
  TCustomContinuum contour;
  contour.Add(std::make_unique<TLine>(0.0, 0.0));
  contour.Add(std::make_unique<TLine>(2.0, 0.0));
  contour.Add(std::make_unique<TLine>(2.0, 1.0));
  TMatrix3 id;
  Mat3Identity(id);
  const TVector3 at{0.0, -1.0, -0.5};
  probe.w->Extra = [&] { probe.w->DrawContinuum(&contour, at, id, 60, 0x0000FF, true); };
  const QImage shot = probe.Grab();
  const TAnimationWindow& w = *probe.w;
  // (x, y) of the contour are model y and z (the y-z plane), shifted by the point
  EXPECT_TRUE(AnyNear(w, shot, {0, 0.0, -0.5}, Reddish));  // first side
  EXPECT_TRUE(AnyNear(w, shot, {0, 1.0, 0.0}, Reddish));   // second side
  EXPECT_TRUE(AnyNear(w, shot, {0, 0.0, 0.0}, Reddish));   // the closing line back to the start
  EXPECT_FALSE(AnyNear(w, shot, {0, 0.5, -0.2}, Reddish));
  // a contour of no length, or an empty one, draws nothing
  TCustomContinuum point;
  point.Add(std::make_unique<TLine>(1.0, 1.0));
  point.Add(std::make_unique<TLine>(1.0, 1.0));
  TCustomContinuum empty;
  for (TCustomContinuum* c : {&point, &empty}) {
    probe.w->Extra = [&] { probe.w->DrawContinuum(c, at, id, 60, 0x0000FF, true); };
    probe.w->FormPaint();
    const QImage none = probe.Grab();
    EXPECT_FALSE(AnyNear(w, none, {0, 0.0, -0.5}, Reddish));
    EXPECT_FALSE(AnyNear(w, none, {0, 0.0, 0.0}, Reddish));
  }
}

TEST(SceneShapes, ChainRunsTouchBothSprockets) {
  Scene s;
  s.box->Position = {0.0, -2.0, 0.0};
  s.sphere->Position = {0.0, 2.0, 0.0};
  TSpecialFrc force(s.model.get());
  force.fbody1 = s.box;
  force.SetBody2(s.sphere);
  force.SetElementType(SpecialForceKindIndex(sfrcChainGear));
  auto* chain = dynamic_cast<TChainGearFrc*>(force.SFrcData.get());
  ASSERT_NE(chain, nullptr);
  chain->fParent = &force;
  chain->LocalEY = {1.0, 0.0, 0.0};
  chain->eF1 = chain->eF2 = {0.0, 1.0, 0.0};  // eF x LocalEY = -z
  chain->Radii = {0.5, 0.3};
  ShapeProbe probe;
  probe.w->Extra = [&] { probe.w->DrawChain(chain); };
  const QImage shot = probe.Grab();
  const TAnimationWindow& w = *probe.w;
  // the lower run from (0, -2, -0.5) to (0, 2, -0.3), the upper one mirrored
  for (double y : {-1.0, 0.0, 1.0}) {
    const double z = 0.4 - 0.05 * y;
    EXPECT_TRUE(AnyNear(w, shot, {0, y, -z}, Reddish)) << y;
    EXPECT_TRUE(AnyNear(w, shot, {0, y, z}, Reddish)) << y;
    EXPECT_TRUE(White(At(shot, Project(w, {0, y, 0}).x, Project(w, {0, y, 0}).y)));
  }
  // the runs are the pick object of the special force
  const test::Pixel p = Project(w, {0, 0, 0.4});
  TVector3 point, normal;
  EXPECT_EQ(probe.w->GetNearestObject(static_cast<int>(p.x), static_cast<int>(p.y), point, normal, nullptr, false),
            &force);
}

TEST(SceneShapes, ZSurfaceAsAWireGrid) {
  Scene s;
  ShapeProbe probe;
  TMatrix3 id;
  Mat3Identity(id);
  probe.w->Extra = [&] { probe.w->DrawZSurface({0.0, 0.0, -0.5}, id, "p2*p2", s.model.get()); };
  const QImage shot = probe.Grab();
  const TAnimationWindow& w = *probe.w;
  // seen from the front: the parabola z = y^2 - 0.5 for y in [-1, 1]
  for (double y : {-0.9, -0.5, 0.0, 0.5, 0.9}) {
    EXPECT_TRUE(AnyNear(w, shot, {0, y, y * y - 0.5}, NotWhite)) << y;
    EXPECT_FALSE(AnyNear(w, shot, {0, y, y * y - 0.2}, NotWhite)) << y;
  }
  EXPECT_FALSE(AnyNear(w, shot, {0, 1.3, 0.5}, NotWhite));
}

// the faces a Z-surface search passes over (degenerate ones) are drawn in
// blue lines while the external normals are shown, and only on an image
// that serves as a Z-surface
TEST(SceneShapes, DegenerateFacesOfAZSurfaceShowInBlue) {
  Scene s;
  auto* image = dynamic_cast<TGraphicObject*>(s.model->GOList.GetItem(0));
  ASSERT_NE(image, nullptr);
  DsplRec* mesh = image->GEList[0]->datelem.get();
  ASSERT_NE(mesh, nullptr);
  ASSERT_GT(mesh->npoly, 0);
  for (int32_t i = 1; i <= mesh->npoly; ++i) mesh->apoly(i).degenerate = true;
  FrontView view(s);
  struct TReset {
    ~TReset() { ShowExternalNormals = false; }
  } reset;
  auto blueAdded = [&](const QImage& base, const QImage& shot) {
    int blue = 0, other = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        if (shot.pixel(x, y) == base.pixel(x, y)) continue;
        const Rgb c = At(shot, x, y);
        (c.b > 150 && c.r < 100 && c.g < 100 ? blue : other)++;
      }
    EXPECT_EQ(other, 0);
    return blue;
  };
  ShowExternalNormals = false;
  const QImage plain = view.Grab();
  // the box's image is no Z-surface yet: nothing changes
  ShowExternalNormals = true;
  EXPECT_EQ(blueAdded(plain, view.Grab()), 0);
  s.box->SetContactGOType(cmZSurface);
  s.box->SetContactGOIndex(0);
  ASSERT_TRUE(image->IsUsedAsZSurface());
  EXPECT_GT(blueAdded(plain, view.Grab()), 20);
  ShowExternalNormals = false;
  EXPECT_EQ(blueAdded(plain, view.Grab()), 0);
}

// ---------------------------------------------------------------- edge curves

// an element with edge curves shows only the curves in wire frame, and
// black curves over its faces when shaded with edges
TEST(SceneShapes, EdgeCurvesOfAnElement) {
  Scene s;
  TGraphicElement& bar = *dynamic_cast<TGraphicObject*>(s.model->GOList.GetItem(0))->GEList[0];
  bar.gEdges = std::make_unique<TOOList<TReadWriteElement>>();
  // the diagonal of the bar's front face (x = 0.25), in the element frame
  auto diagonal = std::make_unique<TPointSetEdge>(&bar);
  diagonal->Points = {{0.25, -0.25, 0.0}, {0.25, 0.25, 0.5}};
  diagonal->Init();
  bar.gEdges->Add(std::move(diagonal));
  FrontView view(s);
  TModelAnimationWindow& w = view.w();
  // the box body is at (0, -1.2, 0)
  const Eigen::Vector3d onDiagonal(0.25, -1.2, 0.25), onOutline(0.25, -1.45, 0.25), inFace(0.25, -1.3, 0.35);
  w.btnGraphSwitchClick(gtWireFrame, true);
  QImage shot = view.Grab();
  EXPECT_TRUE(AnyNear(w, shot, onDiagonal, Red));
  EXPECT_FALSE(AnyNear(w, shot, onOutline, Red));
  w.btnGraphSwitchClick(gtShadedWithEdges, true);
  shot = view.Grab();
  EXPECT_TRUE(AnyNear(w, shot, onDiagonal, [](const Rgb& c) { return c.r < 60 && c.g < 60 && c.b < 60; }));
  EXPECT_TRUE(test::Near(At(shot, Project(w, inFace).x, Project(w, inFace).y), test::kRed));
}

// a curve of the cad library comes through its hook, placed by the element's position
TEST(SceneShapes, CadEdgeCurvesComeThroughTheHook) {
  struct Curve : TReadWriteElement {
    using TReadWriteElement::TReadWriteElement;
  };
  auto& hook = GraphicsServices().EdgeDrawPoints;
  hook = [](const TReadWriteElement& edge, std::vector<TVector3>& points) {
    if (!dynamic_cast<const Curve*>(&edge)) return false;
    points = {{0.25, 0.0, -0.25}, {0.25, 0.0, 0.25}};  // a vertical segment
    return true;
  };
  Scene s;
  TGraphicElement& bar = *dynamic_cast<TGraphicObject*>(s.model->GOList.GetItem(0))->GEList[0];
  bar.gEdges = std::make_unique<TOOList<TReadWriteElement>>();
  bar.gEdges->Add(std::make_unique<Curve>(&bar));
  ASSERT_NE(bar.ElementPosition, nullptr);
  bar.ElementPosition->nro1 = {0.0, 0.1, 0.25};
  FrontView view(s);
  TModelAnimationWindow& w = view.w();
  w.btnGraphSwitchClick(gtWireFrame, true);
  const QImage shot = view.Grab();
  hook = nullptr;
  // the body at (0, -1.2, 0), the shift (0, 0.1, 0.25): the segment at y = -1.1 from z = 0 to 0.5
  EXPECT_TRUE(AnyNear(w, shot, {0.25, -1.1, 0.1}, Red));
  EXPECT_TRUE(AnyNear(w, shot, {0.25, -1.1, 0.4}, Red));
  EXPECT_FALSE(AnyNear(w, shot, {0.25, -1.2, 0.25}, Red, 0));
  EXPECT_FALSE(AnyNear(w, shot, {0.25, -1.45, 0.25}, Red));
}

// ---------------------------------------------------------------- selection marker

TEST(SceneShapes, SelectionMarkerInvertsThePixelsUnderIt) {
  ShapeProbe probe;
  ShapeWindow& w = *probe.w;
  w.SetBgColor(0x404040);
  const TColor inverted = 0xBFBFBF;
  w.DrawSelection(100, 80, 0);
  QImage shot = probe.Grab();
  // a cross of two 13-pixel strokes; the centre, inverted twice, is as it was
  for (const auto& [x, y] : {std::pair{94, 80}, {103, 80}, {106, 80}, {100, 74}, {100, 86}})
    EXPECT_TRUE(test::Near(At(shot, x, y), inverted, 2)) << x << "," << y;
  for (const auto& [x, y] : {std::pair{100, 80}, {93, 80}, {107, 80}, {100, 87}, {103, 83}})
    EXPECT_TRUE(test::Near(At(shot, x, y), 0x404040, 2)) << x << "," << y;
  // cross hairs over the whole paint box
  w.DrawSelection(100, 80, 1);
  shot = probe.Grab();
  for (const auto& [x, y] : {std::pair{2, 80}, {shot.width() - 2, 80}, {100, 2}, {100, shot.height() - 2}})
    EXPECT_TRUE(test::Near(At(shot, x, y), inverted, 2)) << x << "," << y;
  EXPECT_TRUE(test::Near(At(shot, 94, 81), 0x404040, 2));
  // another style draws nothing; a camera step hides the marker
  w.DrawSelection(100, 80, 2);
  EXPECT_TRUE(w.Selection.Visible);
  EXPECT_TRUE(test::Near(At(probe.Grab(), 2, 80), 0x404040, 2));
  w.DrawSelection(100, 80, 1);
  w.WindEvent = 0;
  w.MoveWindow();
  EXPECT_FALSE(w.Selection.Visible);
  EXPECT_TRUE(test::Near(At(probe.Grab(), 2, 80), 0x404040, 2));
}

// ---------------------------------------------------------------- edge cases of the drawing

// an image between two points lies along the line from end 1 to end 2,
// whichever way that line points; far ends are drawn 2000 long, near ones not at all
TEST(SceneShapes, ImageBetweenTwoPointsFollowsItsLine) {
  Scene s;
  TGraphicObject& rod = s.AddImage();
  if (auto* cyl = Scene::AddElement(rod, ge::CYLINDER, 0xFF00FF).Inp<ICylRec>()) {
    cyl->h = "1";
    cyl->r1 = cyl->r2 = "0.06";
  }
  rod.Refresh();
  const TVector3 r1{0.0, -0.5, -0.2};
  const struct {
    const char* what;
    TVector3 r12;
    std::vector<Eigen::Vector3d> on, off;
  } cases[] = {
      {"up", {0, 0, 1.2}, {{0, -0.5, 0.4}, {0, -0.5, 0.9}}, {{0, -0.5, -0.6}, {0, -0.5, 1.2}}},
      {"straight down", {0, 0, -1.2}, {{0, -0.5, -0.8}, {0, -0.5, -1.3}}, {{0, -0.5, 0.3}, {0, -0.5, -1.6}}},
      {"right", {0, 1.6, 0}, {{0, 0.3, -0.2}, {0, 1.0, -0.2}}, {{0, -1.0, -0.2}, {0, 1.4, -0.2}}},
      {"left and up", {0, -1.0, 1.0}, {{0, -1.0, 0.3}}, {{0, 0.0, -0.7}, {0, -0.5, 0.3}}},
      {"far", {0, 3000, 0}, {{0, 0.5, -0.2}, {0, 2.5, -0.2}}, {{0, -1.0, -0.2}}},
      {"too near", {0, 0.00005, 0}, {}, {{0, -0.5, -0.2}}},
  };
  TMatrix3 id;
  Mat3Identity(id);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShapeProbe probe;
    probe.w->Extra = [&] { probe.w->ShowElement(&rod, r1, c.r12, nullptr, false, id); };
    const QImage shot = probe.Grab();
    for (const Eigen::Vector3d& p : c.on) EXPECT_TRUE(AnyNear(*probe.w, shot, p, Magenta)) << p.transpose();
    for (const Eigen::Vector3d& p : c.off) EXPECT_FALSE(AnyNear(*probe.w, shot, p, Magenta)) << p.transpose();
  }
}

// an object includes only objects before it in the model's list
TEST(SceneShapes, IncludedImagesComeOnlyFromEarlierObjects) {
  Scene s;
  TGraphicObject& outer = s.AddImage();  // index 3
  auto include = [&](int32_t index, const TVector3& at) {
    TGraphicElement& e = Scene::AddElement(outer, ge::GO, 0);
    e.Inp<IGORec>()->igo = index;
    e.ElementPosition->SetPosition(at);
  };
  include(2, {0.0, -0.8, 0.0});  // the blue ball, earlier in the list
  include(4, {0.0, 0.8, 0.0});   // a later object
  TGraphicObject& later = s.AddImage();
  Scene::AddElement(later, ge::BAR, 0xFF00FF).Inp<IBarRec>()->box = CoorStr{{"0.4", "0.4", "0.4"}};
  outer.Refresh();
  later.Refresh();
  ShapeProbe probe;
  TMatrix3 id;
  Mat3Identity(id);
  probe.w->Extra = [&] { probe.w->DrawGO(&outer, id, {0.0, 0.0, 0.0}, false, false, nullptr, 1.0); };
  const QImage shot = probe.Grab();
  EXPECT_TRUE(AnyNear(*probe.w, shot, {0, -0.8, 0}, Blue));
  EXPECT_TRUE(AnyNear(*probe.w, shot, {0, 0.8, 0.2}, White));
  EXPECT_FALSE(AnyNear(*probe.w, shot, {0, 0.8, 0.2}, Magenta));
}

// a selected element in contour style in wire frame shows only as a bold (yellow) wire
TEST(SceneShapes, SelectedElementInWireFrameIsABoldWire) {
  Scene s;
  auto& boxImage = *dynamic_cast<TGraphicObject*>(s.model->GOList.GetItem(0));
  TGraphicElement& bar = *boxImage.GEList[0];
  ShapeProbe probe;
  probe.w->btnGraphSwitchClick(gtWireFrame, true);
  TMatrix3 id;
  Mat3Identity(id);
  probe.w->Extra = [&] { probe.w->DrawElemNew(boxImage, bar, 1, 1, id, {0.0, 0.0, 0.0}, nullptr, 1.0); };
  const QImage shot = probe.Grab();
  auto yellow = [](const Rgb& c) { return c.r > 150 && c.g > 150 && c.b < 90; };
  // the front face's left edge (x = 0.25, y = -0.25) and its middle
  EXPECT_TRUE(AnyNear(*probe.w, shot, {0.25, -0.25, 0.25}, yellow));
  EXPECT_FALSE(AnyNear(*probe.w, shot, {0.25, -0.25, 0.25}, Red));
  EXPECT_TRUE(White(At(shot, Project(*probe.w, {0.25, -0.1, 0.25}).x, Project(*probe.w, {0.25, -0.1, 0.25}).y)));
}

// the arrow of a vector is at most 200 long; shorter than its head it has no shaft
TEST(SceneShapes, VectorArrowLengthLimits) {
  ShapeProbe probe;
  probe.w->VectorScales.ArrowLength = 0.2;
  TAVector v;
  v.GO = ArrowImage();
  v.Visible = true;
  v.fColor = test::kRed;
  v.cScale = 2.0;
  auto* image = dynamic_cast<TGraphicObject*>(v.GO);
  ASSERT_NE(image, nullptr);
  ASSERT_GE(image->GEList.Count(), 2);
  auto topOf = [](const TGraphicElement& e) {
    double top = -1e300;
    for (const TVector3& p : e.datelem->apnt.v) top = std::max(top, p.z);
    return top;
  };
  auto spanOf = [](const TGraphicElement& e) {
    double span = 0;
    for (const TVector3& p : e.datelem->apnt.v) span = std::max(span, std::hypot(p.x, p.y) + std::fabs(p.z));
    return span;
  };
  for (const auto& [length, tip, shaft] : {std::tuple{500.0, 200.0, true}, std::tuple{0.3, 0.15, false}}) {
    SCOPED_TRACE(length);
    v.Vector = {0.0, length, 0.0};
    probe.w->Extra = [&] { probe.w->DrawVector(&v, nullptr, true); };
    (void)probe.Grab();
    EXPECT_NEAR(topOf(*image->GEList[0]), tip, 1e-12);
    EXPECT_EQ(spanOf(*image->GEList[1]) > 0, shaft);
  }
}

// the arrow of a moment carries a ring round its shaft just below the head:
// a torus of tube radius VectorRad / 2 about the axis at twice VectorRad,
// centred 1.5 head lengths below the tip; an arrow too short for it hides it
TEST(SceneShapes, MomentArrowCarriesARingBelowItsHead) {
  ShapeProbe probe;
  const TVectorScales& sc = probe.w->VectorScales;
  TAVector v;
  v.GO = MomentArrowImage();
  v.Visible = true;
  v.fColor = test::kRed;
  v.cScale = 1.0;
  auto* image = dynamic_cast<TGraphicObject*>(v.GO);
  ASSERT_NE(image, nullptr);
  ASSERT_GE(image->GEList.Count(), 3);
  const TGraphicElement& ring = *image->GEList[2];
  ASSERT_NE(ring.datelem, nullptr);
  const double vr = sc.VectorRad, al = sc.ArrowLength;
  for (const double length : {1.5, 0.5 * vr + 1.5 * al - 0.01}) {
    SCOPED_TRACE(length);
    v.Vector = {0.0, length, 0.0};
    probe.w->Extra = [&] { probe.w->DrawVector(&v, nullptr, true); };
    (void)probe.Grab();
    const bool shown = length >= 0.5 * vr + 1.5 * al;
    ASSERT_FALSE(ring.datelem->apnt.v.empty());
    for (const TVector3& p : ring.datelem->apnt.v) {
      if (!shown) {
        EXPECT_EQ(Vec3Length(p), 0.0);
        continue;
      }
      // the distance from the tube's centre circle is the tube radius
      const double fromCircle = std::hypot(std::hypot(p.x, p.y) - 2 * vr, p.z - (length - 1.5 * al));
      EXPECT_NEAR(fromCircle, vr / 2, 1e-12);
      // below the head, which begins a head length below the tip
      EXPECT_LT(p.z, length - al);
    }
  }
}

// a marker of icon index -2 is a 1-pixel point in its colour with a dark rim
TEST(SceneShapes, SmallPointMarkerHasARim) {
  ShapeProbe probe;
  probe.w->Extra = [&] {
    TVector3 r{0.0, 0.5, 0.5};
    probe.w->DrawSinglePoint(r, nullptr, -2, true, 0x00FFFF);
  };
  const QImage shot = probe.Grab();
  const test::Pixel at = Project(*probe.w, {0, 0.5, 0.5});
  int yellow = 0, dark = 0, other = 0;
  for (int dx = -3; dx <= 3; ++dx)
    for (int dy = -3; dy <= 3; ++dy) {
      const Rgb c = At(shot, at.x + dx, at.y + dy);
      if (c.r > 150 && c.g > 150 && c.b < 90) ++yellow;
      else if (c.r < 100 && c.g < 100 && c.b < 100) ++dark;
      else if (!White(c)) ++other;
    }
  EXPECT_GE(yellow, 1);
  EXPECT_LE(yellow, 2);
  EXPECT_GE(dark, 2);
  EXPECT_LE(yellow + dark + other, 16);
}

// ---------------------------------------------------------------- window parameters

// sizes are stored in pixels of a 1024 x 768 screen
TEST(SceneShapes, WindowSizeIsStoredForTheReferenceScreen) {
  const double sx = ScreenScaleX, sy = ScreenScaleY;
  TAnimationWindow w;
  w.resize(600, 400);
  ScreenScaleX = 2.0;  // a 2048 x 1536 screen
  ScreenScaleY = 2.0;
  std::vector<std::string> lines;
  w.SaveParameters(lines);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "  width=300; height=200; ");
  ScreenScaleX = ScreenScaleY = 1.0;
  int32_t err = 0;
  EXPECT_TRUE(w.ReadParameter("width", "300", err));
  EXPECT_TRUE(w.ReadParameter("height", "200", err));
  EXPECT_EQ(err, 0);
  EXPECT_EQ(w.width(), 300);
  EXPECT_EQ(w.height(), 200);
  ScreenScaleX = sx;
  ScreenScaleY = sy;
}

// ---------------------------------------------------------------- pick ids

TEST(SceneShapes, PickIdsAreIntegersOfOneTablePerPass) {
  Scene s;
  ShapeProbe probe;
  ShapeWindow& w = *probe.w;
  EXPECT_EQ(w.PickToken(nullptr), 0.0f);
  EXPECT_EQ(w.PickToken(s.box), 1.0f);
  EXPECT_EQ(w.PickToken(s.sphere), 2.0f);
  EXPECT_EQ(w.PickToken(s.box), 1.0f);
  SinglePoint().Index = 7;
  EXPECT_EQ(w.PickToken(&SinglePoint()), 7.5f);
  // a pick pass begins and ends with a new table
  (void)probe.Grab();
  TVector3 point, normal;
  (void)w.GetNearestObject(5, 5, point, normal, nullptr, false);
  EXPECT_EQ(w.PickToken(s.sphere), 1.0f);
}

}  // namespace
}  // namespace qw
