// Scripted sessions of a person at a small browsing window, written once against the
// UserDriver and run on every back end (toolkit/user_session_test.cc headless,
// toolkit/qt/qt_session_test.cc on the desktop). Included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"
#include "toolkit/user_driver.h"

namespace qv::tk::sessions {

inline constexpr const char* kModule = R"(
window "S$FRAME" { caption "Osoby" size 470 210 frame }
window "S$BROWSE" {
  caption "Przeglądanie osób" size 220 150 mdi
  list 1 at 4 4 170 84 format "90L(2)|M~Nazwisko~L(2)@s30@70L(2)|M~Telefon~L(2)@s20@" vscroll
  prompt 2 at 4 94 text "&Nazwisko:"
  entry 3 at 50 94 100 10
  check 4 at 4 108 text "&Tylko aktywne"
  button 5 at 4 126 45 14 text "&Dopisz"
  button 6 at 54 126 45 14 text "&Usuń"
  button 7 at 104 126 45 14 text "&Zamknij"
}
)";

// The program: a page of the rows on show over a list of people, moved by the scroll
// events the way a record browser moves its page.
class People : public ListSource {
 public:
  explicit People(int count) {
    for (int i = 1; i <= count; ++i) names.push_back("Osoba " + std::to_string(i));
  }
  std::vector<std::string> names;
  int top = 0;   // index of the first row on show
  int page = 1;  // rows on show
  int rowCount() override { return std::min<int>(page, static_cast<int>(names.size()) - top); }
  void formatRow(int row, std::vector<std::string>* cells) override {
    cells->push_back(names[top + row - 1]);
    cells->push_back("22 555 " + std::to_string(top + row));
  }
  int last() const { return std::max<int>(0, static_cast<int>(names.size()) - page); }
  void moveTo(int t) { top = std::clamp(t, 0, last()); }
  int thumb() const { return last() ? (top * 100 + last() / 2) / last() : 0; }
};

class Text : public UseBinding {
 public:
  std::string value;
  std::string format() override { return value; }
  bool deformat(std::string_view t) override {
    value = std::string(t);
    return true;
  }
};

// Runs the program's window until it closes.
// `x`: where the window stands across its frame (dialog units; -1: where it opens).
inline void browseProgram(int rows, int x = -1) {
  if (openStructure("test$SESSION", "S$BROWSE") != kOk) return;
  if (x >= 0) setPosition(0, x, 2);
  People people(rows);
  Text name, onlyActive;
  people.page = getPropertyInt(1, kPropItems);
  bindList(1, &people);
  bindUse(3, &name);
  bindUse(4, &onlyActive);
  setPropertyInt(1, kPropColumnColor, 0x006000, 2);  // the phone numbers in dark green
  select(1, 1);
  display();
  auto show = [&] {
    setPropertyInt(1, kPropVScrollPos, people.thumb());
    display(1);
  };
  EventLoop loop;
  for (int e; (e = loop.next()) != 0;) {
    if (field() == 1) {
      switch (e) {
        case kEventScrollDown: people.moveTo(people.top + 1); show(); break;
        case kEventScrollUp: people.moveTo(people.top - 1); show(); break;
        case kEventPageDown: people.moveTo(people.top + people.page); show(); break;
        case kEventPageUp: people.moveTo(people.top - people.page); show(); break;
        case kEventScrollTop: people.moveTo(0); show(); break;
        case kEventScrollBottom: people.moveTo(people.last()); show(); break;
        case kEventScrollDrag:
          people.moveTo(getPropertyInt(1, kPropVScrollPos) * people.last() / 100);
          show();
          break;
        default: break;
      }
    }
    if (e != kEventAccepted) continue;
    int chosen = people.top + choice(1) - 1;  // index of the selected person
    switch (field()) {
      case 5:
        if (!name.value.empty()) {
          people.names.push_back(name.value);
          people.moveTo(people.last());
          select(1, people.rowCount());
          show();
        }
        break;
      case 6:
        if (chosen >= 0 && chosen < static_cast<int>(people.names.size()) &&
            message(utf8ToAnsi("Usunąć " + people.names[chosen] + "?"), utf8ToAnsi("Usuwanie"), kIconQuestion,
                    kButtonYes | kButtonNo, kButtonNo) == kButtonYes) {
          people.names.erase(people.names.begin() + chosen);
          people.moveTo(people.top);
          show();
        }
        break;
      case 7:
        post(kEventCloseWindow);
        break;
      default:
        break;
    }
  }
}

