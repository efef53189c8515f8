/*
 * Provides the sub-forms that edit the laws of a scalar force and maps a law kind to the factory
 * of its form. Plain laws share one table-driven form: a list of names, captions and field
 * accessors yields the edits, their loading and the writing back, and derived forms hide rows or
 * put choices into the Extra panel. Formulas, external functions, hysteresis and curve lists have
 * forms of their own. Loading is kept apart from editing by NewDataInit and, for the hysteresis
 * table, by fCurvesFilling; changed choices and table cells end in SetDataModification.
 */
#include "input/forms/force_law_editors.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <type_traits>

#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "foundation/number_lists.h"
#include "foundation/contours/continuum_list.h"
#include "input/forms/form_util.h"
#include "input/forms/force_list_editor.h"
#include "input/forms/library_law_editor.h"
#include "input/forms/point_law_editors.h"
#include "input/forms/services.h"
#include "model/identifiers.h"
#include "modeltext/error_code_messages.h"
#include "simulation/forces/array_function.h"

namespace qw {
namespace {

// a parameter bound to a string member of law class L
template <class L>
TBFrcParameter Par(const char* Name, const char* Caption, std::string L::*Member) {
  // The accessor returns a reference, so the same function serves for loading and for writing. The
  // cast is unchecked: a form must be given laws of class L or of a class derived from it.
  return {Name, Caption, [Member](TBasicElement* e) -> std::string& { return static_cast<L*>(e)->*Member; }};
}

// a group of two exclusive choices
QGroupBox* MakeChoice(QWidget* Parent, const char* Name, const char* Item0, const char* Item1, QRadioButton*& R0,
                      QRadioButton*& R1) {
  // Both buttons sit in the same box, and Qt makes radio buttons of one parent exclude each other.
  // They are returned through R0 and R1, and the caller connects them; their object names are Name
  // with "0" or "1" added.
  auto* box = new QGroupBox(Parent);
  box->setObjectName(Name);
  auto* l = new QHBoxLayout(box);
  R0 = new QRadioButton(Item0, box);
  R0->setObjectName(QString(Name) + "0");
  R1 = new QRadioButton(Item1, box);
  R1->setObjectName(QString(Name) + "1");
  l->addWidget(R0);
  l->addWidget(R1);
  return box;
}

// The order is part of the contract: the friction forms reach the force as row 0 and the sliding
// coefficient as row 4, and one of them renames rows 0 to 3 by index. New parameters belong at the
// end.
std::vector<TBFrcParameter> FrictionParameters() {
  return {Par<TBFrcFriction>("edF0", "N", &TBFrcFriction::NForce),
          Par<TBFrcFriction>("edFriction0", "f0/f", &TBFrcFriction::fFriction0),
          Par<TBFrcFriction>("edCStiff", "c", &TBFrcFriction::cStiff),
          Par<TBFrcFriction>("edCDiss", "d", &TBFrcFriction::cDiss),
          Par<TBFrcFriction>("edFriction", "f", &TBFrcFriction::fFriction)};
}

}  // namespace

// ---------------------------------------------------------------- parameter forms

TBFrcParamForm::TBFrcParamForm(TWizardForm* Wizard, TDataForm* Owner, const std::vector<TBFrcParameter>& Parameters,
                               bool WriteAll)
    : TDataForm(Wizard, Owner), fParameters(Parameters), fWriteAll(WriteAll) {
  // Builds one row for each parameter, so fParameters, Edits and Labels share their indices.
  // Derived forms depend on this when they hide or rename rows by number.
  auto* outer = new QVBoxLayout(PanelData);
  outer->setContentsMargins(4, 2, 4, 2);
  auto* layout = new QFormLayout;
  outer->addLayout(layout);
  for (size_t i = 0; i < fParameters.size(); ++i) {
    auto* edit = new TQwEdit(PanelData);
    edit->setObjectName(forms::QStr(fParameters[i].Name));
    edit->setProperty("Tag", static_cast<int>(i));
    edit->SetExpressionType(etAdvancedConst);
    auto* label = new QLabel(forms::QStr(fParameters[i].Caption), PanelData);
    label->setObjectName(forms::QStr("Label" + fParameters[i].Name));
    label->setBuddy(edit);
    BindLabel(label);
    layout->addRow(label, edit);
    Edits.push_back(edit);
    Labels.push_back(label);
    // The index is captured by value because the writer runs long after the loop has ended; it
    // tells WriteParameters which field the text belongs to.
    const int tag = static_cast<int>(i);
    BindExpressionEdit(edit, [this, tag](const std::string& text) { WriteParameters(tag, text); });
  }
  // An empty panel below the rows, into which derived forms put their choices. The stretch after
  // it takes up spare height and keeps the rows together at the top.
  Extra = new QWidget(PanelData);
  Extra->setObjectName("PanelExtra");
  auto* el = new QVBoxLayout(Extra);
  el->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(Extra);
  outer->addStretch(1);
}

// Finds an edit by its parameter name and gives null for an unknown one. The constructors below
// use the result without a test, so the names there must match the parameter list exactly.
TQwEdit* TBFrcParamForm::Edit(const std::string& Name) const {
  for (size_t i = 0; i < fParameters.size(); ++i)
    if (fParameters[i].Name == Name) return Edits[i];
  return nullptr;
}

// Fills the edits from the law, or blanks them when there is none. NewDataInit is raised meanwhile
// so that setting text does not pass for typing, and its former value is restored in case the
// caller had raised it already.
void TBFrcParamForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  const bool old = NewDataInit;
  NewDataInit = true;
  for (size_t i = 0; i < fParameters.size(); ++i) {
    Edits[i]->setText(fData ? forms::QStr(fParameters[i].Field(fData)) : QString());
    if (fData) SetCExprHint(Edits[i]);
  }
  NewDataInit = old;
}

