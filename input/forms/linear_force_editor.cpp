/*
 * Edits a linear force element between two bodies: its attachment points and frame rotations, its
 * 6x6 matrices, its stationary force and its kind, elastic (0) or damper (1). TLFrcForm writes
 * entries straight into the TLFrc held in fData and reports them with SetDataModification, while
 * NewDataInit and fFilling mute its handlers as the controls are filled. A matrix is edited in
 * TMatrixForm, a modal dialog that writes into the element at once and puts a saved copy back
 * unless OK was pressed. Points picked in the 3D view arrive through SetFromImageMode and
 * PointSelectedFromImage.
 */
#include "input/forms/linear_force_editor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QApplication>
#include <QVBoxLayout>

#include <cstdio>

#include "foundation/forms/qw_controls.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "input/forms/form_util.h"
#include "input/forms/sfrc_form_util.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/wizard_form.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/model_core.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

namespace {

constexpr int32_t kLfMsgPoint1 = 626, kLfMsgPoint2 = 627, kLfMsgPoint21 = 628, kLfMsgFrame1 = 629,
                  kLfMsgStatForce = 630, kLfMsgRotations = 650, kLfMsgStiffness = 665, kLfMsgDamping = 666,
                  kLfMsgEmptyMatrix = 722, kLfMsgGivenMatrix = 725, kLfMsgMatrixCaption = 1600,
                  kLfMsgPickSCA = 48036, kLfMsgPickSCB2 = 48037, kLfMsgPickB1 = 48038;


// a picking button of the position page
QToolButton* LfPickButton(QWidget* parent, const char* name, int tag, int hint) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText("+");
  b->setCheckable(true);
  b->setAutoRaise(true);
  // Tag is the picking mode the button starts: 0 for SCA, 1 for SCB2, 2 for B1.
  b->setProperty("Tag", tag);
  b->setToolTip(ResQ(hint));
  return b;
}


}  // namespace

// ---------------------------------------------------------------- TMatrixForm

TMatrixForm::TMatrixForm(QWidget* Owner) : TDataForm(nullptr, nullptr) {
  setObjectName("MatrixForm");
  Dialog = new QDialog(Owner);
  Dialog->setObjectName("MatrixDialog");
  Dialog->setModal(true);
  auto* outer = new QVBoxLayout(Dialog);
  // The panel of the data form moves into the dialog, which thereby owns it; the destructor relies
  // on this.
  PanelData->setParent(Dialog);
  outer->addWidget(PanelData);
  auto* grid = new QGridLayout(PanelData);
  // four 3x3 blocks: coordinates and angles of the force and of the motion
  const char* blocks[4] = {"gbCoordCoord", "gbCoordAngle", "gbAngleCoord", "gbAngleAngle"};
  std::array<QGridLayout*, 4> cells{};
  for (int b = 0; b < 4; ++b) {
    auto* g = new QGroupBox(PanelData);
    g->setObjectName(blocks[b]);
    cells[static_cast<size_t>(b)] = new QGridLayout(g);
    grid->addWidget(g, b / 2, b % 2);
  }
  for (int r = 1; r <= 6; ++r)
    for (int c = 1; c <= 6; ++c) {
      // Row 5, column 2 gives tag 26 and block 2, gbAngleCoord, where it takes cell (1, 1) counted
      // from 0; the edit is kept as Edits[25].
      const int tag = 6 * (r - 1) + c;
      const int block = (r > 3 ? 2 : 0) + (c > 3 ? 1 : 0);
      QGridLayout* g = cells[static_cast<size_t>(block)];
      TQwEdit* e = sfrcforms::MakeEdit(g->parentWidget(), QString("edM%1%2").arg(r).arg(c), tag, etAdvancedConst);
      // The matrix is looked up at each write and not captured, because the element and the flags
      // Bilinear and Diss are set only after construction.
      BindExpressionEdit(e, [this, r, c](const std::string& text) {
        if (TLFrcMatrix* m = Matrix()) (*m)[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] = text;
      });
      g->addWidget(e, (r - 1) % 3, (c - 1) % 3);
      Edits[static_cast<size_t>(tag - 1)] = e;
    }
  auto* buttons = new QHBoxLayout;
  btnOK = new QPushButton("OK", Dialog);
  btnOK->setObjectName("btnOK");
  btnCancel = new QPushButton("Cancel", Dialog);
  btnCancel->setObjectName("btnCancel");
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  outer->addLayout(buttons);
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  // Qt emits finished for OK, Cancel and Esc alike, so restoring the old entries has its one place
  // in Closed.
  connect(Dialog, &QDialog::finished, this, [this](int) { Closed(); });
  // the entries are checked and written here; the list form records the step
  fCancelModified = true;
}

