#include "foundation/forms/message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "foundation/app_globals.h"
#include "foundation/messages.h"

namespace qw {

void InstallMessageBoxes() {
  SetMessageBoxHook([](const TMessageRequest& rq, bool& checkState) -> int32_t {
    // no box on a worker thread, in batch mode or without an application
    if (BatchMode || !qApp || QThread::currentThread() != qApp->thread()) return LogMessageRequest(rq);
    QMessageBox box;
    box.setText(QString::fromStdString(rq.Msg));
    box.exec();
    return mrOk;
  });
}

}  // namespace qw
