#pragma once
// How the driver sees one key or index of a table: its flags, its components (each a
// field of the record buffer and a direction) and where its entries live.
//
// Keys are numbered 0.. in declaration order; that number is the kind byte of every
// KeyEntry record of the key, so a table has at most 240 keys.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/values/type_codes.h"
#include "store/quorvane/key_tree.h"

namespace qv::quorvane {



// The key flags byte as the definition stream stores it.
enum KeyFlag : uint8_t {
  kKeyDup = 0x01,       // duplicates allowed; entries ordered by RecordNumber within a value
  kKeyOpt = 0x02,       // no entry when every component is blank
  kKeyNoCase = 0x04,    // upper-case letters are keyed as their lower-case partners
  kKeyCarried = 0x08,   // carried unchanged from the declaration
  kKeyPrimary = 0x10,
  kKeyIndex = 0x20,     // declared INDEX: not kept up to date by row changes
  kKeyDynamic = 0x40,   // INDEX without components: given at run time, lives in memory
};

inline constexpr size_t kMaxKeys = 240;

// Storage type codes a key component can have.
namespace key_type {
inline constexpr uint8_t kByte = TypeByte;
inline constexpr uint8_t kShort = TypeShort;
inline constexpr uint8_t kUShort = TypeUShort;
inline constexpr uint8_t kDate = TypeDate;
inline constexpr uint8_t kTime = TypeTime;
inline constexpr uint8_t kLong = TypeLong;
inline constexpr uint8_t kULong = TypeULong;
inline constexpr uint8_t kSReal = TypeSReal;
inline constexpr uint8_t kReal = TypeReal;
inline constexpr uint8_t kDecimal = TypeDecimal;
inline constexpr uint8_t kPDecimal = TypePDecimal;
inline constexpr uint8_t kString = TypeString;
inline constexpr uint8_t kCString = TypeCString;
inline constexpr uint8_t kPString = TypePString;
inline constexpr uint8_t kGroup = TypeGroup;
}  // namespace key_type

// One field of the table's field list, as far as keys need it.
struct KeyField {
  std::string name;     // as the definition stream stores it ("TEST:NAME")
  uint8_t type = 0;     // storage type code
  uint32_t offset = 0;  // in the record buffer
  uint32_t size = 0;    // bytes of the whole field
};

struct KeyComponent {
  KeyField field;
  uint16_t fieldIndex = 0;  // 0-based index in the table's field list
  bool descending = false;
};

struct KeyDescriptor {
  std::string name;   // external NAME, empty when none
  std::string label;  // "TEST:KEYNAME"
  uint8_t flags = 0;
  std::vector<KeyComponent> components;

  // Dynamic index only: the private in-memory tree holding its entries and the built
  // bit (set by a successful build, cleared when the table closes).
  std::unique_ptr<KeyTree> privateTree;
  bool built = false;

  bool dup() const { return flags & kKeyDup; }
  bool opt() const { return flags & kKeyOpt; }
  bool noCase() const { return flags & kKeyNoCase; }
  bool index() const { return flags & kKeyIndex; }
  bool dynamic() const { return flags & kKeyDynamic; }

  // L: the encoded value's length, the sum of the component field sizes.
  uint32_t valueLength() const {
    uint32_t n = 0;
    for (const KeyComponent& c : components) n += c.field.size;
    return n;
  }
};

// The flags byte for a declaration's flag word (1 DUP, 2 OPT, 4 NOCASE, 8, 10h PRIMARY,
// 4000h INDEX) and component count: INDEX becomes 20h, and 40h when it has no components.
uint8_t keyFlagsFromDeclaration(uint32_t declaredFlags, uint8_t componentCount);

// A descriptor from a key's stored or declared form: components as (0-based index in
// fields, descending). False when an index lies outside fields.
bool makeKeyDescriptor(const std::string& name, const std::string& label, uint8_t flags,
                       const std::vector<std::pair<uint16_t, bool>>& components,
                       const std::vector<KeyField>& fields, KeyDescriptor* out);

}  // namespace qv::quorvane
