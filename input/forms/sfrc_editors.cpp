/*
 * Edits special forces: a list form chooses the kind of force, and a sub-form for that kind edits
 * its data inside the list form's panel. SetElementType drops the old sub-form, sets the kind on
 * the element, builds the new sub-form from a table of factories and hands it the kind's data.
 * Sub-forms reach back through OwnerForm to mark changes and to receive picked points as axes or
 * frames. While controls are being filled NewDataInit is raised, and the handlers that test it
 * store nothing.
 */
#include "input/forms/sfrc_editors.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/contours/contour.h"
#include "foundation/forms/qw_controls.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "input/forms/form_util.h"
#include "model/custom_object.h"
#include "model/formula_lists.h"
#include "results/forms/continuum_views.h"
#include "results/forms/curve_editor.h"
#include "results/forms/point_grid.h"
#include "input/forms/services.h"
#include "input/forms/sfrc_form_util.h"
#include "input/forms/sfrc_kind_forms.h"
#include "input/forms/wizard_form.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/forces/sfrc_data.h"
#include "model/forces/sfrc_element.h"
#include "model/model_core.h"
#include "modeltext/error_code_messages.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

namespace {

constexpr int32_t kSfMsgNone = 334, kSfMsgTypeChange = 720, kSfMsgNoBody1 = 726, kSfMsgNoBody2 = 727,
                  kSfMsgCurvePoints = 667, kSfMsgAxisHint = 696, kSfMsgSecondPoint = 794,
                  kSfMsgOrientation = 795, kSfMsgCharacteristic = 652;

// SetElementType uses the element's own type number as the index into sFrcForms, so these values
// must stay equal to the model's numbers for the kinds.
constexpr int32_t kGearIndex = 0, kChainIndex = 1, kComboIndex = 2, kCamIndex = 3, kSpringIndex = 4,
                  kRackIndex = 5, kBushingIndex = 6;

// three dots: the button opens the curve of the stiffness
}  // namespace

// ---------------------------------------------------------------- TsFrcForm

TsFrcForm::TsFrcForm(TWizardForm* Wizard) : TbiBdbiPtForm(Wizard, etSFrc) {
  setObjectName("sFrcForm");
  StdName = "sFrc";
  DataClass = [](TQWCustomObject* m) -> std::unique_ptr<TBasicElement> { return std::make_unique<TSpecialFrc>(m); };
  CanRefBody = false;
  PanelForRefBodies->hide();
  lbElementType->hide();
  cbElementTypeEx->show();
  // SetElementType adds the sub-form's panel to this layout without a test, so the layout has to
  // exist from the start.
  if (!PanelForData->layout()) new QVBoxLayout(PanelForData);
  PanelForData->layout()->setContentsMargins(0, 0, 0, 0);
  // Only factories are stored here; a sub-form is built when SetElementType first needs it for an
  // element.
  sFrcForms[kGearIndex] = [](TWizardForm* W, TDataForm* O) -> TDataForm* { return new TGearForm(W, O); };
  sFrcForms[kChainIndex] = [](TWizardForm* W, TDataForm* O) -> TDataForm* { return new TChainGearForm(W, O); };
  sFrcForms[kComboIndex] = [](TWizardForm* W, TDataForm* O) -> TDataForm* { return new TComboFrictionForm(W, O); };
  sFrcForms[kCamIndex] = [](TWizardForm* W, TDataForm* O) -> TDataForm* { return new TCamForm(W, O); };
  sFrcForms[kBushingIndex] = [](TWizardForm* W, TDataForm* O) -> TDataForm* { return new TBushingForm(W, O); };
  sFrcForms[kSpringIndex] = [](TWizardForm* W, TDataForm* O) -> TDataForm* { return new TSpringForm(W, O); };
  sFrcForms[kRackIndex] = [](TWizardForm* W, TDataForm* O) -> TDataForm* { return new TsfrcRackForm(W, O); };
}

TsFrcForm::~TsFrcForm() { CloseSubForm(); }

TSpecialFrc* TsFrcForm::SpecialForce() const { return dynamic_cast<TSpecialFrc*>(fData); }

// SetElementType tests CurrentForm right after this call to decide whether to build, so the
// pointer must not stay on the destroyed form.
void TsFrcForm::CloseSubForm() {
  DestroySubForm(CurrentForm);
}

void TsFrcForm::SetCurrentData(TBasicElement* E) {
  // another element: its sub-form is built afresh
  if (E != fData) {
    // Closed before the base takes the new element, so the old sub-form is never shown beside data
    // it does not belong to. The -1 makes the next SetElementType treat the kind as not yet shown.
    CloseSubForm();
    fElementType = -1;
  }
  TbiBdbiPtForm::SetCurrentData(E);
  // Hidden again after the base call, which may have shown them for the new element.
  lbElementType->hide();
  PanelForRefBodies->hide();
  RefreshKindPanels();
}

// Decides from the element's kind which side panels are useful. Combined friction (2) and the
// spring (4) get the graphic object panel, and every kind but the bushing (6) gets the points.
// With no force, k is -1 and both panels are hidden.
void TsFrcForm::RefreshKindPanels() {
  TSpecialFrc* s = SpecialForce();
  const int32_t k = s ? s->GetElementType() : -1;
  const bool go = k == kComboIndex || k == kSpringIndex;
  PanelForGO->setVisible(s && go);
  cbElementGO->setEnabled(go);
  if (s) SetAutoDetectionVisible(s->CanAutoDetection());
  PanelForPoints->setVisible(s && k != kBushingIndex);
  RefreshFromImageButtons();
}

