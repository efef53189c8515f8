// The user-variable editor on the four-bar model with two variables, one
// using the other: names and expressions typed into the grid, refused names
// with their messages, and a delete refused while the variable is in use.
#include <QAbstractItemView>
#include <QPushButton>
#include <QTableWidget>

#include "foundation/messages.h"
#include "input/forms/variable_form.h"
#include "model/variables.h"
#include "modeltext/error_code_messages.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

// Runs the variable editor on a model holding spd = 2*mc and w2 = spd*3, and checks that grid,
// variable list and model text stay in step. The form's panel is placed in the wizard and filled
// after the variables exist, so grid rows 0 and 1 match list entries 0 and 1. TypeCell edits a
// cell by keyboard, and messages collects what the editor reports in place of a dialog.
struct VarWizard : OpenWizard {
  std::unique_ptr<TVarForm> form;
  std::vector<std::string> messages;
  VarWizard() : OpenWizard("FourBar") {
    for (auto [name, expr] : {std::pair{"spd", "2*mc"}, std::pair{"w2", "spd*3"}}) {
      auto v = std::make_unique<TQWVariable>(model.get(), model.get());
      v->SetName(name);
      v->SetExpression(expr);
      model->VarList.Add(std::move(v));
    }
    form = std::make_unique<TVarForm>(wizard.get());
    form->PanelData->setParent(wizard.get());
    form->PanelData->setGeometry(0, 0, 500, 300);
    form->PanelData->show();
    form->SetCurrentData(model.get());
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      messages.push_back(r.Msg);
      return mrOk;
    };
  }
  ~VarWizard() {
    // The handler captures this fixture, so it goes first; the form is then destroyed while the
    // wizard that its panel was placed in still exists.
    foundation::Services().MessageBox = nullptr;
    form.reset();
  }
  // types into a cell through the grid's own editor
  void TypeCell(int row, int col, const std::string& text) {
    QTableWidget* g = form->sgVariables;
    g->setFocus();
    g->setCurrentCell(row, col);
    g->editItem(g->item(row, col));
    QApplication::processEvents();
    // The grid's cell editor takes the focus when it opens, so the focus widget is the editor.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    // Selecting the old text makes the typed text replace it instead of adding to it.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->selectAll();
    QTest::keyClicks(editor, QString::fromStdString(text));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
  }
  std::string Cell(int row, int col) const { return form->sgVariables->item(row, col)->text().toStdString(); }
};

TEST(VarFormTest, RenamingRewritesTheExpressionsThatUseTheVariable) {
  VarWizard w;
  ASSERT_EQ(w.form->sgVariables->rowCount(), 2);
  EXPECT_EQ(w.Cell(1, 2), "spd*3");
  // Column 1 holds the name and column 2 the expression.
  w.TypeCell(0, 1, "speed");
  EXPECT_TRUE(w.messages.empty());
  EXPECT_EQ(w.model->VarList[0]->GetName(), "speed");
  EXPECT_EQ(w.model->VarList[1]->GetExpression(), "speed*3");
  EXPECT_EQ(w.Cell(1, 2), "speed*3");
  const std::string text = w.Text();
  EXPECT_NE(text.find("speed*3"), std::string::npos);
  // No trace of the old name may remain, neither in the variable's own entry nor in the expression
  // of w2.
  EXPECT_EQ(text.find("spd"), std::string::npos);
  EXPECT_TRUE(w.model->fModified);
}

TEST(VarFormTest, ANameOfAnotherVariableOrOfAnIdentifierIsRefused) {
  struct Case {
    const char* name;
    int text;
  };
  // W2 and a padded w2 both clash with the existing w2, so case and outer spaces do not make a
  // name different. The names mc and lc are identifiers of the model and get another message.
  const Case cases[] = {{"W2", 1510}, {" w2 ", 1510}, {"mc", 331}, {"lc", 331}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh wizard for each case keeps the message count at one and the model unchanged.
    VarWizard w;
    const std::string before = w.Text();
    w.TypeCell(0, 1, c.name);
    ASSERT_EQ(w.messages.size(), 1u);
    std::string name = c.name;
    // The message quotes the name without its outer spaces, so " w2 " is expected as "w2".
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    EXPECT_EQ(w.messages[0], FormatOneString(GetResText(c.text), name));
    EXPECT_EQ(w.model->VarList[0]->GetName(), "spd");
    EXPECT_EQ(w.Cell(0, 1), "spd");
    EXPECT_EQ(w.Text(), before);
  }
}

TEST(VarFormTest, AnExpressionTypedIsStoredAndABadOneRefused) {
  VarWizard w;
  w.TypeCell(1, 2, "spd+lc");
  EXPECT_EQ(w.model->VarList[1]->GetExpression(), "spd+lc");
  EXPECT_NE(w.Text().find("spd+lc"), std::string::npos);
  w.TypeCell(1, 2, "spd+*");
  EXPECT_FALSE(w.messages.empty());
  // The last good expression survives in the variable, and the cell goes back to it.
  EXPECT_EQ(w.model->VarList[1]->GetExpression(), "spd+lc");
  EXPECT_EQ(w.Cell(1, 2), "spd+lc");
}

TEST(VarFormTest, AVariableInUseIsNotDeletedAndAFreeOneIs) {
  VarWizard w;
  w.form->sgVariables->setCurrentCell(0, 1);
  QTest::mouseClick(w.form->btnDeleteVariable, Qt::LeftButton);
  ASSERT_EQ(w.messages.size(), 1u);
  // A prefix test: just the first 16 characters of the expected text must open the message, so its
  // later part is left open.
  EXPECT_EQ(w.messages[0].rfind(FormatOneString(GetResText(1511), "spd").substr(0, 16), 0), 0u) << w.messages[0];
  EXPECT_EQ(w.model->VarList.Count(), 2);
  // Nothing refers to w2, so this delete goes through, whereas spd was held by the expression of
  // w2.
  w.form->sgVariables->setCurrentCell(1, 1);
  QTest::mouseClick(w.form->btnDeleteVariable, Qt::LeftButton);
  EXPECT_EQ(w.model->VarList.Count(), 1);
  EXPECT_EQ(w.form->sgVariables->rowCount(), 1);
  EXPECT_EQ(w.Text().find("w2"), std::string::npos);
  QTest::mouseClick(w.form->btnAddVariable, Qt::LeftButton);
  EXPECT_EQ(w.model->VarList.Count(), 2);
  EXPECT_EQ(w.form->sgVariables->rowCount(), 2);
}

}  // namespace
}  // namespace qw::test
