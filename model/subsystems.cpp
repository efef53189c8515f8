/*
 * Puts whole models inside other models and ties their elements to the bodies around them. A
 * subsystem element stands in the owner's list and owns a nested model, to which it forwards
 * placement, identifier and unknown parameters; the nested model is either written inline or kept
 * as a reference to a folder that is read when its "parent" parameter arrives. Connections join a
 * two-body element whose second body is external to a carrier body, through a point that the
 * connection owns and the element merely refers to. Handles are kept beside the pointers so that
 * these links can be found again after models are copied or replaced. Placement is worked out from
 * the owner down to the nested models.
 */
#include "model/subsystems.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/rotations.h"
#include "foundation/text_utils.h"
#include "model/expression_checks.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/model_core.h"
#include "model/services.h"
#include "model/two_body_element.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/statement_values.h"
#include "platform/files.h"

namespace qw {

namespace fs = std::filesystem;


namespace {
constexpr const char* kSubsystemTaskLibrary = "QWTask.so";
// Bounds the rounds of searching and asking in ReadFromParent, so that the loop ends even if a
// chosen folder is never found again.
constexpr int32_t kMaxFolderChoices = 100;

// Names are written between double quotes, so a double quote inside one would end it early when
// the text is read back; 5" pipe is saved as 5' pipe.
std::string QuotesToSingle(std::string s) {
  std::replace(s.begin(), s.end(), '"', '\'');
  return s;
}

// a folder name of the model text: one path component, never "." or ".."
bool IsPlainFolderName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The backslash counts as a separator on every platform, as it does in ReadFromFile: "arm"
  // passes, while "lib/arm", "lib\arm" and "c:arm" are refused.
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find(':') == std::string::npos;
}

// With the error code overload a folder that cannot be examined counts as absent and no exception
// is thrown.
bool SubsystemFolderExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}
}  // namespace

// ---------------------------------------------------------------- subsystem element

TSubsystem::TSubsystem(TQWCustomObject* model, TReadWriteElement* owner) : TBasicDragElement(model, owner) {
  UniqueName = true;
  CanCopy = true;
  BasicElementType = etSubsystem;
}

TSubsystem::~TSubsystem() = default;

// Gives null when there is no nested model yet or it is of another class, so callers test the
// result before using it.
TMBSSubsystem* TSubsystem::GetMBSModel() const { return dynamic_cast<TMBSSubsystem*>(fSubSystem.get()); }

// Takes over the model and sets its link back to this element. The nested model needs that link to
// learn whether it is external, both in GetExternalPath and when "parent" is read.
void TSubsystem::SetSubSystem(std::unique_ptr<TQWCustomObject> model) {
  fSubSystem = std::move(model);
  if (auto* m = GetMBSModel()) m->fOwnerSubsystem = this;
}

// Changing the type throws the nested model away with all its contents and puts a new one in its
// place; ssNoType leaves none. Setting the same type again while a model exists changes nothing,
// so pointers to that model stay valid only in this case.
void TSubsystem::SetSubsType(TSubsystemType type) {
  if (type == fSubsType && fSubSystem) return;
  const bool replaced = fSubSystem != nullptr;
  fSubSystem.reset();
  fSubsType = type;
  if (type != ssNoType) {
    auto m = std::make_unique<TMBSSubsystem>(fElOwner);
    m->fName = GetName();
    if (fElOwner) m->fObjectSize = fElOwner->fObjectSize;
    SetSubSystem(std::move(m));
  }
  // The owner is told only when an earlier model was dropped. On first creation this is left to
  // the caller; ReadClassParameters does it once reading is over.
  if (replaced)
    if (auto* owner = dynamic_cast<TQWMBSObject*>(fElOwner)) owner->OnBodyListChanged(false, false);
}

// The name is held twice, here and in the nested model, and both must agree.
void TSubsystem::SetName(const std::string& name) {
  TBasicDragElement::SetName(name);
  if (fSubSystem) fSubSystem->fName = name;
}

void TSubsystem::SetElOwner(TQWCustomObject* model) {
  TBasicDragElement::SetElOwner(model);
  if (fSubSystem) fSubSystem->SetElOwner(model);
}

// Row i is 1 for ro1 and 2 for ro2, column j is 1 to 3 for x, y and z. For example (2, 3) reads
// ssPosition[1][2], the value saved as ro2z. Indices out of range, or no nested model, give an
// empty text.
std::string TSubsystem::GetPositionExpression(int32_t i, int32_t j) const {
  if (!fSubSystem || i < 1 || i > 2 || j < 1 || j > 3) return "";
  return fSubSystem->ssPosition[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)];
}

void TSubsystem::SetPositionExpression(int32_t i, int32_t j, const std::string& text) {
  if (!fSubSystem || i < 1 || i > 2 || j < 1 || j > 3) return;
  fSubSystem->ssPosition[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)] = text;
}

