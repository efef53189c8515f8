#include "cad/cad_object.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "cad/number_text.h"
#include "cad/services.h"
#include "foundation/app_globals.h"
#include "foundation/file_kinds.h"
#include "foundation/messages.h"
#include "foundation/number_lists.h"
#include "foundation/text_utils.h"
#include "foundation/vector3.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/kinds/go.h"
#include "model/identifiers.h"
#include "model/joints/joint.h"
#include "model/model_core.h"
#include "modeltext/read_write_element.h"
#include "modeltext/statement_values.h"
#include "platform/files.h"
#include "modeltext/services.h"

namespace qw {

namespace {

// no "-0" in the text
std::string CadNum(double v, int32_t digits = 15) { return CadNumberText(v, digits); }

// the statements of a window block kept as text
// the statements of a window block, and the variable blocks inside it
// ("with grwindowvar;" holding "with grvar;"), kept as text lines
class TWindowBlockText : public TReadWriteElement {
 public:
  TWindowBlockText(std::vector<std::string>& lines, int32_t depth = 0) : fLines(lines), fDepth(depth) {
    IgnoreUnknownParameters = true;
    const char* nested = depth == 0 ? "grwindowvar" : depth == 1 ? "grvar" : nullptr;
    if (!nested) return;
    const std::string keyword = nested;
    ClassList.AddClass(keyword, [this, keyword](TReadWriteElement*) -> std::unique_ptr<TReadWriteElement> {
      fLines.push_back(std::string(6, ' ') + "with " + keyword + ";");
      return std::make_unique<TWindowBlockText>(fLines, fDepth + 1);
    });
  }
  bool ReadParameter(const std::string& name, const std::string& value, int32_t&) override {
    fLines.push_back(std::string(fDepth == 0 ? 2 : 6, ' ') + name + "=" + value + ";");
    return true;
  }

