#pragma once
// Looks at the keyboard and mouse input that waits for the windows while a
// long operation runs in the user-interface thread: whether a key waits,
// reading it without the window seeing it, throwing away piled-up mouse
// input. An application event filter holds the input that arrives while
// these routines let the events flow; what they do not remove is handed back
// to its window afterwards, in its order.
#include <cstdint>

class QWidget;

namespace qw {

// Shift and Control held, as the key messages seen so far tell
extern bool ShiftDown, CtrlDown;

// Looks at the first waiting key message: a Shift or Control key-down sets
// its flag and is removed with the key-downs of the same key directly after
// it (false); any other key-down stays (true); a key-up clears the flag of
// its key and is removed (false). No key waiting: both flags cleared, false.
bool KeyMessagePending();

// Key code of the first waiting key message (the Windows virtual-key code:
// 27 Escape, 13 Enter, 32 blank, letters and digits as their characters),
// removed when Remove is set. A letter comes in lower case unless ShiftDown.
// No key waiting: both flags cleared, 0. A key without such a code gives 0.
char PeekKeyMessage(bool Remove);

// removes key messages while KeyMessagePending reports a waiting key
void FlushKeyMessages();

// remove every waiting mouse-move, left-button-down or mouse-wheel message
void FlushMouseMoveMessages();
void FlushLeftButtonDownMessages();
void FlushMouseWheelMessages();

// the mouse cursor lies within the control's rectangle on the screen (edges included)
bool IsCursorOverControl(const QWidget* Control);

// the Windows virtual-key code of a Qt key (0 when it has none)
int32_t VirtualKeyCode(int QtKey);

}  // namespace qw
