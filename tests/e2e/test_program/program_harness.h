// The program `test` run whole, as a person uses it, on whichever back end the test runs
// (the headless one or the Qt desktop): Main runs on a thread of its own in an empty
// directory (data files and "test.INI" there), and the test thread acts as the user
// through the toolkit's user driver of that back end. What the program asked of the
// screen (message boxes, standard actions, printed pages) is watched the same way on both.
//
// Sessions are tables of steps: what the user does (a menu choice, a click, a key, typed
// text, a row chosen, a message box answered) and what the user then sees (a window and
// its caption, the rows of a list, an entry's text, a message) or what is on disk. Windows
// are named by their captions, as a person names them; "" is the frame.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"
#include "store/scratch_dir_test_util.h"
#include "tests/e2e/test_program/watching_view.h"
#include "toolkit/user_driver.h"

namespace qv::testapp::e2e {

enum class Do {
  // The user.
  Menu,         // chooses menu item `control` of the frame
  Click,        // clicks control `control` of window `window`
  Key,          // presses key `number` on control `control` (0: the window)
  Focus,        // moves the focus to control `control`
  Letter,       // types the letter text[0] on control `control`
  Type,         // types `text` into entry `control`, then Enter
  Edit,         // replaces the text of entry `control` with `text`
  Row,          // clicks row `number` of list `control`
  DoubleClick,  // double-clicks row `number` of list `control`
  Answer,       // presses the button labelled `text` of the message box on show
  Popup,        // right-clicks row `number` of list `control` and chooses the entry `text`
  CloseBox,     // closes window `window` with its close box
  Resize,       // resizes window `window` to `number` x `control` dialog units
  // What the user sees.
  SeeWindow,    // a window with caption `window` is open (`number` of them when set)
  SeeNoWindow,  // no window with caption `window` is open
  SeeRows,      // list `control` of `window` shows exactly `rows` ("name|phone")
  SeeSelected,  // list `control` of `window` has the row `text` selected
  SeeText,      // control `control` of `window` shows `text`
  SeeMessage,   // a message box shows `text` (its lines joined by " ")
  SeeNoMessage, // no message box was shown since the last one answered
  // On disk.
  OnDisk,       // table `window` ("TEST", "PLI") holds exactly `rows` in key order
};

struct Step {
  Step(Do what_, std::string window_ = "", int control_ = 0, std::string text_ = "", int number_ = 0,
       std::vector<std::string> rows_ = {})
      : what(what_), window(std::move(window_)), control(control_), text(std::move(text_)), number(number_),
        rows(std::move(rows_)) {}
  Do what;
  std::string window;
  int control = 0;
  std::string text;
  int number = 0;
  std::vector<std::string> rows;
};

class ProgramHarness {
 public:
  // `user` drives the back end whose view is installed now.
  explicit ProgramHarness(tk::UserDriver& user);
  ~ProgramHarness();

  // Starts Main; false when its frame did not open.
  bool start();
  // Runs the steps in order; the first that fails ends the run with a message naming it.
  void run(const std::vector<Step>& steps);
  // Closes the frame through "&Koniec" and waits for Main to return; false when the
  // frame stayed open.
  bool finish();
  bool mainReturned() const { return ended_; }
  // Waits a while for Main to return (after the frame was closed); false when it did not.
  bool waitForMainToReturn();
  int exitCode() const { return exitCode_; }

  // The open windows with this caption, in the order they opened.
  std::vector<tk::WindowId> windowsCaptioned(const std::string& caption);
  tk::WindowId window(const std::string& caption);
  std::string file(const std::string& name) const { return dir_.file(name); }
  // Saves a picture of the frame, with its children, as `name` in the test output folder
  // ($QV_TEST_OUTPUT); false where the back end has no screen.
  bool screenshot(const std::string& name);
  // The rows of a table, read in key order on the test thread ("name|phone").
  std::vector<std::string> tableRows(const std::string& table);

  tk::UserDriver& user;
  WatchingView watched;

 private:
  bool perform(const Step& step, std::string* failure);

  store::testing::ScratchDir dir_;
  std::unique_ptr<platform::Thread> mainThread_;
  std::string previous_;
  std::atomic<bool> ended_{false};
  int exitCode_ = -1;
  size_t messagesSeen_ = 0;
  bool started_ = false;
};

// "name|phone" from a list row's cells, trailing blanks dropped.
std::string joinCells(const std::vector<std::string>& cells);

}  // namespace qv::testapp::e2e
