#include "foundation/forms/message_boxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <map>
#include <memory>
#include <string>

#include "foundation/app_globals.h"
#include "foundation/services.h"
#include "foundation/forms/event_guard.h"
#include "foundation/forms/qw_message_form.h"

namespace qw {

namespace {

QRect ScreenRect() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

// the standard message box, centred on the screen once it has its size
class TAppMessageBox : public QMessageBox {
 public:
  explicit TAppMessageBox(QWidget* parent) : QMessageBox(parent) {}

 protected:
  void showEvent(QShowEvent* e) override {
    QMessageBox::showEvent(e);
    QRect screen = ScreenRect();
    move(screen.x() + (screen.width() - width()) / 2, screen.y() + (screen.height() - height()) / 2);
  }
};

// another visible window of the program stays on top
bool AWindowStaysOnTop(const QWidget* Except) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != Except && w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint)) return true;
  return false;
}

// shown modal dialogs are kept above the program's windows
class TQuestionsOnTop : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Show && Watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(Watched);
      if (w->isWindow() && w->isModal()) KeepAboveProgramWindows(*w);
    }
    return false;
  }
};

QPointer<TQuestionsOnTop> gQuestionsOnTop;

bool CanShowBox() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  return !BatchMode && app && QThread::currentThread() == app->thread();
}

}  // namespace

void ShowMessageHelp(int32_t HelpCtx, const std::string& HelpFileName) {
  CallService(foundation::Services().MessageHelp, HelpCtx, HelpFileName);
}

QWidget* QuestionOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  // the root of the active window: a window of a run (a graph window) may go
  // while the question is open, the main window stays
  if (QWidget* active = QApplication::activeWindow()) {
    QWidget* root = active->window();
    while (root->parentWidget()) root = root->parentWidget()->window();
    return root;
  }
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !w->parentWidget() && w->windowType() == Qt::Window) return w;
  return nullptr;
}

void KeepAboveProgramWindows(QWidget& Dialog) {
  if (!Dialog.isWindow() || !AWindowStaysOnTop(&Dialog)) return;
  if (!(Dialog.windowFlags() & Qt::WindowStaysOnTopHint)) {
    const Qt::WindowFlags flags = Dialog.windowFlags() | Qt::WindowStaysOnTopHint;
    if (QWindow* handle = Dialog.windowHandle()) {
      // made already (its show event): the window system is told without
      // making the window again, before it is mapped
      Dialog.overrideWindowFlags(flags);
      handle->setFlags(handle->flags() | Qt::WindowStaysOnTopHint);
    } else {
      Dialog.setWindowFlags(flags);
    }
  }
  // first among the windows on top (a window system without a window manager
  // keeps the order of the last raise)
  if (Dialog.windowHandle()) Dialog.raise();
}

void InstallQuestionsOnTop() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app || gQuestionsOnTop) return;
  gQuestionsOnTop = new TQuestionsOnTop(app);
  app->installEventFilter(gQuestionsOnTop);
}

int32_t ShowAppMessageBox(const TMessageRequest& rq) {
  TAppMessageBox box(QuestionOwner());
  KeepAboveProgramWindows(box);
  box.setWindowTitle(MsgDlgCaption(rq.DlgType));
  switch (rq.DlgType) {
    case mtWarning: box.setIcon(QMessageBox::Warning); break;
    case mtError: box.setIcon(QMessageBox::Critical); break;
    case mtInformation: box.setIcon(QMessageBox::Information); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  box.setTextFormat(Qt::PlainText);
  box.setText(MsgDlgText(rq.Msg));

  std::map<QAbstractButton*, int32_t> results;
  QAbstractButton* help = nullptr;
  TMsgDlgBtn defaultBtn = MsgDlgDefaultButton(rq.Buttons);
  TMsgDlgBtn cancelBtn = MsgDlgCancelButton(rq.Buttons);
  for (const auto& info : MsgDlgButtons()) {
    if (!(rq.Buttons & info.Btn)) continue;
    QPushButton* b = info.Std == QDialogButtonBox::NoButton
                         ? box.addButton(QStringLiteral("&All"), QMessageBox::AcceptRole)
                         : box.addButton(static_cast<QMessageBox::StandardButton>(info.Std));
    b->setObjectName(QString::fromLatin1(info.Name));
    results[b] = info.ModalResult;
    if (info.Btn == mbHelp) help = b;
    if (info.Btn == defaultBtn) box.setDefaultButton(b);
    if (info.Btn == cancelBtn) box.setEscapeButton(b);
  }
  if (results.empty()) {  // a box without buttons still closes with OK
    QPushButton* b = box.addButton(QMessageBox::Ok);
    b->setObjectName(QStringLiteral("OK"));
    results[b] = mrOk;
  }

  // Help opens the help context and leaves the box open
  int32_t result = mrNone;
  if (auto* buttons = box.findChild<QDialogButtonBox*>()) {
    QObject::disconnect(buttons, &QDialogButtonBox::clicked, &box, nullptr);
    GuardedConnect(buttons, &QDialogButtonBox::clicked, &box, [&](QAbstractButton* b) {
      if (b == help) {
        ShowMessageHelp(rq.HelpCtx, rq.HelpFileName);
        return;
      }
      auto it = results.find(b);
      result = it == results.end() ? mrCancel : it->second;
      box.done(result);
    });
  }
  box.exec();
  if (result == mrNone) {  // closed without our handler (close box)
    auto it = results.find(box.clickedButton());
    result = it == results.end() || it->first == help ? mrCancel : it->second;
  }
  return result;
}

int32_t ShowCheckBoxMessageForm(const TMessageRequest& rq, bool& checkState) {
  auto form = std::make_unique<TqwMessageForm>(rq.Msg, rq.DlgType, rq.Buttons, rq.CheckCaption, rq.HelpCtx,
                                               rq.HelpFileName, QuestionOwner());
  KeepAboveProgramWindows(*form);
  // centred unless the caller gives a position
  if (rq.X >= 0) form->move(rq.X, form->y());
  if (rq.Y >= 0) form->move(form->x(), rq.Y);
  int32_t result = form->exec();
  auto* check = form->findChild<QCheckBox*>(QStringLiteral("CheckBox"));
  checkState = check && check->isChecked();
  return result;
}

void InitScreenScale() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return;
  ScreenScaleX = s->geometry().width() / 1024.0;
  ScreenScaleY = s->geometry().height() / 768.0;
}

void InstallMessageBoxes() {
  InitScreenScale();
  InstallQuestionsOnTop();
  foundation::Services().MessageBox = [](const TMessageRequest& rq, bool& checkState) -> int32_t {
    // no box on a worker thread, in batch mode or without an application
    if (!CanShowBox()) return LogMessageRequest(rq, checkState);
    if (rq.WithCheckBox) return ShowCheckBoxMessageForm(rq, checkState);
    return ShowAppMessageBox(rq);
  };
  foundation::Services().ConfirmLibraryLoad = [](const std::string& question) -> int32_t {
    // only a person agrees: where no box can open, nobody is asked
    if (!CanShowBox()) return mrNone;
    TMessageRequest rq;
    rq.Msg = question;
    rq.DlgType = mtConfirmation;
    rq.Buttons = mbYes | mbNo;
    return ShowAppMessageBox(rq) == mrYes ? mrYes : mrNo;
  };
}

}  // namespace qw
