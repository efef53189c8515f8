/*
 * Builds the page that edits the settings of the whole model: gravity, size, scene image, comment,
 * step increments, view options, and the lists of sensors and local frames. RefreshDataFromModel
 * copies the wizard's project into the widgets; the widgets' signals lead to handlers that write
 * one value back to the project, pass view settings on to the 3D window if there is one, and call
 * SetDataModification. Qt also emits many of these signals when code sets a value, so filling runs
 * under fFilling or NewDataInit, and the handlers return early while such a flag is set. Sensors
 * and local frames are added by picking a point in the 3D window, with fMouseMode telling which
 * kind is wanted.
 */
#include "input/forms/object_parameters_form.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "input/forms/form_util.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/wizard_form.h"
#include "modeltext/error_code_messages.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/mbs_object.h"
#include "modeltext/expressions/formula_helpers.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

namespace {

constexpr int32_t kOpMsgInvalidName = 214, kOpMsgSensorName = 261, kOpMsgBody = 262, kOpMsgPoint = 631, kOpMsgNoGO = 722,
                  kOpMsgLocalSystem = 1434, kOpMsgSensor = 40173;
// In the 0xBBGGRR layout used below, 16777215 is 0xFFFFFF, white, and 16448 is 0x004040, that is
// red 64, green 64, blue 0.
constexpr int32_t kOpDefaultBackground = 16777215, kOpDefaultGrid = 16448;

// Seven significant digits, so 0.0123456789 becomes "0.01234568". SpinEditChanged parses the text
// back with std::stod to round a number for display.
std::string OpGeneral7(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.7g", v);
  return b;
}

QDoubleSpinBox* OpMakeSpin(QWidget* parent, const char* name, double lo, double hi, double step, int decimals) {
  auto* s = new QDoubleSpinBox(parent);
  s->setObjectName(name);
  s->setRange(lo, hi);
  s->setSingleStep(step);
  s->setDecimals(decimals);
  // Without keyboard tracking valueChanged comes when the entry is finished, not after each typed
  // digit, so half-typed numbers do not reach the model.
  s->setKeyboardTracking(false);
  return s;
}

// colours are 0xBBGGRR
QColor OpToQColor(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

// Only creates and wires the widgets; model values arrive later through SetCurrentData. The order
// matters in several places: initial values and tabs are set before the matching signal is
// connected, so that no handler runs on a half-built page.
TObjParamForm::TObjParamForm(TWizardForm* Wizard) : TDataForm(Wizard) {
  setObjectName("ObjParamForm");
  DrawObjectType = awtObject;
  auto* outer = new QVBoxLayout(PanelData);
  outer->setContentsMargins(2, 2, 2, 2);
  PageControl1 = new QTabWidget(PanelData);
  PageControl1->setObjectName("PageControl1");
  outer->addWidget(PageControl1);

  // ---- the object
  tsMain = new QWidget;
  tsMain->setObjectName("tsMain");
  auto* main = new QFormLayout(tsMain);
  lbObjectPath = new QLabel(tsMain);
  lbObjectPath->setObjectName("lbObjectPath");
  main->addRow(lbObjectPath);
  gbObjectIdentifier = new QGroupBox(tsMain);
  gbObjectIdentifier->setObjectName("gbObjectIdentifier");
  auto* gi = new QHBoxLayout(gbObjectIdentifier);
  edObjectIdentifier = new QLineEdit(gbObjectIdentifier);
  edObjectIdentifier->setObjectName("edObjectIdentifier");
  gi->addWidget(edObjectIdentifier);
  connect(edObjectIdentifier, &QLineEdit::editingFinished, this, [this] { edObjectIdentifierExit(); });
  main->addRow(gbObjectIdentifier);
  gbObjectIdentifier->hide();
  TQwEdit** gravity[3] = {&edGravityX, &edGravityY, &edGravityZ};
  const char* gnames[3] = {"edGravityX", "edGravityY", "edGravityZ"};
  for (int i = 0; i < 3; ++i) {
    auto* e = new TQwEdit(tsMain);
    e->setObjectName(gnames[i]);
    // Tags 1 to 3 become the indices 0 to 2 of Gravitation in edConstExprExit.
    e->setProperty("Tag", i + 1);
    e->SetExpressionType(etConstant);
    // The callback is empty because the text is stored by the edConstExprExit override.
    BindExpressionEdit(e, [](const std::string&) {});
    *gravity[i] = e;
    main->addRow(QString("g") + QChar('x' + i), e);
  }
  seObjectSize = OpMakeSpin(tsMain, "seObjectSize", 1e-10, 1e20, 0.5, 10);
  // SpinEditChanged tells the three bound boxes apart by Tag: 1 is the size, 2 the linear
  // increment, 3 the angle increment. A new bound box needs a Tag of its own there.
  seObjectSize->setProperty("Tag", 1);
  seObjectSize->setValue(1.0);
  BindSpinEdit(seObjectSize, false);
  main->addRow("size", seObjectSize);
  comboGO = new QComboBox(tsMain);
  comboGO->setObjectName("comboGO");
  comboGO->setPlaceholderText(ResQ(kOpMsgNoGO));
  // Routes the key presses of the combo box through eventFilter, where Delete clears the scene
  // choice.
  comboGO->installEventFilter(this);
  connect(comboGO, &QComboBox::currentIndexChanged, this, [this](int) { comboGOChange(); });
  puGO = new QMenu(this);
  puGO->setObjectName("puGO");
  miToGO = puGO->addAction("Go to image");
  miToGO->setObjectName("miToGO");
  miRemoveGOAssignment = puGO->addAction("Remove");
  miRemoveGOAssignment->setObjectName("miRemoveGOAssignment");
  // The two actions make sense only with an image chosen, so their state is worked out each time
  // the menu is about to open.
  connect(puGO, &QMenu::aboutToShow, this, [this] {
    miToGO->setEnabled(comboGO->currentIndex() >= 0);
    miRemoveGOAssignment->setEnabled(comboGO->currentIndex() >= 0);
  });
  // Index -1 means no scene; the change signal carries it on to comboGOChange, which stores it in
  // the model.
  connect(miRemoveGOAssignment, &QAction::triggered, this, [this] { comboGO->setCurrentIndex(-1); });
  connect(miToGO, &QAction::triggered, this, [this] {
    if (fWizardForm && comboGO->currentIndex() >= 0) fWizardForm->SetSelectedNode(2, comboGO->currentIndex());
  });
  comboGO->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(comboGO, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { puGO->popup(comboGO->mapToGlobal(p)); });
  main->addRow("scene", comboGO);
  edComment = new QLineEdit(tsMain);
  edComment->setObjectName("edComment");
  connect(edComment, &QLineEdit::editingFinished, this, [this] { edCommentExit(); });
  main->addRow("comment", edComment);
  PanelForConvertToSubsystem = new QWidget(tsMain);
  PanelForConvertToSubsystem->setObjectName("PanelForConvertToSubsystem");
  PanelForConvertToSubsystem->hide();
  PageControl1->addTab(tsMain, "Object");

  // ---- the settings: increments and the view
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName("TabSheet1");
  auto* settings = new QVBoxLayout(TabSheet1);
  TabSheet1Pages = new QTabWidget(TabSheet1);
  settings->addWidget(TabSheet1Pages);
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName("TabSheet2");
  auto* inc = new QFormLayout(TabSheet2);
  seLinearIncrement = OpMakeSpin(TabSheet2, "seLinearIncrement", 1e-5, 1e8, 0.01, 7);
  seLinearIncrement->setProperty("Tag", 2);
  seAngleIncrement = OpMakeSpin(TabSheet2, "seAngleIncrement", 1, 30, 1, 3);
  seAngleIncrement->setProperty("Tag", 3);
  BindSpinEdit(seLinearIncrement, false);
  BindSpinEdit(seAngleIncrement, false);
  Button1 = new QPushButton("Reset", TabSheet2);
  Button1->setObjectName("Button1");
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  inc->addRow("linear", seLinearIncrement);
  inc->addRow("angle", seAngleIncrement);
  inc->addRow(Button1);
  TabSheet1Pages->addTab(TabSheet2, "Increments");
  TabSheet3 = new QWidget;
  TabSheet3->setObjectName("TabSheet3");
  auto* view = new QFormLayout(TabSheet3);
  rgSelection = new QGroupBox(TabSheet3);
  rgSelection->setObjectName("rgSelection");
  auto* sel = new QHBoxLayout(rgSelection);
  const char* selections[2] = {"box", "contour"};
  for (int i = 0; i < 2; ++i) {
    rgSelectionItems[i] = new QRadioButton(selections[i], rgSelection);
    rgSelectionItems[i]->setObjectName(QString("rgSelection%1").arg(i));
    sel->addWidget(rgSelectionItems[i]);
    // clicked comes from the user's action and not from setChecked, so filling the page does not
    // trigger it.
    connect(rgSelectionItems[i], &QRadioButton::clicked, this, [this] { rgSelectionClick(); });
  }
  view->addRow(rgSelection);
  rgMouseRStyle = new QGroupBox(TabSheet3);
  rgMouseRStyle->setObjectName("rgMouseRStyle");
  auto* rot = new QHBoxLayout(rgMouseRStyle);
  const char* styles[4] = {"X", "Y", "Z", "sphere"};
  for (int i = 0; i < 4; ++i) {
    rgMouseRStyleItems[i] = new QRadioButton(styles[i], rgMouseRStyle);
    rgMouseRStyleItems[i]->setObjectName(QString("rgMouseRStyle%1").arg(i));
    rot->addWidget(rgMouseRStyleItems[i]);
    connect(rgMouseRStyleItems[i], &QRadioButton::clicked, this, [this] { rgMouseRStyleClick(); });
  }
  view->addRow(rgMouseRStyle);
  shBackgroundColor = new QToolButton(TabSheet3);
  shBackgroundColor->setObjectName("shBackgroundColor");
  shGridColor = new QToolButton(TabSheet3);
  shGridColor->setObjectName("shGridColor");
  view->addRow("background", shBackgroundColor);
  view->addRow("grid", shGridColor);
  connect(shBackgroundColor, &QToolButton::clicked, this, [this] { ShapeColorClick(shBackgroundColor); });
  connect(shGridColor, &QToolButton::clicked, this, [this] { ShapeColorClick(shGridColor); });
  tbAxeSaturation = new QSlider(Qt::Horizontal, TabSheet3);
  tbAxeSaturation->setObjectName("tbAxeSaturation");
  tbAxeSaturation->setRange(0, 100);
  // Unlike clicked, valueChanged also comes from setValue. SetDefaults relies on that, and
  // tbAxeSaturationChange therefore has to test fFilling.
  connect(tbAxeSaturation, &QSlider::valueChanged, this, [this](int p) { tbAxeSaturationChange(p); });
  view->addRow("axes", tbAxeSaturation);
  seSensitivityThreshold = OpMakeSpin(TabSheet3, "seSensitivityThreshold", 0, 100, 1, 3);
  // Set before the connection below, so this starting value is not taken for an edit.
  seSensitivityThreshold->setValue(5);
  connect(seSensitivityThreshold, &QDoubleSpinBox::valueChanged, this, [this](double) {
    if (!fFilling) seSensitivityThresholdChange();
  });
  view->addRow("threshold, %", seSensitivityThreshold);
  sbSetDefaults = new QToolButton(TabSheet3);
  sbSetDefaults->setObjectName("sbSetDefaults");
  sbSetDefaults->setText("Defaults");
  puSetDefaults = new QMenu(this);
  puSetDefaults->setObjectName("puSetDefaults");
  N1 = puSetDefaults->addAction("Background");
  N1->setObjectName("N1");
  N2 = puSetDefaults->addAction("Grid colour");
  N2->setObjectName("N2");
  N3 = puSetDefaults->addAction("Axes saturation");
  N3->setObjectName("N3");
  N5 = puSetDefaults->addAction("All");
  N5->setObjectName("N5");
  connect(puSetDefaults, &QMenu::triggered, this, [this](QAction* a) { SetDefaults(a); });
  connect(sbSetDefaults, &QToolButton::clicked, this,
          [this] { puSetDefaults->popup(sbSetDefaults->mapToGlobal(QPoint(sbSetDefaults->width(), 0))); });
  view->addRow(sbSetDefaults);
  TabSheet1Pages->addTab(TabSheet3, "View");
  PageControl1->addTab(TabSheet1, "Settings");

  // ---- sensors and local frames
  tsSensors = new QWidget;
  tsSensors->setObjectName("tsSensors");
  auto* sens = new QVBoxLayout(tsSensors);
  tcSensors = new QTabBar(tsSensors);
  tcSensors->setObjectName("tcSensors");
  tcSensors->addTab("Sensors");
  tcSensors->addTab("Local frames");
  // Connected after both tabs are added: adding the first tab to an empty bar already changes the
  // current index, and the handler needs the table and buttons created further down.
  connect(tcSensors, &QTabBar::currentChanged, this, [this](int t) {
    if (!fFilling) tcSensorsChange(t);
  });
  sens->addWidget(tcSensors);
  sgSensors = new QTableWidget(0, 2, tsSensors);
  sgSensors->setObjectName("sgSensors");
  sgSensors->setHorizontalHeaderLabels(
      {ResQ(kOpMsgSensorName), ResQ(kOpMsgBody) + "\\" + ResQ(kOpMsgPoint)});
  sgSensors->horizontalHeader()->setStretchLastSection(true);
  // Renames an element when its name cell is edited. SetSensors fills rows in list order, so the
  // table row is also the index in Sensors or LocalSC. Creating the cells emits this signal too,
  // which is why fFilling is tested first.
  connect(sgSensors, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (fFilling || !item || item->column() != 0) return;
    auto* m = GetMBSOwner();
    if (!m) return;
    const int row = item->row();
    // A row beyond the end of the list yields null, and the edit is then dropped.
    TBasicElement* e = tcSensors->currentIndex() == 0
                           ? static_cast<TBasicElement*>(row < m->Sensors.Count() ? m->Sensors[row] : nullptr)
                           : static_cast<TBasicElement*>(row < m->LocalSC.Count() ? m->LocalSC[row] : nullptr);
    if (!e || e->GetName() == item->text().toStdString()) return;
    e->SetName(item->text().toStdString());
    SetDataModification(true);
  });
  // The button is created only below, but the lambda reads the member when the signal comes, and a
  // table without rows has no current cell to change before that.
  connect(sgSensors, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int, int) { btnDeletePoint->setEnabled(row >= 0); });
  sens->addWidget(sgSensors, 1);
  auto* buttons = new QHBoxLayout;
  btnDeletePoint = new QToolButton(tsSensors);
  btnDeletePoint->setObjectName("btnDeletePoint");
  btnDeletePoint->setText("Delete");
  connect(btnDeletePoint, &QToolButton::clicked, this, [this] { btnDeletePointClick(); });
  btnFromImage1 = new QToolButton(tsSensors);
  btnFromImage1->setObjectName("btnFromImage1");
  btnFromImage1->setText("+");
  btnFromImage1->setCheckable(true);
  // The button works as a toggle: with no pick active it starts mode 1 on the sensors tab or mode
  // 2 on the local frames tab, otherwise it cancels with -1. SetSensorPickMode then sets the
  // checked state, overriding the flip Qt made on the click.
  connect(btnFromImage1, &QToolButton::clicked, this,
          [this] { SetSensorPickMode(fMouseMode < 0 ? tcSensors->currentIndex() + 1 : -1); });
  buttons->addWidget(btnDeletePoint);
  buttons->addWidget(btnFromImage1);
  buttons->addStretch(1);
  sens->addLayout(buttons);
  PageControl1->addTab(tsSensors, "Sensors");
  // Leaving the sensors page ends a pending pick, so a later click in the 3D window does not add a
  // point unseen. Connected after the pages are added, because the first addTab would emit the
  // signal before btnFromImage1 exists.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
    if (PageControl1->currentWidget() != tsSensors) SetSensorPickMode(-1);
  });
  PageControl1->setCurrentIndex(0);
}

