/*
 * Builds table declarations in two steps and prints them as text. Texts, fields, keys and memos
 * are first collected in growing containers; finish then runs once, puts the record entry in front
 * and sets the pointers and counts of the public file structure. declarationFromLayout drives
 * those steps for a stored table, and declarationText formats a finished declaration. Nothing may
 * be added after finish, since growth could move the arrays that file points to.
 */
#include "tools/qvn/qvn_declaration.h"

#include <algorithm>
#include <cstring>

#include "store/field_text.h"
#include "store/trace.h"

namespace qv::qvn {

const char* TableDeclaration::keep(std::string_view text) {
  // A deque leaves existing elements in place when it grows at the end, so pointers handed out
  // earlier stay valid; in a vector they could dangle.
  texts_.emplace_back(text);
  return texts_.back().c_str();
}

void TableDeclaration::addKey(store::KeyDeclaration key, std::vector<int32_t> components) {
  components_.push_back(std::move(components));
  keys_.push_back(key);
}

void TableDeclaration::finish(const std::string& label, uint32_t recordLength) {
  store::FieldDeclaration record;
  record.label = keep(label + ":RECORD");
  record.typeCode = store::TypeGroup;
  record.size = recordLength;
  record.level = 0;
  // The count is taken before the insertion and so leaves out the record itself, while
  // file.fieldCount below is taken after it: three fields give 3 here and 4 there.
  record.groupFieldCount = uint16_t(fields_.size());
  fields_.insert(fields_.begin(), record);
  for (size_t k = 0; k < keys_.size(); ++k) {
    keys_[k].componentCount = uint8_t(components_[k].size());
    keys_[k].components = components_[k].empty() ? nullptr : components_[k].data();
    keys_[k].file = &file;
  }
  buffer_.assign(recordLength == 0 ? 1 : recordLength, 0);
  file.label = keep(label);
  file.driverName = "QUORVANE";
  file.keyCount = uint8_t(keys_.size());
  file.memoCount = uint8_t(memos_.size());
  file.recordLength = recordLength;
  file.fields = fields_.data();
  file.fieldCount = uint16_t(fields_.size());
  file.keys = keys_.empty() ? nullptr : keys_.data();
  file.memos = memos_.empty() ? nullptr : memos_.data();
  file.recordBuffer = buffer_.data();
}

namespace {

bool isString(uint8_t type) {
  return type == store::TypeString || type == store::TypeCString || type == store::TypePString;
}

// The width a picture "@sN" gives, 0 for any other picture.
uint32_t pictureWidth(std::string_view picture) {
  if (picture.size() < 2 || (picture[0] != 's' && picture[0] != 'S')) return 0;
  uint32_t n = 0;
  for (char c : picture.substr(1)) {
    // The caller passes the picture without its "@", so "s20" gives 20. The bound is tested before
    // the multiplication, which keeps n well within 32 bits.
    if (c < '0' || c > '9' || n > 100000) return 0;
    n = n * 10 + uint32_t(c - '0');
  }
  return n;
}

}  // namespace

std::unique_ptr<TableDeclaration> declarationFromLayout(const quorvane::TableLayout& layout, const std::string& label,
                                                         bool oem) {
  auto d = std::make_unique<TableDeclaration>();
  // Open groups: index in layout.fields, end offset, where the next member
  // laid out in sequence would start.
  struct Open {
    size_t index;
    uint32_t end;
    uint32_t next;
  };
  std::vector<Open> groups;
  std::vector<uint16_t> members(layout.fields.size(), 0);
  for (size_t i = 0; i < layout.fields.size(); ++i) {
    const quorvane::LayoutField& f = layout.fields[i];
    // A field past a group's end, or an overlay after the group was filled,
    // follows the group rather than belonging to it.
    while (!groups.empty() &&
           (f.offset >= groups.back().end || (f.overlay != 0 && groups.back().next >= groups.back().end))) {
      groups.pop_back();
    }
    if (f.overlay == 0) {
      // A new group's bytes are left to its members, and overlays reuse bytes already counted.
      // With a group at 4 of size 6, members of 2 and 4 bytes move next to 6 and then 10, its end,
      // so a later overlay at 4 closes the group.
      for (Open& g : groups) g.next = std::max(g.next, uint32_t(f.offset) + (f.type == store::TypeGroup ? 0u : f.size));
    }
    for (const Open& g : groups) ++members[g.index];
    store::FieldDeclaration field;
    field.label = d->keep(f.name);
    field.typeCode = f.type;
    field.offset = f.offset;
    const uint32_t elements = f.elements == 0 ? 1 : f.elements;
    // The layout holds the total size: 12 bytes with 3 elements become a field of 4 bytes with one
    // extent of 3.
    field.size = f.type == store::TypeGroup ? f.size : f.size / elements;
    if (elements > 1) {
      field.dimensionCount = 1;
      field.extents[0] = elements;
    }
    field.places = f.places;
    // parseDeclarationText derives a string's size from its @sN picture, so a picture with another
    // width is dropped.
    if (isString(f.type) && !f.picture.empty() && pictureWidth(f.picture) == field.size) {
      field.picture = d->keep("@" + f.picture);
    }
    field.level = uint8_t(1 + groups.size());
    d->addField(field);
    if (f.type == store::TypeGroup && f.size > 0) groups.push_back({i, uint32_t(f.offset) + f.size, f.offset});
  }
  for (const quorvane::LayoutKey& k : layout.keys) {
    store::KeyDeclaration key;
    if (k.name) key.name = store::declaredText(d->keep(*k.name));
    key.label = store::declaredText(d->keep(k.label));
    key.flags = k.flags & 0x1F;
    if (k.flags & (0x20 | 0x40)) key.flags |= store::KeyIndex;
    std::vector<int32_t> components;
    // The sign carries the direction, and the 1 added leaves index 0 to the record that finish
    // puts in front: field 0 descending becomes -1.
    for (const auto& c : k.components) components.push_back(c.descending ? -int32_t(c.field + 1) : int32_t(c.field + 1));
    d->addKey(key, std::move(components));
  }
  for (const quorvane::LayoutMemo& m : layout.memos) {
    store::MemoDeclaration memo;
    if (m.name) memo.name = store::declaredText(d->keep(*m.name));
    memo.label = store::declaredText(d->keep(m.label));
    memo.flags = uint8_t(m.flags & (store::MemoBinary | store::MemoBlob));
    memo.size = m.size;
    d->addMemo(memo);
  }
  // This has to precede finish, which shifts the fields by one entry.
  for (size_t i = 0; i < members.size(); ++i) d->field(i).groupFieldCount = members[i];
  d->file.attributes = store::AttributeCreate | (oem ? store::AttributeOem : 0);
  d->finish(label, layout.recordLength);
  return d;
}

std::string declarationText(const TableDeclaration& declaration) {
  std::string text = store::formatDeclaration(declaration.file, "QUORVANE", "", false);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\r') out.push_back(c);
  }
  if (declaration.oem()) out.insert(out.find('\n'), ",OEM");
  // The text form ends with an empty line; the tool's output does not.
  while (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
  return out;
}

}  // namespace qv::qvn
