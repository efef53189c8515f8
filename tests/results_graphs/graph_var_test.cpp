// The graph variable's filtered copies and the colour scheme.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "results/graphs/graph_texts.h"
#include "results/graphs/graph_var.h"

namespace qw {
namespace {

std::unique_ptr<TCustomGraphVar> Sampled(const std::string& name, size_t N, double dt, double f1, double f2) {
  auto v = std::make_unique<TCustomGraphVar>();
  v->SetName(name);
  v->SetComment("about " + name);
  for (size_t i = 0; i < N; ++i) {
    const double t = static_cast<double>(i) * dt;
    v->XValues.push_back(static_cast<float>(t));
    v->YValues.push_back(static_cast<float>(std::sin(2 * std::numbers::pi * f1 * t) +
                                            0.5 * std::sin(2 * std::numbers::pi * f2 * t)));
  }
  return v;
}

TEST(FilteredVariable, CopiesAreStaticFilteredAndNamed) {
  TFilterParam p;  // low pass at 10 Hz
  // 128 samples at 0.01: bins of 0.78125 Hz; 5 Hz... take exact bins 5 and 40
  const double f1 = 5 / 1.28, f2 = 40 / 1.28;
  for (const char* name : {"phi", "omega", "energy"}) {
    auto src = Sampled(name, 128, 0.01, f1, f2);
    src->SetData(std::make_unique<TObject>());
    auto f = MakeFilteredVariable(*src, p, nullptr, "Filtered ", 2);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->GetName(), std::string("Filtered ") + name);
    EXPECT_EQ(f->GetComment(), std::string("about ") + name);
    EXPECT_TRUE(f->Static());
    EXPECT_FALSE(f->CanSave());
    EXPECT_EQ(f->GetAvailDropTargets(), 2u);
    EXPECT_EQ(f->Curve()->Style(), csStatic);
    ASSERT_EQ(f->YValues.size(), 128u);
    for (size_t i = 0; i < 128; ++i) {
      EXPECT_EQ(f->XValues[i], src->XValues[i]);
      ASSERT_NEAR(f->YValues[i], std::sin(2 * std::numbers::pi * f1 * static_cast<double>(i) * 0.01), 2e-5) << i;
    }
    // the source keeps its values
    EXPECT_NEAR(src->YValues[3], std::sin(2 * std::numbers::pi * f1 * 0.03) + 0.5 * std::sin(2 * std::numbers::pi * f2 * 0.03), 1e-6);
  }
  // one value is not filtered
  auto one = Sampled("single", 1, 0.01, 1, 2);
  EXPECT_FALSE(MakeFilteredVariable(*one, p, nullptr, "F", 2));
}

TEST(FilteredVariable, AlongTheAbscissaCurve) {
  TFilterParam p;
  p.FilterType = TFilterType::LowRectangular;
  p.HighFreq = 0;  // width 0: values unchanged
  auto src = Sampled("x", 10, 0.1, 1, 2);
  const TSingleArray abscissa{10, 11, 12, 13, 14, 15};
  // without a data object the own abscissa is used
  auto a = MakeFilteredVariable(*src, p, &abscissa, "F", 0);
  EXPECT_EQ(a->XValues, src->XValues);
  src->SetData(std::make_unique<TObject>());
  auto b = MakeFilteredVariable(*src, p, &abscissa, "F", 0);
  EXPECT_EQ(b->XValues, abscissa);  // only as far as the abscissa curve reaches
  EXPECT_EQ(b->YValues, TSingleArray(src->YValues.begin(), src->YValues.begin() + 6));
}

TEST(GraphVar, ColourSchemeAndStatements) {
  std::vector<std::unique_ptr<TCustomGraphVar>> vs;
  std::vector<TCustomGraphVar*> ptrs;
  for (int i = 0; i < 10; ++i) {
    vs.push_back(std::make_unique<TCustomGraphVar>());
    vs.back()->SetColor(0x00FFFF);
    ptrs.push_back(vs.back().get());
  }
  ApplyColorScheme(ptrs);
  const TGraphColor want[10] = {0, 0, 0x0000FF, 0x0000FF, 0x008000, 0x008000, 0xFF00FF, 0xFF00FF, 0x00FFFF, 0x00FFFF};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(vs[static_cast<size_t>(i)]->Color(), want[i]) << i;

  TCustomGraphVar v;
  int32_t e = 0;
  EXPECT_TRUE(v.ReadParameter("color", "0000FF", e));
  EXPECT_TRUE(v.ReadParameter("marker", "4", e));
  EXPECT_TRUE(v.ReadParameter("markedline", "7", e));
  EXPECT_FALSE(v.ReadParameter("visible", "false", e));
  EXPECT_EQ(e, 0);
  EXPECT_EQ(v.Color(), 0x0000FFu);
  std::vector<std::string> lines;
  v.SaveVariableParameters(lines, 6);
  EXPECT_EQ(lines, (std::vector<std::string>{"      color=0000FF;", "      marker=4;", "      markedline=1;"}));
  // a variable without a data object is not written
  EXPECT_FALSE(v.CanSave());
  v.SetName("phi");
  v.SetComment("angle");
  EXPECT_EQ(v.Caption(), "phi - angle");
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

constexpr TGraphColor kRed = 0x0000FF, kGreen = 0x008000, kNavy = 0x800000, kBlack = 0x000000;

// Sub-variables: one level, owned by their owner; they take its colour and
// markers unless they keep their own, follow every later change of its look
// (the colour only where not their own), and lose their values and go with it.
TEST(SubVariables, TheyFollowTheirOwnerAndGoWithIt) {
  TCustomGraphVar owner;
  owner.SetColor(kRed);
  owner.SetMarkerIndex(3);
  owner.SetMarkedLine(true);
  owner.SetMarkerSize(5);
  owner.SetSolidMarker(false);
  auto plain = std::make_unique<TCustomGraphVar>();
  auto ownColour = std::make_unique<TCustomGraphVar>();
  ownColour->SelfColor = true;
  ownColour->SetColor(kGreen);
  auto ownMarker = std::make_unique<TCustomGraphVar>();
  ownMarker->SelfMarker = true;
  ownMarker->SetMarkerIndex(7);
  TCustomGraphVar* a = owner.AddSubVar(std::move(plain));
  TCustomGraphVar* b = owner.AddSubVar(std::move(ownColour));
  TCustomGraphVar* c = owner.AddSubVar(std::move(ownMarker));
  ASSERT_TRUE(a && b && c);
  ASSERT_EQ(owner.SubVarCount(), 3);
  for (TCustomGraphVar* v : {a, b, c}) EXPECT_EQ(v->VarOwner(), &owner);
  struct Look {
    TCustomGraphVar* v;
    TGraphColor color;
    int marker;
  } atAdding[] = {{a, kRed, 3}, {b, kGreen, 3}, {c, kRed, 7}};
  for (const Look& l : atAdding) {
    EXPECT_EQ(l.v->Color(), l.color);
    EXPECT_EQ(l.v->Curve()->MarkerIndex, l.marker);
  }
  EXPECT_TRUE(a->Curve()->MarkedLine);
  EXPECT_EQ(a->Curve()->MarkerSize, 5);
  EXPECT_FALSE(a->Curve()->SolidMarker);
  EXPECT_FALSE(c->Curve()->MarkedLine);  // its own markers

  // one level only: a sub-variable takes none
  int freed = 0;
  auto deeper = std::make_unique<TCustomGraphVar>();
  deeper->OnDestroyVar = [&](TCustomGraphVar&) { ++freed; };
  EXPECT_EQ(a->AddSubVar(std::move(deeper)), nullptr);
  EXPECT_EQ(a->SubVarCount(), 0);
  EXPECT_EQ(freed, 1);

  // later changes of the owner's look
  owner.SetColor(kNavy);
  owner.SetMarkerIndex(2);
  owner.SetVisible(false);
  owner.SetSelected(true);
  owner.SetWidth(4);
  owner.SetLineWidth(3);
  owner.SetLineStyle(psDash);
  owner.SetHintVisible(false);
  const std::pair<TCustomGraphVar*, TGraphColor> colours[] = {{a, kNavy}, {b, kGreen}, {c, kNavy}};
  for (auto [v, col] : colours) {
    EXPECT_EQ(v->Color(), col);
    EXPECT_EQ(v->Curve()->MarkerIndex, 2);
    EXPECT_FALSE(v->Curve()->Visible());
    EXPECT_TRUE(v->Selected());
    EXPECT_EQ(v->Curve()->Width(), 4);
    EXPECT_EQ(v->Curve()->LineWidth(), 3);
    EXPECT_EQ(v->Curve()->LineStyle(), psDash);
    EXPECT_FALSE(v->Curve()->HintVisible);
  }
  // the owner's curve edited directly, then passed on
  owner.Curve()->SetColor(kBlack);
  owner.Curve()->MarkerSize = 11;
  owner.PassLookOnToSubVars();
  EXPECT_EQ(a->Color(), kBlack);
  EXPECT_EQ(b->Color(), kGreen);
  EXPECT_EQ(c->Curve()->MarkerSize, 11);

  // the values go with the owner's
  for (TCustomGraphVar* v : {&owner, a, b, c}) v->XValues = v->YValues = {1, 2};
  owner.ClearArrays();
  for (TCustomGraphVar* v : {&owner, a, b, c}) EXPECT_TRUE(v->YValues.empty() && v->XValues.empty());

  // one goes alone, the others with the owner
  std::vector<TCustomGraphVar*> told;
  for (TCustomGraphVar* v : {a, b, c}) v->OnDestroyVar = [&](TCustomGraphVar& g) { told.push_back(&g); };
  owner.DeleteSubVar(b);
  EXPECT_EQ(told, (std::vector<TCustomGraphVar*>{b}));
  EXPECT_EQ(owner.SubVarCount(), 2);
  owner.ClearSubVars();
  EXPECT_EQ(told, (std::vector<TCustomGraphVar*>{b, a, c}));
  EXPECT_EQ(owner.SubVarCount(), 0);
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

// The text block of a variable: name, comment (alone when empty), a line
// before the points, the points, two empty lines.
TEST(GraphVar, TextBlockOfAVariable) {
  ASSERT_TRUE(LoadProgramGraphResFile());
  struct Case {
    const char* comment;
    const char* commentLine;
  } cases[] = {{"the angle", "Comment - the angle"}, {"", "Comment"}};
  for (const Case& c : cases) {
    TCustomGraphVar v;
    v.SetName("phi");
    v.SetComment(c.comment);
    v.XValues = {0, 0.5f};
    v.YValues = {1.25f, -2};
    std::vector<std::string> lines{"before"};
    v.AddValuesAsText(lines, ffGeneral, 16, 9);
    EXPECT_EQ(lines, (std::vector<std::string>{"before", "Variable - phi", c.commentLine, "Values:", "0 1.25",
                                               "0.5 -2", "", ""}));
  }
}

}  // namespace
}  // namespace qw
