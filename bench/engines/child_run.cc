/*
 * Runs one workload in a process of its own and carries its figures back through a pipe. The Child
 * constructor forks and executes the given program with standard output on the pipe, under strace
 * if a summary file is named. In that process childMain runs the chosen engine and prints
 * name=value words, which Child::wait reads to the end, then reaps the process and parses them.
 */
#include "bench/engines/child_run.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qv::bench {

Child::Child(const std::string& self, const std::vector<std::string>& args, const std::string& straceFile)
    : straceFile_(straceFile) {
  std::vector<std::string> argv;
  if (!straceFile.empty()) {
    argv = {"strace", "-f", "-c", "-o", straceFile, "-e", "trace=fdatasync,fsync"};
  }
  argv.push_back(self);
  argv.push_back("--child");
  argv.insert(argv.end(), args.begin(), args.end());
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return;
  std::fflush(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(pipeFds[1], 1);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    // These pointers lead into the strings of argv, so argv must stay unchanged until execvp,
    // which also needs the closing null.
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    ::execvp(raw[0], raw.data());
    std::perror(raw[0]);
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  output_ = pipeFds[0];
}

Child::~Child() {
  if (pid_ > 0) wait();
}

ChildResult Child::wait() {
  ChildResult result;
  if (pid_ <= 0) return result;
  // The pipe is drained before wait4, since a child blocked on a full pipe would never exit.
  std::string text;
  char chunk[4096];
  ssize_t n;
  while ((n = ::read(output_, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
  ::close(output_);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid_, &status, 0, &usage);
  // Marks the child as reaped: a second wait returns an empty result and the destructor does
  // nothing.
  pid_ = -1;
  result.peakKilobytes = usage.ru_maxrss;
  std::istringstream in(text);
  std::string item;
  while (in >> item) {
    const size_t eq = item.find('=');
    // "seconds=1.25" becomes figures["seconds"] = 1.25; words without '=' are skipped.
    if (eq != std::string::npos) result.figures[item.substr(0, eq)] = std::strtod(item.c_str() + eq + 1, nullptr);
  }
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && result.figures.count("seconds") != 0;
  if (!straceFile_.empty()) {
    std::ifstream f(straceFile_);
    std::stringstream s;
    s << f.rdbuf();
    result.strace = s.str();
  }
  return result;
}

int childMain(int argc, char** argv) {
  if (argc < 3) return 2;
  ChildArgs args;
  args.workload = static_cast<Workload>(std::atoi(argv[0]));
  args.engine = argv[1];
  args.path = argv[2];
  for (int i = 3; i < argc; ++i) {
    const char* eq = std::strchr(argv[i], '=');
    if (eq != nullptr) args.values[std::string(argv[i], static_cast<size_t>(eq - argv[i]))] = eq + 1;
  }
  Figures figures;
  markChildStart();
  const bool ok = args.engine == "quorvane" ? runQuorvane(args, &figures) : runSqlite(args, &figures);
  if (!ok) return 1;
  for (const auto& [name, value] : figures) std::printf("%s=%.9g\n", name.c_str(), value);
  std::fflush(stdout);
  // Leave at once: the run is measured, tearing down a million cached rows is not.
  std::_Exit(0);
}

long straceCalls(const std::string& summary) {
  // Lines: "% time  seconds  usecs/call  calls  errors  syscall"; the rows name fsync or
  // fdatasync in their last column, the calls are the fourth number.
  long total = 0;
  std::istringstream in(summary);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    std::string word;
    while (words >> word) w.push_back(word);
    // A row without errors has five words and one with errors six, but the calls stay at index 3.
    if (w.size() >= 5 && (w.back() == "fsync" || w.back() == "fdatasync")) total += std::atol(w[3].c_str());
  }
  return total;
}

}  // namespace qv::bench
