/*
 * Saves and restores the state of a run as a binary record, reads and writes the text files of
 * initial constraints, and checks whether a model suits the element-by-element method. A state
 * record is a plain sequence of floats without counts or names, so saving and reading must walk
 * the trees, subsystems, cut joints and points-plane elements in the same order and with the same
 * sizes. The state stream below them writes to a temporary file that takes the final name only in
 * a successful Close. The check gathers its findings as numbered lines, which become a report file
 * when there are some.
 */
#include "simulation/run_files.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "foundation/file_kinds.h"
#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/joints/joint.h"
#include "model/mbs_object.h"
#include "modeltext/error_code_messages.h"
#include "platform/files.h"
#include "simulation/control_subject.h"
#include "simulation/run_state.h"
#include "simulation/services.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "simulation/run/run_data.h"

namespace qw {

namespace {

namespace fs = std::filesystem;

constexpr char kXvaHeader[4] = {'x', 'v', 'a', '.'};
constexpr int32_t kCodeStateRead = 39;
constexpr int32_t kMsgFileNotFound = 462;

// ---- the points of a state record ----

// the vector's first n entries (a vector that was never sized counts as zeros)
std::vector<double> Head(const TSimVector& v, int32_t n) {
  // The copy stops at the shorter length: with n = 4 and a vector of two entries the result is
  // those two followed by two zeros.
  std::vector<double> r(static_cast<size_t>(n), 0.0);
  std::copy_n(v.begin(), std::min(v.size(), r.size()), r.begin());
  return r;
}

void Put(TSimVector& v, const std::vector<double>& values) {
  // The vector only grows; entries behind the ones read keep their values.
  if (v.size() < values.size()) v.resize(values.size(), 0.0);
  std::copy(values.begin(), values.end(), v.begin());
}

// A subsystem number outside the table counts as having no variables, which makes both the saving
// and the reading of a record pass over it.
int32_t VarCountOf(const TRunData& run, int32_t isubs) {
  const auto& counts = run.Trees.SubsVarCounts;
  if (isubs >= 0 && static_cast<size_t>(isubs) < counts.size()) return counts[static_cast<size_t>(isubs)];
  return 0;
}

// the cut joints' force and second moment
template <class F>
void ForEachCutJoint(const TRunData& run, F f) {
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i)
    if (TSimSubsystem* s = run.State.SubsystemAsSim(i))
      for (int32_t k = 0; k < s->CutJointList.Count(); ++k) f(*s->CutJointList[k]);
}

template <class F>
void ForEachPointsPlane(const TRunData& run, F f) {
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i)
    if (TSimSubsystem* s = run.State.SubsystemAsSim(i))
      for (int32_t k = 0; k < s->PointsPlaneList.Count(); ++k)
        if (auto* part = dynamic_cast<TStateRecordPart*>(s->PointsPlaneList[k])) f(*part);
}

}  // namespace

// ---- the state stream ----

TStateStream::~TStateStream() {
  // A stream destroyed while writing was never finished by Close, so its temporary file is deleted
  // and the file under the final name stays as it was.
  if (fFile) {
    std::fclose(fFile);
    if (fWriting) {
      std::error_code ec;
      fs::remove(fTemp, ec);
    }
  }
}

bool TStateStream::Create(const std::string& path) {
  // A file still open is finished first; if it was being written, this moves it to its final name.
  Close();
  fTemp = path + ".tmp~";
  fFile = std::fopen(fTemp.c_str(), "wb");
  if (!fFile) return false;
  fWriting = true;
  fPath = path;
  if (std::fwrite(kXvaHeader, 1, 4, fFile) != 4) {
    std::fclose(fFile);
    fFile = nullptr;
    std::error_code ec;
    fs::remove(fTemp, ec);
    return false;
  }
  return true;
}

bool TStateStream::OpenRead(const std::string& path) {
  Close();
  fFile = std::fopen(path.c_str(), "rb");
  if (!fFile) return false;
  fWriting = false;
  fPath = path;
  char h[4];
  if (std::fread(h, 1, 4, fFile) != 4 || std::memcmp(h, kXvaHeader, 4) != 0) {
    std::fclose(fFile);
    fFile = nullptr;
    return false;
  }
  return true;
}