 private:
  std::vector<std::string>& fLines;
  int32_t fDepth;
};

}  // namespace

// ---------------------------------------------------------------- creation

TQWCADObject::TQWCADObject(TQWCustomObject* model, TReadWriteElement* owner) : TQWMBSObject(model, owner) {
  Mat3Identity(cOrientation);
  Assembly = std::make_unique<TAssembly>(nullptr);
  cTSimulation = 10;
  cTInterval = 0.02;
  cIntError = 1e-6;
  ClassList.AddSection("integr", kCadIntegr);
  // the CAD model keeps its window blocks for the wizard's windows
  ClassList.Remove("animwindow");
  ClassList.AddSection("animwindow", kCadAnimWindow);
  ClassList.AddSection("graphwindow", kCadGraphWindow);
  ClassList.AddSection("gotointegrator", kCadGoToIntegrator);
  ClassList.AddClass("part", [this](TReadWriteElement* owner) -> std::unique_ptr<TReadWriteElement> {
    return std::make_unique<TPart>(this, owner);
  });
  ClassList.AddClass("mate", [this](TReadWriteElement* owner) -> std::unique_ptr<TReadWriteElement> {
    return std::make_unique<TMate>(this, owner);
  });
  ClassList.AddClass("cam", ClassOf<TCadCam>());
  ClassList.AddClass("gear", ClassOf<TCadGear>());
  ClassList.AddClass("cadgear", ClassOf<TCadGear>());
  ClassList.AddClass("assembly", [](TReadWriteElement*) -> std::unique_ptr<TReadWriteElement> {
    return std::make_unique<TAssembly>(nullptr);
  });
  ClassList.AddSection("assemblyend", kCadAssemblyEnd);
}

TQWCADObject::~TQWCADObject() {
  TQWMBSObject::Clear();
  MateList.Clear();
  PartList.Clear();
  GearList.Clear();
  Cams.clear();
}

void TQWCADObject::Clear() {
  TQWMBSObject::Clear();
  MateList.Clear();
  PartList.Clear();
  GearList.Clear();
  Cams.clear();
  CamPairs.clear();
  hAWindowText.clear();
  GrWindowList.clear();
  fImageIndex.clear();
  fBodyOfPart.clear();
  fPartByName.clear();
  Assembly = std::make_unique<TAssembly>(nullptr);
  CurrentAssembly = nullptr;
}

// ---------------------------------------------------------------- names and lookups

std::string TQWCADObject::FreePartName(const std::string& name) {
  if (!fReadingCad) {
    std::string free;
    GetStdName(etPart, name, free);
    return free;
  }
  // while a text is read the names taken are kept in a set; a name is looked up once, as it is taken
  auto key = [](const std::string& s) { return LowerCase(Trim(s)); };
  std::string free = name;
  for (int32_t k = 1; !fPartNames.insert(key(free)).second; ++k) {
    if (k >= 1000000) break;
    free = name + std::to_string(k);
  }
  return free;
}

int32_t TQWCADObject::ImageIndex(const std::string& fileName) const {
  auto it = fImageIndex.find(fileName);
  return it == fImageIndex.end() ? -1 : it->second;
}

void TQWCADObject::IndexPartsAndBodies() {
  fBodyOfPart.clear();
  fPartByName.clear();
  fBodyOfPart.reserve(static_cast<size_t>(PartList.Count()));
  fPartByName.reserve(static_cast<size_t>(PartList.Count()));
  // the last part of a name wins
  for (int32_t i = 0; i < PartList.Count(); ++i) fPartByName[PartList[i]->GetName()] = PartList[i];
  for (int32_t b = 0; b < BodyList.Count(); ++b)
    for (TBasicElement* p : BodyList[b]->Parts) fBodyOfPart.emplace(p, BodyList[b]);
}

TBody* TQWCADObject::GetBodyForPart(TBasicElement* part) {
  if (!part) return nullptr;
  if (fIndexed) {
    auto it = fBodyOfPart.find(part);
    return it == fBodyOfPart.end() ? nullptr : it->second;
  }
  for (int32_t b = 0; b < BodyList.Count(); ++b) {
    const auto& parts = BodyList[b]->Parts;
    if (std::find(parts.begin(), parts.end(), part) != parts.end()) return BodyList[b];
  }
  return nullptr;
}

TPart* TQWCADObject::GetPartByName(const std::string& name) {
  if (fIndexed) {
    auto it = fPartByName.find(name);
    return it == fPartByName.end() ? nullptr : it->second;
  }
  for (int32_t i = PartList.Count() - 1; i >= 0; --i)
    if (PartList[i]->GetName() == name) return PartList[i];
  return nullptr;
}

void TQWCADObject::PartNameToList(std::vector<std::string>& names, std::vector<TBasicElement*>& parts) {
  for (const std::string& item : names) {
    std::string n;
    UnquoteValue(item, n);
    if (TPart* p = GetPartByName(n)) parts.push_back(p);
  }
  names.clear();
}

namespace {
bool HoldsPart(const TAssembly& a, const TPart* part) {
  if (std::find(a.PartList.begin(), a.PartList.end(), part) != a.PartList.end()) return true;
  for (int32_t i = 0; i < a.SubAssemblyList.Count(); ++i)
    if (HoldsPart(*a.SubAssemblyList[i], part)) return true;
  return false;
}
}  // namespace

void TQWCADObject::GetAssemblyListForPart(std::vector<TAssembly*>& list, TPart* part) {
  std::vector<TAssembly*> chain;
  TAssembly* a = Assembly.get();
  for (int32_t depth = 0; a && depth < 10000; ++depth) {
    chain.push_back(a);
    TAssembly* next = nullptr;
    for (int32_t i = 0; i < a->SubAssemblyList.Count() && !next; ++i)
      if (HoldsPart(*a->SubAssemblyList[i], part)) next = a->SubAssemblyList[i];
    if (!next) break;
    a = next;
  }
  // innermost first, and only when some assembly holds the part itself
  while (!chain.empty()) {
    TAssembly* inner = chain.back();
    if (std::find(inner->PartList.begin(), inner->PartList.end(), part) != inner->PartList.end()) break;
    chain.pop_back();
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) list.push_back(*it);
}

TElementListRef TQWCADObject::GetElementList(TElementType kind, bool full, bool ownOnly) {
  if (kind == etPart) return TElementListRef::Of(PartList);
  return TQWMBSObject::GetElementList(kind, full, ownOnly);
}

// ---------------------------------------------------------------- reading

namespace {

// a CAD text of at least this many lines shows the progress of its reading
// and building in the conversion's progress window
constexpr size_t kCadProgressLines = 10000;

// the percent a long reading's progress has reached at the end of the
// reading and of each step of the building, by their usual shares of the time
constexpr double kReadEnd = 31, kBodiesEnd = 37, kJointsEnd = 64.5, kImagesEnd = 73, kInertiaEnd = 74.6,
                 kRefreshEnd = 77, kSizeEnd = 82;

// the reading in progress on this thread: the percent shown last, -1 for
// none, and the percent its lines take (all when nothing is built after them)
struct TCadReadProgress {
  bool active = false;
  int32_t percent = -1;
  double linesShare = kReadEnd;
};
thread_local TCadReadProgress gCadRead;

void ShowCadReadProgress(int32_t percent) {
  if (!gCadRead.active || percent <= gCadRead.percent || percent > 100) return;
  gCadRead.percent = percent;
  if (const auto& show = CadServices().ShowConversionProgress) show(GetResText(5700), percent, "");
}

// a refresh that shows the building's progress, the flag put back after it
struct TRefreshShown {
  bool& shown;
  bool was;
  ~TRefreshShown() { shown = was; }
};

// reading takes the first share, by the lines read
void ShowCadLinesRead(const TReadUtil& reader) {
  if (!gCadRead.active || reader.Lines.size() < kCadProgressLines) return;
  const double share = static_cast<double>(std::max(reader.index, 0)) / static_cast<double>(reader.Lines.size());
  ShowCadReadProgress(static_cast<int32_t>(std::min(share, 1.0) * gCadRead.linesShare));
}

}  // namespace

bool TQWCADObject::ReadQWCadFile(const std::string& textOrFile, bool isText, bool keepAsRead) {
  LocalSCInertia = false;
  LocalSCVertices = false;
  CurrentAssembly = Assembly.get();
  CadImageNameList.Clear();
  ReadFromCadProcess = true;
  CAdCamList.clear();
  fPartNames.clear();
  for (int32_t i = 0; i < PartList.Count(); ++i) fPartNames.insert(LowerCase(Trim(PartList[i]->GetName())));
  fReadingCad = true;
  // the progress of the outermost reading is shown; it closes its window
  const TCadReadProgress outerProgress = gCadRead;
  gCadRead = {true, -1, keepAsRead ? 100.0 : kReadEnd};
  struct TProgressEnd {
    TCadReadProgress outer;
    ~TProgressEnd() {
      const bool shown = gCadRead.percent >= 0;
      gCadRead = outer;
      if (shown && !outer.active && CadServices().CloseConversionProgress) CadServices().CloseConversionProgress();
    }
  } progressEnd{outerProgress};
  bool ok = false;
  try {
    ok = isText ? ReadFromString(textOrFile) : ReadFromFile(textOrFile);
  } catch (...) {
    fReadingCad = false;
    ReadFromCadProcess = false;
    throw;
  }
  fReadingCad = false;
  ReadFromCadProcess = false;
  CAdCamList.clear();
  if (LocalSCInertia)
    for (int32_t i = 0; i < PartList.Count(); ++i) PartList[i]->ConvertInertiatoGlobal();
  const double size = fObjectSize;
  const double grid = FGridStep;
  if (gCadRead.percent >= 0) ShowCadReadProgress(static_cast<int32_t>(gCadRead.linesShare));
  // the building's last change of bodies and joints builds the tree that the
  // refreshes and placements after it use, up to the size put back
  struct TTreeKept {
    bool& keep;
    bool was;
    ~TTreeKept() { keep = was; }
  } treeKept{KeepFullTree, KeepFullTree};
  // a building that ends in an exception leaves nothing to the next reading
  struct TAfterBuild {
    bool& flag;
    ~TAfterBuild() { flag = false; }
  } afterBuild{fSizeAfterBuild};
  fSizeAfterBuild = false;
  if (!keepAsRead) {
    struct TPutBack {
      bool& flag;
      ~TPutBack() { flag = false; }
    } putBack{fSizePutBack};
    fSizePutBack = isText;
    fSizeToPutBack = size;
    SetFromQCF();
  }
  if (isText || keepAsRead) {
    // the size put back refreshes the model: the building's last step
    TRefreshShown shown{fRefreshShown, fRefreshShown};
    if (!keepAsRead) {
      BeginBuildStep(kSizeEnd, 100);
      fRefreshShown = true;
    }
    if (fSizeAfterBuild)
      PutBackSizeAfterBuild(size);
    else
      SetObjectSize(size);
    FGridStep = grid;
  }
  if (gCadRead.percent >= 0) ShowCadReadProgress(100);
  return ok;
}

TReadWriteElement* TQWCADObject::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  // after a malformed run setting no further block is read
  if (fReader && fReader->ErrFlag) return nullptr;
  if (fReader) ShowCadLinesRead(*fReader);
  TReadWriteElement* item = child.get();
  if (auto* part = dynamic_cast<TPart*>(item)) {
    child.release();
    PartList.Add(std::unique_ptr<TPart>(part));
    if (ReadFromCadProcess && CurrentAssembly) CurrentAssembly->PartList.push_back(part);
    return part;
  }
  if (auto* mate = dynamic_cast<TMate*>(item)) {
    child.release();
    MateList.Add(std::unique_ptr<TMate>(mate));
    return mate;
  }
  if (auto* cam = dynamic_cast<TCadCam*>(item)) {
    child.release();
    Cams.push_back(cam->EdgeList);
    CAdCamList.push_back(std::unique_ptr<TCadCam>(cam));
    // a cam read outside a CAD text keeps only its edges
    if (!ReadFromCadProcess) {
      std::unique_ptr<TCadCam> kept = std::move(CAdCamList.back());
      CAdCamList.pop_back();
      child = std::move(kept);
      return child.get();
    }
    return cam;
  }
  if (auto* gear = dynamic_cast<TCadGear*>(item)) {
    child.release();
    GearList.Add(std::unique_ptr<TCadGear>(gear));
    return gear;
  }
  if (auto* assembly = dynamic_cast<TAssembly*>(item)) {
    // assemblies nest no deeper than blocks do: the text from here on stays unread
    int32_t depth = 1;
    for (TAssembly* a = CurrentAssembly; a && a->Owner; a = a->Owner) ++depth;
    if (CurrentAssembly && depth > kMaxBlockNesting) {
      if (fReader) RefuseReading(*fReader, kReadCodeNestedTooDeep, fReader->ErrStr);
      return nullptr;
    }
    child.release();
    if (CurrentAssembly) {
      assembly->Owner = CurrentAssembly;
      assembly->OwnerPointer = CurrentAssembly;
      CurrentAssembly->SubAssemblyList.Add(std::unique_ptr<TAssembly>(assembly));
    } else {
      Assembly.reset(assembly);
    }
    CurrentAssembly = assembly;
    return assembly;
  }
  return TQWMBSObject::AddClassVariable(child);
}

