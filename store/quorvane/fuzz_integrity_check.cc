// Feeds damaged data files to the integrity check, which must report rather
// than crash or hang. The input either is the whole file (first byte even) or
// a list of edits to a small sound file made at start: 3-byte edits (offset
// high, offset low, XOR mask) after a byte that says where to cut the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/env.h"
#include "store/quorvane/driver_test_table.h"
#include "store/quorvane/integrity_check.h"

namespace {

using namespace qv;

std::string g_path;
std::string g_sound;

std::string readAll(const std::string& path) {
  std::unique_ptr<platform::FileHandle> h;
  platform::OpenMode mode;
  mode.access = platform::Access::kRead;
  if (platform::Env::system().open(path, mode, &h) != platform::os_error::kOk) return {};
  uint64_t size = 0;
  if (h->size(&size) != platform::os_error::kOk) __builtin_trap();
  std::string bytes(size, '\0');
  size_t got = 0;
  if (h->readAt(0, bytes.data(), bytes.size(), &got) != platform::os_error::kOk) __builtin_trap();
  bytes.resize(got);
  return bytes;
}

void writeAll(const std::string& path, const std::string& bytes) {
  std::unique_ptr<platform::FileHandle> h;
  platform::OpenMode mode;
  mode.disposition = platform::Disposition::kCreateAlways;
  if (platform::Env::system().open(path, mode, &h) != platform::os_error::kOk) __builtin_trap();
  if (!bytes.empty() && h->writeAt(0, bytes.data(), bytes.size()) != platform::os_error::kOk) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::unique_ptr<platform::FileHandle> h;
  if (platform::Env::system().createTempFile("", "qv-fuzz-check-", &g_path, &h) != platform::os_error::kOk) {
    __builtin_trap();
  }
  h.reset();
  std::atexit([] { platform::ignoreOsError(platform::Env::system().deleteFile(g_path), "only litter"); });
  const std::string made = g_path + ".qvn";
  {
    quorvane::driver_testing::DriverTable t(made);
    if (store::createFile(t.file) != 0 || store::openFile(t.file) != 0) __builtin_trap();
    for (int i = 0; i < 60; ++i) {
      char name[24];
      std::snprintf(name, sizeof name, "Row%03d", i);
      t.setNotes(i % 5 == 0 ? std::string(290, 'm') : std::string());
      if (t.addRow(name, i, i % 4) != 0) __builtin_trap();
    }
    if (store::closeFile(t.file) != 0) __builtin_trap();
  }
  g_sound = readAll(made);
  platform::ignoreOsError(platform::Env::system().deleteFile(made), "only litter");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file;
  if (size > 0 && data[0] % 2 == 0) {
    file.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  } else {
    file = g_sound;
    if (size > 1 && data[1] != 0xFF) file.resize(file.size() * data[1] / 255);
    for (size_t i = 2; i + 2 < size && !file.empty(); i += 3) {
      const size_t at = ((size_t(data[i]) << 8) | data[i + 1]) * 7 % file.size();
      file[at] = char(file[at] ^ data[i + 2]);
    }
  }
  writeAll(g_path, file);
  quorvane::CheckOptions options;
  options.holdReaderSlot = false;
  quorvane::IntegrityReport report = quorvane::checkIntegrity(platform::Env::system(), g_path, options);
  // The untouched file must stay sound: the check invents no findings.
  if (file == g_sound && report.status != quorvane::IntegrityStatus::kSound) __builtin_trap();
  for (const quorvane::IntegrityFinding& f : report.findings) (void)quorvane::formatFinding(f);
  return 0;
}
