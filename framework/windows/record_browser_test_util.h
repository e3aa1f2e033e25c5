/*
 * Holds one phone list window together with all it needs, so that a test can drive it in a line or
 * two. The constructor creates the file and registers the window's module, start() opens the list,
 * and the input helpers each pass one action to the headless view and then settle the list, so
 * checks can follow at once. A list still open is closed by the destructor, which then tears the
 * handlers down in reverse order.
 */
#pragma once
// The scripted list window of the browser's tests: a phone book of numbered people shown
// in a list of ten rows on the headless back end, and the user's input on it.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/windows/phone_list_test_util.h"
#include "store/scratch_dir_test_util.h"
#include "toolkit/headless/headless_view.h"

namespace qv::framework::testing {

// Two digits keep text order equal to number order up to 99.
inline std::string person(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "Osoba %02d", n);
  return text;
}

// Both ends are included: people(11, 20) gives ten names.
inline std::vector<std::string> people(int from, int to) {
  std::vector<std::string> out;
  for (int n = from; n <= to; ++n) out.push_back(person(n));
  return out;
}

// One list window over a phone book of `count` records, shown with ten rows.
class Harness {
 public:
  // A caller may pass its own handler; otherwise a plain one is made. Record 1 gets the phone 22
  // 555 1001.
  explicit Harness(int count, int rows = 10, std::unique_ptr<FileHandler> handler = nullptr)
      : ownFiles(handler ? std::move(handler) : std::make_unique<FileHandler>()), files(*ownFiles) {
    book = std::make_unique<PhoneBook>(dir.file("TEST"));
    EXPECT_EQ(book->declared, 0);
    std::vector<std::pair<std::string, std::string>> records;
    for (int n = 1; n <= count; ++n) records.emplace_back(person(n), "22 555 " + std::to_string(1000 + n));
    EXPECT_EQ(book->create(records), 0);
    reporter.initialize();
    files.setUp(book->file, reporter);
    files.declareKey(book->keys[0], "T:KEYNAME");
    relations.setUp(files, true);
    testing::registerListModule("test$BROWSE", rows);
    list = std::make_unique<PhoneList>(*book, files, relations, "test$BROWSE");
  }
  ~Harness() {
    if (open) close();
    relations.tearDown();
    files.tearDown();
    reporter.shutdown();
  }
  void start(uint8_t request = 0) {
    list->REQUEST = request;
    ASSERT_EQ(list->setUp(), 0);
    // Set only once setUp() has succeeded, so the destructor does not close a window that never
    // opened.
    open = true;
    settle(*list);
  }
  void close() {
    tk::closeWindow(list->window);
    (void)list->tearDown();
    open = false;
  }
  void key(int code, int character = 0) {
    view.pressKey(list->window, PhoneList::kList, code, character);
    settle(*list);
  }
  void drag(int percent) {
    view.dragThumb(list->window, PhoneList::kList, percent);
    settle(*list);
  }
  void click(int control) {
    view.click(list->window, control);
    settle(*list);
  }
  void choose(int row, int code = tk::kMouseLeft) {
    view.chooseRow(list->window, PhoneList::kList, row, code);
    settle(*list);
  }
  RecordBrowser& browser() { return list->browser; }
  std::vector<std::string> names() { return list->names(); }
  int selected() {
    tk::ControlState c;
    EXPECT_TRUE(view.control(list->window, PhoneList::kList, &c));
    return c.selected;
  }
  int thumb() { return tk::getPropertyInt(PhoneList::kList, tk::kPropVScrollPos); }

  store::testing::ScratchDir dir;
  tk::headless::HeadlessView view;
  ErrorReporter reporter;
  std::unique_ptr<PhoneBook> book;
  // Must stay declared before files: members are initialized in this order, and files refers to
  // the object held here.
  std::unique_ptr<FileHandler> ownFiles;
  FileHandler& files;
  RelationHandler relations;
  std::unique_ptr<PhoneList> list;
  bool open = false;
};

}  // namespace qv::framework::testing
