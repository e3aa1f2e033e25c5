// The program `test` fed hostile input, as a person (or a damaged disk) would feed it:
// text the ANSI code page cannot hold, a paste far longer than a field, damaged data and
// settings files. Each must be refused or shown changed before anything is stored, and
// none may bring the program down.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/fault_env.h"
#include "runtime/values/environment_file.h"
#include "tests/e2e/test_program/headless_program.h"

namespace qv::testapp::e2e {
namespace {

using D = Do;

const char* const kTestList = "Przeglądaj plik test";
const char* const kTestInsert = "Dopisywanie rekordu w pliku test";
const char* const kPliList = "Przeglądaj plik pli";
const char* const kPliInsert = "Dopisywanie rekordu w pliku pli";

constexpr int kMenuBrowseTest = -9;
constexpr int kMenuBrowsePli = -10;
constexpr int kList = 1;
constexpr int kInsert = 2;
constexpr int kName = 4;
constexpr int kPhone = 6;
constexpr int kSave = 7;
constexpr int kCancel = 8;
constexpr int kNazwy = 4;
constexpr int kPliSave = 5;

class HostileInput : public ::testing::Test {
 protected:
  void TearDown() override {
    if (!program.mainReturned()) {
      EXPECT_TRUE(program.finish());
    }
    EXPECT_EQ(program.exitCode(), 0);
  }
  HeadlessProgramHarness program;
};

// Characters Windows-1250 lacks. The first save is refused: the entry then shows what
// the record would hold, and only a second save, of what the user now sees, stores it.
struct Foreign {
  const char* typed;  // UTF-8, as the widget hands it over
  const char* shown;  // what the entry shows after the refused save
};
const Foreign kForeign[] = {
    {"Иван Петров", "???? ??????"},         // Cyrillic
    {"Jan 😀 Kot", "Jan ? Kot"},             // an emoji (one character, four bytes)
    {"王小明", "???"},                        // CJK
    {"Zoë Ødegård", "Zoë ?deg?rd"},          // Latin letters of other code pages
    {"Łódź \xff\xfe", "Łódź ??"},            // malformed UTF-8
};

TEST_F(HostileInput, TextTheCodePageLacksIsShownReplacedBeforeItIsSaved) {
  ASSERT_TRUE(program.start());
  program.run({{D::Menu, "", kMenuBrowseTest}});
  std::vector<std::string> stored;
  int phone = 0;
  for (const Foreign& f : kForeign) {
    SCOPED_TRACE(f.typed);
    const std::string number = std::to_string(++phone);
    program.run({
        {D::Click, kTestList, kInsert},
        {D::SeeWindow, kTestInsert},
        {D::Edit, kTestInsert, kName, f.typed},
        {D::Edit, kTestInsert, kPhone, number},
        {D::Click, kTestInsert, kSave},
        // Refused: the form stays open and shows the replacement.
        {D::SeeWindow, kTestInsert},
        {D::SeeText, kTestInsert, kName, f.shown},
    });
    EXPECT_EQ(program.tableRows("TEST").size(), stored.size()) << "stored before the user saw it";
    // Saved again, it keeps what the user saw.
    program.run({
        {D::Click, kTestInsert, kSave},
        {D::SeeNoWindow, kTestInsert},
    });
    stored.push_back(std::string(f.shown) + "|" + number);
  }
  std::vector<std::string> onDisk = program.tableRows("TEST");
  std::sort(onDisk.begin(), onDisk.end());
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(onDisk, stored);
}

TEST_F(HostileInput, PolishTextIsSavedAtOnce) {
  ASSERT_TRUE(program.start());
  program.run({
      {D::Menu, "", kMenuBrowsePli},
      {D::Click, kPliList, kInsert},
      {D::Edit, kPliInsert, kNazwy, "Zażółć gęślą jaźń"},
      {D::Click, kPliInsert, kPliSave},
      {D::SeeNoWindow, kPliInsert},
      {D::OnDisk, "PLI", 0, "", 0, {"Zażółć gęślą jaźń"}},
  });
}

TEST_F(HostileInput, AHundredThousandCharacterPasteKeepsWhatTheFieldHolds) {
  ASSERT_TRUE(program.start());
  std::string paste;
  while (paste.size() < 100000) paste += "Ąbcdefghij";  // 11 bytes, 10 characters
  const std::string name = "ĄbcdefghijĄbcdefghijĄbcdefghij";  // the 30 the name holds
  // The same paste with an emoji far beyond what the field keeps.
  std::string withEmoji = paste + "😀";
  program.run({
      {D::Menu, "", kMenuBrowseTest},
      {D::Click, kTestList, kInsert},
      {D::Edit, kTestInsert, kName, paste},
      {D::Edit, kTestInsert, kPhone, paste},
      {D::Click, kTestInsert, kSave},
      // Refused, one entry at a time: it shows what the record would hold, and nothing
      // is stored.
      {D::SeeWindow, kTestInsert},
      {D::SeeText, kTestInsert, kName, name},
      {D::OnDisk, "TEST", 0, "", 0, {}},
      {D::Click, kTestInsert, kSave},
      {D::SeeWindow, kTestInsert},
      {D::SeeText, kTestInsert, kPhone, name},
      {D::OnDisk, "TEST", 0, "", 0, {}},
      // Saved again, it keeps what the user saw.
      {D::Click, kTestInsert, kSave},
      {D::SeeNoWindow, kTestInsert},
      {D::OnDisk, "TEST", 0, "", 0, {name + "|" + name}},
      {D::Click, kTestList, kInsert},
      {D::Edit, kTestInsert, kName, withEmoji},
      {D::Edit, kTestInsert, kPhone, "1"},
      {D::Click, kTestInsert, kSave},
      {D::SeeWindow, kTestInsert},
      {D::SeeText, kTestInsert, kName, name},
      {D::OnDisk, "TEST", 0, "", 0, {name + "|" + name}},
      {D::Click, kTestInsert, kCancel},
      {D::Answer, "", 0, "Nie"},
      {D::SeeNoWindow, kTestInsert},
      {D::OnDisk, "TEST", 0, "", 0, {name + "|" + name}},
  });
}

}  // namespace
}  // namespace qv::testapp::e2e

