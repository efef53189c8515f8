// The two-body element base: reading and writing of its points and bodies,
// the attachment points with automatic detection against hand-computed frame
// changes, the length between the points, the checks, copies, renaming, the
// link to the external body, creation by two drops and the removal of its
// connections.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/subsystems.h"
#include "model/two_body_element.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/library_functions.h"
#include "foundation/services.h"

namespace qw {
namespace {

// a two-body element of a class that may detect its points automatically
class TDetectingElement : public TBiLinkElement {
 public:
  using TBiLinkElement::TBiLinkElement;
  // The plain base class serves as the opposite case in the tests: there the "autodetection"
  // statement sets nothing, and Verify reports a detection that was switched on by the setter.
  bool CanAutoDetection() override { return true; }
};

// a connection of the model that names its element
std::unique_ptr<TConnection> ConnectionTo(TQWCustomObject* model, TBiLinkElement* element) {
  // The element comes in as a bare pointer and stays the property of the test, so a connection has
  // to leave the list before the element it names goes away, unless that element removes it
  // itself.
  auto c = std::make_unique<TConnection>(model);
  c->fElement = element;
  return c;
}

// Elements are given row by row and the matrix turns a column vector, so RotZ(90) takes (1,0,0) to
// (0,1,0) and (0,1,0) to (-1,0,0). The hand-computed values below rest on this direction.
TMatrix3 RotZ(double degrees) {
  const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  return TMatrix3{{c, -s, 0, s, c, 0, 0, 0, 1}};
}
// RotX(90) takes (0,1,0) to (0,0,1) and (0,0,1) to (0,-1,0). Its inverse, used when a point is
// brought into a body's frame, maps (x,y,z) to (x,z,-y).
TMatrix3 RotX(double degrees) {
  const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  return TMatrix3{{1, 0, 0, 0, c, -s, 0, s, c}};
}

// The tolerance is absolute, because cos of 90 degrees comes out near 6e-17 in double arithmetic
// rather than as zero. Exact comparison would fail on the rotated points.
void ExpectNear(const TVector3& v, double x, double y, double z, const char* what) {
  EXPECT_NEAR(v.x, x, 1e-12) << what;
  EXPECT_NEAR(v.y, y, 1e-12) << what;
  EXPECT_NEAR(v.z, z, 1e-12) << what;
}

// Each test builds its own models on the stack. The shared state is global: the core bodies, the
// function library, the text table and the message sink, which SetUp prepares and TearDown gives
// back except for the core.
class TwoBodyElementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModelCore();
    InitStandardFunctions();
    InitFunctionLibrary();
    // Expected messages are pieced together from these texts: entry 272 and entry 242 give "Error:
    // Force - body 1 is not set" when Verify is called with "Force". A text changed here must be
    // changed in the expectations as well.
    LoadResTable({"2=The name is empty", "242=body 1 is not set", "243=body 2 is not set",
                  "244=the bodies are the same", "271=Warning", "272=Error", "334=none",
                  "897=automatic detection is not possible", "30002=drop on body 1", "30003=drop on body 2"});
    foundation::Services().MessageLog = [this](const std::string& l) { log.push_back(l); };
  }
  void TearDown() override {
    // The sink captured this fixture's address, so it is taken out before the fixture is
    // destroyed. A message logged later would otherwise write to a vector that no longer exists.
    foundation::Services().MessageLog = nullptr;
    FreeResTable();
    FreeFunctionLibrary();
  }

  // The model owns the body, and the returned reference is good for as long as the body lives. It
  // is taken before the move, since the local pointer is empty afterwards.
  TBody& AddBody(TQWMBSObject& m, const std::string& name) {
    auto b = std::make_unique<TBody>(&m);
    b->SetName(name);
    TBody& ref = *b;
    m.BodyList.Add(std::move(b));
    m.OnBodyListChanged(false, false);
    return ref;
  }

  // Every saved line ends in CRLF, the last one too, and an element that writes no lines gives an
  // empty string. The bodies are not part of this text; BodyStatements gives them separately.
  static std::string Saved(TBiLinkElement& e) {
    std::vector<std::string> lines;
    e.Save(lines);
    return JoinLinesCRLF(lines);
  }

