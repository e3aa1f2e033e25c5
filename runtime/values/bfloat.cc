/*
 * Converts between doubles and the two BFLOAT layouts by moving sign, exponent and mantissa bits
 * directly, without arithmetic on the value. The load functions gather the bytes and let fromParts
 * build the double; the store functions split the double and use exponentByteOf to fit its
 * exponent into one byte.
 */
#include "runtime/values/bfloat.h"

#include <cstring>

namespace qv {

namespace {

// 1.0 has the biased exponent 1023 as a double, so its exponent byte is 1023 - 894 = 129.
constexpr int kBiasDifference = 894;  // IEEE double biased exponent - BFLOAT exponent byte
constexpr uint64_t kTiny = (uint64_t{1} << 48) - 1;

uint64_t bitsOf(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Exponent bytes 0..255 become 894..1149, so the result is always a normal, finite double.
double fromParts(bool negative, int exponentByte, uint64_t mantissa52) {
  uint64_t bits = (negative ? uint64_t{1} << 63 : 0) |
                  (static_cast<uint64_t>(exponentByte + kBiasDifference) << 52) | mantissa52;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The exponent byte of a double, or -1 when the value is too small for the format.
int exponentByteOf(uint64_t bits) {
  int exponent = static_cast<int>((bits >> 52) & 0x7FF) - kBiasDifference;
  if (exponent > 255) return 255;
  if (exponent <= 0) return -1;
  return exponent;
}

}  // namespace

double loadBFloat8(const uint8_t b[8]) {
  if ((b[6] | b[7]) == 0) return 0.0;
  uint64_t mantissa55 = uint64_t{b[6] & 0x7Fu} << 48;
  for (int i = 5; i >= 0; --i) mantissa55 |= uint64_t{b[i]} << (8 * i);
  // The 55-bit mantissa loses its lowest three bits here. storeBFloat8 writes them as zero, so a
  // stored double's mantissa comes back intact.
  return fromParts((b[6] & 0x80) != 0, b[7], mantissa55 >> 3);
}

double loadBFloat4(const uint8_t b[4]) {
  if ((b[2] | b[3]) == 0) return 0.0;
  uint64_t mantissa23 = (uint64_t{b[2] & 0x7Fu} << 16) | (uint64_t{b[1]} << 8) | b[0];
  return fromParts((b[2] & 0x80) != 0, b[3], mantissa23 << 29);
}

void storeBFloat8(double value, uint8_t b[8]) {
  uint64_t bits = bitsOf(value);
  // Such bit patterns have their top 16 bits clear, so b[6] and b[7] become 0 and loadBFloat8
  // returns 0.0.
  if (bits <= kTiny) {
    std::memcpy(b, &bits, 8);
    return;
  }
  int exponent = exponentByteOf(bits);
  if (exponent < 0) {
    std::memset(b, 0, 8);
    return;
  }
  uint64_t mantissa55 = (bits & ((uint64_t{1} << 52) - 1)) << 3;
  for (int i = 0; i < 6; ++i) b[i] = static_cast<uint8_t>(mantissa55 >> (8 * i));
  b[6] = static_cast<uint8_t>(((mantissa55 >> 48) & 0x7F) | ((bits >> 63) << 7));
  b[7] = static_cast<uint8_t>(exponent);
}

void storeBFloat4(double value, uint8_t b[4]) {
  uint64_t bits = bitsOf(value);
  if (bits <= kTiny) {
    float single = static_cast<float>(value);
    std::memcpy(b, &single, 4);
    return;
  }
  int exponent = exponentByteOf(bits);
  if (exponent < 0) {
    std::memset(b, 0, 4);
    return;
  }
  // The extra mantissa bits are cut off, not rounded. Example: -2.5 is stored as 00 00 A0 82.
  uint64_t mantissa23 = (bits & ((uint64_t{1} << 52) - 1)) >> 29;
  b[0] = static_cast<uint8_t>(mantissa23);
  b[1] = static_cast<uint8_t>(mantissa23 >> 8);
  b[2] = static_cast<uint8_t>(((mantissa23 >> 16) & 0x7F) | ((bits >> 63) << 7));
  b[3] = static_cast<uint8_t>(exponent);
}

}  // namespace qv
