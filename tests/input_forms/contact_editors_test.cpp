// The contacts tab: a new contact takes its kind without a question and
// opens the kind's form, the common parameters reach the contact and the
// saved text as one undo step each, a kind change of a contact with data
// asks first and undo takes it back, the plane and the sphere take a picked
// point or frame, the captions name the bodies; a number field and a points
// file take only finite numbers.
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QMenu>
#include <QRadioButton>
#include <QGroupBox>
#include <QTabWidget>

#include <cmath>
#include <functional>
#include <cstdio>
#include <QToolButton>
#include <QLabel>

#include "foundation/forms/qw_edit.h"
#include "foundation/forms/qw_controls.h"
#include "input/forms/contact_editors.h"
#include <QPushButton>

#include "model/contour_text.h"
#include "results/forms/continuum_views.h"
#include "results/forms/curve_editor.h"
#include "results/forms/point_grid.h"
#include "foundation/contours/contour.h"
#include "input/forms/plot_window.h"
#include "input/forms/sfrc_editors.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/contacts/contact.h"
#include "model/curves/curve.h"
#include "modeltext/error_code_messages.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

// The page index handed to Category() to bring up the contacts tab. It has to match the page that
// shows a TCFrcForm, because Form() returns null for an active form of another type.
constexpr int kContactTab = 8;

// Each instance starts a test from the same state: the four-bar model is open, the contacts tab is
// active and one contact has been added but has no kind yet. The message box service is a single
// slot shared by all fixtures, so the one constructed last receives the messages, and the
// destruction of any one of them empties the slot for the others too.
struct ContactWizard : OpenWizard {
  GuiLogCapture log;
  // The message texts in the order they were raised. An empty list is the tests' proof that
  // nothing was asked, so a test clears it before a step whose messages it wants to judge alone.
  std::vector<std::string> asked;
  // Read each time a message comes, not when the handler is installed, so a test changes the reply
  // to the next question by assigning it, as the Cancel and Yes steps of the kind change do.
  int answer = mrYes;
  ContactWizard() : OpenWizard("FourBar") {
    // The handler is in place before the tab opens and the contact is added, so a question raised
    // by either would be recorded too. It captures this, so the fixture must stay at one address
    // while the handler is installed.
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      asked.push_back(r.Msg);
      return answer;
    };
    Click(Category(kContactTab));
    QTest::mouseClick(Form()->btnAdd, Qt::LeftButton);
    QApplication::processEvents();
  }
  // The body of a destructor runs before the members and the base are destroyed, so the handler is
  // gone before the list it writes to.
  ~ContactWizard() { foundation::Services().MessageBox = nullptr; }
  // Looked up anew at each call, so the result follows the wizard's active form.
  TCFrcForm* Form() const { return dynamic_cast<TCFrcForm*>(wizard->ActiveForm()); }
  // The added contact is the first in the list. The tests call this again after an undo instead of
  // keeping a pointer from before it, since an undo may put other objects in the model.
  TContFrc* Contact() const { return dynamic_cast<TContFrc*>(model->CFrcList[0]); }
  void Pick(int tag, TBody* body) {
    TCFrcForm* f = Form();
    PickBody(f, tag, body);
  }
};

TEST(ContactEditor, ANewContactTakesItsKindAndItsParametersAsSteps) {
  ContactWizard w;
  ASSERT_NE(w.Contact(), nullptr);
  EXPECT_EQ(w.Contact()->GetName(), "CFrc1");
  EXPECT_EQ(w.Form()->SubForm, nullptr);
  // A baseline for the undo list. The tests compare with baseline + 1 rather than a fixed number,
  // because adding the contact may already have left records.
  int records = w.model->UndoList.Count();
  w.Form()->SetElementTypeByIndex(1);
  EXPECT_TRUE(w.asked.empty());
  EXPECT_EQ(w.Contact()->GetElementType(), 1);
  EXPECT_NE(dynamic_cast<TcPlaneSphereForm*>(w.Form()->SubForm), nullptr);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  // One row per common parameter: the object name of its edit, its key in the saved text, the text
  // to type, and a pointer to the member that must receive it. The member pointer lets one loop
  // read the same field from the live contact, from the contact read back and from the contact
  // after undo.
  struct Case {
    const char* edit;
    const char* key;
    const char* typed;
    std::string TBasicContact::*field;
  } cases[] = {{"edF", "f", "0.4", &TBasicContact::f},           {"edF0", "f0", "0.5", &TBasicContact::F0},
               {"edC", "cstiff", "2e5*mc", &TBasicContact::cStiff}, {"edD", "cdiss", "300", &TBasicContact::cDiss},
               {"edRoll", "kroll", "0.01", &TBasicContact::kRoll}, {"edSpin", "kspin", "0.02", &TBasicContact::kSpin},
               {"edVStribeck", "vstribeck", "0.1", &TBasicContact::V_Stribeck},
               {"edDelta", "delta", "2", &TBasicContact::FormFactor},
               {"edDissFactor", "dissfactor", "0.3", &TBasicContact::DissFactor},
               {"edVStar", "vstar", "0.05", &TBasicContact::vStar}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    // A fresh wizard for each row hides the outer one, so every parameter starts from its default
    // and its own undo list. Its destructor also clears the message handler at the end of each
    // pass, so a message raised after the loop is recorded only by a fixture made after it.
    ContactWizard w;
    w.Form()->SetElementTypeByIndex(1);
    TBasicContact* data = w.Contact()->CFrcData.get();
    // Copied by value before typing, because the field itself is about to change and the copy is
    // what undo is measured against.
    const std::string old = data->*c.field;
    records = w.model->UndoList.Count();
    auto* edit = w.Form()->SubForm->PanelData->findChild<TQwEdit*>(c.edit);
    ASSERT_NE(edit, nullptr);
    w.Form()->SubForm->PageControl->setCurrentWidget(w.Form()->SubForm->tsParameters);
    OpenWizard::TypeInto(edit, c.typed);
    EXPECT_EQ(data->*c.field, c.typed);
    // The expression is saved as typed, not as its value: for edC the text must hold
    // "cstiff=2e5*mc;". The closing semicolon makes sure that nothing follows the typed text.
    EXPECT_NE(w.Text().find(std::string(c.key) + "=" + c.typed + ";"), std::string::npos) << w.Text();
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
    // The saved text is parsed into a second, independent model, which shows that the reader knows
    // the key as well as the writer.
    TQWCADObject back;
    ASSERT_TRUE(back.ReadFromString(w.Text()));
    EXPECT_EQ(dynamic_cast<TContFrc*>(back.CFrcList[0])->CFrcData.get()->*c.field, c.typed);
    // One step back must restore the old value, so typing has to leave exactly one record that
    // covers the whole change.
    w.wizard->MakeUnDo(1, true);
    EXPECT_EQ(w.Contact()->CFrcData.get()->*c.field, old);
  }
  (void)records;
  // a refused text: the check's message, nothing changes
  ContactWizard r;
  r.Form()->SetElementTypeByIndex(1);
  const std::string before = r.Text();
  r.asked.clear();
  // "mc*+1" is not a valid expression. The whole saved text is compared afterwards, so a partial
  // change or a change to another field would show up as well.
  OpenWizard::TypeInto(r.Form()->SubForm->PanelData->findChild<TQwEdit*>("edC"), "mc*+1");
  EXPECT_FALSE(r.asked.empty());
  EXPECT_EQ(r.Text(), before);
}

