/*
 * Splits a filter text into tokens, one for each call of next(). That method skips blanks, looks
 * at the first character and hands over to the scanner for numbers, quoted texts, pictures, names
 * or operators. The scanners share pos_: each works on a local position and stores it once the end
 * of its token is known, so the following call resumes there. Bad input comes back as an Error
 * token whose position tells where the trouble lies.
 */
#include "query/tokenizer.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "query/expression_locale.h"

namespace qv {

namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isAsciiAlnum(unsigned char c) {
  return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
unsigned char asciiUpper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

}  // namespace

bool isNameStart(unsigned char c) { return c == '_' || c == '?' || isLocaleLetter(c); }

// Digits and ":" may continue a name but not start one, while "?" may only start it. PRE:NAME is
// therefore a single token, and ":" becomes an operator only where no name is being read, as in
// 1:2.
bool isNamePart(unsigned char c) {
  return c == '_' || c == ':' || isDigit(c) || isLocaleLetter(c);
}

// A start beyond the end is cut to the end, so the first call of next() reports the end of the
// text.
Tokenizer::Tokenizer(std::string_view source, std::size_t start)
    : src_(source), pos_(start < source.size() ? start : source.size()) {}

Token Tokenizer::error(std::size_t at) {
  Token t;
  t.kind = TokenKind::Error;
  t.position = at;
  t.length = 0;
  return t;
}

Token Tokenizer::next() {
  while (pos_ < src_.size() && (src_[pos_] == ' ' || src_[pos_] == '\t')) ++pos_;
  // The end token keeps Token's default kind; pos_ stays put, so further calls return the same.
  if (pos_ >= src_.size()) {
    Token t;
    t.position = src_.size();
    return t;
  }
  const std::size_t start = pos_;
  const unsigned char c = static_cast<unsigned char>(src_[pos_]);
  // A point starts a number only when a digit follows, as in .5; any other leading point ends up
  // as an error in scanOperator.
  if (isDigit(c) || (c == '.' && pos_ + 1 < src_.size() &&
                     isDigit(static_cast<unsigned char>(src_[pos_ + 1])))) {
    return scanNumber(start);
  }
  if (c == '\'') return scanText(start);
  if (c == '@') return scanPicture(start);
  if (isNameStart(c)) return scanName(start);
  return scanOperator(start);
}

Token Tokenizer::scanNumber(std::size_t start) {
  // The integer part: a run of digits and letters; its last letter chooses the base.
  std::size_t p = start;
  while (p < src_.size() && isAsciiAlnum(static_cast<unsigned char>(src_[p]))) ++p;
  std::string_view run = src_.substr(start, p - start);
  unsigned base = 10;
  // Only the last letter counts as the base mark: 1BH is hexadecimal 27, whereas 1B is binary 1.
  if (!run.empty()) {
    switch (asciiUpper(static_cast<unsigned char>(run.back()))) {
      case 'H': base = 16; run.remove_suffix(1); break;
      case 'O': base = 8; run.remove_suffix(1); break;
      case 'B': base = 2; run.remove_suffix(1); break;
      default: break;
    }
  }
  std::uint64_t integer = 0;
  bool integerTooBig = false;
  for (std::size_t i = 0; i < run.size(); ++i) {
    const unsigned char d = asciiUpper(static_cast<unsigned char>(run[i]));
    // 99 is above every base, so a character that is no digit at all fails the same test as a
    // digit too large for the base. 1E5 stops here at the E, because an exponent needs a point
    // before it.
    unsigned value = 99;
    if (isDigit(d)) value = d - '0';
    else if (d >= 'A' && d <= 'F') value = 10 + (d - 'A');
    if (value >= base) return error(start + i);
    // Tested before multiplying, so the sum cannot wrap. The loop goes on after an overflow so
    // that a bad digit further along is still reported.
    if (integer > (std::numeric_limits<std::uint64_t>::max() - value) / base) integerTooBig = true;
    else integer = integer * base + value;
  }

  // The fraction and, only after a fraction, the exponent.
  bool hasFraction = false;
  std::string_view fraction;
  int exponent = 0;
  if (p < src_.size() && src_[p] == '.') {
    hasFraction = true;
    std::size_t f = ++p;
    while (p < src_.size() && isDigit(static_cast<unsigned char>(src_[p]))) ++p;
    fraction = src_.substr(f, p - f);
    if (p < src_.size() && (src_[p] == 'E' || src_[p] == 'e')) {
      std::size_t e = p + 1;
      bool negative = false;
      if (e < src_.size() && (src_[e] == '+' || src_[e] == '-')) negative = src_[e++] == '-';
      const std::size_t digitsStart = e;
      long magnitude = 0;
      while (e < src_.size() && isDigit(static_cast<unsigned char>(src_[e]))) {
        // Stops growing at six digits, at most 999999, so the cast to int below holds; the
        // remaining digits are still consumed.
        if (magnitude < 100000) magnitude = magnitude * 10 + (src_[e] - '0');
        ++e;
      }
      // An E without digits is an error at the E itself, since p has not moved past it yet.
      if (e == digitsStart) return error(p);
      exponent = static_cast<int>(negative ? -magnitude : magnitude);
      p = e;
    }
  }
  // Stored before the range check below, so a based constant that is too large is reported with
  // pos_ already behind it.
  pos_ = p;

  Token t;
  t.position = start;
  t.length = p - start;
  if (!hasFraction) {
    if (base != 10) {
      // Hexadecimal, octal and binary constants are bit patterns of at most 32 bits.
      if (integerTooBig || integer > 0xFFFFFFFFull) return error(start);
      t.kind = TokenKind::Long;
      // Going through the unsigned type keeps the bits: 0FFFFFFFFH becomes -1.
      t.longValue = static_cast<std::int32_t>(static_cast<std::uint32_t>(integer));
      return t;
    }
    // 2147483647 is still a Long and 2147483648 becomes a Real. A minus sign is a token of its own
    // and plays no part here.
    if (!integerTooBig && integer <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      t.kind = TokenKind::Long;
      t.longValue = static_cast<std::int32_t>(integer);
      return t;
    }
    // A decimal integer too large for a LONG is kept as a REAL rather than wrapped.
  }
  t.kind = TokenKind::Real;
  if (base == 10) {
    // Puts the number together again without its base mark or sign of the exponent's "+": 12.5E+3
    // becomes 12.5e3. from_chars reads it with a point whatever the locale.
    std::string digits(run);
    digits += '.';
    digits += fraction;
    digits += 'e';
    digits += std::to_string(exponent);
    double value = 0.0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
      // Too large gives infinity, too small gives zero.
      value = exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    t.realValue = value;
  } else {
    // Fraction and exponent are decimal even after a based integer: 0AH.5E1 is (10 + 0.5) * 10 =
    // 105.
    double value = integerTooBig ? std::numeric_limits<double>::infinity() : static_cast<double>(integer);
    double scale = 0.1;
    for (char f : fraction) {
      value += (f - '0') * scale;
      scale /= 10;
    }
    t.realValue = value * std::pow(10.0, exponent);
  }
  return t;
}

// A doubled quote stands for one quote, so 'it''s' yields the four characters it's, while the
// token's length counts all seven source characters.
Token Tokenizer::scanText(std::size_t start) {
  std::size_t p = start + 1;
  Token t;
  t.kind = TokenKind::Text;
  t.position = start;
  for (;;) {
    if (p >= src_.size()) return error(start);  // unterminated text
    if (src_[p] == '\'') {
      if (p + 1 < src_.size() && src_[p + 1] == '\'') {
        t.text += '\'';
        p += 2;
        continue;
      }
      ++p;
      break;
    }
    t.text += src_[p++];
  }
  pos_ = p;
  t.length = p - start;
  return t;
}

Token Tokenizer::scanPicture(std::size_t start) {
  std::size_t p = start + 1;
  if (p >= src_.size()) return error(start);
  const char kind = src_[p];
  if (kind == 'P' || kind == 'p' || kind == 'K' || kind == 'k') {
    // Pattern and key-in pictures may hold spaces and commas: they end at the next letter that
    // opened them, in the same case.
    std::size_t close = src_.find(kind, p + 1);
    if (close == std::string_view::npos) return error(start);
    p = close + 1;
    if (p < src_.size() && (src_[p] == 'B' || src_[p] == 'b')) ++p;
  } else {
    // In a numeric picture, "~" opens and closes a stretch where blanks, commas and parentheses do
    // not end the picture.
    const bool numeric = kind == 'N' || kind == 'n';
    bool inCurrency = false;
    int depth = 0;
    while (p < src_.size()) {
      const char c = src_[p];
      if (numeric && c == '~') {
        inCurrency = !inCurrency;
      } else if (!inCurrency) {
        if (c == '(') {
          ++depth;
        } else if (c == ')') {
          // A ")" that the picture did not open belongs to the text around it, such as the end of
          // a call's arguments, and is left for the next token.
          if (depth == 0) break;
          --depth;
        } else if ((c == ' ' || c == '\t' || c == ',') && depth == 0) {
          break;
        }
      }
      ++p;
    }
    if (p == start + 1) return error(start);
  }
  Token t;
  t.kind = TokenKind::Picture;
  t.position = start;
  t.length = p - start;
  t.text.assign(src_.substr(start, p - start));
  pos_ = p;
  return t;
}

Token Tokenizer::scanName(std::size_t start) {
  std::size_t p = start + 1;
  while (p < src_.size() && isNamePart(static_cast<unsigned char>(src_[p]))) ++p;
  // One closing "#", "$" or double quote belongs to the name; "%" and "&" do not and are read as
  // operators.
  if (p < src_.size() && (src_[p] == '#' || src_[p] == '$' || src_[p] == '"')) ++p;
  Token t;
  t.kind = TokenKind::Name;
  t.position = start;
  t.length = p - start;
  t.text.assign(src_.substr(start, p - start));
  pos_ = p;
  return t;
}

Token Tokenizer::scanOperator(std::size_t start) {
  const char c = src_[start];
  // At the end of the text n is a zero character, which matches no second character below, so the
  // operator stays one character long.
  const char n = start + 1 < src_.size() ? src_[start + 1] : '\0';
  Token t;
  t.kind = TokenKind::Operator;
  t.position = start;
  std::size_t length = 1;
  switch (c) {
    case '+': t.op = TokenOp::Plus; break;
    case '-': t.op = TokenOp::Minus; break;
    case '*': t.op = TokenOp::Star; break;
    case '/': t.op = TokenOp::Slash; break;
    case '%': t.op = TokenOp::Percent; break;
    case '^': t.op = TokenOp::Caret; break;
    case '&': t.op = TokenOp::Ampersand; break;
    case '(': t.op = TokenOp::LeftParen; break;
    case ')': t.op = TokenOp::RightParen; break;
    case '[': t.op = TokenOp::LeftBracket; break;
    case ']': t.op = TokenOp::RightBracket; break;
    case ',': t.op = TokenOp::Comma; break;
    case ':': t.op = TokenOp::Colon; break;
    case '=':
      t.op = TokenOp::Equal;
      if (n == '<') { t.op = TokenOp::LessEqual; length = 2; }
      else if (n == '>') { t.op = TokenOp::GreaterEqual; length = 2; }
      break;
    case '<':
      t.op = TokenOp::Less;
      if (n == '>') { t.op = TokenOp::NotEqual; length = 2; }
      else if (n == '=') { t.op = TokenOp::LessEqual; length = 2; }
      break;
    case '>':
      t.op = TokenOp::Greater;
      if (n == '=') { t.op = TokenOp::GreaterEqual; length = 2; }
      break;
    case '~':
      // The negated comparisons: "~=" not equal, "~<" not less, "~>" not greater.
      t.op = TokenOp::Tilde;
      if (n == '=') { t.op = TokenOp::NotEqual; length = 2; }
      else if (n == '<') { t.op = TokenOp::GreaterEqual; length = 2; }
      else if (n == '>') { t.op = TokenOp::LessEqual; length = 2; }
      break;
    default:
      return error(start);
  }
  t.length = length;
  pos_ = start + length;
  return t;
}

}  // namespace qv
