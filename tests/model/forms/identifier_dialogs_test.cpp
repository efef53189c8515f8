/*
 * Drives the identifier edit dialog, the table of new symbols and the one-line text input through
 * their widgets, then checks the answer, the logged messages and the state of the identifier list.
 * The edit tests fill a form through Check, which returns the result of ChooseIdentifier, and
 * compare a Snapshot of the list from before with one from after. The new-symbols tests build on
 * the same fixture and add two loose identifiers, the second computed from the first. Where a
 * dialog runs modally, its answer is registered with OnNextModal before exec or Modify, because
 * that call returns once the dialog has closed.
 */
#include "model/forms/identifier_dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "tests/common/test_util.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "model/custom_object.h"
#include "model/identifiers.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/expressions/interpreter.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw {
namespace {

// the names, expressions and comments of a list, in order
std::vector<std::string> Snapshot(const TIdentifierList& list) {
  // Plain strings are collected rather than pointers, so a copy taken earlier stays comparable
  // after the list has changed. An identifier a with value 1.5 and comment "length" becomes
  // "a=1.5|length", and a changed order shows as a difference too.
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.Count(); ++i) {
    TIdentifier* id = list.GetItem(i);
    out.push_back(id->Name + "=" + id->GetExpression() + "|" + id->comment);
  }
  return out;
}

// Fixture with an empty model list, a form that outlives each check and a capture of the logged
// lines.
class IdenEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::GuiApp();
    // The expected messages are looked up with GetResText, so the texts must be loaded first. A
    // failed ASSERT in SetUp also keeps the test body from running.
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    model = std::make_unique<TQWCustomObject>(nullptr);
    // Borrowed pointer: the list belongs to the model and is valid as long as the model is.
    list = model->IdentifierList.get();
  }
  // Answers the dialog without showing it. A fresh form gets the identifier, then the typed name
  // and expression, and the comment stays as SetIdentifier left it. The result is that of
  // ChooseIdentifier, true when the input is accepted.
  bool Check(TIdentifier* id, const std::string& name, const std::string& expr) {
    form = std::make_unique<TIdenEditForm>();
    form->SetIdentifier(id);
    form->EditName->setText(QString::fromStdString(name));
    form->EditExpr->setText(QString::fromStdString(expr));
    // Cleared just before the check, so the lines found afterwards come from this one call, even
    // when a test calls Check in a loop.
    log.lines.clear();
    return form->ChooseIdentifier();
  }
  std::unique_ptr<TQWCustomObject> model;
  TIdentifierList* list = nullptr;
  // Kept after Check returns so that a test can read the caret position, the dialog result or
  // NewWereAdded. Declared after the model, it is destroyed before it.
  std::unique_ptr<TIdenEditForm> form;
  test::GuiLogCapture log;
};

TEST_F(IdenEditTest, ControlsCarryTheIdentifier) {
  list->AddIdentifier("a", 1.5, true, posLast, "length");
  TIdenEditForm f;
  TIdentifier* a = list->FindByName("a");
  // An identifier marked this way may be looked at but its expression may not be typed over, which
  // the disabled EditExpr below shows. The mark has to be set before SetIdentifier fills the
  // controls.
  a->InternalComputation = true;
  f.SetIdentifier(a);
  EXPECT_EQ(f.EditName->text(), "a");
  EXPECT_EQ(f.EditExpr->text(), "1.5");
  EXPECT_EQ(f.EditComment->text(), "length");
  EXPECT_FALSE(f.EditExpr->isEnabled());
  EXPECT_EQ(f.Label2->text().toStdString(), GetResText(1648));
  EXPECT_EQ(f.EditExpr->GetExpressionType(), etAdvancedConst);
  EXPECT_FALSE(f.NewWereAdded());
  for (const char* n : {"Label1", "Label2", "Label3", "EditName", "EditExpr", "EditComment", "Button1", "Button2"})
    EXPECT_NE(f.findChild<QWidget*>(n), nullptr) << n;
}

