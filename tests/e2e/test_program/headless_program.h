// The program `test` on a headless back end of its own, for sessions that run there only.
#pragma once

#include "tests/e2e/test_program/program_harness.h"
#include "toolkit/headless/headless_driver.h"
#include "toolkit/headless/headless_view.h"

namespace qv::testapp::e2e {

// The headless back end and its driver; the view is installed while it lives.
struct HeadlessScreen {
  tk::headless::HeadlessView view;
  tk::headless::HeadlessDriver user{&view};
};

// The back end comes first, so that the harness watches the view it installed.
class HeadlessProgramHarness : private HeadlessScreen, public ProgramHarness {
 public:
  HeadlessProgramHarness() : ProgramHarness(HeadlessScreen::user) {}
  using HeadlessScreen::view;
  using ProgramHarness::user;
};

}  // namespace qv::testapp::e2e
