/*
 * Stores program settings as text in a profile file of sections and keys. Single values go through
 * writeValue; tables are a count under a name plus one numbered entry for each row, with columns
 * escaped and joined by commas. Queue lists and the register of sectors are built on those rows,
 * while window placement uses single values. The sectors are held in memory, sorted and without
 * duplicates under a mutex: setUp loads them, registerSector adds to them and tearDown writes them
 * back. setUp has to come first, as it sets the file name.
 */
#include "framework/data/settings_file.h"

#include <algorithm>
#include <charconv>

#include "platform/profile.h"
#include "toolkit/properties.h"
#include "toolkit/toolkit.h"

namespace qv::framework {
namespace {

constexpr size_t kValueMax = 999;
constexpr size_t kEntryMax = 4999;
// Three parts of 99 with two commas make 299 characters, and even with each character escaped to
// two it is 596, so a registered sector fits into the 999 that readRows keeps.
constexpr size_t kSectorPartMax = 99;

// A line break inside a value would start a new line in the file.
bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Section and key names: "[", "]" and "=" end or split a name in the file.
bool nameIsSafe(std::string_view name) {
  return !name.empty() && name.find_first_of("[]=\r\n") == std::string_view::npos;
}

// Takes off trailing spaces, not tabs or other blanks; a text of spaces alone becomes empty.
std::string clipRight(std::string text) {
  size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

// Leading optional sign and digits; 0 when there are none or the number is negative.
// No window is wider or taller than this many dialog units; a larger size in the file is
// cut to it, where the view's pixels would overflow.
constexpr long kLargestWindow = 32767;

// Skips leading spaces and ignores what follows the digits: " 12px" gives 12. A negative number, a
// text without digits and a number too large for a long give 0, so callers can take 0 as nothing
// usable.
long countFrom(std::string_view text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  long n = 0;
  auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), n);
  (void)end;
  return ec == std::errc() && n > 0 ? n : 0;
}

// Reverses escapeColumn. A backslash before another character, or at the very end, is kept as it
// stands.
std::string unescapeColumn(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char next = text[i + 1];
      if (next == '\\' || next == ',') { out += next; ++i; continue; }
      if (next == 'n') { out += '\n'; ++i; continue; }
      if (next == 'r') { out += '\r'; ++i; continue; }
    }
    out += text[i];
  }
  return out;
}

// Properties are read and set below with window 0, the current one, so a request for a different
// window has to be turned down first.
bool windowIsCurrent(tk::WindowId window) {
  tk::WindowId current = tk::currentWindow();
  return current != 0 && (window == 0 || window == current);
}

}  // namespace

void SettingsFile::setUp(std::string_view fileName) {
  fileName_ = std::string(fileName);
  {
    std::lock_guard<std::mutex> hold(sectorsMutex_);
    sectors_.clear();
  }
  // The lock is free here, so code run from afterLoad can call registerSector or findSectors,
  // which take it themselves. The rows read are merged in below rather than assigned, which keeps
  // sectors registered in the meantime.
  afterLoad();
  std::vector<SectorEntry> read;
  for (const auto& row : readRows(kSectorSection, kSectorListName, 3)) {
    SectorEntry e{row[0], row[1], row[2]};
    read.push_back(std::move(e));
  }
  std::lock_guard<std::mutex> hold(sectorsMutex_);
  for (SectorEntry& e : read) {
    // lower_bound finds the first entry not less than e: if that is e itself it is a duplicate and
    // is dropped, otherwise it marks the place that keeps the list sorted.
    auto at = std::lower_bound(sectors_.begin(), sectors_.end(), e);
    if (at == sectors_.end() || *at != e) sectors_.insert(at, std::move(e));
  }
}

// Call this once for each setUp: the list is emptied here, so a second call would write a count of
// 0 over the saved one. Writing happens after the lock is released.
void SettingsFile::tearDown() {
  std::vector<std::vector<std::string>> rows;
  {
    std::lock_guard<std::mutex> hold(sectorsMutex_);
    for (const SectorEntry& e : sectors_) rows.push_back({e.family, e.item, e.type});
    sectors_.clear();
  }
  writeRows(kSectorSection, kSectorListName, rows);
}

// A missing key gives kSettingsUnknown, which lets a caller tell it from an empty value;
// readValueOrEmpty treats the two alike.
std::string SettingsFile::readValue(std::string_view section, std::string_view key) const {
  std::string value = platform::readProfileString(fileName_, section, key, kSettingsUnknown);
  if (value.size() > kValueMax) value.resize(kValueMax);
  return value;
}

std::string SettingsFile::readValueOrEmpty(std::string_view section, std::string_view key) const {
  std::string value = platform::readProfileString(fileName_, section, key, "");
  if (value.size() > kValueMax) value.resize(kValueMax);
  return value;
}

