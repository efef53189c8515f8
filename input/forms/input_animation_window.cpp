/*
 * Draws the model being edited in a 3D view and turns mouse actions there into edits.
 * SingleAWindDraw repaints either the whole model with its nested subsystems or only the current
 * element, as fDrawFull and fDrawObjectType say. Each drawing call carries the element that a pick
 * is to return, so the meaning of a click is settled while drawing. The mouse handlers pass the
 * picked object to a drag, a component drop, a frame-building step or the editor event that is
 * set. Drags keep copies of the state before the move, from which one undo record is made at
 * mouse-up.
 */
#include "input/forms/input_animation_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <typeinfo>
#include <utility>

#include "foundation/messages.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/kinds/asc.h"
#include "graphics/kinds/bar.h"
#include "graphics/kinds/cylinder.h"
#include "graphics/kinds/ellipsoid.h"
#include "graphics/kinds/polygon.h"
#include "input/forms/component_drag.h"
#include "input/forms/form_util.h"
#include "input/forms/joint_residual_form.h"
#include "input/forms/qw_wizard_form.h"
#include "input/forms/wizard_form.h"
#include "model/bodies/body.h"
#include "model/model_core.h"
#include "model/bodies/points.h"
#include "model/bodies/rigid_body_data.h"
#include "model/contacts/contact.h"
#include "model/curves/curve.h"
#include "model/forces/linear_force.h"
#include "model/forces/sfrc_data.h"
#include "model/forces/sfrc_element.h"
#include "model/forces/vector_force.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "model/mbs_object.h"
#include "model/subsystems.h"
#include "model/two_body_element.h"
#include "model/services.h"
#include "model/undo.h"
#include "modeltext/error_code_messages.h"
#include "simulation/algorithms/assembly.h"

namespace qw {

using forms::QStr;
using namespace v3;

namespace {

// an editor's event called through a copy: the editor may replace or clear
// the event while it runs (a pick that ends with the picked object)
template <class F, class... A>
void Call(const F& Event, A&&... Args) {
  // An event that is not set is skipped, so the click does nothing; calling an empty std::function
  // would throw std::bad_function_call.
  const F copy = Event;
  if (copy) copy(std::forward<A>(Args)...);
}

// Numbers of the texts that GetResText looks up; the wording itself is not kept here, and some of
// the texts take an argument through FormatOneString.
constexpr int32_t kMsgBodyVisible = 116, kMsgGlobalPoint = 203, kMsgLocalPoint = 204, kMsgPoint = 631,
                  kMsgAxis = 632, kMsgGrid = 30009, kMsgLoopsNotClosed = 977, kMsgLoopsClosed = 1288, kMsgBodyWired = 1406;

// icons of the view's icon list
constexpr int32_t kIconExternalJoint = 1, kIconCenterMass = 4, kIconJointNoCoordinate = 5, kIconAFrc = 8, kIconComboFriction = 10,
                  kIconGearing = 11;
// TColor keeps red in the low byte, then green, then blue, so 0x00FFFF is red plus green.
constexpr TColor kYellowIcon = 0x00FFFF;

// a marker image of one wire-frame element: colour as diffuse and emission
std::unique_ptr<TGraphicObject> MarkerImage(int32_t kind, TColor colour, bool depthTest,
                                            const std::function<void(TGraphicElement&)>& setUp) {
  // The image belongs to no model: both objects are created without an owner and the caller keeps
  // the result. Refresh comes last, when the element is in the list with its data and material
  // complete.
  auto go = std::make_unique<TGraphicObject>(nullptr);
  auto e = std::make_unique<TGraphicElement>(nullptr);
  // The kind has to be set before setUp runs, because setUp fetches that kind's input record
  // through Inp and writes to it at once.
  e->SetGrElementType(kind);
  e->FGrObjectOwner = go.get();
  setUp(*e);
  e->SetWired(true);
  e->lDepthTest = depthTest;
  e->SetMaterial(colour, 0, 0, colour, 0, 100);
  // The list takes over the element here, so e is empty afterwards and must not be used again.
  go->GEList.Add(std::move(e));
  go->Refresh();
  return go;
}

// an element as the model text writes it
std::string ElementText(TBasicElement* e) {
  // Serialises the element so that two states can be compared as strings. The drags use it to find
  // out what has changed; a change that Save does not write goes unnoticed by them.
  std::vector<std::string> lines;
  e->Save(lines);
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}


// Three significant digits, with an exponent where that is shorter: 12.3456 gives 12.3 and
// 0.000012 gives 1.2e-05.
std::string G3(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g", v);
  return buf;
}

double Dot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The leading space lets callers append the result directly to a label: (1, 0.5, 0) becomes " (1 :
// 0.5 : 0 )".
std::string PointText(const TVector3& p) { return " (" + G3(p.x) + " : " + G3(p.y) + " : " + G3(p.z) + " )"; }

// the paint box's button numbers
constexpr int32_t kLeft = 0, kRight = 1, kMiddle = 2;

// Also true for oriented points and vectors, as both derive from TQW3DPoint.
bool IsPointElement(TBasicElement* e) { return dynamic_cast<TQW3DPoint*>(e) != nullptr; }

const TMatrix3 kIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};

// a body's list of points, oriented points or vectors as plain points
template <class TList>
std::vector<TQW3DPoint*> PointList(const TList& list) {
  // The lists hold different pointer types, and a vector of derived pointers does not convert to a
  // vector of base pointers, so DrawPoints is given this copy. Only pointers are copied; null
  // entries are kept and skipped when drawing.
  std::vector<TQW3DPoint*> r;
  for (TQW3DPoint* p : list) r.push_back(p);
  return r;
}

}  // namespace

// Takes a point from the body's frame to the model's: the body's position plus the rotated local
// vector. For a body at (1, 0, 0) turned by 90 degrees about z, local (1, 0, 0) gives (1, 1, 0). A
// null Body means that Local is in the global frame already, which callers use for the base body.
TVector3 TInpAnimationWindow::Global(TBody* Body, const TVector3& Local) {
  return Body ? v3::Add(Body->Position, v3::Mul(Body->Orientation, Local)) : Local;
}

// ---------------------------------------------------------------- TIAnimationWindow

TIAnimationWindow::TIAnimationWindow(QWidget* parent) : TModelAnimationWindow(parent) {}

// Binds the window to O and takes over its stored view settings. The values come from O itself, so
// a setter that writes its value back through KeepInModel finds it unchanged and does not mark the
// model as modified. An object that is not a TQWMBSObject still supplies its settings, but
// SetModel then receives null.
void TIAnimationWindow::SetQWSimpleObject(TQWCustomObject* O) {
  fQWSimpleObject = O;
  if (O) {
    // the view settings stored with the model come with it
    BeginUpDate();
    if (O->fMouseRotationStyle != fMouseRotationStyle) SetMouseRotationStyle(O->fMouseRotationStyle);
    SetMousePickMode(O->fMousePickMode);
    SetAxeSaturation(O->FAxesSaturation);
    SetGridColor(O->FGridColor);
    SetBgColor(O->FBackGroundColor);
    SetGridStep(O->FGridStep);
    for (int32_t i = 1; i <= 3; ++i) SetAxeLength(i, O->GetAxeLength(i));
    SetSelectionStyle(O->FSelectionStyle);
    SetSimplifiedMovements(O->fSimplifiedMovements);
    SensitivityThreshold = O->SensitivityThreshold;
    EndUpDate();
  }
  // then the window's own stored view ("with animwindow;")
  SetModel(dynamic_cast<TQWMBSObject*>(O));
}

namespace {

// a view setting chosen in the window becomes the model's, saved with it;
// the value the model holds already changes nothing
template <class T, class V>
bool KeepInModel(TQWCustomObject* Model, T& Stored, const V& Value) {
  // Value is converted to the stored type before the comparison. Otherwise a double 0.1 would
  // differ from its float form on every call and mark the model as modified each time. The result
  // tells the caller whether something new was stored.
  if (!Model || Stored == static_cast<T>(Value)) return false;
  Stored = static_cast<T>(Value);
  Model->SetModified(true);
  return true;
}

}  // namespace

// This setter and the ones after it follow one pattern: the base window applies the value, then
// the bound model keeps it. The null test stands here although KeepInModel has one too, because
// the reference to the model's field is formed before that function is entered.
void TInpAnimationWindow::SetSelectionStyle(TSelectionStyle S) {
  TIAnimationWindow::SetSelectionStyle(S);
  if (fQWSimpleObject) KeepInModel(fQWSimpleObject, fQWSimpleObject->FSelectionStyle, S);
}

void TInpAnimationWindow::SetAxeSaturation(float V) {
  TIAnimationWindow::SetAxeSaturation(V);
  if (fQWSimpleObject) KeepInModel(fQWSimpleObject, fQWSimpleObject->FAxesSaturation, V);
}

void TInpAnimationWindow::SetGridColor(TColor C) {
  TIAnimationWindow::SetGridColor(C);
  if (fQWSimpleObject) KeepInModel(fQWSimpleObject, fQWSimpleObject->FGridColor, C);
}

void TInpAnimationWindow::SetBgColor(TColor C) {
  TIAnimationWindow::SetBgColor(C);
  // An unchanged colour ends here, before the form is refreshed. Should the refresh set the same
  // colour again, the repeat stops at this line.
  if (!fQWSimpleObject || !KeepInModel(fQWSimpleObject, fQWSimpleObject->FBackGroundColor, C)) return;
  // the model's page shows the new colour when it is the wizard's current tab
  TWizardForm* wizard = fQWSimpleObject->fWizardForm;
  if (wizard && wizard->fWActiveTab == 0)
    if (TDataForm* form = wizard->ActiveForm()) form->RefreshData();
}

void TInpAnimationWindow::SetAxeLength(int32_t I, double V) {
  TIAnimationWindow::SetAxeLength(I, V);
  // The axis number runs from 1 to 3 while the stored array starts at 0, so axis 3 is kept in
  // FAxeLength[2]. Any other number goes to the base window only.
  if (fQWSimpleObject && I >= 1 && I <= 3)
    KeepInModel(fQWSimpleObject, fQWSimpleObject->FAxeLength[static_cast<size_t>(I - 1)], V);
}

void TInpAnimationWindow::SetGridStep(double V) {
  TIAnimationWindow::SetGridStep(V);
  if (fQWSimpleObject) KeepInModel(fQWSimpleObject, fQWSimpleObject->FGridStep, V);
}

void TInpAnimationWindow::SetMouseRotationStyle(TMouseRotationStyle S) {
  TIAnimationWindow::SetMouseRotationStyle(S);
  if (fQWSimpleObject) KeepInModel(fQWSimpleObject, fQWSimpleObject->fMouseRotationStyle, S);
}

void TInpAnimationWindow::SetSimplifiedMovements(bool B) {
  TIAnimationWindow::SetSimplifiedMovements(B);
  if (fQWSimpleObject) KeepInModel(fQWSimpleObject, fQWSimpleObject->fSimplifiedMovements, B);
}

void TInpAnimationWindow::SetMousePickMode(bool B) {
  TIAnimationWindow::SetMousePickMode(B);
  if (fQWSimpleObject) KeepInModel(fQWSimpleObject, fQWSimpleObject->fMousePickMode, B);
}

// ---------------------------------------------------------------- TInpAnimationWindow

TInpAnimationWindow::TInpAnimationWindow(QWidget* parent) : TIAnimationWindow(parent) {
  setObjectName("InpAnimationWindow");
  // The two settings belong together: the whole view picks objects, the single view picks
  // elements. btnFull_SingleClick changes both in one go.
  fDrawFull = true;
  SelectionMode = smObject;
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  // Minimum widths of the two status panels. Only the second one is added with a stretch factor,
  // so it takes the width that is left.
  const int widths[2] = {250, 50};
  for (int i = 0; i < 2; ++i) {
    StatusPanel[i] = new QLabel(StatusBar);
    StatusPanel[i]->setObjectName(QString("StatusPanel%1").arg(i));
    StatusPanel[i]->setMinimumWidth(widths[i]);
    StatusBar->addWidget(StatusPanel[i], i == 1 ? 1 : 0);
  }
  if (layout()) layout()->addWidget(StatusBar);
  // fStdGrids owns the three standard grids, and fGridList holds plain pointers to them in the
  // same order. PaintBoxMouseDown counts on that order when a click on an axis chooses the working
  // grid.
  for (int32_t k = 0; k < 3; ++k) {
    fStdGrids[static_cast<size_t>(k)] = std::make_unique<TGrid>();
    fStdGrids[static_cast<size_t>(k)]->SetStdGrid(k);
    fGridList.push_back(fStdGrids[static_cast<size_t>(k)].get());
  }
  // FGridType counts from 1, so type 2 takes fGridList[1]; a type outside 1 to 3 leaves fGrid as
  // it was.
  if (FGridType >= 1 && FGridType <= 3) fGrid = fGridList[static_cast<size_t>(FGridType - 1)];
  if (ToolBarButtons) {
    QAction* full = ToolBarButtons->addAction("F");
    // The other methods find the action by this object name through Action, which is why their
    // results are tested for null. After a change of the name here alone, the check mark would no
    // longer follow the view mode.
    full->setObjectName("tbtnFullSingle");
    full->setCheckable(true);
    full->setChecked(true);
    full->setShortcut(Qt::Key_F4);
    QObject::connect(full, &QAction::triggered, this, [this] { btnFull_SingleClick(); });
  }
  // The three marker images are built once and shared by all joints; DrawJointDOFImages places and
  // shrinks them for each use. Cylinder and box are set up without the depth test, the sphere with
  // it.
  GoRotationalDOF = MarkerImage(ge::CYLINDER, 0x0000FF, false, [](TGraphicElement& e) {
    auto* r = e.Inp<ICylRec>();
    r->h = "1";
    r->r1 = r->r2 = "0.15";
    r->npc = 10;
  });
  GoTranslationalDOF = MarkerImage(ge::BAR, 0xFF0000, false,
                                   [](TGraphicElement& e) { e.Inp<IBarRec>()->box = CoorStr{{"0.1", "0.1", "1"}}; });
  GoSphericalJoint = MarkerImage(ge::ELLIPSOID, 0x00FF00, true, [](TGraphicElement& e) {
    auto* r = e.Inp<IEldRec>();
    r->abc = CoorStr{{"0.15", "0.15", "0.15"}};
    r->nm = 12;
    r->nl = 8;
  });
  CreateIconMenus();
}

