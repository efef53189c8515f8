/*
 * Fills a form with a rigid body's mass, inertia tensor, centre of mass, image and visibility, and
 * writes each change straight into the body or its data. SetCurrentData binds the form to one data
 * object, and the handlers then reach the data and its body through Data() and Body(), doing
 * nothing when either is missing. The added-mass matrix works differently: a second form, run
 * modally, edits a working copy and stores it only when accepted. In both forms the Tag of an edit
 * decides which entry its text belongs to, and NewDataInit holds back the handlers while fields
 * are being filled.
 */
#include "input/forms/rigid_body_data_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "input/forms/form_util.h"
#include "input/forms/qw_wizard_form.h"
#include "model/bodies/body.h"
#include "model/bodies/rigid_body_data.h"
#include "model/custom_object.h"
#include "model/mbs_object.h"
#include "modeltext/error_code_messages.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

namespace {

constexpr int32_t kRbMsgNoImage = 684, kRbMsgNoDensity = 685, kRbMsgNone = 722, kRbMsgAddedMassGiven = 725,
                  kRbMsgAddedMassCaption = 1599;
constexpr int32_t kRbTabImages = 2, kRbTabBodies = 3;

// captions of the image menu (the graphic element kinds 0..7)
constexpr int32_t kRbImageKindTexts[8] = {48010, 48011, 48012, 48013, 48014, 48015, 48016, 48017};
// kRbMsgMinusIxy is the first of three consecutive text numbers. The constructor adds 0, 1 or 2 to
// it, so the hints of Ixy, Ixz and Iyz are 48003, 48004 and 48005.
constexpr int32_t kRbMsgImage = 48001, kRbMsgVisible = 48002, kRbMsgMinusIxy = 48003, kRbMsgAutoInertia = 48006,
                  kRbMsgCancel = 48007;

}  // namespace

// ---------------------------------------------------------------- TRigidBodyForm

