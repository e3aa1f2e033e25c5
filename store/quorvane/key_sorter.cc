#include "store/quorvane/key_sorter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qv::quorvane {

namespace os = platform::os_error;

// ---------------------------------------------------------------------------- SpillArea

SpillArea::~SpillArea() {
  if (file_) {
    file_.reset();
    platform::ignoreOsError(env_->deleteFile(path_), "a temporary file left behind is only litter");
  }
}

platform::OsError SpillArea::writeBlock() {
  if (!file_) {
    const platform::OsError e = env_->createTempFile("", "qvkeysort", &path_, &file_);
    if (e != os::kOk) {
      file_.reset();
      return e;
    }
  }
  const platform::OsError e = file_->writeAt(fileBytes_, block_.data(), block_.size());
  if (e != os::kOk) return e;
  fileBytes_ += block_.size();
  block_.clear();
  return os::kOk;
}

platform::OsError SpillArea::append(const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  if (memory_.size() < limits_.spillMemory) {
    const size_t take = std::min(n, limits_.spillMemory - memory_.size());
    memory_.append(p, take);
    p += take;
    n -= take;
    size_ += take;
  }
  while (n > 0) {
    const size_t take = std::min(n, limits_.blockSize - block_.size());
    block_.append(p, take);
    p += take;
    n -= take;
    size_ += take;
    if (block_.size() >= limits_.blockSize) {
      const platform::OsError e = writeBlock();
      if (e != os::kOk) return e;
    }
  }
  return os::kOk;
}

platform::OsError SpillArea::flush() {
  if (block_.empty()) return os::kOk;
  return writeBlock();
}

platform::OsError SpillArea::read(uint64_t offset, void* buffer, size_t n, size_t* got) {
  char* out = static_cast<char*>(buffer);
  *got = 0;
  if (offset < memory_.size()) {
    const size_t take = std::min<uint64_t>(n, memory_.size() - offset);
    std::memcpy(out, memory_.data() + offset, take);
    out += take;
    n -= take;
    offset += take;
    *got += take;
  }
  if (n == 0 || offset >= size_) return os::kOk;
  const uint64_t fileOffset = offset - memory_.size();
  if (fileOffset < fileBytes_) {
    const size_t want = std::min<uint64_t>(n, fileBytes_ - fileOffset);
    size_t read = 0;
    const platform::OsError e = file_->readAt(fileOffset, out, want, &read);
    if (e != os::kOk) return e;
    *got += read;
    if (read < want) return os::kHandleEof;
    out += read;
    n -= read;
    offset += read;
  }
  if (n > 0 && offset < size_) {
    const uint64_t blockOffset = offset - memory_.size() - fileBytes_;
    const size_t take = std::min<uint64_t>(n, block_.size() - blockOffset);
    std::memcpy(out, block_.data() + blockOffset, take);
    *got += take;
  }
  return os::kOk;
}

// ---------------------------------------------------------------------------- KeySorter

KeySorter::KeySorter(size_t entrySize, platform::Env* env, const KeySorterLimits& limits)
    : entrySize_(entrySize == 0 ? 1 : entrySize),
      limits_(limits),
      spill_(env ? env : &platform::Env::current(), limits),
      heads_(HeadOrder{this}) {}

KeySorter::~KeySorter() = default;

bool KeySorter::HeadOrder::operator()(size_t a, size_t b) const {
  const int c = std::memcmp(sorter->readers_[a].current.data(), sorter->readers_[b].current.data(),
                            sorter->entrySize_);
  if (c != 0) return c > 0;  // the smallest entry on top
  return a > b;
}

void KeySorter::sortMemory() {
  const size_t count = memory_.size() / entrySize_;
  order_.resize(count);
  for (size_t i = 0; i < count; ++i) order_[i] = static_cast<uint32_t>(i);
  const char* base = memory_.data();
  const size_t size = entrySize_;
  // Sorted by their first eight bytes as a number that orders as the bytes do, beside each
  // entry: most comparisons end there, without a look at the entries themselves.
  const size_t head = size < 8 ? size : 8;
  sortItems_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    uint64_t prefix = 0;
    std::memcpy(&prefix, base + i * size, head);
    if constexpr (std::endian::native == std::endian::little) prefix = __builtin_bswap64(prefix);
    sortItems_[i] = SortItem{prefix, static_cast<uint32_t>(i)};
  }
  std::sort(sortItems_.begin(), sortItems_.end(), [base, size, head](const SortItem& a, const SortItem& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const int c = std::memcmp(base + size_t{a.index} * size + head, base + size_t{b.index} * size + head, size - head);
    return c != 0 ? c < 0 : a.index < b.index;
  });
  for (size_t i = 0; i < count; ++i) order_[i] = sortItems_[i].index;
}

