#include "results/forms/graph_run.h"

#include <algorithm>

#include "integration/services.h"
#include "results/forms/var_graphs.h"
#include "results/operation_list.h"
#include "results/variable_info.h"
#include "simulation/output_values.h"
#include "simulation/run_state.h"

namespace qw {

TVariableInfo* VariableDescriptor(TObject* Data) {
  auto* e = dynamic_cast<TElementData*>(Data);
  return e ? dynamic_cast<TVariableInfo*>(e->Element.get()) : nullptr;
}

void SetStandardVarEvents(TCustomVariable& V) {
  V.OnAddXY = [](TObject* d, double& X, double& Y) {
    X = CurrentTime;
    Y = 0.0;
    TVariableInfo* vi = VariableDescriptor(d);
    // an ignored variable is recorded as 0, as in the result files
    if (!vi || vi->Ignored) return;
    Y = vi->v_type == 5 ? ExpressionVariableValue(*vi, CurrentTime) : ComputeElementVariable(*vi);
  };
  V.OnAssign = [](TObject* Source, std::unique_ptr<TObject>& Target, int32_t Index) {
    TVariableInfo* vi = VariableDescriptor(Source);
    if (!vi) return;
    auto copy = std::make_unique<TVariableInfo>();
    copy->Assign(vi, Index);
    Target = std::make_unique<TElementData>(std::move(copy));
  };
  V.OnChangeAbscissaName = [](TObject* d, const std::string& name) {
    if (TVariableInfo* vi = VariableDescriptor(d)) vi->v_AbscissaName = name;
  };
  V.OnChangeFilterParameters = [](TObject* d, TObject* Sender) {
    TVariableInfo* vi = VariableDescriptor(d);
    auto* v = dynamic_cast<TCustomVariable*>(Sender);
    if (!vi || !v) return;
    vi->v_UseFilter = v->UseFilter();
    vi->v_Filter_Min = v->Filter_Min();
    vi->v_Filter_Max = v->Filter_Max();
  };
  V.OnFileMode = [](TObject* d, bool& f) {
    TVariableInfo* vi = VariableDescriptor(d);
    f = vi && vi->v_FileMode;
  };
  V.OnGetAvailDropTargets = [](TObject* d, TAvailDropTarget& t) {
    TVariableInfo* vi = VariableDescriptor(d);
    t = vi ? vi->AvailDropTargets() : dtGRAPHIC_WINDOW;
  };
  V.OnGetComment = [](TObject* d, std::string& s) {
    TVariableInfo* vi = VariableDescriptor(d);
    s = vi ? vi->v_comment : std::string();
  };
  V.OnGetName = [](TObject* d, std::string& s) {
    TVariableInfo* vi = VariableDescriptor(d);
    s = vi ? vi->v_ident : std::string();
  };
  V.OnGetCount = [](TObject* d, int32_t& n) {
    TVariableInfo* vi = VariableDescriptor(d);
    n = vi ? static_cast<int32_t>(vi->v_Files.size()) : 0;
  };
  V.OnGetValues = [](TObject* d, PSingleArray X, PSingleArray Y) {
    TVariableInfo* vi = VariableDescriptor(d);
    if (!vi || !X || !Y) return;
    std::vector<float> xs, ys;
    if (vi->ReadDataFromFile(xs, ys)) {
      X->assign(xs.begin(), xs.end());
      Y->assign(ys.begin(), ys.end());
    }
  };
  V.OnSaveData = [](TObject* d, std::vector<std::string>& Lines, int32_t) {
    if (TVariableInfo* vi = VariableDescriptor(d)) vi->Save(Lines);
  };
}

std::vector<TQWFilterGraphs*>& GraphWindows() {
  static std::vector<TQWFilterGraphs*> list;
  return list;
}

TQWFilterGraphs* NewGraphWindow() {
  auto* w = new TQWFilterGraphs;
  w->setAttribute(Qt::WA_DeleteOnClose);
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
  GraphWindows().push_back(w);
  return w;
}

void InstallGraphWindowRun() {
  integration::Services().StoreStepResults = [] {
    // a window may close while another draws: the list is copied
    const std::vector<TQWFilterGraphs*> windows = GraphWindows();
    for (TQWFilterGraphs* w : windows) w->RaiseAddPoints();
  };
}

}  // namespace qw
