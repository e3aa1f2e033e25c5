/*
 * Runs the settings file against a real INI file in a scratch directory and against windows of a
 * headless toolkit. Most behaviour is covered by one table of named cases that share a fixture and
 * one file: settings are set up again before each case and the stored sector directory is removed
 * after it. Other sections stay in the file, so a new case needs section and key names that no
 * earlier case has written. A second test lets two toolkit threads save window positions into the
 * same file at once.
 */
#include "framework/data/settings_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "runtime/values/value_factory.h"
#include "store/scratch_dir_test_util.h"
#include "toolkit/headless/headless_view.h"
#include "toolkit/properties.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace qv::framework {
namespace {

// The cases compare against these numbers: SIZABLE must reopen at 10, 20 with size 150 by 100, and
// FIXED must save XPos 30. Only SIZABLE is resizable, which decides whether a size is saved.
constexpr const char* kWindows = R"(
window "SIZABLE" { caption "Lista" at 10 20 size 150 100 resizable }
window "FIXED" { caption "Okno" at 30 40 size 100 50 }
)";

// A queue of two 20-character text columns, with ValueRefs over its record buffer.
struct TwoColumnList {
  static FieldLayout field(uint8_t type, uint32_t size, uint32_t offset, uint32_t level) {
    FieldLayout f;
    f.type = type;
    f.size = size;
    f.offset = offset;
    f.level = level;
    return f;
  }
  // The 40-byte group spans both strings, at offsets 0 and 20. The queue must be declared before
  // the two references: they are initialised from its buffer and must be destroyed before it.
  std::unique_ptr<Queue> queue = Queue::newQueue(
      {field(TypeGroup, 40, 0, 0), field(TypeString, 20, 0, 1), field(TypeString, 20, 20, 1)});
  std::unique_ptr<ValueRef> first = makeValueRef(queue->buffer(), TypeString, 20);
  std::unique_ptr<ValueRef> second = makeValueRef(queue->buffer() + 20, TypeString, 20);
  // The blanks matter when a case reads into the first column only: rows() trims them to an empty
  // second part.
  TwoColumnList() {
    first->clear(kClearBlank);
    second->clear(kClearBlank);
  }

  // The references write into the queue's record buffer, so both must be filled before add() takes
  // the record from it.
  void add(const std::string& a, const std::string& b) {
    first->fromText(a);
    second->fromText(b);
    queue->add();
  }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    // Records are numbered from 1. get() brings a record into the buffer that both references
    // read.
    for (uint32_t i = 1; i <= queue->records(); ++i) {
      queue->get(i);
      std::string a = first->toText(), b = second->toText();
      // The columns have a fixed width, so their padding is cut off. For an all-blank column
      // find_last_not_of gives npos, and npos + 1 wraps to 0, which erases the whole text.
      a.erase(a.find_last_not_of(' ') + 1);
      b.erase(b.find_last_not_of(' ') + 1);
      out.push_back(a + "|" + b);
    }
    return out;
  }
};

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tk::registerModule("test$SETTINGS", kWindows);
    settings.setUp(path());
  }
  // Closes windows that a failed case left open, then waits for the threads, which use the
  // fixture's settings and must end before it is destroyed.
  void TearDown() override {
    while (tk::currentWindow()) tk::closeWindow();
    tk::joinThreads();
  }

 public:
  // These members are public because the cases reach them through a SettingsFileTest reference,
  // which does not open protected members to the test class derived from it.
  std::string path() const { return scratch.file("test.INI"); }
  std::string fileText() const {
    std::ifstream in(path());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  tk::Box box() {
    tk::Box b;
    tk::getPosition(0, &b);
    return b;
  }

  // Declared first and therefore destroyed last, after the settings and the view.
  store::testing::ScratchDir scratch;
  tk::headless::HeadlessView view;
  SettingsFile settings;
};

struct SettingsCase {
  const char* name;
  std::function<void(SettingsFileTest&, SettingsFile&)> run;
};

