/*
 * Reads, places, edits and saves one rigid body. Statements enter through ReadParameter or
 * ReadParameterInPlace, which pass mass data to BodyData and point lists to
 * ReadPointListStatement; Save writes the body back as text. SetPosition and SetOrientation do not
 * touch the placement fields themselves: they set coordinates of BodyJoint and then call
 * PlaceByBodyJoint, so without that joint they do nothing. Tree queries such as PrevBody and
 * IsFixedTo follow AdjustedJoint and need the tree to have been built first. A drag records its
 * start point, then its start values, and UNDrag or CancelNearestPosition puts them back. The body
 * owns its data, points and body joint, while Parts, ConnectedJoints and AdjustedJoint are plain
 * pointers to objects held elsewhere.
 */
#include "model/bodies/body.h"

#include <cmath>
#include <numbers>
#include <memory>
#include <string_view>
#include <set>
#include <vector>

#include "foundation/messages.h"
#include "foundation/number_lists.h"
#include "foundation/text_utils.h"
#include "model/custom_object.h"
#include "model/formula_lists.h"
#include "model/graphic_object_base.h"
#include "model/joints/joint_services.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "modeltext/expressions/formula_helpers.h"
#include "modeltext/read_util.h"
#include "modeltext/statement_values.h"

namespace qw {

// keys compare by length first, without a strlen each
using std::string_view_literals::operator""sv;

namespace {

// chains of joints and bodies are short; a longer walk is a cycle
constexpr int32_t kMaxChainLength = 100000;

// points closer than this are the same point
constexpr double kSamePointDistance = 1e-9;

// Save puts names between double quotes, so a quote inside a name would end it early. The name a"b
// is therefore written as a'b and reads back in that form.
std::string NoDoubleQuotes(const std::string& text) {
  std::string s = text;
  for (char& c : s)
    if (c == '"') c = '\'';
  return s;
}

// Case and surrounding blanks do not count, so " LSC" and "lsc" are the same name. Two blank names
// match as well.
bool SameName(const std::string& a, const std::string& b) { return LowerCase(Trim(a)) == LowerCase(Trim(b)); }

double Distance(const TVector3& a, const TVector3& b) {
  TVector3 d;
  Vec3Sub(a, b, d);
  return static_cast<double>(Vec3Length(d));
}

// the model as a full model description (as a dynamic_cast gives it)
TQWMBSObject* MBS(TQWCustomObject* model) { return model ? model->AsMBSObject() : nullptr; }

// Null gives false, as does every body while BaseBody is not set, so callers that go on to use the
// pointer test it for null themselves.
bool IsBase(const TBody* body) { return body && BaseBody && body == BaseBody.get(); }

// the first item of a list whose name matches
template <class T>
T* FindByName(const TBodyPointList<T>& list, const std::string& name) {
  // With duplicate names the item that comes first in the list hides the later ones.
  for (T* p : list)
    if (p && SameName(p->GetName(), name)) return p;
  return nullptr;
}

// Compares the numeric coordinates, not their expression texts. The limit is strict: a distance of
// exactly 1e-9 already counts as another point.
template <class T>
bool ListHasPoint(const TBodyPointList<T>& list, const TVector3& p) {
  for (T* item : list)
    if (item && Distance(item->NumericValue, p) < kSamePointDistance) return true;
  return false;
}

template <class T>
void RemovePointsAt(TBodyPointList<T>& list, const TVector3& p) {
  // Runs from the end because Delete shifts the items behind it; going forward would skip the
  // neighbour of each deleted item.
  for (int32_t i = list.Count() - 1; i >= 0; --i)
    if (list[i] && Distance(list[i]->NumericValue, p) < kSamePointDistance) list.Delete(i);
}

// a copy of every item of source, owned by model and carried by body
template <class T>
void CopyPointList(const TBodyPointList<T>& source, TBodyPointList<T>& target, TQWCustomObject* model, TBody* body) {
  for (T* item : source) {
    if (!item) continue;
    // ElCopy returns a base pointer. If the copy is not a T it stays with copy and is destroyed at
    // the continue; otherwise release hands it to owned, so that it has exactly one owner at a
    // time.
    std::unique_ptr<TBasicElement> copy = item->ElCopy();
    auto* p = dynamic_cast<T*>(copy.get());
    if (!p) continue;
    copy.release();
    std::unique_ptr<T> owned(p);
    owned->SetElOwner(model);
    owned->SetParent(body);
    target.Add(std::move(owned));
  }
  target.Tag = source.Tag;
}

}  // namespace

// Without a body the point is taken as already being in the model frame and passes through
// unchanged.
void BodyPointToGlobal(TBody* body, const TVector3& point, TVector3& global) {
  global = body ? body->PointToSC0(point) : point;
}

// ---- creation ----

TBody::TBody(TQWCustomObject* model, TReadWriteElement* owner) : TVisualElement(model, owner) {
  // Together with the zero positions, identity matrices make the body frame coincide with the
  // model frame until something places the body.
  Mat3Identity(Orientation);
  Mat3Identity(Orientation0);
  CanCopy = true;
  // fBodyType starts as bdNoType, so this call gets past the early return in SetBodyType and
  // creates BodyData.
  SetBodyType(bdGeneral);
  BasicElementType = etBody;
  // Must equal the number of items ResultVariableList builds: 11 quantities with 3 axes each give
  // 33.
  SetNResults(33);
  // Registers the class name of the nested joint block, whose object AddClassVariable later swaps
  // for the data of the real body joint.
  AddOwnClassEntries(ClassList, [](TClassList& list) { list.AddClass("jnt6dof", BodyJointDataClass()); });
  // a body made by a reader reads its block next, which drops the default
  // frame and makes it again when the block lists no frames: only the frame's
  // handle is taken here, so that every later handle stays as it was
  if (owner) ++ElementHandleCounter;
  else AddDefaultLSC();
}

// The order is spelled out because members left to themselves go in reverse order of declaration,
// which would destroy BodyJoint before the data and the points.
TBody::~TBody() {
  Points.Clear();
  OrientedPoints.Clear();
  BodyData.reset();
  ConnectedJoints.clear();
  Vectors.Clear();
  // the joint goes while the body it places still exists
  BodyJoint.reset();
}

std::unique_ptr<TBasicElement> TBody::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TBody>(model);
}

