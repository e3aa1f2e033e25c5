#pragma once
// The "WINDOWS" collation: code-page texts ordered as the configured locale orders them.
//
// Backed by an ICU collator for the locale (default Polish, "pl"), so "ą" sorts between
// "a" and "b" and "ł" between "l" and "m". Texts are bytes of a code page (codepage.h).
//
// Thread rule: a Collation is immutable after create() and may be shared by threads.
// setCollationLocale belongs to start-up.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace qv::platform {

class Collation {
 public:
  // A collator for an ICU locale name ("pl", "en_US", ...). Null (with *error set to
  // kInvalidParameter) when ICU cannot open one.
  static std::unique_ptr<Collation> create(const std::string& locale, OsError* error = nullptr);
  ~Collation();
  Collation(const Collation&) = delete;
  Collation& operator=(const Collation&) = delete;

  const std::string& locale() const { return locale_; }

  // <0, 0, >0 as a sorts before, with, after b. Both texts are in the code page given.
  int compare(std::string_view a, std::string_view b, int codePage) const;
  // The same for UTF-8 texts.
  int compareUtf8(std::string_view a, std::string_view b) const;

  // Byte weights for the code page: the codes first..last, ordered by this collation
  // (ties by code), receive the ascending set of their own codes as weights; every
  // other code keeps its own code. The result is a permutation of 0..255.
  std::array<uint8_t, 256> byteWeights(int codePage, uint8_t first = 2, uint8_t last = 254) const;

 private:
  struct Impl;
  Collation(std::string locale, std::unique_ptr<Impl> impl);
  std::string locale_;
  std::unique_ptr<Impl> impl_;
};

// The process's locale for the "WINDOWS" collation (default "pl"; $QV_COLLATION_LOCALE
// overrides it at first use). Start-up only.
const std::string& collationLocale();
bool setCollationLocale(const std::string& locale);

// The collation of the configured locale, created at first use. Never null: falls back
// to ICU's root collation when the locale cannot be opened.
const Collation& windowsCollation();

}  // namespace qv::platform
