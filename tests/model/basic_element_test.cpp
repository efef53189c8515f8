// Element framework: construction and handles, assignment and copies, the
// common text keys read through the reading loop, the saved line, graphic
// object indices, identifier renaming, checks, owning-model chains and drops.
#include "model/basic_element.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "model/bodies/points.h"
#include "model/custom_object.h"
#include "model/mbs_object.h"
#include "modeltext/statement_values.h"
#include "tests/common/test_util.h"

namespace qw {
namespace {

// renames whole names of identifiers inside its expression text
class TTestElement : public TBasicElement {
 public:
  using TBasicElement::TBasicElement;
  // The text that ReplaceIdent rewrites. ElAssign carries it over to a copy, but Save does not
  // write it, so it is lost in a round trip through text.
  std::string Expr;
  // Owned parts, reached by Scan. ElAssign leaves them out, so a copy of an element with parts
  // starts without any.
  std::vector<std::unique_ptr<TTestElement>> Parts;

  // Cuts Expr into runs of letters, digits and underscores and compares each whole run with
  // oldName. Renaming len to l2 turns "len*2+len" into "l2*2+l2" and returns 2, while "length+1"
  // stays as it is and returns 0. Characters between the runs are copied one by one.
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override {
    int32_t n = 0;
    std::string out;
    size_t i = 0;
    // The cast is needed because std::isalnum is undefined for negative values, which a plain char
    // outside ASCII can have.
    auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    while (i < Expr.size()) {
      if (isName(Expr[i])) {
        size_t j = i;
        while (j < Expr.size() && isName(Expr[j])) ++j;
        std::string word = Expr.substr(i, j - i);
        if (word == oldName) {
          out += newName;
          ++n;
        } else {
          out += word;
        }
        // Continues behind the old word in Expr. The new name goes only to out and is never
        // scanned again, so renaming k to k1 ends after one pass.
        i = j;
      } else {
        out += Expr[i++];
      }
    }
    Expr = out;
    return n;
  }
  // The element's own step comes first and its parts follow in list order. ReplaceIdentifiers
  // finds names inside parts this way.
  void Scan(const TScanProc& callback, TScanRecord* data) override {
    TBasicElement::Scan(callback, data);
    for (auto& p : Parts) p->Scan(callback, data);
  }
  // A source of another class still hands over the common data; only Expr needs a TTestElement on
  // both sides.
  void ElAssign(TBasicElement* source, bool copyHandle) override {
    TBasicElement::ElAssign(source, copyHandle);
    if (auto* t = dynamic_cast<TTestElement*>(source)) Expr = t->Expr;
  }
  // Writes the opening line of the block but no closing "with end;". The model writes that once
  // after all its elements, and a test that reads a single element back has to append it.
  void Save(std::vector<std::string>& lines) override {
    lines.push_back("with elem;");
    // Starts a fresh indented line, so that the parameters that follow do not land on the header
    // line.
    lines.push_back("  ");
    WriteStringParam(lines, "\"" + GetName() + "\"", "name");
    TBasicElement::Save(lines);
  }

 protected:
  // Supplies the empty object that ElCopy fills. Expr needs no handling here because ElAssign
  // brings it over afterwards.
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<TTestElement>(model);
  }
};

// an element kind that forgets to make its own class for copies
class TNoCopyClass : public TBasicElement {
 public:
  using TBasicElement::TBasicElement;
};

// Only the drawing calls are stubbed. Reading igrobj, the index into the model's graphic objects
// and the forwarding of renamings are the behaviour of TVisualElement under test.
class TTestVisual : public TVisualElement {
 public:
  using TVisualElement::TVisualElement;
  void Draw() override {}
  void Refresh() override {}
};

// a graphic object that counts the renamings handed to it
class TTestGO : public TCustomGraphicObject {
 public:
  using TCustomGraphicObject::TCustomGraphicObject;
  void CalcInertia(double& m, TVector3& c, TMatrix3& J) override {}
  void CalcGabarites(TVector3&, TVector3&) override {}
  TVector3 GetNearestPoint(const TVector3& p) override { return p; }
  int32_t ElementCount() const override { return 0; }
  void Draw() override {}
  void Refresh() override {}
  int32_t Asked = 0;
  // The fixed 4 matches no real count of names, so a caller that returns 4 must have passed on
  // this object's answer. Asked shows how often it was called.
  int32_t ReplaceIdent(const std::string&, const std::string&) override {
    ++Asked;
    return 4;
  }
};

// an element that owns parts read from its own block
class TTestHolder : public TBasicElement {
 public:
  TTestHolder(TQWCustomObject* model, TReadWriteElement* owner = nullptr) : TBasicElement(model, owner) {
    // The keyword has to be known before the block is read, hence the registration in the
    // constructor. ElementClassOf makes parts that belong to the holder's model.
    ClassList.AddClass("part", ElementClassOf<TTestElement>());
  }
  std::vector<std::unique_ptr<TTestElement>> Parts;
  // Takes ownership only of a TTestElement. For anything else it returns null and leaves child
  // untouched, so the caller still owns the object.
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override {
    auto* p = dynamic_cast<TTestElement*>(child.get());
    if (!p) return nullptr;
    // The unique_ptr must let go before Parts takes the same pointer, otherwise two owners would
    // delete it.
    child.release();
    // Links the part to the holder, which is what GetRootBasicOwner follows to get from a part to
    // its outermost element.
    p->SetBasicOwner(this);
    Parts.emplace_back(p);
    return p;
  }
};

// a record of the text that is no element
class TPlainRecord : public TReadWriteElement {
 public:
  explicit TPlainRecord(TReadWriteElement* owner) : TReadWriteElement(owner) {}
  double x = 0;
  // The result says whether the key is known, not whether the value was good. A bad number is
  // reported through errorCode while the method still returns true.
  bool ReadParameter(const std::string& key, const std::string& value, int32_t& errorCode) override {
    if (key != "x") return false;
    x = StrToFloatValue(value, errorCode);
    return true;
  }
};

// a model with an element list, identifiers and graphic objects
class TTestModel : public TQWMBSObject {
 public:
  TTestModel(TQWCustomObject* model, TReadWriteElement* owner = nullptr) : TQWMBSObject(model, owner) {
    ClassList.AddClass("elem", ElementClassOf<TTestElement>());
    ClassList.AddClass("vis", ElementClassOf<TTestVisual>());
    ClassList.AddClass("holder", ElementClassOf<TTestHolder>());
    // ClassOf is used here instead of ElementClassOf because a plain record has no owning model to
    // be given, only the owner that reads it.
    ClassList.AddClass("plain", ClassOf<TPlainRecord>());
  }
  std::vector<std::unique_ptr<TBasicElement>> Elements;
  std::vector<std::unique_ptr<TPlainRecord>> Plain;
  std::map<std::string, std::pair<double, bool>> Idents;  // name -> value, numeric

