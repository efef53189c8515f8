// Run-time element bases: refreshed parameters (threshold, compiled refresh),
// the bodies of a two-body element, AddForce with its signs, the enabled
// state, stored results, coordinate bands and automatic point detection.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/identifiers.h"
#include "model/two_body_element.h"
#include "simulation/run_state.h"
#include "simulation/sim_force.h"
#include "simulation/sim_subsystem.h"
#include "tests/simulation/sim_test_util.h"
#include "simulation/run/run_data.h"

namespace qw::testing_sim {
namespace QW_UNIT {

// a force element that applies a fixed load
class TFixedForce : public TSimAppliedForce {
 public:
  using TSimAppliedForce::TSimAppliedForce;
  // The load that Compute applies. F acts on body 2 and reversed on body 1; P1 and P2 are the
  // points where it acts, each in the frame of its own body. Zeros by default, so a test sets just
  // the parts it needs.
  TVector3 F{0, 0, 0}, M1{0, 0, 0}, M2{0, 0, 0}, P1{0, 0, 0}, P2{0, 0, 0};
  bool WithMoments = true;
  // Force and Moments are filled separately from AddForce: they are what the store, restore and
  // clear tests read back, while AddForce adds to the sums of the bodies.
  void Compute(TRunData& run) override {
    Force = F;
    Moments = {M1, M2};
    AddForce(F, M1, M2, P1, P2, WithMoments);
  }
};

TVector3 Cross(const TVector3& a, const TVector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
TVector3 Times(const TMatrix3& m, const TVector3& v) {
  return {m(1, 1) * v.x + m(1, 2) * v.y + m(1, 3) * v.z, m(2, 1) * v.x + m(2, 2) * v.y + m(2, 3) * v.z,
          m(3, 1) * v.x + m(3, 2) * v.y + m(3, 3) * v.z};
}
// The tolerance is absolute, so it suits values of about the size of one. The checks are EXPECT,
// so a failure in x still lets y and z be reported.
void ExpectVec(const TVector3& a, const TVector3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-14);
  EXPECT_NEAR(a.y, b.y, 1e-14);
  EXPECT_NEAR(a.z, b.z, 1e-14);
}
// rotation about z by a (components of a vector into the turned frame)
TMatrix3 TurnZ(double a) {
  // The braces zero the matrix, so the entries not written below stay 0. For a = pi/2 the vector
  // (1, 0, 0) becomes (0, -1, 0): the vector stays put and the frame turns.
  TMatrix3 m{};
  m(1, 1) = std::cos(a), m(1, 2) = std::sin(a);
  m(2, 1) = -std::sin(a), m(2, 2) = std::cos(a);
  m(3, 3) = 1.0;
  return m;
}

// Each test gets a fresh chain of two bodies, base to Upper to Lower, with run-time force elements
// hung between chosen ends. Force() builds the model link first and the run-time element on top of
// it; both live in the fixture until TearDown.
class Elements : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    // Both joints turn about z and give one coordinate each, so Upper brings coordinate 1 and
    // Lower coordinate 2. The constants k = 2 and other = 5 are the source of the expected numbers
    // in the expression tests.
    model = ReadModel(
        "with main; version=70 ;\nwith const;\n  cnst=(k# 2);\n  cnst=(other# 5);\n"
        "with body1; name=\"Upper\"; \nwith body2; name=\"Lower\"; \n"
        "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"Upper\"; \n  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n"
        "with joint2; name=\"J2\"; type=comm; bd1=\"Upper\"; bd2=\"Lower\"; \n  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n"
        "with end;\n");
    model->SetSimGlobalIndex(1);
    model->SetSimLocalIndex(1);
    subsystem = std::make_unique<TSimSubsystem>(model.get());
    subsystem->fssindex = 1;
    // The run state gets a bare pointer; the fixture keeps ownership, so TearDown has to empty
    // this list as well.
    OwnRunData().State.SimSubsystems = {subsystem.get()};
    subsystem->CreateBodies();
    subsystem->ComputeBodyCoordinates();
    // Item 0 is the base, so the bodies of the model start at 1.
    upper = subsystem->ArrayOfBody.GetItem(1);
    lower = subsystem->ArrayOfBody.GetItem(2);
    ASSERT_TRUE(upper && lower) << Log();
    // The two bodies get different origins and angles, so that a mix-up of their frames changes
    // the expected moments and points.
    upper->SetInitialPlace({1.0, 0.0, 0.0}, TurnZ(0.3));
    lower->SetInitialPlace({2.0, 1.0, 0.0}, TurnZ(-1.1));
  }
  void TearDown() override {
    // Users go before what they point to: an element was built from a bare link pointer, and a
    // link from the bare model pointer.
    elements.clear();
    links.clear();
    subsystem.reset();
    OwnRunData().State.SimSubsystems.clear();
    model.reset();
    SimTest::TearDown();
  }
  TBody* Body(const std::string& name) { return model->GetBodyByName(name); }
  // a two-body model element and its run-time force
  TFixedForce* Force(TBody* b1, TBody* b2) {
    // The returned pointer stays valid when more elements are added, because growth of the vector
    // moves the owning pointers and not the elements. The link needs its bodies before the element
    // is built, since tests read the body indices straight after this call.
    auto link = std::make_unique<TBiLinkElement>(model.get());
    link->SetElOwner(model.get());
    link->SetBody1(b1);
    link->SetBody2(b2);
    links.push_back(std::move(link));
    elements.push_back(std::make_unique<TFixedForce>(links.back().get()));
    return elements.back().get();
  }
  // The name must exist in the model, as the result of the search is used without a check.
  double Ident(const std::string& name) { return model->IdentifierList->FindByName(name)->StoredValue(); }

