#pragma once
// A browse button's folder or file dialog answered as a person does: the
// button is clicked, the dialog (Qt's own, not the desktop's) is the modal
// window on top of the one that opened it, a path is typed into its name
// field, which has the focus, and Enter accepts it.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <string>

#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {

struct TFileDialogSeen {
  bool shown = false;      // a file dialog opened
  bool ownDialog = false;  // Qt's dialog, not the desktop's
  bool onTop = false;      // the active modal window, owned by the window of the button
  std::string title;
};

// in an open file dialog: path typed into its name field, which has the
// focus, and Enter; the dialog must take it
inline void TypeIntoFileDialog(QFileDialog* d, const std::string& path) {
  // a display without a window manager activates nothing by itself
  EXPECT_TRUE(ShowActive(*d));
  auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  if (!edit || !d->isAncestorOf(edit)) {
    ADD_FAILURE() << "the name field of the file dialog has no focus";
    d->reject();
    return;
  }
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, QString::fromStdString(path));
  // the completion list of what was typed is not what Enter is meant for
  if (edit->completer() && edit->completer()->popup()->isVisible()) edit->completer()->popup()->hide();
  QTest::keyClick(edit, Qt::Key_Return);
  QApplication::processEvents();
  if (d->isVisible()) {
    ADD_FAILURE() << "the file dialog did not take " << path;
    d->reject();
  }
}

// clicks button and, in the dialog that opens, types path and presses Enter
inline TFileDialogSeen ChooseInFileDialog(QWidget* button, const std::string& path) {
  auto seen = std::make_shared<TFileDialogSeen>();
  if (!button) {
    ADD_FAILURE() << "there is no browse button";
    return *seen;
  }
  QWidget* owner = button->window();
  OnNextModal([seen, owner, path](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    if (!d) {
      ADD_FAILURE() << "the modal window is no file dialog: " << w->metaObject()->className();
      return;
    }
    seen->shown = true;
    seen->ownDialog = d->testOption(QFileDialog::DontUseNativeDialog);
    seen->onTop = QApplication::activeModalWidget() == d && d->parentWidget() && d->parentWidget()->window() == owner;
    seen->title = d->windowTitle().toStdString();
    TypeIntoFileDialog(d, path);
  });
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
  return *seen;
}

}  // namespace qw::test
