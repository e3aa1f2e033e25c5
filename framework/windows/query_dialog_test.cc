// The query dialog, driven as a user would on the headless back end: the dialog runs on
// a procedure thread, the test types and clicks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/data/error_reporter.h"
#include "framework/data/settings_file.h"
#include "framework/windows/query_dialog_layout.h"
#include "framework/windows/query_filter.h"
#include "platform/test_support.h"
#include "toolkit/headless/headless_view.h"
#include "toolkit/toolkit.h"

namespace qv::framework {
namespace {

using namespace query_dialog;
using tk::headless::HeadlessView;

// Runs the dialog and the user on two threads: open() starts editQuery on a procedure thread and
// waits until the dialog can take input, the test then edits and clicks through the view, and
// finish() joins the thread and returns what editQuery gave. Because the dialog reacts on its own
// thread, effects of a click are awaited, not read at once.
class QueryDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reporter.initialize();
    settings.setUp(dir.file("test.INI"));
    query.setUp(&reporter, "Browsetest", &settings);
    query.addField("UPPER(TEST:NAME)", "Nazwisko", "S30");
    query.addField("TEST:PHONE", "Telefon", "S20");
    query.addField("TEST:COUNT", "Liczba", "N6");
  }
  void TearDown() override {
    // The thread running editQuery works on the query, which holds pointers to the settings and
    // the reporter, so it is joined before either is shut down.
    tk::joinThreads();
    settings.tearDown();
    reporter.shutdown();
  }

  // Waits until `ready` holds; false after ten seconds (the test then fails).
  static bool await(const std::function<bool()>& ready) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the clock, so one that already holds returns true without
    // yielding.
    while (!ready()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::yield();
    }
    return true;
  }
  // Gives 0 when no open window has that name; the tests wait on this value both for a window to
  // appear and for it to go.
  tk::WindowId windowNamed(const char* name) {
    for (tk::WindowId id : view.openWindows()) {
      tk::WindowState s;
      if (view.window(id, &s) && s.name == name) return id;
    }
    return 0;
  }
  std::string shown(tk::WindowId w, int control) {
    tk::ControlState c;
    return view.control(w, control, &c) ? c.text : "<none>";
  }
  // Starts editQuery on a procedure thread and returns the dialog's window when it is
  // ready for the user.
  tk::WindowId open() {
    // A test may open the dialog several times; the reset keeps the outcome of an earlier run from
    // passing for the new one.
    result = -1;
    tk::startThread([this] { result = query.editQuery(1); }, 50000);
    tk::WindowId w = 0;
    // The lambda assigns the outer w, so the id found by the last poll is still there after the
    // wait.
    EXPECT_TRUE(await([&] { return (w = windowNamed(kConditionsWindow)) != 0; }));
    // Ready once the first value has the focus: the dialog selects it last.
    EXPECT_TRUE(await([&] { return view.focused(w) == rowControl(0, kMiddle); }));
    return w;
  }
  // Blocks until editQuery returns, so call it only after an action that closes the dialog. The
  // join also guarantees that the result has been stored before it is read.
  int finish() {
    tk::joinThreads();
    return result.load();
  }
  size_t messageCount() { return view.messages().size(); }

  // Declared first, so the view is constructed before the other members and destroyed after them.
  HeadlessView view;
  platform::testing::ScratchDir dir;
  ErrorReporter reporter;
  SettingsFile settings;
  QueryFilter query;
  // Written by the procedure thread; -1 means that editQuery has not returned yet, as the tests
  // expect 0 or 1 from it.
  std::atomic<int> result{-1};
};

