/*
 * Fills a tree with a summary of the model: one top-level item per entry of kBranches, with
 * elements or generalized coordinates listed below it under running numbers. SetList clears the
 * tree and rebuilds it from Model, sending the etNoType entry to AddCoordinateBranch and the
 * others to AddElementBranch. Both make their node with BranchNode, list what the given model
 * holds, then call themselves for the models of its external subsystems, where the numbers start
 * again at 1. The constructor and SetCurrentData both end in SetList, which is what brings the
 * tree up to date with the model.
 */
#include "input/forms/coordinates_form.h"

#include <QComboBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/messages.h"
#include "input/forms/form_util.h"
#include "input/forms/wizard_form.h"
#include "model/identifiers.h"
#include "model/joints/joint.h"
#include "model/mbs_object.h"
#include "model/two_body_element.h"

namespace qw {

using forms::QStr;

namespace {

constexpr int32_t kCoMsgCoordinates = 660, kCoMsgIdentifiers = 697, kCoMsgSubsystems = 699, kCoMsgGO = 700,
                  kCoMsgBodies = 701, kCoMsgJoints = 702, kCoMsgBFrc = 703, kCoMsgLFrc = 704, kCoMsgCFrc = 705,
                  kCoMsgAFrc = 706, kCoMsgSFrc = 707, kCoMsgCutJoint = 711, kCoMsgRemovableCut = 712,
                  kCoMsgNotConnected = 713;

struct TBranch {
  int32_t Caption;
  TElementType Kind;  // etNoType: the coordinates
};

// Entry i gives both combo entry i and top-level tree item i, which lets the combo's handler use
// its index for the tree. In this order index 2 is the coordinate branch.
constexpr TBranch kBranches[11] = {
    {kCoMsgSubsystems, etSubsystem}, {kCoMsgGO, etGO},     {kCoMsgCoordinates, etNoType},
    {kCoMsgBodies, etBody},          {kCoMsgJoints, etJoint}, {kCoMsgBFrc, etBFrc},
    {kCoMsgAFrc, etAFrc},            {kCoMsgLFrc, etLFrc},  {kCoMsgCFrc, etCFrc},
    {kCoMsgSFrc, etSFrc},            {kCoMsgIdentifiers, etIdentifier}};

void AddChild(QTreeWidgetItem* parent, const std::string& text) {
  new QTreeWidgetItem(parent, QStringList(QStr(text)));
}

std::string FullName(TQWCustomObject* model, TBasicElement* e) {
  std::string name;
  model->GetElementFullName(e, false, name);
  return name;
}

// the joint at tree position i: by the model's joint sequence when it names one
TBasicElement* TreeJoint(TQWCustomObject* model, int32_t i, int32_t count) {
  // Sequence entries count from 1: with {3, 1, 2} and i = 0, n becomes 2 and the third joint is
  // returned. A model of another class, or a sequence too short for i, falls back to list order.
  int32_t index = i;
  if (auto* m = dynamic_cast<TQWMBSObject*>(model); m && static_cast<int32_t>(m->JointSequence.size()) > i) {
    const int32_t n = m->JointSequence[static_cast<size_t>(i)] - 1;
    // a sequence entry outside the joints (the empty sequence holds a 0) names none
    if (n >= 0 && n < count) index = n;
  }
  return model->GetElement(index, etJoint, false);
}

}  // namespace

TCoordForm::TCoordForm(TWizardForm* Wizard) : TDataForm(Wizard) {
  setObjectName("CoordForm");
  // Without a wizard, or with a project of another class, Model is null and SetList leaves the
  // tree empty.
  Model = Wizard ? dynamic_cast<TQWMBSObject*>(Wizard->fWizardProject) : nullptr;
  auto* l = new QVBoxLayout(PanelData);
  l->setContentsMargins(0, 0, 0, 0);
  cbInfo = new QComboBox(PanelData);
  cbInfo->setObjectName("cbInfo");
  cbInfo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  for (const TBranch& b : kBranches) cbInfo->addItem(QStr(GetResText(b.Caption)));
  l->addWidget(cbInfo);
  TreeView1 = new QTreeWidget(PanelData);
  TreeView1->setObjectName("TreeView1");
  TreeView1->setHeaderHidden(true);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  l->addWidget(TreeView1, 1);
  // the combo brings its branch into view
  connect(cbInfo, &QComboBox::activated, this, [this](int i) {
    InfoIndex = i;
    // An empty tree has no such item; then the choice is just stored in InfoIndex.
    if (QTreeWidgetItem* top = TreeView1->topLevelItem(i)) {
      top->setExpanded(true);
      TreeView1->setCurrentItem(top);
      TreeView1->scrollToItem(top, QAbstractItemView::PositionAtTop);
    }
  });
  SetList();
}

TCoordForm::~TCoordForm() { TreeView1->clear(); }

void TCoordForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  // The wizard may hold another project by now, so it is asked again; without a wizard form the
  // earlier Model stays.
  if (fWizardForm) Model = dynamic_cast<TQWMBSObject*>(fWizardForm->fWizardProject);
  SetList();
}

// A top-level node shows Caption. A nested one ignores it and shows the subsystem's name with S +
// 1: the callers start at S = 0 and raise it before recursing, so the first external subsystem
// ends in "(2)", the main model counting as the first.
QTreeWidgetItem* TCoordForm::BranchNode(QTreeWidgetItem* Parent, const std::string& Caption, int32_t S,
                                        TQWCustomObject* Of) {
  if (!Parent) {
    auto* node = new QTreeWidgetItem(QStringList(QStr(Caption)));
    TreeView1->addTopLevelItem(node);
    return node;
  }
  const std::string name = (Model ? Model->GetObjectFullName(Of, true) : Of->GetName()) + "(" + std::to_string(S + 1) + ")";
  return new QTreeWidgetItem(Parent, QStringList(QStr(name)));
}

