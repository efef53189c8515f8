/*
 * Builds the Qt panels in which force elements are edited and writes the user's changes back to
 * the model objects. A scalar force host looks up a factory by law kind, creates that kind's
 * sub-form inside its own panel and hands it the force's law. The bipolar editor embeds this host
 * and adds a length display, while the vector force editor works on six expressions or on a data
 * file with column marks. Data comes in through SetCurrentData, where flags keep the filling of
 * fields from counting as an edit; changes are reported through SetDataModification.
 */
#include "input/forms/force_editors.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QToolButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "foundation/forms/event_guard.h"
#include "foundation/forms/qw_controls.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/form_util.h"
#include "input/forms/sfrc_form_util.h"
#include "model/custom_object.h"
#include "results/forms/continuum_views.h"
#include "results/forms/curve_editor.h"
#include "results/forms/point_grid.h"
#include "input/forms/services.h"
#include "foundation/contours/contour.h"
#include "input/forms/wizard_form.h"
#include "modeltext/error_code_messages.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/scalar_force.h"
#include "model/forces/vector_force.h"
#include "model/formula_lists.h"
#include "model/bodies/body.h"
#include "model/model_core.h"
#include "foundation/forms/qw_edit.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

namespace {

constexpr int32_t kBfMsgScalarForce = 1546, kBfMsgNoLength = 728;

// Six significant digits with trailing zeros dropped: 2.5 gives "2.5", 1.23456789 gives "1.23457"
// and 1234567 gives "1.23457e+06".
std::string BfGeneral6(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.6g", v);
  return b;
}

}  // namespace

// ---------------------------------------------------------------- TScalarForceForm

TScalarForceForm::TScalarForceForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  setObjectName("ScalarForceForm");
  // The panel gets laid out inside a host's panel, so Qt may destroy it before this form. The
  // QPointer turns null when that happens, and the destructor relies on it to tell a living panel
  // from a deleted one.
  fPanelGuard = PanelData;
  auto* outer = new QVBoxLayout(PanelData);
  outer->setContentsMargins(0, 0, 0, 0);
  Panel1 = new QWidget(PanelData);
  Panel1->setObjectName("Panel1");
  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(0, 0, 0, 0);
  cbForceType = new QComboBox(Panel1);
  cbForceType->setObjectName("cbForceType");
  cbForceType->setMaxVisibleItems(18);
  row->addWidget(cbForceType, 1);
  PanelForButtons = new QWidget(Panel1);
  PanelForButtons->setObjectName("PanelForButtons");
  PanelForButtons->hide();
  outer->addWidget(Panel1);
  // the kind comes with the law or from the owner, never from this combo
  Panel1->hide();
  AvailableTypes.set();
  for (int32_t k = 0; k < kKinds; ++k) {
    // Combo entries and factories are appended in kind order, so at first position k means kind k
    // in both. Kind 0 gets an empty factory, for which ChangeForceType opens no sub-form.
    cbForceType->addItem(QStr(TScalarForce::TypeForSave(k)));
    BFrcForms.push_back(k == 0 ? TBFrcFormClass{} : ScalarForceEditorClass(static_cast<TScalarForceType>(k)));
  }
  // the spring and damper law's own editor
  BFrcForms[sftEPlastNonL] = [](TWizardForm* w, TDataForm* o) -> TDataForm* { return new TBFrcEPlastNonLForm(w, o); };
  setWindowTitle(ResQ(kBfMsgScalarForce));
}

// The sub-form is closed while its owner still exists. If Qt has already deleted the panel,
// PanelData is cleared so that the base class is not left with a dangling pointer.
TScalarForceForm::~TScalarForceForm() {
  CloseCurrentForm();
  if (!fPanelGuard) PanelData = nullptr;
}

// Counts the available kinds from 0 up to Kind and takes one off. With kind 2 excluded, kind 5 is
// the fifth of 0, 1, 3, 4, 5 and so stands at position 4. Kinds outside 0..kKinds-1 give -1 as
// excluded ones do.
int32_t TScalarForceForm::RealIndex(int32_t Kind) const {
  if (Kind < 0 || Kind >= kKinds || !AvailableTypes.test(static_cast<size_t>(Kind))) return -1;
  int32_t n = 0;
  for (int32_t k = 0; k <= Kind; ++k)
    if (AvailableTypes.test(static_cast<size_t>(k))) ++n;
  return n - 1;
}

// Inverse of RealIndex: n advances on available kinds alone until it reaches Index. With kind 2
// excluded, position 4 leads back to kind 5. A negative or too large position gives -1.
int32_t TScalarForceForm::RealType(int32_t Index) const {
  int32_t n = -1;
  for (int32_t k = 0; k < kKinds; ++k)
    if (AvailableTypes.test(static_cast<size_t>(k)) && ++n == Index) return k;
  return -1;
}