  // Sorts the objects read into two lists by their real type. As the lists are separate, a plain
  // record between two elements does not shift the index of the later one in Elements. Null means
  // the object was not taken and stays with the caller.
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override {
    if (auto* e = dynamic_cast<TBasicElement*>(child.get())) {
      child.release();
      Elements.emplace_back(e);
      return e;
    }
    if (auto* p = dynamic_cast<TPlainRecord*>(child.get())) {
      child.release();
      Plain.emplace_back(p);
      return p;
    }
    return nullptr;
  }
  // Writes no header of its own but does write the closing line, so the saved text can go straight
  // into ReadFromString of another model.
  void Save(std::vector<std::string>& lines) override {
    lines.push_back("  ");
    WriteStringParam(lines, "\"" + GetName() + "\"", "name");
    for (auto& e : Elements) e->Save(lines);
    lines.push_back("with end;");
  }
  // Elements are visited in list order, which fixes the order of the names in the renaming
  // protocol and of the touched elements.
  void Scan(const TScanProc& callback, TScanRecord* data) override {
    TQWMBSObject::Scan(callback, data);
    for (auto& e : Elements) e->Scan(callback, data);
  }
  // Fails for an unknown name and for one whose flag is false, such as an expression. In both
  // cases value keeps what it held.
  bool GetNumericIdentValue(const std::string& name, double& value) override {
    auto it = Idents.find(name);
    if (it == Idents.end() || !it->second.second) return false;
    value = it->second.first;
    return true;
  }
  // An unknown name would be inserted here with a false flag, since operator[] creates the entry.
  // Callers that must not create identifiers have to ask GetNumericIdentValue first.
  void SetSingleIdentValue(const std::string& name, double value) override { Idents[name].first = value; }

  template <class T>
  T* Add(const std::string& name) {
    auto e = std::make_unique<T>(this);
    e->SetName(name);
    // The raw pointer is taken before the move empties e. It stays valid while Elements grows,
    // because only the unique_ptrs move and not the elements they own.
    T* p = e.get();
    Elements.push_back(std::move(e));
    return p;
  }
};

// a subsystem element holding its model
class TTestSubsystem : public TBasicDragElement {
 public:
  explicit TTestSubsystem(TQWCustomObject* owner, TReadWriteElement* reader = nullptr)
      : TBasicDragElement(owner, reader) {
    BasicElementType = etSubsystem;
    // The inner model gets the outer model as its owner, not this element. The way back to the
    // element is set separately in fOwnerSubsystem, and SubsystemModel leads from the element down
    // to the model.
    Model = std::make_unique<TTestModel>(owner);
    Model->fOwnerSubsystem = this;
  }
  bool External = false;
  std::unique_ptr<TTestModel> Model;
  // Keeps the element and its model under one name, so a name set on the subsystem is also the one
  // its inner model answers with.
  void SetName(const std::string& name) override {
    TBasicDragElement::SetName(name);
    Model->SetName(name);
  }
  TQWCustomObject* SubsystemModel() override { return Model.get(); }
  // The switch that decides where GetOwnerModel stops climbing: at this subsystem's model if true,
  // further up if false.
  bool IsExternalSubsystem() override { return External; }
};

// Loads the message texts for tests that compare against GetResText. The ASSERT in SetUp keeps the
// test body from running when the file can't be loaded.
class MessageFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc")); }
};

TEST(ElementCreate, DefaultsAndConsecutiveHandles) {
  TTestModel model(nullptr);
  TTestElement a(&model);
  TTestElement b(&model);
  TTestElement c(nullptr);
  // Handles come from one global counter, so these checks hold only while no other element is made
  // between a, b and c.
  EXPECT_EQ(b.fHandle, a.fHandle + 1);
  EXPECT_EQ(c.fHandle, b.fHandle + 1);
  // The counter already holds the handle that the next element will get.
  EXPECT_EQ(ElementHandleCounter, c.fHandle + 1);

  EXPECT_EQ(a.fName, "NoName");
  EXPECT_EQ(a.fElOwner, &model);
  EXPECT_EQ(a.MBSOwner(), &model);
  EXPECT_EQ(c.fElOwner, nullptr);
  EXPECT_EQ(c.MBSOwner(), nullptr);
  EXPECT_FALSE(a.CanCopy);
  EXPECT_TRUE(a.CanDelete);
  EXPECT_TRUE(a.UniqueName);
  EXPECT_EQ(a.BasicElementType, etNoType);
  EXPECT_EQ(a.fInternalType, itNoType);
  EXPECT_EQ(a.fNResults, 0);
  EXPECT_TRUE(a.GetResults().empty());
  EXPECT_EQ(a.fBasicOwner, nullptr);
  EXPECT_EQ(a.ComElement, nullptr);
  EXPECT_EQ(model.GetName(), "QwObject");

  TTestVisual v(&model);
  // Graphic object indices count from 0, and -1 stands for none.
  EXPECT_EQ(v.fGoIndex, -1);
  EXPECT_EQ(v.Color, 255);
  EXPECT_EQ(v.PointFrom, 1);
  EXPECT_EQ(v.EventsCount, 0);
  EXPECT_FALSE(v.AutoPos);
}

TEST(ElementCreate, OwnerOfAPlainContainerIsNoModelDescription) {
  TQWCustomObject container(nullptr);
  TTestElement e(&container);
  EXPECT_EQ(e.fElOwner, &container);
  // fElOwner takes any custom object, whereas MBSOwner answers only when that object is a model
  // description. It has to follow each later SetElOwner in both directions.
  EXPECT_EQ(e.MBSOwner(), nullptr);
  TTestModel model(nullptr);
  e.SetElOwner(&model);
  EXPECT_EQ(e.MBSOwner(), &model);
  e.SetElOwner(&container);
  EXPECT_EQ(e.MBSOwner(), nullptr);
}

