// The image editors in the model wizard: a graphic object added on its tab,
// elements added to it, their kind chosen from the kind box, the kind fields,
// colours and material typed into the real controls; each value reaches the
// element and the model text, and undo brings the old kind and values back.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTabWidget>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

#include <filesystem>

#include "foundation/forms/qw_edit.h"
#include "foundation/services.h"
#include "graphics/graphic_object.h"
#include "input/forms/graphic_editors.h"
#include "input/forms/position_editor.h"
#include "graphics/kinds/asc.h"
#include "graphics/kinds/parametric.h"
#include "graphics/kinds/zparametric.h"
#include "foundation/text_utils.h"
#include "foundation/messages.h"
#include "foundation/file_kinds.h"
#include "model/forms/identifier_dialogs.h"
#include "model/identifiers.h"
#include "modeltext/error_code_messages.h"
#include "model/mbs_object.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new InputFormsEnvironment);

// picks item k of a combo box from its open list, as a person does
void Pick(QComboBox* combo, int k) {
  ASSERT_NE(combo, nullptr);
  // The list has to be open and laid out before the row's rectangle is asked for, so the popup is
  // shown and pending events are run first. A row that is missing or scrolled out of sight gives
  // an empty rectangle and fails below, instead of a click landing on another row.
  combo->showPopup();
  QAbstractItemView* view = combo->view();
  QApplication::processEvents();
  const QRect r = view->visualRect(view->model()->index(k, 0));
  ASSERT_FALSE(r.isEmpty());
  // visualRect gives viewport coordinates, so the click goes to the viewport and not to the view
  // itself. The events run afterwards let the combo's handlers finish before the caller looks at
  // the model.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
  QApplication::processEvents();
}

// types a number into a spin box and confirms it with Enter
void TypeNumber(QAbstractSpinBox* spin, const std::string& text) {
  QTest::mouseClick(spin, Qt::LeftButton);
  // The old number is selected and deleted first, so the typed digits replace it and are not added
  // to it. Enter then commits the value, as the tests expect the model to have changed on return.
  spin->selectAll();
  QTest::keyClick(spin, Qt::Key_Delete);
  QTest::keyClicks(spin, QString::fromStdString(text));
  QTest::keyClick(spin, Qt::Key_Return);
  QApplication::processEvents();
}

// Each test builds an Image with MakeImage, works the controls of its forms and compares three
// things: the element's record, the model text and the length of the undo list. Message boxes
// never open. SetUp replaces them with a handler that logs the text and returns the answer field,
// so a test steers confirmations by setting that field before the click.
class GraphicEditorsTest : public ::testing::Test {
 protected:
  GuiLogCapture log;
  int32_t answer = mrYes;  // the answer of every confirmation box
  void SetUp() override {
    // The handler reads answer through this at the moment a box would appear, so a test can switch
    // from Cancel to Yes halfway through.
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      log.lines.push_back(r.Msg);
      return answer;
    };
  }
  // The handler points into this fixture, which is destroyed after the test, so it must not stay
  // installed in the global services.
  void TearDown() override { foundation::Services().MessageBox = nullptr; }

  // the four-bar model with one new image holding one new element of Kind
  struct Image {
    // The wizard owns the model and the forms, and the four pointers below only look into them.
    // Undo can put other objects in the model, so the tests that undo fetch the image or element
    // from GOList again and do not go on with object or element.
    OpenWizard w{"FourBar"};
    TGOForm* go = nullptr;
    TGrEForm* ge = nullptr;
    TGraphicObject* object = nullptr;
    TGraphicElement* element = nullptr;
  };
  // Goes the way a user does: the images tab, Add for the image, Add for the element, then the
  // kind box. On success the new element is the one shown in im.ge. An ASSERT that fails in here
  // ends only this helper and not the test that called it.
  void MakeImage(Image& im, int kind) {
    im.w.Click(im.w.Category(2));
    im.go = dynamic_cast<TGOForm*>(im.w.wizard->ActiveForm());
    ASSERT_NE(im.go, nullptr);
    QTest::mouseClick(im.go->btnAdd, Qt::LeftButton);
    auto* m = dynamic_cast<TQWMBSObject*>(im.w.model.get());
    ASSERT_EQ(m->GOList.Count(), 1);
    im.object = dynamic_cast<TGraphicObject*>(m->GOList[0]);
    ASSERT_NE(im.object, nullptr);
    im.ge = im.go->GrEForm;
    ASSERT_NE(im.ge, nullptr);
    QTest::mouseClick(im.ge->btnAdd, Qt::LeftButton);
    ASSERT_EQ(im.object->GEList.Count(), 1);
    // The form works on the same object that the model's list holds, so later checks on im.element
    // see what the controls wrote.
    im.element = im.object->GEList[0];
    // a new element has no kind and shows no pages
    EXPECT_EQ(im.element->GetGrElementType(), ge::NONE);
    EXPECT_FALSE(im.ge->pcGE->isVisible());
    // The kind constant doubles as the row number in the kind box. The rows therefore have to stay
    // in the order of the ge constants, which the check on the next line confirms for each kind
    // the tests use.
    Pick(im.ge->cbGETypeEx, kind);
    ASSERT_EQ(im.element->GetGrElementType(), kind);
    EXPECT_TRUE(im.ge->pcGE->isVisible());
  }
  template <class T>
  static T* Control(const Image& im, const char* name) {
    // Searches by object name and type through the whole element panel and gives nullptr if
    // nothing matches. The fields that belong to one kind are looked up under
    // CurrentForm->PanelData in the tests.
    return im.ge->PanelData->findChild<T*>(name);
  }
};

TEST_F(GraphicEditorsTest, UniqueNameInListTakesTheSmallestFreeNumber) {
  // The gap in GE0, GE2 is filled with GE1 rather than continued with GE3, and a list that starts
  // at GE1 still gives GE0. The last case shows that letter case counts: ge0 does not occupy GE0.
  const struct {
    std::vector<std::string> list;
    std::string name;
  } cases[] = {
      {{}, "GE0"}, {{"GE0", "GE1"}, "GE2"}, {{"GE1"}, "GE0"}, {{"GE0", "GE2"}, "GE1"}, {{"ge0"}, "GE0"},
  };
  for (const auto& c : cases) EXPECT_EQ(UniqueNameInList("GE", c.list), c.name);
}

