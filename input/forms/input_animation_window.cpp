#include "input/forms/input_animation_window.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/messages.h"
#include "graphics/graphic_object.h"
#include "input/forms/form_util.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/joints/joint.h"
#include "model/mbs_object.h"
#include "model/subsystems.h"
#include "model/two_body_element.h"
#include "model/undo.h"
#include "modeltext/error_code_messages.h"

namespace qw {

using forms::QStr;
using namespace v3;

namespace {

constexpr int32_t kMsgBodyVisible = 116, kMsgGlobalPoint = 203, kMsgLocalPoint = 204, kMsgPoint = 631,
                  kMsgAxis = 632;

std::string G3(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g", v);
  return buf;
}

double Dot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

std::string PointText(const TVector3& p) { return " (" + G3(p.x) + " : " + G3(p.y) + " : " + G3(p.z) + " )"; }

// the paint box's button numbers
constexpr int32_t kLeft = 0, kRight = 1, kMiddle = 2;

bool IsPointElement(TBasicElement* e) { return dynamic_cast<TQW3DPoint*>(e) != nullptr; }

}  // namespace

// ---------------------------------------------------------------- TIAnimationWindow

TIAnimationWindow::TIAnimationWindow(QWidget* parent) : TModelAnimationWindow(parent) {}

void TIAnimationWindow::SetQWSimpleObject(TQWCustomObject* O) {
  fQWSimpleObject = O;
  // the view settings stored with the model come with it
  SetModel(dynamic_cast<TQWMBSObject*>(O));
}

// ---------------------------------------------------------------- TInpAnimationWindow

TInpAnimationWindow::TInpAnimationWindow(QWidget* parent) : TIAnimationWindow(parent) {
  setObjectName("InpAnimationWindow");
  fDrawFull = true;
  SelectionMode = smObject;
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  const int widths[2] = {250, 50};
  for (int i = 0; i < 2; ++i) {
    StatusPanel[i] = new QLabel(StatusBar);
    StatusPanel[i]->setObjectName(QString("StatusPanel%1").arg(i));
    StatusPanel[i]->setMinimumWidth(widths[i]);
    StatusBar->addWidget(StatusPanel[i], i == 1 ? 1 : 0);
  }
  if (layout()) layout()->addWidget(StatusBar);
  if (ToolBarButtons) {
    QAction* full = ToolBarButtons->addAction("F");
    full->setObjectName("tbtnFullSingle");
    full->setCheckable(true);
    full->setChecked(true);
    full->setShortcut(Qt::Key_F4);
    QObject::connect(full, &QAction::triggered, this, [this] { btnFull_SingleClick(); });
  }
}

TInpAnimationWindow::~TInpAnimationWindow() = default;

void TInpAnimationWindow::SetDrawObject(TBasicElement* E) {
  if (E && E == fDrawObject) return;
  TIAnimationWindow::SetDrawObject(E);
  // the draw type follows the element's class, first match wins
  if (dynamic_cast<TBody*>(E))
    fDrawObjectType = awtBody;
  else if (dynamic_cast<TJoint*>(E))
    fDrawObjectType = awtJoint;
  else if (dynamic_cast<TGraphicObject*>(E))
    fDrawObjectType = awtGO;
  else if (dynamic_cast<TBiLinkElement*>(E))
    fDrawObjectType = awt2Bodies;
  if (dynamic_cast<TSubsystem*>(E)) fDrawObjectType = awtSubsystem;
  Selected = E;
  FormPaint();
}

void TInpAnimationWindow::SetDrawObjectType(InpAWindType T) {
  const InpAWindType old = fDrawObjectType;
  TIAnimationWindow::SetDrawObjectType(T);
  if (T == awtObject && old != awtObject)
    if (auto* mbs = dynamic_cast<TQWMBSObject*>(fQWSimpleObject)) mbs->CalcSystemPosition(false);
}

void TInpAnimationWindow::SetDrawFull(bool B) {
  TIAnimationWindow::SetDrawFull(B);
  if (QAction* a = Action("tbtnFullSingle")) a->setChecked(fDrawFull);
}

void TInpAnimationWindow::btnFull_SingleClick() {
  TIAnimationWindow::btnFull_SingleClick();
  SelectionMode = fDrawFull ? smObject : smElement;
  if (QAction* a = Action("tbtnFullSingle")) a->setChecked(fDrawFull);
  FormPaint();
}

bool TInpAnimationWindow::ObjectAllowsDragBody() const {
  return dynamic_cast<TQWMBSObject*>(fQWSimpleObject) != nullptr;
}

void TInpAnimationWindow::SetMouseDragBodyMode(bool B) {
  fMouseDragBodyMode = B;
  if (B) {
    SetMouseOperation(moNone);
    fZoomMode = false;
    if (PaintBox) PaintBox->setCursor(Qt::OpenHandCursor);
  } else if (PaintBox) {
    PaintBox->unsetCursor();
  }
}

bool TInpAnimationWindow::IsCurrent(TBasicElement* E) const { return E && E == fDrawObject; }

void TInpAnimationWindow::DrawBodyAt(TBody* Body, bool AtOrigin) {
  if (!Body) return;
  auto* go = dynamic_cast<TGraphicObject*>(Body->BodyImage());
  static const TMatrix3 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  DrawGO(go, AtOrigin ? identity : Body->Orientation, AtOrigin ? TVector3{0, 0, 0} : Body->Position, IsCurrent(Body),
         false, Body, 1.0);
}

void TInpAnimationWindow::DrawBodyPoints(TBody* Body, bool AtOrigin) {
  if (!Body || GetEconomDrawMode()) return;
  constexpr TColor kYellow = 0x00FFFF;
  auto place = [&](const TVector3& p) { return AtOrigin ? p : Add(Body->Position, Mul(Body->Orientation, p)); };
  for (TQW3DPoint* p : Body->Points) {
    TVector3 r = place(p->NumericValue);
    DrawSinglePoint(r, p, -1, true, kYellow);
  }
  for (TQW3dOrientedPoint* p : Body->OrientedPoints) {
    TVector3 r = place(p->NumericValue);
    DrawSinglePoint(r, p, -1, true, kYellow);
  }
}

bool TInpAnimationWindow::PointsWanted() const {
  return (OnSelectElement && fShowConnIcons) || OnSelectPoint || FOnGetNormal || FCompDragMode;
}

void TInpAnimationWindow::DrawWholeObject() {
  if (!Model) return;
  for (int32_t i = 0; i < Model->BodyList.Count(); ++i) DrawBodyAt(Model->BodyList[i], false);
  for (auto* list : {&Model->JointList, &Model->BFrcList, &Model->STrqList, &Model->LFrcList, &Model->SFrcList,
                     &Model->AFrcList})
    for (int32_t i = 0; i < list->Count(); ++i)
      if (auto* link = dynamic_cast<TBiLinkElement*>((*list)[i])) DrawBiLinkElement(*link, IsCurrent(link));
  // the points of the bodies (of the current body only, when a body is current)
  if (PointsWanted()) {
    auto* current = dynamic_cast<TBody*>(fDrawObject);
    for (int32_t i = 0; i < Model->BodyList.Count(); ++i)
      if (!current || FCompDragMode || Model->BodyList[i] == current) DrawBodyPoints(Model->BodyList[i], false);
  }
}

void TInpAnimationWindow::SingleAWindDraw() {
  // nothing without a model that a wizard edits
  if (NeedObject && (!fQWSimpleObject || !fQWSimpleObject->fWizardForm)) return;
  FAutoMouseDetection = false;
  if (!fDrawObject && fDrawObjectType != awtObject && !fDrawFull) {
    GLViewClear();
    if (fDrawMode == dmSimpleDraw) DrawAxes();
    GLFinishDraw();
    FAutoMouseDetection = true;
    return;
  }
  GLViewClear();
  if (fDrawObjectType != awtWFrc) {
    if (fDrawFull) {
      DrawWholeObject();
    } else {
      switch (fDrawObjectType) {
        case awtGO:
          if (auto* go = dynamic_cast<TGraphicObject*>(fDrawObject))
            DrawGO(go, TMatrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}, {0, 0, 0}, false, false, go, 1.0);
          break;
        case awtBody:
          // the body alone, at the origin, with its points
          DrawBodyAt(dynamic_cast<TBody*>(fDrawObject), true);
          DrawBodyPoints(dynamic_cast<TBody*>(fDrawObject), true);
          break;
        case awtJoint:
        case awt2Bodies:
          if (auto* link = dynamic_cast<TBiLinkElement*>(fDrawObject)) {
            DrawBodyAt(link->GetBody1(), false);
            if (link->ActualBody2() != link->GetBody1()) DrawBodyAt(link->ActualBody2(), false);
            DrawBiLinkElement(*link, true);
          }
          break;
        case awtObject: DrawWholeObject(); break;
        default: break;
      }
    }
  }
  if (fDrawMode == dmSimpleDraw) DrawAxes();
  for (TAVector* v : Vectors) DrawVector(v, nullptr, true);
  GLFinishDraw();
  FAutoMouseDetection = true;
}

