// Sub-element nodes: a list editor nested in the bodies' editor shows the
// points of the current body as third-level nodes of the tree; choosing,
// adding and deleting them goes through the inner list, each one undo step
// of the body.
#include <QToolButton>
#include <QFormLayout>

#include "input/forms/element_page_forms.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

// the bodies' page with the list of the body's points inside it
class TBodyWithPointsForm : public TElementListForm {
 public:
  explicit TBodyWithPointsForm(TWizardForm* w) : TElementListForm(w, {}) {
    StdName = "Body";
    Points = new TDataListForm(w, this);
    Points->setObjectName("PointsForm");
    Points->StdName = "Point";
    Points->DataClass = [](TQWCustomObject* m) -> std::unique_ptr<TBasicElement> {
      return std::make_unique<TQW3DPoint>(m);
    };
    Points->PanelData->setObjectName("PointsPanel");
    static_cast<QFormLayout*>(PanelForData->layout())->addRow(Points->PanelData);
    ChildForm = Points;
    CurrentForm = Points;
  }
  void SetCurrentData(TBasicElement* E) override {
    TElementListForm::SetCurrentData(E);
    if (auto* b = dynamic_cast<TBody*>(fData)) Points->ReplaceData(TEditList::Of(b->Points));
  }
  TDataListForm* Points;
};

class SubElementTest : public ::testing::Test {
 protected:
  GuiLogCapture log;
};

TEST_F(SubElementTest, PointsOfTheCurrentBodyAreItsSubNodes) {
  OpenWizard w("FourBar");
  w.wizard->FormReferenceList[3] = [](TWizardForm* wz) -> TDataForm* { return new TBodyWithPointsForm(wz); };
  w.Click(w.Node(3, "Coupler"));
  auto* form = dynamic_cast<TBodyWithPointsForm*>(w.wizard->ActiveForm());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(w.Node(3, "Coupler")->childCount(), 0);
  const std::string before = w.Text();
  const int records = w.model->UndoList.Count();

  // two points added in the inner list: two nodes under the body, two undo steps
  auto* add = form->Points->btnAdd;
  QTest::mouseClick(add, Qt::LeftButton);
  QTest::mouseClick(add, Qt::LeftButton);
  TBody* coupler = w.model->BodyList[1];
  ASSERT_EQ(coupler->Points.Count(), 2);
  EXPECT_EQ(Children(w.Node(3, "Coupler")), (std::vector<std::string>{"Point1", "Point2"}));
  EXPECT_EQ(w.model->UndoList.Count(), records + 2);
  // a renamed point is renamed in the tree at once
  OpenWizard::TypeInto(form->Points->edName, "Hole");
  EXPECT_EQ(Children(w.Node(3, "Coupler")), (std::vector<std::string>{"Point1", "Hole"}));

  // another body has no points; back on the coupler its points are there again
  w.Click(w.Node(3, "Rocker"));
  EXPECT_EQ(w.Node(3, "Rocker")->childCount(), 0);
  w.Click(w.Node(3, "Coupler"));
  EXPECT_EQ(Children(w.Node(3, "Coupler")), (std::vector<std::string>{"Point1", "Hole"}));

  // a click on a sub-element node makes that point current in the inner list
  w.Click(w.Node(3, "Coupler")->child(0));
  EXPECT_EQ(form->Points->fData, coupler->Points[0]);
  EXPECT_EQ(form->Points->edName->text().toStdString(), "Point1");
  // Delete on the sub-element node deletes the point through the inner list
  w.Tree()->setFocus();
  QTest::keyClick(w.Tree(), Qt::Key_Delete);
  QApplication::processEvents();
  EXPECT_EQ(Children(w.Node(3, "Coupler")), std::vector<std::string>{"Hole"});
  ASSERT_EQ(coupler->Points.Count(), 1);

  // every step undone: the model text as it was, no sub-element nodes
  w.wizard->MakeUnDo(4, true);
  EXPECT_EQ(w.Text(), before);
  EXPECT_EQ(w.Node(3, "Coupler")->childCount(), 0);
}

}  // namespace
}  // namespace qw::test
