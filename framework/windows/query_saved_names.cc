/*
 * Maps a query name to and from the form its sector item takes, and derives the key of the query's
 * entries from the sector name. Escaping "%" itself is what lets decoding undo encoding. Name
 * comparison and the key's hash share one upper-casing, so sector names that differ only in letter
 * case get the same hash.
 */
#include "framework/windows/query_saved_names.h"

#include <cstdint>

#include "platform/profile_text.h"
#include "runtime/values/locale_tables.h"

namespace qv::framework {
namespace {

constexpr std::string_view kHex = "0123456789ABCDEF";
// Room after the prefix for "_" and a row number.
constexpr size_t kRowSuffixRoom = 5;
constexpr size_t kHashDigits = 8;

bool needsEscape(unsigned char c, bool first) {
  return c < 0x20 || c == 0x7F || c == '%' || c == '[' || c == ']' || c == '=' || c == ',' || c == ';' || c == '$' ||
         c == '\\' || c == '"' || (first && c == ' ');
}

int hexValue(char c) {
  size_t at = kHex.find(c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(upperCase(static_cast<uint8_t>(c)));
  return out;
}

}  // namespace

std::string encodeQueryName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // A trailing space would be lost where the file trims its values.
    bool last = i + 1 == name.size();
    // "100%" becomes "100%25", and a leading space becomes "%20"; spaces inside a name stay as
    // they are.
    if (needsEscape(c, i == 0) || (last && c == ' ')) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string decodeQueryName(std::string_view item) {
  std::string out;
  for (size_t i = 0; i < item.size(); ++i) {
    // A "%" without two hex digits after it is kept literally, so "50%" decodes to itself.
    if (item[i] == '%' && i + 2 < item.size()) {
      int high = hexValue(item[i + 1]), low = hexValue(item[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += item[i];
  }
  return out;
}

std::string queryEntryPrefix(std::string_view sector) {
  size_t room = platform::kProfileNameMax - kRowSuffixRoom;
  if (sector.size() <= room) return std::string(sector);
  // FNV-1a over the upper-cased name: keys match without regard to case.
  uint32_t hash = 2166136261u;
  for (char c : upper(sector)) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  // The cut start, "~" and eight hex digits add up to exactly `room`, so "_" and a row number of
  // up to four digits still fit the key. The start keeps the letter case of the sector; only the
  // hash is taken from the upper-cased name.
  std::string out(sector.substr(0, room - kHashDigits - 1));
  out += '~';
  for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(hash >> shift) & 15];
  return out;
}

bool sameQueryName(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

}  // namespace qv::framework