TEST_F(SettingsFileTest, Cases) {
  const SettingsCase cases[] = {
      {"absent key reads as unknown or empty",
       [](SettingsFileTest&, SettingsFile& s) {
         EXPECT_EQ(s.readValue("Okno", "Brak"), kSettingsUnknown);
         EXPECT_EQ(s.readValueOrEmpty("Okno", "Brak"), "");
       }},
      {"window without a saved Maximize keeps its declared box",
       [](SettingsFileTest& t, SettingsFile& s) {
         s.writeValue("Bare", "XPos", "99");  // a position alone does not count
         ASSERT_EQ(tk::openStructure("test$SETTINGS", "SIZABLE"), tk::kOk);
         // Finding nothing to restore still counts as success; the 99 stored above must not turn
         // up as b.x.
         EXPECT_EQ(s.restoreWindow("Bare"), kSettingsOk);
         tk::Box b = t.box();
         EXPECT_EQ(b.x, 10);
         EXPECT_EQ(b.y, 20);
         EXPECT_EQ(b.width, 150);
         EXPECT_EQ(b.height, 100);
         tk::closeWindow();
       }},
      {"list of 5 then 3 reads back 3",
       [](SettingsFileTest&, SettingsFile& s) {
         TwoColumnList five, three, back;
         for (int i = 1; i <= 5; ++i) five.add("a" + std::to_string(i), "b");
         for (int i = 1; i <= 3; ++i) three.add("c" + std::to_string(i), "d");
         EXPECT_EQ(s.writeList("Lists", "L", *five.queue, *five.first, five.second.get()), kSettingsOk);
         // Rewriting the list under the same name must bring the count down to 3, so that a4 and
         // a5 of the first list do not come back.
         EXPECT_EQ(s.writeList("Lists", "L", *three.queue, *three.first, three.second.get()), kSettingsOk);
         EXPECT_EQ(s.readList("Lists", "L", *back.queue, *back.first, back.second.get()), kSettingsOk);
         EXPECT_EQ(back.rows(), (std::vector<std::string>{"c1|d", "c2|d", "c3|d"}));
       }},
      {"a plain value with commas splits into fields",
       [](SettingsFileTest&, SettingsFile& s) {
         // Written as a plain value, not by writeList, so its commas are not escaped and readField
         // takes them as separators.
         s.writeValue("Lists", "V_1", "x,y,z");
         EXPECT_EQ(s.readField("Lists", "V_1", 1), "x");
         EXPECT_EQ(s.readField("Lists", "V_1", 2), "y");
         EXPECT_EQ(s.readField("Lists", "V_1", 3), "z");
         EXPECT_EQ(s.readField("Lists", "V_1", 4), "");
       }},
      {"list columns with separators and line breaks round-trip",
       [](SettingsFileTest&, SettingsFile& s) {
         TwoColumnList out, back;
         // By the escaping rules these columns are stored as a\,b=c and [x]\\y. The line break in
         // the next entry becomes a backslash and an n, which keeps the entry on one line.
         out.add("a,b=c", "[x]\\y");
         out.add("two\nlines", "");
         EXPECT_EQ(s.writeList("Q", "Saved", *out.queue, *out.first, out.second.get()), kSettingsOk);
         EXPECT_EQ(s.readList("Q", "Saved", *back.queue, *back.first, back.second.get()), kSettingsOk);
         EXPECT_EQ(back.rows(), (std::vector<std::string>{"a,b=c|[x]\\y", "two\nlines|"}));
       }},
      {"a count beyond the written entries stops at the first gap",
       [](SettingsFileTest&, SettingsFile& s) {
         // Only G_1 exists, so the reading has to end at the missing G_2 and not try a billion
         // keys.
         s.writeValue("Lists", "G", "1000000000");
         s.writeValue("Lists", "G_1", "only");
         TwoColumnList back;
         s.readList("Lists", "G", *back.queue, *back.first);
         EXPECT_EQ(back.rows(), (std::vector<std::string>{"only|"}));
       }},
      {"names and values that would break the file are refused",
       [](SettingsFileTest& t, SettingsFile& s) {
         s.writeValue("Safe", "K", "v");
         // Taken after one accepted write, so that the comparison below shows that the refused
         // calls changed nothing in the file.
         std::string before = t.fileText();
         EXPECT_EQ(s.writeValue("Bad]", "K", "v"), kSettingsRefused);
         EXPECT_EQ(s.writeValue("[Bad", "K", "v"), kSettingsRefused);
         EXPECT_EQ(s.writeValue("Safe", "K=1", "v"), kSettingsRefused);
         EXPECT_EQ(s.writeValue("Safe", "K\n[Other]", "v"), kSettingsRefused);
         EXPECT_EQ(s.writeValue("Safe", "K", "v\n[Other]\nX=1"), kSettingsRefused);
         EXPECT_EQ(s.registerSector("Fam,ily$Item$$Query"), kSettingsRefused);
         EXPECT_EQ(s.registerSector("Family$It]em$$Query"), kSettingsRefused);
         EXPECT_EQ(t.fileText(), before);
         EXPECT_TRUE(s.findSectors("", "", "").empty());
         // The characters refused in names are allowed in a single value, which is read back
         // unchanged.
         EXPECT_EQ(s.writeValue("Safe", "Filter", "NAME = '[a]', 2"), kSettingsOk);
         EXPECT_EQ(s.readValue("Safe", "Filter"), "NAME = '[a]', 2");
       }},
      {"findSectors with an empty item returns that family and type in order",
       [](SettingsFileTest&, SettingsFile& s) {
         // The arguments run type, item, family, the reverse of their order in the name.
         EXPECT_EQ(SettingsFile::sectorName("Query", "Moje", "Browsetest"), "Browsetest$Moje$$Query");
         s.registerSector("Browsetest$Zeta$$Query");
         s.registerSector("Browsetest$Alfa$$Query");
         // Registering the same sector twice must leave one entry. Zeta is registered before Alfa
         // but must come after it in the result, while Preview and Other are filtered out.
         s.registerSector("Browsetest$Alfa$$Query");
         s.registerSector("Browsetest$Alfa$$Preview");
         s.registerSector("Other$Alfa$$Query");
         std::vector<SectorEntry> found = s.findSectors("Browsetest", "", "Query");
         ASSERT_EQ(found.size(), 2u);
         EXPECT_EQ(found[0], (SectorEntry{"Browsetest", "Alfa", "Query"}));
         EXPECT_EQ(found[1], (SectorEntry{"Browsetest", "Zeta", "Query"}));
       }},
      {"sector directory survives tearDown and setUp",
       [](SettingsFileTest& t, SettingsFile& s) {
         s.registerSector("Browsepli$Moje$$Query");
         // tearDown writes the directory as a list, one sector per entry with the columns family,
         // item and type; the setUp below must load it again.
         s.tearDown();
         EXPECT_EQ(s.readValue(kSectorSection, "Sectors_1"), "Browsepli,Moje,Query");
         s.setUp(t.path());
         EXPECT_EQ(s.findSectors("", "", "").size(), 1u);
       }},
      {"a resizable window comes back where it was saved",
       [](SettingsFileTest& t, SettingsFile& s) {
         ASSERT_EQ(tk::openStructure("test$SETTINGS", "SIZABLE"), tk::kOk);
         // Differs from the declared box in all four numbers. The window is closed and opened
         // again before restoring, so the expected values can come only from the file.
         tk::setPosition(0, 5, 6, 70, 80);
         EXPECT_EQ(s.saveWindow("Lista"), kSettingsOk);
         tk::closeWindow();
         EXPECT_EQ(s.readValue("Lista", "Maximize"), "No");
         ASSERT_EQ(tk::openStructure("test$SETTINGS", "SIZABLE"), tk::kOk);
         EXPECT_EQ(s.restoreWindow("Lista"), kSettingsOk);
         tk::Box b = t.box();
         EXPECT_EQ(b.x, 5);
         EXPECT_EQ(b.y, 6);
         EXPECT_EQ(b.width, 70);
         EXPECT_EQ(b.height, 80);
         tk::closeWindow();
       }},
      {"a fixed window saves no size; a maximized one only Maximize",
       [](SettingsFileTest&, SettingsFile& s) {
         ASSERT_EQ(tk::openStructure("test$SETTINGS", "FIXED"), tk::kOk);
         s.saveWindow("Fixed");
         // Maximized between the two saves, so that section Max holds the state without a
         // position.
         tk::setPropertyInt(0, tk::kPropMaximize, 1);
         s.saveWindow("Max");
         tk::closeWindow();
         EXPECT_EQ(s.readValue("Fixed", "XPos"), "30");
         EXPECT_EQ(s.readValue("Fixed", "Width"), kSettingsUnknown);
         EXPECT_EQ(s.readValue("Max", "Maximize"), "Yes");
         EXPECT_EQ(s.readValue("Max", "XPos"), kSettingsUnknown);
         ASSERT_EQ(tk::openStructure("test$SETTINGS", "FIXED"), tk::kOk);
         s.restoreWindow("Max");
         EXPECT_EQ(tk::getPropertyInt(0, tk::kPropMaximize), 1);
         // Restored in the window that Max has just maximized, so a stored "No" must also switch
         // the state off.
         s.restoreWindow("Fixed");
         EXPECT_EQ(tk::getPropertyInt(0, tk::kPropMaximize), 0);
         tk::closeWindow();
       }},
      {"no current window is reported",
       [](SettingsFileTest&, SettingsFile& s) {
         // Relies on the earlier cases having closed their windows.
         EXPECT_EQ(s.saveWindow("X"), kSettingsNoWindow);
         EXPECT_EQ(s.restoreWindow("X"), kSettingsNoWindow);
       }},
  };
  // A failed ASSERT inside a case returns from its lambda only, so the remaining cases still run.
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    settings.setUp(path());
    c.run(*this, settings);
    // Without this the sectors of one case would be loaded by the next setUp, and the cases that
    // count sectors or expect none would fail.
    ASSERT_EQ(platform::writeProfileString(path(), kSectorSection, "", std::nullopt), platform::os_error::kOk);
  }
}