bool TQWCADObject::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TQWMBSObject::ReadParameter(name, value, errorCode)) return true;
  const std::string lower = LowerCase(value);
  if (name == "scvertices") {
    LocalSCVertices = lower == "local";
  } else if (name == "scinertia") {
    LocalSCInertia = lower == "local";
  } else if (name == "image_minset") {
    ImageMinimalSet = lower == "true";
  } else if (name == "computeedges") {
  } else if (name == "autocalc_inertia") {
    AutoCalcInertia = true;
  } else if (name == "documenttype") {
    AssemblyDocument = lower == "assembly";
  } else if (name == "tout" || name == "step" || name == "h" || name == "error") {
    const int32_t before = errorCode;
    const double v = std::fabs(StrToFloatValue(value, errorCode));
    if (errorCode != before && fReader) fReader->ErrFlag = true;
    if (name == "tout") cTSimulation = v;
    else if (name == "step") cTInterval = v;
    else if (name == "h") cIntStep = v;
    else cIntError = v;
  } else if (name == "wleft" || name == "wtop" || name == "wwidth" || name == "wheight") {
    const int32_t before = errorCode;
    const int32_t v = std::abs(StrToIntValue(value, errorCode));
    if (errorCode != before && fReader) fReader->ErrFlag = true;
    const int32_t which = name == "wleft" ? 0 : name == "wtop" ? 1 : name == "wwidth" ? 2 : 3;
    if (CadServices().SetWizardPlace) CadServices().SetWizardPlace(*this, which, v);
  } else if (name == "coordinates" || name == "velocities") {
    TDoubleArray a;
    StrToDoubleArray(value, a, ',');
    (name == "coordinates" ? XInitial : VInitial) = a;
  } else {
    return false;
  }
  return true;
}

