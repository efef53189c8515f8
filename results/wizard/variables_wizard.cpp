/*
 * Lets the user compose output variables on tabbed pages and collects them in a container from
 * which they can be dragged. Each variable kind has one working descriptor in VarInfoArray, and
 * the controls of a page write straight into it. pcDataChange derives the active kind from the
 * shown page and refills the element panel, ElementSelected stores the numbers of the chosen
 * element, and FollowStandardTexts renews the identifier and comment. AddBtnClick checks the
 * descriptor and copies it into a new container item. The descriptors must exist before the pages
 * are built, because the radio groups read their start values from them.
 */
#include "results/wizard/variables_wizard.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "foundation/forms/qw_edit.h"
#include "foundation/forms/qw_list_view.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/elem_list_form.h"
#include "input/forms/window_list.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/contacts/contact.h"
#include "model/forces/sfrc_element.h"
#include "model/identifiers.h"
#include "model/joints/joint.h"
#include "model/model_core.h"
#include "model/formula_lists.h"
#include "model/mbs_object.h"
#include "model/two_body_element.h"
#include "results/forms/expr_grid.h"
#include "results/forms/var_list_form.h"
#include "results/graphs/custom_variable.h"
#include "results/graphs/graph_var.h"
#include "results/graphs/standard_var_events.h"
#include "results/operation_list.h"
#include "results/standard_variables.h"
#include "results/variable_info.h"
#include "results/variable_list.h"
#include "simulation/ext_library.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/service_functions.h"
#include "simulation/sim_joint.h"
#include "simulation/sim_subsystem.h"

namespace qw {

namespace {

// the container of the wizard: its drags tell the wizard when they start and end
class TWizardContainer : public TQWListView {
 public:
  // The callbacks bracket a drag: the wizard uses the first to note whether the drag is a move and
  // the second to take the moved items out of the container.
  TWizardContainer(QWidget* parent, std::function<void()> started, std::function<void()> ended)
      : TQWListView(parent), fStarted(std::move(started)), fEnded(std::move(ended)) {}

 protected:
  void startDrag(Qt::DropActions supportedActions) override {
    // a drag with nothing selected does not start
    if (selectedItems().isEmpty()) return;
    if (fStarted) fStarted();
    // fEnded runs only after the base call has returned, so the items are still in the container,
    // and selected, while the base class handles the drag.
    TQWListView::startDrag(supportedActions);
    if (fEnded) fEnded();
  }

 private:
  std::function<void()> fStarted, fEnded;
};

}  // namespace

namespace {

// the model opened for simulation (the model of its first subsystem); null when none
TQWMBSObject* WizardModel() {
  // Subsystem numbers start at 1, so an empty run is caught by the count before
  // GeneralSubsystem(1) is asked for. The constructor keeps the result in fModel, which may
  // therefore be null.
  TSimGeneralSubsystem* g = OwnRunData().State.SubsystemCount() > 0 ? OwnRunData().State.GeneralSubsystem(1) : nullptr;
  return g ? g->Owner : nullptr;
}

// the subsystem number of an element's model (1 for a model that is not one)
int32_t SubsystemOf(const TBasicElement* e) {
  // A null element, a null owner and an index of 0 or below all lead to 1; an index of 3 stays 3.
  const int32_t i = e && e->fElOwner ? e->fElOwner->fSimGlobalIndex : 0;
  return i > 0 ? i : 1;
}

// the full name of an element in its model, below the top model
std::string FullNameOf(TQWMBSObject* m, TBasicElement* e) {
  std::string name;
  // A null model or element gives an empty name.
  if (m && e) m->GetElementFullName(e, false, name);
  return name;
}

// characters below code 32 are dropped from the texts of the two edits
std::string Printable(const QString& text) {
  std::string s = text.toStdString();
  std::string r;
  // The test is made on the unsigned byte, because char may be signed: the bytes of UTF-8 letters,
  // 128 and up, would otherwise count as negative and be dropped. A tab (9) or a line break (10)
  // goes, a space (32) stays.
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 32) r += c;
  return r;
}

// The position in this list is the number stored in v_component: 0 to 2 for the axes, 3 for the
// magnitude, 4 for the whole vector. AddBtnClick tests for 4, and several pages append their own
// entries behind these, so the order must not change.
const QStringList kComponents = {"X", "Y", "Z", "|V|", "V"};

}  // namespace

