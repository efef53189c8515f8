/*
 * Edits the contact force elements of a model: a host form chooses one panel per contact kind, and
 * a family of panels shows that contact's parameters and geometry and writes changes back. Loading
 * runs down the class chain through SetCurrentData, with NewDataInit set so that filling the
 * controls isn't taken for editing. A changed text comes back through the exit handlers, which
 * call the parent's version first and then store the texts of their own group boxes. Points can
 * also be picked in the input window: fFromImageMode holds the waiting button's number, or -1, and
 * the window's callbacks lead back to the panel. The host has to set OwnerForm on a panel before
 * giving it data, because captions and body changes go through the host.
 */
#include "input/forms/contact_editors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QTableWidget>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <typeinfo>
#include <vector>
#include <cstdlib>

#include "foundation/forms/qw_controls.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/form_util.h"
#include "input/forms/sfrc_form_util.h"
#include "foundation/contours/contour.h"
#include "results/forms/continuum_views.h"
#include "results/forms/curve_editor.h"
#include "results/forms/point_grid.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/wizard_form.h"
#include "modeltext/error_code_messages.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "graphics/graphic_object.h"
#include "model/contacts/contact.h"
#include "model/curves/curve.h"
#include "model/mbs_object.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

namespace {

// These numbers are keys into the message texts read by GetResText and ResQ. The "of" texts are
// completed by FormatOneString with a body's caption, and the point count text with the number of
// points. Key 722 is used again further down as kCfMsgNoCurve, so both names show the same text.
constexpr int32_t kCfMsgPointCount = 667, kCfMsgNoPoints = 722;
constexpr int32_t kCfMsgNoBody2 = 672, kCfMsgPlaneOf = 675, kCfMsgSphereOf = 678, kCfMsgCircleOf = 679, kCfMsgNoBody1 = 671,
                  kCfMsgTypeChange = 720;


// Maps an edit's Tag to the string it stands for, so that loading and storing share one table: tag
// 3 gives cStiff in both directions. The tags have to agree with the field table in the
// TContBasicForm constructor. An unlisted tag gives null, which both callers test. The pointer
// leads into the contact itself, so it must not be kept beyond the contact's life.
std::string* ParameterField(TBasicContact* c, int tag) {
  switch (tag) {
    case 1: return &c->f;
    case 2: return &c->F0;
    case 3: return &c->cStiff;
    case 4: return &c->cDiss;
    case 100: return &c->kRoll;
    case 101: return &c->kSpin;
    case 102: return &c->V_Stribeck;
    case 103: return &c->FormFactor;
    case 104: return &c->DissFactor;
    case 105: return &c->vStar;
    default: return nullptr;
  }
}


// the direction a picked vector or oriented point gives (its z axis); false for other picks
bool PickedDirection(TBasicElement* Obj, TVector3& n) {
  // The caller's n is written only when a direction was found; on false it keeps what it had, so
  // the result has to be tested before n is read.
  if (auto* v = dynamic_cast<TQW3DVector*>(Obj)) {
    n = v->Vector;
    return true;
  }
  if (auto* o = dynamic_cast<TQW3dOrientedPoint*>(Obj)) {
    // Orientation is indexed from 1 as row, column, so these three elements are its third column.
    n = TVector3{o->Orientation(1, 3), o->Orientation(2, 3), o->Orientation(3, 3)};
    return true;
  }
  return false;
}

// the text of a sphere's edit: tags 14-16 its centre, 17 its radius
template <class TSphere>
void StoreSphereText(TSphere& s, int tag, const std::string& text) {
  // Tags 14, 15 and 16 become coordinates 1, 2 and 3. Any other tag stores nothing. It is a
  // template because the plane-sphere and Z-surface-sphere contacts both offer SetSphereExpression
  // and SetRadius, and both forms number their edits this way.
  if (tag >= 14 && tag <= 16) s.SetSphereExpression(tag - 13, text);
  if (tag == 17) s.SetRadius(text);
}

// a group of the geometry with its grid
QGridLayout* GeometryGroup(QWidget* page, const char* name, QGroupBox*& box) {
  // The box becomes a child of the page but isn't placed in the page's layout here; each caller
  // adds it where it wants it. Because the grid is installed as the box's layout, derived forms
  // can fetch it again with layout() and add rows.
  box = new QGroupBox(page);
  box->setObjectName(name);
  return new QGridLayout(box);
}

// a pick button of the geometry (a checked one waits for a point in the view)
QToolButton* PickButton(QWidget* parent, const char* name) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setCheckable(true);
  b->setText("+");
  return b;
}

}  // namespace

// ---------------------------------------------------------------- TContBasicForm

TContBasicForm::TContBasicForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  setObjectName("ContBasicForm");
  // The host form moves PanelData into its own layout, so the panel can be deleted by Qt together
  // with the host's widgets before this form goes. The guard lets the destructor find out.
  fPanelGuard = PanelData;
  auto* outer = new QVBoxLayout(PanelData);
  outer->setContentsMargins(0, 0, 0, 0);
  PageControl = new QTabWidget(PanelData);
  PageControl->setObjectName("PageControl");
  outer->addWidget(PageControl);
  tsParameters = new QWidget;
  tsParameters->setObjectName("tsParameters");
  auto* p = new QVBoxLayout(tsParameters);
  PanelBasicContact = new QWidget(tsParameters);
  PanelBasicContact->setObjectName("PanelBasicContact");
  PanelRollingContact = new QWidget(tsParameters);
  PanelRollingContact->setObjectName("PanelRollingContact");
  auto* basic = new QGridLayout(PanelBasicContact);
  auto* rolling = new QGridLayout(PanelRollingContact);
  // One row per parameter edit. The flag, not the tag, chooses the panel: vs, delta and diss have
  // tags above 100 but sit on the basic panel. The tags must be known to ParameterField, and the
  // number of rows must match the loop below and ParameterEdits.
  struct {
    const char* name;
    const char* caption;
    int tag;
    bool rollingPanel;
  } fields[10] = {{"edF", "f", 1, false},        {"edF0", "f0", 2, false},       {"edC", "c", 3, false},
                  {"edD", "d", 4, false},         {"edRoll", "roll", 100, true},  {"edSpin", "spin", 101, true},
                  {"edVStribeck", "vs", 102, false}, {"edDelta", "delta", 103, false},
                  {"edDissFactor", "diss", 104, false}, {"edVStar", "v*", 105, true}};
  int rowBasic = 0, rowRolling = 0;
  for (size_t i = 0; i < 10; ++i) {
    QWidget* panel = fields[i].rollingPanel ? PanelRollingContact : PanelBasicContact;
    QGridLayout* grid = fields[i].rollingPanel ? rolling : basic;
    // A reference to the counter of the chosen panel, so both grids fill without gaps although the
    // table mixes them: f, f0, c and d take basic rows 0 to 3, roll and spin take rolling rows 0
    // and 1, and vs goes on with basic row 4.
    int& row = fields[i].rollingPanel ? rowRolling : rowBasic;
    auto* l = new QLabel(fields[i].caption, panel);
    l->setObjectName(QString("Label") + fields[i].name);
    TQwEdit* e = ConstantEdit(panel, fields[i].name, fields[i].tag);
    grid->addWidget(l, row, 0);
    grid->addWidget(e, row, 1);
    ++row;
    ParameterEdits[i] = e;
  }
  p->addWidget(PanelBasicContact);
  p->addWidget(PanelRollingContact);
  p->addStretch(1);
  PageControl->addTab(tsParameters, "parameters");
  tsGeometry = new QWidget;
  tsGeometry->setObjectName("tsGeometry");
  // The geometry page starts with an empty vertical layout that the derived constructors fill.
  // They reach it through tsGeometry->layout(), so it has to exist before they run.
  new QVBoxLayout(tsGeometry);
  PageControl->addTab(tsGeometry, "geometry");
}

// Gives null both when there is no data and when the data isn't a contact, so callers need just
// one test.
TBasicContact* TContBasicForm::Contact() const { return dynamic_cast<TBasicContact*>(fData); }

// The parent's version goes first, since everything after it works on fData.
void TContBasicForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  TBasicContact* c = Contact();
  // A kind that added no geometry widgets shows no empty page. This is done before the test for a
  // contact, so it also holds when the form has no data.
  PageControl->setTabVisible(PageControl->indexOf(tsGeometry), tsGeometry->layout()->count() > 0);
  if (!c) return;
  // EditedText reports no change while NewDataInit is set, which keeps these texts from being
  // stored as edits. The former value is put back instead of false, because the load may be nested
  // in a wider one that still needs the flag.
  const bool old = NewDataInit;
  NewDataInit = true;
  for (TQwEdit* e : ParameterEdits) {
    if (std::string* f = ParameterField(c, e->property("Tag").toInt())) e->setText(QStr(*f));
    SetCExprHint(e);
  }
  NewDataInit = old;
}

// Runs when a constant edit is left. Each override first calls the version above it and then
// stores the texts of its own boxes, testing the parent widget or the edit itself, because a tag
// alone isn't unique in a form: edF and edEx both carry 1.
void TContBasicForm::edConstExprExit(TQwEdit* Edit) {
  TDataForm::edConstExprExit(Edit);
  TBasicContact* c = Contact();
  std::string text;
  if (!c || !EditedText(Edit, text)) return;
  if (std::string* f = ParameterField(c, Edit->property("Tag").toInt())) {
    // only the parameter edits carry these tags in this form's own panels
    if (Edit->parentWidget() == PanelBasicContact || Edit->parentWidget() == PanelRollingContact) *f = text;
  }
  // the bound exit records the step
}

TContBasicForm::~TContBasicForm() {
  // While a pick is waiting, the input window holds a callback that captures this form. It must be
  // taken back here, or the next click in the view would call into a destroyed object.
  if (fFromImageMode >= 0 && fWizardForm)
    if (TInpAnimationWindow* w = fWizardForm->InputWindow()) w->OnSelectPoint = nullptr;
  // If Qt has already deleted the panel with its parent, the plain pointer is cleared so that
  // nothing after this uses it.
  if (!fPanelGuard) PanelData = nullptr;
}

// The store callback is deliberately empty: these texts reach the contact through the
// edConstExprExit overrides. A new constant edit therefore needs a branch in one of them,
// otherwise its text is checked but not kept.
TQwEdit* TContBasicForm::ConstantEdit(QWidget* Parent, const char* Name, int Tag) {
  TQwEdit* e = sfrcforms::MakeEdit(Parent, Name, Tag, etConstant);
  BindExpressionEdit(e, [](const std::string&) {});
  return e;
}

// For values held as numbers instead of expression texts, such as the components of a normal.
// Return and Enter run the same handler as leaving the edit, so the handler can run twice for one
// change and has to cope with a second call.
TQwEdit* TContBasicForm::NumericEdit(QWidget* Parent, const char* Name, int Tag) {
  TQwEdit* e = sfrcforms::MakeEdit(Parent, Name, Tag, etNumeric);
  e->OnEnter = [this](TQwEdit* x) { edExprEnter(x); };
  e->OnExit = [this](TQwEdit* x) { edNumericExprExit(x); };
  e->OnKeyDown = [this](TQwEdit* x, int& Key, Qt::KeyboardModifiers) {
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
      edNumericExprExit(x);
      Key = 0;
    }
  };
  return e;
}

// Tells whether an edit holds a new text that should be stored. It refuses during an input error
// or a load, and then leaves Text untouched; otherwise Text is filled even when the answer is
// false because nothing changed since OldTextData.
bool TContBasicForm::EditedText(const TQwEdit* Edit, std::string& Text) const {
  if (InputError || NewDataInit) return false;
  Text = Edit->text().toStdString();
  return Text != OldTextData;
}

// Fills row 0, columns 0 to 2, with three edits numbered from FirstTag: 14 gives 14, 15 and 16.
// Names must hold at least three entries, and the grid must already be a widget's layout, because
// that widget becomes the parent that the exit handlers compare.
void TContBasicForm::AddEditRow(QGridLayout* Grid, const char* const* Names, int FirstTag, std::array<TQwEdit*, 3>& Edits) {
  auto* box = Grid->parentWidget();
  for (int i = 0; i < 3; ++i) {
    Edits[static_cast<size_t>(i)] = ConstantEdit(box, Names[i], FirstTag + i);
    Grid->addWidget(Edits[static_cast<size_t>(i)], 0, i);
  }
}

