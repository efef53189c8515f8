#pragma once
// Drop-down lists of element kinds in the editor forms.
#include <cstdint>

#include "model/basic_element.h"

namespace qw {

class TQWComboBoxEx;

// the item data role that holds an item's image index (Qt::UserRole)
constexpr int32_t ElementTypeImageRole = 0x0100;

// Adds the texts of the category's kinds to the combo box; item i gets the
// kind code of entry i as its image index (in ElementTypeImageRole).
void FillElementTypeItems(TQWComboBoxEx* comboBox, TElementType category);

}  // namespace qw
