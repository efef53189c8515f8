/*
 * Ties two bodies together at one attachment point on each, with the points kept as texts and
 * evaluated by Refresh into numbers. Body 2 is held as stored but used through GetBody2, which can
 * replace it by the body that carries an external connection point. With automatic detection on,
 * the texts are written in the frames of two reference bodies, and Refresh carries the points over
 * to the frames of the linked bodies. Bodies and points are filled in by statements of the model
 * text, by assignment from another element or by two drops, where AcceptElement judges a target
 * and DragEvent applies it.
 */
#include "model/two_body_element.h"

#include <algorithm>
#include <cmath>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/expression_checks.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "model/subsystems.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {

const char* const kPointKeys[2][3] = {{"ro1x", "ro1y", "ro1z"}, {"ro2x", "ro2y", "ro2z"}};

TQWMBSObject* ModelMBS(TQWCustomObject* m) { return dynamic_cast<TQWMBSObject*>(m); }

// the full name of a body as the element's model writes it, in double quotes
// (double quotes inside the name become single quotes)
std::string QuotedBodyName(TQWCustomObject* model, TBody* body) {
  std::string name;
  if (TQWMBSObject* m = ModelMBS(model))
    name = m->GetBodyFullName(body);
  else
    name = body ? body->GetName() : GetResText(334);
  std::replace(name.begin(), name.end(), '"', '\'');
  return "\"" + name + "\"";
}

// the body of a dropped object: a body, or the body that carries a point
TBody* DroppedBody(TBasicElement* element, TQW3DPoint*& point) {
  point = dynamic_cast<TQW3DPoint*>(element);
  if (point) return point->ParentBody();
  return dynamic_cast<TBody*>(element);
}

// a point given in the frame of a body, in the model frame (the base body
// stands for the model's base frame)
TVector3 PointFromFrame(TQWCustomObject* model, TBody* frame, const TVector3& p) {
  TVector3 w;
  if (frame == BaseBody.get() && model) {
    Mat3MulVec(model->baseOrientation, p, false, w);
    Vec3AddTo(w, model->basePosition);
  } else {
    Mat3MulVec(frame->Orientation0, p, false, w);
    Vec3AddTo(w, frame->Position0);
  }
  return w;
}

// a point of the model frame in the frame of a body kept by the position computation
TVector3 PointToFrame(TBody* frame, const TVector3& w) {
  TVector3 d, r;
  Vec3SetDiff(d, w, frame->Position0);
  Mat3MulVec(frame->Orientation0, d, true, r);
  return r;
}

}  // namespace

// ---------------------------------------------------------------- creation

TBiLinkElement::TBiLinkElement(TQWCustomObject* model, TReadWriteElement* owner) : TVisualElement(model, owner) {
  fSelected = false;
  SetBody1(nullptr);
  SetBody2(nullptr);
  fExtConnectionPoint = nullptr;
  fOnBodyDelete = nullptr;
  FOnSelect = nullptr;
  fElementType = -1;
  fAutoDetection = false;
  MustSavePoints = true;
  BodyRef1Handle = -1;
  BodyRef2Handle = -1;
  fCanPointsFromImage = false;
}

TBiLinkElement::~TBiLinkElement() {
  // the model's connections of this element go with it
  // (connections stand in the models that hold the element's subsystem)
  int32_t depth = 0;
  // The walk goes up through the owners, since a connection may stand in a model several levels
  // above. The depth limit ends it should the owners form a ring.
  for (TQWCustomObject* owner = fElOwner; owner && depth < 10000;
       owner = owner->fElOwner, ++depth) {
    TQWMBSObject* m = ModelMBS(owner);
    if (!m) continue;
    // Counting down keeps the entries still to be visited in place when one is deleted; the
    // repeated range check covers a list that shrinks by more than one. A connection does not own
    // its element, so one left behind would hold a dangling pointer.
    for (int32_t i = m->ConnList.Count() - 1; i >= 0; --i)
      if (i < m->ConnList.Count())
        if (auto* c = dynamic_cast<TConnection*>(m->ConnList[i]); c && c->fElement == this) m->ConnList.Delete(i);
  }
  StoreConnection.reset();
}