  std::vector<std::string> log;
};

// Handle -2 stands for no body; the later tests show 0 for the base body and -1 for the external
// one. Empty coordinates are still written with their keys, unless MustSavePoints drops the whole
// line.
TEST_F(TwoBodyElementTest, NewElementWritesAnEmptyPointLine) {
  TQWMBSObject m(nullptr);
  TBiLinkElement e(&m);
  EXPECT_EQ(e.GetElementType(), -1);
  EXPECT_EQ(e.Body1Handle, -2);
  EXPECT_EQ(e.Body2Handle, -2);
  EXPECT_EQ(Saved(e), "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \r\n");
  e.MustSavePoints = false;
  EXPECT_EQ(Saved(e), "");
}

TEST_F(TwoBodyElementTest, CoordinateKeysAndTheirPoints) {
  struct Case {
    const char* key;
    int32_t point, coord;
  };
  // Point 1 has four spellings for each axis and point 2 has three, because a bare "x", "y" or "z"
  // means point 1.
  const Case cases[] = {
      {"ro1x", 1, 1}, {"x", 1, 1},   {"x1", 1, 1},  {"r1x", 1, 1},  {"ro1y", 1, 2}, {"y", 1, 2},  {"y1", 1, 2},
      {"r1y", 1, 2},  {"ro1z", 1, 3}, {"z", 1, 3},   {"z1", 1, 3},  {"r1z", 1, 3},  {"ro2x", 2, 1}, {"r2x", 2, 1},
      {"x2", 2, 1},   {"ro2y", 2, 2}, {"r2y", 2, 2}, {"y2", 2, 2},  {"ro2z", 2, 3}, {"r2z", 2, 3}, {"z2", 2, 3},
  };
  TQWMBSObject m(nullptr);
  for (const Case& c : cases) {
    // A new element for each key, so that a value left by an earlier key cannot hide one that went
    // to the wrong place.
    TBiLinkElement e(&m);
    int32_t error = 0;
    ASSERT_TRUE(e.ReadParameter(c.key, "1.5*2", error)) << c.key;
    EXPECT_EQ(error, 0) << c.key;
    for (int32_t i = 1; i <= 2; ++i)
      for (int32_t j = 1; j <= 3; ++j) {
        // The loops also check the five coordinates that the key must leave empty. Points and
        // coordinates count from 1, while the array of numeric points counts from 0, hence the i -
        // 1 below.
        const bool mine = i == c.point && j == c.coord;
        EXPECT_EQ(e.GetPointExpression(i, j), mine ? "1.5*2" : "") << c.key << " " << i << j;
        // The text "1.5*2" is kept as written, and its number 3.0 is there straight after reading,
        // without a call to Refresh.
        EXPECT_DOUBLE_EQ(e.nAttachmentPoints[static_cast<size_t>(i - 1)](j), mine ? 3.0 : 0.0) << c.key;
      }
  }
  TBiLinkElement e(&m);
  int32_t error = 0;
  // The key "ext" is refused here because of its value "false"; the same key with "TRUE" is
  // accepted below. The other keys are not known at all.
  for (const char* refused : {"x3", "ro3x", "bd3", "ext", "unknown"})
    EXPECT_FALSE(e.ReadParameter(refused, "false", error)) << refused;
  EXPECT_TRUE(e.ReadParameter("ext", "TRUE", error));
  EXPECT_EQ(e.StoredBody2(), ExternalBody.get());
}