// Each bad name has its own message, and a refusal must leave the list as it was, including the
// name of the edited identifier.
TEST_F(IdenEditTest, BadNamesAreRefusedAndNothingChanges) {
  list->AddIdentifier("a", 1, true, posLast, "");
  list->AddIdentifier("b", 2, true, posLast, "");
  // "B" collides with the existing b because names are compared without regard to case. "begin",
  // "E" and "Pi" are well-formed but reserved, each with its own message number.
  struct Case {
    std::string name;
    int32_t msg;
  } cases[] = {{"1a", 330}, {"a b", 330}, {"begin", 332}, {"E", 1193}, {"Pi", 1194}, {"B", 331}};
  for (const Case& c : cases) {
    const auto before = Snapshot(*list);
    TIdentifier* a = list->FindByName("a");
    EXPECT_FALSE(Check(a, c.name, "1")) << c.name;
    ASSERT_EQ(log.lines.size(), 1u) << c.name;
    EXPECT_EQ(log.lines[0], "[error] " + FormatOneString(GetResText(c.msg), c.name)) << c.name;
    EXPECT_EQ(Snapshot(*list), before) << c.name;
    EXPECT_NE(form->result(), QDialog::Accepted);
    // the edited identifier is found by its name again
    EXPECT_EQ(list->FindByName("a"), a);
  }
}

TEST_F(IdenEditTest, CaretGoesToTheFirstBadCharacter) {
  list->AddIdentifier("a", 1, true, posLast, "");
  // The "$" stands at position 2, counted from zero after "a" and "b", and that is where the caret
  // must land.
  EXPECT_FALSE(Check(list->FindByName("a"), "ab$c", "1"));
  EXPECT_EQ(form->EditName->cursorPosition(), 2);
}

// A new value is tried on the identifiers that depend on it before it is accepted. Whether the
// trial fails or passes, the list must read afterwards as it did before.
TEST_F(IdenEditTest, NewValueMustLetTheExpressionsBelowEvaluate) {
  list->AddIdentifier("a", 1, true, posLast, "");
  list->AddIdentifierExpression("b", "1/(a-2)", false, "");
  list->AddIdentifierExpression("c", "ln(a)", false, "");
  TIdentifier* a = list->FindByName("a");
  const auto before = Snapshot(*list);
  // larger: b divides by zero
  EXPECT_FALSE(Check(a, "a", "2"));
  // With a = 2 the divisor a-2 is zero, so b fails, and the message quotes the expression that
  // could not be evaluated.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "[error] " + InterpreterErrorText(ieDivisionByZero, "") + " \"1/(a-2)\"");
  EXPECT_EQ(Snapshot(*list), before);
  // The snapshot compares texts, so the computed number is checked separately: the trial value 2
  // must not remain in a.
  EXPECT_DOUBLE_EQ(a->GetValue(), 1.0);
  // smaller: ln of zero
  EXPECT_FALSE(Check(a, "a", "0"));
  ASSERT_EQ(log.lines.size(), 1u);
  // With a = 0, b is 1/(0-2) = -0.5 and passes, so the message has to name c, whose logarithm of
  // zero fails.
  EXPECT_NE(log.lines[0].find("\"ln(a)\""), std::string::npos) << log.lines[0];
  EXPECT_EQ(Snapshot(*list), before);
  EXPECT_DOUBLE_EQ(a->GetValue(), 1.0);
  // a fine value passes
  EXPECT_TRUE(Check(a, "a", "5"));
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(Snapshot(*list), before);  // the caller applies the result
}

// The typed 2.00000000001 differs from the stored 2 by 1e-11, which counts as no change. The check
// of dependents is skipped, although b has no value at a = 2.
TEST_F(IdenEditTest, ValueWithinTheToleranceIsNotChecked) {
  list->AddIdentifier("a", 2, true, posLast, "");
  list->AddIdentifierExpression("b", "1/(a-2)", false, "");
  EXPECT_TRUE(Check(list->FindByName("a"), "a", "2.00000000001"));
  EXPECT_TRUE(log.lines.empty());
}