// Here 0 is the answer for a bad index or no nested model, and it is also the value for "no
// rotation", since CalcSSPosition turns only about axes above 0.
int32_t TSubsystem::GetAxis(int32_t k) const {
  return fSubSystem && k >= 1 && k <= 3 ? fSubSystem->AxisIndicies[static_cast<size_t>(k - 1)] : 0;
}

void TSubsystem::SetAxis(int32_t k, int32_t axis) {
  if (fSubSystem && k >= 1 && k <= 3) fSubSystem->AxisIndicies[static_cast<size_t>(k - 1)] = axis;
}

// Angles are held in degrees; CalcSSPosition converts them to radians.
double TSubsystem::GetAngle(int32_t k) const {
  return fSubSystem && k >= 1 && k <= 3 ? fSubSystem->Angles[static_cast<size_t>(k - 1)] : 0.0;
}

void TSubsystem::SetAngle(int32_t k, double angle) {
  if (fSubSystem && k >= 1 && k <= 3) fSubSystem->Angles[static_cast<size_t>(k - 1)] = angle;
}

std::string TSubsystem::GetObjectIdentifier() const { return fSubSystem ? fSubSystem->fObjectIdentifier : ""; }

void TSubsystem::SetObjectIdentifier(const std::string& text) {
  if (fSubSystem) fSubSystem->SetObjectIdentifier(text);
}

// The type goes first because it creates the nested model that the contents are then copied into.
// The nested name is set last, so that it follows this element whatever the copying left there.
void TSubsystem::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicDragElement::ElAssign(source, copyHandle);
  auto* src = dynamic_cast<TSubsystem*>(source);
  if (!src) return;
  SetSubsType(src->fSubsType);
  if (fSubSystem && src->fSubSystem) fSubSystem->ElAssign(src->fSubSystem.get(), copyHandle);
  if (fSubSystem) fSubSystem->fName = GetName();
}

// Copies the frame of a subsystem without its contents: type, name, placement, identifier and
// handle. Bodies and elements of the source's nested model are not taken over, unlike in ElAssign.
// The placement is recomputed last, when axes, angles and expressions are all in place.
void TSubsystem::ElAssignBase(TSubsystem* source) {
  if (!source) return;
  SetSubsType(source->fSubsType);
  SetName(source->GetName());
  if (fSubSystem && source->fSubSystem) {
    fSubSystem->AxisIndicies = source->fSubSystem->AxisIndicies;
    fSubSystem->Angles = source->fSubSystem->Angles;
    fSubSystem->ssPosition = source->fSubSystem->ssPosition;
  }
  fHandle = source->fHandle;
  if (auto* m = dynamic_cast<TQWMBSObject*>(fSubSystem.get())) {
    m->fName = source->fSubSystem ? source->fSubSystem->GetName() : m->fName;
    m->SetObjectIdentifier(source->GetObjectIdentifier());
    m->CalcSSPosition();
  }
}

// A nested model checks itself and reports under its own name with this element as the tag. An
// element with no nested model is itself the problem and is listed as one.
void TSubsystem::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  if (auto* m = dynamic_cast<TQWMBSObject*>(fSubSystem.get())) {
    m->Verify(errors, m->GetName(), this);
    return;
  }
  errors.push_back({GetResText(272) + ": " + kindText + " - " + GetResText(233), this});
}

// The six placement expressions are evaluated among the owner's identifiers, so a rename in the
// owner has to reach them. The nested model's own contents have their own identifiers and are left
// alone. Returns the sum of the replacements.
int32_t TSubsystem::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  auto* m = dynamic_cast<TQWMBSObject*>(fSubSystem.get());
  if (!m) return 0;
  int32_t n = 0;
  for (auto& row : m->ssPosition)
    for (std::string& p : row) n += ReplaceSymbol(oldName, newName, p);
  m->CalcSSPosition();
  return n;
}

// The order of the lookup matters: the element's own parameters, then "type", then whatever the
// nested model knows. Since "type" creates that model, it has to come before the model's
// parameters in the text; without a model they are reported as unknown.
bool TSubsystem::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TBasicDragElement::ReadParameter(name, value, errorCode)) return true;
  if (name == "type") {
    const std::string v = LowerCase(Trim(value));
    if (v == "mbsincluded") SetSubsType(ssMBSIncluded);
    else if (v == "mbsexternal") SetSubsType(ssMBSExternal);
    return true;
  }
  if (fSubSystem) return fSubSystem->ReadParameter(name, value, errorCode);
  return false;
}

