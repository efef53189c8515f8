/*
 * Builds the editor for one body of a multibody model and keeps its pages in step with that body:
 * parameters, position, points, oriented points, vectors and CAD parts. SetCurrentData is the hub.
 * It loads the body into the widgets with NewDataInit raised, so that change handlers take the
 * filling for what it is and write nothing back. User edits travel the other way: a handler
 * compares the new value with the body, stores a real difference and then calls
 * SetDataModification. The 3D view belongs to the wizard, so the form installs its callbacks
 * there, swaps them in PageControlChange and takes them off in the destructor. Ticks on the part
 * page stay pending until btnAcceptPartsClick rebuilds the bodies or btnSkipPartsClick puts the
 * ticks back.
 */
#include "input/forms/body_editor.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QSignalBlocker>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QCursor>
#include <QRadioButton>
#include <QSizePolicy>
#include <QStackedLayout>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cad/cad_object.h"
#include "cad/cad_records.h"
#include "foundation/forms/qw_controls.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "foundation/vector3.h"
#include "input/forms/form_util.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/point_editors.h"
#include "input/forms/qw_wizard_form.h"
#include "input/forms/rigid_body_data_editor.h"
#include "model/bodies/body.h"
#include "model/custom_object.h"
#include "model/element_catalogue.h"
#include "model/bodies/points.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/joints/joint_services.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/two_body_element.h"
#include "model/undo.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

// Index into kBfSequences, so 1 starts with "Cardan (1,2,3)". It is one value for all instances of
// the form: a sequence chosen for one body is also used for the next body shown.
int32_t BodyFormAngleSequence = 1;

namespace {

constexpr int32_t kBfMsgPointName = 261, kBfMsgNoPoints = 48020, kBfMsgParameters = 48021, kBfMsgPosition = 48022,
                  kBfMsgPoints = 48023, kBfMsgDOF6 = 48024, kBfMsgDOF0 = 48025, kBfMsgInnerJoint = 48026,
                  kBfMsgAddWithJoint = 48027, kBfMsgPickPoint = 48028, kBfMsgOPoints = 48044, kBfMsgVectors = 48045,
                  kBfMsgAdjusted = 938, kBfMsgCutFixed = 711, kBfMsgCutRemovable = 712, kBfMsgGoTo = 48046,
                  kBfMsgCreateJoint = 48047, kBfMsgImageOf = 48048, kBfMsgCreateImage = 48049, kBfMsgPointExists = 30021,
                  kBfMsgPick2Points = 1187, kBfMsgPickCircle = 1188, kBfMsgPartsChanged = 1408,
                  kBfMsgParts = 48057, kBfMsgAcceptParts = 48058, kBfMsgSkipParts = 48059,
                  kBfMsgGroupChecking = 48060, kBfMsgFirstPart = 48061, kBfMsgSelectAllParts = 48062,
                  kBfMsgSkipAllParts = 48063, kBfMsgAccept = 48064, kBfMsgCancel = 48065,
                  kBfMsgSubAssembly = 48066, kBfMsgPartGO = 48067, kBfMsgSorted = 48068,
                  kBfMsgAssignColor = 48069, kBfMsgLostParts = 48070, kBfMsgPartBody = 48071;
// Degrees per radian, about 57.2958. The body side works in radians and the spin boxes in degrees:
// multiply to show, divide to store. An angle of pi/2 is shown as 90.
constexpr double kBfDeg = 180.0 / std::numbers::pi;

// The position in this table is the sequence number that goes to Mat3ToAngles and Mat3FromAngles,
// since the combo box index is passed on unchanged. Reordering the entries would give the names to
// other sequences.
const char* const kBfSequences[12] = {"Euler (3,1,3)", "Cardan (1,2,3)", "1,3,2", "3,2,1", "3,1,2", "2,1,3",
                                    "2,3,1",         "1,2,1",          "1,3,1", "2,1,2", "2,3,2", "3,2,3"};

// the number in general format with 9 significant digits
std::string BfGeneral9(double v) {
  // The longest results, such as -1.23456789e-308, take 16 characters, so the buffer has ample
  // room. Trailing zeros are dropped: 0.1 + 0.2 gives "0.3", and 1234567890 gives
  // "1.23456789e+09".
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

}  // namespace

// the view's events while this form shows a body: picked points, picked parts
struct TBodyPointPick {
  // A named functor is used instead of a lambda so that target<TBodyPointPick>() can tell whether
  // this kind of handler is already installed. The pointer does not own the form, which is why the
  // destructor must clear the callback.
  TBodyForm* Form;
  void operator()(TBasicElement* P) const { Form->OnSelectPoint(P); }
};
// The counterpart for the part page. PageControlChange installs it when that page comes up and
// removes it when the page is left.
struct TBodyPartPick {
  TBodyForm* Form;
  void operator()(TBasicElement* E) const { Form->PartPicked(E); }
};

// Creates all widgets and connections once and loads no body data; SetCurrentData does the
// loading. Handlers must therefore cope with a form that has no body yet.
TBodyForm::TBodyForm(TWizardForm* Wizard) : TDataListForm(Wizard) {
  setObjectName("BodyForm");
  DataClass = [](TQWCustomObject* model) -> std::unique_ptr<TBasicElement> { return std::make_unique<TBody>(model); };
  StdName = "Body";
  DrawObjectType = awtBody;
  // the plain add makes no own joint: the header offers the body with its joint
  btnAdd->hide();
  btnAddBodyAndJoint = new QToolButton(PanelForName);
  btnAddBodyAndJoint->setObjectName("btnAddBodyAndJoint");
  btnAddBodyAndJoint->setText("+");
  btnAddBodyAndJoint->setAutoRaise(true);
  btnAddBodyAndJoint->setToolTip(ResQ(kBfMsgAddWithJoint));
  // Taking the index of btnCopy puts the new button directly before it. If the panel had another
  // kind of layout, the button would stay a child of the panel without a place in a layout.
  if (auto* row = qobject_cast<QHBoxLayout*>(PanelForName->layout())) row->insertWidget(row->indexOf(btnCopy), btnAddBodyAndJoint);
  connect(btnAddBodyAndJoint, &QToolButton::clicked, this, [this] {
    // The flag is up just for this call. btnAddClick copies it into ShouldAddJoint, which AfterAdd
    // reads to decide whether the new body gets its own joint.
    fAddingWithJoint = true;
    btnAddClick();
    fAddingWithJoint = false;
  });
  SetTabsVisible(false);

  auto* outer = new QVBoxLayout(PanelForData);
  outer->setContentsMargins(0, 0, 0, 0);
  PageControl = new QTabWidget(PanelForData);
  PageControl->setObjectName("PageControl");
  outer->addWidget(PageControl);

  // parameters: the own joint's freedom and the inertial data
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName("TabSheet1");
  auto* p1 = new QVBoxLayout(TabSheet1);
  rgInternalDOF = new QGroupBox(ResQ(kBfMsgInnerJoint), TabSheet1);
  rgInternalDOF->setObjectName("rgInternalDOF");
  auto* rg = new QHBoxLayout(rgInternalDOF);
  rbDOF6 = new QRadioButton(ResQ(kBfMsgDOF6), rgInternalDOF);
  rbDOF6->setObjectName("rbDOF6");
  rbDOF0 = new QRadioButton(ResQ(kBfMsgDOF0), rgInternalDOF);
  rbDOF0->setObjectName("rbDOF0");
  rg->addWidget(rbDOF6);
  rg->addWidget(rbDOF0);
  // hidden without an own joint, the switch keeps its room: the fields below stay in place
  QSizePolicy keep = rgInternalDOF->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  rgInternalDOF->setSizePolicy(keep);
  // clicked reports user action and not setChecked, so the setChecked in SetCurrentData does not
  // come back here as an edit.
  connect(rbDOF6, &QRadioButton::clicked, this, [this] { rgInternalDOFClick(); });
  connect(rbDOF0, &QRadioButton::clicked, this, [this] { rgInternalDOFClick(); });
  auto* dofRow = new QHBoxLayout;
  dofRow->addWidget(rgInternalDOF, 1);
  btnAdjustedJoint = new QToolButton(TabSheet1);
  btnAdjustedJoint->setObjectName("btnAdjustedJoint");
  btnAdjustedJoint->setText("...");
  btnAdjustedJoint->setToolTip(ResQ(kBfMsgGoTo));
  dofRow->addWidget(btnAdjustedJoint);
  p1->addLayout(dofRow);
  connect(btnAdjustedJoint, &QToolButton::clicked, this, [this] { btnAdjustedJointClick(); });
  AdjestedJointPopUp = new QMenu(this);
  AdjestedJointPopUp->setObjectName("AdjestedJointPopUp");
  miCreateJoint = AdjestedJointPopUp->addAction(ResQ(kBfMsgCreateJoint));
  miCreateJoint->setObjectName("miCreateJoint");
  connect(miCreateJoint, &QAction::triggered, this, [this] { AddJoint(2); });
  miGO = AdjestedJointPopUp->addAction(ResQ(kBfMsgImageOf));
  miGO->setObjectName("miGO");
  connect(miGO, &QAction::triggered, this, [this] {
    if (TBody* b = Body(); b && fWizardForm && b->fGoIndex >= 0) fWizardForm->SetSelectedNode(2, b->fGoIndex);
  });
  miCreateGO = AdjestedJointPopUp->addMenu(ResQ(kBfMsgCreateImage));
  miCreateGO->setObjectName("miCreateGO");
  RebuildCreateImageMenu();
  auto sub = [this](const char* name, int32_t caption) {
    QMenu* m = AdjestedJointPopUp->addMenu(ResQ(caption));
    m->setObjectName(name);
    return m;
  };
  // These six sub-menus start empty. RebuildGoToMenus fills them for the current body and hides
  // those that stay empty.
  miJoints = sub("miJoints", 48051);
  miBFrc = sub("miBFrc", 48052);
  miLFrc = sub("miLFrc", 48053);
  miCFrc = sub("miCFrc", 48054);
  miSFrc = sub("miSFrc", 48055);
  miAFrc = sub("miAFrc", 48056);
  // An empty host: SetBodyType puts the panel of the inertial data form into this layout and
  // replaces it when the type changes.
  PanelForBodyData = new QWidget(TabSheet1);
  PanelForBodyData->setObjectName("PanelForBodyData");
  auto* bd = new QVBoxLayout(PanelForBodyData);
  bd->setContentsMargins(0, 0, 0, 0);
  p1->addWidget(PanelForBodyData, 1);
  PageControl->addTab(TabSheet1, ResQ(kBfMsgParameters));

  // position and orientation
  tsPosition = new QWidget;
  tsPosition->setObjectName("tsPosition");
  auto* pos = new QFormLayout(tsPosition);
  auto translation = [this, pos](const char* name, const char* label, int tag) {
    auto* e = new TQwEdit(tsPosition);
    e->setObjectName(name);
    // The axis number, 1 to 3. edTranslExit subtracts 1 from it to get the joint coordinate, so Y
    // with tag 2 writes coordinate 1.
    e->setProperty("Tag", tag);
    e->SetExpressionType(etNumeric);
    auto* l = new QLabel(label, tsPosition);
    l->setObjectName(QString("lb") + label);
    l->setBuddy(e);
    pos->addRow(l, e);
    e->OnEnter = [this](TQwEdit* s) { edExprEnter(s); };
    e->OnExit = [this](TQwEdit* s) { edTranslExit(s); };
    // Enter commits the value while the focus stays in the field. OldTextData is then set to the
    // text as it now stands, so leaving the field later finds no difference and does not commit
    // again. Key is a reference and goes back as 0, so the caller no longer sees an Enter.
    e->OnKeyDown = [this](TQwEdit* s, int& Key, Qt::KeyboardModifiers) {
      if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        edTranslExit(s);
        OldTextData = s->text().toStdString();
        Key = 0;
      }
    };
    return e;
  };
  edTranslX = translation("edTranslX", "X", 1);
  edTranslY = translation("edTranslY", "Y", 2);
  edTranslZ = translation("edTranslZ", "Z", 3);
  cbAngleTypes = new QComboBox(tsPosition);
  cbAngleTypes->setObjectName("cbAngleTypes");
  for (const char* s : kBfSequences) cbAngleTypes->addItem(s);
  pos->addRow(cbAngleTypes);
  // activated is sent for a choice by the user and not for setCurrentIndex, so loading a body does
  // not run the handler.
  connect(cbAngleTypes, &QComboBox::activated, this, [this](int) { cbAngleTypesChange(); });
  auto angle = [this, pos](const char* name) {
    auto* s = new QDoubleSpinBox(tsPosition);
    s->setObjectName(name);
    s->setDecimals(8);
    s->setSingleStep(10);
    s->setRange(-1e6, 1e6);
    BindSpinEdit(s, true);
    pos->addRow(s);
    return s;
  };
  seAngle1 = angle("seAngle1");
  seAngle2 = angle("seAngle2");
  seAngle3 = angle("seAngle3");
  PageControl->addTab(tsPosition, ResQ(kBfMsgPosition));

