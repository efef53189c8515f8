#pragma once
// Settings of a run: the integration settings and the solver settings. The
// program keeps one record of each, which the control file and the windows
// edit; a run copies them when it is opened (TRunSettings, in its run data)
// and the run driver, the integrators and the solvers read only that copy.
#include <cstdint>
#include <string>

namespace qw {

// linear solver of the element-by-element method
enum TPSolutionMethod : uint8_t { psBDJ = 0, psCGM = 1, psCholesky = 2 };
// predictor of Park's method
enum TParkPredict : uint8_t { ppHigh = 0, ppMedium = 1, ppLow = 2 };

// the settings of the "with integr;" section, named by their keys; the
// integration method itself is IntegrationMethod (run_state.h)
struct TIntegrationSettings {
  double EndTime = 0.0;     // tout
  double OutputStep = 0.0;  // step
  double FixedStep = 0.001;  // h (and const_step of the solver section)
  double Error = 0.0;        // error: integration tolerance
  double ErrorCGM = 0.1;     // error_cgm: tolerance of the iterative linear solvers
  bool UseNullSpaceMethod = true;  // the negation of the key inverse
  double CRelaxationLinear = 1.0;  // crelaxation_linear
  double DxLinear = 1e-7;          // dx_linear
  double EpsLinear = 1e-8;         // eps_linear
  int32_t NIterMaxLinear = 20;     // nitermax_linear
  uint8_t PSolutionMethod = psCGM; // psolutionmethod
  bool UseThreads = false;         // usethreads
  bool ParallelForces = false;     // parallelforces
  int32_t NThreads = 1;            // nthreads
  bool RealTimeDelay = false;      // real_time_delay (TMainObject::RealTimeDelay)
  bool AccAndReaction = true;      // acc_and_reaction
  bool KeepDecomposition = false;  // keep_decomposition (TMainObject::CanKeepDecomposition)
  // keep_decomposition_count: evaluations one kept factor serves (none at program start)
  int32_t KeepDecompositionCount = 0;
  bool CompliantJoints = false;    // compliant_joints
  bool Jacobian = false;           // jacobian
  bool BlockJacobian = false;      // block_jacobian
  std::string LastParFile;         // lastparfile
};

// the settings of the "with solvers;" section, in the order of the record
struct TSolverSettings {
  int32_t n_step_min_const = 10;
  double bdfminstep = 1e-10;
  int32_t bdfmaxorder = 5;
  double abmminstep = 1e-10;
  int32_t abmmaxorder = 11;
  double parkminstep = 1e-12;
  double parkmaxstep = 0.001;
  int32_t parkstartdiscr = 2;
  bool parkvarstep = true;
  int32_t parkmaxiter = 1;
  int32_t parkminiter = 1;
  int32_t parkmaxiterconst = 6;
  uint8_t parkpredict = ppMedium;
  double itermult = 1.0;
  double parkminstepconst = 0.0;
  double error_limit = 10.0;
  int32_t ErrorStepLimit = 20;  // rejected steps in a row before a run stops; no key of the control file
};

// the settings a run reads: copied from the program's settings when the run
// is opened, read only there while it runs
struct TRunSettings {
  TIntegrationSettings Integration;
  TSolverSettings Solver;
};

// the program's settings: what the control file and the windows edit and the
// next opening of a run copies
extern TIntegrationSettings IntegrationSettings;
extern TSolverSettings SolverSettings;
// the number of processors the run settings were made for (start-up)
extern int32_t ProcessorCount;

// worker threads for a processor count: the count, but 5 above 4
int32_t DefaultThreadCount(int32_t processors);
// the settings at program start for a processor count: the record defaults,
// nthreads and usethreads by the count
void ResetRunSettings(int32_t processors);

// the program's settings as they stand now taken by a run's settings (an
// opening, or a change of the settings that an open run takes too)
void TakeProgramSettings(TRunSettings& run);

}  // namespace qw
