// The faults a disk-fault test injects: one failing write, flush, open or creation (or
// every one from there on), with ENOSPC or EIO, and the names the cases go by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fault_env.h"

namespace qv::e2e::faults {

struct Injection {
  platform::FaultInjectingEnv::Op op;
  uint64_t nth;
  platform::OsError error;
  bool andAfter;
};

// Every write up to `writes` and every flush up to `flushes`, with ENOSPC and EIO, once
// and on and on.
inline std::vector<Injection> everyFault(uint64_t writes, uint64_t flushes) {
  using Op = platform::FaultInjectingEnv::Op;
  std::vector<Injection> out;
  for (bool andAfter : {false, true})
    for (platform::OsError error : {platform::os_error::kDiskFull, platform::os_error::kWriteFault}) {
      for (uint64_t n = 1; n <= writes; ++n) out.push_back({Op::kWrite, n, error, andAfter});
      for (uint64_t n = 1; n <= flushes; ++n) out.push_back({Op::kFlush, n, error, andAfter});
    }
  return out;
}

// The same for opens and creations.
inline void addOpenFaults(uint64_t opens, uint64_t creates, std::vector<Injection>* out) {
  using Op = platform::FaultInjectingEnv::Op;
  for (bool andAfter : {false, true})
    for (platform::OsError error : {platform::os_error::kDiskFull, platform::os_error::kWriteFault}) {
      for (uint64_t n = 1; n <= opens; ++n) out->push_back({Op::kOpen, n, error, andAfter});
      for (uint64_t n = 1; n <= creates; ++n) out->push_back({Op::kCreate, n, error, andAfter});
    }
}

// "E39write2": once (E) or on and on (A), the error, the operation and its number.
inline std::string nameOf(const Injection& f) {
  using Op = platform::FaultInjectingEnv::Op;
  const char* op = f.op == Op::kWrite ? "write" : f.op == Op::kFlush ? "flush" : f.op == Op::kOpen ? "open" : "create";
  return std::string(f.andAfter ? "A" : "E") + std::to_string(f.error) + op + std::to_string(f.nth);
}

inline platform::FaultInjectingEnv::Fault faultOf(const Injection& f, const std::string& path) {
  platform::FaultInjectingEnv::Fault fault;
  fault.op = f.op;
  fault.nth = f.nth;
  fault.error = f.error;
  fault.andAfter = f.andAfter;
  fault.pathContains = path;
  return fault;
}

// The boxes of a CaseResult's list ("a; b; "), one per element.
inline std::vector<std::string> splitBoxes(std::string all) {
  std::vector<std::string> out;
  for (size_t at = 0; (at = all.find("; ")) != std::string::npos; all.erase(0, at + 2)) out.push_back(all.substr(0, at));
  return out;
}

}  // namespace qv::e2e::faults
