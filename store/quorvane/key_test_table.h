/*
 * Gives tests a working table without a file: builders for fields, keys and rows, and a class that
 * runs row operations against a memory tree. Each change goes through maintainKeys first and
 * touches the row record only if that succeeds. Rows and the entries of non-dynamic keys share one
 * tree, told apart by the fifth byte of their key parts. Tests then check the outcome through the
 * stored rows, the key order and the statistics.
 */
#pragma once
// Test fixture: a small table (NAME STRING(10), PHONE STRING(8), NUM LONG, AMOUNT REAL)
// whose rows and key entries live in an in-memory tree, with ADD, APPEND, PUT and DELETE
// done the way the driver does them around maintainKeys.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "store/quorvane/key_encode.h"
#include "store/quorvane/key_maintain.h"
#include "store/quorvane/key_memory_tree.h"
#include "store/quorvane/key_statistics.h"
#include "store/quorvane/key_table.h"

namespace qv::quorvane::testing {

// The last two numbers are offset and length. The four fields lie end to end (0-10, 10-18, 18-22,
// 22-30), which gives kRecordLength; makeRow repeats these offsets, so change them together.
inline KeyField nameField() { return {"T:NAME", key_type::kString, 0, 10}; }
inline KeyField phoneField() { return {"T:PHONE", key_type::kString, 10, 8}; }
inline KeyField numField() { return {"T:NUM", key_type::kLong, 18, 4}; }
inline KeyField amountField() { return {"T:AMOUNT", key_type::kReal, 22, 8}; }
inline constexpr uint32_t kRecordLength = 30;

inline KeyDescriptor makeKey(uint8_t flags, std::vector<std::pair<KeyField, bool>> components) {
  KeyDescriptor key;
  key.flags = flags;
  for (auto& [field, descending] : components) {
    KeyComponent c;
    c.field = field;
    c.descending = descending;
    key.components.push_back(c);
  }
  return key;
}

inline std::string makeRow(const std::string& name, const std::string& phone = "", int32_t num = 0,
                           double amount = 0) {
  // Spaces pad short strings, and a name of 12 characters keeps its first 10. The numbers are
  // copied bytewise because offsets 18 and 22 need not be aligned for their types.
  std::string row(kRecordLength, ' ');
  std::memcpy(row.data(), name.data(), std::min<size_t>(name.size(), 10));
  std::memcpy(row.data() + 10, phone.data(), std::min<size_t>(phone.size(), 8));
  std::memcpy(row.data() + 18, &num, 4);
  std::memcpy(row.data() + 22, &amount, 8);
  return row;
}

class TestTable {
 public:
  explicit TestTable(std::vector<KeyDescriptor> keys, size_t recordsPerPage = 0)
      : tree_(std::make_unique<MemoryKeyTree>(recordsPerPage)) {
    table.tableNumber = {0, 0, 0, 1};
    table.tree = tree_.get();
    table.recordLength = kRecordLength;
    table.fields = {nameField(), phoneField(), numField(), amountField()};
    table.keys = std::move(keys);
  }

  // Replaces the table's tree (for trees that watch commits).
  void useTree(std::unique_ptr<MemoryKeyTree> tree) {
    // The assignment destroys the old tree with its rows and entries, so table.tree must be
    // pointed at the new one. lastNumber keeps counting.
    tree_ = std::move(tree);
    table.tree = tree_.get();
  }
  MemoryKeyTree& tree() { return *tree_; }

  StoreStatus add(const std::string& row, bool append = false) {
    const uint32_t number = ++lastNumber;  // the number stays used on failure
    const StoreStatus s = maintainKeys(table, bytes(row), nullptr, number, append, table.keys.size());
    if (!s.isOk()) return s;
    // The key part is 9 bytes: table number 4, record kind 1, record number 4.
    return tree_->insert(rowKey(number) + row, 9);
  }
  StoreStatus append(const std::string& row) { return add(row, true); }

  StoreStatus put(uint32_t number, const std::string& row) {
    // The old row must be read before anything changes, since maintainKeys gets both images. The
    // named string also keeps the bytes behind the passed pointer alive.
    const std::string old = stored(number);
    const StoreStatus s = maintainKeys(table, bytes(row), bytes(old), number, false, table.keys.size());
    if (!s.isOk()) return s;
    StoreStatus r = tree_->remove(rowKey(number));
    if (r.isOk()) r = tree_->insert(rowKey(number) + row, 9);
    return r;
  }

  StoreStatus remove(uint32_t number) {
    const std::string old = stored(number);
    const StoreStatus s = maintainKeys(table, nullptr, bytes(old), number, false, table.keys.size());
    if (!s.isOk()) return s;
    return tree_->remove(rowKey(number));
  }

  std::string stored(uint32_t number) {
    TreeRecord r;
    bool found = false;
    EXPECT_TRUE(tree_->findExact(rowKey(number), &r, &found).isOk());
    // Copies the data part, because the view points into r, which ends with this call. A missing
    // row gives an empty string, which bytes() turns into null.
    return found ? std::string(r.data()) : std::string();
  }

  // The record numbers of key k's entries, in key order.
  std::vector<uint32_t> keyOrder(size_t k) {
    KeyTree* tree = table.treeOf(k);
    std::vector<uint32_t> out;
    if (!tree) return out;
    std::string at(reinterpret_cast<const char*>(table.tableNumber.data()), 4);
    at.push_back(static_cast<char>(k));
    const std::string prefix = at;
    // The bare five-byte prefix sorts before the longer keys that start with it, so the first
    // findNext lands on key k's first entry. Each round continues from the key just read, until
    // the prefix changes or the tree ends.
    for (;;) {
      TreeRecord r;
      bool found = false;
      EXPECT_TRUE(tree->findNext(at, &r, &found).isOk());
      if (!found || r.key().substr(0, 5) != prefix) break;
      out.push_back(keyEntryRecordNumber(r.bytes));
      at.assign(r.key());
    }
    return out;
  }

  KeyStatistics stats(size_t k) {
    KeyStatistics s;
    EXPECT_TRUE(readKeyStatistics(table, k, &s).isOk());
    return s;
  }

  static const uint8_t* bytes(const std::string& s) {
    return s.empty() ? nullptr : reinterpret_cast<const uint8_t*>(s.data());
  }

  std::string rowKey(uint32_t number) const {
    std::string key(reinterpret_cast<const char*>(table.tableNumber.data()), 4);
    key.push_back(static_cast<char>(kKindDataRecord));
    uint8_t rn[4];
    // Big-endian makes byte order equal number order: 255 (00 00 00 FF) sorts before 256 (00 00 01
    // 00), which little-endian would reverse.
    putBigEndian32(number, rn);
    key.append(reinterpret_cast<const char*>(rn), 4);
    return key;
  }

  KeyTable table;
  uint32_t lastNumber = 0;

 private:
  std::unique_ptr<MemoryKeyTree> tree_;
};

}  // namespace qv::quorvane::testing
