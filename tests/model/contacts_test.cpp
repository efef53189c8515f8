// Contact elements of a model: a fixture of every kind read back and saved
// unchanged, the legacy body order, the normals a bare "type" leaves, the
// checks, the fitted plane, the limits, the plane rotation (against Eigen),
// the defaults after a drop, and texts that name what the model lacks.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/contours/contour.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/contacts/contact.h"
#include "model/curves/curve.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "modeltext/services.h"
#include "tests/model/edit_test_util.h"

namespace qw {
namespace {

constexpr double kPi = std::numbers::pi;

// Works for whole models and for a single contact data object alike, as both have Save; the tests
// then search or compare one string with CRLF line ends.
std::string Text(TReadWriteElement& e) {
  std::vector<std::string> l;
  e.Save(l);
  return JoinLinesCRLF(l);
}

// The message table is loaded once for the suite, because the expected problem texts are built
// with GetResText from the same table. Read errors go through a program-wide handler; each test
// puts its own there and finds what was reported in `reported` as "code:text", for example
// "3:colour=red".
class Contacts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(LoadProgramMessageFile());
    InitModelCore();
  }
  void SetUp() override {
    // The handler captures this fixture object and is stored in the program-wide services, so
    // TearDown has to take it out again; otherwise a later read would call into a fixture that no
    // longer exists.
    modeltext::Services().ReadError = [this](int32_t code, const std::string& text, int32_t) {
      reported.push_back(std::to_string(code) + ":" + text);
    };
  }
  void TearDown() override { modeltext::Services().ReadError = nullptr; }

  // a model with bodies A and B, a curve "Path" and a contact of each kind asked for
  void Fill(TQWMBSObject& m) {
    // The order matters: Add takes BodyList[0] as the first body and BodyList[1] as the second, so
    // Fill has to run before Add.
    test::AddBody(m, "A");
    test::AddBody(m, "B");
    auto c = std::make_unique<TQWCurve>(&m);
    c->SetName("Path");
    auto* e = dynamic_cast<TQWCurveExpression*>(c->CurveData.get());
    e->X = "p";
    e->Y = "0";
    e->Z = "0";
    m.CurveList.Add(std::move(c));
    // k is 2e5, and the tests count on it: "k/1e6" evaluates to 0.2 and a stiffness of "k" to
    // 200000.
    m.IdentifierList->AddIdentifier("k", 2e5, false, posLast, "");
  }
  // SetElementType is the step that creates the data object in CFrcData, so Data can be used on
  // the result at once. With ckNoType there is no such object.
  TContFrc& Add(TQWMBSObject& m, const std::string& name, int32_t kind) {
    TContFrc& c = test::AddLink<TContFrc>(m, m.CFrcList, name, m.BodyList[0], dynamic_cast<TBody*>(m.BodyList[1]));
    c.SetElementType(kind);
    return c;
  }
  // T may also be a base of the object's class: TContPlanePoint reaches the data of the z points
  // kind too, and TZContact that of both the z sphere and the z circle. The check is an EXPECT
  // because gtest's ASSERT macros need a function that returns void.
  template <class T>
  static T& Data(TContFrc& c) {
    auto* d = dynamic_cast<T*>(c.CFrcData.get());
    EXPECT_NE(d, nullptr);
    return *d;
  }
  // Cuts from the first contact block up to the closing "with end;", so later blocks before that
  // end are included. A text without contacts gives an empty string, which ExpectStableText treats
  // as a failure, so that two empty results can't pass as equal.
  static std::string ContactBlocks(const std::string& text) {
    const size_t from = text.find("  with cfrc;");
    if (from == std::string::npos) return "";
    const size_t to = text.find("with end;", from);
    return text.substr(from, to - from);
  }
  // save, read, save: the contact blocks agree, and a second round the whole text
  void ExpectStableText(TQWMBSObject& m, TQWMBSObject& r) {
    // The first round compares only the contact blocks, while the second compares the whole text
    // of two models that both came from reading. The caller gets r filled and can go on to look at
    // its objects. A failing ASSERT in here leaves only this helper, not the calling test.
    reported.clear();
    const std::string first = Text(m);
    ASSERT_TRUE(r.ReadFromString(first)) << first;
    EXPECT_TRUE(reported.empty()) << reported.front();
    EXPECT_FALSE(ContactBlocks(first).empty());
    EXPECT_EQ(ContactBlocks(Text(r)), ContactBlocks(first));
    TQWMBSObject r2(nullptr);
    ASSERT_TRUE(r2.ReadFromString(Text(r)));
    EXPECT_EQ(Text(r2), Text(r));
  }
  static std::vector<std::string> Texts(const TProblemList& l) {
    std::vector<std::string> r;
    for (const TProblemLine& p : l) r.push_back(p.Text);
    return r;
  }
  // Builds an error line as Verify words it: text 272, the contact's name, then the message n.
  // Warnings start with text 271 instead and are put together where they are needed.
  static std::string Err(const std::string& kind, int32_t n) { return GetResText(272) + ": " + kind + " - " + GetResText(n); }

  std::vector<std::string> reported;
};

// ---------------------------------------------------------------- every kind