  // points
  tsPoints = new QWidget;
  tsPoints->setObjectName("tsPoints");
  auto* pts = new QVBoxLayout(tsPoints);
  auto* buttons = new QHBoxLayout;
  auto button = [this, buttons](const char* name, const char* glyph) {
    auto* b = new QToolButton(tsPoints);
    b->setObjectName(name);
    b->setText(glyph);
    b->setAutoRaise(true);
    buttons->addWidget(b);
    return b;
  };
  btnAddPoint = button("btnAddPoint", "+");
  btnCopyPoint = button("btnCopyPoint", "*");
  btnDeletePoint = button("btnDeletePoint", "-");
  btn1Point = button("btn1Point", ".");
  btn2Point = button("btn2Point", ":");
  btnCircleCenter = button("btnCircleCenter", "o");
  // The position in this array is the pick's tag. Picks.Buttons and Picks.Operations are parallel
  // lists in the same order: tag 1 is btn2Point and moPointBy2Points. A new pick button needs its
  // entry at the same place in both.
  const std::pair<QToolButton*, int32_t> picks[3] = {
      {btn1Point, kBfMsgPickPoint}, {btn2Point, kBfMsgPick2Points}, {btnCircleCenter, kBfMsgPickCircle}};
  for (int32_t tag = 0; tag < 3; ++tag) {
    QToolButton* b = picks[tag].first;
    b->setCheckable(true);
    b->setToolTip(ResQ(picks[tag].second));
    b->setProperty("Tag", tag);
    connect(b, &QToolButton::clicked, this, [this, tag] { PickButtonClick(tag); });
    Picks.Buttons.push_back(b);
  }
  Picks.Operations = {moSinglePoint, moPointBy2Points, moPointByCircleCenter};
  buttons->addStretch(1);
  pts->addLayout(buttons);
  connect(btnAddPoint, &QToolButton::clicked, this, [this] { btnAddPointClick(); });
  connect(btnCopyPoint, &QToolButton::clicked, this, [this] { btnCopyPointClick(); });
  connect(btnDeletePoint, &QToolButton::clicked, this, [this] { btnDeletePointClick(); });
  auto* stack = new QStackedLayout;
  // Row 0 serves as the heading in place of the hidden header, so point i of the body is always in
  // row i + 1. The other point methods rely on this shift.
  StringGrid = new QTableWidget(1, 4, tsPoints);
  StringGrid->setObjectName("StringGrid");
  StringGrid->horizontalHeader()->hide();
  StringGrid->verticalHeader()->hide();
  const QString heads[4] = {ResQ(kBfMsgPointName), " X", " Y", " Z"};
  for (int c = 0; c < 4; ++c) {
    auto* it = new QTableWidgetItem(heads[c]);
    // Enabled alone, without the editable and selectable flags, keeps the heading cells from being
    // typed over.
    it->setFlags(Qt::ItemIsEnabled);
    StringGrid->setItem(0, c, it);
  }
  // Column 0 holds the name as plain text; columns 1 to 3 hold coordinate expressions. ExprTypes
  // below follows the same column order.
  ModifiedCell.NumericCols.set(1);
  ModifiedCell.NumericCols.set(2);
  ModifiedCell.NumericCols.set(3);
  ModifiedCell.ExprTypes = {etExprNoType, etAdvancedConst, etAdvancedConst, etAdvancedConst};
  BindConstStringGrid(StringGrid, 1);
  NoDataPanel = new QLabel(ResQ(kBfMsgNoPoints), tsPoints);
  NoDataPanel->setObjectName("NoDataPanel");
  NoDataPanel->setAlignment(Qt::AlignCenter);
  stack->addWidget(StringGrid);
  stack->addWidget(NoDataPanel);
  // Must stay the second item of the page layout, after the button row: RefreshPointGrid finds the
  // stack with itemAt(1).
  pts->addLayout(stack, 1);
  PageControl->addTab(tsPoints, ResQ(kBfMsgPoints));

  // oriented points and vectors: nested list editors on their own pages
  TabSheet3 = new QWidget;
  TabSheet3->setObjectName("TabSheet3");
  auto* op = new QVBoxLayout(TabSheet3);
  op->setContentsMargins(0, 0, 0, 0);
  PanelForOPoints = new QWidget(TabSheet3);
  PanelForOPoints->setObjectName("PanelForOPoints");
  op->addWidget(PanelForOPoints);
  auto* opl = new QVBoxLayout(PanelForOPoints);
  opl->setContentsMargins(0, 0, 0, 0);
  // The nested form lends its PanelData widget to this page, while the form object itself is
  // deleted by hand in the destructor. VectorsForm below is handled the same way.
  OrientedPointsForm = new TOrientedPointsForm(Wizard, this);
  opl->addWidget(OrientedPointsForm->PanelData);
  PageControl->addTab(TabSheet3, ResQ(kBfMsgOPoints));
  tsVectors = new QWidget;
  tsVectors->setObjectName("tsVectors");
  auto* vl = new QVBoxLayout(tsVectors);
  vl->setContentsMargins(0, 0, 0, 0);
  VectorsForm = new TVectorsForm(Wizard, this);
  vl->addWidget(VectorsForm->PanelData);
  PageControl->addTab(tsVectors, ResQ(kBfMsgVectors));

