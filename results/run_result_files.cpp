/*
 * Ties the run driver's three result-file services to the one global variable list. Rewriting the
 * files first runs PrepareVariablesForRun, so variables that no longer fit are marked before the
 * files are begun; rows and closing then go to the same list.
 */
#include "results/run_result_files.h"

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "integration/services.h"
#include "model/formula_lists.h"
#include "results/variable_info.h"
#include "results/variable_list.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"

namespace qw {

void PrepareVariablesForRun(TVariableList& List) {
  // Without subsystems there is no model to check against, and the list is left alone.
  if (OwnRunData().State.SubsystemCount() == 0) return;
  for (int32_t i = 0; i < List.TotalVarCount(); ++i) {
    TVariableInfo* d = List.VariableAt(i);
    // A variable already ignored gets no second warning.
    if (!d || d->Ignored) continue;
    if (d->CompatibleWithCurrentObject(true) != TVarWhatDo::vwdIgnore) continue;
    d->Ignored = true;
    // which element has gone, when the variable names it
    const std::string name = Trim(d->ElementName);
    const std::string msg = name.empty() ? FormatOneArg(GetResText(kMsgVariableIgnored), d->v_ident)
                                         : FormatOneArg(FormatOneArg(GetResText(kMsgElementNotFound), d->v_ident), name);
    AppMessageDlg(msg, mtWarning, mbOK);
  }
}

void InstallRunResultFiles() {
  auto& s = integration::Services();
  s.RewriteResultFiles = [](bool Interactive) {
    TVariableList& list = GlobalVariableList();
    PrepareVariablesForRun(list);
    return list.RewriteFiles(Interactive);
  };
  // The time is narrowed to float, the number type of the result records.
  s.AddResultRow = [](double Time) { GlobalVariableList().AddDataToFile(static_cast<float>(Time)); };
  s.CloseResultFiles = [] { GlobalVariableList().CloseFiles(); };
}

}  // namespace qw
