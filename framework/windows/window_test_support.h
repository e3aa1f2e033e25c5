/*
 * Supplies what a test needs to drive window code and see what it did. The module text is handed
 * to the toolkit once registerTestModule runs, which must happen before a test uses one of its
 * windows. RecordingList overrides the list hooks so that each appends a line to a Log instead of
 * doing list work. The lines of several lists and threads meet in that one Log in the order they
 * took its mutex, so a test can compare whole call sequences.
 */
#pragma once
// Shared by the window framework's tests: a module of small windows, a list that records
// what the window procedure asks of it, and a log both threads write.

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "framework/windows/browse_list.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace qv::framework::testing {

inline constexpr const char* kTestModule = "windows$TESTS";
// W$FORM is resizable and its two tabs hold no controls. W$RESIZE nests a list, an entry and a
// prompt inside a tab, and marks string 10 nolayout. W$OWNER has buttons only, the last one
// without text.
inline constexpr const char* kTestModuleText = R"(
window "W$FORM" {
  caption "Formularz" size 200 120 resizable
  prompt 1 at 4 4 text "&Nazwa:"
  entry 2 at 50 4 100 10
  entry 3 at 50 18 100 10
  list 4 at 4 34 150 40 format "80L(2)|M~Nazwa~L(2)@s30@"
  sheet 5 at 160 4 36 40 { tab 6 text "A" tab 9 text "B" }
  button 7 at 4 100 45 14 text "&Anuluj"
  button 8 at 54 100 45 14 text "&OK"
}
window "W$RESIZE" {
  caption "Zmiana rozmiaru" size 200 100
  sheet 1 at 4 4 192 70 {
    tab 2 text "Dane" {
      list 3 at 8 20 120 40 format "80L(2)|M~Nazwa~L(2)@s30@" vscroll
      entry 4 at 134 20 54 10
      prompt 5 at 134 34 30 10 text "&Tel:"
    }
  }
  button 6 at 4 80 40 14 text "&Dopisz"
  button 7 at 156 80 40 14 text "&Zamknij"
  check 8 at 60 82 36 10 text "&Wszystkie"
  list 9 at 100 80 40 12 drop 5 format "30L@s10@"
  string 10 at 4 96 30 4 text "x" nolayout
}
window "W$OWNER" {
  caption "Lista" size 160 60
  button 2 at 4 40 45 14 text "&Dopisz"
  button 3 at 54 40 45 14 text "&Popraw"
  button 4 at 104 40 45 14
}
)";

inline void registerTestModule() { tk::registerModule(kTestModule, kTestModuleText); }

// Lines written by any thread.
class Log {
 public:
  void add(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
  }
  // Returns a copy, so the caller can walk the lines while other threads go on adding.
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }
  // Counts whole-line matches: "a.tearDown" does not match "tearDown".
  size_t count(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), line));
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A list that writes every call the window procedure makes of it.
class RecordingList : public BrowseList {
 public:
  RecordingList(Log* log, std::string name) : log_(log), name_(std::move(name)) {}
  void tearDown() override { log_->add(name_ + ".tearDown"); }
  bool refreshRange() override {
    log_->add(name_ + ".refreshRange");
    bool changed = rangeChanged;
    // The answer was saved before this line replaces it. With rangeChanged true and keepChanging
    // false, the first call returns true and the next ones false.
    rangeChanged = keepChanging;
    return changed;
  }
  void handleListEvent() override { log_->add(name_ + ".handleListEvent"); }
  void reapplyOrder(bool force) override { log_->add(name_ + ".reapplyOrder(" + (force ? "1" : "0") + ")"); }
  void updateControls() override { log_->add(name_ + ".updateControls"); }
  void registerListKeys() override { log_->add(name_ + ".registerListKeys"); }
  void readCurrentRow() override { log_->add(name_ + ".readCurrentRow"); }
  void setSelecting(bool on) override { log_->add(name_ + ".setSelecting(" + (on ? "1" : "0") + ")"); }

  bool rangeChanged = false;  // the next refreshRange answers this
  bool keepChanging = false;  // and every later one this

 private:
  // Not owned, and used without a null check, so the Log must exist and outlive the list.
  Log* log_;
  std::string name_;
};

}  // namespace qv::framework::testing
