// The kinematic tree (ties, rods, directions, joints that must not be cut,
// user weights, the method suggestion), the placement of bodies down the
// tree against Eigen, and the ground body, body joints and fixation file.
#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <filesystem>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "model/forces/sfrc_element.h"
#include "tests/common/test_util.h"
#include "tree_test_fixture.h"

namespace qw::testing_tree {
namespace {

using Vec = Eigen::Vector3d;
using Mat = Eigen::Matrix3d;
Vec V(const TVector3& v) { return {v.x, v.y, v.z}; }
Mat M(const TMatrix3& m) {
  Mat r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = m(i + 1, j + 1);
  return r;
}
Mat Rot(double deg, const Vec& axis) { return Eigen::AngleAxisd(deg * kPi / 180.0, axis.normalized()).toRotationMatrix(); }

using KinematicTreeTest = TreeModelTest;

TEST_F(KinematicTreeTest, TiesAttachInListOrderAndTheJointBetweenStaysCut) {
  TBody* a = Body("A");
  TBody* b = Body("B");
  TJoint* ja = Revolute(BaseBody.get(), a);
  TJoint* jb = Revolute(BaseBody.get(), b);
  TJoint* jab = Revolute(a, b);
  Rebuild();
  const TTreeSearch tree = Tree();
  for (TBody* x : {a, b}) {
    EXPECT_TRUE(x->InTree());
    EXPECT_DOUBLE_EQ(tree.Label(x), 1.001);
    EXPECT_EQ(tree.Pred(x), BaseBody.get());
  }
  EXPECT_EQ(a->AdjustedJoint, ja);
  EXPECT_EQ(b->AdjustedJoint, jb);
  EXPECT_FALSE(ja->GetCutJoint());
  EXPECT_FALSE(jb->GetCutJoint());
  EXPECT_TRUE(jab->GetCutJoint());
  EXPECT_DOUBLE_EQ(model->MaxWeight, 1.001);
  // the base body's joint list lives only while the tree is built
  EXPECT_TRUE(BaseBody->ConnectedJoints.empty());
  EXPECT_EQ(b->ConnectedJoints, (std::vector<TBasicElement*>{jb, jab}));
}

// The labels of the tree are shortest-path distances from the base body:
// checked against a plain Dijkstra over the same weighted graph, for a
// chain, a branching tree and closed loops.
TEST_F(KinematicTreeTest, LabelsAreShortestPathDistances) {
  struct Link {
    int a, b;  // body numbers, 0 the base body
    double weight;
  };
  const std::vector<std::vector<Link>> graphs = {
      {{0, 1, 2}, {1, 2, 3}, {2, 3, 1.5}},                                           // chain
      {{0, 1, 1}, {1, 2, 4}, {1, 3, 2}, {3, 4, 0.5}, {0, 5, 7}},                      // tree
      {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {0, 3, 2.5}},                                 // four-bar loop
      {{0, 1, 5}, {0, 2, 1}, {2, 1, 1}, {1, 3, 1}, {2, 3, 4}, {3, 4, 2}, {0, 4, 9}},  // several loops
  };
  for (size_t g = 0; g < graphs.size(); ++g) {
    SCOPED_TRACE(g);
    SetUp();
    int n = 0;
    for (const Link& l : graphs[g]) n = std::max({n, l.a, l.b});
    std::vector<TBody*> bodies{BaseBody.get()};
    for (int i = 1; i <= n; ++i) bodies.push_back(Body("B" + std::to_string(i)));
    for (const Link& l : graphs[g]) Revolute(bodies[l.a], bodies[l.b])->UserWeight = l.weight;
    Rebuild();
    const TTreeSearch tree = Tree();
    // the independent distances
    std::vector<double> dist(n + 1, 1e300);
    std::vector<bool> done(n + 1, false);
    dist[0] = 0;
    for (int step = 0; step <= n; ++step) {
      int u = -1;
      for (int i = 0; i <= n; ++i)
        if (!done[i] && (u < 0 || dist[i] < dist[u])) u = i;
      done[u] = true;
      for (const Link& l : graphs[g]) {
        const int v = l.a == u ? l.b : l.b == u ? l.a : -1;
        if (v >= 0 && dist[u] + l.weight < dist[v]) dist[v] = dist[u] + l.weight;
      }
    }
    for (int i = 1; i <= n; ++i) {
      EXPECT_TRUE(bodies[i]->InTree()) << i;
      EXPECT_NEAR(tree.Label(bodies[i]), dist[i], 1e-12) << i;
      // the tree joint leads to the predecessor on a shortest path
      ASSERT_TRUE(tree.Pred(bodies[i])) << i;
      EXPECT_EQ(bodies[i]->PrevBody(), tree.Pred(bodies[i])) << i;
      auto* joint = dynamic_cast<TJoint*>(bodies[i]->AdjustedJoint);
      ASSERT_TRUE(joint) << i;
      EXPECT_FALSE(joint->GetCutJoint());
    }
    // a tree over n bodies has n tree joints; the others stay cut
    int uncut = 0;
    for (int32_t k = 0; k < model->JointList.Count(); ++k)
      if (!dynamic_cast<TJoint*>(model->JointList[k])->GetCutJoint()) ++uncut;
    EXPECT_EQ(uncut, n);
    TearDown();
  }
  SetUp();
}

TEST_F(KinematicTreeTest, JointWeightsAndCountsByKind) {
  struct Case {
    int32_t Kind;
    double UserWeight;
    double Weight;  // during the search (read before the finishing step)
    int32_t Degree, Constraints;
    bool TreeCapable;
  };
  const Case cases[] = {
      {jkRod, 0, 100, 0, 1, false},   {jkConVel, 0, 100, 0, 4, false}, {jkCont, 0, 100, 0, 0, false},
      {jkFict, 0, 6, 7, 0, true},     {jkFict, 2.5, 2.5, 7, 0, true},
  };
  for (const Case& c : cases) {
    model = std::make_unique<TQWMBSObject>(nullptr);
    TBody* a = Body("A");
    TJoint* j = Joint(c.Kind, BaseBody.get(), a);
    j->UserWeight = c.UserWeight;
    Rebuild();
    EXPECT_EQ(a->InTree(), c.TreeCapable) << c.Kind;
    EXPECT_EQ(j->GetCutJoint(), !c.TreeCapable) << c.Kind;
    EXPECT_EQ(j->n_cnstr, c.Constraints) << c.Kind;
    EXPECT_EQ(j->degree, c.Degree) << c.Kind;
    if (c.TreeCapable) EXPECT_DOUBLE_EQ(Tree().Label(a), c.Weight) << c.Kind;
    else EXPECT_DOUBLE_EQ(j->weight, c.Weight) << c.Kind;
  }
}

TEST_F(KinematicTreeTest, ARodNeverCarriesABodyIntoTheTree) {
  TBody* a = Body("A");
  TBody* c = Body("C");
  Revolute(BaseBody.get(), a);
  TJoint* rod = Joint(jkRod, a, c);
  Rebuild();
  EXPECT_TRUE(a->InTree());
  EXPECT_FALSE(c->InTree());
  EXPECT_DOUBLE_EQ(Tree().Label(c), 10000000.0);
  EXPECT_TRUE(rod->GetCutJoint());
  EXPECT_EQ(c->AdjustedJoint, nullptr);
}

TEST_F(KinematicTreeTest, OfTwoEqualJointsTheEarlierBecomesTheTreeJoint) {
  TBody* a = Body("A");
  TJoint* first = Revolute(BaseBody.get(), a);
  TJoint* second = Revolute(BaseBody.get(), a);
  Rebuild();
  EXPECT_EQ(a->AdjustedJoint, first);
  EXPECT_FALSE(first->GetCutJoint());
  EXPECT_TRUE(second->GetCutJoint());
  // a lighter one later in the list wins over the earlier one
  second->UserWeight = 0.5;
  Rebuild();
  EXPECT_EQ(a->AdjustedJoint, second);
}

TEST_F(KinematicTreeTest, UserWeightRulesTheSearchAndTreeJointsEndWeightless) {
  TBody* a = Body("A");
  TJoint* j = Revolute(BaseBody.get(), a);
  j->UserWeight = -3.0;
  Rebuild();
  EXPECT_DOUBLE_EQ(Tree().Label(a), 3.0);
  EXPECT_DOUBLE_EQ(j->weight, 0.0);
  EXPECT_EQ(j->degree, 1);
  EXPECT_EQ(j->gen_var, 1);
  EXPECT_EQ(j->n_cnstr, 6);
}

TEST_F(KinematicTreeTest, MethodSuggestionFromTheLargestLabel) {
  struct Case {
    double UserWeight;
    TEquationType Equations;
    int32_t Method;
  };
  const Case cases[] = {{10.0, etNonlinear, 0}, {10.5, etNonlinear, 2}, {10.5, etLinear, 0}, {2.0, etNonlinear, 0}};
  for (const Case& c : cases) {
    model = std::make_unique<TQWMBSObject>(nullptr);
    TBody* a = Body("A");
    Revolute(BaseBody.get(), a)->UserWeight = c.UserWeight;
    Rebuild();
    model->EquationType = c.Equations;
    EXPECT_EQ(model->SuggestGenerationMethod(), c.Method) << c.UserWeight;
  }
  // sixteen joints or more and no cut joint: articulated
  model = std::make_unique<TQWMBSObject>(nullptr);
  TBody* prev = BaseBody.get();
  for (int32_t i = 0; i < 16; ++i) {
    TBody* b = Body("B" + IntToStr(i));
    Revolute(prev, b);
    prev = b;
  }
  Rebuild();
  EXPECT_EQ(model->SuggestGenerationMethod(), 1);
  EXPECT_TRUE(model->CanArticulated());
  // a cut joint that cannot be removed rules it out
  Revolute(model->BodyList[0], model->BodyList[2]);
  Rebuild();
  EXPECT_FALSE(model->CanArticulated());
  EXPECT_EQ(model->SuggestGenerationMethod(), 2);
}

TEST_F(KinematicTreeTest, BodyJointsRestartTheLabelAtSix) {
  TBody* a = Body("A");
  TBody* b = Body("B");
  a->CreateBodyJoint();
  Revolute(a, b);
  Rebuild();
  EXPECT_EQ(a->AdjustedJoint, a->BodyJoint.get());
  const TTreeSearch tree = Tree();
  EXPECT_DOUBLE_EQ(tree.Label(a), 6.0);
  EXPECT_DOUBLE_EQ(tree.Label(b), 7.001);
  EXPECT_DOUBLE_EQ(model->MaxWeight, 7.001);
}

TEST_F(KinematicTreeTest, JointsThatMustNotBeCutPullTheirBodiesIn) {
  TBody* a = Body("A");
  TBody* b = Body("B");
  TBody* c = Body("C");
  TJoint* ja = Revolute(BaseBody.get(), a);
  TJoint* jb = Revolute(BaseBody.get(), b);
  // listed from B to A, heavy, not to be cut
  TJoint* jba = Revolute(b, a);
  jba->UserWeight = 50.0;
  jba->CanCut = false;
  TJoint* jbc = Revolute(b, c);
  Rebuild();
  EXPECT_EQ(a->AdjustedJoint, ja);
  EXPECT_EQ(b->AdjustedJoint, jba);
  EXPECT_FALSE(jba->GetCutJoint());
  EXPECT_EQ(jba->direction, -1);
  EXPECT_TRUE(jb->GetCutJoint());
  // a body beyond the pulled-in one is still reached
  EXPECT_TRUE(c->InTree());
  EXPECT_EQ(c->AdjustedJoint, jbc);
  EXPECT_DOUBLE_EQ(Tree().Label(c), 1.001 + 1.001);
}

TEST_F(KinematicTreeTest, PlacementDownTheTreeInBothDirections) {
  TBody* p = Body("P");
  TBody* c = Body("C");
  TBody* q = Body("Q");
  // base -> P forward; C -> P listed from the child; Q -> base listed from the child
  Chain(BaseBody.get(), p, {{etTC, {5, 0, 0}}, {etRV, {0, 0, 1}, 30}});
  TJoint* jcp = Chain(c, p, {{etTC, {1, 2, 3}}, {etRC, {1, 1, 0}, 40}, {etRV, {0, 1, 0}, 25}, {etTC, {0, 0.5, 0}}});
  TJoint* jqb = Chain(q, BaseBody.get(), {{etTC, {-2, 1, 0}}, {etRV, {1, 0, 0}, 60}});
  Rebuild();
  model->CalcSystemPosition(false);
  EXPECT_EQ(jcp->direction, -1);
  EXPECT_EQ(jqb->direction, -1);
  // the oracle: P = T(5,0,0) Rz(30); C composed with its chain gives P; Q with its chain gives the base
  const Mat rp = Rot(30, {0, 0, 1});
  EXPECT_TRUE(V(p->Position).isApprox(Vec(5, 0, 0), 1e-12));
  EXPECT_TRUE(M(p->Orientation).isApprox(rp, 1e-12));
  // a joint that the tree runs through backwards turns by its negated coordinate
  const Mat rcp = Rot(40, {1, 1, 0}) * Rot(-25, {0, 1, 0});
  const Vec dcp = Vec(1, 2, 3) + rcp * Vec(0, 0.5, 0);
  EXPECT_TRUE((M(c->Orientation) * rcp).isApprox(M(p->Orientation), 1e-12));
  EXPECT_TRUE((V(c->Position) + M(c->Orientation) * dcp).isApprox(V(p->Position), 1e-12));
  const Mat rq = Rot(-60, {1, 0, 0});
  EXPECT_TRUE((M(q->Orientation) * rq).isApprox(Mat::Identity(), 1e-12));
  EXPECT_LT((V(q->Position) + M(q->Orientation) * Vec(-2, 1, 0)).norm(), 1e-12);
  // not asked for the initial placement: Position0 stays
  EXPECT_LT(V(p->Position0).norm(), 1e-15);
  // the initial placement has every variable coordinate at zero and is kept in Position0
  model->CalcSystemPosition(true);
  EXPECT_TRUE(M(p->Orientation0).isApprox(Mat::Identity(), 1e-12));
  EXPECT_TRUE(V(p->Position0).isApprox(Vec(5, 0, 0), 1e-12));
  EXPECT_TRUE(M(p->Orientation).isApprox(M(p->Orientation0), 0));
}

// A chain far longer than the stack would allow to walk down by calls: each
// link one metre along x from the one before, the last at the chain's length.
TEST_F(KinematicTreeTest, ALongChainIsPlacedWholeDownToItsLastBody) {
  constexpr int32_t kLinks = 60000;
  TBody* previous = ChainAlongX(kLinks);
  model->CalcSystemPosition(true);
  EXPECT_EQ(previous->Position.x, kLinks);
  EXPECT_EQ(previous->Position0.x, kLinks);
  EXPECT_EQ(dynamic_cast<TBody*>(model->BodyList[kLinks / 2 - 1])->Position.x, kLinks / 2);
}

// The same length of chain joined by joints that must not be cut: each body
// pulls the next one into the tree at once, all the way down.
TEST_F(KinematicTreeTest, ALongChainOfUncuttableJointsIsPulledInWhole) {
  constexpr int32_t kLinks = 60000;
  TBody* previous = BaseBody.get();
  std::vector<TJoint*> joints;
  for (int32_t i = 1; i <= kLinks; ++i) {
    TBody* b = Body("L" + std::to_string(i));
    // every other joint listed from its child, so the tree runs through it backwards
    TJoint* j = i % 2 ? Chain(previous, b, {{etTC, {1, 0, 0}}}) : Chain(b, previous, {{etTC, {-1, 0, 0}}});
    j->CanCut = false;
    joints.push_back(j);
    previous = b;
  }
  Rebuild();
  for (int32_t i = 0; i < kLinks; ++i)
    if (joints[static_cast<size_t>(i)]->GetCutJoint() ||
        joints[static_cast<size_t>(i)]->direction != (i % 2 ? -1 : 1)) {
      ADD_FAILURE() << "joint " << i + 1 << " is not a tree joint in its direction";
      break;
    }
  EXPECT_TRUE(previous->InTree());
  EXPECT_EQ(previous->AdjustedJoint, joints.back());
  model->CalcSystemPosition(true);
  EXPECT_EQ(previous->Position.x, kLinks);
}

// A model with a base frame of its own: the children of the base body stand
// in that frame (the assembly's frames: tests/simulation/assembly_test.cpp).
TEST_F(KinematicTreeTest, ChildrenOfTheBaseBodyStandInTheModelsBaseFrame) {
  TBody* p = Body("P");
  TBody* c = Body("C");
  TBody* q = Body("Q");
  Chain(BaseBody.get(), p, {{etTC, {5, 0, 0}}, {etRV, {0, 0, 1}, 30}});
  Chain(p, c, {{etTC, {0, 2, 0}}, {etRV, {1, 0, 0}, 45}});
  TJoint* jqb = Chain(q, BaseBody.get(), {{etTC, {-2, 1, 0}}, {etRV, {1, 0, 0}, 60}});
  model->basePosition = {1, 2, 3};
  Mat3FromAxisAngle({0, 0, 1}, model->baseOrientation, kPi / 2);
  Rebuild();
  model->CalcSystemPosition(false);
  ASSERT_EQ(jqb->direction, -1);
  const Mat o = M(model->baseOrientation);
  const Vec x0(1, 2, 3);
  const Mat rp = o * Rot(30, {0, 0, 1});
  const Vec xp = x0 + o * Vec(5, 0, 0);
  EXPECT_TRUE(V(p->Position).isApprox(xp, 1e-12));
  EXPECT_TRUE(M(p->Orientation).isApprox(rp, 1e-12));
  EXPECT_TRUE(V(c->Position).isApprox(xp + rp * Vec(0, 2, 0), 1e-12));
  EXPECT_TRUE(M(c->Orientation).isApprox(rp * Rot(45, {1, 0, 0}), 1e-12));
  // Q's chain leads from Q to the base frame
  EXPECT_TRUE((M(q->Orientation) * Rot(-60, {1, 0, 0})).isApprox(o, 1e-12));
  EXPECT_LT((V(q->Position) + M(q->Orientation) * Vec(-2, 1, 0) - x0).norm(), 1e-12);
}

// A build writes only the tree joints, the joint lists and the joints' tree
// data: the model text stays as it was, and building again, over either
// body list, gives the same tree and the same labels.
TEST_F(KinematicTreeTest, BuildingLeavesTheModelTextAndRepeatsItself) {
  TBody* a = Body("A");
  TBody* b = Body("B");
  TBody* c = Body("C");
  TBody* d = Body("D");
  TBody* e = Body("E");
  Revolute(BaseBody.get(), a, 10);
  Chain(a, b, {{etTC, {1, 0, 0}}, {etRV, {0, 1, 0}, 20}});
  Revolute(b, BaseBody.get(), 30)->UserWeight = 4.0;  // closes a loop
  c->CreateBodyJoint();
  TJoint* held = Revolute(d, c);
  held->CanCut = false;
  Joint(jkRod, d, e);
  Rebuild();
  model->CalcSystemPosition(true);

  struct TState {
    std::vector<TBasicElement*> TreeJoints;
    std::vector<bool> Cut;
    std::vector<int32_t> Direction;
    std::vector<double> Labels;
  };
  auto state = [&](const TTreeSearch& tree) {
    TState s;
    for (TBody* x : {a, b, c, d, e}) {
      s.TreeJoints.push_back(x->AdjustedJoint);
      s.Labels.push_back(tree.Label(x));
    }
    for (TBasicElement* el : model->fFullJointList) {
      auto* j = dynamic_cast<TJoint*>(el);
      s.Cut.push_back(j->GetCutJoint());
      s.Direction.push_back(j->direction);
    }
    return s;
  };
  const std::string text = model->SaveToString();
  const TState first = state(Tree());
  EXPECT_TRUE(a->InTree() && b->InTree() && c->InTree() && d->InTree());
  EXPECT_FALSE(e->InTree());
  EXPECT_EQ(d->AdjustedJoint, held);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    model->SuggestGenerationMethod();  // a build over the included bodies
    const TState again = state(Tree());
    EXPECT_EQ(again.TreeJoints, first.TreeJoints);
    EXPECT_EQ(again.Cut, first.Cut);
    EXPECT_EQ(again.Direction, first.Direction);
    EXPECT_EQ(again.Labels, first.Labels);
    EXPECT_EQ(model->SaveToString(), text);
  }
}

TEST_F(KinematicTreeTest, FictitiousTreeJointsAreCounted) {
  TBody* a = Body("A");
  TBody* b = Body("B");
  TJoint* f1 = Joint(jkFict, BaseBody.get(), a);
  Joint(jkFict, BaseBody.get(), b);
  Joint(jkFict, a, b);
  Rebuild();
  EXPECT_FALSE(f1->GetCutJoint());
  EXPECT_EQ(f1->degree, 7);
  EXPECT_EQ(model->FictTreeJointCount(), 2);
}

// ---------------------------------------------------------------- progress of a refresh

// a model that keeps the shares of a refresh it hears; it throws at the share
// `failAt` (a progress hook that gives up)
class TSharesHeardModel : public TQWMBSObject {
 public:
  using TQWMBSObject::TQWMBSObject;
  std::vector<double> shares;
  size_t failAt = SIZE_MAX;
  void RefreshProgress(double share) override {
    shares.push_back(share);
    if (shares.size() == failAt) throw std::runtime_error("progress given up");
  }
};

class RefreshProgressTest : public TreeModelTest {
 protected:
  // a chain of kLinks bodies from the base, each joint one step along x
  static constexpr int32_t kLinks = 2500;
  void SetUp() override {
    TreeModelTest::SetUp();
    model = std::make_unique<TSharesHeardModel>(nullptr);
    ChainAlongX(kLinks);
  }
  TSharesHeardModel& Heard() { return static_cast<TSharesHeardModel&>(*model); }

