#pragma once
// The rows the torture workloads write, and reading a whole table back.
//
// Every row carries its own proof of wholeness: its PHONE field is a checksum of
// NAME, ID and GROUPNO, and its memo is a pattern made from ID and GROUPNO. A row
// read back with a field or a memo segment from another version fails the check,
// so a torn row never passes for a sound one.

#include <cstdint>
#include <map>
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

// The derived parts of a row.
std::string rowPhone(const Row& row);
std::string rowNotes(const Row& row);

// Puts the row, with its phone and notes, into the table's record and memo buffers.
void loadRow(DriverTable& table, const Row& row);
// Takes the row out of the buffers; false (and what is wrong in *problem) when its
// phone or notes do not belong to it.
bool takeRow(const DriverTable& table, Row* row, std::string* problem);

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
