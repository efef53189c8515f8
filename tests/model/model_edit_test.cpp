// Editing operations of a model: appending one model into another, moving
// graphic objects, the identifier scan with its undo records, and the
// cascades of body, graphic-object and joint removal.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "model/bodies/body.h"
#include "model/contacts/contact.h"
#include "model/curves/curve.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/linear_force.h"
#include "model/forces/vector_force.h"
#include "model/identifiers.h"
#include "model/joints/joint.h"
#include "model/mbs_object.h"
#include "model/services.h"
#include "model/model_core.h"
#include "model/two_body_element.h"
#include "model/undo.h"
#include "tests/model/edit_test_util.h"

namespace qw {
namespace QW_UNIT {

using test::AddBody;
using test::AddGO;
using test::AddLink;
using test::TTestGO;

// Adds nothing to EditFixture. It only gives these tests a suite name of their own.
class ModelEdit : public test::EditFixture {};

// The cast yields null for an object that is not a TTestGO, and the tests dereference the result
// unchecked. Use it only with indices of objects that AddGO has put into the list.
TTestGO* GO(TQWCustomObject& m, int32_t i) { return dynamic_cast<TTestGO*>(m.GOList.GetItem(i)); }

// ---------------------------------------------------------------- append

TEST_F(ModelEdit, AppendMovesGraphicObjectsWithTheirReferences) {
  TQWMBSObject target(nullptr), source(nullptr);
  for (int32_t i = 0; i < 3; ++i) AddGO(target, "T" + std::to_string(i));
  AddGO(source, "S0");
  // S1 refers to image 0 of its own model, and -1 stands for no reference. The target already
  // holds three objects, so after the append 0 must become 3 while -1 must not be shifted.
  AddGO(source, "S1", {0, -1});
  TBody& b0 = AddBody(source, "B0");
  TBody& b1 = AddBody(source, "B1");
  TBody& none = AddBody(source, "Bare");
  b0.SetGOIndex(0);
  b1.SetGOIndex(1);
  TUNDOList undo;
  target.Append(&source, &undo);
  ASSERT_EQ(target.GOList.Count(), 5);
  EXPECT_EQ(source.GOList.Count(), 0);
  EXPECT_EQ(GO(target, 3)->GetName(), "S0");
  EXPECT_EQ(GO(target, 3)->fIndex, 3);
  EXPECT_EQ(GO(target, 4)->fIndex, 4);
  // Reference 0 plus the offset of 3 gives 3, the new place of S0. Adding the offset blindly would
  // turn -1 into 2 and point at an unrelated object of the target.
  EXPECT_EQ(GO(target, 4)->refs, (std::vector<int32_t>{3, -1}));
  EXPECT_EQ(b0.fGoIndex, 3);
  EXPECT_EQ(b1.fGoIndex, 4);
  EXPECT_EQ(none.fGoIndex, -1);
  EXPECT_EQ(b0.fElOwner, &target);
  EXPECT_EQ(target.BodyList.Count(), 3);
  EXPECT_EQ(target.fFullBodyList.size(), 3u);
  EXPECT_EQ(source.BodyList.Count(), 0);
  // one "added" record per element moved
  ASSERT_EQ(undo.Count(), 5);
  for (int32_t i = 0; i < undo.Count(); ++i) EXPECT_EQ(undo.GetItem(i)->ModifyEvent, meAdd);
  // Graphic objects are recorded before bodies: records 0 and 1 belong to S0 and S1, so record 2
  // is the first body. The record holds the moved element itself, not a copy.
  EXPECT_EQ(undo.GetItem(2)->OldElement, &b0);
  EXPECT_EQ(target.LastAdded, &none);
  // Dropping the "added" records must not destroy the elements they point to. If it did, the body
  // list checked next would hold dangling entries.
  undo.Clear();  // the elements are held by the model
  EXPECT_EQ(target.BodyList.Count(), 3);
}

// Names are matched without regard to letter case, so the source's "A" collides with the target's
// "a". The target's value and comment win, "b" is taken over, and the source list ends up empty,
// the rejected duplicate included.
TEST_F(ModelEdit, AppendKeepsTheTargetsIdentifier) {
  TQWMBSObject target(nullptr), source(nullptr);
  target.IdentifierList->AddIdentifier("a", 1.0, true, posLast, "mine");
  source.IdentifierList->AddIdentifier("A", 5.0, true, posLast, "theirs");
  source.IdentifierList->AddIdentifier("b", 2.0, true, posLast, "new");
  target.Append(&source, nullptr);
  EXPECT_EQ(source.IdentifierList->Count(), 0);
  ASSERT_EQ(target.IdentifierList->Count(), 2);
  EXPECT_DOUBLE_EQ(target.IdentifierList->FindByName("a")->GetValue(), 1.0);
  EXPECT_EQ(target.IdentifierList->FindByName("a")->comment, "mine");
  TIdentifier* b = target.IdentifierList->FindByName("b");
  ASSERT_NE(b, nullptr);
  EXPECT_DOUBLE_EQ(b->GetValue(), 2.0);
  EXPECT_EQ(b->Owner, target.IdentifierList.get());
  // the value lives in the target's list, also after the source is gone
  double* cell = nullptr;
  // A return value of 0 means that the name was found. The address handed out must be the
  // identifier's own storage, so that a later change of its value is seen through the reference.
  ASSERT_EQ(target.IdentifierList->GetValueReference("b", cell), 0);
  EXPECT_EQ(cell, b->GetValueAddress());
}

TEST_F(ModelEdit, AppendKeepsLinksToItsOwnAndSharedBodiesOnly) {
  TQWMBSObject target(nullptr), source(nullptr), elsewhere(nullptr);
  TBody& pasted = AddBody(source, "P");
  // This body belongs to neither the source nor the target. Links to it cannot be kept by the
  // append and become null, while the other end of the same link stays as it was.
  TBody& outside = AddBody(elsewhere, "X");
  auto& toBase = AddLink<TBFrc>(source, source.BFrcList, "ToBase", &pasted, BaseBody.get());
  auto& toOutside = AddLink<TLFrc>(source, source.LFrcList, "ToOut", &outside, &pasted);
  // Neither end lies in the source's body list, yet both survive, because the base body and the
  // external body are shared by the models.
  auto& toExternal = AddLink<TBFrc>(source, source.BFrcList, "ToExt", BaseBody.get(), ExternalBody.get());
  auto& vector = AddLink<TAFrc>(source, source.AFrcList, "Vec", &pasted, &outside);
  // The vector force has a reference body besides its two ends. It is a separate pointer and has
  // to be cleared separately when it leads outside.
  vector.SetBodyRef(&outside);
  target.Append(&source, nullptr);
  EXPECT_EQ(toBase.fbody1, &pasted);
  EXPECT_EQ(toBase.fbody2, BaseBody.get());
  EXPECT_EQ(toOutside.fbody1, nullptr);
  EXPECT_EQ(toOutside.fbody2, &pasted);
  EXPECT_EQ(toExternal.fbody1, BaseBody.get());
  EXPECT_EQ(toExternal.fbody2, ExternalBody.get());
  EXPECT_EQ(vector.fbody2, nullptr);
  EXPECT_EQ(vector.GetBodyRef(), nullptr);
  EXPECT_EQ(target.BFrcList.Count(), 2);
  EXPECT_EQ(toBase.fElOwner, &target);
}

// ---------------------------------------------------------------- reordering

TEST_F(ModelEdit, MovingAGraphicObjectForward) {
  TQWMBSObject m(nullptr);
  for (int32_t i = 0; i < 7; ++i) AddGO(m, "G" + std::to_string(i));
  // One object refers to every index below its own and to -1, so the refs after the move show the
  // whole index mapping at once.
  GO(m, 6)->refs = {0, 1, 2, 3, 4, 5, -1};
  std::vector<TBody*> bodies;
  for (int32_t i = 0; i < 7; ++i) {
    bodies.push_back(&AddBody(m, "B" + std::to_string(i)));
    bodies.back()->SetGOIndex(i);
  }
  m.SceneIndex = 2;
  // The order of calls is fixed: AcceptExchange is asked while the object is still at its old
  // place, then the list is moved, then DoExchange gets the object from its new place. Both calls
  // take the new index before the old one.
  EXPECT_TRUE(m.AcceptExchange(GO(m, 2), 5, 2));
  m.GOList.Move(2, 5);
  m.DoExchange(m.GOList.GetItem(5), 5, 2);
  // Moving 2 to 5 maps 2 to 5 and lowers 3, 4 and 5 by one. Indices outside that range, here 0, 1
  // and 6, and the value -1 stay.
  EXPECT_EQ(GO(m, 6)->refs, (std::vector<int32_t>{0, 1, 5, 2, 3, 4, -1}));
  EXPECT_EQ(m.SceneIndex, 5);
  const std::vector<int32_t> images{0, 1, 5, 2, 3, 4, 6};
  for (size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(bodies[i]->fGoIndex, images[i]) << i;
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(m.GOList.GetItem(i)->fIndex, i);
}

// The rule being kept is that an object stands after every object it refers to. A move is refused
// if it would bring the moved object, or one shifted by the move, to the wrong side of a
// reference.
TEST_F(ModelEdit, MovesThatBreakTheOrderOfReferencesAreRefused) {
  TQWMBSObject m(nullptr);
  for (int32_t i = 0; i < 6; ++i) AddGO(m, "G" + std::to_string(i));
  GO(m, 3)->refs = {2};
  GO(m, 4)->refs = {1};
  TBody& b = AddBody(m, "B");
  struct Case {
    int32_t from, to;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {2, 5, false},  // object 3 refers to 2
      {2, 2, true},
      {1, 3, true},   // object 4 refers to 1, but stays after it
      {1, 4, false},
      {3, 1, false},  // object 3 would come before the object it refers to
      {3, 3, true},
      {4, 2, true},
      {4, 1, false},
  };
  // Nothing is moved in this loop, so each case is judged against the same starting order. For
  // 1->4, object 4 would slide down to 3 and stand before the object it refers to, while 1->3
  // leaves it at 4.
  for (const Case& c : cases)
    EXPECT_EQ(m.AcceptExchange(GO(m, c.from), c.to, c.from), c.accepted) << c.from << "->" << c.to;
  // A body takes no part in the order of references, so its move is accepted without a look at the
  // graphic objects.
  EXPECT_TRUE(m.AcceptExchange(&b, 0, 5));
}

// Moving back shifts the objects in between the other way: 3 becomes 1, while 1 and 2 become 2 and
// 3. Index 0 lies below the range and keeps its value.
TEST_F(ModelEdit, MovingAGraphicObjectBack) {
  TQWMBSObject m(nullptr);
  for (int32_t i = 0; i < 5; ++i) AddGO(m, "G" + std::to_string(i));
  GO(m, 4)->refs = {0, 1, 2, 3};
  ASSERT_TRUE(m.AcceptExchange(GO(m, 3), 1, 3));
  m.GOList.Move(3, 1);
  m.DoExchange(m.GOList.GetItem(1), 1, 3);
  EXPECT_EQ(GO(m, 4)->refs, (std::vector<int32_t>{0, 2, 3, 1}));
}

// ---------------------------------------------------------------- identifier scan

struct ScanModel {
  // The model holds the elements, so the raw pointers below are valid only as long as this struct
  // lives.
  TQWMBSObject m{nullptr};
  TBody* a = nullptr;
  TBFrc* usesA = nullptr;
  TBFrc* usesB = nullptr;
  TLFrc* usesBoth = nullptr;
  ScanModel() {
    m.IdentifierList->AddIdentifier("a", -3.0, true, posLast, "");
    m.IdentifierList->AddIdentifier("b", 2.0, true, posLast, "");
    a = &AddBody(m, "A");
    usesA = &AddLink<TBFrc>(m, m.BFrcList, "UsesA", a, BaseBody.get());
    usesB = &AddLink<TBFrc>(m, m.BFrcList, "UsesB", a, BaseBody.get());
    usesBoth = &AddLink<TLFrc>(m, m.LFrcList, "UsesBoth", a, BaseBody.get());
    // "a" is used by UsesA and UsesBoth, "b" by UsesB and UsesBoth. The counts expected by the
    // tests follow from this spread, so a change here has to be carried over to them.
    usesA->SetPointExpression(1, 1, "2*a");
    usesB->SetPointExpression(1, 2, "b");
    usesBoth->SetPointExpression(2, 3, "a+b");
  }
};

TEST_F(ModelEdit, DeletingAnIdentifierRecordsCopiesOfItsUsersOnly) {
  // a negative value stands in brackets; it is still a deletion
  for (double value : {-3.0, 4.0}) {
    // Each value gets a fresh model, because the replacement rewrites the expressions and leaves a
    // record behind.
    ScanModel s;
    s.m.IdentifierList->FindByName("a")->SetValue(value);
    std::string protocol;
    // Replacing a name by itself is a pure search. It returns the number of elements using the
    // name and leaves the answer for each element in its IdentFound flag.
    EXPECT_EQ(s.m.ReplaceIdentifiers("a", "a", nullptr, protocol), 2);
    EXPECT_TRUE(s.m.UndoList.Empty());  // a search records nothing
    EXPECT_TRUE(s.usesA->IdentFound);
    EXPECT_FALSE(s.usesB->IdentFound);
    EXPECT_TRUE(s.usesBoth->IdentFound);
    const std::string text = IdentValueText(value);
    // A numeric text in place of a new name is what makes the scan a deletion. The result is a
    // single record with a nested list of the elements that were changed, so one undo step covers
    // them all.
    s.m.ReplaceIdentifiers("a", text, nullptr, protocol);
    ASSERT_EQ(s.m.UndoList.Count(), 1) << value;
    TModifyItem* record = s.m.UndoList.GetItem(0);
    EXPECT_EQ(record->ModifyEvent, meIdentDelete);
    EXPECT_EQ(record->ControlName, "a");
    ASSERT_NE(record->MList, nullptr);
    ASSERT_EQ(record->MList->Count(), 2);
    // OldElement is a copy taken before the replacement: it still reads "2*a" while the live force
    // already holds the number. If the live element were recorded, the old expression would be
    // lost.
    auto* copy = dynamic_cast<TBFrc*>(record->MList->GetItem(0)->OldElement);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), "UsesA");
    EXPECT_EQ(copy->GetPointExpression(1, 1), "2*a");  // as it was
    EXPECT_EQ(s.usesA->GetPointExpression(1, 1), "2*" + text);
    EXPECT_EQ(record->MList->GetItem(1)->OldElement->GetName(), "UsesBoth");
  }
}

TEST_F(ModelEdit, RenamingAnIdentifierRecordsOneRename) {
  ScanModel s;
  TIdentifier* a = s.m.IdentifierList->FindByName("a");
  // ChangeName starts the scan of the model by itself. No call of ReplaceIdentifiers is needed for
  // "2*a" to become "2*len" and for the rename to be recorded.
  a->ChangeName("len");
  ASSERT_EQ(s.m.UndoList.Count(), 1);
  TModifyItem* record = s.m.UndoList.GetItem(0);
  EXPECT_EQ(record->ModifyEvent, meIdentRename);
  EXPECT_EQ(record->Text(), GetResText(1163) + " (a->len)");
  EXPECT_EQ(s.usesA->GetPointExpression(1, 1), "2*len");
  // The pointer is in use only during a scan and must be null again afterwards, or later changes
  // could end up in a finished record.
  EXPECT_EQ(s.m.fUnDoPtr, nullptr);
  // the same name in other letter case is a search, not a rename
  std::string protocol;
  s.m.ReplaceIdentifiers("len", "LEN", nullptr, protocol);
  EXPECT_EQ(s.m.UndoList.Count(), 1);
  // while an undo runs nothing is recorded
  s.m.UnDoProcess = true;
  s.m.ReplaceIdentifiers("len", "a", nullptr, protocol);
  EXPECT_EQ(s.m.UndoList.Count(), 1);
  // The flag suppresses only the record. The replacement itself still takes place, which an undo
  // of a rename depends on.
  EXPECT_EQ(s.usesA->GetPointExpression(1, 1), "2*a");
}

TEST_F(ModelEdit, ElementsDependingOnAnIdentifier) {
  ScanModel s;
  std::vector<TBasicElement*> touched;
  // The search covers one element type per call. UsesBoth also contains "b" but is a TLFrc, so it
  // is missing here and counted by the next call. The output list is optional.
  EXPECT_EQ(s.m.GetElementsDependingOnIdent(etBFrc, "b", true, &touched), 1);
  EXPECT_EQ(touched, (std::vector<TBasicElement*>{s.usesB}));
  EXPECT_EQ(s.m.GetElementsDependingOnIdent(etLFrc, "b", true, nullptr), 1);
  EXPECT_EQ(s.m.GetElementsDependingOnIdent(etBody, "b", true, nullptr), 0);
  EXPECT_TRUE(s.m.UndoList.Empty());
}

TEST_F(ModelEdit, SetIdentifierValue) {
  ScanModel s;
  EXPECT_TRUE(s.m.SetIdentifierValue("b", false, 7.5));
  EXPECT_DOUBLE_EQ(s.m.IdentifierList->FindByName("b")->GetValue(), 7.5);
  // An unknown name is reported by the return value.
  EXPECT_FALSE(s.m.SetIdentifierValue("nothing", true, 1.0));
}

// ---------------------------------------------------------------- cascades

TEST_F(ModelEdit, DeletingAReferenceBodyOfAVectorForce) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& r = AddBody(m, "R");
  auto& v = AddLink<TAFrc>(m, m.AFrcList, "V", &a, &r);
  v.SetBodyRef(&r);
  const int32_t handle = v.Body2Handle;
  m.BodyDeleteKeepHandle(&r);
  EXPECT_EQ(v.GetBodyRef(), BaseBody.get());
  EXPECT_EQ(v.fbody2, nullptr);
  EXPECT_EQ(v.Body2Handle, handle);
  EXPECT_EQ(v.fbody1, &a);
}