  // a loop over the chain's kLinks elements within the shares from..to: one
  // share every 1024 elements
  static void Loop(std::vector<double>& out, double from, double to) {
    for (int32_t done = 1024; done <= kLinks; done += 1024) out.push_back(from + (to - from) * done / kLinks);
  }
  // a placement within from..to: the tree (when built) over its first part up
  // to `built`, its joints then bodies; the joints' positions, then the bodies placed
  static void Placement(std::vector<double>& out, double from, double built, double to) {
    if (built > from) {
      Loop(out, from, (from + built) / 2);
      Loop(out, (from + built) / 2, built);
    }
    Loop(out, built, (built + to) / 2);
    Loop(out, (built + to) / 2, to);
  }
  static void ExpectShares(const std::vector<double>& heard, const std::vector<double>& expected) {
    ASSERT_EQ(heard.size(), expected.size());
    for (size_t i = 0; i < heard.size(); ++i) EXPECT_NEAR(heard[i], expected[i], 1e-12) << i;
  }
};

// the stages of a refresh by their shares: the joints' pictures up to 0.17;
// the tree, the initial placement (to the middle of 0.17..0.74) and the
// present one up to 0.74; the images to 0.92 (none here), the bodies to 0.98
TEST_F(RefreshProgressTest, ARefreshTellsEachStageAndEvery1024ElementsOfItsLongOnes) {
  model->Refresh(false);
  // worked out by hand: each loop runs over the chain's 2500 elements and is
  // heard after 1024 and 2048 of them, at 0.4096 and 0.8192 of its span
  const std::vector<double> expected = {
      // the joints' pictures over 0 .. 0.17, then the stage's end
      0.069632, 0.139264, 0.17,
      // the initial placement over 0.17 .. 0.455: the tree's joints to
      // 0.24125, its bodies to 0.3125, the joints' positions to 0.38375, the
      // bodies placed to 0.455
      0.199184, 0.228368, 0.270434, 0.299618, 0.341684, 0.370868, 0.412934, 0.442118, 0.455,
      // the present placement over 0.455 .. 0.74 on the tree just built: the
      // joints' positions to 0.5975, the bodies placed to 0.74
      0.513368, 0.571736, 0.655868, 0.714236, 0.74,
      // no images (0.74 .. 0.92), the bodies over 0.92 .. 0.98, the end
      0.92, 0.944576, 0.969152, 1.0};
  ExpectShares(Heard().shares, expected);
  // outside a refresh a placement tells nothing
  Heard().shares.clear();
  model->CalcSystemPosition(false);
  model->CalcInitialAndPresentPosition();
  EXPECT_TRUE(Heard().shares.empty());
}

// a stage set by its caller spans the placement's shares, an inner stage
// those of its own, and the span before each comes back after it
TEST_F(RefreshProgressTest, AStageSpansItsPlacementAndPutsTheSpanBeforeItBack) {
  {
    const TQWMBSObject::TStageShares outer(*model, 0.2, 0.6);
    model->CalcSystemPosition(false);
    {
      const TQWMBSObject::TStageShares inner(*model, 0.6, 0.8);
      model->StageProgress(0.5);
    }
    model->StageProgress(0.5);
  }
  model->StageProgress(0.5);
  std::vector<double> expected;
  Placement(expected, 0.2, 0.4, 0.6);
  expected.push_back(0.7);
  expected.push_back(0.4);
  ExpectShares(Heard().shares, expected);
}

// a refresh given up by its progress hook, in any of its stages, leaves no
// stage behind: the placements after it tell nothing
TEST_F(RefreshProgressTest, ARefreshGivenUpLeavesNoStageBehind) {
  for (size_t failAt : {1u, 3u, 5u, 14u}) {
    Heard().shares.clear();
    Heard().failAt = failAt;
    EXPECT_THROW(model->Refresh(false), std::runtime_error) << failAt;
    Heard().failAt = SIZE_MAX;
    Heard().shares.clear();
    model->CalcSystemPosition(false);
    model->CalcInitialAndPresentPosition();
    model->StageProgress(0.5);
    EXPECT_TRUE(Heard().shares.empty()) << failAt;
  }
}

// ---------------------------------------------------------------- ground and fixation

using GroundTest = TreeModelTest;

TEST_F(GroundTest, AddGroundMakesAFixedFirstBody) {
  TBody* other = Body("Other");
  TBody* g = model->AddGround("Ground");
  ASSERT_EQ(model->BodyList.Count(), 2);
  EXPECT_EQ(model->BodyList[0], g);
  EXPECT_EQ(model->BodyList[1], other);
  EXPECT_EQ(g->GetName(), "Ground");
  EXPECT_FALSE(g->CanDelete);
  auto* j = dynamic_cast<TJoint*>(g->BodyJoint.get());
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->GetCoordNumber(true), 0);
  EXPECT_DOUBLE_EQ(j->UserWeight, 0.0);
  EXPECT_TRUE(g->InTree());
  EXPECT_EQ(model->GroundBody(), g);
  EXPECT_LT(V(g->Position).norm(), 1e-15);
}

