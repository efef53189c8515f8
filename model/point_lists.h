#pragma once
// Lists of points given as quoted items inside braces, for example
// {'0' '0' '1.5' 'P1'}: three coordinate expressions per point, then the
// name, then the rotations of an oriented point or the components of a vector.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/oo_list.h"
#include "model/basic_element.h"
#include "model/bodies/text_array.h"

namespace qw {

// What an element made from a point list takes. Point, oriented-point and
// vector elements implement it.
class TPointListItem {
 public:
  virtual ~TPointListItem() = default;
  // coordinate expression i (1..3)
  virtual void SetCoordinateExpression(int32_t i, const std::string& Text) = 0;
  // coordinate i whose value is known already: Value is what the text evaluates to
  virtual void SetCoordinateNumber(int32_t i, std::string_view Text, double /*Value*/) {
    SetCoordinateExpression(i, std::string(Text));
  }
  // elementary rotation i (1..3) of an oriented point: axis number and angle
  virtual void SetRotationAxis(int32_t i, int32_t Axis) {}
  virtual void SetRotationAngle(int32_t i, double Angle) {}
  // component i (1..3) of a vector
  virtual void SetComponent(int32_t i, double Value) {}
};

enum class TPointListKind { Point, OrientedPoint, Vector };

// the element class of a list: its kind and its element constructor; the
// elements it makes must be TPointListItem, or have ItemOf give their point side
struct TPointListClass {
  TPointListKind Kind = TPointListKind::Point;
  TElementFactory Make;
  // the point side of an element that Make made, without a run-time cast;
  // null: found with dynamic_cast (points give theirs through PointListItemOf,
  // model/bodies/points.h)
  TPointListItem* (*ItemOf)(TBasicElement* Element) = nullptr;
};

// Clears List and fills it from Text. The elements are made with Owner when
// it is a model, else with Owner's model. Coordinates are checked as
// advanced constants in that model's scope (without messages); the first
// refused one leaves its code in Error (the expression status code, 12 when
// the check left none) and is stored all the same. Oriented points and
// vectors always carry a name. EParserError for a text that does not scan,
// EQWError for an axis or number item that does not convert or an element
// class whose elements take no points.
void ReadPointList(const std::string& Text, TOOList<TBasicElement>& List, const TPointListClass& PointClass,
                   TBasicElement* Owner, bool Named, int32_t& Error);

class TQW3DPoint;
class TQW3dOrientedPoint;
class TQW3DVector;

// What a body's list keeps of a point read from a model text until the point
// is asked for: its texts (the three coordinates and the name, and a fifth
// that stays empty: five texts take 24 bytes with 19 characters in place),
// the values of the coordinates, and the handle it was given.
struct TPointRecord {
  TTextArray<5> Texts;
  std::array<double, 3> Values{0.0, 0.0, 0.0};
  int32_t Handle = -1;
};
struct TOrientedPointRecord : TPointRecord {
  std::array<int32_t, 3> Axes{0, 0, 0};
  std::array<double, 3> Angles{0.0, 0.0, 0.0};
};
struct TVectorRecord : TPointRecord {
  std::array<double, 3> Components{1.0, 0.0, 0.0};
};
template <class T>
struct TPointRecordOf {
  using Type = TPointRecord;
};
template <>
struct TPointRecordOf<TQW3dOrientedPoint> {
  using Type = TOrientedPointRecord;
};
template <>
struct TPointRecordOf<TQW3DVector> {
  using Type = TVectorRecord;
};

// A body's owning list of points of class T (TQW3DPoint, TQW3dOrientedPoint
// or TQW3DVector), with the interface of an owning TOOList. The points read
// from a text are kept as records: the element of one is made when it is
// first asked for (Items, operator[], iteration), exactly as the read would
// have made it (the handle the read gave it, the parent, the texts, the
// values, the name and rotations in their order), and stays made. A body has
// many points that nobody asks for before they are written, and the write
// takes them from the records (SaveItems). As asking for a point may make it,
// a list is asked on one thread at a time, as the rest of the model is.
template <class T>
class TBodyPointList {
 public:
  using TRecord = typename TPointRecordOf<T>::Type;
  using value_type = T*;

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T* const*;
    using reference = T*;
    const_iterator() = default;
    const_iterator(const TBodyPointList* list, int32_t index) : fList(list), fIndex(index) {}
    T* operator*() const { return fList->Items(fIndex); }
    const_iterator& operator++() {
      ++fIndex;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++fIndex;
      return was;
    }
    bool operator==(const const_iterator& other) const { return fIndex == other.fIndex; }

   private:
    const TBodyPointList* fList = nullptr;
    int32_t fIndex = 0;
  };

  bool FModified = false;  // set by every change of the list; the owner clears it
  int32_t Tag = -1;        // free for the owner; -1 whenever the list is empty

  TBodyPointList() = default;
  TBodyPointList(const TBodyPointList&) = delete;
  TBodyPointList& operator=(const TBodyPointList&) = delete;
  ~TBodyPointList();

  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  bool Empty() const { return fItems.empty(); }
  int32_t Capacity() const { return static_cast<int32_t>(fItems.capacity()); }
  void SetCapacity(int32_t NewCapacity);

  // the element, made from its record when it is asked for first
  T* Items(int32_t Index) const;
  T* operator[](int32_t Index) const { return Items(Index); }
  T* First() const { return Items(0); }
  T* Last() const { return Items(Count() - 1); }
  // (an element not made yet is no element anybody holds)
  int32_t IndexOf(const T* Item) const;

  int32_t Add(std::unique_ptr<T> Item);
  void Insert(int32_t Index, std::unique_ptr<T> Item);
  void Delete(int32_t Index);
  int32_t Remove(T* Item);
  std::unique_ptr<T> Extract(T* Item);
  void Clear();
  // reordering: no change of the list's flags
  void Exchange(int32_t Index1, int32_t Index2);

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, Count()); }

  // the item lines of the points, as their elements' Save writes them (the
  // records written as such)
  void SaveItems(std::vector<std::string>& lines) const;

  // the read of a list (ReadBodyPointList): a record for a new point of
  // Parent in Model, its handle taken now; the record to fill
  TRecord& AddRecord(TBasicElement* Parent, TQWCustomObject* Model);
  void ReserveRecords(int32_t Count);

 private:
  void CheckIndex(int32_t Index) const {
    if (Index < 0 || Index >= Count()) ListIndexError(Index);
  }
  T* Make(size_t Index) const;
  void MakeAll() const;
  void Changed() {
    FModified = true;
    if (fItems.empty()) Tag = -1;
  }

  // the records with their parent and model, in one block (the records of a
  // list share them)
  struct TRecords;
  // the record of item Index, or null for an item that has none
  TRecord* RecordAt(size_t Index) const;
  // room in the block for n records
  void RecordRoom(size_t n) const;
  // the block goes once every record is made or gone
  void DropRecordsIfDone() const;

  // the elements; null where the record is not made yet
  mutable std::vector<T*> fItems;
  // the records, one for each item while any is not made yet, else none
  mutable TRecords* fRecords = nullptr;
};

// The same for a body's list of T (TQW3DPoint, TQW3dOrientedPoint or
// TQW3DVector, of Kind): each point is kept as a T with Parent's model and
// Parent as its parent and added to Target (which first takes room for the
// items of a usual list when it is empty).
template <class T>
void ReadBodyPointList(std::string_view Text, TBodyPointList<T>& Target, TBasicElement* Parent, TPointListKind Kind,
                       bool Named, int32_t& Error);

}  // namespace qw
