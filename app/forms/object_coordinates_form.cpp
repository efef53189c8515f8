/*
 * The panel shows the coordinates and velocities of the run-time model as table rows and writes
 * the user's edits straight into the run's state. Three parallel lists (CoordinateIndicies,
 * SubsystemIndicies, CoordinateTypes) describe the rows: entry r - 1 belongs to table row r, as
 * row 0 is the title. SetQWProblem takes a model and SetQWObject builds the rows of it or of a
 * chosen subsystem; Value and Flag then turn a row into a pointer into the state. A change usually
 * passes through CloseChains when that mode is on, then RefreshCoordinates and Recompute. Code
 * that writes cells must set fFilling first, or the write is taken for a user's edit.
 */
#include "app/forms/object_coordinates_form.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/forms/coordinate_marks.h"
#include "app/forms/cad_animation_window.h"
#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "graphics/views/animation_window.h"
#include "input/forms/elem_list_form.h"
#include "integration/linear_analysis.h"
#include "integration/main_run_object.h"
#include "integration/run_values.h"
#include "integration/state_files.h"
#include "cad/cad_object.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/joints/joint_data_kinds.h"
#include "model/mbs_object.h"
#include "model/subsystems.h"
#include "modeltext/error_code_messages.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_joint.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_subsystem_base.h"
#include "simulation/sim_tree.h"

namespace qw {

namespace {

namespace fs = std::filesystem;
// Column 0 carries the row's label, subsystem index and coordinate index, as in "1.7".
constexpr int32_t kColFix = 1, kColMark = 2, kColX = 3, kColV = 4, kColComment = 5;
// CloseChains compares this with the sum of the two absolute constraint errors, and gives each
// attempt at most kChainIterations steps.
constexpr double kChainTolerance = 1e-9;
constexpr int32_t kChainIterations = 20;

// Twelve significant digits, so the text can be shorter than the stored double: 1/3 is shown as
// 0.333333333333.
QString CoordText(double v) { return QString::number(v, 'g', 12); }

// the kinds of a joint's d coordinates: a free joint's translations (0) and
// its Euler parameters (2 to 5) where the run-time record keeps them, else
// by the joint's transformations
std::vector<int32_t> JointCoordinateKinds(TJoint& joint, const TSimJoint& rec, int32_t d) {
  // The Euler branch needs an uncut joint of kind jkFict with at least 4 coordinates; the others
  // take their kinds from GeneralCoordinateKinds.
  const bool free = joint.Kind() == jkFict && !rec.sJointCut && d >= 4;
  if (!free) return GeneralCoordinateKinds(joint, d);
  std::vector<int32_t> kinds(static_cast<size_t>(d), 0);
  for (int32_t k = 1; k <= d; ++k) {
    // sCoorIndex + k is the 1-based index of coordinate k in the subsystem, so q counts from the
    // first Euler parameter. With sCoorIndex 6 and iEuler 9, k = 4 gives q = 0 and kind 2, k = 7
    // gives q = 3 and kind 5, while k = 1 to 3 give negative q and keep kind 0.
    const int32_t q = rec.sCoorIndex + k - rec.iEuler - 1;
    if (q >= 0 && q <= 3) kinds[static_cast<size_t>(k - 1)] = 2 + q;
  }
  return kinds;
}

// the comment of coordinate k of a joint: "1c", "2a", an Euler parameter "q0" to "q3"
std::string CoordinateComment(int32_t k, int32_t kind) {
  // The Euler name comes from the kind and not from k: kind 2 is "q0" and kind 5 is "q3", wherever
  // the coordinate stands in its joint.
  if (kind >= 2 && kind <= 5) return "q" + std::to_string(kind - 2);
  return std::to_string(k) + (kind == 1 ? "a" : "c");
}

// the comment of auxiliary variable i of an order (message 828)
std::string AuxiliaryComment(int32_t order, int32_t i) {
  // A message text without "%d" is used as it is; the order is then left out and just the number i
  // is added.
  std::string text = GetResText(828);
  const size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(order));
  return text + std::to_string(i);
}

}  // namespace

