/*
 * Turns short lists of links into model texts, reads them into models and wraps each in a
 * subsystem that a test can open and put in a chosen state. A test first calls Add for each chain,
 * since AddCut, SetState and Sub look a subsystem up by the number Add gave it. Open then hands
 * the subsystems to the run data, initialises them and forms the trees from that shared state.
 * DoublePendulum gives an independent mass matrix and right-hand side for a chain of two links.
 */
#pragma once
// Run-time subsystems for the step tests: planar chains of bodies on
// revolute joints about z read from model texts, opened on numeric
// equations and grouped into trees; cut constraints with given rows.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "linear/step_values.h"
#include "model/mbs_object.h"
#include "simulation/forces/law_context.h"
#include "simulation/run_state.h"
#include "simulation/sim_cut_constraint.h"
#include "simulation/sim_startup.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "tests/simulation/sim_test_util.h"
#include "simulation/run/run_data.h"

namespace qw::testing_step {

// The model text gives only the direction of gravity, so the closed form takes its magnitude from
// here.
constexpr double kG = 9.81;

// Both lc and length are measured from the link's own joint. ChainText uses length only to place
// the next joint, so that of the last link has no effect.
struct Link {
  double m, izz, lc, length;  // mass, inertia about the centre, centre and length along x
};

inline std::string Num(double v) {
  // 17 significant digits let a double survive the trip through text unchanged; the longest
  // result, about 24 characters, fits the buffer.
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// a chain hanging from the base, gravity along -y
inline std::string ChainText(const std::vector<Link>& links) {
  std::string s = "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n";
  for (size_t i = 0; i < links.size(); ++i)
    s += "with body" + std::to_string(i + 1) + "; name=\"B" + std::to_string(i + 1) + "\"; \n  m=" + Num(links[i].m) +
         "; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=" + Num(links[i].izz) + "; rcx=" + Num(links[i].lc) +
         "; rcy=0; rcz=0; \n";
  for (size_t i = 0; i < links.size(); ++i) {
    s += "with joint" + std::to_string(i + 1) + "; name=\"J" + std::to_string(i + 1) + "\"; type=comm; bd1=\"" +
         (i == 0 ? std::string("Base0") : "B" + std::to_string(i)) + "\"; bd2=\"B" + std::to_string(i + 1) +
         "\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n";
    // The shift to the tip of the previous link comes before the rotation, so the joint turns
    // about that tip. With lengths 1 and 2 the second joint sits at ex=1, and the first gets no
    // shift.
    if (i > 0) s += "  with et; type=tc; ex=" + Num(links[i - 1].length) + "; ey=0; ez=0; \n";
    s += "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n";
  }
  return s + "with end;\n";
}

// a cut constraint with given Jacobian rows against the coordinates of its
// two subsystems and given constraint values per level
class RowsCut : public TSimCutConstraint {
 public:
  RowsCut(int32_t s1, int32_t s2, const Eigen::MatrixXd& g1, const Eigen::MatrixXd& g2, const Eigen::MatrixXd& gamma)
      : TSimCutConstraint(nullptr), G1(g1), G2(g2), Gamma(gamma) {
    isubs1 = s1;
    isubs2 = s2;
    // One equation per row of g1, so a non-empty g2 and gamma need the same number of rows.
    NLocalEquations = static_cast<int32_t>(g1.rows());
  }
  bool IsExternal() const override { return isubs1 != isubs2; }
  void CalcConstraints(TRunData& run, bool) override {
    auto rows = [](const Eigen::MatrixXd& g) {
      std::vector<std::vector<double>> r(static_cast<size_t>(g.rows()));
      for (int i = 0; i < g.rows(); ++i) r[static_cast<size_t>(i)] = Std(g.row(i).transpose());
      return r;
    };
    LocalDeriv1 = rows(G1);
    // An empty G2 gives an empty list, as for a cut with rows against one subsystem only.
    LocalDeriv2 = G2.size() ? rows(G2) : std::vector<std::vector<double>>{};
    // Gamma must have at least three columns, one for each level read here.
    for (int L = 0; L < 3; ++L) LocalConstraints[static_cast<size_t>(L)] = Std(Gamma.col(L));
    ++calls;
  }
  // The VectorXd parameter makes Eigen copy a matrix row into contiguous storage, which the
  // pointer range relies on.
  static std::vector<double> Std(const Eigen::VectorXd& v) { return {v.data(), v.data() + v.size()}; }
  Eigen::MatrixXd G1, G2, Gamma;  // Gamma: one column per level
  int calls = 0;
};

class StepFixture : public testing_sim::SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    NumericEquationsOnly = true;
    OwnRunData().Step = TStepValues{};
    ResetLawContext();
    OwnRunData().State.IntegrationMethod = 5;
  }
  void TearDown() override {
    // Released in reverse order of creation: each subsystem was built on a raw pointer to its
    // model, so the models go last.
    trees.clear();
    subsystems.clear();
    models.clear();
    OwnRunData().Step = TStepValues{};
    ResetLawContext();
    SimTest::TearDown();
  }
  // one subsystem more (numbered from 1)
  TSimSubsystem* Add(const std::vector<Link>& links) {
    models.push_back(ReadModel(ChainText(links)));
    // Taken after the push, so the first subsystem gets 1 and lies at position 0 of the vectors.
    const int32_t index = static_cast<int32_t>(models.size());
    models.back()->SetSimGlobalIndex(index);
    models.back()->SetSimLocalIndex(index);
    subsystems.push_back(std::make_unique<TSimSubsystem>(models.back().get()));
    subsystems.back()->fssindex = index;
    return subsystems.back().get();
  }
  RowsCut* AddCut(int32_t owner, int32_t s1, int32_t s2, const Eigen::MatrixXd& g1, const Eigen::MatrixXd& g2,
                  const Eigen::MatrixXd& gamma) {
    TSimSubsystem* S = subsystems[static_cast<size_t>(owner - 1)].get();
    auto cut = std::make_unique<RowsCut>(s1, s2, g1, g2, gamma);
    RowsCut* c = cut.get();
    // The list takes ownership and c stays a plain observer. Adding comes before the index entry,
    // because Count() - 1 is then the zero-based position of this cut.
    S->CutJointList.Add(std::move(cut));
    (c->IsExternal() ? S->ExternalCutIndex : S->InternalCutIndex).push_back(S->CutJointList.Count() - 1);
    return c;
  }
  // the subsystems opened on numeric equations and grouped into trees
  void Open() {
    // Cleared first so that a repeated call does not list a subsystem twice; all are listed before
    // the first Init.
    OwnRunData().State.SimSubsystems.clear();
    for (auto& s : subsystems) OwnRunData().State.SimSubsystems.push_back(s.get());
    for (auto& s : subsystems) {
      s->Init(OwnRunData());
      s->CreateBodies();
      s->SubsInitialAllocMem();
      s->RefreshExpressions(OwnRunData(), false);
    }
    trees = FormSubsystemTrees(OwnRunData());
    for (auto& t : trees) {
      t->NewSizes(OwnRunData());
      t->SetMMCompute(OwnRunData(), true);
    }
  }
  // the predicted (and current) state of subsystem s
  void SetState(int s, const Eigen::VectorXd& q, const Eigen::VectorXd& v) {
    // One loop over q fills both levels, so v needs at least as many entries as q.
    TSimSubsystem* S = subsystems[static_cast<size_t>(s - 1)].get();
    for (int i = 0; i < q.size(); ++i) {
      S->IntegrSet.pred_[0][static_cast<size_t>(i)] = S->xss[0][static_cast<size_t>(i)] = q(i);
      S->IntegrSet.pred_[1][static_cast<size_t>(i)] = S->xss[1][static_cast<size_t>(i)] = v(i);
    }
  }
  TSimSubsystem& Sub(int s) { return *subsystems[static_cast<size_t>(s - 1)]; }

