/*
 * Packs the level positions and term values of a record into one byte string and unpacks it again.
 * Levels go first and terms second in both directions, through one shared helper each way, so
 * neither list needs a tag.
 */
#include "query/view_position.h"

namespace qv {
namespace {

bool putParts(const std::vector<std::string>& parts, std::string& out) {
  if (parts.size() > 0xFF) return false;
  out.push_back(static_cast<char>(parts.size()));
  for (const std::string& part : parts) {
    if (part.size() > 0xFFFF) return false;
    out.push_back(static_cast<char>(part.size() & 0xFF));
    out.push_back(static_cast<char>(part.size() >> 8));
    out += part;
  }
  return true;
}

bool takeParts(std::string_view& in, size_t expected, std::vector<std::string>& parts) {
  if (in.empty() || (expected != kAnyTermCount && static_cast<uint8_t>(in[0]) != expected)) return false;
  if (expected == kAnyTermCount) expected = static_cast<uint8_t>(in[0]);
  in.remove_prefix(1);
  for (size_t i = 0; i < expected; ++i) {
    if (in.size() < 2) return false;
    // The unsigned casts stop bytes from 0x80 up from turning negative: 2C 01 reads as 44 + 256 =
    // 300.
    const size_t length = static_cast<uint8_t>(in[0]) | (static_cast<size_t>(static_cast<uint8_t>(in[1])) << 8);
    in.remove_prefix(2);
    if (in.size() < length) return false;
    parts.emplace_back(in.substr(0, length));
    in.remove_prefix(length);
  }
  return true;
}

}  // namespace

bool encodeViewPosition(const ViewPosition& position, std::string& out) {
  out.clear();
  // One allocation for the whole position: a count byte per list, two length bytes a part.
  size_t bytes = 2;
  for (const std::string& part : position.levels) bytes += 2 + part.size();
  for (const std::string& part : position.terms) bytes += 2 + part.size();
  // One level "AB" and no terms reserve 2 + 2 + 2 = 6 bytes: 01 02 00 41 42 00.
  out.reserve(bytes);
  if (putParts(position.levels, out) && putParts(position.terms, out)) return true;
  out.clear();
  return false;
}

bool decodeViewPosition(std::string_view bytes, size_t levelCount, size_t termCount, ViewPosition& out) {
  // Decoding into a local leaves `out` untouched on failure, even when the levels were good and
  // the terms were not.
  ViewPosition decoded;
  if (!takeParts(bytes, levelCount, decoded.levels) || !takeParts(bytes, termCount, decoded.terms) ||
      !bytes.empty()) {
    return false;
  }
  out = std::move(decoded);
  return true;
}

}  // namespace qv
