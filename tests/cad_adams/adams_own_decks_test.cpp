// Small decks written for these checks (tests/cad_adams/decks), each in
// units of its own, imported and run the program's way: the model text
// written as a model folder, opened as the current object, run with the
// defaults. Each motion is held to the closed form of the motion ADAMS makes
// of the same deck. Then the fixture decks whose couplers are not imported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "cad/adams_import.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/kinds/kind_record.h"
#include "graphics/kinds/spring3d.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/forces/bipolar_force.h"
#include "model/mbs_object.h"
#include "model/variables.h"
#include "simulation/output_values.h"
#include "simulation/own_states.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kG = 9.80665;
constexpr double kPi = std::numbers::pi;

std::string OwnDeck(const std::string& name) {
  return test::ReadFile(std::string(QW_ADAMS_DECKS) + "/" + name + ".adm");
}

std::string FixtureDeck(const std::string& name) {
  return test::ReadFile(std::string(QW_ADAMS_FIXTURES) + "/decks/test_" + name + ".adm");
}

class AdamsOwnDeck : public ModelRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      if (code == 50 && onOutput) onOutput();
    };
  }
  // the deck imported and its model text opened as the program opens a folder
  bool ImportAndOpen(const std::string& deck) {
    im = std::make_unique<adams::TAdamsImport>();
    std::string error;
    text = im->Import(deck, "", error);
    EXPECT_FALSE(text.empty()) << error;
    if (text.empty()) return false;
    const bool opened = OpenModel(text);
    EXPECT_TRUE(opened) << Log() << "\n" << text;
    return opened && S();
  }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  TSimRigidBody* BodyNamed(const std::string& name) {
    TSimSubsystem* s = S();
    for (int32_t i = 0; s && i < s->ArrayOfBody.Count(); ++i)
      if (auto* b = dynamic_cast<TSimRigidBody*>(s->ArrayOfBody.GetItem(i)))
        if (b->ParentBody && b->ParentBody->GetName() == name) return b;
    return nullptr;
  }
  // a point fixed in a run-time body, in the world frame
  static TVector3 WorldPoint(TSimRigidBody& b, const TVector3& local) {
    const TMatrix3& A = b.Ai0Body();
    const TVector3& r = b.Ri0Body();
    // (the run keeps the rotation from the world to the body)
    return {r.x + A(1, 1) * local.x + A(2, 1) * local.y + A(3, 1) * local.z,
            r.y + A(1, 2) * local.x + A(2, 2) * local.y + A(3, 2) * local.z,
            r.z + A(1, 3) * local.x + A(2, 3) * local.y + A(3, 3) * local.z};
  }
  bool Logged(const std::string& part) const {
    for (const std::string& l : im->Log)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::string LogText() const {
    std::string s;
    for (const std::string& l : im->Log) s += l + "\n";
    return s;
  }

  std::unique_ptr<adams::TAdamsImport> im;
  std::string text;
  std::function<void()> onOutput;
};

struct TMotionCase {
  const char* deck;
  const char* body;
  TVector3 local;                        // the point followed, in the body's frame
  std::function<TVector3(double)> exact;  // where ADAMS has it at time t
  double end;
};

// a translational joint whose markers start apart: the part starts where
// its QG puts it, whichever marker is the I marker, and falls along the
// slider from there
TEST_F(AdamsOwnDeck, SliderStartsWhereItsPartStands) {
  for (const char* deck : {"slider_gravity_mm", "slider_gravity_i_on_ground"}) {
    SCOPED_TRACE(deck);
    ASSERT_TRUE(ImportAndOpen(OwnDeck(deck)));
    TSimRigidBody* block = BodyNamed("block");
    ASSERT_NE(block, nullptr) << text;
    double worst = 0, first = std::nan("");
    onOutput = [&] {
      const double t = CurrentTime;
      const TVector3 p = WorldPoint(*block, {0.0, 0.0, 0.0});
      if (std::isnan(first)) first = p.x;
      worst = std::max({worst, std::fabs(p.x - (0.1 - kG * t * t / 2)), std::fabs(p.y), std::fabs(p.z)});
    };
    ASSERT_EQ(Run(0.3, 0.05), 0) << Log();
    onOutput = nullptr;
    EXPECT_NEAR(reached, 0.3, 1e-9);
    // 100 mm along the slider, not mirrored to -100 mm
    EXPECT_NEAR(first, 0.1, 1e-12);
    EXPECT_LT(worst, 1e-6);
    MainObject().FreeObject(OwnRunData());
  }
}

