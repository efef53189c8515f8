// Force elements of a model: the bipolar force and the scalar torque with
// their law holder and frames, the linear force with its matrices and
// frames, the vector force with its expressions or table file. Their exact
// model text, texts read back and saved unchanged inside a model with
// bodies, the checks, copies and renaming, the frames and points computed
// from body positions (against hand-derived values and Eigen), and creation
// by picking.
#include <gtest/gtest.h>

#include <algorithm>

#include <Eigen/Geometry>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/linear_force.h"
#include "model/forces/scalar_force.h"
#include "model/symbolic_position.h"
#include "model/forces/vector_force.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "modeltext/read_util.h"
#include "tests/common/test_util.h"
#include "tests/model/edit_test_util.h"
#include "foundation/services.h"
#include "modeltext/services.h"

namespace qw {
namespace QW_UNIT {

namespace fs = std::filesystem;
constexpr double kPi = std::numbers::pi;

// Axes are counted from 1 as in the model's axis keys, while Eigen's Unit counts from 0, hence the
// shift by one. Rot(3, 90) turns (1,0,0) into (0,1,0). A product read from left to right is a
// series of rotations, each about an axis already turned by those before it.
Eigen::Matrix3d Rot(int axis, double degrees) {
  return Eigen::AngleAxisd(degrees * kPi / 180, Eigen::Vector3d::Unit(axis - 1)).toRotationMatrix();
}
// TMatrix3 is indexed from 1 and Eigen from 0, so item (1,1) here is Eigen's (0,0). The matrix is
// carried over without transposing.
TMatrix3 ToQ(const Eigen::Matrix3d& m) {
  TMatrix3 r;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) r(i, j) = m(i - 1, j - 1);
  return r;
}
// The tolerance is absolute and applies to each item. EXPECT rather than ASSERT lets one run
// report all wrong items, which helps to tell a transposed matrix from a wrong angle.
void ExpectMatrixNear(const TMatrix3& a, const Eigen::Matrix3d& b, const std::string& what) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(a(i, j), b(i - 1, j - 1), 1e-9) << what << " (" << i << "," << j << ")";
}
void ExpectNear(const TVector3& v, double x, double y, double z, const std::string& what) {
  EXPECT_NEAR(v.x, x, 1e-9) << what;
  EXPECT_NEAR(v.y, y, 1e-9) << what;
  EXPECT_NEAR(v.z, z, 1e-9) << what;
}

// Takes a non-const reference because saving may change the element: a linear force trims its
// matrix texts in place while it is written.
std::vector<std::string> Lines(TReadWriteElement& e) {
  std::vector<std::string> l;
  e.Save(l);
  return l;
}
// The joined text can be given to ReadFromString. For a single element the block opener must be
// cut off first, as the bipolar force test does.
std::string Text(TReadWriteElement& e) { return JoinLinesCRLF(Lines(e)); }

// Collects read errors and log lines in vectors, so that a test can check what was reported. The
// message handlers and the object folder and name are global, so each test takes them over in
// SetUp and gives them back in TearDown.
class ForceElements : public ::testing::Test {
 protected:
  // Runs once per suite, and again for VectorForce, which inherits it. The message file has to be
  // loaded first because the expected texts are built with GetResText; a failed load stops here
  // before the core is set up.
  static void SetUpTestSuite() {
    ASSERT_TRUE(LoadProgramMessageFile());
    InitModelCore();
  }
  void SetUp() override {
    // The handler captures this, so it must not outlive the test object; TearDown clears it.
    // Errors are kept as "code:text".
    modeltext::Services().ReadError = [this](int32_t code, const std::string& text, int32_t) {
      reported.push_back(std::to_string(code) + ":" + text);
    };
    foundation::Services().MessageLog = [this](const std::string& line) { logged.push_back(line); };
    // Saved here because the derived fixture overwrites both globals right after calling this
    // method.
    savedObjects = ObjectsFolder;
    savedName = CurrentObjectName;
  }
  // Googletest creates a new fixture object for each test, so both handlers would point to a
  // destroyed object if they stayed set. The globals are restored even when a test ended early on
  // an ASSERT.
  void TearDown() override {
    foundation::Services().MessageLog = nullptr;
    modeltext::Services().ReadError = nullptr;
    ObjectsFolder = savedObjects;
    CurrentObjectName = savedName;
  }

  TBody& AddBody(TQWMBSObject& m, const std::string& name) { return test::AddBody(m, name); }
  // A null second body is allowed and leaves the element external until SetBody2 is called.
  template <class T>
  T& Add(TQWMBSObject& m, TOOList<TBasicElement>& list, const std::string& name, TBody* b1, TBody* b2) {
    return test::AddLink<T>(m, list, name, b1, b2);
  }
  // Reduces a problem list to its texts, so that a single comparison covers the number, the order
  // and the wording of the problems.
  static std::vector<std::string> Texts(const TProblemList& l) {
    std::vector<std::string> r;
    for (const TProblemLine& p : l) r.push_back(p.Text);
    return r;
  }
  // Builds the line that Verify is expected to add: message 272 as the prefix for errors, 271 for
  // warnings, then the element's title and the message. Taking the words from the message file
  // keeps the tests independent of its language.
  static std::string Err(const std::string& kind, int32_t n) { return GetResText(272) + ": " + kind + " - " + GetResText(n); }
  static std::string Warn(const std::string& kind, int32_t n) { return GetResText(271) + ": " + kind + " - " + GetResText(n); }

  // the model text read into a new model, and that model's text read again:
  // the second reading must give the same text
  void ExpectStableText(TQWMBSObject& m, TQWMBSObject& r) {
    // Errors of earlier readings are dropped so that the check below sees only this one. An ASSERT
    // failing in here returns only from this helper, not from the test, so callers must still
    // check what they take out of r.
    reported.clear();
    ASSERT_TRUE(r.ReadFromString(Text(m))) << Text(m);
    // The streamed part is evaluated only when the check fails, so front() is never called on an
    // empty vector.
    EXPECT_TRUE(reported.empty()) << reported.front();
    TQWMBSObject r2(nullptr);
    ASSERT_TRUE(r2.ReadFromString(Text(r)));
    // Compares the second reading with the first, not with m. Something the first reading dropped
    // would go unnoticed here, which is why the tests look at the fields of r afterwards.
    EXPECT_EQ(Text(r2), Text(r));
  }

  std::vector<std::string> reported, logged;
  std::string savedObjects, savedName;
};

// ---------------------------------------------------------------- registration

