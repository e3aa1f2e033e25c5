#pragma once
// The toolbar router of a window procedure: hands the window's Accepted events, tab
// changes and button-display requests to the current one of the toolbar targets
// registered with it. This system registers none, so every router stays empty and its
// operations do nothing.

#include <cstdint>
#include <memory>
#include <vector>

namespace qv::framework {

class WindowProcedure;

// An object a toolbar can drive (virtual operations in slot order).
class ToolbarTarget {
 public:
  virtual void showButtons() = 0;
  virtual void activate() = 0;
  virtual bool offersToolbar() = 0;
  virtual void handleToolbarEvent(int32_t& navigationRequest, WindowProcedure& procedure) = 0;

 protected:
  ~ToolbarTarget() = default;
};

struct ToolbarTargetEntry {
  int32_t ID = 0;
  ToolbarTarget* ITEM = nullptr;
};

class ToolbarRouter {
 public:
  ToolbarRouter() = default;
  virtual ~ToolbarRouter() = default;
  ToolbarRouter(const ToolbarRouter&) = delete;
  ToolbarRouter& operator=(const ToolbarRouter&) = delete;

  void setUp();
  // Registers a target (none is registered in this system).
  void addTarget(int32_t id, ToolbarTarget& target);
  // id != 0: that target becomes current and is activated (an unknown id changes
  // nothing). id 0: the last target that offers a toolbar becomes current, not activated.
  void selectTarget(int32_t id);
  // The current target, or null.
  ToolbarTarget* currentTarget() const { return current_; }

  // Virtual operations, in slot order.
  virtual void showTargetButtons();
  virtual void tearDown();
  virtual void forwardEvent(int32_t& navigationRequest, WindowProcedure& procedure);

  // Fields, in stored order.
  std::unique_ptr<std::vector<ToolbarTargetEntry>> LIST;

 private:
  ToolbarTarget* current_ = nullptr;
};

}  // namespace qv::framework
