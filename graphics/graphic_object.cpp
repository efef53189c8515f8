/*
 * Implements an image: a list of graphic elements and one symbolic position that places them all.
 * Reading fills the position, the stretch texts and the elements; Refresh then evaluates the
 * expressions, brings older rotations into order, has the meshes made and, for an image used as a
 * Z-surface, prepares their faces. Nearest point, vertices and inertia are worked out in the
 * image's own frame and then carried through its position. Elements of kind GO name another image
 * by its index in the model's list, so deleting, saving and flattening images must keep those
 * indices right.
 */
#include "graphics/graphic_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "foundation/contours/contour.h"
#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/rotations.h"
#include "foundation/text_utils.h"
#include "graphics/image_text.h"
#include "graphics/kinds/zparametric.h"
#include "graphics/material.h"
#include "graphics/regular_zgrid.h"
#include "graphics/zsurface_tree.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/contour_text.h"
#include "model/custom_object.h"
#include "model/expression_checks.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/read_util.h"
#include "modeltext/statement_values.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace qw {

namespace {

// Gives R * p + shift. The rotation comes first, so the shift is measured in the outer frame.
TVector3 Place(const TMatrix3& R, const TVector3& p, const TVector3& shift) {
  TVector3 r;
  Mat3MulVec(R, p, false, r);
  return {r.x + shift.x, r.y + shift.y, r.z + shift.z};
}

// [c]x [c]x
TMatrix3 SkewSquared(const TVector3& c) {
  // The square equals c*cT - |c|^2 * I, so -m times it is the parallel-axis term of a mass m at c.
  // For c = (1,0,0) it is diag(0,-1,-1).
  TMatrix3 s, ss;
  Vec3Skew(c, s);
  Mat3Mul(s, s, ss);
  return ss;
}

// A double quote inside the name would end the quoted value early, so it becomes a single quote;
// reading the text back does not restore it.
std::string QuoteName(std::string name) {
  for (char& ch : name)
    if (ch == '"') ch = '\'';
  return "\"" + name + "\"";
}

// general format with 10 significant digits
std::string Gen10(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// Gives null for an empty slot and for any kind but GO, so callers can run over the whole element
// list and skip on null.
IGORec* GORecord(TGraphicElement* e) {
  return e && e->GetGrElementType() == ge::GO ? e->Inp<IGORec>() : nullptr;
}

}  // namespace

// ------------------------------------------------------------------ life

TGraphicObject::TGraphicObject(TQWCustomObject* model, TReadWriteElement* owner) : TCustomGraphicObject(model, owner) {
  CanCopy = true;
  BasicElementType = etGO;
  // Registers "ge" as the class of nested blocks; the elements made for it arrive in
  // AddClassVariable.
  AddOwnClassEntries(ClassList, [](TClassList& list) { list.AddClass("ge", ElementClassOf<TGraphicElement>()); });
  // This is the index the image will have if it is appended to the list next. Later list changes
  // can outdate it, so IndexOfImage checks it before use.
  IndexInList = model ? model->GOList.Count() : -1;
  sPosition = std::make_unique<TSymbolicPosition>(model);
  fContNonRegularZSurfaceData = std::make_unique<TContNonRegularZSurfaceData>(this);
}

// The model core tells itself at every place that takes an image out of its
// list (deletion, undo, the spring image of a linear force), before the image
// is freed; a second notice from here would renumber the references twice.
TGraphicObject::~TGraphicObject() {
  // The Z-surface data refers to this image and its faces, so it goes before the elements do.
  fContNonRegularZSurfaceData.reset();
  GEList.Clear();
  sPosition.reset();
}

// The new image is empty; ElAssign fills it.
std::unique_ptr<TBasicElement> TGraphicObject::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TGraphicObject>(model);
}

// ------------------------------------------------------------ properties

const TVector3& TGraphicObject::goPosition() const { return sPosition->GetPosition(); }
const TMatrix3& TGraphicObject::goOrientation() const { return sPosition->GetOrientation(); }

// Counts the slots with an axis set. The older rotation keys use it to find the next free slot,
// and ConvertOlderRotations to tell whether there is an order to reverse.
int32_t TGraphicObject::goAxesCount() const {
  int32_t n = 0;
  for (int32_t i = 1; i <= 3; ++i)
    if (sPosition->Axes(i) > 0) ++n;
  return n;
}

int32_t TGraphicObject::VertexCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < GEList.Count(); ++i) {
    const TGraphicElement* e = GEList[i];
    if (!e) continue;
    const int32_t k = e->GetVertexCount();
    // Hidden elements of 100 or more vertices are left out, and GetVertex must skip the same ones
    // or the numbers part ways. With elements of 8, 150 (hidden) and 20 vertices the count is 28,
    // and vertex 9 is the first of the third element.
    if (e->Hide && k >= 100) continue;
    n += k;
  }
  return n;
}

// This is the size of the largest single element, not the extent of the whole image, and 0 for an
// empty one.
double TGraphicObject::GabariteSize() const {
  double s = 0.0;
  for (int32_t i = 0; i < GEList.Count(); ++i)
    if (GEList[i]) s = std::max(s, GEList[i]->GetMaxSize());
  return s;
}

namespace {
// Without a model the text is evaluated with no identifier list.
double EvalInModel(TQWCustomObject* model, const std::string& text) {
  return EvalExpression(model ? model->IdentifierList.get() : nullptr, text);
}
}  // namespace

// The text is what gets saved and the number is its value at this moment. Refresh evaluates again,
// because identifiers in the text may have changed since.
void TGraphicObject::SetGoLength(const std::string& text) {
  fGOLength = text;
  nGoLength = EvalInModel(fElOwner, text);
}
void TGraphicObject::SetStretchTop(const std::string& text) {
  fStretchTop = text;
  nStretchTop = EvalInModel(fElOwner, text);
}
void TGraphicObject::SetStretchBottom(const std::string& text) {
  fStretchBottom = text;
  nStretchBottom = EvalInModel(fElOwner, text);
}

// Switching on makes each element wired; switching off hands each one its own fWired flag.
void TGraphicObject::SetWired(bool value) {
  FWired = value;
  for (int32_t i = 0; i < GEList.Count(); ++i)
    if (TGraphicElement* e = GEList[i]) e->SetWired(value ? true : e->fWired);
}

