// The identifier window driven as a user would: the edit dialog, the page
// dialogs and the file dialogs answered through OnNextModal and the hooks,
// keys and mouse through QTest.
#include "model/forms/identifier_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <filesystem>

#include "foundation/file_kinds.h"
#include "foundation/forms/qw_controls.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "model/custom_object.h"
#include "model/forms/identifier_dialogs.h"
#include "model/identifiers.h"
#include "model/services.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/function_library.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "foundation/services.h"

namespace qw {
namespace QW_UNIT {

// an element with one expression, renamed like the model's elements
class TExprElement : public TBasicElement {
 public:
  // Sets fName directly; it is the name by which the element appears in the lists of uses, as in
  // "spring(1)".
  TExprElement(TQWCustomObject* model, const std::string& name, const std::string& expr)
      : TBasicElement(model), Expr(expr) {
    fName = name;
  }
  // The returned number of replacements is what the window adds up and shows per element. Whole
  // symbols count: in "a^2+ab" the name a is found once and ab is left alone.
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override {
    return ReplaceSymbol(oldName, newName, Expr);
  }
  std::string Expr;
};

// a model whose scan visits its expression elements
class TScanModel : public TQWCustomObject {
 public:
  TScanModel() : TQWCustomObject(nullptr) {}
  // The base class visits its own expressions first, then the elements get the same callback and
  // record, so what is found adds up in one place. Without the loop, uses inside Elements would go
  // unnoticed when an identifier is deleted.
  void Scan(const TScanProc& callback, TScanRecord* data) override {
    TQWCustomObject::Scan(callback, data);
    for (auto& e : Elements) e->Scan(callback, data);
  }
  // Counts the calls that mark the model as modified; resetting the mark is passed on but not
  // counted.
  void SetModified(bool value) override {
    TQWCustomObject::SetModified(value);
    if (value) ++ModifiedCount;
  }
  // The model owns its elements. They are scanned in the order they were pushed, which is the
  // order the messages name them in.
  std::vector<std::unique_ptr<TExprElement>> Elements;
  int32_t ModifiedCount = 0;
};

// Writes the identifiers first, in list order, then one line per page with the names it refers to.
// A list with a = 2 and an empty page p gives "a=2|" and "page p:", so a test can compare list and
// pages in one step.
std::vector<std::string> Snapshot(const TIdentifierList& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.Count(); ++i) {
    TIdentifier* id = list.GetItem(i);
    out.push_back(id->Name + "=" + id->GetExpression() + "|" + id->comment);
  }
  for (const TIdentifierPage& p : list.Pages) {
    std::string s = "page " + p.Name + ":";
    for (TIdentifier* id : p.Identifiers) s += " " + id->Name;
    out.push_back(s);
  }
  return out;
}

// the value of an expression text, evaluated on its own
double Evaluate(const std::string& expr) {
  // The list holds r alone, so the expression has to consist of numbers and functions; it cannot
  // refer to identifiers of the model.
  TIdentifierList scratch;
  scratch.AddIdentifierExpression("r", expr, false, "");
  TIdentifier* r = scratch.FindByName("r");
  const double v = r->GetValue();
  // Looked at after GetValue, so an error met while evaluating is reported together with the
  // expression, not just as a wrong number.
  EXPECT_EQ(r->fErrorCode, 0) << expr;
  return v;
}

// fills the next identifier edit dialog and presses OK (or Cancel)
void AnswerEdit(const std::string& name, const std::string& expr, const std::string& comment = "",
                bool ok = true, std::string* caption = nullptr) {
  // Captures by copy, because the handler runs later, when the arguments of AnswerEdit are gone.
  // Just the pointer caption is copied, so the string it points to must live until the dialog has
  // been answered.
  test::OnNextModal([=](QWidget* w) {
    auto* f = qobject_cast<TIdenEditForm*>(w);
    ASSERT_NE(f, nullptr);
    // Read before a button is pressed, while the dialog is still open.
    if (caption) *caption = f->windowTitle().toStdString();
    f->EditName->setText(QString::fromStdString(name));
    f->EditExpr->setText(QString::fromStdString(expr));
    f->EditComment->setText(QString::fromStdString(comment));
    if (ok) {
      f->Button1->click();
      if (f->isVisible()) f->reject();  // refused: the test sees the list unchanged
    } else {
      f->Button2->click();
    }
  });
}

// fills the next one-line input and presses OK or Cancel
void AnswerText(const std::string& text, bool ok = true) {
  // Works like AnswerEdit: register first, then call the command that opens the input. Copies of
  // text and ok are kept for that later moment.
  test::OnNextModal([=](QWidget* w) {
    auto* f = qobject_cast<TStringEditForm*>(w);
    ASSERT_NE(f, nullptr);
    f->Edit->setText(QString::fromStdString(text));
    (ok ? f->BitBtn1 : f->BitBtn2)->click();
  });
}

// Fixture with a model, its list and an identifier window that is not yet connected to the list.
// Tests usually fill the list first and then call Attach, so that the table shows it from the
// start.
class IdentifierWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::GuiApp();
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    model = std::make_unique<TScanModel>();
    list = model->IdentifierList.get();
    form = new TIdentifierForm;
    form->resize(600, 400);
    // Identifiers reach their edit dialog through a service entry. While that entry is empty,
    // Modify reports imNoModify and opens nothing.
    InstallIdentifierEditDialog();
  }
  // The hooks go first, since they capture the fixture. The window is deleted here, while the
  // model and its list still exist, and the texts are freed after it. If a test has already
  // destroyed the window, data() is null and delete does nothing.
  void TearDown() override {
    foundation::Services().MessageBox = nullptr;
    foundation::Services().FileDialog = nullptr;
    delete form.data();
    FreeResTable();
  }
  void Attach() { form->SetIdentifierList(list); }
  // answers every box with Answer and records its text
  void AnswerBoxes(int32_t Answer) {
    // Boxes offering Yes, No or Cancel get the given answer; a box with none of these, such as a
    // plain notice, gets mrOk. Calling AnswerBoxes again replaces the hook but keeps the texts
    // recorded so far, which is why tests clear boxes themselves.
    foundation::Services().MessageBox = [this, Answer](const TMessageRequest& r, bool&) {
      boxes.push_back(r.Msg);
      return (r.Buttons & (mbYes | mbNo | mbCancel)) ? Answer : mrOk;
    };
  }
  std::unique_ptr<TScanModel> model;
  TIdentifierList* list = nullptr;
  // A guarded pointer, because the window can go away during a test, by close or by an explicit
  // delete; it then reads as null.
  QPointer<TIdentifierForm> form;
  test::GuiLogCapture log;
  std::vector<std::string> boxes;
};

