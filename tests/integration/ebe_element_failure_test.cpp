// A force element whose law fails in a step of the element-by-element method
// ends the run with the step's failure and the law's own text, on one thread
// and on several; a run where nothing fails goes on as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "integration/ebe/ebe_solver.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_force.h"
#include "simulation/sim_subsystem.h"
#include "tests/common/test_util.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr const char* kLawText = "the law of the test failed";

// the hanging chain of n links, the last two held by a spring
std::string SprungChain(int n) {
  return HangingChainLinks(n) + "with bfrc; name=\"Spring\"; bd1=\"L" + std::to_string(n - 1) + "\"; bd2=\"L" +
         std::to_string(n) + "\"; \n  ro1x=0.1; ro1y=0; ro1z=0; ro2x=0.1; ro2y=0; ro2z=0; \n"
         "  with scalarforce; name=\"Spring\"; type=linear; \n    f0=0; k=50; l0=0.2; d=1; q=0; w=0; a=0; \n"
         "with end;\n";
}

// a force on a body whose law fails from its given evaluation on, while the test lets it
class TFailingLaw final : public TSimAppliedForce {
 public:
  TFailingLaw(TSimCustomBody* on, int32_t from) : TSimAppliedForce(nullptr), fFrom(from) { SimBody2 = on; }
  void Compute(TRunData&) override {
    if (armed && ++calls >= fFrom) throw std::runtime_error(kLawText);
  }
  bool armed = true;
  int32_t calls = 0;

 private:
  int32_t fFrom;
};

class ElementFailure : public ModelRunTest {
 protected:
  struct TEnd {
    int32_t status = 0, endStatus = 0, threads = 0, calls = 0;
    std::string detail;
    double reached = 0.0;
  };
  // the chain run by the element-by-element method on threads workers, a
  // failing law on its third link failing from its evaluation from (0: never)
  TEnd RunChain(int32_t threads, int32_t from) {
    TEnd e;
    // the folder's control file: the run's end, its output step and the opening's tolerance
    OpenWithControlFile(SprungChain(6), "tout=0.2; step=0.01; error=1e-6;");
    EXPECT_EQ(IntegrationSettings.EndTime, 0.2);
    EXPECT_EQ(IntegrationSettings.OutputStep, 0.01);
    IntegrationSettings.UseThreads = threads > 1;
    IntegrationSettings.NThreads = threads;
    EXPECT_EQ(BeginAsOpened(imParallelPark), 0) << Log();
    TFailingLaw* law = nullptr;
    if (from > 0) {
      TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
      auto made = std::make_unique<TFailingLaw>(s->ArrayOfBody.GetItem(3), from);
      law = made.get();
      s->BipolarFrcList.Add(std::move(made));
    }
    for (int32_t i = 1; i <= 20 && OwnRunData().State.SimStatus == 0; ++i) {
      double clock = RunClockSeconds();
      if (IntegrRun(OwnRunData(), 1, clock, i * 0.01) != 0 || OwnRunData().Values.StopRequested) break;
      e.threads = ebe::Probe(OwnRunData()).Threads;
    }
    e.status = OwnRunData().State.SimStatus;
    e.detail = OwnRunData().Values.RunStatusDetail;
    e.reached = CurrentTime;
    if (law) {
      e.calls = law->calls;
      // the end of the run computes no more with it
      law->armed = false;
    }
    e.endStatus = IntegrEnd(OwnRunData(), 1, false);
    MainObject().FreeObject(OwnRunData());
    return e;
  }
};

TEST_F(ElementFailure, AFailingLawEndsTheRunWithItsText) {
  for (int32_t threads : {1, 4}) {
    SCOPED_TRACE(threads);
    // without a failure the run reaches its end
    log.clear();
    const TEnd plain = RunChain(threads, 0);
    EXPECT_EQ(plain.status, 0) << Log();
    EXPECT_EQ(plain.endStatus, 0) << Log();
    EXPECT_NEAR(plain.reached, 0.2, 1e-9);
    EXPECT_EQ(plain.threads, threads);
    // the law fails some steps in
    log.clear();
    const TEnd failed = RunChain(threads, 40);
    EXPECT_GE(failed.calls, 40);
    EXPECT_EQ(failed.status, ssStepException) << Log();
    EXPECT_EQ(failed.endStatus, ssStepException);
    EXPECT_EQ(failed.detail, kLawText);
    EXPECT_LT(failed.reached, 0.2 - 1e-9) << "the run went on after its force failed";
    // the run's end tells the user the law's text
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.find(kLawText) != std::string::npos; }))
        << Log();
  }
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
