/*
 * Implements the container behind a model: it owns graphic objects, subsystems, variables, curves,
 * identifiers and an optional window block, and reads and writes them as text in a folder named
 * after the model. Reading clears the old content, then runs a section loop that sends statements
 * to ReadParameter, child elements to AddClassVariable and constants to the identifier list.
 * Expressions such as gravity stay as text until RefreshNumeric evaluates them against the
 * identifiers. Subsystems hold models of their own, so many operations recurse downwards, while
 * naming and active element notices climb the owner chain. The rest finds, builds and compares
 * names.
 */
#include "model/custom_object.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string_view>
#include <unordered_set>

#include "foundation/app_globals.h"
#include "foundation/file_kinds.h"
#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "model/curves/curve.h"
#include "foundation/text_utils.h"
#include "model/expression_checks.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/input_options.h"
#include "model/bodies/points.h"
#include "model/services.h"
#include "model/subsystems.h"
#include "model/variables.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/formula_helpers.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/read_write_element.h"
#include "modeltext/statement_values.h"
#include "platform/files.h"

namespace qw {

// One value shared by all models: each "version" statement read overwrites it. The number holds
// major and minor together, so 70 stands for 7.0, as the split by 10 in ReadParameter shows.
int32_t ModelTextVersion = 70;

namespace {
// Raised in the constructor and lowered in the destructor; atomic, so models made and destroyed on
// different threads do not lose a count.
std::atomic<int32_t> gLiveModels{0};
}  // namespace

int32_t model::LiveModelCount() { return gLiveModels.load(); }
const char* const ProgramVersionText = "7.0";

namespace {
// Bounds the search for a free numeric suffix, so the naming loops end even when every candidate
// is taken.
constexpr int32_t kMaxNameTries = 1000000;

// section codes: positions of the keywords in the block keyword table
constexpr int32_t kSectionConst = 14, kSectionCExpr = 15, kSectionMain = 18, kSectionPages = 21,
                  kSectionImages = 31, kSectionGravity = 52;

TMatrix3 Identity() {
  TMatrix3 m;
  Mat3Identity(m);
  return m;
}

// fixed notation with three decimals; scientific beyond 6 integer digits
std::string FixedThree(double v) {
  char buf[64];
  // Without the switch to scientific form a value such as 1e300 would not fit the buffer.
  // 1234.5678 gives "1234.568" and 1234567 gives "1.23457E+06"; infinities and NaN take the plain
  // branch.
  if (std::isfinite(v) && std::fabs(v) >= 1e6) {
    std::snprintf(buf, sizeof buf, "%.5E", v);
  } else {
    std::snprintf(buf, sizeof buf, "%.3f", v);
  }
  return buf;
}
}  // namespace

// ---------------------------------------------------------------- creation

TQWCustomObject::TQWCustomObject(TQWCustomObject* model, TReadWriteElement* owner) : TVisualElement(model, owner) {
  ++gLiveModels;
  fName = "QwObject";
  fPath = DataFolder + "/My models";
  // Keeps the same ratio as TakeObjectSize: the increment is one twentieth of the object size.
  // Change both together.
  LinearIncrement = fObjectSize / 20;
  baseOrientation = Identity();
  LocalOrientation = Identity();
  // view rotation: -30 degrees about axis 1, then -30 degrees about axis 2
  TMatrix3 r1, r2;
  Mat3AxisRotation(1, r1, -30.0 * M_PI / 180.0);
  Mat3AxisRotation(2, r2, -30.0 * M_PI / 180.0);
  Mat3Mul(r1, r2, DesktopOrientation);
  // Must exist before any reading or evaluation, because the other methods use the list without
  // testing the pointer.
  IdentifierList = std::make_unique<TIdentifierList>(this);
  // Each keyword is paired with the code that ReadClassParameters branches on; a section added
  // here also needs a branch there, or the read loop stops at it.
  ClassList.AddSection("main", kSectionMain);
  ClassList.AddSection("const", kSectionConst);
  ClassList.AddSection("cnstpages", kSectionPages);
  ClassList.AddSection("egravity", kSectionGravity);
  ClassList.AddSection("images", kSectionImages);
  ClassList.AddClass("subs", ElementClassOf<TSubsystem>());
  // Graphic objects and animation windows are optional services: their keywords are known only if
  // the class was registered before this model is constructed.
  if (model::Services().GraphicObjectClass) ClassList.AddClass("go", model::Services().GraphicObjectClass);
  ClassList.AddClass("var", ElementClassOf<TQWVariable>());
  ClassList.AddClass("curve", ElementClassOf<TQWCurve>());
  if (model::Services().AnimationWindowClass)
    ClassList.AddClass("animwindow", model::Services().AnimationWindowClass);
}

TQWCustomObject::~TQWCustomObject() {
  --gLiveModels;
  // Teardown order matters: undo records refer to elements, and the rapid evaluation list holds
  // bare pointers to identifiers, so both go before the things they point to.
  ClearUndo();
  IdentRapidEvaluationList.reset();
  GOList.Clear();
  AWindowBlock.reset();
  IdentifierList.reset();
  SubsList.Clear();
  VarList.Clear();
  CurveList.Clear();
}

std::unique_ptr<TBasicElement> TQWCustomObject::CreateSameClass(TQWCustomObject*) {
  // a bare container cannot stand for a model of its own
  return nullptr;
}

// ------------------------------------------------------ small operations

TQWCustomObject* TQWCustomObject::RootObject() {
  TQWCustomObject* m = this;
  for (int32_t depth = 0; m->fElOwner; ++depth) {
    // A chain of owners that loops back on itself would never reach a model without an owner; the
    // depth limit turns that into an exception.
    if (depth > kMaxModelDepth) throw EQWError("circular chain of owning models");
    m = m->fElOwner;
  }
  return m;
}

void TQWCustomObject::SetActiveElement(TBasicElement* element) {
  fActiveElement = element;
  // The element is remembered in this model, but the callback is taken from the topmost one, so a
  // handler set on a nested model is not called from here.
  TQWCustomObject* top = RootObject();
  if (top->fonShowActiveElement) top->fonShowActiveElement(element);
}

void TQWCustomObject::SetObjectSize(double size) {
  // An unchanged size skips the refresh of the graphic objects. Use TakeObjectSize to set the size
  // and increment with no refresh at all; a size of 1 gives an increment of 0.05.
  if (size == fObjectSize) return;
  TakeObjectSize(size);
  for (int32_t i = 0; i < GOList.Count(); ++i) GOList.GetItem(i)->Refresh();
}

void TQWCustomObject::TakeObjectSize(double size) {
  fObjectSize = size;
  LinearIncrement = size / 20;
}

// Passing false only lowers fModified: the callback is not called and FWasModified keeps its
// value, so it still tells that a change happened earlier.
void TQWCustomObject::SetModified(bool value) {
  fModified = value;
  if (!value) return;
  if (fOnModified) fOnModified(true);
  FWasModified = true;
}

void TQWCustomObject::FindDragHandle() {
  hDragElement = nullptr;
  if (GOList.Count() == 1) hDragElement = GOList.GetItem(0);
  // Tested second on purpose of precedence: when the model has exactly one graphic object and
  // exactly one subsystem, the subsystem's result is the one that stays.
  if (SubsList.Count() == 1) hDragElement = dynamic_cast<TBasicDragElement*>(SubsList[0]);
}

std::string TQWCustomObject::GetModelFolder() { return fPath + "/" + GetName(); }

void TQWCustomObject::Clear() {
  // the records go while the model still holds what they name
  ClearUndo();
  GOList.Clear();
  AWindowBlock.reset();
  IdentifierList->Clear();
  ClearIdentRapidEvaluationList();
  SubsList.Clear();
  VarList.Clear();
  CurveList.Clear();
  // Gravity components are expression texts for x, y and z, not numbers; a cleared model starts
  // with -1 along z.
  Gravitation = {"", "", "-1"};
}

// Only graphic objects and identifiers are counted at this level, and other kinds give 0 even when
// their lists are filled. This is why FindVariable also looks at VarList directly.
int32_t TQWCustomObject::ElementCount(TElementType kind, bool, bool) {
  if (kind == etGO) return GOList.Count();
  if (kind == etIdentifier) return IdentifierList->Count();
  return 0;
}

TBasicElement* TQWCustomObject::GetElement(int32_t index, TElementType kind, bool) {
  if (kind == etGO) return GOList.GetItem(index);
  return nullptr;
}

TElementListRef TQWCustomObject::GetElementList(TElementType kind, bool, bool) {
  if (kind == etGO) return TElementListRef::Of(GOList);
  return {};
}

bool TQWCustomObject::CanDragElement(TBasicElement* element) {
  return dynamic_cast<TCustomGraphicObject*>(element) != nullptr;
}

void TQWCustomObject::RefreshNumeric() {
  // Identifiers come first, since the gravity expressions below are evaluated against their
  // values.
  IdentifierList->RefreshNumeric();
  nGravity.x = EvalExpression(IdentifierList.get(), Gravitation[0]);
  nGravity.y = EvalExpression(IdentifierList.get(), Gravitation[1]);
  nGravity.z = EvalExpression(IdentifierList.get(), Gravitation[2]);
}

// Covers the expression texts the model holds itself, gravity and ssPosition, and returns the sum
// of what ReplaceSymbol reports for each.
int32_t TQWCustomObject::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t n = 0;
  for (std::string& g : Gravitation) n += ReplaceSymbol(oldName, newName, g);
  for (auto& row : ssPosition)
    for (std::string& p : row) n += ReplaceSymbol(oldName, newName, p);
  return n;
}

