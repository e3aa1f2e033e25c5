/*
 * Builds the bytes by which the record tree orders a key's entries. encodeKey gives each component
 * a fixed-width slice, which encodeComponent fills so that comparing unsigned bytes from the first
 * one on yields the component's order; text goes through stringTransform for this. The keyEntry
 * functions then put the table and key numbers in front and the row number behind. isBlankForKey
 * looks at the raw record instead, so it needs no encoded value.
 */
#include "store/quorvane/key_encode.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage.h"

namespace qv::quorvane {

namespace {

constexpr uint8_t kUpperClass = 1;

// Puts the most significant byte of a little-endian number first, where a byte comparison starts.
void reverseInto(const uint8_t* in, size_t n, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) out[i] = in[n - 1 - i];
}

// Case partner for NOCASE, then digraph expansion (cut at n), then sort weights.
void stringTransform(const KeyCollation& coll, bool noCase, uint8_t* text, size_t n) {
  if (noCase) {
    const uint8_t* flags = coll.classFlags();
    const uint8_t* partner = coll.casePartners();
    for (size_t i = 0; i < n; ++i) {
      // An upper-case letter without a partner (0) stays as it is.
      if ((flags[text[i]] & kUpperClass) && partner[text[i]] != 0) text[i] = partner[text[i]];
    }
  }
  // Runs after case folding, so under NOCASE an upper-case letter expands by its partner's entry,
  // and before the weights, which replace the characters the table is searched for.
  if (coll.hasDigraphs()) {
    const uint8_t* table = coll.digraphs();
    // Which characters expand, and into what.
    std::array<int, 256> entry;
    entry.fill(-1);
    for (size_t e = 0; e < kDigraphEntries && table[4 * e] != 0; ++e) {
      // When a character is listed twice, its first entry counts.
      if (entry[table[4 * e]] < 0) entry[table[4 * e]] = static_cast<int>(e);
    }
    std::string expanded;
    expanded.reserve(n + 8);
    // The text may end one byte over n, and the copy below cuts it: with n = 3 and X expanding to
    // "oe", "aXb" becomes "aoe" and the b is lost.
    for (size_t i = 0; i < n && expanded.size() < n; ++i) {
      const int e = entry[text[i]];
      if (e < 0) {
        expanded.push_back(static_cast<char>(text[i]));
      } else {
        expanded.push_back(static_cast<char>(table[4 * e + 1]));
        expanded.push_back(static_cast<char>(table[4 * e + 2]));
      }
    }
    std::memcpy(text, expanded.data(), n);  // never shorter than n: each byte yields >= 1
  }
  if (coll.oem) {
    const std::array<uint8_t, 256>& toOem = platform::ansiToOemTable();
    const uint8_t* w = coll.oemWeights();
    // The OEM weights are indexed by OEM code, so each byte is translated before its weight is
    // read.
    for (size_t i = 0; i < n; ++i) text[i] = w[toOem[text[i]]];
  } else {
    const uint8_t* w = coll.ansiWeights();
    for (size_t i = 0; i < n; ++i) text[i] = w[text[i]];
  }
}

// Encodes one component into out (field.size bytes).
void encodeComponent(const KeyComponent& c, const KeyCollation& coll, bool noCase,
                     const uint8_t* record, uint8_t* out) {
  const uint8_t* in = record + c.field.offset;
  const size_t n = c.field.size;
  bool negative = false;
  // An empty field has no first byte to change, and n - 1 in the PSTRING case would wrap around.
  if (n == 0) return;
  switch (c.field.type) {
    case key_type::kShort:
    case key_type::kLong:
      reverseInto(in, n, out);
      // Flipping the sign bit puts negative numbers below positive ones: a SHORT of -2 becomes 7F
      // FE, and 1 becomes 80 01.
      out[0] ^= 0x80;
      break;
    case key_type::kUShort:
    case key_type::kULong:
    case key_type::kDate:
    case key_type::kTime:
      reverseInto(in, n, out);
      break;
    case key_type::kSReal:
    case key_type::kReal:
      reverseInto(in, n, out);
      // A negative real keeps its set sign bit and is marked for the complement below, since a
      // larger magnitude must sort lower; a positive one gets the bit set.
      if (out[0] & 0x80) {
        negative = true;
      } else {
        out[0] |= 0x80;
      }
      break;
    case key_type::kDecimal:
      std::memcpy(out, in, n);
      // A non-zero high nibble in the first byte marks a negative decimal. It is cleared so that
      // only the digits are left to compare.
      if (out[0] & 0xF0) {
        out[0] &= 0x0F;
        negative = true;
      }
      out[0] ^= 0x80;
      break;
    case key_type::kString:
    case key_type::kGroup:
      std::memcpy(out, in, n);
      stringTransform(coll, noCase, out, n);
      break;
    case key_type::kCString: {
      const uint8_t* end = static_cast<const uint8_t*>(std::memchr(in, 0, n));
      // Bytes after the terminator are leftovers; zeroing them gives equal strings equal keys.
      const size_t used = end ? static_cast<size_t>(end - in) : n;
      std::memcpy(out, in, used);
      std::memset(out + used, 0, n - used);
      stringTransform(coll, noCase, out, n);
      break;
    }
    case key_type::kPString: {
      // The length byte is limited to the n - 1 bytes that follow it, and is itself left out of
      // the key.
      const size_t used = std::min<size_t>(in[0], n - 1);
      std::memcpy(out, in + 1, used);
      std::memset(out + used, 0, n - used);
      stringTransform(coll, noCase, out, n);
      break;
    }
    default:
      std::memcpy(out, in, n);
      break;
  }
  // Complemented when exactly one holds: descending, negative. Negative reals and
  // decimals therefore sort below positive ones in both directions.
  if (c.descending != negative) {
    // For a 4-byte real, ascending, -1.0 becomes 40 7F FF FF and 1.0 becomes BF 80 00 00;
    // descending, the two results change places, so 1.0 comes first.
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(~out[i]);
  }
}

bool allBytes(const uint8_t* p, size_t n, uint8_t value) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != value) return false;
  }
  return true;
}

}  // namespace

