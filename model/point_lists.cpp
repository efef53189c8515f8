#include "model/point_lists.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/text_utils.h"
#include "model/bodies/points.h"
#include "model/custom_object.h"
#include "model/expression_checks.h"
#include "model/qw_parser.h"
#include "modeltext/expressions/formula_helpers.h"

namespace qw {

namespace {

// the bytes that end a quoted item (its closing quote) or refuse the list
// (a line break, NUL or a byte outside ASCII inside it)
constexpr std::array<bool, 256> kItemStops = [] {
  std::array<bool, 256> stops{};
  stops['\''] = stops['\r'] = stops['\n'] = stops[0] = true;
  for (size_t c = 128; c < 256; ++c) stops[c] = true;
  return stops;
}();

// the items of a list of plain quoted texts (ASCII, no quote, line break or
// NUL inside, only blanks and control characters between them), as places in
// the text; false for any other list, which the scanner reads
bool PlainItems(std::string_view text, std::vector<std::string_view>& items) {
  items.clear();
  // room for every item of a usual list at once without counting them (an
  // item takes its two quotes and a separator, three characters at least); a
  // long list grows its room as it goes rather than take that much at once
  items.reserve(std::min<size_t>(text.size() / 3 + 1, 4096));
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0) return false;
    if (c <= ' ') {
      ++i;
      continue;
    }
    if (c != '\'') return false;
    const size_t from = ++i;
    while (i < n && !kItemStops[static_cast<unsigned char>(text[i])]) ++i;
    if (i == n || text[i] != '\'') return false;
    items.emplace_back(text.data() + from, i - from);
    // a quote or a character code right after it continues the same item
    if (++i < n && (text[i] == '\'' || text[i] == '#')) return false;
  }
  return true;
}

