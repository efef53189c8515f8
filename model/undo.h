#pragma once
// Undo records of a model. One record keeps what is needed to reverse one
// change: the kind of change, the element itself or a copy of it as it was,
// its old place in its list, the control in which the change was made and
// the codes of the references that other elements held to it. The records
// of a model lie in its undo list.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/oo_list.h"

namespace qw {

class TBasicElement;
class TIdentifier;
class TQWCustomObject;
class TUNDOList;

// the kind of change
// meIdentAdd: an identifier that a paste brought in (a sub-record of the paste's
// meList record): undo removes it, redo creates it again.
// meMove: the element (held, never freed by the record) left its place
// OldIndex in its list for the place DataArray[0]
enum TModifyEvent : int32_t {
  meAdd,
  meDelete,
  meElement,
  meList,
  meIdentRename,
  meIdentDelete,
  meSubsystem,
  meIdentAdd,
  meMove
};

// the control in which a change was made (a window of the input side)
struct TModifyControl {
  std::string Name;
  std::string ParentName;
};

// longest record text of the undo menus; a longer one is cut and gets "..."
constexpr size_t kModifyTextLength = 110;

class TModifyItem {
 public:
  // Create(kind, control, element): the control may be null. For meAdd,
  // meDelete and meSubsystem the record holds the element itself, for the
  // other kinds (and for a top-level model) an owned copy of it.
  TModifyItem(TModifyEvent AModifyEvent, const TModifyControl* AControl, TBasicElement* AElement);
  // Create for an identifier: its name, expression and comment
  TModifyItem(TModifyEvent AModifyEvent, const TModifyControl* AControl, TIdentifier* AIdent);
  ~TModifyItem();
  TModifyItem(const TModifyItem&) = delete;
  TModifyItem& operator=(const TModifyItem&) = delete;

  TModifyEvent ModifyEvent = meAdd;
  TBasicElement* OldElement = nullptr;  // see OwnsOldElement
  int32_t OldIndex = -1;                // meDelete: index among the elements of its kind
  std::string ControlName;              // for an identifier: its name
  std::string ControlParentName;        // for an identifier: its comment
  std::vector<int32_t> DataArray;       // reference codes, a tab index, or a grid cell
  std::string cHint;                    // description of the change; for an identifier its expression
  std::string OperationName;            // name of a compound change (meList)
  std::unique_ptr<TUNDOList> MList;     // sub-records of meList and meIdentDelete

  // a new record appended to MList (made when missing)
  TModifyItem* AddToList(TModifyEvent AModifyEvent, TBasicElement* AElement, const TModifyControl* AControl);
  // OldElement is the element, here or (recursively) in a sub-record
  bool ElementPresented(const TBasicElement* Element) const;
  // clears OldElement wherever it is the element, here and in the sub-records
  void ElementToNil(const TBasicElement* Element);
  // the text of the undo and redo menus
  std::string Text() const;
  // OldElement is a copy that the record frees
  bool OwnsOldElement() const { return fOwnsCopy; }
  // the live element was freed: every record of the lists this record
  // stands in (and of the lists above them) forgets it
  void ForgetFreed(const TBasicElement* Element);

 private:
  friend class TUNDOList;
  bool fOwnsCopy = false;
  TUNDOList* fList = nullptr;  // the list that holds the record
  void TakeElement(TBasicElement* AElement);
};

class TUNDOList : public TOOList<TModifyItem> {
 public:
  TUNDOList() = default;
  // the records go while the list is still an undo list (they reach it while they free their elements)
  ~TUNDOList() override;
  // null outside 0..Count-1
  TModifyItem* GetItem(int32_t Index) const {
    return Index >= 0 && Index < Count() ? Items(Index) : nullptr;
  }
  // 1 <= Index <= Count-2, the record before is an meAdd record and both
  // hold elements of the same handle
  bool Increment(int32_t Index) const;
  // ElementToNil on every record
  void ElementToNil(const TBasicElement* Element);

 protected:
  void Notify(TModifyItem* Item, TListNotification Action) override;

 private:
  friend class TModifyItem;
  TModifyItem* fOwnerItem = nullptr;  // the record whose sub-records these are
};

// A new element of the element's class for model, assigned from it with its
// handle (ElAssign(element, true)), a body with its look (visible, wire
// frame) too; null when the class cannot make its own kind.
std::unique_ptr<TBasicElement> MakeElementCopy(TBasicElement* element, TQWCustomObject* model);

}  // namespace qw
