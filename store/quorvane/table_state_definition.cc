/*
 * Builds a table layout from a file declaration, writes it as a byte stream, reads it back, and
 * compares a stored layout with a declared one. Fields are numbered from 0 without the group that
 * encloses the record, so declared field 1 is layout field 0. The stream has no tags:
 * encodeTableLayout and decodeTableLayout must handle the same members in the same order and
 * width, including the extra ones of decimal and string fields.
 */
#include "store/quorvane/table_state_definition.h"

#include <cstring>

#include "store/declared_text.h"
#include "store/error_state.h"
#include "store/field_text.h"
#include "store/quorvane/key_descriptor.h"

namespace qv::quorvane {
namespace {

using store::FieldDeclaration;

constexpr uint8_t kTypeArray = 24;

// The types a field may have outside an overlay. Type 11 is not among them, so it passes only as
// an overlay, where isDecimal still has its places and size recorded.
bool storedType(uint8_t type) {
  switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10:
    case 18: case 19: case 20: case 21: case 22: case 27: case kTypeArray:
      return true;
    default:
      return false;
  }
}

bool isString(uint8_t type) { return type == 18 || type == 19 || type == 20; }
bool isDecimal(uint8_t type) { return type == 10 || type == 11; }

// The product of the extents: 3 by 4 gives 12. A field without dimensions has one element, and an
// extent of 0 counts as 1 so that it cannot turn the product into 0.
uint32_t elementCount(const FieldDeclaration& f) {
  uint32_t n = 1;
  for (int d = 0; d < f.dimensionCount && d < store::kMaxDimensions; ++d) n *= f.extents[d] ? f.extents[d] : 1;
  return n;
}

// The label stands in for a missing or empty name; with neither the name is empty.
std::string fieldName(const FieldDeclaration& f) {
  if (f.name != nullptr && *f.name != 0) return f.name;
  return f.label != nullptr ? f.label : "";
}

class Writer {
 public:
  void u8(uint8_t v) { out.push_back(v); }
  void u16(uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  }
  // A text ends with a zero byte, so "AB" is 41h 42h 00h. An empty one takes a second zero, which
  // tells it from the absent text of optionalText.
  void text(const std::string& t) {
    if (t.empty()) {
      u8(0);
      u8(0);
      return;
    }
    out.insert(out.end(), t.begin(), t.end());
    u8(0);
  }
  void optionalText(const std::optional<std::string>& t) {
    if (!t) {
      u8(0);
      u8(1);
      return;
    }
    text(*t);
  }
  Bytes out;
};

// Reading past the end of the stream yields zero bytes, as reading past the
// last stored chunk does; a text read there is empty.
class Reader {
 public:
  explicit Reader(ByteView in) : in_(in) {}
  uint8_t u8() { return pos_ < in_.size() ? in_[pos_++] : 0; }
  uint16_t u16() {
    // Read in a statement of its own, because the order in which the operands of | are evaluated
    // is not fixed and the bytes could be swapped.
    const uint8_t lo = u8();
    return uint16_t(lo | (u8() << 8));
  }
  // 00h 00h is an empty text, 00h 01h an absent one.
  std::optional<std::string> optionalText() {
    uint8_t c = u8();
    if (c == 0) {
      if (u8() == 1) return std::nullopt;
      return std::string();
    }
    std::string s;
    // Ends at the end of the stream too, since u8 gives 0 there.
    while (c != 0) {
      s.push_back(char(c));
      c = u8();
    }
    return s;
  }
  std::string text() { return optionalText().value_or(std::string()); }

 private:
  ByteView in_;
  size_t pos_ = 0;
};

}  // namespace

