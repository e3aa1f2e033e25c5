// Event hooks: handlers the event loop calls as an event arrives, before the program
// sees it. They belong to the window's thread, so they are kept per thread.
#include <functional>
#include <vector>

#include "toolkit/core_model.h"
#include "toolkit/toolkit.h"

namespace qv::tk {

namespace {

struct Hook {
  int handle = 0;
  WindowId window = 0;
  int event = 0;
  int control = 0;
  std::function<void()> run;
};

thread_local std::vector<Hook> t_hooks;
thread_local int t_lastHandle = 0;

}  // namespace

int registerEvent(int event, int control, std::function<void()> hook) {
  WindowId window = currentWindow();
  if (!window || !hook) return 0;
  t_hooks.push_back(Hook{++t_lastHandle, window, event, control, std::move(hook)});
  return t_lastHandle;
}

void unregisterEvent(int handle) {
  std::erase_if(t_hooks, [&](const Hook& h) { return h.handle == handle; });
}

}  // namespace qv::tk

namespace qv::tk::core {

void runEventHooks(WindowId id, int event, int control) {
  // A hook may register or unregister hooks: run a copy of the handles that match now.
  std::vector<int> due;
  for (const Hook& h : t_hooks)
    if (h.window == id && h.event == event && h.control == control) due.push_back(h.handle);
  for (int handle : due) {
    for (Hook& h : t_hooks) {
      if (h.handle != handle) continue;
      std::function<void()> run = h.run;  // the hook may unregister itself
      run();
      break;
    }
  }
}

}  // namespace qv::tk::core
