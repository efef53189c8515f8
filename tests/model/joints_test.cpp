// Joints, joint data and elementary transformations: the model text of each
// kind read and saved back unchanged, the kind table, coordinate and
// constraint counts, the shapes of the one-degree-of-freedom and
// six-coordinate chains, the checks with their messages, copies, symbolic
// positions and the body joint; bad input is reported and the rest of the
// model is kept.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/forces/scalar_force.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/services.h"
#include "model/model_core.h"
#include "model/joints/joint.h"
#include "model/joints/joint_services.h"
#include "model/joints/joint_data_kinds.h"
#include "model/symbolic_position.h"
#include "model/two_body_element.h"
#include "model/joints/time_function.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/library_functions.h"
#include "modeltext/read_util.h"
#include "foundation/services.h"
#include "modeltext/services.h"

namespace qw {
namespace QW_UNIT {

constexpr double kPi = std::numbers::pi;

// Each line, the last one included, ends in CRLF as in the model text. The results are compared
// character by character, so trailing blanks in the literals matter.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\r\n";
  return s;
}


// Sets up what reading and checking a joint needs: the base body, the function tables, fixed
// message texts and the service hooks. Reported read errors and log lines are collected in the
// fixture, so the tests can check them or show them on failure.
class JointsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The base body is a global that TearDown leaves in place, so the core is set up once and then
    // shared by the following tests.
    if (!BaseBody) InitModelCore();
    InitStandardFunctions();
    InitFunctionLibrary();
    // Short texts stand under the message numbers, which lets tests compare whole messages: number
    // 228 shows up as "Error: J - same axis|". The %s in some of them is filled with a name.
    LoadResTable({"2=The name is empty", "228=same axis", "239=no kind", "242=no body 1", "243=no body 2",
                  "244=same bodies", "246=no data", "247=zero axis", "248=empty function", "271=Warning",
                  "272=Error", "282=linear equations", "1377=%s fixed twice", "1456=zero shaft", "406=q",
                  "407=dq", "967=ddq", "660=Coordinates", "968=Reactions", "136=F%s", "137=M%s",
                  "969=Forces", "140=Force%s", "722=No type"});
    // This hook and the one for read errors hold a pointer to the fixture, so TearDown has to
    // reset the services before the fixture goes away.
    foundation::Services().MessageLog = [this](const std::string& l) { log.push_back(l); };
    model::ResetServices();
    readErrors.clear();
    // Each entry is the error code, a blank and the text, which is why a test can look for "5 " to
    // find error 5.
    modeltext::Services().ReadError = [this](int32_t code, const std::string& text, int32_t) {
      readErrors.push_back(IntToStr(code) + " " + text);
    };
  }
  void TearDown() override {
    model::ResetServices();
    modeltext::ResetServices();
    foundation::ResetServices();
    // Comes after the resets, so that they do not wipe what it installs for the tests that follow.
    InstallModelServices();
    FreeResTable();
    FreeFunctionLibrary();
  }

  // Wraps blocks in a model that already has B1 and B2. They take places 0 and 1 of BodyList, so a
  // body in the blocks is written as body3 and found at BodyList[2].
  static std::string Model(const std::string& blocks) {
    return "with main; version=70 ;\r\n"
           "with body1; name=\"B1\"; \r\n"
           "with body2; name=\"B2\"; \r\n" +
           blocks + "with end;\r\n";
  }

  // the joint's own text (its block in the model text)
  static std::string Text(TBasicElement* e) { return e->SaveAsString(); }

  // The bar after each text marks its end, so a search for "no body 2|" matches the end of a
  // message and not just a part of it.
  static std::string ProblemTexts(const TProblemList& list) {
    std::string s;
    for (const auto& p : list) s += p.Text + "|";
    return s;
  }

  std::vector<std::string> log, readErrors;
};

// ---- bodies assigned ----

// a joint counts as complete when its bodies are set or when it is attached
// through an external connection point; the editors list only those
TEST_F(JointsTest, JointOnAConnectionPointIsAmongTheCompleteJoints) {
  TQWMBSObject model(nullptr);
  model.SetName("M");
  auto body = std::make_unique<TBody>(&model);
  body->SetName("A");
  TBody* a = body.get();
  model.BodyList.Add(std::move(body));
  auto point = std::make_unique<TQW3DPoint>(&model);
  // The point belongs to body A, which is what ties a joint on it to the model in place of a
  // second body.
  point->SetParent(a);
  TQW3DPoint* p = point.get();
  a->Points.Add(std::move(point));
  auto add = [&](const std::string& name, int32_t kind, TBody* b2) -> TJoint& {
    auto j = std::make_unique<TJoint>(&model);
    // Taken before the move: the joint itself stays where it is on the heap when JointList becomes
    // its owner, so the reference remains good.
    TJoint& ref = *j;
    model.JointList.Add(std::move(j));
    ref.SetElementType(kind);
    ref.SetName(name);
    ref.SetBody1(a);
    ref.SetBody2(b2);
    return ref;
  };
  // Of the four joints Full has two bodies, OnPoint has one body and a point, and Loose and Rod
  // have just body 1.
  add("Full", jkRotat, BaseBody.get());
  TJoint& onPoint = add("OnPoint", jkRotat, nullptr);
  onPoint.SetExtConnectionPoint(p);
  add("Loose", jkRotat, nullptr);
  TJoint& rod = add("Rod", jkRod, nullptr);

  // Keeps the entries ending in #, the form in which the joints appear in the expected lists, and
  // drops other entries of the name list.
  auto names = [&](bool onlyComplete) {
    std::vector<std::string> r;
    const std::unique_ptr<TNamedList> list = model.GetElementNameList(etJoint, onlyComplete, false);
    for (const TNamedEntry& e : *list)
      if (!e.Text.empty() && e.Text.back() == '#') r.push_back(e.Text);
    return r;
  };
  EXPECT_EQ(names(true), (std::vector<std::string>{"Full#", "OnPoint#"}));
  EXPECT_EQ(names(false), (std::vector<std::string>{"Full#", "OnPoint#", "Loose#", "Rod#"}));

  // the rod joint's data answer for their joint
  ASSERT_NE(rod.JointData, nullptr);
  EXPECT_FALSE(BodiesAssigned(rod.JointData.get()));
  rod.SetExtConnectionPoint(p);
  EXPECT_TRUE(BodiesAssigned(rod.JointData.get()));
  EXPECT_EQ(names(true), (std::vector<std::string>{"Full#", "OnPoint#", "Rod#"}));
  // clearing the point clears the link
  onPoint.SetExtConnectionPoint(nullptr);
  // This joint never had a second body, so without the point nothing makes it complete.
  EXPECT_FALSE(BodiesAssigned(&onPoint));
}

// ---- joint blocks read and saved back unchanged ----

const std::string kHinge = Lines({
    "with joint1; name=\"Hinge\"; type=comm; bd1=\"Base0\"; bd2=\"B1\"; weight=2.5; cut=true; ",
    "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; ",
    "  with et; type=tc; ex=1; ey=2*0.5; ez=0; ",
    "  with et; type=rv; ex=0; ey=0; ez= 1.; coord0= 3.E1; ",
    "with scalarforce; name=\"Hinge\"; type=none;",
    "  with et; type=rc; enabled = false; ex= 1.; ey=0; ez=0; coord0= 4.5E1; ",
    "  with et; type=tt; ex=0; ey= 1.; ez=0; coord0=0; ",
    "  functiontype=expression;",
    "  function=sin(t);",
    "    with hidden_etv;",
    "with scalarforce; name=\"Hinge\"; type=none;",
    "  with et; type=tv; ex=0; ey=0; ez=-1.; coord0= 2.5E-1; ",
    "with scalarforce; name=\"Hinge\"; type=linear;",
    "  f0=0; k=5; l0=0; d=0.1; q=0; w=0; a=0; ",
    "    with hidden_ett;",
    "  functiontype=expression;",
    "  function=0.5*t;",
});
// With fixed=yz the translation along x stays free, so the joint below has five coordinates: x and
// the four Euler parameters.
const std::string kFict = Lines({
    "with joint2; name=\"Free\"; type=fict; bd1=\"Base0\"; bd2=\"B2\"; ",
    "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; ",
    "  with fict; ",
    "  ro1x=1; ro1y=; ro1z=; ro2x=; ro2y=0.5; ro2z=; ex=0; ey=0; ez= 1.; angle= 9.E1; x0= 5.E-1;  fixed=yz;",
});
// The point texts stand twice, in the joint's header and in the data block, and both must be
// written back.
const std::string kRod = Lines({
    "with joint3; name=\"Rod\"; type=rod; bd1=\"B1\"; bd2=\"B2\"; ",
    "  ro1x=0; ro1y=1; ro1z=0; ro2x=; ro2y=; ro2z=; ",
    "  with rod; ",
    "  functiontype=expression;",
    "  function=1+0.1*t;",
    "  ro1x=0; ro1y=1; ro1z=0; ro2x=; ro2y=; ro2z=; ",
});
// The two shaft directions are the ones a new constant-velocity joint starts with, -y and +y.
// Positive numbers are written with a leading blank, as in " 1.", and the blank is part of the
// comparison.
const std::string kConVel = Lines({
    "with joint4; name=\"CV\"; type=convel; bd1=\"B1\"; bd2=\"B2\"; ",
    "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; ",
    "  with convel;",
    "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; ",
    "  e1x=0; e1y=-1.; e1z=0; e2x=0; e2y= 1.; e2z=0; ",
});

