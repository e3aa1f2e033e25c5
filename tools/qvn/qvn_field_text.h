// The columns of a table as the tool reads and writes them: every field that
// is neither a GROUP nor an overlay (one column per element of a dimensioned
// field, labelled "LABEL[i]"), then every MEMO that is not BINARY. Values are
// UTF-8 text: strings converted from and to the ANSI code page, numbers in
// plain decimal, dates as YYYY-MM-DD and times as HH:MM:SS.cc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/qvn/qvn_declaration.h"

namespace qv::qvn {

struct Column {
  std::string label;
  const store::FieldDeclaration* field = nullptr;  // null for a memo
  uint32_t offset = 0;                             // of the element in the record
  int memo = -1;
};

std::vector<Column> tableColumns(const TableDeclaration& declaration);

// The column's value in the record buffer (or memo buffer) as UTF-8 text.
std::string columnText(const Column& column, const store::FileDeclaration& file);

// Stores UTF-8 text into the column. False with `error` when the text does
// not fit or is no value of the column's type; nothing is changed then.
bool setColumnText(const Column& column, store::FileDeclaration& file, std::string_view text, std::string* error);

}  // namespace qv::qvn
