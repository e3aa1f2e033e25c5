/*
 * Turns the text of an environment file into changes to a set of locale tables. The text is cut
 * into KEY=value entries, each value is decoded and split into items, and the key decides which
 * table the items change. Entries are applied in file order, because a character set entry governs
 * how the entries after it are read. The two entry points, initializeLocale and loadEnvironment,
 * work on a local copy of the tables and publish it only when it is complete.
 */
#include "runtime/values/environment_file.h"

#include <algorithm>
#include <memory>

#include "platform/codepage.h"
#include "platform/collation.h"
#include "platform/env.h"
#include "platform/process.h"
#include "platform/profile.h"

namespace qv {

namespace {

// An environment file larger than this is read only this far.
constexpr uint64_t kMaxEnvironmentFileBytes = 4u << 20;

// Changes only a to z and uses no locale function, so keys compare the same whatever tables are in
// force. Bytes from 128 up pass through unchanged.
std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && upperAscii(a) == upperAscii(b);
}

std::string trimmed(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  size_t end = text.size();
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return std::string(text.substr(begin, end - begin));
}

// "<digits>" is the character with that code, "<<" a literal "<".
std::string decodeValue(std::string_view raw) {
  // Blanks at the end are removed after decoding, so a trailing "<32>" disappears as well. The
  // length limit counts decoded characters: "<65>" uses up one, not four.
  std::string out;
  for (size_t i = 0; i < raw.size() && out.size() < kMaxEnvironmentValue; ++i) {
    char c = raw[i];
    if (c == '<' && i + 1 < raw.size()) {
      if (raw[i + 1] == '<') {
        out.push_back('<');
        ++i;
        continue;
      }
      size_t j = i + 1;
      unsigned code = 0;
      // The test on code ends the loop once the number passes 255, so a long run of digits cannot
      // overflow it.
      while (j < raw.size() && raw[j] >= '0' && raw[j] <= '9' && code <= 255) {
        code = code * 10 + static_cast<unsigned>(raw[j] - '0');
        ++j;
      }
      // Accepted only with at least one digit, a closing ">" and a code up to 255. Otherwise the
      // "<" is copied as it stands and the rest follows as plain text, so "<300>", "<>" and "<9"
      // stay unchanged.
      if (j > i + 1 && j < raw.size() && raw[j] == '>' && code <= 255) {
        out.push_back(static_cast<char>(code));
        // i now stands on the ">", which the loop's own increment steps over.
        i = j;
        continue;
      }
    }
    out.push_back(c);
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  return out;
}

// The listed characters share out among themselves the codes they already occupy, in ascending
// order, and all others keep their own code. For "BA" the codes 65 and 66 are dealt out as B = 65
// and A = 66. The result is a permutation of 0..255, so two different characters never get the
// same weight.
std::array<uint8_t, 256> weightsFromSequence(std::string_view sequence) {
  std::array<uint8_t, 256> weights;
  for (int i = 0; i < 256; ++i) weights[i] = static_cast<uint8_t>(i);
  bool seen[256] = {};
  std::vector<uint8_t> listed;
  for (char ch : sequence) {
    auto c = static_cast<uint8_t>(ch);
    // A repeated character counts at its first place only; a second entry would add its code twice
    // and break the permutation.
    if (!seen[c]) {
      seen[c] = true;
      listed.push_back(c);
    }
  }
  std::vector<uint8_t> codes = listed;
  std::sort(codes.begin(), codes.end());
  for (size_t k = 0; k < listed.size(); ++k) weights[listed[k]] = codes[k];
  return weights;
}

std::string translated(std::string_view text, const std::array<uint8_t, 256>& table) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(table[static_cast<uint8_t>(c)]);
  return out;
}

// Sets the ANSI and the OEM weights together so that both describe the same order. An empty
// sequence puts both back to byte order.
void applyCollationSequence(LocaleTables& tables, const std::string& sequence) {
  if (sequence.empty()) {
    for (int i = 0; i < 256; ++i) {
      tables.collation[i] = static_cast<uint8_t>(i);
      tables.oemCollation[i] = static_cast<uint8_t>(i);
    }
    return;
  }
  if (equalsIgnoreCase(sequence, "WINDOWS")) {
    const platform::Collation& collation = platform::windowsCollation();
    tables.collation = collation.byteWeights(platform::ansiCodePage().number());
    tables.oemCollation = collation.byteWeights(platform::oemCodePage().number());
    return;
  }
  // The sequence arrives in the file's own character set, because applyEnvironmentEntry leaves it
  // unconverted. It builds that set's table directly, and its translation builds the other one.
  if (tables.oem) {
    tables.oemCollation = weightsFromSequence(sequence);
    tables.collation = weightsFromSequence(translated(sequence, platform::oemToAnsiTable()));
  } else {
    tables.collation = weightsFromSequence(sequence);
    tables.oemCollation = weightsFromSequence(translated(sequence, platform::ansiToOemTable()));
  }
}

// Starts from the default pairs so that none from an earlier setting remain, then adds each upper
// case character of the ANSI code page that has a different lower case form.
void applyWindowsCase(LocaleTables& tables) {
  tables.resetCase();
  const platform::CodePage& page = platform::ansiCodePage();
  for (int c = 0; c < 256; ++c) {
    auto upper = static_cast<uint8_t>(c);
    if (!page.isUpper(upper)) continue;
    uint8_t lower = page.toLower(upper);
    if (lower == upper) continue;
    tables.caseTable[upper] = lower;
    tables.caseTable[lower] = upper;
    tables.classFlags[upper] = LocaleUpper;
    tables.classFlags[lower] = LocaleLower;
  }
}

void applyCase(LocaleTables& tables, const std::string& value, const std::vector<std::string>& items) {
  // The raw value is tested, not the items: an empty value still splits into one empty item and
  // would otherwise fall through to the Windows pairs.
  if (value.empty()) {
    tables.resetCase();
    return;
  }
  // Two lists pair up by position, so they must be equally long. A single list, an empty first
  // list or unequal lengths fall back to the Windows pairs.
  if (items.size() < 2 || equalsIgnoreCase(items[0], "WINDOWS") || items[0].empty() ||
      items[0].size() != items[1].size()) {
    applyWindowsCase(tables);
    return;
  }
  tables.resetCase();
  for (size_t i = 0; i < items[0].size(); ++i) {
    auto upper = static_cast<uint8_t>(items[0][i]);
    auto lower = static_cast<uint8_t>(items[1][i]);
    // A pair with either side below 128 is skipped, which keeps the ASCII pairs from resetCase
    // intact.
    if (upper < 128 || lower < 128) continue;
    tables.caseTable[upper] = lower;
    tables.caseTable[lower] = upper;
    tables.classFlags[upper] = LocaleUpper;
    tables.classFlags[lower] = LocaleLower;
  }
}

// Replaces the whole set. An item must be exactly three bytes: the character, then the two it
// stands for. Other items are skipped without using up a slot.
void applyDigraphs(LocaleTables& tables, const std::vector<std::string>& items) {
  tables.digraphs.fill(Digraph{});
  tables.oemDigraphs.fill(Digraph{});
  tables.digraphCount = 0;
  const auto& toOem = platform::ansiToOemTable();
  for (const std::string& item : items) {
    if (tables.digraphCount == kMaxDigraphs) break;
    if (item.size() != 3 || item[0] == '\0') continue;
    Digraph d{static_cast<uint8_t>(item[0]), static_cast<uint8_t>(item[1]),
              static_cast<uint8_t>(item[2])};
    tables.digraphs[tables.digraphCount] = d;
    // The OEM copy sits at the same index, so one digraphCount serves both arrays.
    tables.oemDigraphs[tables.digraphCount] =
        Digraph{toOem[d.character], toOem[d.first], toOem[d.second]};
    ++tables.digraphCount;
  }
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += separator;
    out += items[i];
  }
  return out;
}

