/*
 * Turns a TableDefinition into a flat byte stream and back, and cuts such a stream into records.
 * Encoder and decoder walk the same sequence: version, record length and three counts, then
 * fields, memos and keys. Nothing in the stream marks where an entry starts, so a change to one
 * side has to be made at the same place in the other.
 */
#include "store/quorvane/definition_stream.h"

#include <algorithm>

#include "runtime/values/type_codes.h"
#include "store/quorvane/byte_order.h"

namespace qv::quorvane {
namespace {

bool isDecimal(uint8_t type) { return type == TypeDecimal || type == TypePDecimal; }
bool isText(uint8_t type) { return type == TypeString || type == TypeCString || type == TypePString; }

class StreamWriter {
 public:
  void byte(uint8_t v) { out.push_back(v); }
  void u16(uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  }
  // A text ends in one zero byte; an empty text is 00h 00h, an absent one 00h 01h.
  void text(const std::optional<std::string>& t) {
    if (!t) {
      byte(0);
      byte(1);
    } else if (t->empty()) {
      byte(0);
      byte(0);
    } else {
      out.insert(out.end(), t->begin(), t->end());
      byte(0);
    }
  }
  Bytes out;
};

class StreamReader {
 public:
  explicit StreamReader(ByteView in) : in_(in) {}
  uint8_t byte() { return pos_ < in_.size() ? in_[pos_++] : 0; }
  uint16_t u16() {
    // The low byte is fetched in a statement of its own, because C++ does not fix the order of two
    // byte() calls inside one expression.
    uint16_t lo = byte();
    return uint16_t(lo | (byte() << 8));
  }
  std::optional<std::string> text() {
    std::string t;
    uint8_t c = byte();
    if (c == 0) {
      // 00h 00h empty, 00h 01h absent.
      return byte() == 1 ? std::nullopt : std::optional<std::string>(std::string());
    }
    // Ends on a cut stream too, as byte() gives 0 once the input is used up.
    while (c != 0) {
      t.push_back(char(c));
      c = byte();
    }
    return t;
  }
  // Absent and empty become the same here, so this suits only members that are not optional.
  std::string plainText() { return text().value_or(std::string()); }
  bool exhausted() const { return pos_ >= in_.size(); }

 private:
  ByteView in_;
  size_t pos_ = 0;
};

}  // namespace

Bytes encodeDefinition(const TableDefinition& d) {
  StreamWriter w;
  w.u16(d.version);
  w.u16(d.recordLength);
  // Each count is stored in 16 bits, so a list may hold at most 65535 entries.
  w.u16(uint16_t(d.fields.size()));
  w.u16(uint16_t(d.memos.size()));
  w.u16(uint16_t(d.keys.size()));
  for (const DefinitionField& f : d.fields) {
    w.byte(f.typeCode);
    w.u16(f.offset);
    w.text(f.name);
    w.u16(f.elements);
    w.u16(f.size);
    w.u16(f.overlay);
    w.u16(f.index);
    // The decoder makes the same tests on the type code to know whether these extras follow, which
    // is why the code is written first.
    if (isDecimal(f.typeCode)) {
      w.byte(f.places);
      w.byte(f.elementSize);
    }
    if (isText(f.typeCode)) {
      w.u16(f.stringLength);
      w.text(f.picture);
    }
  }
  for (const DefinitionMemo& m : d.memos) {
    w.text(m.name);
    w.text(m.label);
    w.u16(m.size);
    w.u16(m.flags);
  }
  for (const DefinitionKey& k : d.keys) {
    w.text(k.name);
    w.text(k.label);
    w.byte(k.flags);
    w.u16(uint16_t(k.components.size()));
    for (const auto& c : k.components) {
      w.u16(c.field);
      w.u16(c.direction);
    }
  }
  // The explicit move is needed because out is a member, which a return statement would otherwise
  // copy.
  return std::move(w.out);
}

TableDefinition decodeDefinition(ByteView stream) {
  StreamReader r(stream);
  TableDefinition d;
  d.version = r.u16();
  d.recordLength = r.u16();
  const uint16_t fields = r.u16(), memos = r.u16(), keys = r.u16();
  for (uint16_t i = 0; i < fields; ++i) {
    DefinitionField f;
    f.typeCode = r.byte();
    f.offset = r.u16();
    f.name = r.plainText();
    f.elements = r.u16();
    f.size = r.u16();
    f.overlay = r.u16();
    f.index = r.u16();
    if (isDecimal(f.typeCode)) {
      f.places = r.byte();
      f.elementSize = r.byte();
    }
    if (isText(f.typeCode)) {
      f.stringLength = r.u16();
      f.picture = r.plainText();
    }
    d.fields.push_back(std::move(f));
  }
  for (uint16_t i = 0; i < memos; ++i) {
    DefinitionMemo m;
    // Kept optional, so that comparing definitions tells an absent name from an empty one.
    m.name = r.text();
    m.label = r.plainText();
    m.size = r.u16();
    m.flags = r.u16();
    d.memos.push_back(std::move(m));
  }
  for (uint16_t i = 0; i < keys; ++i) {
    DefinitionKey k;
    k.name = r.text();
    k.label = r.plainText();
    k.flags = r.byte();
    const uint16_t components = r.u16();
    // The exhausted() test keeps a cut stream from adding thousands of zero components for a count
    // that has no data behind it.
    for (uint16_t c = 0; c < components && !r.exhausted(); ++c) {
      DefinitionKey::Component comp;
      comp.field = r.u16();
      comp.direction = r.u16();
      k.components.push_back(comp);
    }
    d.keys.push_back(std::move(k));
  }
  return d;
}

std::vector<Record> definitionChunks(const StoredNumber& table, ByteView stream) {
  std::vector<Record> chunks;
  // A stream of 1100 bytes gives chunks 0 and 1 with 512 bytes and chunk 2 with 76; an empty
  // stream gives no records.
  for (size_t at = 0, chunk = 0; at < stream.size(); at += kDefinitionChunkSize, ++chunk) {
    const size_t n = std::min(kDefinitionChunkSize, stream.size() - at);
    Bytes key = definitionChunkKey(table, uint16_t(chunk));
    chunks.emplace_back(ByteView(key), stream.subspan(at, n));
  }
  return chunks;
}

}  // namespace qv::quorvane