// The steps build on each other: descriptors, pages, texts and container, expression editor,
// default elements, element panel, and the page-change signals after that. Connecting those
// signals earlier would let removeTab or setCurrentWidget start pcDataChange while
// MainElemListForm and BodyListForm do not exist yet.
TVChoiceFrm::TVChoiceFrm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("VChoiceFrm");
  setWindowTitle(QString::fromStdString(GetResText(kMsgWizardCaption)));
  fModel = WizardModel();
  // The array index is the variable kind. The descriptors live as long as the window, so each page
  // keeps its choices while another one is shown.
  for (int32_t k = 0; k < kVarKinds; ++k) {
    VarInfoArray[static_cast<size_t>(k)] = std::make_unique<TVariableInfo>();
    VarInfoArray[static_cast<size_t>(k)]->v_type = k;
  }
  // The flags of kind 19 are addressed by position: the check boxes write entries 0 to 2 and
  // AddBtnClick reads them, so the entries must exist from the start.
  VarInfoArray[19]->v_SetOfConditions.assign(5, 0);
  // Agrees with CheckBox2, which is checked before its toggled signal is connected and so does not
  // write this value itself.
  VarInfoArray[10]->v_loctype_adv = 1;

  auto* lay = new QVBoxLayout(this);
  auto* split = new QSplitter(Qt::Horizontal, this);
  lay->addWidget(split, 1);
  PanelForList = new QWidget(split);
  PanelForList->setObjectName("PanelForList");
  auto* pl = new QVBoxLayout(PanelForList);
  pl->setContentsMargins(0, 0, 0, 0);
  pcData = new QTabWidget(split);
  pcData->setObjectName("pcData");
  split->setStretchFactor(1, 1);

  // ---- the pages ----
  tsCoord = NewPage("tsCoord", tr("Coordinates"), 0);
  edCoorVars = new QLineEdit(tsCoord);
  edCoorVars->setObjectName("edCoorVars");
  edCoorVars->setReadOnly(true);
  tsCoord->layout()->addWidget(edCoorVars);
  Radio(tsCoord, "DerTG", {tr("Coordinate"), tr("Velocity"), tr("Acceleration")}, 0, &TVariableInfo::v_loctype);

  tsReactions = NewPage("tsReactions", tr("Reactions"), 2);
  edReacVars = new QLineEdit(tsReactions);
  edReacVars->setObjectName("edReacVars");
  edReacVars->setReadOnly(true);
  tsReactions->layout()->addWidget(edReacVars);
  Radio(tsReactions, "RRadioGroup1", {tr("Force"), tr("Moment")}, 2, &TVariableInfo::v_loctype);
  Radio(tsReactions, "RRadioGroup2", kComponents, 2, &TVariableInfo::v_component);
  RBdRefEdit = BodyEdit(tsReactions, "RBdRefEdit", 2, &TVariableInfo::v_bdref, &TVariableInfo::v_isubsref);
  ActsOn(tsReactions, "cbRFrcAddonBody", 2);

  tsUvars = NewPage("tsUvars", tr("User variables"), 4);
  pcUserVars = new QTabWidget(tsUvars);
  pcUserVars->setObjectName("pcUserVars");
  tsUvars->layout()->addWidget(pcUserVars);
  tsUserVars = NewPage("tsUserVars", tr("Variables"), 4, pcUserVars);
  seUserVars = new QSpinBox(tsUserVars);
  seUserVars->setObjectName("seUserVars");
  seUserVars->setRange(-100000, 100000);
  seUserVars->setValue(1);
  tsUserVars->layout()->addWidget(seUserVars);
  tsUserVars->layout()->addWidget(new QLabel(
      tr("1997: kinetic plus potential energy of gravity; 1998: kinetic energy; 1999: friction work"), tsUserVars));
  // An index of more than 2001 in size, of either sign, is refused. Entering 2500 shows the
  // message, then setValue(1) runs this handler again with 1, which is accepted and stored.
  connect(seUserVars, &QSpinBox::valueChanged, this, [this](int v) {
    if (std::abs(v) > 2001) {
      AppMessageDlg(GetResText(kMsgUserIndex), mtError, mbOK);
      seUserVars->setValue(1);
      VarInfoArray[4]->v_nr = 1;
      return;
    }
    VarInfoArray[4]->v_nr = v;
  });
  tsUserVectors = ElementPage(pcUserVars, "tsUserVectors", tr("Vectors"), 18, "edVectorName", edVectorName);

  tsExpression = NewPage("tsExpression", tr("Expression"), 5);
  ExprPanel = new QWidget(tsExpression);
  ExprPanel->setObjectName("ExprPanel");
  // The layout is needed further down, where the operations palette is added through
  // ExprPanel->layout().
  new QVBoxLayout(ExprPanel);
  tsExpression->layout()->addWidget(ExprPanel);
  ExprStatusBar = new QStatusBar(tsExpression);
  ExprStatusBar->setObjectName("ExprStatusBar");
  tsExpression->layout()->addWidget(ExprStatusBar);

  tsAFrc = ElementPage(pcData, "tsAFrc", tr("T-forces"), 7, "edAfrcVars", edAfrcVars);
  Radio(tsAFrc, "RGAFrc1", {tr("Force"), tr("Moment")}, 7, &TVariableInfo::v_loctype);
  Radio(tsAFrc, "RGAFrc2", kComponents, 7, &TVariableInfo::v_component);
  AFrcBdRefEdit = BodyEdit(tsAFrc, "AFrcBdRefEdit", 7, &TVariableInfo::v_bdref, &TVariableInfo::v_isubsref);
  ActsOn(tsAFrc, "cbAFrcAddonBody", 7);

  tsBFrc = NewPage("tsBFrc", tr("Bipolar forces"), 8);
  edBfrcVars = new QLineEdit(tsBFrc);
  edBfrcVars->setObjectName("edBfrcVars");
  edBfrcVars->setReadOnly(true);
  tsBFrc->layout()->addWidget(edBfrcVars);
  Radio(tsBFrc, "RGBFrc", kComponents + QStringList{"L", "VL"}, 8, &TVariableInfo::v_component);
  ceFrcBDRef = BodyEdit(tsBFrc, "ceFrcBDRef", 8, &TVariableInfo::v_bdref, &TVariableInfo::v_isubsref);
  ActsOn(tsBFrc, "cbBFrcAddonBody", 8);

  tsLFrc = ElementPage(pcData, "tsLFrc", tr("Linear forces"), 9, "edLFrcVars", edLFrcVars);
  grLfrcType = Radio(tsLFrc, "grLfrcType", {tr("Force"), tr("Moment"), "dR(V)", "dPI(Omega)"}, 9,
                     &TVariableInfo::v_loctype);
  RGLFrc1 = Radio(tsLFrc, "RGLFrc1", kComponents + QStringList{QString::fromStdString(GetResText(808))}, 9,
                  &TVariableInfo::v_component);
  LFrcBdRefEdit = BodyEdit(tsLFrc, "LFrcBdRefEdit", 9, &TVariableInfo::v_bdref, &TVariableInfo::v_isubsref);
  ActsOn(tsLFrc, "cbLFrcActsOnBody", 9);
  // Radio has already connected the handler that stores the type; this second one only fits the
  // other controls to it.
  if (auto* g = grLfrcType->findChild<QButtonGroup*>())
    connect(g, &QButtonGroup::idClicked, this, [this](int id) {
      // force and moment act on a body and have six components; the deflections four
      const bool force = id < 2;
      cbActsOnArray[9]->setVisible(force);
      auto* c = RGLFrc1->findChild<QButtonGroup*>();
      for (int i = 4; i < 6; ++i) c->button(i)->setVisible(force);
      // A hidden button must not stay the chosen one. With component 5 checked, a change to a
      // deflection checks button 2 and writes 2; the field is written by hand because setChecked
      // does not emit idClicked.
      if (!force && (c->checkedId() < 0 || c->checkedId() >= 4)) {
        c->button(2)->setChecked(true);
        VarInfoArray[9]->v_component = 2;
      }
    });

  tsRelAngularVar = NewPage("tsRelAngularVar", tr("Angular variables"), 10);
  edAngVars = new QLineEdit(tsRelAngularVar);
  edAngVars->setObjectName("edAngVars");
  edAngVars->setReadOnly(true);
  tsRelAngularVar->layout()->addWidget(edAngVars);
  QGroupBox* angType = Radio(tsRelAngularVar, "AngVTypeGroup",
                             {tr("Rotation vector"), tr("Angular velocity"), tr("Angular acceleration")}, 10,
                             &TVariableInfo::v_loctype);
  Radio(tsRelAngularVar, "AngVCompGroup", kComponents, 10, &TVariableInfo::v_component);
  CheckBox2 = new QCheckBox(tr("Orientation at zero coordinates"), tsRelAngularVar);
  CheckBox2->setObjectName("CheckBox2");
  CheckBox2->setChecked(true);
  tsRelAngularVar->layout()->addWidget(CheckBox2);
  connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) { VarInfoArray[10]->v_loctype_adv = on ? 1 : 0; });
  // The option belongs to the rotation vector, id 0, and is hidden for the other two types. The
  // stored flag keeps its value while the box is hidden.
  if (auto* g = angType->findChild<QButtonGroup*>())
    connect(g, &QButtonGroup::idClicked, this, [this](int id) { CheckBox2->setVisible(id == 0); });
  AngVBdRefEdit = BodyEdit(tsRelAngularVar, "AngVBdRefEdit", 10, &TVariableInfo::v_bdref, &TVariableInfo::v_isubsref);
  AngVBd2Edit = BodyEdit(tsRelAngularVar, "AngVBd2Edit", 10, &TVariableInfo::v_body2, &TVariableInfo::v_isubs2);

  tsRelLinVar = NewPage("tsRelLinVar", tr("Linear variables"), 11);
  edLinVars = new QLineEdit(tsRelLinVar);
  edLinVars->setObjectName("edLinVars");
  edLinVars->setReadOnly(true);
  tsRelLinVar->layout()->addWidget(edLinVars);
  QGroupBox* linType = Radio(tsRelLinVar, "RLinVarRG1", {"r", "v", "a", "r12", "v12", "a12"}, 11,
                             &TVariableInfo::v_loctype);
  Radio(tsRelLinVar, "RLinVarRG2", kComponents, 11, &TVariableInfo::v_component);
  {
    auto* row = new QWidget(tsRelLinVar);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    // Each edit writes one coordinate, numbered from 1, of the point v_ro; the three edits in
    // gbBody2 write v_ro2 in the same way.
    RxCalcEdit = PointEdit(row, "RxCalcEdit", 11, false, 1);
    RyCalcEdit = PointEdit(row, "RyCalcEdit", 11, false, 2);
    RzCalcEdit = PointEdit(row, "RzCalcEdit", 11, false, 3);
    tsRelLinVar->layout()->addWidget(row);
  }
  RLinBdRefEdit = BodyEdit(tsRelLinVar, "RLinBdRefEdit", 11, &TVariableInfo::v_bdref, &TVariableInfo::v_isubsref);
  gbBody2 = new QGroupBox(tr("Second body"), tsRelLinVar);
  gbBody2->setObjectName("gbBody2");
  new QVBoxLayout(gbBody2);
  RLinBd2Edit = BodyEdit(gbBody2, "RLinBd2Edit", 11, &TVariableInfo::v_body2, &TVariableInfo::v_isubs2);
  {
    auto* row = new QWidget(gbBody2);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    R2xCalcEdit = PointEdit(row, "R2xCalcEdit", 11, true, 1);
    R2yCalcEdit = PointEdit(row, "R2yCalcEdit", 11, true, 2);
    R2zCalcEdit = PointEdit(row, "R2zCalcEdit", 11, true, 3);
    gbBody2->layout()->addWidget(row);
  }
  tsRelLinVar->layout()->addWidget(gbBody2);
  gbBody2->hide();
  // The types r12, v12 and a12, ids 3 to 5, need a second body. Going back to ids 0 to 2 clears it
  // in the descriptor, so that a choice made in the now hidden box does not end up in the
  // variable.
  if (auto* g = linType->findChild<QButtonGroup*>())
    connect(g, &QButtonGroup::idClicked, this, [this](int id) {
      gbBody2->setVisible(id >= 3);
      if (id < 3) {
        VarInfoArray[11]->v_body2 = 0;
        VarInfoArray[11]->Body2Name.clear();
      }
    });

  tsIdentifiers = ElementPage(pcData, "tsIdentifiers", tr("Identifiers"), 14, "edIdentVars", edIdentVars);

  tsGearing = ElementPage(pcData, "tsGearing", tr("Special forces"), 15, "edGearVars", edGearVars);
  edSFrcType = new QLineEdit(tsGearing);
  edSFrcType->setObjectName("edSFrcType");
  edSFrcType->setReadOnly(true);
  tsGearing->layout()->addWidget(edSFrcType);
  // This group and rgSFRCType write the same field, v_loctype of kind 15. ShowSpecialForceKind
  // shows at most one of them, depending on the special force, and also fills in the two empty
  // captions.
  gbSFrcLocalType = Radio(tsGearing, "gbSFrcLocalType", {"", "", "W", "A"}, 15, &TVariableInfo::v_loctype);
  rgSFRCType = Radio(tsGearing, "rgSFRCType", {tr("Force"), tr("Moment")}, 15, &TVariableInfo::v_loctype);
  rgSfrcComponent = Radio(tsGearing, "rgSfrcComponent",
                          kComponents + QStringList{QString::fromStdString(GetResText(808))}, 15,
                          &TVariableInfo::v_component);
  ceGearBDRef = BodyEdit(tsGearing, "ceGearBDRef", 15, &TVariableInfo::v_bdref, &TVariableInfo::v_isubsref);
  ActsOn(tsGearing, "cbGearActsOnBody", 15);

  tsContactForce = NewPage("tsContactForce", tr("Contact forces"), 16);
  pcCFRC = new QTabWidget(tsContactForce);
  pcCFRC->setObjectName("pcCFRC");
  tsContactForce->layout()->addWidget(pcCFRC);
  tsBodyContact = ElementPage(pcCFRC, "tsBodyContact", tr("Bodies"), 16, "edCBodyVars", edCBodyVars);
  rgContactVariable = Radio(tsBodyContact, "rgContactVariable",
                            {tr("Vectors of the contact forces"), tr("Principal vector"), tr("Principal moment")}, 16,
                            &TVariableInfo::v_loctype);
  rgCForceActsOn = Radio(tsBodyContact, "rgCForceActsOn",
                         {tr("Acting on the chosen body"), tr("Acting on body 2")}, 16, &TVariableInfo::v_loctype_adv);
  ceContBody2 = BodyEdit(tsBodyContact, "ceContBody2", 16, &TVariableInfo::v_body2, &TVariableInfo::v_isubs2);
  tsCSingleFrc = ElementPage(pcCFRC, "tsCSingleFrc", tr("Single forces"), 17, "edCSingleVars", edCSingleVars);
  rgCSingleFrcType = Radio(tsCSingleFrc, "rgCSingleFrcType", {tr("Principal vector"), tr("Single force")}, 17,
                           &TVariableInfo::v_loctype);
  lbCFrcIndex = new QLabel(tr("Number of the single force"), tsCSingleFrc);
  lbCFrcIndex->setObjectName("lbCFrcIndex");
  tsCSingleFrc->layout()->addWidget(lbCFrcIndex);
  cbCFrcIndex = new QComboBox(tsCSingleFrc);
  cbCFrcIndex->setObjectName("cbCFrcIndex");
  tsCSingleFrc->layout()->addWidget(cbCFrcIndex);
  // Rows of the box count from 0 and forces from 1: row 2, which shows 3, stores 3.
  connect(cbCFrcIndex, &QComboBox::activated, this, [this](int i) { VarInfoArray[17]->v_index = i + 1; });
  rgCFrcType = Radio(tsCSingleFrc, "rgCFrcType", {"R", "N", "Ffr", "D", "W", "A"}, 17, &TVariableInfo::v_loctype_adv);
  lbCFrcActsOnBody = new QLabel(tr("Acting on"), tsCSingleFrc);
  lbCFrcActsOnBody->setObjectName("lbCFrcActsOnBody");
  tsCSingleFrc->layout()->addWidget(lbCFrcActsOnBody);
  ActsOn(tsCSingleFrc, "cbCFrcActsOnBody", 17);
  // the components and the reference body, for both sub-pages
  panelCFrcSingleData = new QWidget(tsContactForce);
  panelCFrcSingleData->setObjectName("panelCFrcSingleData");
  new QVBoxLayout(panelCFrcSingleData);
  tsContactForce->layout()->addWidget(panelCFrcSingleData);
  // One component group and one reference body serve both contact kinds. Radio ties the group to
  // kind 16 and the extra handler copies the id to kind 17; PickBody does the same for the
  // reference body.
  rgCFrcComponent = Radio(panelCFrcSingleData, "rgCFrcComponent", kComponents, 16, &TVariableInfo::v_component);
  if (auto* g = rgCFrcComponent->findChild<QButtonGroup*>())
    connect(g, &QButtonGroup::idClicked, this, [this](int id) { VarInfoArray[17]->v_component = id; });
  ceCFrcBodyRef = BodyEdit(panelCFrcSingleData, "ceCFrcBodyRef", 16, &TVariableInfo::v_bdref,
                           &TVariableInfo::v_isubsref);
  // Qt calls slots in the order they were connected, so Radio's handler has already stored the new
  // v_loctype when pcSubPageChange reads it. The same holds for ContactChosen below.
  if (auto* g = rgContactVariable->findChild<QButtonGroup*>())
    connect(g, &QButtonGroup::idClicked, this, [this](int) { pcSubPageChange(); });
  if (auto* g = rgCSingleFrcType->findChild<QButtonGroup*>())
    connect(g, &QButtonGroup::idClicked, this, [this](int) { ContactChosen(); });

  tsVectorBlocks = NewPage("tsVectorBlocks", tr("All forces"), 19);
  chkApplied = new QCheckBox(tr("Applied forces"), tsVectorBlocks);
  chkApplied->setObjectName("chkApplied");
  chkReaction = new QCheckBox(tr("Reactions"), tsVectorBlocks);
  chkReaction->setObjectName("chkReaction");
  chkInertia = new QCheckBox(tr("Inertia forces"), tsVectorBlocks);
  chkInertia->setObjectName("chkInertia");
  for (int i = 0; i < 3; ++i) {
    QCheckBox* c = i == 0 ? chkApplied : i == 1 ? chkReaction : chkInertia;
    tsVectorBlocks->layout()->addWidget(c);
    // i is captured by value, so each box keeps its own position: applied forces 0, reactions 1,
    // inertia forces 2.
    connect(c, &QCheckBox::toggled, this, [this, i](bool on) {
      VarInfoArray[19]->v_SetOfConditions[static_cast<size_t>(i)] = on ? 1 : 0;
    });
  }
  rgAllFrcActOn = Radio(tsVectorBlocks, "rgAllFrcActOn",
                        {tr("Forces acting on the chosen bodies"), tr("Forces exerted by the chosen bodies")}, 19,
                        &TVariableInfo::v_loctype);

  tsJFrc = NewPage("tsJFrc", tr("Joint forces"), 21);
  edJFrc = new QLineEdit(tsJFrc);
  edJFrc->setObjectName("edJFrc");
  edJFrc->setReadOnly(true);
  tsJFrc->layout()->addWidget(edJFrc);
  Radio(tsJFrc, "rgJFrcType", {tr("Force"), tr("Moment")}, 21, &TVariableInfo::v_loctype);
  Radio(tsJFrc, "rgJFrcComponent", kComponents, 21, &TVariableInfo::v_component);
  ceJFrcBdRef = BodyEdit(tsJFrc, "ceJFrcBdRef", 21, &TVariableInfo::v_bdref, &TVariableInfo::v_isubsref);
  ActsOn(tsJFrc, "cbJFrcActsOnBody", 21);

  pcSensors = ElementPage(pcData, "pcSensors", tr("Sensors"), 26, "edSensorName", edSensorName);
  {
    auto* row = new QWidget(pcSensors);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    // The pairs hold the addresses of the member pointers, so the loop both creates the four edits
    // and stores them in their members.
    for (auto [edit, name] : {std::pair{&edSensorBody, "edSensorBody"}, std::pair{&edSensorX, "edSensorX"},
                              std::pair{&edSensorY, "edSensorY"}, std::pair{&edSensorZ, "edSensorZ"}}) {
      *edit = new QLineEdit(row);
      (*edit)->setObjectName(name);
      (*edit)->setReadOnly(true);
      h->addWidget(*edit);
    }
    pcSensors->layout()->addWidget(row);
  }
  Radio(pcSensors, "edSensorType", {"r", "v", "a"}, 26, &TVariableInfo::v_loctype);
  Radio(pcSensors, "edSensorComponent", kComponents, 26, &TVariableInfo::v_component);
  edSensorSC = BodyEdit(pcSensors, "edSensorSC", 26, &TVariableInfo::v_bdref, &TVariableInfo::v_isubsref);

  tsBearing = ElementPage(pcData, "tsBearing", tr("Bearings"), 27, "EdBearingName", EdBearingName);
  RadioGroup1 = Radio(tsBearing, "RadioGroup1", {tr("Outer ring"), tr("Inner ring")}, 27, &TVariableInfo::v_loctype);

  tsExternalLibraries = ElementPage(pcData, "tsExternalLibraries", tr("External libraries"), 28, "edExtLibInOut",
                                    edExtLibInOut);

  tsSTrq = ElementPage(pcData, "tsSTrq", tr("Scalar torques"), 32, "edSTrqVars", edSTrqVars);
  Radio(tsSTrq, "RGSTrq", kComponents + QStringList{"L", "VL"}, 32, &TVariableInfo::v_component);
  ceSTrqBDRef = BodyEdit(tsSTrq, "ceSTrqBDRef", 32, &TVariableInfo::v_bdref, &TVariableInfo::v_isubsref);
  ActsOn(tsSTrq, "cbSTrqActsOn", 32);

  tsVariables = ElementPage(pcData, "tsVariables", tr("Variables"), 33, "edVariables", edVariables);

  tsSolverVariable = NewPage("tsSolverVariable", tr("Integrator"), 34);
  {
    const QStringList items = {tr("Fraction of real time"),
                               tr("Computations per animation step"),
                               tr("Total number of computations"),
                               tr("Computing time of one animation step (ms)"),
                               tr("Computing time of one integration step (ms)"),
                               tr("Integration step (ms)"),
                               tr("Time to solve the system of equations (ms)"),
                               tr("Time to compute all forces (ms)"),
                               tr("Time to compute kinematics (ms)"),
                               tr("Time to compute the Jacobian matrix (ms)"),
                               tr("Time to compute the 3D contact forces (ms)")};
    // The function returns a reference to a list kept elsewhere, and the texts are appended to
    // that list itself. A later wizard finds the eleven entries already there and adds none.
    std::vector<std::string>& names = SolverQuantityComments();
    if (names.size() < static_cast<size_t>(items.size()))
      for (const QString& s : items) names.push_back(s.toStdString());
    // v_nr counts from 1 and the buttons from 0, hence the offset 1 in the call below: v_nr 1
    // checks button 0, and a click on button 4 stores 5. The value is set first because Radio
    // reads it to check a button.
    VarInfoArray[34]->v_nr = 1;
    Radio(tsSolverVariable, "rgSolverVariable", items, 34, &TVariableInfo::v_nr, 1);
  }

  // ---- identifier, comment, the buttons and the container ----
  auto* edits = new QFormLayout;
  VIdentEdit = new TQwEdit(this);
  VIdentEdit->setObjectName("VIdentEdit");
  VIdentEdit->SetButtonHint(QString::fromStdString(GetResText(kMsgStdIdentHint)));
  CommentEdit = new TQwEdit(this);
  CommentEdit->setObjectName("CommentEdit");
  CommentEdit->SetButtonHint(QString::fromStdString(GetResText(kMsgStdCommentHint)));
  edits->addRow(tr("Identifier"), VIdentEdit);
  edits->addRow(tr("Comment"), CommentEdit);
  lay->addLayout(edits);
  // Replaces whatever the edit holds with the standard name. By noting it in fShownIdent the text
  // counts as a standard one again and follows later choices, even if the user had typed something
  // else before. The comment's button works alike.
  VIdentEdit->OnButtonClick = [this](TQwEdit*) {
    Page().SetNames();
    StandardVariableName(fActiveVarType, Page(), Page().v_ident);
    VIdentEdit->setText(QString::fromStdString(Page().v_ident));
    fShownIdent = VIdentEdit->text();
  };
  CommentEdit->OnButtonClick = [this](TQwEdit*) {
    Page().SetNames();
    StandardVariableComment(fActiveVarType, Page(), Page().v_comment);
    CommentEdit->setText(QString::fromStdString(Page().v_comment));
    fShownComment = CommentEdit->text();
  };
  connect(VIdentEdit, &QLineEdit::textChanged, this, [this](const QString& t) { VIdentEdit->setToolTip(t); });
  connect(CommentEdit, &QLineEdit::textChanged, this, [this](const QString& t) { CommentEdit->setToolTip(t); });
  auto* buttons = new QHBoxLayout;
  AddBtn = new QPushButton(tr("Add"), this);
  AddBtn->setObjectName("AddBtn");
  AddStdBtn = new QPushButton(tr("Add with standard texts"), this);
  AddStdBtn->setObjectName("AddStdBtn");
  buttons->addWidget(AddBtn);
  buttons->addWidget(AddStdBtn);
  buttons->addStretch();
  lay->addLayout(buttons);
  connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
  connect(AddStdBtn, &QPushButton::clicked, this, [this] { AddStdBtnClick(); });
  Container = new TWizardContainer(this, [this] { ContainerStartDrag(); }, [this] { ContainerEndDrag(); });
  Container->setObjectName("Container");
  Container->setHeaderHidden(true);
  Container->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Container->setDragEnabled(true);
  Container->setContextMenuPolicy(Qt::ActionsContextMenu);
  lay->addWidget(Container, 1);
  miDelete = new QAction(tr("Delete"), Container);
  miDelete->setObjectName("miDelete");
  miDelete->setShortcut(QKeySequence(Qt::Key_Delete));
  // The shortcut applies only while the container itself has the focus, so Del in one of the edits
  // still deletes text there.
  miDelete->setShortcutContext(Qt::WidgetShortcut);
  miClear = new QAction(tr("Clear"), Container);
  miClear->setObjectName("miClear");
  miClear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
  miClear->setShortcutContext(Qt::WidgetShortcut);
  miSelectAll = new QAction(tr("Select all"), Container);
  miSelectAll->setObjectName("miSelectAll");
  miSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  miSelectAll->setShortcutContext(Qt::WidgetShortcut);
  Container->addActions({miDelete, miClear, miSelectAll});
  Container->installEventFilter(this);
  connect(miDelete, &QAction::triggered, this, &TVChoiceFrm::DeleteSelected);
  connect(miClear, &QAction::triggered, this, &TVChoiceFrm::ClearContainer);
  connect(miSelectAll, &QAction::triggered, Container, &QTreeWidget::selectAll);

  // ---- the expression editor in its page ----
  ExprForm = new TExprForm(this);
  ExprForm->hide();
  ExprForm->SetMode(vemWizard);
  ExprForm->OpratSBar = ExprStatusBar;
  ExprForm->SetGridPanel(ExprPanel);
  ExprPanel->layout()->addWidget(ExprForm->OperatFrm->pcOperations);

  // ---- defaults of the pages ----
  int32_t coords = 0, firstSubs = 0;
  // Adds up the coordinates and notes the first subsystem that has some. Counts of 0, 6 and 4 give
  // coords 10 and firstSubs 2, so the page starts with the coordinate 2.1.
  for (int32_t i = 1; i <= OwnRunData().State.SubsystemCount(); ++i)
    if (TSimGeneralSubsystem* g = OwnRunData().State.GeneralSubsystem(i)) {
      coords += g->fVarCount;
      if (!firstSubs && g->fVarCount > 0) firstSubs = i;
    }
  if (coords < 1) {
    pcData->removeTab(pcData->indexOf(tsCoord));
  } else {
    VarInfoArray[0]->v_isubs = firstSubs;
    VarInfoArray[0]->v_nr = 1;
    edCoorVars->setText(QString::number(firstSubs) + ".1");
  }
  // The results for joints and bodies are not used: these pages stay even when the model has no
  // such element, and their edit is then left empty.
  InitPageElement(2, etJoint, edReacVars);
  if (!InitPageElement(8, etBFrc, edBfrcVars)) pcData->removeTab(pcData->indexOf(tsBFrc));
  InitPageElement(10, etBody, edAngVars);
  InitPageElement(11, etBody, edLinVars);
  InitPageElement(21, etJoint, edJFrc);
  // removeTab takes a page out of the tabs without deleting it, so the pointers to the page and
  // its controls stay valid. Later code asks indexOf whether a page is still shown.
  auto shownWhen = [this](QTabWidget* tabs, QWidget* page, bool shown) {
    if (!shown) tabs->removeTab(tabs->indexOf(page));
  };
  shownWhen(pcData, tsAFrc, InitPageElement(7, etAFrc, edAfrcVars));
  shownWhen(pcData, tsLFrc, InitPageElement(9, etLFrc, edLFrcVars));
  shownWhen(pcData, tsGearing, InitPageElement(15, etSFrc, edGearVars));
  if (pcData->indexOf(tsGearing) >= 0) ShowSpecialForceKind();
  // the contact page: the model's first contact on the single forces; the bodies of point contacts
  VarInfoArray[16]->v_body2 = kExternalBody;
  const bool contacts = InitPageElement(17, etCFrc, edCSingleVars);
  shownWhen(pcData, tsContactForce, contacts);
  if (contacts) {
    ceContBody2->setText(QString::fromStdString(GetResText(kMsgExternalBody)));
    TNamedList bodies;
    // The list is built only to be counted and is then dropped. Its first entry is the heading, so
    // two entries mean at least one body in a point contact.
    BuildContactBodyList(bodies);
    if (bodies.size() >= 2) {
      pcCFRC->setCurrentWidget(tsBodyContact);
      InitPageElement(16, etBody, edCBodyVars);
    } else {
      // Without such bodies only the single forces remain. Their type is set to the principal
      // vector in both the button and the descriptor, as setChecked alone would not write the
      // field.
      shownWhen(pcCFRC, tsBodyContact, false);
      pcCFRC->setCurrentWidget(tsCSingleFrc);
      if (auto* b = rgCSingleFrcType->findChild<QButtonGroup*>()->button(0)) b->setChecked(true);
      VarInfoArray[17]->v_loctype = 0;
    }
    ContactChosen();
    pcSubPageChange();
  }
  shownWhen(pcData, pcSensors, InitPageElement(26, etSensor, edSensorName));
  if (pcData->indexOf(pcSensors) >= 0) ShowSensor();
  shownWhen(pcData, tsBearing, InitPageElement(27, etBearing, EdBearingName));
  // the inputs and outputs of the external libraries coupled to the run
  shownWhen(pcData, tsExternalLibraries, ExtLibraryList().GetCount() > 0);
  shownWhen(pcData, tsSTrq, InitPageElement(32, etSTrq, edSTrqVars));
  shownWhen(pcData, tsVariables, InitPageElement(33, etVariable, edVariables));
  // the identifiers: the model's first one
  {
    TIdentifier* id = fModel && fModel->IdentifierCount() > 0 ? fModel->GetIdentifier(0) : nullptr;
    shownWhen(pcData, tsIdentifiers, id != nullptr);
    // This page takes its texts from the identifier itself, which is why kind 14 is passed over
    // when the standard texts are formed below.
    if (id) {
      TVariableInfo& v = *VarInfoArray[14];
      v.v_nr = 1;
      v.v_isubs = 1;
      v.v_ident = id->Name;
      v.v_comment = id->comment;
      edIdentVars->setText(QString::fromStdString(id->Name));
    }
  }
  // the user vectors: the first one of the list
  shownWhen(pcUserVars, tsUserVectors, !UserVectors().empty());
  if (!UserVectors().empty()) {
    VarInfoArray[18]->v_nr = 1;
    VarInfoArray[18]->v_ident = UserVectors()[0].Name;
    edVectorName->setText(QString::fromStdString(UserVectors()[0].Name));
  }
  // the standard texts of every shown page
  for (int i = 0; i < pcData->count(); ++i) {
    QWidget* page = pcData->widget(i);
    // A page stands for the kind in its Tag, but the two pages with sub-tabs stand for two kinds
    // each. Pages removed above are no longer counted by pcData, so their descriptors get no texts
    // here.
    std::vector<int32_t> kinds = {page->property("Tag").toInt()};
    if (page == tsUvars) kinds = {4, 18};
    if (page == tsContactForce) kinds = {16, 17};
    for (int32_t k : kinds) {
      if (k == 5 || k == 14) continue;
      TVariableInfo& v = *VarInfoArray[static_cast<size_t>(k)];
      v.SetNames();
      StandardVariableName(k, v, v.v_ident);
      StandardVariableComment(k, v, v.v_comment);
    }
  }
  // No reference or second body is chosen at the start. ceContBody2 is not in this list because it
  // already shows the external body.
  for (TQwEdit* e : {AngVBdRefEdit, AngVBd2Edit, RLinBdRefEdit, RLinBd2Edit, RBdRefEdit, ceFrcBDRef, ceJFrcBdRef,
                     AFrcBdRefEdit, LFrcBdRefEdit, ceGearBDRef, edSensorSC, ceSTrqBDRef, ceCFrcBodyRef})
    e->setText(QString::fromStdString(GetResText(kMsgNoBody)));

  // ---- the element panel ----
  MainElemListForm = new TElemListFrm(PanelForList);
  MainElemListForm->setWindowFlags(Qt::Widget);
  MainElemListForm->fFreeOnClose = false;
  MainElemListForm->CloseOnDeactivate = false;
  MainElemListForm->fOnSelectElement = [this](QTreeWidget*, bool& ShouldClose) {
    ShouldClose = false;
    ElementSelected();
  };
  pl->addWidget(MainElemListForm);
  MainElemListForm->show();

  // the check list of all bodies for the all-forces page, in the element panel's place
  BodyListForm = new QTreeWidget(PanelForList);
  BodyListForm->setObjectName("BodyListForm");
  BodyListForm->setHeaderHidden(true);
  if (fModel)
    for (int32_t i = 0; TBasicElement* b = fModel->GetElement(i, etBody, true); ++i) {
      auto* it = new QTreeWidgetItem(BodyListForm);
      it->setText(0, QString::fromStdString(FullNameOf(fModel, b)));
      it->setData(0, Qt::UserRole, i + 1);
      it->setCheckState(0, Qt::Unchecked);
    }
  BodyListForm->hide();
  pl->addWidget(BodyListForm);

  // The page and its kind are set before the signals are connected; the first refresh is the
  // direct pcDataChange call further down, when the panel and the body list are in place.
  pcData->setCurrentWidget(tsRelLinVar);
  fActiveVarType = 11;
  connect(pcData, &QTabWidget::currentChanged, this, [this](int) { pcDataChange(); });
  connect(pcUserVars, &QTabWidget::currentChanged, this, [this](int) { pcDataChange(); });
  // The sub-page first settles which of its controls are visible, then pcDataChange takes over the
  // new kind.
  connect(pcCFRC, &QTabWidget::currentChanged, this, [this](int) {
    pcSubPageChange();
    pcDataChange();
  });
  pcDataChange();
  // every choice on the pages renews the standard texts the edits show
  for (QButtonGroup* g : pcData->findChildren<QButtonGroup*>())
    connect(g, &QButtonGroup::idClicked, this, [this] { FollowStandardTexts(); });
  // These connections come after the ones that store the choice. As slots run in the order of
  // connection, the descriptor already holds the new value when the texts are formed from it.
  for (QComboBox* c : pcData->findChildren<QComboBox*>())
    connect(c, &QComboBox::activated, this, [this] { FollowStandardTexts(); });
  for (QCheckBox* c : pcData->findChildren<QCheckBox*>())
    connect(c, &QCheckBox::toggled, this, [this] { FollowStandardTexts(); });
  for (QSpinBox* e : pcData->findChildren<QSpinBox*>())
    connect(e, &QSpinBox::valueChanged, this, [this] { FollowStandardTexts(); });
  // Edits inside the expression panel belong to the expression editor and are left out. VIdentEdit
  // and CommentEdit stand outside pcData, so texts put there do not call this again.
  for (QLineEdit* e : pcData->findChildren<QLineEdit*>())
    if (!ExprPanel->isAncestorOf(e)) connect(e, &QLineEdit::textChanged, this, [this] { FollowStandardTexts(); });
  resize(760, 620);
}