TMatrixForm::~TMatrixForm() {
  // the dialog owns the panel
  PanelData = nullptr;
  delete Dialog;
}

// Returns a pointer into the element itself, so a write through it changes the element at once.
// Diss takes precedence over Bilinear, and without an element the result is null.
TLFrcMatrix* TMatrixForm::Matrix() const {
  if (!flFrcElement) return nullptr;
  if (Diss) return &flFrcElement->DissMatrix;
  return Bilinear ? &flFrcElement->ElementMatrix2 : &flFrcElement->ElementMatrix;
}

// Bilinear and Diss have to be set before this call: they choose the matrix that is copied to
// OldMatrix and shown. The element is only referred to and must outlive the editing.
void TMatrixForm::SetMatrix(TLFrc* Element) {
  flFrcElement = Element;
  fData = Element;
  AcceptData = false;
  TLFrcMatrix* m = Matrix();
  if (!m) return;
  OldMatrix = *m;
  // The former value is put back at the end instead of false, so that a filling already under way
  // further out stays marked.
  const bool old = NewDataInit;
  NewDataInit = true;
  for (size_t i = 0; i < 36; ++i) {
    // Index 25 is entry [4][1], the same one that edM52 writes.
    Edits[i]->setText(QStr((*m)[i / 6][i % 6]));
    SetCExprHint(Edits[i]);
  }
  NewDataInit = old;
}

bool TMatrixForm::ShowModal() { return Dialog->exec() == QDialog::Accepted; }

void TMatrixForm::btnOKClick() {
  // a pending entry is checked and written first; a refused one keeps the editor open
  if (QWidget* f = FocusedControl(PanelData))
    if (auto* e = qobject_cast<TQwEdit*>(f)) {
      if (e->OnExit) e->OnExit(e);
      if (InputError) return;
    }
  // Must precede accept(), which emits finished and so runs Closed; with the flag still false the
  // new entries would be replaced by the old ones.
  AcceptData = true;
  Dialog->accept();
}

void TMatrixForm::btnCancelClick() { Dialog->reject(); }

// After a cancel this is false, since Closed has put the copy back by then.
bool TMatrixForm::Changed() const {
  TLFrcMatrix* m = Matrix();
  return m && *m != OldMatrix;
}

void TMatrixForm::Closed() {
  if (AcceptData) return;
  // every entry comes back, also those typed earlier in this editor
  if (TLFrcMatrix* m = Matrix()) *m = OldMatrix;
  Dialog->setResult(QDialog::Rejected);
}

// ---------------------------------------------------------------- TLFrcForm