void TGraphicObject::SetForcedModified() {
  for (int32_t i = 0; i < GEList.Count(); ++i)
    if (GEList[i]) GEList[i]->SetModified(true);
}

bool TGraphicObject::CanAutoCalcInertia() const {
  for (int32_t i = 0; i < GEList.Count(); ++i)
    if (GEList[i] && GEList[i]->Density > 0) return true;
  return false;
}

// An empty slot counts as unsuitable, while an image without elements passes.
bool TGraphicObject::CanBeShapeOfPlate() const {
  for (int32_t i = 0; i < GEList.Count(); ++i)
    if (!GEList[i] || GEList[i]->GetGrElementType() != ge::POLYGON) return false;
  return true;
}

// ----------------------------------------------------- reading and saving

TReadWriteElement* TGraphicObject::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  auto* e = dynamic_cast<TGraphicElement*>(child.get());
  if (!e) return nullptr;
  // Ownership moves to the element list only after the cast has succeeded. A child of another
  // class stays with the caller, who gets null.
  child.release();
  e->FGrObjectOwner = this;
  GEList.Add(std::unique_ptr<TGraphicElement>(e));
  return e;
}

int32_t TGraphicObject::ReadClassParameters(TReadUtil& reader, std::string& command) {
  // The rotation keys append to the next free slot, so axes left from an earlier reading would
  // push the new ones back or out.
  for (int32_t i = 1; i <= 3; ++i) {
    sPosition->Axes(i) = 0;
    sPosition->Angles(i) = "0";
  }
  return TCustomGraphicObject::ReadClassParameters(reader, command);
}

bool TGraphicObject::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TBasicElement::ReadParameter(name, value, errorCode)) return true;
  if (sPosition->ReadParameter(name, value, errorCode)) return true;
  if (name == "goforbilink") {
    goForBiLink = value == "true";
  } else if (name == "filename") {
    UnquoteValue(value, fPartFileName);
  } else if (name == "length" || name == "strtop" || name == "strbottom") {
    std::string text;
    // The value is first turned into an expression text; the setters below then store the text
    // together with its evaluated number.
    SetExpressionParameter(fElOwner, value, errorCode, text, false);
    if (name == "length")
      SetGoLength(text);
    else if (name == "strtop")
      SetStretchTop(text);
    else
      SetStretchBottom(text);
  } else if (name == "usecontactmaterial") {
    fUseContactMaterial = value == "true";
  } else if (name == "contactmaterial") {
    fContactMaterial = value;
  } else if (name == "goshift1") {
    ReadVectorExpressions(value, fElOwner, sPosition->ro1.s);
  } else if (name == "goshift2") {
    ReadVectorExpressions(value, fElOwner, sPosition->ro2.s);
  } else if (name.starts_with("gorot")) {
    // rotations of older texts, one key per rotation
    std::string rest;
    if (name.starts_with("gorotation")) {
      rest = name.substr(10);
    } else {
      rest = name.substr(5);
      // The short keys list the rotations in the older order; the flag makes ConvertOlderRotations
      // reverse them later.
      goNewPosType = false;
    }
    // The place in "xyz" gives the axis: "y" is found at 1 and becomes axis 2. The empty suffix is
    // ruled out first, since find would report it at 0 and turn it into axis x.
    const size_t at = rest.empty() ? std::string::npos : std::string("xyz").find(rest);
    const int32_t axis = at == std::string::npos ? 0 : static_cast<int32_t>(at) + 1;
    // k slots are in use, so the rotation goes to k + 1. With three in use the key is still
    // accepted but changes nothing.
    const int32_t k = goAxesCount();
    if (axis >= 1 && axis <= 3 && k < 3) {
      sPosition->Axes(k + 1) = axis;
      sPosition->Angles(k + 1) = Gen10(StrToFloatValue(value, errorCode));
    }
  } else {
    return false;
  }
  return true;
}

void TGraphicObject::Save(std::vector<std::string>& lines) {
  lines.push_back("with go;");
  lines.push_back("  name=" + QuoteName(GetName()) + ";");
  TBasicElement::Save(lines);
  if (!fPartFileName.empty()) lines.push_back("  filename=\"" + fPartFileName + "\";");
  // The stretch texts are saved only for an image of a bipolar link, so for other images they are
  // not carried by the text.
  if (goForBiLink) {
    lines.push_back("  goforbilink=true; length=" + fGOLength + ";");
    lines.push_back("  strtop=" + fStretchTop + "; strbottom=" + fStretchBottom + ";");
  }
  if (fUseContactMaterial) lines.push_back("  usecontactmaterial=true;");
  if (!fContactMaterial.empty()) lines.push_back("  contactmaterial=" + fContactMaterial + ";");
  // the saved keys are of the newer form: rotations read in the older form
  // and not refreshed yet are put in order first
  ConvertOlderRotations();
  sPosition->Save(lines);
  for (int32_t i = 0; i < GEList.Count(); ++i)
    if (GEList[i]) GEList[i]->Save(lines);
}

// Removes the "with go;" heading so that ReadClassParameters starts inside the block. The index
// and both line fields are set anew, as they would otherwise still stand for the erased line. A
// text without the heading is left as it is.
void TGraphicObject::OnStartRead(TReadUtil& reader) {
  if (reader.Lines.empty()) return;
  if (LowerCase(Trim(reader.Lines[0])).find("with go;") == std::string::npos) return;
  reader.Lines.Erase(0);
  reader.index = 0;
  reader.line = reader.Lines.empty() ? std::string_view() : reader.Lines[0];
  reader.line0 = reader.line;
}

