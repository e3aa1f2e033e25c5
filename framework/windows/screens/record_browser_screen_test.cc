// The record browser as a person sees it, drawn by Qt (offscreen in the test run): a list
// over a million records after a locator jump, and a cell being edited in place. The
// pictures go to the test output folder; look at them after a change to the list.
#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "framework/windows/inline_editor.h"
#include "framework/windows/phone_list_test_util.h"
#include "platform/env.h"
#include "platform/process.h"
#include "platform/runtime_lock.h"
#include "store/scratch_dir_test_util.h"
#include "store/transactions.h"
#include "toolkit/qt/qt_test_view.h"
#include "toolkit/qt/qt_view.h"

namespace qv::framework {
namespace {

using testing::PhoneBook;
using testing::PhoneList;

std::string outputDir() {
  std::string dir = platform::environmentVariable("QV_TEST_OUTPUT").value_or("test-output");
  platform::ignoreOsError(platform::Env::current().makeDirectory(dir), "the folder may be there already");
  return dir;
}

// Waits for the list's thread, giving up the runtime lock meanwhile (the test body runs
// as the program's main procedure, which holds it).
bool await(const std::function<bool()>& ready) {
  platform::RuntimeLockYield yield;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Polish names in the ANSI code page, a million different ones.
std::string nameOf(int64_t i) {
  static const char* const surnames[] = {
      "Nowak", "Kowalski", "Wi\x9Cniewski", "W\xF3jcik", "Kowalczyk", "Kami\xF1ski", "Lewandowski", "Zieli\xF1ski",
      "Szyma\xF1ski", "Wo\x9Fniak", "D\xB9" "browski", "Koz\xB3owski", "Jankowski", "Mazur", "Kwiatkowski",
      "Krawczyk", "Piotrowski", "Grabowski", "Paw\xB3owski", "Michalski", "Kr\xF3l", "Wieczorek", "Jab\xB3o\xF1ski",
      "Wr\xF3" "bel", "Adamczyk", "Dudek", "Zaj\xB9" "c", "Wilk", "Pawlak", "Sikora", "Baran", "Szewczyk"};
  static const char* const names[] = {"Jan", "Anna", "Piotr", "Ma\xB3gorzata", "Krzysztof", "Katarzyna", "Andrzej",
                                      "Agnieszka", "Tomasz", "Ewa", "Pawe\xB3", "Barbara", "\xA3ukasz", "Zofia"};
  const size_t s = sizeof surnames / sizeof *surnames, n = sizeof names / sizeof *names;
  return std::string(surnames[i % s]) + " " + names[(i / s) % n] + " " + std::to_string(i / (s * n) + 1);
}

// A list window on a procedure thread that tells the test what it shows.
class ShownList : public PhoneList {
 public:
  using PhoneList::PhoneList;
  int dispatchEvent() override {
    const int status = PhoneList::dispatchEvent();
    std::lock_guard<std::mutex> lock(mutex);
    if (browser.rows() > 0 && queue->get(browser.CURRENTCHOICE) == QueueOk)
      selected = PhoneBook::trimmed(row.name, testing::kNameSize);
    return status;
  }
  std::mutex mutex;
  std::string selected;
};

class ShownEditor : public InlineEditor {
 public:
  int dispatchEvent() override {
    if (LASTCOLUMN != 0) editing = true;
    return InlineEditor::dispatchEvent();
  }
  std::atomic<bool> editing{false};
};

void joinLists() {
  platform::RuntimeLockYield yield;
  tk::joinThreads();
}

void postTo(tk::WindowId w, int kind, int control, int key = -1, int character = 0) {
  tk::Input in;
  in.kind = kind;
  in.window = w;
  in.control = control;
  in.keyCode = key;
  in.keyChar = character;
  tk::postInput(in);
}

TEST(RecordBrowserScreenTest, AMillionRowsAfterALocatorJumpAndACellInEdit) {
  // QV_SCREEN_ROWS makes a smaller file for a quick look.
  const int64_t rows = std::getenv("QV_SCREEN_ROWS") ? std::atoll(std::getenv("QV_SCREEN_ROWS")) : 1000000;
  store::testing::ScratchDir dir;
  PhoneBook book(dir.file("TEST"));
  {
    store::FileDeclaration& f = book.mine();
    ASSERT_EQ(store::createFile(f), 0);
    ASSERT_EQ(store::openFile(f), 0);
    // Loaded in transactions of 100 000 rows: a streamed load commits every few dozen
    // pages, which made this test take over a minute.
    store::FileDeclaration* files[] = {&f};
    for (int64_t i = 0; i < rows; ++i) {
      if (i % 100000 == 0) {
        ASSERT_EQ(store::logout(0, files), 0);
      }
      book.set(nameOf(i), "+48 60" + std::to_string(1000000 + i * 7 % 9000000));
      ASSERT_EQ(store::addRecord(f), 0);
      if (i % 100000 == 99999 || i + 1 == rows) {
        ASSERT_EQ(store::commit(), 0);
      }
    }
    ASSERT_EQ(store::closeFile(f), 0);
  }
  tk::qt::QtView& view = tk::qt::qtView();
  ErrorReporter reporter;
  reporter.initialize();
  FileHandler files;
  files.setUp(book.file, reporter);
  files.declareKey(book.keys[0], "T:KEYNAME");
  RelationHandler relations;
  relations.setUp(files, true);
  testing::registerListModule("test$SHOWN", 14);
  const std::string out = outputDir();

  // The list after typing k: the first name with that initial is selected.
  std::atomic<tk::WindowId> window{0};
  ShownList list(book, files, relations, "test$SHOWN");
  list.withScale = true;
  tk::startThread(
      [&] {
        platform::RuntimeLockHold hold;
        const int status = list.setUp();
        if (status == 0) {
          window = list.window;
          list.runEventLoop();
        } else {
          std::fprintf(stderr, "the list did not set up: %d\n", status);
          window = -1;
        }
        (void)list.tearDown();
        store::endThreadFiles();
      },
      50000);
  ASSERT_TRUE(await([&] { return window.load() != 0; }));
  if (window.load() < 0) {
    joinLists();
    FAIL() << "no list window";
  }
  postTo(window.load(), tk::kInputKey, PhoneList::kList, 'K', 'k');
  ASSERT_TRUE(await([&] {
    std::lock_guard<std::mutex> lock(list.mutex);
    return list.selected.rfind("Kami", 0) == 0;
  }));
  view.sync();
  ASSERT_TRUE(view.saveScreenshot(window, out + "/record_browser_million_locator.png"));
  QImage shot(QString::fromStdString(out + "/record_browser_million_locator.png"));
  EXPECT_FALSE(shot.isNull());
  postTo(window.load(), tk::kEventCloseWindow, 0);
  joinLists();

  // A cell of the same list in edit, in a list without a form procedure.
  window = 0;
  ShownList edited(book, files, relations, "test$SHOWN");
  ShownEditor editor;
  edited.withForm = false;
  edited.browser.EIP = &editor;
  tk::startThread(
      [&] {
        platform::RuntimeLockHold hold;
        if (edited.setUp() == 0) {
          window = edited.window;
          edited.runEventLoop();
        }
        (void)edited.tearDown();
        store::endThreadFiles();
      },
      50000);
  ASSERT_TRUE(await([&] { return window.load() != 0; }));
  postTo(window.load(), tk::kEventScrollDown, PhoneList::kList);
  postTo(window.load(), tk::kEventScrollDown, PhoneList::kList);
  postTo(window.load(), tk::kEventAccepted, PhoneList::kChange);
  ASSERT_TRUE(await([&] { return editor.editing.load(); }));
  tk::Input text;
  text.kind = tk::kInputText;
  text.window = window;
  text.control = 7;
  text.hasText = true;
  text.text = "Nowak Zofia (zmiana)";
  tk::postInput(text);
  view.sync();
  ASSERT_TRUE(view.saveScreenshot(window, out + "/record_browser_cell_in_edit.png"));
  postTo(window.load(), tk::kInputKey, 7, tk::kKeyEscape);
  postTo(window.load(), tk::kEventCloseWindow, 0);
  joinLists();
  relations.tearDown();
  files.tearDown();
  reporter.shutdown();
}

}  // namespace
}  // namespace qv::framework

// The GUI on the process's main thread, the test on thread 1, as in the program.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return qv::tk::qt::QtView::runApplication([] { return RUN_ALL_TESTS(); });
}
