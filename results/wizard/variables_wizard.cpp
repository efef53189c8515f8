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

#include <cmath>

#include "foundation/forms/qw_edit.h"
#include "foundation/forms/qw_list_view.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/elem_list_form.h"
#include "model/bodies/body.h"
#include "model/formula_lists.h"
#include "model/mbs_object.h"
#include "model/two_body_element.h"
#include "results/forms/expr_grid.h"
#include "results/graphs/graph_var.h"
#include "results/graphs/standard_var_events.h"
#include "results/operation_list.h"
#include "results/standard_variables.h"
#include "results/variable_info.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"

namespace qw {

namespace {

// the model opened for simulation (the model of its first subsystem); null when none
TQWMBSObject* WizardModel() {
  TSimGeneralSubsystem* g = MainObject().Run().State.SubsystemCount() > 0 ? MainObject().Run().State.GeneralSubsystem(1) : nullptr;
  return g ? g->Owner : nullptr;
}

// the subsystem number of an element's model (1 for a model that is not one)
int32_t SubsystemOf(const TBasicElement* e) {
  const int32_t i = e && e->fElOwner ? e->fElOwner->fSimGlobalIndex : 0;
  return i > 0 ? i : 1;
}

// the full name of an element in its model, below the top model
std::string FullNameOf(TQWMBSObject* m, TBasicElement* e) {
  std::string name;
  if (m && e) m->GetElementFullName(e, false, name);
  return name;
}

// characters below code 32 are dropped from the texts of the two edits
std::string Printable(const QString& text) {
  std::string s = text.toStdString();
  std::string r;
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 32) r += c;
  return r;
}

const QStringList kComponents = {"X", "Y", "Z", "|V|", "V"};

}  // namespace

