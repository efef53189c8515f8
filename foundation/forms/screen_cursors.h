#pragma once
// The screen's table of the program's own cursors, by number: windows that
// set a cursor by number take the one registered under it.
#include <QCursor>

#include <cstdint>

namespace qw {

// registers (or replaces) the cursor of a number
void RegisterScreenCursor(int32_t Number, const QCursor& Cursor);
// the cursor registered under a number; false when none is
bool ScreenCursor(int32_t Number, QCursor& Cursor);
void ClearScreenCursors();

}  // namespace qw
