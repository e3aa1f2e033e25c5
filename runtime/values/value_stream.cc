/*
 * Writes and reads integers and counted texts with the low byte first, whatever the machine's own
 * byte order. The getters compare remaining() with what they need before touching the bytes and
 * advance only on success, so a caller can try another read from the same place.
 */
#include "runtime/values/value_stream.h"

#include <cstring>

namespace qv {

void ValueWriter::putU16(uint16_t v) {
  putByte(static_cast<uint8_t>(v));
  putByte(static_cast<uint8_t>(v >> 8));
}

void ValueWriter::putU32(uint32_t v) {
  // 0x01020304 goes out as 04 03 02 01.
  for (int i = 0; i < 4; ++i) putByte(static_cast<uint8_t>(v >> (8 * i)));
}

void ValueWriter::putCounted(std::string_view text) {
  putU32(static_cast<uint32_t>(text.size()));
  bytes_.append(text);
}

bool ValueReader::getByte(uint8_t* out) {
  if (remaining() < 1) return false;
  *out = static_cast<uint8_t>(bytes_[position_++]);
  return true;
}

bool ValueReader::peekByte(uint8_t* out) const {
  if (remaining() < 1) return false;
  *out = static_cast<uint8_t>(bytes_[position_]);
  return true;
}

bool ValueReader::getU16(uint16_t* out) {
  if (remaining() < 2) return false;
  *out = static_cast<uint16_t>(static_cast<uint8_t>(bytes_[position_]) |
                               (static_cast<uint8_t>(bytes_[position_ + 1]) << 8));
  position_ += 2;
  return true;
}

bool ValueReader::getU32(uint32_t* out) {
  if (remaining() < 4) return false;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(bytes_[position_ + i])} << (8 * i);
  *out = v;
  position_ += 4;
  return true;
}

bool ValueReader::getBytes(void* out, size_t n) {
  if (remaining() < n) return false;
  // memcpy does not accept null pointers even for zero bytes, and an empty view may have a null
  // data pointer.
  if (n != 0) std::memcpy(out, bytes_.data() + position_, n);
  position_ += n;
  return true;
}

bool ValueReader::getCounted(std::string* out) {
  // getU32 moves past the length before the text is known to fit, so the start is kept. With
  // length 5 and only 2 bytes after it, the position goes back to the length.
  size_t start = position_;
  uint32_t n = 0;
  if (!getU32(&n) || remaining() < n) {
    position_ = start;
    return false;
  }
  out->assign(bytes_.data() + position_, n);
  position_ += n;
  return true;
}

bool ValueReader::getCounted16(std::string* out) {
  size_t start = position_;
  uint16_t n = 0;
  if (!getU16(&n) || remaining() < n) {
    position_ = start;
    return false;
  }
  out->assign(bytes_.data() + position_, n);
  position_ += n;
  return true;
}

}  // namespace qv
