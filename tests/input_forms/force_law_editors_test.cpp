// The editors of the parameter, formula and external-function force laws on a
// bipolar force of the four-bar model: a text typed into a field reaches the
// law (its field and the saved model text), a text the model's check refuses
// leaves the law as it was with the check's own message, and a change of the
// law's kind is one undo step that brings the old kind and its values back.
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

#include "foundation/forms/qw_edit.h"
#include "foundation/library_trust.h"
#include "foundation/messages.h"
#include "results/forms/curve_editor.h"
#include "input/forms/force_law_editors.h"
#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "input/forms/library_law_editor.h"
#include "input/forms/plot_window.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "input/forms/point_law_editors.h"
#include "input/forms/services.h"
#include "model/external_libraries.h"
#include "model/bodies/points.h"
#include "model/forces/bipolar_force.h"
#include "model/expression_checks.h"
#include "modeltext/error_code_messages.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

// Handed to TabIndexOfKind in ForceWizard. The index that comes back serves twice, as the slot in
// FormReferenceList that gets the test's form and as the child of the tree's root under which the
// force's node is looked up.
constexpr int kBFrcKind = 5;

// the bipolar-force editor as the scalar-force editor hosts a law editor:
// the form of the law's kind embedded with this form as its owner, a kind
// combo that gives the holder a new kind
class THostForm : public TDataForm {
 public:
  explicit THostForm(TWizardForm* w) : TDataForm(w) {
    setObjectName("HostForm");
    auto* l = new QVBoxLayout(PanelData);
    cbFrcType = new QComboBox(PanelData);
    cbFrcType->setObjectName("cbFrcType");
    // One item for each kind, added in order, so an item's index equals the TScalarForceType
    // value. The cast in the handler below and setCurrentIndex in Embed both rest on this.
    for (int k = 0; k < ScalarForceTypeCount; ++k) cbFrcType->addItem(QString::number(k));
    l->addWidget(cbFrcType);
    Host = new QWidget(PanelData);
    new QVBoxLayout(Host);
    l->addWidget(Host);
    // activated fires for a user's choice and not for setCurrentIndex, so Embed can set the combo
    // without starting another kind change. A test that changes the kind from code has to emit the
    // signal itself.
    connect(cbFrcType, &QComboBox::activated, this, [this](int k) {
      // Choosing the kind the holder already has must not replace its law, since the values typed
      // so far would be lost and a needless undo step could arise.
      if (!Holder() || k == Holder()->fForceType) return;
      SetModifiedControl(cbFrcType);
      Holder()->SetForceType(static_cast<TScalarForceType>(k));
      SetDataModification(true);
      // Embed comes last because SetForceType has put another law object into the holder. The form
      // embedded until now was made for the old kind.
      Embed();
    });
  }
  // the embedded form goes first: its panel lives in this form's panel
  ~THostForm() override { delete Law; }
  QComboBox* cbFrcType;
  QWidget* Host;
  // Owned by this form and deleted in Embed and in the destructor. Null while no bipolar force is
  // shown or when the kind has no editor, as with sftNone, so users have to check it.
  TDataForm* Law = nullptr;
  // The scalar force inside the shown element, not owned by the caller. The cast gives null both
  // for no data and for an element of another class, and the kind handler and Embed then do
  // nothing.
  TScalarForce* Holder() const {
    auto* f = dynamic_cast<TBFrc*>(fData);
    return f ? f->BipolarForce.get() : nullptr;
  }
  void SetCurrentData(TBasicElement* E) override {
    // The base call goes first because Embed finds the force through Holder, which reads fData.
    TDataForm::SetCurrentData(E);
    Embed();
  }
  // the wizard's tree picks the force by its index
  void SelectDataByIndices(int32_t Element, int32_t) override {
    // The position counts within the element list of the active tab, so the tab must be switched
    // before this is called. The second index plays no part for this form.
    TBasicElement* e = fWizardForm->ElementLists[static_cast<size_t>(fWizardForm->fWActiveTab)].Item(Element);
    ReplaceCurrentData(e);
    SetUnDoCopy(e);
  }
  // Rebuilds the embedded editor from the holder's present law. Tests also call it after they
  // write straight into a law, since the edits show such a change only when the form is made
  // again.
  void Embed() {
    delete Law;
    // Cleared before the early return, so that an absent force leaves null here instead of a
    // pointer to the deleted form. ForceWizard::Find relies on that.
    Law = nullptr;
    if (!Holder()) return;
    cbFrcType->setCurrentIndex(Holder()->fForceType);
    if (TBFrcFormClass make = ScalarForceEditorClass(Holder()->fForceType)) {
      Law = make(fWizardForm, this);
      // Only the panel of the law's form moves into Host, and the form object itself is not shown.
      // Qt does not show a child added to an already visible parent, hence the explicit show
      // below.
      Law->PanelData->setParent(Host);
      Host->layout()->addWidget(Law->PanelData);
      Law->PanelData->show();
      Law->ReplaceCurrentData(Holder()->Force.get());
    }
  }
};

// the four-bar model with a bipolar force "Spring" of one law kind
struct ForceWizard {
  // Declared first and therefore destroyed last, after the wizard and the model read from a file
  // in this directory are gone.
  TempDir dir{"qwforcelaw"};
  std::unique_ptr<TQWCADObject> model;
  std::unique_ptr<TQWWizardForm> wizard;
  // Filled by the factory set in the constructor once the wizard asks for the form. It is not
  // deleted here, and it stays null if the click in the tree does not lead to a form.
  THostForm* form = nullptr;
  // Texts of the message boxes in the order they came up. An empty list means that no input was
  // refused, so tests with several steps clear it between them.
  std::vector<std::string> messages;

