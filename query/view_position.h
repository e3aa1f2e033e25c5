#pragma once
// The position string of a view's composite record: the position of each level's file, in
// depth-first order, and for a sorted view the order-term values. Only the same view reads it.
//
// Layout: a byte with the level count, then per level a 16-bit length (low byte first) and that
// many bytes; then a byte with the term count and per term a 16-bit length and its bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct ViewPosition {
  std::vector<std::string> levels;  // empty string: the level delivered no record (outer join)
  std::vector<std::string> terms;
  bool operator==(const ViewPosition&) const = default;
};

// The counted byte string; false when a part is longer than 65535 bytes or there are more than
// 255 parts of a kind.
bool encodeViewPosition(const ViewPosition& position, std::string& out);

inline constexpr size_t kAnyTermCount = static_cast<size_t>(-1);

// Reads a position handed back by a program. Every length is checked against the bytes given,
// the counts against the view's levels and terms (kAnyTermCount: any number of terms), and
// nothing may follow; false otherwise.
bool decodeViewPosition(std::string_view bytes, size_t levelCount, size_t termCount, ViewPosition& out);

}  // namespace qv
