#include "runtime/queues/run_length.h"

#include <cstdint>
#include <cstring>

namespace qv::run_length {
namespace {

constexpr size_t kMinRun = 4;

void putCount(std::vector<uint8_t>& out, uint8_t literalBit, size_t count) {
  if (count < 64) {
    out.push_back(static_cast<uint8_t>(literalBit | count));
  } else if (count < 8192) {
    out.push_back(static_cast<uint8_t>(literalBit | 0x40 | (count >> 8)));
    out.push_back(static_cast<uint8_t>(count & 0xFF));
  } else if (count < 65536) {
    out.push_back(static_cast<uint8_t>(literalBit | 0x40 | 0x31));
    out.push_back(static_cast<uint8_t>(count & 0xFF));
    out.push_back(static_cast<uint8_t>(count >> 8));
  } else {
    out.push_back(static_cast<uint8_t>(literalBit | 0x40 | 0x30));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((count >> (8 * i)) & 0xFF));
  }
}

size_t runLength(const uint8_t* data, size_t size, size_t at) {
  const uint8_t repeated = data[at];
  size_t n = 1;
  // Long blank tails (a view position's field) are the common run: 64 bytes at a time
  // while there are that many (the library's compare is vectorised), then eight.
  if (at + n + 64 <= size) {
    uint8_t block[64];
    std::memset(block, repeated, sizeof block);
    while (at + n + 64 <= size && std::memcmp(data + at + n, block, 64) == 0) n += 64;
  }
  const uint64_t pattern = 0x0101010101010101ull * repeated;
  while (at + n + 8 <= size) {
    uint64_t word;
    std::memcpy(&word, data + at + n, 8);
    if (word != pattern) break;
    n += 8;
  }
  while (at + n < size && data[at + n] == repeated) ++n;
  return n;
}

// A literal starting at `start` (whose own run is too short) reaches up to the first
// place where kMinRun equal bytes begin, or the end. That place always starts a run, so
// this is where a walk from run to run would stop; looking at each byte once and its
// neighbour costs a fraction of measuring every short run.
size_t literalEnd(const uint8_t* data, size_t size, size_t start) {
  static_assert(kMinRun == 4);
  for (size_t i = start + 1; i + kMinRun <= size; ++i) {
    if (data[i] != data[i + 1]) continue;
    if (data[i] == data[i + 2] && data[i] == data[i + 3]) return i;
  }
  return size;
}

}  // namespace

void encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < size) {
    size_t run = runLength(data, size, i);
    if (run >= kMinRun) {
      putCount(out, 0, run);
      out.push_back(data[i]);
      i += run;
      continue;
    }
    const size_t start = i;
    i = literalEnd(data, size, i);
    putCount(out, 0x80, i - start);
    out.insert(out.end(), data + start, data + i);
  }
}

bool decode(const uint8_t* coded, size_t codedSize, uint8_t* out, size_t outSize, size_t stopAfter) {
  size_t in = 0, produced = 0;
  size_t goal = stopAfter < outSize ? stopAfter : outSize;
  while (produced < goal) {
    if (in >= codedSize) return false;
    uint8_t c = coded[in++];
    size_t count = c & 0x3F;
    if (c & 0x40) {
      size_t low = c & 0x3F;
      if (low < 0x30) {
        if (in >= codedSize) return false;
        count = (low << 8) | coded[in++];
      } else if (low == 0x30) {
        if (codedSize - in < 4) return false;
        count = 0;
        for (int k = 0; k < 4; ++k) count |= static_cast<size_t>(coded[in++]) << (8 * k);
      } else {
        if (codedSize - in < 2) return false;
        count = coded[in] | (static_cast<size_t>(coded[in + 1]) << 8);
        in += 2;
      }
    }
    if (count == 0 || count > outSize - produced) return false;
    if (c & 0x80) {
      if (codedSize - in < count) return false;
      std::memcpy(out + produced, coded + in, count);
      in += count;
    } else {
      if (in >= codedSize) return false;
      std::memset(out + produced, coded[in++], count);
    }
    produced += count;
  }
  return true;
}

}  // namespace qv::run_length