TInpAnimationWindow::~TInpAnimationWindow() {
  // the grids go with this window
  fGrid = nullptr;
  // The base class destructor still runs after this class's members are destroyed, and fStdGrids
  // has freed the grids by then. With fGrid null and the list empty, no pointer to a freed grid
  // remains.
  fGridList.clear();
}

// ---------------------------------------------------------------- icons and menus

namespace {
// The owner deletes the action, and a menu merely shows it, so a null menu still gives a working
// action. The object name is what Action looks for later.
QAction* MenuItem(QWidget* owner, QMenu* menu, const char* name, const QString& text, bool checkable) {
  auto* a = new QAction(text, owner);
  a->setObjectName(name);
  a->setCheckable(checkable);
  if (menu) menu->addAction(a);
  return a;
}
}  // namespace

// Builds the context menu's entries and the tool button's icon menu from one table, so that an
// icon kind has an action in each. A window without PopupMenu or ToolBarButtons simply lacks the
// corresponding part. It is called once, from the constructor; a second call would add all entries
// again.
void TInpAnimationWindow::CreateIconMenus() {
  // the icon kinds: the view menu's items, the tool button's items, the switch
  struct TKind {
    const char *Item, *Item1;
    QString Text;
    // A null pointer marks the kind that has no setter; its field is then toggled directly by the
    // action.
    void (TInpAnimationWindow::*Set)(bool);
    bool TInpAnimationWindow::*Field;
  };
  const TKind kinds[] = {
      {"miShowJoint", "miShowJoint1", QStringLiteral("Joints"), &TInpAnimationWindow::SetShowJointIcons,
       &TInpAnimationWindow::fShowJointIcons},
      {"miShowAFrc", "miShowAfrc1", QStringLiteral("T-forces"), &TInpAnimationWindow::SetShowAFrcIcons,
       &TInpAnimationWindow::fShowAFrcIcons},
      {"miShowLFrc", "miShowLfrc1", QStringLiteral("Linear forces"), &TInpAnimationWindow::SetShowLFrcIcons,
       &TInpAnimationWindow::fShowLFrcIcons},
      {"miConnectionPoints", "miConnectionPoints1", QStringLiteral("Connection points"), nullptr,
       &TInpAnimationWindow::fShowConnIcons},
      {"miShowSFrc", "miShowSFrc1", QStringLiteral("Special forces"), &TInpAnimationWindow::SetShowSFrcIcons,
       &TInpAnimationWindow::fShowSFrcIcons},
      {"miShowSTrq1", "miShowSTrq", QStringLiteral("Scalar torques"), &TInpAnimationWindow::SetShowSTrqIcons,
       &TInpAnimationWindow::fShowSTrqIcons},
      {"miShowCenterMass", "miShowCenterMass1", QStringLiteral("Centres of mass"),
       &TInpAnimationWindow::SetShowCenterMassIcons, &TInpAnimationWindow::fShowCenterMassIcons},
  };
  QMenu* n12 = PopupMenu ? PopupMenu->addMenu(QStringLiteral("Show icons")) : nullptr;
  if (n12) n12->menuAction()->setObjectName("N12");
  auto* puShowIcons = new QMenu(this);
  puShowIcons->setObjectName("puShowIcons");
  for (const TKind& k : kinds)
    for (QMenu* menu : {n12, puShowIcons}) {
      // Without a context menu n12 is null. The action is then still created under its name, but
      // no menu shows it.
      QAction* a = MenuItem(this, menu, menu == n12 ? k.Item : k.Item1, k.Text, true);
      // Copied out of the table because the lambdas live as long as the actions, while the table
      // ends with this function.
      const auto set = k.Set;
      const auto field = k.Field;
      if (!set) {
        // the connection points: the field alone, both items checked
        if (menu == puShowIcons) {
          // In the tool button's menu this item exists only by name: it is hidden and gets no
          // handler.
          a->setVisible(false);
          continue;
        }
        QObject::connect(a, &QAction::triggered, this, [this, field] {
          this->*field = !(this->*field);
          CheckIconItems("miConnectionPoints", "miConnectionPoints1", this->*field);
          FormPaint();
        });
        continue;
      }
      // The new state is the negation of the field, not the check mark of the clicked action. That
      // keeps the two actions of a kind in step even if one of them showed an old state.
      QObject::connect(a, &QAction::triggered, this, [this, set, field] { (this->*set)(!(this->*field)); });
    }
  if (n12) {
    n12->addSeparator();
    QObject::connect(MenuItem(this, n12, "miShowAll", QStringLiteral("Show all"), false), &QAction::triggered, this,
                     [this] { miHideAllIconsClick(1); });
    QObject::connect(MenuItem(this, n12, "miHideAllIcons", QStringLiteral("Hide all"), false), &QAction::triggered,
                     this, [this] { miHideAllIconsClick(0); });
  }
  QObject::connect(puShowIcons, &QMenu::aboutToShow, this, [this] { puShowIconsPopup(); });
  if (n12) QObject::connect(n12, &QMenu::aboutToShow, this, [this] { puShowIconsPopup(); });
  // whole or single view
  if (PopupMenu) {
    QMenu* n16 = PopupMenu->addMenu(QStringLiteral("Mode"));
    n16->menuAction()->setObjectName("N16");
    auto* group = new QActionGroup(n16);
    QAction* object = MenuItem(this, n16, "miObjectMode", QStringLiteral("Whole model"), true);
    QAction* element = MenuItem(this, n16, "miElementMode", QStringLiteral("Current element"), true);
    group->addAction(object);
    group->addAction(element);
    object->setChecked(true);
    // An exclusive group also reports a click on the item that is checked already. Without the
    // test of fDrawFull, choosing the present mode again would switch to the other one.
    QObject::connect(object, &QAction::triggered, this, [this] {
      if (!fDrawFull) btnFull_SingleClick();
    });
    QObject::connect(element, &QAction::triggered, this, [this] {
      if (fDrawFull) btnFull_SingleClick();
    });
    // a graphic element that cannot be dragged
    QAction* fix = MenuItem(this, PopupMenu, "miFix", QStringLiteral("Fixed position"), true);
    // Hidden until the menu opens over a graphic element; the aboutToShow handler below decides
    // that each time.
    fix->setVisible(false);
    QObject::connect(fix, &QAction::triggered, this, [this] {
      if (auto* e = dynamic_cast<TGraphicElement*>(SelectedElement)) e->FixedPosition = !e->FixedPosition;
    });
    // the side of imported surfaces that is drawn
    QMenu* asc = PopupMenu->addMenu(QStringLiteral("Visible side"));
    asc->menuAction()->setObjectName("ASC1");
    const std::pair<const char*, QString> sides[] = {{"miBothSide", QStringLiteral("Both sides")},
                                                     {"miFrontSide", QStringLiteral("Front side")},
                                                     {"miBackSide", QStringLiteral("Back side")}};
    // The position in the table becomes the tag, which miBackSideClick casts to TGLVisibleSide.
    // The order of the rows therefore has to match the values of that enumeration.
    for (int32_t tag = 0; tag < 3; ++tag)
      QObject::connect(MenuItem(this, asc, sides[tag].first, sides[tag].second, false), &QAction::triggered, this,
                       [this, tag] { miBackSideClick(tag); });
    // Runs at every opening, so the check marks follow changes made elsewhere, for example by the
    // F4 button. The right click has stored SelectedElement before the menu pops up.
    QObject::connect(PopupMenu, &QMenu::aboutToShow, this, [this] {
      if (QAction* a = Action("miObjectMode")) a->setChecked(fDrawFull);
      if (QAction* a = Action("miElementMode")) a->setChecked(!fDrawFull);
      if (QAction* a = Action("miFix")) {
        auto* e = dynamic_cast<TGraphicElement*>(SelectedElement);
        a->setVisible(e != nullptr);
        a->setChecked(e && e->FixedPosition);
      }
      UpdateObjectMenu();
    });
    // the body under the mouse
    PopupMenu->addSeparator();
    // Text and visibility of these two items are set by PaintBoxMouseDown at the right click, when
    // it is known whether a body lies under the mouse.
    QAction* visible = MenuItem(this, PopupMenu, "miBodyvisible", QString(), false);
    QAction* wired = MenuItem(this, PopupMenu, "miBodyWired", QString(), true);
    visible->setVisible(false);
    wired->setVisible(false);
    QObject::connect(visible, &QAction::triggered, this, [this] { miBodyvisibleClick(); });
    QObject::connect(wired, &QAction::triggered, this, [this] { miBodyWiredClick(); });
  }
  if (ToolBarButtons) {
    auto* icons = new QToolButton(ToolBarButtons);
    icons->setObjectName("tbtnShowIcons");
    icons->setText(QStringLiteral("I"));
    icons->setToolTip(QStringLiteral("Show icons"));
    icons->setMenu(puShowIcons);
    icons->setPopupMode(QToolButton::InstantPopup);
    ToolBarButtons->addWidget(icons);
    QAction* loops = ToolBarButtons->addAction(QStringLiteral("L"));
    loops->setObjectName("tbtnCloseLoops");
    loops->setToolTip(QStringLiteral("Close the cut joints"));
    QObject::connect(loops, &QAction::triggered, this, [this] { tbtnCloseLoopsClick(); });
  }
}

// setChecked emits toggled but not triggered, and the handlers here are connected to triggered.
// Setting the marks from a setter therefore does not call that setter again.
void TInpAnimationWindow::CheckIconItems(const char* Item1, const char* Item2, bool B) {
  for (const char* name : {Item1, Item2})
    if (QAction* a = Action(name)) a->setChecked(B);
}

// Joint icons belong to the whole view, so the single view needs no repaint when the switch
// changes. The field is stored in both cases and takes effect on return to the whole view.
void TInpAnimationWindow::SetShowJointIcons(bool B) {
  fShowJointIcons = B;
  CheckIconItems("miShowJoint", "miShowJoint1", B);
  if (fDrawFull) FormPaint();
}

void TInpAnimationWindow::SetShowAFrcIcons(bool B) {
  fShowAFrcIcons = B;
  CheckIconItems("miShowAFrc", "miShowAfrc1", B);
  if (fDrawFull) FormPaint();
}

void TInpAnimationWindow::SetShowLFrcIcons(bool B) {
  fShowLFrcIcons = B;
  CheckIconItems("miShowLFrc", "miShowLfrc1", B);
  if (fDrawFull) FormPaint();
}

void TInpAnimationWindow::SetShowSFrcIcons(bool B) {
  fShowSFrcIcons = B;
  CheckIconItems("miShowSFrc", "miShowSFrc1", B);
  FormPaint();
}

void TInpAnimationWindow::SetShowSTrqIcons(bool B) {
  fShowSTrqIcons = B;
  CheckIconItems("miShowSTrq", "miShowSTrq1", B);
  FormPaint();
}

// The single view of a body marks its centre of mass whatever this switch says (see
// DrawCurrentBody), so only the whole view is repainted.
void TInpAnimationWindow::SetShowCenterMassIcons(bool B) {
  fShowCenterMassIcons = B;
  CheckIconItems("miShowCenterMass", "miShowCenterMass1", B);
  if (fDrawFull) FormPaint();
}

// Tag 1 shows all icon kinds, any other value hides them. The fields are written directly instead
// of through the setters, so that the whole change costs one repaint at the end.
void TInpAnimationWindow::miHideAllIconsClick(int32_t Tag) {
  const bool on = Tag == 1;
  fShowJointIcons = fShowAFrcIcons = fShowLFrcIcons = fShowConnIcons = fShowSFrcIcons = fShowSTrqIcons =
      fShowCenterMassIcons = on;
  // every icon item but the two of the connection points
  for (const char* name : {"miShowJoint", "miShowJoint1", "miShowAFrc", "miShowAfrc1", "miShowLFrc", "miShowLfrc1",
                           "miShowSFrc", "miShowSFrc1", "miShowSTrq", "miShowSTrq1", "miShowCenterMass",
                           "miShowCenterMass1"})
    if (QAction* a = Action(name)) a->setChecked(on);
  if (fDrawFull) FormPaint();
}

