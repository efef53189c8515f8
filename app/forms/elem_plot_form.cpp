/*
 * Shows the results of one selected element, as graphs with a tab per group of results and as a
 * table of their latest values. SetCurrentData takes the groups from the element, builds the tabs
 * and table rows and draws the first tab; Refresh then adds the newest points during a run.
 * Groups, tabs and rows follow one running order of results, the same one in which the series are
 * indexed, and OffsetOfTab turns a tab into a place in that order. The series are looked up anew
 * at each use instead of being kept.
 */
#include "app/forms/elem_plot_form.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/messages.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/linear_force.h"
#include "model/forces/sfrc_element.h"
#include "model/forces/vector_force.h"
#include "model/joints/joint.h"
#include "results/forms/var_graphs.h"
#include "results/graphs/graph_var.h"
#include "results/graphs/standard_var_events.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_element.h"
#include "simulation/sim_joint.h"
#include "simulation/sim_subsystem_base.h"

namespace qw {

// Asks the element for its groups through the first type that fits. A null element, or one of
// another type, fails every cast and gives an empty list.
std::vector<TResultVariableGroup> ElementResultGroups(TBasicElement* Element) {
  std::vector<TResultVariableGroup> groups;
  if (auto* j = dynamic_cast<TJoint*>(Element))
    j->ResultVariableList(groups);
  else if (auto* b = dynamic_cast<TBody*>(Element))
    b->ResultVariableList(groups);
  else if (auto* l = dynamic_cast<TLFrc*>(Element))
    l->ResultVariableList(groups);
  else if (auto* f = dynamic_cast<TBFrc*>(Element))
    f->ResultVariableList(groups);
  else if (auto* a = dynamic_cast<TAFrc*>(Element))
    a->ResultVariableList(groups);
  else if (auto* s = dynamic_cast<TSpecialFrc*>(Element))
    s->ResultVariableList(groups);
  return groups;
}

const std::vector<std::vector<double>>* ElementResultSeries(TBasicElement* Element) {
  if (!Element) return nullptr;
  // a joint keeps its results in its run-time record
  if (auto* joint = dynamic_cast<TJoint*>(Element)) {
    // Subsystems are numbered from 1 here, and those that are not general ones are skipped. A
    // joint without a run-time record has no series, so the result is null.
    for (int32_t i = 1; i <= OwnRunData().State.SubsystemCount(); ++i)
      if (TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(i))
        for (int32_t k = 0; k < s->SimJointList.Count(); ++k)
          if (TSimJoint* r = s->SimJointList.GetItem(k); r && r->fJoint == joint) return &r->Results;
    return nullptr;
  }
  // The result points into the run-time record itself and is valid only as long as that record, so
  // it should not be stored.
  TSimBasicElement* sim = SimElementOf(MainObject(), Element);
  return sim ? &sim->Results : nullptr;
}

namespace {

// the value of result k at output row j, 0 when the run keeps none there
double ResultAt(const std::vector<std::vector<double>>* series, size_t k, size_t j) {
  // Covers an element without series, a result the run does not keep, and a series shorter than
  // the time array, so callers may index by time without checks.
  if (!series || k >= series->size() || j >= (*series)[k].size()) return 0.0;
  return (*series)[k][j];
}

}  // namespace

TElemPlotForm::TElemPlotForm(TWizardForm* Wizard) : TDataListForm(Wizard) {
  setObjectName("ElemPlotForm");
  btnAdd->hide();
  btnCopy->hide();
  btnDelete->hide();
  PanelForComments->hide();
  auto* layout = new QVBoxLayout(PanelForData);
  layout->setContentsMargins(0, 0, 0, 0);
  PageControl = new QTabWidget(PanelForData);
  PageControl->setObjectName("PageControl");
  tsPlots = new QWidget;
  tsPlots->setObjectName("tsPlots");
  tsCurrent = new QWidget;
  tsCurrent->setObjectName("tsCurrent");
  PageControl->addTab(tsPlots, "Plots");
  PageControl->addTab(tsCurrent, "Current");
  layout->addWidget(PageControl);
  auto* plots = new QVBoxLayout(tsPlots);
  plots->setContentsMargins(0, 0, 0, 0);
  tcPlots = new QTabBar(tsPlots);
  tcPlots->setObjectName("tcPlots");
  tcPlots->setExpanding(false);
  plots->addWidget(tcPlots);
  GrWindow = new TQWDragDropGraphs(tsPlots);
  GrWindow->setObjectName("GrWindow");
  GrWindow->setMinimumHeight(200);
  plots->addWidget(GrWindow, 1);
  auto* current = new QVBoxLayout(tsCurrent);
  current->setContentsMargins(0, 0, 0, 0);
  sgResults = new QTableWidget(1, 2, tsCurrent);
  sgResults->setObjectName("sgResults");
  sgResults->horizontalHeader()->hide();
  sgResults->verticalHeader()->hide();
  sgResults->setColumnWidth(0, 180);
  sgResults->setColumnWidth(1, 180);
  sgResults->verticalHeader()->setDefaultSectionSize(20);
  sgResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Row 0 holds the titles as ordinary cells, the real headers being hidden, so the results begin
  // at row 1.
  sgResults->setItem(0, 0, new QTableWidgetItem(QString::fromStdString(GetResText(131))));
  sgResults->setItem(0, 1, new QTableWidgetItem(QString::fromStdString(GetResText(335))));
  current->addWidget(sgResults);
  connect(tcPlots, &QTabBar::currentChanged, this, [this](int i) { tcPlotsChange(i); });
}

TElemPlotForm::~TElemPlotForm() = default;

// The number of results in the tabs before this one: with groups of 3, 2 and 4 results, tab 2
// starts at 5. An index past the end gives the total, and a negative one 0.
int32_t TElemPlotForm::OffsetOfTab(int Tab) const {
  int32_t offset = 0;
  for (int i = 0; i < Tab && i < static_cast<int>(List.size()); ++i)
    offset += static_cast<int32_t>(List[static_cast<size_t>(i)].Items.size());
  return offset;
}

void TElemPlotForm::SetCurrentData(TBasicElement* E) {
  TDataListForm::SetCurrentData(E);
  {
    // Removing tabs moves the current index, which would redraw graphs for an element that is
    // being replaced.
    const QSignalBlocker block(tcPlots);
    while (tcPlots->count() > 0) tcPlots->removeTab(0);
  }
  GrWindow->ClearVars(true);
  List.clear();
  sgResults->setRowCount(1);
  // Without an element or results the form stays empty, with only the title row left in the table.
  if (!E || E->fNResults < 1) return;
  List = ElementResultGroups(E);
  int32_t rows = 0;
  for (const TResultVariableGroup& g : List) rows += static_cast<int32_t>(g.Items.size());
  sgResults->setRowCount(rows + 1);
  int32_t k = 0;
  {
    // The first tab added to an empty bar becomes current and would draw at once, before the table
    // is filled. The drawing is left to the one call at the end.
    const QSignalBlocker block(tcPlots);
    for (const TResultVariableGroup& g : List) {
      tcPlots->addTab(QString::fromStdString(g.Caption));
      for (const std::string& name : g.Items) {
        ++k;
        sgResults->setItem(k, 0, new QTableWidgetItem(QString::fromStdString(name)));
        sgResults->setItem(k, 1, new QTableWidgetItem);
      }
    }
  }
  FillValues();
  if (tcPlots->count() > 0) {
    const QSignalBlocker block(tcPlots);
    tcPlots->setCurrentIndex(0);
  }
  // Called directly because the signals were blocked. If the element gave no groups the index
  // check inside makes it return.
  tcPlotsChange(0);
}

// Writes the value at the last output time into column 1; table row r shows result r - 1 because
// of the title row. Before the first output the cells stay as they are.
void TElemPlotForm::FillValues() {
  const std::vector<float>& times = MainObject().TimeArray;
  if (times.empty()) return;
  const std::vector<std::vector<double>>* series = ElementResultSeries(fData);
  const size_t last = times.size() - 1;
  for (int32_t r = 1; r < sgResults->rowCount(); ++r)
    if (QTableWidgetItem* item = sgResults->item(r, 1))
      item->setText(QString::number(ResultAt(series, static_cast<size_t>(r - 1), last), 'g', 6));
}

// Draws the graphs of one tab anew from the whole time array. The old graphs go first, and the
// window is held between BeginUpdate and EndUpDate, so a return added between the two would leave
// it held.
void TElemPlotForm::tcPlotsChange(int Index) {
  if (Index < 0 || Index >= static_cast<int>(List.size())) return;
  GrWindow->BeginUpdate();
  GrWindow->ClearVars(true);
  while (GrWindow->VarCount() > 0) GrWindow->DeleteGraphVar(GrWindow->GetVar(0));
  const std::vector<float>& times = MainObject().TimeArray;
  const std::vector<std::vector<double>>* series = ElementResultSeries(fData);
  const int32_t offset = OffsetOfTab(Index);
  const TResultVariableGroup& g = List[static_cast<size_t>(Index)];
  for (size_t i = 0; i < g.Items.size(); ++i) {
    TSingleArray x, y;
    // There is one point per output time, with result offset + i as its value: item 1 of a tab
    // that starts at 3 reads series 4. Missing values are drawn as 0, so x and y keep equal
    // length.
    for (size_t j = 0; j < times.size(); ++j) {
      x.push_back(times[j]);
      y.push_back(static_cast<float>(ResultAt(series, static_cast<size_t>(offset) + i, j)));
    }
    TCustomGraphVar* v = GrWindow->CreateGraphVar(x, y, g.Items[i], 0, true, false, 0);
    SetStandardVarEvents(*v);
    // the newest point of result i of the tab
    v->OnAddXY = [this, i](TObject*, double& X, double& Y) {
      const std::vector<float>& t = MainObject().TimeArray;
      // With no output yet, X and Y keep the values the caller gave them.
      if (t.empty()) return;
      X = t.back();
      Y = ResultAt(ElementResultSeries(fData), static_cast<size_t>(OffsetOfTab(tcPlots->currentIndex())) + i,
                   t.size() - 1);
      ++hIndex;
    };
  }
  GrWindow->EndUpDate();
  GrWindow->SetFullView();
  GrWindow->Refresh();
}

void TElemPlotForm::Refresh() {
  if (!fData || fData->fNResults < 1) return;
  // Reset before the points are asked for, so hIndex counts the points handed out since this call.
  hIndex = 0;
  GrWindow->RaiseAddPoints();
  // The table is refilled only while its page is in front; the graphs are asked for new points in
  // either case.
  if (PageControl->currentWidget() == tsCurrent) FillValues();
}

void TElemPlotForm::Clear() { GrWindow->ClearVars(false); }

}  // namespace qw
