/*
 * Builds three property pages of force elements, for combined friction, a bushing and a cam, and
 * writes the user's edits straight into the data object being shown. Each page creates its widgets
 * once in the constructor. SetCurrentData then fills them from the element while guard flags or
 * blocked signals keep the filling from counting as an edit. User handlers name the modified
 * control, change the field, call SetDataModification and refresh the dependent parts. The
 * friction and bushing pages also host a form for scalar force laws, whose panel sits inside
 * theirs.
 */
#include "input/forms/sfrc_kind_forms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <typeinfo>

#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "input/forms/force_editors.h"
#include "input/forms/form_util.h"
#include "input/forms/input_animation_window.h"
#include "model/custom_object.h"
#include "model/formula_lists.h"
#include "results/forms/continuum_views.h"
#include "results/forms/curve_editor.h"
#include "results/forms/point_grid.h"
#include "input/forms/position_editor.h"
#include "input/forms/sfrc_editors.h"
#include "input/forms/sfrc_form_util.h"
#include "input/forms/wizard_form.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/forces/scalar_force.h"
#include "model/forces/sfrc_data.h"
#include "model/forces/sfrc_element.h"
#include "model/model_core.h"
#include "modeltext/error_code_messages.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

namespace {

constexpr int32_t kKfMsgCurvePoints = 667, kKfMsgNoCurve = 722, kKfMsgNoLength = 728,
                  kKfMsgNoProfile = 733, kKfMsgTypeChange = 720;

// the names of the scalar force laws by kind (none, linear, friction, ...,
// list of forces): the bipolar forces' kind texts, the elastic-plastic law
// by a text of its own (its catalogue text names the linear forces' elastic kind)
constexpr int32_t kKfLawTexts[] = {722,  1311, 1312, 1313, 1314, 1324, 1582, 1316, 1317,
                                   1318, 1319, 1320, 1321, 1322, 1458, 1611, 1371, 1323};
// The table is indexed directly by kind, so a kind added without a text stops the build. Only the
// count is checked: the order of the entries must be kept by hand.
static_assert(std::size(kKfLawTexts) == ScalarForceTypeCount);

// a label and its edit in the next row of a grid
QLabel* KfAddRow(QGridLayout* grid, QWidget* parent, const char* caption, QWidget* edit) {
  // The row is read once, before anything is added. Adding the label can raise rowCount(), and a
  // second reading for the edit would put it one row lower than its label.
  const int row = grid->rowCount();
  auto* l = new QLabel(caption, parent);
  // The label's name is derived from the edit's, so the edit needs its object name before it comes
  // here; edLMax gives LabeledLMax.
  l->setObjectName("Label" + edit->objectName());
  grid->addWidget(l, row, 0);
  grid->addWidget(edit, row, 1);
  return l;
}

// three dots: the button opens the curve
// Format(667, points) for a curve with points, else text 722
QString KfCurveSummary(TCustomContinuum* c) {
  // A null curve counts as zero points and gets the same text as an empty one. A curve with 5
  // points gives text 667 with "5" put in.
  const int n = c ? c->Count() : 0;
  return n > 0 ? QStr(FormatOneString(GetResText(kKfMsgCurvePoints), std::to_string(n))) : ResQ(kKfMsgNoCurve);
}

}  // namespace

// ---------------------------------------------------------------- TComboFrictionForm

