#pragma once
// The evaluator's pseudo-random generator: a linear congruential generator giving 15-bit
// draws, one state per thread, seeded from the clock on first use.

#include <cstdint>

namespace qv {

// The next draw, 0..32767.
std::int32_t randomDraw();
// Restarts the calling thread's sequence (tests use a fixed seed).
void seedRandom(std::uint32_t seed);
// RANDOM(low, high): a number between low and high inclusive, built from three draws.
std::int32_t randomBetween(std::int32_t low, std::int32_t high);

}  // namespace qv
