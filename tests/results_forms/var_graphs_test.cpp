// The variable graph window driven as a person would: variables fed by a
// run, the window stored as its block and read into a new window, the list
// beside the plot, filtered copies of the selected curves.
#include <cmath>
#include <numbers>
#include <utility>

#include <QFileDialog>
#include <QLineEdit>
#include <QTreeWidget>
#include <QMenu>
#include <QToolButton>

#include "results/forms/var_graphs.h"
#include "results/variable_info.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw {
namespace vargraphs {
namespace {

constexpr TGraphColor kRed = 0x0000FF, kGreen = 0x008000, kNavy = 0x000080;

// a run's output: the angle and the energy of a pendulum at step k
double Angle(int k) { return 0.5 * std::cos(2.0 * k / 50.0); }
double Energy(int k) { return 0.2 + 0.1 * std::sin(3.0 * k / 50.0); }

// the data module's side: names from the descriptor, the current point of a
// run from the step counter, the descriptor written after the variable
struct PendulumRun {
  int step = 0;
  void Connect(TCustomGraphVar& v) {
    v.OnGetName = [](TObject* d, std::string& s) {
      if (auto* e = dynamic_cast<TElementData*>(d))
        if (auto* vi = dynamic_cast<TVariableInfo*>(e->Element.get())) s = vi->v_ident;
    };
    v.OnSaveData = [](TObject* d, std::vector<std::string>& lines, int32_t) {
      if (auto* e = dynamic_cast<TElementData*>(d)) e->Element->Save(lines);
    };
    v.OnAddXY = [this](TObject* d, double& x, double& y) {
      std::string name;
      if (auto* e = dynamic_cast<TElementData*>(d))
        if (auto* vi = dynamic_cast<TVariableInfo*>(e->Element.get())) name = vi->v_ident;
      x = step * 0.02;
      y = name == "phi" ? Angle(step) : Energy(step);
    };
  }
  void Steps(TQWVarGraphs& w, int n) {
    for (step = 0; step < n; ++step) w.RaiseAddPoints();
  }
};

struct VarGraphsTest : ::testing::Test {
  PendulumRun run;
  void SetUp() override { test::GuiApp(); }
  std::unique_ptr<TQWFilterGraphs> Window() {
    auto w = std::make_unique<TQWFilterGraphs>();
    w->OnPrepareVariable = [this](TCustomGraphVar& v) { run.Connect(v); };
    w->resize(700, 450);
    // the short cuts of the list work in the active window, as a person's keys do
    EXPECT_TRUE(test::ShowActive(*w));
    QCoreApplication::processEvents();
    return w;
  }
  TCustomGraphVar* AddVar(TQWVarGraphs& w, const std::string& ident, TGraphColor c, bool nextColor) {
    auto* v = new TCustomGraphVar;
    run.Connect(*v);
    auto vi = std::make_unique<TVariableInfo>();
    vi->v_ident = ident;
    v->SetData(std::make_unique<TElementData>(std::move(vi)));
    v->SetColor(c);
    w.AddGraphVar(v, nextColor);
    return v;
  }
  static int CountColor(const QImage& img, TGraphColor c) {
    int n = 0;
    const QRgb rgb = ToQColor(c).rgb();
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == rgb;
    return n;
  }
  static std::vector<std::string> Rows(TQWVarGraphs& w) {
    std::vector<std::string> r;
    QTreeWidget* l = w.VarsList()->ListViewVars();
    for (int i = 0; i < l->topLevelItemCount(); ++i) r.push_back(l->topLevelItem(i)->text(0).toStdString());
    return r;
  }
  static QRect RowRect(TQWVarGraphs& w, int row) {
    QTreeWidget* l = w.VarsList()->ListViewVars();
    return l->visualItemRect(l->topLevelItem(row));
  }
  static void ClickRow(TQWVarGraphs& w, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mouseClick(w.VarsList()->ListViewVars()->viewport(), Qt::LeftButton, mods, RowRect(w, row).center());
  }
};

TEST_F(VarGraphsTest, ColoursOfAddedVariables) {
  auto w = Window();
  AddVar(*w, "a", 0x000000, true);  // the first keeps its colour either way
  TCustomGraphVar* b = AddVar(*w, "b", kRed, true);
  TCustomGraphVar* c = AddVar(*w, "c", kRed, true);
  TCustomGraphVar* d = AddVar(*w, "d", kNavy, false);
  EXPECT_EQ(w->GetVar(0)->Color(), 0x000000u);
  EXPECT_EQ(b->Color(), NextCurveColor(0x000000));
  EXPECT_EQ(c->Color(), NextCurveColor(b->Color()));
  EXPECT_EQ(d->Color(), kNavy);
  EXPECT_EQ(w->GetGraphVarByCaption("B"), b);
  EXPECT_EQ(w->AddPointByIndex(4, 1, 1), 0);
  EXPECT_EQ(Rows(*w), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(VarGraphsTest, RunPointsTakenOnlyByDynamicVariables) {
  auto w = Window();
  TCustomGraphVar* phi = AddVar(*w, "phi", kRed, false);
  TCustomGraphVar* fixed = AddVar(*w, "energy", kGreen, false);
  fixed->SetStatic(true);
  run.Steps(*w, 100);
  ASSERT_EQ(phi->YValues.size(), 100u);
  EXPECT_TRUE(fixed->YValues.empty());
  for (int k = 0; k < 100; k += 33) {
    EXPECT_EQ(phi->XValues[static_cast<size_t>(k)], static_cast<float>(k * 0.02));
    EXPECT_EQ(phi->YValues[static_cast<size_t>(k)], static_cast<float>(Angle(k)));
  }
  // the end of a run empties the dynamic curves of a window that is not static
  w->ClearVars(false);
  EXPECT_TRUE(phi->YValues.empty());
}

TEST_F(VarGraphsTest, StoredWindowReadsBackWithTheSameCurvesAndRanges) {
  auto a = Window();
  AddVar(*a, "phi", kRed, false);
  AddVar(*a, "energy", kGreen, false);
  a->SetGraphCaption("Pendulum");
  a->Filter = {TFilterType::Band_Pass, 1.5, 4.0, TPassType::AbsoluteValue, 4, true};
  run.Steps(*a, 200);
  a->XAxis->SetRanges(0.5, 3.5, true);
  a->YAxis->SetRanges(-0.75, 0.625, true);
  a->Redraw();
  std::vector<std::string> lines;
  a->Save(lines);
  std::string text;
  for (auto& l : lines) text += l + "\r\n";

  auto b = Window();
  std::vector<std::string> skipped;
  ASSERT_TRUE(b->ReadBlock(text, &skipped)) << text;
  EXPECT_TRUE(skipped.empty());
  ASSERT_EQ(b->VarCount(), 2);
  EXPECT_EQ(Rows(*b), (std::vector<std::string>{"phi", "energy"}));
  EXPECT_EQ(b->GetVar(0)->Color(), kRed);
  EXPECT_EQ(b->GetVar(1)->Color(), kGreen);
  EXPECT_EQ(b->GraphCaption(), "Pendulum");
  EXPECT_TRUE(FilterParamsEqual(b->Filter, a->Filter));
  // the read window takes the same run and shows the same picture
  b->resize(a->size());
  QCoreApplication::processEvents();
  run.Steps(*b, 200);
  b->XAxis->SetRanges(0.5, 3.5, true);  // the run widened nothing: the stored view stays
  EXPECT_DOUBLE_EQ(b->XAxis->Min(), 0.5);
  EXPECT_DOUBLE_EQ(b->XAxis->Max(), 3.5);
  EXPECT_DOUBLE_EQ(b->YAxis->Min(), -0.75);
  EXPECT_DOUBLE_EQ(b->YAxis->Max(), 0.625);
  b->Redraw();
  const QImage pa = a->GetBitmap(), pb = b->GetBitmap();
  ASSERT_EQ(pa.size(), pb.size());
  EXPECT_GT(CountColor(pb, kRed), 100);
  EXPECT_GT(CountColor(pb, kGreen), 100);
  EXPECT_TRUE(pa == pb);
}

TEST_F(VarGraphsTest, DamagedBlockReadsTheRest) {
  auto good = Window();
  AddVar(*good, "phi", kRed, false);
  std::vector<std::string> lines;
  good->Save(lines);
  std::string all;
  for (auto& l : lines) all += l + "\r\n";
  const std::string var = all.substr(all.find("      with grwindowvar;"));
  const std::string text = "with graphwindow; \r\n  minx=0.25; \r\n  maxx=zz; \r\n  bogus=3; \r\n"
                           "      with grwindowvar;\r\n      color=00FF00;\r\n" +  // no descriptor
                           var;
  auto w = Window();
  std::vector<std::string> skipped;
  // the bad number fails the reading, but the variable after it keeps its descriptor
  EXPECT_FALSE(w->ReadBlock(text, &skipped));
  ASSERT_EQ(w->VarCount(), 1);
  EXPECT_EQ(Rows(*w), (std::vector<std::string>{"phi"}));
  EXPECT_EQ(w->GetVar(0)->Color(), kRed);
  EXPECT_DOUBLE_EQ(w->XAxis->Min(), 0.25);
  EXPECT_EQ(skipped, (std::vector<std::string>{"maxx=zz", "bogus=3", "grwindowvar without a variable"}));
}

TEST_F(VarGraphsTest, AnUnknownBlockInsideTheWindowBlockIsSaidAndFailsTheReading) {
  auto good = Window();
  AddVar(*good, "phi", kRed, false);
  AddVar(*good, "psi", kGreen, false);
  std::vector<std::string> lines;
  good->Save(lines);
  std::string all;
  for (auto& l : lines) all += l + "\r\n";
  const size_t second = all.find("      with grwindowvar;", all.find("      with grwindowvar;") + 5);
  // a variable whose descriptor block is of an unknown kind stops the block
  const std::string text = all.substr(0, second) + "      with grwindowvar;\r\n      color=00FF00;\r\n" +
                           "      with grvarx;\r\n  name=x;\r\n" + all.substr(second);
  auto w = Window();
  std::vector<std::string> skipped;
  test::GuiLogCapture log;
  EXPECT_FALSE(w->ReadBlock(text, &skipped));
  // what was read stays; what was not is said
  ASSERT_EQ(w->VarCount(), 1);
  EXPECT_EQ(Rows(*w), (std::vector<std::string>{"phi"}));
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_EQ(skipped[0], "grwindowvar without a variable");
  EXPECT_EQ(skipped[1], "the text from \"with grvarx\" on");
  // the whole block reads as it did
  auto whole = Window();
  skipped.clear();
  EXPECT_TRUE(whole->ReadBlock(all, &skipped));
  EXPECT_TRUE(skipped.empty());
  EXPECT_EQ(whole->VarCount(), 2);
}

TEST_F(VarGraphsTest, ListRowsHideShowAndDeleteCurves) {
  auto w = Window();
  AddVar(*w, "phi", kRed, false);
  AddVar(*w, "energy", kGreen, false);
  run.Steps(*w, 200);
  w->SetFullView();
  w->Redraw();
  ASSERT_GT(CountColor(w->GetBitmap(), kRed), 100);
  QTreeWidget* l = w->VarsList()->ListViewVars();
  // a click on the row selects the variable, the space bar hides its curve
  ClickRow(*w, 0);
  EXPECT_TRUE(w->GetVar(0)->Selected());
  EXPECT_FALSE(w->GetVar(1)->Selected());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(l->topLevelItem(0)->checkState(0), Qt::Unchecked);
  EXPECT_FALSE(w->GetVar(0)->Curve()->Visible());
  EXPECT_EQ(CountColor(w->GetBitmap(), kRed), 0);
  EXPECT_GT(CountColor(w->GetBitmap(), kGreen), 100);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_GT(CountColor(w->GetBitmap(), kRed), 100);
  // delete the selected row from the list's menu
  for (QAction* a : w->VarsList()->pmVarList()->actions())
    if (a->objectName() == "miDeleteSelected") a->trigger();
  EXPECT_EQ(Rows(*w), (std::vector<std::string>{"energy"}));
  EXPECT_EQ(w->Count(), 1);  // the curve went with its variable
  EXPECT_EQ(CountColor(w->GetBitmap(), kRed), 0);
}

TEST_F(VarGraphsTest, FilteredCopyOfTheSelectedCurve) {
  auto w = Window();
  TCustomGraphVar* phi = AddVar(*w, "phi", kRed, false);
  AddVar(*w, "energy", kGreen, false);
  run.Steps(*w, 300);
  // a sum of two sines, one below and one above the cut-off
  phi->XValues.clear();
  phi->YValues.clear();
  for (int i = 0; i < 300; ++i) {
    const double t = i * 0.01;
    phi->Curve()->AddPoint(static_cast<float>(t), static_cast<float>(std::sin(2 * std::numbers::pi * 1 * t) +
                                                         std::sin(2 * std::numbers::pi * 30 * t)));
  }
  w->Filter = {TFilterType::Low_Butterworth, 0, 5, TPassType::AbsoluteValue, 4, true};
  ClickRow(*w, 0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_EQ(w->VarCount(), 3);
  TCustomGraphVar* f = w->GetVar(2);
  EXPECT_TRUE(f->Static());
  EXPECT_EQ(f->GetName(), GetResText(120) + "phi");
  EXPECT_EQ(f->Color(), NextCurveColor(kGreen));
  EXPECT_EQ(Rows(*w).size(), 3u);
  TSingleArray y = phi->YValues;
  FilterValues(phi->XValues, y, w->Filter);
  EXPECT_EQ(f->XValues, phi->XValues);
  EXPECT_EQ(f->YValues, y);
  // not stored with the window
  std::vector<std::string> lines;
  w->Save(lines);
  std::string text;
  for (auto& l : lines) text += l;
  size_t n = 0;
  for (size_t p = text.find("with grwindowvar"); p != std::string::npos; p = text.find("with grwindowvar", p + 1)) ++n;
  EXPECT_EQ(n, 2u);
}

// A band read from a window file passes no dialog: one upside down is said
// with the dialogs' message at Ctrl+F and adds no curve; the other kinds do
// not use the pair as a band.
TEST_F(VarGraphsTest, AnUpsideDownBandFromTheFileIsRefusedAtFiltering) {
  struct Case {
    const char* kind;
    double lo, hi;
    bool refused;
  } cases[] = {
      {"3", 9, 2, true},   // band pass
      {"2", 9, 2, true},   // band stop
      {"3", 2, 2, false},  // an empty band is a band
      {"0", 9, 2, false},  // low pass: no lower frequency
      {"5", 9, 2, false},  // low Butterworth
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "filtertype=" << c.kind << " " << c.lo << ".." << c.hi);
    auto a = Window();
    AddVar(*a, "phi", kRed, false);
    run.Steps(*a, 100);
    std::vector<std::string> lines;
    a->Save(lines);
    std::string text;
    for (auto& l : lines) {
      if (l.rfind("  filtertype=", 0) == 0) l = std::string("  filtertype=") + c.kind + "; ";
      if (l.rfind("  lowfreq=", 0) == 0) l = "  lowfreq=" + std::to_string(c.lo) + "; ";
      if (l.rfind("  highfreq=", 0) == 0) l = "  highfreq=" + std::to_string(c.hi) + "; ";
      text += l + "\r\n";
    }
    auto b = Window();
    ASSERT_TRUE(b->ReadBlock(text)) << text;
    ASSERT_EQ(b->VarCount(), 1);
    run.Steps(*b, 100);
    test::GuiLogCapture log;
    ClickRow(*b, 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    if (c.refused) {
      ASSERT_EQ(log.lines.size(), 1u);
      EXPECT_NE(log.lines[0].find(GetResText(28)), std::string::npos) << log.lines[0];
      EXPECT_EQ(b->VarCount(), 1);
      EXPECT_EQ(Rows(*b).size(), 1u);
    } else {
      EXPECT_TRUE(log.lines.empty());
      EXPECT_EQ(b->VarCount(), 2);
    }
  }
}

// Compact mode: the English captions of the plot's menu, no copy without
// curves, a legend of size 8 and each curve's own width; a copy of the
// window comes in the same mode.
TEST_F(VarGraphsTest, CompactModeCaptionsAndACopyInTheSameMode) {
  auto w = Window();
  w->LegendSize = 12;
  w->SetStrovaMode(true);
  EXPECT_TRUE(w->StrovaMode());
  EXPECT_EQ(w->windowTitle(), "Plots");
  EXPECT_TRUE(w->btnDuplicate->isHidden());
  EXPECT_EQ(w->btnDuplicateWithPlots->toolTip(), "Show in separate window");
  const std::pair<QAction*, const char*> captions[] = {
      {w->miParameters, "Options"},          {w->miShow100Percent, "Show all"},
      {w->miShowInterval, "Show according the ruler pointers"},
      {w->miCopyToClipBoard, "Copy to clipboard"}, {w->miPrintGraphs, "Print..."},
      {w->miLockPanelTools, "Fix tool panel"}, {w->miShowLiner, "Show ruler"},
      {w->miShowOrdinateValue, "Show ordinate value"},
  };
  for (const auto& [action, text] : captions) {
    ASSERT_TRUE(action) << text;
    EXPECT_EQ(action->text().toStdString(), text);
  }
  EXPECT_EQ(w->LegendSize, 8);
  EXPECT_TRUE(w->fUsePlotsWidthSettings);
  auto copy = Window();
  copy->AssignGr(w.get(), false);
  EXPECT_TRUE(copy->StrovaMode());
  EXPECT_EQ(copy->miParameters->text(), "Options");
  // leaving the mode brings the copy command back
  w->SetStrovaMode(false);
  EXPECT_FALSE(w->btnDuplicate->isHidden());
}

// A variable with sub-variables in a window: one row, the sub-curves drawn
// in the owner's colour; the row's check box hides them all, a new colour
// reaches them, a sub-variable made later is drawn at once, the run's
// clearing empties them, and deleting the row takes every curve away.
TEST_F(VarGraphsTest, SubVariablesAreDrawnWithTheirOwnerAndGoWithIt) {
  auto w = Window();
  TCustomGraphVar* owner = AddVar(*w, "contact", kRed, false);
  auto flat = [](float y) {
    auto v = std::make_unique<TCustomGraphVar>();
    v->XValues = {0, 10};
    v->YValues = {y, y};
    return v;
  };
  owner->XValues = {0, 10};
  owner->YValues = {0.1f, 0.1f};
  TCustomGraphVar* s1 = owner->AddSubVar(flat(0.5f));
  TCustomGraphVar* s2 = owner->AddSubVar(flat(0.9f));
  ASSERT_TRUE(s1 && s2);
  EXPECT_EQ(w->VarCount(), 3);
  EXPECT_EQ(Rows(*w).size(), 1u);
  EXPECT_EQ(s1->Color(), kRed);  // no colour step for a sub-variable
  w->XAxis->SetRanges(0, 10, true);
  w->YAxis->SetRanges(0, 1, true);
  w->Redraw();
  const int oneCurve = CountColor(w->GetBitmap(), kRed) / 3;
  EXPECT_GT(oneCurve, 100);
  // the row's check box hides the owner and its sub-variables
  QTreeWidgetItem* row = w->VarsList()->ListViewVars()->topLevelItem(0);
  row->setCheckState(0, Qt::Unchecked);
  w->Redraw();
  EXPECT_EQ(CountColor(w->GetBitmap(), kRed), 0);
  for (TCustomGraphVar* v : {owner, s1, s2}) EXPECT_FALSE(v->Curve()->Visible());
  row->setCheckState(0, Qt::Checked);
  // a new colour for the row
  w->SetVarColor(owner, kGreen);
  w->Redraw();
  EXPECT_EQ(CountColor(w->GetBitmap(), kRed), 0);
  EXPECT_NEAR(CountColor(w->GetBitmap(), kGreen), 3 * oneCurve, 10);
  // one more, made while the owner is in the window
  owner->AddSubVar(flat(0.3f));
  EXPECT_EQ(w->VarCount(), 4);
  w->Redraw();
  EXPECT_NEAR(CountColor(w->GetBitmap(), kGreen), 4 * oneCurve, 10);
  // selecting the row widens every curve of it
  ClickRow(*w, 0);
  QTest::qWait(200);
  for (int i = 0; i < w->VarCount(); ++i) EXPECT_EQ(w->GetVar(i)->Curve()->Width(), w->SelectedWidth()) << i;
  // the CSV table: the owner, then its sub-variables
  const auto csv = w->VarsList()->GetVariablesValuesAsCSVText_(';');
  ASSERT_EQ(csv.size(), 3u);
  EXPECT_EQ(std::count(csv[0].begin(), csv[0].end(), ';'), 8);
  EXPECT_EQ(csv[1], "0;0.1000000014901161;0;0.5;0;0.8999999761581421;0;0.300000011920929;");
  // as a contact-force plot: one row per two-point sub-variable, the x of
  // its first point and the y of its second
  w->VarsList()->WDContactForcePlot = true;
  const auto forces = w->VarsList()->GetVariablesValuesAsCSVText_(';');
  EXPECT_EQ(forces, (std::vector<std::string>{csv[0].substr(0, csv[0].find(';', csv[0].find(';') + 1) + 1),
                                              "0;0.5;", "0;0.8999999761581421;", "0;0.300000011920929;"}));
  w->VarsList()->WDContactForcePlot = false;
  // the run's clearing empties them all
  w->ClearVars(false);
  for (int i = 0; i < w->VarCount(); ++i) EXPECT_TRUE(w->GetVar(i)->YValues.empty()) << i;
  // deleting the row deletes them all
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
  EXPECT_EQ(w->VarCount(), 0);
  EXPECT_TRUE(Rows(*w).empty());
  // a window closed with an owner and its sub-variables in it
  TCustomGraphVar* again = AddVar(*w, "again", kRed, false);
  again->AddSubVar(flat(0.5f));
  EXPECT_EQ(w->VarCount(), 2);
  w.reset();
}

// The hint output switch shows the ordinate-value command only while on;
// a copy of the window takes it with the text settings.
TEST_F(VarGraphsTest, HintOutputAndTheSettingsACopyTakes) {
  auto w = Window();
  EXPECT_TRUE(w->EnableHintsOutput());
  EXPECT_TRUE(w->miShowOrdinateValue->isVisible());
  w->SetEnableHintsOutput(false);
  EXPECT_FALSE(w->miShowOrdinateValue->isVisible());
  w->CommentPrefix = "#";
  w->DefaultDir = "/tmp/runs";
  w->SetLogarithmicEnabled(true);
  auto copy = Window();
  copy->AssignGr(w.get(), false);
  EXPECT_FALSE(copy->EnableHintsOutput());
  EXPECT_FALSE(copy->miShowOrdinateValue->isVisible());
  EXPECT_EQ(copy->CommentPrefix, "#");
  EXPECT_EQ(copy->DefaultDir, "/tmp/runs");
  EXPECT_TRUE(copy->LogarithmicEnabled());
  w->SetEnableHintsOutput(true);
  EXPECT_TRUE(w->miShowOrdinateValue->isVisible());
}

// Compact mode of the tools and of the list panel: the settings button's
// hint, the CSV command shown, the list's file and abscissa commands hidden
// (also after its menu prepared itself), its column named "Plots" and its
// English captions. The wellbore switch is hidden outside compact mode.
TEST_F(VarGraphsTest, CompactModeOfTheToolsAndOfTheList) {
  auto w = Window();
  AddVar(*w, "phi", kRed, false);
  ASSERT_TRUE(w->tbParameters);
  EXPECT_FALSE(w->miSaveToCSVFile->isVisible());
  EXPECT_TRUE(w->tbWellboreIntervals->isHidden());
  // the settings button opens the window's own dialog
  bool opened = false;
  test::OnNextModal([&](QWidget* d) {
    opened = d->objectName() == "TFilterGrParamFrm";
    static_cast<QDialog*>(d)->reject();
  });
  QTest::mouseClick(w->tbParameters, Qt::LeftButton);
  EXPECT_TRUE(opened);

  w->SetStrovaMode(true);
  EXPECT_EQ(w->tbParameters->toolTip(), "Options");
  EXPECT_TRUE(w->miSaveToCSVFile->isVisible());
  TVarsListForm* list = w->VarsList();
  Q_EMIT list->pmVarList()->aboutToShow();
  for (QAction* a : {list->miCopyVariables, list->miLaidOffAbscissa, list->miLaidTimeAsAbscissa})
    EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
  EXPECT_EQ(list->ListViewVars()->headerItem()->text(0), "Plots");
  const std::pair<QAction*, const char*> captions[] = {
      {list->miParameters, "Options..."}, {list->miEdit, "Edit..."},       {list->miDeleteSelected, "Delete"},
      {list->miDeleteAll, "Clear"},       {list->miSelectAll, "Select all"}, {list->miHideSelected, "Hide selected"},
      {list->miHideAll, "Hide all"},      {list->miShowSelected, "Show selected"}, {list->miShowAll, "Show all"},
      {list->miLeft, "Left"},             {list->miRight, "Right"},        {list->miTop, "Top"},
      {list->miBottom, "Bottom"},
  };
  for (const auto& [a, text] : captions) EXPECT_EQ(a->text().toStdString(), text);
  EXPECT_TRUE(w->VarsList()->StrovaMode());

  // the wellbore switch, where a window shows it: each click toggles, tells
  // the hook and shows the state
  int told = 0;
  w->OnWellboreIntervals = [&](TQWVarGraphs* s) { told += s == w.get(); };
  w->tbWellboreIntervals->show();
  w->SetPanelLocked(true);
  QCoreApplication::processEvents();
  QTest::mouseClick(w->tbWellboreIntervals, Qt::LeftButton);
  EXPECT_TRUE(w->WellboreIntervals());
  EXPECT_TRUE(w->tbWellboreIntervals->isChecked());
  QTest::mouseClick(w->tbWellboreIntervals, Qt::LeftButton);
  EXPECT_FALSE(w->WellboreIntervals());
  EXPECT_FALSE(w->tbWellboreIntervals->isChecked());
  EXPECT_EQ(told, 2);
  w->SetWellboreIntervals(false);  // no change: not told
  EXPECT_EQ(told, 2);
  w->SetStrovaMode(false);
  EXPECT_TRUE(w->tbWellboreIntervals->isHidden());
}

// The CSV file of all curves from the plot's menu: every curve whatever is
// selected, each field followed by the separator of the chosen filter, a
// separator inside a text written as a blank, a shorter curve padded with
// zeros; the selection comes back afterwards.
TEST_F(VarGraphsTest, CsvFileOfAllCurves) {
  struct Case {
    int filter;
    const char* want;
  } cases[] = {
      {1,
       "t (s);P phi (m x);t (s);P energy (m x);\r\n"
       "0;0.5;0;1.25;\r\n"
       "0.5;-0.25;0.5;2;\r\n"
       "1;0.75;0;0;\r\n"},
      {0,
       "t (s),P phi (m;x),t (s),P energy (m;x),\r\n"
       "0,0.5,0,1.25,\r\n"
       "0.5,-0.25,0.5,2,\r\n"
       "1,0.75,0,0,\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    auto w = Window();
    TCustomGraphVar* phi = AddVar(*w, "phi", kRed, false);
    TCustomGraphVar* energy = AddVar(*w, "energy", kGreen, false);
    for (auto [x, y] : {std::pair{0.0f, 0.5f}, {0.5f, -0.25f}, {1.0f, 0.75f}}) phi->Curve()->AddPoint(x, y);
    for (auto [x, y] : {std::pair{0.0f, 1.25f}, {0.5f, 2.0f}}) energy->Curve()->AddPoint(x, y);
    w->LegendX = "t";
    w->LegendY = "P";
    w->SetDimMarkAbscissa("s");
    w->SetDimMarkOrdinate("m;x");
    ClickRow(*w, 1);
    w->SetStrovaMode(true);
    test::TempDir dir;
    const std::string path = dir.File("curves" + std::to_string(c.filter) + ".csv");
    test::OnNextModal([&](QWidget* d) {
      auto* dlg = qobject_cast<QFileDialog*>(d);
      ASSERT_TRUE(dlg);
      dlg->selectNameFilter(dlg->nameFilters().value(c.filter));
      dlg->setDirectory(QString::fromStdString(dir.path));
      // the name typed into the dialog's name field, then Enter
      auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_TRUE(name);
      name->selectAll();
      QTest::keyClicks(name, QString::fromStdString("curves" + std::to_string(c.filter) + ".csv"));
      QTest::keyClick(name, Qt::Key_Return);
    });
    w->miSaveToCSVFile->trigger();
    EXPECT_EQ(test::ReadFile(path), c.want);
    EXPECT_FALSE(phi->Selected());
    EXPECT_TRUE(energy->Selected());
  }
}

}  // namespace
}  // namespace vargraphs
}  // namespace qw
