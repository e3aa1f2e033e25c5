/*
 * Opens a data file for reading, checks its header and section table, then walks the page tree
 * from the root and gathers what is wrong as findings. The leaf records met on the way fill two
 * maps keyed by table number, one of names and one of tallies, which the later table checks and
 * the naming of findings draw on. Each stage needs the one before: the walk runs only on a usable
 * section table, the table checks only on a tree without page or tree findings. Failures up to the
 * decoding of the header end in openError, later ones become findings.
 */
#include "store/quorvane/integrity_check.h"

#include <cstdio>
#include <set>

#include "store/byte_order.h"
#include "store/quorvane/integrity_internal.h"
#include "store/quorvane/quorvane_file.h"
#include "store/quorvane/record_kinds.h"

namespace qv::quorvane {
namespace integrity {

std::string hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// A finding that meets a full list is dropped and sets cut_, which tells the report that its list
// is incomplete. The table is kept as a number because its name record may not have been met yet.
void Findings::add(FindingKind kind, int64_t page, std::optional<uint32_t> table, std::string what) {
  if (full()) {
    cut_ = true;
    return;
  }
  Item item;
  item.finding.kind = kind;
  item.finding.page = page;
  item.finding.what = std::move(what);
  item.table = table;
  items_.push_back(std::move(item));
}

// Runs after the walk, when the names are known. A number without a name is shown in hex, so table
// 26 becomes "#0000001A".
std::vector<IntegrityFinding> Findings::resolve(const std::map<uint32_t, std::string>& names) const {
  std::vector<IntegrityFinding> out;
  for (const Item& item : items_) {
    IntegrityFinding f = item.finding;
    if (item.table) {
      auto it = names.find(*item.table);
      f.table = it != names.end() ? it->second : "#" + hex32(*item.table);
    }
    out.push_back(std::move(f));
  }
  return out;
}

namespace {

// The first walk: structure of the tree, then each record's kind and layout.
class TreeWalk {
 public:
  TreeWalk(IntegrityPages& pages, Findings& findings, std::map<uint32_t, TableSeen>& tables,
           std::map<uint32_t, std::string>& names)
      : pages_(pages), findings_(findings), tables_(tables), names_(names) {}

  // Level -1 lets the root stand at any height, and the null bounds say that no parent key limits
  // it.
  void run(int32_t root) { walk(root, -1, nullptr, nullptr); }

  // Page and tree findings clear this; record findings do not, since a bad record cuts no page off
  // from the walk.
  bool sound() const { return sound_; }
  const std::set<int32_t>& visited() const { return visited_; }
  uint64_t records() const { return records_; }

 private:
  void treeFinding(int64_t page, std::string what) {
    sound_ = false;
    findings_.add(FindingKind::kTree, page, std::move(what));
  }

  // `low` is the separator the parent holds for this page, `high` the next one.
  void walk(int32_t number, int level, const Bytes* low, const Bytes* high) {
    if (findings_.full()) return;
    // The number is noted before the page is read, so a link back to an ancestor ends here instead
    // of recursing forever, and an unreadable page is not reported again as lying outside the
    // tree.
    if (!visited_.insert(number).second) {
      treeFinding(number, "page is linked more than once");
      return;
    }
    Page page;
    std::string problem;
    pages_.load(number, page, &problem);
    if (!problem.empty()) {
      sound_ = false;
      findings_.add(FindingKind::kPage, number, problem);
      return;
    }
    if (level >= 0 && page.level != level) {
      treeFinding(number, "level " + std::to_string(page.level) + " where its parent expects " +
                              std::to_string(level));
      return;
    }
    // front() and back() below need at least one record.
    if (page.records.empty()) {
      treeFinding(number, "page holds no record");
      return;
    }
    // The low bound must match exactly and the high bound is exclusive. Neither mismatch ends the
    // walk: the page itself could be read, so its records are still examined.
    if (low != nullptr && !keysEqual(page.records.front().key(), ByteView(*low))) {
      treeFinding(number, "separator in the parent differs from the page's first key");
    }
    if (high != nullptr && compareKeys(page.records.back().key(), ByteView(*high)) >= 0) {
      treeFinding(number, "page holds keys at or past the next separator of its parent");
    }
    if (page.isIndex()) {
      // The keys are all copied before the first child is walked, because the recursion holds
      // pointers into this vector and growth would invalidate them.
      std::vector<Bytes> separators;
      for (const Record& r : page.records) {
        if (r.keyLength != r.size()) treeFinding(number, "separator carries data");
        separators.emplace_back(r.key().begin(), r.key().end());
      }
      // The last child inherits this page's own upper bound. With separators 10, 20, 30 and a high
      // of 40, the second child gets 20 and 30, the third 30 and 40.
      for (size_t i = 0; i < page.children.size() && !findings_.full(); ++i) {
        walk(page.children[i], page.level - 1, &separators[i], i + 1 < separators.size() ? &separators[i + 1] : high);
      }
      return;
    }
    for (const Record& r : page.records) classify(number, r);
  }

