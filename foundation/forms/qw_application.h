#pragma once
// The application object of the workbench: every event it delivers runs
// inside the event guard, so that an exception escaping a handler or a slot
// is shown through the message sink (a box in the GUI, a log line in batch
// mode and in tests) and the event loop goes on.
#include <QApplication>

namespace qw {

class TQWApplication : public QApplication {
 public:
  TQWApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace qw