int32_t TQWCADObject::ReadWindowBlock(TReadUtil& reader, std::vector<std::string>& lines, const std::string& opener) {
  lines.push_back(opener + ";");
  TWindowBlockText block(lines);
  std::string c;
  block.ReadClassParameters(reader, c);
  return -1;
}

int32_t TQWCADObject::ReadClassParameters(TReadUtil& reader, std::string& command) {
  CadImageNameList.Clear();
  TReadUtil* outer = fReader;
  fReader = &reader;
  struct TRestore {
    TReadUtil*& ptr;
    TReadUtil* value;
    ~TRestore() { ptr = value; }
  } restore{fReader, outer};
  // a report of the outermost text names the line where the reading stood
  struct TLineReports {
    decltype(modeltext::TServices::ReadError) saved;
    bool active = false;
    ~TLineReports() {
      if (active) modeltext::Services().ReadError = saved;
    }
  } reports;
  if (!outer && modeltext::Services().ReadError) {
    reports.saved = modeltext::Services().ReadError;
    reports.active = true;
    decltype(modeltext::TServices::ReadError) inner = modeltext::Services().ReadError;
    modeltext::Services().ReadError = [inner, &reader](int32_t code, const std::string& text, int32_t mode) {
      // a file's reading names its file and line already
      inner(code, ReadingNamesItsFile() ? text : text + " (line " + std::to_string(reader.index + 1) + ")", mode);
    };
  }
  int32_t i = TQWMBSObject::ReadClassParameters(reader, command);
  GrWindowList.clear();
  hAWindowText.clear();
  // the statements of the main block stay when the container reads again
  auto containerRead = [&]() {
    const std::string ident = fMainObjectIdentifier;
    const bool pick = fMousePickMode;
    const int32_t k = TQWMBSObject::ReadClassParameters(reader, command);
    if (fMainObjectIdentifier.empty()) fMainObjectIdentifier = ident;
    fMousePickMode = pick;
    return k;
  };
  for (int32_t guard = 0; !reader.FlagEnd && !reader.ErrFlag && guard < 100000000; ++guard) {
    if (i == -1) {
      // a block nobody owns was handed back: it stays for the end-of-read check
      if (!command.empty()) break;
      i = containerRead();
      if (i == -1) break;
    }
    if (i < 1 || i > ClassList.Count()) break;
    const int32_t code = ClassList[i].SectionCode;
    if (code == kCadIntegr || code == kCadGoToIntegrator) {
      command.clear();
      i = containerRead();
    } else if (code == kCadAssemblyEnd) {
      if (CurrentAssembly && CurrentAssembly->Owner) CurrentAssembly = CurrentAssembly->Owner;
      command.clear();
      i = -1;
    } else if (code == kCadAnimWindow) {
      const std::string opener = command;
      command.clear();
      i = CadServices().ReadAnimationWindow ? CadServices().ReadAnimationWindow(*this, reader, command)
                                            : ReadWindowBlock(reader, hAWindowText, opener);
    } else if (code == kCadGraphWindow) {
      const std::string opener = command;
      command.clear();
      i = CadServices().ReadGraphWindow ? CadServices().ReadGraphWindow(*this, reader, command)
                                        : ReadWindowBlock(reader, GrWindowList, opener);
    } else {
      break;
    }
  }
  // parts named by bodies and assemblies
  IndexPartsAndBodies();
  fIndexed = true;
  for (int32_t b = 0; b < BodyList.Count(); ++b) {
    TBody* body = BodyList[b];
    if (!body->PartNameList.empty()) PartNameToList(body->PartNameList, body->Parts);
  }
  Assembly->PartNameToList(*this);
  fIndexed = false;
  return i;
}

