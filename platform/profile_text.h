#pragma once
// The text of one profile (INI) file, read and changed in memory.
//
// "[section]" lines open sections; "key=value" lines inside them are entries; every
// other line (comments, blank or malformed lines, entries before the first section)
// is kept as it is and otherwise ignored. Names match without regard to case (the ANSI
// code page's letter case); spaces around names and values do not count; a value in
// one pair of double quotes loses them on read. Where a name appears twice, the first
// one counts. Line ends may be LF or CR LF; the text is written back with LF.
//
// Like the runtime's profile functions always did, section and key names are cut to
// kProfileNameMax characters and a value is read up to kProfileValueMax characters.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

inline constexpr size_t kProfileNameMax = 63;
inline constexpr size_t kProfileValueMax = 1023;

class ProfileText {
 public:
  static ProfileText parse(std::string_view content);
  std::string serialize() const;

  std::optional<std::string> get(std::string_view section, std::string_view key) const;
  // Sets a key (the section is added at the end when missing, the key after the last
  // entry of its section). value nullopt deletes the key; key empty and value nullopt
  // deletes the whole section. Line breaks in names and values become spaces.
  void set(std::string_view section, std::string_view key, std::optional<std::string_view> value);

  std::vector<std::string> sections() const;
  std::vector<std::string> keys(std::string_view section) const;

 private:
  struct Line {
    enum Kind { kOther, kSection, kEntry } kind = kOther;
    std::string text;  // as in the file, without the line end
    std::string_view name() const;
    std::string_view value() const;
  };
  static Line classify(std::string text);
  long findSection(std::string_view section) const;
  size_t sectionEnd(size_t header) const;

  std::vector<Line> lines_;
};

}  // namespace qv::platform
