/*
 * Picks the adapter for a control type from a table, and holds the text and colour conversions the
 * adapters share.
 */
#include "toolkit/qt/control_adapter.h"

#include <QString>

namespace qv::tk::qt {

// The length is passed along, so the text need not end in a zero byte.
QString qtText(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// Red sits in the lowest byte: 0x0000FF gives "#ff0000". Bits above the low 24 are dropped, so -1
// (no colour) would come out as "#ffffff"; callers test for it first.
QString colorName(int bgr) {
  int r = bgr & 0xFF, g = (bgr >> 8) & 0xFF, b = (bgr >> 16) & 0xFF;
  return QString::asprintf("#%02x%02x%02x", r, g, b);
}

std::unique_ptr<ControlAdapter> makeAdapter(int type, ControlContext* context, int number) {
  using Maker = std::unique_ptr<ControlAdapter> (*)(ControlContext*, int);
  struct Kind {
    int type;
    Maker make;
  };
  static const Kind kKinds[] = {
      {kTypeEntry, makeEntryAdapter},       {kTypeCombo, makeComboAdapter},     {kTypeDropCombo, makeComboAdapter},
      {kTypeButton, makeButtonAdapter},     {kTypeCheck, makeCheckAdapter},     {kTypeRadio, makeCheckAdapter},
      {kTypeOption, makeCheckAdapter},      {kTypeSpin, makeSpinAdapter},       {kTypeList, makeListAdapter},
      {kTypeSheet, makeSheetAdapter},       {kTypeProgress, makeProgressAdapter}, {kTypeImage, makeImageAdapter},
      {kTypeBox, makeFrameAdapter},         {kTypeRegion, makeFrameAdapter},    {kTypeLine, makeFrameAdapter},
      {kTypeGroup, makeFrameAdapter},
  };
  // Tested before the table, since types not found there fall through to a label and these three
  // must get no widget. Callers have to expect nullptr.
  if (type == kTypeMenu || type == kTypeMenuItem || type == kTypeTab) return nullptr;
  for (const Kind& k : kKinds)
    if (k.type == type) return k.make(context, number);
  return makeLabelAdapter(context, number);  // strings, prompts, texts and the rest
}

}  // namespace qv::tk::qt
