/*
 * Draws a simulation model in an animation window and keeps the camera step size between sessions.
 * SetModel attaches a model and its scale; each drawing pass then walks the model's lists afresh.
 * Camera drags begin in the mouse press handler and are carried on by the base class. InitViews
 * loads the step setting and DoneViews stores it.
 */
#include "graphics/views/model_window.h"

#include <QCoreApplication>
#include <QSurfaceFormat>

#include <algorithm>
#include <string>

#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "model/bodies/body.h"
#include "model/mbs_object.h"
#include "model/two_body_element.h"
#include "modeltext/statement_values.h"
#include "platform/settings_store.h"

namespace qw {

namespace {

const char kSettingsKey[] = "Software\\Quillwave Software\\QW\\QWBrio7.0\\AnimationWindows";
const char kCameraMove[] = "AnWinPercentCameraMove";

}  // namespace

// Has to run before the application object is created, because Qt reads the sharing attribute at
// that point.
void InitViewsBeforeApplication() {
  // display lists of one window are valid in every other
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QSurfaceFormat::setDefaultFormat(ViewSurfaceFormat());
}

void InitViews() {
  // This default of 2 percent stays in force when the setting is absent, is not a string or does
  // not parse.
  AnWinPercentCameraMove = 2;
  const auto v = platform::SettingsRead(platform::SettingsRoot::CurrentUser, kSettingsKey, kCameraMove);
  if (v && v->kind == platform::SettingValue::String) {
    int32_t err = 0;
    const int32_t n = StrToIntValue(v->text, err);
    if (err == 0) AnWinPercentCameraMove = n;
  }
}

void DoneViews() {
  platform::SettingsWriteString(platform::SettingsRoot::CurrentUser, kSettingsKey, kCameraMove,
                                std::to_string(AnWinPercentCameraMove));
}

void TModelAnimationWindow::SetModel(TQWMBSObject* model) {
  Model = model;
  if (model) {
    // Point conversions divide by the characteristic size, so a model without a positive size gets
    // 1.
    SetCharactSize(model->fObjectSize > 0 ? model->fObjectSize : 1.0);
    BindBlock(*model);
  }
  FormPaint();
}

void TModelAnimationWindow::SingleAWindDraw() {
  GLViewClear();
  DrawAxes();
  if (Model) {
    for (int32_t i = 0; i < Model->BodyList.Count(); ++i) {
      TBody* body = Model->BodyList[i];
      auto* go = dynamic_cast<TGraphicObject*>(body->BodyImage());
      DrawGO(go, body->Orientation, body->Position, body == Selected, false, body, 1.0);
    }
    for (auto* list : {&Model->JointList, &Model->BFrcList, &Model->STrqList, &Model->LFrcList, &Model->SFrcList})
      for (int32_t i = 0; i < list->Count(); ++i)
        if (auto* link = dynamic_cast<TBiLinkElement*>((*list)[i])) DrawBiLinkElement(*link, link == Selected);
  }
  for (TAVector* v : Vectors) DrawVector(v, nullptr, true);
  GLFinishDraw();
  FAutoMouseDetection = true;
}

void TModelAnimationWindow::PaintBoxMouseDown(int32_t button, const TShiftState& shift, int32_t x, int32_t y) {
  TAnimationWindow::PaintBoxMouseDown(button, shift, x, y);
  // During a rectangle zoom, ActX and ActY hold its fixed corner and must not start a rotation.
  if (fZoomByRectangle || fRectDrawMode) return;
  // a drag of the camera begins
  ActX = x;
  ActY = y;
  SetRotationMode(true);
}

// Returns 0 without a model or elements.
double TModelAnimationWindow::GetMaxGESize() {
  double size = 0.0;
  if (!Model) return size;
  for (int32_t i = 0; i < Model->GOList.Count(); ++i)
    if (auto* go = dynamic_cast<TGraphicObject*>(Model->GOList.GetItem(i)))
      for (int32_t k = 0; k < go->GEList.Count(); ++k) size = std::max(size, go->GEList[k]->GetMaxSize());
  return size;
}

}  // namespace qw