// Writes either the one field that was left or all shown ones, as the form was constructed. In the
// second mode a hidden row keeps the law's own text: in the plain friction form, leaving f0 writes
// N, f0, c and d but not f. The test uses isHidden, which looks at the edit's own state and not at
// whether its parents are on screen.
void TBFrcParamForm::WriteParameters(int Tag, const std::string& Text) {
  if (!fData) return;
  if (!fWriteAll) {
    fParameters[static_cast<size_t>(Tag)].Field(fData) = Text;
    return;
  }
  // every visible parameter from its edit (a hidden edit keeps the law's text)
  for (size_t i = 0; i < fParameters.size(); ++i)
    if (!Edits[i]->isHidden()) fParameters[i].Field(fData) = Edits[i]->text().toStdString();
}

TBFrcLinForm::TBFrcLinForm(TWizardForm* Wizard, TDataForm* Owner)
    : TBFrcParamForm(Wizard, Owner,
                     {Par<TBFrcLinear>("edF0", "F0", &TBFrcLinear::F0), Par<TBFrcLinear>("edC", "c", &TBFrcLinear::cStiff),
                      Par<TBFrcLinear>("edX0", "x0", &TBFrcLinear::x0), Par<TBFrcLinear>("edD", "d", &TBFrcLinear::cDiss),
                      Par<TBFrcLinear>("edQ", "Q", &TBFrcLinear::Q0), Par<TBFrcLinear>("edW", "w", &TBFrcLinear::Omega),
                      Par<TBFrcLinear>("edA", "a", &TBFrcLinear::Alpha)},
                     false) {
  // The constructor passes false for WriteAll, so leaving a field writes that field alone.
  setObjectName("BFrcLinForm");
  // the captions of the formula letters keep their own names
  const char* labels[] = {"LabelF0", "LabelC", "LabelX0", "LabelD", "LabelQ", "LabelW", "Label1A"};
  // The base constructor named the labels after the edits, such as "LabeledF0"; here they get the
  // names from the table. It needs one entry for each of the seven parameters, in the same order.
  for (size_t i = 0; i < Labels.size(); ++i) Labels[i]->setObjectName(labels[i]);
  rgForceType = MakeChoice(Extra, "rgForceType", "x", "v", rgForceType0, rgForceType1);
  Extra->layout()->addWidget(rgForceType);
  rgForceType->hide();
  connect(rgForceType0, &QRadioButton::clicked, this, [this] { rgForceTypeClick(); });
  connect(rgForceType1, &QRadioButton::clicked, this, [this] { rgForceTypeClick(); });
}

// setChecked does not emit clicked, so the handler is called by hand to bring the x0 row in line
// with the law. NewDataInit is raised around the call, and loading thus leaves the data unmarked.
void TBFrcLinForm::SetCurrentData(TBasicElement* E) {
  TBFrcParamForm::SetCurrentData(E);
  auto* law = dynamic_cast<TBFrcLinear*>(fData);
  if (!law) return;
  (law->Elastic ? rgForceType0 : rgForceType1)->setChecked(true);
  const bool old = NewDataInit;
  NewDataInit = true;
  rgForceTypeClick();
  NewDataInit = old;
}