// Enables the items of those element kinds that the model contains. The elements are counted at
// each opening because they come and go while the model is edited. Without a bound model the items
// stay as they are.
void TInpAnimationWindow::puShowIconsPopup() {
  if (!Model) return;
  const auto has = [this](TElementType t) { return Model->ElementCount(t, false, false) > 0; };
  CheckIconItems("miShowJoint", "miShowJoint1", fShowJointIcons);
  for (const auto& [a, b, type] : {std::tuple{"miShowJoint", "miShowJoint1", etJoint},
                                   std::tuple{"miShowSFrc", "miShowSFrc1", etSFrc},
                                   std::tuple{"miShowSTrq", "miShowSTrq1", etSTrq},
                                   std::tuple{"miShowAFrc", "miShowAfrc1", etAFrc},
                                   std::tuple{"miShowLFrc", "miShowLfrc1", etLFrc}})
    for (const char* name : {a, b})
      if (QAction* item = Action(name)) item->setEnabled(has(type));
  if (QAction* c = Action("miConnectionPoints1"))
    if (QAction* s = Action("miShowSFrc")) c->setEnabled(s->isEnabled());
}

// Runs the assembly solver on the model and reports whether the cut joints could be closed. Only
// after a failure does the list of residuals follow, once the message has been confirmed.
void TInpAnimationWindow::tbtnCloseLoopsClick() {
  auto* mbs = dynamic_cast<TQWMBSObject*>(fQWSimpleObject);
  if (!mbs) return;
  const bool closed = TAssemblySolver(*mbs).ComputeConstraints(true);
  // The bodies are placed anew only from a solution that was reached.
  if (closed) mbs->CalcSystemPosition(false);
  AppMessageDlg(GetResText(closed ? kMsgLoopsClosed : kMsgLoopsNotClosed), mtInformation, mbOK);
  if (!closed) {
    // the joints whose equations were not met, with their residuals
    // (the list frees itself when it closes)
    QPointer<TJointResidulaForm> residuals = new TJointResidulaForm(this);
    residuals->SetObject(mbs);
    residuals->exec();
    // If the form has already freed itself during exec, the QPointer is null and the delete does
    // nothing; otherwise the form is freed here.
    delete residuals.data();
  }
  FormPaint();
}

// Sets the drawn side for the imported surfaces in all images of the model, not just the one under
// the mouse. No undo record is made here, and the model is not marked as modified.
void TInpAnimationWindow::miBackSideClick(int32_t Tag) {
  if (!Model) return;
  for (int32_t i = 0; i < Model->GOList.Count(); ++i)
    if (auto* go = dynamic_cast<TGraphicObject*>(Model->GOList[i]))
      for (int32_t k = 0; k < go->GEList.Count(); ++k)
        if (TGraphicElement* e = go->GEList[k]; e && e->GetGrElementType() == ge::ASC)
          e->fGLVisibleSide = static_cast<TGLVisibleSide>(Tag);
  FormPaint();
}

// This item only hides. A body that is hidden already is left alone, since the wizard's function
// toggles and would show it again.
void TInpAnimationWindow::miBodyvisibleClick() {
  auto* body = dynamic_cast<TBody*>(LastObject);
  if (!body) return;
  // the wizard hides it as one undo step
  auto* wizard = fQWSimpleObject ? dynamic_cast<TQWWizardForm*>(fQWSimpleObject->fWizardForm) : nullptr;
  if (wizard) {
    if (body->BodyVisible) wizard->ToggleBodyVisible(body);
  } else {
    body->BodyVisible = false;
  }
  FormPaint();
}

// With a wizard the change goes through ToggleBodyWired; without one the flag is simply flipped
// and no undo step is made here.
void TInpAnimationWindow::miBodyWiredClick() {
  auto* body = dynamic_cast<TBody*>(LastObject);
  if (!body) return;
  auto* wizard = fQWSimpleObject ? dynamic_cast<TQWWizardForm*>(fQWSimpleObject->fWizardForm) : nullptr;
  if (wizard)
    wizard->ToggleBodyWired(body);
  else
    body->Wired = !body->Wired;
  FormPaint();
}

// Makes E the current element and chooses the view type that fits its class. If no class matches,
// or E is null, the previous type stays. The sensors and local frames that a form had asked for
// are switched off with the change.
void TInpAnimationWindow::SetDrawObject(TBasicElement* E) {
  // Setting the same element again costs no repaint. Null is let through even when nothing is
  // current.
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
  // Tested apart from the chain, so a subsystem gets its own type even if one of the tests above
  // has matched it as well.
  if (dynamic_cast<TSubsystem*>(E)) fDrawObjectType = awtSubsystem;
  DrawSensors = false;
  DrawLSC = false;
  Selected = E;
  FormPaint();
}

// Besides storing the type, this swaps the camera parameters for awtWFrc: on entry they are saved
// in AWParams, and on leaving they are restored. Both steps compare with the old type; otherwise
// setting awtWFrc twice would overwrite the saved view with the fixed one.
void TInpAnimationWindow::SetDrawObjectType(InpAWindType T) {
  const InpAWindType old = fDrawObjectType;
  TIAnimationWindow::SetDrawObjectType(T);
  // Positions are calculated once on entering the whole-model type, not when it is merely set
  // again.
  if (T == awtObject && old != awtObject)
    if (auto* mbs = dynamic_cast<TQWMBSObject*>(fQWSimpleObject)) mbs->CalcSystemPosition(false);
  if (old == awtWFrc && T != awtWFrc) ReStoreParameters(AWParams);
  if (T == awtWFrc && old != awtWFrc) {
    // a fixed view of its own: the one before comes back when it is left
    StoreParameters(AWParams);
    TAWinStoreParams fixed;
    fixed.ProjectionType = ptOrtho;
    fixed.BackgroundColor = 0xFFFFFF;
    fixed.CharactSize = 1.0;
    fixed.CurrentGrid = nullptr;
    fixed.AxesVisible = false;
    ReStoreParameters(fixed);
  }
}

// The listener is told last, when field and button already agree. It hears only of real changes,
// so a listener that sets the same mode again does not cause an endless round.
void TInpAnimationWindow::SetDrawFull(bool B) {
  // Has to be worked out before the base call, which stores B in fDrawFull.
  const bool changed = B != fDrawFull;
  TIAnimationWindow::SetDrawFull(B);
  if (QAction* a = Action("tbtnFullSingle")) a->setChecked(fDrawFull);
  if (changed && fonDrawModeChanged) fonDrawModeChanged();
}

// The base class flips fDrawFull first; the selection mode and the check mark are then derived
// from the new value, so the order of the lines matters.
void TInpAnimationWindow::btnFull_SingleClick() {
  TIAnimationWindow::btnFull_SingleClick();
  SelectionMode = fDrawFull ? smObject : smElement;
  if (QAction* a = Action("tbtnFullSingle")) a->setChecked(fDrawFull);
  FormPaint();
}

// The drag steps work through TAssemblySolver, which takes a TQWMBSObject, so only such a model
// allows them.
bool TInpAnimationWindow::ObjectAllowsDragBody() const {
  return dynamic_cast<TQWMBSObject*>(fQWSimpleObject) != nullptr;
}

// Dragging bodies uses the same mouse button as the camera, so a running camera operation and the
// zoom mode are switched off. Leaving the mode resets the cursor but does not bring back the
// operation that was active before.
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

// Null is never current, not even when fDrawObject is null too.
bool TInpAnimationWindow::IsCurrent(TBasicElement* E) const { return E && E == fDrawObject; }

// The body itself is passed on as the picked element, so a click on its image yields the body and
// not the image. AtOrigin draws the image in the body's own frame, as the single view needs it.
void TInpAnimationWindow::DrawBodyAt(TBody* Body, bool AtOrigin) {
  if (!Body || !Body->BodyVisible) return;
  auto* go = dynamic_cast<TGraphicObject*>(Body->BodyImage());
  DrawGO(go, AtOrigin ? kIdentity : Body->Orientation, AtOrigin ? TVector3{0, 0, 0} : Body->Position, IsCurrent(Body),
         false, Body, 1.0);
}

void TInpAnimationWindow::DrawBodyPoints(TBody* Body) {
  // the view decides the frame of the points (DrawPoints)
  if (!Body) return;
  const std::vector<TQW3DPoint*> oriented = PointList(Body->OrientedPoints), points = PointList(Body->Points);
  DrawPoints(Body, &oriented, nullptr, true);
  DrawPoints(Body, &points, nullptr, true);
}

void TInpAnimationWindow::DrawBodyVertices(TBody* Body) {
  auto* go = Body && Body->BodyVisible ? dynamic_cast<TGraphicObject*>(Body->BodyImage()) : nullptr;
  if (go) DrawPoints(Body, nullptr, go, true);
}

// Serves three cases, told apart by the arguments. With a graphic element as Owner, List holds its
// vertices. With a body and a null List, the vertices of Image are drawn if they are switched on.
// With a body and a List, its points, oriented points or vectors are drawn. Any other owner, and
// the economy draw mode, give nothing.
void TInpAnimationWindow::DrawPoints(TBasicElement* Owner, const std::vector<TQW3DPoint*>* List,
                                     TGraphicObject* Image, bool DepthTest) {
  if (!Owner || GetEconomDrawMode()) return;
  if (auto* e = dynamic_cast<TGraphicElement*>(Owner)) {
    // an element's vertices: through the element's frame and the image's
    if (!List) return;
    TMatrix3 a = e->GetOrientation();
    TVector3 x = e->GetPosition();
    if (Image) {
      // Composes the two frames: rotation R_g R_e and origin p_g + R_g p_e. An image at (0, 0, 2)
      // without rotation and an element at (1, 0, 0) give the origin (1, 0, 2).
      a = Mul(Image->goOrientation(), a);
      x = Add(Image->goPosition(), Mul(Image->goOrientation(), x));
    }
    for (TQW3DPoint* p : *List) {
      if (!p) continue;
      TVector3 r = Add(x, Mul(a, p->Value()));
      DrawSinglePoint(r, p, -1, true, kYellowIcon);
    }
    return;
  }
  auto* body = dynamic_cast<TBody*>(Owner);
  if (!body) return;
  if (!List) {
    // the vertices of the body's image, each picked as the shared vertex
    // token with the image and the vertex number
    if (!Image || !fVerticesVisible) return;
    SinglePoint().GO = Image;
    // Vertex numbers run from 1 to n, both for GetVertex and in the token that a pick delivers.
    const int32_t n = Image->VertexCount();
    for (int32_t i = 1; i <= n; ++i) {
      TVector3 r = Global(body, Image->GetVertex(i));
      SinglePoint().Index = i;
      DrawSinglePoint(r, &SinglePoint(), -2, true, kYellowIcon);
    }
    return;
  }
  // in the body's frame in the single view of the body itself; else where
  // the body stands
  const bool local = !fDrawFull && fDrawObjectType != awtObject && fDrawObjectType != awtGO &&
                     fDrawObjectType != awt2Bodies && !dynamic_cast<TQWCustomObject*>(fDrawObject);
  // Null makes Global return the coordinates unchanged. This fits both the single view, which
  // shows the body's own frame, and the base body, whose frame is the global one.
  TBody* on = local || body == BaseBody.get() ? nullptr : body;
  for (TQW3DPoint* p : *List) {
    if (!p) continue;
    TVector3 r = Global(on, p->NumericValue);
    // A sensor is an oriented point too, but is drawn as a plain point. The comparison by typeid
    // takes out exactly the class TSensor; classes derived from it would still get their axes.
    if (auto* o = dynamic_cast<TQW3dOrientedPoint*>(p); o && typeid(*o) != typeid(TSensor)) {
      DrawSingleOrientedPoint(r, on ? Mul(on->Orientation, o->Orientation) : o->Orientation, o, -1, DepthTest);
    } else if (auto* v = dynamic_cast<TQW3DVector*>(p)) {
      DrawSingleVector(r, on ? Mul(on->Orientation, v->Vector) : v->Vector, v, true, true, 1);
    } else {
      DrawSinglePoint(r, p, -1, DepthTest, kYellowIcon);
    }
  }
}

// Moves the live body to the origin, draws everything through the normal routines and puts the
// body back at the end. Body must not be null. A return added in between would leave the body at
// the origin in the model itself.
void TInpAnimationWindow::DrawCurrentBody(TBody* Body) {
  // the body at the origin for the time of the drawing
  const TVector3 position = Body->Position;
  const TMatrix3 orientation = Body->Orientation;
  Body->Position = {0, 0, 0};
  Mat3Identity(Body->Orientation);
  auto* go = dynamic_cast<TGraphicObject*>(Body->BodyImage());
  if (go && Body->BodyVisible) {
    const bool wired = go->GetWired();
    // Bodies refer to images by index and may share one. The body's wire-frame flag is therefore
    // put on the image only for this drawing and taken back afterwards.
    if (wired != Body->Wired) go->SetWired(Body->Wired);
    DrawBodyAt(Body, true);
    if (wired != Body->Wired) go->SetWired(wired);
  }
  const std::vector<TQW3DPoint*> points = PointList(Body->Points), oriented = PointList(Body->OrientedPoints),
                                 vectors = PointList(Body->Vectors);
  DrawPoints(Body, &points, nullptr, true);
  DrawPoints(Body, &oriented, nullptr, true);
  DrawPoints(Body, &vectors, nullptr, true);
  if (go) DrawPoints(Body, nullptr, go, true);
  // its centre of mass
  if (fDrawObjectType == awtBody && Body->BodyData) {
    // The centre is given in the body's frame, and the body stands at the origin just now, so no
    // transformation is needed.
    TVector3 c = Body->BodyData->rCenter;
    DrawSinglePoint(c, nullptr, kIconCenterMass, false, kYellowIcon);
  }
  Body->Position = position;
  Body->Orientation = orientation;
}

// Points are drawn in the whole view only while something can pick them: an editor that selects
// elements with connection points switched on, an editor waiting for a point or a normal, or a
// component drag.
bool TInpAnimationWindow::PointsWanted() const {
  return (OnSelectElement && fShowConnIcons) || OnSelectPoint || FOnGetNormal || FCompDragMode;
}