// An expression may use identifiers that stand above its own in the list. Here a is first and b
// second, so "b+1" for a is refused.
TEST_F(IdenEditTest, ExpressionNamingAnIdentifierBelowIsRefused) {
  list->AddIdentifier("a", 1, true, posLast, "");
  list->AddIdentifier("b", 2, true, posLast, "");
  const auto before = Snapshot(*list);
  EXPECT_FALSE(Check(list->FindByName("a"), "a", "b+1"));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "[error] " + InterpreterErrorText(ieMarkedIdentifier, ""));
  EXPECT_EQ(Snapshot(*list), before);
  // Unknown names are collected in NewIdentifiers during a check, and a refusal must leave that
  // collection empty.
  EXPECT_EQ(list->NewIdentifiers.Count(), 0);
  // an unknown name next to the refused one leaves no pending identifier
  EXPECT_FALSE(Check(list->FindByName("a"), "a", "zz+b"));
  EXPECT_EQ(Snapshot(*list), before);
  EXPECT_EQ(list->FindByName("zz"), nullptr);
}

// The unknown zz is inserted at index 1, directly above b, so that it comes before its user. The
// expression of b still reads "2", since applying the typed text is left to the caller.
TEST_F(IdenEditTest, UnknownNameBecomesANewIdentifierAbove) {
  list->AddIdentifier("a", 1, true, posLast, "");
  list->AddIdentifier("b", 2, true, posLast, "");
  TIdentifier* b = list->FindByName("b");
  EXPECT_TRUE(Check(b, "b", "a+zz"));
  EXPECT_TRUE(form->NewWereAdded());
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(list->GetItem(1)->Name, "zz");
  EXPECT_EQ(list->GetItem(2), b);
  EXPECT_EQ(b->Name, "b");
  EXPECT_EQ(b->GetExpression(), "2");
}

TEST_F(IdenEditTest, BadExpressionSyntaxIsRefused) {
  list->AddIdentifier("a", 1, true, posLast, "");
  const auto before = Snapshot(*list);
  EXPECT_FALSE(Check(list->FindByName("a"), "a", "2+*3"));
  EXPECT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(Snapshot(*list), before);
}

// OK is pressed first with the name b, which is taken, so the dialog refuses and stays open;
// Cancel then ends it. The edited identifier must come out enabled and findable by its old name.
TEST_F(IdenEditTest, CancelKeepsTheIdentifierFindable) {
  list->AddIdentifier("a", 1, true, posLast, "");
  list->AddIdentifier("b", 2, true, posLast, "");
  TIdentifier* a = list->FindByName("a");
  TIdenEditForm f;
  f.SetIdentifier(a);
  test::OnNextModal([&](QWidget*) {
    f.EditName->setText("b");
    f.Button1->click();
    f.Button2->click();
  });
  EXPECT_EQ(f.exec(), QDialog::Rejected);
  EXPECT_EQ(list->FindByName("a"), a);
  EXPECT_TRUE(a->fEnabled);
}

// ---------------------------------------------------------------- new symbols

class NewSymbolsTest : public IdenEditTest {
 protected:
  // Neither identifier belongs to a list, hence the null argument. The expression of y uses x, so
  // the pair shows whether renaming the first reaches the second.
  void SetUp() override {
    IdenEditTest::SetUp();
    x = std::make_unique<TIdentifier>(nullptr);
    x->Name = "x";
    x->SetValue(3);
    y = std::make_unique<TIdentifier>(nullptr);
    y->Name = "y";
    y->SetExpression("x*2");
  }
  std::unique_ptr<TIdentifier> x, y;
};

TEST_F(NewSymbolsTest, RowsAndPages) {
  list->Pages.push_back({"geometry", {}});
  TNewSymbolsFrm f;
  f.SetWizardProject(model.get());
  f.AssignIdentifiers({x.get(), y.get()});
  ASSERT_EQ(f.StringGrid->rowCount(), 2);
  EXPECT_EQ(f.StringGrid->item(0, 0)->text(), "x");
  EXPECT_EQ(f.StringGrid->item(0, 1)->text(), "3");
  // The box offers a first entry that stands for no page, followed by the pages, so one page gives
  // two entries.
  ASSERT_EQ(f.cbSheets->count(), 2);
  EXPECT_EQ(f.cbSheets->itemText(0).toStdString(), GetResText(976));
  EXPECT_EQ(f.cbSheets->itemText(1), "geometry");
  EXPECT_FALSE(f.StringGrid->item(0, 0)->flags() & Qt::ItemIsEditable);
  f.SetCanRenameSymbols(true);
  EXPECT_TRUE(f.StringGrid->item(0, 0)->flags() & Qt::ItemIsEditable);
}