// Row 2 is x0, which is shown for the elastic choice alone. The visibility is set even without a
// law, whereas the law is marked as modified just when its flag really changes outside loading.
void TBFrcLinForm::rgForceTypeClick() {
  const bool elastic = rgForceType0->isChecked();
  Labels[2]->setVisible(elastic);
  Edits[2]->setVisible(elastic);
  auto* law = dynamic_cast<TBFrcLinear*>(fData);
  if (!law) return;
  const bool changed = law->Elastic != elastic;
  law->Elastic = elastic;
  if (changed && !NewDataInit) SetDataModification(true);
}

TBFrcFrictionForm::TBFrcFrictionForm(TWizardForm* Wizard, TDataForm* Owner)
    : TBFrcFrictionForm(Wizard, Owner, FrictionParameters()) {}

TBFrcFrictionForm::TBFrcFrictionForm(TWizardForm* Wizard, TDataForm* Owner,
                                     const std::vector<TBFrcParameter>& Parameters)
    : TBFrcParamForm(Wizard, Owner, Parameters, true) {
  // This constructor takes the parameter list so that derived forms can rename or append
  // parameters, while the first five positions have to stay as FrictionParameters gives them. The
  // sliding coefficient in row 4 is hidden, and being hidden it is skipped when the other rows are
  // written.
  setObjectName("BFrcFrictionForm");
  // the sliding coefficient is the scale of the others here
  Edit("edFriction")->hide();
  Labels[4]->hide();
}

TBFrcElastFrictionForm::TBFrcElastFrictionForm(TWizardForm* Wizard, TDataForm* Owner)
    : TBFrcElastFrictionForm(Wizard, Owner, FrictionParameters()) {}

TBFrcElastFrictionForm::TBFrcElastFrictionForm(TWizardForm* Wizard, TDataForm* Owner,
                                               const std::vector<TBFrcParameter>& Parameters)
    : TBFrcFrictionForm(Wizard, Owner, Parameters) {
  setObjectName("BFrcElastFrictionForm");
  chkAutoInitials = new QCheckBox(Extra);
  chkAutoInitials->setObjectName("chkAutoInitials");
  Extra->layout()->addWidget(chkAutoInitials);
  chkAutoInitials->hide();
  // clicked comes from the user and not from setChecked, so SetCurrentData can set the box without
  // reaching this handler. An unchanged value is not reported.
  connect(chkAutoInitials, &QCheckBox::clicked, this, [this](bool on) {
    auto* law = dynamic_cast<TBFrcElastFriction*>(fData);
    if (!law || NewDataInit || law->AutoInitials == on) return;
    law->AutoInitials = on;
    SetDataModification(true);
  });
}

// The rows are loaded by the base form first. Without a law of this class the box keeps its last
// state.
void TBFrcElastFrictionForm::SetCurrentData(TBasicElement* E) {
  TBFrcFrictionForm::SetCurrentData(E);
  if (auto* law = dynamic_cast<TBFrcElastFriction*>(fData)) chkAutoInitials->setChecked(law->AutoInitials);
}

TBFrcElastFriction2Form::TBFrcElastFriction2Form(TWizardForm* Wizard, TDataForm* Owner)
    : TBFrcElastFrictionForm(Wizard, Owner, [] {
        auto p = FrictionParameters();
        p[0].Caption = "N";
        p[1].Caption = "f0";
        p[2].Caption = "c1";
        p[3].Caption = "c2";
        // L0 is appended as row 5, after the five common parameters, so the row numbers used by
        // the base constructors stay valid.
        p.push_back(Par<TBFrcElastFriction2>("edL0", "L0", &TBFrcElastFriction2::L0));
        return p;
      }()) {
  // The base constructor has already hidden row 4, and this one turns the choice round: f is shown
  // and the force in row 0 is hidden. As hidden rows are not written, the law keeps its force
  // text.
  setObjectName("BFrcElastFriction2Form");
  // the sticking and sliding coefficients are both typed; the force is not
  Edit("edFriction")->show();
  Labels[4]->show();
  Edit("edF0")->hide();
  Labels[0]->hide();
}

