#pragma once
// The kinds of expression that a numeric input may hold; each kind admits its
// own free variables (t, x, v, p1, p2, p) and library functions. The type
// lives in the foundation so that its controls can use it.
#include "foundation/expression_type.h"