// Negative handles mark the special cases: -2 no body, -1 the external body. The base body is 0.
int32_t TBiLinkElement::BodyHandle(TBody* body) {
  if (!body) return -2;
  if (body == BaseBody.get()) return 0;
  if (body == ExternalBody.get()) return -1;
  return body->fHandle;
}

// ---------------------------------------------------------------- bodies

namespace {
// the base body or a body of the model
bool OwnBody(TBody* body, TQWCustomObject* model) {
  return body && (body == BaseBody.get() || (body != ExternalBody.get() && body->fElOwner == model));
}
}  // namespace

bool TBiLinkElement::IncludedElement() {
  TQWMBSObject* model = ModelMBS(fElOwner);
  return model && model->IncludedElement(this);
}

// An element is external when body 2 is missing or is the external body, unless it has no model.
// For a joint with both bodies set, the model returned by GetOwnerModel decides: a negative local
// number of either body makes the joint external. The setters call this while bodies may still be
// null, so each case has to allow for that.
bool TBiLinkElement::GetExternalEl() {
  TQWCustomObject* model = fElOwner;
  if (!model) return false;
  if (OwnBody(fbody1, model) && OwnBody(fbody2, model)) return false;
  bool result = false;
  if (!fbody2 || fbody2 == ExternalBody.get()) {
    result = true;
  } else if (BasicElementType == etJoint && fbody1) {
    TQWMBSObject* root = ModelMBS(GetOwnerModel(this));
    if (root) result = root->GetBodyLocalNumber(fbody1) < 0 || root->GetBodyLocalNumber(fbody2) < 0;
  }
  fExternalEl = result;
  return result;
}

void TBiLinkElement::SetExternalEl(bool value) {
  if (value) SetBody2(ExternalBody.get());
}

// The stored body wins when it belongs to the model, when the element is not external, or when it
// is a joint not included in the model. Otherwise the carrier of the connection point stands in
// for it. The result can still be null or the external body, so callers test for both.
TBody* TBiLinkElement::GetBody2() {
  TQWCustomObject* model = fElOwner;
  if (!model || OwnBody(fbody2, model)) return fbody2;
  if (!GetExternalEl()) return fbody2;
  if (BasicElementType == etJoint && !IncludedElement()) return fbody2;
  if (fExtConnectionPoint) {
    if (TBody* carrier = fExtConnectionPoint->ParentBody()) return carrier;
  }
  return fbody2;
}

// A connection point is enough here, even one that no body carries; Complete is stricter.
bool TBiLinkElement::Connected() {
  if (fExtConnectionPoint) return true;
  TBody* b2 = GetBody2();
  return fbody1 && b2 && b2 != ExternalBody.get();
}

void TBiLinkElement::SetBody1(TBody* body) {
  if (fAutoDetection) {
    // reference bodies that were body 1 follow the change
    TBody* old = fbody1;
    if (fAutoDetectionRefBody1 == old) SetAutoDetectionRefBody1(body);
    if (fAutoDetectionRefBody2 == old) SetAutoDetectionRefBody2(body);
  }
  fbody1 = body;
  Body1Handle = BodyHandle(body);
  GetExternalEl();
}

void TBiLinkElement::SetBody2(TBody* body) {
  fbody2 = body;
  Body2Handle = BodyHandle(body);
  if (fAutoDetection && body != ExternalBody.get() && GetBody2() == fAutoDetectionRefBody2)
    SetAutoDetectionRefBody2(body);
  GetExternalEl();
}

// The handle is kept in step with the pointer; -1 stands for no reference body, unlike the -2 of a
// missing linked body.
void TBiLinkElement::SetAutoDetectionRefBody1(TBody* body) {
  fAutoDetectionRefBody1 = body;
  BodyRef1Handle = body ? body->fHandle : -1;
}

void TBiLinkElement::SetAutoDetectionRefBody2(TBody* body) {
  // The external body is refused and the earlier reference stays, whereas null is accepted and
  // clears it.
  if (body && body == ExternalBody.get()) return;
  fAutoDetectionRefBody2 = body;
  BodyRef2Handle = body ? body->fHandle : -1;
}