TEST_F(TwoBodyElementTest, BodiesReadByFullNameAndWrittenBack) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  AddBody(m, "B's");
  TBiLinkElement e(&m);
  // Names are matched without regard to case: "a" finds A and "b's" finds B's. Writing back uses
  // the body's own spelling, and coordinates not mentioned stay empty.
  ASSERT_TRUE(e.ReadFromString("bd1=\"a\"; bd2=\"b's\"; ro1x=1; ro2z=-2;"));
  EXPECT_EQ(e.GetBody1(), &a);
  ASSERT_NE(e.StoredBody2(), nullptr);
  EXPECT_EQ(e.Body1Handle, a.fHandle);
  EXPECT_EQ(BodyStatements(e), "bd1=\"A\"; bd2=\"B's\"; ");
  EXPECT_EQ(Saved(e), "  ro1x=1; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=-2; \r\n");

  struct Case {
    const char* name;
    TBody* body;
    int32_t handle;
  };
  // The one element is used for all rows, so "none" has to clear the external body left by the row
  // before. An unknown name ends the same way, with no body and handle -2, and the statement still
  // counts as read.
  const Case cases[] = {{"Base0", BaseBody.get(), 0}, {"0", BaseBody.get(), 0}, {"External", ExternalBody.get(), -1},
                        {"none", nullptr, -2},         {"missing", nullptr, -2}};
  for (const Case& c : cases) {
    int32_t error = 0;
    ASSERT_TRUE(e.ReadParameter("bd1", std::string("\"") + c.name + "\"", error));
    EXPECT_EQ(e.GetBody1(), c.body) << c.name;
    EXPECT_EQ(e.Body1Handle, c.handle) << c.name;
  }
  e.SetBody1(BaseBody.get());
  e.SetBody2(ExternalBody.get());
  EXPECT_EQ(BodyStatements(e), "bd1=\"Base0\"; bd2=\"External\"; ");
  // Without a body 2 the whole bd2 statement is left out; it is not written with an empty name.
  e.SetBody2(nullptr);
  EXPECT_EQ(BodyStatements(e), "bd1=\"Base0\"; ");
}

TEST_F(TwoBodyElementTest, AutoDetectionStatement) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  // a class that cannot detect stays as it is, and so does the model
  {
    TBiLinkElement e(&m);
    int32_t error = 0;
    // The result is true although nothing is switched on: the key is recognised, and only its
    // effect depends on the class.
    ASSERT_TRUE(e.ReadParameter("autodetection", "true", error));
    EXPECT_FALSE(e.GetAutoDetection());
    EXPECT_FALSE(m.fNeedAutoDetection);
  }
  // the value is not looked at
  TDetectingElement e(&m);
  e.SetBody1(&a);
  e.SetBody2(&b);
  int32_t error = 0;
  ASSERT_TRUE(e.ReadParameter("autodetection", "false", error));
  EXPECT_TRUE(e.GetAutoDetection());
  EXPECT_TRUE(m.fNeedAutoDetection);
  EXPECT_EQ(e.fAutoDetectionRefBody1, &a);
  // With no reference chosen, both start at body 1, so reference 2 is A here and not body 2.
  EXPECT_EQ(e.fAutoDetectionRefBody2, &a);
  ASSERT_TRUE(e.ReadParameter("bodyref2", "\"B\"", error));
  EXPECT_EQ(e.fAutoDetectionRefBody2, &b);
  EXPECT_EQ(e.BodyRef2Handle, b.fHandle);
  // the external body is never a reference body
  e.SetAutoDetectionRefBody2(ExternalBody.get());
  EXPECT_EQ(e.fAutoDetectionRefBody2, &b);
  // The detection line comes before the two reference lines. When the text is read in that order,
  // the named references come after the default of body 1 and replace it.
  EXPECT_EQ(Saved(e),
            "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \r\n  autodetection=true; \r\n"
            "  bodyref1=\"A\"; \r\n  bodyref2=\"B\"; \r\n");
  // read back: the same lines
  TDetectingElement r(&m);
  // The body statements go first in the text, so both bodies are already set when detection and
  // its reference bodies are read.
  ASSERT_TRUE(r.ReadFromString(BodyStatements(e) + Saved(e)));
  EXPECT_EQ(Saved(r), Saved(e));
  EXPECT_EQ(r.fAutoDetectionRefBody2, &b);
}

