// The "Widok" submenu of saved queries in a list's popup menu.
#include <string>
#include <vector>

#include "framework/windows/popup_menu.h"
#include "framework/windows/query_filter.h"

namespace qv::framework {
namespace {

constexpr const char* kSeparatorName = "Separator1";
constexpr const char* kSubmenuName = "Widok";
constexpr const char* kEmptyName = "tsQBEEmpty";
constexpr const char* kClearSeparatorName = "ClearSeparator";
constexpr const char* kClearName = "tsQBEClear";
constexpr const char* kClearText = "Wy&czy\x9C\xE6";  // "Wy&czyść"
constexpr const char* kQueryItemName = "tsQBEQuery";

// A query's name as a menu text: the characters that give the menu its structure, and
// the marks an entry's text may begin with, would change the menu.
std::string menuText(std::string_view name) {
  std::string text;
  for (char c : name) text += (c == '|' || c == '{' || c == '}') ? '/' : (c == '\r' || c == '\n') ? ' ' : c;
  if (!text.empty() && (text.front() == '~' || text.front() == '+' || text.front() == '-' || text.front() == '[')) {
    text.insert(0, " ");
  }
  return text;
}

}  // namespace

void QueryFilter::rebuildQueryMenu(PopupMenu& popup, int queryControl) {
  bool hadItems = !queryMenuItems.empty();
  for (const QueryMenuItem& item : queryMenuItems) popup.removeEntry(item.item);
  queryMenuItems.clear();
  std::vector<std::string> names;
  listSavedQueries(&names);
  if (!names.empty() && !hadItems) {
    popup.addNamedEntry("-", kSeparatorName);
    popup.insertSubmenu(kSubmenuName, "", "");
    popup.assignEntryIcon(kSubmenuName, queryMenuIcon);
  }
  if (names.empty()) {
    if (hadItems) {
      std::string item = popup.insertEntry("~Empty", kEmptyName, kSubmenuName, 2);
      queryMenuItems.push_back({kEmptyName, item});
    }
    return;
  }
  std::string after = kSubmenuName;
  for (const std::string& name : names) {
    std::string item = popup.insertEntry(menuText(name), name, after, 2);
    if (item.empty()) {  // nothing of the name can name an entry
      item = popup.insertEntry(menuText(name), kQueryItemName, after, 2);
    }
    popup.bindEntryToEvent(item, tk::kEventNewSelection, queryControl);
    popup.placeInToolbox(item, false);
    popup.assignEntryIcon(item, queryItemIcon);
    queryMenuItems.push_back({name, item});
    after = item;
  }
  // The separator is recorded too, so that the next rebuild takes it away again.
  std::string separator = popup.insertEntry("-", kClearSeparatorName, after, 2);
  queryMenuItems.push_back({kClearSeparatorName, separator});
  std::string clear = popup.insertEntry(kClearText, kClearName, separator, 2);
  popup.bindEntryToEvent(clear, tk::kEventNewSelection, queryControl);
  popup.placeInToolbox(clear, false);
  queryMenuItems.push_back({kClearName, clear});
}

bool QueryFilter::pickQueryFromMenu(PopupMenu& popup) {
  if (!savedQueriesEnabled) return false;
  currentQueryName = popup.lastChosenName();
  const QueryMenuItem* chosen = nullptr;
  for (const QueryMenuItem& item : queryMenuItems) {
    if (item.item == currentQueryName) chosen = &item;
  }
  if (chosen == nullptr || chosen->query == kClearName || chosen->query == kClearSeparatorName ||
      chosen->query == kEmptyName) {
    clearConditions();
  } else {
    (void)loadQuery(chosen->query);  // a query that is gone leaves the conditions clear
  }
  (void)saveQuery(kQueryMostRecent);  // without a settings file there is nothing to remember
  return true;
}

}  // namespace qv::framework