// Builds the widgets first, then connects them, and sets the modes and the model last:
// SetQWProblem fills the table and sets the step boxes, so everything it touches must exist by
// then.
TAutoCoordForm::TAutoCoordForm(QWidget* parent) : QWidget(parent) {
  setObjectName("AutoCoordForm");
  QVBoxLayout* layout = MakeCoordinatePanel(this, "PanelData", PanelData);
  auto* bar = new QToolBar(PanelData);
  bar->setObjectName("ToolBar");
  auto button = [bar](const char* name, const QString& text) { return CoordinateToolButton(bar, name, text); };
  tbtnPlus = button("tbtnPlus", "+");
  tbtnPoint = button("tbtnPoint", ".");
  tbtnMinus = button("tbtnMinus", "-");
  tbtnCloseChains = button("tbtnCloseChains", "<>");
  tbtnCloseChains->setCheckable(true);
  tbtnCoor0 = button("tbtnCoor0", "x=0");
  tbtnVeloc0 = button("tbtnVeloc0", "v=0");
  tbtnSteady = button("tbtnSteady", "=");
  tbtnRead = button("tbtnRead", "R");
  tbtnSave = button("tbtnSave", "S");
  // the equilibrium search: shown where the run-time model can find one (a
  // control on a tool bar hides with its action), enabled by SetQWProblem
  for (QAction* a : bar->actions())
    if (bar->widgetForAction(a) == tbtnSteady) a->setVisible(MainObject().CanSteady(OwnRunData()));
  tbtnSteady->setEnabled(false);
  layout->addWidget(bar);
  auto* chooser = new QHBoxLayout;
  PanelSubsystem = new QWidget(PanelData);
  PanelSubsystem->setObjectName("PanelSubsystem");
  auto* subsystem = new QHBoxLayout(PanelSubsystem);
  subsystem->setContentsMargins(0, 0, 0, 0);
  ceSubsystem = new QLineEdit(PanelSubsystem);
  ceSubsystem->setObjectName("ceSubsystem");
  ceSubsystem->setReadOnly(true);
  // a drop-down: a click or Enter opens the subsystem picker, nothing is typed
  ceSubsystem->installEventFilter(this);
  auto* btnSubsystem = new QToolButton(PanelSubsystem);
  btnSubsystem->setObjectName("btnSubsystem");
  btnSubsystem->setArrowType(Qt::DownArrow);
  subsystem->addWidget(ceSubsystem, 1);
  subsystem->addWidget(btnSubsystem);
  connect(btnSubsystem, &QToolButton::clicked, this, [this] { ceSubsystemButtonClick(); });
  chooser->addWidget(PanelSubsystem, 1);
  AddCoordinateStepBoxes(PanelData, chooser, ceDX, ceDA);
  layout->addLayout(chooser);
  // The table starts with its title row alone; SetQWObject adds the data rows from row 1 on.
  StringGrid1 = new QTableWidget(1, 6, PanelData);
  StringGrid1->setObjectName("StringGrid1");
  const int widths[6] = {40, 21, 19, 111, 121, 310};
  MakeCoordinateTitleRow(StringGrid1, widths, 6);
  StringGrid1->item(0, kColX)->setText(QString::fromStdString(GetResText(406)));
  StringGrid1->item(0, kColV)->setText(QString::fromStdString(GetResText(407)));
  StringGrid1->item(0, kColComment)->setText(QString::fromStdString(GetResText(408)));
  StringGrid1->item(0, kColFix)->setIcon(CoordinateMark(cmFixed));
  StringGrid1->item(0, kColMark)->setIcon(CoordinateMark(cmStep));
  StringGrid1->setIconSize(QSize(16, 16));
  SetRowHints(0, "");
  layout->addWidget(StringGrid1);
  StatusBar = new QStatusBar(PanelData);
  StatusBar->setObjectName("StatusBar");
  layout->addWidget(StatusBar);
  Timer1 = new QTimer(this);
  // The timer repeats the step while + or - is held down, about 33 times a second at the most.
  Timer1->setInterval(30);

  // an edited value is taken when the cell's editor commits it
  connect(StringGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // Qt sends itemChanged for writes by the program too; without the fFilling test each refresh
    // of a cell would come back here as an edit.
    if (fFilling || !item) return;
    AcceptCell(item->row(), item->column());
  });
  // a right click on the grid offers the zeroing commands
  puCoordinates = new QMenu(this);
  puCoordinates->setObjectName("puCoordinates");
  QAction* itCoordZero = puCoordinates->addAction(tbtnCoor0->text());
  itCoordZero->setObjectName("itCoordZero");
  QAction* itVelocZero = puCoordinates->addAction(tbtnVeloc0->text());
  itVelocZero->setObjectName("itVelocZero");
  connect(itCoordZero, &QAction::triggered, this, [this] { ZeroClick(1); });
  connect(itVelocZero, &QAction::triggered, this, [this] { ZeroClick(2); });
  miReadFixationFromSubsystem = puCoordinates->addAction(tr("Read the fixations of the subsystem"));
  miReadFixationFromSubsystem->setObjectName("miReadFixationFromSubsystem");
  miReadFixationFromSubsystem->setVisible(false);
  connect(miReadFixationFromSubsystem, &QAction::triggered, this, [this] { miReadFixationFromSubsystemClick(); });
  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (fReadOnly) return;
    // Decided at each opening of the menu, because the answer depends on the subsystem shown at
    // that moment.
    miReadFixationFromSubsystem->setVisible(SubsystemFixationOffered());
    puCoordinates->popup(StringGrid1->viewport()->mapToGlobal(p));
  });
  connect(StringGrid1, &QTableWidget::cellClicked, this, [this](int r, int c) { CellClicked(r, c); });
  // Mode 0 steps nothing: it closes the chains when that mode is on and redraws.
  connect(tbtnPoint, &QToolButton::clicked, this, [this] {
    ComputePosition(0);
    Timer1->stop();
  });
  // Pressing only chooses the direction (1 adds the step, 3 subtracts it) and starts the timer;
  // the step itself is made at the timeout, the first one 30 ms later.
  connect(tbtnPlus, &QToolButton::pressed, this, [this] {
    MouseEvent = 1;
    Timer1->start();
  });
  connect(tbtnMinus, &QToolButton::pressed, this, [this] {
    MouseEvent = 3;
    Timer1->start();
  });
  for (QToolButton* b : {tbtnPlus, tbtnMinus}) connect(b, &QToolButton::released, Timer1, &QTimer::stop);
  connect(Timer1, &QTimer::timeout, this, [this] {
    // A tick that arrives while CloseChains is working is dropped; otherwise it would step the
    // coordinates in the middle of the iteration.
    if (CalculationProcess) return;
    try {
      ComputePosition(MouseEvent);
    } catch (...) {
      // An exception must not leave a Qt slot through the event loop, so it ends here, and
      // stopping the timer keeps it from being raised again at every tick.
      Timer1->stop();
    }
  });
  connect(tbtnCloseChains, &QToolButton::toggled, this, [this](bool on) {
    if (on != fConstraintsMode) SetConstraintsMode(on);
  });
  connect(tbtnCoor0, &QToolButton::clicked, this, [this] { ZeroClick(1); });
  connect(tbtnVeloc0, &QToolButton::clicked, this, [this] { ZeroClick(2); });
  connect(tbtnSave, &QToolButton::clicked, this, [this] { SaveClick(); });
  connect(tbtnRead, &QToolButton::clicked, this, [this] { ReadClick(); });
  connect(tbtnSteady, &QToolButton::clicked, this, [this] { SteadyClick(); });
  connect(ceDX, &QDoubleSpinBox::valueChanged, this, [this](double v) { fDXValue = v; });
  connect(ceDA, &QDoubleSpinBox::valueChanged, this, [this](double v) { fDAValue = v; });

  // The handlers are already connected, so the step boxes and the fields behind them agree from
  // the start. The length step is not set here but in SetQWProblem, since it depends on the size
  // of the model.
  SetConstraintsMode(true);
  SetDAValue(0.1);
  setWindowTitle(QString::fromStdString(GetResText(1547)));
  // A simulation model of another class gives null, and the panel then opens with an empty table.
  SetQWProblem(dynamic_cast<TQWMBSObject*>(MainObject().SimModel));
}

