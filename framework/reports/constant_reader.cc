/*
 * Decodes records of packed items from a byte string into caller-owned values. Starting a table
 * resets the position and, for a counted table, takes the count off the front; each further call
 * decodes one whole record and then stores it. Damage is remembered and ends the reading until the
 * next init. The item list is not cleared by init, so a reader used for a second table keeps the
 * items added before.
 */
#include "framework/reports/constant_reader.h"

namespace qv::framework {

void ConstantReader::init(std::string_view source, uint8_t termination, std::string_view terminator) {
  STR = source;
  SOURCESIZE = source.size();
  CHARPNT = 0;
  RECORDPNT = 0;
  ITEMS = 0;
  TERMINATION = termination;
  TERMINATORVALUE = std::string(terminator.substr(0, kTerminatorLimit));
  damaged_ = false;
  auto byteAt = [&](size_t at) { return static_cast<uint8_t>(STR[at]); };
  if (termination == EndAfterCount16) {
    if (SOURCESIZE < 2) {
      damaged_ = true;
      CHARPNT = SOURCESIZE;
      return;
    }
    // Low byte first: the bytes 2, 0 announce two records.
    ITEMS = byteAt(0) | (byteAt(1) << 8);
    CHARPNT = 2;
  } else if (termination == EndAfterCount8) {
    if (SOURCESIZE < 1) {
      damaged_ = true;
      return;
    }
    ITEMS = byteAt(0);
    CHARPNT = 1;
  } else if (termination != EndOfBytes && termination != EndAtTerminator) {
    damaged_ = true;
    CHARPNT = SOURCESIZE;
  }
}

void ConstantReader::addItem(uint8_t type, ValueRef* destination) { DESCRIPTOR.emplace_back(type, destination); }

bool ConstantReader::readItem(uint8_t type, std::string* text, int64_t* number) {
  auto byteAt = [&](size_t at) { return static_cast<uint8_t>(STR[at]); };
  // Cannot wrap: next starts a record only below SOURCESIZE, and a successful item moves CHARPNT
  // at most to the end.
  size_t left = SOURCESIZE - CHARPNT;
  switch (type) {
    case ItemCString: {
      size_t zero = STR.find('\0', CHARPNT);
      if (zero == std::string_view::npos) return false;
      *text = std::string(STR.substr(CHARPNT, zero - CHARPNT));
      CHARPNT = zero + 1;
      return true;
    }
    case ItemPString: {
      // The length byte is checked for first, which keeps left - 1 from wrapping. With the bytes
      // 9, 'a' there is 1 byte left against a length of 9, so the item fails.
      if (left < 1 || left - 1 < byteAt(CHARPNT)) return false;
      size_t length = byteAt(CHARPNT);
      *text = std::string(STR.substr(CHARPNT + 1, length));
      CHARPNT += 1 + length;
      return true;
    }
    case ItemByte:
      if (left < 1) return false;
      *number = byteAt(CHARPNT);
      CHARPNT += 1;
      return true;
    case ItemShort:
    case ItemUShort: {
      if (left < 2) return false;
      // The bytes FE FF make 65534, which the signed type turns into -2.
      uint16_t v = static_cast<uint16_t>(byteAt(CHARPNT) | (byteAt(CHARPNT + 1) << 8));
      *number = type == ItemShort ? static_cast<int16_t>(v) : v;
      CHARPNT += 2;
      return true;
    }
    case ItemLong: {
      if (left < 4) return false;
      uint32_t v = static_cast<uint32_t>(byteAt(CHARPNT)) | (static_cast<uint32_t>(byteAt(CHARPNT + 1)) << 8) |
                   (static_cast<uint32_t>(byteAt(CHARPNT + 2)) << 16) |
                   (static_cast<uint32_t>(byteAt(CHARPNT + 3)) << 24);
      *number = static_cast<int32_t>(v);
      CHARPNT += 4;
      return true;
    }
    default:
      return false;
  }
}

bool ConstantReader::next() {
  if (damaged_ || CHARPNT >= SOURCESIZE) return false;
  // Bytes left after the counted records are ignored.
  if ((TERMINATION == EndAfterCount16 || TERMINATION == EndAfterCount8) && ITEMS == 0) return false;
  RECORDPNT = CHARPNT;
  // The whole record is read before any value changes, so a damaged record leaves the
  // values of the one before.
  struct Read {
    bool isText;
    std::string text;
    int64_t number;
  };
  std::vector<Read> items;
  for (size_t i = 0; i < DESCRIPTOR.size(); ++i) {
    // Relies on the text types having the lowest numbers.
    Read r{DESCRIPTOR[i].first <= ItemPString, std::string(), 0};
    if (!readItem(DESCRIPTOR[i].first, &r.text, &r.number)) {
      damaged_ = true;
      CHARPNT = SOURCESIZE;
      return false;
    }
    // Compared before the other items are read, so a terminator record may consist of its first
    // item alone.
    if (i == 0 && TERMINATION == EndAtTerminator) {
      std::string first = r.isText ? r.text : std::to_string(r.number);
      if (first == TERMINATORVALUE) {
        CHARPNT = SOURCESIZE;
        return false;
      }
    }
    items.push_back(std::move(r));
  }
  for (size_t i = 0; i < items.size(); ++i) {
    ValueRef* to = DESCRIPTOR[i].second;
    // An item without a destination is still read, which moves past its bytes.
    if (!to) continue;
    if (items[i].isText)
      to->fromText(items[i].text);
    else
      to->setLong(static_cast<int32_t>(items[i].number));
  }
  if (TERMINATION == EndAfterCount16 || TERMINATION == EndAfterCount8) --ITEMS;
  return true;
}

}  // namespace qv::framework
