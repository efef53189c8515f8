/*
 * Runs the life of a graphic element: defaults, filing of nested face and edge blocks while text
 * is read, change of kind, copying, and remaking the mesh. The kind number and the parameter
 * record in inpelem change together, and the mesh in datelem is generated afresh for them, so a
 * new kind drops both. Regeneration refreshes the symbolic position, runs the generator, places
 * the mesh and then lets the edge children compute their drawing points. Size, colour and vertex
 * queries on an element that refers to another image walk into that image through a cycle guard.
 */
#include "graphics/graphic_element.h"
#include "graphics/regular_zgrid.h"

#include <cmath>
#include <exception>
#include <utility>

#include "foundation/qw_exception.h"
#include "graphics/graphic_object.h"
#include "model/bodies/points.h"
#include "model/custom_object.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"

namespace qw {

// ---- process-wide services ----

TGraphicsServices& GraphicsServices() {
  // Built on the first call, so code that runs during static initialisation can already use it.
  static TGraphicsServices services;
  return services;
}

// Assigns into the existing object, so references obtained earlier stay valid and see the fresh
// table.
void graphics::ResetServices() { GraphicsServices() = TGraphicsServices{}; }

bool ShowExternalNormals = false;

namespace {

// the child that a "face" or "edge" block made last, so that the element
// knows which keyword made it when it is filed
struct TMadeChild {
  // Only compared by address, never dereferenced, so it may outlive the child.
  const TReadWriteElement* child = nullptr;
  int32_t kind = 0;  // 1 face, 2 edge
};
// Set by the factory and consumed by AddClassVariable; one per thread, so elements read on
// different threads do not disturb each other.
thread_local TMadeChild gMadeChild;

// a child of the CAD code's class of the kind, made by the service installed
// when the block is read
TReadWriteElementFactory MarkedFactory(int32_t kind) {
  return [kind](TReadWriteElement* owner) -> std::unique_ptr<TReadWriteElement> {
    // Looked up at each call and not captured, so a service installed or removed after the keyword
    // was registered takes effect. Without a service the child is null.
    const TGraphicsServices& services = GraphicsServices();
    const TReadWriteElementFactory& make = kind == 1 ? services.FaceClass : services.EdgeClass;
    std::unique_ptr<TReadWriteElement> child = make ? make(owner) : nullptr;
    gMadeChild = {child.get(), kind};
    return child;
  };
}

// the keywords of the CAD children, when the CAD code is there: one list per
// inherited list and set of services, shared by the elements made after it
void AddCadChildClasses(TClassList& list) {
  const TGraphicsServices& services = GraphicsServices();
  const bool face = static_cast<bool>(services.FaceClass), edge = static_cast<bool>(services.EdgeClass);
  if (!face && !edge) return;
  thread_local TClassList inherited, made;
  thread_local bool madeFace = false, madeEdge = false;
  // The cached list fits only if this list starts from the same entries and the same services are
  // present. The count test rules out the empty state before the first build.
  if (made.Count() > 0 && list.SharesEntries(inherited) && face == madeFace && edge == madeEdge) {
    list = made;
    return;
  }
  // Kept before the keywords are added, because later calls compare their still unextended lists
  // with it.
  inherited = list;
  if (face) list.AddClass("face", MarkedFactory(1));
  if (edge) list.AddClass("edge", MarkedFactory(2));
  made = list;
  madeFace = face;
  madeEdge = edge;
}

}  // namespace

// ---- life ----

TGraphicElement::TGraphicElement(TQWCustomObject* model, TReadWriteElement* owner)
    : TBasicElement(model, owner) {
  fContRegularZSurfaceData = std::make_unique<TContRegularZSurfaceData>();
  ElementPosition = std::make_unique<TSymbolicPosition>(model);
  NegNormal = false;
  NewPosType = true;
  LineWidth = 1;
  CannotStretch = OnTop = fWired = hWired = BoldWire = false;
  fGrElementType = ge::NONE;
  CanCopy = true;
  UniqueName = false;
  Material.Init();
  fGLVisibleSide = vsBoth;
  for (int32_t i = 1; i <= 3; ++i) {
    Gabarites[static_cast<size_t>(i - 1)].Factor = 1.0;
    // Integer division gives axes 1, 1 and 2 for entries 1, 2 and 3.
    Gabarites[static_cast<size_t>(i - 1)].Axis = (i + 1) / 2;
  }
  fModified = true;
  Hide = false;
  lDepthTest = true;
  // nested blocks of CAD children, when the CAD code is there
  AddCadChildClasses(ClassList);
  Density = 7800.0;
  SurfaceWidth = WireSection = 5.0;
  FGrObjectOwner = nullptr;
  fContactMaterial.clear();
  fUseContactMaterial = false;
  BasicElementType = etGE;
}

TGraphicElement::~TGraphicElement() {
  Clear();
  SelectionPoints.clear();
  hArray.clear();
}

// Gives an element with default values and no owner; nothing of this element is copied here.
std::unique_ptr<TBasicElement> TGraphicElement::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TGraphicElement>(model);
}