TEST_F(JointsTest, JointBlocksReadBackUnchanged) {
  // The numbers joint1 to joint4 match the order of the blocks, because a joint is saved under its
  // place in the list.
  const std::string text = Model(kHinge + kFict + kRod + kConVel);
  TQWMBSObject model(nullptr);
  ASSERT_TRUE(model.ReadFromString(text)) << JoinLinesCRLF(readErrors) << JoinLinesCRLF(log);
  ASSERT_EQ(model.JointList.Count(), 4);
  const std::string blocks[4] = {kHinge, kFict, kRod, kConVel};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Text(model.JointList[i]), blocks[i]) << i;
  // the model's own text holds them in the same order
  const std::string saved = model.SaveToString();
  // Looking for the four blocks joined together checks their order and that nothing is written
  // between them.
  EXPECT_NE(saved.find(kHinge + kFict + kRod + kConVel), std::string::npos) << saved;
  EXPECT_TRUE(readErrors.empty()) << JoinLinesCRLF(readErrors);

  auto* hinge = static_cast<TJoint*>(model.JointList[0]);
  EXPECT_EQ(hinge->Kind(), jkComm);
  EXPECT_TRUE(hinge->GetCutJoint());
  EXPECT_EQ(hinge->UserWeight, 2.5);
  EXPECT_EQ(hinge->GetBody1(), BaseBody.get());
  EXPECT_EQ(hinge->GetBody2(), model.BodyList[0]);
  auto* g = hinge->GeneralData();
  // The tc, rv, rc, tt and tv blocks make five entries. The hidden_etv and hidden_ett blocks add
  // none; they are read into the entry before them.
  ASSERT_EQ(g->ETList.Count(), 5);
  // The text 2*0.5 is kept for saving while NumVector holds its value, 1.
  EXPECT_EQ(g->ETList[0]->TC()->NumVector.y, 1);
  EXPECT_FALSE(g->ETList[2]->GetEnabled());
  // the twins are kept with the data they belong to
  ASSERT_TRUE(g->ETList[3]->Time()->EtTvRv);
  ASSERT_TRUE(g->ETList[4]->Var()->ETttrt);
  EXPECT_EQ(g->ETList[4]->Var()->ETttrt->TimeFunction->sExpression, "0.5*t");
  EXPECT_EQ(g->ETList[4]->Var()->jointForce->GetForceType(), sftLinear);
  // counts: two coordinates, one law, constraints of a cut general joint
  EXPECT_EQ(hinge->NDOF(), 2);
  // The joint is cut, so it adds no coordinates to the tree although NDOF still counts two, the rv
  // and the tv.
  EXPECT_EQ(hinge->GetCoordNumber(false), 0);
  // The tv has a linear law; the law of the rv has type none and does not count.
  EXPECT_EQ(hinge->JointForceCount(), 1);
  EXPECT_EQ(hinge->NContraints(), 6);
  // Counts the time-given tt together with the rv and the tv. The rc is a constant, and a disabled
  // one.
  EXPECT_EQ(hinge->ETEnabledVariableCount(), 3);

  auto* fict = static_cast<TJoint*>(model.JointList[1]);
  auto* fd = static_cast<TFictJoint*>(fict->JointData.get());
  EXPECT_EQ(fd->TranslationsEnabled, (std::array<bool, 3>{true, false, false}));
  EXPECT_EQ(fd->nAttachmentPoints[1].y, 0.5);
  EXPECT_EQ(fict->NDOF(), 5);

  auto* rod = static_cast<TJoint*>(model.JointList[2]);
  auto* rd = static_cast<TRodJoint*>(rod->JointData.get());
  EXPECT_EQ(rd->Parent, rod);
  double l = 0, dl = 0, ddl = 0;
  // Stands in for symbolic differentiation and knows a single formula. The first derivative of
  // 1+0.1*t is "0.1" and whatever else comes in gives "0", so the second derivative is 0.
  model::Services().DifferentiateExpression = [](const std::string& t, const std::string&, std::string& d) {
    d = t == "1+0.1*t" ? "0.1" : "0";
    return true;
  };
  // At t = 2 the length is 1 + 0.1*2 = 1.2 and its rate is 0.1.
  rd->RodLengthData(l, dl, ddl, 2.0);
  model::Services().DifferentiateExpression = nullptr;
  EXPECT_NEAR(l, 1.2, 1e-15);
  EXPECT_NEAR(dl, 0.1, 1e-15);
  EXPECT_EQ(ddl, 0);
}

// A rotational joint is read in its own form but saved as a general one. The test follows it
// through two rounds: the chain and the placement must stay the same, and the text must settle.
TEST_F(JointsTest, SavedRotationalJointReadsBackAsTheSameChain) {
  const std::string text = Model(Lines({
      "with joint1; name=\"R\"; type=rotat; bd1=\"B1\"; bd2=\"B2\"; ",
      "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; ",
      "  with jnt1dof; ",
      "  ro1x=1; ro1y=0; ro1z=0; ro2x=0; ro2y=a2; ro2z=; ",
      "  e1x=0; e1y=0; e1z= 1.; e2x=0; e2y=0; e2z= 1.; ",
      "  constx=0.5; consta=10; x0=30; ",
      "with scalarforce; name=\"R\"; type=none;",
  }));
  TQWMBSObject model(nullptr);
  // The identifier must exist before the model is read, because ro2y refers to a2.
  model.IdentifierList->AddIdentifier("a2", 2.0, false, posLast, "");
  ASSERT_TRUE(model.ReadFromString(text)) << JoinLinesCRLF(readErrors);
  auto* j = static_cast<TJoint*>(model.JointList[0]);
  ASSERT_EQ(j->Kind(), jkRotat);
  auto* d = static_cast<T1dofJoint*>(j->JointData.get());
  // TC, RV, RC, TC, RC, TC with the attachment points at the ends
  std::vector<int32_t> kinds;
  // Kept for the comparison with the chain that is read back from the saved text.
  for (TET* et : d->ETList) kinds.push_back(et->GetETType());
  EXPECT_EQ(kinds, (std::vector<int32_t>{etTC, etRV, etRC, etTC, etRC, etTC}));
  // The point on body 2 is taken off at the end of the chain. The flag marks that change of sign,
  // so the expression itself stays "a2" and is turned into -(a2) on saving.
  EXPECT_TRUE(d->ETList[5]->NegativizeTc);
  EXPECT_EQ(d->ETList[5]->TC()->GetCoordExpression(2), "a2");
  EXPECT_EQ(d->ETList[1]->Coord0(), 30);
  // constx=0.5 becomes a shift along the joint axis, which is z here.
  EXPECT_EQ(d->ETList[3]->TC()->NumVector.z, 0.5);
  j->Refresh();
  j->CalcRelativePosition(false, false);
  // Copies of the placement, to be compared with that of the joint read back.
  const TVector3 r = j->r12;
  const TMatrix3 a = j->A12;

  // saved as a general joint whose last translation is written negated
  const std::string saved = model.SaveToString();
  EXPECT_NE(saved.find("type=comm; "), std::string::npos);
  EXPECT_NE(saved.find("  with et; type=tc; ex=-(0); ey=-(a2); "), std::string::npos) << saved;
  TQWMBSObject again(nullptr);
  // Identifiers belong to one model, so each model that reads a2 needs its own.
  again.IdentifierList->AddIdentifier("a2", 2.0, false, posLast, "");
  ASSERT_TRUE(again.ReadFromString(saved)) << JoinLinesCRLF(readErrors);
  auto* k = static_cast<TJoint*>(again.JointList[0]);
  EXPECT_EQ(k->Kind(), jkComm);
  // The kind is now the general one, yet the joint still has one coordinate and is recognised as
  // rotational from its chain.
  EXPECT_EQ(k->NDOF(), 1);
  EXPECT_TRUE(k->IsRotationalJoint());
  auto* g = k->GeneralData();
  ASSERT_EQ(g->ETList.Count(), 6);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(g->ETList[i]->GetETType(), kinds[static_cast<size_t>(i)]);
  k->Refresh();
  k->CalcRelativePosition(false, false);
  // Vectors and matrices of the model count their components from 1.
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_NEAR(k->r12(i), r(i), 1e-14);
    for (int32_t c = 1; c <= 3; ++c) EXPECT_NEAR(k->A12(i, c), a(i, c), 1e-14);
  }
  // and the general joint's text is stable from here on (its last
  // translation no longer leaves out the empty component)
  const std::string second = Text(k);
  // Saves the joint that was read back and reads it once more: from the second text on, saving and
  // reading must change nothing.
  TQWMBSObject third(nullptr);
  third.IdentifierList->AddIdentifier("a2", 2.0, false, posLast, "");
  ASSERT_TRUE(third.ReadFromString(again.SaveToString()));
  EXPECT_EQ(Text(third.JointList[0]), second);
  EXPECT_NE(second.find("  with et; type=tc; ex=-(0); ey=-(a2); ez=; "), std::string::npos) << second;
}

// ---- the kind table ----

