#pragma once
// Services of the model input windows: what they ask of the window libraries
// above them. Each is installed once at start-up by the library named on its
// line; installing again replaces it. Every call goes through CallService
// (platform/service_call.h) and takes the answer named on the service's line
// while the service is empty.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/service_call.h"

class QWidget;

namespace qw {
class TQWMBSObject;
class TSubsystem;
}  // namespace qw

namespace qw::inputforms {

// one curve of a graph window: its points (x, y) in order
struct TVisualCurve {
  std::string Caption;
  std::vector<std::pair<double, double>> Points;
  uint32_t Color = 0;  // 0x00BBGGRR
  int32_t Marker = 0;  // marker index, 0 none
  bool MarkedLine = false;
};

// how the graph window shows its curves
struct TVisualWindow {
  std::string Title;
  int32_t Height = 0;         // pixels; 0 keeps the window's own
  int32_t ListSize = 70;      // the docked variable list, pixels
  int32_t GraphsWidth = 0;    // curve width; 0 keeps the window's own
  int32_t SelectedWidth = 0;  // a selected curve's width; 0 keeps the window's own
};

// one curve of a vector force's plot: its caption and points (x, y)
struct TVectorForceCurve {
  std::string Caption;
  std::vector<std::pair<double, double>> Points;
  int Width = 2;
};

struct TServices {
  // a modal graph window of the curves, freed when it closes; returns then (app/forms, with the
  // results' graph window); empty: no window
  std::function<void(QWidget* Owner, const TVisualWindow& Window, const std::vector<TVisualCurve>& Curves)>
      ShowCurves;
  // the model of Entry, a subsystem of Owner, opens in a model wizard window of its own
  // (app/forms, the main window's ShowSubsystem); empty: no window opens
  std::function<void(TQWMBSObject* Owner, TSubsystem* Entry)> ShowSubsystem;
  // a modal window of a vector force's static curves under the owner, with the caption (empty:
  // none) and the owner's height; returns when it is closed (app/forms); empty: no window
  std::function<void(QWidget* Owner, const std::string& Caption, const std::vector<TVectorForceCurve>& Curves)>
      ShowVectorForceGraphs;
  // a component drag that was running has ended (app/forms, the model window's palette lets go
  // of its button); empty: nobody is told
  std::function<void()> ComponentDragEnded;
};

TServices& Services();
// empties every service (tests)
void ResetServices();

}  // namespace qw::inputforms
