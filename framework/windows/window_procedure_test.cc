/*
 * Runs scripted window procedures on a thread of their own against a headless toolkit, plays the
 * user from the test thread and compares the logged calls with the expected order.
 * ScriptedProcedure and RecordingList write their lines into one shared Log. A typical test
 * configures the procedure, starts it, waits for W$FORM and for the driver to settle, clears the
 * log, acts, and settles again before it reads. finish joins the thread, so the result is read
 * after it. The last tests call WindowProcedure and ToolbarRouter directly, without a window.
 */
#include "framework/windows/window_procedure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "framework/windows/toolbar_router.h"
#include "framework/windows/window_test_support.h"
#include "toolkit/headless/headless_driver.h"
#include "toolkit/headless/headless_view.h"
#include "toolkit/toolkit.h"

namespace qv::framework {
namespace {

using testing::Log;
using testing::RecordingList;
using tk::headless::HeadlessDriver;
using tk::headless::HeadlessView;

// A procedure that writes the virtual operations it passes through and opens W$FORM.
class ScriptedProcedure : public WindowProcedure {
 public:
  explicit ScriptedProcedure(Log* log) : log_(log), list(log, "list") {}

  int setUp() override {
    int status = WindowProcedure::setUp();
    if (status != 0) return status;
    FIRSTFIELD = 2;
    VCRREQUEST = &navigationRequest();
    // configure runs after the base has set its defaults and built its lists, so a test can
    // overwrite AUTOREFRESH or add buttons. It runs before registerAlerts, so history fields added
    // here get their alert key.
    if (configure) configure(*this);
    addList(list);
    // Status 3 makes run skip the event loop and go straight to tear-down.
    if (tk::openStructure(testing::kTestModule, "W$FORM") != tk::kOk) return 3;
    OPENED = 1;
    registerAlerts();
    log_->add("setUp");
    return 0;
  }
  void openWindow() override {
    log_->add("openWindow");
    WindowProcedure::openWindow();
  }
  void refresh(bool force) override {
    // The line is written before the base call, since the base returns silently during accept-all;
    // the suffix tells those calls apart.
    log_->add(std::string("refresh(") + (force ? "1" : "0") + ")" +
              (tk::getPropertyInt(0, tk::kPropAcceptAll) ? " during accept-all" : ""));
    WindowProcedure::refresh(force);
  }
  int onWindowEvent() override {
    log_->add("onWindowEvent " + tk::eventName(tk::event()));
    return WindowProcedure::onWindowEvent();
  }
  int onAccepted() override {
    log_->add("onAccepted " + std::to_string(tk::accepted()));
    return WindowProcedure::onAccepted();
  }
  int onFieldEvent() override {
    log_->add("onFieldEvent " + tk::eventName(tk::event()) + " " + std::to_string(tk::field()));
    return 0;
  }
  int onNewSelection() override {
    log_->add("onNewSelection " + std::to_string(tk::field()));
    return WindowProcedure::onNewSelection();
  }
  // Logs without calling the base, so a test sees the request while no history value is copied.
  void restoreFromHistory(int control) override { log_->add("restoreFromHistory " + std::to_string(control)); }
  // Without the base call the window stays open after Completed, and the test has to close it.
  int onCompleted() override {
    log_->add("onCompleted");
    return 0;
  }

  std::function<void(WindowProcedure&)> configure;

 private:
  Log* log_;

 public:
  RecordingList list;
};

// Runs a procedure on a thread of its own, as the program runs its lists.
class ProcedureRun : public ::testing::Test {
 protected:
  void SetUp() override { testing::registerTestModule(); }
  void start(WindowProcedure* p) {
    // -1 marks a run that has not returned yet. The thread uses p by pointer, so the procedure has
    // to live until finish has joined it.
    result = -1;
    ASSERT_NE(tk::startThread([this, p] { result = p->run(); }, 0), 0);
  }
  int finish() {
    // Waits for the procedure to end, so its loop has to be ended first; result is final after the
    // join.
    tk::joinThreads();
    return result;
  }
  // The lines written after `mark` (the first line that equals it).
  std::vector<std::string> after(const std::string& mark) {
    std::vector<std::string> all = log.lines();
    auto it = std::find(all.begin(), all.end(), mark);
    return it == all.end() ? std::vector<std::string>{} : std::vector<std::string>(it + 1, all.end());
  }