void TsFrcForm::SetElementType(int32_t Index) {
  // Read before the base call, so that the test below compares with the kind shown until now even
  // if the base updates fElementType.
  const int32_t previous = fElementType;
  TbiBdbiPtForm::SetElementType(Index);
  // Going from kind 0 to kind 4 closes the sub-form, while a repeated index keeps the one in place
  // and only gives it its data again.
  if ((Index != previous || !CurrentForm) && previous != -1) CloseSubForm();
  TSpecialFrc* s = SpecialForce();
  if (!s) {
    CloseSubForm();
  } else {
    // A negative Index leaves the element alone, and so does the kind it already has; only a real
    // change reaches the model.
    if (Index >= 0 && s->GetElementType() != Index) s->SetElementType(Index);
    // Read back from the element, so that the sub-form matches the kind the element really has,
    // also when Index was negative.
    const int32_t k = s->GetElementType();
    if (k >= 0 && s->SFrcData) {
      if (!CurrentForm && sFrcForms[static_cast<size_t>(k)]) {
        CurrentForm = sFrcForms[static_cast<size_t>(k)](fWizardForm, this);
        // Set before the data is handed over, because the sub-forms look up OwnerForm in
        // SetCurrentData to hook the picking of points.
        CurrentForm->OwnerForm = this;
        CurrentForm->SetDataOwner(fDataOwner);
        PanelForData->layout()->addWidget(CurrentForm->PanelData);
      }
      if (CurrentForm) {
        // The sub-form gets a plain pointer; the element goes on owning the data through SFrcData.
        CurrentForm->ReplaceCurrentData(s->SFrcData.get());
        CurrentForm->HideData(false);
      }
    } else {
      CloseSubForm();
    }
  }
  ceBody1->setEnabled(fElementType != -1);
  ceBody2->setEnabled(fElementType != -1);
  // a gear pair turns about two bodies of the model: no external body
  if (fDataOwner) {
    if (auto named = fDataOwner->GetElementNameList(etBody, false, false)) BodyNameList2 = std::move(*named);
    if (fElementType != kGearIndex) {
      TNamedEntry external;
      external.Text = "External#";
      external.Object = ExternalBody.get();
      // The external body goes to the second place: a list A, B becomes A, External#, B. For an
      // empty list min gives 0, so the insertion stays within range.
      BodyNameList2.insert(BodyNameList2.begin() + std::min<size_t>(1, BodyNameList2.size()), std::move(external));
    }
  }
  // Comes after the name list and the sub-form are settled, since it also writes the body names
  // into the sub-form's captions.
  SetBodyNames();
  RefreshKindPanels();
}

void TsFrcForm::SetElementTypeByIndex(int32_t Index) { ChooseKindByIndex(Index); }

// Handles a kind chosen by the user. With no element the choice is only shown; with one, the
// element changes after the question is confirmed, and otherwise the list goes back to the old
// kind.
void TsFrcForm::cbElementTypeChange() {
  TSpecialFrc* s = SpecialForce();
  const int32_t chosen = cbElementTypeEx->currentIndex();
  if (!s) {
    SetElementType(chosen);
    return;
  }
  const int32_t old = s->GetElementType();
  if (chosen == old || chosen < 0) {
    // Muted so that putting the old item back does not count as another choice.
    const QSignalBlocker mute(cbElementTypeEx);
    cbElementTypeEx->setCurrentIndex(old);
    RefreshKindPanels();
    return;
  }
  // the element's kind data goes with its kind: ask first
  if (s->SFrcData && AppMessageDlg(GetResText(kSfMsgTypeChange), mtConfirmation, mbYes | mbCancel) != mrYes) {
    const QSignalBlocker mute(cbElementTypeEx);
    cbElementTypeEx->setCurrentIndex(old);
    return;
  }
  SetModifiedControl(cbElementTypeEx);
  // Hidden while one sub-form is taken out and the next is put in, so the panel is not seen half
  // built.
  PanelForData->hide();
  SetElementType(chosen);
  PanelForData->show();
  MarkElementModified();
  SetDataModification(true);
}

// Besides the base form's body names, fills the parts of the open sub-form that depend on the
// bodies. It has to run again whenever a body or the sub-form changes.
void TsFrcForm::SetBodyNames() {
  TbiBdbiPtForm::SetBodyNames();
  TSpecialFrc* s = SpecialForce();
  if (!s || !CurrentForm) return;
  TBody* b1 = s->GetBody1();
  TBody* b2 = s->ActualBody2();
  if (auto* g = dynamic_cast<TGearForm*>(CurrentForm)) {
    // The rack form derives from the gear form, so the cast above accepts it as well and it must
    // be sorted out before the captions are written.
    if (dynamic_cast<TsfrcRackForm*>(g)) return;  // the rack keeps its captions
    g->lbBody1->setText(b1 ? QStr(b1->GetName()) : ResQ(kSfMsgNoBody1));
    g->lbBody2->setText(b2 ? QStr(b2->GetName()) : ResQ(kSfMsgNoBody2));
  } else if (auto* sp = dynamic_cast<TSpringForm*>(CurrentForm)) {
    // Brings the link up to date before the stiffnesses are shown at the end of this branch.
    s->Refresh();
    const std::string n1 = b1 ? b1->GetName() : GetResText(kSfMsgNone);
    const std::string n2 = b2 ? b2->GetName() : GetResText(kSfMsgNone);
    sp->gbSecondPoint->setTitle(QStr(FormatOneString(GetResText(kSfMsgSecondPoint), n1)));
    sp->gbOrientation->setTitle(QStr(FormatOneString(GetResText(kSfMsgOrientation), n2)));
    sp->RefreshStiffness();
  } else if (auto* cam = dynamic_cast<TCamForm*>(CurrentForm)) {
    cam->SetCam();
  }
}

// Takes a point in body 2's frame as the second attachment point, as if its three coordinates had
// been typed. The spring form calls it with a computed point.
void TsFrcForm::SetBody2Position(const TVector3& P) {
  TSpecialFrc* s = SpecialForce();
  if (!s) return;
  SetModifiedControl(edX2);
  // Coordinates count from 1, both in P(i) and in the point expressions.
  for (int32_t i = 1; i <= 3; ++i) {
    TQwEdit* edit = PointEdit(2, i);
    {
      const QSignalBlocker mute(edit);
      edit->setText(QStr(sfrcforms::General(P(i), 12)));
    }
    // Stored from the edit's text and not from P, so the model holds exactly the expression that
    // is on the screen.
    s->SetPointExpression(2, i, edit->text().toStdString());
  }
  s->Refresh();
  MarkElementModified();
  SetDataModification(true);
}

// ---------------------------------------------------------------- TSFrcAxesForm

TSFrcAxesForm::TSFrcAxesForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  // The guard follows the panel's life, and the destructor asks it whether the panel still exists.
  fPanelGuard = PanelData;
}

TSFrcAxesForm::~TSFrcAxesForm() {
  // The panel may have gone already with the widget that held it. Clearing the pointer keeps the
  // base destructor from using a dangling one.
  if (!fPanelGuard) PanelData = nullptr;
}

TsFrcForm* TSFrcAxesForm::ListEditor() const { return dynamic_cast<TsFrcForm*>(OwnerForm); }

// Tag is the end, 1 or 2, and is stored one lower in cbVector. The items stand so that x, y and z
// have the indices 1, 2 and 3, the component numbers cbVectorChange uses; a new item must not
// shift them.
QComboBox* TSFrcAxesForm::MakeAxisCombo(QWidget* Parent, const char* Name, int32_t Tag) {
  auto* c = new QComboBox(Parent);
  c->setObjectName(Name);
  c->setProperty("Tag", Tag);
  c->addItems({"user", "x", "y", "z"});
  c->setToolTip(ResQ(kSfMsgAxisHint));
  // Qt emits activated for a choice by the user but not for setCurrentIndex, so showing an axis
  // does not store it.
  connect(c, &QComboBox::activated, this, [this, Tag](int) { cbVectorChange(Tag); });
  cbVector[static_cast<size_t>(Tag - 1)] = c;
  return c;
}