// Appends without looking for an existing frame, so callers use it only while OrientedPoints is
// empty.
void TBody::AddDefaultLSC() {
  auto lsc = std::make_unique<TQW3dOrientedPoint>(fElOwner);
  lsc->SetName("LSC");
  lsc->SetParent(this);
  OrientedPoints.Add(std::move(lsc));
}

// ---- setters and small queries ----

void TBody::SetBodyType(TbdType kind) {
  // Setting the same kind again keeps the data. bdNoType is let through even when it is already
  // set, so that any BodyData is dropped in that case too.
  if (kind == fBodyType && kind != bdNoType) return;
  std::unique_ptr<TRigidBodyData> old = std::move(BodyData);
  fBodyType = kind;
  // Kinds outside this range end with a null BodyData, and the old data dies with the local
  // pointer. Going from bdGeneral to bdRWSimple keeps the mass texts, but going by way of bdNoType
  // loses them.
  if (kind >= bdGeneral && kind <= bdRWRight) {
    BodyData = std::make_unique<TRigidBodyData>(fElOwner);
    BodyData->Parent = this;
    // another wheelset kind keeps the mass data it had
    if (old) BodyData->ElAssign(old.get(), false);
  }
}

void TBody::SetContactGOIndex(int32_t index) {
  // With three graphic objects in the model, 0 to 2 are kept and 3 or -5 become -1, which means no
  // contact surface. Without a model the index cannot be checked and is stored as given.
  if (fElOwner && (index < 0 || index >= fElOwner->GOList.Count())) index = -1;
  fContactGoIndex = index;
}

// Creates the record on first use. The getters test fDrag instead of calling this, so that merely
// asking allocates nothing.
TBody::TDragFields& TBody::DragFields() {
  if (!fDrag) fDrag = std::make_unique<TDragFields>();
  return *fDrag;
}

void TBody::SetDragStartPoint(const TVector3& point) {
  TDragFields& d = DragFields();
  d.StartPoint = point;
  // Start values belong to one drag, so a new start point drops them. Call SetDragStartValues
  // after this method, not before it.
  d.StartValues.clear();
}

const std::vector<double>& TBody::GetDragStartValues() const {
  // The getter returns a reference, so the empty answer needs an object that outlives the call.
  static const std::vector<double> none;
  return fDrag ? fDrag->StartValues : none;
}

void TBody::SetDragStartValues(std::vector<double> values) {
  // Clearing what was never set must not create the record.
  if (!fDrag && values.empty()) return;
  DragFields().StartValues = std::move(values);
}

const std::function<TVector3(const TVector3& point)>& TBody::GetonCalcNearestPosition() const {
  static const std::function<TVector3(const TVector3& point)> none;
  return fDrag ? fDrag->onCalcNearestPosition : none;
}

void TBody::SetonCalcNearestPosition(std::function<TVector3(const TVector3& point)> hook) {
  if (!fDrag && !hook) return;
  DragFields().onCalcNearestPosition = std::move(hook);
}

double TBody::nMass() const {
  if (!BodyData || !fElOwner) return 0.0;
  // bdRWRight gives 0 here although it has BodyData; MassNumeric still evaluates its mass text.
  if (fBodyType < bdGeneral || fBodyType > bdRWHyrostat) return 0.0;
  return MassNumeric();
}

double TBody::MassNumeric() const { return GetInertiaParameter(0); }