TAutoCoordForm::~TAutoCoordForm() {
  // the picker shows the name tree: it goes first
  delete ElemListForm;
  ElemListForm = nullptr;
  FreeNameTree(SubsNameList);
  // the window goes with its panel: the views return to the general display
  SetAllAWindowsMode(amGeneral);
  // Called at the end of the destructor's body, when the picker is gone but the panel's own
  // members still exist.
  if (fOnCoordFormDestroy) fOnCoordFormDestroy(this);
}

// The state entry behind a cell: xss[1] for the velocity column, xss[0] for any other. If row 3
// has coordinate index 7, the result for kColX is the address of xss[0][6]. Null for the title
// row, a missing subsystem or an index past the vector, so callers must test it. The pointer leads
// into the run's own vector and should not be kept over a call that may replace the state.
double* TAutoCoordForm::Value(int32_t Row, int32_t Col) const {
  if (Row < 1 || Row > static_cast<int32_t>(CoordinateIndicies.size())) return nullptr;
  TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(SubsystemIndicies[static_cast<size_t>(Row - 1)]);
  const int32_t k = CoordinateIndicies[static_cast<size_t>(Row - 1)];
  if (!s || k < 1) return nullptr;
  TSimVector& v = s->xss[Col == kColV ? 1 : 0];
  return static_cast<size_t>(k) <= v.size() ? &v[static_cast<size_t>(k - 1)] : nullptr;
}

// The fixation flag of a row: 0 free, 1 fixed, 2 neither to be fixed nor stepped. The bound is
// fSizeCount and not the vector's size alone, so state variables beyond the coordinates give null;
// CellClicked and ShowMarks use that null to recognise such rows.
int32_t* TAutoCoordForm::Flag(int32_t Row) const {
  if (Row < 1 || Row > static_cast<int32_t>(CoordinateIndicies.size())) return nullptr;
  TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(SubsystemIndicies[static_cast<size_t>(Row - 1)]);
  const int32_t k = CoordinateIndicies[static_cast<size_t>(Row - 1)];
  if (!s || k < 1 || k > s->fSizeCount || static_cast<size_t>(k) > s->IndxG.size()) return nullptr;
  return &s->IndxG[static_cast<size_t>(k - 1)];
}

// Makes Model the panel's problem, with null allowed: the table is then emptied and the
// equilibrium button disabled. The fixation file is read only after the first fill.
void TAutoCoordForm::SetQWProblem(TQWMBSObject* Model) {
  fQWProblem = Model;
  const TSimSubsystem* first = OwnRunData().State.SubsystemAsSim(1);
  tbtnSteady->setEnabled(Model && first && first->lGenerationMethod != 1);
  // The picker shows SubsNameList, so it has to go before the tree is freed.
  delete ElemListForm;
  ElemListForm = nullptr;
  FreeNameTree(SubsNameList);
  if (Model) {
    // The length step starts at a tenth of the object's size: a model of size 2 is stepped by 0.2.
    SetDXValue(0.1 * Model->fObjectSize);
    ceSubsystem->setText(QString::fromStdString(Model->GetName()));
    SubsNameList = Model->GetSubsNameList(true);
  }
  // a model without subsystems has nothing to choose
  PanelSubsystem->setVisible(Model && Model->ElementCount(etSubsystem, false, false) > 0);
  SetQWObject(Model);
  // the object's fixations, when it keeps a file of them
  if (Model) {
    const std::string folder = ObjectFolder();
    // The current object's name goes before the model's own name, as it does in ObjectFolder, so
    // that folder and file name fit together.
    const std::string name = CurrentObjectName.empty() ? Model->GetName() : CurrentObjectName;
    const std::string fix = folder.empty() ? std::string() : folder + "/" + name + ".fix";
    if (!fix.empty() && fs::is_regular_file(fix)) {
      if (!ReadFixFile(OwnRunData(), fix)) AppMessageDlg(FormatOneString(GetResText(10281), fix), mtError, mbOK);
      // The table was filled before the flags were read, so it is built again to show them.
      SetQWObject(Model);
    }
  }
}