  HeadlessView view;
  HeadlessDriver user{&view};
  Log log;
  std::atomic<int> result{-1};
};

TEST_F(ProcedureRun, OpensAndDispatchesInOrder) {
  ScriptedProcedure p(&log);
  p.list.rangeChanged = true;  // its range moves once: one refresh
  start(&p);
  tk::WindowId w = user.waitForWindow("W$FORM");
  ASSERT_NE(w, 0);
  ASSERT_TRUE(user.settle());
  // "setUp" comes second because registerAlerts runs just before that line is logged. The second
  // refresh(0) is the answer to refreshRange, which reports the moved range once.
  std::vector<std::string> expected = {"list.registerListKeys", "setUp", "onWindowEvent EVENT:OpenWindow",
                                       "openWindow", "refresh(0)", "list.reapplyOrder(0)", "list.updateControls",
                                       "list.handleListEvent", "list.refreshRange", "refresh(0)",
                                       "list.reapplyOrder(0)", "list.updateControls"};
  std::vector<std::string> all = log.lines();
  ASSERT_GE(all.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + expected.size()), expected);
  EXPECT_EQ(user.focused(w), 2);  // FIRSTFIELD

  // A control's event: the procedure's handler, the field hook, then the lists.
  log.clear();
  ASSERT_TRUE(user.type(w, 3, "x"));
  ASSERT_TRUE(user.settle());
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"onAccepted 3", "onFieldEvent EVENT:Accepted 3",
                                                   "list.handleListEvent", "list.refreshRange"}));
  ASSERT_TRUE(user.closeBox(w));
  EXPECT_EQ(finish(), ResponseCancelled);
  EXPECT_EQ(log.count("list.tearDown"), 1u);
}

TEST_F(ProcedureRun, FirstSizedEventRefreshesNothing) {
  ScriptedProcedure p(&log);
  start(&p);
  tk::WindowId w = user.waitForWindow("W$FORM");
  ASSERT_TRUE(user.settle());
  log.clear();
  // Sets kInitedSized and nothing else, which holds as long as opening the window sent no Sized
  // event itself.
  ASSERT_TRUE(user.resize(w, 220, 130));
  ASSERT_TRUE(user.settle());
  EXPECT_EQ(log.count("refresh(0)"), 0u);
  ASSERT_TRUE(user.resize(w, 240, 140));
  ASSERT_TRUE(user.settle());
  EXPECT_EQ(log.count("refresh(0)"), 1u);
  EXPECT_EQ(log.count("list.reapplyOrder(0)"), 1u);
  ASSERT_TRUE(user.closeBox(w));
  finish();
}

struct ButtonCase {
  const char* name;
  std::vector<std::pair<int, int>> buttons;  // addButton(control, response), in order
  int pressed;
  int response;     // what run returns
  // False when the press leaves the window open and the test has to close it by its box.
  bool closes;
};

class Buttons : public ProcedureRun, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(Buttons, TheFirstRegisteredDecides) {
  ScriptedProcedure p(&log);
  p.configure = [&](WindowProcedure& wp) {
    for (auto [control, response] : GetParam().buttons) wp.addButton(control, response);
  };
  start(&p);
  tk::WindowId w = user.waitForWindow("W$FORM");
  ASSERT_TRUE(user.settle());
  ASSERT_TRUE(user.click(w, GetParam().pressed));
  ASSERT_TRUE(user.settle());
  std::vector<tk::WindowId> open = user.windows();
  const bool closed = std::find(open.begin(), open.end(), w) == open.end();
  EXPECT_EQ(closed, GetParam().closes);
  // An open window would keep the procedure's loop running and finish waiting for it.
  if (!closed) {
    ASSERT_TRUE(user.closeBox(w));
  }
  EXPECT_EQ(finish(), GetParam().response);
}