  // Brings the wizard to the point where the editor of the wanted law is open. The force joins the
  // model before SetWizardProject, so that the tree built from the model has a node for it, and
  // the form factory is set before the click that needs it.
  explicit ForceWizard(TScalarForceType Kind) {
    model = std::make_unique<TQWCADObject>();
    EXPECT_TRUE(model->ReadFromFile(CopyFixture(dir, "FourBar")));
    auto f = std::make_unique<TBFrc>(model.get());
    f->SetName("Spring");
    f->BipolarForce->SetForceType(Kind);
    model->BFrcList.Add(std::move(f));
    wizard = std::make_unique<TQWWizardForm>();
    wizard->resize(1000, 700);
    wizard->SetWizardProject(model.get());
    const int tab = wizard->TabIndexOfKind(kBFrcKind);
    // Puts THostForm in place of the tab's usual form. The lambda keeps this, as does the message
    // box below, so a ForceWizard must stay at one address for its whole life.
    wizard->FormReferenceList[static_cast<size_t>(tab)] = [this](TWizardForm* w) -> TDataForm* {
      form = new THostForm(w);
      return form;
    };
    EXPECT_TRUE(ShowActive(*wizard));
    // Answers at once with mrOk, since a real modal box would stop the test. The service is shared
    // by the whole program: with two ForceWizards alive, the later one would collect the messages
    // of both, and the first to go would clear the box.
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      messages.push_back(r.Msg);
      return mrOk;
    };
    QTreeWidget* tree = wizard->findChild<QTreeWidget*>("ObjectView");
    // The first child under the tab's node is taken as "Spring", just as Force() takes element 0
    // of BFrcList. Both need a fixture model without a bipolar force of its own.
    QTreeWidgetItem* node = tree->topLevelItem(0)->child(tab)->child(0);
    // An item outside the visible part has a rectangle outside the viewport, and a click at its
    // centre would miss it. The click goes to the viewport because that is the widget of an item
    // view that receives mouse events.
    tree->scrollToItem(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    QApplication::processEvents();
    EXPECT_NE(form, nullptr);
  }
  ~ForceWizard() {
    // The box's lambda points at this object, so it is removed first. The wizard then goes before
    // the model, which it knows only by a raw pointer.
    foundation::Services().MessageBox = nullptr;
    wizard.reset();
    model.reset();
  }
  TBFrc* Force() const { return static_cast<TBFrc*>(model->BFrcList[0]); }
  // Looked up again on each call. A kind change puts another object in place of the law, so a
  // pointer taken earlier must not be used after it, and the tests here also ask again after an
  // undo.
  TBasicElement* Law() const { return Force()->BFrcData(); }
  // The whole model, not just the force, so comparing two of these texts also catches side effects
  // on other elements.
  std::string Text() const { return model->SaveToString(); }
  template <class T>
  T* Find(const char* name) const {
    // Null when no editor is embedded, and also when the name exists but belongs to a widget of
    // another class. Searching from the law's panel keeps the host's own widgets out of the
    // result.
    return form && form->Law ? form->Law->PanelData->findChild<T*>(name) : nullptr;
  }
};

// the law's statement line in the model text
std::string LawLine(const std::string& text) {
  // Cutting from the force's name onward keeps a match in earlier elements from passing for this
  // law's pair. A text without the force gives an empty string, in which a search for any pair
  // fails.
  const size_t at = text.find("name=\"Spring\"");
  if (at == std::string::npos) return {};
  return text.substr(at, text.find("with", at + 1) == std::string::npos ? std::string::npos : 600);
}

// Holds no state of its own. Each test builds its own ForceWizard, mostly a new one per case, so
// neither undo records nor messages carry over.
class ForceLawEditorsTest : public ::testing::Test {};