// k follows the order m, Ixx, Iyy, Izz, Ixy, Ixz, Iyz and then the three centre coordinates, while
// Inert stores the matrix row by row. So k = 4 (Ixy) reads Inert[2], and k = 8 reads fCenter[1].
// Any other k, or a body without data, gives 0.
double TBody::GetInertiaParameter(int32_t k) const {
  if (!BodyData || k < 0 || k > 9) return 0.0;
  // m, Ixx, Iyy, Izz, Ixy, Ixz, Iyz as Inert indices
  static const int32_t inert[7] = {0, 1, 4, 6, 2, 3, 5};
  const std::string& text = k < 7 ? BodyData->Inert[inert[k]] : BodyData->fCenter[k - 7];
  std::string error;
  // The error text is dropped, so a caller cannot tell a failed expression from a real value by
  // the result alone.
  return EvalExpression(fElOwner ? fElOwner->IdentifierList.get() : nullptr, text, error);
}

std::string TBody::GetMassBody() const { return BodyData ? BodyData->Inert[0] : std::string(); }

void TBody::SetMassBody(const std::string& text) {
  // Without BodyData the text is dropped silently; the inertia and centre setters below behave in
  // the same way.
  if (BodyData) BodyData->Inert.Set(0, text);
}

std::string TBody::InertiaText(int32_t i, int32_t j) const {
  return BodyData ? BodyData->GetInertiaExpression(i, j) : std::string();
}

void TBody::SetInertiaText(int32_t i, int32_t j, const std::string& text) {
  if (BodyData) BodyData->SetInertiaExpression(i, j, text);
}

std::string TBody::CenterText(int32_t i) const { return BodyData ? BodyData->GetCenterExpression(i) : std::string(); }

void TBody::SetCenterText(int32_t i, const std::string& text) {
  if (BodyData) BodyData->SetCenterExpression(i, text);
}

// The element's comment text serves as the marker for this kind of body. Editing that comment
// therefore changes how the body is dropped, hinted and accepted further down.
bool TBody::IsRoadWheelWithJoint() const { return LowerCase(Trim(GetComments())) == "wheel_tyre_joint"; }

bool TBody::IsRoadWheel() const { return LowerCase(Trim(GetComments())) == "wheel_tyre" || IsRoadWheelWithJoint(); }

TCustomGraphicObject* TBody::BodyImage() const {
  // An image set directly wins over the index into the model's list.
  if (BodyGO) return BodyGO;
  if (fGoIndex < 0 || !fElOwner) return nullptr;
  return fElOwner->GOList.GetItem(fGoIndex);
}

int32_t TBody::NPoints() const { return Points.Count() + Vectors.Count() + OrientedPoints.Count(); }

// ---- tree and joints ----

bool TBody::CanDrag() const {
  if (!BodyJoint) return false;
  return !IsCutJoint(BodyJoint.get());
}

// The body may stand at either end of its tree joint, so both ends are compared and the other one
// is returned. That can be the base body; null means no tree joint, or a joint that does not name
// this body.
TBody* TBody::PrevBody() const {
  if (!AdjustedJoint) return nullptr;
  TBody* b1 = JointBody1(AdjustedJoint);
  TBody* b2 = JointBody2(AdjustedJoint);
  if (b1 == this) return b2;
  if (b2 == this) return b1;
  return nullptr;
}

// Walks from body towards the base, so a body counts as its own ancestor. The base ends the walk
// before the comparison and is therefore never reported as an ancestor. The step limit ends the
// walk if the joints form a cycle.
bool TBody::IsKinematicAncestorOf(TBody* body) const {
  for (int32_t n = 0; body && !IsBase(body) && n < kMaxChainLength; ++n) {
    if (body == this) return true;
    body = body->PrevBody();
  }
  return false;
}

// Looks one joint up only: in a row of bodies fixed to one another, the direct neighbour is
// returned and not the far end. The base is fixed to itself.
TBody* TBody::IsFixedTo() const {
  if (IsBase(this)) return BaseBody.get();
  if (AdjustedJoint && IsFixedJoint(AdjustedJoint))
    return PrevBody();
  return nullptr;
}

// The base has the fixed pair 0 and 1. Other bodies get their index within their own model, or -1
// and subsystem 0 when they have no model.
void TBody::SimIndex(int32_t& index, int32_t& subsystem) const {
  if (IsBase(this)) {
    index = 0;
    subsystem = 1;
    return;
  }
  index = fElOwner ? fElOwner->GetElementLocalIndex(etBody, const_cast<TBody*>(this)) : -1;
  subsystem = fElOwner ? fElOwner->fSimGlobalIndex : 0;
}

// Searches the model's full joint list and leaves the ConnectedJoints member alone. A joint with
// this body at both ends is listed once.
void TBody::GetConnectedJoints(std::vector<TBasicElement*>& list) const {
  list.clear();
  TQWMBSObject* mbs = MBS(fElOwner);
  if (!mbs) return;
  for (TBasicElement* joint : mbs->fFullJointList)
    if (joint && (JointBody1(joint) == this || JointBody2(joint) == this)) list.push_back(joint);
}

