/*
 * Describes the two data files as static tables, each built on its first call and shared from then
 * on, and reads and writes their fields as byte ranges of the calling thread's record buffer. The
 * accessors work on that buffer alone: a value set here reaches the file only with a later add or
 * put.
 */
#include "apps/orvik/classic_table.h"

#include <algorithm>
#include <cstring>

#include "apps/dictionary/dictionary.h"
#include "store/thread_files.h"

namespace qv::orvik {

const ClassicTable& testTable() {
  static const ClassicTable table{
      &dictionary::TEST,
      &dictionary::TEST_KEYNAME,
      "test",
      "TEST:Keyname",
      {{"TEST:NAME", 0, dictionary::kTestNameSize, "@s30"}, {"TEST:PHONE", 30, dictionary::kTestPhoneSize, "@s30"}},
      "ClassicListTest",
      "ClassicFormTest",
      "ClassicReportTest",
  };
  return table;
}

const ClassicTable& pliTable() {
  static const ClassicTable table{
      &dictionary::PLI,
      &dictionary::PLI_KEYNAZWY,
      "pli",
      "PLI:Keynazwy",
      {{"PLI:NAZWY", 0, dictionary::kPliNazwySize, "@S128"}},
      "ClassicListPli",
      "ClassicFormPli",
      "ClassicReportPli",
  };
  return table;
}

uint8_t* recordBuffer(const ClassicTable& table) { return store::threadRecordBuffer(*table.file); }

uint32_t recordLength(const ClassicTable& table) { return table.file->recordLength; }

std::string fieldValue(const ClassicTable& table, size_t field) {
  const ClassicField& f = table.fields[field];
  return std::string(reinterpret_cast<const char*>(recordBuffer(table)) + f.offset, f.size);
}

void setFieldValue(const ClassicTable& table, size_t field, std::string_view text) {
  const ClassicField& f = table.fields[field];
  uint8_t* at = recordBuffer(table) + f.offset;
  // Longer text is cut at the field size and shorter text is padded with blanks: 5 bytes in a
  // field of 30 leave 25 blanks.
  const size_t used = std::min<size_t>(text.size(), f.size);
  std::memcpy(at, text.data(), used);
  std::memset(at + used, ' ', f.size - used);
}

}  // namespace qv::orvik
