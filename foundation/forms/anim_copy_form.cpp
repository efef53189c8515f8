/*
 * Builds the recording options dialog and keeps its values in members beside the controls. The
 * setters write a member and its control together, while btnOKClick reads the controls back into
 * the members before it closes the dialog. The record box enables the input fields, and the chosen
 * type decides whether the AVI controls are shown.
 */
#include "foundation/forms/anim_copy_form.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qw {

TAnimCopyFrm::TAnimCopyFrm(QWidget* parent) : QDialog(parent) {
  setObjectName("TAnimCopyFrm");
  setWindowTitle(tr("Animation copy"));
  auto* f = new QFormLayout(this);
  chbSaveAnimation = new QCheckBox(tr("Record"), this);
  chbSaveAnimation->setObjectName("chbSaveAnimation");
  f->addRow(chbSaveAnimation);
  cbAnimType = new QComboBox(this);
  cbAnimType->setObjectName("cbAnimType");
  // The order must follow TAnimationType, because the list index is converted to and from that
  // enum without a table.
  cbAnimType->addItems({tr("Set of .bmp"), tr("Animation .avi"),
                        tr("Animation .gif")});
  // Recording starts switched off, so the fields begin disabled until chbSaveAnimationClick
  // enables them.
  cbAnimType->setEnabled(false);
  f->addRow(cbAnimType);
  RxSpinEdit1 = new QDoubleSpinBox(this);
  RxSpinEdit1->setObjectName("RxSpinEdit1");
  RxSpinEdit1->setDecimals(8);
  RxSpinEdit1->setRange(1e-9, 1e9);
  RxSpinEdit1->setValue(0.1);
  RxSpinEdit1->setEnabled(false);
  f->addRow(tr("Step"), RxSpinEdit1);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setEnabled(false);
  f->addRow(tr("File"), Edit1);
  lbTFactor = new QLabel(tr("Slow-down"), this);
  lbTFactor->setObjectName("lbTFactor");
  seTFactor = new QDoubleSpinBox(this);
  seTFactor->setObjectName("seTFactor");
  seTFactor->setDecimals(4);
  seTFactor->setRange(1e-7, 1e6);
  seTFactor->setValue(1.0);
  seTFactor->setToolTip(tr("Slow-down > 1"));
  seTFactor->setEnabled(false);
  f->addRow(lbTFactor, seTFactor);
  chkHighQualityAVI = new QCheckBox(tr("Reduced quality"), this);
  chkHighQualityAVI->setObjectName("chkHighQualityAVI");
  f->addRow(chkHighQualityAVI);
  auto* b = new QHBoxLayout;
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  b->addWidget(btnOK);
  b->addWidget(btnCancel);
  f->addRow(b);
  // The list starts at its first entry, the bitmap series, so the AVI controls begin hidden.
  ShowAviControls(false);
  // The clicked signal comes from the user's action and not from setChecked, which is why
  // SetAnimEnabled has to call the handler itself.
  connect(chbSaveAnimation, &QCheckBox::clicked, this, [this] { chbSaveAnimationClick(); });
  connect(chkHighQualityAVI, &QCheckBox::clicked, this, [this] { chbSaveAnimationClick(); });
  connect(cbAnimType, &QComboBox::currentIndexChanged, this, [this](int i) { ShowAviControls(i == atAVI); });
  // The slow-down is stored at each change, while the other values wait for OK.
  connect(seTFactor, &QDoubleSpinBox::valueChanged, this, [this](double v) { fTimeAVIFactor = v; });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TAnimCopyFrm::ShowAviControls(bool Avi) {
  // setVisible on a hidden dialog's child is remembered for its showing
  lbTFactor->setVisible(Avi);
  seTFactor->setVisible(Avi);
  chkHighQualityAVI->setVisible(Avi);
}

void TAnimCopyFrm::SetAnimType(TAnimationType v) {
  fAnimType = v;
  cbAnimType->setCurrentIndex(v);
  // Needed even though an index change calls it too: setting the index that is already current
  // sends no signal.
  ShowAviControls(v == atAVI);
}

void TAnimCopyFrm::SetAnimEnabled(bool v) {
  FAnimEnabled = v;
  chbSaveAnimation->setChecked(v);
  chbSaveAnimationClick();
}

void TAnimCopyFrm::chbSaveAnimationClick() {
  const bool on = chbSaveAnimation->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(cbAnimType), static_cast<QWidget*>(RxSpinEdit1),
                     static_cast<QWidget*>(Edit1), static_cast<QWidget*>(seTFactor)})
    w->setEnabled(on);
}

void TAnimCopyFrm::SetFileMask(const std::string& v) {
  FFileMask = v;
  Edit1->setText(QString::fromStdString(v));
}

void TAnimCopyFrm::SetAnimationCopyStep(double v) {
  FAnimationCopyStep = v;
  // The box rounds to 8 decimals while the member keeps v as given. After 0.123456789 the box
  // holds 0.12345679, and OK stores that.
  RxSpinEdit1->setValue(v);
}

void TAnimCopyFrm::SetTimeAVIFactor(double v) {
  fTimeAVIFactor = v;
  // When this changes the box, its signal writes the rounded value back to the member: 1.23456
  // ends up as 1.2346 with the 4 decimals set above.
  seTFactor->setValue(v);
}

void TAnimCopyFrm::btnOKClick() {
  SetAnimEnabled(chbSaveAnimation->isChecked());
  FAnimationCopyStep = RxSpinEdit1->value();
  FFileMask = Edit1->text().toStdString();
  fTimeAVIFactor = seTFactor->value();
  // The index is -1 when nothing is selected; the lower bound turns that into atBMP.
  fAnimType = static_cast<TAnimationType>(std::max(0, cbAnimType->currentIndex()));
  accept();
}

}  // namespace qw
