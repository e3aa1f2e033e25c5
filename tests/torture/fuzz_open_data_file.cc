// Hostile data files: arbitrary bytes are opened as a data file and every table
// in it is read in every order (file order and each key, both ways, by pointer),
// first record by record through the page store, then through the driver. The
// result may be any error (36, 47, 90 ...) but never a crash, a hang, a leak or
// a sanitizer report. The corpus starts from real files (fuzz_open_data_file_seeds,
// made at build time by make_fuzz_seeds).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/env.h"
#include "store/declarations.h"
#include "store/error_state.h"
#include "store/file_statements.h"
#include "store/quorvane/quorvane_file.h"
#include "tests/torture/torture_rows.h"

namespace {

using namespace qv;

std::string g_path;

// Steps any one pass may take; a sound file of the fuzzer's sizes needs far fewer.
constexpr int kMaxSteps = 20000;

void writeAll(const std::string& path, const uint8_t* data, size_t size) {
  std::unique_ptr<platform::FileHandle> h;
  platform::OpenMode mode;
  mode.disposition = platform::Disposition::kCreateAlways;
  if (platform::Env::system().open(path, mode, &h) != platform::os_error::kOk) __builtin_trap();
  if (size != 0 && h->writeAt(0, data, size) != platform::os_error::kOk) __builtin_trap();
}

// Only table names a declaration could carry are opened.
bool plainName(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  for (char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// Every record forward and backward through the page store; the table names met.
std::set<std::string> scanRecords(const std::string& path) {
  std::set<std::string> tables;
  std::unique_ptr<quorvane::QuorvaneFile> file;
  if (!quorvane::QuorvaneFile::open(path, 0x40, "", &file).isOk()) return tables;
  std::string key;
  for (int step = 0; step < kMaxSteps; ++step) {
    quorvane::Record r;
    bool found = false;
    if (!file->findNext(quorvane::view(key), &r, &found).isOk() || !found) break;
    std::string next(r.bytes.begin(), r.bytes.begin() + std::ptrdiff_t(r.keyLength));
    if (next <= key) break;  // out of order: the store said so or will; stop here
    key = next;
    if (!key.empty() && uint8_t(key[0]) == 0xFE && tables.size() < 4 && plainName(key.substr(1))) {
      tables.insert(key.substr(1));
    }
  }
  key.assign(64, '\xFF');
  for (int step = 0; step < kMaxSteps; ++step) {
    quorvane::Record r;
    bool found = false;
    if (!file->findPrevious(quorvane::view(key), &r, &found).isOk() || !found) break;
    std::string previous(r.bytes.begin(), r.bytes.begin() + std::ptrdiff_t(r.keyLength));
    if (previous >= key) break;
    key = previous;
  }
  quorvane::ignoreStatus(file->releaseFile(), "on a hostile file any answer will do");
  return tables;
}

void readSequence(torture::DriverTable& t, bool forward, std::vector<uint32_t>* pointers) {
  for (int step = 0; step < kMaxSteps; ++step) {
    const int32_t r = forward ? store::nextRecord(t.file) : store::previousRecord(t.file);
    if (r != 0) return;
    uint32_t pointer = 0;
    if (pointers != nullptr && pointers->size() < 8 && store::pointerOf(t.file, pointer) == 0) {
      pointers->push_back(pointer);
    }
  }
}

// One table through the driver, read-only, in every order. On a hostile file any answer
// will do (left in the error state): only a crash or a hang is a failure.
void readTable(const std::string& name) {
  torture::DriverTable t(name, 0);
  if (store::openFile(t.file, store::AccessReadOnly | store::ShareDenyNone) != 0) return;
  std::vector<uint32_t> pointers;
  int64_t count = 0;
  store::leaveInErrorState(store::recordsOf(t.file, count));
  for (bool forward : {true, false}) {
    if (store::setFile(t.file) == 0) readSequence(t, forward, &pointers);
    for (auto& key : t.keys) {
      store::leaveInErrorState(store::recordsOf(key, count));
      if (store::setKey(key) == 0) readSequence(t, forward, nullptr);
    }
  }
  for (uint32_t p : pointers) {
    if (store::getByPointer(t.file, p) == 0) {
      std::string position;
      if (store::positionOf(t.keys[0], position) == 0) store::leaveInErrorState(store::regetKey(t.keys[0], position));
    }
  }
  t.set("M", 0, 0);
  store::leaveInErrorState(store::getByKey(t.file, t.keys[0]));
  if (store::setKeyFromBuffer(t.keys[1]) == 0) readSequence(t, true, nullptr);
  store::leaveInErrorState(store::closeFile(t.file));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The driver reads its trace settings from the main profile: under a file that is no
  // directory there is none, so a run neither depends on the user's settings nor writes a trace.
  ::setenv("QV_CONFIG_DIR", "/dev/null/qv", 1);
  ::setenv("QV_WIN_INI", "/dev/null/qv/win.ini", 1);
  std::unique_ptr<platform::FileHandle> h;
  std::string temp;
  if (platform::Env::system().createTempFile("", "qv-fuzz-open-", &temp, &h) != platform::os_error::kOk) {
    __builtin_trap();
  }
  h.reset();
  platform::ignoreOsError(platform::Env::system().deleteFile(temp), "only its name is wanted");
  g_path = temp + ".QVN";
  std::atexit([] { platform::ignoreOsError(platform::Env::system().deleteFile(g_path), "only litter"); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) return 0;
  writeAll(g_path, data, size);
  const std::set<std::string> tables = scanRecords(g_path);
  readTable(g_path);  // "UNNAMED"
  for (const std::string& table : tables) {
    if (table != "UNNAMED") readTable(g_path + "\\!" + table);
  }
  return 0;
}