TEST_F(Contacts, EveryKindReadsAndSavesUnchanged) {
  TQWMBSObject m(nullptr);
  // Ten contacts follow, and their order is fixed: kinds[] and the list indices in the checks
  // below (0, 1, 3, 5, 6, 7, 8) refer to it. A contact put in between shifts them. The point
  // sphere and point cylinder kinds have a test of their own.
  Fill(m);
  TContFrc& pp = Add(m, "PlanePoints", ckPlanePoint);
  {
    auto& d = Data<TContPlanePoint>(pp);
    d.AddPoint({0, 0, 0});
    d.AddPoint({1, 0, -0.5});
    // Stays an expression in the text. After reading it is evaluated with the identifier k of the
    // new model, so the 2e5 expected below also needs the identifiers to be saved and read.
    d.cStiff = "k";
    d.Clearance = "0.01";
    d.Unilateral = false;
    d.SetUnlimitedPlane(false);
    d.SetPLimitXMax("2");
    d.LimitAngle = kPi / 2;
  }
  // The double quotes delimit names in the text, so they can't stay inside one. They become single
  // quotes no later than on the first save, which is why the blocks still agree and the name read
  // back is "Ball '1'".
  TContFrc& ps = Add(m, "Ball \"1\"", ckPlaneSphere);
  Data<TContPlaneSphere>(ps).SetRadius("0.25");
  Data<TContPlaneSphere>(ps).SetPlanePointExpression(3, "-1");
  TContFrc& pc = Add(m, "Disc", ckPlaneCircle);
  Data<TContPlaneCircle>(pc).SetCircleNormal({0, 1, 0});
  TContFrc& ss = Add(m, "Balls", ckSphereSphere);
  Data<TContSphereSphere>(ss).InternalContact = true;
  Data<TContSphereSphere>(ss).SetRadius2("2");
  TContFrc& zp = Add(m, "ZPoints", ckZPoints);
  Data<TContZPoints>(zp).AddPoint({0.5, 0, 0});
  Data<TContZPoints>(zp).Surface.fContactFunction = "0.1*p1^2";
  TContFrc& zs = Add(m, "ZBall", ckZSphere);
  // The kind is set before the function text, since changing to the external kind empties
  // fContactFunction; the other way round "ground" would be lost.
  Data<TContZSphere>(zs).Surface.SetFunctionDescription(kZFunctionExternal);
  Data<TContZSphere>(zs).Surface.fContactFunction = "ground";
  TContFrc& zc = Add(m, "ZDisc", ckZCircle);
  Data<TContZCircle>(zc).Surface.fContactFunction = "sin(p1)*cos(p2)";
  Data<TContZCircle>(zc).fNormalDirection = ndCircle;
  TContFrc& pcv = Add(m, "OnPath", ckPointCurve);
  Data<TContPointCurve>(pcv).Curve = dynamic_cast<TQWCurve*>(m.CurveList[0]);
  Data<TContPointCurve>(pcv).DisableIfOut = true;
  Data<TContPointCurve>(pcv).Visible = false;
  Data<TContPointCurve>(pcv).SetPointExpression(2, "0.3");
  TContFrc& cc = Add(m, "Pipe", ckCylinderCircle);
  Data<TContCylinderCircle>(cc).AxisCurve = dynamic_cast<TQWCurve*>(m.CurveList[0]);
  Data<TContCylinderCircle>(cc).SetCylinderRadius("0.1");
  // A contact without a kind has no data object, yet it is still saved and read back as a contact
  // with its two bodies.
  Add(m, "Unknown", ckNoType);

  TQWMBSObject r(nullptr);
  ExpectStableText(m, r);
  ASSERT_EQ(r.CFrcList.Count(), 10);
  const int32_t kinds[] = {ckPlanePoint, ckPlaneSphere, ckPlaneCircle, ckSphereSphere, ckZPoints,
                           ckZSphere,    ckZCircle,     ckPointCurve,  ckCylinderCircle, ckNoType};
  // Bodies are compared by address with those of r: the names in the text have to be resolved to
  // objects of the model being read, not merely kept.
  for (int32_t i = 0; i < 10; ++i) {
    auto* c = dynamic_cast<TContFrc*>(r.CFrcList[i]);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetElementType(), kinds[i]) << i;
    EXPECT_EQ(c->GetBody1(), r.BodyList[0]) << i;
    EXPECT_EQ(c->GetBody2(), r.BodyList[1]) << i;
  }
  auto& rp = Data<TContPlanePoint>(*dynamic_cast<TContFrc*>(r.CFrcList[0]));
  EXPECT_EQ(rp.Points.Count(), 2);
  // Not compared exactly, because the object holds radians while the text holds degrees: pi/2 is
  // written as 90 and converted back.
  EXPECT_NEAR(rp.LimitAngle, kPi / 2, 1e-12);
  EXPECT_FALSE(rp.Unilateral);
  EXPECT_FALSE(rp.UnlimitedPlane());
  EXPECT_EQ(rp.fPLimitXMax, "2");
  EXPECT_NEAR(rp.Value(rp.cStiff), 2e5, 1e-9);
  auto& rc = Data<TContPointCurve>(*dynamic_cast<TContFrc*>(r.CFrcList[7]));
  // The curve is found again by its name in the new model, so the pointer has to be the curve of r
  // and not that of m.
  EXPECT_EQ(rc.Curve, r.CurveList[0]);
  EXPECT_TRUE(rc.DisableIfOut);
  EXPECT_FALSE(rc.Visible);
  EXPECT_EQ(Data<TContCylinderCircle>(*dynamic_cast<TContFrc*>(r.CFrcList[8])).AxisCurve, r.CurveList[0]);
  EXPECT_TRUE(Data<TContSphereSphere>(*dynamic_cast<TContFrc*>(r.CFrcList[3])).InternalContact);
  EXPECT_EQ(Data<TContZSphere>(*dynamic_cast<TContFrc*>(r.CFrcList[5])).Surface.FFunctionDescription, kZFunctionExternal);
  EXPECT_EQ(Data<TContZCircle>(*dynamic_cast<TContFrc*>(r.CFrcList[6])).fNormalDirection, ndCircle);
  EXPECT_EQ(r.CFrcList[1]->GetName(), "Ball '1'");
}

