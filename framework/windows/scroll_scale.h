#pragma once
// Scroll scales map values of a sort order's free key component to a position of the
// list's scroll thumb (1..100) and back, so the thumb can show and set the place in a
// result set that is never read in full. The browser calls the operations below; the
// record processor of reports uses a scale for its progress.
//
// Used only on the owning window's thread.

#include <cstdint>
#include <string>

#include "runtime/values/value_ref.h"

namespace qv::framework {

// Bits of CONTROLS: the character classes a scale ranks and its direction.
enum ScaleClass : uint8_t {
  ScaleLetters = 1,
  ScalePunctuation = 2,
  ScaleDigits = 4,
  ScaleCaseMatters = 8,
  ScaleDescending = 16,
};

class ScrollScale {
 public:
  ScrollScale() = default;
  virtual ~ScrollScale() = default;
  ScrollScale(const ScrollScale&) = delete;
  ScrollScale& operator=(const ScrollScale&) = delete;

  void setUp(uint8_t classes) { CONTROLS = classes; }

  // Virtual operations, in slot order.
  // The thumb position of a value, 1..100.
  virtual int percentileOf(const ValueRef& value) = 0;
  // The value at a thumb position, as text for the free component.
  virtual std::string valueAt(int percent) = 0;
  virtual void tearDown() {}
  virtual void setLimits(const ValueRef& low, const ValueRef& high) = 0;
  // True when setLimits must be called before the scale is used.
  virtual bool limitsWanted() { return false; }

  // Fields, in stored order.
  uint8_t CONTROLS = 0;
};

}  // namespace qv::framework