// Sets the text and its hint together so they don't drift apart. It doesn't mute anything itself;
// the callers hold NewDataInit set around it.
void TContBasicForm::ShowExpression(TQwEdit* Edit, const std::string& Text) {
  Edit->setText(QStr(Text));
  SetCExprHint(Edit);
}

// Takes the name from the host's own body edits, so those must be up to date before a title is
// built. Without a two-body host, an element or the body, the "no body" text comes back. Any
// number other than 1 is treated as body 2.
std::string TContBasicForm::BodyCaption(int32_t Body) const {
  auto* owner = dynamic_cast<TTwoBodyForm*>(OwnerForm);
  TBiLinkElement* e = owner ? owner->Element() : nullptr;
  if (Body == 1) return e && e->GetBody1() ? owner->ceBody1->text().toStdString() : GetResText(kCfMsgNoBody1);
  return e && e->ActualBody2() ? owner->ceBody2->text().toStdString() : GetResText(kCfMsgNoBody2);
}

// A point may belong to another model, and its coordinate texts may then use identifiers of that
// model. They are handed to the contact's own model before the callers copy the texts. For a point
// of the same model, or without data, nothing is done.
void TContBasicForm::AdoptPickedPoint(TQW3DPoint* P) {
  TQWCustomObject* model = fData ? fData->GetElOwner() : nullptr;
  if (model && P->GetElOwner() != model)
    for (int k = 1; k <= 3; ++k) model->AppendIdentsFromExpression(P->GetCoordExpression(k), P->GetElOwner());
}

// The contact gets the body the point belongs to, set through the host so that the host's own
// controls take part. A point without a parent body leaves the present body in place.
void TContBasicForm::TakeBodyOf(TQW3DPoint* P, int32_t Body) {
  if (auto* owner = dynamic_cast<TTwoBodyForm*>(OwnerForm); owner && P->ParentBody()) owner->SetBody(P->ParentBody(), Body);
}

// Mode is the number of the waiting button, or -1 for none. The mode is recorded even without an
// input window. Going from one button to another just replaces the callback, while going from -1
// to -1 leaves the window alone, which matters because loading calls this with -1 and another form
// may own the callback then.
void TContBasicForm::SwitchPicking(int32_t Mode, const std::function<void(TBasicElement*)>& OnPick) {
  const int32_t old = fFromImageMode;
  fFromImageMode = Mode;
  TInpAnimationWindow* w = fWizardForm ? fWizardForm->InputWindow() : nullptr;
  if (!w) return;
  if (Mode != -1) {
    w->OnSelectPoint = OnPick;
    // btnFull_SingleClick is a toggle, so fDrawFull is tested first; without the test a second
    // pick in a row would switch the full drawing off.
    if (!w->fDrawFull) w->btnFull_SingleClick();
  } else if (old != -1) {
    w->OnSelectPoint = nullptr;
    if (w->fDrawFull) w->btnFull_SingleClick();
  }
  // A repaint is asked for when picking starts or ends, not when it moves from one button to
  // another.
  if ((old == -1) != (Mode == -1)) w->update();
}

// ---------------------------------------------------------------- TContPlaneForm

TContPlaneForm::TContPlaneForm(TWizardForm* Wizard, TDataForm* Owner) : TContBasicForm(Wizard, Owner) {
  setObjectName("ContPlaneForm");
  QGridLayout* g = GeometryGroup(tsGeometry, "gbPlane", gbPlane);
  const char* pn[3] = {"edX", "edY", "edZ"};
  const char* nn[3] = {"edEx", "edEy", "edEz"};
  for (int i = 0; i < 3; ++i) {
    // The point edits hold expression texts and carry tags 11 to 13. The normal is kept as a
    // vector, so its edits are numeric, with tags 1 to 3, and are stored by another handler.
    PointEdits[static_cast<size_t>(i)] = ConstantEdit(gbPlane, pn[i], 11 + i);
    NormalEdits[static_cast<size_t>(i)] = NumericEdit(gbPlane, nn[i], 1 + i);
    g->addWidget(PointEdits[static_cast<size_t>(i)], 0, i);
    g->addWidget(NormalEdits[static_cast<size_t>(i)], 1, i);
  }
  btnFromImage1 = PickButton(gbPlane, "btnFromImage1");
  btnFromImage1->setProperty("Tag", 0);
  connect(btnFromImage1, &QToolButton::clicked, this, [this] { btnFromImage1Click(0); });
  g->addWidget(btnFromImage1, 0, 3);
  tsGeometry->layout()->addWidget(gbPlane);
}

TPlaneContact* TContPlaneForm::Plane() const { return dynamic_cast<TPlaneContact*>(fData); }

// Besides filling the edits, a load refreshes the titles and ends a waiting pick, so that a click
// meant for the former contact can't change this one. BodyChanged and SetFromImageMode are
// overridden below, so the derived forms' groups and buttons follow too.
void TContPlaneForm::SetCurrentData(TBasicElement* E) {
  TContBasicForm::SetCurrentData(E);
  TPlaneContact* p = Plane();
  if (!p) return;
  const bool old = NewDataInit;
  NewDataInit = true;
  for (int i = 0; i < 3; ++i) {
    ShowExpression(PointEdits[static_cast<size_t>(i)], p->GetPlanePointExpression(i + 1));
    NormalEdits[static_cast<size_t>(i)]->setText(QStr(sfrcforms::General(p->PlaneNormal()(i + 1), 4)));
  }
  NewDataInit = old;
  BodyChanged();
  SetFromImageMode(-1);
}

void TContPlaneForm::edConstExprExit(TQwEdit* Edit) {
  TContBasicForm::edConstExprExit(Edit);
  TPlaneContact* p = Plane();
  const int tag = Edit->property("Tag").toInt();
  std::string text;
  // Tags 11, 12 and 13 in the plane's box become coordinates 1, 2 and 3. The test of the box keeps
  // out edits of other groups in derived forms.
  if (!p || Edit->parentWidget() != gbPlane || tag < 11 || tag > 13 || !EditedText(Edit, text)) return;
  p->SetPlanePointExpression(tag - 10, text);
}

// The normal is stored as a whole: the three edits are read, and one that isn't a number stops the
// store before the contact is touched. The comparison is made on texts, so an edit that is entered
// and left unchanged doesn't write its shortened display back.
void TContPlaneForm::edNumericExprExit(TQwEdit* Edit) {
  TPlaneContact* p = Plane();
  if (!p || NewDataInit) return;
  const std::string text = Edit->text().toStdString();
  if (text == OldTextData) return;
  TVector3 n;
  for (int i = 0; i < 3; ++i) {
    const std::string t = NormalEdits[static_cast<size_t>(i)]->text().toStdString();
    double v = 0.0;
    // The message is given only for the edit being left; another edit with a bad text just gets
    // its stored component back.
    if (!sfrcforms::Number(t, v)) {
      // not a finite number: the check says why and the stored normal comes back
      if (NormalEdits[static_cast<size_t>(i)] == Edit) TContBasicForm::edNumericExprExit(Edit);
      NormalEdits[static_cast<size_t>(i)]->setText(QStr(sfrcforms::General(p->PlaneNormal()(i + 1), 4)));
      return;
    }
    n(i + 1) = v;
  }
  SetModifiedControl(Edit);
  p->SetPlaneNormal(n);
  // Remembering the stored text makes the second call harmless: after Return has stored the value,
  // leaving the edit finds the same text and stops at the test above.
  OldTextData = text;
  SetDataModification(true);
}

// The plane belongs to the second body, so its title carries that body's caption.
void TContPlaneForm::BodyChanged() {
  gbPlane->setTitle(QStr(FormatOneString(GetResText(kCfMsgPlaneOf), BodyCaption(2))));
}

// Works as a toggle: clicking the button that is already waiting gives -1 and ends the pick,
// clicking another one moves the pick to it. Derived forms use the same method with tag 1 for
// their second button.
void TContPlaneForm::btnFromImage1Click(int32_t Tag) { SetFromImageMode(fFromImageMode == Tag ? -1 : Tag); }

void TContPlaneForm::SetFromImageMode(int32_t Mode) {
  btnFromImage1->setChecked(Mode == 0);
  SwitchPicking(Mode, [this](TBasicElement* P) { PointSelectedFromImage(P); });
}

// A pick that isn't a point is ignored and the button goes on waiting. In mode 0 the point's
// coordinate texts, not their values, are copied into the plane, so a point given by identifiers
// stays symbolic.
void TContPlaneForm::PointSelectedFromImage(TBasicElement* Obj) {
  auto* p = dynamic_cast<TQW3DPoint*>(Obj);
  TPlaneContact* plane = Plane();
  if (!p || !plane) return;
  if (fFromImageMode == 0) {
    // Done before the texts are copied, so that their identifiers have been passed to the
    // contact's model when the setters receive them.
    AdoptPickedPoint(p);
    TakeBodyOf(p, 2);
    for (int k = 1; k <= 3; ++k) {
      plane->SetPlanePointExpression(k, p->GetCoordExpression(k));
      PointEdits[static_cast<size_t>(k - 1)]->setText(QStr(p->GetCoordExpression(k)));
    }
    // An oriented point also gives the plane its normal. A plain point has no direction, and the
    // normal stays as it was.
    if (TVector3 n; PickedDirection(p, n)) {
      plane->SetPlaneNormal(n);
      for (int k = 1; k <= 3; ++k) NormalEdits[static_cast<size_t>(k - 1)]->setText(QStr(sfrcforms::General(n(k), 8)));
    }
    SetModifiedControl(PointEdits[0]);
    SetFromImageMode(-1);
    SetDataModification(true);
    // Body 2 may have changed with the pick, so the title is built again.
    BodyChanged();
    return;
  }
  SetFromImageMode(-1);
}


// ---------------------------------------------------------------- TcPlanePointForm

