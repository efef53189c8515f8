/*
 * Answers a window variable's events from the output variable descriptor wrapped in its data
 * object. The handlers keep no state and look the descriptor up at each call, apart from the point
 * source of a run, which holds on to the pointer it was bound with. Points, name, comment and file
 * data go from the descriptor to the window; the abscissa name and the filter settings go back
 * into the descriptor.
 */
#include "results/graphs/standard_var_events.h"

#include "results/graphs/graph_var.h"
#include "results/operation_list.h"
#include "results/variable_info.h"
#include "simulation/output_values.h"
#include "simulation/run_state.h"

namespace qw {

// Either cast can fail, and a null Data already fails the first, so callers must test the result.
TVariableInfo* VariableDescriptor(TObject* Data) {
  if (auto* e = dynamic_cast<TElementData*>(Data)) return dynamic_cast<TVariableInfo*>(e->Element.get());
  return nullptr;
}

namespace {

// the model time and the descriptor's value in the present state
void DescriptorPoint(TVariableInfo& v, double& X, double& Y) {
  X = SimulationTime;
  // an ignored variable is recorded as 0, as in the result files
  Y = 0.0;
  // X is set by now, so an ignored variable still moves along the time axis.
  if (v.Ignored) return;
  // Kind 5 is an operation list and has to be evaluated at the given time; the other kinds are
  // computed from the present state.
  Y = v.v_type == 5 ? ExpressionVariableValue(v, SimulationTime) : CurrentVariableValue(v);
}

}  // namespace

void SetStandardVarEvents(TCustomVariable& Variable) {
  Variable.OnAddXY = [](TObject* Data, double& X, double& Y) {
    if (TVariableInfo* v = VariableDescriptor(Data)) DescriptorPoint(*v, X, Y);
  };
  // a run's points: the descriptor is found once
  Variable.OnBindAddXY = [](TObject* Data) -> TPointSource {
    TVariableInfo* v = VariableDescriptor(Data);
    if (!v) return {};
    // The source holds a bare pointer, so it must not be called once the variable's data object is
    // gone.
    return [v](double& X, double& Y) { DescriptorPoint(*v, X, Y); };
  };
  // a copy has a descriptor of its own
  Variable.OnAssign = [](TObject* Source, std::unique_ptr<TObject>& Target, int32_t Index) {
    TVariableInfo* v = VariableDescriptor(Source);
    // Target stays as it was when the source has no descriptor.
    if (!v) return;
    auto copy = std::make_unique<TVariableInfo>();
    copy->Assign(v, Index);
    Target = std::make_unique<TElementData>(std::move(copy));
  };
  Variable.OnChangeAbscissaName = [](TObject* Data, const std::string& NewAbscissaName) {
    if (TVariableInfo* v = VariableDescriptor(Data)) v->v_AbscissaName = NewAbscissaName;
  };
  Variable.OnChangeFilterParameters = [](TObject* Data, TObject* Sender) {
    TVariableInfo* v = VariableDescriptor(Data);
    // The filter values are read from the sender, so a sender that is not a window variable
    // changes nothing.
    auto* var = dynamic_cast<TCustomVariable*>(Sender);
    if (!v || !var) return;
    v->v_UseFilter = var->UseFilter();
    v->v_Filter_Min = var->Filter_Min();
    v->v_Filter_Max = var->Filter_Max();
  };
  Variable.OnFileMode = [](TObject* Data, bool& FileMode) {
    TVariableInfo* v = VariableDescriptor(Data);
    FileMode = v && v->v_FileMode;
  };
  Variable.OnGetAvailDropTargets = [](TObject* Data, TAvailDropTarget& Targets) {
    TVariableInfo* v = VariableDescriptor(Data);
    Targets = v ? v->AvailDropTargets() : TAvailDropTarget(dtGRAPHIC_WINDOW);
  };
  Variable.OnGetComment = [](TObject* Data, std::string& Text) {
    TVariableInfo* v = VariableDescriptor(Data);
    Text = v ? v->v_comment : std::string();
  };
  Variable.OnGetName = [](TObject* Data, std::string& Text) {
    TVariableInfo* v = VariableDescriptor(Data);
    Text = v ? v->v_ident : std::string();
  };
  Variable.OnGetCount = [](TObject* Data, int32_t& Number) {
    TVariableInfo* v = VariableDescriptor(Data);
    Number = v ? static_cast<int32_t>(v->v_Files.size()) : 0;
  };
  Variable.OnGetValues = [](TObject* Data, PSingleArray X, PSingleArray Y) {
    TVariableInfo* v = VariableDescriptor(Data);
    if (!v || !X || !Y) return;
    // a file that cannot be read leaves the arrays as they were
    std::vector<float> xs, ys;
    if (v->ReadDataFromFile(xs, ys)) {
      X->assign(xs.begin(), xs.end());
      Y->assign(ys.begin(), ys.end());
    }
  };
  // the descriptor's "with grvar;" block
  Variable.OnSaveData = [](TObject* Data, std::vector<std::string>& Lines, int32_t) {
    if (TVariableInfo* v = VariableDescriptor(Data)) v->Save(Lines);
  };
}

}  // namespace qw
