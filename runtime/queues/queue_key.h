#pragma once
// A queue key: 1 to 16 components, each a field number of the record layout (counted
// from 1), negative for a descending component.

#include <array>
#include <cstdint>
#include <initializer_list>

namespace qv {

struct QueueKey {
  static constexpr int kMaxComponents = 16;

  uint8_t count = 0;
  std::array<int16_t, kMaxComponents> fields{};

  QueueKey() = default;
  QueueKey(std::initializer_list<int> components) {
    for (int f : components) {
      if (f == 0 || count == kMaxComponents) break;
      fields[count++] = static_cast<int16_t>(f);
    }
  }
  // A zero-terminated list of signed field numbers; at most 16 are read.
  static QueueKey fromList(const int* list) {
    QueueKey key;
    while (list != nullptr && key.count < kMaxComponents && list[key.count] != 0) {
      key.fields[key.count] = static_cast<int16_t>(list[key.count]);
      ++key.count;
    }
    return key;
  }

  bool operator==(const QueueKey& other) const {
    if (count != other.count) return false;
    for (int i = 0; i < count; ++i) {
      if (fields[i] != other.fields[i]) return false;
    }
    return true;
  }
};

}  // namespace qv