TEST_F(GraphicEditorsTest, KindFieldsTypedReachTheRecordAndTheModelText) {
  // kind, control, what is typed, the record's text or number, the model text's piece
  const struct {
    int kind;
    const char* control;
    std::string typed;
    // Inp is asked for a different record type per kind, so each case brings its own reader.
    // Numbers are turned into text to let one comparison serve expressions and counts. The
    // accessors box, abc and r count from 1, while Points is a plain array from 0, so Points[5] is
    // the z of the second point.
    std::function<std::string(TGraphicElement*)> value;
    std::string text;
  } cases[] = {
      {ge::BAR, "edA", "0.3", [](TGraphicElement* e) { return e->Inp<IBarRec>()->box(1); }, "box=0.3,"},
      {ge::BAR, "edC", "lc*2", [](TGraphicElement* e) { return e->Inp<IBarRec>()->box(3); }, "lc*2;"},
      {ge::ELLIPSOID, "edB", "0.25", [](TGraphicElement* e) { return e->Inp<IEldRec>()->abc(2); }, "0.25"},
      {ge::ELLIPSOID, "seLongitude", "17",
       [](TGraphicElement* e) { return std::to_string(e->Inp<IEldRec>()->nl); }, "nl=17;"},
      {ge::CYLINDER, "edH", "0.7", [](TGraphicElement* e) { return e->Inp<ICylRec>()->h; }, "0.7"},
      {ge::SPRING, "seN", "12", [](TGraphicElement* e) { return std::to_string(e->Inp<ISprRec>()->n); }, "12"},
      {ge::PARAMETRICAL, "edZ", "lc*sin(p1)*cos(p2)",
       [](TGraphicElement* e) { return e->Inp<IParRec>()->r(3); }, "lc*sin(p1)*cos(p2)"},
      {ge::PARAMETRICAL, "seNP2", "14", [](TGraphicElement* e) { return std::to_string(e->Inp<IParRec>()->np2); },
       "14"},
      {ge::LINK, "edZ2", "0.05", [](TGraphicElement* e) { return e->Inp<ILinkRec>()->Points[5]; }, "0.05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    // A fresh wizard per case keeps the undo list and the model text free of what earlier cases
    // typed.
    Image im;
    MakeImage(im, c.kind);
    // Counted after MakeImage, so the steps that created the image and its element do not enter
    // the comparison.
    const int records = im.w.model->UndoList.Count();
    QWidget* control = im.ge->CurrentForm->PanelData->findChild<QWidget*>(c.control);
    ASSERT_NE(control, nullptr);
    // The named control is either a line edit, which takes expressions, or a spin box, which takes
    // numbers only. The cast decides how the text is typed and, below, what is expected back.
    if (auto* edit = qobject_cast<QLineEdit*>(control))
      OpenWizard::TypeInto(edit, c.typed);
    else
      TypeNumber(qobject_cast<QAbstractSpinBox*>(control), c.typed);
    // An expression must be stored exactly as typed, for example lc*2 and not its value. A spin
    // box value goes through an integer, so 17 comes back as the text 17.
    const std::string expected =
        qobject_cast<QLineEdit*>(control) ? c.typed : std::to_string(std::stoi(c.typed));
    EXPECT_EQ(c.value(im.element), expected);
    EXPECT_NE(im.w.Text().find(c.text), std::string::npos) << im.w.Text();
    // Only a lower bound: the edit must be undoable, but the number of records it takes is left
    // open here.
    EXPECT_GE(im.w.model->UndoList.Count(), records + 1);
    // the element was regenerated from the new value
    EXPECT_NE(im.element->datelem, nullptr);
  }
}

TEST_F(GraphicEditorsTest, SavedImageReadsBackEqual) {
  Image im;
  MakeImage(im, ge::CYLINDER);
  OpenWizard::TypeInto(im.ge->CurrentForm->PanelData->findChild<QLineEdit*>("edA"), "lc*0.25");
  EXPECT_EQ(im.element->Inp<ICylRec>()->r1, "lc*0.25");
  // The density box sits on the material page, which is shown first so that the mouse and key
  // events reach it.
  im.ge->pcGE->setCurrentWidget(im.ge->tsMaterial);
  TypeNumber(Control<QDoubleSpinBox>(im, "ceDensity"), "2700");
  const std::string text = im.w.Text();
  EXPECT_NE(text.find("lc*0.25"), std::string::npos);

  // the saved folder opened again gives the same image
  const std::string folder = im.w.dir.path + "/FourBar";
  ASSERT_TRUE(im.w.model->SaveToFile(folder));
  // A second, separate model reads the folder, so the equality below can come only from the saved
  // files and not from objects still in memory.
  TQWCADObject again;
  ASSERT_TRUE(again.ReadFromFile(folder));
  // Checked before the list is indexed: if the image never got into the text, the test stops here
  // and not on an empty GOList.
  ASSERT_NE(text.find("with go"), std::string::npos) << text;
  auto* g = dynamic_cast<TGraphicObject*>(dynamic_cast<TQWMBSObject*>(&again)->GOList[0]);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->GEList.Count(), 1);
  EXPECT_EQ(g->GEList[0]->GetGrElementType(), ge::CYLINDER);
  // The radius comes back as the expression, not as the number it evaluates to, so it still
  // follows the identifier lc after loading.
  EXPECT_EQ(g->GEList[0]->Inp<ICylRec>()->r1, "lc*0.25");
  EXPECT_DOUBLE_EQ(g->GEList[0]->Density, 2700.0);
}

TEST_F(GraphicEditorsTest, DeletingTheLastImageAndAddingOneGivesAFreshElementList) {
  Image im;
  MakeImage(im, ge::BAR);
  answer = mrYes;
  // Deleting asks for confirmation, and the handler answers Yes.
  QTest::mouseClick(im.go->btnDelete, Qt::LeftButton);
  QApplication::processEvents();
  auto* m = dynamic_cast<TQWMBSObject*>(im.w.model.get());
  ASSERT_EQ(m->GOList.Count(), 0);
  QTest::mouseClick(im.go->btnAdd, Qt::LeftButton);
  ASSERT_EQ(m->GOList.Count(), 1);
  // The element form is taken from im.go again and not from im.ge, so the checks hold whether the
  // form was kept or created anew for the new image.
  ASSERT_NE(im.go->GrEForm, nullptr);
  auto* g = dynamic_cast<TGraphicObject*>(m->GOList[0]);
  EXPECT_EQ(g->GEList.Count(), 0);
  // No current element may be left over from the deleted image. A stale pointer here would let the
  // controls write into an element that is gone.
  EXPECT_EQ(im.go->GrEForm->fData, nullptr);
  // the new list takes elements again
  QTest::mouseClick(im.go->GrEForm->btnAdd, Qt::LeftButton);
  EXPECT_EQ(g->GEList.Count(), 1);
}

