#pragma once
// The built-in functions, evaluated in their own result type.

#include <cstdint>
#include <string>
#include <string_view>

#include "query/expression_tree.h"

namespace qv {

std::int32_t callLongFunction(const ExpressionNode& call);
double callRealFunction(const ExpressionNode& call);
std::string_view callTextFunction(const ExpressionNode& call, std::string& scratch);

// CHOOSE's pick: the argument node chosen (null when that argument was omitted).
const ExpressionNode* chooseArgument(const ExpressionNode& call);

}  // namespace qv