// Draws the axes of a joint with an image for each degree of freedom. Without FramePosition the
// frame comes from the body that the joint's quantities refer to. The single joint view passes its
// own frame instead, and then FrameOrientation must be given as well. The triads of
// transformations and attachments appear only in that case.
void TInpAnimationWindow::DrawJointDOFImages(TJoint* Joint, const TVector3* FramePosition,
                                             const TMatrix3* FrameOrientation) {
  TBody* b1 = Joint->GetBody1();
  if (!b1 && !FramePosition) return;
  // the frame of the joint's own quantities: body 1 (body 2 when the tree
  // runs the other way; the base body stands at the origin), or the frame
  // given by the single joint view
  TBody* ref = Joint->direction < 0 ? Joint->ActualBody2() : b1;
  TVector3 x0{0, 0, 0};
  TMatrix3 r0 = kIdentity;
  if (FramePosition) {
    x0 = *FramePosition;
    r0 = *FrameOrientation;
  } else if (ref && ref != BaseBody.get()) {
    x0 = ref->Position;
    r0 = ref->Orientation;
  }
  // place takes a point from the joint's reference frame to the drawing frame, and turn does the
  // same for a rotation. What the joint returns has to pass through one of them before it is
  // drawn.
  auto place = [&](const TVector3& p) { return v3::Add(x0, v3::Mul(r0, p)); };
  auto turn = [&](const TMatrix3& m) { return v3::Mul(r0, m); };
  // the images are drawn at a tenth of their size
  auto small = [](const TMatrix3& m) {
    // Scaling all nine entries shrinks the image evenly about its own origin, so the box of 0.1 x
    // 0.1 x 1 comes out as 0.01 x 0.01 x 0.1.
    TMatrix3 r = m;
    for (int32_t i = 1; i <= 3; ++i)
      for (int32_t k = 1; k <= 3; ++k) r(i, k) *= 0.1;
    return r;
  };
  const int32_t kind = Joint->Kind();
  TGeneralizedJoint* g = Joint->GeneralData();
  // the frames of body 1 and body 2 in the relative view
  auto bodyFrames = [&](TVector3& p1, TMatrix3& a1, TVector3& p2, TMatrix3& a2) {
    // A12 and r12 place body 2 relative to body 1. When body 2 is the reference, body 1 follows
    // from the inverse: rotation A12^T and position -A12^T r12. With no rotation and r12 = (1, 0,
    // 0), body 1 lies at (-1, 0, 0).
    TMatrix3 t;
    Mat3Transpose(Joint->A12, t);
    if (Joint->direction < 0) {
      p2 = x0;
      a2 = r0;
      p1 = place(v3::Scaled(v3::Mul(t, Joint->r12), -1.0));
      a1 = turn(t);
    } else {
      p1 = x0;
      a1 = r0;
      p2 = place(Joint->r12);
      a2 = turn(Joint->A12);
    }
  };
  if (kind == jkComm && g && FramePosition && g->ETList.Count() > 0) {
    // the current transformation's frame (small triad) and the one before it
    const int32_t current = g->ETList.Tag;
    // Tag of the list holds the index of the transformation being edited; with a value outside the
    // list no triads are drawn.
    if (current >= 0 && current < g->ETList.Count()) {
      TVector3 p;
      TMatrix3 a;
      Joint->GetETPosition(current, p, a);
      DrawShortAxesEx(place(p), turn(a), false, true, 1);
      if (current > 0) {
        Joint->GetETPosition(current - 1, p, a);
        DrawShortAxesEx(place(p), turn(a), false, true, 3);
      } else {
        // Nothing precedes the first transformation, so the frame of body 1 takes the place of the
        // previous one.
        TVector3 p1, p2;
        TMatrix3 a1, a2;
        bodyFrames(p1, a1, p2, a2);
        DrawShortAxesEx(p1, a1, false, true, 3);
      }
    }
  }
  if (kind == jkConVel) {
    // its two axes, each on its body
    auto* cv = dynamic_cast<TConVelJoint*>(Joint->JointData.get());
    TVector3 local[2];
    if (cv && b1) DrawAttachmentDirections(Joint, cv->JointVectors, false, local);
    return;
  }
  if (Joint->IsBallJoint()) {
    TVector3 p = place(Joint->JointPoint());
    DrawSinglePoint(p, nullptr, -1, false, kYellowIcon);
    // Turning the identity simply gives the orientation of the reference frame, which is enough
    // for a sphere.
    DrawGO(GoSphericalJoint.get(), small(turn(kIdentity)), place(Joint->JointPoint()), false, false, Joint, 1.0);
    return;
  }
  const int32_t n = Joint->GetCoordNumber(true);
  if (n < 1 || n > 5) {
    // A joint without coordinates, or with more than five, gets a single icon at its point instead
    // of arrows. The joint is passed along, so a click on the icon selects it.
    TVector3 p = place(Joint->JointPoint());
    DrawSinglePoint(p, Joint, kIconJointNoCoordinate, true, kYellowIcon);
  } else {
    for (int32_t i = 0; i < n; ++i) {
      TVector3 axis, point;
      TMatrix3 frame;
      // A coordinate for which no axis can be calculated is left out, and the others are still
      // drawn.
      if (!Joint->CalcCoordinateVectorPoint(i, axis, frame, point)) continue;
      // Without general data, or without a transformation for this coordinate, et is null and the
      // image for a translation is used.
      TET* et = g ? g->GetEnabledVariableET(i) : nullptr;
      const bool rotation = et && (et->GetETType() == etRV || et->GetETType() == etRT);
      // the axis from its point, the first one in front of the bodies only
      DrawSingleVector(place(point), v3::Mul(r0, axis), nullptr, i == 0, false, 1);
      // the image stands on the axis, a little back from its point
      const TVector3 a = v3::Mul(turn(frame), TVector3{0, 0, 1});
      // The shift is a twentieth of the view's characteristic size, so it looks the same for small
      // and large models: with a size of 2 the image stands 0.1 behind the point.
      const TVector3 at = v3::Sub(place(point), v3::Scaled(a, 0.05 * CharactSize()));
      DrawGO(rotation ? GoRotationalDOF.get() : GoTranslationalDOF.get(), small(turn(frame)), at, false, false, Joint,
             1.0);
    }
  }
  // a free joint's two attachment frames
  if (kind == jk6Dof && !Joint->fCutJoint && FramePosition)
    if (auto* six = dynamic_cast<T6DofJoint*>(Joint->JointData.get())) {
      TVector3 p1, p2;
      TMatrix3 a1, a2;
      bodyFrames(p1, a1, p2, a2);
      if (six->Position[0])
        DrawShortAxesEx(v3::Add(p1, v3::Mul(a1, six->Position[0]->GetPosition())),
                        v3::Mul(a1, six->Position[0]->GetOrientation()), false, true, 1);
      if (six->Position[1])
        DrawShortAxesEx(v3::Add(p2, v3::Mul(a2, six->Position[1]->GetPosition())),
                        v3::Mul(a2, six->Position[1]->GetOrientation()), false, true, 1);
    }
}

// Draws one direction at the attachment point of each side and returns these points in Local,
// given in the frame of the body used for that side. Side 2 falls back to body 1 when body 2 is
// missing or is the external body, so body 1 must exist; both callers see to that. With
// SideColours the arrows get the colour numbers 2 and 3, otherwise both get 1.
void TInpAnimationWindow::DrawAttachmentDirections(TJoint* Joint, const std::array<TVector3, 2>& Directions,
                                                   bool SideColours, TVector3 Local[2]) {
  TBody* b1 = Joint->GetBody1();
  TBody* b2 = Joint->ActualBody2();
  for (int32_t side = 1; side <= 2; ++side) {
    TBody* on = side == 2 && b2 && b2 != ExternalBody.get() ? b2 : b1;
    Joint->GetLocalAttachmentPoint(side, Local[side - 1]);
    const bool moved = on != BaseBody.get();
    const TVector3& e = Directions[static_cast<size_t>(side - 1)];
    DrawSingleVector(moved ? Global(on, Local[side - 1]) : Local[side - 1], moved ? v3::Mul(on->Orientation, e) : e,
                     nullptr, true, false, SideColours ? side + 1 : 1);
  }
}

void TInpAnimationWindow::DrawRodJoint(TJoint* Joint) {
  // only with an image of its own
  if (Joint && Joint->fGoIndex >= 0) DrawBiLinkElement(*Joint, false);
}

// Shows one joint together with its two bodies. The kinds from jkRotat to jkFict are drawn
// relative to one body, which is put at the origin; jkRod, jkMate and jkConVel leave the bodies
// where the model has them. A joint that lacks a body, or has the same body on both sides, shows
// nothing. The range test depends on the order of the jk constants.
void TInpAnimationWindow::DrawCurrentJoint(TJoint* Joint) {
  TBody* b1 = Joint->GetBody1();
  TBody* b2 = Joint->ActualBody2();
  if (!b1 || !b2 || b1 == b2) return;
  const int32_t kind = Joint->Kind();
  auto image = [](TBody* b) { return b->BodyVisible ? dynamic_cast<TGraphicObject*>(b->BodyImage()) : nullptr; };
  if (kind >= jkRotat && kind <= jkFict) {
    // one body at the origin, the other placed by the joint relative to it
    Joint->CalcRelativePosition(false, false);
    // Body 2 becomes the fixed one when the tree runs the other way. It also does when it is the
    // base body, so the scene stays at the origin and the movable body is placed against it.
    const bool inverse = Joint->direction < 0 || b2 == BaseBody.get();
    TBody* fixed = inverse ? b2 : b1;
    TBody* placed = inverse ? b1 : b2;
    TMatrix3 a = Joint->A12;
    TVector3 r = Joint->r12;
    if (inverse) {
      // Turns the placement of body 2 relative to body 1 into that of body 1 relative to body 2,
      // by the same inverse as in DrawJointDOFImages.
      Mat3Transpose(Joint->A12, a);
      r = v3::Scaled(v3::Mul(a, Joint->r12), -1.0);
    }
    // For the base body the scene image of the model is drawn, if SceneIndex names one.
    if (fixed == BaseBody.get()) {
      if (Model && Model->SceneIndex >= 0 && Model->SceneIndex < Model->GOList.Count())
        DrawGO(dynamic_cast<TGraphicObject*>(Model->GOList[Model->SceneIndex]), kIdentity, {0, 0, 0}, false, false,
               fixed, 1.0);
    } else if (TGraphicObject* go = image(fixed)) {
      DrawGO(go, kIdentity, {0, 0, 0}, false, false, fixed, 1.0);
    }
    if (placed != BaseBody.get())
      if (TGraphicObject* go = image(placed)) DrawGO(go, a, r, false, false, placed, 1.0);
    // the joint's quantities are given in body 1's frame (body 2's when the
    // tree runs the other way)
    const bool body1Placed = fixed == b2 && Joint->direction >= 0;
    const TVector3 origin{0, 0, 0};
    DrawJointDOFImages(Joint, body1Placed ? &r : &origin, body1Placed ? &a : &kIdentity);
    return;
  }
  if (kind == jkRod || kind == jkMate || kind == jkConVel) {
    // the bodies where they stand, each with its bounding frame
    for (TBody* b : {b1, b2})
      if (b != BaseBody.get() && b != ExternalBody.get())
        if (TGraphicObject* go = image(b)) DrawGO(go, b->Orientation, b->Position, true, false, b, 1.0);
    if (kind == jkRod) {
      DrawRodJoint(Joint);
    } else if (kind == jkConVel) {
      Joint->CalcRelativePosition(false, false);
      // For this kind the frame passed has no influence on the picture: DrawJointDOFImages places
      // the two axes by the bodies they belong to and returns.
      const TVector3 origin{0, 0, 0};
      DrawJointDOFImages(Joint, &origin, &kIdentity);
    } else if (auto* mate = dynamic_cast<T2VectorJoint*>(Joint->JointData.get())) {
      // the two directions on their bodies, then the attachment points
      const bool external = b2 == ExternalBody.get();
      TVector3 local[2];
      DrawAttachmentDirections(Joint, mate->JointVectors, true, local);
      // For the external body there is no second point to show, so only side 1 is marked.
      for (int32_t side = 1; side <= (external ? 1 : 2); ++side) {
        TBody* on = side == 1 ? b1 : b2;
        TVector3 p = on == BaseBody.get() ? local[side - 1] : Global(on, local[side - 1]);
        DrawSinglePoint(p, nullptr, -1, false, kYellowIcon);
      }
    }
  }
}

// Draws the model inside a subsystem: its scene first, then the rest through DrawWholeObject,
// which calls back here for subsystems further in. Token is the subsystem that a click on one of
// the bodies yields and is handed down unchanged. A subsystem without a model draws nothing.
void TInpAnimationWindow::DrawSubsystem(TSubsystem* Sub, TSubsystem* Token) {
  TMBSSubsystem* m = Sub ? Sub->GetMBSModel() : nullptr;
  if (!m) return;
  // its scene at the base frame of its model
  if (m->SceneVisible && m->SceneIndex >= 0 && m->SceneIndex < m->GOList.Count())
    DrawGO(dynamic_cast<TGraphicObject*>(m->GOList.GetItem(m->SceneIndex)), m->baseOrientation, m->basePosition,
           false, false, nullptr, 1.0);
  DrawWholeObject(m, Token);
}

// False while a component is being dragged in. The whole view then leaves out the highlighting of
// bodies and the images of joint degrees of freedom.
bool TInpAnimationWindow::CanDrawSelected() const { return ComponentDrag() == nullptr; }