platform::OsError KeySorter::writeRun() {
  sortMemory();
  runs_.push_back(spill_.size());
  const uint32_t count = static_cast<uint32_t>(order_.size());
  uint8_t header[4] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                       static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 24)};
  platform::OsError e = spill_.append(header, 4);
  for (size_t i = 0; e == os::kOk && i < order_.size(); ++i) {
    e = spill_.append(memory_.data() + size_t{order_[i]} * entrySize_, entrySize_);
  }
  memory_.clear();
  order_.clear();
  return e;
}

platform::OsError KeySorter::add(const uint8_t* entry) {
  if (failed_ || finished_) return failed_ ? error_ : os::kInvalidFunction;
  memory_.append(reinterpret_cast<const char*>(entry), entrySize_);
  if (memory_.size() >= limits_.runBytes || memory_.size() / entrySize_ >= limits_.runEntries) {
    const platform::OsError e = writeRun();
    if (e != os::kOk) {
      failed_ = true;
      error_ = e;
      return e;
    }
  }
  return os::kOk;
}

platform::OsError KeySorter::readRunBytes(RunReader* r, void* out, size_t n) {
  char* dest = static_cast<char*>(out);
  while (n > 0) {
    if (r->pieceAt >= r->piece.size()) {
      r->piece.resize(limits_.readPiece);
      size_t got = 0;
      const platform::OsError e = spill_.read(r->offset, r->piece.data(), r->piece.size(), &got);
      if (e != os::kOk) return e;
      if (got == 0) return os::kHandleEof;
      r->piece.resize(got);
      r->offset += got;
      r->pieceAt = 0;
    }
    const size_t take = std::min(n, r->piece.size() - r->pieceAt);
    std::memcpy(dest, r->piece.data() + r->pieceAt, take);
    r->pieceAt += take;
    dest += take;
    n -= take;
  }
  return os::kOk;
}

platform::OsError KeySorter::advance(RunReader* r) {
  r->current.resize(entrySize_);
  const platform::OsError e = readRunBytes(r, r->current.data(), entrySize_);
  if (e == os::kOk) --r->remaining;
  return e;
}

platform::OsError KeySorter::finish() {
  if (failed_) return error_;
  if (finished_) return os::kOk;
  finished_ = true;
  platform::OsError e = os::kOk;
  if (runs_.empty()) {
    sortMemory();
    return os::kOk;
  }
  if (!memory_.empty()) e = writeRun();
  if (e == os::kOk) e = spill_.flush();
  readers_.resize(runs_.size());
  for (size_t i = 0; e == os::kOk && i < runs_.size(); ++i) {
    RunReader& r = readers_[i];
    r.offset = runs_[i];
    uint8_t header[4];
    e = readRunBytes(&r, header, 4);
    if (e != os::kOk) break;
    r.remaining = uint32_t{header[0]} | uint32_t{header[1]} << 8 | uint32_t{header[2]} << 16 |
                  uint32_t{header[3]} << 24;
    if (r.remaining == 0) continue;
    e = advance(&r);
    if (e == os::kOk) heads_.push(i);
  }
  if (e != os::kOk) {
    failed_ = true;
    error_ = e;
  }
  return e;
}

bool KeySorter::next(const uint8_t** entry, platform::OsError* error) {
  *error = os::kOk;
  if (failed_) {
    *error = error_;
    return false;
  }
  if (!finished_) {
    const platform::OsError e = finish();
    if (e != os::kOk) {
      *error = e;
      return false;
    }
  }
  if (runs_.empty()) {
    if (drained_ >= order_.size()) return false;
    *entry = reinterpret_cast<const uint8_t*>(memory_.data()) + size_t{order_[drained_++]} * entrySize_;
    return true;
  }
  if (heads_.empty()) return false;
  const size_t top = heads_.top();
  heads_.pop();
  RunReader& r = readers_[top];
  out_.swap(r.current);
  if (r.remaining > 0) {
    const platform::OsError e = advance(&r);
    if (e != os::kOk) {
      failed_ = true;
      error_ = e;
      *error = e;
      return false;
    }
    heads_.push(top);
  }
  *entry = reinterpret_cast<const uint8_t*>(out_.data());
  return true;
}

}  // namespace qv::quorvane