// The first cell of every row on show.
inline std::vector<std::string> namesOnShow(UserDriver& user, WindowId w) {
  ControlState list;
  std::vector<std::string> names;
  if (!user.read(w, 1, &list)) return names;
  for (const auto& row : list.rows) names.push_back(row.empty() ? std::string() : row[0]);
  return names;
}

// Starts the program on its own thread and waits for its window.
inline WindowId startBrowsing(UserDriver& user, int rows) {
  registerModule("test$SESSION", kModule);
  startThread([rows] { browseProgram(rows); }, 0);
  WindowId w = user.waitForWindow("S$BROWSE");
  EXPECT_NE(w, 0);
  EXPECT_TRUE(user.settle());
  return w;
}

inline void closeBrowsing(UserDriver& user, WindowId w) {
  EXPECT_TRUE(user.click(w, 7));
  joinThreads();
}

inline void scrollsThroughBarWheelAndThumb(UserDriver& user) {
  WindowId w = startBrowsing(user, 1000);
  ASSERT_NE(w, 0);
  std::vector<std::string> first = namesOnShow(user, w);
  ASSERT_GE(first.size(), 5u);
  EXPECT_EQ(first[0], "Osoba 1");
  int page = static_cast<int>(first.size());
  auto topNow = [&] {
    std::vector<std::string> shown = namesOnShow(user, w);
    return shown.empty() ? 0 : std::stoi(shown[0].substr(6));
  };
  struct Case {
    const char* name;
    Scroll how;
    int moves;  // rows the first row on show moves (page: rows on show)
  } cases[] = {
      {"arrow down", Scroll::kLineDown, 1},  {"arrow down again", Scroll::kLineDown, 1},
      {"arrow up", Scroll::kLineUp, -1},     {"page down", Scroll::kPageDown, page},
      {"page up", Scroll::kPageUp, -page},   {"wheel down", Scroll::kWheelDown, 1},
      {"wheel up", Scroll::kWheelUp, -1},
  };
  int top = topNow();
  for (const Case& c : cases) {
    ASSERT_TRUE(user.scroll(w, 1, c.how)) << c.name;
    ASSERT_TRUE(user.settle()) << c.name;
    top += c.moves;
    EXPECT_EQ(topNow(), top) << c.name;
    EXPECT_EQ(namesOnShow(user, w).size(), first.size()) << c.name;  // never more rows than the program sent
  }
  ASSERT_TRUE(user.dragThumb(w, 1, 50));
  ASSERT_TRUE(user.settle());
  ControlState list;
  ASSERT_TRUE(user.read(w, 1, &list));
  EXPECT_EQ(list.thumb, 50);
  EXPECT_EQ(topNow(), 1 + 50 * (1000 - page) / 100);
  closeBrowsing(user, w);
}

inline void typesAndPressesButtons(UserDriver& user) {
  WindowId w = startBrowsing(user, 40);
  ASSERT_NE(w, 0);
  ASSERT_TRUE(user.type(w, 3, "Żółkiewska"));
  ASSERT_TRUE(user.click(w, 5));
  ASSERT_TRUE(user.settle());
  std::vector<std::string> shown = namesOnShow(user, w);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "Żółkiewska");
  ControlState list;
  ASSERT_TRUE(user.read(w, 1, &list));
  EXPECT_EQ(list.selected, static_cast<int>(shown.size()));  // the new row is the chosen one
  ControlState check;
  ASSERT_TRUE(user.read(w, 4, &check));
  EXPECT_FALSE(check.checked);
  ASSERT_TRUE(user.click(w, 4));
  ASSERT_TRUE(user.settle());
  ASSERT_TRUE(user.read(w, 4, &check));
  EXPECT_TRUE(check.checked);
  EXPECT_FALSE(user.chooseRow(w, 1, 1000));  // not on show: nothing to click
  closeBrowsing(user, w);
}

