// Enciphering of a data file under its owner password. Every 64-byte block is
// enciphered on its way to disk and deciphered on its way back, independent of
// its position in the file.
//
// This is the file format's own obfuscation, not strong encryption: it keeps
// casual readers out of the file, nothing more. Only the derived key is kept
// in memory; the password itself is neither stored nor logged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv::quorvane {

inline constexpr size_t kCipherBlock = 64;

class PageCipher {
 public:
  // An empty password gives the inactive cipher, which leaves bytes as they are.
  static PageCipher fromPassword(std::string_view password);

  bool active() const { return active_; }
  // Both operate on whole 64-byte blocks; `size` must be a multiple of 64.
  void encipher(uint8_t* bytes, size_t size) const;
  void decipher(uint8_t* bytes, size_t size) const;

  // True when both ciphers came from the same password.
  bool sameKey(const PageCipher& other) const { return active_ == other.active_ && key_ == other.key_; }

 private:
  bool active_ = false;
  std::array<uint32_t, 16> key_{};
};

}  // namespace qv::quorvane
