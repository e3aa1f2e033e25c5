#pragma once
// The rows both engines load: Polish surnames and first names with a mobile phone number,
// each row a fixed function of its number, so every process of a run makes the same data.

#include <cstdint>
#include <string>

namespace qv::bench {

inline constexpr uint32_t kNameSize = 30;   // TEST:NAME, STRING(30)
inline constexpr uint32_t kPhoneSize = 30;  // TEST:PHONE, STRING(30)
inline constexpr uint32_t kRecordLength = kNameSize + kPhoneSize;

struct PolishRow {
  std::string nameUtf8;   // "Wiśniewska Małgorzata"
  std::string phoneUtf8;  // "+48 601 234 567"
};

// Row i of the data set. `salt` draws another row for the same number (updates).
PolishRow polishRow(uint64_t i, uint64_t salt = 0);

// A small deterministic generator (splitmix64) for random picks.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next();
  uint64_t below(uint64_t n) { return next() % n; }

 private:
  uint64_t state_;
};

}  // namespace qv::bench