// Gives the index of the image to draw for Body, where -1 stands for none. The replacement applies
// only to the two wheel kinds tested here, and the axle is looked for at one place, the second
// entry of the body list. If the body there is of another kind, -1 comes back.
int32_t TInpAnimationWindow::BodyImageIndex(TQWMBSObject* M, TBody* Body) {
  const int32_t index = Body->fGoIndex;
  const TbdType kind = Body->GetBodyType();
  if (index != -1 || (kind != bdRWSimple && kind != bdRWRight)) return index;
  // a wheel without an image of its own shows the image of the wheelset's axle
  if (M->BodyList.Count() > 1 && M->BodyList[1] && M->BodyList[1]->GetBodyType() == bdRWHyrostat)
    return M->BodyList[1]->fGoIndex;
  return index;
}

// Draws one body of the model or of a nested subsystem. The body's own BodyGO comes before the
// image from the model's list. Hidden bodies and bodies that are not in the tree are skipped
// altogether, their centre of mass included.
void TInpAnimationWindow::DrawModelBody(TQWMBSObject* M, TBody* Body, TSubsystem* Outer) {
  if (!Body || !Body->BodyVisible) return;
  // a body of a subsystem is picked as the outermost subsystem, unless an
  // editor asks for elements or something is dragged
  TBasicElement* token = Body;
  if (M != Model && Outer && !OnSelectElement && CanDrawSelected() && !fMouseDragBodyMode) token = Outer;
  if (!Body->InTree()) return;
  const bool tokenCurrent = fDrawObject && fDrawObject == token;
  if (auto* own = dynamic_cast<TGraphicObject*>(Body->BodyGO)) {
    DrawGO(own, Body->Orientation, Body->Position, tokenCurrent, false, token, 1.0);
  } else if (const int32_t index = BodyImageIndex(M, Body); index >= 0) {
    if (auto* go = dynamic_cast<TGraphicObject*>(M->GOList.GetItem(index))) {
      TBasicElement* pick = token;
      bool selected = false;
      // While an image or a joint is being edited, a click yields the body itself, even inside a
      // subsystem. The highlight then marks the bodies that use the image, or the two bodies of
      // the joint.
      if (dynamic_cast<TGraphicObject*>(fDrawObject)) {
        pick = Body;
        selected = fDrawObject == go && CanDrawSelected();
      } else if (auto* joint = dynamic_cast<TJoint*>(fDrawObject);
                 joint && (joint->GetBody1() == Body || joint->ActualBody2() == Body)) {
        pick = Body;
        selected = CanDrawSelected();
      } else {
        selected = tokenCurrent && CanDrawSelected();
      }
      const bool wired = go->GetWired();
      if (wired != Body->Wired) go->SetWired(Body->Wired);
      DrawGO(go, Body->Orientation, Body->Position, selected, false, pick, 1.0);
      if (wired != Body->Wired) go->SetWired(wired);
    }
  }
  // the centre of mass
  if (fShowCenterMassIcons && Body->BodyData) {
    TVector3 c = Global(Body, Body->BodyData->rCenter);
    DrawSinglePoint(c, nullptr, kIconCenterMass, false, kYellowIcon);
  }
}

void TInpAnimationWindow::DrawWholeObject() { DrawWholeObject(Model, nullptr); }

// Draws M and, through DrawSubsystem, the models nested in it. M == Model marks the top level; the
// scene, the T-force icons, the CAD gears, the points and the sensors are handled here for that
// level only. Outer is null at the top and names the outermost subsystem further down, so that
// what is picked there leads back to it.
void TInpAnimationWindow::DrawWholeObject(TQWMBSObject* M, TSubsystem* Outer) {
  if (!M) return;
  const bool bound = M == Model;
  // the scene at the origin
  if (bound && M->SceneIndex >= 0 && M->SceneIndex < M->GOList.Count())
    DrawGO(dynamic_cast<TGraphicObject*>(M->GOList[M->SceneIndex]), kIdentity, {0, 0, 0}, false, false, nullptr, 1.0);
  for (int32_t i = 0; i < M->BodyList.Count(); ++i) DrawModelBody(M, M->BodyList[i], Outer);
  // an element is drawn selected when it or its image is current
  auto selected = [&](TBiLinkElement* e) {
    if (!fDrawObject) return false;
    if (fDrawObject == e) return true;
    return e->fGoIndex >= 0 && fDrawObject == M->GOList.GetItem(e->fGoIndex);
  };
  // the joints: their degrees of freedom, and a joint of a subsystem to the
  // outside that is not yet connected marked at its point
  for (int32_t i = 0; i < M->JointList.Count(); ++i) {
    auto* j = dynamic_cast<TJoint*>(M->JointList[i]);
    if (!j) continue;
    if (ShowJointIcons() && fDrawFull && CanDrawSelected()) DrawJointDOFImages(j);
    const int32_t kind = j->Kind();
    if (kind == jkRod) {
      DrawRodJoint(j);
      continue;
    }
    // While a joint is being edited, cut joints of these kinds that cannot be removed keep what
    // was drawn above but skip the connection mark below.
    if (fDrawObjectType == awtJoint && j->fCutJoint && !j->CanRemoveJoint() && kind >= jkRotat && kind <= jkComm &&
        CanDrawSelected())
      continue;
    if (IsExternalElement(j) && !j->fExtConnectionPoint && !BodiesAssigned(j)) {
      TBody* b1 = j->GetBody1();
      TVector3 p = !b1 || b1 == BaseBody.get() ? j->JointPoint() : Global(b1, j->JointPoint());
      DrawSinglePoint(p, nullptr, kIconExternalJoint, true, kYellowIcon);
    }
  }
  // T-forces at their point on body 2 (body 1 when body 2 is the external body)
  if (bound && ShowAFrcIcons() && fDrawFull)
    for (int32_t i = 0; i < M->AFrcList.Count(); ++i) {
      auto* f = dynamic_cast<TAFrc*>(M->AFrcList[i]);
      if (!f) continue;
      const bool external = f->ActualBody2() == ExternalBody.get();
      TBody* on = external ? f->GetBody1() : f->ActualBody2();
      if (!on) continue;
      TVector3 local;
      // The side number has to agree with the body chosen above, because the point is given in
      // that body's frame: side 1 with body 1, side 2 with body 2.
      f->GetLocalAttachmentPoint(external ? 1 : 2, local);
      TVector3 p = on == BaseBody.get() ? local : Global(on, local);
      DrawSinglePoint(p, f, kIconAFrc, true, kYellowIcon);
    }
  // combination frictions and gearings at their point on body 1
  if (ShowSFrcIcons() && fDrawFull)
    for (int32_t i = 0; i < M->SFrcList.Count(); ++i) {
      auto* f = dynamic_cast<TSpecialFrc*>(M->SFrcList[i]);
      TBody* on = f ? f->GetBody1() : nullptr;
      if (!on) continue;
      const bool combo = dynamic_cast<TComboFriction*>(f->SFrcData.get()) != nullptr;
      // Special forces with any other kind of data have no icon and are passed over.
      if (!combo && !dynamic_cast<TGearingFRC*>(f->SFrcData.get())) continue;
      TVector3 local;
      f->GetLocalAttachmentPoint(1, local);
      TVector3 p = on == BaseBody.get() ? local : Global(on, local);
      DrawSinglePoint(p, f, combo ? kIconComboFriction : kIconGearing, combo, kYellowIcon);
    }
  // special forces: a spring as its linear data, a combination friction by
  // its image, a chain drive with its sprockets
  for (int32_t i = 0; i < M->SFrcList.Count(); ++i) {
    auto* f = dynamic_cast<TSpecialFrc*>(M->SFrcList[i]);
    if (!f || !f->GetBody1()) continue;
    TBasicElement* data = f->SFrcData.get();
    // Asked first: a force that has linear data is drawn through it, and the other kinds are tried
    // only when it has none.
    if (TLFrc* linear = LinearData(f)) {
      if (f->fGoIndex != -1) DrawLinearData(f, linear, selected(f));
      if (ShowLFrcIcons()) DrawElementEndPoint(linear);
    } else if (dynamic_cast<TComboFriction*>(data)) {
      if (f->fGoIndex >= 0) DrawBiLinkElement(*f, selected(f));
    } else if (auto* chain = dynamic_cast<TChainGearFrc*>(data)) {
      if (!f->GetBody1() || !f->ActualBody2() || !chain->Visible) continue;
      // The expressions are evaluated before the two drawing calls, so that chain and circles are
      // drawn from current numbers.
      chain->RefreshNumeric();
      DrawChain(chain);
      DrawGearCircles(f, chain);
    }
  }
  for (int32_t i = 0; i < M->BFrcList.Count(); ++i)
    if (auto* link = dynamic_cast<TBiLinkElement*>(M->BFrcList[i])) DrawBiLinkElement(*link, selected(link));
  // linear forces; their end points unless they draw a second element
  for (int32_t i = 0; i < M->LFrcList.Count(); ++i)
    if (auto* f = dynamic_cast<TLFrc*>(M->LFrcList[i])) {
      DrawBiLinkElement(*f, selected(f));
      if (!f->DrawTwoElements && ShowLFrcIcons()) DrawElementEndPoint(f);
    }
  // the curves of point-on-curve contacts and the tubes of circle-in-cylinder
  // contacts on their body 2
  for (int32_t i = 0; i < M->CFrcList.Count(); ++i) {
    auto* c = dynamic_cast<TContFrc*>(M->CFrcList[i]);
    TBody* b2 = c ? c->ActualBody2() : nullptr;
    if (!b2) continue;
    if (auto* cu = dynamic_cast<TContPointCurve*>(c->CFrcData.get()); cu && cu->Curve && cu->Visible) {
      TQWCurve* curve = cu->Curve;
      // The image is built at the first repaint and then kept with the curve. Later repaints reuse
      // it as long as CurveGO is not cleared.
      if (!curve->CurveGO) curve->CreateGO(true);
      if (auto* go = dynamic_cast<TGraphicObject*>(curve->CurveGO.get()))
        DrawGO(go, b2->Orientation, b2->Position, false, false, c, 1.0);
      // a locked end where the point cannot run off the curve
      DrawCurveLockedEnds(*curve, b2);
    } else if (auto* cc = dynamic_cast<TContCylinderCircle*>(c->CFrcData.get());
               cc && cc->Visible && cc->AxisCurve) {
      if (!cc->AxisCurve->CylinderGO) cc->AxisCurve->CreateCylinderGO(true, cc->nCylinderRadius);
      if (auto* go = dynamic_cast<TGraphicObject*>(cc->AxisCurve->CylinderGO.get()))
        DrawGO(go, b2->Orientation, b2->Position, false, false, c, 1.0);
    }
  }
  for (int32_t i = 0; i < M->AFrcList.Count(); ++i)
    if (auto* link = dynamic_cast<TBiLinkElement*>(M->AFrcList[i])) DrawBiLinkElement(*link, IsCurrent(link));
  // the subsystems' models, each picked as the outermost subsystem
  for (int32_t i = 0; i < M->SubsList.Count(); ++i)
    if (auto* sub = dynamic_cast<TSubsystem*>(M->SubsList[i])) DrawSubsystem(sub, Outer ? Outer : sub);
  if (!bound) return;
  // the CAD gears a gear pair may be dropped on: nothing more
  if (DrawsCadGears()) {
    DrawCadGears();
    return;
  }
  // the points of the bodies (of the current body only, when a body is current)
  if (PointsWanted()) {
    auto* current = dynamic_cast<TBody*>(fDrawObject);
    for (int32_t i = 0; i < M->BodyList.Count(); ++i) {
      TBody* b = M->BodyList[i];
      // With a current body only its own points can be picked. During a component drag the points
      // of all bodies are offered, since any of them may be the place to drop on.
      if (!b || (current && !FCompDragMode && b != current)) continue;
      const std::vector<TQW3DPoint*> oriented = PointList(b->OrientedPoints);
      DrawPoints(b, &oriented, nullptr, true);
      // In this operation only oriented points are drawn, so plain points and vectors cannot be
      // picked by mistake.
      if (fMouseOperation == moGetSC) continue;
      const std::vector<TQW3DPoint*> points = PointList(b->Points), vectors = PointList(b->Vectors);
      DrawPoints(b, &points, nullptr, true);
      DrawPoints(b, &vectors, nullptr, true);
    }
    // Sensors and local frames are left out while points are offered for picking.
    return;
  }
  // the model's sensors and local frames on their bodies, while the model's
  // form asks for them
  if (DrawSensors)
    for (int32_t i = 0; i < M->Sensors.Count(); ++i) DrawBodyFrame(M->Sensors[i]);
  if (DrawLSC)
    for (int32_t i = 0; i < M->LocalSC.Count(); ++i) DrawBodyFrame(M->LocalSC[i]);
}

// Marks the locked ends of an open curve that lies on the body On. A closed curve has no ends and
// gets no marks, whatever its flags say.
void TInpAnimationWindow::DrawCurveLockedEnds(TQWCurve& Curve, TBody* On) {
  if (Curve.IsClosed()) return;
  constexpr TColor kLockedEnd = 0x0000FF;
  if (Curve.LockedLeft) {
    TVector3 p = Global(On, Curve.GetStartPoint());
    DrawSinglePoint(p, nullptr, -1, true, kLockedEnd);
  }
  if (Curve.LockedRight) {
    TVector3 p = Global(On, Curve.GetEndPoint());
    DrawSinglePoint(p, nullptr, -1, true, kLockedEnd);
  }
}

