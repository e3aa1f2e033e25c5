// Crash simulation: the mixed workload is cut at every write and flush point in
// turn; at each cut the unflushed writes are dropped, kept, or kept in a seeded
// random choice of 512-byte sectors. The files are then reopened through the real
// recovery path: every step that completed must be there, the step in flight must
// be there entirely or not at all (across all three files), and nothing later.
//
// The workload runs in several shapes: the three files in one directory; each in
// a directory of its own, so that a transaction over them registers with three
// control files; tables with a blob, stored in the OEM code page; enciphered
// tables; and files under STREAM, where a crash may lose the changes since the
// last commit but every FLUSH that returned must hold, and each file must show
// the state after some step, never a mixture.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fault_env.h"
#include "platform/process.h"
#include "store/file_statements.h"
#include "store/scratch_dir_test_util.h"
#include "tests/torture/crash_point_env.h"
#include "tests/torture/torture_child.h"
#include "tests/torture/torture_integrity.h"
#include "tests/torture/torture_settings.h"
#include "tests/torture/workload.h"

namespace qv::torture {
namespace {

using platform::FaultInjectingEnv;

const char* modeName(FaultInjectingEnv::CrashMode mode) {
  switch (mode) {
    case FaultInjectingEnv::CrashMode::kDropAll:
      return "none kept";
    case FaultInjectingEnv::CrashMode::kKeepAll:
      return "all kept";
    case FaultInjectingEnv::CrashMode::kRandom:
      return "random sectors kept";
  }
  return "?";
}

// One shape of the workload. Short runs (CI) use `rows` rows per file and `steps`
// steps, and in a sanitized build cut at every `sanitizedStride`-th point only;
// long runs cut everywhere, with more rows and steps.
struct Variant {
  const char* name;
  bool ownDirectories;  // each file in a directory of its own
  TableOptions options;
  bool streaming;
  int rows, steps;
  int sanitizedStride;
};

const Variant kVariants[] = {
    {"one_directory", false, {}, false, 70, 14, 1},
    {"own_directories", true, {}, false, 40, 8, 10},
    {"blob_oem", false, {.blob = true, .oem = true}, false, 30, 7, 10},
    {"enciphered", false, {.blob = true, .password = "Tajne-haslo"}, false, 30, 6, 10},
    {"stream", true, {.blob = true}, true, 30, 16, 10},
};

void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.name; }

class CrashSimulation : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    const char* names[] = {"A.QVN", "B.QVN", "C.QVN"};
    for (int f = 0; f < 3; ++f) {
      std::string folder = dir_.path();
      if (variant().ownDirectories) {
        folder = dir_.file("d" + std::to_string(f));
        ASSERT_EQ(platform::Env::current().makeDirectory(folder), 0);
        folders_.push_back(folder);
      }
      paths_.push_back(folder + "/" + names[f]);
    }
    folders_.push_back(dir_.path());
    ASSERT_EQ(platform::Env::current().makeDirectory(dir_.file("pristine")), 0);
  }

  const Variant& variant() const { return GetParam(); }
  const TableOptions& options() const { return variant().options; }

  // The files as the workload starts: rows drawn from the seed, saved aside.
  void prepare(uint64_t seed, int rowsPerFile, int steps, bool withFileBuild) {
    FileStates start(paths_.size());
    int32_t id = 1;
    for (size_t f = 0; f < paths_.size(); ++f) {
      for (int n = 0; n < rowsPerFile; ++n) {
        Row row{"s" + std::to_string(f) + "-" + std::to_string(1000 + n * 7 % rowsPerFile), id++, n % 5};
        start[f][row.name] = row;
      }
    }
    ASSERT_EQ(createFiles(paths_, start, options()), 0);
    for (const std::string& p : paths_) ASSERT_EQ(platform::Env::current().copyFile(p, pristineOf(p), false), 0);
    plan_ = variant().streaming ? makeStreamPlan(seed, start, steps, "w")
                                : makePlan(seed, start, steps, "w", withFileBuild);
  }

  std::string pristineOf(const std::string& path) const {
    return dir_.file("pristine/") + path.substr(path.rfind('/') + 1);
  }

  // Deletes every file but the pristine copies: data files and control files.
  void clear() {
    for (const std::string& folder : folders_) {
      std::vector<std::string> names;
      ASSERT_EQ(platform::Env::current().listDirectory(folder, &names), 0);
      for (const std::string& n : names) {
        const std::string path = folder + "/" + n;
        if (!platform::Env::current().isDirectory(path)) {
          ASSERT_EQ(platform::Env::current().deleteFile(path), 0);
        }
      }
    }
  }

  void restore() {
    clear();
    for (const std::string& p : paths_) ASSERT_EQ(platform::Env::current().copyFile(pristineOf(p), p, false), 0);
  }

  // Runs the workload in a child process that dies at `point` (0: never) and leaves
  // the disk as `mode` says. Returns the points met, then each step's result up to
  // the first failure.
  std::vector<int32_t> runChild(uint64_t point, FaultInjectingEnv::CrashMode mode, uint64_t crashSeed) {
    TortureChild child([&](int report) {
      // The child dies without tidying up: nothing here is ever destroyed.
      auto* faults = new FaultInjectingEnv(&noSync_);
      auto* cut = new CrashPointEnv(faults);
      cut->setCrashPoint(point);
      platform::Env::setCurrent(cut);
      auto* runner = new WorkloadRunner(paths_, options(), variant().streaming);
      std::vector<int32_t> out{0};
      int32_t r = runner->open();
      if (r != 0) out.push_back(r);
      for (size_t i = 0; r == 0 && i < plan_.steps.size(); ++i) {
        r = runner->run(plan_.steps[i]);
        out.push_back(r);
      }
      out[0] = int32_t(cut->points());
      if (faults->simulateCrash(mode, crashSeed) != platform::os_error::kOk) std::_Exit(3);  // the parent sees it
      for (int32_t n : out) TortureChild::report(report, n);
    });
    std::vector<int32_t> results = child.readAll<int32_t>();
    EXPECT_EQ(child.wait(), 0);
    return results;
  }

  // The steps after which file f may stand once `completed` steps completed and the
  // next one was in flight: [first, last]. Without STREAM every step is committed
  // when it completes; under STREAM only the last FLUSH of the file is sure.
  std::pair<size_t, size_t> allowedStates(size_t f, size_t completed) const {
    const size_t last = std::min(completed + 1, plan_.states.size() - 1);
    if (!variant().streaming) return {completed, last};
    size_t first = 0;
    for (size_t k = 0; k < completed; ++k) {
      const Step& step = plan_.steps[k];
      if (step.kind == Step::kFlush && (step.file < 0 || size_t(step.file) == f)) first = k + 1;
    }
    return {first, last};
  }

  // Reopens the files after a crash and checks them against the plan; `completed`
  // steps finished, the next one may or may not have landed. Returns true when it
  // landed.
  bool verify(size_t completed, const std::string& where) {
    const char* password = options().password;
    FileStates seen, settled;
    std::string problems = readFiles(paths_, &seen, options());
    EXPECT_EQ(problems, "") << where << " (read state)";
    // A writer completes or discards whatever the crash left pending.
    EXPECT_EQ(integrityProblems(paths_, password), "") << where << " (before settling)";
    EXPECT_EQ(settleFiles(paths_, options()), "") << where;
    EXPECT_EQ(integrityProblems(paths_, password), "") << where << " (settled)";
    problems = readFiles(paths_, &settled, options());
    EXPECT_EQ(problems, "") << where << " (settled)";
    for (size_t f = 0; f < paths_.size(); ++f) {
      EXPECT_EQ(describeDifference(seen[f], settled[f]), "") << where << ": file " << f << " reader/writer";
    }
    const std::string inFlight = completed < plan_.steps.size() ? plan_.steps[completed].describe() : "none";
    if (variant().streaming) {
      // Each file on its own: some state from its last FLUSH on.
      for (size_t f = 0; f < paths_.size(); ++f) {
        const auto [first, last] = allowedStates(f, completed);
        bool found = false;
        for (size_t k = first; k <= last && !found; ++k) found = settled[f] == plan_.states[k][f];
        // Changes past the last FLUSH that a commit of the stream itself (not a
        // FLUSH in flight) had made durable.
        const bool flushInFlight = completed < plan_.steps.size() && plan_.steps[completed].kind == Step::kFlush &&
                                   (plan_.steps[completed].file < 0 || size_t(plan_.steps[completed].file) == f);
        if (found && !flushInFlight && settled[f] != plan_.states[first][f]) ++streamedPastFlush_;
        if (!found) {
          ADD_FAILURE() << where << ": after " << completed << " completed steps file " << f
                        << " matches no state from step " << first << " to " << last
                        << "; against the state at the last FLUSH: "
                        << describeDifference(plan_.states[first][f], settled[f]);
          ++recordsLost_;
        }
      }
      return false;
    }
    const FileStates& before = plan_.states[completed];
    if (settled == before) return false;
    if (completed + 1 < plan_.states.size() && settled == plan_.states[completed + 1]) return true;
    std::string diff;
    for (size_t f = 0; f < paths_.size(); ++f) {
      const std::string d = describeDifference(before[f], settled[f]);
      if (!d.empty()) diff += "file " + std::to_string(f) + ": " + d + "; ";
    }
    ADD_FAILURE() << where << ": after " << completed << " completed steps the files match neither the state before "
                  << "nor after the step in flight (" << inFlight << "); against the state before: " << diff;
    ++recordsLost_;
    return false;
  }

  store::testing::ScratchDir dir_;
  // The crashes are simulated: real flushes would only cost time.
  CrashPointEnv noSync_{&platform::Env::system(), false};
  platform::ScopedEnv scoped_{&noSync_};
  std::vector<std::string> paths_;
  std::vector<std::string> folders_;  // where data and control files live
  Plan plan_;
  uint64_t recordsLost_ = 0;
  uint64_t streamedPastFlush_ = 0;
};