void TGraphicElement::Clear() {
  FreeGrInpElem();
  FreeGrDataElem();
}

// Empties the child lists but keeps the list objects, and leaves fGrElementType alone. After Clear
// an element can therefore have a kind without a record: KindRecord then returns null and a
// refresh stops before meshing.
void TGraphicElement::FreeGrInpElem() {
  if (Faces) Faces->Clear();
  if (gEdges) gEdges->Clear();
  // the record frees what it owns; display lists belong to the views' contexts
  inpelem.reset();
}

void TGraphicElement::FreeGrDataElem() { datelem.reset(); }

// Takes ownership of face and edge children and returns the raw pointer, which stays valid because
// the child itself does not move. A child of another origin stays in the caller's hands, and only
// its pointer is returned.
TReadWriteElement* TGraphicElement::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  if (!child) return nullptr;
  int32_t kind = 0;
  if (gMadeChild.child == child.get()) kind = gMadeChild.kind;
  // Cleared whether or not it matched, so that a later child allocated at the same address is not
  // filed under an old mark.
  gMadeChild = {};
  TReadWriteElement* reading = child.get();
  if (kind == 1) {
    if (!Faces) Faces = std::make_unique<TOOList<TReadWriteElement>>();
    Faces->Add(std::move(child));
  } else if (kind == 2) {
    if (!gEdges) gEdges = std::make_unique<TOOList<TReadWriteElement>>();
    gEdges->Add(std::move(child));
    // Edges read from text replace computed ones: with computing off, CanSaveEdges lets them be
    // saved and copied.
    if (auto* asc = Inp<IASCRec>(); asc && fGrElementType == ge::ASC) asc->CanComputeEdges = false;
  }
  return reading;
}

int32_t TGraphicElement::ReadClassParameters(TReadUtil& reader, std::string& command) {
  // Rotations start from none, so those the block does not give stay unset; axis 0 is what
  // geAxesCount treats as unused.
  for (int32_t i = 1; i <= 3; ++i) {
    ElementPosition->Axes(i) = 0;
    ElementPosition->Angles(i) = "0";
  }
  // the list forms read lines through the reader only while the block is read
  struct TReaderScope {
    TReadUtil*& ptr;
    // A destructor does this so that the pointer is also cleared when reading throws.
    ~TReaderScope() { ptr = nullptr; }
  } scope{lReadPtr};
  lReadPtr = &reader;
  return TBasicElement::ReadClassParameters(reader, command);
}

void TGraphicElement::SetElOwner(TQWCustomObject* model) {
  TBasicElement::SetElOwner(model);
  if (TGrInpRec* r = KindRecord()) r->SetElOwner(model);
  if (ElementPosition) ElementPosition->SetElOwner(model);
}

// ---- kinds ----

void TGraphicElement::SetGrElementType(int32_t kind) {
  if (kind == fGrElementType) return;
  // Checked before anything is freed, so a bad number leaves the element as it was.
  if (kind < ge::NONE || kind >= ge::KindCount)
    throw EQWError("graphic element kind " + std::to_string(kind) + " does not exist");
  // This also empties the face and edge lists, not just the parameter record.
  FreeGrInpElem();
  FreeGrDataElem();
  fGrElementType = kind;
  InitInpGrElement_();
  // the mesh of the old kind is gone: the new one is to be made
  fModified = true;
}

void TGraphicElement::InitInpGrElement_() {
  fWired = false;
  hWired = false;
  LineWidth = 1;
  SelectionPoints.clear();
  if (fGrElementType == ge::NONE) return;
  // Default dimensions follow the object size of a multibody model; with another model or none the
  // unit is 1.
  double L = 1.0;
  if (auto* mbs = dynamic_cast<TQWMBSObject*>(GetElOwner())) L = mbs->fObjectSize;
  inpelem = NewKindRecord(fGrElementType);
  inpelem->SetDefaults(*this, L);
}