// Refresh evaluates each written point, places it in the model by the reference body's Position0
// and Orientation0, then brings it into the frame of the element's own body. Body 1 is B and body
// 2 is A here, so a mix-up of the two shows in the numbers.
TEST_F(TwoBodyElementTest, RefreshWithAutomaticDetection) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  a.Position0 = {1, 2, 3};
  a.Orientation0 = RotZ(90);
  b.Position0 = {0, 0, 1};
  b.Orientation0 = RotX(90);

  TDetectingElement e(&m);
  e.SetBody1(&b);
  e.SetBody2(&a);
  e.fAttachmentPoints = {{{"1", "0", "0"}, {"1", "3", "3"}}};
  e.SetAutoDetection(true);
  // point 1 written in A's frame: (1,3,3) in the model frame, (1,2,-3) in B's
  e.SetAutoDetectionRefBody1(&a);
  // point 2 written in the model frame: (1,0,0) in A's
  e.SetAutoDetectionRefBody2(BaseBody.get());
  // Point 1: A turns (1,0,0) to (0,1,0), and adding (1,2,3) gives (1,3,3). In B, taking off
  // (0,0,1) leaves (1,3,2), and the inverse turn about x gives (1,2,-3). Point 2: (1,3,3) less A's
  // position is (0,1,0), which turns back to (1,0,0).
  e.Refresh();
  ExpectNear(e.nAttachmentPoints[0], 1, 2, -3, "point 1 in B");
  ExpectNear(e.nAttachmentPoints[1], 1, 0, 0, "point 2 in A");
  // the points stay where they were written
  ExpectNear(b.Point0ToSC0(e.nAttachmentPoints[0]), 1, 3, 3, "point 1 placed");
  ExpectNear(a.Point0ToSC0(e.nAttachmentPoints[1]), 1, 3, 3, "point 2 placed");

  // reference bodies equal to the element's bodies: unchanged
  e.SetAutoDetectionRefBody1(&b);
  e.SetAutoDetectionRefBody2(&a);
  // With the same body on both sides the two frame changes cancel, so the numbers as written must
  // come back, not the results of the refresh before.
  e.Refresh();
  ExpectNear(e.nAttachmentPoints[0], 1, 0, 0, "own frame 1");
  ExpectNear(e.nAttachmentPoints[1], 1, 3, 3, "own frame 2");

  // body 2 external: point 2 goes to body 1's side
  e.SetAutoDetectionRefBody2(&a);
  e.SetBody2(ExternalBody.get());
  // A turns (1,3,3) to (-3,1,3), and adding (1,2,3) gives (-2,3,6). Body 1 is B: less (0,0,1) this
  // is (-2,3,5), and turned back about x it is (-2,5,-3).
  e.Refresh();
  // (1,3,3) in A's frame is (-2,3,6) in the model frame, (-2,5,-3) in B's
  ExpectNear(e.nAttachmentPoints[1], -2, 5, -3, "point 2 on body 1");
  EXPECT_EQ(e.fAutoDetectionRefBody2, &a);
}

// Reference 1 was the old body 1 and so moves to C along with its handle. Reference 2 had been set
// to B, which is not the old body 1, and must stay.
TEST_F(TwoBodyElementTest, SetBody1MovesTheReferenceBodiesThatFollowIt) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  TBody& c = AddBody(m, "C");
  TDetectingElement e(&m);
  e.SetBody1(&a);
  e.SetBody2(&b);
  e.SetAutoDetection(true);
  e.SetAutoDetectionRefBody2(&b);
  e.SetBody1(&c);
  EXPECT_EQ(e.fAutoDetectionRefBody1, &c);
  EXPECT_EQ(e.fAutoDetectionRefBody2, &b);
  EXPECT_EQ(e.BodyRef1Handle, c.fHandle);
  // without detection the references stay
  TBiLinkElement f(&m);
  f.SetAutoDetectionRefBody1(&a);
  f.SetBody1(&c);
  EXPECT_EQ(f.fAutoDetectionRefBody1, &a);
}