TcPlanePointForm::TcPlanePointForm(TWizardForm* Wizard, TDataForm* Owner) : TContPlaneForm(Wizard, Owner) {
  setObjectName("cPlanePointForm");
  // The rolling parameters aren't offered for this kind. Their edits still exist and are still
  // filled by the base class, so they are hidden and not deleted.
  PanelRollingContact->hide();
  auto* box = new QWidget(tsGeometry);
  auto* g = new QGridLayout(box);
  g->setContentsMargins(0, 0, 0, 0);
  StringGrid = new QTableWidget(0, 3, box);
  StringGrid->setObjectName("StringGrid");
  StringGrid->setHorizontalHeaderLabels({"x", "y", "z"});
  // cellChanged is also sent when the program fills the grid. fFilling tells the two cases apart;
  // without it a refresh would be taken for typing.
  connect(StringGrid, &QTableWidget::cellChanged, this, [this](int r, int c) {
    if (!fFilling) GridCellChanged(r, c);
  });
  NoDataPanel = new QLabel("no points", box);
  NoDataPanel->setObjectName("NoDataPanel");
  btnAddPoint = new QToolButton(box);
  btnAddPoint->setObjectName("btnAdd");
  btnAddPoint->setText("+");
  connect(btnAddPoint, &QToolButton::clicked, this, [this] { btnAddClick(); });
  btnDeletePoint = new QToolButton(box);
  btnDeletePoint->setObjectName("btnDelete");
  btnDeletePoint->setText("-");
  connect(btnDeletePoint, &QToolButton::clicked, this, [this] { btnDeleteClick(); });
  g->addWidget(StringGrid, 0, 0, 1, 4);
  g->addWidget(NoDataPanel, 1, 0, 1, 4);
  g->addWidget(btnAddPoint, 2, 0);
  g->addWidget(btnDeletePoint, 2, 1);
  btnReadFromFile = new QToolButton(box);
  btnReadFromFile->setObjectName("btnReadFromFile");
  btnReadFromFile->setText("...");
  connect(btnReadFromFile, &QToolButton::clicked, this, [this] { btnReadFromFileClick(); });
  btnFromImage2 = new QToolButton(box);
  btnFromImage2->setObjectName("btnFromImage2");
  btnFromImage2->setProperty("Tag", 1);
  btnFromImage2->setCheckable(true);
  btnFromImage2->setText("+ ...");
  // Shares the toggle of the plane's button; tag 1 stands for adding contact points.
  connect(btnFromImage2, &QToolButton::clicked, this, [this] { btnFromImage1Click(1); });
  g->addWidget(btnReadFromFile, 2, 2);
  g->addWidget(btnFromImage2, 2, 3);
  auto check = [this, box](const char* name, const char* text) {
    auto* c = new QCheckBox(text, box);
    c->setObjectName(name);
    return c;
  };
  chkCloseContact = check("chkCloseContact", "close contact");
  chkAutoNormal = check("chkAutoNormal", "automatic normal");
  // The name and the meaning run opposite ways: a tick means that the plane is unlimited, and it
  // hides the limits page.
  chkLimited = check("chkLimited", "unlimited plane");
  chkUnilateral = check("chkUnilateral", "one-sided");
  chkLockingContact = check("chkLockingContact", "locking");
  // Qt sends clicked for a user's click but not for setChecked, so loading the boxes doesn't start
  // these handlers.
  connect(chkCloseContact, &QCheckBox::clicked, this, [this] { chkCloseContactClick(); });
  connect(chkAutoNormal, &QCheckBox::clicked, this, [this] { chkAutoNormalClick(); });
  connect(chkLimited, &QCheckBox::clicked, this, [this] { chkLimitedClick(); });
  connect(chkUnilateral, &QCheckBox::clicked, this, [this] { chkUnilateralClick(); });
  connect(chkLockingContact, &QCheckBox::clicked, this, [this] { chkLockingContactClick(); });
  g->addWidget(chkCloseContact, 3, 0, 1, 2);
  g->addWidget(chkAutoNormal, 3, 2, 1, 2);
  g->addWidget(chkUnilateral, 4, 0, 1, 2);
  g->addWidget(chkLockingContact, 4, 2, 1, 2);
  g->addWidget(chkLimited, 5, 0, 1, 2);
  lbClearance = new QLabel("clearance", box);
  lbClearance->setObjectName("lbClearance");
  // The clearance has tag 5 and the deviations 6 to 8, but edConstExprExit recognises them by the
  // edit itself, not by the tag.
  edClearance = ConstantEdit(box, "edClearance", 5);
  g->addWidget(lbClearance, 6, 0);
  g->addWidget(edClearance, 6, 1, 1, 3);
  const char* dn[3] = {"edNormalDeviationX", "edNormalDeviationY", "edNormalDeviationZ"};
  for (int i = 0; i < 3; ++i) {
    DeviationEdits[static_cast<size_t>(i)] = ConstantEdit(box, dn[i], 6 + i);
    g->addWidget(DeviationEdits[static_cast<size_t>(i)], 7, i);
  }
  tsGeometry->layout()->addWidget(box);
  tsLimits = new QWidget;
  tsLimits->setObjectName("tsLimits");
  auto* l = new QVBoxLayout(tsLimits);
  cbCurveType = new QComboBox(tsLimits);
  cbCurveType->setObjectName("cbCurveType");
  cbCurveType->addItems({"rectangle", "closed curve", "circle"});
  connect(cbCurveType, &QComboBox::activated, this, [this](int) { cbCurveTypeChange(); });
  l->addWidget(cbCurveType);
  QGridLayout* r = GeometryGroup(tsLimits, "gbRectangle", gbRectangle);
  const char* ln[4] = {"edXMin", "edXMax", "edYMin", "edYMax"};
  for (int i = 0; i < 4; ++i) {
    // Tags 14 to 17 in the order x min, x max, y min, y max. i / 2 and i % 2 lay them out in
    // pairs: edYMin, with i = 2, goes to row 1, column 0.
    LimitEdits[static_cast<size_t>(i)] = ConstantEdit(gbRectangle, ln[i], 14 + i);
    r->addWidget(LimitEdits[static_cast<size_t>(i)], i / 2, i % 2);
  }
  l->addWidget(gbRectangle);
  PanelForClosedCurve = new QWidget(tsLimits);
  PanelForClosedCurve->setObjectName("PanelForClosedCurve");
  auto* cc = new QHBoxLayout(PanelForClosedCurve);
  cc->setContentsMargins(0, 0, 0, 0);
  ComboEdit1 = new QLineEdit(PanelForClosedCurve);
  ComboEdit1->setObjectName("ComboEdit1");
  ComboEdit1->setReadOnly(true);
  auto* curveButton = new QToolButton(PanelForClosedCurve);
  curveButton->setObjectName("ComboEdit1Button");
  curveButton->setText("...");
  connect(curveButton, &QToolButton::clicked, this, [this] { ComboEdit1ButtonClick(); });
  cc->addWidget(ComboEdit1, 1);
  cc->addWidget(curveButton);
  l->addWidget(PanelForClosedCurve);
  QGridLayout* cg = GeometryGroup(tsLimits, "gbCircle", gbCircle);
  const char* cn[3] = {"edCX", "edCY", "edR"};
  AddEditRow(cg, cn, 50, CircleEdits);
  l->addWidget(gbCircle);
  seRotAngle = new QDoubleSpinBox(tsLimits);
  seRotAngle->setObjectName("seRotAngle");
  seRotAngle->setRange(-360, 360);
  seRotAngle->setDecimals(8);
  seRotAngle->setSingleStep(10);
  // With keyboard tracking off, the value is reported when typing is finished, not after each
  // digit, so one typed angle is one change.
  seRotAngle->setKeyboardTracking(false);
  BindSpinEdit(seRotAngle, true);
  l->addWidget(seRotAngle);
  l->addStretch(1);
  PageControl->addTab(tsLimits, "limits");
}

// RefreshPoints comes first because it may recompute a close contact and may switch the automatic
// normal off; the boxes set afterwards then show the final state.
void TcPlanePointForm::SetCurrentData(TBasicElement* E) {
  TContPlaneForm::SetCurrentData(E);
  auto* c = dynamic_cast<TContPlanePoint*>(fData);
  if (!c) return;
  const bool old = NewDataInit;
  NewDataInit = true;
  RefreshPoints();
  {
    const forms::TFlagGuard filling(fFilling);
    chkAutoNormal->setChecked(c->fAutoNormal);
    for (size_t i = 0; i < 4; ++i) {
      const std::string* t[4] = {&c->fPLimitXMin, &c->fPLimitXMax, &c->fPLimitYMin, &c->fPLimitYMax};
      ShowExpression(LimitEdits[i], *t[i]);
    }
    const std::string* ct[3] = {&c->fPCircleX, &c->fPCircleY, &c->fPCircleR};
    for (size_t i = 0; i < 3; ++i) {
      ShowExpression(CircleEdits[i], *ct[i]);
    }
    // The angle is stored in radians and shown in degrees, so half of pi appears as 90.
    // SpinEditChanged does the reverse.
    seRotAngle->setValue(c->LimitAngle * 180.0 / 3.14159265358979323846);
    chkLimited->setChecked(c->FUnlimitedPlane);
    chkUnilateral->setChecked(c->Unilateral);
    chkLockingContact->setChecked(c->fLockingContact);
    cbCurveType->setCurrentIndex(c->CurveType);
  }
  PageControl->setTabVisible(PageControl->indexOf(tsLimits), !c->FUnlimitedPlane);
  // Setting the combo's index from code doesn't send activated, so cbCurveTypeChange doesn't run
  // here and the matching group has to be shown by hand: 0 rectangle, 1 closed curve, 2 circle.
  gbRectangle->setVisible(c->CurveType == 0);
  gbCircle->setVisible(c->CurveType == 2);
  PanelForClosedCurve->setVisible(c->CurveType == 1);
  ShowClosedCurve();
  NewDataInit = old;
}

// Brings the grid in line with the contact's points, and is called after a point was added,
// deleted or read from a file. Row i is point i of the list, which GridCellChanged and
// btnDeleteClick rely on.
void TcPlanePointForm::RefreshPoints() {
  auto* c = dynamic_cast<TContPlanePoint*>(fData);
  if (!c) return;
  // In a close contact the plane follows from the points, so it is computed again before anything
  // is shown.
  if (c->fCloseContact) c->CalcCloseContact();
  {
    const forms::TFlagGuard filling(fFilling);
    StringGrid->setRowCount(c->Points.Count());
    for (int32_t i = 0; i < c->Points.Count(); ++i) {
      auto* p = dynamic_cast<TQW3DPoint*>(c->Points[i]);
      for (int k = 0; k < 3; ++k)
        StringGrid->setItem(i, k, new QTableWidgetItem(p ? QStr(p->GetCoordExpression(k + 1)) : QString()));
    }
  }
  // An empty list shows the label in place of an empty grid.
  StringGrid->setVisible(c->Points.Count() > 0);
  NoDataPanel->setVisible(c->Points.Count() == 0);
  RefreshPlaneState();
}

// Applies the rules between the contact's switches to the controls. For a one-sided contact
// without close contact, the clearance and the locking box are both hidden; making it two-sided
// brings both back. Called after each switch that affects another control.
void TcPlanePointForm::RefreshPlaneState() {
  auto* c = dynamic_cast<TContPlanePoint*>(fData);
  if (!c) return;
  const forms::TFlagGuard filling(fFilling);
  // Set before the exact type test, because the Z-surface points use this box as well; the rest is
  // for the plane contact itself and not for types derived from it.
  chkCloseContact->setChecked(c->fCloseContact);
  // the points-on-a-Z-surface form shares these controls but not the plane's rules
  if (typeid(*c) != typeid(TContPlanePoint)) return;
  const bool clearance = c->fCloseContact || !c->Unilateral;
  lbClearance->setVisible(clearance);
  edClearance->setVisible(clearance);
  chkLockingContact->setVisible(!c->Unilateral);
  // This changes the contact and not just the display: with fewer than two points the automatic
  // normal is switched off, so even a refresh can alter the data. It has to come before the box
  // below is set from the same flag.
  if (c->Points.Count() < 2) c->SetAutoNormal(false);
  chkAutoNormal->setChecked(c->fAutoNormal);
  chkCloseContact->setEnabled(!c->fLockingContact);
  chkAutoNormal->setVisible(c->fCloseContact);
  for (TQwEdit* e : DeviationEdits) e->setVisible(c->fCloseContact);
  // In a close contact the plane point is a result, so it can be read but not typed. The normal is
  // locked separately, by the automatic normal.
  for (TQwEdit* e : PointEdits) e->setReadOnly(c->fCloseContact);
  for (TQwEdit* e : NormalEdits) e->setReadOnly(c->fAutoNormal);
  edClearance->setText(QStr(c->Clearance));
  for (size_t i = 0; i < 3; ++i) DeviationEdits[i]->setText(QStr(c->NormalDeviation[i]));
  // Shows the computed plane. SetCurrentData filled these edits earlier, possibly before the last
  // computation.
  if (c->fCloseContact)
    for (int i = 0; i < 3; ++i) {
      PointEdits[static_cast<size_t>(i)]->setText(QStr(c->GetPlanePointExpression(i + 1)));
      NormalEdits[static_cast<size_t>(i)]->setText(QStr(sfrcforms::General(c->PlaneNormal()(i + 1), 4)));
    }
}

// Stores one typed coordinate. The row is checked against the points, not the grid, and both texts
// are compared without outer blanks, so adding a space changes nothing. The text has to pass the
// expression check before it reaches the point.
void TcPlanePointForm::GridCellChanged(int Row, int Col) {
  auto* c = dynamic_cast<TContPlanePoint*>(fData);
  if (!c || NewDataInit || Row < 0 || Row >= c->Points.Count() || Col < 0 || Col > 2) return;
  auto* p = dynamic_cast<TQW3DPoint*>(c->Points[Row]);
  QTableWidgetItem* item = StringGrid->item(Row, Col);
  if (!p || !item) return;
  const std::string text = Trim(item->text().toStdString());
  if (text == Trim(p->GetCoordExpression(Col + 1))) return;
  if (!VerifyExpressionText(text, etConstant, fDataOwner, this)) {
    // a refused text: the old one comes back
    const forms::TFlagGuard filling(fFilling);
    item->setText(QStr(p->GetCoordExpression(Col + 1)));
    return;
  }
  p->SetCoordExpression(Col + 1, text);
  SetModifiedControl(StringGrid);
  // One coordinate can move the whole plane of a close contact, so everything is recomputed and
  // not just this cell.
  if (c->fCloseContact) RefreshPoints();
  SetDataModification(true);
}