// Reads in up to three steps: the element's parameters, the inline text of an included model, and
// then the element's parameters that may follow it. An external model skips the last two, as its
// contents came in with "parent".
int32_t TSubsystem::ReadClassParameters(TReadUtil& reader, std::string& command) {
  int32_t k = TBasicDragElement::ReadClassParameters(reader, command);
  auto* m = dynamic_cast<TQWMBSObject*>(fSubSystem.get());
  // a refused value before (a code in the reader) does not stop the reading;
  // a reading that stopped early (a partial one) does
  if (m && fSubsType != ssMBSExternal && !reader.FlagEnd && !reader.Partial) {
    // an included model's text stands inline, closed by its own "with end;"
    std::string c;
    // The nested reading gets a command string of its own, so the caller's command is not
    // overwritten by what the inline text ended with.
    m->ReadClassParameters(reader, c);
    m->OnBodyListChanged(false, false);
    // The end met here closes the included model and not the outer one, so the flag is cleared to
    // let the outer reading go on. After a partial reading it is left as found, and the rest is
    // read only if it is not set.
    if (!reader.Partial) reader.FlagEnd = false;
    if (!reader.FlagEnd) k = TBasicDragElement::ReadClassParameters(reader, command);
  }
  if (auto* owner = dynamic_cast<TQWMBSObject*>(fElOwner)) owner->OnBodyListChanged(false, false);
  if (fSubSystem) fSubSystem->fName = GetName();
  return k;
}

void TSubsystem::Save(std::vector<std::string>& lines) {
  auto* m = GetMBSModel();
  if (!m) return;
  // Indexed directly by fSubsType, so the words must stay in the order of the enum's values. The
  // type stands in the opening line because reading needs it before the nested model's parameters.
  static const char* const kTypes[] = {"notype", "mbsincluded", "mbsexternal"};
  // List positions are counted from 0 and the text from 1: the first subsystem is written as
  // subs1, which is also used for an element without an owner.
  const int32_t position = fElOwner ? fElOwner->SubsList.IndexOf(this) + 1 : 1;
  lines.push_back("with subs" + std::to_string(position) + "; name=\"" + QuotesToSingle(GetName()) +
                  "\"; type=" + kTypes[fSubsType] + "; ");
  TBasicDragElement::Save(lines);
  lines.push_back("  ");
  if (m->SceneVisible) lines.back() += "scenevisible=true; ";
  for (size_t i = 0; i < 3; ++i) {
    // A turn without an axis or with a zero angle does not change the orientation, so the pair is
    // left out. The others keep their number, because the order of the three turns matters.
    if (m->AxisIndicies[i] == 0 || m->Angles[i] == 0) continue;
    WriteIntParam(lines, m->AxisIndicies[i], "axis" + std::to_string(i + 1));
    WriteFloatParam(lines, "angle" + std::to_string(i + 1), m->Angles[i]);
  }
  static const char* const kKeys[2][3] = {{"ro1x", "ro1y", "ro1z"}, {"ro2x", "ro2y", "ro2z"}};
  for (size_t i = 0; i < 2; ++i)
    for (size_t j = 0; j < 3; ++j) WriteStringParam(lines, m->ssPosition[i][j], kKeys[i][j]);
  lines.push_back("  ident=" + m->fObjectIdentifier + "; ");
  if (fSubsType == ssMBSExternal)
    lines.push_back("  parent=" + m->ParentName + "; ");
  else
    m->Save(lines);
}

// ---------------------------------------------------------------- subsystem model

TMBSSubsystem::TMBSSubsystem(TQWCustomObject* model, TReadWriteElement* owner) : TQWMBSObject(model, owner) {
  BasicElementType = etMBSSubsystem;
}

// fPath is the folder around the parent folder: with fPath "/m" and ParentName "arm" the result is
// "/m/arm".
std::string TMBSSubsystem::GetModelFolder() {
  if (!ParentName.empty()) return fPath + "/" + ParentName;
  return TQWMBSObject::GetModelFolder();
}

// Returns the folder that holds the parent folder, without the parent's name, so callers append
// "/" and ParentName. The top model's folder is tried first, then the library folders in list
// order. The result is empty if the model is not external or has no parent name.
std::string TMBSSubsystem::GetExternalPath() {
  auto* element = dynamic_cast<TSubsystem*>(fOwnerSubsystem);
  if (!element || element->fSubsType != ssMBSExternal || ParentName.empty()) return "";
  TQWCustomObject* top = RootObject();
  const std::string base = fElOwner ? top->fPath + "/" + top->GetName() : ObjectsFolder;
  if (SubsystemFolderExists(base + "/" + ParentName)) return base;
  for (const std::string& f : LibraryPathList)
    if (SubsystemFolderExists(f + "/" + ParentName)) return f;
  // Nothing was found, so the place the model was read from is given without a test that it
  // exists. GetModelFolder is fPath plus ParentName here, which makes this fPath again, and
  // SaveToParent can create the folder there.
  const fs::path own(GetModelFolder());
  return own.parent_path().string();
}

