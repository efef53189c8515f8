#include "results/forms/graph_run.h"

#include <algorithm>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

#include "integration/run_values.h"
#include "integration/services.h"
#include "results/forms/graph_dialogs.h"
#include "results/forms/histogram_window.h"
#include "results/forms/var_graphs.h"
#include "results/graphs/standard_var_events.h"
#include "results/operation_list.h"
#include "results/result_files.h"
#include "results/variable_info.h"
#include "results/variable_list.h"
#include "simulation/output_values.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_options.h"

namespace qw {

std::vector<TQWFilterGraphs*>& GraphWindows() {
  static std::vector<TQWFilterGraphs*> list;
  return list;
}

TQWFilterGraphs* NewGraphWindow() {
  auto* w = new TQWFilterGraphs;
  SetUpGraphWindow(w);
  return w;
}

void SetUpGraphWindow(TQWFilterGraphs* w) {
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->AutoAxisTitles = true;
  w->fonConvertIgr = [](const std::string& f) { TransposeResultFile(f); };
  w->OnPrepareVariable = [](TCustomGraphVar& v) { SetStandardVarEvents(v); };
  // a new abscissa is told to every descriptor that does not show stored files
  w->OnChangeAbscissa = [](TQWVarGraphs* win, const std::string& name) {
    for (int i = 0; i < win->VarCount(); ++i) {
      TVariableInfo* vi = VariableDescriptor(win->GetVar(i)->Data());
      if (vi && !vi->v_FileMode) vi->v_AbscissaName = name;
    }
  };
  w->OnDestroyWindow = [](TQWCustomGraphs* s) {
    auto& l = GraphWindows();
    l.erase(std::remove(l.begin(), l.end(), s), l.end());
  };
  // the settings dialog's default button makes its look that of new windows
  w->onOptionsChanged = [](TGeneralGrParamFrm* d) {
    if (!SimulatorOptions || !d) return;
    TGraphWindowOptionsReport r;
    r.FromSettingsForm = true;
    r.AxesWidth = d->seAxesWidth->value();
    r.FrameWidth = d->seFrameWidth->value();
    r.FontSize = d->seFontSize->value();
    r.Grid = d->cbGrid->isChecked();
    r.AdditionalGrid = d->cbAdditionalGrid->isChecked();
    r.GridStyleSolid = d->sgGridStyle->currentIndex() == 0;
    SimulatorOptions->GraphWindowOptionsAreChanged(&r);
  };
  GraphWindows().push_back(w);
}

void ClearGraphWindowVars(bool StaticIncluded) {
  const std::vector<TQWFilterGraphs*> windows = GraphWindows();
  for (TQWFilterGraphs* w : windows) w->ClearVars(StaticIncluded);
  ClearHistogramWindowVars();
}

void StartGraphWindowsRun() {
  // the empty fields are drawn with the run's first points, once
  const std::vector<TQWFilterGraphs*> windows = GraphWindows();
  for (TQWFilterGraphs* w : windows) w->ClearVars(false, true);
}

void RecordGraphWindowVariables(TVariableList& List, const std::string& FileName) {
  List.Clear();
  List.SetFileName(FileName);
  if (FileName.empty()) return;
  TVarPageInfo& page = *List.Pages[0];
  for (TQWFilterGraphs* w : GraphWindows())
    for (int i = 0; i < w->VarCount(); ++i) {
      const TVariableInfo* d = VariableDescriptor(w->GetVar(i)->Data());
      if (!d || d->v_FileMode) continue;
      bool listed = false;
      for (int32_t j = 0; j < page.VarsList.Count() && !listed; ++j) listed = page.VarsList[j]->EqualTo(*d);
      if (listed) continue;
      auto copy = std::make_unique<TVariableInfo>();
      copy->Assign(d, -1);
      page.AddVariable(std::move(copy));
    }
}

void InstallGraphWindowRun() {
  integration::Services().StoreStepResults = [] {
    // a window may close while another draws: the list is read by index
    // (no copy on every output)
    const std::vector<TQWFilterGraphs*>& windows = GraphWindows();
    for (size_t i = 0; i < windows.size(); ++i) {
      TQWFilterGraphs* w = windows[i];
      // a run's first point: the time axis spans the run, to its end time;
      // the points are drawn at the window's rate, not one drawing per output
      if (w->AddRunPoints())
        w->ScaleTimeAxisToRun(CurrentTime, OwnRunData().Settings.Integration.EndTime, true);
    }
    // the bar charts take their new values as well
    HistogramWindowsAddPoints();
  };
}

}  // namespace qw
