#pragma once
// The binary floating formats BFLOAT4 and BFLOAT8: exponent byte last (bias 129 for a
// mantissa 0.1xxx), sign in the top bit of the byte before it, the mantissa below.

#include <cstdint>

namespace qv {

double loadBFloat4(const uint8_t bytes[4]);
double loadBFloat8(const uint8_t bytes[8]);
// Exponents above 255 are written as 255; values too small for the format (and -0.0)
// are written as zero.
void storeBFloat4(double value, uint8_t bytes[4]);
void storeBFloat8(double value, uint8_t bytes[8]);

}  // namespace qv
