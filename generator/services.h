#pragma once
// Services of the generator library: what it asks of the libraries above it.
#include <functional>
#include <string>

namespace qw {
class TQWMBSObject;
}

namespace qw::generator {

struct TServices {
  // windows (the main window's editor command): opens the file in the text
  // editor, unless it is open, and selects the line (counted from 0);
  // empty: nothing is opened
  std::function<void(const std::string& file, int line)> OpenInEditor;
  // the program's start-up (app/core): saves the model as the model window's
  // Save does, a model folder's whole model file (the run settings and the
  // initial state with it) beside its model text; false when a file could
  // not be written. Empty: the model text alone (TQWMBSObject::SaveToFile)
  std::function<bool(TQWMBSObject& model)> SaveModelFolder;
};

TServices& Services();
// empties every service (tests)
void ResetServices();

}  // namespace qw::generator