TComboFrictionForm::TComboFrictionForm(TWizardForm* Wizard, TDataForm* Owner) : TSFrcAxesForm(Wizard, Owner) {
  setObjectName("ComboFrictionForm");
  DataClass = [](TQWCustomObject* m) -> std::unique_ptr<TBasicElement> { return std::make_unique<TComboFriction>(m); };
  auto* outer = new QVBoxLayout(PanelData);
  outer->setContentsMargins(0, 0, 0, 0);
  PageControl = new QTabWidget(PanelData);
  PageControl->setObjectName("PageControl");
  outer->addWidget(PageControl);

  // options: the element axis, the variant and its switches
  tsOptions = new QWidget;
  tsOptions->setObjectName("tsOptions");
  auto* o = new QVBoxLayout(tsOptions);
  auto* axis = new QGroupBox("element axis", tsOptions);
  axis->setObjectName("gbAxis");
  auto* ag = new QGridLayout(axis);
  ag->addWidget(MakeAxisCombo(axis, "cbVector1", 1), 0, 0, 1, 3);
  const char* axisNames[3] = {"edEX1", "edEY1", "edEZ1"};
  for (int i = 0; i < 3; ++i) ag->addWidget(MakeAxisEdit(axis, axisNames[i], i + 1), 1, i);
  o->addWidget(axis);
  // One builder for the five check boxes, with the handler passed as a member pointer. It listens
  // to clicked, which setChecked does not emit, so setting the boxes from the data does not run
  // the handlers.
  const auto check = [this, o](const char* name, const char* caption, void (TComboFrictionForm::*handler)()) {
    auto* c = new QCheckBox(caption, tsOptions);
    c->setObjectName(name);
    connect(c, &QCheckBox::clicked, this, [this, handler] { (this->*handler)(); });
    o->addWidget(c);
    return c;
  };
  chkUnilateral = check("chkUnilateral", "unilateral normal force", &TComboFrictionForm::chkUnilateralClick);
  chkFictBody = check("chkFictBody", "fictitious body", &TComboFrictionForm::chkFictBodyClick);
  chkClearance = check("chkClearance", "clearance", &TComboFrictionForm::chkClearanceClick);
  chk3D = check("chk3D", "three-dimensional", &TComboFrictionForm::chk3DClick);
  chkContactPointSecondBody =
      check("chkContactPointSecondBody", "contact point on body 2", &TComboFrictionForm::chkContactPointSecondBodyClick);
  rgClearanceType = new QGroupBox("clearance between", tsOptions);
  rgClearanceType->setObjectName("rgClearanceType");
  auto* rg = new QVBoxLayout(rgClearanceType);
  auto* group = new QButtonGroup(rgClearanceType);
  const char* items[2] = {"body 2 and the fictitious body", "the fictitious body and body 1"};
  for (int i = 0; i < 2; ++i) {
    rgClearanceItems[static_cast<size_t>(i)] = new QRadioButton(items[i], rgClearanceType);
    rgClearanceItems[static_cast<size_t>(i)]->setObjectName(QString("rgClearanceType_%1").arg(i));
    // The button id is what idClicked delivers to rgClearanceTypeClick: 0 stores
    // ClearanceForFictBody as false, 1 as true. SetCurrentData uses the same numbering to tick the
    // right button.
    group->addButton(rgClearanceItems[static_cast<size_t>(i)], i);
    rg->addWidget(rgClearanceItems[static_cast<size_t>(i)]);
  }
  connect(group, &QButtonGroup::idClicked, this, [this](int id) { rgClearanceTypeClick(id); });
  o->addWidget(rgClearanceType);
  PanelForLMax = new QWidget(tsOptions);
  PanelForLMax->setObjectName("PanelForLMax");
  auto* lm = new QGridLayout(PanelForLMax);
  lm->setContentsMargins(0, 0, 0, 0);
  // The tag, not the widget's name, decides which field an expression edit writes. Tags 1 to 11
  // must stay unique among this form's expression edits and agree with FieldOfTag.
  edLMax = MakeExprEdit(PanelForLMax, "edLMax", 11);
  KfAddRow(lm, PanelForLMax, "maximum length", edLMax);
  o->addWidget(PanelForLMax);
  auto* lrow = new QHBoxLayout;
  auto* lbL = new QLabel("L =", tsOptions);
  lbL->setObjectName("lbL");
  lbLength = new QLabel(tsOptions);
  lbLength->setObjectName("lbLength");
  lrow->addWidget(lbL);
  lrow->addWidget(lbLength, 1);
  o->addLayout(lrow);
  o->addStretch(1);
  PageControl->addTab(tsOptions, "options");

  // axial force: the law host; its own kind combo stays hidden
  tsAxialForce = new QWidget;
  tsAxialForce->setObjectName("tsAxialForce");
  auto* af = new QVBoxLayout(tsAxialForce);
  af->setContentsMargins(0, 0, 0, 0);
  Panel1 = new QWidget(tsAxialForce);
  Panel1->setObjectName("Panel1");
  auto* p1 = new QHBoxLayout(Panel1);
  cbForceType = new QComboBox(Panel1);
  cbForceType->setObjectName("cbForceType");
  p1->addWidget(cbForceType, 1);
  af->addWidget(Panel1);
  Panel1->hide();
  PanelForBFrc = new QWidget(tsAxialForce);
  PanelForBFrc->setObjectName("PanelForBFrc");
  auto* pb = new QVBoxLayout(PanelForBFrc);
  pb->setContentsMargins(0, 0, 0, 0);
  // The law form is created once and given another law by ReplaceCurrentData. Only its panel goes
  // into our layout; the form object itself is deleted in the destructor.
  ScalarForceForm = new TScalarForceForm(Wizard, this);
  pb->addWidget(ScalarForceForm->PanelData);
  af->addWidget(PanelForBFrc, 1);
  PageControl->addTab(tsAxialForce, "axial force");

  // clearance along and across the axis
  tsClearance = new QWidget;
  tsClearance->setObjectName("tsClearance");
  auto* cl = new QVBoxLayout(tsClearance);
  gbClearanceX = new QGroupBox("along the axis", tsClearance);
  gbClearanceX->setObjectName("gbClearanceX");
  auto* cx = new QGridLayout(gbClearanceX);
  edClearMinX = MakeExprEdit(gbClearanceX, "edClearMinX", 5);
  edClearMaxX = MakeExprEdit(gbClearanceX, "edClearMaxX", 6);
  KfAddRow(cx, gbClearanceX, "min", edClearMinX);
  KfAddRow(cx, gbClearanceX, "max", edClearMaxX);
  cl->addWidget(gbClearanceX);
  gbClearanceY = new QGroupBox("across the axis", tsClearance);
  gbClearanceY->setObjectName("gbClearanceY");
  auto* cy = new QGridLayout(gbClearanceY);
  edClearMinY = MakeExprEdit(gbClearanceY, "edClearMinY", 7);
  edClearMaxY = MakeExprEdit(gbClearanceY, "edClearMaxY", 8);
  KfAddRow(cy, gbClearanceY, "min", edClearMinY);
  KfAddRow(cy, gbClearanceY, "max", edClearMaxY);
  cl->addWidget(gbClearanceY);
  cl->addStretch(1);
  PageControl->addTab(tsClearance, "clearance");

  // friction: coefficients, stick stiffness, the friction axis, the lateral spring
  TabSheet4 = new QWidget;
  TabSheet4->setObjectName("TabSheet4");
  auto* fr = new QVBoxLayout(TabSheet4);
  auto* coef = new QWidget(TabSheet4);
  coef->setObjectName("PanelCoefficients");
  auto* cg = new QGridLayout(coef);
  edF = MakeExprEdit(coef, "edF", 1);
  edF0 = MakeExprEdit(coef, "edF0", 2);
  edC = MakeExprEdit(coef, "edC", 3);
  edD = MakeExprEdit(coef, "edD", 4);
  KfAddRow(cg, coef, "f", edF);
  KfAddRow(cg, coef, "f0", edF0);
  lbC = KfAddRow(cg, coef, "c", edC);
  lbD = KfAddRow(cg, coef, "d", edD);
  fr->addWidget(coef);
  gbFrictionAxis = new QGroupBox("friction axis", TabSheet4);
  gbFrictionAxis->setObjectName("gbFrictionAxis");
  auto* fa = new QGridLayout(gbFrictionAxis);
  // The tag is 2 although the name ends in 3: the friction axis is the second of the two axis
  // vectors. Its component edits therefore take tags 4 to 6, following 1 to 3 of the element axis.
  fa->addWidget(MakeAxisCombo(gbFrictionAxis, "cbVector3", 2), 0, 0, 1, 3);
  const char* frNames[3] = {"edX3", "edY3", "edZ3"};
  for (int i = 0; i < 3; ++i) fa->addWidget(MakeAxisEdit(gbFrictionAxis, frNames[i], i + 4), 1, i);
  fr->addWidget(gbFrictionAxis);
  gbLateralSpring = new QGroupBox("lateral spring", TabSheet4);
  gbLateralSpring->setObjectName("gbLateralSpring");
  auto* ls = new QGridLayout(gbLateralSpring);
  edLateralStiff = MakeExprEdit(gbLateralSpring, "edLateralStiff", 9);
  edLateralDiss = MakeExprEdit(gbLateralSpring, "edLateralDiss", 10);
  KfAddRow(ls, gbLateralSpring, "c", edLateralStiff);
  KfAddRow(ls, gbLateralSpring, "d", edLateralDiss);
  fr->addWidget(gbLateralSpring);
  fr->addStretch(1);
  PageControl->addTab(TabSheet4, "friction");

  // SetCurrentData fills exactly the edits listed here and dereferences FieldOfTag's result
  // without a test. An edit left out would keep the text of the previous element, and one with a
  // tag outside 1 to 11 would lead to a null pointer.
  fExprEdits = {edF,         edF0,        edC,           edD,           edClearMinX, edClearMaxX,
                edClearMinY, edClearMaxY, edLateralStiff, edLateralDiss, edLMax};
  PageControl->setCurrentIndex(0);
}

TComboFrictionForm::~TComboFrictionForm() {
  // the host's panel lives in ours: the host goes first
  delete ScalarForceForm;
  ScalarForceForm = nullptr;
}

// Gives null both without data and for an object of another class. The methods below test the
// result before they touch the data, which lets them be called while the form is empty.
TComboFriction* TComboFrictionForm::Friction() const { return dynamic_cast<TComboFriction*>(fData); }

// Returns the element's own array, not a copy, so whatever is written through the pointer is at
// once in the data.
std::array<TVector3, 2>* TComboFrictionForm::Vectors() {
  TComboFriction* c = Friction();
  return c ? &c->Normal : nullptr;
}

// The single map from tag to text field, used for filling as well as storing. Names of edits and
// fields differ in places: edLateralStiff has tag 9 and edits ClearanceStiff.
std::string* TComboFrictionForm::FieldOfTag(int32_t Tag) {
  TComboFriction* c = Friction();
  if (!c) return nullptr;
  switch (Tag) {
    case 1: return &c->f;
    case 2: return &c->F0;
    case 3: return &c->cStiffness;
    case 4: return &c->cDamping;
    case 5: return &c->ClearanceXMin;
    case 6: return &c->ClearanceXMax;
    case 7: return &c->ClearanceYMin;
    case 8: return &c->ClearanceYMax;
    case 9: return &c->ClearanceStiff;
    case 10: return &c->ClearanceDiss;
    case 11: return &c->fLMax;
    default: return nullptr;
  }
}

// The maximum length goes through its setter, the other ten texts are assigned directly. A tag
// without a field is ignored.
void TComboFrictionForm::StoreExpression(int32_t Tag, const std::string& Text) {
  TComboFriction* c = Friction();
  if (!c) return;
  if (Tag == 11)
    c->SetLMax(Text);
  else if (std::string* f = FieldOfTag(Tag))
    *f = Text;
}

void TComboFrictionForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  TComboFriction* c = Friction();
  if (!c) {
    // The hosted law form is emptied too, so that it does not go on showing the law of the element
    // that was here before.
    ScalarForceForm->ReplaceCurrentData(nullptr);
    return;
  }
  if (auto* owner = dynamic_cast<TbiBdbiPtForm*>(OwnerForm))
    owner->fonSelectPointEx = [this](TQW3DPoint* P, int32_t End) { PickAxis(P, End); };
  {
    // DataInitialization makes the click handlers return early and ends with this block.
    // NewDataInit is saved and put back instead of being cleared, so a load started inside another
    // one leaves the outer one's flag standing.
    const forms::TFlagGuard init(DataInitialization);
    const bool old = NewDataInit;
    NewDataInit = true;
    ShowAxes();
    for (TQwEdit* e : fExprEdits) {
      e->setText(QStr(*FieldOfTag(e->property("Tag").toInt())));
      SetCExprHint(e);
    }
    chkUnilateral->setChecked(c->Unilateral);
    chkFictBody->setChecked(c->FictitiousBody);
    chkClearance->setChecked(c->ClearancePresented);
    chk3D->setChecked(!c->Flat);
    chkContactPointSecondBody->setChecked(c->ContactPointSecondBody);
    rgClearanceItems[c->ClearanceForFictBody ? 1 : 0]->setChecked(true);
    // the law's changes are steps of the list editor's element
    ScalarForceForm->OwnerForm = OwnerForm ? OwnerForm : this;
    ScalarForceForm->ReplaceCurrentData(c->ScalarForce.get());
    NewDataInit = old;
  }
  // Must stay behind the guarded block: it may call chkClearanceClick to correct the data, and
  // that handler does nothing while DataInitialization is set.
  ShowComboFrictionOptions();
  ShowLength();
}

