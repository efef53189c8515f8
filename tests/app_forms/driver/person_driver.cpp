// A person at the real program: a generic input plugin that Qt loads into the
// started program when QT_QPA_GENERIC_PLUGINS names it. It answers every
// message box with its default button and writes what the box said, then,
// once the main window waits for input, writes the window's title and the
// bodies it lists and the entries of its recent-files menu, then leaves:
// through the File menu's exit shortcut (Alt+X), or, when QW_DRIVER_LEAVE is
// "close", through the window's close box. What it saw goes line by line to
// the file named by QW_DRIVER_LOG.
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGenericPlugin>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

namespace qw_person {

class PersonDriver : public QObject {
 public:
  PersonDriver() {
    fTimer.setInterval(20);
    connect(&fTimer, &QTimer::timeout, this, [this] { Look(); });
    fTimer.start();
  }

 private:
  QTimer fTimer;
  bool fExited = false;
  bool fLooked = false;

  static void Write(const QString& line) {
    QFile f(qEnvironmentVariable("QW_DRIVER_LOG"));
    if (!f.open(QIODevice::Append | QIODevice::Text)) return;
    QTextStream(&f) << line << "\n";
  }

  void Look() {
    // only inside the program's event loop (level 1) or a dialog's (deeper)
    if (QThread::currentThread()->loopLevel() < 1) return;
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      if (!box->isVisible()) return;
      Write("box: " + box->text().simplified());
      QAbstractButton* b = box->defaultButton();
      if (!b) b = box->escapeButton();
      if (!b && !box->buttons().isEmpty()) b = box->buttons().first();
      if (b) QTest::mouseClick(b, Qt::LeftButton);
      return;
    }
    if (QApplication::activeModalWidget() || fExited || QThread::currentThread()->loopLevel() != 1) return;
    QMainWindow* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "CadWizardForm" && w->isVisible()) main = qobject_cast<QMainWindow*>(w);
    if (!main) return;
    if (!fLooked) {
      fLooked = true;
      Write("title: " + main->windowTitle());
      if (auto* tree = main->findChild<QTreeWidget*>("ObjectView"); tree && tree->topLevelItemCount() > 0) {
        QTreeWidgetItem* bodies = tree->topLevelItem(0)->child(3);
        QStringList names;
        for (int i = 0; bodies && i < bodies->childCount(); ++i) names << bodies->child(i)->text(0);
        Write("bodies: " + names.join(","));
      }
      QStringList recent;
      if (auto* reopen = main->findChild<QMenu*>("miReopen"))
        for (QAction* a : reopen->actions()) recent << a->text().section(' ', 1, -1);
      Write("recent: " + recent.join("|"));
    }
    // the shortcut reaches the active window only
    if (QApplication::activeWindow() != main) {
      main->activateWindow();
      return;
    }
    fExited = true;
    if (qEnvironmentVariable("QW_DRIVER_LEAVE") == "close") {
      // the close box: the window system asks the window to close
      Write("close pressed");
      QCloseEvent e;
      QApplication::sendEvent(main->windowHandle(), &e);
      return;
    }
    QTest::keyClick(main, Qt::Key_X, Qt::AltModifier);
    Write("exit pressed");
  }
};

class PersonDriverPlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "person_driver.json")
 public:
  QObject* create(const QString& name, const QString&) override {
    return name.compare("qwperson", Qt::CaseInsensitive) == 0 ? new PersonDriver : nullptr;
  }
};

}  // namespace qw_person

#include "person_driver.moc"
