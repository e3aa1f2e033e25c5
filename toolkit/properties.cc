// Properties by number on the current window, its controls and the system.
#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "toolkit/core_model.h"
#include "toolkit/image_file.h"
#include "toolkit/image_scroll.h"
#include "toolkit/report_page.h"
#include "toolkit/toolkit.h"

namespace qv::tk {

using core::ControlModel;
using core::WindowModel;

namespace {


std::string num(long long v) { return std::to_string(v); }
// A property's number as atoi reads its text. The texts this core makes itself (a sign
// and up to nine digits) are read directly; anything else goes the long way.
int toInt(std::string_view s) {
  const size_t digitsFrom = !s.empty() && s[0] == '-' ? 1 : 0;
  if (s.size() > digitsFrom && s.size() - digitsFrom <= 9) {
    int value = 0;
    size_t i = digitsFrom;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) value = value * 10 + (s[i] - '0');
    if (i == s.size()) return digitsFrom ? -value : value;
  }
  return std::atoi(std::string(s).c_str());
}

// A control is visible when neither it nor a container is hidden and every tab it sits
// in is the selected tab of its sheet.
bool visibleOnScreen(WindowModel* w, ControlModel* c) {
  // Parents can be set freely through kPropParent and may form a loop, so the climb ends after 64
  // steps and the control then counts as visible.
  for (int guard = 0; c && guard < 64; ++guard) {
    if (c->state.hidden) return false;
    if (!c->state.parent) return true;
    ControlModel* parent = w->find(c->state.parent);
    // A parent number that matches no control ends the climb as if the control sat directly on the
    // window.
    if (!parent) return true;
    if (parent->state.type == kTypeTab) {
      ControlModel* sheet = w->find(parent->state.parent);
      if (sheet) {
        // The tab's place is counted from 1 among the tabs of the same sheet, in window order.
        // With tabs 5, 9 and 12, tab 9 has place 2, so its contents show only while the sheet's
        // selected value is 2.
        int index = 0;
        for (ControlModel& other : w->controls) {
          if (other.state.parent == sheet->state.number && other.state.type == kTypeTab) {
            ++index;
            if (other.state.number == parent->state.number) break;
          }
        }
        if (sheet->state.selected != index) return false;
      }
    }
    c = parent;
  }
  return true;
}

// Rebuilds the format text of one column in the order parseListFormat reads it, for example
// "80L(2)|M~name~@s30@". The alignment is a char appended to a string, so it comes out as a
// letter, not a number.
std::string columnFormat(const ListColumn& col) {
  std::string s = std::to_string(col.width) + col.align;
  if (col.indent) s += "(" + std::to_string(col.indent) + ")";
  if (col.rightBorder) s += "|";
  if (col.resizable) s += "M";
  if (!col.header.empty()) s += "~" + col.header + "~";
  s += col.picture;
  return s;
}

std::string windowProperty(WindowModel* w, int property, int index) {
  const WindowState& s = w->state;
  switch (property) {
    case kPropText: return core::ansi(s.caption);
    case kPropClientWidth:
    case kPropWidth: return num(s.box.width);
    case kPropClientHeight:
    case kPropHeight: return num(s.box.height);
    case kPropXPos: return num(s.box.x);
    case kPropYPos: return num(s.box.y);
    case kPropIconize: return num(s.iconized);
    case kPropMaximize: return num(s.maximized);
    case kPropHide: return num(s.hidden);
    case kPropResize: return num(s.resizable);
    case kPropAcceptAll: return num(w->acceptAll);
    case kPropMinWidth: return num(s.minWidth);
    case kPropMinHeight: return num(s.minHeight);
    case kPropMaxWidth: return num(s.maxWidth);
    case kPropMaxHeight: return num(s.maxHeight);
    case kPropTimer: return num(w->timer);
    case kPropStatusText:
      return index >= 1 && index <= static_cast<int>(s.statusTexts.size())
                 ? core::ansi(s.statusTexts[index - 1])
                 : std::string();
    case kPropStatusWidths: {
      std::string out;
      for (size_t i = 0; i < s.statusWidths.size(); ++i)
        out += (i ? "," : "") + num(s.statusWidths[i]);
      return out;
    }
    case kPropHelp: return core::ansi(w->spec.help);
    case kPropFirstField: return num(firstField());
    case kPropLastField: return num(lastField());
    case kPropNextControl: {
      // The next control after `index` in the window's order (0 = the first).
      bool take = index == 0;
      for (ControlModel& c : w->controls) {
        if (take) return num(c.state.number);
        if (c.state.number == index) take = true;
      }
      return "0";
    }
    case kPropAlert: {
      auto it = w->windowAlertSlots.find(index);
      return it == w->windowAlertSlots.end() ? "0" : num(it->second);
    }
    default: {
      auto it = w->extra.find(property * 1000 + index);
      return it == w->extra.end() ? std::string() : it->second;
    }
  }
}

std::string controlProperty(WindowModel* w, ControlModel* c, int property, int index) {
  const ControlState& s = c->state;
  auto column = [&]() -> const ListColumn* {
    return index >= 1 && index <= static_cast<int>(s.columns.size()) ? &s.columns[index - 1] : nullptr;
  };
  switch (property) {
    case kPropParent: return num(s.parent);
    case kPropUse: return c->binding ? "1" : "0";
    case kPropNoLayout: return num(c->noLayout);
    case kPropDefaultWidth: return num(c->defaultWidth);
    case kPropText: return core::ansi(s.text);
    case kPropType: return num(s.type);
    case kPropMouseDownRow: return num(c->mouseRow);
    case kPropMouseDownColumn: return num(c->mouseColumn);
    case kPropDefault: return num(s.isDefault);
    case kPropDisable: return num(s.disabled);
    case kPropDrop: return num(c->dropRows);
    case kPropHide: return num(s.hidden);
    case kPropReadOnly: return num(s.readOnly);
    case kPropTrn: return num(s.transparent);
    case kPropVScroll: return num(s.vscroll);
    case kPropItems: return s.type == kTypeList ? num(core::listVisibleRows(*w, *c)) : "0";
    case kPropSelected: return num(s.selected);
    case kPropVScrollPos: return num(s.thumb);
    case kPropToolTip: return core::ansi(s.tip);
    case kPropVisible: return num(visibleOnScreen(w, c));
    case kPropEditControl: {
      auto it = c->editControls.find(index);
      return it == c->editControls.end() ? "0" : num(it->second);
    }
    case kPropAlert: {
      auto it = c->alertSlots.find(index);
      return it == c->alertSlots.end() ? "0" : num(it->second);
    }
    case kPropColumnPicture: return column() ? column()->picture : std::string();
    case kPropColumnFormat: return column() ? core::ansi(columnFormat(*column())) : std::string();
    case kPropColumnColor:
      return index >= 1 && index <= static_cast<int>(s.columnColors.size()) ? num(s.columnColors[index - 1]) : "-1";
    case kPropXPos: return num(s.box.x);
    case kPropYPos: return num(s.box.y);
    case kPropWidth: return num(s.box.width);
    case kPropHeight: return num(s.box.height);
    case kPropProgress: return num(s.progress);
    case kPropRangeLow: return num(s.rangeLow);
    case kPropRangeHigh: return num(s.rangeHigh);
    case kPropFill: return num(s.fill);
    case kPropColor: return num(s.color);
    case kPropChecked: return num(s.checked);
    case kPropMessage: return core::ansi(s.message);
    case kPropIcon: return core::ansi(s.icon);
    case kPropHelp: return core::ansi(c->help);
    case kPropStdAction: return num(s.stdAction);
    case kPropTrackMouse: return num(s.trackMouse);
    case kPropFrom: {
      std::string out;
      for (size_t i = 0; i < s.choices.size(); ++i) out += (i ? "|" : "") + s.choices[i];
      return core::ansi(out);
    }
    case kPropImageWidth:
    case kPropImageHeight: {
      int iw = 0, ih = 0;
      if (!s.imageData || !imageSize(*s.imageData, &iw, &ih)) return "0";
      return num(property == kPropImageWidth ? iw : ih);
    }
    default: {
      if (int v = 0; imageScrollProperty(s, property, &v)) return num(v);
      auto it = c->extra.find(property * 1000 + index);
      return it == c->extra.end() ? std::string() : it->second;
    }
  }
}

void setWindowProperty(WindowModel* w, int property, std::string_view value, int index) {
  WindowState& s = w->state;
  int v = toInt(value);
  switch (property) {
    case kPropText: s.caption = core::utf8(value); break;
    case kPropClientWidth:
    case kPropWidth: s.box.width = v; s.box.hasSize = true; break;
    case kPropClientHeight:
    case kPropHeight: s.box.height = v; s.box.hasSize = true; break;
    case kPropXPos: s.box.x = v; s.box.hasPosition = true; break;
    case kPropYPos: s.box.y = v; s.box.hasPosition = true; break;
    case kPropIconize: s.iconized = v != 0; if (v) s.maximized = false; break;
    case kPropMaximize: s.maximized = v != 0; if (v) s.iconized = false; break;
    case kPropHide: s.hidden = v != 0; break;
    case kPropResize: s.resizable = v != 0; break;
    case kPropMinWidth: s.minWidth = v; break;
    case kPropMinHeight: s.minHeight = v; break;
    case kPropMaxWidth: s.maxWidth = v; break;
    case kPropMaxHeight: s.maxHeight = v; break;
    case kPropTimer:
      w->timer = v < 0 ? 0 : v;
      w->nextTimerMs = platform::Clock::current().monotonicMillis() + w->timer * 10;
      return;
    case kPropStatusText:
      if (index < 1 || index > 64) return;
      if (static_cast<int>(s.statusTexts.size()) < index) s.statusTexts.resize(index);
      s.statusTexts[index - 1] = core::utf8(value);
      break;
    case kPropStatusWidths: {
      s.statusWidths.clear();
      std::string text(value);
      size_t start = 0;
      while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!part.empty()) s.statusWidths.push_back(toInt(part));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      if (s.statusTexts.size() < s.statusWidths.size()) s.statusTexts.resize(s.statusWidths.size());
      break;
    }
    case kPropAlert:
      if (index < 1 || index > 255) return;
      if (v) w->windowAlertSlots[index] = v;
      else w->windowAlertSlots.erase(index);
      break;
    default:
      w->extra[property * 1000 + index] = std::string(value);
      return;
  }
  core::publishWindowState(w);
}

