#pragma once
// A context menu kept as a list of named entries and shown through the toolkit's popup.
// An entry is a plain command (the caller reads the chosen name), posts an event to a
// control when chosen, or stands for a control of the window: then it takes that
// control's text, icon and availability each time the menu is shown (never stored) and
// presses it when chosen. The same entries can be shown as a row of buttons in a tool
// box: a small tool window on a thread of its own whose button presses act on the
// owner's thread.
//
// Texts are ANSI (Windows-1250), as everywhere at the toolkit's interface. Every
// operation that takes an entry name does nothing when no entry has that name.
//
// Threads: the entry list is shared by the owner's thread and the tool box's thread. A
// mutex guards it; it is held only while entries are read or changed, never across a
// toolkit call that waits, so neither thread can hold it while it gives up the runtime
// lock.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/toolkit.h"

namespace qv::framework {

class SettingsFile;
class TextTranslator;

struct PopupEntry {
  int16_t CONTROLID = 0;
  uint16_t DEPTH = 1;
  uint16_t EVENT = 0;
  uint8_t MIMICMODE = 0;  // 1: stands for the control CONTROLID
  uint8_t DISABLED = 0;   // 0 not set (follow the control), 1 unavailable, 2 available
  uint8_t CHECK = 0;      // 0 none, 1 check mark shown, 2 check entry without the mark
  uint8_t ONTOOLBOX = 0;
  std::string ICON;  // up to 255 characters
  std::string NAME;  // up to 1024 characters
  std::string TEXT;  // up to 1024 characters; "-" alone is a separator

  bool isSeparator() const { return TEXT == "-"; }
};

// At most this many entries (positions are held in 8 bits).
inline constexpr size_t kPopupEntryLimit = 255;
// The menu text handed to the toolkit is built in a buffer of this size.
inline constexpr size_t kPopupTextLimit = 10000;

class PopupMenu {
 public:
  PopupMenu() = default;
  ~PopupMenu();
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;

  void setUp();
  // Closes the tool box first when it is open (waits for its thread to end).
  void tearDown();
  void useTranslator(TextTranslator* translator) { TRANSLATOR = translator; }

  std::string addEntry(std::string_view text);
  std::string addNamedEntry(std::string_view text, std::string_view name);
  std::string insertEntry(std::string_view text, std::string_view name, std::string_view afterName,
                          int depth);
  void insertSubmenu(std::string_view headerText, std::string_view entriesText,
                     std::string_view afterName);
  std::string bindEntryToEvent(std::string_view name, int event, int control);
  std::string bindEntryToControl(std::string_view name, int control, std::string_view displayText);
  void removeEntry(std::string_view name);
  void enableEntry(std::string_view name, bool on);
  void checkEntry(std::string_view name, bool on);
  void placeInToolbox(std::string_view name, bool on);
  void assignEntryIcon(std::string_view name, std::string_view icon);
  // The chosen entry's name, blank for none. x, y 0: at the mouse. On the tool box's
  // own thread while it is open: waits for a tool-box button instead.
  std::string showAndChoose(int x = 0, int y = 0);
  std::string lastChosenName() const;
  int entryCount() const;
  // Opens the tool box on a thread of its own, owned by the calling thread's target
  // window. Nothing when it is already open.
  void openToolbox(std::string_view title);

  // The text showAndChoose hands to the toolkit (every entry resolved now).
  std::string menuText() const;
  // A copy of the entries (for the owner and tests).
  std::vector<PopupEntry> entries() const;
  // The tool box's window while it is open, else 0; its thread, else 0.
  tk::WindowId toolboxWindow() const;
  int toolboxThread() const;

  // Fields, in stored order.
  uint8_t CLEARKEYCODE = 0;
  std::string LASTSELECTION;  // up to 1023 characters
  std::vector<PopupEntry> POPUPITEMS;  // guarded by mutex_
  TextTranslator* TRANSLATOR = nullptr;
  SettingsFile* INIMGR = nullptr;
  uint8_t INTOOLBOX = 0;
  int32_t MYTHREAD = 0;
  tk::WindowId PARENTWINDOW = 0;
  tk::WindowId THISWINDOW = 0;

 private:
  // All of these expect mutex_ held.
  int findLocked(std::string_view name) const;  // index, -1 for none
  std::string uniqueNameLocked(std::string_view asked) const;
  std::string insertLocked(std::string_view text, std::string_view name, int position, int depth);
  bool isHeaderLocked(size_t index) const;

  std::string chooseWithToolbox();
  void postChoice(const PopupEntry& entry);
  void runToolbox(std::string title);

  mutable std::mutex mutex_;
  // Signalled when the tool box's thread has ended.
  std::condition_variable toolboxEnded_;
  int toolboxThread_ = 0;
  bool toolboxRunning_ = false;
  bool closeRequested_ = false;  // the owner tears the menu down
};

// What an entry that stands for a control shows now (text, icon, availability read from
// the control in the calling thread's target window). Other entries come back unchanged.
PopupEntry resolveEntry(const PopupEntry& entry);

}  // namespace qv::framework