TEST_F(Contacts, PointSphereAndPointCylinderKeepTheirKindAndShape) {
  TQWMBSObject m(nullptr);
  Fill(m);
  TContFrc& ps = Add(m, "Knob", ckPointSphere);
  auto& s = Data<TContPointSphere>(ps);
  // The index of the expression setters counts from 1 and that of the fPoint array from 0, so this
  // text is found again in fPoint[0] below.
  s.SetPointExpression(1, "0.2");
  // The middle text gives 2e5/1e6 = 0.2. Both forms are checked after reading: fCenterPoint keeps
  // the text "k/1e6" and nCenterPoint.y has the number.
  s.fCenterPoint = {"0", "k/1e6", "-1"};
  s.SetRadius("0.75");
  TContFrc& pc = Add(m, "Pin", ckPointCylinder);
  auto& c = Data<TContPointCylinder>(pc);
  c.SetRadius("0.05");
  c.cAxis = {0, 1, 0};
  TQWMBSObject r(nullptr);
  ExpectStableText(m, r);
  const std::string text = Text(m);
  EXPECT_NE(text.find("type=point_sphere; "), std::string::npos);
  EXPECT_NE(text.find("type=point_cylinder; "), std::string::npos);
  ASSERT_EQ(r.CFrcList.Count(), 2);
  auto* rs = dynamic_cast<TContPointSphere*>(dynamic_cast<TContFrc*>(r.CFrcList[0])->CFrcData.get());
  auto* rc = dynamic_cast<TContPointCylinder*>(dynamic_cast<TContFrc*>(r.CFrcList[1])->CFrcData.get());
  ASSERT_NE(rs, nullptr);
  ASSERT_NE(rc, nullptr);
  // The two kinds must not share one class on reading: if the sphere came back as a cylinder
  // object, its centre point would be lost although the radius still fitted.
  EXPECT_EQ(dynamic_cast<TContPointCylinder*>(rs), nullptr);
  EXPECT_EQ(rs->fPoint[0], "0.2");
  EXPECT_EQ(rs->fCenterPoint[1], "k/1e6");
  EXPECT_NEAR(rs->nCenterPoint.y, 0.2, 1e-12);
  EXPECT_NEAR(rs->nRadius, 0.75, 1e-12);
  EXPECT_NEAR(rc->nRadius, 0.05, 1e-12);
  EXPECT_EQ(rc->cAxis.y, 1.0);
  EXPECT_EQ(rc->cAxis.z, 0.0);
}

TEST_F(Contacts, SphereOnPlaneBlockText) {
  TQWMBSObject m(nullptr);
  Fill(m);
  TContFrc& c = Add(m, "S", ckPlaneSphere);
  // The text is compared character by character, so the blank at the end of each line, the blank
  // in "ez= 1." and the mixed number forms "1E6" and "1e4" all count. Expressions that were never
  // set are written with an empty value, as in "px=; ".
  const std::vector<std::string> expected{
      "  with cfrc; name=\"S\"; type=plane_sphere; bd1=\"A\"; bd2=\"B\"; reverse=true; ",
      "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; ",
      "    f=0.25; f0=0.3; cstiff=1E6; cdiss=1e4; kroll=; kspin=; vstribeck=0; delta=1; dissfactor=0; vstar=0.01; ",
      "    px=; py=; pz=; ex=0; ey=0; ez= 1.; minx=; maxx=; ",
      "    sx=0; sy=0; sz=0; sr=0.5; ",
  };
  std::vector<std::string> lines;
  c.Save(lines);
  EXPECT_EQ(lines, expected);
}

// ---------------------------------------------------------------- reading rules

TEST_F(Contacts, ABlockWithoutTheReverseFlagHasItsBodiesExchanged) {
  TQWMBSObject m(nullptr);
  Fill(m);
  Add(m, "S", ckPlaneSphere);
  std::string text = Text(m);
  const size_t at = text.find("reverse=true; ");
  ASSERT_NE(at, std::string::npos);
  TQWMBSObject r(nullptr);
  // 14 is the length of "reverse=true; " with its closing blank. The block still says bd1="A", but
  // without the flag A ends up as the second body and B as the first.
  ASSERT_TRUE(r.ReadFromString(text.erase(at, 14)));
  auto* c = dynamic_cast<TContFrc*>(r.CFrcList[0]);
  EXPECT_EQ(c->GetBody1(), r.BodyList[1]);
  EXPECT_EQ(c->GetBody2(), r.BodyList[0]);
  // written again it carries the flag and keeps the order
  TQWMBSObject r2(nullptr);
  ASSERT_TRUE(r2.ReadFromString(Text(r)));
  EXPECT_EQ(dynamic_cast<TContFrc*>(r2.CFrcList[0])->GetBody1(), r2.BodyList[1]);
}

TEST_F(Contacts, KindKeywordsAndFlagValues) {
  TQWMBSObject m(nullptr);
  Fill(m);
  struct TCase {
    const char* statement;
    int32_t kind;
  } cases[] = {{"PLANE_circle", ckPlaneCircle}, {"point_curve", ckPointCurve}, {"z_points", ckZPoints},
               {"nonsense", ckNoType}};
  for (const TCase& k : cases) {
    // The keyword is matched in any letter case. An unknown keyword is still taken as handled, so
    // ReadParameter returns true, but the contact is left with no kind and no data object.
    TContFrc c(&m);
    int32_t err = 0;
    EXPECT_TRUE(c.ReadParameter("type", k.statement, err));
    EXPECT_EQ(c.GetElementType(), k.kind) << k.statement;
    EXPECT_EQ(c.CFrcData != nullptr, k.kind != ckNoType) << k.statement;
  }
  // a bare "plane_circle" leaves both normals zero: the checks say so
  TContFrc& c = test::AddLink<TContFrc>(m, m.CFrcList, "C", m.BodyList[0], dynamic_cast<TBody*>(m.BodyList[1]));
  int32_t err = 0;
  c.ReadParameter("type", "plane_circle", err);
  TProblemList problems;
  c.Verify(problems, "C", &c);
  EXPECT_EQ(Texts(problems), (std::vector<std::string>{Err("C", 229), Err("C", 230)}));
  // chosen in the editor, the defaults stay
  c.SetElementType(ckNoType);
  // The step through ckNoType makes this a real change of kind, so the object that reading left
  // with zero normals is replaced by a new one with its default normals, z for the plane and x for
  // the circle.
  c.SetElementType(ckPlaneCircle);
  EXPECT_EQ(Data<TContPlaneCircle>(c).PlaneNormal().z, 1.0);
  EXPECT_EQ(Data<TContPlaneCircle>(c).fCircleNormal.x, 1.0);
  // "TRUE" sets reverse, but is not "true" for visible
  c.ReadParameter("reverse", "TRUE", err);
  EXPECT_TRUE(c.ReverseBodySequence);
  c.SetElementType(ckPointCurve);
  c.ReadParameter("visible", "TRUE", err);
  EXPECT_FALSE(Data<TContPointCurve>(c).Visible);
  // no data object: error 236
  TContFrc none(&m);
  problems.clear();
  // Only the last line is compared. This contact has no bodies set either, so other findings may
  // come before 236.
  none.Verify(problems, "N", &none);
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems.back().Text, Err("N", 236));
}