// Makes the edit of one axis component. Tags 1 to 3 are x, y, z of end 1 and 4 to 6 those of end
// 2, and AxisExit works out the end and component from them.
TQwEdit* TSFrcAxesForm::MakeAxisEdit(QWidget* Parent, const char* Name, int32_t Tag) {
  TQwEdit* e = sfrcforms::MakeEdit(Parent, Name, Tag, etNumeric);
  e->OnEnter = [this](TQwEdit* x) { edExprEnter(x); };
  e->OnExit = [this](TQwEdit* x) { AxisExit(x); };
  e->OnKeyDown = [this](TQwEdit* x, int& Key, Qt::KeyboardModifiers) {
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
      // Enter stores the value at once. Taking the text as OldTextData afterwards means that
      // leaving the field later finds nothing new, and key 0 marks the press as used.
      AxisExit(x);
      OldTextData = x->text().toStdString();
      Key = 0;
    }
  };
  AxisEdits[static_cast<size_t>(Tag - 1)] = e;
  return e;
}

TQwEdit* TSFrcAxesForm::MakeExprEdit(QWidget* Parent, const char* Name, int32_t Tag) {
  TQwEdit* e = sfrcforms::MakeEdit(Parent, Name, Tag, etAdvancedConst);
  // The hint is set after the store, so it is worked out from the expression as the element now
  // has it.
  BindExpressionEdit(e, [this, e, Tag](const std::string& Text) {
    StoreExpression(Tag, Text);
    SetCExprHint(e);
  });
  return e;
}

// Sets the list of one end to the item that fits its present vector. End counts from 1, while the
// vectors and the lists are indexed from 0.
void TSFrcAxesForm::ShowAxisItem(int32_t End) {
  std::array<TVector3, 2>* v = Vectors();
  QComboBox* c = cbVector[static_cast<size_t>(End - 1)];
  if (!v || !c) return;
  const QSignalBlocker mute(c);
  c->setCurrentIndex(sfrcforms::AxisItem((*v)[static_cast<size_t>(End - 1)]));
}

void TSFrcAxesForm::ShowAxes() {
  std::array<TVector3, 2>* v = Vectors();
  if (!v) return;
  // The old value is put back at the end, not false: SetCurrentData of a derived form may be
  // filling with the flag raised already.
  const bool old = NewDataInit;
  NewDataInit = true;
  // The edits lie in one row of six: end 1 (the second) with i 2 gives 1 * 3 + 2 - 1 = 4, its y
  // component. Slots a form has not filled are skipped.
  for (size_t end = 0; end < 2; ++end) {
    for (int i = 1; i <= 3; ++i)
      if (TQwEdit* e = AxisEdits[end * 3 + static_cast<size_t>(i) - 1]) e->setText(QStr(sfrcforms::General((*v)[end](i), 12)));
    ShowAxisItem(static_cast<int32_t>(end) + 1);
  }
  NewDataInit = old;
}

// Stores an axis component when its edit is left or Enter is pressed. Only plain numbers are
// accepted here, not expressions.
void TSFrcAxesForm::AxisExit(TQwEdit* Edit) {
  std::array<TVector3, 2>* v = Vectors();
  if (!v || NewDataInit) return;
  const std::string text = Edit->text().toStdString();
  // An untouched edit must not be read back: its text is a formatted copy, and parsing it could
  // change the stored number slightly.
  if (text == OldTextData) return;
  const int tag = Edit->property("Tag").toInt();
  // Tag 5 gives end (5 - 1) / 3 = 1, the second, and component 4 % 3 + 1 = 2, which is y.
  const size_t end = static_cast<size_t>((tag - 1) / 3);
  const int32_t i = (tag - 1) % 3 + 1;
  double x = 0;
  if (!sfrcforms::Number(text, x)) {
    // not a number: the check says why and the stored component comes back
    edNumericExprExit(Edit);
    Edit->setText(QStr(sfrcforms::General((*v)[end](i), 12)));
    return;
  }
  // Another spelling of the same number, such as 1.0 for 1, is no modification.
  if (x == (*v)[end](i)) return;
  // Named before the write, so that the change is tied to this control.
  SetModifiedControl(Edit);
  (*v)[end](i) = x;
  OldTextData = text;
  // One component can turn a coordinate axis into a free one or back, so the list has to follow
  // the edit.
  ShowAxisItem(static_cast<int32_t>(end) + 1);
  AxisChanged(static_cast<int32_t>(end) + 1);
  SetDataModification(true);
}

// Replaces the whole vector of end Tag by the chosen unit vector, then shows it in the edits.
void TSFrcAxesForm::cbVectorChange(int32_t Tag) {
  std::array<TVector3, 2>* v = Vectors();
  if (!v || NewDataInit || Tag < 1 || Tag > 2 || !cbVector[static_cast<size_t>(Tag - 1)]) return;
  const int item = cbVector[static_cast<size_t>(Tag - 1)]->currentIndex();
  // Item 0, user, stands for a free direction and leaves the vector as it is.
  if (item < 1 || item > 3) return;
  TVector3 unit{0.0, 0.0, 0.0};
  // Components count from 1 as the items do: item 2 gives (0, 1, 0).
  unit(item) = 1.0;
  SetModifiedControl(cbVector[static_cast<size_t>(Tag - 1)]);
  (*v)[static_cast<size_t>(Tag - 1)] = unit;
  ShowAxes();
  AxisChanged(Tag);
  SetDataModification(true);
}

// Takes the axis of end End from a picked point. A vector gives its own direction and an oriented
// point the one from GetVectorEx; a plain point has no direction and changes nothing.
void TSFrcAxesForm::PickAxis(TQW3DPoint* Point, int32_t End) {
  std::array<TVector3, 2>* v = Vectors();
  if (!v || End < 1 || End > 2) return;
  TVector3 axis;
  if (auto* vec = dynamic_cast<TQW3DVector*>(Point))
    axis = vec->Vector;
  else if (auto* op = dynamic_cast<TQW3dOrientedPoint*>(Point))
    axis = op->GetVectorEx();
  else
    return;
  (*v)[static_cast<size_t>(End - 1)] = axis;
  // the list editor records the step with the point it takes next
  ShowAxes();
}

// ---------------------------------------------------------------- TGearForm