// Identifier and comment are followed separately: if the user typed an identifier but left the
// comment alone, only the comment is renewed. SetNames runs before the texts are formed, an order
// kept throughout.
void TVChoiceFrm::FollowStandardTexts() {
  // a text other than the one put there last is the user's and stays
  const bool ident = VIdentEdit->text() == fShownIdent, comment = CommentEdit->text() == fShownComment;
  if (!ident && !comment) return;
  TVariableInfo& v = Page();
  v.SetNames();
  if (ident) {
    StandardVariableName(fActiveVarType, v, v.v_ident);
    VIdentEdit->setText(QString::fromStdString(v.v_ident));
    // Read back from the edit and not taken from the descriptor, because the next call compares it
    // with what the edit holds.
    fShownIdent = VIdentEdit->text();
  }
  if (comment) {
    StandardVariableComment(fActiveVarType, v, v.v_comment);
    CommentEdit->setText(QString::fromStdString(v.v_comment));
    fShownComment = CommentEdit->text();
  }
}

TVChoiceFrm::~TVChoiceFrm() {
  if (ElemListForm) ElemListForm->close();
  // The variables hang on the items as raw pointers, so they are deleted together with the items
  // while the tree still exists.
  ClearContainer();
  // the editor takes its grid and the palette's pages home while the panels they stand in exist
  delete ExprForm;
  ExprForm = nullptr;
}