// The new point starts at "0" in all three coordinates, to be typed over in the grid. The
// contact's list takes ownership of it.
void TcPlanePointForm::btnAddClick() {
  auto* c = dynamic_cast<TContPlanePoint*>(fData);
  if (!c) return;
  auto p = std::make_unique<TQW3DPoint>(c->GetElOwner());
  p->SetParent(c);
  for (int k = 1; k <= 3; ++k) p->SetCoordExpression(k, "0");
  c->Points.Add(std::move(p));
  RefreshPoints();
  // The row exists only after RefreshPoints, so the cell can't be selected earlier.
  StringGrid->setCurrentCell(c->Points.Count() - 1, 0);
  SetModifiedControl(StringGrid);
  SetDataModification(true);
}

void TcPlanePointForm::btnDeleteClick() {
  auto* c = dynamic_cast<TContPlanePoint*>(fData);
  if (!c) return;
  if (c->Points.Count() == 0) {
    QApplication::beep();
    return;
  }
  // currentRow is -1 when no cell is selected; max turns that into 0, so the first point is
  // deleted in that case.
  const int row = std::max(0, StringGrid->currentRow());
  if (row >= c->Points.Count()) return;
  c->Points.Delete(row);
  RefreshPoints();
  SetModifiedControl(StringGrid);
  SetDataModification(true);
}

TcPlanePointForm::~TcPlanePointForm() {
  // Takes back the second callback, which also captures this form. The base destructor that
  // follows handles OnSelectPoint.
  if (fOwnsGetPoint && fWizardForm)
    if (TInpAnimationWindow* w = fWizardForm->InputWindow()) w->OnGetPoint = nullptr;
}

// Adding points uses two callbacks together: OnSelectPoint for an existing point and OnGetPoint
// for a place on a body. fOwnsGetPoint records that the second one was set by this form, so ending
// the mode doesn't wipe out a callback another form has set.
void TcPlanePointForm::SetFromImageMode(int32_t Mode) {
  TContPlaneForm::SetFromImageMode(Mode);
  btnFromImage2->setChecked(Mode == 1);
  TInpAnimationWindow* w = fWizardForm ? fWizardForm->InputWindow() : nullptr;
  if (!w) return;
  if (Mode == 1) {
    w->OnGetPoint = [this](const TVector3& P, TBasicElement* Obj) { GetPointFromImage(P, Obj); };
    fOwnsGetPoint = true;
  } else if (fOwnsGetPoint) {
    w->OnGetPoint = nullptr;
    fOwnsGetPoint = false;
  }
}

// Adds a contact point at the given position, written as numeric texts. Picking isn't ended here,
// so several points can be placed one after another until the button is clicked again.
void TcPlanePointForm::AddPointAt(const TVector3& P) {
  auto* c = dynamic_cast<TContPlanePoint*>(fData);
  if (!c) return;
  // QTabWidget keeps its pages in an inner stacked widget, so the page's direct parent isn't the
  // tab widget. The loop climbs until it meets the nearest one and brings the geometry page to the
  // front, where the new row can be seen.
  if (QWidget* page = tsGeometry)
    for (QWidget* p = page->parentWidget(); p; p = p->parentWidget())
      if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
        tabs->setCurrentWidget(page);
        break;
      }
  auto p = std::make_unique<TQW3DPoint>(c->GetElOwner());
  p->SetParent(c);
  for (int k = 1; k <= 3; ++k) p->SetCoordExpression(k, sfrcforms::General(P(k), 6));
  c->Points.Add(std::move(p));
  RefreshPoints();
  StringGrid->setCurrentCell(c->Points.Count() - 1, 0);
  SetModifiedControl(StringGrid);
  SetDataModification(true);
}

// Contact points lie on body 1, so a place on any other body is ignored. Without an element or
// data the click does nothing.
void TcPlanePointForm::GetPointFromImage(const TVector3& P, TBasicElement* Obj) {
  auto* body = dynamic_cast<TBody*>(Obj);
  auto* owner = dynamic_cast<TTwoBodyForm*>(OwnerForm);
  TBiLinkElement* e = owner ? owner->Element() : nullptr;
  if (!body || !e || !fData) return;
  // the first surface point of a contact without body 1 chooses it
  if (!e->GetBody1()) owner->SetBody(body, 1);
  // Body 1 is read again after SetBody, so the point is added only if the chosen body was really
  // taken.
  if (body != e->GetBody1()) return;
  AddPointAt(P);
}

// Mode 1 is handled here and the plane's own pick is left to the base class. A point of another
// owner is used by its position and parent body, so its present values are copied and not its
// expressions; without a parent body it is ignored.
void TcPlanePointForm::PointSelectedFromImage(TBasicElement* Obj) {
  if (fFromImageMode != 1) {
    TContPlaneForm::PointSelectedFromImage(Obj);
    return;
  }
  auto* p = dynamic_cast<TQW3DPoint*>(Obj);
  auto* c = dynamic_cast<TContPlanePoint*>(fData);
  if (!p || !c) return;
  // one of the contact's own points: its row is selected
  const int32_t own = c->Points.IndexOf(p);
  if (own >= 0) {
    StringGrid->setCurrentCell(own, 0);
    StringGrid->setFocus();
    return;
  }
  if (TBody* body = p->ParentBody()) GetPointFromImage(p->Value(), body);
}

void TcPlanePointForm::btnReadFromFileClick() {
  const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), "*.txt");
  // An empty path means that the dialog was cancelled.
  if (path.isEmpty()) return;
  ReadPointsFile(path.toStdString());
}

// Replaces the contact's points by those of a text file with three numbers on a line, separated by
// blanks. Other lines are skipped without a message: "1 2 3" makes a point, "1 2" and "x y z"
// don't. The loop goes on after a skipped line.
void TcPlanePointForm::ReadPointsFile(const std::string& Path) {
  auto* c = dynamic_cast<TContPlanePoint*>(fData);
  if (!c) return;
  std::ifstream in(Path);
  // The file is opened before the list is cleared, so a file that can't be read leaves the points
  // as they were.
  if (!in) return;
  c->Points.Clear();
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> items;
    for (std::string w; words >> w;) items.push_back(w);
    if (items.size() != 3) continue;
    double v[3];
    bool ok = true;
    for (int k = 0; k < 3 && ok; ++k) ok = sfrcforms::Number(items[static_cast<size_t>(k)], v[k]);
    if (!ok) continue;
    auto p = std::make_unique<TQW3DPoint>(c->GetElOwner());
    p->SetParent(c);
    for (int k = 0; k < 3; ++k) p->SetCoordExpression(k + 1, sfrcforms::General(v[k], 15));
    c->Points.Add(std::move(p));
  }
  RefreshPoints();
  SetDataModification(true);
}

void TcPlanePointForm::chkCloseContactClick() {
  auto* c = dynamic_cast<TContPlanePoint*>(fData);
  // Compared with the stored flag, so a click that changes nothing makes no modification.
  if (!c || fFilling || chkCloseContact->isChecked() == c->fCloseContact) return;
  c->SetCloseContact(chkCloseContact->isChecked());
  SetModifiedControl(chkCloseContact);
  if (c->fCloseContact) {
    c->CalcCloseContact();
    // Switching on computes the plane, which touches edits of several groups, so the form is
    // loaded again as a whole. Switching off changes just which controls are open, and
    // RefreshPlaneState is enough.
    ReplaceCurrentData(c);
  } else {
    RefreshPlaneState();
  }
  SetDataModification(true);
}

// The refresh recomputes a close contact with the new setting. It also applies the two-point rule:
// with a single point on a plane the tick is taken away again at once.
void TcPlanePointForm::chkAutoNormalClick() {
  auto* c = dynamic_cast<TContPlanePoint*>(fData);
  if (!c || fFilling || chkAutoNormal->isChecked() == c->fAutoNormal) return;
  c->SetAutoNormal(chkAutoNormal->isChecked());
  SetModifiedControl(chkAutoNormal);
  RefreshPoints();
  SetDataModification(true);
}

void TcPlanePointForm::chkLimitedClick() {
  auto* c = dynamic_cast<TContPlanePoint*>(fData);
  if (!c || fFilling || chkLimited->isChecked() == c->FUnlimitedPlane) return;
  // The limits page follows the flag: it disappears as soon as the plane is unlimited.
  c->SetUnlimitedPlane(chkLimited->isChecked());
  SetModifiedControl(chkLimited);
  SetDataModification(true);
  PageControl->setTabVisible(PageControl->indexOf(tsLimits), !c->FUnlimitedPlane);
}

void TcPlanePointForm::chkUnilateralClick() {
  auto* c = dynamic_cast<TContPlanePoint*>(fData);
  if (!c || fFilling || chkUnilateral->isChecked() == c->Unilateral) return;
  c->Unilateral = chkUnilateral->isChecked();
  // One-sided and locking exclude each other. RefreshPlaneState shows or hides the locking box but
  // doesn't set its tick, so the flag and the tick are cleared together here.
  if (c->Unilateral) {
    c->SetLockingContact(false);
    const forms::TFlagGuard filling(fFilling);
    chkLockingContact->setChecked(false);
  }
  SetModifiedControl(chkUnilateral);
  SetDataModification(true);
  RefreshPlaneState();
}

void TcPlanePointForm::chkLockingContactClick() {
  auto* c = dynamic_cast<TContPlanePoint*>(fData);
  if (!c || fFilling || chkLockingContact->isChecked() == c->fLockingContact) return;
  c->SetLockingContact(chkLockingContact->isChecked());
  SetModifiedControl(chkLockingContact);
  SetDataModification(true);
  // Locking disables the close contact box, and this refresh is what applies it.
  RefreshPlaneState();
}

// A contact without a figure is treated like one with no points: both show the "no points" text.
// The edit is read-only and shows a count, so it has to be renewed when the figure or the contact
// changes.
void TcPlanePointForm::ShowClosedCurve() {
  auto* c = dynamic_cast<TContPlanePoint*>(fData);
  const int n = c && c->PlaneFigure ? c->PlaneFigure->Count() : 0;
  ComboEdit1->setText(n > 0 ? QStr(FormatOneString(GetResText(kCfMsgPointCount), std::to_string(n)))
                            : ResQ(kCfMsgNoPoints));
}

void TcPlanePointForm::ComboEdit1ButtonClick() {
  auto* c = dynamic_cast<TContPlanePoint*>(fData);
  if (!c || !c->PlaneFigure) return;
  // the closed figure in the curve editor: every segment kind, not bound to
  // functions of x, equal scales, one curve, no contour parameter
  const bool changed = EditContinuum(*c->PlaneFigure, PlotWindowClass, [](TPlotWindow& p) {
    p.SetCurveSet(0b11111);
    p.SetFunctionOnly(false);
    p.sbFunctionOnly->setEnabled(false);
    p.SetEqualScales(true);
    p.SetMultiLine(false);
    p.PltPntInspector->gbParameters->hide();
  });
  if (!changed) return;
  // The contact is taken from fData again after the editor has closed, instead of trusting the
  // pointer from before it opened.
  auto* d = dynamic_cast<TContPlanePoint*>(fData);
  if (!d) return;
  // the symbolic points take their values from the model's identifiers
  d->RefreshNumeric();
  SetModifiedControl(ComboEdit1);
  SetDataModification(true);
  ShowClosedCurve();
}

// The item numbers are the stored CurveType values, 0 rectangle, 1 closed curve, 2 circle, so the
// order of the combo's items must not change. The groups are switched before the test for a
// change, so they are right even when the same item is chosen again.
void TcPlanePointForm::cbCurveTypeChange() {
  auto* c = dynamic_cast<TContPlanePoint*>(fData);
  if (!c) return;
  const int i = cbCurveType->currentIndex();
  gbRectangle->setVisible(i == 0);
  PanelForClosedCurve->setVisible(i == 1);
  gbCircle->setVisible(i == 2);
  ShowClosedCurve();
  if (i == c->CurveType || NewDataInit) return;
  c->CurveType = i;
  SetModifiedControl(cbCurveType);
  SetDataModification(true);
}

