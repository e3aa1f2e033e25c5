/*
 * Turns address-and-length texts into owned strings, with the length value choosing the layout,
 * and folds text to upper case without white space.
 */
#include "store/declared_text.h"

#include <cstring>

namespace qv::store {

std::optional<std::string> textOf(const DeclaredText& text) {
  if (text.address == nullptr || text.length == 0) return std::nullopt;
  if (text.length == kZeroTerminated) return std::string(text.address);
  if (text.length == kLengthPrefixed) {
    // Read as unsigned because char may be signed: a length byte of 0xC8 must give 200, not -56.
    const auto length = static_cast<unsigned char>(text.address[0]);
    return std::string(text.address + 1, length);
  }
  if (text.length < 0) return std::nullopt;
  std::string_view view(text.address, static_cast<size_t>(text.length));
  while (!view.empty() && view.back() == ' ') view.remove_suffix(1);
  // A text of only spaces becomes an empty string, which stays distinct from nullopt.
  return std::string(view);
}

std::string textOrEmpty(const DeclaredText& text) { return textOf(text).value_or(std::string()); }

std::string upperNoSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out.push_back(c);
  }
  return out;
}

}  // namespace qv::store