// The callback held by the window captures this form, so it has to be removed before the form goes
// away.
TObjParamForm::~TObjParamForm() {
  if (fMouseMode >= 0 && fWizardForm)
    if (TInpAnimationWindow* w = fWizardForm->InputWindow()) w->OnSelectPoint = nullptr;
}

// Null when there is no wizard or no input window; callers test the result and then work on the
// model alone.
TAnimationWindow* TObjParamForm::View() const { return fWizardForm ? fWizardForm->InputWindow() : nullptr; }

// Returning true swallows the Delete key after the choice is cleared. Other events, and Delete
// with a modifier or with nothing chosen, go on to the base class.
bool TObjParamForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == comboGO && Event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(Event);
    if (k->key() == Qt::Key_Delete && k->modifiers() == Qt::NoModifier && comboGO->currentIndex() >= 0) {
      comboGO->setCurrentIndex(-1);
      return true;
    }
  }
  return TDataForm::eventFilter(Watched, Event);
}

// The button's "Color" property keeps the number that ShapeColorClick later uses as its starting
// colour, so style and property must be set together. For 16448 the style gets #404000.
void TObjParamForm::ShowColor(QToolButton* Shape, int32_t Color) {
  Shape->setStyleSheet(QString("background-color: %1;").arg(OpToQColor(Color).name()));
  Shape->setProperty("Color", Color);
}

void TObjParamForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  // The earlier value is put back instead of false, so a call made while NewDataInit is already
  // set does not clear it too soon.
  const bool old = NewDataInit;
  NewDataInit = true;
  RefreshDataFromModel();
  NewDataInit = old;
}

// Without a project the page is left as it was. fFilling stays set until the function returns, so
// the signals caused by the calls below do not write values back or mark the model modified.
void TObjParamForm::RefreshDataFromModel() {
  TQWCustomObject* m = fWizardForm ? fWizardForm->fWizardProject : nullptr;
  if (!m) return;
  fData = m;
  const forms::TFlagGuard filling(fFilling);
  lbObjectPath->setText(QStr(m->fPath + "/" + m->GetName()));
  lbObjectPath->setToolTip(lbObjectPath->text());
  edObjectIdentifier->setText(QStr(m->GetMainObjectIdentifier()));
  TQwEdit* g[3] = {edGravityX, edGravityY, edGravityZ};
  for (size_t i = 0; i < 3; ++i) {
    g[i]->setText(QStr(m->Gravitation[i]));
    SetCExprHint(g[i]);
  }
  seObjectSize->setValue(m->fObjectSize);
  comboGO->clear();
  for (int32_t i = 0; i < m->GOList.Count(); ++i) comboGO->addItem(QStr(m->GOList[i]->GetName()));
  // A SceneIndex past the end shows as no choice: with three images, 2 selects the last one and 3
  // gives -1. A stored -1 passes the test and also means none. The model's own index is not
  // changed here.
  comboGO->setCurrentIndex(m->SceneIndex < comboGO->count() ? m->SceneIndex : -1);
  edComment->setText(QStr(m->GetComments()));
  seLinearIncrement->setValue(m->LinearIncrement);
  seAngleIncrement->setValue(m->AngleIncrement);
  rgSelectionItems[m->FSelectionStyle == ssGabarites ? 0 : 1]->setChecked(true);
  // The clamp keeps the index inside the four buttons whatever number the model holds.
  rgMouseRStyleItems[std::clamp(static_cast<int>(m->fMouseRotationStyle), 0, 3)]->setChecked(true);
  // The window's current colours and saturation take precedence; the values stored in the model
  // are shown only when there is no window. The slider takes whole numbers, hence the rounding.
  if (TAnimationWindow* v = View()) {
    ShowColor(shBackgroundColor, static_cast<int32_t>(v->FBgColor));
    ShowColor(shGridColor, static_cast<int32_t>(v->FGridColor));
    tbAxeSaturation->setValue(static_cast<int>(std::lround(v->FAxeSaturation)));
  } else {
    ShowColor(shBackgroundColor, m->FBackGroundColor);
    ShowColor(shGridColor, m->FGridColor);
    tbAxeSaturation->setValue(static_cast<int>(std::lround(m->FAxesSaturation)));
  }
  // The model keeps a fraction and the box shows percent, so 0.05 is shown as 5.
  seSensitivityThreshold->setValue(m->SensitivityThreshold * 100.0);
  SetSensors(tcSensors->currentIndex());
}

