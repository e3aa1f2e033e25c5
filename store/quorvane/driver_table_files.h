#pragma once
// The Quorvane driver's operations on whole tables and physical files: OPEN
// and SHARE, CREATE, CLOSE, REMOVE, COPY, RENAME and EMPTY.

#include <cstdint>
#include <string>

#include "store/quorvane/table_state.h"

namespace qv::quorvane {

// Splits the table's name text into the completed physical path and the upper-case
// table name ("UNNAMED" without "\!"): 0, or 45 for a bad name.
[[nodiscard]] int32_t resolveTableName(const std::string& name, std::string* path, std::string* table);

// The name the table answers once open: the path, then "\!" and the table name
// (the path alone for "UNNAMED").
std::string openedTableName(const std::string& path, const std::string& table);

// The error OPEN reports when the physical file cannot be opened: the file
// errors 2, 3, 4, 5 and 8 as the system gives them, a sharing violation as 5, a
// bad name as 45, any other system error (a header that cannot be read, say) as
// 300 plus its number, and a damaged file as 36 or 90.
int32_t openFileError(const StoreStatus& s);

[[nodiscard]] int32_t openTable(TableState& t, uint8_t access);
[[nodiscard]] int32_t createTable(TableState& t);
// Commits (or, with a corruption status, gives up every lock), then drops the file.
[[nodiscard]] int32_t closeTable(TableState& t);
[[nodiscard]] int32_t removeTable(TableState& t);
[[nodiscard]] int32_t copyOrRenameTable(TableState& t, const std::string& newName, bool rename);
// Fails with 5 when another handle, in this process or another, has the file open.
[[nodiscard]] int32_t aloneOnFile(const std::string& path);
// 0 when no handle has the file open for writing (read access, deny write), else 5.
[[nodiscard]] int32_t noWriterOnFile(const std::string& path);

// EMPTY; the caller holds the file's operation mutex.
[[nodiscard]] int32_t emptyTable(TableState& t);

// Reads the table's definition, keys and collation from its file (the table
// number is known). The caller holds the operation mutex.
[[nodiscard]] int32_t loadTableDefinition(TableState& t);

}  // namespace qv::quorvane
