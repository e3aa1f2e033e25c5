#pragma once
// The scale for string keys: the range of key values divided into 100 steps, each step
// the text of its lower bound. Mode 1 and 2 use fixed tables of three- and two-letter
// prefixes that split upper-case names into bands of about equal population; mode 3
// computes the steps from the first and last key values of the order, over the
// characters the scale's classes admit (SORTCHARS).

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/windows/scroll_scale.h"

namespace qv::framework {

enum StringScaleMode : uint8_t {
  ScaleThreeLetters = 1,
  ScaleTwoLetters = 2,
  ScaleComputed = 3,
};

// The two fixed tables, one after the other: 100 entries of 3 characters, then 100 of 2.
std::string_view fixedScaleTables();

// The punctuation characters of the ScalePunctuation class, in their listed order.
std::string_view scalePunctuation();

class StringScale : public ScrollScale {
 public:
  static constexpr size_t kSteps = 100;
  static constexpr size_t kRootLimit = 39;
  static constexpr size_t kValueLimit = 79;

  ~StringScale() override { tearDown(); }

  void setUp(uint8_t classes, uint8_t mode);

  int percentileOf(const ValueRef& value) override;
  std::string valueAt(int percent) override;
  void tearDown() override;
  void setLimits(const ValueRef& low, const ValueRef& high) override;
  bool limitsWanted() override { return LOOKUPMODE == ScaleComputed; }

  // Step k (0..99) of the table, TESTLEN characters.
  std::string_view entry(size_t k) const { return REF.substr(k * TESTLEN, TESTLEN); }

  // Fields, in stored order.
  uint8_t LOOKUPMODE = 0;
  std::string_view REF;   // the step table: 100 entries of TESTLEN characters
  std::string ROOT;       // mode 3: the prefix every value of the range shares
  std::string SORTCHARS;  // mode 3: the characters key characters are ranked by
  uint8_t TESTLEN = 0;

 private:
  int64_t keyValue(std::string_view text) const;
  std::string keyText(int64_t value) const;
  std::string computed_;  // the block behind REF in mode 3
};

}  // namespace qv::framework