TVChoiceFrm::TVChoiceFrm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("VChoiceFrm");
  setWindowTitle(QString::fromStdString(GetResText(kMsgWizardCaption)));
  fModel = WizardModel();
  for (int32_t k = 0; k < kVarKinds; ++k) {
    VarInfoArray[static_cast<size_t>(k)] = std::make_unique<TVariableInfo>();
    VarInfoArray[static_cast<size_t>(k)]->v_type = k;
  }
  VarInfoArray[19]->v_SetOfConditions.assign(5, 0);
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
  seUserVars = new QSpinBox(tsUvars);
  seUserVars->setObjectName("seUserVars");
  seUserVars->setRange(-100000, 100000);
  seUserVars->setValue(1);
  tsUvars->layout()->addWidget(seUserVars);
  tsUvars->layout()->addWidget(new QLabel(
      tr("1997: kinetic plus potential energy of gravity; 1998: kinetic energy; 1999: friction work"), tsUvars));
  connect(seUserVars, &QSpinBox::valueChanged, this, [this](int v) {
    if (std::abs(v) > 2001) {
      AppMessageDlg(GetResText(kMsgUserIndex), mtError, mbOK);
      seUserVars->setValue(1);
      VarInfoArray[4]->v_nr = 1;
      return;
    }
    VarInfoArray[4]->v_nr = v;
  });

  tsExpression = NewPage("tsExpression", tr("Expression"), 5);
  ExprPanel = new QWidget(tsExpression);
  ExprPanel->setObjectName("ExprPanel");
  new QVBoxLayout(ExprPanel);
  tsExpression->layout()->addWidget(ExprPanel);
  ExprStatusBar = new QStatusBar(tsExpression);
  ExprStatusBar->setObjectName("ExprStatusBar");
  tsExpression->layout()->addWidget(ExprStatusBar);

  tsBFrc = NewPage("tsBFrc", tr("Bipolar forces"), 8);
  edBfrcVars = new QLineEdit(tsBFrc);
  edBfrcVars->setObjectName("edBfrcVars");
  edBfrcVars->setReadOnly(true);
  tsBFrc->layout()->addWidget(edBfrcVars);
  Radio(tsBFrc, "RGBFrc", kComponents + QStringList{"L", "VL"}, 8, &TVariableInfo::v_component);
  ceFrcBDRef = BodyEdit(tsBFrc, "ceFrcBDRef", 8, &TVariableInfo::v_bdref, &TVariableInfo::v_isubsref);
  ActsOn(tsBFrc, "cbBFrcAddonBody", 8);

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
  if (auto* g = linType->findChild<QButtonGroup*>())
    connect(g, &QButtonGroup::idClicked, this, [this](int id) {
      gbBody2->setVisible(id >= 3);
      if (id < 3) {
        VarInfoArray[11]->v_body2 = 0;
        VarInfoArray[11]->Body2Name.clear();
      }
    });

  tsJFrc = NewPage("tsJFrc", tr("Joint forces"), 21);
  edJFrc = new QLineEdit(tsJFrc);
  edJFrc->setObjectName("edJFrc");
  edJFrc->setReadOnly(true);
  tsJFrc->layout()->addWidget(edJFrc);
  Radio(tsJFrc, "rgJFrcType", {tr("Force"), tr("Moment")}, 21, &TVariableInfo::v_loctype);
  Radio(tsJFrc, "rgJFrcComponent", kComponents, 21, &TVariableInfo::v_component);
  ceJFrcBdRef = BodyEdit(tsJFrc, "ceJFrcBdRef", 21, &TVariableInfo::v_bdref, &TVariableInfo::v_isubsref);
  ActsOn(tsJFrc, "cbJFrcActsOnBody", 21);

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
    std::vector<std::string>& names = SolverQuantityComments();
    if (names.size() < static_cast<size_t>(items.size()))
      for (const QString& s : items) names.push_back(s.toStdString());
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
  VIdentEdit->OnButtonClick = [this](TQwEdit*) {
    Page().SetNames();
    StandardVariableName(fActiveVarType, Page(), Page().v_ident);
    VIdentEdit->setText(QString::fromStdString(Page().v_ident));
  };
  CommentEdit->OnButtonClick = [this](TQwEdit*) {
    Page().SetNames();
    StandardVariableComment(fActiveVarType, Page(), Page().v_comment);
    CommentEdit->setText(QString::fromStdString(Page().v_comment));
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
  Container = new TQWListView(this);
  Container->setObjectName("Container");
  Container->setHeaderHidden(true);
  Container->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Container->setDragEnabled(true);
  Container->setContextMenuPolicy(Qt::ActionsContextMenu);
  lay->addWidget(Container, 1);
  miDelete = new QAction(tr("Delete"), Container);
  miDelete->setObjectName("miDelete");
  miDelete->setShortcut(QKeySequence(Qt::Key_Delete));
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
  for (int32_t i = 1; i <= MainObject().Run().State.SubsystemCount(); ++i)
    if (TSimGeneralSubsystem* g = MainObject().Run().State.GeneralSubsystem(i)) {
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
  InitPageElement(2, etJoint, edReacVars);
  if (!InitPageElement(8, etBFrc, edBfrcVars)) pcData->removeTab(pcData->indexOf(tsBFrc));
  InitPageElement(10, etBody, edAngVars);
  InitPageElement(11, etBody, edLinVars);
  InitPageElement(21, etJoint, edJFrc);
  for (TQwEdit* e : {AngVBdRefEdit, AngVBd2Edit, RLinBdRefEdit, RLinBd2Edit})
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

  pcData->setCurrentWidget(tsRelLinVar);
  fActiveVarType = 11;
  connect(pcData, &QTabWidget::currentChanged, this, [this](int) { pcDataChange(); });
  pcDataChange();
  resize(760, 620);
}

TVChoiceFrm::~TVChoiceFrm() {
  if (ElemListForm) ElemListForm->close();
  ClearContainer();
  // the editor takes its grid and the palette's pages home while the panels they stand in exist
  delete ExprForm;
  ExprForm = nullptr;
}

QWidget* TVChoiceFrm::NewPage(const char* Name, const QString& Title, int32_t Tag) {
  auto* w = new QWidget(pcData);
  w->setObjectName(Name);
  w->setProperty("Tag", Tag);
  auto* l = new QVBoxLayout(w);
  l->setAlignment(Qt::AlignTop);
  pcData->addTab(w, Title);
  return w;
}

QGroupBox* TVChoiceFrm::Radio(QWidget* page, const char* Name, const QStringList& Items, int32_t Kind,
                              int32_t TVariableInfo::*Field, int32_t Offset) {
  auto* box = new QGroupBox(page);
  box->setObjectName(Name);
  auto* grid = new QGridLayout(box);
  auto* group = new QButtonGroup(box);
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

TQwEdit* TVChoiceFrm::BodyEdit(QWidget* page, const char* Name, int32_t Kind, int32_t TVariableInfo::*Number,
                               int32_t TVariableInfo::*Subs) {
  auto* e = new TQwEdit(page);
  e->setObjectName(Name);
  e->setReadOnly(true);
  e->installEventFilter(this);
  e->OnButtonClick = [this, Kind, Number, Subs](TQwEdit* Sender) {
    TVariableInfo& v = *VarInfoArray[static_cast<size_t>(Kind)];
    PickBody(Sender, &(v.*Number), &(v.*Subs));
  };
  page->layout()->addWidget(e);
  return e;
}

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
    if (!TryStrToFloat(Trim(t.toStdString()), v)) return;
    TVariableInfo& d = *VarInfoArray[static_cast<size_t>(Kind)];
    (Second ? d.v_ro2 : d.v_ro)(Axis) = v;
  });
  page->layout()->addWidget(e);
  return e;
}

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
    if (auto* link = dynamic_cast<TBiLinkElement*>(e)) {
      c->clear();
      for (TBody* b : {link->GetBody1(), link->GetBody2()}) c->addItem(b ? QString::fromStdString(b->GetName()) : "");
      c->setEnabled(true);
      c->setCurrentIndex(0);
    }
  }
  return true;
}