TEST_F(ForceLawEditorsTest, AValueTypedReachesItsParameterAndTheModelTextInOneUndoStep) {
  struct Case {
    TScalarForceType kind;
    const char* edit;
    const char* text;
    // Reads the field through a cast to the law's own class, as the classes share no common
    // accessor here. Fields hold the typed text and not its value: "2*mc" is expected back as
    // "2*mc", unevaluated.
    std::function<std::string(TBasicElement*)> field;
    const char* saved;  // the pair in the model text
  };
  // Where the last column is a bare value such as "0.25", the test asks only that the value occurs
  // after the force's name, not under which key it is saved.
  const Case cases[] = {
      {sftLinear, "edF0", "12", [](TBasicElement* e) { return static_cast<TBFrcLinear*>(e)->F0; }, "f0=12;"},
      {sftLinear, "edC", "2*mc", [](TBasicElement* e) { return static_cast<TBFrcLinear*>(e)->cStiff; }, "k=2*mc;"},
      {sftLinear, "edX0", "lc", [](TBasicElement* e) { return static_cast<TBFrcLinear*>(e)->x0; }, "l0=lc;"},
      {sftLinear, "edD", "3.5", [](TBasicElement* e) { return static_cast<TBFrcLinear*>(e)->cDiss; }, "d=3.5;"},
      {sftLinear, "edW", "6.28", [](TBasicElement* e) { return static_cast<TBFrcLinear*>(e)->Omega; }, "w=6.28;"},
      {sftFriction, "edF0", "500", [](TBasicElement* e) { return static_cast<TBFrcFriction*>(e)->NForce; }, "n=500;"},
      {sftFriction, "edCDiss", "77", [](TBasicElement* e) { return static_cast<TBFrcFriction*>(e)->cDiss; }, "d=77;"},
      {sftEFriction, "edCStiff", "9e5", [](TBasicElement* e) { return static_cast<TBFrcFriction*>(e)->cStiff; },
       "c=9e5;"},
      {sftFriction2, "edFriction", "0.4", [](TBasicElement* e) { return static_cast<TBFrcFriction*>(e)->fFriction; },
       "ffr=0.4;"},
      {sftFriction2, "edL0", "0.25",
       [](TBasicElement* e) { return static_cast<TBFrcElastFriction2*>(e)->L0; }, "0.25"},
      {sftEPlast, "edCStiff1", "4e4", [](TBasicElement* e) { return static_cast<TBElastPlast*>(e)->cStiff1; }, "4e4"},
      {sftFancher, "edBeta", "0.01", [](TBasicElement* e) { return static_cast<TBFrcFancher*>(e)->Beta; }, "0.01"},
      {sftImpact, "edEStiff", "1.5", [](TBasicElement* e) { return static_cast<TBFrcImpact*>(e)->EStiff; },
       "estiff=1.5;"},
      {sftImpact, "edL0", "lc/4", [](TBasicElement* e) { return static_cast<TBFrcImpact*>(e)->L0; }, "l0=lc/4;"},
      {sftExpression, "edF", "-1000*x-20*v",
       [](TBasicElement* e) { return static_cast<TBFrcExpression*>(e)->Expression; }, "-1000*x-20*v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.edit) + " of kind " + std::to_string(c.kind));
    ForceWizard w(c.kind);
    ASSERT_NE(w.form->Law, nullptr);
    auto* edit = w.Find<TQwEdit>(c.edit);
    ASSERT_NE(edit, nullptr);
    // isVisibleTo asks whether the form itself hides the edit, whatever the state of the window on
    // the screen. An edit that a person could not reach would make the typing below meaningless.
    ASSERT_TRUE(edit->isVisibleTo(w.wizard.get()));
    const std::string before = w.Text();
    // Counted relative to the state after setup, so records that building the wizard may leave do
    // not matter.
    const int records = w.model->UndoList.Count();
    OpenWizard::TypeInto(edit, c.text);
    EXPECT_EQ(c.field(w.Law()), c.text);
    EXPECT_NE(LawLine(w.Text()).find(c.saved), std::string::npos) << LawLine(w.Text());
    EXPECT_TRUE(w.messages.empty());
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
    // the same text again records nothing
    OpenWizard::TypeInto(edit, c.text);
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
    w.wizard->MakeUnDo(1, true);
    // Comparing the complete text shows that the single record covers everything the edit changed,
    // not only the field read above.
    EXPECT_EQ(w.Text(), before);
  }
}

TEST_F(ForceLawEditorsTest, ATextTheCheckRefusesKeepsTheOldValueWithTheChecksMessage) {
  struct Case {
    TScalarForceType kind;
    const char* edit;
    const char* text;
    // Has to be the kind of check the editor applies to this field. The force expression is
    // checked as etBFrcExpression, where x and v have a meaning, and the other fields as
    // etAdvancedConst. A different kind here could yield another message and a false failure.
    TExpressionType checkKind;
  };
  const Case cases[] = {
      {sftLinear, "edC", "1+*2", etAdvancedConst},
      {sftLinear, "edF0", "sin(", etAdvancedConst},
      {sftFriction, "edFriction0", "(1", etAdvancedConst},
      {sftImpact, "edCStiff", "2**", etAdvancedConst},
      {sftExpression, "edF", "x+", etBFrcExpression},
      {sftPoints, "edOriginXValue", "lc*+1", etAdvancedConst},
      {sftPoints, "edMultiplier", "2*(mc", etAdvancedConst},
      {sftPointsS, "edOriginYValue", "/3", etAdvancedConst},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ForceWizard w(c.kind);
    // the model's own check, with its message, is the oracle
    std::vector<std::string> expected;
    // Stands in for the fixture's box for a moment, so that the messages of the direct check land
    // in expected and leave w.messages empty for the editor.
    foundation::Services().MessageBox = [&](const TMessageRequest& r, bool&) {
      expected.push_back(r.Msg);
      return mrOk;
    };
    int32_t position = 0;
    EXPECT_FALSE(VerifyExpression(c.text, c.checkKind, w.model.get(), true, position));
    ASSERT_FALSE(expected.empty());
    // Sends messages to the fixture's list again before anything is typed. This lambda uses only
    // w, which matters because expected is destroyed before w, whose destructor takes the box
    // away.
    foundation::Services().MessageBox = [&](const TMessageRequest& r, bool&) {
      w.messages.push_back(r.Msg);
      return mrOk;
    };
    const std::string before = w.Text();
    const int records = w.model->UndoList.Count();
    OpenWizard::TypeInto(w.Find<TQwEdit>(c.edit), c.text);
    ASSERT_FALSE(w.messages.empty());
    // Only the first message is compared, so a check that reports more than one still passes as
    // long as the editor starts with the same one.
    EXPECT_EQ(w.messages.front(), expected.front());
    EXPECT_EQ(w.Text(), before);
    EXPECT_EQ(w.model->UndoList.Count(), records);
  }
}

TEST_F(ForceLawEditorsTest, OneLinearParameterIsWrittenAloneAFrictionEditWritesAllFour) {
  {
    ForceWizard w(sftLinear);
    // The pointer is used again after typing, which relies on a parameter edit writing into the
    // existing law object instead of replacing it.
    auto* law = static_cast<TBFrcLinear*>(w.Law());
    // a text the edit does not show: a single write leaves it alone
    law->cStiff = "777";
    OpenWizard::TypeInto(w.Find<TQwEdit>("edX0"), "0.3");
    EXPECT_EQ(law->x0, "0.3");
    EXPECT_EQ(law->cStiff, "777");
  }
  for (TScalarForceType kind : {sftFriction, sftEFriction}) {
    SCOPED_TRACE(kind);
    ForceWizard w(kind);
    auto* law = static_cast<TBFrcFriction*>(w.Law());
    w.Find<TQwEdit>("edCStiff")->setText("5e5");  // shown, not yet left
    OpenWizard::TypeInto(w.Find<TQwEdit>("edF0"), "250");
    EXPECT_EQ(law->NForce, "250");
    // This value tells the two ways of writing apart. "5e5" was only put into the edit, without
    // leaving it, and still arrives because leaving edF0 stores the other shown edits too.
    EXPECT_EQ(law->cStiff, "5e5");
    // This and the next line are the texts a new friction law starts with, written back unchanged
    // from the edits. A new default for either field in the law class needs the same change here.
    EXPECT_EQ(law->fFriction0, "1.2");
    EXPECT_EQ(law->cDiss, "1.0e4");
    EXPECT_EQ(law->fFriction, "1");  // hidden: its own text stays
  }
}

TEST_F(ForceLawEditorsTest, LeavingAnUnchangedFrictionEditMarksNothing) {
  for (TScalarForceType kind : {sftFriction, sftEFriction, sftFriction2}) {
    SCOPED_TRACE(kind);
    ForceWizard w(kind);
    // Adding the force and opening its form may already have marked the model, so the flag is
    // cleared to make the check below tell about this edit alone.
    w.model->SetModified(false);
    const int records = w.model->UndoList.Count();
    auto* edit = w.Find<TQwEdit>("edCStiff");
    OpenWizard::TypeInto(edit, edit->text().toStdString());
    EXPECT_FALSE(w.model->fModified);
    EXPECT_EQ(w.model->UndoList.Count(), records);
    // The counterpart that keeps the test honest: with a real change both the flag and the undo
    // list must react, so the earlier checks cannot pass merely because nothing is ever recorded.
    OpenWizard::TypeInto(edit, "3e6");
    EXPECT_TRUE(w.model->fModified);
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  }
}

TEST_F(ForceLawEditorsTest, ChoicesOfTheLinearAndImpactLawsAndTheExternalName) {
  {
    ForceWizard w(sftImpact);
    auto* law = static_cast<TBFrcImpact*>(w.Law());
    ASSERT_TRUE(law->BumpStop);
    // Button 0 stands for true and button 1 for false, the reverse of what the numbers suggest.
    // Clicking button 1 therefore has to save bumpstop=false.
    EXPECT_TRUE(w.Find<QRadioButton>("rgBumpStop0")->isChecked());
    QTest::mouseClick(w.Find<QRadioButton>("rgBumpStop1"), Qt::LeftButton);
    EXPECT_FALSE(law->BumpStop);
    EXPECT_NE(LawLine(w.Text()).find("bumpstop=false;"), std::string::npos);
    w.wizard->MakeUnDo(1, true);
    EXPECT_TRUE(static_cast<TBFrcImpact*>(w.Law())->BumpStop);
  }
  {
    ForceWizard w(sftLinear);
    auto* law = static_cast<TBFrcLinear*>(w.Law());
    // Set behind the form's back, so Embed has to follow for the editor to read it. Without
    // elasticity the field for x0 is hidden and the second radio button is on.
    law->Elastic = false;
    w.form->Embed();
    EXPECT_FALSE(w.Find<TQwEdit>("edX0")->isVisibleTo(w.wizard.get()));
    EXPECT_TRUE(w.Find<QRadioButton>("rgForceType1")->isChecked());
  }
  {
    ForceWizard w(sftExternal);
    auto* edit = w.Find<QLineEdit>("edIdentifier");
    ASSERT_NE(edit, nullptr);
    OpenWizard::TypeInto(edit, "MyDamper");
    EXPECT_EQ(static_cast<TBFrcExternal*>(w.Law())->FunctionName, "MyDamper");
    EXPECT_NE(LawLine(w.Text()).find("MyDamper"), std::string::npos);
    // a name that is no identifier is refused and the stored one stays
    OpenWizard::TypeInto(edit, "1bad name");
    EXPECT_FALSE(w.messages.empty());
    EXPECT_EQ(static_cast<TBFrcExternal*>(w.Law())->FunctionName, "MyDamper");
  }
}

TEST_F(ForceLawEditorsTest, AKindChangeReplacesTheLawAndUndoBringsTheOldKindAndValuesBack) {
  ForceWizard w(sftLinear);
  OpenWizard::TypeInto(w.Find<TQwEdit>("edC"), "4321");
  const std::string linear = w.Text();
  const int records = w.model->UndoList.Count();
  QComboBox* combo = w.form->cbFrcType;
  // Takes the focus away from the law's editor before the kind changes, as a person's click on the
  // combo would. setCurrentIndex alone does not emit activated, so the signal that THostForm
  // listens to is sent by hand.
  combo->setFocus();
  combo->setCurrentIndex(sftImpact);
  emit combo->activated(sftImpact);
  QApplication::processEvents();
  ASSERT_EQ(w.Force()->BipolarForce->fForceType, sftImpact);
  // the new kind's law with its own defaults, in its own editor
  auto* impact = dynamic_cast<TBFrcImpact*>(w.Law());
  ASSERT_NE(impact, nullptr);
  // Both laws have a field named cStiff. The default text here shows that the "4321" typed for the
  // linear law is not carried over to the new one.
  EXPECT_EQ(impact->cStiff, "1.0e8");
  ASSERT_NE(w.Find<TQwEdit>("edDLDiss"), nullptr);
  EXPECT_EQ(w.Find<TQwEdit>("edCStiff")->text().toStdString(), "1.0e8");
  EXPECT_EQ(LawLine(w.Text()).find("4321"), std::string::npos);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);

  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Force()->BipolarForce->fForceType, sftLinear);
  auto* back = dynamic_cast<TBFrcLinear*>(w.Law());
  // The old kind must come back as an object of the old class, not just as a number in fForceType.
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->cStiff, "4321");
  EXPECT_EQ(w.Text(), linear);
}

