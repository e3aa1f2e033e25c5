// Scripted sessions of the program on the headless back end: a scratch directory as the
// current one, the dictionary declared, and helpers that wait for what the user would see.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <set>
#include <thread>
#include <vector>

#include "apps/dictionary/dictionary.h"
#include "apps/orvik/classic_table.h"
#include "apps/orvik/data_files.h"
#include "apps/orvik/resources.h"
#include "query/view_driver.h"
#include "runtime/values/environment_file.h"
#include "store/file_statements.h"
#include "store/quorvane/driver_quorvane.h"
#include "store/scratch_dir_test_util.h"
#include "toolkit/headless/headless_view.h"
#include "toolkit/toolkit.h"

namespace qv::orvik::testing {

// A scratch directory as the current one and the dictionary declared, for any back end.
class SessionBase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The environment file beside the test program is the program's: the same key order.
    initializeLocale();
    quorvane::registerQuorvaneDriver();
    registerViewDriver();
    ASSERT_EQ(dictionary::declareDictionary(), 0);
    registerResources();
  }
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    previous_ = here;
    ASSERT_EQ(::chdir(scratch_.path().c_str()), 0);
  }
  // After the procedures have ended: the test thread's files close before the directory goes.
  void leaveDirectory() {
    tk::joinThreads();
    (void)store::closeFile(dictionary::TEST);
    (void)store::closeFile(dictionary::PLI);
    ASSERT_EQ(::chdir(previous_.c_str()), 0);
  }

  store::testing::ScratchDir scratch_;
  std::string previous_;
};

// Sessions on the headless back end, with its script and what it keeps.
class SessionTest : public SessionBase {
 protected:
  void TearDown() override {
    for (tk::WindowId id : view.openWindows()) view.closeBox(id);
    leaveDirectory();
  }

  // Waits up to ten seconds for the condition.
  static bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // The open window with this caption (0 when none shows up).
  tk::WindowId windowCaptioned(const std::string& caption) {
    tk::WindowId found = 0;
    eventually([&] {
      for (tk::WindowId id : view.openWindows()) {
        tk::WindowState s;
        if (view.window(id, &s) && s.caption == caption) found = id;
      }
      return found != 0;
    });
    if (found == 0) {
      std::string seen;
      for (tk::WindowId id : view.openWindows()) {
        tk::WindowState s;
        if (view.window(id, &s)) seen += "[" + s.caption + "]";
      }
      for (const auto& m : view.messages()) seen += " message " + m.caption + ": " + (m.lines.empty() ? "" : m.lines[0]);
      ADD_FAILURE() << "no window \"" << caption << "\"; on show: " << seen;
    }
    return found;
  }
  bool closed(tk::WindowId id) {
    return eventually([&] {
      tk::WindowState s;
      return !view.window(id, &s);
    });
  }
  tk::ControlState control(tk::WindowId id, int number) {
    tk::ControlState c;
    view.control(id, number, &c);
    return c;
  }
  // A control's text without the blanks a fixed-size field pads it with.
  std::string text(tk::WindowId id, int number) {
    std::string t = control(id, number).text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
  // The first cell of every row on show.
  std::vector<std::string> firstCells(tk::WindowId id) {
    std::vector<std::string> out;
    for (const auto& row : control(id, list::kList).rows) out.push_back(row.empty() ? "" : row[0]);
    return out;
  }
  // Waits until the rows on show begin with these first cells.
  bool shows(tk::WindowId id, const std::vector<std::string>& first) {
    if (eventually([&] { return firstCells(id) == first; })) return true;
    std::string seen;
    for (const std::string& cell : firstCells(id)) seen += "[" + cell + "]";
    ADD_FAILURE() << "the list shows " << seen;
    return false;
  }

  // Adds records to TEST from the test's own thread, as another station would.
  void addTest(const std::vector<std::pair<std::string, std::string>>& records) {
    ASSERT_EQ(openDataFile(testTable()), 0);
    for (const auto& [name, phone] : records) {
      dictionary::setTestName(name);
      dictionary::setTestPhone(phone);
      ASSERT_EQ(store::addRecord(dictionary::TEST), 0);
    }
  }
  // Every record of TEST in key order, "name/phone".
  std::vector<std::string> storedTest() {
    std::vector<std::string> out;
    if (openDataFile(testTable()) != 0) return out;
    if (store::setKey(dictionary::TEST_KEYNAME) != 0) return out;
    while (store::nextRecord(dictionary::TEST) == 0)
      out.push_back(dictionary::testName() + "/" + dictionary::testPhone());
    return out;
  }

  // "stem 07": a name numbered in two digits, so names sort as their numbers do.
  static std::string numbered(const std::string& stem, int i) {
    return stem + (i < 10 ? " 0" : " ") + std::to_string(i);
  }
  static std::string ansi(const std::string& utf8) { return tk::utf8ToAnsi(utf8); }

  tk::headless::HeadlessView view;
};

}  // namespace qv::orvik::testing