bool TStateStream::Close() {
  if (!fFile) return true;
  bool ok = true;
  if (fWriting) {
    // The data is forced to disk before the rename below, so the final name is not given to a file
    // whose contents are still in buffers.
    ok = std::fflush(fFile) == 0 && fsync(fileno(fFile)) == 0;
    // fclose stands before ok in the condition so that it runs even when the flush failed; the
    // other way round the handle would stay open.
    ok = std::fclose(fFile) == 0 && ok;
    std::error_code ec;
    if (ok) fs::rename(fTemp, fPath, ec);
    if (!ok || ec) {
      fs::remove(fTemp, ec);
      ok = false;
    }
  } else {
    std::fclose(fFile);
  }
  fFile = nullptr;
  fWriting = false;
  return ok;
}

void TStateStream::WriteStateArray(const double* v, int32_t n) {
  if (!fFile || !fWriting) throw EQWError("I/O error 103: the state file is not open for writing");
  std::vector<unsigned char> buf(static_cast<size_t>(n > 0 ? n : 0) * 4);
  for (int32_t i = 0; i < n; ++i) {
    // Values are stored as 4-byte floats, lowest byte first on any machine: 1.0 has the bits
    // 3F800000 and is written as 00 00 80 3F. The digits a double has beyond a float are lost.
    const auto f = static_cast<float>(v[i]);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int b = 0; b < 4; ++b) buf[static_cast<size_t>(i) * 4 + static_cast<size_t>(b)] = (bits >> (8 * b)) & 0xFF;
  }
  if (!buf.empty() && std::fwrite(buf.data(), 1, buf.size(), fFile) != buf.size())
    throw EQWError("I/O error 101: cannot write the state file " + fPath);
}

bool TStateStream::ReadStateArray(double* v, int32_t n) {
  // An empty array reads nothing and succeeds as long as a file is open.
  if (n <= 0) return fFile != nullptr;
  std::vector<unsigned char> buf(static_cast<size_t>(n) * 4);
  if (!fFile || std::fread(buf.data(), 1, buf.size(), fFile) != buf.size()) {
    // the message names the file that fell short
    const std::string name = fPath;
    // The stream closes itself on a short read; ReadObjectXVA takes a closed stream as the sign
    // that the message has been shown.
    Close();
    ShowErrorByCode(kCodeStateRead, name, 1);
    return false;
  }
  for (int32_t i = 0; i < n; ++i) {
    uint32_t bits = 0;
    for (int b = 0; b < 4; ++b) bits |= static_cast<uint32_t>(buf[static_cast<size_t>(i) * 4 + static_cast<size_t>(b)]) << (8 * b);
    float f;
    std::memcpy(&f, &bits, 4);
    v[i] = f;
  }
  return true;
}

// ---- state records ----

void SaveObjectXVA(TRunData& run, TStateStream& stream, bool withReactions) {
  // The record starts with the time, then come for each subsystem its coordinates, velocities and
  // accelerations, n floats each, then on request six reaction values per cut joint, and last the
  // points-plane parts. One subsystem with n = 3 and nothing else gives 1 + 9 floats, 40 bytes
  // after the header. Any change here needs the same change in ReadObjectXVA.
  const double t = static_cast<float>(CurrentTime);
  stream.WriteStateArray(&t, 1);
  for (const auto& tree : run.Trees.SimTreeList)
    for (int32_t l = 1; l <= static_cast<int32_t>(tree->ISubsTree.size()); ++l) {
      const int32_t isubs = tree->Subsystem(l);
      const int32_t n = VarCountOf(run, isubs);
      TCustomSimSubsystem* s = run.State.Subsystem(isubs);
      if (n == 0 || !s) continue;
      for (const TSimVector* v : {&s->xss[0], &s->xss[1], &s->IntegrSet.dx[2]})
        stream.WriteStateArray(Head(*v, n).data(), n);
    }
  if (withReactions)
    ForEachCutJoint(run, [&](TSimAppliedForce& j) {
      const double r[6] = {j.Force.x, j.Force.y, j.Force.z, j.Moments[1].x, j.Moments[1].y, j.Moments[1].z};
      stream.WriteStateArray(r, 6);
    });
  ForEachPointsPlane(run, [&](TStateRecordPart& p) { p.SaveXVA(stream); });
}

