/*
 * Copies a pair list's remembered values and puts them back, pair by pair.
 */
#include "framework/data/relation_entry.h"

namespace qv::framework {

std::vector<std::unique_ptr<ValueRef>> IndexedFieldPairs::copyBuffers() const {
  std::vector<std::unique_ptr<ValueRef>> copies;
  // A pair without a buffer adds null, so copy i still belongs to pair i.
  for (const Pair& p : pairs_) copies.push_back(p.buffer ? p.buffer->cloneRef(true) : nullptr);
  return copies;
}

void IndexedFieldPairs::restoreBuffers(const std::vector<std::unique_ptr<ValueRef>>& copies) {
  for (size_t i = 0; i < pairs_.size() && i < copies.size(); ++i) {
    if (pairs_[i].buffer && copies[i]) pairs_[i].buffer->assign(*copies[i]);
  }
}

}  // namespace qv::framework
