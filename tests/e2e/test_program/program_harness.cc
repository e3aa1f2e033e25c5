/*
 * Drives one whole run of the program from the test thread. The constructor moves the process into
 * a scratch directory and sets up the runtime, start() runs Main on its own thread, run() feeds
 * steps to perform() until one fails, and finish() or the destructor brings Main to its end.
 * perform() turns a caption into a window, acts or reads through the user driver, and hands back a
 * reason that run() reports as a test failure. The working directory and QV_CONFIG_DIR belong to
 * the whole process, so harnesses must live one after another.
 */
#include "tests/e2e/test_program/program_harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <chrono>
#include <sstream>
#include <thread>

#include "apps/dictionary/dictionary.h"
#include "apps/test/main_frame.h"
#include "apps/test/program.h"
#include "platform/env.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/runtime_lock.h"
#include "runtime/values/environment_file.h"
#include "store/file_statements.h"
#include "toolkit/toolkit.h"

namespace qv::testapp::e2e {
namespace {

// Must stay equal to kMenuEnd in session_cases.h, with which sessions close the frame themselves.
constexpr int kMenuEnd = -3;  // "&Koniec"

// The kind is printed as its position in Do counted from 0, so "step 3" here means Do::Focus.
std::string describe(const Step& s) {
  std::ostringstream out;
  out << "step " << static_cast<int>(s.what) << " window \"" << s.window << "\" control " << s.control << " text \""
      << s.text << "\" number " << s.number;
  return out.str();
}

// A short wait while a condition the program will make true is polled: a procedure's
// window opens on a thread the toolkit does not know of before it starts. On the desktop
// the test thread is the one runApplication gave the runtime lock to; it gives the lock
// up while it waits, as a procedure thread does, or the program could not go on.
void pause() {
  // Lives to the end of the function, so the sleep passes without the lock and the caller has it
  // again when it looks at the windows.
  platform::RuntimeLockYield yield;
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

// The brackets keep rows apart in a failure text: {"a|1", "b|"} gives "[a|1][b|]", and an empty
// list gives nothing.
std::string joined(const std::vector<std::string>& rows) {
  std::string out;
  for (const std::string& r : rows) out += "[" + r + "]";
  return out;
}

}  // namespace

std::string joinCells(const std::vector<std::string>& cells) {
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) {
    std::string cell = cells[i];
    // For an empty or all-blank cell the search gives npos, and npos + 1 wraps to 0, so the whole
    // cell is erased.
    cell.erase(cell.find_last_not_of(' ') + 1);
    // The bar depends on the position and not on the content, so {"", "1"} gives "|1".
    if (i > 0) out += "|";
    out += cell;
  }
  return out;
}

ProgramHarness::ProgramHarness(tk::UserDriver& driver) : user(driver) {
  char cwd[4096];
  // When the path does not fit, previous_ stays empty and the destructor leaves the directory as
  // it is.
  if (::getcwd(cwd, sizeof cwd) != nullptr) previous_ = cwd;
  // The data files are opened by relative names, so this must come before Main starts. A
  // constructor cannot use gtest's ASSERT macros; a failed set-up step is recorded and the rest
  // still runs.
  EXPECT_EQ(::chdir(dir_.path().c_str()), 0);
  ::setenv("QV_CONFIG_DIR", dir_.path().c_str(), 1);
  EXPECT_EQ(initializeRuntime(), 0);
  // The program's own environment file (beside the real binary it is found by name).
  EXPECT_EQ(loadEnvironment(QV_SHIPPED_ENV_FILE), 0);
  // Without a printer reports go into a PDF file; this session's goes into its directory.
  store::testing::writeWhole(dir_.file("test.INI"), "[_Wydruk_]\nPlikPDF=" + dir_.file("wydruk.pdf") + "\n");
}

ProgramHarness::~ProgramHarness() {
  // A session that never started or has already ended skips this. Several rounds are made because
  // closing a window can bring up another question, as a changed form does.
  if (started_ && !ended_) {
    for (int i = 0; i < 5 && !ended_; ++i) {
      // Whatever the session left open is cancelled, then the frame is closed.
      tk::ShownBox box;
      if (user.waitForMessage(&box, 50)) (void)user.answerMessage(box.buttons.empty() ? "" : box.buttons.back());
      for (tk::WindowId w : user.windows()) (void)user.closeBox(w);
      user.settle(2000);
    }
  }
  if (mainThread_) {
    // Main may need the runtime lock to end, which the desktop's test thread holds.
    platform::RuntimeLockYield yield;
    // The join has no time limit: the destructor goes on only once Main's thread is gone.
    mainThread_->join();
  }
  tk::joinThreads();
  ::unsetenv("QV_CONFIG_DIR");
  // The process leaves the scratch directory before dir_ is destroyed, since members go after this
  // body.
  if (!previous_.empty()) {
    EXPECT_EQ(::chdir(previous_.c_str()), 0);
  }
}

bool ProgramHarness::start() {
  // Set before the thread exists, so the destructor also closes a program whose frame did not open
  // in time.
  started_ = true;
  // Main's thread stands for the process's first thread: it is not one of the procedure
  // threads that Main itself waits for at its end.
  const platform::OsError error = platform::Thread::start(
      [this] {
        platform::RuntimeLockHold hold;
        // Written before the atomic ended_, so a thread that has seen ended_ true reads the final
        // exit code.
        exitCode_ = runBody(runMain);
        ended_ = true;
      },
      kProcedureStack, &mainThread_);
  if (error != 0) return false;
  // The frame is awaited by this identifier here; the other methods find it by its caption
  // "Aplikacja".
  return user.waitForWindow("P1$APPFRAME") != 0 && user.settle();
}

bool ProgramHarness::finish() {
  const tk::WindowId frame = window("Aplikacja");
  // A missing frame or a refused menu choice gives false without recording a failure, so callers
  // must check the result.
  if (frame == 0 || !user.chooseMenuItem(frame, kMenuEnd)) return false;
  user.settle();
  if (waitForMainToReturn()) return true;
  std::string seen;
  for (tk::WindowId w : user.windows()) {
    tk::WindowState s;
    if (user.readWindow(w, &s)) seen += " \"" + s.caption + "\"";
  }
  tk::ShownBox box;
  if (user.waitForMessage(&box, 0)) {
    for (const std::string& line : box.lines) seen += " message: " + line;
  }
  ADD_FAILURE() << "the frame stayed open after \"&Koniec\"; on show:" << seen;
  return false;
}

bool ProgramHarness::waitForMainToReturn() {
  // 400 rounds of 25 ms give Main about 10 seconds. ended_ is read once more afterwards, so an end
  // during the last pause counts.
  for (int i = 0; i < 400 && !ended_; ++i) pause();
  return ended_;
}

std::vector<tk::WindowId> ProgramHarness::windowsCaptioned(const std::string& caption) {
  std::vector<tk::WindowId> found;
  for (tk::WindowId w : user.windows()) {
    tk::WindowState s;
    // The caption must match whole, and a window that can no longer be read is left out.
    if (user.readWindow(w, &s) && s.caption == caption) found.push_back(w);
  }
  return found;
}

tk::WindowId ProgramHarness::window(const std::string& caption) {
  const std::vector<tk::WindowId> found = windowsCaptioned(caption.empty() ? "Aplikacja" : caption);
  // When several windows share a caption, the one opened last is taken.
  return found.empty() ? 0 : found.back();
}

bool ProgramHarness::screenshot(const std::string& name) {
  const tk::WindowId frame = window("Aplikacja");
  if (frame == 0) return false;
  // The fallback uses the directory from before the harness, because the current one is the
  // scratch directory.
  const std::string dir = platform::environmentVariable("QV_TEST_OUTPUT").value_or(previous_ + "/test-output");
  platform::ignoreOsError(platform::Env::current().makeDirectory(dir), "the folder may be there already");
  return user.screenshot(frame, dir + "/" + name);
}

std::vector<std::string> ProgramHarness::tableRows(const std::string& table) {
  store::FileDeclaration& file = table == "PLI" ? dictionary::PLI : dictionary::TEST;
  store::KeyDeclaration& key = table == "PLI" ? dictionary::PLI_KEYNAZWY : dictionary::TEST_KEYNAME;
  std::vector<std::string> rows;
  // The error is returned as a row, so a comparison fails with its text and cannot pass for an
  // empty table.
  if (store::shareFile(file) != 0) return {"<cannot open " + table + ">"};
  if (store::setKey(key) == 0) {
    while (store::nextRecord(file) == 0) {
      if (&file == &dictionary::PLI) {
        rows.push_back(tk::ansiToUtf8(dictionary::pliNazwy()));
      } else {
        rows.push_back(tk::ansiToUtf8(dictionary::testName()) + "|" + tk::ansiToUtf8(dictionary::testPhone()));
      }
    }
  }
  (void)store::closeFile(file);
  return rows;
}

// ADD_FAILURE does not end the session: after a failed step run() returns and the session's next
// statement still executes. Code that depends on the steps has to check for itself.
void ProgramHarness::run(const std::vector<Step>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    std::string failure;
    if (!perform(steps[i], &failure)) {
      std::string seen;
      for (tk::WindowId w : user.windows()) {
        tk::WindowState s;
        if (user.readWindow(w, &s)) seen += " \"" + s.caption + "\"";
      }
      for (const std::string& m : watched.messages()) seen += " message: " + m;
      ADD_FAILURE() << "step " << i + 1 << " (" << describe(steps[i]) << "): " << failure << "; on show:" << seen;
      return;
    }
  }
}