// The controls are looked up by object name, so renaming one in the window breaks this test even
// if the code still compiles.
TEST_F(IdentifierWindowTest, ControlsAndModes) {
  for (const char* n : {"ParentPanel", "Panel1", "PageScroller", "btnIdenAdd", "btnIdenEdit", "SpeedButton1", "btnAdd",
                        "btnEdit", "btnPageSet", "btnDelete", "btnIdensRead", "btnIdensSave", "btnAutoRefresh",
                        "btnSeparateWindow", "tcIdentifiers", "StringGrid"})
    EXPECT_NE(form->findChild<QWidget*>(n), nullptr) << n;
  for (const char* n : {"puAddIdentifier", "puAddList", "N4", "N3", "puDeleteIdentifier", "puCopyToClipboard",
                        "miCopyAll", "puAddSheet", "puEditSheet", "puSetSheet", "puDeleteSheet", "puRemoveIden",
                        "miRefreshObject", "N5", "miSetSelected", "miReadFromSubs", "IDENTMESSAGE", "miCopyAll1",
                        "CreateNewTab", "DeleteTab", "InsertIden"})
    EXPECT_NE(form->findChild<QAction*>(n), nullptr) << n;
  // No list has been attached yet, so there is nothing the commands could work on.
  for (QAction* a : form->ActionList) EXPECT_FALSE(a->isEnabled());
  EXPECT_EQ(form->windowTitle().toStdString(), GetResText(1374));
  // Cells takes the column first, then the row, and row 0 holds the headings.
  EXPECT_EQ(form->Cells(0, 0), GetResText(261));
  EXPECT_EQ(form->Cells(1, 0), GetResText(785));
  EXPECT_EQ(form->Cells(2, 0), GetResText(335));
  EXPECT_EQ(form->Cells(3, 0), GetResText(408));
  EXPECT_TRUE(form->btnAutoRefresh->isChecked());

  struct Case {
    TIdenFormMode mode;
    bool toolbar, autoRefresh, files;
  } cases[] = {{imInput, true, true, false}, {imIntegrator, false, true, false}, {imInstrument, true, false, true}};
  for (const Case& c : cases) {
    form->SetMode(c.mode);
    // The window has not been shown, so isVisible would be false for all of these controls.
    // isHidden tells whether a control was hidden explicitly, which is what the mode decides.
    EXPECT_EQ(!form->Panel1->isHidden(), c.toolbar) << c.mode;
    EXPECT_EQ(!form->btnAutoRefresh->isHidden(), c.autoRefresh) << c.mode;
    EXPECT_EQ(!form->btnIdensRead->isHidden(), c.files) << c.mode;
    EXPECT_EQ(!form->btnIdensSave->isHidden(), c.files) << c.mode;
    EXPECT_EQ(form->StringGrid->editTriggers(), QAbstractItemView::NoEditTriggers) << c.mode;
  }
  // the calculator: its own list and caption
  EXPECT_NE(form->GetIdentifierList(), nullptr);
  // Depends on imInstrument being the last case of the loop, as the window is still in that mode
  // here.
  EXPECT_EQ(form->windowTitle().toStdString(), GetResText(1595));
  EXPECT_TRUE(form->btnSeparateWindow->isHidden());
}

// Covers both layouts of a row and the number format. A constant has its value in column 1 and an
// empty column 2; an expression has its text in column 1 and its value in column 2.
TEST_F(IdentifierWindowTest, TableShowsValuesExpressionsAndPages) {
  list->AddIdentifier("zero", 0, true, posLast, "");
  list->AddIdentifier("third", 1.0 / 3.0, true, posLast, "a third");
  list->AddIdentifier("big", 12345.678, true, posLast, "");
  list->AddIdentifier("small", 0.0001, true, posLast, "");
  list->AddIdentifier("neg", -9999.5, true, posLast, "");
  list->AddIdentifierExpression("sum", "big+third", false, "c");
  list->Pages.push_back({"empty", {}});
  list->Pages.push_back({"some", {list->FindByName("sum")}});
  Attach();
  ASSERT_EQ(form->tcIdentifiers->count(), 3);
  EXPECT_EQ(form->tcIdentifiers->tabText(1), "empty");
  // Six identifiers and the heading row.
  ASSERT_EQ(form->RowCount(), 7);
  // Numbers show eight significant digits. 12345.678 and 0.0001 take the exponent form, while
  // -9999.5, still below 1e4 in size, does not. The sum 12345.678 + 0.33333333 = 12346.01133 is
  // cut to 1.2346011E+4.
  struct Row {
    const char *name, *col1, *col2, *comment;
  } rows[] = {{"zero", "0", "", ""},
              {"third", "0.33333333", "", "a third"},
              {"big", "1.2345678E+4", "", ""},
              {"small", "1.0000000E-4", "", ""},
              {"neg", "-9999.5", "", ""},
              {"sum", "big+third", "1.2346011E+4", "c"}};
  for (int r = 1; r <= 6; ++r) {
    EXPECT_EQ(form->Cells(0, r), rows[r - 1].name);
    EXPECT_EQ(form->Cells(1, r), rows[r - 1].col1) << r;
    EXPECT_EQ(form->Cells(2, r), rows[r - 1].col2) << r;
    EXPECT_EQ(form->Cells(3, r), rows[r - 1].comment) << r;
  }
  // what was shown is kept for comparing edits
  EXPECT_DOUBLE_EQ(list->FindByName("third")->ValueInTable, 0.33333333);
  // All eight digits of this value fit into the cell, so it reads back unchanged, unlike the third
  // above, which is kept as the shortened 0.33333333.
  EXPECT_DOUBLE_EQ(list->FindByName("big")->ValueInTable, 12345.678);
  // an empty page shows one empty row
  form->SetTabIndex(1);
  // The heading and one blank row. The blank row has no identifier, so IdentifierAtRow must give
  // null.
  EXPECT_EQ(form->RowCount(), 2);
  EXPECT_EQ(form->Cells(0, 1), "");
  EXPECT_EQ(form->IdentifierAtRow(1), nullptr);
  form->SetTabIndex(2);
  EXPECT_EQ(form->Cells(0, 1), "sum");
  // a name on another tab is found on the whole list
  form->ShowIdentifier("BIG");
  // The search ignores case and goes back from the page at tab 2 to tab 0, where big stands in row
  // 3.
  EXPECT_EQ(form->TabIndex(), 0);
  EXPECT_EQ(form->Row(), 3);
  // The hint gives more digits than the table: 12346.0113333333 instead of 1.2346011E+4. An
  // expression shows both its text and its value, a constant just its value, and a comment follows
  // in quotes.
  EXPECT_EQ(form->HintForRow(6), "sum = big+third = 12346.0113333333 'c'");
  EXPECT_EQ(form->HintForRow(1), "zero = 0");
  EXPECT_EQ(form->HintForRow(99), "");
}