TLFrcForm::TLFrcForm(TWizardForm* Wizard) : TbiBdbiPtForm(Wizard, etLFrc) {
  setObjectName("LFrcForm");
  StdName = "LFrc";
  DataClass = [](TQWCustomObject* m) -> std::unique_ptr<TBasicElement> { return std::make_unique<TLFrc>(m); };
  CanRefBody = false;
  PanelForRefBodies->hide();
  lbElementType->show();
  cbElementTypeEx->show();
  PanelForPoints->hide();
  if (!PanelForData->layout()) new QVBoxLayout(PanelForData);
  PanelForData->layout()->setContentsMargins(0, 0, 0, 0);
  PageControl1 = new QTabWidget(PanelForData);
  PageControl1->setObjectName("PageControl1");
  PanelForData->layout()->addWidget(PageControl1);
  // The picking buttons are on the position page, so turning the page ends a pick.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) { SetFromImageMode(-1); });

  // position: point A and frame SCA on body 1, point B2 and frame SCB2 on body 2, point B1
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName("TabSheet2");
  auto* pos = new QVBoxLayout(TabSheet2);
  auto pointRow = [this](QWidget* parent, QGridLayout* g, int row, std::array<TQwEdit*, 3>& edits,
                         const QString& names, int firstTag, int hint) {
    const QStringList n = names.split(',');
    for (int i = 0; i < 3; ++i) {
      edits[static_cast<size_t>(i)] = sfrcforms::MakeEdit(parent, n[i], firstTag + i, etAdvancedConst);
      edits[static_cast<size_t>(i)]->setToolTip(ResQ(hint));
      g->addWidget(edits[static_cast<size_t>(i)], row, i);
    }
  };
  PanelForOrientation = new QWidget(TabSheet2);
  PanelForOrientation->setObjectName("PanelForOrientation");
  auto* og = new QGridLayout(PanelForOrientation);
  pointRow(PanelForOrientation, og, 0, Point1Edits, "edX11,edY11,edZ11", 1, kLfMsgPoint1);
  pointRow(PanelForOrientation, og, 3, Point2Edits, "edX_2,edY_2,edZ_2", 4, kLfMsgPoint2);
  for (int end = 1; end <= 2; ++end)
    for (int i = 0; i < 3; ++i) {
      TQwEdit* e = (end == 1 ? Point1Edits : Point2Edits)[static_cast<size_t>(i)];
      BindExpressionEdit(e, [this, end, i](const std::string& text) {
        if (TLFrc* f = LinearForce()) {
          f->SetPointExpression(end, i + 1, text);
          f->Refresh();
        }
      });
    }
  for (int k = 0; k < 6; ++k) {
    // k counts through both ends: k = 4 is end 2, rotation 2. The combo box carries Tag 4 but the
    // spin box Tag 5, so cbRotChange and SpinEditChanged turn their tags back into end and
    // rotation with different formulas.
    const int end = k / 3 + 1, axis = k % 3 + 1;
    auto* c = new QComboBox(PanelForOrientation);
    c->setObjectName(QString("cbRot%1%2").arg(end).arg(axis));
    c->addItems({"x", "y", "z"});
    c->setProperty("Tag", k);
    connect(c, &QComboBox::activated, this, [this, k](int) { cbRotChange(k); });
    auto* s = new QDoubleSpinBox(PanelForOrientation);
    s->setObjectName(QString("seAngle%1%2").arg(end).arg(axis));
    s->setRange(-360.0, 360.0);
    s->setDecimals(3);
    s->setProperty("Tag", k + 1);
    BindSpinEdit(s, true);
    if (end == 1) {
      c->setToolTip(ResQ(kLfMsgFrame1) + ": " + ResQ(kLfMsgRotations));
      s->setToolTip(c->toolTip());
    }
    // End 1 fills grid rows 0 to 2 and end 2 rows 3 to 5, in the order point, axes, angles.
    const int row = end == 1 ? 1 : 4;
    og->addWidget(c, row, axis - 1);
    og->addWidget(s, row + 1, axis - 1);
    cbRot[static_cast<size_t>(k)] = c;
    seAngle[static_cast<size_t>(k)] = s;
  }
  btnSCA = LfPickButton(PanelForOrientation, "btnSCA", 0, kLfMsgPickSCA);
  btnSCB2 = LfPickButton(PanelForOrientation, "btnSCB2", 1, kLfMsgPickSCB2);
  og->addWidget(btnSCA, 0, 3);
  og->addWidget(btnSCB2, 3, 3);
  pos->addWidget(PanelForOrientation);
  PanelForPoint21 = new QWidget(TabSheet2);
  PanelForPoint21->setObjectName("PanelForPoint21");
  auto* p21 = new QGridLayout(PanelForPoint21);
  lbB1 = new QLabel("B1", PanelForPoint21);
  lbB1->setObjectName("lbB1");
  p21->addWidget(lbB1, 0, 0, 1, 3);
  // Tags 20 to 22 keep these edits apart from the end points, which use 1 to 6, and the stationary
  // force, which uses 7 to 12.
  pointRow(PanelForPoint21, p21, 1, Point21Edits, "edX21,edY21,edZ21", 20, kLfMsgPoint21);
  btnB1 = LfPickButton(PanelForPoint21, "btnB1", 2, kLfMsgPickB1);
  p21->addWidget(btnB1, 1, 3);
  for (QToolButton* b : {btnSCA, btnSCB2, btnB1}) {
    const int32_t mode = b->property("Tag").toInt();
    // A second click on the button of the running mode ends the pick, a click on another button
    // switches over. The mode decides this, not the button's checked state, which Qt has already
    // toggled by now and SetFromImageMode sets anew.
    connect(b, &QToolButton::clicked, this, [this, mode] { SetFromImageMode(fFromImageMode == mode ? -1 : mode); });
  }
  for (int i = 0; i < 3; ++i)
    BindExpressionEdit(Point21Edits[static_cast<size_t>(i)], [this, i](const std::string& text) {
      if (TLFrc* f = LinearForce()) {
        f->SetAttachmentPoint21(i + 1, text);
        f->Refresh();
      }
    });
  pos->addWidget(PanelForPoint21);
  chkAutoDetection2 = new QCheckBox("point B2 from the element", TabSheet2);
  chkAutoDetection2->setObjectName("chkAutoDetection2");
  // Qt does not emit clicked for setChecked, so showing an element does not run the handler.
  connect(chkAutoDetection2, &QCheckBox::clicked, this, [this] { chkAutoDetection2Click(); });
  pos->addWidget(chkAutoDetection2);
  btnCompute2Body = new QToolButton(TabSheet2);
  btnCompute2Body->setObjectName("btnCompute2Body");
  btnCompute2Body->setText("point B2 on body 2");
  connect(btnCompute2Body, &QToolButton::clicked, this, [this] { btnCompute2BodyClick(); });
  pos->addWidget(btnCompute2Body);
  pos->addStretch(1);
  // The first page added makes the tab widget emit currentChanged, which runs SetFromImageMode;
  // the three picking buttons therefore have to exist before this line.
  PageControl1->addTab(TabSheet2, "position");

  // parameters: the matrices and the stationary force
  TabSheet4 = new QWidget;
  TabSheet4->setObjectName("TabSheet4");
  auto* par = new QVBoxLayout(TabSheet4);
  // These edits are read-only and show just whether the matrix is empty or given; the button or a
  // double click opens the editor. Tag 1 is the main matrix, 2 the second one of the bilinear
  // characteristic, 3 the damping matrix.
  auto matrixEdit = [this](QWidget* parent, const char* name, int tag) {
    TQwEdit* e = sfrcforms::MakeEdit(parent, name, tag, etExprNoType);
    e->setReadOnly(true);
    e->OnButtonClick = [this](TQwEdit* x) { ceMatrixButtonClick(x); };
    e->OnDblClick = [this](TQwEdit* x) { ceMatrixButtonClick(x); };
    return e;
  };
  auto* main = new QHBoxLayout;
  lbMatrix = new QLabel(TabSheet4);
  lbMatrix->setObjectName("lbMatrix");
  ceMatrix = matrixEdit(TabSheet4, "ceMatrix", 1);
  main->addWidget(lbMatrix);
  main->addWidget(ceMatrix, 1);
  par->addLayout(main);
  gbBilinear = new QGroupBox(TabSheet4);
  gbBilinear->setObjectName("gbBilinear");
  auto* bl = new QHBoxLayout(gbBilinear);
  auto* blGroup = new QButtonGroup(gbBilinear);
  for (int i = 0; i < 2; ++i) {
    gbBilinearItems[static_cast<size_t>(i)] = new QRadioButton(i == 0 ? "linear" : "bilinear", gbBilinear);
    blGroup->addButton(gbBilinearItems[static_cast<size_t>(i)], i);
    bl->addWidget(gbBilinearItems[static_cast<size_t>(i)]);
  }
  connect(blGroup, &QButtonGroup::idClicked, this, [this](int id) { gbBilinearClick(id); });
  gbBilinear->hide();
  par->addWidget(gbBilinear);
  PanelForBilinear = new QWidget(TabSheet4);
  PanelForBilinear->setObjectName("PanelForBilinear");
  auto* pb = new QGridLayout(PanelForBilinear);
  ceMatrix2 = matrixEdit(PanelForBilinear, "ceMatrix2", 2);
  edHeightDifference = sfrcforms::MakeEdit(PanelForBilinear, "edHeightDifference", 100, etAdvancedConst);
  BindExpressionEdit(edHeightDifference, [this](const std::string& text) {
    if (TLFrc* f = LinearForce()) f->dHeight = text;
  });
  pb->addWidget(new QLabel("2", PanelForBilinear), 0, 0);
  pb->addWidget(ceMatrix2, 0, 1);
  pb->addWidget(new QLabel("dh", PanelForBilinear), 1, 0);
  pb->addWidget(edHeightDifference, 1, 1);
  PanelForBilinear->hide();
  par->addWidget(PanelForBilinear);
  PanelForDissMatrix = new QWidget(TabSheet4);
  PanelForDissMatrix->setObjectName("PanelForDissMatrix");
  auto* pd = new QHBoxLayout(PanelForDissMatrix);
  lbDissMatrix = new QLabel(PanelForDissMatrix);
  lbDissMatrix->setObjectName("lbDissMatrix");
  ceDissMatrix = matrixEdit(PanelForDissMatrix, "ceDissMatrix", 3);
  pd->addWidget(lbDissMatrix);
  pd->addWidget(ceDissMatrix, 1);
  par->addWidget(PanelForDissMatrix);
  gbStatFrc = new QGroupBox(TabSheet4);
  gbStatFrc->setObjectName("gbStatFrc");
  auto* sf = new QGridLayout(gbStatFrc);
  const char* fn[6] = {"edFX", "edFY", "edFZ", "edMX", "edMY", "edMZ"};
  for (int i = 0; i < 6; ++i) {
    TQwEdit* e = sfrcforms::MakeEdit(gbStatFrc, fn[i], 7 + i, etAdvancedConst);
    e->setToolTip(ResQ(kLfMsgStatForce));
    BindExpressionEdit(e, [this, i](const std::string& text) {
      if (TLFrc* f = LinearForce()) f->Force0[static_cast<size_t>(i)] = text;
    });
    sf->addWidget(e, i / 3, i % 3);
    // The moments stay hidden but are created all the same, because ForceEdits is filled and
    // cleared over all six entries.
    if (i >= 3) e->hide();
    ForceEdits[static_cast<size_t>(i)] = e;
  }
  par->addWidget(gbStatFrc);
  par->addStretch(1);
  PageControl1->addTab(TabSheet4, "parameters");
}

