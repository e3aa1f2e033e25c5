#pragma once
// Text comparison under the locale's collation.
//
// Texts compare as if the shorter were padded with spaces, so trailing spaces never
// matter. The common leading bytes are skipped by plain equality; the collation table
// is consulted only from the first difference on. With digraphs configured, each
// character that has a digraph entry sorts as its two replacement characters.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv {

struct LocaleTables;

// < 0, 0, > 0 as a sorts before, with, after b (the weight difference that decides).
int compareText(const char* a, size_t lengthA, const char* b, size_t lengthB);
int compareText(std::string_view a, std::string_view b);
// The same under explicit tables (for callers that hold a table's stored collation).
int compareText(const LocaleTables& tables, std::string_view a, std::string_view b);

// Case-insensitive: each character goes to upper case through the case table, then to
// its weight.
int compareTextNoCase(const char* a, size_t lengthA, const char* b, size_t lengthB);
int compareTextNoCase(const char* a, const char* b, size_t count);
int compareTextNoCase(std::string_view a, std::string_view b);
int compareTextNoCase(const LocaleTables& tables, std::string_view a, std::string_view b);

}  // namespace qv
