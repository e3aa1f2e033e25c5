#pragma once
// One level's file read for a view: in key order through a chosen key (forwards or backwards) or
// in record order. After each read only the projected fields and memos stay in the file's
// buffers; the other bytes keep what they held before the read.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "query/view_structure.h"
#include "store/declarations.h"

namespace qv {

class FileScan {
 public:
  // `key` null: record order. `backwards`: the key read from its end, NEXT going backwards.
  FileScan(store::FileDeclaration& file, store::KeyDeclaration* key, bool backwards, const ViewLevel& level);

  // Positions before the first record in reading order.
  int32_t start();
  // The next or previous record in reading order; 33 at the end.
  int32_t next();
  int32_t previous();
  // The file's position string of the current record.
  int32_t position(std::string& out);
  // Positions on the record at `position`: the next read delivers that record itself.
  int32_t reset(std::string_view position);
  // Loads the record at `position` into the buffers.
  int32_t reget(std::string_view position);
  // Clears the projected fields and memos (an outer join without a match).
  void clearProjected();

  store::FileDeclaration& file() { return file_; }

 private:
  // Runs a read and keeps only the projected bytes of what it brought.
  template <typename Read>
  int32_t readProjected(Read read);

  store::FileDeclaration& file_;
  store::KeyDeclaration* key_;
  bool backwards_;
  bool projectAll_;
  std::vector<std::pair<uint32_t, uint32_t>> fieldSpans_;  // projected byte ranges
  std::vector<bool> memoProjected_;
  std::vector<uint8_t> savedRecord_;
  std::vector<std::string> savedMemos_;
};

}  // namespace qv
