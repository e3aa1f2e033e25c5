#pragma once
// Test helpers: keep the process's locale tables as a test found them, and spell
// Windows-1250 texts in UTF-8 source.

#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "runtime/values/locale_tables.h"

namespace qv::testing {

// Restores the locale tables in effect when it was made.
class LocaleGuard {
 public:
  LocaleGuard() : saved_(localeTables()) {}
  ~LocaleGuard() { setLocaleTables(saved_); }
  LocaleGuard(const LocaleGuard&) = delete;
  LocaleGuard& operator=(const LocaleGuard&) = delete;

 private:
  LocaleTables saved_;
};

// UTF-8 -> Windows-1250 bytes.
inline std::string cp1250(std::string_view utf8) {
  std::string out;
  platform::CodePage::get(1250)->fromUtf8(utf8, &out);
  return out;
}

}  // namespace qv::testing
