/*
 * Cuts one word per call out of the reader's text and leaves the position alone when the word
 * exceeds the capacity, so the caller can retry with more room.
 */
#include "store/driver_options.h"

namespace qv::store {

OptionWord nextDriverOption(DriverOptionReader& reader, size_t capacity, std::string& word, size_t& needed) {
  const std::string& text = reader.text_;
  size_t start = reader.position_;
  if (start >= text.size()) {
    reader.position_ = 0;
    return OptionWord::End;
  }
  const bool slashWord = text[start] == '/';
  const char separator = slashWord ? '/' : ',';
  bool quoted = false;
  // A slash word is scanned from one past its own slash, which would otherwise end it at length 0
  // and keep the reader stuck there.
  size_t end = slashWord ? start + 1 : start;
  for (; end < text.size(); ++end) {
    char c = text[end];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == separator) {
      break;
    }
  }
  const size_t length = end - start;
  if (length > capacity) {
    needed = length;
    return OptionWord::TooLong;
  }
  word = text.substr(start, length);
  needed = length;
  // A "," ends its word and is consumed; a "/" begins the next word.
  reader.position_ = (!slashWord && end < text.size()) ? end + 1 : end;
  return OptionWord::Word;
}

}  // namespace qv::store