// Reads either of two text forms, told apart by the first line that is neither blank nor starts
// with "$": one that begins with "with" is the statement form, anything else the compact
// description. Only the elements are replaced in the compact form; the statement form also sets
// the image's own parameters.
bool TGraphicObject::ReadFromFile(const std::string& path) {
  const std::string file = LocateTextFile(DataFileName(path));
  if (file.empty()) return false;
  std::string bytes;
  if (!platform::ReadWholeFile(file, bytes)) return false;
  std::vector<std::string> lines = SplitTextLines(DecodeText(bytes));
  size_t first = 0;
  while (first < lines.size() && (Trim(lines[first]).empty() || lines[first].starts_with("$"))) ++first;
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first));
  if (lines.empty() || !LowerCase(Trim(lines[0])).starts_with("with")) {
    // the compact image description: the elements of its first image
    TReadUtil reader = TReadUtil::CreateFromString(JoinLinesCRLF(lines));
    reader.fFilename = file;
    reader.index = -1;
    TImageTextError error;
    std::vector<std::unique_ptr<TGraphicObject>> images = ReadGraphicObjectsText(fElOwner, reader, error);
    if (error.code != 0) {
      // a description that does not read changes nothing
      AppMessageDlg(ImageTextErrorMessage(file, error), mtError, mbOK);
      return false;
    }
    GEList.Clear();
    if (images.empty()) return false;
    TGraphicObject& first = *images.front();
    // The meshes are made while the elements still belong to the image that was read. Its name and
    // position are not taken over.
    first.Refresh();
    // Extract shortens the source list and hands over ownership, so taking item 0 until none is
    // left keeps the order. Each element's owner pointer must follow, since the source image is
    // freed on return.
    while (first.GEList.Count() > 0) {
      std::unique_ptr<TGraphicElement> e = first.GEList.Extract(first.GEList[0]);
      e->FGrObjectOwner = this;
      GEList.Add(std::move(e));
    }
    SetDataPath(file);
    return true;
  }
  GEList.Clear();
  TReadUtil reader = TReadUtil::CreateFromString(JoinLinesCRLF(lines));
  reader.fFilename = file;
  OnStartRead(reader);
  bool ok = false;
  {
    // the common reading of a text with the reader prepared here
    std::string c;
    ReadClassParameters(reader, c);
    // A text that ends inside an open block counts as failed even if no statement was wrong.
    ok = reader.ReadOK() && reader.Unfinished.empty();
  }
  for (int32_t i = 0; i < GEList.Count(); ++i)
    if (GEList[i]) GEList[i]->FGrObjectOwner = this;
  // After a failed reading the data path is emptied, so the image does not claim to come from that
  // file.
  SetDataPath(ok ? file : std::string());
  return ok;
}

bool TGraphicObject::SaveToFile(const std::string& path) {
  std::string file = path;
  for (char& ch : file)
    if (ch == '\\') ch = '/';
  // An exception from Save and a write that reports failure both end in the same message and a
  // false result; the exception does not leave this method.
  try {
    std::vector<std::string> lines;
    Save(lines);
    if (platform::AtomicWriteFile(file, JoinLinesCRLF(lines))) {
      SetDataPath(file);
      return true;
    }
  } catch (...) {
    // the message below tells the user; the log keeps the cause
    LogCaughtException("saving a graphic object");
  }
  ShowErrorByCode(47, file, 1);
  return false;
}

// --------------------------------------------------------- element protocol

void TGraphicObject::SetElOwner(TQWCustomObject* model) {
  TCustomGraphicObject::SetElOwner(model);
  // The position and the elements keep their own pointer to the model and evaluate expressions
  // against it, so a change has to reach them too.
  sPosition->SetElOwner(model);
  for (int32_t i = 0; i < GEList.Count(); ++i)
    if (GEList[i]) GEList[i]->SetElOwner(model);
}

void TGraphicObject::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  auto* src = dynamic_cast<TGraphicObject*>(source);
  // This test must precede the clearing below: assigning an image to itself would otherwise empty
  // the source before it is copied.
  if (!src || src == this) return;
  GEList.Clear();
  for (int32_t i = 0; i < src->GEList.Count(); ++i) {
    TGraphicElement* from = src->GEList[i];
    if (!from) continue;
    // The elements are copied one by one and belong to this image's model, so the two images share
    // none afterwards.
    auto e = std::make_unique<TGraphicElement>(fElOwner);
    e->ElAssign(from, false);
    e->FGrObjectOwner = this;
    GEList.Add(std::move(e));
  }
  GEList.Tag = src->GEList.Tag;
  sPosition->ElAssign(src->sPosition.get(), false);
  goForBiLink = src->goForBiLink;
  // The setters evaluate the texts anew, because the same expression can have another value in
  // this image's model.
  SetGoLength(src->fGOLength);
  SetStretchBottom(src->fStretchBottom);
  SetStretchTop(src->fStretchTop);
  // what the text form carries besides, so that a copy saves the same
  fPartFileName = src->fPartFileName;
  fUseContactMaterial = src->fUseContactMaterial;
  fContactMaterial = src->fContactMaterial;
  // The flag has to travel with the copied axes: Refresh below reverses rotations that are still
  // in the older order and leaves the others alone.
  goNewPosType = src->goNewPosType;
  // the search tree indexed the faces of the elements just replaced
  fContNonRegularZSurfaceData->Clear();
  fNeedRecalcZSurfaces = true;
  Refresh();
}

// Renames in the texts only and returns the sum of the replacements; the evaluated numbers stay as
// they are until the next Refresh.
int32_t TGraphicObject::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t n = sPosition->ReplaceIdent(oldName, newName);
  n += ReplaceSymbol(oldName, newName, fGOLength);
  n += ReplaceSymbol(oldName, newName, fStretchTop);
  n += ReplaceSymbol(oldName, newName, fStretchBottom);
  for (int32_t i = 0; i < GEList.Count(); ++i)
    if (GEList[i]) n += GEList[i]->ReplaceIdent(oldName, newName);
  return n;
}

void TGraphicObject::Scan(const TScanProc& callback, TScanRecord* data) {
  TBasicElement::Scan(callback, data);
  for (int32_t i = 0; i < GEList.Count(); ++i)
    if (GEList[i]) GEList[i]->Scan(callback, data);
}

void TGraphicObject::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBasicElement::Verify(errors, kindText, tag);
  TQWCustomObject* top = fElOwner ? fElOwner->RootObject() : nullptr;
  // The root model decides, not a nested one. Parametric Z elements are reported only while its
  // fEquationSymbolic is off.
  auto* mbs = dynamic_cast<TQWMBSObject*>(top);
  if (!mbs || mbs->fEquationSymbolic) return;
  for (int32_t i = 0; i < GEList.Count(); ++i)
    if (GEList[i] && GEList[i]->GetGrElementType() == ge::ZPARAMETRICAL)
      errors.push_back({GetResText(272) + ": " + kindText + " - " + GetResText(1604), tag});
}

void TGraphicObject::RefreshPosition() { sPosition->Refresh(); }

