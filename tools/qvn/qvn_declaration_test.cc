// The declaration reader refuses declarations whose counts do not fit the declaration's
// counters (a field's level and a key's component count are bytes, as are the key and memo
// counts; the field count is 16 bits) instead of letting them wrap.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tools/qvn/qvn_declaration.h"

namespace qv::qvn {
namespace {

constexpr const char* kHead = "T FILE,DRIVER('QUORVANE')\n";

std::string repeated(int count, const std::function<std::string(int)>& line) {
  std::string out;
  for (int i = 0; i < count; ++i) out += line(i);
  return out;
}

// `groups` GROUPs nested around one BYTE field.
std::string nested(int groups) {
  return std::string(kHead) + " RECORD\n" + repeated(groups, [](int i) { return "T:G" + std::to_string(i) + " GROUP\n"; }) +
         "T:B BYTE\n" + repeated(groups, [](int) { return " END\n"; }) + " END\n END\n";
}

std::string fields(int count) {
  return std::string(kHead) + " RECORD\n" + repeated(count, [](int i) { return "T:F" + std::to_string(i) + " BYTE\n"; }) +
         " END\n END\n";
}

std::string keys(int count) {
  return std::string(kHead) + repeated(count, [](int i) { return "T:K" + std::to_string(i) + " KEY(+T:A)\n"; }) +
         " RECORD\nT:A LONG\n END\n END\n";
}

std::string components(int count) {
  return std::string(kHead) + "T:K KEY(" + repeated(count, [](int i) { return i ? ",+T:A" : "+T:A"; }) +
         ")\n RECORD\nT:A LONG\n END\n END\n";
}

std::string memos(int count) {
  return std::string(kHead) + repeated(count, [](int i) { return "T:M" + std::to_string(i) + " MEMO(10)\n"; }) +
         " RECORD\nT:A LONG\n END\n END\n";
}

// At the limits the counters hold the full counts; one beyond, the reader says which count
// and on which line.
TEST(QvnDeclarationTest, CountsBeyondTheirCountersAreErrors) {
  using Check = std::function<void(const TableDeclaration&)>;
  const struct {
    std::string text;
    const char* error;  // nullptr: it parses, and `check` looks at the counts
    Check check;
  } cases[] = {
      {nested(254), nullptr,
       [](const TableDeclaration& d) {
         EXPECT_EQ(d.fields().back().level, 255);
         EXPECT_EQ(d.fields()[1].groupFieldCount, 254);
       }},
      {nested(255), "line 258: groups nested more than 254 deep", nullptr},
      {fields(65534), nullptr,
       [](const TableDeclaration& d) {
         EXPECT_EQ(d.file.fieldCount, 65535);
         EXPECT_EQ(d.fields()[0].groupFieldCount, 65534);
       }},
      {fields(65535), "line 65537: more than 65534 fields", nullptr},
      {keys(255), nullptr, [](const TableDeclaration& d) { EXPECT_EQ(d.file.keyCount, 255); }},
      {keys(256), "line 257: more than 255 keys", nullptr},
      {components(255), nullptr, [](const TableDeclaration& d) { EXPECT_EQ(d.file.keys[0].componentCount, 255); }},
      {components(256), "line 2: more than 255 components in one key", nullptr},
      {memos(255), nullptr, [](const TableDeclaration& d) { EXPECT_EQ(d.file.memoCount, 255); }},
      {memos(256), "line 257: more than 255 memos and blobs", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    std::unique_ptr<TableDeclaration> declaration;
    std::string error;
    const bool parsed = parseDeclarationText(c.text, &declaration, &error);
    if (c.error == nullptr) {
      ASSERT_TRUE(parsed) << error;
      c.check(*declaration);
    } else {
      EXPECT_FALSE(parsed);
      EXPECT_EQ(error, c.error);
    }
  }
}

}  // namespace
}  // namespace qv::qvn