TEST_F(Contacts, NamesThatTheModelLacksAreRefusedAndNamed) {
  TQWMBSObject m(nullptr);
  Fill(m);
  Add(m, "OnPath", ckPointCurve);
  Data<TContPointCurve>(*dynamic_cast<TContFrc*>(m.CFrcList[0])).Curve = dynamic_cast<TQWCurve*>(m.CurveList[0]);
  Add(m, "Z", ckZSphere);
  // Each case changes one fragment of this text and leaves the rest valid, so the refusal can only
  // come from that fragment. The third one doesn't replace a value but puts an extra bodyref1
  // behind the flag.
  const std::string good = Text(m);
  struct TCase {
    const char* from;
    const char* to;
    const char* named;
  } cases[] = {{"curve=\"Path\"", "curve=\"Nowhere\"", "Nowhere"},
               {"bd2=\"B\"", "bd2=\"Ghost\"", "Ghost"},
               {"reverse=true; ", "reverse=true; bodyref1=\"Shade\"; ", "Shade"},
               {"functiontype=expression; ", "functiontype=polygo;   polygoindex=3; ", "polygoindex=3"},
               {"normaldirection=1;", "normaldirection=7;", "normaldirection=7"}};
  for (const TCase& k : cases) {
    std::string text = good;
    const size_t at = text.find(k.from);
    // Fails when the writer's wording changes; without it a case could run on the unchanged text.
    // Only the first match is replaced, so for bd2 the first contact is the one affected.
    ASSERT_NE(at, std::string::npos) << k.from;
    text.replace(at, std::string(k.from).size(), k.to);
    reported.clear();
    TQWMBSObject r(nullptr);
    EXPECT_FALSE(r.ReadFromString(text)) << k.to;
    bool named = false;
    // One bad reference may be reported in several lines; it is enough that one of them has the
    // missing name or the refused value.
    for (const std::string& line : reported) named = named || line.find(k.named) != std::string::npos;
    EXPECT_TRUE(named) << k.to << ": " << (reported.empty() ? "nothing reported" : reported.front());
  }
}

TEST_F(Contacts, SurfaceKindAndGraphicObjectIndex) {
  TQWMBSObject m(nullptr);
  TZSurface s;
  s.fContactFunction = "p1*p2";
  // Choosing the expression kind keeps the text already there, whereas the change to the external
  // kind below empties it, since the same field then holds something other than a formula.
  s.SetFunctionDescription(kZFunctionExpression);
  EXPECT_EQ(s.fContactFunction, "p1*p2");
  s.SetFunctionDescription(kZFunctionExternal);
  EXPECT_EQ(s.fContactFunction, "");
  s.SetPolyGOIndex(&m, 0);
  EXPECT_EQ(s.fPolyGOIndex, -1);  // the model has no graphic object
  m.GOList.Add(std::make_unique<test::TTestGO>(&m));
  m.GOList.Add(std::make_unique<test::TTestGO>(&m));
  // Index 1 is accepted only now that the list has two objects. SetPolyGOIndex checks against
  // GOList at the time of the call, so objects have to be added before they are chosen.
  s.SetPolyGOIndex(&m, 1);
  EXPECT_EQ(s.fPolyGOIndex, 1);
  // an object without elements gives 249
  s.SetFunctionDescription(kZFunctionPolyGO);
  // A finding is a message number with a flag that is false for an error and true for a warning.
  // The surface gives no text; the contact's Verify adds the header and the name.
  std::vector<std::pair<int32_t, bool>> findings;
  s.Verify(&m, nullptr, findings);
  EXPECT_EQ(findings, (std::vector<std::pair<int32_t, bool>>{{249, false}}));
  // the model's deletion of graphic objects moves the index
  Fill(m);
  TContFrc& c = Add(m, "Z", ckZSphere);
  Data<TContZSphere>(c).Surface.fPolyGOIndex = 1;
  // GODeleted is given the index of the removed object. Removing 0 moves the chosen index from 1
  // down to 0; removing 0 again hits the chosen object itself, and the index becomes -1 for none.
  c.GODeleted(0);
  EXPECT_EQ(Data<TContZSphere>(c).Surface.fPolyGOIndex, 0);
  c.GODeleted(0);
  EXPECT_EQ(Data<TContZSphere>(c).Surface.fPolyGOIndex, -1);
}

// an image with elements of the given kinds whose search tree may be stale
class TKindsGO : public test::TTestGO {
 public:
  using TTestGO::TTestGO;
  // The tests set these two fields directly; the overrides below pass them to TZSurface::Verify,
  // so an element is no more than its kind number here.
  std::vector<int32_t> kinds;
  bool stale = false;
  int32_t ElementCount() const override { return static_cast<int32_t>(kinds.size()); }
  int32_t GraphicElementKind(int32_t i) const override {
    return i >= 0 && i < ElementCount() ? kinds[static_cast<size_t>(i)] : -1;
  }
  bool NeedRecalcZSurfaces() const override { return stale; }
};