// Calls Modify on the identifiers directly, without the window. The return value separates no
// change, a change to this identifier and a change that also created others.
TEST_F(IdentifierWindowTest, ModifyAppliesTheDialogAnswer) {
  list->AddIdentifier("a", 1, true, posLast, "");
  list->AddIdentifierExpression("b", "a*2", false, "");
  TIdentifier* a = list->FindByName("a");
  // without a dialog nothing changes
  auto saved = model::Services().IdentifierEditDialog;
  model::Services().IdentifierEditDialog = nullptr;
  EXPECT_EQ(a->Modify(maName, immEdit), imNoModify);
  model::Services().IdentifierEditDialog = saved;
  // OK with nothing changed
  AnswerEdit("a", "1");
  EXPECT_EQ(a->Modify(maName, immEdit), imNoModify);
  // a new name renames the uses too
  AnswerEdit("len", "3", "length");
  EXPECT_EQ(a->Modify(maName, immEdit), imModified);
  // One answer changes name, value and comment of a, and the expression of b follows the new name.
  // With len = 3, b is then 3*2 = 6.
  EXPECT_EQ(Snapshot(*list), (std::vector<std::string>{"len=3|length", "b=len*2|"}));
  EXPECT_DOUBLE_EQ(list->FindByName("b")->GetValue(), 6.0);
  // cancelled
  AnswerEdit("x", "4", "", false);
  EXPECT_EQ(a->Modify(maName, immEdit), imNoModify);
  EXPECT_EQ(a->Name, "len");
  // an unknown name in the expression becomes a new identifier above
  AnswerEdit("b", "len*q");
  EXPECT_EQ(list->FindByName("b")->Modify(maExpression, immEdit), imMultyModified);
  // q did not exist, so it is created with value 0 directly above b, the identifier that uses it.
  // This gives imMultyModified instead of imModified.
  EXPECT_EQ(Snapshot(*list), (std::vector<std::string>{"len=3|length", "q=0|", "b=len*q|"}));
}

// Follows NewIdentifier through OK, Cancel, a page tab and an expression with an unknown name,
// counting how often onChange is called.
TEST_F(IdentifierWindowTest, NewIdentifierThroughTheDialog) {
  list->AddIdentifier("a", 2, true, posLast, "");
  list->Pages.push_back({"p", {}});
  Attach();
  int changes = 0;
  form->onChange = [&](TIdentifierList* l) {
    EXPECT_EQ(l, list);
    ++changes;
  };
  std::string caption;
  AnswerEdit("b", "a*3", "three a", true, &caption);
  form->NewIdentifier();
  EXPECT_EQ(caption, GetResText(288));
  EXPECT_EQ(Snapshot(*list), (std::vector<std::string>{"a=2|", "b=a*3|three a", "page p:"}));
  // Column 2 of row 2 shows the value of b, 2*3 = 6, so the new expression has been evaluated and
  // the table refilled.
  EXPECT_EQ(form->Cells(2, 2), "6");
  EXPECT_TRUE(form->GetChanged());
  EXPECT_EQ(changes, 1);
  // cancelled: the identifier goes again
  AnswerEdit("c", "1", "", false);
  form->NewIdentifier();
  // The list holds a and b as before, so the identifier made for the cancelled dialog is gone from
  // it.
  EXPECT_EQ(list->Count(), 2);
  // on a page tab it joins the page; without auto refresh no change is sent
  form->btnAutoRefresh->setChecked(false);
  form->SetTabIndex(1);
  AnswerEdit("c", "5");
  form->NewIdentifier();
  // The new identifier is put on the list and also on the page whose tab is selected.
  EXPECT_EQ(Snapshot(*list).back(), "page p: c");
  EXPECT_EQ(form->Cells(0, 1), "c");
  EXPECT_EQ(changes, 1);
  // new identifiers met in the expression: the change is sent anyway
  AnswerEdit("d", "c+w");
  form->NewIdentifier();
  EXPECT_EQ(changes, 2);
  // w must stand right above d, because expressions can use what comes before them.
  EXPECT_EQ(list->IndexOf(list->FindByName("w")), list->IndexOf(list->FindByName("d")) - 1);
  EXPECT_GT(model->ModifiedCount, 0);
}

TEST_F(IdentifierWindowTest, InsertAndEdit) {
  list->AddIdentifier("a", 1, true, posLast, "");
  list->AddIdentifierExpression("b", "a+1", false, "");
  Attach();
  // Column 0, row 2 is the name of b. The insertion happens above the selected row, which puts m
  // between a and b.
  form->SelectCell(0, 2);
  std::string caption;
  AnswerEdit("m", "10", "", true, &caption);
  form->InsertIdentifier();
  EXPECT_EQ(caption, GetResText(257));
  EXPECT_EQ(Snapshot(*list), (std::vector<std::string>{"a=1|", "m=10|", "b=a+1|"}));
  // cancelled insert
  form->SelectCell(0, 1);
  AnswerEdit("n", "1", "", false);
  form->InsertIdentifier();
  EXPECT_EQ(list->Count(), 3);

  // editing with the name focused renames, and reports the identifier
  TIdentifier* renamed = nullptr;
  form->OnRenameIdentifier = [&](TIdentifier* i) { renamed = i; };
  form->SelectCell(0, 1);
  // Name and value go through the same dialog. As column 0 has the focus and the name changes,
  // OnRenameIdentifier is called and the uses are rewritten.
  AnswerEdit("alpha", "1");
  form->EditIdentifier();
  EXPECT_EQ(renamed, list->FindByName("alpha"));
  EXPECT_EQ(list->FindByName("b")->GetExpression(), "alpha+1");
  EXPECT_EQ(form->Cells(0, 1), "alpha");
  // an expression that names an identifier below is refused and nothing changes
  const auto before = Snapshot(*list);
  renamed = nullptr;
  form->SelectCell(1, 1);
  // b stands below alpha and itself uses it, so OK is refused. AnswerEdit then rejects the dialog,
  // which would otherwise stay open and block the test.
  AnswerEdit("alpha", "b*2");
  form->EditIdentifier();
  EXPECT_EQ(Snapshot(*list), before);
  EXPECT_EQ(renamed, nullptr);  // the expression was focused
  // Enter on the grid edits too
  form->SelectCell(3, 2);
  AnswerEdit("m", "10", "ten");
  QTest::keyClick(form->StringGrid, Qt::Key_Return);
  EXPECT_EQ(list->FindByName("m")->comment, "ten");
}