TRigidBodyForm::TRigidBodyForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  setObjectName("RigidBodyForm");
  // A QPointer turns null by itself when the widget is destroyed, which the destructor relies on.
  fPanelGuard = PanelData;
  auto* outer = new QVBoxLayout(PanelData);
  outer->setContentsMargins(2, 2, 2, 2);

  // image and visibility
  auto* imageRow = new QHBoxLayout;
  auto* lbGO = new QLabel(ResQ(kRbMsgImage), PanelData);
  lbGO->setObjectName("LabelcomboGO");
  comboGO = new QComboBox(PanelData);
  comboGO->setObjectName("comboGO");
  comboGO->installEventFilter(this);
  lbGO->setBuddy(comboGO);
  btnGO = new QToolButton(PanelData);
  btnGO->setObjectName("btnGO");
  btnGO->hide();
  chkVisible = new QCheckBox(ResQ(kRbMsgVisible), PanelData);
  chkVisible->setObjectName("chkVisible");
  imageRow->addWidget(lbGO);
  imageRow->addWidget(comboGO, 1);
  imageRow->addWidget(btnGO);
  imageRow->addWidget(chkVisible);
  outer->addLayout(imageRow);
  // Qt emits activated only when the user picks an item, not on setCurrentIndex, so filling the
  // box in SetCurrentData does not come back here as a change.
  connect(comboGO, &QComboBox::activated, this, [this](int) { comboGOChange(); });
  connect(btnGO, &QToolButton::clicked, this, [this] { btnGOClick(); });
  connect(chkVisible, &QCheckBox::clicked, this, [this] { chkVisibleClick(); });

  // the ten numbers: mass, tensor, centre
  auto* grid = new QGridLayout;
  const char* names[10] = {"edMass", "edIx", "edIxy", "edIxz", "edIy", "edIyz", "edIz", "edXC", "edYC", "edZC"};
  const char* captions[10] = {"m", "Ix", "Ixy", "Ixz", "Iy", "Iyz", "Iz", "Xc", "Yc", "Zc"};
  // mass alone; the tensor in the upper triangle; the centre in a row
  const int rows[10] = {0, 1, 1, 1, 2, 2, 3, 4, 4, 4};
  const int cols[10] = {0, 0, 1, 2, 1, 2, 2, 0, 1, 2};
  for (int i = 0; i < 10; ++i) {
    auto* e = new TQwEdit(PanelData);
    e->setObjectName(names[i]);
    // The Tag links an edit to its value in edConstExprExit: 1 to 7 are the entries 0 to 6 of
    // Inert, 8 to 10 the centre coordinates 1 to 3. The order of names, captions, rows and cols
    // must stay in step with it.
    e->setProperty("Tag", i + 1);
    e->SetExpressionType(etConstant);
    // the mixed entries are the negated products of inertia
    if (i == 2 || i == 3 || i == 5) e->setToolTip(ResQ(kRbMsgMinusIxy + (i == 2 ? 0 : i == 3 ? 1 : 2)));
    auto* label = new QLabel(captions[i], PanelData);
    label->setObjectName(QString("Label") + names[i]);
    label->setBuddy(e);
    auto* cell = new QHBoxLayout;
    cell->addWidget(label);
    cell->addWidget(e, 1);
    grid->addLayout(cell, rows[i], cols[i]);
    Edits[static_cast<size_t>(i)] = e;
    BindExpressionEdit(e, [](const std::string&) {});
    // the exit handler of this form writes the text
  }
  edMass = Edits[0];
  edIx = Edits[1];
  edIxy = Edits[2];
  edIxz = Edits[3];
  edIy = Edits[4];
  edIyz = Edits[5];
  edIz = Edits[6];
  edXC = Edits[7];
  edYC = Edits[8];
  edZC = Edits[9];
  outer->addLayout(grid);

  // added mass and the automatic inertia
  auto* lbAdded = new QLabel(ResQ(kRbMsgAddedMassCaption), PanelData);
  lbAdded->setObjectName("LabelceAddedMass");
  ceAddedMass = new TQwEdit(PanelData);
  ceAddedMass->setObjectName("ceAddedMass");
  // The field shows only whether a matrix is given, never its entries, so typing is blocked and
  // the edit's button opens the matrix window.
  ceAddedMass->setReadOnly(true);
  ceAddedMass->OnButtonClick = [this](TQwEdit*) { ceAddedMassButtonClick(); };
  auto* addedRow = new QHBoxLayout;
  addedRow->addWidget(lbAdded);
  addedRow->addWidget(ceAddedMass, 1);
  outer->addLayout(addedRow);
  cbAutoCalcInertia = new QCheckBox(ResQ(kRbMsgAutoInertia), PanelData);
  cbAutoCalcInertia->setObjectName("cbAutoCalcInertia");
  connect(cbAutoCalcInertia, &QCheckBox::clicked, this, [this] { cbAutoCalcInertiaClick(); });
  outer->addWidget(cbAutoCalcInertia);
  outer->addStretch(1);

  puGO = new QMenu(this);
  puGO->setObjectName("puGO");
  for (int32_t k = 0; k < 8; ++k) {
    QAction* a = puGO->addAction(ResQ(kRbImageKindTexts[k]));
    a->setObjectName(QString("miGO%1").arg(k));
    a->setData(k);
    // k is captured by value, so each action keeps its own kind after the loop has ended.
    connect(a, &QAction::triggered, this, [this, k] { AddGo(k); });
  }
}

TRigidBodyForm::~TRigidBodyForm() {
  // A null guard means the embedding panel has already destroyed the data panel. PanelData would
  // then be a dangling address, so it is cleared before the rest of the destruction runs.
  if (!fPanelGuard) PanelData = nullptr;
}

// Gives null both for no data and for an element of another type, so callers must test the result.
TRigidBodyData* TRigidBodyForm::Data() const { return dynamic_cast<TRigidBodyData*>(fData); }

TBody* TRigidBodyForm::Body() const {
  TRigidBodyData* d = Data();
  return d ? d->Parent : nullptr;
}

void TRigidBodyForm::ShowAddedMassState() {
  TRigidBodyData* d = Data();
  ceAddedMass->setText(ResQ(d && d->AddedMassPresented() ? kRbMsgAddedMassGiven : kRbMsgNone));
}

