// What a data file holds, read through the page store without the driver:
// the header as a reader sees it, and each table's number, definition,
// statistics and OEM flag. `info`, `schema`, `dump` and `import` start here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/quorvane/file_header.h"
#include "store/quorvane/table_state_definition.h"

namespace qv::qvn {

// A command line's FILE[\!TABLE]: the physical path (".QVN" added when the
// name has no extension), the table name (upper case, "UNNAMED" when none)
// and the name the file layer is given.
struct Target {
  std::string path;
  std::string table;
  std::string declaredName;
};
bool parseTarget(const std::string& argument, Target* out, std::string* error);

struct StoredKeyStatistics {
  bool present = false;
  uint32_t entries = 0;
  uint32_t rebuildMark = 0;
};

struct StoredTable {
  std::string name;
  uint32_t number = 0;
  bool definitionRead = false;
  quorvane::TableLayout layout;
  bool oem = false;  // the CollationRecord's OEM flag
  bool hasCollation = false;
  uint32_t records = 0;
  uint32_t flags = 0;  // the free value of the rows' StatisticsRecord
  std::vector<StoredKeyStatistics> keys;
};

struct StoredFile {
  uint64_t size = 0;
  bool commitPending = false;  // the header on disk announces a shadow area
  quorvane::FileHeader header;  // as a reader sees it (through a complete shadow area)
  std::vector<StoredTable> tables;  // in table name order
};

// False with `error` when the file cannot be opened or read.
bool readStoredFile(const std::string& path, const std::string& password, StoredFile* out, std::string* error);

// The table of that name, or null.
const StoredTable* findTable(const StoredFile& file, const std::string& name);

}  // namespace qv::qvn
