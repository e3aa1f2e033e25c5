#include "store/quorvane/run_length.h"

namespace qv::quorvane {
namespace {

constexpr size_t kMinRun = 4;

void putBase128(std::vector<uint8_t>& out, size_t value) {
  while (value >= 0x80) {
    out.push_back(uint8_t(0x80 | (value & 0x7f)));
    value >>= 7;
  }
  out.push_back(uint8_t(value));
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

size_t runLengthAt(const uint8_t* body, size_t size, size_t i) {
  size_t j = i + 1;
  while (j < size && body[j] == body[i]) ++j;
  return j - i;
}

}  // namespace

std::vector<uint8_t> packRuns(const uint8_t* body, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size + size / 64 + 4);
  size_t start = 0;
  bool endedInRun = false;
  while (start < size) {
    size_t i = start;
    size_t run = 0;
    while (i < size) {
      run = runLengthAt(body, size, i);
      if (run >= kMinRun) break;
      i += run;  // a short run is literal in full
    }
    if (i >= size) {  // no more runs: the rest is one literal
      putBase128(out, size - start);
      out.insert(out.end(), body + start, body + size);
      putBase128(out, 0);
      endedInRun = false;
      break;
    }
    putBase128(out, i + 1 - start);
    out.insert(out.end(), body + start, body + i + 1);
    putBase128(out, run - 1);
    start = i + run;
    endedInRun = true;
  }
  if (endedInRun) putBase128(out, 0);
  return out;
}

StoreStatus unpackRuns(const uint8_t* packed, size_t packedSize, size_t outputSize,
                       std::vector<uint8_t>& out) {
  out.clear();
  out.reserve(outputSize);
  size_t pos = 0;
  while (out.size() < outputSize) {
    size_t literal = 0;
    if (!getBase128(packed, packedSize, pos, literal)) {
      return StoreStatus::corruption(kUnpackLiteralOverrun);
    }
    if (literal > outputSize - out.size() || literal > packedSize - pos) {
      return StoreStatus::corruption(kUnpackLiteralOverrun);
    }
    out.insert(out.end(), packed + pos, packed + pos + literal);
    pos += literal;
    if (out.size() == outputSize) break;
    size_t repeat = 0;
    if (!getBase128(packed, packedSize, pos, repeat)) {
      return StoreStatus::corruption(kUnpackRepeatOverrun);
    }
    if (repeat > outputSize - out.size() || (repeat > 0 && out.empty())) {
      return StoreStatus::corruption(kUnpackRepeatOverrun);
    }
    out.insert(out.end(), repeat, out.empty() ? uint8_t(0) : out.back());
  }
  return StoreStatus::ok();
}

}  // namespace qv::quorvane
