// qvn dump.
#include "store/error_state.h"
#include "store/file_statements.h"
#include "tools/qvn/qvn_csv.h"
#include "tools/qvn/qvn_field_text.h"
#include "tools/qvn/qvn_support.h"

namespace qv::qvn {
namespace {

constexpr const char* kUsage = "qvn dump FILE[\\!TABLE] [--key LABEL] [--tsv]";
constexpr const char* kHelp =
    "usage: qvn dump FILE[\\!TABLE] [--key LABEL] [--tsv]\n"
    "Writes the table's rows as CSV (RFC 4180, lines ending in CR LF): a header\n"
    "row of field labels, then one row per record, in record order or in the\n"
    "order of the key with that label. Text is converted from the file's code\n"
    "page to UTF-8; numbers are plain decimals, dates YYYY-MM-DD, times\n"
    "HH:MM:SS.cc. GROUPs and overlays are left out (their bytes appear through\n"
    "their fields); a dimensioned field gives one column per element, LABEL[i];\n"
    "MEMOs follow the fields; BINARY memos and BLOBs are left out.\n"
    "--tsv separates the columns with tabs instead of commas.\n";

std::string upper(std::string s) {
  // toupper is defined only for EOF and values an unsigned char can hold, so the cast keeps bytes
  // of 128 and above from arriving as negative numbers.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Arguments and the key label are settled against the declaration before the table is opened, so a
// mistyped command fails without touching the rows. Output gathers in one string that is passed on
// in blocks.
int commandDump(const std::vector<std::string>& args, Context& context) {
  if (wantsHelp(args, kHelp, context)) return kExitOk;
  std::vector<std::string> plain;
  std::string keyLabel;
  char separator = ',';
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--tsv") {
      separator = '\t';
    } else if (args[i] == "--key") {
      if (i + 1 >= args.size()) return usageError("dump", "--key needs a key label", kUsage, context);
      // The increment consumes the label, so it is not counted as a plain argument. An unknown
      // option does land in plain: "FILE --x" gives two entries and ends in the usage error below.
      keyLabel = args[++i];
    } else {
      plain.push_back(args[i]);
    }
  }
  if (plain.size() != 1) return usageError("dump", "expected one FILE[\\!TABLE]", kUsage, context);
  Target target;
  std::string error;
  if (!parseTarget(plain[0], &target, &error)) return usageError("dump", error, kUsage, context);
  DeclaredTable table;
  if (int status = table.declare(target, context, &error)) return fail("dump", error, status, context);
  store::FileDeclaration& file = table.file();
  store::KeyDeclaration* key = nullptr;
  // An empty label counts as no key at all, and the rows then come in record order.
  if (!keyLabel.empty()) {
    for (int k = 0; k < file.keyCount; ++k) {
      if (upper(store::textOrEmpty(file.keys[k].label)) == upper(keyLabel)) key = &file.keys[k];
    }
    if (key == nullptr) return usageError("dump", "table " + target.table + " has no key " + keyLabel, kUsage, context);
    if (store::isDynamicIndex(*key)) return fail("dump", keyLabel + " is a dynamic index, built only at run time", kExitFailed, context);
  }
  // Read-only access with ShareDenyNone: the dump asks for no write access and does not shut other
  // users out.
  if (!table.open(store::AccessReadOnly | store::ShareDenyNone, &error)) return fail("dump", error, kExitFailed, context);
  // The columns point into the table's declaration, so table has to outlive them.
  const std::vector<Column> columns = tableColumns(table.declaration());
  std::vector<std::string> values;
  for (const Column& c : columns) values.push_back(c.label);
  std::string out;
  appendCsvRecord(values, separator, out);
  // Both calls only set the order and starting point. A nonzero result skips the loop and is
  // reported by the check after it.
  int32_t r = key != nullptr ? store::setKey(*key) : store::setFile(file);
  while (r == 0) {
    r = store::nextRecord(file);
    if (r != 0) break;
    // values is reused for each row. Without the clear, a row would repeat the header labels and
    // the rows before it.
    values.clear();
    for (const Column& c : columns) values.push_back(columnText(c, file));
    appendCsvRecord(values, separator, out);
    // Passing text on at 64 KiB keeps memory use flat however large the table is. Rows already
    // passed on stay in the output if a later read fails.
    if (out.size() >= 65536) {
      context.out(out);
      out.clear();
    }
  }
  context.out(out);
  // The loop ends only on a nonzero code, and ErrRecordNotAvailable is the ordinary end of the
  // rows. Another code is a failure, reported after the rows read so far were written.
  if (r != store::ErrRecordNotAvailable) {
    return fail("dump", "reading " + target.table + " failed: " + lastErrorDescription(), kExitFailed, context);
  }
  return kExitOk;
}

}  // namespace qv::qvn
