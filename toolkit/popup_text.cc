/*
 * Builds a tree of popup entries from the menu text in one pass over its characters, with a stack
 * of the lists being filled. Numbering runs afterwards over the finished tree, because an entry is
 * known to be a submenu header only once it has children. For "Open|Recent{A|B}|-|Exit" the
 * numbers are Open 1, A 2, B 3 and Exit 4.
 */
#include "toolkit/popup_text.h"

namespace qv::tk {
namespace {

PopupItem parseEntry(std::string_view e) {
  PopupItem item;
  if (e == "-") {
    item.separator = true;
    return item;
  }
  size_t p = 0;
  // Markers may be combined in any order; the first other character starts the text.
  for (; p < e.size(); ++p) {
    char c = e[p];
    if (c == '~') {
      item.disabled = true;
    } else if (c == '+') {
      item.checkable = item.checked = true;
    } else if (c == '-') {
      item.checkable = true;
    } else if (c == '[') {
      size_t end = e.find(']', p);
      // An unclosed bracket is not a property block and stays in the text.
      if (end == std::string_view::npos) break;
      std::string_view block = e.substr(p + 1, end - p - 1);
      // In "31848(~name)" the "(~" is at 5 and the ")" at 11, so four characters from 7 give
      // "name".
      size_t open = block.find("(~");
      size_t close = block.rfind(')');
      if (open != std::string_view::npos && close != std::string_view::npos && close > open)
        item.icon = std::string(block.substr(open + 2, close - open - 2));
      p = end;
    } else {
      break;
    }
  }
  item.text = std::string(e.substr(p));
  return item;
}

void number(std::vector<PopupItem>* items, int* next) {
  for (PopupItem& it : *items) {
    if (!it.children.empty()) {
      it.number = 0;
      number(&it.children, next);
    } else if (!it.separator) {
      it.number = (*next)++;
    }
  }
}

}  // namespace

std::vector<PopupItem> parsePopupText(std::string_view text) {
  std::vector<PopupItem> root;
  std::vector<std::vector<PopupItem>*> stack{&root};
  std::string entry;
  auto flush = [&] {
    // Empty entries are dropped, so "a||b" gives two items.
    if (!entry.empty()) stack.back()->push_back(parseEntry(entry));
    entry.clear();
  };
  for (char c : text) {
    if (c == '|') {
      flush();
    } else if (c == '{') {
      flush();
      std::vector<PopupItem>* cur = stack.back();
      if (cur->empty()) cur->push_back(PopupItem{});  // a submenu without a header
      // This pointer stays valid because the enclosing list gets no new entries until the submenu
      // is popped.
      stack.push_back(&cur->back().children);
    } else if (c == '}') {
      flush();
      // The root list is never popped, so a surplus "}" does nothing.
      if (stack.size() > 1) stack.pop_back();
    } else {
      entry += c;
    }
  }
  flush();
  int next = 1;
  number(&root, &next);
  return root;
}

int countChoices(const std::vector<PopupItem>& items) {
  int n = 0;
  for (const PopupItem& it : items) {
    if (!it.children.empty()) n += countChoices(it.children);
    else if (!it.separator) ++n;
  }
  return n;
}

}  // namespace qv::tk