TEST_F(ForceElements, ClassesAndQuestionsOfTheModel) {
  // the model's block keywords of its own element kinds, in this order
  TQWMBSObject m(nullptr);
  // ClassList is indexed from 1 to Count() inclusive, unlike the element lists such as BFrcList,
  // whose first item is [0].
  std::vector<std::string> keys;
  for (int32_t k = 1; k <= m.ClassList.Count(); ++k)
    if (m.ClassList[k].IsClass()) keys.push_back(m.ClassList[k].Keyword);
  const std::vector<std::string> own{"joint", "bfrc", "strq", "lfrc", "afrc", "conn"};
  // The list may hold other keywords before "joint", so the comparison starts there. The slice is
  // cut to what remains, so a shorter list gives a failed comparison instead of a range past the
  // end.
  auto first = std::find(keys.begin(), keys.end(), "joint");
  ASSERT_NE(first, keys.end());
  EXPECT_EQ(std::vector<std::string>(first, first + std::min<std::ptrdiff_t>(6, keys.end() - first)), own);

  TBody& a = AddBody(m, "A");
  TBFrc& f = Add<TBFrc>(m, m.BFrcList, "F", &a, nullptr);
  // With no second body the force counts as external and its bodies as not assigned. Setting the
  // base body changes both answers, so the base counts as a real partner. An ordinary body is
  // never external and passes as assigned.
  EXPECT_FALSE(BodiesAssigned(&f));
  EXPECT_TRUE(IsExternalElement(&f));
  f.SetBody2(BaseBody.get());
  EXPECT_TRUE(BodiesAssigned(&f));
  EXPECT_FALSE(IsExternalElement(&f));
  EXPECT_FALSE(IsExternalElement(&a));
  EXPECT_TRUE(BodiesAssigned(&a));
  // the model files each kind in its list
  TQWMBSObject r(nullptr);
  Add<TSTrq>(m, m.STrqList, "T", &a, BaseBody.get());
  Add<TLFrc>(m, m.LFrcList, "L", &a, BaseBody.get());
  Add<TAFrc>(m, m.AFrcList, "V", &a, BaseBody.get());
  ExpectStableText(m, r);
  EXPECT_EQ(r.BFrcList.Count(), 1);
  EXPECT_EQ(r.STrqList.Count(), 1);
  EXPECT_EQ(r.LFrcList.Count(), 1);
  EXPECT_EQ(r.AFrcList.Count(), 1);
  auto* rf = dynamic_cast<TBFrc*>(r.BFrcList[0]);
  ASSERT_NE(rf, nullptr);
  // The names in the text are resolved to the bodies of the new model, not to those of m. The base
  // body is the exception: it is one object shared by both models.
  EXPECT_EQ(rf->GetBody1(), r.BodyList[0]);
  EXPECT_EQ(rf->GetBody2(), BaseBody.get());
}

// ---------------------------------------------------------------- bipolar force

TEST_F(ForceElements, BipolarForceBlock) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  TBFrc& f = Add<TBFrc>(m, m.BFrcList, "say \"hi\"", &a, &b);
  // Without a law there is no law data and the element type is 0. Choosing a force type creates
  // the data, and the element type then follows the law's type.
  EXPECT_EQ(f.BFrcData(), nullptr);
  EXPECT_EQ(f.GetElementType(), 0);
  f.BipolarForce->SetForceType(sftLinear);
  EXPECT_EQ(f.GetElementType(), static_cast<int32_t>(sftLinear));
  ASSERT_NE(f.BFrcData(), nullptr);
  // Both numbers count from 1, first the end and then the coordinate, so (1, 1) is written as ro1x
  // and (2, 3) as ro2z.
  f.SetPointExpression(1, 1, "0.5");
  f.fGoIndex = 2;  // an image, written counted from 1
  const std::vector<std::string> lines = Lines(f);
  ASSERT_GE(lines.size(), 3u);
  // Double quotes inside a name are written as single ones, because the double quote delimits the
  // value in the model text.
  EXPECT_EQ(lines[0], "with bfrc; name=\"say 'hi'\";bd1=\"A\"; bd2=\"B\"; igrobj=3; ");
  EXPECT_EQ(lines[1], "  ro1x=0.5; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; ");
  // The search with position 0 is a test for a prefix: the nested law block must begin this line.
  // The rest is left open, since the law writes more keys than this test covers.
  EXPECT_EQ(lines[2].rfind("with scalarforce; name=", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("type=linear;"), std::string::npos) << lines[2];
  // a component leaves out the block header
  f.ComSaveType = true;
  EXPECT_EQ(Lines(f)[0], "bd1=\"A\"; bd2=\"B\"; igrobj=3; ");
}

TEST_F(ForceElements, BipolarForceReadBackAndOldLawForm) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  TBFrc& f = Add<TBFrc>(m, m.BFrcList, "F1", &a, &b);
  f.BipolarForce->SetForceType(sftLinear);
  f.SetPointExpression(2, 3, "len/2");
  TQWMBSObject r(nullptr);
  ExpectStableText(m, r);
  auto* rf = dynamic_cast<TBFrc*>(r.BFrcList[0]);
  ASSERT_NE(rf, nullptr);
  EXPECT_EQ(rf->BipolarForce->GetForceType(), sftLinear);
  EXPECT_EQ(rf->GetPointExpression(2, 3), "len/2");
  EXPECT_EQ(rf->StoredBody2(), r.BodyList[1]);
  // The law that was read must hang on the new element; a wrong owner would tie it to another
  // force.
  EXPECT_EQ(rf->BipolarForce->GetRootBasicOwner(), rf);

  // the law given by "type" in the element's own block is written nested
  TBFrc old(&r);
  // The element is created on r because the names A and B refer to bodies which that model already
  // holds.
  ASSERT_TRUE(old.ReadFromString("name=\"F2\"; bd1=\"A\"; bd2=\"B\"; ftype=linear;"));
  EXPECT_EQ(old.BipolarForce->GetForceType(), sftLinear);
  const std::string nested = Text(old);
  EXPECT_NE(nested.find("with scalarforce; name=\"F2\"; type=linear;"), std::string::npos) << nested;
  TBFrc again(&r);
  // Reading an element takes the content of its block only. The first semicolon ends "with bfrc;",
  // so everything after it is the content; this works because no name in this test contains a
  // semicolon.
  const std::string body = nested.substr(nested.find(';') + 1);  // without the block opener
  ASSERT_TRUE(again.ReadFromString(body)) << body;
  EXPECT_EQ(again.BipolarForce->GetForceType(), sftLinear);
  EXPECT_EQ(Text(again), nested);
  // an old force list: "with frclist;" directly in the element's block
  TBFrc list(&r);
  // The nested laws stand between "with frclist;" and "with listend;" and keep their order, so s2
  // is the item with index 1.
  ASSERT_TRUE(list.ReadFromString("name=\"F3\"; bd1=\"A\"; bd2=\"B\"; type=frclist;\r\n  with frclist;\r\n"
                                  "  with scalarforce; name=\"s1\"; type=linear;\r\n"
                                  "  with scalarforce; name=\"s2\"; type=frict;\r\n  with listend;\r\n"));
  TBFrcList* frcList = list.BipolarForce->ForceList();
  ASSERT_NE(frcList, nullptr);
  ASSERT_EQ(frcList->DataList.Count(), 2);
  EXPECT_EQ(frcList->DataList[1]->GetName(), "s2");
  EXPECT_EQ(frcList->DataList[1]->SingleForce->GetForceType(), sftFriction);
  // A force list adds one entry per law it holds, named by the force's full name, a dot and the
  // law's name. A force with a single law adds one entry under its own full name.
  TNamedList laws;
  list.AddScalarFrc(laws);
  ASSERT_EQ(laws.size(), 2u);
  EXPECT_EQ(laws[0].Text, list.GetFullName() + ".s1");
  const std::string listText = Text(list);
  TBFrc listAgain(&r);
  ASSERT_TRUE(listAgain.ReadFromString(listText.substr(listText.find(';') + 1))) << listText;
  EXPECT_EQ(Text(listAgain), listText);
  // law keys before the law's kind are refused
  TBFrc early(&r);
  // A new force has no law yet, so there is nothing that could take a stiffness, and the key is
  // returned as not accepted.
  int32_t error = 0;
  EXPECT_FALSE(early.ReadParameter("stiffness", "1", error));
}

