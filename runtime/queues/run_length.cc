#include "runtime/queues/run_length.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace qv::run_length {
namespace {

constexpr size_t kMinRun = 4;

// Example: 300 is 0x12C, so a run gets 0x41 0x2C and a literal 0xC1 0x2C. Below 8192, count >> 8
// stays under 0x20, clear of the markers 0x30 and 0x31.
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

uint64_t load64(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// 0x80 in each byte of x that is zero, nothing elsewhere (no carries between bytes).
uint64_t zeroBytes(uint64_t x) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The index (0-7) of the lowest byte of a non-zero mask of zeroBytes().
size_t firstByte(uint64_t mask) { return static_cast<size_t>(std::countr_zero(mask)) / 8; }

size_t runLength(const uint8_t* data, size_t size, size_t at) {
  // Long blank tails (a view position's field) are the common long run: 64 bytes at a
  // time against the repeated byte, then eight, where the first that differs ends it.
  const uint64_t pattern = 0x0101010101010101ull * data[at];
  size_t n = 1;
  if (at + n + 64 <= size) {
    using Lanes = uint64_t __attribute__((vector_size(16)));  // as the machine's vector unit holds
    const Lanes repeated = {pattern, pattern};
    auto lanes = [](const uint8_t* p) {
      Lanes v;
      std::memcpy(&v, p, sizeof v);
      return v;
    };
    for (const uint8_t* p = data + at + n; at + n + 64 <= size; p += 64, n += 64) {
      const Lanes differs = ((lanes(p) ^ repeated) | (lanes(p + 16) ^ repeated)) |
                            ((lanes(p + 32) ^ repeated) | (lanes(p + 48) ^ repeated));
      if ((differs[0] | differs[1]) != 0) break;
    }
  }
  while (at + n + 8 <= size) {
    const uint64_t differs = load64(data + at + n) ^ pattern;
    if (differs != 0) return n + static_cast<size_t>(std::countr_zero(differs)) / 8;
    n += 8;
  }
  while (at + n < size && data[at + n] == data[at]) ++n;
  return n;
}

// A literal starting at `start` (whose own run is too short) reaches up to the first
// place where kMinRun equal bytes begin, or the end. That place always starts a run, so
// this is where a walk from run to run would stop. Six places are looked at a time: the
// bytes where each of eight bytes equals the next, three such in a row starting a run.
size_t literalEnd(const uint8_t* data, size_t size, size_t start) {
  static_assert(kMinRun == 4);
  size_t i = start + 1;
  for (; i + 9 <= size; i += 6) {
    const uint64_t same = zeroBytes(load64(data + i) ^ load64(data + i + 1));
    const uint64_t runs = same & (same >> 8) & (same >> 16) & 0x0000FFFFFFFFFFFFull;
    if (runs != 0) return i + firstByte(runs);
  }
  for (; i + kMinRun <= size; ++i) {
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
    // The limit is the room left in out, not goal, so the last item may pass stopAfter but never
    // outSize.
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