namespace qv::testapp::e2e {
namespace {

// A TEST.QVN that is no sound data file: opening the list says the file cannot be opened,
// the program ends as a fatal error ends it (exit code 3), and the file is left as it was.
// Each case runs in a child process, since the program ends its process.
enum class Damage { kTruncatedPage, kTruncatedHeader, kRandom, kDirectory };

std::string randomBytes(size_t n) {
  std::string out;
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    out.push_back(static_cast<char>(x >> 24));
  }
  return out;
}

// A sound TEST.QVN of a few records, as the program itself writes it.
std::string soundTestFile() {
  HeadlessProgramHarness program;
  EXPECT_TRUE(program.start());
  program.run({{D::Menu, "", kMenuBrowseTest}});
  for (int i = 0; i < 20; ++i)
    program.run({
        {D::Click, kTestList, kInsert},
        {D::Edit, kTestInsert, kName, "Nazwisko " + std::to_string(i)},
        {D::Edit, kTestInsert, kPhone, std::to_string(i)},
        {D::Click, kTestInsert, kSave},
        {D::SeeNoWindow, kTestInsert},
    });
  EXPECT_TRUE(program.finish());
  return store::testing::readWhole(program.file("TEST.QVN"));
}

std::string fileState(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return "missing";
  if (S_ISDIR(st.st_mode)) return "directory";
  return store::testing::readWhole(path);
}

void openDamaged(Damage damage) {
  std::string bytes;
  if (damage == Damage::kTruncatedPage || damage == Damage::kTruncatedHeader) {
    const std::string sound = soundTestFile();
    bytes = sound.substr(0, damage == Damage::kTruncatedPage ? sound.size() / 2 : 64);
  } else if (damage == Damage::kRandom) {
    bytes = randomBytes(8192);
  }
  HeadlessProgramHarness program;
  const std::string path = program.file("TEST.QVN");
  if (damage == Damage::kDirectory) {
    if (::mkdir(path.c_str(), 0755) != 0) return;
  } else {
    store::testing::writeWhole(path, bytes);
  }
  const std::string before = fileState(path);
  if (!program.start()) return;
  if (!program.user.chooseMenuItem(program.window("Aplikacja"), kMenuBrowseTest)) return;
  // Every box is answered OK until the fatal error's own box ends the program.
  for (int i = 0; i < 4; ++i) {
    tk::ShownBox box;
    if (!program.user.waitForMessage(&box)) return;
    std::string said;
    for (const std::string& line : box.lines) said += line + " ";
    std::fprintf(stderr, "said: %s[%s]\n", said.c_str(), box.caption.c_str());
    if (box.caption == "Halt") {
      std::fprintf(stderr, "file %s\n", fileState(path) == before ? "unchanged" : "changed");
      (void)program.user.answerMessage("OK");
      break;
    }
    if (!program.user.answerMessage("OK")) return;
  }
  (void)program.waitForMainToReturn();
}

TEST(DamagedTestFile, TheListSaysItCannotBeOpenedAndTheProgramEndsWithTheFileAsItWas) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    Damage damage;
    const char* error;
  } cases[] = {
      {Damage::kTruncatedPage, "Possible data corruption in file \\(2172\\)"},
      {Damage::kTruncatedHeader, "Invalid Data File \\(36\\)"},
      {Damage::kRandom, "Invalid Data File \\(36\\)"},
      // A directory cannot be written: the program says so, tries to read it, and fails.
      {Damage::kDirectory, "Access Denied \\(5\\)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.damage));
    EXPECT_EXIT(openDamaged(c.damage), ::testing::ExitedWithCode(3),
                std::string("said: .*Plik \\(test\\) nie może zostać otwarty\\.  Błąd: .*") + c.error +
                    ".*\\[Błąd dostępu do pliku\\].*file unchanged");
  }
}

}  // namespace
}  // namespace qv::testapp::e2e

