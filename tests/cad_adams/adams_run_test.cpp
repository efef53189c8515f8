// ADAMS/Solver decks of pendulums on each joint kind, imported and run the
// program's way (its start-up, the model text written as a model folder and
// opened as the current object, the shell's run loop): the centre of mass
// follows the run that ADAMS itself made of the same deck.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cad/adams_import.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

std::string Deck(const std::string& name) {
  return test::ReadFile(std::string(QW_ADAMS_FIXTURES) + "/decks/test_" + name + ".adm");
}

struct Row {
  double t, x, y, z;
};

// the reference run: time and the centre of mass relative to the world marker
std::vector<Row> Reference(const std::string& name) {
  std::ifstream in(std::string(QW_ADAMS_FIXTURES) + "/reference/" + name + "_ADAMS_Pos.txt");
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line[0] == 'T') continue;
    std::istringstream s(line);
    Row r{};
    if (s >> r.t >> r.x >> r.y >> r.z) rows.push_back(r);
  }
  return rows;
}

class AdamsRun : public ModelRunTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      if (code == 50 && onOutput) onOutput();
    };
  }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  // the run-time body of the model body of that name
  TSimRigidBody* BodyNamed(const std::string& name) {
    TSimSubsystem* s = S();
    for (int32_t i = 0; s && i < s->ArrayOfBody.Count(); ++i)
      if (auto* b = dynamic_cast<TSimRigidBody*>(s->ArrayOfBody.GetItem(i)))
        if (b->ParentBody && b->ParentBody->GetName() == name) return b;
    return nullptr;
  }
  std::function<void()> onOutput;
};

TEST_P(AdamsRun, CentreOfMassFollowsTheAdamsRun) {
  const std::string name = GetParam();
  const std::vector<Row> ref = Reference(name);
  ASSERT_EQ(ref.size(), 501u);

  adams::TAdamsImport im;
  std::string error;
  const std::string text = im.Import(Deck(name), "", error);
  ASSERT_FALSE(text.empty()) << error;
  ASSERT_TRUE(OpenModel(text)) << Log() << "\n" << text;
  ASSERT_NE(S(), nullptr);
  // the pendulum is the deck's second part, named as the import names it
  TSimRigidBody* body = BodyNamed("Body1");
  ASSERT_NE(body, nullptr) << text;

  std::vector<Row> rows;
  onOutput = [&] {
    const TVector3& r = body->Ri0Body();
    const TVector3& c = body->Rc0Body();
    rows.push_back({CurrentTime, r.x + c.x, r.y + c.y, r.z + c.z});
  };
  ASSERT_EQ(Run(5.0, 0.01), 0) << Log();
  ASSERT_EQ(rows.size(), ref.size());
  double worst = 0, at = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_NEAR(rows[i].t, ref[i].t, 1e-9);
    const double d = std::hypot(rows[i].x - ref[i].x, rows[i].y - ref[i].y, rows[i].z - ref[i].z);
    if (d > worst) {
      worst = d;
      at = ref[i].t;
    }
  }
  EXPECT_LT(worst, 2e-3) << "worst at t = " << at;
  RecordProperty("worst_distance", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(Decks, AdamsRun,
                         ::testing::Values("Revolute_Case01", "Revolute_Case02", "Spherical_Case01",
                                           "Spherical_Case02", "Universal_Case01", "Universal_Case02",
                                           "Universal_Case03", "Prismatic_Case01", "Prismatic_Case02",
                                           "Prismatic_Case03", "Cylindrical_Case01", "Cylindrical_Case02",
                                           "Cylindrical_Case03"));

}  // namespace QW_UNIT
}  // namespace qw::testing_sim

namespace qw::testing_sim {
namespace QW_UNIT {

// the spring decks (no reference run): their force functions, read as the
// model's expressions over the markers, open and run
class AdamsSpringRun : public AdamsRun {};

TEST_P(AdamsSpringRun, SpringDeckOpensAndRuns) {
  adams::TAdamsImport im;
  std::string error;
  const std::string text = im.Import(Deck(GetParam()), "", error);
  ASSERT_FALSE(text.empty()) << error;
  ASSERT_TRUE(OpenModel(text)) << Log() << "\n" << text;
  EXPECT_EQ(Run(0.5, 0.05), 0) << Log() << "\n" << text;
  EXPECT_NEAR(reached, 0.5, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Springs, AdamsSpringRun, ::testing::Values("RotSpring_Case01", "TransSpring_Case01"));

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