int32_t ReadObjectXVA(TRunData& run, TStateStream& stream, int32_t& count, const std::string& fileName,
                      bool withReactions) {
  // Every failure leaves through here: the message is shown unless the stream already showed one,
  // and the stream is closed.
  auto fail = [&](bool reported) {
    if (!reported) ShowErrorByCode(kCodeStateRead, fileName, 1);
    stream.Close();
    return kCodeStateRead;
  };
  double t = 0.0;
  if (!stream.ReadStateArray(&t, 1)) return fail(true);
  // Written as a negated comparison so that a NaN is refused along with times beyond 100000 in
  // either direction.
  if (!(std::fabs(t) <= 100000.0)) return fail(false);
  CurrentTime = t;
  for (const auto& tree : run.Trees.SimTreeList)
    for (int32_t l = 1; l <= static_cast<int32_t>(tree->ISubsTree.size()); ++l) {
      const int32_t isubs = tree->Subsystem(l);
      const int32_t n = VarCountOf(run, isubs);
      TCustomSimSubsystem* s = run.State.Subsystem(isubs);
      if (n == 0 || !s) continue;
      std::vector<double> x(static_cast<size_t>(n)), v(static_cast<size_t>(n)), a(static_cast<size_t>(n));
      // All three arrays are read before any is stored, so a subsystem whose data is cut short
      // keeps its own state.
      if (!stream.ReadStateArray(x.data(), n) || !stream.ReadStateArray(v.data(), n) ||
          !stream.ReadStateArray(a.data(), n))
        return fail(true);
      Put(s->xss[0], x);
      // The predicted coordinates, and below the predicted velocities, get the same values, so
      // both states agree after reading.
      Put(s->IntegrSet.pred_[0], x);
      Put(s->xss[1], v);
      Put(s->IntegrSet.pred_[1], v);
      Put(s->IntegrSet.dx[2], a);
    }
  bool ok = true;
  if (withReactions)
    ForEachCutJoint(run, [&](TSimAppliedForce& j) {
      double r[6];
      // The walk cannot be left early; after the first failure the remaining joints are passed
      // over without another read or message.
      if (!ok || !stream.ReadStateArray(r, 6)) {
        ok = false;
        return;
      }
      j.Force = {r[0], r[1], r[2]};
      j.Moments[1] = {r[3], r[4], r[5]};
      count += 6;
    });
  if (!ok) return fail(true);
  ForEachPointsPlane(run, [&](TStateRecordPart& p) { ok = ok && p.ReadXVA(stream, count); });
  // A part may fail with the stream still open, and then the message has yet to be shown.
  if (!ok) return fail(!stream.IsOpen());
  return 0;
}

// ---- initial constraints ----

namespace {

// reads the blocks of one keyword of a file and hands each object on
class TBlockFileReader : public TReadWriteElement {
 public:
  TBlockFileReader(const TReadWriteElementFactory& make,
                   const std::function<void(std::unique_ptr<TReadWriteElement>)>& take)
      : fTake(take) {
    ClassList.AddClass("iconstraint", make);
  }
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override {
    // The pointer is taken before the move, which empties child. The receiver owns the object from
    // then on, so the returned pointer is good only while the receiver keeps it.
    TReadWriteElement* e = child.get();
    fTake(std::move(child));
    return e;
  }

 private:
  std::function<void(std::unique_ptr<TReadWriteElement>)> fTake;
};

}  // namespace

