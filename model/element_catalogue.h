#pragma once
// Element kind catalogue: for each element category the kinds the editors
// offer in their drop-down lists (a message text with the kind code the
// element classes understand), and small helpers of the model's lookups.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vector3.h"
#include "model/basic_element.h"

namespace qw {

// one kind of a category: the number of its message text and its kind code
struct TElementKindEntry {
  int32_t Message;
  int32_t Code;
};

// one entry of a kind list: the text shown and the kind code
struct TElementTypeItem {
  std::string Text;
  int32_t Code;
};

// the kinds of a category, in list order; empty for a category without kinds
const std::vector<TElementKindEntry>& ElementKindCatalogue(TElementType category);
// the texts of the category's kinds with their codes
std::vector<TElementTypeItem> ElementTypeList(TElementType category);

// head becomes empty; when name holds a ".", head becomes the text before the
// last "." and name the text after it
void SplitLastDot(std::string& name, std::string& head);

// Text, read from the first occurrence of the pattern's first character,
// begins with the whole pattern. Later occurrences are not tried; an empty
// pattern gives false.
bool FirstOccurrenceMatch(const std::string& text, const std::string& pattern);

// The rotation axis of a rotation matrix (in the convention of Turning) and
// its angle in degrees with the sign reversed: the axis and angle of the
// elementary rotation that stands for the matrix.
void RotationMatrixToAxisAngle(const TMatrix3& matrix, TVector3& axis, double& angleDeg);
// a new elementary transformation of the model: the constant rotation
// (kind 5) about that axis by that angle
class TET;
class TQWCustomObject;
std::unique_ptr<TET> RotationMatrixToET(const TMatrix3& matrix, TQWCustomObject* model);

}  // namespace qw
