/*
 * Checks what the message functions show and return on their three routes: a QMessageBox, the form
 * with a check box, and a plain log line when no box may open. A box test installs the boxes,
 * queues a handler with OnModal and then makes the call, which blocks; the handler runs inside the
 * dialog's event loop, inspects it and presses a button or key, and the result is compared once
 * the call returns. The application object lasts to the end of the process, so the test that needs
 * none has to come first. The service hooks are shared by all tests, and a hook that refers to a
 * test's locals must be removed before that test ends.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <thread>

#include "foundation/app_globals.h"
#include "foundation/forms/message_boxes.h"
#include "foundation/forms/qw_message_form.h"
#include "foundation/messages.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "tests/common/log_capture.h"
#include "tests/common/scoped_global.h"
#include "foundation/services.h"

using namespace qw;

namespace {

using qw::test::OnNextModal;

QApplication& App() { return qw::test::GuiApp(); }

using test::LogCapture;

// Queue the handler before the call that opens the dialog. It may capture locals by reference,
// because the blocking call keeps them alive until the dialog is closed.
void OnModal(std::function<void(QWidget*)> act) { OnNextModal(std::move(act)); }

// Looks a button up by object name, not by its label, so the visible text does not matter. A
// missing button is recorded as a failure and nullptr is returned.
QPushButton* Button(QWidget* dlg, const char* name) {
  auto* b = dlg->findChild<QPushButton*>(QString::fromLatin1(name));
  EXPECT_TRUE(b) << "no button " << name;
  return b;
}

// The names are sorted because the order of the buttons depends on the platform. Expected lists
// must therefore be alphabetical: Yes and No are compared as {"No", "Yes"}.
QStringList ButtonNames(QWidget* dlg) {
  QStringList names;
  for (auto* b : dlg->findChildren<QPushButton*>()) names << b->objectName();
  names.sort();
  return names;
}

// Uses the full screen geometry, not the area left free by panels, so centring is measured against
// the whole screen.
QPoint ScreenCentre() { return QGuiApplication::primaryScreen()->geometry().center(); }

// Measures the frame, title bar included. The two pixels of tolerance absorb the rounding of
// integer centres.
bool NearlyCentred(QWidget* w) {
  QPoint d = w->frameGeometry().center() - ScreenCentre();
  return std::abs(d.x()) <= 2 && std::abs(d.y()) <= 2;
}

}  // namespace

// first: run alone by ctest, this process has no application object
TEST(MessageBoxes, WithoutAnApplicationAMessageIsALogLine) {
  // A test run in the same process may already have made the application object, and it cannot be
  // taken away again, so the test skips itself.
  if (QCoreApplication::instance()) GTEST_SKIP() << "an application exists already";
  InstallMessageBoxes();
  LogCapture log;
  EXPECT_EQ(AppMessageDlg("x", mtError, mbOK), mrOk);
  // Starts as true so that the false checked afterwards must have been written by the call, even
  // though no check box was ever shown.
  bool check = true;
  // With nobody to ask, the call answers by itself: Yes is returned here although Abort was
  // offered too.
  EXPECT_EQ(CheckBoxMessageDlg("c", mtWarning, mbYes | mbAbort, check, "box"), mrYes);
  EXPECT_FALSE(check);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"[error] x", "[warning] c"}));
  foundation::Services().MessageBox = nullptr;
}

TEST(MessageBoxes, AppMessageDlgKindsButtonsAndResults) {
  App();
  InstallMessageBoxes();
  // One row is one box: the kind and buttons passed in, the object name of the button to press,
  // and what must be seen and returned. Results are written as numbers, so the test also holds the
  // constants to their values, such as 1 for OK and 7 for No. A custom box has no icon and takes
  // the application's display name as its caption.
  struct Case {
    TMsgDlgType kind;
    TMsgDlgButtons buttons;
    const char* press;
    int32_t result;
    QString caption;
    QMessageBox::Icon icon;
    QStringList names;
  };
  const std::vector<Case> cases = {
      {mtError, mbOK, "OK", 1, "Error", QMessageBox::Critical, {"OK"}},
      {mtInformation, mbOK, "OK", 1, "Information", QMessageBox::Information, {"OK"}},
      {mtWarning, mbOK | mbCancel, "Cancel", 2, "Warning", QMessageBox::Warning, {"Cancel", "OK"}},
      {mtError, mbAbort | mbIgnore, "Abort", 3, "Error", QMessageBox::Critical, {"Abort", "Ignore"}},
      {mtError, mbAbort | mbRetry | mbIgnore, "Retry", 4, "Error", QMessageBox::Critical, {"Abort", "Ignore", "Retry"}},
      {mtError, mbAbort | mbIgnore, "Ignore", 5, "Error", QMessageBox::Critical, {"Abort", "Ignore"}},
      {mtConfirmation, mbYes | mbNo, "Yes", 6, "Confirm", QMessageBox::Question, {"No", "Yes"}},
      {mtConfirmation, mbYes | mbNo, "No", 7, "Confirm", QMessageBox::Question, {"No", "Yes"}},
      {mtConfirmation, mbYes | mbNo | mbCancel, "Cancel", 2, "Confirm", QMessageBox::Question, {"Cancel", "No", "Yes"}},
      {mtConfirmation, mbYes | mbCancel, "Yes", 6, "Confirm", QMessageBox::Question, {"Cancel", "Yes"}},
      {mtCustom, mbAll | mbNoToAll | mbYesToAll, "All", 8, QGuiApplication::applicationDisplayName(),
       QMessageBox::NoIcon, {"All", "NoToAll", "YesToAll"}},
      {mtCustom, mbAll | mbNoToAll | mbYesToAll, "NoToAll", 9, QGuiApplication::applicationDisplayName(),
       QMessageBox::NoIcon, {"All", "NoToAll", "YesToAll"}},
      {mtCustom, mbAll | mbNoToAll | mbYesToAll, "YesToAll", 10, QGuiApplication::applicationDisplayName(),
       QMessageBox::NoIcon, {"All", "NoToAll", "YesToAll"}},
  };
  for (const auto& c : cases) {
    bool seen = false;
    OnModal([&](QWidget* w) {
      seen = true;
      auto* box = qobject_cast<QMessageBox*>(w);
      // ASSERT returns from the lambda only, so the box stays open and is closed by the timeout of
      // OnNextModal; the result check then fails as well.
      ASSERT_TRUE(box);
      EXPECT_EQ(box->windowTitle(), c.caption);
      EXPECT_EQ(box->icon(), c.icon);
      // The text went in with "\r\n" and must be shown with "\n". The tags must appear as typed,
      // which is why the format has to be plain text and not Qt's automatic detection.
      EXPECT_EQ(box->text(), "line one\n<b>two</b>");
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      EXPECT_EQ(ButtonNames(box), c.names);
      EXPECT_TRUE(NearlyCentred(box));
      if (auto* b = Button(box, c.press)) b->click();
    });
    EXPECT_EQ(AppMessageDlg("line one\r\n<b>two</b>", c.kind, c.buttons), c.result) << c.press;
    EXPECT_TRUE(seen);
  }
}

TEST(MessageBoxes, AppMessageDlgKeysAndButtonOrder) {
  App();
  InstallMessageBoxes();
  struct Case {
    TMsgDlgButtons buttons;
    int key;
    int32_t result;
  };
  // Return picks OK before Yes, and Ignore when the choice is Abort or Ignore. Escape picks Cancel
  // if there is one, otherwise No, and a lone OK button answers to Escape too.
  const std::vector<Case> cases = {
      {mbYes | mbNo, Qt::Key_Return, mrYes},         {mbYes | mbNo | mbOK, Qt::Key_Return, mrOk},
      {mbAbort | mbIgnore, Qt::Key_Return, mrIgnore}, {mbYes | mbNo, Qt::Key_Escape, mrNo},
      {mbYes | mbNo | mbCancel, Qt::Key_Escape, mrCancel}, {mbOK, Qt::Key_Escape, mrOk},
  };
  for (const auto& c : cases) {
    OnModal([&](QWidget* w) {
      // the platform's order is the button box's
      auto* bb = w->findChild<QDialogButtonBox*>();
      ASSERT_TRUE(bb);
      // A second button box is filled with the same standard buttons and laid out by Qt on the
      // running platform. Comparing with it avoids writing down an order that would hold on one
      // desktop only.
      QDialogButtonBox reference;
      for (auto* b : bb->buttons()) reference.addButton(bb->standardButton(b));
      auto pos = [](QDialogButtonBox* box) {
        QList<QPair<int, QDialogButtonBox::StandardButton>> order;
        // The reference box is never shown, so its layout must be activated by hand before the x
        // positions mean anything. Both boxes get the same size to be laid out alike.
        box->resize(600, 40);
        box->layout()->activate();
        for (auto* b : box->buttons()) order.append({b->x(), box->standardButton(b)});
        // Pairs sort by their first member, the x position, which gives the visual order from left
        // to right.
        std::sort(order.begin(), order.end());
        QList<QDialogButtonBox::StandardButton> r;
        for (auto& p : order) r << p.second;
        return r;
      };
      EXPECT_EQ(pos(bb), pos(&reference));
      // The key goes to the dialog itself and not to a button, so the default and escape buttons
      // decide the outcome.
      QTest::keyClick(w, static_cast<Qt::Key>(c.key));
    });
    EXPECT_EQ(AppMessageDlg("keys", mtConfirmation, c.buttons), c.result);
  }
}

TEST(MessageBoxes, HelpOpensTheContextAndLeavesTheBoxOpen) {
  App();
  InstallMessageBoxes();
  std::vector<int32_t> contexts;
  // Records the context instead of opening help. The two calls below use 77 and 78, so each value
  // can be traced to its own kind of box.
  foundation::Services().MessageHelp = [&](int32_t ctx, const std::string&) { contexts.push_back(ctx); };
  OnModal([&](QWidget* w) {
    Button(w, "Help")->click();
    // Help must not end the dialog; it takes the second button to close it and supply the result.
    EXPECT_TRUE(w->isVisible());
    Button(w, "OK")->click();
  });
  EXPECT_EQ(AppMessageDlg("help", mtInformation, mbOK | mbHelp, false, 77), mrOk);
  EXPECT_EQ(contexts, (std::vector<int32_t>{77}));

  contexts.clear();
  bool check = false;
  OnModal([&](QWidget* w) {
    Button(w, "Help")->click();
    EXPECT_TRUE(w->isVisible());
    Button(w, "Cancel")->click();
  });
  EXPECT_EQ(CheckBoxMessageDlg("help", mtInformation, mbCancel | mbHelp, check, "c", 78), mrCancel);
  EXPECT_EQ(contexts, (std::vector<int32_t>{78}));
  // The hook holds a reference to the local contexts vector and would dangle after this test if it
  // stayed installed.
  foundation::Services().MessageHelp = nullptr;
}

TEST(MessageBoxes, CheckBoxFormComponentsAndResults) {
  App();
  InstallMessageBoxes();
  struct Case {
    TMsgDlgButtons buttons;
    bool tick;
    const char* press;  // nullptr: a key
    int key;
    int32_t result;
  };
  // Rows with a button name click it; rows with nullptr send the key instead. Return chooses Yes
  // over Abort, OK over Yes, and Ignore among Abort, Retry and Ignore; Escape chooses No or
  // Cancel.
  const std::vector<Case> cases = {
      {mbYes | mbAbort, true, "Abort", 0, mrAbort, },
      {mbYes | mbAbort, false, "Yes", 0, mrYes},
      {mbYes | mbAbort, true, nullptr, Qt::Key_Return, mrYes},
      {mbYes | mbNo, false, nullptr, Qt::Key_Escape, mrNo},
      {mbOK | mbCancel, true, nullptr, Qt::Key_Escape, mrCancel},
      {mbOK | mbYes, false, nullptr, Qt::Key_Return, mrOk},
      {mbAbort | mbRetry | mbIgnore, true, nullptr, Qt::Key_Return, mrIgnore},
      {mbAll | mbYesToAll, true, "All", 0, mrAll},
  };
  for (const auto& c : cases) {
    // The incoming value is the opposite of the expected one, so a call that left the variable
    // alone would fail. With tick true it enters as false, the box is clicked and true comes back;
    // with tick false it enters as true and must return as false.
    bool check = !c.tick;  // the box starts unchecked whatever comes in
    OnModal([&](QWidget* w) {
      auto* form = qobject_cast<TqwMessageForm*>(w);
      ASSERT_TRUE(form);
      EXPECT_TRUE(form->isModal());
      EXPECT_EQ(form->windowTitle(), "Warning");
      auto* image = form->findChild<QLabel*>("Image");
      auto* message = form->findChild<QLabel*>("Message");
      auto* box = form->findChild<QCheckBox*>("CheckBox");
      ASSERT_TRUE(image && message && box);
      EXPECT_FALSE(image->pixmap().isNull());
      EXPECT_EQ(message->text(), "Separators\n<are> wrong");
      EXPECT_EQ(message->textFormat(), Qt::PlainText);
      EXPECT_EQ(box->text(), "Do not ask again");
      EXPECT_FALSE(box->isChecked());
      // below the message, at 10, as wide as the client area minus 12
      EXPECT_EQ(box->x(), 10);
      EXPECT_EQ(box->width(), form->width() - 10 - 2);
      EXPECT_GE(box->y(), message->geometry().bottom());
      EXPECT_GE(message->x(), image->geometry().right());
      // A button may sit inside another widget, so its position is mapped to the form before it is
      // compared with the check box, whose geometry is used in form coordinates.
      for (auto* b : form->findChildren<QPushButton*>()) EXPECT_GT(b->mapTo(form, QPoint()).y(), box->geometry().bottom());
      EXPECT_TRUE(NearlyCentred(form));
      if (c.tick) box->click();
      if (c.press) Button(form, c.press)->click();
      else QTest::keyClick(form, static_cast<Qt::Key>(c.key));
    });
    EXPECT_EQ(CheckBoxMessageDlg("Separators\r\n<are> wrong", mtWarning, c.buttons, check, "Do not ask again"),
              c.result);
    // The state of the check box is handed back whichever button ended the dialog, Abort and
    // Cancel included.
    EXPECT_EQ(check, c.tick);
  }
}

// With only Yes and Abort there is neither a Cancel nor a No button for Escape to stand for, so
// the key leaves the form open. Closing the window still ends it, and the result is Cancel
// although no such button was offered.
TEST(MessageBoxes, CheckBoxFormWithoutCancelButtonIgnoresEscape) {
  App();
  InstallMessageBoxes();
  bool check = false;
  OnModal([&](QWidget* w) {
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    Button(w, "Abort")->click();
  });
  EXPECT_EQ(CheckBoxMessageDlg("m", mtError, mbYes | mbAbort, check, "c"), mrAbort);
  // the close box gives Cancel
  OnModal([&](QWidget* w) { w->close(); });
  EXPECT_EQ(CheckBoxMessageDlg("m", mtError, mbYes | mbAbort, check, "c"), mrCancel);
}

TEST(MessageBoxes, CheckBoxFormCustomKindHasNoImage) {
  App();
  InstallMessageBoxes();
  bool check = false;
  OnModal([&](QWidget* w) {
    // For the custom kind the image label must not exist at all; an empty label would fail here.
    EXPECT_FALSE(w->findChild<QLabel*>("Image"));
    EXPECT_TRUE(w->findChild<QLabel*>("Message"));
    EXPECT_EQ(w->windowTitle(), QGuiApplication::applicationDisplayName());
    Button(w, "OK")->click();
  });
  EXPECT_EQ(CheckBoxMessageDlg("m", mtCustom, mbOK, check, "c"), mrOk);
}

TEST(MessageBoxes, CheckBoxFormPosition) {
  App();
  InstallMessageBoxes();
  struct Case {
    int x, y;
  };
  // Each axis is decided separately: zero or more is a position, a negative value means centred.
  // The row {30, -1} fixes x at 30 and centres y, and {0, 0} shows that zero is a real position
  // and not a missing one.
  for (auto c : {Case{30, 40}, Case{30, -1}, Case{-1, 50}, Case{-1, -1}, Case{0, 0}}) {
    bool check = false;
    OnModal([&](QWidget* w) {
      QRect screen = QGuiApplication::primaryScreen()->geometry();
      QRect g = w->frameGeometry();
      // Centring uses the form's size without its frame, while the result is compared with the
      // frame's corner. On a screen 1024 wide starting at 0, a form 300 wide is expected at (1024
      // - 300) / 2 = 362.
      int cx = screen.x() + (screen.width() - w->width()) / 2;
      int cy = screen.y() + (screen.height() - w->height()) / 2;
      EXPECT_EQ(g.x(), c.x >= 0 ? c.x : cx) << c.x << "," << c.y;
      EXPECT_EQ(g.y(), c.y >= 0 ? c.y : cy) << c.x << "," << c.y;
      Button(w, "OK")->click();
    });
    EXPECT_EQ(CheckBoxMessageDlgPos("where", mtInformation, mbOK, check, "c", 0, "", c.x, c.y), mrOk);
  }
}

TEST(MessageBoxes, NoBoxOnAWorkerThreadOrInBatchMode) {
  App();
  InstallMessageBoxes();
  LogCapture log;
  int32_t fromThread = -1;
  // The main thread waits in join() and runs no event loop meanwhile, so the call must answer
  // without any help from it; a box handed over to the main thread would never be served.
  std::thread t([&] { fromThread = AppMessageDlg("from a worker", mtConfirmation, mbYes | mbNo); });
  t.join();
  // Read after join(), so the worker's write is complete. The start value of -1 is not a result
  // the test accepts.
  EXPECT_EQ(fromThread, mrYes);
  {
    test::ScopedGlobal batch(BatchMode, true);
    bool check = true;
    EXPECT_EQ(CheckBoxMessageDlg("batch", mtWarning, mbYes | mbAbort, check, "c"), mrYes);
    EXPECT_FALSE(check);
    // The automatic answer for Abort and Ignore is Ignore, the same button that Return presses in
    // a visible box.
    EXPECT_EQ(AppMessageDlg("batch", mtError, mbAbort | mbIgnore), mrIgnore);
  }
  // Each suppressed box leaves exactly one line, in call order, with its kind as the prefix.
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"[confirmation] from a worker", "[warning] batch", "[error] batch"}));
  EXPECT_FALSE(QApplication::activeModalWidget());
}

// The scales are the ratio of the primary screen to 1024 by 768: a screen of 1920 by 1080 gives
// 1.875 and 1.40625. The application object must exist first, as there is no primary screen
// without it.
TEST(MessageBoxes, ScreenScale) {
  App();
  InitScreenScale();
  QRect s = QGuiApplication::primaryScreen()->geometry();
  EXPECT_DOUBLE_EQ(ScreenScaleX, s.width() / 1024.0);
  EXPECT_DOUBLE_EQ(ScreenScaleY, s.height() / 768.0);
}

namespace {

// Every modal dialog, the program's boxes first, opens owned by the program's
// window and, while one of the program's windows stays on top, on top too:
// before the fix a parentless box opened under such a window.
TEST(MessageBoxes, QuestionsOpenAboveTheWindowsThatStayOnTop) {
  App();
  InstallMessageBoxes();
  QWidget main;
  main.setObjectName("MainWindow");
  main.resize(400, 300);
  ASSERT_TRUE(qw::test::ShowActive(main));
  // A separate window, yet a child of main. Being declared later it is destroyed first and leaves
  // main's list of children, so main does not delete it a second time.
  QWidget onTop(&main, Qt::Window | Qt::WindowStaysOnTopHint);
  onTop.resize(200, 150);
  struct Case {
    const char* what;
    std::function<void()> open;
  };
  const std::vector<Case> cases = {
      {"message box", [] { AppMessageDlg("a question", mtConfirmation, mbYes | mbNo); }},
      {"check box form",
       [] {
         bool check = false;
         CheckBoxMessageDlg("a question", mtConfirmation, mbYes | mbNo, check, "remember");
       }},
      {"a dialog of a form",
       [&main] {
         // The test sets no window flag on this plain dialog, so the flag expected below has to be
         // added from outside the dialog's own code.
         QDialog d(&main);
         d.exec();
       }},
  };
  // The same cases run with the second window hidden and then shown, so the flag must follow what
  // is visible now and not merely that such a window exists.
  for (bool stays : {false, true}) {
    onTop.setVisible(stays);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (stays ? " with" : " without") << " a window on top");
      bool seen = false, modal = false, flagged = false, owned = false;
      OnModal([&](QWidget* w) {
        seen = true;
        modal = QApplication::activeModalWidget() == w;
        // Both the widget's flags and those of its native window are examined, since the window
        // system acts on the latter. A dialog without a native window counts as not flagged.
        flagged = (w->windowFlags() & Qt::WindowStaysOnTopHint) && w->windowHandle() &&
                  (w->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
        owned = w->parentWidget() == &main;
        // The findings were copied to locals above because the dialog is gone once open() returns.
        // Rejecting it is enough, as the answer itself is not used here.
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
      });
      c.open();
      EXPECT_TRUE(seen);
      EXPECT_TRUE(modal);
      EXPECT_EQ(flagged, stays);
      EXPECT_TRUE(owned);
    }
  }
}

}  // namespace
