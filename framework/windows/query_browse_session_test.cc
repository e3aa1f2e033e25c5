// A user narrows a record list with a query, saves it, picks it again from the list's
// popup menu and clears it: the list, its query, the dialog and the popup together on
// the headless back end, over a real data file.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/data/settings_file.h"
#include "framework/windows/popup_menu.h"
#include "framework/windows/query_columns.h"
#include "framework/windows/query_dialog_layout.h"
#include "framework/windows/query_filter.h"
#include "framework/windows/record_browser_test_util.h"
#include "store/file_statements.h"

namespace qv::framework {
namespace {

using namespace query_dialog;
using testing::Harness;
using testing::PhoneList;

constexpr int kQueryButton = 7;

// The list window of the harness with a query button.
void registerListWithQueryButton() {
  static const std::string text = [] {
    std::string t = testing::kListModule;
    t.replace(t.find("ROWS"), 4, std::to_string(testing::listHeightFor(10)));
    t.insert(t.rfind('}'), "  button 7 at 8 150 60 14 text \"&Zapytanie\"\n");
    return t;
  }();
  tk::registerModule("test$BROWSE", text);
}

class QueryBrowseSession : public ::testing::Test {
 protected:
  void SetUp() override {
    // Records beside the harness's own "Osoba" people.
    store::FileDeclaration& file = h.book->mine();
    ASSERT_EQ(store::openFile(file), 0);
    for (const char* name : {"Kowal", "kowalski", "KOWALCZYK", "Makowski", "O'Brien"}) {
      h.book->set(name, "61 000");
      ASSERT_EQ(store::addRecord(file), 0);
    }
    ASSERT_EQ(store::closeFile(file), 0);
    registerListWithQueryButton();
    settings.setUp(h.dir.file("test.INI"));
    query.setUp(&h.reporter, "Browsetest", &settings);
    h.browser().QUERY = &query;
    h.browser().QUERYCONTROL = kQueryButton;
    h.start();
    // A row per column, the name compared without regard to case as its key is.
    ASSERT_EQ(addListColumns(query, PhoneList::kList, {{"T:NAME", true}, {"T:PHONE"}}), 2);
  }
  void TearDown() override {
    if (driver.joinable()) driver.join();
    h.close();
    settings.tearDown();
  }

  static bool await(const std::function<bool()>& ready) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ready()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::yield();
    }
    return true;
  }
  tk::WindowId windowNamed(const char* name) {
    for (tk::WindowId id : h.view.openWindows()) {
      tk::WindowState s;
      if (h.view.window(id, &s) && s.name == name) return id;
    }
    return 0;
  }
  // The person at the dialog, while the list's thread waits in it: `script` gets the
  // dialog's window once it is ready.
  void atTheDialog(std::function<void(tk::WindowId)> script) {
    if (driver.joinable()) driver.join();
    driver = std::thread([this, script] {
      tk::WindowId w = 0;
      if (!await([&] {
            return (w = windowNamed(kConditionsWindow)) != 0 && h.view.focused(w) == rowControl(0, kMiddle);
          })) {
        ADD_FAILURE() << "the query dialog did not open";
        return;
      }
      script(w);
    });
  }
  std::string shown(tk::WindowId w, int control) {
    tk::ControlState c;
    return h.view.control(w, control, &c) ? c.text : "<none>";
  }
  // Right-clicks the first row and picks the n-th entry of the popup menu.
  void pickFromPopup(int n) {
    h.view.answerPopups({n});
    h.choose(1, tk::kMouseRightUp);
  }
  std::vector<std::string> entryTexts() {
    std::vector<std::string> out;
    for (const PopupEntry& e : h.browser().POPUP->entries()) out.push_back(e.TEXT);
    return out;
  }

  Harness h{12};
  SettingsFile settings;
  QueryFilter query;
  std::thread driver;
};

TEST_F(QueryBrowseSession, NarrowSaveRepickAndClear) {
  ASSERT_EQ(h.names().size(), 10u);  // a page of 17 records
  // Ctrl+F on the list: the dialog; "^kow*" on the name.
  atTheDialog([this](tk::WindowId w) {
    EXPECT_EQ(shown(w, rowControl(0, kTitle)), "name");
    h.view.edit(w, rowControl(0, kMiddle), "^kow*");
    h.view.click(w, kOkButton);
  });
  h.key('F' + tk::kKeyCtrl);
  driver.join();
  EXPECT_EQ(h.names(), (std::vector<std::string>{"Kowal", "KOWALCZYK", "kowalski"}));
  EXPECT_EQ(h.browser().filterText(), "(SUB(UPPER(T:NAME),1,3) = 'KOW')");

  // The query button: the dialog shows the query; "Zapisz jako…" keeps it as "Kowalscy".
  atTheDialog([this](tk::WindowId w) {
    EXPECT_EQ(shown(w, rowControl(0, kOperator)), "Zaczyna się");
    EXPECT_EQ(shown(w, rowControl(0, kMiddle)), "^kow");
    h.view.click(w, kSaveButton);
    tk::WindowId name = 0;
    ASSERT_TRUE(await([&] { return (name = windowNamed(kNameWindow)) != 0; }));
    h.view.edit(name, kNameEntry, "Kowalscy");
    h.view.click(name, kNameOk);
    ASSERT_TRUE(await([&] { return windowNamed(kNameWindow) == 0; }));
    h.view.click(w, kOkButton);
  });
  h.click(kQueryButton);
  driver.join();
  std::vector<std::string> texts = entryTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Widok"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Kowalscy"), texts.end());

  // Cleared in the dialog: every record again.
  atTheDialog([this](tk::WindowId w) {
    h.view.click(w, kClearButton);
    h.view.click(w, kOkButton);
  });
  h.key('F' + tk::kKeyCtrl);
  driver.join();
  EXPECT_EQ(h.names().size(), 10u);
  EXPECT_EQ(h.browser().filterText(), "");

  // Picked again from "Widok": the dialog opens with it, OK narrows the list.
  // The entries' numbers as the popup counts them: separators and the header skipped.
  int kowalscy = 0, clear = 0, n = 0;
  for (const PopupEntry& e : h.browser().POPUP->entries()) {
    if (e.isSeparator() || e.TEXT == "Widok") continue;
    ++n;
    if (e.TEXT == "Kowalscy") kowalscy = n;
    if (e.NAME == "tsQBEClear") clear = n;
  }
  ASSERT_GT(kowalscy, 0);
  ASSERT_GT(clear, 0);
  atTheDialog([this](tk::WindowId w) {
    EXPECT_EQ(shown(w, rowControl(0, kMiddle)), "^kow");
    h.view.click(w, kOkButton);
  });
  pickFromPopup(kowalscy);
  driver.join();
  EXPECT_EQ(h.names(), (std::vector<std::string>{"Kowal", "KOWALCZYK", "kowalski"}));
  EXPECT_EQ(query.currentQueryName, "Kowalscy");

  // "Wy&czyść" from the menu drops the query.
  atTheDialog([this](tk::WindowId w) {
    EXPECT_EQ(shown(w, rowControl(0, kMiddle)), "");
    h.view.click(w, kOkButton);
  });
  pickFromPopup(clear);
  driver.join();
  EXPECT_EQ(h.names().size(), 10u);
  EXPECT_EQ(h.browser().filterText(), "");
  EXPECT_TRUE(h.view.messages().empty());
}

}  // namespace
}  // namespace qv::framework