// Falls back in steps: the identifier set by the text, then the model's name if it is valid as an
// identifier, then a fixed word. Save writes the result, so a fallback can come back as an
// explicit identifier on the next read.
std::string TQWCustomObject::GetMainObjectIdentifier() {
  if (!fMainObjectIdentifier.empty()) return fMainObjectIdentifier;
  if (IsValidIdentName(GetName())) return GetName();
  return "QWObject";
}

// ---------------------------------------------------------------- reading

int32_t TQWCustomObject::InheritedReadLoop(TReadUtil& reader, std::string& command) {
  return TVisualElement::ReadClassParameters(reader, command);
}

int32_t TQWCustomObject::ReadClassParameters(TReadUtil& reader, std::string& command) {
  // Save writes "mousepick" only when it is false, so a text without the statement has to mean
  // true. The identifier is cleared for a like reason: one from an earlier text must not survive.
  fMousePickMode = true;
  fMainObjectIdentifier.clear();
  // Holds the pending section as a position in ClassList counted from 1; -1 means no section is
  // pending and more statements have to be read.
  int32_t k = -1;
  // each turn reads at least one command: a section, or the statements and
  // children up to the next section opener
  for (;;) {
    if (reader.FlagEnd || reader.ErrFlag) break;
    if (k == -1) {
      command.clear();
      k = InheritedReadLoop(reader, command);
      // an opener handed back that the model does not own either
      if (k == -1 && !reader.FlagEnd && !command.empty()) break;
      if (k == -1) continue;
    }
    // Guards the index into ClassList below. Leaving here returns k unchanged to the caller.
    if (k < 1 || k > ClassList.Count()) break;
    fTextRead = true;
    const int32_t code = ClassList[k].SectionCode;
    if (code == kSectionMain) {
      k = -1;
    } else if (code == kSectionConst || code == kSectionCExpr || code == kSectionPages) {
      // the identifier list reads its statements and hands back the next opener
      std::string c;
      k = IdentifierList->ReadClassParameters(reader, c);
      IdentifierList->RefreshNumeric();
      if (k == 0 && !reader.FlagEnd) break;
      k = -1;
    } else if (code == kSectionGravity) {
      // Opening a gravity section drops the default -1 along z, so the components come from the
      // statements that follow.
      Gravitation = {"", "", ""};
      k = -1;
    } else if (code == kSectionImages) {
      if (!model::Services().ImagesSectionReader) {
        // no reader for images here: the rest of the text stays unread
        ReportReadError(3, "with images");
        reader.MarkPartial("with images");
        break;
      }
      // The images reader works on the text itself and returns where it stopped. Reading resumes
      // one position earlier, never below 0 (a stop of 120 gives 119), and the buffered line is
      // emptied so that text from before the section is not used again.
      const int32_t stop = model::Services().ImagesSectionReader(*this, reader);
      reader.index = std::max(stop - 1, 0);
      reader.line.clear();
      reader.line0.clear();
      for (int32_t i = 0; i < GOList.Count(); ++i) GOList.GetItem(i)->Refresh();
      k = -1;
    } else {
      break;
    }
  }
  return k;
}