// The handler runs only on the change to selected; clearing the selection is silent.
void TBiLinkElement::SetSelected(bool value) {
  if (value == fSelected) return;
  fSelected = value;
  if (value && FOnSelect) FOnSelect(this);
}

// Both references start at body 1, so the texts of both points are first read in its frame. This
// also overwrites references set earlier, which is why callers set their own references after this
// call.
void TBiLinkElement::SetAutoDetection(bool value) {
  if (value == fAutoDetection) return;
  fAutoDetection = value;
  SetAutoDetectionRefBody1(fbody1);
  SetAutoDetectionRefBody2(fbody1);
  Refresh();
}

// ---------------------------------------------------------------- points

std::string TBiLinkElement::GetPointExpression(int32_t i, int32_t j) const {
  if (i < 1 || i > 2 || j < 1 || j > 3) return {};
  return fAttachmentPoints[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)];
}

// Each call evaluates all the texts again; an index out of range changes nothing.
void TBiLinkElement::SetPointExpression(int32_t i, int32_t j, const std::string& text) {
  if (i < 1 || i > 2 || j < 1 || j > 3) return;
  fAttachmentPoints[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)] = text;
  Refresh();
}

// A connection point supplies point 2 by its own value, except under automatic detection, where
// the evaluated texts count. For an index other than 1 or 2 the argument is left untouched.
void TBiLinkElement::GetLocalAttachmentPoint(int32_t i, TVector3& point) {
  if (i == 1) {
    point = nAttachmentPoints[0];
  } else if (i == 2) {
    if (fExtConnectionPoint && !fAutoDetection)
      point = fExtConnectionPoint->Value();
    else
      point = nAttachmentPoints[1];
  }
}

// Returns false and leaves the point unset when the side has no body, which includes a body 2 that
// is still the external body.
bool TBiLinkElement::GetGlobalAttachmentPoint(int32_t i, TVector3& point) {
  TBody* body = nullptr;
  if (i == 1) {
    body = fbody1;
  } else if (i == 2) {
    body = GetBody2();
    if (body == ExternalBody.get()) body = nullptr;
  }
  if (!body) return false;
  TVector3 local{0.0, 0.0, 0.0};
  GetLocalAttachmentPoint(i, local);
  point = body->PointToSC0(local);
  return true;
}

void TBiLinkElement::EvaluatePointTexts(std::array<TVector3, 2>& points) {
  TIdentifierList* ids = fElOwner ? fElOwner->IdentifierList.get() : nullptr;
  for (int32_t i = 1; i <= 2; ++i)
    for (int32_t j = 1; j <= 3; ++j)
      points[static_cast<size_t>(i - 1)](j) = EvalExpression(ids, GetPointExpression(i, j));
}

void TBiLinkElement::Refresh() {
  TQWCustomObject* model = fElOwner;
  // The points are converted in place below, so they must first be evaluated afresh from the
  // texts; otherwise a second Refresh would convert an already converted point again.
  EvaluatePointTexts(nAttachmentPoints);
  TVector3& p1 = nAttachmentPoints[0];
  TVector3& p2 = nAttachmentPoints[1];
  TBody* base = BaseBody.get();
  // a point on the base body is given in the model's base frame
  if (fbody1 && fbody1 == base && model) p1 = PointFromFrame(model, base, p1);
  TBody* b2 = GetBody2();
  if (fAutoDetection && fbody1 && b2) {
    if (!fAutoDetectionRefBody1) SetAutoDetectionRefBody1(fbody1);
    if (!fAutoDetectionRefBody2) SetAutoDetectionRefBody2(fbody1);
    // point 1 written in reference body 1's frame, into body 1's frame
    if (fbody1 != fAutoDetectionRefBody1) {
      const TVector3 w = PointFromFrame(model, fAutoDetectionRefBody1, p1);
      p1 = PointToFrame(fbody1, w);
    }
    // point 2 written in reference body 2's frame, into body 2's frame (on
    // body 1's side when body 2 is the external body)
    if (b2 != fAutoDetectionRefBody2) {
      const TVector3 w = PointFromFrame(model, fAutoDetectionRefBody2, p2);
      p2 = PointToFrame(b2 == ExternalBody.get() ? fbody1 : b2, w);
    }
  } else if (b2 && b2 == base && model) {
    p2 = PointFromFrame(model, base, p2);
  }
}

