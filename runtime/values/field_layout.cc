/*
 * Turns a structure's descriptor stream into a flat list of field entries and back. Decoding reads
 * the entries one after another through small readers that share one moving position, while a
 * stack of open groups supplies each entry's level and later each group's count of entries inside.
 * The encoder needs those levels and counts to work out again how many direct fields each group
 * has. Both directions must keep the same order of parts within an entry, since nothing in the
 * stream marks where a part begins. Numbers use two forms: four plain bytes in group headers,
 * compact integers for text sizes, offsets and dimensions.
 */
#include "runtime/values/field_layout.h"

#include "runtime/values/type_codes.h"

namespace qv {

namespace {

// Field sizes and offsets are 32-bit, so a field's total with all dimensions has to fit that range
// too.
constexpr uint64_t kMaxFieldBytes = UINT32_MAX;

bool readByte(std::string_view s, size_t* pos, uint8_t* out) {
  if (*pos >= s.size()) return false;
  *out = static_cast<uint8_t>(s[(*pos)++]);
  return true;
}

bool readU32(std::string_view s, size_t* pos, uint32_t* out) {
  // The first test keeps the subtraction from wrapping when the position is already past the end.
  if (*pos > s.size() || s.size() - *pos < 4) return false;
  uint32_t v = 0;
  // Lowest byte first, the order putU32 writes.
  for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(s[*pos + i])} << (8 * i);
  *pos += 4;
  *out = v;
  return true;
}

// The terminator is consumed but not stored. Without one the position stays put and the read
// fails.
bool readZeroTerminated(std::string_view s, size_t* pos, std::string* out) {
  size_t end = s.find('\0', *pos);
  if (end == std::string_view::npos) return false;
  out->assign(s.substr(*pos, end - *pos));
  *pos = end + 1;
  return true;
}

// Sizes, offsets and extents share this reader, so a negative number such as the byte 0x85 (-5)
// makes the entry malformed.
bool readNonNegative(std::string_view s, size_t* pos, uint32_t* out) {
  int64_t v = 0;
  if (!readCompactInteger(s, pos, &v) || v < 0 || v > UINT32_MAX) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

void putU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}

bool isSizedText(uint8_t type) {
  return type == TypeString || type == TypeCString || type == TypePString || type == TypeMemo;
}

// Reads one entry; false when it runs past the end or is malformed.
bool readEntry(std::string_view s, size_t* pos, FieldLayout* f) {
  if (!readByte(s, pos, &f->type) || !readByte(s, pos, &f->flags)) return false;
  // The type decides which parts follow, so an unknown code leaves no way to find the next entry.
  if (!isKnownTypeCode(f->type)) return false;
  if (f->type == TypeDecimal || f->type == TypePDecimal) {
    uint8_t size = 0;
    if (!readByte(s, pos, &size) || !readByte(s, pos, &f->places)) return false;
    f->size = size;
  } else if (isSizedText(f->type)) {
    if (!readNonNegative(s, pos, &f->size)) return false;
    // The picture flag is looked at only for these text types; on another type it takes no bytes
    // from the stream.
    if ((f->flags & FieldHasPicture) && !readZeroTerminated(s, pos, &f->picture)) return false;
  } else if (f->type == TypeGroup) {
    if (!readU32(s, pos, &f->size) || !readU32(s, pos, &f->groupEntries) ||
        !readU32(s, pos, &f->groupThird)) {
      return false;
    }
  } else if (f->type == TypeRawArea) {
    uint8_t size = 0;
    if (!readByte(s, pos, &size)) return false;
    f->size = size;
  } else {
    // Fixed types carry no size in the stream.
    f->size = typeSize(f->type);
  }
  // The label comes before the external name, although its flag bit is the higher one.
  if ((f->flags & FieldHasLabel) && !readZeroTerminated(s, pos, &f->label)) return false;
  if ((f->flags & FieldHasExternalName) && !readZeroTerminated(s, pos, &f->externalName)) {
    return false;
  }
  if ((f->flags & FieldHasOffset) && !readNonNegative(s, pos, &f->offset)) return false;
  if (f->flags & FieldHasDimensions) {
    uint8_t count = 0;
    if (!readByte(s, pos, &count)) return false;
    uint64_t total = f->size;
    for (uint8_t d = 0; d < count; ++d) {
      uint32_t extent = 0;
      // An array needs elements of some size, and at least one of them.
      if (!readNonNegative(s, pos, &extent) || extent == 0 || f->size == 0) return false;
      total *= extent;
      // Testing after each factor keeps the 64-bit product from overflowing, as both sides of the
      // multiplication are below 2^32. Four-byte elements times 0x1FFFFFFF still pass; a second
      // such extent is refused.
      if (total > kMaxFieldBytes) return false;
      f->dimensions.push_back(extent);
    }
  }
  return true;
}

}  // namespace

// Widened to 64 bits before multiplying. A 4-byte field with dimensions 2 and 2 gives 16.
uint64_t FieldLayout::totalSize() const {
  uint64_t total = size;
  for (uint32_t d : dimensions) total *= d;
  return total;
}

bool readCompactInteger(std::string_view stream, size_t* position, int64_t* value) {
  uint8_t first = 0;
  // Works on a copy, so a number cut short leaves the caller's position and value untouched.
  size_t pos = *position;
  if (!readByte(stream, &pos, &first)) return false;
  // For the bytes 21 2C one byte follows and the high part is 1, giving 1 * 256 + 0x2C = 300.
  int following = (first >> 5) & 3;
  int64_t v = first & 0x1F;
  for (int i = 0; i < following; ++i) {
    uint8_t b = 0;
    if (!readByte(stream, &pos, &b)) return false;
    v = (v << 8) | b;
  }
  *value = (first & 0x80) ? -v : v;
  *position = pos;
  return true;
}

