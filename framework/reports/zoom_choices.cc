/*
 * Unpacks a constant table into ZoomChoice values. readZoomChoices registers three typed values
 * with a ConstantReader; each step of the loop finds them refilled and copies them into a new
 * choice before the next step overwrites them.
 */
#include "framework/reports/zoom_choices.h"

#include "framework/reports/constant_reader.h"
#include "runtime/values/type_codes.h"
#include "runtime/values/value_factory.h"

namespace qv::framework {

namespace {

// Windows-1250: 9C is "ś", E6 "ć", EA "ę".
constexpr char kTable[] =
    "\x07"
    "\x0F" "Rozmie\x9C\xE6 strony" "\x1D" "Powi\xEAkszenie: Rozmie\x9C\xE6 strony" "\xFE\xFF"
    "\x10" "Szeroko\x9C\xE6 strony" "\x10" "Szeroko\x9C\xE6 strony" "\xFF\xFF"
    "\x03" "50%" "\x03" "50%" "\x32\x00"
    "\x03" "75%" "\x03" "75%" "\x4B\x00"
    "\x04" "100%" "\x04" "100%" "\x64\x00"
    "\x04" "200%" "\x04" "200%" "\xC8\x00"
    "\x04" "300%" "\x04" "300%" "\x2C\x01";

std::string trimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

}  // namespace

// The length is given explicitly because the bytes include zeros, such as the high byte of 50,
// where a search for the end would stop; the 1 taken off is the literal's own terminator.
std::string_view zoomTable() { return std::string_view(kTable, sizeof kTable - 1); }

std::vector<ZoomChoice> readZoomChoices(std::string_view table) {
  auto menuText = makeValueRef(nullptr, TypeString, 63, 0, true);
  auto statusText = makeValueRef(nullptr, TypeString, 63, 0, true);
  auto percent = makeValueRef(nullptr, TypeShort, 0, 0, true);
  ConstantReader reader;
  reader.init(table, EndAfterCount8);
  // Items are added in the order of the table's fields: menu text, status text, number.
  reader.addItem(ItemPString, menuText.get());
  reader.addItem(ItemPString, statusText.get());
  reader.addItem(ItemShort, percent.get());
  std::vector<ZoomChoice> choices;
  while (reader.next()) {
    ZoomChoice c;
    // Bytes 2C 01 give 300, and FE FF gives -2, which is kZoomGrid.
    c.PERCENTILE = static_cast<int16_t>(percent->asLong());
    c.MENUTEXT = trimRight(menuText->toText());
    c.STATUSTEXT = trimRight(statusText->toText());
    choices.push_back(std::move(c));
  }
  return choices;
}

}  // namespace qv::framework