// The position has to be taken before the bit is cleared, since RealIndex answers -1 afterwards.
// Combo entry and factory are removed at the same position; if one of them stayed, later kinds
// would open the wrong form. Excluding a kind twice does nothing the second time.
void TScalarForceForm::ExcludeType(int32_t Kind) {
  const int32_t at = RealIndex(Kind);
  if (at < 0) return;
  cbForceType->removeItem(at);
  BFrcForms.erase(BFrcForms.begin() + at);
  AvailableTypes.reset(static_cast<size_t>(Kind));
  ExcludedTypes.set(static_cast<size_t>(Kind));
}

void TScalarForceForm::CloseCurrentForm() {
  DestroySubForm(CurrentForm);
}

// Gives the open sub-form the law object inside the force, not the force itself. It must run again
// whenever the force or its law object changes, because the sub-form works on the pointer it was
// last given.
void TScalarForceForm::HandOver() {
  if (!CurrentForm || !fForce) return;
  // a list form takes the hosting form's choices about its children
  if (auto* list = dynamic_cast<TDataListForm*>(CurrentForm)) list->VisibleChildren = VisibleChildren;
  CurrentForm->ReplaceCurrentData(fForce->Force.get());
}

// Shows another force. A sub-form of the same kind is kept and merely gets the new law, which
// avoids rebuilding its widgets; a different kind goes through ChangeForceType. As that is called
// with the kind the force already has, loading does not change the force's type.
void TScalarForceForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  // the kind shown so far; the element shown so far may be gone (an undo
  // step replaces a list's entries), so it is not asked
  const int32_t previous = fForceType > 0 ? RealType(fForceType) : 0;
  fForce = dynamic_cast<TScalarForce*>(E);
  if (!fForce) {
    cbForceType->setCurrentIndex(0);
    CloseCurrentForm();
    fForceType = 0;
    return;
  }
  const int32_t kind = fForce->GetForceType();
  const int32_t at = RealIndex(kind);
  if (at < 0) {
    // a kind this host does not offer: no sub-form
    CloseCurrentForm();
    // Position 0 stands for no open sub-form, so a later switch to a real position is not taken
    // for the current one.
    fForceType = 0;
    cbForceType->setCurrentIndex(-1);
    return;
  }
  // The position is compared besides the kind, and a sub-form must really be open: a kind with an
  // empty factory has a position but no form to hand the law to.
  if (kind == previous && kind != 0 && CurrentForm && fForceType == at)
    HandOver();
  else
    ChangeForceType(at);
  cbForceType->setCurrentIndex(at);
}

// Takes a kind, in spite of its name, and turns it into a combo position. Kinds that are not
// available are ignored. The combo is then set from the force itself, so it shows the kind the
// force ended up with.
void TScalarForceForm::SetElementTypeByIndex(int32_t Kind) {
  const int32_t at = RealIndex(Kind);
  if (at < 0) return;
  ChangeForceType(at);
  if (fForce) cbForceType->setCurrentIndex(RealIndex(fForce->GetForceType()));
}

// Switches the sub-form to a combo position and, if the kind differs, the force as well. The order
// matters: the old form is closed before SetForceType, so it is not left open on the law of the
// former kind, and the new form gets its law after it. Index must be below the size of BFrcForms,
// as it is used there unchecked; 0 or less leaves no sub-form open.
void TScalarForceForm::ChangeForceType(int32_t Index) {
  // Choosing the shown position again must not rebuild the form or report a change. A position
  // whose sub-form is missing still passes, so that the form can be created.
  if (Index == fForceType && (CurrentForm || Index == 0)) return;
  if (fForceType > 0) {
    // When both owner and sub-form are lists, the owner updates its child nodes while the inner
    // list still exists, ahead of its closing.
    auto* ownerList = dynamic_cast<TDataListForm*>(OwnerForm);
    if (ownerList && dynamic_cast<TDataListForm*>(CurrentForm)) ownerList->SetNodeChildren();
    CloseCurrentForm();
  }
  fForceType = Index;
  const int32_t kind = RealType(Index);
  // Equal kinds are skipped, so opening a form for a force just loaded does not mark the data as
  // modified.
  if (fForce && kind >= 0 && kind != fForce->GetForceType()) {
    fForce->SetForceType(static_cast<TScalarForceType>(kind));
    SetModifiedControl(cbForceType);
    SetDataModification(true);
  }
  if (Index >= 1) {
    const TBFrcFormClass& make = BFrcForms[static_cast<size_t>(Index)];
    if (make) {
      CurrentForm = make(fWizardForm, this);
      CurrentForm->OwnerForm = this;
      PanelData->layout()->addWidget(CurrentForm->PanelData);
      HandOver();
      CurrentForm->PanelData->show();
    }
  } else {
    fForceType = 0;
  }
  // While the owner fills itself with new data, a change of sub-form is not a user's change and
  // the callback stays silent. In the bipolar editor that callback marks the element as modified.
  const bool initialising = OwnerForm && OwnerForm->NewDataInit;
  if (fONTypeChanged && !initialising) fONTypeChanged(this);
}

