// Camera operations of the animation window: keys, speed buttons, wheel,
// mouse drags, standard views, the fit of the scene, and the small
// conversions between pixels, grids and model points.
#include <GL/gl.h>

#include <QOpenGLContext>
#include <QRubberBand>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "foundation/messages.h"
#include "foundation/rotations.h"
#include "graphics/graphic_object.h"
#include "graphics/views/animation_window.h"

namespace qw {

using namespace v3;

namespace {

// Returns 0 for exactly zero, so a drag scaled by this sign produces no turn at that one
// orientation.
double Sign(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }

TMatrix3 IdentityMatrix() {
  TMatrix3 m;
  Mat3Identity(m);
  return m;
}

TMatrix3 TurningMatrix(double angle, const TVector3& axis) {
  TMatrix3 m;
  Turning(angle, &axis, &m);
  return m;
}

TMatrix3 AxisRotation(int32_t axis, double angle) {
  TMatrix3 m;
  Mat3AxisRotation(axis, m, angle);
  return m;
}

}  // namespace

// ---------------------------------------------------------------- camera step

void TAnimationWindow::MoveWindow() {
  // Performs one camera step chosen by the WindEvent member, which callers such as FormKeyDown,
  // FormMouseWheel and btnResetClick set just before the call and clear just after it. Step size
  // and rotation order come from CtrlState and ShiftState, also members, so they must be in place
  // beforehand too.
  SetSelectionVisible(false);
  TObjectView& v = *GLView;
  const double f = CtrlState ? 0.1 : 1.0;
  const bool persp = v.ProjectionType() == ptPerspective;
  // In perspective the step is a percentage of the eye distance FDistance + TargetPnt.z, so it
  // shrinks as the camera gets closer: at 2 percent and a distance of 10 it is 0.2, or 0.02 with
  // CtrlState. In the orthographic case it is a tenth of clipLeft.
  const double d = persp ? AnWinPercentCameraMove * f / 100.0 * (v.FDistance + v.TargetPnt.z) : f * v.clipLeft * 0.1;
  const double a = -5.0 * f * M_PI / 180.0;
  switch (WindEvent) {
    case 1: v.TargetPnt.x += d; break;
    case 2: v.TargetPnt.x -= d; break;
    case 3: v.TargetPnt.y -= d; break;
    case 4: v.TargetPnt.y += d; break;
    case 5:
      if (persp) {
        // Zooming moves the camera along z by three steps. With d = 0.2 at a distance of 10, event
        // 5 leaves 9.4.
        v.TargetPnt.z -= 3 * d;
      } else {
        // Moving along z would not change the size in a parallel projection, so the visible
        // half-width is scaled instead, and InitScene must follow to take up the new clipLeft.
        // Events 5 and 6 are not exact inverses: 0.9 times 1.1 gives 0.99.
        v.clipLeft *= CtrlState ? 0.98 : 0.9;
        v.InitScene();
      }
      break;
    case 6:
      if (persp) {
        v.TargetPnt.z += 3 * d;
      } else {
        v.clipLeft *= CtrlState ? 1.02 : 1.1;
        v.InitScene();
      }
      break;
    case 7: case 8: case 9: case 10: case 11: case 12: {
      // Events come in pairs, one pair to an axis, the odd one turning by -a and the even one by
      // a. As a is already negative, event 7 turns about axis 3 by +5 degrees and event 8 by -5
      // degrees, or half a degree with CtrlState.
      const int32_t axis = WindEvent <= 8 ? 3 : WindEvent <= 10 ? 1 : 2;
      const double angle = (WindEvent % 2 == 1) ? -a : a;
      ElementaryRotation(axis, AViewR, !ShiftState, angle);
      break;
    }
    case 20:
      // The reset restores orientation, grid step, axis lengths and target, but leaves clipLeft
      // and FDistance as they are, so an orthographic zoom survives it.
      Mat3Identity(AViewR);
      SetGridStep(CharactSize() / 2);
      for (int32_t i = 1; i <= 3; ++i) SetAxeLength(i, 3.0);
      v.TargetPnt = {0.0, 0.0, 0.0};
      break;
    default: break;
  }
  FormPaint();
}

// ---------------------------------------------------------------- keys, wheel, speed buttons

void TAnimationWindow::FormKeyDown(int key, const TShiftState& shift, bool keypad) {
  // the cursor follows the modifiers while no operation runs
  if (fMouseOperation == moNone && PaintBox &&
      (PaintBox->CursorNumber == crPan || PaintBox->CursorNumber == crRotate || PaintBox->CursorNumber == crZoom)) {
    int32_t c;
    // Tests run from the most specific combination to the least, because Ctrl with Shift would
    // otherwise be caught by the plain Ctrl test. Without CanRotate the fallback is panning.
    if ((shift.Shift && shift.Middle) || PaintBox->CursorNumber == crPan) c = crPan;
    else if (shift.Ctrl && shift.Shift && CanRotate) c = crRotate;
    else if (shift.Alt && shift.Shift) c = crZoomPoint;
    else if (shift.Ctrl) c = crPan;
    else if (shift.Shift) c = crZoom;
    else if (CanRotate) c = crRotate;
    else c = crPan;
    SetPbCursor(c);
  }
  // Shift and Control alone only affect the cursor, which is why the cursor is updated above this
  // return.
  if (key == Qt::Key_Shift || key == Qt::Key_Control) return;
  const bool onlyShift = shift.Shift && !shift.Ctrl && !shift.Alt;
  // While a mouse operation runs, Escape is the one key that gets through, so a half-built frame
  // cannot be disturbed by camera keys.
  if (fMouseOperation != moNone && key != Qt::Key_Escape) return;
  WindEvent = 0;
  switch (key) {
    case Qt::Key_Left: WindEvent = 1; break;
    case Qt::Key_Right: WindEvent = 2; break;
    case Qt::Key_Up: WindEvent = 3; break;
    case Qt::Key_Down: WindEvent = 4; break;
    // Plus and minus count only from the keypad; the same keys in the main block leave WindEvent
    // at 0.
    case Qt::Key_Plus: if (keypad) WindEvent = 5; break;
    case Qt::Key_Minus: if (keypad) WindEvent = 6; break;
    case Qt::Key_X: WindEvent = onlyShift ? 8 : 7; break;
    case Qt::Key_Y: WindEvent = onlyShift ? 10 : 9; break;
    // Ctrl+Z is left alone here and moves nothing.
    case Qt::Key_Z: if (!shift.Ctrl) WindEvent = onlyShift ? 12 : 11; break;
    case Qt::Key_R: WindEvent = 20; break;
    case Qt::Key_Escape:
      // The rectangle mode is ended last: SetZoomByRectangle(false) calls SetMouseOperation again
      // with the current operation, which by then is moNone.
      if (fZoomMode) SetZoomMode(false);
      SetMouseOperation(moNone);
      if (fZoomByRectangle) SetZoomByRectangle(false);
      break;
    default: break;
  }
  // MoveWindow hides the selection and repaints even for an unknown event, so it is skipped when
  // the key meant nothing.
  if (WindEvent != 0) MoveWindow();
  WindEvent = 0;
}

void TAnimationWindow::FormKeyUp(int, const TShiftState& shift) {
  if (fMouseOperation != moNone || !PaintBox) return;
  const int32_t cur = PaintBox->CursorNumber;
  if (cur != crPan && cur != crRotate && cur != crZoom) return;
  SetPbCursor(shift.Ctrl ? crPan : shift.Shift ? crZoom : CanRotate ? crRotate : crPan);
}

void TAnimationWindow::FormMouseWheel(bool up) {
  WindEvent = up ? 5 : 6;
  MoveWindow();
  WindEvent = 0;
}

void TAnimationWindow::SpeedButtonDown(int32_t tag, bool rightButton, const TShiftState& shift) {
  Timer1->start();
  // Each button carries the odd event of a pair and the right mouse button selects its opposite:
  // tag 7 gives event 7 on the left button and 8 on the right. The modifiers are captured at the
  // press and stay in the members after release.
  WindEvent = tag + (rightButton ? 1 : 0);
  ShiftState = shift.Shift;
  CtrlState = shift.Ctrl;
}

void TAnimationWindow::SpeedButtonUp() { Timer1->stop(); }

void TAnimationWindow::btnResetClick() {
  WindEvent = 20;
  MoveWindow();
  WindEvent = 0;
}

// ---------------------------------------------------------------- mouse operations and modes

void TAnimationWindow::SetMouseOperation(TMouseOperation op) {
  SendInfo("");
  // Leaving zoom mode sets the cursor to 0, so it has to happen before the operation's own cursor
  // is chosen below.
  if (fZoomMode) SetZoomMode(false);
  fMouseOperation = op;
  // Both operations take their direction from the normal at the clicked spot, so the wire frame is
  // exchanged for shaded drawing.
  if ((op == moSCByNormalAndPoint || op == moVectorByNormal) && fGraphicsType == gtWireFrame)
    SetGraphicsType(gtShaded);
  const bool building = (op >= moSCByNormalAndPoint && op <= moSCBy4Point) ||
                        (op >= moGetSC && op <= moVectorByCircleCenter);
  switch (op) {
    case moShift: SetPbCursor(crPan); break;
    case moZoomInOut: SetPbCursor(crZoom); break;
    case moRotate: SetPbCursor(crRotate); break;
    default:
      if (building) {
        if (OnMouseOperation) OnMouseOperation(this);
        SCGrid->SetStdGrid(0);
        // A count of -1 makes the building process show its hint without reading a click, and then
        // advance to step 0. Both processes are called below, and each returns at once when the
        // operation lies outside its own range.
        MouseOperationCount = -1;
        // the first hint
        SCBuildingProcess(nullptr, {0, 0, 0}, {0, 0, 0});
        NormalBuildingProcess(nullptr, {0, 0, 0}, {0, 0, 0});
      } else {
        // a receiver still waiting hears of the cancel
        if (op < moSCByNormalAndPoint) {
          // The receiver is told by a null grid that no frame will come, and the member is cleared
          // so that it is not told twice.
          if (auto f = std::move(fOnGetSC)) f(nullptr);
          fOnGetSC = nullptr;
          if (auto f = std::move(FOnGetNormal)) f({0, 0, 0}, {0, 0, 0}, nullptr);
          FOnGetNormal = nullptr;
        }
        if (OnEndMouseOperation) OnEndMouseOperation(this);
        SetPbCursor(0);
        ReverseNormal = false;
      }
      break;
  }
  SetVerticesVisible((op >= moSCByNormalAndPoint && op <= moSCBy4Point) ||
                     (op >= moVectorByNormal && op <= moVectorByCircleCenter));
}

void TAnimationWindow::EndMouseOperation() {
  if (fMouseOperation != moNone) SetMouseOperation(moNone);
}

bool TAnimationWindow::CanDoOperation(TMouseOperation op) const {
  // Only these two operations are refused, and only while FCompDragMode is on.
  if (op == moGetNormal || op == moGetSC) return !FCompDragMode;
  return true;
}

std::string TAnimationWindow::MouseOperationName(int32_t mo) const {
  // Only the low seven bits select the name, so higher bits in mo are ignored: 0x85 is looked up
  // as 5.
  switch (static_cast<TMouseOperation>(mo & 0x7F)) {
    case moSCByNormalAndPoint: return GetResText(1180);
    case moSCBy3Point: return GetResText(1182);
    case moSCBy4Point: return GetResText(1182);
    case moVectorByNormal: return GetResText(1185);
    case moVectorBy2Points: return GetResText(1186);
    case moPointBy2Points: return GetResText(1187);
    case moPointByCircleCenter: return GetResText(1188);
    case moVectorByCircleCenter: return GetResText(1189);
    default: return "";
  }
}

void TAnimationWindow::SetCompDragMode(bool v) {
  FCompDragMode = v;
  if (!v) {
    SetPbCursor(0);
    SetSelectionVisible(false);
  } else {
    // The running operation is ended first because doing so resets the cursor, which would
    // overwrite the pointing hand.
    EndMouseOperation();
    if (PaintBox) PaintBox->setCursor(QCursor(Qt::PointingHandCursor));
  }
}

void TAnimationWindow::SetRotationMode(bool v) {
  // PaintBoxMouseMove and PaintBoxMouseUp may ask for the mode already in force; returning here
  // spares a repaint and the measuring of all elements.
  if (v == fRotationMode) return;
  fRotationMode = v;
  if (v) fMaxGESize = GetMaxGESize();
  FormPaint();
}

void TAnimationWindow::SetZoomMode(bool v) {
  if (!v && GetSimplifiedDrawMode()) {
    // The flag is dropped before painting so that this repaint already sees zoom mode off.
    fZoomMode = false;
    FormPaint();
  } else {
    fMaxGESize = GetMaxGESize();
  }
  fZoomMode = v;
  SetPbCursor(v ? crZoomPoint : 0);
}

void TAnimationWindow::SetZoomByRectangle(bool v) {
  fZoomByRectangle = v;
  SetPbCursor(0);
  if (!v) {
    // Reapplying the current operation restores its cursor, which SetPbCursor(0) has just removed.
    // A building operation thereby starts again from its first hint.
    SetMouseOperation(fMouseOperation);
    fRectDrawMode = false;
  }
}

// Starts or finishes the rubber band. Finishing turns the rectangle between (ActX, ActY) and
// (PrevX, PrevY) into a new camera position, and then switches rectangle zoom off. A rectangle
// without width or height changes nothing and leaves that mode on; the early return also keeps the
// divisions by w and h below from meeting zero.
void TAnimationWindow::SetRectDrawMode(bool v) {
  fRectDrawMode = v;
  ShouldClearRect = true;
  if (!v && RubberBand) RubberBand->hide();
  if (v || !fZoomByRectangle || ActX == PrevX || ActY == PrevY) return;
  TObjectView& view = *GLView;
  int32_t left = std::min(ActX, PrevX), right = std::max(ActX, PrevX);
  int32_t top = std::min(ActY, PrevY), bottom = std::max(ActY, PrevY);
  const int32_t w = right - left, h = bottom - top;
  // the rectangle widened to the viewport's aspect
  if (static_cast<double>(view.vpWidth) / view.vpHeight >= static_cast<double>(w) / h)
    right = left + static_cast<int32_t>(std::nearbyint(static_cast<double>(h) * view.vpWidth / view.vpHeight));
  else
    bottom = top + static_cast<int32_t>(std::nearbyint(static_cast<double>(w) * view.vpHeight / view.vpWidth));
  // The top left corner stays fixed and the rectangle grows right or down. In an 800 by 400
  // viewport, a drag of 100 by 100 becomes 200 by 100, and one of 300 by 100 becomes 300 by 150.
  TVector3 e, q1, q2;
  view.GlScreenVector(right, bottom, e, q1);
  view.GlScreenVector(left, top, e, q2);
  const double spanX = q1.x - q2.x, spanY = -(q1.y - q2.y);
  // cx and cy are the negated centre, so subtracting them below moves the target by plus the
  // centre: with q1.x = 3 and q2.x = 1, cx is -2 and TargetPnt.x grows by 2.
  const double cx = -(q1.x + q2.x) / 2, cy = -(q1.y + q2.y) / 2;
  if (view.ProjectionType() == ptOrtho) {
    view.clipLeft = spanX / 2;
  } else {
    const double t = std::tan(M_PI * view.FViewField / 180.0 / 2.0);
    view.TargetPnt.z -= q1.z - (spanY / 2) / t;
  }
  view.TargetPnt.x -= cx;
  view.TargetPnt.y -= cy;
  SetZoomByRectangle(false);
  view.InitScene();
  FormPaint();
}

void TAnimationWindow::SetMouseRotationStyle(TMouseRotationStyle s) {
  fMouseRotationStyle = s;
  // The grid change and the camera view, which repaints by itself, are bracketed as one update,
  // and the final FormPaint follows once the bracket is closed.
  BeginUpDate();
  switch (s) {
    case mrsX: SetStandardGrid(2); CameraView(9); break;
    case mrsY: SetStandardGrid(3); CameraView(7); break;
    case mrsZ: SetStandardGrid(1); CameraView(8); break;
    default: break;
  }
  EndUpDate();
  FormPaint();
}

// ---------------------------------------------------------------- mouse

void TAnimationWindow::PaintBoxMouseDown(int32_t button, const TShiftState& shift, int32_t x, int32_t y) {
  TObjectView& view = *GLView;
  // Without zoom mode or Alt+Shift a press can only start a rectangle, whose two corners both
  // begin at the clicked pixel.
  if (!fZoomMode && !(shift.Alt && shift.Shift)) {
    if (fZoomByRectangle) {
      SetRectDrawMode(true);
      ActX = PrevX = x;
      ActY = PrevY = y;
    }
    SetZoomMode(false);
    return;
  }
  if (!fZoomByRectangle) {
    // an animated zoom to the clicked point: ten frames
    TVector3 r0, v0;
    view.GetEyeBeam(x, y, r0, v0);
    const TVector3 t0 = view.TargetPnt;
    TVector3 t1, axis{1.0, 0.0, 0.0};
    double angle = 0.0;
    if (view.ProjectionType() == ptOrtho) {
      view.GetEyeBeam(view.vpLeft + x, y, r0, v0);
      t1 = r0;
    } else {
      // This is the ray through the pixel, one unit deep, stretched to the eye distance. With
      // vpWidth 800, x = 600, muv 0.001 and a distance of 10, its x part is 200 * 0.001 * 10 = 2.
      const TVector3 dv = Scaled(TVector3{(x - view.vpWidth / 2.0) * view.muv,
                                          (view.vpHeight - y - view.vpHeight / 2.0) * view.muv, -1.0},
                                 view.FDistance + view.TargetPnt.z);
      TVector3 u = dv;
      Vec3Normalize(u);
      // The cross product of the viewing direction and the unit ray gives the turning axis, and
      // its length is the sine of the angle between them. A click in the exact centre gives length
      // 0, and the guard then avoids a division by zero.
      TVector3 c = Cross(TVector3{0.0, 0.0, -1.0}, u);
      const double s = Vec3Length(c);
      if (s != 0.0) c = Scaled(c, 1.0 / s);
      axis = c;
      // Rounding can push the length slightly above 1, for which asin would return NaN.
      angle = std::asin(std::min(1.0, s));
      t1 = Add(view.TargetPnt, dv);
      t1.z = 0.0;
      // The target is turned along with the camera, so that the clicked point ends up on the new
      // viewing axis.
      t1 = MulT(TurningMatrix(angle, axis), t1);
    }
    const TMatrix3 r10 = TurningMatrix(angle / 10, axis);
    // Each frame adds a tenth of the turn to the current orientation, while x and y are
    // interpolated from the saved start t0, so after the tenth frame they equal t1. MoveWindow
    // supplies the zoom, inwards for button 0 and outwards otherwise, as well as the repaint.
    for (int32_t k = 1; k <= 10; ++k) {
      view.SetOrientation(Mul(view.Orientation(), Transposed(r10)));
      // AViewR has to follow the view's orientation, since other code such as ObjectGabarites
      // writes AViewR back into the view.
      AViewR = view.Orientation();
      view.TargetPnt.x = t0.x + (t1.x - t0.x) * k / 10.0;
      view.TargetPnt.y = t0.y + (t1.y - t0.y) * k / 10.0;
      WindEvent = button == 0 ? 5 : 6;
      view.InitScene();
      MoveWindow();
    }
    WindEvent = 0;
    AViewR = view.Orientation();
  }
  if (fZoomByRectangle) {
    SetRectDrawMode(true);
    ActX = PrevX = x;
    ActY = PrevY = y;
  }
  SetZoomMode(false);
}

void TAnimationWindow::PaintBoxMouseMove(const TShiftState& shift, int32_t x, int32_t y) {
  if (fRectDrawMode) {
    // Repeated events at the same pixel are dropped unless ShouldClearRect asks for a redraw.
    if (x == PrevX && y == PrevY && !ShouldClearRect) return;
    ShouldClearRect = true;
    PrevX = x;
    PrevY = y;
    if (RubberBand) {
      RubberBand->setGeometry(QRect(QPoint(ActX, ActY), QPoint(x, y)).normalized());
      RubberBand->show();
    }
    return;
  }
  if (!fRotationMode) return;
  // A move without the left or middle button means the drag is over, even if no release was seen
  // here; moRotate is exempt and turns without a button.
  if (!shift.Left && !shift.Middle && fMouseOperation != moRotate) {
    SetRotationMode(false);
    return;
  }
  TObjectView& view = *GLView;
  // The middle button drags ten times finer: 50 pixels give 0.05 instead of 0.5.
  const double k = shift.Middle ? 0.001 : 0.01;
  const double dX = ActX - x, dY = ActY - y;
  WindEvent = 0;
  // The sphere style turns about axes 1 and 2 for vertical and horizontal motion. The other styles
  // turn about one chosen axis, with the order flag of ElementaryRotation reversed, and then tilt
  // about axis 1. With signed_ set, the horizontal turn changes direction with the sign of an
  // element of AViewR.
  auto styled = [&](bool signed_) {
    if (fMouseRotationStyle == mrsSphere) {
      ElementaryRotation(1, AViewR, true, k * dY);
      ElementaryRotation(2, AViewR, true, k * dX);
      return;
    }
    const int32_t axis = fMouseRotationStyle == mrsX ? 3 : fMouseRotationStyle == mrsY ? 1 : 2;
    double s = 1.0;
    if (signed_) s = Sign(fMouseRotationStyle == mrsX ? AViewR(3, 3) : fMouseRotationStyle == mrsY ? AViewR(1, 2)
                                                                                                    : AViewR(2, 2));
    ElementaryRotation(axis, AViewR, false, s * k * dX);
    ElementaryRotation(1, AViewR, true, k * dY);
  };
  if (shift.Ctrl && shift.Shift && CanRotate && fMouseOperation == moNone) {
    styled(false);
  } else if ((shift.Shift && fMouseOperation == moNone && !shift.Middle) || fMouseOperation == moZoomInOut) {
    // Zooming looks only at the direction of the vertical motion, not at its length: up is event
    // 5, down is event 6, and a purely horizontal move gives 0.
    WindEvent = y < ActY ? 5 : (y > ActY ? 6 : 0);
  } else if ((!shift.Ctrl && CanRotate && !(shift.Shift && shift.Middle)) ||
             (fMouseOperation != moNone && fMouseOperation != moShift)) {
    if (CanRotate || fMouseOperation == moRotate) styled(true);
  } else {
    SetPbCursor(crPan);
    // The target moves against the pointer horizontally, which makes the scene follow it: 50
    // pixels to the right give dX = -50 and lower TargetPnt.x by 0.5.
    view.TargetPnt.x += k * dX;
    view.TargetPnt.y -= k * dY;
  }
  // MoveWindow ends with its own FormPaint, so each move event is painted once on either path.
  if (WindEvent != 0)
    MoveWindow();
  else
    FormPaint();
  WindEvent = 0;
  // The next event measures its motion from here, not from the start of the drag.
  ActX = x;
  ActY = y;
}

void TAnimationWindow::PaintBoxMouseUp(int32_t, const TShiftState&, int32_t, int32_t) {
  // Finishing the rectangle is what applies the zoom.
  if (fRectDrawMode) SetRectDrawMode(false);
  // The flag works once: it keeps rotation mode alive through this release and is then cleared.
  if (MessageFromKeyDown)
    MessageFromKeyDown = false;
  else
    SetRotationMode(false);
}

// ---------------------------------------------------------------- standard views and grids

void TAnimationWindow::CameraView(int32_t tag) {
  TMatrix3 m = IdentityMatrix();
  const double pi = M_PI;
  switch (tag) {
    case 2: ElementaryRotation(2, m, true, pi); break;
    case 3: ElementaryRotation(2, m, true, pi / 2); break;
    case 4: ElementaryRotation(2, m, true, -pi / 2); break;
    case 5: ElementaryRotation(1, m, true, pi / 2); break;
    case 6: ElementaryRotation(1, m, true, -pi / 2); break;
    case 7:
      m = Mul(Mul(Mul(AxisRotation(1, pi / 2), AxisRotation(2, pi / 2)), AxisRotation(1, -pi / 4)),
              TurningMatrix(-pi / 4, {0.0, -0.707, 0.707}));
      break;
    case 8: m = Mul(AxisRotation(2, -pi / 4), TurningMatrix(-pi / 4, {0.707, 0.0, -0.707})); break;
    case 9:
      m = Mul(Mul(Mul(AxisRotation(3, -pi / 2), AxisRotation(2, -pi / 2)), AxisRotation(3, -pi / 4)),
              TurningMatrix(-pi / 4, {0.707, -0.707, 0.0}));
      break;
    case 10: {
      const double a80 = 80.0 * pi / 180.0;
      // The second axis has unit length by construction, since the squares of the cosine and sine
      // of 80 degrees add up to 1; the tilt about it is 18 degrees.
      m = Mul(AxisRotation(2, -a80), TurningMatrix(-pi / 10, {std::cos(a80), 0.0, -std::sin(a80)}));
      break;
    }
    default: break;
  }
  AViewR = Transposed(m);
  GLView->SetOrientation(AViewR);
  FormPaint();
}

void TAnimationWindow::SetStandardGrid(int32_t tag) {
  SetGridType(tag);
  // Grid types count from 1 while the list counts from 0; a type outside the list removes the
  // current grid.
  if (FGridType >= 1 && FGridType <= static_cast<int32_t>(fGridList.size()))
    SetCurrentGrid(fGridList[static_cast<size_t>(FGridType - 1)]);
  else
    SetCurrentGrid(nullptr);
}

// ---------------------------------------------------------------- fit of the scene

void TAnimationWindow::AddExtent(const TVector3& q) {
  for (int32_t i = 0; i < 3; ++i) {
    const double v = q(i + 1);
    if (!SizeAny) {
      SizeMin[static_cast<size_t>(i)] = SizeMax[static_cast<size_t>(i)] = v;
    } else {
      SizeMin[static_cast<size_t>(i)] = std::min(SizeMin[static_cast<size_t>(i)], v);
      SizeMax[static_cast<size_t>(i)] = std::max(SizeMax[static_cast<size_t>(i)], v);
    }
  }
  SizeAny = true;
}

// Measures the scene by running the ordinary drawing with fDrawMode switched. If drawing is
// suspended or nothing reports an extent, both corners come back as zero, which tbtnFullViewClick
// takes as nothing to fit. The draw mode afterwards is dmSimpleDraw, whatever it was before.
void TAnimationWindow::ObjectGabarites(TVector3& vMin, TVector3& vMax) {
  fDrawMode = dmGabariteComputation;
  SizeAny = false;
  // one pass of the drawing that only measures
  const bool current = MakeViewCurrent();
  GLView->SetOrientation(AViewR);
  if (UpDateLevel < 1 && CanDraw) SingleAWindDraw();
  if (current && PaintBox) PaintBox->doneCurrent();
  if (SizeAny) {
    vMin = {SizeMin[0], SizeMin[1], SizeMin[2]};
    vMax = {SizeMax[0], SizeMax[1], SizeMax[2]};
  } else {
    vMin = vMax = {0.0, 0.0, 0.0};
  }
  fDrawMode = dmSimpleDraw;
}

void TAnimationWindow::tbtnFullViewClick() {
  TObjectView& v = *GLView;
  TVector3 mn, mx;
  ObjectGabarites(mn, mx);
  if (Vec3Length(mn) + Vec3Length(mx) == 0) return;
  const double w = mx.x - mn.x, h = mx.y - mn.y;
  // A scene with no width or no height in this view leaves the camera where it is, which also
  // keeps h from being zero in w / h below.
  if (w * h <= 0) return;
  const TVector3 c = Scaled(Add(mn, mx), 0.5);
  v.TargetPnt.x = c.x;
  v.TargetPnt.y = c.y;
  const double t = std::tan(M_PI * v.FViewField / 360.0);
  // The tighter direction decides: a viewport relatively wider than the scene is limited by
  // height, otherwise by width.
  if (static_cast<double>(v.vpWidth) / v.vpHeight >= w / h) {
    if (v.ProjectionType() == ptOrtho) {
      v.clipTop = mx.y - c.y;
      // Dividing by 0.8 leaves a margin, so the scene fills 80 percent of the limiting direction.
      // A half-height of 4 in an 800 by 400 viewport gives 4 / 400 * 800 / 0.8 = 10.
      v.clipLeft = v.clipTop / v.vpHeight * v.vpWidth / 0.8;
    } else {
      v.FDistance = 10.0;
      // Places the eye so that the half-height just fits the field of view at the nearest depth
      // mx.z. With half-height 1, t = 1 and mx.z = 0.5, the target z is -8.5 and the eye distance
      // 1.5.
      v.TargetPnt.z = (mx.y - c.y) / t - v.FDistance + mx.z;
    }
  } else {
    if (v.ProjectionType() == ptOrtho) {
      v.clipLeft = (c.x - mn.x) / 0.8;
    } else {
      v.FDistance = 10.0;
      v.TargetPnt.z = (c.x - mn.x) / (t * v.AspectR) - v.FDistance + mx.z;
    }
  }
  // Keeps the eye distance positive: with FDistance 10 the target z becomes -9, leaving a distance
  // of 1.
  if (v.TargetPnt.z + v.FDistance < 0) v.TargetPnt.z = -0.9 * v.FDistance;
  FormPaint();
}

// ---------------------------------------------------------------- pixels, grids and points

void TAnimationWindow::CalcGridPoint(int32_t x, int32_t y, TGrid* grid) {
  if (!grid) return;
  const TObjectView& view = *GLView;
  TVector3 p, d;
  view.GetEyeBeam(view.vpLeft + x, y, p, d);
  Vec3Normalize(d);
  const double c = Vec3Dot(grid->Normal, d);
  // A ray within about 0.6 degrees of the grid plane would meet it very far away or nowhere.
  // Intersect is cleared then, and GridPoint keeps its old value.
  if (std::fabs(c) < 0.01) {
    grid->Intersect = false;
    return;
  }
  grid->Intersect = true;
  if (view.ProjectionType() == ptOrtho)
    p = Scaled(MulT(UpAxisMatrix(), Mul(view.Orientation(), p)), CharactSize());
  else
    p = Scaled(p, CharactSize());
  // the scene is drawn relative to the camera's translation
  p = Add(p, CameraTranslation);
  // The distance along the ray is the offset from p to the plane, measured along the normal,
  // divided by c.
  grid->GridPoint = Add(p, Scaled(d, Vec3Dot(Sub(grid->Point, p), grid->Normal) / c));
}

void TAnimationWindow::GetGridNearestPoint(TVector3& nPoint) const {
  if (!fGrid || !fGrid->Intersect || FGridStep == 0 || GrigDiscretization == 0) return;
  // Snaps each coordinate to a multiple of FGridStep / GrigDiscretization. With step 0.5 and
  // discretization 5, a value of 0.23 gives 2.3, rounds to 2 and becomes 0.2. The guard above
  // leaves nPoint untouched when there is no usable grid.
  for (int32_t i = 1; i <= 3; ++i)
    nPoint(i) = std::nearbyint(GrigDiscretization * fGrid->GridPoint(i) / FGridStep) * FGridStep / GrigDiscretization;
}

// Projects a model point to pixels counted from the viewport's centre, with y upwards. The point
// is first shifted by CameraTranslation and divided by CharactSize, which must not be zero.
void TAnimationWindow::PointToViewPort(const TVector3& point, int32_t& x, int32_t& y) const {
  const TObjectView& v = *GLView;
  const TVector3 q = Sub(Mul(v.As0, Scaled(Sub(point, CameraTranslation), 1.0 / CharactSize())), v.TargetPnt);
  if (v.ProjectionType() == ptOrtho) {
    x = static_cast<int32_t>(std::nearbyint(v.vpWidth / 2.0 * q.x / v.clipLeft));
    y = static_cast<int32_t>(std::nearbyint(v.vpHeight / 2.0 * q.y / v.clipTop));
    return;
  }
  const double z = v.FDistance - q.z;
  // A point practically at the depth of the eye has no projection, so x and y keep the caller's
  // values; callers should initialise them.
  if (std::fabs(z) < 0.0001) return;
  x = static_cast<int32_t>(std::nearbyint(q.x / z / v.muv));
  y = static_cast<int32_t>(std::nearbyint(q.y / z / v.muv));
}

// Uses the projection of PointToViewPort but counts from the top left corner with y downwards, as
// mouse events do. In an 800 by 400 viewport, an offset of (200, 50) from the centre becomes (600,
// 150).
void TAnimationWindow::PointToMouse(const TVector3& point, int32_t& x, int32_t& y) const {
  const TObjectView& v = *GLView;
  const TVector3 q = Sub(Mul(v.As0, Scaled(Sub(point, CameraTranslation), 1.0 / CharactSize())), v.TargetPnt);
  if (v.ProjectionType() == ptOrtho) {
    x = static_cast<int32_t>(std::nearbyint(v.vpWidth / 2.0 * q.x / v.clipLeft)) + v.vpWidth / 2;
    y = v.vpHeight / 2 - static_cast<int32_t>(std::nearbyint(v.vpHeight / 2.0 * q.y / v.clipTop));
    return;
  }
  const double z = v.FDistance - q.z;
  if (std::fabs(z) < 0.0001) return;
  x = static_cast<int32_t>(std::nearbyint(q.x / z / v.muv)) + v.vpWidth / 2;
  y = v.vpHeight / 2 - static_cast<int32_t>(std::nearbyint(q.y / z / v.muv));
}

}  // namespace qw
