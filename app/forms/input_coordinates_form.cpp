/*
 * Shows the joint coordinates of a model in a grid and moves its bodies as the user types, zeroes
 * or steps them. FillCoordinates builds one row per coordinate; the three vectors it fills share
 * an index, one less than the grid row. Stepping, zeroing or typing a new number runs RecordUndo,
 * then ComputePosition, then MarkModified, as the undo step must copy the joints before they
 * change. ComputePosition takes the grid's values into the model's arrays, has the solver place
 * the bodies and writes the result back. fFilling is set around the code's own cell writes so that
 * they are not taken for input.
 */
#include "app/forms/input_coordinates_form.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <QAction>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/forms/coordinate_marks.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/data_form.h"
#include "input/forms/wizard_form.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/mbs_object.h"
#include "model/undo.h"
#include "modeltext/error_code_messages.h"
#include "simulation/algorithms/assembly.h"

namespace qw {

namespace {

// The mark column keeps its state as the cell's text: a space means marked, an empty text
// unmarked. The icon only follows that text, and TakeGrid reads it.
constexpr int32_t kInpColIndex = 0, kInpColFix = 1, kInpColMark = 2, kInpColX = 3, kInpColComment = 4;
constexpr int32_t kMsgUndoCoordinates = 709;  // the undo step's name: the coordinates

// Twelve significant digits: 1/3 shows as 0.333333333333, and TakeGrid reads that text back, not
// the full double.
QString InpCoordText(double v) { return QString::number(v, 'g', 12); }

// the kinds of a joint's coordinates in their order: 0 a translation, 1 a
// turn, 2..5 the Euler parameters of a free joint's rotation
std::vector<int32_t> InpCoordinateKinds(TJoint& joint, int32_t count) {
  std::vector<int32_t> kinds(static_cast<size_t>(count), 0);
  const bool reverse = joint.direction < 0;
  if (joint.Kind() == jkFict && count >= 4) {
    // the free translations, then the rotation (the other way round for a reversed joint)
    const int32_t t = count - 4;
    // With count 7, t is 3 and the kinds are 0 0 0 2 3 4 5; for a reversed joint they are 2 3 4 5
    // 0 0 0.
    for (int32_t k = 0; k < 4; ++k) kinds[static_cast<size_t>(reverse ? k : t + k)] = 2 + k;
    return kinds;
  }
  return GeneralCoordinateKinds(joint, count);
}

}  // namespace

TInpAutoCoordForm::TInpAutoCoordForm(QWidget* parent) : QWidget(parent) {
  setObjectName("InpAutoCoordForm");
  QVBoxLayout* layout = MakeCoordinatePanel(this, "PanelParent", PanelParent);
  auto* bar = new QToolBar(PanelParent);
  bar->setObjectName("ToolBar1");
  auto button = [bar](const char* name, const QString& text) { return CoordinateToolButton(bar, name, text); };
  ToolButton1 = button("ToolButton1", "+");
  ToolButton2 = button("ToolButton2", "=");
  ToolButton3 = button("ToolButton3", "-");
  tbtnCloseChains = button("tbtnCloseChains", "<>");
  tbtnCloseChains->setCheckable(true);
  ToolButton5 = button("ToolButton5", "0");
  layout->addWidget(bar);
  auto* steps = new QHBoxLayout;
  AddCoordinateStepBoxes(PanelParent, steps, ceDX, ceDA);
  layout->addLayout(steps);
  StringGrid1 = new QTableWidget(1, 5, PanelParent);
  StringGrid1->setObjectName("StringGrid1");
  const int widths[5] = {40, 21, 19, 121, 310};
  MakeCoordinateTitleRow(StringGrid1, widths, 5);
  StringGrid1->item(0, kInpColFix)->setIcon(CoordinateMark(cmFixed));
  StringGrid1->item(0, kInpColMark)->setIcon(CoordinateMark(cmStep));
  StringGrid1->item(0, kInpColX)->setText(QString::fromStdString(GetResText(406)));
  StringGrid1->item(0, kInpColComment)->setText(QString::fromStdString(GetResText(408)));
  StringGrid1->setIconSize(QSize(16, 16));
  SetRowHints(0);
  layout->addWidget(StringGrid1);
  StatusBar = new QStatusBar(PanelParent);
  StatusBar->setObjectName("StatusBar");
  layout->addWidget(StatusBar);
  Timer1 = new QTimer(this);
  // While + or - is held a step is made every 30 ms, the first at the first timeout and not on the
  // press.
  Timer1->setInterval(30);
  puCoordinates = new QMenu(this);
  puCoordinates->setObjectName("puCoordinates");
  itCoordZero = puCoordinates->addAction(ToolButton5->text());
  itCoordZero->setObjectName("itCoordZero");

  // itemChanged also fires for cells written by the code; fFilling keeps those out, and only the
  // value column is accepted as input.
  connect(StringGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (fFilling || !item || item->column() != kInpColX) return;
    AcceptCell(item->row());
  });
  connect(StringGrid1, &QTableWidget::cellClicked, this, [this](int r, int c) { CellClicked(r, c); });
  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // on an Euler parameter's row the menu belongs to its joint's four parameters
    const int32_t row = StringGrid1->rowAt(p.y());
    QuaternionPopUp = row >= 1 && row <= Coordinates() && CoordinateTypes[static_cast<size_t>(row - 1)] >= 2;
    // The kind tells the place among the four: coordinate 6 of kind 4 gives 6 - (4 - 2) = 4, the
    // joint's first Euler parameter.
    if (QuaternionPopUp)
      jCalcFirstCoor = CoordinateIndicies[static_cast<size_t>(row - 1)] - (CoordinateTypes[static_cast<size_t>(row - 1)] - 2);
    puCoordinates->popup(StringGrid1->viewport()->mapToGlobal(p));
  });
  connect(itCoordZero, &QAction::triggered, this, [this] { ZeroClick(); });
  connect(ToolButton5, &QToolButton::clicked, this, [this] { ZeroClick(); });
  connect(ToolButton2, &QToolButton::clicked, this, [this] {
    RecordUndo();
    ComputePosition(0);
    MarkModified();
  });
  // The undo step is recorded once on the press, so a whole hold of the button is taken back in
  // one go.
  connect(ToolButton1, &QToolButton::pressed, this, [this] {
    RecordUndo();
    MouseEvent = 1;
    Timer1->start();
  });
  connect(ToolButton3, &QToolButton::pressed, this, [this] {
    RecordUndo();
    MouseEvent = 3;
    Timer1->start();
  });
  for (QToolButton* b : {ToolButton1, ToolButton3}) connect(b, &QToolButton::released, Timer1, &QTimer::stop);
  connect(Timer1, &QTimer::timeout, this, [this] {
    if (CalculationProcess) return;
    ComputePosition(MouseEvent);
    MarkModified();
  });
  // Switching on places the bodies at once from the grid's values; switching off only changes the
  // mode and moves nothing.
  connect(tbtnCloseChains, &QToolButton::toggled, this, [this](bool on) {
    if (on == fConstraintsMode) return;
    SetConstraintsMode(on);
    if (!on) return;
    RecordUndo();
    ComputePosition(2);
    MarkModified();
  });
  connect(ceDX, &QDoubleSpinBox::valueChanged, this, [this](double v) { fDXValue = v; });
  connect(ceDA, &QDoubleSpinBox::valueChanged, this, [this](double v) { fDAValue = v; });
  SetConstraintsMode(true);
}