// Derives the visible parts from the stored flags, not from the check boxes, so a handler has to
// write its field before calling this. It can re-enter itself once through chkClearanceClick.
void TComboFrictionForm::ShowComboFrictionOptions() {
  TComboFriction* c = Friction();
  if (!c) return;
  PageControl->setTabVisible(PageControl->indexOf(tsClearance), c->ClearancePresented && c->Flat);
  gbLateralSpring->setVisible(c->FictitiousBody);
  // with a fictitious body on the body-2 side, the lateral spring holds the stick
  const bool stick = !(c->FictitiousBody && !c->ClearanceForFictBody);
  // The labels are hidden together with their edits, or the captions would stay behind alone. With
  // FictitiousBody true and ClearanceForFictBody false both rows disappear; the stored texts are
  // not touched.
  for (QWidget* w : {static_cast<QWidget*>(edC), static_cast<QWidget*>(edD), static_cast<QWidget*>(lbC),
                     static_cast<QWidget*>(lbD)})
    w->setVisible(stick);
  gbClearanceY->setVisible(!c->Flat);
  gbFrictionAxis->setVisible(c->Flat);
  const bool clearance = c->ClearanceApplies();
  chkClearance->setEnabled(clearance);
  const bool tick = clearance && c->ClearancePresented;
  if (chkClearance->isChecked() != tick) {
    // as a click: the element keeps no clearance it cannot have
    {
      const QSignalBlocker mute(chkClearance);
      chkClearance->setChecked(tick);
    }
    // If the data says clearance but it does not apply, the box has just been cleared, and this
    // call stores false and refreshes again. In that second pass box and tick are both false,
    // which ends the recursion. After chk3DClick the field is already false, so the handler
    // returns at once and only the box is corrected.
    chkClearanceClick();
  }
  PanelForLMax->setVisible(c->Unilateral);
}

// Called after loading and after each SetDataModification, so the label follows the edits. Without
// a parent element both bodies are null and the text for a missing length is shown.
void TComboFrictionForm::ShowLength() {
  TComboFriction* c = Friction();
  if (!c) return;
  // a distance needs both bodies (body 2 external only with automatic detection)
  TBiLinkElement* e = c->fParent;
  TBody* b1 = e ? e->GetBody1() : nullptr;
  TBody* b2 = e ? e->GetBody2() : nullptr;
  const bool formed = b1 && b2 && (b2 != ExternalBody.get() || e->GetAutoDetection());
  // Six significant digits are enough for display: 0.123456789 appears as 0.123457.
  lbLength->setText(formed ? QStr(sfrcforms::General(c->CurrentNormalDistance(), 6)) : ResQ(kKfMsgNoLength));
}

// Every change of this form passes here, which makes it the place to fill in a missing maximum
// length. chkUnilateralClick sets Unilateral before calling, so ticking the box already supplies a
// length; emptying the edit of a unilateral element brings the current length back.
void TComboFrictionForm::SetDataModification(bool Value) {
  TComboFriction* c = Friction();
  // a unilateral element without a maximum length takes the current one (in the same step)
  if (c && Value && !NewDataInit && c->Unilateral && Trim(c->fLMax).empty()) {
    // The distance can carry a sign, while the stored length is its absolute value: -0.25 is
    // stored as "0.25".
    c->SetLMax(sfrcforms::General(std::fabs(c->CurrentNormalDistance()), 6));
    // The text is set by the program here, so the flag is raised around it to keep it from being
    // taken for user input.
    const bool old = NewDataInit;
    NewDataInit = true;
    edLMax->setText(QStr(c->fLMax));
    SetCExprHint(edLMax);
    NewDataInit = old;
  }
  TDataForm::SetDataModification(Value);
  ShowLength();
}

// The pattern of the handlers below: leave when loading or when nothing differs from the data,
// name the control, store, record, refresh. Comparing first means that choosing the value already
// stored records no change.
void TComboFrictionForm::chkUnilateralClick() {
  TComboFriction* c = Friction();
  if (!c || DataInitialization || chkUnilateral->isChecked() == c->Unilateral) return;
  SetModifiedControl(chkUnilateral);
  c->Unilateral = chkUnilateral->isChecked();
  SetDataModification(true);
  ShowComboFrictionOptions();
}

void TComboFrictionForm::chkFictBodyClick() {
  TComboFriction* c = Friction();
  if (!c || DataInitialization || chkFictBody->isChecked() == c->FictitiousBody) return;
  SetModifiedControl(chkFictBody);
  c->FictitiousBody = chkFictBody->isChecked();
  SetDataModification(true);
  // The switch can make the clearance inapplicable. The refresh then clears it through
  // chkClearanceClick, which reports a modification of its own after the one above.
  ShowComboFrictionOptions();
}

void TComboFrictionForm::chkClearanceClick() {
  TComboFriction* c = Friction();
  if (!c || DataInitialization || chkClearance->isChecked() == c->ClearancePresented) return;
  SetModifiedControl(chkClearance);
  c->ClearancePresented = chkClearance->isChecked();
  SetDataModification(true);
  ShowComboFrictionOptions();
}

// The box and the field have opposite senses: ticked means Flat is false. Going to three
// dimensions drops the clearance, and unticking the box again does not bring it back.
void TComboFrictionForm::chk3DClick() {
  TComboFriction* c = Friction();
  const bool flat = !chk3D->isChecked();
  if (!c || DataInitialization || flat == c->Flat) return;
  SetModifiedControl(chk3D);
  c->Flat = flat;
  // the 3D variant has no clearance
  if (!flat) c->ClearancePresented = false;
  SetDataModification(true);
  ShowComboFrictionOptions();
}

void TComboFrictionForm::chkContactPointSecondBodyClick() {
  TComboFriction* c = Friction();
  if (!c || DataInitialization || chkContactPointSecondBody->isChecked() == c->ContactPointSecondBody) return;
  SetModifiedControl(chkContactPointSecondBody);
  c->ContactPointSecondBody = chkContactPointSecondBody->isChecked();
  // No refresh of the options follows, because none of the visibility rules reads
  // ContactPointSecondBody.
  SetDataModification(true);
}

void TComboFrictionForm::rgClearanceTypeClick(int32_t Item) {
  TComboFriction* c = Friction();
  if (!c || DataInitialization || (Item == 1) == c->ClearanceForFictBody) return;
  SetModifiedControl(rgClearanceItems[Item == 1 ? 1 : 0]);
  c->ClearanceForFictBody = Item == 1;
  SetDataModification(true);
  // The refresh is needed because the choice decides whether the c and d rows are shown when there
  // is a fictitious body.
  ShowComboFrictionOptions();
}

void TComboFrictionForm::SetLocalListFocus() { PageControl->setCurrentWidget(tsAxialForce); }

// ---------------------------------------------------------------- TBushingForm

