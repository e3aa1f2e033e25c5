// Real kills: writer processes change three shared files and log every step to a
// pipe before and after it; the test kills them with SIGKILL at random moments,
// reopens the files and checks them against the logs. Every logged completion is
// there, the step in flight is there entirely or not at all, and nothing else.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "store/scratch_dir_test_util.h"
#include "tests/torture/crash_point_env.h"
#include "tests/torture/torture_child.h"
#include "tests/torture/torture_integrity.h"
#include "tests/torture/torture_settings.h"
#include "tests/torture/workload.h"

namespace qv::torture {
namespace {

constexpr int kFiles = 3;

struct LoggedAction {
  int32_t file, op, nameNumber, id, group;
};

// One line of a writer's log.
struct LogEntry {
  enum Phase : int32_t { kBegin, kDone, kFailed };
  int32_t seq = 0;
  int32_t phase = kBegin;
  int32_t result = 0;
  int32_t count = 0;
  LoggedAction actions[kFiles] = {};
};

std::string writerPrefix(int round, int writer) {
  return "k" + std::to_string(round) + "-" + std::to_string(writer) + "-";
}

Action actionOf(const LoggedAction& a, const std::string& prefix) {
  Action out;
  out.file = a.file;
  out.op = Action::Op(a.op);
  out.row = Row{prefix + std::to_string(a.nameNumber), a.id, a.group};
  return out;
}

void applyAction(FileStates& state, const Action& a) {
  RowSet& rows = state[size_t(a.file)];
  if (a.op == Action::kDelete) {
    rows.erase(a.row.name);
  } else {
    rows[a.row.name] = a.row;
  }
}

// The writer: random steps on its own rows until it is killed (or has done `limit`).
void runWriter(const std::vector<std::string>& paths, uint64_t seed, int round, int writer, int limit, int report) {
  auto* runner = new WorkloadRunner(paths);  // never destroyed: the process is killed
  const int32_t opened = runner->open();
  if (opened != 0) {
    LogEntry failed;
    failed.phase = LogEntry::kFailed;
    failed.result = opened;
    TortureChild::report(report, failed);
    return;
  }
  std::mt19937_64 random(seed);
  auto pick = [&random](int n) { return int(random() % uint64_t(n)); };
  std::vector<std::vector<int32_t>> own(kFiles);  // name numbers of this writer's rows per file
  int32_t names = 0;
  int32_t versions = (round * 16 + writer) * 100000;
  for (int seq = 1; seq <= limit; ++seq) {
    LogEntry entry;
    entry.seq = seq;
    Step step;
    const int dice = pick(100);
    if (dice < 25) {
      step.kind = Step::kTransaction;
      entry.count = kFiles;
      for (int f = 0; f < kFiles; ++f) entry.actions[f] = {f, Action::kAdd, ++names, ++versions, pick(7)};
    } else {
      const int f = pick(kFiles);
      const bool any = !own[size_t(f)].empty();
      const int op = !any || dice < 55 ? Action::kAdd : dice < 80 ? Action::kChange : Action::kDelete;
      const int32_t name = op == Action::kAdd ? ++names : own[size_t(f)][size_t(pick(int(own[size_t(f)].size())))];
      entry.count = 1;
      entry.actions[0] = {f, op, name, ++versions, pick(7)};
    }
    const std::string prefix = writerPrefix(round, writer);
    for (int i = 0; i < entry.count; ++i) step.actions.push_back(actionOf(entry.actions[i], prefix));
    TortureChild::report(report, entry);
    const int32_t r = runner->run(step);
    entry.phase = r == 0 ? LogEntry::kDone : LogEntry::kFailed;
    entry.result = r;
    TortureChild::report(report, entry);
    if (r != 0) continue;
    for (int i = 0; i < entry.count; ++i) {
      const LoggedAction& a = entry.actions[i];
      auto& list = own[size_t(a.file)];
      if (a.op == Action::kAdd) list.push_back(a.nameNumber);
      if (a.op == Action::kDelete) list.erase(std::find(list.begin(), list.end(), a.nameNumber));
    }
  }
}

// What a writer's log says: the state its completed steps made, and that state with
// the step in flight (if any) applied as well.
struct WriterOutcome {
  FileStates done = FileStates(kFiles);
  FileStates withInFlight = FileStates(kFiles);
  int completed = 0;
  int failed = 0;
  bool inFlight = false;
};

WriterOutcome readLog(const std::vector<LogEntry>& log, const std::string& prefix) {
  WriterOutcome out;
  const LogEntry* pending = nullptr;
  for (const LogEntry& e : log) {
    if (e.phase == LogEntry::kBegin) {
      pending = &e;
      continue;
    }
    if (e.phase == LogEntry::kDone && pending != nullptr) {
      for (int i = 0; i < pending->count; ++i) applyAction(out.done, actionOf(pending->actions[i], prefix));
      ++out.completed;
    } else {
      ++out.failed;
    }
    pending = nullptr;
  }
  out.withInFlight = out.done;
  if (pending != nullptr) {
    out.inFlight = true;
    for (int i = 0; i < pending->count; ++i) applyAction(out.withInFlight, actionOf(pending->actions[i], prefix));
  }
  return out;
}

// The rows of `state` whose names start with prefix (or, with `others`, all the rest).
FileStates withPrefix(const FileStates& state, const std::string& prefix, bool others = false) {
  FileStates out(state.size());
  for (size_t f = 0; f < state.size(); ++f) {
    for (const auto& [name, row] : state[f]) {
      if ((name.compare(0, prefix.size(), prefix) == 0) != others) out[f][name] = row;
    }
  }
  return out;
}

TEST(RealKills, KilledWritersLoseNothingTheyLoggedAsDone) {
  const uint64_t seed = tortureSeed(4242);
  SCOPED_TRACE("seed " + std::to_string(seed) + " (replay with QV_TORTURE_SEED=" + std::to_string(seed) + ")");
  store::testing::ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  // A killed process loses nothing the kernel has: real flushes would only cost time.
  CrashPointEnv noSync(&platform::Env::system(), false);
  platform::ScopedEnv scoped(&noSync);
  std::vector<std::string> paths;
  for (const char* name : {"A.QVN", "B.QVN", "C.QVN"}) paths.push_back(dir.file(name));
  FileStates expected(kFiles);
  for (int f = 0; f < kFiles; ++f) {
    for (int n = 0; n < 40; ++n) {
      const Row row{"base" + std::to_string(f) + "-" + std::to_string(n), n, n % 3};
      expected[size_t(f)][row.name] = row;
    }
  }
  ASSERT_EQ(createFiles(paths, expected), 0);

  std::mt19937_64 random(seed);
  // Two writers on the same files in the short run, three in the long one;
  // QV_TORTURE_WRITERS chooses another number.
  const char* writersSetting = std::getenv("QV_TORTURE_WRITERS");
  const int writers = writersSetting != nullptr ? std::max(1, std::atoi(writersSetting)) : longRun() ? 3 : 2;
  const double seconds = tortureSeconds(0);
  const auto start = std::chrono::steady_clock::now();
  uint64_t kills = 0, stepsDone = 0, inFlightLanded = 0, recordsLost = 0;
  for (int round = 0;; ++round) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (longRun() ? elapsed >= seconds : round >= 15) break;
    std::vector<std::unique_ptr<TortureChild>> children;
    for (int w = 0; w < writers; ++w) {
      const uint64_t writerSeed = random();
      children.push_back(std::make_unique<TortureChild>(
          [&, w, writerSeed](int report) { runWriter(paths, writerSeed, round, w, 5000, report); }));
      ASSERT_TRUE(children.back()->started());
    }
    // Kill each writer once it has completed a random number of steps, a random
    // moment later.
    std::vector<std::vector<LogEntry>> logs(static_cast<size_t>(writers));
    for (int w = 0; w < writers; ++w) {
      const int target = 1 + int(random() % 12);
      int done = 0;
      LogEntry e;
      while (done < target && children[size_t(w)]->read(&e)) {
        logs[size_t(w)].push_back(e);
        done += e.phase != LogEntry::kBegin;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
      children[size_t(w)]->kill();
    }
    for (int w = 0; w < writers; ++w) {
      const int status = children[size_t(w)]->wait();
      EXPECT_EQ(status, 128 + SIGKILL) << "writer " << w << " of round " << round << " ended by itself";
      for (const LogEntry& e : children[size_t(w)]->readAll<LogEntry>()) logs[size_t(w)].push_back(e);
      ++kills;
    }

    // Reopen: a reader first, then a writer that settles whatever is pending.
    FileStates seen, settled;
    EXPECT_EQ(readFiles(paths, &seen), "") << "round " << round << " (read state)";
    EXPECT_EQ(integrityProblems(paths), "") << "round " << round << " (before settling)";
    EXPECT_EQ(settleFiles(paths), "") << "round " << round;
    EXPECT_EQ(integrityProblems(paths), "") << "round " << round << " (settled)";
    EXPECT_EQ(readFiles(paths, &settled), "") << "round " << round << " (settled)";
    EXPECT_EQ(seen, settled) << "round " << round << ": a reader and a writer see different files";
    // Rows of earlier rounds and of the start stay exactly as they were.
    const std::string thisRound = "k" + std::to_string(round) + "-";
    if (withPrefix(settled, thisRound, true) != withPrefix(expected, thisRound, true)) {
      ADD_FAILURE() << "round " << round << ": rows of earlier rounds changed";
      ++recordsLost;
    }
    for (int w = 0; w < writers; ++w) {
      const std::string prefix = writerPrefix(round, w);
      const WriterOutcome outcome = readLog(logs[size_t(w)], prefix);
      const FileStates actual = withPrefix(settled, prefix);
      stepsDone += uint64_t(outcome.completed);
      EXPECT_EQ(outcome.failed, 0) << "writer " << w << " of round " << round << " had steps fail";
      if (actual == outcome.done) {
      } else if (outcome.inFlight && actual == outcome.withInFlight) {
        ++inFlightLanded;
      } else {
        std::string diff;
        for (int f = 0; f < kFiles; ++f) diff += describeDifference(outcome.done[size_t(f)], actual[size_t(f)]) + "; ";
        ADD_FAILURE() << "round " << round << ", writer " << w << " (" << outcome.completed
                      << " steps logged done, one in flight: " << outcome.inFlight << "): " << diff;
        ++recordsLost;
      }
    }
    expected = settled;
    if (HasFailure()) break;
  }
  reportFigure("writer processes killed", kills);
  reportFigure("steps the killed writers logged as done", stepsDone);
  reportFigure("steps in flight at a kill that landed", inFlightLanded);
  reportFigure("real kills records lost", recordsLost);
}

}  // namespace
}  // namespace qv::torture
