/*
 * Sorts fixed-size byte entries by external merge. Added entries gather in one buffer; a full
 * buffer is sorted through small slots and appended to the spill area as a run, after which the
 * buffer starts again empty. Finishing turns what is left into a last run, opens a reader on each
 * run and builds a heap of their first entries, from which reading takes the smallest. If no run
 * was ever written, the sorted buffer is read directly. Adding must end before reading begins, and
 * the first failure is kept and returned by later calls.
 */
#include "store/quorvane/key_sorter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace qv::quorvane {

namespace os = platform::os_error;

// ---------------------------------------------------------------------------- SpillArea

SpillArea::~SpillArea() {
  // The handle is released before the deletion because some systems refuse to delete an open file.
  if (file_) {
    file_.reset();
    platform::ignoreOsError(env_->deleteFile(path_), "a temporary file left behind is only litter");
  }
}

// The file is made only when the first block is due, so small sorts never touch the disk.
// fileBytes_ and block_ change only after a successful write, so size_ stays the sum of the
// memory, file and block parts.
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

// Fills memory_ first, then block_, which goes out whenever it is full. With spillMemory 2000 and
// blockSize 512, a third run of 904 bytes starts at 1808: 192 bytes go to memory, 512 make a
// written block and 200 wait in block_. blockSize must be above zero, or n would never shrink.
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

// Offsets run through memory_, the file and block_ as if they were one sequence, and one read may
// cross all three. With 2000 bytes in memory, 500 bytes from offset 1900 are 100 from memory and
// 400 from what follows. Reaching the end is no error: *got is just smaller, possibly 0.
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
    // These bytes were counted as written, so a short read means the file lost data, not that the
    // runs ended.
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
      spill_(env ? env : &platform::Env::current(), limits) {}

KeySorter::~KeySorter() = default;

// Comparing two prefixes as integers gives the byte order of the leading bytes. The three-byte
// entry 01 02 03 becomes 0x0102030000000000.
uint64_t KeySorter::prefixOf(const uint8_t* entry) const {
  if (entrySize_ >= 8) {
    uint64_t p = 0;
    std::memcpy(&p, entry, 8);
    if constexpr (std::endian::native == std::endian::little) p = __builtin_bswap64(p);
    return p;
  }
  const size_t n = std::min<size_t>(entrySize_, 8);
  uint64_t p = 0;
  for (size_t i = 0; i < n; ++i) p = p << 8 | entry[i];
  // The constructor keeps entrySize_ at 1 or more, so the shift is at most 56; a shift by 64 would
  // be undefined.
  return p << (8 * (8 - n));
}