TBushingForm::TBushingForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  setObjectName("BushingForm");
  // A QPointer becomes null when the widget is destroyed, for instance together with its parent
  // widget. The destructor relies on this to tell whether PanelData still exists.
  fPanelGuard = PanelData;
  auto* outer = new QVBoxLayout(PanelData);
  outer->setContentsMargins(0, 0, 0, 0);
  PageControl1 = new QTabWidget(PanelData);
  PageControl1->setObjectName("PageControl1");
  outer->addWidget(PageControl1);

  // the frames on the two bodies
  tsPosition = new QWidget;
  tsPosition->setObjectName("tsPosition");
  PositionForm = MakeBodyPositionPage(Wizard, this, tsPosition, tcPosition);
  // Runs when the position form reports a change. The list editor is told as well, since it keeps
  // its own mark for a modified element; without a list editor as owner that step is skipped.
  PositionForm->FONRefresh = [this] {
    SetModifiedControl(GetEditedControl());
    if (auto* list = dynamic_cast<TDataListForm*>(OwnerForm)) list->MarkElementModified();
    SetDataModification(true);
  };
  PositionForm->fOnSelectionEx = [this](TBasicElement* P) { PointPicked(P); };
  connect(tcPosition, &QTabBar::currentChanged, this, [this](int i) {
    // ShowPosition moves the tab itself with fFilling set. Without this test it would be called
    // again from its own tab change.
    if (fFilling) return;
    // a pending expression of the other frame is stored first
    DoTabChanging();
    ShowPosition(i);
  });
  PageControl1->addTab(tsPosition, "position");

  // the description: kind, parameters, curves or general laws
  tsData = new QWidget;
  tsData->setObjectName("tsData");
  auto* data = new QVBoxLayout(tsData);
  Panel1 = new QWidget(tsData);
  Panel1->setObjectName("Panel1");
  auto* p1 = new QHBoxLayout(Panel1);
  p1->setContentsMargins(0, 0, 0, 0);
  cbBushingType = new QComboBox(Panel1);
  cbBushingType->setObjectName("cbBushingType");
  cbBushingType->addItems({"linear", "by points", "general"});
  connect(cbBushingType, &QComboBox::activated, this, [this](int) { cbBushingTypeChange(); });
  p1->addWidget(cbBushingType, 1);
  data->addWidget(Panel1);

  PanelForCurves = new QWidget(tsData);
  PanelForCurves->setObjectName("PanelForCurves");
  auto* cg = new QGridLayout(PanelForCurves);
  const char* curveCaptions[6] = {"CX", "CY", "CZ", "CAX", "CAY", "CAZ"};
  for (int i = 0; i < 6; ++i) {
    // The tag is the index into StiffnessCurves, 0 to 5, while the object names count from 1:
    // ComboEdit1 has tag 0 and opens curve 0. The edit is read-only because it shows just a
    // summary; the curve is changed through its button.
    TQwEdit* e = sfrcforms::MakeEdit(PanelForCurves, QString("ComboEdit%1").arg(i + 1).toUtf8().constData(), i, etExprNoType);
    e->setReadOnly(true);
    e->SetGlyph(sfrcforms::EllipsisGlyph());
    e->SetButtonWidth(21);
    e->OnButtonClick = [this](TQwEdit* x) { ComboEdit1ButtonClick(x); };
    KfAddRow(cg, PanelForCurves, curveCaptions[i], e);
    CurveEdits[static_cast<size_t>(i)] = e;
  }
  data->addWidget(PanelForCurves);

  PanelForOldBushing = new QWidget(tsData);
  PanelForOldBushing->setObjectName("PanelForOldBushing");
  auto* ob = new QVBoxLayout(PanelForOldBushing);
  ob->setContentsMargins(0, 0, 0, 0);
  StringGrid = new QTableWidget(0, 2, PanelForOldBushing);
  StringGrid->setObjectName("StringGrid");
  StringGrid->horizontalHeader()->hide();
  StringGrid->verticalHeader()->hide();
  StringGrid->horizontalHeader()->setStretchLastSection(true);
  // Column 0 holds the parameter names and column 1 their expressions, so only column 1 is marked
  // numeric. The expression types are listed in the same column order.
  ModifiedCell.NumericCols.set(1);
  ModifiedCell.ExprTypes = {etExprNoType, etAdvancedConst};
  BindConstStringGrid(StringGrid, 0);
  // the names of column 0 are never selected
  connect(StringGrid, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
    // Moving to column 1 raises the signal once more, this time with col 1, and the condition
    // stops it there. The row test leaves out the state with no current cell.
    if (col == 0 && row >= 0) StringGrid->setCurrentCell(row, 1);
  });
  ob->addWidget(StringGrid);
  data->addWidget(PanelForOldBushing, 1);

  PanelForGeneralBushing = new QWidget(tsData);
  PanelForGeneralBushing->setObjectName("PanelForGeneralBushing");
  auto* gb = new QVBoxLayout(PanelForGeneralBushing);
  gb->setContentsMargins(0, 0, 0, 0);
  tsForces = new QTabBar(PanelForGeneralBushing);
  tsForces->setObjectName("tsForces");
  for (const char* t : {"Fx", "Fy", "Fz", "Mx", "My", "Mz"}) tsForces->addTab(t);
  gb->addWidget(tsForces);
  ScalarForceForm = new TScalarForceForm(Wizard, this);
  ScalarForceForm->OwnerForm = this;
  // The hosted form shows one law at a time, that of the component tab in front. When it reports a
  // new kind, the icons of the tabs are refreshed.
  ScalarForceForm->VisibleChildren = false;
  ScalarForceForm->fONTypeChanged = [this](TScalarForceForm*) { RefreshForceImages(); };
  // the law of the component shown: every kind the law host offers
  auto* lawRow = new QHBoxLayout;
  lbGeneralForceType = new QLabel(QStringLiteral("law"), PanelForGeneralBushing);
  lbGeneralForceType->setObjectName("lbGeneralForceType");
  cbGeneralForceType = new QComboBox(PanelForGeneralBushing);
  cbGeneralForceType->setObjectName("cbGeneralForceType");
  cbGeneralForceType->setMaxVisibleItems(18);
  lbGeneralForceType->setBuddy(cbGeneralForceType);
  // Asks the law form for the kind at each position until it answers with one outside the name
  // table, so the loop depends on RealType giving such a value past its last entry. The kind is
  // kept as item data because position and kind need not be equal.
  for (int32_t at = 0;; ++at) {
    const int32_t kind = ScalarForceForm->RealType(at);
    if (kind < 0 || kind >= static_cast<int32_t>(std::size(kKfLawTexts))) break;
    cbGeneralForceType->addItem(ResQ(kKfLawTexts[kind]), kind);
  }
  connect(cbGeneralForceType, &QComboBox::activated, this, [this](int item) { cbGeneralForceTypeChange(item); });
  lawRow->addWidget(lbGeneralForceType);
  lawRow->addWidget(cbGeneralForceType, 1);
  gb->addLayout(lawRow);
  gb->addWidget(ScalarForceForm->PanelData);
  gb->addStretch(1);
  // Connected after the six tabs were added, so the first tab becoming current during construction
  // does not reach the handler.
  connect(tsForces, &QTabBar::currentChanged, this, [this](int i) {
    if (!fFilling) tsForcesChange(i);
  });
  data->addWidget(PanelForGeneralBushing, 1);
  PageControl1->addTab(tsData, "description");
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
    // leaving the position page ends picking a frame's point
    if (PageControl1->currentWidget() != tsPosition && PositionForm->fImageMode) PositionForm->SetImageMode(false);
  });
  // No component is chosen yet; CurrentGeneralForce answers null for -1 until SetCurrentData picks
  // one.
  fCurrentForce = -1;
}

// Both hosted forms go first, while the panel that contains theirs is still this form's own.
TBushingForm::~TBushingForm() {
  delete ScalarForceForm;
  ScalarForceForm = nullptr;
  delete PositionForm;
  PositionForm = nullptr;
  // If the panel has already been destroyed, the raw pointer is cleared so that nothing later uses
  // a dead widget.
  if (!fPanelGuard) PanelData = nullptr;
}

TBushingForce* TBushingForm::Bushing() const { return dynamic_cast<TBushingForce*>(fData); }

void TBushingForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  // Forgetting the shown frame forces the ShowPosition(0) below to load the new element's frame.
  // Otherwise it would return early whenever frame 0 was already on display.
  fPositionIndex = -1;
  TBushingForce* b = Bushing();
  if (!b) {
    PositionForm->SetPosition(nullptr);
    ScalarForceForm->ReplaceCurrentData(nullptr);
    return;
  }
  ShowPosition(0);
  fBushingParIndex = 0;
  {
    // The combo is set to the stored kind before cbBushingTypeChange is called, so that call finds
    // no difference and only refreshes the panels and the grid.
    const QSignalBlocker mute(cbBushingType);
    cbBushingType->setCurrentIndex(b->fBushingType);
  }
  cbBushingTypeChange();
  ShowCurves();
  // The component tab stays where it was when another bushing is selected; a tab bar without a
  // current tab gives -1, which becomes 0.
  fCurrentForce = std::max(0, tsForces->currentIndex());
  ScalarForceForm->ReplaceCurrentData(b->GeneralForces[static_cast<size_t>(fCurrentForce)].get());
  RefreshForceImages();
  ShowGeneralForceType();
}

