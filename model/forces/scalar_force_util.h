#pragma once
// Small helpers shared by the scalar force law classes: storing checked
// expression parameters, the two statement layouts, curve statements and
// check lines.
#include <cstdint>
#include <string>
#include <vector>

#include "model/basic_element.h"
#include "model/forces/scalar_force.h"

namespace qw {

class TCustomContinuum;
class TContinuumList;

// a name inside double quotes: its own double quotes become apostrophes
std::string NameForText(const std::string& name);
// a free text as a statement value: double quotes become apostrophes, and a
// text with ";" is quoted so that it stays one statement
std::string ValueForText(const std::string& text);

bool IsBlank(const std::string& text);

// stores value in target after the advanced-constant check in the law's
// model scope; a refusal sets errorCode (a blank text is stored unchecked)
void SetLawExpression(TBasicElement* law, const std::string& value, int32_t& errorCode, std::string& target);

// paired layout: a new line of two blanks
void BeginPairLine(std::vector<std::string>& lines);
// "key=value; " appended to the last line
void AppendPair(std::vector<std::string>& lines, const std::string& key, const std::string& value);
// line layout: "  key=value;"
void AddStatementLine(std::vector<std::string>& lines, const std::string& key, const std::string& value);

// "  key={", the text form of the curve with indent 4, "  };"
void SaveCurveStatement(std::vector<std::string>& lines, const std::string& key, const TCustomContinuum& curve);
void SaveCurveListStatement(std::vector<std::string>& lines, const std::string& key, const TContinuumList& list);
// reads a curve value; error code 13 when it does not parse (empty braces
// give an empty curve)
void ReadCurveValue(TCustomContinuum& curve, const std::string& value, int32_t& errorCode);
void ReadCurveListValue(TContinuumList& list, const std::string& value, int32_t& errorCode);
// renames an identifier in the symbolic points of every curve of a list
int32_t RenameIdentInList(TContinuumList& list, const std::string& oldName, const std::string& newName);

// argument word of a tabulated law: "x", "v", "t" or "variable"
std::string ArgumentWord(TBForceDescriptionType type);
// lower-cased "x", "t", "v"; any other value means a model variable
TBForceDescriptionType ArgumentOfWord(const std::string& value);

// one check line: text of severity ": " kindText " - " finding
void AddFinding(TProblemList& errors, int32_t severity, const std::string& kindText, const std::string& finding,
                TBasicElement* tag);
constexpr int32_t kMsgWarning = 271;
constexpr int32_t kMsgError = 272;

// renames an identifier in each text; the total count
int32_t ReplaceInTexts(const std::string& oldName, const std::string& newName, std::vector<std::string*> texts);

}  // namespace qw