void TQWCADObject::SetDataPath(const std::string& path) {
  TQWMBSObject::SetDataPath(path);
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  const std::filesystem::path fp(p);
  if (LowerCase(fp.stem().string()) != "input" || !fp.has_parent_path()) return;
  const std::filesystem::path folder = fp.parent_path();
  if (folder.filename().empty()) return;
  QWData = true;
  fPath = folder.parent_path().string();
  fName = folder.filename().string();
  // a folder chosen for the files of another model is not this one's
  if (ObjectsFolder != fPath || CurrentObjectName != fName) ObjectFolderOverride.clear();
  ObjectsFolder = fPath;
  CurrentObjectName = fName;
}

std::string TQWCADObject::GetModelFile() {
  if (QWData) return fPath + "/" + GetName() + "/input.qwd";
  return GetDataPath();
}

// ---------------------------------------------------------------- building

void TQWCADObject::BeginBuildStep(double from, double to) {
  fStepFrom = from;
  fStepTo = to;
  BuildStepProgress(0);
}

void TQWCADObject::RefreshProgress(double share) {
  if (fRefreshShown) BuildStepProgress(share);
}

void TQWCADObject::BuildStepProgress(double share) {
  // only a reading that shows its progress shows its building's
  if (gCadRead.percent < 0) return;
  const double at = fStepFrom + (fStepTo - fStepFrom) * std::clamp(share, 0.0, 1.0);
  ShowCadReadProgress(static_cast<int32_t>(std::floor(at + 1e-9)));
}

void TQWCADObject::PutBackSizeAfterBuild(double size) {
  fSizeAfterBuild = false;
  // the sub-models take the size put back, as with any change of the size,
  // and are refreshed with the model
  std::vector<TQWMBSObject*> changed;
  for (TQWCustomObject* m : SubsystemModels(true))
    if (TQWMBSObject* s = m ? m->AsMBSObject() : nullptr; s && s->fObjectSize != size) s->ChangeObjectSize(size, &changed);
  // the model's refresh at the size put back refreshes each image once; the
  // scene's size comes from the images so refreshed
  Refresh(true);
  for (TQWMBSObject* s : changed)
    if (s->FOnSizeChanged) s->FOnSizeChanged(size);
  const double scene = CalcObjectSize() / 2;
  LinearIncrement = size / 20;
  if (scene != size) {
    if (FOnSizeChanged) FOnSizeChanged(size);
    return;
  }
  // a scene of the size put back changes no size: the model keeps the
  // building's own refresh, without normals
  const bool normals = fComputeNormals;
  fComputeNormals = false;
  Refresh(false);
  fComputeNormals = normals;
}

void TQWCADObject::SetFromQCF() {
  IndexPartsAndBodies();
  fIndexed = true;
  fCreateFrom = 0;
  // the steps of a long reading's building, from 90 percent on, each by its usual share of the time
  BeginBuildStep(kReadEnd, kBodiesEnd);
  GetBodies();
  BeginBuildStep(kBodiesEnd, kJointsEnd);
  ComputeJoints();
  // no body or joint changes from here on
  KeepFullTree = true;
  BeginBuildStep(kJointsEnd, kImagesEnd);
  GetCams();
  fIndexed = false;
  AssignGO(false);
  BeginBuildStep(kImagesEnd, kInertiaEnd);
  AssignInertia();
  BeginBuildStep(kInertiaEnd, kRefreshEnd);
  const bool normals = fComputeNormals;
  fComputeNormals = false;
  // when the size put back refreshes the whole model after the building at
  // the size the images have now, they are refreshed there, once, and the
  // scene's size is taken from them
  fSizeAfterBuild = fSizePutBack && NeedRefresh && !ModelReading && fObjectSize == fSizeToPutBack;
  double size = 0;
  if (!fSizeAfterBuild) {
    // the size from the scene
    if (fSizePutBack) {
      const int32_t images = GOList.Count();
      const auto tick = StepTicker(images);
      for (int32_t i = 0; i < images; ++i) {
        GOList.GetItem(i)->Refresh();
        tick(static_cast<size_t>(i) + 1);
      }
      size = CalcObjectSize() / 2;
    }
    if (!fSizePutBack || size == fObjectSize || !NeedRefresh || ModelReading) {
      TRefreshShown shown{fRefreshShown, fRefreshShown};
      fRefreshShown = true;
      Refresh(false);
      size = CalcObjectSize() / 2;
    }
  }
  fComputeNormals = normals;
  BeginBuildStep(kRefreshEnd, kSizeEnd);
  if (!fSizeAfterBuild) {
    // the grid step to one digit
    {
      struct TRefreshKept {
        bool& need;
        bool was;
        ~TRefreshKept() { need = was; }
      } kept{NeedRefresh, NeedRefresh};
      if (fSizePutBack) NeedRefresh = false;
      SetObjectSize(size);
    }
    LinearIncrement = size / 20;
    int32_t err = 0;
    FGridStep = StrToFloatValue(FloatToStrGeneral(size, 1), err);
  }
  // the placement after the change takes the rest of the step
  {
    const TStageShown shown(*this, 0.3, 1);
    SetModified(true);
  }
  BuildStepProgress(1);
}