bool ProgramHarness::perform(const Step& s, std::string* failure) {
  // Polls up to about 10 seconds for the window, so a step may name a window that the step before
  // it is still opening.
  auto target = [&]() -> tk::WindowId {
    tk::WindowId w = window(s.window);
    for (int i = 0; i < 400 && w == 0; ++i) {
      pause();
      w = window(s.window);
    }
    if (w == 0) *failure = "no window \"" + s.window + "\"";
    return w;
  };
  // Takes the result of an action already done and waits until the program has settled, so the
  // next step sees its effect. A reason set earlier is kept when the action failed.
  auto acted = [&](bool ok) {
    if (!ok) {
      if (failure->empty()) *failure = "the action could not be done";
      return false;
    }
    if (!user.settle()) {
      *failure = "the program is still busy";
      return false;
    }
    return true;
  };
  switch (s.what) {
    case Do::Menu: {
      const tk::WindowId w = target();
      return w != 0 && acted(user.chooseMenuItem(w, s.control));
    }
    case Do::Click: {
      const tk::WindowId w = target();
      return w != 0 && acted(user.click(w, s.control));
    }
    case Do::Key: {
      const tk::WindowId w = target();
      return w != 0 && acted(user.pressKey(w, s.control, s.number));
    }
    case Do::Focus: {
      const tk::WindowId w = target();
      return w != 0 && acted(user.focus(w, s.control));
    }
    case Do::Letter: {
      const tk::WindowId w = target();
      if (w == 0 || s.text.empty()) return false;
      // The letter's key, with Shift for a capital, as a keyboard types it.
      const char c = s.text[0];
      const bool capital = c >= 'A' && c <= 'Z';
      // 'm' becomes 109 - 97 + 65 = 77, the code of 'M', without Shift; 'B' keeps its code and
      // gets Shift. Only the first byte of the text is used, so the letter must be ASCII.
      const int code = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
      return acted(user.pressKey(w, s.control, code + (capital ? tk::kKeyShift : 0)));
    }
    case Do::Type: {
      const tk::WindowId w = target();
      return w != 0 && acted(user.type(w, s.control, s.text));
    }
    case Do::Edit: {
      const tk::WindowId w = target();
      return w != 0 && acted(user.edit(w, s.control, s.text));
    }
    case Do::Row:
    case Do::DoubleClick: {
      const tk::WindowId w = target();
      return w != 0 &&
             acted(user.chooseRow(w, s.control, s.number, s.what == Do::Row ? tk::kMouseLeft : tk::kMouseLeft2));
    }
    case Do::Answer: {
      tk::ShownBox box;
      if (!user.waitForMessage(&box)) {
        *failure = "no message box to answer";
        return false;
      }
      const bool answered = user.answerMessage(s.text);
      // Counted before acted() lets the program settle, so a box that comes up while it settles is
      // new to SeeNoMessage.
      messagesSeen_ = watched.messages().size();
      if (!answered) {
        *failure = "the box has the buttons";
        for (const std::string& b : box.buttons) *failure += " \"" + b + "\"";
      }
      return acted(answered);
    }
    case Do::Popup: {
      const tk::WindowId w = target();
      // Not passed through acted(): the popup has to be read while it is open, and the settling
      // follows the choice.
      if (w == 0 || !user.chooseRow(w, s.control, s.number, tk::kMouseRight)) return false;
      std::vector<tk::PopupItem> items;
      if (!user.waitForPopup(&items)) {
        *failure = "no popup menu";
        return false;
      }
      // The entry may stand in a submenu, which the user opens on the way ("Widok").
      std::string offered;
      int chosen = 0;
      // A std::function, because the lambda calls itself for submenus.
      std::function<void(const std::vector<tk::PopupItem>&, const std::string&)> look =
          [&](const std::vector<tk::PopupItem>& level, const std::string& path) {
            for (const tk::PopupItem& item : level) {
              offered += " \"" + path + item.text + "\"";
              // The first match in depth-first order wins, by the entry's own text: "Wy&czyść"
              // under "Widok" is listed as "Widok > Wy&czyść" but matched as "Wy&czyść". 0 means
              // nothing chosen, so entries numbered 0 are passed over.
              if (chosen == 0 && item.number != 0 && item.text == s.text) chosen = item.number;
              look(item.children, path + item.text + " > ");
            }
          };
      look(items, "");
      if (chosen != 0) return acted(user.choosePopupItem(chosen));
      (void)user.choosePopupItem(0);
      *failure = "the popup offers" + offered;
      return false;
    }
    case Do::CloseBox: {
      const tk::WindowId w = target();
      return w != 0 && acted(user.closeBox(w));
    }
    case Do::Resize: {
      const tk::WindowId w = target();
      // The width comes from `number` and the height from `control`.
      return w != 0 && acted(user.resize(w, s.number, s.control));
    }
    case Do::SeeWindow: {
      // A procedure started from the menu opens its window on a thread of its own.
      auto enough = [&](size_t n) { return s.number != 0 ? n == static_cast<size_t>(s.number) : n > 0; };
      for (int i = 0; i < 400 && !enough(windowsCaptioned(s.window).size()); ++i) pause();
      const size_t n = windowsCaptioned(s.window).size();
      // Seen once the procedure has done what it does as the window opens (its place and
      // size restored, its first page shown), as a person sees it once it is drawn.
      if (s.number != 0 ? n == static_cast<size_t>(s.number) : n > 0) return user.settle();
      *failure = "windows with that caption: " + std::to_string(n);
      return false;
    }
    case Do::SeeNoWindow:
      // Waits for an open window to go; when none is open the step passes at once.
      for (int i = 0; i < 400 && !windowsCaptioned(s.window).empty(); ++i) pause();
      if (windowsCaptioned(s.window).empty()) return true;
      *failure = "the window is open";
      return false;
    case Do::SeeRows:
    case Do::SeeSelected:
    case Do::SeeText: {
      const tk::WindowId w = target();
      tk::ControlState c;
      if (w == 0 || !user.read(w, s.control, &c)) {
        if (failure->empty()) *failure = "no control " + std::to_string(s.control);
        return false;
      }
      if (s.what == Do::SeeText) {
        std::string text = c.text;
        // Trailing blanks are dropped from the shown text only, so the expected text must have
        // none.
        text.erase(text.find_last_not_of(' ') + 1);
        if (text == s.text) return true;
        *failure = "it shows \"" + text + "\"";
        return false;
      }
      std::vector<std::string> shown;
      for (const std::vector<std::string>& cells : c.rows) shown.push_back(joinCells(cells));
      if (s.what == Do::SeeRows) {
        if (shown == s.rows) return true;
        *failure = "rows " + joined(shown) + ", expected " + joined(s.rows);
        return false;
      }
      const int at = c.selected - c.firstRow;
      const std::string selected = at >= 0 && at < static_cast<int>(shown.size()) ? shown[at] : "<none>";
      if (selected == s.text) return true;
      *failure = "the selected row is \"" + selected + "\" (row " + std::to_string(c.selected) + ")";
      return false;
    }
    case Do::SeeMessage: {
      tk::ShownBox box;
      // The box is only read and stays open for a later Answer step.
      if (!user.waitForMessage(&box)) {
        *failure = "no message box";
        return false;
      }
      std::string text;
      for (const std::string& line : box.lines) text += (text.empty() ? "" : " ") + line;
      if (text == s.text) return true;
      *failure = "the message says \"" + text + "\"";
      return false;
    }
    case Do::SeeNoMessage: {
      const std::vector<std::string> shown = watched.messages();
      // Compares counts, so a box that has already gone is noticed too.
      if (shown.size() == messagesSeen_) return true;
      *failure = "a message was shown: " + shown.back();
      return false;
    }
    case Do::OnDisk: {
      // For this step `window` holds a table name, not a caption.
      const std::vector<std::string> rows = tableRows(s.window);
      if (rows == s.rows) return true;
      *failure = "on disk " + joined(rows) + ", expected " + joined(s.rows);
      return false;
    }
  }
  // Each case returns, so only a value outside Do comes here.
  return false;
}

}  // namespace qv::testapp::e2e