  std::vector<std::unique_ptr<TQWMBSObject>> models;
  std::vector<std::unique_ptr<TSimSubsystem>> subsystems;
  std::vector<std::unique_ptr<TTreeInfo>> trees;
};

// closed form of the planar double pendulum (gravity along -y): M and Q with M a = Q
inline void DoublePendulum(const Link& a, const Link& b, double q1, double q2, double v1, double v2,
                           Eigen::Matrix2d& M, Eigen::Vector2d& Q) {
  // q2 is relative to the first link, hence q1 + q2 in the gravity terms; b.length is not used.
  const double c2 = std::cos(q2), s2 = std::sin(q2), l1 = a.length;
  // With both m=1, lc=0.5, izz=0, a.length=1 and q2=0 this is 0.25 + 2.25 = 2.5, while M(0, 1) is
  // 0.75 and M(1, 1) is 0.25.
  M(0, 0) = a.izz + b.izz + a.m * a.lc * a.lc + b.m * (l1 * l1 + b.lc * b.lc + 2 * l1 * b.lc * c2);
  M(0, 1) = M(1, 0) = b.izz + b.m * (b.lc * b.lc + l1 * b.lc * c2);
  M(1, 1) = b.izz + b.m * b.lc * b.lc;
  const double g1 = -kG * (a.m * a.lc * std::cos(q1) + b.m * (l1 * std::cos(q1) + b.lc * std::cos(q1 + q2)));
  const double g2 = -kG * b.m * b.lc * std::cos(q1 + q2);
  // The velocity terms stand on the right-hand side with gravity and vanish when the links are in
  // line, as s2 is then 0.
  Q(0) = b.m * l1 * b.lc * s2 * (2 * v1 * v2 + v2 * v2) + g1;
  Q(1) = -b.m * l1 * b.lc * s2 * v1 * v1 + g2;
}

}  // namespace qw::testing_step
