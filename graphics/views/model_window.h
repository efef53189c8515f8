#pragma once
// A window that shows a model: its bodies' images at their placements, its
// two-body elements between their attachment points, drawn vectors, the
// global axes and the grid. A mouse drag turns the camera.
#include <vector>

#include "graphics/views/animation_window.h"

namespace qw {

class TQWMBSObject;

class TModelAnimationWindow : public TAnimationWindow {
 public:
  explicit TModelAnimationWindow(QWidget* parent = nullptr) : TAnimationWindow(parent) {}

  TQWMBSObject* Model = nullptr;  // not owned
  std::vector<TAVector*> Vectors;  // drawn after the model; not owned
  TBasicElement* Selected = nullptr;  // drawn with its outline

  // binds the window to a model and its stored view
  void SetModel(TQWMBSObject* model);

  void SingleAWindDraw() override;
  void PaintBoxMouseDown(int32_t button, const TShiftState& shift, int32_t x, int32_t y) override;
  double GetMaxGESize() override;
};

// start-up of the views: the shared GL contexts and the default surface
// (before the application object), and the camera-step setting
void InitViewsBeforeApplication();
void InitViews();
// writes the camera-step setting back
void DoneViews();

}  // namespace qw
