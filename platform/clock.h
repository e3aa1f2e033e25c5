#pragma once
// Time: local date and time, calendar seconds, a monotonic clock for waits.
//
// The runtime asks Clock::current(), which tests replace with a ManualClock so that
// dates are fixed and waits pass instantly. Waits (lock retries, HOLD, LOCK with
// seconds) measure on monotonicMillis() and sleep with sleepMillis(), never on the
// wall clock, so a clock change cannot stretch or cut them.
//
// Thread rule: Clocks are thread-safe. Clock::setCurrent is for test set-up only.

#include <cstdint>
#include <mutex>

namespace qv::platform {

struct LocalDateTime {
  int year = 0;        // e.g. 2026
  int month = 0;       // 1-12
  int day = 0;         // 1-31
  int dayOfWeek = 0;   // 0 Sunday - 6 Saturday
  int hour = 0;        // 0-23
  int minute = 0;
  int second = 0;
  int hundredths = 0;  // 0-99 (milliseconds / 10)
};

class Clock {
 public:
  virtual ~Clock() = default;

  static Clock& system();
  static Clock& current();
  // Installs clock (nullptr: back to system()) and returns the previous one.
  static Clock* setCurrent(Clock* clock);

  virtual LocalDateTime localNow() = 0;
  // Seconds since 1970-01-01 00:00 UTC.
  virtual int64_t calendarSeconds() = 0;
  // The local date and time of a calendar second (a file's modification time, say).
  virtual LocalDateTime localTimeOf(int64_t calendarSeconds) = 0;
  // A clock that only moves forward, for measuring waits; its origin is arbitrary.
  virtual int64_t monotonicMillis() = 0;
  // Waits at least ms milliseconds.
  virtual void sleepMillis(int64_t ms) = 0;

  // Hundredths of a second since local midnight (0 .. 8639999).
  int64_t hundredthsOfDay();
  // The monotonic clock in hundredths of a second.
  int64_t monotonicHundredths() { return monotonicMillis() / 10; }
};

// A clock that moves only when told to, or by the time its sleeps ask for.
class ManualClock : public Clock {
 public:
  explicit ManualClock(const LocalDateTime& start = LocalDateTime{2026, 1, 1, 4, 12, 0, 0, 0});

  void set(const LocalDateTime& now);
  void advanceMillis(int64_t ms);

  LocalDateTime localNow() override;
  int64_t calendarSeconds() override;  // the local time read as UTC
  LocalDateTime localTimeOf(int64_t calendarSeconds) override;  // UTC, to match
  int64_t monotonicMillis() override;
  void sleepMillis(int64_t ms) override;  // advances the clock, returns at once

 private:
  std::mutex mutex_;
  int64_t millis_;  // milliseconds since 1970-01-01 of the local time
  int64_t monotonic_ = 0;
};

// Installs a clock for the lifetime of a scope (test set-up only).
class ScopedClock {
 public:
  explicit ScopedClock(Clock* clock) : previous_(Clock::setCurrent(clock)) {}
  ~ScopedClock() { Clock::setCurrent(previous_); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

}  // namespace qv::platform
