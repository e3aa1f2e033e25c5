/*
 * Narrows a key read to the part the filter can accept. Comparisons and prefix tests on the key's
 * first component become bounds; writeStart() puts the tightest bound on the starting side into
 * the record buffer, and beyond() tells from the record in the buffer when the other side has been
 * passed. Both work on the same field value laid over that buffer. Text is compared by collation
 * weight after folding, as the key orders it. A condition that cannot be turned into a bound is
 * left out, which only makes the range wider.
 */
#include "query/view_key_range.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "query/expression_builtins.h"
#include "query/view_prefix.h"
#include "runtime/values/locale_tables.h"
#include "runtime/values/type_codes.h"
#include "runtime/values/value_factory.h"

namespace qv {
namespace {

bool isNumberType(uint8_t type) {
  switch (type) {
    case TypeByte:
    case TypeShort:
    case TypeUShort:
    case TypeLong:
    case TypeULong:
    case TypeSReal:
    case TypeReal:
    case TypeDecimal:
    case TypePDecimal:
    case TypeBFloat4:
    case TypeBFloat8:
      return true;
    default:
      return false;
  }
}

// The character a case-insensitive key stores for `c`.
uint8_t fold(const LocaleTables& tables, uint8_t c, bool noCase) { return noCase ? tables.toLower(c) : c; }

// Turns a comparison round when its constant stands on the left: 5 < F is the same test as F > 5.
// Equality reads the same both ways.
int mirror(int op) {
  switch (op) {
    case OpLess: return OpGreater;
    case OpGreater: return OpLess;
    case OpLessEqual: return OpGreaterEqual;
    case OpGreaterEqual: return OpLessEqual;
    default: return op;
  }
}

}  // namespace

// Fails when two lower-case characters share one upper-case form. If both a and á become A, á
// comes back as a, so texts equal under UPPER could have different keys.
bool upperCaseFoldsBack() {
  const LocaleTables& tables = localeTables();
  for (int a = 0; a < 256; ++a) {
    const uint8_t c = static_cast<uint8_t>(a);
    if (tables.toLower(tables.toUpper(c)) != tables.toLower(c)) return false;
  }
  return true;
}

bool caseFoldKeepsOrder() {
  // Asked by every plan over a case-insensitive key: the answer is kept for the tables it was
  // found for (a set of tables, once published, never changes).
  thread_local const LocaleTables* answered = nullptr;
  thread_local bool keeps = true;
  const LocaleTables& tables = localeTables();
  if (answered == &tables) return keeps;
  // No pair may change sides: grouped by weight, every folded weight of a lighter group must
  // stay at or below every folded weight of a heavier one.
  int lowest[256], highest[256];
  // 256 and -1 mark a weight no character has. If weights equal ASCII codes, Z (90) folds to 122,
  // and the next group, [ at 91, folds to 91; 122 is above 91, so folding breaks the order.
  for (int w = 0; w < 256; ++w) lowest[w] = 256, highest[w] = -1;
  for (int c = 0; c < 256; ++c) {
    const int w = tables.weight(static_cast<uint8_t>(c));
    const int folded = tables.weight(tables.toLower(static_cast<uint8_t>(c)));
    lowest[w] = std::min(lowest[w], folded);
    highest[w] = std::max(highest[w], folded);
  }
  keeps = true;
  int lighter = -1;  // the highest folded weight of the groups below
  for (int w = 0; w < 256 && keeps; ++w) {
    if (highest[w] < 0) continue;
    if (lighter > lowest[w]) keeps = false;
    lighter = std::max(lighter, highest[w]);
  }
  answered = &tables;
  return keeps;
}

std::unique_ptr<ValueRef> storedFieldValue(store::FileDeclaration& file, int number) {
  if (file.fields == nullptr || file.recordBuffer == nullptr || number < 1 || number >= file.fieldCount) return nullptr;
  const store::FieldDeclaration& field = file.fields[number];
  // The offset is tested first so that the subtraction cannot wrap. In a record of 40 bytes a
  // field at 36 may have 4 bytes, while one of 8 is refused.
  if (field.offset >= file.recordLength || field.size > file.recordLength - field.offset) return nullptr;
  return makeValueRef(file.recordBuffer + field.offset, field.typeCode, field.size, field.places);
}

// Sets one component to the value that comes first, or last, in key order. For component -3 with
// `first` true that is the highest value of field 3, since a negative number means descending.
// Unusable components are left unchanged.
void fillKeyComponent(store::FileDeclaration& file, const store::KeyDeclaration& key, int component, bool first) {
  if (component < 0 || component >= key.componentCount || key.components == nullptr) return;
  const int number = std::abs(key.components[component]);
  std::unique_ptr<ValueRef> value = storedFieldValue(file, number);
  if (!value) return;
  // The lowest value in the key's order is the highest value of a descending component.
  const bool lowest = first == (key.components[component] > 0);
  if (file.fields[number].typeCode != TypeString) {
    value->clear(lowest ? -1 : 1);
    return;
  }
  const LocaleTables& tables = localeTables();
  const bool noCase = (key.flags & store::KeyNoCase) != 0;
  uint8_t fill = 0;
  // Looks for the character with the extreme weight after folding, as the key would store it; on a
  // tie the lower code stays.
  for (int c = 1; c < 256; ++c) {
    const int w = tables.weight(fold(tables, static_cast<uint8_t>(c), noCase));
    const int best = tables.weight(fold(tables, fill, noCase));
    if (lowest ? w < best : w > best) fill = static_cast<uint8_t>(c);
  }
  std::memset(value->address(), fill, value->size());
}

// Null means that the key cannot be narrowed. Conditions all have to hold together, so one usable
// bound is enough and the others may be ignored. Only the first component is considered, and it
// must be a single text or number field, not an array.
std::unique_ptr<KeyRange> KeyRange::build(store::FileDeclaration& file, store::KeyDeclaration& key,
                                          const std::vector<const ExpressionTree*>& conditions) {
  if (key.componentCount == 0 || key.components == nullptr || file.fields == nullptr) return nullptr;
  const int number = std::abs(key.components[0]);
  if (number < 1 || number >= file.fieldCount) return nullptr;
  const store::FieldDeclaration& declared = file.fields[number];
  if (declared.dimensionCount != 0) return nullptr;
  const bool text = declared.typeCode == TypeString;
  if (!text && !isNumberType(declared.typeCode)) return nullptr;
  // Text keys are ordered by the weights of the characters the key stores; the view can only
  // follow that order without digraphs and in the ANSI code page.
  if (text && (localeTables().digraphCount != 0 || (file.attributes & store::AttributeOem) != 0)) return nullptr;

  std::unique_ptr<KeyRange> range(new KeyRange);
  range->field_ = storedFieldValue(file, number);
  if (!range->field_) return nullptr;
  range->size_ = declared.size;
  range->text_ = text;
  range->noCase_ = (key.flags & store::KeyNoCase) != 0;
  // A case-sensitive key folds nothing, so its order holds by itself; upperFoldsBack_ stays false
  // for it, which rules out UPPER(field) tests.
  range->foldKeepsOrder_ = !range->noCase_ || caseFoldKeepsOrder();
  range->upperFoldsBack_ = range->noCase_ && upperCaseFoldsBack();
  bool any = false;
  for (const ExpressionTree* condition : conditions) {
    if (condition != nullptr && condition->root() != nullptr && range->addCondition(*condition->root())) any = true;
  }
  if (!any) return nullptr;
  return range;
}

bool KeyRange::addCondition(const ExpressionNode& node) {
  const uint8_t* address = field_->address();
  // The field is recognised by its place in the buffer and its size, so another field that
  // overlays the same address with a different size is not mistaken for it.
  auto isField = [&](const ExpressionNode* n) {
    return n != nullptr && n->kind == NodeKind::Variable && n->variable && n->variable->address() == address &&
           n->variable->size() == size_;
  };
  if (text_) {
    std::string prefix;
    const ExpressionNode* tested = prefixTest(node, prefix, [&](const ExpressionNode& n) { return isField(&n); });
    if (tested != nullptr) {
      if (prefix.empty() || prefix.size() > size_) return false;
      bounds_.push_back(Bound{Kind::Prefix, true, prefix, 0});
      return true;
    }
  }
  if (node.kind != NodeKind::Binary || !isComparison(node.op) || node.op == OpNotEqual || node.children.size() != 2) {
    return false;
  }
  // Tries the field on either side of the comparison, with a constant opposite. Two fields
  // compared with each other give no bound.
  for (int side = 0; side < 2; ++side) {
    const ExpressionNode* operand = node.children[side].get();
    const ExpressionNode* constant = node.children[1 - side].get();
    if (operand == nullptr || constant == nullptr || constant->kind != NodeKind::Constant) continue;
    bool upper = false;
    if (operand->kind == NodeKind::Function && operand->op == FnUpper && operand->children.size() == 1) {
      upper = true;
      operand = operand->children[0].get();
    }
    if (!isField(operand)) continue;
    const int op = side == 0 ? node.op : mirror(node.op);
    Bound bound;
    if (text_) {
      // UPPER only matches the key's order on a case-insensitive key where upper case folds
      // back; an order comparison also needs the folding to keep the collation order. Equal
      // texts fold to equal keys.
      if (!isTextType(constant->type) || (upper && !upperFoldsBack_)) return false;
      if (op != OpEqual && !foldKeepsOrder_) return false;
      // Brings the constant to the field's stored form: for a field of 4 characters, 'AB   ' is
      // cut to 'AB' and padded to 'AB  '. The length is tested after trimming, so trailing spaces
      // alone do not cost the bound.
      std::string value = constant->text;
      const size_t end = value.find_last_not_of(' ');
      value.resize(end == std::string::npos ? 0 : end + 1);
      if (value.size() > size_) return false;
      value.resize(size_, ' ');
      bound.bytes = std::move(value);
    } else {
      if (upper || isTextType(constant->type)) return false;
      bound.number = constant->type == ResultType::Real ? constant->realValue : constant->longValue;
    }
    switch (op) {
      // Equality closes the range on both sides, so it serves as a start and as an end in either
      // direction.
      case OpEqual:
        bound.kind = Kind::Low;
        bounds_.push_back(bound);
        bound.kind = Kind::High;
        bounds_.push_back(bound);
        return true;
      case OpGreaterEqual:
      case OpGreater:
        bound.kind = Kind::Low;
        bound.inclusive = op == OpGreaterEqual;
        bounds_.push_back(bound);
        return true;
      case OpLessEqual:
      case OpLess:
        bound.kind = Kind::High;
        bound.inclusive = op == OpLessEqual;
        bounds_.push_back(bound);
        return true;
      default:
        return false;
    }
  }
  return false;
}

// Stops at the shorter of `length` and the bound, so a prefix 'AB' compares equal to a field
// holding 'ABC'.
int KeyRange::compareText(const std::string& bound, size_t length) const {
  const LocaleTables& tables = localeTables();
  const uint8_t* value = field_->address();
  for (size_t i = 0; i < length && i < bound.size(); ++i) {
    const int a = tables.weight(fold(tables, value[i], noCase_));
    const int b = tables.weight(fold(tables, static_cast<uint8_t>(bound[i]), noCase_));
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

int KeyRange::compare(const Bound& bound) const {
  if (bound.kind == Kind::Prefix) return compareText(bound.bytes, bound.bytes.size());
  if (text_) return compareText(bound.bytes, size_);
  const double value = field_->asReal();
  return value < bound.number ? -1 : (value > bound.number ? 1 : 0);
}

// Only the side being approached counts. With F >= 10 and F < 20 read upwards, 20 is beyond
// because the upper bound excludes it, while 5 is not: it lies before the range, and later records
// may still fall inside. A prefix limits both directions.
bool KeyRange::beyond(bool ascending) const {
  for (const Bound& bound : bounds_) {
    if (ascending && bound.kind == Kind::Low) continue;
    if (!ascending && bound.kind == Kind::High) continue;
    const int c = compare(bound);
    if (bound.kind == Kind::Prefix) {
      if (ascending ? c > 0 : c < 0) return true;
    } else if (ascending) {
      if (c > 0 || (c == 0 && !bound.inclusive)) return true;
    } else if (c < 0 || (c == 0 && !bound.inclusive)) {
      return true;
    }
  }
  return false;
}

bool KeyRange::writeStart(bool ascending) {
  const LocaleTables& tables = localeTables();
  if (text_) {
    // The character the key stores lowest (highest), to fill a prefix up to the field's size.
    uint8_t fill = 0;
    for (int c = 1; c < 256; ++c) {
      const int w = tables.weight(fold(tables, static_cast<uint8_t>(c), noCase_));
      const int best = tables.weight(fold(tables, fill, noCase_));
      if (ascending ? w < best : w > best) fill = static_cast<uint8_t>(c);
    }
    std::string start;
    // Gives each character's weight as one byte, so that comparing two of these strings compares
    // the texts in key order; string comparison takes the bytes as unsigned, which keeps weights
    // above 127 in place.
    auto weightsOf = [&](const std::string& bytes) {
      std::string w(bytes.size(), '\0');
      for (size_t i = 0; i < bytes.size(); ++i) {
        w[i] = static_cast<char>(tables.weight(fold(tables, static_cast<uint8_t>(bytes[i]), noCase_)));
      }
      return w;
    };
    for (const Bound& bound : bounds_) {
      // Of several bounds the tightest wins: upwards the highest start, downwards the lowest. A
      // prefix is filled out to the field's size with the extreme character, so that no text
      // beginning with it is skipped.
      if (bound.kind == (ascending ? Kind::High : Kind::Low)) continue;
      std::string candidate = bound.bytes;
      if (bound.kind == Kind::Prefix) candidate.resize(size_, static_cast<char>(fill));
      if (start.empty()) {
        start = candidate;
        continue;
      }
      const int c = weightsOf(candidate).compare(weightsOf(start));
      if (ascending ? c > 0 : c < 0) start = candidate;
    }
    if (start.empty()) return false;
    std::memcpy(field_->address(), start.data(), size_);
    return true;
  }
  // Whether a bound is inclusive plays no part here: F > 5 read upwards starts at 5, and the
  // records equal to 5 are left to the filter.
  bool found = false;
  double start = 0;
  for (const Bound& bound : bounds_) {
    if (bound.kind != (ascending ? Kind::Low : Kind::High)) continue;
    if (!found || (ascending ? bound.number > start : bound.number < start)) start = bound.number;
    found = true;
  }
  if (!found) return false;
  // The bound is written and read back to see whether the field can hold it. 300 in a byte field
  // comes back off by at least 1, so the old bytes are restored; 10.5 in a whole-number field
  // stays within 1 and is used.
  std::vector<uint8_t> saved(field_->address(), field_->address() + size_);
  field_->setReal(start);
  // A value the field cannot hold would start anywhere: read from the key's end instead.
  if (!(std::fabs(field_->asReal() - start) < 1.0)) {
    std::memcpy(field_->address(), saved.data(), size_);
    return false;
  }
  return true;
}

}  // namespace qv
