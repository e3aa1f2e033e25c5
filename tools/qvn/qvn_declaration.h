// A table declaration the tool makes at run time: from a table's stored
// definition, or from the declaration text form the trace writes
// ("FILE,DRIVER('QUORVANE')" ... "RECORD" ... "END"). It owns everything its
// FileDeclaration points to, so it is neither copied nor moved.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/declarations.h"
#include "store/quorvane/table_state_definition.h"

namespace qv::qvn {

class TableDeclaration {
 public:
  TableDeclaration() = default;
  TableDeclaration(const TableDeclaration&) = delete;
  TableDeclaration& operator=(const TableDeclaration&) = delete;

  store::FileDeclaration file;

  // Building: texts are copied; `finish` wires the pointers, sizes the record
  // buffer and counts fields. Field 0 (the record GROUP) is added by finish.
  const char* keep(std::string_view text);
  void addField(const store::FieldDeclaration& field) { fields_.push_back(field); }
  // Field i as added (before finish), or entry i (after, entry 0 the record).
  store::FieldDeclaration& field(size_t i) { return fields_[i]; }
  void addKey(store::KeyDeclaration key, std::vector<int32_t> components);
  void addMemo(const store::MemoDeclaration& memo) { memos_.push_back(memo); }
  void finish(const std::string& label, uint32_t recordLength);

  // After finish: entry 0 is the record, 1..n the fields as declared.
  const std::vector<store::FieldDeclaration>& fields() const { return fields_; }
  uint8_t* record() { return buffer_.data(); }
  bool oem() const { return (file.attributes & store::AttributeOem) != 0; }

 private:
  std::deque<std::string> texts_;
  std::vector<store::FieldDeclaration> fields_;
  std::vector<std::vector<int32_t>> components_;
  std::vector<store::KeyDeclaration> keys_;
  std::vector<store::MemoDeclaration> memos_;
  std::vector<uint8_t> buffer_;
};

// The declaration of a stored table. Field names become labels; group
// nesting is found again from offsets. `oem` sets the OEM attribute.
std::unique_ptr<TableDeclaration> declarationFromLayout(const quorvane::TableLayout& layout,
                                                         const std::string& label, bool oem);

// Parses the declaration text form. Labels, types, sizes, DIM, OVER, NAME,
// keys (KEY or INDEX with +/- components, DUP, OPT, NOCASE, PRIMARY, NAME),
// MEMO(n) and BLOB (NAME, BINARY) are read; FILE attributes CREATE, ENCRYPT,
// RECLAIM, THREAD and OEM too. OWNER and NAME of the FILE line are accepted and
// ignored. False with `error` ("line N: ...") for anything else.
bool parseDeclarationText(std::string_view text, std::unique_ptr<TableDeclaration>* out, std::string* error);

// The text form of a declaration, lines ending in "\n"; an OEM table's FILE
// line carries ",OEM".
std::string declarationText(const TableDeclaration& declaration);

}  // namespace qv::qvn
