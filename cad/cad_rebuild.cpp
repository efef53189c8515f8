// Editing the bodies of a CAD model: appending another model, moving parts
// between bodies, handing a body's elements to another body.
#include <algorithm>
#include <cmath>

#include "cad/cad_object.h"
#include "model/identifiers.h"
#include "model/model_core.h"
#include "model/forces/vector_force.h"
#include "model/services.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "model/joints/joint.h"
#include "model/subsystems.h"
#include "model/undo.h"

namespace qw {

namespace {

// Does nothing without an undo list or without an element, so callers pass what they have, such as
// the null graphic object of a body with no image, and need no test of their own.
void Record(TUNDOList* undo, TModifyEvent event, TBasicElement* element) {
  if (undo && element) undo->Add(std::make_unique<TModifyItem>(event, nullptr, element));
}

// The order of the two ends does not matter. Passing null for b finds an element whose other end
// is unset, which RemoveEmptyBody treats like a link to the base.
bool Joins(TBiLinkElement& j, TBody* a, TBody* b) {
  TBody* b1 = j.GetBody1();
  TBody* b2 = j.GetBody2();
  return (b1 == a && b2 == b) || (b1 == b && b2 == a);
}

bool SamePoint(const TVector3& a, const TVector3& b) {
  // The tolerance is relative to the largest coordinate of a, but the scale never drops below 1:
  // with a largest coordinate of 500 each difference may reach 5e-10, and near the origin 1e-12.
  const double scale = std::max({1.0, std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)});
  return std::fabs(a.x - b.x) <= 1e-12 * scale && std::fabs(a.y - b.y) <= 1e-12 * scale &&
         std::fabs(a.z - b.z) <= 1e-12 * scale;
}

bool BodyHoldsPoint(TBody& body, const TVector3& p) {
  for (int32_t i = 0; i < body.Points.Count(); ++i)
    if (SamePoint(body.Points[i]->Value(), p)) return true;
  for (int32_t i = 0; i < body.OrientedPoints.Count(); ++i)
    if (SamePoint(body.OrientedPoints[i]->Value(), p)) return true;
  for (int32_t i = 0; i < body.Vectors.Count(); ++i)
    if (SamePoint(body.Vectors[i]->Value(), p)) return true;
  return false;
}

}  // namespace

TGraphicObject* TQWCADObject::BodyGraphicObject(TBody& body) {
  // A body without an image may carry a negative index, and an index past the end of the list also
  // gives null instead of a bad access.
  if (body.fGoIndex < 0 || body.fGoIndex >= GOList.Count()) return nullptr;
  return dynamic_cast<TGraphicObject*>(GOList.GetItem(body.fGoIndex));
}

void TQWCADObject::Append(TQWCustomObject* source, TUNDOList* undoList) {
  TQWMBSObject::Append(source, undoList);
  auto* cad = dynamic_cast<TQWCADObject*>(source);
  // A model appended to itself stops here, since the lines below would move its own parts and
  // assembly tree.
  if (!cad || cad == this) return;
  AppendList(cad->PartList, PartList, undoList);
  AppendList(cad->MateList, MateList, undoList);
  // the other model's assembly tree hangs below this model's root
  std::unique_ptr<TAssembly> root = std::move(cad->Assembly);
  // The source keeps an empty root of its own, and its current assembly is cleared because it
  // could point into the tree that has just moved away.
  cad->Assembly = std::make_unique<TAssembly>(nullptr);
  cad->CurrentAssembly = nullptr;
  if (!root) return;
  if (!Assembly) Assembly = std::make_unique<TAssembly>(nullptr);
  if (root->Name.empty()) root->Name = "Imported";
  // The owner is set before the move into the list, after which root is null.
  root->Owner = Assembly.get();
  Assembly->SubAssemblyList.Add(std::move(root));
}

void TQWCADObject::RemoveEmptyBody(TBody* O, TBody* B, TUNDOList* undo) {
  // the joints between O and the base (unless O carries B) and between O and B go
  for (int32_t i = JointList.Count() - 1; i >= 0; --i) {
    auto* j = dynamic_cast<TBiLinkElement*>(JointList[i]);
    if (!j) continue;
    // An unset end counts as the base. When O carries B, the joint to the base is kept, and
    // ResetBody later hands it to B, so B does not lose its link to the base.
    const bool toBase = (Joins(*j, O, BaseBody.get()) || Joins(*j, O, nullptr)) && !O->IsKinematicAncestorOf(B);
    if (!toBase && !Joins(*j, O, B)) continue;
    if (undo) {
      // With undo the joint is taken out of the list but not destroyed, because the record holds a
      // pointer to it.
      Record(undo, meDelete, j);
      (void)JointList.Extract(j).release();
    } else {
      JointList.Delete(i);
    }
    OnJointListChanged(false, true);
  }
  Record(undo, meDelete, O);
  // This has to follow the joint loop: once O is replaced by B, a joint between O and B would have
  // B at both ends and Joins would no longer find it. It also has to come before O leaves the
  // list, so that no element still refers to it.
  ResetBody(O, B, undo);
  StartBodyDeleting(O, false);
  if (TGraphicObject* go = BodyGraphicObject(*O); go && go->GEList.Count() == 0) {
    const int32_t index = O->fGoIndex;
    StartGODeleting(go);
    if (undo) {
      Record(undo, meDelete, go);  // the record renumbers the references
      (void)GOList.Extract(go).release();
    } else {
      OnDestroyGO(index);
      auto gone = GOList.Extract(go);
    }
    // Removing an entry shifts those behind it, so the stored positions are renewed: with index 2
    // of five gone, the former 3 and 4 become 2 and 3.
    for (int32_t i = 0; i < GOList.Count(); ++i) GOList.GetItem(i)->fIndex = i;
  }
  if (undo)
    (void)BodyList.Extract(O).release();
  else
    BodyList.Delete(BodyList.IndexOf(O));
  OnBodyListChanged(false, true);
}