TEST(ElementAssign, HandleCopiedOnlyOnRequest) {
  TTestModel model(nullptr);
  TTestElement source(&model);
  source.SetName("b1");
  source.CanCopy = true;
  source.CanDelete = false;
  source.SetComments("note");
  source.SetTAttribute("attr");
  // This and QWTag are given values other than their defaults, so the checks below can show that
  // ElAssign leaves them behind.
  source.fInternalType = itTrain;
  source.QWTag = 7;

  TTestElement target(nullptr);
  // Remembered before the assignment, to prove that a copy without the handle keeps its own
  // identity.
  int32_t own = target.fHandle;
  target.ElAssign(&source, false);
  EXPECT_EQ(target.fHandle, own);
  EXPECT_EQ(target.GetName(), "b1");
  EXPECT_TRUE(target.CanCopy);
  EXPECT_FALSE(target.CanDelete);
  EXPECT_EQ(target.GetComments(), "note");
  EXPECT_EQ(target.GetTAttribute(), "attr");
  EXPECT_EQ(target.fElOwner, &model);  // taken: the target had none
  EXPECT_EQ(target.fInternalType, itNoType);  // not part of the common data
  EXPECT_EQ(target.QWTag, 0);

  // With true the two objects answer to the same handle afterwards, so it is no longer unique to
  // one of them.
  target.ElAssign(&source, true);
  EXPECT_EQ(target.fHandle, source.fHandle);

  // an owning model of its own is kept
  TTestModel other(nullptr);
  TTestElement kept(&other);
  kept.ElAssign(&source, false);
  EXPECT_EQ(kept.fElOwner, &other);
}

// the texts of a source without them clear the target's, and the text the target writes
TEST(ElementAssign, EmptyCommentsAndAttributeOfTheSourceClearTheTarget) {
  TTestElement source(nullptr), target(nullptr);
  target.SetComments("old note");
  target.SetTAttribute("old attr");
  target.ElAssign(&source, false);
  EXPECT_EQ(target.GetComments(), "");
  EXPECT_EQ(target.GetTAttribute(), "");
  // The saved text is searched as well as the getters, since a cleared value must not leave an
  // empty key behind in the output.
  const std::string text = target.SaveAsString();
  EXPECT_EQ(text.find("comments"), std::string::npos) << text;
  EXPECT_EQ(text.find("tattribute"), std::string::npos) << text;

  // and a point's comment the same way
  TQW3DPoint noted(nullptr), plain(nullptr);
  // A point's comment is set through SetComment and is a different text from the SetComments one
  // that all elements have.
  noted.SetComment("hub");
  noted.ElAssign(&plain, false);
  EXPECT_EQ(noted.GetComment(), "");
}

TEST(ElementAssign, VisualElementCopiesItsGraphicObjectIndex) {
  TTestVisual a(nullptr), b(nullptr);
  a.SetGOIndex(5);
  b.ElAssign(&a, false);
  EXPECT_EQ(b.fGoIndex, 5);
}

TEST(ElementCopy, OnlyWhenCanCopy) {
  TTestModel model(nullptr);
  TTestElement e(&model);
  e.SetName("e");
  e.Expr = "a+1";
  // Without CanCopy the answer is a null pointer and not an exception, so callers have to test the
  // result.
  EXPECT_EQ(e.ElCopy(), nullptr);

  e.CanCopy = true;
  std::unique_ptr<TBasicElement> copy = e.ElCopy();
  ASSERT_NE(copy, nullptr);
  auto* t = dynamic_cast<TTestElement*>(copy.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetName(), "e");
  EXPECT_EQ(t->Expr, "a+1");
  EXPECT_EQ(t->fElOwner, &model);
  // The copy is a new element with its own handle, although name, expression, owner and the
  // CanCopy flag are taken from the source.
  EXPECT_NE(t->fHandle, e.fHandle);
  EXPECT_TRUE(t->CanCopy);

  // a class that would copy into another class is an error, not a wrong copy
  TNoCopyClass n(&model);
  // CanCopy must be set here, or ElCopy would return null before it reaches the class check that
  // throws.
  n.CanCopy = true;
  EXPECT_THROW(n.ElCopy(), EQWError);
}

// One text to read and the state of the common fields expected afterwards. Fields the text does
// not mention are expected at their defaults.
struct KeyCase {
  const char* text;
  bool canDelete;
  TInternalType internalType;
  const char* name;
  const char* comments;
  const char* attribute;
};

TEST(ElementRead, CommonKeysThroughTheReadingLoop) {
  // Key names ignore case, as NAME shows, but values do not: TRUE gives false and Train gives
  // itNoType. Blanks around an unquoted value are dropped, and a semicolon inside quotes belongs
  // to the value.
  const KeyCase cases[] = {
      {"candelete=TRUE;", false, itNoType, "NoName", "", ""},
      {"candelete=true;", true, itNoType, "NoName", "", ""},
      {"candelete=false;", false, itNoType, "NoName", "", ""},
      {"candelete = true ;", true, itNoType, "NoName", "", ""},
      {"internal_type=train;", true, itTrain, "NoName", "", ""},
      {"internal_type=rail_vehicle;", true, itRailVehicle, "NoName", "", ""},
      {"internal_type=shock_absorber;", true, itShockAbsorber, "NoName", "", ""},
      {"internal_type=Train;", true, itNoType, "NoName", "", ""},
      {"internal_type=boat;", true, itNoType, "NoName", "", ""},
      {"name=\"Body 1\";", true, itNoType, "Body 1", "", ""},
      {"NAME = wheel ;", true, itNoType, "wheel", "", ""},
      {"comments=\"a;b\";", true, itNoType, "NoName", "a;b", ""},
      {"tattribute=\"tag x\";", true, itNoType, "NoName", "", "tag x"},
      {"tattribute=plain;", true, itNoType, "NoName", "", "plain"},
      {"name=j; candelete=false; internal_type=train; comments=\"c\"; tattribute=t;", false, itTrain, "j", "c",
       "t"},
  };
  // Each row gets a fresh element, so nothing read by one row can hide a failure in the next.
  for (const KeyCase& k : cases) {
    SCOPED_TRACE(k.text);
    TTestElement e(nullptr);
    // a read of internal_type replaces the value held before
    if (std::string(k.text).find("internal_type") != std::string::npos) e.fInternalType = itShockAbsorber;
    EXPECT_TRUE(e.ReadFromString(std::string(k.text) + " with end;"));
    EXPECT_EQ(e.CanDelete, k.canDelete);
    EXPECT_EQ(e.fInternalType, k.internalType);
    EXPECT_EQ(e.GetName(), k.name);
    EXPECT_EQ(e.GetComments(), k.comments);
    EXPECT_EQ(e.GetTAttribute(), k.attribute);
  }
}