  // the CAD parts of the body: shown for a model read from a CAD text
  tsParts = new QWidget;
  tsParts->setObjectName("tsParts");
  auto* parts = new QVBoxLayout(tsParts);
  auto* partButtons = new QHBoxLayout;
  auto partButton = [this, partButtons](const char* name, const char* glyph, int32_t hint) {
    auto* b = new QToolButton(tsParts);
    b->setObjectName(name);
    b->setText(glyph);
    b->setToolTip(ResQ(hint));
    b->setAutoRaise(true);
    partButtons->addWidget(b);
    return b;
  };
  btnAcceptParts = partButton("btnAcceptParts", "OK", kBfMsgAcceptParts);
  btnSkipParts = partButton("btnSkipParts", "X", kBfMsgSkipParts);
  btnGroupChecking = partButton("btnGroupChecking", "G", kBfMsgGroupChecking);
  btnGroupChecking->setCheckable(true);
  btnGroupChecking->setChecked(true);
  partButtons->addStretch(1);
  parts->addLayout(partButtons);
  connect(btnAcceptParts, &QToolButton::clicked, this, [this] { btnAcceptPartsClick(); });
  connect(btnSkipParts, &QToolButton::clicked, this, [this] { btnSkipPartsClick(); });
  // The flag leads and the button follows it: each click flips fGroupChecking and then sets the
  // button to match. The two must start out equal, otherwise the button would show the opposite
  // state.
  connect(btnGroupChecking, &QToolButton::clicked, this, [this] {
    fGroupChecking = !fGroupChecking;
    btnGroupChecking->setChecked(fGroupChecking);
  });
  clbPartList = new TQWCheckListBox(tsParts);
  clbPartList->setObjectName("clbPartList");
  clbPartList->SetMultiSelect(true);
  clbPartList->setContextMenuPolicy(Qt::CustomContextMenu);
  // Routes the list's key presses through eventFilter, which turns Enter into ticking the selected
  // parts.
  clbPartList->installEventFilter(this);
  parts->addWidget(clbPartList, 1);
  // ListOperation is up while code changes many items at once. Without this test each single
  // SetChecked would rescan the whole list and repaint the view; instead such code calls
  // PartCheckChanged once at its end.
  connect(clbPartList, &QListWidget::itemChanged, this, [this](QListWidgetItem*) {
    if (!ListOperation) PartCheckChanged();
  });
  connect(clbPartList, &QListWidget::itemSelectionChanged, this, [this] {
    if (!ListOperation) PartListClick();
  });
  connect(clbPartList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { puAddPartsPopup(at); });
  puAddParts = new QMenu(this);
  puAddParts->setObjectName("puAddParts");
  auto item = [this](const char* name, int32_t caption) {
    QAction* a = puAddParts->addAction(ResQ(caption));
    a->setObjectName(name);
    return a;
  };
  miFirstPart = item("miFirstPart", kBfMsgFirstPart);
  miSelectAllParts = item("miSelectAllParts", kBfMsgSelectAllParts);
  miSkipAllParts = item("miSkipAllParts", kBfMsgSkipAllParts);
  puAddParts->addSeparator();
  miAcceptParts = item("miAcceptParts", kBfMsgAccept);
  miSkipParts = item("miSkipParts", kBfMsgCancel);
  puAddParts->addSeparator();
  miAllPartsFromSubAssembly = puAddParts->addMenu(ResQ(kBfMsgSubAssembly));
  miAllPartsFromSubAssembly->setObjectName("miAllPartsFromSubAssembly");
  miPartGO = item("miPartGO", kBfMsgPartGO);
  miSorted = item("miSorted", kBfMsgSorted);
  miSorted->setCheckable(true);
  miAssignColor = item("miAssignColor", kBfMsgAssignColor);
  miLostParts = item("miLostParts", kBfMsgLostParts);
  miPartBody = item("miPartBody", kBfMsgPartBody);
  // Brings the first ticked part to the top of the list; ticks and selection stay as they are.
  connect(miFirstPart, &QAction::triggered, this, [this] {
    for (int i = 0; i < clbPartList->count(); ++i)
      if (clbPartList->GetChecked(i)) {
        clbPartList->scrollToItem(clbPartList->item(i), QAbstractItemView::PositionAtTop);
        break;
      }
  });
  connect(miSelectAllParts, &QAction::triggered, this, [this] { SetAllParts(true); });
  connect(miSkipAllParts, &QAction::triggered, this, [this] { SetAllParts(false); });
  connect(miAcceptParts, &QAction::triggered, this, [this] { btnAcceptPartsClick(); });
  connect(miSkipParts, &QAction::triggered, this, [this] { btnSkipPartsClick(); });
  connect(miSorted, &QAction::triggered, this, [this] { miSortedClick(); });
  connect(miAssignColor, &QAction::triggered, this, [this] { miAssignColorClick(); });
  connect(miLostParts, &QAction::triggered, this, [this] { miLostPartsClick(); });
  // iMousePart is the item under the mouse when the menu was opened, noted by puAddPartsPopup. It
  // is -1 when there was none; ItemPart then returns null and nothing happens.
  connect(miPartGO, &QAction::triggered, this, [this] {
    TQWCADObject* m = CadModel();
    auto* part = dynamic_cast<TPart*>(ItemPart(iMousePart));
    auto* w = dynamic_cast<TQWWizardForm*>(fWizardForm);
    if (!m || !part || !w) return;
    const int32_t go = m->GOIndexByFileName(part->FileName);
    if (go >= 0) w->SetSelectedNode(w->TabIndexOfKind(2), go);
  });
  // Goes to the body that holds the part, unless no body holds it or it is the one already shown.
  connect(miPartBody, &QAction::triggered, this, [this] {
    TQWCADObject* m = CadModel();
    auto* w = dynamic_cast<TQWWizardForm*>(fWizardForm);
    TBody* other = m ? m->GetBodyForPart(ItemPart(iMousePart)) : nullptr;
    if (other && other != Body() && w) w->SetSelectedNode(w->TabIndexOfKind(3), m->BodyList.IndexOf(other));
  });
  PageControl->addTab(tsParts, ResQ(kBfMsgParts));
  // Hidden until FillPartList finds a model with CAD parts.
  PageControl->setTabVisible(PageControl->indexOf(tsParts), false);
  // Connected last on purpose. A QTabWidget sends currentChanged when its first tab is added, and
  // PageControlChange would then run before tsParts and the part list exist.
  connect(PageControl, &QTabWidget::currentChanged, this, [this](int) { PageControlChange(); });
}

// The order matters: first the running pick ends, then pending part changes are settled while all
// widgets still work, then the nested forms go, and last the view's callbacks are cleared.
TBodyForm::~TBodyForm() {
  // a pick that runs must not reach this form any more
  if (fWizardForm && Picks.Tag >= 0) Picks.End(fWizardForm->InputWindow());
  // Accepting the changes reloads the body into this form and uses the part list and the nested
  // forms, so it cannot wait until those are deleted.
  AskPendingParts();
  // the embedded form's panel lives in ours: that form goes first
  delete BodyDataForm;
  BodyDataForm = nullptr;
  delete OrientedPointsForm;
  OrientedPointsForm = nullptr;
  delete VectorsForm;
  VectorsForm = nullptr;
  if (fWizardForm)
    if (TInpAnimationWindow* w = fWizardForm->InputWindow()) {
      // The callbacks hold a pointer to this form and the window does not go with it, so a call
      // left behind would reach a deleted object.
      w->OnSelectPoint = nullptr;
      w->OnGetPoint = nullptr;
      // Set by PageControlChange for the part page alone, so it tells whether the view still draws
      // this form's parts. The draw type is put back only if nobody has changed it since.
      if (w->fGetPartSet) {
        w->fGetPartSet = nullptr;
        w->OnSelectElement = nullptr;
        if (w->fDrawObjectType == awtPartSet) w->SetDrawObjectType(awtBody);
      }
    }
}

// Null when nothing is shown or the element is not a body; callers test for it.
TBody* TBodyForm::Body() const { return dynamic_cast<TBody*>(fData); }

// The joint the body itself holds, as opposed to joints of the model's JointList that merely
// attach to it. Null when the body has none or holds something that is not a TJoint.
TJoint* TBodyForm::OwnJoint() const {
  TBody* b = Body();
  return b ? dynamic_cast<TJoint*>(b->BodyJoint.get()) : nullptr;
}