// Returns -1 when the distance cannot be measured, which a real length can never be. An external
// body 2 is accepted only under automatic detection, because point 2 is then placed by its
// reference body.
double TBiLinkElement::NumericLength() {
  TBody* b2 = GetBody2();
  if (!fbody1 || !b2 || (b2 == ExternalBody.get() && !fAutoDetection)) return -1.0;
  Refresh();
  TVector3 g1, g2, d;
  if (!fAutoDetection) {
    g1 = fbody1->PointToSC0(nAttachmentPoints[0]);
    g2 = b2->PointToSC0(nAttachmentPoints[1]);
  } else {
    if (!fAutoDetectionRefBody1) SetAutoDetectionRefBody1(fbody1);
    if (!fAutoDetectionRefBody2) SetAutoDetectionRefBody2(fbody1);
    // the points as written, placed by the current frames of their reference bodies
    std::array<TVector3, 2> written{};
    // The texts are evaluated separately because Refresh may already have moved nAttachmentPoints
    // from the reference frames into those of the linked bodies.
    EvaluatePointTexts(written);
    g1 = fAutoDetectionRefBody1->PointToSC0(written[0]);
    g2 = fAutoDetectionRefBody2->PointToSC0(written[1]);
  }
  Vec3SetDiff(d, g1, g2);
  return static_cast<double>(Vec3Length(d));
}

// Kinds without a case of their own come back as etNoType.
TElementType TBiLinkElement::GlobalElementType() {
  switch (BasicElementType) {
    case etSTrq: return etSTrq;
    case etBFrc: return etBFrc;
    case etAFrc: return etAFrc;
    case etLFrc: return etLFrc;
    case etCFrc: return etCFrc;
    case etSFrc: return etSFrc;
    case etJoint: return etJoint;
    default: return etNoType;
  }
}

// ---------------------------------------------------------------- element protocol

bool TBiLinkElement::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TVisualElement::ReadParameter(name, value, errorCode)) return true;
  struct TCoordKey {
    const char* Key;
    int32_t Point, Coord;
  };
  // Several spellings lead to one coordinate, and the short "x", "y" and "z" mean point 1. Save
  // writes only the "ro1x" to "ro2z" forms.
  static const TCoordKey kCoordKeys[] = {
      {"ro1x", 1, 1}, {"x", 1, 1},   {"x1", 1, 1},  {"r1x", 1, 1},  {"ro1y", 1, 2}, {"y", 1, 2},
      {"y1", 1, 2},   {"r1y", 1, 2}, {"ro1z", 1, 3}, {"z", 1, 3},   {"z1", 1, 3},   {"r1z", 1, 3},
      {"ro2x", 2, 1}, {"r2x", 2, 1}, {"x2", 2, 1},  {"ro2y", 2, 2}, {"r2y", 2, 2},  {"y2", 2, 2},
      {"ro2z", 2, 3}, {"r2z", 2, 3}, {"z2", 2, 3},
  };
  for (const TCoordKey& k : kCoordKeys) {
    if (name != k.Key) continue;
    std::string text;
    // a good value must not clear the code an earlier bad one left
    int32_t code = 0;
    SetExpressionParameter(fElOwner, value, code, text, true);
    if (code != 0) errorCode = code;
    SetPointExpression(k.Point, k.Coord, text);
    return true;
  }
  std::string unquoted;
  TQWMBSObject* model = ModelMBS(fElOwner);
  if (name == "bd1" || name == "bd2" || name == "bodyref1" || name == "bodyref2") {
    UnquoteValue(value, unquoted);
    // Without a multibody model the body is null: the link or reference is cleared, yet the
    // statement counts as read.
    TBody* body = model ? model->GetBodyByName(unquoted) : nullptr;
    if (name == "bd1")
      SetBody1(body);
    else if (name == "bd2")
      SetBody2(body);
    else if (name == "bodyref1")
      SetAutoDetectionRefBody1(body);
    else
      SetAutoDetectionRefBody2(body);
    return true;
  }
  if (name == "autodetection") {
    // CanAutoDetection decides whether the mode goes on. Switching it on resets both references to
    // body 1, so "bodyref1" and "bodyref2" have to follow this statement in the text, as Save
    // writes them.
    SetAutoDetection(CanAutoDetection());
    if (fAutoDetection && model) model->fNeedAutoDetection = true;
    return true;
  }
  if (name == "ext") {
    // Any other value is reported as not handled.
    if (LowerCase(value) != "true") return false;
    SetBody2(ExternalBody.get());
    return true;
  }
  return false;
}

