// The larger kind editors of image elements in the model wizard: the
// polygon's vertex grid and face list, the included image, the profiled
// element and the imported surface, each driven through its real controls;
// values reach the element record and the saved model text, and undo brings
// the old state back.
#include <QGroupBox>
#include <QLabel>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QPushButton>
#include <QToolButton>
#include <QGroupBox>
#include <QLabel>

#include <cmath>
#include <numbers>

#include "foundation/services.h"
#include "foundation/contours/continuum_list.h"
#include "foundation/contours/contour.h"
#include "foundation/forms/qw_edit.h"
#include "graphics/graphic_object.h"
#include "results/forms/curve_editor.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "input/forms/graphic_editors.h"
#include "input/forms/graphic_kind_forms.h"
#include "model/bodies/points.h"
#include "model/mbs_object.h"
#include "tests/input_forms/wizard_fixture.h"
#include "foundation/forms/qw_edit.h"

namespace qw::test::kind_forms {
namespace {

::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new InputFormsEnvironment);

// Chooses row k, counted from zero, by clicking it in the opened popup, so the combo box reacts as
// it does to a user's choice and not to a programmatic index change. A failed ASSERT here returns
// from this helper alone; the calling test carries on.
void Pick(QComboBox* combo, int k) {
  ASSERT_NE(combo, nullptr);
  combo->showPopup();
  QAbstractItemView* view = combo->view();
  // The popup has to be laid out before its row rectangles can be asked for.
  QApplication::processEvents();
  const QRect r = view->visualRect(view->model()->index(k, 0));
  // A row the model does not have gives an invalid index and an empty rectangle, so a wrong k
  // stops here instead of clicking at a meaningless point.
  ASSERT_FALSE(r.isEmpty());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
  QApplication::processEvents();
}

// Clears the field and sends the text key by key, so it passes through the spin box's own input
// checks; the closing Return makes the box take the text as its value.
void TypeNumber(QAbstractSpinBox* spin, const std::string& text) {
  QTest::mouseClick(spin, Qt::LeftButton);
  spin->selectAll();
  QTest::keyClick(spin, Qt::Key_Delete);
  QTest::keyClicks(spin, QString::fromStdString(text));
  QTest::keyClick(spin, Qt::Key_Return);
  QApplication::processEvents();
}

// a grid cell typed as a person does
void TypeCell(QTableWidget* grid, int row, int col, const std::string& text) {
  // The cell must already hold an item, since item() gives null for an empty cell and there would
  // be nothing to edit.
  grid->setCurrentCell(row, col);
  grid->editItem(grid->item(row, col));
  // The in-place editor is a child of the viewport that has just been given the focus, which is
  // how it is found without knowing its class.
  QWidget* editor = grid->viewport()->focusWidget();
  ASSERT_NE(editor, nullptr);
  // With the old text selected, the first key typed replaces it; otherwise the new text would be
  // added to the old.
  if (auto* le = qobject_cast<QLineEdit*>(editor)) le->selectAll();
  QTest::keyClicks(editor, QString::fromStdString(text));
  QTest::keyClick(editor, Qt::Key_Return);
  // Qt's item delegate commits the editor through a queued call after Return, so the cell gets its
  // new text when the events are processed here.
  QApplication::processEvents();
}

// a face caption typed into the list's in-place editor
void TypeCaption(QListWidget* list, int row, const std::string& text) {
  // Same route as for a grid cell: open the in-place editor, replace its text, commit with Return.
  // The item must be editable, or no editor takes the focus and the second ASSERT fails.
  QListWidgetItem* it = list->item(row);
  ASSERT_NE(it, nullptr);
  list->setCurrentItem(it);
  list->editItem(it);
  QWidget* editor = list->viewport()->focusWidget();
  ASSERT_NE(editor, nullptr);
  if (auto* le = qobject_cast<QLineEdit*>(editor)) le->selectAll();
  QTest::keyClicks(editor, QString::fromStdString(text));
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
}

// Returns a copy of the vertex numbers of face k, counted from zero. A face that does not exist
// gives an empty list, so a comparison fails with a readable message instead of reading past the
// end.
std::vector<int32_t> FaceNumbers(const IPolyRec* r, size_t k) {
  return k < r->Faces.size() ? r->Faces[k].Indices : std::vector<int32_t>{};
}

// Fixture that answers message boxes by itself and opens a wizard with a new image element of a
// given kind. A test typically calls AddImage, fetches the kind's editor with Form, drives its
// controls, then compares the record, the saved text and the undo count.
class GraphicKindFormsTest : public ::testing::Test {
 protected:
  GuiLogCapture log;
  void SetUp() override {
    // Message requests are recorded and answered with yes, so a refused input leaves its text in
    // the log and no box waits for a person.
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      log.lines.push_back(r.Msg);
      return mrYes;
    };
  }
  // The handler captures this fixture, so it must be removed before the fixture is destroyed.
  void TearDown() override { foundation::Services().MessageBox = nullptr; }