void TGraphicObject::ConvertOlderRotations() {
  // A single rotation needs no reversing. Once set, the flag keeps a second call, as from Save
  // after Refresh, from turning the order back.
  if (goNewPosType || goAxesCount() <= 1) return;
  // the older keys listed the rotations in the reverse order
  std::swap(sPosition->Angles(1), sPosition->Angles(3));
  // With two rotations the free slot moves to the front: axes (3,1,0) become (0,1,3), so the one
  // read last is now met first.
  std::swap(sPosition->Axes(1), sPosition->Axes(3));
  goNewPosType = true;
}

namespace {

// The images of a model that bodies or contacts use as a polyhedral
// Z-surface, by index in the model's image list.
std::vector<char> ZSurfaceUse(TQWMBSObject& model) {
  // One flag per image of the model's list. Bodies with a Z-surface contact and the contacts' own
  // list both set flags, and indices outside the list are passed over.
  std::vector<char> used(static_cast<size_t>(model.GOList.Count()), 0);
  for (int32_t i = 0; i < model.BodyList.Count(); ++i) {
    TBody* b = model.BodyList[i];
    if (!b || b->GetContactGOType() != cmZSurface) continue;
    const int32_t k = b->GetContactGOIndex();
    if (k >= 0 && k < model.GOList.Count()) used[static_cast<size_t>(k)] = 1;
  }
  for (int32_t k : model.ZSurfaceObjects())
    if (k >= 0 && k < model.GOList.Count()) used[static_cast<size_t>(k)] = 1;
  return used;
}

// The model refreshes its images one after another, in list order, with
// nothing changed between them; the answers of one such pass are gathered
// once, so that a pass costs time linear in the size of the model. The
// gathering is kept only while each refreshed image is the next in the list
// after the one before, and the lists keep their lengths.
struct TZSurfacePass {
  // This pointer and the next are only compared, never followed, so they may outlast what they
  // point to. Null here means that nothing has been gathered.
  const TQWMBSObject* model = nullptr;
  const TGraphicObject* last = nullptr;  // the image answered last
  int32_t next = -1;                     // its index + 1
  int32_t images = 0, bodies = 0, contacts = 0;
  std::vector<char> used;
};
// Each thread has its own pass, so refreshes on different threads do not disturb one another's
// gathering.
thread_local TZSurfacePass gZSurfacePass;

int32_t IndexOfImage(const TQWMBSObject& model, const TGraphicObject* go) {
  // The stored index is tried first and trusted only if the list really holds this image there;
  // otherwise the list is searched, which gives a negative result for an image outside it.
  const int32_t hint = go->IndexInList;
  if (hint >= 0 && hint < model.GOList.Count() && model.GOList.GetItem(hint) == go) return hint;
  return model.GOList.IndexOf(go);
}

// IsUsedAsZSurface as Refresh asks it: linear over a pass through the images
bool UsedAsZSurfaceInPass(TGraphicObject& go) {
  TQWMBSObject* model = go.fElOwner ? go.fElOwner->AsMBSObject() : nullptr;
  if (!model) return false;
  TZSurfacePass& p = gZSurfacePass;
  const int32_t n = model->GOList.Count();
  // Tells whether this image directly follows the one answered last in an unchanged list.
  // Refreshing images 0, 1, 2 gathers once, at 0; refreshing 1 a second time finds next at 2 and
  // gathers again.
  const bool follows = p.model == model && p.images == n && p.bodies == model->BodyList.Count() &&
                       p.contacts == model->CFrcList.Count() && p.next > 0 && p.next < n &&
                       model->GOList.GetItem(p.next - 1) == p.last && model->GOList.GetItem(p.next) == &go;
  int32_t self = p.next;
  if (!follows) {
    self = IndexOfImage(*model, &go);
    // Cleared before the gathering, so that an early return or an exception leaves no half-filled
    // state that a later call would take as valid.
    p.model = nullptr;
    if (self < 0) return false;
    p.used = ZSurfaceUse(*model);
    p.model = model;
    p.images = n;
    p.bodies = model->BodyList.Count();
    p.contacts = model->CFrcList.Count();
  }
  p.last = &go;
  p.next = self + 1;
  return p.used[static_cast<size_t>(self)] != 0;
}

}  // namespace

// The order matters: rotations are reversed before the position is evaluated, or the orientation
// would come from the wrong sequence, and the meshes are made before the faces are prepared, since
// InitNRZSData works on them.
void TGraphicObject::Refresh() {
  if (goForBiLink) {
    nGoLength = EvalInModel(fElOwner, fGOLength);
    nStretchTop = EvalInModel(fElOwner, fStretchTop);
    nStretchBottom = EvalInModel(fElOwner, fStretchBottom);
  }
  ConvertOlderRotations();
  RefreshPosition();
  for (int32_t i = 0; i < GEList.Count(); ++i)
    if (GEList[i]) GEList[i]->GetDataGraphElem(true);
  if (UsedAsZSurfaceInPass(*this)) InitNRZSData();
}

// ------------------------------------------------------------ Z-surface

void TGraphicObject::InitNRZSData() {
  for (int32_t i = 0; i < GEList.Count(); ++i)
    if (GEList[i]) GEList[i]->InitNRZSData();
}

void TGraphicObject::CalculateRegularZSurfaceData() {
  fContNonRegularZSurfaceData->Init();
  CalculateRegularZGrids(*this);
}

// Recalculates when the flag asks for it, when no search tree exists, or when an element has a
// grid that is not calculated yet. Elements without a grid do not count as stale.
void TGraphicObject::PrepareZSurface() {
  bool stale = fNeedRecalcZSurfaces || !fContNonRegularZSurfaceData->Root();
  for (TGraphicElement* e : GEList)
    if (e && e->fContRegularZSurfaceData && !e->fContRegularZSurfaceData->fCalculated) stale = true;
  if (stale) CalculateRegularZSurfaceData();
}

// This and ZSurfacePenetration answer from the data as it stands and renew nothing, so
// PrepareZSurface belongs before them.
bool TGraphicObject::ZSurfaceGridHeight(double x, double y, double& z, double& zx, double& zy) const {
  return RegularZSurfaceHeight(*this, x, y, z, zx, zy);
}

bool TGraphicObject::ZSurfacePenetration(const TVector3& P, double& d, TVector3& normal,
                                         std::string& material) const {
  return fContNonRegularZSurfaceData->GetPenetration(P, d, 0.0, material, true, normal);
}