inline void answersAMessageBox(UserDriver& user) {
  WindowId w = startBrowsing(user, 40);
  ASSERT_NE(w, 0);
  ASSERT_TRUE(user.chooseRow(w, 1, 2));
  struct Case {
    const char* answer;
    const char* secondAfterwards;
  } cases[] = {{"No", "Osoba 2"}, {"Yes", "Osoba 3"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(user.click(w, 6));
    ShownBox box;
    ASSERT_TRUE(user.waitForMessage(&box)) << c.answer;
    EXPECT_EQ(box.caption, "Usuwanie");
    ASSERT_EQ(box.lines.size(), 1u);
    EXPECT_EQ(box.lines[0], "Usunąć Osoba 2?");
    EXPECT_EQ(box.buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(box.owner, w);
    ASSERT_TRUE(user.answerMessage(c.answer));
    ASSERT_TRUE(user.settle());
    std::vector<std::string> shown = namesOnShow(user, w);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[1], c.secondAfterwards) << c.answer;
  }
  closeBrowsing(user, w);
}

inline void namesEverythingForAScreenReader(UserDriver& user) {
  WindowId w = startBrowsing(user, 40);
  ASSERT_NE(w, 0);
  struct Case {
    int control;
    const char* name;
  } cases[] = {
      {0, "Przeglądanie osób"}, {1, "Nazwisko, Telefon"}, {3, "Nazwisko:"}, {4, "Tylko aktywne"},
      {5, "Dopisz"},           {7, "Zamknij"},
  };
  for (const Case& c : cases) EXPECT_EQ(user.accessibleName(w, c.control), c.name) << c.control;
  closeBrowsing(user, w);
}

// Two threads, each with its window, ask at once; the user answers the older box first,
// by the window it stands over, then the other. Each answer reaches its own thread.
// `screenshot`: where to save the frame while both boxes are on show (a screen only).
inline void answersTheBoxOfTheWindowItStandsOver(UserDriver& user, const std::string& screenshot = "") {
  registerModule("test$SESSION", kModule);
  WindowId frame = 0;
  ASSERT_EQ(openStructure("test$SESSION", "S$FRAME", &frame), kOk);
  startThread([] { browseProgram(40, 2); }, 0);
  WindowId first = user.waitForWindow("S$BROWSE");
  ASSERT_NE(first, 0);
  startThread([] { browseProgram(40, 236); }, 0);
  WindowId second = 0;
  for (int tries = 0; tries < 500 && !second; ++tries) {
    ASSERT_TRUE(user.settle());
    for (WindowId id : user.windows()) {
      WindowState s;
      if (id != first && id != frame && user.readWindow(id, &s) && s.name == "S$BROWSE") second = id;
    }
  }
  ASSERT_NE(second, 0);
  ASSERT_TRUE(user.settle());
  ShownBox box;
  ASSERT_TRUE(user.chooseRow(first, 1, 2));
  ASSERT_TRUE(user.click(first, 6));
  ASSERT_TRUE(user.waitForMessage(&box, 10000, first));
  ASSERT_TRUE(user.chooseRow(second, 1, 3));
  ASSERT_TRUE(user.click(second, 6));
  ASSERT_TRUE(user.waitForMessage(&box, 10000, second));
  EXPECT_EQ(box.lines, (std::vector<std::string>{"Usunąć Osoba 3?"}));
  ASSERT_TRUE(user.waitForMessage(&box, 0));  // the latest on show is the second's
  EXPECT_EQ(box.owner, second);
  ASSERT_TRUE(user.waitForMessage(&box, 0, first));  // the first's is still there beneath it
  EXPECT_EQ(box.owner, first);
  EXPECT_EQ(box.lines, (std::vector<std::string>{"Usunąć Osoba 2?"}));
  if (!screenshot.empty()) {
    EXPECT_TRUE(user.screenshot(frame, screenshot));
  }

  EXPECT_FALSE(user.answerMessage("Maybe", first));  // no such button: nothing pressed
  ASSERT_TRUE(user.answerMessage("Yes", first));
  ASSERT_TRUE(user.settle());
  EXPECT_FALSE(user.waitForMessage(&box, 0, first));
  ASSERT_TRUE(user.waitForMessage(&box, 0));
  EXPECT_EQ(box.owner, second);  // the second still waits for its answer
  std::vector<std::string> shown = namesOnShow(user, first);
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[1], "Osoba 3");  // the first deleted its second row
  shown = namesOnShow(user, second);
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[2], "Osoba 3");  // the second did nothing yet

  ASSERT_TRUE(user.answerMessage("No", second));
  ASSERT_TRUE(user.settle());
  EXPECT_FALSE(user.waitForMessage(&box, 0));
  shown = namesOnShow(user, second);
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[2], "Osoba 3");  // it kept the row
  EXPECT_FALSE(user.answerMessage("No", second));  // nothing left to answer
  EXPECT_TRUE(user.click(first, 7));
  EXPECT_TRUE(user.click(second, 7));
  joinThreads();
  closeWindow(frame);
}

}  // namespace qv::tk::sessions