// a cylindrical joint whose markers start apart along its axis: the part
// starts where its QG puts it, whichever marker is the I marker, keeps its
// turn about the axis and falls along it from there
TEST_F(AdamsOwnDeck, CylinderStartsWhereItsPartStands) {
  for (const char* deck : {"cylinder_gravity_mm", "cylinder_gravity_i_on_ground"}) {
    SCOPED_TRACE(deck);
    ASSERT_TRUE(ImportAndOpen(OwnDeck(deck)));
    TSimRigidBody* block = BodyNamed("block");
    ASSERT_NE(block, nullptr) << text;
    double worst = 0, first = std::nan("");
    int32_t samples = 0;
    onOutput = [&] {
      const double t = CurrentTime, x = 0.1 - kG * t * t / 2;
      const TVector3 p = WorldPoint(*block, {0.0, 0.0, 0.0});
      // a point off the axis: the block has not turned about it
      const TVector3 q = WorldPoint(*block, {0.0, 0.05, 0.0});
      if (std::isnan(first)) first = p.x;
      worst = std::max({worst, std::fabs(p.x - x), std::fabs(p.y), std::fabs(p.z), std::fabs(q.x - x),
                        std::fabs(q.y - 0.05), std::fabs(q.z)});
      ++samples;
    };
    ASSERT_EQ(Run(0.3, 0.05), 0) << Log();
    onOutput = nullptr;
    EXPECT_NEAR(reached, 0.3, 1e-9);
    EXPECT_EQ(samples, 7);
    // 100 mm along the axis, not at the rail's marker
    EXPECT_NEAR(first, 0.1, 1e-12);
    EXPECT_LT(worst, 1e-6);
    MainObject().FreeObject(OwnRunData());
  }
}

// a deck without an ACCGRAV statement has no gravity, as in ADAMS: the
// model's gravity is naught and the block stays 10 cm up its vertical slider
TEST_F(AdamsOwnDeck, DeckWithoutGravityStatementHasNoGravity) {
  ASSERT_TRUE(ImportAndOpen(OwnDeck("slider_no_gravity_cm")));
  TQWMBSObject* m = MainObject().SimModel;
  ASSERT_NE(m, nullptr);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(m->Gravitation[i], "0") << i << "\n" << text;
  TSimRigidBody* block = BodyNamed("block");
  ASSERT_NE(block, nullptr) << text;
  double worst = 0;
  int32_t samples = 0;
  onOutput = [&] {
    const TVector3 p = WorldPoint(*block, {0.0, 0.0, 0.0});
    worst = std::max({worst, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z - 0.1)});
    ++samples;
  };
  ASSERT_EQ(Run(0.5, 0.05), 0) << Log();
  EXPECT_EQ(samples, 11);
  // (with the model's own default of 1 g it would have fallen 1.2 m)
  EXPECT_LT(worst, 1e-9);
}

