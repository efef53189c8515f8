// The element tree picker opened under an edit box as its callers open it:
// the tree of the name list it is given, a leaf picked by keys and by mouse,
// branches that choose nothing, and its place on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/services.h"
#include "input/forms/elem_list_form.h"
#include "model/basic_element.h"
#include "model/bodies/body.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace QW_UNIT {

// an edit box with its drop-down button; the button opens the picker with
// the caller's name list, and a chosen leaf's full name goes into the edit
struct PickerHost {
  QWidget host;
  QLineEdit* edit = new QLineEdit(&host);
  QToolButton* button = new QToolButton(&host);
  QPointer<TElemListFrm> picker;
  const TNamedList* list = nullptr;
  std::vector<std::string> chosen;
  TBasicElement* element = nullptr;
  TIdentifier* identifier = nullptr;
  bool destroyedSaid = false;
  std::function<void()> inHandler;
  PickerHost() {
    auto* row = new QHBoxLayout(&host);
    row->addWidget(edit);
    row->addWidget(button);
    host.resize(300, 40);
    host.move(100, 100);
    QObject::connect(button, &QToolButton::clicked, &host, [this] { Open(); });
  }
  void Open() {
    picker = new TElemListFrm(&host);
    picker->fOnSelectElement = [this](QTreeWidget* tree, bool& close) {
      chosen.push_back(TElemListFrm::GetFullName(tree->currentItem(), "."));
      element = picker->SelectedElement();
      identifier = picker->SelectedIdentifier();
      edit->setText(QString::fromStdString(chosen.back()));
      if (inHandler) inHandler();
      close = true;
    };
    picker->FOnListFormDestroy = [this](TElemListFrm*) { destroyedSaid = true; };
    picker->SetElemList(list);
    picker->PlaceUnderControl(edit);
    EXPECT_TRUE(ShowActive(*picker));
    picker->TreeView1->setFocus();
  }
  QTreeWidgetItem* Node(const std::vector<int32_t>& path) const {
    QTreeWidgetItem* n = picker->TreeView1->topLevelItem(0);
    for (int32_t i : path) n = n ? n->child(i) : nullptr;
    return n;
  }
  void ClickNode(QTreeWidgetItem* n) const {
    ASSERT_NE(n, nullptr);
    QTreeWidget* tree = picker->TreeView1;
    tree->scrollToItem(n);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(n).center());
    QApplication::processEvents();
  }
  static void Key(Qt::Key k) {
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), k);
    QApplication::processEvents();
  }
};

TNamedList ModelAB(TBasicElement* a, TBasicElement* c) {
  TNamedList list;
  list.push_back({"Model", nullptr, nullptr});
  list.push_back({"a", a, nullptr});
  auto b = std::make_unique<TNamedList>();
  b->push_back({"c#", c, nullptr});
  list.push_back({"b$", nullptr, std::move(b)});
  return list;
}