void TQWCADObject::RebuildBodies(TBody* B, const std::vector<TBasicElement*>& add, TUNDOList* undo,
                                 const std::vector<TBasicElement*>& remove) {
  if (!B) return;
  // parts that leave B, with their elements (kept in part order)
  if (!remove.empty()) {
    TGraphicObject* go = BodyGraphicObject(*B);
    Record(undo, meElement, go);
    for (TBasicElement* p : remove) {
      auto it = std::find(B->Parts.begin(), B->Parts.end(), p);
      if (it == B->Parts.end()) continue;
      const int32_t pos = static_cast<int32_t>(it - B->Parts.begin());
      // Parts and graphic elements are matched by position here, so both lose the entry at the
      // same place and the rest stay aligned.
      if (go && pos < go->GEList.Count()) go->GEList.Delete(pos);
      B->Parts.erase(it);
    }
  }
  for (TBasicElement* e : add) {
    auto* p = dynamic_cast<TPart*>(e);
    if (!p) continue;
    TBody* O = GetBodyForPart(p);
    if (O == B) continue;  // already there
    if (O) {
      // A part held by no body skips this block and simply joins B.
      O->BodyVisible = true;
      Record(undo, meElement, O);
      if (TGraphicObject* og = BodyGraphicObject(*O)) {
        Record(undo, meElement, og);
        for (int32_t i = og->GEList.Count() - 1; i >= 0; --i)
          if (og->GEList[i]->PartName == p->GetName()) og->GEList.Delete(i);
      }
      O->Parts.erase(std::remove(O->Parts.begin(), O->Parts.end(), p), O->Parts.end());
      // O may be destroyed in RemoveEmptyBody when there is no undo list, so it must not be used
      // after this branch.
      if (O->Parts.empty())
        RemoveEmptyBody(O, B, undo);
      else
        ComputeBodyInertia(*O);
    }
    B->Parts.push_back(p);
    for (const TVector3& v : p->Points) {
      // A point at the same place as an existing one is not added again, so a corner shared by two
      // parts appears once in B.
      if (BodyHoldsPoint(*B, v)) continue;
      auto point = std::make_unique<TQW3DPoint>(this);
      point->SetParent(B);
      // Adding 0.0 turns a negative zero into a plain zero, so no minus sign gets into the
      // coordinate text.
      for (int32_t j = 1; j <= 3; ++j) point->SetCoordExpression(j, FloatToStrGeneral(v(j) + 0.0, 15));
      B->Points.Add(std::move(point));
    }
    TGraphicObject* go = BodyGraphicObject(*B);
    if (!go && model::Services().GraphicObjectClass) {
      std::unique_ptr<TReadWriteElement> made = model::Services().GraphicObjectClass(this);
      if (auto* g = dynamic_cast<TGraphicObject*>(made.get())) {
        // Ownership leaves made only once the cast has succeeded; an object of another class is
        // still freed by it.
        made.release();
        g->SetName("go" + B->GetName());
        GOList.Add(std::unique_ptr<TCustomGraphicObject>(g));
        g->fIndex = GOList.Count() - 1;
        B->SetGOIndex(g->fIndex);
        Record(undo, meAdd, g);
        go = g;
      }
    }
    // Without a graphic object the part has still joined B with its points, only without an image.
    if (!go) continue;
    Record(undo, meElement, go);
    std::unique_ptr<TBasicElement> ge = CreateGEByPart(*p, false);
    auto* element = static_cast<TGraphicElement*>(ge.release());
    element->FGrObjectOwner = go;
    go->GEList.Add(std::unique_ptr<TGraphicElement>(element));
    Record(undo, meElement, go);
  }
  if (TGraphicObject* go = BodyGraphicObject(*B)) go->Refresh();
  OnBodyListChanged(false, true);
  ComputeBodyInertia(*B);
}

void TQWCADObject::ResetBody(TBody* O, TBody* B, TUNDOList* undo) {
  if (!O || !B || O == B) return;
  for (TBiLinkElement* e : AllTwoBodyElements()) {
    // All matches are taken before anything is changed, so the element is recorded once, still in
    // its old state.
    const bool body1 = e->fbody1 == O;
    const bool ref1 = e->fAutoDetectionRefBody1 == O;
    const bool ref2 = e->fAutoDetectionRefBody2 == O;
    // An element whose second body is the external body keeps that setting even when its actual
    // second body is O; its connection point is moved to B below instead.
    const bool body2 = e->ActualBody2() == O && e->fbody2 != ExternalBody.get();
    auto* a = dynamic_cast<TAFrc*>(e);
    const bool ref = a && a->FBodyRef == O;
    if (body1 || ref1 || ref2 || body2 || ref) Record(undo, meElement, e);
    if (body1) e->fbody1 = B;
    if (ref1) e->fAutoDetectionRefBody1 = B;
    if (ref2) e->fAutoDetectionRefBody2 = B;
    if (body2) e->fbody2 = B;
    if (ref) a->FBodyRef = B;
    if (e->fExtConnectionPoint && e->fExtConnectionPoint->GetParent() == O) e->fExtConnectionPoint->SetParent(B);
  }
}

}  // namespace qw
