#include "foundation/forms/qw_application.h"

#include <QLocale>

#include <clocale>

#include "foundation/forms/event_guard.h"

namespace qw {

TQWApplication::TQWApplication(int& argc, char** argv) : QApplication(argc, argv) { InitProgramFormatSettings(); }

bool TQWApplication::notify(QObject* receiver, QEvent* event) {
  // an event whose handler throws counts as not handled
  bool handled = false;
  GuardedEvent([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

void InitProgramFormatSettings() {
  // printf, strtod and the libraries on them (the workbook writer among
  // them): "." whatever LC_ALL or LC_NUMERIC say
  std::setlocale(LC_NUMERIC, "C");
  // the widgets' numbers: "." and no group separator; the user's locale
  // stays QLocale::system() for what may follow it
  QLocale numbers = QLocale::c();
  numbers.setNumberOptions(QLocale::OmitGroupSeparator);
  QLocale::setDefault(numbers);
}

}  // namespace qw