// Loads E into all pages. What belongs to the previous body is settled first, while fData still
// points to it; the base class call then switches fData, and the widgets are filled under
// NewDataInit. A null E, or one that is not a body, ends the work after the base class call.
void TBodyForm::SetCurrentData(TBasicElement* E) {
  // part changes of the body shown so far are accepted or cancelled first
  if (E != fData && !GroupCheckList.empty()) {
    // Works on the body still in fData, so it has to run before the base class switches to E.
    AskPendingParts();
    // a body that the change took away is not shown: the body that took its parts is
    if (E && FDataList && FDataList.IndexOf(E) < 0) E = fData;
    // E may have been replaced by the old body just above, and a rebuild may have shifted the
    // list, so the wizard's tree is set to the body that will really be shown.
    if (auto* w = dynamic_cast<TQWWizardForm*>(fWizardForm); w && FDataList)
      w->SetSelectedNodeQuiet(w->TabIndexOfKind(3), FDataList.IndexOf(E));
  }
  // a pick for the body shown so far ends with it
  if (E != fData) {
    // Picks add their result to the current body. One that ran on would put its point into the
    // body shown next.
    Picks.End(fWizardForm ? fWizardForm->InputWindow() : nullptr);
    OrientedPointsForm->EndPick();
    VectorsForm->EndPick();
  }
  TDataListForm::SetCurrentData(E);
  TBody* b = Body();
  TJoint* j = OwnJoint();
  if (!b) return;
  // The earlier value is kept and put back instead of false, so a caller that has already raised
  // the flag does not lose it.
  const bool old = NewDataInit;
  NewDataInit = true;
  // The own joint follows the body's name; a renamed body passes its new name on when it is loaded
  // here.
  if (j) j->SetName(b->GetName());
  const int32_t coords = j ? j->GetCoordNumber(true) : 0;
  // Position and angles are shown with no own joint or with all six coordinates. An own joint with
  // 0 coordinates hides the page.
  PageControl->setTabVisible(PageControl->indexOf(tsPosition), !j || coords == 6);
  FillPartList();
  RefreshPointGrid();
  if (fWizardForm)
    if (TInpAnimationWindow* w = fWizardForm->InputWindow())
      if (!w->OnSelectPoint.target<TBodyPointPick>()) w->OnSelectPoint = TBodyPointPick{this};

  // position and orientation
  edTranslX->setText(QStr(BfGeneral9(b->Position(1))));
  edTranslY->setText(QStr(BfGeneral9(b->Position(2))));
  edTranslZ->setText(QStr(BfGeneral9(b->Position(3))));
  cbAngleTypes->setCurrentIndex(BodyFormAngleSequence);
  FillAngles();
  // Values can be typed only if there is an own joint that has freedom and is not cut. A body
  // without an own joint shows its position page read-only, because there is no joint coordinate
  // to write to.
  const bool editable = j && coords >= 1 && !j->GetCutJoint();
  for (TQwEdit* e : {edTranslX, edTranslY, edTranslZ}) e->setReadOnly(!editable);
  for (QDoubleSpinBox* s : {seAngle1, seAngle2, seAngle3}) s->setReadOnly(!editable);
  // The switch is hidden without an own joint, and also when that joint is cut and still has its
  // six coordinates.
  rgInternalDOF->setVisible(j && (!j->GetCutJoint() || coords != 6));
  rgInternalDOF->setEnabled(b->CanDelete);
  (coords > 0 ? rbDOF6 : rbDOF0)->setChecked(true);

  // The go-to menus hold list indices and labels of the previous body, so they are made anew here.
  RebuildGoToMenus();

  // the inertial data
  SetBodyType(0);
  if (BodyDataForm) BodyDataForm->ReplaceCurrentData(b->BodyData.get());
  OrientedPointsForm->ReplaceData(TEditList::Of(b->OrientedPoints));
  VectorsForm->ReplaceData(TEditList::Of(b->Vectors));
  NewDataInit = old;
  // Comes after the loading, and before PageControlChange: the view draws from SelectedPartList,
  // which must already belong to the new body.
  RefreshSelectedParts();
  PageControlChange();
}

// Makes sure the body has inertial data and that the matching editor is embedded. During loading
// NewDataInit is up, so existing data is kept and bdGeneral is set only where BodyData is missing;
// outside loading, index 0 sets bdGeneral each time.
void TBodyForm::SetBodyType(int32_t Index) {
  TBody* b = Body();
  if (b && !NewDataInit && Index == 0) b->SetBodyType(bdGeneral);
  if (b && Index == 0 && !b->BodyData) b->SetBodyType(bdGeneral);
  // The old editor goes as soon as the type differs. Index 0 is the one type that gets an editor
  // here, so another index leaves the panel empty.
  if (Index != OldType) {
    delete BodyDataForm;
    BodyDataForm = nullptr;
  }
  OldType = Index;
  if (Index == 0 && !BodyDataForm) {
    BodyDataForm = new TRigidBodyForm(fWizardForm, this);
    PanelForBodyData->layout()->addWidget(BodyDataForm->PanelData);
  }
}

// Works in two passes: first it labels the joints attached to the body, then it fills one sub-menu
// per kind of element, taking the joint labels from the first pass. Without a body or a model of
// type TQWMBSObject, the menus end up empty and hidden.
void TBodyForm::RebuildGoToMenus() {
  TBody* b = Body();
  auto* m = b ? dynamic_cast<TQWMBSObject*>(b->fElOwner) : nullptr;
  bJointList.clear();
  // An element counts as attached when the body is at either end. The second end is compared
  // through ActualBody2, the first through GetBody1.
  auto attached = [b](TBasicElement* e) {
    auto* l = dynamic_cast<TBiLinkElement*>(e);
    return l && (l->GetBody1() == b || l->ActualBody2() == b);
  };
  if (m)
    for (TBasicElement* e : m->JointList) {
      if (!attached(e)) continue;
      auto* j = dynamic_cast<TJoint*>(e);
      std::string text = e->GetName();
      // The test for AdjustedJoint comes first, so that joint keeps its "(<-" label even if it is
      // also cut. A cut joint is labelled removable or fixed, and what remains gets the arrow
      // behind the word.
      if (e == b->AdjustedJoint)
        text += " (<-" + GetResText(kBfMsgAdjusted) + ")";
      else if (j && j->GetCutJoint())
        text += " (" + GetResText(j->CanRemoveJoint() ? kBfMsgCutRemovable : kBfMsgCutFixed) + ")";
      else
        text += " (" + GetResText(kBfMsgAdjusted) + "->)";
      bJointList.emplace_back(text, e);
    }
  // the sub-menus in the order joints, bipolar, special, vector, contact, linear forces
  struct TKindMenu {
    QMenu* menu;
    TOOList<TBasicElement>* list;
    int32_t kind;  // the wizard's tab kind
  };
  const TKindMenu menus[] = {{miJoints, m ? &m->JointList : nullptr, 4}, {miBFrc, m ? &m->BFrcList : nullptr, 5},
                             {miSFrc, m ? &m->SFrcList : nullptr, 10},   {miAFrc, m ? &m->AFrcList : nullptr, 9},
                             {miCFrc, m ? &m->CFrcList : nullptr, 8},    {miLFrc, m ? &m->LFrcList : nullptr, 7}};
  for (const TKindMenu& k : menus) {
    k.menu->clear();
    if (k.list)
      for (int32_t i = 0; i < k.list->Count(); ++i) {
        TBasicElement* e = (*k.list)[i];
        if (!attached(e)) continue;
        std::string text = e->GetName();
        // Swaps the plain name for the joint label. bJointList holds joints only, so force
        // elements keep their names.
        for (const auto& [t, j] : bJointList)
          if (j == e) text = t;
        QAction* a = k.menu->addAction(QStr(text));
        const int32_t kind = k.kind;
        // i is the element's index in the model's list, not its place in the menu. If elements 0
        // and 3 are attached, the second item selects node 3. The index is right only while the
        // list is unchanged, which is why the menu is rebuilt before it opens.
        connect(a, &QAction::triggered, this, [this, kind, i] {
          if (auto* w = dynamic_cast<TQWWizardForm*>(fWizardForm)) w->SetSelectedNode(w->TabIndexOfKind(kind), i);
        });
      }
    k.menu->menuAction()->setVisible(!k.menu->isEmpty());
  }
}

// Rebuilds the menu for the present state of the body and opens it at the mouse. Creating a joint
// is offered while the body is not in the tree; going to the image and creating one exclude each
// other, depending on whether fGoIndex is set.
void TBodyForm::btnAdjustedJointClick() {
  TBody* b = Body();
  if (!b) return;
  miCreateJoint->setVisible(!b->InTree());
  miGO->setVisible(b->fGoIndex >= 0);
  miCreateGO->menuAction()->setVisible(b->fGoIndex < 0);
  RebuildCreateImageMenu();
  RebuildGoToMenus();
  AdjestedJointPopUp->popup(QCursor::pos());
}

void TBodyForm::RebuildCreateImageMenu() {
  // one item per kind of graphic element; the item's position is the kind
  miCreateGO->clear();
  const std::vector<TElementTypeItem> kinds = ElementTypeList(etGO);
  for (size_t i = 0; i < kinds.size(); ++i) {
    const int32_t kind = static_cast<int32_t>(i);
    QAction* a = miCreateGO->addAction(QStr(kinds[i].Text));
    a->setData(kind);
    // BodyDataForm is looked up at the click and not captured, because SetBodyType may have
    // deleted and remade it since the menu was built.
    connect(a, &QAction::triggered, this, [this, kind] {
      if (auto* rf = dynamic_cast<TRigidBodyForm*>(BodyDataForm)) rf->AddGo(kind);
    });
  }
}