bool TInpAnimationWindow::DrawsCadGears() const { return Model && Model->fDrawCadGear; }

// Returns the same mark for a gear record at every repaint and creates it at the first. The marks
// are held by unique_ptr, so their addresses stay valid when the vector grows. That matters
// because LastObject may still point to a mark from an earlier drawing.
TCadGearMark* TInpAnimationWindow::GearMark(TReadWriteElement* Gear) {
  for (const auto& m : fGearMarks)
    if (m->Gear == Gear) return m.get();
  fGearMarks.push_back(std::make_unique<TCadGearMark>(Gear));
  return fGearMarks.back().get();
}

// Draws a circle for each CAD gear of the model and passes its mark along, so that a pick can be
// led back to the gear record. The gears are asked for anew at each repaint. A record that yields
// no gear, or one without a body, is left out.
void TInpAnimationWindow::DrawCadGears() {
  constexpr TColor kRed = 0x0000FF;
  for (TReadWriteElement* record : CallService(model::Services().CadGearsOfModel, {}, *Model)) {
    TCadGearDrop gear;
    if (!CallService(model::Services().CadGearOfDrop, false, record, gear) || !gear.Body) continue;
    TCadGearMark* mark = GearMark(record);
    mark->fName = gear.Name;
    // the circle on its body, in global coordinates
    TVector3 axis = Mul(gear.Body->Orientation, gear.Axis);
    // A zero vector defines no plane for the circle; the z axis of the body serves instead.
    if (Dot(axis, axis) == 0) axis = Mul(gear.Body->Orientation, TVector3{0, 0, 1});
    DrawCircle(gear.Body->PointToSC0(gear.Centre), axis, gear.Radius, Model, false, mark, kRed, 1);
  }
}

// Draws a sensor as a point, and any other oriented point as a point with a small triad. In both
// cases Point is passed along, so it can be picked. For the base body the pointer is set to null,
// which leaves coordinates and axes untransformed.
void TInpAnimationWindow::DrawBodyFrame(TQW3dOrientedPoint* Point) {
  if (!Point || GetEconomDrawMode()) return;
  constexpr TColor kYellow = 0x00FFFF;
  TBody* on = Point->ParentBody();
  if (on == BaseBody.get()) on = nullptr;
  TVector3 r = Global(on, Point->NumericValue);
  if (typeid(*Point) == typeid(TSensor)) {
    // a sensor is a point, seen through the bodies
    DrawSinglePoint(r, Point, -1, false, kYellow);
    return;
  }
  // a frame: its point and its axes turned with the body
  const TVector3 at = r;
  DrawSinglePoint(r, Point, -1, true, kYellow);
  DrawShortAxesEx(at, on ? v3::Mul(on->Orientation, Point->Orientation) : Point->Orientation, false, true, 1);
}

// The single view of an image: all its elements, the image's own axes, and the vertices and axes
// of the current element. If neither the list's Tag nor the active element gives a valid index,
// nothing is marked as current and the last two parts are dropped.
void TInpAnimationWindow::DrawCurrentGO(TGraphicObject* Go) {
  if (!Go) return;
  // the current element: the list's mark, else the model's active element
  int32_t current = Go->GEList.Tag;
  if (current < 0 || current >= Go->GEList.Count())
    for (int32_t i = 0; i < Go->GEList.Count(); ++i)
      if (fQWSimpleObject && Go->GEList[i] == fQWSimpleObject->fActiveElement) current = i;
  // DrawElemNew is given the place in view units: the model position less the camera translation,
  // divided by the characteristic size. For position (3, 0, 0), translation (1, 0, 0) and size 2
  // this gives (1, 0, 0). DragPlanePoint goes the opposite way.
  const TVector3 at = Scaled(Sub(Go->goPosition(), CameraTranslation), 1.0 / CharactSize());
  for (int32_t i = 0; i < Go->GEList.Count(); ++i) {
    TGraphicElement* e = Go->GEList[i];
    // in the single view each element is picked for itself
    DrawElemNew(*Go, *e, i, current, Go->goOrientation(), at, SelectionMode == smElement ? static_cast<TBasicElement*>(e) : Go,
                1.0);
  }
  DrawShortAxesEx(Go->goPosition(), Go->goOrientation(), false, true, 3);
  // the vertices of the current element: a polygon's vertex list, an
  // imported surface's points while vertices are shown
  if (!GetEconomDrawMode() && current >= 0 && current < Go->GEList.Count())
    if (TGraphicElement* e = Go->GEList[current]) {
      if (e->GetGrElementType() == ge::POLYGON) {
        if (auto* poly = e->Inp<IPolyRec>()) {
          const std::vector<TQW3DPoint*> vertices = PointList(poly->Points);
          DrawPoints(e, &vertices, Go, true);
          // Showing a polygon switches the vertex marks on for the window and leaves them on,
          // whereas an imported surface only obeys the flag.
          fVerticesVisible = true;
        }
      } else if (e->GetGrElementType() == ge::ASC && fVerticesVisible) {
        DrawAscVertices(e, Go);
      }
    }
  // (an element picked for itself gets its axes from DrawElemNew)
  if (SelectionMode != smElement && current >= 0 && current < Go->GEList.Count()) {
    TGraphicElement* e = Go->GEList[current];
    DrawShortAxesEx(Add(Go->goPosition(), Mul(Go->goOrientation(), e->GetPosition())),
                    Mul(Go->goOrientation(), e->GetOrientation()), false, true, 1);
  }
}

void TInpAnimationWindow::DrawAscVertices(TGraphicElement* Element, TGraphicObject* Go) {
  auto* r = Element ? Element->Inp<IASCRec>() : nullptr;
  if (!r || !Go) return;
  // each picked as the vertex token with its running number from 1
  SinglePoint().GO = Go;
  for (size_t k = 0; k < r->Points.size(); ++k) {
    // From inside out: the element's rotation and position first, then those of the image, that is
    // p_g + R_g (p_e + R_e p). Reversing the order would put the points off the surface as soon as
    // either frame is turned.
    TVector3 p = Add(Go->goPosition(),
                     Mul(Go->goOrientation(), Add(Element->GetPosition(), Mul(Element->GetOrientation(), r->Points[k]))));
    SinglePoint().Index = static_cast<int32_t>(k + 1);
    DrawSinglePoint(p, &SinglePoint(), -1, true, kYellowIcon);
  }
}

// Draws the parts that the callback fGetPartSet delivers, each with the position and orientation
// given for it. The shape is the first element of the image found by the part's file name. Parts
// whose image is not in the model or has no elements are skipped.
void TInpAnimationWindow::DrawPartSet() {
  if (!Model || !fGetPartSet) return;
  const std::vector<TPartView> parts = fGetPartSet();
  for (size_t n = 0; n < parts.size(); ++n) {
    const TPartView& part = parts[n];
    const int32_t i = Model->GOIndexByFileName(part.FileName);
    auto* go = i >= 0 ? dynamic_cast<TGraphicObject*>(Model->GOList.GetItem(i)) : nullptr;
    if (!go || go->GEList.Count() == 0) continue;
    const auto index = static_cast<int32_t>(n);
    const TVector3 at = Scaled(Sub(part.r1l, CameraTranslation), 1.0 / CharactSize());
    // The two numbers passed on are equal only for a part flagged as current. For the others the
    // first is -1, which never matches an index counted from 0.
    DrawElemNew(*go, *go->GEList[0], part.Current ? index : -1, index, part.A1l, at, part.Part ? part.Part : go, 1.0);
  }
}

// One complete repaint: clear, draw the model or the current element, add axes and vectors,
// finish, and draw the corner triad. FAutoMouseDetection is off in the meantime, so mouse moves
// that arrive while drawing do no picking. Every way out after that line must switch it on again,
// or hovering stops working.
void TInpAnimationWindow::SingleAWindDraw() {
  // nothing without a model that a wizard edits
  if (NeedObject && (!fQWSimpleObject || !fQWSimpleObject->fWizardForm)) return;
  FAutoMouseDetection = false;
  // In the single view with nothing chosen the picture is cleared and at most the axes are drawn.
  if (!fDrawObject && fDrawObjectType != awtObject && !fDrawFull) {
    GLViewClear();
    if (fDrawMode == dmSimpleDraw) DrawAxes();
    GLFinishDraw();
    FAutoMouseDetection = true;
    return;
  }
  GLViewClear();
  // With awtWFrc no model is drawn; the picture then comes from AdditionalDraw and the vectors
  // below.
  if (fDrawObjectType != awtWFrc) {
    if (fDrawFull) {
      DrawWholeObject();
    } else {
      // The type can be set on its own through SetDrawObjectType, so it need not fit the current
      // element. The casts check the class again, and in a mismatch the cases with a test draw
      // nothing.
      switch (fDrawObjectType) {
        case awtGO:
          if (auto* go = dynamic_cast<TGraphicObject*>(fDrawObject)) DrawCurrentGO(go);
          break;
        case awtBody:
          if (auto* b = dynamic_cast<TBody*>(fDrawObject)) DrawCurrentBody(b);
          break;
        case awtJoint:
          if (auto* joint = dynamic_cast<TJoint*>(fDrawObject)) DrawCurrentJoint(joint);
          break;
        case awt2Bodies: DrawCurrentTwoBodyElement(dynamic_cast<TBiLinkElement*>(fDrawObject)); break;
        case awtObject: DrawWholeObject(); break;
        case awtPartSet:
          if (fGetPartSet) DrawPartSet();
          break;
        case awtSubsystem:
          if (auto* sub = dynamic_cast<TSubsystem*>(fDrawObject)) {
            // the subsystem's bodies where the model places them
            if (Model) Model->CalcSystemPosition(false);
            DrawSubsystem(sub, sub);
          }
          break;
        default: break;
      }
    }
  }
  if (fDrawMode == dmSimpleDraw) DrawAxes();
  AdditionalDraw();
  for (TAVector* v : Vectors) DrawVector(v, nullptr, true);
  GLFinishDraw();
  // the corner triad with the bound model's gravity
  if (Model) DrawStdAxes(Model->nGravity);
  FAutoMouseDetection = true;
}

// Changes the base class's picking in two ways. While CAD gears are drawn, the class filter lets
// only their marks through. In the single view of a body, the point found is corrected because the
// body is drawn at the origin. Without an edited object nothing is picked.
TBasicElement* TInpAnimationWindow::GetNearestObject(int32_t x, int32_t y, TVector3& nearestP, TVector3& aNormal,
                                                     TGrid* grid, bool needNormal) {
  if (!fQWSimpleObject) return nullptr;
  // while the CAD gears are drawn, a gear's circle wins the picking
  struct TKeepClass {
    // Holds a copy of the filter and writes it back in its destructor, so the old filter returns
    // on every way out of the function.
    std::function<bool(TBasicElement*)>& Field;
    std::function<bool(TBasicElement*)> Kept;
    ~TKeepClass() { Field = std::move(Kept); }
  } keep{NearAllClass, NearAllClass};
  if (DrawsCadGears()) NearAllClass = [](TBasicElement* e) { return dynamic_cast<TCadGearMark*>(e) != nullptr; };
  // the point comes in the frame of the object picked (a body: its own frame)
  TBasicElement* obj = TIAnimationWindow::GetNearestObject(x, y, nearestP, aNormal, grid, needNormal);
  // the single view draws the body at the origin: the hit point there is
  // already in the body's frame, not where the body stands in the model
  if (auto* body = dynamic_cast<TBody*>(obj); body && !fDrawFull && fDrawObjectType == awtBody && body == fDrawObject) {
    // The base class has taken the hit for a global point and converted it to the frame of the
    // body at its model position; the forward transformation cancels that. With the body at (5, 0,
    // 0) and a hit at (1, 0, 0), the base returns (-4, 0, 0), and adding the position gives (1, 0,
    // 0) again.
    nearestP = Add(body->Position, Mul(body->Orientation, nearestP));
    if (needNormal) aNormal = Mul(body->Orientation, aNormal);
  }
  return obj;
}

// Names the picked object for the status bar and returns an empty text for null. Vertex token,
// axis markers and points are tested first because they have texts of their own; everything else
// gets its full name from its owner, or its plain name without one. The axis letter is counted up
// from X, so a = 2 gives Y.
std::string TInpAnimationWindow::ObjectText(TBasicElement* Obj) const {
  if (!Obj) return {};
  if (auto* v = dynamic_cast<TSinglePoint*>(Obj)) return GetResText(kMsgPoint) + " " + std::to_string(v->Index);
  for (int a = 1; a <= 3; ++a)
    if (Obj == &AxisMarker(a)) return FormatOneString(GetResText(kMsgAxis), std::string(1, static_cast<char>('X' + a - 1)));
  if (auto* p = dynamic_cast<TQW3DPoint*>(Obj)) {
    std::string parent;
    if (TBody* b = p->ParentBody()) parent = b->GetName();
    return GetResText(kMsgPoint) + " : " + p->GetComments() + " " + parent;
  }
  if (TQWCustomObject* owner = Obj->GetElOwner()) {
    std::string name;
    owner->GetElementFullName(Obj, false, name);
    return name;
  }
  return Obj->GetName();
}

