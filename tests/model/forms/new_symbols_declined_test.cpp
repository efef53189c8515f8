// The new-identifiers dialog closed with Escape after the user renamed a row
// to a name the model already has and gave it a value: the model's
// identifier keeps its value and comment, and no renaming reaches the caller.
#include <QApplication>
#include <QTableWidget>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "model/custom_object.h"
#include "model/forms/identifier_dialogs.h"
#include "model/identifiers.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw {
namespace {

TEST(NewSymbolsDeclined, EscapeLeavesTheModelsIdentifiersAsTheyWere) {
  test::GuiApp();
  ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
  TQWCustomObject model(nullptr);
  TIdentifierList* list = model.IdentifierList.get();
  list->AddIdentifier("len", 7, true, posLast, "old");
  TIdentifier fresh(nullptr);
  fresh.Name = "q";
  fresh.SetValue(1);
  std::vector<std::string> calls;
  TNewSymbolsFrm f;
  f.SetWizardProject(&model);
  f.SetCanRenameSymbols(true);
  f.OnReplaceSymbol = [&](const std::string& o, const std::string& n) {
    calls.push_back(o + ">" + n);
    return 0;
  };
  f.AssignIdentifiers({&fresh});
  f.StringGrid->item(0, 0)->setText("len");
  f.StringGrid->item(0, 1)->setText("9");
  f.StringGrid->item(0, 2)->setText("new");
  test::OnNextModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  EXPECT_EQ(f.exec(), QDialog::Rejected);
  EXPECT_DOUBLE_EQ(list->FindByName("len")->GetValue(), 7.0);
  EXPECT_EQ(list->FindByName("len")->comment, "old");
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace qw
