#pragma once
// One relation of a file to another: which file, the linking fields, the key that finds
// the related records, and what a change or a delete of this file's record does to them.

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/data/field_pairs.h"
#include "store/declarations.h"

namespace qv::framework {

class RelationHandler;

// What happens to related records when this record's linking fields change (UPDATEMODE)
// or the record is deleted (DELETEMODE). Every other value acts as None.
enum RelationMode : uint8_t {
  RelationModeNone = 0,
  RelationModeClear = 1,     // their linking fields are cleared and they are updated
  RelationModeRestrict = 2,  // the change or delete is refused while a related record exists
  RelationModeCascade = 3,   // update: they take the new values; delete: they go too
};

// True for the modes that act on related records.
constexpr bool relationModeActs(uint8_t mode) {
  return mode == RelationModeClear || mode == RelationModeRestrict || mode == RelationModeCascade;
}

// A pair list whose pairs can also be reached one by one: the range limits of a sort order
// work on single components, and a relation walk keeps a copy of the remembered values
// while nested walks may remember others in the same list.
class IndexedFieldPairs : public BufferedFieldPairs {
 public:
  // Pair i, from 0; the sides are the calling thread's values.
  ResolvedSide left(size_t i) const { return ResolvedSide(pairs_[i].left); }
  ResolvedSide right(size_t i) const { return ResolvedSide(pairs_[i].right); }
  ValueRef* buffer(size_t i) const { return pairs_[i].buffer.get(); }

  // Private copies of the remembered values, and putting them back.
  std::vector<std::unique_ptr<ValueRef>> copyBuffers() const;
  void restoreBuffers(const std::vector<std::unique_ptr<ValueRef>>& copies);
};

struct RelationEntry {
  RelationHandler* FILE = nullptr;
  // left = this file's field, right = the related file's field, buffer = the left value
  // remembered by rememberLinkValues.
  IndexedFieldPairs FIELDS;
  // The related file's key that finds the related records: a relation with a key leads to
  // records that depend on this one, one without a key to records this one refers to.
  store::KeyDeclaration* HISKEY = nullptr;
  uint8_t UPDATEMODE = RelationModeNone;
  uint8_t DELETEMODE = RelationModeNone;
};

}  // namespace qv::framework
