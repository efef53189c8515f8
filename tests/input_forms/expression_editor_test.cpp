// The expression editor as a person uses it: buttons insert operators and
// functions at the caret or around the selection, names come from the tree,
// the check places the caret at the error, and only a checked text leaves
// with OK; from an editor form a double click on an expression edit opens it.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <QTreeWidget>

#include "foundation/forms/qw_edit.h"
#include "input/forms/simple_edit_form.h"
#include "model/bodies/body.h"
#include "model/expression_checks.h"
#include "model/identifiers.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

class ExpressionEditorTest : public ::testing::Test {
 protected:
  GuiLogCapture log;
  OpenWizard w{"FourBar"};
  TSimpleEditForm form;
  void SetUp() override {
    form.SetMemoText("");
    form.SetExpressionType(etConstant);
    form.SetObject(w.model.get());
    ASSERT_TRUE(ShowActive(form));
  }
  QPlainTextEdit* Memo() { return form.findChild<QPlainTextEdit*>("RichEdit"); }
  void Click(const char* button) {
    auto* b = form.findChild<QToolButton*>(button);
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // types Text into an empty text area and selects characters [From, To)
  void TypeAndSelect(const QString& Text, int From, int To) {
    Memo()->clear();
    QTest::keyClicks(Memo(), Text);
    QTextCursor c = Memo()->textCursor();
    c.setPosition(From);
    c.setPosition(To, QTextCursor::KeepAnchor);
    Memo()->setTextCursor(c);
  }
  std::string Shown() { return Memo()->toPlainText().toStdString(); }
};

TEST_F(ExpressionEditorTest, ButtonsInsertAtTheCaretOrAroundTheSelection) {
  struct Case {
    QString typed;
    int from, to;
    const char* button;
    std::string shown;
    int caret;  // after the insertion; -1: not checked
  };
  const Case cases[] = {
      // wrap: the selection goes between the brackets
      {"sin", 0, 3, "btnSin", "sin(sin)", -1},
      // nothing selected: the caret stays inside the pair
      {"2*", 2, 2, "btnSin", "2*sin()", 6},
      {"x", 1, 1, "btnBrackets", "x()", 2},
      // operator: the selection becomes the bracketed operand
      {"a", 0, 1, "btnPlus", "+(a)", -1},
      {"b+c", 0, 3, "btnDiv", "/(b+c)", -1},
      // replace
      {"abc", 1, 3, "btnPi", "api", 3},
      {"q", 0, 1, "SpeedButton1", "sqr()", -1},
      {"", 0, 0, "btnMult", "*", 1},
  };
  for (const Case& c : cases) {
    TypeAndSelect(c.typed, c.from, c.to);
    Click(c.button);
    EXPECT_EQ(Shown(), c.shown) << c.typed.toStdString() << " " << c.button;
    if (c.caret >= 0) {
      EXPECT_EQ(Memo()->textCursor().position(), c.caret) << c.button;
    }
    EXPECT_TRUE(Memo()->hasFocus());
  }
}

TEST_F(ExpressionEditorTest, NamesOfTheTreeAreInsertedWithoutTheirComments) {
  auto* tree = form.findChild<QTreeWidget*>("TreeView");
  auto* kinds = form.findChild<QComboBox*>("cbDataType");
  ASSERT_EQ(kinds->count(), 3);
  EXPECT_EQ(kinds->itemText(0).toStdString(), GetResText(736));
  EXPECT_EQ(kinds->itemText(2).toStdString(), GetResText(701));
  // identifiers in list order, a comment in brackets
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(0).toStdString(), "mc(mass of the crank)");
  TypeAndSelect("2*", 2, 2);
  tree->setCurrentItem(tree->topLevelItem(0));
  QTest::keyClick(tree, Qt::Key_Return);
  EXPECT_EQ(Shown(), "2*mc");
  // bodies come quoted
  kinds->setCurrentIndex(2);
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  EXPECT_EQ(tree->topLevelItem(1)->text(0).toStdString(), "\"Coupler\"");
  // the functions: the plain ones, then the library's call templates; no akispl
  kinds->setCurrentIndex(1);
  std::vector<std::string> names;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) names.push_back(tree->topLevelItem(i)->text(0).toStdString());
  EXPECT_EQ(names.front(), "sin()");
  EXPECT_EQ(names[12], "arccos()");
  EXPECT_EQ(std::count(names.begin(), names.end(), "akispl"), 0);
  EXPECT_NE(std::find(names.begin(), names.end(), "max"), names.end());
}

TEST_F(ExpressionEditorTest, TheIdentifierBeingEditedSeesOnlyThoseBeforeIt) {
  TSimpleEditForm f;
  f.SetIdentToEdit(w.model->IdentifierList->Identifiers[1]);
  f.SetObject(w.model.get());
  ASSERT_EQ(f.IdentList.size(), 1u);
  EXPECT_EQ(f.IdentList[0].Text, "mc(mass of the crank)");
}

