#pragma once
// The compact image description: keywords ("object", an element kind,
// "empty", "end") and name=value statements that make graphic objects and
// their elements. The older form of body images; read, never written.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qw {

class TGraphicObject;
class TQWCustomObject;
class TReadUtil;

// what stopped a reading
struct TImageTextError {
  int32_t code = 0;       // 0: none; see the codes of ReadGraphicObjectsText
  int32_t lines = 0;      // lines fetched
  std::string text;       // the last name or value converted (255 characters at most)
};

// Reads the description from the reader's line index + 1 onward until
// "end", the end of the text or an error, into new images of the model (null:
// images of no model). Lines read are consumed; on return the reader's index
// is the last line used. On success the images are returned in order,
// named by their position after the model's images already there; on an
// error none is returned and nothing of the model has changed. Codes: 1 a
// type out of range or a vertex number out of range, 2 an empty name, 3 a
// number that does not convert, 4 a triple without two commas, 7 a name not
// known for the element (or no element to take it), 8 an unknown keyword (or
// an element before any object), 11 a bad "poly" flag, 12 an integer or
// yes/no that does not convert, 13 a bad count.
std::vector<std::unique_ptr<TGraphicObject>> ReadGraphicObjectsText(TQWCustomObject* model, TReadUtil& reader,
                                                                    TImageTextError& error);

// the message of a failed reading of the text named where
std::string ImageTextErrorMessage(const std::string& where, const TImageTextError& error);

}  // namespace qw