TEST_F(ForceElements, BipolarForceChecksCopiesAndLawLists) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  TBFrc& f = Add<TBFrc>(m, m.BFrcList, "F", &a, &b);
  TProblemList errors;
  f.Verify(errors, "Force F", &f);
  // Missing law data is the only problem, so both bodies are accepted as they are. The problem
  // also points to the element, which lets a caller find the force it belongs to.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Text, Err("Force F", 253));
  EXPECT_EQ(errors[0].Element, &f);

  f.BipolarForce->SetForceType(sftLinear);
  TNamedList laws;
  f.AddScalarFrc(laws);
  ASSERT_EQ(laws.size(), 1u);
  EXPECT_EQ(laws[0].Text, f.GetFullName());
  EXPECT_EQ(laws[0].Object, f.BFrcData());
  // the model's list of all laws holds it too
  const TNamedList all = m.GlobalScalarFrcList();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].Object, f.BFrcData());

  TBFrc c(&m);
  c.ElAssign(&f, false);
  EXPECT_EQ(c.BipolarForce->GetForceType(), sftLinear);
  // The copy has law data of its own. This matters for the removal below, which tells laws apart
  // by their object and not by type or name.
  EXPECT_NE(c.BFrcData(), f.BFrcData());
  EXPECT_EQ(c.GetBody1(), &a);
  EXPECT_EQ(c.StoredBody2(), &b);

  // a foreign law is not removed; the element's own is
  f.RemoveScalarFrc(c.BFrcData());
  EXPECT_EQ(f.BipolarForce->GetForceType(), sftLinear);
  f.RemoveScalarFrc(f.BFrcData());
  EXPECT_EQ(f.BipolarForce->GetForceType(), sftNone);
  // a force list stays
  f.BipolarForce->SetForceType(sftForceList);
  f.RemoveScalarFrc(f.BFrcData());
  EXPECT_EQ(f.BipolarForce->GetForceType(), sftForceList);

  std::vector<TResultVariableGroup> groups;
  f.ResultVariableList(groups);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].Items, (std::vector<std::string>{"x (" + GetResText(661) + ")", "v (" + GetResText(407) + ")",
                                                        "F (" + GetResText(475) + ")"}));
  EXPECT_EQ(f.fNResults, 3);
  EXPECT_TRUE(f.CanAutoDetection());
}

// ---------------------------------------------------------------- scalar torque

TEST_F(ForceElements, TorquePositionsAreReadAndWritten) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  TSTrq& t = Add<TSTrq>(m, m.STrqList, "T", &a, &b);
  t.BipolarForce->SetForceType(sftLinear);
  // A torque frame has two shifts, ro1 before and ro2 after the rotations, written as p1x to p1z
  // and p2x to p2z. Axes and Angles belong together by index, and axis 0 means no rotation in that
  // place.
  t.GetPosition(1).ro1 = {"1", "", "k"};
  t.GetPosition(1).Axes = {3, 0, 0};
  t.GetPosition(1).Angles = {"90", "", ""};
  t.GetPosition(2).ro2 = {"0", "0.5", "0"};
  const std::vector<std::string> lines = Lines(t);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "with strq; name=\"T\";bd1=\"A\"; bd2=\"B\"; ");
  EXPECT_EQ(lines[2], "  position=1;");
  // Only the first rotation is written, since axes 2 and 3 are 0. The shifts are written even when
  // empty, so k and the blanks stay distinct on reading.
  EXPECT_EQ(lines[3], "  p1x=1; p1y=; p1z=k; p2x=; p2y=; p2z=; axis1=3; angle1=90; ");
  EXPECT_EQ(lines[4], "  position=2;");
  EXPECT_EQ(lines[5], "  p1x=; p1y=; p1z=; p2x=0; p2y=0.5; p2z=0; ");

  TQWMBSObject r(nullptr);
  ExpectStableText(m, r);
  auto* rt = dynamic_cast<TSTrq*>(r.STrqList[0]);
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->GetPosition(1).ro1, t.GetPosition(1).ro1);
  EXPECT_EQ(rt->GetPosition(1).Axes, t.GetPosition(1).Axes);
  EXPECT_EQ(rt->GetPosition(2).ro2, t.GetPosition(2).ro2);
  EXPECT_EQ(rt->BipolarForce->GetForceType(), sftLinear);

  // position keys need a "position" statement before them
  TSTrq fresh(&m);
  int32_t error = 0;
  EXPECT_FALSE(fresh.ReadParameter("p1x", "1", error));
  // The statement is taken for the value 3 as well, but there are only frames 1 and 2, so no frame
  // is selected and the next key is still refused. After position 2 the key goes to frame 2 and
  // leaves frame 1 empty.
  EXPECT_TRUE(fresh.ReadParameter("position", "3", error));
  EXPECT_FALSE(fresh.ReadParameter("p1x", "1", error));
  EXPECT_TRUE(fresh.ReadParameter("position", "2", error));
  EXPECT_TRUE(fresh.ReadParameter("p1x", "1", error));
  EXPECT_EQ(fresh.GetPosition(2).ro1(1), "1");
  EXPECT_EQ(fresh.GetPosition(1).ro1(1), "");
}

TEST_F(ForceElements, TorqueFrameTwoFollowsFrameOneWithAutoDetection) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  // reference frames of the bodies
  a.Position0 = {1, 0, 0};
  a.Orientation0 = ToQ(Rot(3, 90));
  b.Position0 = {0, 2, 0};
  b.Orientation0 = ToQ(Rot(1, 30));
  TSTrq& t = Add<TSTrq>(m, m.STrqList, "T", &a, &b);
  // Only frame 1 is given. By hand: A1 turns (1,0,0) into (0,1,0), plus r1 gives (1,1,0), minus r2
  // gives (1,-1,0), and the transposed 30 degree turn about x gives about (1, -0.866, 0.5) on body
  // B.
  TSymbolicPosition& p1 = t.GetPosition(1);
  p1.ro1 = {"1", "0", "0"};
  p1.Axes = {3, 2, 0};
  p1.Angles = {"90", "45", ""};
  t.SetAutoDetection(true);  // refreshes
  // frame 1 in the model frame: r1 + A1 p1 and A1 O1
  const Eigen::Vector3d r1(1, 0, 0), r2(0, 2, 0), p(1, 0, 0);
  const Eigen::Matrix3d A1 = Rot(3, 90), A2 = Rot(1, 30), O1 = Rot(3, 90) * Rot(2, 45);
  const Eigen::Vector3d global = r1 + A1 * p;
  const Eigen::Vector3d local = A2.transpose() * (global - r2);
  const TSymbolicPosition& p2 = t.GetPosition(2);
  ExpectNear(p2.GetPosition(), local(0), local(1), local(2), "frame 2 origin");
  ExpectMatrixNear(p2.GetOrientation(), A2.transpose() * A1 * O1, "frame 2 orientation");
  ExpectMatrixNear(p1.GetOrientation(), O1, "frame 1 orientation");
  // the computed frame is written out and read back
  TQWMBSObject r(nullptr);
  ExpectStableText(m, r);
  auto* rt = dynamic_cast<TSTrq*>(r.STrqList[0]);
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->GetPosition(2).ro1, p2.ro1);
  EXPECT_EQ(rt->GetPosition(2).Angles, p2.Angles);
  // The matrix is rebuilt from the texts that were read, so the written angles must carry enough
  // digits to give the orientation back within 1e-9.
  rt->GetPosition(2).Refresh();
  ExpectMatrixNear(rt->GetPosition(2).GetOrientation(), A2.transpose() * A1 * O1, "read back");

  // without detection frame 2 keeps its own texts
  TSTrq plain(&m);
  plain.SetBody1(&a);
  plain.SetBody2(&b);
  plain.GetPosition(2).ro1 = {"7", "0", "0"};
  plain.Refresh();
  ExpectNear(plain.GetPosition(2).GetPosition(), 7, 0, 0, "own frame 2");
}

