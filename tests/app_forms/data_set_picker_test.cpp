// The data-set form's identifier picker in the program: with the main window
// up, a double click on an identifier row of a data-set form over the opened
// model opens the element tree picker with the model's identifiers; a click
// on one binds it, and Escape closes the picker and changes nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <string>

#include "app/forms/cad_wizard_form.h"
#include "foundation/forms/qw_string_grid.h"
#include "input/forms/elem_list_form.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "results/data_sets.h"
#include "results/forms/data_set_form.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace {

class TPickedSet : public TCustomDataSet {
 public:
  using TCustomDataSet::TCustomDataSet;
  void InitData(TCustomData& d, int32_t pos) override {
    d.SaveName = "id" + std::to_string(pos);
    d.DisplayName = "Stiffness " + std::to_string(pos);
  }
};

// the picker open at the moment, or null
TElemListFrm* OpenPicker() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<TElemListFrm*>(w); p && p->isVisible()) return p;
  return nullptr;
}

QTreeWidgetItem* Node(QTreeWidget* tree, const QString& caption) {
  auto hits = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
  return hits.isEmpty() ? nullptr : hits[0];
}

class DataSetPicker : public ::testing::Test {
 protected:
  std::unique_ptr<TCadWizardForm> wizard;
  TQWMBSObject model{nullptr};
  void SetUp() override {
    wizard = std::make_unique<TCadWizardForm>();
    wizard->resize(1000, 700);
    ASSERT_TRUE(ShowActive(*wizard));
    ASSERT_TRUE(model.ReadFromString("with main; version=70 ;\r\nwith const; cnst=(k# 2); cnst=(c# 7);\r\nwith end;\r\n"));
  }
  void TearDown() override { wizard.reset(); }
  // the double click on the identifier row; act runs on the picker once it is up
  bool DoubleClickRow(TCustomDataForm& form, const std::function<void(TElemListFrm&)>& act) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      TElemListFrm* p = OpenPicker();
      if (!p || seen) return;
      seen = true;
      act(*p);
    });
    poll.start();
    QTableWidget* g = form.sgIdentData;
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, g->visualItemRect(g->item(1, 1)).center());
    for (int i = 0; i < 400 && (!seen || OpenPicker()); ++i) QTest::qWait(5);
    poll.stop();
    return seen && !OpenPicker();
  }
};

TEST_F(DataSetPicker, ADoubleClickOpensThePickerAndItsChoiceBinds) {
  TPickedSet set;
  set.Model = &model;
  set.AddIdentData(1);
  TCustomDataForm form(wizard.get());
  form.SetData(&set);
  ASSERT_TRUE(ShowActive(form));
  // Escape: the picker goes, nothing is bound
  ASSERT_TRUE(DoubleClickRow(form, [](TElemListFrm& p) {
    EXPECT_NE(Node(p.TreeView1, "k=2"), nullptr);
    EXPECT_NE(Node(p.TreeView1, "c=7"), nullptr);
    p.TreeView1->setFocus();
    QTest::keyClick(p.TreeView1, Qt::Key_Escape);
  }));
  EXPECT_EQ(set.GetIdentifier(0), nullptr);
  // a click on c binds it, and the row shows its name and value
  ASSERT_TRUE(DoubleClickRow(form, [](TElemListFrm& p) {
    QTreeWidgetItem* c = Node(p.TreeView1, "c=7");
    ASSERT_NE(c, nullptr);
    p.TreeView1->scrollToItem(c);
    QTest::mouseClick(p.TreeView1->viewport(), Qt::LeftButton, {}, p.TreeView1->visualItemRect(c).center());
  }));
  EXPECT_EQ(set.GetIdentifier(0), model.IdentifierList->FindByName("c"));
  EXPECT_EQ(form.sgIdentData->GetCells(1, 1), "c");
  EXPECT_EQ(form.sgIdentData->GetCells(2, 1), "7");
}

}  // namespace
}  // namespace qw::test
