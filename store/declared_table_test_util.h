#pragma once
// A declared table for tests and benchmarks. The layout is written once, as its fields, keys
// and memos; the table owns the declaration, its keys, memos and record buffer, declares it to
// the file layer (whose driver must be registered), and at the end closes it and drops its
// driver state.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "store/declarations.h"
#include "store/declared_text.h"
#include "store/error_state.h"
#include "store/file_layer.h"
#include "store/file_statements.h"

namespace qv::store::testing {

struct KeyLayout {
  const char* label;                 // "T:BYNAME"
  uint32_t flags = 0;                // KeyFlag bits
  std::vector<int32_t> components = {};  // +n ascending, -n descending; none for a dynamic INDEX
};

struct TableLayout {
  const char* label;                      // "T"
  std::vector<FieldDeclaration> fields = {};  // entry 0 is the record; its size is the record length
  std::vector<KeyLayout> keys = {};
  std::vector<MemoDeclaration> memos = {};
  uint8_t attributes = AttributeCreate;
  const char* driverName = "QUORVANE";
};

class DeclaredTable {
 public:
  DeclaredTable(std::string name, TableLayout layout)
      : path(std::move(name)),
        fields(std::move(layout.fields)),
        memos(std::move(layout.memos)),
        label_(layout.label),
        keyLayouts_(std::move(layout.keys)),
        record_(fields.at(0).size, ' ') {
    keys.resize(keyLayouts_.size());
    for (size_t k = 0; k < keys.size(); ++k) {
      const KeyLayout& key = keyLayouts_[k];
      keys[k] = KeyDeclaration{.label = declaredText(key.label),
                               .flags = key.flags,
                               .componentCount = uint8_t(key.components.size()),
                               .components = key.components.empty() ? nullptr : key.components.data(),
                               .file = &file};
    }
    buffer = record_.data();
    file = FileDeclaration{.name = declaredText(path.c_str()),
                           .attributes = layout.attributes,
                           .keyCount = uint8_t(keys.size()),
                           .memoCount = uint8_t(memos.size()),
                           .recordLength = uint32_t(record_.size()),
                           .fields = fields.data(),
                           .keys = keys.empty() ? nullptr : keys.data(),
                           .memos = memos.empty() ? nullptr : memos.data(),
                           .recordBuffer = buffer,
                           .label = label_.c_str(),
                           .driverName = layout.driverName,
                           .fieldCount = uint16_t(fields.size())};
    declared = declareFile(file);
  }
  ~DeclaredTable() {
    if (driverStateOf(file) != nullptr) {
      leaveInErrorState(closeFile(file));
      dropDriverState(file);
    }
  }
  DeclaredTable(const DeclaredTable&) = delete;
  DeclaredTable& operator=(const DeclaredTable&) = delete;

  const std::string path;
  std::vector<FieldDeclaration> fields;
  std::vector<MemoDeclaration> memos = {};

 private:
  std::string label_;
  std::vector<KeyLayout> keyLayouts_;
  std::vector<uint8_t> record_;

 public:
  std::vector<KeyDeclaration> keys;
  uint8_t* buffer = nullptr;  // the declared record buffer
  FileDeclaration file;
  int32_t declared = 0;       // declareFile's result
};

}  // namespace qv::store::testing
