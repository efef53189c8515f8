// Scalar force laws: the holder's kinds and nested blocks, the force list,
// every law kind's statements (exact lines, read back and saved again
// unchanged), their checks and severities, copies and renaming.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/contours/contour.h"
#include "foundation/contours/continuum_list.h"
#include "foundation/contours/curve_segment.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/bodies/points.h"
#include "model/external_libraries.h"
#include "model/forces/scalar_force.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/variables.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/library_functions.h"
#include "foundation/services.h"

namespace qw {
namespace {

// An element that owns one law holder, as a bipolar force does: its nested
// "with scalarforce;" block fills the holder it already has.
class TLawOwner : public TBasicElement {
 public:
  // The holder is made at once and points back to this owner. Registering the class lets the
  // reader recognise the block, although the element it creates for it is not kept.
  explicit TLawOwner(TQWCustomObject* model, TReadWriteElement* owner = nullptr) : TBasicElement(model, owner) {
    ClassList.AddClass("scalarforce", ElementClassOf<TScalarForce>());
    Holder = std::make_unique<TScalarForce>(model);
    Holder->SetBasicOwner(this);
    Holder->SetName("L");
  }
  std::unique_ptr<TScalarForce> Holder;

  // Drops the child the reader has just made and hands back the existing holder, so the statements
  // of the block land in it. Returning the new child would leave Holder unchanged after a read.
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override {
    child.reset();
    return Holder.get();
  }
  // The text is the holder's alone, so the expected strings begin directly with its opening
  // statement.
  void Save(std::vector<std::string>& lines) override { Holder->Save(lines); }
};

// Every pair becomes one line segment, written as x, y and the letter L in saved text. Refresh
// runs once, after all the points are in. The number of pairs is therefore what the checks on
// curve length see.
std::unique_ptr<TCustomContinuum> Curve(std::initializer_list<std::pair<double, double>> points) {
  auto c = std::make_unique<TCustomContinuum>();
  for (const auto& [x, y] : points) c->Add(CurveClasses()[ctLine]->Create(x, y));
  c->Refresh();
  return c;
}

// z is fixed at "0", which appears as the third string of each point in the expected texts.
std::unique_ptr<TQW3DPoint> Point(TQWCustomObject* m, const std::string& x, const std::string& y) {
  auto p = std::make_unique<TQW3DPoint>(m);
  p->fPoint = {x, y, "0"};
  return p;
}

// a loaded force library with its parameters' defaults
// the parameter defaults procedure of a loaded user force library
extern "C" void TyreDefaults(double* values, int32_t* status) {
  // The three values bring out different sides of the number format: a plain fraction, a small
  // exponent, and nine digits that must be rounded to eight.
  values[0] = 0.5;
  values[1] = 1e-9;
  values[2] = 123456789.0;
  *status = 0;
}

// a user force library "tyre" of three parameters in the program's list
// of loaded libraries, as the loader leaves it
struct TLoadedTyre {
  // Not an owner: the list of loaded libraries holds the object, and this pointer only lets a test
  // change it and the destructor remove it.
  TQWExternalInterface* lib;
  TLoadedTyre() {
    auto l = std::make_unique<TQWExternalInterface>();
    l->fFileName = "/libs/tyre";
    l->fNParameters = 3;
    l->lProc_GetParameters = TyreDefaults;
    // The raw pointer has to be taken before the move below, which empties l.
    lib = l.get();
    LoadedForceLibraries.Add(std::move(l));
  }
  // The list is global to the program, so the entry must go when the test ends or later tests
  // would find a loaded library named tyre.
  ~TLoadedTyre() { LoadedForceLibraries.Remove(lib); }
};

class ScalarForceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitStandardFunctions();
    InitFunctionLibrary();
    // The checks look up their messages by number in this table. Short texts keep the expectations
    // readable, and the %s places are filled in: 210 with 2 gives "at least 2 points", and 998
    // with 994 gives "loop: main".
    LoadResTable({"2=The name is empty", "189=bad expression %s", "210=at least %s points", "225=curve points",
                  "226=no expression", "227=no function name", "254=no stiffness", "255=no normal force",
                  "256=no friction", "271=Warning", "272=Error", "988=no line identifier", "994=: main",
                  "995=side %s", "996=return", "997=indices", "998=loop%s", "999=not a function: %s",
                  "1372=no library", "1389=no variable", "1459=impact parameters", "1583=spring segments",
                  "1585=spring decreases", "1586=damper decreases", "1587=spring not strict",
                  "1588=damper not strict", "1604=not symbolic", "1650=no curves"});
    // The callback captures the fixture, so TearDown clears it before the fixture is destroyed.
    foundation::Services().MessageLog = [this](const std::string& l) { log.push_back(l); };
    // The values matter as well as the names: a = 2 and b = 3 enter the point coordinates and the
    // compiled expression computed in later tests.
    model.IdentifierList->AddIdentifier("a", 2, true, posLast, "");
    model.IdentifierList->AddIdentifier("b", 3, true, posLast, "");
  }
  void TearDown() override {
    foundation::Services().MessageLog = nullptr;
    FreeResTable();
    FreeFunctionLibrary();
  }

  // the owner's text read into a fresh owner of the same model, and its text
  std::string ReadBackAndSave(const std::string& text, std::unique_ptr<TLawOwner>* keep = nullptr) {
    // Reading into a fresh owner means that nothing in the second text can come from the first
    // object. The copy is saved before it is handed to keep, because the move leaves other empty.
    auto other = std::make_unique<TLawOwner>(&model);
    EXPECT_TRUE(other->ReadFromString(text)) << text;
    std::string again = other->SaveAsString();
    if (keep) *keep = std::move(other);
    return again;
  }

  // Keeps the order of the problems, so a comparison with an expected list also fixes the sequence
  // in which they are reported.
  std::vector<std::string> Texts(const TProblemList& list) {
    std::vector<std::string> r;
    for (const TProblemLine& l : list) r.push_back(l.Text);
    return r;
  }

  TQWMBSObject model{nullptr};
  std::vector<std::string> log;
};

template <class T>
T* Law(TScalarForce& h) {
  // Null when the holder has no law or a law of another class. Asking for a base class also
  // succeeds, which the tests of derived kinds rely on.
  return dynamic_cast<T*>(h.Force.get());
}

// ---- the table of kinds ----

