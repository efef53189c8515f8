#pragma once
// Dynamic arrays shared by the numeric and the window code (0-based), and a
// few routines on them.
#include <cstdint>
#include <string>
#include <vector>

namespace qw {

using TSingleArray = std::vector<float>;
using TIntArray = std::vector<int32_t>;
using TDoubleArray = std::vector<double>;
using TRealArray = std::vector<double>;
using TStringArray = std::vector<std::string>;
using TLargeIntegerArray = std::vector<int64_t>;
using TBooleanArray = std::vector<bool>;  // a type of its own, apart from TByteArray
using TByteArray = std::vector<uint8_t>;
using TArrayOfSingleArray = std::vector<TSingleArray>;
using TDoubleMatrix = std::vector<TDoubleArray>;       // rows
using TPointerMatrix = std::vector<std::vector<void*>>;  // rows
using TByteMatrix = std::vector<TByteArray>;           // rows

using PSingleArray = TSingleArray*;
using PIntArray = TIntArray*;
using PDoubleArray = TDoubleArray*;
using TDoubleMatrixPtr = TDoubleMatrix*;

// Dest gets the length and the elements of Source
void CopySingleArray(const TSingleArray& Source, TSingleArray& Dest);
void CopyStringArray(const TStringArray& Source, TStringArray& Dest);
// appends Value; returns its index
int32_t AddToIntArray(TIntArray& A, int32_t Value);
int32_t AddToLargeIntegerArray(TLargeIntegerArray& A, int64_t Value);
// every element := Value
void FillBooleanArray(TBooleanArray& A, bool Value);
// same length and equal elements (two empty arrays are the same)
bool SameSingleArrays(const TSingleArray& A, const TSingleArray& B);

}  // namespace qw