namespace qv::testapp::e2e {
namespace {

// A TEST.QVN of no bytes holds nothing to lose: the list makes it a sound, empty file.
TEST_F(HostileInput, AnEmptyTestFileIsMadeAFreshOneWithoutAMessage) {
  store::testing::writeWhole(program.file("TEST.QVN"), "");
  ASSERT_TRUE(program.start());
  program.run({
      {D::Menu, "", kMenuBrowseTest},
      {D::SeeWindow, kTestList},
      {D::SeeNoMessage},
      {D::SeeRows, kTestList, kList, "", 0, {}},
  });
  program.run(std::vector<Step>{
      {D::Click, kTestList, kInsert},
      {D::Edit, kTestInsert, kName, "Ala"},
      {D::Edit, kTestInsert, kPhone, "1"},
      {D::Click, kTestInsert, kSave},
      {D::SeeNoWindow, kTestInsert},
      {D::OnDisk, "TEST", 0, "", 0, {"Ala|1"}},
  });
}

}  // namespace
}  // namespace qv::testapp::e2e

namespace qv::testapp::e2e {
namespace {

// A settings file full of garbage: the program starts and opens its lists without a word,
// a list's place made of nonsense gives way to the toolkit's own, and every line the
// program does not own is written back as it was.
TEST_F(HostileInput, GarbageInTheSettingsFileIsKeptAndIgnored) {
  std::string garbage = "[_Wydruk_]\nPlikPDF=" + program.file("wydruk.pdf") + "\n";
  garbage += "garbage without equals\n[unterminated\n=novalue\n\x01\x02\xff\xfe=\x80\n";
  garbage += std::string(100000, 'x') + "=" + std::string(5000, 'y') + "\n";
  garbage += std::string("nul\0byte=1\n", 11);
  // A list's place in the file, and the place it then opens in (168 x 188 is its own size).
  const struct {
    const char* place;
    int x, y, width, height;
    bool maximized;
  } cases[] = {
      {"XPos=abc\nYPos=-99999999999999999999\nWidth=-5\nHeight=99999999999999999999999\nMaximize=No\n", 0, 0,
       168, 188, false},
      {"XPos=12\nYPos=1e309\nWidth=-5\nHeight=-0\nMaximize=No\n", 12, 1, 168, 188, false},
      {"XPos=\nYPos=1e309\nWidth=0x10\nHeight=\nMaximize=\n", 0, 0, 168, 188, false},
      {"XPos=7\nYPos=9\nWidth=2147483647\nHeight=99999\nMaximize=No\n", 7, 9, 32767, 32767, false},
      {"XPos=2147483648\nYPos=-2147483649\nWidth=200\nHeight=210\nMaximize=Yes\n", 0, 0, 200, 210, true},
  };
  ASSERT_TRUE(program.start());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.place);
    store::testing::writeWhole(program.file("test.INI"), garbage + "[Browsetest]\n" + c.place);
    program.run({{D::Menu, "", kMenuBrowseTest}, {D::SeeWindow, kTestList}, {D::SeeNoMessage}});
    tk::WindowState list;
    ASSERT_TRUE(program.user.readWindow(program.window(kTestList), &list));
    EXPECT_EQ(list.box.x, c.x);
    EXPECT_EQ(list.box.y, c.y);
    EXPECT_EQ(list.box.width, c.width);
    EXPECT_EQ(list.box.height, c.height);
    EXPECT_EQ(list.maximized, c.maximized);
    program.run({{D::Click, kTestList, 7}, {D::SeeNoWindow, kTestList}});
    const std::string after = store::testing::readWhole(program.file("test.INI"));
    EXPECT_EQ(after.substr(0, garbage.size()), garbage);
  }
}

}  // namespace
}  // namespace qv::testapp::e2e