TBFrcElastPlastForm::TBFrcElastPlastForm(TWizardForm* Wizard, TDataForm* Owner)
    : TBFrcParamForm(Wizard, Owner,
                     {Par<TBElastPlast>("edCStiff", "c", &TBElastPlast::cStiff),
                      Par<TBElastPlast>("edCStiff1", "c1", &TBElastPlast::cStiff1),
                      Par<TBElastPlast>("edL0", "L0", &TBElastPlast::L0),
                      Par<TBElastPlast>("edCDissLinear", "d", &TBElastPlast::cDissLinear),
                      Par<TBElastPlast>("edcDissSquare", "d2", &TBElastPlast::cDissSquare),
                      Par<TBElastPlast>("edvStar", "v*", &TBElastPlast::vStar)},
                     true) {
  // Rows 4 and 5, d2 and v*, are hidden, and the form writes all shown rows at once. Texts that a
  // law already has for these two therefore survive an edit of the others.
  setObjectName("BFrcElastPlastForm");
  for (size_t i = 4; i < 6; ++i) {
    Edits[i]->hide();
    Labels[i]->hide();
  }
}

TBfrcFancherForm::TBfrcFancherForm(TWizardForm* Wizard, TDataForm* Owner)
    : TBFrcParamForm(Wizard, Owner,
                     {Par<TBFrcFancher>("edK_Compressed", "Kc", &TBFrcFancher::K_Compressed),
                      Par<TBFrcFancher>("edK_Stretched", "Ks", &TBFrcFancher::K_Stretched),
                      Par<TBFrcFancher>("edF_Compressed", "Fc", &TBFrcFancher::F_Compressed),
                      Par<TBFrcFancher>("edF_Stretched", "Fs", &TBFrcFancher::F_Stretched),
                      Par<TBFrcFancher>("edBeta", "Beta", &TBFrcFancher::Beta),
                      Par<TBFrcFancher>("edL0", "L0", &TBFrcFancher::L0)},
                     false) {
  // Each field is written on its own, as no row is derived from another and none is hidden.
  setObjectName("BfrcFancherForm");
}

TBFrcImpactForm::TBFrcImpactForm(TWizardForm* Wizard, TDataForm* Owner)
    : TBFrcParamForm(Wizard, Owner,
                     {Par<TBFrcImpact>("edL0", "L0", &TBFrcImpact::L0), Par<TBFrcImpact>("edCStiff", "c", &TBFrcImpact::cStiff),
                      Par<TBFrcImpact>("edCDiss", "d", &TBFrcImpact::cDiss),
                      Par<TBFrcImpact>("edDLDiss", "dL", &TBFrcImpact::dLDiss),
                      Par<TBFrcImpact>("edEStiff", "e", &TBFrcImpact::EStiff)},
                     true) {
  setObjectName("BFrcImpactForm");
  rgBumpStop = MakeChoice(Extra, "rgBumpStop", "x < L0", "x > L0", rgBumpStop0, rgBumpStop1);
  Extra->layout()->addWidget(rgBumpStop);
  connect(rgBumpStop0, &QRadioButton::clicked, this, [this] { rgBumpStopClick(); });
  connect(rgBumpStop1, &QRadioButton::clicked, this, [this] { rgBumpStopClick(); });
}

// The first button, "x < L0", stands for BumpStop true. No guard is needed around setChecked,
// because the handler is connected to clicked.
void TBFrcImpactForm::SetCurrentData(TBasicElement* E) {
  TBFrcParamForm::SetCurrentData(E);
  if (auto* law = dynamic_cast<TBFrcImpact*>(fData)) (law->BumpStop ? rgBumpStop0 : rgBumpStop1)->setChecked(true);
}

// Clicking the button that is already chosen ends at the comparison and leaves the data unmarked.
void TBFrcImpactForm::rgBumpStopClick() {
  auto* law = dynamic_cast<TBFrcImpact*>(fData);
  if (!law || NewDataInit) return;
  const bool compression = rgBumpStop0->isChecked();
  if (law->BumpStop == compression) return;
  law->BumpStop = compression;
  SetDataModification(true);
}

// ---------------------------------------------------------------- formula and external function

TBFrcExprForm::TBFrcExprForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  setObjectName("BFrcExprForm");
  auto* layout = new QFormLayout(PanelData);
  layout->setContentsMargins(4, 2, 4, 2);
  edF = new TQwEdit(PanelData);
  edF->setObjectName("edF");
  // The expression type differs from that of the parameter rows: the text is a formula of x, v and
  // t and not a constant.
  edF->SetExpressionType(etBFrcExpression);
  auto* label = new QLabel("F(x, v, t)", PanelData);
  label->setObjectName("LabeledF");
  layout->addRow(label, edF);
  // The law is looked up when the text is written and not when the form is built, since the same
  // form is handed different laws in the course of its life. Without one the text is dropped.
  BindExpressionEdit(edF, [this](const std::string& text) {
    if (auto* law = dynamic_cast<TBFrcExpression*>(fData)) law->Expression = text;
  });
}