TLFrcForm::~TLFrcForm() {
  // the view must not hand points to this form any more
  if (fFromImageMode >= 0) SetFromImageMode(-1);
}

TLFrc* TLFrcForm::LinearForce() const { return dynamic_cast<TLFrc*>(fData); }

void TLFrcForm::ShowMatrixSummaries() {
  TLFrc* f = LinearForce();
  if (!f) return;
  // IsEmpty numbers the matrices 1 to 3 in the same way as the tags of these edits.
  ceMatrix->setText(ResQ(f->IsEmpty(1) ? kLfMsgEmptyMatrix : kLfMsgGivenMatrix));
  ceMatrix2->setText(ResQ(f->IsEmpty(2) ? kLfMsgEmptyMatrix : kLfMsgGivenMatrix));
  ceDissMatrix->setText(ResQ(f->IsEmpty(3) ? kLfMsgEmptyMatrix : kLfMsgGivenMatrix));
}

void TLFrcForm::ShowKindControls() {
  TLFrc* f = LinearForce();
  const bool elastic = f && f->GetElementType() == 0;
  PanelForPoint21->setVisible(elastic);
  gbStatFrc->setVisible(elastic);
  PanelForDissMatrix->setVisible(elastic);
  PanelForBilinear->setVisible(elastic && f->Bilinear);
  // One matrix edit serves both kinds: it is labelled stiffness for an elastic element and damping
  // for a damper, which is why the separate damping panel shows for the elastic kind only.
  lbMatrix->setText(ResQ(elastic || !f ? kLfMsgStiffness : kLfMsgDamping) + ":");
  lbDissMatrix->setText(ResQ(kLfMsgDamping) + ":");
  PanelForOrientation->setVisible(cbElementTypeEx->currentIndex() == 0 || !f || f->GetElementType() == 1);
}

