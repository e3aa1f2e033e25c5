/*
 * Looks a control up by number in the window's control list. Its own text wins where that is a
 * label; otherwise the search walks back to a prompt, and a list falls back on its headings. An
 * unknown number gives an empty name.
 */
#include "toolkit/accessible_name.h"

#include "toolkit/control_types.h"

namespace qv::tk {

// An '&' at the very end has nothing to mark and stays: "A&" gives "A&".
std::string withoutAccessMark(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;  // "&x" -> "x", "&&" -> "&"
    out += text[i];
  }
  return out;
}

namespace {
bool namedByPrompt(int type) {
  return type == kTypeEntry || type == kTypeCombo || type == kTypeDropCombo || type == kTypeSpin ||
         type == kTypeList;
}
}  // namespace

std::string accessibleName(const WindowState& window, int control) {
  if (control == 0) return withoutAccessMark(window.caption);
  const std::vector<ControlState>& cs = window.controls;
  for (size_t i = 0; i < cs.size(); ++i) {
    if (cs[i].number != control) continue;
    const ControlState& c = cs[i];
    // In entries, combo boxes and spins the text is the value they hold, not a label.
    if (c.type != kTypeEntry && c.type != kTypeCombo && c.type != kTypeDropCombo && !c.text.empty() &&
        c.type != kTypeImage && c.type != kTypeSpin)
      return withoutAccessMark(c.text);
    if (!namedByPrompt(c.type)) return std::string();
    // The prompt just before it, skipping nothing but hidden decorations.
    for (size_t j = i; j-- > 0;) {
      const ControlState& p = cs[j];
      if (p.type == kTypePrompt) return withoutAccessMark(p.text);
      if (p.type == kTypeBox || p.type == kTypeLine || p.type == kTypeRegion) continue;
      // Any other control in between breaks the link, so a prompt never names a control further
      // on.
      break;
    }
    if (c.type != kTypeList) return std::string();
    // A list without a prompt is known by its headings.
    std::string headings;
    for (const ListColumn& col : c.columns) {
      if (col.header.empty()) continue;
      if (!headings.empty()) headings += ", ";
      headings += col.header;
    }
    return headings;
  }
  return std::string();
}

}  // namespace qv::tk
