/*
 * Compares the identity of an open handle with the one its path leads to now, and lets each
 * question it cannot answer pass as ok.
 */
#include "store/quorvane/file_still_named.h"

namespace qv::quorvane {

StoreStatus stillNamedByPath(platform::FileHandle& handle, const std::string& path) {
  platform::FileId held, named;
  if (handle.identity(&held) != platform::os_error::kOk) return StoreStatus::ok();
  const platform::OsError error = platform::Env::current().fileIdentity(path, &named);
  // A missing directory counts as a missing file.
  if (error == platform::os_error::kFileNotFound || error == platform::os_error::kPathNotFound)
    return StoreStatus::os(platform::os_error::kFileNotFound);
  if (error != platform::os_error::kOk) return StoreStatus::ok();
  return named == held ? StoreStatus::ok() : StoreStatus::os(platform::os_error::kFileNotFound);
}

}  // namespace qv::quorvane