TEST_F(ScalarForceTest, KindTableKeywordsAndClasses) {
  // The position of a word is its kind number, from 0 for none to 17 for frclist, so the order
  // here must follow the enumeration.
  const char* const words[] = {"none",     "linear",   "frict",      "efrict",   "efrict2",    "eplast",
                               "eplast_nonl", "points", "points_s",  "expression", "external", "linelist",
                               "hysteresis", "fancher", "impact",    "retchet",  "library",    "frclist"};
  for (int32_t k = 0; k < ScalarForceTypeCount; ++k) {
    SCOPED_TRACE(words[k]);
    EXPECT_EQ(TScalarForce::TypeForSave(k), words[k]);
    TScalarForce h(&model);
    h.SetStrForceType(words[k]);
    EXPECT_EQ(h.GetForceType(), k);
    EXPECT_EQ(h.GetStrForceType(), words[k]);
    // Kind 0 is the only one without a law object, and likewise the only kind in the table without
    // a class.
    EXPECT_EQ(static_cast<bool>(h.Force), k != 0);
    EXPECT_EQ(TScalarForce::GetBFrcRefTypeByIndex(k) != nullptr, k != 0);
  }
  // 18 is the first number past the table and -1 lies before it; both fall back to none, and a
  // class lookup past the end gives null.
  EXPECT_EQ(TScalarForce::TypeForSave(18), "none");
  EXPECT_EQ(TScalarForce::TypeForSave(-1), "none");
  EXPECT_EQ(TScalarForce::GetBFrcRefTypeByIndex(18), nullptr);
  // the classes of the kinds that derive from others
  TScalarForce h(&model);
  h.SetForceType(sftFriction2);
  EXPECT_NE(Law<TBFrcElastFriction>(h), nullptr);
  EXPECT_NE(Law<TBFrcFriction>(h), nullptr);
  h.SetForceType(sftHyster);
  EXPECT_NE(Law<TBFrcPointsSymb>(h), nullptr);
  EXPECT_NE(Law<TBFrcCustomPoints>(h), nullptr);
  h.SetForceType(sftRetchet);
  EXPECT_NE(Law<TBfrcRetchet>(h), nullptr);
  EXPECT_NE(Law<TBFrcImpact>(h), nullptr);
  // keywords are exact
  h.SetStrForceType("LINEAR");
  // The holder had a ratchet law until now. A word that matches no keyword does not leave it in
  // place but sets the kind to none and drops the law.
  EXPECT_EQ(h.GetForceType(), sftNone);
  EXPECT_FALSE(h.Force);
}

TEST_F(ScalarForceTest, SettingTheSameKindKeepsTheLaw) {
  TScalarForce h(&model);
  h.SetName("spring");
  h.SetForceType(sftLinear);
  // Kept to compare identity later: equal contents alone would not show whether the law was made
  // anew.
  TBasicElement* law = h.Force.get();
  Law<TBFrcLinear>(h)->cStiff = "5";
  h.SetForceType(sftLinear);
  EXPECT_EQ(h.Force.get(), law);
  EXPECT_EQ(Law<TBFrcLinear>(h)->cStiff, "5");
  // The law takes over the name of its holder.
  EXPECT_EQ(law->GetName(), "spring");
}

TEST_F(ScalarForceTest, LawTurnedIntoAListBecomesItsFirstItem) {
  TLawOwner owner(&model);
  TScalarForce& h = *owner.Holder;
  h.SetForceType(sftLinear);
  Law<TBFrcLinear>(h)->cStiff = "5";
  // The kind changes from a single law to a list, so the present law is moved into the first item
  // and its stiffness is not lost.
  h.SetForceType(sftForceList);
  TBFrcList* list = h.ForceList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->DataList.Count(), 1);
  TBFrcSingle* item = list->DataList[0];
  // The item and the holder inside it get the same generated name, not the L of the outer holder.
  EXPECT_EQ(item->GetName(), "sbFrc1");
  EXPECT_EQ(item->SingleForce->GetName(), "sbFrc1");
  EXPECT_EQ(item->SingleForce->GetForceType(), sftLinear);
  EXPECT_EQ(Law<TBFrcLinear>(*item->SingleForce)->cStiff, "5");
  // The chain of owners skips the holder: an item belongs to the list, and the list to the element
  // that owns the holder.
  EXPECT_EQ(item->fBasicOwner, list);
  EXPECT_EQ(list->fBasicOwner, &owner);
  // back to another kind: the list and its items go
  h.SetForceType(sftImpact);
  EXPECT_EQ(h.ForceList(), nullptr);
  EXPECT_NE(Law<TBFrcImpact>(h), nullptr);
}

// ---- text of every kind ----

