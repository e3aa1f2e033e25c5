#pragma once
// How the evaluator reads bound variables and reaches the value layer's conversions, date
// functions and pictures. Everything the evaluator asks of a ValueRef goes through here.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "query/expression_tree.h"

namespace qv {

class ValueRef;

// A reference over the same data as `value`, owned by the caller; null when it cannot be made.
std::unique_ptr<ValueRef> cloneVariable(const ValueRef& value);
std::uint8_t variableTypeCode(const ValueRef& value);
// LONG for storage types below 7, text above 17, REAL between.
ResultType variableResultType(const ValueRef& value);
// The type of value[i1, ..., in]: the element type of an ARRAY, otherwise one character.
ResultType subscriptResultType(const ValueRef& value, std::size_t indexCount);
// Binds each field of a GROUP by its label and by its external name.
void bindGroupFields(const ValueRef& group);

std::int32_t variableLong(const ValueRef& value);
double variableReal(const ValueRef& value);
// The text of a variable: a view into its own storage for the text types (a STRING with its
// declared length), otherwise a conversion kept in `scratch`.
std::string_view variableText(const ValueRef& value, std::string& scratch);
// Not zero and not blank.
bool variableTruth(const ValueRef& value);
bool isArrayVariable(const ValueRef& value);
// Element `index` (from 1) of an ARRAY, owned by the ARRAY's reference; null when out of range.
const ValueRef* variableElement(const ValueRef& value, std::int32_t index);

// Collating, space-filled text comparison: <0, 0, >0.
int compareTexts(std::string_view a, std::string_view b);
// Case-insensitive form of compareTexts.
int compareTextsNoCase(std::string_view a, std::string_view b);

std::int32_t standardToday();
std::int32_t standardClock();
std::int32_t standardDate(std::int32_t month, std::int32_t day, std::int32_t year);
std::int32_t dayOfDate(std::int32_t date);
std::int32_t monthOfDate(std::int32_t date);
std::int32_t yearOfDate(std::int32_t date);
std::string ageText(std::int32_t birth, std::int32_t base);  // base -1: today

// A value formatted with a display picture, and a text with a picture's formatting removed.
std::string formatWithPicture(std::string_view picture, ResultType type, std::int32_t longValue,
                              double realValue, std::string_view text);
std::string deformatWithPicture(std::string_view text, std::string_view picture);

// A temporary value holding a constant, for comparisons with a key value; and the comparison
// (<0, 0, >0) of `value` with it, without regard to case when asked.
std::unique_ptr<ValueRef> makeTemporaryValue(ResultType type, std::int32_t longValue,
                                             double realValue, std::string_view text);
int compareBoundValues(const ValueRef& a, const ValueRef& b, bool noCase);
// Copies b's value into a (both of the key's type).
void assignValue(ValueRef& a, const ValueRef& b);

}  // namespace qv