TEST_F(GraphicEditorsTest, RefusedExpressionKeepsTheOldValue) {
  Image im;
  MakeImage(im, ge::BAR);
  // The default is remembered rather than written out, so the test does not depend on what a new
  // box starts with.
  const std::string old = im.element->Inp<IBarRec>()->box(1);
  auto* edA = im.ge->CurrentForm->PanelData->findChild<QLineEdit*>("edA");
  ASSERT_NE(edA, nullptr);
  // The open bracket makes the expression incomplete. The record must keep its old text, and the
  // user must be told, which shows as a line in the log.
  OpenWizard::TypeInto(edA, "0.3*(");
  EXPECT_EQ(im.element->Inp<IBarRec>()->box(1), old);
  EXPECT_FALSE(log.lines.empty());
}

TEST_F(GraphicEditorsTest, KindChangeAsksReplacesTheDataAndUndoBringsTheOldKindBack) {
  Image im;
  MakeImage(im, ge::BAR);
  auto* edA = im.ge->CurrentForm->PanelData->findChild<QLineEdit*>("edA");
  OpenWizard::TypeInto(edA, "0.42");
  ASSERT_EQ(im.element->Inp<IBarRec>()->box(1), "0.42");
  // The whole model text serves as the snapshot. Comparing against it after Cancel and again after
  // undo also catches side effects outside the element.
  const std::string withBox = im.w.Text();

  // Cancel: the combo goes back, the element keeps its kind and data
  answer = mrCancel;
  // The combo already shows the new kind when the question is asked, so on Cancel the form has to
  // set it back itself. Without that the box would show an ellipsoid for an element that is still
  // a bar.
  Pick(im.ge->cbGETypeEx, ge::ELLIPSOID);
  EXPECT_EQ(im.element->GetGrElementType(), ge::BAR);
  EXPECT_EQ(im.ge->cbGETypeEx->currentIndex(), ge::BAR);
  EXPECT_EQ(im.w.Text(), withBox);

  // Yes: the ellipsoid's defaults replace the box's data, the element is named after its kind
  answer = mrYes;
  // Counted again here so that only the confirmed change is measured. New kind, new data and new
  // name together must make one undo step.
  const int records = im.w.model->UndoList.Count();
  Pick(im.ge->cbGETypeEx, ge::ELLIPSOID);
  ASSERT_EQ(im.element->GetGrElementType(), ge::ELLIPSOID);
  // Inp gives nullptr when the element holds a record of another type, which is how the test sees
  // that the box's data is really gone.
  EXPECT_EQ(im.element->Inp<IBarRec>(), nullptr);
  ASSERT_NE(im.element->Inp<IEldRec>(), nullptr);
  EXPECT_EQ(im.element->GetName(), GetResText(1296));
  EXPECT_EQ(std::string(im.ge->CurrentForm->objectName().toStdString()), "EldForm");
  EXPECT_EQ(im.w.model->UndoList.Count(), records + 1);
  EXPECT_EQ(im.w.Text().find("0.42"), std::string::npos);

  im.w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(im.w.Text(), withBox);
  // The element is looked up from the model again, because im.element may not be the object that
  // undo restored.
  auto* m = dynamic_cast<TQWMBSObject*>(im.w.model.get());
  TGraphicElement* back = dynamic_cast<TGraphicObject*>(m->GOList[0])->GEList[0];
  EXPECT_EQ(back->GetGrElementType(), ge::BAR);
  ASSERT_NE(back->Inp<IBarRec>(), nullptr);
  EXPECT_EQ(back->Inp<IBarRec>()->box(1), "0.42");
}