TEST_F(TwoBodyElementTest, PointsOnTheBaseBodyAreInTheBaseFrame) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  m.baseOrientation = RotZ(90);
  m.basePosition = {10, 0, 0};
  TBiLinkElement e(&m);
  e.fAttachmentPoints = {{{"1", "0", "0"}, {"0", "1", "0"}}};
  e.SetBody1(BaseBody.get());
  e.SetBody2(&a);
  // The point on the base body goes through the model's base frame: (1,0,0) turns to (0,1,0) and
  // moves to (10,1,0). The point on A keeps its written numbers, as no detection is on.
  e.Refresh();
  ExpectNear(e.nAttachmentPoints[0], 10, 1, 0, "point 1 on the base");
  ExpectNear(e.nAttachmentPoints[1], 0, 1, 0, "point 2 on A");
  // The same points with the bodies exchanged, so that the change is tied to the body and not to
  // the point number: (0,1,0) turns to (-1,0,0) and moves to (9,0,0).
  e.SetBody1(&a);
  e.SetBody2(BaseBody.get());
  e.Refresh();
  ExpectNear(e.nAttachmentPoints[0], 1, 0, 0, "point 1 on A");
  ExpectNear(e.nAttachmentPoints[1], 9, 0, 0, "point 2 on the base");
}

// The length is measured in the current placement, Position and Orientation, not in the initial
// one that Refresh uses for detection. The value -1 means there is no length, as when a body is
// missing or external without detection.
TEST_F(TwoBodyElementTest, NumericLength) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  a.Position = {1, 0, 0};
  a.Orientation = RotZ(90);
  b.Position = {0, 0, 5};
  TDetectingElement e(&m);
  EXPECT_EQ(e.NumericLength(), -1);
  e.fAttachmentPoints = {{{"1", "0", "0"}, {"0", "0", "-1"}}};
  e.SetBody1(&a);
  EXPECT_EQ(e.NumericLength(), -1);
  e.SetBody2(&b);
  // (1,1,0) and (0,0,4)
  EXPECT_NEAR(e.NumericLength(), std::sqrt(18.0), 1e-12);
  e.SetBody2(ExternalBody.get());
  EXPECT_EQ(e.NumericLength(), -1);
  EXPECT_FALSE(e.Complete());
  // with detection the written points are placed by the reference bodies
  e.SetBody2(&b);
  e.SetAutoDetection(true);
  e.SetAutoDetectionRefBody2(&b);
  b.Position = {0, 0, 2};
  // Reference 1 defaulted to A, so point 1 stays at (1,1,0); point 2 is (0,0,2) less 1 along z, or
  // (0,0,1). The difference is one along each axis.
  EXPECT_NEAR(e.NumericLength(), std::sqrt(1.0 + 1.0 + 1.0), 1e-12);
  e.SetBody2(ExternalBody.get());
  // With detection on, an external body 2 no longer gives -1. Only the sign is checked, not the
  // length itself.
  EXPECT_GE(e.NumericLength(), 0);
}