TEST_F(ScalarForceTest, LawTextsOfEveryKind) {
  struct Case {
    const char* title;
    TScalarForceType kind;
    std::function<void(TScalarForce&)> setup;
    std::string expected;
  };
  // Every expected text starts with this, since the owner names its holder L. Some laws go on
  // directly after the kind on the same line, others begin a new one.
  const std::string head = "with scalarforce; name=\"L\"; type=";
  const Case cases[] = {
      {"linear defaults", sftLinear, [](TScalarForce&) {},
       head + "linear;\r\n  f0=0; k=0; l0=0; d=0; q=0; w=0; a=0; \r\n"},
      {"linear with expressions", sftLinear,
       [](TScalarForce& h) {
         // The field x0 is written under the key l0. An expression set to empty still gets its
         // statement, as "l0=;", so reading back restores the empty text instead of the default 0.
         auto* l = Law<TBFrcLinear>(h);
         l->F0 = "a*2";
         l->cStiff = "1e5";
         l->x0 = "";
       },
       head + "linear;\r\n  f0=a*2; k=1e5; l0=; d=0; q=0; w=0; a=0; \r\n"},
      {"friction", sftFriction, [](TScalarForce&) {},
       head + "frict;\r\n  n=1000; ffr=1; ffr0=1.2; c=1.0e6; d=1.0e4; \r\n"},
      {"elastic friction", sftEFriction, [](TScalarForce& h) { Law<TBFrcElastFriction>(h)->AutoInitials = true; },
       head + "efrict;\r\n  n=1000; ffr=1; ffr0=1.2; c=1.0e6; d=1.0e4; \r\n  autoinitials = true;\r\n"},
      {"second elastic friction", sftFriction2, [](TScalarForce&) {},
       head + "efrict2;\r\n  n=1000; ffr=0.25; ffr0=0.3; c=1.0e6; d=1.0e5; l0=0; \r\n"},
      {"second elastic friction, automatic", sftFriction2,
       [](TScalarForce& h) { Law<TBFrcElastFriction2>(h)->AutoInitials = true; },
       head + "efrict2;\r\n  n=1000; ffr=0.25; ffr0=0.3; c=1.0e6; d=1.0e5; \r\n  autoinitials = true;l0=0; \r\n"},
      {"elastic-plastic", sftEPlast, [](TScalarForce&) {},
       head + "eplast;\r\n  c=1.0e6; c1=; d=5.0e4; l0=; d2=0; v1=0; \r\n"},
      {"nonlinear elastic-plastic", sftEPlastNonL, [](TScalarForce&) {},
       head + "eplast_nonl;\r\n  spring={\r\n    -0.1\t-1000000\tL\r\n    0.1\t1000000\tL\r\n  };\r\n"
              "  damper={\r\n    -0.1\t-10000\tL\r\n    0.1\t10000\tL\r\n  };\r\n"},
      {"points, empty", sftPoints, [](TScalarForce&) {},
       head + "points;argument=x; \r\n  adjustment=x;\r\n  origin_x=0;\r\n  origin_y=;multiplier=1; \r\n"},
      {"points with a curve", sftPoints,
       [](TScalarForce& h) {
         // The compression and periodic switches are written only when they are on, so they are
         // missing from the row with the defaults. The adjustment is always present in these rows,
         // as x or f.
         auto* l = Law<TBFrcPoints>(h);
         l->Curve = Curve({{0, 0}, {1, 10}, {2, 15}});
         l->ForceDescriptionType = bfdtV;
         l->CompressionPositive = true;
         l->Periodic = true;
         l->XAdjustment = false;
         l->OriginXValue = "";
         l->Multiplier = "b";
       },
       head + "points;argument=v; \r\n  compressionpositive = true;\r\n  periodic = true;\r\n  adjustment=f;\r\n"
              "  origin_x=;multiplier=b; \r\n  curve={\r\n    0\t0\tL\r\n    1\t10\tL\r\n    2\t15\tL\r\n  };\r\n"},
      {"points on a variable", sftPoints,
       [](TScalarForce& h) {
         // The variable gets its own statement, because the argument statement then holds only the
         // word variable.
         auto* l = Law<TBFrcPoints>(h);
         l->ForceDescriptionType = bfdtVar;
         l->Variable = "sub.speed";
         l->OriginYValue = "a";
       },
       head + "points;argument=variable; \r\n  variable = sub.speed;\r\n  adjustment=x;\r\n  origin_x=0;\r\n"
              "  origin_y=a;multiplier=1; \r\n"},
      {"expression points", sftPointsS,
       [](TScalarForce& h) {
         // The points are made with the model that the holder reports as its owner. Their
         // expressions are saved as text, so 'b*2' is not evaluated.
         auto* l = Law<TBFrcPointsSymb>(h);
         l->Points.Add(Point(h.GetElOwner(), "0", "0"));
         l->Points.Add(Point(h.GetElOwner(), "a", "b*2"));
         l->ForceDescriptionType = bfdtT;
       },
       head + "points_s;argument=t; \r\n  adjustment=x;\r\n  origin_x=0;\r\n  origin_y=;\r\n"
              "    points={\r\n      '0' '0' '0' \r\n      'a' 'b*2' '0' \r\n    };\r\n"},
      {"hysteresis", sftHyster,
       [](TScalarForce& h) {
         // There are six branches, each with an index text and an interpolation order. All six
         // index statements are written, the empty ones too, so the number in a key always matches
         // its branch.
         auto* l = Law<TBFrcHysteresis>(h);
         l->Points.Add(Point(h.GetElOwner(), "0", "0"));
         l->PointsIndices = {"1,3-5,8", "", "", "", "", "2"};
         l->InterpolationOrder = {1, 2, 3, 1, 1, 1};
         l->LoadingType = ltCompression;
       },
       head + "hysteresis;argument=x; \r\n  adjustment=x;\r\n  origin_x=0;\r\n  origin_y=;\r\n"
              "    points={\r\n      '0' '0' '0' \r\n    };\r\n  interpolation=1 2 3 1 1 1;\r\n"
              "  loading=compression;\r\n  points_1=1,3-5,8;\r\n  points_2=;\r\n  points_3=;\r\n  points_4=;\r\n"
              "  points_5=;\r\n  points_6=2;\r\n"},
      {"expression", sftExpression, [](TScalarForce& h) { Law<TBFrcExpression>(h)->Expression = "a*x+sin(t)"; },
       head + "expression;\r\n  expression=a*x+sin(t); \r\n"},
      {"expression, empty", sftExpression, [](TScalarForce&) {}, head + "expression;\r\n"},
      {"external", sftExternal, [](TScalarForce& h) { Law<TBFrcExternal>(h)->FunctionName = "MyForce"; },
       head + "external;\r\n  forcename=MyForce;\r\n"},
      {"family of curves", sftLineList,
       [](TScalarForce& h) {
         // The argument was left alone, so v in the expected text is the default of this kind.
         auto* l = Law<TBFrcLineList>(h);
         l->LineIdentifier = "a";
         l->ContinuousIdentifier = true;
         // The list takes a raw pointer and from then on owns the curve, hence the release. In the
         // text the word continuum separates one curve from the next.
         l->LineList->Add(Curve({{0, 0}, {1, 1}}).release());
         l->LineList->Add(Curve({{0, 1}, {1, 2}}).release());
       },
       head + "linelist;lineidentifier=a; factor_x=1; factor_y=1; contident=true; argument=v; \r\n"
              "  lines={\r\n    0\t0\tL\r\n    1\t1\tL\r\n    continuum\r\n    0\t1\tL\r\n    1\t2\tL\r\n  };\r\n"},
      {"Fancher", sftFancher, [](TScalarForce& h) { Law<TBFrcFancher>(h)->L0 = "0.3"; },
       head + "fancher;\r\n  l0=0.3;\r\n  k_stretched=1.0e5;\r\n  k_compressed=1.0e5;\r\n  f_stretched=0.1;\r\n"
              "  f_compressed=0.1;\r\n  beta=0.002;\r\n"},
      {"impact", sftImpact, [](TScalarForce&) {},
       head + "impact;\r\n  l0=0.1; c=1.0e8; d=1.0e4; estiff=1; dl=0.0001; \r\n"},
      {"impact, other side", sftImpact, [](TScalarForce& h) { Law<TBFrcImpact>(h)->BumpStop = false; },
       head + "impact;\r\n  l0=0.1; c=1.0e8; d=1.0e4; estiff=1; dl=0.0001; \r\n  bumpstop=false;\r\n"},
      {"ratchet", sftRetchet, [](TScalarForce&) {},
       head + "retchet;\r\n  l0=0.1; c=1.0e8; d=1.0e4; estiff=1; dl=0.0001; \r\n"},
      {"library", sftLibrary, [](TScalarForce& h) { Law<TBFrcLibrary>(h)->SetBfrcLibraryType(" MyLib "); },
       head + "library;\r\n  libtype=mylib;\r\n  pvalues=;\r\n"},
      {"none", sftNone, [](TScalarForce&) {}, head + "none;\r\n"},
      {"empty force list", sftForceList, [](TScalarForce&) {},
       head + "frclist;\r\n  with frclist;\r\n  with listend;\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TLawOwner owner(&model);
    owner.Holder->SetForceType(c.kind);
    c.setup(*owner.Holder);
    const std::string text = owner.SaveAsString();
    EXPECT_EQ(text, c.expected);
    std::unique_ptr<TLawOwner> back;
    // The second text must equal the first exactly, which shows both that each statement is read
    // and that a default does not replace a value on the way.
    EXPECT_EQ(ReadBackAndSave(text, &back), text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Holder->GetForceType(), c.kind);
  }
  // Checked once after all the kinds: neither saving nor reading back may have posted a message.
  EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(ScalarForceTest, ForceListTextAndItems) {
  TLawOwner owner(&model);
  TScalarForce& h = *owner.Holder;
  h.SetForceType(sftLinear);
  Law<TBFrcLinear>(h)->cStiff = "5";
  h.SetForceType(sftForceList);
  TBFrcList* list = h.ForceList();
  auto second = std::make_unique<TBFrcSingle>(&model);
  second->SetName("sbFrc2");
  // A new item already contains its holder, so only the kind has to be set.
  second->SingleForce->SetForceType(sftImpact);
  second->LevelType = 3;
  // The move leaves second empty; from here on the item is reached through the list.
  list->DataList.Add(std::move(second));
  const std::string text = owner.SaveAsString();
  // Items follow each other without an end mark of their own: the next opening statement or "with
  // listend;" closes them. The level type stands after the statements of the law, still inside its
  // item.
  EXPECT_EQ(text,
            "with scalarforce; name=\"L\"; type=frclist;\r\n  with frclist;\r\n"
            "with scalarforce; name=\"sbFrc1\"; type=linear;\r\n  f0=0; k=5; l0=0; d=0; q=0; w=0; a=0; \r\n"
            "with scalarforce; name=\"sbFrc2\"; type=impact;\r\n  l0=0.1; c=1.0e8; d=1.0e4; estiff=1; dl=0.0001; \r\n"
            "  leveltype=3;\r\n  with listend;\r\n");
  std::unique_ptr<TLawOwner> back;
  EXPECT_EQ(ReadBackAndSave(text, &back), text);
  TBFrcList* read = back->Holder->ForceList();
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->DataList.Count(), 2);
  EXPECT_EQ(read->DataList[1]->GetName(), "sbFrc2");
  EXPECT_EQ(read->DataList[1]->fBasicOwner, read);
  // the level type is written when it is not 0 and reads back
  EXPECT_EQ(read->DataList[1]->LevelType, 3);
  EXPECT_EQ(read->DataList[0]->LevelType, 0);

  // "sbfrc" also opens an item; "leveltype" is taken and kept in memory
  TLawOwner other(&model);
  ASSERT_TRUE(other.ReadFromString("with scalarforce; name=\"L\"; type=frclist;\r\n  with frclist;\r\n"
                                   "with sbfrc; name=\"x1\"; type=linear; k=7; leveltype=3;\r\n"
                                   "  with listend;\r\n"));
  // The read text has one item, opened with the other word; its law statement k must go to the law
  // and leveltype to the item.
  ASSERT_EQ(other.Holder->ForceList()->DataList.Count(), 1);
  EXPECT_EQ(other.Holder->ForceList()->DataList[0]->LevelType, 3);
  EXPECT_EQ(Law<TBFrcLinear>(*other.Holder->ForceList()->DataList[0]->SingleForce)->cStiff, "7");

  // names for the element's result lists
  TNamedList names;
  list->AddScalarFrc("bfc1", names);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].Text, "bfc1.sbFrc1");
  EXPECT_EQ(names[1].Text, "bfc1.sbFrc2");
  // The entry refers to the law itself, not to the item or the holder around it.
  EXPECT_EQ(names[0].Object, list->DataList[0]->SingleForce->Force.get());

  // copies are deep
  TLawOwner copy(&model);
  // The source here is a list, so the copy has to make its own items and their laws rather than
  // share the pointers.
  copy.Holder->ElAssign(&h, false);
  ASSERT_NE(copy.Holder->ForceList(), nullptr);
  ASSERT_EQ(copy.Holder->ForceList()->DataList.Count(), 2);
  EXPECT_NE(copy.Holder->ForceList()->DataList[0], list->DataList[0]);
  EXPECT_EQ(copy.Holder->ForceList()->DataList[1]->LevelType, 3);
  // Both owners name their holder L, so the texts can be compared whole.
  EXPECT_EQ(copy.SaveAsString(), text);
}

