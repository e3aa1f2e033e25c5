// qvn import.
#include <cstring>
#include <map>

#include "store/error_state.h"
#include "store/file_statements.h"
#include "store/transactions.h"
#include "tools/qvn/qvn_csv.h"
#include "tools/qvn/qvn_field_text.h"
#include "tools/qvn/qvn_support.h"

namespace qv::qvn {
namespace {

constexpr const char* kUsage = "qvn import FILE[\\!TABLE] CSVFILE [--tsv]";
constexpr const char* kHelp =
    "usage: qvn import FILE[\\!TABLE] CSVFILE [--tsv]\n"
    "Adds the rows of a CSV file (UTF-8, RFC 4180) to the table in one\n"
    "transaction. The first row names the columns by their labels, as \"qvn\n"
    "dump\" writes them (\"TEST:NAME,TEST:PHONE\"), or by the field names alone\n"
    "(\"name,phone\"), in any case; columns left out are blank. When any row fails (a value\n"
    "that does not fit its field, a duplicate key ...) nothing is added, and\n"
    "the failing line and the reason are printed. Empty lines are skipped.\n"
    "--tsv reads tab-separated columns instead.\n";

// Both sides of a header lookup pass through this, the table's labels and the names in the CSV,
// which is what makes the match ignore case. The cast matters: std::toupper is undefined for a
// negative char, and bytes of UTF-8 text above 0x7F are negative where char is signed.
std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The field name of a label: what follows its prefix ("NAME" of "TEST:NAME").
std::string bareName(const std::string& label) {
  // The search is from the right, so only what follows the last colon is kept. The index of a
  // dimensioned field stays part of the name: "TEST:RATES[2]" gives "RATES[2]".
  const size_t colon = label.rfind(':');
  return colon == std::string::npos ? label : label.substr(colon + 1);
}

// Every column blank (strings spaces, numbers zero), overlays left alone.
void blank(store::FileDeclaration& file, const std::vector<Column>& columns) {
  // Bytes that no column covers end up zero; the loop below then gives each column its own blank,
  // which for strings is spaces. Memos are columns too, so the memo text of the previous row goes
  // as well.
  std::memset(file.recordBuffer, 0, file.recordLength);
  std::string ignored;
  for (const Column& c : columns) setColumnText(c, file, "", &ignored);
}

}  // namespace

// Checks come in order of cost: arguments, CSV text, table definition and header are all settled
// before the table is opened. From logout on, each way out passes through rollback or commit. The
// table is closed by the DeclaredTable destructor on any return.
int commandImport(const std::vector<std::string>& args, Context& context) {
  if (wantsHelp(args, kHelp, context)) return kExitOk;
  std::vector<std::string> plain;
  char separator = ',';
  // Anything but --tsv counts as a plain argument, so a mistyped option makes three of them and
  // ends in the usage error below.
  for (const std::string& a : args) {
    if (a == "--tsv") separator = '\t';
    else plain.push_back(a);
  }
  if (plain.size() != 2) return usageError("import", "expected FILE[\\!TABLE] and CSVFILE", kUsage, context);
  Target target;
  std::string error, text;
  if (!parseTarget(plain[0], &target, &error)) return usageError("import", error, kUsage, context);
  if (!readWholeFile(plain[1], &text, &error)) return fail("import", error, kExitUsage, context);
  std::vector<CsvRecord> records;
  if (!parseCsv(text, separator, &records, &error)) return fail("import", plain[1] + ": " + error, kExitFailed, context);
  if (records.empty()) return fail("import", plain[1] + ": no header row", kExitFailed, context);

  DeclaredTable table;
  if (int status = table.declare(target, context, &error)) return fail("import", error, status, context);
  // The two maps and `order` hold pointers into this vector, so it must outlive them and must not
  // be resized.
  const std::vector<Column> columns = tableColumns(table.declaration());
  // A header names a column by its label or by its field name alone; a field name that two
  // columns share (under different prefixes) must be given whole.
  std::map<std::string, const Column*> byLabel;
  std::map<std::string, const Column*> byBareName;  // null: more than one column has it
  for (const Column& c : columns) {
    byLabel[upper(c.label)] = &c;
    // emplace leaves an existing entry in place and reports added == false. With A:NAME and B:NAME
    // the second round turns the entry "NAME" into null, which the header loop tells apart from a
    // name that is not there at all.
    auto [it, added] = byBareName.emplace(upper(bareName(c.label)), &c);
    if (!added) it->second = nullptr;
  }
  std::vector<const Column*> order;
  for (const std::string& label : records[0].fields) {
    const Column* column = nullptr;
    // The whole label is tried first, so a column whose label has no prefix is still found when
    // its name is ambiguous as a bare name.
    if (auto whole = byLabel.find(upper(label)); whole != byLabel.end()) {
      column = whole->second;
    } else if (auto bare = byBareName.find(upper(label)); bare != byBareName.end() &&
                                                           label.find(':') == std::string::npos) {
      column = bare->second;
      if (column == nullptr) {
        return fail("import", "line 1: \"" + label + "\" names more than one column; give the whole label", kExitFailed,
                    context);
      }
    }
    if (column == nullptr) return fail("import", "line 1: table " + target.table + " has no column \"" + label + "\"", kExitFailed, context);
    // Two different spellings can lead to one column, such as "NAME" and "TEST:NAME", so the
    // pointers are compared and not the texts. Otherwise the later value would silently overwrite
    // the earlier one in every row.
    for (const Column* seen : order) {
      if (seen == column) return fail("import", "line 1: column \"" + label + "\" is named twice", kExitFailed, context);
    }
    order.push_back(column);
  }

  store::FileDeclaration& file = table.file();
  if (!table.open(store::AccessReadWrite | store::ShareDenyNone, &error)) return fail("import", error, kExitFailed, context);
  store::FileDeclaration* files[] = {&file};
  if (store::logout(1, files) != 0) {
    return fail("import", "cannot start the transaction: " + lastErrorDescription(), kExitFailed, context);
  }
  size_t added = 0;
  for (size_t i = 1; i < records.size(); ++i) {
    const CsvRecord& record = records[i];
    // An empty line arrives as one empty field. Under a header of one column this also means that
    // a row holding just a blank value is skipped.
    if (record.fields.size() == 1 && record.fields[0].empty()) continue;
    std::string reason;
    if (record.fields.size() != order.size()) {
      reason = std::to_string(record.fields.size()) + " columns where the header has " + std::to_string(order.size());
    }
    // The record buffer is reused for each row. Without this a column left out of the header would
    // carry the value of the row before. The steps from here on run only while `reason` is empty,
    // so the first failure is the one reported.
    if (reason.empty()) blank(file, columns);
    for (size_t c = 0; reason.empty() && c < order.size(); ++c) {
      std::string why;
      if (!setColumnText(*order[c], file, record.fields[c], &why)) reason = "column " + order[c]->label + ": " + why;
    }
    if (reason.empty() && store::addRecord(file) != 0) reason = lastErrorDescription();
    if (!reason.empty()) {
      // `reason` was built as text before this call, so whatever rollback does to the last error
      // cannot change the message.
      store::leaveInErrorState(store::rollback());  // the failure told is the line's
      return fail("import", "line " + std::to_string(record.line) + ": " + reason + "; nothing was added", kExitFailed,
                  context);
    }
    ++added;
  }
  if (store::commit() != 0) {
    return fail("import", "the transaction did not commit: " + lastErrorDescription() + "; nothing was added",
                kExitFailed, context);
  }
  context.out("imported " + std::to_string(added) + " rows into " + target.table + "\n");
  return kExitOk;
}

}  // namespace qv::qvn