void TVChoiceFrm::pcDataChange() {
  QWidget* page = pcData->currentWidget();
  if (!page) return;
  fActiveVarType = page->property("Tag").toInt();
  MainElemListForm->setVisible(fActiveVarType != 5);
  RefreshElementList();
  VIdentEdit->setText(QString::fromStdString(Page().v_ident));
  CommentEdit->setText(QString::fromStdString(Page().v_comment));
}

void TVChoiceFrm::RefreshElementList() {
  edElement = nullptr;
  auto list = std::make_unique<TNamedList>();
  TElementType kind = etNoType;
  switch (fActiveVarType) {
    case 0: {
      edElement = edCoorVars;
      // a branch per run-time subsystem with a leaf per coordinate
      TNamedEntry root;
      root.Text = tr("Coordinates").toStdString();
      list->push_back(std::move(root));
      for (int32_t i = 1; i <= MainObject().Run().State.SubsystemCount(); ++i) {
        TSimGeneralSubsystem* g = MainObject().Run().State.GeneralSubsystem(i);
        if (!g) continue;
        TNamedEntry branch;
        branch.Text = (g->Owner ? g->Owner->GetName() : std::string()) + " " + std::to_string(g->fVarCount) + "$";
        branch.Children = std::make_unique<TNamedList>();
        TNamedEntry head;
        head.Text = branch.Text.substr(0, branch.Text.size() - 1);
        branch.Children->push_back(std::move(head));
        for (int32_t k = 1; k <= g->fVarCount; ++k) {
          TNamedEntry leaf;
          leaf.Text = std::to_string(i) + "." + std::to_string(k) + "#";
          branch.Children->push_back(std::move(leaf));
        }
        list->push_back(std::move(branch));
      }
      break;
    }
    case 2: kind = etJoint; edElement = edReacVars; break;
    case 8: kind = etBFrc; edElement = edBfrcVars; break;
    case 10: kind = etBody; edElement = edAngVars; break;
    case 11: kind = etBody; edElement = edLinVars; break;
    case 21: kind = etJoint; edElement = edJFrc; break;
    default: break;
  }
  if (kind != etNoType && fModel) list = fModel->GetElementNameList(kind, false, false);
  MainElemList = std::move(list);
  MainElemListForm->SetElemList(MainElemList.get());
  if (TBasicElement* a = ActiveElement[static_cast<size_t>(fActiveVarType)]) MainElemListForm->SelectElement(a);
}

void TVChoiceFrm::ElementSelected() {
  QTreeWidgetItem* node = MainElemListForm->TreeView1->currentItem();
  if (!node || !edElement) return;
  TVariableInfo& v = Page();
  if (fActiveVarType == 0) {
    // only a coordinate leaf "subsystem.number"
    if (node->childCount() > 0) return;
    const std::string text = node->text(0).toStdString();
    const size_t dot = text.find('.');
    int32_t s = 0, n = 0;
    if (dot == std::string::npos || !TryStrToInt(text.substr(0, dot), s) || !TryStrToInt(text.substr(dot + 1), n))
      return;
    v.v_isubs = s;
    v.v_nr = n;
    fElementName = text;
  } else {
    TBasicElement* e = MainElemListForm->SelectedElement();
    if (!e || !fModel) return;
    CurrentElement = e;
    auto* owner = dynamic_cast<TQWMBSObject*>(e->fElOwner);
    const TElementType kind = fActiveVarType == 2 || fActiveVarType == 21 ? etJoint
                              : fActiveVarType == 8                       ? etBFrc
                                                                          : etBody;
    v.v_isubs = SubsystemOf(e);
    v.v_nr = owner ? owner->GetElementLocalIndex(kind, e) : -1;
    fElementName = FullNameOf(fModel, e);
    if (v.v_nr == 0) fElementName = "Base0";
  }
  edElement->setText(QString::fromStdString(fElementName));
  edElement->setToolTip(edElement->text());
  ActiveElement[static_cast<size_t>(fActiveVarType)] = CurrentElement;
  if (QComboBox* c = cbActsOnArray[static_cast<size_t>(fActiveVarType)]) {
    if (auto* link = dynamic_cast<TBiLinkElement*>(CurrentElement)) {
      c->clear();
      for (TBody* b : {link->GetBody1(), link->GetBody2()}) c->addItem(b ? QString::fromStdString(b->GetName()) : "");
      c->setEnabled(true);
      c->setCurrentIndex(0);
      v.v_ActsOnBody = 1;
    }
  }
}

