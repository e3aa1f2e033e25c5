/*
 * Converts the header between its fixed byte layout and the struct, and answers questions about
 * pages from the section table. decode checks nothing but the signature, so a caller that needs
 * ordered sections asks sectionsConsistent as well; usedEnd counts on that order.
 */
#include "store/quorvane/file_header.h"

#include <cstring>

#include "store/byte_order.h"
#include "store/quorvane/page_image.h"

namespace qv::quorvane {
namespace {

constexpr uint8_t kSignature[4] = {'q', 'U', 'o', 'R'};

}  // namespace

FileHeader FileHeader::fresh() {
  return FileHeader{};
}

void FileHeader::encode(uint8_t* out) const {
  std::memset(out, 0, kHeaderSize);
  storeU32(out + 0, 0);
  storeU16(out + 4, uint16_t(kHeaderSize));
  storeU32(out + 6, committedEnd);
  storeU32(out + 10, shadowEnd);
  std::memcpy(out + 14, kSignature, 4);
  storeU32Big(out + 20, numberCounter);
  storeU32(out + 24, changeCounter);
  storeU32(out + 28, uint32_t(root));
  // The two tables meet: 60 starts of 4 bytes run from 32 to 272, and 60 ends from there to 512,
  // the header's full size.
  for (int c = 0; c < kSectionCount; ++c) {
    storeU32(out + 32 + 4 * c, c == 0 ? 0 : start[c]);
    storeU32(out + 272 + 4 * c, c == 0 ? 0 : end[c]);
  }
}

bool FileHeader::decode(const uint8_t* in) {
  // Tested first, so a failed decode leaves the struct as it was.
  if (std::memcmp(in + 14, kSignature, 4) != 0) return false;
  committedEnd = loadU32(in + 6);
  shadowEnd = loadU32(in + 10);
  numberCounter = loadU32Big(in + 20);
  changeCounter = loadU32(in + 24);
  root = int32_t(loadU32(in + 28));
  for (int c = 0; c < kSectionCount; ++c) {
    start[c] = c == 0 ? 0 : loadU32(in + 32 + 4 * c);
    end[c] = c == 0 ? 0 : loadU32(in + 272 + 4 * c);
  }
  return true;
}

int FileHeader::sizeClassOf(int32_t unit) const {
  if (unit < 0) return 0;
  for (int c = 1; c < kSectionCount; ++c) {
    // With class 3 holding units 10 up to but not including 16, unit 13 gives 3, while 14 lies
    // inside a page and gives 0.
    if (start[c] <= uint32_t(unit) && uint32_t(unit) < end[c]) {
      // A page starts on a whole page of its section.
      return (uint32_t(unit) - start[c]) % uint32_t(c) == 0 ? c : 0;
    }
  }
  return 0;
}

bool FileHeader::sectionsConsistent() const {
  uint32_t below = 0;
  for (int c = 1; c < kSectionCount; ++c) {
    if (start[c] < below || end[c] < start[c] || end[c] > kMaxUnits) return false;
    if ((end[c] - start[c]) % uint32_t(c) != 0) return false;
    below = end[c];
  }
  return start[1] == 0;
}

uint32_t FileHeader::usedEnd() const {
  // Sections ascend by class, so the highest one that is not empty ends last.
  for (int c = kSectionCount - 1; c >= 1; --c) {
    if (end[c] > start[c]) return uint32_t(kHeaderSize) + uint32_t(kUnitSize) * end[c];
  }
  return uint32_t(kHeaderSize);
}

}  // namespace qv::quorvane
