/*
 * Lets the user pick a model identifier with a range of values and a number of points, and sets
 * the chosen identifier to a given value on request. The choice runs from the button through a
 * popup tree to ChooseIdentifier, which fills both limits; edits in the fields flow back through
 * GetProcessDataExit. Numbers are kept both in members and as text in the widgets, so the setters
 * update the two together. The free functions handle names and number text.
 */
#include "linear/forms/par_limits_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTreeWidget>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

#include "foundation/forms/qw_list_view.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/elem_list_form.h"
#include "integration/linear_analysis.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/subsystems.h"
#include "results/graphs/custom_variable.h"
#include "results/graphs/standard_var_events.h"
#include "results/variable_info.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"

namespace qw {

// Only the last dot counts: "a.b.c" gives "c", and a name without a dot comes back whole.
std::string StripQualifier(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

// Names are compared without regard to case or outer blanks, so " Body1" matches "body1". All
// matches are returned except Exclude; with no simulation model the result is empty.
TNamedList FindElementsByName(const std::string& Name, TElementType Kind, const TBasicElement* Exclude) {
  TNamedList found;
  TQWMBSObject* model = MainObject().SimModel;
  if (!model) return found;
  const std::string wanted = LowerCase(Trim(Name));
  for (TNamedEntry& e : model->GetNameListSimple(Kind, true)) {
    if (!e.Object || e.Object == Exclude) continue;
    // an included subsystem goes by the name of its model
    std::string name = e.Object->GetName();
    if (auto* sub = dynamic_cast<TSubsystem*>(e.Object); sub && sub->SubsystemModel())
      name = sub->SubsystemModel()->GetName();
    if (LowerCase(Trim(name)) == wanted) found.push_back(std::move(e));
  }
  return found;
}

std::string GeneralText10(double v) {
  char b[40];
  // Gives at most ten significant digits without trailing zeros: 0.25 stays "0.25" and 1/3 becomes
  // "0.3333333333". Even with a sign and a three-digit exponent the text fits the buffer.
  std::snprintf(b, sizeof b, "%.10g", v);
  return b;
}

TParLimitsFrm::TParLimitsFrm(QWidget* owner) : QWidget(owner) {
  setObjectName("ParLimitsFrm");
  auto* outer = new QVBoxLayout(this);
  PanelForData = new QWidget(this);
  PanelForData->setObjectName("PanelForData");
  outer->addWidget(PanelForData);
  auto* panel = new QVBoxLayout(PanelForData);
  panel->setContentsMargins(0, 0, 0, 0);
  gbParameter = new QGroupBox(PanelForData);
  gbParameter->setObjectName("gbParameter");
  panel->addWidget(gbParameter);
  auto* form = new QFormLayout(gbParameter);
  auto* identRow = new QHBoxLayout;
  ceIdentifier = new QLineEdit(gbParameter);
  ceIdentifier->setObjectName("ceIdentifier");
  ceIdentifier->setReadOnly(true);
  ceIdentifier->setToolTip(QString::fromStdString(GetResText(112)));
  ceIdentifierButton = new QToolButton(gbParameter);
  ceIdentifierButton->setObjectName("ceIdentifierButton");
  ceIdentifierButton->setText("...");
  identRow->addWidget(ceIdentifier);
  identRow->addWidget(ceIdentifierButton);
  form->addRow("Identifier", identRow);
  ceLeftLimit = new QLineEdit(gbParameter);
  ceLeftLimit->setObjectName("ceLeftLimit");
  ceRightLimit = new QLineEdit(gbParameter);
  ceRightLimit->setObjectName("ceRightLimit");
  form->addRow("From", ceLeftLimit);
  form->addRow("To", ceRightLimit);
  senPoints = new QSpinBox(gbParameter);
  senPoints->setObjectName("senPoints");
  senPoints->setRange(1, 100000);
  senPoints->setValue(1);
  form->addRow("Points", senPoints);
  chkStore = new QCheckBox("Store coordinates and identifiers", gbParameter);
  chkStore->setObjectName("chkStore");
  form->addRow(chkStore);
  // the sweep parameter's variable: its descriptor reads the swept value
  auto info = std::make_unique<TVariableInfo>();
  info->v_type = 1001;
  info->v_ident = "SteadyParam";
  info->v_comment = GetResText(880);
  CustomVariable = std::make_unique<TCustomVariable>();
  CustomVariable->SetName("SteadyParam");
  CustomVariable->SetComment(GetResText(880));
  SetStandardVarEvents(*CustomVariable);
  CustomVariable->SetData(std::make_unique<TElementData>(std::move(info)));
  lvVars = new TQWListView(gbParameter);
  lvVars->setObjectName("lvVars");
  lvVars->setHeaderHidden(true);
  lvVars->setMaximumHeight(28);
  lvVars->setToolTip("Drag it into a graph window to plot other variables over the identifier");
  auto* item = new QTreeWidgetItem(lvVars, QStringList{QString::fromStdString(GetResText(884))});
  // The row holds a plain pointer; the form keeps ownership of the variable.
  TQWListView::SetItemData(item, CustomVariable.get());
  lvVars->setVisible(false);
  form->addRow(lvVars);
  connect(ceIdentifierButton, &QToolButton::clicked, this, [this] { ceIdentifierButtonClick(); });
  for (QLineEdit* e : {ceLeftLimit, ceRightLimit})
    connect(e, &QLineEdit::editingFinished, this, [this] { GetProcessDataExit(); });
  connect(senPoints, &QSpinBox::valueChanged, this, [this] { GetProcessDataExit(); });
}

TParLimitsFrm::~TParLimitsFrm() {
  // The dialog goes first because it was given a pointer to the tree freed next. Left to the base
  // class as a child, it would be destroyed after this form's members, which its destroy callback
  // uses.
  delete IdentList;
  FreeNameTree(IdentNameList);
}

// Reads all three fields whichever one changed. Text that is not a number, such as an empty field,
// leaves the earlier limit in force.
void TParLimitsFrm::GetProcessDataExit() {
  bool ok = false;
  const double l = ceLeftLimit->text().toDouble(&ok);
  if (ok) fLeftLimit = l;
  const double r = ceRightLimit->text().toDouble(&ok);
  if (ok) fRightLimit = r;
  fnPoints = senPoints->value();
}

void TParLimitsFrm::SetLeftLimit(double v) {
  fLeftLimit = v;
  ceLeftLimit->setText(QString::fromStdString(GeneralText10(v)));
}

void TParLimitsFrm::SetRightLimit(double v) {
  fRightLimit = v;
  ceRightLimit->setText(QString::fromStdString(GeneralText10(v)));
}

void TParLimitsFrm::SetNPoints(int32_t n) {
  fnPoints = n;
  // Without the block, valueChanged would run GetProcessDataExit, which reads the limits back from
  // their text.
  const QSignalBlocker block(senPoints);
  senPoints->setValue(n);
}

// Both limits start at the identifier's current value: for 2.5 the range is 2.5 to 2.5 until the
// user edits it. A null identifier keeps the previous choice.
void TParLimitsFrm::ChooseIdentifier(TIdentifier* ident, const std::string& qualifiedName) {
  if (!ident) return;
  SetCurrentIdentifier(ident);
  ceIdentifier->setText(QString::fromStdString(qualifiedName));
  const double v = ident->GetValue();
  SetLeftLimit(v);
  SetRightLimit(v);
  ceIdentifier->setToolTip(QString::fromStdString(GetResText(112) + "\n\r" + qualifiedName + " (" + GeneralText10(v) + ")"));
}

void TParLimitsFrm::EquateSelectedIdent(TRunData& run, double value) {
  // Until an identifier has been chosen, the run is left untouched.
  if (fCIdentifier) SetSweepIdentifier(run, *fCIdentifier, value);
}

void TParLimitsFrm::ceIdentifierButtonClick() {
  TQWMBSObject* model = MainObject().SimModel;
  if (!model) return;
  // The old dialog must go before the tree it shows is freed and rebuilt below.
  delete IdentList;
  IdentList = nullptr;
  // the tree of the model's identifiers, its subsystems' under their names
  FreeNameTree(IdentNameList);
  IdentNameList = model->GetIdentNameList(true, false);
  IdentList = new TElemListFrm(this);
  IdentList->setObjectName("IdentList");
  // Picking m under B under A, with A below the root, passes on "A.B.m". A node without an
  // identifier changes nothing and does not ask the dialog to close.
  IdentList->fOnSelectElement = [this](QTreeWidget* tree, bool& ShouldClose) {
    QTreeWidgetItem* node = tree ? tree->currentItem() : nullptr;
    TIdentifier* ident = IdentList ? IdentList->SelectedIdentifier() : nullptr;
    if (!node || !ident) return;
    // the captions of the node's ancestors below the root, each with ".", then its name
    std::string qualified = node->parent() ? TElemListFrm::GetFullName(node->parent(), ".") : std::string();
    if (!qualified.empty()) qualified += ".";
    ChooseIdentifier(ident, qualified + ident->Name);
    ShouldClose = true;
  };
  // Forgets a dialog that is destroyed on its own, so that neither the next click nor the
  // destructor deletes it again. The comparison keeps an older dialog from clearing the pointer to
  // a newer one.
  IdentList->FOnListFormDestroy = [this](TElemListFrm* Sender) {
    if (IdentList == Sender) IdentList = nullptr;
  };
  IdentList->SetElemList(IdentNameList.get());
  IdentList->SelectIdentifier(fCIdentifier);
  IdentList->PlaceUnderControl(ceIdentifier);
  IdentList->show();
  IdentList->raise();
  IdentList->activateWindow();
  IdentList->TreeView1->setFocus();
}

}  // namespace qw
