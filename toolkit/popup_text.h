// The popup menu text: entries separated by "|", "{" opens a submenu under the entry
// before it and "}" closes it. An entry "-" alone is a separator; a leading "~" makes
// an entry unavailable, "+" a checked and "-" an unchecked check item; a bracketed
// block "[...]" carries item properties (an icon: "[31848(~name)]"). Entries that can
// be chosen are numbered from 1 in text order across all submenus.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::tk {

struct PopupItem {
  std::string text;       // without the markers; "&" marks the access key
  int number = 0;         // 0 for separators and submenu headers
  bool separator = false;
  bool disabled = false;
  bool checkable = false;
  bool checked = false;
  std::string icon;
  std::vector<PopupItem> children;  // a submenu when not empty
};

std::vector<PopupItem> parsePopupText(std::string_view text);

// The number of entries that can be chosen.
int countChoices(const std::vector<PopupItem>& items);

}  // namespace qv::tk