// Sends real key and mouse events, so the window has to be shown and active first. The steps build
// on each other: the rows used further down come from the insertions and the deletion before them.
TEST_F(IdentifierWindowTest, KeysAndDoubleClickOnTheGrid) {
  list->AddIdentifier("a", 1, true, posLast, "");
  list->AddIdentifier("b", 2, true, posLast, "");
  Attach();
  ASSERT_TRUE(test::ShowActive(*form));
  AnswerBoxes(mrYes);
  // Shift+Insert inserts above the selected row, Insert appends
  form->SelectCell(0, 2);
  AnswerEdit("ins", "3");
  QTest::keyClick(form->StringGrid, Qt::Key_Insert, Qt::ShiftModifier);
  AnswerEdit("app", "4");
  QTest::keyClick(form->StringGrid, Qt::Key_Insert);
  // The order tells the two keys apart: ins stands above b, which was selected, and app stands at
  // the end.
  EXPECT_EQ(Snapshot(*list), (std::vector<std::string>{"a=1|", "ins=3|", "b=2|", "app=4|"}));
  // Delete deletes after the question
  form->SelectCell(0, 1);
  QTest::keyClick(form->StringGrid, Qt::Key_Delete);
  EXPECT_EQ(list->FindByName("a"), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], FormatOneString(GetResText(340), "a"));
  // a double click edits and hands the new value on
  std::vector<std::string> equated;
  // Returning false says that the owner did not refresh anything, so the window updates its own
  // table; the new value 20 is checked in the cell below.
  form->OnEquateSelected = [&](const std::string& n, double v, TIdentifier*) {
    equated.push_back(n + "=" + FloatToStrGeneral(v, 6));
    return false;
  };
  // The items of the grid widget count from 0 without the heading, so item(1, 1) is the cell that
  // SelectCell calls column 1, row 2. After the deletion of a, that row is b.
  const QPoint cell = form->StringGrid->visualItemRect(form->StringGrid->item(1, 1)).center();
  form->SelectCell(1, 2);  // the first press of the double click
  AnswerEdit("b", "20");
  QTest::mouseDClick(form->StringGrid->viewport(), Qt::LeftButton, {}, cell);
  EXPECT_EQ(equated, std::vector<std::string>{"b=20"});
  EXPECT_EQ(form->Cells(1, 2), "20");
}

// With no identifier to edit, EditIdentifier goes on to create one, and the dialog answer becomes
// the first entry.
TEST_F(IdentifierWindowTest, EditOnAnEmptyListCreates) {
  Attach();
  AnswerEdit("first", "1");
  form->EditIdentifier();
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->GetItem(0)->Name, "first");
}

// Three reasons for keeping an identifier: it was added with false as its third argument, others
// on the list use it, or the user says No. Each gives exactly one box and leaves the snapshot
// equal.
TEST_F(IdentifierWindowTest, DeleteRefusalsChangeNothing) {
  list->AddIdentifier("fixed", 1, false, posLast, "");
  list->AddIdentifier("a", 1, true, posLast, "");
  list->AddIdentifierExpression("b", "a*2", false, "");
  list->AddIdentifierExpression("c", "a+1", false, "");
  Attach();
  AnswerBoxes(mrNo);
  const auto before = Snapshot(*list);
  // a is used by b and c, and the message names both on lines of their own. b has no users, so for
  // it the ordinary question appears.
  struct Case {
    int row;
    std::string message;
  } cases[] = {{1, FormatOneString(GetResText(341), "fixed")},
               {2, FormatResText(339, {"a", "\nb\nc"})},
               {3, FormatOneString(GetResText(340), "b")}};  // answered No
  for (const Case& c : cases) {
    boxes.clear();
    form->SelectCell(0, c.row);
    form->DeleteIdentifier();
    ASSERT_EQ(boxes.size(), 1u) << c.row;
    EXPECT_EQ(boxes[0], c.message);
    EXPECT_EQ(Snapshot(*list), before);
  }
  // no row: nothing at all
  boxes.clear();
  // Takes the selection away, so DeleteIdentifier finds no current row and must not even ask.
  form->StringGrid->setCurrentCell(-1, -1);
  form->DeleteIdentifier();
  EXPECT_TRUE(boxes.empty());
}

