#include "platform/private_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/test_support.h"

namespace qv::platform {
namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(PrivateDirectoryTest, IsTheUsersAloneAndUnique) {
  testing::ScratchDir scratch;
  std::string a, b;
  ASSERT_EQ(makePrivateDirectory("qvpages", &a, scratch.path()), 0);
  ASSERT_EQ(makePrivateDirectory("qvpages", &b, scratch.path()), 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(scratch.path() + "/qvpages", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(removePrivateDirectory(a), 0);
  EXPECT_EQ(removePrivateDirectory(b), 0);
}

TEST(PrivateDirectoryTest, RemovalTakesItsFilesButFollowsNoLink) {
  testing::ScratchDir scratch;
  std::string outside = scratch.file("keep.txt");
  std::ofstream(outside) << "mine";
  std::string dir;
  ASSERT_EQ(makePrivateDirectory("qvpages", &dir, scratch.path()), 0);
  std::ofstream(dir + "/page0001.txt") << "one";
  std::ofstream(dir + "/page0002.txt") << "two";
  ASSERT_EQ(::symlink(outside.c_str(), (dir + "/link").c_str()), 0);
  ASSERT_EQ(::mkdir((dir + "/empty").c_str(), 0700), 0);
  EXPECT_EQ(removePrivateDirectory(dir), 0);
  EXPECT_FALSE(exists(dir));
  EXPECT_TRUE(exists(outside));
  EXPECT_EQ(removePrivateDirectory(dir), 0);  // already gone
}

TEST(PrivateDirectoryTest, BadPrefixOrParentIsRefused) {
  std::string dir;
  EXPECT_EQ(makePrivateDirectory("a/b", &dir), os_error::kInvalidName);
  EXPECT_EQ(makePrivateDirectory("p", &dir, "/nonexistent-qv-dir"), os_error::kPathNotFound);
}

TEST(PrivateDirectoryTest, TheRuntimeDirectoryIsPreferredWhenUsable) {
  testing::ScratchDir scratch;
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  std::string keep = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", scratch.path().c_str(), 1);
  EXPECT_EQ(privateDirectoryParent(), scratch.path());
  ::setenv("XDG_RUNTIME_DIR", "/nonexistent-qv-dir", 1);
  EXPECT_EQ(privateDirectoryParent(), tempDirectory());
  if (saved) ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1); else ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(PrivateDirectoryTest, WhatIsLeftGoesWhenTheProcessExits) {
  testing::ScratchDir scratch;
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string dir;
    if (makePrivateDirectory("qvpages", &dir, scratch.path()) != 0) ::_exit(2);
    std::ofstream(dir + "/page0001.txt") << "left behind";
    std::string line = dir + "\n";
    if (::write(pipeFds[1], line.data(), line.size()) < 0) ::_exit(3);
    std::exit(0);  // runs the exit handlers, as a halt does
  }
  ::close(pipeFds[1]);
  char buffer[512] = {};
  ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer - 1);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_GT(n, 1);
  std::string dir(buffer, static_cast<size_t>(n - 1));
  EXPECT_FALSE(exists(dir));
}

}  // namespace
}  // namespace qv::platform