TEST_F(ScalarForceTest, NestedForceListReadsBack) {
  TLawOwner owner(&model);
  owner.Holder->SetForceType(sftForceList);
  auto item = std::make_unique<TBFrcSingle>(&model);
  item->SingleForce->SetForceType(sftForceList);
  auto inner = std::make_unique<TBFrcSingle>(&model);
  inner->SetName("deep");
  inner->SingleForce->SetForceType(sftFancher);
  // The inner item goes in before the outer one is added, because item is empty once it has been
  // moved.
  item->SingleForce->ForceList()->DataList.Add(std::move(inner));
  owner.Holder->ForceList()->DataList.Add(std::move(item));
  auto last = std::make_unique<TBFrcSingle>(&model);
  last->SetName("after");
  last->SingleForce->SetForceType(sftLinear);
  owner.Holder->ForceList()->DataList.Add(std::move(last));
  const std::string text = owner.SaveAsString();
  std::unique_ptr<TLawOwner> back;
  EXPECT_EQ(ReadBackAndSave(text, &back), text);
  // The first "with listend;" may end only the inner list. If it ended both, the item named after
  // would not be read into the outer list and the count would be 1.
  ASSERT_EQ(back->Holder->ForceList()->DataList.Count(), 2);
}

TEST_F(ScalarForceTest, ReadingFailures) {
  // an unknown kind: no law, the law's keys are refused and reported
  TLawOwner a(&model);
  EXPECT_FALSE(a.ReadFromString("with scalarforce; name=\"L\"; type=LINEAR; k=5;"));
  EXPECT_EQ(a.Holder->GetForceType(), sftNone);
  // keys before "type" have no law to go to
  TScalarForce h(&model);
  // ReadParameter answers two separate questions: the return value says whether the key was
  // recognised, and err says whether its value was good. A bad value for a known key thus returns
  // true with a nonzero code.
  int32_t err = 0;
  // The same key with the same value is refused here and accepted two lines later; only the type
  // statement between them makes the difference.
  EXPECT_FALSE(h.ReadParameter("k", "5", err));
  EXPECT_TRUE(h.ReadParameter("type", "linear", err));
  EXPECT_TRUE(h.ReadParameter("k", "5", err));
  // The quotes around the value are removed, so the stored name is the bare N.
  EXPECT_TRUE(h.ReadParameter("name", "\"N\"", err));
  EXPECT_EQ(h.GetName(), "N");
  EXPECT_EQ(err, 0);
  // a failed expression check is reported through the code and the text kept
  EXPECT_TRUE(h.ReadParameter("d", "2*(", err));
  EXPECT_NE(err, 0);
  EXPECT_EQ(Law<TBFrcLinear>(h)->cDiss, "2*(");
  // "with frclist;" without a law object stops the reading with code 1000
  TLawOwner b(&model);
  EXPECT_FALSE(b.ReadFromString("with scalarforce; name=\"L\"; type=none;\r\n  with frclist;\r\n  with listend;\r\n"));
  // a curve that does not parse sets code 13
  TScalarForce p(&model);
  p.SetForceType(sftPoints);
  // The failed expression above left its code in err, so it is cleared to make the code 13 below
  // belong to the curve alone.
  err = 0;
  EXPECT_TRUE(p.ReadParameter("curve", "{ x y z }", err));
  EXPECT_EQ(err, 13);
  // a quote in the holder's name cannot end the statement early
  TLawOwner q(&model);
  // Double quotes inside the name are written as single ones. The name changes by this, but the
  // text then reads back and saves the same again.
  q.Holder->SetName("say \"hi\"");
  q.Holder->SetForceType(sftFancher);
  const std::string text = q.SaveAsString();
  // 39 characters are just enough to reach the word type, which shows that the name statement is
  // closed where it should be.
  EXPECT_EQ(text.substr(0, 39), "with scalarforce; name=\"say 'hi'\"; type");
  EXPECT_EQ(ReadBackAndSave(text), text);
}