QWidget* TVChoiceFrm::NewPage(const char* Name, const QString& Title, int32_t Tag, QTabWidget* Tabs) {
  // Without a tab widget of its own the page goes into the main tabs.
  if (!Tabs) Tabs = pcData;
  auto* w = new QWidget(Tabs);
  w->setObjectName(Name);
  // Tag is the variable kind and thus the index into VarInfoArray; pcDataChange reads it back to
  // find the active kind.
  w->setProperty("Tag", Tag);
  auto* l = new QVBoxLayout(w);
  l->setAlignment(Qt::AlignTop);
  Tabs->addTab(w, Title);
  return w;
}

// Makes a page that starts with a read-only edit for the chosen element's name. Edit refers to the
// member that has to point to it, so RefreshElementList can find it later.
QWidget* TVChoiceFrm::ElementPage(QWidget* Parent, const char* Name, const QString& Title, int32_t Tag,
                                  const char* EditName, QLineEdit*& Edit) {
  // The cast gives null when Parent is not a tab widget, and NewPage then uses pcData.
  QWidget* page = NewPage(Name, Title, Tag, qobject_cast<QTabWidget*>(Parent));
  Edit = new QLineEdit(page);
  Edit->setObjectName(EditName);
  Edit->setReadOnly(true);
  page->layout()->addWidget(Edit);
  return page;
}