  std::unique_ptr<TQWMBSObject> model;
  std::unique_ptr<TSimSubsystem> subsystem;
  TSimCustomBody *upper = nullptr, *lower = nullptr;
  std::vector<std::unique_ptr<TBiLinkElement>> links;
  std::vector<std::unique_ptr<TFixedForce>> elements;
};

TEST_F(Elements, ParametersAreNumbersOrRegisteredExpressions) {
  TFixedForce* f = Force(Body("Upper"), Body("Lower"));
  // Starting from -1 makes a value that was never written differ from every expected result.
  double a = -1, b = -1, c = -1;
  f->AddRefreshExpression(" 2.5 ", &a);
  f->AddRefreshExpression("", &b);
  f->AddRefreshExpression("  k*3 ", &c);
  EXPECT_EQ(a, 2.5);
  EXPECT_EQ(b, 0.0);
  // Only the formula is listed for later refreshes, with its outer blanks removed; the plain
  // number was written at once.
  ASSERT_EQ(f->RefreshStringList.size(), 1u);
  EXPECT_EQ(f->RefreshStringList[0], "k*3");
  f->RefreshExpressions(OwnRunData(), false);
  EXPECT_EQ(c, 6.0);
  EXPECT_TRUE(f->ModifiedSymbolic);
  // The flag describes the latest refresh alone: with k unchanged it falls back to false.
  f->RefreshExpressions(OwnRunData(), false);
  EXPECT_FALSE(f->ModifiedSymbolic);
  // a change at or below 1e-12 is not written
  struct TCase {
    double Delta;
    bool Applied;
  };
  for (TCase t : {TCase{1e-13, false}, TCase{1e-11, true}}) {
    const double before = c;
    // The formula is k*3, so moving k by a third of Delta moves the result by Delta. The skipped
    // 1e-13 stays in k, so the second pass compares about 6 + 1.01e-11 with the old 6 and writes
    // it.
    ASSERT_TRUE(model->SetIdentifierValue("k", false, Ident("k") + t.Delta / 3.0));
    f->RefreshExpressions(OwnRunData(), false);
    EXPECT_EQ(f->ModifiedSymbolic, t.Applied) << t.Delta;
    EXPECT_EQ(c != before, t.Applied) << t.Delta;
  }
  // the element depends on k, not on other
  EXPECT_TRUE(f->ElementDependsOnIdentifier(model->IdentifierList->FindByName("k"), false));
  EXPECT_FALSE(f->ElementDependsOnIdentifier(model->IdentifierList->FindByName("other"), false));
}

TEST_F(Elements, RapidRefreshUsesTheCompiledFormulas) {
  TFixedForce* f = Force(Body("Upper"), Body("Lower"));
  double c = 0;
  f->AddRefreshExpression("k+other", &c);
  f->SetRapidRefresh(true);
  ASSERT_TRUE(f->RefreshList);
  // the text no longer counts: the compiled formula reads the identifiers' values
  f->RefreshStringList[0] = "0";
  // Compiled, k+other gives 10 + 5 = 15; had the replaced text been parsed, the result would be 0.
  ASSERT_TRUE(model->SetIdentifierValue("k", false, 10.0));
  f->RefreshExpressions(OwnRunData(), false);
  EXPECT_EQ(c, 15.0);
  // back to parsing the texts
  f->SetRapidRefresh(false);
  f->RefreshExpressions(OwnRunData(), false);
  EXPECT_EQ(c, 0.0);
  // an element that may not switch keeps parsing
  TFixedForce* g = Force(Body("Upper"), Body("Lower"));
  double d = 0;
  g->AddRefreshExpression("k", &d);
  // This switch overrules the request on the next line: no compiled list is built.
  g->CanRapidRefresh = false;
  g->SetRapidRefresh(true);
  EXPECT_FALSE(g->GetRapidRefresh());
  EXPECT_FALSE(g->RefreshList);
}

