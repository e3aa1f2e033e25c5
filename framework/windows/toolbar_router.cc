/*
 * Keeps borrowed target pointers and passes button and event calls to the current one, which stays
 * null until selectTarget finds a match.
 */
#include "framework/windows/toolbar_router.h"

namespace qv::framework {

void ToolbarRouter::setUp() {
  LIST = std::make_unique<std::vector<ToolbarTargetEntry>>();
  current_ = nullptr;
}

void ToolbarRouter::addTarget(int32_t id, ToolbarTarget& target) {
  if (!LIST) setUp();
  LIST->push_back(ToolbarTargetEntry{id, &target});
}

void ToolbarRouter::selectTarget(int32_t id) {
  if (!LIST) return;
  if (id != 0) {
    for (ToolbarTargetEntry& e : *LIST) {
      if (e.ID != id) continue;
      current_ = e.ITEM;
      current_->activate();
      return;
    }
    return;
  }
  ToolbarTarget* chosen = nullptr;
  // There is no break, so the last target that offers a toolbar wins: answers true, true, false
  // choose the second. If none offers one, the current target stays.
  for (ToolbarTargetEntry& e : *LIST)
    if (e.ITEM->offersToolbar()) chosen = e.ITEM;
  if (chosen) current_ = chosen;
}

void ToolbarRouter::showTargetButtons() {
  if (current_) current_->showButtons();
}

void ToolbarRouter::tearDown() {
  LIST.reset();
  current_ = nullptr;
}

void ToolbarRouter::forwardEvent(int32_t& navigationRequest, WindowProcedure& procedure) {
  if (!LIST || LIST->empty() || !current_) return;
  current_->handleToolbarEvent(navigationRequest, procedure);
}

}  // namespace qv::framework
