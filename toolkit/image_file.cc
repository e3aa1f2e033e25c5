/*
 * Loads an image file whole into shared memory and tells JPEG names by their extension; each
 * failure to read ends in nullptr.
 */
#include "toolkit/image_file.h"

#include "platform/env.h"
#include "platform/file_names.h"

namespace qv::tk {

std::shared_ptr<const std::string> readImageFile(std::string_view path) {
  if (path.empty()) return nullptr;
  // Programs write names with "\" or "/" between directories.
  std::string full;
  // A name that cannot be completed is tried as it stands.
  if (!platform::completeFileName(path, "", false, full).isOk()) full = std::string(path);
  platform::OpenMode mode;
  mode.access = platform::Access::kRead;
  mode.share = platform::Share::kDenyNone;
  mode.disposition = platform::Disposition::kOpenExisting;
  std::unique_ptr<platform::FileHandle> file;
  if (platform::Env::current().open(full, mode, &file) != 0 || !file) return nullptr;
  uint64_t size = 0;
  // Checked before the buffer is allocated.
  if (file->size(&size) != 0 || size > (64u << 20)) return nullptr;
  auto data = std::make_shared<std::string>(static_cast<size_t>(size), '\0');
  size_t got = 0;
  // A short read counts as a failure, while an empty file gives an empty string, not nullptr.
  if (size > 0 && (file->readAt(0, data->data(), data->size(), &got) != 0 || got != size)) return nullptr;
  return data;
}

bool isJpegName(std::string_view path) {
  // Only the last dot counts: "scan.1.JPG" gives "jpg".
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext;
  for (char c : path.substr(dot + 1)) ext += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jfif";
}

}  // namespace qv::tk