// a spring-damper along the slider: the block swings about the spring's
// free length, x = 0.1 cos(5 t) m (50 N/m on 2 kg, given in N/cm and cm)
TEST_F(AdamsOwnDeck, SpringOnASliderSwingsAboutItsFreeLength) {
  ASSERT_TRUE(ImportAndOpen(OwnDeck("slider_spring_cm")));
  TSimRigidBody* block = BodyNamed("block");
  ASSERT_NE(block, nullptr) << text;
  double worst = 0;
  int32_t samples = 0;
  onOutput = [&] {
    const double t = CurrentTime;
    const TVector3 p = WorldPoint(*block, {0.0, 0.0, 0.0});
    worst = std::max(worst, std::fabs(p.x - 0.1 * std::cos(5 * t)));
    ++samples;
  };
  ASSERT_EQ(Run(1.5, 0.05), 0) << Log();
  EXPECT_EQ(samples, 31);
  EXPECT_LT(worst, 2e-5);
}

// the spring-damper's force has a spring of its own as its image, in the
// model the program opened: a coil of 7 turns, its radius a third and its
// wire a fifteenth of the free length (1 m)
TEST_F(AdamsOwnDeck, SpringDamperHasItsOwnSpringImage) {
  ASSERT_TRUE(ImportAndOpen(OwnDeck("slider_spring_cm")));
  TQWMBSObject* m = MainObject().SimModel;
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->BFrcList.Count(), 1);
  auto* force = dynamic_cast<TBFrc*>(m->BFrcList[0]);
  ASSERT_NE(force, nullptr);
  EXPECT_EQ(force->GetName(), "spring");
  // between the block's hook and the ground's anchor
  ASSERT_NE(force->GetBody1(), nullptr);
  ASSERT_NE(force->GetBody2(), nullptr);
  EXPECT_EQ(force->GetBody1()->GetName(), "block");
  EXPECT_EQ(force->GetBody2()->GetName(), "ground");
  ASSERT_GE(force->fGoIndex, 0);
  auto* image = dynamic_cast<TGraphicObject*>(m->GOList.GetItem(force->fGoIndex));
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->GEList.Count(), 1);
  TGraphicElement* coil = image->GEList[0];
  EXPECT_EQ(coil->GetGrElementType(), ge::SPRING3D);
  auto* spring = coil->Inp<ISpr3DRec>();
  ASSERT_NE(spring, nullptr);
  EXPECT_DOUBLE_EQ(std::stod(spring->r), 1.0 / 3);
  EXPECT_DOUBLE_EQ(std::stod(spring->d), 1.0 / 15);
  EXPECT_EQ(spring->ncoil, 7);
  // no body takes the spring's image for its own
  for (TBody* b : m->BodyList) EXPECT_NE(b->fGoIndex, force->fGoIndex) << b->GetName();
}

// a MOTION turns or slides the I marker relative to the J marker by its
// function (angles in radians, "90D" in degrees, lengths in the file's unit)
TEST_F(AdamsOwnDeck, DrivenJointMovesAsItsFunctionSays) {
  auto turn = [](double t) { return kPi / 2 * t; };
  const TMotionCase cases[] = {
      // the rod turns about the world's z: its tip at +90 degrees after 1 s
      {"rod_motion_mm", "rod", {1.0, 0.0, 0.0},
       [&](double t) { return TVector3{std::cos(turn(t)), std::sin(turn(t)), 0.0}; }, 1.0},
      // the ground is the I marker's part: the rod turns the other way
      {"rod_motion_i_on_ground", "rod", {1.0, 0.0, 0.0},
       [&](double t) { return TVector3{std::cos(turn(t)), -std::sin(turn(t)), 0.0}; }, 1.0},
      // the same deck in milliseconds: 0.09 degrees a millisecond
      {"rod_motion_ms", "rod", {1.0, 0.0, 0.0},
       [&](double t) { return TVector3{std::cos(turn(t)), std::sin(turn(t)), 0.0}; }, 1.0},
      // the axis along the world's -y, 0.2 m up: the tip rises towards +z
      {"rod_motion_tilted", "rod", {1.0, 0.0, 0.0},
       [&](double t) { return TVector3{std::cos(turn(t)), 0.0, 0.2 + std::sin(turn(t))}; }, 1.0},
      // 100 mm + 50 mm/s along the slider
      {"slider_motion_mm", "block", {0.0, 0.0, 0.0},
       [](double t) { return TVector3{0.1 + 0.05 * t, 0.0, 0.0}; }, 1.0},
  };
  for (const TMotionCase& c : cases) {
    SCOPED_TRACE(c.deck);
    ASSERT_TRUE(ImportAndOpen(OwnDeck(c.deck)));
    TSimRigidBody* body = BodyNamed(c.body);
    ASSERT_NE(body, nullptr) << text;
    double worst = 0, at = 0;
    TVector3 last{0.0, 0.0, 0.0};
    onOutput = [&] {
      const double t = CurrentTime;
      const TVector3 p = WorldPoint(*body, c.local), e = c.exact(t);
      const double d = std::hypot(p.x - e.x, p.y - e.y, p.z - e.z);
      if (d > worst) worst = d, at = t;
      last = p;
    };
    ASSERT_EQ(Run(c.end, 0.05), 0) << Log();
    onOutput = nullptr;
    EXPECT_NEAR(reached, c.end, 1e-9);
    EXPECT_LT(worst, 1e-6) << "worst at t = " << at << "\n" << text;
    if (std::string(c.deck) == "rod_motion_mm") {
      // a quarter turn after 1 s, as ADAMS turns the rod
      EXPECT_NEAR(std::atan2(last.y, last.x), kPi / 2, 1e-6);
    }
    MainObject().FreeObject(OwnRunData());
  }
}