TEST_F(ForceElements, TorqueCopyAndRenaming) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TSTrq& t = Add<TSTrq>(m, m.STrqList, "T", &a, BaseBody.get());
  t.GetPosition(1).ro1 = {"w", "2*w", "0"};
  t.GetPosition(2).Angles = {"w", "", ""};
  t.GetPosition(2).Axes = {1, 0, 0};
  t.SetPointExpression(1, 1, "w");
  TSTrq c(&m);
  c.ElAssign(&t, false);
  EXPECT_EQ(c.GetPosition(1).ro1, t.GetPosition(1).ro1);
  EXPECT_EQ(c.GetPosition(2).Axes, t.GetPosition(2).Axes);
  // renaming reaches the point texts and both frames
  std::string protocol;
  // Four texts contain w: two shifts of frame 1, one angle of frame 2 and one point coordinate.
  // The count shows that the element passes the renaming on to both frames as well as to its
  // points.
  EXPECT_EQ(c.ReplaceIdentifiers("w", "q", nullptr, protocol), 4);
  EXPECT_EQ(c.GetPosition(1).ro1(2), "2*q");
  EXPECT_EQ(c.GetPointExpression(1, 1), "q");
  EXPECT_EQ(c.GetPosition(2).Angles(1), "q");
}

TEST_F(ForceElements, SymbolicPositionOfATorqueFrame) {
  TQWMBSObject m(nullptr);
  TSymbolicPosition p(&m);
  int32_t error = 0;
  // Both spellings of a shift key are read, ro1x and p2x, but saving writes the p form. The axis
  // -3 is stored as 3 and its angle stays 90.
  for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
           {"ro1x", "1"}, {"p2x", "1"}, {"axis1", "-3"}, {"angle1", "90"}, {"axis2", "1"}, {"angle2", "180"}})
    ASSERT_TRUE(p.ReadParameter(k, v, error)) << k;
  EXPECT_FALSE(p.ReadParameter("axis4", "1", error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(p.Axes.a, (std::array<int32_t, 3>{3, 1, 0}));
  // The texts are only marked as changed here. Asking for the frame evaluates them, after which
  // the flag is clear and Presented is set, so the order of these checks matters.
  EXPECT_TRUE(p.GetModified());
  // Rz(90) Rx(180); the second shift is turned: (1,0,0) + (0,1,0)
  ExpectMatrixNear(p.GetOrientation(), Rot(3, 90) * Rot(1, 180), "orientation");
  ExpectNear(p.GetPosition(), 1, 1, 0, "position");
  EXPECT_TRUE(p.Presented);
  EXPECT_FALSE(p.GetModified());
  EXPECT_EQ(Lines(p), std::vector<std::string>{"  p1x=1; p1y=; p1z=; p2x=1; p2y=; p2z=; axis1=3; axis2=1; angle1=90; angle2=180; "});

  // a reflection keeps a mirror axis and turns the rest into angles
  Eigen::Matrix3d reflection = Rot(2, 30) * Rot(3, 40);
  // Negating one row makes the determinant -1, which no product of rotations can give. The frame
  // therefore has to keep a mirror axis beside its angles: row index 1 is axis 2.
  reflection.row(1) *= -1;
  p.SetOrientation(ToQ(reflection));
  EXPECT_EQ(p.GetMirrorAxle(), 2);
  p.Refresh();
  ExpectMatrixNear(p.GetOrientation(), reflection, "mirrored");
  EXPECT_NE(Text(p).find("mirroraxle=2; "), std::string::npos);

  // The position goes into the first shift as text with twelve decimals for 1/3, and the second
  // shift is cleared. Were the old p2x of 1 kept, it would be turned and added to the new
  // position.
  p.SetPosition({0.1, -2, 1.0 / 3});
  EXPECT_EQ(p.ro1(3), "0.333333333333");
  EXPECT_EQ(p.ro2.s, (std::array<std::string, 3>{"", "", ""}));
  TSymbolicPosition c(&m);
  c.ElAssign(&p, false);
  EXPECT_EQ(c.ro1, p.ro1);
  EXPECT_EQ(c.GetMirrorAxle(), 0);  // the mirror is not copied
}

// ---------------------------------------------------------------- linear force

TEST_F(ForceElements, LinearForceBlock) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  TLFrc& l = Add<TLFrc>(m, m.LFrcList, "L", &a, &b);
  // The arrays count from 0 and the keys from 1, so [0][0] is c11 and [2][2] would be c33. Force0
  // runs fx, fy, fz, tx, ty, tz, which makes index 2 the fz key.
  l.ElementMatrix[0][0] = " 5 ";
  l.Force0[2] = "-9.81";
  // Empty matrix items are written too, row by row and wrapped over several lines. Switches that
  // are off, axes without rotation and an empty damping matrix leave no statement. The last
  // statement shows the drawing defaults, 7 coils among them.
  const std::vector<std::string> expected = {
      "with lfrc; name=\"L\";",
      "bd1=\"A\"; bd2=\"B\";   type=elast; ",
      "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; ",
      "  fx=; fy=; fz=-9.81; tx=; ty=; tz=; ro2x1=; ro2y1=; ro2z1=; ",
      "  c11=5; c12=; c13=; c14=; c15=; c16=; c21=; c22=; ",
      "  c23=; c24=; c25=; c26=; c31=; c32=; c33=; c34=; c35=; ",
      "  c36=; c41=; c42=; c43=; c44=; c45=; c46=; c51=; c52=; ",
      "  c53=; c54=; c55=; c56=; c61=; c62=; c63=; c64=; c65=; ",
      "  c66=; ",
      "  ncoils=7; radius=150; drod=4;",
      "",
  };
  EXPECT_EQ(Lines(l), expected);
  EXPECT_EQ(l.ElementMatrix[0][0], "5");  // trimmed in place

  // all optional statements
  l.Bilinear = true;
  l.ElementMatrix2[5][5] = "b";
  l.dHeight = " 0.2 ";
  l.Force0InSCA = true;
  l.AutoComputeNondiagonal = true;
  l.AutoDetection2 = true;
  l.SetAutoComputing(true);
  l.SetAxis(1, 1, 3);
  l.SetAngle(1, 1, 30);
  l.SetAxis(2, 2, 1);  // no angle: not written
  l.DissMatrix[1][2] = "d";
  l.NCoils = 9;
  l.Radius = 120.5;
  TQWMBSObject r(nullptr);
  ExpectStableText(m, r);
  auto* rl = dynamic_cast<TLFrc*>(r.LFrcList[0]);
  ASSERT_NE(rl, nullptr);
  EXPECT_TRUE(rl->Bilinear);
  EXPECT_EQ(rl->ElementMatrix2[5][5], "b");
  EXPECT_EQ(rl->dHeight, "0.2");
  EXPECT_TRUE(rl->Force0InSCA);
  EXPECT_TRUE(rl->AutoComputeNondiagonal);
  EXPECT_TRUE(rl->AutoDetection2);
  // Reading an element that has AutoDetection2 on also sets this flag of the model.
  EXPECT_TRUE(r.fNeedAutoDetection);
  EXPECT_TRUE(rl->GetAutoComputing());
  EXPECT_EQ(rl->GetAxis(1, 1), 3);
  EXPECT_DOUBLE_EQ(rl->GetAngle(1, 1), 30);
  EXPECT_EQ(rl->GetAxis(2, 2), 0);  // its angle was 0
  EXPECT_EQ(rl->DissMatrix[1][2], "d");
  EXPECT_EQ(rl->DissMatrix[0][0], "");
  EXPECT_EQ(rl->NCoils, 9);
  EXPECT_DOUBLE_EQ(rl->Radius, 120.5);
  EXPECT_EQ(rl->Force0[2], "-9.81");
}