// types into a cell of a grid through the grid's own editor
void TypeCell(QTableWidget* g, int row, int col, const std::string& text) {
  // Works only while the wizard is the active window, since the cell's editor is found through the
  // application's focus. A failed assertion leaves just this helper, and the calling test goes on.
  g->setFocus();
  g->setCurrentCell(row, col);
  g->editItem(g->item(row, col));
  QApplication::processEvents();
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  // The editor opens with the cell's present text. Clearing it makes an empty argument mean an
  // empty cell, because keyClicks then types nothing and Return commits the blank.
  if (auto* line = qobject_cast<QLineEdit*>(editor)) line->clear();
  QTest::keyClicks(editor, QString::fromStdString(text));
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
}

TEST_F(ForceLawEditorsTest, HysteresisBranchesTakeOnlyPointNumbersOfTheTable) {
  struct Case {
    const char* points;
    const char* stored;  // branch 2 afterwards
    bool refused;
  };
  // The law gets six points, so valid numbers run from 1 to 6. "0,2" and "7" fall outside, and
  // "3-8" fails because its range ends beyond 6. An empty text is no error: the stored "1,2" stays
  // and no message appears.
  const Case cases[] = {
      {"2,4-6", "2,4-6", false}, {"1-6", "1-6", false}, {"0,2", "1,2", true},
      {"7", "1,2", true},        {"3-8", "1,2", true},  {"", "1,2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    ForceWizard w(sftHyster);
    auto* law = static_cast<TBFrcHysteresis*>(w.Law());
    for (int i = 0; i < 6; ++i) {
      auto p = std::make_unique<TQW3DPoint>(w.model.get(), law);
      p->fPoint = {std::to_string(i), std::to_string(10 * i), "0"};
      law->Points.Add(std::move(p));
    }
    // Index 1 is branch 2, shown in grid row 2, since row 0 is the heading. The same shift makes
    // row 4 below belong to InterpolationOrder[3].
    law->PointsIndices[1] = "1,2";
    w.form->Embed();
    auto* grid = w.Find<QTableWidget>("sgCurves");
    ASSERT_NE(grid, nullptr);
    TypeCell(grid, 2, 1, c.points);
    EXPECT_EQ(law->PointsIndices[1], c.stored);
    if (c.refused) {
      ASSERT_EQ(w.messages.size(), 1u);
      EXPECT_EQ(w.messages[0], FormatOneString(GetResText(1446), c.points));
      // After a refusal the grid stays on the offending row, so that the person can correct the
      // entry.
      EXPECT_EQ(grid->currentRow(), 2);
    } else {
      EXPECT_TRUE(w.messages.empty());
    }
  }
  // an order outside 1..4 shows the stored one again; 3 is stored
  ForceWizard w(sftHyster);
  auto* law = static_cast<TBFrcHysteresis*>(w.Law());
  auto* grid = w.Find<QTableWidget>("sgCurves");
  TypeCell(grid, 4, 2, "5");
  EXPECT_EQ(law->InterpolationOrder[3], 1);
  EXPECT_EQ(grid->item(4, 2)->text().toStdString(), "1");
  TypeCell(grid, 4, 2, "3");
  EXPECT_EQ(law->InterpolationOrder[3], 3);
  EXPECT_TRUE(w.messages.empty());
}

TEST_F(ForceLawEditorsTest, TheHysteresisLawHasItsPointTableAndDrawsEachBranchInterpolated) {
  ForceWizard w(sftHyster);
  auto* law = static_cast<TBFrcHysteresis*>(w.Law());
  // points on y = x^2: an interpolation of order 2 gives the parabola itself
  for (int i = 0; i < 6; ++i) {
    auto p = std::make_unique<TQW3DPoint>(w.model.get(), law);
    p->fPoint = {std::to_string(i), std::to_string(i * i), "0"};
    law->Points.Add(std::move(p));
  }
  // One entry per branch. Branches 3, 5 and 6 are empty and give no curve, branch 2 is a single
  // point, and branch 4 joins points 2 and 4.
  law->PointsIndices = {"1-6", "3", "", "2,4", "", ""};
  law->InterpolationOrder = {2, 1, 1, 1, 1, 1};
  w.form->Embed();
  // the point table of the law's points
  auto* points = w.Find<QTableWidget>("StringGrid");
  ASSERT_NE(points, nullptr);
  // One heading row and six points. Row 4 is thus the point with i = 3, whose second coordinate is
  // 3 * 3 = 9.
  EXPECT_EQ(points->rowCount(), 7);
  EXPECT_EQ(points->item(4, 2)->text().toStdString(), "9");
  EXPECT_TRUE(w.Find<QWidget>("rgAbscissaType")->isHidden());
  EXPECT_TRUE(w.Find<QWidget>("PanelPeriodic")->isHidden());

  std::vector<inputforms::TVisualCurve> shown;
  inputforms::TVisualWindow window;
  // Catches the curves instead of opening a graph window. The lambda refers to locals of this
  // test, so the service is cleared right after the click.
  inputforms::Services().ShowCurves = [&](QWidget*, const inputforms::TVisualWindow& win,
                                          const std::vector<inputforms::TVisualCurve>& curves) {
    window = win;
    shown = curves;
  };
  auto* visualize = w.Find<QToolButton>("btnVisualize");
  ASSERT_NE(visualize, nullptr);
  ASSERT_TRUE(visualize->isEnabled());
  QTest::mouseClick(visualize, Qt::LeftButton);
  inputforms::Services().ShowCurves = nullptr;
  EXPECT_EQ(window.Title, GetResText(652));
  EXPECT_EQ(window.GraphsWidth, 2);
  EXPECT_EQ(window.SelectedWidth, 4);
  // branches 1, 2 and 4 have points
  ASSERT_EQ(shown.size(), 3u);
  // Curves are packed while grid rows are not: shown[2] is the third curve drawn, but it belongs
  // to branch 4 and takes its caption from row 4.
  auto* sg = w.Find<QTableWidget>("sgCurves");
  EXPECT_EQ(shown[0].Caption, sg->item(1, 0)->text().toStdString());
  EXPECT_EQ(shown[2].Caption, sg->item(4, 0)->text().toStdString());
  EXPECT_EQ(shown[0].Color, 0x000000u);
  EXPECT_EQ(shown[1].Color, 0x0000FFu);
  EXPECT_EQ(shown[2].Color, 0x808080u);
  EXPECT_EQ(shown[0].Marker, 0);
  EXPECT_EQ(shown[1].Marker, 3);  // a single point
  // Thirty samples for each curve, even for the branch with one point.
  for (const auto& c : shown) ASSERT_EQ(c.Points.size(), 30u);
  // The tolerance grows with the value: about 1e-5 near x = 0 and 2.6e-4 at x = 5, where y is 25.
  for (const auto& [x, y] : shown[0].Points) EXPECT_NEAR(y, x * x, 1e-5 * (1 + x * x)) << x;
  EXPECT_NEAR(shown[0].Points.front().first, 0.0, 1e-12);
  EXPECT_NEAR(shown[0].Points.back().first, 5.0, 1e-6);
  // order 1 between points 2 (1, 1) and 4 (3, 9): the straight line
  for (const auto& [x, y] : shown[2].Points) EXPECT_NEAR(y, 1 + 4 * (x - 1), 1e-5 * (1 + std::fabs(y))) << x;
  // the point table adds a point to the law
  const int before = law->Points.Count();
  QTest::mouseClick(w.Find<QToolButton>("btnAddPoint"), Qt::LeftButton);
  EXPECT_EQ(law->Points.Count(), before + 1);
}

TEST_F(ForceLawEditorsTest, TheCurveListTakesOnlyAnIdentifierOfTheModel) {
  struct Case {
    const char* name;
    const char* stored;
    bool refused;
  };
  // "2*mc" would pass as an expression in other fields, but this one names an element of the
  // model, so only a plain identifier is taken. A refusal leaves the stored name empty, as it was
  // in the new law.
  const Case cases[] = {{"mc", "mc", false}, {"lc", "lc", false}, {"nosuch", "", true}, {"2*mc", "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForceWizard w(sftLineList);
    auto* law = static_cast<TBFrcLineList*>(w.Law());
    EXPECT_EQ(w.Find<QLineEdit>("ComboEdit1")->text().toStdString(), GetResText(722));
    OpenWizard::TypeInto(w.Find<QLineEdit>("edMultiplier"), c.name);
    EXPECT_EQ(law->LineIdentifier, c.stored);
    if (c.refused) {
      ASSERT_EQ(w.messages.size(), 1u);
      EXPECT_EQ(w.messages[0], FormatOneString(GetResText(214), c.name));
      // The edit falls back to the stored name and does not keep the refused text.
      EXPECT_EQ(w.Find<QLineEdit>("edMultiplier")->text().toStdString(), "");
    } else {
      EXPECT_TRUE(w.messages.empty());
      EXPECT_NE(LawLine(w.Text()).find(c.stored), std::string::npos);
    }
  }
  ForceWizard w(sftLineList);
  OpenWizard::TypeInto(w.Find<TQwEdit>("edFactorY"), "3*lc");
  EXPECT_EQ(static_cast<TBFrcLineList*>(w.Law())->MultiplierY, "3*lc");
  QTest::mouseClick(w.Find<QRadioButton>("rgForceType0"), Qt::LeftButton);
  EXPECT_EQ(static_cast<TBFrcLineList*>(w.Law())->ForceDescriptionType, bfdtX);
}

TEST_F(ForceLawEditorsTest, EveryParameterKindHasAnEditorOfItsLawClass) {
  struct Case {
    TScalarForceType kind;
    const char* form;
  };
  const Case cases[] = {
      {sftLinear, "BFrcLinForm"},           {sftFriction, "BFrcFrictionForm"},
      {sftEFriction, "BFrcElastFrictionForm"}, {sftFriction2, "BFrcElastFriction2Form"},
      {sftEPlast, "BFrcElastPlastForm"},    {sftExpression, "BFrcExprForm"},
      {sftExternal, "bFrcExtForm"},         {sftFancher, "BfrcFancherForm"},
      {sftImpact, "BFrcImpactForm"},        {sftHyster, "BFrcHysterForm"},
      {sftLineList, "BFrcLinesForm"},       {sftForceList, "BFrcListForm"},
  };
  for (const Case& c : cases) {
    // The result can be empty, as for sftNone at the end, so it is tested before the call. The
    // table and library kinds are not in this list; tests further down check their form classes by
    // casts.
    TBFrcFormClass make = ScalarForceEditorClass(c.kind);
    ASSERT_TRUE(make) << c.form;
    // Made without a wizard and without an owner, so the constructors of these forms must cope
    // with null for both. The unique_ptr is then the sole owner.
    std::unique_ptr<TDataForm> f(make(nullptr, nullptr));
    EXPECT_EQ(f->objectName().toStdString(), c.form);
  }
  EXPECT_FALSE(ScalarForceEditorClass(sftNone));
}


// ---- the table laws ----

// the law of the force "Spring" in a model read from Text
TBFrcCustomPoints* LawReadBack(TQWCADObject& back, const std::string& text) {
  // The caller keeps the model, and the returned law lives only as long as that model does. Null
  // means that the text held no bipolar force or a law of another class, so callers assert on it
  // before use.
  EXPECT_TRUE(back.ReadFromString(text));
  if (back.BFrcList.Count() == 0) return nullptr;
  return dynamic_cast<TBFrcCustomPoints*>(static_cast<TBFrc*>(back.BFrcList[0])->BFrcData());
}

TEST_F(ForceLawEditorsTest, TableLawFieldsReachTheLawAndTheModelTextInOneUndoStep) {
  // what the person does on the form, and the field it sets, read from the law
  struct Case {
    const char* what;
    std::function<void(ForceWizard&)> act;
    std::function<std::string(TBFrcCustomPoints*)> field;
    // Flags and enumerations are compared as the digits std::to_string gives, "0" or "1" for a
    // bool, so that one string column serves every kind of field.
    std::string want;
  };
  auto type = [](const char* edit, const char* text) {
    // Returns an action to be run later on whichever ForceWizard the case builds. It keeps only
    // the two pointers, which is enough because string literals outlive it.
    return [edit, text](ForceWizard& w) { OpenWizard::TypeInto(w.Find<TQwEdit>(edit), text); };
  };
  auto click = [](const char* button) {
    // on the box itself: a wide check box takes clicks only on its box and text
    return [button](ForceWizard& w) {
      auto* b = w.Find<QAbstractButton>(button);
      ASSERT_NE(b, nullptr);
      QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    };
  };
  const Case shared[] = {
      {"tie length", type("edOriginXValue", "lc"), [](TBFrcCustomPoints* l) { return l->OriginXValue; }, "lc"},
      {"tie value", type("edOriginYValue", "2*mc"), [](TBFrcCustomPoints* l) { return l->OriginYValue; }, "2*mc"},
      {"periodic", click("chkPeriodic"), [](TBFrcCustomPoints* l) { return std::to_string(l->Periodic); }, "1"},
      {"compression", click("chkCompressionPositive"),
       [](TBFrcCustomPoints* l) { return std::to_string(l->CompressionPositive); }, "1"},
      {"tie by force", click("rgAdjustmentType1"),
       [](TBFrcCustomPoints* l) { return std::to_string(l->XAdjustment); }, "0"},
      {"argument v", click("rgAbscissaType1"),
       [](TBFrcCustomPoints* l) { return std::to_string(l->ForceDescriptionType); }, "1"},
      {"argument t", click("rgAbscissaType2"),
       [](TBFrcCustomPoints* l) { return std::to_string(l->ForceDescriptionType); }, "2"},
  };
  for (TScalarForceType kind : {sftPoints, sftPointsS}) {
    // Copied because only the TBFrcPoints law has a multiplier, and its case is added for that
    // kind alone.
    std::vector<Case> cases(std::begin(shared), std::end(shared));
    if (kind == sftPoints)
      cases.push_back({"multiplier", type("edMultiplier", "0.5*mc"),
                       [](TBFrcCustomPoints* l) { return static_cast<TBFrcPoints*>(l)->Multiplier; }, "0.5*mc"});
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " of kind " + std::to_string(kind));
      ForceWizard w(kind);
      ASSERT_NE(w.form->Law, nullptr);
      auto* law = dynamic_cast<TBFrcCustomPoints*>(w.Law());
      ASSERT_NE(law, nullptr);
      // A wanted value equal to the new law's default would let the case pass even if the action
      // did nothing.
      EXPECT_NE(c.field(law), c.want);
      const std::string before = w.Text();
      const int records = w.model->UndoList.Count();
      c.act(w);
      EXPECT_EQ(c.field(law), c.want);
      EXPECT_TRUE(w.messages.empty());
      EXPECT_EQ(w.model->UndoList.Count(), records + 1);
      // the saved text gives the same law
      TQWCADObject back;
      TBFrcCustomPoints* again = LawReadBack(back, w.Text());
      ASSERT_NE(again, nullptr);
      EXPECT_EQ(c.field(again), c.want);
      w.wizard->MakeUnDo(1, true);
      EXPECT_EQ(w.Text(), before);
    }
  }
}

