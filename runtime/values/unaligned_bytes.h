#pragma once
// Values read from and written to byte buffers at any alignment, in the machine's order:
// record buffers and key images lay fields out with no padding.
#include <cstdint>
#include <cstring>

namespace qv {

template <typename T>
T loadUnaligned(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void storeUnaligned(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

}  // namespace qv