// Guards the pairing of kind and record, since a mismatch would let code for one kind work on
// another's parameters. A missing record is allowed and gives null.
TGrInpRec* TGraphicElement::KindRecord() const {
  TGrInpRec* r = inpelem.get();
  if (r && r->Kind() != fGrElementType)
    throw EQWError("a graphic element of kind " + std::to_string(fGrElementType) + " holds the record of kind " +
                   std::to_string(r->Kind()));
  return r;
}

// ---- copies ----

void TGraphicElement::InpElemAssign(const TGrInpRec* Source) {
  if (!Source) return;
  if (TGrInpRec* r = KindRecord()) r->AssignFrom(*this, *Source);
}

void TGraphicElement::ElAssign(TBasicElement* Source, bool KeepHandle) {
  TBasicElement::ElAssign(Source, KeepHandle);
  // A source that is not a graphic element contributes only what the base class copies.
  auto* src = dynamic_cast<TGraphicElement*>(Source);
  if (!src || src == this) return;
  if (src->ElementPosition) ElementPosition->ElAssign(src->ElementPosition.get(), KeepHandle);
  // Has to come before the record is copied, because it creates a record of the matching kind. It
  // also resets fWired and LineWidth, so those are assigned further down.
  SetGrElementType(src->fGrElementType);
  Material = src->Material;
  InpElemAssign(src->inpelem.get());
  SolidType = src->SolidType;
  Density = src->Density;
  fWired = src->fWired;
  fGLVisibleSide = src->fGLVisibleSide;
  LineWidth = src->LineWidth;
  CannotStretch = src->CannotStretch;
  OnTop = src->OnTop;
  SurfaceWidth = src->SurfaceWidth;
  WireSection = src->WireSection;
  if (src->fContRegularZSurfaceData) fContRegularZSurfaceData->Assign(*src->fContRegularZSurfaceData);
  // the saved edge children travel with the copy (computed ones are rebuilt)
  const TGraphicsServices& services = GraphicsServices();
  // CanSaveEdges is false without an edge list, so a true answer also means that src->gEdges
  // exists.
  if (src->CanSaveEdges() && services.CopyEdge) {
    if (!gEdges) gEdges = std::make_unique<TOOList<TReadWriteElement>>();
    gEdges->Clear();
    for (TReadWriteElement* e : *src->gEdges)
      if (e) gEdges->Add(services.CopyEdge(*e));
  }
}

int32_t TGraphicElement::ReplaceIdent(const std::string& OldSymbol, const std::string& NewSymbol) {
  int32_t n = ElementPosition ? ElementPosition->ReplaceIdent(OldSymbol, NewSymbol) : 0;
  if (TGrInpRec* r = KindRecord()) n += r->RenameIdentifier(OldSymbol, NewSymbol);
  return n;
}

// ---- properties ----

bool TGraphicElement::GetModified() {
  // Every kind except ASC reports a change at each call, so a refresh remakes its mesh each time.
  // For ASC the flag, the model's size and the position decide.
  if (fModified || fGrElementType != ge::ASC) return true;
  // the mesh is stored in units of the model's size: at another size it is
  // made anew
  if (datelem && fMeshSize != ObjectSize()) return true;
  return ElementPosition && ElementPosition->GetModified();
}

// An ASC that computes its own edges saves none; for other kinds the list only has to exist, even
// if it is empty.
bool TGraphicElement::CanSaveEdges() const {
  if (!gEdges) return false;
  if (fGrElementType == ge::ASC)
    if (auto* r = Inp<IASCRec>(); r && r->CanComputeEdges) return false;
  return true;
}

double TGraphicElement::ObjectSize() const {
  const TQWCustomObject* model = GetElOwner();
  return model ? model->fObjectSize : 1.0;
}

TGraphicObject* TGraphicElement::ReferencedObject() const {
  if (fGrElementType != ge::GO) return nullptr;
  const auto* r = Inp<IGORec>();
  const TQWCustomObject* model = GetElOwner();
  if (!r || !model) return nullptr;
  // Also null when the entry is a graphic object of another class.
  return dynamic_cast<TGraphicObject*>(model->GOList.GetItem(r->igo));
}

TColor TGraphicElement::DiffuseColor() const {
  if (fGrElementType == ge::GO) {
    // the first element of the included image; without one the own colour
    if (TGraphicObject* go = ReferencedObject()) {
      // The guard has to live through the recursive call, since that keeps this image on the walk.
      // If A includes B and B includes A again, the second entry is recognised and the including
      // element's own colour is returned.
      TGOWalkGuard guard(go);
      if (!guard.Cycle() && go->GEList.Count() > 0)
        if (TGraphicElement* first = go->GEList.Items(0)) return first->DiffuseColor();
    }
  }
  return GLColorToColor(Material.Diffuse);
}

