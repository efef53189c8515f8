/*
 * Registers, looks up and clears cursors by number, all in one map that the first call creates.
 */
#include "foundation/forms/screen_cursors.h"

#include <map>

namespace qw {

namespace {
std::map<int32_t, QCursor>& Table() {
  static std::map<int32_t, QCursor> table;
  return table;
}
}  // namespace

void RegisterScreenCursor(int32_t Number, const QCursor& Cursor) { Table()[Number] = Cursor; }

bool ScreenCursor(int32_t Number, QCursor& Cursor) {
  // A missing number leaves Cursor unchanged, so a caller's default survives.
  const auto it = Table().find(Number);
  if (it == Table().end()) return false;
  Cursor = it->second;
  return true;
}

void ClearScreenCursors() { Table().clear(); }

}  // namespace qw
