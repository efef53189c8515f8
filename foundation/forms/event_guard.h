#pragma once
// Runs a handler of a Qt event so that an exception ends in an error box
// instead of reaching the event loop.
#include <exception>
#include <string>

#include "foundation/messages.h"

namespace qw {

template <class F>
void GuardedEvent(F&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    AppMessageDlg(e.what(), mtError, mbOK);
  } catch (...) {
    AppMessageDlg("Unknown error", mtError, mbOK);
  }
}

}  // namespace qw