TEST_F(Contacts, SurfaceOfAGraphicObjectChecksItsElementsAndTree) {
  // kinds: 0 polygon, 1 ellipse, 2 bar, 3 spring, 4 ellipsoid, 5 cylinder,
  // 6 parametric, 8 z-parametric, 12 included image, 13 triangle surface
  struct TCase {
    const char* what;
    std::vector<int32_t> kinds;
    bool stale;
    int32_t index;
    // Without an object or without elements 249 is the only finding, even when the tree is stale.
    // Otherwise 1500 comes once, however many elements don't fit, followed by 1506 for a stale
    // tree. The order is part of the comparison.
    std::vector<std::pair<int32_t, bool>> findings;
  } cases[] = {
      {"no object", {0}, false, -1, {{249, false}}},
      {"no elements", {}, false, 0, {{249, false}}},
      {"no elements, stale tree", {}, true, 0, {{249, false}}},
      {"only a spring", {3}, false, 0, {{1500, false}}},
      {"every surface kind", {0, 2, 4, 5, 8, 13}, false, 0, {}},
      {"two foreign kinds, once", {0, 1, 12, 6, 3}, false, 0, {{1500, false}}},
      {"stale tree", {13}, true, 0, {{1506, true}}},
      {"a spring and a stale tree", {2, 3}, true, 0, {{1500, false}, {1506, true}}},
  };
  for (const TCase& k : cases) {
    TQWMBSObject m(nullptr);
    auto go = std::make_unique<TKindsGO>(&m);
    go->kinds = k.kinds;
    go->stale = k.stale;
    // Goes into the model before the index is set, because an index that the list lacks would be
    // stored as -1 and each case would then end in 249.
    m.GOList.Add(std::move(go));
    TZSurface s;
    s.SetFunctionDescription(kZFunctionPolyGO);
    s.SetPolyGOIndex(&m, k.index);
    std::vector<std::pair<int32_t, bool>> findings;
    s.Verify(&m, nullptr, findings);
    EXPECT_EQ(findings, k.findings) << k.what;
  }
  // the surface contacts report them with their headers, the points kind too
  TQWMBSObject m(nullptr);
  Fill(m);
  auto go = std::make_unique<TKindsGO>(&m);
  go->kinds = {3};
  go->stale = true;
  m.GOList.Add(std::move(go));
  const std::string warning = GetResText(271) + ": Z - " + GetResText(1506);
  for (int32_t kind : {ckZSphere, ckZCircle, ckZPoints}) {
    TContFrc& c = Add(m, "Z", kind);
    // The points kind has a surface of its own and isn't a TZContact, so it needs its own cast.
    TZSurface& surface = kind == ckZPoints ? Data<TContZPoints>(c).Surface : Data<TZContact>(c).Surface;
    // A points contact is given a point here because an empty one is a finding in itself, as with
    // error 232 for the plane points, and would add a line to the expected two.
    if (kind == ckZPoints) Data<TContZPoints>(c).AddPoint({0, 0, 0});
    surface.SetFunctionDescription(kZFunctionPolyGO);
    surface.SetPolyGOIndex(&m, 0);
    TProblemList problems;
    c.Verify(problems, "Z", &c);
    EXPECT_EQ(Texts(problems), (std::vector<std::string>{Err("Z", 1500), warning})) << kind;
  }
  // the message texts are in the table
  for (int32_t n : {249, 1500, 1506}) EXPECT_NE(GetResText(n).find(' '), std::string::npos) << n;
}

// ---------------------------------------------------------------- points on a plane

TEST_F(Contacts, FittedPlaneNormalFollowsThePointOrder) {
  TQWMBSObject m(nullptr);
  Fill(m);
  // For (0,0,0), (1,0,0), (1,1,0) the cross product of the two edges from the first point is
  // (0,0,1), and the fitted normal is its opposite, (0,0,-1). Exchanging the last two points turns
  // it round. The rule decides on which side of the plane the contact acts, so the signs must
  // stay.
  struct TCase {
    std::vector<TVector3> points;
    TVector3 normal;
  } cases[] = {
      {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 0, -1}},
      {{{0, 0, 0}, {1, 1, 0}, {1, 0, 0}}, {0, 0, 1}},
      {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0.6, 0, 0.8}},  // collinear: unchanged
  };
  for (const TCase& k : cases) {
    TContFrc& c = Add(m, "P", ckPlanePoint);
    auto& d = Data<TContPlanePoint>(c);
    // A unit vector that differs from both fitted results, so a fit that did nothing shows up in
    // the first two cases, and the collinear case can show that the old normal is kept.
    d.SetPlaneNormal({0.6, 0, 0.8});
    for (const TVector3& p : k.points) d.AddPoint(p);
    // Evaluates to 0 and leaves the geometry as it is, but shows that the plane point takes over
    // the expression of the first point and not just its number.
    dynamic_cast<TQW3DPoint*>(d.Points[0])->SetCoordExpression(3, "0*k");
    d.SetCloseContact(true);
    d.SetAutoNormal(true);
    // The two flags only ask for the fit; the plane point and the normal are worked out in this
    // call.
    d.CalcCloseContact();
    EXPECT_EQ(d.GetPlanePointExpression(3), "0*k");
    EXPECT_NEAR(d.PlaneNormal().x, k.normal.x, 1e-12);
    EXPECT_NEAR(d.PlaneNormal().z, k.normal.z, 1e-12);
  }
  // a deviation tilts the fitted normal
  TContFrc& c = Add(m, "D", ckPlanePoint);
  auto& d = Data<TContPlanePoint>(c);
  for (const TVector3& p : cases[0].points) d.AddPoint(p);
  d.SetCloseContact(true);
  d.SetAutoNormal(true);
  // Added to the fitted normal (0,0,-1) this gives (1,0,-1), of length sqrt(2), so the result is
  // (0.7071, 0, -0.7071) after scaling to length 1.
  d.NormalDeviation = {"1", "0", "0"};
  d.CalcCloseContact();
  EXPECT_NEAR(d.PlaneNormal().x, 1 / std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(d.PlaneNormal().z, -1 / std::sqrt(2.0), 1e-12);
}