TEST_F(ForceElements, LinearForceStatements) {
  TQWMBSObject m(nullptr);
  // The return value and the error code are independent. The first says whether the key belongs to
  // the element at all, the second whether its value or index was usable; a key can be accepted
  // and still report an error.
  struct Case {
    const char* key;
    const char* value;
    bool accepted;
    int32_t error;
    std::function<bool(TLFrc&)> check;
  };
  // The last two digits of a matrix key are row and column, so cxx61 is [5][0]. Indices outside 1
  // to 6, as in c77 and b07, are accepted with error 3 and store nothing; a single digit is
  // refused. For axis and angle one digit means end 2, two digits mean end and place: axis13 is
  // the third axis of end 1, and axis31 is refused because there is no end 3.
  const Case cases[] = {
      {"c16", "k", true, 0, [](TLFrc& l) { return l.ElementMatrix[0][5] == "k"; }},
      {"cxx61", "2", true, 0, [](TLFrc& l) { return l.ElementMatrix[5][0] == "2"; }},
      {"b34", "3", true, 0, [](TLFrc& l) { return l.ElementMatrix2[2][3] == "3"; }},
      {"c77", "1", true, 3, [](TLFrc& l) { return l.IsEmpty(1); }},
      {"b07", "1", true, 3, [](TLFrc& l) { return l.IsEmpty(2); }},
      {"c1", "1", false, 0, [](TLFrc& l) { return l.IsEmpty(1); }},
      {"axis2", "3", true, 0, [](TLFrc& l) { return l.GetAxis(2, 2) == 3 && l.GetAxis(1, 2) == 0; }},
      {"axis13", "2", true, 0, [](TLFrc& l) { return l.GetAxis(1, 3) == 2; }},
      {"angle1", "15", true, 0, [](TLFrc& l) { return l.GetAngle(2, 1) == 15; }},
      {"angle22", "-5.5", true, 0, [](TLFrc& l) { return l.GetAngle(2, 2) == -5.5; }},
      {"axis31", "1", false, 0, [](TLFrc& l) { return true; }},
      {"type", "DISS", true, 0, [](TLFrc& l) { return l.GetElementType() == 1; }},
      {"type", "other", true, 0, [](TLFrc& l) { return l.GetElementType() == 0; }},
      {"bilinear", "TRUE", true, 0, [](TLFrc& l) { return l.Bilinear; }},
      {"f0sca", "True", true, 0, [](TLFrc& l) { return !l.Force0InSCA; }},
      {"nondiagolal", "true", true, 0, [](TLFrc& l) { return l.AutoComputeNondiagonal; }},
      {"bdpass", "anything", true, 0, [](TLFrc&) { return true; }},
      {"ty", "2*k", true, 0, [](TLFrc& l) { return l.Force0[4] == "2*k"; }},
      {"ro2y1", "0.25", true, 0, [](TLFrc& l) { return l.GetAttachmentPoint21(2) == "0.25"; }},
      {"dissmatrix", "1,2,3", true, 0, [](TLFrc& l) { return l.IsEmpty(3); }},
      {"ncoils", "12", true, 0, [](TLFrc& l) { return l.NCoils == 12; }},
      {"drod", "2.5", true, 0, [](TLFrc& l) { return l.RodDiameter == 2.5; }},
      {"unknown", "1", false, 0, [](TLFrc&) { return true; }},
  };
  for (const Case& c : cases) {
    // Each case gets a new element, so a value left by an earlier row cannot make a later check
    // pass.
    TLFrc l(&m);
    int32_t error = 0;
    EXPECT_EQ(l.ReadParameter(c.key, c.value, error), c.accepted) << c.key;
    EXPECT_EQ(error, c.error) << c.key;
    EXPECT_TRUE(c.check(l)) << c.key << "=" << c.value;
  }
  // the damping matrix needs 36 items: 35 change nothing
  std::string items35 = "d1", items36;
  for (int32_t i = 2; i <= 35; ++i) items35 += ",d" + std::to_string(i);
  items36 = items35 + ",d36";
  TLFrc l(&m);
  int32_t error = 0;
  ASSERT_TRUE(l.ReadParameter("dissmatrix", items35, error));
  EXPECT_TRUE(l.IsEmpty(3));
  ASSERT_TRUE(l.ReadParameter("dissmatrix", items36, error));
  EXPECT_EQ(l.DissMatrix[0][0], "d1");
  EXPECT_EQ(l.DissMatrix[5][5], "d36");
  EXPECT_EQ(l.DissMatrix[1][0], "d7");
  // The sign # separates items as well as the comma, items are trimmed, and empty ones count. The
  // 70 signs give more than the 36 items needed, and the empty items overwrite the earlier ones,
  // so d36 is gone.
  ASSERT_TRUE(l.ReadParameter("dissmatrix", " a # b#" + std::string(34 * 2, '#'), error));
  EXPECT_EQ(l.DissMatrix[0][0], "a");
  EXPECT_EQ(l.DissMatrix[0][1], "b");
  EXPECT_EQ(l.DissMatrix[5][5], "");
}

TEST_F(ForceElements, DissipativeLinearForce) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TLFrc& l = Add<TLFrc>(m, m.LFrcList, "D", &a, BaseBody.get());
  // Filled before the type is changed, because switching to the dissipative type must empty all
  // six constant forces and torques.
  l.Force0 = {"1", "2", "3", "4", "5", "6"};
  l.SetElementType(1);
  for (const std::string& t : l.Force0) EXPECT_EQ(t, "");
  l.DissMatrix[0][0] = "9";
  l.SetAxis(2, 1, 1);
  l.SetAngle(2, 1, 45);
  const std::string text = Text(l);
  EXPECT_NE(text.find("type=diss; "), std::string::npos);
  // An item of the damping matrix is set above, yet an element of this type writes no dissmatrix
  // statement.
  EXPECT_EQ(text.find("dissmatrix"), std::string::npos);
  // the frames of a damper are kept in the text
  EXPECT_NE(text.find("  axis21=1; angle21= 4.5E1; "), std::string::npos) << text;
  TQWMBSObject r(nullptr);
  ExpectStableText(m, r);
  auto* rl = dynamic_cast<TLFrc*>(r.LFrcList[0]);
  ASSERT_NE(rl, nullptr);
  EXPECT_EQ(rl->GetElementType(), 1);
  EXPECT_DOUBLE_EQ(rl->GetAngle(2, 1), 45);
  // Orientation counts ends from 0 while SetAxis and the text count from 1, so [1] is the frame of
  // axis21.
  ExpectMatrixNear(rl->Orientation[1], Rot(1, 45), "damper frame 2");
}

