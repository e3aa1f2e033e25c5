#pragma once
// The scanner of the expression language: names, numbers (decimal, and hexadecimal, octal or
// binary with a final H, O or B), quoted texts, display pictures and operators. A Tokenizer is
// a local object of one parse, so parses on several threads never share scanner state.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

enum class TokenKind : std::uint8_t { End, Name, Long, Real, Text, Picture, Operator, Error };

enum class TokenOp : std::uint8_t {
  None,
  Plus, Minus, Star, Slash, Percent, Caret, Ampersand,
  Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual,
  Tilde, LeftParen, RightParen, LeftBracket, RightBracket, Comma, Colon,
};

struct Token {
  TokenKind kind = TokenKind::End;
  TokenOp op = TokenOp::None;
  std::size_t position = 0;  // byte offset of the token's first character
  std::size_t length = 0;
  std::string text;          // name as written, text content, or picture (with its "@")
  std::int32_t longValue = 0;
  double realValue = 0.0;
};

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view source, std::size_t start = 0);

  // Scans the next token. An Error token carries the position of the offending character.
  Token next();
  std::size_t position() const { return pos_; }

 private:
  Token scanNumber(std::size_t start);
  Token scanText(std::size_t start);
  Token scanPicture(std::size_t start);
  Token scanName(std::size_t start);
  Token scanOperator(std::size_t start);
  Token error(std::size_t at);

  std::string_view src_;
  std::size_t pos_;
};

// True for characters that may start a name: letters of the locale, "_" and "?".
bool isNameStart(unsigned char c);
// True for characters that may continue a name: letters, digits, "_" and ":".
bool isNamePart(unsigned char c);

}  // namespace qv