// Shows frame 0 or 1 of the bushing. The tab is brought in line first, and the frame is loaded
// only if it is not the one already shown, so a repeated call does not restart the position form.
void TBushingForm::ShowPosition(int32_t I) {
  TBushingForce* b = Bushing();
  if (!b || I < 0 || I > 1) return;
  if (tcPosition->currentIndex() != I) {
    const forms::TFlagGuard filling(fFilling);
    tcPosition->setCurrentIndex(I);
  }
  if (I == fPositionIndex) return;
  fPositionIndex = I;
  PositionForm->SetPosition(b->sPosition[static_cast<size_t>(I)].get());
}

// Serves both as the combo's handler and as the refresh after loading. Data is written only when
// the choice differs from the stored kind and no load is running; the rows and panels are
// refreshed either way.
void TBushingForm::cbBushingTypeChange() {
  TBushingForce* b = Bushing();
  if (!b) return;
  const int item = cbBushingType->currentIndex();
  if (item >= 0 && item <= 2 && item != b->fBushingType && !NewDataInit) {
    SetModifiedControl(cbBushingType);
    b->SetBushingType(static_cast<TBushingType>(item));
    SetDataModification(true);
    if (auto* list = dynamic_cast<TDataListForm*>(OwnerForm)) list->MarkElementModified();
  }
  // Taken after the kind has been stored, so the grid has as many rows as the data now has
  // parameters. SetData then fills exactly these rows.
  StringGrid->setRowCount(b->DataCount());
  PanelForCurves->setVisible(b->fBushingType == btPoints);
  SetData();
}

void TBushingForm::SetData() {
  TBushingForce* b = Bushing();
  if (!b) return;
  // The parameter grid stays for the linear kind and the one by points, so the latter shows curves
  // and grid together. The general kind shows only the six laws.
  PanelForOldBushing->setVisible(b->fBushingType != btGeneral);
  PanelForGeneralBushing->setVisible(b->fBushingType == btGeneral);
  const bool old = NewDataInit;
  NewDataInit = true;
  for (int r = 0; r < StringGrid->rowCount(); ++r) {
    auto* name = new QTableWidgetItem(QStr(b->GetParameterName(r)));
    name->setFlags(Qt::ItemIsEnabled);
    StringGrid->setItem(r, 0, name);
    auto* value = new QTableWidgetItem(QStr(b->GetParameterExpression(r)));
    value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    StringGrid->setItem(r, 1, value);
  }
  // Filling the cells is not an edit. The mark is cleared before the flag is restored, so no cell
  // is left pending from the previous element.
  ModifiedCell.cModified = false;
  NewDataInit = old;
}

// Compares every row with the data and records a single change for all rows that differ. If two
// parameters were altered, both are stored, but SetDataModification runs once.
void TBushingForm::ApplyConstSTringGridData(QTableWidget* Grid) {
  TDataForm::ApplyConstSTringGridData(Grid);
  TBushingForce* b = Bushing();
  if (!b || Grid != StringGrid) return;
  bool changed = false;
  // The smaller of the two counts is used, in case the grid and the data do not have the same
  // number of rows at this moment.
  const int rows = std::min(StringGrid->rowCount(), b->DataCount());
  for (int r = 0; r < rows; ++r) {
    QTableWidgetItem* it = StringGrid->item(r, 1);
    const std::string text = it ? it->text().toStdString() : std::string();
    // Blanks around the text do not count: " 5 " against a stored "5" is no change. When something
    // else differs, the text is stored untrimmed.
    if (Trim(text) == Trim(b->GetParameterExpression(r))) continue;
    b->SetParameterExpression(r, text);
    changed = true;
  }
  if (!changed) return;
  SetModifiedControl(StringGrid);
  SetDataModification(true);
}

void TBushingForm::ShowCurves() {
  TBushingForce* b = Bushing();
  if (!b) return;
  for (size_t i = 0; i < 6; ++i) CurveEdits[i]->setText(KfCurveSummary(b->StiffnessCurves[i].get()));
}

void TBushingForm::ComboEdit1ButtonClick(TQwEdit* Edit) {
  TBushingForce* b = Bushing();
  // Without an edit the index is -1, which the range test below rejects together with tags beyond
  // the six curves.
  const int i = Edit ? Edit->property("Tag").toInt() : -1;
  if (!b || i < 0 || i > 5) return;
  TCustomContinuum* c = b->StiffnessCurves[static_cast<size_t>(i)].get();
  if (!c) return;
  // a stiffness over the deflection: lines and first-order splines, a
  // function of x on unequal scales, no contour parameter
  const bool changed = EditContinuum(*c, PlotWindowClass, [](TPlotWindow& p) {
    p.SetCurveSet((1u << ctLine) | (1u << ctSpline1));
    p.SetFunctionOnly(true);
    p.sbFunctionOnly->setEnabled(false);
    p.SetEqualScales(false);
    p.PltPntInspector->gbParameters->hide();
  });
  if (changed) {
    // The curve is refreshed and its symbolic points evaluated with the model's identifiers before
    // the change is reported, so that whatever reacts to the report finds current values. Without
    // a data owner there is no identifier list and null is passed.
    c->Refresh();
    EvalSymbolicPoints(fDataOwner ? fDataOwner->IdentifierList.get() : nullptr, c);
    SetModifiedControl(Edit);
    SetDataModification(true);
  }
  ShowCurves();
}

// The index is stored before the law is shown, because ShowGeneralForceType finds its law through
// fCurrentForce.
void TBushingForm::tsForcesChange(int32_t Tab) {
  TBushingForce* b = Bushing();
  if (!b || Tab < 0 || Tab > 5) return;
  fCurrentForce = Tab;
  ScalarForceForm->ReplaceCurrentData(b->GeneralForces[static_cast<size_t>(Tab)].get());
  ShowGeneralForceType();
}

TScalarForce* TBushingForm::CurrentGeneralForce() const {
  TBushingForce* b = Bushing();
  if (!b || fCurrentForce < 0 || fCurrentForce > 5) return nullptr;
  return b->GeneralForces[static_cast<size_t>(fCurrentForce)].get();
}

void TBushingForm::ShowGeneralForceType() {
  TScalarForce* f = CurrentGeneralForce();
  const QSignalBlocker mute(cbGeneralForceType);
  // The entry is found by the kind kept as item data, not by position. No law, or a kind that is
  // not in the list, gives -1 and leaves the combo without a selection.
  cbGeneralForceType->setCurrentIndex(f ? cbGeneralForceType->findData(static_cast<int>(f->GetForceType())) : -1);
}

// Replaces the law of the component shown. The question is asked only if there is something to
// lose: going from none to linear happens at once, going from linear to friction needs a yes.
void TBushingForm::cbGeneralForceTypeChange(int Item) {
  TScalarForce* f = CurrentGeneralForce();
  if (NewDataInit || !f || Item < 0) return;
  const int32_t kind = cbGeneralForceType->itemData(Item).toInt();
  if (kind == f->GetForceType()) return;
  // a law of another kind replaces the data of the one there
  if (f->GetForceType() != sftNone &&
      AppMessageDlg(GetResText(kKfMsgTypeChange), mtConfirmation, mbYes | mbCancel) != mrYes) {
    // The combo already displays the rejected choice when the handler runs, so it has to be set
    // back to the kind still in the data.
    ShowGeneralForceType();
    return;
  }
  ScalarForceForm->SetElementTypeByIndex(kind);
  if (auto* list = dynamic_cast<TDataListForm*>(OwnerForm)) list->MarkElementModified();
  RefreshForceImages();
  ShowGeneralForceType();
}

int32_t TBushingForm::tsForcesGetImageIndex(int32_t I) const {
  TBushingForce* b = Bushing();
  if (!b || I < 0 || I > 5 || !b->GeneralForces[static_cast<size_t>(I)]) return -1;
  // The law form's combo has an order of its own, so the kind is converted to a position in it.
  // That position is also the one whose icon RefreshForceImages copies to the tab.
  return ScalarForceForm->RealIndex(b->GeneralForces[static_cast<size_t>(I)]->GetForceType());
}

