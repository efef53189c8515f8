#pragma once
// A STEP file as a CAD document behind the automation interface: the parts
// and sub-assemblies of the file with their placements, each solid a body
// with mass properties at the density asked for, its faces tessellated into
// triangles. Lengths are in metres whatever unit the file declares. STEP
// has no mates: the mate groups are empty.
//
// The file is read by the STEP reader program (qw_step_reader, beside the
// running program) in a process of its own, within a time limit: the
// setting "StepReaderTimeLimit" (seconds, default 120) of the current user's
// program key. A reader that faults, runs out of time or answers with damaged
// data is a failure of the CAD server: OpenDoc throws TCadServerError with
// the message, and nothing of the file is taken.
#include <memory>
#include <string>

#include "cad/solidworks_interface.h"

namespace qw::sw {

class TStepApplication : public IApplication {
 public:
  TStepApplication();
  ~TStepApplication() override;
  IDocument* GetFirstDocument() override;
  void ActivateDoc(const std::string& title) override;
  void SetVisible(bool) override {}
  // a STEP file (".stp", ".step" in any case); null for other files or a
  // file that gives no document (LastError says why); throws
  // TCadServerError when the reader fails (LastError says why too)
  IDocument* OpenDoc(const std::string& fileName, int32_t kind) override;
  IDocument* ActiveDoc() override;
  std::string LastError;
  // the reader program; empty: qw_step_reader in the running program's folder
  std::string ReaderProgram;
  // true for the extensions it opens
  static bool IsStepFile(const std::string& fileName);
  // the reader's time limit in seconds, from the settings
  static int32_t TimeLimitSeconds();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> fImpl;
};

}  // namespace qw::sw