// Deletes an identifier that elements of the model use. After a second question the uses are
// replaced by the value as text; a No at that point must leave list, page, elements and events
// untouched.
TEST_F(IdentifierWindowTest, DeletingReplacesUsesByTheValue) {
  list->AddIdentifier("a", -3, true, posLast, "");
  list->AddIdentifier("k", 2.5, true, posLast, "");
  list->Pages.push_back({"p", {list->FindByName("a"), list->FindByName("k")}});
  // ab begins with the name being deleted but is another symbol and must survive.
  model->Elements.push_back(std::make_unique<TExprElement>(model.get(), "spring", "a^2+ab"));
  // The a inside the quotes is text, not a use, so this expression counts one use of a.
  model->Elements.push_back(std::make_unique<TExprElement>(model.get(), "damper", "-a*k+\"a\""));
  // A use held by the model itself, not by an element, to show that the base part of the scan is
  // reached as well.
  model->Gravitation[2] = "k";
  Attach();
  std::vector<std::pair<std::string, std::string>> listEvents;
  list->fOnDeleteIdentifier = [&](const std::string& o, const std::string& n) { listEvents.emplace_back(o, n); };
  std::vector<std::string> windowEvents;
  form->OnDeleteIdentifier = [&](TIdentifier* i) { windowEvents.push_back(i->Name); };

  // No to the uses: nothing changes
  AnswerBoxes(mrNo);
  // Replaces the hook set just before. The text is stored before the size is tested, so the first
  // box gets Yes, to the deletion, and the second gets No, to replacing the uses.
  foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
    boxes.push_back(r.Msg);
    return boxes.size() == 1 ? mrYes : mrNo;
  };
  const auto before = Snapshot(*list);
  form->SelectCell(0, 1);
  form->DeleteIdentifier();
  ASSERT_EQ(boxes.size(), 2u);
  // Name, total number of uses and the elements with their own counts: one in spring and one in
  // damper make 2.
  EXPECT_EQ(boxes[1], FormatResText(344, {"a", "2", "spring(1), damper(1)"}));
  EXPECT_EQ(Snapshot(*list), before);
  EXPECT_EQ(model->Elements[0]->Expr, "a^2+ab");
  EXPECT_TRUE(listEvents.empty());
  EXPECT_TRUE(windowEvents.empty());

  // Yes: the uses read the value, the negative one in brackets
  boxes.clear();
  AnswerBoxes(mrYes);
  form->DeleteIdentifier();
  // The brackets keep the sign with the number: (-3)^2 is 9, and -(-3)*k with k = 2.5 is 7.5. The
  // two Evaluate lines confirm that the interpreter reads the texts that way.
  EXPECT_EQ(model->Elements[0]->Expr, "(-3)^2+ab");
  EXPECT_EQ(model->Elements[1]->Expr, "-(-3)*k+\"a\"");
  EXPECT_DOUBLE_EQ(Evaluate("(-3)^2"), 9.0);
  EXPECT_DOUBLE_EQ(Evaluate("-(-3)*2.5"), 7.5);
  ASSERT_EQ(listEvents.size(), 1u);
  EXPECT_EQ(listEvents[0], (std::pair<std::string, std::string>{"a", "(-3)"}));
  EXPECT_EQ(windowEvents, std::vector<std::string>{"a"});
  // With Yes throughout there are three boxes: the question about deleting, the question about the
  // uses and a report of what was replaced.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2], FormatResText(345, {"a", "(-3)", "2", "spring(1), damper(1)"}));
  // The identifier leaves the page as well as the list, so the page keeps no pointer to it.
  EXPECT_EQ(Snapshot(*list), (std::vector<std::string>{"k=2.5|", "page p: k"}));
  EXPECT_EQ(form->Cells(0, 1), "k");
  EXPECT_TRUE(form->GetChanged());

  // a positive value stands as it is, also in the model's own expressions
  boxes.clear();
  form->SelectCell(0, 1);
  form->DeleteIdentifier();
  // 2.5 needs no brackets. The damper now reads "-(-3)*2.5", with the bracketed value from the
  // first deletion still in place.
  EXPECT_EQ(model->Gravitation[2], "2.5");
  EXPECT_EQ(model->Elements[1]->Expr, "-(-3)*2.5+\"a\"");
  EXPECT_EQ(list->Count(), 0);
}

// The two functions are a pair: one writes a value as it is put into expressions, the other
// recognises such a text. Recognition is wider than the writing, as it also takes spaces, an
// exponent and a bare "-4"; names, open brackets and empty text are refused.
TEST(IdentValueText, BracketsNegativeValuesAndIsRecognised) {
  EXPECT_EQ(IdentValueText(-1.5), "(-1.5)");
  EXPECT_EQ(IdentValueText(2), "2");
  EXPECT_EQ(IdentValueText(1.0 / 3.0), "0.33333333333333");
  for (const char* t : {"(-1.5)", " ( -2E-5 ) ", "3", "-4"}) EXPECT_TRUE(IsIdentValueText(t)) << t;
  for (const char* t : {"b", "(b)", "(-1", "", "()"}) EXPECT_FALSE(IsIdentValueText(t)) << t;
}

// DropRow takes the row moved and the target row, both counted from 1. A move is refused if an
// identifier would then stand above something it uses; here b = a+1 must stay below a.
TEST_F(IdentifierWindowTest, DropsKeepTheEvaluationOrder) {
  list->AddIdentifier("a", 1, true, posLast, "");
  list->AddIdentifier("x", 5, true, posLast, "");
  list->AddIdentifierExpression("b", "a+1", false, "");
  list->AddIdentifier("y", 7, true, posLast, "");
  Attach();
  auto order = [&] {
    std::string s;
    for (int32_t i = 0; i < list->Count(); ++i) s += list->GetItem(i)->Name;
    return s;
  };
  // a below its user b, b above a: refused
  EXPECT_FALSE(form->DropRow(1, 3));
  EXPECT_FALSE(form->DropRow(1, 4));
  EXPECT_FALSE(form->DropRow(3, 1));
  // All three refused drops would have put b before a, so the order is still the starting one.
  EXPECT_EQ(order(), "axby");
  EXPECT_FALSE(form->GetChanged());
  // the trial leaves no made-up identifiers and no changed values
  EXPECT_EQ(list->NewIdentifiers.Count(), 0);
  // allowed moves
  EXPECT_TRUE(form->DropRow(3, 2));
  EXPECT_EQ(order(), "abxy");
  EXPECT_TRUE(form->DropRow(4, 1));
  EXPECT_EQ(order(), "yabx");
  EXPECT_EQ(form->Cells(0, 1), "y");
  EXPECT_TRUE(form->GetChanged());
  // by the mouse: press on x, move, release on y
  test::ShowActive(*form);
  QWidget* vp = form->StringGrid->viewport();
  // Items count from 0, so item(3, 0) is x in the last row and item(0, 0) is y in the first.
  // Dropping x there gives x, y, a, b.
  const QPoint from = form->StringGrid->visualItemRect(form->StringGrid->item(3, 0)).center();
  const QPoint to = form->StringGrid->visualItemRect(form->StringGrid->item(0, 0)).center();
  QTest::mousePress(vp, Qt::LeftButton, {}, from);
  // Built by hand so that it states the left button as held down during the move, with no button
  // as the cause of the event, as in a real drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(to), vp->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(vp, &move);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
  EXPECT_EQ(order(), "xyab");
}

