#pragma once
// Services of the input forms library: what it asks of the libraries above it.
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace qw::input_forms {

// one curve of a vector force's plot: its caption and points (x, y)
struct TVectorForceCurve {
  std::string Caption;
  std::vector<std::pair<double, double>> Points;
  int Width = 2;
};

struct TVectorForceGraphServices {
  // the graph windows: a modal window of static curves under the owner,
  // with the caption (empty: none) and the owner's height; returns when
  // the window is closed. Empty: no window is shown.
  std::function<void(QWidget* owner, const std::string& caption, const std::vector<TVectorForceCurve>& curves)>
      ShowVectorForceGraphs;
};

TVectorForceGraphServices& VectorForceGraphServices();

}  // namespace qw::input_forms