bool ReadInitialConstraintBlocks(const std::string& path, const TReadWriteElementFactory& make,
                                 const std::function<void(std::unique_ptr<TReadWriteElement>)>& take) {
  if (LocateTextFile(path).empty()) {
    AppMessageDlg(FormatOneString(GetResText(kMsgFileNotFound), path), mtError, mbOK);
    return false;
  }
  TBlockFileReader reader(make, take);
  return reader.ReadFromFile(path);
}

std::string InitialConstraintTarget(const std::string& folder, const std::string& name) {
  const std::string path = JoinFolderFile(folder, name);
  // The length test comes first because size() - 4 would wrap around for a shorter name. "start"
  // becomes "start.ict", while "start.ict" stays as it is.
  const bool hasExt = name.size() >= 4 && name.compare(name.size() - 4, 4, ".ict") == 0;
  return hasExt ? path : path + ".ict";
}

bool WriteInitialConstraintLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  std::string error;
  if (platform::AtomicWriteFile(path, text, &error)) return true;
  ShowErrorByCode(48, path, 1);
  return false;
}

bool ChooseInitialConstraintFile(bool open, std::string& folder, std::string& name) {
  return open ? ChooseOpenFile(folder, name, "*.ict") : ChooseSaveFile(folder, name, "*.ict");
}

// ---- the element-by-element check ----

std::vector<std::string> ParallelObstacles(const TRunData& run, TQWMBSObject* model) {
  std::vector<std::string> lines;
  auto add = [&](const std::string& text, const std::string& item) {
    // The number is the line's place in the list and the texts begin with the full stop: a first
    // finding in subsystem 2 reads "1. Equations must be numeric-iterative. Subsystem 2".
    lines.push_back(IntToStr(static_cast<long long>(lines.size()) + 1) + text + item);
  };
  for (int32_t i = 1; i <= run.State.SubsystemCount(); ++i) {
    auto* s = run.State.GeneralSubsystem(i);
    if (s && !s->GetNumericEquations()) add(". Equations must be numeric-iterative. Subsystem ", IntToStr(i));
  }
  // Without a model only the subsystems' equations are checked.
  if (!model) return lines;
  const int32_t nj = model->ElementCount(etJoint, true, true);
  for (int32_t i = 0; i < nj; ++i) {
    auto* j = dynamic_cast<TJoint*>(model->GetElement(i, etJoint, true));
    if (!j) continue;
    if (j->Kind() == 6) add(". Mates are not supported, joint-->", j->GetName());
    else if (j->Kind() == 7) add(". Convel joints are not supported, joint-->", j->GetName());
  }
  for (TBody* b : model->fFullBodyList) {
    if (!b || b->IsFixedTo()) continue;
    auto* owner = dynamic_cast<TQWMBSObject*>(GetOwnerModel(b));
    // The ground body is asked of the body's own model, so that of a nested object is exempt as
    // well as the main model's.
    if (owner && owner->GroundBody() == b) continue;
    const TbdType type = b->GetBodyType();
    if (type == bdRWSimple || type == bdRWHyrostat || type == bdRWRight) continue;
    bool positive = true;
    // Parameters 0 to 3 must all be above zero; a body with several bad ones still gives a single
    // line.
    for (int32_t k = 0; k <= 3; ++k) positive = positive && b->GetInertiaParameter(k) > 0.0;
    if (!positive) add(". Mass and moments of inertia must be positive. Body ", model->GetBodyFullName(b));
  }
  return lines;
}

bool CanParallel(const TRunData& run, TQWMBSObject* model, const std::string& folder) {
  const std::vector<std::string> lines = ParallelObstacles(run, model);
  const std::string path = JoinFolderFile(folder, kParallelReportFile);
  std::error_code ec;
  if (lines.empty()) {
    // Deletes the report of an earlier check, which would otherwise list obstacles that are gone.
    // A failure to delete it does not change the answer.
    fs::remove(path, ec);
    return true;
  }
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  platform::AtomicWriteFile(path, text);
  return false;
}

bool PureSaveFullCfg(const std::string& baseName, TControlFileSubject& subject, TQWCustomObject* object) {
  return CallService(simulation::Services().SaveFullConfiguration, false, baseName, subject, object);
}

}  // namespace qw