// Without a formula law the edit is blanked, so that the text of the law shown before does not
// remain.
void TBFrcExprForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  const bool old = NewDataInit;
  NewDataInit = true;
  auto* law = dynamic_cast<TBFrcExpression*>(fData);
  edF->setText(law ? forms::QStr(law->Expression) : QString());
  NewDataInit = old;
}

TbFrcExtForm::TbFrcExtForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  setObjectName("bFrcExtForm");
  auto* layout = new QFormLayout(PanelData);
  layout->setContentsMargins(4, 2, 4, 2);
  edIdentifier = new QLineEdit(PanelData);
  edIdentifier->setObjectName("edIdentifier");
  auto* label = new QLabel("F(x, v, t)", PanelData);
  label->setObjectName("LabeledIdentifier");
  layout->addRow(label, edIdentifier);
  // Stores a function name and not a formula, which is why a plain line edit with its own binding
  // is used here.
  BindFunctionNameEdit(edIdentifier, [this](const std::string& name) {
    if (auto* law = dynamic_cast<TBFrcExternal*>(fData)) law->FunctionName = name;
  });
}

void TbFrcExtForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  const bool old = NewDataInit;
  NewDataInit = true;
  auto* law = dynamic_cast<TBFrcExternal*>(fData);
  edIdentifier->setText(law ? forms::QStr(law->FunctionName) : QString());
  // a leave compares with the stored name
  edIdentifier->setProperty("qwOldText", edIdentifier->text());
  NewDataInit = old;
}

// ---------------------------------------------------------------- hysteresis

TBFrcHysterForm::TBFrcHysterForm(TWizardForm* Wizard, TDataForm* Owner) : TBFrcPointsSymbForm(Wizard, Owner) {
  setObjectName("BFrcHysterForm");
  // the branches take the abscissa and direction of their points as they stand
  chkCompressionPositive->hide();
  rgAbscissaType->hide();
  PanelPeriodic->hide();
  // The cast expects the base form to have given PanelData a vertical box layout; the table and
  // the loading choice are added below its widgets.
  auto* layout = static_cast<QVBoxLayout*>(PanelData->layout());
  // Row 0 serves as the heading and rows 1 to 6 are the branches. Column 0 holds the caption,
  // column 1 the list of point numbers and column 2 the interpolation order. Cells made by fixed
  // cannot be edited.
  sgCurves = new QTableWidget(7, 3, PanelData);
  sgCurves->setObjectName("sgCurves");
  sgCurves->horizontalHeader()->hide();
  sgCurves->verticalHeader()->hide();
  auto fixed = [this](int r, int c, const std::string& text) {
    auto* item = new QTableWidgetItem(forms::QStr(text));
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    sgCurves->setItem(r, c, item);
  };
  fixed(0, 0, GetResText(991));
  fixed(0, 1, GetResText(992));
  fixed(0, 2, GetResText(993));
  fixed(1, 0, GetResText(1465));
  fixed(2, 0, FormatOneString(GetResText(1467), "X1"));
  fixed(3, 0, FormatOneString(GetResText(1466), "X2"));
  fixed(4, 0, FormatOneString(GetResText(1468), "Y1"));
  fixed(5, 0, FormatOneString(GetResText(1469), "Y2"));
  // The width is fitted before row 6 gets its caption, so that text has no influence on the
  // column; 5 pixels are added as a margin.
  sgCurves->resizeColumnToContents(0);
  sgCurves->setColumnWidth(0, sgCurves->columnWidth(0) + 5);
  fixed(6, 0, GetResText(91));
  layout->addWidget(sgCurves);
  rgLoading = new QGroupBox(PanelData);
  rgLoading->setObjectName("rgLoading");
  auto* rl = new QHBoxLayout(rgLoading);
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(rgLoading);
    r->setObjectName(QString("rgLoading%1").arg(i));
    rl->addWidget(r);
    rgLoadingItems.push_back(r);
    connect(r, &QRadioButton::clicked, this, [this, i] {
      auto* law = dynamic_cast<TBFrcHysteresis*>(fData);
      if (!law || NewDataInit || law->LoadingType == i) return;
      law->LoadingType = static_cast<TLoadingType>(i);
      SetDataModification(true);
    });
  }
  layout->addWidget(rgLoading);
  // Connected after the fixed cells are filled, so building the table does not start a check.
  // Later fillings by code raise fCurvesFilling, because cellChanged fires for them as well.
  connect(sgCurves, &QTableWidget::cellChanged, this, [this](int, int) {
    if (!fCurvesFilling) sgCurvesExit();
  });
}