std::string firstItem(const std::vector<std::string>& items) {
  return items.empty() ? std::string() : items[0];
}

// "VELMSG" followed by decimal digits: the message number.
bool messageNumber(std::string_view key, uint32_t* number) {
  constexpr std::string_view kPrefix = "VELMSG";
  if (key.size() <= kPrefix.size() || key.substr(0, kPrefix.size()) != kPrefix) return false;
  // n is at most UINT32_MAX before each step, so in 64 bits the multiplication by ten cannot
  // overflow before the range test.
  uint64_t n = 0;
  for (char c : key.substr(kPrefix.size())) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
    if (n > UINT32_MAX) return false;
  }
  *number = static_cast<uint32_t>(n);
  return true;
}

}  // namespace

std::vector<EnvironmentEntry> parseEnvironmentText(std::string_view data) {
  size_t eof = data.find('\x1A');
  if (eof != std::string_view::npos) data = data.substr(0, eof);
  std::vector<EnvironmentEntry> entries;
  size_t pos = 0;
  while (pos < data.size()) {
    // CR and LF each end a line. Between the two of a CR LF pair lies an empty line, which has no
    // "=" and is passed over.
    size_t end = data.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = data.size();
    std::string_view line = data.substr(pos, end - pos);
    pos = end + 1;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string key;
    bool valid = true;
    for (char c : line.substr(0, equals)) {
      // Without the cast, bytes from 128 up would be negative where char is signed and would be
      // rejected as control characters.
      if (static_cast<unsigned char>(c) < 32) {
        valid = false;
        break;
      }
      if (c != ' ') key.push_back(c);
    }
    // The length is measured after the spaces are removed, so a key padded with spaces can still
    // fit.
    if (!valid || key.empty() || key.size() > kMaxEnvironmentKey) continue;
    entries.push_back(EnvironmentEntry{upperAscii(key), decodeValue(line.substr(equals + 1))});
  }
  return entries;
}