// the text without the blanks and control characters around it, in place
[[gnu::always_inline]] inline std::string_view Trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// The reading of a list, with Sink making the elements and setting what the
// items give: Sink.Reserve(n) first learns the number of elements of a usual
// list, Sink.Make() makes the element of a new point (and hands it on),
// Sink.ElOwner() is that element's model, and the setters go to its point side.
template <class TSink>
void ReadItems(std::string_view Text, TSink& Sink, TPointListKind Kind, TBasicElement* Owner, bool Named,
               int32_t& Error) {
  // the text inside its braces, without a copy
  std::string_view text = Text;
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  if (!text.empty() && text.front() == '{') text.remove_prefix(1);
  if (!text.empty() && text.back() == '}') text.remove_suffix(1);

  // items per point; the name is always item 4
  const bool oriented = Kind == TPointListKind::OrientedPoint;
  const bool vector = Kind == TPointListKind::Vector;
  if (oriented || vector) Named = true;
  const int32_t perPoint = 3 + (oriented ? 6 : 0) + (vector ? 3 : 0) + (Named ? 1 : 0);

  // the run-time cast only for an owner that can be a model
  TQWCustomObject* model = Owner && Owner->MayBeModel() ? dynamic_cast<TQWCustomObject*>(Owner) : nullptr;
  if (!model && Owner) model = Owner->GetElOwner();

  // the names that the coordinates use, found once for the list
  TQuickNames names;
  int32_t item = 0;
  // one item of the list, in turn (inlined in each of the two loops below:
  // it is called for every item)
  auto take = [&](std::string_view value) __attribute__((always_inline)) {
    item = item == perPoint ? 1 : item + 1;
    if (item == 1) Sink.Make(model);
    if (item <= 3) {
      // a plain number passes the check and is its own value: read it once
      const std::string_view trimmed = Trimmed(value);
      double number = 0;
      // (a plain number begins with a digit or a minus sign)
      const bool mayBePlain = !trimmed.empty() && (trimmed[0] == '-' || (trimmed[0] >= '0' && trimmed[0] <= '9'));
      if (mayBePlain && (ShortPlainDecimalValue(trimmed, number) || PlainDecimalValue(trimmed, number))) {
        InputError = false;
        CalcErrorStatus.err_code = 0;
        Sink.SetCoordinateNumber(item, value, number);
        return;
      }
      // the usual texts are checked and evaluated in one reading (as no plain number)
      if (model && Sink.ElOwner() == model &&
          CheckedAdvancedConstValue(trimmed, model, number, names, true)) {
        Sink.SetCoordinateNumber(item, value, number);
        return;
      }
      // the full check may make identifiers: the names are found again
      names.Clear();
      const std::string text(value);
      int32_t pos = 0;
      if (!VerifyExpression(text, etAdvancedConst, model, false, pos) && Error == 0)
        Error = CalcErrorStatus.err_code != 0 ? CalcErrorStatus.err_code : 12;
      else if (CalcErrorStatus.err_code != 0 && Error == 0)
        Error = CalcErrorStatus.err_code;
      Sink.SetCoordinateExpression(item, text);
    } else if (item == 4) {
      if (!value.empty()) Sink.SetName(value);
    } else if (oriented) {
      // 5, 7, 9: an axis; 6, 8, 10: its angle
      const int32_t rotation = (item - 5) / 2 + 1;
      if ((item - 5) % 2 == 0) {
        int axis = 0;
        if (!TryStrToInt(Trimmed(value), axis)) throw EQWError("'" + std::string(value) + "' is not a valid integer value");
        Sink.SetRotationAxis(rotation, axis);
      } else {
        double angle = 0;
        if (!TryStrToFloat(Trimmed(value), angle))
          throw EQWError("'" + std::string(value) + "' is not a valid floating point value");
        Sink.SetRotationAngle(rotation, angle);
      }
    } else if (vector) {
      double c = 0;
      if (!TryStrToFloat(Trimmed(value), c)) throw EQWError("'" + std::string(value) + "' is not a valid floating point value");
      Sink.SetComponent(item - 4, c);
    }
  };

  // the usual list, read in place; any other through the scanner
  // the places of the items, in room kept on this thread for the next list
  // (without an allocation of its own for each list); a list read while
  // another one is read takes room of its own, and room grown for a long
  // list is given back after it
  thread_local std::vector<std::string_view> keptItems;
  thread_local bool keptInUse = false;
  std::vector<std::string_view> ownItems;
  struct TKeptRoom {
    bool Held;
    explicit TKeptRoom(bool held) : Held(held) {
      if (Held) keptInUse = true;
    }
    ~TKeptRoom() {
      if (!Held) return;
      keptInUse = false;
      if (keptItems.capacity() > 4096) std::vector<std::string_view>().swap(keptItems);
    }
  } room(!keptInUse);
  std::vector<std::string_view>& items = room.Held ? keptItems : ownItems;
  if (PlainItems(text, items)) {
    Sink.Reserve(static_cast<int32_t>((items.size() + static_cast<size_t>(perPoint) - 1) / static_cast<size_t>(perPoint)));
    if constexpr (TSink::kTextsAtOnce) {
      // a point's texts (its coordinates and its name, the first four items
      // as they are given) are set at once when it is made; the items are
      // then taken as usual
      const size_t n = items.size(), per = static_cast<size_t>(perPoint);
      const size_t texts = std::min<size_t>(per, 4);
      for (size_t from = 0; from < n; from += per) {
        const size_t count = std::min(per, n - from);
        Sink.GiveTexts(items.data() + from, std::min(count, texts));
        for (size_t k = from; k < from + count; ++k) take(items[k]);
      }
      return;
    }
    for (std::string_view value : items) take(value);
    return;
  }
  TQWParser parser(text);
  for (char t = parser.Token(); t != toEOF; t = parser.NextToken())
    if (t == toString || t == toWString) take(parser.StringTokenValue());
}

// the elements of a list class, each added to List as it is made
struct TClassSink {
  static constexpr bool kTextsAtOnce = false;
  TOOList<TBasicElement>& List;
  const TPointListClass& PointClass;
  TBasicElement* Made = nullptr;
  TPointListItem* Point = nullptr;

  void Reserve(int32_t) {}

