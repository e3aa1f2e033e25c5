// Helpers for tests of the data file: a scratch directory, records made of
// text, whole-file scans and write operations.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/env.h"
#include "store/quorvane/quorvane_file.h"

namespace qv::quorvane::testing {

// Read/write, deny none, created when missing.
inline constexpr uint16_t kSharedCreate = 0x42 | kAccessCreate;
inline constexpr uint16_t kShared = 0x42;

// Owns one directory for its own lifetime. If it could not be made, path_ stays empty: ok() is
// then false, the destructor removes nothing, and file() must not be used, as it would name a file
// in the root directory.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = platform::tempDirectory() + "/qv-pages-XXXXXX";
    // mkdtemp writes the chosen name over the X's in pattern, so the path is taken after the call.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  bool ok() const { return !path_.empty(); }

 private:
  std::string path_;
};

// Key and data lie back to back and the key length marks the border, which keyText and dataText
// use to split them again.
inline Record textRecord(const std::string& key, const std::string& data) {
  Bytes b(key.begin(), key.end());
  b.insert(b.end(), data.begin(), data.end());
  return Record(std::move(b), key.size());
}

inline std::string keyText(const Record& r) { return std::string(r.bytes.begin(), r.bytes.begin() + r.keyLength); }
inline std::string dataText(const Record& r) { return std::string(r.bytes.begin() + r.keyLength, r.bytes.end()); }

using Contents = std::map<std::string, std::string>;

// Every record after the empty record, in key order, as one operation.
inline StoreStatus scan(QuorvaneFile& file, Contents* out) {
  out->clear();
  std::string key;
  for (;;) {
    Record r;
    bool found = false;
    StoreStatus s = file.findNext(ByteView(reinterpret_cast<const uint8_t*>(key.data()), key.size()), &r, &found);
    if (!s.isOk() || !found) {
      // The file is released at the end of the records and after an error alike; the scan's own
      // error goes before one from the release.
      StoreStatus released = file.releaseFile();
      return s.isOk() ? released : s;
    }
    key = keyText(r);
    (*out)[key] = dataText(r);
  }
}

// Runs `body` as one write operation: update state, acquire, body, commit.
inline StoreStatus writeOperation(QuorvaneFile& file, const std::function<StoreStatus(QuorvaneFile&)>& body) {
  StoreStatus s = file.beginUpdate();
  if (!s.isOk()) return s;
  if (file.acquire(true) != kAcquired) return StoreStatus::error(kErrorAccessDenied);
  s = body(file);
  if (!s.isOk()) {
    // Dropped before endUpdate, so that ending the operation has nothing of the failed body left
    // to write.
    file.discardChanges();
    ignoreStatus(file.endUpdate(), "the body's failure is the one returned");
    return s;
  }
  return file.endUpdate();
}

// Writes the whole map as one operation, so a failed insert also drops the records put in before
// it.
inline StoreStatus putAll(QuorvaneFile& file, const Contents& records) {
  return writeOperation(file, [&](QuorvaneFile& f) {
    for (const auto& [key, data] : records) {
      StoreStatus s = f.insert(textRecord(key, data));
      if (!s.isOk()) return s;
    }
    return StoreStatus::ok();
  });
}

// Records with keys "k000000".. and data of varied length, partly repetitive.
inline Contents sampleRecords(int count, int seed, int maxData = 400) {
  Contents out;
  uint32_t x = uint32_t(seed) * 2654435761u + 1;
  for (int i = 0; i < count; ++i) {
    x = x * 1103515245u + 12345u;
    char key[16];
    // Two rounds may draw the same key; the later then replaces the earlier, so the result can
    // hold fewer than count records.
    std::snprintf(key, sizeof key, "k%06u", (x >> 8) % 1000000u);
    // Lengths run from 0 to maxData - 1, and maxData must not be 0.
    const size_t length = (x >> 4) % uint32_t(maxData);
    std::string data(length, ' ');
    // Each 50 bytes are 30 of a running alphabet, then 20 dots.
    for (size_t j = 0; j < length; ++j) data[j] = (j % 50) < 30 ? char('a' + (j + x) % 26) : '.';
    out[key] = data;
  }
  return out;
}

inline std::unique_ptr<QuorvaneFile> openOrFail(const std::string& path, uint16_t access = kSharedCreate,
                                                std::string_view password = {}) {
  std::unique_ptr<QuorvaneFile> file;
  StoreStatus s = QuorvaneFile::open(path, access, password, &file);
  EXPECT_TRUE(s.isOk()) << "open " << path << ": " << s.code();
  return file;
}

}  // namespace qv::quorvane::testing
