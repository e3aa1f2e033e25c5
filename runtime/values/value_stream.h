#pragma once
// Byte streams for the standard value form (saved queues, settings blobs).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

class ValueWriter {
 public:
  void putByte(uint8_t b) { bytes_.push_back(static_cast<char>(b)); }
  void putU16(uint16_t v);
  void putU32(uint32_t v);
  void putBytes(const void* data, size_t n) { bytes_.append(static_cast<const char*>(data), n); }
  // A u32 length followed by the text.
  void putCounted(std::string_view text);

  const std::string& bytes() const { return bytes_; }
  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Reads never run past the end: a short read returns false and leaves the reader
// positioned where it was.
class ValueReader {
 public:
  explicit ValueReader(std::string_view bytes) : bytes_(bytes) {}

  bool getByte(uint8_t* out);
  bool getU16(uint16_t* out);
  bool getU32(uint32_t* out);
  bool getBytes(void* out, size_t n);
  bool getCounted(std::string* out);
  bool getCounted16(std::string* out);  // u16 length, then the text
  bool peekByte(uint8_t* out) const;

  size_t position() const { return position_; }
  void setPosition(size_t position) { position_ = position <= bytes_.size() ? position : bytes_.size(); }
  size_t remaining() const { return bytes_.size() - position_; }

 private:
  std::string_view bytes_;
  size_t position_ = 0;
};

}  // namespace qv