TEST(ContactEditor, AKindChangeOfAContactWithDataAsksAndUndoTakesItBack) {
  ContactWizard w;
  w.Form()->SetElementTypeByIndex(1);
  OpenWizard::TypeInto(w.Form()->SubForm->PanelData->findChild<TQwEdit*>("edSR"), "0.07");
  const std::string sphere = w.Text();
  // The form's address is kept to show that choosing the current kind again leaves the same form
  // object open instead of building a new one.
  TContBasicForm* open = w.Form()->SubForm;
  // the same kind: the open form stays
  w.Form()->SetElementTypeByIndex(1);
  EXPECT_EQ(w.Form()->SubForm, open);
  EXPECT_TRUE(w.asked.empty());
  // Cancel keeps the kind and the combo
  w.answer = mrCancel;
  // The reply is Cancel. The list was empty just before, so a size of 1 means exactly one
  // question. The combo must go back from 0 to 1 by itself, or it would show a kind that the
  // contact does not have.
  w.Form()->SetElementTypeByIndex(0);
  EXPECT_EQ(w.asked.size(), 1u);
  EXPECT_EQ(w.Contact()->GetElementType(), 1);
  EXPECT_EQ(w.Form()->cbElementTypeEx->currentIndex(), 1);
  EXPECT_EQ(w.Text(), sphere);
  // Yes: the points-on-plane kind as one step
  w.answer = mrYes;
  const int records = w.model->UndoList.Count();
  w.Form()->SetElementTypeByIndex(0);
  EXPECT_EQ(w.Contact()->GetElementType(), 0);
  EXPECT_NE(dynamic_cast<TContPlaneForm*>(w.Form()->SubForm), nullptr);
  // This second check is needed because the sphere form is itself a TContPlaneForm, so the check
  // before it would also pass if the old form had stayed open.
  EXPECT_EQ(dynamic_cast<TcPlaneSphereForm*>(w.Form()->SubForm), nullptr);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Contact()->GetElementType(), 1);
  EXPECT_EQ(w.Text(), sphere);
  // The form is fetched again after the undo. Finding 0.07 in its radius field shows that the step
  // brings back the data of the old kind and not just the kind number.
  auto* s = dynamic_cast<TcPlaneSphereForm*>(w.Form()->SubForm);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->edSR->text().toStdString(), "0.07");
}

TEST(ContactEditor, ThePlaneAndTheSphereTakePickedPointsAndNameTheirBodies) {
  ContactWizard w;
  w.Form()->SetElementTypeByIndex(1);
  auto* f = dynamic_cast<TcPlaneSphereForm*>(w.Form()->SubForm);
  ASSERT_NE(f, nullptr);
  // no body 2 yet
  EXPECT_EQ(f->gbPlane->title().toStdString(), FormatOneString(GetResText(675), GetResText(672)));
  // the plane point and normal typed
  OpenWizard::TypeInto(f->PointEdits[2], "lc");
  // The two numberings differ by one: the edits count from 0 and the expressions from 1, so
  // PointEdits[2] is expression 3, the z coordinate.
  EXPECT_EQ(dynamic_cast<TPlaneContact*>(w.Contact()->CFrcData.get())->GetPlanePointExpression(3), "lc");
  OpenWizard::TypeInto(f->NormalEdits[0], "1");
  OpenWizard::TypeInto(f->NormalEdits[2], "0");
  EXPECT_DOUBLE_EQ(dynamic_cast<TPlaneContact*>(w.Contact()->CFrcData.get())->PlaneNormal().x, 1.0);
  EXPECT_DOUBLE_EQ(dynamic_cast<TPlaneContact*>(w.Contact()->CFrcData.get())->PlaneNormal().z, 0.0);
  // the button arms and disarms picking
  QTest::mouseClick(f->btnFromImage1, Qt::LeftButton);
  // The mode tells which button is armed: 0 for the plane's button, 1 for the sphere's, -1 for
  // none. A second click on the same button goes back to -1.
  EXPECT_EQ(f->fFromImageMode, 0);
  QTest::mouseClick(f->btnFromImage1, Qt::LeftButton);
  EXPECT_EQ(f->fFromImageMode, -1);
  // an oriented point of the rocker turned 90 degrees about x: the plane's
  // point, its z axis (now -y) the normal, the rocker body 2
  TBody* rocker = w.model->BodyList[2];
  auto o = std::make_unique<TQW3dOrientedPoint>(w.model.get());
  o->SetParent(rocker);
  o->SetCoordExpression(1, "0.1");
  o->SetCoordExpression(2, "lc");
  o->SetCoordExpression(3, "0");
  o->SetAxis(1, 1);
  o->SetAngle(1, 90);
  o->CalcOrientation();
  // Add takes the ownership by move, so the raw pointer is taken first. From then on the rocker's
  // list owns the point, and the pointer is good as long as the list keeps it.
  TQW3dOrientedPoint* frame = o.get();
  rocker->OrientedPoints.Add(std::move(o));
  QTest::mouseClick(f->btnFromImage1, Qt::LeftButton);
  // Counted after the button is armed, so the one new record below belongs to the pick alone:
  // point, normal and body 2 together are a single step.
  const int records = w.model->UndoList.Count();
  f->PointSelectedFromImage(frame);
  auto* plane = dynamic_cast<TPlaneContact*>(w.Contact()->CFrcData.get());
  EXPECT_EQ(w.Contact()->ActualBody2(), rocker);
  // The expression of the picked point is carried over as text, so the plane point goes on
  // depending on the parameter lc instead of freezing its present value.
  EXPECT_EQ(plane->GetPlanePointExpression(2), "lc");
  EXPECT_NEAR(plane->PlaneNormal().x, 0.0, 1e-12);
  // Turning (0, 0, 1) by 90 degrees about x gives (0, -1, 0). The absolute value accepts either
  // direction along y, and the tolerance allows for a cosine of 90 degrees that is not exactly
  // zero in floating point.
  EXPECT_NEAR(std::fabs(plane->PlaneNormal().y), 1.0, 1e-12);
  EXPECT_NEAR(plane->PlaneNormal().z, 0.0, 1e-12);
  // One pick is enough here, so the form disarms itself. The table of points on a plane behaves
  // differently: its button stays armed from pick to pick.
  EXPECT_EQ(f->fFromImageMode, -1);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  EXPECT_EQ(f->gbPlane->title().toStdString(), FormatOneString(GetResText(675), "Rocker"));
  // the sphere's centre from a point of the crank, which becomes body 1
  TBody* crank = w.model->BodyList[0];
  auto p = std::make_unique<TQW3DPoint>(w.model.get());
  p->SetParent(crank);
  p->SetCoordExpression(1, "lc/2");
  p->SetCoordExpression(2, "0");
  p->SetCoordExpression(3, "0.01");
  TQW3DPoint* centre = p.get();
  crank->Points.Add(std::move(p));
  QTest::mouseClick(f->btnFromImage2, Qt::LeftButton);
  EXPECT_EQ(f->fFromImageMode, 1);
  f->PointSelectedFromImage(centre);
  auto* s = dynamic_cast<TContPlaneSphere*>(w.Contact()->CFrcData.get());
  // Body 1 had not been chosen, so the picked point decides it, and the caption of the sphere's
  // group follows with the body's name.
  EXPECT_EQ(w.Contact()->GetBody1(), crank);
  EXPECT_EQ(s->GetSphereExpression(1), "lc/2");
  EXPECT_EQ(f->gbSphere->title().toStdString(), FormatOneString(GetResText(678), "Crank"));
  EXPECT_NE(w.Text().find("px="), std::string::npos);
}

}  // namespace
}  // namespace qw::test