// The two middle cases register control 8 twice in opposite orders, and run returns the response
// of the earlier entry. In NotRegistered control 8 has no entry, so the press sets no response,
// and the close by the box yields ResponseCancelled.
INSTANTIATE_TEST_SUITE_P(Cases, Buttons,
                         ::testing::Values(ButtonCase{"Cancel", {{7, ResponseCancelled}}, 7, ResponseCancelled, true},
                                           ButtonCase{"FirstOfTwo",
                                                      {{8, ResponseCompleted}, {8, ResponseCancelled}}, 8,
                                                      ResponseCompleted, true},
                                           ButtonCase{"FirstOfTwoOtherWay",
                                                      {{8, ResponseCancelled}, {8, ResponseCompleted}}, 8,
                                                      ResponseCancelled, true},
                                           ButtonCase{"NotRegistered", {{7, ResponseCompleted}}, 8,
                                                      ResponseCancelled, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcedureRun, RefreshDoesNothingDuringAcceptAll) {
  ScriptedProcedure p(&log);
  p.list.rangeChanged = true;
  p.list.keepChanging = true;  // every event asks for a refresh
  p.configure = [](WindowProcedure& wp) {
    // The base setUp copied REQUEST, here 0, so the test sets the copy itself; postCompleted then
    // takes the accept-all branch instead of posting Completed.
    wp.ORIGINALREQUEST = RequestInsert;
    wp.OKCONTROL = 8;
  };
  start(&p);
  tk::WindowId w = user.waitForWindow("W$FORM");
  ASSERT_TRUE(user.settle());
  log.clear();
  ASSERT_TRUE(user.click(w, 8));  // OK: accept-all, then Completed
  ASSERT_TRUE(user.settle());
  std::vector<std::string> lines = log.lines();
  ASSERT_NE(std::find(lines.begin(), lines.end(), "onCompleted"), lines.end());
  // The entries were accepted during the pass; their refreshes changed nothing.
  EXPECT_GE(log.count("refresh(0) during accept-all"), 2u);
  // std::count matches whole lines, so refreshes with the accept-all suffix are left out. Equal
  // counts show that plain refreshes reached the list and suffixed ones did not, for example 0 and
  // 0 when all of them came during the pass.
  auto completed = std::find(lines.begin(), lines.end(), "onCompleted");
  EXPECT_EQ(std::count(lines.begin(), completed, "list.reapplyOrder(0)"),
            std::count(lines.begin(), completed, "refresh(0)"));
  ASSERT_TRUE(user.closeBox(w));
  finish();
}

TEST_F(ProcedureRun, OnlyTheHistoryKeyRestores) {
  ScriptedProcedure p(&log);
  // HISTORYKEY alone alerts nothing: registerAlerts walks HISTORY, which stays null without
  // addHistoryFile.
  p.configure = [](WindowProcedure& wp) { wp.HISTORYKEY = 734; };
  start(&p);
  tk::WindowId w = user.waitForWindow("W$FORM");
  ASSERT_TRUE(user.settle());
  log.clear();
  ASSERT_TRUE(user.pressKey(w, 2, 734));  // not a key of control 2: nothing reaches the program
  ASSERT_TRUE(user.settle());
  EXPECT_EQ(log.count("restoreFromHistory 2"), 0u);
  ASSERT_TRUE(user.closeBox(w));
  finish();
}

TEST_F(ProcedureRun, AlertKeysOtherThanTheHistoryKeyGoToTheFieldAndTheLists) {
  ScriptedProcedure p(&log);
  p.configure = [](WindowProcedure& wp) {
    wp.HISTORYKEY = 734;
    uint8_t record[4] = {};
    static std::vector<FieldLayout> fields(2);
    wp.addHistoryFile(RecordRef{record, &fields, 4}, RecordRef{record, &fields, 4});
    wp.addHistoryField(2, 1);
  };
  start(&p);
  tk::WindowId w = user.waitForWindow("W$FORM");
  ASSERT_TRUE(user.settle());
  tk::ControlState entry;
  ASSERT_TRUE(user.read(w, 2, &entry));
  EXPECT_EQ(entry.alerts, std::vector<int>{734});  // registerAlerts made the entry report it
  log.clear();
  ASSERT_TRUE(user.pressKey(w, 2, 734));
  ASSERT_TRUE(user.settle());
  // Restoring returns no status, so the key press still goes on to the field hook and the lists.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"restoreFromHistory 2", "onFieldEvent EVENT:AlertKey 2",
                                                   "list.handleListEvent", "list.refreshRange"}));
  ASSERT_TRUE(user.closeBox(w));
  finish();
}