int32_t TGraphicElement::geAxesCount() const {
  int32_t n = 0;
  for (int32_t i = 1; i <= 3; ++i)
    if (ElementPosition->Axes(i) > 0) ++n;
  return n;
}

namespace {
// the elements of an image that count for its vertices: hidden elements with
// 100 or more vertices are left out
bool CountsForVertices(const TGraphicElement& e, int32_t count) { return !(e.Hide && count >= 100); }
}  // namespace

// An element referring to an image takes the largest size among that image's elements, hidden ones
// included. A missing image or mesh gives 1, while a cycle gives 0 so that it cannot raise the
// maximum.
double TGraphicElement::GetMaxSize() const {
  if (fGrElementType == ge::GO) {
    TGraphicObject* go = ReferencedObject();
    if (!go) return 1.0;
    TGOWalkGuard guard(go);
    if (guard.Cycle()) return 0.0;
    double size = 0.0;
    for (TGraphicElement* e : go->GEList)
      if (e) size = std::max(size, e->GetMaxSize());
    return size;
  }
  if (!datelem) return 1.0;
  // The stored values are half-extents, so this is half the box diagonal: 3, 4 and 0 give 5.
  return static_cast<double>(Vec3Length(datelem->Gabarites));
}

// For an image this is the range of numbers GetVertex accepts; both leave out the same elements
// and have to stay in step.
int32_t TGraphicElement::GetVertexCount() const {
  if (fGrElementType == ge::GO) {
    TGraphicObject* go = ReferencedObject();
    if (!go) return 0;
    TGOWalkGuard guard(go);
    if (guard.Cycle()) return 0;
    int32_t n = 0;
    for (TGraphicElement* e : go->GEList) {
      if (!e) continue;
      const int32_t k = e->GetVertexCount();
      if (CountsForVertices(*e, k)) n += k;
    }
    return n;
  }
  return datelem ? datelem->npnt : 0;
}

// Vertex numbers start at 1. Through an image they run on from element to element, and a number
// beyond the last one gives the zero vector, as does a missing image or a cycle.
TVector3 TGraphicElement::GetVertex(int32_t i) const {
  if (fGrElementType == ge::GO) {
    TVector3 v{0.0, 0.0, 0.0};
    TGraphicObject* go = ReferencedObject();
    if (!go) return v;
    TGOWalkGuard guard(go);
    if (guard.Cycle()) return v;
    int32_t n = i;
    for (TGraphicElement* e : go->GEList) {
      if (!e) continue;
      const int32_t k = e->GetVertexCount();
      if (!CountsForVertices(*e, k)) continue;
      // With elements of 8 and 12 vertices, number 10 passes the first, becomes 2 and picks the
      // second vertex of the second element.
      if (n >= 1 && n <= k) {
        // the included image's vertex in its showing frame, then placed by this element
        TVector3 w = e->GetVertex(n), u;
        Mat3MulVec(go->goOrientation(), w, false, u);
        Vec3AddTo(u, go->goPosition());
        return FromGEToGo(u);
      }
      n -= k;
    }
    return v;
  }
  if (!datelem) return {0.0, 0.0, 0.0};
  TVector3 v = datelem->apnt(i);
  // Mesh vertices are stored divided by the object size: 0.5 in a model of size 4 comes back as 2.
  if (GetElOwner()) Vec3ScaleInPlace(v, ObjectSize());
  return v;
}

// The model's images are searched first, and FGrObjectOwner serves only when none of them lists
// this element or there is no model. Each call is a linear search.
TGraphicObject* TGraphicElement::GetGrObjectOwner() const {
  if (const TQWCustomObject* model = GetElOwner())
    for (TCustomGraphicObject* c : model->GOList)
      if (auto* go = dynamic_cast<TGraphicObject*>(c))
        if (go->GEList.IndexOf(this) >= 0) return go;
  return FGrObjectOwner;
}

int32_t TGraphicElement::IndexOfSelfInGO() const {
  TGraphicObject* go = GetGrObjectOwner();
  return go ? go->GEList.IndexOf(this) : -1;
}

const TMatrix3& TGraphicElement::GetOrientation() const { return ElementPosition->GetOrientation(); }

const TVector3& TGraphicElement::GetPosition() const { return ElementPosition->GetPosition(); }

// ---- material and placement ----

