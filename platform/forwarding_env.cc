/*
 * Implements the forwarding calls that hand out a file handle: the base opens or creates it, and
 * wrap() decides what the caller receives.
 */
#include "platform/forwarding_env.h"

namespace qv::platform {

OsError ForwardingEnv::open(const std::string& path, OpenMode mode, std::unique_ptr<FileHandle>* out) {
  std::unique_ptr<FileHandle> inner;
  const OsError e = base_->open(path, mode, &inner);
  // On an error wrap() is not called and *out keeps its old value.
  if (e == os_error::kOk) *out = wrap(std::move(inner));
  return e;
}

OsError ForwardingEnv::createTempFile(const std::string& dir, const std::string& prefix, std::string* path,
                                      std::unique_ptr<FileHandle>* out) {
  std::unique_ptr<FileHandle> inner;
  const OsError e = base_->createTempFile(dir, prefix, path, &inner);
  if (e == os_error::kOk) *out = wrap(std::move(inner));
  return e;
}

}  // namespace qv::platform
