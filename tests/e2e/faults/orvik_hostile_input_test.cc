// The program `orvik` fed hostile input: text the ANSI code page (Windows-1250) cannot hold,
// typed and pasted, a paste far longer than a field, a TEST.QVN that is no sound data file
// and an environment file full of garbage. Each is refused or shown changed before anything
// is stored, or ends the program with its warning, and never brings it down. Each case
// runs in a child process of its own (child_case.h).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "apps/orvik/resources.h"
#include "runtime/values/environment_file.h"
#include "store/scratch_dir_test_util.h"
#include "tests/e2e/faults/child_case.h"
#include "tests/e2e/faults/fault_cases.h"
#include "tests/e2e/faults/orvik_user.h"
#include "toolkit/toolkit.h"

namespace qv::e2e::faults {
namespace {

namespace list = orvik::list;
namespace form = orvik::form;

const char* const kList = "Browse the test File";
const char* const kInsertForm = "Adding a test Record";

class OrvikHostileInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(prepareOrvik(), 0); }
  void SetUp() override {
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    previous_ = here;
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(::chdir(previous_.c_str()), 0); }

  static tk::WindowId openList(OrvikUser& u) {
    if (!u.start() || !u.user.click(u.frame, orvik::frame::kBrowseTest)) return 0;
    const tk::WindowId w = u.captioned(kList);
    (void)u.user.settle();
    return w;
  }
  // Opens the insert form and puts the texts into its two entries, typed or pasted.
  static tk::WindowId fill(OrvikUser& u, tk::WindowId listWindow, const std::string& name, const std::string& phone,
                           bool pasted) {
    if (!u.user.click(listWindow, list::kInsert)) return 0;
    const tk::WindowId f = u.captioned(kInsertForm);
    if (f == 0) return 0;
    auto put = [&](int entry, const std::string& text) {
      return pasted ? u.user.edit(f, form::entry(entry), text) : u.user.type(f, form::entry(entry), text);
    };
    return put(0, name) && put(1, phone) ? f : 0;
  }

  // Presses OK until the form closes (once per entry and once more at most) and checks that
  // the record stored is what the entries showed when OK was pressed: a refused save (a
  // beep) shows the refused entry as the record would hold it, with nothing stored.
  static void saveAsShown(OrvikUser& u, tk::WindowId f, const std::string& name, const std::string& phone) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      ASSERT_TRUE(u.user.settle());  // an entry refused at Enter shows its replacement first
      const std::string shown = u.text(f, form::entry(0)) + "|" + u.text(f, form::entry(1));
      ASSERT_TRUE(u.user.click(f, form::ok(2)));
      ASSERT_TRUE(u.user.settle());
      tk::WindowState s;
      if (!u.user.readWindow(f, &s)) {
        EXPECT_EQ(shown, name + "|" + phone) << "stored text the entries did not show";
        EXPECT_EQ(storedTest(), std::vector<std::string>{name + "|" + phone});
        EXPECT_EQ(u.messagesShown(), 0u) << u.messageSince(0);
        return;
      }
      EXPECT_NE(u.text(f, form::entry(0)) + "|" + u.text(f, form::entry(1)), shown)
          << "refused without showing what the record would hold";
      EXPECT_TRUE(storedTest().empty()) << "stored although the form stays";
    }
    ADD_FAILURE() << "the form refused what it shows";
  }

  store::testing::ScratchDir dir;
  std::string previous_;
};