void TGraphicElement::SetMaterial(TColor cDiffuse, TColor cSpecular, TColor cEmissive, TColor cAmbient,
                                  int32_t cShininess, int32_t cTransparency) {
  ColorToGLColor(Material.Diffuse, cDiffuse);
  ColorToGLColor(Material.Specular, cSpecular);
  ColorToGLColor(Material.Emission, cEmissive);
  ColorToGLColor(Material.Ambient, cAmbient);
  Material.Shininess = cShininess;
  // Transparency is given in percent, so 25 is passed on as 0.25.
  Material.SetAlpha(static_cast<float>(cTransparency) / 100.0f);
}

void TGraphicElement::SetPosition(const TVector3& NewPosition) {
  // 12 significant digits keep the position that was given
  for (int32_t i = 1; i <= 3; ++i) {
    // Coordinates are kept as text, so the number replaces whatever expression stood there: 1/3
    // becomes 0.333333333333. Emptying ro2 removes the rest of the old entry, and Refresh then
    // brings the values up to date.
    ElementPosition->ro1(i) = FloatToStrGeneral(NewPosition(i), 12);
    ElementPosition->ro2(i).clear();
  }
  ElementPosition->Refresh();
}

// Rotates first and shifts afterwards; the other order would turn the offset as well.
TVector3 TGraphicElement::FromGEToGo(const TVector3& Point) const {
  TVector3 r;
  Mat3MulVec(GetOrientation(), Point, false, r);
  Vec3AddTo(r, GetPosition());
  return r;
}

// ---- regeneration ----

void TGraphicElement::GetDataGraphElem(bool Refresh) {
  bool generated = false;
  if (Refresh) {
    if (!GetModified()) return;
    if (!NewPosType) {
      // rotations read with the old keys: first and third exchanged
      std::swap(ElementPosition->Angles(1), ElementPosition->Angles(3));
      std::swap(ElementPosition->Axes(1), ElementPosition->Axes(3));
      // Set at once, so that the next refresh does not swap them back.
      NewPosType = true;
    }
    // Done before meshing so that the mesh is placed with current values; an element without a
    // record still gets its position and zElement updated.
    ElementPosition->Refresh();
    zElement = ElementPosition->GetPosition().z;
    if (!inpelem) return;
    FreeGrDataElem();
    datelem = std::make_unique<DsplRec>();
    GenerateMesh();
    // Recorded together with the mesh, because GetModified compares it with the current size to
    // detect stale vertices.
    fMeshSize = ObjectSize();
    // Reached only after the generator has returned, so an exception there leaves the flag as it
    // was.
    fModified = false;
    generated = true;
  }
  if (generated && datelem) {
    if (fGrElementType != ge::BAR) PlaceMesh();
    // A position that was set aside comes back only after PlaceMesh; the selection points below
    // are placed with the restored one.
    if (StoreElementPosition) ElementPosition = std::move(StoreElementPosition);
    for (TVector3& p : SelectionPoints) p = FromGEToGo(p);
    if (datelem->apoly.Empty()) {
      // a mesh without faces: one open face through all vertices in order
      datelem->npoly = 1;
      // Gives meshes such as plain lines something to draw: 4 vertices yield one face with entries
      // 1, 2, 3, 4, and seite 0 marks it as an open strip.
      datelem->apoly.Resize(1);
      DpolyRec& f = datelem->apoly(1);
      f.seite = 0;
      f.d_npntp = datelem->npnt;
      f.d_apntp.Resize(datelem->npnt);
      for (int32_t k = 1; k <= datelem->npnt; ++k) f.d_apntp(k) = k;
    }
  }
  // the drawing points of the edge children
  const TGraphicsServices& services = GraphicsServices();
  if (gEdges && services.ComputeEdgePoints) {
    const double scale = ObjectSize();
    for (TReadWriteElement* e : *gEdges) {
      if (!e) continue;
      // Caught per edge, so one failure does not keep the remaining edges from being computed.
      try {
        // Without this service no edge is skipped, and each one goes to the computation.
        if (services.EdgeHasParameters && !services.EdgeHasParameters(*e)) continue;
        services.ComputeEdgePoints(*e, scale);
      } catch (const std::exception&) {
        // an edge that cannot be drawn is left as it is
      }
    }
  }
}

}  // namespace qw

namespace qw {

// Samples the mesh with the steps and limits held in the element's grid data, at the model's
// object size.
void TGraphicElement::CalculateRegularZSurfaceData() {
  TContRegularZSurfaceData& g = *fContRegularZSurfaceData;
  BuildRegularZGrid(*this, g.fXStep, g.fYStep, g.fDeltaX, g.fDeltaY, g.fXMin, g.fXMax, g.fYMin, g.fYMax, g.fRegularZ,
                    ObjectSize());
  // Set last, so an exception during the build does not mark the grid as calculated.
  g.fCalculated = true;
}

}  // namespace qw