TEST_F(ForceLawEditorsTest, TheArgumentKindShowsItsPanels) {
  const struct {
    int item;
    bool positive, tie, variable;
  } cases[] = {{0, true, true, false}, {1, true, false, false}, {2, false, false, false}, {3, false, false, true}};
  // One form serves all four items, so each click must also hide the panels that the item before
  // it had shown, not only reveal its own.
  ForceWizard w(sftPointsS);
  auto* f = dynamic_cast<TBFrcCustomPointForm*>(w.form->Law);
  ASSERT_NE(f, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    QAbstractButton* b = f->rgAbscissaTypeItems[static_cast<size_t>(c.item)];
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    // The button's position equals the stored enumeration value, and a reordering of either would
    // show up here.
    EXPECT_EQ(static_cast<int>(static_cast<TBFrcCustomPoints*>(w.Law())->ForceDescriptionType), c.item);
    EXPECT_EQ(f->PanelPositiveType->isVisibleTo(w.wizard.get()), c.positive);
    EXPECT_EQ(f->Panelfor1->isVisibleTo(w.wizard.get()), c.tie);
    EXPECT_EQ(f->PanelVariable->isVisibleTo(w.wizard.get()), c.variable);
  }
}

TEST_F(ForceLawEditorsTest, ThePointTableAddsCopiesTypesAndDeletesPoints) {
  ForceWizard w(sftPointsS);
  auto* f = dynamic_cast<TBFrcPointsSymbForm*>(w.form->Law);
  ASSERT_NE(f, nullptr);
  auto* law = static_cast<TBFrcPointsSymb*>(w.Law());
  ASSERT_EQ(law->Points.Count(), 0);
  // without points nothing can be shown as a graph
  EXPECT_FALSE(f->btnVisualize->isEnabled());
  EXPECT_TRUE(f->NoDataPanel->isVisibleTo(w.wizard.get()));
  QTest::mouseClick(f->btnAddPoint, Qt::LeftButton);
  ASSERT_EQ(law->Points.Count(), 1);
  EXPECT_TRUE(f->btnVisualize->isEnabled());
  // Unlike TypeCell, this asks the grid's viewport for its focused child instead of the
  // application, and selects the old text so that typing replaces it.
  auto typeCell = [&](int row, int col, const std::string& text) {
    f->StringGrid->setCurrentCell(row, col);
    f->StringGrid->editItem(f->StringGrid->item(row, col));
    QWidget* editor = f->StringGrid->viewport()->focusWidget();
    ASSERT_NE(editor, nullptr);
    if (auto* le = qobject_cast<QLineEdit*>(editor)) le->selectAll();
    QTest::keyClicks(editor, QString::fromStdString(text));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
  };
  // Grid row 1 is Points[0], below the heading, while columns 1 and 2 match the coordinate numbers
  // of GetCoordExpression directly.
  typeCell(1, 1, "0.01");
  typeCell(1, 2, "mc*100");
  EXPECT_EQ(law->Points[0]->GetCoordExpression(1), "0.01");
  EXPECT_EQ(law->Points[0]->GetCoordExpression(2), "mc*100");
  // a refused cell keeps the stored text
  typeCell(1, 2, "mc*");
  EXPECT_EQ(law->Points[0]->GetCoordExpression(2), "mc*100");
  ASSERT_FALSE(w.messages.empty());
  // Emptied after the expected refusal, so its message does not linger while the test goes on with
  // the same wizard.
  w.messages.clear();
  typeCell(1, 2, "mc*100");
  // copy takes the selected row's texts
  f->StringGrid->setCurrentCell(1, 1);
  QTest::mouseClick(f->btnCopyPoint, Qt::LeftButton);
  ASSERT_EQ(law->Points.Count(), 2);
  EXPECT_EQ(law->Points[1]->GetCoordExpression(2), "mc*100");
  // Changing the copy's first coordinate makes the two points differ, which later shows which of
  // them a deletion has left.
  typeCell(2, 1, "0.02");
  EXPECT_EQ(law->Points[1]->GetCoordExpression(1), "0.02");
  TQWCADObject back;
  auto* again = dynamic_cast<TBFrcPointsSymb*>(LawReadBack(back, w.Text()));
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->Points.Count(), 2);
  EXPECT_EQ(again->Points[1]->GetCoordExpression(1), "0.02");
  EXPECT_EQ(again->Points[1]->GetCoordExpression(2), "mc*100");
  // delete without a point row changes nothing; with one it deletes that point
  const int records = w.model->UndoList.Count();
  // Row 0 is the heading, so no point is selected even though the grid has a current cell.
  f->StringGrid->setCurrentCell(0, 1);
  QTest::mouseClick(f->btnDeletePoint, Qt::LeftButton);
  EXPECT_EQ(law->Points.Count(), 2);
  EXPECT_EQ(w.model->UndoList.Count(), records);
  f->StringGrid->setCurrentCell(1, 1);
  QTest::mouseClick(f->btnDeletePoint, Qt::LeftButton);
  ASSERT_EQ(law->Points.Count(), 1);
  // The survivor has "0.02", hence the selected first point went and the second moved up to index
  // 0.
  EXPECT_EQ(law->Points[0]->GetCoordExpression(1), "0.02");
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
}

