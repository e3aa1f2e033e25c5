#pragma once
// Reading a driver option text word by word.
//
// A word that begins with "/" runs to the next "/" or the end; any other word runs to the next
// "," (which is consumed) or the end. A double quote switches quoting on and off; separators
// inside quotes belong to the word, and the quotes stay in it. Words are returned exactly,
// spaces included. After the last word the reader reports the end once and starts again at
// the beginning.

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::store {

enum class OptionWord {
  Word,     // `word` holds the next word
  TooLong,  // the next word is longer than `capacity`: `needed` tells its length; it stays unread
  End,      // no more words; the reader starts again at the beginning
};

class DriverOptionReader;
// Reads the next word of at most `capacity` characters.
OptionWord nextDriverOption(DriverOptionReader& reader, size_t capacity, std::string& word, size_t& needed);

class DriverOptionReader {
 public:
  DriverOptionReader() = default;
  explicit DriverOptionReader(std::string_view text) : text_(text) {}

  void reset(std::string_view text) {
    text_ = std::string(text);
    position_ = 0;
  }
  const std::string& text() const { return text_; }

 private:
  friend OptionWord nextDriverOption(DriverOptionReader&, size_t, std::string&, size_t&);
  std::string text_;
  size_t position_ = 0;
};


// The same without a length limit.
inline bool nextDriverOption(DriverOptionReader& reader, std::string& word) {
  size_t needed = 0;
  return nextDriverOption(reader, static_cast<size_t>(-1), word, needed) == OptionWord::Word;
}

}  // namespace qv::store