// Sorts a freshly read child into the list that will own it. The child is released only after its
// type has matched, so in the last case the base class still receives a full pointer. The returned
// pointer does not own the element.
TReadWriteElement* TQWCustomObject::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  if (auto* block = dynamic_cast<TCustomWindowBlock*>(child.get())) {
    // a later block replaces an earlier one
    child.release();
    AWindowBlock.reset(block);
    return block;
  }
  if (auto* go = dynamic_cast<TCustomGraphicObject*>(child.get())) {
    child.release();
    GOList.Add(std::unique_ptr<TCustomGraphicObject>(go));
    return go;
  }
  auto* element = dynamic_cast<TBasicElement*>(child.get());
  if (element && element->BasicElementType == etCurve) {
    child.release();
    CurveList.Add(std::unique_ptr<TBasicElement>(element));
    return element;
  }
  if (element && element->BasicElementType == etSubsystem) {
    child.release();
    SubsList.Add(std::unique_ptr<TBasicElement>(element));
    return element;
  }
  return TVisualElement::AddClassVariable(child);
}

void TQWCustomObject::EventAfterRead() {
  TVisualElement::EventAfterRead();
  // A text without a usable size would leave both the size and the linear increment at zero, so
  // the model gets size 1 and increment 0.05.
  if (fObjectSize == 0) SetObjectSize(1.0);
}

