// The scroll thumb of a list in string-key order: 100 key values spread evenly between
// the file's first and last key value, and where a key value falls among them.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qv::orvik {

constexpr int kThumbSteps = 100;
constexpr size_t kThumbValueSize = 30;

class ThumbTable {
 public:
  // Interpolates the values between the upper-cased first and last key values.
  void build(std::string_view first, std::string_view last);
  const std::string& value(int step) const { return values_[static_cast<size_t>(step)]; }
  // The thumb position in percent (0..100) of a key value.
  int percentOf(std::string_view keyValue) const;
  // The key value to start from for a thumb dragged to `percent`.
  const std::string& valueAt(int percent) const;

 private:
  std::array<std::string, kThumbSteps> values_;
};

// True when key value a sorts at or before b: by the sort weights of their characters.
bool thumbOrder(const std::string& a, const std::string& b);

// A key value upper-cased and cut to the table's size, trailing blanks dropped.
std::string thumbKey(std::string_view keyValue);

}  // namespace qv::orvik