// Finds the body that carries a whole group: the first one reached, this body included, whose own
// body joint is not a cut joint. Null when no such body can be reached.
TBody* TBody::GroupBody() {
  std::set<TBody*> visited;
  // depth first over the connected joints that cannot be cut
  std::function<TBody*(TBody*)> search = [&](TBody* b) -> TBody* {
    // The search must not pass through the base; otherwise everything attached to the ground would
    // count as one group.
    if (!b || IsBase(b)) return nullptr;
    // Marked before the joints are followed, so a closed loop of joints does not lead back here
    // without end.
    visited.insert(b);
    if (b->BodyJoint && !IsCutJoint(b->BodyJoint.get())) return b;
    for (TBasicElement* joint : b->ConnectedJoints) {
      if (!joint || JointCanCut(joint)) continue;
      for (TBody* next : {JointBody1(joint), JointBody2(joint)}) {
        if (!next || IsBase(next) || visited.count(next)) continue;
        if (TBody* found = search(next)) return found;
      }
    }
    return nullptr;
  };
  return search(this);
}

// ---- frames ----

TVector3 TBody::PointToSC0(const TVector3& p) const {
  // Rotates first and shifts afterwards; PointToSC1 undoes the two steps in the opposite order.
  TVector3 r;
  Mat3MulVec(Orientation, p, false, r);
  return Vec3AddTo(r, Position);
}

// The same mapping with the second placement pair, Position0 and Orientation0, so changes to
// Position do not affect it.
TVector3 TBody::Point0ToSC0(const TVector3& p) const {
  TVector3 r;
  Mat3MulVec(Orientation0, p, false, r);
  return Vec3AddTo(r, Position0);
}

TVector3 TBody::PointToSC1(const TVector3& p) const {
  TVector3 d, r;
  // Inverse of PointToSC0 as long as Orientation is a pure rotation. With Position (1, 0, 0) and
  // no rotation, (3, 0, 0) becomes (2, 0, 0).
  Vec3Sub(p, Position, d);
  Mat3MulVec(Orientation, d, true, r);
  return r;
}

// ---- points ----

TQW3DPoint* TBody::GetPointByName(const std::string& name) const {
  // A plain point hides a vector or frame of the same name, and a vector hides a frame.
  if (TQW3DPoint* p = FindByName(Points, name)) return p;
  if (TQW3DPoint* p = FindByName(Vectors, name)) return p;
  return FindByName(OrientedPoints, name);
}

TQW3dOrientedPoint* TBody::GetOrientedPointByName(const std::string& name) const {
  return FindByName(OrientedPoints, name);
}

// Numbers the three lists as one, in the order points, vectors, frames. With 3 points and 2
// vectors, index 4 becomes 1 in Vectors and index 5 is the first frame. Save writes the lists in
// another order, so these indices do not follow the saved text.
TQW3DPoint* TBody::GetPointByIndex(int32_t i) const {
  if (i < 0) return nullptr;
  if (i < Points.Count()) return Points[i];
  i -= Points.Count();
  if (i < Vectors.Count()) return Vectors[i];
  i -= Vectors.Count();
  if (i < OrientedPoints.Count()) return OrientedPoints[i];
  return nullptr;
}

bool TBody::PointExists(const TVector3& p) const {
  return ListHasPoint(Points, p) || ListHasPoint(OrientedPoints, p) || ListHasPoint(Vectors, p);
}

// Clears all three lists at that place, including the default frame if it lies there.
void TBody::RemoveEqualPoints(const TVector3& p) {
  RemovePointsAt(Points, p);
  RemovePointsAt(OrientedPoints, p);
  RemovePointsAt(Vectors, p);
}

bool TBody::GetNearestPoint(const TVector3& p, TVector3& q) const {
  // The index is required even when BodyGO supplies the image, so a body with BodyGO alone gives
  // false here and in GetSphereFromImage.
  if (fGoIndex < 0) return false;
  TCustomGraphicObject* image = BodyImage();
  if (!image) return false;
  // q is overwritten before the answer is judged, so its value means something only when the
  // result is true.
  q = image->GetNearestPoint(p);
  // an image without a point answers with 1e20 coordinates
  return Vec3Length(q) < 1e20;
}

bool TBody::GetSphereFromImage(TVector3& centre, double& radius) const {
  if (fGoIndex < 0) return false;
  TCustomGraphicObject* image = BodyImage();
  if (!image) return false;
  // The outputs are written only on a hit; when the result is false they keep what the caller put
  // there.
  bool found = false;
  for (int32_t i = 0; i < image->ElementCount(); ++i) {
    double r = 0;
    TVector3 c{0.0, 0.0, 0.0};
    if (!image->GetEllipsoid(i, r, c)) continue;
    // the last ellipsoid wins
    radius = r;
    centre = c;
    found = true;
  }
  return found;
}

TVector3 TBody::CalcNearestPosition(const TVector3& p, const TVector3& byDefault) {
  const auto& hook = GetonCalcNearestPosition();
  return hook ? hook(p) : byDefault;
}

// ---- body joint and drag ----

void TBody::CreateBodyJoint() {
  if (BodyJoint) return;
  BodyJoint = NewBodyJoint(*this);
}