// Ties a group of buttons to one field of the kind's descriptor: button i stands for the value i +
// Offset. The button of the present value is checked at the start, and a value without a button
// leaves the group unchecked. Clicks write the field, but setChecked does not emit idClicked, so
// code that checks a button must write the field itself.
QGroupBox* TVChoiceFrm::Radio(QWidget* page, const char* Name, const QStringList& Items, int32_t Kind,
                              int32_t TVariableInfo::*Field, int32_t Offset) {
  auto* box = new QGroupBox(page);
  box->setObjectName(Name);
  auto* grid = new QGridLayout(box);
  auto* group = new QButtonGroup(box);
  // Up to six choices stand in one row, more of them in two columns: of seven, the last one, index
  // 6, lands in row 3, column 0.
  const int columns = Items.size() > 6 ? 2 : static_cast<int>(Items.size());
  for (int i = 0; i < Items.size(); ++i) {
    auto* b = new QRadioButton(Items[i], box);
    b->setObjectName(QString(Name) + "_" + QString::number(i));
    group->addButton(b, i);
    grid->addWidget(b, i / columns, i % columns);
  }
  if (auto* first = group->button((*VarInfoArray[static_cast<size_t>(Kind)]).*Field - Offset)) first->setChecked(true);
  connect(group, &QButtonGroup::idClicked, this,
          [this, Kind, Field, Offset](int id) { (*VarInfoArray[static_cast<size_t>(Kind)]).*Field = id + Offset; });
  page->layout()->addWidget(box);
  return box;
}

// The member pointers name the pair of fields, body number and subsystem, that the picker fills,
// so one helper serves reference bodies and second bodies alike. The event filter makes Alt+Down
// work like the button.
TQwEdit* TVChoiceFrm::BodyEdit(QWidget* page, const char* Name, int32_t Kind, int32_t TVariableInfo::*Number,
                               int32_t TVariableInfo::*Subs) {
  auto* e = new TQwEdit(page);
  e->setObjectName(Name);
  e->setReadOnly(true);
  e->installEventFilter(this);
  e->OnButtonClick = [this, Kind, Number, Subs](TQwEdit* Sender) {
    // The descriptor is held by a unique pointer in the array and is not replaced, so the two
    // addresses stay valid while PickBody waits for the user.
    TVariableInfo& v = *VarInfoArray[static_cast<size_t>(Kind)];
    PickBody(Sender, &(v.*Number), &(v.*Subs));
  };
  page->layout()->addWidget(e);
  return e;
}

// Makes the box for the body a force acts on. It stays empty and disabled until InitPageElement or
// ElementSelected finds it through cbActsOnArray and fills in the two bodies of the element. Row 0
// stores 1, row 1 stores 2.
QComboBox* TVChoiceFrm::ActsOn(QWidget* page, const char* Name, int32_t Kind) {
  auto* c = new QComboBox(page);
  c->setObjectName(Name);
  c->setEnabled(false);
  cbActsOnArray[static_cast<size_t>(Kind)] = c;
  connect(c, &QComboBox::activated, this,
          [this, Kind](int i) { VarInfoArray[static_cast<size_t>(Kind)]->v_ActsOnBody = i + 1; });
  page->layout()->addWidget(c);
  return c;
}

QLineEdit* TVChoiceFrm::PointEdit(QWidget* page, const char* Name, int32_t Kind, bool Second, int32_t Axis) {
  auto* e = new QLineEdit("0", page);
  e->setObjectName(Name);
  connect(e, &QLineEdit::textChanged, this, [this, Kind, Second, Axis](const QString& t) {
    double v = 0.0;
    // A text that is no number, such as a lone minus sign during typing, leaves the last good
    // value in place.
    if (!TryStrToFloat(Trim(t.toStdString()), v)) return;
    TVariableInfo& d = *VarInfoArray[static_cast<size_t>(Kind)];
    (Second ? d.v_ro2 : d.v_ro)(Axis) = v;
  });
  page->layout()->addWidget(e);
  return e;
}

// Makes the first element of the kind the default of its page: name, number 1, subsystem, and
// ActiveElement, from which the panel later restores the selection. False means the model has no
// such element or there is no model, and most callers then remove the page.
bool TVChoiceFrm::InitPageElement(int32_t Kind, TElementType ElKind, QLineEdit* Edit) {
  TBasicElement* e = fModel ? fModel->GetElement(0, ElKind, true) : nullptr;
  if (!e) return false;
  ActiveElement[static_cast<size_t>(Kind)] = e;
  CurrentElement = e;
  TVariableInfo& v = *VarInfoArray[static_cast<size_t>(Kind)];
  Edit->setText(QString::fromStdString(FullNameOf(fModel, e)));
  v.v_nr = 1;
  v.v_isubs = SubsystemOf(e);
  if (QComboBox* c = cbActsOnArray[static_cast<size_t>(Kind)]) {
    // Only an element between two bodies has something to offer here. A missing body still gets a
    // row with an empty text, so that row 0 is the first body and row 1 the second.
    if (auto* link = dynamic_cast<TBiLinkElement*>(e)) {
      c->clear();
      for (TBody* b : {link->GetBody1(), link->GetBody2()}) c->addItem(b ? QString::fromStdString(b->GetName()) : "");
      c->setEnabled(true);
      c->setCurrentIndex(0);
    }
  }
  return true;
}

// Makes the shown page the active one. The kind has to be known before the element list and the
// descriptor's texts are fetched. Those texts are noted as the ones shown last, so the call of
// FollowStandardTexts treats both as standard texts and renews them.
void TVChoiceFrm::pcDataChange() {
  QWidget* page = pcData->currentWidget();
  if (!page) return;
  fActiveVarType = page->property("Tag").toInt();
  // The Tag of a page with sub-tabs is only one of its kinds; the sub-page has its own. On the
  // vectors page this changes 4 into 18.
  if (page == tsUvars && pcUserVars->currentWidget())
    fActiveVarType = pcUserVars->currentWidget()->property("Tag").toInt();
  if (page == tsContactForce && pcCFRC->currentWidget())
    fActiveVarType = pcCFRC->currentWidget()->property("Tag").toInt();
  AddBtn->setEnabled(true);
  // Kinds 5 and 19 do not pick an element from the panel: the expression has its own editor, and
  // the all-forces page shows the check list of bodies in the same place.
  MainElemListForm->setVisible(fActiveVarType != 5 && fActiveVarType != 19);
  BodyListForm->setVisible(fActiveVarType == 19);
  RefreshElementList();
  VIdentEdit->setText(QString::fromStdString(Page().v_ident));
  CommentEdit->setText(QString::fromStdString(Page().v_comment));
  fShownIdent = VIdentEdit->text();
  fShownComment = CommentEdit->text();
  FollowStandardTexts();
  // on the bearings page only the standard texts add
  const bool own = fActiveVarType != 27;
  VIdentEdit->setEnabled(own);
  CommentEdit->setEnabled(own);
  AddBtn->setEnabled(own);
}

namespace {

// the element kind each variable kind picks in the element panel
TElementType PanelKind(int32_t Kind) {
  switch (Kind) {
    case 2: case 21: return etJoint;
    case 7: return etAFrc;
    case 8: return etBFrc;
    case 9: return etLFrc;
    case 10: case 11: return etBody;
    case 14: return etIdentifier;
    case 15: return etSFrc;
    case 16: return etBody;
    case 17: return etCFrc;
    case 26: return etSensor;
    case 27: return etBearing;
    case 32: return etSTrq;
    case 33: return etVariable;
    // Kinds 0, 18 and 28 also end here: RefreshElementList builds their lists by hand, and
    // ElementSelected reads the choice from the node's text or position instead of an element.
    default: return etNoType;
  }
}

// the element panel's marks: a leaf ends with '#', a branch with '$'
TNamedEntry WizardLeaf(const std::string& Text) {
  TNamedEntry e;
  e.Text = Text + "#";
  return e;
}

TNamedEntry WizardBranch(const std::string& Text, std::unique_ptr<TNamedList> Children) {
  TNamedEntry e;
  e.Text = Text + "$";
  e.Children = std::move(Children);
  return e;
}

}  // namespace

// Offers the coordinates in two ways, by joint and by subsystem. A coordinate leaf has the text
// "subsystem.number" in both, and ElementSelected parses that text back into the descriptor, so
// the format must change in both places or not at all.
void TVChoiceFrm::BuildCoordinateTree(TNamedList& List) {
  // the joints, each with a leaf per coordinate
  TNamedEntry root;
  root.Text = tr("Coordinates").toStdString();
  List.push_back(std::move(root));
  if (fModel) {
    auto joints = fModel->GetElementNameList(etJoint, false, false);
    // the leaves of the joints of one model, in the entries of its branch
    std::function<void(TNamedList&)> addLeaves = [&](TNamedList& entries) {
      for (TNamedEntry& e : entries) {
        if (e.Children) {
          addLeaves(*e.Children);
          continue;
        }
        auto* joint = dynamic_cast<TJoint*>(e.Object);
        if (!joint) continue;
        const int32_t subs = SubsystemOf(joint);
        auto* owner = dynamic_cast<TQWMBSObject*>(joint->fElOwner);
        // The number of the joint within its own model leads to its run-time joint. It counts from
        // 1 while GetItem counts from 0. If the owner, the subsystem or the run-time joint is
        // missing, the joint is shown with 0 dof.
        const int32_t nr = owner ? owner->GetElementLocalIndex(etJoint, joint) : -1;
        TSimGeneralSubsystem* g = OwnRunData().State.GeneralSubsystem(subs);
        TSimJoint* sj = g && nr >= 1 ? g->SimJointList.GetItem(nr - 1) : nullptr;
        const int32_t n = sj ? sj->fsNDOF : 0;
        std::string name = e.Text;
        // The old mark is taken off first, because the rebuilt entry gets a mark of its own.
        if (!name.empty() && (name.back() == '#' || name.back() == '$')) name.pop_back();
        if (n <= 0) {
          e.Text = name + ": 0 dof#";
          continue;
        }
        // sCoorIndex is the number of coordinates before the joint's first one: in subsystem 1,
        // with an index of 6 and two degrees of freedom, the leaves are 1.7 and 1.8.
        auto leaves = std::make_unique<TNamedList>();
        for (int32_t k = 1; k <= n; ++k)
          leaves->push_back(WizardLeaf(std::to_string(subs) + "." + std::to_string(sj->sCoorIndex + k)));
        e = WizardBranch(name, std::move(leaves));
      }
    };
    if (joints) {
      // the first entry names the model: the joints stand below it
      for (size_t i = 0; i < joints->size(); ++i) {
        TNamedEntry& e = (*joints)[i];
        if (i == 0 && !e.Object && !e.Children) continue;
        // addLeaves works on a list, so the entry is moved into a list of one, rebuilt there and
        // moved on into List.
        TNamedList one;
        one.push_back(std::move(e));
        addLeaves(one);
        List.push_back(std::move(one.front()));
      }
    }
  }
  // a branch per run-time subsystem with its coordinates and its auxiliary variables
  for (int32_t i = 1; i <= OwnRunData().State.SubsystemCount(); ++i) {
    TSimGeneralSubsystem* g = OwnRunData().State.GeneralSubsystem(i);
    if (!g) continue;
    const int32_t aux = g->NAuxVar();
    // The auxiliary variables are the last ones of the subsystem. With 10 variables, 2 of them
    // auxiliary, n is 8: the leaves 1 to 8 stand directly in the branch, 9 and 10 in a branch of
    // their own.
    const int32_t n = std::max(0, g->fVarCount - aux);
    std::string name = g->Owner ? g->Owner->GetName() : std::string();
    if (g->Owner && fModel && g->Owner != fModel) name = fModel->GetObjectFullName(g->Owner, false) + name;
    auto leaves = std::make_unique<TNamedList>();
    for (int32_t k = 1; k <= n; ++k) leaves->push_back(WizardLeaf(std::to_string(i) + "." + std::to_string(k)));
    if (aux > 0) {
      auto auxLeaves = std::make_unique<TNamedList>();
      for (int32_t k = n + 1; k <= n + aux; ++k)
        auxLeaves->push_back(WizardLeaf(std::to_string(i) + "." + std::to_string(k)));
      leaves->push_back(WizardBranch(GetResText(829), std::move(auxLeaves)));
    }
    List.push_back(WizardBranch(name + " " + std::to_string(n), std::move(leaves)));
  }
}