// the model may go before the window: its drag event asks whether the window is still there
TInpAutoCoordForm::~TInpAutoCoordForm() = default;

int32_t TInpAutoCoordForm::Coordinates() const { return static_cast<int32_t>(CoordinateIndicies.size()); }

void TInpAutoCoordForm::FillCoordinates(TQWMBSObject* Model) {
  fQWObject = Model;
  CoordinateIndicies.clear();
  CoordinateTypes.clear();
  Descriptions.clear();
  // The old flag is kept and put back, not simply cleared, so that a fill inside another fill does
  // not end the outer one's protection.
  const bool filling = fFilling;
  fFilling = true;
  StringGrid1->setRowCount(1);
  if (!Model) {
    fFilling = filling;
    return;
  }
  // Each refill sets the translation step anew to a tenth of the model's size, 0.5 for a size of
  // 5, replacing a step the user has chosen.
  SetDXValue(0.1 * Model->fObjectSize);
  Model->EnsureBodyLists();
  TAssemblySolver assembly(*Model);
  assembly.SetNCoordinates(assembly.CountCoordinates());
  // the joints of the model and its subsystems that stay in the tree, in order
  for (TBasicElement* e : Model->fFullJointList) {
    auto* joint = dynamic_cast<TJoint*>(e);
    if (!joint || joint->CanRemoveJoint()) continue;
    const int32_t count = joint->GetCoordNumber(true);
    const std::vector<int32_t> kinds = InpCoordinateKinds(*joint, count);
    const int32_t translations =
        static_cast<int32_t>(std::count(kinds.begin(), kinds.end(), 0));
    for (int32_t k = 0; k < count; ++k) {
      const int32_t kind = kinds[static_cast<size_t>(k)];
      const int32_t m = k + 1;
      std::string d = joint->GetFullName() + " ";
      // For a free joint with 7 coordinates k = 3 gives m = 4 and, after 3 translations, q0;
      // reversed, the rotation comes first and k = 0 gives q0.
      if (kind >= 2)
        // the Euler parameters count from q0 whatever translations come first
        d += "q" + std::to_string(joint->direction < 0 ? m - 1 : m - 1 - translations);
      else
        d += std::to_string(m) + (kind == 0 ? "c" : "a");
      if (joint->GetCutJoint()) d += " (cut)";
      // Stored 1-based: with inpCoorIndex 6 the joint's first coordinate is 7 and its value is
      // iXArray[6]. Hence the - 1 wherever the arrays are read.
      CoordinateIndicies.push_back(joint->inpCoorIndex + m);
      CoordinateTypes.push_back(kind);
      Descriptions.push_back(d);
    }
  }
  StringGrid1->setRowCount(Coordinates() + 1);
  // The five items of a row must exist before ShowMarks, which uses them without a null test. The
  // new items have no text in the mark column, so a refill drops the step marks.
  for (int32_t r = 1; r <= Coordinates(); ++r) {
    for (int c = 0; c < 5; ++c) {
      auto* item = new QTableWidgetItem;
      item->setFlags(c == kInpColX ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::ItemIsEnabled);
      StringGrid1->setItem(r, c, item);
    }
    StringGrid1->item(r, kInpColIndex)->setText(QString::number(CoordinateIndicies[static_cast<size_t>(r - 1)]));
    StringGrid1->item(r, kInpColComment)->setText(QString::fromStdString(Descriptions[static_cast<size_t>(r - 1)]));
    SetRowHints(r);
    ShowMarks(r);
  }
  fFilling = filling;
  RefreshCoordinates();
  SetConstraintsMode(Model->ComputeConstraintsByDrag);
  // a drag in the view shows its values as it goes
  Model->fOnDragCoordinatesCompute = [window = QPointer<TInpAutoCoordForm>(this)](TQWMBSObject* m) {
    if (window && window->fQWObject == m) window->RefreshCoordinates();
  };
}