void TBody::SetPosition(const TVector3& p) {
  if (!BodyJoint) return;
  // Joint coordinates 0 to 2 are the translations and count from 0, while p(1) to p(3) count from
  // 1. The body is placed once, after all three are set.
  for (int32_t k = 0; k < 3; ++k) SetBodyJointCoordinate(*this, k, p(k + 1));
  PlaceByBodyJoint(*this);
}

void TBody::SetOrientation(const TMatrix3& m) {
  if (!BodyJoint) return;
  // the angles of the joint's own rotation sequence, so that the body takes m
  double a[3] = {0, 0, 0};
  Mat3ToAngles(m, BodyJointAngleSequence(*this), a[0], a[1], a[2]);
  // Rotations are joint coordinates 3 to 5 and are kept in degrees: an angle of pi/2 is stored as
  // 90.
  for (int32_t k = 0; k < 3; ++k) SetBodyJointCoordinate(*this, 3 + k, a[k] * 180.0 / std::numbers::pi);
  PlaceByBodyJoint(*this);
}

void TBody::GetCoorList(TBody* body, bool firstJointOnly) {
  // Lists that already exist are extended, not emptied, so a caller who wants a fresh chain resets
  // them first.
  if (!CoorList) CoorList = std::make_unique<std::vector<TDragCoordinate>>();
  if (!JntList) JntList = std::make_unique<std::vector<TBasicElement*>>();
  for (int32_t n = 0; body && n < kMaxChainLength; ++n) {
    TBasicElement* joint = body->AdjustedJoint;
    // The limit is tested before a joint is added, and a joint adds all its coordinates at once,
    // so the list can end with more than six.
    if (!joint || CoorList->size() >= 6) return;
    const size_t before = CoorList->size();
    AppendJointCoordinates(joint, *CoorList);
    JntList->push_back(joint);
    // Joints that contribute no coordinate do not count as the first one: the walk goes past them,
    // though they are still entered in JntList.
    if (firstJointOnly && CoorList->size() > before) return;
    TBody* b1 = JointBody1(joint);
    TBody* b2 = JointBody2(joint);
    // Goes on to the end of the joint that is neither the current body nor the base; if there is
    // none, the loop ends.
    if (b1 && !IsBase(b1) && b1 != body)
      body = b1;
    else if (b2 && !IsBase(b2) && b2 != body)
      body = b2;
    else
      body = nullptr;
  }
}

void TBody::CancelNearestPosition() {
  // Outside a prepared drag the chain is built just for this call and removed at the end; a chain
  // that a running drag holds is left in place.
  const bool temporary = !CoorList && !JntList;
  if (temporary) GetCoorList(this, false);
  const std::vector<double>& startValues = GetDragStartValues();
  // Start value i belongs to coordinate i, so the values must have been taken in the chain's
  // order. With more values than coordinates the two cannot be matched, and nothing is restored.
  if (startValues.size() <= CoorList->size()) {
    for (size_t i = 0; i < startValues.size(); ++i)
      if ((*CoorList)[i].Set) (*CoorList)[i].Set(startValues[i]);
    if (TQWMBSObject* mbs = MBS(fElOwner)) mbs->CalcSystemPosition(false);
  }
  if (fDrag) fDrag->StartValues.clear();
  if (temporary) {
    CoorList.reset();
    JntList.reset();
  }
}

void TBody::UNDrag(const std::vector<double>& values, const TVector3& point) {
  // Without recorded values the body goes back by its own joint, and the positions are
  // recalculated from the root model. Otherwise the joint coordinates of the whole chain are
  // restored.
  if (values.empty()) {
    SetPosition(point);
    if (fElOwner)
      if (TQWMBSObject* root = MBS(fElOwner->RootObject())) root->CalcSystemPosition(false);
    return;
  }
  // The setter takes a copy, so values may even be the list returned by GetDragStartValues.
  SetDragStartValues(values);
  CancelNearestPosition();
}

// ---- model text ----

template <class T>
void TBody::AppendPointList(std::string_view value, TBodyPointList<T>& target, TPointListKind kind, bool named,
                            int32_t& errorCode) {
  // A local code keeps a list that reads well from wiping out an error reported by an earlier
  // statement.
  int32_t code = 0;
  // the check of an empty coordinate leaves the status as it was
  CalcErrorStatus.err_code = 0;
  // each item goes to the body's list as it is made (every item is made as
  // a T); a list that does not read leaves the body's list as it was
  const int32_t before = target.Count();
  const bool modified = target.FModified;
  try {
    ReadBodyPointList(value, target, this, kind, named, code);
  } catch (...) {
    while (target.Count() > before) target.Delete(target.Count() - 1);
    // The flag goes back together with the items, so a failed list does not leave the body's list
    // marked as changed.
    target.FModified = modified;
    throw;
  }
  // Only an exception takes the added items off again; an error reported through code removes
  // nothing here.
  if (code != 0) errorCode = code;
}

