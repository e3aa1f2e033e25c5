/*
 * Supplies a benchmark child with its parameters, clocks and resource figures. markChildStart()
 * keeps the peak memory in a variable that markInputReady() later subtracts from the new peak, so
 * it has to run before the input rows are made.
 */
#include "bench/engines/workloads.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace qv::bench {

int64_t ChildArgs::number(const std::string& key, int64_t fallback) const {
  const auto it = values.find(key);
  // The fallback covers only an absent key; a value that does not start with a number gives 0.
  return it == values.end() ? fallback : std::strtoll(it->second.c_str(), nullptr, 10);
}

std::string ChildArgs::text(const std::string& key, const std::string& fallback) const {
  const auto it = values.find(key);
  return it == values.end() ? fallback : it->second;
}

double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpuSeconds() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int64_t wallMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

namespace {
long gStartPeakKb = 0;
long peakKb() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  // This is a high-water mark that never falls, counted in kilobytes on Linux.
  return usage.ru_maxrss;
}
}  // namespace

void markChildStart() { gStartPeakKb = peakKb(); }

void markInputReady(Figures* out) { (*out)["input_kb"] = static_cast<double>(peakKb() - gStartPeakKb); }

void sleepUntilWallMillis(int64_t when) {
  const int64_t now = wallMillis();
  if (when > now) std::this_thread::sleep_for(std::chrono::milliseconds(when - now));
}

}  // namespace qv::bench