// Turns degrees back into radians: 90 becomes about 1.5708. Other spin edits and changes made
// during a load are ignored.
void TcPlanePointForm::SpinEditChanged(QAbstractSpinBox* Spin) {
  auto* c = dynamic_cast<TContPlanePoint*>(fData);
  if (!c || Spin != seRotAngle || NewDataInit) return;
  const double v = seRotAngle->value() * 3.14159265358979323846 / 180.0;
  // The tolerance is far below what can be typed: the smallest step of 8 decimals, 1e-8 degrees,
  // is about 1.7e-10 radians and still counts as a change.
  if (std::fabs(v - c->LimitAngle) < 1e-12) return;
  c->LimitAngle = v;
  SetModifiedControl(seRotAngle);
  SetDataModification(true);
}

// The parent's version stores the parameters and the plane point; what is left here are the
// clearance, the deviations and the limits. Tag 14 is read as x min only inside the rectangle's
// box, because sphere forms use the same number for a centre.
void TcPlanePointForm::edConstExprExit(TQwEdit* Edit) {
  TContPlaneForm::edConstExprExit(Edit);
  auto* c = dynamic_cast<TContPlanePoint*>(fData);
  const int tag = Edit->property("Tag").toInt();
  std::string text;
  if (!c || !EditedText(Edit, text)) return;
  if (Edit == edClearance) c->Clearance = text;
  for (size_t i = 0; i < 3; ++i)
    if (Edit == DeviationEdits[i]) c->NormalDeviation[i] = text;
  if (Edit->parentWidget() == gbRectangle) {
    if (tag == 14) c->SetPLimitXMin(text);
    if (tag == 15) c->SetPLimitXMax(text);
    if (tag == 16) c->SetPLimitYMin(text);
    if (tag == 17) c->SetPLimitYMax(text);
  }
  if (Edit->parentWidget() == gbCircle) {
    if (tag == 50) c->SetPCircleX(text);
    if (tag == 51) c->SetPCircleY(text);
    if (tag == 52) c->SetPCircleR(text);
  }
  // The plane of a close contact depends on the clearance and the deviations, so it is computed
  // again after either has been stored. The deviations are found by the start of their object
  // name, so renaming those edits would stop this.
  if (c->fCloseContact && (Edit == edClearance || Edit->objectName().startsWith("edNormalDeviation"))) c->CalcCloseContact();
}

// ---------------------------------------------------------------- TcPlaneSphereForm

TcPlaneSphereForm::TcPlaneSphereForm(TWizardForm* Wizard, TDataForm* Owner) : TContPlaneForm(Wizard, Owner) {
  setObjectName("cPlaneSphereForm");
  QGridLayout* g = GeometryGroup(tsGeometry, "gbSphere", gbSphere);
  const char* names[3] = {"EdSX", "EdSY", "EdSZ"};
  // Tags 14 to 16 for the centre and 17 for the radius are the numbers StoreSphereText expects.
  AddEditRow(g, names, 14, CentreEdits);
  edSR = ConstantEdit(gbSphere, "edSR", 17);
  g->addWidget(new QLabel("R", gbSphere), 1, 0);
  g->addWidget(edSR, 1, 1);
  btnFromImage2 = PickButton(gbSphere, "btnFromImage2");
  btnFromImage2->setProperty("Tag", 1);
  connect(btnFromImage2, &QToolButton::clicked, this, [this] { btnFromImage1Click(1); });
  g->addWidget(btnFromImage2, 0, 3);
  // Placed above the plane's group, which the base constructor has already added.
  static_cast<QVBoxLayout*>(tsGeometry->layout())->insertWidget(0, gbSphere);
}

void TcPlaneSphereForm::SetCurrentData(TBasicElement* E) {
  TContPlaneForm::SetCurrentData(E);
  auto* s = dynamic_cast<TContPlaneSphere*>(fData);
  if (!s) return;
  const bool old = NewDataInit;
  NewDataInit = true;
  for (int i = 0; i < 3; ++i) ShowExpression(CentreEdits[static_cast<size_t>(i)], s->GetSphereExpression(i + 1));
  ShowExpression(edSR, s->fRadius);
  NewDataInit = old;
}

void TcPlaneSphereForm::edConstExprExit(TQwEdit* Edit) {
  TContPlaneForm::edConstExprExit(Edit);
  auto* s = dynamic_cast<TContPlaneSphere*>(fData);
  const int tag = Edit->property("Tag").toInt();
  std::string text;
  if (s && Edit->parentWidget() == gbSphere && EditedText(Edit, text)) StoreSphereText(*s, tag, text);
}

void TcPlaneSphereForm::BodyChanged() {
  TContPlaneForm::BodyChanged();
  // Circle forms inherit this method, and the cast gives them, and the cylinder form derived from
  // them, the circle's caption. It works because titles are set while loading; inside this class's
  // constructor the cast would not yet see the derived type.
  const int32_t caption = dynamic_cast<TcPlaneCircleForm*>(this) ? kCfMsgCircleOf : kCfMsgSphereOf;
  gbSphere->setTitle(QStr(FormatOneString(GetResText(caption), BodyCaption(1))));
}

// The base handles the mode and the plane's button; this adds the second button, so at most one of
// the two stays pressed.
void TcPlaneSphereForm::SetFromImageMode(int32_t Mode) {
  TContPlaneForm::SetFromImageMode(Mode);
  btnFromImage2->setChecked(Mode == 1);
}

// Mode 1 copies the picked point's texts into the sphere's centre and takes its body as body 1.
// Any other case goes to the plane form, which ignores picks that aren't points.
void TcPlaneSphereForm::PointSelectedFromImage(TBasicElement* Obj) {
  auto* p = dynamic_cast<TQW3DPoint*>(Obj);
  auto* s = dynamic_cast<TContPlaneSphere*>(fData);
  if (!p || !s || fFromImageMode != 1) {
    TContPlaneForm::PointSelectedFromImage(Obj);
    return;
  }
  AdoptPickedPoint(p);
  TakeBodyOf(p, 1);
  for (int k = 1; k <= 3; ++k) {
    s->SetSphereExpression(k, p->GetCoordExpression(k));
    CentreEdits[static_cast<size_t>(k - 1)]->setText(QStr(p->GetCoordExpression(k)));
  }
  SetModifiedControl(CentreEdits[0]);
  // Ends the pick after one point, unlike the adding of contact points, which goes on.
  SetFromImageMode(-1);
  SetDataModification(true);
  BodyChanged();
}

// ---------------------------------------------------------------- TcPlaneCircleForm

TcPlaneCircleForm::TcPlaneCircleForm(TWizardForm* Wizard, TDataForm* Owner) : TcPlaneSphereForm(Wizard, Owner) {
  setObjectName("cPlaneCircleForm");
  // The cast is sound because GeometryGroup gave the box a QGridLayout. Rows 0 and 1 hold the
  // centre and the radius, so the axis goes to row 2.
  auto* g = static_cast<QGridLayout*>(gbSphere->layout());
  const char* names[3] = {"edCEX", "edCEY", "edCEZ"};
  for (int i = 0; i < 3; ++i) {
    AxisEdits[static_cast<size_t>(i)] = NumericEdit(gbSphere, names[i], 4 + i);
    g->addWidget(AxisEdits[static_cast<size_t>(i)], 2, i);
  }
}

void TcPlaneCircleForm::SetCurrentData(TBasicElement* E) {
  TcPlaneSphereForm::SetCurrentData(E);
  auto* c = dynamic_cast<TContPlaneCircle*>(fData);
  if (!c) return;
  for (int i = 0; i < 3; ++i) AxisEdits[static_cast<size_t>(i)]->setText(QStr(sfrcforms::General(c->fCircleNormal(i + 1), 4)));
}

// Tags 4 to 6 in the sphere's box are the circle's axis, and tag - 3 is the component: edCEY has
// tag 5 and changes component 2. The plane's normal edits, with tags 1 to 3 in the other box, go
// on to the base class.
void TcPlaneCircleForm::edNumericExprExit(TQwEdit* Edit) {
  const int tag = Edit->property("Tag").toInt();
  auto* c = dynamic_cast<TContPlaneCircle*>(fData);
  if (Edit->parentWidget() != gbSphere || tag < 4 || tag > 6) {
    TcPlaneSphereForm::edNumericExprExit(Edit);
    return;
  }
  if (!c || NewDataInit) return;
  const std::string t = Edit->text().toStdString();
  double v = 0.0;
  if (!sfrcforms::Number(t, v)) {
    // not a finite number: the check says why and the stored component comes back
    TContBasicForm::edNumericExprExit(Edit);
    Edit->setText(QStr(sfrcforms::General(c->fCircleNormal(tag - 3), 4)));
    return;
  }
  if (v == c->fCircleNormal(tag - 3)) return;
  // One component is changed in a copy and the whole vector is given to SetCircleNormal, so the
  // contact doesn't hold a half-made change.
  TVector3 n = c->fCircleNormal;
  n(tag - 3) = v;
  SetModifiedControl(Edit);
  c->SetCircleNormal(n);
  SetDataModification(true);
}

void TcPlaneCircleForm::BodyChanged() { TcPlaneSphereForm::BodyChanged(); }

void TcPlaneCircleForm::PointSelectedFromImage(TBasicElement* Obj) {
  auto* c = dynamic_cast<TContPlaneCircle*>(fData);
  // The axis must be taken before the parent's version runs, because that one ends the pick and
  // sets fFromImageMode back to -1. A pick without a direction leaves the axis as it was.
  if (c && fFromImageMode == 1) {
    if (TVector3 n; PickedDirection(Obj, n)) {
      c->SetCircleNormal(n);
      for (int k = 1; k <= 3; ++k) AxisEdits[static_cast<size_t>(k - 1)]->setText(QStr(sfrcforms::General(n(k), 8)));
    }
  }
  TcPlaneSphereForm::PointSelectedFromImage(Obj);
}

// ---------------------------------------------------------------- TContSphereSphereForm

TContSphereSphereForm::TContSphereSphereForm(TWizardForm* Wizard, TDataForm* Owner) : TContBasicForm(Wizard, Owner) {
  setObjectName("ContSphereSphereForm");
  QGridLayout* g = GeometryGroup(tsGeometry, "gbSpheres", gbSpheres);
  const char* names[8] = {"edS1X", "edS1Y", "edS1Z", "EdS1R", "EdS2X", "EdS2Y", "EdS2Z", "edS2R"};
  for (int i = 0; i < 8; ++i) {
    // Eight edits, four to a sphere, with tags 11 to 18. Number 5, EdS2Y, gets tag 16 and goes to
    // row 1, column 1. SetCurrentData fills them in this same order.
    TQwEdit* e = ConstantEdit(gbSpheres, names[i], 11 + i);
    g->addWidget(e, i / 4, i % 4);
    SphereEdits[static_cast<size_t>(i)] = e;
  }
  chkInternal = new QCheckBox("internal", gbSpheres);
  chkInternal->setObjectName("chkInternal");
  connect(chkInternal, &QCheckBox::clicked, this, [this] { chkInternalClick(); });
  g->addWidget(chkInternal, 2, 0, 1, 2);
  btnFromImage1 = PickButton(gbSpheres, "btnFromImage1");
  btnFromImage2 = PickButton(gbSpheres, "btnFromImage2");
  int tag = 0;
  // Button 0 serves the first sphere and button 1 the second, each at the end of its sphere's row.
  // The handler captures tag by value, so it keeps its own number although the counter moves on.
  for (QToolButton* b : {btnFromImage1, btnFromImage2}) {
    b->setProperty("Tag", tag);
    connect(b, &QToolButton::clicked, this, [this, tag] { SetFromImageMode(fFromImageMode == tag ? -1 : tag); });
    g->addWidget(b, tag, 4);
    ++tag;
  }
  tsGeometry->layout()->addWidget(gbSpheres);
}

void TContSphereSphereForm::SetCurrentData(TBasicElement* E) {
  TContBasicForm::SetCurrentData(E);
  auto* s = dynamic_cast<TContSphereSphere*>(fData);
  if (!s) return;
  const bool old = NewDataInit;
  NewDataInit = true;
  // The order has to match the names in the constructor: centre and radius of sphere 1, then
  // centre and radius of sphere 2.
  const std::string texts[8] = {s->fCenterPoint1[0], s->fCenterPoint1[1], s->fCenterPoint1[2], s->fRadius1,
                                s->fCenterPoint2[0], s->fCenterPoint2[1], s->fCenterPoint2[2], s->fRadius2};
  for (size_t i = 0; i < 8; ++i) ShowExpression(SphereEdits[i], texts[i]);
  chkInternal->setChecked(s->InternalContact);
  NewDataInit = old;
  SetFromImageMode(-1);
}