// The base class handles the exit first, and InputError is read only afterwards, so text found to
// be in error is not stored in Gravitation. Unchanged text is skipped as well.
void TObjParamForm::edConstExprExit(TQwEdit* Edit) {
  TDataForm::edConstExprExit(Edit);
  TQWCustomObject* m = fWizardForm ? fWizardForm->fWizardProject : nullptr;
  const int tag = Edit->property("Tag").toInt();
  if (!m || InputError || NewDataInit || tag < 1 || tag > 3) return;
  const std::string text = Edit->text().toStdString();
  if (text == OldTextData) return;
  m->Gravitation[static_cast<size_t>(tag - 1)] = text;
  // Called after the new expression is stored, so that it works from the new text.
  m->RefreshNumeric();
  // the bound exit marks the model modified
}

void TObjParamForm::SpinEditChanged(QAbstractSpinBox* Spin) {
  TQWCustomObject* m = fWizardForm ? fWizardForm->fWizardProject : nullptr;
  auto* s = qobject_cast<QDoubleSpinBox*>(Spin);
  if (!m || !s || NewDataInit || fFilling) return;
  const double v = s->value();
  switch (s->property("Tag").toInt()) {
    case 1:
      if (std::fabs(m->fObjectSize - v) <= 1e-12) return;
      if (v >= 1e-20) {
        // The linear increment keeps its proportion to the size: going from size 1 to 2 turns 0.01
        // into 0.02. This has to come before SetObjectSize, since it divides by the old size.
        m->LinearIncrement = m->LinearIncrement * v / m->fObjectSize;
        {
          // The flag stops this setValue from re-entering the function as case 2, which would
          // replace the exact increment in the model with the one rounded to seven digits.
          const forms::TFlagGuard filling(fFilling);
          seLinearIncrement->setValue(std::stod(OpGeneral7(m->LinearIncrement)));
        }
        m->SetObjectSize(v);
        SetDataModification(true);
      } else {
        const forms::TFlagGuard filling(fFilling);
        s->setValue(1.0);
      }
      break;
    case 2:
      if (m->LinearIncrement != v) {
        m->LinearIncrement = v;
        SetDataModification(true);
      }
      break;
    case 3:
      if (m->AngleIncrement != v) {
        m->AngleIncrement = v;
        SetDataModification(true);
      }
      break;
    default: break;
  }
}