TEST_F(JointsTest, KindWordsAndDataClasses) {
  // Word is what the model text holds and Written is what goes back into it. Rotational,
  // translational and six-coordinate joints are written as comm, since they are saved as general
  // joints.
  struct Case {
    const char* Word;
    int32_t Kind;
    const char* Written;
    bool HasData;
  };
  const Case cases[] = {
      {"rotat", jkRotat, "comm", true}, {"transl", jkTransl, "comm", true}, {"6dof", jk6Dof, "comm", true},
      {"comm", jkComm, "comm", true},   {"fict", jkFict, "fict", true},     {"rod", jkRod, "rod", true},
      {"convel", jkConVel, "convel", true}, {"cont", jkCont, "cont", false}, {"notype", jkNoType, "notype", false},
      {"matejoint", jkMate, "matejoint", true},
  };
  for (const Case& c : cases) {
    TQWMBSObject model(nullptr);
    // A joint on the stack is enough here; it needs the model but not a place in its list.
    TJoint j(&model);
    int32_t err = 0;
    // The return value tells whether the key belongs to the joint, and a bad value is reported
    // through err. That is why the misspelled "Rotat" below returns true and gives error 5.
    ASSERT_TRUE(j.ReadParameter("type", c.Word, err)) << c.Word;
    EXPECT_EQ(err, 0) << c.Word;
    EXPECT_EQ(j.Kind(), c.Kind) << c.Word;
    EXPECT_EQ(JointKindWord(j.Kind()), c.Written) << c.Word;
    EXPECT_EQ(j.JointData != nullptr, c.HasData) << c.Word;
    // The data point back to the joint that owns them, and joints of kind cont and notype have no
    // data at all.
    if (j.JointData) {
      EXPECT_EQ(j.JointData->jParent, &j);
    }
  }
  EXPECT_EQ(JointKindWord(8), "notype");
  // the words are compared exactly
  TJoint j(nullptr);
  int32_t err = 0;
  ASSERT_TRUE(j.ReadParameter("type", "Rotat", err));
  EXPECT_EQ(err, 5);
  EXPECT_EQ(j.Kind(), jkNoType);
  EXPECT_FALSE(j.JointData);
}