// Handles a mouse move in a fixed order where the first match ends it: a body drag step, a graphic
// element drag step, a camera operation of the base window, a component drag. Only then comes
// plain hovering with its pick, status texts and cursor.
void TInpAnimationWindow::PaintBoxMouseMove(const TShiftState& shift, int32_t x, int32_t y) {
  // DragProcessComputation is set while a drag step is being solved, so a move event that arrives
  // in the middle does not start a second one.
  if (!CanDraw || DragProcessComputation) return;
  if (shift.Ctrl) SetSelectionVisible(false);
  if (x == OldX && y == OldY) return;
  OldX = x;
  OldY = y;
  // a body drag step
  if (fDragBody) {
    TVector3 p;
    if (!DragPlanePoint(x, y, p)) return;
    DragProcessComputation = true;
    // The target is the grabbed point plus the travel of the pointer in the drag plane: a start at
    // (1, 0, 0) and a travel of (0, 2, 0) give (1, 2, 0). The travel is measured from the start of
    // the drag and not from the last step, so rounding errors do not add up.
    const TVector3 target = Add(BodyStartPoint, Sub(p, DragStartPoint));
    bool reached = false;
    if (auto* mbs = dynamic_cast<TQWMBSObject*>(fQWSimpleObject); mbs && mbs->DragBody == fDragBody)
      reached = TAssemblySolver(*mbs).CalcNearestPosition(target);
    // SetPosition moves the body's origin, but it is the grabbed point that has to land on the
    // target. Its offset, turned with the body, is therefore subtracted.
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
  // a graphic element drag step: along the current grid
  if (DragGE) {
    TVector3 p;
    if (!DragPlanePoint(x, y, p)) return;
    // the displacement in the frame of the element's image
    const TGraphicObject* go = DragGE->FGrObjectOwner;
    // The travel is found in global axes while the element's position is given in the image's
    // frame, so it is turned back with the transposed rotation. For an image turned by 90 degrees
    // about z, a travel along global y becomes one along the image's x.
    const TVector3 d = Sub(p, DragStartPoint);
    DragGE->SetPosition(Add(BodyStartPoint, go ? MulT(go->goOrientation(), d) : d));
    DragGE->GetDataGraphElem(true);
    FormPaint();
    return;
  }
  // The flag is off while SingleAWindDraw is at work; such a move is dropped, and the next one
  // picks again.
  if (!FAutoMouseDetection) return;
  if (fRotationMode || fMouseOperation == moShift || fMouseOperation == moZoomInOut || fMouseOperation == moRotate ||
      fZoomByRectangle) {
    TIAnimationWindow::PaintBoxMouseMove(shift, x, y);
    return;
  }
  TBasicElement* obj = nullptr;
  TVector3 point{0, 0, 0}, normal{0, 0, 0};
  // Ctrl together with Shift switches picking off, and the move is then handled as if nothing were
  // under the mouse.
  if (!(shift.Ctrl && shift.Shift)) {
    obj = GetNearestObject(x, y, point, normal, fGrid, FOnGetNormal || fMouseOperation == moSCByNormalAndPoint);
    if (obj) SelectedPoint = point;
  }
  if (FCompDragMode && ComponentDrag()) {
    CompDragMove(shift, obj, point, x, y);
    return;
  }
  // Name and mark change only when another object comes under the mouse, while the coordinates
  // further down follow every move.
  if (obj != LastObject) {
    SetSelectionVisible(false);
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
    // the point a click would take
    if (!fZoomMode && !(shift.Alt && shift.Shift)) HoverMark(obj, x, y);
  }
  if (auto* body = dynamic_cast<TBody*>(obj)) {
    // The picked point is in the body's frame. Without a key it is shown in global coordinates,
    // with Shift as it is, and with Ctrl the body's origin is shown instead. For a body at (1, 0,
    // 0) without rotation, point (0, 2, 0) reads 1 : 2 : 0, or 0 : 2 : 0 with Shift.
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

// Index is 0 for the coordinates and 1 for the name; other values are ignored.
void TInpAnimationWindow::SetStatusPanelText(int32_t Index, const std::string& Text) {
  if (Index >= 0 && Index < 2 && StatusPanel[Index]) StatusPanel[Index]->setText(QStr(Text));
}

// During a component drag the hint goes to the receiver of the dragged element, if it has one, and
// otherwise to the left status panel.
void TInpAnimationWindow::SetOperationHints(const std::string& Hint) {
  TComponentDrag* drag = ComponentDrag();
  if (drag && drag->Element && drag->Element->fonSendInfo)
    drag->Element->fonSendInfo(Hint);
  else if (StatusPanel[0])
    StatusPanel[0]->setText(QStr(Hint));
}

// Global must be in model coordinates; points of a body have to go through PointToSC0 before.
void TInpAnimationWindow::MarkPoint(const TVector3& Global) {
  int32_t x = 0, y = 0;
  PointToMouse(Global, x, y);
  DrawSelection(x, y, 0);
}

// Puts the selection mark on the point that a click would take. Vertices are marked only while a
// body with an image is current and an editor waits for a point. Objects that are neither points
// nor vertices get no mark here.
void TInpAnimationWindow::HoverMark(TBasicElement* Obj, int32_t X, int32_t Y) {
  // the single view of a body draws it at the origin: the mark follows the mouse
  auto* current = dynamic_cast<TBody*>(fDrawObject);
  const bool atMouse = current && SelectionMode == smElement;
  if (auto* p = dynamic_cast<TQW3DPoint*>(Obj)) {
    TBody* body = p->ParentBody();
    if (!body) return;
    if (atMouse)
      DrawSelection(X, Y, 0);
    else
      MarkPoint(body->PointToSC0(p->NumericValue));
  } else if (auto* v = dynamic_cast<TSinglePoint*>(Obj)) {
    if (!current || !current->BodyImage() || !OnSelectPoint) return;
    if (atMouse)
      DrawSelection(X, Y, 0);
    else if (v->GO)
      MarkPoint(current->PointToSC0(v->GO->GetVertex(v->Index)));
  }
}

// Shows where the dragged component would land, without dropping it. A body's point comes first,
// then a gear circle, then a body, and the grid only if none of these is under the mouse. With
// Ctrl or Shift the mark jumps to the nearest point of the body's image or of the grid.
void TInpAnimationWindow::CompDragMove(const TShiftState& Shift, TBasicElement* Obj, const TVector3& Point, int32_t X,
                                       int32_t Y) {
  TComponentDrag* drag = ComponentDrag();
  if (!drag || !drag->Element) return;
  LastObject = Obj;
  if (!drag->Element->OperationHints.empty()) SetOperationHints(drag->Element->OperationHints.front());
  auto* point = dynamic_cast<TQW3DPoint*>(Obj);
  auto* gear = dynamic_cast<TCadGearMark*>(Obj);
  // the mark stays on a point or a gear only
  if (!point && !gear) SetSelectionVisible(false);
  std::string text;
  TVector3 at = Point;
  // Set where the numeric place is to be appended to the text. A body's point does without, since
  // its coordinate expressions are shown already.
  bool withPoint = false;
  TBody* pointBody = point ? point->ParentBody() : nullptr;
  const bool nearest = Shift.Ctrl || Shift.Shift;
  if (pointBody) {
    text = GetResText(kMsgPoint) + " " + pointBody->GetName() + " (" + point->GetCoordExpression(1) + " : " +
           point->GetCoordExpression(2) + " : " + point->GetCoordExpression(3) + " )";
    MarkPoint(pointBody->PointToSC0(point->NumericValue));
  } else if (gear) {
    text = "Gear: " + gear->GetName();
    DrawSelection(X, Y, 0);
    withPoint = true;
  } else if (auto* body = dynamic_cast<TBody*>(Obj)) {
    text = body->GetName();
    // with Ctrl or Shift the nearest point of the body's image
    TVector3 q;
    if (nearest && body->GetNearestPoint(Point, q)) {
      at = q;
      MarkPoint(body->PointToSC0(at));
    }
    withPoint = true;
  } else if (fGrid && fGrid->Intersect) {
    text = GetResText(kMsgGrid);
    at = fGrid->GridPoint;
    if (nearest) {
      GetGridNearestPoint(at);
      MarkPoint(at);
    }
    withPoint = true;
  }
  if (!text.empty() && withPoint) text += PointText(at);
  StatusPanel[1]->setText(QStr(text));
}

// Offers the component first to the object under the mouse and then to the grid. AcceptElement
// decides in each case and may give a reason for refusing; DragEvent then receives the point. As
// long as the element needs further clicks, the drag stays active and the next click comes here
// again.
void TInpAnimationWindow::CompDrop(int32_t X, int32_t Y, const TShiftState& Shift, TBasicElement* Obj, const TVector3& Point) {
  TComponentDrag* drag = ComponentDrag();
  if (!drag || !drag->Element || !drag->Element->fElement) return;
  TDragElement& element = *drag->Element;
  TBasicDragElement& dropped = *element.fElement;
  // The grid point is calculated anew for this click, because what fGrid holds may stem from an
  // earlier mouse position.
  if (fGrid) CalcGridPoint(X, Y, fGrid);
  const bool onGrid = fGrid && fGrid->Intersect;
  TVector3 gridPoint = onGrid ? fGrid->GridPoint : TVector3{0, 0, 0};
  const TVector3 normal = fGrid ? fGrid->Normal : TVector3{0, 0, 1};
  TWizardForm* wizard = fQWSimpleObject ? fQWSimpleObject->fWizardForm : nullptr;
  auto* qwWizard = dynamic_cast<TQWWizardForm*>(wizard);
  // the wizard takes the component when its element is complete
  auto add = [&](int32_t answer) {
    if (answer != 2 || !qwWizard) return;
    TQWMBSObject* model = drag->Model.get();
    // A copy, because the original belongs to the drag, which ends inside AddFromDrop.
    const std::string hint = drag->Hint;
    // the wizard ends the drag, which frees what is left of the component
    qwWizard->AddFromDrop(model, hint);
    EndComponentDrag();
  };
  std::string message;
  TDropObject target;
  // The mark is only this window's token for picking, so the dragged element is given the gear
  // record behind it.
  if (auto* gear = dynamic_cast<TCadGearMark*>(Obj))
    target.Record = gear->Gear;
  else
    target.Element = Obj;
  if (dropped.AcceptElement(target, message)) {
    // The grid point stays in use for targets that are neither a point nor a body, such as a gear.
    // For points and bodies the place is replaced by one in the body's frame.
    TVector3 at = gridPoint;
    if (auto* p = dynamic_cast<TQW3DPoint*>(Obj)) {
      at = p->NumericValue;
    } else if (auto* body = dynamic_cast<TBody*>(Obj)) {
      at = Point;
      TVector3 nearest;
      // Normally the place snaps to the nearest point of the body's image, and Shift projects the
      // result with the grid's normal as well. Ctrl keeps the point exactly where it was hit.
      if (!Shift.Ctrl && body->GetNearestPoint(Point, nearest)) {
        at = nearest;
        if (Shift.Shift) Vec3ProjectToPlane(at, normal);
      }
    }
    add(element.DragEvent({at.x, at.y, at.z}, target, 0));
    return;
  }
  // A body that is refused with a reason ends the drop. Without this return the component could
  // land on the grid behind the body.
  if (dynamic_cast<TBody*>(Obj) && !message.empty()) {
    AppMessageDlg(message, mtError, mbOK);
    return;
  }
  TDropObject grid;
  grid.Grid = onGrid ? fGrid : nullptr;
  if (grid.Grid && dropped.AcceptElement(grid, message)) {
    // The point snaps to the grid unless Ctrl is held.
    if (!Shift.Ctrl) GetGridNearestPoint(gridPoint);
    add(element.DragEvent({gridPoint.x, gridPoint.y, gridPoint.z}, grid, 0));
    return;
  }
  if (fGrid && !message.empty()) AppMessageDlg(message, mtError, mbOK);
}

// Decides what a click means, in a fixed order where the first match ends it: context menu, zoom,
// camera, building of frames and directions, axis markers, component drop, a request for a normal,
// and at last selecting or dragging. A new case has to be placed with this order in mind, since
// whatever stands before it takes the click away.
void TInpAnimationWindow::PaintBoxMouseDown(int32_t button, const TShiftState& shift, int32_t x, int32_t y) {
  MouseDownShift = shift;
  if (button == kRight && !fZoomMode) {
    // Keeps the object from the last mouse move for the menu; the item for a fixed position works
    // on SelectedElement.
    SelectedElement = LastObject;
    auto* body = dynamic_cast<TBody*>(LastObject);
    if (QAction* vis = Action("miBodyvisible")) {
      vis->setVisible(body != nullptr);
      if (body) vis->setText(QStr(GetResText(kMsgBodyVisible) + " \"" + body->GetName() + "\""));
    }
    if (QAction* wired = Action("miBodyWired")) {
      wired->setVisible(body != nullptr);
      if (body) {
        wired->setText(QStr(FormatOneString(GetResText(kMsgBodyWired), "\"" + body->GetName() + "\"")));
        wired->setChecked(body->Wired);
      }
    }
    // popup returns at once, so the items have to be prepared before this line.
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
  // The click picks again instead of relying on the last move. Ctrl with Shift and the camera
  // operations skip this, which leaves obj null.
  if (!(shift.Ctrl && shift.Shift) && fMouseOperation != moShift && fMouseOperation != moZoomInOut &&
      fMouseOperation != moRotate) {
    obj = GetNearestObject(x, y, point, normal, fGrid, withNormal);
    if (obj) SelectedPoint = point;
    LastObject = obj;
  }
  // nothing hit, the middle button or a camera operation: the camera moves
  if (button == kMiddle || (button == kLeft && !obj && !FCompDragMode) || fMouseOperation == moShift ||
      fMouseOperation == moZoomInOut || fMouseOperation == moRotate) {
    TIAnimationWindow::PaintBoxMouseDown(button, shift, x, y);
    return;
  }
  // frames, directions and points built by clicks
  if (fMouseOperation >= moSCByNormalAndPoint && fMouseOperation <= moSCBy4Point) {
    SCBuildingProcess(obj, point, normal);
    return;
  }
  // This range test and the one before it depend on the order in which the mouse operations are
  // declared. A new operation must be put inside the range whose process is to handle it.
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
  if (FCompDragMode && ComponentDrag()) {
    // During a component drag only the left button drops; other clicks that get this far are
    // swallowed.
    if (button == kLeft) CompDrop(x, y, shift, obj, point);
    return;
  }
  if (!obj) return;
  // an editor asked for a point with a direction: a body's face and its
  // normal, a vector, or an oriented point with its third axis; it is asked once
  if (FOnGetNormal) {
    if (fMouseDragBodyMode) return;
    auto deliver = [this](const TVector3& Normal, const TVector3& At, TBasicElement* Owner) {
      // The request is taken out of the field before it is called. A handler that asks for another
      // normal sets the field anew, and clearing it afterwards would lose that request.
      auto f = std::move(FOnGetNormal);
      FOnGetNormal = nullptr;
      f(Normal, At, Owner);
    };
    if (auto* body = dynamic_cast<TBody*>(obj))
      deliver(normal, point, body);
    else if (auto* v = dynamic_cast<TQW3DVector*>(obj))
      deliver(v->Vector, v->NumericValue, v->GetParent());
    else if (auto* o = dynamic_cast<TQW3dOrientedPoint*>(obj))
      deliver(TVector3{o->Orientation(1, 3), o->Orientation(2, 3), o->Orientation(3, 3)}, o->NumericValue,
              o->GetParent());
    return;
  }
  if (SelectionMode == smObject) {
    auto* body = dynamic_cast<TBody*>(obj);
    if (button == kLeft && body && fMouseDragBodyMode) {
      // a body drag starts at the picked point
      DragBodyPoint = point;
      // point is in the body's frame, so it moves along with the body. DragBodyOrigin remembers
      // where the body stood, for CancelOperations and for OnBodyDragEnd, and BodyStartPoint is
      // the grabbed point in global coordinates.
      DragBodyOrigin = body->Position;
      BodyStartPoint = Add(body->Position, Mul(body->Orientation, point));
      SetDragPlane(x, y, BodyStartPoint);
      // If the eye beam does not meet the plane, the drag starts from the grabbed point itself.
      if (!DragPlanePoint(x, y, DragStartPoint)) DragStartPoint = BodyStartPoint;
      body->SetDragStartPoint(point);
      // The copies must be taken before anything moves, because RecordDrag compares the later
      // state with them.
      KeepDragCopies();
      if (auto* mbs = dynamic_cast<TQWMBSObject*>(fQWSimpleObject)) mbs->DragBody = body;
      fDragBody = body;
      if (PaintBox) PaintBox->setCursor(Qt::ClosedHandCursor);
      return;
    }
    // A waiting editor has precedence over activation: points go to OnSelectPoint and places on
    // other objects to OnGetPoint. Only when no editor is selecting elements does a left click
    // activate the object.
    if (button == kLeft && OnSelectPoint && IsPointElement(obj)) {
      Call(OnSelectPoint, obj);
    } else if (button == kLeft && OnGetPoint && !IsPointElement(obj)) {
      Call(OnGetPoint, point, obj);
    } else if (button == kLeft && !OnSelectElement) {
      obj->Activate();
    } else if (OnSelectElement) {
      Call(OnSelectElement, obj);
    }
    return;
  }
  // single view: vertices and points to the editors, a click on anything else
  if (dynamic_cast<TSinglePoint*>(obj)) {
    if (OnSelectPoint) Call(OnSelectPoint, obj);
    return;
  }
  if (button != kLeft) return;
  if (auto* ge = dynamic_cast<TGraphicElement*>(obj)) {
    // in drag mode a graphic element moves along the current grid
    TGraphicObject* go = ge->FGrObjectOwner;
    TVector3 start;
    if (fMouseDragBodyMode && fGrid && go && ge->GetCanDrag() && GEDragPlane(x, y, *ge, start)) {
      // Keeps a copy of the whole image and its text before the move, from which PaintBoxMouseUp
      // makes the undo record. Setting Tag makes the grabbed element the current one of its image.
      fGEDragCopy = TDragCopy();
      if (go) {
        fGEDragCopy.Live = go;
        fGEDragCopy.Copy = MakeElementCopy(go, go->fElOwner);
        fGEDragCopy.Text = ElementText(go);
        go->GEList.Tag = go->GEList.IndexOf(ge);
      }
      DragGE = ge;
      DragStartPoint = start;
      // In this drag BodyStartPoint holds the element's position in the frame of its image, not a
      // global point of a body. The two kinds of drag share the field and never run together.
      BodyStartPoint = ge->GetPosition();
      if (PaintBox) PaintBox->setCursor(Qt::ClosedHandCursor);
    }
    ge->Activate();
    FormPaint();
    return;
  }
  // Unlike in the whole view, one click can call two events here: first the selection, then the
  // point or the place.
  if (OnSelectElement) Call(OnSelectElement, obj);
  if (IsPointElement(obj)) {
    if (OnSelectPoint) Call(OnSelectPoint, obj);
  } else if (OnGetPoint) {
    Call(OnGetPoint, point, obj);
  }
}

// Ends the drag that is running, if any, and turns it into an undo record. The base window handles
// the button first, so camera operations end as usual.
void TInpAnimationWindow::PaintBoxMouseUp(int32_t button, const TShiftState& shift, int32_t x, int32_t y) {
  TIAnimationWindow::PaintBoxMouseUp(button, shift, x, y);
  if (DragGE) {
    TGraphicElement* ge = DragGE;
    // Cleared before the events below are called, so their handlers no longer find a drag in
    // progress.
    DragGE = nullptr;
    if (PaintBox) PaintBox->unsetCursor();
    // one undo step for the move
    TDragCopy copy = std::move(fGEDragCopy);
    fGEDragCopy = TDragCopy();
    TWizardForm* wizard = fQWSimpleObject ? fQWSimpleObject->fWizardForm : nullptr;
    // A click without movement leaves the text as it was and makes no undo record. OnGEMove is
    // called all the same.
    if (wizard && copy.Live && copy.Copy && ElementText(copy.Live) != copy.Text) {
      wizard->AddModifyEvent(meElement, copy.Copy.get(), nullptr);
      wizard->ObjectDataModified(true);
    }
    if (OnGEMove) OnGEMove(ge);
  }
  if (fDragBody) {
    TBody* body = fDragBody;
    fDragBody = nullptr;
    if (auto* mbs = dynamic_cast<TQWMBSObject*>(fQWSimpleObject)) mbs->DragBody = nullptr;
    if (PaintBox) PaintBox->unsetCursor();
    RecordDrag();
    // The handler gets the place where the body stood before the drag; the new one can be read
    // from the body.
    if (OnBodyDragEnd) OnBodyDragEnd(body, DragBodyOrigin);
  }
}

// Copies all bodies and joints of the model, not just the grabbed body, since the solver may move
// others along with it. An element of which no copy can be made is left out of the later
// comparison.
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
  // Taken into a local, so that the member is empty whichever way the function is left.
  std::vector<TDragCopy> copies = std::move(fDragCopies);
  fDragCopies.clear();
  TWizardForm* wizard = fQWSimpleObject ? fQWSimpleObject->fWizardForm : nullptr;
  if (!wizard || !Model) return;
  std::vector<TDragCopy*> changed;
  for (TDragCopy& c : copies)
    if (ElementText(c.Live) != c.Text) changed.push_back(&c);
  if (changed.empty()) return;
  // AddModifyEvent may add no record. Only if the count has grown by exactly one is the last entry
  // taken as the one made here and filled with the changed elements.
  const int32_t before = fQWSimpleObject->UndoList.Count();
  wizard->AddModifyEvent(meList, fQWSimpleObject, nullptr);
  if (fQWSimpleObject->UndoList.Count() != before + 1) return;
  TModifyItem* record = fQWSimpleObject->UndoList.GetItem(fQWSimpleObject->UndoList.Count() - 1);
  // The copies hold the state before the drag, which is what an undo has to bring back.
  for (TDragCopy* c : changed) record->AddToList(meElement, c->Copy.get(), nullptr);
  wizard->ObjectDataModified(true);
}

// Breaks off a body drag and restores the state from its start; without such a drag it does
// nothing. No undo record is made, because RecordDrag is not reached.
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
    // The smaller count keeps the loop within both joints, should their numbers of coordinates
    // differ.
    const int32_t n = std::min(live->GetCoordNumber(true), copy->GetCoordNumber(true));
    for (int32_t k = 0; k < n; ++k) live->SetCoordValue(k, copy->GetCoordValue(k));
  }
  fDragCopies.clear();
  body->CancelNearestPosition();
  // a free body goes back where the drag found it
  body->SetPosition(DragBodyOrigin);
  // Comes after the joint coordinates and the free body's position are restored, because the
  // system is placed from these values.
  if (auto* mbs = dynamic_cast<TQWMBSObject*>(fQWSimpleObject)) mbs->CalcSystemPosition(false);
  if (auto* mbs = dynamic_cast<TQWMBSObject*>(fQWSimpleObject)) mbs->DragBody = nullptr;
  if (PaintBox) PaintBox->unsetCursor();
  FormPaint();
}

void TInpAnimationWindow::FormKeyDown(int key, const TShiftState& shift, bool keypad) {
  TWizardForm* wizard = fQWSimpleObject ? fQWSimpleObject->fWizardForm : nullptr;
  if (key == Qt::Key_Escape) {
    CancelOperations();
    if (FCompDragMode) EndComponentDrag();
    if (wizard && FCompDragMode) wizard->SetMouseMode(0);
  } else if (key == Qt::Key_Delete && wizard) {
    // The wizard expects a Qt key event, so one is made up here, without the modifiers that were
    // held. The key also goes on to the base window below.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    wizard->ObjectViewKeyDown(&press);
  }
  TIAnimationWindow::FormKeyDown(key, shift, keypad);
}

// Lays the drag plane through the grabbed point, at right angles to the eye beam, so that the
// point follows the pointer without moving towards the viewer or away. If the beam has no length,
// the z axis serves as the normal.
void TInpAnimationWindow::SetDragPlane(int32_t X, int32_t Y, const TVector3& Point) {
  TVector3 r0, v0;
  // The pointer's x counts from the paint box, and the left offset of the viewport is added to get
  // the beam; the other drag methods do the same.
  GLView->GetEyeBeam(X + GLView->vpLeft, Y, r0, v0);
  const double n = std::sqrt(Dot(v0, v0));
  if (!fDragGrid) fDragGrid = std::make_unique<TGrid>();
  fDragGrid->Point = Point;
  fDragGrid->Normal = n > 0 ? Scaled(v0, 1.0 / n) : TVector3{0, 0, 1};
}

// Prepares the drag of a graphic element in a plane parallel to the current grid and returns the
// point under the mouse in Start. False means that no drag may begin: there is no grid or no
// image, or the grid is seen too flat.
bool TInpAnimationWindow::GEDragPlane(int32_t X, int32_t Y, const TGraphicElement& Element, TVector3& Start) {
  const TGraphicObject* go = Element.FGrObjectOwner;
  if (!fGrid || !go) return false;
  // the plane of the current grid through the element's origin
  if (!fDragGrid) fDragGrid = std::make_unique<TGrid>();
  fDragGrid->Point = Add(go->goPosition(), Mul(go->goOrientation(), Element.GetPosition()));
  fDragGrid->Normal = fGrid->Normal;
  // a grid seen (nearly) edge-on gives no drag
  TVector3 r0, v0;
  GLView->GetEyeBeam(X + GLView->vpLeft, Y, r0, v0);
  const double v = std::sqrt(Dot(v0, v0)), n = std::sqrt(Dot(fGrid->Normal, fGrid->Normal));
  // The quotient of the dot product and the two lengths is the sine of the angle between beam and
  // plane, so 0.1 refuses angles below about 6 degrees. There a small mouse move would carry the
  // element very far. Vectors of zero length are refused as well.
  if (v == 0 || n == 0 || std::fabs(Dot(v0, fGrid->Normal)) < 0.1 * v * n) return false;
  return DragPlanePoint(X, Y, Start);
}

// Intersects the eye beam with the drag plane by t = n (p - r0) / (n v0). For the plane z = 0 and
// a beam from (0, 0, 10) along (0, 0, -2), t is -10 / -2 = 5 and the point is (0, 0, 0). P is left
// untouched when the result is false.
bool TInpAnimationWindow::DragPlanePoint(int32_t X, int32_t Y, TVector3& P) const {
  if (!fDragGrid) return false;
  TVector3 r0, v0;
  GLView->GetEyeBeam(X + GLView->vpLeft, Y, r0, v0);
  // the eye beam is in view units: back to the model's
  r0 = Add(Scaled(r0, CharactSize()), CameraTranslation);
  const TVector3& n = fDragGrid->Normal;
  // The direction v0 needs no conversion from view units: a different length only changes t, not
  // the point that is hit.
  const double d = Dot(n, v0);
  // A beam parallel to the plane meets it nowhere, and the division below would give a useless or
  // infinite value.
  if (std::fabs(d) < 1e-12) return false;
  const double t = Dot(n, Sub(fDragGrid->Point, r0)) / d;
  P = Add(r0, Scaled(v0, t));
  return true;
}

}  // namespace qw