void TLFrcForm::SetCurrentData(TBasicElement* E) {
  // a pick for the element shown so far ends with it
  if (fFromImageMode >= 0) SetFromImageMode(-1);
  TbiBdbiPtForm::SetCurrentData(E);
  // Hidden after the base call, so that nothing it shows in these panels remains.
  PanelForPoints->hide();
  PanelForRefBodies->hide();
  TLFrc* f = LinearForce();
  if (!f) {
    PanelForGO->hide();
    PageControl1->hide();
    return;
  }
  PageControl1->show();
  // Two marks are needed here: NewDataInit and fFilling are both tested by the handlers, and the
  // old value of the first is put back for an outer filling.
  const bool old = NewDataInit;
  NewDataInit = true;
  const forms::TFlagGuard filling(fFilling);
  for (int i = 0; i < 3; ++i) {
    Point1Edits[static_cast<size_t>(i)]->setText(QStr(f->GetPointExpression(1, i + 1)));
    SetCExprHint(Point1Edits[static_cast<size_t>(i)]);
    Point2Edits[static_cast<size_t>(i)]->setText(QStr(f->GetPointExpression(2, i + 1)));
    SetCExprHint(Point2Edits[static_cast<size_t>(i)]);
    Point21Edits[static_cast<size_t>(i)]->setText(QStr(f->GetAttachmentPoint21(i + 1)));
    SetCExprHint(Point21Edits[static_cast<size_t>(i)]);
  }
  for (size_t i = 0; i < 6; ++i) {
    // For a damper the fields are blank, but the texts in Force0 are left alone.
    ForceEdits[i]->setText(f->GetElementType() == 0 ? QStr(f->Force0[i]) : QString());
    SetCExprHint(ForceEdits[i]);
  }
  edHeightDifference->setText(QStr(f->dHeight));
  for (int k = 0; k < 6; ++k) {
    const int end = k / 3 + 1, axis = k % 3 + 1;
    // setValue emits valueChanged on a new value, so the signals are blocked during filling.
    const QSignalBlocker m1(cbRot[static_cast<size_t>(k)]), m2(seAngle[static_cast<size_t>(k)]);
    // The element counts axes from 1 and the box from 0; an axis of 0 is shown as x.
    cbRot[static_cast<size_t>(k)]->setCurrentIndex(std::max(0, f->GetAxis(end, axis) - 1));
    seAngle[static_cast<size_t>(k)]->setValue(f->GetAngle(end, axis));
  }
  gbBilinearItems[f->Bilinear ? 1 : 0]->setChecked(true);
  chkAutoDetection2->setChecked(f->AutoDetection2);
  ShowMatrixSummaries();
  NewDataInit = old;
  ShowKindControls();
  PanelForGO->show();
}

