// Reading a data file's pages for the integrity check: straight from the
// file (through a pending shadow area and the cipher), validated further than
// the page store validates them, and served to a RecordTree for lookups.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/env.h"
#include "store/quorvane/file_header.h"
#include "store/quorvane/page_cipher.h"
#include "store/quorvane/page_image.h"
#include "store/quorvane/record_tree.h"

namespace qv::quorvane {

class IntegrityPages : public PageSource {
 public:
  IntegrityPages(platform::FileHandle& handle, const PageCipher& cipher, uint64_t fileSize)
      : handle_(handle), cipher_(cipher), fileSize_(fileSize) {}

  // Reads `size` bytes at `offset` (a multiple of 64), deciphered; false on a
  // short read or a read error.
  bool readBlocks(uint64_t offset, uint8_t* buffer, size_t size);

  // Maps a pending shadow area as a reader would; false when it is torn or
  // cut (the disk header then stands). On success `copy` is its header copy.
  bool mapShadowArea(const FileHeader& disk, FileHeader* copy);
  void setHeader(const FileHeader& header) { header_ = header; }
  const FileHeader& header() const { return header_; }

  // Reads and validates page `number`: an empty `problem` when it decodes and
  // its image agrees with itself, else what is wrong.
  void load(int32_t number, Page& out, std::string* problem);

  // Keeps the page cache small between lookups.
  void trim();

  // PageSource: lookups only.
  StoreStatus page(int32_t number, Page** out) override;
  Page* cachedPage(int32_t number) override;
  Page* newPage(uint8_t) override { return nullptr; }
  void markDirty(Page&) override {}
  StoreStatus dropPage(Page&) override { return StoreStatus::corruption(kPageChangeReadState); }
  bool root(int32_t* number) const override;
  void setRoot(int32_t) override {}

 private:
  platform::FileHandle& handle_;
  const PageCipher& cipher_;
  uint64_t fileSize_;
  FileHeader header_;
  std::unordered_map<uint32_t, uint32_t> shadowMap_;  // own address -> location
  std::unordered_map<int32_t, std::unique_ptr<Page>> cache_;
};

}  // namespace qv::quorvane
