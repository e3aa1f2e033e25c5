/*
 * Runs the making, sweeping and removal of private directories against the real file system, with
 * forked children standing in for other programs. A child sends its directory's path back through
 * a pipe, since its memory is its own after the fork. Tests that make a directory pass a scratch
 * path as parent, which keeps their sweeps out of the user's runtime directory. The order of
 * forking, reading the path and reaping decides which owner locks are held when the next directory
 * is made.
 */
#include "platform/private_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "platform/test_support.h"

namespace qv::platform {
namespace {

// Uses lstat so that a link counts as itself, even when its target is gone.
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
  // Unlinking a directory as a file fails with EISDIR on Linux; removeTree then tries again with
  // AT_REMOVEDIR, which works because this one is empty.
  ASSERT_EQ(::mkdir((dir + "/empty").c_str(), 0700), 0);
  EXPECT_EQ(removePrivateDirectory(dir), 0);
  EXPECT_FALSE(exists(dir));
  EXPECT_TRUE(exists(outside));
  // The open fails with ENOENT, which removeTree counts as success.
  EXPECT_EQ(removePrivateDirectory(dir), 0);  // already gone
}

TEST(PrivateDirectoryTest, BadPrefixOrParentIsRefused) {
  std::string dir;
  EXPECT_EQ(makePrivateDirectory("a/b", &dir), os_error::kInvalidName);
  EXPECT_EQ(makePrivateDirectory("", &dir), os_error::kInvalidName);
  // The sweep gives up quietly on a parent it cannot open, so the error comes from mkdtemp's
  // ENOENT.
  EXPECT_EQ(makePrivateDirectory("p", &dir, "/nonexistent-qv-dir"), os_error::kPathNotFound);
}

TEST(PrivateDirectoryTest, TheRuntimeDirectoryIsPreferredWhenUsable) {
  testing::ScratchDir scratch;
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied because setenv may invalidate the string getenv returned.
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
  // The child writes the path before its exit handler removes the directory, so the check has to
  // wait until it has ended.
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_GT(n, 1);
  // Drops the newline: 30 bytes read give a path of 29.
  std::string dir(buffer, static_cast<size_t>(n - 1));
  EXPECT_FALSE(exists(dir));
}

// A child that makes a directory, says where, and then either waits (alive) or is killed.
struct Child {
  pid_t pid = -1;
  // Empty when the child could not be started or reported no path.
  std::string dir;
  int release = -1;  // closing it lets a waiting child end
};

// Returns after reading the child's path, which is written only once makePrivateDirectory has
// succeeded, so the owner lock was already taken by then.
Child startChild(const std::string& parent, bool killed) {
  int out[2], hold[2];
  Child c;
  if (::pipe(out) != 0 || ::pipe(hold) != 0) return c;
  c.pid = ::fork();
  if (c.pid == 0) {
    ::close(out[0]);
    ::close(hold[1]);  // the parent's end: closing it there ends the wait here
    std::string dir;
    if (makePrivateDirectory("qvpages", &dir, parent) != 0) ::_exit(2);
    std::ofstream(dir + "/page0001.txt") << "a page";
    std::string line = dir + "\n";
    if (::write(out[1], line.data(), line.size()) < 0) ::_exit(3);
    if (killed) ::raise(SIGKILL);  // no exit handler runs
    // Nothing is ever written to this pipe: the read ends at end of file when the parent closes
    // release, and the lock stays held until then.
    char byte;
    (void)::read(hold[0], &byte, 1);
    ::_exit(0);
  }
  ::close(out[1]);
  ::close(hold[0]);
  char buffer[512] = {};
  ssize_t n = ::read(out[0], buffer, sizeof buffer - 1);
  ::close(out[0]);
  if (n > 1) c.dir.assign(buffer, static_cast<size_t>(n - 1));
  c.release = hold[1];
  if (killed) {
    // Once the killed child is reaped its descriptors are closed and its lock is free, so the
    // caller's next sweep can take it.
    int status = 0;
    ::waitpid(c.pid, &status, 0);
  }
  return c;
}

TEST(PrivateDirectoryTest, ADirectoryAKilledProcessLeftIsRemovedByTheNextOneMade) {
  testing::ScratchDir scratch;
  Child alive = startChild(scratch.path(), false);
  Child dead = startChild(scratch.path(), true);  // made after the live one: nothing swept it yet
  ASSERT_FALSE(dead.dir.empty());
  ASSERT_FALSE(alive.dir.empty());
  ASSERT_TRUE(exists(dead.dir + "/page0001.txt"));
  std::string mine, other;
  ASSERT_EQ(makePrivateDirectory("qvpages", &mine, scratch.path()), 0);
  EXPECT_FALSE(exists(dead.dir));                   // its owner is gone
  EXPECT_TRUE(exists(alive.dir + "/page0001.txt"));  // its owner still runs
  // This sweep opens the owner file of mine again in the same process. An open-file-description
  // lock conflicts even then, where a classic per-process lock would be granted and the directory
  // removed.
  ASSERT_EQ(makePrivateDirectory("qvpages", &other, scratch.path()), 0);
  EXPECT_TRUE(exists(mine));                         // this process's own stay too
  ::close(alive.release);
  int status = 0;
  ::waitpid(alive.pid, &status, 0);
  EXPECT_EQ(removePrivateDirectory(mine), 0);
  EXPECT_EQ(removePrivateDirectory(other), 0);
}

// Two processes making directories side by side, as two reports starting at once: each one
// sweeps the other's parent while the other makes its own, and no directory is ever taken
// for left behind between its making and its owner's lock.
TEST(PrivateDirectoryTest, ADirectoryBeingMadeIsNeverSweptByAnotherProcess) {
  testing::ScratchDir scratch;
  constexpr int kRounds = 3000;
  // Counts directories that were made successfully but are gone by the time of the stat.
  auto makeAndCheck = [&] {
    int lost = 0;
    for (int i = 0; i < kRounds; ++i) {
      std::string dir;
      if (makePrivateDirectory("qvrace", &dir, scratch.path()) != 0) continue;
      struct stat st {};
      if (::stat(dir.c_str(), &st) != 0) ++lost;
      (void)removePrivateDirectory(dir);
    }
    return lost;
  };
  // Forked before either side makes its directories, so neither inherits the other's lock
  // descriptors; an inherited copy would keep a lock held after its owner closed it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Reduced to 0 or 1 because an exit status keeps only 8 bits: 256 losses would read as 0.
  if (child == 0) ::_exit(makeAndCheck() == 0 ? 0 : 1);
  // Runs before the waitpid so that both loops overlap.
  const int lostHere = makeAndCheck();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(lostHere, 0) << "directories swept away as they were made";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process lost directories as it made them";
}

}  // namespace
}  // namespace qv::platform
