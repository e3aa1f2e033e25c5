#pragma once
// The run-length coding of large queue entries: a sequence of items, each a control
// byte c followed by its count and data. Bit 7 clear: a run (one byte repeated count
// times); bit 7 set: a literal (count bytes copied). Bit 6 clear: count = c & 0x3F;
// bit 6 set: (c & 0x3F) below 0x30 -> count = ((c & 0x3F) << 8) | next byte; equal to
// 0x30 -> count in the next 4 bytes; above 0x30 -> count in the next 2 bytes (both
// little-endian).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::run_length {

// Appends the coded form of data to out. Runs are used for bytes repeated at least 4
// times; each count takes the shortest form that fits.
void encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

// Decodes into out until outSize bytes are produced, reading at most codedSize bytes.
// Stops early (returns true) once stopAfter bytes are produced when stopAfter is
// smaller. Returns false for coded data that is truncated or overruns the record.
bool decode(const uint8_t* coded, size_t codedSize, uint8_t* out, size_t outSize,
            size_t stopAfter = SIZE_MAX);

}  // namespace qv::run_length
