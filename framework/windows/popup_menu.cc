#include "framework/windows/popup_menu.h"

namespace qv::framework {

PopupMenu::~PopupMenu() = default;
void PopupMenu::setUp() { CLEARKEYCODE = 1; MYTHREAD = tk::threadNumber(); }
void PopupMenu::tearDown() { POPUPITEMS.clear(); }
std::string PopupMenu::addEntry(std::string_view) { return {}; }
std::string PopupMenu::addNamedEntry(std::string_view, std::string_view) { return {}; }
std::string PopupMenu::insertEntry(std::string_view, std::string_view, std::string_view, int) { return {}; }
void PopupMenu::insertSubmenu(std::string_view, std::string_view, std::string_view) {}
std::string PopupMenu::bindEntryToEvent(std::string_view, int, int) { return {}; }
std::string PopupMenu::bindEntryToControl(std::string_view, int, std::string_view) { return {}; }
void PopupMenu::removeEntry(std::string_view) {}
void PopupMenu::enableEntry(std::string_view, bool) {}
void PopupMenu::checkEntry(std::string_view, bool) {}
void PopupMenu::placeInToolbox(std::string_view, bool) {}
void PopupMenu::assignEntryIcon(std::string_view, std::string_view) {}
std::string PopupMenu::showAndChoose(int, int) { return {}; }
std::string PopupMenu::lastChosenName() const { return LASTSELECTION; }
int PopupMenu::entryCount() const { return 0; }
void PopupMenu::openToolbox(std::string_view) {}
std::string PopupMenu::menuText() const { return {}; }
std::vector<PopupEntry> PopupMenu::entries() const { return {}; }
tk::WindowId PopupMenu::toolboxWindow() const { return 0; }
int PopupMenu::toolboxThread() const { return 0; }
PopupEntry resolveEntry(const PopupEntry& e) { return e; }

}  // namespace qv::framework