// ReplaceBody takes the new body first, then the old one, then an attribute that limits the
// replacement to elements carrying it, compared without letter case. "Plain" has no such attribute
// and is passed over by the first call.
TEST_F(ModelEdit, ReplaceBodyByAttribute) {
  TQWMBSObject m(nullptr);
  TBody& old = AddBody(m, "Old");
  TBody& fresh = AddBody(m, "New");
  TBody& other = AddBody(m, "Other");
  auto& tagged = AddLink<TBFrc>(m, m.BFrcList, "Tagged", &old, &old);
  auto& plain = AddLink<TBFrc>(m, m.BFrcList, "Plain", &other, &old);
  tagged.SetTAttribute("Wheel");
  tagged.SetAutoDetectionRefBody1(&old);
  m.ReplaceBody(&fresh, &old, "wheel");
  EXPECT_EQ(tagged.fbody1, &fresh);
  // Both ends pointed to the old body, so both are replaced. The handle and the auto-detection
  // reference have to follow, or they would still lead to the old body.
  EXPECT_EQ(tagged.fbody2, &fresh);
  EXPECT_EQ(tagged.Body2Handle, fresh.fHandle);
  EXPECT_EQ(tagged.fAutoDetectionRefBody1, &fresh);
  EXPECT_EQ(plain.fbody2, &old);
  m.ReplaceBody(&fresh, &old, "");
  EXPECT_EQ(plain.fbody2, &fresh);
  // Only pointers equal to the old body are replaced, so the end at the third body is untouched.
  EXPECT_EQ(plain.fbody1, &other);
}