void TBiLinkElement::Save(std::vector<std::string>& lines) {
  TVisualElement::Save(lines);
  if (MustSavePoints) {
    lines.push_back("  ");
    for (int32_t i = 1; i <= 2; ++i)
      for (int32_t j = 1; j <= 3; ++j)
        WriteStringParam(lines, GetPointExpression(i, j), kPointKeys[i - 1][j - 1]);
  }
  // The mode is written before the reference bodies, because reading it back overwrites both
  // references.
  if (fAutoDetection && SavesAutoDetection()) {
    lines.push_back("  autodetection=true; ");
    lines.push_back("  bodyref1=" + QuotedBodyName(fElOwner, fAutoDetectionRefBody1) + "; ");
    lines.push_back("  bodyref2=" + QuotedBodyName(fElOwner, fAutoDetectionRefBody2) + "; ");
  }
}

// Unlike Connected, this asks for two different bodies and does not settle for a connection point.
bool TBiLinkElement::Complete() {
  TBody* b2 = GetBody2();
  return fbody1 && b2 && fbody1 != b2 && b2 != ExternalBody.get();
}

void TBiLinkElement::ElAssign(TBasicElement* source, bool copyHandle) {
  TVisualElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TBiLinkElement*>(source);
  if (!s || s == this) return;
  fAttachmentPoints = s->fAttachmentPoints;
  nAttachmentPoints = s->nAttachmentPoints;
  // The fields are assigned directly, because SetBody1 would also move this element's reference
  // bodies.
  fbody1 = s->fbody1;
  Body1Handle = s->Body1Handle;
  // The resolved body is taken, since the source's connection point is not copied here and could
  // not be used to find it later.
  fbody2 = s->GetBody2();
  Body2Handle = s->Body2Handle;
  SetElementType(s->GetElementType());
  // This can reset both references to body 1, so the source's references are set after it. Their
  // setters in turn rewrite the handles, so the handles are copied last.
  SetAutoDetection(s->fAutoDetection);
  SetAutoDetectionRefBody1(s->fAutoDetectionRefBody1);
  SetAutoDetectionRefBody2(s->fAutoDetectionRefBody2);
  BodyRef1Handle = s->BodyRef1Handle;
  BodyRef2Handle = s->BodyRef2Handle;
}

int32_t TBiLinkElement::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t count = 0;
  for (auto& point : fAttachmentPoints)
    for (std::string& text : point) {
      std::string t = text;
      const int32_t n = ReplaceSymbol(oldName, newName, t);
      if (n > 0 && t != text) text = t;
      count += n;
    }
  // A connection point of another model is left alone: its texts use the identifiers of that
  // model, where the same name can mean something else.
  if (fExtConnectionPoint && fElOwner && fExtConnectionPoint->fElOwner == fElOwner) {
    for (int32_t j = 1; j <= 3; ++j) {
      std::string t = fExtConnectionPoint->GetCoordExpression(j);
      const int32_t n = ReplaceSymbol(oldName, newName, t);
      if (n > 0) fExtConnectionPoint->SetCoordExpression(j, t);
      count += n;
    }
  }
  return count;
}

// A missing body 1 is tested before the comparison, so two missing bodies are reported as two
// missing bodies and not as one body used twice.
void TBiLinkElement::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TVisualElement::Verify(errors, kindText, tag);
  auto add = [&](int32_t message) {
    errors.push_back({GetResText(272) + ": " + kindText + " - " + GetResText(message), tag});
  };
  if (ChecksBodies()) {
    TBody* b2 = GetBody2();
    if (!fbody1)
      add(242);
    else if (fbody1 == b2)
      add(244);
    if (!b2) add(243);
  }
  if (fAutoDetection && !CanAutoDetection()) add(897);
}

