#pragma once
// Files of the object opened for simulation: the records of the run's state
// file (".xva"), the initial-constraint file (".ict") and the report of why
// the element-by-element method cannot take the object ("PPark.txt"). The
// run-time object calls these with what it holds (its subsystems, trees,
// model and initial constraints).
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/oo_list.h"
#include "modeltext/read_write_element.h"
#include "simulation/run/run_data_fwd.h"

namespace qw {

class TQWMBSObject;
class TQWCustomObject;
class TControlFileSubject;

// ---- the state stream ----

// The run's state file: the header "xva." and then single-precision values
// (4 bytes, little-endian). Written to a temporary file beside the target
// and renamed over it when closed, so a run that fails keeps the old file.
class TStateStream {
 public:
  TStateStream() = default;
  ~TStateStream();
  TStateStream(const TStateStream&) = delete;
  TStateStream& operator=(const TStateStream&) = delete;

  // a new state file with its header; false when it cannot be made
  bool Create(const std::string& path);
  // an existing state file for reading; false when it cannot be opened or
  // does not begin with the header
  bool OpenRead(const std::string& path);
  // ends the stream (a written one replaces its target now); false when the
  // written data could not be kept
  bool Close();
  bool IsOpen() const { return fFile != nullptr; }
  bool Writing() const { return fWriting; }
  const std::string& Path() const { return fPath; }

  // appends n values (v[0..n-1]) as 32-bit floats; an output error throws
  // EQWError
  void WriteStateArray(const double* v, int32_t n);
  // reads n values into v[0..n-1]; a short read closes the stream, reports
  // code 39 and leaves v unchanged
  bool ReadStateArray(double* v, int32_t n);

 private:
  std::FILE* fFile = nullptr;
  bool fWriting = false;
  std::string fPath, fTemp;
};

// a run-time element with a state block of its own in the state record
// (the points-plane contacts)
class TStateRecordPart {
 public:
  virtual ~TStateRecordPart() = default;
  virtual void SaveXVA(TStateStream& stream) = 0;
  // reads the block; count grows by the values read; false on a short read
  virtual bool ReadXVA(TStateStream& stream, int32_t& count) = 0;
};

// One state record of the opened object: the current time; for every tree
// of SimTreeList, for each of its subsystems with n = SubsVarCounts != 0,
// coordinates, velocities and accelerations (n each); with reactions, for
// every subsystem's cut joints Force and the second Moments vector; the
// blocks of the points-plane contacts. Writer and reader take the same
// withReactions, so a record reads back as it was written.
void SaveObjectXVA(TRunData& run, TStateStream& stream, bool withReactions);
// 0, or 39 when the time or an array could not be read or the time is out
// of range (|t| > 100000): the error is reported with fileName and the
// stream closed. count gets the values of the reaction and contact blocks.
int32_t ReadObjectXVA(TRunData& run, TStateStream& stream, int32_t& count, const std::string& fileName,
                      bool withReactions);

// ---- initial constraints ----

// where the constraints are read from and written to: the model's folder
// (its path and its name) and its name
struct TInitialConstraintPlace {
  std::string Folder;
  std::string Name;
};

// The "with iconstraint;" blocks of a file. Each block makes an object with
// make, which reads the block and is handed to take. False when the file
// does not exist (reported with message 462) or its text could not be read
// whole (reported by the reader); the blocks read before stay taken.
bool ReadInitialConstraintBlocks(const std::string& path, const TReadWriteElementFactory& make,
                                 const std::function<void(std::unique_ptr<TReadWriteElement>)>& take);
// the file an initial-constraint save goes to: folder/name when the name
// ends with ".ict" exactly, else with ".ict" appended
std::string InitialConstraintTarget(const std::string& folder, const std::string& name);
// writes the lines (CR LF ends) atomically; false when it could not
bool WriteInitialConstraintLines(const std::string& path, const std::vector<std::string>& lines);

// Reads initial constraints (T: a block element with CorrectSubs) into
// list. An empty path asks for the file ("*.ict") in the place; cancelling
// reads nothing and gives false. clearList empties the list first; without
// it and with isubsNew >= 2 the constraints read now go to that subsystem.
template <class T>
bool ReadInitialConstraints(TOOList<T>& list, std::string fullPath, bool clearList, int32_t isubsNew,
                            const TInitialConstraintPlace& place);
// Writes every constraint's block; with fileRequest the user may choose the
// file. False when cancelled or not written.
template <class T>
bool WriteInitialConstraints(TOOList<T>& list, bool fileRequest, const TInitialConstraintPlace& place);

// asks for the ".ict" file to read (open) or write; false when cancelled
bool ChooseInitialConstraintFile(bool open, std::string& folder, std::string& name);

template <class T>
bool ReadInitialConstraints(TOOList<T>& list, std::string fullPath, bool clearList, int32_t isubsNew,
                            const TInitialConstraintPlace& place) {
  if (fullPath.empty()) {
    std::string folder = place.Folder, name = place.Name + ".ict";
    if (!ChooseInitialConstraintFile(true, folder, name)) return false;
    fullPath = folder + "/" + name;
  }
  if (clearList) list.Clear();
  const int32_t first = list.Count();
  const bool ok = ReadInitialConstraintBlocks(
      fullPath, [](TReadWriteElement* owner) -> std::unique_ptr<TReadWriteElement> { return std::make_unique<T>(owner); },
      [&](std::unique_ptr<TReadWriteElement> e) {
        if (auto* c = dynamic_cast<T*>(e.get())) {
          e.release();
          list.Add(std::unique_ptr<T>(c));
        }
      });
  if (!clearList && isubsNew >= 2)
    for (int32_t i = first; i < list.Count(); ++i) list[i]->CorrectSubs(isubsNew);
  return ok;
}

template <class T>
bool WriteInitialConstraints(TOOList<T>& list, bool fileRequest, const TInitialConstraintPlace& place) {
  std::string folder = place.Folder, name = place.Name;
  if (fileRequest && !ChooseInitialConstraintFile(false, folder, name)) return false;
  std::vector<std::string> lines;
  for (int32_t i = 0; i < list.Count(); ++i) list[i]->Save(lines);
  return WriteInitialConstraintLines(InitialConstraintTarget(folder, name), lines);
}

// ---- the element-by-element check ----

// the file of reasons in the object folder
inline constexpr const char* kParallelReportFile = "PPark.txt";
// the reasons why the element-by-element method cannot take the opened
// object: subsystems with symbolic equations, mates and constant-velocity
// joints of model, free bodies without positive mass and inertia; each line
// numbered from 1
std::vector<std::string> ParallelObstacles(const TRunData& run, TQWMBSObject* model);
// ParallelObstacles written to folder/PPark.txt (an old file removed when
// there is none); true when there is none. Output errors are ignored.
bool CanParallel(const TRunData& run, TQWMBSObject* model, const std::string& folder);

// ---- a full configuration ----

// the control file, the parameter file and the initial conditions under one
// base name (base + ".icf", ".par", ".xv"), through the integration
// library's service; false when the service is empty or a file failed
bool PureSaveFullCfg(const std::string& baseName, TControlFileSubject& subject, TQWCustomObject* object);

}  // namespace qw
