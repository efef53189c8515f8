// The generate form's run saves the model as the program's Save does: a model
// folder whose model carries run settings and an initial state of its own (an
// end time, an output step, a tolerance, the initial coordinates and
// velocities) keeps them through Generate, in the files the program reads
// back and in the run opened from the folder. Two roads in: a folder someone
// sent with only its model text, the settings block in it; and a folder the
// program saved whole, whose model was then changed before Generate.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_object.h"
#include "generator/generate_run.h"
#include "generator/generator_data.h"
#include "model/mbs_object.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/services.h"
#include "simulation/sim_subsystem.h"
#include "tests/common/test_util.h"
#include "tests/generator/model_fixtures.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

namespace fs = std::filesystem;

// what a model keeps of its runs
struct TKept {
  double endTime, outputStep, error;
  std::vector<double> x, v;
};

struct TSaveCase {
  const char* name;
  // the folder saved whole by the program before the change
  bool savedWhole;
};

class GenerateSave : public ModelRunTest, public ::testing::WithParamInterface<TSaveCase> {
 protected:
  // the model folder read as the program reads one: its model container, its whole model file when there is one
  std::unique_ptr<TQWMBSObject> ReadFolder(const std::string& folder) {
    std::unique_ptr<TQWMBSObject> model = simulation::Services().NewModelContainer();
    EXPECT_TRUE(simulation::Services().ReadModelFolder(*model, folder)) << Log();
    model->SetPath(fs::path(folder).parent_path().string());
    model->SetName(fs::path(folder).filename().string());
    return model;
  }
  static void Keep(TQWMBSObject& model, const TKept& k) {
    model.cTSimulation = k.endTime;
    model.cTInterval = k.outputStep;
    model.cIntError = k.error;
    model.XInitial = k.x;
    model.VInitial = k.v;
  }
};

TEST_P(GenerateSave, RunSettingsAndInitialStateStayThroughGenerate) {
  const TSaveCase& c = GetParam();
  // the pendulum, let go from 0.25 rad with 1.5 rad/s, run 2.5 s at 5 ms outputs to 1e-5
  const TKept kept{2.5, 0.005, 1e-5, {0.25}, {1.5}};
  std::string text = genfix::Fixtures()[0].text;
  if (!c.savedWhole)
    text.insert(text.rfind("with end;"),
                "with integr;\n  tout    = 2.5;\n  step    = 0.005;\n  h       = 0.001;\n  error   = 1e-05;\n"
                "  coordinates={\n  0.25,\n  };\n  velocities={\n  1.5,\n  };\n");
  const std::string folder = ModelFolder();
  fs::create_directories(folder);
  test::WriteFile(folder + "/input.dat", Crlf(text));
  std::unique_ptr<TQWMBSObject> model = ReadFolder(folder);
  if (c.savedWhole) {
    // saved whole with other settings, then changed as the wizard changes them
    auto* cad = dynamic_cast<TQWCADObject*>(model.get());
    ASSERT_NE(cad, nullptr);
    Keep(*model, {10, 0.02, 1e-6, {0.0}, {0.0}});
    ASSERT_TRUE(cad->SaveAsCad(cad->GetModelFile()) && cad->SaveToFile(cad->GetModelFolder())) << Log();
    ASSERT_TRUE(fs::exists(folder + "/input.qwd"));
    Keep(*model, kept);
  }
  EXPECT_EQ(model->cTSimulation, kept.endTime);
  EXPECT_EQ(model->VInitial, kept.v);

  // Generate, as the generate form runs it (no compilation)
  model->fEquationSymbolic = true;
  SyntParam = TSyntParam();
  SyntParam.SyntLanguage = TExtLanguage::C;
  SyntParam.SyntGenerationMethod = 0;
  std::vector<std::string> genLog;
  ASSERT_TRUE(GenerateAndCompileModel(*model, genLog, false, false, false)) << Log();
  model.reset();

  // the folder read back: the settings, the state and the new equations
  {
    std::unique_ptr<TQWMBSObject> back = ReadFolder(folder);
    EXPECT_TRUE(back->fEquationsOK) << "the generation's result is saved";
    EXPECT_EQ(back->cTSimulation, kept.endTime);
    EXPECT_EQ(back->cTInterval, kept.outputStep);
    EXPECT_EQ(back->cIntError, kept.error);
    EXPECT_EQ(back->XInitial, kept.x);
    EXPECT_EQ(back->VInitial, kept.v);
  }

  // the run opened from the folder starts from them
  ObjectsFolder = fs::path(folder).parent_path().string();
  CurrentObjectName = fs::path(folder).filename().string();
  ASSERT_TRUE(MainObject().OpenObject(OwnRunData(), nullptr, "", false)) << Log();
  TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(IntegrationSettings.EndTime, kept.endTime);
  EXPECT_EQ(IntegrationSettings.OutputStep, kept.outputStep);
  EXPECT_EQ(IntegrationSettings.Error, kept.error);
  ASSERT_EQ(s->fVarCount, 1);
  EXPECT_EQ(s->X(1), kept.x[0]);
  EXPECT_EQ(s->V(1), kept.v[0]);
  MainObject().FreeObject(OwnRunData());
}

INSTANTIATE_TEST_SUITE_P(Folders, GenerateSave,
                         ::testing::Values(TSaveCase{"ModelTextOnly", false}, TSaveCase{"SavedWholeThenChanged", true}),
                         [](const ::testing::TestParamInfo<TSaveCase>& info) { return std::string(info.param.name); });

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