bool TQWCustomObject::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  fTextRead = true;
  // The base class gets the first chance at every statement; false is returned only when neither
  // level knows the name. A known name with a bad number still returns true and reports through
  // errorCode.
  if (TVisualElement::ReadParameter(name, value, errorCode)) return true;
  if (name == "objectidentifier") {
    // the identifier names the generated units and their files
    if (IsValidIdentName(value))
      fMainObjectIdentifier = value;
    else
      AppMessageDlg(FormatOneArg(GetResText(397), value), mtError, mbOK);
  } else if (name == "version") {
    // Uses an error variable of its own, so a malformed version falls back to 70 without marking
    // the statement as an error. Values from 71 up only warn and reading goes on: 72 is shown as
    // "7.2".
    int32_t err = 0;
    int32_t v = StrToIntValue(value, err);
    ModelTextVersion = err == 0 ? v : 70;
    if (ModelTextVersion < 40) FromOldVersion = true;
    if (ModelTextVersion >= 71) {
      const std::string ver = std::to_string(ModelTextVersion / 10) + "." + std::to_string(ModelTextVersion % 10);
      AppMessageDlg(FormatResText(793, {GetName(), ver, ProgramVersionText}), mtWarning, mbOK);
    }
  } else if (name == "type") {
    const std::string v = LowerCase(value);
    if (v == "railvehicle" || v == "railvehcl") SetObjectType(otRailVehicle);
  } else if (name == "go0" || name == "scene") {
    // The text counts scenes from 1 and the sign is dropped, so both "3" and "-3" give index 2,
    // while 0 gives -1.
    SceneIndex = std::abs(StrToIntValue(value, errorCode)) - 1;
  } else if (name == "size") {
    // NeedRefresh is lowered while the size is applied and is true afterwards, whatever it was
    // before. A negative size loses its sign.
    NeedRefresh = false;
    SetObjectSize(std::fabs(StrToFloatValue(value, errorCode)));
    NeedRefresh = true;
  } else if (name == "ident") {
    SetObjectIdentifier(value);
  } else if (name == "bkgcolor") {
    FBackGroundColor = StrToIntValue(value, errorCode);
  } else if (name == "gridcolor") {
    FGridColor = StrToIntValue(value, errorCode);
  } else if (name == "axessaturation") {
    FAxesSaturation = static_cast<float>(StrToFloatValue(value, errorCode));
  } else if (name == "gridstep") {
    FGridStep = StrToFloatValue(value, errorCode);
  } else if (name == "axelengthx" || name == "axelengthy" || name == "axelengthz") {
    // The last letter picks the slot: 'x', 'y' and 'z' follow each other in the character set,
    // giving 0, 1 and 2. The gravity statements use the same step.
    FAxeLength[static_cast<size_t>(name.back() - 'x')] = StrToFloatValue(value, errorCode);
  } else if (name == "rotationstyle") {
    const std::string v = LowerCase(Trim(value));
    if (v == "x") fMouseRotationStyle = mrsX;
    else if (v == "y") fMouseRotationStyle = mrsY;
    else if (v == "z") fMouseRotationStyle = mrsZ;
    else if (v == "sphere") fMouseRotationStyle = mrsSphere;
  } else if (name == "selectionstyle") {
    // accepted, no effect
  } else if (name == "mousepick") {
    fMousePickMode = value == "true";
  } else if (name == "gravityx" || name == "gravityy" || name == "gravityz") {
    // Stores the expression text rather than a number; nGravity follows only at the next
    // RefreshNumeric.
    SetExpressionParameter(this, value, errorCode, Gravitation[static_cast<size_t>(name.back() - 'x')], true);
  } else if (name == "a" || name == "target") {
    // the view lines are written in braces ("a={...};")
    std::string list = value;
    // Splits the list at spaces, and runs of spaces count as one. For example "{1 0 0 0 1 0 0 0
    // 1}" yields nine numbers.
    RemoveBraces(list);
    std::vector<double> numbers;
    size_t i = 0;
    while (i < list.size()) {
      while (i < list.size() && list[i] == ' ') ++i;
      size_t j = i;
      while (j < list.size() && list[j] != ' ') ++j;
      if (j > i) numbers.push_back(StrToFloatValue(list.substr(i, j - i), errorCode));
      i = j;
    }
    // A list of the wrong length leaves the current view as it was, though the statement still
    // counts as recognised.
    if (name == "a" && numbers.size() == 9) {
      for (int32_t i = 0; i < 9; ++i) DesktopOrientation.m[i] = numbers[static_cast<size_t>(i)];
    } else if (name == "target" && numbers.size() == 3) {
      DesktopPoint = {numbers[0], numbers[1], numbers[2]};
    }
  } else if (name == "distance") {
    DesktopDistance = std::fabs(StrToFloatValue(value, errorCode));
    // A viewing distance of practically zero is replaced by 10, so "0" gives 10 while "-5" gives
    // 5.
    if (DesktopDistance < 1e-20) DesktopDistance = 10.0;
  } else if (name == "simplified_movements") {
    fSimplifiedMovements = value == "true";
  } else if (name == "sensitivity_threshold") {
    SensitivityThreshold = std::fabs(StrToFloatValue(value, errorCode));
  } else {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- writing

void TQWCustomObject::Save(std::vector<std::string>& lines) {
  // Base class lines come first. Of what follows, mousepick, selectionstyle and
  // simplified_movements are written only when they differ from their usual state, so their
  // absence in a text carries meaning.
  TVisualElement::Save(lines);
  lines.push_back("  objectidentifier=" + GetMainObjectIdentifier() + ";");
  lines.push_back("  ");
  WriteIntParam(lines, FBackGroundColor, "bkgcolor");
  WriteIntParam(lines, FGridColor, "gridcolor");
  WriteFloatParam(lines, "axessaturation", FAxesSaturation);
  lines.push_back("  ");
  WriteFloatParam(lines, "gridstep", FGridStep);
  WriteFloatParam(lines, "axelengthx", FAxeLength[0]);
  WriteFloatParam(lines, "axelengthy", FAxeLength[1]);
  WriteFloatParam(lines, "axelengthz", FAxeLength[2]);
  // Indexed by the rotation style itself, so the order must match the values of mrsX, mrsY, mrsZ
  // and mrsSphere, and the words must be those ReadParameter accepts.
  static const char* const kStyles[] = {"x", "y", "z", "sphere"};
  lines.push_back(std::string("  rotationstyle = ") + kStyles[fMouseRotationStyle] + ";");
  if (!fMousePickMode) lines.push_back("  mousepick=false;");
  if (FSelectionStyle == ssGabarites) lines.push_back("  selectionstyle = gabarites;");
  if (FSaveDesktop) FSaveDesktop(lines);
  if (fSimplifiedMovements) lines.push_back("  simplified_movements=true;");
  // Three decimals are kept, so 0.01256 is written as 0.013.
  lines.push_back("  sensitivity_threshold=" + FixedThree(SensitivityThreshold) + ";");
}

// ---------------------------------------------------------------- files

namespace {
// a path with "\" read as "/" and without a trailing separator
std::string NormalisePath(std::string path) {
  // For example "C:\Models\Car\" becomes "C:/Models/Car". ReadFromFile relies on this when it
  // takes the text after the last slash as the name; a lone "/" is kept.
  std::replace(path.begin(), path.end(), '\\', '/');
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// a copy put in place whole, as every save is: a failed copy leaves the
// file that had the name
bool CopyFileWhole(const std::string& from, const std::string& to) {
  std::string data;
  return platform::ReadWholeFile(from, data) && platform::AtomicWriteFile(to, data);
}
}  // namespace

bool IsValidModelName(const std::string& name) {
  // a model's name is the name of its folder: one path component
  if (name.empty() || name.size() > 255 || name == "." || name == ".." || Trim(name).empty()) return false;
  // The unsigned type matters: with a signed char, bytes from 0x80 up would compare below 0x20,
  // and names with non-ASCII letters would be refused.
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  return true;
}

void TQWCustomObject::SetName(const std::string& name) {
  // the top model's name names the folder its files are written into
  if (!fElOwner && name != GetName() && !IsValidModelName(name)) {
    AppMessageDlg(FormatOneArg(GetResText(386), name), mtError, mbOK);
    return;
  }
  TVisualElement::SetName(name);
}

bool TQWCustomObject::ReadFromFile(const std::string& path) {
  // Splits the path into parent folder and model name: "/models/Car" gives "/models" and "Car",
  // and a path without a slash has an empty folder.
  const std::string p = NormalisePath(path);
  const size_t slash = p.rfind('/');
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash);
  // a folder without its model file fails before anything of the model is lost
  std::error_code ec;
  const std::string file = DataFileName(p);
  if (!std::filesystem::is_regular_file(file, ec) && LocateTextFile(file).empty()) {
    AppMessageDlg(FormatResText(462, {file}), mtError, mbOK);
    return false;
  }
  // a folder chosen for the files of another model is not this one's
  if (ObjectsFolder != folder || CurrentObjectName != name) ObjectFolderOverride.clear();
  CurrentObjectName = name;
  ObjectsFolder = folder;
  if (fPath == folder && GetName() == name && !name.empty()) {
    // "re-read the open model?": No keeps the model as it is
    if (AppMessageDlg(FormatResText(308, {name}), mtConfirmation, mbYes | mbNo) == mrNo) return true;
  }
  // From here on the old content is gone, so checks that may refuse the file belong above this
  // line.
  Clear();
  SetModified(false);
  fModified = false;
  fPath = folder;
  if (!Trim(name).empty()) {
    if (fElOwner)
      fName = name;
    else
      SetName(name);
  }
  // ReadParameter and ReadClassParameters raise this flag as soon as they meet a statement or
  // section. Lowering it first lets the test below tell a model text from a file with nothing
  // usable in it.
  fTextRead = false;
  const bool ok = TVisualElement::ReadFromFile(ObjectsFolder + "/" + CurrentObjectName + "/");
  // the model is the folder it was read from: the name in its text does not
  // send its files anywhere else
  if (!fElOwner && !Trim(name).empty()) fName = name;
  if (ok && !fTextRead) {
    // an empty file, or bytes that hold no statement of a model
    AppMessageDlg(FormatOneArg(GetResText(385), file), mtError, mbOK);
    return false;
  }
  // Remembered for BeforeRewrite, which then keeps a copy of the file before the first save over
  // it.
  ReadWasPartial = !ok;
  if (ok) fSavedFolder = GetModelFolder();
  return ok;
}

// The argument is ignored: the model is written to the folder made of fPath and its name, and the
// shared folder fields are set to match first.
bool TQWCustomObject::SaveToFile(const std::string&) {
  ObjectsFolder = fPath;
  CurrentObjectName = GetName();
  // the model's own folder is made when it does not exist yet
  std::error_code ec;
  std::filesystem::create_directories(fPath + "/" + GetName(), ec);
  return TVisualElement::SaveToFile(fPath + "/" + GetName());
}

bool TQWCustomObject::BeforeRewrite(const std::string& fileName) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path file(fileName);
  // a model that was not read whole does not replace its file without a copy
  if (ReadWasPartial && fs::is_regular_file(file, ec)) {
    const std::string backup = fileName + ".bak";
    if (!CopyFileWhole(fileName, backup)) {
      // without the copy the old file stays, and so does the flag
      AppMessageDlg(FormatResText(307, {backup}), mtError, mbOK);
      return false;
    }
    // Lowered once the backup exists, so later saves do not replace the copy of the original with
    // a file this program wrote.
    ReadWasPartial = false;
  }
  // Numbered history copies are made only when the option is on and only for an existing file
  // called input.dat, in any letter case.
  if (!InputOptions || !InputOptions->SaveHistory) return true;
  if (!fs::is_regular_file(file, ec) || LowerCase(file.filename().string()) != "input.dat") return true;
  const fs::path history = file.parent_path() / "History";
  fs::create_directories(history, ec);
  int32_t largest = 0;
  for (const auto& entry : fs::directory_iterator(history, ec)) {
    const std::string n = entry.path().filename().string();
    const std::string lower = LowerCase(n);
    if (lower.size() < 4 || lower.substr(lower.size() - 4) != ".dat" || !lower.starts_with("input")) continue;
    // Cuts off the 5 characters of "input" and the 4 of ".dat": "input12.dat" has 11, leaving the
    // 2 digits "12". Both ends were tested above and cannot overlap, so the length is at least 9
    // and the subtraction does not wrap.
    const std::string digits = lower.substr(5, lower.size() - 9);
    int32_t number = 0;
    // At most 8 digits are accepted, which keeps the number and its successor well inside 32 bits.
    // Names with anything else between the two ends are passed over.
    if (!digits.empty() && std::all_of(digits.begin(), digits.end(), ::isdigit) && digits.size() < 9 &&
        TryStrToInt(digits, number))
      largest = std::max(largest, number);
  }
  // the copy stays in the model's folder: a "History" that is a link is not written through
  const std::string copy = (history / ("input" + std::to_string(largest + 1) + ".dat")).string();
  if (const std::string why = platform::PathOutsideFolder(file.parent_path().string(), copy); !why.empty()) {
    AppMessageDlg(FormatResText(456, {copy, why}), mtError, mbOK);
    // History is an extra, so a refused copy is reported but does not hold back the save; only a
    // missing backup above does.
    return true;
  }
  CopyFileWhole(fileName, copy);
  return true;
}