TEST_F(ProcedureRun, WithoutAutoRefreshAChangedRangeWaits) {
  ScriptedProcedure p(&log);
  p.configure = [](WindowProcedure& wp) { wp.AUTOREFRESH = 0; };
  p.list.rangeChanged = true;
  start(&p);
  tk::WindowId w = user.waitForWindow("W$FORM");
  ASSERT_TRUE(user.settle());
  log.clear();
  ASSERT_TRUE(user.type(w, 3, "y"));
  ASSERT_TRUE(user.settle());
  // rangeChanged was set before the start, but dispatchEvent does not ask the list while
  // AUTOREFRESH is 0.
  EXPECT_EQ(log.count("list.refreshRange"), 0u);
  EXPECT_EQ(log.count("refresh(0)"), 0u);
  ASSERT_TRUE(user.closeBox(w));
  finish();
}

TEST_F(ProcedureRun, ATabChangeRefreshesAndAsksTheRouter) {
  ScriptedProcedure p(&log);
  ToolbarRouter router;
  // attachToolbar keeps a pointer, so router has to outlive the tear-down on the other thread,
  // which finish waits for.
  p.configure = [&](WindowProcedure& wp) { wp.attachToolbar(router); };
  start(&p);
  tk::WindowId w = user.waitForWindow("W$FORM");
  ASSERT_TRUE(user.settle());
  log.clear();
  ASSERT_TRUE(user.chooseTab(w, 5, 2));
  ASSERT_TRUE(user.settle());
  EXPECT_EQ(log.count("onNewSelection 5"), 1u);
  // This refresh comes from onNewSelection, as control 5 is a sheet; selectTarget(0) then finds an
  // empty list and changes nothing.
  EXPECT_EQ(log.count("refresh(0)"), 1u);
  ASSERT_TRUE(user.closeBox(w));
  finish();
  EXPECT_FALSE(router.LIST);  // torn down with the procedure
}

TEST_F(ProcedureRun, FileDropsAreServedLikeListsButNotAskedForTheirRange) {
  ScriptedProcedure p(&log);
  RecordingList drop(&log, "drop");
  drop.rangeChanged = true;
  p.configure = [&](WindowProcedure& wp) { wp.addFileDrop(drop); };
  start(&p);
  tk::WindowId w = user.waitForWindow("W$FORM");
  ASSERT_TRUE(user.settle());
  log.clear();
  ASSERT_TRUE(user.type(w, 3, "x"));
  ASSERT_TRUE(user.settle());
  // Lists get the event before file drops. drop.refreshRange is missing although its range moved,
  // because dispatchEvent asks BROWSES and not FILEDROPS.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"onAccepted 3", "onFieldEvent EVENT:Accepted 3",
                                                   "list.handleListEvent", "drop.handleListEvent",
                                                   "list.refreshRange"}));
  log.clear();
  ASSERT_TRUE(user.resize(w, 230, 130));  // the first Sized: nothing
  ASSERT_TRUE(user.resize(w, 240, 140));
  ASSERT_TRUE(user.settle());
  // The second Sized refreshes, and refresh reapplies the order of file drops too, though it does
  // not call their updateControls.
  EXPECT_EQ(log.count("drop.reapplyOrder(0)"), 1u);
  ASSERT_TRUE(user.closeBox(w));
  finish();
  EXPECT_EQ(log.count("drop.tearDown"), 1u);
}

// A handler that ends the loop at once: the window goes with the loop.
TEST_F(ProcedureRun, EndingTheLoopAtOnceClosesTheWindow) {
  struct Ending : ScriptedProcedure {
    using ScriptedProcedure::ScriptedProcedure;
    // Status 3 is kEventEndLoop. dispatchEvent still hands the event to the lists, then returns 3,
    // and runEventLoop closes the window.
    int onFieldEvent() override { return tk::event() == tk::kEventAccepted && tk::field() == 3 ? 3 : 0; }
  } p(&log);
  start(&p);
  tk::WindowId w = user.waitForWindow("W$FORM");
  ASSERT_TRUE(user.settle());
  ASSERT_TRUE(user.type(w, 3, "x"));
  EXPECT_EQ(finish(), ResponseCancelled);
  std::vector<tk::WindowId> open = user.windows();
  EXPECT_EQ(std::count(open.begin(), open.end(), w), 0);
  EXPECT_EQ(log.count("list.tearDown"), 1u);
}

