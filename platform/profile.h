#pragma once
// Profile (INI) files: sections of key=value lines.
//
// Where a file name leads (resolveProfilePath):
//  - "" (empty) names the user's main profile, the stand-in for WIN.INI:
//    $QV_WIN_INI when set and not empty, else <config dir>/win.ini.
//  - A bare file name (no "/") lives in the per-user config directory:
//    <config dir>/<name>, e.g. "test.INI" -> ~/.config/orvane/test.INI.
//  - A name with a "/" is a path, used as given (relative to the current directory).
//  <config dir> is $QV_CONFIG_DIR when set and not empty, else $XDG_CONFIG_HOME/orvane,
//  else $HOME/.config/orvane. Writing creates the config directory when missing.
//
// Format and name rules: profile_text.h (malformed lines are kept and ignored; names
// match without regard to case; names are cut to 63 characters, values read up to
// 1023). Bytes pass unchanged: the runtime's texts are in the ANSI code page.
//
// Writes rewrite the whole file atomically (a temporary file in the same directory,
// flushed, then renamed over the old one), serialised between threads by a mutex and
// between processes by an OFD lock on "<file>.lock", and re-read under that lock, so
// concurrent writers of different keys lose nothing. Reads take no lock: they see the
// file either before or after any rewrite.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.h"

namespace qv::platform {

// The full path that a profile file name stands for (see above).
std::string resolveProfilePath(std::string_view fileName);

// The value of key in section, or defaultValue when the file, section or key is
// missing.
std::string readProfileString(std::string_view fileName, std::string_view section,
                              std::string_view key, std::string_view defaultValue);

// The value read as a number: optional sign and leading decimal digits; defaultValue
// when the key is missing; 0 when it does not start with a digit.
long readProfileInt(std::string_view fileName, std::string_view section, std::string_view key,
                    long defaultValue);

// Sets key in section (the section is added at the end when missing, the key at the end
// of its section). value nullopt deletes the key. Key empty and value nullopt deletes
// the whole section.
[[nodiscard]] OsError writeProfileString(std::string_view fileName, std::string_view section,
                           std::string_view key, std::optional<std::string_view> value);

// The sections of a file, and the keys of one section, in file order.
std::vector<std::string> profileSectionNames(std::string_view fileName);
std::vector<std::string> profileSectionKeys(std::string_view fileName, std::string_view section);

}  // namespace qv::platform