// Loads the form from E. Without rigid body data the panel is hidden and no field is touched. Data
// without a body still shows its numbers, with an empty image list and the visible box checked.
void TRigidBodyForm::SetCurrentData(TBasicElement* E) {
  // the base's operation is not called: the data object is no list element
  fData = E;
  if (fWizardForm) SetDataOwner(OwnerForm ? OwnerForm->fDataOwner : fWizardForm->fWizardProject);
  ToMaterial = false;
  TRigidBodyData* d = Data();
  TBody* b = Body();
  PanelData->setVisible(d != nullptr);
  if (!d) return;
  // Must come before the edits are filled, so that they show the numbers computed from the present
  // image.
  if (d->FAutoInertia) d->CalculateInertia();
  ShowAddedMassState();

  // the image
  comboGO->clear();
  // Positions in the box must equal positions in GOList, because fGoIndex is used for both. A null
  // entry therefore still gets an item, with an empty name.
  if (TQWCustomObject* m = b ? b->fElOwner : nullptr)
    for (TCustomGraphicObject* g : m->GOList) comboGO->addItem(QStr(g ? g->GetName() : std::string()));
  // An index of -1, or one past the end of the list, is shown as no image.
  if (b && b->fGoIndex >= 0 && b->fGoIndex < comboGO->count()) {
    comboGO->setCurrentIndex(b->fGoIndex);
  } else {
    comboGO->setCurrentIndex(-1);
    comboGO->setPlaceholderText(ResQ(kRbMsgNone));
  }
  // the body may outlive the form: the event holds a guarded pointer
  if (b)
    b->SetOnImageDelete([form = QPointer<TRigidBodyForm>(this)](TBasicElement* s) {
      if (form) form->OnBodyImageDelete(dynamic_cast<TBody*>(s));
    });

  // the numbers
  for (int i = 0; i < 7; ++i) Edits[static_cast<size_t>(i)]->setText(QStr(d->Inert[static_cast<size_t>(i)]));
  // Centre coordinates are counted from 1: edits 7, 8 and 9 take coordinates 1, 2 and 3.
  for (int i = 0; i < 3; ++i) Edits[static_cast<size_t>(7 + i)]->setText(QStr(d->GetCenterExpression(i + 1)));
  for (TQwEdit* e : Edits) SetCExprHint(e);
  cbAutoCalcInertia->setChecked(d->FAutoInertia);
  for (TQwEdit* e : Edits) {
    // Computed numbers may be read but not typed over; the greyed text colour marks this state.
    e->setReadOnly(d->FAutoInertia);
    QPalette p = e->palette();
    p.setColor(QPalette::Text, palette().color(d->FAutoInertia ? QPalette::PlaceholderText : QPalette::WindowText));
    e->setPalette(p);
  }
  chkVisible->setChecked(b ? b->BodyVisible : true);
}

// Stores the text of an edit that is being left. The base handler runs first, so InputError is
// tested after it and refused text never reaches the data. Tag 4 writes Inert entry 3 (Ixz), and
// Tag 9 writes centre coordinate 2 (Yc).
void TRigidBodyForm::edConstExprExit(TQwEdit* Edit) {
  TDataForm::edConstExprExit(Edit);
  TRigidBodyData* d = Data();
  if (!d || InputError || NewDataInit) return;
  const std::string text = Edit->text().toStdString();
  if (text == OldTextData) return;
  const int tag = Edit->property("Tag").toInt();
  if (tag >= 8 && tag <= 10)
    d->SetCenterExpression(tag - 7, text);
  else if (tag >= 1 && tag <= 7)
    d->Inert.Set(static_cast<size_t>(tag - 1), text);
  // the bound exit records the step
}

void TRigidBodyForm::comboGOChange() {
  TBody* b = Body();
  TRigidBodyData* d = Data();
  if (!b || !d || NewDataInit) return;
  const int i = comboGO->currentIndex();
  // Picking the image the body already has is no modification.
  if (i != b->fGoIndex) {
    b->SetGOIndex(i);
    // Only with automatic inertia do the mass, tensor and centre depend on the image.
    if (d->FAutoInertia) ReplaceCurrentData(d);
    SetDataModification(true);
  }
  if (comboGO->currentIndex() < 0) comboGO->setPlaceholderText(ResQ(kRbMsgNone));
}

bool TRigidBodyForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == comboGO && Event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(Event);
    // Delete in the closed combo box takes the image away
    if (k->key() == Qt::Key_Delete && fData) {
      // setCurrentIndex does not emit activated, so the change handler has to be called by hand.
      // Returning true keeps the key from the combo box.
      comboGO->setCurrentIndex(-1);
      comboGOChange();
      return true;
    }
    if (ComboBoxKeyDown(comboGO, k)) return true;
  }
  return TDataForm::eventFilter(Watched, Event);
}

void TRigidBodyForm::OnBodyImageDelete(TBody* B) {
  // The callback stays set on a body after the form has moved on to another one, so a call from
  // any body but the current one is ignored.
  if (!B || B != Body()) return;
  comboGO->setCurrentIndex(-1);
  comboGO->setPlaceholderText(ResQ(kRbMsgNone));
}

void TRigidBodyForm::btnGOClick() {
  TBody* b = Body();
  if (!b) return;
  // Without an image the menu offers the kinds to create, and AddGo does the rest; with one, its
  // node in the images tab is selected.
  if (b->fGoIndex < 0) {
    puGO->popup(QCursor::pos());
    return;
  }
  if (fWizardForm) fWizardForm->SetSelectedNode(kRbTabImages, b->fGoIndex);
}