// Returns 0 or a file-layer error. `out` is filled as the walk goes on, so after an error it holds
// only part of the layout.
int32_t layoutOfDeclaration(const store::FileDeclaration& file, TableLayout* out) {
  *out = TableLayout();
  // Checked before the length is narrowed to 16 bits below.
  if (file.recordLength > kMaxDeclaredRecordLength) return store::ErrInvalidRecordDeclaration;
  if (file.fields == nullptr || file.fieldCount == 0 || file.fields[0].typeCode != store::TypeGroup) {
    return store::ErrInvalidFieldType;
  }
  out->recordLength = uint16_t(file.recordLength);
  // Open groups: (level, end offset, overlay) of each group the walk is inside.
  struct Open {
    int level;
    bool overlay;
  };
  std::vector<Open> groups;
  const FieldDeclaration* previous = nullptr;
  for (uint16_t i = 1; i < file.fieldCount; ++i) {
    const FieldDeclaration& f = file.fields[i];
    while (!groups.empty() && groups.back().level >= f.level) groups.pop_back();
    if (f.level > kMaxGroupDepth) return store::ErrInvalidFieldType;
    bool overlay = !groups.empty() && groups.back().overlay;
    // A field that starts no later than the one before it, and is not nested in it, lies over
    // earlier data: of three fields of one level at offsets 0, 4 and 4, the third is an overlay.
    // The first member of a group also shares the group's offset, but its level is deeper, so the
    // level test leaves it out. Members of an overlay group inherit the mark through `groups`.
    if (previous != nullptr && f.offset <= previous->offset && previous->level >= f.level) overlay = true;
    if (!storedType(f.typeCode) && !overlay) return store::ErrUnsupportedDataType;
    LayoutField s;
    s.type = f.typeCode;
    s.offset = uint16_t(f.offset);
    s.name = fieldName(f);
    s.elements = uint16_t(elementCount(f));
    // An array counts with all its elements, so 3 elements of 4 bytes give 12; a group keeps its
    // declared size.
    s.size = uint16_t(f.size * (f.typeCode == store::TypeGroup ? 1 : elementCount(f)));
    s.overlay = overlay ? 1 : 0;
    s.index = uint16_t(i - 1);
    if (isDecimal(f.typeCode)) {
      s.places = f.places;
      s.elementSize = uint8_t(f.size);
    }
    if (isString(f.typeCode)) {
      s.stringLength = uint16_t(f.size);
      // A leading @ is not stored: "@N8" becomes "N8".
      if (f.picture != nullptr) s.picture = f.picture[0] == '@' ? f.picture + 1 : f.picture;
    }
    out->fields.push_back(std::move(s));
    if (f.typeCode == store::TypeGroup) groups.push_back({f.level, overlay});
    previous = &f;
  }
  for (uint8_t m = 0; m < file.memoCount; ++m) {
    const store::MemoDeclaration& d = file.memos[m];
    LayoutMemo memo;
    memo.name = store::textOf(d.name);
    memo.label = store::textOrEmpty(d.label);
    const bool blob = (d.flags & store::MemoBlob) != 0;
    if (!blob && d.size > kMaxMemoSize) return store::ErrInvalidRecordDeclaration;
    memo.size = blob ? 0 : uint16_t(d.size);
    memo.flags = uint16_t(d.flags & (store::MemoBinary | store::MemoBlob));
    // A single BLOB is enough to make the whole layout version 2.
    if (blob) out->version = 2;
    out->memos.push_back(std::move(memo));
  }
  if (file.keyCount > kMaxKeys) return store::ErrInvalidRecordDeclaration;
  for (uint8_t k = 0; k < file.keyCount; ++k) {
    const store::KeyDeclaration& d = file.keys[k];
    LayoutKey key;
    key.name = store::textOf(d.name);
    key.label = store::textOrEmpty(d.label);
    key.flags = uint8_t(d.flags & 0x1F);
    if (d.flags & store::KeyIndex) key.flags |= kKeyIndex;
    if (store::isDynamicIndex(d)) key.flags |= kKeyDynamic;
    for (uint8_t c = 0; c < d.componentCount; ++c) {
      // The sign gives the direction and the value counts declared fields, where 0 is the
      // enclosing group and therefore refused: -3 becomes layout field 2, descending.
      const int32_t n = d.components[c];
      const int32_t field = n < 0 ? -n : n;
      if (field < 1 || field >= file.fieldCount) return store::ErrInvalidFieldType;
      if (file.fields[field].dimensionCount > 0) return store::ErrInvalidFieldType;
      key.components.push_back({uint16_t(field - 1), n < 0});
    }
    out->keys.push_back(std::move(key));
  }
  return 0;
}

Bytes encodeTableLayout(const TableLayout& d) {
  Writer w;
  w.u16(d.version);
  w.u16(d.recordLength);
  w.u16(uint16_t(d.fields.size()));
  w.u16(uint16_t(d.memos.size()));
  w.u16(uint16_t(d.keys.size()));
  for (const LayoutField& f : d.fields) {
    w.u8(f.type);
    w.u16(f.offset);
    w.text(f.name);
    w.u16(f.elements);
    w.u16(f.size);
    w.u16(f.overlay);
    w.u16(f.index);
    if (isDecimal(f.type)) {
      w.u8(f.places);
      w.u8(f.elementSize);
    }
    if (isString(f.type)) {
      w.u16(f.stringLength);
      w.text(f.picture);
    }
  }
  for (const LayoutMemo& m : d.memos) {
    w.optionalText(m.name);
    w.text(m.label);
    w.u16(m.size);
    w.u16(m.flags);
  }
  for (const LayoutKey& k : d.keys) {
    w.optionalText(k.name);
    w.text(k.label);
    w.u8(k.flags);
    w.u16(uint16_t(k.components.size()));
    for (const LayoutKey::Component& c : k.components) {
      w.u16(c.field);
      w.u16(c.descending ? 1 : 0);
    }
  }
  // The move is spelled out because a returned member of a local object would otherwise be copied.
  return std::move(w.out);
}