// ---------------------------------------------------------------- creation by two drops

void TBiLinkElement::AddDragHints(std::vector<std::string>& hints) {
  hints.push_back(GetResText(30002));
  hints.push_back(GetResText(30003));
}

// The first drop takes any body or the grid. The second must give a different body, and since the
// grid stands for the base body, it is refused when body 1 is already the base body. Only this
// refusal fills the text; after two drops nothing is accepted.
bool TBiLinkElement::AcceptElement(const TDropObject& target, std::string& text) {
  text.clear();
  TQW3DPoint* point = nullptr;
  TBody* body = DroppedBody(target.Element, point);
  // a point that no body carries
  if (point && !body) return false;
  const bool grid = !target.Element && target.Grid;
  if (EventsCount == 0) return body || grid;
  if (EventsCount == 1) {
    if (!body && !grid) return false;
    if (body && body != fbody1) return true;
    if (grid && fbody1 != BaseBody.get()) return true;
    text = GetResText(244);
    return false;
  }
  return false;
}

// Returns 0 after the first drop, 2 after the second and 1 when both were already made. Whether
// the two bodies differ is not tested here, so AcceptElement has to be asked beforehand.
int32_t TBiLinkElement::DragEvent(const TPoint3& point, const TDropObject& target, const std::string& text,
                                  int32_t extra) {
  if (EventsCount >= 2) return 1;
  TQW3DPoint* dropped = nullptr;
  TBody* body = DroppedBody(target.Element, dropped);
  // the identifiers of a dropped point's texts become known in this model
  if (dropped && fElOwner)
    for (int32_t j = 1; j <= 3; ++j) fElOwner->AppendIdentsFromExpression(dropped->GetCoordExpression(j), dropped->fElOwner);
  // A drop that yields no body, such as one on the grid, attaches to the base body.
  if (!body) body = BaseBody.get();
  int32_t result;
  if (EventsCount == 0) {
    SetBody1(body);
    result = 0;
  } else {
    SetBody2(body);
    result = 2;
  }
  ++EventsCount;
  // EventsCount is already raised, so the first drop fills the texts of point 1 at index 0. A
  // dropped point passes on its texts and so keeps its expressions; otherwise the coordinates are
  // written as numbers with 10 digits. Writing the texts directly leaves a single Refresh for all
  // three.
  auto& texts = fAttachmentPoints[static_cast<size_t>(EventsCount - 1)];
  for (int32_t j = 1; j <= 3; ++j)
    texts[static_cast<size_t>(j - 1)] =
        dropped ? dropped->GetCoordExpression(j) : FloatToStrGeneral(point[static_cast<size_t>(j - 1)], 10);
  Refresh();
  return result;
}

// ---------------------------------------------------------------- model text helper

std::string BodyStatements(TBiLinkElement& element) {
  std::string text;
  TBody* b2 = element.GetBody2();
  if (TQWMBSObject* m = ModelMBS(element.GetElOwner())) {
    m->BodyNamesForSave(element.GetBody1(), element.StoredBody2(), b2, text);
    return text;
  }
  if (element.GetBody1()) text = "bd1=" + QuotedBodyName(nullptr, element.GetBody1()) + "; ";
  if (b2) text += "bd2=" + QuotedBodyName(nullptr, element.StoredBody2()) + "; ";
  return text;
}

bool IsExternalElement(TBasicElement* element) {
  auto* e = dynamic_cast<TBiLinkElement*>(element);
  return e && e->GetExternalEl();
}

// Elements that do not link two bodies count as assigned. A rod with a parent is judged by the
// parent's bodies, and a connection point is enough in place of both bodies.
bool BodiesAssigned(TBasicElement* element) {
  auto* e = dynamic_cast<TBiLinkElement*>(element);
  if (!e) return true;
  if (auto* rod = dynamic_cast<TRodJoint*>(e); rod && rod->Parent) e = rod->Parent;
  return e->fExtConnectionPoint != nullptr || (e->GetBody1() && e->GetBody2());
}

}  // namespace qw