TEST_F(GraphicEditorsTest, DensityChoosesTheMaterialAndTheMaterialTheDensity) {
  Image im;
  MakeImage(im, ge::BAR);
  auto* density = Control<QDoubleSpinBox>(im, "ceDensity");
  auto* material = Control<QComboBox>(im, "cbMaterial");
  im.ge->pcGE->setCurrentWidget(im.ge->tsMaterial);
  // A density need not match a material exactly. 950 still selects item 1, whose own density is
  // 780, a difference of 170, while 579 is 201 away and falls back to item 0, the entry for no
  // known material. 5000 lies far from each of the four and gives 0 as well.
  const struct {
    std::string typed;
    int item;
  } cases[] = {{"7850", 3}, {"2650", 2}, {"950", 1}, {"5000", 0}, {"8300", 4}, {"579", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TypeNumber(density, c.typed);
    EXPECT_DOUBLE_EQ(im.element->Density, std::stod(c.typed));
    EXPECT_EQ(material->currentIndex(), c.item);
  }
  // The other direction: choosing a material writes its density. The loop starts at 1 because item
  // 0 has no density of its own, hence the shift by one in the index.
  const double densities[] = {780, 2700, 7800, 8230};
  for (int i = 1; i <= 4; ++i) {
    Pick(material, i);
    EXPECT_DOUBLE_EQ(im.element->Density, densities[i - 1]);
  }
}

TEST_F(GraphicEditorsTest, DrawingFlagsColoursAndSolidTypeReachTheElement) {
  Image im;
  MakeImage(im, ge::BAR);
  // a width typed as 0 becomes 1
  auto* width = Control<QSpinBox>(im, "seLineWidth");
  im.ge->pcGE->setCurrentWidget(im.ge->tsColors);
  // A width of 4 is set first, so that the 0 typed next is a real change and the resulting 1
  // cannot be a leftover default.
  TypeNumber(width, "4");
  EXPECT_EQ(im.element->LineWidth, 4);
  TypeNumber(width, "0");
  EXPECT_EQ(im.element->LineWidth, 1);
  // The corrected value must also appear in the control, or the form and the element would
  // disagree.
  EXPECT_EQ(width->value(), 1);

  const struct {
    const char* box;
    std::function<bool(TGraphicElement*)> flag;
  } checks[] = {{"chkHide", [](TGraphicElement* e) { return e->Hide; }},
                {"chkWired", [](TGraphicElement* e) { return e->fWired; }}};
  for (const auto& c : checks) {
    SCOPED_TRACE(c.box);
    auto* box = Control<QCheckBox>(im, c.box);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    // Only the first click is measured against the undo list. The second one checks that the flag
    // can be cleared again.
    const int records = im.w.model->UndoList.Count();
    // on the box itself: a wide check box takes clicks on its box and caption only
    const QPoint onBox(6, box->height() / 2);
    QTest::mouseClick(box, Qt::LeftButton, {}, onBox);
    EXPECT_TRUE(c.flag(im.element));
    EXPECT_EQ(im.w.model->UndoList.Count(), records + 1);
    QTest::mouseClick(box, Qt::LeftButton, {}, onBox);
    EXPECT_FALSE(c.flag(im.element));
  }

  QTest::mouseClick(Control<QRadioButton>(im, "rbBackSide"), Qt::LeftButton);
  EXPECT_EQ(im.element->fGLVisibleSide, vsBack);

  // the standard colours: diffuse and specular from the colour table
  const float table[14][3] = {{0.91f, 0.76f, 0.65f}, {0.65f, 0.50f, 0.39f}, {0.52f, 0.37f, 0.26f},
                              {0.72f, 0.45f, 0.20f}, {0.55f, 0.47f, 0.14f}, {0.90f, 0.91f, 0.98f},
                              {0.81f, 0.71f, 0.23f}, {0.85f, 0.85f, 0.10f}, {0.85f, 0.85f, 0.95f},
                              {0.82f, 0.57f, 0.46f}, {0.71f, 0.65f, 0.26f}, {1.00f, 0.11f, 0.68f},
                              {0.52f, 0.39f, 0.39f}, {0.13f, 0.37f, 0.31f}};
  // Samples the first row, one in between and the last. Item k of the box must match row k of the
  // table, so a shifted or shortened list would show at 13.
  for (int i : {0, 3, 13}) {
    Pick(Control<QComboBox>(im, "cbStdColors"), i);
    const TGLColor d = im.element->Material.Diffuse;
    EXPECT_FLOAT_EQ(d.r, table[i][0]);
    EXPECT_FLOAT_EQ(d.g, table[i][1]);
    EXPECT_FLOAT_EQ(d.b, table[i][2]);
    EXPECT_FLOAT_EQ(d.a, 1.0f);
    // The whole colour is compared, alpha included, as a standard colour sets both parts of the
    // material to the same value.
    EXPECT_EQ(im.element->Material.Specular, d);
  }

  // hollow enables the wall thickness and disables the rod section
  im.ge->pcGE->setCurrentWidget(im.ge->tsMaterial);
  // The button named rbFlat selects stCaved, the hollow type. Wall thickness has a meaning only
  // for that type, and the section only for rods, so the two boxes swap their enabled state.
  QTest::mouseClick(Control<QRadioButton>(im, "rbFlat"), Qt::LeftButton);
  EXPECT_EQ(im.element->SolidType, stCaved);
  EXPECT_TRUE(Control<QDoubleSpinBox>(im, "ceWidth")->isEnabled());
  EXPECT_FALSE(Control<QDoubleSpinBox>(im, "ceSection")->isEnabled());
  // a box is never a frame
  EXPECT_FALSE(Control<QRadioButton>(im, "rbWired")->isEnabled());
}

TEST_F(GraphicEditorsTest, EqualCylinderAnglesAreKeptApart) {
  Image im;
  MakeImage(im, ge::CYLINDER);
  auto* a1 = im.ge->CurrentForm->PanelData->findChild<QDoubleSpinBox*>("seAngle1");
  auto* a2 = im.ge->CurrentForm->PanelData->findChild<QDoubleSpinBox*>("seAngle2");
  ASSERT_NE(a1, nullptr);
  // The first angle is set before the count is taken, so the records compared below belong to the
  // second angle alone.
  TypeNumber(a1, "30");
  const int records = im.w.model->UndoList.Count();
  TypeNumber(a2, "30");
  // Keeping the angles apart is part of the same edit and must not add an undo step of its own.
  EXPECT_EQ(im.w.model->UndoList.Count(), records + 1);
  const ICylRec* c = im.element->Inp<ICylRec>();
  EXPECT_DOUBLE_EQ(c->f1, 30.0);
  // Two equal angles would leave a sector of no width. The second is therefore moved up by less
  // than 1e-9: for 30 typed twice, f1 is exactly 30 and f2 lies just above it.
  EXPECT_GT(c->f2, 30.0);
  EXPECT_LT(c->f2, 30.0 + 1e-9);
  // an open sector is hollow only
  EXPECT_EQ(im.element->SolidType, stCaved);
  EXPECT_FALSE(Control<QRadioButton>(im, "rbSolid")->isEnabled());
}

TEST_F(GraphicEditorsTest, AnUnfilledEllipseIsAFrame) {
  Image im;
  MakeImage(im, ge::ELLIPSE);
  auto* fill = im.ge->CurrentForm->PanelData->findChild<QCheckBox*>("cbFill");
  ASSERT_NE(fill, nullptr);
  // A new ellipse starts filled and hollow, so the click below clears the box and does not set it.
  ASSERT_TRUE(fill->isChecked());
  EXPECT_EQ(im.element->SolidType, stCaved);
  QTest::mouseClick(fill, Qt::LeftButton, {}, QPoint(6, fill->height() / 2));
  EXPECT_EQ(im.element->Inp<IEllRec>()->fill, 0);
  // Without a filling only the outline is left, so the type switches by itself and the choice of
  // buttons turns round: frame allowed, hollow not.
  EXPECT_EQ(im.element->SolidType, stWired);
  EXPECT_TRUE(Control<QRadioButton>(im, "rbWired")->isEnabled());
  EXPECT_FALSE(Control<QRadioButton>(im, "rbFlat")->isEnabled());
}

TEST_F(GraphicEditorsTest, SpringAllowsOnlyTheFrameType) {
  Image im;
  MakeImage(im, ge::SPRING);
  // The type is already the frame when the kind is chosen, with no click on the material page.
  EXPECT_EQ(im.element->SolidType, stWired);
  EXPECT_FALSE(Control<QRadioButton>(im, "rbSolid")->isEnabled());
  EXPECT_TRUE(Control<QRadioButton>(im, "rbWired")->isEnabled());
}


TEST_F(GraphicEditorsTest, ACylindersClosingStyleClosesASectorAndAllowsASolid) {
  Image im;
  MakeImage(im, ge::CYLINDER);
  // Moving the second angle to 90 turns the full cylinder into an open sector, the state in which
  // a closing style makes a difference.
  TypeNumber(im.ge->CurrentForm->PanelData->findChild<QDoubleSpinBox*>("seAngle2"), "90");
  // an open quarter is hollow only
  EXPECT_EQ(im.element->SolidType, stCaved);
  EXPECT_FALSE(Control<QRadioButton>(im, "rbSolid")->isEnabled());
  auto* closing = im.ge->CurrentForm->PanelData->findChild<QComboBox*>("cbClosingStyle");
  ASSERT_NE(closing, nullptr);
  ASSERT_EQ(closing->count(), 3);
  EXPECT_EQ(closing->currentIndex(), 0);
  // choice, closing in the record, the saved word, a solid allowed
  const struct {
    int item;
    TCylinderClosingStyle style;
    const char* saved;
    bool solid;
  } cases[] = {{1, ccsSector, "closing=Sector;", true},
               {2, ccsSegment, "closing=Segment;", true},
               {0, ccsNone, nullptr, false}};
  // The order 1, 2, 0 matters. The box starts at 0, so each pick is a real change and adds one
  // record, and the last pick leaves the segment as the state that undo returns to.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    const int records = im.w.model->UndoList.Count();
    Pick(closing, c.item);
    EXPECT_EQ(im.element->Inp<ICylRec>()->Closing, c.style);
    EXPECT_EQ(closing->currentIndex(), c.item);
    EXPECT_EQ(Control<QRadioButton>(im, "rbSolid")->isEnabled(), c.solid);
    const std::string text = im.w.Text();
    // The default style is left out of the saved text altogether, so for it the test looks for the
    // absence of the keyword and not for another word.
    if (c.saved)
      EXPECT_NE(text.find(c.saved), std::string::npos) << text;
    else
      EXPECT_EQ(text.find("closing="), std::string::npos) << text;
    EXPECT_EQ(im.w.model->UndoList.Count(), records + 1);
  }
  // undo brings the segment back
  im.w.wizard->MakeUnDo(1, true);
  auto* again = dynamic_cast<TGraphicObject*>(dynamic_cast<TQWMBSObject*>(im.w.model.get())->GOList[0]);
  EXPECT_EQ(again->GEList[0]->Inp<ICylRec>()->Closing, ccsSegment);
}

