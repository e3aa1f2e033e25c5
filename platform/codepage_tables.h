#pragma once
// Upper halves (80h-FFh) of the supported single-byte code pages, as Unicode.

namespace qv::platform {

extern const char16_t kUpperHalf1250[128];
extern const char16_t kUpperHalf1252[128];
extern const char16_t kUpperHalf852[128];
extern const char16_t kUpperHalf850[128];
extern const char16_t kUpperHalf437[128];

}  // namespace qv::platform