TBasicElement* TInpAnimationWindow::GetNearestObject(int32_t x, int32_t y, TVector3& nearestP, TVector3& aNormal,
                                                     TGrid* grid, bool needNormal) {
  if (!fQWSimpleObject) return nullptr;
  // the point comes in the frame of the object picked (a body: its own frame)
  TBasicElement* obj = TIAnimationWindow::GetNearestObject(x, y, nearestP, aNormal, grid, needNormal);
  // the single view draws the body at the origin: the hit point there is
  // already in the body's frame, not where the body stands in the model
  if (auto* body = dynamic_cast<TBody*>(obj); body && !fDrawFull && fDrawObjectType == awtBody && body == fDrawObject) {
    nearestP = Add(body->Position, Mul(body->Orientation, nearestP));
    if (needNormal) aNormal = Mul(body->Orientation, aNormal);
  }
  return obj;
}

std::string TInpAnimationWindow::ObjectText(TBasicElement* Obj) const {
  if (!Obj) return {};
  if (auto* v = dynamic_cast<TSinglePoint*>(Obj)) return GetResText(kMsgPoint) + " " + std::to_string(v->Index);
  for (int a = 1; a <= 3; ++a)
    if (Obj == &AxisMarker(a)) return FormatOneString(GetResText(kMsgAxis), std::string(1, static_cast<char>('X' + a - 1)));
  if (auto* p = dynamic_cast<TQW3DPoint*>(Obj)) {
    std::string parent;
    if (TBody* b = p->ParentBody()) parent = b->GetName();
    return GetResText(kMsgPoint) + " : " + p->Comments + " " + parent;
  }
  if (TQWCustomObject* owner = Obj->GetElOwner()) {
    std::string name;
    owner->GetElementFullName(Obj, false, name);
    return name;
  }
  return Obj->GetName();
}