TEST_F(GraphicEditorsTest, AFunctionSurfaceTakesAFunctionNameAndRefusesOtherTexts) {
  Image im;
  MakeImage(im, ge::ZPARAMETRICAL);
  auto* name = im.ge->CurrentForm->PanelData->findChild<QLineEdit*>("edIdentifier");
  ASSERT_NE(name, nullptr);
  const int records = im.w.model->UndoList.Count();
  OpenWizard::TypeInto(name, "road_height");
  EXPECT_EQ(im.element->Inp<IZParRec>()->FunctionName, "road_height");
  EXPECT_NE(im.w.Text().find("functionname=road_height;"), std::string::npos) << im.w.Text();
  EXPECT_EQ(im.w.model->UndoList.Count(), records + 1);
  // not a name: the message names the text, nothing changes
  for (const char* bad : {"2road", "road height", "sin("}) {
    SCOPED_TRACE(bad);
    // Cleared for each case, so the last line checked below is the message about this text and not
    // about the one before.
    log.lines.clear();
    const std::string before = im.w.Text();
    OpenWizard::TypeInto(name, bad);
    EXPECT_EQ(im.element->Inp<IZParRec>()->FunctionName, "road_height");
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), FormatOneString(GetResText(212), bad));
    EXPECT_EQ(im.w.Text(), before);
  }
}

TEST_F(GraphicEditorsTest, AParametricSurfacesClosingGroupClosesItAndFollowsTheGrid) {
  Image im;
  MakeImage(im, ge::PARAMETRICAL);
  auto* form = dynamic_cast<TGeKindForm*>(im.ge->CurrentForm);
  ASSERT_NE(form, nullptr);
  ASSERT_NE(form->gbClosing, nullptr);
  // The record is held for the whole test, which works because nothing here changes the kind or
  // undoes a step.
  IParRec* r = im.element->Inp<IParRec>();
  ASSERT_GE(r->np1, 2);
  ASSERT_GE(r->np2, 2);
  // isVisibleTo asks whether the group would show if its panel did, so the answer depends on the
  // group's own state and not on which page is in front.
  EXPECT_TRUE(form->gbClosing->isVisibleTo(form->PanelData));
  EXPECT_FALSE(form->cbClosed->isChecked());
  // an open surface is hollow only
  EXPECT_EQ(im.element->SolidType, stCaved);
  EXPECT_FALSE(Control<QRadioButton>(im, "rbSolid")->isEnabled());

  // one lid, then "closed" sets all three in one step
  QTest::mouseClick(form->cbShowLid1, Qt::LeftButton, {}, QPoint(6, form->cbShowLid1->height() / 2));
  EXPECT_TRUE(r->ShowLid1);
  EXPECT_FALSE(r->ShowLid2);
  EXPECT_FALSE(form->cbClosed->isChecked());
  // One click changes three flags, and they must come back together with one undo, so the count
  // may rise by one only.
  int records = im.w.model->UndoList.Count();
  QTest::mouseClick(form->cbClosed, Qt::LeftButton, {}, QPoint(6, form->cbClosed->height() / 2));
  EXPECT_TRUE(r->ShowLid1 && r->ShowLid2 && r->ShowBottom);
  EXPECT_TRUE(form->cbShowLid2->isChecked());
  EXPECT_TRUE(form->cbShowBottom->isChecked());
  EXPECT_EQ(im.w.model->UndoList.Count(), records + 1);
  // With both lids and the bottom the surface encloses a volume, so the solid type becomes
  // available.
  EXPECT_TRUE(Control<QRadioButton>(im, "rbSolid")->isEnabled());
  const std::string closed = im.w.Text();
  // clearing "closed" opens all three
  QTest::mouseClick(form->cbClosed, Qt::LeftButton, {}, QPoint(6, form->cbClosed->height() / 2));
  // None of the three may stay set. The lid ticked by hand earlier is cleared too, since the box
  // does not remember the state before it was ticked.
  EXPECT_FALSE(r->ShowLid1 || r->ShowLid2 || r->ShowBottom);
  EXPECT_NE(im.w.Text(), closed);

  // the lids at p2 = const
  records = im.w.model->UndoList.Count();
  auto* p2 = form->gbClosing->findChild<QRadioButton*>("rbLidsP2");
  ASSERT_NE(p2, nullptr);
  QTest::mouseClick(p2, Qt::LeftButton, {}, QPoint(6, p2->height() / 2));
  EXPECT_TRUE(r->LidsAreP2const);
  EXPECT_EQ(im.w.model->UndoList.Count(), records + 1);

  // a single row has no ends to close; two rows and columns have
  TypeNumber(form->PanelData->findChild<QSpinBox*>("seNP1"), "1");
  EXPECT_EQ(r->np1, 1);
  // With np1 = 1 there is only one row of points, so the group disappears. It comes back at 2 by
  // 2, the smallest grid that can be closed.
  EXPECT_FALSE(form->gbClosing->isVisibleTo(form->PanelData));
  TypeNumber(form->PanelData->findChild<QSpinBox*>("seNP1"), "2");
  TypeNumber(form->PanelData->findChild<QSpinBox*>("seNP2"), "2");
  EXPECT_TRUE(form->gbClosing->isVisibleTo(form->PanelData));
}

// ---- colours, assign-to-all, positions ----

