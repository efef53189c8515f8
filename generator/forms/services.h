#pragma once
// Services of the generate form: what it asks of the main window. All three
// are installed by app/forms (generate_commands.cpp) when the main window
// makes its generate form, and emptied when that form goes.
#include <functional>

namespace qw {
class TQWMBSObject;
}

namespace qw::generatorforms {

struct TServices {
  // the model the form generates and compiles; empty: none (the buttons do nothing)
  std::function<TQWMBSObject*()> ActiveModel;
  // a compiler for the model's language is installed (the main window may
  // offer its options first); empty: the generator's own search decides
  std::function<bool(TQWMBSObject&)> CompilerFound;
  // the main window's simulate command after a compilation; empty: none
  std::function<void()> Simulation;
};

TServices& Services();
// empties every service (tests)
void ResetServices();

}  // namespace qw::generatorforms
