#pragma once
// The trajectory window of a run: a window of its own that draws the bodies
// of the run with the window's vectors, trajectories and force sets over
// them. It stores the body the camera follows and the bodies it hides with
// its view, and a double click on a body while the run stands opens the
// body's information window.
#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

#include "app/forms/cad_animation_window.h"

class QEvent;

namespace qw {

class TIntTrajectoryWindow : public TCadAnimationWindow {
 public:
  explicit TIntTrajectoryWindow(QWidget* parent = nullptr);
  ~TIntTrajectoryWindow() override;

  // the view, the camera body, the hidden bodies, then the vectors' blocks
  void SaveParameters(std::vector<std::string>& list) override;
  bool ReadParameter(const std::string& s1, const std::string& s2, int32_t& errCode) override;
  // a "with animwindow;" text (the window's section): the form's bounds, the
  // view and the vectors; the statements it could not take go to Skipped
  void ReadSection(const std::string& Text, std::vector<std::string>& Skipped);
  // the object under a paint-box point is picked: a body becomes the selected
  // element and its information window opens (only in a simulation while the run stands)
  void PaintBoxDblClick(int32_t x, int32_t y);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// every trajectory window of the program, in the order they were made
std::vector<TIntTrajectoryWindow*> TrajectoryWindows();

}  // namespace qw
