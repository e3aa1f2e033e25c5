// The saved queries in a list's popup menu: the "Widok" submenu, choosing a query from
// it, and the last query used.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/data/error_reporter.h"
#include "framework/data/settings_file.h"
#include "framework/windows/popup_menu.h"
#include "framework/windows/query_filter.h"
#include "platform/test_support.h"
#include "toolkit/headless/headless_view.h"

namespace qv::framework {
namespace {

constexpr int kQueryControl = 7;

class QueryMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reporter.initialize();
    settings.setUp(dir.file("test.INI"));
    query.setUp(&reporter, "Browsetest", &settings);
    query.addField("UPPER(TEST:NAME)", "Nazwisko", "S30");
    query.addField("TEST:PHONE", "Telefon", "S20");
    popup.setUp();
    popup.addEntry("&Dopisz");
    popup.addEntry("&Zapytanie");
  }
  void TearDown() override {
    popup.tearDown();
    settings.tearDown();
    reporter.shutdown();
  }
  void save(const char* name, const char* nameValue, const char* phoneValue) {
    query.clearConditions();
    query.findField("UPPER(TEST:NAME)")->MIDDLE = nameValue;
    query.findField("TEST:PHONE")->MIDDLE = phoneValue;
    ASSERT_EQ(query.saveQuery(name), kQueryOk);
    query.clearConditions();
  }
  // Shows the menu and picks the n-th entry that can be chosen, as the user would.
  bool choose(int n) {
    view.answerPopups({n});
    (void)popup.showAndChoose(10, 10);
    return query.pickQueryFromMenu(popup);
  }

  tk::headless::HeadlessView view;
  platform::testing::ScratchDir dir;
  ErrorReporter reporter;
  SettingsFile settings;
  QueryFilter query;
  PopupMenu popup;
};

TEST_F(QueryMenuTest, WithoutSavedQueriesTheMenuStaysAsItWas) {
  std::string before = popup.menuText();
  query.rebuildQueryMenu(popup, kQueryControl);
  EXPECT_EQ(popup.menuText(), before);
  EXPECT_TRUE(query.queryMenuItems.empty());
}

TEST_F(QueryMenuTest, SavedQueriesInNameOrderUnderWidokWithoutTheLastUsed) {
  save("Moje", "kow*", "");
  save("Alfa", "", "61*");
  save("tsMRU", "x", "");
  save("a|b{c}", "", "1");
  query.rebuildQueryMenu(popup, kQueryControl);
  EXPECT_EQ(popup.menuText(), "|&Dopisz|&Zapytanie|-|Widok{Alfa|Moje|a/b/c/|-|Wy&czy\x9C\xE6");
  // Rebuilding after another save replaces the items, and adds no second separator.
  save("Beta", "b*", "");
  query.rebuildQueryMenu(popup, kQueryControl);
  EXPECT_EQ(popup.menuText(), "|&Dopisz|&Zapytanie|-|Widok{Alfa|Beta|Moje|a/b/c/|-|Wy&czy\x9C\xE6");
  // Every query item and the clear item act on the query control.
  for (const PopupEntry& e : popup.entries()) {
    if (e.DEPTH == 2 && !e.isSeparator()) {
      SCOPED_TRACE(e.NAME);
      EXPECT_EQ(e.CONTROLID, kQueryControl);
      EXPECT_EQ(e.EVENT, tk::kEventNewSelection);
      EXPECT_EQ(e.ONTOOLBOX, 0);
    }
  }
}

TEST_F(QueryMenuTest, PickingAQueryLoadsItAndRemembersItAsTheLastUsed) {
  save("Alfa", "", "61*");
  save("Moje", "kow*", "");
  query.rebuildQueryMenu(popup, kQueryControl);
  // Chosen in order: Dopisz, Zapytanie, Alfa, Moje, Wyczyść.
  ASSERT_TRUE(choose(4));
  EXPECT_EQ(query.currentQueryName, "Moje");
  EXPECT_EQ(query.buildFilterText(), "SUB(UPPER(TEST:NAME),1,3) = 'KOW'");
  QueryFilter later;
  later.setUp(&reporter, "Browsetest", &settings);
  later.addField("UPPER(TEST:NAME)", "Nazwisko", "S30");
  later.addField("TEST:PHONE", "Telefon", "S20");
  ASSERT_EQ(later.loadQuery(kQueryMostRecent), kQueryOk);
  EXPECT_EQ(later.buildFilterText(), "SUB(UPPER(TEST:NAME),1,3) = 'KOW'");

  // "Wy&czyść" clears the conditions, and the last used is clear too.
  ASSERT_TRUE(choose(5));
  EXPECT_EQ(query.currentQueryName, "tsQBEClear");
  EXPECT_EQ(query.buildFilterText(), "");
  ASSERT_EQ(later.loadQuery(kQueryMostRecent), kQueryOk);
  EXPECT_EQ(later.buildFilterText(), "");

  // An entry that is no query item clears as well; without saved queries nothing is picked.
  query.findField("TEST:PHONE")->MIDDLE = "1";
  ASSERT_TRUE(choose(1));
  EXPECT_EQ(query.buildFilterText(), "");
  query.savedQueriesEnabled = false;
  EXPECT_FALSE(choose(3));
}

TEST_F(QueryMenuTest, AMenuThatHadQueriesShowsEmptyWhenNoneAreLeft) {
  save("Moje", "kow*", "");
  query.rebuildQueryMenu(popup, kQueryControl);
  query.queryFamily = "Browsepli";  // a list whose family has no saved queries
  query.rebuildQueryMenu(popup, kQueryControl);
  EXPECT_EQ(popup.menuText(), "|&Dopisz|&Zapytanie|-|Widok{~Empty");
  query.queryFamily = "Browsetest";
  query.rebuildQueryMenu(popup, kQueryControl);
  EXPECT_EQ(popup.menuText(), "|&Dopisz|&Zapytanie|-|Widok{Moje|-|Wy&czy\x9C\xE6");
}

}  // namespace
}  // namespace qv::framework