TEST_F(QueryDialogTest, OneLinePerRowAndTheTypedConditionsAreAccepted) {
  query.findField("TEST:PHONE")->MIDDLE = "*22";
  tk::WindowId w = open();
  tk::WindowState s;
  ASSERT_TRUE(view.window(w, &s));
  EXPECT_EQ(s.caption, "Zapytanie");
  // Three columns give 20 + 3 * 16 + 8 + 14 + 8 = 98 dialog units.
  EXPECT_EQ(s.box.height, heightFor(3));
  EXPECT_EQ(shown(w, rowControl(0, kTitle)), "Nazwisko");
  EXPECT_EQ(shown(w, rowControl(2, kTitle)), "Liczba");
  // What was there before shows with its operator in the choice.
  EXPECT_EQ(shown(w, rowControl(1, kOperator)), "Zawiera");
  EXPECT_EQ(shown(w, rowControl(1, kMiddle)), "22");
  tk::ControlState op;
  ASSERT_TRUE(view.control(w, rowControl(0, kOperator), &op));
  // The view speaks UTF-8, while the query's own operator constants are Windows-1250, so the
  // expected choices are spelled out here and not taken from those constants.
  EXPECT_EQ(op.choices, (std::vector<std::string>{"", "Zawiera", "Zaczyna się", "Różne"}));
  tk::ControlState spare;
  // Only rows 0 to 2 have a column. The controls of row 3 (its middle entry is 10 + 3 * 5 + 2 =
  // 27) exist all the same, but hidden.
  ASSERT_TRUE(view.control(w, rowControl(3, kMiddle), &spare));
  EXPECT_TRUE(spare.hidden);
  tk::ControlState tip;
  ASSERT_TRUE(view.control(w, rowControl(2, kLow), &tip));
  EXPECT_EQ(tip.tip, "Jak w kolumnie: @N6");
  // The user: "kow" beginning a name, a phone no longer wanted, numbers from 10 to 20.
  view.edit(w, rowControl(0, kOperator), "Zaczyna się");
  view.edit(w, rowControl(0, kMiddle), "kow");
  view.edit(w, rowControl(1, kOperator), "");
  view.edit(w, rowControl(1, kMiddle), "");
  view.edit(w, rowControl(2, kLow), "10");
  view.edit(w, rowControl(2, kHigh), "20");
  view.click(w, kOkButton);
  EXPECT_EQ(finish(), 1);
  // The chosen operator comes back as a wildcard in the stored value: "begins with" and "kow"
  // become "kow*".
  EXPECT_EQ(query.findField("UPPER(TEST:NAME)")->MIDDLE, "kow*");
  // The blanked phone row adds nothing. The bounds are strict because the count row has no middle
  // value, and 'KOW' is upper case because the column is UPPER(...).
  EXPECT_EQ(query.buildFilterText(), "SUB(UPPER(TEST:NAME),1,3) = 'KOW' AND (TEST:COUNT > 10) AND (TEST:COUNT < 20)");
  EXPECT_EQ(windowNamed(kConditionsWindow), 0u);
}

TEST_F(QueryDialogTest, AValueThatIsNoNumberIsRefusedAndTheDialogStaysOpen) {
  tk::WindowId w = open();
  view.edit(w, rowControl(0, kMiddle), "O'Brien");
  view.edit(w, rowControl(2, kMiddle), "1) OR (1=1");
  view.click(w, kOkButton);
  ASSERT_TRUE(await([&] { return messageCount() == 1; }));
  std::vector<tk::headless::ShownMessage> messages = view.messages();
  std::string text;
  for (const std::string& line : messages[0].lines) text += line;
  EXPECT_NE(text.find("Liczba"), std::string::npos) << text;
  EXPECT_NE(text.find("nie pasuje do formatu @N6"), std::string::npos) << text;
  // After the message the focus lands on the refused entry, here row 2, although row 0 was edited
  // too.
  ASSERT_TRUE(await([&] { return view.focused(w) == rowControl(2, kMiddle); }));
  EXPECT_NE(windowNamed(kConditionsWindow), 0u);
  EXPECT_EQ(query.findField("TEST:COUNT")->MIDDLE, "");  // nothing taken yet
  // An operator the choice does not know is refused the same way.
  view.edit(w, rowControl(2, kMiddle), "12");
  // The number in row 2 has just been made valid, so the second message can only come from this
  // operator.
  view.edit(w, rowControl(1, kOperator), "LIKE");
  view.click(w, kOkButton);
  ASSERT_TRUE(await([&] { return messageCount() == 2; }));
  view.edit(w, rowControl(1, kOperator), "");
  view.click(w, kOkButton);
  EXPECT_EQ(finish(), 1);
  EXPECT_EQ(query.buildFilterText(), "(UPPER(TEST:NAME) = 'O''BRIEN') AND (TEST:COUNT = 12)");
}

