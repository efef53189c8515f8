/*
 * Appends a category's element kinds to a combo box, leaving entries already there in place.
 */
#include "model/forms/element_type_items.h"

#include <QString>
#include <QVariant>

#include "foundation/forms/qw_controls.h"
#include "model/element_catalogue.h"

namespace qw {

// The header writes the role as a plain number without Qt; a mismatch stops the build.
static_assert(ElementTypeImageRole == Qt::UserRole);

void FillElementTypeItems(TQWComboBoxEx* comboBox, TElementType category) {
  if (!comboBox) return;
  for (const TElementTypeItem& item : ElementTypeList(category)) {
    comboBox->addItem(QString::fromStdString(item.Text));
    comboBox->setItemData(comboBox->count() - 1, QVariant(static_cast<int>(item.Code)), ElementTypeImageRole);
  }
}

}  // namespace qw
