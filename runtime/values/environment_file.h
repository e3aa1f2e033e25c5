#pragma once
// The locale's configuration: the "intl" profile section and the environment file
// (the program's module path with ".ENV"), lines of KEY=value with the keys
// "VELCHARSET", "VELCOLSEQ", "VELCASE", "VELMONTH", "VELMON", "VELAMPM",
// "VELDIGRAPH", "VELBUTTON", "VELLFN", "VELMSG<number>" and "VELSYSTEMCHARSET".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/values/locale_tables.h"

namespace qv {

// Message number of the first standard button caption set by "VELBUTTON" (the first
// item; the next item is number + 1, and so on).
inline constexpr uint32_t kButtonCaptionBase = 0x7F00;
inline constexpr size_t kMaxEnvironmentKey = 31;
inline constexpr size_t kMaxEnvironmentValue = 1024;

struct EnvironmentEntry {
  std::string key;    // upper case, spaces removed
  std::string value;  // escapes decoded, trailing spaces and tabs removed
};

// The entries of an environment file's text, in file order. Lines without "=", with a
// control character before it, or with a key longer than 31 characters are no entry;
// values are cut at 1024 characters; the text ends at a 0x1A byte.
std::vector<EnvironmentEntry> parseEnvironmentText(std::string_view data);

// A value as a list of items: an unquoted value first becomes one quoted item per
// comma-separated piece (one item for the whole value when splitCommas is false);
// items are separated by spaces or commas, a quoted item may hold both, and a doubled
// quote inside quotes is one quote.
std::vector<std::string> splitEnvironmentList(std::string_view value, bool splitCommas);

// Applies one entry or a whole file's text to tables (unknown keys are ignored).
void applyEnvironmentEntry(LocaleTables& tables, const EnvironmentEntry& entry);
void applyEnvironmentText(LocaleTables& tables, std::string_view data);

// The "WINDOWS" settings: the Windows collation, the Windows case pairs and the AM/PM
// designators from "s1159" and "s2359".
void applyWindowsLocale(LocaleTables& tables);

// Reads the "intl" profile section into tables.windows.
void readIntlSettings(LocaleTables& tables);

// The environment file of the running program: its module path with the extension
// replaced by ".ENV".
std::string environmentFilePath();

// Start-up: defaults, the "intl" section, the OEM collation copied from the main one,
// then the environment file (a missing file is no error). Publishes the tables.
void initializeLocale();

// Reads an environment file on request and publishes the changed tables. The name
// "WINDOWS" applies the Windows settings instead. Returns 0, or 2 ("File Not Found")
// when the file cannot be opened or read; the caller posts that error.
int loadEnvironment(std::string_view fileName);

}  // namespace qv