namespace qw::test {
namespace {

TEST(ContactEditor, TheCircleTakesItsAxisAndTheTwoSpheresTheirCentres) {
  ContactWizard w;
  w.Form()->SetElementTypeByIndex(2);
  auto* c = dynamic_cast<TcPlaneCircleForm*>(w.Form()->SubForm);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->gbSphere->title().toStdString(), FormatOneString(GetResText(679), GetResText(671)));
  OpenWizard::TypeInto(c->AxisEdits[1], "1");
  OpenWizard::TypeInto(c->AxisEdits[0], "0");
  // Held through the edits and the pick that follow, which change this object in place. There is
  // no undo in between that could replace it.
  auto* circle = dynamic_cast<TContPlaneCircle*>(w.Contact()->CFrcData.get());
  EXPECT_DOUBLE_EQ(circle->fCircleNormal.x, 0.0);
  EXPECT_DOUBLE_EQ(circle->fCircleNormal.y, 1.0);
  OpenWizard::TypeInto(c->edSR, "0.3");
  EXPECT_EQ(circle->fRadius, "0.3");
  // a vector of the crank: the axis and the centre, the crank body 1
  TBody* crank = w.model->BodyList[0];
  auto v = std::make_unique<TQW3DVector>(w.model.get());
  v->SetParent(crank);
  v->SetCoordExpression(1, "lc");
  v->SetCoordExpression(2, "0");
  v->SetCoordExpression(3, "0");
  // A vector gives two things in one pick: its position becomes the centre and its direction the
  // axis. The axis typed before had y = 1 and now becomes (0, 0, 1), so z must turn 1 and y must
  // return to 0.
  v->Vector = {0.0, 0.0, 1.0};
  TQW3DVector* raw = v.get();
  crank->Vectors.Add(std::move(v));
  QTest::mouseClick(c->btnFromImage2, Qt::LeftButton);
  c->PointSelectedFromImage(raw);
  EXPECT_DOUBLE_EQ(circle->fCircleNormal.z, 1.0);
  EXPECT_DOUBLE_EQ(circle->fCircleNormal.y, 0.0);
  EXPECT_EQ(circle->GetSphereExpression(1), "lc");
  EXPECT_EQ(w.Contact()->GetBody1(), crank);
  EXPECT_EQ(c->gbSphere->title().toStdString(), FormatOneString(GetResText(679), "Crank"));

  // two spheres: the typed radii and centres, the internal flag, a picked centre
  ContactWizard s;
  // This second wizard was made while the first is still alive, so from here on messages are
  // recorded in its list.
  s.Form()->SetElementTypeByIndex(3);
  auto* f = dynamic_cast<TContSphereSphereForm*>(s.Form()->SubForm);
  ASSERT_NE(f, nullptr);
  auto* data = dynamic_cast<TContSphereSphere*>(s.Contact()->CFrcData.get());
  // The edits of both spheres sit in one array. Index 0 is x of the first centre, 3 the first
  // radius, 4 x of the second centre, 6 its z and 7 the second radius. The getters read through
  // the data pointer, so the contact's data must not be replaced while the cases run.
  struct Case {
    size_t edit;
    const char* typed;
    std::function<std::string()> get;
  } cases[] = {{0, "0.1", [&] { return data->fCenterPoint1[0]; }}, {3, "lc", [&] { return data->fRadius1; }},
               {6, "-0.2", [&] { return data->fCenterPoint2[2]; }}, {7, "2*lc", [&] { return data->fRadius2; }}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    OpenWizard::TypeInto(f->SphereEdits[k.edit], k.typed);
    EXPECT_EQ(k.get(), k.typed);
  }
  EXPECT_NE(s.Text().find("lc"), std::string::npos);
  const int records = s.model->UndoList.Count();
  // A QCheckBox reacts to clicks on its box and label, not on its full width. QTest would click
  // the centre of the widget by default, which can miss on a wide one, so the click is aimed 8
  // pixels from the left edge.
  QTest::mouseClick(f->chkInternal, Qt::LeftButton, {}, QPoint(8, f->chkInternal->height() / 2));
  EXPECT_TRUE(data->InternalContact);
  EXPECT_EQ(s.model->UndoList.Count(), records + 1);
  TBody* rocker = s.model->BodyList[2];
  auto p = std::make_unique<TQW3DPoint>(s.model.get());
  p->SetParent(rocker);
  p->SetCoordExpression(1, "0.3");
  p->SetCoordExpression(2, "0");
  p->SetCoordExpression(3, "0");
  TQW3DPoint* point = p.get();
  rocker->Points.Add(std::move(p));
  QTest::mouseClick(f->btnFromImage2, Qt::LeftButton);
  EXPECT_EQ(f->fFromImageMode, 1);
  f->PointPicked(point);
  EXPECT_EQ(s.Contact()->ActualBody2(), rocker);
  EXPECT_EQ(data->fCenterPoint2[0], "0.3");
  // Edit 4 must show the picked x as well: the pick updates the form and not only the contact.
  EXPECT_EQ(f->SphereEdits[4]->text().toStdString(), "0.3");
  EXPECT_EQ(f->fFromImageMode, -1);
}

}  // namespace
}  // namespace qw::test