TEST_F(ForceElements, LinearForceFrames) {
  // The frames need no model and no bodies. Setting an axis or an angle updates the matrix at
  // once, so no Refresh is called before the comparisons.
  TLFrc l(nullptr);
  // successive rotations about the turned axes: Rz(30) Rx(-60) Ry(10)
  l.SetAxis(1, 1, 3);
  l.SetAngle(1, 1, 30);
  l.SetAxis(1, 2, 1);
  l.SetAngle(1, 2, -60);
  l.SetAxis(1, 3, 2);
  l.SetAngle(1, 3, 10);
  ExpectMatrixNear(l.Orientation[0], Rot(3, 30) * Rot(1, -60) * Rot(2, 10), "end 1");
  ExpectMatrixNear(l.Orientation[1], Eigen::Matrix3d::Identity(), "end 2");
  // a matrix back into axes and angles
  const Eigen::Matrix3d m = Rot(1, 20) * Rot(2, -35) * Rot(3, 70);
  l.SetOrientationEx(2, ToQ(m));
  EXPECT_EQ(l.GetAxis(2, 1), 1);
  EXPECT_EQ(l.GetAxis(2, 2), 2);
  EXPECT_EQ(l.GetAxis(2, 3), 3);
  ExpectMatrixNear(l.Orientation[1], m, "from matrix");
  // close to the singular case the second formula (1-2-1) is used
  const Eigen::Matrix3d s = Rot(1, 10) * Rot(2, 80) * Rot(1, 25);
  l.SetOrientationEx(2, ToQ(s));
  EXPECT_EQ(l.GetAxis(2, 3), 1);
  ExpectMatrixNear(l.Orientation[1], s, "1-2-1");
  // the identity clears an end
  l.SetOrientationEx(1, ToQ(Eigen::Matrix3d::Identity()));
  for (int32_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(l.GetAxis(1, k), 0);
    EXPECT_EQ(l.GetAngle(1, k), 0);
  }
}

TEST_F(ForceElements, LinearForcePointB1AndItsImageOnBodyTwo) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  // The expected values below come from the current Position and Orientation of the bodies, while
  // the torque test sets Position0 and Orientation0.
  a.Position = {1, 2, 3};
  a.Orientation = ToQ(Rot(2, 90));
  b.Position = {0, 0, 1};
  b.Orientation = ToQ(Rot(3, -90));
  TLFrc& l = Add<TLFrc>(m, m.LFrcList, "L", &a, &b);
  // Coordinates count from 1. Each text is evaluated as soon as it is set, and the y coordinate
  // that was never given counts as 0.
  l.SetAttachmentPoint21(1, "1");
  l.SetAttachmentPoint21(3, "2");
  ExpectNear(l.nAttachmentPoints21, 1, 0, 2, "B1 evaluated");
  // point B2 stays as written until AutoDetection2 is on
  l.SetPointExpression(2, 1, "5");
  ExpectNear(l.nAttachmentPoints[1], 5, 0, 0, "B2 as written");
  l.AutoDetection2 = true;
  l.Refresh();
  // Ry(90) (1,0,2) = (2,0,-1); + (1,2,3) = (3,2,2); - (0,0,1) = (3,2,1); Rz(-90)^T = Rz(90): (-2,3,1)
  ExpectNear(l.nAttachmentPoints[1], -2, 3, 1, "B1 on body 2");
  // on the base body point B1 is in the model's base frame
  m.basePosition = {0, 0, 10};
  m.baseOrientation = ToQ(Rot(3, 90));
  l.SetBody1(BaseBody.get());
  l.Refresh();
  ExpectNear(l.nAttachmentPoints21, 0, 1, 12, "B1 on the base");
}

TEST_F(ForceElements, LinearForceChecksCopiesAndRenaming) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  TLFrc& l = Add<TLFrc>(m, m.LFrcList, "L", &a, &b);
  TProblemList errors;
  l.Verify(errors, "L", &l);
  // An empty stiffness matrix is a warning and not an error, and a single filled item is enough to
  // remove it.
  EXPECT_EQ(Texts(errors), std::vector<std::string>{Warn("L", 251)});
  l.ElementMatrix[2][2] = "k*2";
  errors.clear();
  l.Verify(errors, "L", &l);
  EXPECT_TRUE(errors.empty());

  l.Force0[0] = "k";
  l.SetAttachmentPoint21(1, "k+k");
  l.DissMatrix[0][1] = "k";
  l.Bilinear = true;
  l.ElementMatrix2[0][0] = "k";
  l.dHeight = "k/10";
  l.SetPointExpression(1, 2, "k");
  l.Force0InSCA = true;
  l.NCoils = 3;
  l.SetAxis(1, 1, 2);
  l.SetAngle(1, 1, 12);
  TLFrc c(&m);
  c.ElAssign(&l, false);
  EXPECT_EQ(c.ElementMatrix, l.ElementMatrix);
  EXPECT_EQ(c.ElementMatrix2, l.ElementMatrix2);
  EXPECT_EQ(c.DissMatrix, l.DissMatrix);
  EXPECT_EQ(c.Force0, l.Force0);
  EXPECT_EQ(c.dHeight, l.dHeight);
  EXPECT_TRUE(c.Force0InSCA);
  EXPECT_EQ(c.NCoils, 7);  // drawing parameters stay
  ExpectMatrixNear(c.Orientation[0], Rot(2, 12), "copied frame");
  // Occurrences are counted, not texts: seven texts contain k, and "k+k" counts twice, which makes
  // 8. The original keeps its k, as the copy has its own texts.
  EXPECT_EQ(c.ReplaceIdent("k", "s"), 8);
  EXPECT_EQ(c.GetAttachmentPoint21(1), "s+s");
  EXPECT_EQ(c.dHeight, "s/10");
  EXPECT_EQ(l.dHeight, "k/10");

  std::vector<TResultVariableGroup> groups;
  l.ResultVariableList(groups);
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].Items.size(), 6u);
  EXPECT_EQ(groups[0].Items[0].substr(0, 4), "Fx (");
  EXPECT_EQ(groups[0].Items[5].substr(0, 4), "Mz (");
}