// The last component of the path becomes the parent name, even when the reading failed: both
// "/lib/arm" and "\lib\arm\" give "arm". Trailing separators are stripped first, as they would
// otherwise leave an empty name.
bool TMBSSubsystem::ReadFromFile(const std::string& path) {
  const bool ok = TQWMBSObject::ReadFromFile(path);
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  ParentName = slash == std::string::npos ? p : p.substr(slash + 1);
  return ok;
}

// Looks for the parent folder beside the owner, then beside the top model, then in the library
// folders. The first folder found decides: if reading it fails, the later candidates are not
// tried. If there is none, the user may point to a folder and the search starts again.
bool TMBSSubsystem::ReadFromParent(const std::string& parentName) {
  if (parentName.empty()) return false;
  for (int32_t choice = 0; choice < kMaxFolderChoices; ++choice) {
    // Rebuilt in every round, so that a folder the user has just added to the library list is
    // among the candidates.
    std::vector<std::string> candidates;
    if (fElOwner) candidates.push_back(fElOwner->GetModelFolder());
    TQWCustomObject* top = RootObject();
    candidates.push_back(top->fPath + "/" + top->GetName());
    candidates.insert(candidates.end(), LibraryPathList.begin(), LibraryPathList.end());
    for (const std::string& f : candidates) {
      if (!SubsystemFolderExists(f + "/" + parentName)) continue;
      // The current folder and object name belong to the outer model that is still being read.
      // They are put back after the nested reading, whether it succeeded or not.
      const std::string folder = ObjectsFolder, name = CurrentObjectName;
      const bool ok = ReadFromFile(f + "/" + parentName);
      ObjectsFolder = folder;
      CurrentObjectName = name;
      fPath = f;
      return ok;
    }
    // in batch mode the run cannot ask: the statement is refused
    if (BatchMode) {
      AppMessageDlg(FormatResText(888, {GetName(), parentName}), mtError, mbOK);
      return false;
    }
    if (AppMessageDlg(FormatResText(234, {GetName(), parentName}), mtConfirmation, mbYes | mbNo) != mrYes) return false;
    // Repeats until the chosen folder really contains the parent folder. An empty choice or a "no"
    // gives up. An accepted folder joins the library list, where GetExternalPath will also look
    // for it.
    for (;;) {
      const std::string chosen = CallService(model::Services().ChooseFolder, std::string(), GetResText(316));
      if (chosen.empty()) return false;
      if (SubsystemFolderExists(chosen + "/" + parentName)) {
        LibraryPathList.push_back(chosen);
        break;
      }
      if (AppMessageDlg(FormatResText(235, {GetName(), parentName}), mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    }
  }
  return false;
}

// Writes the model to input.dat in its parent folder. The result of creating the folder is not
// tested on its own, because a folder that could not be made shows up as a failed write just
// after.
bool TMBSSubsystem::SaveToParent() {
  if (!IsPlainFolderName(ParentName)) return false;
  const std::string folder = GetExternalPath() + "/" + ParentName;
  const std::string file = folder + "/input.dat";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!platform::AtomicWriteFile(file, SaveAsString())) {
    ErrorCodeToMessage(209, file, 1);
    return false;
  }
  // the external model's own task library is out of date now
  fs::remove(fs::path(folder) / kSubsystemTaskLibrary, ec);
  // Reached only after a successful write; on failure the model keeps its modified state, so the
  // changes still count as unsaved.
  SetModified(false);
  return true;
}

void TMBSSubsystem::ElAssign(TBasicElement* source, bool copyHandle) {
  TQWMBSObject::ElAssign(source, copyHandle);
  auto* src = dynamic_cast<TMBSSubsystem*>(source);
  if (!src) return;
  Angles = src->Angles;
  ssPosition = src->ssPosition;
  ParentName = src->ParentName;
  SetObjectIdentifier(src->fObjectIdentifier);
  SceneVisible = src->SceneVisible;
}

bool TMBSSubsystem::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TQWMBSObject::ReadParameter(name, value, errorCode)) return true;
  if (name == "scenevisible") {
    SceneVisible = LowerCase(value) == "true";
    return true;
  }
  if (name == "parent") {
    const std::string parent = Trim(value);
    // the folder of an external model is one name beside the model, never a path
    if (!IsPlainFolderName(parent)) {
      errorCode = 300;
      return false;
    }
    // Stored for every type, but only an external model is read from the folder, and that happens
    // at once within this parameter. The element must therefore already have its type.
    ParentName = parent;
    auto* element = dynamic_cast<TSubsystem*>(fOwnerSubsystem);
    if (element && element->fSubsType == ssMBSExternal) {
      if (!ReadFromParent(parent)) {
        errorCode = 300;
        return false;
      }
      // The nested model goes by the name of its element in the owner, whatever name the reading
      // of the folder left.
      fName = element->GetName();
      OnBodyListChanged(false, false);
    }
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- connections

TElementType ConnectionElementKind(const std::string& className) {
  // The inverse of ConnectionClassName, though case and outer blanks do not matter here. A new
  // kind has to be added to both, or a saved connection would not find its element when read back.
  const std::string c = LowerCase(Trim(className));
  if (c == "tjoint") return etJoint;
  if (c == "tbfrc") return etBFrc;
  if (c == "tstrq") return etSTrq;
  if (c == "tlfrc") return etLFrc;
  if (c == "tafrc") return etAFrc;
  if (c == "tspecialfrc") return etSFrc;
  if (c == "tcontfrc") return etCFrc;
  return etNoType;
}

std::string ConnectionClassName(TElementType kind) {
  switch (kind) {
    case etJoint: return "TJoint";
    case etBFrc: return "TBFrc";
    case etSTrq: return "TSTrq";
    case etLFrc: return "TLFrc";
    case etAFrc: return "TAFrc";
    case etSFrc: return "TSpecialFrc";
    case etCFrc: return "TContFrc";
    default: return "";
  }
}

TConnection::TConnection(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {
  BasicElementType = etConnection;
}

// The element is dereferenced here, so fElement must be null or point to a living element when a
// connection dies. RecalcConnection and CorrectConnection clear it before deleting for this
// reason. A point that the element got from elsewhere is not touched.
TConnection::~TConnection() {
  if (fElement && fElement->fExtConnectionPoint == fPoint.get()) fElement->SetExtConnectionPoint(nullptr);
}

// Records the handle and kind beside the pointer, so that CorrectPoint and CorrectConnection can
// find the element again. Null stores -2 and etNoType, which also wipes a kind set earlier by
// "type".
void TConnection::SetElement(TBiLinkElement* element) {
  fElement = element;
  ElementHandle = element ? element->fHandle : -2;
  felType = element ? element->GlobalElementType() : etNoType;
  std::string full;
  if (element && fElOwner) fElOwner->GetElementFullName(element, false, full);
  SetName("Connection (" + full + ")");
}

// Copies the given point, so the caller keeps its own and may pass a local one. Null gives an
// empty point without a carrier; a point that is not oriented passes on its carrier and
// coordinates but no turns.
void TConnection::SetPoint(TQW3DPoint* point) {
  auto copy = std::make_unique<TQW3dOrientedPoint>(fElOwner);
  if (point) {
    copy->SetParent(point->GetParent());
    for (int32_t i = 1; i <= 3; ++i) copy->SetCoordExpression(i, point->GetCoordExpression(i));
    if (auto* o = dynamic_cast<TQW3dOrientedPoint*>(point)) {
      for (int32_t k = 1; k <= 3; ++k) {
        copy->SetAxis(k, o->GetAxis(k));
        copy->SetAngle(k, o->GetAngle(k));
      }
      copy->CalcOrientation();
    }
  }
  // Kept only to compare addresses below; the old point itself is destroyed by the next
  // assignment.
  TQW3dOrientedPoint* old = fPoint.get();
  fPoint = std::move(copy);
  // The element is switched to the new point if it used the old one or had none. A point given to
  // it by another owner stays.
  if (fElement && (fElement->fExtConnectionPoint == old || fElement->fExtConnectionPoint == nullptr))
    fElement->SetExtConnectionPoint(fPoint.get());
  TBasicElement* body = fPoint->GetParent();
  // The handle is -2 for the base body, the external body, no carrier or no element. The element
  // therefore has to be set before the point, or the carrier's handle is not recorded.
  ExtBodyHandle = !fElement || !body || body == BaseBody.get() || body == ExternalBody.get() ? -2 : body->fHandle;
}

// Turns the stored handles back into pointers within the present owner. A handle of -2, or one
// that is not found, leaves the carrier as it is, whereas an element that is not found becomes
// null.
void TConnection::CorrectPoint() {
  auto* model = dynamic_cast<TQWMBSObject*>(fElOwner);
  if (!model || !fPoint) return;
  if (ExtBodyHandle != -2)
    if (TBasicElement* b = model->GetElementByHandle(etBody, ExtBodyHandle)) fPoint->SetParent(b);
  fElement = dynamic_cast<TBiLinkElement*>(model->GetElementByHandle(felType, ElementHandle));
  if (fElement) fElement->SetExtConnectionPoint(fPoint.get());
}

// Only the three coordinates can hold identifiers, since the angles are plain numbers. The text is
// set again only if something in it was replaced.
int32_t TConnection::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  if (!fPoint) return 0;
  int32_t n = 0;
  for (int32_t i = 1; i <= 3; ++i) {
    std::string t = fPoint->GetCoordExpression(i);
    const int32_t k = ReplaceSymbol(oldName, newName, t);
    if (k > 0) fPoint->SetCoordExpression(i, t);
    n += k;
  }
  return n;
}

void TConnection::SetElOwner(TQWCustomObject* model) {
  TBasicElement::SetElOwner(model);
  if (fPoint) fPoint->SetElOwner(model);
}

// Depends on the order type, element, extbody, then coordinates and turns: the element is searched
// by the kind read before it, and "extbody" replaces the whole point, dropping coordinates set
// earlier.
bool TConnection::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  auto* model = dynamic_cast<TQWMBSObject*>(fElOwner);
  std::string v;
  UnquoteValue(value, v);
  if (name == "type") {
    felType = ConnectionElementKind(v);
  } else if (name == "element") {
    SetElement(model ? dynamic_cast<TBiLinkElement*>(model->GetElementByFullName(felType, v, false)) : nullptr);
  } else if (name == "extbody") {
    TQW3dOrientedPoint point(fElOwner);
    point.SetParent(model ? model->GetElementByFullName(etBody, v, false) : nullptr);
    SetPoint(&point);
  } else if (name == "rox" || name == "roy" || name == "roz") {
    if (!fPoint) SetPoint(nullptr);
    std::string text;
    SetExpressionParameter(fElOwner, value, errorCode, text, true);
    // The third letter gives the index: for "roy" it is 'y' - 'x' + 1 = 2.
    fPoint->SetCoordExpression(name[2] - 'x' + 1, text);
  } else if (name.size() == 5 && name.starts_with("axis") && name[4] >= '1' && name[4] <= '3') {
    if (!fPoint) SetPoint(nullptr);
    fPoint->SetAxis(name[4] - '0', StrToIntValue(value, errorCode));
  } else if (name.size() == 6 && name.starts_with("angle") && name[5] >= '1' && name[5] <= '3') {
    if (!fPoint) SetPoint(nullptr);
    fPoint->SetAngle(name[5] - '0', StrToFloatValue(value, errorCode));
  } else {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- the model's side

void TQWMBSObject::CalcSSPosition() {
  // The model's place in its owner is ro1 + R ro2. With ro1 = (2, 0, 0), ro2 = (0.5, 0, 0) and a
  // half turn about an axis at right angles to x, it is (1.5, 0, 0). A model without an owner
  // keeps the zero position and identity set here, and its base placement is not touched.
  Mat3Identity(LocalOrientation);
  LocalPosition = {0.0, 0.0, 0.0};
  if (fElOwner) {
    TIdentifierList* scope = fElOwner->IdentifierList.get();
    TVector3 ro2{0.0, 0.0, 0.0};
    double* p1[3] = {&LocalPosition.x, &LocalPosition.y, &LocalPosition.z};
    double* p2[3] = {&ro2.x, &ro2.y, &ro2.z};
    for (size_t k = 0; k < 3; ++k) {
      *p1[k] = EvalExpression(scope, ssPosition[0][k]);
      // R = R3 R2 R1: each rotation is applied after the ones before
      if (AxisIndicies[k] > 0)
        ElementaryRotation(AxisIndicies[k], LocalOrientation, false, Angles[k] * M_PI / 180.0);
      *p2[k] = EvalExpression(scope, ssPosition[1][k]);
    }
    TVector3 r;
    Mat3MulVec(LocalOrientation, ro2, false, r);
    Vec3Add(LocalPosition, r, LocalPosition);
    // Chains the local placement to the owner's: orientations are multiplied, and the local
    // position is turned by the owner's orientation before it is added. The owner's base values
    // must therefore be up to date.
    Mat3Mul(fElOwner->baseOrientation, LocalOrientation, baseOrientation);
    Mat3MulVec(fElOwner->baseOrientation, LocalPosition, false, r);
    Vec3Add(fElOwner->basePosition, r, basePosition);
  }
  // Has to come last, because the nested models build on the base placement just computed.
  for (TQWCustomObject* m : SubsystemModels(true))
    if (auto* s = dynamic_cast<TQWMBSObject*>(m)) s->CalcSSPosition();
}

// True for an element that has a first body, has the external body as its second, and whose
// connection point is carried by the base body or by a body of the owning model.
bool TQWMBSObject::IncludedElement(TBasicElement* element) {
  auto* e = dynamic_cast<TBiLinkElement*>(element);
  if (!e || !e->fbody1 || !e->fExtConnectionPoint || e->fbody2 != ExternalBody.get()) return false;
  TBasicElement* carrier = e->fExtConnectionPoint->GetParent();
  if (carrier == BaseBody.get()) return true;
  auto* owner = dynamic_cast<TQWMBSObject*>(GetOwnerModel(this));
  return owner && owner->GetBodyLocalNumber(dynamic_cast<TBody*>(carrier)) >= 0;
}

// Drops connections whose carrier or element is no longer in the model. The index moves on only
// when an entry is kept, since a deletion shifts the next one into its place.
void TQWMBSObject::RecalcConnection() {
  for (int32_t i = 0; i < ConnList.Count();) {
    auto* c = dynamic_cast<TConnection*>(ConnList[i]);
    TBasicElement* body = c && c->fPoint ? c->fPoint->GetParent() : nullptr;
    const bool bodyFound = body && IndexOfElement(etBody, body, true) >= 0;
    bool elementFound = false;
    if (c && c->fElement)
      for (TElementType k : {etJoint, etBFrc, etSTrq, etAFrc, etCFrc, etLFrc, etSFrc})
        if (IndexOfElement(k, c->fElement, true) >= 0) elementFound = true;
    if (bodyFound && elementFound) {
      ++i;
      continue;
    }
    // The element survives but its point dies with the connection, so it must let go of the point
    // first.
    if (c && c->fElement && elementFound && !bodyFound) c->fElement->SetExtConnectionPoint(nullptr);
    // An element that was not found may no longer exist; with null the destructor does not reach
    // for it.
    if (c) c->fElement = elementFound ? c->fElement : nullptr;
    ConnList.Delete(i);
  }
}

// Ties the two-body elements and the connections to their bodies and elements again by handle,
// with sub as the nested model concerned. Connections that cannot be completed are removed, after
// every element still using their point has let go of it.
void TQWMBSObject::CorrectConnection(TQWMBSObject* sub) {
  if (!sub) return;
  // the two-body elements find their bodies again by handle
  for (TOOList<TBasicElement>* list : TwoBodyDataList)
    for (int32_t i = 0; i < list->Count(); ++i)
      if (auto* e = dynamic_cast<TBiLinkElement*>((*list)[i])) CorrectBiLinkElement(sub, e);
  for (int32_t i = 0; i < ConnList.Count();) {
    auto* c = dynamic_cast<TConnection*>(ConnList[i]);
    TBody* body = c && c->fPoint ? dynamic_cast<TBody*>(c->fPoint->GetParent()) : nullptr;
    if (c) CorrectBody(sub, body, false, c->ExtBodyHandle);
    TBiLinkElement* element = c ? dynamic_cast<TBiLinkElement*>(GetElementByHandle(c->felType, c->ElementHandle)) : nullptr;
    // the element linked before, when it is still one of the model's
    TBiLinkElement* before = nullptr;
    // The old pointer is used further on only if one of the model's lists still holds that
    // element.
    if (c && c->fElement && c->fElement != element)
      for (TElementType k : {etJoint, etBFrc, etSTrq, etAFrc, etCFrc, etLFrc, etSFrc})
        if (IndexOfElement(k, c->fElement, true) >= 0) before = c->fElement;
    if (c) c->fElement = element;
    const bool external = element && element->GetExternalEl();
    if (!c || !body || !element || !external) {
      if (element) element->SetExtConnectionPoint(nullptr);
      if (before && c && before->fExtConnectionPoint == c->fPoint.get()) before->SetExtConnectionPoint(nullptr);
      if (c) c->fElement = nullptr;
      ConnList.Delete(i);
      continue;
    }
    // Called even though the pointer is already set, because it also refreshes the handle, the
    // kind and the name built from the element's full name.
    c->SetElement(element);
    element->SetExtConnectionPoint(c->fPoint.get());
    element->SetBody2(ExternalBody.get());
    c->fPoint->SetElOwner(this);
    c->fPoint->SetParent(body);
    ++i;
  }
  OnDestroyWFrc(nullptr);
  CorrectExternalConnection(this);
}

namespace {
// Collects depth first, each external subsystem before those nested in it, and also descends into
// included ones. A folder used by two subsystems appears twice. The depth limit turns a circular
// chain into an exception instead of endless recursion.
void CollectExternal(TQWMBSObject& model, std::vector<TSubsystem*>& out, int32_t depth) {
  if (depth > kMaxModelDepth) throw EQWError("circular chain of owning models");
  for (int32_t i = 0; i < model.SubsList.Count(); ++i) {
    auto* s = dynamic_cast<TSubsystem*>(model.SubsList[i]);
    auto* m = s ? dynamic_cast<TQWMBSObject*>(s->fSubSystem.get()) : nullptr;
    if (!m) continue;
    if (s->fSubsType == ssMBSExternal) out.push_back(s);
    CollectExternal(*m, out, depth + 1);
  }
}
}  // namespace

bool TQWMBSObject::HasExtSubsystems() {
  std::vector<TSubsystem*> ext;
  CollectExternal(*this, ext, 0);
  return !ext.empty();
}

// Also true when there are no external subsystems at all.
bool TQWMBSObject::NoLinearExternalSubsystem() {
  std::vector<TSubsystem*> ext;
  CollectExternal(*this, ext, 0);
  for (TSubsystem* s : ext)
    if (auto* m = dynamic_cast<TQWMBSObject*>(s->fSubSystem.get()); m && m->EquationType == etLinear) return false;
  return true;
}

// Equations that are not symbolic cannot be out of date. Direct external subsystems answer for
// themselves and, through the same call, for their own external ones; included subsystems are not
// asked.
bool TQWMBSObject::AllEquationsUpToDate() {
  if (fEquationSymbolic && !fEquationsOK) return false;
  for (int32_t i = 0; i < SubsList.Count(); ++i) {
    auto* s = dynamic_cast<TSubsystem*>(SubsList[i]);
    if (!s || s->fSubsType != ssMBSExternal) continue;
    if (TMBSSubsystem* m = s->GetMBSModel(); m && !m->AllEquationsUpToDate()) return false;
  }
  return true;
}

bool TQWMBSObject::TaskLibrariesExist() {
  if (fEquationSymbolic) {
    std::string folder = fPath + "/" + GetName();
    // A nested model's library lies in its parent folder, wherever GetExternalPath finds it, and
    // not under the model's own name. A top model "car" with path "/m" uses "/m/car".
    if (auto* sub = dynamic_cast<TMBSSubsystem*>(this); sub && fElOwner)
      folder = sub->GetExternalPath() + "/" + sub->ParentName;
    std::error_code ec;
    if (!fs::exists(fs::path(folder) / kSubsystemTaskLibrary, ec)) return false;
  }
  for (int32_t i = 0; i < SubsList.Count(); ++i) {
    auto* s = dynamic_cast<TSubsystem*>(SubsList[i]);
    if (!s || s->fSubsType != ssMBSExternal) continue;
    if (TMBSSubsystem* m = s->GetMBSModel(); m && !m->TaskLibrariesExist()) return false;
  }
  return true;
}

std::vector<std::string> TQWMBSObject::GetExtSubsPaths() {
  std::vector<std::string> paths, seen;
  const int32_t n = ElementCount(etSubsystem, true, true);
  for (int32_t i = 0; i < n; ++i) {
    auto* s = dynamic_cast<TSubsystem*>(GetElement(i, etSubsystem, true));
    TMBSSubsystem* m = s ? s->GetMBSModel() : nullptr;
    if (!m || s->fSubsType != ssMBSExternal) continue;
    // Subsystems that share a parent name yield one path, that of the first: two built from "arm"
    // add a single entry.
    if (std::find(seen.begin(), seen.end(), m->ParentName) != seen.end()) continue;
    seen.push_back(m->ParentName);
    paths.push_back(m->fPath + "/" + m->ParentName);
  }
  return paths;
}

// Compares the paths as text without regard to case, so the given folder must use forward slashes
// and have no slash at its end.
bool TQWMBSObject::HasChildren(const std::string& folder) {
  std::vector<TSubsystem*> ext;
  CollectExternal(*this, ext, 0);
  for (TSubsystem* s : ext)
    if (TMBSSubsystem* m = s->GetMBSModel())
      if (LowerCase(m->GetExternalPath() + "/" + m->ParentName) == LowerCase(folder)) return true;
  return false;
}

// Writes type, element and body before the coordinates and turns, which is the order
// TConnection::ReadParameter depends on. A connection without an element is skipped, as nothing
// could be tied again from its text.
void TQWMBSObject::SaveConnections(std::vector<std::string>& lines) {
  for (int32_t i = 0; i < ConnList.Count(); ++i) {
    auto* c = dynamic_cast<TConnection*>(ConnList[i]);
    if (!c || !c->fElement) continue;
    std::string element, body;
    GetElementFullName(c->fElement, false, element);
    TBasicElement* carrier = c->fPoint ? c->fPoint->GetParent() : nullptr;
    if (carrier) GetElementFullName(carrier, false, body);
    lines.push_back("with conn; type=" + ConnectionClassName(c->felType) + "; element=" + element +
                    "; extbody=" + body + "; ");
    lines.push_back("  ");
    static const char* const kKeys[] = {"rox", "roy", "roz"};
    for (int32_t k = 1; k <= 3; ++k)
      WriteStringParam(lines, c->fPoint ? c->fPoint->GetCoordExpression(k) : std::string(), kKeys[k - 1]);
    if (!c->fPoint) continue;
    for (int32_t k = 1; k <= 3; ++k) {
      if (c->fPoint->GetAxis(k) == 0 || c->fPoint->GetAngle(k) == 0) continue;
      WriteIntParam(lines, c->fPoint->GetAxis(k), "axis" + std::to_string(k));
      WriteFloatParam(lines, "angle" + std::to_string(k), c->fPoint->GetAngle(k));
    }
  }
}

}  // namespace qw