// Adds a joint between BaseBody and the current body to the model. The undo event is recorded by
// hand, with SetCancelModified raised around the SetDataModification call that follows.
void TBodyForm::AddJoint(int32_t Tag) {
  TBody* b = Body();
  auto* m = b ? dynamic_cast<TQWMBSObject*>(b->fElOwner) : nullptr;
  if (!m) return;
  auto j = std::make_unique<TJoint>(m);
  j->SetElementType(Tag);
  j->SetBody1(BaseBody.get());
  j->SetBody2(b);
  j->SetName("j" + b->GetName());
  const std::string name = j->GetName();
  // Name and plain pointer are taken before the move, since ownership then passes to JointList and
  // j is empty. The pointer stays usable because the list holds the joint.
  TJoint* raw = j.get();
  m->JointList.Add(std::move(j));
  if (fWizardForm) fWizardForm->AddModifyEvent(meAdd, raw, nullptr);
  SetCancelModified(true);
  SetDataModification(true);
  SetCancelModified(false);
  // The model first hears of the new joint and then computes positions from it. The wizard's node
  // and the menus follow last, when the joint is in place.
  m->OnJointListChanged(false, true);
  m->CalcSystemPosition(false);
  if (auto* w = dynamic_cast<TQWWizardForm*>(fWizardForm)) w->AddQWNode(w->TabIndexOfKind(4), name);
  RebuildGoToMenus();
}

// Index -1 stands for a new body with its joint, the same as the "+" button; other values do
// nothing.
void TBodyForm::SetElementTypeByIndex(int32_t Index) {
  if (Index != -1) return;
  fAddingWithJoint = true;
  btnAddClick();
  fAddingWithJoint = false;
}

// ShouldAddJoint is up only while the base class adds the element. It takes its value from
// fAddingWithJoint, so a plain add leaves the body without an own joint.
void TBodyForm::btnAddClick() {
  ShouldAddJoint = fAddingWithJoint;
  TDataListForm::btnAddClick();
  ShouldAddJoint = false;
}

// Unlike a plain add, a copy always asks for an own joint.
void TBodyForm::btnCopyClick() {
  ShouldAddJoint = true;
  TDataListForm::btnCopyClick();
  ShouldAddJoint = false;
}

// Relies on the new body being the last in the list.
void TBodyForm::AfterAdd() {
  if (!ShouldAddJoint || !FDataList || FDataList.Count() == 0) return;
  if (auto* b = dynamic_cast<TBody*>(FDataList.Item(FDataList.Count() - 1))) b->CreateBodyJoint();
}

// Switches all six freedoms of the own joint together. Transformations already in the wanted state
// are skipped, and if none differs the model is not marked as modified.
void TBodyForm::rgInternalDOFClick() {
  TJoint* j = OwnJoint();
  if (NewDataInit || !j) return;
  TGeneralizedJoint* g = j->GeneralData();
  if (!g) return;
  const bool free = rbDOF6->isChecked();
  bool changed = false;
  for (int32_t i = 0; i < 6; ++i)
    if (TET* et = g->GetVariableET(i); et && et->GetEnabled() != free) {
      et->SetEnabled(free);
      changed = true;
    }
  if (!changed) return;
  // Derived from what is enabled after the switch: 10000 if at least one freedom is on, 0 if none
  // is. Since all present transformations get the same state, this in effect follows the chosen
  // button.
  j->UserWeight = g->ETEnabledVariableCount() > 0 ? 10000.0 : 0.0;
  MarkElementModified();
  SetDataModification(true);
}

// Commits a typed coordinate to the own joint and then moves the body by it. Called on leaving the
// field and on Enter; read-only cases, such as a cut joint, return without a change.
void TBodyForm::edTranslExit(TQwEdit* Edit) {
  if (NewDataInit || !fData) return;
  // Checks the text and sets InputError on bad input, so that flag has to be tested before the
  // text is used.
  ExprExit(Edit, etNumeric, true);
  if (InputError) return;
  const std::string text = Edit->text().toStdString();
  TBody* b = Body();
  TJoint* j = OwnJoint();
  // The text comparison catches a field that was merely visited. The comparison of numbers below
  // catches a new spelling: with 1 stored, typing 1.0 is a different text but equals Coord0, so
  // nothing is marked as modified.
  if (text == OldTextData || !b || !j || j->GetCutJoint()) return;
  const int k = Edit->property("Tag").toInt();
  double v = 0;
  if (!TryStrToFloat(Trim(text), v)) return;
  TGeneralizedJoint* g = j->GeneralData();
  TET* et = g ? g->GetVariableET(k - 1) : nullptr;
  if (!et || et->Coord0() == v) return;
  // Coordinate first, placement second: PlaceByBodyJoint works from the joint, so the other way
  // round would place the body by the old value.
  SetBodyJointCoordinate(*b, k - 1, v);
  PlaceByBodyJoint(*b);
  OldTextData = text;
  SetDataModification(true);
}

// Shows the orientation as three angles in the current sequence, or zeros without a body.
// NewDataInit keeps SpinEditChanged quiet; without it, the first setValue would combine a new
// angle with two old ones and write that orientation to the body.
void TBodyForm::FillAngles() {
  TBody* b = Body();
  double a[3] = {0, 0, 0};
  if (b) Mat3ToAngles(b->Orientation, BodyFormAngleSequence, a[0], a[1], a[2]);
  const bool old = NewDataInit;
  NewDataInit = true;
  seAngle1->setValue(a[0] * kBfDeg);
  seAngle2->setValue(a[1] * kBfDeg);
  seAngle3->setValue(a[2] * kBfDeg);
  NewDataInit = old;
}

// Changes only how the orientation is expressed. The body keeps its matrix and is not marked as
// modified.
void TBodyForm::cbAngleTypesChange() {
  BodyFormAngleSequence = cbAngleTypes->currentIndex();
  FillAngles();
}

// Builds the matrix from all three boxes whichever one changed, since a single angle has no
// meaning without the other two and the sequence.
void TBodyForm::SpinEditChanged(QAbstractSpinBox* Spin) {
  TBody* b = Body();
  if (NewDataInit || !b || !OwnJoint()) return;
  if (Spin != seAngle1 && Spin != seAngle2 && Spin != seAngle3) return;
  TMatrix3 m;
  Mat3FromAngles(m, BodyFormAngleSequence, 0, seAngle1->value() / kBfDeg, seAngle2->value() / kBfDeg,
                 seAngle3->value() / kBfDeg);
  // an unchanged orientation is no change
  double diff = 0;
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) diff = std::max(diff, std::fabs(m(r, c) - b->Orientation(r, c)));
  // The limit is for the largest difference of a matrix element. Turning by one degree about an
  // axis changes an element by about 0.0175, far above it, while rounding noise around 1e-16 stays
  // far below.
  if (diff < 1e-12) return;
  b->SetOrientation(m);
  SetDataModification(true);
}

// ---- points ----

void TBodyForm::RefreshPointGrid() {
  // Both flags stay up until the method returns. RefreshProcess makes ApplyConstSTringGridData
  // ignore the half-filled grid; otherwise old cell texts could be written into points they do not
  // belong to.
  const forms::TFlagGuard refreshing(RefreshProcess);
  const forms::TFlagGuard quiet(NewDataInit);
  TBody* b = Body();
  const int n = b ? b->Points.Count() : 0;
  btnCopyPoint->setEnabled(n > 0);
  btnDeletePoint->setEnabled(n > 0);
  // Depends on the stack being the second item of the page's layout, after the buttons, as the
  // constructor sets it up.
  auto* stack = static_cast<QStackedLayout*>(StringGrid->parentWidget()->layout()->itemAt(1)->layout());
  StringGrid->setRowCount(n + 1);
  for (int i = 0; i < n; ++i) {
    TQW3DPoint* p = b->Points[i];
    // The table owns the items given to it and deletes the one it held in that cell, so nothing
    // has to be freed here.
    StringGrid->setItem(i + 1, 0, new QTableWidgetItem(QStr(p->GetName())));
    for (int c = 1; c <= 3; ++c) StringGrid->setItem(i + 1, c, new QTableWidgetItem(QStr(p->GetCoordExpression(c))));
  }
  if (stack) stack->setCurrentWidget(n > 0 ? static_cast<QWidget*>(StringGrid) : NoDataPanel);
}

// Brings all three point pages up to date after points were removed. The nested lists are reloaded
// only if their count differs from the body's or they have no list yet, which keeps their current
// selection when nothing changed.
void TBodyForm::RefreshPointSets() {
  TBody* b = Body();
  if (!b) return;
  if (OrientedPointsForm->FDataList.Count() != b->OrientedPoints.Count() || !OrientedPointsForm->FDataList)
    OrientedPointsForm->ReplaceData(TEditList::Of(b->OrientedPoints));
  if (VectorsForm->FDataList.Count() != b->Vectors.Count() || !VectorsForm->FDataList)
    VectorsForm->ReplaceData(TEditList::Of(b->Vectors));
  RefreshPointGrid();
}