TEST_F(Elements, BodiesOfTheEnds) {
  TFixedForce* f = Force(BaseBody.get(), Body("Lower"));
  EXPECT_EQ(f->ibody1, 0);
  // The base counts as part of the element's own subsystem, which is why an element between the
  // ground and Lower is still internal.
  EXPECT_EQ(f->isubs1, f->isubsParent);
  EXPECT_EQ(f->SimBody1, subsystem->ArrayOfBody.GetItem(0));
  EXPECT_EQ(f->ibody2, 2);
  EXPECT_EQ(f->SimBody2, lower);
  EXPECT_TRUE(f->Enabled());
  EXPECT_TRUE(f->Internal());
  // an element to the external body is off and stays off
  TFixedForce* e = Force(Body("Upper"), ExternalBody.get());
  EXPECT_EQ(e->ibody2, -1);
  EXPECT_EQ(e->SimBody2, nullptr);
  e->SetEnabled(true);
  EXPECT_FALSE(e->Enabled());
  // the subsystems of the ends in a forward-coupled run
  OwnRunData().State.IsVorlane = true;
  struct TCase {
    int32_t S1, S2;
    bool Skip1, Skip2;
  };
  // Both bodies really belong to subsystem 1, so the numbers are set by hand and the refresh
  // derives the flags from them. In these cases the end in subsystem 1 is skipped when the other
  // end lies elsewhere; with both in 1 neither is skipped.
  for (TCase c : {TCase{1, 3, true, false}, TCase{2, 1, false, true}, TCase{1, 1, false, false}}) {
    TFixedForce* v = Force(Body("Upper"), Body("Lower"));
    v->isubs1 = c.S1;
    v->isubs2 = c.S2;
    v->RefreshExpressions(OwnRunData(), true);
    EXPECT_EQ(v->SkipJacobian1, c.Skip1);
    EXPECT_EQ(v->SkipJacobian2, c.Skip2);
    EXPECT_EQ(v->Internal(), c.S1 == 1 && c.S2 == 1);
  }
}

// the run-time element answers for its points
TEST_F(Elements, RunTimeElementGivesItsPoints) {
  TFixedForce* f = Force(Body("Upper"), Body("Lower"));
  f->LocalPoints = {TVector3{1.0, 2.0, 3.0}, TVector3{-1.0, 0.5, 0.0}};
  // The argument counts from 1 while LocalPoints counts from 0, so 2 means the entry (-1, 0.5, 0).
  EXPECT_EQ(f->GetSecondPoint(2).y, 0.5);
  EXPECT_EQ(f->GetSecondPoint(1).z, 3.0);
}

TEST_F(Elements, AddForceSumsWithSigns) {
  const TVector3 F{1.0, -2.0, 0.5}, M1{0.1, 0.2, 0.3}, M2{-0.4, 0.0, 0.7}, P1{0.2, 0.1, 0.0}, P2{0.0, -0.3, 0.4};
  TFixedForce* f = Force(Body("Upper"), Body("Lower"));
  f->F = F, f->M1 = M1, f->M2 = M2, f->P1 = P1, f->P2 = P2;
  f->Compute(OwnRunData());
  ExpectVec(lower->applForce, F);
  ExpectVec(upper->applForce, {-F.x, -F.y, -F.z});
  // The force is given in base axes but the point in body axes, so the force is turned into the
  // body frame before the cross product.
  const TVector3 m2 = Cross(P2, Times(lower->Ai0Body(), F));
  const TVector3 m1 = Cross(P1, Times(upper->Ai0Body(), F));
  ExpectVec(lower->applMoment, {m2.x + M2.x, m2.y + M2.y, m2.z + M2.z});
  // Only the lever part changes sign, because body 1 takes -F. M1 is added as given, already in
  // the frame of its body.
  ExpectVec(upper->applMoment, {-m1.x + M1.x, -m1.y + M1.y, -m1.z + M1.z});
  EXPECT_TRUE(upper->afrcPresented && upper->atrqPresented && lower->afrcPresented && lower->atrqPresented);
  ExpectVec(f->Points[0], P1);
  ExpectVec(f->Points[1], P2);

  // without moments the pure moments are left out; one moment for both ends adds with one sign
  upper->ClearAppliedForces();
  lower->ClearAppliedForces();
  f->WithMoments = false;
  f->Compute(OwnRunData());
  ExpectVec(lower->applMoment, m2);
  upper->ClearAppliedForces();
  lower->ClearAppliedForces();
  // With a zero force the lever parts vanish and only the pure moment is left to compare.
  f->AddForce({0, 0, 0}, M1, M1, P1, P2, true);
  ExpectVec(upper->applMoment, M1);
  ExpectVec(lower->applMoment, M1);
}