TEST(ElementRead, OnlyTheFiveKeysAreKnown) {
  TTestElement e(nullptr);
  int32_t code = 0;
  // The value "x" fits neither candelete nor internal_type, yet the key counts as known and code
  // stays 0. An unsuitable value for these keys is no reading error.
  for (const char* key : {"name", "tattribute", "candelete", "comments", "internal_type"})
    EXPECT_TRUE(e.ReadParameter(key, "x", code)) << key;
  EXPECT_FALSE(e.ReadParameter("igrobj", "1", code));
  EXPECT_FALSE(e.ReadParameter("mass", "1", code));
  EXPECT_EQ(code, 0);
  // an unknown key stops the reading and is no success
  TTestElement f(nullptr);
  // Parameters are applied as they are met. The name before the unknown mass is therefore kept,
  // while the comments after it are never reached.
  EXPECT_FALSE(f.ReadFromString("name=a; mass=2; comments=\"late\"; with end;"));
  EXPECT_EQ(f.GetName(), "a");
  EXPECT_EQ(f.GetComments(), "");
}

TEST(ElementSave, OneLineOfTheCommonParts) {
  TTestElement e(nullptr);
  std::vector<std::string> lines;
  // The qualified call goes past the override in TTestElement, so only the common part is written.
  // With all values at their defaults it adds no line at all, not even a blank one.
  e.TBasicElement::Save(lines);
  EXPECT_TRUE(lines.empty());

  e.CanDelete = false;
  e.SetInternalType(itRailVehicle);
  e.SetComments("a;b");
  e.TBasicElement::Save(lines);
  ASSERT_EQ(lines.size(), 1u);
  // Only values that differ from the defaults appear, all on one line. The attribute is different:
  // it gets a line of its own, as the next case shows.
  EXPECT_EQ(lines[0], "  candelete=false; internal_type=rail_vehicle; comments=\"a;b\";");

  // Save appends to what the vector already holds, so it is emptied before each case.
  lines.clear();
  e.CanDelete = true;
  e.SetInternalType(itShockAbsorber);
  e.SetComments("");
  e.SetTAttribute("wagon");
  e.TBasicElement::Save(lines);
  ASSERT_EQ(lines.size(), 2u);
  // The blank at the end is part of the expected text. It separates internal_type from a comment
  // and stays when no comment follows.
  EXPECT_EQ(lines[0], "  internal_type=shock_absorber; ");
  EXPECT_EQ(lines[1], "  tattribute=wagon;");

  lines.clear();
  e.SetInternalType(itNoType);
  e.TBasicElement::Save(lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "  tattribute=wagon;");
}

TEST(ElementSave, RoundTripOfTheCommonKeys) {
  TTestElement e(nullptr);
  e.SetName("Body 1");
  e.CanDelete = false;
  e.SetInternalType(itTrain);
  e.SetComments("first; second");
  e.SetTAttribute("t1");
  TTestElement back(nullptr);
  // The first 12 characters, "with elem;" and the line break, are cut off because the reading
  // starts inside the block. The closing line is added because the element does not write it.
  ASSERT_TRUE(back.ReadFromString(e.SaveAsString().substr(std::string("with elem;\r\n").size()) + "with end;"));
  EXPECT_EQ(back.GetName(), "Body 1");
  EXPECT_FALSE(back.CanDelete);
  EXPECT_EQ(back.fInternalType, itTrain);
  EXPECT_EQ(back.GetComments(), "first; second");
  EXPECT_EQ(back.GetTAttribute(), "t1");
}

TEST(ElementSave, QuoteInACommentKeepsTheRestOfTheModel) {
  TTestModel model(nullptr);
  model.SetName("M");
  auto* first = model.Add<TTestElement>("first");
  // If the inner quotes were written as they are, the quoted value would end after x and the "with
  // end;" in the comment would close the model, losing the second element.
  first->SetComments("x\"; with end; \"");
  first->SetTAttribute("a\"b;c");
  auto* second = model.Add<TTestElement>("second");
  second->SetComments("plain");
  second->CanDelete = false;
  std::string text = model.SaveAsString();

  TTestModel back(nullptr);
  ASSERT_TRUE(back.ReadFromString(text)) << text;
  ASSERT_EQ(back.Elements.size(), 2u);
  EXPECT_EQ(back.Elements[0]->GetName(), "first");
  // Double quotes come back as single ones. The text is changed, but its semicolons and the
  // elements after it survive.
  EXPECT_EQ(back.Elements[0]->GetComments(), "x'; with end; '");
  EXPECT_EQ(back.Elements[0]->GetTAttribute(), "a'b;c");
  EXPECT_EQ(back.Elements[1]->GetName(), "second");
  EXPECT_EQ(back.Elements[1]->GetComments(), "plain");
  EXPECT_FALSE(back.Elements[1]->CanDelete);
  // a text that reads as it was written is written as before
  std::vector<std::string> lines;
  second->TBasicElement::Save(lines);
  EXPECT_EQ(lines[0], "  candelete=false; comments=\"plain\";");
}

TEST(ElementRead, ChildrenOfAModelAreMadeWithTheModelAsOwner) {
  TTestModel model(nullptr);
  // Taken after the model exists, so the difference at the end counts only what the reading makes.
  int32_t before = ElementHandleCounter;
  const std::string text =
      "name=Top;\n"
      "with elem; name=a; comments=\"c;d\";\n"
      "with plain; x=2.5;\n"
      "with vis; name=v;\n"
      "with holder; name=h;\n"
      "  with part; name=p1; candelete=false;\n"
      "  with part; name=p2;\n"
      "with elem; name=b; internal_type=train;\n"
      "with end;\n";
  // No inner block has a closing line. The part lines go to the holder, which registered that
  // keyword, and the next elem line, unknown to the holder, goes back to the model.
  ASSERT_TRUE(model.ReadFromString(text));
  EXPECT_EQ(model.GetName(), "Top");
  ASSERT_EQ(model.Elements.size(), 4u);
  ASSERT_EQ(model.Plain.size(), 1u);
  EXPECT_DOUBLE_EQ(model.Plain[0]->x, 2.5);
  EXPECT_EQ(model.Plain[0]->OwnerPointer, &model);

  // Elements follows the order of the text without the plain record, so the visual element is at
  // index 1 even though it is the third block.
  auto* a = dynamic_cast<TTestElement*>(model.Elements[0].get());
  auto* v = dynamic_cast<TTestVisual*>(model.Elements[1].get());
  auto* h = dynamic_cast<TTestHolder*>(model.Elements[2].get());
  auto* b = dynamic_cast<TTestElement*>(model.Elements[3].get());
  ASSERT_TRUE(a && v && h && b);
  EXPECT_EQ(a->GetName(), "a");
  EXPECT_EQ(a->GetComments(), "c;d");
  EXPECT_EQ(v->GetName(), "v");
  EXPECT_EQ(b->fInternalType, itTrain);
  // The casts give the braced list a single element type, without which the loop could not deduce
  // it.
  for (TBasicElement* e : {static_cast<TBasicElement*>(a), static_cast<TBasicElement*>(v),
                           static_cast<TBasicElement*>(h), static_cast<TBasicElement*>(b)}) {
    EXPECT_EQ(e->fElOwner, &model) << e->GetName();
    EXPECT_EQ(e->MBSOwner(), &model) << e->GetName();
    EXPECT_EQ(e->OwnerPointer, &model) << e->GetName();
  }
  // parts of an element belong to the element's model
  ASSERT_EQ(h->Parts.size(), 2u);
  EXPECT_EQ(h->Parts[0]->GetName(), "p1");
  EXPECT_FALSE(h->Parts[0]->CanDelete);
  EXPECT_EQ(h->Parts[1]->GetName(), "p2");
  for (auto& p : h->Parts) {
    // Model and reader owner differ for a part: fElOwner skips the holder and names the model,
    // while OwnerPointer names the holder that read it.
    EXPECT_EQ(p->fElOwner, &model);
    EXPECT_EQ(p->OwnerPointer, h);
    EXPECT_EQ(p->GetRootBasicOwner(), h);
  }
  // every element read took a fresh handle
  EXPECT_EQ(ElementHandleCounter, before + 6);
}

