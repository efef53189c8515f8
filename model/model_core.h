#pragma once
// Process-wide objects of the model core: the shared bodies "Base0" and
// "External", the lists of open models and their windows, the component
// library lists, the counts of installed development environments, the PDF
// reader links, and the start-up and end of the model core.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qw {

class TBody;
class TQWCustomObject;
class TMainForm;  // the model window, defined by the program

extern std::unique_ptr<TBody> BaseBody;      // "Base0": the ground, in no model
extern std::unique_ptr<TBody> ExternalBody;  // "External": a body outside the model
extern std::vector<TQWCustomObject*> OpenModelList;  // open models, not owned
extern std::vector<TMainForm*> OpenModelFormList;    // the window of each open model, not owned
extern std::array<std::vector<std::string>, 3> ComponentLibraryLists;
extern int32_t ZSurfaceCellCount;
extern int32_t ProgramKind;  // 1 whenever the main window exists
// set while a model file is read: the object size does not refresh the model
extern bool ModelReading;

// counts of installed development environments (the discovery functions of
// the same names live beside them)
namespace model_core {
extern int32_t PascalIDECount, CBuilderCount, VisualCCount;
}

// PDF readers for the manuals: the program paths found, and the preferred
// reader: 0 none, 1 Foxit, 2 Acrobat
struct TPdfReaders {
  std::string AcrobatPath;
  bool AcrobatExists = false;
  std::string FoxitPath;
  bool FoxitExists = false;
  int32_t Preferred = 0;
};
extern TPdfReaders PdfReaders;
// looks the two readers up on the program search path (the PATH list given,
// or the environment's)
TPdfReaders FindPdfReaders(const std::string& searchPath = std::string());

// the window of an open model; null when the model is not open
TMainForm* GetModelForm(TQWCustomObject* model);

// start-up of the model core (once per process) and its end
void InitModelCore();
// what InitModelCore installs in the services of the lower libraries
// (modeltext::Services(), foundation::Services()); tests reinstall it after
// a ResetServices()
void InstallModelServices();
void DoneModelCore();

}  // namespace qw
