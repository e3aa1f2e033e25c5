#include "toolkit/page_directory.h"

#include <cstdio>

#include "platform/private_directory.h"

namespace qv::tk {

std::string pageFileName(int number, std::string_view extension) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", number < 0 ? 0 : number);
  std::string name = std::string("page") + digits;
  if (!extension.empty()) name += "." + std::string(extension);
  return name;
}

PageDirectory::~PageDirectory() { remove(); }

int PageDirectory::create() {
  if (!path_.empty()) return 0;
  return platform::makePrivateDirectory("qvreport-", &path_);
}

std::string PageDirectory::pageFile(int number, std::string_view extension) {
  if (create() != 0) return std::string();
  return path_ + "/" + pageFileName(number, extension);
}

void PageDirectory::remove() {
  if (path_.empty()) return;
  // A directory that cannot be removed now is removed at process exit.
  (void)platform::removePrivateDirectory(path_);
  path_.clear();
}

}  // namespace qv::tk
