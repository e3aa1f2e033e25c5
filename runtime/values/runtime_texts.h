#pragma once
// The numbered runtime texts (error messages and the like). A lookup first consults
// the "VELMSG" overrides of the environment file, then the texts the program's layers
// registered (their string resources).

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// Registers the resource text of a number (start-up; a later registration replaces
// an earlier one). Thread-safe.
void registerRuntimeText(uint32_t number, std::string_view text);

// The text of a number: the override, else the registered text; false (and out
// emptied) when neither exists.
bool findRuntimeText(uint32_t number, std::string* out);
// The same, empty when none exists.
std::string runtimeText(uint32_t number);

}  // namespace qv