TEST(ElementRead, ElementClassMadeByAnOwnerThatIsNoElement) {
  TClassListEntry entry;
  entry.Keyword = "elem";
  entry.Factory = ElementClassOf<TTestElement>();
  TPlainRecord plain(nullptr);
  std::unique_ptr<TReadWriteElement> made = entry.Factory(&plain);
  auto* e = dynamic_cast<TTestElement*>(made.get());
  ASSERT_NE(e, nullptr);
  // A plain record can't offer a model, so the element is made without one. It still remembers the
  // record as the owner that read it.
  EXPECT_EQ(e->fElOwner, nullptr);
  EXPECT_EQ(e->OwnerPointer, &plain);

  TTestModel model(nullptr);
  // The assignment destroys the element made before, so e must not be used from here on.
  made = entry.Factory(&model);
  EXPECT_EQ(dynamic_cast<TBasicElement*>(made.get())->fElOwner, &model);
  // a plain class is left to its own maker
  TClassListEntry other;
  other.Keyword = "plain";
  other.Factory = ClassOf<TPlainRecord>();
  // Null tells the caller that this entry is not an element class and has to be made through its
  // own factory.
  EXPECT_EQ(model.UpperClassCase(other), nullptr);
}

// an element whose block keywords come from a list made once for its class
class TSharedListElement : public TBasicElement {
 public:
  explicit TSharedListElement(TQWCustomObject* model, TReadWriteElement* owner = nullptr) : TBasicElement(model, owner) {
    // The list filled here is reused for later objects of the class, so the function must depend
    // on nothing in this one; it captures nothing. Keywords are stored trimmed and in lower case:
    // " Points " becomes "points".
    AddOwnClassEntries(ClassList, [](TClassList& list) {
      list.AddSection(" Points ", 7);
      list.AddClass("Elem", ElementClassOf<TTestElement>());
    });
  }
};
// the same entries after one the class adds itself first
class TSharedListAfterOwn : public TBasicElement {
 public:
  explicit TSharedListAfterOwn(TQWCustomObject* model) : TBasicElement(model) {
    ClassList.AddClass("first", ElementClassOf<TTestElement>());
    AddOwnClassEntries(ClassList, [](TClassList& list) {
      list.AddSection("points", 7);
      list.AddClass("elem", ElementClassOf<TTestElement>());
    });
  }
};

// Lists the entries in order as text: a class by its keyword alone, a section with its code, as in
// "points:7". The index runs from 1 to Count because the list is numbered from 1.
std::vector<std::string> KeywordsOf(const TClassList& list) {
  std::vector<std::string> keys;
  for (int32_t k = 1; k <= list.Count(); ++k)
    keys.push_back(list[k].Keyword + (list[k].IsClass() ? "" : ":" + std::to_string(list[k].SectionCode)));
  return keys;
}

TEST(ElementRead, ClassEntriesMadeOncePerClassAreEachObjectsOwn) {
  TSharedListElement a(nullptr), b(nullptr);
  using V = std::vector<std::string>;
  EXPECT_EQ(KeywordsOf(a.ClassList), (V{"points:7", "elem"}));
  // an object that drops an entry leaves the others' and the next one's
  a.ClassList.Remove("elem");
  EXPECT_EQ(KeywordsOf(a.ClassList), (V{"points:7"}));
  EXPECT_EQ(KeywordsOf(b.ClassList), (V{"points:7", "elem"}));
  TSharedListElement c(nullptr);
  EXPECT_EQ(KeywordsOf(c.ClassList), (V{"points:7", "elem"}));
  TSharedListAfterOwn d(nullptr);
  // Shared entries are appended behind what the constructor added itself; they do not replace it.
  EXPECT_EQ(KeywordsOf(d.ClassList), (V{"first", "points:7", "elem"}));
  // the copied entries still make their elements in a model's block
  TTestModel model(nullptr);
  // The owner is set before the element is made, because the new element takes its model from c.
  c.SetElOwner(&model);
  // Index 2 is the "elem" entry, since the list counts from 1 and "points" comes first.
  std::unique_ptr<TReadWriteElement> made = c.UpperClassCase(c.ClassList[2]);
  ASSERT_NE(dynamic_cast<TTestElement*>(made.get()), nullptr);
  EXPECT_EQ(dynamic_cast<TTestElement*>(made.get())->fElOwner, &model);
}

// a class that appends its own entries to the list its base made once
class TSharedListDerived : public TSharedListElement {
 public:
  explicit TSharedListDerived(TQWCustomObject* model) : TSharedListElement(model) {
    // The base constructor has already run, so "more" lands behind the two base entries. The base
    // class's own list must not gain it.
    AddOwnClassEntries(ClassList, [](TClassList& list) { list.AddSection("more", 9); });
  }
};

TEST(ElementRead, AppendedClassEntriesAreSharedUntilAnObjectChangesThem) {
  using V = std::vector<std::string>;
  const V full{"points:7", "elem", "more:9"};
  TSharedListDerived a(nullptr), b(nullptr);
  EXPECT_EQ(KeywordsOf(a.ClassList), full);
  // Has to be checked before the first change, since from then on a and b hold different entries.
  EXPECT_TRUE(a.ClassList.SharesEntries(b.ClassList));
  // each kind of change leaves the other objects, of the class and of its base, as they were
  a.ClassList.Remove("elem");
  a.ClassList.AddSection("extra", 11);
  b.ClassList.AddClass("late", ElementClassOf<TTestElement>());
  EXPECT_EQ(KeywordsOf(a.ClassList), (V{"points:7", "more:9", "extra:11"}));
  EXPECT_EQ(KeywordsOf(b.ClassList), (V{"points:7", "elem", "more:9", "late"}));
  // Made only after a and b were changed, to show that neither change reached the list from which
  // new objects are filled.
  TSharedListDerived c(nullptr);
  TSharedListElement base(nullptr);
  EXPECT_EQ(KeywordsOf(c.ClassList), full);
  EXPECT_EQ(KeywordsOf(base.ClassList), (V{"points:7", "elem"}));
  // a cleared list is empty and the next object still gets the whole list
  c.ClassList.Clear();
  EXPECT_EQ(c.ClassList.Count(), 0);
  TSharedListDerived d(nullptr);
  EXPECT_EQ(KeywordsOf(d.ClassList), full);
}