TEST_F(TwoBodyElementTest, ExternalBodyAndTheConnectionPoint) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TQWMBSObject other(nullptr);
  TBody& far = AddBody(other, "Far");
  TQW3DPoint p(&other);
  p.SetParent(&far);
  p.fPoint = {"1", "2", "3"};

  TBiLinkElement loose(nullptr);
  EXPECT_FALSE(loose.GetExternalEl());

  // The element is declared after the other model and its point, so it is destroyed before the
  // things it refers to.
  TBiLinkElement e(&m);
  e.SetBody1(&a);
  e.SetBody2(BaseBody.get());
  EXPECT_FALSE(e.GetExternalEl());
  EXPECT_TRUE(e.Complete());
  EXPECT_TRUE(e.Connected());
  // Switching off a link that is not external must leave body 2 alone; only switching it on
  // replaces the base body by the external one.
  e.SetExternalEl(false);
  EXPECT_EQ(e.StoredBody2(), BaseBody.get());
  e.SetExternalEl(true);
  EXPECT_EQ(e.StoredBody2(), ExternalBody.get());
  EXPECT_EQ(e.Body2Handle, -1);
  EXPECT_TRUE(e.GetExternalEl());
  EXPECT_TRUE(e.fExternalEl);
  // The external body alone does not finish the link. Until a connection point is given the
  // element is neither complete nor connected, and its point 2 has no place in the model.
  EXPECT_FALSE(e.Complete());
  EXPECT_FALSE(e.Connected());
  EXPECT_EQ(e.GetBody2(), ExternalBody.get());
  TVector3 g{};
  EXPECT_FALSE(e.GetGlobalAttachmentPoint(2, g));

  // attached through a point of another model: that point's body is body 2
  e.SetExtConnectionPoint(&p);
  // From here the two accessors differ: GetBody2 follows the connection point to its parent, while
  // StoredBody2 still gives the external body, which is also the one that is written.
  EXPECT_EQ(e.GetBody2(), &far);
  EXPECT_EQ(e.StoredBody2(), ExternalBody.get());
  EXPECT_TRUE(e.Connected());
  EXPECT_TRUE(e.Complete());
  TVector3 local{};
  // Point 2 is taken from the connection point's own expressions. With Far moved by (0,0,1) the
  // same point is then placed at (1,2,4).
  e.GetLocalAttachmentPoint(2, local);
  ExpectNear(local, 1, 2, 3, "connection point");
  far.Position = {0, 0, 1};
  ASSERT_TRUE(e.GetGlobalAttachmentPoint(2, g));
  ExpectNear(g, 1, 2, 4, "connection point placed");
  // the body statements name the stored body 2
  EXPECT_EQ(BodyStatements(e), "bd1=\"A\"; bd2=\"External\"; ");
  // a body of another model as body 2: external for a joint only
  e.SetExtConnectionPoint(nullptr);
  e.SetBody2(&far);
  EXPECT_FALSE(e.GetExternalEl());
  e.BasicElementType = etJoint;
  EXPECT_TRUE(e.GetExternalEl());
  e.BasicElementType = etNoType;
}

TEST_F(TwoBodyElementTest, GlobalAttachmentPoints) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  a.Position = {0, 1, 0};
  a.Orientation = RotX(90);
  TBiLinkElement e(&m);
  e.fAttachmentPoints = {{{"0", "1", "0"}, {"2", "0", "0"}}};
  // The odd start value shows that a failed call leaves the output alone. The call fails here
  // because the bodies are not set yet.
  TVector3 g{7, 7, 7};
  EXPECT_FALSE(e.GetGlobalAttachmentPoint(1, g));
  ExpectNear(g, 7, 7, 7, "untouched");
  e.SetBody1(&a);
  e.SetBody2(&b);
  e.Refresh();
  // A turns (0,1,0) to (0,0,1), and adding its position (0,1,0) gives (0,1,1).
  ASSERT_TRUE(e.GetGlobalAttachmentPoint(1, g));
  ExpectNear(g, 0, 1, 1, "point 1");
  ASSERT_TRUE(e.GetGlobalAttachmentPoint(2, g));
  ExpectNear(g, 2, 0, 0, "point 2");
  // The points are numbered 1 and 2; another number is answered with false.
  EXPECT_FALSE(e.GetGlobalAttachmentPoint(3, g));
}

// The texts are compared in order, body 1 before body 2. Two missing bodies are reported as
// missing and not as being the same. The prefix uses the name passed to Verify, not the element's
// name "F".
TEST_F(TwoBodyElementTest, VerifyMessages) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  struct Case {
    const char* title;
    TBody* b1;
    TBody* b2;
    bool detection;
    std::vector<std::string> expected;
  };
  const std::string h = "Error: Force - ";
  const Case cases[] = {
      {"no bodies", nullptr, nullptr, false, {h + "body 1 is not set", h + "body 2 is not set"}},
      {"no body 2", &a, nullptr, false, {h + "body 2 is not set"}},
      {"same bodies", &a, &a, false, {h + "the bodies are the same"}},
      {"sound", &a, &b, false, {}},
      {"detection the class cannot do", &a, &b, true, {h + "automatic detection is not possible"}},
  };
  for (const Case& c : cases) {
    TBiLinkElement e(&m);
    e.SetName("F");
    e.SetBody1(c.b1);
    e.SetBody2(c.b2);
    // Unlike the statement in a model text, the setter switches detection on even for a class that
    // cannot do it. Verify is where that state is reported.
    if (c.detection) e.SetAutoDetection(true);
    TProblemList errors;
    e.Verify(errors, "Force", &e);
    std::vector<std::string> texts;
    for (const TProblemLine& l : errors) {
      texts.push_back(l.Text);
      EXPECT_EQ(l.Element, &e) << c.title;
    }
    EXPECT_EQ(texts, c.expected) << c.title;
  }
  TDetectingElement d(&m);
  d.SetBody1(&a);
  d.SetBody2(&b);
  d.SetAutoDetection(true);
  TProblemList errors;
  d.Verify(errors, "Force", &d);
  EXPECT_TRUE(errors.empty());
}