// Reloads both boxes from the increments the model holds now, not from fixed defaults. Nothing is
// written to the model and it is not marked modified.
void TObjParamForm::Button1Click() {
  TQWCustomObject* m = fWizardForm ? fWizardForm->fWizardProject : nullptr;
  if (!m) return;
  const forms::TFlagGuard filling(fFilling);
  seLinearIncrement->setValue(m->LinearIncrement);
  seAngleIncrement->setValue(m->AngleIncrement);
}

void TObjParamForm::comboGOChange() {
  TQWCustomObject* m = fWizardForm ? fWizardForm->fWizardProject : nullptr;
  if (!m || fFilling || NewDataInit) return;
  const int i = comboGO->currentIndex();
  // Selecting the stored scene again is no change and must not mark the model modified.
  if (i == m->SceneIndex) return;
  m->SceneIndex = i;
  SetDataModification(true);
}

void TObjParamForm::edCommentExit() {
  TQWCustomObject* m = fWizardForm ? fWizardForm->fWizardProject : nullptr;
  if (!m || fFilling || NewDataInit) return;
  const std::string text = edComment->text().toStdString();
  // editingFinished also comes when the field merely loses focus, so unchanged text has to be
  // filtered out here.
  if (text == m->GetComments()) return;
  m->SetComments(text);
  SetDataModification(true);
}

