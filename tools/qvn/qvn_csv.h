// Comma-separated values (RFC 4180): fields quoted when they hold the
// separator, a quote, CR or LF, quotes doubled inside quotes, records ended by
// CR LF. The same rules with a tab serve for tab-separated output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::qvn {

// Appends one record (with its CR LF) to `out`.
void appendCsvRecord(const std::vector<std::string>& fields, char separator, std::string& out);

struct CsvRecord {
  int line = 0;  // the line the record starts on, from 1
  std::vector<std::string> fields;
};

// Splits `text` into records; records may end in CR LF or LF, and the last one
// needs no line end. False with `error` ("line N: ...") for a quote that does
// not close or text after a closing quote.
bool parseCsv(std::string_view text, char separator, std::vector<CsvRecord>* out, std::string* error);

}  // namespace qv::qvn
