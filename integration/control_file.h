#pragma once
// The integration control file ".icf": the settings of a run (the "with
// integr;" and "with solvers;" sections, held in the program's
// IntegrationSettings and SolverSettings, which the run handed in takes too, and
// its IntegrationMethod) and the run state of the opened
// object that is not part of its model (cut-joint frequencies, graphic
// objects of bodies, disabled and compliant forces, point-curve parameters,
// identifier controls and windows).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simulation/control_subject.h"
#include "simulation/run/run_data_fwd.h"

namespace qw {

class TMainObject;

// The object opened for simulation as the control file sees it: the
// run-time object's model, its force elements and its compliant joints
// (those of run).
class TMainObjectControlSubject : public TControlFileSubject {
 public:
  explicit TMainObjectControlSubject(TRunData& run);
  TQWMBSObject* Model() override;
  bool CanParallel() override;
  void SetGlobalCompliant(bool on) override;
  void ResetRunState() override;
  void SetUnEnabledFrc(const std::string& fullName, int32_t mode) override;
  // the identifier controls: written after the solvers, read into the object's list
  void SaveBlocks(TBlocks kind, std::vector<std::string>& lines) override;
  int32_t ReadSection(int32_t keyword, TReadUtil& reader, std::string& command) override;
  // the object's cut joints, force elements and point-curve contacts
  // (control_file_states.cpp)
  int32_t GetCutJointCount() override;
  std::string GetCutJointName(int32_t i) override;
  double GetCutJointFrequency(int32_t i) override;
  double GetCutJointBeta(int32_t i) override;
  void SetCutJointFrequency(int32_t i, double value) override;
  void SetCutJointBeta(int32_t i, double value) override;
  std::vector<TForceState> ForceStates() override;
  int32_t GetPointCurveCount() override;
  std::string GetPointCurveName(int32_t i) override;
  double GetPointCurveP(int32_t i) override;
  int32_t GetPointCurveConstraint(int32_t i) override;
  int32_t FindPointCurve(const std::string& fullName) override;
  void SetPointCurveP(int32_t i, double p) override;
  void SetPointCurveConstraint(int32_t i, int32_t kind) override;

 private:
  TRunData& fRun;
  TMainObject& fMain;  // the run's run-time object
};

// the subject of run's control file: the open windows' (the integration
// service ControlFileSubject) when installed, else the run's settings alone
std::unique_ptr<TControlFileSubject> MakeControlFileSubject(TRunData& run);
// the control file of the model folder that an opening reads ("last.icf")
std::string LastControlFileName(const std::string& modelFolder);
// reads the model folder's "last.icf" into run as an opening does (a
// missing file changes nothing); the element-by-element method becomes
// Park's; true when the file was there
bool ReadLastControlFile(TRunData& run, const std::string& modelFolder);

// the words of the integration methods (codes 0 bdf, 1 abm, 2 runge_kutta,
// 5 park, 7 newmark, 8 gearnl, 9 parallel_park); empty for another code
std::string MethodWord(int32_t code);
// the code of a word as written (letter case counts); -1 for another word
int32_t MethodCode(const std::string& word);

// the number forms of the file
std::string FormatF12(double v);       // " 1.000E+0001"
// the F12 form with as many mantissa digits (4 to 17) as the value needs
// to read back exactly
std::string FormatExactE(double v);

// writes the control file to path (atomically); false when it could not be
// written (code 48 reported with the path)
// (the settings and the method of run)
bool SaveControlFile(const TRunData& run, const std::string& path, TControlFileSubject& subject);
// "last.icf" in the object folder, or a file the user chooses (AskName);
// path gets the file written, empty when cancelled
bool SaveObjectControlFile(const TRunData& run, bool askName, std::string& path, TControlFileSubject& subject);
// reads a control file; a missing or empty file changes nothing. With
// askName the user chooses it in the current object folder. A statement
// without "=" is reported with its line number and passed over.
// The settings read are the program's and run's, the method run's.
void ReadControlFile(TRunData& run, const std::string& path, bool askName, bool allowOtherFolder,
                     TControlFileSubject& subject);

}  // namespace qw