// The saved lines are joined with nothing in between. GetFromString splits at ';', so the
// separation of the statements rests on what the law's Save writes.
std::string TScalarForceForm::ResultAsString() const {
  if (!fForce || !fForce->Force) return {};
  std::vector<std::string> lines;
  fForce->Force->Save(lines);
  std::string s = "type=" + fForce->GetStrForceType() + ";";
  for (const std::string& l : lines) s += l;
  return s;
}

// Reads statements of the form name=value separated by ';', the last one without need of a ';'. A
// bad statement makes the result false but does not stop the reading, so values read before and
// after it stay in the law. Blank text succeeds and changes nothing, even without a force.
bool TScalarForceForm::GetFromString(const std::string& Text) {
  if (Trim(Text).empty()) return true;
  if (!fForce) return false;
  bool ok = true;
  size_t from = 0;
  while (from < Text.size()) {
    size_t end = Text.find(';', from);
    if (end == std::string::npos) end = Text.size();
    const std::string item = Trim(Text.substr(from, end - from));
    from = end + 1;
    if (item.empty()) continue;
    // The first '=' divides the statement, so a value may itself contain '='. For "a = b=c" the
    // name is "a" and the value "b=c".
    const size_t eq = item.find('=');
    if (eq == std::string::npos) {
      ok = false;
      continue;
    }
    const std::string name = Trim(item.substr(0, eq)), value = Trim(item.substr(eq + 1));
    // The type is applied at once and the parameters that follow go to the law the force holds
    // then, so "type" has to come before the parameters of its kind.
    if (name == "type") {
      fForce->SetStrForceType(value);
      continue;
    }
    int32_t code = 0;
    if (!fForce->Force || !fForce->Force->ReadParameter(name, value, code) || code != 0) ok = false;
  }
  cbForceType->setCurrentIndex(RealIndex(fForce->GetForceType()));
  return ok;
}

// ---------------------------------------------------------------- TBFrcEPlastNonLForm

namespace {
constexpr int32_t kFeMsgPointCount = 667, kFeMsgNoPoints = 722;
}  // namespace

TBFrcEPlastNonLForm::TBFrcEPlastNonLForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  setObjectName("BFrcEPlastNonLForm");
  fPanelGuard = PanelData;
  auto* g = new QGridLayout(PanelData);
  g->setContentsMargins(2, 2, 2, 2);
  lbCaption = new QLabel("spring and damper in series", PanelData);
  lbCaption->setObjectName("lbCaption");
  g->addWidget(lbCaption, 0, 0, 1, 2);
  // Both edits are read-only: their text is a point count, and the characteristic itself is
  // changed through the edit's button, which opens the curve window.
  auto make = [this, g](const char* name, const char* caption, int row) {
    auto* l = new QLabel(caption, PanelData);
    l->setObjectName(QString("Label") + name);
    BindLabel(l);
    auto* e = new TQwEdit(PanelData);
    e->setObjectName(name);
    e->setReadOnly(true);
    g->addWidget(l, row, 0);
    g->addWidget(e, row, 1);
    return e;
  };
  ceSpring = make("ceSpring", "spring", 1);
  ceDamper = make("ceDamper", "damper", 2);
  ceSpring->OnButtonClick = [this](TQwEdit*) { ceSpringButtonClick(); };
  ceDamper->OnButtonClick = [this](TQwEdit*) { ceDamperButtonClick(); };
}

TBFrcEPlastNonLForm::~TBFrcEPlastNonLForm() {
  if (!fPanelGuard) PanelData = nullptr;
}

// A missing curve and an empty one are shown alike, by the message for no points; a curve of 5
// points puts "5" in place of "%s". If the data is not this kind of law, the texts stay as they
// are.
void TBFrcEPlastNonLForm::ShowCounts() {
  auto* law = dynamic_cast<TBElastPlastNonL*>(fData);
  if (!law) return;
  auto text = [](TCustomContinuum* c) {
    const int n = c ? c->Count() : 0;
    return n > 0 ? ResQ(kFeMsgPointCount).replace("%s", QString::number(n)) : ResQ(kFeMsgNoPoints);
  };
  ceSpring->setText(text(law->SpringPoints.get()));
  ceDamper->setText(text(law->DamperPoints.get()));
}

void TBFrcEPlastNonLForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  ShowCounts();
}

// Edits a curve of the law in place. Symbolic points are evaluated and the curve refreshed before
// the window opens, so it starts from current numbers. When the window reports no change, the data
// is not marked and the counts are left alone.
void TBFrcEPlastNonLForm::EditCurve(TCustomContinuum* Curve) {
  if (!Curve) return;
  // the curve's symbolic points as the model's identifiers have them now
  EvalSymbolicPoints(fDataOwner ? fDataOwner->IdentifierList.get() : nullptr, Curve);
  Curve->Refresh();
  // lines, splines and B-splines, a function of x, no contour parameter
  const bool changed = EditContinuum(*Curve, PlotWindowClass, [](TPlotWindow& p) {
    p.SetCurveSet(0b111);
    p.SetFunctionOnly(true);
    p.sbEqualScales->setEnabled(false);
    p.PltPntInspector->gbParameters->hide();
    p.ResetScaleSpeedButtonClick();
  });
  if (!changed) return;
  SetDataModification(true);
  ShowCounts();
}

