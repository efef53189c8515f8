#pragma once
// The application object of the workbench: every event it delivers runs
// inside the event guard, so that an exception escaping a handler or a slot
// is shown through the message sink (a box in the GUI, a log line in batch
// mode and in tests) and the event loop goes on. Made, it sets the program's
// number format (InitProgramFormatSettings).
#include <QApplication>

namespace qw {

class TQWApplication : public QApplication {
 public:
  TQWApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Numbers in files, generated sources, clipboard texts and fields use "."
// whatever the user's locale: the C library's number conversions (and every
// library that formats through them) run in the "C" numeric locale, and Qt's
// fields (spin boxes, validators) read and write numbers as the C locale does.
// Dates, times and captions keep the user's locale. The application object
// calls it; it must run after QApplication's constructor, which takes the
// user's whole locale.
void InitProgramFormatSettings();

}  // namespace qw