TGearForm::TGearForm(TWizardForm* Wizard, TDataForm* Owner) : TSFrcAxesForm(Wizard, Owner) {
  setObjectName("GearForm");
  auto* outer = new QVBoxLayout(PanelData);
  outer->setContentsMargins(0, 0, 0, 0);
  PanelAxes = new QWidget(PanelData);
  PanelAxes->setObjectName("PanelAxes");
  auto* g = new QGridLayout(PanelAxes);
  lbBody1 = new QLabel(PanelAxes);
  lbBody1->setObjectName("lbBody1");
  lbBody2 = new QLabel(PanelAxes);
  lbBody2->setObjectName("lbBody2");
  // In the order of the tags: end 1 with i 2 gives tag 6, edEZ2. Each end takes two grid rows, its
  // caption and list above its three edits.
  const char* names[6] = {"edEX1", "edEY1", "edEZ1", "edEX2", "edEY2", "edEZ2"};
  for (int end = 0; end < 2; ++end) {
    g->addWidget(end == 0 ? lbBody1 : lbBody2, end * 2, 0, 1, 3);
    g->addWidget(MakeAxisCombo(PanelAxes, end == 0 ? "cbVector1" : "cbVector2", end + 1), end * 2, 3);
    for (int i = 0; i < 3; ++i) {
      const int tag = end * 3 + i + 1;
      g->addWidget(MakeAxisEdit(PanelAxes, names[tag - 1], tag), end * 2 + 1, i);
    }
  }
  outer->addWidget(PanelAxes);
  PanelValues = new QWidget(PanelData);
  PanelValues->setObjectName("PanelValues");
  // Has to be there before the first AddValueEdit, which takes the panel's layout as a grid
  // without a test.
  new QGridLayout(PanelValues);
  outer->addWidget(PanelValues);
  edI = AddValueEdit("edI", "i");
  edClearence = AddValueEdit("edClearence", "clearance");
  edCStiff = AddValueEdit("edCStiff", "c");
  edCDiss = AddValueEdit("edCDiss", "d");
  edGearAngle = AddValueEdit("edGearAngle", "gear angle");
  edFrictionAngle = AddValueEdit("edFrictionAngle", "friction angle");
  chkExtGearing = new QCheckBox("external gearing", PanelData);
  chkExtGearing->setObjectName("chkExtGearing");
  // clicked comes from the user only and not from setChecked, so filling the form does not store
  // the box again.
  connect(chkExtGearing, &QCheckBox::clicked, this, [this] { chkExtGearingClick(); });
  outer->addWidget(chkExtGearing);
  outer->addStretch(1);
}

TGearForm::~TGearForm() = default;

// Adds a captioned expression edit in a new row below the others. Derived forms use the same grid
// and find the labels by their names to hide them.
TQwEdit* TGearForm::AddValueEdit(const char* Name, const char* Caption) {
  auto* grid = static_cast<QGridLayout*>(PanelValues->layout());
  const int row = grid->rowCount();
  auto* l = new QLabel(Caption, PanelValues);
  // The name is joined from both parts, so edI gets the label LabeledI. The chain and rack forms
  // search for these exact names.
  l->setObjectName(QString("Label") + Name);
  // All of these edits carry tag 0, as they are stored together and not told apart by tag.
  TQwEdit* e = sfrcforms::MakeEdit(PanelValues, Name, 0, etAdvancedConst);
  // every expression edit is copied into its field on any change
  BindExpressionEdit(e, [this](const std::string&) { StoreAllExpressions(); });
  grid->addWidget(l, row, 0);
  grid->addWidget(e, row, 1);
  return e;
}

// Lets the shared axis code reach the vectors of this kind. Null, for data of another type, makes
// that code do nothing.
std::array<TVector3, 2>* TGearForm::Vectors() {
  auto* g = dynamic_cast<TGearingFRC*>(fData);
  return g ? &g->Vectors : nullptr;
}

void TGearForm::RefreshKindData() {
  if (fData) fData->RefreshNumeric();
}

// Copies all six texts whichever edit was changed, so every edit must already show the current
// element when this runs. The numbers are refreshed last, from the complete set.
void TGearForm::StoreAllExpressions() {
  auto* g = dynamic_cast<TGearingFRC*>(fData);
  if (!g) return;
  g->GearRatio = edI->text().toStdString();
  g->Clearance = edClearence->text().toStdString();
  g->cStiffness = edCStiff->text().toStdString();
  g->cDamping = edCDiss->text().toStdString();
  g->GearAngle = edGearAngle->text().toStdString();
  g->FrictionAngle = edFrictionAngle->text().toStdString();
  RefreshKindData();
}

void TGearForm::SetCurrentData(TBasicElement* E) {
  // Must come first: the casts below and Vectors() work on the fData it sets.
  TSFrcAxesForm::SetCurrentData(E);
  if (auto* owner = dynamic_cast<TbiBdbiPtForm*>(OwnerForm))
    owner->fonSelectPointEx = [this](TQW3DPoint* P, int32_t End) { PickAxis(P, End); };
  auto* g = dynamic_cast<TGearingFRC*>(fData);
  ShowAxes();
  if (!g) return;
  // Raised while the texts are set, so that they are not taken for input, and then put back to
  // what it was.
  const bool old = NewDataInit;
  NewDataInit = true;
  const std::pair<TQwEdit*, std::string*> texts[] = {{edI, &g->GearRatio},           {edClearence, &g->Clearance},
                                                      {edCStiff, &g->cStiffness},     {edCDiss, &g->cDamping},
                                                      {edGearAngle, &g->GearAngle},   {edFrictionAngle, &g->FrictionAngle}};
  for (const auto& [edit, field] : texts) {
    edit->setText(QStr(*field));
    SetCExprHint(edit);
  }
  chkExtGearing->setChecked(g->ExternalGearing);
  NewDataInit = old;
}

// Passes the box and the element's field to StoreCheck; with data of another type the click has no
// effect.
void TGearForm::chkExtGearingClick() {
  auto* g = dynamic_cast<TGearingFRC*>(fData);
  if (g) StoreCheck(chkExtGearing, g->ExternalGearing);
}

// ---------------------------------------------------------------- TChainGearForm

TChainGearForm::TChainGearForm(TWizardForm* Wizard, TDataForm* Owner) : TGearForm(Wizard, Owner) {
  setObjectName("ChainGearForm");
  // Only hidden, not removed: the gear form still fills these edits and reads them in
  // StoreAllExpressions.
  for (QWidget* w : std::initializer_list<QWidget*>{edGearAngle, edFrictionAngle, chkExtGearing}) w->hide();
  for (const char* n : {"LabeledGearAngle", "LabeledFrictionAngle"})
    if (auto* l = PanelValues->findChild<QLabel*>(n)) l->hide();
  chkVisible = new QCheckBox("draw the chain", PanelData);
  chkVisible->setObjectName("chkVisible");
  // The gear form's layout holds axes, values, check box and stretch at 0 to 3, so index 3 puts
  // the new box just above the stretch.
  static_cast<QVBoxLayout*>(PanelData->layout())->insertWidget(3, chkVisible);
  connect(chkVisible, &QCheckBox::clicked, this, [this] { chkVisibleClick(); });
}