TEST(WindowProcedureLife, ASetUpThatFailsSkipsTheLoopButTearsDown) {
  struct Failing : WindowProcedure {
    int setUp() override {
      int s = WindowProcedure::setUp();
      // The base has already built BROWSES, so tearDown does its full work, sets DEAD and returns
      // 0.
      return s != 0 ? s : 5;
    }
  } p;
  EXPECT_EQ(p.run(), ResponseCancelled);
  EXPECT_EQ(p.DEAD, 1);
  EXPECT_EQ(p.tearDown(), 5);  // a second tear-down changes nothing
}

TEST(WindowProcedureLife, SetUpSetsTheDefaults) {
  WindowProcedure p;
  p.REQUEST = RequestSelect;
  // A value set before setUp is lost: the base writes 2 over this 9.
  p.INSERTACTION = 9;
  Log log;
  RecordingList list(&log, "l");
  // Plays the release of a right click left over from starting the procedure; setUp replaces it
  // with 0.
  tk::setKeyCode(tk::kMouseRightUp);
  ASSERT_EQ(p.setUp(), 0);
  EXPECT_EQ(p.ORIGINALREQUEST, RequestSelect);
  EXPECT_EQ(p.INSERTACTION, 2);
  EXPECT_EQ(p.CANCELACTION, 3);
  EXPECT_EQ(tk::keyCode(), 0);
  p.addList(list);
  // REQUEST is RequestSelect, so addList switches the list to selecting as it is added.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"l.setSelecting(1)"});
  EXPECT_EQ(p.tearDown(), 0);
  EXPECT_EQ(p.tearDown(), 5);
  EXPECT_EQ(log.count("l.tearDown"), 1u);
}

TEST(ToolbarRouterTest, WithoutTargetsDoesNothing) {
  ToolbarRouter router;
  router.setUp();
  WindowProcedure p;
  int32_t nav = 7;
  router.forwardEvent(nav, p);
  router.selectTarget(0);
  router.selectTarget(3);
  router.showTargetButtons();
  EXPECT_EQ(router.currentTarget(), nullptr);
  EXPECT_EQ(nav, 7);
}

TEST(ToolbarRouterTest, SelectsTargets) {
  struct Target : ToolbarTarget {
    Target(Log* l, std::string n, bool o) : log(l), name(std::move(n)), offers(o) {}
    void showButtons() override { log->add(name + ".show"); }
    void activate() override { log->add(name + ".activate"); }
    bool offersToolbar() override { return offers; }
    void handleToolbarEvent(int32_t& nav, WindowProcedure&) override { log->add(name + ".event" + std::to_string(nav)); }
    Log* log;
    std::string name;
    bool offers;
  };
  Log log;
  // a and b offer a toolbar and c does not, so the scan for id 0 ends on b although c was added
  // last.
  Target a(&log, "a", true), b(&log, "b", true), c(&log, "c", false);
  ToolbarRouter router;
  router.setUp();
  router.addTarget(1, a);
  router.addTarget(2, b);
  router.addTarget(3, c);
  router.selectTarget(0);  // the last that offers one, not activated
  EXPECT_EQ(router.currentTarget(), &b);
  router.selectTarget(9);  // unknown: nothing changes
  EXPECT_EQ(router.currentTarget(), &b);
  router.selectTarget(1);
  EXPECT_EQ(router.currentTarget(), &a);
  WindowProcedure p;
  int32_t nav = 4;
  router.forwardEvent(nav, p);
  router.showTargetButtons();
  // b is missing since choosing it by id 0 did not activate it; a.event4 carries the value of nav.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"a.activate", "a.event4", "a.show"}));
}

}  // namespace
}  // namespace qv::framework