TEST_F(QueryDialogTest, CancelKeepsTheConditionsAndClearBlanksTheLines) {
  query.findField("TEST:PHONE")->MIDDLE = "5";
  tk::WindowId w = open();
  view.edit(w, rowControl(1, kMiddle), "6");
  view.click(w, kCancelButton);
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(query.findField("TEST:PHONE")->MIDDLE, "5");

  w = open();
  EXPECT_EQ(shown(w, rowControl(1, kMiddle)), "5");
  view.click(w, kClearButton);
  // Clearing happens on the dialog's thread; OK is clicked only once the blank entry can be seen.
  ASSERT_TRUE(await([&] { return shown(w, rowControl(1, kMiddle)).empty(); }));
  view.click(w, kOkButton);
  EXPECT_EQ(finish(), 1);
  EXPECT_EQ(query.buildFilterText(), "");

  // Closing the window is cancelling.
  w = open();
  view.closeBox(w);
  EXPECT_EQ(finish(), 0);
}

TEST_F(QueryDialogTest, SaveAsKeepsTheLinesUnderAName) {
  tk::WindowId w = open();
  view.edit(w, rowControl(0, kOperator), "Zawiera");
  view.edit(w, rowControl(0, kMiddle), "ski");
  view.click(w, kSaveButton);
  tk::WindowId name = 0;
  ASSERT_TRUE(await([&] { return (name = windowNamed(kNameWindow)) != 0; }));
  view.edit(name, kNameEntry,
            "Ko\xC5\x84"
            "c\xC3\xB3wki, [nowe]");  // "Końcówki, [nowe]" as typed
  view.click(name, kNameOk);
  // The name window must be gone before the conditions window is clicked again.
  ASSERT_TRUE(await([&] { return windowNamed(kNameWindow) == 0; }));
  view.click(w, kCancelButton);
  EXPECT_EQ(finish(), 0);
  std::vector<std::string> names;
  query.listSavedQueries(&names);
  // The typed UTF-8 name is kept in Windows-1250. The literal is split because a hex escape would
  // otherwise swallow the following "c" as another digit.
  EXPECT_EQ(names, (std::vector<std::string>{"Ko\xF1"
                                             "c\xF3wki, [nowe]"}));
  ASSERT_EQ(query.loadQuery(names[0]), kQueryOk);
  // The dialog was cancelled, so the query's own conditions were still blank: this text can only
  // come from the saved query.
  EXPECT_EQ(query.buildFilterText(), "INSTRING('SKI',UPPER(TEST:NAME),1,1) <> 0");
  EXPECT_TRUE(view.messages().empty());
}

TEST_F(QueryDialogTest, WithoutASettingsFileNothingCanBeSaved) {
  QueryFilter plain;
  plain.setUp(&reporter, "Raport");
  plain.addField("TEST:NAME", "Nazwisko", "S30");
  result = -1;
  // open() drives the fixture's query, which has a settings file, so its steps are repeated here
  // for a query without one.
  tk::startThread([&] { result = plain.editQuery(1); }, 50000);
  tk::WindowId w = 0;
  ASSERT_TRUE(await([&] { return (w = windowNamed(kConditionsWindow)) != 0; }));
  ASSERT_TRUE(await([&] { return view.focused(w) == rowControl(0, kMiddle); }));
  tk::ControlState save;
  ASSERT_TRUE(view.control(w, kSaveButton, &save));
  EXPECT_TRUE(save.disabled);
  view.click(w, kOkButton);
  // Accepting counts as 1 even when no condition was typed.
  EXPECT_EQ(finish(), 1);
}

}  // namespace
}  // namespace qv::framework
