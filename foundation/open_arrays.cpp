/*
 * Plain helpers on the dynamic arrays: vector assignment copies, push_back appends, std::fill
 * overwrites in place and a loop compares.
 */
#include "foundation/open_arrays.h"

#include <algorithm>

namespace qw {

void CopySingleArray(const TSingleArray& Source, TSingleArray& Dest) { Dest = Source; }

void CopyStringArray(const TStringArray& Source, TStringArray& Dest) { Dest = Source; }

int32_t AddToIntArray(TIntArray& A, int32_t Value) {
  // Value is a copy, so an element of A itself may be appended even when the push moves the
  // storage.
  A.push_back(Value);
  return static_cast<int32_t>(A.size()) - 1;
}

int32_t AddToLargeIntegerArray(TLargeIntegerArray& A, int64_t Value) {
  A.push_back(Value);
  return static_cast<int32_t>(A.size()) - 1;
}

void FillBooleanArray(TBooleanArray& A, bool Value) { std::fill(A.begin(), A.end(), Value); }

bool SameSingleArrays(const TSingleArray& A, const TSingleArray& B) {
  // element by element with "=", so a NaN is never the same
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (!(A[i] == B[i])) return false;
  return true;
}

}  // namespace qw
