/*
 * Turns field lists into delimited text and back, with the separator chosen by the caller.
 * appendCsvRecord adds to the end of its string, so repeated calls build a whole text. parseCsv
 * walks the text once with a single index and replaces whatever its output held.
 */
#include "tools/qvn/qvn_csv.h"

namespace qv::qvn {

void appendCsvRecord(const std::vector<std::string>& fields, char separator, std::string& out) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.push_back(separator);
    const std::string& f = fields[i];
    // The separator joins the set because it varies per call. For example a"b is written as
    // "a""b".
    if (f.find_first_of(std::string("\"\r\n") + separator) == std::string::npos) {
      out += f;
      continue;
    }
    out.push_back('"');
    for (char c : f) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  out += "\r\n";
}

bool parseCsv(std::string_view text, char separator, std::vector<CsvRecord>* out, std::string* error) {
  out->clear();
  size_t i = 0;
  int line = 1;
  // A UTF-8 byte order mark is no part of the first field.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < text.size()) {
    CsvRecord record;
    record.line = line;
    std::string field;
    for (;;) {
      if (i < text.size() && text[i] == '"') {
        ++i;
        for (;;) {
          if (i >= text.size()) {
            *error = "line " + std::to_string(record.line) + ": a quoted field does not end";
            return false;
          }
          const char c = text[i++];
          if (c == '"') {
            if (i < text.size() && text[i] == '"') {
              field.push_back('"');
              ++i;
              continue;
            }
            break;
          }
          // A record may span lines, so counting breaks inside quotes keeps the next record's
          // starting line right.
          if (c == '\n') ++line;
          field.push_back(c);
        }
        if (i < text.size() && text[i] != separator && text[i] != '\r' && text[i] != '\n') {
          *error = "line " + std::to_string(line) + ": text after a closing quote";
          return false;
        }
      } else {
        while (i < text.size() && text[i] != separator && text[i] != '\r' && text[i] != '\n') field.push_back(text[i++]);
      }
      record.fields.push_back(std::move(field));
      field.clear();
      if (i < text.size() && text[i] == separator) {
        ++i;
        continue;
      }
      break;
    }
    // Both steps are optional, so a lone CR ends a record too. An empty line becomes a record with
    // one empty field.
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
    ++line;
    out->push_back(std::move(record));
  }
  return true;
}

}  // namespace qv::qvn
