// Undo records: their texts, what they own and free, and the re-linking of
// bodies and graphic objects when a deletion is undone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/linear_force.h"
#include "model/forces/vector_force.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/undo.h"
#include "tests/model/edit_test_util.h"

namespace qw {
namespace QW_UNIT {

using test::AddBody;
using test::AddGO;
using test::AddLink;
using test::TCountedBody;

// The rule behind most of these tests is ownership. A deletion record keeps the removed element
// alive for undo and frees it only if the model does not hold it again, and a change record owns a
// copy of the element's old state.
class Undo : public test::EditFixture {};

// ---------------------------------------------------------------- texts

TEST_F(Undo, RecordTextsOfEveryKind) {
  TQWMBSObject m(nullptr);
  TBody& b = AddBody(m, "Arm");
  TIdentifier* id = nullptr;
  m.IdentifierList->AddIdentifier("len", 2.5, true, posLast, "length");
  id = m.IdentifierList->FindByName("len");
  ASSERT_NE(id, nullptr);

  TModifyItem add(meAdd, nullptr, &b);
  EXPECT_EQ(add.Text(), GetResText(1131) + ": Arm");
  TModifyItem changed(meElement, nullptr, &b);
  changed.cHint = "mass \"2\"";
  EXPECT_EQ(changed.Text(), GetResText(1133) + ": Arm (mass \"2\")");
  // The cast picks the constructor for elements, since a bare nullptr would fit an identifier as
  // well. A list record has its sub-list from the start and shows its operation name alone.
  TModifyItem list(meList, nullptr, static_cast<TBasicElement*>(nullptr));
  list.OperationName = "Paste";
  EXPECT_EQ(list.Text(), "Paste");
  ASSERT_NE(list.MList, nullptr);

  // an identifier record keeps name, expression and comment
  TModifyItem renamed(meIdentRename, nullptr, id);
  // The control fields are put to a second use for identifiers: the name goes into ControlName and
  // the comment into ControlParentName.
  EXPECT_EQ(renamed.ControlName, "len");
  EXPECT_EQ(renamed.ControlParentName, "length");
  renamed.cHint = "l";
  // The hint stands to the left of the arrow, and the name the identifier had when the record was
  // made stands to the right.
  EXPECT_EQ(renamed.Text(), GetResText(1163) + " (l->len)");
  TModifyItem deleted(meIdentDelete, nullptr, id);
  EXPECT_EQ(deleted.Text(), GetResText(1162) + " (len=2.5)");
  EXPECT_NE(deleted.MList, nullptr);

  // a control gives its names
  TModifyControl edit{"edMass", "pnBody"};
  TModifyItem viaControl(meElement, &edit, &b);
  EXPECT_EQ(viaControl.ControlName, "edMass");
  EXPECT_EQ(viaControl.ControlParentName, "pnBody");
  // The comparisons above take their expected texts from the same table, so they would also pass
  // with empty entries. This makes sure the entries have words in them.
  for (int32_t n : {1131, 1132, 1133, 1162, 1163, 1165}) EXPECT_FALSE(GetResText(n).empty()) << n;
}

TEST_F(Undo, LongTextIsCutTo110Characters) {
  TModifyItem item(meList, nullptr, static_cast<TBasicElement*>(nullptr));
  const std::string name(200, 'x');
  item.OperationName = name;
  // The three dots come on top of the 110 characters, and a text of exactly 110 is left whole.
  EXPECT_EQ(item.Text(), name.substr(0, 110) + "...");
  item.OperationName = name.substr(0, 110);
  EXPECT_EQ(item.Text(), name.substr(0, 110));
  // a cut never splits a character
  item.OperationName = std::string(109, 'x') + "\xC3\xA9" + "yyy";
  EXPECT_EQ(item.Text(), std::string(109, 'x') + "...");
}

// ---------------------------------------------------------------- ownership

TEST_F(Undo, DeletedElementIsFreedOnceAndClearedInOtherRecords) {
  TQWMBSObject m(nullptr);
  TCountedBody& b = AddBody<TCountedBody>(m, "B");
  // The counter is static and lasts from one test to the next, so it is set to zero before the
  // part that is measured.
  TCountedBody::Freed = 0;
  m.UndoList.Add(std::make_unique<TModifyItem>(meAdd, nullptr, &b));
  m.UndoList.Add(std::make_unique<TModifyItem>(meDelete, nullptr, &b));
  TModifyItem* added = m.UndoList.GetItem(0);
  EXPECT_EQ(m.UndoList.GetItem(1)->OldIndex, 0);
  // the body leaves the model; the records now hold it
  m.BodyList.Extract(&b).release();
  m.OnBodyListChanged(false, false);
  EXPECT_TRUE(added->ElementPresented(&b));
  // Removing the deletion record frees the body and clears the pointer in the add record. Without
  // that clearing, Clear below would meet a freed body.
  m.UndoList.Delete(1);
  EXPECT_EQ(TCountedBody::Freed, 1);
  EXPECT_EQ(added->OldElement, nullptr);
  m.UndoList.Clear();
  EXPECT_EQ(TCountedBody::Freed, 1);
}

// The body never leaves the model here. Records of its deletion, alone or inside a compound one,
// must then free nothing, or the model would free the body a second time.
TEST_F(Undo, ElementBackInTheModelSurvivesItsRecords) {
  TCountedBody::Freed = 0;
  {
    TQWMBSObject m(nullptr);
    TCountedBody& b = AddBody<TCountedBody>(m, "B");
    auto compound = std::make_unique<TModifyItem>(meList, nullptr, static_cast<TBasicElement*>(nullptr));
    compound->AddToList(meDelete, &b, nullptr);
    compound->AddToList(meAdd, &b, nullptr);
    m.UndoList.Add(std::move(compound));
    m.UndoList.Add(std::make_unique<TModifyItem>(meDelete, nullptr, &b));
    EXPECT_TRUE(m.UndoList.GetItem(0)->ElementPresented(&b));
    m.UndoList.Clear();
    EXPECT_EQ(TCountedBody::Freed, 0);
    EXPECT_EQ(m.BodyList.Count(), 1);
  }
  EXPECT_EQ(TCountedBody::Freed, 1);  // freed once, by its model
}

TEST_F(Undo, SubRecordsFreeASharedElementOnce) {
  TQWMBSObject m(nullptr);
  TCountedBody& b = AddBody<TCountedBody>(m, "B");
  TCountedBody::Freed = 0;
  TModifyItem compound(meList, nullptr, static_cast<TBasicElement*>(nullptr));
  compound.AddToList(meAdd, &b, nullptr);
  compound.AddToList(meDelete, &b, nullptr);
  m.BodyList.Extract(&b).release();
  m.OnBodyListChanged(false, false);
  compound.ElementToNil(nullptr);  // nothing happens
  EXPECT_TRUE(compound.ElementPresented(&b));
  // The sub-record of the deletion goes and frees the body, and the remaining sub-record must
  // forget it too. Hence the compound record no longer finds it.
  compound.MList->Delete(1);
  EXPECT_EQ(TCountedBody::Freed, 1);
  EXPECT_FALSE(compound.ElementPresented(&b));
}

// The copy is what undo goes back to, so later changes of the body must not reach it. It has the
// same class and handle as the body, but it is the record's own and is freed with it.
TEST_F(Undo, ChangeRecordOwnsACopyWithTheSameHandle) {
  TQWMBSObject m(nullptr);
  TCountedBody& b = AddBody<TCountedBody>(m, "B");
  b.SetComments("before");
  TCountedBody::Freed = 0;
  {
    TModifyItem item(meElement, nullptr, &b);
    ASSERT_NE(item.OldElement, nullptr);
    EXPECT_NE(item.OldElement, &b);
    EXPECT_TRUE(item.OwnsOldElement());
    EXPECT_EQ(item.OldElement->fHandle, b.fHandle);
    EXPECT_EQ(item.OldElement->GetComments(), "before");
    EXPECT_EQ(typeid(*item.OldElement), typeid(TCountedBody));
    b.SetComments("after");
    EXPECT_EQ(item.OldElement->GetComments(), "before");
  }
  EXPECT_EQ(TCountedBody::Freed, 1);  // the copy
  EXPECT_EQ(m.BodyList.Count(), 1);
}

TEST_F(Undo, GraphicObjectCopyLosesItsPlace) {
  TQWMBSObject m(nullptr);
  test::TTestGO& g = AddGO(m, "G0");
  TModifyItem item(meElement, nullptr, &g);
  auto* copy = dynamic_cast<test::TTestGO*>(item.OldElement);
  ASSERT_NE(copy, nullptr);
  // A graphic object's index is its place in the model's list. The copy is not in that list and
  // gets -1, while the original keeps its place.
  EXPECT_EQ(copy->fIndex, -1);
  EXPECT_EQ(g.fIndex, 0);
}

// The answer is true only for a change record with a neighbour on each side, where the record just
// before is an add of an element with the same handle. The first row meets this; each other row
// breaks one condition, the final one by having no element.
TEST_F(Undo, IncrementWantsAnAddBeforeOfTheSameHandle) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  auto list = [&](std::vector<std::pair<TModifyEvent, TBody*>> items) {
    auto l = std::make_unique<TUNDOList>();
    for (auto& [kind, body] : items) l->Add(std::make_unique<TModifyItem>(kind, nullptr, body));
    return l;
  };
  struct Case {
    std::vector<std::pair<TModifyEvent, TBody*>> items;
    int32_t index;
    bool expected;
  };
  const std::vector<Case> cases = {
      {{{meAdd, &a}, {meElement, &a}, {meElement, &b}}, 1, true},
      {{{meAdd, &a}, {meElement, &b}, {meElement, &b}}, 1, false},   // other handle
      {{{meDelete, &a}, {meElement, &a}, {meElement, &b}}, 1, false},  // not an add before
      {{{meAdd, &a}, {meElement, &a}}, 1, false},                    // the last record
      {{{meAdd, &a}, {meElement, &a}, {meElement, &b}}, 0, false},   // no record before
      {{{meAdd, &a}, {meElement, nullptr}, {meElement, &b}}, 1, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    auto l = list(cases[i].items);
    EXPECT_EQ(l->Increment(cases[i].index), cases[i].expected) << "case " << i;
  }
  m.UndoList.Clear();
}

// ---------------------------------------------------------------- bodies

TEST_F(Undo, LinkCodesOfABody) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  auto& j = AddLink<TBFrc>(m, m.BFrcList, "F7", &a, BaseBody.get());
  auto& f = AddLink<TLFrc>(m, m.LFrcList, "F12", &b, &a);
  auto& v = AddLink<TAFrc>(m, m.AFrcList, "V", &b, ExternalBody.get());
  // The handles are set by hand so that the codes below can be written out as numbers.
  j.fHandle = 7;
  f.fHandle = 12;
  v.fHandle = 30;
  v.SetBodyRef(&a);
  v.SetAutoDetectionRefBody2(&a);
  std::vector<int32_t> codes;
  m.BodyConnectionHandles(&a, codes);
  // A code is the link's handle plus a multiple of 10000000 that depends on how the link uses the
  // body: 7 for F7, which has A as body 1, and 10000012 for F12, which has it as body 2. V refers
  // to A in two ways and so gives two codes.
  EXPECT_EQ(codes, (std::vector<int32_t>{7, 10000012, 30000030, 40000030}));
  // the external body as body 2 is no link of it
  codes.clear();
  m.BodyConnectionHandles(ExternalBody.get(), codes);
  EXPECT_TRUE(codes.empty());
}

TEST_F(Undo, BodyDeletionUndoneAndRedoneKeepsTheModelText) {
  TQWMBSObject m(nullptr);
  m.SetName("Links");
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  AddBody(m, "C");
  auto& spring = AddLink<TBFrc>(m, m.BFrcList, "Spring", &a, &b);
  auto& lin = AddLink<TLFrc>(m, m.LFrcList, "Lin", &b, BaseBody.get());
  auto& vec = AddLink<TAFrc>(m, m.AFrcList, "Vec", &a, BaseBody.get());
  vec.SetBodyRef(&b);
  spring.SetAutoDetectionRefBody1(&b);
  const std::string before = m.SaveToString();

  auto deleteBody = [&](TBody* body) {
    // The record has to be made before the links are cut, because it takes down the body's index
    // and the codes of its links. After StartBodyDeleting the links would no longer name the body.
    m.UndoList.Add(std::make_unique<TModifyItem>(meDelete, nullptr, body));
    m.StartBodyDeleting(body, true);
    m.BodyList.Extract(body).release();
    m.OnBodyListChanged(false, false);
    return m.UndoList.Last();
  };
  TModifyItem* record = deleteBody(&b);
  EXPECT_EQ(record->OldIndex, 1);
  EXPECT_EQ(spring.fbody2, nullptr);
  // The pointer is cleared but the handle remains, so the link still knows which body it lost.
  EXPECT_EQ(spring.Body2Handle, b.fHandle);  // the handle stays for undo
  EXPECT_EQ(spring.fAutoDetectionRefBody1, nullptr);
  EXPECT_EQ(lin.fbody1, nullptr);
  // A lost reference body falls back to the base body and does not become empty.
  EXPECT_EQ(vec.GetBodyRef(), BaseBody.get());
  const std::string deleted = m.SaveToString();
  EXPECT_NE(deleted, before);

  // undo: the body goes back to its place and takes its links again
  m.UnDoProcess = true;
  // The model takes ownership of the same object again, so the reference b is good throughout. Its
  // old index puts it back between A and C, which the comparison of the whole text needs.
  m.BodyList.Insert(record->OldIndex, std::unique_ptr<TBody>(&b));
  m.OnBodyListChanged(false, false);
  // The codes stored in the record tell which links to restore and in which role. The checks below
  // cover body 1, body 2, the reference body and a detection reference.
  m.RestoreBodyConnectionByHandles(&b, record->DataArray);
  m.UnDoProcess = false;
  EXPECT_EQ(m.SaveToString(), before);
  EXPECT_EQ(spring.fbody2, &b);
  EXPECT_EQ(spring.fAutoDetectionRefBody1, &b);
  EXPECT_EQ(lin.fbody1, &b);
  EXPECT_EQ(vec.GetBodyRef(), &b);

  // redo: the same deletion again
  m.UndoList.Clear();
  deleteBody(&b);
  EXPECT_EQ(m.SaveToString(), deleted);
  m.UndoList.Clear();  // the body is not in the model: freed here
  EXPECT_EQ(m.BodyList.Count(), 2);
}

// The link touches B only through the connection point. Deleting B leaves body 2 on the external
// body in both calls, and the point is let go only when detaching is asked for.
TEST_F(Undo, BodyTwoOnTheExternalBodyStays) {
  TQWMBSObject m(nullptr);
  TBody& a = AddBody(m, "A");
  TBody& b = AddBody(m, "B");
  auto& f = AddLink<TBFrc>(m, m.BFrcList, "F", &a, ExternalBody.get());
  auto point = std::make_unique<TQW3dOrientedPoint>(&m);
  point->SetParent(&b);
  f.SetExtConnectionPoint(point.get());
  m.StartBodyDeleting(&b, false);
  EXPECT_EQ(f.fbody2, ExternalBody.get());
  EXPECT_EQ(f.fExtConnectionPoint, point.get());  // kept without detach
  m.StartBodyDeleting(&b, true);
  EXPECT_EQ(f.fbody2, ExternalBody.get());
  EXPECT_EQ(f.fExtConnectionPoint, nullptr);
  EXPECT_EQ(f.fbody1, &a);
}

// The base body and bodies of the model itself are kept even when forced; the external body is
// kept unless forced. An empty or foreign reference is looked up by handle in the search model,
// and becomes empty if the handle is not found there.
TEST_F(Undo, CorrectBodyCases) {
  TQWMBSObject m(nullptr), search(nullptr);
  TBody& own = AddBody(m, "Own");
  TBody& other = AddBody(search, "Other");
  TBody& lost = AddBody(search, "Lost");  // stands for a freed body of the same handle
  struct Case {
    const char* what;
    TBody* ref;
    bool force;
    int32_t handle;
    TBody* expected;
  };
  const std::vector<Case> cases = {
      {"base body", BaseBody.get(), true, other.fHandle, BaseBody.get()},
      {"own body", &own, true, other.fHandle, &own},
      {"external", ExternalBody.get(), false, other.fHandle, ExternalBody.get()},
      {"external forced", ExternalBody.get(), true, other.fHandle, &other},
      {"none without handle", nullptr, false, -2, nullptr},
      {"none by handle", nullptr, false, other.fHandle, &other},
      {"stale body", &lost, false, other.fHandle, &other},
      {"handle not found", nullptr, false, 999999, nullptr},
  };
  for (const Case& c : cases) {
    TBody* ref = c.ref;
    m.CorrectBody(&search, ref, c.force, c.handle);
    EXPECT_EQ(ref, c.expected) << c.what;
  }
  // an element takes each of its bodies from the search model
  auto& v = AddLink<TAFrc>(m, m.AFrcList, "V", &own, &other);
  v.SetBodyRef(&other);
  // The fields are cleared directly and not through the setters, so the handles stay behind and
  // the bodies can be found by them.
  v.fbody2 = nullptr;
  v.FBodyRef = nullptr;
  m.CorrectBiLinkElement(&search, &v);
  EXPECT_EQ(v.fbody1, &own);
  EXPECT_EQ(v.fbody2, &other);
  EXPECT_EQ(v.GetBodyRef(), &other);
}

// ---------------------------------------------------------------- graphic objects

TEST_F(Undo, GraphicObjectDeletionUndone) {
  TQWMBSObject m(nullptr);
  for (int32_t i = 0; i < 5; ++i) AddGO(m, "G" + std::to_string(i));
  auto* g4 = dynamic_cast<test::TTestGO*>(m.GOList.GetItem(4));
  // The references are indices into the object list, so they must be renumbered when an object
  // leaves it and again when it returns.
  g4->refs = {2, 3, 1};
  m.SceneIndex = 2;
  TBody& showsDeleted = AddBody(m, "D");
  TBody& shows2 = AddBody(m, "B2");  // shows the deleted object
  TBody& shows3 = AddBody(m, "B3");
  TBody& shows4 = AddBody(m, "B4");
  showsDeleted.SetBodyType(bdGeneral);
  showsDeleted.BodyData->FAutoInertia = true;
  showsDeleted.SetGOIndex(2);
  shows2.SetGOIndex(2);
  shows3.SetGOIndex(3);
  shows4.SetGOIndex(4);
  TCustomGraphicObject* go = m.GOList.GetItem(2);

  // Making the deletion record already changes the model: it notes who used the object, clears
  // those uses and moves the higher indices down. The object itself is taken out of the list only
  // afterwards.
  m.UndoList.Add(std::make_unique<TModifyItem>(meDelete, nullptr, go));
  TModifyItem* record = m.UndoList.Last();
  EXPECT_EQ(record->OldIndex, 2);
  // The record lists each user of the object: the model for its scene, G4 for its reference, then
  // the two bodies. The minus sign marks the body whose automatic inertia was on, which undo has
  // to switch on again.
  EXPECT_EQ(record->DataArray,
            (std::vector<int32_t>{m.fHandle, 1 * 1000000 + g4->fHandle, -showsDeleted.fHandle, shows2.fHandle}));
  // the model forgot index 2
  EXPECT_EQ(m.SceneIndex, -1);
  EXPECT_EQ(showsDeleted.fGoIndex, -1);
  EXPECT_FALSE(showsDeleted.BodyData->FAutoInertia);
  EXPECT_EQ(shows2.fGoIndex, -1);
  EXPECT_EQ(shows3.fGoIndex, 2);
  EXPECT_EQ(shows4.fGoIndex, 3);
  // Index 2 is gone and becomes -1, 3 moves down to 2, and 1 lies below the gap and stays.
  EXPECT_EQ(g4->refs, (std::vector<int32_t>{-1, 2, 1}));
  EXPECT_EQ(g4->fIndex, 3);
  m.GOList.Extract(go).release();
  EXPECT_EQ(m.GOList.Count(), 4);

  // undo
  m.GOList.Insert(record->OldIndex, std::unique_ptr<TCustomGraphicObject>(go));
  // Indices from 2 upwards move up again to make room, so shows3 goes from 2 back to 3, and the
  // users named in the record get index 2. In G4 the references go from -1, 2, 1 to 2, 3, 1.
  m.RestoreGOConnectionHandles(go, record->DataArray);
  EXPECT_EQ(m.SceneIndex, 2);
  EXPECT_EQ(showsDeleted.fGoIndex, 2);
  EXPECT_TRUE(showsDeleted.BodyData->FAutoInertia);
  EXPECT_EQ(shows2.fGoIndex, 2);
  EXPECT_EQ(shows3.fGoIndex, 3);
  EXPECT_EQ(shows4.fGoIndex, 4);
  EXPECT_EQ(g4->refs, (std::vector<int32_t>{2, 3, 1}));
  for (int32_t i = 0; i < m.GOList.Count(); ++i) EXPECT_EQ(m.GOList.GetItem(i)->fIndex, i);
  m.UndoList.Clear();
  EXPECT_EQ(m.GOList.Count(), 5);  // back in the model: not freed
}

TEST_F(Undo, SceneAfterTheRestoredObjectMovesOn) {
  TQWMBSObject m(nullptr);
  for (int32_t i = 0; i < 4; ++i) AddGO(m, "G" + std::to_string(i));
  // The scene is not the deleted object but one behind it, so undo has to bring it back by
  // shifting alone: 3 becomes 2 and then 3 again.
  m.SceneIndex = 3;
  TCustomGraphicObject* go = m.GOList.GetItem(1);
  TModifyItem record(meDelete, nullptr, go);
  EXPECT_EQ(m.SceneIndex, 2);
  m.GOList.Extract(go).release();
  m.GOList.Insert(1, std::unique_ptr<TCustomGraphicObject>(go));
  m.RestoreGOConnectionHandles(go, record.DataArray);
  EXPECT_EQ(m.SceneIndex, 3);
}

TEST_F(Undo, StoredImageIndicesComeBack) {
  TQWMBSObject m(nullptr);
  AddGO(m, "G0");
  AddGO(m, "G1");
  TBody& b = AddBody(m, "B");
  b.StoredGOIndex = 1;
  b.SetGOIndex(0);
  // The stored index wins over the one set since, so the body goes from object 0 to object 1.
  m.RestoreGOAssignment();
  EXPECT_EQ(b.fGoIndex, 1);
}

// ---------------------------------------------------------------- cursor

TEST_F(Undo, CursorQuestions) {
  TQWMBSObject m(nullptr);
  TBody& b = AddBody(m, "B");
  EXPECT_FALSE(m.UnDoExists());
  EXPECT_FALSE(m.ReDoExists());
  for (int32_t i = 0; i < 3; ++i) m.UndoList.Add(std::make_unique<TModifyItem>(meElement, nullptr, &b));
  EXPECT_TRUE(m.UnDoExists());  // no current record
  m.SetUnDoPtr(m.UndoList.GetItem(0));
  // With the cursor on the first record there is nothing further back, but the records after it
  // can be redone. When the previous operation is 1, the first record itself can be undone.
  EXPECT_FALSE(m.UnDoExists());
  EXPECT_TRUE(m.ReDoExists());
  m.PreviousUnDoOperation = 1;
  EXPECT_TRUE(m.UnDoExists());
  m.SetUnDoPtr(nullptr);
  // Clearing the cursor also resets the direction of the last operation.
  EXPECT_EQ(m.PreviousUnDoOperation, 0);

  struct Case {
    bool backward;
    int32_t previous, index, expected;
  };
  // The index moves only when the new step has the same direction as the last one: backward after
  // -1 goes from 2 to 1, forward after 1 from 1 to 2. After a turn the same record is used again.
  // In the last row 3 is one past the three records.
  for (const Case& c : std::vector<Case>{{true, -1, 2, 1}, {true, 1, 2, 2}, {false, 1, 1, 2}, {false, -1, 1, 1},
                                         {false, 0, 2, 2}, {false, 1, 2, 3}}) {
    m.PreviousUnDoOperation = c.previous;
    int32_t index = c.index;
    m.CurrentUnDoIndex(c.backward, index);
    EXPECT_EQ(index, c.expected);
    EXPECT_EQ(m.fUnDoPtr, m.UndoList.GetItem(c.expected));
  }
}

}  // namespace
}  // namespace qw