void TContSphereSphereForm::edConstExprExit(TQwEdit* Edit) {
  TContBasicForm::edConstExprExit(Edit);
  auto* s = dynamic_cast<TContSphereSphere*>(fData);
  const int tag = Edit->property("Tag").toInt();
  std::string text;
  if (!s || Edit->parentWidget() != gbSpheres || !EditedText(Edit, text)) return;
  // The tags run through both spheres: 11 to 13 are centre 1, 14 its radius, 15 to 17 centre 2 and
  // 18 its radius. Tag 16 thus gives coordinate 2 of the second centre.
  if (tag >= 11 && tag <= 13) s->SetCenter1Expression(tag - 10, text);
  if (tag == 14) s->SetRadius1(text);
  if (tag >= 15 && tag <= 17) s->SetCenter2Expression(tag - 14, text);
  if (tag == 18) s->SetRadius2(text);
}

void TContSphereSphereForm::chkInternalClick() {
  auto* s = dynamic_cast<TContSphereSphere*>(fData);
  if (s) StoreCheck(chkInternal, s->InternalContact);
}

void TContSphereSphereForm::SetFromImageMode(int32_t Mode) {
  btnFromImage1->setChecked(Mode == 0);
  btnFromImage2->setChecked(Mode == 1);
  SwitchPicking(Mode, [this](TBasicElement* P) { PointPicked(P); });
}

void TContSphereSphereForm::PointPicked(TBasicElement* Obj) {
  auto* p = dynamic_cast<TQW3DPoint*>(Obj);
  auto* s = dynamic_cast<TContSphereSphere*>(fData);
  if (!p || !s || fFromImageMode < 0) return;
  AdoptPickedPoint(p);
  // Modes 0 and 1 become sphere and body numbers 1 and 2. The number is saved because
  // SetFromImageMode(-1) below wipes out the mode.
  const int32_t end = fFromImageMode + 1;
  for (int k = 1; k <= 3; ++k) {
    if (end == 1)
      s->SetCenter1Expression(k, p->GetCoordExpression(k));
    else
      s->SetCenter2Expression(k, p->GetCoordExpression(k));
  }
  TakeBodyOf(p, end);
  SetModifiedControl(SphereEdits[end == 1 ? 0 : 4]);
  SetFromImageMode(-1);
  // The edits aren't set one by one here; reloading the contact shows the new centre.
  ReplaceCurrentData(s);
  SetDataModification(true);
}


// ---------------------------------------------------------------- the curves of a model

namespace {

// The "no curve" text serves as the empty state of the curve lists and as the first item of the
// graphic object list.
constexpr int32_t kCfMsgNoCurve = 722, kCfMsgCylinderOf = 1739;

// the model's curves by name, item i for curve i of the model's list
void FillCurveList(QComboBox* Combo, TQWCustomObject* Model) {
  // A list that already has items is left alone, so loading a form again doesn't add the names
  // twice. The item number is the curve's place in the model's list, and ShowCurve and ChosenCurve
  // depend on that.
  if (!Model || Combo->count() > 0) return;
  for (int32_t i = 0; i < Model->CurveList.Count(); ++i) Combo->addItem(QStr(Model->CurveList[i]->GetName()));
  Combo->setPlaceholderText(ResQ(kCfMsgNoCurve));
}

void ShowCurve(QComboBox* Combo, TQWCustomObject* Model, TBasicElement* Curve) {
  // Without a model or a curve the index is -1, which selects nothing and lets the placeholder
  // show.
  const int i = Model && Curve ? Model->CurveList.IndexOf(Curve) : -1;
  Combo->setCurrentIndex(i);
}

// the curve of the combo's item; null without a model or a valid item
TQWCurve* ChosenCurve(QComboBox* Combo, TQWCustomObject* Model) {
  const int i = Combo->currentIndex();
  // The index is checked against the model's present list and not against the combo, which was
  // filled earlier.
  if (!Model || i < 0 || i >= Model->CurveList.Count()) return nullptr;
  return dynamic_cast<TQWCurve*>(Model->CurveList[i]);
}

}  // namespace

// Slot is the contact's own pointer, passed by reference, so one method serves the point-curve and
// the cylinder contact. An empty selection doesn't clear it: with no valid curve, or the same one,
// nothing is stored.
void TContBasicForm::StoreChosenCurve(QComboBox* Combo, TQWCurve*& Slot) {
  TQWCurve* curve = !NewDataInit && fData ? ChosenCurve(Combo, fData->GetElOwner()) : nullptr;
  if (!curve || curve == Slot) return;
  Slot = curve;
  SetModifiedControl(Combo);
  SetDataModification(true);
}

// ---------------------------------------------------------------- TContPointForm

TContPointForm::TContPointForm(TWizardForm* Wizard, TDataForm* Owner) : TContBasicForm(Wizard, Owner) {
  setObjectName("ContPointForm");
  QGridLayout* g = GeometryGroup(tsGeometry, "GBSphere", GBSphere);
  const char* names[3] = {"EdX", "EdY", "EdZ"};
  // Tags 14 to 16; edConstExprExit subtracts 13 to get the coordinate.
  AddEditRow(g, names, 14, PointEdits);
  btnFromImage1 = PickButton(GBSphere, "btnFromImage1");
  connect(btnFromImage1, &QToolButton::clicked, this, [this] { SetFromImageMode(fFromImageMode == 0 ? -1 : 0); });
  g->addWidget(btnFromImage1, 0, 3);
  tsGeometry->layout()->addWidget(GBSphere);
}

void TContPointForm::SetCurrentData(TBasicElement* E) {
  TContBasicForm::SetCurrentData(E);
  auto* c = dynamic_cast<TContPoint*>(fData);
  if (!c) return;
  const bool old = NewDataInit;
  NewDataInit = true;
  for (size_t i = 0; i < 3; ++i) ShowExpression(PointEdits[i], c->fPoint[i]);
  NewDataInit = old;
}

void TContPointForm::edConstExprExit(TQwEdit* Edit) {
  TContBasicForm::edConstExprExit(Edit);
  auto* c = dynamic_cast<TContPoint*>(fData);
  const int tag = Edit->property("Tag").toInt();
  std::string text;
  if (c && Edit->parentWidget() == GBSphere && tag >= 14 && tag <= 16 && EditedText(Edit, text))
    c->SetPointExpression(tag - 13, text);
}

void TContPointForm::SetFromImageMode(int32_t Mode) {
  btnFromImage1->setChecked(Mode == 0);
  SwitchPicking(Mode, [this](TBasicElement* P) { PointPicked(P); });
}

void TContPointForm::PointPicked(TBasicElement* Obj) {
  auto* p = dynamic_cast<TQW3DPoint*>(Obj);
  auto* c = dynamic_cast<TContPoint*>(fData);
  // This form has one pick button, so mode 0 is the one it answers to. The picked point gives the
  // coordinate texts and, through its parent, body 1.
  if (!p || !c || fFromImageMode != 0) return;
  AdoptPickedPoint(p);
  TakeBodyOf(p, 1);
  for (int k = 1; k <= 3; ++k) {
    c->SetPointExpression(k, p->GetCoordExpression(k));
    PointEdits[static_cast<size_t>(k - 1)]->setText(QStr(p->GetCoordExpression(k)));
  }
  SetModifiedControl(PointEdits[0]);
  SetFromImageMode(-1);
  SetDataModification(true);
}

// ---------------------------------------------------------------- TCFrcPointCurveForm

TCFrcPointCurveForm::TCFrcPointCurveForm(TWizardForm* Wizard, TDataForm* Owner) : TContPointForm(Wizard, Owner) {
  setObjectName("CFrcPointCurveForm");
  GroupBox1 = new QGroupBox(tsGeometry);
  GroupBox1->setObjectName("GroupBox1");
  auto* g = new QVBoxLayout(GroupBox1);
  cbCurveList = new QComboBox(GroupBox1);
  cbCurveList->setObjectName("cbCurveList");
  // Unlike clicked, currentIndexChanged is also sent when the program fills the list or sets the
  // index, so fFilling has to hold it back.
  connect(cbCurveList, &QComboBox::currentIndexChanged, this, [this](int) {
    if (!fFilling) cbCurveListChange();
  });
  chkVisible = new QCheckBox("visible", GroupBox1);
  chkVisible->setObjectName("chkVisible");
  chkDisableIfOut = new QCheckBox("off outside the curve", GroupBox1);
  chkDisableIfOut->setObjectName("chkDisableIfOut");
  connect(chkVisible, &QCheckBox::clicked, this, [this] { chkVisibleClick(); });
  connect(chkDisableIfOut, &QCheckBox::clicked, this, [this] { chkDisableIfOutClick(); });
  g->addWidget(cbCurveList);
  g->addWidget(chkVisible);
  g->addWidget(chkDisableIfOut);
  tsGeometry->layout()->addWidget(GroupBox1);
}

void TCFrcPointCurveForm::SetCurrentData(TBasicElement* E) {
  TContPointForm::SetCurrentData(E);
  auto* c = dynamic_cast<TContPointCurve*>(fData);
  if (!c) return;
  // Covers both the filling of the list and the selection of the curve; each of them can move the
  // combo's index.
  const forms::TFlagGuard filling(fFilling);
  FillCurveList(cbCurveList, c->GetElOwner());
  ShowCurve(cbCurveList, c->GetElOwner(), c->Curve);
  chkVisible->setChecked(c->Visible);
  chkDisableIfOut->setChecked(c->DisableIfOut);
}

void TCFrcPointCurveForm::cbCurveListChange() {
  if (auto* c = dynamic_cast<TContPointCurve*>(fData)) StoreChosenCurve(cbCurveList, c->Curve);
}

void TCFrcPointCurveForm::chkVisibleClick() {
  if (auto* c = dynamic_cast<TContPointCurve*>(fData)) StoreCheck(chkVisible, c->Visible);
}

void TCFrcPointCurveForm::chkDisableIfOutClick() {
  if (auto* c = dynamic_cast<TContPointCurve*>(fData)) StoreCheck(chkDisableIfOut, c->DisableIfOut);
}

// ---------------------------------------------------------------- TcCylinderCircleForm

TcCylinderCircleForm::TcCylinderCircleForm(TWizardForm* Wizard, TDataForm* Owner) : TcPlaneCircleForm(Wizard, Owner) {
  setObjectName("cCylinderCircleForm");
  // the plane group becomes the cylinder's
  for (TQwEdit* e : PointEdits) e->hide();
  for (TQwEdit* e : NormalEdits) e->hide();
  btnFromImage1->hide();
  auto* g = static_cast<QGridLayout*>(gbPlane->layout());
  edR2 = ConstantEdit(gbPlane, "edR2", 201);
  edH = sfrcforms::MakeEdit(gbPlane, "edH", 200, etConstant);
  edH->hide();
  cbCurveList = new QComboBox(gbPlane);
  cbCurveList->setObjectName("cbCurveList");
  connect(cbCurveList, &QComboBox::currentIndexChanged, this, [this](int) {
    if (!fFilling) cbCurveListChange();
  });
  chkVisible = new QCheckBox("visible", gbPlane);
  chkVisible->setObjectName("chkVisible");
  connect(chkVisible, &QCheckBox::clicked, this, [this] { chkVisibleClick(); });
  g->addWidget(edR2, 2, 0);
  g->addWidget(cbCurveList, 2, 1, 1, 2);
  g->addWidget(chkVisible, 3, 0, 1, 2);
}

void TcCylinderCircleForm::SetCurrentData(TBasicElement* E) {
  TcPlaneCircleForm::SetCurrentData(E);
  auto* c = dynamic_cast<TContCylinderCircle*>(fData);
  if (!c) return;
  // Two flags are needed: fFilling silences the curve list, NewDataInit silences the edits and the
  // storing of a curve.
  const forms::TFlagGuard filling(fFilling);
  const bool old = NewDataInit;
  NewDataInit = true;
  chkVisible->setChecked(c->Visible);
  ShowExpression(edR2, c->fCylinderRadius);
  FillCurveList(cbCurveList, c->GetElOwner());
  ShowCurve(cbCurveList, c->GetElOwner(), c->AxisCurve);
  NewDataInit = old;
}

