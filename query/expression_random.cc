/*
 * Each draw advances a per-thread 32-bit state by one multiply and add and returns bits 16 to 30;
 * a range joins three draws into a non-negative 45-bit number and reduces it modulo the range's
 * width.
 */
#include "query/expression_random.h"

#include "platform/clock.h"

namespace qv {

namespace {
thread_local bool t_seeded = false;
thread_local std::uint32_t t_state = 0;
}  // namespace

void seedRandom(std::uint32_t seed) {
  t_state = seed;
  t_seeded = true;
}

std::int32_t randomDraw() {
  if (!t_seeded) {
    platform::Clock& clock = platform::Clock::current();
    seedRandom(static_cast<std::uint32_t>(clock.calendarSeconds()) ^
               static_cast<std::uint32_t>(clock.monotonicMillis()));
  }
  t_state = t_state * 214013u + 2531011u;
  return static_cast<std::int32_t>((t_state >> 16) & 0x7FFF);
}

std::int32_t randomBetween(std::int32_t low, std::int32_t high) {
  if (low == high) return low;
  if (high < low) {
    const std::int32_t t = low;
    low = high;
    high = t;
  }
  const std::int64_t r1 = randomDraw(), r2 = randomDraw(), r3 = randomDraw();
  const std::int64_t value = (r1 << 30) + (r2 << 15) + r3;
  // Computed in 64 bits, since the full int32 range spans 2^32 values.
  const std::int64_t span = static_cast<std::int64_t>(high) - low + 1;
  return static_cast<std::int32_t>(low + value % span);
}

}  // namespace qv
