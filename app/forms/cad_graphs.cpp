/*
 * Runs the variable wizard of a simulation graph window, from its list columns to a finished
 * output variable. The constructor builds the widgets, takes the model open for simulation and
 * lets BuildLists collect its elements and fill fKinds, a table that tells SetSelected what each
 * column shows for a kind of result. Chosen rows are kept per kind in fiSelected, which
 * SelectedVariable reads, not the list boxes, to make a descriptor; lbVarTypeDblClick then hands
 * it to the plot. Separately, SetMouseMode arms a pick window whose pick returns through
 * PointPicked and extends the model and the columns. BuildLists has to run before the first
 * SetSelected, since fKinds is empty until then.
 */
#include "app/forms/cad_graphs.h"

#include "app/forms/cad_animation_window.h"
#include <QAction>
#include <QBoxLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>

#include "foundation/forms/event_guard.h"
#include "foundation/messages.h"
#include "input/forms/form_util.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/bodies/rigid_body_data.h"
#include "model/forces/sfrc_element.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/mbs_object.h"
#include "results/forms/graph_run.h"
#include "results/graphs/graph_var.h"
#include "results/graphs/standard_var_events.h"
#include "results/standard_variables.h"
#include "results/variable_info.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_joint.h"
#include "simulation/sim_subsystem_base.h"