bool TGraphicObject::SaveZSurfaceTree(std::string& bytes) {
  // a stale tree is not stored as if it were up to date
  if (fNeedRecalcZSurfaces || !fContNonRegularZSurfaceData->Root()) return false;
  fContNonRegularZSurfaceData->SaveRegularZToFile(bytes);
  return true;
}

bool TGraphicObject::ReadZSurfaceTree(const std::string& bytes, size_t& pos) {
  return fContNonRegularZSurfaceData->LoadRegularZFromFile(bytes, pos);
}

// ------------------------------------------------------- geometry and mass

void TGraphicObject::GetNearestPoint(const TVector3& p, TVector3& q) {
  q = {1e20, 1e20, 1e20};
  TVector3 d{p.x - goPosition().x, p.y - goPosition().y, p.z - goPosition().z};
  TVector3 local;
  // The flag multiplies by the transposed matrix, which for a rotation is its inverse, and so
  // takes the point into the image's frame.
  Mat3MulVec(goOrientation(), d, true, local);
  // An answer counts only below 1e19. If no element gives one, q remains the far point set above,
  // which is then carried through the position like any other.
  double best = 1e19;
  for (int32_t i = 0; i < GEList.Count(); ++i) {
    if (!GEList[i]) continue;
    TVector3 np{0.0, 0.0, 0.0};
    const double dist = GEList[i]->GetNearestPoint(local, np);
    if (dist < best) {
      q = np;
      best = dist;
    }
  }
  q = Place(goOrientation(), q, goPosition());
}

TVector3 TGraphicObject::GetNearestPoint(const TVector3& p) {
  TVector3 q;
  GetNearestPoint(p, q);
  return q;
}

void TGraphicObject::CalcGabarites(TVector3& minCorner, TVector3& maxCorner) {
  // The corners start inside out so that the first extent replaces them. If nothing is added, the
  // minimum stays above the maximum.
  minCorner = {1e300, 1e300, 1e300};
  maxCorner = {-1e300, -1e300, -1e300};
  for (int32_t i = 0; i < GEList.Count(); ++i)
    if (GEList[i]) GEList[i]->AddGabarites(minCorner, maxCorner);
}

// Joins the boxes of the elements that have one. The first is copied, which makes starting values
// unnecessary; if none has a box, the result is false and the arguments are untouched.
bool TGraphicObject::GetGabarites(double& xmin, double& ymin, double& zmin, double& xmax, double& ymax,
                                  double& zmax) {
  bool any = false;
  for (int32_t i = 0; i < GEList.Count(); ++i) {
    double a[6];
    if (!GEList[i] || !GEList[i]->GetGabarites(a[0], a[1], a[2], a[3], a[4], a[5])) continue;
    if (!any) {
      xmin = a[0], ymin = a[1], zmin = a[2], xmax = a[3], ymax = a[4], zmax = a[5];
      any = true;
      continue;
    }
    xmin = std::min(xmin, a[0]), ymin = std::min(ymin, a[1]), zmin = std::min(zmin, a[2]);
    xmax = std::max(xmax, a[3]), ymax = std::max(ymax, a[4]), zmax = std::max(zmax, a[5]);
  }
  return any;
}

// The elements add up mass, first moment and inertia about the image's origin. The sums are then
// moved to the centre of mass, turned by the image's orientation and moved out to the body's
// origin.
void TGraphicObject::CalcInertia(double& m, TVector3& c, TMatrix3& J) {
  m = 0.0;
  c = {0.0, 0.0, 0.0};
  Mat3SetDiagonal(J, 0.0);
  for (int32_t i = 0; i < GEList.Count(); ++i) {
    TGraphicElement* e = GEList[i];
    if (!e) continue;
    // an element whose mesh was never made (an image only read, or freed) is
    // weighed by the mesh its parameters give; an included image weighs itself
    if (!e->datelem && e->inpelem && e->GetGrElementType() != ge::GO) {
      e->SetModified(true);
      e->GetDataGraphElem(true);
    }
    e->AddInertia(m, c, J);
  }
  // Until here c is the sum of mass times position. Zero mass skips the division, and the terms
  // below then vanish because they carry m.
  if (m != 0.0) c = {c.x / m, c.y / m, c.z / m};
  // about the centre of mass
  TMatrix3 cc = SkewSquared(c);
  // Adding m*[c]x^2 takes the inertia from the origin to the centre of mass. A point mass of 2 at
  // (1,0,0) has Jyy = 2 about the origin, and 2 + 2 * (-1) = 0 remains.
  for (int32_t k = 0; k < 9; ++k) J.m[k] += m * cc.m[k];
  // into the body frame, about the body origin
  c = Place(goOrientation(), c, goPosition());
  TMatrix3 RJ, RJRt, Rt;
  // The tensor is turned as R * J * RT, which is valid here because it now refers to the centre of
  // mass and the shift no longer matters.
  Mat3Mul(goOrientation(), J, RJ);
  Mat3Transpose(goOrientation(), Rt);
  Mat3Mul(RJ, Rt, RJRt);
  // c has been placed meanwhile, so the square must be formed again; subtracting it with m moves
  // the inertia to the body's origin.
  cc = SkewSquared(c);
  for (int32_t k = 0; k < 9; ++k) J.m[k] = RJRt.m[k] - m * cc.m[k];
}

// Vertices are numbered from 1 through all counted elements. Each element passed takes its count
// off n: after one with 8 vertices, n = 9 becomes 1. A number out of range gives the zero vector.
TVector3 TGraphicObject::GetVertex(int32_t n) const {
  if (n < 1) return {0.0, 0.0, 0.0};
  for (int32_t i = 0; i < GEList.Count(); ++i) {
    const TGraphicElement* e = GEList[i];
    if (!e) continue;
    const int32_t k = e->GetVertexCount();
    if (e->Hide && k >= 100) continue;
    if (k >= n) return Place(goOrientation(), e->GetVertex(n), goPosition());
    n -= k;
  }
  return {0.0, 0.0, 0.0};
}

// Gathers the whole model's use on each call, so it holds at any moment but costs time. Refresh
// asks through UsedAsZSurfaceInPass instead.
bool TGraphicObject::IsUsedAsZSurface() {
  auto* model = dynamic_cast<TQWMBSObject*>(fElOwner);
  if (!model) return false;
  const int32_t self = IndexOfImage(*model, this);
  if (self < 0) return false;
  return ZSurfaceUse(*model)[static_cast<size_t>(self)] != 0;
}

