#include "store/quorvane/page_records.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "store/quorvane/encoded_records.h"

namespace qv::quorvane {
namespace {

// Replaced and erased records leave their bytes behind until they make up half the buffer.
constexpr size_t kMinGarbage = 1024;

// How the pages read lately were used, on this thread: how many were read, and how many of
// them were searched a second time. When most are (a scan of a large file visits each row
// page again and again, at random), a page read is decoded at once, while its body is still
// in the processor's cache: decoding it at its second search would fetch the body from
// memory again. When few are (opening a file and reading a few rows), pages stay encoded.
struct ReadPageUse {
  uint32_t read = 0;
  uint32_t searchedAgain = 0;
};
thread_local ReadPageUse tReadPageUse;
constexpr uint32_t kUseWindow = 512;  // past this many reads, both counts are halved
constexpr uint32_t kUseSample = 64;   // reads seen before the use decides anything

bool mostReadPagesSearchedAgain() {
  const ReadPageUse& u = tReadPageUse;
  return u.read >= kUseSample && u.searchedAgain * 2 > u.read;
}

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
  decodeWhole();
  if (slots_.empty()) {
    setPrefix(record.key(), record.keyLength);
  } else {
    admit(record.key());
  }
  const uint32_t offset = append(record.bytes.data(), record.bytes.size());
  slots_.insert(slots_.begin() + ptrdiff_t(at),
                Slot{windowOf(record.key()), offset, uint16_t(record.bytes.size()), record.keyLength});
}

void PageRecords::replace(size_t at, RecordView record) {
  decodeWhole();
  if (slots_.size() == 1) {
    setPrefix(record.key(), record.keyLength);
  } else {
    admit(record.key());
  }
  Slot& s = slots_[at];
  s.window = windowOf(record.key());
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
  decodeWhole();
  const size_t old = slots_[at].size;
  slots_.erase(slots_.begin() + ptrdiff_t(at));
  dropped(old);
}

void PageRecords::dropped(size_t bytes) {
  // A 3000-byte buffer with 1500 dead bytes stays as it is and is rewritten at 1501; below 1024
  // dead bytes it is left alone whatever their share. Once no slot is left, clear resets
  // everything without copying.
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
  prefixLength_ = 0;
  readSearches_ = 0;
  encoded_ = false;  // the encoded body's buffer stays for the next page read into this one
}

uint64_t PageRecords::windowOf(ByteView key) const {
  const size_t from = prefixLength_;
  uint64_t w = 0;
  if (key.size() >= from + kWindow) {
    std::memcpy(&w, key.data() + from, kWindow);
  } else if (key.size() > from) {
    std::memcpy(&w, key.data() + from, key.size() - from);  // the rest stays zero
  }
  if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
  return w;
}

void PageRecords::setPrefix(ByteView key, size_t length) {
  prefixLength_ = uint8_t(std::min({length, key.size(), kMaxPrefix}));
  if (prefixLength_ != 0) std::memmove(prefix_, key.data(), prefixLength_);  // `key` may be the prefix itself
  // A key inside the buffer with eight bytes after its prefix to read (its data part, or the
  // record after it) needs no copy of its own: the bytes past its end are masked off.
  const uint8_t* end = arena_.data() + arena_.size();
  for (Slot& slot : slots_) {
    const uint8_t* key = arena_.data() + slot.offset;
    if (slot.keyLength >= prefixLength_ && key + prefixLength_ + kWindow <= end) {
      const size_t n = std::min(size_t(slot.keyLength) - prefixLength_, kWindow);
      uint64_t w;
      std::memcpy(&w, key + prefixLength_, kWindow);
      if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
      slot.window = n == 0 ? 0 : w & (~uint64_t(0) << (8 * (kWindow - n)));
    } else {
      slot.window = windowOf(ByteView(key, slot.keyLength));
    }
  }
}

void PageRecords::admit(ByteView key) {
  size_t shared = 0;
  while (shared < prefixLength_ && shared < key.size() && key[shared] == prefix_[shared]) ++shared;
  if (shared < prefixLength_) setPrefix(ByteView(prefix_, prefixLength_), shared);
}

void PageRecords::settlePrefix() {
  decodeWhole();
  if (slots_.empty()) {
    prefixLength_ = 0;
    return;
  }
  // Keys lie in order: what the first and the last share, every key between shares.
  const ByteView first = front().key(), last = back().key();
  size_t shared = 0;
  const size_t most = std::min({first.size(), last.size(), kMaxPrefix});
  while (shared < most && first[shared] == last[shared]) ++shared;
  setPrefix(first, shared);
}

int PageRecords::againstPrefix(ByteView key) const {
  const size_t n = std::min(key.size(), size_t(prefixLength_));
  const int c = n == 0 ? 0 : std::memcmp(key.data(), prefix_, n);
  if (c != 0) return c < 0 ? -1 : 1;
  // A key that is a proper beginning of the prefix comes before every key that has it.
  return key.size() < prefixLength_ ? -1 : 0;
}

int PageRecords::compareAt(size_t i, ByteView key, uint64_t window) const {
  const Slot& s = slots_[i];
  if (s.window != window) return s.window < window ? -1 : 1;
  // The same bytes up to the window's end (padding counted as zeros): keys that end within
  // it are equal or one is the beginning of the other; longer ones differ after it.
  const size_t end = prefixLength_ + kWindow;
  if (s.keyLength <= end && key.size() <= end) {
    return s.keyLength == key.size() ? 0 : (s.keyLength < key.size() ? -1 : 1);
  }
  const ByteView own(arena_.data() + s.offset, s.keyLength);
  return compareKeys(own.subspan(std::min(own.size(), end)), key.subspan(std::min(key.size(), end)));
}

template <bool kUpper>
size_t PageRecords::bound(ByteView key) const {
  if (readSearches_ != 0) [[unlikely]]
    noteSearchOfReadPage();
  if (encoded_) {
    if (image_->searches < kEncodedSearches) {
      ++image_->searches;
      return encodedBound<kUpper>(key);
    }
    decodeWhole();
  }
  const size_t n = slots_.size();
  if (n == 0) return 0;
  const int side = againstPrefix(key);
  if (side != 0) return side < 0 ? 0 : n;
  const uint64_t window = windowOf(key);
  // The probes' slots depend on each other's answers; a page visited at random would wait
  // for memory once per probe. Asking at once for the slots the first three probes may
  // read lets those loads overlap.
  if (n >= 16) {
    const Slot* at = slots_.data();
    for (size_t e = 1; e < 8; ++e) __builtin_prefetch(at + n * e / 8);
  }
  size_t lo = 0, hi = n;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const uint64_t w = slots_[mid].window;
    const int c = w != window ? (w < window ? -1 : 1) : compareAt(mid, key, window);
    if (kUpper ? c <= 0 : c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

size_t PageRecords::lowerBound(ByteView key) const { return bound<false>(key); }
size_t PageRecords::upperBound(ByteView key) const { return bound<true>(key); }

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
  decodeWhole();
  size_t bytes = 0;
  for (size_t i = from; i < slots_.size(); ++i) bytes += slots_[i].size;
  to.clear();
  to.reserve(slots_.size() - from, bytes);
  for (size_t i = from; i < slots_.size(); ++i) to.push_back((*this)[i]);
  to.settlePrefix();
  garbage_ += bytes;
  slots_.resize(from);
  compact();
  settlePrefix();
}

void PageRecords::startSlots(size_t records) {
  clear();
  slots_.resize(records);
}

void PageRecords::finishFill(const uint8_t* bytes, size_t size) {
  arena_.reserve(size);  // exactly: a page read stays the size it is until it changes
  arena_.resize(size);   // not cleared: copied over at once
  if (size != 0) std::memcpy(arena_.data(), bytes, size);
  settlePrefix();
}

void PageRecords::reserve(size_t records, size_t bytes) {
  decodeWhole();
  slots_.reserve(records);
  arena_.reserve(bytes);
}

bool PageRecords::operator==(const PageRecords& other) const {
  if (size() != other.size()) return false;
  for (size_t i = 0; i < size(); ++i) {
    const RecordView a = (*this)[i], b = other[i];
    // Key lengths count as well: the same bytes split differently into key and data are not equal.
    // Offsets and garbage are ignored, so two pages with different histories can match.
    if (a.keyLength != b.keyLength || !std::equal(a.bytes.begin(), a.bytes.end(), b.bytes.begin(), b.bytes.end())) {
      return false;
    }
  }
  return true;
}

PageRecords& PageRecords::operator=(const std::vector<Record>& records) {
  size_t bytes = 0;
  // Adding up the sizes first lets the buffer be reserved once instead of growing record by
  // record.
  for (const Record& r : records) bytes += r.size();
  clear();
  reserve(records.size(), bytes);
  for (const Record& r : records) push_back(r);
  return *this;
}

// ---- Records read from their encoded body.

uint8_t* PageRecords::startEncoded(size_t size) {
  clear();
  if (!image_) image_ = std::make_unique<Encoded>();
  image_->body.resize(size);  // not cleared: the caller writes every byte
  return image_->body.data();
}

void PageRecords::forgetReadPageUse() { tReadPageUse = ReadPageUse{}; }

void PageRecords::noteSearchOfReadPage() const {
  if (++readSearches_ < 3) return;  // 1 + its searches: counted at the second
  ++tReadPageUse.searchedAgain;
  readSearches_ = 0;  // counted: no more notes
}

StoreStatus PageRecords::adoptEncoded(size_t count) {
  Encoded& e = *image_;
  size_t decodedBytes = 0;
  const StoreStatus s = checkEncodedRecords(e.body.data(), e.body.size(), count, &decodedBytes);
  if (!s.isOk()) {
    clear();
    return s;
  }
  e.count = count;
  e.decodedBytes = decodedBytes;
  e.searches = 0;
  e.pickedCount = 0;
  encoded_ = true;
  ReadPageUse& u = tReadPageUse;
  if (++u.read > kUseWindow) {
    u.read /= 2;
    u.searchedAgain /= 2;
  }
  readSearches_ = 0;
  if (mostReadPagesSearchedAgain()) {
    decodeWhole();
  }
  readSearches_ = 1;  // read, not searched yet
  return StoreStatus::ok();
}

const PageRecords::Picked* PageRecords::picked(size_t index) const {
  const Encoded& e = *image_;
  for (size_t k = 0; k < e.pickedCount; ++k) {
    if (e.picked[k].index == index) return &e.picked[k];
  }
  return nullptr;
}

bool PageRecords::pick(size_t index, size_t size, uint16_t keyLength, uint8_t*& to) const {
  Encoded& e = *image_;
  // Reserved once, before the first pick, for the whole page: the picked records are part of
  // it when it is decoded, so no later pick, nor decoding whole, moves a view handed out.
  if (arena_.empty() && arena_.capacity() < e.decodedBytes) arena_.reserve(e.decodedBytes);
  if (e.pickedCount == kMaxPicks || arena_.size() + size > arena_.capacity()) return false;
  const size_t offset = arena_.size();
  arena_.resize(offset + size);
  to = arena_.data() + offset;
  e.picked[e.pickedCount++] = Picked{uint32_t(index), uint32_t(offset), uint16_t(size), keyLength};
  return true;
}

template <bool kUpper>
size_t PageRecords::encodedBound(ByteView key) const {
  const Encoded& e = *image_;
  const EncodedSearch search(e.body.data(), e.count, key, kUpper);
  const size_t i = search.index();
  // The callers read the record at the bound or the one before it (the last not greater).
  const bool before = search.hasBefore() && picked(i - 1) == nullptr;
  const bool at = search.hasAt() && picked(i) == nullptr;
  uint8_t* to = nullptr;
  if (before && pick(i - 1, search.beforeSize(), search.beforeKeyLength(), to)) search.copyBefore(to);
  if (at && pick(i, search.atSize(), search.atKeyLength(), to)) search.copyAt(to);
  return i;
}

RecordView PageRecords::encodedRecord(size_t i) const {
  if (const Picked* p = picked(i)) return RecordView(arena_.data() + p->offset, p->size, p->keyLength);
  if (i == 0) {
    // The first record (a page's separator) is a step away.
    const Encoded& e = *image_;
    const EncodedSearch search(e.body.data(), e.count, ByteView(), false);
    uint8_t* to = nullptr;
    if (search.hasAt() && pick(0, search.atSize(), search.atKeyLength(), to)) {
      search.copyAt(to);
      return RecordView(to, search.atSize(), search.atKeyLength());
    }
  }
  decodeWhole();
  return (*this)[i];
}

void PageRecords::decodeWhole() const {
  if (!encoded_) return;
  const Encoded& e = *image_;
  // The picked records stay where they are (views of them may be held) and serve as the
  // page's own; the others follow them, in the room the first pick reserved.
  std::array<Picked, kMaxPicks> picks = e.picked;
  for (size_t k = 1; k < e.pickedCount; ++k) {  // in record order: a few, sorted by insertion
    for (size_t j = k; j > 0 && picks[j - 1].index > picks[j].index; --j) std::swap(picks[j - 1], picks[j]);
  }
  const Picked* nextPick = picks.data();
  const Picked* const lastPick = picks.data() + e.pickedCount;
  size_t at = arena_.size();
  if (arena_.capacity() < e.decodedBytes) arena_.reserve(e.decodedBytes);
  arena_.resize(e.decodedBytes);
  slots_.resize(e.count);
  const uint8_t* body = e.body.data();
  uint8_t* bytes = arena_.data();
  size_t pos = 0, previous = 0;
  RecordHeader h;
  // The body was checked when it was adopted: its lengths add up.
  for (size_t n = 0; n < e.count; ++n) {
    readCheckedHeader(body, pos, h);
    size_t here;
    if (nextPick != lastPick && nextPick->index == n) {
      here = nextPick++->offset;
    } else {
      here = at;
      at += h.total;
      if (h.shared != 0) std::memcpy(bytes + here, bytes + previous, h.shared);
      if (h.total != h.shared) std::memcpy(bytes + here + h.shared, body + pos, h.total - h.shared);
    }
    slots_[n] = Slot{0, uint32_t(here), uint16_t(h.total), uint16_t(h.key)};
    pos += h.total - h.shared;
    previous = here;
  }
  garbage_ = 0;
  encoded_ = false;
  image_.reset();
  const_cast<PageRecords*>(this)->settlePrefix();
}

}  // namespace qv::quorvane