// An empty value cell is read as 0 and replaces the 3 that x had. FormClose writes into the
// identifiers it was given and does not add them to the model's list.
TEST_F(NewSymbolsTest, EmptyValueGivesZeroAndCommentsAreTaken) {
  TNewSymbolsFrm f;
  f.SetWizardProject(model.get());
  f.AssignIdentifiers({x.get(), y.get()});
  f.StringGrid->item(0, 1)->setText("");
  f.StringGrid->item(0, 2)->setText("the x");
  EXPECT_TRUE(f.FormClose());
  EXPECT_DOUBLE_EQ(x->GetValue(), 0.0);
  EXPECT_EQ(x->comment, "the x");
  EXPECT_EQ(list->Count(), 0);
}

TEST_F(NewSymbolsTest, RefusedCellsChangeNothing) {
  list->AddIdentifier("x", 7, true, posLast, "model x");
  const auto before = Snapshot(*list);
  TNewSymbolsFrm f;
  f.SetWizardProject(model.get());
  f.SetCanRenameSymbols(true);
  f.AssignIdentifiers({x.get(), y.get()});
  // Rows and columns count from 0 here. "X" is already in use by x when case is ignored, "t", "2y"
  // and "begin" are not usable as names, and "abc" is not a number.
  struct Case {
    int row, col;
    std::string text;
    int32_t msg;
  } cases[] = {{1, 0, "X", 737}, {1, 0, "t", 214}, {1, 0, "2y", 214}, {1, 0, "begin", 212}, {0, 1, "abc", 215}};
  for (const Case& c : cases) {
    const QString old = f.StringGrid->item(c.row, c.col)->text();
    f.StringGrid->item(c.row, c.col)->setText(QString::fromStdString(c.text));
    log.lines.clear();
    // CheckCell takes the column first and counts rows from 1, so table row 1 is passed as 2.
    EXPECT_FALSE(f.CheckCell(c.col, c.row + 1)) << c.text;
    f.StringGrid->setCurrentCell(c.row, c.col);
    EXPECT_FALSE(f.FormClose()) << c.text;
    ASSERT_GE(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "[information] " + FormatOneString(GetResText(c.msg), c.text));
    EXPECT_EQ(Snapshot(*list), before);
    EXPECT_EQ(x->Name, "x");
    EXPECT_EQ(y->Name, "y");
    EXPECT_DOUBLE_EQ(x->GetValue(), 3.0);
    // The good text goes back, so the next case meets its own bad cell and no leftover.
    f.StringGrid->item(c.row, c.col)->setText(old);
  }
}

TEST_F(NewSymbolsTest, RenamingRewritesLaterExpressionsAndTellsTheCaller) {
  TNewSymbolsFrm f;
  f.SetWizardProject(model.get());
  f.SetCanRenameSymbols(true);
  std::vector<std::string> calls;
  f.OnRenameIdentifier = [&](const std::string& o, const std::string& n, std::string& p, std::vector<TBasicElement*>* e) {
    // The "!" is appended if a text or a vector comes along with the rename. The plain strings
    // expected below therefore also prove that the third argument is empty and the fourth is null.
    calls.push_back("rename " + o + ">" + n + (p.empty() && !e ? "" : "!"));
    return 0;
  };
  f.OnReplaceSymbol = [&](const std::string& o, const std::string& n) {
    calls.push_back("replace " + o + ">" + n);
    return 0;
  };
  f.AssignIdentifiers({x.get(), y.get()});
  f.StringGrid->item(0, 0)->setText("len");
  EXPECT_TRUE(f.FormClose());
  EXPECT_EQ(x->Name, "len");
  // y stands after x, so its "x*2" follows the rename. The two callbacks must come in the order
  // rename, then replace.
  EXPECT_EQ(y->GetExpression(), "len*2");
  EXPECT_EQ(calls, (std::vector<std::string>{"rename x>len", "replace x>len"}));
}

