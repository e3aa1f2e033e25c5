#pragma once
// Numbers typed into a query: a value that goes into a filter unquoted must be exactly
// one number literal of the expression language, whatever the user typed.

#include <optional>
#include <string>
#include <string_view>

namespace qv::framework {

// The number in `text` as a plain decimal literal ("-12.5", "1500", "0.003"), or nullopt
// when the text is not one number. Accepted: spaces around, an optional sign, digits
// with at most one ".", and an optional exponent ("1.5e+003", as pictures give it) that
// is applied to the digits exactly. Numbers of more than 400 digits are refused.
std::optional<std::string> queryNumberLiteral(std::string_view text);

}  // namespace qv::framework