// Characters Windows-1250 lacks: the entry is refused (at Enter, or at OK) and then shows
// what the record would hold; only a save of what the user now sees stores it.
TEST_F(OrvikHostileInput, TextTheCodePageLacksIsShownReplacedBeforeItIsSaved) {
  const struct {
    const char* typed;
    const char* shown;
  } cases[] = {
      {"Иван Петров", "???? ??????"},  // Cyrillic
      {"Jan 😀 Kot", "Jan ? Kot"},      // an emoji (one character, four bytes)
      {"王小明", "???"},                 // CJK
      {"Zoë Ødegård", "Zoë ?deg?rd"},   // Latin letters of other code pages
      {"Łódź \xff\xfe", "Łódź ??"},     // malformed UTF-8
  };
  for (bool pasted : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.typed) + (pasted ? " pasted" : " typed"));
      CaseResult r;
      ASSERT_TRUE(runInChild(
          [&](CaseResult*) {
            (void)::unlink(dir.file("TEST.QVN").c_str());
            auto* u = new OrvikUser;
            const tk::WindowId l = openList(*u);
            ASSERT_NE(l, 0);
            const tk::WindowId f = fill(*u, l, c.typed, "1", pasted);
            ASSERT_NE(f, 0);
            saveAsShown(*u, f, c.shown, "1");
          },
          &r));
    }
  }
}

// A paste far longer than a field, and text one character longer than its picture: the
// save is refused until the entry shows what the field holds, and stores that; an emoji
// beyond it changes nothing.
TEST_F(OrvikHostileInput, AHundredThousandCharacterPasteKeepsWhatTheFieldHolds) {
  std::string paste;
  while (paste.size() < 100000) paste += "Ąbcdefghij";  // 11 bytes, 10 characters
  const std::string held = "ĄbcdefghijĄbcdefghijĄbcdefghij";  // the 30 of "@s30"
  const struct {
    std::string name;
    bool pasted;
  } cases[] = {
      {paste, true},
      {paste + "😀", true},
      {held + "x", false},  // one character past the picture
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 12) + "... of " + std::to_string(c.name.size()) + " bytes");
    CaseResult r;
    ASSERT_TRUE(runInChild(
        [&](CaseResult*) {
          (void)::unlink(dir.file("TEST.QVN").c_str());
          auto* u = new OrvikUser;
          const tk::WindowId l = openList(*u);
          ASSERT_NE(l, 0);
          const tk::WindowId f = fill(*u, l, c.name, c.name, c.pasted);
          ASSERT_NE(f, 0);
          saveAsShown(*u, f, held, held);
        },
        &r));
  }
}

std::string randomBytes(size_t n) {
  std::string out;
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    out.push_back(static_cast<char>(x >> 24));
  }
  return out;
}

std::string fileState(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return "missing";
  if (S_ISDIR(st.st_mode)) return "directory";
  return store::testing::readWhole(path);
}

