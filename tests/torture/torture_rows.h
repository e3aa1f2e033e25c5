#pragma once
// The rows the torture workloads write, and reading a whole table back.
//
// Every row carries its own proof of wholeness: its PHONE field is a checksum of
// NAME, ID and GROUPNO, and its memo (and blob, when the table has one) is a
// pattern made from ID and GROUPNO. A row read back with a field or a memo or blob
// segment from another version fails the check, so a torn row never passes for a
// sound one. Rows of group 0 have an empty memo and blob, so that changes grow,
// shrink and clear them; memo and blob carry bytes outside ASCII, which an OEM
// table converts on the way to the disk and back.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/quorvane/driver_test_table.h"

namespace qv::torture {

using quorvane::driver_testing::DriverTable;

struct Row {
  std::string name;  // the unique key, at most 20 characters
  int32_t id = 0;
  int32_t group = 0;
  friend bool operator==(const Row&, const Row&) = default;
};

// Rows of one table by name.
using RowSet = std::map<std::string, Row>;

// How the tables of a workload are declared.
struct TableOptions {
  bool blob = false;               // a BLOB beside the memo
  bool oem = false;                // text stored in the OEM code page
  const char* password = nullptr;  // an owner password: the file is enciphered
};

// A table over `path` declared as `options` say.
std::unique_ptr<DriverTable> makeTable(const std::string& path, const TableOptions& options);

// The derived parts of a row.
std::string rowPhone(const Row& row);
std::string rowNotes(const Row& row);
std::string rowBlob(const Row& row);

// Puts the row, with its phone, notes and blob, into the table's record, memo and
// blob buffers: 0 or the error of setting the blob.
int32_t loadRow(DriverTable& table, const Row& row);
// Takes the row out of the buffers; false (and what is wrong in *problem) when its
// phone, notes or blob do not belong to it.
bool takeRow(DriverTable& table, Row* row, std::string* problem);

// Statements on one row through the file layer: 0 or the error number.
int32_t addRow(DriverTable& table, const Row& row);
int32_t changeRow(DriverTable& table, const Row& row);  // the row of that name gets id and group
int32_t deleteRow(DriverTable& table, const std::string& name);

// Reads the open table in file order both ways and in the order of each key both
// ways, and checks that every read finds the same rows, each whole, and that the
// stored counts agree. Returns an empty text when all is well, else the problems.
std::string readTable(DriverTable& table, RowSet* rows);

// A readable difference between two row sets (empty when equal).
std::string describeDifference(const RowSet& expected, const RowSet& actual, size_t limit = 6);

}  // namespace qv::torture