void TcCylinderCircleForm::edConstExprExit(TQwEdit* Edit) {
  TcPlaneCircleForm::edConstExprExit(Edit);
  auto* c = dynamic_cast<TContCylinderCircle*>(fData);
  std::string text;
  // The radius edit is recognised by its pointer; the parent's version has already dealt with the
  // circle's own edits.
  if (c && Edit == edR2 && EditedText(Edit, text)) c->SetCylinderRadius(text);
}

void TcCylinderCircleForm::BodyChanged() {
  TcPlaneCircleForm::BodyChanged();
  // The inherited call writes a plane title into the same box, so the cylinder's title has to be
  // set after it.
  gbPlane->setTitle(QStr(FormatOneString(GetResText(kCfMsgCylinderOf), BodyCaption(2))));
}

void TcCylinderCircleForm::cbCurveListChange() {
  if (auto* c = dynamic_cast<TContCylinderCircle*>(fData)) StoreChosenCurve(cbCurveList, c->AxisCurve);
}

void TcCylinderCircleForm::chkVisibleClick() {
  if (auto* c = dynamic_cast<TContCylinderCircle*>(fData)) StoreCheck(chkVisible, c->Visible);
}


// ---------------------------------------------------------------- TZSurfaceControls

namespace {
constexpr int32_t kCfMsgZSurfaceOf = 676;
}  // namespace

TZSurfaceControls::TZSurfaceControls(TDataForm* Form, QWidget* Parent) : QObject(Form), fForm(Form) {
  // Controls for a surface z, shared by the sphere, circle and point forms. They work on Surface,
  // a pointer the form sets into its current contact, and record changes through the form. Being a
  // QObject child of the form, the helper is deleted with it.
  gbZContact = new QGroupBox(Parent);
  gbZContact->setObjectName("gbZContact");
  auto* g = new QGridLayout(gbZContact);
  rgFunctionType = new QGroupBox(gbZContact);
  rgFunctionType->setObjectName("rgFunctionType");
  auto* rg = new QHBoxLayout(rgFunctionType);
  const char* items[3] = {"expression", "function", "graphic object"};
  for (int i = 0; i < 3; ++i) {
    rgFunctionTypeItems[static_cast<size_t>(i)] = new QRadioButton(items[i], rgFunctionType);
    rgFunctionTypeItems[static_cast<size_t>(i)]->setObjectName(QString("rgFunctionType%1").arg(i));
    rg->addWidget(rgFunctionTypeItems[static_cast<size_t>(i)]);
    connect(rgFunctionTypeItems[static_cast<size_t>(i)], &QRadioButton::clicked, this, [this] { rgFunctionTypeClick(); });
  }
  g->addWidget(rgFunctionType, 0, 0, 1, 3);
  edFunction = sfrcforms::MakeEdit(gbZContact, "edFunction", 0, etParGoExpression);
  Form->BindExpressionEdit(edFunction, [this](const std::string& Text) {
    if (Surface) Surface->fContactFunction = Text;
  });
  g->addWidget(edFunction, 1, 0, 1, 3);
  lbIdentifier = new QLabel("z =", gbZContact);
  lbIdentifier->setObjectName("lbIdentifier");
  edFunctionName = new QLineEdit(gbZContact);
  edFunctionName->setObjectName("edFunctionName");
  // The expression and the name of an external function are kept in the same field,
  // fContactFunction. FFunctionDescription tells how to read it, so it has to be known before the
  // text is shown.
  Form->BindFunctionNameEdit(edFunctionName, [this](const std::string& Name) {
    if (Surface) Surface->fContactFunction = Name;
  });
  lbArgument = new QLabel("(p1,p2)", gbZContact);
  lbArgument->setObjectName("lbArgument");
  g->addWidget(lbIdentifier, 2, 0);
  g->addWidget(edFunctionName, 2, 1);
  g->addWidget(lbArgument, 2, 2);
  cbPolyhedron = new QComboBox(gbZContact);
  cbPolyhedron->setObjectName("cbPolyhedron");
  cbPolyhedron->installEventFilter(this);
  // The "none" item comes first, so the item number is the object's index plus one. The combo's
  // signal is connected after the list is filled, and the adding of items doesn't reach
  // cbPolyhedronChange.
  cbPolyhedron->addItem(ResQ(kCfMsgNoCurve));
  if (TQWCustomObject* m = Form->fDataOwner)
    for (int32_t i = 0; i < m->GOList.Count(); ++i) cbPolyhedron->addItem(QStr(m->GOList[i]->GetName()));
  connect(cbPolyhedron, &QComboBox::currentIndexChanged, this, [this](int) {
    if (!fFilling) cbPolyhedronChange();
  });
  btnPolyhedronZSurfaceRefresh = new QToolButton(gbZContact);
  btnPolyhedronZSurfaceRefresh->setObjectName("btnPolyhedronZSurfaceRefresh");
  btnPolyhedronZSurfaceRefresh->setText("refresh");
  connect(btnPolyhedronZSurfaceRefresh, &QToolButton::clicked, this, [this] { btnPolyhedronZSurfaceRefreshClick(); });
  g->addWidget(cbPolyhedron, 3, 0, 1, 2);
  g->addWidget(btnPolyhedronZSurfaceRefresh, 3, 2);
}

// Shows the controls for the surface's present description and fills just those. fFilling mutes
// the helper's own signals and NewDataInit the form's edits; the form's flag gets its former value
// back, as this may run inside a load.
void TZSurfaceControls::ShowFunctionDescription() {
  if (!Surface) return;
  const forms::TFlagGuard filling(fFilling);
  const bool old = fForm->NewDataInit;
  fForm->NewDataInit = true;
  const int32_t d = Surface->FFunctionDescription;
  edFunction->setVisible(d == kZFunctionExpression);
  lbIdentifier->setVisible(d == kZFunctionExternal);
  edFunctionName->setVisible(d == kZFunctionExternal);
  lbArgument->setVisible(d == kZFunctionExternal);
  cbPolyhedron->setVisible(d == kZFunctionPolyGO);
  btnPolyhedronZSurfaceRefresh->setVisible(d == kZFunctionPolyGO);
  // External is button 1 and a graphic object button 2; any other description falls to button 0,
  // the expression. rgFunctionTypeClick holds the reverse mapping, and the two must stay in step.
  const int item = d == kZFunctionExternal ? 1 : d == kZFunctionPolyGO ? 2 : 0;
  rgFunctionTypeItems[static_cast<size_t>(item)]->setChecked(true);
  if (d == kZFunctionExpression) {
    edFunction->setText(QStr(Surface->fContactFunction));
    fForm->SetCExprHint(edFunction);
  }
  if (d == kZFunctionExternal) edFunctionName->setText(QStr(Surface->fContactFunction));
  if (d == kZFunctionPolyGO) {
    // No object is stored as -1 and shows as item 0; object 2 shows as item 3.
    cbPolyhedron->setCurrentIndex(Surface->fPolyGOIndex + 1);
    RefreshEnabled();
  }
  fForm->NewDataInit = old;
  // Lets the form that uses these controls adapt its own; the circle form shows its choice of
  // normal direction this way.
  if (OnShown) OnShown(d);
}

// The refresh button is open only when the index points to an object of the model and that object
// reports that its surface data need recalculating. An index outside the list counts as no need.
void TZSurfaceControls::RefreshEnabled() {
  TQWCustomObject* m = fForm->fDataOwner;
  const int32_t i = Surface ? Surface->fPolyGOIndex : -1;
  bool need = false;
  if (m && i >= 0 && i < m->GOList.Count())
    if (auto* go = m->GOList[i]) need = go->NeedRecalcZSurfaces();
  btnPolyhedronZSurfaceRefresh->setEnabled(i >= 0 && need);
}

void TZSurfaceControls::rgFunctionTypeClick() {
  if (!Surface || fFilling || fForm->NewDataInit) return;
  // The host may be loading while this form is not, so its flag is looked at as well.
  if (fForm->OwnerForm && fForm->OwnerForm->NewDataInit) return;
  int item = 0;
  for (int i = 0; i < 3; ++i)
    if (rgFunctionTypeItems[static_cast<size_t>(i)]->isChecked()) item = i;
  const int32_t d = item == 1 ? kZFunctionExternal : item == 2 ? kZFunctionPolyGO : kZFunctionExpression;
  // Clicking the button that is already chosen changes nothing and makes no modification.
  if (d == Surface->FFunctionDescription) return;
  Surface->SetFunctionDescription(d);
  fForm->SetModifiedControl(rgFunctionType);
  fForm->SetDataModification(true);
  ShowFunctionDescription();
}

void TZSurfaceControls::cbPolyhedronChange() {
  if (!Surface || fForm->NewDataInit) return;
  // Item 0 gives -1, no object, and item 3 gives object 2.
  const int32_t i = cbPolyhedron->currentIndex() - 1;
  if (i == Surface->fPolyGOIndex) return;
  Surface->SetPolyGOIndex(fForm->fDataOwner, i);
  RefreshEnabled();
  fForm->SetModifiedControl(cbPolyhedron);
  fForm->SetDataModification(true);
}

void TZSurfaceControls::btnPolyhedronZSurfaceRefreshClick() {
  TQWCustomObject* m = fForm->fDataOwner;
  const int32_t i = Surface ? Surface->fPolyGOIndex : -1;
  if (!m || i < 0 || i >= m->GOList.Count()) return;
  if (auto* go = dynamic_cast<TGraphicObject*>(m->GOList[i])) go->CalculateRegularZSurfaceData();
  // The calculation may have met the need, so the button's state is asked for again.
  RefreshEnabled();
  fForm->SetDataModification(true);
}

// The Delete key on the closed list chooses item 0, which runs cbPolyhedronChange and so removes
// the object. While the list is dropped down the key is left to Qt. Returning true keeps the combo
// from handling the key a second time.
bool TZSurfaceControls::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == cbPolyhedron && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete && !cbPolyhedron->view()->isVisible()) {
    cbPolyhedron->setCurrentIndex(0);
    return true;
  }
  return QObject::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------- TZContactSphereForm

TZContactSphereForm::TZContactSphereForm(TWizardForm* Wizard, TDataForm* Owner) : TContBasicForm(Wizard, Owner) {
  setObjectName("ZContactSphereForm");
  ZSurface = new TZSurfaceControls(this, tsGeometry);
  QGridLayout* g = GeometryGroup(tsGeometry, "GBSphere", GBSphere);
  const char* names[3] = {"EdSX", "EdSY", "EdSZ"};
  AddEditRow(g, names, 14, CentreEdits);
  edSR = ConstantEdit(GBSphere, "edSR", 17);
  g->addWidget(edSR, 1, 0);
  btnFromImage1 = PickButton(GBSphere, "btnFromImage1");
  connect(btnFromImage1, &QToolButton::clicked, this, [this] { SetFromImageMode(fFromImageMode == 0 ? -1 : 0); });
  g->addWidget(btnFromImage1, 0, 3);
  tsGeometry->layout()->addWidget(ZSurface->gbZContact);
  tsGeometry->layout()->addWidget(GBSphere);
}

void TZContactSphereForm::SetCurrentData(TBasicElement* E) {
  TContBasicForm::SetCurrentData(E);
  auto* c = dynamic_cast<TContZSphere*>(fData);
  // Set before ShowFunctionDescription, which does nothing without it. With no contact it becomes
  // null, so the controls don't keep writing into the former contact.
  ZSurface->Surface = c ? &c->Surface : nullptr;
  if (!c) return;
  ZSurface->ShowFunctionDescription();
  const bool old = NewDataInit;
  NewDataInit = true;
  for (size_t i = 0; i < 3; ++i) ShowExpression(CentreEdits[i], c->fCenterPoint[i]);
  ShowExpression(edSR, c->fRadius);
  NewDataInit = old;
  BodyChanged();
}

void TZContactSphereForm::edConstExprExit(TQwEdit* Edit) {
  TContBasicForm::edConstExprExit(Edit);
  auto* c = dynamic_cast<TContZSphere*>(fData);
  const int tag = Edit->property("Tag").toInt();
  std::string text;
  if (c && Edit->parentWidget() == GBSphere && EditedText(Edit, text)) StoreSphereText(*c, tag, text);
}

