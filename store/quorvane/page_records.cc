#include "store/quorvane/page_records.h"

#include <algorithm>
#include <cstring>

namespace qv::quorvane {
namespace {

// Replaced and erased records leave their bytes behind until they make up half the buffer.
constexpr size_t kMinGarbage = 1024;

}  // namespace

void PageRecords::ensureRoom(size_t n) {
  const size_t needed = arena_.size() + n;
  if (needed <= arena_.capacity()) return;
  // A page grows a record at a time up to its split: a quarter more each time keeps
  // the unused room small at an amortised constant cost per byte.
  arena_.reserve(std::max(needed, arena_.size() + arena_.size() / 4 + 256));
}

uint32_t PageRecords::append(const uint8_t* from, size_t n) {
  ensureRoom(n);
  const size_t at = arena_.size();
  arena_.resize(at + n);
  if (n != 0) std::memcpy(arena_.data() + at, from, n);
  return uint32_t(at);
}

void PageRecords::insert(size_t at, RecordView record) {
  const uint32_t offset = append(record.bytes.data(), record.bytes.size());
  slots_.insert(slots_.begin() + ptrdiff_t(at), Slot{offset, uint16_t(record.bytes.size()), record.keyLength});
}

void PageRecords::replace(size_t at, RecordView record) {
  Slot& s = slots_[at];
  if (s.size == record.bytes.size()) {
    if (s.size != 0) std::memmove(arena_.data() + s.offset, record.bytes.data(), s.size);
    s.keyLength = record.keyLength;
    return;
  }
  const size_t old = s.size;
  const uint32_t offset = append(record.bytes.data(), record.bytes.size());
  Slot& moved = slots_[at];
  moved.offset = offset;
  moved.size = uint16_t(record.bytes.size());
  moved.keyLength = record.keyLength;
  dropped(old);
}

void PageRecords::erase(size_t at) {
  const size_t old = slots_[at].size;
  slots_.erase(slots_.begin() + ptrdiff_t(at));
  dropped(old);
}

void PageRecords::dropped(size_t bytes) {
  garbage_ += bytes;
  if (slots_.empty()) {
    clear();
  } else if (garbage_ >= kMinGarbage && garbage_ * 2 > arena_.size()) {
    compact();
  }
}

void PageRecords::clear() {
  slots_.clear();
  arena_.clear();
  garbage_ = 0;
}

void PageRecords::compact() {
  Arena packed;
  packed.reserve(arena_.size() - garbage_);
  for (Slot& s : slots_) {
    const size_t at = packed.size();
    packed.insert(packed.end(), arena_.data() + s.offset, arena_.data() + s.offset + s.size);
    s.offset = uint32_t(at);
  }
  arena_ = std::move(packed);
  garbage_ = 0;
}

void PageRecords::moveTailTo(size_t from, PageRecords& to) {
  size_t bytes = 0;
  for (size_t i = from; i < slots_.size(); ++i) bytes += slots_[i].size;
  to.clear();
  to.reserve(slots_.size() - from, bytes);
  for (size_t i = from; i < slots_.size(); ++i) to.push_back((*this)[i]);
  garbage_ += bytes;
  slots_.resize(from);
  compact();
}

void PageRecords::appendShared(size_t shared, const uint8_t* rest, size_t restSize, uint16_t keyLength) {
  const size_t total = shared + restSize;
  ensureRoom(total);
  const size_t at = arena_.size();
  const size_t previous = slots_.empty() ? 0 : slots_.back().offset;
  arena_.resize(at + total);
  // The room is reserved first: the shared bytes come from this same buffer.
  if (shared != 0) std::memcpy(arena_.data() + at, arena_.data() + previous, shared);
  if (restSize != 0) std::memcpy(arena_.data() + at + shared, rest, restSize);
  slots_.push_back(Slot{uint32_t(at), uint16_t(total), keyLength});
}

void PageRecords::reserve(size_t records, size_t bytes) {
  slots_.reserve(records);
  arena_.reserve(bytes);
}

bool PageRecords::operator==(const PageRecords& other) const {
  if (size() != other.size()) return false;
  for (size_t i = 0; i < size(); ++i) {
    const RecordView a = (*this)[i], b = other[i];
    if (a.keyLength != b.keyLength || !std::equal(a.bytes.begin(), a.bytes.end(), b.bytes.begin(), b.bytes.end())) {
      return false;
    }
  }
  return true;
}

PageRecords& PageRecords::operator=(const std::vector<Record>& records) {
  size_t bytes = 0;
  for (const Record& r : records) bytes += r.size();
  clear();
  reserve(records.size(), bytes);
  for (const Record& r : records) push_back(r);
  return *this;
}

}  // namespace qv::quorvane
