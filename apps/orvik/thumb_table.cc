#include "apps/orvik/thumb_table.h"

#include <algorithm>
#include <cstdint>

#include "runtime/values/locale_tables.h"

namespace qv::orvik {
namespace {

// Values are spread over the characters after the common prefix, read as one number of this
// many base-256 digits, each digit the character's sort weight: so the steps run in the
// key's own order (the collation of the environment file), not in code-page order.
constexpr size_t kSpreadDigits = 6;

uint64_t digitsOf(const std::string& text, size_t from) {
  const LocaleTables& tables = localeTables();
  uint64_t n = 0;
  for (size_t i = 0; i < kSpreadDigits; ++i) {
    const size_t at = from + i;
    n = n * 256 + tables.weight(at < text.size() ? static_cast<uint8_t>(text[at]) : uint8_t(' '));
  }
  return n;
}

std::string textOf(uint64_t n, const std::string& prefix) {
  // The weights are a permutation of the bytes: each weight is one character's.
  std::array<uint8_t, 256> character{};
  const LocaleTables& tables = localeTables();
  for (int c = 0; c < 256; ++c) character[tables.weight(static_cast<uint8_t>(c))] = static_cast<uint8_t>(c);
  std::string tail(kSpreadDigits, ' ');
  for (size_t i = kSpreadDigits; i-- > 0;) {
    tail[i] = static_cast<char>(character[n & 0xFF]);
    n >>= 8;
  }
  std::string value = prefix + tail;
  while (!value.empty() && value.back() == ' ') value.pop_back();
  return value;
}

}  // namespace

bool thumbOrder(const std::string& a, const std::string& b) {
  const LocaleTables& tables = localeTables();
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const uint8_t wa = tables.weight(static_cast<uint8_t>(a[i]));
    const uint8_t wb = tables.weight(static_cast<uint8_t>(b[i]));
    if (wa != wb) return wa < wb;
  }
  return a.size() <= b.size();
}


std::string thumbKey(std::string_view keyValue) {
  std::string out(keyValue.substr(0, std::min(keyValue.size(), kThumbValueSize)));
  for (char& c : out) c = static_cast<char>(upperCase(static_cast<uint8_t>(c)));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void ThumbTable::build(std::string_view firstValue, std::string_view lastValue) {
  std::string first = thumbKey(firstValue);
  std::string last = thumbKey(lastValue);
  if (!thumbOrder(first, last)) std::swap(first, last);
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
    if (thumbOrder(values_[static_cast<size_t>(i)], key)) step = i;
  return step * 100 / (kThumbSteps - 1);
}

const std::string& ThumbTable::valueAt(int percent) const {
  percent = std::clamp(percent, 0, 100);
  return values_[static_cast<size_t>(percent * (kThumbSteps - 1) / 100)];
}

}  // namespace qv::orvik