void TVChoiceFrm::PickBody(TQwEdit* Edit, int32_t* Number, int32_t* Subs) {
  if (!fModel || ElemListForm) return;
  BodyPickList = fModel->GetElementNameList(etBody, false, false);
  ElemListForm = new TElemListFrm(this);
  CanDestroy = false;
  ElemIndex = -2;
  TElemListFrm* picker = ElemListForm;
  picker->fOnSelectElement = [this, picker](QTreeWidget*, bool& ShouldClose) {
    TBasicElement* e = picker->SelectedElement();
    auto* body = dynamic_cast<TBody*>(e);
    if (!body) return;
    auto* owner = dynamic_cast<TQWMBSObject*>(body->fElOwner);
    const int32_t nr = owner ? owner->GetElementLocalIndex(etBody, body) : -1;
    if (nr < 0) return;
    ElemIndex = nr;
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
  }
  CanDestroy = true;
}

bool TVChoiceFrm::AddStdBtnClick() {
  Page().SetNames();
  std::string name, comment;
  StandardVariableName(fActiveVarType, Page(), name);
  StandardVariableComment(fActiveVarType, Page(), comment);
  VIdentEdit->setText(QString::fromStdString(name));
  CommentEdit->setText(QString::fromStdString(comment));
  return AddBtnClick();
}

bool TVChoiceFrm::AddBtnClick() {
  TVariableInfo& v = Page();
  switch (fActiveVarType) {
    case 2: case 21: v.v_restype = v.v_component == 4 ? 1 : 0; break;
    case 10: case 11:
      v.v_restype = v.v_component == 4 ? 1 : 0;
      if (v.v_body2 == v.v_nr && v.v_body2 == v.v_isubs) {
        AppMessageDlg(GetResText(kMsgSameBody), mtError, mbOK);
        return false;
      }
      break;
    case 4:
      if (v.v_nr > 2001 || v.v_nr == 0) {
        AppMessageDlg(FormatOneArg(GetResText(kMsgUserIndex), "2001"), mtError, mbOK);
        v.v_nr = 1;
      }
      break;
    case 5: {
      const int32_t row = ExprForm->CurrentListRow();
      const TOprList& l = *ExprForm->OperationList;
      if (row < 0 || l.Rows[static_cast<size_t>(row)].ResultType < 0) return false;
      break;
    }
    default: break;
  }
  v.SetNames();
  auto info = std::make_unique<TVariableInfo>();
  info->Assign(&v, -1);
  if (fActiveVarType == 5) info->v_oprlist = ExprForm->OperationList->Copy(ExprForm->CurrentListRow() + 1);
  info->v_ident = Printable(VIdentEdit->text());
  info->v_comment = Printable(CommentEdit->text());
  auto var = std::make_unique<TCustomGraphVar>();
  var->SetName(info->v_ident);
  var->SetComment(info->v_comment);
  var->SetData(std::make_unique<TElementData>(std::move(info)));
  SetStandardVarEvents(*var);
  auto* item = new QTreeWidgetItem(Container);
  item->setText(0, QString::fromStdString(var->GetName()));
  TQWListView::SetItemData(item, var.release());
  return true;
}

std::vector<TCustomVariable*> TVChoiceFrm::Variables() const {
  std::vector<TCustomVariable*> r;
  for (int i = 0; i < Container->topLevelItemCount(); ++i)
    if (auto* v = dynamic_cast<TCustomVariable*>(TQWListView::ItemData(Container->topLevelItem(i)))) r.push_back(v);
  return r;
}

void TVChoiceFrm::DeleteSelected() {
  for (QTreeWidgetItem* it : Container->selectedItems()) {
    delete TQWListView::ItemData(it);
    delete it;
  }
}

void TVChoiceFrm::ClearContainer() {
  if (!Container) return;
  while (Container->topLevelItemCount() > 0) {
    QTreeWidgetItem* it = Container->topLevelItem(0);
    delete TQWListView::ItemData(it);
    delete it;
  }
}

void TVChoiceFrm::closeEvent(QCloseEvent* e) {
  // not while the body picker runs
  if (!CanDestroy) {
    e->ignore();
    return;
  }
  QWidget::closeEvent(e);
}

bool TVChoiceFrm::eventFilter(QObject* watched, QEvent* event) {
  // the container's keys: Del, Ctrl+Del, Ctrl+A
  if (watched == Container && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    const bool ctrl = k->modifiers() & Qt::ControlModifier;
    if (k->key() == Qt::Key_Delete) {
      (ctrl ? miClear : miDelete)->trigger();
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
    if (edit && k->key() == Qt::Key_Down && (k->modifiers() & Qt::AltModifier) && edit->OnButtonClick) {
      edit->OnButtonClick(edit);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qw