// Takes pages through their whole life. Tab 0 is the complete list and page i has tab i + 1; pages
// refer to identifiers, so changing or deleting a page leaves the list at three entries.
TEST_F(IdentifierWindowTest, PagesAreMadeRenamedConfiguredAndDeleted) {
  list->AddIdentifier("m", 1, true, posLast, "");
  list->AddIdentifier("c", 2, true, posLast, "");
  list->AddIdentifier("k", 3, true, posLast, "");
  Attach();
  // Renaming needs a page, and tab 0 is none, so the button is off until a page tab is selected.
  EXPECT_FALSE(form->btnEdit->isEnabled());
  // new page
  AnswerText("Masses");
  form->NewPage();
  ASSERT_EQ(list->Pages.size(), 1u);
  EXPECT_EQ(list->Pages[0].Name, "Masses");
  EXPECT_EQ(form->TabIndex(), 1);
  EXPECT_EQ(form->tcIdentifiers->tabText(1), "Masses");
  EXPECT_TRUE(form->btnEdit->isEnabled());
  // renaming cancelled keeps the name
  AnswerText("Other", false);
  form->RenamePage();
  EXPECT_EQ(list->Pages[0].Name, "Masses");
  AnswerText("Bodies");
  form->RenamePage();
  EXPECT_EQ(list->Pages[0].Name, "Bodies");
  EXPECT_EQ(form->tcIdentifiers->tabText(1), "Bodies");
  // configure: k and m chosen, in list order
  test::OnNextModal([](QWidget* w) {
    auto* d = qobject_cast<TDualListDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle().toStdString(), GetResText(856));
    EXPECT_EQ(d->DstLabel->text(), "Bodies");
    ASSERT_EQ(d->SrcList->count(), 3);
    EXPECT_EQ(d->SrcList->item(0)->text(), "c");  // sorted
    // Chosen as k, then m, yet the page reads "m k" afterwards: it takes the order of the
    // identifier list, not that of the selection or of the sorted dialog.
    for (const char* n : {"k", "m"}) d->SrcList->findItems(n, Qt::MatchExactly)[0]->setSelected(true);
    d->IncludeBtn->click();
    d->OkBtn->click();
  });
  form->ConfigurePage();
  EXPECT_EQ(Snapshot(*list).back(), "page Bodies: m k");
  EXPECT_EQ(form->Cells(0, 2), "k");
  // remove from page
  form->SelectCell(0, 1);
  form->RemoveFromPage();
  // k remains on the page, and the count below shows that m has left the page but not the list.
  EXPECT_EQ(Snapshot(*list).back(), "page Bodies: k");
  EXPECT_EQ(list->Count(), 3);
  // a second page, then deleting pages
  AnswerText("Springs");
  form->NewPage();
  form->SetTabIndex(1);
  AnswerBoxes(mrCancel);
  // The answer Cancel keeps both pages; the same call is repeated with Yes just after.
  form->DeletePage();
  EXPECT_EQ(list->Pages.size(), 2u);
  AnswerBoxes(mrYes);
  form->DeletePage();
  ASSERT_EQ(list->Pages.size(), 1u);
  EXPECT_EQ(list->Pages[0].Name, "Springs");
  // Bodies was at tab 1, and Springs has moved up into its place.
  EXPECT_EQ(form->TabIndex(), 1);  // the tab now at the same place
  form->DeletePage();
  EXPECT_TRUE(list->Pages.empty());
  EXPECT_EQ(form->TabIndex(), 0);  // the last went: the one before
  EXPECT_EQ(form->tcIdentifiers->count(), 1);
  EXPECT_EQ(list->Count(), 3);
}

// Two shortcuts copy different things: Ctrl+C the value of the selected row, Ctrl+Insert the whole
// table.
TEST_F(IdentifierWindowTest, CopyingValueAndTable) {
  list->AddIdentifier("b", 2, true, posLast, "");
  list->AddIdentifierExpression("a", "2*b", false, "c");
  list->AddIdentifier("p", 3.14159265, true, posLast, "");
  Attach();
  // In the copied text a constant has its value in the third field with the expression left empty,
  // so values line up for both kinds of row. In the grid itself a constant's value stands in the
  // second column.
  EXPECT_EQ(form->TableText(), GetResText(261) + " ; " + GetResText(785) + " ; " + GetResText(335) + " ; " +
                                   GetResText(408) + "\nb ;  ; 2 ; \na ; 2*b ; 4 ; c\np ;  ; 3.1415927 ; ");
  form->SelectCell(0, 3);
  test::ShowActive(*form);
  form->StringGrid->setFocus();
  QTest::keyClick(form->StringGrid, Qt::Key_C, Qt::ControlModifier);
  // The single value is copied with six significant digits, while the table text gives 3.1415927
  // for the same identifier.
  EXPECT_EQ(QApplication::clipboard()->text(), "3.14159");
  QTest::keyClick(form->StringGrid, Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), form->TableText());
}

// Rows 1 to 4 are mass, m, max and k. Letters typed on the name column add up to a prefix, and the
// selection goes to the first name that begins with it.
TEST_F(IdentifierWindowTest, IncrementalSearch) {
  for (const char* n : {"mass", "m", "max", "k"}) list->AddIdentifier(n, 1, true, posLast, "");
  Attach();
  test::ShowActive(*form);
  form->SelectCell(0, 4);
  QTest::keyClicks(form->StringGrid, "ma");
  EXPECT_EQ(form->SearchString(), "ma");
  // The search starts from row 4 and still finds mass above it, so it is not limited to the rows
  // below.
  EXPECT_EQ(form->Row(), 1);
  QTest::keyClicks(form->StringGrid, "x");
  EXPECT_EQ(form->Row(), 3);
  // The typed prefix is dropped after a pause by this timer; EndSearch does the same at once, so
  // the test need not wait.
  EXPECT_TRUE(form->TimerSearch->isActive());
  form->EndSearch();
  EXPECT_EQ(form->SearchString(), "");
  // in the comment column letters do not search
  form->SelectCell(3, 4);
  QTest::keyClicks(form->StringGrid, "m");
  EXPECT_EQ(form->Row(), 4);
}

// Fixture for the mode in which values are typed straight into the grid. Row 1 is a third, row 2
// is m = 2 and row 3 is w = m*10, which shows whether dependents are recalculated.
class IntegratorTest : public IdentifierWindowTest {
 protected:
  void SetUp() override {
    IdentifierWindowTest::SetUp();
    list->AddIdentifier("third", 1.0 / 3.0, true, posLast, "");
    list->AddIdentifier("m", 2, true, posLast, "");
    list->AddIdentifierExpression("w", "m*10", false, "");
    form->SetMode(imIntegrator);
    Attach();
    ASSERT_TRUE(test::ShowActive(*form));
    // The tests send keys to the widget that has the focus, so the grid must have it before the
    // first key.
    form->StringGrid->setFocus();
  }
  // types into the cell's editor and presses Enter
  void Type(int col, int row, const char* keys) {
    form->SelectCell(col, row);
    // Focus is asked again for every key: the first one may open a cell editor, and the following
    // ones must go there instead of to the grid.
    for (const char* k = keys; *k; ++k) QTest::keyClick(Focus(), *k);
    QTest::keyClick(Focus(), Qt::Key_Return);
  }
  // where the keys go: the open cell editor or the grid
  QWidget* Focus() {
    QWidget* w = QApplication::focusWidget();
    // Falls back to the grid when no widget has the focus, so a key is never sent to a null
    // pointer.
    return w ? w : form->StringGrid;
  }
};

