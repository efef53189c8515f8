#include "results/ext_library_inputs.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "results/variable_info.h"
#include "simulation/output_values.h"
#include "simulation/services.h"

namespace qw {

void InstallExtLibraryInputs() {
  simulation::Services().ExtLibraryInputVariable =
      [](const std::vector<std::pair<std::string, std::string>>& block) -> std::function<double()> {
    auto info = std::make_shared<TVariableInfo>();
    for (const auto& [name, value] : block) {
      int32_t error = 0;
      // a statement the descriptor does not know is passed over, a bad value is not
      info->ReadParameter(name, value, error);
      if (error != 0) return {};
    }
    // a variable the opened model cannot give feeds nothing
    const TVarWhatDo fit = info->CompatibleWithCurrentObject(true);
    if (fit == TVarWhatDo::vwdIgnore || fit == TVarWhatDo::vwdRemove || fit == TVarWhatDo::vwdIncompatible) return {};
    return [info] { return CurrentVariableValue(*info); };
  };
}

}  // namespace qw