void TQWCADObject::GetBodies() {
  fCreateFrom = 0;
  const auto tick = StepTicker(std::max(PartList.Count(), 1));
  for (int32_t n = 1; CreateBody(); ++n) tick(static_cast<size_t>(n));
  BuildStepProgress(1);
}

TBody* TQWCADObject::CreateBody() {
  TPart* part = nullptr;
  // parts before fCreateFrom all have bodies (while indexed)
  for (int32_t i = fIndexed ? fCreateFrom : 0; i < PartList.Count(); ++i)
    if (!GetBodyForPart(PartList[i])) {
      part = PartList[i];
      if (fIndexed) fCreateFrom = i + 1;
      break;
    }
  if (!part) return nullptr;
  auto made = std::make_unique<TBody>(this);
  TBody* body = made.get();
  body->Parts = {part};
  body->SetName(part->GetName());
  BodyList.Add(std::move(made));
  fBodyOfPart[part] = body;
  for (const TVector3& p : part->Points) {
    auto point = std::make_unique<TQW3DPoint>(this);
    point->SetParent(body);
    // each coordinate evaluated once: the point ends as SetCoordExpression leaves it
    for (int32_t j = 1; j <= 3; ++j) point->SetCoordinateExpression(j, CadNum(p(j)));
    body->Points.Add(std::move(point));
  }
  return body;
}

std::unique_ptr<TBasicElement> TQWCADObject::CreateGEByPart(TPart& part, bool byImageName) {
  auto ge = std::make_unique<TGraphicElement>(this);
  ge->SetGrElementType(ge::GO);
  ge->PartName = part.GetName();
  int32_t index = byImageName ? ImageIndex(part.FileName) : GOIndexByFileName(part.FileName);
  const bool byIndex = index >= 0;
  if (index < 0) {
    const std::string wanted = LowerCase(Trim(part.FileName));
    if (fGOKeysActive) {
      const auto it = fGOKeys.find(wanted);
      if (it != fGOKeys.end() && !it->second.empty()) index = *it->second.begin();
    } else {
      for (int32_t i = 0; i < GOList.Count() && index < 0; ++i)
        if (LowerCase(Trim(GOList.GetItem(i)->PartFileName())) == wanted) index = i;
    }
  }
  if (byIndex && index < GOList.Count())
    if (auto* go = dynamic_cast<TGraphicObject*>(GOList.GetItem(index))) {
      if (fGOKeysActive) fGOKeys[LowerCase(Trim(go->fPartFileName))].erase(index);
      go->fPartFileName = part.FileName;
      if (fGOKeysActive) fGOKeys[LowerCase(Trim(go->fPartFileName))].insert(index);
    }
  if (auto* rec = ge->Inp<IGORec>()) rec->igo = index;
  // the part's image holds its vertices in the part frame (moved there when
  // read, or given so), and the bodies' frames stand at the assembly's
  // origin: a part away from the origin needs its image placed at its frame
  // too when it names no part file
  const bool placed = part.r1l.x != 0 || part.r1l.y != 0 || part.r1l.z != 0 || !Mat3IsIdentity(part.A1l);
  if (part.GEShift || placed) {
    ge->ElementPosition->SetPosition(part.r1l);
    ge->ElementPosition->SetOrientation(part.A1l);
  }
  return ge;
}