// ------------------------------------------------ references to other images

void TGraphicObject::GetGOReferenceHandle(int32_t index, std::vector<int32_t>& handles) {
  // The handle combines image and element: element 0 of an image with handle 12 gives 1000012. The
  // two parts can be told apart as long as fHandle stays below 1000000.
  for (int32_t i = 0; i < GEList.Count(); ++i)
    if (IGORec* r = GORecord(GEList[i]); r && r->igo == index) handles.push_back(fHandle + (i + 1) * 1000000);
}

void TGraphicObject::RestoreGoGe(int32_t index, int32_t i) {
  if (i < 0 || i >= GEList.Count() || !GEList[i]) return;
  // The kind has to be set first, since GORecord gives a record only for an element of kind GO.
  GEList[i]->SetGrElementType(ge::GO);
  if (IGORec* r = GORecord(GEList[i])) r->igo = index;
}

// Keeps the references right after the image at deletedIndex has left the list. With 3 deleted, a
// reference to 3 becomes -1, one to 5 becomes 4 and one to 2 stays. It must run once per deletion,
// or later references shift twice.
void TGraphicObject::RemoveGOReference(int32_t deletedIndex) {
  for (int32_t i = GEList.Count() - 1; i >= 0; --i) {
    IGORec* r = GORecord(GEList[i]);
    if (!r) continue;
    if (r->igo == deletedIndex)
      r->igo = -1;
    else if (r->igo > deletedIndex)
      --r->igo;
  }
}

// The index is passed by reference, so the callback can renumber it in place.
void TGraphicObject::ForEachGOReference(const std::function<void(int32_t position, int32_t& index)>& fn) {
  for (int32_t i = 0; i < GEList.Count(); ++i)
    if (IGORec* r = GORecord(GEList[i])) fn(i, r->igo);
}

void TGraphicObject::SetMaterial(TColor cDiffuse, TColor cSpecular, TColor cEmissive, TColor cAmbient,
                                 int32_t cShininess, int32_t cTransparency) {
  // Images can include one another in a circle; the guard notices that this image is already being
  // walked and ends the recursion.
  TGOWalkGuard guard(this);
  if (guard.Cycle()) return;
  for (int32_t i = 0; i < GEList.Count(); ++i) {
    TGraphicElement* e = GEList[i];
    if (!e) continue;
    if (e->GetGrElementType() == ge::GO) {
      // The referenced image itself is recoloured, so the change shows wherever else that image is
      // used.
      if (TGraphicObject* go = e->ReferencedObject())
        go->SetMaterial(cDiffuse, cSpecular, cEmissive, cAmbient, cShininess, cTransparency);
    } else {
      e->SetMaterial(cDiffuse, cSpecular, cEmissive, cAmbient, cShininess, cTransparency);
    }
  }
}

void TGraphicObject::ApplyTransformationToASC(const TVector3& shift, const TMatrix3& matrix) {
  for (int32_t i = 0; i < GEList.Count(); ++i) {
    TGraphicElement* e = GEList[i];
    if (!e || e->GetGrElementType() != ge::ASC) continue;
    IASCRec* r = e->Inp<IASCRec>();
    if (!r) continue;
    for (TVector3& p : r->Points) {
      // The shift is added before the matrix is applied, the reverse of Place. The sum needs its
      // own variable because the product is written back into p.
      TVector3 s{shift.x + p.x, shift.y + p.y, shift.z + p.z};
      Mat3MulVec(matrix, s, false, p);
    }
    e->SetModified(true);
    e->GetDataGraphElem(true);
  }
}

// Flattens the image: an element that refers to another image is replaced by copies of that
// image's elements, taken recursively. A reference of -1 is copied like an ordinary element, and a
// circle contributes nothing.
std::vector<std::unique_ptr<TGraphicElement>> TGraphicObject::GetCopyIncuded() {
  std::vector<std::unique_ptr<TGraphicElement>> out;
  TGOWalkGuard guard(this);
  if (guard.Cycle()) return out;
  for (int32_t i = 0; i < GEList.Count(); ++i) {
    TGraphicElement* e = GEList[i];
    if (!e) continue;
    std::vector<std::unique_ptr<TGraphicElement>> part;
    IGORec* r = GORecord(e);
    if (r && r->igo >= 0) {
      if (TGraphicObject* go = e->ReferencedObject()) part = go->GetCopyIncuded();
    } else {
      auto copy = std::make_unique<TGraphicElement>(fElOwner);
      copy->ElAssign(e, false);
      part.push_back(std::move(copy));
    }
    for (auto& p : part) {
      TSymbolicPosition& pos = *p->ElementPosition;
      // Each level puts its own position in front: R * p + shift for the place and R * M for the
      // orientation. An element two images deep is therefore placed twice, first by the inner
      // image and then by the outer one.
      const TVector3 v = Place(goOrientation(), pos.GetPosition(), goPosition());
      TMatrix3 M;
      Mat3Mul(goOrientation(), pos.GetOrientation(), M);
      pos.SetPosition(v);
      pos.SetOrientation(M);
      out.push_back(std::move(p));
    }
  }
  return out;
}

// Collects the images reached through references, each once. Skipping those already in the list
// also keeps shared images from being walked again.
void TGraphicObject::GetRecursiveList(std::vector<TGraphicObject*>& list) {
  TGOWalkGuard guard(this);
  if (guard.Cycle() || !fElOwner) return;
  TGrObList& all = fElOwner->GOList;
  for (int32_t i = 0; i < GEList.Count(); ++i) {
    IGORec* r = GORecord(GEList[i]);
    if (!r || r->igo < 0 || r->igo >= all.Count()) continue;
    auto* go = dynamic_cast<TGraphicObject*>(all.GetItem(r->igo));
    if (!go || std::find(list.begin(), list.end(), go) != list.end()) continue;
    // ordered by model index; an image after every collected one goes last
    auto at = std::find_if(list.begin(), list.end(), [&](TGraphicObject* g) { return all.IndexOf(g) > r->igo; });
    // The new image stands before the first one with a larger model index, even before the image
    // the search began with: {5} with a reference to 2 becomes {2, 5}. It is inserted before the
    // recursion so that deeper levels find it.
    list.insert(at, go);
    go->GetRecursiveList(list);
  }
}

