#pragma once
// The expression interpreter as the identifiers use it: the translation
// check of a statement's expression and the evaluation that gives an
// identifier its error code and place, both in the scope of a list.
#include <cstdint>
#include <string>

namespace qw {

class TIdentifierList;

// the expression passes the interpreter's syntax check in the scope of the list's model
bool TranslateIdentifierExpression(TIdentifierList& List, const std::string& Expression);
// evaluates the expression with the list's name lookup (unknown names become
// pending new identifiers); Code and Place as the interpreter leaves them
void InterpretIdentifierExpression(TIdentifierList& List, const std::string& Expression, int32_t& Code,
                                   int32_t& Place);

}  // namespace qw