TEST_F(Contacts, PointsContactFlagsLimitsAndChecks) {
  TQWMBSObject m(nullptr);
  Fill(m);
  TContFrc& c = Add(m, "P", ckPlanePoint);
  auto& d = Data<TContPlanePoint>(c);
  TProblemList problems;
  d.Verify(problems, "P", &c);
  EXPECT_EQ(Texts(problems), (std::vector<std::string>{Err("P", 232)}));
  d.AddPoint({0, 0, 0});
  d.AddPoint({1, 0, 0});
  d.SetCloseContact(true);
  // A fitted normal needs more than the two points added above, hence error 231 in place of 232,
  // which stands for no points at all.
  d.SetAutoNormal(true);
  // Verify appends to the list, so it has to be emptied between two checks.
  problems.clear();
  d.Verify(problems, "P", &c);
  EXPECT_EQ(Texts(problems), (std::vector<std::string>{Err("P", 231)}));
  // Locking and close contact exclude each other: switching one on switches the other off.
  d.SetLockingContact(true);
  EXPECT_FALSE(d.CloseContact());
  TContZPoints z(&m);
  // The z points kind takes its normal from the surface, so the automatic normal is off here even
  // with close contact set.
  z.SetAutoNormal(true);
  z.SetCloseContact(true);
  EXPECT_FALSE(z.AutoNormal());

  // the limit kind is the one read last; bounds and centre leave it
  int32_t err = 0;
  d.ReadParameter("cr", "0.3", err);
  EXPECT_EQ(d.CurveType, 2);
  // The value is a contour in the braced text form, with tabs between the fields and plain line
  // feeds, here three vertices joined by straight lines.
  d.ReadParameter("limitcurve", "{\n0\t0\tL\n1\t0\tL\n1\t1\tL\n}", err);
  EXPECT_EQ(d.CurveType, 1);
  d.ReadParameter("cx", "0.1", err);
  d.ReadParameter("xmin", "-1", err);
  EXPECT_EQ(d.CurveType, 1);
  // The text gives degrees, the field holds radians: 90 becomes pi/2.
  d.ReadParameter("limitangle", "90", err);
  EXPECT_NEAR(d.LimitAngle, kPi / 2, 1e-15);
  EXPECT_EQ(err, 0);
  // an unlimited plane writes no limits; a limited rectangle writes the defaults
  TContFrc& r = Add(m, "R", ckPlanePoint);
  auto& rd = Data<TContPlanePoint>(r);
  EXPECT_EQ(Text(rd).find("xmin"), std::string::npos);
  EXPECT_EQ(Text(rd).find("limitangle"), std::string::npos);
  rd.SetUnlimitedPlane(false);
  EXPECT_NE(Text(rd).find("xmin=-0.5; xmax=0.5; ymin=-0.5; ymax=0.5; "), std::string::npos) << Text(rd);
  // the limit curve is written and read back
  d.SetUnlimitedPlane(false);
  TQWMBSObject back(nullptr);
  TQWMBSObject& mm = m;
  ExpectStableText(mm, back);
  auto& bd = Data<TContPlanePoint>(*dynamic_cast<TContFrc*>(back.CFrcList[0]));
  EXPECT_EQ(bd.CurveType, 1);
  EXPECT_EQ(bd.PlaneFigure->Count(), d.PlaneFigure->Count());
}