TEST_F(JointsTest, CoordinateAndConstraintCounts) {
  // Coordinates is the result of NDOF, which need not drop to 0 for a cut joint: the cut
  // translational joint still gives 1, the cut fictitious one gives 0.
  struct Case {
    int32_t Kind;
    bool Cut;
    int32_t Coordinates, CoordinatesUncut, Constraints;
  };
  const Case cases[] = {
      {jkRotat, false, 1, 1, 6}, {jkTransl, true, 1, 0, 6}, {jk6Dof, false, 6, 6, 6}, {jkComm, false, 0, 0, 6},
      {jkFict, false, 7, 7, 1},  {jkFict, true, 0, 0, 3},   {jkRod, false, 0, 0, 1},  {jkConVel, true, 0, 0, 3},
      {jkCont, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TQWMBSObject model(nullptr);
    TJoint j(&model);
    j.SetElementType(c.Kind);
    j.SetCutJoint(c.Cut);
    EXPECT_EQ(j.NDOF(), c.Coordinates) << c.Kind;
    // A cut joint adds no coordinates to the tree whatever its kind, so the column for the uncut
    // case is used for the others.
    EXPECT_EQ(j.GetCoordNumber(false), c.Cut ? 0 : c.CoordinatesUncut) << c.Kind;
    EXPECT_EQ(j.NContraints(), c.Constraints) << c.Kind;
  }
  // results: 3 per coordinate, 8 reactions unless there are six, 1 per law
  TQWMBSObject model(nullptr);
  TJoint six(&model);
  six.SetElementType(jk6Dof);
  six.Refresh();
  // Six coordinates with three results each give 18. With six free directions there are no
  // reactions to add.
  EXPECT_EQ(six.fNResults, 18);
  TJoint one(&model);
  one.SetElementType(jkRotat);
  // Gives the joint one force law, which adds one result to its count.
  static_cast<T1dofJoint*>(one.JointData.get())->jointForce()->SetForceType(sftLinear);
  one.Refresh();
  // Three results for one coordinate, eight reactions and one force make 12.
  EXPECT_EQ(one.fNResults, 12);
  std::vector<TResultVariableGroup> groups;
  one.ResultVariableList(groups);
  // The three groups follow the same split: coordinates, reactions and force laws.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].Items, (std::vector<std::string>{"q 1", "dq 1", "ddq 1"}));
  EXPECT_EQ(groups[1].Items.front(), "F (X)");
  EXPECT_EQ(groups[1].Items.back(), "M (ABS)");
  EXPECT_EQ(groups[2].Items, (std::vector<std::string>{"Force 1"}));
}

TEST_F(JointsTest, RemovalAndSimpleKinds) {
  TQWMBSObject model(nullptr);
  // six enabled coordinates without laws: a cut joint can be removed
  TJoint j(&model);
  // Simple kind 6 gives six coordinates. As long as the joint is uncut it may not be removed, but
  // once cut it restrains nothing.
  j.SetJointTypeSimple(6);
  EXPECT_FALSE(j.CanRemoveJoint());
  j.SetCutJoint(true);
  EXPECT_TRUE(j.CanRemoveJoint());
  EXPECT_FALSE(j.NeedConstraint());
  // A force law on the third coordinate makes the joint matter again, even though it is cut and
  // restrains nothing.
  j.GeneralData()->GetVariableET(2)->Var()->jointForce->SetForceType(sftLinear);
  EXPECT_FALSE(j.CanRemoveJoint());
  // simple kinds
  TJoint fixed(&model), ball(&model), universal(&model);
  // The simple kinds used here are 0 for a fixed joint, 3 for a universal one, 4 for a ball and 6
  // for six free coordinates.
  fixed.SetJointTypeSimple(0);
  EXPECT_TRUE(fixed.IsFixedJoint());
  EXPECT_EQ(fixed.NDOF(), 0);
  ball.SetJointTypeSimple(4);
  EXPECT_TRUE(ball.IsBallJoint());
  EXPECT_EQ(ball.NDOF(), 3);
  universal.SetJointTypeSimple(3);
  EXPECT_TRUE(universal.IsCardanJoint());
  // a constant translation between the two rotations is no Cardan joint
  auto* g = universal.GeneralData();
  // Goes in at place 1, between the two rotations. A shift of 1 along x there moves the axes
  // apart, so they no longer meet in one point.
  g->InsertET(1, etTC)->TC()->SetCoordExpression(1, "1");
  EXPECT_FALSE(universal.IsCardanJoint());
  // a cut fictitious joint with all translations free can be removed
  TJoint f(&model);
  f.SetElementType(jkFict);
  f.SetCutJoint(true);
  EXPECT_TRUE(f.CanRemoveJoint());
  // Locking a single translation makes the joint a real restraint, and it must stay.
  static_cast<TFictJoint*>(f.JointData.get())->TranslationsEnabled[0] = false;
  EXPECT_FALSE(f.CanRemoveJoint());
}

// ---- header statements ----

TEST_F(JointsTest, HeaderStatements) {
  TQWMBSObject model(nullptr);
  // Hands the joint to the list and returns a plain pointer, which lasts as long as the model
  // keeps the joint.
  auto add = [&]() {
    auto j = std::make_unique<TJoint>(&model);
    TJoint* p = j.get();
    model.JointList.Add(std::move(j));
    return p;
  };
  TJoint* j = add();
  j->SetElementType(jkComm);
  // A double quote would end the name in the text, so it is written as an apostrophe.
  j->SetName("a\"b");
  // So small a weight counts as none and is left out of the text. The 2e-10 below is written, so
  // the limit lies between the two.
  j->UserWeight = 1e-11;
  // No bodies were set, so bd1 and bd2 are missing too.
  EXPECT_EQ(Text(j), Lines({"with joint1; name=\"a'b\"; type=comm; ", "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; "}));
  j->UserWeight = 2e-10;
  EXPECT_NE(Text(j).find("weight=2E-10; "), std::string::npos) << Text(j);
  int32_t err = 0;
  // Here the return value is false: the statement is not taken for "false", while "TRUE" is taken
  // in any letter case.
  EXPECT_FALSE(j->ReadParameter("cut", "false", err));
  EXPECT_FALSE(j->GetCutJoint());
  EXPECT_TRUE(j->ReadParameter("cut", "TRUE", err));
  EXPECT_TRUE(j->GetCutJoint());
  EXPECT_TRUE(j->ReadParameter("weight", "-3", err));
  // The sign of the weight is dropped, so -3 is read as 3.
  EXPECT_EQ(j->UserWeight, 3);
  // One statement clears two flags, the one for deleting and the one for copying.
  EXPECT_TRUE(j->ReadParameter("candelete", "False", err));
  EXPECT_FALSE(j->CanDelete);
  EXPECT_FALSE(j->CanCopy);
  // a joint read without a name takes the number of joints
  for (int32_t i = 0; i < 3; ++i) add();
  // The joint from above and the three just added make four, so this is the last one and its name
  // becomes Joint4.
  TJoint* unnamed = model.JointList[3] ? static_cast<TJoint*>(model.JointList[3]) : nullptr;
  ASSERT_TRUE(unnamed->ReadFromString("type=comm;"));
  EXPECT_EQ(unnamed->GetName(), "Joint4");
}

// ---- elementary transformations ----

TEST_F(JointsTest, TransformationNamesAndStatements) {
  TQWMBSObject model(nullptr);
  // Axis serves as the coordinates of the translation for kind etTC, which has no axis.
  struct Case {
    int32_t Kind;
    TVector3 Axis;
    bool Enabled;
    const char* Name;
  };
  // The letter of the axis is added when a single component is nonzero, whatever its sign or
  // length: {0, -3, 0} gives y and even 1e-11 gives x. Two components or none give no letter, and
  // (-) marks a disabled transformation.
  const Case cases[] = {
      {etRV, {0, 0, 2}, true, "RVz"}, {etRV, {1, 1, 0}, true, "RV"},   {etTC, {1, 0, 0}, false, "TCx(-)"},
      {etTT, {0, -3, 0}, true, "TTy"}, {etRC, {0, 0, 0}, true, "RC"},   {etTV, {1e-11, 0, 0}, true, "TVx"},
  };
  for (const Case& c : cases) {
    TET et(&model);
    et.SetETType(c.Kind);
    // A constant translation holds three expressions and no axis, so its components are set one at
    // a time as text.
    if (c.Kind == etTC)
      for (int32_t i = 1; i <= 3; ++i) et.TC()->SetCoordExpression(i, FloatToStrShort(c.Axis(i)));
    else
      et.SetAxis(c.Axis);
    et.SetEnabled(c.Enabled);
    EXPECT_EQ(et.GetETName(), c.Name);
    EXPECT_EQ(et.GetName(), c.Name);
  }
  TET none(&model);
  EXPECT_EQ(none.GetETName(), "No type");
  std::vector<std::string> lines;
  // Without a kind there is nothing to write, not even an opening line.
  none.Save(lines);
  EXPECT_TRUE(lines.empty());

  // reading: kinds in any letter case, only "true" enables, an unknown kind is error 4
  TET et(&model);
  int32_t err = 0;
  // The kind word is given in capitals, while saved texts have it in small letters.
  ASSERT_TRUE(et.ReadParameter("type", "TV", err));
  EXPECT_EQ(et.GetETType(), etTV);
  EXPECT_EQ(et.Axis().x, 0);  // a new axis kind starts without an axis
  ASSERT_TRUE(et.ReadParameter("enabled", "True", err));
  EXPECT_FALSE(et.GetEnabled());
  ASSERT_TRUE(et.ReadParameter("type", "xx", err));
  EXPECT_EQ(err, 4);
  // The unknown word leaves the kind as it was.
  EXPECT_EQ(et.GetETType(), etTV);
  err = 0;
  ASSERT_TRUE(et.ReadParameter("linear", "FALSE", err));
  EXPECT_FALSE(et.CanLinear);
  // a translation marked negated leaves out its empty components
  TET tc(&model);
  tc.SetETType(etTC);
  // Component 2 is never set and so is left out of the saved line. Component 3 holds the text "0",
  // which is not empty, and appears as -(0).
  tc.TC()->SetCoordExpression(1, "a");
  tc.TC()->SetCoordExpression(3, "0");
  tc.NegativizeTc = true;
  EXPECT_EQ(Text(&tc), Lines({"  with et; type=tc; ex=-(a); ez=-(0); "}));
  // only a coordinate becomes time-given
  tc.ConvertToTimeFunction("t");
  // A constant translation has no coordinate that a time function could replace, so the call
  // leaves it alone.
  EXPECT_EQ(tc.GetETType(), etTC);
  TET rv(&model);
  rv.SetETType(etRV);
  rv.SetAxis({0, 1, 0});
  // The rotation keeps its axis and changes its kind from etRV to etRT, with the text as its time
  // function.
  rv.ConvertToTimeFunction("2*t");
  EXPECT_EQ(rv.GetETType(), etRT);
  EXPECT_EQ(rv.Axis().y, 1);
  EXPECT_EQ(rv.Time()->TimeFunction->sExpression, "2*t");
}

// Puts several mistakes into one joint and expects a message for each, which shows that a check
// does not stop at the first problem.
TEST_F(JointsTest, TransformationChecks) {
  TQWMBSObject model(nullptr);
  TJoint j(&model);
  j.SetElementType(jkComm);
  j.SetBody1(BaseBody.get());
  auto* g = j.GeneralData();
  g->AppendET(etRV)->SetAxis({0, 0, 1});
  // A second rotation about the same axis right after the first gives the "same axis" message.
  g->AppendET(etRV)->SetAxis({0, 0, 1});
  g->AppendET(etTV)->SetAxis({0, 0, 0});
  // Added to the list directly, because AppendET asks for a kind and this one must have none.
  g->ETList.Add(std::make_unique<TET>(&model));
  TProblemList errors;
  // The name passed in starts each message, and the element passed last is stored with it, so a
  // listed problem can be traced to its joint.
  j.Verify(errors, "J", &j);
  const std::string texts = ProblemTexts(errors);
  EXPECT_NE(texts.find("Error: J - no body 2|"), std::string::npos) << texts;
  EXPECT_NE(texts.find("Error: J - same axis|"), std::string::npos) << texts;
  EXPECT_NE(texts.find("Error: J - zero axis|"), std::string::npos) << texts;
  EXPECT_NE(texts.find("Error: J - no kind|"), std::string::npos) << texts;
  for (const auto& p : errors) EXPECT_EQ(p.Element, &j);
  // a joint without data
  TJoint none(&model);
  errors.clear();
  none.Verify(errors, "N", &none);
  EXPECT_NE(ProblemTexts(errors).find("Error: N - no data|"), std::string::npos);
}

// What counts as empty is decided by the text and not by the value: "0", " 0" and an empty text
// are, "0.0" is not. Of the four transformations the first translation and the rotation by 0 go,
// and two remain.
TEST_F(JointsTest, RemoveEmptyTransformations) {
  TQWMBSObject model(nullptr);
  TGeneralizedJoint g(&model);
  // Adds a constant translation with three texts given as they stand.
  auto tc = [&](const char* x, const char* y, const char* z) {
    TET* et = g.AppendET(etTC);
    et->TC()->SetCoordExpression(1, x);
    et->TC()->SetCoordExpression(2, y);
    et->TC()->SetCoordExpression(3, z);
  };
  tc("0", " 0", "");
  tc("0.0", "0", "0");
  g.AppendET(etRC)->SetCoord0(0);
  g.AppendET(etRC)->SetCoord0(5);
  g.RemoveEmptyET();
  ASSERT_EQ(g.ETList.Count(), 2);
  EXPECT_EQ(g.ETList[0]->TC()->GetCoordExpression(1), "0.0");
  EXPECT_EQ(g.ETList[1]->Coord0(), 5);
}

// ---- the one-degree-of-freedom data ----

TEST_F(JointsTest, OneDofShapeAndTheTurnOntoTheAxis) {
  TQWMBSObject model(nullptr);
  TJoint rot(&model), tr(&model);
  rot.SetElementType(jkRotat);
  tr.SetElementType(jkTransl);
  auto* rd = static_cast<T1dofJoint*>(rot.JointData.get());
  auto* td = static_cast<T1dofJoint*>(tr.JointData.get());
  EXPECT_EQ(rd->ETList[1]->GetETType(), etRV);
  EXPECT_EQ(td->ETList[1]->GetETType(), etTV);
  // The first direction of a new rotational joint is x, while the second direction of a new
  // translational one is y.
  EXPECT_EQ(rd->JointVectors[0].x, 1);
  EXPECT_EQ(td->JointVectors[1].y, 1);
  // the rotation at position 4 turns e2 onto e1, for any pair of directions
  struct Case {
    TVector3 e1, e2;
  };
  // Opposite directions are the hard case, since their cross product is zero and gives no axis to
  // turn about. Equal directions need no turn. The rest are ordinary or oblique pairs.
  const Case cases[] = {
      {{0, 0, 1}, {0, 0, -1}}, {{1, 0, 0}, {1, 0, 0}},   {{0, 1, 0}, {1, 0, 0}},     {{0.6, 0.8, 0}, {-0.6, -0.8, 0}},
      {{1, 0, 0}, {-1, 0, 0}}, {{0, 0.6, 0.8}, {0, 1, 0}}, {{0.48, 0.6, 0.64}, {-0.48, -0.6, -0.64}},
  };
  for (const Case& c : cases) {
    rd->JointVectors[0] = c.e1;
    rd->JointVectors[1] = c.e2;
    // Changing JointVectors alone does not touch the chain; this call carries the directions into
    // the transformations.
    rd->JointModification();
    TET* turn = rd->ETList[4];
    const Eigen::Vector3d axis(turn->Axis().x, turn->Axis().y, turn->Axis().z);
    // The turn is worked out again with Eigen as an independent check. Coord0 is in degrees, and
    // the axis is normalized because its length need not be 1.
    const Eigen::Matrix3d r = Eigen::AngleAxisd(turn->Coord0() * kPi / 180, axis.normalized()).toRotationMatrix();
    const Eigen::Vector3d e1(c.e1.x, c.e1.y, c.e1.z), e2(c.e2.x, c.e2.y, c.e2.z);
    EXPECT_LT((r * e2 - e1).norm(), 1e-12) << c.e1.x << " " << c.e1.y << " " << c.e1.z;
  }
  // the named cases of the text form
  rd->JointVectors = {TVector3{0, 0, 1}, TVector3{0, 0, -1}};
  rd->JointModification();
  // A half turn is written with a fixed sign of angle and axis: -180 about -x for directions along
  // z.
  EXPECT_EQ(rd->ETList[4]->Coord0(), -180);
  EXPECT_EQ(rd->ETList[4]->Axis().x, -1);
  rd->JointVectors = {TVector3{1, 0, 0}, TVector3{1, 0, 0}};
  rd->JointModification();
  // For equal directions the turn is 0, but the axis must still not be zero, and z is used.
  EXPECT_EQ(rd->ETList[4]->Coord0(), 0);
  EXPECT_EQ(rd->ETList[4]->Axis().z, 1);
  // a rotational joint turned translational keeps its chain
  TET* first = rd->ETList[0];
  rot.SetElementType(jkTransl);
  // Switching between the two kinds with one coordinate keeps the data object and its chain, and
  // just the kind of the middle transformation changes. Pointers into the chain therefore stay
  // good.
  EXPECT_EQ(rot.JointData.get(), rd);
  EXPECT_EQ(rd->ETList[0], first);
  EXPECT_EQ(rd->ETList[1]->GetETType(), etTV);
  // time dependent
  rd->SetTimeDependent(true);
  // The coordinate is now given by time, so it has a time function in place of a force law.
  EXPECT_EQ(rd->ETList[1]->GetETType(), etTT);
  EXPECT_FALSE(rd->jointForce());
  ASSERT_TRUE(rd->TimeFunction());
}

// ---- six coordinates ----

TEST_F(JointsTest, SixCoordinateData) {
  TQWMBSObject model(nullptr);
  T6DofJoint d(&model);
  d.SetLocalGenJType(jk6Dof);
  ASSERT_EQ(d.ETList.Count(), 16);
  EXPECT_EQ(d.GetAnglesTypeIndex(), 0);
  EXPECT_EQ(d.PosIndex, 1);
  struct Case {
    const char* Value;
    int32_t Index;
    int32_t Axes[3];
  };
  // The angle sequence is found by its name in any letter case or by its three digits, with blanks
  // ignored. An unknown one such as 999 falls back to index 0, the Euler angles 3, 1, 3.
  const Case cases[] = {{"Cardan (123)", 1, {1, 2, 3}}, {"euler", 0, {3, 1, 3}}, {"999", 0, {3, 1, 3}},
                        {"3 2 1", 3, {3, 2, 1}},         {"cardan", 1, {1, 2, 3}}, {"232", 10, {2, 3, 2}}};
  for (const Case& c : cases) {
    int32_t err = 0;
    ASSERT_TRUE(d.ReadParameter("angles", c.Value, err));
    EXPECT_EQ(d.GetAnglesTypeIndex(), c.Index) << c.Value;
    // Variables 0 to 2 are the translations and 3 to 5 the rotations, so 3 + k is the rotation
    // number k of the sequence.
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(d.GetVariableET(3 + k)->Axis()(c.Axes[k]), 1) << c.Value;
  }
  // only the coordinates the block names are enabled
  TQWMBSObject m2(nullptr);
  TJoint j(&m2);
  j.SetElementType(jk6Dof);
  // The position number says where the point statements after it go. The -2 is out of range and
  // ends up as position 1, so p1x lands in Position[0], and position=0 leads back to the
  // coordinates.
  ASSERT_TRUE(j.JointData->ReadFromString("position=-2; p1x=1; position=0; x0=0.5; angle30=30;"));
  auto* sd = static_cast<T6DofJoint*>(j.JointData.get());
  EXPECT_EQ(sd->Position[0]->ro1(1), "1");
  std::vector<int32_t> enabled;
  for (int32_t k = 0; k < 6; ++k) enabled.push_back(sd->GetVariableET(k)->GetEnabled());
  // x0 enables variable 0 and angle30 enables variable 5. The four that the block does not mention
  // are disabled, which leaves two coordinates.
  EXPECT_EQ(enabled, (std::vector<int32_t>{1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(j.NDOF(), 2);
  int32_t err = 0;
  EXPECT_FALSE(sd->ReadParameter("p1y", "2", err));  // position 0 takes no position statement
  // the block as it is written, read back the same
  const std::string text = Text(sd);
  EXPECT_EQ(text, Lines({"  with jnt6dof; ", "  position=1;", "  p1x=1; p1y=; p1z=; p2x=; p2y=; p2z=; ",
                         "  position=2;", "  p1x=; p1y=; p1z=; p2x=; p2y=; p2z=; ", "  position=0;",
                         "  angles=Euler(313); ", "  x0= 5.E-1; ", "  angle30= 3.E1; "}));
  TJoint k(&m2);
  k.SetElementType(jk6Dof);
  // The opening line is cut off, because reading the data starts after it.
  ASSERT_TRUE(k.JointData->ReadFromString(text.substr(std::string("  with jnt6dof; \r\n").size())));
  EXPECT_EQ(Text(k.JointData.get()), text);
  // the frame of position 1 is the start of the chain
  k.Refresh();
  k.CalcRelativePosition(false, false);
  // The shift of 1 from position 1 and the coordinate x0 = 0.5 add up to 1.5.
  EXPECT_NEAR(k.r12.x, 1.5, 1e-15);
}

// A body can own a joint that places it relative to the base body. The joint is created while the
// body is read and is saved inside the body's block, so this test goes through the body and not
// through JointList.
TEST_F(JointsTest, BodyJointThroughTheService) {
  const std::string text = Model(Lines({"with body3; name=\"B3\"; jointbody=true; x=1; angz=90; "}));
  TQWMBSObject model(nullptr);
  ASSERT_TRUE(model.ReadFromString(text)) << JoinLinesCRLF(readErrors);
  // B1 and B2 from Model come first, so the body of interest is at place 2.
  TBody* b = model.BodyList[2];
  ASSERT_TRUE(b->BodyJoint);
  auto* j = static_cast<TJoint*>(b->BodyJoint.get());
  EXPECT_TRUE(j->JointOfBody);
  EXPECT_EQ(j->UserWeight, 10000);
  EXPECT_EQ(j->GetBody1(), BaseBody.get());
  EXPECT_EQ(j->GetBody2(), b);
  // The joint made for jointbody=true leaves the body all six coordinates.
  EXPECT_EQ(j->NDOF(), 6);
  b->SetPosition({1, 2, 3});
  EXPECT_NEAR(b->Position.y, 2, 1e-15);
  // The element in row 2 and column 1 is the sine of the angle about z, which is 1 at 90 degrees.
  // Moving the body has not changed its rotation.
  EXPECT_NEAR(b->Orientation(2, 1), 1, 1e-15);  // 90 degrees about z
  // the body's own block keeps the joint's data
  const std::string saved = b->SaveAsString();
  EXPECT_NE(saved.find("  with jnt6dof; \r\n"), std::string::npos) << saved;
  // The angz=90 of the body has become the third rotation of the joint.
  EXPECT_NE(saved.find("  angle30= 9.E1; \r\n"), std::string::npos) << saved;
  // read back into a body of another model: the same joint, the same text
  TQWMBSObject other(nullptr);
  auto copy = std::make_unique<TBody>(&other);
  TBody* c = copy.get();
  other.BodyList.Add(std::move(copy));
  const std::string prefix = "with body3; ";
  ASSERT_EQ(saved.substr(0, prefix.size()), prefix);
  // The opening words are removed first, as ReadFromString expects the statements that follow
  // them.
  ASSERT_TRUE(c->ReadFromString(saved.substr(prefix.size()))) << JoinLinesCRLF(readErrors);
  ASSERT_TRUE(c->BodyJoint);
  EXPECT_EQ(static_cast<TJoint*>(c->BodyJoint.get())->NDOF(), 6);
  // (the body's number is its place in that model)
  const std::string back = c->SaveAsString();
  // Compared from the first line break on, because the first line holds the body's number, which
  // is 3 in one model and 1 in the other.
  EXPECT_EQ(back.substr(back.find("\r\n")), saved.substr(saved.find("\r\n")));
  // a fixed body joint has no coordinates and reads back without any
  TQWMBSObject third(nullptr);
  ASSERT_TRUE(third.ReadFromString(Model(Lines({"with body3; name=\"F\"; jointbody=fixed; "}))));
  TBody* f = third.BodyList[2];
  const std::string fixedText = f->SaveAsString();
  // None of the six coordinates is enabled, so none may appear in the text; a written one would be
  // enabled again on reading.
  EXPECT_EQ(fixedText.find("x0="), std::string::npos) << fixedText;
  TQWMBSObject fourth(nullptr);
  ASSERT_TRUE(fourth.ReadFromString(Model(fixedText)));
  // Zero coordinates show that the fixed state survived the saving.
  EXPECT_EQ(static_cast<TJoint*>(fourth.BodyList[2]->BodyJoint.get())->NDOF(), 0);
}

// ---- fictitious, constant-velocity and rod data ----

TEST_F(JointsTest, FictitiousCoordinates) {
  TQWMBSObject model(nullptr);
  TFictJoint d(&model);
  int32_t err = 0;
  ASSERT_TRUE(d.ReadParameter("fixed", "xZ", err));
  // The letters may be in either case. Here y alone stays free, and with three rotations that
  // gives four degrees of freedom. CoordNumber gives five, because the rotation is described by
  // four Euler parameters.
  EXPECT_EQ(d.NDOF(), 4);
  EXPECT_EQ(d.CoordNumber(), 5);
  d.CutJoint = true;
  // In a cut joint the two locked translations count as constraints.
  EXPECT_EQ(d.ConstrNumber(), 2);
  d.CutJoint = false;
  ASSERT_TRUE(d.ReadParameter("fixed", "", err));
  // An empty value leaves the locks from the earlier statement as they were.
  EXPECT_EQ(d.NDOF(), 4);
  ASSERT_TRUE(d.ReadParameter("anything", "1", err));  // every key of the block is taken
  // numbered as counted: the free translation y, then e0..e3
  d.Coordinates = {1, 2, 3};
  // A turn of 90 degrees about z has the Euler parameters cos 45, 0, 0 and sin 45, so the first
  // and the last of them are both the square root of 0.5.
  d.SimEVector = {0, 0, 1};
  d.angle = 90;
  EXPECT_EQ(d.GetCoordinate(0), 2);
  EXPECT_NEAR(d.GetCoordinate(1), std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(d.GetCoordinate(4), std::sqrt(0.5), 1e-15);
  // all free: x, y, z, e0..e3
  TFictJoint all(&model);
  all.SimEVector = {0, 0, 1};
  all.angle = 90;
  EXPECT_NEAR(all.GetCoordinate(3), std::cos(kPi / 4), 1e-15);
  EXPECT_NEAR(all.GetCoordinate(6), std::sin(kPi / 4), 1e-15);
  // Euler parameters set back give the same rotation
  TFictJoint back(&model);
  // An oblique axis and an angle that is no special value, so that the four parameters all take
  // part.
  const Eigen::AngleAxisd aa(1.1, Eigen::Vector3d(0.3, -0.5, 0.8).normalized());
  const Eigen::Quaterniond q(aa);
  // The parameters arrive one by one and do not describe a rotation until the last is set. The
  // joint has to keep the parts without spoiling them on the way.
  back.SetCoordinate(3, q.w());
  back.SetCoordinate(4, q.x());
  back.SetCoordinate(5, q.y());
  back.SetCoordinate(6, q.z());
  const Eigen::Vector3d axis(back.SimEVector.x, back.SimEVector.y, back.SimEVector.z);
  // Compared as matrices, since an axis and an angle can describe the same rotation with both
  // signs reversed.
  const Eigen::Matrix3d r = Eigen::AngleAxisd(back.angle * kPi / 180, axis.normalized()).toRotationMatrix();
  EXPECT_LT((r - aa.toRotationMatrix()).norm(), 1e-12);
}

TEST_F(JointsTest, ConstantVelocityAndRodChecks) {
  TQWMBSObject model(nullptr);
  TJoint cv(&model);
  cv.SetElementType(jkConVel);
  auto* d = static_cast<TConVelJoint*>(cv.JointData.get());
  EXPECT_EQ(d->JointVectors[0].y, -1);
  EXPECT_EQ(d->JointVectors[1].y, 1);
  // A shaft without a direction has to be caught by the check.
  d->JointVectors[1] = {0, 0, 0};
  TProblemList errors;
  cv.Verify(errors, "CV", &cv);
  EXPECT_NE(ProblemTexts(errors).find("Error: CV - zero shaft|"), std::string::npos) << ProblemTexts(errors);

  TJoint rod(&model);
  rod.SetElementType(jkRod);
  auto* r = static_cast<TRodJoint*>(rod.JointData.get());
  int32_t err = 0;
  ASSERT_TRUE(r->ReadParameter("function", "2+t", err));
  EXPECT_EQ(err, 0);
  // The keys function and length treat a faulty formula differently. Both give error 12, but
  // function keeps the old text "2+t", while length stores the new one.
  ASSERT_TRUE(r->ReadParameter("function", "2+(", err));
  EXPECT_EQ(err, 12);
  EXPECT_EQ(r->TimeFunction->sExpression, "2+t");  // the bad text is not taken
  err = 0;
  ASSERT_TRUE(r->ReadParameter("length", "3*(", err));
  EXPECT_EQ(err, 12);
  EXPECT_EQ(r->TimeFunction->sExpression, "3*(");  // stored all the same
  // A text of blanks counts as an empty function.
  r->TimeFunction->sExpression = " ";
  errors.clear();
  rod.Verify(errors, "Rod", &rod);
  EXPECT_NE(ProblemTexts(errors).find("Error: Rod - empty function|"), std::string::npos) << ProblemTexts(errors);
  // a point text of the rod is the joint's too
  r->SetPointExpression(1, 2, "0.5");
  // The rod data and their joint share the point texts, so what is set on one is seen on the
  // other.
  EXPECT_EQ(rod.GetPointExpression(1, 2), "0.5");
}

// ---- copies and renaming ----

TEST_F(JointsTest, CopyAndRenaming) {
  TQWMBSObject model(nullptr);
  // With len = 2 the expression len*2 has the value 4, which the copy is checked for below.
  model.IdentifierList->AddIdentifier("len", 2.0, false, posLast, "");
  TJoint j(&model);
  j.SetName("J");
  j.SetElementType(jkComm);
  auto* g = j.GeneralData();
  g->AppendET(etTC)->TC()->SetCoordExpression(1, "len*2");
  TET* rt = g->AppendET(etRT);
  rt->SetAxis({0, 0, 1});
  rt->Time()->TimeFunction->sExpression = "len*t";
  j.UserWeight = 7;
  // The copy is a new joint owned by the caller and is not added to the model's list.
  auto copy = j.ElCopy();
  ASSERT_TRUE(copy);
  auto* c = static_cast<TJoint*>(copy.get());
  EXPECT_EQ(c->Kind(), jkComm);
  EXPECT_EQ(c->UserWeight, 7);
  ASSERT_EQ(c->GeneralData()->ETList.Count(), 2);
  EXPECT_EQ(c->GeneralData()->ETList[1]->Time()->TimeFunction->sExpression, "len*t");
  EXPECT_EQ(c->GeneralData()->ETList[0]->TC()->NumVector.x, 4);
  // the copy owns its own transformations
  EXPECT_NE(c->GeneralData()->ETList[0], g->ETList[0]);
  EXPECT_EQ(j.ReplaceIdent("len", "L"), 2);
  EXPECT_EQ(g->ETList[0]->TC()->GetCoordExpression(1), "L*2");
  EXPECT_EQ(rt->Time()->TimeFunction->sExpression, "L*t");
  // The old name in the copy shows that it holds its own time function and does not share that of
  // the original.
  EXPECT_EQ(c->GeneralData()->ETList[1]->Time()->TimeFunction->sExpression, "len*t");
  // a rotational joint made general keeps its placement
  TQWMBSObject m2(nullptr);
  TJoint r(&m2);
  r.SetElementType(jkRotat);
  auto* d = static_cast<T1dofJoint*>(r.JointData.get());
  d->SetPointExpression(1, 1, "1");
  d->SetPointExpression(2, 2, "2");
  d->SetCoordinate(40);
  // Carries the points into the chain; the general joint is built from that chain, so this must
  // come before the change of kind.
  d->JointModification();
  r.Refresh();
  r.CalcRelativePosition(false, false);
  // Saved by value, since r12 is calculated again after the conversion.
  const TVector3 before = r.r12;
  r.JointToGeneralized();
  EXPECT_EQ(r.Kind(), jkComm);
  r.Refresh();
  r.CalcRelativePosition(false, false);
  EXPECT_NEAR(r.r12.x, before.x, 1e-14);
  EXPECT_NEAR(r.r12.y, before.y, 1e-14);
  // Of the six transformations three are left: the translation to the point on body 1, the
  // rotation, and the one taking off the point on body 2.
  EXPECT_EQ(r.GeneralData()->ETList.Count(), 3);  // the empty constants are gone
}

// ---- the chains of symbolic positions ----

TEST_F(JointsTest, SymbolicPositionChainsAreJointTransformations) {
  // A symbolic position holds texts for a shift, three rotations and a second shift. It can hand
  // them out as a chain of joint transformations, which is compared here with the placement it
  // calculates itself.
  TQWMBSObject model(nullptr);
  model.IdentifierList->AddIdentifier("w", 10.0, false, posLast, "");
  TSymbolicPosition p(&model);
  p.ro1 = CoorStr{{"1", "0", "0"}};
  // The rotations go about z, x and y in that order.
  p.Axes = TPositionAxes{{3, 1, 2}};
  p.Angles = CoorStr{{"30", "-20", "15"}};
  p.ro2 = CoorStr{{"0.5", "-1", "2"}};
  // Calculates fPosition and fOrientation from the texts, the values the chain is measured
  // against.
  p.Refresh();
  // the forward chain places the frame, the reverse chain takes it back
  auto forward = p.GetETList(false);
  auto reverse = p.GetETList(true);
  // The first shift, three rotations and the second shift make five.
  ASSERT_EQ(forward->Count(), 5);
  TVector3 r{0, 0, 0};
  TMatrix3 a;
  Mat3Identity(a);
  // Apply adds one transformation to the placement in r and a, so the loop builds up the result
  // along the chain.
  for (TBasicElement* e : *forward) static_cast<TET*>(e)->Apply(r, a);
  EXPECT_NEAR(r.x, p.fPosition.x, 1e-14);
  EXPECT_NEAR(r.z, p.fPosition.z, 1e-14);
  EXPECT_TRUE(Mat3SameAs(a, p.fOrientation));
  // Goes on from where the forward chain ended, without resetting r and a, so a correct reverse
  // chain leads back to the origin and the unit matrix.
  for (TBasicElement* e : *reverse) static_cast<TET*>(e)->Apply(r, a);
  EXPECT_LT(std::fabs(r.x) + std::fabs(r.y) + std::fabs(r.z), 1e-14);
  TMatrix3 id;
  Mat3Identity(id);
  EXPECT_TRUE(Mat3SameAs(a, id));
  // an angle that is not a number: a rotation given by time
  p.Angles = CoorStr{{"w", "", ""}};
  auto timed = p.GetETList(false);
  // Place 1 is the first rotation, right after the shift.
  auto* rt = static_cast<TET*>(timed->Items(1));
  EXPECT_EQ(rt->GetETType(), etRT);
  EXPECT_EQ(rt->Axis().z, 1);
  // The angle is an expression in degrees and the time function needs radians. The brackets keep
  // an expression such as a sum together when it is multiplied.
  EXPECT_EQ(rt->Time()->TimeFunction->sExpression, "(w)*pi/180");
  // The angle left empty is no expression, so its rotation stays a constant.
  EXPECT_EQ(static_cast<TET*>(timed->Items(2))->GetETType(), etRC);
}

TEST_F(JointsTest, PlacedPositionTextsAreTheGeneralFormOfTwelveDigits) {
  TQWMBSObject model(nullptr);
  TSymbolicPosition p(&model);
  // integers, short decimals, long fractions, exponents and -0
  const double values[] = {0.0, -0.0, 1, -3, 0.1, 0.1 * 3, -2.5, 1e-4, 9.99e-5, 123456789012.0, 1234567890123.0,
                           1.0 / 3, -2e-7, 6.02e23, 1e15, 0.000123456789012345, 999999999999.5, 5e-324};
  for (double x : values) {
    p.SetPosition({x, -x, x * 7});
    // Adding 0.0 turns -0.0 into 0.0, so the expected text has no minus sign for zero.
    EXPECT_EQ(p.ro1(1), FloatToStrGeneral(x + 0.0, 12)) << x;
    EXPECT_EQ(p.ro1(2), FloatToStrGeneral(-x + 0.0, 12)) << x;
    EXPECT_EQ(p.ro1(3), FloatToStrGeneral(x * 7 + 0.0, 12)) << x;
    // A position set from numbers goes into the first shift, and the second stays empty.
    EXPECT_EQ(p.ro2(1), "");
  }
  // the angles of a turn about z, in degrees
  for (double deg : {0.0, 30.0, -45.0, 90.0, 1e-9, 100.0 / 3}) {
    const Eigen::Matrix3d r = Eigen::AngleAxisd(deg * std::numbers::pi / 180, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    TMatrix3 m;
    // Eigen counts rows and columns from 0 and the model's matrix from 1.
    for (int32_t i = 1; i <= 3; ++i)
      for (int32_t k = 1; k <= 3; ++k) m(i, k) = r(i - 1, k - 1);
    p.SetOrientation(m);
    p.Refresh();
    // the texts read back as the turn, and are the general form of what they read
    for (int32_t i = 1; i <= 3; ++i) {
      double a = 0;
      ASSERT_TRUE(TryStrToFloat(p.Angles(i), a)) << p.Angles(i);
      // Reading a text and writing it again must give the same text, so saving an angle repeatedly
      // cannot make it drift.
      EXPECT_EQ(p.Angles(i), FloatToStrGeneral(a + 0.0, 12));
    }
    EXPECT_TRUE(Mat3SameAs(p.fOrientation, m)) << deg;
  }
}

// ---- bad input ----

TEST_F(JointsTest, BadInputIsReportedAndTheRestKept) {
  // Name picks the extra checks for a case, and ReadOK is the expected result of reading the whole
  // model.
  struct Case {
    const char* Name;
    std::string Joint;
    bool ReadOK;
  };
  const Case cases[] = {
      // an unknown kind word: error 5, a joint without data
      {"kind", Lines({"with joint1; name=\"X\"; type=hinge; bd1=\"B1\"; bd2=\"B2\"; "}), false},
      // a body that does not exist: the joint has no body 2
      {"body", Lines({"with joint1; name=\"X\"; type=comm; bd1=\"B1\"; bd2=\"Nobody\"; "}), true},
      // a malformed axis of a transformation
      {"axis", Lines({"with joint1; name=\"X\"; type=comm; bd1=\"B1\"; bd2=\"B2\"; ",
                      "  with et; type=rv; ex=1,0; ey=0; ez=0; coord0=0; "}),
       false},
      // a mate block with a key its data does not know
      {"mate", Lines({"with joint1; name=\"X\"; type=matejoint; bd1=\"B1\"; bd2=\"B2\"; ", "  with matejoint;",
                      "  type=1;"}),
       false},
  };
  // A sound joint behind the faulty one, to show whether reading went on.
  const std::string after = Lines({"with joint2; name=\"Next\"; type=comm; bd1=\"B1\"; bd2=\"B2\"; "});
  for (const Case& c : cases) {
    // The list belongs to the fixture and would otherwise carry errors over from the case before.
    readErrors.clear();
    TQWMBSObject model(nullptr);
    const bool ok = model.ReadFromString(Model(c.Joint + after));
    EXPECT_EQ(ok, c.ReadOK) << c.Name << JoinLinesCRLF(readErrors);
    if (!c.ReadOK) {
      EXPECT_FALSE(readErrors.empty()) << c.Name;
    }
    // the bodies are there, and the joint read
    ASSERT_EQ(model.BodyList.Count(), 2) << c.Name;
    // At least one joint and not exactly two, because in the mate case the reading ends before the
    // second.
    ASSERT_GE(model.JointList.Count(), 1) << c.Name;
    auto* j = static_cast<TJoint*>(model.JointList[0]);
    EXPECT_EQ(j->GetName(), "X") << c.Name;
    // a statement with a bad value is reported and the reading goes on; a
    // block that no object owns ends the reading there
    if (std::string(c.Name) != "mate") {
      ASSERT_EQ(model.JointList.Count(), 2) << c.Name;
      EXPECT_EQ(model.JointList[1]->GetName(), "Next") << c.Name;
    }
    TProblemList errors;
    j->Verify(errors, "X", j);
    if (std::string(c.Name) == "kind") {
      EXPECT_EQ(j->Kind(), jkNoType);
      EXPECT_NE(ProblemTexts(errors).find("Error: X - no data|"), std::string::npos);
      // Error 5, the one for an unknown kind word, is also reported while reading and not just by
      // the check afterwards.
      EXPECT_NE(JoinLinesCRLF(readErrors).find("5 "), std::string::npos) << JoinLinesCRLF(readErrors);
    }
    if (std::string(c.Name) == "body") {
      // An unknown body name passes the reading without a failure. It comes to light in the check,
      // as a missing body 2.
      EXPECT_FALSE(j->GetBody2());
      EXPECT_NE(ProblemTexts(errors).find("Error: X - no body 2|"), std::string::npos) << ProblemTexts(errors);
      ASSERT_EQ(model.JointList.Count(), 2);
      EXPECT_EQ(model.JointList[1]->GetName(), "Next");
    }
  }
}


// ---- checks that concern the bodies and the model ----

TEST_F(JointsTest, ChecksOfGroundFixingAndLinearEquations) {
  // The body Fixed is already tied to the ground by its own joint. J and K tie it down again, one
  // with the ground as body 1 and the other with it as body 2.
  const std::string text = Model(Lines({"with body3; name=\"Fixed\"; jointbody=fixed; ",
                                        "with joint1; name=\"J\"; type=comm; bd1=\"Base0\"; bd2=\"Fixed\"; ",
                                        "with joint2; name=\"K\"; type=comm; bd1=\"Fixed\"; bd2=\"Base0\"; ",
                                        "with joint3; name=\"F\"; type=fict; bd1=\"Base0\"; bd2=\"B1\"; ",
                                        "  with fict; "}));
  TQWMBSObject model(nullptr);
  ASSERT_TRUE(model.ReadFromString(text)) << JoinLinesCRLF(readErrors);
  ASSERT_EQ(model.JointList.Count(), 3);
  for (int32_t i = 0; i < 2; ++i) {
    TProblemList errors;
    model.JointList[i]->Verify(errors, model.JointList[i]->GetName(), model.JointList[i]);
    EXPECT_NE(ProblemTexts(errors).find(" - Fixed fixed twice|"), std::string::npos) << ProblemTexts(errors);
  }
  TProblemList errors;
  model.JointList[2]->Verify(errors, "F", model.JointList[2]);
  // With the model's initial kind of equations a fictitious joint is no problem. The empty list
  // also lets the exact comparison below work.
  EXPECT_EQ(ProblemTexts(errors), "");
  // With linear equations the same joint becomes an error, though nothing in the joint has
  // changed.
  model.EquationType = etLinear;
  model.JointList[2]->Verify(errors, "F", model.JointList[2]);
  EXPECT_EQ(ProblemTexts(errors), "Error: F - linear equations|");
}

// ---- transformations from a point and its frame ----

TEST_F(JointsTest, TransformationsFromAnOrientedPoint) {
  TQWMBSObject model(nullptr);
  TQW3dOrientedPoint p(&model);
  p.SetCoordExpression(1, "0.5");
  p.SetCoordExpression(2, "-1");
  p.SetCoordExpression(3, "2");
  // Three rotations about z, x and y, by 30, -50 and 20 degrees.
  p.SetAxis(1, 3);
  p.SetAngle(1, 30);
  p.SetAxis(2, 1);
  p.SetAngle(2, -50);
  p.SetAxis(3, 2);
  p.SetAngle(3, 20);
  // Fills the point's Orientation, which the chain is compared with below.
  p.CalcOrientation();
  for (bool ex : {false, true}) {
    TGeneralizedJoint g(&model);
    // The rotation marks the middle: a call with true puts its constants in front of it, a call
    // with false behind it.
    g.AppendET(etRV)->SetAxis({0, 0, 1});
    if (ex) {
      g.GetPositionFromPointEx(&p, true);
      g.GetPositionFromPointEx(&p, false);
    } else {
      g.GetPositionFromPoint(&p, true);
      g.GetPositionFromPoint(&p, false);
    }
    // the constants in front place the frame of the point
    TVector3 r{0, 0, 0};
    TMatrix3 a;
    Mat3Identity(a);
    int32_t i = 0;
    // Stops at the variable rotation, which is what the loop needs in order to end, and leaves i
    // there.
    for (; g.ETList[i]->GetETType() != etRV; ++i) g.ETList[i]->Apply(r, a);
    EXPECT_TRUE(Mat3SameAs(a, p.Orientation)) << ex;
    EXPECT_NEAR(r.x, 0.5, 1e-15);
    EXPECT_NEAR(r.z, 2, 1e-15);
    // those behind undo them
    for (++i; i < g.ETList.Count(); ++i) g.ETList[i]->Apply(r, a);
    EXPECT_LT(std::fabs(r.x) + std::fabs(r.y) + std::fabs(r.z), 1e-14) << ex;
    TMatrix3 id;
    Mat3Identity(id);
    EXPECT_TRUE(Mat3SameAs(a, id)) << ex;
  }
}

// ---- force laws of the coordinates ----

TEST_F(JointsTest, ForceLawsOfTheCoordinates) {
  TQWMBSObject model(nullptr);
  model.IdentifierList->AddIdentifier("c", 3.0, false, posLast, "");
  TJoint j(&model);
  j.SetName("J");
  j.SetElementType(jkComm);
  auto* g = j.GeneralData();
  // A constant in front of the two coordinates, so that the place in the chain and the number of
  // the coordinate differ.
  g->AppendET(etTC);
  TET* a = g->AppendET(etTV);
  TET* b = g->AppendET(etRV);
  a->Var()->jointForce->SetForceType(sftLinear);
  int32_t err = 0;
  // The transformation passes statements it gets on to its force law, which here takes k as the
  // stiffness text.
  ASSERT_TRUE(a->ReadParameter("k", "2*c", err));
  b->Var()->jointForce->SetForceType(sftForceList);
  TNamedList list;
  j.AddScalarFrc(list);
  ASSERT_EQ(list.size(), 1u);  // the empty list of b has no items
  // The law of the first coordinate is number 2, because the constant translation in front of it
  // is counted as well.
  EXPECT_EQ(list[0].Text, "J.force2");
  // The entry refers to the force held by the coordinate and not to a copy, so the same pointer
  // can be used to remove it.
  EXPECT_EQ(list[0].Object, a->Var()->jointForce->Force.get());
  // renaming reaches the law of a coordinate
  EXPECT_EQ(j.ReplaceIdent("c", "cc"), 1);
  EXPECT_NE(Text(a->Var()->jointForce.get()).find("k=2*cc; "), std::string::npos) << Text(a->Var()->jointForce.get());
  // a removed law leaves the coordinate without one (the list is still a law)
  EXPECT_EQ(j.JointForceCount(), 2);
  // The law is named by its force object. Its coordinate stays in the chain and falls back to
  // having no law.
  j.RemoveScalarFrc(a->Var()->jointForce->Force.get());
  EXPECT_EQ(a->Var()->jointForce->GetForceType(), sftNone);
  EXPECT_EQ(j.JointForceCount(), 1);
}

TEST_F(JointsTest, DroppedJointsTakeTheirPlacement) {
  TQWMBSObject model(nullptr);
  // Adds a body at a given place. Both the current and the initial placement are set, so they
  // agree whichever of them is used.
  auto body = [&](const char* name, TVector3 at) {
    auto b = std::make_unique<TBody>(&model);
    b->SetName(name);
    b->Position = at;
    b->Orientation0 = b->Orientation;
    b->Position0 = at;
    TBody* p = b.get();
    model.BodyList.Add(std::move(b));
    return p;
  };
  TBody* a = body("A", {0, 0, 0});
  TBody* b = body("B", {1.0 / 3, 2, -0.125});
  // a general joint: one constant translation between the bodies, as they stand
  TJoint j(&model);
  j.SetElementType(jkComm);
  j.SetBody1(a);
  j.SetBody2(b);
  // Takes the placement from where the bodies stand and stores it in the joint, so that the joint
  // does not move them.
  j.RefreshFromDrop();
  EXPECT_FALSE(j.CanCut);
  auto* g = j.GeneralData();
  ASSERT_EQ(g->ETList.Count(), 1);
  // The tolerance leaves room for a coordinate that is kept as text, in which 1/3 is cut to a
  // limited number of digits.
  EXPECT_NEAR(g->ETList[0]->TC()->NumVector.x, 1.0 / 3, 1e-12);
  EXPECT_EQ(g->ETList[0]->TC()->GetCoordExpression(3), "-0.125");
  // a rod: its length is the distance of the attachment points
  TJoint r(&model);
  r.SetElementType(jkRod);
  r.SetBody1(a);
  r.SetBody2(b);
  // The point at x = 1 on body A changes the rod's vector to (1/3 - 1, 2, -0.125). The squares are
  // 4/9, 4 and 0.015625, which gives a length of about 2.112.
  r.SetPointExpression(1, 1, "1");
  r.RefreshFromDrop();
  auto* rd = static_cast<TRodJoint*>(r.JointData.get());
  EXPECT_EQ(rd->GetPointExpression(1, 1), "1");
  // The length is stored as the text of a constant function, so it has to be converted to a number
  // for the comparison.
  EXPECT_NEAR(std::stod(rd->TimeFunction->sExpression), std::sqrt(4.0 / 9 + 4 + 0.015625), 1e-5);
}

TEST_F(JointsTest, TimeDependentOneDofBlock) {
  TQWMBSObject model(nullptr);
  TJoint j(&model);
  j.SetElementType(jkTransl);
  // The key x(t) supplies the function. It needs tfunc = true, which turns the coordinate into a
  // time-given translation and so gives it a function to fill.
  ASSERT_TRUE(j.JointData->ReadFromString(
      "tfunc = true; canlinear = false; e1x=0; e1y=0; e1z=1; e2x=0; e2y=0; e2z=1; x(t)=0.5*t; "));
  auto* d = static_cast<T1dofJoint*>(j.JointData.get());
  EXPECT_TRUE(d->GetTimeDependent());
  EXPECT_FALSE(d->GetCanLinear());
  EXPECT_EQ(d->ETList[1]->GetETType(), etTT);
  EXPECT_EQ(d->ETList[1]->Axis().z, 1);
  EXPECT_EQ(d->TimeFunction()->sExpression, "0.5*t");
  // A time-given translation is no degree of freedom, but it is still an enabled variable, and the
  // joint still counts as prismatic.
  EXPECT_EQ(j.NDOF(), 0);
  EXPECT_EQ(j.ETEnabledVariableCount(), 1);
  EXPECT_TRUE(j.IsPrismaticJoint());
  // its own block, read back the same
  const std::string text = Text(d);
  EXPECT_EQ(text.substr(0, 40), "  with jnt1dof; tfunc = true; canlinear ");
  TJoint k(&model);
  k.SetElementType(jkTransl);
  // In this block the first statements share a line with the opening words, so those words are
  // removed without a line break.
  ASSERT_TRUE(k.JointData->ReadFromString(text.substr(std::string("  with jnt1dof; ").size())));
  EXPECT_EQ(Text(k.JointData.get()), text);
}

TEST_F(JointsTest, WheelJointAndTreeQuestions) {
  TQWMBSObject model(nullptr);
  auto add = [&](const char* name) {
    auto b = std::make_unique<TBody>(&model);
    b->SetName(name);
    TBody* p = b.get();
    model.BodyList.Add(std::move(b));
    return p;
  };
  TBody* carrier = add("Axle");
  TBody* wheel = add("Wheel");
  auto point = std::make_unique<TQW3DPoint>(&model);
  // The carrier of the point becomes body 1 of the wheel joint.
  point->SetParent(carrier);
  point->SetCoordExpression(1, "0.5");
  point->SetCoordExpression(2, "0");
  point->SetCoordExpression(3, "0");
  // Makes a rotational joint between the carrier and the wheel, with its axis along y, and adds it
  // to the model. The joint is named after the wheel with a j in front.
  ASSERT_TRUE(CreateWheelJoint(*wheel, *point, {0, 1, 0}));
  ASSERT_EQ(model.JointList.Count(), 1);
  auto* j = static_cast<TJoint*>(model.JointList[0]);
  EXPECT_EQ(j->GetName(), "jWheel");
  EXPECT_EQ(j->Kind(), jkRotat);
  EXPECT_EQ(JointBody1(j), carrier);
  EXPECT_EQ(JointBody2(j), wheel);
  EXPECT_EQ(JointNDOF(j), 1);
  auto* d = static_cast<T1dofJoint*>(j->JointData.get());
  EXPECT_EQ(d->ETList[1]->Axis().y, 1);
  EXPECT_EQ(d->ETList[0]->TC()->GetCoordExpression(1), "0.5");
  // the drag chain reaches the coordinate
  std::vector<TDragCoordinate> coordinates;
  AppendJointCoordinates(j, coordinates);
  ASSERT_EQ(coordinates.size(), 1u);
  // Setting the drag coordinate writes straight into the rotation of the joint, so the list must
  // not be used after the joint is gone.
  coordinates[0].Set(12);
  EXPECT_EQ(d->ETList[1]->Coord0(), 12);
  // tree questions: correct only when both bodies are placed
  EXPECT_FALSE(j->Correct());
  // Stands for the joint that places the carrier; that it is there is enough for the question, and
  // its own content plays no part.
  TBasicElement carrierJoint(nullptr);
  carrier->AdjustedJoint = &carrierJoint;
  // The wheel is placed by the joint under test and the carrier by another one, so both ends now
  // have a place in the tree.
  wheel->AdjustedJoint = j;
  EXPECT_TRUE(j->Correct());
  EXPECT_FALSE(j->NeedConstraint());
  j->SetCutJoint(true);
  // Once the joint is cut it no longer places the wheel through its coordinate and has to be kept
  // closed by constraints. For the same reason it cannot be removed.
  EXPECT_TRUE(j->NeedConstraint());
  EXPECT_TRUE(IsCutJoint(j));
  EXPECT_FALSE(j->CanRemoveJoint());
  // a point on no body makes no joint
  TQW3DPoint loose(&model);
  // The point has no parent, so there is no body 1 to join the wheel to.
  EXPECT_FALSE(CreateWheelJoint(*wheel, loose, {0, 1, 0}));
}

}  // namespace
}  // namespace qw