// ---------------------------------------------------------------- names

std::vector<TQWCustomObject*> TQWCustomObject::SubsystemModels(bool withExternal) {
  std::vector<TQWCustomObject*> r;
  for (int32_t i = 0; i < SubsList.Count(); ++i) {
    TBasicElement* s = SubsList[i];
    if (!s || !s->SubsystemModel()) continue;
    if (!withExternal && s->IsExternalSubsystem()) continue;
    r.push_back(s->SubsystemModel());
  }
  return r;
}

TQWCustomObject* TQWCustomObject::GetSubsystemModel(int32_t i) {
  if (i < 0 || i >= SubsList.Count() || !SubsList[i]) return nullptr;
  return SubsList[i]->SubsystemModel();
}

// Builds the dotted name from the inside outwards. For point P on body B in submodel S of this
// model M the result is "S.B.P", or "M.S.B.P" with toTop. If this model is not in the owner chain,
// the walk goes on to the root either way.
void TQWCustomObject::GetElementFullName(TBasicElement* element, bool toTop, std::string& name) {
  name.clear();
  if (!element) return;
  name = element->GetName();
  TQWCustomObject* owner = element->fElOwner;
  // a point fixed to a body starts from the body's name
  if (auto* point = dynamic_cast<TQW3DPoint*>(element)) {
    if (TBasicElement* body = point->GetParent()) {
      name = body->GetName() + "." + name;
      owner = body->fElOwner ? body->fElOwner : owner;
    }
  }
  for (int32_t depth = 0; owner && (toTop || owner != this); ++depth) {
    if (depth > kMaxModelDepth) throw EQWError("circular chain of owning models");
    name = owner->GetName() + "." + name;
    owner = owner->fElOwner;
  }
}

