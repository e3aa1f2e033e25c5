#pragma once
// How hard the torture tests push, from the environment:
//   QV_TORTURE_SEED=n   replays one seed (every test prints the seed it used);
//   QV_TORTURE_LONG=1   the long versions (scripts/torture.sh sets it);
//   QV_TORTURE_SECONDS  the length of each soak and kill series in long runs;
//   QV_TORTURE_SEEDS=n  the seeds each crash simulation shape runs in long runs
//                       (default 1: one seed of one shape takes some 15 to 30
//                       minutes there, cutting at every point in all three modes).
// Without them the short versions run with fixed seeds, as CI does.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/process.h"

namespace qv::torture {

inline std::optional<uint64_t> seedFromEnvironment() {
  auto text = platform::environmentVariable("QV_TORTURE_SEED");
  if (!text || text->empty()) return std::nullopt;
  return std::strtoull(text->c_str(), nullptr, 10);
}

// The seed a test uses: the replayed one, else its fixed default.
inline uint64_t tortureSeed(uint64_t fixed) { return seedFromEnvironment().value_or(fixed); }

inline bool longRun() {
  auto text = platform::environmentVariable("QV_TORTURE_LONG");
  return text && !text->empty() && *text != "0";
}

// The number of seeds a long crash simulation runs (QV_TORTURE_SEEDS, default 1).
inline int longRunSeeds() {
  auto text = platform::environmentVariable("QV_TORTURE_SEEDS");
  const long n = text && !text->empty() ? std::strtol(text->c_str(), nullptr, 10) : 1;
  return n < 1 ? 1 : int(n);
}

// The time a soak or kill series lasts: short in CI, QV_TORTURE_SECONDS (default 60) in long runs.
inline double tortureSeconds(double shortSeconds) {
  if (!longRun()) return shortSeconds;
  auto text = platform::environmentVariable("QV_TORTURE_SECONDS");
  return text && !text->empty() ? std::strtod(text->c_str(), nullptr) : 60.0;
}

// True in a build with AddressSanitizer, where every cut point of the crash
// simulation costs some forty times as much as in a plain build.
constexpr bool sanitizedBuild() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

// Figures for the report, one line each, easy to grep: "[ figures ] name: value".
void reportFigure(const std::string& name, uint64_t value);

}  // namespace qv::torture
