/*
 * Converts the byte form of a view's structure to a tree of levels and back, and prints the tree
 * as text. Each level is stored as its join part (absent for the top level), its projection and
 * the number of its joins, followed by those joins in the same form. Reading, writing, printing,
 * counting and listing all recurse over this shape, so readLevel() and writeLevel() must agree on
 * every byte.
 */
#include "query/view_structure.h"

namespace qv {
namespace {

// Has two uses: as a projection count it means all fields, and in place of a field number it says
// that a memo number follows.
constexpr uint16_t kAll = 0xFFFF;
// Stands where a key join has its field count, so a decoded key join has at most 254 parent
// fields.
constexpr uint8_t kConditionMark = 0xFF;

// A bounds-checked cursor. A read that fails leaves at_ where it was, and at_ never passes the
// end, which keeps the subtraction in word() from wrapping.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool byte(uint8_t& out) {
    if (at_ >= bytes_.size()) return false;
    out = bytes_[at_++];
    return true;
  }
  bool word(uint16_t& out) {
    if (bytes_.size() - at_ < 2) return false;
    // The low byte comes first: 0x34 0x12 reads as 0x1234.
    out = static_cast<uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  // Reads up to and over a zero byte; false when none comes.
  bool text(std::string& out) {
    for (size_t i = at_; i < bytes_.size(); ++i) {
      if (bytes_[i] == 0) {
        out.assign(reinterpret_cast<const char*>(bytes_.data() + at_), i - at_);
        at_ = i + 1;
        return true;
      }
    }
    return false;
  }
  bool atEnd() const { return at_ == bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

ViewStructureStatus readLevel(Reader& in, bool isJoin, int& levels, ViewLevel& level) {
  // The counter is shared by the whole tree, so the limit applies to the total number of levels
  // and thereby also bounds the recursion depth.
  if (++levels > kMaxViewLevels) return ViewStructureStatus::TooManyLevels;
  if (isJoin) {
    uint8_t count = 0;
    if (!in.byte(count)) return ViewStructureStatus::Truncated;
    if (count == kConditionMark) {
      level.conditionJoin = true;
      if (!in.text(level.condition)) return ViewStructureStatus::Unterminated;
    } else {
      for (uint8_t i = 0; i < count; ++i) {
        uint16_t field = 0;
        if (!in.word(field)) return ViewStructureStatus::Truncated;
        level.parentFields.push_back(field);
      }
    }
    uint8_t flags = 0;
    if (!in.byte(flags)) return ViewStructureStatus::Truncated;
    // Only the lowest bit is used; the others are ignored and come out as 0 when the structure is
    // encoded again.
    level.inner = (flags & 1) != 0;
  }
  uint16_t count = 0;
  if (!in.word(count)) return ViewStructureStatus::Truncated;
  level.projectAll = count == kAll;
  if (!level.projectAll) {
    for (uint16_t i = 0; i < count; ++i) {
      uint16_t number = 0;
      if (!in.word(number)) return ViewStructureStatus::Truncated;
      ViewProjection entry;
      // The bytes FF FF 05 00 make one entry, memo 5. The count covers entries, not words, so the
      // mark does not use up a turn of the loop.
      if (number == kAll) {
        entry.memo = true;
        if (!in.word(number)) return ViewStructureStatus::Truncated;
      }
      entry.number = number;
      level.projection.push_back(entry);
    }
  }
  uint8_t joins = 0;
  if (!in.byte(joins)) return ViewStructureStatus::Truncated;
  for (uint8_t i = 0; i < joins; ++i) {
    level.joins.emplace_back();
    // The reference to the new element stays valid during the call, because nothing is added to
    // this vector until the call returns.
    const ViewStructureStatus status = readLevel(in, true, levels, level.joins.back());
    if (status != ViewStructureStatus::Ok) return status;
  }
  return ViewStructureStatus::Ok;
}

void putWord(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// Writes the parts in the order readLevel() takes them. A level with all fields and no joins
// becomes FF FF 00 at the top.
void writeLevel(const ViewLevel& level, bool isJoin, std::vector<uint8_t>& out) {
  if (isJoin) {
    if (level.conditionJoin) {
      out.push_back(kConditionMark);
      out.insert(out.end(), level.condition.begin(), level.condition.end());
      out.push_back(0);
    } else {
      out.push_back(static_cast<uint8_t>(level.parentFields.size()));
      for (uint16_t field : level.parentFields) putWord(out, field);
    }
    out.push_back(level.inner ? 1 : 0);
  }
  if (level.projectAll) {
    putWord(out, kAll);
  } else {
    putWord(out, static_cast<uint16_t>(level.projection.size()));
    for (const ViewProjection& entry : level.projection) {
      if (entry.memo) putWord(out, kAll);
      putWord(out, entry.number);
    }
  }
  out.push_back(static_cast<uint8_t>(level.joins.size()));
  for (const ViewLevel& join : level.joins) writeLevel(join, true, out);
}

void line(std::string& out, int depth, const std::string& text) {
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += text;
  out += "\r\n";
}

// The projection line and the joins of `level`, written at `depth`.
void dumpBody(const ViewLevel& level, int depth, std::string& out) {
  // A level with all fields gets no PROJECT line, while an empty projection prints as "PROJECT()".
  if (!level.projectAll) {
    std::string text = "PROJECT(";
    for (size_t i = 0; i < level.projection.size(); ++i) {
      if (i > 0) text += ',';
      text += level.projection[i].memo ? "MEMO(" : "FIELD(";
      text += std::to_string(level.projection[i].number);
      text += ')';
    }
    text += ')';
    line(out, depth, text);
  }
  for (const ViewLevel& join : level.joins) {
    std::string text = "JOIN(";
    if (join.conditionJoin) {
      text += join.condition;
    } else {
      text += "KEY";
      for (uint16_t field : join.parentFields) text += ",FIELD(" + std::to_string(field) + ")";
    }
    text += ')';
    if (join.inner) text += ",INNER";
    line(out, depth, text);
    // Nested joins are written before this join's END, one step deeper.
    dumpBody(join, depth + 1, out);
    line(out, depth, "END");
  }
}

int countLevels(const ViewLevel& level) {
  int count = 1;
  for (const ViewLevel& join : level.joins) count += countLevels(join);
  return count;
}

// Lists a level before its joins, the order in which they are stored.
void collect(const ViewLevel& level, std::vector<const ViewLevel*>& out) {
  out.push_back(&level);
  for (const ViewLevel& join : level.joins) collect(join, out);
}

}  // namespace

int ViewStructure::levelCount() const { return countLevels(top); }

ViewStructureStatus decodeViewStructure(std::span<const uint8_t> bytes, ViewStructure& out) {
  out = ViewStructure{};
  Reader in(bytes);
  int levels = 0;
  // Decoding goes into a separate object, so a failure part of the way through leaves out empty
  // rather than half filled.
  ViewStructure decoded;
  ViewStructureStatus status = readLevel(in, false, levels, decoded.top);
  // A level tree that ends before the bytes do is refused: FF FF 00 is accepted, but one more byte
  // gives TrailingBytes.
  if (status == ViewStructureStatus::Ok && !in.atEnd()) status = ViewStructureStatus::TrailingBytes;
  if (status == ViewStructureStatus::Ok) out = std::move(decoded);
  return status;
}

std::vector<uint8_t> encodeViewStructure(const ViewStructure& structure) {
  std::vector<uint8_t> out;
  writeLevel(structure.top, false, out);
  return out;
}

std::string dumpViewStructure(const ViewStructure& structure) {
  std::string out;
  line(out, 0, "VIEW(FILE)");
  dumpBody(structure.top, 1, out);
  line(out, 0, "END");
  return out;
}

// The pointers lead into structure itself, so they hold only while it exists and its levels are
// not changed.
void listViewLevels(const ViewStructure& structure, std::vector<const ViewLevel*>& out) {
  out.clear();
  collect(structure.top, out);
}

}  // namespace qv
