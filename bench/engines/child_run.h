#pragma once
// Starting this program again as a child for one run, and collecting what it reports:
// its Figures line and its peak resident memory.

#include <string>
#include <vector>

#include "bench/engines/workloads.h"

namespace qv::bench {

struct ChildResult {
  bool ok = false;
  Figures figures;
  long peakKilobytes = 0;  // ru_maxrss of the child
  std::string strace;      // strace's summary when the child ran under strace
};

// A child started, not yet waited for.
class Child {
 public:
  // Starts `self --child <args>`; with `straceFile` set, under
  // `strace -f -c -o straceFile -e trace=fdatasync,fsync`.
  Child(const std::string& self, const std::vector<std::string>& args, const std::string& straceFile = "");
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ChildResult wait();

 private:
  int pid_ = -1;
  int output_ = -1;
  std::string straceFile_;
};

// The child side: parses the arguments after "--child", runs the workload, prints the
// Figures line. Returns the process's exit code.
int childMain(int argc, char** argv);

// Sum of the "calls" column of an strace -c summary.
long straceCalls(const std::string& summary);

}  // namespace qv::bench