TEST_F(ModelEdit, DestroyingAGraphicObject) {
  TQWMBSObject m(nullptr);
  for (int32_t i = 0; i < 6; ++i) AddGO(m, "G" + std::to_string(i));
  struct Case {
    int32_t scene, expected;
  };
  // With object 2 destroyed, a scene index of 5 drops to 4, the index 2 itself becomes -1, and
  // smaller values, -1 included, stay.
  for (const Case& c : std::vector<Case>{{5, 4}, {2, -1}, {1, 1}, {-1, -1}}) {
    m.SceneIndex = c.scene;
    m.OnDestroyGO(2);
    EXPECT_EQ(m.SceneIndex, c.expected) << c.scene;
  }
  TQWMBSObject n(nullptr);
  for (int32_t i = 0; i < 5; ++i) AddGO(n, "G" + std::to_string(i));
  GO(n, 4)->refs = {2, 3, 1};
  std::vector<int32_t> images{2, 3, 1, -1};
  std::vector<TBody*> bodies;
  for (int32_t image : images) {
    bodies.push_back(&AddBody(n, "B"));
    bodies.back()->SetGOIndex(image);
  }
  auto& f = AddLink<TBFrc>(n, n.BFrcList, "F", bodies[0], BaseBody.get());
  f.SetGOIndex(3);
  // The call only adjusts indices and does not take the object out of the list, which is why the
  // object with the refs is still found at index 4 below.
  n.OnDestroyGO(2);
  // Images 2, 3, 1 and -1 become -1, 2, 1 and -1. The force's image and the refs of other graphic
  // objects follow the same rule.
  const std::vector<int32_t> after{-1, 2, 1, -1};
  for (size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(bodies[i]->fGoIndex, after[i]) << i;
  EXPECT_EQ(f.fGoIndex, 2);
  EXPECT_EQ(GO(n, 4)->refs, (std::vector<int32_t>{-1, 2, 1}));
  // -1 means no object. Treated as a real index, it would lower every image above it, and body 1
  // would drop from 2 to 1.
  n.OnDestroyGO(-1);  // nothing
  EXPECT_EQ(bodies[1]->fGoIndex, 2);
}

TEST_F(ModelEdit, GraphicObjectsAndCurvesReachTheContacts) {
  TQWMBSObject m(nullptr);
  for (const char* name : {"G0", "G1", "G2"}) AddGO(m, name);
  auto addContact = [&m](int32_t kind) -> TBasicContact* {
    auto c = std::make_unique<TContFrc>(&m);
    c->SetElementType(kind);
    // The contact data is fetched after SetElementType, since the kind decides its class. The raw
    // pointer stays valid after the move into the list, because only ownership changes and the
    // contact keeps its address.
    TBasicContact* data = c->CFrcData.get();
    m.CFrcList.Add(std::move(c));
    return data;
  };
  auto* before = dynamic_cast<TContZSphere*>(addContact(ckZSphere));
  auto* on = dynamic_cast<TContZPoints*>(addContact(ckZPoints));
  auto* onCurve = dynamic_cast<TContPointCurve*>(addContact(ckPointCurve));
  ASSERT_TRUE(before && on && onCurve);
  before->Surface.fPolyGOIndex = 0;
  on->Surface.fPolyGOIndex = 1;
  // The curves are told apart by address, so deleting the other one must leave the contact's
  // pointer alone.
  TQWCurve curve(&m), other(&m);
  onCurve->Curve = &curve;

  // the surface at the deleted image loses it, a surface after it moves down
  m.OnDestroyGO(1);
  EXPECT_EQ(before->Surface.fPolyGOIndex, 0);
  EXPECT_EQ(on->Surface.fPolyGOIndex, -1);
  m.OnDestroyGO(0);
  EXPECT_EQ(before->Surface.fPolyGOIndex, -1);

  m.OnDeleteCurve(&other);
  EXPECT_EQ(onCurve->Curve, &curve);
  m.OnDeleteCurve(nullptr);
  m.OnDeleteCurve(&curve);
  EXPECT_EQ(onCurve->Curve, nullptr);
}

// a joint of the model: a removable one is a cut six-coordinate joint, the
// kind that the tree adds by itself; the other one turns about an axis
TJoint& AddJoint(TQWMBSObject& m, const std::string& name, TBody* b1, TBody* b2, bool removable = false) {
  TJoint& j = AddLink<TJoint>(m, m.JointList, name, b1, b2);
  j.SetElementType(removable ? jk6Dof : jkRotat);
  if (removable) j.SetCutJoint(true);
  return j;
}

TEST_F(ModelEdit, ClearFictitiousRenumbersTheJointSequence) {
  // The sequence holds joint numbers counted from 1, in contrast to the list indices, which start
  // at 0.
  struct Case {
    std::vector<bool> removable;
    std::vector<int32_t> sequence, expected;
  };
  // In the first case joint 2 goes: {3, 1, 2} loses its 2, and the remaining 3 moves down to 2,
  // giving {2, 1}. In the third case joints 1 and 3 go, and the remaining 2 becomes 1.
  const std::vector<Case> cases = {
      {{false, true, false}, {3, 1, 2}, {2, 1}},
      {{false, true, false}, {2, 3, 1}, {2, 1}},
      {{true, false, true}, {3, 1, 2}, {1}},
      {{false, false}, {2, 1}, {2, 1}},
  };
  for (const Case& c : cases) {
    TQWMBSObject m(nullptr);
    TBody& a = AddBody(m, "A");
    std::vector<TJoint*> kept;
    for (bool r : c.removable) {
      TJoint& j = AddJoint(m, "J", &a, BaseBody.get(), r);
      // Checks that AddJoint really built the kind asked for. Otherwise a case could pass without
      // any joint being removed.
      ASSERT_EQ(j.CanRemoveJoint(), r);
      if (!r) kept.push_back(&j);
    }
    m.OnJointListChanged(false, false);
    // Set after the list change has been announced, so that ClearFictitious starts from exactly
    // the order given by the case.
    m.JointSequence = c.sequence;
    m.ClearFictitious();
    EXPECT_EQ(m.JointSequence, c.expected);
    ASSERT_EQ(m.JointList.Count(), static_cast<int32_t>(kept.size()));
    // The surviving joints are the same objects in their old list order. The sequence does not
    // reorder the list.
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(m.JointList[static_cast<int32_t>(i)], kept[i]);
    EXPECT_EQ(m.fFullJointList.size(), kept.size());
  }
}

TEST_F(ModelEdit, ClearExternalRemovesJointsWithoutBothBodies) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TJoint& j1 = AddJoint(m, "J1", &a, BaseBody.get());
  // The missing second body is what makes this joint go. It stands between two complete ones, so
  // its removal has to close a gap in the list.
  AddJoint(m, "J2", &a, nullptr);
  TJoint& j3 = AddJoint(m, "J3", &a, BaseBody.get());
  m.OnJointListChanged(false, false);
  m.ClearExternal();
  ASSERT_EQ(m.JointList.Count(), 2);
  EXPECT_EQ(m.JointList[0], &j1);
  EXPECT_EQ(m.JointList[1], &j3);
  // the joints after the removed one take its coordinate
  EXPECT_EQ(j1.OfsetIndex, 0);
  // A joint turning about an axis has one coordinate. With J2 still counted, J3 would start at 2.
  EXPECT_EQ(j3.OfsetIndex, 1);
}

