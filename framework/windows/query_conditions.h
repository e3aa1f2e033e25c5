#pragma once
// Reading the conditions of one query row: operator characters, named operators,
// wildcards, "^" and the column's picture.

#include <string>
#include <string_view>

namespace qv::framework {

struct QueryFieldRow;

// The operator and the value of a typed text, given the operator the text comes with
// ("=" for a value, ">"/">=" for a low bound, "<"/"<=" for a high bound, or a named
// operator). Operator characters the user typed take the place of the incoming "=", "<"
// or ">"; the result is always one operator of the expression language or empty (the
// text then carries a named operator's wildcard).
void parseQueryOperator(std::string_view incoming, std::string_view typed, std::string* op, std::string* value);

// True for a picture (without "@") of a string column.
bool isStringPicture(std::string_view picture);

// The text without trailing spaces.
std::string clipQueryText(std::string_view text);

}  // namespace qv::framework
