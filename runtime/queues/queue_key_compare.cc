// Comparing records under a queue key: each component with its field type's same-type
// comparison (texts under the collation, space filled), negated when descending; the
// first non-zero component decides.

#include <cstring>

#include "runtime/queues/queue_store.h"
#include "runtime/values/locale_tables.h"
#include "runtime/values/standard_date_time.h"
#include "runtime/values/text_compare.h"
#include "runtime/values/type_codes.h"
#include "runtime/values/unaligned_bytes.h"
#include "runtime/values/value_factory.h"

namespace qv {
namespace {

template <typename T>
int sign(T a, T b) {
  // Compares instead of subtracting, so that far apart values, such as the lowest 32-bit integer
  // and 1, cannot overflow.
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// Turns the key's field numbers into components with a kind, an offset and a size, checked against
// the layout. On failure the components built so far remain, so a caller must drop the comparator,
// as orderFor does.
int KeyComparator::build(const QueueKey& key, const std::vector<FieldLayout>& layout, uint8_t* record) {
  components_.clear();
  keyEnd_ = keySize_ = 0;
  if (key.count == 0) return QueueBadKeyField;
  size_t fieldCount = layout.empty() ? 0 : layout.size() - 1;
  for (int i = 0; i < key.count; ++i) {
    int number = key.fields[static_cast<size_t>(i)];
    size_t index = static_cast<size_t>(number < 0 ? -number : number);
    if (index == 0 || index > fieldCount) return QueueBadKeyField;
    const FieldLayout& f = layout[index];
    Component c;
    c.descending = number < 0;
    c.offset = f.offset;
    c.size = static_cast<uint32_t>(f.totalSize());
    bool scalar = f.dimensions.empty() && f.picture.empty();
    // Arrays and fields with a picture are compared through their value references, whatever their
    // base type; the direct byte comparisons are for plain single fields.
    switch (scalar ? f.type : static_cast<uint8_t>(TypeEnd)) {
      case TypeByte: c.kind = Kind::Byte; break;
      case TypeShort: c.kind = Kind::Short; break;
      case TypeUShort: c.kind = Kind::UShort; break;
      case TypeLong: c.kind = Kind::Long; break;
      case TypeULong: c.kind = Kind::ULong; break;
      case TypeDate: c.kind = Kind::Date; break;
      case TypeTime: c.kind = Kind::Time; break;
      case TypeString: c.kind = Kind::String; break;
      case TypeCString: c.kind = Kind::CString; break;
      case TypePString: c.kind = Kind::PString; break;
      default: c.kind = Kind::Generic; break;
    }
    // The field's value references, moved onto each record compared or hashed.
    c.a = makeFieldRef(record, f);
    c.b = makeFieldRef(record, f);
    if (c.a == nullptr || c.b == nullptr) return QueueBadKeyField;
    // keyEnd_ is how many leading record bytes the key needs, and callers decode entries just that
    // far. Fields at offset 4 of size 4 and offset 20 of size 10 give keyEnd_ 30 and keySize_ 14.
    keyEnd_ = std::max(keyEnd_, c.offset + c.size);
    keySize_ += c.size;
    components_.push_back(std::move(c));
  }
  return QueueOk;
}

// Tells whether a miss in the hash index proves that the key is absent, which needs equal keys to
// have equal hashes. For the kinds answered with false, findFirstEqual goes on to a binary search.
bool KeyComparator::hashExact() const {
  for (const Component& c : components_) {
    switch (c.kind) {
      case Kind::Byte: case Kind::Short: case Kind::UShort: case Kind::Long: case Kind::ULong: break;
      case Kind::String:
        if (localeTables().digraphCount != 0) return false;
        break;
      default: return false;
    }
  }
  return true;
}

bool KeyComparator::integerKey() const {
  if (components_.size() != 1) return false;
  switch (components_[0].kind) {
    case Kind::Byte: case Kind::Short: case Kind::UShort: case Kind::Long: case Kind::ULong: return true;
    default: return false;
  }
}

// Works in 64 bits so that unsigned 32-bit values keep their size and the lowest signed value can
// be negated. Call it only when integerKey() holds: other kinds give 0.
int64_t KeyComparator::integerOf(const uint8_t* record) const {
  const Component& c = components_[0];
  const uint8_t* p = record + c.offset;
  int64_t v = 0;
  switch (c.kind) {
    case Kind::Byte: v = p[0]; break;
    case Kind::Short: v = loadUnaligned<int16_t>(p); break;
    case Kind::UShort: v = loadUnaligned<uint16_t>(p); break;
    case Kind::Long: v = loadUnaligned<int32_t>(p); break;
    case Kind::ULong: v = loadUnaligned<uint32_t>(p); break;
    default: break;
  }
  return c.descending ? -v : v;
}

int KeyComparator::compareComponent(Component& c, const uint8_t* ra, const uint8_t* rb) {
  return compareFieldBytes(c, ra + c.offset, rb + c.offset);
}

// Takes pointers to the field itself, not to a record: sortBySingleField passes copies of the
// field, so the component's offset must not be added again.
int KeyComparator::compareSingleField(const uint8_t* a, const uint8_t* b) {
  Component& c = components_[0];
  const int r = compareFieldBytes(c, a, b);
  return c.descending ? -r : r;
}

int KeyComparator::compareFieldBytes(Component& c, const uint8_t* a, const uint8_t* b) {
  switch (c.kind) {
    case Kind::Byte: return sign(a[0], b[0]);
    case Kind::Short: return sign(loadUnaligned<int16_t>(a), loadUnaligned<int16_t>(b));
    case Kind::UShort: return sign(loadUnaligned<uint16_t>(a), loadUnaligned<uint16_t>(b));
    case Kind::Long: return sign(loadUnaligned<int32_t>(a), loadUnaligned<int32_t>(b));
    case Kind::ULong: return sign(loadUnaligned<uint32_t>(a), loadUnaligned<uint32_t>(b));
    case Kind::Date: return sign(loadDate(a), loadDate(b));
    case Kind::Time: return sign(loadTime(a), loadTime(b));
    case Kind::String: {
      // compareText passes the equal bytes in front itself: no memcmp first.
      int r = compareText(reinterpret_cast<const char*>(a), c.size, reinterpret_cast<const char*>(b), c.size);
      return sign(r, 0);
    }
    case Kind::CString: {
      // The length is bounded by the field size, since a full field may have no terminator.
      size_t la = strnlen(reinterpret_cast<const char*>(a), c.size);
      size_t lb = strnlen(reinterpret_cast<const char*>(b), c.size);
      return sign(compareText(reinterpret_cast<const char*>(a), la, reinterpret_cast<const char*>(b), lb), 0);
    }
    case Kind::PString: {
      // The length byte is data from the record and may exceed the field, so it is capped: size 10
      // with a length byte of 200 compares 9 characters.
      size_t la = c.size == 0 ? 0 : std::min<size_t>(a[0], c.size - 1);
      size_t lb = c.size == 0 ? 0 : std::min<size_t>(b[0], c.size - 1);
      return sign(compareText(reinterpret_cast<const char*>(a + 1), la, reinterpret_cast<const char*>(b + 1), lb), 0);
    }
    case Kind::Generic: break;
  }
  // The component's two references are re-aimed for each comparison, so comparing changes the
  // comparator and one comparator cannot serve two threads at once. They stay aimed at the last
  // records and must be moved before the next use.
  c.a->setAddress(const_cast<uint8_t*>(a));
  c.b->setAddress(const_cast<uint8_t*>(b));
  return sign(c.a->compareSameType(*c.b), 0);
}

// With a key of field 1 ascending and field 2 descending, the records (5, 3) and (5, 7) tie on the
// first component; the second gives -1, negated to 1, so (5, 7) comes first.
int KeyComparator::compare(const uint8_t* a, const uint8_t* b) {
  for (Component& c : components_) {
    int r = compareComponent(c, a, b);
    if (r != 0) return c.descending ? -r : r;
  }
  return 0;
}

namespace {

// Spreads every input bit over the whole word: the slot is the hash's low bits.
uint32_t mixed(uint64_t v) {
  v ^= v >> 33;
  v *= 0xff51afd7ed558ccdULL;
  v ^= v >> 33;
  v *= 0xc4ceb9fe1a85ec53ULL;
  v ^= v >> 33;
  return static_cast<uint32_t>(v);
}

}  // namespace

uint32_t KeyComparator::hash(const uint8_t* record) {
  // An integer key hashes its number: equal keys are equal numbers, and distinct numbers
  // rarely share a hash, where the values' own hash leaves many short keys alike.
  if (integerKey()) return mixed(static_cast<uint64_t>(integerOf(record)));
  uint32_t h = 0;
  for (Component& c : components_) {
    // The hash so far is rotated one bit before the next component is mixed in, so that the same
    // values in exchanged fields generally give another hash. Reference a is moved here too; a
    // later comparison aims it afresh.
    c.a->setAddress(const_cast<uint8_t*>(record + c.offset));
    h = c.a->hash() ^ ((h >> 1) | (h << 31));
  }
  return mixed(h);
}

}  // namespace qv