// Carries grid edits into the points, cell by cell. Texts are compared after trimming, so added
// blanks are no edit, and SetDataModification is called once for the whole grid.
void TBodyForm::ApplyConstSTringGridData(QTableWidget* Grid) {
  TDataListForm::ApplyConstSTringGridData(Grid);
  TBody* b = Body();
  // an undo puts back the body before the grid shows it: the grid's old texts are no edit
  if (RefreshProcess || !b || Grid != StringGrid || (fDataOwner && fDataOwner->UnDoProcess)) return;
  bool changed = false;
  // The second condition guards against a grid that has fewer rows than the body has points, which
  // would otherwise read beyond the table.
  for (int i = 0; i < b->Points.Count() && i + 1 < Grid->rowCount(); ++i) {
    TQW3DPoint* p = b->Points[i];
    for (int c = 1; c <= 3; ++c) {
      QTableWidgetItem* it = Grid->item(i + 1, c);
      const std::string t = Trim(it ? it->text().toStdString() : std::string());
      if (t != Trim(p->GetCoordExpression(c))) {
        p->SetCoordExpression(c, t);
        changed = true;
      }
    }
    QTableWidgetItem* it = Grid->item(i + 1, 0);
    const std::string name = Trim(it ? it->text().toStdString() : std::string());
    // An emptied name is ignored and the point keeps the name it had.
    if (!name.empty() && name != p->GetName()) {
      p->SetName(name);
      changed = true;
    }
  }
  if (changed) SetDataModification(true);
}

// Takes over a new point, gives it a unique name, adds it and selects its row. The add, copy and
// pick commands all end here, so naming and the modification mark are in one place.
void TBodyForm::AppendPoint(std::unique_ptr<TQW3DPoint> P) {
  TBody* b = Body();
  if (!b || !P) return;
  P->SetParent(b);
  // the standard name with the first free number
  if (P->GetName().empty() || b->GetPointByName(P->GetName())) {
    // Starts after the present count: with three points it tries Point4 and, if that name is
    // taken, Point5. A body holds finitely many points, so a free number is always found.
    for (int k = b->Points.Count() + 1;; ++k) {
      const std::string name = "Point" + IntToStr(k);
      if (!b->GetPointByName(name)) {
        P->SetName(name);
        break;
      }
    }
  }
  b->Points.Add(std::move(P));
  RefreshPointGrid();
  // After the add the count equals the new point's row, because row 0 is the heading: the third
  // point is in row 3.
  StringGrid->setCurrentCell(b->Points.Count(), 0);
  SetDataModification(true);
}

void TBodyForm::btnAddPointClick() {
  TBody* b = Body();
  if (!b) return;
  auto p = std::make_unique<TQW3DPoint>(b->fElOwner);
  for (int c = 1; c <= 3; ++c) p->SetCoordExpression(c, "0");
  AppendPoint(std::move(p));
}

void TBodyForm::btnCopyPointClick() {
  TBody* b = Body();
  const int row = StringGrid->currentRow();
  if (!b || row < 1 || row > b->Points.Count()) return;
  TQW3DPoint* src = b->Points[row - 1];
  auto p = std::make_unique<TQW3DPoint>(b->fElOwner);
  // Copies the expressions and not their values, so a coordinate given by a parameter still
  // depends on it in the copy.
  for (int c = 1; c <= 3; ++c) p->SetCoordExpression(c, src->GetCoordExpression(c));
  AppendPoint(std::move(p));
}

void TBodyForm::btnDeletePointClick() {
  TBody* b = Body();
  const int row = StringGrid->currentRow();
  // Row 0 is the heading and an empty selection gives -1; neither is a point.
  if (!b || row < 1 || row > b->Points.Count()) {
    QApplication::beep();
    return;
  }
  b->Points.Delete(row - 1);
  RefreshPointGrid();
  SetDataModification(true);
}

// Shows the element picked in the 3D view on the page that lists it. Elements are compared by
// pointer, so one that belongs to another body matches nothing and leaves the page as it is.
void TBodyForm::OnSelectPoint(TBasicElement* E) {
  TBody* b = Body();
  if (!b || !E) return;
  for (int i = 0; i < b->Points.Count(); ++i)
    if (b->Points[i] == E) {
      PageControl->setCurrentWidget(tsPoints);
      StringGrid->setCurrentCell(i + 1, 0);
      return;
    }
  for (int i = 0; i < b->OrientedPoints.Count(); ++i)
    if (b->OrientedPoints[i] == E) {
      PageControl->setCurrentWidget(TabSheet3);
      OrientedPointsForm->ReplaceCurrentData(E);
      return;
    }
  for (int i = 0; i < b->Vectors.Count(); ++i)
    if (b->Vectors[i] == E) {
      PageControl->setCurrentWidget(tsVectors);
      VectorsForm->ReplaceCurrentData(E);
      return;
    }
}

// Picks runs the button states and the view's mode; the callback given here installs the receiver
// of the result. The first vector passed to the receiver is not needed for a point and is ignored.
void TBodyForm::PickButtonClick(int32_t Tag) {
  Picks.Click(fWizardForm ? fWizardForm->InputWindow() : nullptr, Tag, [this](TInpAnimationWindow& View) {
    View.SetOnGetNormal([this](const TVector3&, const TVector3& At, TBasicElement* Picked) { PointPicked(At, Picked); });
  });
}

void TBodyForm::PointPicked(const TVector3& P, TBasicElement* Picked) {
  // a one-shot pick: the buttons come up with the first point
  Picks.End(fWizardForm ? fWizardForm->InputWindow() : nullptr);
  // a point picked on another body would be in that body's frame
  if (TPickButtons::OnBody(Picked, Body())) AddPickedPoint(P);
}

// Adds a picked position as a new point. If the body already has a point there, Yes removes the
// equal ones first, No adds the new one beside them, and Cancel leaves everything as it was.
void TBodyForm::AddPickedPoint(const TVector3& P) {
  TBody* b = Body();
  if (!b) return;
  if (b->PointExists(P)) {
    const int32_t r = AppMessageDlg(GetResText(kBfMsgPointExists), mtConfirmation, mbYes | mbNo | mbCancel);
    if (r == mrCancel) return;
    if (r == mrYes) {
      b->RemoveEqualPoints(P);
      // Goes through all point pages, not just the grid, since the removal may have changed the
      // other lists too.
      RefreshPointSets();
    }
  }
  auto p = std::make_unique<TQW3DPoint>(b->fElOwner);
  p->SetFromNumeric(P);
  PageControl->setCurrentWidget(tsPoints);
  AppendPoint(std::move(p));
}

// ---- the CAD parts ----

namespace {

// the ticked parts as the 3D view draws them
std::vector<TInpAnimationWindow::TPartView> PartViews(const TBodyForm& Form) {
  // Called through fGetPartSet when the view asks for its parts, so it reads SelectedPartList as
  // it is at that moment. Current comes from Tag, in which the form marks the parts selected in
  // the list.
  std::vector<TInpAnimationWindow::TPartView> views;
  for (TBasicElement* e : Form.SelectedPartList)
    if (auto* p = dynamic_cast<TPart*>(e)) {
      TInpAnimationWindow::TPartView v;
      v.FileName = p->FileName;
      v.A1l = p->A1l;
      v.r1l = p->r1l;
      v.Current = p->Tag != 0;
      v.Part = p;
      views.push_back(v);
    }
  return views;
}

// Compares by identity, not by name.
bool Holds(const std::vector<TBasicElement*>& List, const TBasicElement* E) {
  return std::find(List.begin(), List.end(), E) != List.end();
}

}  // namespace

// The test for the whole part page: null unless the body's model is a CAD model with at least one
// part.
TQWCADObject* TBodyForm::CadModel() const {
  TBody* b = Body();
  auto* m = b ? dynamic_cast<TQWCADObject*>(b->fElOwner) : nullptr;
  return m && m->PartList.Count() > 0 ? m : nullptr;
}

// Translates a list item into a part by way of PartIndices, because a sorted list no longer
// follows the model's order. If PartIndices[0] is 4, item 0 stands for PartList[4]. An item out of
// range, -1 included, gives null.
TBasicElement* TBodyForm::ItemPart(int32_t Item) const {
  TQWCADObject* m = CadModel();
  if (!m || Item < 0 || Item >= static_cast<int32_t>(PartIndices.size())) return nullptr;
  return m->PartList[PartIndices[static_cast<size_t>(Item)]];
}

// Sets the ticks to the parts the body really holds, which drops pending ticks; btnSkipPartsClick
// uses it for that. The items are remade only if the number of parts changed, so a sorted order
// survives the switch to another body.
void TBodyForm::FillPartList() {
  TQWCADObject* m = CadModel();
  TBody* b = Body();
  PageControl->setTabVisible(PageControl->indexOf(tsParts), m != nullptr);
  if (!m || !b) return;
  // Ticks and body agree after this method, so there is nothing to accept or skip.
  btnAcceptParts->setEnabled(false);
  btnSkipParts->setEnabled(false);
  const forms::TFlagGuard operation(ListOperation);
  // one item per part of the model, in model order until sorted
  if (static_cast<int32_t>(PartIndices.size()) != m->PartList.Count() || clbPartList->count() != m->PartList.Count()) {
    PartIndices.resize(static_cast<size_t>(m->PartList.Count()));
    for (int32_t i = 0; i < m->PartList.Count(); ++i) PartIndices[static_cast<size_t>(i)] = i;
    clbPartList->clear();
    miSorted->setChecked(false);
    for (int32_t i = 0; i < m->PartList.Count(); ++i) clbPartList->AddItem(QStr(m->PartList[i]->GetName()));
  }
  for (int32_t i = 0; i < clbPartList->count(); ++i) clbPartList->SetChecked(i, Holds(b->Parts, ItemPart(i)));
}