void TObjParamForm::edObjectIdentifierExit() {
  TQWCustomObject* m = fWizardForm ? fWizardForm->fWizardProject : nullptr;
  if (!m || fFilling || NewDataInit) return;
  const std::string text = edObjectIdentifier->text().toStdString();
  if (text == m->GetMainObjectIdentifier()) return;
  // A name that fails the check is reported and the focus returns to the field; the model keeps
  // its former identifier while the typed text stays for correction.
  if (!IsValidIdentName(text)) {
    AppMessageDlg(FormatOneString(GetResText(kOpMsgInvalidName), "\"" + text + "\""), mtError, mbOK);
    edObjectIdentifier->setFocus();
    return;
  }
  m->fMainObjectIdentifier = text;
  SetDataModification(true);
}

void TObjParamForm::rgSelectionClick() {
  TQWCustomObject* m = fWizardForm ? fWizardForm->fWizardProject : nullptr;
  if (!m || fFilling) return;
  const TSelectionStyle s = rgSelectionItems[0]->isChecked() ? ssGabarites : ssContour;
  m->SetSelectionStyle(s);
  // The window has its own copy of the style, so model and window are both told.
  if (TAnimationWindow* v = View()) v->SetSelectionStyle(s);
  SetDataModification(true);
}

void TObjParamForm::rgMouseRStyleClick() {
  TQWCustomObject* m = fWizardForm ? fWizardForm->fWizardProject : nullptr;
  if (!m || fFilling) return;
  int chosen = 0;
  for (int i = 0; i < 4; ++i)
    if (rgMouseRStyleItems[i]->isChecked()) chosen = i;
  // The button's position is cast straight to the enum, and RefreshDataFromModel casts the other
  // way, so the order of the four buttons must match TMouseRotationStyle.
  m->SetMouseRotationStyle(static_cast<TMouseRotationStyle>(chosen));
  if (TAnimationWindow* v = View()) v->SetMouseRotationStyle(static_cast<TMouseRotationStyle>(chosen));
  SetDataModification(true);
}

