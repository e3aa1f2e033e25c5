/*
 * Lets a test fill and read a row as plain values while the bytes stay in the declaration's own
 * buffers. The constructor hands a layout to the base class, and building that layout also
 * registers the driver, so constructing a table is enough. Setters and getters work on one record
 * buffer and one memo buffer, so a new row overwrites the one before. Only addRow goes on to the
 * file layer.
 */
#pragma once
// A small declared table for the driver's tests: NAME, PHONE, ID and GROUPNO,
// a unique key on NAME, a DUP key on GROUPNO and a MEMO; with `extras` also a
// dynamic index and a BLOB. Each instance owns its declaration, so several
// "programs" can open the same file side by side.

#include <cstring>
#include <string>

#include "store/declarations.h"
#include "store/declared_table_test_util.h"
#include "store/field_text.h"
#include "store/file_layer.h"
#include "store/file_statements.h"
#include "store/quorvane/driver_quorvane.h"

namespace qv::quorvane::driver_testing {

struct DriverTable : store::testing::DeclaredTable {
  explicit DriverTable(const std::string& name, uint8_t attributes = store::AttributeCreate, bool extras = false)
      : DeclaredTable(name, layout(attributes, extras)) {}

  static store::testing::TableLayout layout(uint8_t attributes, bool extras) {
    // Key parts are positions in the field list with the group at 0, so {1} is NAME and {4} is
    // GROUPNO; inserting a field before them shifts both.
    store::testing::TableLayout l{
        .label = "R",
        .fields = {{.label = "R:RECORD", .typeCode = store::TypeGroup, .size = 40, .level = 0, .groupFieldCount = 4},
                   {.label = "R:NAME", .typeCode = store::TypeString, .offset = 0, .size = 20, .picture = "@s20",
                    .level = 1},
                   {.label = "R:PHONE", .typeCode = store::TypeString, .offset = 20, .size = 12, .picture = "@s12",
                    .level = 1},
                   {.label = "R:ID", .typeCode = store::TypeLong, .offset = 32, .size = 4, .level = 1},
                   {.label = "R:GROUPNO", .typeCode = store::TypeLong, .offset = 36, .size = 4, .level = 1}},
        .keys = {{"R:KEYNAME", 0, {1}}, {"R:KEYGROUP", store::KeyDup, {4}}},
        .memos = {store::MemoDeclaration{.label = store::declaredText("R:NOTES"), .size = 600}},
        .attributes = attributes};
    // Appended last, so that NOTES stays memos[0], which setNotes and notes rely on.
    if (extras) {
      l.keys.push_back({"R:DYNAMIC", store::KeyIndex | store::KeyDup, {}});
      l.memos.push_back(store::MemoDeclaration{.label = store::declaredText("R:PICTURE"), .flags = store::MemoBlob});
    }
    registerQuorvaneDriver();
    return l;
  }

  void set(const std::string& name, int32_t id, int32_t group, const std::string& phone = "") {
    // Blanks cover bytes 0 to 31, so a shorter text leaves nothing of the previous row; longer
    // ones are cut at 20 and 12.
    std::memset(buffer, ' ', 32);
    std::memcpy(buffer, name.data(), std::min<size_t>(name.size(), 20));
    std::memcpy(buffer + 20, phone.data(), std::min<size_t>(phone.size(), 12));
    std::memcpy(buffer + 32, &id, 4);
    std::memcpy(buffer + 36, &group, 4);
  }
  std::string name() const {
    std::string s(reinterpret_cast<const char*>(buffer), 20);
    // For an all-blank name find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
    // empty.
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  int32_t id() const {
    int32_t v;
    std::memcpy(&v, buffer + 32, 4);
    return v;
  }
  int32_t group() const {
    int32_t v;
    std::memcpy(&v, buffer + 36, 4);
    return v;
  }
  void setNotes(const std::string& text) {
    std::memset(memos[0].buffer, ' ', 600);
    std::memcpy(memos[0].buffer, text.data(), std::min<size_t>(text.size(), 600));
  }
  std::string notes() const {
    std::string s(memos[0].buffer, 600);
    const size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
  }
  // Blanks PHONE, as set gets no phone here; the memo buffer keeps what it held.
  int32_t addRow(const std::string& name, int32_t id, int32_t group) {
    set(name, id, group);
    return store::addRecord(file);
  }
};

}  // namespace qv::quorvane::driver_testing
