// Saved queries through a real settings file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/data/error_reporter.h"
#include "framework/data/settings_file.h"
#include "framework/windows/query_filter.h"
#include "framework/windows/query_saved_names.h"
#include "platform/test_support.h"
#include "toolkit/headless/headless_view.h"

namespace qv::framework {
namespace {

// Gives each test its own settings file in a scratch directory and a filter of the family
// "Browsetest" with a caseless name, a phone and a day column. The headless view records the
// messages shown, so a test can also check that a load stayed silent.
class SavedQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reporter.initialize();
    settings.setUp(dir.file("test.INI"));
    browse.setUp(&reporter, "Browsetest", &settings);
    browse.addField("UPPER(TEST:NAME)", "Nazwisko", "S30");
    browse.addField("TEST:PHONE", "Telefon", "S20");
    browse.addField("TEST:DAY", "Dzie\xF1", "D6");
  }
  void TearDown() override {
    settings.tearDown();
    reporter.shutdown();
  }
  // Reads the file from disk, not through SettingsFile, so the tests see the keys and values as
  // they were really written.
  std::string fileText() {
    std::ifstream in(settings.fileName());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> saved(QueryFilter& q) {
    std::vector<std::string> names;
    q.listSavedQueries(&names);
    return names;
  }

  tk::headless::HeadlessView view;
  platform::testing::ScratchDir dir;
  ErrorReporter reporter;
  SettingsFile settings;
  QueryFilter browse;
};

// Rows without a value are not stored, so the phone row is skipped: the count is 2, with the name
// as entry 1 and the day as entry 2. The day's MIDDLE is empty, but its LOW and HIGH still make it
// worth an entry.
TEST_F(SavedQueryTest, AQuerySurvivesTheFileAsSaved) {
  browse.findField("UPPER(TEST:NAME)")->MIDDLE = "kow*";
  browse.findField("TEST:DAY")->LOW = "1.1.2026";
  browse.findField("TEST:DAY")->HIGH = "31.12.2026";
  ASSERT_EQ(browse.saveQuery("Moje"), kQueryOk);
  EXPECT_NE(fileText().find("Browsetest$Moje$$Query=2"), std::string::npos) << fileText();
  EXPECT_NE(fileText().find("Browsetest$Moje$$Query_1=UPPER(TEST:NAME),kow*"), std::string::npos) << fileText();
  std::string before = browse.buildFilterText();
  browse.clearConditions();
  ASSERT_EQ(browse.loadQuery("Moje"), kQueryOk);
  EXPECT_EQ(browse.buildFilterText(), before);
  EXPECT_EQ(browse.findField("TEST:DAY")->HIGH, "31.12.2026");
  // A column that could not be matched would have shown a message.
  EXPECT_TRUE(view.messages().empty());
}

// Each name is saved with a value of its own, so two names that ended up under one key would show
// as a wrong value on loading.
TEST_F(SavedQueryTest, NamesAndValuesWithTheFilesOwnCharactersSurvive) {
  const char* names[] = {
      "a=b",
      "[sekcja]",
      "x,y;z",
      "linia\ndruga",
      "100%",
      "$$Query",
      " spacja ",
      "\"cudzys\xB3\xF3w\"",
      "Zapytanie o bardzo d\xB3ugiej nazwie, d\xB3u\xBFszej ni\xBF klucze pliku mog\xB9 pomie\x9C\xE6"};
  const char* values[] = {"=5", "[x]", "a,b", "1\r\n2", "50%", "a\\,b", "'; DROP", "\"q\"", "ko\x9C\xE6"};
  for (size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    browse.clearConditions();
    browse.findField("TEST:PHONE")->MIDDLE = values[i];
    ASSERT_EQ(browse.saveQuery(names[i]), kQueryOk);
  }
  // A fresh process reads the directory of sectors back.
  settings.tearDown();
  // Another SettingsFile on the same path, opened after the first was torn down, has nothing but
  // the file itself to read from.
  SettingsFile reopened;
  reopened.setUp(dir.file("test.INI"));
  QueryFilter q;
  q.setUp(&reporter, "Browsetest", &reopened);
  q.addField("TEST:PHONE", "Telefon", "S20");
  std::vector<std::string> listed = saved(q);
  for (size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    std::string name = names[i];
    name.erase(name.find_last_not_of(' ') + 1);  // names, like every text field, are clipped
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end());
    // The unclipped name is passed on purpose: loadQuery clips it itself, so " spacja " finds the
    // query listed as " spacja".
    ASSERT_EQ(q.loadQuery(names[i]), kQueryOk);
    EXPECT_EQ(q.findField("TEST:PHONE")->MIDDLE, values[i]);
  }
  // As many names as were saved: none was lost, merged with another or split in two.
  EXPECT_EQ(listed.size(), std::size(names));
  // Each key and section line of the file is still one line with one "=" or brackets.
  std::istringstream lines(fileText());
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.front() == '[') continue;
    // The position of the first "=" is the length of the key. A line without "=" fails too, since
    // npos is far above 63; a line break left raw in a name would leave such a line.
    EXPECT_LE(line.find('='), 63u) << line;
  }
  reopened.tearDown();
  // Set up again because TearDown tears this object down once more.
  settings.setUp(dir.file("test.INI"));
}