// Works in two steps: an unquoted value is first rewritten into quoted form, then a single scanner
// reads the items. a b,c becomes "a b","c" and yields a b and c. A value that already starts with
// a quote goes to the scanner unchanged, so splitCommas has no effect on it. An empty value gives
// one empty item.
std::vector<std::string> splitEnvironmentList(std::string_view value, bool splitCommas) {
  std::string list;
  if (!value.empty() && value[0] == '"') {
    list.assign(value);
  } else {
    // Each comma-separated piece (or the whole value) becomes one quoted item.
    list.push_back('"');
    for (char c : value) {
      if (c == '"') {
        list += "\"\"";
      } else if (c == ',' && splitCommas) {
        list += "\",\"";
      } else {
        list.push_back(c);
      }
    }
    list.push_back('"');
  }
  std::vector<std::string> items;
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == ' ' || list[i] == ',')) ++i;
    if (i >= list.size()) break;
    std::string item;
    if (list[i] == '"') {
      ++i;
      // A missing closing quote is accepted; the item then runs to the end of the value.
      while (i < list.size()) {
        if (list[i] == '"') {
          if (i + 1 < list.size() && list[i + 1] == '"') {
            item.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item.push_back(list[i++]);
      }
    } else {
      while (i < list.size() && list[i] != ' ' && list[i] != ',') item.push_back(list[i++]);
    }
    items.push_back(std::move(item));
  }
  return items;
}

// The value is converted to ANSI before it is split, so the tables hold ANSI text whatever the
// file uses. The collation sequence is exempt, because applyCollationSequence needs the original
// bytes.
void applyEnvironmentEntry(LocaleTables& tables, const EnvironmentEntry& entry) {
  const std::string& key = entry.key;
  bool isCollation = key == "VELCOLSEQ";
  std::string value = entry.value;
  if (tables.oem && !isCollation) {
    platform::oemToAnsi(value.data(), value.size());
  }
  std::vector<std::string> items = splitEnvironmentList(value, !isCollation);
  if (key == "VELCHARSET") {
    // Takes effect from the next entry on; entries above this one have already been read under the
    // old setting.
    tables.oem = equalsIgnoreCase(trimmed(firstItem(items)), "OEM");
  } else if (key == "VELSYSTEMCHARSET") {
    // The presence of the key is enough; its value is not looked at.
    tables.systemCharset = true;
  } else if (isCollation) {
    applyCollationSequence(tables, joined(items, ""));
  } else if (key == "VELCASE") {
    applyCase(tables, value, items);
  } else if (key == "VELMONTH" || key == "VELMON") {
    size_t limit = key == "VELMONTH" ? 12 : 3;
    auto& names = key == "VELMONTH" ? tables.monthNames : tables.shortMonthNames;
    // Names without an item keep their text, so a short list changes only the first months.
    for (size_t i = 0; i < items.size() && i < 12; ++i) names[i] = items[i].substr(0, limit);
  } else if (key == "VELAMPM") {
    if (items.size() == 1 && equalsIgnoreCase(items[0], "WINDOWS")) {
      tables.am = tables.windows.s1159.substr(0, 2);
      tables.pm = tables.windows.s2359.substr(0, 2);
    } else {
      if (items.size() > 0) tables.am = items[0].substr(0, 2);
      if (items.size() > 1) tables.pm = items[1].substr(0, 2);
    }
  } else if (key == "VELDIGRAPH") {
    applyDigraphs(tables, items);
  } else if (key == "VELBUTTON") {
    for (size_t i = 0; i < items.size() && i < 256; ++i) {
      tables.messages[kButtonCaptionBase + static_cast<uint32_t>(i)] = items[i];
    }
  } else if (key == "VELLFN") {
    tables.longFileNames = equalsIgnoreCase(trimmed(firstItem(items)), "on");
  } else {
    uint32_t number = 0;
    // A message text keeps its commas: the items are the pieces of the original text.
    if (messageNumber(key, &number)) tables.messages[number] = joined(items, ",");
  }
}

