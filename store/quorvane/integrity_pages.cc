/*
 * Turns a page number into a decoded page that has been verified against its own image. A load
 * finds the page's section for its size, takes the location from the shadow map or else from the
 * page's address, deciphers the bytes and compares the stored fields with what the records yield.
 * The header must be set before pages are loaded, and a pending shadow area mapped before that if
 * it is to be seen. Tree lookups go through the cache, while load itself reads afresh each time.
 */
#include "store/quorvane/integrity_pages.h"

#include "store/byte_order.h"

namespace qv::quorvane {
namespace {

constexpr size_t kCacheLimit = 2048;  // pages of about 4 KB: some 16 MB at most

std::string describe(const StoreStatus& s) {
  switch (s.code()) {
    case kPageSizeClassMismatch:
      return "stored size does not match the page's section (1477)";
    case kUnpackLiteralOverrun:
      return "packed body: literal past the end of the page (522)";
    case kUnpackRepeatOverrun:
      return "packed body: repeat past the end of the page (530)";
    case kRecordsShortOfPage:
      return "records do not decode to fill the page, or are out of order (1602)";
    default:
      return "page does not decode (" + std::to_string(s.code()) + ")";
  }
}

}  // namespace

bool IntegrityPages::readBlocks(uint64_t offset, uint8_t* buffer, size_t size) {
  // The offset is tested first so that the subtraction cannot wrap. In a file of 4096 bytes, 256
  // bytes at 3840 just fit; at 3904 only 192 are left and the read is refused.
  if (size % kCipherBlock != 0 || offset > fileSize_ || size > fileSize_ - offset) return false;
  size_t got = 0;
  if (handle_.readAt(offset, buffer, size, &got) != platform::os_error::kOk || got != size) return false;
  cipher_.decipher(buffer, size);
  return true;
}

// Walks the images in the area end to end, each giving its own length. The area counts only if the
// walk stops exactly at shadowEnd and the header copy, as the last image, repeats both ends of the
// disk header.
bool IntegrityPages::mapShadowArea(const FileHeader& disk, FileHeader* copy) {
  shadowMap_.clear();
  if (disk.shadowEnd < disk.committedEnd || disk.shadowEnd >= platform::kLockRegionBase) return false;
  uint32_t pos = disk.committedEnd;
  bool headerSeen = false;
  uint8_t block[kHeaderSize];
  while (pos < disk.shadowEnd) {
    if (headerSeen || !readBlocks(pos, block, kHeaderSize)) break;
    const uint32_t own = loadU32(block);
    const uint32_t rounded = uint32_t(roundToUnits(loadU16(block + 4)));
    // A length of 0 would keep the loop in place, and one beyond the rest of the area would step
    // over its end.
    if (rounded == 0 || rounded > kMaxPageImage || rounded > disk.shadowEnd - pos) break;
    // Own address 0 marks the header copy; other images must carry an address that a page can
    // have.
    if (own == 0) {
      if (rounded != kHeaderSize || !copy->decode(block)) break;
      headerSeen = true;
    } else if (own < kHeaderSize || (own - kHeaderSize) % kUnitSize != 0) {
      break;
    }
    shadowMap_[own] = pos;
    pos += rounded;
  }
  const bool complete = pos == disk.shadowEnd && headerSeen && copy->committedEnd == disk.committedEnd &&
                        copy->shadowEnd == disk.shadowEnd;
  // A partial map would mix new pages with the old header.
  if (!complete) shadowMap_.clear();
  return complete;
}

void IntegrityPages::load(int32_t number, Page& out, std::string* problem) {
  problem->clear();
  out = Page();
  out.number = number;
  const int sizeClass = header_.sizeClassOf(number);
  if (sizeClass == 0) {
    *problem = "page number lies on no page of any section (1735)";
    return;
  }
  const size_t size = size_t(sizeClass) * kUnitSize;
  uint64_t location = pageAddress(number);
  auto mapped = shadowMap_.find(pageAddress(number));
  if (mapped != shadowMap_.end()) location = mapped->second;
  Bytes image(size);
  if (!readBlocks(location, image.data(), size)) {
    *problem = "page lies past the end of the file (2172)";
    return;
  }
  // A page read from the shadow area still carries its home address, so the comparison is with
  // that and not with the location read.
  if (loadU32(image.data()) != pageAddress(number)) {
    *problem = "own address " + std::to_string(loadU32(image.data())) + " is not the page's address " +
               std::to_string(pageAddress(number));
    return;
  }
  StoreStatus s = parsePageImage(image.data(), sizeClass, out);
  if (!s.isOk()) {
    *problem = describe(s);
    return;
  }
  const size_t stored = loadU16(image.data() + 4);
  const size_t uncompressed = loadU16(image.data() + 6);
  if (stored > uncompressed) {
    *problem = "stored size " + std::to_string(stored) + " exceeds the uncompressed size " +
               std::to_string(uncompressed);
    return;
  }
  // The size is worked out anew from the decoded records, so the stored value is tested against
  // the content.
  out.recomputeEstimate();
  const size_t unabridged = loadU16(image.data() + 8);
  if (unabridged != out.estimate) {
    *problem = "unabridged size " + std::to_string(unabridged) + " should be " + std::to_string(out.estimate);
    return;
  }
  for (size_t i = stored; i < size; ++i) {
    if (image[i] != kPadByte) {
      *problem = "padding byte at " + std::to_string(i) + " is not B0h";
      return;
    }
  }
}

// Empties the whole cache at once, which destroys the pages that page() handed out. Call it only
// between lookups.
void IntegrityPages::trim() {
  if (cache_.size() > kCacheLimit) cache_.clear();
}

StoreStatus IntegrityPages::page(int32_t number, Page** out) {
  if (Page* cached = cachedPage(number)) {
    *out = cached;
    return StoreStatus::ok();
  }
  auto page = std::make_unique<Page>();
  std::string problem;
  load(number, *page, &problem);
  // The text is dropped here and one code stands for every problem. A bad page is not cached, so
  // it is read again when next asked for.
  if (!problem.empty()) return StoreStatus::corruption(kRecordsShortOfPage);
  *out = page.get();
  cache_[number] = std::move(page);
  return StoreStatus::ok();
}

Page* IntegrityPages::cachedPage(int32_t number) {
  auto it = cache_.find(number);
  return it == cache_.end() ? nullptr : it->second.get();
}

bool IntegrityPages::root(int32_t* number) const {
  // With nothing used beyond the header there are no pages, and the root field is not consulted.
  if (header_.usedEnd() == kHeaderSize) return false;
  *number = header_.root;
  return true;
}

}  // namespace qv::quorvane
