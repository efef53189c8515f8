// The variable correction dialog as a stored list meets it: a variable of
// the four-bar names the body "Arm", which the model now calls "Coupler".
// Each answer does what it says: remove drops the variable, a picked element
// rebinds it, ignore and cancel keep it without computing it; a kind the
// model has no element of offers only removal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

#include "app/core/cad_simulation.h"
#include "foundation/messages.h"
#include "input/forms/elem_list_form.h"
#include "results/services.h"
#include "results/variable_info.h"
#include "results/variable_list.h"
#include "results/wizard/var_correct.h"
#include "simulation/output_values.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "tests/results_wizard/wizard_env.h"

namespace qw::test {
namespace {

class VarCorrect : public ::testing::Test {
 protected:
  void SetUp() override {
    model = FourBar();
    ASSERT_TRUE(OpenCadSimulation(*model));
    InstallVarCorrectForm();
  }
  void TearDown() override {
    results::Services().CorrectVariable = nullptr;
    FreeCadSimulation();
  }
  // a list text with the variable of the coupler's point velocity under its old name, and one of the crank
  static std::vector<std::string> ListText(const std::string& bodyName) {
    TVariableList l;
    for (const char* body : {"Crank", "Coupler"}) {
      auto v = std::make_unique<TVariableInfo>();
      v->v_type = 11;
      v->v_loctype = 1;
      v->v_isubs = 1;
      v->v_nr = std::string(body) == "Crank" ? 1 : 2;
      v->ElementName = std::string(body) == "Crank" ? "Crank" : bodyName;
      v->v_ident = std::string("v_") + body;
      l.Pages[0]->AddVariable(std::move(v));
    }
    return l.SaveToLines();
  }
  // reads the list while act answers the dialog
  std::unique_ptr<TVariableList> Read(std::function<void(TVarCorrectForm*)> act) {
    auto l = std::make_unique<TVariableList>();
    OnNextModal([act](QWidget* w) {
      auto* f = qobject_cast<TVarCorrectForm*>(w);
      ASSERT_NE(f, nullptr);
      EXPECT_NE(f->Memo->toPlainText().toStdString().find("Arm"), std::string::npos);
      act(f);
    });
    l->LoadFromLines(ListText("Arm"), "/tmp/none.var", 1);
    return l;
  }
  std::unique_ptr<TQWCADObject> model;
};

TEST_F(VarCorrect, ApplyWithoutAChoiceRemovesTheVariable) {
  auto l = Read([](TVarCorrectForm* f) {
    EXPECT_TRUE(f->RadioGroup1->isEnabled());
    EXPECT_FALSE(f->ceElement->isEnabled());
    // the first body of the model is offered
    EXPECT_EQ(f->ceElement->text().toStdString(), "Crank");
    QTest::mouseClick(f->btnApply, Qt::LeftButton);
  });
  ASSERT_EQ(l->TotalVarCount(), 1);
  EXPECT_EQ(l->VariableAt(0)->v_ident, "v_Crank");
}

TEST_F(VarCorrect, APickedElementRebindsTheVariable) {
  auto l = Read([](TVarCorrectForm* f) {
    QTest::mouseClick(f->rbRename, Qt::LeftButton);
    ASSERT_TRUE(f->ceElement->isEnabled());
    // typing changes nothing
    f->ceElement->setFocus();
    QTest::keyClicks(f->ceElement, "xyz");
    EXPECT_EQ(f->ceElement->text().toStdString(), "Crank");
    QTest::mouseClick(f->ceElementButton, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(f->ElemListForm);
    QTreeWidget* tree = f->ElemListForm->TreeView1;
    QTreeWidgetItem* coupler = nullptr;
    for (QTreeWidgetItem* it : tree->findItems("Coupler", Qt::MatchExactly | Qt::MatchRecursive)) coupler = it;
    ASSERT_NE(coupler, nullptr);
    tree->scrollToItem(coupler);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(coupler).center());
    QApplication::processEvents();
    EXPECT_EQ(f->ceElement->text().toStdString(), "Coupler");
    QTest::mouseClick(f->btnApply, Qt::LeftButton);
  });
  ASSERT_EQ(l->TotalVarCount(), 2);
  TVariableInfo* v = l->VariableAt(1);
  EXPECT_EQ(v->ElementName, "Coupler");
  EXPECT_FALSE(v->Ignored);
  int32_t nr = -1, isubs = -1;
  ASSERT_EQ(FindElementByFullName(etBody, "Coupler", nr, isubs), 0);
  EXPECT_EQ(v->v_nr, nr);
  EXPECT_EQ(v->v_isubs, isubs);
}

TEST_F(VarCorrect, IgnoreAndCancelKeepTheVariableUncomputed) {
  for (const char* button : {"btnIgnore", "btnCancel"}) {
    auto l = Read([button](TVarCorrectForm* f) {
      QTest::mouseClick(f->findChild<QPushButton*>(button), Qt::LeftButton);
    });
    ASSERT_EQ(l->TotalVarCount(), 2) << button;
    EXPECT_TRUE(l->VariableAt(1)->Ignored) << button;
    EXPECT_FALSE(l->VariableAt(0)->Ignored) << button;
  }
}

TEST_F(VarCorrect, AKindTheModelLacksOffersOnlyRemoval) {
  TVarCorrectForm f;
  f.SetElementType(etBFrc);
  EXPECT_FALSE(f.RadioGroup1->isEnabled());
  EXPECT_EQ(f.ceElement->text().toStdString(), GetResText(kMsgNoElementOfKind));
  f.SetMessageText("text");
  EXPECT_EQ(f.Memo->toPlainText().toStdString(), "text");
}

}  // namespace
}  // namespace qw::test
