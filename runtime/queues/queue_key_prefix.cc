// A key's leading bytes as one number, for sorting (see KeyComparator::Prefix).

#include <cstring>

#include "runtime/queues/queue_store.h"
#include "runtime/values/locale_tables.h"
#include "runtime/values/standard_date_time.h"

namespace qv {
namespace {

template <typename T>
T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

constexpr uint32_t kFlip32 = 0x80000000u;
constexpr uint32_t kFlip16 = 0x8000u;

}  // namespace

bool KeyComparator::prefix(const LocaleTables& tables, Prefix& out) const {
  out = Prefix{};
  out.tables_ = &tables;
  const bool digraphs = tables.digraphCount != 0;
  uint32_t room = 8;
  bool whole = true;  // every component so far is held whole
  for (const Component& c : components_) {
    if (room == 0 || out.count_ == static_cast<int>(out.steps_.size())) {
      whole = false;
      break;
    }
    uint32_t width = 0;  // the bytes that hold the component whole
    bool fixed = true;   // a number: its width is all of it
    switch (c.kind) {
      case Kind::Byte: width = 1; break;
      case Kind::Short: case Kind::UShort: width = 2; break;
      case Kind::Long: case Kind::ULong: case Kind::Date: case Kind::Time: width = 4; break;
      case Kind::String: case Kind::CString: width = c.size; fixed = false; break;
      case Kind::PString: width = c.size == 0 ? 0 : c.size - 1; fixed = false; break;
      case Kind::Generic: break;
    }
    if (c.kind == Kind::Generic) {
      whole = false;
      break;
    }
    // Digraphs make a text's weights longer than its bytes and only the full comparison
    // settles texts whose weights tie, so such a text always ends the number.
    const bool held = width <= room && (fixed || !digraphs);
    const uint32_t bytes = !fixed && digraphs ? room : std::min(width, room);
    out.steps_[static_cast<size_t>(out.count_++)] =
        Prefix::Step{static_cast<uint8_t>(c.kind), c.descending, static_cast<uint8_t>(bytes), c.offset, c.size};
    room -= bytes;
    if (!held) {
      whole = false;
      break;
    }
  }
  out.decides_ = whole;
  return out.count_ > 0;
}

uint64_t KeyComparator::Prefix::text(const Step& s, const uint8_t* p, size_t length) const {
  const LocaleTables& t = *tables_;
  uint64_t v = 0;
  if (t.digraphCount == 0) {
    for (uint32_t i = 0; i < s.bytes; ++i) v = (v << 8) | t.collation[i < length ? p[i] : ' '];
    return v;
  }
  // Each character with a digraph entry counts as its two replacement characters.
  size_t i = 0;
  int pending = -1;
  for (uint32_t n = 0; n < s.bytes; ++n) {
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
    v = (v << 8) | t.collation[c];
  }
  return v;
}

uint64_t KeyComparator::Prefix::of(const uint8_t* record) const {
  uint64_t number = 0;
  uint32_t used = 0;
  for (int k = 0; k < count_; ++k) {
    const Step& s = steps_[static_cast<size_t>(k)];
    const uint8_t* p = record + s.offset;
    uint64_t v = 0;
    uint32_t width = 0;
    switch (static_cast<Kind>(s.kind)) {
      case Kind::Byte: v = p[0]; width = 1; break;
      case Kind::Short: v = static_cast<uint16_t>(load<int16_t>(p)) ^ kFlip16; width = 2; break;
      case Kind::UShort: v = load<uint16_t>(p); width = 2; break;
      case Kind::Long: v = static_cast<uint32_t>(load<int32_t>(p)) ^ kFlip32; width = 4; break;
      case Kind::ULong: v = load<uint32_t>(p); width = 4; break;
      case Kind::Date: v = static_cast<uint32_t>(loadDate(p)) ^ kFlip32; width = 4; break;
      case Kind::Time: v = static_cast<uint32_t>(loadTime(p)) ^ kFlip32; width = 4; break;
      case Kind::String: v = text(s, p, s.size); width = s.bytes; break;
      case Kind::CString: v = text(s, p, strnlen(reinterpret_cast<const char*>(p), s.size)); width = s.bytes; break;
      case Kind::PString: {
        const size_t length = s.size == 0 ? 0 : std::min<size_t>(p[0], s.size - 1);
        v = text(s, p + 1, length);
        width = s.bytes;
        break;
      }
      case Kind::Generic: break;
    }
    // A number wider than the room left gives its high bytes.
    if (width > s.bytes) v >>= (width - s.bytes) * 8;
    if (s.descending) v = ~v & (s.bytes == 8 ? ~uint64_t{0} : (uint64_t{1} << (s.bytes * 8)) - 1);
    number = s.bytes == 8 ? v : (number << (s.bytes * 8)) | v;
    used += s.bytes;
  }
  return used >= 8 ? number : number << ((8 - used) * 8);
}

}  // namespace qv
