// Start-up of the program `test` beside the floor a bare Qt program sets, in the same run:
//   - start-up: from exec until the main frame "Aplikacja" is on screen (offscreen platform),
//     against a Qt program that only opens an empty main window;
//   - first page: from the frame being on screen until Browsetest shows its first page over a
//     TEST file of 1 000 000 rows.
// The floor is bench_startup_floor, a program of its own that links Qt Widgets alone and
// reports its window the same way; beside it the same program with one word in a status
// bar shows what the first text costs Qt (fontconfig and its font database), and with the
// frame's menu bar, MDI area and status bar what the frame's text and parts cost Qt
// itself. Each run is a child process started cold; the child writes a line to a pipe at
// each milestone (the program's QV_STARTUP_PROBE), the parent notes when it arrives and
// reads the scheduler's account of the child's threads: the processor time they used up
// to the window, which a busy machine disturbs less than the wall clock. Medians and the
// fastest run over the repetitions.
//
//   bench_startup [--rows=1000000] [--reps=7] [--dir=PATH] [--program=PATH] [--before=PATH]
//
// --program runs another build of `test`; --before measures a second build in the same
// runs, for a before/after on the same machine state.
//
// Targets: start-up within 1.5 times the floor; the first page within one frame (16 ms)
// of the frame.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/dictionary/dictionary.h"
#include "bench/engines/polish_rows.h"
#include "platform/codepage.h"
#include "runtime/values/environment_file.h"
#include "store/file_statements.h"
#include "store/quorvane/driver_quorvane.h"

namespace qv::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  int64_t rows = 1000000;
  int reps = 7;
  std::string dir;
  std::string program = QV_TEST_PROGRAM;
  std::string before;  // another build of `test`, measured in the same runs
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--rows=", 0) == 0) o.rows = std::atoll(a.c_str() + 7);
    if (a.rfind("--reps=", 0) == 0) o.reps = std::max(1, std::atoi(a.c_str() + 7));
    if (a.rfind("--dir=", 0) == 0) o.dir = a.substr(6);
    if (a.rfind("--program=", 0) == 0) o.program = a.substr(10);
    if (a.rfind("--before=", 0) == 0) o.before = a.substr(9);
  }
  return o;
}

std::string ansi(const std::string& utf8) {
  std::string out;
  platform::ansiCodePage().fromUtf8(utf8, &out);
  return out;
}

// The TEST file the program will list, made as the program makes it (its environment file
// gives the collation the file keeps).
bool buildTestFile(const std::string& dir, int64_t rows) {
  if (loadEnvironment(QV_TEST_PROGRAM ".ENV") != 0) return false;
  quorvane::registerQuorvaneDriver();
  if (dictionary::declareDictionary() != 0) return false;
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  store::FileDeclaration& f = dictionary::TEST;
  bool ok = store::createFile(f) == 0 && store::openFile(f) == 0 && store::streamFile(f) == 0;
  for (int64_t i = 0; ok && i < rows; ++i) {
    const PolishRow row = polishRow(static_cast<uint64_t>(i));
    dictionary::setTestName(ansi(row.nameUtf8));
    dictionary::setTestPhone(ansi(row.phoneUtf8));
    ok = store::addRecord(f) == 0;
  }
  ok = ok && store::flushFile(f) == 0 && store::closeFile(f) == 0;
  fs::current_path(previous);
  return ok;
}

// One start of a child: when each probe line arrived, in milliseconds from its exec, and
// by its last milestone the processor time its threads had used and the time they had
// waited for a processor. A busy machine adds the waits to the wall-clock times; the
// processor time is the work itself.
struct Run {
  std::vector<double> times;
  double cpuMs = 0;
  double waitMs = 0;
};

// The scheduler's account of every thread of a process (/proc/PID/task/TID/schedstat: the
// nanoseconds on a processor, then the nanoseconds waiting for one).
void readSchedulerTimes(pid_t pid, Run* run) {
  std::error_code ec;
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    double onCpu = 0, waiting = 0;
    if (in >> onCpu >> waiting) {
      run->cpuMs += onCpu / 1e6;
      run->waitMs += waiting / 1e6;
    }
  }
}