TEST_F(Elements, TheGroundSideTakesNothing) {
  TSimCustomBody* base = subsystem->ArrayOfBody.GetItem(0);
  TFixedForce* f = Force(BaseBody.get(), Body("Lower"));
  f->F = {1, 2, 3};
  f->P1 = {5, 5, 5};
  f->Compute(OwnRunData());
  ExpectVec(base->applForce, {0, 0, 0});
  EXPECT_FALSE(base->afrcPresented);
  ExpectVec(lower->applForce, {1, 2, 3});
  // The point of the ground end is still recorded, although no load reaches the base.
  ExpectVec(f->Points[0], {5, 5, 5});
  // an end at the external body: only body 1 takes the force
  lower->ClearAppliedForces();
  TFixedForce* e = Force(Body("Upper"), ExternalBody.get());
  e->F = {1, 0, 0};
  // Compute is called directly, so body 1 gets its reaction even though an element with an
  // external end reports itself as not enabled.
  e->Compute(OwnRunData());
  ExpectVec(upper->applForce, {-1, 0, 0});
  ExpectVec(lower->applForce, {0, 0, 0});
}

TEST_F(Elements, EnabledClearsForceMomentsAndJ11) {
  TFixedForce* f = Force(Body("Upper"), Body("Lower"));
  f->F = {1, 1, 1};
  f->M1 = {2, 2, 2};
  f->Compute(OwnRunData());
  // The first pair of indices picks a block and the second an entry in it, both from 1. The values
  // are markers to show what switching clears.
  f->J11(1, 1)(1, 1) = 3.0;
  f->J12(2, 2)(3, 3) = 4.0;
  f->SetEnabled(false);
  f->SetEnabled(true);
  ExpectVec(f->Force, {0, 0, 0});
  ExpectVec(f->Moments[0], {0, 0, 0});
  EXPECT_EQ(f->J11(1, 1)(1, 1), 0.0);
  // J12 keeps its marker: going off and on again resets J11 but not this block.
  EXPECT_EQ(f->J12(2, 2)(3, 3), 4.0);
}

TEST_F(Elements, StoredResultsAndReapplying) {
  TFixedForce* f = Force(Body("Upper"), Body("Lower"));
  f->F = {1, 2, 3};
  f->M2 = {0, 0, 1};
  f->P2 = {0.5, 0, 0};
  f->Compute(OwnRunData());
  // These are copies, since later calls go on adding to the same sums. For Lower the turned force
  // is about (-1.33, 1.80, 3), so P2 and M2 give a moment of about (0, -1.5, 1.90); for Upper it
  // is zero.
  const TVector3 sumUpper = upper->applMoment, sumLower = lower->applMoment;
  f->StoreResults();
  f->F = {9, 9, 9};
  f->P2 = {7, 7, 7};
  f->Compute(OwnRunData());
  f->ReStoreResults();
  ExpectVec(f->Force, {1, 2, 3});
  ExpectVec(f->Moments[1], {0, 0, 1});
  ExpectVec(f->Points[1], {7, 7, 7});  // points are not stored
  // applying again without computing gives the sums of the last computation
  f->Compute(OwnRunData());
  // Compute has already added its load to the bodies, so without clearing, the reapplied load
  // would come on top of it.
  upper->ClearAppliedForces();
  lower->ClearAppliedForces();
  f->AddForceWithoutComputing(OwnRunData());
  ExpectVec(lower->applForce, {9, 9, 9});
  f->F = {1, 2, 3};
  f->P2 = {0.5, 0, 0};
  f->Compute(OwnRunData());
  upper->ClearAppliedForces();
  lower->ClearAppliedForces();
  f->AddForceWithoutComputing(OwnRunData());
  ExpectVec(upper->applMoment, sumUpper);
  ExpectVec(lower->applMoment, sumLower);
}