  void Make(TQWCustomObject* model) {
    if (!PointClass.Make) throw EQWError("A point list without an element class");
    std::unique_ptr<TBasicElement> made = PointClass.Make(model, nullptr);
    Point = PointClass.ItemOf ? PointClass.ItemOf(made.get()) : dynamic_cast<TPointListItem*>(made.get());
    if (!Point) throw EQWError("The elements of this class take no points");
    Made = made.get();
    List.Add(std::move(made));
  }
  TQWCustomObject* ElOwner() const { return Made->GetElOwner(); }
  void SetName(std::string_view name) { Made->SetName(std::string(name)); }
  void SetCoordinateNumber(int32_t i, std::string_view text, double value) { Point->SetCoordinateNumber(i, text, value); }
  void SetCoordinateExpression(int32_t i, const std::string& text) { Point->SetCoordinateExpression(i, text); }
  void SetRotationAxis(int32_t i, int32_t axis) { Point->SetRotationAxis(i, axis); }
  void SetRotationAngle(int32_t i, double angle) { Point->SetRotationAngle(i, angle); }
  void SetComponent(int32_t i, double value) { Point->SetComponent(i, value); }
};

// the points of a body's list, kept as records of T with the body as their
// parent: what the element's own setters would keep
template <class T>
struct TBodySink {
  using TRecord = typename TBodyPointList<T>::TRecord;
  TBodyPointList<T>& Target;
  TBasicElement* Parent;
  int32_t Before = Target.Count();
  TRecord* Made = nullptr;
  TQWCustomObject* Model = nullptr;
  // the texts of the next point, given before it is made (GiveTexts): its
  // record takes them at once, and the setters leave its texts as they are
  static constexpr bool kTextsAtOnce = true;
  const std::string_view* Given = nullptr;
  size_t GivenCount = 0;
  bool TextsSet = false;

  // a list read into an empty one takes room for its items alone
  void Reserve(int32_t count) {
    if (Before == 0 && Target.Capacity() < count) Target.ReserveRecords(count);
  }
  // the first n texts of the next point (the coordinates, then the name)
  void GiveTexts(const std::string_view* texts, size_t n) {
    Given = texts;
    GivenCount = n;
  }

  void Make(TQWCustomObject* model) {
    Made = &Target.AddRecord(Parent, model);
    Model = model;
    TextsSet = Given != nullptr;
    if (TextsSet) Made->Texts.SetLeading(Given, GivenCount);
    Given = nullptr;
  }
  TQWCustomObject* ElOwner() const { return Model; }
  void SetName(std::string_view name) {
    if (!TextsSet) Made->Texts.Set(3, name);
  }
  void SetCoordinateNumber(int32_t i, std::string_view text, double value) {
    if (i < 1 || i > 3) return;
    if (!TextsSet) Made->Texts.Set(static_cast<size_t>(i - 1), text);
    if (Model) Made->Values[static_cast<size_t>(i - 1)] = value;
  }
  void SetCoordinateExpression(int32_t i, const std::string& text) {
    if (i < 1 || i > 3) return;
    if (!TextsSet) Made->Texts.Set(static_cast<size_t>(i - 1), text);
    if (Model) Made->Values[static_cast<size_t>(i - 1)] = PointCoordinateValue(Model, text);
  }
  // the element keeps the rotations and components as they are given
  void SetRotationAxis(int32_t i, int32_t axis) {
    if constexpr (std::is_same_v<T, TQW3dOrientedPoint>)
      if (i >= 1 && i <= 3) Made->Axes[static_cast<size_t>(i - 1)] = axis;
  }
  void SetRotationAngle(int32_t i, double angle) {
    if constexpr (std::is_same_v<T, TQW3dOrientedPoint>)
      if (i >= 1 && i <= 3) Made->Angles[static_cast<size_t>(i - 1)] = angle;
  }
  void SetComponent(int32_t i, double value) {
    if constexpr (std::is_same_v<T, TQW3DVector>)
      if (i >= 1 && i <= 3) Made->Components[static_cast<size_t>(i - 1)] = value;
  }
};

}  // namespace