void TInpAutoCoordForm::RefreshCoordinates() {
  if (!fQWObject) return;
  const bool filling = fFilling;
  fFilling = true;
  for (int32_t r = 1; r <= Coordinates() && r < StringGrid1->rowCount(); ++r) {
    const size_t c = static_cast<size_t>(CoordinateIndicies[static_cast<size_t>(r - 1)] - 1);
    if (c < fQWObject->iXArray.size()) StringGrid1->item(r, kInpColX)->setText(InpCoordText(fQWObject->iXArray[c]));
  }
  fFilling = filling;
}

void TInpAutoCoordForm::SetRowHints(int32_t Row) {
  // each column says what it holds; the description column the row's joint coordinate
  static constexpr int32_t kHints[4] = {126, 127, 128, 97};
  for (int32_t c = 0; c < 5; ++c) {
    QTableWidgetItem* item = StringGrid1->item(Row, c);
    if (!item) continue;
    std::string hint;
    if (c < 4)
      hint = GetResText(kHints[c]);
    else if (Row == 0)
      hint = GetResText(99);
    else if (Row <= Coordinates())
      hint = Descriptions[static_cast<size_t>(Row - 1)];
    item->setToolTip(QString::fromStdString(hint));
  }
}

void TInpAutoCoordForm::ShowMarks(int32_t Row) {
  if (!fQWObject || Row < 1 || Row > Coordinates()) return;
  const size_t c = static_cast<size_t>(CoordinateIndicies[static_cast<size_t>(Row - 1)] - 1);
  const int32_t fix = c < fQWObject->iFixArray.size() ? fQWObject->iFixArray[c] : 2;
  const bool filling = fFilling;
  fFilling = true;
  // fixed by the user, or by the model (or no coordinate at all)
  QTableWidgetItem* fixed = StringGrid1->item(Row, kInpColFix);
  fixed->setText(fix != 0 ? " " : "");
  fixed->setIcon(fix == 1 ? CoordinateMark(cmFixed) : fix == 2 ? CoordinateMark(cmNotFixable) : QIcon());
  // a coordinate the model holds is not stepped
  QTableWidgetItem* mark = StringGrid1->item(Row, kInpColMark);
  if (fix == 2) mark->setText("");
  mark->setIcon(mark->text().isEmpty() ? QIcon() : CoordinateMark(cmStep));
  fFilling = filling;
}