namespace {
// the names (lower case, trimmed) of the elements of a kind, full names or their own
std::unordered_set<std::string> TakenNames(TQWCustomObject& model, TElementType kind, bool fullNames) {
  std::unordered_set<std::string> names;
  const int32_t n = model.ElementCount(kind, true, true);
  for (int32_t i = 0; i < n; ++i) {
    TBasicElement* e = model.GetElement(i, kind, true);
    if (!e) continue;
    std::string en;
    if (fullNames)
      model.GetElementFullName(e, false, en);
    else
      en = e->GetName();
    names.insert(LowerCase(Trim(en)));
  }
  return names;
}
}  // namespace

void TQWCustomObject::GetStdName(TElementType kind, const std::string& baseName, std::string& name,
                                 int32_t localIndex) {
  if (localIndex >= 0) {
    const int32_t n = ElementCount(kind, false, false);
    for (int32_t i = localIndex + 1; i < n; ++i) {
      TBasicElement* e = GetElement(i, kind, false);
      if (e && LowerCase(Trim(e->GetName())) == LowerCase(Trim(baseName))) {
        name = baseName;
        return;
      }
    }
  }
  // the names taken, gathered once: one pass over the elements, not one per try
  const std::unordered_set<std::string> taken = TakenNames(*this, kind, true);
  if (!taken.count(LowerCase(Trim(baseName)))) {
    name = baseName;
    return;
  }
  // Adds the first free number: with "body" and "body1" taken the result is "body2". Names are
  // compared trimmed and in lower case, so "Body1" blocks "body1" too.
  for (int32_t k = 1; k < kMaxNameTries; ++k) {
    name = baseName + std::to_string(k);
    if (!taken.count(LowerCase(Trim(name)))) return;
  }
}

// Unlike GetStdName it compares the elements' own names, not full ones, and appends a number even
// when the base name is free: the first "Joint" becomes "Joint1".
void TQWCustomObject::GetElementUniqueName(TElementType kind, const std::string& baseName, std::string& name) {
  const std::unordered_set<std::string> taken = TakenNames(*this, kind, false);
  for (int32_t k = 1; k < kMaxNameTries; ++k) {
    name = baseName + std::to_string(k);
    if (!taken.count(LowerCase(Trim(name)))) return;
  }
}

void TQWCustomObject::RefreshNames(TElementType kind) {
  const int32_t n = ElementCount(kind, false, false);
  for (int32_t i = 0; i < n; ++i) {
    TBasicElement* e = GetElement(i, kind, false);
    if (!e) continue;
    std::string name;
    GetStdName(kind, e->GetName(), name, i);
    e->SetName(name);
  }
}