TEST(VisualElement, GraphicObjectIndexFromText) {
  TTestModel model(nullptr);
  // Four graphic objects make the numbers 1 to 4 valid in the text below.
  for (int i = 0; i < 4; ++i) model.GOList.Add(std::make_unique<TTestGO>(&model));
  struct Case {
    const char* value;
    int32_t index;
  };
  // The text counts from 1 and its sign is ignored: "-3" gives 3 - 1 = 2. A number of 0 or above 4
  // gives -1. The last value is the smallest int32, whose magnitude does not fit the type, and it
  // must end as -1 too.
  const Case cases[] = {{"3", 2}, {"-3", 2}, {"1", 0}, {"4", 3}, {"-4", 3}, {"5", -1}, {"0", -1}, {"-2147483648", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TTestVisual v(&model);
    // A start value that none of the cases expects, so every result must come from the reading.
    v.fGoIndex = 1;
    EXPECT_TRUE(v.ReadFromString(std::string("igrobj=") + c.value + "; with end;"));
    EXPECT_EQ(v.fGoIndex, c.index);
  }
  // without an owning model the index is taken as it is
  TTestVisual free(nullptr);
  // There is no list to check against, so -7 becomes 7 - 1 = 6 without a range test.
  EXPECT_TRUE(free.ReadFromString("igrobj=-7; with end;"));
  EXPECT_EQ(free.fGoIndex, 6);
  // a bad number is an error of the reading
  TTestVisual bad(&model);
  EXPECT_FALSE(bad.ReadFromString("igrobj=two; with end;"));
  // the visual element still takes the common keys
  TTestVisual named(&model);
  EXPECT_TRUE(named.ReadFromString("name=v; igrobj=2; candelete=false; with end;"));
  EXPECT_EQ(named.GetName(), "v");
  EXPECT_EQ(named.fGoIndex, 1);
  EXPECT_FALSE(named.CanDelete);
}

TEST(VisualElement, RenamingGoesToItsGraphicObject) {
  TTestModel model(nullptr);
  auto go = std::make_unique<TTestGO>(&model);
  // The list owns the object after the move; this pointer only lets the test look at its counter.
  TTestGO* g = go.get();
  model.GOList.Add(std::move(go));
  TTestVisual v(&model);
  // With the index still at -1 there is no object to ask, so the count is 0. Asked being 1 at the
  // end confirms that this call reached nobody.
  EXPECT_EQ(v.ReplaceIdent("a", "b"), 0);
  v.SetGOIndex(0);
  EXPECT_EQ(v.ReplaceIdent("a", "b"), 4);
  EXPECT_EQ(g->Asked, 1);
}

TEST(ReplaceIdentifiers, ThreeHundredElementsAndAShortProtocol) {
  TTestModel model(nullptr);
  std::string full;
  for (int i = 1; i <= 300; ++i) {
    auto* e = model.Add<TTestElement>("e" + std::to_string(i));
    e->Expr = "len*2+len";
    if (!full.empty()) full += ", ";
    // Builds the protocol as it would be without a limit: name and number of replacements, joined
    // by ", ", as in "e1(2), e2(2)".
    full += "e" + std::to_string(i) + "(2)";
  }
  model.Add<TTestElement>("unused")->Expr = "length+1";
  std::vector<TBasicElement*> touched;
  std::string protocol;
  // Two hits in each of 300 elements make 600. The protocol stops at 255 characters, even in the
  // middle of an entry, but the count and the list of touched elements go on to the end.
  EXPECT_EQ(model.ReplaceIdentifiers("len", "l2", &touched, protocol), 600);
  EXPECT_EQ(protocol.size(), 255u);
  EXPECT_EQ(protocol, full.substr(0, 255));
  ASSERT_EQ(touched.size(), 300u);
  EXPECT_EQ(touched[0], model.Elements[0].get());
  EXPECT_EQ(dynamic_cast<TTestElement*>(model.Elements[0].get())->Expr, "l2*2+l2");
  // The element added last, at index 300, holds only "length", which begins with the old name but
  // is another word.
  EXPECT_EQ(dynamic_cast<TTestElement*>(model.Elements[300].get())->Expr, "length+1");
  // nothing left to rename
  std::string again;
  // The list of touched elements is optional and may be null.
  EXPECT_EQ(model.ReplaceIdentifiers("len", "l2", nullptr, again), 0);
  EXPECT_EQ(again, "");
}

TEST(ReplaceIdentifiers, PartsReportTheirRootAndAppendToTheProtocol) {
  TTestModel model(nullptr);
  TTestElement holder(&model);
  holder.SetName("force");
  auto part = std::make_unique<TTestElement>(&model);
  part->SetName("law");
  part->Expr = "k*x";
  // Without this link the part would be its own root, and touched would name the part instead of
  // the holder.
  part->SetBasicOwner(&holder);
  holder.Parts.push_back(std::move(part));
  std::vector<TBasicElement*> touched;
  std::string protocol = "before";
  EXPECT_EQ(holder.ReplaceIdentifiers("k", "k1", &touched, protocol), 1);
  // Earlier text is kept and continued with a separator. The protocol names the part itself, and
  // the holder, whose own expression is empty, gets no entry.
  EXPECT_EQ(protocol, "before, law(1)");
  ASSERT_EQ(touched.size(), 1u);
  EXPECT_EQ(touched[0], &holder);
}

TEST_F(MessageFile, VerifyReportsAnEmptyName) {
  // An empty message would let the comparison below pass without proving that a text was found.
  ASSERT_FALSE(GetResText(272).empty());
  ASSERT_FALSE(GetResText(2).empty());
  TTestModel model(nullptr);
  TTestElement e(&model);
  TProblemList errors;
  // A name made only of blanks counts as empty.
  e.SetName("   ");
  e.Verify(errors, "Body 1; Name=", &e);
  ASSERT_EQ(errors.size(), 1u);
  // The report is made up of message 272, the prefix passed by the caller and message 2 as the
  // reason.
  EXPECT_EQ(errors[0].Text, GetResText(272) + ": Body 1; Name= - " + GetResText(2));
  EXPECT_EQ(errors[0].Text.rfind(GetResText(272), 0), 0u);
  EXPECT_EQ(errors[0].Element, &e);

  e.SetName("b");
  e.Verify(errors, "Body 1; Name=b", &e);
  // Verify only appends, so the size of 1 is still the earlier problem; the valid name added none.
  EXPECT_EQ(errors.size(), 1u);
}

TEST(OwnerModel, ChainsThroughSubsystems) {
  TTestModel top(nullptr);
  top.SetName("Top");
  auto* included = top.Add<TTestSubsystem>("Sub");
  included->External = false;
  // TTestSubsystem made its model with the top model as owner
  TTestModel* sub = included->Model.get();
  auto* inSub = sub->Add<TTestElement>("b");
  auto* external = top.Add<TTestSubsystem>("Ext");
  external->External = true;
  TTestModel* ext = external->Model.get();
  auto* inExt = ext->Add<TTestElement>("c");
  auto* nested = ext->Add<TTestSubsystem>("Inner");
  TTestModel* inner = nested->Model.get();
  auto* inInner = inner->Add<TTestElement>("d");
  auto* atTop = top.Add<TTestElement>("a");

  EXPECT_EQ(GetOwnerModel(&top), &top);
  EXPECT_EQ(GetOwnerModel(atTop), &top);
  EXPECT_EQ(GetOwnerModel(inSub), &top);
  EXPECT_EQ(GetOwnerModel(sub), &top);
  EXPECT_EQ(GetOwnerModel(included), &top);
  // The climb ends at the first external subsystem's model, or at the top if there is none. From d
  // it passes Inner, which is not external, and stops at Ext.
  EXPECT_EQ(GetOwnerModel(inExt), ext);
  // An external subsystem element answers with the model it holds, not the one it stands in; the
  // included one above answers with the top model.
  EXPECT_EQ(GetOwnerModel(external), ext);
  EXPECT_EQ(GetOwnerModel(inInner), ext);
  EXPECT_EQ(GetOwnerModel(nullptr), nullptr);
  TTestElement lone(nullptr);
  EXPECT_EQ(GetOwnerModel(&lone), nullptr);
  TQWCustomObject plain(nullptr);
  TTestElement inPlain(&plain);
  // Unlike MBSOwner, GetOwnerModel also accepts a container that is no model description.
  EXPECT_EQ(GetOwnerModel(&inPlain), &plain);

  EXPECT_EQ(atTop->GetTopModel(), &top);
  EXPECT_EQ(inSub->GetTopModel(), &top);
  // GetTopModel goes on past external subsystems, where GetOwnerModel stops.
  EXPECT_EQ(inInner->GetTopModel(), &top);
  // A model without an owner has no top model above it and answers null, while RootObject returns
  // the model itself.
  EXPECT_EQ(top.GetTopModel(), nullptr);
  EXPECT_EQ(lone.GetTopModel(), nullptr);
  EXPECT_EQ(inInner->GetElOwner(), inner);
  EXPECT_EQ(inner->RootObject(), &top);
  EXPECT_EQ(top.RootObject(), &top);
}

TEST(OwnerModel, FullNames) {
  TTestModel top(nullptr);
  top.SetName("Top");
  auto* s = top.Add<TTestSubsystem>("M");
  auto* b = s->Model->Add<TTestElement>("B");
  auto* a = top.Add<TTestElement>("a");
  // Starts with some text to show that the result replaces it and is not appended.
  std::string name = "old";
  // The flag decides whether the path begins with the name of the model that is asked: "M.B"
  // without it, "Top.M.B" with it.
  top.GetElementFullName(b, false, name);
  EXPECT_EQ(name, "M.B");
  top.GetElementFullName(b, true, name);
  EXPECT_EQ(name, "Top.M.B");
  top.GetElementFullName(a, false, name);
  EXPECT_EQ(name, "a");
  top.GetElementFullName(a, true, name);
  EXPECT_EQ(name, "Top.a");
  top.GetElementFullName(nullptr, true, name);
  EXPECT_EQ(name, "");
  // the full name that the element's own model gives
  EXPECT_EQ(b->GetFullName(), "B");
  TTestElement lone(nullptr);
  lone.SetName("x");
  EXPECT_EQ(lone.GetFullName(), "x");
}

TEST(ElementActivation, ActiveElementOfItsModel) {
  TTestModel top(nullptr);
  auto* s = top.Add<TTestSubsystem>("S");
  auto* inSub = s->Model->Add<TTestElement>("e");
  auto* a = top.Add<TTestElement>("a");
  std::vector<TBasicElement*> shown;
  // The callback is set on the top model alone, yet it also has to receive the activation inside
  // the subsystem.
  top.fonShowActiveElement = [&](TBasicElement* e) { shown.push_back(e); };

  a->Activate();
  EXPECT_EQ(top.fActiveElement, a);
  inSub->Activate();
  // Each model keeps its own active element, so this activation does not replace the one at the
  // top.
  EXPECT_EQ(s->Model->fActiveElement, inSub);
  EXPECT_EQ(top.fActiveElement, a);
  a->Deactivate();
  EXPECT_EQ(top.fActiveElement, nullptr);
  a->Deactivate();  // not active: nothing happens
  EXPECT_EQ(shown, (std::vector<TBasicElement*>{a, inSub, nullptr}));

  TTestElement lone(nullptr);
  // Without an owning model both calls have nothing to change and must simply return.
  lone.Activate();
  lone.Deactivate();
}

TEST(ElementResults, HistoriesGrowAndClear) {
  TTestElement e(nullptr);
  e.SetNResults(3);
  // Each call appends one zero to all three histories, so two calls leave {0.0, 0.0} in each.
  e.AddResults();
  e.AddResults();
  ASSERT_EQ(e.GetResults().size(), 3u);
  for (const auto& h : e.GetResults()) EXPECT_EQ(h, (std::vector<double>{0.0, 0.0}));
  e.ClearResults();
  // Clearing empties the histories but keeps their number; only SetNResults changes that, and it
  // treats a negative count as 0.
  ASSERT_EQ(e.GetResults().size(), 3u);
  for (const auto& h : e.GetResults()) EXPECT_TRUE(h.empty());
  e.SetNResults(-1);
  EXPECT_EQ(e.fNResults, 0);
  EXPECT_TRUE(e.GetResults().empty());
}

TEST(ElementNaming, SetNameDisplayNameAndRootOwner) {
  TTestElement a(nullptr), b(nullptr), c(nullptr);
  a.SetName("a");
  EXPECT_EQ(a.GetDisplayName(), "a");
  EXPECT_EQ(a.GetRootBasicOwner(), &a);
  b.SetBasicOwner(&a);
  c.SetBasicOwner(&b);
  EXPECT_EQ(c.GetRootBasicOwner(), &a);
  // Closes the ring a to c to b to a, in which a walk along the owners would never meet an element
  // without one.
  a.SetBasicOwner(&c);  // a cycle is an error, not a hang
  EXPECT_THROW(c.GetRootBasicOwner(), EQWError);
}

// an element that refuses every drop
class TRefusing : public TBasicDragElement {
 public:
  using TBasicDragElement::TBasicDragElement;
  // The answer 1 means refused, against 2 from the base class for an accepted drop.
  int32_t DragEvent(const TPoint3&, const TDropObject&, const std::string&, int32_t) override { return 1; }
};

TEST_F(MessageFile, DropProtocolOfTheBase) {
  TTestModel model(nullptr);
  TBasicDragElement e(&model);
  std::vector<std::string> hints;
  e.AddDragHints(hints);
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0], GetResText(30008));
  EXPECT_FALSE(hints[0].empty());

  // An accepted drop has two effects checked below: the point is stored and EventsCount goes up by
  // one.
  EXPECT_EQ(e.DragEvent({1.0, 2.0, 3.0}, TDropObject{}, "", 0), 2);
  EXPECT_EQ(e.GetElementPoint(), (TPoint3{1.0, 2.0, 3.0}));
  EXPECT_EQ(e.EventsCount, 1);

  std::string text = "reason";
  TTestElement other(&model);
  // The base accepts a drop on a grid but not on another element. The text is cleared either way,
  // so an old reason does not remain.
  EXPECT_FALSE(e.AcceptElement(TDropObject{&other, nullptr}, text));
  EXPECT_EQ(text, "");
  text = "reason";
  auto* grid = reinterpret_cast<TGrid*>(&other);  // only its address is looked at
  EXPECT_TRUE(e.AcceptElement(TDropObject{nullptr, grid}, text));
  EXPECT_EQ(text, "");
}

