#include "store/quorvane/run_length.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::quorvane {
namespace {

constexpr size_t kMinRun = 4;

size_t putBase128At(uint8_t* out, size_t value) {
  size_t n = 0;
  while (value >= 0x80) {
    out[n++] = uint8_t(0x80 | (value & 0x7f));
    value >>= 7;
  }
  out[n++] = uint8_t(value);
  return n;
}

// Reads one base-128 number; false when the input ends inside it or it is
// longer than any page could need.
bool getBase128(const uint8_t* in, size_t size, size_t& pos, size_t& value) {
  value = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    if (pos >= size) return false;
    uint8_t b = in[pos++];
    value |= size_t(b & 0x7f) << shift;
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The first position at or after `from` where kMinRun equal bytes begin, else `size`.
// `from` starts a run of its own (the byte before it differs), so the first such
// position is where a run of at least kMinRun bytes begins.
size_t findRun(const uint8_t* body, size_t size, size_t from) {
  size_t i = from;
#if defined(__SSE2__)
  // Sixteen positions at a time: bit k of the mask is set when body[i+k] equals the
  // three bytes after it.
  while (i + 19 <= size) {
    const auto at = [&](size_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(body + i + k)); };
    const __m128i b0 = at(0), b1 = at(1), b2 = at(2), b3 = at(3);
    const __m128i same =
        _mm_and_si128(_mm_cmpeq_epi8(b0, b1), _mm_and_si128(_mm_cmpeq_epi8(b1, b2), _mm_cmpeq_epi8(b2, b3)));
    const unsigned mask = unsigned(_mm_movemask_epi8(same));
    if (mask != 0) return i + size_t(std::countr_zero(mask));
    i += 16;
  }
#endif
  // Eight bytes at a time: byte k of x is zero when body[i+k] equals body[i+k+1];
  // zero bytes at k, k+1 and k+2 mean four equal bytes from i+k (k < 6).
  constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  while (i + 9 <= size) {
    const uint64_t x = load64(body + i) ^ load64(body + i + 1);
    const uint64_t zero = ~(((x & kLow7) + kLow7) | x) & kHigh;
    const uint64_t runs = zero & (zero >> 8) & (zero >> 16) & 0x0000808080808080ULL;
    if (runs != 0) return i + size_t(std::countr_zero(runs) >> 3);
    i += 6;
  }
  for (; i + kMinRun <= size; ++i) {
    if (body[i] == body[i + 1] && body[i] == body[i + 2] && body[i] == body[i + 3]) return i;
  }
  return size;
}

}  // namespace

size_t packRunsInto(const uint8_t* body, size_t size, std::vector<uint8_t>& out) {
  // Each pair adds at most six bytes of numbers to at least four bytes it packs.
  if (out.size() < 2 * size + 16) out.resize(2 * size + 16);
  uint8_t* o = out.data();
  size_t n = 0;
  size_t start = 0;
  bool endedInRun = false;
  while (start < size) {
    const size_t i = findRun(body, size, start);
    if (i >= size) {  // no more runs: the rest is one literal
      n += putBase128At(o + n, size - start);
      std::memcpy(o + n, body + start, size - start);
      n += size - start;
      n += putBase128At(o + n, 0);
      endedInRun = false;
      break;
    }
    size_t end = i + kMinRun;
    while (end < size && body[end] == body[i]) ++end;
    // The literal ends with the run's first byte, which the count repeats.
    n += putBase128At(o + n, i + 1 - start);
    std::memcpy(o + n, body + start, i + 1 - start);
    n += i + 1 - start;
    n += putBase128At(o + n, end - i - 1);
    start = end;
    endedInRun = true;
  }
  if (endedInRun) n += putBase128At(o + n, 0);
  return n;
}

std::vector<uint8_t> packRuns(const uint8_t* body, size_t size) {
  std::vector<uint8_t> out;
  out.resize(packRunsInto(body, size, out));
  return out;
}

StoreStatus unpackRuns(const uint8_t* packed, size_t packedSize, size_t outputSize,
                       std::vector<uint8_t>& out) {
  out.resize(outputSize);
  return unpackRunsInto(packed, packedSize, out.data(), outputSize);
}

StoreStatus unpackRunsInto(const uint8_t* packed, size_t packedSize, uint8_t* out, size_t outputSize) {
  size_t pos = 0;
  size_t made = 0;
  while (made < outputSize) {
    size_t literal = 0;
    if (!getBase128(packed, packedSize, pos, literal)) {
      return StoreStatus::corruption(kUnpackLiteralOverrun);
    }
    if (literal > outputSize - made || literal > packedSize - pos) {
      return StoreStatus::corruption(kUnpackLiteralOverrun);
    }
    if (literal != 0) std::memcpy(out + made, packed + pos, literal);
    made += literal;
    pos += literal;
    if (made == outputSize) break;
    size_t repeat = 0;
    if (!getBase128(packed, packedSize, pos, repeat)) {
      return StoreStatus::corruption(kUnpackRepeatOverrun);
    }
    if (repeat > outputSize - made || (repeat > 0 && made == 0)) {
      return StoreStatus::corruption(kUnpackRepeatOverrun);
    }
    if (repeat != 0) std::memset(out + made, out[made - 1], repeat);
    made += repeat;
  }
  return StoreStatus::ok();
}

}  // namespace qv::quorvane
