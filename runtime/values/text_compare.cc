/*
 * Orders two texts by locale weights, treating the shorter one as padded with spaces. The
 * case-sensitive path skips equal bytes first and weighs characters from the first difference on;
 * the case-insensitive path weighs from the start, because different bytes may share an upper-case
 * form. When digraphs are configured, both read the texts through a pair of expanding streams. The
 * overloads without a tables argument fetch localeTables() on each call.
 */
#include "runtime/values/text_compare.h"

#include "runtime/values/locale_tables.h"

namespace qv {

namespace {

// The characters of a text from a position on, digraphs expanded, spaces after its end.
class ExpandedStream {
 public:
  ExpandedStream(const LocaleTables& tables, std::string_view text, size_t from)
      : tables_(tables), text_(text), position_(from) {}

  bool done() const { return pending_ < 0 && position_ >= text_.size(); }

  // A digraph's first character is returned at once and its second waits in pending_ for the next
  // call. Replacement characters are not looked up again, so an expansion cannot expand further.
  uint8_t next() {
    if (pending_ >= 0) {
      uint8_t c = static_cast<uint8_t>(pending_);
      pending_ = -1;
      return c;
    }
    if (position_ >= text_.size()) return ' ';
    uint8_t c = static_cast<uint8_t>(text_[position_++]);
    if (const Digraph* d = tables_.digraphOf(c)) {
      pending_ = d->second;
      return d->first;
    }
    return c;
  }

 private:
  const LocaleTables& tables_;
  std::string_view text_;
  size_t position_;
  // An int, so that -1 (nothing waiting) stays distinct from the byte values 0 to 255.
  int pending_ = -1;
};

uint8_t padded(std::string_view text, size_t i) {
  return i < text.size() ? static_cast<uint8_t>(text[i]) : static_cast<uint8_t>(' ');
}

}  // namespace

int compareText(const LocaleTables& tables, std::string_view a, std::string_view b) {
  size_t common = a.size() < b.size() ? a.size() : b.size();
  size_t longer = a.size() < b.size() ? b.size() : a.size();
  size_t i = 0;
  while (i < common && a[i] == b[i]) ++i;
  while (i < longer && padded(a, i) == padded(b, i)) ++i;
  if (i == longer) return 0;
  int first = int{tables.weight(padded(a, i))} - int{tables.weight(padded(b, i))};
  if (tables.digraphCount == 0) return first;
  // The skipped bytes are equal and expand equally on both sides, so both streams can start at i.
  ExpandedStream streamA(tables, a, i);
  ExpandedStream streamB(tables, b, i);
  while (!streamA.done() || !streamB.done()) {
    int difference = int{tables.weight(streamA.next())} - int{tables.weight(streamB.next())};
    if (difference != 0) return difference;
  }
  // The expanded texts are equal, so the original bytes break the tie: a character and its
  // two-letter spelling still sort apart.
  return first;
}

int compareText(const char* a, size_t lengthA, const char* b, size_t lengthB) {
  return compareText(localeTables(), std::string_view(a, lengthA), std::string_view(b, lengthB));
}

int compareText(std::string_view a, std::string_view b) {
  return compareText(localeTables(), a, b);
}

int compareTextNoCase(const LocaleTables& tables, std::string_view a, std::string_view b) {
  if (tables.digraphCount == 0) {
    size_t longer = a.size() < b.size() ? b.size() : a.size();
    for (size_t i = 0; i < longer; ++i) {
      int difference = int{tables.weight(tables.toUpper(padded(a, i)))} -
                       int{tables.weight(tables.toUpper(padded(b, i)))};
      if (difference != 0) return difference;
    }
    return 0;
  }
  ExpandedStream streamA(tables, a, 0);
  ExpandedStream streamB(tables, b, 0);
  while (!streamA.done() || !streamB.done()) {
    int difference = int{tables.weight(tables.toUpper(streamA.next()))} -
                     int{tables.weight(tables.toUpper(streamB.next()))};
    if (difference != 0) return difference;
  }
  // There is no tie-break here, so a digraph character equals its expansion.
  return 0;
}

int compareTextNoCase(const char* a, size_t lengthA, const char* b, size_t lengthB) {
  return compareTextNoCase(localeTables(), std::string_view(a, lengthA),
                           std::string_view(b, lengthB));
}

// Both buffers must hold count bytes; a zero byte does not end the text.
int compareTextNoCase(const char* a, const char* b, size_t count) {
  return compareTextNoCase(localeTables(), std::string_view(a, count), std::string_view(b, count));
}

int compareTextNoCase(std::string_view a, std::string_view b) {
  return compareTextNoCase(localeTables(), a, b);
}

}  // namespace qv