  TableSeen& table(uint32_t number, int32_t page) {
    TableSeen& t = tables_[number];
    if (t.firstPage < 0) t.firstPage = page;
    return t;
  }

  void recordFinding(int32_t page, std::optional<uint32_t> table, std::string what) {
    findings_.add(FindingKind::kRecord, page, table, std::move(what));
  }

  // Numbers from 1 up to the header's counter count as issued: with a counter of 5, 5 passes while
  // 0 and 6 are reported.
  void checkIssued(int32_t page, uint32_t table, uint32_t number, const char* what) {
    if (number == 0 || number > pages_.header().numberCounter) {
      recordFinding(page, table, std::string(what) + " " + hex32(number) + " was never issued (counter " +
                                     hex32(pages_.header().numberCounter) + ")");
    }
  }

  void classify(int32_t page, const Record& r) {
    // Children are walked in order, so the first record counted is the leftmost one reached. It
    // returns before the lead byte is read, because an empty record has none.
    const bool first = records_++ == 0;
    if (first) {
      if (r.size() != 0) treeFinding(page, "the first record of the file is not the empty record");
      return;
    }
    const uint8_t lead = r.bytes[0];
    if (lead == kTransactionMarkerByte) {
      uint32_t id = 0;
      std::string path;
      if (r.keyLength != 1 || !readTransactionMarker(r, &id, &path)) {
        recordFinding(page, std::nullopt, "transaction marker of impossible layout");
      }
      return;
    }
    if (lead == kTableNamePrefix) {
      // The key is the prefix byte and then the name, so two bytes are the least that hold a name;
      // the data is the table's number.
      if (r.keyLength < 2 || r.data().size() != 4) {
        recordFinding(page, std::nullopt, "table name record of impossible layout");
        return;
      }
      const uint32_t number = numberValue(r.data().data());
      const std::string name(r.bytes.begin() + 1, r.bytes.begin() + r.keyLength);
      // For a number already named, emplace keeps the first name. The finding is then shown under
      // that name, and its text gives the later one.
      auto [it, added] = names_.emplace(number, name);
      if (!added) {
        findings_.add(FindingKind::kDefinition, page, number,
                      "table number also named " + name);
      }
      checkIssued(page, number, number, "table number");
      table(number, page).named = true;
      return;
    }
    // A table record's key starts with four bytes of table number and one kind byte.
    if (r.keyLength < 5) {
      recordFinding(page, std::nullopt, "table record with a key part of " + std::to_string(r.keyLength) + " bytes");
      return;
    }
    const uint32_t number = numberValue(r.bytes.data());
    // The tally exists from here on, even if the layout checks below reject the record.
    TableSeen& t = table(number, page);
    const uint8_t kind = r.bytes[4];
    const ByteView data = r.data();
    // Values below kMaxKeys are key numbers, not record kinds: the record is an entry of that key
    // and is counted under it.
    if (kind < kMaxKeys) {
      ++t.entries[kind];
      return;
    }
    switch (kind) {
      case kKindDataRecord:
        // Four bytes of table number, one of kind and four of row number make nine. A row of
        // another length is not counted in rows.
        if (r.keyLength != 9) {
          recordFinding(page, number, "row record with a key part of " + std::to_string(r.keyLength) + " bytes");
          return;
        }
        checkIssued(page, number, numberValue(r.bytes.data() + 5), "row number");
        ++t.rows;
        t.rowLengths.insert(data.size());
        return;
      case kKindStatistics:
        if (r.keyLength != 6 || data.size() != 8) {
          recordFinding(page, number, "statistics record of impossible layout");
          return;
        }
        t.statistics[r.bytes[5]] = StatisticsSeen{loadU32(data.data()), loadU32(data.data() + 4), page};
        return;
      case kKindDefinitionChunk:
        if (r.keyLength != 7 || data.size() > kDefinitionChunkSize) {
          recordFinding(page, number, "definition chunk of impossible layout");
          return;
        }
        // Copied, because the page that holds the data is a local of walk() and goes away with it.
        t.chunks[loadU16(r.bytes.data() + 5)] = Bytes(data.begin(), data.end());
        return;
      case kKindCollation:
        if (r.keyLength != 6 || r.bytes[5] != 1 || data.size() != 1 + kCollationBlockSize) {
          recordFinding(page, number, "collation record of impossible layout");
          return;
        }
        t.collation = Bytes(data.begin(), data.end());
        return;
      case kKindMemoSegment:
        if (r.keyLength != 12 || data.size() > kMemoSegmentSize + 4) {
          findings_.add(FindingKind::kMemo, page, number, "memo segment of impossible layout");
          return;
        }
        ++t.memoSegments;
        return;
      default: {
        char text[8];
        std::snprintf(text, sizeof text, "%02Xh", kind);
        recordFinding(page, number, std::string("record of unknown kind ") + text);
      }
    }
  }