// Two procedure threads save their windows at the same time; neither loses a key.
TEST_F(SettingsFileTest, TwoThreadsSaveWindowsAtOnce) {
  auto worker = [this](int offset, const char* section) {
    // Captures by value, because the outer call has returned by the time the thread runs.
    return [this, offset, section] {
      // Opened inside the thread, because saveWindow works on the calling thread's current window.
      if (tk::openStructure("test$SETTINGS", "SIZABLE") != tk::kOk) return;
      for (int round = 0; round < 10; ++round) {
        tk::setPosition(0, offset + round, offset + round + 1, offset + 50, offset + 60);
        // Each round has a section of its own, Left0 to Left9 and Right0 to Right9, so a key lost
        // when both threads rewrite the file stays visible at the end.
        settings.saveWindow(std::string(section) + std::to_string(round));
      }
      tk::closeWindow();
    };
  };
  ASSERT_NE(tk::startThread(worker(100, "Left"), 50000), 0);
  ASSERT_NE(tk::startThread(worker(200, "Right"), 50000), 0);
  tk::joinThreads();
  for (int round = 0; round < 10; ++round) {
    for (auto [offset, section] : {std::pair{100, "Left"}, std::pair{200, "Right"}}) {
      std::string s = std::string(section) + std::to_string(round);
      // For Left3 the expected values are XPos 103, YPos 104, Width 150 and Height 160. The
      // offsets 100 and 200 keep the two threads' values apart.
      EXPECT_EQ(settings.readValue(s, "Maximize"), "No") << s;
      EXPECT_EQ(settings.readValue(s, "XPos"), std::to_string(offset + round)) << s;
      EXPECT_EQ(settings.readValue(s, "YPos"), std::to_string(offset + round + 1)) << s;
      EXPECT_EQ(settings.readValue(s, "Width"), std::to_string(offset + 50)) << s;
      EXPECT_EQ(settings.readValue(s, "Height"), std::to_string(offset + 60)) << s;
    }
  }
}

}  // namespace
}  // namespace qv::framework