namespace qv::testapp::e2e {
namespace {

// Says in the death test's output why the child stopped short of its end.
void gaveUp(const char* why) { std::fprintf(stderr, "gave up: %s\n", why); }

// The program's environment file read with garbage in it after the shipped one: the data
// files made before open as they were, in their order, and a delete still asks and
// deletes. Each text runs in a child process, since it changes the process's locale.
void useGarbageEnvironment(const std::string& text) {
  std::string sound;
  {
    HeadlessProgramHarness before;
    if (!before.start()) return gaveUp("the first run did not start");
    before.run({{D::Menu, "", kMenuBrowseTest}});
    for (const char* name : {"Łukasz", "Adam", "Żaneta", "lucyna"})
      before.run({{D::Click, kTestList, kInsert},
                  {D::Edit, kTestInsert, kName, name},
                  {D::Edit, kTestInsert, kPhone, "1"},
                  {D::Click, kTestInsert, kSave},
                  {D::SeeNoWindow, kTestInsert}});
    if (!before.finish()) return gaveUp("the first run did not end");
    sound = store::testing::readWhole(before.file("TEST.QVN"));
  }
  HeadlessProgramHarness program;
  store::testing::writeWhole(program.file("TEST.QVN"), sound);
  store::testing::writeWhole(program.file("garbage.ENV"), text);
  if (loadEnvironment(program.file("garbage.ENV")) != 0) return gaveUp("the environment file was refused");
  if (!program.start()) return gaveUp("the program did not start");
  program.run({
      {D::Menu, "", kMenuBrowseTest},
      {D::SeeNoMessage},
      {D::SeeRows, kTestList, kList, "", 0, {"Adam|1", "lucyna|1", "Łukasz|1", "Żaneta|1"}},
      {D::Row, kTestList, kList, "", 2},
      {D::Click, kTestList, 4},
  });
  if (::testing::Test::HasFailure()) return gaveUp("the list was not as the data file");
  tk::ShownBox box;
  if (!program.user.waitForMessage(&box) || box.buttons.empty()) return gaveUp("no question before the delete");
  std::fprintf(stderr, "asked: %s\n", box.lines.empty() ? "" : box.lines[0].c_str());
  if (!program.user.answerMessage(box.buttons.front()) || !program.user.settle()) return gaveUp("the question was not answered");
  program.run({{D::OnDisk, "TEST", 0, "", 0, {"Adam|1", "Łukasz|1", "Żaneta|1"}}});
  if (::testing::Test::HasFailure()) return gaveUp("the record was not deleted");
  if (!program.finish()) return gaveUp("the program did not end");
  std::fprintf(stderr, "deleted\n");
  std::exit(0);
}

TEST(GarbageEnvironment, TheDataFilesOpenAsTheyWereAndADeleteStillAsks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static const char kNul[] = "VELMSG1=a\0b\nVELCOLSEQ=\0\n";
  const std::string nul(kNul, sizeof kNul - 1);
  const std::string texts[] = {
      "VELCOLSEQ=ZYXWVUTSRQPONMLKJIHGFEDCBA\n",
      "VELCOLSEQ=\"\"\"\nVELCOLSEQ=,,,,\n",
      "VELBUTTON=,,,,,,,,\n",
      "VELBUTTON=" + std::string(300, ',') + std::string(5000, 'x') + "\n",
      "VELCHARSET=OEM\nVELCASE=abc\nVELDIGRAPH=\xa3L,,x\n",
      "VELMSG4294967295=x\nVELMSG99999999999=y\nVELMSG=\nVELMONTH=\nVELAMPM=,,,\n",
      std::string(100000, '=') + "\n" + std::string(100000, 'V') + "=1\n",
      nul,
      randomBytes(4096),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 60));
    EXPECT_EXIT(useGarbageEnvironment(text), ::testing::ExitedWithCode(0),
                "asked: Na pewno chcesz usunąć ten rekord\\?.*deleted");
  }
}

}  // namespace
}  // namespace qv::testapp::e2e