  // Bundles the open wizard with plain pointers to the forms and objects reached through it. The
  // pointers own nothing and are of use only while w lives.
  struct Image {
    OpenWizard w{"FourBar"};
    TGOForm* go = nullptr;
    TGrEForm* ge = nullptr;
    TGraphicObject* object = nullptr;
    TGraphicElement* element = nullptr;
    TQWMBSObject* model() const { return dynamic_cast<TQWMBSObject*>(w.model.get()); }
  };
  // a new image (the Index-th of the model) with one new element of Kind
  static void AddImage(Image& im, int kind, int index = 0) {
    // The category is clicked for the first image; a later call relies on the image form still
    // being the active one.
    if (index == 0) im.w.Click(im.w.Category(2));
    im.go = dynamic_cast<TGOForm*>(im.w.wizard->ActiveForm());
    ASSERT_NE(im.go, nullptr);
    QTest::mouseClick(im.go->btnAdd, Qt::LeftButton);
    QApplication::processEvents();
    // Holds only if index equals the number of images present before the click: index 0 expects
    // one image afterwards, index 1 expects two.
    ASSERT_EQ(im.model()->GOList.Count(), index + 1);
    im.object = dynamic_cast<TGraphicObject*>(im.model()->GOList[index]);
    im.ge = im.go->GrEForm;
    ASSERT_NE(im.ge, nullptr);
    QTest::mouseClick(im.ge->btnAdd, Qt::LeftButton);
    // The new element is taken from the end of the list before its kind is chosen; the same
    // pointer is read again after the change of kind.
    im.element = im.object->GEList[im.object->GEList.Count() - 1];
    Pick(im.ge->cbGETypeEx, kind);
    // kind serves both as the row of the kind box and as the expected type number, so this also
    // proves that the two numberings agree for it.
    ASSERT_EQ(im.element->GetGrElementType(), kind);
  }
  template <class T>
  static T* Form(const Image& im) {
    // Gives null when the current editor belongs to another kind. Call it after the kind has been
    // picked, because the current form is read at the time of the call.
    return dynamic_cast<T*>(im.ge->CurrentForm);
  }
};

// Checks the text functions behind the face list directly, without opening a wizard.
TEST_F(GraphicKindFormsTest, CommaListsAndFaceCaptions) {
  EXPECT_TRUE(SplitCommaList("").empty());
  // Splitting keeps blanks and empty pieces; removing them is left to the caption cleaning below.
  // An empty text, in contrast, gives no piece at all.
  EXPECT_EQ(SplitCommaList("1, 2,,3"), (std::vector<std::string>{"1", " 2", "", "3"}));
  EXPECT_EQ(JoinCommaList({"3", "2", "1"}), "3,2,1");
  // Numbers from 1 up to the vertex count are kept. With 5 vertices "1,a,9" loses the letter and
  // the 9, and with 3 vertices "0,2,-1" keeps just the 2. Blanks around a number vanish without
  // being reported as dropped, while "2.5" is refused as a whole and not rounded.
  const struct {
    std::string caption;
    int32_t vertices;
    std::string cleaned;
    bool dropped;
  } clean[] = {
      {"1,a,9", 5, "1", true}, {"1,2,3", 3, "1,2,3", false}, {"0,2,-1", 3, "2", true},
      {" 2 ,3", 3, "2,3", false}, {"", 3, "", false}, {"2.5,1", 3, "1", true},
  };
  for (const auto& c : clean) {
    bool dropped = false;
    EXPECT_EQ(CleanFaceCaption(c.caption, c.vertices, dropped), c.cleaned) << c.caption;
    EXPECT_EQ(dropped, c.dropped) << c.caption;
  }
  // Deleting a vertex removes its number and lowers the greater ones by one: without vertex 4,
  // "4,5,6" loses the 4, and 5 and 6 become 4 and 5. Smaller numbers stay, and a caption may end
  // up empty.
  const struct {
    std::string caption;
    int32_t deleted;
    std::string after;
  } del[] = {{"1,3,5", 3, "1,4"}, {"1,2", 5, "1,2"}, {"4,5,6", 4, "4,5"}, {"3", 3, ""}};
  for (const auto& c : del) EXPECT_EQ(FaceCaptionWithoutVertex(c.caption, c.deleted), c.after) << c.caption;
}