bool TBody::ReadPointListStatement(std::string_view name, std::string_view value, int32_t& errorCode) {
  if (name == "points"sv) {
    AppendPointList(value, Points, TPointListKind::Point, false, errorCode);
    return true;
  }
  // Shares its list with "points" above and differs only in the named flag. Save writes this key,
  // so a body read from "points" is saved as "cpoints".
  if (name == "cpoints"sv) {
    AppendPointList(value, Points, TPointListKind::Point, true, errorCode);
    return true;
  }
  if (name == "opoints"sv) {
    AppendPointList(value, OrientedPoints, TPointListKind::OrientedPoint, true, errorCode);
    return true;
  }
  if (name == "vectors"sv) {
    AppendPointList(value, Vectors, TPointListKind::Vector, true, errorCode);
    return true;
  }
  return false;
}

bool TBody::ReadParameterInPlace(std::string_view name, std::string_view value, int32_t& errorCode) {
  // as ReadParameter takes them: the mass data first, and the point lists,
  // whose keys no statement before theirs there takes (nor does anything for them)
  if (const int32_t place = BodyData ? TRigidBodyData::MassOrCentrePlace(name) : -1; place >= 0)
    return BodyData->ReadMassOrCentre(place, value, errorCode);
  // ReadParameter uses the same two helpers, so a key changed inside them changes for both ways of
  // reading.
  return ReadPointListStatement(name, value, errorCode);
}

bool TBody::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  // most statements of a body are its mass data, which no key before the
  // data's own is: they go to the data at once
  if (const int32_t place = BodyData ? TRigidBodyData::MassOrCentrePlace(name) : -1; place >= 0)
    return BodyData->ReadMassOrCentre(place, value, errorCode);
  // Must come before the general base call below, so that StoredGOIndex gets the index as it was
  // read, whatever happens to fGoIndex later.
  if (name == "igrobj"sv) {
    TVisualElement::ReadParameter(name, value, errorCode);
    StoredGOIndex = fGoIndex;
    return true;
  }
  if (TBasicElement::ReadParameter(name, value, errorCode)) return true;
  if (name == "type"sv) {
    // An unknown text leaves the kind as it is, and a general body has no text of its own: Save
    // omits the type for it.
    const std::string v = LowerCase(Trim(value));
    if (v == "wset") SetBodyType(bdRWSimple);
    else if (v == "wsetrotat") SetBodyType(bdRWHyrostat);
    else if (v == "wset_rightwheel") SetBodyType(bdRWRight);
    return true;
  }
  if (name == "visible"sv) {
    // Only the exact text true counts; any other spelling, "True" included, gives false. The
    // "jointbody" key below does ignore case.
    BodyVisible = value == "true";
    return true;
  }
  if (name == "wired"sv) {
    Wired = value == "true";
    return true;
  }
  if (name == "jointbody"sv) {
    const std::string v = LowerCase(Trim(value));
    if (v == "true" || v == "fixed") {
      CreateBodyJoint();
      if (!BodyJoint) return false;
      // A fixed body still gets its joint, which is then disabled, so the coordinate keys below
      // are accepted for it as well.
      if (v == "fixed") DisableBodyJoint(*this);
    }
    return true;
  }
  if (name == "parts"sv) {
    // the names without their quotes; the empty item after the last comma is no name
    PartNameList.clear();
    std::string s;
    // The text "a","b", gives the two names a and b. The list was cleared first, so a second
    // statement replaces the names instead of adding to them.
    for (const std::string& item : StrToStringList(value, ','))
      if (!Trim(item).empty()) PartNameList.push_back(UnquoteValue(item, s));
    return true;
  }
  // These keys work only once the joint exists, so "jointbody" or the nested joint block has to
  // come first in the text.
  if (BodyJoint) {
    static const char* const keys[9] = {"x", "y", "z", "ax", "ay", "az", "angx", "angy", "angz"};
    for (int32_t k = 0; k < 9; ++k)
      if (name == keys[k]) {
        // Both sets of angle names lead to the same coordinates: "ay" (k = 4) and "angy" (k = 7)
        // both give 4. Angles are passed on unconverted, that is, in degrees as in SetOrientation.
        SetBodyJointCoordinate(*this, k < 3 ? k : 3 + (k - 3) % 3, StrToFloatValue(value, errorCode));
        return true;
      }
  }
  if (name == "comment"sv) return true;
  if (BodyData && BodyData->ReadParameter(name, value, errorCode)) return true;
  if (ReadPointListStatement(name, value, errorCode)) return true;
  if (name == "contgotype"sv) {
    // The local code keeps a valid value from clearing an error that an earlier statement left.
    int32_t code = 0;
    const int32_t v = StrToIntValue(value, code);
    if (code == 0 && (v == cmPolyhedron || v == cmZSurface))
      fContactGOType = static_cast<TContactManifoldType>(v);
    else
      errorCode = 1;  // no such surface kind: the kind stays
    return true;
  }
  if (name == "contgoindex"sv) {
    const int32_t v = StrToIntValue(value, errorCode);
    // The index is checked against the graphic objects the model holds at this moment; if the
    // object has not been added yet, the index becomes -1.
    if (v != -1) SetContactGOIndex(v);
    return true;
  }
  return false;
}