void TObjParamForm::ShapeColorClick(QToolButton* Shape) {
  const QColor start = OpToQColor(Shape->property("Color").toInt());
  const QColor chosen = QColorDialog::getColor(start, this, QString(), QColorDialog::DontUseNativeDialog);
  // Cancelling the dialog returns an invalid colour, and nothing changes.
  if (!chosen.isValid()) return;
  // Packs red into the lowest byte, the reverse of OpToQColor: red 255, green 128, blue 0 gives
  // 255 + 128 * 256 = 33023.
  const int32_t color = chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16);
  if (Shape == shBackgroundColor)
    SetBackgroundColor(color);
  else
    SetGridColor(color);
}

// Shared by the colour picker and SetDefaults. The button, the model and the window are updated
// separately, so a missing window does not keep the model from getting the colour.
void TObjParamForm::SetBackgroundColor(int32_t Color) {
  ShowColor(shBackgroundColor, Color);
  if (TQWCustomObject* m = fWizardForm ? fWizardForm->fWizardProject : nullptr) m->SetBackGroundColor(Color);
  if (TAnimationWindow* v = View()) v->SetBgColor(static_cast<TColor>(Color));
  if (!fFilling) SetDataModification(true);
}

void TObjParamForm::SetGridColor(int32_t Color) {
  ShowColor(shGridColor, Color);
  if (TQWCustomObject* m = fWizardForm ? fWizardForm->fWizardProject : nullptr) m->SetGridColor(Color);
  if (TAnimationWindow* v = View()) v->SetGridColor(static_cast<TColor>(Color));
  if (!fFilling) SetDataModification(true);
}

void TObjParamForm::tbAxeSaturationChange(int Position) {
  if (fFilling) return;
  if (TQWCustomObject* m = fWizardForm ? fWizardForm->fWizardProject : nullptr)
    m->SetAxesSaturation(static_cast<float>(Position));
  if (TAnimationWindow* v = View()) v->SetAxeSaturation(static_cast<float>(Position));
  SetDataModification(true);
}

// N5 matches each of the three tests and so resets both colours and the saturation; the other
// actions match one test each.
void TObjParamForm::SetDefaults(QAction* Item) {
  if (Item == N1 || Item == N5) SetBackgroundColor(kOpDefaultBackground);
  if (Item == N2 || Item == N5) SetGridColor(kOpDefaultGrid);
  // The slider's own signal carries the value on to the model and window. If it already stands at
  // 100 there is no signal and this step does nothing.
  if (Item == N3 || Item == N5) tbAxeSaturation->setValue(100);
}

void TObjParamForm::seSensitivityThresholdChange() {
  TQWCustomObject* m = fWizardForm ? fWizardForm->fWizardProject : nullptr;
  if (!m || NewDataInit) return;
  const double v = seSensitivityThreshold->value();
  // Compared in percent: with 0.05 stored, 5.05 differs by too little and is ignored, while 6 is
  // stored as 0.06.
  if (std::fabs(v - m->SensitivityThreshold * 100.0) <= 0.1) return;
  m->SensitivityThreshold = std::fabs(v) / 100.0;
  if (TAnimationWindow* w = View()) w->SensitivityThreshold = m->SensitivityThreshold;
  SetDataModification(true);
}

// Rebuilds the table from the model: tab 1 lists the local frames, other values the sensors. It
// must be called after the lists change, because the handlers use the table row as list index.
void TObjParamForm::SetSensors(int Tab) {
  auto* m = GetMBSOwner();
  const forms::TFlagGuard filling(fFilling);
  // Emptied before the owner is tested, so no old rows remain when there is no model.
  sgSensors->setRowCount(0);
  if (!m) return;
  std::vector<TQW3dOrientedPoint*> items;
  if (Tab == 1)
    for (int32_t i = 0; i < m->LocalSC.Count(); ++i) items.push_back(m->LocalSC[i]);
  else
    for (int32_t i = 0; i < m->Sensors.Count(); ++i) items.push_back(m->Sensors[i]);
  sgSensors->setVisible(!items.empty());
  sgSensors->setRowCount(static_cast<int>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    TQW3dOrientedPoint* p = items[i];
    auto* name = new QTableWidgetItem(QStr(p->GetName()));
    TBody* body = p->ParentBody();
    std::string where = (body ? m->GetBodyName(body) : std::string()) + " \\ ";
    for (int k = 1; k <= 3; ++k) where += (k > 1 ? " : " : "") + p->GetCoordExpression(k);
    auto* point = new QTableWidgetItem(QStr(where));
    // Only the name can be edited; the itemChanged handler ignores this column.
    point->setFlags(point->flags() & ~Qt::ItemIsEditable);
    // The table takes ownership of the items passed to setItem, so they are not deleted here.
    sgSensors->setItem(static_cast<int>(i), 0, name);
    sgSensors->setItem(static_cast<int>(i), 1, point);
  }
  btnDeletePoint->setEnabled(!items.empty() && sgSensors->currentRow() >= 0);
}