namespace qw::test {
namespace {

// what the gear pair's axis field of the special forces tab says to each text typed into it
std::vector<std::vector<std::string>> ForceEditorRefusals(const std::vector<const char*>& texts) {
  // The page index of the special forces, which the gear pair's form belongs to.
  constexpr int kSpecialTab = 10;
  std::vector<std::vector<std::string>> said;
  OpenWizard w("FourBar");
  std::vector<std::string> asked;
  // The handler refers to a local list, so it must be removed before this function returns.
  foundation::Services().MessageBox = [&asked](const TMessageRequest& r, bool&) {
    asked.push_back(r.Msg);
    return mrYes;
  };
  w.Click(w.Category(kSpecialTab));
  auto* list = dynamic_cast<TsFrcForm*>(w.wizard->ActiveForm());
  if (list) {
    QTest::mouseClick(list->btnAdd, Qt::LeftButton);
    QApplication::processEvents();
    list->SetElementTypeByIndex(0);
  }
  auto* gear = list ? dynamic_cast<TGearForm*>(list->CurrentForm) : nullptr;
  for (const char* text : texts) {
    // Cleared for each text so that entry k of the result holds just what text k caused.
    asked.clear();
    // If the form could not be opened, each text yields an empty list. The caller asks for a
    // message that is not empty and equal to this one, so it then fails instead of passing by
    // accident.
    if (gear) OpenWizard::TypeInto(gear->AxisEdits[5], text);
    said.push_back(asked);
  }
  // Clears the shared slot, so the function has to run before a ContactWizard is made whose
  // messages are still wanted.
  foundation::Services().MessageBox = nullptr;
  return said;
}

// a number field of the geometry takes only a finite number: "nan" and "inf"
// typed into the field with the focus are refused with the check's message as
// the force editors refuse them, the field shows the stored value again, and
// the model and its saved text keep the value
TEST(ContactEditor, TheNumberFieldsRefuseNanAndInf) {
  // A row names a field, the kind whose form has it, and two functions that find the edit and the
  // stored number. They are functions because the casts differ from kind to kind and the wizard is
  // made anew for each row.
  struct TField {
    const char* name;
    int kind;  // the contact form's item
    // the field of the form, and the contact's value it edits
    std::function<TQwEdit*(TContBasicForm*)> edit;
    std::function<double(TContFrc*)> value;
  };
  // "1e999" looks like an ordinary number but exceeds the range of a double, whose limit is about
  // 1.8e308, so converting it gives infinity or an error.
  const std::vector<const char*> texts{"nan", "inf", "-inf", "NAN", "1e999"};
  // the force editors' words for each, the oracle of the contact editors'
  const std::vector<std::vector<std::string>> forceSays = ForceEditorRefusals(texts);
  // The lists are matched by index below, so unequal lengths must stop the test here.
  ASSERT_EQ(forceSays.size(), texts.size());
  // The three rows edit different components, y, z and x, each on the form of another kind.
  const TField fields[] = {
      {"plane normal", 1, [](TContBasicForm* f) { return dynamic_cast<TContPlaneForm*>(f)->NormalEdits[1]; },
       [](TContFrc* c) { return dynamic_cast<TPlaneContact*>(c->CFrcData.get())->PlaneNormal().y; }},
      {"circle axis", 2, [](TContBasicForm* f) { return dynamic_cast<TcPlaneCircleForm*>(f)->AxisEdits[2]; },
       [](TContFrc* c) { return dynamic_cast<TContPlaneCircle*>(c->CFrcData.get())->fCircleNormal.z; }},
      {"z-surface circle normal", 6,
       [](TContBasicForm* f) { return dynamic_cast<TZContactCircleForm*>(f)->NormalEdits[0]; },
       [](TContFrc* c) { return dynamic_cast<TContZCircle*>(c->CFrcData.get())->fCircleNormal.x; }},
  };
  for (const TField& field : fields) {
    SCOPED_TRACE(field.name);
    ContactWizard w;
    w.Form()->SetElementTypeByIndex(field.kind);
    TContBasicForm* form = w.Form()->SubForm;
    ASSERT_NE(form, nullptr);
    // A widget on a hidden tab page cannot hold the keyboard focus, and the keys below are sent to
    // the widget with the focus.
    form->PageControl->setCurrentWidget(form->tsGeometry);
    TQwEdit* edit = field.edit(form);
    ASSERT_NE(edit, nullptr);
    // a number is taken
    OpenWizard::TypeInto(edit, "0.5");
    // 0.5 has an exact binary form, so plain equality is enough. It also shows that the component
    // is stored as typed and not rescaled.
    ASSERT_EQ(field.value(w.Contact()), 0.5);
    const std::string saved = w.Text();
    for (size_t k = 0; k < texts.size(); ++k) {
      const char* typed = texts[k];
      SCOPED_TRACE(typed);
      w.asked.clear();
      // Taken after 0.5 went in, so a refused text that still left an undo step would raise the
      // count.
      const int records = w.model->UndoList.Count();
      QTest::mouseClick(edit, Qt::LeftButton);
      ASSERT_TRUE(edit->hasFocus());
      edit->selectAll();
      // The keys go to the application's focus widget, as real keystrokes do, and the line above
      // has emptied nothing yet: it only selects what Delete removes.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
      QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(typed));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      QApplication::processEvents();
      EXPECT_FALSE(w.asked.empty()) << "refused without a word";
      EXPECT_EQ(w.asked, forceSays[k]);
      EXPECT_EQ(field.value(w.Contact()), 0.5);
      EXPECT_EQ(edit->text().toStdString(), "0.5");
      EXPECT_EQ(w.model->UndoList.Count(), records);
      EXPECT_EQ(w.Text(), saved);
    }
  }
}

TEST(ContactEditor, PointsOnAPlaneTheirTableFlagsAndLimits) {
  ContactWizard w;
  w.Form()->SetElementTypeByIndex(0);
  auto* f = dynamic_cast<TcPlanePointForm*>(w.Form()->SubForm);
  ASSERT_NE(f, nullptr);
  auto* c = dynamic_cast<TContPlanePoint*>(w.Contact()->CFrcData.get());
  // isHidden() tells whether the widget itself was hidden and ignores its parents, so it works on
  // a page that is not in front. isVisible() needs every parent shown as well.
  EXPECT_TRUE(f->PanelRollingContact->isHidden());
  EXPECT_FALSE(f->NoDataPanel->isHidden());
  // deleting from an empty table changes nothing
  int records = w.model->UndoList.Count();
  QTest::mouseClick(f->btnDeletePoint, Qt::LeftButton);
  EXPECT_EQ(w.model->UndoList.Count(), records);
  // a point added, its cells typed; a refused cell keeps its text
  QTest::mouseClick(f->btnAddPoint, Qt::LeftButton);
  ASSERT_EQ(c->Points.Count(), 1);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  // Setting the item's text stands for typing into the cell. Column 1 is coordinate 2, because the
  // columns count from 0 and the coordinates from 1. Adding the row and filling the cell are two
  // separate undo steps.
  f->StringGrid->item(0, 1)->setText("lc");
  EXPECT_EQ(dynamic_cast<TQW3DPoint*>(c->Points[0])->GetCoordExpression(2), "lc");
  EXPECT_EQ(w.model->UndoList.Count(), records + 2);
  w.asked.clear();
  f->StringGrid->item(0, 2)->setText("lc*+1");
  EXPECT_FALSE(w.asked.empty());
  EXPECT_EQ(dynamic_cast<TQW3DPoint*>(c->Points[0])->GetCoordExpression(3), "0");
  EXPECT_EQ(f->StringGrid->item(0, 2)->text().toStdString(), "0");
  // one point: automatic normal is off
  c->fAutoNormal = true;
  // The flag was written straight into the data, past the form. Loading the same data again makes
  // the form apply its rule, which switches the automatic normal off for a single point.
  f->ReplaceCurrentData(c);
  EXPECT_FALSE(c->fAutoNormal);
  // a file: only the lines of exactly three finite numbers
  TempDir dir("qwcontpts");
  const std::string path = dir.path + "/pts.txt";
  {
    std::FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    // Eight lines, of which the second and the fifth are taken. The others have too few or too
    // many numbers, letters, a nan, an inf, or a value that overflows a double.
    std::fputs("1 2\n0.1 0.2 0.3\n1 2 3 4\nx y z\n-1 0 2.5\nnan 0 1\n0 inf 2\n1 2 1e999\n", out);
    std::fclose(out);
  }
  f->ReadPointsFile(path);
  // The table held one point before the file was read. The count is 2 and not 3, so the file
  // replaces the points instead of adding to them.
  ASSERT_EQ(c->Points.Count(), 2);
  EXPECT_EQ(dynamic_cast<TQW3DPoint*>(c->Points[1])->GetCoordExpression(3), "2.5");
  EXPECT_EQ(f->StringGrid->rowCount(), 2);
  // one-sided on: locking off and hidden; locking on unticks close contact
  c->Unilateral = false;
  // This puts the data where both rules can be seen: with one-sided off the locking box is
  // offered, and close contact is set so that switching locking on has something to clear.
  c->fCloseContact = true;
  f->ReplaceCurrentData(c);
  EXPECT_FALSE(f->chkLockingContact->isHidden());
  f->PageControl->setCurrentWidget(f->tsGeometry);
  QTest::mouseClick(f->chkLockingContact, Qt::LeftButton, {}, QPoint(8, f->chkLockingContact->height() / 2));
  EXPECT_TRUE(c->fLockingContact);
  EXPECT_FALSE(c->fCloseContact);
  EXPECT_FALSE(f->chkCloseContact->isChecked());
  // Locking and one-sided contact exclude each other. Ticking one-sided must clear the stored
  // locking flag as well as hide its box, or the flag would stay set out of sight.
  QTest::mouseClick(f->chkUnilateral, Qt::LeftButton, {}, QPoint(8, f->chkUnilateral->height() / 2));
  EXPECT_TRUE(c->Unilateral);
  EXPECT_FALSE(c->fLockingContact);
  EXPECT_TRUE(f->chkLockingContact->isHidden());
  // a limited plane shows the limits with the group of its kind
  const int limits = f->PageControl->indexOf(f->tsLimits);
  EXPECT_FALSE(f->PageControl->isTabVisible(limits));
  QTest::mouseClick(f->chkLimited, Qt::LeftButton, {}, QPoint(8, f->chkLimited->height() / 2));
  // The box and the field have opposite senses: ticking "limited" sets FUnlimitedPlane to false.
  EXPECT_FALSE(c->FUnlimitedPlane);
  EXPECT_TRUE(f->PageControl->isTabVisible(limits));
  // The page is brought to the front because the group checks below use isVisible(), which is
  // false for anything on a page behind.
  f->PageControl->setCurrentIndex(limits);
  OpenWizard::TypeInto(f->LimitEdits[1], "2*lc");
  EXPECT_EQ(c->fPLimitXMax, "2*lc");
  f->cbCurveType->setCurrentIndex(2);
  // Setting the index in code does not send QComboBox's activated signal, which comes from a
  // user's choice, so the change handler is called directly.
  f->cbCurveTypeChange();
  EXPECT_EQ(c->CurveType, 2);
  EXPECT_TRUE(f->gbCircle->isVisible());
  EXPECT_FALSE(f->gbRectangle->isVisible());
  OpenWizard::TypeInto(f->CircleEdits[2], "0.75");
  EXPECT_EQ(c->fPCircleR, "0.75");
  records = w.model->UndoList.Count();
  // The last step was typing the radius, so one undo brings back its earlier value "1".
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(dynamic_cast<TContPlanePoint*>(w.Contact()->CFrcData.get())->fPCircleR, "1");
}

}  // namespace
}  // namespace qw::test

