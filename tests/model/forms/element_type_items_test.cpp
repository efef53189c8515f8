// Kind lists in a combo box: the texts in catalogue order, each item with
// its kind code as image index, appended after the items already there.
#include "model/forms/element_type_items.h"

#include <gtest/gtest.h>

#include "foundation/forms/qw_controls.h"
#include "foundation/messages.h"
#include "model/element_catalogue.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw {
namespace {

TEST(ElementTypeItems, TextsAndCodesOfEveryListedCategory) {
  test::GuiApp();
  ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
  for (TElementType category : {etJoint, etSubsystem, etBFrc, etSTrq, etLFrc, etCFrc, etSFrc, etGO, etMate, etET}) {
    TQWComboBoxEx box;
    box.addItem("kept");
    FillElementTypeItems(&box, category);
    const auto& kinds = ElementKindCatalogue(category);
    ASSERT_EQ(box.count(), static_cast<int>(kinds.size()) + 1) << category;
    EXPECT_EQ(box.itemText(0), "kept");
    for (size_t i = 0; i < kinds.size(); ++i) {
      const int row = static_cast<int>(i) + 1;
      EXPECT_EQ(box.itemText(row).toStdString(), GetResText(kinds[i].Message));
      EXPECT_EQ(box.itemData(row, ElementTypeImageRole).toInt(), kinds[i].Code);
    }
  }
  TQWComboBoxEx none;
  FillElementTypeItems(&none, etBody);
  EXPECT_EQ(none.count(), 0);
  FillElementTypeItems(nullptr, etJoint);
  FreeResTable();
}

}  // namespace
}  // namespace qw