void TObjParamForm::tcSensorsChange(int Tab) {
  // The pick mode belongs to the tab it was started on, so it is cancelled before the other list
  // is shown.
  SetSensorPickMode(-1);
  SetSensors(Tab);
  if (fWizardForm) fWizardForm->RepaintAnimation();
}

void TObjParamForm::btnDeletePointClick() {
  auto* m = GetMBSOwner();
  const int row = sgSensors->currentRow();
  if (!m || row < 0) return;
  if (tcSensors->currentIndex() == 1) {
    if (row >= m->LocalSC.Count()) return;
    m->LocalSC.Delete(row);
  } else {
    if (row >= m->Sensors.Count()) return;
    m->Sensors.Delete(row);
  }
  // The elements behind the deleted one move up by one index, so the rows have to be rebuilt
  // before the next rename or delete.
  SetSensors(tcSensors->currentIndex());
  SetDataModification(true);
}

// Mode 1 picks a sensor, 2 a local frame, and -1 ends picking. The mode and the button are set
// even when there is no window; the callback needs one.
void TObjParamForm::SetSensorPickMode(int32_t Mode) {
  const int32_t old = fMouseMode;
  fMouseMode = Mode;
  btnFromImage1->setChecked(Mode > 0);
  TInpAnimationWindow* w = fWizardForm ? fWizardForm->InputWindow() : nullptr;
  if (!w) return;
  // The callback is cleared only if this form had a pick active, so ending a pick that was never
  // started leaves a callback set elsewhere in place.
  if (Mode > 0)
    w->OnSelectPoint = [this](TBasicElement* P) { GetPointFromGO(P); };
  else if (old > 0)
    w->OnSelectPoint = nullptr;
  // Repaints only when picking starts or stops, not when the mode stays on or stays off.
  if ((old > 0) != (Mode > 0)) w->update();
}

// Receives the element picked in the 3D window. A point becomes a new sensor or local frame
// according to the mode; anything else adds nothing, and the pick ends either way.
void TObjParamForm::GetPointFromGO(TBasicElement* Item) {
  auto* m = GetMBSOwner();
  auto* p = dynamic_cast<TQW3DPoint*>(Item);
  const int32_t mode = fMouseMode;
  if (m && p && (mode == 1 || mode == 2)) {
    if (mode == 1) {
      auto s = std::make_unique<TSensor>(m);
      // Taken before the move, because s is empty once the list owns the sensor.
      TSensor* raw = s.get();
      m->Sensors.Add(std::move(s));
      raw->ElAssign(p, false);
      // The count already includes the new sensor, so the first one gets the suffix 1.
      raw->SetName(GetResText(kOpMsgSensor) + std::to_string(m->Sensors.Count()));
    } else {
      auto s = std::make_unique<TLocalSC>(m);
      TLocalSC* raw = s.get();
      m->LocalSC.Add(std::move(s));
      raw->ElAssign(p, false);
      raw->SetName(GetResText(kOpMsgLocalSystem) + std::to_string(m->LocalSC.Count()));
    }
    {
      // Brings the matching tab forward, mode 1 being tab 0, without running tcSensorsChange; the
      // list is refilled explicitly below.
      const forms::TFlagGuard filling(fFilling);
      tcSensors->setCurrentIndex(mode - 1);
    }
    SetSensors(mode - 1);
    SetDataModification(true);
  }
  // One press of the button allows one pick; the next point needs another press.
  SetSensorPickMode(-1);
}

// ---------------------------------------------------------------- TMBSObjParamForm

TMBSObjParamForm::TMBSObjParamForm(TWizardForm* Wizard) : TObjParamForm(Wizard) {
  // Runs after the base constructor and replaces the object name set there; the page itself is
  // built by the base class.
  setObjectName("MBSObjParamForm");
}

}  // namespace qw
