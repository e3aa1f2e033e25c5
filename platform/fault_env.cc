/*
 * Wraps another Env so that tests can make chosen operations fail, count calls and mimic a power
 * loss. FaultHandle and FaultInjectingEnv share one State, guarded by its mutex: a counted call
 * updates the counters and asks check whether a fault fires before it reaches the base. Writes and
 * truncations through a handle first save the bytes they replace in a log kept per file identity.
 * A successful flush discards that log, and simulateCrash rolls unflushed changes back sector by
 * sector. Calls without a counter or fault go on to the base.
 */
#include "platform/fault_env.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <optional>
#include <set>

namespace qv::platform {
namespace {

// The unit that survives or is lost as a whole in a simulated crash.
constexpr uint64_t kSector = 512;

// One change since the file's last flush: the byte range it touched, what the range
// held before (zeros past the old end) and the file size around it.
struct Event {
  // Truncating 1000 bytes to 200 stores offset 200, the 800 bytes cut off, sizeBefore 1000 and
  // sizeAfter 200.
  uint64_t offset = 0;
  std::string oldData;
  uint64_t sizeBefore = 0;
  uint64_t sizeAfter = 0;
  uint64_t end() const { return offset + oldData.size(); }
};

struct FileLog {
  int fd = -1;  // a raw descriptor of our own, outside the sharing emulation
  bool writable = false;
  std::vector<Event> events;
};

void closeLog(FileLog& log) {
  if (log.fd >= 0) ::close(log.fd);
  log.fd = -1;
}

uint64_t rawSize(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Returns exactly length bytes whatever the file holds, which crashFile relies on when it indexes
// by sector. An interrupted read is retried; an error ends the loop just as the end of the file
// does.
std::string rawRead(int fd, uint64_t offset, uint64_t length) {
  std::string data(length, '\0');
  size_t done = 0;
  while (done < length) {
    ssize_t r = ::pread(fd, data.data() + done, length - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;  // past the end: zeros
    done += static_cast<size_t>(r);
  }
  return data;
}

}  // namespace

class FaultHandle;

struct FaultInjectingEnv::State {
  std::mutex mutex;
  std::vector<Fault> faults;
  // Runs parallel to faults, index by index; addFault and clearFaults change both together.
  std::vector<uint64_t> seen;  // matching operations per fault
  // Keyed by the path as the caller spelled it, while logs go by file identity and so join writes
  // made through different names.
  std::map<std::string, Counters> counters;
  Counters totals;
  std::map<FileId, FileLog> logs;
  std::set<FaultHandle*> handles;

  ~State() {
    for (auto& [id, log] : logs) closeLog(log);
  }

  // Counts the operation against every fault; returns the first one that fires.
  const Fault* check(Op op, const std::string& path) {
    const Fault* hit = nullptr;
    for (size_t i = 0; i < faults.size(); ++i) {
      const Fault& f = faults[i];
      if (f.op != op) continue;
      if (!f.pathContains.empty() && path.find(f.pathContains) == std::string::npos) continue;
      // n counts from 1, so nth = 3 matches the third such call only, or the third and all later
      // ones with andAfter. The loop goes on after a hit because the remaining faults must count
      // this call too. The returned pointer leads into faults, so it may be used only while the
      // mutex is held.
      uint64_t n = ++seen[i];
      if (!hit && (n == f.nth || (f.andAfter && n > f.nth))) hit = &f;
    }
    return hit;
  }

  Counters& countersOf(const std::string& path) { return counters[path]; }

  // Notes the range [offset, offset + length) before a write, or before a truncation
  // to truncateTo. False when the file cannot be watched (then its writes count as
  // durable).
  bool record(const FileId& id, const std::string& path, uint64_t offset, uint64_t length,
              std::optional<uint64_t> truncateTo) {
    FileLog& log = logs[id];
    if (log.fd < 0) {
      log.fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      log.writable = log.fd >= 0;
      // A file that cannot be opened for writing is still logged through a read-only descriptor,
      // but crashFile then reports kAccessDenied instead of restoring it.
      if (log.fd < 0) log.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (log.fd < 0) return false;
    }
    Event e;
    e.offset = offset;
    e.sizeBefore = rawSize(log.fd);
    // Has to be read before the caller's change goes through, or the old bytes are gone.
    e.oldData = rawRead(log.fd, offset, length);
    e.sizeAfter = truncateTo ? *truncateTo : std::max(e.sizeBefore, offset + length);
    log.events.push_back(std::move(e));
    return true;
  }

  OsError crashFile(FileLog& log, CrashMode mode, std::mt19937_64& rng);
};

class FaultHandle : public FileHandle {
 public:
  FaultHandle(std::shared_ptr<FaultInjectingEnv::State> state, std::unique_ptr<FileHandle> base)
      : state_(std::move(state)), base_(std::move(base)), path_(base_->path()), mode_(base_->mode()) {
    ignoreOsError(base_->identity(&id_), "a handle whose identity cannot be read matches no other");
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->handles.insert(this);
  }

  ~FaultHandle() override {
    // The mutex keeps simulateCrash from calling kill on a handle that is halfway through
    // destruction. State is still alive here, even if the Env is gone, because each handle shares
    // its ownership.
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->handles.erase(this);
    base_.reset();
  }

  void kill() { base_.reset(); }  // called under the state mutex

  OsError readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override {
    std::lock_guard<std::mutex> guard(state_->mutex);
    if (got) *got = 0;
    if (!base_) return os_error::kInvalidHandle;
    auto& c = state_->countersOf(path_);
    ++c.reads;
    ++state_->totals.reads;
    const auto* fault = state_->check(FaultInjectingEnv::Op::kRead, path_);
    if (fault && !fault->shortRead) return fault->error;
    size_t done = 0;
    OsError e = base_->readAt(offset, buffer, n, &done);
    // A short read reports at most half of what was asked, for example 4 bytes of 8, and keeps the
    // base's return code. If only 3 bytes were there, 3 stays.
    if (fault) done = std::min(done, n / 2);
    c.bytesRead += done;
    state_->totals.bytesRead += done;
    if (got) *got = done;
    return e;
  }

  OsError writeAt(uint64_t offset, const void* data, size_t n) override {
    std::lock_guard<std::mutex> guard(state_->mutex);
    if (!base_) return os_error::kInvalidHandle;
    auto& c = state_->countersOf(path_);
    ++c.writes;
    ++state_->totals.writes;
    if (const auto* fault = state_->check(FaultInjectingEnv::Op::kWrite, path_)) return fault->error;
    if (!mode_.canWrite()) return base_->writeAt(offset, data, n);
    bool recorded = state_->record(id_, path_, offset, n, std::nullopt);
    OsError e = base_->writeAt(offset, data, n);
    if (e != os_error::kOk) {
      if (recorded) state_->logs[id_].events.pop_back();
      return e;
    }
    c.bytesWritten += n;
    state_->totals.bytesWritten += n;
    return e;
  }

  OsError size(uint64_t* out) override {
    std::lock_guard<std::mutex> guard(state_->mutex);
    return base_ ? base_->size(out) : os_error::kInvalidHandle;
  }

  OsError truncate(uint64_t newSize) override {
    std::lock_guard<std::mutex> guard(state_->mutex);
    if (!base_) return os_error::kInvalidHandle;
    ++state_->countersOf(path_).truncates;
    ++state_->totals.truncates;
    if (const auto* fault = state_->check(FaultInjectingEnv::Op::kTruncate, path_)) return fault->error;
    if (!mode_.canWrite()) return base_->truncate(newSize);
    uint64_t oldSize = 0;
    if (OsError e = base_->size(&oldSize)) return e;
    // Both directions fit one event: cutting saves the lost tail, growing saves zeros for the new
    // range. An unchanged size logs nothing.
    uint64_t low = std::min(oldSize, newSize), high = std::max(oldSize, newSize);
    bool recorded = low != high && state_->record(id_, path_, low, high - low, newSize);
    OsError e = base_->truncate(newSize);
    if (e != os_error::kOk && recorded) state_->logs[id_].events.pop_back();
    return e;
  }

  OsError flush() override {
    std::lock_guard<std::mutex> guard(state_->mutex);
    if (!base_) return os_error::kInvalidHandle;
    auto& c = state_->countersOf(path_);
    ++c.flushes;
    ++state_->totals.flushes;
    if (const auto* fault = state_->check(FaultInjectingEnv::Op::kFlush, path_)) return fault->error;
    OsError e = base_->flush();
    if (e == os_error::kOk) {
      // Durable now, through whichever handle it was written.
      auto it = state_->logs.find(id_);
      if (it != state_->logs.end()) {
        closeLog(it->second);
        state_->logs.erase(it);
      }
    }
    return e;
  }

  // Locks may wait: they run outside the state mutex.
  OsError tryLock(uint64_t offset, uint64_t length) override {
    return base_ ? base_->tryLock(offset, length) : os_error::kInvalidHandle;
  }
  OsError lockWait(uint64_t offset, uint64_t length, int64_t timeoutMillis) override {
    return base_ ? base_->lockWait(offset, length, timeoutMillis) : os_error::kInvalidHandle;
  }
  OsError unlock(uint64_t offset, uint64_t length) override {
    return base_ ? base_->unlock(offset, length) : os_error::kInvalidHandle;
  }

  OsError identity(FileId* out) override {
    *out = id_;
    return os_error::kOk;
  }
  OsError times(FileTimes* out) override {
    std::lock_guard<std::mutex> guard(state_->mutex);
    return base_ ? base_->times(out) : os_error::kInvalidHandle;
  }
  const std::string& path() const override { return path_; }
  OpenMode mode() const override { return mode_; }

 private:
  std::shared_ptr<FaultInjectingEnv::State> state_;
  // Must be declared before path_ and mode_, which the constructor fills from it. Null after kill.
  std::unique_ptr<FileHandle> base_;
  std::string path_;
  OpenMode mode_;
  FileId id_;
};

OsError FaultInjectingEnv::State::crashFile(FileLog& log, CrashMode mode, std::mt19937_64& rng) {
  if (log.events.empty() || log.fd < 0) return os_error::kOk;
  if (!log.writable) return os_error::kAccessDenied;
  uint64_t flushedSize = log.events.front().sizeBefore;
  uint64_t span = std::max(flushedSize, rawSize(log.fd));
  // Events can reach past both sizes, as when a file grows to 2000 bytes and is then cut to 100,
  // so span takes them all in. It is then rounded up to whole sectors: 1100 bytes need 3.
  for (const Event& e : log.events) span = std::max({span, e.end(), e.sizeAfter});
  uint64_t sectors = (span + kSector - 1) / kSector;
  std::string content = rawRead(log.fd, 0, sectors * kSector);

  // Which events touched each sector, in order.
  std::map<uint64_t, std::vector<size_t>> touched;
  for (size_t i = 0; i < log.events.size(); ++i) {
    const Event& e = log.events[i];
    // A zero-length write touches no sector; at offset 0, end() - 1 would wrap round to the
    // largest 64-bit value.
    if (e.oldData.empty()) continue;
    for (uint64_t s = e.offset / kSector; s <= (e.end() - 1) / kSector; ++s) touched[s].push_back(i);
  }

  uint64_t finalSize = 0;
  for (uint64_t s = 0; s < sectors; ++s) {
    uint64_t start = s * kSector, end = start + kSector;
    auto it = touched.find(s);
    if (it == touched.end()) {
      if (start < flushedSize) finalSize = std::max(finalSize, std::min(flushedSize, end));
      continue;
    }
    const std::vector<size_t>& list = it->second;
    size_t m = list.size();
    // How many of the sector's m changes survive, from 0 to m; the random mode draws it separately
    // for each sector. One write over two sectors can therefore survive in one and be lost in the
    // other, like a torn write on a real disk.
    size_t keep = mode == CrashMode::kKeepAll ? m
                  : mode == CrashMode::kDropAll ? 0
                                                : static_cast<size_t>(rng() % (m + 1));
    // Undo the changes after the kept state, newest first, within this sector.
    for (size_t t = m; t > keep; --t) {
      const Event& e = log.events[list[t - 1]];
      uint64_t from = std::max(start, e.offset), to = std::min(end, e.end());
      content.replace(from, to - from, e.oldData, from - e.offset, to - from);
    }
    // The file size at this sector's kept state; the furthest end over all sectors wins. With 100
    // flushed bytes and a 1000-byte append, dropping everything gives 100. Keeping only the last
    // sector gives 1100, and the dropped bytes from 100 to 1023 read as zeros, as oldData holds
    // them.
    uint64_t size = keep == 0 ? log.events[list[0]].sizeBefore : log.events[list[keep - 1]].sizeAfter;
    if (size > start) finalSize = std::max(finalSize, std::min(size, end));
  }

  // Sets the length first, cutting the file or growing it with zeros. After that only touched
  // sectors are written back, the last one perhaps in part.
  if (::ftruncate(log.fd, static_cast<off_t>(finalSize)) != 0) {
    return osErrorFromErrno(errno, OsOperation::kWrite);
  }
  for (const auto& [s, list] : touched) {
    uint64_t start = s * kSector;
    if (start >= finalSize) continue;
    uint64_t length = std::min(kSector, finalSize - start);
    if (::pwrite(log.fd, content.data() + start, length, static_cast<off_t>(start)) !=
        static_cast<ssize_t>(length)) {
      return osErrorFromErrno(errno, OsOperation::kWrite);
    }
  }
  return os_error::kOk;
}

FaultInjectingEnv::FaultInjectingEnv(Env* base)
    : base_(base ? base : &Env::system()), state_(std::make_shared<State>()) {}

FaultInjectingEnv::~FaultInjectingEnv() = default;

void FaultInjectingEnv::addFault(const Fault& fault) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  state_->faults.push_back(fault);
  state_->seen.push_back(0);
}

void FaultInjectingEnv::clearFaults() {
  std::lock_guard<std::mutex> guard(state_->mutex);
  state_->faults.clear();
  state_->seen.clear();
}

FaultInjectingEnv::Counters FaultInjectingEnv::counters(const std::string& path) const {
  std::lock_guard<std::mutex> guard(state_->mutex);
  auto it = state_->counters.find(path);
  return it == state_->counters.end() ? Counters{} : it->second;
}

FaultInjectingEnv::Counters FaultInjectingEnv::totals() const {
  std::lock_guard<std::mutex> guard(state_->mutex);
  return state_->totals;
}

// Leaves the match counts of the faults alone, so a fault still waiting for its nth call is not
// put off.
void FaultInjectingEnv::resetCounters() {
  std::lock_guard<std::mutex> guard(state_->mutex);
  state_->counters.clear();
  state_->totals = Counters{};
}

size_t FaultInjectingEnv::unflushedWriteCount(const std::string& path) const {
  FileId id;
  if (base_->fileIdentity(path, &id) != os_error::kOk) return 0;
  std::lock_guard<std::mutex> guard(state_->mutex);
  auto it = state_->logs.find(id);
  return it == state_->logs.end() ? 0 : it->second.events.size();
}

OsError FaultInjectingEnv::simulateCrash(CrashMode mode, uint64_t seed) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  for (FaultHandle* handle : state_->handles) handle->kill();
  // One generator serves all files in FileId order, so the random outcome depends on the seed and
  // on that order.
  std::mt19937_64 rng(seed);
  OsError first = os_error::kOk;
  for (auto& [id, log] : state_->logs) {
    OsError e = state_->crashFile(log, mode, rng);
    // A failure does not stop the loop: the other files still go through the crash, and the first
    // error is returned.
    if (first == os_error::kOk) first = e;
    closeLog(log);
  }
  state_->logs.clear();
  return first;
}

// What was written so far now counts as durable: a later crash finds no events to undo for it.
void FaultInjectingEnv::forgetUnflushed() {
  std::lock_guard<std::mutex> guard(state_->mutex);
  for (auto& [id, log] : state_->logs) closeLog(log);
  state_->logs.clear();
}

OsError FaultInjectingEnv::open(const std::string& path, OpenMode mode,
                                std::unique_ptr<FileHandle>* out) {
  out->reset();
  const bool creates = mode.disposition == Disposition::kCreateAlways ||
                       mode.disposition == Disposition::kCreateNew ||
                       (mode.disposition == Disposition::kOpenOrCreate && !base_->fileExists(path));
  {
    std::lock_guard<std::mutex> guard(state_->mutex);
    ++state_->countersOf(path).opens;
    ++state_->totals.opens;
    // The kOpen fault is asked first; if it fires, the call is not counted as a create and no
    // kCreate fault sees it. Either fault returns before the base is called, so no file appears.
    if (const auto* fault = state_->check(Op::kOpen, path)) return fault->error;
    if (creates) {
      ++state_->countersOf(path).creates;
      ++state_->totals.creates;
      if (const auto* fault = state_->check(Op::kCreate, path)) return fault->error;
    }
  }
  std::unique_ptr<FileHandle> base;
  OsError e = base_->open(path, mode, &base);
  if (e != os_error::kOk) return e;
  *out = std::make_unique<FaultHandle>(state_, std::move(base));
  return os_error::kOk;
}

OsError FaultInjectingEnv::deleteFile(const std::string& path) {
  FileId id;
  // The identity is read before the deletion, since the path may name nothing afterwards. It is
  // needed to find and drop the file's log once the deletion succeeds.
  bool known = base_->fileIdentity(path, &id) == os_error::kOk;
  OsError e = base_->deleteFile(path);
  if (e == os_error::kOk && known) {
    std::lock_guard<std::mutex> guard(state_->mutex);
    auto it = state_->logs.find(id);
    if (it != state_->logs.end()) {
      closeLog(it->second);
      state_->logs.erase(it);
    }
  }
  return e;
}

// No fault or counter applies here. The logs need no change either: they go by identity, and their
// descriptors stay on the same file when its name changes.
OsError FaultInjectingEnv::renameFile(const std::string& from, const std::string& to,
                                      bool replaceExisting) {
  return base_->renameFile(from, to, replaceExisting);
}
OsError FaultInjectingEnv::copyFile(const std::string& from, const std::string& to,
                                    bool failIfExists) {
  return base_->copyFile(from, to, failIfExists);
}
OsError FaultInjectingEnv::appendToFile(const std::string& path, std::string_view data) {
  return base_->appendToFile(path, data);
}
bool FaultInjectingEnv::fileExists(const std::string& path) { return base_->fileExists(path); }
bool FaultInjectingEnv::isDirectory(const std::string& path) { return base_->isDirectory(path); }
OsError FaultInjectingEnv::fileSize(const std::string& path, uint64_t* out) {
  return base_->fileSize(path, out);
}
OsError FaultInjectingEnv::fileTimes(const std::string& path, FileTimes* out) {
  return base_->fileTimes(path, out);
}
OsError FaultInjectingEnv::fileIdentity(const std::string& path, FileId* out) {
  return base_->fileIdentity(path, out);
}
OsError FaultInjectingEnv::makeDirectory(const std::string& path) {
  return base_->makeDirectory(path);
}
OsError FaultInjectingEnv::removeDirectory(const std::string& path) {
  return base_->removeDirectory(path);
}
OsError FaultInjectingEnv::listDirectory(const std::string& path, std::vector<std::string>* names) {
  return base_->listDirectory(path, names);
}
OsError FaultInjectingEnv::currentDirectory(std::string* out) {
  return base_->currentDirectory(out);
}

OsError FaultInjectingEnv::createTempFile(const std::string& dir, const std::string& prefix,
                                          std::string* path, std::unique_ptr<FileHandle>* out) {
  out->reset();
  {
    // Its name is not known before it exists: the fault matches the folder.
    std::lock_guard<std::mutex> guard(state_->mutex);
    // Counted in the totals only, as there is no path yet for a per-file counter.
    ++state_->totals.creates;
    if (const auto* fault = state_->check(Op::kCreate, dir)) return fault->error;
  }
  std::unique_ptr<FileHandle> base;
  OsError e = base_->createTempFile(dir, prefix, path, &base);
  if (e != os_error::kOk) return e;
  *out = std::make_unique<FaultHandle>(state_, std::move(base));
  return os_error::kOk;
}

}  // namespace qv::platform