TEST_F(ForceLawEditorsTest, TheCurveFieldTellsTheSegmentCount) {
  for (int segments : {0, 5}) {
    SCOPED_TRACE(segments);
    ForceWizard w(sftPoints);
    auto* law = static_cast<TBFrcPoints*>(w.Law());
    // Put straight into the law's curve, past the form, so Embed has to follow before the field
    // can show the new count.
    for (int i = 0; i < segments; ++i) law->Curve->Add(std::make_unique<TLine>(0.1 * i, 10.0 * i));
    w.form->Embed();
    auto* edit = w.Find<QLineEdit>("ComboEdit1");
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->text().toStdString(),
              segments ? FormatOneString(GetResText(667), std::to_string(segments)) : GetResText(722));
  }
}


// ---- the library law ----

// the test library loaded under two file names into the program's list
struct LoadedLibraries {
  TempDir dir{"qwforcelib"};
  LoadedLibraries() {
    // Two copies of one library give the combo two entries with different types but equal
    // defaults, which lets a test switch libraries and know the values to expect.
    for (const char* name : {"lawa.so", "lawb.so"}) {
      const std::string path = dir.path + "/" + name;
      std::filesystem::copy_file(QW_EXTLAW_FULL, path, std::filesystem::copy_options::overwrite_existing);
      // the test's library, agreed to before
      EXPECT_TRUE(TrustLibraryFile(path));
      auto ext = std::make_unique<TQWExternalInterface>();
      EXPECT_TRUE(ext->LoadQWLibrary(path)) << ext->fLastError;
      LoadedForceLibraries.Add(std::move(ext));
    }
  }
  // Runs before dir is destroyed, so the libraries are released while their files still exist.
  // Emptying the shared list also matters to the test that expects no loaded library.
  ~LoadedLibraries() { FreeLoadedForceLibraries(); }
};