void TInpAutoCoordForm::TakeGrid(int32_t Mode) {
  TQWMBSObject& m = *fQWObject;
  for (int32_t r = 1; r <= Coordinates(); ++r) {
    const size_t c = static_cast<size_t>(CoordinateIndicies[static_cast<size_t>(r - 1)] - 1);
    if (c >= m.iXArray.size()) continue;
    double value = 0.0;
    // Text that is no number leaves the model's value in place, and a marked row is then stepped
    // from that value.
    if (TryStrToFloat(StringGrid1->item(r, kInpColX)->text().trimmed().toStdString(), value)) m.iXArray[c] = value;
    if (Mode == 2 || StringGrid1->item(r, kInpColMark)->text().isEmpty()) continue;
    const int32_t kind = CoordinateTypes[static_cast<size_t>(r - 1)];
    // An Euler parameter takes the translation step but at most 0.1: fDXValue 0.5 gives 0.1, 0.05
    // gives 0.05. In mode 3 a marked translation showing 2 with fDXValue 0.5 goes to 1.5.
    double step = kind == 0 ? fDXValue : kind == 1 ? fDAValue : std::min(fDXValue, 0.1);
    if (Mode == 3) step = -step;
    m.iXArray[c] += step;
    const bool filling = fFilling;
    fFilling = true;
    StringGrid1->item(r, kInpColX)->setText(InpCoordText(m.iXArray[c]));
    fFilling = filling;
  }
}

void TInpAutoCoordForm::ComputePosition(int32_t Mode) {
  if (!fQWObject) return;
  TQWMBSObject& m = *fQWObject;
  TAssemblySolver a(m);
  // the joints' coordinates into the model's arrays; the grid's values over them
  a.PrepareForConstraintComputations();
  // This comes after the call above, which would otherwise overwrite the grid's values with those
  // of the joints.
  if (Mode == 1 || Mode == 2 || Mode == 3) TakeGrid(Mode);
  // With no constraints, or with closing switched off, the bodies follow directly from the
  // coordinates and cut chains may stay open.
  if (m.fNConstraints == 0 || !fConstraintsMode) {
    a.InpComputeLocalKinematics();
    a.ReleaseConstraintComputations(true);
  } else {
    if (!a.ComputeConstraints(false)) {
      // the joints keep the coordinates they had
      Timer1->stop();
      // The timer is stopped before the message: a modal dialog keeps processing events, and a
      // held button would go on stepping behind it.
      AppMessageDlg(GetResText(977), mtInformation, mbOK);
      // Loads the joints' coordinates over the failed ones, so RefreshCoordinates below shows the
      // earlier values again.
      a.PrepareForConstraintComputations();
      a.ReleaseConstraintComputations(false);
    }
    StatusBar->showMessage(QString::fromStdString(GetResText(100)) + " = " + QString::number(m.ObjectNDOF));
  }
  RefreshCoordinates();
  StringGrid1->viewport()->update();
  // the hosting editor's wizard redraws its views
  if (auto* host = dynamic_cast<TDataForm*>(parent()))
    if (host->fWizardForm) host->fWizardForm->RepaintAnimation();
}

// False is returned only for text that is not a number; rows or coordinates out of range count as
// accepted, since there is nothing to change.
bool TInpAutoCoordForm::AcceptCell(int32_t Row) {
  if (!fQWObject || Row < 1 || Row > Coordinates()) return true;
  const size_t c = static_cast<size_t>(CoordinateIndicies[static_cast<size_t>(Row - 1)] - 1);
  if (c >= fQWObject->iXArray.size()) return true;
  QTableWidgetItem* item = StringGrid1->item(Row, kInpColX);
  const std::string text = item->text().trimmed().toStdString();
  double& x = fQWObject->iXArray[c];
  // an emptied cell sets the coordinate to zero and places nothing
  if (text.empty()) {
    x = 0.0;
    TAssemblySolver(*fQWObject).SetNewCoordValues();
    return true;
  }
  double value = 0.0;
  if (!TryStrToFloat(text, value)) {
    AppMessageDlg(FormatOneString(GetResText(411), text), mtError, mbOK);
    // Putting the old value back would fire itemChanged and run this method again; the flag
    // prevents that.
    const bool filling = fFilling;
    fFilling = true;
    item->setText(InpCoordText(x));
    fFilling = filling;
    StringGrid1->setCurrentCell(Row, kInpColX);
    return false;
  }
  if (value == x) return true;
  RecordUndo();
  x = value;
  TAssemblySolver(*fQWObject).SetNewCoordValues();
  ComputePosition(2);
  MarkModified();
  return true;
}