// Builds the three row lists and the table for one model, first the joints' coordinates and then,
// for the subsystem's own model, the remaining variables. The rows are made anew, so step marks,
// which live only in the cells, are lost with each call.
void TAutoCoordForm::SetQWObject(TQWMBSObject* Model) {
  fQWObject = Model;
  CoordinateTypes.clear();
  CoordinateIndicies.clear();
  SubsystemIndicies.clear();
  // The former value is put back at the end instead of false, so a call made inside another fill
  // does not switch the edits on too early.
  const bool filling = fFilling;
  fFilling = true;
  StringGrid1->setRowCount(1);
  if (!Model) {
    fFilling = filling;
    return;
  }
  // the chooser names the model from the top
  std::string full = Model->GetObjectFullName(Model, true);
  if (!full.empty() && full.back() == '.') full.pop_back();
  ceSubsystem->setText(QString::fromStdString(full));
  ceSubsystem->setToolTip(QString::fromStdString(GetResText(428) + ": " + full));
  // A model without a global index of its own is shown from subsystem 1.
  const int32_t si = Model->fSimGlobalIndex > 0 ? Model->fSimGlobalIndex : 1;
  TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(si);
  // an included model's rows are its joints only; the subsystem's own model lists its other variables too
  const bool owner = s && (s->Owner == Model || !s->Owner);
  std::vector<std::string> comments;
  // the coordinates of the joints, in model order
  for (int32_t j = 0; s && j < Model->JointList.Count(); ++j) {
    auto* joint = dynamic_cast<TJoint*>(Model->JointList[j]);
    if (!joint || joint->CanRemoveJoint()) continue;
    const TSimJoint* rec = nullptr;
    // Finds the run-time record of the joint by its pointer. A joint that has no record in this
    // subsystem gets no rows.
    for (int32_t r = 0; r < s->SimJointList.Count(); ++r)
      if (s->SimJointList.GetItem(r) && s->SimJointList.GetItem(r)->fJoint == joint) rec = s->SimJointList.GetItem(r);
    if (!rec) continue;
    const int32_t d = rec->fsNDOF;
    const std::vector<int32_t> kinds = JointCoordinateKinds(*joint, *rec, d);
    for (int32_t k = 1; k <= d; ++k) {
      // sCoorIndex is the number of coordinates before the joint's own, so k = 1 gives its first
      // 1-based index.
      CoordinateIndicies.push_back(rec->sCoorIndex + k);
      SubsystemIndicies.push_back(si);
      CoordinateTypes.push_back(kinds[static_cast<size_t>(k - 1)]);
      std::string c = joint->GetName() + " " + CoordinateComment(k, kinds[static_cast<size_t>(k - 1)]);
      if (joint->GetCutJoint()) c += "(cut)";
      comments.push_back(c);
    }
  }
  // Comparing the index alone is enough, because all rows of one fill belong to the same subsystem
  // si.
  auto listed = [this](int32_t k) {
    return std::find(CoordinateIndicies.begin(), CoordinateIndicies.end(), k) != CoordinateIndicies.end();
  };
  auto append = [&](int32_t k, const std::string& comment) {
    // Skipping listed indices lets the last loop below run over all variables and still add just
    // those that no joint or auxiliary group has taken.
    if (k < 1 || k > s->fVarCount || listed(k)) return;
    CoordinateIndicies.push_back(k);
    SubsystemIndicies.push_back(si);
    CoordinateTypes.push_back(0);
    comments.push_back(comment);
  };
  if (owner) {
    // the auxiliary variables at the end of the coordinates: plain, first and second order
    const int32_t a0 = s->fNAuxVariables, a1 = s->fNAuxVariables1, a2 = s->fNAuxVariables2;
    // The three groups lie one after another at the end of the coordinates. With fSizeCount 12 and
    // groups of 2, 1 and 1, first is 8: the plain variables are 9 and 10, the first-order one is
    // 11 and the second-order one is 12.
    const int32_t first = s->fSizeCount - (a0 + a1 + a2);
    for (int32_t i = 1; i <= a0; ++i) append(first + i, AuxiliaryComment(1, i));
    for (int32_t i = 1; i <= a1; ++i) append(first + a0 + i, AuxiliaryComment(1, i));
    for (int32_t i = 1; i <= a2; ++i) append(first + a0 + a1 + i, AuxiliaryComment(2, i));
    // the other state variables of the subsystem
    for (int32_t k = 1; k <= s->fVarCount; ++k) append(k, "?");
  }
  const int32_t n = static_cast<int32_t>(CoordinateIndicies.size());
  StringGrid1->setRowCount(n + 1);
  for (int32_t r = 1; r <= n; ++r) {
    for (int32_t c = 0; c < 6; ++c) {
      auto* item = new QTableWidgetItem;
      // Only the value and velocity cells can be edited; the fixation and step columns change
      // through CellClicked.
      item->setFlags(c == kColX || c == kColV ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                              : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      StringGrid1->setItem(r, c, item);
    }
    // the values are written at the start of a run only; later RefreshCoordinates writes them
    if (CurrentTime == 0.0) {
      StringGrid1->item(r, 0)->setText(QString::number(si) + "." + QString::number(CoordinateIndicies[static_cast<size_t>(r - 1)]));
      if (double* x = Value(r, kColX)) StringGrid1->item(r, kColX)->setText(CoordText(*x));
      if (double* v = Value(r, kColV)) StringGrid1->item(r, kColV)->setText(CoordText(*v));
      StringGrid1->item(r, kColComment)->setText(QString::fromStdString(comments[static_cast<size_t>(r - 1)]));
    }
    // The text is the mark's state, as CellClicked tests whether it is empty: a blank means fixed,
    // "-" not fixable, empty free. ShowMarks then adds the picture.
    if (int32_t* f = Flag(r)) StringGrid1->item(r, kColFix)->setText(*f == 1 ? " " : *f == 2 ? "-" : "");
    SetRowHints(r, comments[static_cast<size_t>(r - 1)]);
    ShowMarks(r);
  }
  fFilling = filling;
  SetReadOnly(fReadOnly);
}

// Copies the state into the value and velocity cells and leaves labels, comments and marks alone,
// so step marks survive it, unlike a new fill by SetQWObject.
void TAutoCoordForm::RefreshCoordinates() {
  const bool filling = fFilling;
  fFilling = true;
  for (int32_t r = 1; r < StringGrid1->rowCount(); ++r) {
    if (double* x = Value(r, kColX)) StringGrid1->item(r, kColX)->setText(CoordText(*x));
    if (double* v = Value(r, kColV)) StringGrid1->item(r, kColV)->setText(CoordText(*v));
  }
  fFilling = filling;
}

// Takes a committed cell into the state. False is returned only for text that is no number; cells
// of other columns, a read-only panel and rows without a value count as accepted.
bool TAutoCoordForm::AcceptCell(int32_t Row, int32_t Col) {
  if (fReadOnly || (Col != kColX && Col != kColV)) return true;
  double* target = Value(Row, Col);
  QTableWidgetItem* item = StringGrid1->item(Row, Col);
  if (!target || !item) return true;
  const std::string text = item->text().trimmed().toStdString();
  // an emptied cell sets the value to zero and nothing else
  if (text.empty()) {
    *target = 0.0;
    if (Col == kColX) Recompute();
    return true;
  }
  double value = 0.0;
  if (!TryStrToFloat(text, value)) {
    AppMessageDlg(FormatOneString(GetResText(411), text), mtError, mbOK);
    // The cell gets back the number still held in the state, written under fFilling so that the
    // correction is not taken for another edit.
    const bool filling = fFilling;
    fFilling = true;
    item->setText(CoordText(*target));
    fFilling = filling;
    StringGrid1->setCurrentCell(Row, Col);
    return false;
  }
  // Committing the number that is already there ends here: no chain closing, no redraw, and the
  // model is not marked as modified.
  if (!std::isnan(*target) && *target == value) return true;
  const double change = *target - value;
  *target = value;
  // Closing the chains may move other coordinates than the edited one, so the whole table is read
  // again afterwards.
  if (fConstraintsMode) CloseChains();
  RefreshCoordinates();
  StringGrid1->viewport()->update();
  // The listener hears only of coordinate changes above 1e-5: going from 2.0 to 2.1 is reported,
  // from 2.0 to 2.000001 is not. The positions are computed again in both cases.
  if (Col == kColX && fOnCoordinateChanged && std::fabs(change) > 1e-5) fOnCoordinateChanged(this);
  if (fQWProblem) fQWProblem->SetModified(true);
  if (Col == kColX) Recompute();
  return true;
}

// Toggles a fixation or a step mark. A fixation is kept twice, in the cell's text and in the run's
// flag, and both must change together; a step mark exists only as the cell's text.
void TAutoCoordForm::CellClicked(int32_t Row, int32_t Col) {
  if (fReadOnly || Row < 1 || (Col != kColFix && Col != kColMark)) return;
  QTableWidgetItem* item = StringGrid1->item(Row, Col);
  int32_t* flag = Flag(Row);
  if (!item) return;
  const bool filling = fFilling;
  fFilling = true;
  // a state variable beyond the coordinates is neither fixed nor stepped
  if (!flag) {
    if (StringGrid1->item(Row, kColMark)) StringGrid1->item(Row, kColMark)->setText("");
  } else if (item->text().isEmpty()) {
    // A flag of 2 is left as it is, so a click cannot turn a dependent Euler parameter into a
    // fixed or free one.
    if (Col == kColFix && *flag != 2) {
      item->setText(" ");
      *flag = 1;
    } else if (Col == kColMark) {
      item->setText(" ");
    }
  } else if (Col == kColFix && *flag != 2) {
    *flag = 0;
    item->setText("");
  } else if (Col == kColMark) {
    item->setText("");
  }
  fFilling = filling;
  ShowMarks(Row);
}

void TAutoCoordForm::SetRowHints(int32_t Row, const std::string& Comment) {
  // each column says what it holds; the comment column the row's coordinate
  static constexpr int32_t kHints[5] = {126, 127, 128, 97, 98};
  // The first five columns have fixed messages; the last one has message 99 in the title row and
  // the coordinate's own comment in the others.
  for (int32_t c = 0; c < 6; ++c)
    if (QTableWidgetItem* item = StringGrid1->item(Row, c))
      item->setToolTip(QString::fromStdString(c < 5 ? GetResText(kHints[c]) : Row == 0 ? GetResText(99) : Comment));
}

// Draws the icons from the flag and the mark's text. The title row is left out, because its icons
// are set once in the constructor.
void TAutoCoordForm::ShowMarks(int32_t Row) {
  QTableWidgetItem* fixed = StringGrid1->item(Row, kColFix);
  QTableWidgetItem* mark = StringGrid1->item(Row, kColMark);
  if (Row < 1 || !fixed || !mark) return;
  const int32_t* flag = Flag(Row);
  const bool filling = fFilling;
  fFilling = true;
  // a dependent Euler parameter and a state variable beyond the coordinates are neither fixed nor stepped
  const bool notFixable = !flag || *flag == 2;
  // A row that cannot be stepped also loses its mark text, since ComputePosition steps whatever
  // row has text in that cell.
  if (notFixable) mark->setText("");
  fixed->setIcon(notFixable ? CoordinateMark(cmNotFixable) : *flag == 1 ? CoordinateMark(cmFixed) : QIcon());
  mark->setIcon(mark->text().isEmpty() ? QIcon() : CoordinateMark(cmStep));
  fFilling = filling;
}

// Mode 1 adds the step to the marked rows, 3 subtracts it, 2 takes over the table without a step,
// and 0 leaves the table unread. The state is changed from the table only at time zero; later a
// call just closes the chains, if that is on, and refreshes the display.
void TAutoCoordForm::ComputePosition(int32_t Mode) {
  if (Mode != 0 && CurrentTime == 0.0) {
    for (int32_t r = 1; r < StringGrid1->rowCount(); ++r) {
      double* x = Value(r, kColX);
      double* v = Value(r, kColV);
      if (!x || !v) continue;
      double value = 0.0;
      // The step is added to the number shown in the cell; a text that is no number leaves the
      // state's own value as the starting point.
      if (TryStrToFloat(StringGrid1->item(r, kColX)->text().trimmed().toStdString(), value)) *x = value;
      const int32_t kind = CoordinateTypes[static_cast<size_t>(r - 1)];
      if (Mode != 2 && !StringGrid1->item(r, kColMark)->text().isEmpty() && kind >= 0) {
        // Translations use the length step and angles the angle step. An Euler parameter takes the
        // length step's size but at most 0.1: a step of 0.5 becomes 0.1, a step of 0.02 stays
        // 0.02.
        double step = kind == 0 ? fDXValue : kind == 1 ? fDAValue : std::min(std::fabs(fDXValue), 0.1);
        if (Mode == 3) step = -step;
        *x += step;
      }
      if (TryStrToFloat(StringGrid1->item(r, kColV)->text().trimmed().toStdString(), value)) *v = value;
    }
  }
  // The result is not needed: when a chain is not closed, CloseChains has already put the former
  // state back, and the refresh below shows it.
  if (fConstraintsMode) CloseChains();
  RefreshCoordinates();
  StringGrid1->viewport()->update();
  if (fOnCoordinateChanged) fOnCoordinateChanged(this);
  Recompute();
}

// Iterates on each tree until its constraint error is at most kChainTolerance. True means that all
// trees closed; a tree given up goes back to its state before the call. CalculationProcess and
// ConstraintLevels are changed for the duration, so each way out must reset both.
bool TAutoCoordForm::CloseChains() {
  TMainObject& M = MainObject();
  M.SetInitialConstraints();
  OwnRunData().State.UsePredictedState = false;
  CalculationProcess = true;
  const int32_t levels = OwnRunData().Values.ConstraintLevels;
  OwnRunData().Values.ConstraintLevels = 2;
  double previous = -1.0, e = 1.0;
  bool closed = true;
  for (auto& t : OwnRunData().Trees.SimTreeList) {
    if (!t) continue;
    TTreeInfo& tree = *t;
    // the state before the attempt, to go back to
    std::vector<std::pair<TSimGeneralSubsystem*, std::array<TSimVector, 2>>> saved;
    // Coordinates and velocities of all the tree's subsystems are copied once, ahead of the
    // attempts, so giving up after several retries still returns to the state before the first.
    for (int32_t isubs : tree.ISubsTree)
      if (TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(isubs)) saved.push_back({s, s->xss});
    auto restore = [&saved] {
      for (auto& [s, x] : saved) s->xss = x;
    };
    bool again = true;
    while (again) {
      again = false;
      OwnRunData().State.SimStatus = 0;
      int32_t increases = 0;
      // Paired with RemoveCutGearing: each attempt adds the gearing once, and both the error exit
      // and the normal end of the attempt remove it.
      tree.AddCutGearing(OwnRunData());
      M.ConstraintCalculationStart(OwnRunData());
      // Any value above the tolerance will do; it makes the loop run at least once, also after an
      // earlier tree that ended with a small error.
      e = 1.0;
      for (int32_t i = 1; i <= kChainIterations && e > kChainTolerance; ++i) {
        OwnRunData().Values.ConstraintError[0] = OwnRunData().Values.ConstraintError[1] = 0.0;
        MainRunObject().SatisfyConstraints(tree);
        // An error status ends the whole call, and the remaining trees are not tried. A chain that
        // merely fails to converge affects its own tree only.
        if (OwnRunData().State.SimStatus != 0) {
          ShowErrorByCode(OwnRunData().State.SimStatus, ProblemName(), 1);
          OwnRunData().State.SimStatus = 0;
          restore();
          tree.RemoveCutGearing(OwnRunData());
          Timer1->stop();
          CalculationProcess = false;
          OwnRunData().Values.ConstraintLevels = levels;
          M.RefreshPosition(OwnRunData(), true);
          return false;
        }
        e = std::fabs(OwnRunData().Values.ConstraintError[0]) + std::fabs(OwnRunData().Values.ConstraintError[1]);
        // The first step has no predecessor in this attempt; previous may still hold an error of
        // the tree or attempt before.
        if (i > 1) {
          if (e > previous) ++increases;
          // Three increases are tolerated, the fourth ends the attempt. Errors of 1, 2, 3, 4, 5
          // stop at the fifth step; the increases need not follow one another.
          if (increases > 3) break;
        }
        previous = e;
      }
      tree.RemoveCutGearing(OwnRunData());
      if (e <= kChainTolerance) break;
      // not closed: once more from here, or back to the state before
      if (ShowErrorByCode(20, ProblemName(), 3)) {
        again = true;
        continue;
      }
      restore();
      Timer1->stop();
      closed = false;
    }
  }
  CalculationProcess = false;
  OwnRunData().Values.ConstraintLevels = levels;
  M.ConstraintCalculationEnd(OwnRunData(), e <= kChainTolerance);
  M.RefreshPosition(OwnRunData(), true);
  return closed;
}

// Looks for an equilibrium through ComputeLinearModel. The integration method is changed for that
// call alone and put back before the simulation is started again.
void TAutoCoordForm::SteadyClick() {
  if (fReadOnly) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TRunData& run = OwnRunData();
  const int32_t method = run.State.IntegrationMethod;
  run.State.IntegrationMethod = 5;
  if (ComputeLinearModel(run, 1, false, false, false, false, nullptr, false, true, nullptr)) {
    RefreshCoordinates();
    if (OnRedraw) OnRedraw();
  }
  run.State.IntegrationMethod = method;
  MainObject().SimulationStarts(OwnRunData(), false);
  MainObject().RefreshPosition(OwnRunData(), true);
  // the fixations and dependent marks of the first tree are gone
  if (!run.Trees.SimTreeList.empty()) run.Trees.SimTreeList.front()->ClearCoordIndices(run, 0);
  QApplication::restoreOverrideCursor();
}

// Tag 1 zeroes the coordinates, any other the velocities, after a confirmation. The table is built
// again whatever the answer.
void TAutoCoordForm::ZeroClick(int32_t Tag) {
  if (fReadOnly) return;
  if (AppMessageDlg(GetResText(Tag == 1 ? 409 : 410), mtConfirmation, mbYes | mbCancel) == mrYes) {
    if (Tag == 1)
      MainObject().SetZeroCoordinates(OwnRunData());
    else
      MainObject().SetZeroVelocities(OwnRunData());
  }
  SetQWObject(fQWObject);
  Recompute();
}

void TAutoCoordForm::ceSubsystemButtonClick() {
  if (!SubsNameList || !PanelSubsystem->isVisible()) return;
  // The picker is made anew for each opening, so a second click replaces the open one.
  delete ElemListForm;
  ElemListForm = new TElemListFrm(this);
  ElemListForm->setObjectName("ElemListForm");
  ElemListForm->fOnSelectElement = [this](QTreeWidget*, bool& ShouldClose) {
    // a node of a model shows its coordinates; any other node leaves the picker open
    auto* model = dynamic_cast<TQWMBSObject*>(ElemListForm->SelectedElement());
    ShouldClose = model != nullptr;
    // Choosing the model already shown changes nothing, which also keeps its step marks.
    if (model && model != fQWObject) SetQWObject(model);
  };
  ElemListForm->FOnListFormDestroy = [this](TElemListFrm* Sender) {
    // The comparison keeps a call from an older picker from clearing the pointer to a newer one.
    if (ElemListForm == Sender) ElemListForm = nullptr;
  };
  ElemListForm->SetElemList(SubsNameList.get());
  ElemListForm->SelectElement(fQWObject);
  ElemListForm->PlaceUnderControl(PanelSubsystem);
  ElemListForm->show();
  ElemListForm->raise();
  ElemListForm->activateWindow();
}

// Makes the read-only line edit act as a drop-down. True means that the event is used up: mouse
// presses and nearly all keys stop here, while Tab and Backtab go on so that the focus can still
// leave the field.
bool TAutoCoordForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == ceSubsystem) {
    if (Event->type() == QEvent::MouseButtonPress) {
      ceSubsystemButtonClick();
      return true;
    }
    if (Event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(Event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) ceSubsystemButtonClick();
      // other keys are not typed into the chooser
      return key != Qt::Key_Tab && key != Qt::Key_Backtab;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

std::string TAutoCoordForm::ProblemName() const {
  return fQWProblem ? fQWProblem->GetName() : CurrentObjectName;
}

std::string TAutoCoordForm::ObjectFolder() const {
  // the folder of the model's files: the current object's, else the model file's
  if (!ObjectsFolder.empty() && !CurrentObjectName.empty()) return ObjectsFolder + "/" + CurrentObjectName;
  if (auto* cad = dynamic_cast<TQWCADObject*>(fQWProblem)) return fs::path(cad->GetModelFile()).parent_path().string();
  return std::string();
}

bool TAutoCoordForm::SubsystemFixationOffered() {
  // Index 1 is the top subsystem, whose fixations SetQWProblem reads; the command is for the
  // subsystems below it.
  return fQWObject && fQWObject->fSimGlobalIndex > 1 && fQWObject->FixationExists();
}

void TAutoCoordForm::miReadFixationFromSubsystemClick() {
  if (fReadOnly || !SubsystemFixationOffered()) return;
  // the file is named after the subsystem's parent name, in the folder of its model
  // (both names checked by FixationExists: plain names, no path)
  std::string base = fQWObject->GetName();
  if (auto* sub = dynamic_cast<TMBSSubsystem*>(fQWObject)) base = sub->ParentName;
  std::string path = fQWObject->fPath;
  // Outside Windows std::filesystem takes a backslash for an ordinary character, so the separators
  // are made uniform before the path is joined.
  std::replace(path.begin(), path.end(), '\\', '/');
  // With the path "lib\arms", the name "left" and the parent name "arm" the file is
  // "lib/arms/left/arm.fix".
  const std::string file = (fs::path(path) / fQWObject->GetName() / (base + ".fix")).string();
  if (!ReadSubsystemFixFile(OwnRunData(), file, fQWObject->fSimGlobalIndex))
    AppMessageDlg(FormatOneString(GetResText(10281), file), mtError, mbOK);
  SetQWObject(fQWObject);
}

void TAutoCoordForm::SaveClick() {
  if (fReadOnly) return;
  // A code of 0 means that the file was written; any other is shown as an error.
  const int32_t code = SaveInitialConditions(OwnRunData(), ObjectFolder(), "initial.xv", true);
  if (code != 0) ShowErrorByCode(code, "initial.xv", 1);
}

void TAutoCoordForm::ReadClick() {
  if (fReadOnly) return;
  LoadInitialConditions(OwnRunData(), ObjectFolder(), "", true, true);
  // Reading may change more than the numbers, so the rows are built again instead of refreshed.
  SetQWObject(fQWObject);
  OwnRunData().State.UsePredictedState = false;
  Recompute();
}

// The positions come first, since the callback and the animation windows draw from them.
void TAutoCoordForm::Recompute() {
  MainObject().RefreshPosition(OwnRunData(), true);
  if (OnRedraw) OnRedraw();
  for (TAnimationWindow* w : AnimationWindowList)
    if (w) w->update();
}

void TAutoCoordForm::SetReadOnly(bool Value) {
  fReadOnly = Value;
  StringGrid1->setEditTriggers(Value ? QAbstractItemView::NoEditTriggers
                                     : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                           QAbstractItemView::AnyKeyPressed);
  // The equilibrium button is not in this list, because SetQWProblem decides its state;
  // SteadyClick tests fReadOnly itself.
  for (QWidget* w : {static_cast<QWidget*>(tbtnPoint), static_cast<QWidget*>(tbtnCoor0),
                     static_cast<QWidget*>(tbtnVeloc0), static_cast<QWidget*>(tbtnRead),
                     static_cast<QWidget*>(tbtnSave), static_cast<QWidget*>(tbtnPlus),
                     static_cast<QWidget*>(tbtnMinus), static_cast<QWidget*>(tbtnCloseChains)})
    w->setEnabled(!Value);
}

void TAutoCoordForm::SetConstraintsMode(bool Value) {
  fConstraintsMode = Value;
  if (fQWProblem) fQWProblem->ComputeConstraintsByDrag = Value;
  // The button's toggled signal calls this method, so it is silenced while the button is brought
  // into line with the mode.
  const QSignalBlocker block(tbtnCloseChains);
  tbtnCloseChains->setChecked(Value);
}

// The box's own handler writes fDXValue as well, so a typed step and one set by the program end in
// the same field.
void TAutoCoordForm::SetDXValue(double Value) { SetCoordinateStep(ceDX, fDXValue, Value); }

void TAutoCoordForm::SetDAValue(double Value) { SetCoordinateStep(ceDA, fDAValue, Value); }

}  // namespace qw
