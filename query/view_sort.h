#pragma once
// The values of a view's order terms for one composite record, and the sort of the records of a
// view whose order no key gives: only the position and the term values of each record are kept.

#include <string>
#include <vector>

#include "query/view_order.h"

namespace qv {

// One term's value: a number for Truth, Long and Real terms, a text otherwise.
struct TermValue {
  bool isText = false;
  double number = 0.0;
  std::string text;
  bool operator==(const TermValue&) const = default;
};

// Evaluates every term against the current record buffers.
std::vector<TermValue> captureTermValues(const std::vector<OrderTerm>& terms);

// <0, 0, >0 as the record of `a` comes before, with or after that of `b` in the order of the
// terms: numbers by value, texts by collation, a descending term reversed. Only the first
// min(a.size(), b.size()) terms take part.
int compareTermValues(const std::vector<TermValue>& a, const std::vector<TermValue>& b,
                      const std::vector<OrderTerm>& terms);

struct SortedRow {
  std::string position;  // the view's position string of the record
  std::vector<TermValue> values;
};

// Sorts the rows by their term values; rows with equal values keep their reading order.
void sortRows(std::vector<SortedRow>& rows, const std::vector<OrderTerm>& terms);

// The text form of a term value kept in a position string, and back.
std::string termValueText(const TermValue& value);
TermValue termValueFromText(const std::string& text, bool isText);

}  // namespace qv
