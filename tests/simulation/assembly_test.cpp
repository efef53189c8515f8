// The assembly solver against closed-form mechanisms: a four-bar (circle
// intersection and Freudenstein's equation) and a slider-crank, the degrees
// of freedom, the state after success and failure, the pass limit, and the
// drag step of a grabbed body.
#include <Eigen/Dense>

#include "simulation/algorithms/assembly.h"
#include "tests/model/tree_test_fixture.h"

namespace qw::testing_tree {
namespace {

class AssemblySolverTest : public TreeModelTest {
 protected:
  // four-bar: crank a from the origin, coupler b, rocker c from (d, 0, 0)
  static constexpr double a = 1.0, b = 3.0, c = 2.5, d = 3.2;

  void BuildFourBar(double crank, double coupler, double rocker, double closing, double couplerLength = b) {
    crankBody = Body("Crank");
    couplerBody = Body("Coupler");
    rockerBody = Body("Rocker");
    crankJoint = Chain(BaseBody.get(), crankBody, {{etRV, {0, 0, 1}, crank}});
    couplerJoint = Chain(crankBody, couplerBody, {{etTC, {a, 0, 0}}, {etRV, {0, 0, 1}, coupler}});
    rockerJoint = Chain(BaseBody.get(), rockerBody, {{etTC, {d, 0, 0}}, {etRV, {0, 0, 1}, rocker}});
    closingJoint = Chain(couplerBody, rockerBody,
                         {{etTC, {couplerLength, 0, 0}}, {etRV, {0, 0, 1}, closing}, {etTC, {-c, 0, 0}}});
    Rebuild();
    model->CalcSystemPosition(false);
  }

  static double Value(TJoint* j) { return j->GeneralData()->GetDOFET(0)->Coord0(); }

  // the rocker angle of the closed four-bar nearest to a guess (degrees):
  // the coupler end is where the circles about the crank pin and the rocker pivot meet
  static double RockerAngle(double crankDeg, double guessDeg) {
    const Eigen::Vector2d pin(a * std::cos(Rad(crankDeg)), a * std::sin(Rad(crankDeg)));
    const Eigen::Vector2d pivot(d, 0);
    const Eigen::Vector2d dv = pivot - pin;
    const double l = dv.norm();
    const double along = (b * b - c * c + l * l) / (2 * l);
    const double h = std::sqrt(b * b - along * along);
    const Eigen::Vector2d mid = pin + along * dv / l;
    const Eigen::Vector2d n(-dv.y() / l, dv.x() / l);
    double best = 0, bestGap = 1e9;
    for (double sgn : {1.0, -1.0}) {
      const Eigen::Vector2d end = mid + sgn * h * n;
      const double t4 = Deg(std::atan2(end.y(), end.x() - d));
      const double gap = std::fabs(std::remainder(t4 - guessDeg, 360.0));
      if (gap < bestGap) {
        bestGap = gap;
        best = t4;
      }
    }
    return best;
  }