// Checks what one Enter does: the value is stored, dependents are recalculated, and
// OnEquateSelected gets the name and the new value.
TEST_F(IntegratorTest, TypedValuesAreCommittedOnEnter) {
  std::vector<double> equated;
  form->OnEquateSelected = [&](const std::string& n, double v, TIdentifier* i) {
    EXPECT_EQ(n, i->Name);
    equated.push_back(v);
    // True tells the window that the owner has taken care of the refresh, so onChange must stay
    // silent, as the count of 0 below confirms.
    return true;
  };
  int changes = 0;
  form->onChange = [&](TIdentifierList*) { ++changes; };
  Type(1, 2, "1.5e3");
  EXPECT_DOUBLE_EQ(list->FindByName("m")->GetValue(), 1500.0);
  EXPECT_EQ(form->Cells(2, 3), "1.5000000E+4");  // 15000 lies above 1e4
  EXPECT_EQ(equated, std::vector<double>{1500.0});
  EXPECT_EQ(changes, 0);  // the owner did the refresh
  EXPECT_TRUE(form->GetChanged());
  // letters other than E and e are swallowed
  Type(1, 2, "2x5");
  // The x is dropped as it is typed, leaving "25".
  EXPECT_DOUBLE_EQ(list->FindByName("m")->GetValue(), 25.0);
  // the comment column takes text
  Type(3, 2, "mass");
  EXPECT_EQ(list->FindByName("m")->comment, "mass");
  // expression cells are not edited
  const std::string expr = list->FindByName("w")->GetExpression();
  Type(1, 3, "7");
  // w has an expression in column 1, so the typed 7 must not replace "m*10".
  EXPECT_EQ(list->FindByName("w")->GetExpression(), expr);
}

// An open editor would normally hand over its value when it loses the focus. During destruction
// this must not happen, so the callback is not called and m keeps 2.
TEST_F(IntegratorTest, DestroyingTheWindowWithAnOpenEditorTouchesNothing) {
  int equated = 0;
  form->OnEquateSelected = [&](const std::string&, double, TIdentifier*) {
    ++equated;
    return true;
  };
  // a value typed into the cell's editor, not committed
  form->SelectCell(1, 2);
  QTest::keyClick(Focus(), '7');
  // Makes sure that something has the focus at this point; otherwise deleting the window would
  // cause no loss of focus and the test would show nothing.
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  // the focus leaves the grid while the window goes: no member of it is used then
  delete form.data();
  EXPECT_EQ(equated, 0);
  EXPECT_DOUBLE_EQ(list->FindByName("m")->GetValue(), 2.0);
}

TEST_F(IntegratorTest, BadNumberIsRefusedAndKeepsTheCell) {
  // The e is allowed as a key because it may begin an exponent, so "1e" gets into the cell and
  // fails only when it is converted on Enter.
  Type(1, 2, "1e");
  ASSERT_FALSE(log.lines.empty());
  EXPECT_EQ(log.lines.back(), "[error] " + FormatOneString(GetResText(411), "1e"));
  EXPECT_DOUBLE_EQ(list->FindByName("m")->GetValue(), 2.0);
  // moving away is refused too
  log.lines.clear();
  form->StringGrid->setCurrentCell(0, 3);
  // The bad text has to be corrected first: the attempt to go to row 3 ends in the same cell, row
  // 2, column 1, with one more message.
  EXPECT_EQ(form->Row(), 2);
  EXPECT_EQ(form->Col(), 1);
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(IntegratorTest, UntouchedCellKeepsEveryDigit) {
  // the table shows 8 digits; leaving the cell must not store them
  form->SelectCell(1, 1);
  form->SelectCell(0, 2);
  QTest::keyClick(form->StringGrid, Qt::Key_Return);
  // Compared exactly. If the shown text were read back, the value would become 0.33333333.
  EXPECT_EQ(list->FindByName("third")->GetValue(), 1.0 / 3.0);
  EXPECT_FALSE(form->GetChanged());
}

// The owner decides through its callbacks which assignment commands appear. OnShouldEquate is
// asked about the selected name, so the menu has to be updated after each change of row.
TEST_F(IntegratorTest, AssignmentItemsFollowTheOwner) {
  std::string asked;
  form->OnEquate = [](const std::string&, double, TIdentifier*) { return false; };
  form->OnEquateSelected = [](const std::string&, double, TIdentifier*) { return false; };
  form->OnShouldEquate = [&](const std::string& n) {
    asked = n;
    return n == "m";
  };
  form->SelectCell(0, 1);
  form->UpdateMenuItems();
  EXPECT_EQ(asked, "third");
  // The owner answered false for "third", so the item is hidden although OnEquate is set.
  EXPECT_FALSE(form->N5->isVisible());
  form->SelectCell(0, 2);
  form->UpdateMenuItems();
  EXPECT_TRUE(form->N5->isVisible());
  EXPECT_TRUE(form->miSetSelected->isVisible());
  EXPECT_FALSE(form->miReadFromSubs->isVisible());
  // The command to read from a subsystem needs a path; until one is given, its item stays hidden
  // even for m.
  form->ExtSubsystemPath = "/models/sub";
  form->UpdateMenuItems();
  EXPECT_TRUE(form->miReadFromSubs->isVisible());
  std::string name;
  double value = 0;
  // A non-null marker that is never dereferenced. If ident is null afterwards, the callback really
  // ran and was given a null pointer.
  TIdentifier* ident = reinterpret_cast<TIdentifier*>(1);
  form->OnEquate = [&](const std::string& n, double v, TIdentifier* i) {
    name = n;
    value = v;
    ident = i;
    return false;
  };
  form->N5->trigger();
  EXPECT_EQ(name, "m");
  EXPECT_DOUBLE_EQ(value, 2.0);
  EXPECT_EQ(ident, nullptr);
  // the input commands do nothing here
  QTest::keyClick(form->StringGrid, Qt::Key_Delete);
  QTest::keyClick(form->StringGrid, Qt::Key_Insert);
  // The list still has its three identifiers, so neither key has deleted or added one in this
  // mode.
  EXPECT_EQ(list->Count(), 3);
}

// An identifier from outside is added at the end and also on the page that is open. The second
// try, with "A", is refused because a exists and case is ignored.
TEST_F(IdentifierWindowTest, ExternalIdentifierIsAddedOnce) {
  list->AddIdentifier("a", 1, true, posLast, "");
  list->Pages.push_back({"p", {}});
  Attach();
  form->SetTabIndex(1);
  TIdentifier other(nullptr);
  other.Name = "g";
  other.SetValue(9.81);
  other.comment = "gravity";
  form->SetAddExternalIdentfier(&other);
  EXPECT_EQ(Snapshot(*list), (std::vector<std::string>{"a=1|", "g=9.81|gravity", "page p: g"}));
  log.lines.clear();
  other.Name = "A";
  form->SetAddExternalIdentfier(&other);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "[error] " + FormatOneString(GetResText(331), "A"));
  EXPECT_EQ(list->Count(), 2);
}

