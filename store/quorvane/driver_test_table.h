/*
 * Builds a complete table declaration in memory, registers the driver and declares the table, so a
 * test can go straight to the file layer. Rows pass through one 40-byte record buffer: set fills
 * it, addRow also adds it to the file, and name, id and group decode whatever it holds at the
 * time. The declaration points into the object's own arrays, so the object has to stay where it
 * was built, and copying is deleted.
 */
#pragma once
// A small declared table for the driver's tests: NAME, PHONE, ID and GROUPNO,
// a unique key on NAME, a DUP key on GROUPNO and a MEMO; with `extras` also a
// dynamic index and a BLOB. Each instance owns its
// declaration, so several "programs" can open the same file side by side.

#include <cstring>
#include <string>

#include "store/declarations.h"
#include "store/field_text.h"
#include "store/file_layer.h"
#include "store/file_statements.h"
#include "store/quorvane/driver_quorvane.h"

namespace qv::quorvane::driver_testing {

struct DriverTable {
  // Offsets and sizes add up to the record: 20 + 12 + 4 + 4 = 40, which is also the size of the
  // group and of `buffer`. The accessors below repeat these offsets as plain numbers and must
  // change with them.
  store::FieldDeclaration fields[5] = {
      {.label = "R:RECORD", .typeCode = store::TypeGroup, .size = 40, .level = 0, .groupFieldCount = 4},
      {.label = "R:NAME", .typeCode = store::TypeString, .offset = 0, .size = 20, .picture = "@s20", .level = 1},
      {.label = "R:PHONE", .typeCode = store::TypeString, .offset = 20, .size = 12, .picture = "@s12", .level = 1},
      {.label = "R:ID", .typeCode = store::TypeLong, .offset = 32, .size = 4, .level = 1},
      {.label = "R:GROUPNO", .typeCode = store::TypeLong, .offset = 36, .size = 4, .level = 1},
  };
  // Components are indexes into `fields`, where the group itself is 0, so 1 is R:NAME and 4 is
  // R:GROUPNO.
  int32_t byName[1] = {1};
  int32_t byGroup[1] = {4};
  store::KeyDeclaration keys[3];
  store::MemoDeclaration memos[2];
  uint8_t buffer[40];
  std::string path;
  store::FileDeclaration file;

  // All keys and memos are filled in whatever `extras` says; only the counts differ, 2 keys and 1
  // memo or 3 and 2. The optional ones must therefore stay last in their arrays.
  explicit DriverTable(const std::string& name, uint8_t attributes = store::AttributeCreate, bool extras = false)
      : path(name) {
    // The address of `file` is taken before its contents are set; the assignment below fills the
    // same object, so the pointer stays good.
    keys[0] = store::KeyDeclaration{.label = store::declaredText("R:KEYNAME"), .flags = 0, .componentCount = 1,
                                    .components = byName, .file = &file};
    keys[1] = store::KeyDeclaration{.label = store::declaredText("R:KEYGROUP"), .flags = store::KeyDup,
                                    .componentCount = 1, .components = byGroup, .file = &file};
    keys[2] = store::KeyDeclaration{.label = store::declaredText("R:DYNAMIC"), .flags = store::KeyIndex | store::KeyDup,
                                    .file = &file};
    memos[0] = store::MemoDeclaration{.label = store::declaredText("R:NOTES"), .size = 600};
    memos[1] = store::MemoDeclaration{.label = store::declaredText("R:PICTURE"), .flags = store::MemoBlob};
    // Blanks cover the numbers too, so until set or a read runs, id() gives 0x20202020, which is
    // 538976288.
    std::memset(buffer, ' ', sizeof buffer);
    file = store::FileDeclaration{.name = store::declaredText(path.c_str()),
                                  .attributes = attributes,
                                  .keyCount = uint8_t(extras ? 3 : 2),
                                  .memoCount = uint8_t(extras ? 2 : 1),
                                  .recordLength = sizeof buffer,
                                  .fields = fields,
                                  .keys = keys,
                                  .memos = memos,
                                  .recordBuffer = buffer,
                                  .label = "R",
                                  .driverName = "QUORVANE",
                                  .fieldCount = 5};
    registerQuorvaneDriver();
    store::declareFile(file);
  }
  ~DriverTable() {
    // Without driver state there is nothing to close.
    if (file.driverState != nullptr) {
      store::closeFile(file);
      store::dropDriverState(file);
    }
  }
  DriverTable(const DriverTable&) = delete;
  DriverTable& operator=(const DriverTable&) = delete;

  void set(const std::string& name, int32_t id, int32_t group, const std::string& phone = "") {
    // Only the 32 text bytes need blanks, as both numbers are overwritten whole. "ANNA" is stored
    // with 16 blanks after it, and a name over 20 bytes is cut.
    std::memset(buffer, ' ', 32);
    std::memcpy(buffer, name.data(), std::min<size_t>(name.size(), 20));
    std::memcpy(buffer + 20, phone.data(), std::min<size_t>(phone.size(), 12));
    std::memcpy(buffer + 32, &id, 4);
    std::memcpy(buffer + 36, &group, 4);
  }
  std::string name() const {
    std::string s(reinterpret_cast<const char*>(buffer), 20);
    // For an all-blank name the search gives npos, and npos + 1 wraps to 0, so the result is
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
    // The memo buffer must exist by now; the constructor does not supply it.
    std::memset(memos[0].buffer, ' ', 600);
    std::memcpy(memos[0].buffer, text.data(), std::min<size_t>(text.size(), 600));
  }
  std::string notes() const {
    std::string s(memos[0].buffer, 600);
    const size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
  }
  int32_t addRow(const std::string& name, int32_t id, int32_t group) {
    set(name, id, group);
    // The memo buffer is not cleared, so text from an earlier setNotes is still in it when the row
    // is added.
    return store::addRecord(file);
  }
};

}  // namespace qv::quorvane::driver_testing