void TBFrcEPlastNonLForm::ceSpringButtonClick() {
  if (auto* law = dynamic_cast<TBElastPlastNonL*>(fData)) EditCurve(law->SpringPoints.get());
}

void TBFrcEPlastNonLForm::ceDamperButtonClick() {
  if (auto* law = dynamic_cast<TBElastPlastNonL*>(fData)) EditCurve(law->DamperPoints.get());
}

// ---------------------------------------------------------------- TBFrcForm

TBFrcForm::TBFrcForm(TWizardForm* Wizard, TElementType Category) : TbiBdbiPtForm(Wizard, Category) {
  setObjectName("BFrcForm");
  StdName = "bFrc";
  CanRefBody = false;
  lbElementType->hide();
  cbElementTypeEx->hide();
  Panel1 = new QWidget(PanelHeader);
  Panel1->setObjectName("Panel1");
  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(2, 0, 2, 0);
  lbL = new QLabel("L =", Panel1);
  lbL->setObjectName("lbL");
  lbLength = new QLabel(Panel1);
  lbLength->setObjectName("lbLength");
  row->addWidget(lbL);
  row->addWidget(lbLength, 1);
  if (auto* header = qobject_cast<QBoxLayout*>(PanelHeader->layout())) header->addWidget(Panel1);
  Panel1->hide();
  ScalarForceForm = new TScalarForceForm(Wizard, this);
  ScalarForceForm->OwnerForm = this;
  PanelForData->layout()->addWidget(ScalarForceForm->PanelData);
  // A change of law kind is made in the embedded form, but it is this form's element that has to
  // be marked as modified.
  ScalarForceForm->fONTypeChanged = [this](TScalarForceForm*) { MarkElementModified(); };
}

// The embedded form is deleted here, before the base class destructors run, because it was built
// with this form as its owner and its panel sits inside PanelForData.
TBFrcForm::~TBFrcForm() {
  delete ScalarForceForm;
  ScalarForceForm = nullptr;
}

// Any edit may have moved an attachment point, so the shown length is computed anew with each
// report of a change.
void TBFrcForm::SetDataModification(bool Value) {
  TbiBdbiPtForm::SetDataModification(Value);
  RefreshLength();
}

void TBFrcForm::SetCurrentData(TBasicElement* E) {
  // Compared before the base call, because fData is the new element afterwards and the test would
  // then hold for any element. Showing the same element again leaves the visibility of the graphic
  // object controls as it is.
  const bool same = E && E == fData;
  TbiBdbiPtForm::SetCurrentData(E);
  auto* f = dynamic_cast<TBFrc*>(fData);
  if (f) {
    ScalarForceForm->ReplaceCurrentData(f->BipolarForce.get());
    if (!same) {
      PanelForGO->show();
      cbElementGO->show();
      lbElementGO->show();
    }
  } else {
    ScalarForceForm->ReplaceCurrentData(nullptr);
  }
  RefreshLength();
}

// A negative index asks for a new element and acts like the add button; other values are law kinds
// and go to the embedded host.
void TBFrcForm::SetElementTypeByIndex(int32_t Index) {
  if (Index < 0) {
    btnAddClick();
    return;
  }
  ScalarForceForm->SetElementTypeByIndex(Index);
}

// The row is shown just for elements that link two points. A negative NumericLength means that
// there is no length to show, and the message takes its place; zero is a valid length and is
// displayed.
void TBFrcForm::RefreshLength() {
  auto* f = dynamic_cast<TBiLinkElement*>(fData);
  if (!f) {
    Panel1->hide();
    lbLength->setText(ResQ(kBfMsgNoLength));
    return;
  }
  Panel1->show();
  const double l = f->NumericLength();
  lbLength->setText(l < 0 ? ResQ(kBfMsgNoLength) : QStr(BfGeneral6(l)));
}

}  // namespace qw

// ---------------------------------------------------------------- TAFrcForm

namespace qw {

namespace {

constexpr int32_t kAfMsgPlotCaption = 652;
constexpr int32_t kBfMsgRefBodyHint = 262, kBfMsgNone = 334, kBfMsgNoBody1Name = 671, kBfMsgNoBody2Name = 672,
                  kBfMsgAttachment = 673;

std::string BfFixed(double v, int decimals) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimals, v);
  return b;
}