// Replaces the editable cells of the six branches; table row k belongs to index k - 1 in the law's
// arrays. The table deletes the items it had before. A loading type outside 0..2 leaves the
// buttons as they are.
void TBFrcHysterForm::SetCurrentData(TBasicElement* E) {
  TBFrcPointsSymbForm::SetCurrentData(E);
  auto* law = dynamic_cast<TBFrcHysteresis*>(fData);
  fCurvesFilling = true;
  for (int k = 1; k <= 6; ++k) {
    sgCurves->setItem(k, 1, new QTableWidgetItem(law ? forms::QStr(law->PointsIndices[static_cast<size_t>(k - 1)]) : QString()));
    sgCurves->setItem(k, 2, new QTableWidgetItem(law ? QString::number(law->InterpolationOrder[static_cast<size_t>(k - 1)]) : QString()));
  }
  if (law && law->LoadingType >= 0 && law->LoadingType < 3) rgLoadingItems[static_cast<size_t>(law->LoadingType)]->setChecked(true);
  fCurvesFilling = false;
}

// Runs after a change in any cell and checks all six branches from the top. Valid entries go into
// the law as they are met, and the first bad point list ends the pass with a message. With 5
// points, "1,3,5" is valid and "1,6" is not, since numbers run from 1 to the point count.
void TBFrcHysterForm::sgCurvesExit() {
  auto* law = dynamic_cast<TBFrcHysteresis*>(fData);
  // A cell may still report a change while the form or its owner is being torn down; the law must
  // not be touched then.
  if (!law || NewDataInit || OwnerDeleting() || DestroyingProcess()) return;
  const int32_t n = law->Points.Count();
  bool changed = false;
  fCurvesFilling = true;
  for (int k = 1; k <= 6; ++k) {
    const size_t b = static_cast<size_t>(k - 1);
    // the order: 1..4, anything else shows the stored one again
    QTableWidgetItem* order = sgCurves->item(k, 2);
    bool ok = false;
    const int o = order ? order->text().trimmed().toInt(&ok) : 0;
    if (ok && o >= 1 && o <= 4) {
      if (o != law->InterpolationOrder[b]) {
        law->InterpolationOrder[b] = o;
        changed = true;
      }
    } else if (order) {
      // Writing to the cell fires cellChanged again. fCurvesFilling is raised during the loop, so
      // this does not start a second pass inside the first.
      order->setText(QString::number(law->InterpolationOrder[b]));
    }
    QTableWidgetItem* cell = sgCurves->item(k, 1);
    const std::string text = cell ? cell->text().trimmed().toStdString() : std::string();
    if (text.empty()) continue;  // the branch stays as it is
    TIntArray indices;
    bool valid = StrToIndexList(text, indices, ',') && !indices.empty();
    for (int32_t i : indices) valid = valid && i >= 1 && i <= n;
    if (!valid) {
      // The flag has to be lowered on this early way out too, or later edits would be ignored.
      // Rows above the bad one are already stored, so they are reported before the message
      // appears. The bad text stays in its cell, which becomes the current one for correction.
      fCurvesFilling = false;
      if (changed) SetDataModification(true);
      AppMessageDlg(FormatOneString(GetResText(1446), text), mtError, mbOK);
      sgCurves->setCurrentCell(k, 1);
      return;
    }
    // The text is stored as typed apart from the outer blanks, so "1, 3" and "1,3" count as
    // different even though they name the same points.
    if (text != law->PointsIndices[b]) {
      law->PointsIndices[b] = text;
      changed = true;
    }
  }
  fCurvesFilling = false;
  if (changed) SetDataModification(true);
}