void TInpAnimationWindow::PaintBoxMouseMove(const TShiftState& shift, int32_t x, int32_t y) {
  if (!CanDraw || DragProcessComputation) return;
  if (x == OldX && y == OldY) return;
  OldX = x;
  OldY = y;
  // a body drag step
  if (fDragBody) {
    TVector3 p;
    if (!DragPlanePoint(x, y, p)) return;
    DragProcessComputation = true;
    const TVector3 target = Add(BodyStartPoint, Sub(p, DragStartPoint));
    bool reached = false;
    if (auto* mbs = dynamic_cast<TQWMBSObject*>(fQWSimpleObject); mbs && mbs->DragBody == fDragBody)
      reached = mbs->CalcNearestPosition(target);
    if (!reached) {
      // a body that no chain holds moves as a whole
      fDragBody->SetPosition(Sub(target, Mul(fDragBody->Orientation, DragBodyPoint)));
      reached = true;
    }
    if (PaintBox) PaintBox->setCursor(reached ? QCursor(Qt::ClosedHandCursor) : QCursor(Qt::ForbiddenCursor));
    DragProcessComputation = false;
    if (OnBodyMove) OnBodyMove(fDragBody);
    FormPaint();
    return;
  }
  if (!FAutoMouseDetection) return;
  if (fRotationMode || fMouseOperation == moShift || fMouseOperation == moZoomInOut || fMouseOperation == moRotate ||
      fZoomByRectangle) {
    TIAnimationWindow::PaintBoxMouseMove(shift, x, y);
    return;
  }
  TBasicElement* obj = nullptr;
  TVector3 point{0, 0, 0}, normal{0, 0, 0};
  if (!(shift.Ctrl && shift.Shift)) {
    obj = GetNearestObject(x, y, point, normal, fGrid, FOnGetNormal || fMouseOperation == moSCByNormalAndPoint);
    if (obj) SelectedPoint = point;
  }
  if (obj != LastObject) {
    StatusPanel[0]->clear();
    LastObject = obj;
    std::string text = ObjectText(obj);
    // the face's normal of a body while an editor asks for a direction
    if (dynamic_cast<TBody*>(obj) && FOnGetNormal && !FCompDragMode) {
      char buf[96];
      std::snprintf(buf, sizeof buf, " n=( %.2f , %.2f , %.2f )", normal.x, normal.y, normal.z);
      text += buf;
    }
    StatusPanel[1]->setText(QStr(text));
  }
  if (auto* body = dynamic_cast<TBody*>(obj)) {
    std::string s;
    if (shift.Ctrl)
      s = " rO=" + PointText(body->Position);
    else if (shift.Shift)
      s = GetResText(kMsgLocalPoint) + " r=" + PointText(point);
    else
      s = GetResText(kMsgGlobalPoint) + " r=" + PointText(Add(body->Position, Mul(body->Orientation, point)));
    StatusPanel[0]->setText(QStr(s));
    if (PaintBox) PaintBox->setCursor(fMouseDragBodyMode ? QCursor(Qt::OpenHandCursor) : QCursor(Qt::CrossCursor));
  } else if (obj) {
    if (PaintBox) PaintBox->setCursor(Qt::PointingHandCursor);
  } else {
    StatusPanel[0]->clear();
    StatusPanel[1]->clear();
    if (PaintBox) PaintBox->unsetCursor();
  }
}

