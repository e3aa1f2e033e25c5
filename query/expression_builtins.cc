/*
 * Holds the fixed tables of built-in functions and keyword operators and hands them out as
 * read-only spans. A function can also be fetched by number, which is a direct index into its
 * table.
 */
#include "query/expression_builtins.h"

namespace qv {

namespace {

constexpr ResultType L = ResultType::Long;
constexpr ResultType R = ResultType::Real;
constexpr ResultType T = ResultType::Text;

// Row order must match FunctionNumber, because builtinFunction uses the number as an index: SUB is
// number 2 and sits at index 1. A new function needs its enum value, its row and a larger
// kFunctionCount together; with too few rows the rest would be zero-filled, leaving null names.
constexpr BuiltinFunction kFunctions[kFunctionCount] = {
    {"MEMORY", 1, FnMemory, L},   {"SUB", 3, FnSub, T},         {"INSTRING", 4, FnInstring, L},
    {"CLIP", 1, FnClip, T},       {"ALL", 2, FnAll, T},         {"CENTER", 2, FnCenter, T},
    {"CHR", 1, FnChr, T},         {"DEFORMAT", 2, FnDeformat, T}, {"FORMAT", 2, FnFormat, T},
    {"LEFT", 2, FnLeft, T},       {"LEN", 1, FnLen, L},         {"LOWER", 1, FnLower, T},
    {"NUMERIC", 1, FnNumeric, L}, {"RIGHT", 2, FnRight, T},     {"UPPER", 1, FnUpper, T},
    {"VAL", 1, FnVal, L},         {"ABS", 1, FnAbs, R},         {"INRANGE", 3, FnInrange, L},
    {"INT", 1, FnInt, L},         {"LOGE", 1, FnLoge, R},       {"LOG10", 1, FnLog10, R},
    {"RANDOM", 2, FnRandom, L},   {"ROUND", 2, FnRound, R},     {"SQRT", 1, FnSqrt, R},
    {"SIN", 1, FnSin, R},         {"COS", 1, FnCos, R},         {"TAN", 1, FnTan, R},
    {"ASIN", 1, FnAsin, R},       {"ACOS", 1, FnAcos, R},       {"ATAN", 1, FnAtan, R},
    {"BAND", 2, FnBand, L},       {"BOR", 2, FnBor, L},         {"BXOR", 2, FnBxor, L},
    {"BSHIFT", 2, FnBshift, L},   {"TODAY", 0, FnToday, L},     {"CLOCK", 0, FnClock, L},
    {"DATE", 3, FnDate, L},       {"DAY", 1, FnDay, L},         {"MONTH", 1, FnMonth, L},
    {"YEAR", 1, FnYear, L},       {"AGE", 2, FnAge, T},         {"CHOOSE", 25, FnChoose, T},
    {"INLIST", 25, FnInlist, L},  {"GETINI", 4, FnGetini, T},   {"MATCH", 3, FnMatch, L},
    {"NULL", 1, FnNull, L},
};

constexpr KeywordOperator kKeywords[] = {
    {"AND", OpAnd}, {"OR", OpOr}, {"XOR", OpXor}, {"NOT", OpNot}};

}  // namespace

// The span refers to static data, so it stays valid for the whole run.
std::span<const BuiltinFunction> builtinFunctions() { return kFunctions; }

const BuiltinFunction* builtinFunction(int number) {
  // Numbers start at 1, so 0 and 47 give nullptr while 46 gives NULL.
  if (number < 1 || number > kFunctionCount) return nullptr;
  return &kFunctions[number - 1];
}

std::span<const KeywordOperator> keywordOperators() { return kKeywords; }

}  // namespace qv
