#pragma once
// The collation a table's string keys are encoded under: the 1152-byte CollationBlock
// kept in the table's CollationRecord, plus the table's OEM flag.
//
// Keys must stay in order when the file is used under another locale, so encoding uses
// the stored block, never the process's current tables.

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv::quorvane {

inline constexpr size_t kCollationBlockSize = 1152;
inline constexpr size_t kDigraphEntries = 16;

struct KeyCollation {
  // Offsets of the tables inside the block.
  static constexpr size_t kAnsiWeights = 0;
  static constexpr size_t kOemWeights = 256;
  static constexpr size_t kCasePartners = 512;
  static constexpr size_t kClassFlags = 768;
  static constexpr size_t kDigraphs = 1024;     // 16 entries of 4 bytes; character 0 ends
  static constexpr size_t kOemDigraphs = 1088;

  std::array<uint8_t, kCollationBlockSize> block{};
  bool oem = false;  // text is held in the OEM code page

  const uint8_t* ansiWeights() const { return block.data() + kAnsiWeights; }
  const uint8_t* oemWeights() const { return block.data() + kOemWeights; }
  const uint8_t* casePartners() const { return block.data() + kCasePartners; }
  const uint8_t* classFlags() const { return block.data() + kClassFlags; }
  const uint8_t* digraphs() const { return block.data() + kDigraphs; }
  bool hasDigraphs() const { return block[kDigraphs] != 0; }

  // The runtime's default tables: byte order, ASCII letters paired, no digraphs.
  static KeyCollation defaults();
  // The "WINDOWS" setting: codes 2..254 weighted by the locale's string collation in the
  // ANSI and in the OEM code page, every letter the ANSI code page knows an upper-case
  // form of paired with it.
  static KeyCollation windows();
  // From a stored CollationRecord's data part: the flag byte then the block.
  static KeyCollation fromRecord(const uint8_t* data);
  // From a block in the locale's saved-collation-state layout and an OEM flag (the
  // current locale's, for a table being created or fully rebuilt).
  static KeyCollation fromBlock(const uint8_t* block, bool oem);
  // The process's collation in effect (its environment file's "VELCOLSEQ" and the rest),
  // which a table created or fully rebuilt now keeps.
  static KeyCollation current(bool oem);

  // Sets digraph entry i (character, first and second replacement), keeping the OEM copy
  // in step; a character of 0 ends the table.
  void setDigraph(size_t i, uint8_t ch, uint8_t first, uint8_t second);
};

}  // namespace qv::quorvane
