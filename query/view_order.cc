/*
 * Splits a view's order text into terms and parses their expressions. The expression parser finds
 * where a term ends, so the commas inside SUB(R:NAME,1,3) do not split it.
 */
#include "query/view_order.h"

#include "query/expression_error.h"
#include "query/expression_parser.h"

namespace qv {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void skipBlanks(std::string_view text, size_t& at) {
  while (at < text.size() && isBlank(text[at])) ++at;
}

}  // namespace

int parseOrderText(std::string_view text, std::vector<OrderTerm>& terms) {
  terms.clear();
  size_t at = 0;
  skipBlanks(text, at);
  if (at == text.size()) return 0;
  while (true) {
    OrderTerm term;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      term.descending = text[at] == '-';
      ++at;
      skipBlanks(text, at);
    }
    // The offset is taken after the sign and its blanks: "- A ,B" gives a descending first term
    // with start 2 and length 1.
    term.start = at;
    size_t end = at;
    term.tree = parseExpressionPrefix(text, end);
    if (!term.tree) return lastExpressionError().code;
    size_t textEnd = end;
    while (textEnd > term.start && isBlank(text[textEnd - 1])) --textEnd;
    term.length = textEnd - term.start;
    terms.push_back(std::move(term));
    at = end;
    skipBlanks(text, at);
    if (at >= text.size()) return 0;
    // Terms parsed before this point stay in the list although an error is returned.
    if (text[at] != ',') {
      // Something that is neither a term's end nor a separator: the list ends here.
      setExpressionError(kErrorInvalidExpression, at);
      return kErrorInvalidExpression;
    }
    ++at;
    skipBlanks(text, at);
  }
}

}  // namespace qv