void TVChoiceFrm::RefreshElementList() {
  // The edit that ElementSelected fills for the active kind. It stays null on pages without one,
  // and a selection in the panel is then ignored.
  edElement = nullptr;
  auto list = std::make_unique<TNamedList>();
  switch (fActiveVarType) {
    case 0: edElement = edCoorVars; BuildCoordinateTree(*list); break;
    case 2: edElement = edReacVars; break;
    case 7: edElement = edAfrcVars; break;
    case 8: edElement = edBfrcVars; break;
    case 9: edElement = edLFrcVars; break;
    case 10: edElement = edAngVars; break;
    case 11: edElement = edLinVars; break;
    case 14: edElement = edIdentVars; break;
    case 15: edElement = edGearVars; break;
    case 16: edElement = edCBodyVars; BuildContactBodyList(*list); break;
    case 17: edElement = edCSingleVars; break;
    case 18: {
      edElement = edVectorName;
      list->push_back(WizardLeaf(GetResText(161)));
      for (const TUserVector& u : UserVectors()) list->push_back(WizardLeaf(u.Name));
      break;
    }
    case 21: edElement = edJFrc; break;
    case 26: edElement = edSensorName; break;
    case 27: edElement = EdBearingName; break;
    case 28: edElement = edExtLibInOut; BuildExtLibraryTree(*list); break;
    case 32: edElement = edSTrqVars; break;
    case 33: edElement = edVariables; break;
    default: break;
  }
  const TElementType kind = PanelKind(fActiveVarType);
  // PanelKind gives bodies for kind 16 as well, but the list built above holds only the bodies of
  // point contacts and must not be replaced by all bodies.
  if (kind != etNoType && fModel && fActiveVarType != 16)
    if (auto l = fModel->GetElementNameList(kind, false, false)) list = std::move(l);
  // MainElemList owns the list and the panel gets a raw pointer to it, so it has to stay alive as
  // long as the panel shows it.
  MainElemList = std::move(list);
  MainElemListForm->SetElemList(MainElemList.get());
  // Coming back to a page selects the element that was chosen there last.
  if (TBasicElement* a = ActiveElement[static_cast<size_t>(fActiveVarType)]) MainElemListForm->SelectElement(a);
}

// Turns the node chosen in the panel into numbers in the active descriptor. Coordinates are read
// from the node's text, user vectors and library signals from its position, identifiers from their
// pointer, and the other kinds from the element object. A node that does not fit returns before
// the descriptor or the edit is changed.
void TVChoiceFrm::ElementSelected() {
  QTreeWidgetItem* node = MainElemListForm->TreeView1->currentItem();
  if (!node || !edElement) return;
  TVariableInfo& v = Page();
  const TElementType kind = PanelKind(fActiveVarType);
  if (fActiveVarType == 0) {
    // only a coordinate leaf "subsystem.number"
    if (node->childCount() > 0) return;
    const std::string text = node->text(0).toStdString();
    const size_t dot = text.find('.');
    int32_t s = 0, n = 0;
    // "2.15" gives subsystem 2 and number 15. A leaf such as "name: 0 dof" does not have two whole
    // numbers around its dot and is ignored.
    if (dot == std::string::npos || !TryStrToInt(text.substr(0, dot), s) || !TryStrToInt(text.substr(dot + 1), n))
      return;
    v.v_isubs = s;
    v.v_nr = n;
    fElementName = text;
  } else if (fActiveVarType == 18) {
    // a user vector by its name
    if (node->childCount() > 0 || !node->parent()) return;
    // The vectors were listed in the order of UserVectors, so the position below the parent is the
    // index there; v_nr is that index plus 1.
    const int32_t i = node->parent()->indexOfChild(node);
    if (i < 0 || i >= static_cast<int32_t>(UserVectors().size())) return;
    fElementName = UserVectors()[static_cast<size_t>(i)].Name;
    v.v_nr = i + 1;
    v.v_ident = fElementName;
  } else if (fActiveVarType == 28) {
    // an input or output: two levels below its library's branch
    QTreeWidgetItem* folder = node->parent();
    QTreeWidgetItem* library = folder ? folder->parent() : nullptr;
    QTreeWidgetItem* root = library ? library->parent() : nullptr;
    // The chain from signal through folder and library must end at a top-level item, which lets
    // only the signal leaves pass; a folder or library has too few levels above it.
    if (node->childCount() > 0 || !root || root->parent()) return;
    const TCustomExtLibraryInterface* c = ExtLibraryList().GetInterface(root->indexOfChild(library));
    if (!c) return;
    fElementName = library->text(0).toStdString() + "." + folder->text(0).toStdString() + "." +
                   node->text(0).toStdString();
    v.ElementName = c->fCaption;
    // 0 stands for an input and 1 for an output, which are the positions of the two folders in the
    // library's branch. A library without inputs gives 1 in either case.
    v.v_loctype = c->fInputCount > 0 ? library->indexOfChild(folder) : 1;
    v.v_index = folder->indexOfChild(node);
  } else if (kind == etIdentifier) {
    TIdentifier* id = MainElemListForm->SelectedIdentifier();
    TQWCustomObject* owner = id ? id->ElOwner() : nullptr;
    auto* m = dynamic_cast<TQWMBSObject*>(owner);
    if (!id || !m || !fModel) return;
    int32_t index = -1;
    // The identifier may belong to a subsystem's model, so its position is looked up there by
    // comparing pointers. The name then gets the full name of that model in front, unless it is
    // the top model.
    for (int32_t i = 0; i < m->IdentifierCount(); ++i)
      if (m->GetIdentifier(i) == id) index = i;
    if (index < 0) return;
    v.v_isubs = m->fSimGlobalIndex > 0 ? m->fSimGlobalIndex : 1;
    v.v_nr = index + 1;
    fElementName = (m == fModel ? std::string() : fModel->GetObjectFullName(m, false)) + id->Name;
    v.v_comment = id->comment;
    v.v_ident = fElementName;
  } else {
    TBasicElement* e = MainElemListForm->SelectedElement();
    if (!e || !fModel || kind == etNoType) return;
    CurrentElement = e;
    auto* owner = dynamic_cast<TQWMBSObject*>(e->fElOwner);
    v.v_isubs = SubsystemOf(e);
    // The number is local to the owning model, so only together with v_isubs does it name one
    // element. If the owner is not such a model, -1 is stored.
    v.v_nr = owner ? owner->GetElementLocalIndex(kind, e) : -1;
    fElementName = FullNameOf(fModel, e);
    // Number 0 is the base body. It is entered under subsystem 1 with a fixed name, as PickBody
    // does.
    if (kind == etBody && v.v_nr == 0) {
      v.v_isubs = 1;
      fElementName = "Base0";
    }
    if (fActiveVarType == 15) {
      // Must be set before the next call, which reads the force from ActiveElement[15]; the same
      // goes for ActiveElement[17] and ContactChosen below.
      ActiveElement[15] = e;
      ShowSpecialForceKind();
    }
  }
  edElement->setText(QString::fromStdString(fElementName));
  edElement->setToolTip(edElement->text());
  if (fActiveVarType == 26) ShowSensor();
  if (fActiveVarType == 17) {
    ActiveElement[17] = CurrentElement;
    ContactChosen();
  }
  // The lists of these kinds hold no TBasicElement, so CurrentElement still points to an element
  // chosen for another page and must not be noted for this one.
  if (fActiveVarType != 0 && fActiveVarType != 18 && fActiveVarType != 28 && kind != etIdentifier)
    ActiveElement[static_cast<size_t>(fActiveVarType)] = CurrentElement;
  if (QComboBox* c = cbActsOnArray[static_cast<size_t>(fActiveVarType)]) {
    c->setEnabled(true);
    // A new element has other bodies, so the box is filled again and the choice goes back to the
    // first. The descriptor is written here because setCurrentIndex does not emit activated.
    if (auto* link = dynamic_cast<TBiLinkElement*>(CurrentElement)) {
      c->clear();
      for (TBody* b : {link->GetBody1(), link->GetBody2()}) c->addItem(b ? QString::fromStdString(b->GetName()) : "");
      c->setCurrentIndex(0);
      v.v_ActsOnBody = 1;
    }
  }
  FollowStandardTexts();
}

// Fits an existing group to another choice: the first Visible buttons are shown, and a caption
// changes only where Items has one. An empty list with 5 shows five buttons under their old
// captions. Neither the checked button nor the descriptor is changed.
void TVChoiceFrm::SetRadioItems(QGroupBox* Group, const QStringList& Items, int32_t Visible) {
  auto* g = Group->findChild<QButtonGroup*>();
  const QList<QAbstractButton*> buttons = g->buttons();
  for (int i = 0; i < buttons.size(); ++i) {
    QAbstractButton* b = g->button(i);
    if (!b) continue;
    if (i < Items.size()) b->setText(Items[i]);
    b->setVisible(i < Visible);
  }
}