void TRigidBodyForm::AddGo(int32_t K) {
  TBody* b = Body();
  TQWCustomObject* m = b ? b->fElOwner : nullptr;
  if (!b || !m) return;
  auto go = std::make_unique<TGraphicObject>(m);
  auto ge = std::make_unique<TGraphicElement>(m);
  ge->SetGrElementType(K);
  go->GEList.Add(std::move(ge));
  go->SetName(b->GetName());
  // The name is read back while go still owns the object; after the move into GOList the pointer
  // is null.
  const std::string name = go->GetName();
  m->GOList.Add(std::move(go));
  // The new image is the last in the list, so this must follow the Add: with three images the
  // index is 2.
  b->SetGOIndex(m->GOList.Count() - 1);
  SetDataModification(true);
  if (fWizardForm) fWizardForm->AddQWNode(kRbTabImages, name);
  ReplaceCurrentData(fData);
}

// Switching on needs an image that can supply the inertia; switching off needs nothing. A refusal
// unchecks the box before asking the user, and since setChecked does not emit clicked, this
// handler is not entered again.
void TRigidBodyForm::cbAutoCalcInertiaClick() {
  TRigidBodyData* d = Data();
  TBody* b = Body();
  if (!d || !b || NewDataInit) return;
  const bool on = cbAutoCalcInertia->isChecked();
  if (on == d->FAutoInertia) return;
  if (on) {
    TCustomGraphicObject* image = b->BodyImage();
    if (!image) {
      cbAutoCalcInertia->setChecked(false);
      if (AppMessageDlg(FormatOneString(GetResText(kRbMsgNoImage), b->GetName()), mtConfirmation, mbYes | mbNo) ==
          mrYes)
        btnGOClick();
      return;
    }
    auto* go = dynamic_cast<TGraphicObject*>(image);
    if (!go || !go->CanAutoCalcInertia()) {
      cbAutoCalcInertia->setChecked(false);
      if (AppMessageDlg(FormatOneString(GetResText(kRbMsgNoDensity), b->GetName()), mtConfirmation, mbYes | mbNo) ==
          mrYes) {
        // The flag has to be set before btnGOClick selects the image's node; SetCurrentData clears
        // it again.
        ToMaterial = true;
        btnGOClick();
      }
      return;
    }
  }
  d->SetAutoCalcInertia(on);
  ReplaceCurrentData(d);
  SetDataModification(true);
}

void TRigidBodyForm::chkVisibleClick() {
  TBody* b = Body();
  if (!b || NewDataInit) return;
  if (chkVisible->isChecked() == b->BodyVisible) return;
  b->BodyVisible = chkVisible->isChecked();
  SetDataModification(true);
  // The body's icon in the tree is addressed by its position in BodyList and by the wizard's own
  // tab index, which TabIndexOfKind derives from the tab kind.
  if (auto* w = dynamic_cast<TQWWizardForm*>(fWizardForm); w && b->fElOwner)
    if (auto* m = dynamic_cast<TQWMBSObject*>(b->fElOwner))
      w->ModifyIcon(m->BodyList.IndexOf(b), w->TabIndexOfKind(kRbTabBodies));
}

void TRigidBodyForm::ceAddedMassButtonClick() {
  TRigidBodyData* d = Data();
  if (!d) return;
  AddedMassForm = new TAddedMassForm(fWizardForm, this);
  AddedMassForm->SetDataOwner(fDataOwner);
  AddedMassForm->SetBodyData(d);
  const bool accepted = AddedMassForm->Execute(ResQ(kRbMsgAddedMassCaption));
  // Execute has handed the panel back to the form by now, so both go here. AddedMassForm is
  // non-null only while the window is open.
  delete AddedMassForm;
  AddedMassForm = nullptr;
  if (accepted) SetDataModification(true);
  ShowAddedMassState();
}

// ---------------------------------------------------------------- TAddedMassForm

