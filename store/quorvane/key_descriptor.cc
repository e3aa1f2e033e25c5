/*
 * Turns a key's declared form into the flags byte and the descriptor the driver works with.
 */
#include "store/quorvane/key_descriptor.h"

namespace qv::quorvane {

uint8_t keyFlagsFromDeclaration(uint32_t declaredFlags, uint8_t componentCount) {
  // Only the low five bits pass straight through. 4001h without components gives 01h + 20h + 40h =
  // 61h.
  uint8_t flags = static_cast<uint8_t>(declaredFlags & 0x1F);
  if (declaredFlags & 0x4000) {
    flags |= kKeyIndex;
    if (componentCount == 0) flags |= kKeyDynamic;
  }
  return flags;
}

// Fields are copied, so the descriptor does not depend on the fields vector afterwards. A bad
// index leaves *out as it was.
bool makeKeyDescriptor(const std::string& name, const std::string& label, uint8_t flags,
                       const std::vector<std::pair<uint16_t, bool>>& components,
                       const std::vector<KeyField>& fields, KeyDescriptor* out) {
  KeyDescriptor key;
  key.name = name;
  key.label = label;
  key.flags = flags;
  for (const auto& [index, descending] : components) {
    if (index >= fields.size()) return false;
    KeyComponent c;
    c.field = fields[index];
    c.fieldIndex = index;
    c.descending = descending;
    key.components.push_back(std::move(c));
  }
  *out = std::move(key);
  return true;
}

}  // namespace qv::quorvane