void TChainGearForm::SetCurrentData(TBasicElement* E) {
  TGearForm::SetCurrentData(E);
  // Kept for the click handler. It is set on every call, so it turns null when the data is of
  // another type.
  ChainGear = dynamic_cast<TChainGearFrc*>(fData);
  if (!ChainGear) return;
  const QSignalBlocker mute(chkVisible);
  chkVisible->setChecked(ChainGear->Visible);
}

void TChainGearForm::chkVisibleClick() {
  if (ChainGear) StoreCheck(chkVisible, ChainGear->Visible);
}

// ---------------------------------------------------------------- TsfrcRackForm

TsfrcRackForm::TsfrcRackForm(TWizardForm* Wizard, TDataForm* Owner) : TGearForm(Wizard, Owner) {
  setObjectName("sfrcRackForm");
  // The rack uses only the two stiffness and damping edits of the gear form and adds a radius of
  // its own. The hidden edits remain as children of the panel.
  for (QWidget* w : std::initializer_list<QWidget*>{edI, edClearence, edGearAngle, edFrictionAngle, chkExtGearing})
    w->hide();
  for (const char* n : {"LabeledI", "LabeledClearence", "LabeledGearAngle", "LabeledFrictionAngle"})
    if (auto* l = PanelValues->findChild<QLabel*>(n)) l->hide();
  // These captions are fixed; SetBodyNames of the list form leaves a rack form out so that body
  // names do not replace them.
  lbBody1->setText("pinion axis");
  lbBody2->setText("rack direction");
  edPinionRadius = sfrcforms::MakeEdit(PanelValues, "edPinionRadius", 0, etAdvancedConst);
  auto* grid = static_cast<QGridLayout*>(PanelValues->layout());
  const int row = grid->rowCount();
  auto* l = new QLabel("pinion radius", PanelValues);
  l->setObjectName("LabeledPinionRadius");
  grid->addWidget(l, row, 0);
  grid->addWidget(edPinionRadius, row, 1);
  // Writes the rack's three values together, reading the edits and not the text passed in, so one
  // function serves all three.
  const auto store = [this](const std::string&) {
    auto* r = dynamic_cast<TRackPinionForce*>(fData);
    if (!r) return;
    r->PinionRadius = edPinionRadius->text().toStdString();
    r->cStiffness = edCStiff->text().toStdString();
    r->cDamping = edCDiss->text().toStdString();
  };
  BindExpressionEdit(edPinionRadius, store);
  // Bound here as well, because the gear form's handler writes to a TGearingFRC while these values
  // belong to a TRackPinionForce.
  BindExpressionEdit(edCStiff, store);
  BindExpressionEdit(edCDiss, store);
}

// Overrides the gear form's version, so that the inherited ShowAxes, AxisExit and PickAxis work on
// the rack's vectors.
std::array<TVector3, 2>* TsfrcRackForm::Vectors() {
  auto* r = dynamic_cast<TRackPinionForce*>(fData);
  return r ? &r->Vectors : nullptr;
}

void TsfrcRackForm::SetCurrentData(TBasicElement* E) {
  // Calls TDataForm directly and passes over the gear form's version, which fills its edits from a
  // TGearingFRC.
  TDataForm::SetCurrentData(E);
  if (auto* owner = dynamic_cast<TbiBdbiPtForm*>(OwnerForm))
    owner->fonSelectPointEx = [this](TQW3DPoint* P, int32_t End) { PickAxis(P, End); };
  ShowAxes();
  auto* r = dynamic_cast<TRackPinionForce*>(fData);
  if (!r) return;
  const bool old = NewDataInit;
  NewDataInit = true;
  const std::pair<TQwEdit*, std::string*> texts[] = {
      {edPinionRadius, &r->PinionRadius}, {edCStiff, &r->cStiffness}, {edCDiss, &r->cDamping}};
  // Only the three fields the rack shows are filled; the hidden edits keep whatever they had.
  for (const auto& [edit, field] : texts) {
    edit->setText(QStr(*field));
    SetCExprHint(edit);
  }
  NewDataInit = old;
}

// ---------------------------------------------------------------- TSpringForm