namespace qw {

namespace {

// The result is a copy of the model's list with null items left out, so its indexes can serve as
// list box rows. Elements added to the model later do not appear in it, which is why PointPicked
// appends its new element itself.
std::vector<TBasicElement*> ElementsOf(TQWMBSObject& m, TElementType kind) {
  std::vector<TBasicElement*> r;
  const TElementListRef list = m.GetElementList(kind, true, false);
  for (int32_t i = 0; i < list.Count(); ++i)
    if (TBasicElement* e = list.Item(i)) r.push_back(e);
  return r;
}

// The order of the numbers becomes the row order of a column, and for the vector column the row is
// what SelectedVariable stores as v_loctype.
std::vector<std::string> Texts(std::initializer_list<int32_t> numbers) {
  std::vector<std::string> r;
  for (int32_t n : numbers) r.push_back(GetResText(n));
  return r;
}

// the run-time joint of a model joint, with its subsystem; null when the run has none
TSimJoint* RunJointOf(TBasicElement* joint, int32_t& isubs) {
  // Subsystems count from 1 here, the joints within one from 0.
  for (int32_t s = 1; s <= OwnRunData().State.SubsystemCount(); ++s) {
    TSimGeneralSubsystem* sub = OwnRunData().State.GeneralSubsystem(s);
    if (!sub) continue;
    for (int32_t i = 0; i < sub->SimJointList.Count(); ++i) {
      TSimJoint* j = sub->SimJointList.GetItem(i);
      // A run-time joint matches through either of its two model pointers. When nothing matches,
      // isubs keeps the value the caller gave it, and SelectedVariable relies on that.
      if (j && (j->fJoint == joint || j->jdata == joint)) {
        isubs = s;
        return j;
      }
    }
  }
  return nullptr;
}

// the run-time subsystem of an element's model and the element's number among its kind there
void ElementPlace(TBasicElement* e, TElementType kind, int32_t& isubs, int32_t& nr) {
  // These values stay when the element has no owner model of the expected type: the first
  // subsystem and number 0.
  isubs = 1;
  nr = 0;
  auto* owner = dynamic_cast<TQWMBSObject*>(GetOwnerModel(e));
  if (!owner) return;
  if (owner->fSimGlobalIndex > 0) isubs = owner->fSimGlobalIndex;
  // Bodies are numbered by a function of their own, other kinds by their index in the model's
  // list. The cast to TBody holds because callers pass etBody with elements of the body list.
  nr = kind == etBody ? owner->GetBodyLocalNumber(static_cast<TBody*>(e)) : owner->GetElementLocalIndex(kind, e);
  if (nr < 0) nr = 0;
}

}  // namespace

// v is both input and output: its kind and other fields are read to compose the two texts, so call
// this after those fields are filled.
void NameVariable(TVariableInfo& v) {
  StandardVariableName(v.v_type, v, v.v_ident);
  StandardVariableComment(v.v_type, v, v.v_comment);
}

TQWCadGraphs::TQWCadGraphs(QWidget* parent) : TQWFilterGraphs(parent) {
  setObjectName("TQWCadGraphs");
  // the variable wizard: six columns of lists below the plot
  PanelVarWizard = new QWidget(this);
  PanelVarWizard->setObjectName("PanelVarWizard");
  PanelVarWizard->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* row = new QHBoxLayout(PanelVarWizard);
  row->setContentsMargins(2, 2, 2, 2);
  auto* splitter = new QSplitter(Qt::Horizontal, PanelVarWizard);
  row->addWidget(splitter);
  struct Col {
    QGroupBox** box;
    QListWidget** list;
    const char* boxName;
    const char* listName;
  };
  // The order here is the column number used everywhere else: the tag given to the handlers, the
  // index in Column and the second index of fiSelected. Moving an entry means changing Column and
  // the literal column numbers too.
  const Col cols[] = {{&gbVarType, &lbVarType, "gbVarType", "lbVarType"},
                      {&gbVarElement, &lbVarElement, "gbVarElement", "lbVarElement"},
                      {&gbVarVector, &lbVarVector, "gbVarVector", "lbVarVector"},
                      {&gbVarComponent, &lbVarComponent, "gbVarComponent", "lbVarComponent"},
                      {&gbSensor, &lbSensor, "gbSensor", "lbSensor"},
                      {&gbVarSc, &lbVarSc, "gbVarSc", "lbVarSc"}};
  int32_t tag = 0;
  for (const Col& c : cols) {
    *c.box = new QGroupBox(splitter);
    (*c.box)->setObjectName(c.boxName);
    auto* lay = new QVBoxLayout(*c.box);
    lay->setContentsMargins(2, 2, 2, 2);
    *c.list = new QListWidget(*c.box);
    (*c.list)->setObjectName(c.listName);
    (*c.list)->setProperty("tag", tag);
    lay->addWidget(*c.list);
    splitter->addWidget(*c.box);
    QListWidget* list = *c.list;
    // A click on the row that is already current changes no row, so it needs its own signal; this
    // lets a second click on a sensor select its body again. The row signal covers the keyboard.
    // When both arrive, the second finds the row already stored.
    connect(list, &QListWidget::itemClicked, this, [this, tag](QListWidgetItem*) {
      GuardedEvent([&] { lbVarTypeClick(tag); });
    });
    connect(list, &QListWidget::currentRowChanged, this, [this, tag](int) {
      GuardedEvent([&] { lbVarTypeClick(tag); });
    });
    // The clicked row is stored first, because the variable is made from the stored rows.
    connect(list, &QListWidget::itemDoubleClicked, this, [this, tag](QListWidgetItem*) {
      GuardedEvent([&] {
        lbVarTypeClick(tag);
        lbVarTypeDblClick();
      });
    });
    ++tag;
  }
  gbVarType->setTitle(tr("Variable kind"));
  gbSensor->setTitle(tr("Sensor"));
  PanelVarWizard->setFixedHeight(150);
  layout()->addWidget(PanelVarWizard);

  // the wizard's menu and the window's own items
  auto* puVarWizard = new QMenu(PanelVarWizard);
  puVarWizard->setObjectName("puVarWizard");
  HideVarWizard = puVarWizard->addAction(tr("Hide variable wizard"), this, [this] { HideVarWizardClick(); });
  HideVarWizard->setObjectName("HideVarWizard");
  miGetPointVisually = puVarWizard->addAction(tr("Sensor from the image"), this, [this] { SetMouseMode(1); });
  miGetPointVisually->setObjectName("miGetPointVisually");
  miGetLSCVisually = puVarWizard->addAction(tr("Coordinate system from the image"), this, [this] { SetMouseMode(2); });
  miGetLSCVisually->setObjectName("miGetLSCVisually");
  // picking is offered where it can be done
  connect(puVarWizard, &QMenu::aboutToShow, this, [this] {
    // The sensor column is used for kinematics, and the coordinates kind has no list of reference
    // systems, so a new point or frame could not be chosen under the other kinds.
    miGetPointVisually->setEnabled(PickWindow && Kind() == vkKinematics);
    miGetLSCVisually->setEnabled(PickWindow && Kind() != vkCoordinates);
  });
  connect(PanelVarWizard, &QWidget::customContextMenuRequested, this,
          [this, puVarWizard](const QPoint& p) { puVarWizard->popup(PanelVarWizard->mapToGlobal(p)); });
  miShowVarWizard = PopupMenu->addAction(tr("Show variable wizard"), this, [this] { miShowVarWizardClick(); });
  miShowVarWizard->setObjectName("miShowVarWizard");
  miShowVarWizard->setVisible(false);
  miStayOnTop = PopupMenu->addAction(tr("Stay on top"));
  miStayOnTop->setObjectName("miStayOnTop");
  miStayOnTop->setCheckable(true);
  // the item's check has turned already when it reports
  connect(miStayOnTop, &QAction::triggered, this, [this](bool on) { SetStayOnTop(on); });

  // the lists of the model open for simulation
  fModel = dynamic_cast<TQWMBSObject*>(MainObject().SimModel);
  // Without a model ready for computations the columns stay empty, and SelectedVariable then
  // returns null because the element column has no rows.
  if (fModel && MainObject().ReadyForComputations) {
    BuildLists();
    // Every kind starts with row 0 in every column, and cell [0][0] makes kinematics the current
    // kind.
    for (auto& k : fiSelected) k.fill(0);
    // These rows follow the order of the vk constants, since the row number is used directly as
    // the index in fKinds.
    for (const char* k : {"Kinematics", "Reactions", "Coordinates", "Bipolar forces", "Special forces", "Vector forces"})
      lbVarType->addItem(tr(k));
    SetSelected(0, 0);
    fMouseMode = -1;
    // Row 0 stands for the centre of mass, so sensor i of vSensorList is at row i + 1, and the
    // readers of this column subtract 1.
    lbSensor->addItem(tr("Centre of mass"));
    for (TBasicElement* s : vSensorList) lbSensor->addItem(QString::fromStdString(s->GetName()));
  }
  setWindowTitle(forms::ResQ(534));
  SetStayOnTop(true);
  if (tbTrace) tbTrace->hide();
  // the simulation's graph windows: its variables get the standard events
  SetUpGraphWindow(this);
}

TQWCadGraphs::~TQWCadGraphs() {
  // the pick window waits for nobody
  if (PickWindow && fMouseMode != -1) {
    // The callback holds a pointer to this form, so it must be taken off the window before the
    // form is gone. PickWindow is a QPointer and reads as null if the window was destroyed first.
    PickWindow->SetOnGetNormal(nullptr);
    PickWindow->SetMouseOperation(moNone);
  }
}

// The mode is stored even when there is no pick window. Mode -1 removes the receiver and the mouse
// operation; any other mode installs both.
void TQWCadGraphs::SetMouseMode(int32_t Mode) {
  fMouseMode = Mode;
  if (!PickWindow) return;
  if (Mode == -1) {
    PickWindow->SetOnGetNormal(nullptr);
    PickWindow->SetMouseOperation(moNone);
    PickWindow->FormPaint();
    return;
  }
  PickWindow->SetMouseOperation(Mode == 1 ? moGetSC : moSinglePoint);
  // The picked position and normal are dropped, as PointPicked takes the place from the named
  // point itself.
  PickWindow->SetOnGetNormal([this](const TVector3&, const TVector3&, TBasicElement* e) { PointPicked(e); });
  PickWindow->FormPaint();
}

// Something that is not a point creates nothing, yet it ends the picking as well.
void TQWCadGraphs::PointPicked(TBasicElement* Point) {
  auto* p = dynamic_cast<TQW3DPoint*>(Point);
  auto* oriented = dynamic_cast<TQW3dOrientedPoint*>(Point);
  if (p && fModel && (fMouseMode == 1 || fMouseMode == 2)) {
    // a new frame of the model at the point, named by its kind and count
    std::unique_ptr<TSensor> made;
    if (fMouseMode == 1)
      made = std::make_unique<TSensor>(fModel);
    else
      made = std::make_unique<TLocalSC>(fModel);
    made->SetParent(p->ParentBody());
    made->SetFromNumeric(p->NumericValue);
    if (oriented) made->Orientation = oriented->Orientation;
    // The model takes ownership through the move below, so a plain pointer is kept for naming and
    // listing the element.
    TSensor* s = made.get();
    if (fMouseMode == 1) {
      fModel->Sensors.Add(std::move(made));
      // The name is set after the element was added, so the count includes it: with two sensors
      // present the new one gets number 3.
      s->SetName(GetResText(40173) + std::to_string(fModel->Sensors.Count()));
      vSensorList.push_back(s);
      lbSensor->addItem(QString::fromStdString(s->GetName()));
    } else {
      // The holder is typed as TSensor, but in mode 2 the object was made as a TLocalSC, so it is
      // released and handed over under its real type.
      auto* sc = static_cast<TLocalSC*>(made.release());
      fModel->LocalSC.Add(std::unique_ptr<TLocalSC>(sc));
      sc->SetName(GetResText(1434) + std::to_string(fModel->LocalSC.Count()));
      vLocalSCList.push_back(sc);
      // The reference list refills the column on each change of kind, so the name has to go in
      // here as well as in the box. Added at the end, it keeps the row arithmetic of
      // SelectedVariable valid.
      vBodyRefList.push_back(sc->GetName());
      lbVarSc->addItem(QString::fromStdString(sc->GetName()));
    }
  }
  // one pick, then picking ends
  SetMouseMode(-1);
}

void TQWCadGraphs::BuildLists() {
  TQWMBSObject& m = *fModel;
  vBodyList = ElementsOf(m, etBody);
  vJointList = ElementsOf(m, etJoint);
  // Joints without degrees of freedom have no coordinate to plot, so they are left out of the list
  // for that kind.
  for (TBasicElement* j : vJointList)
    if (auto* joint = dynamic_cast<TJoint*>(j); joint && joint->NDOF() > 0) vJointDOFList.push_back(j);
  vBFRCList = ElementsOf(m, etBFrc);
  vSFRCList = ElementsOf(m, etSFrc);
  vAFRCList = ElementsOf(m, etAFrc);
  vLocalSCList = ElementsOf(m, etLSC);
  vSensorList = ElementsOf(m, etSensor);
  // The row order is a contract with SelectedVariable: the base, then the bodies, then the local
  // systems. With 3 bodies, row 0 is the base, rows 1 to 3 are bodies and row 4 is the first local
  // system.
  vBodyRefList = {"Base0"};
  for (TBasicElement* b : vBodyList) vBodyRefList.push_back(b->GetName());
  for (TBasicElement* s : vLocalSCList) vBodyRefList.push_back(s->GetName());
  vBodyVarTypeList = Texts({406, 407, 554, 811, 555});
  vReactionVarTypeList = Texts({475, 476});
  vCoordinateVarTypeList = {"x", "v", "a"};
  vComponentList = {"X", "Y", "Z", "M"};
  vBFRCComponentList = {"X", "Y", "Z", "F", "M", "L", "VL"};
  vSpecialVectorList = Texts({171, 796});
  // The table points at the member vectors and does not copy them, so names appended later by
  // PointPicked show up at the next refill. A null vector list leaves that column empty, except
  // that SetSelected fills it for a cam force.
  fKinds[vkKinematics] = {&vBodyList, &vBodyVarTypeList, &vComponentList, &vBodyRefList, {262, 160, 40139, 1437}, etBody};
  fKinds[vkReactions] = {&vJointList, &vReactionVarTypeList, &vComponentList, &vBodyRefList, {99, 160, 40139, 1437}, etJoint};
  fKinds[vkCoordinates] = {&vJointDOFList, &vCoordinateVarTypeList, nullptr, nullptr, {263, 1438, 406, 0}, etJoint};
  fKinds[vkBipolar] = {&vBFRCList, nullptr, &vBFRCComponentList, &vBodyRefList, {266, 0, 406, 1437}, etBFrc};
  fKinds[vkSpecial] = {&vSFRCList, nullptr, &vComponentList, &vBodyRefList, {707, 0, 40139, 1437}, etSFrc};
  fKinds[vkVector] = {&vAFRCList, &vReactionVarTypeList, &vComponentList, &vBodyRefList, {267, 1438, 406, 1437}, etAFrc};
}

QListWidget* TQWCadGraphs::Column(int32_t c) const {
  QListWidget* cols[] = {lbVarType, lbVarElement, lbVarVector, lbVarComponent, lbSensor, lbVarSc};
  return c >= 0 && c < 6 ? cols[c] : nullptr;
}

// Clearing a list changes its current row, which would call lbVarTypeClick in the middle of a
// refill. The blocker silences the box until the method returns.
void TQWCadGraphs::Fill(QListWidget* box, const std::vector<std::string>& items) {
  const QSignalBlocker block(box);
  box->clear();
  for (const std::string& s : items) box->addItem(QString::fromStdString(s));
}

void TQWCadGraphs::FillElements(const std::vector<TBasicElement*>* list) {
  std::vector<std::string> names;
  if (list)
    for (TBasicElement* e : *list) names.push_back(e->GetName());
  Fill(lbVarElement, names);
}

// The joint is found through the stored row of the coordinates kind, so SetSelected stores the row
// before it calls this. A row out of range empties the column.
void TQWCadGraphs::FillJointCoordinates() {
  // one row per coordinate of the selected joint, numbered in its subsystem
  std::vector<std::string> rows;
  const int32_t r = fiSelected[vkCoordinates][1];
  if (r >= 0 && r < static_cast<int32_t>(vJointDOFList.size())) {
    auto* joint = static_cast<TJoint*>(vJointDOFList[static_cast<size_t>(r)]);
    int32_t isubs = 1;
    TSimJoint* run = RunJointOf(joint, isubs);
    // The run-time offset precedes the joint's first coordinate: with offset 4 and two degrees of
    // freedom the rows read 5 and 6. A joint the run does not have is numbered from 1.
    const int32_t first = run ? run->sCoorIndex : 0;
    // a general joint says which of its coordinates translate and which turn
    TGeneralizedJoint* general = joint->Kind() == jkComm ? joint->GeneralData() : nullptr;
    for (int32_t i = 1; i <= joint->NDOF(); ++i) {
      std::string row = std::to_string(first + i);
      if (TET* et = general ? general->GetDOFET(i - 1) : nullptr) row += et->IsTranslation() ? " Transl." : " Rotat.";
      rows.push_back(row);
    }
  }
  Fill(lbVarComponent, rows);
}

void TQWCadGraphs::FillSpecialForceVectors() {
  // a cam has its normal force and its friction; other special forces one result
  const int32_t r = fiSelected[vkSpecial][1];
  auto* force = r >= 0 && r < static_cast<int32_t>(vSFRCList.size())
                    ? dynamic_cast<TSpecialFrc*>(vSFRCList[static_cast<size_t>(r)])
                    : nullptr;
  const bool cam = force && force->SFrcType == sfrcCam;
  if (cam)
    Fill(lbVarVector, {GetResText(171), GetResText(796)});
  else
    Fill(lbVarVector, {});
  gbVarVector->setTitle(cam ? forms::ResQ(160) : QString());
  // Refilling removed the highlight, so the stored row is shown again if the new list has it.
  const int32_t row = fiSelected[vkSpecial][2];
  const QSignalBlocker block(lbVarVector);
  if (row >= 0 && row < lbVarVector->count()) lbVarVector->setCurrentRow(row);
}

// Column 0 switches the kind, refills the columns and brings back the rows last used with it.
// Column 1 also refills what depends on the element, for coordinates and special forces. In the
// end the row is highlighted and stored, provided that it exists in the column.
void TQWCadGraphs::SetSelected(int32_t c, int32_t r) {
  if (!fModel) return;
  if (c == 0 && r >= 0 && r < vkCount) {
    const TColumnLists& k = fKinds[static_cast<size_t>(r)];
    // The new kind is stored at once because Kind() is read again further down in this call.
    fiSelected[0][0] = r;
    FillElements(k.Elements);
    Fill(lbVarVector, k.Vectors ? *k.Vectors : fEmpty);
    if (k.Components)
      Fill(lbVarComponent, *k.Components);
    else
      FillJointCoordinates();
    Fill(lbVarSc, k.Systems ? *k.Systems : fEmpty);
    QGroupBox* boxes[] = {gbVarElement, gbVarVector, gbVarComponent, gbVarSc};
    for (int32_t i = 0; i < 4; ++i)
      boxes[i]->setTitle(k.Captions[i] ? forms::ResQ(k.Captions[i]) : QString());
    // This comes after the captions are set, because the caption loop blanks the vector title and
    // a cam force puts its own there.
    if (r == vkSpecial) FillSpecialForceVectors();
    gbSensor->setVisible(r == vkKinematics);
    // Rows are remembered per kind, so going from kinematics to reactions and back shows the same
    // body again. A remembered row beyond the end of the list is not highlighted.
    for (int32_t col = 1; col <= 5; ++col) {
      QListWidget* box = Column(col);
      const int32_t row = fiSelected[static_cast<size_t>(r)][static_cast<size_t>(col)];
      const QSignalBlocker block(box);
      if (row >= 0 && row < box->count()) box->setCurrentRow(row);
    }
  }
  if (c == 1 && Kind() == vkCoordinates) {
    fiSelected[vkCoordinates][1] = r;
    FillJointCoordinates();
  }
  if (c == 1 && Kind() == vkSpecial) {
    fiSelected[vkSpecial][1] = r;
    FillSpecialForceVectors();
  }
  QListWidget* box = Column(c);
  if (box && r >= 0 && r < box->count()) {
    const QSignalBlocker block(box);
    box->setCurrentRow(r);
    fiSelected[static_cast<size_t>(Kind())][static_cast<size_t>(c)] = r;
  }
  if (c == 0) fiSelected[0][0] = r;
}

int32_t TQWCadGraphs::GetSelected(int32_t c) const {
  return c >= 0 && c < 6 ? fiSelected[static_cast<size_t>(Kind())][static_cast<size_t>(c)] : -1;
}

void TQWCadGraphs::lbVarTypeClick(int32_t c) {
  QListWidget* box = Column(c);
  if (!box) return;
  const int32_t row = box->currentRow();
  // A row of -1 means nothing is current and is ignored. A row that is already stored is skipped,
  // which spares a refill.
  if (row >= 0 && (c == 0 ? row != Kind() : row != GetSelected(c))) SetSelected(c, row);
  gbSensor->setVisible(Kind() == vkKinematics);
  // a sensor selects its body in the element column
  if (c == 4 && row > 0 && row <= static_cast<int32_t>(vSensorList.size())) {
    // The subtraction skips the centre of mass row. If the sensor's body is not in the list, the
    // element column stays as it is.
    auto* s = dynamic_cast<TQW3DPoint*>(vSensorList[static_cast<size_t>(row - 1)]);
    TBody* body = s ? s->ParentBody() : nullptr;
    for (size_t i = 0; i < vBodyList.size(); ++i)
      if (vBodyList[i] == body) SetSelected(1, static_cast<int32_t>(i));
  }
}

std::unique_ptr<TVariableInfo> TQWCadGraphs::SelectedVariable() const {
  if (!fModel || lbVarElement->count() == 0) return nullptr;
  const int32_t kind = Kind();
  const TColumnLists& k = fKinds[static_cast<size_t>(kind)];
  const int32_t er = GetSelected(1);
  if (!k.Elements || er < 0 || er >= static_cast<int32_t>(k.Elements->size())) return nullptr;
  TBasicElement* e = (*k.Elements)[static_cast<size_t>(er)];
  auto v = std::make_unique<TVariableInfo>();
  ElementPlace(e, k.Kind, v->v_isubs, v->v_nr);
  v->v_loctype = std::max(0, GetSelected(2));
  v->v_component = std::max(0, GetSelected(3));
  v->v_ActsOnBody = 2;
  // the frame the components are given in: global, a body, or a local system of the model
  const int32_t s = GetSelected(5);
  const int32_t bodies = static_cast<int32_t>(vBodyList.size());
  // These starting values mean the global frame, and they remain for row 0 and for kinds without
  // reference systems.
  v->v_isubsref = 1;
  v->v_bdref = 0;
  // With 3 bodies, row 2 is vBodyList[1] and row 5 is vLocalSCList[1].
  if (k.Systems && s > 0 && s <= bodies) {
    ElementPlace(vBodyList[static_cast<size_t>(s - 1)], etBody, v->v_isubsref, v->v_bdref);
  } else if (k.Systems && s > bodies && s - bodies - 1 < static_cast<int32_t>(vLocalSCList.size())) {
    auto* sc = dynamic_cast<TQW3dOrientedPoint*>(vLocalSCList[static_cast<size_t>(s - bodies - 1)]);
    // A local system is expressed as its parent body's frame plus its own orientation.
    if (sc && sc->ParentBody()) ElementPlace(sc->ParentBody(), etBody, v->v_isubsref, v->v_bdref);
    if (sc) v->SetA01(sc->Orientation);
  }
  if (v->v_bdref > 0 && s > 0 && s <= bodies) v->BodyRefName = vBodyList[static_cast<size_t>(s - 1)]->GetName();
  v->ElementName = e->GetName();
  switch (kind) {
    case vkKinematics: {
      v->v_type = 11;
      // Row 3 becomes type 10 with v_loctype 1. Type 11 keeps its row and is the one that also
      // needs a point on the body.
      if (v->v_loctype == 3 || v->v_loctype == 5) {
        v->v_type = 10;
        v->v_loctype -= 2;
      }
      if (v->v_type == 11) {
        const int32_t sr = GetSelected(4);
        if (sr > 0 && sr <= static_cast<int32_t>(vSensorList.size())) {
          if (auto* p = dynamic_cast<TQW3DPoint*>(vSensorList[static_cast<size_t>(sr - 1)])) v->v_ro = p->NumericValue;
        } else if (auto* b = dynamic_cast<TBody*>(e); b && b->BodyData) {
          // With no sensor chosen the point is the body's centre from its data.
          v->v_ro = b->BodyData->rCenter;
        }
      }
      break;
    }
    case vkReactions: v->v_type = 2; break;
    case vkCoordinates: {
      v->v_type = 0;
      int32_t isubs = v->v_isubs;
      TSimJoint* run = RunJointOf(e, isubs);
      v->v_isubs = isubs;
      // This gives the number shown in the row: offset 4 and the second row, component 1, make 6.
      // It replaces the number found by ElementPlace.
      v->v_nr = (run ? run->sCoorIndex : 0) + v->v_component + 1;
      break;
    }
    case vkBipolar:
      v->v_type = 8;
      // Component number 4 is skipped, so row 3 stays 3 while rows 4, 5 and 6 become 5, 6 and 7.
      if (v->v_component > 3) v->v_component += 1;
      break;
    case vkSpecial: v->v_type = 15; break;
    case vkVector: v->v_type = 7; break;
    default: break;
  }
  // Naming comes last because the texts depend on the fields set above.
  NameVariable(*v);
  return v;
}

// Ownership of the descriptor passes into the element data and from there into the variable, which
// already has the standard events when it is added.
bool TQWCadGraphs::lbVarTypeDblClick() {
  std::unique_ptr<TVariableInfo> v = SelectedVariable();
  if (!v) return false;
  TCustomVariable variable;
  SetStandardVarEvents(variable);
  variable.SetData(std::make_unique<TElementData>(std::move(v)));
  AddVariableFromDrop(variable);
  return true;
}

void TQWCadGraphs::SetStayOnTop(bool On) {
  // Changing a window flag hides a visible window in Qt, so the visibility is read before and the
  // window shown again after. Setting the check does not emit triggered, so the menu item does not
  // call back here.
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, On);
  if (shown) show();
  miStayOnTop->setChecked(On);
}

void TQWCadGraphs::HideVarWizardClick() {
  PanelVarWizard->hide();
  miShowVarWizard->setVisible(true);
}

void TQWCadGraphs::miShowVarWizardClick() {
  PanelVarWizard->show();
  miShowVarWizard->setVisible(false);
}

}  // namespace qw