  TBody *crankBody = nullptr, *couplerBody = nullptr, *rockerBody = nullptr;
  TJoint *crankJoint = nullptr, *couplerJoint = nullptr, *rockerJoint = nullptr, *closingJoint = nullptr;
};

TEST_F(AssemblySolverTest, FourBarClosesOnTheClosedFormPosition) {
  for (double crank : {20.0, 75.0, 140.0}) {
    model = std::make_unique<TQWMBSObject>(nullptr);
    const double expected = RockerAngle(crank, 60.0);
    BuildFourBar(crank, 40.0, 60.0, 0.0);
    EXPECT_TRUE(closingJoint->GetCutJoint());
    TAssemblySolver solver(*model);
    solver.PrepareForConstraintComputations();
    ASSERT_EQ(model->fNCoordinates, 4);
    ASSERT_EQ(model->fNConstraints, 6);
    model->iFix(crankJoint->inpCoorIndex + 1) = 1;  // the crank is held
    ASSERT_TRUE(solver.ComputeConstraints(false)) << crank;
    EXPECT_EQ(model->ObjectNDOF, 1);
    EXPECT_NEAR(Value(crankJoint), crank, 1e-12);
    EXPECT_NEAR(std::remainder(Value(rockerJoint) - expected, 360.0), 0.0, 1e-7) << crank;
    // Freudenstein: K1 cos t4 - K2 cos t2 + K3 = cos(t2 - t4)
    const double t2 = Rad(Value(crankJoint)), t4 = Rad(Value(rockerJoint));
    const double k1 = d / a, k2 = d / c, k3 = (a * a - b * b + c * c + d * d) / (2 * a * c);
    EXPECT_NEAR(k1 * std::cos(t4) - k2 * std::cos(t2) + k3 - std::cos(t2 - t4), 0.0, 1e-8);
    // the bodies stand where the joints put them
    const TVector3 keptRocker = rockerBody->Position;
    const TMatrix3 keptCoupler = couplerBody->Orientation;
    const TVector3 couplerAt = couplerBody->Position;
    model->CalcSystemPosition(false);
    EXPECT_NEAR(rockerBody->Position.x - keptRocker.x, 0.0, 1e-9);
    EXPECT_NEAR(couplerBody->Position.y - couplerAt.y, 0.0, 1e-9);
    for (int32_t i = 1; i <= 3; ++i)
      for (int32_t j = 1; j <= 3; ++j) EXPECT_NEAR(couplerBody->Orientation(i, j), keptCoupler(i, j), 1e-9);
    EXPECT_NEAR(couplerBody->Position.x, a * std::cos(t2), 1e-9);
    EXPECT_NEAR(couplerBody->Position.y, a * std::sin(t2), 1e-9);
  }
}

TEST_F(AssemblySolverTest, SliderCrankClosesOnTheClosedFormPosition) {
  const double r = 1.0, l = 2.5;
  for (double crank : {30.0, 100.0, 250.0}) {
    model = std::make_unique<TQWMBSObject>(nullptr);
    TBody* crankB = Body("Crank");
    TBody* rod = Body("Rod");
    TBody* slider = Body("Slider");
    TJoint* jc = Chain(BaseBody.get(), crankB, {{etRV, {0, 0, 1}, crank}});
    Chain(crankB, rod, {{etTC, {r, 0, 0}}, {etRV, {0, 0, 1}, -crank}});
    TJoint* js = Chain(BaseBody.get(), slider, {{etTV, {1, 0, 0}, 3.0}});
    Chain(rod, slider, {{etTC, {l, 0, 0}}, {etRV, {0, 0, 1}, 0.0}});
    Rebuild();
    model->CalcSystemPosition(false);
    TAssemblySolver solver(*model);
    solver.PrepareForConstraintComputations();
    model->iFix(jc->inpCoorIndex + 1) = 1;
    ASSERT_TRUE(solver.ComputeConstraints(false)) << crank;
    EXPECT_EQ(model->ObjectNDOF, 1);
    const double t = Rad(crank);
    const double x = r * std::cos(t) + std::sqrt(l * l - r * r * std::sin(t) * std::sin(t));
    EXPECT_NEAR(js->GeneralData()->GetDOFET(0)->Coord0(), x, 1e-9) << crank;
    EXPECT_NEAR(slider->Position.x, x, 1e-9);
    EXPECT_NEAR(slider->Position.y, 0.0, 1e-12);
  }
}

TEST_F(AssemblySolverTest, AnOpenLoopFailsAndChangesNothing) {
  // a coupler too short to reach: the loop cannot close
  BuildFourBar(20.0, 40.0, 60.0, 0.0, 0.1);
  const TVector3 rockerAt = rockerBody->Position;
  const double rocker = Value(rockerJoint), coupler = Value(couplerJoint), closing = Value(closingJoint);
  TAssemblySolver solver(*model);
  solver.PrepareForConstraintComputations();
  model->iFix(crankJoint->inpCoorIndex + 1) = 1;
  EXPECT_FALSE(solver.ComputeConstraints(false));  // ends within its pass limit
  EXPECT_DOUBLE_EQ(Value(rockerJoint), rocker);
  EXPECT_DOUBLE_EQ(Value(couplerJoint), coupler);
  EXPECT_DOUBLE_EQ(Value(closingJoint), closing);
  EXPECT_DOUBLE_EQ(rockerBody->Position.x, rockerAt.x);
  EXPECT_DOUBLE_EQ(rockerBody->Position.y, rockerAt.y);
  // the work arrays are gone, the coordinates agree with the joints again
  EXPECT_TRUE(solver.GMatrix.empty());
  EXPECT_TRUE(solver.bPositions.empty());
  EXPECT_NEAR(model->iX(rockerJoint->inpCoorIndex + 1), Rad(rocker), 1e-15);
}

TEST_F(AssemblySolverTest, WithoutCutJointsEveryCoordinateIsFree) {
  TBody* p = Body("P");
  TBody* q = Body("Q");
  Chain(BaseBody.get(), p, {{etRV, {0, 0, 1}, 10}, {etTV, {1, 0, 0}, 1}});
  Revolute(p, q, 5);
  Rebuild();
  TAssemblySolver solver(*model);
  EXPECT_TRUE(solver.ComputeConstraints(true));
  EXPECT_EQ(model->fNConstraints, 0);
  EXPECT_EQ(model->ObjectNDOF, 3);
}

TEST_F(AssemblySolverTest, ARodOfZeroLengthWritesNoRow) {
  BuildFourBar(20.0, 40.0, 60.0, 0.0);
  // a rod between two points that coincide, listed before the closing joint
  TJoint* rod = Joint(jkRod, BaseBody.get(), crankBody);
  model->JointList.Move(model->JointList.IndexOf(rod), model->JointList.IndexOf(closingJoint));
  model->OnJointListChanged(false, true);
  model->CalcSystemPosition(false);
  ASSERT_TRUE(rod->GetCutJoint());
  TAssemblySolver solver(*model);
  solver.PrepareForConstraintComputations();
  EXPECT_EQ(model->fNConstraints, 7);
  model->iFix(crankJoint->inpCoorIndex + 1) = 1;
  solver.InpComputeLocalKinematics();
  solver.ComputeConstraintMatrices();
  // the closing joint's rows moved up; the last row stays empty
  for (int32_t col = 1; col <= model->fNCoordinates; ++col) EXPECT_EQ(solver.G(7, col), 0.0);
  EXPECT_EQ(solver.B(7), 0.0);
  EXPECT_NE(solver.B(1), 0.0);
  ASSERT_TRUE(solver.ComputeConstraints(false));
  EXPECT_EQ(model->ObjectNDOF, 1);
}

TEST_F(AssemblySolverTest, JacobianMatchesFiniteDifferences) {
  // at a closed position, where the rows of the turning error are exact
  BuildFourBar(20.0, 40.0, 60.0, 10.0);
  TAssemblySolver solver(*model);
  ASSERT_TRUE(solver.ComputeConstraints(true));
  solver.PrepareForConstraintComputations();
  solver.InpComputeLocalKinematics();
  solver.ComputeConstraintMatrices();
  const int32_t n = model->fNCoordinates, m = model->fNConstraints;
  Eigen::MatrixXd g(m, n);
  Eigen::VectorXd b0(m);
  for (int32_t i = 1; i <= m; ++i) {
    b0(i - 1) = solver.B(i);
    for (int32_t j = 1; j <= n; ++j) g(i - 1, j - 1) = solver.G(i, j);
  }
  const double h = 1e-6;
  for (int32_t j = 1; j <= n; ++j) {
    model->iX(j) += h;
    solver.InpComputeLocalKinematics();
    solver.ComputeConstraintMatrices();
    for (int32_t i = 1; i <= m; ++i) EXPECT_NEAR((solver.B(i) - b0(i - 1)) / h, g(i - 1, j - 1), 1e-5) << i << "," << j;
    model->iX(j) -= h;
  }
  solver.ReleaseConstraintComputations(false);
}

TEST_F(AssemblySolverTest, AReversedJointOfTwoCoordinatesKeepsItsValuesAndPlacement) {
  TBody* q = Body("Q");
  TJoint* j = Chain(q, BaseBody.get(), {{etTC, {1, 0, 0}}, {etRV, {1, 0, 0}, 20}, {etRV, {0, 1, 0}, 35}});
  Rebuild();
  model->CalcSystemPosition(false);
  ASSERT_EQ(j->direction, -1);
  const TVector3 x = q->Position;
  const TMatrix3 r = q->Orientation;
  TAssemblySolver solver(*model);
  solver.PrepareForConstraintComputations();
  solver.InpComputeLocalKinematics();
  solver.ReleaseConstraintComputations(true);
  EXPECT_NEAR(j->GeneralData()->GetDOFET(0)->Coord0(), 20.0, 1e-12);
  EXPECT_NEAR(j->GeneralData()->GetDOFET(1)->Coord0(), 35.0, 1e-12);
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_NEAR(q->Position(i), x(i), 1e-12);
    for (int32_t k = 1; k <= 3; ++k) EXPECT_NEAR(q->Orientation(i, k), r(i, k), 1e-12);
  }
}

// A model with a base frame of its own: the assembly walks the tree with the
// joints' kinematics and puts the children of the base body in that frame,
// where the model's placement puts them.
TEST_F(AssemblySolverTest, ChildrenOfTheBaseBodyStandInTheModelsBaseFrame) {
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
  TAssemblySolver solver(*model);
  solver.PrepareForConstraintComputations();
  solver.InpComputeLocalKinematics();
  const std::vector<TBody*>& bodies = model->fFullBodyList;
  ASSERT_EQ(bodies.size(), 3u);
  for (size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(bodies[i]->GetName());
    for (int32_t r = 1; r <= 3; ++r) {
      EXPECT_NEAR(solver.bPositions[i + 1](r), bodies[i]->Position(r), 1e-12);
      for (int32_t k = 1; k <= 3; ++k) EXPECT_NEAR(solver.bOrientations[i + 1](r, k), bodies[i]->Orientation(r, k), 1e-12);
    }
  }
  solver.ReleaseConstraintComputations(false);
}

TEST_F(AssemblySolverTest, DragAPendulumTowardsThePoint) {
  TBody* p = Body("P");
  TJoint* j = Revolute(BaseBody.get(), p, 30.0);
  Rebuild();
  model->CalcSystemPosition(false);
  p->SetDragStartPoint({1, 0, 0});
  p->SetDragStartPoint({1, 0, 0});
  model->DragBody = p;
  int32_t events = 0;
  model->fOnDragCoordinatesCompute = [&events](TQWMBSObject*) { ++events; };
  TAssemblySolver solver(*model);
  ASSERT_TRUE(solver.CalcNearestPosition({0, 2, 0}));
  EXPECT_EQ(events, 1);
  EXPECT_NEAR(Value(j), 90.0, 1e-6);
  EXPECT_NEAR(p->Orientation(2, 1), 1.0, 1e-9);
  // without the event the joint goes back, the body shows the step's placement
  model->fOnDragCoordinatesCompute = nullptr;
  ASSERT_TRUE(solver.CalcNearestPosition({2 * std::cos(Rad(150)), 2 * std::sin(Rad(150)), 0}));
  EXPECT_NEAR(Value(j), 90.0, 1e-9);
  EXPECT_NEAR(p->Orientation(1, 1), std::cos(Rad(150)), 1e-9);
  // every coordinate of the path fixed: nothing moves, and that is a success
  solver.PrepareForConstraintComputations();
  model->iFix(1) = 1;
  model->fOnDragCoordinatesCompute = [&events](TQWMBSObject*) { ++events; };
  EXPECT_TRUE(solver.CalcNearestPosition({1, 0, 0}));
  EXPECT_NEAR(Value(j), 90.0, 1e-12);
  // no drag body: nothing to do
  model->DragBody = nullptr;
  EXPECT_FALSE(solver.CalcNearestPosition({1, 0, 0}));
}

TEST_F(AssemblySolverTest, DragFailsWithoutPathCoordinates) {
  TBody* p = Body("P");
  TJoint* fixed = Chain(BaseBody.get(), p, {{etTC, {1, 0, 0}}});
  TBody* q = Body("Q");
  TJoint* free = Revolute(BaseBody.get(), q, 15.0);
  Rebuild();
  model->CalcSystemPosition(false);
  EXPECT_EQ(p->AdjustedJoint, fixed);
  model->DragBody = p;
  model->fOnDragCoordinatesCompute = [](TQWMBSObject*) {};
  TAssemblySolver solver(*model);
  EXPECT_FALSE(solver.CalcNearestPosition({5, 5, 0}));
  EXPECT_NEAR(Value(free), 15.0, 1e-12);
}

TEST_F(AssemblySolverTest, DraggingTheFourBarKeepsItClosed) {
  BuildFourBar(20.0, 40.0, 60.0, 0.0);
  TAssemblySolver solver(*model);
  ASSERT_TRUE(solver.ComputeConstraints(true));
  model->DragBody = crankBody;
  crankBody->SetDragStartPoint({a, 0, 0});
  model->fOnDragCoordinatesCompute = [](TQWMBSObject*) {};
  // pull the crank pin towards 50 degrees: the step moves it and the loop stays closed
  const TVector3 target{a * std::cos(Rad(50)), a * std::sin(Rad(50)), 0};
  ASSERT_TRUE(solver.CalcNearestPosition(target));
  EXPECT_NEAR(Value(crankJoint), 50.0, 1e-6);
  model->CalcSystemPosition(false);
  // the coupler end reaches the rocker end
  TVector3 end1, end2;
  Mat3MulVec(couplerBody->Orientation, {b, 0, 0}, false, end1);
  Mat3MulVec(rockerBody->Orientation, {c, 0, 0}, false, end2);
  EXPECT_NEAR(couplerBody->Position.x + end1.x, rockerBody->Position.x + end2.x, 1e-7);
  EXPECT_NEAR(couplerBody->Position.y + end1.y, rockerBody->Position.y + end2.y, 1e-7);
  EXPECT_NEAR(std::remainder(Value(rockerJoint) - RockerAngle(Value(crankJoint), 60.0), 360.0), 0.0, 1e-6);
}


// A four-bar written as comm joints, its rocker written half a turn from where
// the loop closes. Closing it turns the rocker the right way round (the skew
// part of the turning error alone is zero at a half turn too). The cut joint
// writes six rows, and the three that a planar loop leaves zero are
// dependent: dragged by degree steps along its circle, the crank pin reaches
// each target and the loop stays closed (the reduced rows had been read out
// of their order, so a step computed nothing and the crank stayed in place).
TEST_F(AssemblySolverTest, ACommJointFourBarFollowsSmallSteps) {
  const std::string text =
      "with main; version=70 ;\n"
      "with body1; name=\"Crank\"; m=1; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.005; rcx=0.1; rcy=0; rcz=0;\n"
      "with body1; name=\"Coupler\"; m=2; ixx=0.01; ixy=0; ixz=0; iyy=0.06; iyz=0; izz=0.06; rcx=0.3; rcy=0; rcz=0;\n"
      "with body1; name=\"Rocker\"; m=1; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.005; rcx=0.1; rcy=0; rcz=0;\n"
      "with joint1; name=\"Drive\"; type=comm; bd1=\"Base0\"; bd2=\"Crank\";\n"
      "  with et; type=rv; ex=0; ey=0; ez=1; coord0=90;\n"
      "with joint1; name=\"Pin\"; type=comm; bd1=\"Crank\"; bd2=\"Coupler\";\n"
      "  with et; type=tc; ex=0.2; ey=0; ez=0;\n"
      "  with et; type=rv; ex=0; ey=0; ez=1; coord0=-90;\n"
      "with joint1; name=\"Knee\"; type=comm; bd1=\"Coupler\"; bd2=\"Rocker\";\n"
      "  with et; type=tc; ex=0.6; ey=0; ez=0;\n"
      "  with et; type=rv; ex=0; ey=0; ez=1; coord0=-90;\n"
      "with joint1; name=\"Pivot\"; type=comm; bd1=\"Base0\"; bd2=\"Rocker\";\n"
      "  with et; type=tc; ex=0.6; ey=0; ez=0;\n"
      "  with et; type=rv; ex=0; ey=0; ez=1; coord0=90;\n"
      "  with et; type=tc; ex=-0.2; ey=0; ez=0;\n"
      "with end;\n";
  ASSERT_TRUE(model->ReadFromString(text)) << JoinLinesCRLF(log);
  Rebuild();
  TAssemblySolver solver(*model);
  ASSERT_TRUE(solver.ComputeConstraints(true));
  model->CalcSystemPosition(false);
  TBody* crank = model->BodyList[0];
  ASSERT_EQ(crank->GetName(), "Crank");
  // the rocker's turn through the crank, the coupler and the knee is its turn at the pivot
  double chain = 0.0;
  for (int32_t i = 0; i < 3; ++i) chain += static_cast<TJoint*>(model->JointList[i])->GetCoordValue(0);
  EXPECT_NEAR(std::remainder(chain - static_cast<TJoint*>(model->JointList[3])->GetCoordValue(0), 2 * M_PI), 0.0, 1e-9);
  auto angle = [crank] { return std::atan2(crank->Orientation(2, 1), crank->Orientation(1, 1)); };
  model->DragBody = crank;
  crank->SetDragStartPoint({0.2, 0, 0});
  model->fOnDragCoordinatesCompute = [](TQWMBSObject*) {};
  const double start = angle();
  for (int k = 1; k <= 10; ++k) {
    const double a = start + k * M_PI / 180.0;
    ASSERT_TRUE(solver.CalcNearestPosition({0.2 * std::cos(a), 0.2 * std::sin(a), 0})) << k;
    EXPECT_NEAR(std::remainder(angle() - a, 2 * M_PI), 0.0, 1e-6) << k;
    // the loop is closed where the step left it: closing it again moves nothing
    const double dragged = angle();
    ASSERT_TRUE(solver.ComputeConstraints(true)) << k;
    model->CalcSystemPosition(false);
    EXPECT_NEAR(std::remainder(angle() - dragged, 2 * M_PI), 0.0, 1e-9) << k;
  }
}

}  // namespace
}  // namespace qw::testing_tree
