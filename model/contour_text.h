#pragma once
// The text form of contours and contour lists: one line per vertex (X, Y,
// "edge", "M=" mark, "N=" tag, segment letter, separated by TAB), after an
// optional header line "continuum [closed] [param=<p>]". Numbers are written
// with up to 14 significant digits and "." whatever the locale.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "foundation/contours/continuum_list.h"
#include "foundation/contours/contour.h"

namespace qw {

// a number of the text form: general format, 14 significant digits, "."
std::string ContourNumberText(double Value);

// ---- one contour ----

// false (nothing written) for a contour without vertices. The bare header
// "continuum" (open, parameter 0) is left out at stream position 0.
bool WriteToStream(const TCustomContinuum& C, std::ostream& Stream, int32_t Indent);
bool WriteToString(const TCustomContinuum& C, std::string& Text, int32_t Indent);
// the text with indentation 4; empty for a contour without vertices
std::string AsString(const TCustomContinuum& C);
// the text appended to the file's text (Append) or as its whole text
bool WriteToFile(const TCustomContinuum& C, const std::string& FileName, bool Append);
// reads one contour from the stream's position; the rest of the text is
// left in the stream. True when a valid contour with at least one vertex was
// read whole; otherwise Error (when given) says why. A vertex line that does
// not read (a coordinate out of range among them) is skipped and named in
// Error: C gets the other vertices and the result is false, a partial read.
// Any other failure leaves C as it was, among them a contour whose lengths
// are not finite.
bool ReadFromStream(TCustomContinuum& C, std::istream& Stream, std::string* Error = nullptr);
// trimmed, a leading "{" and a trailing "}" each read as a blank
bool ReadFromString(TCustomContinuum& C, const std::string& Text, std::string* Error = nullptr);
bool ReadFromFile(TCustomContinuum& C, const std::string& FileName, std::string* Error = nullptr);
// what the text form carries: vertices with texts, flags, marks, tags and
// classes, the closed flag and the parameter
void Assign(TCustomContinuum& C, const TCustomContinuum& Source);

// ---- a list of contours: the texts of its contours in order ----

bool WriteToStream(const TContinuumList& L, std::ostream& Stream, int32_t Indent);
bool WriteToString(const TContinuumList& L, std::string& Text, int32_t Indent);
bool WriteToFile(const TContinuumList& L, const std::string& FileName);
// appends contours of the list's item class until the stream ends; a
// contour that fails is removed and the result is false (those read before
// stay); a partial contour stays, reading goes on and the result is false
bool ReadFromStream(TContinuumList& L, std::istream& Stream, bool ClearFirst,
                    std::string* Error = nullptr);
bool ReadFromString(TContinuumList& L, const std::string& Text, std::string* Error = nullptr);
bool ReadFromFile(TContinuumList& L, const std::string& FileName, std::string* Error = nullptr);
void Assign(TContinuumList& L, const TContinuumList& Source);

}  // namespace qw
