// Writes the seed corpus of fuzz_open_data_file into the folder given: real data
// files as the store makes them (one table with memos, several tables in one
// file, an empty table, a tree of several levels, and a file left with a commit
// pending in its shadow area).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/env.h"
#include "store/error_state.h"
#include "store/file_statements.h"
#include "tests/torture/crash_point_env.h"
#include "tests/torture/workload.h"

namespace {

using namespace qv;

torture::FileStates rows(int count, const std::string& prefix) {
  torture::FileStates state(1);
  for (int n = 0; n < count; ++n) {
    const torture::Row row{prefix + std::to_string(1000 + n), n * 13 + 1, n % 6};
    state[0][row.name] = row;
  }
  return state;
}

bool pending(const std::string& path) {
  std::unique_ptr<platform::FileHandle> h;
  platform::OpenMode mode{platform::Access::kRead, platform::Share::kDenyNone, platform::Disposition::kOpenExisting};
  if (platform::Env::current().open(path, mode, &h) != 0) return false;
  uint8_t header[14] = {};
  size_t got = 0;
  if (h->readAt(0, header, sizeof header, &got) != 0) return false;
  return got == sizeof header && std::string(header + 6, header + 10) != std::string(header + 10, header + 14);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  platform::Env& env = platform::Env::system();
  platform::ignoreOsError(env.makeDirectory(dir), "the folder may be there already");
  int failures = 0;
  auto make = [&](const std::string& name, const torture::FileStates& state) {
    failures += torture::createFiles({dir + "/" + name}, state) != 0;
  };
  make("one_table.QVN", rows(40, "row"));
  make("empty_table.QVN", rows(0, ""));
  make("levels.QVN", rows(150, "a-long-row-name-"));
  // Several tables in one file.
  const std::string multi = dir + "/tables.QVN";
  platform::ignoreOsError(env.deleteFile(multi), "a file not there is what is wanted");
  for (const char* table : {"FIRST", "SECOND"}) {
    torture::DriverTable t(multi + "\\!" + table);
    failures += store::createFile(t.file) != 0 || store::openFile(t.file) != 0;
    for (int n = 0; n < 15; ++n) failures += torture::addRow(t, torture::Row{table + std::to_string(n), n, n % 2}) != 0;
    failures += store::closeFile(t.file) != 0;
  }
  // A commit left pending: the writer dies between the shadow area and the homes.
  const std::string base = dir + "/pending.base";
  failures += torture::createFiles({base}, rows(60, "p")) != 0;
  bool madePending = false;
  for (uint64_t cut = 1; cut < 40 && !madePending; ++cut) {
    const std::string path = dir + "/pending.QVN";
    platform::ignoreOsError(env.deleteFile(path), "a file not there is what is wanted");
    if (env.copyFile(base, path, false) != 0) return 1;
    {
      torture::CrashPointEnv dying(&env);
      dying.setCrashPoint(cut);
      platform::ScopedEnv scoped(&dying);
      torture::DriverTable t(path);
      // The change dies at the cut: its result is the crash's.
      if (store::openFile(t.file) == 0) store::leaveInErrorState(torture::changeRow(t, torture::Row{"p1010", 99, 9}));
    }
    madePending = pending(path);
  }
  platform::ignoreOsError(env.deleteFile(base), "only litter");
  if (!madePending) platform::ignoreOsError(env.deleteFile(dir + "/pending.QVN"), "only litter");
  return failures == 0 && madePending ? 0 : 1;
}