  IntegrityPages& pages_;
  Findings& findings_;
  std::map<uint32_t, TableSeen>& tables_;
  std::map<uint32_t, std::string>& names_;
  std::set<int32_t> visited_;
  uint64_t records_ = 0;
  bool sound_ = true;
};

// Section order, whole pages and gaps. False when the table is too broken to
// find pages by.
bool checkSections(const FileHeader& h, Findings& findings) {
  // Cleared by faults that make page positions unreliable; a gap alone leaves it true.
  bool usable = true;
  if (h.start[1] != 0) {
    findings.add(FindingKind::kSections, -1, "section 1 starts at unit " + std::to_string(h.start[1]) + ", not 0");
    usable = false;
  }
  uint32_t below = 0;
  for (int c = 1; c < kSectionCount; ++c) {
    const std::string name = "section " + std::to_string(c);
    // Tested first because the subtractions below are unsigned and would wrap. A section that
    // fails is skipped, so its end never moves `below`.
    if (h.end[c] < h.start[c] || h.end[c] > kMaxUnits) {
      findings.add(FindingKind::kSections, -1, name + " ends before it starts or past the largest file");
      usable = false;
      continue;
    }
    // Section c holds pages of c units. Section 3 from unit 10 to 19 has nine units, three pages;
    // an end of 20 would leave one unit over.
    if ((h.end[c] - h.start[c]) % uint32_t(c) != 0) {
      findings.add(FindingKind::kSections, -1, name + " does not hold a whole number of pages");
      usable = false;
    }
    if (h.start[c] < below) {
      findings.add(FindingKind::kSections, -1, name + " overlaps the section below it");
      usable = false;
    } else if (c > 1 && h.start[c] - below >= uint32_t(c)) {
      // Up to c - 1 spare units are accepted. With the section below ending at 10, section 3 may
      // start at 12, but 13 leaves room for a whole page.
      findings.add(FindingKind::kSections, -1,
                   name + " lies " + std::to_string(h.start[c] - below) + " units above the section below it, "
                   "a gap of a whole page or more");
    }
    // The maximum keeps a section that ends lower from pulling the mark back down.
    below = std::max(below, h.end[c]);
  }
  return usable;
}

// Holds one reader slot so that no other process commits during the check.
class ReaderSlot {
 public:
  explicit ReaderSlot(platform::FileHandle& handle) : handle_(handle) {}
  ~ReaderSlot() {
    if (slot_ >= 0) {
      platform::ignoreOsError(handle_.unlock(platform::kLockRegionBase + uint64_t(slot_), 1), "unlocking a range this handle holds; closing the handle frees it anyway");
    }
  }
  // Tries each slot without waiting, then waits on slot 0 alone for up to waitMillis. On failure
  // slot_ stays -1, so the destructor unlocks nothing.
  bool take(int64_t waitMillis) {
    for (uint64_t s = 0; s < kReaderSlots; ++s) {
      if (handle_.tryLock(platform::kLockRegionBase + s, 1) == platform::os_error::kOk) {
        slot_ = int64_t(s);
        return true;
      }
    }
    if (handle_.lockWait(platform::kLockRegionBase, 1, waitMillis) == platform::os_error::kOk) {
      slot_ = 0;
      return true;
    }
    return false;
  }