void TBushingForm::RefreshForceImages() {
  for (int i = 0; i < tsForces->count(); ++i) {
    const int32_t at = tsForcesGetImageIndex(i);
    tsForces->setTabData(i, at);
    tsForces->setTabIcon(i, at >= 0 ? ScalarForceForm->cbForceType->itemIcon(at) : QIcon());
  }
}

// A point picked for a frame also brings its body: frame 1 sets body 2 of the element, any other
// state sets body 1. Nothing happens if the point has no parent body or the bushing has no parent
// element.
void TBushingForm::PointPicked(TBasicElement* Point) {
  TBushingForce* b = Bushing();
  auto* p = dynamic_cast<TQW3DPoint*>(Point);
  TBody* body = p ? p->ParentBody() : nullptr;
  TBiLinkElement* s = b ? b->Parent : nullptr;
  if (!s || !body || !fDataOwner) return;
  auto* list = dynamic_cast<TbiBdbiPtForm*>(OwnerForm);
  std::string name;
  if (fPositionIndex == 1) {
    s->SetBody2(body);
    // The name is taken from the body the element reports after the change. If it reports none,
    // name stays empty and so does the list editor's field.
    if (TBody* b2 = s->ActualBody2()) fDataOwner->GetElementFullName(b2, false, name);
    if (list) list->ceBody2->setText(QStr(name));
  } else {
    s->SetBody1(body);
    fDataOwner->GetElementFullName(body, false, name);
    if (list) list->ceBody1->setText(QStr(name));
  }
  s->Refresh();
  if (auto* l = dynamic_cast<TDataListForm*>(OwnerForm)) l->MarkElementModified();
  // the frame's step (recorded as the position took the point) holds the old body too
  TDataForm* root = GetRootForm();
  root->SetUnDoCopy(root->fData);
}

// ---------------------------------------------------------------- TCamForm

namespace {

// the elements of body 1's image that can serve as a profile
int32_t KfProfileCandidates(TBody* Body1) {
  // Gives 0 without a body and also when its image is not a graphic object. Only elements that can
  // be a profile are counted, so a profile number is the place among those, not the place in the
  // image's list.
  auto* go = Body1 ? dynamic_cast<TGraphicObject*>(Body1->BodyImage()) : nullptr;
  if (!go) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < go->GEList.Count(); ++i)
    if (TGraphicElement* e = go->GEList[i]; e && e->CanBeProfile()) ++n;
  return n;
}

}  // namespace

TCamForm::TCamForm(TWizardForm* Wizard, TDataForm* Owner) : TSFrcAxesForm(Wizard, Owner) {
  setObjectName("CamForm");
  auto* outer = new QVBoxLayout(PanelData);
  outer->setContentsMargins(0, 0, 0, 0);
  PageControl1 = new QTabWidget(PanelData);
  PageControl1->setObjectName("PageControl1");
  outer->addWidget(PageControl1);

  // the cam: profile plane, angle about its normal, profile curve
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName("TabSheet1");
  auto* c = new QVBoxLayout(TabSheet1);
  auto* normal = new QGroupBox("profile normal", TabSheet1);
  normal->setObjectName("gbProfileNormal");
  auto* ng = new QGridLayout(normal);
  ng->addWidget(MakeAxisCombo(normal, "cbVector1", 1), 0, 0, 1, 3);
  const char* n1[3] = {"edEX1", "edEY1", "edEZ1"};
  for (int i = 0; i < 3; ++i) ng->addWidget(MakeAxisEdit(normal, n1[i], i + 1), 1, i);
  c->addWidget(normal);
  auto* arow = new QGridLayout;
  seAngle = new QDoubleSpinBox(TabSheet1);
  seAngle->setObjectName("seAngle");
  seAngle->setRange(-360.0, 360.0);
  seAngle->setDecimals(3);
  BindSpinEdit(seAngle, true);
  KfAddRow(arow, TabSheet1, "angle", seAngle);
  c->addLayout(arow);
  rgCamProfileType = new QGroupBox("profile", TabSheet1);
  rgCamProfileType->setObjectName("rgCamProfileType");
  auto* rp = new QVBoxLayout(rgCamProfileType);
  auto* pgroup = new QButtonGroup(rgCamProfileType);
  const char* pitems[2] = {"from the image of body 1", "separate curve"};
  for (int i = 0; i < 2; ++i) {
    rgCamProfileItems[static_cast<size_t>(i)] = new QRadioButton(pitems[i], rgCamProfileType);
    rgCamProfileItems[static_cast<size_t>(i)]->setObjectName(QString("rgCamProfileType_%1").arg(i));
    pgroup->addButton(rgCamProfileItems[static_cast<size_t>(i)], i);
    rp->addWidget(rgCamProfileItems[static_cast<size_t>(i)]);
  }
  connect(pgroup, &QButtonGroup::idClicked, this, [this](int id) { rgCamProfileTypeClick(id); });
  c->addWidget(rgCamProfileType);
  PanelForUserProfile = new QWidget(TabSheet1);
  PanelForUserProfile->setObjectName("PanelForUserProfile");
  auto* up = new QGridLayout(PanelForUserProfile);
  up->setContentsMargins(0, 0, 0, 0);
  ComboEdit1 = sfrcforms::MakeEdit(PanelForUserProfile, "ComboEdit1", 0, etExprNoType);
  ComboEdit1->setReadOnly(true);
  ComboEdit1->SetGlyph(sfrcforms::EllipsisGlyph());
  ComboEdit1->SetButtonWidth(21);
  ComboEdit1->OnButtonClick = [this](TQwEdit*) { ComboEdit1ButtonClick(); };
  KfAddRow(up, PanelForUserProfile, "profile curve", ComboEdit1);
  c->addWidget(PanelForUserProfile);
  PanelForBodyGo = new QWidget(TabSheet1);
  PanelForBodyGo->setObjectName("PanelForBodyGo");
  auto* bg = new QGridLayout(PanelForBodyGo);
  bg->setContentsMargins(0, 0, 0, 0);
  cbCamProfile = new QComboBox(PanelForBodyGo);
  cbCamProfile->setObjectName("cbCamProfile");
  connect(cbCamProfile, &QComboBox::activated, this, [this](int i) { cbCamProfileChange(i); });
  KfAddRow(bg, PanelForBodyGo, "image element", cbCamProfile);
  c->addWidget(PanelForBodyGo);
  chkUnilateral = new QCheckBox("one-sided contact", TabSheet1);
  chkUnilateral->setObjectName("chkUnilateral");
  connect(chkUnilateral, &QCheckBox::clicked, this, [this] { chkUnilateralClick(); });
  c->addWidget(chkUnilateral);
  c->addStretch(1);
  PageControl1->addTab(TabSheet1, "cam");

  // the follower
  tsPiston = new QWidget;
  tsPiston->setObjectName("tsPiston");
  auto* p = new QVBoxLayout(tsPiston);
  cbElementType = new QComboBox(tsPiston);
  cbElementType->setObjectName("cbElementType");
  cbElementType->addItems({"roller", "point", "plane"});
  connect(cbElementType, &QComboBox::activated, this, [this](int) { cbElementTypeChange(); });
  p->addWidget(cbElementType);
  auto* values = new QWidget(tsPiston);
  values->setObjectName("PanelValues");
  auto* vg = new QGridLayout(values);
  // The expression tags 1 to 5 overlap the axis tags 1 to 6. They do not clash because expression
  // edits are stored through StoreExpression and axis edits through the vectors.
  edF = MakeExprEdit(values, "edF", 1);
  edF0 = MakeExprEdit(values, "edF0", 2);
  edC = MakeExprEdit(values, "edC", 3);
  edD = MakeExprEdit(values, "edD", 4);
  KfAddRow(vg, values, "f", edF);
  KfAddRow(vg, values, "f0", edF0);
  KfAddRow(vg, values, "c", edC);
  KfAddRow(vg, values, "d", edD);
  p->addWidget(values);
  PanelForRoller = new QWidget(tsPiston);
  PanelForRoller->setObjectName("PanelForRoller");
  auto* rr = new QGridLayout(PanelForRoller);
  rr->setContentsMargins(0, 0, 0, 0);
  edRRoller = MakeExprEdit(PanelForRoller, "edRRoller", 5);
  KfAddRow(rr, PanelForRoller, "roller radius", edRRoller);
  p->addWidget(PanelForRoller);
  PanelForNormal = new QWidget(tsPiston);
  PanelForNormal->setObjectName("PanelForNormal");
  auto* pn = new QGridLayout(PanelForNormal);
  pn->setContentsMargins(0, 0, 0, 0);
  // Tag 2 is the follower's normal, the second axis vector; its edits take tags 4 to 6, so edEY2
  // with i = 1 gets 5.
  pn->addWidget(MakeAxisCombo(PanelForNormal, "cbVector2", 2), 0, 0, 1, 2);
  btnCancelDrag = new QToolButton(PanelForNormal);
  btnCancelDrag->setObjectName("btnCancelDrag");
  btnCancelDrag->setText("from image");
  btnCancelDrag->setCheckable(true);
  connect(btnCancelDrag, &QToolButton::clicked, this, [this] { btnCancelDragClick(); });
  pn->addWidget(btnCancelDrag, 0, 2);
  const char* n2[3] = {"edEX2", "edEY2", "edEZ2"};
  for (int i = 0; i < 3; ++i) pn->addWidget(MakeAxisEdit(PanelForNormal, n2[i], i + 4), 1, i);
  p->addWidget(PanelForNormal);
  rgContactType = new QGroupBox("contact", tsPiston);
  rgContactType->setObjectName("rgContactType");
  auto* rc = new QHBoxLayout(rgContactType);
  auto* cgroup = new QButtonGroup(rgContactType);
  const char* citems[2] = {"sliding", "rolling"};
  for (int i = 0; i < 2; ++i) {
    rgContactItems[static_cast<size_t>(i)] = new QRadioButton(citems[i], rgContactType);
    rgContactItems[static_cast<size_t>(i)]->setObjectName(QString("rgContactType_%1").arg(i));
    cgroup->addButton(rgContactItems[static_cast<size_t>(i)], i);
    rc->addWidget(rgContactItems[static_cast<size_t>(i)]);
  }
  connect(cgroup, &QButtonGroup::idClicked, this, [this](int id) { rgContactTypeClick(id); });
  p->addWidget(rgContactType);
  p->addStretch(1);
  PageControl1->addTab(tsPiston, "piston");
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int i) { PageControl1Change(i); });
}

