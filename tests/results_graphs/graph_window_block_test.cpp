// The graph-window block: line layout, read back of every field and of the
// variables with their descriptors, and broken text that reads the rest.
#include <gtest/gtest.h>

#include "modeltext/read_util.h"
#include "modeltext/services.h"
#include "results/graphs/graph_window_block.h"
#include "results/variable_info.h"

namespace qw {
namespace {

// a window as the block sees it
struct FakeWindow : TGraphWindowReadTarget {
  TGraphWindowBlock B;
  double sx = 1.25, sy = 4.0 / 3.0;  // a 1280 x 1024 screen
  std::vector<std::unique_ptr<TCustomGraphVar>> Vars;
  int32_t Abscissa = -1;
  bool ReadWindowParameter(const std::string& k, const std::string& v, int32_t& e) override {
    return ReadGraphWindowParameter(B, k, v, e, sx, sy);
  }
  void AddGraphVar(std::unique_ptr<TCustomGraphVar> v) override { Vars.push_back(std::move(v)); }
  void SetAbscissaIndex(int32_t i) override { Abscissa = i >= 1 && i <= static_cast<int32_t>(Vars.size()) ? i : 0; }
  int32_t& AbscissaInd() override { return B.AbscissaInd; }
  std::unique_ptr<TReadWriteElement> MakeVariableData(TReadWriteElement* owner) override {
    return std::make_unique<TVariableInfo>(owner);
  }
  void PrepareVariable(TCustomGraphVar& v) override {
    // the descriptor writes its own block after the variable's statements
    v.OnSaveData = [](TObject* d, std::vector<std::string>& lines, int32_t) {
      if (auto* e = dynamic_cast<TElementData*>(d)) e->Element->Save(lines);
    };
    v.OnGetName = [](TObject* d, std::string& s) {
      if (auto* e = dynamic_cast<TElementData*>(d))
        if (auto* vi = dynamic_cast<TVariableInfo*>(e->Element.get())) s = vi->v_ident;
    };
  }
  std::string Text(bool legend = true) {
    std::vector<std::string> lines;
    WriteGraphWindowLines(B, legend, sx, sy, lines);
    std::vector<TCustomGraphVar*> vs;
    for (auto& v : Vars) vs.push_back(v.get());
    WriteGraphWindowVars(vs, lines);
    std::string t;
    for (auto& l : lines) t += l + "\r\n";
    return t;
  }
  bool Read(const std::string& text, std::vector<std::string>* skipped = nullptr) {
    TGrWindowReadDriver d(this);
    TReadUtil r = TReadUtil::CreateFromString(text);
    std::string c;
    ReadNextCommand(r, c);  // the opening "with graphwindow"
    d.ReadClassParameters(r, c);
    if (skipped) *skipped = d.Skipped;
    return r.ReadOK();
  }
};

std::unique_ptr<TCustomGraphVar> Var(FakeWindow& w, const std::string& ident, TGraphColor color, int marker) {
  auto v = std::make_unique<TCustomGraphVar>();
  w.PrepareVariable(*v);
  auto vi = std::make_unique<TVariableInfo>();
  vi->v_ident = ident;
  vi->v_comment = "comment of " + ident;
  v->SetData(std::make_unique<TElementData>(std::move(vi)));
  v->SetColor(color);
  v->Curve()->MarkerIndex = marker;
  v->Curve()->MarkedLine = marker % 2 == 1;
  return v;
}

std::vector<std::string> Lines(const std::string& t) {
  std::vector<std::string> r;
  size_t p = 0;
  while (p < t.size()) {
    size_t e = t.find("\r\n", p);
    r.push_back(t.substr(p, e - p));
    p = e + 2;
  }
  return r;
}

TEST(GraphWindowBlock, WindowLinesOnAReferenceScreen) {
  FakeWindow w;
  w.B.Left = 125;  // 100 on the reference screen
  w.B.Top = 40;    // 30
  w.B.Align = alTop;
  w.B.ContainerSize = 160;  // 128 in the horizontal unit
  w.B.MinX = 5;
  w.B.MaxX = 10.5;
  const auto L = Lines(w.Text());
  ASSERT_GE(L.size(), 16u);
  EXPECT_EQ(L[0], "with graphwindow; ");
  EXPECT_EQ(L[1], "  left=100; top=30; ");
  EXPECT_EQ(L[3], "  minx=5; ");
  EXPECT_EQ(L[4], "  maxx=10.5; ");
  EXPECT_EQ(L[7], "  filtertype=0; ");
  EXPECT_EQ(L[8], "  passtype=1; ");
  EXPECT_EQ(L[12], "  align=1; ");  // no caption line
  EXPECT_EQ(L[13], "dpsize= 1.28000000000000E+0002; ");
  EXPECT_EQ(L[14], "  abscissa=0;");
  EXPECT_EQ(L[15], "  addlines=true;");  // grid shown, no unit marks
  EXPECT_EQ(L.back(), "  legendsize=8;");
  // a hidden grid writes its line before "addlines"; no legend lines on request
  w.B.NetVisible = false;
  const auto M = Lines(w.Text(false));
  EXPECT_EQ(M[15], " net=false; ");
  EXPECT_EQ(M.back(), "  selectedwidth=2;");
  // dpsize on the same screen reads back as 160 with the list at the top
  FakeWindow r;
  ASSERT_TRUE(r.Read(w.Text()));
  EXPECT_EQ(r.B.ContainerSize, 160);
  EXPECT_EQ(r.B.Left, 125);
  EXPECT_EQ(r.B.Top, 40);
}

// the docked list's size is a real number in the horizontal unit whatever
// the side: a section of the control file with a fraction of a pixel reads
// on this screen as that size times 1.25, rounded, and writes back in the
// 23-character form; an integer of an older file reads the same way
TEST(GraphWindowBlock, ListSizeIsARealInTheHorizontalUnitAtEverySide) {
  for (int32_t align : {alTop, alBottom, alLeft, alRight}) {
    SCOPED_TRACE(align);
    const std::string head = "with graphwindow; \r\n  left=100; top=30; \r\n  width=600; height=400; \r\n"
                             "  align=" + std::to_string(align) + "; \r\n";
    FakeWindow r;
    std::vector<std::string> skipped;
    ASSERT_TRUE(r.Read(head + "dpsize= 1.23456789000000E+0002; \r\n  abscissa=0;\r\n", &skipped));
    EXPECT_TRUE(skipped.empty()) << skipped.front();
    EXPECT_EQ(r.B.Align, align);
    EXPECT_EQ(r.B.ContainerSize, 154);  // 123.456789 * 1.25 = 154.32
    const auto L = Lines(r.Text());
    ASSERT_GE(L.size(), 15u);
    EXPECT_EQ(L[12], "  align=" + std::to_string(align) + "; ");
    EXPECT_EQ(L[13], "dpsize= 1.23200000000000E+0002; ");  // 154 / 1.25
    EXPECT_EQ(L[14], "  abscissa=0;");
    FakeWindow old;
    ASSERT_TRUE(old.Read(head + "dpsize=120; \r\n", &skipped));
    EXPECT_TRUE(skipped.empty()) << skipped.front();
    EXPECT_EQ(old.B.ContainerSize, 150);
  }
  // a list that is not docked has no size in the text
  FakeWindow none;
  none.B.Align = alNone;
  EXPECT_EQ(none.Text().find("dpsize"), std::string::npos);
}

TEST(GraphWindowBlock, ThreeVariablesTwoFilteredRoundTrip) {
  FakeWindow w;
  w.B.Filter = {TFilterType::High_Butterworth, 2.5, 40, TPassType::FractionValue, 7, true};
  w.B.MinX = 5, w.B.MaxX = 10, w.B.MinY = -2.25, w.B.MaxY = 1e-7;
  w.B.GraphCaption = "Pendulum";
  w.B.DimMarkOrdinate = "rad";
  w.B.DimMarkAbscissa = "s";
  w.B.LegendX = "time";
  w.B.AbscissaInd = 2;
  w.B.AutoScaleY = false;
  w.B.ManualStepX = 0.125;
  w.B.BackColor = 0x00FFFF;
  w.Vars.push_back(Var(w, "phi", 0x0000FF, 1));
  w.Vars.push_back(Var(w, "omega", 0x008000, 2));
  w.Vars.push_back(Var(w, "energy", 0xFF00FF, 3));
  // two filtered copies: static, so not written
  for (int i = 0; i < 2; ++i) {
    auto f = Var(w, "filtered", 0x000000, 0);
    f->SetStatic(true);
    w.Vars.push_back(std::move(f));
  }
  const std::string text = w.Text();
  FakeWindow r;
  std::vector<std::string> skipped;
  ASSERT_TRUE(r.Read(text, &skipped)) << text;
  EXPECT_TRUE(skipped.empty());
  EXPECT_TRUE(FilterParamsEqual(r.B.Filter, TFilterParam{TFilterType::High_Butterworth, 2.5, 40,
                                                         TPassType::FractionValue, 7, true}));
  EXPECT_EQ(r.B.MinX, 5);
  EXPECT_EQ(r.B.MaxX, 10);
  EXPECT_TRUE(r.B.MinXRead && r.B.MaxXRead && r.B.MinYRead && r.B.MaxYRead);
  EXPECT_EQ(r.B.MinY, -2.25);
  EXPECT_EQ(r.B.MaxY, 1e-7);
  EXPECT_EQ(r.B.GraphCaption, "Pendulum");
  EXPECT_EQ(r.B.DimMarkOrdinate, "rad");
  EXPECT_EQ(r.B.DimMarkAbscissa, "s");
  EXPECT_EQ(r.B.LegendX, "time");
  EXPECT_FALSE(r.B.AutoScaleY);
  EXPECT_EQ(r.B.ManualStepX, 0.125);
  EXPECT_EQ(r.B.BackColor, 0x00FFFFu);
  ASSERT_EQ(r.Vars.size(), 3u);
  const char* names[] = {"phi", "omega", "energy"};
  const TGraphColor colors[] = {0x0000FF, 0x008000, 0xFF00FF};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.Vars[i]->GetName(), names[i]);
    EXPECT_EQ(r.Vars[i]->Color(), colors[i]);
    EXPECT_EQ(r.Vars[i]->Curve()->MarkerIndex, static_cast<int>(i + 1));
    EXPECT_EQ(r.Vars[i]->Curve()->MarkedLine, i % 2 == 0);
  }
  // the abscissa statement came before the variables and still names the second
  EXPECT_EQ(r.Abscissa, 2);
  // written again, the text is the same
  r.B.Filter.Filter20Hz = true;
  EXPECT_EQ(r.Text(), text);
}

