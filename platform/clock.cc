/*
 * Reads and converts time behind the Clock interface, once over the POSIX clocks and once over
 * counters that move on request. Clock::current() gives the installed clock, or the system one
 * while g_current is null, and callers then go through the virtual methods. ManualClock keeps its
 * date as one millisecond count, so toMillis and fromMillis convert at its edges and advancing is
 * plain addition. Its wall and monotonic counts share one mutex.
 */
#include "platform/clock.h"

#include <time.h>

#include <atomic>
#include <thread>

namespace qv::platform {
namespace {

LocalDateTime fromTm(const struct tm& local, int hundredths) {
  LocalDateTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.dayOfWeek = local.tm_wday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second reads as :59
  t.hundredths = hundredths;
  return t;
}

class SystemClock : public Clock {
 public:
  LocalDateTime localNow() override {
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    struct tm local {};
    ::localtime_r(&ts.tv_sec, &local);
    return fromTm(local, static_cast<int>(ts.tv_nsec / 10000000));
  }

  int64_t calendarSeconds() override { return static_cast<int64_t>(::time(nullptr)); }

  LocalDateTime localTimeOf(int64_t calendarSeconds) override {
    time_t t = static_cast<time_t>(calendarSeconds);
    struct tm local {};
    ::localtime_r(&t, &local);
    return fromTm(local, 0);
  }

  int64_t monotonicMillis() override {
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }

  void sleepMillis(int64_t ms) override {
    if (ms <= 0) return;
    // ts serves as both request and remainder, so a sleep cut short by a signal goes on with the
    // time left.
    struct timespec ts {};
    ts.tv_sec = ms / 1000;
    // tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
    ts.tv_nsec = (ms % 1000) * 1000000;
    // clock_nanosleep on CLOCK_MONOTONIC: a change of the wall clock cannot shorten it.
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) != 0) {
    }
  }
};

std::atomic<Clock*> g_current{nullptr};

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last in
  // the counted year.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first: -1 gives (-1 - 399) / 400
  // = -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 =
  // 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

LocalDateTime fromMillis(int64_t millis) {
  // Rounds down, so inDay is not negative before 1970 either: -1 ms gives day -1 and inDay
  // 86399999.
  int64_t days = millis >= 0 ? millis / 86400000 : -((-millis + 86399999) / 86400000);
  int64_t inDay = millis - days * 86400000;
  int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  LocalDateTime t;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (t.month <= 2));
  // days % 7 can be as low as -6; adding 11 keeps the sum positive, and day 0 gives 11 % 7 = 4.
  t.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  t.hour = static_cast<int>(inDay / 3600000);
  t.minute = static_cast<int>(inDay / 60000 % 60);
  t.second = static_cast<int>(inDay / 1000 % 60);
  t.hundredths = static_cast<int>(inDay % 1000 / 10);
  return t;
}

int64_t toMillis(const LocalDateTime& t) {
  return daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) *
             86400000 +
         ((t.hour * 60 + t.minute) * 60 + t.second) * 1000LL + t.hundredths * 10LL;
}

}  // namespace

Clock& Clock::system() {
  static SystemClock* clock = new SystemClock();  // never destroyed
  return *clock;
}

Clock& Clock::current() {
  Clock* clock = g_current.load(std::memory_order_acquire);
  return clock ? *clock : system();
}

// Ownership stays with the caller, so the clock must live as long as it is installed.
Clock* Clock::setCurrent(Clock* clock) {
  Clock* previous = g_current.exchange(clock, std::memory_order_acq_rel);
  return previous ? previous : &system();
}

int64_t Clock::hundredthsOfDay() {
  // All fields come from one reading; separate readings could straddle midnight.
  LocalDateTime now = localNow();
  return ((now.hour * 60 + now.minute) * 60 + now.second) * 100LL + now.hundredths;
}

ManualClock::ManualClock(const LocalDateTime& start) : millis_(toMillis(start)) {}

void ManualClock::set(const LocalDateTime& now) {
  std::lock_guard<std::mutex> guard(mutex_);
  // monotonic_ stays as it is, so changing the date does not disturb a wait being measured.
  millis_ = toMillis(now);
}

void ManualClock::advanceMillis(int64_t ms) {
  std::lock_guard<std::mutex> guard(mutex_);
  millis_ += ms;
  monotonic_ += ms;
}

LocalDateTime ManualClock::localNow() {
  std::lock_guard<std::mutex> guard(mutex_);
  return fromMillis(millis_);
}

int64_t ManualClock::calendarSeconds() {
  std::lock_guard<std::mutex> guard(mutex_);
  // Rounds down like fromMillis: -1 ms belongs to second -1, not 0.
  return millis_ >= 0 ? millis_ / 1000 : -((-millis_ + 999) / 1000);
}

LocalDateTime ManualClock::localTimeOf(int64_t calendarSeconds) {
  return fromMillis(calendarSeconds * 1000);
}

int64_t ManualClock::monotonicMillis() {
  std::lock_guard<std::mutex> guard(mutex_);
  return monotonic_;
}

void ManualClock::sleepMillis(int64_t ms) {
  // advanceMillis takes the mutex itself, so it must not be held here.
  if (ms > 0) advanceMillis(ms);
  // Let other threads run, as a real sleep would.
  std::this_thread::yield();
}

}  // namespace qv::platform
