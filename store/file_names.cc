/*
 * Completes file names through the platform and copies or moves files, reporting outcomes in the
 * file layer's error numbers. A copy or move tries up to two destinations, the second only when
 * the first fails, and both go through the same attempt step.
 */
#include "store/file_names.h"

#include "platform/env.h"
#include "store/error_state.h"

namespace qv::store {
namespace {

// A name the platform could not complete, as the file layer reports it.
int32_t storeResult(const platform::NameResult& r) {
  switch (r.kind) {
    case platform::NameResult::kOk:
      return 0;
    case platform::NameResult::kInvalidName:
      return ErrInvalidFilename;
    case platform::NameResult::kSystemError:
      break;
  }
  return ErrSystemBase + r.error;
}

}  // namespace

int32_t completeFileName(std::string_view name, std::string_view defaultExtension, bool replaceExtension,
                         std::string& full) {
  return storeResult(platform::completeFileName(name, defaultExtension, replaceExtension, full));
}

int32_t copyOrMoveFile(std::string_view source, std::string_view target, bool rename) {
  platform::Env& env = platform::Env::current();
  const std::string from = platform::withSlashes(source);
  const size_t slash = from.rfind('/');
  const std::string sourceName = slash == std::string::npos ? from : from.substr(slash + 1);
  const size_t dot = sourceName.rfind('.');
  // The dot is sought in the file name alone, so one in a directory name doesn't count:
  // "x.d/a.b.dat" gives ".dat", "x.d/a" gives none.
  const std::string sourceExtension = dot == std::string::npos ? "" : sourceName.substr(dot);

  auto attempt = [&](const std::string& to) -> int32_t {
    platform::OsError error;
    if (rename) {
      error = env.renameFile(from, to, false);
      if (error == 0) return 0;
      if (error == ErrFileNotFound || error == ErrPathNotFound) return error;
      return ErrAccessDenied;
    }
    platform::FileId a, b;
    // If either identity cannot be read, the copy goes ahead and its own error decides.
    if (env.fileIdentity(from, &a) == 0 && env.fileIdentity(to, &b) == 0 && a == b) return 0;
    error = env.copyFile(from, to, false);
    if (error == 0) return 0;
    if (error == ErrPathNotFound || error == 123) return ErrInvalidFilename;
    return error;
  };

  std::string asDirectory(target);
  if (!asDirectory.empty() && asDirectory.back() == ':') {
    // "D:" becomes "D:./a.dat", relative to that drive's current directory; "D:/a.dat" would name
    // its root.
    asDirectory += "./";
  } else if (asDirectory.empty() || (asDirectory.back() != '/' && asDirectory.back() != '\\')) {
    asDirectory += "/";
  }
  asDirectory += sourceName;
  std::string first;
  int32_t result = storeResult(platform::completePath(asDirectory, "", false, first));
  if (result == 0) result = attempt(first);
  if (result == 0) return 0;
  // From here the first attempt's error is dropped, and the caller sees only how the second one
  // ends.
  std::string second;
  const int32_t named = storeResult(platform::completePath(target, sourceExtension, false, second));
  if (named != 0) return named;
  return attempt(second);
}

}  // namespace qv::store