void TQWCADObject::AssignGO(bool useExisting) {
  // the graphic objects by their part file names, kept while the bodies get theirs
  fGOKeys.clear();
  for (int32_t i = 0; i < GOList.Count(); ++i) fGOKeys[LowerCase(Trim(GOList.GetItem(i)->PartFileName()))].insert(i);
  fGOKeysActive = true;
  std::unordered_map<const TBasicElement*, int32_t> partIndex;
  partIndex.reserve(static_cast<size_t>(PartList.Count()));
  for (int32_t i = 0; i < PartList.Count(); ++i) partIndex.emplace(PartList[i], i);
  const auto tick = StepTicker(BodyList.Count());
  for (int32_t b = 0; b < BodyList.Count(); ++b) {
    tick(static_cast<size_t>(b) + 1);
    TBody* body = BodyList[b];
    if (body->Parts.size() != 1) continue;
    auto* part = dynamic_cast<TPart*>(body->Parts[0]);
    if (!part) continue;
    if (!useExisting && !CadImageNameList.Empty() && model::Services().GraphicObjectClass) {
      std::unique_ptr<TReadWriteElement> made = model::Services().GraphicObjectClass(this);
      auto* go = dynamic_cast<TGraphicObject*>(made.get());
      if (!go) continue;
      made.release();
      go->SetName("go" + part->GetName());
      std::unique_ptr<TBasicElement> e = CreateGEByPart(*part, true);
      auto* ge = static_cast<TGraphicElement*>(e.release());
      ge->FGrObjectOwner = go;
      go->GEList.Add(std::unique_ptr<TGraphicElement>(ge));
      GOList.Add(std::unique_ptr<TCustomGraphicObject>(go));
      go->fIndex = GOList.Count() - 1;
      fGOKeys[LowerCase(Trim(go->PartFileName()))].insert(go->fIndex);
      body->SetGOIndex(go->fIndex);
      if (body->BodyData) body->BodyData->FAutoInertia = AutoCalcInertia;
    } else {
      const auto it = partIndex.find(part);
      body->SetGOIndex(it == partIndex.end() ? -1 : it->second);
    }
  }
  fGOKeysActive = false;
  fGOKeys.clear();
}

void TQWCADObject::ComputeBodyInertia(TBody& body) {
  if (!body.BodyData) return;
  double M = 0;
  TVector3 S{0.0, 0.0, 0.0};
  TMatrix3 JO;
  for (double& v : JO.m) v = 0;
  auto crossSquare = [](const TVector3& c) {
    // [c]x [c]x = c c^T - |c|^2 I
    TMatrix3 r;
    const double cc = c.x * c.x + c.y * c.y + c.z * c.z;
    for (int32_t i = 0; i < 3; ++i)
      for (int32_t j = 0; j < 3; ++j) r.m[3 * i + j] = c((i) + 1) * c((j) + 1) - (i == j ? cc : 0.0);
    return r;
  };
  for (TBasicElement* e : body.Parts) {
    auto* p = dynamic_cast<TPart*>(e);
    if (!p) continue;
    M += p->mass;
    for (int32_t k = 0; k < 3; ++k) S((k) + 1) += p->mass * p->CenterOFMass((k) + 1);
    const TMatrix3 j = p->Tensor();
    const TMatrix3 x = crossSquare(p->CenterOFMass);
    for (int32_t k = 0; k < 9; ++k) JO.m[k] += j.m[k] - p->mass * x.m[k];
  }
  TVector3 c = S;
  if (M > 0) c = {S.x / M, S.y / M, S.z / M};
  const TMatrix3 x = crossSquare(c);
  TMatrix3 J;
  for (int32_t k = 0; k < 9; ++k) J.m[k] = JO.m[k] + M * x.m[k];
  TRigidBodyData& d = *body.BodyData;
  d.Inert = {CadNum(M, 8), CadNum(J.m[0], 8), CadNum(J.m[1], 8), CadNum(J.m[2], 8), CadNum(J.m[4], 8), CadNum(J.m[5], 8), CadNum(J.m[8], 8)};
  for (int32_t k = 1; k <= 3; ++k) d.SetCenterExpression(k, CadNum(c(k), 8));
  d.RefreshNumeric();
}

void TQWCADObject::AssignInertia() {
  const auto tick = StepTicker(BodyList.Count());
  for (int32_t b = 0; b < BodyList.Count(); ++b) {
    ComputeBodyInertia(*BodyList[b]);
    tick(static_cast<size_t>(b) + 1);
  }
  BuildStepProgress(1);
}

// ---------------------------------------------------------------- saving

