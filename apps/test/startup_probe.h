#pragma once
// Start-up timing for bench/bench_startup. When the environment variable
// QV_STARTUP_PROBE names a file (the benchmark passes a pipe), the program writes one line
// to it as each milestone is on screen: "frame" when the main frame is shown, "list" when
// Browsetest shows its first page. With QV_STARTUP_PROBE_LIST=1 Main starts Browsetest by
// itself right after the frame is shown. Without the variable nothing happens.

#include <functional>
#include <string_view>

namespace qv::testapp {

// Waits until the back end shows everything asked of it so far (the desktop back end's
// sync); main.cc installs it. Without one a milestone is reported as soon as it is asked.
void setProbeSync(std::function<void()> sync);

bool probeEnabled();
bool probeWantsList();
// Reports a milestone once it is on screen.
void probeMilestone(std::string_view what);

}  // namespace qv::testapp