// Derives the drawing data from the list: ticked parts go into SelectedPartList, and Tag becomes 1
// for selected items and 0 for the rest. It has to follow any change of ticks, or the view shows
// the earlier set.
void TBodyForm::RefreshSelectedParts() {
  SelectedPartList.clear();
  for (int32_t i = 0; i < clbPartList->count(); ++i) {
    auto* p = dynamic_cast<TPart*>(ItemPart(i));
    if (!p) continue;
    if (clbPartList->GetChecked(i)) SelectedPartList.push_back(p);
    p->Tag = clbPartList->item(i)->isSelected() ? 1 : 0;
  }
}

// Compares ticks with the body and keeps no history, so ticking a part and unticking it again
// counts as unchanged.
bool TBodyForm::PartsUnchanged() const {
  TBody* b = Body();
  if (!b) return true;
  for (int32_t i = 0; i < clbPartList->count(); ++i)
    if (clbPartList->GetChecked(i) != Holds(b->Parts, ItemPart(i))) return false;
  return true;
}

void TBodyForm::PartCheckChanged() {
  const bool changed = !PartsUnchanged();
  btnAcceptParts->setEnabled(changed);
  btnSkipParts->setEnabled(changed);
  RefreshSelectedParts();
  if (fWizardForm) fWizardForm->RepaintAnimation();
}

// Updates the selection marks of ticked parts. Unticked ones are not in the set the view draws, so
// they are passed over, and the view is repainted only if a mark really changed and it is not in
// full drawing.
void TBodyForm::PartListClick() {
  bool changed = false;
  for (int32_t i = 0; i < clbPartList->count(); ++i) {
    auto* p = dynamic_cast<TPart*>(ItemPart(i));
    if (!p || !clbPartList->GetChecked(i)) continue;
    const int32_t mark = clbPartList->item(i)->isSelected() ? 1 : 0;
    changed = changed || p->Tag != mark;
    p->Tag = mark;
  }
  TInpAnimationWindow* w = fWizardForm ? fWizardForm->InputWindow() : nullptr;
  if (changed && w && !w->fDrawFull) fWizardForm->RepaintAnimation();
}

bool TBodyForm::eventFilter(QObject* Watched, QEvent* Event) {
  // Enter in the part list ticks or unticks every selected part
  if (Watched == clbPartList && Event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(Event);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      {
        // The guard lives in its own block so that it ends before PartCheckChanged. Each selected
        // item is flipped by itself: of two selected parts, one ticked and one not, the ticks
        // change places.
        const forms::TFlagGuard operation(ListOperation);
        for (int32_t i = 0; i < clbPartList->count(); ++i)
          if (clbPartList->item(i)->isSelected()) clbPartList->SetChecked(i, !clbPartList->GetChecked(i));
      }
      PartCheckChanged();
      // Marks the key press as handled, so Enter does not also reach the list's own handling.
      return true;
    }
  }
  return TDataListForm::eventFilter(Watched, Event);
}

// Switches the view between drawing the body and drawing its ticked parts, together with the
// callbacks that fit. It runs on a page change and at the end of each load, so it must be harmless
// when repeated.
void TBodyForm::PageControlChange() {
  TInpAnimationWindow* w = fWizardForm ? fWizardForm->InputWindow() : nullptr;
  const bool parts = PageControl->currentWidget() == tsParts && CadModel();
  // Set even without a window, so the form's draw type always matches the page.
  DrawObjectType = parts ? awtPartSet : awtBody;
  if (!w) return;
  if (parts) {
    w->fGetPartSet = [this] { return PartViews(*this); };
    w->SetDrawObjectType(awtPartSet);
    if (!w->OnSelectElement.target<TBodyPartPick>()) w->OnSelectElement = TBodyPartPick{this};
    // On the part page a click means a part or a body, so point picking is taken off until the
    // page is left.
    w->OnSelectPoint = nullptr;
    w->FormPaint();
    return;
  }
  // fGetPartSet shows that the view was in part mode. Without this test each change between the
  // other pages would reset and repaint the view.
  if (w->fGetPartSet) {
    w->fGetPartSet = nullptr;
    w->SetDrawObjectType(awtBody);
    if (!w->fDrawFull) w->FormPaint();
    w->OnSelectElement = nullptr;
  }
  if (!w->OnSelectPoint.target<TBodyPointPick>()) w->OnSelectPoint = TBodyPointPick{this};
}

// Turns the difference between ticks and the body's parts into a rebuild of the bodies, recorded
// as one undo step. The wizard's lists are then reloaded, and the body is shown again or, if it
// has no parts left, deleted.
void TBodyForm::btnAcceptPartsClick() {
  TQWCADObject* m = CadModel();
  TBody* b = Body();
  if (!m || !b) return;
  // Emptied before anything else: SetCurrentData and AskPendingParts act only on a filled list, so
  // a switch of the shown body during the rebuild does not ask the question again.
  GroupCheckList.clear();
  std::vector<TBasicElement*> added, removed;
  for (int32_t i = 0; i < clbPartList->count(); ++i) {
    TBasicElement* p = ItemPart(i);
    if (!p) continue;
    const bool held = Holds(b->Parts, p), ticked = clbPartList->GetChecked(i);
    if (ticked && !held) added.push_back(p);
    if (!ticked && held) removed.push_back(p);
  }
  btnAcceptParts->setEnabled(false);
  btnSkipParts->setEnabled(false);
  if (added.empty() && removed.empty()) return;
  // From here to the end there is no early return. One added later would have to restore both the
  // cursor and UnDoProcess.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // one undo step: the body as it was, then every change of the rebuild
  TModifyItem* record = nullptr;
  if (fWizardForm) {
    // The new undo item is taken only if the list grew by exactly one: with 4 items before and 5
    // after, it is item 4. Otherwise record stays null and the rebuild runs without a list for its
    // changes.
    const int32_t before = m->UndoList.Count();
    fWizardForm->AddModifyEvent(meList, b, btnAcceptParts);
    if (m->UndoList.Count() == before + 1) record = m->UndoList.GetItem(before);
  }
  // Stores the body before RebuildBodies touches it; done later, the record would hold the changed
  // state.
  if (record) record->AddToList(meElement, b, nullptr);
  // Saved and put back rather than set to false, so an undo that is already running keeps its
  // flag.
  const bool undoWas = m->UnDoProcess;
  m->UnDoProcess = true;
  m->RebuildBodies(b, added, record ? record->MList.get() : nullptr, removed);
  auto* w = dynamic_cast<TQWWizardForm*>(fWizardForm);
  if (w) {
    // The rebuild can affect joints, graphic objects and bodies, which are the lists of kinds 4, 2
    // and 3, so all three are read again before a node is selected.
    w->ReplaceData(w->TabIndexOfKind(4));
    w->ReplaceData(w->TabIndexOfKind(2));
    w->ReplaceData(w->TabIndexOfKind(3));
  }
  SetCancelModified(true);
  SetDataModification(true);
  SetCancelModified(false);
  if (b->Parts.empty()) {
    // a body without parts goes; the undo step brings it back
    if (record) record->AddToList(meDelete, b, nullptr);
    // Selects this body before the deletion, since its place in the list may have moved in the
    // rebuild.
    if (w) w->SetSelectedNodeQuiet(w->TabIndexOfKind(3), m->BodyList.IndexOf(b));
    btnDeleteClick(nullptr);
  } else {
    ReplaceCurrentData(b);
    if (w) w->SetSelectedNodeQuiet(w->TabIndexOfKind(3), m->BodyList.IndexOf(b));
    if (BodyDataForm) BodyDataForm->ReplaceCurrentData(b->BodyData.get());
    if (fWizardForm) fWizardForm->RepaintAnimation();
  }
  m->UnDoProcess = undoWas;
  QApplication::restoreOverrideCursor();
  m->OnBodyListChanged(false, true);
}

// Drops the pending ticks: bodies hidden by group picks become visible, the ticks are reset from
// the body, and then the drawn set and the view follow in that order.
void TBodyForm::btnSkipPartsClick() {
  for (TBody* g : GroupCheckList)
    if (g) g->BodyVisible = true;
  GroupCheckList.clear();
  FillPartList();
  RefreshSelectedParts();
  PageControlChange();
  if (fWizardForm) fWizardForm->RepaintAnimation();
}

// Settles changes made by group picks in the view; they are what fills GroupCheckList. There is no
// Cancel, so after this the list is empty and the caller can go on.
void TBodyForm::AskPendingParts() {
  if (GroupCheckList.empty()) return;
  // a closing model window takes no changes: the hidden bodies come back
  if (!fWizardForm || fWizardForm->QuitProcess) {
    for (TBody* g : GroupCheckList)
      if (g) g->BodyVisible = true;
    GroupCheckList.clear();
    return;
  }
  if (AppMessageDlg(GetResText(kBfMsgPartsChanged), mtConfirmation, mbYes | mbNo) == mrYes)
    btnAcceptPartsClick();
  else
    btnSkipPartsClick();
  fWizardForm->RepaintAnimation();
}

