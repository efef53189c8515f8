#pragma once
// Picking a model in the open-model dialog as a person does: its node clicked
// in the folder tree, then OK.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTreeWidget>

#include <string>

#include "input/forms/open_form.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {

// arms the next modal dialog, the open-model dialog: the node of the name is
// clicked and OK pressed
inline void PickInNextOpenDialog(const std::string& node) {
  OnNextModal([node](QWidget* w) {
    auto* dialog = qobject_cast<TOpenForm*>(w);
    ASSERT_NE(dialog, nullptr);
    auto hits = dialog->tvObjects->findItems(QString::fromStdString(node), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(hits.isEmpty()) << node;
    dialog->tvObjects->scrollToItem(hits[0]);
    QTest::mouseClick(dialog->tvObjects->viewport(), Qt::LeftButton, {},
                      dialog->tvObjects->visualItemRect(hits[0]).center());
    QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
  });
}

}  // namespace qw::test
