// The modification protocol of the base editor form: one undo step per user
// action however deeply forms nest, nothing recorded while a form is filled
// or without a wizard, and the layout helpers.
#include <QLineEdit>
#include <QToolButton>

#include "input/forms/data_form.h"
#include "model/bodies/body.h"
#include "modeltext/error_code_messages.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

class DataFormTest : public ::testing::Test {
 protected:
  GuiLogCapture log;
};

// a form that marks a change while it is filled, as a careless editor would
class TFillingForm : public TDataForm {
 public:
  using TDataForm::TDataForm;
  void SetCurrentData(TBasicElement* E) override {
    TDataForm::SetCurrentData(E);
    SetDataModification(true);
  }
};

TEST_F(DataFormTest, AChangeThreeFormsDeepRecordsOneUndoStepAndRepaintsOnce) {
  OpenWizard w("FourBar");
  w.Click(w.Node(3, "Coupler"));
  TDataForm* root = w.ListForm();
  ASSERT_NE(root, nullptr);
  auto* middle = new TDataForm(w.wizard.get(), root);
  auto* inner = new TDataForm(w.wizard.get(), middle);
  TBody* coupler = w.model->BodyList[1];
  middle->ReplaceCurrentData(coupler);
  inner->ReplaceCurrentData(coupler);
  EXPECT_EQ(inner->GetRootForm(), root);
  EXPECT_EQ(inner->fDataOwner, w.model.get());

  const int records = w.model->UndoList.Count();
  const int repaints = w.wizard->RepaintCount;
  coupler->SetMassBody("3");
  inner->SetDataModification(true);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  EXPECT_EQ(w.wizard->RepaintCount, repaints + 1);
  EXPECT_EQ(ModificationDepth, 0);
  EXPECT_TRUE(w.model->fModified);
  // the step holds the state before the change: undo gives the old mass back
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(coupler->GetMassBody(), "2");
  delete middle;  // and its inner form
}

TEST_F(DataFormTest, NothingIsRecordedWhileAFormIsFilledOrWithoutAWizard) {
  OpenWizard w("FourBar");
  w.model->SetModified(false);
  const int records = w.model->UndoList.Count();
  auto* filling = new TFillingForm(w.wizard.get());
  filling->ReplaceCurrentData(w.model->BodyList[0]);
  EXPECT_EQ(w.model->UndoList.Count(), records);
  EXPECT_FALSE(w.model->fModified);
  delete filling;

  // a form of a dialog: no undo step, and the depth is back at 0, so that
  // later changes in the wizard still repaint
  TDataForm dialogForm(nullptr);
  dialogForm.SetDataOwner(w.model.get());
  dialogForm.fData = w.model->BodyList[0];
  dialogForm.SetDataModification(true);
  EXPECT_EQ(w.model->UndoList.Count(), records);
  EXPECT_EQ(ModificationDepth, 0);
}

TEST_F(DataFormTest, AlignmentRoutinesPlaceTheColumns) {
  QWidget panel;
  QLineEdit a(&panel), b(&panel), c(&panel);
  TDataForm::AlignHorz3(316, &a, &b, &c);
  EXPECT_EQ(std::vector<int>({a.x(), b.x(), c.x()}), std::vector<int>({4, 108, 212}));
  EXPECT_EQ(std::vector<int>({a.width(), b.width(), c.width()}), std::vector<int>({101, 101, 101}));
  TDataForm::AlignHorz2(316, 0, &a, &b);
  EXPECT_EQ(a.x(), 4);
  EXPECT_EQ(a.width(), 153);
  EXPECT_EQ(b.x(), 4 + 152 + 4);
  TDataForm::AlignHorz1(316, 2, &c);
  EXPECT_EQ(c.x(), 108);
  EXPECT_EQ(c.width(), 205);
}

TEST_F(DataFormTest, CaptionsAndQuestionsOfTheWindowsAreMessageTexts) {
  for (int32_t id : {2, 131, 195, 260, 263, 271, 272, 287, 303, 335, 564, 570, 571, 572, 573, 579, 588, 589, 590,
                     591, 592, 593, 594, 595, 596, 597, 598, 599, 600, 601, 647, 651, 654, 668, 680, 681, 697, 699,
                     700, 701, 702, 703, 704, 705, 706, 707, 708, 709, 1137, 1138, 1161, 1291, 1310, 1366, 1373, 1375,
                     1378, 1383, 1384, 1385, 1386, 1387, 1393, 1406, 1407, 1518, 1707, 10021})
    EXPECT_FALSE(GetResText(id).empty()) << id;
  // the formats take the argument the windows pass
  EXPECT_EQ(FormatOneString(GetResText(651), "Crank").find("%"), std::string::npos);
  EXPECT_NE(FormatOneString(GetResText(1366), "FourBar").find("FourBar"), std::string::npos);
  EXPECT_NE(FormatOneString(GetResText(195), "FourBar").find("FourBar"), std::string::npos);
}

TEST_F(DataFormTest, DeletingAskesFirstAndCancelChangesNothing) {
  OpenWizard w("FourBar");
  w.Click(w.Node(3, "Rocker"));
  const std::string before = w.Text();
  std::string asked;
  foundation::Services().MessageBox = [&](const TMessageRequest& r, bool&) {
    asked = r.Msg;
    return mrCancel;
  };
  QTest::mouseClick(w.ListForm()->btnDelete, Qt::LeftButton);
  foundation::Services().MessageBox = nullptr;
  EXPECT_EQ(asked, FormatOneString(GetResText(651), "Rocker"));
  EXPECT_EQ(w.Text(), before);
  EXPECT_EQ(w.Category(3)->childCount(), 3);
  // the last element of the list deleted: the one before becomes current
  QTest::mouseClick(w.ListForm()->btnDelete, Qt::LeftButton);
  EXPECT_EQ(w.ListForm()->fData, w.model->BodyList[1]);
  EXPECT_EQ(w.Tree()->currentItem(), w.Node(3, "Coupler"));
}

}  // namespace
}  // namespace qw::test

namespace qw::test {
namespace {

TEST_F(DataFormTest, ClosingAModifiedModelAsksAndCancelKeepsTheWindow) {
  struct Case {
    int32_t answer;
    bool closes;
    bool saved;
  };
  for (const Case& c : {Case{mrCancel, false, false}, Case{mrNo, true, false}, Case{mrYes, true, true}}) {
    SCOPED_TRACE(c.answer);
    OpenWizard w("FourBar");
    const std::string file = w.dir.path + "/FourBar/input.dat";
    const std::string stored = ReadFile(file);
    w.Click(w.Node(3, "Crank"));
    OpenWizard::TypeInto(w.ListForm()->edName, "Wheel");
    ASSERT_TRUE(w.model->fModified);
    std::string asked;
    foundation::Services().MessageBox = [&](const TMessageRequest& r, bool&) {
      asked = r.Msg;
      return c.answer;
    };
    const bool closed = w.wizard->close();
    foundation::Services().MessageBox = nullptr;
    EXPECT_EQ(asked, FormatOneString(GetResText(195), w.model->GetName()));
    EXPECT_EQ(closed, c.closes);
    EXPECT_EQ(w.wizard->FormClosed, c.closes);
    EXPECT_EQ(w.wizard->QuitProcess, c.closes);
    const std::string now = ReadFile(file);
    if (c.saved) {
      EXPECT_NE(now.find("\"Wheel\""), std::string::npos);
    } else {
      EXPECT_EQ(now, stored);
    }
  }
}

}  // namespace
}  // namespace qw::test
