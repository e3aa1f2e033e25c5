/*
 * Converts text between the ANSI and OEM code pages in place, in the caller's buffer, when the
 * table has the OEM attribute; otherwise the data stays as it is. Rows go through one field walk
 * for both directions, so converting the same row twice maps its text twice.
 */
#include "store/quorvane/table_state_oem.h"

#include <cstring>

#include "platform/codepage.h"

namespace qv::quorvane {
namespace {

void convertRow(const TableState& t, uint8_t* row, bool toOem) {
  auto convert = [toOem](uint8_t* p, size_t n) {
    if (toOem) platform::ansiToOem(reinterpret_cast<char*>(p), n);
    else platform::oemToAnsi(reinterpret_cast<char*>(p), n);
  };
  for (const LayoutField& f : t.definition.fields) {
    // An overlay shares bytes with another field, and converting both would map those bytes twice.
    if (f.overlay != 0 || f.offset + size_t(f.size) > t.recordLength) continue;
    const size_t elements = f.elements == 0 ? 1 : f.elements;
    const size_t each = f.size / elements;
    // A STRING of 3 elements and size 60 gives steps of 20. An element size of 0 must not enter
    // the loop, as each - 1 below would wrap around.
    for (size_t e = 0; e < elements && each > 0; ++e) {
      uint8_t* p = row + f.offset + e * each;
      switch (f.type) {
        case 18:  // STRING
          convert(p, each);
          break;
        case 19: {  // CSTRING: up to its terminator
          const void* end = std::memchr(p, 0, each);
          convert(p, end != nullptr ? size_t(static_cast<const uint8_t*>(end) - p) : each);
          break;
        }
        case 20: {  // PSTRING: by its length byte
          // The length byte is a number and stays unconverted. It is capped to the element: with
          // 21 bytes, a stored length of 200 converts 20.
          const size_t n = p[0] < each ? p[0] : each - 1;
          convert(p + 1, n);
          break;
        }
        default:
          break;
      }
    }
  }
}

}  // namespace

bool storesOem(const TableState& t) {
  return t.file != nullptr && (t.file->attributes & store::AttributeOem) != 0;
}

void rowToStorage(const TableState& t, uint8_t* row) {
  if (storesOem(t)) convertRow(t, row, true);
}

void rowFromStorage(const TableState& t, uint8_t* row) {
  if (storesOem(t)) convertRow(t, row, false);
}

void memoToStorage(const TableState& t, size_t memo, std::string* text) {
  if (storesOem(t) && memo < t.memos.size() && !t.memos[memo].binary) platform::ansiToOem(text->data(), text->size());
}

void memoFromStorage(const TableState& t, size_t memo, std::string* text) {
  if (storesOem(t) && memo < t.memos.size() && !t.memos[memo].binary) platform::oemToAnsi(text->data(), text->size());
}

}  // namespace qv::quorvane
