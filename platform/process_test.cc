/*
 * Exercises thread start-up, thread numbering, stack sizes and end hooks, then the manual and
 * system clocks. Thread tests pass results out through atomics and read them after a join, so no
 * thread is still running when they are compared. The clock tests go through the Clock interface,
 * first with a fixed time installed for one scope and then with the real one.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/clock.h"

namespace qv::platform {
namespace {

TEST(ProcessTest, ModulePathIsThisProgram) {
  std::string path = modulePath();
  EXPECT_EQ(path.substr(path.find_last_of('/') + 1), "qv_platform_tests");
}

TEST(ProcessTest, ThreadsGetTheirOwnSmallNumbers) {
  EXPECT_EQ(threadNumber(), 1) << "the main thread";
  std::atomic<int> first{0}, second{0}, again{0};
  std::unique_ptr<Thread> a, b;
  // Joining a before b starts fixes the order in which the two ask for a number, which the final
  // comparison relies on.
  ASSERT_EQ(Thread::start([&] { first = threadNumber(); again = threadNumber(); }, 50000, &a), 0);
  a->join();
  ASSERT_EQ(Thread::start([&] { second = threadNumber(); }, 50000, &b), 0);
  b->join();
  EXPECT_GT(first, 1);
  EXPECT_EQ(again, first);
  EXPECT_GT(second, first) << "numbers are not reused";
}

TEST(ProcessTest, SmallStacksAreRaisedToTheMinimum) {
  EXPECT_GE(effectiveStackSize(50000), kMinimumStackSize);
  EXPECT_GE(effectiveStackSize(16 * 1024 * 1024), 16u * 1024 * 1024);
  // A thread asking for 50000 bytes can still use a few hundred KiB of stack.
  std::atomic<int> sum{0};
  std::unique_ptr<Thread> t;
  ASSERT_EQ(Thread::start(
                [&] {
                  // Writing one byte every 4096 touches the whole 400 KiB; volatile keeps the
                  // compiler from dropping the writes.
                  volatile char big[400 * 1024];
                  for (size_t i = 0; i < sizeof big; i += 4096) big[i] = 1;
                  sum = big[0] + big[4096];
                },
                50000, &t),
            0);
  t.reset();  // joins
  EXPECT_EQ(sum, 2);
}

thread_local int t_work = 0;
std::atomic<int> g_seenAtEnd{0};

TEST(ProcessTest, EndHooksRunOnTheEndingThreadWithItsThreadLocals) {
  // The hook stays registered for later threads too; it adds 0 for those that leave t_work alone.
  addThreadEndHook([] { g_seenAtEnd += t_work; });
  std::unique_ptr<Thread> t;
  ASSERT_EQ(Thread::start([] { t_work = 7; }, 0, &t), 0);
  t->join();
  EXPECT_EQ(g_seenAtEnd, 7);
}

TEST(ClockTest, ManualClockIsReplaceableAndSleepsInstantly) {
  ManualClock clock(LocalDateTime{2024, 2, 29, 0, 23, 59, 59, 99});
  ScopedClock use(&clock);
  Clock& c = Clock::current();
  LocalDateTime now = c.localNow();
  EXPECT_EQ(now.dayOfWeek, 4) << "29 February 2024 was a Thursday";
  // 23*360000 + 59*6000 + 59*100 + 99 = 8639999, the last hundredth of a day.
  EXPECT_EQ(c.hundredthsOfDay(), 8639999);
  EXPECT_EQ(c.calendarSeconds(), 1709251199);
  // Ten milliseconds are one hundredth, enough to carry through every field into 1 March.
  c.sleepMillis(10);
  now = c.localNow();
  EXPECT_EQ((std::vector<int>{now.year, now.month, now.day, now.hour, now.minute, now.second,
                              now.hundredths}),
            (std::vector<int>{2024, 3, 1, 0, 0, 0, 0}));
  EXPECT_EQ(c.monotonicMillis(), 10);
  LocalDateTime epoch = c.localTimeOf(0);
  EXPECT_EQ((std::vector<int>{epoch.year, epoch.month, epoch.day, epoch.dayOfWeek}),
            (std::vector<int>{1970, 1, 1, 4}));
}

TEST(ClockTest, SystemClockAgreesWithItself) {
  Clock& c = Clock::system();
  LocalDateTime now = c.localNow();
  EXPECT_GE(now.year, 2024);
  EXPECT_LT(c.hundredthsOfDay(), 8640000);
  int64_t m = c.monotonicMillis();
  c.sleepMillis(1);
  EXPECT_GE(c.monotonicMillis(), m + 1);
}

}  // namespace
}  // namespace qv::platform