std::vector<std::string> SettingsFile::splitFields(std::string_view value) {
  std::vector<std::string> fields;
  size_t start = 0;
  // The loop runs one step past the end, which closes the last field. So "a\,b,c" gives "a,b" and
  // "c", and an empty value gives one empty field.
  for (size_t i = 0; i <= value.size(); ++i) {
    if (i == value.size() || value[i] == ',') {
      fields.push_back(unescapeColumn(value.substr(start, i - start)));
      start = i + 1;
    } else if (value[i] == '\\' && i + 1 < value.size()) {
      ++i;  // an escaped character never separates
    }
  }
  return fields;
}

std::string SettingsFile::escapeColumn(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case ',': out += "\\,"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string SettingsFile::readField(std::string_view section, std::string_view key, int n) const {
  // Fields count from 1; a number below 1 or beyond the last field gives an empty text.
  if (n < 1) return std::string();
  std::vector<std::string> fields = splitFields(readValue(section, key));
  return static_cast<size_t>(n) <= fields.size() ? fields[n - 1] : std::string();
}

// kSettingsOk means that the names and the value were accepted, not that they reached the disk.
int SettingsFile::writeValue(std::string_view section, std::string_view key, std::string_view value) {
  if (!nameIsSafe(section) || !nameIsSafe(key) || hasLineBreak(value)) return kSettingsRefused;
  platform::ignoreOsError(platform::writeProfileString(fileName_, section, key, value),
                          "failed writes of the settings go unnoticed");
  return kSettingsOk;
}

// Two rows under the name List become List=2, List_1 and List_2. Entries left from a longer table
// stay in the file, but the smaller count keeps readRows from reaching them.
int SettingsFile::writeRows(std::string_view section, std::string_view name,
                            const std::vector<std::vector<std::string>>& rows) {
  std::string base(name);
  if (!nameIsSafe(section) || !nameIsSafe(base + "_1")) return kSettingsRefused;
  int status = writeValue(section, base, std::to_string(rows.size()));
  for (size_t i = 0; i < rows.size() && status == kSettingsOk; ++i) {
    std::string entry;
    for (size_t c = 0; c < rows[i].size(); ++c) {
      if (c > 0) entry += ',';
      entry += escapeColumn(rows[i][c]);
    }
    if (entry.size() > kEntryMax) entry.resize(kEntryMax);
    status = writeValue(section, base + "_" + std::to_string(i + 1), entry);
  }
  return status;
}

std::vector<std::vector<std::string>> SettingsFile::readRows(std::string_view section,
                                                             std::string_view name, int columns) const {
  std::vector<std::vector<std::string>> rows;
  std::string base(name);
  long count = countFrom(readValue(section, base));
  for (long i = 1; i <= count; ++i) {
    // A count larger than the entries written (a damaged file) ends at the first gap
    // instead of inventing entries.
    std::string value = platform::readProfileString(fileName_, section, base + "_" + std::to_string(i),
                                                    kSettingsUnknown);
    if (value == kSettingsUnknown) break;
    if (value.size() > kValueMax) value.resize(kValueMax);
    std::vector<std::string> fields = splitFields(value);
    // Short rows are filled with empty texts and long ones cut, so callers may index up to columns
    // without checking.
    fields.resize(columns);
    rows.push_back(std::move(fields));
  }
  return rows;
}

int SettingsFile::writeList(std::string_view section, std::string_view name, Queue& list,
                            const ValueRef& first, const ValueRef* second, const ValueRef* third) {
  std::vector<std::vector<std::string>> rows;
  uint32_t count = list.records();
  for (uint32_t i = 1; i <= count; ++i) {
    // get loads record i into the queue's fields, which the references then read. The first
    // failure ends the list, and the rows gathered so far are written.
    if (list.get(i) != QueueOk) break;
    std::vector<std::string> row{clipRight(first.toText())};
    if (second != nullptr) row.push_back(clipRight(second->toText()));
    if (third != nullptr) row.push_back(clipRight(third->toText()));
    rows.push_back(std::move(row));
  }
  return writeRows(section, name, rows);
}

// Rows are appended; the list is not emptied first. The fields are filled through the references
// before add stores them, and if add fails its status is returned while earlier rows stay.
int SettingsFile::readList(std::string_view section, std::string_view name, Queue& list, ValueRef& first,
                           ValueRef* second, ValueRef* third) {
  if (!nameIsSafe(section) || !nameIsSafe(name)) return kSettingsRefused;
  for (const auto& row : readRows(section, name, 3)) {
    first.fromText(row[0]);
    if (second != nullptr) second->fromText(row[1]);
    if (third != nullptr) third->fromText(row[2]);
    int status = list.add();
    if (status != QueueOk) return status;
  }
  return kSettingsOk;
}

int SettingsFile::saveWindow(std::string_view section, tk::WindowId window) {
  if (!windowIsCurrent(window)) return kSettingsNoWindow;
  if (!nameIsSafe(section)) return kSettingsRefused;
  // An iconized window writes nothing, so the placement saved before stays valid.
  if (tk::getPropertyInt(0, tk::kPropIconize) != 0) return kSettingsOk;
  bool maximized = tk::getPropertyInt(0, tk::kPropMaximize) != 0;
  writeValue(section, "Maximize", maximized ? "Yes" : "No");
  // The position and size of a maximized window are not saved; older values remain for its normal
  // state.
  if (maximized) return kSettingsOk;
  writeValue(section, "XPos", std::to_string(tk::getPropertyInt(0, tk::kPropXPos)));
  writeValue(section, "YPos", std::to_string(tk::getPropertyInt(0, tk::kPropYPos)));
  if (tk::getPropertyInt(0, tk::kPropResize) != 0) {
    writeValue(section, "Height", std::to_string(tk::getPropertyInt(0, tk::kPropHeight)));
    writeValue(section, "Width", std::to_string(tk::getPropertyInt(0, tk::kPropWidth)));
  }
  return kSettingsOk;
}

int SettingsFile::restoreWindow(std::string_view section, tk::WindowId window) {
  if (!windowIsCurrent(window)) return kSettingsNoWindow;
  if (!nameIsSafe(section)) return kSettingsRefused;
  std::string maximize = readValue(section, "Maximize");
  // Neither word means that no placement was saved, and the window is left as it is.
  if (maximize != "Yes" && maximize != "No") return kSettingsOk;
  // Maximizing is undone before the position is set, and done after it below, so the saved
  // placement applies to the normal state.
  if (maximize == "No" && tk::getPropertyInt(0, tk::kPropMaximize) != 0) {
    tk::setPropertyInt(0, tk::kPropMaximize, 0);
  }
  std::string x = readValueOrEmpty(section, "XPos");
  if (!x.empty()) {
    int width = tk::kKeep;
    int height = tk::kKeep;
    if (tk::getPropertyInt(0, tk::kPropResize) != 0) {
      std::string w = readValueOrEmpty(section, "Width");
      std::string h = readValueOrEmpty(section, "Height");
      // A size that is no positive number (a damaged or hand-edited file) would make the
      // window vanish, and be saved back so: the window keeps its own size instead.
      if (countFrom(w) > 0) width = static_cast<int>(std::min(countFrom(w), kLargestWindow));
      if (countFrom(h) > 0) height = static_cast<int>(std::min(countFrom(h), kLargestWindow));
    }
    int xPos = 0;
    int yPos = 0;
    std::string y = readValueOrEmpty(section, "YPos");
    // Negative positions are accepted. A text without a number leaves the 0 set above.
    std::from_chars(x.data(), x.data() + x.size(), xPos);
    std::from_chars(y.data(), y.data() + y.size(), yPos);
    tk::setPosition(0, xPos, yPos, width, height);
  }
  if (maximize == "Yes" && tk::getPropertyInt(0, tk::kPropMaximize) == 0) {
    tk::setPropertyInt(0, tk::kPropMaximize, 1);
  }
  return kSettingsOk;
}

std::string SettingsFile::sectorName(std::string_view type, std::string_view item, std::string_view family) {
  std::string name(family);
  name += '$';
  name += item;
  name += "$$";
  name += type;
  return name;
}

SectorEntry SettingsFile::splitSectorName(std::string_view name) {
  SectorEntry e;
  size_t first = name.find('$');
  if (first == std::string_view::npos) {
    e.family = std::string(name);
    return e;
  }
  e.family = std::string(name.substr(0, first));
  size_t second = name.find("$$", first + 1);
  if (second == std::string_view::npos) {
    e.item = std::string(name.substr(first + 1));
    return e;
  }
  e.item = std::string(name.substr(first + 1, second - first - 1));
  e.type = std::string(name.substr(second + 2));
  return e;
}

int SettingsFile::registerSector(std::string_view name) {
  SectorEntry e = splitSectorName(name);
  for (const std::string* part : {&e.family, &e.item, &e.type}) {
    // A "$" left in a part means the name has more separators than the pattern allows, as in
    // "F$I$X", whose item would be "I$X".
    if (part->size() > kSectorPartMax || part->find_first_of("[]=,$\r\n") != std::string::npos) {
      return kSettingsRefused;
    }
  }
  std::lock_guard<std::mutex> hold(sectorsMutex_);
  auto at = std::lower_bound(sectors_.begin(), sectors_.end(), e);
  if (at == sectors_.end() || *at != e) sectors_.insert(at, std::move(e));
  return kSettingsOk;
}

// An empty argument matches any value of its part, so three empty ones return the whole register.
// The result is a copy in sorted order that can be used without the lock.
std::vector<SectorEntry> SettingsFile::findSectors(std::string_view family, std::string_view item,
                                                   std::string_view type) const {
  std::vector<SectorEntry> found;
  std::lock_guard<std::mutex> hold(sectorsMutex_);
  for (const SectorEntry& e : sectors_) {
    if ((family.empty() || e.family == family) && (item.empty() || e.item == item) &&
        (type.empty() || e.type == type)) {
      found.push_back(e);
    }
  }
  return found;
}

}  // namespace qv::framework