TEST_F(ForceElements, LinearForceByPicking) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  a.Position = {1, 0, 0};
  b.Position = {0, 3, 0};
  b.Orientation = ToQ(Rot(3, 90));
  std::vector<std::string> info;
  // without automatic placement: A, then B1 on body 1, then body 2
  {
    TLFrc l(&m);
    l.SetonSendInfo([&](const std::string& s) { info.push_back(s); });
    // DragEvent returns 0 when a pick is taken and more are needed, 1 when it is refused, and 2
    // when the element is complete. The point is stored in the picked body's coordinates, so 0.5
    // stays 0.5 although A stands at x = 1.
    EXPECT_EQ(l.DragEvent({0.5, 0, 0}, {&a, nullptr}, "", 0), 0);
    EXPECT_EQ(l.GetBody1(), &a);
    EXPECT_EQ(l.GetPointExpression(1, 1), "0.5");
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0], "  OK: " + GetResText(671) + " A");
    EXPECT_EQ(l.DragEvent({1, 1, 1}, {&b, nullptr}, "", 0), 1);  // refused: not on body 1
    // A refused pick does not advance the counter, so the same step can be tried again with
    // another body.
    EXPECT_EQ(l.EventsCount, 1);
    EXPECT_EQ(l.DragEvent({0, 0.25, 0}, {&a, nullptr}, "", 0), 0);
    EXPECT_EQ(l.GetAttachmentPoint21(2), "0.25");
    EXPECT_EQ(l.DragEvent({0, 0, 0}, {&a, nullptr}, "", 0), 1);  // body 2 = body 1
    EXPECT_EQ(l.GetBody2(), nullptr);
    EXPECT_EQ(l.DragEvent({0, 0, 2}, {&b, nullptr}, "", 0), 2);
    EXPECT_EQ(l.GetBody2(), &b);
    EXPECT_EQ(l.GetPointExpression(2, 3), "2");
    // Once the element is complete, further picks are refused, even on a body that was valid
    // before.
    EXPECT_EQ(l.DragEvent({0, 0, 2}, {&b, nullptr}, "", 0), 1);
  }
  // automatic placement: body 2 picked second, B1 = B2 on body 1
  {
    TLFrc l(&m);
    l.AutoPos = true;
    // A picked point stands for the body it is attached to. Its own coordinate texts are used for
    // B2, not the position passed to DragEvent, which is zero here.
    TQW3DPoint p(&m);
    p.SetParent(&b);
    p.fPoint = {"1", "0", "0"};
    EXPECT_EQ(l.DragEvent({0, 0, 0}, {&a, nullptr}, "", 0), 0);
    EXPECT_EQ(l.DragEvent({0, 0, 0}, {&p, nullptr}, "", 0), 2);
    EXPECT_EQ(l.GetBody2(), &b);
    EXPECT_EQ(l.GetPointExpression(2, 1), "1");
    // B2 in the model frame (0,4,0), on body 1 (-1,4,0)
    EXPECT_EQ(l.GetAttachmentPoint21(1), "-1");
    EXPECT_EQ(l.GetAttachmentPoint21(2), "4");
  }
  // a damper: body 2 is the second pick, with B2 placed from B1 and frame 2 from frame 1
  {
    TLFrc l(&m);
    l.SetElementType(1);
    l.AutoPos = true;
    l.SetAttachmentPoint21(1, "0");
    EXPECT_EQ(l.DragEvent({0, 0, 0}, {&a, nullptr}, "", 0), 0);
    // Set between the two picks: the second pick computes B2 from the B1 texts as they are at that
    // moment.
    l.SetAttachmentPoint21(2, "1");
    EXPECT_EQ(l.DragEvent({0, 0, 0}, {&b, nullptr}, "", 0), 2);
    // B1 (0,1,0) on A is (1,1,0); on B: Rz(90)^T (1,-2,0) = (-2,-1,0)
    EXPECT_EQ(l.GetPointExpression(2, 1), "-2");
    EXPECT_EQ(l.GetPointExpression(2, 2), "-1");
    // A is not turned and frame 1 has no rotation, so only the transposed orientation of B
    // remains, a turn by -90 degrees about z.
    ExpectMatrixNear(l.Orientation[1], Rot(3, -90), "frame 2 = A2^T A1 O1");
  }
}

// ---------------------------------------------------------------- vector force

class VectorForce : public ForceElements {
 protected:
  // The base SetUp must run first, because it saves the two globals that are overwritten here and
  // restored in TearDown. Table files are looked up in the folder named by CurrentObjectName below
  // ObjectsFolder, so that folder is created for each test.
  void SetUp() override {
    ForceElements::SetUp();
    ObjectsFolder = dir.path;
    CurrentObjectName = "model";
    fs::create_directories(fs::path(dir.path) / "model");
  }
  std::string File(const std::string& name) const { return (fs::path(dir.path) / "model" / name).string(); }
  test::TempDir dir{"qwafrc"};
};

TEST_F(VectorForce, ExpressionBlock) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  TAFrc& v1 = Add<TAFrc>(m, m.AFrcList, "V1", &a, &b);
  TAFrc& v2 = Add<TAFrc>(m, m.AFrcList, "say \"V\"", &a, BaseBody.get());
  v2.SetBodyRef(&b);
  v1.Force = {"sin(t)", "", "-10", "", "", "t*k"};
  // The number in the block opener is the place of the force in the model's list, counted from 1,
  // so the second force opens with afrc2. A reference body that was never set is written as Base0.
  const std::vector<std::string> expected = {
      "with afrc1; name=\"V1\"; bd1=\"A\"; bd2=\"B\"; bdref=\"Base0\"; ",
      "  afrctype=expression;",
      "  fx=sin(t); fy=; fz=-10; tx=; ty=; tz=t*k; ",
      "",
  };
  EXPECT_EQ(Lines(v1), expected);
  EXPECT_EQ(Lines(v2)[0], "with afrc2; name=\"say 'V'\"; bd1=\"A\"; bd2=\"Base0\"; bdref=\"B\"; ");
  TQWMBSObject r(nullptr);
  ExpectStableText(m, r);
  auto* rv = dynamic_cast<TAFrc*>(r.AFrcList[1]);
  ASSERT_NE(rv, nullptr);
  EXPECT_EQ(rv->GetBodyRef(), r.BodyList[1]);
  EXPECT_EQ(dynamic_cast<TAFrc*>(r.AFrcList[0])->Force, v1.Force);

  TProblemList errors;
  v2.Verify(errors, "V", &v2);
  EXPECT_EQ(Texts(errors), std::vector<std::string>{Warn("V", 252)});
  errors.clear();
  v1.Verify(errors, "V", &v1);
  EXPECT_TRUE(errors.empty());
  // Two texts contain t as an identifier, "sin(t)" and "t*k".
  EXPECT_EQ(v1.ReplaceIdent("t", "time"), 2);
  EXPECT_EQ(v1.Force[5], "time*k");
}