void writeCompactInteger(std::string* out, int64_t value) {
  // Negating as unsigned also works for the lowest int64_t, which has no positive counterpart.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  if (magnitude > 0x1FFFFFFF) magnitude = 0x1FFFFFFF;  // the largest the form holds
  int following = 0;
  while (following < 3 && (magnitude >> (8 * following)) > 0x1F) ++following;
  uint8_t first = static_cast<uint8_t>((magnitude >> (8 * following)) & 0x1F);
  first |= static_cast<uint8_t>(following << 5);
  if (value < 0) first |= 0x80;
  out->push_back(static_cast<char>(first));
  for (int i = following - 1; i >= 0; --i) out->push_back(static_cast<char>(magnitude >> (8 * i)));
}

// An empty stream succeeds with no entries. Bytes after the completed structure are ignored, and a
// first entry that is not a group with fields is complete by itself.
bool decodeStructureDescriptor(std::string_view stream, std::vector<FieldLayout>* entries) {
  entries->clear();
  size_t pos = 0;
  // Open groups: (entry index, direct fields still to come).
  std::vector<std::pair<size_t, uint32_t>> open;
  while (pos < stream.size()) {
    if (!entries->empty() && open.empty()) break;  // the structure is complete
    FieldLayout field;
    if (!readEntry(stream, &pos, &field)) return false;
    // A field without a size takes its type's fixed size when a value is made from it,
    // so that is the size that must fit.
    if (field.size == 0 && field.type != TypeGroup) field.size = typeSize(field.type);
    // Every field lies inside the structure, so values made from the entries stay
    // within a buffer of the structure's size.
    if (!entries->empty() && (*entries)[0].type == TypeGroup &&
        field.offset + field.totalSize() > (*entries)[0].size) {
      // For example, 30 bytes at offset 70 would end at 100 in a structure of 80.
      return false;
    }
    field.level = static_cast<uint32_t>(open.size());
    // Counted before the entry may open a group of its own, so a nested group uses up one place in
    // its parent, whatever it holds.
    if (!open.empty()) --open.back().second;
    size_t index = entries->size();
    if (index == 0) field.offset = 0;  // the structure itself starts at its own address
    uint32_t directFields = field.type == TypeGroup ? field.groupEntries : 0;
    field.groupEntries = 0;  // filled in as the count of all entries inside
    entries->push_back(std::move(field));
    // A group without fields is never opened; its count stays 0.
    if (directFields != 0) open.emplace_back(index, directFields);
    // One entry can end several groups. When entry 5 is the last field of the group at 3, itself
    // the last field of entry 0, the group at 3 gets 6 - 1 - 3 = 2 and entry 0 gets 5.
    while (!open.empty() && open.back().second == 0) {
      (*entries)[open.back().first].groupEntries =
          static_cast<uint32_t>(entries->size() - 1 - open.back().first);
      open.pop_back();
    }
  }
  // A group still open here was promised more fields than the stream held.
  return open.empty();
}

std::string encodeStructureDescriptor(const std::vector<FieldLayout>& entries) {
  std::string out;
  for (size_t i = 0; i < entries.size(); ++i) {
    const FieldLayout& f = entries[i];
    // Flags are worked out from the contents, not from the stored flags, so a part that was
    // present but empty, or an offset of 0, is left out.
    uint8_t flags = 0;
    if (!f.externalName.empty()) flags |= FieldHasExternalName;
    if (!f.label.empty()) flags |= FieldHasLabel;
    if (!f.picture.empty() && isSizedText(f.type)) flags |= FieldHasPicture;
    if (f.offset != 0) flags |= FieldHasOffset;
    if (!f.dimensions.empty()) flags |= FieldHasDimensions;
    out.push_back(static_cast<char>(f.type));
    out.push_back(static_cast<char>(flags));
    if (f.type == TypeDecimal || f.type == TypePDecimal) {
      out.push_back(static_cast<char>(f.size));
      out.push_back(static_cast<char>(f.places));
    } else if (isSizedText(f.type)) {
      writeCompactInteger(&out, f.size);
      if (flags & FieldHasPicture) {
        out += f.picture;
        out.push_back('\0');
      }
    } else if (f.type == TypeGroup) {
      // The direct fields: entries inside at the next level.
      uint32_t direct = 0;
      // Deeper entries are passed over because their own group counts them: levels 1, 1, 1, 2, 2
      // below the structure give 3.
      for (size_t j = i + 1; j <= i + f.groupEntries && j < entries.size(); ++j) {
        if (entries[j].level == f.level + 1) ++direct;
      }
      putU32(&out, f.size);
      putU32(&out, direct);
      putU32(&out, f.groupThird);
    } else if (f.type == TypeRawArea) {
      out.push_back(static_cast<char>(f.size));
    }
    if (flags & FieldHasLabel) {
      out += f.label;
      out.push_back('\0');
    }
    if (flags & FieldHasExternalName) {
      out += f.externalName;
      out.push_back('\0');
    }
    if (flags & FieldHasOffset) writeCompactInteger(&out, f.offset);
    if (flags & FieldHasDimensions) {
      out.push_back(static_cast<char>(f.dimensions.size()));
      for (uint32_t d : f.dimensions) writeCompactInteger(&out, d);
    }
  }
  return out;
}

}  // namespace qv
