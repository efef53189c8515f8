// Axes, grid, point markers, drawn vectors and two-body elements on the
// pixels of simple scenes; display lists shared between windows; the
// parsing of feedback buffers made by hand.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QTest>

#include <cmath>

#include "graphics/graphic_element.h"
#include "graphics/views/object_view.h"
#include "model/forces/bipolar_force.h"
#include "scene_fixture.h"

namespace qw {
namespace {

using test::At;
using test::Near;
using test::Project;
using test::Rgb;
using test::Scene;
using test::ShownWindow;
using test::ToEigen;
using v3::Sub;

void ExpectNearTop(const TAnimationWindow& w) {
  const Eigen::Matrix3d top = Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitX()).toRotationMatrix().transpose();
  EXPECT_LT((ToEigen(w.AViewR) - top).cwiseAbs().maxCoeff(), 1e-12);
}

// a window that draws the axes, the grid and what a test adds
class ProbeWindow : public TModelAnimationWindow {
 public:
  std::function<void()> Extra;
  void SingleAWindDraw() override {
    GLViewClear();
    DrawAxes();
    if (Extra) Extra();
    GLFinishDraw();
    FAutoMouseDetection = true;
  }
};

struct Probe {
  Probe() {
    w = new ProbeWindow();
    w->resize(240, 180);
    w->show();
    (void)QTest::qWaitForWindowExposed(w);
    w->FormResize();
    w->CameraView(1);
  }
  ~Probe() { delete w; }
  QImage Grab() { return w->PaintBox->grabFramebuffer(); }
  // the pixel of a model point, and a few pixels around it
  Rgb At(const QImage& image, const Eigen::Vector3d& p) const {
    const test::Pixel px = Project(*w, p);
    return test::At(image, px.x, px.y);
  }
  bool AnyNear(const QImage& image, const Eigen::Vector3d& p, const std::function<bool(const Rgb&)>& ok) const {
    const test::Pixel px = Project(*w, p);
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        if (ok(test::At(image, px.x + dx, px.y + dy))) return true;
    return false;
  }
  ProbeWindow* w;
};

bool White(const Rgb& c) { return c.r > 250 && c.g > 250 && c.b > 250; }

TEST(Drawing, AxesInTheirColoursAlongTheModelAxes) {
  Probe probe;
  probe.w->SetGridType(0);
  const QImage image = probe.Grab();
  // front view: model y to the right, z up; the axes are 3.3 long
  EXPECT_TRUE(probe.AnyNear(image, {0, 2.0, 0}, [](const Rgb& c) { return c.g > 200 && c.b < 60; }));
  EXPECT_TRUE(probe.AnyNear(image, {0, 0, 2.0}, [](const Rgb& c) { return c.b > 200 && c.g < 60; }));
  EXPECT_TRUE(White(probe.At(image, {0, -2.0, 0})));  // the axes run one way only
  EXPECT_TRUE(White(probe.At(image, {0, 0, -2.0})));
  EXPECT_TRUE(White(probe.At(image, {0, 3.5, 0})));  // and end at 1.1 times their length
  probe.w->SetAxesVisible(false);
  EXPECT_TRUE(White(probe.At(probe.Grab(), {0, 2.0, 0})));
}

TEST(Drawing, GridOfStepAndExtentInItsPlane) {
  Probe probe;
  probe.w->SetAxesVisible(false);
  probe.w->SetGridType(2);  // the Y-Z plane faces the front view
  const QImage image = probe.Grab();
  auto grid = [](const Rgb& c) { return !(c.r > 250 && c.g > 250 && c.b > 250) && c.b < 40; };
  // lines every 0.5 up to 3; none between them and none beyond
  for (double y : {-3.0, -1.5, -0.5, 1.0, 2.5, 3.0})
    EXPECT_TRUE(probe.AnyNear(image, {0, y, -1.25}, grid)) << "y=" << y;
  for (double z : {-3.0, -1.0, 0.5, 3.0}) EXPECT_TRUE(probe.AnyNear(image, {0, -1.25, z}, grid)) << "z=" << z;
  EXPECT_TRUE(White(probe.At(image, {0, -1.25, -1.25})));
  EXPECT_TRUE(White(probe.At(image, {0, 3.25, -1.25})));
  probe.w->SetGridType(0);
  EXPECT_TRUE(White(probe.At(probe.Grab(), {0, 1.0, -1.25})));
}

TEST(Drawing, PointMarkerAndShortTriad) {
  Probe probe;
  probe.w->SetGridType(0);
  probe.w->SetAxesVisible(false);
  TMatrix3 id;
  Mat3Identity(id);
  probe.w->Extra = [&] {
    TVector3 r{0.0, -1.0, 1.0};
    probe.w->DrawSinglePoint(r, nullptr, -1, true, 0x00FFFF);
    // the point is now a scene point: G (r / size)
    EXPECT_NEAR(r.x, -1.0, 1e-12);
    EXPECT_NEAR(r.y, 1.0, 1e-12);
    EXPECT_NEAR(r.z, 0.0, 1e-12);
    probe.w->DrawShortAxesEx({0.0, 1.0, -1.0}, id, false, true, 3);
  };
  const QImage image = probe.Grab();
  EXPECT_TRUE(probe.AnyNear(image, {0, -1.0, 1.0}, [](const Rgb& c) { return c.r > 150 && c.g > 150 && c.b < 60; }));
  // the triad: y (green) to the right and z (blue) up, 0.2 scene units long
  EXPECT_TRUE(probe.AnyNear(image, {0, 1.1, -1.0}, [](const Rgb& c) { return c.g > 150 && c.r < 100 && c.b < 100; }));
  EXPECT_TRUE(probe.AnyNear(image, {0, 1.0, -0.9}, [](const Rgb& c) { return c.b > 150 && c.r < 100 && c.g < 100; }));
  EXPECT_TRUE(White(probe.At(image, {0, 1.3, -1.0})));
}

// an oriented point: the yellow marker with the short triad of its frame,
// here turned a quarter about x, so its y axis points up and its z axis left
TEST(Drawing, OrientedPointShowsItsFrameAtThePoint) {
  Probe probe;
  probe.w->SetGridType(0);
  probe.w->SetAxesVisible(false);
  const TMatrix3 turned{{1, 0, 0, 0, 0, -1, 0, 1, 0}};
  probe.w->Extra = [&] { probe.w->DrawSingleOrientedPoint({0.0, 1.0, -1.0}, turned, nullptr, -1, true); };
  const QImage image = probe.Grab();
  auto yellow = [](const Rgb& c) { return c.r > 150 && c.g > 150 && c.b < 60; };
  auto green = [](const Rgb& c) { return c.g > 150 && c.r < 100 && c.b < 100; };
  auto blue = [](const Rgb& c) { return c.b > 150 && c.r < 100 && c.g < 100; };
  EXPECT_TRUE(probe.AnyNear(image, {0, 1.0, -1.0}, yellow));
  EXPECT_TRUE(probe.AnyNear(image, {0, 1.0, -0.85}, green));
  EXPECT_TRUE(probe.AnyNear(image, {0, 0.85, -1.0}, blue));
  // not the unturned frame: no y axis to the right, no z axis up
  EXPECT_FALSE(probe.AnyNear(image, {0, 1.15, -1.0}, green));
  EXPECT_FALSE(probe.AnyNear(image, {0, 1.0, -0.85}, blue));
}

TEST(Drawing, VectorArrowFitsItsLength) {
  Probe probe;
  probe.w->SetGridType(0);
  probe.w->SetAxesVisible(false);
  probe.w->VectorScales.VectorRad = 0.08;
  probe.w->VectorScales.ArrowRad = 0.15;
  TAVector v;
  v.GO = ArrowImage();
  v.Visible = true;
  v.fColor = test::kRed;
  v.Vector = {0.0, 2.0, 0.0};
  v.cScale = 1.0;
  v.Position = {0.0, -1.0, -1.0};
  probe.w->Extra = [&] { probe.w->DrawVector(&v, nullptr, true); };
  const QImage image = probe.Grab();
  auto red = [](const Rgb& c) { return c.r > 120 && c.g < 80 && c.b < 80; };
  // along model y from -1 to +1: shaft, then the head near the tip
  EXPECT_TRUE(probe.AnyNear(image, {0, -0.5, -1.0}, red));
  EXPECT_TRUE(probe.AnyNear(image, {0, 0.85, -1.0}, red));
  EXPECT_TRUE(White(probe.At(image, {0, 1.3, -1.0})));
  EXPECT_TRUE(White(probe.At(image, {0, -1.3, -1.0})));
  // picking the vector gives it back
  (void)probe.Grab();
  const test::Pixel p = Project(*probe.w, {0, -0.5, -1.0});
  TVector3 point, normal;
  probe.w->GetNearestObject(static_cast<int>(p.x), static_cast<int>(p.y), point, normal, nullptr, false);
  EXPECT_EQ(probe.w->PickedVector, &v);
}

TEST(Drawing, TwoBodyElementStretchesBetweenItsEnds) {
  Scene s;
  // a rod image: a cylinder of length 1 along z
  TGraphicObject& rod = s.AddImage();
  if (auto* c = Scene::AddElement(rod, ge::CYLINDER, 0xFF00FF).Inp<ICylRec>()) {
    c->h = "1";
    c->r1 = "0.06";
    c->r2 = "0.06";
  }
  rod.Refresh();
  s.box->Position = {0.0, -2.0, -1.0};
  s.sphere->Position = {0.0, 2.0, -1.0};
  auto force = std::make_unique<TBFrc>(s.model.get());
  force->fbody1 = s.box;
  force->SetBody2(s.sphere);
  force->nAttachmentPoints = {TVector3{0, 0, 1.5}, TVector3{0, 0, 1.5}};
  force->fGoIndex = s.model->GOList.Count() - 1;
  s.model->BFrcList.Add(std::move(force));
  ShownWindow shown(s.model.get());
  shown.w->SetGridType(0);
  shown.w->SetAxesVisible(false);
  shown.w->CameraView(1);
  const QImage image = shown.Grab();
  auto magenta = [](const Rgb& c) { return c.r > 150 && c.b > 150 && c.g < 80; };
  // from (0, -2, 0.5) to (0, 2, 0.5): stretched to four times its length
  for (double y : {-1.6, 0.0, 1.6}) {
    const test::Pixel p = Project(*shown.w, {0, y, 0.5});
    EXPECT_TRUE(magenta(At(image, p.x, p.y))) << y;
  }
  const test::Pixel beyond = Project(*shown.w, {0, 2.4, 0.5});
  EXPECT_FALSE(magenta(At(image, beyond.x, beyond.y)));
}

// tessellated faces compiled in one window are lists of every window
TEST(Drawing, DisplayListsAreSharedBetweenWindows) {
  Scene s;
  // a cylinder sector: its lids are non-convex faces drawn through lists
  auto* cylinder = dynamic_cast<TGraphicObject*>(s.model->GOList.GetItem(1));
  ASSERT_NE(cylinder, nullptr);
  cylinder->GEList[0]->Inp<ICylRec>()->f2 = 270;
  cylinder->GEList[0]->SetModified(true);
  cylinder->Refresh();
  ShownWindow one(s.model.get());
  one.w->CameraView(5);
  (void)one.Grab();
  std::vector<uint32_t> lists;
  for (int32_t i = 0; i < s.model->GOList.Count(); ++i)
    if (auto* go = dynamic_cast<TGraphicObject*>(s.model->GOList.GetItem(i)))
      for (int32_t k = 0; k < go->GEList.Count(); ++k)
        if (const DsplRec* mesh = go->GEList[k]->datelem.get())
          for (const DpolyRec& poly : mesh->apoly.v)
            if (poly.EdgeCallList != 0) lists.push_back(poly.EdgeCallList);
  ASSERT_FALSE(lists.empty());
  ShownWindow two(s.model.get());
  two.w->PaintBox->makeCurrent();
  for (uint32_t list : lists) EXPECT_EQ(glIsList(list), GL_TRUE) << list;
  two.w->PaintBox->doneCurrent();
  two.w->CameraView(5);
  const QImage image = two.Grab();
  const test::Pixel p = Project(*two.w, {-0.106, 0.106, 0.3});
  EXPECT_TRUE(Near(At(image, p.x, p.y), test::kGreen));
}

// wire frame: faces as outlines in their colour; hidden lines: white faces
// with black edges on a white background
TEST(Drawing, WireFrameAndHiddenLineGraphics) {
  Scene s;
  ShownWindow shown(s.model.get());
  TModelAnimationWindow& w = *shown.w;
  w.SetGridType(0);
  w.SetAxesVisible(false);
  w.SetBgColor(0xC0C0C0);
  w.CameraView(1);
  const Eigen::Vector3d centre(0.25, -1.2, 0.25), leftEdge(0.25, -1.45, 0.25);
  auto nearEdge = [&](const QImage& image, const std::function<bool(const test::Rgb&)>& ok) {
    const test::Pixel p = Project(w, leftEdge);
    for (int dx = -1; dx <= 1; ++dx)
      if (ok(At(image, p.x + dx, p.y))) return true;
    return false;
  };
  w.btnGraphSwitchClick(gtWireFrame, true);
  QImage image = shown.Grab();
  const test::Pixel c = Project(w, centre);
  EXPECT_TRUE(Near(At(image, c.x, c.y), 0xC0C0C0, 2));
  EXPECT_TRUE(nearEdge(image, [](const test::Rgb& p) { return p.r > 150 && p.g < 80 && p.b < 80; }));
  w.btnGraphSwitchClick(gtHiddenLineRemoved, true);
  image = shown.Grab();
  EXPECT_TRUE(Near(At(image, c.x, c.y), 0xFFFFFF, 2));
  EXPECT_TRUE(Near(At(image, 1, 1), 0xFFFFFF, 2));
  EXPECT_TRUE(nearEdge(image, [](const test::Rgb& p) { return p.r < 60 && p.g < 60 && p.b < 60; }));
  // the active button pressed again returns to shaded
  w.btnGraphSwitchClick(gtHiddenLineRemoved, true);
  EXPECT_EQ(w.fGraphicsType, gtShaded);
  w.btnGraphSwitchClick(gtShaded, true);
  EXPECT_EQ(w.fGraphicsType, gtShaded);
  EXPECT_TRUE(Near(At(shown.Grab(), c.x, c.y), test::kRed));
}

// a pick of a scene that draws nothing is not an overflow of the buffer
TEST(Drawing, EmptyScenePickKeepsTheBufferSize) {
  TAnimationWindow w;
  w.resize(200, 150);
  w.show();
  (void)QTest::qWaitForWindowExposed(&w);
  w.FormResize();
  (void)w.PaintBox->grabFramebuffer();
  w.FAutoMouseDetection = true;
  const int32_t before = FeedbackBufferSize;
  TVector3 point{1, 2, 3}, normal;
  EXPECT_EQ(w.GetNearestObject(100, 75, point, normal, nullptr, true), nullptr);
  EXPECT_EQ(FeedbackBufferSize, before);
  EXPECT_TRUE(w.GetObjectList(100, 75).empty());
  EXPECT_EQ(ObjectListBufferSize, 100000);
}

TEST(Drawing, OrthographicPickFindsTheBody) {
  Scene s;
  ShownWindow shown(s.model.get());
  TModelAnimationWindow& w = *shown.w;
  w.SetGridType(0);
  w.SetAxesVisible(false);
  w.CameraView(1);
  w.itProjectionClick();
  (void)shown.Grab();
  for (const auto& [body, centre] : {std::pair{s.box, Eigen::Vector3d(0, -1.2, 0.25)},
                                     std::pair{s.cylinder, Eigen::Vector3d(0, 0, 0)}}) {
    const test::Pixel p = Project(w, centre);
    TVector3 point, normal;
    EXPECT_EQ(w.GetNearestObject(static_cast<int>(p.x), static_cast<int>(p.y), point, normal, nullptr, true), body)
        << body->GetName();
  }
}

TEST(Drawing, ControlsCarryTheirNamesAndActions) {
  Scene s;
  ShownWindow shown(s.model.get());
  TModelAnimationWindow& w = *shown.w;
  for (const char* name : {"tbtnWireFrame", "tbtnHiddenRemoved", "tbtbShadedWithEdges", "tbtnShaded", "tbtnPerspective",
                           "tbtnFullView", "tbtnStdView", "miDimetry", "miGridYZ", "miRotSphere", "itAxes",
                           "miSmoothing", "itProjection", "sItemContour", "miClipboard", "miFile"})
    EXPECT_NE(w.Action(name), nullptr) << name;
  w.Action("miTop")->trigger();
  ExpectNearTop(w);
  w.Action("miGridYZ")->trigger();
  EXPECT_EQ(w.FGridType, 2);
  w.Action("tbtnWireFrame")->trigger();
  EXPECT_EQ(w.fGraphicsType, gtWireFrame);
  EXPECT_TRUE(w.Action("tbtnWireFrame")->isChecked());
  EXPECT_FALSE(w.Action("tbtnShaded")->isChecked());
  w.Action("itProjection")->trigger();
  EXPECT_EQ(w.GLView->ProjectionType(), ptOrtho);
  w.PopupMenuPopup();
  EXPECT_FALSE(w.Action("itProjection")->isChecked());
  // painting waits while an update is held; ending more than began stays at 0
  w.EndUpDate();
  EXPECT_EQ(w.UpDateLevel, 0);
  w.BeginUpDate();
  EXPECT_EQ(w.UpDateLevel, 1);
  w.EndUpDate();
  // a window that may not close stays
  w.CanClose = false;
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  w.CanClose = true;
}

// ---------------------------------------------------------------- feedback buffers

struct Buffer {
  std::vector<float> v;
  Buffer& Token(float value) {
    v.insert(v.end(), {1792.0f, value});
    return *this;
  }
  void Vertex(float x, float y, float z) {
    v.insert(v.end(), {x, y, z, 1.0f, 0, 0, 0, 0, 0, 0, 0, 0});
  }
  Buffer& Point(float x, float y, float z) {
    v.push_back(1793.0f);
    Vertex(x, y, z);
    return *this;
  }
  Buffer& Line(float z) {
    v.push_back(1794.0f);
    Vertex(0, 2, z);
    Vertex(5, 2, z);
    return *this;
  }
  Buffer& Polygon(float z, int n = 3) {
    v.insert(v.end(), {1795.0f, static_cast<float>(n)});
    Vertex(0, 0, z);
    Vertex(5, 0, z);
    Vertex(2, 5, z);
    for (int i = 3; i < n; ++i) Vertex(0, 4, z);
    return *this;
  }
};

class Feedback : public ::testing::Test {
 protected:
  Feedback() {
    view.SetProjectionType(ptPerspective);
    view.vpWidth = view.vpHeight = PickWindowSize;
    view.muv = 2.0 * std::tan(M_PI * view.FViewField / 360.0) / PickWindowSize;
  }
  TFeedbackParse Parse(const Buffer& b, std::function<bool(int32_t)> isClass = nullptr) {
    return ParseFeedback(view, b.v, eye, isClass);
  }
  TObjectView view{nullptr};
  TVector3 eye{10.0, 0.0, 0.0};  // the eye of the front view, model coordinates
};

TEST_F(Feedback, NearerFaceWinsAndTiesGoToTheLaterPrimitive) {
  EXPECT_EQ(Parse(Buffer().Token(1).Polygon(0.6f).Token(2).Polygon(0.5f)).ResultId, 2);
  EXPECT_EQ(Parse(Buffer().Token(2).Polygon(0.5f).Token(1).Polygon(0.6f)).ResultId, 2);
  EXPECT_EQ(Parse(Buffer().Token(1).Polygon(0.5f).Token(2).Polygon(0.5f)).ResultId, 2);
  // the nearest face is kept with its corners
  EXPECT_EQ(Parse(Buffer().Token(3).Polygon(0.5f, 4)).NearestFace.size(), 4u);
}

TEST_F(Feedback, VertexMarkerTokensAndIds) {
  const TFeedbackParse marker = Parse(Buffer().Token(7.5f).Point(2, 2, 0.5f));
  EXPECT_EQ(marker.ResultId, kSinglePointId);
  EXPECT_EQ(marker.VertexIndex, 7);
  EXPECT_EQ(Parse(Buffer().Token(7.0f).Point(2, 2, 0.5f)).ResultId, 7);
  // a point of an ordinary object wins over a nearer face under the pointer
  EXPECT_EQ(Parse(Buffer().Token(1).Polygon(0.1f).Token(4).Point(2, 2, 0.9f)).ResultId, 4);
}

TEST_F(Feedback, PrimitivesAfterTokenZero) {
  // a nearer line after token 0 leaves no result; a point after token 0 is ignored
  const TFeedbackParse line = Parse(Buffer().Token(1).Polygon(0.6f).Token(0).Line(0.1f));
  EXPECT_TRUE(line.Found);
  EXPECT_EQ(line.ResultId, 0);
  EXPECT_EQ(Parse(Buffer().Token(1).Polygon(0.6f).Token(0).Point(2, 2, 0.1f)).ResultId, 1);
}

TEST_F(Feedback, NearAllClassTakesTheFirstLineOfItsClass) {
  const TFeedbackParse p =
      Parse(Buffer().Token(5).Line(0.7f).Token(6).Polygon(0.1f), [](int32_t id) { return id == 5; });
  EXPECT_EQ(p.ResultId, 6);
  EXPECT_TRUE(p.ClassCandidate);
  EXPECT_EQ(p.ClassCandidateId, 5);
  EXPECT_FALSE(Parse(Buffer().Token(5).Polygon(0.1f), [](int32_t id) { return id == 5; }).ClassCandidate);
}

TEST_F(Feedback, BadTokensStopWithTheirMessage) {
  Buffer nonInteger = Buffer().Token(1).Polygon(0.5f);
  nonInteger.v.push_back(1792.5f);
  const TFeedbackParse a = Parse(nonInteger);
  EXPECT_EQ(a.Error, "Non-integer feedback token!");
  EXPECT_EQ(a.ResultId, 1);
  for (float t : {1798.0f, 1800.0f, 12.0f}) {
    Buffer b;
    b.v.push_back(t);
    EXPECT_EQ(Parse(b).Error, "Unknown TOKEN " + std::to_string(static_cast<int>(t)));
  }
  // a primitive cut off at the end of the buffer is not read past the end
  Buffer cut = Buffer().Token(1);
  cut.v.insert(cut.v.end(), {1795.0f, 40.0f, 1.0f});
  EXPECT_FALSE(Parse(cut).Found);
}

// a vertex marker's hit is the vertex itself, not its offset from the pointer
TEST_F(Feedback, VertexMarkerHitIsTheVertex) {
  const TFeedbackParse p = Parse(Buffer().Token(3.5f).Point(4, 3, 0.5f));
  ASSERT_EQ(p.ResultId, kSinglePointId);
  TVector3 vertex;
  view.UnprojectPoint(4, 3, 0.999 * 0.5, vertex);
  EXPECT_LT(Vec3Length(Sub(p.NearestP, vertex)), 1e-12);
}

TEST_F(Feedback, PointAndLineAcceptanceDistances) {
  TFeedbackVertex v[2];
  TVector3 hit;
  v[0].x = 21.0f;
  EXPECT_TRUE(view.PointNearPoint(0, 0, v, hit, eye, true));
  v[0].x = 21.01f;
  EXPECT_FALSE(view.PointNearPoint(0, 0, v, hit, eye, true));
  v[0] = {};
  v[1] = {};
  v[0].x = 0;
  v[1].x = 10;
  EXPECT_TRUE(view.PointNearLine(5, 7, v, hit));
  EXPECT_FALSE(view.PointNearLine(5, 7.01, v, hit));
  v[1].x = 0;
  EXPECT_FALSE(view.PointNearLine(0, 0, v, hit));  // a segment of no length
}

}  // namespace
}  // namespace qw