void applyEnvironmentText(LocaleTables& tables, std::string_view data) {
  for (const EnvironmentEntry& entry : parseEnvironmentText(data)) {
    applyEnvironmentEntry(tables, entry);
  }
}

// The designators come from tables.windows, so readIntlSettings must have filled it beforehand.
void applyWindowsLocale(LocaleTables& tables) {
  applyCollationSequence(tables, "WINDOWS");
  applyWindowsCase(tables);
  tables.am = tables.windows.s1159.substr(0, 2);
  tables.pm = tables.windows.s2359.substr(0, 2);
}

void readIntlSettings(LocaleTables& tables) {
  WindowsDateTimeSettings& w = tables.windows;
  // The fallbacks come from a fresh object and not from w, so a setting missing from the profile
  // returns to its default even if w held another value.
  const WindowsDateTimeSettings defaults;
  w.iTime = static_cast<int>(platform::readProfileInt("", "intl", "iTime", defaults.iTime));
  w.iTLzero = static_cast<int>(platform::readProfileInt("", "intl", "iTLzero", defaults.iTLzero));
  w.sTime = platform::readProfileString("", "intl", "sTime", defaults.sTime);
  w.s1159 = platform::readProfileString("", "intl", "s1159", defaults.s1159);
  w.s2359 = platform::readProfileString("", "intl", "s2359", defaults.s2359);
  w.sShortDate = platform::readProfileString("", "intl", "sShortDate", defaults.sShortDate);
  w.sLongDate = platform::readProfileString("", "intl", "sLongDate", defaults.sLongDate);
}

std::string environmentFilePath() {
  std::string path = platform::modulePath();
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot counts as the start of an extension only after the last slash: /opt/app.d/prog becomes
  // /opt/app.d/prog.ENV, while /opt/app/prog.bin becomes /opt/app/prog.ENV.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  return path + ".ENV";
}

namespace {

// The file's bytes; false when it cannot be opened or read.
bool readWholeFile(const std::string& path, std::string* out) {
  platform::Env& env = platform::Env::current();
  std::unique_ptr<platform::FileHandle> file;
  platform::OpenMode mode;
  mode.access = platform::Access::kRead;
  mode.share = platform::Share::kDenyNone;
  mode.disposition = platform::Disposition::kOpenExisting;
  if (env.open(path, mode, &file) != platform::os_error::kOk) return false;
  uint64_t size = 0;
  if (file->size(&size) != platform::os_error::kOk) return false;
  if (size > kMaxEnvironmentFileBytes) size = kMaxEnvironmentFileBytes;
  out->assign(static_cast<size_t>(size), '\0');
  size_t got = 0;
  if (file->readAt(0, out->data(), out->size(), &got) != platform::os_error::kOk) return false;
  // A read may deliver less than the size asked for; without the cut the parser would see the
  // filler zeros as text.
  out->resize(got);
  return true;
}

}  // namespace

// The order matters: the "intl" strings must be there before a VELAMPM=WINDOWS entry uses them,
// and the OEM collation is copied before the file so that a VELCOLSEQ entry can still replace it.
void initializeLocale() {
  LocaleTables tables;
  readIntlSettings(tables);
  tables.oemCollation = tables.collation;
  std::string data;
  if (readWholeFile(environmentFilePath(), &data)) applyEnvironmentText(tables, data);
  setLocaleTables(tables);
}

int loadEnvironment(std::string_view fileName) {
  // Starting from the current tables means that a setting the file does not mention keeps its
  // value, including the OEM flag left by an earlier file.
  LocaleTables tables = localeTables();
  if (equalsIgnoreCase(fileName, "WINDOWS")) {
    applyWindowsLocale(tables);
    setLocaleTables(tables);
    return 0;
  }
  std::string data;
  // Returns before anything is published, so a failed load leaves the tables in force as they
  // were.
  if (!readWholeFile(std::string(fileName), &data)) return 2;
  applyEnvironmentText(tables, data);
  setLocaleTables(tables);
  return 0;
}

}  // namespace qv
