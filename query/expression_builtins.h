#pragma once
// The built-in functions and keyword operators every name table holds.

#include <cstdint>
#include <span>

#include "query/expression_tree.h"

namespace qv {

enum FunctionNumber : int {
  FnMemory = 1, FnSub, FnInstring, FnClip, FnAll, FnCenter, FnChr, FnDeformat, FnFormat, FnLeft,
  FnLen, FnLower, FnNumeric, FnRight, FnUpper, FnVal, FnAbs, FnInrange, FnInt, FnLoge, FnLog10,
  FnRandom, FnRound, FnSqrt, FnSin, FnCos, FnTan, FnAsin, FnAcos, FnAtan, FnBand, FnBor, FnBxor,
  FnBshift, FnToday, FnClock, FnDate, FnDay, FnMonth, FnYear, FnAge, FnChoose, FnInlist, FnGetini,
  FnMatch, FnNull,
};
inline constexpr int kFunctionCount = 46;

struct BuiltinFunction {
  const char* name;
  int maxArguments;
  int number;
  ResultType result;
};

// The 46 functions, in function-number order (entry i has number i + 1).
std::span<const BuiltinFunction> builtinFunctions();
// The function of a number, or nullptr.
const BuiltinFunction* builtinFunction(int number);

struct KeywordOperator {
  const char* name;
  int op;  // OpAnd, OpOr, OpXor or OpNot
};
std::span<const KeywordOperator> keywordOperators();

}  // namespace qv