// When the model already has an identifier of that name, it takes over the typed value and
// comment: 7 becomes 9 and "old" becomes "new".
TEST_F(NewSymbolsTest, KnownNamesGiveTheModelTheirValue) {
  list->AddIdentifier("x", 7, true, posLast, "old");
  TNewSymbolsFrm f;
  f.SetWizardProject(model.get());
  f.AssignIdentifiers({x.get()});
  f.StringGrid->item(0, 1)->setText("9");
  f.StringGrid->item(0, 2)->setText("new");
  EXPECT_TRUE(f.FormClose());
  EXPECT_DOUBLE_EQ(list->FindByName("x")->GetValue(), 9.0);
  EXPECT_EQ(list->FindByName("x")->comment, "new");
}

TEST_F(NewSymbolsTest, AcceptPutsNewIdentifiersOnThePage) {
  list->Pages.push_back({"geometry", {}});
  TNewSymbolsFrm f;
  f.SetWizardProject(model.get());
  f.AssignIdentifiers({x.get(), y.get()});
  // Entry 0 means no page, so entry 1 is Pages[0], and accepting puts both identifiers there in
  // row order.
  f.cbSheets->setCurrentIndex(1);
  test::OnNextModal([&](QWidget*) { f.Button1->click(); });
  EXPECT_EQ(f.exec(), QDialog::Accepted);
  ASSERT_EQ(list->Pages.size(), 1u);
  EXPECT_EQ(list->Pages[0].Identifiers, (std::vector<TIdentifier*>{x.get(), y.get()}));
}

TEST_F(NewSymbolsTest, EscapeRunsTheClosingChecks) {
  TNewSymbolsFrm f;
  f.SetWizardProject(model.get());
  f.AssignIdentifiers({x.get()});
  f.StringGrid->item(0, 1)->setText("oops");
  // Escape does not bypass the checks: "oops" is no number and the dialog stays. The corrected
  // cell and second Escape are needed for exec to return.
  test::OnNextModal([&](QWidget* w) {
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());  // refused: stays open
    f.StringGrid->item(0, 1)->setText("4");
    QTest::keyClick(w, Qt::Key_Escape);
  });
  f.exec();
  EXPECT_DOUBLE_EQ(x->GetValue(), 4.0);
}

// ---------------------------------------------------------------- text input

TEST(StringEditTest, PromptAndCaptionFillEachOther) {
  // Setting the prompt or the caption also fills the other one while it is empty. A text already
  // set is kept: the caption "Pages" leaves the prompt "Page name" alone.
  TStringEdit a;
  EXPECT_EQ(a.GetPrompt(), "");
  a.SetPrompt("Page name");
  EXPECT_EQ(a.GetFormCaption(), "Page name");
  a.SetFormCaption("Pages");
  EXPECT_EQ(a.GetPrompt(), "Page name");
  TStringEdit b;
  b.SetFormCaption("Lists");
  EXPECT_EQ(b.GetPrompt(), "Lists");
}

TEST(StringEditTest, OkStoresTheTextCancelKeepsIt) {
  test::GuiApp();
  TStringEdit s;
  s.SetPrompt("Name");
  s.Value = "old";
  test::OnNextModal([](QWidget* w) {
    auto* edit = w->findChild<QLineEdit*>("Edit");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "old");
    EXPECT_EQ(w->findChild<QLabel*>("AboutL")->text(), "Name");
    EXPECT_EQ(w->windowTitle(), "Name");
    edit->setText("new");
    w->findChild<QPushButton*>("BitBtn1")->click();
  });
  // Modify runs the dialog and returns true after OK, with the typed text stored in Value. After
  // Cancel it returns false and Value keeps "new".
  EXPECT_TRUE(s.Modify());
  EXPECT_EQ(s.Value, "new");
  test::OnNextModal([](QWidget* w) {
    w->findChild<QLineEdit*>("Edit")->setText("other");
    w->findChild<QPushButton*>("BitBtn2")->click();
  });
  EXPECT_FALSE(s.Modify());
  EXPECT_EQ(s.Value, "new");
}

}  // namespace
}  // namespace qw
