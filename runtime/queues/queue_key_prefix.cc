// A key as bytes that order as the key compares (see KeyComparator::Prefix).

#include <algorithm>
#include <cstring>

#include "runtime/queues/queue_store.h"
#include "runtime/values/locale_tables.h"
#include "runtime/values/standard_date_time.h"
#include "runtime/values/unaligned_bytes.h"

namespace qv {
namespace {

// Flipping the sign bit makes signed numbers order as unsigned ones: -1 becomes 0x7FFFFFFF and 0
// becomes 0x80000000, so -1 still sorts first.
constexpr uint32_t kFlip32 = 0x80000000u;
constexpr uint32_t kFlip16 = 0x8000u;

// A mask of the lowest count bytes: 2 gives 0xFFFF. Eight is a case of its own because shifting a
// 64-bit value by 64 is undefined.
uint64_t lowBytes(uint32_t count) { return count >= 8 ? ~uint64_t{0} : (uint64_t{1} << (count * 8)) - 1; }

}  // namespace

// Lays the components out one after the other as key bytes. It returns false when the first
// component is Generic, as no bytes can then stand for the key. The tables are kept by pointer and
// must outlive the prefix.
bool KeyComparator::prefix(const LocaleTables& tables, Prefix& out) const {
  out = Prefix{};
  out.tables_ = &tables;
  const bool digraphs = tables.digraphCount != 0;
  bool whole = true;  // every component is in the bytes and equal bytes are equal keys
  for (const Component& c : components_) {
    uint32_t length = 0;
    switch (c.kind) {
      case Kind::Byte: length = 1; break;
      case Kind::Short: case Kind::UShort: length = 2; break;
      case Kind::Long: case Kind::ULong: case Kind::Date: case Kind::Time: length = 4; break;
      case Kind::String: case Kind::CString: length = c.size; break;
      case Kind::PString: length = c.size == 0 ? 0 : c.size - 1; break;
      case Kind::Generic: break;
    }
    // Nothing may follow a component that is not in the bytes: a later one would then be decided
    // before it.
    if (c.kind == Kind::Generic) {
      whole = false;
      break;
    }
    const bool text = c.kind == Kind::String || c.kind == Kind::CString || c.kind == Kind::PString;
    // With digraphs a text compares as its expanded weights, at most two per byte, and
    // texts of equal weights by their first differing character: such a text is the
    // last component the bytes hold.
    const bool expanded = text && digraphs;
    if (expanded) length *= 2;
    // Each step records where its bytes start in the key: a Long followed by a 10-byte String
    // start at 0 and 4, and the key is 14 bytes long.
    out.steps_[static_cast<size_t>(out.count_++)] =
        Prefix::Step{static_cast<uint8_t>(c.kind), c.descending, c.offset, c.size, out.length_, length};
    out.length_ += length;
    if (expanded) {
      whole = false;
      break;
    }
  }
  out.decides_ = whole;
  return out.count_ > 0;
}

// Gives weight bytes a to b-1 of the text as one big-endian number. Positions past the text weigh
// as spaces, which matches the space filled comparison; "AB" in a field of 4 gives the weights of
// A, B and two spaces.
uint64_t KeyComparator::Prefix::weights(const uint8_t* p, size_t length, uint32_t a, uint32_t b) const {
  const LocaleTables& t = *tables_;
  uint64_t v = 0;
  if (t.digraphCount == 0) {
    for (uint32_t i = a; i < b; ++i) v = (v << 8) | t.collation[i < length ? p[i] : ' '];
    return v;
  }
  // Each character with a digraph entry counts as its two replacement characters.
  size_t i = 0;
  int pending = -1;
  // The walk starts at the first character even when a is larger, because earlier digraphs shift
  // where each later character lands; weights before a are passed over.
  for (uint32_t n = 0; n < b; ++n) {
    uint8_t c = ' ';
    if (pending >= 0) {
      c = static_cast<uint8_t>(pending);
      pending = -1;
    } else if (i < length) {
      c = p[i++];
      if (const Digraph* d = t.digraphOf(c)) {
        c = d->first;
        pending = d->second;
      }
    }
    if (n >= a) v = (v << 8) | t.collation[c];
  }
  return v;
}

uint64_t KeyComparator::Prefix::bytesOf(const Step& s, const uint8_t* record, uint32_t a, uint32_t b) const {
  const uint8_t* p = record + s.offset;
  uint64_t v = 0;
  switch (static_cast<Kind>(s.kind)) {
    case Kind::Byte: v = p[0]; break;
    case Kind::Short: v = static_cast<uint16_t>(loadUnaligned<int16_t>(p)) ^ kFlip16; break;
    case Kind::UShort: v = loadUnaligned<uint16_t>(p); break;
    case Kind::Long: v = static_cast<uint32_t>(loadUnaligned<int32_t>(p)) ^ kFlip32; break;
    case Kind::ULong: v = loadUnaligned<uint32_t>(p); break;
    case Kind::Date: v = static_cast<uint32_t>(loadDate(p)) ^ kFlip32; break;
    case Kind::Time: v = static_cast<uint32_t>(loadTime(p)) ^ kFlip32; break;
    case Kind::String: v = weights(p, s.size, a, b); break;
    case Kind::CString: v = weights(p, strnlen(reinterpret_cast<const char*>(p), s.size), a, b); break;
    case Kind::PString:
      v = weights(p + 1, s.size == 0 ? 0 : std::min<size_t>(p[0], s.size - 1), a, b);
      break;
    case Kind::Generic: break;
  }
  const bool text = s.kind == static_cast<uint8_t>(Kind::String) || s.kind == static_cast<uint8_t>(Kind::CString) ||
                    s.kind == static_cast<uint8_t>(Kind::PString);
  // A number gives the bytes asked for out of its big-endian form.
  if (!text) v = (v >> ((s.length - b) * 8)) & lowBytes(b - a);
  // Complementing reverses the order of these bytes for a descending component; the mask keeps the
  // bits above them clear for the neighbours joined in by of().
  return s.descending ? ~v & lowBytes(b - a) : v;
}

// Reads key bytes from to from+7 as one number whose unsigned order is the order of those bytes.
// Steps lie in rising start order, so the first one beyond the window ends the loop.
uint64_t KeyComparator::Prefix::of(const uint8_t* record, uint32_t from) const {
  const uint32_t to = from + 8;
  uint64_t number = 0;
  uint32_t filled = 0;
  for (int k = 0; k < count_; ++k) {
    const Step& s = steps_[static_cast<size_t>(k)];
    if (s.start >= to) break;
    if (s.start + s.length <= from) continue;
    const uint32_t a = std::max(from, s.start) - s.start;
    const uint32_t b = std::min(to, s.start + s.length) - s.start;
    const uint32_t n = b - a;
    const uint64_t v = bytesOf(s, record, a, b);
    // A step that fills the whole window is taken as it is, since shifting by 64 bits would be
    // undefined.
    number = n == 8 ? v : (number << (n * 8)) | v;
    filled += n;
  }
  // A key that ends inside the window is moved to the top and zero filled: 5 bytes are shifted up
  // by 24 bits. As this is the same for every entry, it does not affect their order.
  return filled == 0 ? 0 : (filled == 8 ? number : number << ((8 - filled) * 8));
}

}  // namespace qv
