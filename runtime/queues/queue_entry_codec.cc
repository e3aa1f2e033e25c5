// Stored entries: a plain copy for small records; for large ones a 32-bit length word
// and the run-length coded record, or a 0 length word and the record as it stands when
// coding would not save more than 16 bytes.

#include <cstdlib>
#include <cstring>

#include "runtime/queues/queue_store.h"
#include "runtime/queues/run_length.h"
#include "runtime/values/type_codes.h"

namespace qv {

// Collects where every CSTRING and PSTRING lies, one item per array element, so that make can even
// out their tails without walking the layout again. Entry 0 is skipped because it is the structure
// itself, and an element that would run past the record ends its field's list. A field at offset
// 10 of size 20 with one dimension of 3 gives offsets 10, 30 and 50.
EntryCodec::EntryCodec(uint32_t recordSize, QueueStorage storage, const std::vector<FieldLayout>& layout)
    : recordSize_(recordSize), storage_(storage) {
  if (storage_ == QueueStorage::CompressedTailed) {
    for (size_t i = 1; i < layout.size(); ++i) {
      const FieldLayout& f = layout[i];
      if (f.type != TypeCString && f.type != TypePString) continue;
      if (f.size == 0) continue;
      uint64_t count = 1;
      for (uint32_t d : f.dimensions) count *= d;
      for (uint64_t e = 0; e < count; ++e) {
        uint64_t offset = f.offset + e * f.size;
        if (offset + f.size > recordSize_) break;
        textFields_.push_back(TextField{static_cast<uint32_t>(offset), f.size, f.type == TypePString});
      }
    }
  }
  if (storage_ != QueueStorage::Plain) {
    // Two slots let a comparison hold two decoded entries at once. Plain storage needs none, since
    // view then hands out the entry itself.
    scratch_[0].resize(recordSize_);
    scratch_[1].resize(recordSize_);
  }
}

// Returns a malloc block, or null when memory is short. A zero-size record still asks for one
// byte, so that null can be taken to mean failure.
EntryRef EntryCodec::make(const uint8_t* record) {
  if (storage_ == QueueStorage::Plain) {
    EntryRef entry = static_cast<EntryRef>(std::malloc(recordSize_ == 0 ? 1 : recordSize_));
    if (entry != nullptr && recordSize_ != 0) std::memcpy(entry, record, recordSize_);
    return entry;
  }
  const uint8_t* source = record;
  if (!textFields_.empty()) {
    // Even out what follows each text so that equal records code equally.
    tailed_.assign(record, record + recordSize_);
    for (const TextField& f : textFields_) {
      uint8_t* p = tailed_.data() + f.offset;
      if (f.pstring) {
        uint32_t length = p[0];
        // The tail repeats the text's last character, which lengthens its run; an empty text
        // repeats its zero length byte. With size 6 and "abc", the two bytes after the c become c
        // as well.
        if (length < f.size - 1) std::memset(p + length + 1, p[length], f.size - length - 1);
      } else {
        size_t length = strnlen(reinterpret_cast<const char*>(p), f.size);
        if (length < f.size) std::memset(p + length, 0, f.size - length);
      }
    }
    source = tailed_.data();
  }
  coded_.clear();
  run_length::encode(source, recordSize_, coded_);
  // Coding must save at least 16 bytes: a 200-byte record coded to 184 is kept coded, at 185 it is
  // stored as it stands. The length word 0 marks the second case for read, view and storedSize.
  bool worth = coded_.size() + 16 <= recordSize_;
  uint32_t length = worth ? static_cast<uint32_t>(coded_.size()) : 0;
  size_t bytes = worth ? coded_.size() : recordSize_;
  EntryRef entry = static_cast<EntryRef>(std::malloc(4 + bytes));
  if (entry == nullptr) return nullptr;
  std::memcpy(entry, &length, 4);
  std::memcpy(entry + 4, worth ? coded_.data() : source, bytes);
  return entry;
}

// out must have room for the whole record even with a small upTo, because a failed decode clears
// recordSize_ bytes.
void EntryCodec::read(EntryRef entry, uint8_t* out, uint32_t upTo) const {
  const uint32_t bytes = upTo < recordSize_ ? upTo : recordSize_;
  if (storage_ == QueueStorage::Plain) {
    std::memcpy(out, entry, bytes);
    return;
  }
  uint32_t length;
  std::memcpy(&length, entry, 4);
  if (length == 0) {
    std::memcpy(out, entry + 4, bytes);
  } else if (!run_length::decode(entry + 4, length, out, recordSize_, bytes)) {
    std::memset(out, 0, recordSize_);  // our own coding never fails; keep the buffer defined
  }
}

// The result points into the entry or into the given scratch slot. In the second case it holds
// until the next view with the same slot, so two entries needed together must use different slots.
const uint8_t* EntryCodec::view(EntryRef entry, int slot, uint32_t upTo) {
  if (storage_ == QueueStorage::Plain) return entry;
  uint32_t length;
  std::memcpy(&length, entry, 4);
  if (length == 0) return entry + 4;
  uint8_t* out = scratch_[static_cast<size_t>(slot)].data();
  if (!run_length::decode(entry + 4, length, out, recordSize_, upTo)) std::memset(out, 0, recordSize_);
  return out;
}

size_t EntryCodec::storedSize(EntryRef entry) const {
  if (storage_ == QueueStorage::Plain) return recordSize_;
  uint32_t length;
  std::memcpy(&length, entry, 4);
  return 4 + (length == 0 ? recordSize_ : length);
}

}  // namespace qv
