/*
 * Runs completeFileName() over a table of names and checks both the kind of result and the
 * completed path, which must stay empty when the name is refused.
 */
#include "platform/file_names.h"

#include <gtest/gtest.h>

#include "platform/env.h"

namespace qv::platform {
namespace {

// The kinds of result; the rules themselves are tested with the file layer's numbers
// (store/file_names_test.cc).
TEST(FileNames, CompletionTellsAnInvalidNameFromAComplete) {
  std::string cwd;
  ASSERT_EQ(Env::current().currentDirectory(&cwd), os_error::kOk);
  // At the root the expected path would otherwise begin with two slashes, "//pages", where the
  // completed one has a single slash.
  if (cwd == "/") cwd.clear();
  struct Case {
    std::string name;
    NameResult::Kind kind;
    std::string full;
  } cases[] = {
      {"pages\\report", NameResult::kOk, cwd + "/pages/report.PRN"},
      {"/data/TEST\\!people", NameResult::kOk, "/data/TEST.PRN\\!people"},
      {"", NameResult::kInvalidName, ""},
      {"dir/", NameResult::kInvalidName, ""},
      {std::string(kMaxFileName + 1, 'a'), NameResult::kInvalidName, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string full;
    const NameResult r = completeFileName(c.name, ".PRN", false, full);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(full, c.full);
  }
}

}  // namespace
}  // namespace qv::platform