TEST_F(ScalarForceTest, ReadingLawStatements) {
  TScalarForce h(&model);
  int32_t err = 0;
  // old linear laws: one coefficient acting on x or v, in either order
  for (const bool varFirst : {true, false}) {
    for (const char* var : {"v", "x", "V"}) {
      SCOPED_TRACE(std::string(var) + (varFirst ? " first" : " last"));
      // Going through none is what gives each round a new law: setting the linear kind twice would
      // keep the old one with its values.
      h.SetForceType(sftNone);
      h.SetForceType(sftLinear);
      if (varFirst) {
        ASSERT_TRUE(h.ReadParameter("var", var, err));
      }
      ASSERT_TRUE(h.ReadParameter("k", "300", err));
      if (!varFirst) {
        ASSERT_TRUE(h.ReadParameter("argument", var, err));
      }
      auto* l = Law<TBFrcLinear>(h);
      const bool onX = LowerCase(var) == "x";
      // For x the coefficient stays the stiffness and the damping keeps its default 0. For v it
      // becomes the damping and the stiffness is left empty. The result is the same whether the
      // argument comes before or after the coefficient, so a value read earlier has to be moved.
      EXPECT_EQ(l->cStiff, onX ? "300" : "");
      EXPECT_EQ(l->cDiss, onX ? "0" : "300");
      EXPECT_TRUE(l->OldStyle);
    }
  }
  h.SetForceType(sftNone);
  h.SetForceType(sftLinear);
  ASSERT_TRUE(h.ReadParameter("x0", "0.5", err));
  EXPECT_EQ(Law<TBFrcLinear>(h)->x0, "0.5");
  // The keys depend on the kind: c belongs to the friction and impact laws, and the linear law
  // refuses it.
  EXPECT_FALSE(h.ReadParameter("c", "1", err));

  // switches: only the exact "true"
  h.SetForceType(sftPoints);
  ASSERT_TRUE(h.ReadParameter("compressionpositive", "True", err));
  EXPECT_FALSE(Law<TBFrcPoints>(h)->CompressionPositive);
  ASSERT_TRUE(h.ReadParameter("periodic", "true", err));
  EXPECT_TRUE(Law<TBFrcPoints>(h)->Periodic);
  ASSERT_TRUE(h.ReadParameter("adjustment", "X", err));
  // The default is on, as the saved text of an empty points law shows, so the capital X has
  // switched it off; only the small letter counts as x.
  EXPECT_FALSE(Law<TBFrcPoints>(h)->XAdjustment);
  // the argument: x, t, v in any case, anything else a variable
  const std::pair<const char*, TBForceDescriptionType> args[] = {
      {"X", bfdtX}, {"t", bfdtT}, {"V", bfdtV}, {"speed", bfdtVar}, {"variable", bfdtVar}};
  for (const auto& [word, type] : args) {
    ASSERT_TRUE(h.ReadParameter("var", word, err));
    EXPECT_EQ(Law<TBFrcPoints>(h)->ForceDescriptionType, type) << word;
  }

  // hysteresis keys
  h.SetForceType(sftHyster);
  auto* hy = Law<TBFrcHysteresis>(h);
  EXPECT_TRUE(h.ReadParameter("points_3", "1-4", err));
  // The number in the key counts from 1, the array from 0, so points_3 fills entry 2.
  EXPECT_EQ(hy->PointsIndices[2], "1-4");
  // A key that starts like a branch key but has no valid number is accepted and its value dropped.
  // The loop below checks that the 9 has reached none of the six entries.
  EXPECT_TRUE(h.ReadParameter("points_7", "9", err));
  EXPECT_TRUE(h.ReadParameter("points_x", "9", err));
  EXPECT_TRUE(h.ReadParameter("pointsabc", "9", err));
  EXPECT_TRUE(h.ReadParameter("simmetric", "anything", err));
  for (const std::string& s : hy->PointsIndices) EXPECT_NE(s, "9");
  EXPECT_TRUE(h.ReadParameter("loading", "stretching", err));
  EXPECT_EQ(hy->LoadingType, ltStretching);
  EXPECT_TRUE(h.ReadParameter("loading", "Compression", err));
  // The capitalised word is not recognised, and the earlier setting stays instead of falling back
  // to a default.
  EXPECT_EQ(hy->LoadingType, ltStretching);
  EXPECT_TRUE(h.ReadParameter("interpolation", "2 3", err));
  // Two numbers fill the first two branches, and the other four keep order 1.
  EXPECT_EQ(hy->InterpolationOrder, (std::array<int32_t, 6>{2, 3, 1, 1, 1, 1}));
  // The dropped keys and the unknown loading word set no error code either.
  EXPECT_EQ(err, 0);
  // These points have no names, so each takes exactly three strings, and six strings give two
  // points.
  EXPECT_TRUE(h.ReadParameter("points", "{'0' '0' '0' 'a' 'b' '0'}", err));
  ASSERT_EQ(hy->Points.Count(), 2);
  EXPECT_EQ(hy->Points[1]->GetParent(), hy);
  EXPECT_EQ(hy->Points[1]->GetCoordExpression(2), "b");

  // the expression law takes its text unchecked under three keys
  h.SetForceType(sftExpression);
  for (const char* key : {"expression", "f", "f1"}) {
    // The value contains the key, so each round stores a different text and a leftover from the
    // round before cannot pass.
    ASSERT_TRUE(h.ReadParameter(key, std::string("x*") + key, err));
    EXPECT_EQ(Law<TBFrcExpression>(h)->Expression, std::string("x*") + key);
  }
  h.SetForceType(sftExternal);
  ASSERT_TRUE(h.ReadParameter("forcename", "\"Ext One\"", err));
  EXPECT_EQ(Law<TBFrcExternal>(h)->FunctionName, "Ext One");
  EXPECT_EQ(err, 0);
  // the Fancher law takes only its own keys
  h.SetForceType(sftFancher);
  EXPECT_FALSE(h.ReadParameter("comments", "x", err) && Law<TBFrcFancher>(h)->GetComments() == "x");
  EXPECT_FALSE(h.ReadParameter("c", "1", err));
}

TEST_F(ScalarForceTest, LibraryNamesAndValues) {
  // Must exist before the law is given the name tyre, since the defaults are fetched when the name
  // is set.
  TLoadedTyre tyre;
  TScalarForce h(&model);
  h.SetForceType(sftLibrary);
  auto* l = Law<TBFrcLibrary>(h);
  int32_t err = 0;
  // a loaded library fills its defaults (general format, 8 digits)
  ASSERT_TRUE(h.ReadParameter("libtype", " Tyre ", err));
  // Names are trimmed and put in lower case, which lets " Tyre " match the loaded file name.
  EXPECT_EQ(l->GetBfrcLibraryType(), "tyre");
  // 123456789 has nine digits, so at eight it is rounded to 1.2345679E8; 1e-9 comes out with a
  // capital E.
  EXPECT_EQ(l->ParameterValues, (std::vector<std::string>{"0.5", "1E-9", "1.2345679E8"}));
  // the same name again keeps the values
  l->ParameterValues[0] = "7";
  l->SetBfrcLibraryType("TYRE");
  EXPECT_EQ(l->ParameterValues[0], "7");
  // "pvalues" replaces the first entries; "#" wins over ","
  ASSERT_TRUE(h.ReadParameter("pvalues", "1#2,5", err));
  // As soon as the text contains "#" the comma is an ordinary character, so "1#2,5" holds two
  // values: 1 and 2,5. The third entry keeps its default.
  EXPECT_EQ(l->ParameterValues, (std::vector<std::string>{"1", "2,5", "1.2345679E8"}));
  ASSERT_TRUE(h.ReadParameter("pvalues", "a,b,c,d", err));
  // Without "#" the comma separates. The library has three parameters, so the fourth value is
  // dropped.
  EXPECT_EQ(l->ParameterValues, (std::vector<std::string>{"a", "b", "c"}));
  // without the defaults procedure every default is 0
  tyre.lib->lProc_GetParameters = nullptr;
  // The detour over another name is needed, because setting tyre again directly would keep the
  // present values and not ask for defaults.
  l->SetBfrcLibraryType("other");
  l->SetBfrcLibraryType("tyre");
  EXPECT_EQ(l->ParameterValues, (std::vector<std::string>{"0", "0", "0"}));
  TProblemList errors;
  h.Verify(errors, "bfc1", nullptr);
  EXPECT_TRUE(errors.empty());

  // a quoted name is the name without its quotes
  ASSERT_TRUE(h.ReadParameter("libtype", "\"Tyre\"", err));
  EXPECT_EQ(l->GetBfrcLibraryType(), "tyre");
  // a library that is not loaded keeps the values it is given
  l->SetBfrcLibraryType("absent");
  // Changing to an unknown name empties the values of the former library. Without a known
  // parameter count the next pvalues statement decides how many there are.
  EXPECT_TRUE(l->ParameterValues.empty());
  ASSERT_TRUE(h.ReadParameter("pvalues", "1#2#3", err));
  EXPECT_EQ(l->ParameterValues, (std::vector<std::string>{"1", "2", "3"}));
  // The law adds to a text that its holder has already begun, so the list is given one line to
  // start with.
  std::vector<std::string> lines{"x"};
  l->Save(lines);
  EXPECT_EQ(lines.back(), "  pvalues=1#2#3;");
  h.Verify(errors, "bfc1", nullptr);
  // errors was still empty after the first Verify, so this one line comes from the second.
  EXPECT_EQ(Texts(errors), (std::vector<std::string>{"Error: bfc1 - no library"}));
  // and its copy too
  TScalarForce c(&model);
  // Values of a library that is not loaded cannot be fetched again from it, so the copy has to
  // carry them itself.
  c.ElAssign(&h, false);
  EXPECT_EQ(Law<TBFrcLibrary>(c)->ParameterValues, l->ParameterValues);
}