// The window's callback is cleared only if this form's flag says it armed one, so a form that is
// not picking leaves the window alone.
TCamForm::~TCamForm() {
  // a pick still armed by this form must not call it any more
  if (fSurfacePickOn && fWizardForm)
    if (TInpAnimationWindow* w = fWizardForm->InputWindow()) w->SetOnGetNormal(nullptr);
}

TCamForce* TCamForm::Cam() const { return dynamic_cast<TCamForce*>(fData); }

std::array<TVector3, 2>* TCamForm::Vectors() {
  TCamForce* c = Cam();
  return c ? &c->Normal : nullptr;
}

// The angle itself stays the same; storing it again through the setter is what brings the frame up
// to date. The second axis belongs to the follower and does not influence the frame.
void TCamForm::AxisChanged(int32_t End) {
  // the cam frame turns with the profile normal
  if (TCamForce* c = Cam(); c && End == 1) c->SetCamAngle(c->fCamAngle);
}

// Tags as given in the constructor. The radius passes through its setter, the other four are plain
// assignments, and unknown tags are ignored.
void TCamForm::StoreExpression(int32_t Tag, const std::string& Text) {
  TCamForce* c = Cam();
  if (!c) return;
  switch (Tag) {
    case 1: c->f = Text; break;
    case 2: c->F0 = Text; break;
    case 3: c->cStiffness = Text; break;
    case 4: c->cDamping = Text; break;
    case 5: c->SetRadius(Text); break;
    default: break;
  }
}

void TCamForm::ShowProfileSummary() {
  if (TCamForce* c = Cam()) ComboEdit1->setText(KfCurveSummary(c->CamProfile.get()));
}

void TCamForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  TCamForce* c = Cam();
  if (!c) return;
  if (auto* owner = dynamic_cast<TbiBdbiPtForm*>(OwnerForm))
    owner->fonSelectPointEx = [this](TQW3DPoint* P, int32_t End) { PickPiston(P, End); };
  // the profile is always a separate curve; the contact type is not offered
  rgCamProfileType->hide();
  PanelForBodyGo->hide();
  rgContactType->hide();
  const bool old = NewDataInit;
  NewDataInit = true;
  // These pairs must match the tags in StoreExpression, or a text would be shown from one field
  // and stored in another.
  const std::pair<TQwEdit*, std::string*> texts[] = {
      {edF, &c->f}, {edF0, &c->F0}, {edC, &c->cStiffness}, {edD, &c->cDamping}, {edRRoller, &c->fRadius}};
  for (const auto& [edit, field] : texts) {
    edit->setText(QStr(*field));
    SetCExprHint(edit);
  }
  {
    // Setting the angle from the data must not reach SpinEditChanged as if the user had turned it.
    // The step size comes from the model, and without a data owner the present one is kept.
    const QSignalBlocker mute(seAngle);
    seAngle->setValue(c->fCamAngle);
    if (fDataOwner) seAngle->setSingleStep(fDataOwner->AngleIncrement);
  }
  ShowAxes();
  ShowProfileSummary();
  ShowPistonType(c->fPistonType);
  chkUnilateral->setChecked(c->Unilateral);
  rgCamProfileItems[c->CamProfileFromBodyGo ? 0 : 1]->setChecked(true);
  rgContactItems[c->RollingType ? 1 : 0]->setChecked(true);
  NewDataInit = old;
  // A pick armed for the previous element ends here; otherwise the next click in the window would
  // be applied to the new one.
  RemoveSurfacePick();
  c->SetCamAngle(c->fCamAngle);
}

// Adjusts the page to a follower kind without writing to the element, so callers store the kind
// themselves. A roller shows its radius and has f and f0 disabled, a plane shows its normal, and a
// point shows neither panel.
void TCamForm::ShowPistonType(int32_t K) {
  flPistonType = K;
  {
    const QSignalBlocker mute(cbElementType);
    cbElementType->setCurrentIndex(K);
  }
  const bool roller = K == pistonRoller;
  edF->setEnabled(!roller);
  edF0->setEnabled(!roller);
  PanelForNormal->setVisible(K == pistonPlane);
  PanelForRoller->setVisible(roller);
}

void TCamForm::cbElementTypeChange() {
  TCamForce* c = Cam();
  const int item = cbElementType->currentIndex();
  // Choosing the kind already stored is no change. The range test also turns away the -1 of a
  // combo without a selection before the cast to the kind.
  if (!c || NewDataInit || item < 0 || item > 2 || item == c->fPistonType) return;
  SetModifiedControl(cbElementType);
  c->SetPistonType(static_cast<TPistonType>(item));
  ShowPistonType(item);
  SetDataModification(true);
}

void TCamForm::SpinEditChanged(QAbstractSpinBox* Spin) {
  TCamForce* c = Cam();
  // The comparison with the stored angle leaves out calls in which the value has not moved. Other
  // spin boxes are ignored, since this hook receives the box as an argument.
  if (!c || NewDataInit || Spin != seAngle || seAngle->value() == c->fCamAngle) return;
  SetModifiedControl(seAngle);
  c->SetCamAngle(seAngle->value());
  SetDataModification(true);
}

void TCamForm::chkUnilateralClick() {
  TCamForce* c = Cam();
  if (c) StoreCheck(chkUnilateral, c->Unilateral);
}

void TCamForm::ComboEdit1ButtonClick() {
  TCamForce* c = Cam();
  if (!c || !c->CamProfile) return;
  // a profile of any segment kind, not bound to be a function of x, on equal
  // scales, without a contour parameter
  const bool changed = EditContinuum(*c->CamProfile, PlotWindowClass, [](TPlotWindow& p) {
    p.SetCurveSet(0b11111);
    p.SetFunctionOnly(false);
    p.sbFunctionOnly->setEnabled(false);
    p.SetEqualScales(true);
    p.PltPntInspector->gbParameters->hide();
  });
  if (changed) {
    SetModifiedControl(ComboEdit1);
    SetDataModification(true);
  }
  ShowProfileSummary();
}