void TInpAutoCoordForm::CellClicked(int32_t Row, int32_t Col) {
  if (!fQWObject || Row < 1 || (Col != kInpColFix && Col != kInpColMark)) return;
  const bool filling = fFilling;
  fFilling = true;
  if (Row > Coordinates()) {
    StringGrid1->item(Row, kInpColFix)->setText("");
    StringGrid1->item(Row, kInpColMark)->setText("");
    StringGrid1->item(Row, kInpColMark)->setIcon(QIcon());
    fFilling = filling;
    return;
  }
  const size_t c = static_cast<size_t>(CoordinateIndicies[static_cast<size_t>(Row - 1)] - 1);
  if (Col == kInpColFix && c < fQWObject->iFixArray.size()) {
    // A click toggles the user's fix between 0 and 1; a 2 set by the model is not changed here.
    int32_t& fix = fQWObject->iFixArray[c];
    if (fix == 2)
      // fixed by the model: it cannot be stepped either
      StringGrid1->item(Row, kInpColMark)->setText("");
    else
      fix = fix == 1 ? 0 : 1;
  } else if (Col == kInpColMark) {
    QTableWidgetItem* mark = StringGrid1->item(Row, kInpColMark);
    mark->setText(mark->text().isEmpty() ? " " : "");
  }
  fFilling = filling;
  // Redraws the icons and also takes back a mark just put on a coordinate held by the model.
  ShowMarks(Row);
}

void TInpAutoCoordForm::ZeroClick() {
  if (!fQWObject) return;
  if (AppMessageDlg(GetResText(409), mtConfirmation, mbYes | mbCancel) != mrYes) return;
  RecordUndo();
  const bool filling = fFilling;
  fFilling = true;
  // Only the texts are set to zero here; ComputePosition(2) below carries them into the model,
  // without stepping marked rows.
  for (int32_t r = 1; r <= Coordinates(); ++r) StringGrid1->item(r, kInpColX)->setText(InpCoordText(0.0));
  fFilling = filling;
  ComputePosition(2);
  MarkModified();
}

// Climbs the parents to the nearest data form and returns its wizard; null when no data form hosts
// the window, and then no undo step is recorded.
TWizardForm* TInpAutoCoordForm::Wizard() const {
  for (QObject* p = parent(); p; p = p->parent())
    if (auto* host = dynamic_cast<TDataForm*>(p)) return host->fWizardForm;
  return nullptr;
}

void TInpAutoCoordForm::RecordUndo() {
  TWizardForm* wizard = Wizard();
  // While an undo is being carried out nothing is recorded, or undoing would add steps of its own.
  if (!fQWObject || !wizard || fQWObject->UnDoProcess) return;
  // one step: every joint as it stands before the change
  const int32_t before = fQWObject->UndoList.Count();
  wizard->AddModifyEvent(meList, fQWObject, nullptr);
  // If no record was added, the last item belongs to an earlier operation and must not be renamed
  // or given these joints.
  if (fQWObject->UndoList.Count() == before) return;
  TModifyItem* record = fQWObject->UndoList.Items(fQWObject->UndoList.Count() - 1);
  record->OperationName = GetResText(kMsgUndoCoordinates);
  for (int32_t i = 0; i < fQWObject->JointList.Count(); ++i)
    if (TBasicElement* j = fQWObject->JointList[i])
      if (std::unique_ptr<TBasicElement> copy = MakeElementCopy(j, j->fElOwner)) record->AddToList(meElement, copy.get(), nullptr);
}

void TInpAutoCoordForm::MarkModified() {
  if (!fQWObject) return;
  fQWObject->SetModified(true);
  if (TWizardForm* wizard = Wizard()) wizard->ObjectDataModified(true);
}

void TInpAutoCoordForm::SetDXValue(double Value) { SetCoordinateStep(ceDX, fDXValue, Value); }

void TInpAutoCoordForm::SetDAValue(double Value) { SetCoordinateStep(ceDA, fDAValue, Value); }

void TInpAutoCoordForm::SetConstraintsMode(bool Value) {
  fConstraintsMode = Value;
  if (fQWObject) fQWObject->ComputeConstraintsByDrag = Value;
  // setChecked would emit toggled; with signals blocked, setting the mode from code cannot start
  // ComputePosition or an undo step.
  const QSignalBlocker block(tbtnCloseChains);
  tbtnCloseChains->setChecked(Value);
}

}  // namespace qw