TEST_F(GraphicEditorsTest, AColourChosenInTheDialogBecomesTheMaterialsColour) {
  const struct {
    const char* panel;
    // A pointer to member lets one loop body read and compare any of the four colours of the
    // material.
    TGLColor TMaterial::*color;
  } cases[] = {{"PanelDiffuse", &TMaterial::Diffuse}, {"PanelSpecular", &TMaterial::Specular},
               {"PanelEmissive", &TMaterial::Emission}, {"PanelAmbient", &TMaterial::Ambient}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.panel);
    // Each case ends with an undo, so each starts from a new image and not from pointers the last
    // one left behind.
    Image im;
    MakeImage(im, ge::BAR);
    im.ge->pcGE->setCurrentWidget(im.ge->tsColors);
    auto* panel = Control<QToolButton>(im, c.panel);
    ASSERT_NE(panel, nullptr);
    const TGLColor old = im.element->Material.*c.color;
    // cancelled: nothing changes
    const int records = im.w.model->UndoList.Count();
    // The reaction is registered before the click, because the click does not return until the
    // modal dialog is closed.
    OnNextModal([](QWidget* d) { static_cast<QDialog*>(d)->reject(); });
    QTest::mouseClick(panel, Qt::LeftButton);
    EXPECT_EQ(im.element->Material.*c.color, old);
    EXPECT_EQ(im.w.model->UndoList.Count(), records);
    // confirmed: the colour, as a GL colour of the same alpha, in one step
    OnNextModal([](QWidget* d) {
      // This runs inside the dialog's own event loop. The colour is set on the dialog and then
      // accepted, as if the user had picked it and pressed OK.
      auto* dialog = qobject_cast<QColorDialog*>(d);
      ASSERT_NE(dialog, nullptr);
      dialog->setCurrentColor(QColor(51, 102, 255));
      dialog->accept();
    });
    QTest::mouseClick(panel, Qt::LeftButton);
    const TGLColor now = im.element->Material.*c.color;
    // The channels are scaled from 0..255 to 0..1: 51 gives 0.2, 102 gives 0.4 and 255 gives 1.
    EXPECT_FLOAT_EQ(now.r, 51 / 255.0f);
    EXPECT_FLOAT_EQ(now.g, 102 / 255.0f);
    EXPECT_FLOAT_EQ(now.b, 1.0f);
    // The new colour does not touch the alpha, so the transparency of the material survives.
    EXPECT_FLOAT_EQ(now.a, old.a);
    EXPECT_EQ(im.w.model->UndoList.Count(), records + 1);
    im.w.wizard->MakeUnDo(1, true);
    auto* m = dynamic_cast<TQWMBSObject*>(im.w.model.get());
    EXPECT_EQ(dynamic_cast<TGraphicObject*>(m->GOList[0])->GEList[0]->Material.*c.color, old);
  }
}