// Each slice has its field's full size, so a later component decides only when all earlier ones
// are equal.
void encodeKey(const KeyDescriptor& key, const KeyCollation& collation, const uint8_t* record,
               uint8_t* out) {
  for (const KeyComponent& c : key.components) {
    encodeComponent(c, collation, key.noCase(), record, out);
    out += c.field.size;
  }
}

std::string encodeKey(const KeyDescriptor& key, const KeyCollation& collation,
                      const uint8_t* record) {
  std::string out(key.valueLength(), '\0');
  encodeKey(key, collation, record, reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

bool isBlankForKey(const KeyDescriptor& key, const uint8_t* record) {
  // A key without OPT is never blank here, so its rows get an entry whatever they hold.
  if (!key.opt()) return false;
  for (const KeyComponent& c : key.components) {
    const uint8_t* p = record + c.field.offset;
    const size_t n = c.field.size;
    switch (c.field.type) {
      case key_type::kString:
      case key_type::kGroup:
        if (!allBytes(p, n, ' ')) return false;
        break;
      case key_type::kCString:
      case key_type::kPString:
        if (n > 0 && p[0] != 0) return false;
        break;
      default:
        if (!allBytes(p, n, 0)) return false;
        break;
    }
  }
  return true;
}

// Big-endian bytes compare in numeric order: 258 is stored as 00 00 01 02.
void putBigEndian32(uint32_t value, uint8_t* out) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

uint32_t getBigEndian32(const uint8_t* in) {
  // The bytes are widened before shifting, because a first byte of 80h or more would not fit a
  // signed int.
  return (uint32_t{in[0]} << 24) | (uint32_t{in[1]} << 16) | (uint32_t{in[2]} << 8) | in[3];
}

// For a key without DUP, recordNumber is ignored, so a lookup needs only the value.
std::string keyEntryKey(const TableNumber& table, uint8_t keyNumber, bool dup,
                        std::string_view encodedValue, uint32_t recordNumber) {
  std::string key;
  key.reserve(4 + 1 + encodedValue.size() + 4);
  key.append(reinterpret_cast<const char*>(table.data()), 4);
  key.push_back(static_cast<char>(keyNumber));
  key.append(encodedValue);
  if (dup) {
    uint8_t rn[4];
    putBigEndian32(recordNumber, rn);
    key.append(reinterpret_cast<const char*>(rn), 4);
  }
  return key;
}

// With a 10-byte value the record has 19 bytes either way; the key part is 19 for DUP and 15
// otherwise. encodedValue must not point into *out, which is overwritten first.
void keyEntryRecordInto(const TableNumber& table, uint8_t keyNumber, bool dup,
                        std::string_view encodedValue, uint32_t recordNumber, std::string* out,
                        size_t* keyLength) {
  // The RecordNumber ends the key part of a DUP key's entry and is the data part of
  // any other: the bytes are the same, only the key part's length differs.
  uint8_t rn[4];
  putBigEndian32(recordNumber, rn);
  out->assign(reinterpret_cast<const char*>(table.data()), 4);
  out->push_back(static_cast<char>(keyNumber));
  out->append(encodedValue);
  *keyLength = out->size() + (dup ? 4 : 0);
  out->append(reinterpret_cast<const char*>(rn), 4);
}

std::string keyEntryRecord(const TableNumber& table, uint8_t keyNumber, bool dup,
                           std::string_view encodedValue, uint32_t recordNumber,
                           size_t* keyLength) {
  std::string record;
  record.reserve(4 + 1 + encodedValue.size() + 4);
  keyEntryRecordInto(table, keyNumber, dup, encodedValue, recordNumber, &record, keyLength);
  return record;
}

uint32_t keyEntryRecordNumber(std::string_view record) {
  // A record too short to hold a number gives 0.
  if (record.size() < 4) return 0;
  return getBigEndian32(reinterpret_cast<const uint8_t*>(record.data() + record.size() - 4));
}

}  // namespace qv::quorvane