namespace qv::testapp::e2e {
namespace {

using Fault = platform::FaultInjectingEnv::Fault;
using Op = platform::FaultInjectingEnv::Op;

// A disk that fails one write or one flush of a form's save, at every write and flush the
// save makes, with ENOSPC and with EIO, once or from there on (the next save meeting it
// too). A save the program reports as failed is not on disk, and the form stays open with
// the user's text; a save it reports as done is on disk; saved again once the disk is
// well, the record is there exactly once.
TEST(DiskFaults, AFailedSaveIsToldAndLeavesTheFormOpenAndASavedOneIsOnDiskOnce) {
  platform::FaultInjectingEnv env;
  platform::ScopedEnv scoped(&env);
  HeadlessProgramHarness program;
  ASSERT_TRUE(program.start());
  auto save = [&](const std::string& name) {
    program.run({{D::Click, kTestList, kInsert},
                 {D::Edit, kTestInsert, kName, name},
                 {D::Edit, kTestInsert, kPhone, "1"},
                 {D::Click, kTestInsert, kSave}});
    (void)program.user.settle();
  };
  program.run({{D::Menu, "", kMenuBrowseTest}});
  save("Adam");
  ASSERT_TRUE(program.windowsCaptioned(kTestInsert).empty());
  // How many writes and flushes one save makes.
  env.resetCounters();
  save("Bolek");
  const platform::FaultInjectingEnv::Counters one = env.totals();
  ASSERT_GT(one.writes, 0u);
  ASSERT_GT(one.flushes, 0u);
  std::vector<std::string> stored = {"Adam|1", "Bolek|1"};
  // Once the disk is well: when the form stayed open after a save, the program told the
  // save failed, and stored nothing; the user answers, saves again and the record is
  // stored, without a word.
  auto finishSave = [&](const std::string& name) {
    tk::ShownBox box;
    if (!program.windowsCaptioned(kTestInsert).empty()) {
      ASSERT_TRUE(program.user.waitForMessage(&box)) << "the form stayed open without a word";
      EXPECT_EQ(box.caption, "Błąd dopisywania rekordu");
      ASSERT_FALSE(box.buttons.empty());
      ASSERT_TRUE(program.user.answerMessage(box.buttons.front()));
      (void)program.user.settle();
      EXPECT_EQ(program.tableRows("TEST").size(), stored.size());
      ASSERT_EQ(program.windowsCaptioned(kTestInsert).size(), 1u);
      program.run({{D::SeeText, kTestInsert, kName, name}, {D::Click, kTestInsert, kSave}});
      (void)program.user.settle();
      if (!program.windowsCaptioned(kTestInsert).empty() && program.user.waitForMessage(&box)) {
        std::string said;
        for (const std::string& line : box.lines) said += line + " ";
        ADD_FAILURE() << "saved again on a sound disk: " << said;
        (void)program.user.answerMessage(box.buttons.front());
        (void)program.user.settle();
      }
    }
    program.run({{D::SeeNoWindow, kTestInsert}});
    stored.push_back(name + "|1");
  };
  int injected = 0, lost = 0, duplicates = 0;
  // A disk that fails once, and one that goes on failing from there until space is freed.
  for (bool andAfter : {false, true}) {
  for (platform::OsError error : {platform::os_error::kDiskFull, platform::os_error::kWriteFault}) {
    for (Op op : {Op::kWrite, Op::kFlush}) {
      // Every write and flush of the save: those before its commit is durable make it
      // fail, those after (the home pages, the headers, their flushes) are its second
      // phase, which the next access completes if it cannot.
      const uint64_t count = op == Op::kWrite ? one.writes : one.flushes;
      for (uint64_t n = 1; n <= count; ++n) {
        const std::string name = std::string(andAfter ? "A" : "E") + std::to_string(error) +
                                 (op == Op::kWrite ? "w" : "f") + std::to_string(n);
        SCOPED_TRACE(name);
        env.clearFaults();
        Fault fault;
        fault.op = op;
        fault.nth = n;
        fault.error = error;
        fault.pathContains = "TEST.QVN";
        fault.andAfter = andAfter;
        env.addFault(fault);
        ++injected;
        save(name);
        // A disk that goes on failing meets the next save too, which then finds the
        // last one's second phase undone when that failed.
        const bool meanwhile = andAfter && program.windowsCaptioned(kTestInsert).empty();
        if (meanwhile) save("m" + name);
        env.clearFaults();
        if (meanwhile) stored.push_back(name + "|1");
        finishSave(meanwhile ? "m" + name : name);
        if (::testing::Test::HasFailure()) return;
        // A sound save after each case: a commit whose home writes failed is settled
        // before the next fault, so that each fault meets a save of its own.
        const size_t told = program.view.messages().size();
        save("ok" + name);
        program.run({{D::SeeNoWindow, kTestInsert}});
        EXPECT_EQ(program.view.messages().size(), told) << "a sound save after " << name;
        stored.push_back("ok" + name + "|1");
        std::vector<std::string> onDisk = program.tableRows("TEST");
        std::vector<std::string> expected = stored;
        std::sort(onDisk.begin(), onDisk.end());
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> missing, extra;
        std::set_difference(expected.begin(), expected.end(), onDisk.begin(), onDisk.end(), std::back_inserter(missing));
        std::set_difference(onDisk.begin(), onDisk.end(), expected.begin(), expected.end(), std::back_inserter(extra));
        lost += int(missing.size());
        duplicates += int(extra.size());
        ASSERT_EQ(onDisk, expected);
      }
    }
  }
  }
  std::fprintf(stderr, "faults injected: %d (a save makes %llu writes and %llu flushes); records lost: %d, stored twice: %d\n",
               injected, static_cast<unsigned long long>(one.writes), static_cast<unsigned long long>(one.flushes), lost,
               duplicates);
}

}  // namespace
}  // namespace qv::testapp::e2e