void TInpAnimationWindow::PaintBoxMouseDown(int32_t button, const TShiftState& shift, int32_t x, int32_t y) {
  if (button == kRight && !fZoomMode) {
    SelectedElement = LastObject;
    if (QAction* vis = Action("miBodyvisible")) {
      auto* body = dynamic_cast<TBody*>(LastObject);
      vis->setVisible(body != nullptr);
      if (body) vis->setText(QStr(GetResText(kMsgBodyVisible) + " \"" + body->GetName() + "\""));
    }
    if (PopupMenu) PopupMenu->popup(QCursor::pos());
    return;
  }
  if (fZoomMode || fZoomByRectangle || (shift.Alt && shift.Shift && !fMouseDragBodyMode)) {
    TIAnimationWindow::PaintBoxMouseDown(button, shift, x, y);
    return;
  }
  TBasicElement* obj = nullptr;
  TVector3 point{0, 0, 0}, normal{0, 0, 0};
  const bool withNormal = FOnGetNormal || fMouseOperation == moSCByNormalAndPoint;
  if (!(shift.Ctrl && shift.Shift) && fMouseOperation != moShift && fMouseOperation != moZoomInOut &&
      fMouseOperation != moRotate) {
    obj = GetNearestObject(x, y, point, normal, fGrid, withNormal);
    if (obj) SelectedPoint = point;
    LastObject = obj;
  }
  // nothing hit, the middle button or a camera operation: the camera moves
  if (button == kMiddle || (button == kLeft && !obj) || fMouseOperation == moShift ||
      fMouseOperation == moZoomInOut || fMouseOperation == moRotate) {
    TIAnimationWindow::PaintBoxMouseDown(button, shift, x, y);
    return;
  }
  // frames, directions and points built by clicks
  if (fMouseOperation >= moSCByNormalAndPoint && fMouseOperation <= moSCBy4Point) {
    SCBuildingProcess(obj, point, normal);
    return;
  }
  if (fMouseOperation >= moGetSC && fMouseOperation <= moVectorByCircleCenter) {
    NormalBuildingProcess(obj, point, normal);
    return;
  }
  // an axis chooses the working grid: X the grid at 1, Y at 2, Z at 0
  for (int a = 1; a <= 3; ++a)
    if (obj == &AxisMarker(a)) {
      const size_t index = a == 1 ? 1 : a == 2 ? 2 : 0;
      if (index < fGridList.size()) SetCurrentGrid(fGridList[index]);
      FormPaint();
      return;
    }
  if (!obj) return;
  if (SelectionMode == smObject) {
    auto* body = dynamic_cast<TBody*>(obj);
    if (button == kLeft && body && fMouseDragBodyMode) {
      // a body drag starts at the picked point
      DragBodyPoint = point;
      DragBodyOrigin = body->Position;
      BodyStartPoint = Add(body->Position, Mul(body->Orientation, point));
      SetDragPlane(x, y, BodyStartPoint);
      if (!DragPlanePoint(x, y, DragStartPoint)) DragStartPoint = BodyStartPoint;
      body->SetDragStartPoint(point);
      KeepDragCopies();
      if (auto* mbs = dynamic_cast<TQWMBSObject*>(fQWSimpleObject)) mbs->DragBody = body;
      fDragBody = body;
      if (PaintBox) PaintBox->setCursor(Qt::ClosedHandCursor);
      return;
    }
    if (button == kLeft && OnSelectPoint && IsPointElement(obj)) {
      OnSelectPoint(obj);
    } else if (button == kLeft && OnGetPoint && !IsPointElement(obj)) {
      OnGetPoint(point, obj);
    } else if (button == kLeft && !OnSelectElement) {
      obj->Activate();
    } else if (OnSelectElement) {
      OnSelectElement(obj);
    }
    return;
  }
  // single view: vertices and points to the editors, a click on anything else
  if (dynamic_cast<TSinglePoint*>(obj)) {
    if (OnSelectPoint) OnSelectPoint(obj);
    return;
  }
  if (button != kLeft) return;
  if (OnSelectElement) OnSelectElement(obj);
  if (IsPointElement(obj)) {
    if (OnSelectPoint) OnSelectPoint(obj);
  } else if (OnGetPoint) {
    OnGetPoint(point, obj);
  }
}