TSpringForm::TSpringForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  setObjectName("SpringForm");
  // Watched as in the axes form, so the destructor can tell whether the panel still exists.
  fPanelGuard = PanelData;
  auto* outer = new QVBoxLayout(PanelData);
  outer->setContentsMargins(0, 0, 0, 0);
  PageControl = new QTabWidget(PanelData);
  PageControl->setObjectName("PageControl");
  outer->addWidget(PageControl);

  // attachment
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName("TabSheet1");
  auto* a = new QVBoxLayout(TabSheet1);
  auto* hrow = new QHBoxLayout;
  auto* lh = new QLabel("height", TabSheet1);
  lh->setObjectName("LabeledHeight");
  // Tag 20 is treated apart in ExprApplied: the height goes through SetHeight, while the other
  // tags lead to a field.
  edHeight = sfrcforms::MakeEdit(TabSheet1, "edHeight", 20, etAdvancedConst);
  BindExpressionEdit(edHeight, [this](const std::string& t) { ExprApplied(edHeight, t); });
  hrow->addWidget(lh);
  hrow->addWidget(edHeight, 1);
  a->addLayout(hrow);
  auto* axisBox = new QGroupBox("axis", TabSheet1);
  axisBox->setObjectName("RadioGroup1");
  auto* ab = new QHBoxLayout(axisBox);
  auto* axisGroup = new QButtonGroup(axisBox);
  const char* axisNames[6] = {"X", "-X", "Y", "-Y", "Z", "-Z"};
  // The button ids 0 to 5 are the very values of fElementAxis, so the order of the names must not
  // change.
  for (int i = 0; i < 6; ++i) {
    RadioGroup1[static_cast<size_t>(i)] = new QRadioButton(axisNames[i], axisBox);
    RadioGroup1[static_cast<size_t>(i)]->setObjectName(QString("RadioGroup1_%1").arg(i));
    axisGroup->addButton(RadioGroup1[static_cast<size_t>(i)], i);
    ab->addWidget(RadioGroup1[static_cast<size_t>(i)]);
  }
  connect(axisGroup, &QButtonGroup::idClicked, this, [this](int id) { RadioGroup1Click(id); });
  a->addWidget(axisBox);
  chkAutoDetection2 = new QCheckBox("point 2 by the spring", TabSheet1);
  chkAutoDetection2->setObjectName("chkAutoDetection2");
  connect(chkAutoDetection2, &QCheckBox::clicked, this, [this] { chkAutoDetection2Click(); });
  a->addWidget(chkAutoDetection2);
  gbOrientation = new QGroupBox(TabSheet1);
  gbOrientation->setObjectName("gbOrientation");
  auto* og = new QGridLayout(gbOrientation);
  for (int k = 0; k < 3; ++k) {
    cbRot[static_cast<size_t>(k)] = new QComboBox(gbOrientation);
    cbRot[static_cast<size_t>(k)]->setObjectName(QString("cbRot%1").arg(k + 1));
    cbRot[static_cast<size_t>(k)]->addItems({"-", "x", "y", "z"});
    cbRot[static_cast<size_t>(k)]->setProperty("Tag", k);
    seAngle[static_cast<size_t>(k)] = new QDoubleSpinBox(gbOrientation);
    seAngle[static_cast<size_t>(k)]->setObjectName(QString("seAngle%1").arg(k + 1));
    seAngle[static_cast<size_t>(k)]->setRange(-360.0, 360.0);
    seAngle[static_cast<size_t>(k)]->setDecimals(3);
    // Counts from 1, because SpinEditChanged passes this tag on as the number of the rotation.
    seAngle[static_cast<size_t>(k)]->setProperty("Tag", k + 1);
    BindSpinEdit(seAngle[static_cast<size_t>(k)], true);
    og->addWidget(cbRot[static_cast<size_t>(k)], 0, k);
    og->addWidget(seAngle[static_cast<size_t>(k)], 1, k);
  }
  a->addWidget(gbOrientation);
  gbSecondPoint = new QGroupBox(TabSheet1);
  gbSecondPoint->setObjectName("gbSecondPoint");
  gbSecondPoint->hide();
  a->addWidget(gbSecondPoint);
  btnCompute2Body = new QToolButton(TabSheet1);
  btnCompute2Body->setObjectName("btnCompute2Body");
  btnCompute2Body->setText("point 2 on body 2");
  connect(btnCompute2Body, &QToolButton::clicked, this, [this] { btnCompute2BodyClick(); });
  a->addWidget(btnCompute2Body);
  a->addStretch(1);
  PageControl->addTab(TabSheet1, "attachment");

  // parameters
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName("TabSheet2");
  auto* p = new QVBoxLayout(TabSheet2);
  auto* typeBox = new QGroupBox("stiffness", TabSheet2);
  typeBox->setObjectName("rgSpringType");
  auto* tb = new QHBoxLayout(typeBox);
  auto* typeGroup = new QButtonGroup(typeBox);
  const char* typeNames[2] = {"equivalent beam", "experiment"};
  for (int i = 0; i < 2; ++i) {
    rgSpringType[static_cast<size_t>(i)] = new QRadioButton(typeNames[i], typeBox);
    rgSpringType[static_cast<size_t>(i)]->setObjectName(QString("rgSpringType_%1").arg(i));
    typeGroup->addButton(rgSpringType[static_cast<size_t>(i)], i);
    tb->addWidget(rgSpringType[static_cast<size_t>(i)]);
  }
  connect(typeGroup, &QButtonGroup::idClicked, this, [this](int id) { rgSpringTypeClick(id); });
  p->addWidget(typeBox);
  PanelForBar = new QWidget(TabSheet2);
  PanelForBar->setObjectName("PanelForBar");
  auto* bar = new QGridLayout(PanelForBar);
  struct Field {
    const char* name;
    const char* caption;
    int tag;
  };
  // The tags tie each edit to its field in FieldOfTag. Both lists have to change together, as
  // SetCurrentData dereferences the result without a test.
  const Field beam[5] = {{"edE", "E", 10}, {"edMu", "mu", 11}, {"edR", "R", 13}, {"edD", "d", 14}, {"edN", "n", 15}};
  for (int i = 0; i < 5; ++i) {
    auto* l = new QLabel(beam[i].caption, PanelForBar);
    l->setObjectName(QString("Label") + beam[i].name);
    TQwEdit* e = sfrcforms::MakeEdit(PanelForBar, beam[i].name, beam[i].tag, etAdvancedConst);
    BindExpressionEdit(e, [this, e](const std::string& t) { ExprApplied(e, t); });
    bar->addWidget(l, i, 0);
    bar->addWidget(e, i, 1);
    BeamEdits[static_cast<size_t>(i)] = e;
  }
  p->addWidget(PanelForBar);
  auto* stiff = new QWidget(TabSheet2);
  stiff->setObjectName("PanelStiffness");
  auto* sg = new QGridLayout(stiff);
  // The tags run from 16 without a gap, because tag less 16 is the index into StiffnessCurves. The
  // order also has to match the values listed in RefreshStiffness.
  const Field cs[4] = {{"edCZ", "c axial", 16}, {"edCX", "c transverse", 17}, {"edCPhi", "c bending", 18},
                       {"edCa", "c torsion", 19}};
  for (int i = 0; i < 4; ++i) {
    auto* l = new QLabel(cs[i].caption, stiff);
    l->setObjectName(QString("Label") + cs[i].name);
    TQwEdit* e = sfrcforms::MakeEdit(stiff, cs[i].name, cs[i].tag, etAdvancedConst);
    BindExpressionEdit(e, [this, e](const std::string& t) { ExprApplied(e, t); });
    // Opens the curve of this stiffness; ApplySpringType shows the glyph only when the spring is
    // not a beam.
    e->OnButtonClick = [this](TQwEdit* x) { edCXButtonClick(x); };
    sg->addWidget(l, i, 0);
    sg->addWidget(e, i, 1);
    StiffnessEdits[static_cast<size_t>(i)] = e;
  }
  p->addWidget(stiff);
  auto* force = new QWidget(TabSheet2);
  force->setObjectName("PanelForce0");
  auto* fg = new QGridLayout(force);
  // Tags 201 to 203 lead to Force0[0] to Force0[2] in FieldOfTag.
  const Field fs[3] = {{"edFX", "F0x", 201}, {"edFY", "F0y", 202}, {"edFZ", "F0z", 203}};
  for (int i = 0; i < 3; ++i) {
    auto* l = new QLabel(fs[i].caption, force);
    l->setObjectName(QString("Label") + fs[i].name);
    TQwEdit* e = sfrcforms::MakeEdit(force, fs[i].name, fs[i].tag, etAdvancedConst);
    BindExpressionEdit(e, [this, e](const std::string& t) { ExprApplied(e, t); });
    // Label and edit stand side by side in one row: the third force takes columns 4 and 5.
    fg->addWidget(l, 0, i * 2);
    fg->addWidget(e, 0, i * 2 + 1);
    ForceEdits[static_cast<size_t>(i)] = e;
  }
  p->addWidget(force);
  btnVisualize = new QToolButton(TabSheet2);
  btnVisualize->setObjectName("btnVisualize");
  btnVisualize->setText("characteristic");
  connect(btnVisualize, &QToolButton::clicked, this, [this] { btnVisualizeClick(); });
  p->addWidget(btnVisualize);
  p->addStretch(1);
  PageControl->addTab(TabSheet2, "parameters");
}