TEST_F(GroundTest, GroundBodyNeedsABodyJointWithoutCoordinates) {
  TBody* g = Body("GROUND");
  EXPECT_EQ(model->GroundBody(), nullptr);  // no body joint
  g->CreateBodyJoint();
  auto* j = static_cast<TJoint*>(g->BodyJoint.get());
  TGeneralizedJoint* data = j->GeneralData();
  for (int32_t k = 1; k < 6; ++k) data->GetVariableET(k)->SetEnabled(false);
  Rebuild();
  EXPECT_EQ(model->GroundBody(), nullptr);  // one coordinate left
  data->GetVariableET(0)->SetEnabled(false);
  EXPECT_EQ(model->GroundBody(), g);
  // "groundinternal" comes first
  TBody* internal = Body("GroundInternal");
  internal->CreateBodyJoint();
  DisableBodyJoint(*internal);
  Rebuild();
  EXPECT_EQ(model->GroundBody(), internal);
}

TEST_F(GroundTest, FictitiousBodyJointsKeepTheBodyWhereItStands) {
  TBody* a = Body("A");
  TBody* b = Body("B");
  TBody* c = Body("C");
  Revolute(BaseBody.get(), a);
  Rebuild();
  b->Position = {1, 2, 3};
  Mat3FromAxisAngle({0, 0, 1}, b->Orientation, kPi / 2);
  // a turn about no coordinate axis: the joint's angles must be of its own sequence
  Mat3FromAxisAngle({1, -2, 0.5}, c->Orientation, 0.8);
  const Mat turnedC = M(c->Orientation);
  ASSERT_FALSE(b->InTree());
  model->AddFictJoints();
  EXPECT_EQ(a->BodyJoint, nullptr);
  auto* j = dynamic_cast<TJoint*>(b->BodyJoint.get());
  ASSERT_NE(j, nullptr);
  // the default sequence is Euler z, x, z: a turn about z is its first angle
  const double expected[6] = {1, 2, 3, 90, 0, 0};
  for (int32_t k = 0; k < 6; ++k) EXPECT_NEAR(j->GeneralData()->GetVariableET(k)->Coord0(), expected[k], 1e-12) << k;
  // placed again from its new joint, the body stays put
  const Mat before = M(b->Orientation);
  model->CalcSystemPosition(false);
  EXPECT_TRUE(b->InTree());
  EXPECT_TRUE(V(b->Position).isApprox(Vec(1, 2, 3), 1e-12));
  EXPECT_TRUE(M(b->Orientation).isApprox(before, 1e-12));
  EXPECT_TRUE(c->InTree());
  EXPECT_TRUE(M(c->Orientation).isApprox(turnedC, 1e-12)) << M(c->Orientation) << "\n" << turnedC;
}