void TCoordForm::AddElementBranch(QTreeWidgetItem* Parent, TElementType Kind, const std::string& Caption,
                                  int32_t S, TQWCustomObject* Of) {
  QTreeWidgetItem* node = BranchNode(Parent, Caption, S, Of);
  // Counts the lines that get a number, not the list positions, so skipped elements leave no gaps.
  int32_t n = 0;
  const int32_t count = Of->ElementCount(Kind, false, true);
  for (int32_t i = 0; i < count; ++i) {
    if (Kind == etIdentifier) {
      // identifiers are no elements: the model's own list
      if (TIdentifier* id = Of->GetIdentifier(i)) AddChild(node, id->Name + ": " + std::to_string(++n));
      continue;
    }
    TBasicElement* e = Of->GetElement(i, Kind, false);
    if (!e) continue;
    std::string name = FullName(Of, e);
    if (Kind == etJoint) {
      auto* j = dynamic_cast<TJoint*>(e);
      if (j && j->direction < 0) name += "[-1]";
      // A removable cut joint is listed but takes no number: if the second of three joints is one,
      // the third is shown as 2.
      if (j && j->CanRemoveJoint()) {
        AddChild(node, name + " : " + GetResText(kCoMsgRemovableCut));
        continue;
      }
      ++n;
      // An external joint without its bodies still takes a number here, although
      // AddCoordinateBranch gives it no coordinates. This note wins over the cut joint note when
      // both apply.
      if (IsExternalElement(e) && !BodiesAssigned(e))
        name += " " + GetResText(kCoMsgNotConnected);
      else if (j && j->fCutJoint)
        name += " " + GetResText(kCoMsgCutJoint);
      AddChild(node, name + ": " + std::to_string(n));
    } else if (Kind == etSubsystem) {
      // External subsystems that have a model get a node of their own in the loop below.
      if (e->IsExternalSubsystem()) continue;
      AddChild(node, name + ": " + std::to_string(++n));
    } else {
      AddChild(node, name + ": " + std::to_string(++n));
    }
  }
  for (int32_t i = 0; i < Of->SubsList.Count(); ++i) {
    TBasicElement* sub = Of->SubsList[i];
    if (!sub || !sub->IsExternalSubsystem() || !sub->SubsystemModel()) continue;
    // S is passed by value, so the numbers used deeper down do not advance the count at this
    // level.
    ++S;
    AddElementBranch(node, Kind, Caption, S, sub->SubsystemModel());
  }
}

void TCoordForm::AddCoordinateBranch(QTreeWidgetItem* Parent, const std::string& Caption, int32_t S,
                                     TQWCustomObject* Of) {
  QTreeWidgetItem* node = BranchNode(Parent, Caption, S, Of);
  // Runs on through both passes: tree joints with 1 and 2 coordinates take 1 to 3, and a cut joint
  // with 3 then takes 4 to 6.
  int32_t n = 0;
  const int32_t count = Of->ElementCount(etJoint, false, true);
  // tree joints in tree order
  for (int32_t i = 0; i < count; ++i) {
    auto* j = dynamic_cast<TJoint*>(TreeJoint(Of, i, count));
    if (!j || j->fCutJoint) continue;
    if (IsExternalElement(j) && !BodiesAssigned(j)) continue;
    const std::string name = FullName(Of, j);
    for (int32_t k = 1; k <= j->GetCoordNumber(false); ++k)
      AddChild(node, std::to_string(++n) + ": " + name + "(" + std::to_string(k) + ")");
  }
  // then the cut joints, in list order
  for (int32_t i = 0; i < count; ++i) {
    auto* j = dynamic_cast<TJoint*>(Of->GetElement(i, etJoint, false));
    // Removable cut joints get no coordinate lines, just as they get no number in the joint
    // branch.
    if (!j || !j->fCutJoint || j->CanRemoveJoint()) continue;
    const std::string name = FullName(Of, j);
    // a cut joint answers no tree coordinates: all of its own are counted
    for (int32_t k = 1; k <= j->GetCoordNumber(true); ++k)
      AddChild(node, std::to_string(++n) + ": " + name + "(" + std::to_string(k) + "), " + GetResText(kCoMsgCutJoint));
  }
  for (int32_t i = 0; i < Of->SubsList.Count(); ++i) {
    TBasicElement* sub = Of->SubsList[i];
    if (!sub || !sub->IsExternalSubsystem() || !sub->SubsystemModel()) continue;
    ++S;
    AddCoordinateBranch(node, Caption, S, sub->SubsystemModel());
  }
}

void TCoordForm::SetList() {
  TreeView1->clear();
  // Leaves after the clearing, so no stale items remain, and before updates are switched off, so
  // they cannot stay off.
  if (!Model) return;
  TreeView1->setUpdatesEnabled(false);
  for (const TBranch& b : kBranches) {
    const std::string caption = GetResText(b.Caption);
    if (b.Kind == etNoType)
      AddCoordinateBranch(nullptr, caption, 0, Model);
    else
      AddElementBranch(nullptr, b.Kind, caption, 0, Model);
  }
  TreeView1->setUpdatesEnabled(true);
}

}  // namespace qw
