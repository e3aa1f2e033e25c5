// Stream forms and number texts from outside: loading any bytes into values of every
// type, and parsing them as numbers, stays in bounds.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/values/decimal_accumulator.h"
#include "runtime/values/number_conversions.h"
#include "runtime/values/value_factory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Each row is a type code, a size and a number of places. The largest size listed is 9, which
  // fits the 16-byte area.
  static const struct {
    uint8_t type;
    uint32_t size;
    uint8_t places;
  } kTypes[] = {{1, 0, 0},  {2, 0, 0},  {4, 0, 0},  {5, 0, 0},  {6, 0, 0},  {7, 0, 0},
                {8, 0, 0},  {9, 0, 0},  {10, 5, 2}, {11, 5, 2}, {13, 0, 0}, {14, 0, 0},
                {18, 9, 0}, {19, 9, 0}, {20, 9, 0}, {31, 9, 0}, {28, 0, 0}, {15, 0, 0}};
  for (const auto& t : kTypes) {
    uint8_t area[16];
    // Gives toText and the conversions defined bytes to read even when load stores nothing.
    std::memset(area, 0, sizeof area);
    auto value = qv::makeValueRef(area, t.type, t.size, t.places);
    if (!value) continue;
    // Each load gets its own reader, because reading moves the position forward.
    qv::ValueReader in(bytes);
    value->load(in);
    qv::ValueReader legacy(bytes);
    // The parity of the input length picks the flag, so both settings are reached without spending
    // an input byte.
    value->loadLegacy(legacy, size % 2 == 0);
    value->toText();
    value->fromText(bytes);
    value->asReal();
    value->asLong();
    value->hash();
  }
  qv::DecimalAccumulator a;
  qv::DecimalAccumulator b;
  // The two halves are the operands; an input of one byte leaves the first one empty.
  a.setText(bytes.substr(0, size / 2));
  b.setText(bytes.substr(size / 2));
  // The operations change their left operand in place, so each works on a fresh copy of a.
  qv::DecimalAccumulator sum = a;
  sum.add(b);
  qv::DecimalAccumulator product = a;
  product.multiply(b);
  qv::DecimalAccumulator quotient = a;
  quotient.divide(b);
  quotient.toText();
  quotient.toReal();
  qv::roundLong(qv::textToReal(bytes));
  qv::textToLong(bytes);
  qv::isNumericText(bytes);
  return 0;
}