TEST_F(GraphicEditorsTest, AssignToAllGivesEveryElementTheColourOrShininess) {
  Image im;
  MakeImage(im, ge::BAR);
  QTest::mouseClick(im.ge->btnAdd, Qt::LeftButton);
  // The added element becomes the current one, so this pick gives a kind to the second element and
  // leaves the bar as it is.
  Pick(im.ge->cbGETypeEx, ge::ELLIPSOID);
  ASSERT_EQ(im.object->GEList.Count(), 2);
  im.ge->pcGE->setCurrentWidget(im.ge->tsColors);
  QApplication::processEvents();
  // a right click on a colour panel offers the command
  auto* panel = Control<QToolButton>(im, "PanelSpecular");
  // The command takes its colour from this dialog object, so the colour is placed there directly
  // and no dialog is opened.
  im.ge->ColorDialogCAC->setCurrentColor(QColor(255, 0, 0));
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(4, 4), panel->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(panel, &menu);
  // The right click records which property the menu is for: 2 for the specular panel here, 5 for
  // the shininess below. The one menu command serves both.
  EXPECT_EQ(im.ge->AssignTag, 2);
  const int records = im.w.model->UndoList.Count();
  im.ge->puAssignToAll->actions()[0]->trigger();
  // Triggering the action from code does not close the popup, so it is closed by hand and cannot
  // catch later mouse events.
  im.ge->puAssignToAll->close();
  for (int i = 0; i < 2; ++i) {
    const TGLColor& c = im.object->GEList[i]->Material.Specular;
    EXPECT_FLOAT_EQ(c.r, 1.0f) << i;
    EXPECT_FLOAT_EQ(c.g, 0.0f) << i;
    EXPECT_FLOAT_EQ(c.b, 0.0f) << i;
  }
  // Two elements changed, but one command was given, so one undo must take both back.
  EXPECT_EQ(im.w.model->UndoList.Count(), records + 1);
  // the shininess through the same menu
  TypeNumber(im.ge->ScrollBarShininess, "77");
  QContextMenuEvent menu2(QContextMenuEvent::Mouse, QPoint(4, 4), im.ge->ScrollBarShininess->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(im.ge->ScrollBarShininess, &menu2);
  EXPECT_EQ(im.ge->AssignTag, 5);
  im.ge->puAssignToAll->actions()[0]->trigger();
  im.ge->puAssignToAll->close();
  // The number was typed for one element only. Finding 77 in both shows that the command copied
  // it.
  EXPECT_EQ(im.object->GEList[0]->Material.Shininess, 77);
  EXPECT_EQ(im.object->GEList[1]->Material.Shininess, 77);
}

TEST_F(GraphicEditorsTest, TheWholeImageTakesTheShownMaterial) {
  Image im;
  MakeImage(im, ge::BAR);
  QTest::mouseClick(im.ge->btnAdd, Qt::LeftButton);
  Pick(im.ge->cbGETypeEx, ge::CYLINDER);
  TGraphicElement* cyl = im.object->GEList[1];
  im.ge->pcGE->setCurrentWidget(im.ge->tsColors);
  OnNextModal([](QWidget* d) {
    auto* dialog = qobject_cast<QColorDialog*>(d);
    ASSERT_NE(dialog, nullptr);
    dialog->setCurrentColor(QColor(0, 128, 0));
    dialog->accept();
  });
  QTest::mouseClick(Control<QToolButton>(im, "PanelDiffuse"), Qt::LeftButton);
  // the first element is shown again, then the whole image takes the cylinder's material
  QTest::mouseClick(Control<QToolButton>(im, "btnAssignColorToAll"), Qt::LeftButton);
  for (int i = 0; i < 2; ++i) {
    const TGLColor& c = im.object->GEList[i]->Material.Diffuse;
    // 128 of 255 is about 0.502. A tolerance is used because the channels are stored as floats and
    // the expected value is a double.
    EXPECT_NEAR(c.g, 128 / 255.0, 1e-6) << i;
    EXPECT_NEAR(c.r, 0.0, 1e-6) << i;
  }
  EXPECT_EQ(cyl->Material.Shininess, im.object->GEList[0]->Material.Shininess);
}

TEST_F(GraphicEditorsTest, PositionsOfAnElementAndOfAnImageAreTypedOnTheirPages) {
  Image im;
  MakeImage(im, ge::BAR);
  // the element's position page
  im.ge->pcGE->setCurrentWidget(im.ge->tsPosition);
  QApplication::processEvents();
  int records = im.w.model->UndoList.Count();
  // The position keeps both forms: ro1 gives the typed text, counted from 1 for x, and GetPosition
  // the evaluated number. With lc = 0.2 in this model, lc/2 gives 0.1.
  OpenWizard::TypeInto(im.ge->PositionForm->edTranslX, "lc/2");
  EXPECT_EQ(im.element->ElementPosition->ro1(1), "lc/2");
  EXPECT_NEAR(im.element->ElementPosition->GetPosition().x, 0.1, 1e-12);
  EXPECT_EQ(im.w.model->UndoList.Count(), records + 1);
  EXPECT_NE(im.w.Text().find("lc/2"), std::string::npos);
  // the mesh follows the new place: its box centre moved by 0.1
  double x0, y0, z0, x1, y1, z1;
  // The extents come from the generated mesh, so this fails if the position is stored but the mesh
  // is not rebuilt. The box was centred on zero, so its centre now equals the shift.
  ASSERT_TRUE(im.element->GetGabarites(x0, y0, z0, x1, y1, z1));
  EXPECT_NEAR((x0 + x1) / 2, 0.1, 1e-9);
  // a refused text keeps the old one
  OpenWizard::TypeInto(im.ge->PositionForm->edTranslY, "lc*");
  EXPECT_NE(im.element->ElementPosition->ro1(2), "lc*");
  // the image's position page
  auto* pages = im.go->pcGO;
  pages->setCurrentWidget(im.go->TabSheet2);
  QApplication::processEvents();
  // Counted again, since the element's edits above have added their own records to the same list.
  records = im.w.model->UndoList.Count();
  OpenWizard::TypeInto(im.go->PositionForm->edTranslZ, "0.25");
  EXPECT_EQ(im.object->sPosition->ro1(3), "0.25");
  EXPECT_EQ(im.w.model->UndoList.Count(), records + 1);
  im.w.wizard->MakeUnDo(1, true);
  auto* m = dynamic_cast<TQWMBSObject*>(im.w.model.get());
  // Undo acts on the image found in the model now, so it is fetched from the list. The old text is
  // not spelled out, only that the typed one is gone.
  EXPECT_NE(dynamic_cast<TGraphicObject*>(m->GOList[0])->sPosition->ro1(3), "0.25");
  // an image that is no Z-surface has no normals page
  EXPECT_FALSE(im.ge->pcGE->isTabVisible(im.ge->pcGE->indexOf(im.ge->tsExternalNormal)));
}


TEST_F(GraphicEditorsTest, AStandardTorusBringsItsIdentifiersWithTheirPresets) {
  Image im;
  MakeImage(im, ge::PARAMETRICAL);
  auto* f = dynamic_cast<TGeKindForm*>(im.ge->CurrentForm);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->cbStandardGO, nullptr);
  ASSERT_EQ(f->cbStandardGO->count(), StandardSurfaceCount);
  // The name must be unknown beforehand. Otherwise there would be nothing to ask for and the
  // dialog handler below would not be put to use.
  ASSERT_EQ(im.w.model->IdentifierList->FindByName("rmintorus"), nullptr);
  std::vector<std::string> asked;
  OnNextModal([&asked](QWidget* d) {
    auto* dialog = qobject_cast<TNewSymbolsFrm*>(d);
    ASSERT_NE(dialog, nullptr);
    // Collects the names in the first column. Cells without an item are skipped, because the grid
    // returns a null pointer for them.
    for (int r = 0; r < dialog->StringGrid->rowCount(); ++r)
      if (dialog->StringGrid->item(r, 0)) asked.push_back(dialog->StringGrid->item(r, 0)->text().toStdString());
    dialog->accept();
  });
  log.lines.clear();
  const int records = im.w.model->UndoList.Count();
  // Setting the index from code does not emit activated, which Qt sends only for a choice by the
  // user, so the signal the form waits for is emitted by hand.
  f->cbStandardGO->setCurrentIndex(3);
  emit f->cbStandardGO->activated(3);
  QApplication::processEvents();
  auto* r = im.element->Inp<IParRec>();
  // p1 runs round the tube and p2 round the axis. With the presets 0.5 and 0.2, p1 = 0 and p2 = 0
  // give x = 0.7, the outer edge, and p1 at half a turn gives 0.3, the inner one.
  EXPECT_EQ(r->r(1), "(rmaxtorus+rmintorus*cos(p1))*cos(p2)");
  EXPECT_EQ(r->r(3), "rmintorus*sin(p1)");
  EXPECT_DOUBLE_EQ(r->p1max, 6.283185307179586);
  EXPECT_EQ(r->np1, 15);
  EXPECT_EQ(r->np2, 25);
  // the message lists both names, the dialog asks for them, and they keep the presets
  ASSERT_FALSE(log.lines.empty());
  const std::string& m = log.lines.front();
  EXPECT_NE(m.find("rmaxtorus"), std::string::npos) << m;
  EXPECT_NE(m.find("rmintorus"), std::string::npos) << m;
  EXPECT_NE(std::find(asked.begin(), asked.end(), "rmintorus"), asked.end());
  TIdentifier* rmin = im.w.model->IdentifierList->FindByName("rmintorus");
  TIdentifier* rmax = im.w.model->IdentifierList->FindByName("rmaxtorus");
  ASSERT_NE(rmin, nullptr);
  ASSERT_NE(rmax, nullptr);
  EXPECT_DOUBLE_EQ(rmin->GetValue(), 0.2);
  EXPECT_DOUBLE_EQ(rmax->GetValue(), 0.5);
  EXPECT_EQ(rmin->comment, GetResText(625));
  // At least one record: creating the identifiers may add steps beside the change of the surface.
  EXPECT_GE(im.w.model->UndoList.Count(), records + 1);
  // the torus is drawn: a mesh of its points
  ASSERT_NE(im.element->datelem, nullptr);
  EXPECT_GT(im.element->datelem->npnt, 0);
  // the edits show the new record
  EXPECT_EQ(f->PanelData->findChild<QLineEdit*>("edX")->text().toStdString(), r->r(1));
}