TSpringForm::~TSpringForm() {
  // As in the axes form, a panel that is already gone must not be left to the base destructor.
  if (!fPanelGuard) PanelData = nullptr;
}

// Gives the address of the expression in the spring that an edit shows, so reading and writing
// share one table. It is null without a spring and for a tag not listed, such as 20; the address
// is valid only while that spring exists.
std::string* TSpringForm::FieldOfTag(int32_t Tag) {
  if (!Spring) return nullptr;
  switch (Tag) {
    case 10: return &Spring->E;
    case 11: return &Spring->Mu;
    case 13: return &Spring->Radius;
    case 14: return &Spring->diameter;
    case 15: return &Spring->NumOfCoil;
    case 16: return &Spring->Cl;
    case 17: return &Spring->Cs;
    case 18: return &Spring->CPhi;
    case 19: return &Spring->Ca;
    case 201: return &Spring->Force0[0];
    case 202: return &Spring->Force0[1];
    case 203: return &Spring->Force0[2];
    default: return nullptr;
  }
}

// Stores an expression typed in this form. The height goes through its setter, the rest straight
// into the field followed by a refresh, and in both cases the owner's element is marked and the
// stiffnesses are shown anew.
void TSpringForm::ExprApplied(TQwEdit* Edit, const std::string& Text) {
  if (!Spring) return;
  const int tag = Edit->property("Tag").toInt();
  if (tag == 20) {
    Spring->SetHeight(Text);
  } else if (std::string* f = FieldOfTag(tag)) {
    *f = Text;
    Spring->Refresh();
  }
  if (auto* owner = dynamic_cast<TDataListForm*>(OwnerForm)) owner->MarkElementModified();
  // the recorded step comes after the write; the new stiffnesses show at once
  RefreshStiffness();
}

void TSpringForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  // Kept for all handlers, which return at once when it is null.
  Spring = dynamic_cast<TSpringFrc*>(fData);
  if (!Spring) return;
  if (auto* owner = dynamic_cast<TbiBdbiPtForm*>(OwnerForm))
    owner->fonSelectPointEx = [this](TQW3DPoint* P, int32_t End) { PickFrame(P, End); };
  const bool old = NewDataInit;
  NewDataInit = true;
  // A second flag beside NewDataInit; the spin box and radio handlers test both, and the guard
  // lowers it on leaving the method.
  const forms::TFlagGuard filling(fFilling);
  edHeight->setText(QStr(Spring->fHeight));
  SetCExprHint(edHeight);
  for (TQwEdit* e : BeamEdits) {
    e->setText(QStr(*FieldOfTag(e->property("Tag").toInt())));
    SetCExprHint(e);
  }
  for (TQwEdit* e : ForceEdits) {
    e->setText(QStr(*FieldOfTag(e->property("Tag").toInt())));
    SetCExprHint(e);
  }
  for (size_t k = 0; k < 3; ++k) {
    const QSignalBlocker m1(cbRot[k]), m2(seAngle[k]);
    // A negative axis number is shown as item 0, the dash.
    cbRot[k]->setCurrentIndex(std::max(0, Spring->GetAxis(2, static_cast<int32_t>(k) + 1)));
    // The box has three decimals, so an angle of 12.3456 shows as 12.346. With its signals blocked
    // the rounded value is not written back to the spring.
    seAngle[k]->setValue(Spring->GetAngle(2, static_cast<int32_t>(k) + 1));
  }
  rgSpringType[Spring->fSpringType == smtBeam ? 0 : 1]->setChecked(true);
  if (Spring->fElementAxis >= 0 && Spring->fElementAxis <= 5)
    RadioGroup1[static_cast<size_t>(Spring->fElementAxis)]->setChecked(true);
  chkAutoDetection2->setChecked(Spring->AutoDetection2);
  NewDataInit = old;
  // Fills the stiffness edits, which were left out above because their content depends on the
  // spring type.
  ApplySpringType();
}

// Switches the page between a beam, whose stiffnesses are computed and only shown, and an
// experiment, where they can be typed or given as curves.
void TSpringForm::ApplySpringType() {
  if (!Spring) return;
  const bool beam = Spring->IsBeamModel();
  PanelForBar->setVisible(beam);
  for (TQwEdit* e : StiffnessEdits) {
    e->setEnabled(!beam);
    // An empty pixmap takes the glyph off the button while the values are computed.
    e->SetGlyph(beam ? QPixmap() : sfrcforms::EllipsisGlyph());
    e->SetButtonWidth(21);
  }
  RefreshStiffness();
}

// Shows the four stiffnesses without storing anything. A beam shows the computed numbers;
// otherwise each edit shows either the size of its curve or its expression.
void TSpringForm::RefreshStiffness() {
  if (!Spring) return;
  const bool old = NewDataInit;
  NewDataInit = true;
  if (Spring->IsBeamModel()) {
    // The computed values are read right below, so they must first follow the latest fields.
    Spring->Refresh();
    // In the order of StiffnessEdits: axial, transverse, bending, torsion.
    const double values[4] = {Spring->SCl, Spring->SCs, Spring->SCPhi, Spring->SCa};
    for (size_t i = 0; i < 4; ++i) StiffnessEdits[i]->setText(QStr(sfrcforms::General(values[i], 5)));
  } else {
    for (size_t i = 0; i < 4; ++i) {
      TCustomContinuum* c = Spring->StiffnessCurves[i].get();
      const int n = c ? c->Count() : 0;
      // A curve with points goes before the expression: five points give the message with 5 in it.
      // An empty or absent curve leaves the text of the field.
      StiffnessEdits[i]->setText(n > 0 ? QStr(FormatOneString(GetResText(kSfMsgCurvePoints), std::to_string(n)))
                                       : QStr(*FieldOfTag(16 + static_cast<int32_t>(i))));
    }
  }
  NewDataInit = old;
}

void TSpringForm::rgSpringTypeClick(int32_t Item) {
  if (!Spring || NewDataInit || fFilling) return;
  // Item 0 is the beam and the other button the experiment, as in the list of names in the
  // constructor.
  const TSpringType t = Item == 0 ? smtBeam : smtExperiment;
  if (t == Spring->fSpringType) return;
  SetModifiedControl(rgSpringType[static_cast<size_t>(Item)]);
  Spring->SetSpringType(t);
  // The spring has to be up to date in its new type before ApplySpringType shows its values.
  Spring->Refresh();
  ApplySpringType();
  SetDataModification(true);
}