// Saves the image with the images it refers to as one text. For the time of saving, references are
// renumbered from model indices to places in the list: if images 2, 5 and 7 are saved, a reference
// from 7 to 5 is written as 1.
void TGraphicObject::SaveRecursive(std::vector<std::string>& lines) {
  std::vector<TGraphicObject*> list{this};
  GetRecursiveList(list);
  std::vector<std::pair<IGORec*, int32_t>> saved;
  if (list.size() > 1 && fElOwner) {
    TGrObList& all = fElOwner->GOList;
    for (size_t k = 1; k < list.size(); ++k)
      for (int32_t i = 0; i < list[k]->GEList.Count(); ++i) {
        IGORec* r = GORecord(list[k]->GEList[i]);
        if (!r) continue;
        // The old number is kept before any change, so each record can be put back exactly.
        saved.emplace_back(r, r->igo);
        if (r->igo < 0 || r->igo >= all.Count()) continue;
        auto it = std::find(list.begin(), list.end(), all.GetItem(r->igo));
        if (it != list.end()) r->igo = static_cast<int32_t>(it - list.begin());
      }
  }
  try {
    for (TGraphicObject* go : list) go->Save(lines);
  } catch (...) {
    // The renumbering touches the live model, so it is undone on an exception too before that
    // travels on.
    for (auto& [r, v] : saved) r->igo = v;
    throw;
  }
  for (auto& [r, v] : saved) r->igo = v;
}

