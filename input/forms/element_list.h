#pragma once
// A list of elements of a model as the editor forms see it: the model's own
// list of one kind (bodies, joints, forces ...) without its element class.
// The model owns the list and its elements; the form only asks and moves.
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

#include "foundation/oo_list.h"
#include "model/basic_element.h"

namespace qw {

class TEditList {
 public:
  TEditList() = default;
  // a TOOList, or a list with its interface (a body's point list)
  template <class TList>
  static TEditList Of(TList& list) {
    using T = std::remove_pointer_t<typename TList::value_type>;
    TEditList r;
    r.fIdentity = &list;
    r.fTag = &list.Tag;
    r.fCount = [&list] { return list.Count(); };
    r.fItem = [&list](int32_t i) -> TBasicElement* { return i >= 0 && i < list.Count() ? list.Items(i) : nullptr; };
    r.fInsert = [&list](int32_t i, TBasicElement* e) {
      T* typed = dynamic_cast<T*>(e);
      if (!typed) return false;
      std::unique_ptr<T> item(typed);
      if (i < 0 || i >= list.Count())
        list.Add(std::move(item));
      else
        list.Insert(i, std::move(item));
      return true;
    };
    r.fExtract = [&list](TBasicElement* e) -> std::unique_ptr<TBasicElement> {
      T* typed = dynamic_cast<T*>(e);
      if (!typed || list.IndexOf(typed) < 0) return nullptr;
      return list.Extract(typed);
    };
    r.fExchange = [&list](int32_t a, int32_t b) { list.Exchange(a, b); };
    return r;
  }

  explicit operator bool() const { return fIdentity != nullptr; }
  bool operator==(const TEditList& o) const { return fIdentity == o.fIdentity; }
  const void* Identity() const { return fIdentity; }
  int32_t Count() const { return fIdentity ? fCount() : 0; }
  TBasicElement* Item(int32_t i) const { return fIdentity ? fItem(i) : nullptr; }
  int32_t IndexOf(const TBasicElement* e) const {
    for (int32_t i = 0; i < Count(); ++i)
      if (Item(i) == e) return i;
    return -1;
  }
  // inserts before i, appends when i is outside the list; false (the element
  // stays with the caller) when the element is of another class
  bool Insert(int32_t i, std::unique_ptr<TBasicElement>& e) {
    if (!fIdentity || !e) return false;
    if (!fInsert(i, e.get())) return false;
    e.release();
    return true;
  }
  // takes the element out without freeing it; null when it is not here
  std::unique_ptr<TBasicElement> Extract(TBasicElement* e) { return fIdentity ? fExtract(e) : nullptr; }
  void Exchange(int32_t a, int32_t b) {
    if (fIdentity) fExchange(a, b);
  }
  // the index of the element to show when the list is shown again (-1: the first)
  int32_t GetTag() const { return fTag ? *fTag : -1; }
  void SetTag(int32_t v) {
    if (fTag) *fTag = v;
  }

 private:
  const void* fIdentity = nullptr;
  int32_t* fTag = nullptr;
  std::function<int32_t()> fCount;
  std::function<TBasicElement*(int32_t)> fItem;
  std::function<bool(int32_t, TBasicElement*)> fInsert;  // takes the element on true
  std::function<std::unique_ptr<TBasicElement>(TBasicElement*)> fExtract;
  std::function<void(int32_t, int32_t)> fExchange;
};

}  // namespace qw