void TLFrcForm::SetElementType(int32_t Index) {
  TbiBdbiPtForm::SetElementType(Index);
  TLFrc* f = LinearForce();
  // A negative index, meaning nothing is chosen, does not reach the element, and an unchanged kind
  // is not set again.
  if (f && Index >= 0 && f->GetElementType() != Index) f->SetElementType(Index);
  if (f && Index == 1) {
    // a damper shows no stationary force
    for (TQwEdit* e : ForceEdits) e->clear();
  }
  ShowKindControls();
}

void TLFrcForm::SetElementTypeByIndex(int32_t Index) { ChooseKindByIndex(Index); }

void TLFrcForm::cbElementTypeChange() {
  TLFrc* f = LinearForce();
  const int32_t chosen = cbElementTypeEx->currentIndex();
  if (!f || chosen < 0) return;
  const int32_t old = f->GetElementType();
  // Choosing the present kind again just updates the visible panels and records no modification.
  if (chosen == old) {
    ShowKindControls();
    return;
  }
  // The control is named before SetDataModification reports the change; the other handlers of this
  // form keep the same order.
  SetModifiedControl(cbElementTypeEx);
  SetElementType(chosen);
  if (chosen == 1) {
    // a damper has no bilinear characteristic
    f->Bilinear = false;
    gbBilinearItems[0]->setChecked(true);
    PanelForBilinear->hide();
  }
  ShowKindControls();
  MarkElementModified();
  SetDataModification(true);
}

void TLFrcForm::SelectBody(TBasicElement* Obj, bool& Accepted) {
  TbiBdbiPtForm::SelectBody(Obj, Accepted);
  TLFrc* f = LinearForce();
  if (!f) return;
  // Comes after the base call so that it works on the element as the choice of body left it; it
  // runs whether or not the body was accepted.
  f->Refresh();
  if (f->AutoDetection2 && fWizardForm) fWizardForm->RepaintAnimation();
}

