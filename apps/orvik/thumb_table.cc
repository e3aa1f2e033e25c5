#include "apps/orvik/thumb_table.h"

#include <algorithm>
#include <cstdint>

#include "runtime/values/locale_tables.h"

namespace qv::orvik {
namespace {

// Values are spread over the bytes after the common prefix, read as one base-256 number of
// this many digits: enough to separate 100 steps between any two different texts.
constexpr size_t kSpreadDigits = 6;

uint64_t digitsOf(const std::string& text, size_t from) {
  uint64_t n = 0;
  for (size_t i = 0; i < kSpreadDigits; ++i) {
    const size_t at = from + i;
    n = n * 256 + (at < text.size() ? static_cast<unsigned char>(text[at]) : 0x20);
  }
  return n;
}

std::string textOf(uint64_t n, const std::string& prefix) {
  std::string tail(kSpreadDigits, ' ');
  for (size_t i = kSpreadDigits; i-- > 0;) {
    tail[i] = static_cast<char>(n & 0xFF);
    n >>= 8;
  }
  return thumbKey(prefix + tail);
}

}  // namespace

std::string thumbKey(std::string_view keyValue) {
  std::string out(keyValue.substr(0, std::min(keyValue.size(), kThumbValueSize)));
  for (char& c : out) c = static_cast<char>(upperCase(static_cast<uint8_t>(c)));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void ThumbTable::build(std::string_view firstValue, std::string_view lastValue) {
  std::string first = thumbKey(firstValue);
  std::string last = thumbKey(lastValue);
  if (last < first) std::swap(first, last);
  size_t common = 0;
  while (common < first.size() && common < last.size() && first[common] == last[common]) ++common;
  const std::string prefix = first.substr(0, common);
  const uint64_t low = digitsOf(first, common);
  const uint64_t high = digitsOf(last, common);
  for (int i = 0; i < kThumbSteps; ++i) {
    const uint64_t step = low + (high - low) / (kThumbSteps - 1) * static_cast<uint64_t>(i);
    values_[static_cast<size_t>(i)] = i == 0 ? first : i == kThumbSteps - 1 ? last : textOf(step, prefix);
  }
}

int ThumbTable::percentOf(std::string_view keyValue) const {
  const std::string key = thumbKey(keyValue);
  // The last step whose value is at or below the key.
  int step = 0;
  for (int i = 0; i < kThumbSteps; ++i)
    if (values_[static_cast<size_t>(i)] <= key) step = i;
  return step * 100 / (kThumbSteps - 1);
}

const std::string& ThumbTable::valueAt(int percent) const {
  percent = std::clamp(percent, 0, 100);
  return values_[static_cast<size_t>(percent * (kThumbSteps - 1) / 100)];
}

}  // namespace qv::orvik