void TSpringForm::RadioGroup1Click(int32_t Item) {
  // Clicking the axis already set is no change and records no step.
  if (!Spring || NewDataInit || fFilling || Item == Spring->fElementAxis) return;
  SetModifiedControl(RadioGroup1[static_cast<size_t>(Item)]);
  Spring->SetElementAxis(Item);
  RefreshStiffness();
  SetDataModification(true);
}

void TSpringForm::chkAutoDetection2Click() {
  if (!Spring || NewDataInit || chkAutoDetection2->isChecked() == Spring->AutoDetection2) return;
  SetModifiedControl(chkAutoDetection2);
  Spring->AutoDetection2 = chkAutoDetection2->isChecked();
  // The second point belongs to the link that holds the spring, so the link has to be refreshed
  // for the switch to take effect.
  if (Spring->fParent) Spring->fParent->Refresh();
  SetDataModification(true);
}

// Stores an angle of the frame at end 2. Values set by the form itself are kept out by the flags,
// and an unchanged angle records nothing.
void TSpringForm::SpinEditChanged(QAbstractSpinBox* Spin) {
  if (!Spring || NewDataInit || fFilling) return;
  auto* s = qobject_cast<QDoubleSpinBox*>(Spin);
  if (!s) return;
  const int32_t k = s->property("Tag").toInt();
  if (k < 1 || k > 3 || s->value() == Spring->GetAngle(2, k)) return;
  SetModifiedControl(s);
  Spring->SetAngle(2, k, s->value());
  Spring->Refresh();
  SetDataModification(true);
}

// Works out where the spring's second end lies on body 2 and enters it as the link's second point.
// It needs both bodies, as the point is converted from one frame to the other.
void TSpringForm::btnCompute2BodyClick() {
  if (!Spring || !Spring->fParent) return;
  TBiLinkElement* e = Spring->fParent;
  TBody* b1 = e->GetBody1();
  TBody* b2 = e->ActualBody2();
  if (!b1 || !b2) return;
  // The attachment point read below is a computed value and would otherwise be that of the last
  // refresh.
  Spring->Refresh();
  // end 2, given in the frame of body 1, in body 2's frame
  const TVector3 p = Body1PointInBody2(Spring->nAttachmentPoints21, *b1, *b2);
  // The list form owns the point edits, so it writes the coordinates and records the change.
  if (auto* owner = dynamic_cast<TsFrcForm*>(OwnerForm)) owner->SetBody2Position(p);
  RefreshStiffness();
}

void TSpringForm::edCXButtonClick(TQwEdit* Edit) {
  if (!Spring || Spring->IsBeamModel()) return;
  // Tag 17 gives 1, the transverse curve. The range test keeps an edit with another tag from
  // reaching past the four curves.
  const int i = Edit->property("Tag").toInt() - 16;
  if (i < 0 || i > 3) return;
  TCustomContinuum* c = Spring->StiffnessCurves[static_cast<size_t>(i)].get();
  if (!c) return;
  // a stiffness over the deflection: any segment kind, a function of x on
  // unequal scales, one curve, no contour parameter
  const bool changed = EditContinuum(*c, PlotWindowClass, [](TPlotWindow& p) {
    p.SetCurveSet(0b11111);
    p.SetFunctionOnly(true);
    p.sbFunctionOnly->setEnabled(false);
    p.SetEqualScales(false);
    p.SetMultiLine(false);
    p.PltPntInspector->gbParameters->hide();
  });
  if (!changed || !Spring) return;
  // The order matters: the curve first, then its symbolic points with the model's identifiers,
  // then the spring that uses the curve. The edits come last, as they show the number of points.
  c->Refresh();
  EvalSymbolicPoints(fDataOwner ? fDataOwner->IdentifierList.get() : nullptr, c);
  Spring->Refresh();
  SetDataModification(true);
  RefreshStiffness();
}

// Takes the orientation of a picked frame for end 2. End 1 and points without an orientation are
// ignored.
void TSpringForm::PickFrame(TQW3DPoint* Point, int32_t End) {
  auto* op = dynamic_cast<TQW3dOrientedPoint*>(Point);
  if (!Spring || End != 2 || !op) return;
  Spring->SetOrientationEx(2, op->Orientation);
  // the frame's axes and angles as they now are
  const forms::TFlagGuard filling(fFilling);
  for (size_t k = 0; k < 3; ++k) {
    const QSignalBlocker m1(cbRot[k]), m2(seAngle[k]);
    cbRot[k]->setCurrentIndex(std::max(0, Spring->GetAxis(2, static_cast<int32_t>(k) + 1)));
    seAngle[k]->setValue(Spring->GetAngle(2, static_cast<int32_t>(k) + 1));
  }
}

void TSpringForm::btnVisualizeClick() {
  if (!Spring) return;
  std::vector<std::pair<double, double>> cs, cphi;
  Characteristic(cs, cphi);
  std::vector<inputforms::TVisualCurve> curves(2);
  curves[0].Caption = "Cs";
  curves[0].Points = std::move(cs);
  curves[1].Caption = "CPhi";
  curves[1].Points = std::move(cphi);
  inputforms::TVisualWindow window;
  window.Title = GetResText(kSfMsgCharacteristic);
  window.Height = height();
  window.ListSize = 70;
  window.GraphsWidth = 2;
  window.SelectedWidth = 4;
  // Passes the curves to the installed graph window; while no such service is installed, the click
  // shows nothing.
  CallService(inputforms::Services().ShowCurves, PanelData, window, curves);
}

// Fills both lists with 51 points of the transverse and bending stiffness over the change in
// height, taken from the equivalent beam. Old content is dropped first, so without a spring both
// come back empty.
void TSpringForm::Characteristic(std::vector<std::pair<double, double>>& Cs,
                                 std::vector<std::pair<double, double>>& CPhi) {
  Cs.clear();
  CPhi.clear();
  if (!Spring) return;
  // sHeight0 is read next and has to follow the current height expression.
  Spring->Refresh();
  const double l0 = Spring->sHeight0;
  for (int k = 0; k <= 50; ++k) {
    // Runs from minus to plus half the height: for l0 = 0.2, k = 0, 25 and 50 give -0.1, 0 and
    // 0.1. The beam then gets the heights 0.3, 0.2 and 0.1, so a positive x means a compressed
    // spring.
    const double x = -l0 / 2 + l0 * k / 50.0;
    double cs = 0, cl = 0, cphi = 0, ca = 0;
    // Returns four stiffnesses through its arguments; the axial and torsion ones are not plotted.
    Spring->EquivalentBeam(l0 - x, cs, cl, cphi, ca);
    Cs.emplace_back(x, cs);
    CPhi.emplace_back(x, cphi);
  }
}

}  // namespace qw
