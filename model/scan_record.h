#pragma once
// The record that an identifier scan carries through the elements of a
// model (Scan's data): the names, the protocol of the elements renamed in,
// the number of replacements so far and the list of touched elements.
#include <cstdint>
#include <string>
#include <vector>

namespace qw {

class TBasicElement;

struct TScanRecord {
  std::string OldName;   // at most 255 characters
  std::string NewName;   // at most 255 characters
  std::string Protocol;  // "name(count), ..." of at most 255 characters
  int32_t Count = 0;     // replacements made so far
  std::vector<TBasicElement*>* Touched = nullptr;  // root owners of the elements renamed in, or null
};

// The renaming callback of a scan: renames OldName to NewName in the
// element's own expressions, counts the replacements and notes the element
// in the protocol and the touched list.
void RenamingScanCallback(TBasicElement* element, TScanRecord* record);

}  // namespace qw