// The whole trimmed text must be a number: "2.5" passes, "2.5s" and blank text do not. On failure
// v may still have been overwritten with the leading part, so callers must look at the result
// before using it.
bool BfToNumber(const std::string& s, double& v) {
  const std::string t = Trim(s);
  if (t.empty()) return false;
  char* end = nullptr;
  v = std::strtod(t.c_str(), &end);
  return end && *end == '\0';
}

}  // namespace

TAFrcForm::TAFrcForm(TWizardForm* Wizard) : TbiBdbiPtForm(Wizard, etAFrc) {
  setObjectName("AFrcForm");
  StdName = "GFrc";
  auto* refRow = new QWidget(PanelForBodies);
  auto* rl = new QHBoxLayout(refRow);
  rl->setContentsMargins(0, 0, 0, 0);
  lbBodyRef = new QLabel(ResQ(kBfMsgRefBodyHint) + " (Ref)", refRow);
  lbBodyRef->setObjectName("lbBodyRef");
  ceBodyRef = new TQwEdit(refRow);
  ceBodyRef->setObjectName("ceBodyRef");
  // The tag is the body index that SelectBody later finds in sBodyIndex; 3 marks the reference
  // body, while values below 2 belong to the base form.
  ceBodyRef->setProperty("Tag", 3);
  ceBodyRef->setReadOnly(true);
  ceBodyRef->OnButtonClick = [this](TQwEdit*) { ceBody1ButtonClick(3); };
  rl->addWidget(lbBodyRef);
  rl->addWidget(ceBodyRef, 1);
  if (auto* grid = qobject_cast<QGridLayout*>(PanelForBodies->layout())) grid->addWidget(refRow, 5, 0, 1, 2);

  rgFrcType = new QGroupBox(PanelForData);
  rgFrcType->setObjectName("rgFrcType");
  auto* rg = new QHBoxLayout(rgFrcType);
  rgFrcType0 = new QRadioButton("expression", rgFrcType);
  rgFrcType0->setObjectName("rgFrcType0");
  rgFrcType1 = new QRadioButton("file", rgFrcType);
  rgFrcType1->setObjectName("rgFrcType1");
  rg->addWidget(rgFrcType0);
  rg->addWidget(rgFrcType1);
  connect(rgFrcType0, &QRadioButton::clicked, this, [this] { rgFrcTypeClick(); });
  connect(rgFrcType1, &QRadioButton::clicked, this, [this] { rgFrcTypeClick(); });
  PanelForData->layout()->addWidget(rgFrcType);

  PanelFrc = new QWidget(PanelForData);
  PanelFrc->setObjectName("PanelFrc");
  auto* pf = new QGridLayout(PanelFrc);
  pf->setContentsMargins(2, 2, 2, 2);
  const char* names[6] = {"edFX", "edFY", "edFZ", "edMX", "edMY", "edMZ"};
  const char* captions[6] = {"FX", "FY", "FZ", "MX", "MY", "MZ"};
  for (int i = 0; i < 6; ++i) {
    auto* l = new QLabel(captions[i], PanelFrc);
    l->setObjectName(QString("Label") + names[i]);
    // Tags 7 to 12 tie the edits to the components: edConstExprExit subtracts 7 to find the index,
    // so they must not be changed on their own. The writer bound below is empty because that
    // method stores the text.
    TQwEdit* e = sfrcforms::MakeEdit(PanelFrc, names[i], 7 + i, etGeneralExpression);
    BindExpressionEdit(e, [](const std::string&) {});
    pf->addWidget(l, i, 0);
    pf->addWidget(e, i, 1);
    ComponentEdits[static_cast<size_t>(i)] = e;
  }
  edT = new QLineEdit(QStr(BfFixed(TMax, 2)), PanelFrc);
  edT->setObjectName("edT");
  edDT = new QLineEdit(QStr(BfFixed(dT, 4)), PanelFrc);
  edDT->setObjectName("edDT");
  connect(edT, &QLineEdit::editingFinished, this, [this] { edTExit(); });
  connect(edDT, &QLineEdit::editingFinished, this, [this] { edDTExit(); });
  btnVisualize = new QToolButton(PanelFrc);
  btnVisualize->setObjectName("btnVisualize");
  btnVisualize->setText("f(t)");
  pf->addWidget(edT, 6, 0);
  pf->addWidget(edDT, 6, 1);
  pf->addWidget(btnVisualize, 7, 0);
  connect(btnVisualize, &QToolButton::clicked, this, [this] { btnVisualizeClick(); });
  PanelForData->layout()->addWidget(PanelFrc);

  PanelForFileName = new QWidget(PanelForData);
  PanelForFileName->setObjectName("PanelForFileName");
  auto* ff = new QHBoxLayout(PanelForFileName);
  ff->setContentsMargins(2, 2, 2, 2);
  FilenameEdit = new QLineEdit(PanelForFileName);
  FilenameEdit->setObjectName("FilenameEdit");
  connect(FilenameEdit, &QLineEdit::editingFinished, this,
          [this] { FilenameEditAfterDialog(FilenameEdit->text().toStdString()); });
  btnFilenameEdit = new QToolButton(PanelForFileName);
  btnFilenameEdit->setObjectName("btnFilenameEdit");
  btnFilenameEdit->setText("...");
  btnFilenameEdit->setToolTip(tr("Choose the data file"));
  connect(btnFilenameEdit, &QToolButton::clicked, this, [this] { GuardedEvent([&] { FilenameEditButtonClick(); }); });
  btnDrawFile = new QToolButton(PanelForFileName);
  btnDrawFile->setObjectName("btnDrawFile");
  btnDrawFile->setText("...");
  ff->addWidget(FilenameEdit, 1);
  ff->addWidget(btnFilenameEdit);
  ff->addWidget(btnDrawFile);
  connect(btnDrawFile, &QToolButton::clicked, this, [this] { btnDrawFileClick(); });
  PanelForData->layout()->addWidget(PanelForFileName);
  chklbComponents = new QListWidget(PanelForData);
  chklbComponents->setObjectName("chklbComponents");
  for (const char* c : {"Fx", "Fy", "Fz", "Mx", "My", "Mz"}) {
    auto* item = new QListWidgetItem(c, chklbComponents);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  // itemChanged also fires when code sets a check mark, unlike the clicked signal of the radio
  // buttons, hence the test of fFilling. The signal is connected after the items are made, so
  // their first unchecking goes unnoticed.
  connect(chklbComponents, &QListWidget::itemChanged, this, [this](QListWidgetItem*) {
    if (!fFilling) chklbComponentsClickCheck();
  });
  PanelForData->layout()->addWidget(chklbComponents);
  ShowFrcType(0);
}

void TAFrcForm::ShowFrcType(int32_t Type) {
  PanelFrc->setVisible(Type == 0);
  PanelForFileName->setVisible(Type == 1);
  chklbComponents->setVisible(Type == 1);
}

// Loads the element into the fields. The reference body row and the source choice are visible just
// when the data list has entries. Without a vector force the method stops after setting visibility
// and leaves the texts as they were.
void TAFrcForm::SetCurrentData(TBasicElement* E) {
  const bool any = FDataList && FDataList.Count() > 0;
  ceBodyRef->setVisible(any);
  lbBodyRef->setVisible(any);
  TbiBdbiPtForm::SetCurrentData(E);
  rgFrcType->setVisible(any);
  // The force acts at a point of body 2, so the coordinates of the first point cannot be entered
  // here.
  for (TQwEdit* e : {edX1, edY1, edZ1}) e->setEnabled(false);
  btnFromImage1->setEnabled(false);
  cbElementGO->hide();
  lbElementGO->hide();
  auto* f = dynamic_cast<TAFrc*>(fData);
  if (!f) return;
  const forms::TFlagGuard filling(fFilling);
  const bool old = NewDataInit;
  // Text set from here on is loading and not an edit. The former value is put back at the end, so
  // a caller that is itself filling keeps its flag.
  NewDataInit = true;
  for (size_t i = 0; i < 6; ++i) {
    ComponentEdits[i]->setText(QStr(f->Force[i]));
    SetCExprHint(ComponentEdits[i]);
  }
  if (TBody* r = f->GetBodyRef()) {
    ceBodyRef->setText(QStr(FullName(r)));
    ceBodyRef->setToolTip(ResQ(kBfMsgRefBodyHint) + "(Ref) \n\r" + ceBodyRef->text());
  } else {
    ceBodyRef->setText(QStr(FormatOneString(GetResText(kBfMsgNone), "(Ref)")));
  }
  (f->ForceDataType == 1 ? rgFrcType1 : rgFrcType0)->setChecked(true);
  ShowFrcType(f->ForceDataType);
  FilenameEdit->setText(QStr(f->GetForceFileName()));
  for (int i = 0; i < 6; ++i)
    chklbComponents->item(i)->setCheckState(f->ForceInFile[static_cast<size_t>(i)] ? Qt::Checked : Qt::Unchecked);
  NewDataInit = old;
}

// Takes the body picked for the field in sBodyIndex. An object that is no body is accepted without
// effect, and picking the present reference body again is accepted without marking a change. If
// the index is neither below 2 nor 3, Accepted keeps the caller's value.
void TAFrcForm::SelectBody(TBasicElement* Obj, bool& Accepted) {
  auto* body = dynamic_cast<TBody*>(Obj);
  if (!body) {
    Accepted = true;
    return;
  }
  if (sBodyIndex < 2) {
    TbiBdbiPtForm::SelectBody(Obj, Accepted);
    return;
  }
  auto* f = dynamic_cast<TAFrc*>(fData);
  if (sBodyIndex != 3 || !f) return;
  if (body != f->GetBodyRef()) {
    f->SetBodyRef(body);
    ceBodyRef->setText(QStr(FullName(body)));
    ceBodyRef->setToolTip(ResQ(kBfMsgRefBodyHint) + "(Ref)\n\r" + ceBodyRef->text());
    SetModifiedControl(ceBodyRef);
    SetDataModification(true);
    cDataModified();
  }
  Accepted = true;
}

void TAFrcForm::SetBodyNames() {
  TbiBdbiPtForm::SetBodyNames();
  TBiLinkElement* e = Element();
  if (!e) return;
  // The title names the body that carries the attachment points. When ActualBody2 is the external
  // body, the name of body 1 is shown instead, or the message for a missing first body.
  TBody* b2 = e->ActualBody2();
  std::string name;
  if (!b2)
    name = GetResText(kBfMsgNoBody2Name);
  else if (b2 == ExternalBody.get())
    name = e->GetBody1() ? FullName(e->GetBody1()) : GetResText(kBfMsgNoBody1Name);
  else
    name = FullName(b2);
  gbAttachmentPoints->setTitle(QStr(GetResText(kBfMsgAttachment) + " : " + name));
}

// Runs after the base class has checked the input, since InputError has to be known here. Tags
// outside 7..12 belong to edits that the base form handles, and text equal to OldTextData is no
// change.
void TAFrcForm::edConstExprExit(TQwEdit* Edit) {
  TbiBdbiPtForm::edConstExprExit(Edit);
  auto* f = dynamic_cast<TAFrc*>(fData);
  const int tag = Edit->property("Tag").toInt();
  if (!f || InputError || NewDataInit || tag < 7 || tag > 12) return;
  const std::string text = Edit->text().toStdString();
  if (text == OldTextData) return;
  // row 1 the force, row 2 the moment; components x, y, z
  const int index = tag - 7;
  // Row times three plus column gives the index back: tag 11 makes index 4, row 1 and column 1,
  // thus 3 + 1 = 4, the edit edMY.
  f->Force[static_cast<size_t>((index / 3) * 3 + index % 3)] = text;
  // the bound exit records the step
}

// The panels follow the choice even without an element, but the element is written and marked just
// when the choice differs from the stored one. The expressions and the file name are both kept, so
// switching back loses nothing.
void TAFrcForm::rgFrcTypeClick() {
  auto* f = dynamic_cast<TAFrc*>(fData);
  const int32_t chosen = rgFrcType1->isChecked() ? 1 : 0;
  ShowFrcType(chosen);
  if (!f || NewDataInit || chosen == f->ForceDataType) return;
  f->ForceDataType = chosen;
  SetModifiedControl(rgFrcType);
  SetDataModification(true);
}

// The element stores a bare file name, taken relative to the model folder. With the model in /m,
// choosing /data/f.txt copies it to /m/f.txt and stores "f.txt"; a name typed without a folder is
// stored without copying. Each failure puts the stored name back into the field and leaves the
// element unmarked.
void TAFrcForm::FilenameEditAfterDialog(const std::string& Name) {
  auto* f = dynamic_cast<TAFrc*>(fData);
  if (!f || NewDataInit || Trim(Name).empty()) return;
  namespace fs = std::filesystem;
  const fs::path chosen(Name);
  const std::string file = chosen.filename().string();
  if (LowerCase(file) == LowerCase(f->GetForceFileName())) {
    FilenameEdit->setText(QStr(file));
    return;
  }
  TQWCustomObject* model = f->GetElOwner();
  const std::string folder = model ? model->GetModelFolder() : std::string();
  std::error_code ec;
  if (chosen.has_parent_path() && !folder.empty()) {
    const fs::path target = fs::path(folder) / file;
    // Both folders are brought to canonical form, so that links or ".." do not make one folder
    // look like two; copying a file onto itself is thereby avoided. An existing file of that name
    // in the model folder is overwritten.
    if (LowerCase(fs::weakly_canonical(chosen.parent_path(), ec).string()) !=
        LowerCase(fs::weakly_canonical(fs::path(folder), ec).string()))
      fs::copy_file(chosen, target, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      AppMessageDlg(ec.message() + ": " + Name, mtError, mbOK);
      FilenameEdit->setText(QStr(f->GetForceFileName()));
      return;
    }
  }
  // The element may refuse the name, and the field then returns to the one it still holds.
  if (!f->SetForceFileName(file)) {
    FilenameEdit->setText(QStr(f->GetForceFileName()));
    return;
  }
  FilenameEdit->setText(QStr(file));
  SetModifiedControl(FilenameEdit);
  SetDataModification(true);
}

// The chosen path takes the same way as a typed one, so copying and error handling exist once, in
// FilenameEditAfterDialog. Cancelling changes nothing.
void TAFrcForm::FilenameEditButtonClick() {
  auto* f = dynamic_cast<TAFrc*>(fData);
  if (!f) return;
  TQWCustomObject* model = f->GetElOwner();
  const std::string folder = model ? model->GetModelFolder() : std::string();
  QFileDialog dialog(this, btnFilenameEdit->toolTip(), QStr(folder));
  dialog.setObjectName("FileDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (!f->GetForceFileName().empty()) dialog.selectFile(QStr(f->GetForceFileName()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  FilenameEditAfterDialog(dialog.selectedFiles().first().toStdString());
}

// All six marks are copied on each change. The comparison has to come before the assignment in the
// loop, otherwise no difference would ever be found.
void TAFrcForm::chklbComponentsClickCheck() {
  auto* f = dynamic_cast<TAFrc*>(fData);
  if (!f || NewDataInit) return;
  bool changed = false;
  for (int i = 0; i < 6; ++i) {
    const bool on = chklbComponents->item(i)->checkState() == Qt::Checked;
    changed = changed || on != f->ForceInFile[static_cast<size_t>(i)];
    f->ForceInFile[static_cast<size_t>(i)] = on;
  }
  if (!changed) return;
  SetModifiedControl(chklbComponents);
  SetDataModification(true);
}

// Text that is not wholly a number leaves TMax alone and is replaced by its value with two
// decimals. The plot range is a setting of the form and not of the element, so the data is not
// marked as modified.
void TAFrcForm::edTExit() {
  double v = 0.0;
  const bool ok = BfToNumber(edT->text().toStdString(), v);
  if (ok) TMax = v;
  if (!ok || v <= 0.0 || v > 1000.0) edT->setText(QStr(BfFixed(TMax, 2)));
}

// Works like edTExit for the plot step, shown with four decimals.
void TAFrcForm::edDTExit() {
  double v = 0.0;
  const bool ok = BfToNumber(edDT->text().toStdString(), v);
  if (ok) dT = v;
  if (!ok || v <= 0.0) edDT->setText(QStr(BfFixed(dT, 4)));
}

std::vector<std::pair<double, double>> TAFrcForm::PlotExpression(int32_t Component) {
  std::vector<std::pair<double, double>> points;
  auto* f = dynamic_cast<TAFrc*>(fData);
  if (!f || Component < 0 || Component > 5) return points;
  const std::string text = f->Force[static_cast<size_t>(Component)];
  if (Trim(text).empty()) return points;
  TQWCustomObject* model = f->GetElOwner();
  TIdentifierList* list = model ? model->IdentifierList.get() : nullptr;
  // The number of steps is rounded and one added for the point at t = 0: 10.0 / 0.01 gives 1000
  // steps and 1001 points. A zero step would divide by zero and is sent to the fallback.
  int64_t n = (dT != 0.0 ? static_cast<int64_t>(std::nearbyint(TMax / dT)) : 0) + 1;
  // A step too coarse for the range is replaced: TMax 10 with dT 30 rounds to 0 steps and 1 point,
  // so 101 points at a step of 0.1 are taken. The new step is kept in dT.
  if (n < 2) {
    n = 101;
    dT = TMax / 100.0;
  }
  double t = 0.0;
  for (int64_t i = 0; i < n; ++i, t += dT) points.emplace_back(t, EvalExpressionAt(list, text, t));
  return points;
}

// Blank components yield no points and are left out, so the captions and not the positions tell
// which curve is which.
void TAFrcForm::btnVisualizeClick() {
  static const char* const kCaptions[6] = {"FX", "FY", "FZ", "MX", "MY", "MZ"};
  std::vector<inputforms::TVectorForceCurve> curves;
  for (int32_t i = 0; i < 6; ++i) {
    std::vector<std::pair<double, double>> points = PlotExpression(i);
    if (!points.empty()) curves.push_back({kCaptions[i], std::move(points), 2});
  }
  CallService(inputforms::Services().ShowVectorForceGraphs, this, GetResText(kAfMsgPlotCaption), curves);
}

// A file of 4 columns gives 3 curves, each over the first column. The columns drawn do not depend
// on the check marks in the component list.
std::vector<inputforms::TVectorForceCurve> TAFrcForm::FileCurves() {
  std::vector<inputforms::TVectorForceCurve> curves;
  auto* f = dynamic_cast<TAFrc*>(fData);
  if (!f || f->ForceInFileCount < 2) return curves;
  std::vector<std::vector<double>> table;
  if (!f->TFileDataArray(table)) return curves;
  // the table holds the file's columns, time first
  for (size_t i = 1; i < table.size(); ++i) {
    inputforms::TVectorForceCurve c{"Force component" + std::to_string(i), {}, 2};
    // Columns may differ in length, and the shorter of the two sets the number of points: 100
    // times and 98 values make 98 points.
    const size_t n = std::min(table[0].size(), table[i].size());
    for (size_t r = 0; r < n; ++r) c.Points.emplace_back(table[0][r], table[i][r]);
    curves.push_back(std::move(c));
  }
  return curves;
}

void TAFrcForm::btnDrawFileClick() {
  std::vector<inputforms::TVectorForceCurve> curves = FileCurves();
  if (curves.empty()) return;
  CallService(inputforms::Services().ShowVectorForceGraphs, this, std::string(), curves);
}

}  // namespace qw
