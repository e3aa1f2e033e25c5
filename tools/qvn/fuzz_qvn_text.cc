// Feeds arbitrary text to the two readers of user files: the declaration text
// (first byte even) and CSV (first byte odd). CSV that parses must write and
// read back to the same fields; a declaration that parses must print.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/qvn/qvn_csv.h"
#include "tools/qvn/qvn_declaration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv::qvn;
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string error;
  if (data[0] % 2 == 1) {
    std::vector<CsvRecord> records;
    if (!parseCsv(text, data[0] % 4 == 1 ? ',' : '\t', &records, &error)) return 0;
    // A first field that itself starts with a byte order mark reads back without it.
    if (!records.empty() && records[0].fields[0].rfind("\xEF\xBB\xBF", 0) == 0) return 0;
    std::string out;
    for (const CsvRecord& r : records) appendCsvRecord(r.fields, ',', out);
    std::vector<CsvRecord> again;
    if (!parseCsv(out, ',', &again, &error) || again.size() != records.size()) __builtin_trap();
    for (size_t i = 0; i < records.size(); ++i) {
      if (again[i].fields != records[i].fields) __builtin_trap();
    }
    return 0;
  }
  std::unique_ptr<TableDeclaration> declaration;
  if (!parseDeclarationText(text, &declaration, &error)) return 0;
  const std::string printed = declarationText(*declaration);
  std::unique_ptr<TableDeclaration> again;
  if (!parseDeclarationText(printed, &again, &error)) return 0;
  (void)declarationText(*again);
  return 0;
}