namespace qw::test {
namespace {

// the second button takes points on body 1: a surface point, a model point
// of body 1; a point of another body adds nothing, an own point selects its row
TEST(ContactEditor, PointsOnAPlaneArePickedOnBody1) {
  ContactWizard w;
  w.Form()->SetElementTypeByIndex(0);
  auto* f = dynamic_cast<TcPlanePointForm*>(w.Form()->SubForm);
  ASSERT_NE(f, nullptr);
  auto* c = dynamic_cast<TContPlanePoint*>(w.Contact()->CFrcData.get());
  TBody* crank = w.model->BodyList[0];
  TBody* rocker = w.model->BodyList[2];
  // The contact must start without body 1, since the first pick is expected to choose it.
  ASSERT_EQ(w.Contact()->GetBody1(), nullptr);
  QTest::mouseClick(f->btnFromImage2, Qt::LeftButton);
  EXPECT_EQ(f->fFromImageMode, 1);
  EXPECT_TRUE(f->btnFromImage2->isChecked());
  EXPECT_FALSE(f->btnFromImage1->isChecked());
  // the first surface point chooses body 1
  int records = w.model->UndoList.Count();
  // A surface point comes as numbers, which are written as short text: 0.125 stays "0.125", while
  // 1/3 becomes "0.333333" and loses about 3e-7.
  f->GetPointFromImage(TVector3{0.125, -0.5, 1.0 / 3}, rocker);
  EXPECT_EQ(w.Contact()->GetBody1(), rocker);
  ASSERT_EQ(c->Points.Count(), 1);
  auto* p0 = dynamic_cast<TQW3DPoint*>(c->Points[0]);
  EXPECT_EQ(p0->GetCoordExpression(1), "0.125");
  EXPECT_EQ(p0->GetCoordExpression(2), "-0.5");
  EXPECT_EQ(p0->GetCoordExpression(3), "0.333333");
  EXPECT_EQ(f->StringGrid->item(0, 2)->text().toStdString(), "0.333333");
  // Choosing body 1 and adding the point make one step, so a single undo never leaves one without
  // the other.
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  // another body's surface: nothing
  f->GetPointFromImage(TVector3{1, 1, 1}, crank);
  EXPECT_EQ(c->Points.Count(), 1);
  // a model point of body 1 comes at its position
  auto mp = std::make_unique<TQW3DPoint>(w.model.get());
  mp->SetParent(rocker);
  mp->SetCoordExpression(1, "lc");
  mp->SetCoordExpression(2, "0");
  mp->SetCoordExpression(3, "0.5");
  TQW3DPoint* model = mp.get();
  rocker->Points.Add(std::move(mp));
  f->PointSelectedFromImage(model);
  ASSERT_EQ(c->Points.Count(), 2);
  // Here the value is taken and not the expression: "lc" arrives as "0.2". The picks of a plane
  // point or a sphere centre copy the text instead.
  EXPECT_EQ(dynamic_cast<TQW3DPoint*>(c->Points[1])->GetCoordExpression(1), "0.2");
  // the contact's own point: its row, nothing added
  records = w.model->UndoList.Count();
  // The first point is still the same object after the second was added, so the form can recognise
  // it and select row 0 without changing the model.
  f->PointSelectedFromImage(p0);
  EXPECT_EQ(c->Points.Count(), 2);
  EXPECT_EQ(f->StringGrid->currentRow(), 0);
  EXPECT_EQ(w.model->UndoList.Count(), records);
  // the saved text reads back with both points
  TQWCADObject back;
  ASSERT_TRUE(back.ReadFromString(w.Text()));
  auto* read = dynamic_cast<TContPlanePoint*>(dynamic_cast<TContFrc*>(back.CFrcList[0])->CFrcData.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Points.Count(), 2);
  // the button disarms
  QTest::mouseClick(f->btnFromImage2, Qt::LeftButton);
  // The mode stayed on through all the picks above, and only this click ends it.
  EXPECT_EQ(f->fFromImageMode, -1);
  EXPECT_FALSE(f->btnFromImage2->isChecked());
}

// the closed curve of the plane area is edited in a curve window, each
// change one step that undo takes back
TEST(ContactEditor, TheClosedCurveOfThePlaneAreaIsEditedInACurveWindow) {
  ContactWizard w;
  w.Form()->SetElementTypeByIndex(0);
  auto* f = dynamic_cast<TcPlanePointForm*>(w.Form()->SubForm);
  ASSERT_NE(f, nullptr);
  auto* c = dynamic_cast<TContPlanePoint*>(w.Contact()->CFrcData.get());
  // a limited plane
  QTest::mouseClick(f->chkLimited, Qt::LeftButton, {}, QPoint(8, f->chkLimited->height() / 2));
  ASSERT_FALSE(c->FUnlimitedPlane);
  f->cbCurveType->setCurrentIndex(1);
  // Sent by hand because setting the index in code does not send it.
  emit f->cbCurveType->activated(1);
  EXPECT_EQ(c->CurveType, 1);
  EXPECT_TRUE(f->gbRectangle->isHidden());
  EXPECT_TRUE(f->gbCircle->isHidden());
  EXPECT_FALSE(f->PanelForClosedCurve->isHidden());
  // With no curve drawn yet the field shows the same text that serves as the placeholder of an
  // empty curve choice in the curve list forms.
  EXPECT_EQ(f->ComboEdit1->text().toStdString(), GetResText(722));
  const std::string text = w.Text();
  const int records = w.model->UndoList.Count();
  // the curve editor opens modally; four points drawn with double clicks and accepted
  bool edited = false;
  // Registered before the button is pressed, because the modal window holds up the call that opens
  // it until it is closed. The function has to end by pressing a button of the window so that the
  // test can go on.
  OnNextModal([&](QWidget* d) {
    auto* p = qobject_cast<TPlotWindow*>(d);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->EqualScales());
    EXPECT_FALSE(p->MultiLine());
    EXPECT_TRUE(p->PltPntInspector->gbParameters->isHidden());
    ASSERT_TRUE(ShowActive(*p));
    p->SetRange(-1, 2, -1, 2, true);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 0.5}, {0.0, 0.5}}) {
      // the view as drawn: equal scales have adjusted the range
      p->Repaint();
      p->ComputePlotArea();
      int32_t px = 0, py = 0;
      // Plot coordinates become whole pixels here and are turned back by the double click, so the
      // points land close to the given ones. That is why they are compared within 0.02.
      p->CoordFromRealToClient(x, y, px, py);
      QTest::mouseDClick(p->PaintBox, Qt::LeftButton, {}, QPoint(px, py));
      QApplication::processEvents();
    }
    // Noted while the window is open and checked after it has closed.
    edited = p->Continuums->Count() == 1 && p->Continuums->GetItem(0)->Count() == 4;
    QTest::mouseClick(p->btnAccept, Qt::LeftButton);
  });
  f->ComboEdit1ButtonClick();
  EXPECT_TRUE(edited);
  const int n = c->PlaneFigure->Count();
  ASSERT_EQ(n, 4) << AsString(*c->PlaneFigure);
  SCOPED_TRACE(AsString(*c->PlaneFigure));
  // the last point lies nearer to the first end: it went before it
  EXPECT_NEAR(c->PlaneFigure->GetCurve(3)->X(), 1, 0.02);
  EXPECT_NEAR(c->PlaneFigure->GetCurve(3)->Y(), 0.5, 0.02);
  EXPECT_NEAR(c->PlaneFigure->GetCurve(0)->X(), 0, 0.02);
  EXPECT_NEAR(c->PlaneFigure->GetCurve(0)->Y(), 0.5, 0.02);
  EXPECT_EQ(f->ComboEdit1->text().toStdString(),
            QString::fromStdString(GetResText(667)).replace("%s", QString::number(n)).toStdString());
  // Four points were drawn but only one record is added: the figure reaches the contact as a whole
  // when the window is accepted.
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  EXPECT_NE(w.Text(), text);
  // cancelling the editor changes nothing
  OnNextModal([&](QWidget* d) {
    auto* p = qobject_cast<TPlotWindow*>(d);
    ASSERT_NE(p, nullptr);
    // Moves a point inside the window only. After Cancel the saved text must be the same, which
    // shows that the window does not edit the contact's figure directly.
    p->Continuums->GetItem(0)->GetCurve(0)->MoveTo(-3, -3);
    QTest::mouseClick(p->btnCancel, Qt::LeftButton);
  });
  const std::string edited_text = w.Text();
  f->ComboEdit1ButtonClick();
  EXPECT_EQ(w.Text(), edited_text);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  // The reference text was taken after the curve type was chosen, so one undo removes the figure
  // and leaves the choice of a closed curve.
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), text);
}