TEST_F(ScalarForceTest, EveryExpressionKeyReadsIntoItsStatement) {
  struct Case {
    TScalarForceType kind;
    // The two names differ only for x0, an older key of the linear law that is saved as l0.
    std::vector<std::pair<std::string, std::string>> keys;  // key read, key written
  };
  const Case cases[] = {
      {sftLinear, {{"f0", "f0"}, {"k", "k"}, {"x0", "l0"}, {"l0", "l0"}, {"d", "d"}, {"q", "q"}, {"w", "w"}, {"a", "a"}}},
      {sftFriction, {{"n", "n"}, {"ffr", "ffr"}, {"ffr0", "ffr0"}, {"c", "c"}, {"d", "d"}}},
      {sftFriction2, {{"n", "n"}, {"ffr0", "ffr0"}, {"l0", "l0"}}},
      {sftEPlast, {{"c", "c"}, {"c1", "c1"}, {"d", "d"}, {"l0", "l0"}, {"d2", "d2"}, {"v1", "v1"}}},
      {sftPoints, {{"origin_x", "origin_x"}, {"origin_y", "origin_y"}, {"multiplier", "multiplier"}}},
      {sftLineList, {{"factor_x", "factor_x"}, {"factor_y", "factor_y"}}},
      {sftFancher,
       {{"l0", "l0"}, {"k_stretched", "k_stretched"}, {"k_compressed", "k_compressed"}, {"f_stretched", "f_stretched"},
        {"f_compressed", "f_compressed"}, {"beta", "beta"}}},
      {sftImpact, {{"l0", "l0"}, {"c", "c"}, {"d", "d"}, {"estiff", "estiff"}, {"dl", "dl"}}},
  };
  for (const Case& c : cases) {
    int32_t n = 0;
    for (const auto& [key, written] : c.keys) {
      SCOPED_TRACE(TScalarForce::TypeForSave(c.kind) + " " + key);
      // A fresh holder for every key, so a value found in the text can only come from the
      // statement just read.
      TScalarForce h(&model);
      h.SetForceType(c.kind);
      // Numbers the values within a kind: the first key gets a*11, the second a*12. A value stored
      // in the wrong field would therefore show up under the wrong key.
      const std::string value = "a*" + IntToStr(++n + 10);
      int32_t err = 0;
      ASSERT_TRUE(h.ReadParameter(key, value, err));
      EXPECT_EQ(err, 0);
      std::vector<std::string> lines;
      h.Save(lines);
      const std::string text = JoinLinesCRLF(lines);
      EXPECT_NE(text.find(written + "=" + value + ";"), std::string::npos) << text;
      // a value that does not check is reported and kept
      ASSERT_TRUE(h.ReadParameter(key, "a*(", err));
      // err was 0 after the good value, so a nonzero code here belongs to the broken one.
      EXPECT_NE(err, 0);
      // Save appends, so without clearing the lines the old statement would still be in the text.
      lines.clear();
      h.Save(lines);
      EXPECT_NE(JoinLinesCRLF(lines).find(written + "=a*(;"), std::string::npos);
    }
  }
}

// ---- checks ----