// Handles a click in the view on the part page. Obj is either one of the drawn parts or a whole
// body. A ticked part gets selected in the list; another body has its parts ticked, unticked or
// selected, depending on group checking and the drawing mode.
void TBodyForm::PartPicked(TBasicElement* Obj) {
  TBody* b = Body();
  TQWCADObject* m = CadModel();
  if (!Obj || !b || !m) return;
  auto* picked = dynamic_cast<TBody*>(Obj);
  if (picked && picked->Parts.empty()) return;
  TInpAnimationWindow* w = fWizardForm ? fWizardForm->InputWindow() : nullptr;
  auto itemOf = [this](const TBasicElement* p) {
    for (int32_t i = 0; i < clbPartList->count(); ++i)
      if (ItemPart(i) == p) return i;
    return -1;
  };
  // Alt without group checking: the picked body's parts join at once
  if (picked && !fGroupChecking && w && w->MouseDownShift.Alt) {
    {
      // Ticks are set silently, and the guard ends before btnAcceptPartsClick, which compares all
      // ticks with the body by itself.
      const forms::TFlagGuard operation(ListOperation);
      for (TBasicElement* p : picked->Parts)
        if (const int32_t i = itemOf(p); i >= 0) clbPartList->SetChecked(i, true);
    }
    btnAcceptPartsClick();
    return;
  }
  if (!Holds(SelectedPartList, Obj)) {
    // An unticked part and the shown body itself have nothing to add.
    if (!picked || picked == b) return;
    // In full drawing a group pick ticks the body's parts and hides the body, which are then drawn
    // as parts of this one. In the other mode it is the reverse: the parts are unticked and the
    // body becomes visible.
    const bool whole = w && w->fDrawFull;
    {
      const forms::TFlagGuard operation(ListOperation);
      for (TBasicElement* p : picked->Parts) {
        const int32_t i = itemOf(p);
        if (i < 0) continue;
        if (!fGroupChecking) {
          // Without group checking only the selection is flipped; the ticks, and so the pending
          // change, stay as they are.
          clbPartList->item(i)->setSelected(!clbPartList->item(i)->isSelected());
        } else if (whole) {
          clbPartList->SetChecked(i, true);
          picked->BodyVisible = false;
          // The loop runs per part, so a body with five parts gets here five times but is entered
          // once.
          if (std::find(GroupCheckList.begin(), GroupCheckList.end(), picked) == GroupCheckList.end())
            GroupCheckList.push_back(picked);
        } else {
          clbPartList->SetChecked(i, false);
          picked->BodyVisible = true;
        }
      }
    }
    if (!fGroupChecking) {
      // Each branch calls the handler that fits what it changed: selection here, ticks in the
      // other. The guard above had kept both from running per item.
      PartListClick();
    } else {
      PartCheckChanged();
      if (fWizardForm) fWizardForm->RepaintAnimation();
    }
    return;
  }
  // a ticked part: it alone is selected in the list
  const int32_t i = itemOf(Obj);
  if (i < 0) return;
  {
    const forms::TFlagGuard operation(ListOperation);
    clbPartList->clearSelection();
    clbPartList->item(i)->setSelected(true);
  }
  // Scrolls only if the item is out of sight, so the list does not jump while visible parts are
  // clicked.
  if (!ListBoxItemVisible(clbPartList, i)) clbPartList->scrollToItem(clbPartList->item(i), QAbstractItemView::PositionAtTop);
  PartListClick();
}

void TBodyForm::SetAllParts(bool Checked) {
  {
    const forms::TFlagGuard operation(ListOperation);
    for (int32_t i = 0; i < clbPartList->count(); ++i) clbPartList->SetChecked(i, Checked);
  }
  PartCheckChanged();
}

// Prepares the context menu for the item under the mouse and opens it. At is in the coordinates of
// the list's viewport, which is why the viewport maps it to the screen.
void TBodyForm::puAddPartsPopup(const QPoint& At) {
  TQWCADObject* m = CadModel();
  TBody* b = Body();
  if (!m || !b) return;
  QListWidgetItem* under = clbPartList->itemAt(At);
  // Kept in a member because the menu actions run later, when the mouse is somewhere else.
  iMousePart = under ? clbPartList->row(under) : -1;
  auto* part = dynamic_cast<TPart*>(ItemPart(iMousePart));
  AssemblyList.clear();
  if (part) m->GetAssemblyListForPart(AssemblyList, part);
  miAllPartsFromSubAssembly->clear();
  miAllPartsFromSubAssembly->menuAction()->setVisible(AssemblyList.size() >= 2);
  // The last assembly of the list is left out: of three, the first two are offered, and with fewer
  // than two the sub-menu is hidden. Writing k + 1 on the left avoids size() - 1, which would wrap
  // to a huge number for an empty list.
  for (size_t k = 0; k + 1 < AssemblyList.size(); ++k) {
    TAssembly* a = AssemblyList[k];
    QAction* item = miAllPartsFromSubAssembly->addAction(QStr(a->Name));
    connect(item, &QAction::triggered, this, [this, a] {
      {
        const forms::TFlagGuard operation(ListOperation);
        // Adds the assembly's parts to the ticks and leaves the other ticks alone.
        for (int32_t p = 0; p < a->PartCount(); ++p)
          for (int32_t i = 0; i < clbPartList->count(); ++i)
            if (ItemPart(i) == a->GetPart(p)) clbPartList->SetChecked(i, true);
      }
      PartCheckChanged();
    });
  }
  miAcceptParts->setEnabled(btnAcceptParts->isEnabled());
  miSkipParts->setEnabled(btnSkipParts->isEnabled());
  miPartGO->setEnabled(part != nullptr);
  miAssignColor->setEnabled(part != nullptr);
  bool lost = false;
  // Stops at the first part without a body, as one is enough to enable the item.
  for (int32_t i = 0; i < m->PartList.Count() && !lost; ++i) lost = m->GetBodyForPart(m->PartList[i]) == nullptr;
  miLostParts->setEnabled(lost);
  TBody* owner = part ? m->GetBodyForPart(part) : nullptr;
  miPartBody->setEnabled(owner && owner != b);
  puAddParts->popup(clbPartList->viewport()->mapToGlobal(At));
}

// Rebuilds the list in name order or, when unsorted, in model order. With the names c, a, b the
// order becomes 1, 2, 0, so item 0 then stands for PartList[1].
void TBodyForm::miSortedClick() {
  TQWCADObject* m = CadModel();
  if (!m) return;
  // Clearing the list wipes the ticks, so they are noted first, pending ones included.
  std::vector<std::string> ticked;
  for (int32_t i = 0; i < clbPartList->count(); ++i)
    if (clbPartList->GetChecked(i))
      if (TBasicElement* p = ItemPart(i)) ticked.push_back(p->GetName());
  const bool sorted = miSorted->isChecked();
  std::vector<int32_t> order(static_cast<size_t>(m->PartList.Count()));
  for (int32_t i = 0; i < m->PartList.Count(); ++i) order[static_cast<size_t>(i)] = i;
  if (sorted)
    std::stable_sort(order.begin(), order.end(),
                     [m](int32_t a, int32_t c) { return m->PartList[a]->GetName() < m->PartList[c]->GetName(); });
  {
    const forms::TFlagGuard operation(ListOperation);
    // The map must change together with the items; with the old map, ItemPart would return the
    // wrong parts for the new rows.
    PartIndices = order;
    clbPartList->clear();
    for (int32_t i : order) {
      const std::string name = m->PartList[i]->GetName();
      clbPartList->AddItem(QStr(name), std::find(ticked.begin(), ticked.end(), name) != ticked.end());
    }
  }
  // The new items are unselected and in another order, so SelectedPartList and the Tag marks are
  // derived again.
  PartCheckChanged();
}

// Gives the material of the part under the mouse to all ticked parts. The source itself need not
// be ticked.
void TBodyForm::miAssignColorClick() {
  TQWCADObject* m = CadModel();
  auto* source = dynamic_cast<TPart*>(ItemPart(iMousePart));
  if (!m || !source) return;
  // Stands for the part's look: the first element of the graphic object found by the part's file
  // name. Null if there is no such object or it is empty, and the part is then skipped.
  auto firstElement = [m](const TPart* p) -> TGraphicElement* {
    const int32_t i = m->GOIndexByFileName(p->FileName);
    auto* go = i >= 0 ? dynamic_cast<TGraphicObject*>(m->GOList.GetItem(i)) : nullptr;
    return go && go->GEList.Count() > 0 ? go->GEList[0] : nullptr;
  };
  TGraphicElement* from = firstElement(source);
  if (!from) return;
  bool changed = false;
  for (TBasicElement* e : SelectedPartList)
    if (auto* p = dynamic_cast<TPart*>(e); p && p != source)
      if (TGraphicElement* to = firstElement(p); to && to != from) {
        to->Material = from->Material;
        changed = true;
      }
  if (!changed) return;
  SetDataModification(true);
  if (fWizardForm) fWizardForm->RepaintAnimation();
}

// Selects the parts that no body holds and deselects the rest. The ticks are not touched, so
// nothing becomes pending.
void TBodyForm::miLostPartsClick() {
  TQWCADObject* m = CadModel();
  if (!m) return;
  {
    const forms::TFlagGuard operation(ListOperation);
    for (int32_t i = 0; i < clbPartList->count(); ++i)
      clbPartList->item(i)->setSelected(ItemPart(i) && !m->GetBodyForPart(ItemPart(i)));
  }
  PartListClick();
}

}  // namespace qw