TEST_F(ModelEdit, SetGOtoBody) {
  TQWMBSObject m(nullptr);
  AddGO(m, "G0");
  AddGO(m, "G1");
  TBody& b = AddBody(m, "Arm");
  struct Case {
    const char* text;
    const char* body;
    bool ok;
  };
  // The text must be a whole number from 0 to 1, as there are two graphic objects. Even -1, which
  // a body uses for no image, is refused. The body name is matched without letter case.
  for (const Case& c : std::vector<Case>{{"1.5", "Arm", false},
                                         {"-1", "Arm", false},
                                         {"2", "Arm", false},
                                         {"x", "Arm", false},
                                         {"1", "Nobody", false},
                                         {"1", "arm", true},
                                         {"0", "Arm", true}}) {
    const int32_t before = b.fGoIndex;
    EXPECT_EQ(m.SetGOtoBody(c.text, c.body), c.ok) << c.text << " " << c.body;
    if (!c.ok) {
      // A refused call must leave the old image in place. The value is read anew in each round,
      // because an accepted case changes it.
      EXPECT_EQ(b.fGoIndex, before);
    }
  }
  EXPECT_EQ(b.fGoIndex, 0);
}

TEST_F(ModelEdit, AddFromDropCopiesTheFirstBodyAndImage) {
  TQWMBSObject m(nullptr), dropped(nullptr);
  AddBody(m, "Wheel");
  AddGO(m, "G0");
  TBody& src = AddBody(dropped, "Wheel");
  TTestGO& image = AddGO(dropped, "Image");
  image.hi = {1, 2, 3};
  src.SetGOIndex(0);
  m.AddFromDrop(&dropped, {1.0, 2.0, 3.0});
  ASSERT_EQ(m.BodyList.Count(), 2);
  TBody* b = m.BodyList[1];
  // "Wheel" is already taken in the receiving model, so the copy gets a number appended. Its image
  // is given the same new name instead of keeping "Image".
  EXPECT_EQ(b->GetName(), "Wheel1");
  ASSERT_EQ(m.GOList.Count(), 2);
  EXPECT_EQ(GO(m, 1)->GetName(), "Wheel1");
  EXPECT_EQ(GO(m, 1)->hi.z, 3.0);
  // The body's image was 0 in the dropped model. The copy comes after G0, so the index has to be
  // adjusted to 1.
  EXPECT_EQ(b->fGoIndex, 1);
  EXPECT_EQ(dropped.BodyList.Count(), 1);  // the source keeps its own
  TQWMBSObject empty(nullptr);
  // A dropped model without bodies adds nothing and must not fail on the missing first element.
  m.AddFromDrop(&empty, {0, 0, 0});
  EXPECT_EQ(m.BodyList.Count(), 2);
}

