/*
 * Runs the scanner over tables of source strings and compares the tokens it returns with the kind,
 * value, position, text or operator expected of the row. Each row gets its own Tokenizer, so no
 * result depends on an earlier row. Where a row holds a single token, a second next() must give
 * End, which catches a scanner that stops too early. A wrong kind trips an ASSERT and ends that
 * test, so the rows after it go unchecked.
 */
#include "query/tokenizer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

struct NumberCase {
  const char* text;
  TokenKind kind;
  std::int32_t longValue;
  double realValue;
};

TEST(TokenizerTest, Numbers) {
  // The final letter picks the base: 17O is 8 + 7 = 15 and 101B is 4 + 1 = 5. Reals out of range
  // are no errors: 1.0E999 becomes infinity and 1.0E-999 becomes zero.
  const NumberCase cases[] = {
      {"0FFH", TokenKind::Long, 255, 0},
      {"0FH", TokenKind::Long, 15, 0},
      {"0ffh", TokenKind::Long, 255, 0},
      {"17O", TokenKind::Long, 15, 0},
      {"101B", TokenKind::Long, 5, 0},
      {"42", TokenKind::Long, 42, 0},
      {"2147483647", TokenKind::Long, 2147483647, 0},
      {"0FFFFFFFFH", TokenKind::Long, -1, 0},       // a 32-bit pattern
      {"2147483648", TokenKind::Real, 0, 2147483648.0},  // too large for a LONG: kept exact
      {"1.0E5", TokenKind::Real, 0, 100000.0},
      {"2.5e-1", TokenKind::Real, 0, 0.25},
      {".5", TokenKind::Real, 0, 0.5},
      {"3.", TokenKind::Real, 0, 3.0},
      {"12.345", TokenKind::Real, 0, 12.345},
      {"1.0E999", TokenKind::Real, 0, INFINITY},
      {"1.0E-999", TokenKind::Real, 0, 0.0},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    Tokenizer t(c.text);
    Token token = t.next();
    ASSERT_EQ(token.kind, c.kind);
    if (c.kind == TokenKind::Long) EXPECT_EQ(token.longValue, c.longValue);
    else EXPECT_DOUBLE_EQ(token.realValue, c.realValue);
    EXPECT_EQ(t.next().kind, TokenKind::End);
  }
}

struct ErrorCase {
  const char* text;
  // Counted from the start of the source, leading blanks included: "  'abc" reports 2, the opening
  // quote.
  std::size_t position;  // of the error token
};

TEST(TokenizerTest, Errors) {
  // 100000000H is 2 to the power 32, one more than 32 bits can hold, and is rejected at its first
  // digit, while a wrong digit is reported where it stands.
  const ErrorCase cases[] = {
      {"1E5", 1},           // an exponent needs a fraction
      {"12B", 1},           // 2 is not a binary digit
      {"19O", 1},           // 9 is not octal
      {"0FGH", 2},
      {"100000000H", 0},    // more than 32 bits
      {"1.5E", 3},          // exponent without digits
      {"  'abc", 2},        // unterminated text
      {"#", 0},
      {"\"", 0},
      {"@", 0},
      {"@Pabc", 0},         // a pattern picture needs its closing letter
      {"x = $", 4},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    Tokenizer t(c.text);
    Token token;
    // Valid tokens before the error are skipped, as x and = are in "x = $". Stopping at End as
    // well keeps a missing error from looping forever.
    do token = t.next(); while (token.kind != TokenKind::Error && token.kind != TokenKind::End);
    ASSERT_EQ(token.kind, TokenKind::Error);
    EXPECT_EQ(token.position, c.position);
  }
}

struct TextCase {
  const char* source;
  TokenKind kind;
  const char* text;
  // An empty string means that the source must end after the first token.
  const char* rest;  // kind of what follows, as the next token's text or ""
};

TEST(TokenizerTest, TextsPicturesAndNames) {
  const TextCase cases[] = {
      {"'it''s'", TokenKind::Text, "it's", ""},
      {"''", TokenKind::Text, "", ""},
      {"'a b, c)'", TokenKind::Text, "a b, c)", ""},
      {"@N12.2", TokenKind::Picture, "@N12.2", ""},
      {"@N12.2)", TokenKind::Picture, "@N12.2", ")"},
      {"@s20,x", TokenKind::Picture, "@s20", ","},
      {"@N(12.2) x", TokenKind::Picture, "@N(12.2)", "x"},
      {"@P(###) ###-####P)", TokenKind::Picture, "@P(###) ###-####P", ")"},
      {"@p<#, #>pB x", TokenKind::Picture, "@p<#, #>pB", "x"},
      {"@N~Kr, ~12.2 y", TokenKind::Picture, "@N~Kr, ~12.2", "y"},
      {"TST:NAME$ =", TokenKind::Name, "TST:NAME$", "="},
      {"_a1:b#", TokenKind::Name, "_a1:b#", ""},
      {"?x\"", TokenKind::Name, "?x\"", ""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.source);
    Tokenizer t(c.source);
    Token token = t.next();
    ASSERT_EQ(token.kind, c.kind);
    EXPECT_EQ(token.text, c.text);
    Token next = t.next();
    if (*c.rest == 0) {
      EXPECT_EQ(next.kind, TokenKind::End);
    } else {
      // The search starts behind the first token, because a picture may contain the same
      // character: "@P(###) ###-####P)" has a ")" at 6, but the one that follows the picture is at
      // 17.
      EXPECT_EQ(next.position, std::string_view(c.source).find(c.rest, token.length));
    }
  }
}

TEST(TokenizerTest, OperatorSpellings) {
  struct OpCase {
    const char* text;
    TokenOp op;
  } cases[] = {
      {"<>", TokenOp::NotEqual}, {"~=", TokenOp::NotEqual},     {"<=", TokenOp::LessEqual},
      {"=<", TokenOp::LessEqual}, {"~>", TokenOp::LessEqual},   {">=", TokenOp::GreaterEqual},
      {"=>", TokenOp::GreaterEqual}, {"~<", TokenOp::GreaterEqual}, {"~", TokenOp::Tilde},
      {"<", TokenOp::Less},      {">", TokenOp::Greater},        {"=", TokenOp::Equal},
      {"&", TokenOp::Ampersand}, {"%", TokenOp::Percent},        {"^", TokenOp::Caret},
  };
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.text);
    Tokenizer t(c.text);
    Token token = t.next();
    ASSERT_EQ(token.kind, TokenKind::Operator);
    EXPECT_EQ(token.op, c.op);
    // End here proves that a two-character spelling was taken whole, not as its first character
    // alone.
    EXPECT_EQ(t.next().kind, TokenKind::End);
  }
}

}  // namespace
}  // namespace qv