 private:
  platform::FileHandle& handle_;
  int64_t slot_ = -1;
};

}  // namespace
}  // namespace integrity

using integrity::Findings;

bool IntegrityReport::has(FindingKind kind) const {
  for (const IntegrityFinding& f : findings) {
    if (f.kind == kind) return true;
  }
  return false;
}

const char* findingKindName(FindingKind kind) {
  switch (kind) {
    case FindingKind::kHeader: return "header";
    case FindingKind::kSections: return "sections";
    case FindingKind::kPage: return "page";
    case FindingKind::kTree: return "tree";
    case FindingKind::kRecord: return "record";
    case FindingKind::kDefinition: return "definition";
    case FindingKind::kKeys: return "keys";
    case FindingKind::kStatistics: return "statistics";
    case FindingKind::kMemo: return "memo";
  }
  return "?";
}

// A header finding on no page and no table reads "page - table - header: " and then its text.
std::string formatFinding(const IntegrityFinding& f) {
  std::string out = "page ";
  out += f.page >= 0 ? std::to_string(f.page) : "-";
  out += " table ";
  out += f.table.empty() ? "-" : f.table;
  out += " ";
  out += findingKindName(f.kind);
  out += ": ";
  out += f.what;
  return out;
}

IntegrityReport checkIntegrity(platform::Env& env, const std::string& path, const CheckOptions& options) {
  IntegrityReport report;
  std::unique_ptr<platform::FileHandle> handle;
  platform::OpenMode mode;
  mode.access = platform::Access::kRead;
  mode.share = platform::Share::kDenyNone;
  mode.disposition = platform::Disposition::kOpenExisting;
  platform::OsError err = env.open(path, mode, &handle);
  if (err != platform::os_error::kOk) {
    // The status starts as kCannotOpen, so the early returns set only openError.
    report.openError = "cannot open the file (operating system error " + std::to_string(err) + ")";
    return report;
  }
  // Declared after the handle, so that it is destroyed first and unlocks while the handle still
  // exists. The slot is taken before the size and header are read, which keeps the two consistent
  // with each other.
  integrity::ReaderSlot slot(*handle);
  if (options.holdReaderSlot && !slot.take(options.lockWaitMillis)) {
    report.openError = "the file is busy: another process is committing";
    return report;
  }
  uint64_t fileSize = 0;
  if (handle->size(&fileSize) != platform::os_error::kOk) {
    report.openError = "cannot read the file's size";
    return report;
  }
  const PageCipher cipher = PageCipher::fromPassword(options.ownerPassword);
  IntegrityPages pages(*handle, cipher, fileSize);
  uint8_t headerBytes[kHeaderSize];
  FileHeader disk;
  if (!pages.readBlocks(0, headerBytes, kHeaderSize)) {
    report.openError = "not a data file: shorter than its 512-byte header";
    return report;
  }
  if (!disk.decode(headerBytes)) {
    report.openError = cipher.active() ? "not a data file, or enciphered under another password"
                                       : "not a data file: the signature is missing (enciphered?)";
    return report;
  }

  // A limit of 0 is raised to 1, because the final status rests on the list being empty: with no
  // room for a finding, a damaged file would be reported as sound.
  Findings findings(options.maxFindings == 0 ? 1 : options.maxFindings);
  if (loadU32(headerBytes) != 0 || loadU16(headerBytes + 4) != kHeaderSize) {
    findings.add(FindingKind::kHeader, -1, "own address or stored size of the header is wrong");
  }
  FileHeader header = disk;
  // When the shadow area can be mapped, its header replaces the one on disk for all later checks;
  // otherwise the disk header stays in use.
  if (disk.pending()) {
    FileHeader copy;
    if (pages.mapShadowArea(disk, &copy)) {
      header = copy;
      report.commitPending = true;
    }
  }
  pages.setHeader(header);
  if (!disk.pending() && (disk.committedEnd != header.usedEnd())) {
    findings.add(FindingKind::kHeader, -1,
                 "committed end " + std::to_string(disk.committedEnd) + " is not the used end " +
                     std::to_string(header.usedEnd()));
  }
  // Tests the top byte: FDFFFFFF still passes, FE000000 is reported.
  if ((header.numberCounter >> 24) >= 0xFE) {
    findings.add(FindingKind::kHeader, -1, "number counter " + integrity::hex32(header.numberCounter) + " is exhausted");
  }
  const bool sectionsUsable = integrity::checkSections(header, findings);
  if (sectionsUsable && header.usedEnd() > fileSize) {
    findings.add(FindingKind::kHeader, -1,
                 "file of " + std::to_string(fileSize) + " bytes is shorter than its used end " +
                     std::to_string(header.usedEnd()));
  }

  std::map<uint32_t, integrity::TableSeen> tables;
  std::map<uint32_t, std::string> names;
  if (sectionsUsable && header.usedEnd() > kHeaderSize) {
    integrity::TreeWalk walk(pages, findings, tables, names);
    // Without a walk the visited set stays empty, so the scan below can list every page of the
    // sections as belonging to no path.
    if (header.sizeClassOf(header.root) == 0) {
      findings.add(FindingKind::kHeader, header.root, "root page lies on no page of any section");
    } else {
      walk.run(header.root);
    }
    report.pagesChecked = walk.visited().size();
    report.recordsChecked = walk.records();
    // Every page of every section belongs to the tree (counted only for a file
    // that holds its sections, so a forged header costs no time).
    uint64_t inSections = 0;
    for (int c = 1; c < kSectionCount; ++c) inSections += header.pagesIn(c);
    if (header.usedEnd() <= fileSize && inSections != walk.visited().size() && !findings.full()) {
      for (int c = 1; c < kSectionCount && !findings.full(); ++c) {
        // A page's number is its first unit, hence the step of c: section 3 from 10 to 19 holds
        // pages 10, 13 and 16.
        for (uint32_t u = header.start[c]; u < header.end[c] && !findings.full(); u += uint32_t(c)) {
          if (!walk.visited().count(int32_t(u))) {
            findings.add(FindingKind::kTree, int64_t(u), "page belongs to no tree path");
          }
        }
      }
    }
    // A subtree that was not read would make rows and key entries seem missing, so tables are
    // compared only after a sound and complete walk.
    if (walk.sound() && !findings.full()) integrity::checkTables(pages, tables, findings);
  } else if (sectionsUsable && header.root != 0) {
    findings.add(FindingKind::kHeader, -1, "file holds no page but names a root page");
  }
  report.tablesChecked = uint32_t(names.size());
  // Resolved last, so that a finding made before its table's name record was reached still gets
  // the name.
  report.findings = findings.resolve(names);
  report.findingsCut = findings.cut();
  report.status = report.findings.empty() ? IntegrityStatus::kSound : IntegrityStatus::kUnsound;
  return report;
}

}  // namespace qv::quorvane