void setControlProperty(WindowModel* w, ControlModel* c, int property, std::string_view value, int index) {
  ControlState& s = c->state;
  int v = toInt(value);
  switch (property) {
    case kPropParent: s.parent = v; break;
    case kPropNoLayout: c->noLayout = v != 0; return;
    case kPropDefaultWidth: c->defaultWidth = v != 0; return;
    case kPropText:
      s.text = core::utf8(value);
      if (s.type == kTypeButton && c->defaultWidth) core::defaultButtonSize(c);
      if (s.type == kTypeList) parseListFormat(s.text, &s.columns);
      if (s.type == kTypeImage) s.imageData = readImageFile(s.text);
      break;
    case kPropDefault: s.isDefault = v != 0; break;
    case kPropDisable: s.disabled = v != 0; break;
    case kPropDrop: c->dropRows = v; return;
    case kPropHide: s.hidden = v != 0; break;
    case kPropReadOnly: s.readOnly = v != 0; break;
    case kPropTrn: s.transparent = v != 0; break;
    case kPropVScroll: s.vscroll = v != 0; break;
    case kPropSelected: s.selected = v < 0 ? 0 : v; break;
    case kPropVScrollPos: s.thumb = v < 0 ? 0 : v > 100 ? 100 : v; break;
    case kPropToolTip: s.tip = core::utf8(value); break;
    case kPropEditControl:
      if (v) c->editControls[index] = v;
      else c->editControls.erase(index);
      break;  // the screen lays the control over the cell
    case kPropAlert:
      if (index < 1 || index > 255) return;
      if (v) c->alertSlots[index] = v;
      else c->alertSlots.erase(index);
      break;
    case kPropColumnPicture:
      if (index >= 1 && index <= static_cast<int>(s.columns.size())) s.columns[index - 1].picture = std::string(value);
      break;
    case kPropColumnColor:
      if (index < 1 || index > 1000) return;
      if (static_cast<int>(s.columnColors.size()) < index) s.columnColors.resize(index, -1);
      s.columnColors[index - 1] = v;
      break;
    case kPropXPos: s.box.x = v; s.box.hasPosition = true; break;
    case kPropYPos: s.box.y = v; s.box.hasPosition = true; break;
    case kPropWidth: s.box.width = v; s.box.hasSize = true; c->defaultWidth = false; break;
    case kPropHeight: s.box.height = v; s.box.hasSize = true; break;
    case kPropProgress: s.progress = v; break;
    case kPropRangeLow: s.rangeLow = v; break;
    case kPropRangeHigh: s.rangeHigh = v; break;
    case kPropFill: s.fill = v; break;
    case kPropColor: s.color = v; break;
    case kPropChecked:
      s.checked = v != 0;
      if (s.type == kTypeMenuItem) s.checkItem = true;  // a menu item given a mark carries one
      break;
    case kPropMessage: s.message = core::utf8(value); break;
    case kPropIcon: s.icon = core::utf8(value); break;
    case kPropHelp: c->help = core::utf8(value); return;
    case kPropStdAction: s.stdAction = v; break;
    case kPropTrackMouse: s.trackMouse = v != 0; break;
    case kPropFrom: {
      s.choices.clear();
      std::string text = core::utf8(value);
      size_t start = 0;
      while (!text.empty()) {
        size_t bar = text.find('|', start);
        s.choices.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
      break;
    }
    default:
      if (int was = 0; s.type == kTypeImage && imageScrollProperty(s, property, &was)) {
        View* view = installedView();
        BarRoom bars = view ? barRoom(view->metrics(w->state.fontName, w->state.fontSize)) : BarRoom{};
        (void)setImageScrollProperty(&s, bars, property, v);
        break;
      }
      c->extra[property * 1000 + index] = std::string(value);
      return;
  }
  core::publishControlState(w, c);
}

}  // namespace

