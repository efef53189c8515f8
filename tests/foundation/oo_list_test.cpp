/*
 * Exercises the ownership and notification contract of a pointer list: who frees an item, which
 * changes fire the change event, and when Tag and FModified move. Counted items record their
 * births and frees in shared statics, which the fixture resets before a test and checks for
 * balance after it. Fill loads a list and only then attaches the event, so a test sees the effects
 * of its own calls. The last two tests need no fixture and check the array helpers and the name
 * tables of the enums.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/graphic_enums.h"
#include "foundation/oo_list.h"
#include "foundation/open_arrays.h"

using namespace qw;

namespace {

// an item that counts its lives and writes its id into a log when freed
struct TCounted : TObject {
  // Statics are shared by all tests in the process, so SetUp has to reset them; a value left over
  // from one test would upset the next.
  static int alive;
  static int freed;
  static std::vector<int> freeLog;
  int id;
  explicit TCounted(int id_) : id(id_) { ++alive; }
  ~TCounted() override {
    --alive;
    ++freed;
    freeLog.push_back(id);
  }
};
int TCounted::alive = 0;
int TCounted::freed = 0;
std::vector<int> TCounted::freeLog;

// a descendant that records its notifications, as model lists override Notify
class TRecordingList : public TOOList<TCounted> {
 public:
  std::vector<std::pair<int, TListNotification>> notes;
  // Clears here, while the object is still a TRecordingList, because a virtual call made from the
  // base destructor would no longer reach the Notify override below.
  ~TRecordingList() override { Clear(); }

 protected:
  void Notify(TCounted* Item, TListNotification Action) override {
    // The id is read before the base call, so the record does not depend on the item outliving
    // that call.
    notes.emplace_back(Item->id, Action);
    TOOList<TCounted>::Notify(Item, Action);
  }
};

class OOListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TCounted::alive = 0;
    TCounted::freed = 0;
    TCounted::freeLog.clear();
  }
  // Runs after the test body has returned, when its local lists and items are already destroyed,
  // so a nonzero count means an item was neither freed nor handed on.
  void TearDown() override { EXPECT_EQ(TCounted::alive, 0) << "an item leaked"; }

  // an owning list of n items with ids 1..n and an event counter
  void Fill(TOOList<TCounted>& list, int n) {
    // Items go in before the handler is set, so these adds are not counted in events.
    for (int i = 1; i <= n; ++i) list.Add(std::make_unique<TCounted>(i));
    list.fONChange = [this, &list](TObject* sender) {
      EXPECT_EQ(sender, &list);
      ++events;
    };
    // Drops any mark left by the adds; a later true value then comes from the operation under
    // test.
    list.FModified = false;
  }
  int events = 0;
};

}  // namespace

TEST_F(OOListTest, CreateDefaults) {
  TOOList<TCounted> list;
  EXPECT_TRUE(list.FObjectOriented);
  EXPECT_FALSE(list.FModified);
  EXPECT_EQ(list.Tag, -1);
  EXPECT_FALSE(static_cast<bool>(list.fONChange));
  EXPECT_EQ(list.Count(), 0);
}

// the event is set, copied, cleared and tested as the function it holds
TEST_F(OOListTest, ChangeEventsAreSetCopiedAndCleared) {
  TOOList<TCounted> a, b;
  a.fONChange = [this](TObject*) { ++events; };
  b.fONChange = a.fONChange;  // a copy of its own
  a.fONChange = nullptr;
  EXPECT_FALSE(static_cast<bool>(a.fONChange));
  ASSERT_TRUE(static_cast<bool>(b.fONChange));
  // The event of a is null by now while b keeps its copy, so these two adds raise events by one.
  a.Add(std::make_unique<TCounted>(1));
  b.Add(std::make_unique<TCounted>(2));
  EXPECT_EQ(events, 1);
  // an empty function sets no event: a change calls nothing
  a.fONChange = TNotifyEvent();
  EXPECT_FALSE(static_cast<bool>(a.fONChange));
  a.Add(std::make_unique<TCounted>(3));
  // both cleared at once, as a run clears its lists
  a.fONChange = b.fONChange = nullptr;
  // Neither list has a handler any more, so the count stays at the 1 from b's first add.
  b.Add(std::make_unique<TCounted>(4));
  EXPECT_EQ(events, 1);
}

TEST_F(OOListTest, DeleteFreesAndFiresOnce) {
  TOOList<TCounted> list;
  Fill(list, 3);
  list.Tag = 7;
  // With ids 1, 2, 3, index 1 frees id 2 and id 3 moves down into its place.
  list.Delete(1);
  EXPECT_EQ(TCounted::freed, 1);
  EXPECT_EQ(TCounted::freeLog, std::vector<int>{2});
  EXPECT_EQ(events, 1);
  EXPECT_TRUE(list.FModified);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list[1]->id, 3);
  EXPECT_EQ(list.Tag, 7);  // not empty yet
}

TEST_F(OOListTest, ExtractHandsOwnershipBackWithoutEvent) {
  TOOList<TCounted> list;
  Fill(list, 2);
  TCounted* second = list[1];
  std::unique_ptr<TCounted> taken = list.Extract(second);
  EXPECT_EQ(taken.get(), second);
  EXPECT_EQ(TCounted::freed, 0);
  EXPECT_EQ(events, 0);
  EXPECT_TRUE(list.FModified);
  EXPECT_EQ(list.Count(), 1);
  // an item that is not in the list
  auto stranger = std::make_unique<TCounted>(9);
  // Extracting a non-member returns null and leaves the item with its present owner, so the reset
  // below is its one and only free.
  EXPECT_EQ(list.Extract(stranger.get()), nullptr);
  stranger.reset();
  // The list still holds id 1, so the count of 2 is made up of ids 9 and 2.
  taken.reset();
  EXPECT_EQ(TCounted::freed, 2);  // freed once, by its new owner
}

TEST_F(OOListTest, ClearFreesLastToFirst) {
  TOOList<TCounted> list;
  Fill(list, 3);
  list.Tag = 2;
  // Clear works like a delete per item from the end: three items give three events, and Tag falls
  // back to -1 once the list is empty.
  list.Clear();
  EXPECT_EQ(TCounted::freeLog, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(events, 3);
  EXPECT_EQ(list.Tag, -1);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(OOListTest, PutReplacesFreesOldAndNotifiesDeletedThenAdded) {
  TRecordingList list;
  Fill(list, 2);
  // Forgets what was recorded while filling, so that the notes hold just the two from Put.
  list.notes.clear();
  list.Put(0, std::make_unique<TCounted>(5));
  EXPECT_EQ(TCounted::freeLog, std::vector<int>{1});
  EXPECT_EQ(events, 2);
  ASSERT_EQ(list.notes.size(), 2u);
  EXPECT_EQ(list.notes[0], std::make_pair(1, lnDeleted));
  EXPECT_EQ(list.notes[1], std::make_pair(5, lnAdded));
  EXPECT_EQ(list[0]->id, 5);
}

TEST_F(OOListTest, PutOfTheStoredItemChangesNothing) {
  TRecordingList list;
  Fill(list, 2);
  list.notes.clear();
  TCounted* first = list[0];
  // For a moment both the list and this pointer claim the item. Put has to recognise the stored
  // pointer and give up the second claim; freeing the old item first would leave the slot
  // dangling.
  list.Put(0, std::unique_ptr<TCounted>(first));
  EXPECT_EQ(events, 0);
  EXPECT_TRUE(list.notes.empty());
  EXPECT_FALSE(list.FModified);
  EXPECT_EQ(TCounted::freed, 0);
  EXPECT_EQ(list[0], first);
}

TEST_F(OOListTest, PutAtCountRaisesWithTheIndex) {
  TOOList<TCounted> list;
  Fill(list, 3);
  try {
    // With three items the valid indexes for Put are 0 to 2, so the index equal to Count is
    // already refused.
    list.Put(3, std::make_unique<TCounted>(4));
    FAIL() << "no error";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (3)");
  }
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(events, 0);
  EXPECT_EQ(TCounted::freeLog, std::vector<int>{4});  // the rejected item is not lost
  EXPECT_THROW(list.Put(-1, std::make_unique<TCounted>(6)), EListError);
}

TEST_F(OOListTest, IndexErrorsOfTheOtherOperations) {
  TOOList<TCounted> list;
  Fill(list, 2);
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* text;
  } cases[] = {
      {"Items", [&] { (void)list.Items(2); }, "List index out of bounds (2)"},
      {"operator[]", [&] { (void)list[-1]; }, "List index out of bounds (-1)"},
      {"Delete", [&] { list.Delete(5); }, "List index out of bounds (5)"},
      {"Insert", [&] { list.Insert(3, std::make_unique<TCounted>(8)); }, "List index out of bounds (3)"},
      {"Exchange", [&] { list.Exchange(0, 2); }, "List index out of bounds (2)"},
      {"Move", [&] { list.Move(0, 4); }, "List index out of bounds (4)"},
  };
  // The calls share one list, so each must throw before it changes anything; otherwise later cases
  // and the final Count of 2 would be off. For Exchange and Move the text names the bad index, not
  // the valid 0.
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EListError& e) {
      EXPECT_STREQ(e.what(), c.text) << c.what;
    }
  }
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(events, 0);
}

TEST_F(OOListTest, BorrowingListNeverFrees) {
  // The items live on the stack and outside the inner block, so they outlive the list, and a list
  // that freed one would delete memory it does not own.
  TCounted a(1), b(2), c(3);
  {
    TOOList<TCounted> list;
    // Must be set before the first add, since a list owns by default and then refuses raw
    // pointers.
    list.FObjectOriented = false;
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    list.Delete(0);
    // Remove returns the index the item had: b moved to 0 when a was deleted.
    EXPECT_EQ(list.Remove(&b), 0);
    EXPECT_EQ(list.Extract(&c).release(), nullptr);  // nothing to own
    EXPECT_EQ(list.Count(), 0);
    list.Add(&a);
    list.Clear();
    list.Add(&b);
  }  // destroyed with an item
  // Read while a, b and c are still in scope, because their own destructors will raise the count
  // afterwards.
  EXPECT_EQ(TCounted::freed, 0);
}

TEST_F(OOListTest, OwnershipRuleIsEnforced) {
  TOOList<TCounted> owning;
  TCounted local(1);
  EXPECT_THROW(owning.Add(&local), EListError);
  EXPECT_EQ(owning.Count(), 0);
  TOOList<TCounted> borrowing;
  borrowing.FObjectOriented = false;
  EXPECT_THROW(borrowing.Add(std::make_unique<TCounted>(2)), EListError);
  EXPECT_EQ(borrowing.Count(), 0);
  EXPECT_EQ(TCounted::freed, 1);  // the refused item went with its pointer
  // null items are welcome either way and are not notified
  owning.fONChange = [this](TObject*) { ++events; };
  owning.Add(nullptr);
  EXPECT_EQ(owning.Count(), 1);
  EXPECT_EQ(events, 0);
  EXPECT_FALSE(owning.FModified);
}

TEST_F(OOListTest, ListOfABaseClassOwnsDerivedItems) {
  // items freed through the base pointer, the list itself a TObject
  auto list = std::make_unique<TOOList<>>();
  list->Add(std::make_unique<TCounted>(1));
  list->Insert(0, std::make_unique<TCounted>(2));
  // Inserted at 0, id 2 stands before id 1. Items returns the base type, so reading the id takes a
  // cast.
  EXPECT_EQ(static_cast<TCounted*>(list->Items(0))->id, 2);
  std::unique_ptr<TObject> asObject = std::move(list);
  asObject.reset();
  EXPECT_EQ(TCounted::freed, 2);
}

TEST_F(OOListTest, TagResetsWhenTheListEmpties) {
  TOOList<TCounted> list;
  Fill(list, 2);
  list.Tag = 1;
  // One item is left, so Tag keeps its 1; the extract below takes the last one and resets it.
  list.Delete(0);
  EXPECT_EQ(list.Tag, 1);
  std::unique_ptr<TCounted> last = list.Extract(list[0]);
  EXPECT_EQ(list.Tag, -1);  // emptied by an extract
}

TEST_F(OOListTest, DestructionFreesEveryItemOnce) {
  {
    TRecordingList list;
    Fill(list, 4);
    list.Insert(0, std::make_unique<TCounted>(0));
    list.Add(std::make_unique<TCounted>(5));
  }
  EXPECT_EQ(TCounted::freed, 6);
  // Insert at 0 and Add at the end make the order 0 to 5, and freeing runs backwards through it.
  EXPECT_EQ(TCounted::freeLog, (std::vector<int>{5, 4, 3, 2, 1, 0}));
}

TEST_F(OOListTest, ReorderingAndIteration) {
  TOOList<TCounted> list;
  Fill(list, 4);
  auto ids = [&] {
    std::vector<int> v;
    for (TCounted* c : list) v.push_back(c->id);
    return v;
  };
  list.Exchange(0, 3);
  EXPECT_EQ(ids(), (std::vector<int>{4, 2, 3, 1}));
  // Move takes the item out and puts it back so that it ends at the target index: 4 leaves {4, 2,
  // 3, 1} and lands at index 2.
  list.Move(0, 2);
  EXPECT_EQ(ids(), (std::vector<int>{2, 3, 4, 1}));
  list.Move(3, 0);
  EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4}));
  // A negative result puts a first, so b minus a sorts the ids downwards.
  list.Sort([](TCounted* a, TCounted* b) { return b->id - a->id; });
  EXPECT_EQ(ids(), (std::vector<int>{4, 3, 2, 1}));
  EXPECT_EQ(list.IndexOf(list.First()), 0);
  EXPECT_EQ(list.Last()->id, 1);
  EXPECT_EQ(events, 0);  // reordering notifies nothing
  EXPECT_EQ(TCounted::freed, 0);
}

TEST_F(OOListTest, PlainListNotifiesPut) {
  // the base list: the indexed store notifies, nothing is freed
  struct TLog : TList1<TCounted> {
    std::vector<std::pair<int, TListNotification>> notes;
    void Notify(TCounted* Item, TListNotification Action) override {
      notes.emplace_back(Item->id, Action);
    }
  };
  TCounted a(1), b(2);
  TLog list;
  list.Add(&a);
  list.Put(0, &b);
  // Storing the same pointer again gives no note, and the null stored next gives only the deletion
  // of 2. Notify reads Item->id, so it must not be called for a null item.
  list.Put(0, &b);
  list.Put(0, nullptr);
  EXPECT_EQ(list.notes, (std::vector<std::pair<int, TListNotification>>{
                            {1, lnAdded}, {1, lnDeleted}, {2, lnAdded}, {2, lnDeleted}}));
  EXPECT_EQ(TCounted::freed, 0);
}

TEST(OpenArrays, Routines) {
  EXPECT_TRUE(SameSingleArrays({}, {}));
  EXPECT_FALSE(SameSingleArrays({1.0f}, {1.0f, 2.0f}));
  EXPECT_TRUE(SameSingleArrays({1.0f, 2.5f}, {1.0f, 2.5f}));
  EXPECT_FALSE(SameSingleArrays({1.0f, 2.5f}, {1.0f, 2.0f}));

  TIntArray ints;
  // The return value is the index of the new element: 0 in an empty array, then 1.
  EXPECT_EQ(AddToIntArray(ints, 42), 0);
  EXPECT_EQ(ints.size(), 1u);
  EXPECT_EQ(AddToIntArray(ints, 7), 1);
  TLargeIntegerArray big;
  // The value needs more than 32 bits, so a narrowing on the way in would show.
  EXPECT_EQ(AddToLargeIntegerArray(big, int64_t{1} << 40), 0);
  EXPECT_EQ(big[0], int64_t{1} << 40);

  TBooleanArray flags(3, false);
  FillBooleanArray(flags, true);
  EXPECT_EQ(flags, TBooleanArray(3, true));

  // Starts with one element, so the copy has to resize the target as well as overwrite it.
  TSingleArray dest{9.0f};
  CopySingleArray({1.0f, 2.0f}, dest);
  EXPECT_EQ(dest, (TSingleArray{1.0f, 2.0f}));
  TStringArray sdest;
  CopyStringArray({"a", "b"}, sdest);
  EXPECT_EQ(sdest, (TStringArray{"a", "b"}));
}

TEST(GraphicEnums, NameTablesFollowTheOrdinals) {
  EXPECT_EQ(GLVisibleSideNames[vsBack], "vsBack");
  // These names come without the enum's prefix, unlike the other tables checked here, which repeat
  // the identifier in full.
  EXPECT_EQ(CylinderClosingStyleNames[ccsNone], "None");
  EXPECT_EQ(CylinderClosingStyleNames[ccsSegment], "Segment");
  EXPECT_EQ(ProfileTypeNames[ptUser3D], "ptUser3D");
  EXPECT_EQ(AxisTypeNames[atCurve3D], "atCurve3D");
  EXPECT_EQ(AxisTypeNames[at3DPoints], "at3DPoints");
  // Holds while at3DPoints is the last value: a value added after it needs its own name, and this
  // line must then use the new last one.
  EXPECT_EQ(AxisTypeNames.size(), static_cast<size_t>(at3DPoints) + 1);
  EXPECT_EQ(ssContour, 1);
}
