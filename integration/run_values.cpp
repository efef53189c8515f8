/*
 * Maps method codes to control-file words and back through one table, tells which codes take
 * steps, reads the run clock and resets the process's own run.
 */
#include "integration/run_values.h"

#include <chrono>

#include "simulation/run/run_data.h"
#include "simulation/sim_startup.h"


namespace qw {

namespace {

struct TMethodWord {
  int32_t Code;
  const char* Word;
};

const TMethodWord kMethodWords[] = {
    {imBDF, "bdf"},   {imABM, "abm"},     {imRungeKutta, "runge_kutta"},    {imPark, "park"},
    {imNewmark, "newmark"}, {imGear, "gearnl"}, {imParallelPark, "parallel_park"},
};

}  // namespace

std::string IntegrationMethodWord(int32_t code) {
  for (const auto& m : kMethodWords)
    if (m.Code == code) return m.Word;
  return "";
}

int32_t IntegrationMethodCode(const std::string& word) {
  for (const auto& m : kMethodWords)
    if (word == m.Word) return m.Code;
  return -1;
}

// A word in kMethodWords is not enough: "newmark" gives imNewmark (7), which falls to the default
// here and is refused.
bool MethodTakesSteps(int32_t code) {
  switch (code) {
    case imBDF:
    case imABM:
    case imRungeKutta:
    case imPark:
    case imGear:
    case imParallelPark: return true;
    default: return false;
  }
}

double RunClockSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void ResetRunValues() {
  TRunData& run = OwnRunData();
  run.Values = TRunValues{};
  ResultFilesWanted = true;
  IntegrationSettings = {};
  SolverSettings = {};
  // Comes last, so that the run's settings are taken from program settings already reset above.
  TakeProgramSettings(run.Settings);
}

}  // namespace qw