void ReadPointList(const std::string& Text, TOOList<TBasicElement>& List, const TPointListClass& PointClass,
                   TBasicElement* Owner, bool Named, int32_t& Error) {
  List.Clear();
  TClassSink sink{List, PointClass};
  ReadItems(Text, sink, PointClass.Kind, Owner, Named, Error);
}

// ---- TBodyPointList ----

// The block: this head, then Capacity records, the first Size of them made.
template <class T>
struct TBodyPointList<T>::TRecords {
  TBasicElement* Parent = nullptr;
  TQWCustomObject* Model = nullptr;
  int32_t ParentHandle = -1;
  int32_t Unmade = 0;  // records whose element is not made yet
  uint32_t Size = 0, Capacity = 0;

  TRecord* Data() { return reinterpret_cast<TRecord*>(this + 1); }

  static TRecords* New(size_t capacity) {
    void* memory = ::operator new(sizeof(TRecords) + capacity * sizeof(TRecord));
    auto* block = new (memory) TRecords;
    block->Capacity = static_cast<uint32_t>(capacity);
    return block;
  }
  static void Free(TRecords* block) {
    if (!block) return;
    for (uint32_t i = 0; i < block->Size; ++i) block->Data()[i].~TRecord();
    block->~TRecords();
    ::operator delete(block);
  }
  // a default record at the end
  TRecord& Append() {
    TRecord* r = new (Data() + Size) TRecord;
    ++Size;
    return *r;
  }
  void Erase(size_t i) {
    std::move(Data() + i + 1, Data() + Size, Data() + i);
    Data()[--Size].~TRecord();
  }
};

template <class T>
typename TBodyPointList<T>::TRecord* TBodyPointList<T>::RecordAt(size_t Index) const {
  if (!fRecords || Index >= fRecords->Size) return nullptr;
  TRecord* r = fRecords->Data() + Index;
  return r->Handle >= 0 ? r : nullptr;
}

template <class T>
void TBodyPointList<T>::RecordRoom(size_t n) const {
  static_assert(sizeof(TRecords) % alignof(TRecord) == 0 && alignof(TRecord) <= alignof(std::max_align_t));
  if (fRecords && fRecords->Capacity >= n) return;
  const size_t capacity = fRecords ? std::max<size_t>(n, 2 * size_t{fRecords->Capacity}) : n;
  TRecords* block = TRecords::New(capacity);
  if (fRecords) {
    block->Parent = fRecords->Parent;
    block->Model = fRecords->Model;
    block->ParentHandle = fRecords->ParentHandle;
    block->Unmade = fRecords->Unmade;
    for (uint32_t i = 0; i < fRecords->Size; ++i) {
      new (block->Data() + i) TRecord(std::move(fRecords->Data()[i]));
      ++block->Size;
    }
    TRecords::Free(fRecords);
  }
  fRecords = block;
}

template <class T>
void TBodyPointList<T>::DropRecordsIfDone() const {
  if (fRecords && fRecords->Unmade == 0) {
    TRecords::Free(fRecords);
    fRecords = nullptr;
  }
}

template <class T>
TBodyPointList<T>::~TBodyPointList() {
  Clear();
  TRecords::Free(fRecords);
}

template <class T>
void TBodyPointList<T>::SetCapacity(int32_t NewCapacity) {
  if (NewCapacity < Count()) ListError("List capacity out of bounds (%d)", NewCapacity);
  fItems.reserve(static_cast<size_t>(NewCapacity));
}

template <class T>
void TBodyPointList<T>::ReserveRecords(int32_t n) {
  SetCapacity(n);
  RecordRoom(static_cast<size_t>(n));
}

