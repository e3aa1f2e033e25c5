// One case of a test run in a child process of its own, so that what one case leaves in the
// process (a store that has met a failing disk, a program that ended) cannot reach the
// next. The child fills a fixed-size result and sends it back through a pipe.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/torture/torture_child.h"

namespace qv::e2e::faults {

// What a case saw: the boxes the program showed (caption and lines), free words, and how
// many test failures the child met.
struct CaseResult {
  int32_t failures = 0;
  int32_t values[8] = {};
  char boxes[2048] = {};
  char words[1024] = {};

  void addBox(const std::string& box) { append(boxes, sizeof boxes, box + "; "); }
  void say(const std::string& text) { append(words, sizeof words, text + "; "); }

 private:
  static void append(char* to, size_t size, const std::string& text) {
    const size_t used = std::strlen(to);
    std::strncat(to, text.c_str(), size - used - 1);
  }
};

inline int failuresSoFar() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return info != nullptr ? info->result()->total_part_count() : 0;
}

// The child's side: sends what the case saw so far, for a case whose program then ends
// the process itself (a fatal error). Once only; runInChild sends it otherwise.
struct ChildReport {
  int fd = -1;
  int failuresBefore = 0;
  bool sent = false;
  void send(CaseResult* r) {
    if (sent) return;
    sent = true;
    r->failures = failuresSoFar() - failuresBefore;
    (void)torture::TortureChild::report(fd, *r);
  }
};
inline ChildReport& childReport() {
  static ChildReport report;
  return report;
}

// Runs body in a child; false (with a test failure) when the child did not report back or
// ended otherwise than with `status`.
inline bool runInChild(const std::function<void(CaseResult*)>& body, CaseResult* out, int status = 0) {
  torture::TortureChild child([&](int fd) {
    auto* r = new CaseResult;  // the child leaves with _exit
    childReport() = ChildReport{fd, failuresSoFar(), false};
    body(r);
    childReport().send(r);
  });
  if (!child.started()) {
    ADD_FAILURE() << "no child process";
    return false;
  }
  const bool got = child.read(out);
  const int ended = child.wait();
  if (!got || ended != status) {
    ADD_FAILURE() << "the child ended with " << ended << (got ? "" : " before it reported");
    return false;
  }
  EXPECT_EQ(out->failures, 0) << "the child's output says what failed there";
  return true;
}

}  // namespace qv::e2e::faults
