#include "app/forms/cad_animation_window.h"

#include <QLabel>

#include <cmath>
#include <cstdio>
#include <string>

#include "cad/cad_object.h"
#include "graphics/graphic_object.h"
#include "model/bodies/body.h"
#include "model/mbs_object.h"
#include "foundation/messages.h"
#include "simulation/main_object.h"
#include "simulation/output_values.h"
#include "simulation/run_state.h"
#include "simulation/sim_body.h"
#include "simulation/sim_subsystem_base.h"

namespace qw {

TCadAnimationWindow::TCadAnimationWindow(QWidget* parent) : TInpAnimationWindow(parent) {
  setObjectName("CadAnimationWindow");
}

TCadAnimationWindow::~TCadAnimationWindow() = default;

void TCadAnimationWindow::SetSimulationMode(bool On) {
  fSimulationMode = On;
  // the input window's editing aids end with the input mode
  if (On) CancelOperations();
  FormPaint();
}

void TCadAnimationWindow::SetQWSObject(TQWMBSObject* Model) {
  BeginUpDate();
  FQWSObject = Model;
  BodyVisibleKey.assign(Model ? static_cast<size_t>(Model->BodyList.Count()) : 0u, 1);
  SetQWSimpleObject(Model);
  EndUpDate();
}

void TCadAnimationWindow::CopyAFile() {
  // recording is switched on in the copy dialog; without it there is nothing to keep
  if (!AnimEnabled) return;
}

void TCadAnimationWindow::SaveAnimation() {
  if (!AnimEnabled || BMPNameList.empty()) return;
}

void TCadAnimationWindow::SingleAWindDraw() {
  if (!fSimulationMode) {
    TInpAnimationWindow::SingleAWindDraw();
    return;
  }
  // nothing without a run-time model and a view to draw in
  TMainObject& main = MainObject();
  if (!main.SimModel || !main.ReadyForComputations || !GLView) return;
  FAutoMouseDetection = false;
  GLViewClear();
  DrawRunTimeModel();
  if (fOnDrawWindow) fOnDrawWindow(this);
  if (fDrawMode == dmSimpleDraw) DrawAxes();
  for (TAVector* v : Vectors) DrawVector(v, nullptr, true);
  GLFinishDraw();
  FAutoMouseDetection = true;
}

void TCadAnimationWindow::DrawRunTimeModel() {
  auto* model = dynamic_cast<TQWMBSObject*>(MainObject().SimModel);
  if (!model) return;
  // the camera follows a body: its run-time origin is the origin of the drawing
  TVector3 origin{0, 0, 0};
  if (CameraBodyIndex > 0 && CameraSubsIndex > 0 && CameraSubsIndex <= SimSubsystemCount()) {
    TSimGeneralSubsystem* s = SimGeneralSubsystem(CameraSubsIndex);
    if (s && CameraBodyIndex <= s->BodyCount())
      if (TSimCustomBody* b = s->ArrayOfBody.GetItem(CameraBodyIndex)) origin = b->Ri0Body();
  }
  for (int32_t i = 0; i < model->BodyList.Count(); ++i) {
    TBody* body = model->BodyList[i];
    if (!body || !body->InTree() || !body->BodyVisible) continue;
    if (i < static_cast<int32_t>(BodyVisibleKey.size()) && BodyVisibleKey[static_cast<size_t>(i)] != 1) continue;
    auto* go = dynamic_cast<TGraphicObject*>(body->BodyImage());
    if (!go) continue;
    TSimCustomBody* run = RunTimeBody(body);
    if (!run) continue;
    // Ai0 turns global axes into the body's; the drawing wants the body's axes in global ones
    TMatrix3 orientation;
    Mat3Transpose(run->Ai0Body(), orientation);
    const TVector3& r = run->Ri0Body();
    const TVector3 position{r.x - origin.x, r.y - origin.y, r.z - origin.z};
    DrawGO(go, orientation, position, false, false, body, 1.0);
  }
}

TSimCustomBody* TCadAnimationWindow::RunTimeBody(TBody* Body) {
  auto* owner = dynamic_cast<TQWMBSObject*>(GetOwnerModel(Body));
  if (!owner) return nullptr;
  const int32_t isubs = owner->fSimGlobalIndex > 0 ? owner->fSimGlobalIndex : 1;
  const int32_t ib = owner->GetBodyLocalNumber(Body);
  TSimGeneralSubsystem* s = SimGeneralSubsystem(isubs);
  return s && ib > 0 ? s->ArrayOfBody.GetItem(ib) : nullptr;
}

TBasicElement* TCadAnimationWindow::GetNearestObject(int32_t x, int32_t y, TVector3& nearestP, TVector3& aNormal,
                                                     TGrid* grid, bool needNormal) {
  TBasicElement* obj = TInpAnimationWindow::GetNearestObject(x, y, nearestP, aNormal, grid, needNormal);
  auto* body = dynamic_cast<TBody*>(obj);
  if (!fSimulationMode || !body || !MainObject().SimModel) return obj;
  TSimCustomBody* run = RunTimeBody(body);
  if (!run) return obj;
  // the picks went into the model body's frame by its input placement: back to
  // the global hit, then into the run-time body's frame
  const TVector3 hit = v3::Add(body->Position, v3::Mul(body->Orientation, nearestP));
  nearestP = v3::Mul(run->Ai0Body(), v3::Sub(hit, run->Ri0Body()));
  if (needNormal) aNormal = v3::Mul(run->Ai0Body(), v3::Mul(body->Orientation, aNormal));
  return obj;
}

void TCadAnimationWindow::PaintBoxMouseMove(const TShiftState& shift, int32_t x, int32_t y) {
  // during a run nothing is picked: only while the run stands
  if (fSimulationMode && !fRotationMode && !fZoomMode && !fZoomByRectangle && RunStands && !RunStands()) return;
  TInpAnimationWindow::PaintBoxMouseMove(shift, x, y);
  auto* body = dynamic_cast<TBody*>(LastObject);
  if (!fSimulationMode || !body || !MainObject().SimModel || fRotationMode || fZoomByRectangle) return;
  TSimCustomBody* run = RunTimeBody(body);
  if (!run) return;
  // the picked point's kinematics from the run-time body: global axes, or the body's with Shift
  const TMatrix3& A = run->Ai0Body();
  const TVector3 rho = v3::MulT(A, SelectedPoint);
  const TVector3 om = run->Omi0Body();
  std::string what;
  TVector3 value;
  if (shift.Alt && shift.Ctrl && SimulationTime > 0) {
    what = " a= ";
    value = v3::Add(v3::Add(run->Wi0Body(), v3::Cross(run->Ei0Body(), rho)), v3::Cross(om, v3::Cross(om, rho)));
  } else if (shift.Ctrl) {
    what = " v= ";
    value = v3::Add(run->Vi0Body(), v3::Cross(om, rho));
  } else {
    what = " r=";
    value = v3::Add(run->Ri0Body(), rho);
  }
  if (shift.Shift) value = what == " r=" ? SelectedPoint : v3::Mul(A, value);
  auto g = [](double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3g", v);
    return std::string(b);
  };
  const double m = std::sqrt(value.x * value.x + value.y * value.y + value.z * value.z);
  const std::string text = GetResText(shift.Shift ? 204 : 203) + what + "(" + g(value.x) + " : " + g(value.y) +
                           " : " + g(value.z) + "); m=" + g(m);
  StatusPanel[0]->setText(QString::fromStdString(text));
}

}  // namespace qw
