/*
 * Runs the shared event hook case, where hooks come before the program's own handling, on the
 * headless back end.
 */
#include <gtest/gtest.h>

#include "toolkit/event_loop_cases.h"
#include "toolkit/headless/headless_driver.h"
#include "toolkit/headless/headless_view.h"

namespace qv::tk {
namespace {

TEST(EventHooks, RunBeforeTheProgramSeesTheEvent) {
  headless::HeadlessView view;
  headless::HeadlessDriver user(&view);
  cases::eventHooksRunBeforeTheProgramSeesTheEvent(user);
}

}  // namespace
}  // namespace qv::tk
