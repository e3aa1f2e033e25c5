/*
 * Turns a page into its padded disk image and back. Building encodes the records behind room left
 * for the header and child list, packs them if that saves a unit, and stamps the address and
 * children last; restampPageImage can repeat that stamp once pages have their final numbers.
 * Parsing checks the header's sizes against each other before it reads by them, then hands the
 * records to the page still encoded.
 */
#include "store/quorvane/page_image.h"

#include <bit>
#include <cstring>

#include "store/byte_order.h"
#include "store/quorvane/record_codec.h"
#include "store/quorvane/run_length.h"

namespace qv::quorvane {
namespace {

// The part of an image that is never packed: 13 bytes for a leaf, 25 for an index page of three
// records. It counts records, while restampPageImage writes one word per child, so an index page
// must have as many children as records.
size_t prefixSize(const Page& page) {
  return kPageHeaderSize + (page.isIndex() ? 4 * page.records.size() : 0);
}

}  // namespace

StoreStatus buildPageImage(const Page& page, uint32_t ownAddress, Bytes& image) {
  const size_t prefix = prefixSize(page);
  image.assign(prefix, 0);
  encodeRecords(page.records, image);
  const size_t uncompressed = image.size();
  if (uncompressed > page.estimate) return StoreStatus::corruption(kImageLargerThanEstimate);

  size_t stored = uncompressed;
  // One packing buffer per thread, reused: a commit builds many images in a row.
  thread_local Bytes packed;
  const size_t packedSize = packRunsInto(image.data() + prefix, uncompressed - prefix, packed);
  // Units are compared, not bytes: going from 300 to 260 bytes still takes 512 and is not worth
  // unpacking later. A packed image is thus always shorter than its uncompressed size, which is
  // how parsePageImage recognises it.
  if (roundToUnits(prefix + packedSize) < roundToUnits(uncompressed)) {
    std::memcpy(image.data() + prefix, packed.data(), packedSize);
    image.resize(prefix + packedSize);
    stored = image.size();
  }
  const size_t rounded = roundToUnits(stored);
  // Checked after packing, so a page whose runs bring it down to 15104 bytes still passes.
  if (rounded > kMaxPageImage) return StoreStatus::corruption(kImageTooLarge);

  uint8_t* h = image.data();
  storeU16(h + 4, uint16_t(stored));
  storeU16(h + 6, uint16_t(uncompressed));
  storeU16(h + 8, uint16_t(page.estimate));
  storeU16(h + 10, uint16_t(page.records.size()));
  h[12] = page.level;
  restampPageImage(page, ownAddress, image);
  // Padding comes after the sizes were stored, so they do not count it.
  image.resize(rounded, kPadByte);
  return StoreStatus::ok();
}

// Writes only into the unpacked prefix at fixed offsets, so it works on packed images too and
// never changes the length.
void restampPageImage(const Page& page, uint32_t ownAddress, Bytes& image) {
  uint8_t* h = image.data();
  storeU32(h + 0, ownAddress);
  for (size_t i = 0; page.isIndex() && i < page.children.size(); ++i) {
    storeU32(h + kPageHeaderSize + 4 * i, uint32_t(page.children[i]));
  }
}

StoreStatus parsePageImage(const uint8_t* image, int sizeClass, Page& page) {
  const size_t stored = loadU16(image + 4);
  const size_t uncompressed = loadU16(image + 6);
  // Keeps the stored bytes within the section: a stored size of 257 belongs to class 2 and no
  // other.
  if (stored < kPageHeaderSize || roundToUnits(stored) != size_t(sizeClass) * kUnitSize) {
    return StoreStatus::corruption(kPageSizeClassMismatch);
  }
  page.estimate = loadU16(image + 8);
  const size_t count = loadU16(image + 10);
  page.level = image[12];
  const size_t prefix = kPageHeaderSize + (page.isIndex() ? 4 * count : 0);
  // Without this the subtractions of prefix below would wrap around to huge sizes.
  if (prefix > stored || prefix > uncompressed) return StoreStatus::corruption(kRecordsShortOfPage);

  page.children.clear();
  if (page.isIndex()) {
    // Little-endian words, as this machine most likely holds them: one copy then.
    page.children.resize(count);
    if constexpr (std::endian::native == std::endian::little) {
      if (count != 0) std::memcpy(page.children.data(), image + kPageHeaderSize, 4 * count);
    } else {
      for (size_t i = 0; i < count; ++i) page.children[i] = int32_t(loadU32(image + kPageHeaderSize + 4 * i));
    }
  }
  // The records stay encoded, read in place until the page is used enough to decode it.
  const size_t bodySize = uncompressed - prefix;
  uint8_t* body = page.records.startEncoded(bodySize);
  if (stored < uncompressed) {
    const StoreStatus s = unpackRunsInto(image + prefix, stored - prefix, body, bodySize);
    if (!s.isOk()) {
      page.records.clear();
      return s;
    }
  } else if (bodySize != 0) {
    std::memcpy(body, image + prefix, bodySize);
  }
  return page.records.adoptEncoded(count);
}

}  // namespace qv::quorvane