void TInpAnimationWindow::PaintBoxMouseUp(int32_t button, const TShiftState& shift, int32_t x, int32_t y) {
  TIAnimationWindow::PaintBoxMouseUp(button, shift, x, y);
  if (fDragBody) {
    TBody* body = fDragBody;
    fDragBody = nullptr;
    if (auto* mbs = dynamic_cast<TQWMBSObject*>(fQWSimpleObject)) mbs->DragBody = nullptr;
    if (PaintBox) PaintBox->unsetCursor();
    RecordDrag();
    if (OnBodyDragEnd) OnBodyDragEnd(body, DragBodyOrigin);
  }
}

namespace {
std::string ElementText(TBasicElement* e) {
  std::vector<std::string> lines;
  e->Save(lines);
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}
}  // namespace

void TInpAnimationWindow::KeepDragCopies() {
  fDragCopies.clear();
  if (!Model) return;
  auto keep = [this](TBasicElement* e) {
    if (!e) return;
    TDragCopy c;
    c.Live = e;
    c.Copy = MakeElementCopy(e, e->fElOwner);
    if (!c.Copy) return;
    c.Text = ElementText(e);
    fDragCopies.push_back(std::move(c));
  };
  for (int32_t i = 0; i < Model->BodyList.Count(); ++i) keep(Model->BodyList[i]);
  for (int32_t i = 0; i < Model->JointList.Count(); ++i) keep(Model->JointList[i]);
}