void TQWCustomObject::SetObjectIdentifier(const std::string& text) {
  fObjectIdentifier = text;
  if (fElOwner && Trim(text).empty()) fObjectIdentifier = GetName();
  // the model of a subsystem needs an identifier of its own among the
  // models of the other subsystem elements of its owner
  if (!fElOwner || BasicElementType != etMBSSubsystem) return;
  auto taken = [&](const std::string& id) {
    for (int32_t i = 0; i < fElOwner->SubsList.Count(); ++i) {
      TBasicElement* s = fElOwner->SubsList[i];
      TQWCustomObject* m = s ? s->SubsystemModel() : nullptr;
      if (m && m != this && SameText(m->fObjectIdentifier, id)) return true;
    }
    return false;
  };
  // The suffix is added to the starting text each time, so numbers do not pile up: with "car" and
  // "car1" taken, the next try is "car2", not "car12".
  const std::string base = fObjectIdentifier;
  for (int32_t k = 1; taken(fObjectIdentifier) && k < kMaxNameTries; ++k) fObjectIdentifier = base + std::to_string(k);
}

// ---------------------------------------------------------------- identifiers

void TQWCustomObject::SetIdentValue(const std::string& name, bool recursive, double value) {
  // Identifiers that are not numerical are left alone, so their definition is not overwritten by a
  // number. The recursion leaves out external subsystems.
  if (TIdentifier* ident = IdentifierList->FindByName(name); ident && ident->Numerical()) ident->SetValue(value);
  if (!recursive) return;
  for (TQWCustomObject* m : SubsystemModels(false)) m->SetIdentValue(name, true, value);
}

// Works on this model only and, unlike SetIdentValue, does not ask whether the identifier is
// numerical.
void TQWCustomObject::SetSingleIdentValue(const std::string& name, double value) {
  if (TIdentifier* ident = IdentifierList->FindByName(name)) ident->SetValue(value);
}

// On false the output value is left untouched.
bool TQWCustomObject::GetNumericIdentValue(const std::string& name, double& value) {
  TIdentifier* ident = IdentifierList->FindByName(name);
  if (!ident || !ident->Numerical()) return false;
  value = ident->GetValue();
  return true;
}

void TQWCustomObject::GetSimilarIdents(const std::string& name, bool withValues, std::vector<TSimilarIdentEntry>& list) {
  std::vector<TQWCustomObject*> models{this};
  const int32_t n = ElementCount(etSubsystem, true, true);
  for (int32_t i = 0; i < n; ++i) {
    TBasicElement* s = GetElement(i, etSubsystem, true);
    if (s && s->SubsystemModel()) models.push_back(s->SubsystemModel());
  }
  for (TQWCustomObject* m : models) {
    TIdentifier* ident = m->IdentifierList->FindByName(name);
    if (!ident || !ident->Numerical()) continue;
    TSimilarIdentEntry e;
    GetElementFullName(m, true, e.Text);
    // An identifier of the topmost model is listed by its bare name, the others with the path from
    // the top, such as "Main.Sub.k (2.5)" when values are wanted.
    e.Text = m->fElOwner ? e.Text + "." + ident->Name : ident->Name;
    if (withValues) e.Text += " (" + FloatToStrGeneral(ident->GetValue(), 8) + ")";
    e.Ident = ident;
    list.push_back(std::move(e));
  }
}

void TQWCustomObject::GetIdentifiersFromElement(TIdentifierList& target, TBasicElement* element) {
  if (!element) return;
  for (int32_t i = 0; i < IdentifierList->Count(); ++i) {
    TIdentifier* ident = IdentifierList->GetItem(i);
    if (target.FindByName(ident->Name)) continue;
    std::vector<TBasicElement*> touched;
    std::string protocol;
    // Replacing a name by itself changes nothing but returns how often it occurs, which makes it a
    // test for use. A positive count copies the identifier through AddIdentChain.
    if (element->ReplaceIdentifiers(ident->Name, ident->Name, &touched, protocol) > 0)
      IdentifierList->AddIdentChain(ident, target);
  }
}

void TQWCustomObject::AppendIdentsFromExpression(const std::string& text, TQWCustomObject* source) {
  std::string target;
  int32_t code = 0;
  // The converted text in target is thrown away; the call is made for the entries it leaves in
  // NewIdentifiers, which then take value and comment from the same names in source.
  SetExpressionParameter(this, text, code, target, true);
  for (int32_t i = 0; i < IdentifierList->NewIdentifiers.Count(); ++i) {
    TIdentifier* ident = IdentifierList->NewIdentifiers[i];
    TIdentifier* from = source ? source->IdentifierList->FindByName(ident->Name) : nullptr;
    if (!from) continue;
    ident->SetValue(from->GetValue());
    ident->comment = from->comment;
  }
  // Emptied so that the next expression does not treat these identifiers as new again.
  IdentifierList->NewIdentifiers.Clear();
}

void TQWCustomObject::AddToIdentRapidEvaluationList(const std::vector<TIdentifier*>& identifiers) {
  if (!IdentRapidEvaluationList) IdentRapidEvaluationList = std::make_unique<std::vector<TIdentifier*>>();
  auto& list = *IdentRapidEvaluationList;
  for (TIdentifier* ident : identifiers) {
    if (!ident || std::find(list.begin(), list.end(), ident) != list.end()) continue;
    // Keeps the list in the order of IdentifierList, without duplicates, whatever order the
    // callers add in: with positions 2 and 5 present, position 3 goes between them.
    // RapidRefreshIdentValues then runs through it in that order.
    const int32_t pos = IdentifierList->IndexOf(ident);
    auto at = std::find_if(list.begin(), list.end(),
                           [&](TIdentifier* e) { return IdentifierList->IndexOf(e) >= pos; });
    list.insert(at, ident);
  }
}