// Fits the page to the special force in ActiveElement[15]. If there is none, the kind is sfrcNone:
// both type groups are hidden and five components remain. The sixth component is shown for springs
// only.
void TVChoiceFrm::ShowSpecialForceKind() {
  auto* sf = dynamic_cast<TSpecialFrc*>(ActiveElement[15]);
  const TSpecialForceType kind = sf ? sf->SFrcType : sfrcNone;
  auto msg = [](int32_t n) { return QString::fromStdString(GetResText(n)); };
  switch (kind) {
    case sfrcComboFriction: SetRadioItems(gbSFrcLocalType, {msg(797), msg(796), "W", "A"}, 4); break;
    case sfrcCam: SetRadioItems(gbSFrcLocalType, {msg(171), msg(796)}, 2); break;
    case sfrcSpring: SetRadioItems(gbSFrcLocalType, {msg(475), msg(476)}, 2); break;
    default: SetRadioItems(gbSFrcLocalType, {}, 2); break;
  }
  const int32_t name = kind == sfrcGearing         ? 1333
                       : kind == sfrcComboFriction ? 1334
                       : kind == sfrcCam           ? 1335
                       : kind == sfrcSpring        ? 1301
                       : kind == sfrcRack          ? 1337
                       : kind == sfrcBushing       ? 1338
                                                   : 0;
  if (name) edSFrcType->setText(msg(name));
  rgSFRCType->setVisible(kind == sfrcBushing);
  gbSFrcLocalType->setVisible(kind == sfrcComboFriction || kind == sfrcCam || kind == sfrcSpring);
  SetRadioItems(rgSfrcComponent, {}, kind == sfrcSpring ? 6 : 5);
}

// Lists each body of the point contacts once, below a heading. fContactBodies records what has
// been entered and is emptied first, because the list is rebuilt whenever the page comes up. Null
// bodies and the base body are passed over; without a model only the heading remains.
void TVChoiceFrm::BuildContactBodyList(TNamedList& List) {
  TNamedEntry root;
  root.Text = GetResText(kMsgContactBodies);
  List.push_back(std::move(root));
  fContactBodies.clear();
  if (!fModel) return;
  auto add = [&](TBody* b) {
    if (!b || b == BaseBody.get() || std::find(fContactBodies.begin(), fContactBodies.end(), b) != fContactBodies.end())
      return;
    fContactBodies.push_back(b);
    TNamedEntry e = WizardLeaf(FullNameOf(fModel, b));
    e.Object = b;
    List.push_back(std::move(e));
  };
  // the bodies of the point contacts: the second body as the equations take it, then the first
  for (int32_t i = 0; TBasicElement* e = fModel->GetElement(i, etCFrc, true); ++i) {
    auto* c = dynamic_cast<TContFrc*>(e);
    if (!c || c->GetElementType() != 0) continue;
    TBody* b2 = c->ActualBody2();
    // For an external second body, the body that carries the external connection point is entered
    // instead. Without such a point null is passed, which add ignores.
    if (b2 == ExternalBody.get())
      b2 = c->fExtConnectionPoint ? c->fExtConnectionPoint->ParentBody() : nullptr;
    add(b2);
    add(c->GetBody1());
  }
}

// The tree has library, folder and signal below the heading, the depth that ElementSelected
// checks. The inputs folder is made even when it is empty, so that the outputs folder keeps
// position 1, the value stored in v_loctype for an output.
void TVChoiceFrm::BuildExtLibraryTree(TNamedList& List) {
  TNamedEntry root;
  root.Text = GetResText(kMsgExtInterfaces);
  List.push_back(std::move(root));
  const TExtLibraryInterfaceList& libraries = ExtLibraryList();
  for (int32_t i = 0; i < libraries.GetCount(); ++i) {
    const TCustomExtLibraryInterface* c = libraries.GetInterface(i);
    if (!c) continue;
    auto folders = std::make_unique<TNamedList>();
    auto inputs = std::make_unique<TNamedList>();
    for (int32_t k = 0; k < c->fInputCount; ++k) inputs->push_back(WizardLeaf(c->GetInputName(k)));
    folders->push_back(WizardBranch(GetResText(kMsgExtInputs), std::move(inputs)));
    if (c->fOutputCount > 0) {
      auto outputs = std::make_unique<TNamedList>();
      for (int32_t k = 0; k < c->fOutputCount; ++k) outputs->push_back(WizardLeaf(c->GetOutputName(k)));
      folders->push_back(WizardBranch(GetResText(kMsgExtOutputs), std::move(outputs)));
    }
    List.push_back(WizardBranch(c->fCaption, std::move(folders)));
  }
}

void TVChoiceFrm::pcSubPageChange() {
  // the bodies' principal vector and moment have components; on the single forces always
  const bool bodies = pcCFRC->currentWidget() == tsBodyContact;
  // The panel is hidden in one case only: on the bodies page with type 0, the vectors of the
  // contact forces.
  panelCFrcSingleData->setVisible(!bodies || VarInfoArray[16]->v_loctype != 0);
  if (!bodies) {
    rgCFrcComponent->show();
    // If the first button is not checked and the stored type is not the single force, 1, button
    // and field are both set to the principal vector, so that they agree.
    if (auto* b = rgCSingleFrcType->findChild<QButtonGroup*>()->button(0); b && !b->isChecked() &&
        VarInfoArray[17]->v_loctype != 1) {
      b->setChecked(true);
      VarInfoArray[17]->v_loctype = 0;
    }
  }
}

// Fits the single-forces page to the contact in ActiveElement[17]. It runs when a contact is
// chosen and when the type group is clicked, since both decide whether the list of force numbers
// is needed.
void TVChoiceFrm::ContactChosen() {
  TVariableInfo& v = *VarInfoArray[17];
  auto* c = dynamic_cast<TContFrc*>(ActiveElement[17]);
  const int32_t code = c ? c->GetElementType() : -1;
  const bool points = code == 0 || code == 4;
  if (c) {
    rgCSingleFrcType->setVisible(points);
    lbCFrcActsOnBody->setVisible(!points);
    // The first four captions are the same for all contacts; the last two depend on whether it is
    // a contact of points.
    SetRadioItems(rgCFrcType, {"R", "N", "Ffr", "D", points ? "W" : "R", points ? "A" : "V"}, 6);
  }
  // points can be true only if there is a contact, because the code is -1 without one. The use of
  // c below relies on this.
  const bool single = points && v.v_loctype == 1 && v.v_nr > 0;
  cbCFrcIndex->setVisible(single);
  lbCFrcIndex->setVisible(single);
  if (!single) return;
  auto* data = dynamic_cast<TContPlanePoint*>(c->CFrcData.get());
  const int32_t n = data ? data->Points.Count() : 0;
  cbCFrcIndex->clear();
  for (int32_t i = 1; i <= n; ++i) cbCFrcIndex->addItem(QString::number(i));
  cbCFrcIndex->setCurrentIndex(n > 0 ? 0 : -1);
  // Filling the list again returns to its first entry, and the descriptor has to follow, because
  // setCurrentIndex does not emit activated.
  v.v_index = 1;
}

void TVChoiceFrm::ShowSensor() {
  auto* sensor = dynamic_cast<TSensor*>(ActiveElement[26] ? ActiveElement[26] : CurrentElement);
  if (!sensor) return;
  TBody* body = sensor->ParentBody();
  edSensorBody->setText(body ? QString::fromStdString(body->GetName()) : QString());
  const TVector3 p = sensor->Point0();
  edSensorX->setText(QString::number(p.x));
  edSensorY->setText(QString::number(p.y));
  edSensorZ->setText(QString::number(p.z));
}

