#pragma once
// The key range a view's filter allows on the leading component of the key the primary file is
// read through. Reading starts at the first acceptable value and ends as soon as the record
// lies past the last one; the filter is still tested on every record found, so the range only
// ever saves reads.
//
// A range is only derived where the filter's comparison order is the key's own order, so that
// it can never drop a row:
// - a comparison of the bare field with a constant ("=", ">=", ">", "<=", "<");
// - on a case-insensitive key, such a comparison or one of UPPER(field): an equality always
//   (UPPER only where upper case folds back to the key's case), the others only when folding to
//   the key's case leaves the collation order of every character pair as it was;
// - a prefix test SUB(field, 1, n) = 'text' on any key, compared on the first n characters in
//   the key's own order (case folded for a case-insensitive key), so no successor character is
//   needed.
// Text ranges need a locale without digraphs; numbers compare by value.

#include <memory>
#include <string>
#include <vector>

#include "query/expression_tree.h"
#include "runtime/values/value_ref.h"
#include "store/declarations.h"

namespace qv {

class KeyRange {
 public:
  // The range the `conditions` (parts of a filter's top-level AND chain) give the leading
  // component of `key`; null when none narrows it.
  static std::unique_ptr<KeyRange> build(store::FileDeclaration& file, store::KeyDeclaration& key,
                                         const std::vector<const ExpressionTree*>& conditions);

  // Writes the first acceptable value, going through the values ascending or descending, into
  // the field in the record buffer. False when the range gives no such value (or it does not fit
  // the field); the buffer is then unchanged.
  bool writeStart(bool ascending);
  // True when the record in the buffer lies past the range, going through the values ascending
  // or descending.
  bool beyond(bool ascending) const;

 private:
  enum class Kind { Low, High, Prefix };
  struct Bound {
    Kind kind = Kind::Low;
    bool inclusive = true;
    std::string bytes;  // texts: the field's bytes (a prefix: its characters)
    double number = 0;  // numbers
  };

  int compareText(const std::string& bound, size_t length) const;
  int compare(const Bound& bound) const;
  bool addCondition(const ExpressionNode& node);

  std::unique_ptr<ValueRef> field_;
  uint32_t size_ = 0;
  bool text_ = false;
  bool noCase_ = false;
  bool foldKeepsOrder_ = false;
  bool upperFoldsBack_ = false;
  std::vector<Bound> bounds_;
};

// A reference to field `number` of the file's record buffer as stored (no display picture), so
// that comparisons go by the stored value; null for a number outside the field list.
std::unique_ptr<ValueRef> storedFieldValue(store::FileDeclaration& file, int number);

// Fills component `component` (0-based) of `key` in the file's record buffer with the value
// that sorts first (`first`) or last in the key's own order, so that positioning at the
// buffer's value starts before (after) every record whose earlier components are equal.
void fillKeyComponent(store::FileDeclaration& file, const store::KeyDeclaration& key, int component, bool first);

// True when folding each character to the case a case-insensitive key stores keeps the
// collation order (no pair changes sides); comparisons then give the key's order.
bool caseFoldKeepsOrder();
// True when every character's upper case folds to the same character as the character itself.
bool upperCaseFoldsBack();

}  // namespace qv
