/*
 * Checks how declaration words become flag bytes and how component indexes are resolved against a
 * field list, including an index past its end.
 */
#include "store/quorvane/key_descriptor.h"

#include <gtest/gtest.h>

namespace qv::quorvane {
namespace {

TEST(KeyDescriptor, FlagsFromDeclaration) {
  struct Case {
    uint32_t declared;
    uint8_t components;
    uint8_t expected;
  } cases[] = {
      {0x01 | 0x04, 1, kKeyDup | kKeyNoCase},
      {0x02 | 0x08 | 0x10, 2, kKeyOpt | kKeyCarried | kKeyPrimary},
      {0x4000, 1, kKeyIndex},
      {0x4000 | 0x01, 0, kKeyIndex | kKeyDynamic | kKeyDup},
      {0x01, 0, kKeyDup},  // a KEY without components is no dynamic index
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyFlagsFromDeclaration(c.declared, c.components), c.expected) << c.declared;
  }
}

TEST(KeyDescriptor, ComponentsTakeTheirFields) {
  const std::vector<KeyField> fields = {{"T:A", key_type::kLong, 0, 4},
                                        {"T:B", key_type::kString, 4, 12}};
  KeyDescriptor key;
  ASSERT_TRUE(makeKeyDescriptor("", "T:K", kKeyDup, {{1, false}, {0, true}}, fields, &key));
  // T:B (12 bytes) comes first and T:A (4) second, so the length is 12 + 4 and component 0 has
  // T:B's offset 4.
  EXPECT_EQ(key.valueLength(), 16u);
  EXPECT_EQ(key.components[0].field.offset, 4u);
  EXPECT_TRUE(key.components[1].descending);
  // Two fields give valid indexes 0 and 1, so 2 is the first one refused.
  EXPECT_FALSE(makeKeyDescriptor("", "T:K", 0, {{2, false}}, fields, &key));
}

}  // namespace
}  // namespace qv::quorvane
