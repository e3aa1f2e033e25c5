/*
 * Turns order terms into comparable values, orders rows by them and converts values to text and
 * back. Capture evaluates the terms on whatever the variables hold at that moment, so it must run
 * while the wanted record is current. sortRows uses compareTermValues as its only ordering rule.
 */
#include "query/view_sort.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "query/expression_evaluator.h"
#include "runtime/values/text_compare.h"

namespace qv {

std::vector<TermValue> captureTermValues(const std::vector<OrderTerm>& terms) {
  std::vector<TermValue> values;
  values.reserve(terms.size());
  for (const OrderTerm& term : terms) {
    TermValue value;
    // A term without a tree keeps the default number 0, so it ties in every row.
    const ExpressionNode* root = term.tree ? term.tree->root() : nullptr;
    if (root != nullptr && isTextType(root->type)) {
      value.isText = true;
      value.text = evaluateExpression(term.tree.get());
    } else if (root != nullptr) {
      value.number = evaluateReal(term.tree.get());
    }
    values.push_back(std::move(value));
  }
  return values;
}

int compareTermValues(const std::vector<TermValue>& a, const std::vector<TermValue>& b,
                      const std::vector<OrderTerm>& terms) {
  const size_t count = std::min({a.size(), b.size(), terms.size()});
  for (size_t i = 0; i < count; ++i) {
    int result = 0;
    if (a[i].isText && b[i].isText) {
      result = compareText(a[i].text, b[i].text);
    } else {
      result = a[i].number < b[i].number ? -1 : (a[i].number > b[i].number ? 1 : 0);
    }
    // The first term that differs decides. For a descending term, 10 against 2 gives 1, turned
    // into -1, so 10 comes first.
    if (result != 0) return terms[i].descending ? -result : result;
  }
  return 0;
}

void sortRows(std::vector<SortedRow>& rows, const std::vector<OrderTerm>& terms) {
  std::stable_sort(rows.begin(), rows.end(), [&terms](const SortedRow& a, const SortedRow& b) {
    return compareTermValues(a.values, b.values, terms) < 0;
  });
}

std::string termValueText(const TermValue& value) {
  if (value.isText) return value.text;
  char buffer[32];
  // Seventeen significant digits bring a finite double back exactly: 0.1 is written as
  // 0.10000000000000001 and parses to the same value.
  const int length = std::snprintf(buffer, sizeof buffer, "%.17g", value.number);
  return std::string(buffer, static_cast<size_t>(std::max(length, 0)));
}

TermValue termValueFromText(const std::string& text, bool isText) {
  TermValue value;
  value.isText = isText;
  if (isText) {
    value.text = text;
  } else {
    std::from_chars(text.data(), text.data() + text.size(), value.number);
  }
  return value;
}

}  // namespace qv
