#pragma once
// A model wizard on a model folder, as the program opens it: the program's
// start-up, the model read from a copy of a fixture folder, the wizard shown
// offscreen. Messages become log lines; the tests drive the widgets with
// QTest, found by object name.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/program_start.h"
#include "cad/cad_object.h"
#include "input/forms/data_list_form.h"
#include "input/forms/elem_list_form.h"
#include "input/forms/qw_wizard_form.h"
#include "input/forms/two_body_form.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {

// the program's start-up once for the test program
class InputFormsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    GuiApp();
    static std::string program = BinFolder() + "/test_input_forms";
    static char* argv[] = {program.data(), nullptr};
    ASSERT_TRUE(StartProgram(1, argv));
  }
  void TearDown() override { FinishProgram(); }
};

// a model folder copied from the fixtures (the test may change and save it)
inline std::string CopyFixture(const TempDir& dir, const std::string& name) {
  const std::string folder = dir.path + "/" + name;
  std::filesystem::copy(std::string(QW_TEST_FIXTURES) + "/" + name, folder, std::filesystem::copy_options::recursive);
  return folder;
}

// the texts of a node's children
inline std::vector<std::string> Children(QTreeWidgetItem* n) {
  std::vector<std::string> r;
  for (int i = 0; i < n->childCount(); ++i) r.push_back(n->child(i)->text(0).toStdString());
  return r;
}

// the node of an open element picker that carries Obj, made visible; none
// when the picker does not list it
inline QTreeWidgetItem* PickerNode(TElemListFrm* Picker, const TBasicElement* Obj) {
  if (!Picker || !Obj) return nullptr;
  Picker->SelectElement(Obj);
  QTreeWidgetItem* n = Picker->TreeView1->currentItem();
  if (!n || Picker->SelectedElement() != Obj) return nullptr;
  Picker->TreeView1->scrollToItem(n);
  return n;
}

// a click on the picker's node of Obj, as a person picks it; false when not listed
inline bool ClickPickerNode(TElemListFrm* Picker, const TBasicElement* Obj) {
  QTreeWidgetItem* n = PickerNode(Picker, Obj);
  if (!n) return false;
  QTreeWidget* tree = Picker->TreeView1;
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(n).center());
  QApplication::processEvents();
  return true;
}

// the body chosen for end tag of a two-body editor from its body picker, by a
// click; false when there is no picker or it does not list the body
inline bool PickBody(TTwoBodyForm* f, int tag, TBasicElement* body) {
  f->ceBody1ButtonClick(tag);
  if (!f->BodyList) return false;
  return ClickPickerNode(f->BodyList, body);
}

struct OpenWizard {
  TempDir dir{"qwwizard"};
  std::unique_ptr<TQWCADObject> model;
  std::unique_ptr<TQWWizardForm> wizard;

  explicit OpenWizard(const std::string& fixture) {
    const std::string folder = CopyFixture(dir, fixture);
    model = std::make_unique<TQWCADObject>();
    EXPECT_TRUE(model->ReadFromFile(folder)) << folder;
    wizard = std::make_unique<TQWWizardForm>();
    wizard->resize(1000, 700);
    wizard->SetWizardProject(model.get());
    EXPECT_TRUE(ShowActive(*wizard));
  }
  ~OpenWizard() {
    // the window goes before its model
    wizard.reset();
    model.reset();
  }

  QTreeWidget* Tree() const { return wizard->findChild<QTreeWidget*>("ObjectView"); }
  QTreeWidgetItem* Category(int tab) const { return Tree()->topLevelItem(0)->child(tab); }
  QTreeWidgetItem* Node(int tab, const std::string& name) const {
    QTreeWidgetItem* cat = Category(tab);
    for (int i = 0; i < cat->childCount(); ++i)
      if (cat->child(i)->text(0).toStdString() == name) return cat->child(i);
    return nullptr;
  }
  // a click on a tree node, as a person makes it
  void Click(QTreeWidgetItem* node) const {
    ASSERT_NE(node, nullptr);
    Tree()->scrollToItem(node);
    const QRect r = Tree()->visualItemRect(node);
    ASSERT_FALSE(r.isEmpty()) << node->text(0).toStdString();
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, r.center());
    QApplication::processEvents();
  }
  template <class T>
  T* Find(const char* name) const {
    return wizard->findChild<T*>(name);
  }
  TDataListForm* ListForm() const { return wizard->ActiveListForm(); }
  std::string Text() const { return model->SaveToString(); }
  // types a text into an edit: click, select all, type, then Enter
  static void TypeInto(QLineEdit* edit, const std::string& text, bool enter = true) {
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromStdString(text));
    if (enter) QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
  }
};

}  // namespace qw::test