// VARIABLE and DIFF statements become the model's variables, VARVAL and DIF
// their names, and the model opens and integrates them: a ramp through a
// lag of 0.5 s, and twice a distance of 500 mm (in the deck's millimetres,
// a variable further on in the file) through a lag of 1 s
TEST_F(AdamsOwnDeck, VariablesAndDifferentialEquationsRun) {
  ASSERT_TRUE(ImportAndOpen(OwnDeck("lag_mm")));
  ASSERT_EQ(S()->DiffVarList.Count(), 2) << text;
  TSimDiff* lag = nullptr;
  TSimDiff* follow = nullptr;
  for (int32_t i = 0; i < S()->DiffVarList.Count(); ++i) {
    auto* d = static_cast<TSimDiff*>(S()->DiffVarList[i]);
    ASSERT_NE(d->Owner, nullptr);
    if (d->Owner->GetName() == "lag") lag = d;
    if (d->Owner->GetName() == "follow") follow = d;
  }
  ASSERT_TRUE(lag && follow) << text;
  TQWVariable* twice = nullptr;
  for (TQWVariable* v : MainObject().SimModel->VarList)
    if (v->GetName() == "twice") twice = v;
  ASSERT_NE(twice, nullptr);
  double worstLag = 0, worstFollow = 0, worstTwice = 0;
  int32_t samples = 0;
  onOutput = [&] {
    const double t = CurrentTime;
    worstLag = std::max(worstLag, std::fabs(S()->V(lag->CoorIndex) - 2 * (t - 0.5 * (1 - std::exp(-t / 0.5)))));
    worstFollow = std::max(worstFollow, std::fabs(S()->V(follow->CoorIndex) - 1000 * (1 - std::exp(-t))));
    twice->Computed = false;
    worstTwice = std::max(worstTwice, std::fabs(twice->Compute() - 1000));
    ++samples;
  };
  ASSERT_EQ(Run(2.0, 0.1), 0) << Log();
  EXPECT_EQ(samples, 21);
  EXPECT_LT(worstLag, 1e-5);
  EXPECT_LT(worstFollow, 1e-2);
  EXPECT_LT(worstTwice, 1e-9);
}