TAddedMassForm::TAddedMassForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  setObjectName("AddedMassForm");
  auto* outer = new QVBoxLayout(PanelData);
  auto* grid = new QGridLayout;
  size_t n = 0;
  int number = 1;
  for (int row = 1; row <= 6; ++row)
    for (int col = row; col <= 6; ++col) {
      auto* e = new TQwEdit(PanelData);
      // the edits are named as they were made: edMass first, then QwEdit1..QwEdit21 without 20
      if (n == 0) {
        e->setObjectName("edMass");
      } else {
        // Twenty names follow edMass: QwEdit1 to QwEdit19, then QwEdit21.
        if (number == 20) ++number;
        e->setObjectName(QString("QwEdit%1").arg(number++));
      }
      // Row and column are packed into one number and unpacked by (tag - 1) / 6 and (tag - 1) % 6.
      // Row 2, column 3 gives 9, which leads back to _Matrix[1][2].
      e->setProperty("Tag", (row - 1) * 6 + col);
      e->SetExpressionType(etConstant);
      e->setFrame(false);
      grid->addWidget(e, row - 1, col - 1);
      Edits[n++] = e;
      BindExpressionEdit(e, [](const std::string&) {});
    }
  outer->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  btnOK = new QToolButton(PanelData);
  btnOK->setObjectName("btnOK");
  btnOK->setText("OK");
  btnCancel = new QToolButton(PanelData);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setText(ResQ(kRbMsgCancel));
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  outer->addLayout(buttons);
  connect(btnOK, &QToolButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QToolButton::clicked, this, [this] { btnCancelClick(); });
}

// Copies the upper triangle into _Matrix and shows it. Entries below the diagonal stay blank, and
// so does the whole copy when the body has no added mass.
void TAddedMassForm::SetBodyData(TRigidBodyData* D) {
  flBody = D;
  fData = D;
  for (auto& row : _Matrix)
    for (std::string& t : row) t.clear();
  if (D && D->AddedMassPresented())
    for (int i = 1; i <= 6; ++i)
      for (int j = i; j <= 6; ++j) _Matrix[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)] = D->GetAddedMass(i, j);
  // The earlier value is put back at the end instead of a plain false, so a load that is already
  // under way stays marked as one.
  const bool old = NewDataInit;
  NewDataInit = true;
  for (TQwEdit* e : Edits) {
    const int tag = e->property("Tag").toInt();
    e->setText(QStr(_Matrix[static_cast<size_t>((tag - 1) / 6)][static_cast<size_t>((tag - 1) % 6)]));
    SetCExprHint(e);
  }
  NewDataInit = old;
}

// Changes the working copy only; the body's data is untouched until FormClose.
void TAddedMassForm::edConstExprExit(TQwEdit* Edit) {
  TDataForm::edConstExprExit(Edit);
  if (InputError || NewDataInit) return;
  const std::string text = Edit->text().toStdString();
  if (text == OldTextData) return;
  const int tag = Edit->property("Tag").toInt();
  _Matrix[static_cast<size_t>((tag - 1) / 6)][static_cast<size_t>((tag - 1) % 6)] = text;
}

void TAddedMassForm::btnOKClick() {
  // a pending edit is checked first; a refused one keeps the window open
  if (QWidget* f = FocusedControl(PanelData))
    if (auto* e = qobject_cast<TQwEdit*>(f)) {
      // A tool button takes no focus on a mouse click, so the edit may still be focused with its
      // exit handler not yet run. Without this call the last typed entry would be missing from
      // _Matrix.
      if (e->OnExit) e->OnExit(e);
      if (InputError) return;
    }
  // Must be set before FormClose, which reads it to decide whether to store the entries and which
  // result the dialog returns.
  AcceptData = true;
  FormClose();
}

void TAddedMassForm::btnCancelClick() {
  AcceptData = false;
  FormClose();
}

void TAddedMassForm::FormClose() {
  if (AcceptData && flBody)
    for (int i = 1; i <= 6; ++i)
      for (int j = i; j <= 6; ++j) {
        // An entry of " 2*M " against a stored "2*m" counts as equal and is not written.
        const std::string t = Trim(_Matrix[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)]);
        // the upper triangle holds the matrix; blanks and letter case alone are no change
        if (LowerCase(t) != LowerCase(Trim(flBody->GetAddedMass(i, j)))) flBody->SetAddedMass(i, j, t);
      }
  // Ends the exec loop in Execute.
  if (fDialog) fDialog->done(AcceptData ? QDialog::Accepted : QDialog::Rejected);
}

// Shows the panel in a temporary dialog and waits for it to close. Closing by Escape or the title
// bar bypasses FormClose, so nothing is stored and the result is false.
bool TAddedMassForm::Execute(const QString& Caption) {
  QDialog dialog(window());
  dialog.setObjectName("AddedMassDialog");
  dialog.setWindowTitle(Caption);
  auto* layout = new QVBoxLayout(&dialog);
  // The layout makes the dialog the parent of the panel, and the dialog's destructor would delete
  // it if it were not handed back after exec.
  layout->addWidget(PanelData);
  fDialog = &dialog;
  const int r = dialog.exec();
  // the panel goes with the form, not with the dialog
  PanelData->setParent(this);
  fDialog = nullptr;
  return r == QDialog::Accepted && AcceptData;
}

}  // namespace qw
