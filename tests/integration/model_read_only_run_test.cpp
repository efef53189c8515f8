// A run reads its model and writes nothing into it: a model the caller keeps
// (as the editor keeps its model) is read from its folder the program's way,
// opened, run and freed, and every field of every element and the model text
// are as before, for models of every joint kind the run evaluates.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "simulation/services.h"
#include "tests/integration/model_dump.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace {

std::string Head(double gy) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=" + Num(gy) + "; gravityz=0; \n";
}

std::string Body(const std::string& name, double m, double lc) {
  return "with body1; name=\"" + name + "\"; \n  m=" + Num(m) +
         "; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.3; rcx=" + Num(lc) + "; rcy=0; rcz=0; \n";
}

std::string Joint(const std::string& name, const std::string& b1, const std::string& b2, double x1,
                  const std::string& ets, const std::string& extra = "") {
  return "with joint1; name=\"" + name + "\"; type=comm; " + extra + "bd1=\"" + b1 + "\"; bd2=\"" + b2 +
         "\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n" +
         (x1 != 0 ? "  with et; type=tc; ex=" + Num(x1) + "; ey=0; ez=0; \n" : std::string()) + ets;
}

struct TFixture {
  const char* name;
  std::string text;
};

std::vector<TFixture> Fixtures() {
  const std::string rvz = "  with et; type=rv; ex=0; ey=0; ez=1; coord0=30; \n";
  const std::string law = "with scalarforce; name=\"Law\"; type=linear; f0=0; k=40; l0=0; d=0.5; q=0; w=0; a=0; \n";
  return {
      {"Pendulum", Head(-1) + Body("B", 1.0, 0.5) + Joint("J1", "Base0", "B", 0, rvz) + "with end;\n"},
      {"DoublePendulum", Head(-1) + Body("B1", 1.0, 0.5) + Body("B2", 0.5, 0.4) + Joint("J1", "Base0", "B1", 0, rvz) +
                             Joint("J2", "B1", "B2", 1.0, rvz) + "with end;\n"},
      {"SliderWithJointLaw", Head(0) + Body("Mass", 2.0, 0.0) +
                                 Joint("Slide", "Base0", "Mass", 0, "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.2; \n") +
                                 law + "with end;\n"},
      {"SpatialChain", Head(-1) + Body("B1", 1.0, 0.3) + Body("B2", 0.7, 0.3) +
                           Joint("J1", "Base0", "B1", 0,
                                 "  with et; type=rv; ex=0; ey=1; ez=0; coord0=10; \n"
                                 "  with et; type=rv; ex=1; ey=0; ez=0; coord0=20; \n") +
                           Joint("J2", "B1", "B2", 0.6,
                                 "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.1; \n"
                                 "  with et; type=rv; ex=0; ey=0; ez=1; coord0=15; \n") +
                           "with end;\n"},
      {"FreeBody", Head(0) + Body("Top", 2.0, 0.0) +
                       "with joint1; name=\"Free\"; type=fict; bd1=\"Base0\"; bd2=\"Top\"; \n"
                       "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
                       "  with fict; \n  ex=1; ey=0; ez=0; angle=0; x0=0; y0=0; z0=0; \nwith end;\n"},
      {"SliderCrank", Head(-1) + Body("Crank", 4.0, 0.24) + Body("Rod", 0.7, 0.5) + Body("Piston", 0.5, 0.0) +
                          Joint("Drive", "Base0", "Crank", 0, "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n") +
                          Joint("Pin", "Crank", "Rod", 0.3, "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n") +
                          Joint("Slide", "Base0", "Piston", 0, "  with et; type=tv; ex=1; ey=0; ez=0; coord0=1.3; \n") +
                          Joint("Wrist", "Rod", "Piston", 1.0, "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n",
                                "weight=50; ") +
                          "with end;\n"},
  };
}

class ModelReadOnlyRun : public ModelRunTest, public ::testing::WithParamInterface<TFixture> {
 protected:
  // the model folder read as the run-time object reads its current object,
  // kept by the test
  std::unique_ptr<TQWMBSObject> ReadKept(const std::string& text) {
    const std::string folder = ModelFolder();
    std::filesystem::create_directories(folder);
    test::WriteFile(folder + "/input.dat", Crlf(text));
    std::unique_ptr<TQWMBSObject> model = simulation::Services().NewModelContainer
                                              ? simulation::Services().NewModelContainer()
                                              : std::make_unique<TQWMBSObject>(nullptr);
    const auto& read = simulation::Services().ReadModelFolder;
    if (!(read ? read(*model, folder) : model->ReadFromFile(folder))) return nullptr;
    model->OnBodyListChanged(false, true);
    model->Refresh(true);
    model->Verify(model->GetName());
    model->RemoveExternal();
    // the tree the opening makes is the model's own
    model->CalcTree(true);
    model->ClearFictitious();
    return model;
  }
};

TEST_P(ModelReadOnlyRun, EveryFieldAndTheModelTextAreAsBeforeTheRun) {
  std::unique_ptr<TQWMBSObject> model = ReadKept(GetParam().text);
  ASSERT_TRUE(model) << Log();
  const std::string before = TModelDump().Text(*model);
  const std::string text = model->SaveToString();
  MainObject().SimModelOwned = false;
  ASSERT_TRUE(MainObject().OpenObject(model.get(), "", false)) << Log();
  EXPECT_EQ(Run(0.5, 0.05), 0) << Log();
  EXPECT_NEAR(reached, 0.5, 1e-9);
  MainObject().FreeObject();
  ExpectSameDump(before, TModelDump().Text(*model));
  EXPECT_TRUE(text == model->SaveToString()) << "the model text changed in the run";
  // a second run of the same model gives it back as unchanged
  MainObject().SimModelOwned = false;
  ASSERT_TRUE(MainObject().OpenObject(model.get(), "", false)) << Log();
  EXPECT_EQ(Run(0.2, 0.05), 0) << Log();
  MainObject().FreeObject();
  ExpectSameDump(before, TModelDump().Text(*model));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ModelReadOnlyRun, ::testing::ValuesIn(Fixtures()),
                         [](const ::testing::TestParamInfo<TFixture>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qw::testing_sim