// A TEST.QVN that is no sound data file: opening the list gives warning 30 and the program
// halts with "Disk Error", the file left as it was.
TEST_F(OrvikHostileInput, ADamagedTestFileGivesWarning30AndTheProgramHaltsWithTheFileAsItWas) {
  CaseResult made;
  ASSERT_TRUE(runInChild(
      [&](CaseResult*) {
        (void)::unlink(dir.file("TEST.QVN").c_str());
        auto* u = new OrvikUser;
        const tk::WindowId l = openList(*u);
        ASSERT_NE(l, 0);
        for (int i = 0; i < 20; ++i) {
          const tk::WindowId f = fill(*u, l, "name " + std::to_string(i), std::to_string(i), false);
          ASSERT_NE(f, 0);
          ASSERT_TRUE(u->user.click(f, form::ok(2)));
          ASSERT_TRUE(u->gone(f));
        }
        ASSERT_TRUE(u->user.click(u->frame, -3));
        ASSERT_TRUE(u->gone(u->frame));
        tk::joinThreads();
      },
      &made));
  const std::string sound = store::testing::readWhole(dir.file("TEST.QVN"));
  ASSERT_GT(sound.size(), 1024u);
  const struct {
    const char* what;
    std::string bytes;  // "" with directory: a directory of that name
    bool directory;
    const char* error;
  } cases[] = {
      {"truncated in a page", sound.substr(0, sound.size() / 2), false, "Possible data corruption in file (2172)"},
      {"truncated in its header", sound.substr(0, 64), false, "Invalid Data File (36)"},
      {"random bytes", randomBytes(8192), false, "Invalid Data File (36)"},
      {"a directory", "", true, "Access Denied (5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("TEST.QVN");
    (void)::unlink(path.c_str());
    (void)::rmdir(path.c_str());
    if (c.directory) {
      ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    } else {
      store::testing::writeWhole(path, c.bytes);
    }
    const std::string before = fileState(path);
    CaseResult r;
    ASSERT_TRUE(runInChild(
        [&](CaseResult* out) {
          static CaseResult* result = out;
          static OrvikUser* user = new OrvikUser;
          tk::setHaltHook([](int code) {
            for (const auto& m : user->view.messages())
              result->addBox(m.caption + "|" + (m.lines.empty() ? "" : m.lines[0]));
            result->values[0] = code;
            childReport().send(result);
            std::_Exit(0);
          });
          ASSERT_TRUE(user->start());
          ASSERT_TRUE(user->user.click(user->frame, orvik::frame::kBrowseTest));
          tk::ShownBox box;
          for (int i = 0; i < 4 && user->user.waitForMessage(&box); ++i) (void)user->user.answerMessage(box.buttons.front());
          ADD_FAILURE() << "the program went on";
        },
        &r));
    const std::vector<std::string> shown = splitBoxes(r.boxes);
    ASSERT_EQ(shown.size(), 2u) << r.boxes;
    EXPECT_EQ(shown[0], std::string("File Access Error|File (test) could not be opened.  Error: ") + c.error + ".");
    EXPECT_EQ(shown[1], "Halt|Disk Error");
    EXPECT_EQ(r.values[0], 3) << "the program ended by a disk error says so in its exit code";
    EXPECT_EQ(fileState(path), before) << "the damaged file was changed";
  }
  (void)::rmdir(dir.file("TEST.QVN").c_str());
}

// An environment file with garbage read after the program's own: the program starts, its
// list opens without a warning, and a save is stored.
TEST_F(OrvikHostileInput, GarbageInTheEnvironmentFileLeavesTheProgramWorking) {
  static const char kNul[] = "VELMSG1=a\0b\nVELCOLSEQ=\0\n";
  const std::string texts[] = {
      "VELCOLSEQ=ZYXWVUTSRQPONMLKJIHGFEDCBA\n",
      "VELCOLSEQ=\"\"\"\nVELCOLSEQ=,,,,\n",
      "VELBUTTON=" + std::string(300, ',') + std::string(5000, 'x') + "\n",
      "VELCHARSET=OEM\nVELCASE=abc\nVELDIGRAPH=\xa3L,,x\n",
      "VELMSG4294967295=x\nVELMSG99999999999=y\nVELMSG=\nVELMONTH=\nVELAMPM=,,,\n",
      std::string(100000, '=') + "\n" + std::string(100000, 'V') + "=1\n",
      std::string(kNul, sizeof kNul - 1),
      randomBytes(4096),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    CaseResult r;
    ASSERT_TRUE(runInChild(
        [&](CaseResult*) {
          (void)::unlink(dir.file("TEST.QVN").c_str());
          store::testing::writeWhole(dir.file("garbage.ENV"), text);
          ASSERT_EQ(loadEnvironment(dir.file("garbage.ENV")), 0);
          auto* u = new OrvikUser;
          const tk::WindowId l = openList(*u);
          ASSERT_NE(l, 0);
          const tk::WindowId f = fill(*u, l, "Łukasz", "1", false);
          ASSERT_NE(f, 0);
          ASSERT_TRUE(u->user.click(f, form::ok(2)));
          ASSERT_TRUE(u->gone(f));
          EXPECT_EQ(storedTest(), std::vector<std::string>{"Łukasz|1"});
          EXPECT_EQ(u->messagesShown(), 0u) << u->messageSince(0);
        },
        &r));
  }
}

}  // namespace
}  // namespace qv::e2e::faults