TEST(ContactEditor, APointOnACurveAndACircleInACylinderTakeTheirCurves) {
  for (int kind : {7, 8}) {
    SCOPED_TRACE(kind);
    ContactWizard w;
    // Both curves are in the model before the kind is chosen, so the form's list has two entries
    // to offer.
    for (const char* name : {"Track", "Rail"}) {
      auto c = std::make_unique<TQWCurve>(w.model.get());
      c->SetName(name);
      w.model->CurveList.Add(std::move(c));
    }
    w.Form()->SetElementTypeByIndex(kind);
    QComboBox* list = w.Form()->SubForm->PanelData->findChild<QComboBox*>("cbCurveList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    // No curve is preselected although two exist; the user has to choose, and the placeholder says
    // so until then.
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_EQ(list->placeholderText().toStdString(), GetResText(722));
    const int records = w.model->UndoList.Count();
    // Changing the index is enough for this list: unlike the combo of the plane area, it needs no
    // signal sent by hand.
    list->setCurrentIndex(1);
    // The two kinds keep the curve under different names in different classes, so both casts are
    // tried and the one that fits fills the variable.
    TBasicElement* chosen = nullptr;
    if (auto* pc = dynamic_cast<TContPointCurve*>(w.Contact()->CFrcData.get())) chosen = pc->Curve;
    if (auto* cc = dynamic_cast<TContCylinderCircle*>(w.Contact()->CFrcData.get())) chosen = cc->AxisCurve;
    EXPECT_EQ(chosen, w.model->CurveList[1]);
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
    QCheckBox* visible = w.Form()->SubForm->PanelData->findChild<QCheckBox*>("chkVisible");
    ASSERT_NE(visible, nullptr);
    w.Form()->SubForm->PageControl->setCurrentWidget(w.Form()->SubForm->tsGeometry);
    QTest::mouseClick(visible, Qt::LeftButton, {}, QPoint(8, visible->height() / 2));
    // Starts as true so that the check fails if neither cast fits.
    bool shown = true;
    if (auto* pc = dynamic_cast<TContPointCurve*>(w.Contact()->CFrcData.get())) shown = pc->Visible;
    if (auto* cc = dynamic_cast<TContCylinderCircle*>(w.Contact()->CFrcData.get())) shown = cc->Visible;
    EXPECT_FALSE(shown);
    // The first undo takes back the visibility box, the second the choice of the curve.
    w.wizard->MakeUnDo(1, true);
    w.wizard->MakeUnDo(1, true);
    chosen = nullptr;
    if (auto* pc = dynamic_cast<TContPointCurve*>(w.Contact()->CFrcData.get())) chosen = pc->Curve;
    if (auto* cc = dynamic_cast<TContCylinderCircle*>(w.Contact()->CFrcData.get())) chosen = cc->AxisCurve;
    EXPECT_EQ(chosen, nullptr);
  }
  // the point on the curve: typed and picked
  ContactWizard w;
  w.Form()->SetElementTypeByIndex(7);
  auto* f = dynamic_cast<TCFrcPointCurveForm*>(w.Form()->SubForm);
  ASSERT_NE(f, nullptr);
  auto* data = dynamic_cast<TContPointCurve*>(w.Contact()->CFrcData.get());
  OpenWizard::TypeInto(f->PointEdits[1], "lc");
  EXPECT_EQ(data->fPoint[1], "lc");
  TBody* coupler = w.model->BodyList[1];
  auto p = std::make_unique<TQW3DPoint>(w.model.get());
  p->SetParent(coupler);
  p->SetCoordExpression(1, "0.6");
  TQW3DPoint* raw = p.get();
  coupler->Points.Add(std::move(p));
  QTest::mouseClick(f->btnFromImage1, Qt::LeftButton);
  f->PointPicked(raw);
  EXPECT_EQ(w.Contact()->GetBody1(), coupler);
  // The coordinate set as number 1 on the model point arrives at index 0 of the contact's array.
  EXPECT_EQ(data->fPoint[0], "0.6");
  EXPECT_EQ(f->fFromImageMode, -1);
  // the cylinder: its radius, the plane edits hidden, its caption
  ContactWizard y;
  y.Form()->SetElementTypeByIndex(8);
  auto* cyl = dynamic_cast<TcCylinderCircleForm*>(y.Form()->SubForm);
  ASSERT_NE(cyl, nullptr);
  EXPECT_TRUE(cyl->PointEdits[0]->isHidden());
  EXPECT_TRUE(cyl->edH->isHidden());
  EXPECT_EQ(cyl->gbPlane->title().toStdString(), FormatOneString(GetResText(1739), GetResText(672)));
  y.Form()->SubForm->PageControl->setCurrentWidget(y.Form()->SubForm->tsGeometry);
  OpenWizard::TypeInto(cyl->edR2, "0.4");
  EXPECT_EQ(dynamic_cast<TContCylinderCircle*>(y.Contact()->CFrcData.get())->fCylinderRadius, "0.4");
}

}  // namespace
}  // namespace qw::test