// Opens the body picker and waits in an event loop of its own, so that the choice can be written
// through Number and Subs before returning. A picker that is already open blocks a second one, and
// CanDestroy is false meanwhile, which makes closeEvent refuse to close the wizard.
void TVChoiceFrm::PickBody(TQwEdit* Edit, int32_t* Number, int32_t* Subs) {
  if (!fModel || ElemListForm) return;
  // The list is a member because the picker works on a raw pointer to it for as long as it is
  // open.
  BodyPickList = fModel->GetElementNameList(etBody, false, false);
  const bool external = Edit == ceContBody2;
  if (external) {
    // the external body: all partners of the body
    TNamedEntry e;
    e.Text = GetResText(kMsgExternalBody) + "#";
    BodyPickList->push_back(std::move(e));
  }
  ElemListForm = new TElemListFrm(this);
  CanDestroy = false;
  // Stands for no choice yet. Body numbers start at 0, so a picker closed without a selection
  // leaves the descriptor and the edit as they were.
  ElemIndex = -2;
  TElemListFrm* picker = ElemListForm;
  picker->fOnSelectElement = [this, picker](QTreeWidget*, bool& ShouldClose) {
    TBasicElement* e = picker->SelectedElement();
    auto* body = dynamic_cast<TBody*>(e);
    QTreeWidgetItem* node = picker->TreeView1->currentItem();
    if (!body && node && node->childCount() == 0 && node->text(0).toStdString() == GetResText(kMsgExternalBody)) {
      ElemIndex = kExternalBody;
      SubsIndex = 0;
      fElementName = GetResText(kMsgExternalBody);
      ShouldClose = true;
      return;
    }
    if (!body) return;
    auto* owner = dynamic_cast<TQWMBSObject*>(body->fElOwner);
    // The body is stored by its number within its own model, with -1 for no such model. A negative
    // number is refused below, and the picker is not told to close.
    const int32_t nr = owner ? owner->GetElementLocalIndex(etBody, body) : -1;
    if (nr < 0) return;
    ElemIndex = nr;
    // The base body, number 0, is entered under subsystem 1 whatever model it was picked from.
    SubsIndex = nr == 0 ? 1 : SubsystemOf(body);
    fElementName = nr == 0 ? std::string("Base0") : FullNameOf(fModel, body);
    ShouldClose = true;
  };
  picker->SetElemList(BodyPickList.get());
  picker->PlaceUnderControl(Edit);
  picker->show();
  // the picker runs until it closes
  while (ElemListForm && ElemListForm->isVisible()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  if (ElemIndex > -1) {
    *Number = ElemIndex;
    *Subs = SubsIndex;
    Edit->setText(QString::fromStdString(fElementName));
    Edit->setToolTip(Edit->text());
    // the contact page's bodies hold for both of its kinds
    if (Edit == ceContBody2) {
      VarInfoArray[17]->v_body2 = VarInfoArray[16]->v_body2;
      VarInfoArray[17]->v_isubs2 = VarInfoArray[16]->v_isubs2;
      if (VarInfoArray[16]->v_body2 == -1) Edit->setText(QString::fromStdString(GetResText(kMsgExternalBody)));
    }
    if (Edit == ceCFrcBodyRef) {
      VarInfoArray[17]->v_bdref = VarInfoArray[16]->v_bdref;
      VarInfoArray[17]->v_isubsref = VarInfoArray[16]->v_isubsref;
    }
    FollowStandardTexts();
  }
  CanDestroy = true;
}

// Replaces both edits with the standard texts, including anything the user typed, and then adds
// the variable in the usual way. On the bearings page this is the only button that is enabled.
bool TVChoiceFrm::AddStdBtnClick() {
  Page().SetNames();
  std::string name, comment;
  StandardVariableName(fActiveVarType, Page(), name);
  StandardVariableComment(fActiveVarType, Page(), comment);
  VIdentEdit->setText(QString::fromStdString(name));
  CommentEdit->setText(QString::fromStdString(comment));
  fShownIdent = VIdentEdit->text();
  fShownComment = CommentEdit->text();
  return AddBtnClick();
}

// Settles the last fields, checks the choice and copies the descriptor into a new container item.
// The page goes on working with its own descriptor, so the next variable can start from the same
// choices. False means that nothing was added.
bool TVChoiceFrm::AddBtnClick() {
  TVariableInfo& v = Page();
  switch (fActiveVarType) {
    // Component 4 is the whole vector, which gives result type 1; an axis or the magnitude gives
    // 0.
    case 2: case 21: v.v_restype = v.v_component == 4 ? 1 : 0; break;
    case 10: case 11:
      v.v_restype = v.v_component == 4 ? 1 : 0;
      if (v.v_body2 == v.v_nr && v.v_body2 == v.v_isubs) {
        AppMessageDlg(GetResText(kMsgSameBody), mtError, mbOK);
        return false;
      }
      break;
    case 18: v.v_restype = 1; break;
    case 19: {
      // the checked bodies and at least one kind of force
      // bodies numbered over the whole model, from 1
      v.v_SetOfInicies.clear();
      // The descriptor is kept between additions, so its list starts empty each time to avoid
      // repeated numbers. With the first and third body checked it becomes 1, 3.
      for (int i = 0; i < BodyListForm->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = BodyListForm->topLevelItem(i);
        if (it->checkState(0) == Qt::Checked) v.v_SetOfInicies.push_back(it->data(0, Qt::UserRole).toInt());
      }
      if (v.v_SetOfInicies.empty()) {
        AppMessageDlg(GetResText(kMsgNoBodyChecked), mtError, mbOK);
        return false;
      }
      if (v.v_SetOfConditions[0] == 0 && v.v_SetOfConditions[1] == 0 && v.v_SetOfConditions[2] == 0) {
        AppMessageDlg(GetResText(kMsgNoForceKind), mtError, mbOK);
        return false;
      }
      break;
    }
    case 4:
      if (v.v_nr > 2001 || v.v_nr == 0) {
        AppMessageDlg(FormatOneArg(GetResText(kMsgUserIndex), "2001"), mtError, mbOK);
        v.v_nr = 1;
      }
      break;
    case 5: {
      // A row must be current and its ResultType must be 0 or more; otherwise nothing is added and
      // no message appears.
      const int32_t row = ExprForm->CurrentListRow();
      const TOprList& l = *ExprForm->OperationList;
      if (row < 0 || l.Rows[static_cast<size_t>(row)].ResultType < 0) return false;
      break;
    }
    default: break;
  }
  // The steps above may have changed the result type, the list of bodies or the number, so texts
  // that still follow the choice are formed once more.
  FollowStandardTexts();
  v.SetNames();
  auto info = std::make_unique<TVariableInfo>();
  info->Assign(&v, -1);
  // CurrentListRow counts from 0 and Copy from 1, so row 2 is asked for as 3. The variable gets
  // its own operation list and does not share the editor's.
  if (fActiveVarType == 5) info->v_oprlist = ExprForm->OperationList->Copy(ExprForm->CurrentListRow() + 1);
  // The texts come from the edits and not from the descriptor, so a name typed by the user goes
  // into the variable.
  info->v_ident = Printable(VIdentEdit->text());
  info->v_comment = Printable(CommentEdit->text());
  auto var = std::make_unique<TCustomGraphVar>();
  var->SetName(info->v_ident);
  var->SetComment(info->v_comment);
  // Ownership moves step by step: the descriptor into the element data, the data into the
  // variable, and the variable below, by release, to the tree item, which holds it as a raw
  // pointer.
  var->SetData(std::make_unique<TElementData>(std::move(info)));
  SetStandardVarEvents(*var);
  auto* item = new QTreeWidgetItem(Container);
  item->setText(0, QString::fromStdString(var->GetName()));
  TQWListView::SetItemData(item, var.release());
  return true;
}

// Returns the variables from top to bottom. They still belong to the container, so the pointers
// must not be kept beyond a deletion, a clearing or a drag that moves items away.
std::vector<TCustomVariable*> TVChoiceFrm::Variables() const {
  std::vector<TCustomVariable*> r;
  for (int i = 0; i < Container->topLevelItemCount(); ++i)
    if (auto* v = dynamic_cast<TCustomVariable*>(TQWListView::ItemData(Container->topLevelItem(i)))) r.push_back(v);
  return r;
}

void TVChoiceFrm::DeleteSelected() {
  // selectedItems returns a list of its own, so items can be deleted during the loop. The variable
  // goes first, while the item can still tell where it is.
  for (QTreeWidgetItem* it : Container->selectedItems()) {
    delete TQWListView::ItemData(it);
    delete it;
  }
}

void TVChoiceFrm::ContainerStartDrag() {
  // the items moved away by the previous drag go now
  fMovedAway.clear();
  // Alt makes the drag a move. Both the flag kept by eventFilter and the present modifiers count,
  // and they are read at the start, so releasing Alt during the drag does not turn it back into a
  // copy.
  DeleteDraggedItems = AltIsDown || (QGuiApplication::keyboardModifiers() & Qt::AltModifier) != 0;
}

void TVChoiceFrm::ContainerEndDrag() {
  if (!DeleteDraggedItems) return;
  // The flag counts for one drag only.
  DeleteDraggedItems = false;
  // a move: the selected items leave the container whatever the target did;
  // their variables live on until the next drag, whose object held them
  for (QTreeWidgetItem* it : Container->selectedItems()) {
    TObject* data = TQWListView::ItemData(it);
    // The pointer is taken off the item before the item is deleted, which leaves one owner:
    // fMovedAway for a variable. Other data is deleted at once.
    TQWListView::SetItemData(it, nullptr);
    if (auto* v = dynamic_cast<TCustomVariable*>(data)) fMovedAway.emplace_back(v);
    else delete data;
    delete it;
  }
}

void TVChoiceFrm::ClearContainer() {
  if (!Container) return;
  // Deleting an item takes it out of the tree and moves the rest up, so the loop takes item 0
  // until none is left.
  while (Container->topLevelItemCount() > 0) {
    QTreeWidgetItem* it = Container->topLevelItem(0);
    delete TQWListView::ItemData(it);
    delete it;
  }
}

void TVChoiceFrm::closeEvent(QCloseEvent* e) {
  // not while the body picker runs
  if (!CanDestroy) {
    // The window deletes itself on closing when it was made by ShowVariableChoiceWindow, and
    // PickBody would then return from its loop into an object that is gone.
    e->ignore();
    return;
  }
  QWidget::closeEvent(e);
}

bool TVChoiceFrm::eventFilter(QObject* watched, QEvent* event) {
  // whether Alt is held, for the drags of the container
  // (the Alt key's own events tell it by their kind: platforms differ in the modifiers they carry)
  if (watched == Container && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    auto* k = static_cast<QKeyEvent*>(event);
    // Pressing Alt sets the flag and releasing it clears the flag; with another key, its modifier
    // state decides.
    AltIsDown = k->key() == Qt::Key_Alt ? event->type() == QEvent::KeyPress : (k->modifiers() & Qt::AltModifier) != 0;
  }
  // the container's keys: Del, Ctrl+Del, Ctrl+A
  if (watched == Container && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    const bool ctrl = k->modifiers() & Qt::ControlModifier;
    if (k->key() == Qt::Key_Delete) {
      (ctrl ? miClear : miDelete)->trigger();
      // Returning true keeps the key from the tree view, which would otherwise handle it after the
      // action has run.
      return true;
    }
    if (ctrl && k->key() == Qt::Key_A) {
      miSelectAll->trigger();
      return true;
    }
  }
  // Alt+Down in a body edit opens the picker
  if (event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    auto* edit = qobject_cast<TQwEdit*>(watched);
    // The filter also watches the container, for which the cast gives null, so only the edits with
    // a button handler get here.
    if (edit && k->key() == Qt::Key_Down && (k->modifiers() & Qt::AltModifier) && edit->OnButtonClick) {
      edit->OnButtonClick(edit);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

namespace {

// a window of the window list that shows on top and goes from the list when it is destroyed
void ShowListedWindow(QWidget* w) {
  TWindowRegistry::Instance().OnAddWindow(w);
  // Qt emits destroyed from the QObject destructor, when the derived parts of the window are gone.
  // w is therefore passed on only as a pointer value.
  QObject::connect(w, &QObject::destroyed, [w] { TWindowRegistry::Instance().OnDestroyWindow(w); });
  w->show();
  w->raise();
  w->activateWindow();
}

}  // namespace

TVChoiceFrm* ShowVariableChoiceWindow(QWidget* Owner) {
  // The pages take their elements from the opened model. Without one the user gets a message and
  // the caller null.
  if (!WizardModel()) {
    AppMessageDlg(GetResText(kMsgNoSimulationModel), mtInformation, mbOK);
    return nullptr;
  }
  auto* w = new TVChoiceFrm(Owner);
  // The window deletes itself when it closes, so the returned pointer is good only until then. The
  // second attribute keeps it out of the windows whose closing may end the application.
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setAttribute(Qt::WA_QuitOnClose, false);
  ShowListedWindow(w);
  return w;
}

TVarListForm* ShowRunDescriptionWindow(QWidget* Owner) {
  // the description file chosen in the model's folder, in a window of its own list
  TVarListForm* w = ShowTgr(std::string());
  if (!w) return nullptr;
  // setParent with flags takes over exactly the flags it is given, so the old ones are passed
  // along and Qt::Window is added to keep it a window of its own. The call also hides the widget;
  // ShowListedWindow shows it again.
  if (Owner) w->setParent(Owner, w->windowFlags() | Qt::Window);
  w->setAttribute(Qt::WA_QuitOnClose, false);
  ShowListedWindow(w);
  return w;
}

TVarListForm* ShowVariableListWindow(QWidget* Owner) {
  // The window works on a new, empty list and not on the global one; the list is handed to it by
  // raw pointer.
  auto* list = new TVariableList;
  list->SetMode(vlSimple);
  auto* w = new TVarListForm(list, true, Owner);
  w->setAttribute(Qt::WA_QuitOnClose, false);
  // The steps are those of ShowListedWindow, with Init in between: the window is built from its
  // list after it has been registered and before it is first shown.
  TWindowRegistry::Instance().OnAddWindow(w);
  QObject::connect(w, &QObject::destroyed, [w] { TWindowRegistry::Instance().OnDestroyWindow(w); });
  w->Init();
  w->show();
  w->raise();
  w->activateWindow();
  return w;
}

}  // namespace qw