// ---------------------------------------------------------------- scene helpers

TEST_F(ModelEdit, ObjectSizeIsTheDiagonalOfAllImages) {
  TQWMBSObject m(nullptr);
  EXPECT_DOUBLE_EQ(m.CalcObjectSize(), 1.0);  // an empty scene
  TTestGO& a = AddGO(m, "A");
  // A single point has a diagonal of zero. The size falls back to 1, as for an empty scene, so
  // that it is never zero here.
  EXPECT_DOUBLE_EQ(m.CalcObjectSize(), 1.0);  // a point
  a.lo = {-1, 0, 0};
  a.hi = {1, 2, 0};
  TTestGO& b = AddGO(m, "B");
  b.lo = {0, 0, -1};
  b.hi = {0, 0, 3};
  // The box around both images runs from (-1, 0, -1) to (1, 2, 3). Its sides are 2, 2 and 4, and
  // its diagonal is the root of 24, about 4.9.
  EXPECT_DOUBLE_EQ(m.CalcObjectSize(), std::sqrt(2.0 * 2.0 + 2.0 * 2.0 + 4.0 * 4.0));
  EXPECT_FALSE(m.CanComputeEdges());
  b.edgesWanted = true;
  EXPECT_TRUE(m.CanComputeEdges());
  m.ComputeEdges();
  // Computing the edges settles the request, so a second check finds nothing left to do.
  EXPECT_FALSE(m.CanComputeEdges());
}

