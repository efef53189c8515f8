#pragma once
// A STEP file as a CAD document behind the automation interface: the parts
// and sub-assemblies of the file with their placements, each solid a body
// with mass properties at the density asked for, its faces tessellated into
// triangles. Lengths are in metres whatever unit the file declares. STEP
// has no mates: the mate groups are empty.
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
  // file that cannot be read (LastError says why)
  IDocument* OpenDoc(const std::string& fileName, int32_t kind) override;
  IDocument* ActiveDoc() override;
  std::string LastError;
  // true for the extensions it opens
  static bool IsStepFile(const std::string& fileName);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> fImpl;
};

}  // namespace qw::sw
