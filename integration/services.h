#pragma once
// Services of the integration library: what the run driver asks of the higher
// libraries and of the parts of a run that are installed at start-up. Each is
// installed once by the library named on its line; installing again replaces
// it. The rule for an empty service is platform/service_call.h's.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/service_call.h"

namespace qw {

class TRunObject;
class TFinishConditions;
class TControlFileSubject;
class TMainObject;
struct TRunData;
struct TAnalysisProgress;
class TReadUtil;

namespace integration {

struct TServices {
  // ---- the object of the run ----
  // the application (once the run-time object exists): the object opened for simulation; empty or null:
  // a neutral object, so a run advances the trees with no model around them
  std::function<TRunObject*()> RunObject;

  // ---- the element-by-element Park step (once built) ----
  // every tree stepped by the element-by-element method; empty: the method takes
  // no step and is refused when a run starts (the other methods are the steppers of stepper.h)
  std::function<void()> ParallelParkStep;

  // ---- finish conditions ----
  // finish conditions (once built): the fraction of the run done by the conditions; empty: the time decides
  std::function<double(TFinishConditions& conditions)> FinishRatio;
  // finish conditions: the run is finished (one of them holds); the driver then asks the run to stop after
  // the interval; empty: never
  std::function<bool(TFinishConditions& conditions)> FinishFulfilled;

  // ---- the window system ----
  // input (window library): lets the windows process their waiting messages; empty: nothing
  std::function<void()> ProcessMessages;
  // input (window library): a key message waits; empty: none waits
  std::function<bool()> KeyMessagePending;
  // input (window library): the character of the first waiting key, removed when remove is set; empty: 0
  std::function<char(bool remove)> PeekKeyMessage;
  // input (window library): removes the waiting key messages; empty: nothing
  std::function<void()> FlushKeyMessages;
  // simulation data module (batch runs): stops the cluster-client timer; empty: nothing
  std::function<void()> StopClusterTimer;

  // ---- result files of a run ----
  // results library (InstallRunResultFiles): the result files of the run's variable list opened at the
  // start of a run (false: the run must not start), a row at an output time, closed at the end of the run;
  // empty: a run writes no result files (and may start)
  std::function<bool(bool Interactive)> RewriteResultFiles;
  std::function<void(double Time)> AddResultRow;
  std::function<void()> CloseResultFiles;

  // ---- identifier controls ----
  // results (InstallIdentifierControls): reads the "with identcontrol;" section opened by command into a
  // new control of main's list and returns the next section's keyword with its command; empty: the section
  // is passed over
  std::function<int32_t(TMainObject& main, TReadUtil& reader, std::string& command)> ReadIdentifierControl;

  // ---- the run driver's hooks ----
  // windows of a run and its results: called by the driver at their places; empty: nothing
  // when IntegrBegin starts a run (the answer is not used)
  std::function<bool()> ForcesInResultWindows;
  // for the initial state and at the end of every output interval
  std::function<void()> StoreStepResults;
  // when IntegrBegin prepares a run and when the run is done (the run kind)
  std::function<void(int32_t RunKind)> PrepareForIntegration;
  std::function<void(int32_t RunKind)> IntegrationDone;
  // at the end of every output interval
  std::function<void()> SetCurrSimParams;
  // the pause: true to go on, false to stop; GetSymbol tells whether a key was read; empty: go on
  std::function<bool(bool SingleStep, char ch, int32_t Key, bool& GetSymbol)> DoPause;

  // ---- run events ----
  // windows and tests: told of every run event after the task libraries; may throw like a library
  // (the driver handles it as the Part says); empty: nothing
  std::function<void(int32_t code)> RunEventListener;

  // ---- linear analysis ----
  // the animation windows: redraw at the model's present state (DrawAllAWindows) or
  // recompute it first (RecalcAllAWindows); installed by the windows; empty: nothing
  std::function<void()> DrawAllAWindows;
  std::function<void()> RecalcAllAWindows;
  // the progress window of a long frequency computation, made stay-on-top and
  // shown; it closes when the last copy of the pointer goes; installed by the
  // linear analysis window; empty: none
  std::function<std::shared_ptr<TAnalysisProgress>()> OpenAnalysisProgress;

  // ---- the control file ----
  // results/forms (InstallControlFileWindows): the subject that writes and recreates the open
  // simulation windows with the run's settings; empty: the run's settings alone
  std::function<std::unique_ptr<TControlFileSubject>(TRunData& run)> ControlFileSubject;
};

// the process-wide services of the integration library (in line: every step asks for them)
inline TServices& Services() {
  static TServices services;
  return services;
}
// empties every service (tests)
void ResetServices();

}  // namespace integration
}  // namespace qw