TEST(GraphWindowBlock, BrokenTextReadsTheRest) {
  FakeWindow good;
  good.Vars.push_back(Var(good, "phi", 0x0000FF, 1));
  const std::string all = good.Text();
  const std::string var = all.substr(all.find("      with grwindowvar;"));
  const std::string head = "with graphwindow; \r\n  width=400; \r\n";
  struct Case {
    const char* what;
    std::string text;
    size_t vars;
    bool skipsSomething;
  } cases[] = {
      {"unknown key", head + "  colour=5;\r\n  fontsize=11;\r\n" + var, 1, true},
      {"bad number", head + "  minx=1..2;\r\n  fontsize=11;\r\n" + var, 1, true},
      {"variable without descriptor", head + "  fontsize=11;\r\n      with grwindowvar;\r\n      color=0000FF;\r\n" + var, 1, true},
      {"damaged variable line", head + "  fontsize=11;\r\n      with grwindowvar;\r\n      color=zz;\r\n      ma rker=;\r\n" +
           var.substr(var.find("with grvar")), 1, false},
      {"no abscissa statement", head + "  fontsize=11;\r\n" + var, 1, false},
      // a statement without "=" ends the reading there (reported); what came before stays
      {"statement without value", head + "  fontsize=11;\r\n  left;\r\n" + var, 0, false},
      {"cut off", head + "  fontsize=11;\r\n  highfreq=1", 0, false},
      {"empty", head, 0, false},
      {"garbage", head + "  fontsize=11;\r\n\x01\x02=;;;==\r\n" + var, 0, false},
      {"quote left open", head + "  fontsize=11;\r\n  graphcaption=\"abc;\r\n" + var, 1, false},
  };
  auto& services = modeltext::Services();
  auto saved = services.ReadError;
  int reports = 0;
  services.ReadError = [&](int32_t, const std::string&, int32_t) { ++reports; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeWindow w;
    std::vector<std::string> skipped;
    w.Read(c.text, &skipped);
    EXPECT_EQ(w.Vars.size(), c.vars);
    // a variable that is read keeps its whole descriptor
    for (auto& v : w.Vars) EXPECT_EQ(v->GetName(), "phi");
    if (c.skipsSomething) {
      EXPECT_FALSE(skipped.empty());
    }
    if (std::string(c.what) != "empty") {
      EXPECT_EQ(w.B.FontSize, 11);
    }
    EXPECT_EQ(w.B.Width, 500);  // 400 on the reference screen
    EXPECT_EQ(w.Abscissa, 0);
  }
  services.ReadError = saved;
  EXPECT_GT(reports, 0);
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

TEST(GraphWindowBlock, StoredRangesComeBackWhole) {
  struct Case {
    const char* text;
    double minx, maxx, miny, maxy;
  } cases[] = {
      // 5..10 on an axis of 0..1: a guarded minimum alone would be refused
      {"  minx=5; \r\n  maxx=10; \r\n  miny=-3; \r\n  maxy=-2; \r\n", 5, 10, -3, -2},
      {"  maxx=0.5; \r\n", 0, 0.5, 0, 1},               // one end through its guard
      {"  minx=2; \r\n  maxx=1; \r\n", 0, 1, 0, 1},      // not a range: the guards refuse both ends
      {"  minx=3; \r\n", 0, 1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FakeWindow w;
    ASSERT_TRUE(w.Read(std::string("with graphwindow; \r\n") + c.text));
    TGraphAxis x, y;
    x.SetRanges(0, 1, false);
    y.SetRanges(0, 1, false);
    ApplyBlockRanges(w.B, x, y);
    EXPECT_EQ(x.Min(), c.minx);
    EXPECT_EQ(x.Max(), c.maxx);
    EXPECT_EQ(y.Min(), c.miny);
    EXPECT_EQ(y.Max(), c.maxy);
  }
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

// Many damaged copies of a good block (lines dropped, doubled, swapped or cut,
// bytes changed): each reads without a crash, keeps only whole variables and
// never more than were written.
TEST(GraphWindowBlock, DamagedCopiesReadWithoutACrash) {
  FakeWindow good;
  good.B.GraphCaption = "Pendulum";
  good.B.Filter = {TFilterType::Band_Pass, 1.5, 4, TPassType::AbsoluteValue, 4, true};
  const char* names[] = {"phi", "omega", "energy"};
  for (int i = 0; i < 3; ++i) good.Vars.push_back(Var(good, names[i], 0x0000FF, i));
  const std::vector<std::string> lines = Lines(good.Text());
  auto& services = modeltext::Services();
  auto saved = services.ReadError;
  services.ReadError = [](int32_t, const std::string&, int32_t) {};
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return n ? (seed >> 8) % n : 0;
  };
  const std::string noise = "=;\"\r\n with end grwindowvar grvar x9.-";
  for (int round = 0; round < 600; ++round) {
    std::vector<std::string> l = lines;
    const uint32_t edits = 1 + next(4);
    for (uint32_t e = 0; e < edits && !l.empty(); ++e) {
      const size_t at = next(static_cast<uint32_t>(l.size()));
      switch (next(5)) {
        case 0: l.erase(l.begin() + static_cast<long>(at)); break;
        case 1: l.insert(l.begin() + static_cast<long>(at), l[at]); break;
        case 2: std::swap(l[at], l[next(static_cast<uint32_t>(l.size()))]); break;
        case 3: l[at] = l[at].substr(0, next(static_cast<uint32_t>(l[at].size() + 1))); break;
        default:
          if (!l[at].empty()) l[at][next(static_cast<uint32_t>(l[at].size()))] = noise[next(static_cast<uint32_t>(noise.size()))];
      }
    }
    std::string text;
    for (auto& s : l) text += s + "\r\n";
    if (next(4) == 0) text = text.substr(0, next(static_cast<uint32_t>(text.size())));
    FakeWindow w;
    std::vector<std::string> skipped;
    w.Read(text, &skipped);
    ASSERT_LE(w.Vars.size(), 6u) << text;  // a doubled variable block may come twice
    for (auto& v : w.Vars) {
      // a variable that is read has a descriptor
      EXPECT_TRUE(dynamic_cast<TElementData*>(v->Data())) << text;
    }
  }
  services.ReadError = saved;
}

}  // namespace
}  // namespace qw