TEST_F(ForceLawEditorsTest, WithoutLoadedLibrariesTheLibraryLawSaysSo) {
  // The list is shared by the whole program, so a test that left libraries in it would turn this
  // one into a different case.
  ASSERT_EQ(LoadedForceLibraries.Count(), 0);
  ForceWizard w(sftLibrary);
  auto* f = dynamic_cast<TBFrcLibraryForm*>(w.form->Law);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->lbNoLibraries->isVisibleTo(w.wizard.get()));
  EXPECT_EQ(f->lbNoLibraries->text().toStdString(), "No libraries found");
  EXPECT_FALSE(f->sgParameters->isVisibleTo(w.wizard.get()));
  EXPECT_FALSE(f->Panel1->isVisibleTo(w.wizard.get()));
}

TEST_F(ForceLawEditorsTest, TheLibraryLawTakesALibraryItsDefaultsAndTypedValues) {
  // Declared before the wizard and so destroyed after it: no form or law is left that could still
  // use a library when the list is freed.
  LoadedLibraries libs;
  ForceWizard w(sftLibrary);
  auto* f = dynamic_cast<TBFrcLibraryForm*>(w.form->Law);
  ASSERT_NE(f, nullptr);
  auto* law = static_cast<TBFrcLibrary*>(w.Law());
  // a new law takes the first library with the defaults the library reports
  ASSERT_EQ(f->cbForceType->count(), 2);
  EXPECT_EQ(f->cbForceType->itemText(0).toStdString(), "spring-damper law");
  EXPECT_EQ(law->GetBfrcLibraryType(), "lawa.so");
  ASSERT_EQ(law->ParameterValues.size(), 3u);
  // Compared as numbers because the way the default is written as text, 1000 or 1.0e3, is not what
  // matters here.
  EXPECT_DOUBLE_EQ(std::stod(law->ParameterValues[0]), 1000.0);
  EXPECT_DOUBLE_EQ(std::stod(law->ParameterValues[1]), 10.0);
  EXPECT_DOUBLE_EQ(std::stod(law->ParameterValues[2]), 0.5);
  const std::vector<std::string> defaults = law->ParameterValues;
  // A heading and one row for each of the three parameters, so row 2 shows ParameterValues[1].
  ASSERT_EQ(f->sgParameters->rowCount(), 4);
  EXPECT_EQ(f->sgParameters->item(2, 0)->text().toStdString(), "damping");

  // a value typed into the grid reaches the law and the text
  f->sgParameters->setCurrentCell(2, 1);
  f->sgParameters->editItem(f->sgParameters->item(2, 1));
  QWidget* editor = f->sgParameters->viewport()->focusWidget();
  ASSERT_NE(editor, nullptr);
  if (auto* le = qobject_cast<QLineEdit*>(editor)) le->selectAll();
  QTest::keyClicks(editor, "2*mc");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(law->ParameterValues[1], "2*mc");
  // The values are saved as one text joined by "#", and the typed expression stands unevaluated
  // between the two untouched defaults.
  EXPECT_NE(LawLine(w.Text()).find(defaults[0] + "#2*mc#" + defaults[2]), std::string::npos) << LawLine(w.Text());

  // the same library again keeps the values; another one gives its defaults in one step
  const int records = w.model->UndoList.Count();
  // Sent by hand because the combo already stands on item 0. The typed "2*mc" has to survive, so
  // the form must compare the library before it loads any defaults.
  emit f->cbForceType->activated(0);
  EXPECT_EQ(law->ParameterValues[1], "2*mc");
  EXPECT_EQ(w.model->UndoList.Count(), records);
  const std::string typed = w.Text();
  f->cbForceType->setCurrentIndex(1);
  emit f->cbForceType->activated(1);
  EXPECT_EQ(law->GetBfrcLibraryType(), "lawb.so");
  EXPECT_EQ(law->ParameterValues, defaults);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), typed);
}