void TQWCustomObject::RapidRefreshIdentValues() {
  if (IdentRapidEvaluationList)
    for (TIdentifier* ident : *IdentRapidEvaluationList) ident->GetValue();
  for (TQWCustomObject* m : SubsystemModels(true)) m->RapidRefreshIdentValues();
}

void TQWCustomObject::ClearIdentRapidEvaluationList() {
  if (IdentRapidEvaluationList) IdentRapidEvaluationList->clear();
  for (TQWCustomObject* m : SubsystemModels(true)) m->ClearIdentRapidEvaluationList();
}

void TQWCustomObject::SetNilRapidIdent() {
  for (int32_t i = 0; i < IdentifierList->Count(); ++i) IdentifierList->GetItem(i)->SetRapidRefresh(false);
  for (TQWCustomObject* m : SubsystemModels(true)) m->SetNilRapidIdent();
}

void TQWCustomObject::SetSimLocalIndex(int32_t i) {
  fSimLocalIndex = i;
  // Simulation indices are not passed to external subsystems, whereas the rapid evaluation methods
  // above reach those as well.
  for (TQWCustomObject* m : SubsystemModels(false)) m->SetSimLocalIndex(i);
}

void TQWCustomObject::SetSimGlobalIndex(int32_t i) {
  fSimGlobalIndex = i;
  for (TQWCustomObject* m : SubsystemModels(false)) m->SetSimGlobalIndex(i);
}

TIdentifier* TQWCustomObject::GetIdentifier(int32_t i) {
  return i >= 0 && i < IdentifierCount() ? IdentifierList->GetItem(i) : nullptr;
}

int32_t TQWCustomObject::IdentifierCount() { return IdentifierList->Count(); }

// ---------------------------------------------------------------- user variables

bool TQWCustomObject::FindVariable(const std::string& fullName, TQWVariable*& variable) {
  variable = nullptr;
  // every name of every expression is asked for: a model without variables answers at once
  if (VarList.Count() == 0 && ElementCount(etVariable, true, true) == 0) return false;
  // Tries the full name first; the loop below then compares against the variables' own names, with
  // blanks and control characters stripped from both ends.
  variable = dynamic_cast<TQWVariable*>(GetElementByFullName(etVariable, fullName, false));
  if (variable) return true;
  // the base container looks through its own list
  auto trimmed = [](std::string_view t) {
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
    return t;
  };
  const std::string_view wanted = trimmed(fullName);
  for (int32_t i = 0; i < VarList.Count(); ++i) {
    // Needs to be a named local: the trimmed view points into it and must not outlive the text.
    const std::string name = VarList[i]->GetName();
    if (SameText(trimmed(name), wanted)) {
      variable = VarList[i];
      return true;
    }
  }
  return false;
}

int32_t TQWCustomObject::GetVariableReference(const std::string& name, TComputeSource*& variable, TQWCustomObject*& model) {
  // Set to this model even when the variable is not found; callers must go by the return value, 0
  // for found and -1 otherwise.
  model = this;
  TQWVariable* v = nullptr;
  if (FindVariable(name, v)) {
    variable = v;
    return 0;
  }
  variable = nullptr;
  return -1;
}

TNamedList TQWCustomObject::GetVariableList(TExpressionType expressionType) {
  TNamedList r;
  for (int32_t i = 0; i < VarList.Count(); ++i) {
    TQWVariable* v = VarList[i];
    if (!v->FitsExpressionType(expressionType)) continue;
    TNamedEntry e;
    GetElementFullName(v, false, e.Text);
    e.Object = v;
    r.push_back(std::move(e));
  }
  return r;
}

// Compares full names relative to this model, with both sides in lower case, so letter case in the
// expression does not matter.
bool TQWCustomObject::ExpressionDependsOnVariable(const std::string& text) {
  const int32_t n = ElementCount(etVariable, false, true);
  for (int32_t i = 0; i < n; ++i) {
    TBasicElement* v = GetElement(i, etVariable, false);
    if (!v) continue;
    std::string full;
    GetElementFullName(v, false, full);
    if (ExpressionContainsName(LowerCase(text), LowerCase(full))) return true;
  }
  return false;
}

// Finds direct dependents only and leaves out the variable itself; DependentVarList builds the
// indirect ones from repeated calls.
bool TQWCustomObject::DependenceVarTest(TQWVariable* variable, TNamedList& list) {
  list.clear();
  for (int32_t i = 0; i < VarList.Count(); ++i) {
    TQWVariable* v = VarList[i];
    if (v == variable || !v->DirectDependFrom(variable)) continue;
    list.push_back({v->GetName(), v, nullptr});
  }
  return !list.empty();
}

std::vector<TQWVariable*> TQWCustomObject::DependentVarList(TQWVariable* variable) {
  std::vector<TQWVariable*> result;
  // Starting with the variable itself in the set keeps it out of the result and ends the recursion
  // when dependencies form a circle.
  std::set<TQWVariable*> seen{variable};
  // depth first; a variable comes after the variables that depend on it
  std::function<void(TQWVariable*)> visit = [&](TQWVariable* v) {
    TNamedList direct;
    DependenceVarTest(v, direct);
    for (const TNamedEntry& e : direct) {
      auto* d = static_cast<TQWVariable*>(e.Object);
      if (!seen.insert(d).second) continue;
      visit(d);
      // Added after its own dependents were visited: if b uses a and c uses b, asking for a gives
      // c, then b.
      result.push_back(d);
    }
  };
  visit(variable);
  return result;
}

}  // namespace qw
