#pragma once
// Decimal and thousands separators of number texts.
//
// The program never changes the user's locale settings: every number is read
// and written with "." by locale-free code (text_utils.h), and the program's
// application object sets its own process's numeric locale to "C" (for the C
// library's conversions and the libraries on them) and Qt's number format to
// the C locale's (qw_application.h), so the separators are always right. The
// routines keep their start-up roles with that meaning: nothing is asked,
// nothing is stored and nothing is restored.

namespace qw {

// the decimal separator of every number text of the program
constexpr char DecimalSeparator = '.';

// True: the program's number texts use "." whatever the locale says
bool CheckSeparators();
// True: nothing to switch
bool SetSeparators();
// the start-up check: True, without a dialog and without storing consent
bool EnsureDecimalSeparator();
// at exit: the locale was never changed, so nothing is written back
void RestoreSeparators();

}  // namespace qw
