#pragma once
// The entry-reference array of one queue order. It grows and shrinks through fixed
// capacity steps (0, 2, 4, ... 2000000, then by a million up to ten million, then by ten
// million up to a hundred million), so that a queue that shrinks gives memory back
// and one that grows does not reallocate on every entry.
//
// Allocation failures are reported as false, never thrown; the array is then unchanged.

#include <cstddef>
#include <cstdint>

namespace qv {

class ReferenceArray {
 public:
  using Ref = uint8_t*;
  static constexpr size_t kMaxEntries = 100000000;

  ReferenceArray() = default;
  ~ReferenceArray();
  ReferenceArray(const ReferenceArray&) = delete;
  ReferenceArray& operator=(const ReferenceArray&) = delete;
  ReferenceArray(ReferenceArray&& other) noexcept;
  ReferenceArray& operator=(ReferenceArray&& other) noexcept;

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  Ref* data() { return data_; }
  const Ref* data() const { return data_; }
  Ref& operator[](size_t i) { return data_[i]; }
  Ref operator[](size_t i) const { return data_[i]; }

  // Inserts at index (0..size); false when the array cannot grow.
  bool insert(size_t index, Ref ref);
  bool append(Ref ref) { return insert(size_, ref); }
  // Removes the reference at index and shrinks one step when the count has fallen to
  // the current step's threshold.
  void erase(size_t index);
  // Replaces the content with a copy of other's; false when memory is short.
  bool copyFrom(const ReferenceArray& other);
  void clear();

  // The capacity step after capacity (0 when there is none).
  static size_t nextStep(size_t capacity);
  // The step before capacity.
  static size_t previousStep(size_t capacity);
  // The smallest step holding count entries (0 when count is beyond the last step).
  static size_t stepFor(size_t count);
  // The count at or below which an array of this capacity shrinks (0: never).
  static size_t shrinkThreshold(size_t capacity);

 private:
  bool reallocate(size_t capacity);

  Ref* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace qv