// Draws the branches as stored in the law, with the captions taken from the table. Branches
// without points are left out. Each is interpolated with its own order and sampled evenly from its
// first to its last abscissa.
void TBFrcHysterForm::btnVisualizeClick() {
  auto* law = dynamic_cast<TBFrcHysteresis*>(fData);
  if (!law) return;
  // black: the first and the last branch; red: the loading pair; grey: the unloading pair
  constexpr uint32_t kColors[6] = {0x000000, 0x0000FF, 0x0000FF, 0x808080, 0x808080, 0x000000};
  constexpr int kSamples = 30;
  std::vector<inputforms::TVisualCurve> curves;
  for (int32_t k = 1; k <= 6; ++k) {
    std::vector<double> x, y;
    if (!law->GetNPointArray(k, x, y) || x.empty()) continue;
    TArrayFunction f;
    f.SetOrder(law->InterpolationOrder[static_cast<size_t>(k - 1)]);
    f.SetDataFromArrays(x, y);
    inputforms::TVisualCurve c;
    if (QTableWidgetItem* label = sgCurves->item(k, 0)) c.Caption = label->text().toStdString();
    c.Color = kColors[k - 1];
    // A branch of one point has equal ends, so all its samples fall on one place; a marker makes
    // it visible.
    c.Marker = x.size() == 1 ? 3 : 0;
    const double a = x.front(), b = x.back();
    for (int i = 0; i < kSamples; ++i) {
      // Dividing by kSamples - 1 makes the last sample fall on the end: for a branch from 0 to 58
      // the step is 58 / 29 = 2, and i = 29 gives 58.
      const double t = a + (b - a) * i / (kSamples - 1);
      // single precision, as the graph keeps its points
      c.Points.emplace_back(static_cast<float>(t), static_cast<float>(f.Value(t)));
    }
    curves.push_back(std::move(c));
  }
  inputforms::TVisualWindow window;
  window.Title = GetResText(652);
  window.Height = PanelData->height();
  window.ListSize = 70;
  window.GraphsWidth = 2;
  window.SelectedWidth = 4;
  CallService(inputforms::Services().ShowCurves, PanelData, window, curves);
}

// ---------------------------------------------------------------- curve list

TBFrcLinesForm::TBFrcLinesForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  setObjectName("BFrcLinesForm");
  auto* layout = new QFormLayout(PanelData);
  layout->setContentsMargins(4, 2, 4, 2);
  ComboEdit1 = new QLineEdit(PanelData);
  ComboEdit1->setObjectName("ComboEdit1");
  ComboEdit1->setReadOnly(true);
  layout->addRow(ComboEdit1);
  edMultiplier = new QLineEdit(PanelData);
  edMultiplier->setObjectName("edMultiplier");
  layout->addRow("id", edMultiplier);
  // Makes one multiplier row. The pointer to the law's field is captured by value in the writer,
  // because the writer outlives this helper and the constructor.
  auto factor = [&](const char* name, const char* caption, std::string TBFrcLineList::*field) {
    auto* e = new TQwEdit(PanelData);
    e->setObjectName(name);
    e->SetExpressionType(etAdvancedConst);
    layout->addRow(caption, e);
    BindExpressionEdit(e, [this, field](const std::string& text) {
      if (auto* law = dynamic_cast<TBFrcLineList*>(fData)) law->*field = text;
    });
    return e;
  };
  edFactorX = factor("edFactorX", "kx", &TBFrcLineList::MultiplierX);
  edFactorY = factor("edFactorY", "ky", &TBFrcLineList::MultiplierY);
  rgForceType = new QGroupBox(PanelData);
  rgForceType->setObjectName("rgForceType");
  auto* rl = new QHBoxLayout(rgForceType);
  const char* items[] = {"x", "v", "t"};
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(items[i], rgForceType);
    r->setObjectName(QString("rgForceType%1").arg(i));
    rl->addWidget(r);
    rgForceTypeItems.push_back(r);
    // The button index is stored directly as the enum value, so the order x, v, t has to match
    // that of TBForceDescriptionType.
    connect(r, &QRadioButton::clicked, this, [this, i] {
      auto* law = dynamic_cast<TBFrcLineList*>(fData);
      if (!law || NewDataInit || law->ForceDescriptionType == i) return;
      law->ForceDescriptionType = static_cast<TBForceDescriptionType>(i);
      SetDataModification(true);
    });
  }
  layout->addRow(rgForceType);
  cbContinuousIdentifier = new QCheckBox(PanelData);
  cbContinuousIdentifier->setObjectName("cbContinuousIdentifier");
  layout->addRow(cbContinuousIdentifier);
  connect(cbContinuousIdentifier, &QCheckBox::clicked, this, [this](bool on) {
    auto* law = dynamic_cast<TBFrcLineList*>(fData);
    if (!law || NewDataInit || law->ContinuousIdentifier == on) return;
    law->ContinuousIdentifier = on;
    SetDataModification(true);
  });
  connect(edMultiplier, &QLineEdit::editingFinished, this, [this] { edMultiplierExit(); });
}