TEST_F(GroundTest, RemoveExternalTakesOutJointsToTheExternalBody) {
  TBody* a = Body("A");
  TJoint* keep = Revolute(BaseBody.get(), a);
  TJoint* ext = Revolute(a, ExternalBody.get());
  Rebuild();
  model->RemoveExternal();
  ASSERT_EQ(model->JointList.Count(), 1);
  EXPECT_EQ(model->JointList[0], keep);
  EXPECT_EQ(model->fRemovedExternalJoints.size(), 1u);
  EXPECT_EQ(model->fRemovedExternalJoints[0].get(), ext);
  for (TBasicElement* e : model->fFullJointList) EXPECT_NE(e, ext);
}

TEST_F(GroundTest, FixationFileAndGearing) {
  test::TempDir dir;
  model->SetName("car");
  model->SetPath(dir.path);
  EXPECT_FALSE(model->FixationExists());
  std::filesystem::create_directories(std::filesystem::path(dir.path) / "car");
  test::WriteFile((std::filesystem::path(dir.path) / "car" / "car.fix").string(), "x");
  EXPECT_TRUE(model->FixationExists());
  // a name that would leave the model folder is no name the model takes
  model->SetName("../car");
  EXPECT_EQ(model->GetName(), "car");
  EXPECT_TRUE(model->FixationExists());

  EXPECT_FALSE(model->NeedFixation());
  // an element that is no special force is no gear pair
  model->SFrcList.Add(std::make_unique<TBasicElement>(model.get()));
  EXPECT_FALSE(model->NeedFixation());
  auto gear = std::make_unique<TSpecialFrc>(model.get());
  gear->SetElementType(SpecialForceKindIndex(sfrcGearing));
  model->SFrcList.Add(std::move(gear));
  EXPECT_TRUE(model->NeedFixation());
  EXPECT_FALSE(model->CanArticulated());
  EXPECT_FALSE(model->IsCaterpillar());
}

}  // namespace
}  // namespace qw::testing_tree
