/*
 * Lets the user pick one line from a list and set options for a SolidWorks import, and installs
 * the progress window that CAD conversions report to. OK is enabled only while a line is selected,
 * and it closes the dialog only with a valid density. The options are also stored as soon as their
 * controls change, so cancelling does not take them back. The two progress callbacks share
 * ProcessForm: a report creates it when there is none, and the closing call clears it.
 */
#include "cad/forms/item_select_form.h"

#include <cmath>
#include <cstdlib>

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "cad/cad_writers.h"
#include "cad/services.h"
#include "cad/solidworks_reader.h"
#include "foundation/forms/progress_forms.h"
#include "foundation/messages.h"
#include "modeltext/error_code_messages.h"

namespace qw {

TItemSelectForm::TItemSelectForm(QWidget* parent, bool withMates) : QDialog(parent) {
  setObjectName("ItemSelectForm");
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(withMates ? 229 : 291, withMates ? 303 : 262);
  auto* layout = new QVBoxLayout(this);
  ListBox = new QListWidget(this);
  ListBox->setObjectName("ListBox");
  ListBox->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(ListBox, 1);
  Panel = new QWidget(this);
  Panel->setObjectName("Panel");
  auto* options = new QVBoxLayout(Panel);
  options->setContentsMargins(0, 0, 0, 0);
  chkEdges = new QCheckBox(tr("Import edges"), Panel);
  chkEdges->setObjectName("chkEdges");
  chkImportMates = new QCheckBox(tr("Import mates"), Panel);
  chkImportMates->setObjectName("chkImportMates");
  chkImportMates->setVisible(withMates);
  auto* density = new QHBoxLayout;
  lbDensity = new QLabel(tr("Material density (kg/m3)"), Panel);
  lbDensity->setObjectName("lbDensity");
  edDensity = new QLineEdit("7800", Panel);
  edDensity->setObjectName("edDensity");
  density->addWidget(lbDensity);
  density->addWidget(edDensity);
  options->addWidget(chkEdges);
  // Without mates the check box still exists but is hidden and kept out of the layout, so code
  // using chkImportMates needs no null check.
  if (withMates) options->addWidget(chkImportMates);
  options->addLayout(density);
  layout->addWidget(Panel);
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  auto* buttons = new QHBoxLayout(Panel1);
  buttons->setContentsMargins(0, 0, 0, 0);
  btnOK = new QPushButton(tr("OK"), Panel1);
  btnOK->setObjectName("btnOK");
  btnOK->setEnabled(false);
  btnOK->setDefault(true);
  Button2 = new QPushButton(tr("Cancel"), Panel1);
  Button2->setObjectName("Button2");
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(Button2);
  layout->addWidget(Panel1);
  // The selection signal also covers moves by keyboard, which a click signal would miss.
  connect(ListBox, &QListWidget::itemSelectionChanged, this, [this] { ListBoxClick(); });
  // A double click takes the same path as OK, including the density check.
  connect(ListBox, &QListWidget::itemDoubleClicked, this, [this] { btnOKClick(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  // The clicked signal comes from the user only, so setting a box from code does not change the
  // stored option.
  connect(chkEdges, &QCheckBox::clicked, this, [this] { chkEdgesClick(); });
  connect(chkImportMates, &QCheckBox::clicked, this, [this] { chkImportMatesClick(); });
  edDensity->installEventFilter(this);
}

// Checks the density when its edit loses the focus. Exceptions are caught here because they must
// not pass through Qt's event delivery. The event then goes on to the base class, so the edit
// still handles its loss of focus.
bool TItemSelectForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edDensity && event->type() == QEvent::FocusOut) {
    try {
      edDensityExit();
    } catch (const std::exception& e) {
      AppMessageDlg(e.what(), mtError, mbOK);
    }
  }
  return QDialog::eventFilter(watched, event);
}

int32_t TItemSelectForm::SelectedIndex() const {
  for (int i = 0; i < ListBox->count(); ++i)
    if (ListBox->item(i)->isSelected()) return i;
  return -1;
}

void TItemSelectForm::SetItems(const std::vector<std::string>& lines) {
  ListBox->clear();
  for (const std::string& l : lines) ListBox->addItem(QString::fromStdString(l));
  // Clearing the list removes the selection, so OK waits for a new choice.
  btnOK->setEnabled(false);
}

void TItemSelectForm::ListBoxClick() { btnOK->setEnabled(SelectedIndex() >= 0); }

void TItemSelectForm::btnOKClick() {
  if (SelectedIndex() < 0) return;
  // the density shown counts, also when the focus has not left its edit; a text that
  // is no number keeps the form open (said once: when the edit lost the focus, or now)
  double density = 0;
  if (!ParseDensity(density)) {
    // If "abc" was already refused when the edit lost the focus, fRejectedText equals it and only
    // the focus goes back. Pressing Enter inside the edit causes no loss of focus, so the message
    // has to come from here.
    if (edDensity->text() != fRejectedText) edDensityExit();
    edDensity->setFocus();
    return;
  }
  SolidWorksDensity = density;
  SolidWorksImportEdges = chkEdges->isChecked();
  accept();
}

void TItemSelectForm::Button2Click() {
  reject();
  // The dialog has already been rejected when the optional handler is called.
  if (fonCancel) fonCancel(this);
}

void TItemSelectForm::chkEdgesClick() { SolidWorksImportEdges = chkEdges->isChecked(); }

void TItemSelectForm::chkImportMatesClick() { SolidWorksImportMates = chkImportMates->isChecked(); }

bool TItemSelectForm::ParseDensity(double& value) const {
  const std::string t = edDensity->text().trimmed().toStdString();
  char* end = nullptr;
  value = std::strtod(t.c_str(), &end);
  // strtod stops at the first character it cannot use, so "7800 kg" fails because text remains.
  // Empty text needs its own test, since there the end mark is reached at once. "1e999" overflows
  // to infinity and is refused, as are zero and negative numbers. The output may be written even
  // on false, so use it only on true.
  return !t.empty() && end && *end == '\0' && std::isfinite(value) && value > 0;
}

// On a refused text SolidWorksDensity keeps its last valid value; a valid one also clears the
// remembered rejection.
bool TItemSelectForm::edDensityExit() {
  double v = 0;
  if (!ParseDensity(v)) {
    fRejectedText = edDensity->text();
    AppMessageDlg(FormatOneString(GetResText(960), edDensity->text().trimmed().toStdString()), mtError, mbOK);
    return false;
  }
  SolidWorksDensity = v;
  fRejectedText.clear();
  return true;
}

void InstallCadProgressWindow() {
  CadServices().ShowConversionProgress = [](const std::string& process, int32_t percent, const std::string& text) {
    if (!ProcessForm) {
      ProcessForm = new TProcessForm(nullptr);
      ProcessForm->setWindowTitle("Process");
      ProcessForm->setWindowFlag(Qt::WindowStaysOnTopHint);
      // Without this, closing the progress window as the last one open could end the program.
      ProcessForm->setAttribute(Qt::WA_QuitOnClose, false);
      ProcessForm->ProcessText->setText(QString::fromStdString(process));
      // the program's window is centred on the screen; the converter's stands where the system puts it
      if (!CadConverterWriters)
        if (QScreen* s = QApplication::primaryScreen())
          ProcessForm->move(s->geometry().center() - ProcessForm->rect().center());
      ProcessForm->show();
    }
    // The controls are touched only when a value differs, which saves repainting on frequent
    // reports.
    if (ProcessForm->GetSubProcess() != text) ProcessForm->SetSubProcess(text);
    if (ProcessForm->ProgressBar->value() != percent) ProcessForm->ProgressBar->setValue(percent);
    // the windows repaint, but keys and clicks wait: the model must not be
    // edited while it is being read
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  CadServices().CloseConversionProgress = [] {
    if (ProcessForm) {
      TProcessForm* f = ProcessForm;
      // The pointer is cleared before closing, so a report arriving meanwhile would create a new
      // window and not use this one. deleteLater leaves the deletion to the event loop, after the
      // calls now running have returned.
      ProcessForm = nullptr;
      f->close();
      f->deleteLater();
    }
  };
}

}  // namespace qw