// the IC of a DIFF statement is where its state starts: each variable has the
// closed form of its equation from its initial value, read as the model's
// expressions and an output read them, and one without IC starts at 0
TEST_F(AdamsOwnDeck, DifferentialEquationsStartAtTheirInitialValues) {
  ASSERT_TRUE(ImportAndOpen(OwnDeck("diff_initial_values")));
  struct TExact {
    const char* name;
    std::function<double(double)> value;
  };
  const TExact exact[] = {
      {"decay", [](double t) { return 3 * std::exp(-2 * t); }},
      {"area", [](double t) { return t * t - 1; }},
      {"drift", [](double t) { return 0.5 + 3 * (1 - std::exp(-2 * t)); }},
      {"twice", [](double t) { return 6 * std::exp(-2 * t); }},
      {"plain", [](double t) { return t; }},
  };
  TSimSubsystem* s = S();
  std::vector<int32_t> numbers;
  for (const TExact& e : exact) {
    int32_t nr = 0;
    for (size_t i = 0; i < s->SimVarList.size(); ++i)
      if (s->SimVarList[i]->GetName() == e.name) nr = static_cast<int32_t>(i + 1);
    ASSERT_GT(nr, 0) << e.name << "\n" << text;
    numbers.push_back(nr);
  }
  std::vector<double> worst(std::size(exact), 0.0);
  int32_t samples = 0;
  onOutput = [&] {
    const double t = CurrentTime;
    for (size_t k = 0; k < std::size(exact); ++k) {
      TVariableFields output;
      output.v_type = 33;
      output.v_nr = numbers[k];
      const double want = exact[k].value(t);
      TQWVariable* v = s->SimVarList[static_cast<size_t>(numbers[k] - 1)];
      // (the integration's error grows with the size of the value)
      const double scale = 1 + std::fabs(want);
      worst[k] = std::max({worst[k], std::fabs(v->Compute() - want) / scale,
                           std::fabs(ComputeElementVariable(output) - want) / scale});
    }
    ++samples;
  };
  ASSERT_EQ(Run(1.0, 0.05), 0) << Log();
  EXPECT_EQ(samples, 21);
  for (size_t k = 0; k < std::size(exact); ++k) EXPECT_LT(worst[k], 1e-5) << exact[k].name << "\n" << text;
}

// the measures of an ADAMS function are in the deck's units, those of the
// model in metres and seconds: each call is divided by the factor of its
// dimension, time too (a deck in centimetres and minutes)
TEST_F(AdamsOwnDeck, MeasuresAreReadInTheDecksUnits) {
  im = std::make_unique<adams::TAdamsImport>();
  std::string error;
  ASSERT_FALSE(im->Import("UNITS/, LENGTH = CENTIMETER, TIME = MINUTE\nPART/1, GROUND\nMARKER/11, PART = 1\n"
                          "MARKER/12, PART = 1, QP = 1, 2, 3\n"
                          "VARIABLE/1, FUNCTION = DM(11, 12)\nVARIABLE/2, FUNCTION = VX(11, 12)\n"
                          "VARIABLE/3, FUNCTION = ACCZ(11, 12)\nVARIABLE/4, FUNCTION = WZ(11, 12)\n"
                          "VARIABLE/5, FUNCTION = WDTZ(11, 12)\nVARIABLE/6, FUNCTION = 2*TIME\n"
                          "VARIABLE/7, FUNCTION = AZ(11, 12) + VARVAL(1)\n",
                          "", error)
                   .empty())
      << error;
  const TQWMBSObject& m = *im->QWObject;
  ASSERT_EQ(m.VarList.Count(), 7);
  const double cm = 0.01, minute = 60;
  struct Case {
    const char* call;
    double factor;  // the model's value per unit of the deck's
  };
  const Case cases[] = {{"(dm(", cm},
                        {"(vx(", cm / minute},
                        {"(accz(", cm / minute / minute},
                        {"(wz(", 1 / minute},
                        {"(wdtz(", 1 / (minute * minute)}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string e = m.VarList[static_cast<int32_t>(i)]->GetExpression();
    SCOPED_TRACE(e);
    EXPECT_EQ(e.rfind(cases[i].call, 0), 0u);
    const std::string tail = ")/" + adams::ExactText(cases[i].factor) + ")";
    ASSERT_GE(e.size(), tail.size());
    EXPECT_EQ(e.substr(e.size() - tail.size()), tail);
  }
  EXPECT_EQ(m.VarList[5]->GetExpression(), "2*(t/60)");
  // an angle is the same in both, and a variable is scaled once, where it is made
  EXPECT_EQ(m.VarList[6]->GetExpression().rfind("az(", 0), 0u) << m.VarList[6]->GetExpression();
  EXPECT_EQ(m.VarList[6]->GetExpression().find("/"), std::string::npos) << m.VarList[6]->GetExpression();
}