TEST(DragElement, CarriesCallbackFlagAndHints) {
  TBasicDragElement e(nullptr);
  TDragElement drag(&e);
  EXPECT_EQ(drag.fElement, &e);
  EXPECT_TRUE(drag.OperationHints.empty());
  EXPECT_EQ(drag.Picture, "");
  EXPECT_FALSE(drag.fAutoPos);

  std::string got;
  // The callback set on the drag object ends up in the element it carries, and so does the AutoPos
  // flag below.
  drag.SetonSendInfo([&](const std::string& t) { got = t; });
  ASSERT_TRUE(static_cast<bool>(e.GetonSendInfo()));
  e.GetonSendInfo()("hello");
  EXPECT_EQ(got, "hello");
  drag.SetAutoPos(true);
  EXPECT_TRUE(e.AutoPos);

  drag.OperationHints = {"first", "second"};
  EXPECT_EQ(drag.DragEvent({0.5, 0.0, 0.0}, TDropObject{}, 0), 2);
  // An accepted drop uses up the first hint, so the next one moves to the front.
  EXPECT_EQ(drag.OperationHints, (std::vector<std::string>{"second"}));
  EXPECT_EQ(e.GetElementPoint()[0], 0.5);
  EXPECT_EQ(drag.DragEvent({0.0, 0.0, 0.0}, TDropObject{}, 0), 2);
  EXPECT_TRUE(drag.OperationHints.empty());
  // With no hints left a drop is still accepted and the list just stays empty.
  EXPECT_EQ(drag.DragEvent({0.0, 0.0, 0.0}, TDropObject{}, 0), 2);

  TRefusing r(nullptr);
  TDragElement refused(&r);
  refused.OperationHints = {"only"};
  EXPECT_EQ(refused.DragEvent({0.0, 0.0, 0.0}, TDropObject{}, 0), 1);
  // A refused drop keeps its hint, because the same step is still to be done.
  EXPECT_EQ(refused.OperationHints, (std::vector<std::string>{"only"}));

  TDragElement empty(nullptr);
  // Without an element to pass the drop to, the answer is the same as a refusal.
  EXPECT_EQ(empty.DragEvent({0.0, 0.0, 0.0}, TDropObject{}, 0), 1);
}

