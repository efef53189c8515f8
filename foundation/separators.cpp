/*
 * Answers the separator calls of start-up and exit with constants, touching no state.
 */
#include "foundation/separators.h"

namespace qw {

bool CheckSeparators() { return true; }

bool SetSeparators() { return true; }

bool EnsureDecimalSeparator() { return CheckSeparators() || SetSeparators(); }

void RestoreSeparators() {}

}  // namespace qw
