#pragma once
// Services of the generator library: what it asks of the libraries above it.
#include <functional>
#include <string>

namespace qw::generator {

struct TServices {
  // windows (the main window's editor command): opens the file in the text
  // editor, unless it is open, and selects the line (counted from 0);
  // empty: nothing is opened
  std::function<void(const std::string& file, int line)> OpenInEditor;
};

TServices& Services();
// empties every service (tests)
void ResetServices();

}  // namespace qw::generator
