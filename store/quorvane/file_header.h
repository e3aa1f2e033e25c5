// The 512-byte header at the start of every data file: commit offsets, the
// signature, the number and change counters, the root page and the table of
// sections (one per page size class).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv::quorvane {

inline constexpr size_t kHeaderSize = 512;
// Every header write of a commit, a replay or a discard changes offsets 6 and 10 or
// the ChangeCounter (offset 24), so the header's first 64 bytes (one enciphering
// block) tell whether the committed state has moved.
inline constexpr size_t kHeaderChangeBytes = 64;
inline constexpr int kSectionCount = 60;  // entry 0 unused; classes 1..59
// Pages stay below the byte-range lock region at 80000000h.
inline constexpr uint32_t kMaxUnits = (0x80000000u - 512u) / 256u - 64u;

struct FileHeader {
  uint32_t committedEnd = 0;  // offset 6: where the ShadowArea begins
  uint32_t shadowEnd = 0;     // offset 10: just past the ShadowArea
  uint32_t numberCounter = 0;  // offset 20, stored big-endian
  uint32_t changeCounter = 0;  // offset 24
  int32_t root = 0;            // offset 28: page number of the root
  std::array<uint32_t, kSectionCount> start{};
  std::array<uint32_t, kSectionCount> end{};

  bool operator==(const FileHeader&) const = default;

  // The header of an empty file: no pages, no pending commit.
  static FileHeader fresh();

  void encode(uint8_t* out) const;
  // False when the signature is missing.
  bool decode(const uint8_t* in);

  bool pending() const { return shadowEnd != committedEnd; }
  // The class whose section holds page `unit`, or 0 when none does.
  int sizeClassOf(int32_t unit) const;
  uint32_t pagesIn(int sizeClass) const { return (end[sizeClass] - start[sizeClass]) / uint32_t(sizeClass); }
  // Sections in class order, each a whole number of its pages, the first at 0.
  bool sectionsConsistent() const;
  // File offset just past the last page.
  uint32_t usedEnd() const;
};

}  // namespace qv::quorvane
