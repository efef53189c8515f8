#pragma once
// A row of a list picked as a person picks it: scrolled into view and
// clicked (twice for a double click) at its middle.
#include <QApplication>
#include <QListWidget>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

namespace qw::test {

inline void ClickListRow(QListWidget* list, const QString& text, bool twice = false) {
  auto hits = list->findItems(text, Qt::MatchExactly);
  ASSERT_FALSE(hits.isEmpty()) << list->objectName().toStdString() << ": " << text.toStdString();
  list->scrollToItem(hits[0]);
  const QPoint at = list->visualItemRect(hits[0]).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  if (twice) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  QApplication::processEvents();
}

}  // namespace qw::test