template <class T>
T* TBodyPointList<T>::Make(size_t Index) const {
  const TRecord& r = fRecords->Data()[Index];
  // the element takes the handle the read gave it; the handles of elements
  // made since stay theirs
  struct TCounter {
    int32_t Saved = ElementHandleCounter;
    ~TCounter() { ElementHandleCounter = Saved; }
  } counter;
  ElementHandleCounter = r.Handle;
  auto made = std::make_unique<T>(fRecords->Model, nullptr);
  ElementHandleCounter = counter.Saved;
  made->SetParent(fRecords->Parent);
  made->ParentHandle = fRecords->ParentHandle;
  for (size_t i = 0; i < 3; ++i)
    made->SetCoordinateNumber(static_cast<int32_t>(i + 1), r.Texts.View(i), r.Values[i]);
  if (!r.Texts.View(3).empty()) made->SetName(std::string(r.Texts.View(3)));
  if constexpr (std::is_same_v<T, TQW3dOrientedPoint>) {
    for (size_t i = 0; i < 3; ++i) {
      made->T::SetRotationAxis(static_cast<int32_t>(i + 1), r.Axes[i]);
      made->T::SetRotationAngle(static_cast<int32_t>(i + 1), r.Angles[i]);
    }
  }
  if constexpr (std::is_same_v<T, TQW3DVector>)
    for (size_t i = 0; i < 3; ++i) made->T::SetComponent(static_cast<int32_t>(i + 1), r.Components[i]);
  T* p = made.release();
  fItems[Index] = p;
  --fRecords->Unmade;
  DropRecordsIfDone();
  return p;
}

template <class T>
void TBodyPointList<T>::MakeAll() const {
  for (size_t i = 0; fRecords && i < fItems.size(); ++i)
    if (!fItems[i] && RecordAt(i)) Make(i);
}

template <class T>
T* TBodyPointList<T>::Items(int32_t Index) const {
  CheckIndex(Index);
  const auto i = static_cast<size_t>(Index);
  T* p = fItems[i];
  if (!p && RecordAt(i)) p = Make(i);
  return p;
}

template <class T>
int32_t TBodyPointList<T>::IndexOf(const T* Item) const {
  for (size_t i = 0; i < fItems.size(); ++i)
    if (fItems[i] == Item && (Item || !RecordAt(i))) return static_cast<int32_t>(i);
  return -1;
}

template <class T>
int32_t TBodyPointList<T>::Add(std::unique_ptr<T> Item) {
  if (fItems.size() == fItems.capacity()) fItems.reserve(std::max<size_t>(4, 2 * fItems.size()));
  if (fRecords) {
    RecordRoom(size_t{fRecords->Size} + 1);
    fRecords->Append();
  }
  fItems.push_back(Item.release());
  Changed();
  return Count() - 1;
}

template <class T>
void TBodyPointList<T>::Insert(int32_t Index, std::unique_ptr<T> Item) {
  if (Index < 0 || Index > Count()) ListIndexError(Index);
  if (fItems.size() == fItems.capacity()) fItems.reserve(std::max<size_t>(4, 2 * fItems.size()));
  if (fRecords) {
    RecordRoom(size_t{fRecords->Size} + 1);
    fRecords->Append();
    std::rotate(fRecords->Data() + Index, fRecords->Data() + fRecords->Size - 1, fRecords->Data() + fRecords->Size);
  }
  fItems.insert(fItems.begin() + Index, Item.release());
  Changed();
}

template <class T>
void TBodyPointList<T>::Delete(int32_t Index) {
  CheckIndex(Index);
  const auto i = static_cast<size_t>(Index);
  T* item = fItems[i];
  fItems.erase(fItems.begin() + Index);
  if (fRecords) {
    if (!item && RecordAt(i)) --fRecords->Unmade;
    fRecords->Erase(i);
    DropRecordsIfDone();
  }
  delete item;
  Changed();
}

template <class T>
int32_t TBodyPointList<T>::Remove(T* Item) {
  const int32_t i = IndexOf(Item);
  if (i >= 0) Delete(i);
  return i;
}

template <class T>
std::unique_ptr<T> TBodyPointList<T>::Extract(T* Item) {
  const int32_t i = IndexOf(Item);
  if (i < 0 || !Item) return nullptr;
  fItems.erase(fItems.begin() + i);
  if (fRecords) fRecords->Erase(static_cast<size_t>(i));
  Changed();
  return std::unique_ptr<T>(Item);
}