// soil under the points: the kind, the patch and the soil's parameters come
// back as the texts they were read from, on both point kinds; a value that
// is not a number, an unknown soil key and a patch that is not positive are refused
TEST_F(Contacts, SoilUnderThePointsKeepsItsParametersAsWritten) {
  TQWMBSObject m(nullptr);
  Fill(m);
  // Seven of the eight soil values are given. The one at index 6 is left out and has to come back
  // as an empty text, not as a zero. "5e-2" would turn into another spelling if the values were
  // passed through a number.
  const std::string soil[][2] = {{"groundcontact", "soil"}, {"patchsize", "0.2"},   {"patcharea", "5e-2"},
                                 {"soil_n", "0.9"},          {"soil_kc", "52.53"},   {"soil_kphi", "1127.97"},
                                 {"soil_c", "4.83"},         {"soil_phi", "20"},     {"soil_k", "0.025"},
                                 {"soil_au", "503000"}};
  for (const int32_t kind : {ckPlanePoint, ckZPoints}) {
    TContFrc& c = Add(m, kind == ckPlanePoint ? "Plate" : "Feet", kind);
    auto& d = Data<TContPlanePoint>(c);
    d.AddPoint({0, 0, 0});
    for (const auto& [key, value] : soil) {
      int32_t err = 0;
      EXPECT_TRUE(d.ReadParameter(key, value, err)) << key;
      EXPECT_EQ(err, 0) << key;
    }
  }
  TQWMBSObject r(nullptr);
  ExpectStableText(m, r);
  ASSERT_EQ(r.CFrcList.Count(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    auto& d = Data<TContPlanePoint>(*dynamic_cast<TContFrc*>(r.CFrcList[i]));
    EXPECT_TRUE(d.SoilGround) << i;
    EXPECT_EQ(d.PatchSize, "0.2");
    EXPECT_EQ(d.PatchArea, "5e-2");
    const std::array<std::string, 8> values = {"0.9", "52.53", "1127.97", "4.83", "20", "0.025", "", "503000"};
    EXPECT_EQ(d.SoilValues, values) << i;
    // The copy has its own data object, so each soil field has to be carried over there as well,
    // not only in saving and reading.
    std::unique_ptr<TBasicElement> copy = r.CFrcList[i]->ElCopy();
    auto& cd = Data<TContPlanePoint>(*dynamic_cast<TContFrc*>(copy.get()));
    EXPECT_TRUE(cd.SoilGround);
    EXPECT_EQ(cd.SoilValues, values);
    EXPECT_EQ(cd.PatchArea, "5e-2");
  }
  // a linear ground writes none of it
  TContFrc& plain = Add(m, "Plain", ckPlanePoint);
  EXPECT_EQ(Text(Data<TContPlanePoint>(plain)).find("soil"), std::string::npos);

  auto& d = Data<TContPlanePoint>(plain);
  struct TBad {
    const char *key, *value;
    // Tells whether the key is known. A known key with a bad value is taken but sets err, and the
    // field keeps its old value; an unknown key returns false, so that the caller can deal with
    // it.
    bool taken;
  } bad[] = {{"soil_n", "abc", true}, {"patchsize", "", true}, {"groundcontact", "clay", true}, {"soil_xyz", "1", false}};
  for (const TBad& b : bad) {
    int32_t err = 0;
    EXPECT_EQ(d.ReadParameter(b.key, b.value, err), b.taken) << b.key;
    if (b.taken) {
      EXPECT_NE(err, 0) << b.key;
    }
  }
  EXPECT_FALSE(d.SoilGround);
  EXPECT_EQ(d.SoilValues[0], "");
  EXPECT_EQ(d.PatchSize, "");
  // the soil needs a patch of positive size and area
  d.AddPoint({0, 0, 0});
  d.SoilGround = true;
  d.PatchSize = "0";
  d.PatchArea = "-1";
  TProblemList problems;
  d.Verify(problems, "P", &plain);
  EXPECT_EQ(Texts(problems), (std::vector<std::string>{Err("P", 7300), Err("P", 7301)}));
  // If both numbers gave the same text, the comparison above could not tell the size from the
  // area.
  EXPECT_NE(GetResText(7300), GetResText(7301));
}

// soil parameter sets of the model: "with bekker_data;" blocks read in any
// letter case of their keys, saved to a file and opened again with the same
// numbers; the soil contacts choose a set by name, and a chosen set the model
// lacks is reported. A value that is no number is refused and keeps the default.
TEST_F(Contacts, SoilParameterSetsAreSavedWithTheModelAndChosenByName) {
  // The spelling is uneven on purpose: keys in capitals, a blank before an equals sign and one
  // unknown key. "Clay" names only n and kphi, so its other values have to come from the defaults.
  const std::string text =
      "with main; version=70 ;\r\n"
      "with bekker_data; name=\"Sandy loam\";\r\n  N=0.9; KC=52.53; kphi =1127.97; c=4.83; phi=20; k=0.025; au=503000;"
      " colour=red;\r\n"
      "with bekker_data; name=\"Clay\";\r\n  n=0.5; kphi=700;\r\n"
      "with end;\r\n";
  TQWMBSObject m(nullptr);
  ASSERT_TRUE(m.ReadFromString(text)) << (reported.empty() ? std::string() : reported.front());
  // the unknown key is passed over
  EXPECT_EQ(reported, std::vector<std::string>{"3:colour=red"});
  ASSERT_EQ(m.SoilDataSets.Count(), 2);
  struct TRow {
    const char* name;
    // In the order n, kc, kphi, c, phi, k, an index 6 that the text leaves at 0, and au. The row
    // for "Clay" shows the defaults next to the given 0.5 and 700, such as 13.19 for kc.
    std::array<double, 8> values;
  } rows[] = {{"Sandy loam", {0.9, 52.53, 1127.97, 4.83, 20.0, 0.025, 0.0, 503000.0}},
              {"Clay", {0.5, 13.19, 700.0, 4.14, 13.0, 1.0, 0.0, 63.0}}};
  {
    TSoilDataSet bad;
    int32_t err = 0;
    EXPECT_TRUE(bad.ReadParameter("kc", "abc", err));
    // A known key with a bad number returns true with error 13, and kc, at index 1, stays at its
    // default. An unknown key returns false and leaves err at 0.
    EXPECT_EQ(err, 13);
    EXPECT_EQ(bad.GetRealValue(1), 13.19);
    err = 0;
    EXPECT_FALSE(bad.ReadParameter("kq", "1", err));
    EXPECT_EQ(err, 0);
  }
  Fill(m);
  TContFrc& c = Add(m, "Plate", ckPlanePoint);
  auto& d = Data<TContPlanePoint>(c);
  d.AddPoint({0, 0, 0});
  int32_t err = 0;
  EXPECT_TRUE(d.ReadParameter("groundcontact", "soil", err));
  EXPECT_TRUE(d.ReadParameter("soildata", "\"Sandy loam\"", err));
  EXPECT_EQ(err, 0);
  // The contact holds only the name and looks the set up in its model, so the result is the
  // model's own object and not a copy.
  EXPECT_EQ(d.ChosenSoilData(), m.SoilDataSets[0]);

  // saved to its folder and opened from there
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "qw_soil_sets";
  // Clears what an interrupted run may have left, so that old files can't be read in place of the
  // new ones. The model's folder is its path followed by its name, here "Soil", and that folder is
  // also what ReadFromFile is given.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "Soil");
  m.SetName("Soil");
  m.SetPath(folder.string());
  ASSERT_TRUE(m.SaveToFile(""));
  TQWMBSObject r(nullptr);
  ASSERT_TRUE(r.ReadFromFile((folder / "Soil").string())) << (reported.empty() ? std::string() : reported.front());
  // The model is in memory by now; removing the folder before the checks keeps a failing ASSERT
  // below from leaving it behind.
  std::filesystem::remove_all(folder);
  ASSERT_EQ(r.SoilDataSets.Count(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(r.SoilDataSets[i]->Name, rows[i].name);
    // Exact equality of doubles is meant: the numbers written to the file have to read back
    // without any rounding.
    for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(r.SoilDataSets[i]->GetRealValue(k), rows[i].values[size_t(k)]) << k;
  }
  ASSERT_EQ(r.CFrcList.Count(), 1);
  auto& rd = Data<TContPlanePoint>(*dynamic_cast<TContFrc*>(r.CFrcList[0]));
  EXPECT_EQ(rd.SoilDataName, "Sandy loam");
  EXPECT_EQ(rd.ChosenSoilData(), r.SoilDataSets[0]);
  TQWMBSObject r2(nullptr);
  ASSERT_TRUE(r2.ReadFromString(Text(r)));
  EXPECT_EQ(Text(r2), Text(r));
  // a copy of the contact keeps its choice
  std::unique_ptr<TBasicElement> copy = r.CFrcList[0]->ElCopy();
  EXPECT_EQ(Data<TContPlanePoint>(*dynamic_cast<TContFrc*>(copy.get())).SoilDataName, "Sandy loam");

  // a chosen set the model lacks is reported; the set found again clears it
  TProblemList problems;
  rd.Verify(problems, "P", r.CFrcList[0]);
  EXPECT_TRUE(Texts(problems).empty());
  rd.SoilDataName = "Peat";
  rd.Verify(problems, "P", r.CFrcList[0]);
  EXPECT_EQ(Texts(problems), (std::vector<std::string>{Err("P", 2200)}));
  EXPECT_EQ(rd.ChosenSoilData(), nullptr);
}

TEST_F(Contacts, CopiesAndRenamedIdentifiers) {
  TQWMBSObject m(nullptr);
  Fill(m);
  TContFrc& c = Add(m, "P", ckPlanePoint);
  auto& d = Data<TContPlanePoint>(c);
  d.AddPoint({1, 2, 3});
  dynamic_cast<TQW3DPoint*>(d.Points[0])->SetCoordExpression(1, "k/1e5");
  d.cStiff = "k";
  d.Clearance = "k*0";
  std::unique_ptr<TBasicElement> copy = c.ElCopy();
  auto* cc = dynamic_cast<TContFrc*>(copy.get());
  ASSERT_NE(cc, nullptr);
  EXPECT_TRUE(cc->ReverseBodySequence);
  auto& cd = Data<TContPlanePoint>(*cc);
  EXPECT_EQ(cd.Points.Count(), 1);
  EXPECT_EQ(cd.cStiff, "k");
  // The copy has points of its own. If they were shared, the renaming below would reach into the
  // copy.
  EXPECT_NE(cd.Points[0], d.Points[0]);
  // Counts the expressions changed: the stiffness "k", the clearance "k*0" and the x coordinate
  // "k/1e5" make 3. The points are included, and the copy taken before keeps "k".
  EXPECT_EQ(d.ReplaceIdent("k", "kk"), 3);
  EXPECT_EQ(d.cStiff, "kk");
  EXPECT_EQ(dynamic_cast<TQW3DPoint*>(d.Points[0])->GetCoordExpression(1), "kk/1e5");
  EXPECT_EQ(cd.cStiff, "k");
}

// ---------------------------------------------------------------- plane rotation and drops

TEST_F(Contacts, PlaneRotationTurnsZIntoTheNormal) {
  TQWMBSObject m(nullptr);
  TContPlaneSphere d(&m);
  // Normals need not have length 1, and AMatrix has to scale them. The last two are the hard ones:
  // opposite to z the cross product with z is zero, or nearly so, and gives no usable axis for the
  // turn.
  const TVector3 normals[] = {{0, 0, 5}, {1, 0, 0}, {0.3, -0.4, 0.2}, {0, 0, -2}, {1e-9, 0, -1}};
  for (const TVector3& n : normals) {
    d.SetPlaneNormal(n);
    TMatrix3 A;
    d.AMatrix(A);
    TVector3 z;
    Mat3MulVec(A, {0, 0, 1}, false, z);
    const Eigen::Vector3d want = Eigen::Vector3d(n.x, n.y, n.z).normalized();
    EXPECT_NEAR(z.x, want.x(), 1e-9) << n.x << " " << n.y << " " << n.z;
    EXPECT_NEAR(z.y, want.y(), 1e-9);
    EXPECT_NEAR(z.z, want.z(), 1e-9);
    // a proper rotation
    Eigen::Matrix3d e;
    // TMatrix3 counts rows and columns from 1, Eigen from 0.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) e(i, j) = A(i + 1, j + 1);
    EXPECT_NEAR((e * e.transpose() - Eigen::Matrix3d::Identity()).norm(), 0, 1e-12);
    // A determinant of +1 rules out a reflection, which could also take z into the normal and pass
    // the check above.
    EXPECT_NEAR(e.determinant(), 1, 1e-12);
  }
  d.SetPlaneNormal({0, 0, 5});
  TMatrix3 A;
  d.AMatrix(A);
  EXPECT_TRUE(Mat3IsIdentity(A));
  // the limit angle turns the figure about the normal
  TContPlanePoint p(&m);
  p.LimitAngle = kPi / 2;
  p.AMatrix(A);
  TVector3 x;
  Mat3MulVec(A, {1, 0, 0}, false, x);
  // The sign is left open: a quarter turn about the default z normal takes x to +y or -y, and the
  // test fixes only the size of the turn.
  EXPECT_NEAR(std::fabs(x.y), 1.0, 1e-12);
}

TEST_F(Contacts, DefaultsAfterADrop) {
  TQWMBSObject m(nullptr);
  Fill(m);
  TContFrc& c = Add(m, "S", ckPlaneSphere);
  // both masses zero
  c.RefreshFromDrop();
  // The texts are compared as written, with a sign and three digits in the exponent. They replace
  // the 1E6 and 1e4 that a new contact of this kind starts with, and Value has to understand the
  // form.
  EXPECT_EQ(c.CFrcData->cStiff, "9E+007");
  EXPECT_EQ(c.CFrcData->cDiss, "3E+005");
  EXPECT_NEAR(c.CFrcData->Value(c.CFrcData->cStiff), 9e7, 1e-3);
}

}  // namespace
}  // namespace qw
