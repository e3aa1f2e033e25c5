#pragma once
// Texts held by the file, key and memo declarations: an address and a length.
//
// The length counts characters of a fixed-length text (trailing spaces are not part of it);
// two negative lengths mark other layouts: a zero-terminated text, and a text whose first byte
// is its length. A null address or a length of 0 means "no text".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::store {

inline constexpr int32_t kZeroTerminated = -1;  // the text ends at its first zero byte
inline constexpr int32_t kLengthPrefixed = -2;  // byte 0 holds the length, the text follows

struct DeclaredText {
  const char* address = nullptr;
  int32_t length = 0;
};

// A zero-terminated text literal, the common case in declarations.
constexpr DeclaredText declaredText(const char* text) { return DeclaredText{text, kZeroTerminated}; }

// Makes a private copy of a declared text by the length conventions above. No text (a null
// address or a length of 0) gives nullopt; trailing spaces are dropped from fixed-length texts.
std::optional<std::string> textOf(const DeclaredText& text);

// textOf, with "no text" as the empty string.
std::string textOrEmpty(const DeclaredText& text);

// Removes every white-space character and converts ASCII letters to upper case.
std::string upperNoSpaces(std::string_view text);

}  // namespace qv::store