int32_t TBody::ReadClassParameters(TReadUtil& reader, std::string& command) {
  // the default frame goes: a block with "opoints" lists its own frames
  OrientedPoints.Clear();
  const int32_t k = TVisualElement::ReadClassParameters(reader, command);
  TQWMBSObject* mbs = MBS(fElOwner);
  // A blank name is replaced by one built from the model's body count: a count of 3 gives Body3,
  // and without a model it is Body0.
  if (TrimmedView(GetName()).empty()) SetName("Body" + IntToStr(mbs ? mbs->BodyList.Count() : 0));
  if (mbs) mbs->OnBodyListChanged(false, false);
  // Covers a block without "opoints" and also one whose list came out empty, so that a body never
  // leaves reading without a frame.
  if (OrientedPoints.Count() == 0) AddDefaultLSC();
  return k;
}

TReadWriteElement* TBody::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  // a nested "with jnt6dof;" block fills the body joint's data
  if (!child) return nullptr;
  // The object made for the block is thrown away and the joint's own data returned in its place,
  // so the block's statements land directly in the joint. The joint keeps ownership of what is
  // returned.
  CreateBodyJoint();
  if (!BodyJoint) return nullptr;
  child.reset();
  return BodyJointData(*this);
}

void TBody::Save(std::vector<std::string>& lines) {
  // header
  std::string header;
  // With ComSaveType set, the line starts at the name, without the numbered "with body" part.
  // Numbers in the text count from 1.
  if (!ComSaveType) {
    TQWMBSObject* mbs = MBS(fElOwner);
    header = "with body" + IntToStr(mbs ? mbs->SavePositionOf(this) + 1 : 0) + "; ";
  }
  header += "name=\"" + NoDoubleQuotes(GetName()) + "\"; ";
  // Only values that differ from a new body's defaults are written, so changing a default in the
  // class changes the meaning of saved texts.
  if (!BodyVisible) header += "visible=false; ";
  if (Wired) header += "wired=true; ";
  switch (fBodyType) {
    case bdRWSimple: header += "type=wset; "; break;
    case bdRWHyrostat: header += "type=wsetrotat; "; break;
    case bdRWRight: header += "type=wset_rightwheel; "; break;
    default: break;
  }
  lines.push_back(header);

  TBasicElement::Save(lines);
  // Written one higher than the stored index, so the first graphic object appears as 1.
  if (fGoIndex != -1) WriteIntParam(lines, fGoIndex + 1, "igrobj");
  if (BodyData) BodyData->Save(lines);

  // point lists
  auto saveList = [&lines](const char* key, auto& list) {
    // An empty list writes no key at all; for the frames this means the default one is made when
    // the text is read again.
    if (list.Count() == 0) return;
    lines.push_back(std::string("    ") + key + "={");
    // (the points nobody asked for from their records)
    list.SaveItems(lines);
    lines.push_back("    };");
  };
  saveList("cpoints", Points);
  saveList("opoints", OrientedPoints);
  saveList("vectors", Vectors);

  // parts: the linked part objects, else the names read
  std::vector<std::string> partNames;
  // Linked part objects win over the names read from text, so a renamed part is saved under its
  // present name.
  if (!Parts.empty()) {
    for (TBasicElement* part : Parts) partNames.push_back(part ? part->GetName() : std::string());
  } else {
    partNames = PartNameList;
  }
  if (!partNames.empty()) {
    std::string line = "  parts=";
    for (const std::string& n : partNames) line += "\"" + NoDoubleQuotes(n) + "\",";
    lines.push_back(line + ";");
  }

  // The surface kind is saved only together with an index; without one it reads back as the
  // default.
  if (fContactGoIndex != -1) {
    lines.push_back("  contgotype=" + IntToStr(fContactGOType) + ";");
    lines.push_back("  contgoindex=" + IntToStr(fContactGoIndex) + ";");
  }

  if (BodyJoint) SaveBodyJointData(*this, lines);
}

// ---- element protocol ----

void TBody::SetElOwner(TQWCustomObject* model) {
  TVisualElement::SetElOwner(model);
  if (BodyData) BodyData->SetElOwner(model);
  if (BodyJoint) BodyJoint->SetElOwner(model);
  for (TQW3DPoint* p : Points)
    if (p) p->SetElOwner(model);
  for (TQW3dOrientedPoint* p : OrientedPoints)
    if (p) p->SetElOwner(model);
  for (TQW3DVector* p : Vectors)
    if (p) p->SetElOwner(model);
}