// Only the slots move; memory_ keeps its order, so a slot's index stays valid for memoryEntry().
void KeySorter::sortMemory() {
  const size_t count = memory_.size() / entrySize_;
  order_.resize(count);
  scratch_.resize(count);
  // A least-significant-digit radix sort of the prefixes, a byte at a time; it is
  // stable, so equal prefixes stay in the order of their entries. Bytes every entry
  // shares need no pass.
  std::array<std::array<uint32_t, 256>, 8> counts{};
  // One sweep counts the digits for all eight passes, which works because a pass reorders slots
  // without changing their prefixes.
  for (size_t i = 0; i < count; ++i) {
    const auto index = static_cast<uint32_t>(i);
    const uint64_t p = prefixOf(memoryEntry(index));
    order_[i] = Slot{p, index};
    for (size_t d = 0; d < 8; ++d) ++counts[d][(p >> (8 * d)) & 0xFF];
  }
  Slot* from = order_.data();
  Slot* to = scratch_.data();
  for (size_t d = 0; d < 8 && count > 0; ++d) {
    std::array<uint32_t, 256>& c = counts[d];
    if (c[(from[0].prefix >> (8 * d)) & 0xFF] == count) continue;
    // Turns the counts into each digit's first position: 3, 0, 2 become 0, 3, 3.
    uint32_t at = 0;
    for (uint32_t& n : c) {
      const uint32_t here = n;
      n = at;
      at += here;
    }
    for (size_t i = 0; i < count; ++i) to[c[(from[i].prefix >> (8 * d)) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  // After an odd number of passes the result lies in scratch_; swapping the vectors puts it in
  // order_ without copying.
  if (from != order_.data()) order_.swap(scratch_);
  if (entrySize_ <= 8) return;  // the prefix is the whole entry
  // Entries with equal prefixes: ordered by the bytes past them.
  for (size_t i = 0; i < count;) {
    size_t end = i + 1;
    while (end < count && order_[end].prefix == order_[i].prefix) ++end;
    if (end - i > 1) {
      // std::sort is not stable, so tieBefore's final comparison of indexes is what keeps equal
      // entries in the order they were added.
      std::sort(order_.begin() + static_cast<std::ptrdiff_t>(i),
                order_.begin() + static_cast<std::ptrdiff_t>(end),
                [this](const Slot& x, const Slot& y) {
                  return tieBefore(memoryEntry(x.index), x.index, memoryEntry(y.index), y.index);
                });
    }
    i = end;
  }
}

platform::OsError KeySorter::writeRun() {
  sortMemory();
  // Must come before the append, since the current end of the spill area is where this run starts.
  runs_.push_back(spill_.size());
  const uint32_t count = static_cast<uint32_t>(order_.size());
  // The run goes to the spill area in one piece: its count, then the entries in order.
  runBytes_.resize(4 + order_.size() * entrySize_);
  auto* out = reinterpret_cast<uint8_t*>(runBytes_.data());
  // The count is stored low byte first, as finish() reads it: 300 becomes 44, 1, 0, 0.
  out[0] = static_cast<uint8_t>(count);
  out[1] = static_cast<uint8_t>(count >> 8);
  out[2] = static_cast<uint8_t>(count >> 16);
  out[3] = static_cast<uint8_t>(count >> 24);
  out += 4;
  for (const Slot& slot : order_) {
    std::memcpy(out, memoryEntry(slot.index), entrySize_);
    out += entrySize_;
  }
  const platform::OsError e = spill_.append(runBytes_.data(), runBytes_.size());
  memory_.clear();
  order_.clear();
  return e;
}

platform::OsError KeySorter::add(const uint8_t* entry) {
  if (failed_ || finished_) return failed_ ? error_ : os::kInvalidFunction;
  memory_.append(reinterpret_cast<const char*>(entry), entrySize_);
  // Checked after the entry is in, so a run can pass the limit by part of an entry: with runBytes
  // 100 and 9-byte entries it holds 12 entries, 108 bytes.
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

// An entry may straddle pieces, hence the loop. A piece may also reach into the following run;
// only r->remaining tells where this run ends.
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
  // next() swaps out_ into current, and out_ is empty at first, so the size has to be restored
  // each time.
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
  // Once one run exists, the leftover entries must become a run too, because next() then reads
  // only from the heap.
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
    if (e == os::kOk) {
      const auto run = static_cast<uint32_t>(i);
      // current is loaded before the push because headBefore() reads it when prefixes are equal.
      heads_.push_back(Slot{prefixOf(headEntry(run)), run});
      // The standard heap keeps its greatest element in front, so the arguments are reversed to
      // bring the smallest there.
      std::push_heap(heads_.begin(), heads_.end(),
                     [this](const Slot& x, const Slot& y) { return headBefore(y, x); });
    }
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
    *entry = memoryEntry(order_[drained_++].index);
    return true;
  }
  if (heads_.empty()) return false;
  // The top run gives its head; its next entry takes the top's place and sinks.
  const uint32_t top = heads_.front().index;
  RunReader& r = readers_[top];
  // The swap keeps the returned bytes in out_ while advance() overwrites current. It also means
  // the caller's pointer lasts only until the next call.
  out_.swap(r.current);
  if (r.remaining > 0) {
    const platform::OsError e = advance(&r);
    if (e != os::kOk) {
      failed_ = true;
      error_ = e;
      *error = e;
      return false;
    }
    heads_.front().prefix = prefixOf(headEntry(top));
  } else {
    // A finished run leaves the heap and the last head fills its place. If it was the only one,
    // the heap becomes empty and siftDownHead() returns at once.
    heads_.front() = heads_.back();
    heads_.pop_back();
  }
  siftDownHead(0);
  *entry = reinterpret_cast<const uint8_t*>(out_.data());
  return true;
}

// Expects heap order everywhere but at the given position. Smaller children move up and the moving
// slot is written once at the end: prefixes 9, 3, 5, 4 become 3, 4, 5, 9. Equal entries come from
// the earlier run first, so insertion order holds across runs.
void KeySorter::siftDownHead(size_t at) {
  const size_t n = heads_.size();
  if (n == 0) return;
  const Slot moving = heads_[at];
  for (;;) {
    size_t child = 2 * at + 1;
    if (child >= n) break;
    if (child + 1 < n && headBefore(heads_[child + 1], heads_[child])) ++child;
    if (!headBefore(heads_[child], moving)) break;
    heads_[at] = heads_[child];
    at = child;
  }
  heads_[at] = moving;
}

}  // namespace qv::quorvane