// Fixture for the calculator mode with its file commands. File dialogs are answered from a queue,
// and each request is kept so that a test can look at the proposed extension and folder.
class CalculatorFileTest : public IdentifierWindowTest {
 protected:
  void SetUp() override {
    IdentifierWindowTest::SetUp();
    form->SetMode(imInstrument);
    // Fetched after SetMode, because in this mode the window works on a list of its own and not on
    // the one of the model.
    calc = form->GetIdentifierList();
    folder = dir.path;
    foundation::Services().FileDialog = [this](const TFileDialogRequest& r, std::string& chosen) {
      requests.push_back(r);
      // An empty queue stands for a cancelled dialog, so a test that sets no answers gets the
      // cancel path.
      if (answers.empty()) return false;
      chosen = answers.front();
      // Each answer serves one dialog.
      answers.erase(answers.begin());
      return true;
    };
  }
  test::TempDir dir;
  std::string folder;
  TIdentifierList* calc = nullptr;
  std::vector<std::string> answers;
  std::vector<TFileDialogRequest> requests;
};

// Saves a list, reads it into a second window and compares the content, pages included.
TEST_F(CalculatorFileTest, SaveAndOpenIdentifierFiles) {
  calc->AddIdentifier("a", 1.5, true, posLast, "say \"hi\"");
  calc->AddIdentifierExpression("b", "a*2", false, "");
  calc->Pages.push_back({"p", {calc->FindByName("b")}});
  form->SetChanged(true);
  const std::string path = folder + "/list.clc";
  answers = {path};
  ASSERT_TRUE(form->SaveIdentifierFile());
  // Saving resets the changed mark, so closing the window would not ask again.
  EXPECT_FALSE(form->GetChanged());
  EXPECT_EQ(requests.back().DefaultExt, "clc");
  EXPECT_FALSE(requests.back().IsOpen);
  const std::string text = test::ReadFile(path);
  // Searching backwards from position 0 can match at the very start alone, so this tests that the
  // text begins with these words.
  EXPECT_EQ(text.rfind("with const;", 0), 0u) << text;
  // The double quotes around hi become single ones, because double quotes delimit the comment in
  // the file. That is why the comment reads say 'hi' after loading.
  EXPECT_NE(text.find("cnst=(a# 1.5# \"say 'hi'\");"), std::string::npos) << text;
  EXPECT_NE(text.find("with end;"), std::string::npos);

  // another calculator opens it, starting from nothing
  auto* other = new TIdentifierForm;
  other->SetMode(imInstrument);
  answers = {path};
  ASSERT_TRUE(other->OpenIdentifierFile());
  EXPECT_EQ(Snapshot(*other->GetIdentifierList()),
            (std::vector<std::string>{"a=1.5|say 'hi'", "b=a*2|", "page p: b"}));
  // One tab for the whole list and one for page p, so the tabs are rebuilt after reading.
  EXPECT_EQ(other->tcIdentifiers->count(), 2);
  EXPECT_EQ(other->FileName(), path);
  // the next dialog starts from that file
  answers.clear();
  EXPECT_FALSE(other->OpenIdentifierFile());
  EXPECT_EQ(requests.back().Folder, folder);
  // The fixture looks after form alone, so this second window is deleted by the test.
  delete other;
}

// The first entry, x, is valid and the second is not. Loading is all or nothing: x must not
// appear, and keep must still be there.
TEST_F(CalculatorFileTest, BadFileChangesNothing) {
  calc->AddIdentifier("keep", 1, true, posLast, "");
  const std::string path = folder + "/bad.clc";
  test::WriteFile(path, "with const;\n  cnst=(x# 2);\n  cnst=(1bad# 3);\nwith end;\n");
  const auto before = Snapshot(*calc);
  answers = {path};
  EXPECT_FALSE(form->OpenIdentifierFile());
  EXPECT_EQ(Snapshot(*calc), before);
  EXPECT_FALSE(log.lines.empty());  // the reader said why
}

TEST_F(CalculatorFileTest, ClosingAChangedListAsksToSave) {
  QPointer<TIdentifierForm> window = form;
  bool destroyed = false;
  form->OnDestroyWindow = [&](TIdentifierForm*) { destroyed = true; };
  calc->AddIdentifier("a", 1, true, posLast, "");
  form->SetChanged(true);
  // Yes, and the save dialog cancelled: the window stays
  AnswerBoxes(mrYes);
  // The queue of answers is still empty, so the save dialog counts as cancelled. Unsaved changes
  // remain, and close is refused.
  EXPECT_FALSE(form->close());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], GetResText(343));
  EXPECT_FALSE(destroyed);
  // Yes and saved: closed and gone
  answers = {folder + "/closing.clc"};
  EXPECT_TRUE(form->close());
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(std::filesystem::exists(folder + "/closing.clc"));
  // The window is deleted by a posted event after close has returned. No event loop is running
  // here, so the event is delivered by hand before the guarded pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
}

TEST_F(IdentifierWindowTest, ReadOnlyAndEvents) {
  // without identifiers ReadOnly disables the grid
  Attach();
  form->SetReadOnly(true);
  EXPECT_FALSE(form->StringGrid->isEnabled());
  form->SetReadOnly(false);
  EXPECT_TRUE(form->StringGrid->isEnabled());
  // The list knows the window that shows it. This back pointer must be cleared when the window
  // goes, which the last line of the test checks.
  EXPECT_EQ(list->OwnerForm, static_cast<QWidget*>(form.data()));
  int shown = 0, hidden = 0;
  form->onShowEx = [&](TIdentifierForm*) { ++shown; };
  form->onHideEx = [&](TIdentifierForm*) { ++hidden; };
  form->show();
  form->hide();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(hidden, 1);
  // the list outlives the window and forgets it
  delete form.data();
  EXPECT_EQ(list->OwnerForm, nullptr);
}

}  // namespace
}  // namespace qw