// Gives false, with `out` partly filled, when a value would lead outside the record or the field
// list: a field of 4 bytes at offset 98 ends at 102 and is refused in a record of 100.
bool decodeTableLayout(ByteView stream, TableLayout* out) {
  *out = TableLayout();
  Reader r(stream);
  out->version = r.u16();
  out->recordLength = r.u16();
  // The parts of one declaration are initialised from left to right, so the counts are read in the
  // order they were written.
  const uint16_t fields = r.u16(), memos = r.u16(), keys = r.u16();
  for (uint16_t i = 0; i < fields; ++i) {
    LayoutField f;
    f.type = r.u8();
    f.offset = r.u16();
    f.name = r.text();
    f.elements = r.u16();
    f.size = r.u16();
    f.overlay = r.u16();
    f.index = r.u16();
    if (isDecimal(f.type)) {
      f.places = r.u8();
      f.elementSize = r.u8();
    }
    if (isString(f.type)) {
      f.stringLength = r.u16();
      f.picture = r.text();
    }
    // Rows are read and keys encoded through these offsets: none may leave the record.
    if (uint32_t(f.offset) + f.size > out->recordLength) return false;
    out->fields.push_back(std::move(f));
  }
  for (uint16_t i = 0; i < memos; ++i) {
    LayoutMemo m;
    m.name = r.optionalText();
    m.label = r.text();
    m.size = r.u16();
    m.flags = r.u16();
    out->memos.push_back(std::move(m));
  }
  for (uint16_t i = 0; i < keys; ++i) {
    LayoutKey k;
    k.name = r.optionalText();
    k.label = r.text();
    k.flags = r.u8();
    // A declaration holds at most 255 components in a key; more is damage, and a count read
    // from a stream that ends soon after would make that many components of zeros.
    const uint16_t count = r.u16();
    if (count > kMaxKeyComponents) return false;
    for (uint16_t c = 0; c < count; ++c) {
      const uint16_t field = r.u16();
      const uint16_t direction = r.u16();
      // Possible only because the fields come before the keys in the stream.
      if (field >= out->fields.size()) return false;
      k.components.push_back({field, direction != 0});
    }
    out->keys.push_back(std::move(k));
  }
  return true;
}

// Compares what decides how the bytes of rows and keys are laid out, position by position. Names,
// labels, pictures, decimal places and the version are not compared, so a declaration with renamed
// fields still agrees.
bool layoutsAgree(const TableLayout& stored, const TableLayout& declared) {
  if (stored.recordLength != declared.recordLength || stored.fields.size() != declared.fields.size() ||
      stored.memos.size() != declared.memos.size() || stored.keys.size() != declared.keys.size()) {
    return false;
  }
  for (size_t i = 0; i < stored.fields.size(); ++i) {
    const LayoutField& a = stored.fields[i];
    const LayoutField& b = declared.fields[i];
    if (a.type != b.type || a.offset != b.offset || a.elements != b.elements || a.size != b.size ||
        a.overlay != b.overlay || a.index != b.index) {
      return false;
    }
  }
  for (size_t i = 0; i < stored.memos.size(); ++i) {
    const LayoutMemo& a = stored.memos[i];
    const LayoutMemo& b = declared.memos[i];
    if (a.blob() != b.blob()) return false;
    // Only a MEMO has a declared size; for a BLOB the kind alone has to match.
    if (!a.blob() && a.size != b.size) return false;
  }
  for (size_t i = 0; i < stored.keys.size(); ++i) {
    const LayoutKey& a = stored.keys[i];
    const LayoutKey& b = declared.keys[i];
    // Layouts that differ only in which key is marked primary still agree.
    if ((a.flags & ~kKeyPrimary) != (b.flags & ~kKeyPrimary) || a.components.size() != b.components.size()) {
      return false;
    }
    for (size_t c = 0; c < a.components.size(); ++c) {
      if (a.components[c].field != b.components[c].field ||
          a.components[c].descending != b.components[c].descending) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace qv::quorvane