TEST_F(GraphicEditorsTest, StandardSurfacesAreCompleteRecords) {
  // the plane has no z; the two wheels are closed at both ends; the others open
  for (int32_t i = 0; i < StandardSurfaceCount; ++i) {
    SCOPED_TRACE(i);
    const IParRec r = StandardSurface(i);
    EXPECT_FALSE(r.r(1).empty());
    EXPECT_FALSE(r.r(2).empty());
    // True for index 0 alone: an empty z is allowed for the plane and an omission anywhere else.
    EXPECT_EQ(r.r(3).empty(), i == 0);
    EXPECT_LT(r.p1min, r.p1max);
    EXPECT_LT(r.p2min, r.p2max);
    // A mesh needs at least two points in each direction to have a face between them.
    EXPECT_GE(r.np1, 2);
    EXPECT_GE(r.np2, 2);
    const bool closed = i >= 10;
    EXPECT_EQ(r.LidsAreP2const, closed);
    // From index 10 on all three flags must be set. Below that it is enough that they are not all
    // set, so an open surface may still have one lid.
    EXPECT_EQ(r.ShowLid1 && r.ShowLid2 && r.ShowBottom, closed);
    EXPECT_EQ(r.r(1).find(' '), std::string::npos);
  }
  double v = 0;
  int32_t comment = 0;
  // Found names return true and fill both outputs: the preset value and the number of the resource
  // text used as the identifier's comment. An identifier such as lc, which belongs to the model
  // and not to a standard surface, returns false.
  EXPECT_TRUE(StandardSurfacePreset("MDEG", v, comment));
  EXPECT_DOUBLE_EQ(v, 3.5);
  EXPECT_EQ(comment, 610);
  EXPECT_FALSE(StandardSurfacePreset("lc", v, comment));
}


TEST_F(GraphicEditorsTest, AnImageFileSavedAndOpenedAddsItsElementsAfterTheImagesOwn) {
  Image im;
  MakeImage(im, ge::BAR);
  OpenWizard::TypeInto(im.ge->CurrentForm->PanelData->findChild<QLineEdit*>("edA"), "0.42");
  std::string chosen;
  // One handler plays both dialogs and tells them apart by chosen. While it is empty the call is
  // the save, and a path is built in the test's own folder from the suggested name. The second
  // call returns the same path, so the file just written is the one opened.
  foundation::Services().FileDialog = [&](const TFileDialogRequest& r, std::string& path) {
    EXPECT_EQ(r.IsOpen, !chosen.empty());  // saved first, then opened
    if (chosen.empty()) chosen = im.w.dir.path + "/" + r.FileName + ".qwi";
    path = chosen;
    return true;
  };
  // The button's handler is called directly, and the file dialog service answers in place of a
  // real dialog.
  im.go->btnSaveClick();
  ASSERT_FALSE(chosen.empty());
  EXPECT_NE(chosen.find("UserGO"), std::string::npos);
  ASSERT_TRUE(std::filesystem::exists(chosen));
  // a second image with a cylinder opens the file: cylinder first, then the box read
  QTest::mouseClick(im.go->btnAdd, Qt::LeftButton);
  auto* m = dynamic_cast<TQWMBSObject*>(im.w.model.get());
  ASSERT_EQ(m->GOList.Count(), 2);
  auto* second = dynamic_cast<TGraphicObject*>(m->GOList[1]);
  QTest::mouseClick(im.go->GrEForm->btnAdd, Qt::LeftButton);
  Pick(im.go->GrEForm->cbGETypeEx, ge::CYLINDER);
  ASSERT_EQ(second->GEList.Count(), 1);
  const int records = im.w.model->UndoList.Count();
  im.go->btnOpenClick();
  // The handler refers to local variables of this test, and TearDown resets only the message box,
  // so it is removed here.
  foundation::Services().FileDialog = nullptr;
  ASSERT_EQ(second->GEList.Count(), 2);
  EXPECT_EQ(second->GEList[0]->GetGrElementType(), ge::CYLINDER);
  EXPECT_EQ(second->GEList[1]->GetGrElementType(), ge::BAR);
  EXPECT_EQ(second->GEList[1]->Inp<IBarRec>()->box(1), "0.42");
  // However many elements the file holds, opening it counts as one step.
  EXPECT_EQ(im.w.model->UndoList.Count(), records + 1);
  // The form's own list must follow the image's list, or the elements read could not be selected.
  EXPECT_EQ(im.go->GrEForm->FDataList.Count(), 2);
}

TEST_F(GraphicEditorsTest, AnImportedSurfacesPositionMovesEveryImportedSurface) {
  Image im;
  MakeImage(im, ge::BAR);
  im.ge->SetGEType(ge::ASC);
  auto* r = im.element->Inp<IASCRec>();
  // The smallest mesh possible, one triangle. Faces number their points from 1, so 1, 2, 3 are the
  // three entries of Points, and the two counts are kept equal to the sizes of the lists.
  r->Points = {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}};
  r->PointCount = 3;
  r->Faces = {Vec3Integer{{1, 2, 3}}};
  r->FaceCount = 1;
  im.element->ElementPosition->SetPosition({0.1, -0.2, 0.3});
  // The record was filled behind the form's back, so the form is handed the element again before
  // its controls are used.
  im.ge->ReplaceCurrentData(im.element);
  im.ge->pcGE->setCurrentWidget(im.ge->tsPosition);
  QApplication::processEvents();
  ASSERT_TRUE(im.ge->btnApplyToAllASC->isVisible());
  QTest::mouseClick(im.ge->btnApplyToAllASC, Qt::LeftButton);
  // Read again after the click, as the command may have replaced the record.
  r = im.element->Inp<IASCRec>();
  // The shift is added to the points themselves: x = 1.0 + 0.1 = 1.1, y = 0.0 - 0.2 = -0.2 and,
  // for the third point, z = 0.0 + 0.3 = 0.3.
  EXPECT_NEAR(r->Points[1].x, 1.1, 1e-12);
  EXPECT_NEAR(r->Points[1].y, -0.2, 1e-12);
  EXPECT_NEAR(r->Points[2].z, 0.3, 1e-12);
  const TVector3 p = im.element->ElementPosition->GetPosition();
  // The position returns to exactly zero once the points carry the shift. If it stayed, the
  // surface would be moved twice.
  EXPECT_EQ(p.x, 0.0);
  EXPECT_EQ(p.y, 0.0);
  EXPECT_EQ(p.z, 0.0);
  // other kinds have no such button
  QTest::mouseClick(im.ge->btnAdd, Qt::LeftButton);
  Pick(im.ge->cbGETypeEx, ge::BAR);
  EXPECT_FALSE(im.ge->btnApplyToAllASC->isVisible());
}

}  // namespace
}  // namespace qw::test
