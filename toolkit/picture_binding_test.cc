#include "toolkit/picture_binding.h"

#include <gtest/gtest.h>

#include "runtime/values/type_codes.h"
#include "runtime/values/value_factory.h"
#include "runtime/values/value_ref.h"

namespace qv::tk {
namespace {

TEST(PictureBinding, FormatsAndReadsBackThroughThePicture) {
  struct Case {
    uint8_t type;
    uint32_t size;
    const char* picture;
    const char* typed;
    bool fits;
    const char* storedAfter;  // the value's text afterwards
  } cases[] = {
      {TypeLong, 0, "@n6", "1234", true, "1234"},
      {TypeLong, 0, "@n6", "   ", true, "0"},
      {TypeLong, 0, "@n6", "12a4", false, "7"},
      {TypeLong, 0, "@n3", "123456", false, "7"},
      {TypeString, 30, "@s30", "Kowalski", true, "Kowalski"},
      // Longer than the variable: cut there, and refused so that the entry shows the cut.
      {TypeString, 5, "@s5", "Kowalski", false, "Kowal"},
      {TypeString, 5, "@s5", "Kowal   ", true, "Kowal"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ValueRef> v = makeValueRef(nullptr, c.type, c.size, 0, true);
    ASSERT_TRUE(v) << c.picture;
    v->fromText("7");
    PictureBinding b(v.get(), c.picture);
    EXPECT_EQ(b.deformat(c.typed), c.fits) << c.picture << " " << c.typed;
    std::string stored = v->toText();
    while (!stored.empty() && stored.back() == ' ') stored.pop_back();
    EXPECT_EQ(stored, c.storedAfter) << c.picture << " " << c.typed;
  }
  std::unique_ptr<ValueRef> n = makeValueRef(nullptr, TypeLong, 0, 0, true);
  n->setLong(42);
  PictureBinding b(n.get(), "@n6");
  EXPECT_EQ(b.format(), "    42");
}

}  // namespace
}  // namespace qv::tk