TEST_F(Elements, CoordinateBand) {
  TFixedForce* f = Force(Body("Upper"), Body("Lower"));
  EXPECT_EQ(f->UpperCoordinate(OwnRunData()), 1);
  EXPECT_EQ(f->LowerCoordinate(OwnRunData()), 2);
  // The shift moves the whole band: coordinates 1 and 2 become 11 and 12.
  subsystem->SizeShift = 10;
  EXPECT_EQ(f->UpperCoordinate(OwnRunData()), 11);
  EXPECT_EQ(f->LowerCoordinate(OwnRunData()), 12);
  // Neither end has a coordinate, so the band is empty. The shift of 10 is still set but is not
  // added to these results.
  TFixedForce* none = Force(BaseBody.get(), ExternalBody.get());
  EXPECT_EQ(none->UpperCoordinate(OwnRunData()), kNoUpperCoordinate);
  EXPECT_EQ(none->LowerCoordinate(OwnRunData()), 0);
}

TEST_F(Elements, AutoDetectionTurnsPointsIntoTheBodyFrames) {
  TFixedForce* f = Force(Body("Upper"), Body("Lower"));
  // Take the link before another call to Force(), as back() is the link added last.
  TBiLinkElement* link = links.back().get();
  link->fAutoDetection = true;
  link->SetAutoDetectionRefBody1(Body("Upper"));
  // End 2 is attached to Lower but its point is written in the frame of Upper, which forces a real
  // change of frame.
  link->SetAutoDetectionRefBody2(Body("Upper"));
  for (int32_t end = 1; end <= 2; ++end) {
    link->SetPointExpression(end, 1, "k/2");
    link->SetPointExpression(end, 2, "0.5");
    link->SetPointExpression(end, 3, "0");
  }
  f->SetIndices(OwnRunData());
  // This copy is taken after SetIndices, so the comparison at the end shows only what the
  // detection itself might change.
  const auto stored = link->nAttachmentPoints;
  f->ComputeAutoDetection(OwnRunData());
  // end 1 lies on its own reference body: the point as written
  ExpectVec(f->LocalPoints[0], {1.0, 0.5, 0.0});
  // end 2 is given on the upper body and lands in the lower body's frame
  const TMatrix3 au = TurnZ(0.3), al = TurnZ(-1.1);
  // TurnZ leads from base axes into body axes; its transpose leads back, from the upper body's
  // axes to base axes.
  TMatrix3 aut{};
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j) aut(i, j) = au(j, i);
  const TVector3 g = [&] {
    const TVector3 r = Times(aut, {1.0, 0.5, 0.0});
    return TVector3{1.0 + r.x, r.y, r.z};
  }();
  // Going through the base frame, (1, 0.5, 0) on Upper is about (1.808, 0.773, 0). Less the origin
  // (2, 1, 0) of Lower that is (-0.192, -0.227, 0), and turned by -1.1 it becomes about (0.115,
  // -0.274, 0).
  ExpectVec(f->LocalPoints[1], Times(al, {g.x - 2.0, g.y - 1.0, g.z}));
  // the model keeps its own points
  ExpectVec(link->nAttachmentPoints[0], stored[0]);
  ExpectVec(link->nAttachmentPoints[1], stored[1]);
}

// the subsystem's refresh: gravity from its expressions, sensor points with their run-time bodies
TEST_F(Elements, SubsystemRefreshReadsGravityAndSensors) {
  model->Gravitation = {"0", "k", "-9.81"};
  auto sensor = std::make_unique<TSensor>(model.get());
  sensor->SetParent(Body("Lower"));
  sensor->SetCoordExpression(1, "k*2");
  sensor->SetCoordExpression(2, "1");
  const TVector3 stored = sensor->NumericValue;
  // Keep the bare pointer now: the move below empties the owning one, and the last check still
  // needs the model's sensor.
  TSensor* s = sensor.get();
  model->Sensors.Add(std::move(sensor));
  subsystem->Init(OwnRunData());
  subsystem->RefreshExpressions(OwnRunData(), true);
  ExpectVec(subsystem->IGravitation, {0.0, 2.0, -9.81});
  ASSERT_EQ(subsystem->SimSensors.size(), 1u);
  // With k = 2 the first coordinate is 4; the third was given no expression and comes out as 0.
  ExpectVec(subsystem->SimSensors[0], {4.0, 1.0, 0.0});
  EXPECT_EQ(subsystem->SimSensorBodies[0], 2);
  ExpectVec(s->NumericValue, stored);
}

}  // namespace
}  // namespace qw::testing_sim
