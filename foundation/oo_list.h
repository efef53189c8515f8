#pragma once
// Lists of object references. TList1 is the growable reference list with a
// notifying indexed store; TOOList adds ownership, a dirty flag, a tag and a
// change event.
//
// Ownership rule of TOOList: an owning list (FObjectOriented true) takes its
// items as std::unique_ptr and hands them back the same way (Extract); a
// borrowing list (FObjectOriented false) takes plain pointers. Giving an item
// the wrong way raises EListError and leaves the list unchanged. A null item
// may be stored either way; it is never notified.
//
// Notify is virtual. The base destructor cannot reach an override, so a class
// whose Notify frees items calls Clear() in its own destructor (TOOList does).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/qw_exception.h"
#include "foundation/qw_object.h"

namespace qw {

enum TListNotification { lnAdded, lnExtracted, lnDeleted };

// the list error with a number in its text ("List index out of bounds (%d)")
[[noreturn]] inline void ListError(const char* Format, int32_t Data) {
  char buf[256];
  std::snprintf(buf, sizeof buf, Format, static_cast<int>(Data));
  throw EListError(buf);
}

[[noreturn]] inline void ListIndexError(int32_t Index) {
  ListError("List index out of bounds (%d)", Index);
}

template <class T = TObject>
class TList1 : public TObject {
 public:
  using value_type = T*;
  using const_iterator = typename std::vector<T*>::const_iterator;

  TList1() = default;
  TList1(const TList1&) = delete;
  TList1& operator=(const TList1&) = delete;
  ~TList1() override { TList1::Clear(); }

  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  bool Empty() const { return FList.empty(); }
  int32_t Capacity() const { return static_cast<int32_t>(FList.capacity()); }
  void SetCapacity(int32_t NewCapacity) {
    if (NewCapacity < Count()) ListError("List capacity out of bounds (%d)", NewCapacity);
    FList.reserve(static_cast<size_t>(NewCapacity));
  }

  T* Items(int32_t Index) const {
    CheckIndex(Index);
    return FList[static_cast<size_t>(Index)];
  }
  T* operator[](int32_t Index) const { return Items(Index); }
  T* First() const { return Items(0); }
  T* Last() const { return Items(Count() - 1); }

  int32_t IndexOf(const T* Item) const {
    for (size_t i = 0; i < FList.size(); ++i)
      if (FList[i] == Item) return static_cast<int32_t>(i);
    return -1;
  }

  // appends Item; returns its index
  int32_t Add(T* Item) {
    FList.push_back(Item);
    if (Item) Notify(Item, lnAdded);
    return Count() - 1;
  }

  // Index may be Count (appends)
  void Insert(int32_t Index, T* Item) {
    if (Index < 0 || Index > Count()) ListIndexError(Index);
    FList.insert(FList.begin() + Index, Item);
    if (Item) Notify(Item, lnAdded);
  }

  // the indexed store: the old item is notified as deleted, the new one as added
  void Put(int32_t Index, T* Item) {
    CheckIndex(Index);
    T* old = FList[static_cast<size_t>(Index)];
    if (old == Item) return;
    FList[static_cast<size_t>(Index)] = Item;
    if (old) Notify(old, lnDeleted);
    if (Item) Notify(Item, lnAdded);
  }

  void Delete(int32_t Index) {
    CheckIndex(Index);
    T* item = FList[static_cast<size_t>(Index)];
    FList.erase(FList.begin() + Index);
    if (item) Notify(item, lnDeleted);
  }

  // deletes the first occurrence of Item; its former index or -1
  int32_t Remove(T* Item) {
    int32_t i = IndexOf(Item);
    if (i >= 0) Delete(i);
    return i;
  }

  // takes the first occurrence of Item out without deleting it; Item or null
  T* Extract(T* Item) {
    int32_t i = IndexOf(Item);
    if (i < 0 || !Item) return nullptr;
    FList.erase(FList.begin() + i);
    Notify(Item, lnExtracted);
    return Item;
  }

  // deletes the items from the last to the first
  virtual void Clear() {
    while (!FList.empty()) Delete(Count() - 1);
    FList.shrink_to_fit();
  }

  // reordering: no notifications
  void Exchange(int32_t Index1, int32_t Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::swap(FList[static_cast<size_t>(Index1)], FList[static_cast<size_t>(Index2)]);
  }
  void Move(int32_t CurIndex, int32_t NewIndex) {
    if (CurIndex == NewIndex) return;
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    auto b = FList.begin();
    if (CurIndex < NewIndex)
      std::rotate(b + CurIndex, b + CurIndex + 1, b + NewIndex + 1);
    else
      std::rotate(b + NewIndex, b + CurIndex, b + CurIndex + 1);
  }
  // Compare gives <0, 0 or >0; equal items keep their order
  void Sort(const std::function<int(T*, T*)>& Compare) {
    std::stable_sort(FList.begin(), FList.end(), [&](T* a, T* b) { return Compare(a, b) < 0; });
  }