void TZContactSphereForm::BodyChanged() {
  ZSurface->gbZContact->setTitle(QStr(FormatOneString(GetResText(kCfMsgZSurfaceOf), BodyCaption(2))));
  if (dynamic_cast<TZContactCircleForm*>(this)) return;
  GBSphere->setTitle(QStr(FormatOneString(GetResText(kCfMsgSphereOf), BodyCaption(1))));
}

void TZContactSphereForm::SetFromImageMode(int32_t Mode) {
  btnFromImage1->setChecked(Mode == 0);
  SwitchPicking(Mode, [this](TBasicElement* P) { PointPicked(P); });
}

void TZContactSphereForm::PointPicked(TBasicElement* Obj) {
  auto* p = dynamic_cast<TQW3DPoint*>(Obj);
  auto* c = dynamic_cast<TContZSphere*>(fData);
  if (!p || !c || fFromImageMode != 0) return;
  AdoptPickedPoint(p);
  for (int k = 1; k <= 3; ++k) c->SetSphereExpression(k, p->GetCoordExpression(k));
  // The sphere belongs to body 1; the surface belongs to body 2, as the titles show.
  TakeBodyOf(p, 1);
  SetModifiedControl(CentreEdits[0]);
  SetFromImageMode(-1);
  // Reloads the form so that the centre edits and titles show the picked point and its body.
  ReplaceCurrentData(c);
  SetDataModification(true);
}

// ---------------------------------------------------------------- TZContactCircleForm

TZContactCircleForm::TZContactCircleForm(TWizardForm* Wizard, TDataForm* Owner) : TZContactSphereForm(Wizard, Owner) {
  setObjectName("ZContactCircleForm");
  auto* g = static_cast<QGridLayout*>(GBSphere->layout());
  const char* names[3] = {"edCEX", "edCEY", "edCEZ"};
  for (int i = 0; i < 3; ++i) {
    NormalEdits[static_cast<size_t>(i)] = NumericEdit(GBSphere, names[i], 4 + i);
    g->addWidget(NormalEdits[static_cast<size_t>(i)], 2, i);
  }
  lNormalDirection = new QLabel("normal", GBSphere);
  lNormalDirection->setObjectName("lNormalDirection");
  cbNormalDirection = new QComboBox(GBSphere);
  cbNormalDirection->setObjectName("cbNormalDirection");
  cbNormalDirection->addItems({"by the circle", "by the surface"});
  connect(cbNormalDirection, &QComboBox::activated, this, [this](int) { cbNormalDirectionChange(); });
  g->addWidget(lNormalDirection, 3, 0);
  g->addWidget(cbNormalDirection, 3, 1, 1, 2);
  // The choice of normal makes sense for a surface taken from a graphic object, so it is shown for
  // that description alone. The hook is set in the constructor, in time for the first load.
  ZSurface->OnShown = [this](int32_t d) {
    lNormalDirection->setVisible(d == kZFunctionPolyGO);
    cbNormalDirection->setVisible(d == kZFunctionPolyGO);
  };
}

void TZContactCircleForm::SetCurrentData(TBasicElement* E) {
  TZContactSphereForm::SetCurrentData(E);
  auto* c = dynamic_cast<TContZCircle*>(fData);
  if (!c) return;
  for (int i = 0; i < 3; ++i) NormalEdits[static_cast<size_t>(i)]->setText(QStr(sfrcforms::General(c->fCircleNormal(i + 1), 4)));
  // The items follow the order of TNormalDirection's values, since the index is cast to and from
  // it; a new direction must be added to both in the same place.
  cbNormalDirection->setCurrentIndex(static_cast<int>(c->fNormalDirection));
}

void TZContactCircleForm::edNumericExprExit(TQwEdit* Edit) {
  auto* c = dynamic_cast<TContZCircle*>(fData);
  const int tag = Edit->property("Tag").toInt();
  // In this form the numeric edits are the three components of the circle's normal, tags 4 to 6,
  // so there is nothing to pass on for other tags. tag - 3 gives the component.
  if (!c || NewDataInit || tag < 4 || tag > 6) return;
  const std::string t = Edit->text().toStdString();
  double v = 0.0;
  if (!sfrcforms::Number(t, v)) {
    // not a finite number: the check says why and the stored component comes back
    TContBasicForm::edNumericExprExit(Edit);
    Edit->setText(QStr(sfrcforms::General(c->fCircleNormal(tag - 3), 4)));
    return;
  }
  if (v == c->fCircleNormal(tag - 3)) return;
  TVector3 n = c->fCircleNormal;
  n(tag - 3) = v;
  c->SetCircleNormal(n);
  SetModifiedControl(Edit);
  SetDataModification(true);
}

void TZContactCircleForm::BodyChanged() { TZContactSphereForm::BodyChanged(); }

void TZContactCircleForm::PointPicked(TBasicElement* Obj) {
  auto* c = dynamic_cast<TContZCircle*>(fData);
  if (c && fFromImageMode == 0)
    if (TVector3 n; PickedDirection(Obj, n)) c->SetCircleNormal(n);
  TZContactSphereForm::PointPicked(Obj);
  if (c)
    for (int k = 1; k <= 3; ++k) NormalEdits[static_cast<size_t>(k - 1)]->setText(QStr(sfrcforms::General(c->fCircleNormal(k), 8)));
}

void TZContactCircleForm::cbNormalDirectionChange() {
  auto* c = dynamic_cast<TContZCircle*>(fData);
  if (!c || NewDataInit) return;
  const auto d = static_cast<TNormalDirection>(cbNormalDirection->currentIndex());
  if (d == c->fNormalDirection) return;
  c->fNormalDirection = d;
  SetModifiedControl(cbNormalDirection);
  SetDataModification(true);
}

// ---------------------------------------------------------------- TcZPointForm

TcZPointForm::TcZPointForm(TWizardForm* Wizard, TDataForm* Owner) : TcPlanePointForm(Wizard, Owner) {
  setObjectName("cZPointForm");
  // the surface in place of the plane
  gbPlane->hide();
  // The points, limits and other controls are inherited from the plane form; just the plane's
  // group gives way to the surface's, at the top of the page.
  ZSurface = new TZSurfaceControls(this, tsGeometry);
  static_cast<QVBoxLayout*>(tsGeometry->layout())->insertWidget(0, ZSurface->gbZContact);
}

void TcZPointForm::SetCurrentData(TBasicElement* E) {
  TcPlanePointForm::SetCurrentData(E);
  auto* c = dynamic_cast<TContZPoints*>(fData);
  // The base load runs first and sets up the points; the surface controls then get their pointer,
  // or null when the data is of another kind.
  ZSurface->Surface = c ? &c->Surface : nullptr;
  if (c) ZSurface->ShowFunctionDescription();
  ZSurface->gbZContact->setTitle(QStr(FormatOneString(GetResText(kCfMsgZSurfaceOf), BodyCaption(2))));
}

// ---------------------------------------------------------------- TCFrcForm

TCFrcForm::TCFrcForm(TWizardForm* Wizard) : TTwoBodyForm(Wizard, etCFrc) {
  setObjectName("CFrcForm");
  StdName = "CFrc";
  lbElementType->show();
  cbElementTypeEx->show();
  if (!PanelForData->layout()) new QVBoxLayout(PanelForData);
  PanelForData->layout()->setContentsMargins(0, 0, 0, 0);
  // Each entry creates a panel when it is called, so only the panel of the shown kind exists.
  auto sphere = [](TWizardForm* W, TDataForm* O) -> TContBasicForm* { return new TcPlaneSphereForm(W, O); };
  auto circle = [](TWizardForm* W, TDataForm* O) -> TContBasicForm* { return new TcPlaneCircleForm(W, O); };
  auto spheres = [](TWizardForm* W, TDataForm* O) -> TContBasicForm* { return new TContSphereSphereForm(W, O); };
  auto points = [](TWizardForm* W, TDataForm* O) -> TContBasicForm* { return new TcPlanePointForm(W, O); };
  auto curve = [](TWizardForm* W, TDataForm* O) -> TContBasicForm* { return new TCFrcPointCurveForm(W, O); };
  auto cylinder = [](TWizardForm* W, TDataForm* O) -> TContBasicForm* { return new TcCylinderCircleForm(W, O); };
  auto zpoints = [](TWizardForm* W, TDataForm* O) -> TContBasicForm* { return new TcZPointForm(W, O); };
  auto zsphere = [](TWizardForm* W, TDataForm* O) -> TContBasicForm* { return new TZContactSphereForm(W, O); };
  auto zcircle = [](TWizardForm* W, TDataForm* O) -> TContBasicForm* { return new TZContactCircleForm(W, O); };
  // The position in this list is the element type number: 0 points on a plane, 3 two spheres, 8
  // cylinder and circle. The order must not change, and a further entry also needs the upper bound
  // in SetElementType raised.
  CFrcForms = {points, sphere, circle, spheres, zpoints, zsphere, zcircle, curve, cylinder};
}

// The panel refers to this host through OwnerForm, so it is closed while the host's members still
// exist.
TCFrcForm::~TCFrcForm() { CloseSubForm(); }

TContFrc* TCFrcForm::ContactElement() const { return dynamic_cast<TContFrc*>(fData); }

void TCFrcForm::CloseSubForm() {
  DestroySubForm(SubForm);
}

void TCFrcForm::SetCurrentData(TBasicElement* E) {
  // -2 matches no kind, so SetElementType builds a fresh panel for another element even when both
  // are of the same kind. The test has to come before the base call, while fData is still the
  // former element.
  if (E != fData) fShownKind = -2;
  TTwoBodyForm::SetCurrentData(E);
  PanelForGO->hide();
}

// Shows the panel for kind K and gives the element that kind if it differs. From 1 to 3, the
// sphere panel is closed, the element changes its type, and the two-spheres panel is built and
// loaded. The same kind with a panel open is only loaded again.
void TCFrcForm::SetElementType(int32_t K) {
  TTwoBodyForm::SetElementType(K);
  const int32_t previous = fShownKind;
  fShownKind = K;
  // The old panel works on the element's present CFrcData, so it must be gone before the element
  // changes its type and that data with it.
  if (K != previous && previous >= 0) CloseSubForm();
  TContFrc* c = ContactElement();
  if (!c) {
    CloseSubForm();
    return;
  }
  if (c->GetElementType() != K) c->SetElementType(K);
  // An unknown kind or an element without contact data is left without a panel.
  if (K < 0 || K > 8 || !c->CFrcData) {
    CloseSubForm();
    return;
  }
  if (K == previous && SubForm) {
    SubForm->ReplaceCurrentData(c->CFrcData.get());
    return;
  }
  CloseSubForm();
  SubForm = CFrcForms[static_cast<size_t>(K)](fWizardForm, this);
  // Must be set before the data is given: while loading, the panel builds titles from the host's
  // body edits through OwnerForm.
  SubForm->OwnerForm = this;
  PanelForData->layout()->addWidget(SubForm->PanelData);
  SubForm->ReplaceCurrentData(c->CFrcData.get());
}

void TCFrcForm::SetElementTypeByIndex(int32_t Index) { ChooseKindByIndex(Index); }

void TCFrcForm::cbElementTypeChange() {
  TContFrc* c = ContactElement();
  const int32_t chosen = cbElementTypeEx->currentIndex();
  if (!c) {
    SetElementType(chosen);
    return;
  }
  const int32_t old = c->GetElementType();
  if (chosen == old) {
    SetElementType(chosen);
    return;
  }
  // Changing the kind is confirmed only when there is contact data to lose.
  if (c->CFrcData &&
      AppMessageDlg(GetResText(kCfMsgTypeChange), mtConfirmation, mbYes | mbCancel) != mrYes) {
    // Puts the old kind back in the list after a refusal. The blocker keeps this from being taken
    // as another choice, which would ask again.
    const QSignalBlocker mute(cbElementTypeEx);
    cbElementTypeEx->setCurrentIndex(old);
    return;
  }
  SetModifiedControl(cbElementTypeEx);
  SetElementType(chosen);
  SetDataModification(true);
  if (fWizardForm) fWizardForm->ModifyIcon(GetDataIndex(), -1);
}

void TCFrcForm::SelectBody(TBasicElement* Obj, bool& Accepted) {
  TTwoBodyForm::SelectBody(Obj, Accepted);
  // The panel's titles carry the body names, so they are renewed after the host has taken the new
  // body.
  if (SubForm) SubForm->BodyChanged();
}

}  // namespace qw