TEST_F(VectorForce, FileBlockAndItsCheck) {
  // The first data row has four numbers and fixes the column count at 4. Comment and blank rows
  // before it do not count as data; row 5 of the file has three numbers and row 6 has five, so
  // neither fits.
  test::WriteFile(File("forces.txt"), "%\n% time fx fy fz\n  \n0 1 2 3\n0.5 1 2\n1\t4 5 6 7\n2 7 8 9\n");
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TAFrc& v = Add<TAFrc>(m, m.AFrcList, "V", &a, BaseBody.get());
  int32_t error = 0;
  ASSERT_TRUE(v.ReadParameter("afrctype", "file", error));
  // The file is found although its name on disk is in lower case. The reference keeps the spelling
  // it was given, and that spelling is written to the model text.
  ASSERT_TRUE(v.ReadParameter("filename", "FORCES.TXT", error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(v.GetForceFileName(), "FORCES.TXT");
  EXPECT_EQ(v.ForceInFileCount, 4);
  // Three components and the time column make four, which matches the table, so Verify finds
  // nothing wrong.
  ASSERT_TRUE(v.ReadParameter("forcecomponents", "fxfyfz", error));
  EXPECT_EQ(v.ForceCount(), 3);
  TProblemList errors;
  v.Verify(errors, "V", &v);
  EXPECT_TRUE(errors.empty()) << errors[0].Text;
  const std::vector<std::string> expected = {
      "with afrc1; name=\"V\"; bd1=\"A\"; bd2=\"Base0\"; bdref=\"Base0\"; ",
      "  afrctype=file;",
      "  filename=FORCES.TXT;",
      "forcecomponents=fxfyfz;",
      "",
  };
  EXPECT_EQ(Lines(v), expected);
  TQWMBSObject r(nullptr);
  ExpectStableText(m, r);
  EXPECT_EQ(dynamic_cast<TAFrc*>(r.AFrcList[0])->ForceInFileCount, 4);

  // the table: lines that do not hold four numbers are skipped and reported
  logged.clear();
  std::vector<std::vector<double>> table;
  ASSERT_TRUE(v.TFileDataArray(table));
  ASSERT_EQ(table.size(), 4u);
  // The table is stored by columns: [0] holds the times 0 and 2 of the two rows that fit, and [3]
  // holds their last values, 3 and 9.
  EXPECT_EQ(table[0], (std::vector<double>{0, 2}));
  EXPECT_EQ(table[3], (std::vector<double>{3, 9}));
  ASSERT_EQ(logged.size(), 1u);
  // Rows are numbered from 1 over the whole file, comments and blank rows included. The blank row
  // 3 is not reported.
  EXPECT_NE(logged[0].find("2, 5, 6"), std::string::npos) << logged[0];

  // two components for four columns
  ASSERT_TRUE(v.ReadParameter("forcecomponents", "fxmz", error));
  EXPECT_TRUE(v.ForceInFile[0]);
  EXPECT_TRUE(v.ForceInFile[5]);
  EXPECT_EQ(v.ForceCount(), 2);
  errors.clear();
  v.Verify(errors, "V", &v);
  EXPECT_EQ(Texts(errors), std::vector<std::string>{Err("V", 1452)});
}

TEST_F(VectorForce, MissingAndUnsafeFileNames) {
  TQWMBSObject m(nullptr);
  TAFrc v(&m);
  // Set directly instead of through the afrctype statement; Verify then checks the table file.
  v.ForceDataType = 1;
  test::WriteFile(File("a.txt"), "0 1\n");
  ASSERT_TRUE(v.SetForceFileName("a.txt"));
  EXPECT_EQ(v.ForceInFileCount, 2);
  // a missing file keeps its reference; the check reports it
  ASSERT_TRUE(v.SetForceFileName("later.txt"));
  EXPECT_EQ(v.GetForceFileName(), "later.txt");
  // The count falls back to 0, so the two columns of the earlier file are not taken for those of
  // the missing one.
  EXPECT_EQ(v.ForceInFileCount, 0);
  TProblemList errors;
  v.Verify(errors, "V", &v);
  EXPECT_EQ(Texts(errors).back(), Err("V", 1451));
  std::vector<std::vector<double>> table;
  EXPECT_FALSE(v.TFileDataArray(table));
  // names that leave the folder or break the text are refused
  test::WriteFile((fs::path(dir.path) / "outside.txt").string(), "0 1 2\n");
  for (const char* bad : {"../outside.txt", "sub/../../outside.txt", "/etc/hostname", "C:\\x.txt", "a;b.txt",
                          "a\"b.txt"}) {
    logged.clear();
    EXPECT_FALSE(v.SetForceFileName(bad)) << bad;
    EXPECT_EQ(v.GetForceFileName(), "later.txt") << bad;
    EXPECT_EQ(v.ForceInFileCount, 0) << bad;
    // Each refusal is logged exactly once and leaves both the reference and the column count as
    // they were.
    EXPECT_EQ(logged.size(), 1u) << bad;
  }
  // no name: nothing to read, the reference stays
  EXPECT_TRUE(v.SetForceFileName(""));
  EXPECT_EQ(v.GetForceFileName(), "later.txt");
  int32_t error = 0;
  // In the model text a refused name still counts as a known key, so the call returns true and the
  // error code carries the refusal. The backslash form of the parent folder is caught as well.
  EXPECT_TRUE(v.ReadParameter("filename", "..\\outside.txt", error));
  EXPECT_NE(error, 0);
  EXPECT_EQ(v.GetForceFileName(), "later.txt");
  // a file in a sub-folder of the model folder is fine
  fs::create_directories(fs::path(dir.path) / "model" / "data");
  test::WriteFile(File("data/b.txt"), "% x\n0 1 2\n");
  // A backslash works as a folder separator too. The comment row is skipped, so the columns are
  // counted on "0 1 2".
  ASSERT_TRUE(v.SetForceFileName("data\\b.txt"));
  EXPECT_EQ(v.ForceInFileCount, 3);
}

TEST_F(VectorForce, CopyKeepsTheTable) {
  test::WriteFile(File("f.txt"), "0 1 2\n1 2 3\n");
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TAFrc& v = Add<TAFrc>(m, m.AFrcList, "V", &a, BaseBody.get());
  v.ForceDataType = 1;
  ASSERT_TRUE(v.SetForceFileName("f.txt"));
  // The components fx and fz and the time column match the three columns of the file, so the check
  // of the copy below finds nothing.
  v.ForceInFile = {true, false, true, false, false, false};
  v.SetBodyRef(&a);
  TAFrc c(&m);
  c.ElAssign(&v, false);
  EXPECT_EQ(c.GetForceFileName(), "f.txt");
  EXPECT_EQ(c.ForceInFileCount, 3);
  EXPECT_EQ(c.GetBodyRef(), &a);
  EXPECT_EQ(c.ForceInFile, v.ForceInFile);
  TProblemList errors;
  c.Verify(errors, "V", &c);
  EXPECT_TRUE(errors.empty());
  std::vector<std::vector<double>> table;
  // The copy can deliver the table without being given the file name again; the third column holds
  // 2 and 3.
  ASSERT_TRUE(c.TFileDataArray(table));
  EXPECT_EQ(table[2], (std::vector<double>{2, 3}));
}

TEST_F(VectorForce, CreationByPicking) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  TQW3DPoint p(&m);
  p.SetParent(&b);
  // The coordinate u is not yet known to the model. Picking the point must both copy the text and
  // add u to the model's identifiers, or the expression could not be evaluated.
  p.fPoint = {"u", "0", "1"};
  TAFrc v(&m);
  std::vector<std::string> info;
  v.SetonSendInfo([&](const std::string& s) { info.push_back(s); });
  std::string text = "x";
  EXPECT_TRUE(v.AcceptElement({&a, nullptr}, text));
  EXPECT_EQ(v.DragEvent({0, 0, 0}, {&a, nullptr}, "", 0), 0);
  // The second pick asks for body 2, which must differ from body 1. The refused pick leaves body 2
  // unset, and the step is repeated with the point on B.
  EXPECT_EQ(v.DragEvent({0, 0, 0}, {&a, nullptr}, "", 0), 1);
  EXPECT_EQ(v.StoredBody2(), nullptr);
  EXPECT_EQ(info.back(), "Error: " + GetResText(244));
  EXPECT_EQ(v.DragEvent({0, 0, 0}, {&p, nullptr}, "", 0), 0);
  EXPECT_EQ(v.StoredBody2(), &b);
  EXPECT_EQ(v.GetPointExpression(2, 1), "u");
  EXPECT_NE(m.IdentifierList->FindByName("u"), nullptr);
  // The third step asks for the reference body. A pick that hits nothing means the base body here
  // and completes the force, so the pick after it is refused.
  EXPECT_EQ(v.DragEvent({0, 0, 0}, {nullptr, nullptr}, "", 0), 2);
  EXPECT_EQ(v.GetBodyRef(), BaseBody.get());
  EXPECT_EQ(v.DragEvent({0, 0, 0}, {&a, nullptr}, "", 0), 1);
}

}  // namespace
}  // namespace qw