Run runChild(const std::vector<std::string>& args, const std::string& cwd, bool list, size_t milestones) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const std::string probe = "/proc/self/fd/" + std::to_string(pipeFds[1]);
  const Clock::time_point start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    if (::chdir(cwd.c_str()) != 0) _exit(126);
    ::setenv("QV_STARTUP_PROBE", probe.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QV_CONFIG_DIR", cwd.c_str(), 1);
    if (list) ::setenv("QV_STARTUP_PROBE_LIST", "1", 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  ::close(pipeFds[1]);
  Run run;
  std::vector<double>& times = run.times;
  std::string pending;
  char buffer[256];
  while (times.size() < milestones) {
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    const Clock::time_point now = Clock::now();
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] != '\n') continue;
      times.push_back(std::chrono::duration<double, std::milli>(now - start).count());
    }
  }
  readSchedulerTimes(pid, &run);
  ::close(pipeFds[0]);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return run;
}

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int run(int argc, char** argv) {
  const Options o = parse(argc, argv);
  std::string dir = o.dir;
  if (dir.empty()) {
    char pattern[] = "/tmp/bench-startup-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    dir = pattern;
  }
  const std::string empty = dir + "/empty";
  const std::string big = dir + "/big";
  fs::create_directories(empty);
  fs::create_directories(big);
  std::printf("building a TEST file of %lld rows...\n", static_cast<long long>(o.rows));
  std::fflush(stdout);
  if (!fs::exists(big + "/TEST.QVN") && !buildTestFile(big, o.rows)) {
    std::fprintf(stderr, "cannot build the TEST file in %s\n", big.c_str());
    return 1;
  }
  // Alternating within each repetition, so that no side has the warmer caches or the
  // quieter moment; a ratio is taken within its repetition.
  std::vector<double> bare, text, textRatio, framed, frame, ratio, framedRatio, page, before, beforeRatio;
  std::vector<double> bareCpu, textCpu, framedCpu, frameCpu, cpuRatio, beforeCpu, frameWait;
  for (int r = 0; r < o.reps; ++r) {
    const Run br = runChild({QV_STARTUP_FLOOR}, empty, false, 1);
    const Run wr = runChild({QV_STARTUP_FLOOR, "--text"}, empty, false, 1);
    const Run fr = runChild({QV_STARTUP_FLOOR, "--frame"}, empty, false, 1);
    const Run tr = runChild({o.program}, empty, false, 1);
    const Run er = o.before.empty() ? Run{{0}, 0, 0} : runChild({o.before}, empty, false, 1);
    const std::vector<double>& b = br.times;
    const std::vector<double>& w = wr.times;
    const std::vector<double>& f = fr.times;
    const std::vector<double>& t = tr.times;
    const std::vector<double>& e = er.times;
    const std::vector<double> l = runChild({o.program}, big, true, 2).times;
    if (b.size() != 1 || w.size() != 1 || f.size() != 1 || t.size() != 1 || e.size() != 1 || l.size() != 2) {
      std::fprintf(stderr, "a child did not report its milestones\n");
      return 1;
    }
    bare.push_back(b[0]);
    text.push_back(w[0]);
    textRatio.push_back(w[0] / b[0]);
    framed.push_back(f[0]);
    framedRatio.push_back(t[0] / f[0]);
    frame.push_back(t[0]);
    ratio.push_back(t[0] / b[0]);
    before.push_back(e[0]);
    beforeRatio.push_back(e[0] / b[0]);
    page.push_back(l[1] - l[0]);
    bareCpu.push_back(br.cpuMs);
    textCpu.push_back(wr.cpuMs);
    framedCpu.push_back(fr.cpuMs);
    frameCpu.push_back(tr.cpuMs);
    cpuRatio.push_back(tr.cpuMs / br.cpuMs);
    beforeCpu.push_back(er.cpuMs);
    frameWait.push_back(tr.waitMs);
  }
  const double floor = median(bare), startup = median(frame), first = median(page);
  const double quiet = *std::min_element(bare.begin(), bare.end());
  const double quietStartup = *std::min_element(frame.begin(), frame.end());
  std::printf("%-48s %10s %10s\n", "measure", "median", "fastest");
  std::printf("%-48s %10.1f %10.1f\n", "bare Qt: exec to an empty main window (ms)", floor, quiet);
  std::printf("%-48s %10.1f %10.1f\n", "bare Qt: one word in a status bar (ms)", median(text),
              *std::min_element(text.begin(), text.end()));
  std::printf("%-48s %10.2f\n", "  one word / floor, per run", median(textRatio));
  std::printf("%-48s %10.1f %10.1f\n", "bare Qt: the frame's menus, MDI area, status (ms)", median(framed),
              *std::min_element(framed.begin(), framed.end()));
  std::printf("%-48s %10.1f %10.1f\n", "test: exec to the frame on screen (ms)", startup, quietStartup);
  std::printf("%-48s %10.2f %10.2f\n", "start-up / floor, per run (target <= 1.5)", median(ratio),
              quietStartup / quiet);
  std::printf("%-48s %10.2f\n", "start-up / bare Qt with the frame's parts, per run", median(framedRatio));
  if (!o.before.empty()) {
    std::printf("%-48s %10.1f %10.1f\n", "the --before build: exec to the frame (ms)", median(before),
                *std::min_element(before.begin(), before.end()));
    std::printf("%-48s %10.2f\n", "the --before build / floor, per run", median(beforeRatio));
  }
  std::printf("processor time to the window, all threads (ms, median):\n");
  std::printf("%-48s %10.1f\n", "  bare Qt: an empty main window", median(bareCpu));
  std::printf("%-48s %10.1f\n", "  bare Qt: one word in a status bar", median(textCpu));
  std::printf("%-48s %10.1f\n", "  bare Qt: the frame's parts", median(framedCpu));
  std::printf("%-48s %10.1f\n", "  test: the frame", median(frameCpu));
  if (!o.before.empty()) std::printf("%-48s %10.1f\n", "  the --before build: the frame", median(beforeCpu));
  std::printf("%-48s %10.2f\n", "  test / empty window, per run", median(cpuRatio));
  std::printf("%-48s %10.1f\n", "  test: waits for a processor (ms)", median(frameWait));
  std::printf("%-48s %10.1f %10.1f\n", "test: frame to Browsetest's first page (ms)", first,
              *std::min_element(page.begin(), page.end()));
  std::printf("  (%lld rows; target <= 16 ms; %d runs)\n", static_cast<long long>(o.rows), o.reps);
  std::printf("{\"bare_ms\": %.1f, \"text_ms\": %.1f, \"text_ratio\": %.2f, \"startup_ms\": %.1f, \"ratio\": %.2f, \"framed_floor_ms\": %.1f, \"framed_ratio\": %.2f, \"first_page_ms\": %.1f, \"rows\": %lld, \"cpu_bare_ms\": %.1f, \"cpu_text_ms\": %.1f, \"cpu_framed_ms\": %.1f, \"cpu_startup_ms\": %.1f, \"cpu_ratio\": %.2f",
              floor, median(text), median(textRatio), startup, median(ratio), median(framed), median(framedRatio), first, static_cast<long long>(o.rows),
              median(bareCpu), median(textCpu), median(framedCpu), median(frameCpu), median(cpuRatio));
  if (!o.before.empty())
    std::printf(", \"before_ms\": %.1f, \"before_ratio\": %.2f, \"cpu_before_ms\": %.1f", median(before), median(beforeRatio),
                median(beforeCpu));
  std::printf("}\n");
  if (o.dir.empty()) fs::remove_all(dir);
  return 0;
}

}  // namespace
}  // namespace qv::bench

int main(int argc, char** argv) { return qv::bench::run(argc, argv); }