// Control 0 means the window itself. Everything refers to the current window, so the same number
// can reach another control once that changes. With no current window, or an unknown control, the
// answer is empty.
std::string getProperty(int control, int property, int index) {
  WindowModel* w = core::currentWindowModel();
  if (!w) return std::string();
  if (control == 0) return windowProperty(w, property, index);
  ControlModel* c = w->find(control);
  return c ? controlProperty(w, c, property, index) : std::string();
}

int getPropertyInt(int control, int property, int index) {
  // Empty answers become 0, so a missing control cannot be told from a property that is 0.
  return toInt(getProperty(control, property, index));
}

void setProperty(int control, int property, std::string_view value, int index) {
  WindowModel* w = core::currentWindowModel();
  if (!w) return;
  if (control == 0) {
    setWindowProperty(w, property, value, index);
    return;
  }
  // An unknown control number is ignored without a sign to the caller.
  if (ControlModel* c = w->find(control)) setControlProperty(w, c, property, value, index);
}

void setPropertyInt(int control, int property, int value, int index) {
  // Goes through text so that limits, side effects and publishing are the same as for setProperty.
  setProperty(control, property, std::to_string(value), index);
}

// These belong to no window model, so they can be read with no window open; other numbers give
// empty text.
std::string getSystemProperty(int property) {
  switch (property) {
    case kPropTarget: return num(currentWindow());
    case kPropDeferMove: return num(core::deferredMoves());
    case kPropThread: return num(threadNumber());
    case kPropFrame: return num(frameWindow());
    default: return std::string();
  }
}

void setSystemProperty(int property, std::string_view value) {
  // Only these two can be set; the thread and frame numbers can only be read, and setting them
  // does nothing.
  if (property == kPropDeferMove) core::setDeferredMoves(toInt(value));
  if (property == kPropTarget) core::setTarget(toInt(value));
}

}  // namespace qv::tk