TEST_F(TwoBodyElementTest, CopyAndRenaming) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  TDetectingElement e(&m);
  e.SetBody1(&a);
  e.SetBody2(&b);
  e.SetElementType(4);
  e.fAttachmentPoints = {{{"len", "2*len", "0"}, {"lenx", "sin(len)", "len"}}};
  e.SetAutoDetection(true);
  e.SetAutoDetectionRefBody2(&b);
  TDetectingElement c(&m);
  c.ElAssign(&e, false);
  EXPECT_EQ(c.GetBody1(), &a);
  EXPECT_EQ(c.StoredBody2(), &b);
  EXPECT_EQ(c.Body2Handle, b.fHandle);
  EXPECT_EQ(c.GetElementType(), 4);
  EXPECT_TRUE(c.GetAutoDetection());
  EXPECT_EQ(c.fAutoDetectionRefBody1, &a);
  EXPECT_EQ(c.fAutoDetectionRefBody2, &b);
  EXPECT_EQ(c.fAttachmentPoints, e.fAttachmentPoints);
  EXPECT_EQ(Saved(c), Saved(e));

  // Whole identifiers are replaced: "len", "2*len", "sin(len)" and "len" make 4, and "lenx" is a
  // different name that stays.
  EXPECT_EQ(c.ReplaceIdent("len", "L"), 4);
  EXPECT_EQ(c.GetPointExpression(1, 2), "2*L");
  EXPECT_EQ(c.GetPointExpression(2, 1), "lenx");
  EXPECT_EQ(c.ReplaceIdent("nothing", "x"), 0);

  // the connection point of the same model is renamed in too
  TQW3DPoint p(&m);
  p.SetParent(&a);
  p.fPoint = {"L", "0", "L+1"};
  c.SetExtConnectionPoint(&p);
  // Four places in the element's own points and two in the connection point, "L" and "L+1", make
  // 6.
  EXPECT_EQ(c.ReplaceIdent("L", "M"), 6);
  EXPECT_EQ(p.GetCoordExpression(3), "M+1");
}