// Builds a rectangle with sides lc and 0.1 through the grid and the face list, then follows it
// into the record, the saved text, an object read back from that text, and the mesh.
TEST_F(GraphicKindFormsTest, PolygonVerticesAndFacesTypedReachTheRecordAndTheText) {
  Image im;
  AddImage(im, ge::POLYGON);
  auto* f = Form<TPolyForm>(im);
  ASSERT_NE(f, nullptr);
  auto* r = im.element->Inp<IPolyRec>();
  // a new polygon has no vertex: the grid is hidden, the panel says so
  EXPECT_TRUE(f->StringGrid->isHidden());
  EXPECT_FALSE(f->NoVertices->isHidden());
  // The coordinates are expressions, not numbers: the name lc must come back as typed and not as
  // its value.
  const char* xyz[4][3] = {{"0", "0", "0"}, {"lc", "0", "0"}, {"lc", "0.1", "0"}, {"0", "0.1", "0"}};
  for (int i = 0; i < 4; ++i) {
    // Counted anew before each click, because the cells typed for the previous vertex may have
    // added undo records of their own.
    const int records = im.w.model->UndoList.Count();
    QTest::mouseClick(f->btnAdd, Qt::LeftButton);
    ASSERT_EQ(r->Points.Count(), i + 1);
    EXPECT_EQ(r->PointCount, i + 1);
    EXPECT_EQ(im.w.model->UndoList.Count(), records + 1);
    // Coordinates sit in grid columns 1 to 3, the same numbers that GetCoordExpression takes;
    // column 0 holds the vertex number.
    for (int c = 1; c <= 3; ++c) {
      if (std::string(xyz[i][c - 1]).empty()) continue;
      TypeCell(f->StringGrid, i, c, xyz[i][c - 1]);
    }
  }
  // Compared after the whole grid has been typed, so a later row that disturbed an earlier one
  // would show.
  for (int i = 0; i < 4; ++i)
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(r->Points[i]->GetCoordExpression(c), xyz[i][c - 1]) << i << c;
  // a refused coordinate keeps the old one
  TypeCell(f->StringGrid, 1, 1, "lc*(");
  // The unfinished expression "lc*(" must not replace the old one, and the refusal must leave a
  // message.
  EXPECT_EQ(r->Points[1]->GetCoordExpression(1), "lc");
  EXPECT_FALSE(log.lines.empty());
  TypeCell(f->StringGrid, 1, 1, "lc");
  // Emptied so that the later check for no messages speaks of the face input alone.
  log.lines.clear();

  // a face: added empty, its numbers typed, filled by its check box
  QTest::mouseClick(f->btnPolyAdd, Qt::LeftButton);
  ASSERT_EQ(f->ListView->count(), 1);
  EXPECT_EQ(r->FaceCount, 0);  // an empty face is no face yet
  TypeCaption(f->ListView, 0, "1,2,3,4");
  ASSERT_EQ(r->FaceCount, 1);
  // Face numbers count vertices from 1, while the record's point list is indexed from 0.
  EXPECT_EQ(FaceNumbers(r, 0), (std::vector<int32_t>{1, 2, 3, 4}));
  // A newly typed face starts out filled; the flag follows the check box, 1 for checked and 0 for
  // unchecked.
  EXPECT_EQ(r->Faces[0].Flag, 1);
  EXPECT_TRUE(log.lines.empty());
  const int records = im.w.model->UndoList.Count();
  f->ListView->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(r->Faces[0].Flag, 0);
  EXPECT_EQ(im.w.model->UndoList.Count(), records + 1);
  // Checked again because the text read back below is expected to carry flag 1.
  f->ListView->item(0)->setCheckState(Qt::Checked);

  // the saved text reads back with the same vertices and face
  const std::string text = im.w.Text();
  // This is the third vertex as saved, its expressions joined by commas and closed by a semicolon.
  EXPECT_NE(text.find("lc,0.1,0;"), std::string::npos) << text;
  TQWCADObject back;
  ASSERT_TRUE(back.ReadFromString(text));
  auto* g = dynamic_cast<TGraphicObject*>(dynamic_cast<TQWMBSObject*>(&back)->GOList[0]);
  ASSERT_NE(g, nullptr);
  auto* br = g->GEList[0]->Inp<IPolyRec>();
  ASSERT_NE(br, nullptr);
  ASSERT_EQ(br->Points.Count(), 4);
  EXPECT_EQ(br->Points[2]->GetCoordExpression(1), "lc");
  EXPECT_EQ(br->Points[2]->GetCoordExpression(2), "0.1");
  ASSERT_EQ(br->FaceCount, 1);
  EXPECT_EQ(FaceNumbers(br, 0), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(br->Faces[0].Flag, 1);
  // the mesh is made from the new face: a filled quadrangle of area lc*0.1
  ASSERT_NE(im.element->datelem, nullptr);
  EXPECT_EQ(im.element->datelem->npnt, 4);
}

// Covers the operations that rewrite a face's numbers: cleaning a typed caption, reversing it, and
// renumbering it when a vertex is deleted.
TEST_F(GraphicKindFormsTest, PolygonFaceEditsCleanInvertAndRenumber) {
  Image im;
  AddImage(im, ge::POLYGON);
  auto* f = Form<TPolyForm>(im);
  ASSERT_NE(f, nullptr);
  auto* r = im.element->Inp<IPolyRec>();
  // Five vertices make 9 an invalid number below and leave a vertex on both sides of the deleted
  // one.
  for (int i = 0; i < 5; ++i) QTest::mouseClick(f->btnAdd, Qt::LeftButton);
  ASSERT_EQ(r->Points.Count(), 5);
  QTest::mouseClick(f->btnPolyAdd, Qt::LeftButton);
  // numbers that are no vertex leave the caption with the message
  TypeCaption(f->ListView, 0, "1,a,9");
  EXPECT_EQ(f->ListView->item(0)->text().toStdString(), "1");
  ASSERT_FALSE(log.lines.empty());
  EXPECT_EQ(log.lines.back(), GetResText(682));
  EXPECT_EQ(FaceNumbers(r, 0), (std::vector<int32_t>{1}));
  log.lines.clear();
  // inverting 1,2,3 gives 3,2,1
  TypeCaption(f->ListView, 0, "1,2,3");
  // The invert button is given a current row to work on.
  f->ListView->setCurrentRow(0);
  QTest::mouseClick(f->btnConvert, Qt::LeftButton);
  EXPECT_EQ(f->ListView->item(0)->text().toStdString(), "3,2,1");
  EXPECT_EQ(FaceNumbers(r, 0), (std::vector<int32_t>{3, 2, 1}));
  // deleting vertex 3 turns 1,3,5 into 1,4
  TypeCaption(f->ListView, 0, "1,3,5");
  // Marks vertex 4 with a value of its own, so that after the deletion it can be recognised in the
  // place of vertex 3.
  TypeCell(f->StringGrid, 3, 1, "0.4");  // vertex 4 moves up to 3
  const int records = im.w.model->UndoList.Count();
  // Taken after the typing and just before the deletion, so it is the exact state that one undo
  // step must restore.
  const std::string before = im.w.Text();
  // Row 2 is vertex 3, since rows count from zero.
  f->StringGrid->setCurrentCell(2, 1);
  QTest::mouseClick(f->btnDelete, Qt::LeftButton);
  EXPECT_EQ(r->Points.Count(), 4);
  EXPECT_EQ(r->PointCount, 4);
  EXPECT_EQ(f->StringGrid->rowCount(), 4);
  // The last row is numbered 4 after the deletion, so the first column stays consecutive and
  // leaves no gap.
  EXPECT_EQ(f->StringGrid->item(3, 0)->text().toStdString(), "4");
  EXPECT_EQ(r->Points[2]->GetCoordExpression(1), "0.4");
  // From 1,3,5 the 3 is removed and the 5 becomes 4, because its vertex moved up by one.
  EXPECT_EQ(FaceNumbers(r, 0), (std::vector<int32_t>{1, 4}));
  // Removing the vertex and renumbering the face together make one undo record; two would let an
  // undo stop with faces that do not match the vertices.
  EXPECT_EQ(im.w.model->UndoList.Count(), records + 1);
  // undo brings the five vertices and the old face back
  im.w.wizard->MakeUnDo(1, true);
  QApplication::processEvents();
  EXPECT_EQ(im.w.Text(), before);
}

// Fills the record directly and has the form read it again. From 50 faces on the face panel is
// hidden, the list stays empty and vertices cannot be deleted, while the vertex grid remains.
TEST_F(GraphicKindFormsTest, APolygonWithManyFacesShowsNoFaceList) {
  Image im;
  AddImage(im, ge::POLYGON);
  auto* r = im.element->Inp<IPolyRec>();
  for (int i = 0; i < 3; ++i) {
    auto p = std::make_unique<TQW3DPoint>(im.w.model.get());
    p->SetParent(im.element);
    p->SetCoordExpression(1, std::to_string(i));
    r->Points.Add(std::move(p));
  }
  // The counts are stored apart from the lists, so code that writes the lists directly has to set
  // them too.
  r->PointCount = 3;
  // 49 is the largest number of faces that is still listed; 60 lies beyond the limit.
  for (int32_t faces : {49, 60}) {
    SCOPED_TRACE(faces);
    r->Faces.assign(static_cast<size_t>(faces), IPolyFace{1, 3, {1, 2, 3}});
    r->FaceCount = faces;
    // The form knows nothing of the direct changes to the record until it is given the element
    // again.
    im.ge->CurrentForm->ReplaceCurrentData(im.element);
    auto* f = Form<TPolyForm>(im);
    EXPECT_FALSE(f->StringGrid->isHidden());
    EXPECT_EQ(f->StringGrid->rowCount(), 3);
    EXPECT_EQ(f->PanelFaces->isHidden(), faces >= 50);
    EXPECT_EQ(f->btnDelete->isEnabled(), faces < 50);
    EXPECT_EQ(f->ListView->count(), faces < 50 ? faces : 0);
  }
}

// Checks which images can be included, then replaces an included image by copies of its elements
// and verifies that the copy's placement combines both positions.
TEST_F(GraphicKindFormsTest, AnIncludedImageIsChosenFromEarlierImagesAndReplacedByItsElements) {
  Image im;
  AddImage(im, ge::BAR);
  TGraphicObject* first = im.object;
  TGraphicElement* bar = im.element;
  // the bar of the first image placed at (0.1, 0, 0)
  bar->ElementPosition->SetPosition({0.1, 0.0, 0.0});
  bar->SetModified(true);
  bar->GetDataGraphElem(true);

  // an included-image element in the first image offers nothing to include
  QTest::mouseClick(im.ge->btnAdd, Qt::LeftButton);
  Pick(im.ge->cbGETypeEx, ge::GO);
  auto* own = Form<TGeGoForm>(im);
  ASSERT_NE(own, nullptr);
  // The list offers earlier images, and the first image has none before it; it does not offer
  // itself either.
  EXPECT_EQ(own->cbgo->count(), 0);
  EXPECT_FALSE(own->btnToGo->isEnabled());
  EXPECT_FALSE(im.ge->pcGE->isTabVisible(im.ge->pcGE->indexOf(im.ge->tsMaterial)));
  // The trial element is removed so that the first image holds just its bar, which the counts
  // further down rely on.
  QTest::mouseClick(im.ge->btnDelete, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(first->GEList.Count(), 1);

  // a second image includes the first, its element turned by 90 degrees about z and shifted
  AddImage(im, ge::GO, 1);
  TGraphicObject* second = im.object;
  auto* f = Form<TGeGoForm>(im);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->cbgo->count(), 1);
  EXPECT_EQ(f->cbgo->itemText(0).toStdString(), first->GetName());
  Pick(f->cbgo, 0);
  // igo is the zero-based index of the included image in the model.
  EXPECT_EQ(im.element->Inp<IGORec>()->igo, 0);
  EXPECT_TRUE(f->btnToGo->isEnabled());
  EXPECT_NE(im.w.Text().find("igo=0;"), std::string::npos);
  // Stored row by row, this matrix takes (x, y, z) to (-y, x, z), so the bar's offset (0.1, 0, 0)
  // becomes (0, 0.1, 0).
  const TMatrix3 Rz{{0, -1, 0, 1, 0, 0, 0, 0, 1}};
  im.element->ElementPosition->SetOrientation(Rz);
  im.element->ElementPosition->SetPosition({0.0, 0.0, 0.5});

  // Taken after the placement has been set, so undoing the replacement must bring back the turned
  // and shifted element as well.
  const std::string before = im.w.Text();
  const int records = im.w.model->UndoList.Count();
  f->miCurrent->trigger();
  QApplication::processEvents();
  // The copy takes the place of the including element; a count of 2 would mean that the original
  // was left beside it.
  ASSERT_EQ(second->GEList.Count(), 1);
  TGraphicElement* copy = second->GEList[0];
  EXPECT_EQ(copy->GetGrElementType(), ge::BAR);
  // p = p_e + R_e p_c = (0, 0, 0.5) + Rz (0.1, 0, 0) = (0, 0.1, 0.5); R = Rz
  copy->ElementPosition->Refresh();
  const TVector3 p = copy->ElementPosition->GetPosition();
  EXPECT_NEAR(p.x, 0.0, 1e-12);
  EXPECT_NEAR(p.y, 0.1, 1e-12);
  EXPECT_NEAR(p.z, 0.5, 1e-12);
  const TMatrix3& R = copy->ElementPosition->GetOrientation();
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(R.m[k], Rz.m[k], 1e-12) << k;
  // the first image keeps its bar, and the change is one step that undo takes back
  EXPECT_EQ(first->GEList.Count(), 1);
  EXPECT_EQ(im.w.model->UndoList.Count(), records + 1);
  im.w.wizard->MakeUnDo(1, true);
  QApplication::processEvents();
  EXPECT_EQ(im.w.Text(), before);
}

// Types into each numeric field of the profile editor and expects the value in the record and in
// the saved text, including the cases where the record holds something other than what was typed.
TEST_F(GraphicKindFormsTest, ProfileFieldsReachTheRecordWithTheirFloors) {
  // Each row names the control, the typed text, a reader for the record field, the value expected
  // there and the saved text. A typed scale of 0 becomes 1e-10, so the stored scale does not reach
  // zero.
  const struct {
    const char* control;
    std::string typed;
    std::function<double(IprfRec*)> value;
    double want;
    const char* text;
  } cases[] = {
      {"seProfScaleX", "2.5", [](IprfRec* r) { return r->ProfileScaleX; }, 2.5, "pscalex=2.5;"},
      {"seProfScaleY", "0", [](IprfRec* r) { return r->ProfileScaleY; }, 1e-10, "pscaley=1E-10;"},
      {"seProfDiscret", "25", [](IprfRec* r) { return r->ProfileDiscret; }, 25, "nptprof=25;"},
      {"seAxisScaleX", "0.75", [](IprfRec* r) { return r->AxisScaleX; }, 0.75, "ascalex=0.75;"},
      // a straight axis keeps two points whatever is typed
      {"seAxisDiscret", "30", [](IprfRec* r) { return r->AxisDiscret; }, 2, "nptaxis=2;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    // A fresh wizard for each case keeps one field's change from affecting the next.
    Image im;
    AddImage(im, ge::PROFILED);
    auto* f = Form<TProfileForm>(im);
    ASSERT_NE(f, nullptr);
    auto* r = im.element->Inp<IprfRec>();
    // The case of the two axis points depends on a new element starting with a straight axis.
    ASSERT_EQ(r->AxisType, atLine);
    auto* spin = f->PanelData->findChild<QAbstractSpinBox*>(c.control);
    ASSERT_NE(spin, nullptr);
    auto* pages = f->PanelData->findChild<QTabWidget*>("pcProfile");
    ASSERT_NE(pages, nullptr);
    // The field must be on the visible page to be clicked and typed into; the controls named
    // seAxis are on page 1, the profile ones on page 0.
    pages->setCurrentIndex(std::string(c.control).starts_with("seAxis") ? 1 : 0);
    QApplication::processEvents();
    const int records = im.w.model->UndoList.Count();
    TypeNumber(spin, c.typed);
    EXPECT_DOUBLE_EQ(c.value(r), c.want);
    EXPECT_NE(im.w.Text().find(c.text), std::string::npos) << im.w.Text();
    // At least one undo record is asked for, not exactly one, so an input that is recorded in more
    // than one step also passes.
    EXPECT_GE(im.w.model->UndoList.Count(), records + 1);
  }
}

// Switches the section and axis kinds and checks which controls appear, how the descriptions
// change and that a faulty formula is refused.
TEST_F(GraphicKindFormsTest, ProfileKindsShowTheirControlsAndFormulasAreChecked) {
  Image im;
  AddImage(im, ge::PROFILED);
  auto* f = Form<TProfileForm>(im);
  ASSERT_NE(f, nullptr);
  auto* r = im.element->Inp<IprfRec>();
  // the formula section shows its expressions; the description says whether any is given
  f->rgProfType->button(3)->click();
  EXPECT_EQ(r->ProfileType, ptParametric);
  EXPECT_FALSE(f->gbExpression->isHidden());
  EXPECT_EQ(f->ceDataEdit->text().toStdString(), GetResText(722));
  OpenWizard::TypeInto(f->edXp, "0.1*cos(p)");
  EXPECT_EQ(r->ParamProfile[0], "0.1*cos(p)");
  // One given formula is enough to change the description; the second is still to be typed.
  EXPECT_EQ(f->ceDataEdit->text().toStdString(), GetResText(130));
  OpenWizard::TypeInto(f->edYp, "0.1*sin(p");
  // The missing bracket makes the formula invalid, so the typed text must not reach the record.
  EXPECT_NE(r->ParamProfile[1], "0.1*sin(p");
  EXPECT_FALSE(log.lines.empty());
  // the axis label follows the axis kind
  EXPECT_EQ(f->LabelseAxisScaleX->text().toStdString(), GetResText(586));
  // The second axis scale is hidden for the straight axis and appears once the circle is chosen.
  EXPECT_TRUE(f->seAxisScaleY->isHidden());
  Pick(f->cbAxisType, 1);
  EXPECT_EQ(r->AxisType, atCircle);
  EXPECT_EQ(f->LabelseAxisScaleX->text().toStdString(), GetResText(587));
  EXPECT_FALSE(f->seAxisScaleY->isHidden());
  Pick(f->cbAxisType, 4);
  EXPECT_EQ(r->AxisType, atCurve3D);
  EXPECT_FALSE(f->gbCurve3D->isHidden());
  QTest::mouseClick(f->chkReverse, Qt::LeftButton);
  EXPECT_TRUE(r->Reverse);
}

// Mirrors a three-vertex surface along each axis in turn, starting from a new wizard each time,
// and checks the record, the grid, the undo count and the smoothing angle.
TEST_F(GraphicKindFormsTest, MirroringAnImportedSurfaceNegatesOneCoordinate) {
  for (int axis = 0; axis < 3; ++axis) {
    SCOPED_TRACE(axis);
    Image im;
    // an imported surface comes from a mesh file, never from the kind box
    AddImage(im, ge::BAR);
    // The kind is set directly on the form, bypassing the kind box.
    im.ge->SetGEType(ge::ASC);
    ASSERT_EQ(im.element->GetGrElementType(), ge::ASC);
    auto* r = im.element->Inp<IASCRec>();
    r->Points = {{0.1, 0.2, 0.3}, {-0.4, 0.5, 0.6}, {0.7, -0.8, 0.9}};
    r->PointCount = 3;
    r->Faces = {Vec3Integer{{1, 2, 3}}};
    r->FaceCount = 1;
    im.ge->CurrentForm->ReplaceCurrentData(im.element);
    auto* f = Form<TASCForm>(im);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->PointGrid->rowCount(), 3);
    EXPECT_EQ(f->FaceGrid->rowCount(), 1);
    // A copy, not a reference, because the mirroring changes the record's points in place.
    const auto old = r->Points;
    const int records = im.w.model->UndoList.Count();
    QTest::mouseClick(f->RadioGroup1->button(axis), Qt::LeftButton);
    // Buttons count from 0 and coordinates from 1, hence axis + 1. For axis 0 the second vertex
    // goes from (-0.4, 0.5, 0.6) to (0.4, 0.5, 0.6); the other two coordinates must stay as they
    // were.
    for (size_t i = 0; i < 3; ++i)
      for (int32_t c = 1; c <= 3; ++c)
        EXPECT_DOUBLE_EQ(r->Points[i](c), c == axis + 1 ? -old[i](c) : old[i](c)) << i << c;
    EXPECT_EQ(im.w.model->UndoList.Count(), records + 1);
    // the grid shows the mirrored vertices
    EXPECT_DOUBLE_EQ(std::stod(f->PointGrid->item(1, axis + 1)->text().toStdString()), -old[1](axis + 1));
    // the smoothing angle reaches the record and the text
    TypeNumber(f->seSmoothAngle, "30");
    EXPECT_DOUBLE_EQ(r->Smoothing, 30.0);
    EXPECT_NE(im.w.Text().find("smoothing = 30;"), std::string::npos) << im.w.Text();
  }
}


// Draws a section and then an axis with real double clicks in the modal curve editor, and checks
// that both point lists survive saving and reading back.
TEST_F(GraphicKindFormsTest, SectionAndAxisPointsAreDrawnInTheCurveEditor) {
  Image im;
  AddImage(im, ge::PROFILED);
  auto* f = Form<TProfileForm>(im);
  ASSERT_NE(f, nullptr);
  auto* r = im.element->Inp<IprfRec>();
  // the points double-clicked in the curve editor, which is accepted
  auto draw = [](std::vector<std::pair<double, double>> points, bool oneContour) {
    // The handler is registered before the button that opens the dialog is clicked, since that
    // click does not return until the dialog closes. The points are captured by value because the
    // handler runs after this lambda has returned.
    OnNextModal([points, oneContour](QWidget* d) {
      auto* plot = qobject_cast<TPlotWindow*>(d);
      ASSERT_NE(plot, nullptr);
      EXPECT_EQ(plot->CurveTypeComboBox->count(), 4);
      EXPECT_FALSE(plot->FunctionOnly());
      EXPECT_TRUE(plot->EqualScales());
      EXPECT_FALSE(plot->sbEqualScales->isEnabled());
      // A section may consist of several contours, an axis of just one.
      EXPECT_EQ(plot->MultiLine(), !oneContour);
      ASSERT_TRUE(ShowActive(*plot));
      // A fixed range from -1 to 1 both ways puts the points of both drawings inside the plot.
      plot->SetRange(-1, 1, -1, 1, true);
      for (auto [x, y] : points) {
        // The plot is redrawn and its area computed again before each conversion, so the pixel
        // position fits the current layout even if the previous point changed it.
        plot->Repaint();
        plot->ComputePlotArea();
        int32_t px = 0, py = 0;
        plot->CoordFromRealToClient(x, y, px, py);
        QTest::mouseDClick(plot->PaintBox, Qt::LeftButton, {}, QPoint(px, py));
        QApplication::processEvents();
      }
      // Accepting closes the dialog and lets the click that opened it return; without it the test
      // would hang.
      QTest::mouseClick(plot->btnAccept, Qt::LeftButton);
    });
  };
  // a section of points
  f->rgProfType->button(1)->click();
  ASSERT_EQ(r->ProfileType, ptUser2D);
  EXPECT_EQ(f->ceDataEdit->text().toStdString(), GetResText(722));
  const int records = im.w.model->UndoList.Count();
  draw({{-0.05, 0.0}, {0.0, 0.05}, {0.05, 0.0}}, false);
  QTest::mouseClick(f->btnEditSection, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_NE(r->Plot, nullptr);
  // The three double clicks must form one contour of three points, not three contours.
  ASSERT_EQ(r->Plot->Count(), 1);
  EXPECT_EQ(r->Plot->GetItem(0)->Count(), 3);
  EXPECT_EQ(f->ceDataEdit->text().toStdString(), GetResText(747) + " 3");
  // The whole visit to the editor counts as one undo step, however many points were drawn.
  EXPECT_EQ(im.w.model->UndoList.Count(), records + 1);
  // an axis of points
  Pick(f->cbAxisType, 2);
  ASSERT_EQ(r->AxisType, atUser);
  draw({{0.0, 0.0}, {0.1, 0.02}, {0.2, 0.0}, {0.3, 0.05}}, true);
  // The button for editing the axis is on the second page, which has to be shown before it can be
  // clicked.
  f->PanelData->findChild<QTabWidget*>("pcProfile")->setCurrentIndex(1);
  QTest::mouseClick(f->btnEditAxis, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_NE(r->AxisPlot, nullptr);
  EXPECT_EQ(r->AxisPlot->Count(), 4);
  EXPECT_EQ(f->ceAxisEdit->text().toStdString(), GetResText(746) + " 4");
  // the saved text keeps both point lists
  TQWCADObject back;
  // Reading into a new object shows that the points are in the text itself and not merely in the
  // live model.
  ASSERT_TRUE(back.ReadFromString(im.w.Text()));
  auto* g = dynamic_cast<TGraphicObject*>(dynamic_cast<TQWMBSObject*>(&back)->GOList[0]);
  ASSERT_NE(g, nullptr);
  auto* br = g->GEList[0]->Inp<IprfRec>();
  ASSERT_NE(br, nullptr);
  ASSERT_TRUE(br->Plot && br->Plot->Count() == 1);
  EXPECT_EQ(br->Plot->GetItem(0)->Count(), 3);
  ASSERT_NE(br->AxisPlot, nullptr);
  EXPECT_EQ(br->AxisPlot->Count(), 4);
}

}  // namespace
}  // namespace qw::test::kind_forms
