#pragma once
// What the integration control file reads from and writes to the object
// opened for simulation: the run-time object implements it.
#include <cstdint>
#include <string>
#include <vector>

namespace qw {

class TQWMBSObject;
class TReadUtil;

// The opened object as the control file sees it. The run-time object
// answers for itself; a plain subject (no object opened) has no cut joints,
// forces, point curves, controls or windows, and skips their sections.
class TControlFileSubject {
 public:
  virtual ~TControlFileSubject() = default;

  // the model whose bodies carry the graphic-object assignment; null: none
  virtual TQWMBSObject* Model() { return nullptr; }
  // whether the element-by-element method can take the object
  virtual bool CanParallel() { return true; }
  virtual void SetGlobalCompliant(bool on) {}

  // start of a read: every force element enabled and stiff again, the
  // identifier controls cleared; windows closed (not in batch mode)
  virtual void ResetRunState() {}
  virtual void CloseWindows() {}
  // end of a read: the animation windows drawn again
  virtual void RepaintWindows() {}

  // cut joints, 1-based
  virtual int32_t GetCutJointCount() { return 0; }
  virtual std::string GetCutJointName(int32_t i) { return {}; }
  virtual double GetCutJointFrequency(int32_t i) { return 0.0; }
  virtual double GetCutJointBeta(int32_t i) { return 0.0; }
  virtual void SetCutJointFrequency(int32_t i, double value) {}
  virtual void SetCutJointBeta(int32_t i, double value) {}

  // force elements of every run-time subsystem in order: full name, active
  // (enabled with both bodies), stiff
  struct TForceState {
    std::string Name;
    bool Active = true;
    bool Stiff = true;
  };
  virtual std::vector<TForceState> ForceStates() { return {}; }
  // mode 0 disables, mode 1 makes compliant the force element of that name
  virtual void SetUnEnabledFrc(const std::string& fullName, int32_t mode) {}

  // point-curve elements, 1-based: full name, parameter, constraint kind
  // (0 no, 1 point, 2 curve)
  virtual int32_t GetPointCurveCount() { return 0; }
  virtual std::string GetPointCurveName(int32_t i) { return {}; }
  virtual double GetPointCurveP(int32_t i) { return 0.0; }
  virtual int32_t GetPointCurveConstraint(int32_t i) { return 0; }
  // the element of that full name; 0 when none
  virtual int32_t FindPointCurve(const std::string& fullName) { return 0; }
  virtual void SetPointCurveP(int32_t i, double p) {}
  virtual void SetPointCurveConstraint(int32_t i, int32_t kind) {}

  // blocks that other classes write: their lines are copied into the file
  enum TBlocks { bIdentControls, bBarCharts, bGraphWindows, bTrajectoryWindows };
  virtual void SaveBlocks(TBlocks kind, std::vector<std::string>& lines) {}
  // a section of identifier controls or of a window, opened by command (the
  // keyword's 1-based position in the block keyword table): reads it and
  // returns the next section's keyword with its command; the plain subject
  // skips it
  virtual int32_t ReadSection(int32_t keyword, TReadUtil& reader, std::string& command);
};

}  // namespace qw
