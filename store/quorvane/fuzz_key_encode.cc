// Fuzzes key encoding over arbitrary descriptors and record bytes, and the parsing of a
// dynamic index's component text. A descending component must always encode as the
// complement of the same component ascending.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "store/quorvane/index_build.h"
#include "store/quorvane/key_encode.h"

using namespace qv::quorvane;

// A run uses data in order: the component count, the flags, three bytes for each component, and
// then the record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t components = 1 + data[0] % 4;
  const uint8_t flags = data[1];
  size_t at = 2;
  // With data[0] = 3 there are four components, so at least 2 + 12 = 14 bytes are needed; shorter
  // input is dropped before the loop reads it.
  if (size < at + 3 * components) return 0;
  KeyDescriptor asc;
  asc.flags = flags & (kKeyNoCase | kKeyOpt);
  for (size_t i = 0; i < components; ++i) {
    KeyComponent c;
    c.field.type = data[at] % 32;
    c.field.size = 1 + data[at + 1] % 40;
    c.field.offset = data[at + 2] % 64;
    at += 3;
    asc.components.push_back(c);
  }
  KeyDescriptor desc;
  desc.flags = asc.flags;
  desc.components = asc.components;
  for (KeyComponent& c : desc.components) c.descending = true;

  // The largest offset is 63 and the largest size 40, so a component's declared extent ends by
  // byte 103, inside these 104.
  std::string record(64 + 40, '\0');
  for (size_t i = 0; i < record.size() && at + i < size; ++i) record[i] = static_cast<char>(data[at + i]);
  const auto* row = reinterpret_cast<const uint8_t*>(record.data());

  KeyCollation coll = KeyCollation::defaults();
  if (flags & 0x80) coll.setDigraph(0, 'a', 'x', 'y');
  coll.oem = flags & 0x40;
  const std::string a = encodeKey(asc, coll, row);
  const std::string d = encodeKey(desc, coll, row);
  if (a.size() != asc.valueLength() || d.size() != a.size()) std::abort();
  for (size_t i = 0; i < a.size(); ++i) {
    // ~ works on an int, so the cast back to eight bits must come before comparing: 0x41 ascending
    // has to face 0xBE descending.
    if (static_cast<uint8_t>(a[i]) != static_cast<uint8_t>(~d[i])) std::abort();
  }
  (void)isBlankForKey(asc, row);

  std::vector<KeyField> fields = {{"T:NAME", key_type::kString, 0, 10}, {"T:NUM", key_type::kLong, 10, 4}};
  std::vector<KeyComponent> parsed;
  const std::string text(reinterpret_cast<const char*>(data + at), size - at);
  // The parser refuses an empty item, so even an empty text must give an error and not an empty
  // list.
  if (parseComponentText(text, fields, &parsed) == 0 && parsed.empty()) std::abort();
  return 0;
}
