/*
 * Holds one process-wide maker pointer in an atomic and hands each filter request to it, or
 * answers ErrInvalidExpression when none is installed.
 */
#include "store/row_filter.h"

#include <atomic>

#include "store/error_state.h"

namespace qv::store {
namespace {

std::atomic<RowFilterMaker*>& installedMaker() {
  static std::atomic<RowFilterMaker*> maker{nullptr};
  return maker;
}

}  // namespace

void setRowFilterMaker(RowFilterMaker* maker) { installedMaker().store(maker, std::memory_order_release); }

int makeRowFilter(std::string_view text, uint8_t* recordBuffer, size_t recordLength,
                  std::unique_ptr<KeyRowFilter>* out) {
  // Emptied first, so that a refusal cannot leave the caller holding an earlier filter.
  out->reset();
  RowFilterMaker* maker = installedMaker().load(std::memory_order_acquire);
  if (maker == nullptr) return ErrInvalidExpression;
  return maker->make(text, recordBuffer, recordLength, out);
}

}  // namespace qv::store
