#include "foundation/forms/qw_application.h"

#include "foundation/forms/event_guard.h"

namespace qw {

TQWApplication::TQWApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TQWApplication::notify(QObject* receiver, QEvent* event) {
  // an event whose handler throws counts as not handled
  bool handled = false;
  GuardedEvent([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace qw