TEST_F(ForceLawEditorsTest, ALawOfALibraryNotLoadedKeepsItsTypeAndValuesWhenShown) {
  LoadedLibraries libs;
  ForceWizard w(sftLibrary);
  auto* law = static_cast<TBFrcLibrary*>(w.Law());
  // Neither the type nor the number of values fits a loaded library, which has three parameters. A
  // form that fell back to the first library, as it does for a new law, would overwrite both.
  law->SetBfrcLibraryType("elsewhere.so");
  law->ParameterValues = {"1", "2"};
  w.form->Embed();
  EXPECT_EQ(law->GetBfrcLibraryType(), "elsewhere.so");
  EXPECT_EQ(law->ParameterValues, (std::vector<std::string>{"1", "2"}));
}


TEST_F(ForceLawEditorsTest, TheCurveEditorEditsACopyTakenOverOnAccept) {
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    ForceWizard w(sftPoints);
    auto* f = dynamic_cast<TBFrcCurveForm*>(w.form->Law);
    ASSERT_NE(f, nullptr);
    auto* law = static_cast<TBFrcPoints*>(w.Law());
    ASSERT_EQ(law->Curve->Count(), 0);
    const std::string before = w.Text();
    const int records = w.model->UndoList.Count();
    // Set up before the click, because the click does not return until the modal window has
    // closed. The action must therefore end the dialog itself, through one of its two buttons.
    OnNextModal([ok](QWidget* d) {
      auto* plot = qobject_cast<TPlotWindow*>(d);
      ASSERT_NE(plot, nullptr);
      // a function of x, drawn with lines or first-order splines
      EXPECT_TRUE(plot->FunctionOnly());
      EXPECT_FALSE(plot->sbFunctionOnly->isEnabled());
      EXPECT_EQ(plot->CurveTypeComboBox->count(), 2);
      ASSERT_TRUE(ShowActive(*plot));
      // The range leaves a margin around the three points, so that each double click falls inside
      // the plot area.
      plot->SetRange(-0.05, 0.25, -10, 100, true);
      for (auto [x, y] : {std::pair{0.0, 0.0}, {0.1, 50.0}, {0.2, 80.0}}) {
        // The conversion to pixels depends on the current plot area, so it is brought up to date
        // before each point, also after the previous click has changed the curve.
        plot->Repaint();
        plot->ComputePlotArea();
        int32_t px = 0, py = 0;
        plot->CoordFromRealToClient(x, y, px, py);
        QTest::mouseDClick(plot->PaintBox, Qt::LeftButton, {}, QPoint(px, py));
        QApplication::processEvents();
      }
      QTest::mouseClick(ok ? plot->btnAccept : plot->btnCancel, Qt::LeftButton);
    });
    QTest::mouseClick(f->btnEditCurve, Qt::LeftButton);
    QApplication::processEvents();
    // The three points were drawn before Cancel too, so an empty curve here proves that the window
    // worked on a copy.
    if (!ok) {
      EXPECT_EQ(law->Curve->Count(), 0);
      EXPECT_EQ(w.Text(), before);
      EXPECT_EQ(w.model->UndoList.Count(), records);
      continue;
    }
    ASSERT_EQ(law->Curve->Count(), 3);
    // The clicks went through whole pixels, so the coordinates are compared with a tolerance and
    // not exactly.
    EXPECT_NEAR(law->Curve->GetCurve(1)->X(), 0.1, 1e-3);
    EXPECT_NEAR(law->Curve->GetCurve(2)->Y(), 80.0, 0.1);
    EXPECT_EQ(f->ComboEdit1->text().toStdString(), FormatOneString(GetResText(667), "3"));
    // All three points count as one step, because the law changes once, on accept, and not with
    // each click.
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
    // the drawn curve reads back from the saved text
    TQWCADObject back;
    auto* again = dynamic_cast<TBFrcPoints*>(LawReadBack(back, w.Text()));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Curve->Count(), 3);
    w.wizard->MakeUnDo(1, true);
    EXPECT_EQ(w.Text(), before);
  }
}

}  // namespace
}  // namespace qw::test