TEST(DragElement, NewIdentValueScalesNumericIdentifiers) {
  TTestModel model(nullptr);
  model.Idents["k"] = {2.0, true};
  model.Idents["f"] = {3.0, false};  // an expression
  TBasicDragElement e(&model);
  // The number is a factor, not the new value: k goes from 2.0 to 2.0 * 1.5 = 3.0. The expression
  // f and the unknown name must be left alone.
  e.SetNewIdentValue("k", 1.5);
  e.SetNewIdentValue("f", 10.0);
  e.SetNewIdentValue("missing", 10.0);
  EXPECT_DOUBLE_EQ(model.Idents["k"].first, 3.0);
  EXPECT_DOUBLE_EQ(model.Idents["f"].first, 3.0);
  // Uses count because operator[] would insert the very entry whose absence is checked.
  EXPECT_EQ(model.Idents.count("missing"), 0u);
  // a model scales its own identifiers
  model.SetNewIdentValue("k", 2.0);
  EXPECT_DOUBLE_EQ(model.Idents["k"].first, 6.0);
  TBasicDragElement lone(nullptr);
  lone.SetNewIdentValue("k", 2.0);
}

// the file fields and the element's rare fields share one record, in any order of setting
TEST(TBasicElementSide, FileFieldsAndRareFieldsTogether) {
  TTestElement a(nullptr);
  EXPECT_TRUE(a.GetComments().empty());
  // File fields and element texts are set in turns, so that a setter which rebuilt the shared
  // record would lose a value set before it.
  a.SetDataExt("dat");
  a.SetComments("note");
  a.StoreDataPath("/m");
  a.SetTAttribute("t");
  EXPECT_EQ(a.GetDataExt(), "dat");
  EXPECT_EQ(a.GetDataPath(), "/m");
  EXPECT_EQ(a.GetComments(), "note");
  EXPECT_EQ(a.GetTAttribute(), "t");
  TQW3DPoint p(nullptr);
  p.SetComment("c");
  p.SetDataFile("f");
  EXPECT_EQ(p.GetComment(), "c");
  EXPECT_EQ(p.GetDataFile(), "f");
  // The point's comment was set, but the common comments text is separate and must stay empty.
  EXPECT_TRUE(p.GetComments().empty());
}

}  // namespace
}  // namespace qw
