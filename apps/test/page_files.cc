/*
 * Settles the file for one report page, with an empty string as the answer to any failure.
 */
#include "apps/test/page_files.h"

#include "apps/test/app_globals.h"
#include "platform/env.h"

namespace qv::testapp {

namespace {
constexpr size_t kPageFileNameSize = 260;
}

std::string namePageFile(tk::Report& report, int page) {
  std::string name = report.pageFile(page);
  if (name.empty() || name.size() > kPageFileNameSize) return std::string();
  pageFileName = name;
  platform::Env& env = platform::Env::current();
  // Appending an empty view creates a missing file, while an existing one keeps its contents.
  if (!env.fileExists(name) && env.appendToFile(name, std::string_view()) != 0) return std::string();
  return name;
}

}  // namespace qv::testapp
