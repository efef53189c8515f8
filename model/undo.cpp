/*
 * Builds, links and frees the records that let a change to a model be undone. A new record first
 * decides in TakeElement whether to hold the live element or an owned copy, then notes the list
 * index and reference codes a deletion needs. Records and lists form a tree: fList points from a
 * record to its list, fOwnerItem from a list to the record above it. That tree matters on
 * destruction, because several records may point at one live element, so whichever frees it must
 * first clear the pointer in the others.
 */
#include "model/undo.h"

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "model/bodies/body.h"
#include "model/custom_object.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"

namespace qw {

namespace {

// reaches the protected maker of an element's class
struct TSameClassMaker : TBasicElement {
  static std::unique_ptr<TBasicElement> Make(TBasicElement& element, TQWCustomObject* model) {
    // The member is named through the derived struct to pass the access check, yet the pointer has
    // the base class's type, so the call still dispatches virtually to the element's own maker.
    auto maker = &TSameClassMaker::CreateSameClass;
    return (element.*maker)(model);
  }
};

// a new instance of the element's class for model; null when the class
// makes another kind or none
std::unique_ptr<TBasicElement> MakeSameClass(TBasicElement& element, TQWCustomObject* model) {
  std::unique_ptr<TBasicElement> e = TSameClassMaker::Make(element, model);
  if (!e) return e;
  const TBasicElement& made = *e;
  // A class that merely inherits its maker would yield a base instance; the exact type comparison
  // rejects it, and the instance is freed on return.
  if (typeid(made) != typeid(element)) return nullptr;
  return e;
}

// text cut to n bytes without splitting a UTF-8 character
std::string CutUtf8(const std::string& text, size_t n) {
  // Besides skipping short texts, this guarantees that text[n], the first byte to be cut off,
  // exists for the loop below.
  if (text.size() <= n) return text;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  // With n = 110 and a two-byte character at bytes 109 and 110, byte 110 is a continuation byte,
  // so n drops to 109 and the whole character goes.
  return text.substr(0, n);
}

}  // namespace

std::unique_ptr<TBasicElement> MakeElementCopy(TBasicElement* element, TQWCustomObject* model) {
  if (!element) return nullptr;
  std::unique_ptr<TBasicElement> copy = MakeSameClass(*element, model);
  // The handle is copied too, so a copy can still be matched with its live element, as Increment
  // does.
  if (copy) copy->ElAssign(element, true);
  // ElAssign leaves a body's look to the target; the state to go back to holds it
  if (auto* b = dynamic_cast<TBody*>(copy.get()))
    if (auto* from = dynamic_cast<TBody*>(element)) {
      b->BodyVisible = from->BodyVisible;
      b->Wired = from->Wired;
    }
  return copy;
}

// ---------------------------------------------------------------- records

TModifyItem::TModifyItem(TModifyEvent AModifyEvent, const TModifyControl* AControl, TBasicElement* AElement)
    : ModifyEvent(AModifyEvent) {
  // Relies on ModifyEvent already being set by the initializer list, since the kind decides
  // between copy and live element.
  TakeElement(AElement);
  if (AControl) {
    ControlName = AControl->Name;
    ControlParentName = AControl->ParentName;
  }
  TQWCustomObject* owner = AElement ? AElement->fElOwner : nullptr;
  if (AModifyEvent == meDelete && AElement && owner) {
    // Asked of the live element while its owner still lists it; without an owner OldIndex stays -1
    // and no reference codes are gathered.
    OldIndex = owner->UndoIndexOf(AElement);
    if (auto* body = dynamic_cast<TBody*>(AElement)) {
      if (auto* m = dynamic_cast<TQWMBSObject*>(owner)) m->BodyConnectionHandles(body, DataArray);
    } else if (auto* go = dynamic_cast<TCustomGraphicObject*>(AElement)) {
      // the references are noted, then the model forgets the object's index
      owner->GOConnectionHandles(go, DataArray);
      owner->OnDestroyGO(OldIndex);
    }
  } else {
    if (AModifyEvent == meSubsystem)
      if (auto* m = dynamic_cast<TQWMBSObject*>(AElement)) m->CancelExternalConnections();
    if (AModifyEvent == meList || AModifyEvent == meIdentDelete) {
      MList = std::make_unique<TUNDOList>();
      // The link upwards lets ForgetFreed climb from a sub-record to the records above.
      MList->fOwnerItem = this;
    }
  }
}

// No element is held here, so OldElement stays null and the destructor has none to free.
TModifyItem::TModifyItem(TModifyEvent AModifyEvent, const TModifyControl* AControl, TIdentifier* AIdent)
    : ModifyEvent(AModifyEvent) {
  if (AIdent) {
    ControlName = AIdent->Name;
    cHint = AIdent->GetExpression();
    ControlParentName = AIdent->comment;
  }
  if (AControl) {
    ControlName = AControl->Name;
    ControlParentName = AControl->ParentName;
  }
  if (AModifyEvent == meList || AModifyEvent == meIdentDelete) {
    MList = std::make_unique<TUNDOList>();
    MList->fOwnerItem = this;
  }
}

void TModifyItem::TakeElement(TBasicElement* AElement) {
  if (!AElement) return;
  // Tested before the model case below, so a subsystem is always held live and never copied.
  if (ModifyEvent == meSubsystem) {
    OldElement = AElement;
    return;
  }
  auto* model = dynamic_cast<TQWCustomObject*>(AElement);
  // If the class cannot make its own kind, OldElement simply stays null here, whereas an ordinary
  // element raises an error.
  if (model && !model->fElOwner) {
    // a top-level model: a new instance of its class with the basic data
    std::unique_ptr<TBasicElement> copy = MakeSameClass(*AElement, nullptr);
    if (auto* m = dynamic_cast<TQWCustomObject*>(copy.get())) {
      m->AssignBasic(model);
      OldElement = copy.release();
      fOwnsCopy = true;
    }
    return;
  }
  // Depends on the order of TModifyEvent: meAdd (0) and meDelete (1) lie below meElement (2) and
  // keep the live element, as does meMove, excluded by name. A new kind placed after meElement
  // will copy.
  if (ModifyEvent >= meElement && ModifyEvent != meMove) {
    std::unique_ptr<TBasicElement> copy = MakeElementCopy(AElement, AElement->fElOwner);
    if (!copy) throw EQWError("no undo copy can be made of " + AElement->GetName());
    OldElement = copy.release();
    fOwnsCopy = true;
    // only a copy is prepared: a live element keeps its place
    if (AElement->fElOwner) AElement->fElOwner->CorrectUNDOCopy(OldElement);
  } else {
    OldElement = AElement;
  }
}

TModifyItem::~TModifyItem() {
  if (fOwnsCopy) {
    delete OldElement;
    // A meMove record is left out because its element still belongs to the model.
    OldElement = nullptr;
  } else if (OldElement && (ModifyEvent == meAdd || ModifyEvent == meDelete || ModifyEvent == meSubsystem)) {
    // a live element is freed only when its model no longer holds it
    if (TQWCustomObject* owner = OldElement->fElOwner) {
      owner->SafeUndoElementDelete(this);
    } else {
      // The pointer is cleared here and in the related records before the delete, so no later
      // record destructor frees the same element again.
      TBasicElement* e = OldElement;
      OldElement = nullptr;
      ForgetFreed(e);
      delete e;
    }
  }
  DataArray.clear();
  if (MList) {
    // the sub-records go one by one, the last first; an element freed by
    // one is forgotten by the rest
    while (MList->Count() > 0) MList->Delete(MList->Count() - 1);
    MList.reset();
  }
}

void TModifyItem::ForgetFreed(const TBasicElement* Element) {
  if (!Element) return;
  // The bound ends the climb even if the links between lists and records formed a loop.
  int32_t depth = 0;
  for (TUNDOList* l = fList; l && depth < 10000; ++depth) {
    // Clears downwards through all sub-records of this list; the loop then moves one level up.
    l->ElementToNil(Element);
    TModifyItem* owner = l->fOwnerItem;
    if (!owner) break;
    // The owning record is not in its own sub-list, and a topmost one may stand in no list at all,
    // so it is checked separately.
    if (owner->OldElement == Element && !owner->fOwnsCopy) owner->OldElement = nullptr;
    l = owner->fList;
  }
}

TModifyItem* TModifyItem::AddToList(TModifyEvent AModifyEvent, TBasicElement* AElement,
                                    const TModifyControl* AControl) {
  if (!MList) {
    MList = std::make_unique<TUNDOList>();
    MList->fOwnerItem = this;
  }
  // Built before it is added, so if the copy cannot be made the exception leaves no half-made
  // record in the list.
  auto item = std::make_unique<TModifyItem>(AModifyEvent, AControl, AElement);
  TModifyItem* r = item.get();
  MList->Add(std::move(item));
  // The list keeps ownership; the returned pointer is valid only while the record stays in MList.
  return r;
}

bool TModifyItem::ElementPresented(const TBasicElement* Element) const {
  if (!Element) return false;
  // Compares addresses, so a record holding a copy does not match the live element it was copied
  // from.
  if (OldElement == Element) return true;
  if (MList)
    for (TModifyItem* sub : *MList)
      if (sub && sub->ElementPresented(Element)) return true;
  return false;
}

void TModifyItem::ElementToNil(const TBasicElement* Element) {
  if (!Element) return;
  // An owned copy is kept, since clearing its pointer would leak it.
  if (OldElement == Element && !fOwnsCopy) OldElement = nullptr;
  if (MList) MList->ElementToNil(Element);
}

std::string TModifyItem::Text() const {
  std::string t;
  switch (ModifyEvent) {
    case meAdd: t = GetResText(1131); break;
    case meDelete: t = GetResText(1132); break;
    case meElement: t = GetResText(1133); break;
    case meList: t = OperationName; break;
    case meIdentRename: t = GetResText(1163); break;
    case meIdentDelete: t = GetResText(1162); break;
    case meIdentAdd: t = GetResText(1161); break;
    case meMove: t = GetResText(1133); break;
    case meSubsystem: t = GetResText(1165); break;
  }
  // A record whose element was forgotten shows only the kind of change.
  if (OldElement) t += ": " + OldElement->GetName();
  if (!cHint.empty()) {
    // A rename with cHint "a" and ControlName "b" gives " (a->b)"; a deleted identifier k with
    // expression 2*m gives " (k=2*m)".
    if (ModifyEvent == meIdentRename)
      t += " (" + cHint + "->" + ControlName + ")";
    else if (ModifyEvent == meIdentDelete)
      t += " (" + ControlName + "=" + cHint + ")";
    else
      t += " (" + cHint + ")";
  }
  // The limit counts bytes and excludes the dots, so the result has at most 113 bytes.
  if (t.size() > kModifyTextLength) t = CutUtf8(t, kModifyTextLength) + "...";
  return t;
}

// ---------------------------------------------------------------- list

bool TUNDOList::Increment(int32_t Index) const {
  // The first and last records never qualify: with Count() = 4 only indices 1 and 2 pass.
  if (Index < 1 || Index > Count() - 2) return false;
  TModifyItem* before = Items(Index - 1);
  TModifyItem* item = Items(Index);
  if (!before || !item || before->ModifyEvent != meAdd) return false;
  if (!before->OldElement || !item->OldElement) return false;
  // Handles are compared, not pointers, because the later record may hold a copy at another
  // address.
  return before->OldElement->fHandle == item->OldElement->fHandle;
}

// Clearing here, not in the base destructor, keeps the virtual Notify below in effect while the
// records go.
TUNDOList::~TUNDOList() { Clear(); }

void TUNDOList::Notify(TModifyItem* Item, TListNotification Action) {
  // Sets the back link from which ForgetFreed starts; a record outside any list has null and
  // notifies nobody.
  if (Item && Action == lnAdded) Item->fList = this;
  if (Item && Action == lnExtracted) Item->fList = nullptr;
  TOOList<TModifyItem>::Notify(Item, Action);
}

void TUNDOList::ElementToNil(const TBasicElement* Element) {
  for (TModifyItem* item : *this)
    if (item) item->ElementToNil(Element);
}

}  // namespace qw
