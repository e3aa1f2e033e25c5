#pragma once
// Turning a row's key value into bytes that sort correctly under plain byte comparison,
// and the KeyEntry records built from them.
//
// A KeyEntry's key part is TableNumber (4 bytes), the key number (1 byte), the encoded
// value (L bytes) and, for a DUP key, the RecordNumber (4 bytes big-endian); its data part
// is the RecordNumber (empty for a DUP key, whose key part already ends with it). So the
// file's single record order is also the key order, and equal values of a DUP key follow
// one another by ascending RecordNumber whatever the components' directions.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/quorvane/key_collation.h"
#include "store/quorvane/key_descriptor.h"

namespace qv::quorvane {

using TableNumber = std::array<uint8_t, 4>;  // stored (big-endian) form

// Writes key.valueLength() bytes to out: the encoded value of the row in record.
void encodeKey(const KeyDescriptor& key, const KeyCollation& collation, const uint8_t* record,
               uint8_t* out);
std::string encodeKey(const KeyDescriptor& key, const KeyCollation& collation,
                      const uint8_t* record);

// True when the key is OPT and every component is blank: STRING and GROUP all spaces,
// CSTRING and PSTRING a first byte of 0, any other type all bytes 0.
bool isBlankForKey(const KeyDescriptor& key, const uint8_t* record);

// The KeyEntry record for an encoded value and its row, and the length of its key part.
std::string keyEntryRecord(const TableNumber& table, uint8_t keyNumber, bool dup,
                           std::string_view encodedValue, uint32_t recordNumber,
                           size_t* keyLength);
// The same record written into *out (its bytes replaced), so that a caller building
// many entries reuses one buffer.
void keyEntryRecordInto(const TableNumber& table, uint8_t keyNumber, bool dup,
                        std::string_view encodedValue, uint32_t recordNumber, std::string* out,
                        size_t* keyLength);
// The key part alone (what a lookup searches for).
std::string keyEntryKey(const TableNumber& table, uint8_t keyNumber, bool dup,
                        std::string_view encodedValue, uint32_t recordNumber);
// The RecordNumber a KeyEntry belongs to (its last 4 bytes in both layouts).
uint32_t keyEntryRecordNumber(std::string_view record);

void putBigEndian32(uint32_t value, uint8_t* out);
uint32_t getBigEndian32(const uint8_t* in);

// Marks and record numbers compare unsigned on (number - 1), so that a mark of 0
// ("complete") lies beyond every record number.
inline bool markBefore(uint32_t a, uint32_t b) { return a - 1u < b - 1u; }
inline uint32_t lowerMark(uint32_t a, uint32_t b) { return markBefore(a, b) ? a : b; }
// True when row number n is at or beyond mark, so it may lack its entry already.
inline bool atOrBeyondMark(uint32_t n, uint32_t mark) { return !markBefore(n, mark); }

}  // namespace qv::quorvane