TEST_P(CrashSimulation, EveryCutPointLeavesCompletedStepsAndNothingHalfDone) {
  const bool full = longRun();
  const uint64_t firstSeed = tortureSeed(20261215);
  const int seeds = seedFromEnvironment() || !full ? 1 : longRunSeeds();
  const std::string figure = std::string("crash simulation (") + variant().name + ") ";
  uint64_t cutsTried = 0, crashes = 0, landed = 0;
  for (int s = 0; s < seeds; ++s) {
    const uint64_t seed = firstSeed + uint64_t(s);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (replay with QV_TORTURE_SEED=" + std::to_string(seed) + ")");
    clear();
    prepare(seed, full ? 150 : variant().rows, full ? 40 : variant().steps, full);
    // A run without a crash counts the points and must complete every step.
    const std::vector<int32_t> counted = runChild(0, FaultInjectingEnv::CrashMode::kKeepAll, 0);
    ASSERT_GE(counted.size(), 2u);
    for (size_t i = 1; i < counted.size(); ++i) ASSERT_EQ(counted[i], 0) << "without a crash: " << plan_.steps[i - 1].describe();
    ASSERT_EQ(counted.size(), plan_.steps.size() + 1) << "the workload failed without a crash";
    const uint64_t points = uint64_t(counted[0]);
    verify(plan_.steps.size(), "no crash");
    if (platform::environmentVariable("QV_TORTURE_VERBOSE")) {
      for (const Step& step : plan_.steps) std::printf("  step %s\n", step.describe().c_str());
    }
    const FaultInjectingEnv::CrashMode modes[] = {FaultInjectingEnv::CrashMode::kDropAll,
                                                  FaultInjectingEnv::CrashMode::kKeepAll,
                                                  FaultInjectingEnv::CrashMode::kRandom};
    // QV_TORTURE_CUT=n replays one cut point.
    const auto only = platform::environmentVariable("QV_TORTURE_CUT");
    const uint64_t onlyPoint = only ? std::strtoull(only->c_str(), nullptr, 10) : 0;
    const uint64_t stride = !full && sanitizedBuild() ? uint64_t(variant().sanitizedStride) : 1;
    for (uint64_t point = 1; point <= points; ++point) {
      if (onlyPoint != 0 ? point != onlyPoint : point % stride != seed % stride) continue;
      ++cutsTried;
      for (size_t m = 0; m < 3; ++m) {
        // Short runs take one crash mode per cut point, in turn; long runs all three.
        if (!full && m != point % 3) continue;
        const FaultInjectingEnv::CrashMode mode = modes[m];
        const std::string where = "cut at point " + std::to_string(point) + " of " + std::to_string(points) + ", " +
                                  modeName(mode);
        restore();
        const std::vector<int32_t> results = runChild(point, mode, seed * 7919 + point);
        ASSERT_GE(results.size(), 1u) << where << ": the child died";
        size_t completed = 0;
        while (completed + 1 < results.size() && results[completed + 1] == 0) ++completed;
        ++crashes;
        landed += verify(completed, where + ", in flight: " +
                                        (completed < plan_.steps.size() ? plan_.steps[completed].describe() : "none"));
        if (HasFailure()) return;
      }
    }
  }
  reportFigure(figure + "cut points", cutsTried);
  reportFigure(figure + "crashes recovered", crashes);
  if (!variant().streaming) reportFigure(figure + "steps in flight that landed", landed);
  if (variant().streaming) reportFigure(figure + "files holding changes past their last FLUSH", streamedPastFlush_);
  reportFigure(figure + "records lost", recordsLost_);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CrashSimulation, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::torture
