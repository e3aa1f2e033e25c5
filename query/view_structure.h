#pragma once
// The encoded shape of a view: which fields each level projects and how its joined files attach.
//
// The byte form holds one block per level, nested depth-first. A join block starts with its join
// description (0xFF and a zero-terminated condition text, or a component count n and n 16-bit
// parent field numbers), then a flags byte (bit 0: inner). Every block then has its projection
// (a 16-bit count, 0xFFFF for all fields and memos, else entries of a 16-bit field number or 0xFFFF
// and a 16-bit memo number) and a byte counting the joins that follow. 16-bit numbers are stored
// low byte first.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv {

inline constexpr int kMaxViewLevels = 20;

enum class ViewStructureStatus {
  Ok,
  Truncated,       // the bytes end inside a block
  TrailingBytes,   // bytes follow the top level's block
  TooManyLevels,   // more than kMaxViewLevels levels
  Unterminated,    // a join condition has no terminating zero byte
};

// One projected entry: a field number or a memo number.
struct ViewProjection {
  bool memo = false;
  uint16_t number = 0;
  bool operator==(const ViewProjection&) const = default;
};

// One level of a view, with its joins in declaration order.
struct ViewLevel {
  // Join description; unused at the top level.
  bool conditionJoin = false;
  std::string condition;               // condition join: the expression text
  std::vector<uint16_t> parentFields;  // key join: parent field per joined key component
  bool inner = false;

  bool projectAll = true;
  std::vector<ViewProjection> projection;

  std::vector<ViewLevel> joins;

  bool operator==(const ViewLevel&) const = default;
};

struct ViewStructure {
  ViewLevel top;

  // Number of levels, the top level and every join at any depth.
  int levelCount() const;
};

// Decodes `bytes` into `out`. On a status other than Ok, `out` is left empty.
ViewStructureStatus decodeViewStructure(std::span<const uint8_t> bytes, ViewStructure& out);

// The byte form of `structure`; decoding it gives `structure` back.
std::vector<uint8_t> encodeViewStructure(const ViewStructure& structure);

// The text form written to the view trace: CR LF ended lines, two spaces per nesting level.
std::string dumpViewStructure(const ViewStructure& structure);

// Visits the levels depth-first (the order of the view's file list): the top level first, then
// each join followed by its own joins.
void listViewLevels(const ViewStructure& structure, std::vector<const ViewLevel*>& out);

}  // namespace qv