// Takes an image of one ASC element with at least three points as a flat profile, flattens it
// along its thinnest direction, orders the points along its widest and writes the contour to a
// .wpf file and into an .img file.
bool TGraphicObject::SaveAsWheelProfile(const std::string& fileName) {
  if (GEList.Count() != 1 || !GEList[0] || GEList[0]->GetGrElementType() != ge::ASC) return false;
  const IASCRec* rec = GEList[0]->Inp<IASCRec>();
  if (!rec || rec->Points.size() < 3) return false;
  // the extents of the surface's own vertices (its mesh holds the same points)
  TVector3 lo = rec->Points[0], hi = rec->Points[0];
  for (const TVector3& v : rec->Points) {
    lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
    hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
  }
  const double ext[3] = {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
  int32_t thin = 0, wide = 0;
  for (int32_t k = 1; k < 3; ++k) {
    if (ext[k] < ext[thin]) thin = k;
    if (ext[k] > ext[wide]) wide = k;
  }
  // The remaining axis becomes the profile's second coordinate: extents 0, 0.1 and 0.03 give thin
  // 0, wide 1 and other 2.
  int32_t other = 0;
  while (other == thin || other == wide) ++other;
  if (other > 2) return false;  // all extents equal: no plane of the profile
  // a copy of the vertices: the image keeps its own
  std::vector<TVector3> pts = rec->Points;
  // A profile less than 5 wide is enlarged, so an extent of 0.135 becomes 135. This comes before
  // the merging below, whose distance of 0.02 applies to the scaled points.
  const double scale = ext[wide] < 5.0 ? 1000.0 : 1.0;
  // The accessor needs a changeable vector, which is why the sort and the loop that fills the
  // contour take their points by value.
  auto coord = [](TVector3& v, int32_t k) -> double& { return k == 0 ? v.x : (k == 1 ? v.y : v.z); };
  for (TVector3& v : pts) {
    coord(v, thin) = 0.0;
    v = {v.x * scale, v.y * scale, v.z * scale};
  }
  std::vector<TVector3> kept;
  for (const TVector3& v : pts) {
    bool near = false;
    for (const TVector3& w : kept) {
      TVector3 d{v.x - w.x, v.y - w.y, v.z - w.z};
      // The thin coordinate is already zero, so points that differed only across the thickness
      // fall together here and one of them is kept.
      if (Vec3Length(d) < 0.02) {
        near = true;
        break;
      }
    }
    if (!near) kept.push_back(v);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [&](TVector3 a, TVector3 b) { return coord(a, wide) < coord(b, wide); });
  TCustomContinuum contour;
  for (TVector3 v : kept) contour.Add(std::make_unique<TLine>(coord(v, wide), coord(v, other)));

  const fs::path p(fileName);
  const std::string folder = p.parent_path().string();
  const std::string name = p.stem().string();
  // Folder and name without extension, so "a/b.txt" leads to "a/b.wpf" and "a/b.img".
  const std::string base = folder.empty() ? name : folder + "/" + name;
  std::string contourText;
  WriteToString(contour, contourText, 4);
  std::vector<std::string> img = {
      "with go;",
      "    name=\"" + name + "\";",
      "  p1x=; p1y=; p1z=; p2x=; p2y=; p2z=;",
      "  with ge; type= PROFILED;",
      "    material=6974058,0,0,0,10,1;",
      "    p1x=; p1y=; p1z=; p2x=; p2y=; p2z=;",
      "    width=1;",
      "    Density=7800; SurfaceWidth=5; WireSection=5;",
      "    proftype=ptUser2D; pscalex=0.005; pscaley=0.005; nptprof=130; lids=1;",
      "    axistype=atLine; ascalex=0.01; ascaley=1; nptaxis=2;",
      "    profplot={",
  };
  for (const std::string& l : SplitTextLines(contourText)) img.push_back(l);
  img.push_back("    };");
  std::string wpf;
  WriteToString(contour, wpf, 0);
  // The .wpf file is written first; if the .img file then fails, the .wpf file remains although
  // the result is false.
  if (!platform::AtomicWriteFile(base + ".wpf", wpf)) {
    ShowErrorByCode(47, base + ".wpf", 1);
    return false;
  }
  if (!platform::AtomicWriteFile(base + ".img", JoinLinesCRLF(img))) {
    ShowErrorByCode(47, base + ".img", 1);
    return false;
  }
  return true;
}

// -------------------------------------------- what the model core asks of an image

TBasicElement* TGraphicObject::GetGraphicElement(int32_t i) {
  return i >= 0 && i < GEList.Count() ? GEList[i] : nullptr;
}

// The answer is -1 for an index out of range or an empty slot.
int32_t TGraphicObject::GraphicElementKind(int32_t i) const {
  const TGraphicElement* e = i >= 0 && i < GEList.Count() ? GEList[i] : nullptr;
  return e ? e->GetGrElementType() : -1;
}

std::string TGraphicObject::GraphicElementFunction(int32_t i) const {
  const TGraphicElement* e = i >= 0 && i < GEList.Count() ? GEList[i] : nullptr;
  const IZParRec* r = e ? e->Inp<IZParRec>() : nullptr;
  return r ? r->FunctionName : std::string();
}

bool TGraphicObject::GetEllipsoid(int32_t i, double& radius, TVector3& centre) {
  TGraphicElement* e = i >= 0 && i < GEList.Count() ? GEList[i] : nullptr;
  if (!e || e->GetGrElementType() != ge::ELLIPSOID) return false;
  const IEldRec* r = e->Inp<IEldRec>();
  if (!r) return false;
  // Only the first entry of abc is evaluated, now and in this model, so the answer describes a
  // sphere; the other entries are not looked at.
  radius = EvalInModel(fElOwner, r->abc(1));
  centre = Place(goOrientation(), e->GetPosition(), goPosition());
  return true;
}

void TGraphicObject::SaveGOVertex(std::vector<std::string>& lines) {
  std::string name = GetName();
  if (fElOwner) fElOwner->RootObject()->GetElementFullName(this, false, name);
  lines.push_back("with go; name=\"" + name + "\";");
  for (int32_t i = 0; i < GEList.Count(); ++i) {
    if (!GEList[i]) continue;
    // Each element is dumped as a polygon whatever its kind, because what follows are the bare
    // vertices and faces of its mesh.
    lines.push_back("with ge; type=Polygon;");
    GEList[i]->SaveGOVertex(lines);
  }
}

// ---------------------------------------------------------------- grid

void TGrid::SetStdGrid(int32_t k) {
  // Numbers 0, 1 and 2 set the normal along z, x and y. Any other number resets the point but
  // keeps the present orientation and normal.
  Point = {0.0, 0.0, 0.0};
  fStdGrid = k;
  switch (k) {
    case 0:
      Orientation = TMatrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
      Normal = {0.0, 0.0, 1.0};
      break;
    case 1:
      Orientation = TMatrix3{{0, 0, -1, 0, 1, 0, 1, 0, 0}};
      Normal = {1.0, 0.0, 0.0};
      break;
    case 2:
      Orientation = TMatrix3{{1, 0, 0, 0, 0, 1, 0, -1, 0}};
      Normal = {0.0, 1.0, 0.0};
      break;
    default: break;
  }
}

// ------------------------------------------------------- curve images

namespace {

TGraphicElement& AddCurveElement(TGraphicObject& go, int32_t kind) {
  auto e = std::make_unique<TGraphicElement>(go.fElOwner);
  e->SetGrElementType(kind);
  e->FGrObjectOwner = &go;
  // the colours of curve images: red diffuse and ambient, a dark emission, opaque
  e->SetMaterial(255, 0, 100, 255, 0, 100);
  // The reference stays valid after the move, since the list takes over the pointer and the
  // element itself stays where it is.
  TGraphicElement& ref = *e;
  go.GEList.Add(std::move(e));
  return ref;
}

}  // namespace

void BuildCurveImage(TQWCustomObject& model, std::unique_ptr<TCustomGraphicObject>& image,
                     const std::vector<TVector3>& points, double radius) {
  // An existing image is reused and only its elements are renewed; anything else in the pointer,
  // null included, is replaced by a new image.
  auto* go = dynamic_cast<TGraphicObject*>(image.get());
  if (!go) {
    auto made = std::make_unique<TGraphicObject>(&model);
    made->IndexInList = -1;  // the curve's own, not one of the model's list
    go = made.get();
    image = std::move(made);
  }
  go->GEList.Clear();
  const auto n = static_cast<int32_t>(points.size());
  // Fewer than two points make no curve, and the image stays empty.
  if (n < 2) return;
  // Written as a negation so that a radius that is not a number also leads to the line strip,
  // along with zero and negative ones.
  if (!(radius > 0.0)) {
    // one open line strip through every point
    TGraphicElement& e = AddCurveElement(*go, ge::POLYGON);
    IPolyRec* r = e.Inp<IPolyRec>();
    if (!r) return;
    IPolyFace strip;
    for (int32_t i = 0; i < n; ++i) {
      auto p = std::make_unique<TQW3DPoint>(&model);
      p->SetParent(&e);
      p->SetFromNumeric(points[static_cast<size_t>(i)]);
      r->Points.Add(std::move(p));
      // Faces count their vertices from 1, so three points give the indices 1, 2, 3.
      strip.Indices.push_back(i + 1);
    }
    r->PointCount = n;
    strip.Flag = 0;
    strip.Count = n;
    r->Faces.push_back(std::move(strip));
    r->FaceCount = 1;
  } else {
    // a cylinder on each chord: its axis z turned onto the chord
    const std::string rText = FloatToStrGeneral(radius, 15);
    // n points give n - 1 chords, each with a cylinder that starts at its first point and is as
    // high as the chord is long.
    for (int32_t i = 0; i + 1 < n; ++i) {
      const TVector3& a = points[static_cast<size_t>(i)];
      const TVector3& b = points[static_cast<size_t>(i + 1)];
      const TVector3 chord{b.x - a.x, b.y - a.y, b.z - a.z};
      const auto length = static_cast<double>(Vec3Length(chord));
      // Two equal points in succession give a chord without direction, for which no rotation can
      // be found.
      if (!(length > 0.0)) continue;
      TGraphicElement& e = AddCurveElement(*go, ge::CYLINDER);
      ICylRec* r = e.Inp<ICylRec>();
      if (!r || !e.ElementPosition) continue;
      r->h = FloatToStrGeneral(length, 15);
      r->r1 = rText;
      r->r2 = rText;
      TMatrix3 m, o;
      Mat3RotationBetween({0.0, 0.0, 1.0}, chord, m);
      // The orientation takes the transposed matrix; without this step the cylinder would be
      // turned the opposite way.
      Mat3Transpose(m, o);
      e.ElementPosition->SetOrientation(o);
      e.ElementPosition->SetPosition(a);
    }
  }
  // The sizes were set as texts, so the image has to be refreshed to evaluate them and make the
  // meshes.
  go->Refresh();
}

}  // namespace qw
