// qvn info and qvn check.
#include <cstdio>

#include "platform/env.h"
#include "store/quorvane/integrity_check.h"
#include "tools/qvn/qvn_support.h"

namespace qv::qvn {
namespace {

constexpr const char* kInfoUsage = "qvn info FILE";
constexpr const char* kInfoHelp =
    "usage: qvn info FILE\n"
    "Prints one fact per line: the file, its size, whether a commit is pending,\n"
    "the header's counters and root page, each size class with pages\n"
    "(\"class C start S end E pages N\"), then per table a \"table\" line (name,\n"
    "number, records, flags, OEM), a \"key\" line per key (number, label, kind and\n"
    "components, entries, rebuild mark) and a \"memo\" line per memo.\n";

constexpr const char* kCheckUsage = "qvn check FILE";
constexpr const char* kCheckHelp =
    "usage: qvn check FILE\n"
    "Walks the whole file and verifies the format: every page decodes, the sections\n"
    "are packed, the tree is in order with separators equal to their children's\n"
    "first keys, every row has exactly its key entries and no entry lacks its row,\n"
    "the statistics match and every definition reads. Prints one line per finding,\n"
    "\"page P table T KIND: what\" (\"-\" when none), then a summary line.\n"
    "Exit status: 0 sound, 1 unsound, 2 the file cannot be opened.\n";

// Pads to eight digits, so 255 prints as 000000FF and numbers line up across lines.
std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

// "KEY(+A,-B),DUP,NOCASE" as the declaration text writes it.
std::string keyText(const quorvane::TableLayout& layout, const quorvane::LayoutKey& key) {
  // Either bit of 0x60 makes it an INDEX; commandInfo treats bit 0x40 as the dynamic kind. As an
  // example, flags 0x05 with A ascending and B descending give KEY(+A,-B),DUP,NOCASE, from bits
  // 0x01 and 0x04.
  std::string out = (key.flags & 0x60) ? "INDEX(" : "KEY(";
  for (size_t c = 0; c < key.components.size(); ++c) {
    if (c > 0) out += ",";
    out += key.components[c].descending ? "-" : "+";
    const uint16_t f = key.components[c].field;
    // A component whose field number lies outside the layout prints as "?", so a damaged
    // definition can still be listed without reading past the fields.
    out += f < layout.fields.size() ? layout.fields[f].name : "?";
  }
  out += ")";
  if (key.flags & 0x01) out += ",DUP";
  if (key.flags & 0x02) out += ",OPT";
  if (key.flags & 0x04) out += ",NOCASE";
  if (key.flags & 0x10) out += ",PRIMARY";
  // name is optional, and the attribute appears only when one is set.
  if (key.name) out += ",NAME('" + *key.name + "')";
  return out;
}

}  // namespace

// Collects all lines in one string and writes them at the end, so a file that cannot be read
// yields an error and no partial listing. Once the file is read the status is kExitOk, even when a
// table's definition is unreadable or statistics are missing.
int commandInfo(const std::vector<std::string>& args, Context& context) {
  if (wantsHelp(args, kInfoHelp, context)) return kExitOk;
  if (args.size() != 1) return usageError("info", "expected one FILE", kInfoUsage, context);
  Target target;
  std::string error;
  if (!parseTarget(args[0], &target, &error)) return usageError("info", error, kInfoUsage, context);
  StoredFile file;
  if (!readStoredFile(target.path, context.ownerPassword, &file, &error)) return fail("info", error, kExitUsage, context);
  const quorvane::FileHeader& h = file.header;
  std::string out;
  out += "file " + target.path + "\n";
  out += "size " + std::to_string(file.size) + "\n";
  out += std::string("pending ") + (file.commitPending ? "yes" : "no") + "\n";
  out += "counter " + hex(h.numberCounter) + "\n";
  out += "changes " + std::to_string(h.changeCounter) + "\n";
  out += "root " + std::to_string(h.root) + "\n";
  out += "used " + std::to_string(h.usedEnd()) + "\n";
  uint64_t pages = 0;
  // Counting starts at 1, so section 0 is neither listed nor added to the page total.
  for (int c = 1; c < quorvane::kSectionCount; ++c) {
    // A class whose end is not past its start holds nothing; skipping it also keeps pagesIn from
    // being asked about an empty range.
    if (h.end[c] <= h.start[c]) continue;
    pages += h.pagesIn(c);
    out += "class " + std::to_string(c) + " start " + std::to_string(h.start[c]) + " end " +
           std::to_string(h.end[c]) + " pages " + std::to_string(h.pagesIn(c)) + "\n";
  }
  out += "pages " + std::to_string(pages) + "\n";
  out += "tables " + std::to_string(file.tables.size()) + "\n";
  for (const StoredTable& t : file.tables) {
    out += "table " + t.name + " number " + hex(t.number) + " records " + std::to_string(t.records) + " flags " +
           std::to_string(t.flags) + " oem " + (t.oem ? "yes" : "no");
    // The facts above do not come from the layout, so they can be printed for any table. Length,
    // fields, keys and memos need a definition that was read, so the line ends here without one.
    if (!t.definitionRead) {
      out += " definition unreadable\n";
      continue;
    }
    out += " length " + std::to_string(t.layout.recordLength) + " fields " + std::to_string(t.layout.fields.size()) + "\n";
    for (size_t k = 0; k < t.layout.keys.size(); ++k) {
      const quorvane::LayoutKey& key = t.layout.keys[k];
      out += "key " + t.name + " " + std::to_string(k) + " " + key.label + " " + keyText(t.layout, key);
      // A dynamic index gets no entry count or mark; its line ends before the statistics are
      // looked up.
      if (key.flags & 0x40) {
        out += " dynamic\n";
        continue;
      }
      // There may be fewer statistics than keys, so the index is checked first and an empty record
      // stands in. The conditional yields a temporary, which the const reference keeps alive to
      // the end of the pass.
      const StoredKeyStatistics& s = k < t.keys.size() ? t.keys[k] : StoredKeyStatistics();
      out += s.present ? " entries " + std::to_string(s.entries) + " mark " + std::to_string(s.rebuildMark)
                       : " statistics missing";
      out += "\n";
    }
    for (size_t m = 0; m < t.layout.memos.size(); ++m) {
      const quorvane::LayoutMemo& memo = t.layout.memos[m];
      // A BLOB is shown without a size; a MEMO carries its declared one, as in MEMO(1000).
      out += "memo " + t.name + " " + std::to_string(m) + " " + memo.label + " " +
             (memo.blob() ? std::string("BLOB") : "MEMO(" + std::to_string(memo.size) + ")");
      if (memo.binary()) out += ",BINARY";
      if (memo.name) out += ",NAME('" + *memo.name + "')";
      out += "\n";
    }
  }
  context.out(out);
  return kExitOk;
}

// The checking is done by checkIntegrity; this command turns its report into lines and an exit
// status. Findings go to the normal output, and only a file that cannot be opened goes through
// fail.
int commandCheck(const std::vector<std::string>& args, Context& context) {
  if (wantsHelp(args, kCheckHelp, context)) return kExitOk;
  if (args.size() != 1) return usageError("check", "expected one FILE", kCheckUsage, context);
  Target target;
  std::string error;
  if (!parseTarget(args[0], &target, &error)) return usageError("check", error, kCheckUsage, context);
  quorvane::CheckOptions options;
  options.ownerPassword = context.ownerPassword;
  const quorvane::IntegrityReport report = quorvane::checkIntegrity(platform::Env::current(), target.path, options);
  // Tested before anything else in the report, because a file that did not open has nothing to
  // summarise. It returns kExitUsage, keeping it apart from the kExitFailed of an unsound file.
  if (report.status == quorvane::IntegrityStatus::kCannotOpen) {
    return fail("check", "cannot open " + target.path + ": " + report.openError, kExitUsage, context);
  }
  std::string out;
  for (const quorvane::IntegrityFinding& f : report.findings) out += quorvane::formatFinding(f) + "\n";
  // When collecting was cut short, the number in the summary counts only the findings listed
  // above, and this line says so.
  if (report.findingsCut) out += "more findings were not collected\n";
  // The conditional binds more loosely than +, so the count belongs to the unsound branch alone:
  // the line starts "sound pages 12" or "unsound findings 3 pages 12".
  out += report.sound() ? "sound" : "unsound findings " + std::to_string(report.findings.size());
  out += " pages " + std::to_string(report.pagesChecked) + " records " + std::to_string(report.recordsChecked) +
         " tables " + std::to_string(report.tablesChecked);
  // A pending commit is only mentioned here; the exit status follows report.sound().
  if (report.commitPending) out += " pending";
  out += "\n";
  context.out(out);
  return report.sound() ? kExitOk : kExitFailed;
}

}  // namespace qv::qvn