void TLFrcForm::cbRotChange(int32_t Tag) {
  TLFrc* f = LinearForce();
  if (!f || NewDataInit || fFilling || Tag < 0 || Tag > 5) return;
  const int32_t end = Tag / 3 + 1, k = Tag % 3 + 1;
  const int32_t axis = cbRot[static_cast<size_t>(Tag)]->currentIndex() + 1;
  // The signal also comes when the same axis is chosen again, which is no modification.
  if (f->GetAxis(end, k) == axis) return;
  SetModifiedControl(cbRot[static_cast<size_t>(Tag)]);
  f->SetAxis(end, k, axis);
  f->Refresh();
  SetDataModification(true);
}

void TLFrcForm::SpinEditChanged(QAbstractSpinBox* Spin) {
  TLFrc* f = LinearForce();
  auto* s = qobject_cast<QDoubleSpinBox*>(Spin);
  if (!f || !s || NewDataInit || fFilling) return;
  const int32_t tag = s->property("Tag").toInt();
  // Only the six angle boxes are handled here; a box without a Tag reads as 0 and is left alone.
  if (tag < 1 || tag > 6) return;
  const int32_t end = (tag - 1) / 3 + 1, k = (tag - 1) % 3 + 1;
  // The box rounds to 3 decimals, so a stored 12.3456 reads as 12.346 and counts as different. The
  // blocked signals and the filling marks in SetCurrentData keep the mere display from writing the
  // rounded angle back.
  if (s->value() == f->GetAngle(end, k)) return;
  SetModifiedControl(s);
  f->SetAngle(end, k, s->value());
  f->Refresh();
  SetDataModification(true);
}

void TLFrcForm::gbBilinearClick(int32_t Item) {
  TLFrc* f = LinearForce();
  if (!f || NewDataInit || fFilling || (Item == 1) == f->Bilinear) return;
  SetModifiedControl(gbBilinear);
  f->Bilinear = Item == 1;
  // Going back to linear hides the second matrix and the height difference but does not clear
  // them, so they reappear when bilinear is chosen again.
  PanelForBilinear->setVisible(f->Bilinear);
  SetDataModification(true);
}

void TLFrcForm::chkAutoDetection2Click() {
  TLFrc* f = LinearForce();
  if (!f || NewDataInit || chkAutoDetection2->isChecked() == f->AutoDetection2) return;
  SetModifiedControl(chkAutoDetection2);
  f->AutoDetection2 = chkAutoDetection2->isChecked();
  f->Refresh();
  SetDataModification(true);
}

void TLFrcForm::btnCompute2BodyClick() {
  TLFrc* f = LinearForce();
  if (!f) return;
  TBody* b1 = f->GetBody1();
  TBody* b2 = f->ActualBody2();
  if (!b1 || !b2) return;
  // Point B1 is read right after this, so the element is brought up to date first.
  f->Refresh();
  // point B1 in body 2's frame
  const TVector3 p = Body1PointInBody2(f->nAttachmentPoints21, *b1, *b2);
  SetModifiedControl(btnCompute2Body);
  for (int32_t i = 1; i <= 3; ++i) {
    // The coordinates are stored as plain numbers: an expression that stood in B2 is replaced, and
    // B2 does not follow a later change of B1 until the button is pressed again.
    const std::string text = sfrcforms::General(p(i), 12);
    f->SetPointExpression(2, i, text);
    Point2Edits[static_cast<size_t>(i - 1)]->setText(QStr(text));
    PointEdit(2, i)->setText(QStr(text));
  }
  f->Refresh();
  MarkElementModified();
  SetDataModification(true);
}

void TLFrcForm::ceMatrixButtonClick(TQwEdit* Edit) {
  TLFrc* f = LinearForce();
  if (!f) return;
  const int tag = Edit->property("Tag").toInt();
  // Each call builds a fresh editor; the assignment destroys the one left from the call before.
  MatrixForm = std::make_unique<TMatrixForm>(this);
  MatrixForm->Bilinear = tag == 2;
  MatrixForm->Diss = tag == 3;
  MatrixForm->SetDataOwner(fDataOwner);
  MatrixForm->SetMatrix(f);
  MatrixForm->Dialog->setWindowTitle(ResQ(kLfMsgMatrixCaption));
  const bool accepted = MatrixForm->ShowModal();
  // OK without a changed entry records nothing. Entries have already been written to the element
  // by the dialog, so only the report remains to be made.
  if (accepted && MatrixForm->Changed()) {
    // the whole matrix is one step
    SetModifiedControl(Edit);
    MarkElementModified();
    SetDataModification(true);
  }
  ShowMatrixSummaries();
}

