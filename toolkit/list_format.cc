/*
 * Turns a list's format text into column records in one left-to-right pass with a single position
 * that only moves forward. Each column is read in a fixed order: width, alignment, optional
 * indent, modifiers, optional heading, optional picture. A column is appended only once all its
 * parts have parsed.
 */
#include "toolkit/list_format.h"

namespace qv::tk {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlign(char c) { return c == 'L' || c == 'R' || c == 'C' || c == 'D'; }

// Reads "(n)" at p; leaves p alone when there is none.
bool readIndent(std::string_view f, size_t* p, int* out) {
  // A missing group is no error: the caller's indent keeps its value. False means an opened group
  // that is malformed.
  if (*p >= f.size() || f[*p] != '(') return true;
  size_t q = *p + 1;
  int v = 0;
  bool any = false;
  while (q < f.size() && isDigit(f[q])) {
    v = v * 10 + (f[q] - '0');
    // Testing after each digit keeps the int from overflowing: the largest value ever formed is
    // 100000 * 10 + 9.
    if (v > 100000) return false;
    any = true;
    ++q;
  }
  if (!any || q >= f.size() || f[q] != ')') return false;
  *out = v;
  *p = q + 1;
  return true;
}

}  // namespace

bool parseListFormat(std::string_view f, std::vector<ListColumn>* out) {
  out->clear();
  size_t p = 0;
  while (p < f.size()) {
    ListColumn c;
    // The width is mandatory, and a digit is also what ends the modifiers of the column before:
    // "80LM40R" gives two columns.
    if (!isDigit(f[p])) return false;
    while (p < f.size() && isDigit(f[p])) {
      c.width = c.width * 10 + (f[p] - '0');
      if (c.width > 100000) return false;
      ++p;
    }
    if (p >= f.size() || !isAlign(f[p])) return false;
    c.align = f[p++];
    if (!readIndent(f, &p, &c.indent)) return false;
    // Modifiers until the heading, the picture or the next column.
    while (p < f.size() && f[p] != '~' && f[p] != '@' && !isDigit(f[p])) {
      char m = f[p++];
      if (m == '|') c.rightBorder = true;
      else if (m == 'M') c.resizable = true;
      else if (m == '_') c.underline = true;
      // Other modifiers (colours, icons, trees) are accepted and ignored.
    }
    if (p < f.size() && f[p] == '~') {
      size_t end = f.find('~', p + 1);
      if (end == std::string_view::npos) return false;
      c.header = std::string(f.substr(p + 1, end - p - 1));
      p = end + 1;
      // The heading follows the column's alignment unless a letter of its own comes right after
      // the closing "~".
      c.headerAlign = c.align;
      if (p < f.size() && isAlign(f[p])) {
        c.headerAlign = f[p++];
        if (!readIndent(f, &p, &c.headerIndent)) return false;
      }
    }
    if (p < f.size() && f[p] == '@') {
      size_t end = f.find('@', p + 1);
      if (end == std::string_view::npos) return false;
      // Both "@" signs are kept, so "@s30@" is stored whole.
      c.picture = std::string(f.substr(p, end - p + 1));
      p = end + 1;
    }
    out->push_back(std::move(c));
  }
  return true;
}

}  // namespace qv::tk