namespace qw::test {
namespace {

TEST(ContactEditor, TheZSurfaceFormsDescribeTheSurfaceAndTakeTheirCentres) {
  ContactWizard w;
  w.Form()->SetElementTypeByIndex(5);
  auto* f = dynamic_cast<TZContactSphereForm*>(w.Form()->SubForm);
  ASSERT_NE(f, nullptr);
  auto* data = dynamic_cast<TContZSphere*>(w.Contact()->CFrcData.get());
  w.Form()->SubForm->PageControl->setCurrentWidget(w.Form()->SubForm->tsGeometry);
  EXPECT_EQ(f->ZSurface->gbZContact->title().toStdString(), FormatOneString(GetResText(676), GetResText(672)));
  EXPECT_FALSE(f->ZSurface->edFunction->isHidden());
  EXPECT_TRUE(f->ZSurface->edFunctionName->isHidden());
  int records = w.model->UndoList.Count();
  OpenWizard::TypeInto(f->ZSurface->edFunction, "0.1*p1^2+p2");
  // The surface function is kept as text, with p1 and p2 as its variables.
  EXPECT_EQ(data->Surface.fContactFunction, "0.1*p1^2+p2");
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  // the function kind: the name edit
  QRadioButton* function = f->ZSurface->rgFunctionTypeItems[1];
  QTest::mouseClick(function, Qt::LeftButton, {}, QPoint(8, function->height() / 2));
  // The second radio button stores 8. The undo below shows 7 as the value before it, so the stored
  // number is not the index of the button.
  EXPECT_EQ(data->Surface.FFunctionDescription, 8);
  EXPECT_TRUE(f->ZSurface->edFunction->isHidden());
  EXPECT_FALSE(f->ZSurface->edFunctionName->isHidden());
  EXPECT_EQ(w.model->UndoList.Count(), records + 2);
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(dynamic_cast<TContZSphere*>(w.Contact()->CFrcData.get())->Surface.FFunctionDescription, 7);
  // the centre and the radius typed, then picked from a crank point
  f = dynamic_cast<TZContactSphereForm*>(w.Form()->SubForm);
  // Form and data are both fetched again, since the pointers from before the undo may no longer be
  // the current ones.
  data = dynamic_cast<TContZSphere*>(w.Contact()->CFrcData.get());
  OpenWizard::TypeInto(f->edSR, "0.05");
  EXPECT_EQ(data->fRadius, "0.05");
  TBody* crank = w.model->BodyList[0];
  auto p = std::make_unique<TQW3DPoint>(w.model.get());
  p->SetParent(crank);
  p->SetCoordExpression(1, "lc");
  TQW3DPoint* raw = p.get();
  crank->Points.Add(std::move(p));
  QTest::mouseClick(f->btnFromImage1, Qt::LeftButton);
  f->PointPicked(raw);
  EXPECT_EQ(data->fCenterPoint[0], "lc");
  EXPECT_EQ(w.Contact()->GetBody1(), crank);
  EXPECT_EQ(f->GBSphere->title().toStdString(), FormatOneString(GetResText(678), "Crank"));

  // the circle: the normal direction only for a graphic-object surface
  ContactWizard c;
  c.Form()->SetElementTypeByIndex(6);
  auto* cf = dynamic_cast<TZContactCircleForm*>(c.Form()->SubForm);
  ASSERT_NE(cf, nullptr);
  EXPECT_TRUE(cf->cbNormalDirection->isHidden());
  c.Form()->SubForm->PageControl->setCurrentWidget(c.Form()->SubForm->tsGeometry);
  QRadioButton* image = cf->ZSurface->rgFunctionTypeItems[2];
  QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(8, image->height() / 2));
  EXPECT_FALSE(cf->cbNormalDirection->isHidden());
  EXPECT_FALSE(cf->ZSurface->cbPolyhedron->isHidden());
  // The surface kind has just been switched and no object has been picked for it, and in this
  // state the refresh button is off.
  EXPECT_FALSE(cf->ZSurface->btnPolyhedronZSurfaceRefresh->isEnabled());
  OpenWizard::TypeInto(cf->NormalEdits[2], "1");
  OpenWizard::TypeInto(cf->NormalEdits[0], "0");
  auto* circle = dynamic_cast<TContZCircle*>(c.Contact()->CFrcData.get());
  EXPECT_DOUBLE_EQ(circle->fCircleNormal.x, 0.0);
  EXPECT_DOUBLE_EQ(circle->fCircleNormal.z, 1.0);

  // points on a Z-surface: the point table with the surface in place of the plane
  ContactWizard z;
  // This form uses the same add button as the points on a plane, so the point goes into the data's
  // own Points list, while the surface group takes the place of the hidden plane group.
  z.Form()->SetElementTypeByIndex(4);
  auto* zf = dynamic_cast<TcZPointForm*>(z.Form()->SubForm);
  ASSERT_NE(zf, nullptr);
  EXPECT_TRUE(zf->gbPlane->isHidden());
  EXPECT_FALSE(zf->ZSurface->gbZContact->isHidden());
  QTest::mouseClick(zf->btnAddPoint, Qt::LeftButton);
  EXPECT_EQ(dynamic_cast<TContZPoints*>(z.Contact()->CFrcData.get())->Points.Count(), 1);
}

}  // namespace
}  // namespace qw::test