void TLFrcForm::SetFromImageMode(int32_t Mode) {
  // A mode outside -1 to 2 counts as no picking.
  if (Mode < -1 || Mode > 2) Mode = -1;
  // Taken before the base call, which is given the new mode, because the steps below depend on
  // whether a pick starts, goes on or ends.
  const int32_t old = fFromImageMode;
  for (QToolButton* b : {btnSCA, btnSCB2, btnB1}) {
    const QSignalBlocker block(b);
    b->setChecked(b->property("Tag").toInt() == Mode);
  }
  TbiBdbiPtForm::SetFromImageMode(Mode);
  TInpAnimationWindow* w = fWizardForm ? fWizardForm->InputWindow() : nullptr;
  // Without an input window the buttons and the mode are still set; just the view is left out.
  if (!w) return;
  if (Mode >= 0) {
    // the points of both bodies are picked in the whole model
    w->OnSelectPoint = [this](TBasicElement* P) { PointSelectedFromImage(P); };
    // Noted only when picking starts. On a switch from mode 0 to mode 2 the whole model is already
    // shown, and noting it again would lose the fact that this form turned it on.
    if (old < 0) fSwitchedToFull = !w->fDrawFull;
    if (!w->fDrawFull) w->btnFull_SingleClick();
  } else if (old >= 0) {
    w->OnSelectPoint = nullptr;
    // The view goes back only if this form switched it and the whole model is still shown, since
    // the call is a toggle and would otherwise turn it on.
    if (fSwitchedToFull && w->fDrawFull) w->btnFull_SingleClick();
    fSwitchedToFull = false;
  }
  // Repaints when picking starts or ends, but not on a change between two points, such as from
  // mode 0 to mode 2.
  if ((old == -1) != (Mode == -1)) w->FormPaint();
}

void TLFrcForm::PointSelectedFromImage(TBasicElement* Obj) {
  auto* p = dynamic_cast<TQW3DPoint*>(Obj);
  TLFrc* f = LinearForce();
  if (!p || !f || fFromImageMode < 0) return;
  // Modes 0 and 1 are ends 1 and 2 and are passed on to the base form; mode 2, point B1, is
  // handled further down.
  if (fFromImageMode <= 1) {
    // an oriented point gives its frame to the end as well
    if (auto* o = dynamic_cast<TQW3dOrientedPoint*>(p)) f->SetOrientationEx(fFromImageMode + 1, o->Orientation);
    TbiBdbiPtForm::PointSelectedFromImage(Obj);
    f->Refresh();
    // The pick changed the element without going through the edits, so the element is shown anew.
    ReplaceCurrentData(f);
    return;
  }
  // point B1 lies on body 1: a point of another body is in that body's frame
  TBody* b1 = f->GetBody1();
  if (!b1 || p->ParentBody() != b1) {
    // A refused point leaves the picking mode on, and another one can be picked straight away.
    QApplication::beep();
    return;
  }
  // the identifiers of a point of another model (a subsystem) must hold in ours
  if (p->GetElOwner() != f->GetElOwner())
    for (int32_t i = 1; i <= 3; ++i)
      VerifyExpressionText(p->GetCoordExpression(i), etAdvancedConst, f->GetElOwner(), this);
  // The three coordinates count as one modification, attached to the first edit.
  SetModifiedControl(Point21Edits[0]);
  // The coordinates are copied as expression texts, so identifiers in them are kept and not turned
  // into numbers.
  for (int32_t i = 1; i <= 3; ++i) f->SetAttachmentPoint21(i, p->GetCoordExpression(i));
  f->Refresh();
  // Picking ends here, after the element has its new point and before it is shown again.
  SetFromImageMode(-1);
  ReplaceCurrentData(f);
  SetDataModification(true);
}

}  // namespace qw
