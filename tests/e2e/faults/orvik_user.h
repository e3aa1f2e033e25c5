// The program `orvik` whole on the headless back end, for a scripted user: the frame runs
// on a procedure thread in the current directory, and the user acts through the driver.
#pragma once

#include <string>
#include <vector>

#include "toolkit/headless/headless_driver.h"
#include "toolkit/headless/headless_view.h"

namespace qv::e2e::faults {

// Registers the drivers, the dictionary and the program's resources; once per process,
// before the first session (the environment file beside the test program is read).
[[nodiscard]] int prepareOrvik();

// Every record of TEST in key order as "name|phone", read on the calling thread as another
// station reads it; "<error n>" when the file cannot be read.
std::vector<std::string> storedTest();

class OrvikUser {
 public:
  OrvikUser() = default;
  // Starts the frame; false when it did not open.
  bool start();
  // The open window with this caption (waits up to ten seconds; 0 when none opened).
  tk::WindowId captioned(const std::string& caption, int timeoutMs = 10000);
  bool gone(tk::WindowId window);
  // The first cell of each row the list shows, blanks at the end dropped.
  std::vector<std::string> names(tk::WindowId list);
  // An entry's text without the blanks a fixed-size field pads it with.
  std::string text(tk::WindowId window, int control);
  // The lines of the message box on show since `seen` boxes were shown ("" when none).
  std::string messageSince(size_t seen);
  size_t messagesShown() { return view.messages().size(); }

  tk::headless::HeadlessView view;
  tk::headless::HeadlessDriver user{&view};
  tk::WindowId frame = 0;
};

}  // namespace qv::e2e::faults