TEST_F(TwoBodyElementTest, CreationByTwoDrops) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  TQW3DPoint p(&m);
  p.SetParent(&b);
  p.fPoint = {"0.5", "w", "0"};
  TQW3DPoint orphan(&m);
  TGrid* grid = reinterpret_cast<TGrid*>(&m);  // only its presence counts

  TBiLinkElement e(&m);
  std::vector<std::string> hints;
  e.AddDragHints(hints);
  EXPECT_EQ(hints, (std::vector<std::string>{"drop on body 1", "drop on body 2"}));

  std::string text = "old";
  // The old text is cleared even when the answer is a refusal without a reason. A point with no
  // parent is refused, since it leads to no body.
  EXPECT_FALSE(e.AcceptElement({&orphan, nullptr}, text));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(e.AcceptElement({&e, nullptr}, text));
  EXPECT_TRUE(e.AcceptElement({nullptr, grid}, text));
  EXPECT_TRUE(e.AcceptElement({&a, nullptr}, text));
  // The results tell the caller how far the creation is: 0 after the first drop, 2 when the second
  // completes the element, 1 for a drop that was refused. The place of the drop becomes the
  // point's expressions, 1.25 being written as "1.25".
  EXPECT_EQ(e.DragEvent({1.25, 0, -2}, {&a, nullptr}, "", 0), 0);
  EXPECT_EQ(e.GetBody1(), &a);
  EXPECT_EQ(e.GetPointExpression(1, 1), "1.25");
  EXPECT_EQ(e.GetPointExpression(1, 3), "-2");

  // second drop: the same body is refused with its reason
  EXPECT_FALSE(e.AcceptElement({&a, nullptr}, text));
  EXPECT_EQ(text, "the bodies are the same");
  EXPECT_TRUE(e.AcceptElement({nullptr, grid}, text));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(e.AcceptElement({&p, nullptr}, text));
  // A dropped point brings its parent as the body and its own expressions as the coordinates. The
  // drop place (9,9,9) is not used, so "w" remains symbolic.
  EXPECT_EQ(e.DragEvent({9, 9, 9}, {&p, nullptr}, "", 0), 2);
  EXPECT_EQ(e.StoredBody2(), &b);
  EXPECT_EQ(e.GetPointExpression(2, 2), "w");
  // the point's identifier became known in the model
  EXPECT_NE(m.IdentifierList->FindByName("w"), nullptr);
  EXPECT_EQ(e.EventsCount, 2);

  // a third drop is refused and changes nothing
  const std::string before = BodyStatements(e) + Saved(e);
  EXPECT_FALSE(e.AcceptElement({&a, nullptr}, text));
  EXPECT_EQ(e.DragEvent({3, 3, 3}, {&a, nullptr}, "", 0), 1);
  EXPECT_EQ(BodyStatements(e) + Saved(e), before);
  EXPECT_EQ(e.EventsCount, 2);

  // the grid stands for the base body; a second grid drop after it is refused
  TBiLinkElement g(&m);
  EXPECT_EQ(g.DragEvent({0, 0, 0}, {nullptr, grid}, "", 0), 0);
  EXPECT_EQ(g.GetBody1(), BaseBody.get());
  EXPECT_FALSE(g.AcceptElement({nullptr, grid}, text));
  EXPECT_EQ(text, "the bodies are the same");
}

TEST_F(TwoBodyElementTest, DestructionRemovesItsConnections) {
  TQWMBSObject m(nullptr);
  auto e = std::make_unique<TBiLinkElement>(&m);
  TBiLinkElement other(&m);
  // The two connections to be removed stand on either side of one that must stay, so a removal
  // that lost its place in the list would show.
  m.ConnList.Add(ConnectionTo(&m, e.get()));
  m.ConnList.Add(ConnectionTo(&m, &other));
  m.ConnList.Add(ConnectionTo(&m, e.get()));
  e.reset();
  ASSERT_EQ(m.ConnList.Count(), 1);
  EXPECT_EQ(static_cast<TConnection*>(m.ConnList[0])->fElement, &other);
  // The element other is declared after the model and is destroyed before it, so the connection
  // that names it is taken out first.
  m.ConnList.Clear();
}

// The event belongs to the change from not selected to selected. Selecting again and deselecting
// are both silent, so three calls give one event.
TEST_F(TwoBodyElementTest, SelectionFiresOnce) {
  TBiLinkElement e(nullptr);
  int32_t fired = 0;
  e.FOnSelect = [&](TBasicElement* el) {
    EXPECT_EQ(el, &e);
    ++fired;
  };
  e.SetSelected(true);
  e.SetSelected(true);
  e.SetSelected(false);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(e.fSelected);
}

TEST_F(TwoBodyElementTest, GlobalElementTypeFollowsTheKind) {
  TBiLinkElement e(nullptr);
  EXPECT_EQ(e.GlobalElementType(), etNoType);
  for (TElementType t : {etSTrq, etBFrc, etAFrc, etLFrc, etCFrc, etSFrc, etJoint}) {
    e.BasicElementType = t;
    EXPECT_EQ(e.GlobalElementType(), t);
  }
  // A kind that is not a link, such as a body, is answered as no type and is not passed through.
  e.BasicElementType = etBody;
  EXPECT_EQ(e.GlobalElementType(), etNoType);
}

}  // namespace
}  // namespace qw