// "ALFA" matches the stored "alfa" and overwrites it under its old item, so the list keeps the
// first spelling and shows it once. The order is by byte value, which puts "Zeta" before "alfa".
TEST_F(SavedQueryTest, TheListIsInNameOrderWithoutTheLastUsed) {
  browse.findField("TEST:PHONE")->MIDDLE = "1";
  for (const char* name : {"Zeta", "alfa", "tsMRU", "Beta", "ALFA"}) ASSERT_EQ(browse.saveQuery(name), kQueryOk);
  EXPECT_EQ(saved(browse), (std::vector<std::string>{"Beta", "Zeta", "alfa"}));
  QueryFilter other;
  other.setUp(&reporter, "Browsepli", &settings);
  EXPECT_TRUE(saved(other).empty());
  // Spaces clip to an empty name, which is refused before anything is written.
  EXPECT_EQ(browse.saveQuery("   "), kQueryRefused);
  // Without a settings file, saving is refused and the list is empty.
  QueryFilter without;
  without.setUp(&reporter, "Browsetest");
  EXPECT_EQ(without.saveQuery("Moje"), kQueryRefused);
  EXPECT_TRUE(saved(without).empty());
}

// The entries are written by hand, so that the stored column can differ from the offered one. A
// caseless column offered as one that minds case gets "^" before its value, unless "^" is among
// the first two characters ("*^kow" stays) or the picture is not a text one ("5" under N6 stays).
// In the other direction loadQuery tries the name inside UPPER(...), and the value is unchanged.
TEST_F(SavedQueryTest, LoadingMatchesColumnsAcrossCaseRules) {
  struct Case {
    const char* what;
    const char* storedName;
    const char* storedValue;
    const char* offeredName;
    const char* offeredPicture;
    const char* middle;  // null: the column is dropped with message 41
  } cases[] = {
      {"same column", "TEST:PHONE", "22*", "TEST:PHONE", "S20", "22*"},
      {"stored in lower case", "test:phone", "22", "TEST:PHONE", "S20", "22"},
      {"caseless column offered minding case", "UPPER(TEST:NAME)", "kow*", "TEST:NAME", "S30", "^kow*"},
      {"a ^ already there", "UPPER(TEST:NAME)", "^kow", "TEST:NAME", "S30", "^kow"},
      {"a ^ second", "UPPER(TEST:NAME)", "*^kow", "TEST:NAME", "S30", "*^kow"},
      {"no picture counts as text", "UPPER(TEST:NAME)", "kow", "TEST:NAME", "", "^kow"},
      {"not for a number", "UPPER(TEST:N)", "5", "TEST:N", "N6", "5"},
      {"case-minding column offered caseless", "TEST:NAME", "kow", "UPPER(TEST:NAME)", "S30", "kow"},
      {"not offered", "TEST:GONE", "x", "TEST:NAME", "S30", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes the same sector again, so the value of the case before is replaced.
    std::string prefix = queryEntryPrefix(SettingsFile::sectorName(kQuerySection, "Stara", "Browsepli"));
    ASSERT_EQ(settings.registerSector(SettingsFile::sectorName(kQuerySection, "Stara", "Browsepli")), kSettingsOk);
    ASSERT_EQ(settings.writeValue(kQuerySection, prefix, "1"), kSettingsOk);
    // Two columns only: loadQuery extends the entry to four, so LOW and HIGH read as empty.
    ASSERT_EQ(settings.writeValue(kQuerySection, prefix + "_1", std::string(c.storedName) + "," + c.storedValue),
              kSettingsOk);
    QueryFilter q;
    q.setUp(&reporter, "Browsepli", &settings);
    // This row is not in the stored query; its value must be gone after the load, since loadQuery
    // clears the conditions first.
    q.addField("TEST:OTHER", "Inna", "S5")->MIDDLE = "zostaje?";
    q.addField(c.offeredName, "Nazwa", c.offeredPicture);
    // Messages add up over the cases, so each case compares with the count from before its load.
    size_t shown = view.messages().size();
    ASSERT_EQ(q.loadQuery("Stara"), kQueryOk);
    EXPECT_EQ(q.findField("TEST:OTHER")->MIDDLE, "");
    if (c.middle) {
      EXPECT_EQ(q.findField(c.offeredName)->MIDDLE, c.middle);
      EXPECT_EQ(view.messages().size(), shown);
    } else {
      // A column that is not offered does not fail the load: the result is still kQueryOk, with
      // one message and the row left empty.
      EXPECT_EQ(q.findField(c.offeredName)->MIDDLE, "");
      std::vector<tk::headless::ShownMessage> messages = view.messages();
      ASSERT_EQ(messages.size(), shown + 1);
      std::string text;
      // The lines are joined so that the column is found whichever line it stands on.
      for (const std::string& line : messages.back().lines) text += line;
      EXPECT_NE(text.find("TEST:GONE"), std::string::npos) << text;
      EXPECT_EQ(messages.back().caption, "Nieobsługiwana kolumna QBE");
    }
  }
}

// The value set beforehand shows that loading an unknown name clears the conditions and does not
// leave the old ones in place.
TEST_F(SavedQueryTest, AQueryNeverSavedLoadsAsClear) {
  browse.findField("TEST:PHONE")->MIDDLE = "5";
  ASSERT_EQ(browse.loadQuery("Brak"), kQueryOk);
  EXPECT_EQ(browse.buildFilterText(), "");
  // A damaged count reads as no rows.
  std::string prefix = queryEntryPrefix(SettingsFile::sectorName(kQuerySection, "Zla", "Browsetest"));
  // The sector is not registered, yet the load reaches this entry: with no stored item to match,
  // the key is made from the encoded name. "abc" then counts as 0 rows.
  ASSERT_EQ(settings.writeValue(kQuerySection, prefix, "abc"), kSettingsOk);
  browse.findField("TEST:PHONE")->MIDDLE = "5";
  ASSERT_EQ(browse.loadQuery("Zla"), kQueryOk);
  EXPECT_EQ(browse.buildFilterText(), "");
}

}  // namespace
}  // namespace qv::framework
