/*
 * Appends a line for each reported milestone to the file named by QV_STARTUP_PROBE, and writes
 * nothing if that is unset or empty. Each variable is read once, on first use, so later changes to
 * the environment have no effect.
 */
#include "apps/test/startup_probe.h"

#include <optional>
#include <string>

#include "platform/env.h"
#include "platform/process.h"

namespace qv::testapp {
namespace {

std::function<void()>& syncFunction() {
  static std::function<void()> sync;
  return sync;
}

const std::optional<std::string>& probeFile() {
  static const std::optional<std::string> file = platform::environmentVariable("QV_STARTUP_PROBE");
  return file;
}

}  // namespace

void setProbeSync(std::function<void()> sync) { syncFunction() = std::move(sync); }

bool probeEnabled() { return probeFile().has_value() && !probeFile()->empty(); }

bool probeWantsList() {
  static const bool wanted = [] {
    std::optional<std::string> v = platform::environmentVariable("QV_STARTUP_PROBE_LIST");
    return v.has_value() && *v == "1";
  }();
  return probeEnabled() && wanted;
}

void probeMilestone(std::string_view what) {
  if (!probeEnabled()) return;
  // The sync function, if one is set, finishes before the line is written.
  if (syncFunction()) syncFunction()();
  std::string line(what);
  line += '\n';
  // A benchmark that went away takes its measurement with it; the program carries on.
  (void)platform::Env::current().appendToFile(*probeFile(), line);
}

}  // namespace qv::testapp