TEST_F(ExpressionEditorTest, LinesBreakAfterSemicolonsAndJoinAgain) {
  form.SetMemoText("a;b");
  ASSERT_EQ(Memo()->document()->blockCount(), 2);
  EXPECT_EQ(Memo()->document()->findBlockByNumber(0).text().toStdString(), "a;");
  EXPECT_EQ(Memo()->document()->findBlockByNumber(1).text().toStdString(), "b");
  EXPECT_EQ(form.GetMemoText(), "a;b");
}

TEST_F(ExpressionEditorTest, TheCheckPutsTheCaretAtTheErrorOfTheJoinedText) {
  // the interpreter's own error position of the joined text is the oracle
  for (const std::string& text : {std::string("1+;\n2*(3"), std::string("lc*;\n(2+"), std::string("2+*3")}) {
    Memo()->setPlainText(QString::fromStdString(text));
    const std::string joined = form.GetMemoText();
    int32_t expected = 0;
    EXPECT_FALSE(VerifyExpression(joined, etConstant, w.model.get(), true, expected)) << joined;
    EXPECT_GT(expected, 0) << joined;
    log.lines.clear();
    QTest::mouseClick(form.findChild<QPushButton*>("btnVerify"), Qt::LeftButton);
    EXPECT_FALSE(log.lines.empty()) << "the check says why";
    EXPECT_FALSE(form.CanClose);
    // the document holds one line break per preceding line more than the joined text
    const int pos = Memo()->textCursor().position();
    const QTextBlock b = Memo()->document()->findBlock(pos);
    const int joinedPos = pos - b.blockNumber();
    EXPECT_EQ(joinedPos, std::min<int32_t>(expected, static_cast<int32_t>(joined.size()))) << joined;
    EXPECT_FALSE(Memo()->textCursor().hasSelection());
  }
}

TEST_F(ExpressionEditorTest, OkIsRefusedForABadTextAndCancelAfterACheckIsStillCancel) {
  Memo()->setPlainText("2*(");
  QTest::mouseClick(form.findChild<QPushButton*>("Button1"), Qt::LeftButton);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.result(), 0);
  Memo()->setPlainText("2*mc");
  log.lines.clear();
  QTest::mouseClick(form.findChild<QPushButton*>("btnVerify"), Qt::LeftButton);
  EXPECT_TRUE(form.CanClose);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find(GetResText(553)), std::string::npos);
  // a passed check does not turn Cancel into OK
  QTest::mouseClick(form.findChild<QPushButton*>("Button2"), Qt::LeftButton);
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(ExpressionEditorTest, TheCalculatorsValueIsInsertedWithEightDigits) {
  auto* calc = form.findChild<QLineEdit*>("RxCalcEdit");
  TypeAndSelect("1+", 2, 2);
  QTest::mouseClick(calc, Qt::LeftButton);
  EXPECT_EQ(calc->width(), 100);
  QTest::keyClicks(calc, "3.14159265358979");
  QTest::keyClick(calc, Qt::Key_Return);
  EXPECT_EQ(Shown(), "1+3.1415927");
  EXPECT_TRUE(Memo()->hasFocus());
  EXPECT_LT(calc->width(), 100);
}

// from an editor form: the button of an expression edit, an edit in the
// dialog, OK; the text reaches the element as one undo step
TEST(ExpressionEditorFromForm, TheEditsButtonEditsTheFieldAndOkWritesIt) {
  GuiLogCapture log;
  OpenWizard w("FourBar");
  w.Click(w.Node(3, "Coupler"));
  auto* edit = w.Find<TQwEdit>("edMass");
  ASSERT_NE(edit, nullptr);
  const int undo = w.model->UndoList.Count();
  // Cancel keeps the field
  OnNextModal([](QWidget* d) {
    QTest::mouseClick(d->findChild<QToolButton*>("btnSin"), Qt::LeftButton);
    QTest::mouseClick(d->findChild<QPushButton*>("Button2"), Qt::LeftButton);
  });
  QTest::mouseClick(edit->Button(), Qt::LeftButton);
  EXPECT_EQ(edit->text().toStdString(), "2");
  EXPECT_EQ(w.model->BodyList[1]->GetMassBody(), "2");
  // OK with a product of a number and an identifier from the tree
  OnNextModal([](QWidget* d) {
    auto* memo = d->findChild<QPlainTextEdit*>("RichEdit");
    memo->selectAll();
    QTest::keyClicks(memo, "3*");
    auto* tree = d->findChild<QTreeWidget*>("TreeView");
    tree->setCurrentItem(tree->topLevelItem(0));
    QTest::keyClick(tree, Qt::Key_Return);
    QTest::mouseClick(d->findChild<QPushButton*>("Button1"), Qt::LeftButton);
  });
  QTest::mouseClick(edit->Button(), Qt::LeftButton);
  EXPECT_EQ(edit->text().toStdString(), "3*mc");
  EXPECT_EQ(w.model->BodyList[1]->GetMassBody(), "3*mc");
  EXPECT_EQ(w.model->UndoList.Count(), undo + 1);
}

}  // namespace
}  // namespace qw::test