void TBody::ElAssign(TBasicElement* source, bool copyHandle) {
  TVisualElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TBody*>(source);
  // This test has to precede the clearing below; a body assigned to itself would otherwise lose
  // its points.
  if (!s || s == this) return;
  Points.Clear();
  OrientedPoints.Clear();
  Vectors.Clear();
  Parts.clear();
  // Data is copied only when both bodies have it; nothing is created here to match the source.
  if (BodyData && s->BodyData) BodyData->ElAssign(s->BodyData.get(), copyHandle);
  CopyPointList(s->Points, Points, fElOwner, this);
  CopyPointList(s->OrientedPoints, OrientedPoints, fElOwner, this);
  CopyPointList(s->Vectors, Vectors, fElOwner, this);
  // the parts are shared with the source
  if (copyHandle) Parts = s->Parts;
  // If the source has no body joint, the one this body already has stays.
  if (s->BodyJoint) {
    BodyJoint = CopyBodyJoint(*this, *s->BodyJoint);
    SetElementPoint(s->GetElementPoint());
    // the copied joint holds the source's coordinates: the copy stands where
    // the source stands (the drop point may be long behind it)
    PlaceByBodyJoint(*this);
  }
  // Goes through the setter, so an index that does not exist in this body's model becomes -1
  // instead of being carried over.
  SetContactGOIndex(s->fContactGoIndex);
}

int32_t TBody::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t n = 0;
  for (TQW3DPoint* p : Points)
    if (p) n += p->ReplaceIdent(oldName, newName);
  for (TQW3DVector* p : Vectors)
    if (p) n += p->ReplaceIdent(oldName, newName);
  for (TQW3dOrientedPoint* p : OrientedPoints)
    if (p) n += p->ReplaceIdent(oldName, newName);
  if (BodyData) n += BodyData->ReplaceIdent(oldName, newName);
  return n;
}

void TBody::ResultVariableList(std::vector<TResultVariableGroup>& groups) {
  groups.clear();
  static const char* const kAxes[3] = {"(X)", "(Y)", "(Z)"};
  auto group = [&groups](const std::string& caption, const std::vector<std::string>& names) {
    TResultVariableGroup g;
    g.Caption = caption;
    for (const std::string& n : names)
      for (const char* axis : kAxes) g.Items.push_back(n + " " + axis);
    groups.push_back(std::move(g));
  };
  // Each name becomes three items, one per axis: this group has 9 and the other four have 6 each,
  // 33 in all. Adding a name means changing SetNResults in the constructor too.
  group(GetResText(970), {GetResText(406), GetResText(407), GetResText(967)});
  group(GetResText(971), {GetResText(811), GetResText(975)});
  group(GetResText(972), {"Fa", "Ma"});
  group(GetResText(973), {"Fr", "Mr"});
  group(GetResText(974), {"Fi", "Mi"});
}

void TBody::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TVisualElement::Verify(errors, kindText, tag);
  // Relies on AdjustedJoint, so the check tells something only after the kinematic tree has been
  // built; before that every body is reported.
  if (!InTree())
    errors.push_back({GetResText(272) + ": " + GetResText(262) + " " + GetName() + " - " + GetResText(241), this});
  if (BodyData) BodyData->Verify(errors, kindText, tag);
}

void TBody::RefreshNumeric() {
  if (BodyData) BodyData->RefreshNumeric();
  for (TQW3DPoint* p : Points)
    if (p) p->RefreshNumeric();
  for (TQW3dOrientedPoint* p : OrientedPoints)
    if (p) p->RefreshNumeric();
  for (TQW3DVector* p : Vectors)
    if (p) p->RefreshNumeric();
}

// ---- drop ----

void TBody::RefreshFromDrop() {
  // CreateBodyJoint keeps an existing joint, so the old one must go first for the dropped body to
  // start with a fresh one.
  BodyJoint.reset();
  CreateBodyJoint();
  // A wheel with its own joint is not moved to the drop point; its joint is created in DragEvent
  // from the point or frame it is dropped on.
  if (!IsRoadWheelWithJoint()) SetPosition({GetElementPoint()[0], GetElementPoint()[1], GetElementPoint()[2]});
}

void TBody::AddDragHints(std::vector<std::string>& hints) {
  if (IsRoadWheelWithJoint())
    hints.push_back(GetResText(30025));
  else
    TVisualElement::AddDragHints(hints);
}

bool TBody::AcceptElement(const TDropObject& target, std::string& text) {
  if (!IsRoadWheelWithJoint()) return TVisualElement::AcceptElement(target, text);
  text.clear();
  // Vectors and frames pass too, as both derive from TQW3DPoint. A plain point is accepted here,
  // but DragEvent finds no axis in it and returns 1.
  return dynamic_cast<TQW3DPoint*>(target.Element) != nullptr;
}

int32_t TBody::DragEvent(const TPoint3& point, const TDropObject& target, const std::string& text, int32_t extra) {
  if (!IsRoadWheelWithJoint()) return TVisualElement::DragEvent(point, target, text, extra);
  // the wheel's axis: a vector's direction or a frame's z axis
  TVector3 axis;
  if (auto* v = dynamic_cast<TQW3DVector*>(target.Element))
    axis = v->Vector;
  else if (auto* o = dynamic_cast<TQW3dOrientedPoint*>(target.Element))
    axis = o->GetVectorEx();
  else
    return 1;
  // Reached only for a vector or a frame, both of which are TQW3DPoint objects, so the static cast
  // holds.
  auto* p = static_cast<TQW3DPoint*>(target.Element);
  if (!CreateWheelJoint(*this, *p, axis)) return 1;
  return 2;
}

}  // namespace qw