  const_iterator begin() const { return FList.begin(); }
  const_iterator end() const { return FList.end(); }

 protected:
  // called after an item was added, extracted or deleted
  virtual void Notify(T* Item, TListNotification Action) {}

  void CheckIndex(int32_t Index) const {
    if (Index < 0 || Index >= Count()) ListIndexError(Index);
  }

 private:
  std::vector<T*> FList;
};

// The change event of a list, in room of its own only once it is set (most
// lists never get one); it is set, cleared, tested and called as a TNotifyEvent.
class TListEvent {
 public:
  TListEvent() = default;
  TListEvent(const TListEvent& other) : fEvent(Copy(other)) {}
  TListEvent& operator=(const TListEvent& other) {
    if (this != &other) fEvent = Copy(other);
    return *this;
  }
  TListEvent& operator=(TNotifyEvent event) {
    fEvent = event ? std::make_unique<TNotifyEvent>(std::move(event)) : nullptr;
    return *this;
  }
  TListEvent& operator=(std::nullptr_t) {
    fEvent.reset();
    return *this;
  }
  explicit operator bool() const { return fEvent != nullptr; }
  void operator()(TObject* Sender) const { (*fEvent)(Sender); }

 private:
  static std::unique_ptr<TNotifyEvent> Copy(const TListEvent& other) {
    return other.fEvent ? std::make_unique<TNotifyEvent>(*other.fEvent) : nullptr;
  }
  std::unique_ptr<TNotifyEvent> fEvent;
};

template <class T = TObject>
class TOOList : public TList1<T> {
  using Base = TList1<T>;

 public:
  TListEvent fONChange;          // after an add or a delete, with the list as sender
  bool FObjectOriented = true;   // the list owns its items
  bool FModified = false;        // set by every notification; the owner clears it
  int32_t Tag = -1;              // free for the owner; -1 whenever the list is empty

  TOOList() = default;
  ~TOOList() override { this->Clear(); }

  // owning lists
  int32_t Add(std::unique_ptr<T> Item) {
    CheckOwning(Item.get(), true);
    Reserve();  // storing cannot fail once ownership is taken
    return Base::Add(Item.release());
  }
  void Insert(int32_t Index, std::unique_ptr<T> Item) {
    CheckOwning(Item.get(), true);
    if (Index < 0 || Index > this->Count()) ListIndexError(Index);
    Reserve();
    Base::Insert(Index, Item.release());
  }
  void Put(int32_t Index, std::unique_ptr<T> Item) {
    CheckOwning(Item.get(), true);
    this->CheckIndex(Index);
    if (Base::Items(Index) == Item.get()) {
      (void)Item.release();  // already owned here
      return;
    }
    Base::Put(Index, Item.release());
  }

  // borrowing lists
  int32_t Add(T* Item) {
    CheckOwning(Item, false);
    return Base::Add(Item);
  }
  void Insert(int32_t Index, T* Item) {
    CheckOwning(Item, false);
    Base::Insert(Index, Item);
  }
  void Put(int32_t Index, T* Item) {
    CheckOwning(Item, false);
    Base::Put(Index, Item);
  }

  // a null item, either way
  int32_t Add(std::nullptr_t) { return Base::Add(nullptr); }
  void Insert(int32_t Index, std::nullptr_t) { Base::Insert(Index, nullptr); }
  void Put(int32_t Index, std::nullptr_t) { Base::Put(Index, nullptr); }

  // takes Item out without freeing it; an owning list hands its ownership back,
  // a borrowing list returns an empty pointer (it never owned the item)
  std::unique_ptr<T> Extract(T* Item) {
    bool owned = FObjectOriented;
    T* p = Base::Extract(Item);
    return std::unique_ptr<T>(owned ? p : nullptr);
  }

 protected:
  void Notify(T* Item, TListNotification Action) override {
    Base::Notify(Item, Action);
    if (FObjectOriented && Action == lnDeleted) delete Item;
    FModified = true;
    if (this->Count() == 0) Tag = -1;
    if ((Action == lnAdded || Action == lnDeleted) && fONChange) fONChange(this);
  }

 private:
  void Reserve() {
    if (this->Count() == this->Capacity()) this->SetCapacity(std::max(4, 2 * this->Count()));
  }
  void CheckOwning(const T* Item, bool asOwner) const {
    if (!Item || asOwner == FObjectOriented) return;
    throw EListError(FObjectOriented ? "An owning list takes its items as std::unique_ptr"
                                     : "A borrowing list takes plain pointers, not ownership");
  }
};

}  // namespace qw