TEST_F(ModelEdit, DragTypeByFileName) {
  struct Case {
    const char* name;
    TObjectDragType type;
  };
  // Blanks around the name and letter case do not matter, but the whole name with its extension
  // must match: "gears2.dat" counts as a simple element.
  for (const Case& c : std::vector<Case>{{"gears2.qwd", odtGears2},
                                         {" Gears2Int.QWD ", odtGearsInt2},
                                         {"gears2cone.qwd", odtGearsCone2},
                                         {"gears2cone_1.qwd", odtGearsCone2_1},
                                         {"GEARS2CONE_2.qwd", odtGearsCone2_2},
                                         {"gearsingle.qwd", odtGearSingle},
                                         {"gears2.dat", odtSimpleElement},
                                         {"", odtSimpleElement}})
    EXPECT_EQ(TQWCustomObject::GetDragType(c.name), c.type) << c.name;
}

TEST_F(ModelEdit, AssignBasicAndNormals) {
  TQWMBSObject m(nullptr), src(nullptr);
  // The components are expressions, not numbers. They are copied as text, so "g" remains a name in
  // the receiving model.
  src.Gravitation = {"0", "g", "-9.81"};
  src.SetObjectSize(4.0);
  m.AssignBasic(&src);
  EXPECT_EQ(m.Gravitation, src.Gravitation);
  EXPECT_DOUBLE_EQ(m.fObjectSize, 4.0);
  m.SetComputeNormals(false);
  EXPECT_FALSE(m.fComputeNormals);
  // a top-level model is kept as a copy of its basic data
  TModifyItem record(meElement, nullptr, &src);
  auto* copy = dynamic_cast<TQWMBSObject*>(record.OldElement);
  ASSERT_NE(copy, nullptr);
  // The copy must be a separate object, so that later changes of the model do not alter what the
  // record has kept.
  EXPECT_NE(copy, &src);
  EXPECT_EQ(copy->Gravitation, src.Gravitation);
}

}  // namespace
}  // namespace qw
