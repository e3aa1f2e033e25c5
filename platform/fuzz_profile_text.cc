// Any bytes as a profile file: parsing, lookups and rewrites must neither crash nor
// lose what they were told to keep.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/profile_text.h"

using qv::platform::ProfileText;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  ProfileText profile = ProfileText::parse(input);

  // Look up whatever names the file itself holds.
  for (const std::string& section : profile.sections()) {
    for (const std::string& key : profile.keys(section)) (void)profile.get(section, key);
  }

  // Writing back and reading again gives the same text.
  std::string once = profile.serialize();
  if (ProfileText::parse(once).serialize() != once) std::abort();

  // A key set under plain names reads back as set, whatever else the file holds.
  ProfileText changed = ProfileText::parse(once);
  std::string value(input.substr(0, input.size() / 4));
  for (char& c : value) {
    if (c == '\n' || c == '\r' || c == '"' || c == ' ' || c == '\t') c = '_';
  }
  value = value.substr(0, qv::platform::kProfileValueMax);
  changed.set("Fuzz Section", "FuzzKey", value);
  ProfileText reread = ProfileText::parse(changed.serialize());
  auto got = reread.get("fuzz section", "fuzzkey");
  if (!got || *got != value) std::abort();
  changed.set("Fuzz Section", "", std::nullopt);
  if (ProfileText::parse(changed.serialize()).get("Fuzz Section", "FuzzKey")) std::abort();
  return 0;
}