TEST_F(ScalarForceTest, ChecksOfEveryKind) {
  struct Case {
    const char* title;
    TScalarForceType kind;
    std::function<void(TScalarForce&)> setup;
    std::vector<std::string> expected;
  };
  // The prefix is the name passed to Verify, and the word before it comes from the message table
  // by severity.
  auto E = [](const std::string& t) { return "Error: bfc1 - " + t; };
  auto W = [](const std::string& t) { return "Warning: bfc1 - " + t; };
  const Case cases[] = {
      {"linear, anything", sftLinear,
       [](TScalarForce& h) {
         // A linear law has no checks at all: an empty stiffness and even an empty name pass.
         Law<TBFrcLinear>(h)->cStiff = "";
         Law<TBFrcLinear>(h)->SetName("");
       },
       {}},
      {"friction defaults", sftFriction, [](TScalarForce&) {}, {}},
      {"friction blanks, no name check", sftEFriction,
       [](TScalarForce& h) {
         auto* l = Law<TBFrcFriction>(h);
         // A single blank counts as empty, like the fields set to "" below. An empty stiffness and
         // an empty damping share the same message, which is why it is expected twice.
         l->NForce = " ";
         l->fFriction = "";
         l->cStiff = "";
         l->cDiss = "";
         l->SetName("");
       },
       {W("no normal force"), W("no friction"), W("no stiffness"), W("no stiffness")}},
      {"elastic-plastic", sftEPlast,
       [](TScalarForce& h) {
         // The empty name is an error, while missing coefficients are warnings. For damping both
         // coefficients must be empty: the next row clears only the linear one, the quadratic
         // keeps its default 0, and nothing is reported.
         auto* l = Law<TBElastPlast>(h);
         l->SetName("");
         l->cStiff = "";
         l->cDissLinear = "";
         l->cDissSquare = "";
       },
       {E("The name is empty"), W("no stiffness"), W("no stiffness")}},
      {"elastic-plastic, quadratic damping only", sftEPlast,
       [](TScalarForce& h) { Law<TBElastPlast>(h)->cDissLinear = ""; }, {}},
      {"nonlinear, spring of one segment", sftEPlastNonL,
       [](TScalarForce& h) {
         // The damper is also wrong here, as its x runs from 1 down to 0, but only the spring is
         // reported: the first finding ends the check.
         auto* l = Law<TBElastPlastNonL>(h);
         l->SpringPoints = Curve({{0, 0}});
         l->DamperPoints = Curve({{1, 0}, {0, 1}});
       },
       {E("spring segments")}},
      {"nonlinear, spring decreases", sftEPlastNonL,
       [](TScalarForce& h) { Law<TBElastPlastNonL>(h)->SpringPoints = Curve({{0, 0}, {1, 1}, {0.5, 2}}); },
       {E("spring decreases")}},
      {"nonlinear, damper decreases", sftEPlastNonL,
       [](TScalarForce& h) { Law<TBElastPlastNonL>(h)->DamperPoints = Curve({{0, 0}, {-1, 1}}); },
       {E("damper decreases")}},
      {"nonlinear, spring not strict", sftEPlastNonL,
       [](TScalarForce& h) {
         // x repeats at 1 in the spring and at 0 in the damper. An x that stands still is only a
         // warning, one that goes back is an error, and again only the spring is named.
         Law<TBElastPlastNonL>(h)->SpringPoints = Curve({{0, 0}, {1, 1}, {1, 2}});
         Law<TBElastPlastNonL>(h)->DamperPoints = Curve({{0, 0}, {0, 1}});
       },
       {W("spring not strict")}},
      {"nonlinear, damper not strict", sftEPlastNonL,
       [](TScalarForce& h) { Law<TBElastPlastNonL>(h)->DamperPoints = Curve({{0, 0}, {0, 1}}); },
       {W("damper not strict")}},
      {"points without a curve", sftPoints, [](TScalarForce&) {}, {E("curve points")}},
      {"points on an unknown variable", sftPoints,
       [](TScalarForce& h) {
         // The curve is valid, so the only problem left is a name that is not among the model's
         // variables.
         auto* l = Law<TBFrcPoints>(h);
         l->Curve = Curve({{0, 0}, {1, 1}});
         l->ForceDescriptionType = bfdtVar;
         l->Variable = "nothing";
       },
       {E("no variable")}},
      {"points on a model variable", sftPoints,
       [](TScalarForce& h) {
         auto* l = Law<TBFrcPoints>(h);
         l->Curve = Curve({{0, 0}, {1, 1}});
         // The variable speed is added to the model below, before the loop runs these rows.
         l->ForceDescriptionType = bfdtVar;
         l->Variable = "speed";
       },
       {}},
      {"expression points, one point", sftPointsS,
       [](TScalarForce& h) { Law<TBFrcPointsSymb>(h)->Points.Add(Point(h.GetElOwner(), "0", "0")); },
       {E("at least 2 points")}},
      {"expression blank", sftExpression, [](TScalarForce& h) { Law<TBFrcExpression>(h)->SetName(""); },
       {W("no expression")}},
      {"expression of x, v, t and identifiers", sftExpression,
       [](TScalarForce& h) { Law<TBFrcExpression>(h)->Expression = "a*x+b*v+sin(t)"; }, {}},
      {"expression that does not parse", sftExpression,
       [](TScalarForce& h) { Law<TBFrcExpression>(h)->Expression = "x*(2"; }, {E("bad expression x*(2")}},
      {"external, nothing", sftExternal, [](TScalarForce&) {}, {E("no function name"), E("not symbolic")}},
      {"family of curves, nothing", sftLineList, [](TScalarForce&) {}, {E("no curves"), E("no line identifier")}},
      {"family of curves", sftLineList,
       [](TScalarForce& h) {
         Law<TBFrcLineList>(h)->LineIdentifier = "b";
         Law<TBFrcLineList>(h)->LineList->Add(Curve({{0, 0}, {1, 1}}).release());
       },
       {}},
      {"Fancher", sftFancher, [](TScalarForce& h) { Law<TBFrcFancher>(h)->SetName(""); },
       {E("The name is empty")}},
      {"impact blanks", sftImpact,
       [](TScalarForce& h) {
         // Two empty parameters give one message, because the impact check reports the set and not
         // the single field.
         Law<TBFrcImpact>(h)->L0 = "";
         Law<TBFrcImpact>(h)->EStiff = "";
       },
       {E("impact parameters")}},
      {"ratchet", sftRetchet, [](TScalarForce& h) { Law<TBFrcImpact>(h)->cStiff = ""; }, {E("impact parameters")}},
      {"library", sftLibrary, [](TScalarForce&) {}, {E("no library")}},
  };
  // Added before the loop, as the row that expects no problem for speed needs it.
  auto var = std::make_unique<TQWVariable>(&model);
  var->SetName("speed");
  model.VarList.Add(std::move(var));
  TLawOwner tag(&model);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // A new holder for each row, so neither the kind nor the fields carry over from the row
    // before.
    TScalarForce h(&model);
    h.SetForceType(c.kind);
    c.setup(h);
    TProblemList errors;
    h.Verify(errors, "bfc1", &tag);
    EXPECT_EQ(Texts(errors), c.expected);
    // Each problem carries the element passed to Verify, not the law in which it was found.
    for (const TProblemLine& l : errors) EXPECT_EQ(l.Element, &tag);
  }
  // with symbolic equations only the name is missing
  model.fEquationSymbolic = true;
  TScalarForce ext(&model);
  ext.SetForceType(sftExternal);
  TProblemList errors;
  ext.Verify(errors, "bfc1", &tag);
  EXPECT_EQ(Texts(errors), (std::vector<std::string>{E("no function name")}));
}