TEST(ElemListFrm, ShowsItsNameTreeAndChoosesLeavesByMouseAndKeys) {
  GuiLogCapture log;
  TBasicElement a(nullptr), c(nullptr);
  const TNamedList list = ModelAB(&a, &c);
  PickerHost h;
  h.list = &list;
  ASSERT_TRUE(ShowActive(h.host));
  QTest::mouseClick(h.button, Qt::LeftButton);
  ASSERT_TRUE(h.picker);
  // under the edit box, at least as wide as it
  EXPECT_GE(h.picker->width(), h.edit->width());
  EXPECT_NEAR(h.picker->y(), h.edit->mapToGlobal(QPoint(0, h.edit->height())).y(), 4);
  // the root Model with a and b; b holds c, drawn with the second image
  QTreeWidget* tree = h.picker->TreeView1;
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  EXPECT_EQ(root->text(0), "Model");
  EXPECT_TRUE(root->isExpanded());
  ASSERT_EQ(root->childCount(), 2);
  EXPECT_EQ(root->child(0)->text(0), "a");
  EXPECT_EQ(root->child(1)->text(0), "b");
  ASSERT_EQ(root->child(1)->childCount(), 1);
  EXPECT_EQ(root->child(1)->child(0)->text(0), "c");
  EXPECT_EQ(root->child(1)->child(0)->icon(0).cacheKey() == root->child(0)->icon(0).cacheKey(), false);
  // a click on the branch b chooses nothing
  h.ClickNode(h.Node({1}));
  EXPECT_TRUE(h.chosen.empty());
  EXPECT_FALSE(h.picker->VariableSelected);
  ASSERT_TRUE(h.picker);
  // the arrow keys move without choosing; Enter then chooses
  h.picker->TreeView1->setFocus();
  h.picker->SetSelectedByIndexArray({0});
  h.Key(Qt::Key_Down);
  EXPECT_EQ(tree->currentItem(), h.Node({1}));
  h.Key(Qt::Key_Right);
  h.Key(Qt::Key_Down);
  EXPECT_EQ(tree->currentItem(), h.Node({1, 0}));
  EXPECT_TRUE(h.chosen.empty());
  h.Key(Qt::Key_Return);
  ASSERT_EQ(h.chosen, std::vector<std::string>{"b.c"});
  EXPECT_EQ(h.element, &c);
  EXPECT_EQ(h.edit->text(), "b.c");
  // the handler closed it: it said so and went
  EXPECT_TRUE(h.destroyedSaid);
  QTest::qWait(20);
  EXPECT_FALSE(h.picker);

  // again, by mouse: a click on a picks it
  h.chosen.clear();
  h.destroyedSaid = false;
  QTest::mouseClick(h.button, Qt::LeftButton);
  ASSERT_TRUE(h.picker);
  h.ClickNode(h.Node({0}));
  ASSERT_EQ(h.chosen, std::vector<std::string>{"a"});
  EXPECT_EQ(h.element, &a);
  EXPECT_TRUE(h.destroyedSaid);

  // Escape closes it without choosing
  h.chosen.clear();
  QTest::mouseClick(h.button, Qt::LeftButton);
  ASSERT_TRUE(h.picker);
  h.Key(Qt::Key_Escape);
  QTest::qWait(20);
  EXPECT_FALSE(h.picker);
  EXPECT_TRUE(h.chosen.empty());
}

TEST(ElemListFrm, AHandlersMessageBoxDoesNotCloseThePicker) {
  TBasicElement a(nullptr), c(nullptr);
  const TNamedList list = ModelAB(&a, &c);
  PickerHost h;
  h.list = &list;
  ASSERT_TRUE(ShowActive(h.host));
  QTest::mouseClick(h.button, Qt::LeftButton);
  ASSERT_TRUE(h.picker);
  bool closeDuringBox = true;
  foundation::Services().MessageBox = [&](const TMessageRequest&, bool&) {
    closeDuringBox = h.picker && h.picker->CloseOnDeactivate;
    // the box takes the activation from the picker
    h.host.activateWindow();
    QApplication::processEvents();
    return static_cast<int32_t>(mrOk);
  };
  // a handler that asks and keeps the picker open
  h.picker->fOnSelectElement = [&](QTreeWidget*, bool& close) {
    AppMessageDlg("picked", mtInformation, mbOK);
    close = false;
  };
  h.ClickNode(h.Node({0}));
  QApplication::processEvents();
  foundation::Services().MessageBox = nullptr;
  EXPECT_FALSE(closeDuringBox);
  ASSERT_TRUE(h.picker);
  EXPECT_TRUE(h.picker->isVisible());
  EXPECT_TRUE(h.picker->CloseOnDeactivate);
  h.picker->close();
}

