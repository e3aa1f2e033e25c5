#pragma once
// The settings file: user settings in a profile (INI) file — single values, lists of
// values, window positions and sizes, and a directory of the "sectors" (composite names
// FAMILY$ITEM$$TYPE used as key prefixes of lists) created so far.
//
// Every call reads or writes the file at once through the platform's profile functions
// (atomic rewrites, serialised between threads and processes); only the sector
// directory is kept in memory, read at setUp and written back at tearDown.
//
// Names and texts that would break the file's structure are refused or escaped:
//  - a section or key name containing "[", "]", "=" or a line break is refused
//    (kSettingsRefused) and nothing is written;
//  - a single value containing a line break is refused the same way; "=", "[", "]" and
//    "," are harmless after "key=" and are written as they stand;
//  - in list entries a column's "\" and "," are written as "\\" and "\,", and its line
//    breaks as "\r" and "\n", so that a column never spills into the next one;
//    readField undoes exactly these four sequences;
//  - a sector name part containing ",", "$" or any of the characters above is refused.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/queues/queue.h"
#include "runtime/values/value_ref.h"
#include "toolkit/view.h"

namespace qv::framework {

inline constexpr int kSettingsOk = 0;
inline constexpr int kSettingsRefused = 5;  // a name or text would corrupt the file
inline constexpr int kSettingsNoWindow = 3;  // the window is not the thread's current one

inline constexpr const char* kSettingsUnknown = "---Unknown---";
inline constexpr const char* kSectorSection = "__Dont_Touch_Me__";
inline constexpr const char* kSectorListName = "Sectors";

struct SectorEntry {
  std::string family;
  std::string item;
  std::string type;
  auto operator<=>(const SectorEntry&) const = default;
};

class SettingsFile {
 public:
  SettingsFile() = default;
  virtual ~SettingsFile() = default;
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  // Hook called by setUp before the sector directory is read.
  virtual void afterLoad() {}
  // Hook the application calls before tearDown.
  virtual void beforeSave() {}

  // A bare file name lives in the user's configuration directory; a name with "/" is a
  // path.
  void setUp(std::string_view fileName);
  void tearDown();

  // The value, at most 999 characters; kSettingsUnknown when the key is absent.
  std::string readValue(std::string_view section, std::string_view key) const;
  // The value, or empty when absent.
  std::string readValueOrEmpty(std::string_view section, std::string_view key) const;
  // Field n (from 1) of the value, fields separated by unescaped ","; empty beyond the
  // last field.
  std::string readField(std::string_view section, std::string_view key, int n) const;
  int writeValue(std::string_view section, std::string_view key, std::string_view value);

  // The list's entries: key name = count, keys name_1 .. name_n = the columns joined by
  // ",". The columns refer to fields of the queue's record buffer. Null columns are left
  // out.
  int writeList(std::string_view section, std::string_view name, Queue& list, const ValueRef& first,
                const ValueRef* second = nullptr, const ValueRef* third = nullptr);
  // Appends the stored entries to the list. Reading stops at the count or at the first
  // entry key that is missing, whichever comes first.
  int readList(std::string_view section, std::string_view name, Queue& list, ValueRef& first,
               ValueRef* second = nullptr, ValueRef* third = nullptr);

  // Position, size and maximized state of the calling thread's current window (window 0
  // or its id).
  int saveWindow(std::string_view section, tk::WindowId window = 0);
  int restoreWindow(std::string_view section, tk::WindowId window = 0);

  static std::string sectorName(std::string_view type, std::string_view item, std::string_view family);
  static SectorEntry splitSectorName(std::string_view name);
  int registerSector(std::string_view name);
  // The registered sectors that match every argument that is not empty, in order.
  std::vector<SectorEntry> findSectors(std::string_view family, std::string_view item,
                                       std::string_view type) const;

  const std::string& fileName() const { return fileName_; }

  // Helpers shared with the tests: escaping of list columns.
  static std::string escapeColumn(std::string_view text);
  static std::vector<std::string> splitFields(std::string_view value);

 private:
  int writeRows(std::string_view section, std::string_view name,
                const std::vector<std::vector<std::string>>& rows);
  std::vector<std::vector<std::string>> readRows(std::string_view section, std::string_view name,
                                                 int columns) const;

  std::string fileName_;  // FILENAME
  // SECTORS, ordered by family, item, type; shared by every procedure's thread.
  mutable std::mutex sectorsMutex_;
  std::vector<SectorEntry> sectors_;
};

}  // namespace qv::framework