void TQWCADObject::SaveAsCadLines(std::vector<std::string>& lines) {
  for (int32_t i = 0; i < PartList.Count(); ++i) PartList[i]->Save(lines);
  Assembly->Save(lines);
  std::vector<std::string> model;
  TQWMBSObject::Save(model);
  if (!model.empty() && model.back() == "with end;") model.pop_back();
  lines.insert(lines.end(), model.begin(), model.end());
  TCadRunSettings run;
  if (CadServices().CurrentRunSettings) {
    run = CadServices().CurrentRunSettings(*this);
  } else {
    run.EndTime = cTSimulation;
    run.OutputStep = cTInterval;
    run.Step = cIntStep;
    run.Tolerance = cIntError;
  }
  lines.push_back("with integr;");
  lines.push_back("  tout    = " + CadNum(run.EndTime) + ";");
  lines.push_back("  step    = " + CadNum(run.OutputStep) + ";");
  lines.push_back("  h       = " + CadNum(run.Step) + ";");
  lines.push_back("  error   = " + CadNum(run.Tolerance) + ";");
  std::array<int32_t, 4> place{};
  if (CadServices().GetWizardPlace && CadServices().GetWizardPlace(*this, place)) {
    lines.push_back("  wleft   = " + std::to_string(place[0]) + ";");
    lines.push_back("  wtop   = " + std::to_string(place[1]) + ";");
    lines.push_back("  wwidth   = " + std::to_string(place[2]) + ";");
    lines.push_back("  wheight   = " + std::to_string(place[3]) + ";");
  }
  lines.push_back("  coordinates={");
  for (double v : XInitial) lines.push_back("  " + CadNum(v) + ",");
  lines.push_back("  };");
  lines.push_back("  velocities={");
  for (double v : VInitial) lines.push_back("  " + CadNum(v) + ",");
  lines.push_back("  };");
  if (fonSaveInitial) fonSaveInitial(lines);
  if (CadServices().SaveWindows) {
    CadServices().SaveWindows(*this, lines);
  } else {
    // no window shows the model: the stored window text stays as read
    lines.insert(lines.end(), hAWindowText.begin(), hAWindowText.end());
    lines.insert(lines.end(), GrWindowList.begin(), GrWindowList.end());
  }
}

bool TQWCADObject::SaveAsCad(const std::string& fileName) {
  std::vector<std::string> lines;
  SaveAsCadLines(lines);
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  std::string error;
  // written whole into a temporary file of the folder, then renamed
  if (!platform::AtomicWriteFile(fileName, text, &error)) {
    AppMessageDlg("File write error -> \"" + fileName + "\" (" + error + ")", mtError, mbOK);
    return false;
  }
  return true;
}

void TQWCADObject::SaveCadText(std::vector<std::string>& lines) {
  lines.push_back("$ Quillwave CAD format file");
  for (int32_t i = 0; i < PartList.Count(); ++i) {
    TPart* p = PartList[i];
    p->Save(lines);
    if (p->Fixed) lines.push_back("  fixed=true;");
    for (int32_t f = 0; f < p->Faces->Count(); ++f) (*p->Faces)[f]->Save(lines);
    for (int32_t e = 0; e < p->Edges->Count(); ++e) (*p->Edges)[e]->Save(lines);
  }
  for (int32_t i = 0; i < MateList.Count(); ++i) MateList[i]->Save(lines);
  for (const TCamEdges& cam : Cams) {
    if (!cam || cam->empty()) continue;
    TCadCam c;
    c.PartName = cam->front()->PartName;
    c.EdgeList = cam;
    c.Save(lines);
  }
  for (int32_t i = 0; i < GearList.Count(); ++i) GearList[i]->Save(lines);
  // the top level is the root assembly's own
  for (int32_t i = 0; i < Assembly->SubAssemblyList.Count(); ++i) Assembly->SubAssemblyList[i]->Save(lines);
  lines.push_back("with end;");
}

std::string TQWCADObject::SaveToString(bool full) {
  std::vector<std::string> lines;
  if (full) {
    for (int32_t i = 0; i < PartList.Count(); ++i) PartList[i]->Save(lines);
    Assembly->Save(lines);
  }
  TQWMBSObject::Save(lines);
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

void TQWCADObject::SetNewOrientation(const TMatrix3& m) {
  TMatrix3 ct, r, rt;
  Mat3Transpose(cOrientation, ct);
  Mat3Mul(m, ct, r);
  Mat3Transpose(r, rt);
  for (int32_t i = 0; i < GOList.Count(); ++i)
    if (auto* go = dynamic_cast<TGraphicObject*>(GOList.GetItem(i)); go && go->sPosition) go->sPosition->SetOrientation(m);
  for (int32_t b = 0; b < BodyList.Count(); ++b) {
    TRigidBodyData* d = BodyList[b]->BodyData.get();
    if (!d) continue;
    TVector3 c = d->rCenter, rc;
    Mat3MulVec(r, c, false, rc);
    for (int32_t k = 1; k <= 3; ++k) d->SetCenterExpression(k, CadNum(rc(k)));
    TMatrix3 j, rj, out;
    for (int32_t p = 1; p <= 3; ++p)
      for (int32_t q = 1; q <= 3; ++q) {
        int32_t err = 0;
        j.m[3 * (p - 1) + (q - 1)] = StrToFloatValue(d->GetInertiaExpression(p, q), err);
      }
    Mat3Mul(r, j, rj);
    Mat3Mul(rj, rt, out);
    for (int32_t p = 1; p <= 3; ++p)
      for (int32_t q = p; q <= 3; ++q) d->SetInertiaExpression(p, q, CadNum(out.m[3 * (p - 1) + (q - 1)]));
    d->RefreshNumeric();
  }
  cOrientation = m;
}

}  // namespace qw