TEST_F(ScalarForceTest, HysteresisBranchChecks) {
  TScalarForce h(&model);
  h.SetForceType(sftHyster);
  auto* l = Law<TBFrcHysteresis>(h);
  // eight points along a loop: x and y
  const std::pair<const char*, const char*> pts[] = {{"0", "0"}, {"1", "1"}, {"2", "2"}, {"3", "3"},
                                                     {"2", "1"}, {"1", "0"}, {"a", "5"}, {"4", "b"}};
  // With a = 2 and b = 3 point 7 lies at (2, 5) and point 8 at (4, 3). Index texts count the
  // points from 1.
  for (const auto& [x, y] : pts) l->Points.Add(Point(&model, x, y));
  auto check = [&] {
    TProblemList errors;
    h.Verify(errors, "bfc1", nullptr);
    return Texts(errors);
  };
  // too few indices
  l->PointsIndices = {"1,2,3", "3,4", "4,5", "3", "5,6", "6"};
  // Branch 4 has a single point here. A single point is accepted for branch 6 in the joined loop
  // further down. Only this message appears, so the joining of the branches is not examined until
  // the indices are enough.
  EXPECT_EQ(check(), (std::vector<std::string>{"Error: bfc1 - indices"}));
  // branch 1 ends at 3 but branch 4 starts at 4: the loop does not join
  l->PointsIndices = {"1,2,3", "3,4", "4,5", "4,5", "4,6", "5,6"};
  EXPECT_EQ(check(), (std::vector<std::string>{"Error: bfc1 - loop"}));
  // joined: 1 -> 4 -> 3 -> 6 and 1 -> 2 -> 5
  l->PointsIndices = {"1-3", "3,4", "5,6", "3,5", "4,8", "6"};
  // Two branches do not rise in x: branch 3 takes points 5 and 6, where x falls from 2 to 1, and
  // branch 4 takes points 3 and 5, both at x = 2. The others rise and are not reported.
  EXPECT_EQ(check(), (std::vector<std::string>{"Error: bfc1 - not a function: side X2",
                                               "Error: bfc1 - not a function: side Y1"}));
  std::vector<double> x, y;
  ASSERT_TRUE(l->GetNPointArray(5, x, y));
  // Branch 5 is "4,8": point 4 is (3, 3) and point 8 is (4, b), so the expressions are evaluated
  // on the way.
  EXPECT_EQ(x, (std::vector<double>{3, 4}));
  EXPECT_EQ(y, (std::vector<double>{3, 3}));  // b = 3
  ASSERT_TRUE(l->GetNPointArray(1, x, y));
  // The range 1-3 includes both ends and gives points 1, 2 and 3.
  EXPECT_EQ(x, (std::vector<double>{0, 1, 2}));
  EXPECT_TRUE(l->IsFunction(1));
  // a main branch that runs back, an equal neighbour on the return branch
  l->PointsIndices = {"1,2,6", "6,7", "1,8", "6,1", "7,8", "8"};
  // Entry 6 is point 7, and index 0 is its x. Changing it from a, which is 2, to 1 makes it equal
  // to the x of point 6, so branch 2 with points 6 and 7 no longer rises.
  l->Points[6]->fPoint.Set(0, "1");
  // The branches still join, so no joining error is expected. The x values are 0, 1, 1 on branch
  // 1, then 1, 1 on branch 2 and 1, 0 on branch 4, while branches 3 and 5 rise.
  EXPECT_EQ(check(), (std::vector<std::string>{"Error: bfc1 - loop: main", "Error: bfc1 - not a function: side X1",
                                               "Error: bfc1 - not a function: side Y1"}));
  // a point number past the table is no function and reads no point
  EXPECT_FALSE(l->GetNPointArray(2, x, y) && x.size() == 3);
  // There are only eight points, so 99 refers to nothing.
  l->PointsIndices[1] = "6,99";
  EXPECT_FALSE(l->IsFunction(2));
  // There are six branches, so asking for a seventh gives false and not an access past the array.
  EXPECT_FALSE(l->GetNPointArray(7, x, y));
}

// ---- copies and renaming ----

TEST_F(ScalarForceTest, CopiesAreDeepAndRenamingCounts) {
  struct Case {
    TScalarForceType kind;
    std::function<void(TScalarForce&)> setup;
    int32_t renamed;  // replacements of "a" by "z"
  };
  // The linear row counts three uses of a in F0, one of them inside sin, and the capital A in
  // Alpha, so case is ignored and the function name is left alone. In the second friction row a2
  // is another identifier, so "a2+a" counts once, and L0 adds the second.
  const Case cases[] = {
      {sftLinear, [](TScalarForce& h) { Law<TBFrcLinear>(h)->F0 = "a*a+sin(a)"; Law<TBFrcLinear>(h)->Alpha = "A"; }, 4},
      {sftFriction2, [](TScalarForce& h) { Law<TBFrcElastFriction2>(h)->L0 = "a"; Law<TBFrcFriction>(h)->NForce = "a2+a"; }, 2},
      {sftEPlast, [](TScalarForce& h) { Law<TBElastPlast>(h)->vStar = "a"; }, 1},
      {sftEPlastNonL,
       [](TScalarForce& h) {
         // An identifier can also sit inside a curve, in the symbolic y of one of its points.
         // Renaming has to reach it there and count it.
         auto* l = Law<TBElastPlastNonL>(h);
         l->SpringPoints->GetCurve(1)->SetSymbolicY("a*1e6");
       },
       1},
      {sftPoints,
       [](TScalarForce& h) {
         Law<TBFrcPoints>(h)->Multiplier = "a";
         Law<TBFrcPoints>(h)->OriginYValue = "a";
         Law<TBFrcPoints>(h)->Curve = Curve({{0, 0}, {1, 2}});
       },
       2},
      {sftHyster,
       [](TScalarForce& h) {
         // Both coordinates of the point count. The index text names points by number and adds
         // nothing.
         Law<TBFrcHysteresis>(h)->Points.Add(Point(h.GetElOwner(), "a", "a"));
         Law<TBFrcHysteresis>(h)->PointsIndices[0] = "1";
       },
       2},
      {sftExpression, [](TScalarForce& h) { Law<TBFrcExpression>(h)->Expression = "a*x"; }, 1},
      {sftExternal, [](TScalarForce& h) { Law<TBFrcExternal>(h)->FunctionName = "a"; }, 0},
      {sftLineList,
       [](TScalarForce& h) {
         // The identifier that selects the curve is renamed as well as the multiplier.
         Law<TBFrcLineList>(h)->LineIdentifier = "a";
         Law<TBFrcLineList>(h)->MultiplierY = "a";
         Law<TBFrcLineList>(h)->LineList->Add(Curve({{0, 0}, {1, 1}}).release());
       },
       2},
      {sftFancher, [](TScalarForce& h) { Law<TBFrcFancher>(h)->Beta = "a/100"; }, 1},
      {sftRetchet, [](TScalarForce& h) { Law<TBFrcImpact>(h)->BumpStop = false; Law<TBFrcImpact>(h)->dLDiss = "a"; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TScalarForce::TypeForSave(c.kind));
    TLawOwner src(&model);
    src.Holder->SetForceType(c.kind);
    c.setup(*src.Holder);
    TLawOwner copy(&model);
    copy.Holder->ElAssign(src.Holder.get(), false);
    // Taken before the renaming, and compared twice: with the copy to show that it is complete,
    // then with the source to show that nothing is shared.
    const std::string before = src.SaveAsString();
    EXPECT_EQ(copy.SaveAsString(), before);
    // renaming the copy leaves the source as it was
    EXPECT_EQ(copy.Holder->ReplaceIdent("a", "z"), c.renamed);
    EXPECT_EQ(src.SaveAsString(), before);
    // The external law holds a function name and no expression, so nothing is replaced and its
    // text may stay the same.
    if (c.renamed > 0) {
      EXPECT_NE(copy.SaveAsString(), before);
    }
  }
}

TEST_F(ScalarForceTest, ExpressionLawCompilesWithItsArguments) {
  TScalarForce h(&model);
  h.SetForceType(sftExpression);
  auto* l = Law<TBFrcExpression>(h);
  l->Expression = "a*x+b*v+t";
  // Compiles the expression as it stands, so the text must be set first. The evaluator list exists
  // only afterwards.
  l->InitRapidParser();
  ASSERT_TRUE(l->EvaluatorList);
  // x and v are read when the expression is calculated, not when it is compiled: changing them
  // below needs no second call of InitRapidParser.
  l->CurrentX = 1.5;
  l->CurrentV = -2;
  // The time is a program-wide variable, so it is put back at the end for the tests that follow.
  // The checks in between do not leave the function when they fail, so the last line is still
  // reached.
  const double saved = SimulationTime;
  SimulationTime = 10;
  // With a = 2 and b = 3 this is 3 - 6 + 10 = 7. With x = 0 the first term drops out and 4
  // remains.
  EXPECT_DOUBLE_EQ(l->EvaluatorList->Calc(0), 2 * 1.5 + 3 * -2 + 10);
  l->CurrentX = 0;
  EXPECT_DOUBLE_EQ(l->EvaluatorList->Calc(0), -6 + 10);
  SimulationTime = saved;
}

}  // namespace
}  // namespace qw