TEST(ElemListFrm, ListsAModelsElementsAndIdentifiersAndReportsThem) {
  GuiLogCapture log;
  TQWMBSObject model(nullptr);
  ASSERT_TRUE(model.ReadFromString("with main; version=70 ;\r\nwith const;\r\n  cnst=(mc# 1.5);\r\n  cnst=(lc# 0.2);\r\n"
                                   "with body1; name=\"Crank\";\r\n  m=mc; ixx=1; iyy=1; izz=1;\r\n"
                                   "with body1; name=\"Rocker\";\r\n  m=1; ixx=1; iyy=1; izz=1;\r\nwith end;\r\n"));
  ASSERT_EQ(model.BodyList.Count(), 2);
  // the bodies under a root of the caller's
  TNamedList bodies;
  bodies.push_back({"Bodies", nullptr, nullptr});
  for (TNamedEntry& e : model.GetNameListSimple(etBody, false)) {
    e.Text += "#";
    bodies.push_back(std::move(e));
  }
  PickerHost h;
  h.list = &bodies;
  ASSERT_TRUE(ShowActive(h.host));
  QTest::mouseClick(h.button, Qt::LeftButton);
  ASSERT_TRUE(h.picker);
  // the current body is selected without being chosen
  h.picker->SelectElement(model.BodyList[1]);
  EXPECT_EQ(h.picker->SelectedElement(), model.BodyList[1]);
  EXPECT_TRUE(h.chosen.empty());
  std::vector<std::string> names;
  for (int i = 0; i < h.Node({})->childCount(); ++i) names.push_back(h.Node({i})->text(0).toStdString());
  EXPECT_EQ(names, (std::vector<std::string>{"Crank", "Rocker"}));
  h.ClickNode(h.Node({0}));
  EXPECT_EQ(h.element, model.BodyList[0]);

  // the identifiers of the model, which the picker frees once it has its tree
  h.list = nullptr;
  QTest::mouseClick(h.button, Qt::LeftButton);
  ASSERT_TRUE(h.picker);
  h.picker->SetElemList(model.GetIdentNameList(true, false));
  EXPECT_EQ(h.picker->fElemList, nullptr);
  QTreeWidgetItem* root = h.Node({});
  ASSERT_NE(root, nullptr);
  std::vector<std::string> idents;
  for (int i = 0; i < root->childCount(); ++i) idents.push_back(root->child(i)->text(0).toStdString());
  // each identifier under its legend
  int lc = -1;
  for (size_t i = 0; i < idents.size(); ++i)
    if (idents[i].rfind("lc", 0) == 0) lc = static_cast<int>(i);
  ASSERT_GE(lc, 0) << idents.size();
  // the index path and the full name of the leaf
  EXPECT_EQ(TElemListFrm::GetIndexArray(root->child(lc)), std::vector<int32_t>{lc});
  h.picker->SetSelectedFirstNodeAtLevel(1);
  EXPECT_EQ(h.picker->TreeView1->currentItem(), root->child(0));
  h.ClickNode(root->child(lc));
  ASSERT_FALSE(h.chosen.empty());
  EXPECT_EQ(h.chosen.back(), idents[static_cast<size_t>(lc)]);
  ASSERT_NE(h.identifier, nullptr);
  EXPECT_EQ(h.identifier->Name, "lc");
}

TEST(ElemListFrm, StaysOnThePrimaryScreen) {
  TElemListFrm picker(nullptr);
  picker.fFreeOnClose = false;
  picker.resize(200, 150);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  picker.SetPosition(screen.right() - 10, screen.bottom() - 10);
  EXPECT_EQ(picker.x() + picker.width(), screen.right() + 1);
  EXPECT_EQ(picker.y() + picker.height(), screen.bottom() + 1);
  picker.SetPosition(-50, -50);
  EXPECT_EQ(picker.x(), 0);
  EXPECT_EQ(picker.y(), 0);
  // an empty tree: nothing to select
  picker.SetElemList(static_cast<const TNamedList*>(nullptr));
  EXPECT_EQ(picker.SetSelectedByIndexArray({0, 1}), nullptr);
}

}  // namespace QW_UNIT
}  // namespace qw::test
