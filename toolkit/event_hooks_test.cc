#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/headless/headless_view.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace qv::tk {
namespace {

using headless::HeadlessView;

constexpr const char* kHookWindows = R"(
window "HOOKED" { caption "Okno" size 100 50 resizable button 1 at 5 5 40 14 text "OK" }
)";

// Hooks run as their event arrives, before the program sees it, only for their window,
// event and control, and not after they are unregistered.
TEST(EventHooks, RunBeforeTheProgramSeesTheEvent) {
  HeadlessView view;
  registerModule("test$HOOKS", kHookWindows);
  WindowId w = 0;
  ASSERT_EQ(openStructure("test$HOOKS", "HOOKED", &w), kOk);
  std::vector<std::string> seen;
  int sized = registerEvent(kEventSized, 0, [&] {
    seen.push_back("hook sized " + std::to_string(getPropertyInt(0, kPropClientWidth)));
  });
  int pressed = registerEvent(kEventAccepted, 1, [&] { seen.push_back("hook accepted " + std::to_string(accepted())); });
  ASSERT_NE(sized, 0);
  ASSERT_NE(pressed, 0);
  view.resize(w, 120, 60);
  view.click(w, 1);
  view.resize(w, 130, 70);
  post(kEventTimer);
  EventLoop loop;
  for (int e; (e = loop.next()) != kEventTimer && e != 0;) {
    if (e == kEventSized || e == kEventAccepted) seen.push_back("program " + eventName(e));
    if (e == kEventAccepted) unregisterEvent(sized);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"hook sized 120", "program EVENT:Sized", "hook accepted 1",
                                            "program EVENT:Accepted", "program EVENT:Sized"}));
  unregisterEvent(sized);  // twice: harmless
  unregisterEvent(pressed);
  closeWindow(w);
  EXPECT_EQ(registerEvent(kEventSized, 0, [] {}), 0);  // no window
}

}  // namespace
}  // namespace qv::tk