template <class T>
void TBodyPointList<T>::Clear() {
  // from the last to the first, as an owning list deletes its items
  while (!fItems.empty()) Delete(Count() - 1);
  fItems.shrink_to_fit();
}

template <class T>
void TBodyPointList<T>::Exchange(int32_t Index1, int32_t Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  std::swap(fItems[static_cast<size_t>(Index1)], fItems[static_cast<size_t>(Index2)]);
  if (fRecords) std::swap(fRecords->Data()[Index1], fRecords->Data()[Index2]);
}

template <class T>
typename TBodyPointList<T>::TRecord& TBodyPointList<T>::AddRecord(TBasicElement* Parent, TQWCustomObject* Model) {
  const int32_t parentHandle = Parent ? Parent->fHandle : -1;
  // the records of a list share their parent and model: the points of
  // another are made first
  if (fRecords && (Parent != fRecords->Parent || parentHandle != fRecords->ParentHandle || Model != fRecords->Model))
    MakeAll();
  if (fItems.size() == fItems.capacity()) fItems.reserve(std::max<size_t>(4, 2 * fItems.size()));
  // (the items before without records of their own)
  RecordRoom(std::max(fItems.size() + 1, size_t{fRecords ? fRecords->Capacity : 0u}));
  while (fRecords->Size < fItems.size()) fRecords->Append();
  fRecords->Parent = Parent;
  fRecords->ParentHandle = parentHandle;
  fRecords->Model = Model;
  TRecord& r = fRecords->Append();
  r.Handle = ElementHandleCounter++;
  fItems.push_back(nullptr);
  ++fRecords->Unmade;
  Changed();
  return r;
}

template <class T>
void TBodyPointList<T>::SaveItems(std::vector<std::string>& lines) const {
  constexpr bool oriented = std::is_same_v<T, TQW3dOrientedPoint>, vector = std::is_same_v<T, TQW3DVector>;
  // room for what an oriented point or a vector appends
  constexpr size_t extra = oriented ? 48 : vector ? 3 * 26 : 0;
  for (size_t i = 0; i < fItems.size(); ++i) {
    if (T* p = fItems[i]) {
      p->Save(lines);
      continue;
    }
    const TRecord* r = RecordAt(i);
    if (!r) continue;
    // the name an element keeps when the list gave it none
    const std::string_view given = r->Texts.View(3);
    std::string line = PointItemLine(r->Texts.View(0), r->Texts.View(1), r->Texts.View(2),
                                     given.empty() ? std::string_view("NoName") : given, extra);
    if constexpr (oriented) AppendPointRotations(line, r->Axes, r->Angles);
    if constexpr (vector) AppendVectorComponents(line, r->Components);
    lines.push_back(std::move(line));
  }
}

template class TBodyPointList<TQW3DPoint>;
template class TBodyPointList<TQW3dOrientedPoint>;
template class TBodyPointList<TQW3DVector>;

template <class T>
void ReadBodyPointList(std::string_view Text, TBodyPointList<T>& Target, TBasicElement* Parent, TPointListKind Kind,
                       bool Named, int32_t& Error) {
  TBodySink<T> sink{Target, Parent};
  ReadItems(Text, sink, Kind, Parent, Named, Error);
}

template void ReadBodyPointList<TQW3DPoint>(std::string_view, TBodyPointList<TQW3DPoint>&, TBasicElement*, TPointListKind,
                                            bool, int32_t&);
template void ReadBodyPointList<TQW3dOrientedPoint>(std::string_view, TBodyPointList<TQW3dOrientedPoint>&, TBasicElement*,
                                                    TPointListKind, bool, int32_t&);
template void ReadBodyPointList<TQW3DVector>(std::string_view, TBodyPointList<TQW3DVector>&, TBasicElement*,
                                             TPointListKind, bool, int32_t&);

}  // namespace qw
