#pragma once
// The run of the generate form: new equations for the active model and for
// those of its external subsystem models that need them, the model saved,
// then the task libraries compiled.
#include <functional>
#include <string>
#include <vector>

namespace qw {

class TQWMBSObject;

struct TGenerateRunHooks {
  // whether the compiler of the model's language is there (the shell may
  // offer its options first); empty: looked up in the input options and PATH
  std::function<bool(TQWMBSObject& model)> CompilerFound;
  // lets the window show the log while the run goes on
  std::function<void()> ProcessEvents;
};

// the generation method of a generate form item (0 automatic: -1) and back
int32_t MethodOfFormItem(int32_t item);
int32_t FormItemOfMethod(int32_t method);  // -1 for a method without an item

// Generates the model (always) and its external subsystem models that are
// linear, out of date or, with all, every one; saves the model; compiles
// when asked and the compiler is there. The method is the model's
// suggestion with autoDetect, else SyntParam's. True when every generation
// succeeded. SyntParam's task name and folder are as before afterwards.
bool GenerateAndCompileModel(TQWMBSObject& model, std::vector<std::string>& log, bool autoDetect, bool compile,
                             bool all, const TGenerateRunHooks& hooks = {});

// whether the compiler that builds the model's task library can be run
bool TaskCompilerFound(const TQWMBSObject& model);

}  // namespace qw