// SetCam runs even when the choice is the same as before, so a click on the active button rebuilds
// the list of profiles. The change is reported only if the flag really switched.
void TCamForm::rgCamProfileTypeClick(int32_t Item) {
  TCamForce* c = Cam();
  if (!c || NewDataInit) return;
  const bool fromImage = Item == 0;
  const bool changed = fromImage != c->CamProfileFromBodyGo;
  if (changed) SetModifiedControl(rgCamProfileItems[fromImage ? 0 : 1]);
  c->CamProfileFromBodyGo = fromImage;
  PanelForUserProfile->setVisible(!fromImage);
  PanelForBodyGo->setVisible(fromImage);
  SetCam();
  if (changed) SetDataModification(true);
}

void TCamForm::rgContactTypeClick(int32_t Item) {
  TCamForce* c = Cam();
  if (!c || NewDataInit || (Item == 1) == c->RollingType) return;
  SetModifiedControl(rgContactItems[Item == 1 ? 1 : 0]);
  c->RollingType = Item == 1;
  SetDataModification(true);
}

// Brings the profile index in line with the source of the profile: -1 for a separate curve,
// otherwise an index into the candidates of body 1's image. It reports a modification only if it
// had to correct the index in the image case.
void TCamForm::SetCam() {
  TCamForce* c = Cam();
  if (!c) return;
  if (!c->CamProfileFromBodyGo) {
    c->SetProfileIndex(-1);
    return;
  }
  bool changed = false;
  {
    const QSignalBlocker mute(cbCamProfile);
    cbCamProfile->clear();
  }
  TBody* b1 = c->fParent ? c->fParent->GetBody1() : nullptr;
  // Without body 1 there is nothing to choose from, so the list stays empty behind its
  // placeholder. The stored index is left as it is.
  if (!b1) {
    cbCamProfile->setPlaceholderText(ResQ(kKfMsgNoCurve));
    return;
  }
  const int32_t n = KfProfileCandidates(b1);
  {
    const QSignalBlocker mute(cbCamProfile);
    for (int32_t i = 0; i < n; ++i) cbCamProfile->addItem(QString("Profile%1").arg(i + 1));
  }
  if (n > 0) {
    // An index outside the list falls back to the first candidate: with 3 candidates, 5 and -1
    // both become 0, while 2 is kept and reports no change.
    if (c->ProfileIndex < 0 || c->ProfileIndex >= n) {
      c->SetProfileIndex(0);
      changed = true;
    }
    const QSignalBlocker mute(cbCamProfile);
    cbCamProfile->setCurrentIndex(c->ProfileIndex);
  } else {
    AppMessageDlg(FormatOneString(GetResText(kKfMsgNoProfile), b1->GetName()), mtWarning, mbOK);
    cbCamProfile->setCurrentIndex(-1);
    cbCamProfile->setPlaceholderText(ResQ(kKfMsgNoCurve));
    // With no candidate left, an old index such as 2 is reset to -1 and reported. If it was
    // already -1, the user gets the warning but the data does not count as modified.
    if (c->ProfileIndex >= 0) {
      c->SetProfileIndex(-1);
      changed = true;
    }
  }
  if (changed) SetDataModification(true);
}

void TCamForm::cbCamProfileChange(int32_t Index) {
  TCamForce* c = Cam();
  if (!c || NewDataInit || Index == c->ProfileIndex) return;
  SetModifiedControl(cbCamProfile);
  c->SetProfileIndex(Index < cbCamProfile->count() ? Index : -1);
  SetDataModification(true);
}

// Ends picking in all three places that know of it: this form's flag, the button and the window's
// callback. It can also be called when no pick is active.
void TCamForm::RemoveSurfacePick() {
  fSurfacePickOn = false;
  if (btnCancelDrag) btnCancelDrag->setChecked(false);
  TInpAnimationWindow* w = fWizardForm ? fWizardForm->InputWindow() : nullptr;
  if (w) w->SetOnGetNormal(nullptr);
}

void TCamForm::btnCancelDragClick() {
  TInpAnimationWindow* w = fWizardForm ? fWizardForm->InputWindow() : nullptr;
  // The window decides the new state: the pick goes on if no callback is installed there and off
  // if one is. Without an input window the form's own flag is simply toggled.
  const bool on = w ? !w->FOnGetNormal : !fSurfacePickOn;
  fSurfacePickOn = on;
  btnCancelDrag->setChecked(on);
  if (!w) return;
  if (on) {
    w->SetOnGetNormal([this](const TVector3& N, const TVector3& P, TBasicElement* Body) { SurfacePicked(N, P, Body); });
    if (!w->fDrawFull) w->btnFull_SingleClick();
    w->update();
  } else {
    w->SetOnGetNormal(nullptr);
  }
}

// Makes the picked surface the follower's: its body becomes body 2, its normal the second axis and
// the picked point the attachment point on body 2.
void TCamForm::SurfacePicked(const TVector3& N, const TVector3& P, TBasicElement* Body) {
  TCamForce* c = Cam();
  auto* body = dynamic_cast<TBody*>(Body);
  // the window calls once: the button goes up
  fSurfacePickOn = false;
  btnCancelDrag->setChecked(false);
  // A normal much shorter than a unit vector gives no usable direction. A length of 1 passes, a
  // zero vector is dropped; the button has been released by then in either case.
  if (!c || !c->fParent || !body || Vec3Length(N) <= 0.5) return;
  TBiLinkElement* s = c->fParent;
  SetModifiedControl(btnCancelDrag);
  s->SetBody2(body);
  c->Normal[1] = N;
  // The coordinates are stored as expression texts, since the attachment point is kept as
  // expressions. Twelve digits keep far more than the six used for display; 0.25 becomes "0.25".
  // The indices are 1-based.
  for (int32_t i = 1; i <= 3; ++i) s->SetPointExpression(2, i, sfrcforms::General(P(i), 12));
  s->Refresh();
  // Body, point and normal changed behind the widgets, so the data is loaded again: the whole
  // element in a list editor, otherwise only this form.
  if (auto* list = dynamic_cast<TDataListForm*>(OwnerForm)) {
    list->SetCurrentData(s);
    list->MarkElementModified();
  } else {
    ReplaceCurrentData(c);
  }
  SetModifiedControl(btnCancelDrag);
  SetDataModification(true);
}

// End 1 only turns the profile normal. End 2 also chooses the follower's kind from what was
// picked: a plain point gives the point follower, a vector or an oriented point gives a plane or a
// roller.
void TCamForm::PickPiston(TQW3DPoint* Point, int32_t End) {
  TCamForce* c = Cam();
  if (!c || !Point || End < 1 || End > 2) return;
  const bool direction = dynamic_cast<TQW3DVector*>(Point) || dynamic_cast<TQW3dOrientedPoint*>(Point);
  // Must come before the angle test below, which reads both normals from the data after the picked
  // direction has gone in.
  PickAxis(Point, End);
  if (End != 2) return;
  if (!direction) {
    // exactly a body point: the point follower
    if (typeid(*Point) != typeid(TQW3DPoint)) return;
    c->SetPistonType(pistonPoint);
  } else {
    // a follower plane about perpendicular to the profile normal, else a roller
    TVector3 a = c->Normal[0], b = c->Normal[1];
    const double la = Vec3Length(a), lb = Vec3Length(b);
    // The limit of 0.1 allows about 5.7 degrees off the right angle. Normals (0,0,1) and (1,0,0)
    // give 0 and a plane, (0,0,1) twice gives 1 and a roller. If one vector has no length, the
    // cosine is taken as 0, which avoids dividing by zero and chooses the plane.
    const double cosine = la > 0 && lb > 0 ? static_cast<double>(Vec3Dot(a, b)) / (la * lb) : 0.0;
    c->SetPistonType(std::fabs(cosine) < 0.1 ? pistonPlane : pistonRoller);
  }
  ShowPistonType(c->fPistonType);
}

void TCamForm::PageControl1Change(int32_t Page) {
  // The pick button is on the piston page, so a pick does not outlast it: turning to another page
  // ends it.
  if (PageControl1->widget(Page) != tsPiston) RemoveSurfacePick();
}

}  // namespace qw