// one undo record for the whole drag: every body and joint that it changed
void TInpAnimationWindow::RecordDrag() {
  std::vector<TDragCopy> copies = std::move(fDragCopies);
  fDragCopies.clear();
  TWizardForm* wizard = fQWSimpleObject ? fQWSimpleObject->fWizardForm : nullptr;
  if (!wizard || !Model) return;
  std::vector<TDragCopy*> changed;
  for (TDragCopy& c : copies)
    if (ElementText(c.Live) != c.Text) changed.push_back(&c);
  if (changed.empty()) return;
  const int32_t before = fQWSimpleObject->UndoList.Count();
  wizard->AddModifyEvent(meList, fQWSimpleObject, nullptr);
  if (fQWSimpleObject->UndoList.Count() != before + 1) return;
  TModifyItem* record = fQWSimpleObject->UndoList.GetItem(fQWSimpleObject->UndoList.Count() - 1);
  for (TDragCopy* c : changed) record->AddToList(meElement, c->Copy.get(), nullptr);
  wizard->ObjectDataModified(true);
}

void TInpAnimationWindow::CancelOperations() {
  if (!fDragBody) return;
  TBody* body = fDragBody;
  fDragBody = nullptr;
  // the joints go back to the coordinates the drag found them at (a loop's
  // joints too, not only the body's chain), and the bodies are placed again
  for (TDragCopy& c : fDragCopies) {
    auto* live = dynamic_cast<TJoint*>(c.Live);
    auto* copy = dynamic_cast<TJoint*>(c.Copy.get());
    if (!live || !copy) continue;
    const int32_t n = std::min(live->GetCoordNumber(true), copy->GetCoordNumber(true));
    for (int32_t k = 0; k < n; ++k) live->SetCoordValue(k, copy->GetCoordValue(k));
  }
  fDragCopies.clear();
  body->CancelNearestPosition();
  // a free body goes back where the drag found it
  body->SetPosition(DragBodyOrigin);
  if (auto* mbs = dynamic_cast<TQWMBSObject*>(fQWSimpleObject)) mbs->CalcSystemPosition(false);
  if (auto* mbs = dynamic_cast<TQWMBSObject*>(fQWSimpleObject)) mbs->DragBody = nullptr;
  if (PaintBox) PaintBox->unsetCursor();
  FormPaint();
}

void TInpAnimationWindow::SetDragPlane(int32_t X, int32_t Y, const TVector3& Point) {
  TVector3 r0, v0;
  GLView->GetEyeBeam(X + GLView->vpLeft, Y, r0, v0);
  const double n = std::sqrt(Dot(v0, v0));
  if (!fDragGrid) fDragGrid = std::make_unique<TGrid>();
  fDragGrid->Point = Point;
  fDragGrid->Normal = n > 0 ? Scaled(v0, 1.0 / n) : TVector3{0, 0, 1};
}

bool TInpAnimationWindow::DragPlanePoint(int32_t X, int32_t Y, TVector3& P) const {
  if (!fDragGrid) return false;
  TVector3 r0, v0;
  GLView->GetEyeBeam(X + GLView->vpLeft, Y, r0, v0);
  // the eye beam is in view units: back to the model's
  r0 = Add(Scaled(r0, CharactSize()), CameraTranslation);
  const TVector3& n = fDragGrid->Normal;
  const double d = Dot(n, v0);
  if (std::fabs(d) < 1e-12) return false;
  const double t = Dot(n, Sub(fDragGrid->Point, r0)) / d;
  P = Add(r0, Scaled(v0, t));
  return true;
}

}  // namespace qw