// Without a curve list law the fields keep their contents, unlike in the formula form. The first
// row shows the number of curves, and both a missing and an empty list give the message for no
// points.
void TBFrcLinesForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  auto* law = dynamic_cast<TBFrcLineList*>(fData);
  const bool old = NewDataInit;
  NewDataInit = true;
  if (law) {
    edMultiplier->setText(forms::QStr(law->LineIdentifier));
    edFactorX->setText(forms::QStr(law->MultiplierX));
    edFactorY->setText(forms::QStr(law->MultiplierY));
    SetCExprHint(edFactorX);
    SetCExprHint(edFactorY);
    if (law->ForceDescriptionType >= 0 && law->ForceDescriptionType < 3)
      rgForceTypeItems[static_cast<size_t>(law->ForceDescriptionType)]->setChecked(true);
    cbContinuousIdentifier->setChecked(law->ContinuousIdentifier);
    const int32_t n = law->LineList ? law->LineList->Count() : 0;
    ComboEdit1->setText(n > 0 ? forms::QStr(GetResText(990) + " " + std::to_string(n)) : forms::ResQ(722));
  }
  NewDataInit = old;
}

// Despite the edit's name the text is an identifier's name and not a number. It must exist in the
// model's identifier list; an unknown name brings a message and the stored one returns to the
// field. Without a model or a list no new name can be accepted.
void TBFrcLinesForm::edMultiplierExit() {
  auto* law = dynamic_cast<TBFrcLineList*>(fData);
  if (!law || NewDataInit) return;
  const std::string name = edMultiplier->text().trimmed().toStdString();
  if (name == law->LineIdentifier) return;
  TQWCustomObject* m = fDataOwner;
  if (!m || !m->IdentifierList || !m->IdentifierList->FindByName(name)) {
    AppMessageDlg(FormatOneString(GetResText(214), name), mtError, mbOK);
    edMultiplier->setText(forms::QStr(law->LineIdentifier));
    return;
  }
  SetModifiedControl(edMultiplier);
  law->LineIdentifier = name;
  SetDataModification(true);
}

// ---------------------------------------------------------------- the kind table

TBFrcFormClass ScalarForceEditorClass(TScalarForceType Kind) {
  // The type is passed as an empty tag value, since a generic lambda takes its types from its
  // arguments. The factory it returns captures nothing and can be kept and called at any time.
  auto make = [](auto Tag) -> TBFrcFormClass {
    using F = typename decltype(Tag)::type;
    return [](TWizardForm* w, TDataForm* o) -> TDataForm* { return new F(w, o); };
  };
  switch (Kind) {
    case sftLinear: return make(std::type_identity<TBFrcLinForm>{});
    case sftFriction: return make(std::type_identity<TBFrcFrictionForm>{});
    case sftEFriction: return make(std::type_identity<TBFrcElastFrictionForm>{});
    case sftFriction2: return make(std::type_identity<TBFrcElastFriction2Form>{});
    case sftEPlast: return make(std::type_identity<TBFrcElastPlastForm>{});
    case sftExpression: return make(std::type_identity<TBFrcExprForm>{});
    case sftExternal: return make(std::type_identity<TbFrcExtForm>{});
    case sftFancher: return make(std::type_identity<TBfrcFancherForm>{});
    case sftImpact: return make(std::type_identity<TBFrcImpactForm>{});
    case sftHyster: return make(std::type_identity<TBFrcHysterForm>{});
    case sftLineList: return make(std::type_identity<TBFrcLinesForm>{});
    case sftPoints: return make(std::type_identity<TBFrcCurveForm>{});
    case sftPointsS: return make(std::type_identity<TBFrcPointsSymbForm>{});
    case sftLibrary: return make(std::type_identity<TBFrcLibraryForm>{});
    case sftForceList: return make(std::type_identity<TBFrcListForm>{});
    // An empty factory is a valid answer, meaning that no form is offered from here; a caller has
    // to test it before calling. The scalar force host does so, and it sets the factory for the
    // spring and damper law itself.
    default: return {};
  }
}

}  // namespace qw
