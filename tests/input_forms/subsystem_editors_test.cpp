// The subsystems tab: the list editor shows each subsystem's model in the
// single-subsystem form; the placement typed there reaches the model and the
// saved text (which reads back equal), identifiers stay unique, an external
// subsystem becomes an included one with its model, and undo brings back
// what an edit changed.
#include <QToolButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/forms/cad_wizard_form.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "model/forms/identifier_window.h"
#include "foundation/text_utils.h"
#include "input/forms/services.h"
#include "input/forms/subsystem_editors.h"
#include "model/bodies/body.h"
#include "model/mbs_object.h"
#include "model/subsystems.h"
#include "modeltext/error_code_messages.h"
#include "tests/input_forms/wizard_fixture.h"
#include "model/forms/identifier_window.h"

namespace qw::test {
namespace QW_UNIT {

// Passed as the category index to Node and Category and as the tab index to SetActiveTab, so the
// tests here reach the subsystems through one number.
constexpr int kSubsystemsTab = 1;

// a model read from its text names its equation language, one made in memory does not
std::string WithoutLanguage(std::string text) {
  // The 17 erased characters are "language=pascal; " with its trailing blank, so "a;
  // language=pascal; b;" becomes "a; b;". Nested models can carry the statement too, hence the
  // loop; it ends because each pass shortens the text.
  for (size_t p = text.find("language=pascal; "); p != std::string::npos; p = text.find("language=pascal; "))
    text.erase(p, 17);
  return text;
}

// Opens a fixture with a subsystem already chosen in the tree. The accessors look the form and the
// model up anew at each call, so they stay usable after an undo or a conversion, where a pointer
// kept by the test might not be.
struct SubsWizard : OpenWizard {
  GuiLogCapture log;
  std::vector<std::string> shown;  // message boxes
  // Returned for each message box, so a question such as the one before a deletion is answered at
  // once and the test does not block on a dialog.
  int answer = mrYes;
  explicit SubsWizard(const std::string& fixture, int index = 0) : OpenWizard(fixture) {
    // The handler captures this, so it may not outlive the object. It is installed before the
    // first subsystem is shown, so that a message raised by showing it is recorded as well.
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      return answer;
    };
    ShowSubsystem(index);
  }
  // This body runs before the members and the OpenWizard base are destroyed, so a box raised while
  // the wizard is torn down cannot reach the dead list of messages.
  ~SubsWizard() { foundation::Services().MessageBox = nullptr; }
  void ShowSubsystem(int index) {
    // Goes through the tree as a user would, with the node found by the subsystem's name; the
    // index counts in SubsList.
    Click(Node(kSubsystemsTab, model->SubsList[index]->GetName()));
  }
  TSubsystemsForm* List() const { return dynamic_cast<TSubsystemsForm*>(wizard->ActiveForm()); }
  // Null when another page is active or when the list shows no subsystem, as after the last one is
  // deleted; tests assert it before using it.
  TSingleSSForm* Single() const { return List() ? dynamic_cast<TSingleSSForm*>(List()->CurrentForm) : nullptr; }
  // The entry is the element of the list and carries the type; the model with the placement, the
  // identifier and the bodies is what Sub returns for it.
  TSubsystem* Entry(int i) const { return dynamic_cast<TSubsystem*>(model->SubsList[i]); }
  TMBSSubsystem* Sub(int i) const { return Entry(i)->GetMBSModel(); }
  void Page(int i) const {
    QTabBar* bar = Single()->PageControl->tabBar();
    // The click goes to the middle of the tab's own rectangle, and the events are processed so
    // that the page is up before anything is typed into it.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
    QApplication::processEvents();
  }
  // the saved text read again from the model folder
  std::unique_ptr<TQWCADObject> ReadBack() const {
    // The text overwrites the input.dat of the temporary model folder instead of being read from a
    // string, so a subsystem kept in a folder below it, such as Plant/Pump, can still be found.
    const std::string folder = dir.path + "/" + model->GetName();
    WriteFile(folder + "/input.dat", Text());
    auto again = std::make_unique<TQWCADObject>();
    // An ASSERT would not compile here, because it returns without a value; a failed read is
    // reported and the caller still gets the object.
    EXPECT_TRUE(again->ReadFromFile(folder));
    return again;
  }
};

TEST(SubsystemEditors, TheTabShowsTheSubsystemsModelInItsForm) {
  SubsWizard w("Crane");
  ASSERT_NE(w.List(), nullptr);
  ASSERT_NE(w.Single(), nullptr);
  // The single form edits the model inside the entry, not the entry itself.
  EXPECT_EQ(w.Single()->fData, w.Sub(0));
  EXPECT_EQ(w.List()->fElementType, ssMBSIncluded);
  EXPECT_EQ(w.List()->cbSSType->currentText().toStdString(), GetResText(789));
  TSingleSSForm* f = w.Single();
  EXPECT_EQ(f->edSSIdent->text().toStdString(), "arm");
  EXPECT_EQ(f->edTranslY->text().toStdString(), "h");
  // The box counts the axes from 0 and the model from 1, so index 2 is the z axis, written as
  // axis1=3.
  EXPECT_EQ(f->cbRot[0]->currentIndex(), 2);
  EXPECT_DOUBLE_EQ(f->seAngle[0]->value(), 90.0);
  // an included subsystem: no folder, no conversion, its own window instead
  EXPECT_FALSE(f->btnConvert->isVisibleTo(f->PanelData));
  // isVisibleTo asks whether the widget would show if PanelData did, so the answer does not depend
  // on whether the panel itself is on screen.
  EXPECT_FALSE(f->edParentName->isVisibleTo(f->PanelData));
  EXPECT_TRUE(f->Panel1->isVisibleTo(f->PanelData));
  // the arm has no subsystems: no model picker; its identifiers are shown
  EXPECT_TRUE(f->PanelSubsList->isHidden());
  EXPECT_EQ(f->FIdentSelectedSub, w.Sub(0));
  // the list editor neither adds nor renames subsystems, nor changes a type
  const std::string before = w.Text();
  // The type is attacked with the keyboard as a user could do it: after the Down key the box, the
  // entry and the form must all be where they were.
  QComboBox* type = w.List()->cbSSType;
  type->setFocus(Qt::TabFocusReason);
  QTest::keyClick(type, Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_EQ(type->currentIndex(), ssMBSIncluded);
  EXPECT_EQ(w.Entry(0)->fSubsType, ssMBSIncluded);
  EXPECT_EQ(w.Single()->fData, w.Sub(0));
  EXPECT_FALSE(w.List()->btnAdd->isEnabled());
  // The name typed must be refused by the model, and the text compared below would also reveal a
  // side effect elsewhere.
  OpenWizard::TypeInto(w.List()->edName, "Boom");
  EXPECT_EQ(w.Entry(0)->GetName(), "Arm");
  EXPECT_EQ(w.Text(), before);
  EXPECT_EQ(w.model->SubsList.Count(), 1);
}

TEST(SubsystemEditors, PlacementTypedReachesTheModelAndTheSavedText) {
  struct Case {
    const char* name;
    std::function<void(SubsWizard&)> act;
    std::function<void(TMBSSubsystem*)> check;
    // Searched for from the subsystem's own statement onwards; check runs twice, on the edited
    // model and on the one read back from the saved text.
    const char* saved;  // in the subsystem's statement
  };
  auto type = [](const char* edit, const char* text) {
    // Captured by value, because the returned function runs after type has returned; the pointers
    // stay valid since they point to string literals.
    return [=](SubsWizard& w) {
      w.Page(1);
      OpenWizard::TypeInto(w.Single()->PanelData->findChild<TQwEdit*>(edit), text);
    };
  };
  auto spin = [](int k, const char* text) {
    return [=](SubsWizard& w) {
      w.Page(1);
      QDoubleSpinBox* s = w.Single()->seAngle[static_cast<size_t>(k)];
      QTest::mouseClick(s, Qt::LeftButton);
      // Selecting the old content first makes the typed digits replace it rather than extend it;
      // Return then commits the value.
      s->selectAll();
      QTest::keyClicks(s, text);
      QTest::keyClick(s, Qt::Key_Return);
      QApplication::processEvents();
    };
  };
  const Case cases[] = {
      {"first shift x", type("edTranslX", "0.5"), [](TMBSSubsystem* m) { EXPECT_EQ(m->ssPosition[0][0], "0.5"); },
       "ro1x=0.5;"},
      {"first shift y, an expression", type("edTranslY", "h+1"),
       [](TMBSSubsystem* m) { EXPECT_EQ(m->ssPosition[0][1], "h+1"); }, "ro1y=h+1;"},
      {"second shift z", type("edTranslZ2", "h/4"), [](TMBSSubsystem* m) { EXPECT_EQ(m->ssPosition[1][2], "h/4"); },
       "ro2z=h/4;"},
      {"first axis from z to y",
       [](SubsWizard& w) {
         w.Page(1);
         QComboBox* c = w.Single()->cbRot[0];
         c->setFocus(Qt::TabFocusReason);
         // One step up from index 2 gives index 1, which the model stores as axis 2, the y axis.
         QTest::keyClick(c, Qt::Key_Up);
         QApplication::processEvents();
       },
       [](TMBSSubsystem* m) { EXPECT_EQ(m->AxisIndicies[0], 2); }, "axis1=2;"},
      {"first angle", spin(0, "45"), [](TMBSSubsystem* m) { EXPECT_DOUBLE_EQ(m->Angles[0], 45.0); },
       "axis1=3; angle1= 4.5E1;"},
      // the second rotation's axis was never chosen: the axis shown (x) goes with the angle
      {"second angle without an axis", spin(1, "30"),
       [](TMBSSubsystem* m) {
         EXPECT_DOUBLE_EQ(m->Angles[1], 30.0);
         EXPECT_EQ(m->AxisIndicies[1], 1);
       },
       "axis2=1; angle2= 3.E1;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh wizard for each case, so an edit never builds on the one before and the count of
    // undo records starts anew.
    SubsWizard w("Crane");
    ASSERT_NE(w.Single(), nullptr);
    const int records = w.model->UndoList.Count();
    c.act(w);
    c.check(w.Sub(0));
    // However many keys the edit took, it must leave exactly one undo record; turning the page
    // must leave none.
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
    EXPECT_TRUE(w.model->fModified);
    const std::string text = w.Text();
    // Starting at the subsystem's statement keeps an equal piece of text earlier in the main model
    // from satisfying the search.
    const size_t at = text.find("with subs1;");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(text.find(c.saved, at), std::string::npos) << text;
    // the text reads back into the same subsystem and the same text
    std::unique_ptr<TQWCADObject> again = w.ReadBack();
    auto* sub = dynamic_cast<TSubsystem*>(again->SubsList[0]);
    ASSERT_NE(sub, nullptr);
    c.check(sub->GetMBSModel());
    // The language statement is removed from both sides because the reread model writes it while
    // the edited one may not.
    EXPECT_EQ(WithoutLanguage(again->SaveToString()), WithoutLanguage(text));
  }
}

TEST(SubsystemEditors, ThePlacementFollowsTheShiftsAndTheRotation) {
  // ro1 = (0, h, 0) with h = 2, a quarter turn about z, then ro2 = (1, 0, 0.5):
  // the model sits at ro1 + Rz(90) ro2
  SubsWizard w("Crane");
  w.Page(1);
  OpenWizard::TypeInto(w.Single()->edTranslX2, "1");
  OpenWizard::TypeInto(w.Single()->edTranslZ2, "h/4");
  const double a = M_PI / 2, h = 2.0;
  // With a quarter turn, Rz takes (1, 0, 0.5) to (0, 1, 0.5); adding (0, 2, 0) gives (0, 3, 0.5).
  // The cosine of the rounded angle is about 6e-17 rather than 0, which the tolerance absorbs.
  const double want[3] = {std::cos(a) * 1.0, h + std::sin(a) * 1.0, h / 4};
  TMBSSubsystem* m = w.Sub(0);
  EXPECT_NEAR(m->LocalPosition.x, want[0], 1e-12);
  EXPECT_NEAR(m->LocalPosition.y, want[1], 1e-12);
  EXPECT_NEAR(m->LocalPosition.z, want[2], 1e-12);
}

TEST(SubsystemEditors, AnIdentifierInUseIsMadeUniqueAndSaysSo) {
  struct Case {
    const char* typed;
    bool clash;
  };
  // The first two rows differ only in case and both clash, so the comparison of identifiers must
  // ignore case.
  const Case cases[] = {{"p2", true}, {"P2", true}, {"pump1", false}, {"q7", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    SubsWizard w("Plant");
    TSingleSSForm* f = w.Single();
    ASSERT_NE(f, nullptr);
    OpenWizard::TypeInto(f->edSSIdent, c.typed);
    const std::string id = w.Sub(0)->fObjectIdentifier;
    // The edit box must show the identifier the model really kept, not the text that was typed.
    EXPECT_EQ(f->edSSIdent->text().toStdString(), id);
    EXPECT_FALSE(SameText(id, w.Sub(1)->fObjectIdentifier));
    if (c.clash) {
      ASSERT_EQ(w.shown.size(), 1u);
      // The message names the identifier as typed, so the user learns which one was refused; the
      // replacement is only required to differ from it.
      EXPECT_EQ(w.shown[0], FormatOneString(GetResText(775), c.typed));
      EXPECT_NE(id, c.typed);
    } else {
      EXPECT_TRUE(w.shown.empty());
      EXPECT_EQ(id, c.typed);
    }
    EXPECT_NE(w.Text().find("ident=" + id + ";"), std::string::npos);
  }
}

TEST(SubsystemEditors, AnEmptyIdentifierBecomesSubs1MadeUnique) {
  struct Case {
    const char* other;  // the other subsystem's identifier
    const char* want;
  };
  // With p1 in use the default Subs1 is free. With subs1 in use it is taken, case ignored, and a 1
  // is appended, giving Subs11.
  const Case cases[] = {{"p1", "Subs1"}, {"subs1", "Subs11"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other);
    SubsWizard w("Plant");
    // Both identifiers are written straight into the models, past the editor's own check, to
    // create a state that typing would not leave behind.
    w.Sub(0)->fObjectIdentifier = c.other;
    w.Sub(1)->fObjectIdentifier.clear();
    // The constructor showed subsystem 0, so this click really changes the current one; showing it
    // is enough to fill in the empty identifier, with nothing typed.
    w.ShowSubsystem(1);
    ASSERT_EQ(w.Single()->fData, w.Sub(1));
    EXPECT_EQ(w.Sub(1)->fObjectIdentifier, c.want);
    EXPECT_EQ(w.Single()->edSSIdent->text().toStdString(), c.want);
  }
}

TEST(SubsystemEditors, RefreshSubsActsOnlyWhenTheTypeStillMatches) {
  SubsWizard w("Crane");
  TSingleSSForm* f = w.Single();
  ASSERT_NE(f, nullptr);
  TMBSSubsystem* m = w.Sub(0);
  // Written behind the form's back, so the edit box keeps its old 0 until a refresh loads the
  // model again; that makes the refresh observable.
  m->ssPosition[0][0] = "7";
  // the element's type differs from the form's: nothing is shown anew
  w.Entry(0)->fSubsType = ssMBSExternal;
  // The entry now says external while the form was set up for an included one, so the call must
  // leave both the form and its stale 0 alone.
  w.List()->RefreshSubs();
  EXPECT_EQ(w.Single(), f);
  EXPECT_EQ(f->edTranslX->text().toStdString(), "0");
  w.Entry(0)->fSubsType = ssMBSIncluded;
  w.List()->RefreshSubs();
  // With the types equal again the same form object is reloaded in place, not replaced.
  EXPECT_EQ(w.Single(), f);
  EXPECT_EQ(f->edTranslX->text().toStdString(), "7");
}

TEST(SubsystemEditors, AnExternalSubsystemIsConvertedWithItsModel) {
  SubsWizard w("Plant");
  TSingleSSForm* f = w.Single();
  ASSERT_NE(f, nullptr);
  // Kept to check after the conversion that the entry still holds this very object and not a copy.
  TMBSSubsystem* m = w.Sub(0);
  // the external one: its check, its folder and the conversion
  EXPECT_TRUE(f->btnConvert->isVisibleTo(f->PanelData));
  EXPECT_FALSE(f->Panel1->isVisibleTo(f->PanelData));
  // The expected text is chosen by the model's own DataOK, so the test holds whether or not the
  // pump passes its check.
  EXPECT_EQ(f->lbDataOK->text().toStdString(),
            FormatOneString(GetResText(774), GetResText(m->DataOK ? 109 : 110)));
  const std::string folder = f->edParentName->text().toStdString();
  // The form shows the full path, while the model stores just the folder's name, "Pump", as the
  // undo at the end confirms.
  EXPECT_EQ(folder, w.dir.path + "/Plant/Pump");
  EXPECT_TRUE(f->edParentName->isReadOnly());
  const std::string before = w.Text();
  const int records = w.model->UndoList.Count();

  QTest::mouseClick(f->btnConvert, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(w.Entry(0)->fSubsType, ssMBSIncluded);
  // the same model with its bodies, now written inline
  EXPECT_EQ(w.Sub(0), m);
  ASSERT_EQ(m->BodyList.Count(), 1);
  EXPECT_EQ(m->BodyList[0]->GetName(), "Rotor");
  // Fetched again because the conversion changes the type and the list may then show another form.
  f = w.Single();
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->edParentName->isVisibleTo(f->PanelData));
  EXPECT_FALSE(f->lbParentName->isVisibleTo(f->PanelData));
  EXPECT_TRUE(f->Panel1->isVisibleTo(f->PanelData));
  EXPECT_EQ(w.List()->cbSSType->currentIndex(), ssMBSIncluded);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  const std::string text = w.Text();
  // Besides the new type, the rotor must now stand in the main text; an external subsystem's
  // bodies live in its own folder.
  EXPECT_NE(text.find("name=\"P1\"; type=mbsincluded;"), std::string::npos) << text;
  EXPECT_NE(text.find("name=\"Rotor\""), std::string::npos);
  std::unique_ptr<TQWCADObject> again = w.ReadBack();
  auto* sub = dynamic_cast<TSubsystem*>(again->SubsList[0]);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->fSubsType, ssMBSIncluded);
  ASSERT_EQ(sub->GetMBSModel()->BodyList.Count(), 1);
  EXPECT_EQ(WithoutLanguage(again->SaveToString()), WithoutLanguage(text));

  // undo makes it external again, with its folder
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Entry(0)->fSubsType, ssMBSExternal);
  EXPECT_EQ(w.Sub(0)->ParentName, "Pump");
  EXPECT_EQ(w.Text(), before);
  EXPECT_TRUE(w.Single()->btnConvert->isVisibleTo(w.Single()->PanelData));
}

TEST(SubsystemEditors, UndoOfAnEditBringsThePlacementBackAndKeepsTheModel) {
  struct Case {
    const char* name;
    std::function<void(SubsWizard&)> act;
    // Marks the case that needs a scene assigned before the edit, without which the check box
    // would stay disabled.
    bool scene = false;  // the arm has a scene to show
  };
  const Case cases[] = {
      {"shift",
       [](SubsWizard& w) {
         w.Page(1);
         OpenWizard::TypeInto(w.Single()->edTranslY, "h*2");
       }},
      {"identifier", [](SubsWizard& w) { OpenWizard::TypeInto(w.Single()->edSSIdent, "boom"); }},
      {"scene",
       [](SubsWizard& w) {
         QCheckBox* box = w.Single()->chkSceneImage;
         // The click is aimed near the left edge at half height, where the check mark's box is
         // drawn, instead of the widget's centre.
         QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
         EXPECT_TRUE(w.Sub(0)->SceneVisible);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SubsWizard w("Crane");
    if (c.scene) {
      // Done before the text is taken for comparison, so the assigned scene belongs to the
      // starting state and the undo is not expected to remove it. The refresh lets the form see it
      // and enable the box.
      w.Sub(0)->SceneIndex = 0;
      w.List()->RefreshSubs();
      ASSERT_TRUE(w.Single()->chkSceneImage->isEnabled());
    }
    const std::string before = w.Text();
    c.act(w);
    const std::string after = w.Text();
    // Without a real change the comparison after the undo would pass without proving anything, so
    // the test stops here.
    ASSERT_NE(after, before);
    w.wizard->MakeUnDo(1, true);
    EXPECT_EQ(w.Text(), before);
    // the arm keeps its bodies and joints
    ASSERT_EQ(w.Sub(0)->BodyList.Count(), 2);
    // An undo that rebuilt the subsystem from its placement alone would lose its contents; the
    // bodies are therefore checked by count and by name.
    EXPECT_EQ(w.Sub(0)->BodyList[0]->GetName(), "Link");
    EXPECT_EQ(w.Sub(0)->fObjectIdentifier, "arm");
    // the form shows the model as it is again
    EXPECT_EQ(w.Single()->edTranslY->text().toStdString(), "h");
    EXPECT_EQ(w.Single()->edSSIdent->text().toStdString(), "arm");
    // With false the same call goes forward again, and the text must equal the one saved right
    // after the edit.
    w.wizard->MakeUnDo(1, false);
    EXPECT_EQ(w.Text(), after);
  }
}

TEST(SubsystemEditors, DeleteAndCopyKeepTheListTheTreeAndUndoInStep) {
  SubsWizard w("Crane");
  const std::string before = w.Text();
  // a copy: a second subsystem with the arm's bodies and its own identifier
  QTest::mouseClick(w.List()->btnCopy, Qt::LeftButton);
  // The copy is made by the button's handler; the model list, the tree and the current form are
  // then compared, since each could fall out of step with the others.
  QApplication::processEvents();
  ASSERT_EQ(w.model->SubsList.Count(), 2);
  EXPECT_EQ(Children(w.Category(kSubsystemsTab)).size(), 2u);
  TMBSSubsystem* copy = w.Sub(1);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, w.Sub(0));
  EXPECT_EQ(copy->BodyList.Count(), 2);
  // An exact copy would carry the identifier "arm" twice, so the copy must receive one of its own.
  EXPECT_FALSE(SameText(copy->fObjectIdentifier, w.Sub(0)->fObjectIdentifier));
  EXPECT_EQ(w.Single()->fData, copy);
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.model->SubsList.Count(), 1);
  EXPECT_EQ(w.Text(), before);

  // delete after the question: the list, the tree and the form empty; undo brings it back
  w.ShowSubsystem(0);
  QTest::mouseClick(w.List()->btnDelete, Qt::LeftButton);
  QApplication::processEvents();
  // The list of messages has been filling since the wizard opened, so a count of one also shows
  // that the copy before it raised no box.
  ASSERT_EQ(w.shown.size(), 1u);
  EXPECT_EQ(w.shown[0], FormatOneString(GetResText(651), "Arm"));
  EXPECT_EQ(w.model->SubsList.Count(), 0);
  EXPECT_EQ(w.Category(kSubsystemsTab)->childCount(), 0);
  // With no subsystem left there is nothing to edit: no form is current and the type falls back to
  // -1.
  EXPECT_EQ(w.List()->CurrentForm, nullptr);
  EXPECT_EQ(w.List()->fElementType, -1);
  EXPECT_EQ(w.Text().find("with subs1;"), std::string::npos);
  w.wizard->MakeUnDo(1, true);
  ASSERT_EQ(w.model->SubsList.Count(), 1);
  EXPECT_EQ(w.Text(), before);
}

// a crane whose arm holds a hand: the arm's form picks the model whose identifiers it shows
struct NestedWizard {
  // Declared first and so destroyed last, which keeps the folder in place while the model and the
  // wizard still exist.
  TempDir dir{"qwnested"};
  std::unique_ptr<TQWCADObject> model;
  std::unique_ptr<TQWWizardForm> wizard;
  NestedWizard() {
    const std::string folder = dir.path + "/Top";
    std::filesystem::create_directories(folder);
    // Each model closes with its own "with end;": the first ends the hand, the second the arm, the
    // third the top model. The constant len belongs to the arm and grip to the hand, so their
    // names tell the two identifier lists apart.
    WriteFile(folder + "/input.dat",
              "with main; version=70 ;\n  objectidentifier=Top;\n"
              "with subs1; name=\"Arm\"; type=mbsincluded; \n  ident=arm; \n"
              "with main;\nwith const;\n  cnst=(len# 1.5);\n"
              "with subs1; name=\"Hand\"; type=mbsincluded; \n  ident=hand; \n"
              "with main;\nwith const;\n  cnst=(grip# 0.2);\nwith end;\n"
              "with end;\nwith end;\n");
    model = std::make_unique<TQWCADObject>();
    EXPECT_TRUE(model->ReadFromFile(folder));
    wizard = std::make_unique<TQWWizardForm>();
    wizard->resize(1000, 700);
    wizard->SetWizardProject(model.get());
    EXPECT_TRUE(ShowActive(*wizard));
    wizard->SetActiveTab(kSubsystemsTab);
  }
  ~NestedWizard() {
    // The wizard was given a raw pointer to the model, so it has to go first.
    wizard.reset();
    model.reset();
  }
};

TEST(SubsystemEditors, ThePickerShowsTheIdentifiersOfTheChosenModel) {
  GuiLogCapture log;
  NestedWizard w;
  auto* list = dynamic_cast<TSubsystemsForm*>(w.wizard->ActiveForm());
  ASSERT_NE(list, nullptr);
  auto* f = dynamic_cast<TSingleSSForm*>(list->CurrentForm);
  ASSERT_NE(f, nullptr);
  auto* arm = dynamic_cast<TMBSSubsystem*>(f->fData);
  ASSERT_NE(arm, nullptr);
  ASSERT_EQ(arm->SubsList.Count(), 1);
  auto* hand = dynamic_cast<TSubsystem*>(arm->SubsList[0])->GetMBSModel();
  ASSERT_NE(hand, nullptr);
  // the arm holds a subsystem: the picker is there, the arm's identifiers shown
  EXPECT_FALSE(f->PanelSubsList->isHidden());
  // Compared by address: the table must work on the arm's own list, not on one with equal
  // contents.
  EXPECT_EQ(f->IdentifierForm->GetIdentifierList(), arm->IdentifierList.get());
  EXPECT_EQ(f->ceSubsystem->text().toStdString(), "Arm");
  // the picker offers the arm and its hand; the hand is chosen
  f->ceSubsystemButtonClick();
  ASSERT_NE(f->ElemListForm, nullptr);
  std::vector<QAction*> items;
  // A std::function, because the lambda has to call itself for submenus. Disabled entries are left
  // out, so what remains are the models that can be chosen.
  std::function<void(QMenu*)> collect = [&](QMenu* m) {
    for (QAction* a : m->actions()) {
      if (a->menu()) collect(a->menu());
      else if (a->isEnabled()) items.push_back(a);
    }
  };
  collect(f->ElemListForm);
  QAction* handItem = nullptr;
  // The action's data is an untyped pointer, read back as TBasicElement and then compared with the
  // hand by address.
  for (QAction* a : items)
    if (static_cast<TBasicElement*>(a->data().value<void*>()) == hand) handItem = a;
  ASSERT_NE(handItem, nullptr);
  EXPECT_EQ(items.size(), 2u);
  // Emitting the menu's signal runs the choice directly, without a popup that would have to be
  // opened and clicked.
  emit f->ElemListForm->triggered(handItem);
  EXPECT_EQ(f->FIdentSelectedSub, hand);
  EXPECT_EQ(f->IdentifierForm->GetIdentifierList(), hand->IdentifierList.get());
  const std::string full = w.model->GetObjectFullName(hand, true);
  EXPECT_EQ(f->ceSubsystem->text().toStdString(), full);
  EXPECT_EQ(f->ceSubsystem->toolTip().toStdString(), GetResText(428) + ": " + full);
  // The constant grip exists in the hand alone, so finding it shows that the table was really
  // refilled.
  EXPECT_NE(f->IdentifierForm->TableText().find("grip"), std::string::npos);
}

TEST(SubsystemEditors, OpenInItsOwnWindowGoesToTheMainWindow) {
  SubsWizard w("Crane");
  // The service is shared by the whole program, so the previous function is kept and put back.
  // That happens before the checks, because the replacement refers to local variables that end
  // with this test.
  const auto installed = inputforms::Services().ShowSubsystem;
  TQWMBSObject* owner = nullptr;
  TSubsystem* entry = nullptr;
  inputforms::Services().ShowSubsystem = [&](TQWMBSObject* o, TSubsystem* e) {
    owner = o;
    entry = e;
  };
  QTest::mouseClick(w.Single()->btnOpenInWizard, Qt::LeftButton);
  inputforms::Services().ShowSubsystem = installed;
  EXPECT_EQ(owner, w.model.get());
  EXPECT_EQ(entry, w.Entry(0));
}

TEST(SubsystemEditors, TheMainWindowOpensTheSubsystemInAWizardOfItsOwn) {
  // the program's main window installs the service
  auto main = std::make_unique<TCadWizardForm>();
  ASSERT_TRUE(static_cast<bool>(inputforms::Services().ShowSubsystem));
  {
    // Lives in an inner block so that the wizard is gone before the main window, and with it the
    // service, is removed.
    SubsWizard w("Crane");
    QTest::mouseClick(w.Single()->btnOpenInWizard, Qt::LeftButton);
    QApplication::processEvents();
    // A QPointer turns null when its window is destroyed, which is how the test later sees that
    // the window freed itself.
    QPointer<TQWWizardForm> sub;
    for (QWidget* t : QApplication::topLevelWidgets())
      if (auto* z = qobject_cast<TQWWizardForm*>(t); z && z->AncestorObject == w.Sub(0)) sub = z;
    ASSERT_FALSE(sub.isNull());
    EXPECT_TRUE(sub->isVisible());
    EXPECT_EQ(sub->ParentObject, w.model.get());
    // The new window works on a separate object of the same name, while AncestorObject still
    // points to the arm it was opened for.
    EXPECT_NE(sub->fWizardProject, w.Sub(0));
    EXPECT_EQ(sub->fWizardProject->GetName(), "Arm");
    // the owner's window waits until the subsystem's window closes, which frees itself
    EXPECT_FALSE(w.wizard->isVisible());
    EXPECT_TRUE(sub->close());
    // Deferred deletions are not carried out by an ordinary processEvents call here, so they are
    // sent explicitly before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sub.isNull());
    EXPECT_TRUE(w.wizard->isVisible());
  }
  main.reset();
  // The main window must take its service back when it is destroyed; otherwise a later click would
  // call into a dead window.
  EXPECT_FALSE(static_cast<bool>(inputforms::Services().ShowSubsystem));
}

}  // namespace QW_UNIT
}  // namespace qw::test