// every point of a model carries a tag of its own making: only the deck's
// markers answer to marker ids, whatever tags the parts' own frames have
TEST_F(AdamsOwnDeck, OnlyTheDecksMarkersAnswerToMarkerIds) {
  std::string error;
  im = std::make_unique<adams::TAdamsImport>();
  ASSERT_FALSE(im->Import(OwnDeck("slider_spring_cm"), "", error).empty()) << error;
  int32_t frames = 0;
  for (TBody* b : im->QWObject->BodyList)
    for (TQW3dOrientedPoint* p : b->OrientedPoints) {
      if (p->GetName() != "LSC") continue;
      ++frames;
      TQW3dOrientedPoint* found = im->FindMarkerById(p->QWTag);
      EXPECT_NE(found, p) << b->GetName() << " tag " << p->QWTag;
    }
  EXPECT_EQ(frames, 2);
  for (int32_t id : {12, 13, 21, 22, 23}) {
    TQW3dOrientedPoint* m = im->FindMarkerById(id);
    ASSERT_NE(m, nullptr) << id;
    EXPECT_EQ(m->QWTag, id);
  }
}

// the fixture decks of a distance constraint (GCON) and a rack and pinion:
// the log names the coupler that is not imported, the rest is read, opens
// and runs; without its constraint the pendulum falls freely
TEST_F(AdamsOwnDeck, CouplersThatAreNotImportedAreNamedInTheLog) {
  for (const char* name : {"Distance_Case01", "Distance_Case02", "Distance_Case03"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(ImportAndOpen(FixtureDeck(name)));
    EXPECT_TRUE(Logged("GCON is not imported")) << LogText();
    EXPECT_EQ(im->QWObject->BodyList.Count(), 2);
    EXPECT_EQ(im->QWObject->JointList.Count(), 1);
    TSimRigidBody* pendulum = BodyNamed("Body1");
    ASSERT_NE(pendulum, nullptr) << text;
    bool started = false;
    TVector3 c0{0.0, 0.0, 0.0};
    double worst = 0;
    onOutput = [&] {
      const double t = CurrentTime;
      const TVector3& r = pendulum->Ri0Body();
      const TVector3& rc = pendulum->Rc0Body();
      const TVector3 c{r.x + rc.x, r.y + rc.y, r.z + rc.z};
      if (!started) c0 = c, started = true;
      worst = std::max({worst, std::fabs(c.x - c0.x), std::fabs(c.y - c0.y),
                        std::fabs(c.z - (c0.z - kG * t * t / 2))});
    };
    ASSERT_EQ(Run(0.5, 0.05), 0) << Log();
    onOutput = nullptr;
    EXPECT_LT(worst, 1e-6);
    MainObject().FreeObject(OwnRunData());
  }
  ASSERT_TRUE(ImportAndOpen(FixtureDeck("RackPinion_Case01")));
  EXPECT_TRUE(Logged("the joint JOINT/3, RACKPIN is of a kind that is not imported")) << LogText();
  EXPECT_EQ(im->QWObject->BodyList.Count(), 3);
  // the ground's fixing, the pinion's revolute and the rack's slider
  EXPECT_EQ(im->QWObject->JointList.Count(), 3);
  EXPECT_EQ(Run(0.2, 0.05), 0) << Log();
  EXPECT_NEAR(reached, 0.2, 1e-9);
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
