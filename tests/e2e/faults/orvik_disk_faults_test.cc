// The program `orvik` on a disk that fails: ENOSPC and EIO at every write and flush of a
// form's save, a delete and a report, a directory the user cannot write in, and a data
// file another program deletes while the list shows it. Each failure gives one of the
// program's warnings, nothing that failed is shown done, and the form keeps the user's
// text. Each case runs in a child process of its own (child_case.h).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "apps/dictionary/dictionary.h"
#include "apps/orvik/resources.h"
#include "store/file_statements.h"
#include "platform/env.h"
#include "platform/fault_env.h"
#include "store/scratch_dir_test_util.h"
#include "tests/e2e/faults/child_case.h"
#include "tests/e2e/faults/fault_cases.h"
#include "tests/e2e/faults/orvik_user.h"

namespace qv::e2e::faults {
namespace {

namespace list = orvik::list;
namespace form = orvik::form;
using Fault = platform::FaultInjectingEnv::Fault;
using Op = platform::FaultInjectingEnv::Op;

const char* const kList = "Browse the test File";

// Whether the rows `storedTest` read hold `row` ("name|phone").
bool holds(const std::vector<std::string>& stored, const std::string& row) {
  return std::find(stored.begin(), stored.end(), row) != stored.end();
}

const char* const kInsertForm = "Adding a test Record";

// The warnings a failing disk may bring.
const std::set<std::string> kWarnings = {
    "Record Insert Error",      "Record Update Error", "Update Operation Error", "Delete Operation Error",
    "Transaction Framing Error", "File Access Error",  "File Creation Error",    "Process PUT Error",
    "Process DELETE Error",     "Print Error"};


class OrvikDiskFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(prepareOrvik(), 0); }
  static void TearDownTestSuite() {
    std::fprintf(stderr, "[ figures ] orvik disk faults injected: %d, failures warned: %d, done without a word: %d\n",
                 injected, warned, silent);
  }
  void SetUp() override {
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    previous_ = here;
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(::chdir(previous_.c_str()), 0); }

  void arm(const Injection& f, const std::string& path) {
    env.clearFaults();
    env.addFault(faultOf(f, path));
  }

  // In the child: the program started with its TEST list open.
  tk::WindowId openList(OrvikUser& u) {
    if (!u.start() || !u.user.click(u.frame, orvik::frame::kBrowseTest)) return 0;
    const tk::WindowId w = u.captioned(kList);
    (void)u.user.settle();
    return w;
  }
  // Adds a record through the form; true when the form closed without a word.
  static bool add(OrvikUser& u, tk::WindowId listWindow, const std::string& name) {
    const size_t seen = u.messagesShown();
    if (!u.user.click(listWindow, list::kInsert)) return false;
    const tk::WindowId f = u.captioned(kInsertForm);
    if (f == 0 || !u.user.type(f, form::entry(0), name) || !u.user.type(f, form::entry(1), "1")) return false;
    return u.user.click(f, form::ok(2)) && u.gone(f) && u.messagesShown() == seen;
  }
  static int rowOf(OrvikUser& u, tk::WindowId listWindow, const std::string& name) {
    const std::vector<std::string> names = u.names(listWindow);
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? 0 : static_cast<int>(it - names.begin()) + 1;
  }
  // Chooses the record's row and presses Delete; true once the delete's question is on show.
  static bool askToDelete(OrvikUser& u, tk::WindowId listWindow, const std::string& name) {
    tk::ShownBox box;
    return u.user.chooseRow(listWindow, list::kList, rowOf(u, listWindow, name)) &&
           u.user.click(listWindow, list::kDelete) && u.user.waitForMessage(&box);
  }
  // Answers every box on show with its last button and keeps those shown since `seen`,
  // but for the questions the user asked for; values[7] counts those no warning names.
  static void answerAll(OrvikUser& u, size_t seen, CaseResult* r) {
    tk::ShownBox box;
    while (u.user.waitForMessage(&box, 300)) {
      if (box.buttons.empty() || !u.user.answerMessage(box.buttons.back())) break;
      (void)u.user.settle();
    }
    const std::vector<tk::headless::ShownMessage> shown = u.view.messages();
    for (size_t i = seen; i < shown.size(); ++i) {
      const std::string first = shown[i].lines.empty() ? "" : shown[i].lines[0];
      if (shown[i].caption == "Confirm Delete" || first == "Do you want to print the report?") continue;
      std::string text = shown[i].caption + "|";
      for (const std::string& line : shown[i].lines) text += line + " ";
      r->addBox(text);
      r->values[7] += kWarnings.count(shown[i].caption) == 0;
    }
  }
  static std::vector<std::string> boxes(const CaseResult& r) { return splitBoxes(r.boxes); }
  static int injected, warned, silent;
  store::testing::ScratchDir dir;
  std::string previous_;
  platform::FaultInjectingEnv env;
  platform::ScopedEnv scoped{&env};
};
int OrvikDiskFaults::injected = 0;
int OrvikDiskFaults::warned = 0;
int OrvikDiskFaults::silent = 0;

// A save that meets a failing write or flush, at every one it makes: a warning, the form
// stays open with the user's text and nothing is stored; a save that says nothing is on
// disk (a fault after its commit is durable fails none of it).
TEST_F(OrvikDiskFaults, AFailedSaveWarnsAndKeepsTheFormWithTheUsersText) {
  CaseResult counted;
  ASSERT_TRUE(runInChild(
      [&](CaseResult* out) {
        auto* u = new OrvikUser;
        const tk::WindowId l = openList(*u);
        ASSERT_NE(l, 0);
        ASSERT_TRUE(add(*u, l, "Adam"));
        env.resetCounters();
        ASSERT_TRUE(add(*u, l, "Bolek"));
        out->values[0] = static_cast<int32_t>(env.totals().writes);
        out->values[1] = static_cast<int32_t>(env.totals().flushes);
      },
      &counted));
  const uint64_t writes = uint64_t(counted.values[0]), flushes = uint64_t(counted.values[1]);
  ASSERT_GT(writes, 3u);
  ASSERT_GT(flushes, 0u);
  std::fprintf(stderr, "an orvik save makes %llu writes and %llu flushes\n", static_cast<unsigned long long>(writes),
               static_cast<unsigned long long>(flushes));
  for (const Injection& f : everyFault(writes, flushes)) {
    const std::string name = nameOf(f);
    SCOPED_TRACE(name);
    CaseResult r;
    ASSERT_TRUE(runInChild(
        [&](CaseResult* out) {
          auto* u = new OrvikUser;
          const tk::WindowId l = openList(*u);
          ASSERT_NE(l, 0);
          ASSERT_TRUE(u->user.click(l, list::kInsert));
          const tk::WindowId fw = u->captioned(kInsertForm);
          ASSERT_NE(fw, 0);
          ASSERT_TRUE(u->user.type(fw, form::entry(0), name));
          ASSERT_TRUE(u->user.type(fw, form::entry(1), "1"));
          const size_t seen = u->messagesShown();
          arm(f, "TEST.QVN");
          ASSERT_TRUE(u->user.click(fw, form::ok(2)));
          (void)u->user.settle();
          answerAll(*u, seen, out);
          env.clearFaults();
          tk::WindowState s;
          out->values[0] = u->user.readWindow(fw, &s);
          out->values[1] = out->values[0] && u->text(fw, form::entry(0)) == name;
          const std::vector<std::string> stored = storedTest();
          out->values[2] = holds(stored, name + "|1");
        },
        &r));
    ++injected;
    if (boxes(r).empty()) {
      ++silent;
      EXPECT_FALSE(r.values[0]) << "the form stayed open without a word";
      EXPECT_TRUE(r.values[2]) << "the form closed without a word, yet nothing is stored";
    } else {
      ++warned;
      EXPECT_EQ(r.values[7], 0) << "no warning of the program: " << r.boxes;
      EXPECT_TRUE(r.values[0]) << "the form closed after a warning: " << r.boxes;
      EXPECT_TRUE(r.values[1]) << "the form lost the user's text";
      EXPECT_FALSE(r.values[2]) << "stored although a warning said it failed: " << r.boxes;
    }
  }
}

// A delete that meets a failing write or flush, at every one it makes, warns and keeps
// the record in the list and on disk; one that says nothing is gone from both.
TEST_F(OrvikDiskFaults, AFailedDeleteWarnsAndKeepsTheRecord) {
  CaseResult counted;
  ASSERT_TRUE(runInChild(
      [&](CaseResult* out) {
        auto* u = new OrvikUser;
        const tk::WindowId l = openList(*u);
        ASSERT_NE(l, 0);
        ASSERT_TRUE(add(*u, l, "Adam"));
        ASSERT_TRUE(askToDelete(*u, l, "Adam"));
        env.resetCounters();
        ASSERT_TRUE(u->user.answerMessage("OK"));
        (void)u->user.settle();
        out->values[0] = static_cast<int32_t>(env.totals().writes);
        out->values[1] = static_cast<int32_t>(env.totals().flushes);
      },
      &counted));
  const uint64_t writes = uint64_t(counted.values[0]), flushes = uint64_t(counted.values[1]);
  ASSERT_GT(writes, 3u);
  std::fprintf(stderr, "an orvik delete makes %llu writes and %llu flushes\n", static_cast<unsigned long long>(writes),
               static_cast<unsigned long long>(flushes));
  for (const Injection& f : everyFault(writes, flushes)) {
    const std::string name = "d" + nameOf(f);
    SCOPED_TRACE(name);
    CaseResult r;
    ASSERT_TRUE(runInChild(
        [&](CaseResult* out) {
          auto* u = new OrvikUser;
          const tk::WindowId l = openList(*u);
          ASSERT_NE(l, 0);
          ASSERT_TRUE(add(*u, l, name));
          ASSERT_TRUE(askToDelete(*u, l, name));
          const size_t seen = u->messagesShown();
          arm(f, "TEST.QVN");
          ASSERT_TRUE(u->user.answerMessage("OK"));
          (void)u->user.settle();
          answerAll(*u, seen, out);
          env.clearFaults();
          const std::vector<std::string> stored = storedTest();
          out->values[0] = holds(stored, name + "|1");
          out->values[1] = rowOf(*u, l, name) != 0;
        },
        &r));
    ++injected;
    if (boxes(r).empty()) {
      ++silent;
      EXPECT_FALSE(r.values[0]) << "deleted without a word, yet on disk";
      EXPECT_FALSE(r.values[1]) << "deleted without a word, yet in the list";
    } else {
      ++warned;
      EXPECT_EQ(r.values[7], 0) << "no warning of the program: " << r.boxes;
      EXPECT_TRUE(r.values[0]) << "warned, yet gone from disk: " << r.boxes;
      EXPECT_TRUE(r.values[1]) << "the list lost a record that is on disk";
    }
  }
}

// After a delete that met a full disk the transaction is over: once the disk has room the
// same record deletes without a word, and a save after it is stored.
TEST_F(OrvikDiskFaults, ADeleteAndASaveAfterADeleteThatMetAFullDiskSucceed) {
  CaseResult r;
  ASSERT_TRUE(runInChild(
      [&](CaseResult* out) {
        auto* u = new OrvikUser;
        const tk::WindowId l = openList(*u);
        ASSERT_NE(l, 0);
        ASSERT_TRUE(add(*u, l, "Adam"));
        ASSERT_TRUE(askToDelete(*u, l, "Adam"));
        size_t seen = u->messagesShown();
        arm(Injection{Op::kWrite, 1, platform::os_error::kDiskFull, false}, "TEST.QVN");
        ASSERT_TRUE(u->user.answerMessage("OK"));
        (void)u->user.settle();
        CaseResult failed;
        answerAll(*u, seen, &failed);
        env.clearFaults();
        out->values[0] = !boxes(failed).empty();
        std::vector<std::string> stored = storedTest();
        out->values[1] = holds(stored, "Adam|1");

        seen = u->messagesShown();
        ASSERT_TRUE(askToDelete(*u, l, "Adam"));
        ASSERT_TRUE(u->user.answerMessage("OK"));
        (void)u->user.settle();
        CaseResult again;
        answerAll(*u, seen, &again);
        out->say(std::string("delete:") + again.boxes);
        out->values[2] = add(*u, l, "Bolek");
        stored = storedTest();
        out->values[3] = holds(stored, "Adam|1");
        out->values[4] = holds(stored, "Bolek|1");
      },
      &r));
  EXPECT_TRUE(r.values[0]) << "the delete on a full disk said nothing";
  EXPECT_TRUE(r.values[1]) << "the delete on a full disk took the record";
  EXPECT_STREQ(r.words, "delete:; ") << "the later delete warned";
  EXPECT_TRUE(r.values[2]) << "the later save warned or kept the form";
  EXPECT_FALSE(r.values[3]) << "the later delete left the record on disk";
  EXPECT_TRUE(r.values[4]) << "the later save stored nothing";
}

// The user answers Yes when asked to try the delete again, the disk well by then: the
// record is deleted without a further word, from disk and from the list.
TEST_F(OrvikDiskFaults, ADeleteTriedAgainAfterAFullDiskSucceeds) {
  for (const Injection& f : everyFault(6, 4)) {
    if (f.error != platform::os_error::kDiskFull) continue;
    SCOPED_TRACE(nameOf(f));
    CaseResult r;
    ASSERT_TRUE(runInChild(
        [&](CaseResult* out) {
          auto* u = new OrvikUser;
          const tk::WindowId l = openList(*u);
          ASSERT_NE(l, 0);
          ASSERT_TRUE(add(*u, l, "Adam"));
          ASSERT_TRUE(askToDelete(*u, l, "Adam"));
          arm(f, "TEST.QVN");
          ASSERT_TRUE(u->user.answerMessage("OK"));
          (void)u->user.settle();
          // Every box answered with its last button, but the question to try again: Yes,
          // once the disk has room.
          int asked = 0;
          tk::ShownBox box;
          while (u->user.waitForMessage(&box, 300) && !box.buttons.empty()) {
            const bool again = std::find(box.buttons.begin(), box.buttons.end(), "Yes") != box.buttons.end();
            if (again) {
              env.clearFaults();
              ++asked;
            }
            std::string text = box.caption + "|";
            for (const std::string& line : box.lines) text += line + " ";
            if (asked > 0 && !again) out->addBox(text);  // warned after the user tried again
            if (!u->user.answerMessage(again && asked == 1 ? "Yes" : box.buttons.back())) break;
            (void)u->user.settle();
          }
          env.clearFaults();
          out->values[0] = asked;
          const std::vector<std::string> stored = storedTest();
          out->values[1] = holds(stored, "Adam|1");
          out->values[2] = rowOf(*u, l, "Adam") != 0;
        },
        &r));
    if (r.values[0] == 0) {
      EXPECT_FALSE(r.values[1]) << "not asked to try again, yet still on disk";
      continue;
    }
    EXPECT_STREQ(r.boxes, "") << "the delete tried again failed";
    EXPECT_FALSE(r.values[1]) << "the delete tried again left the record on disk";
    EXPECT_FALSE(r.values[2]) << "the list still shows the deleted record";
  }
}

// A report on a disk that fails its page file, at every open, creation, write and flush:
// a report that met a fault warns and prints nothing, never "printed".
TEST_F(OrvikDiskFaults, AFailedReportWarnsAndNeverSaysPrinted) {
  const std::string printed =
      "Print Report|There is no printer: the report was printed into the file " + dir.file("test-report.pdf") + ". ";
  auto report = [&](CaseResult* out, const Injection* f) {
    (void)::unlink(dir.file("TEST.QVN").c_str());
    auto* u = new OrvikUser;
    const tk::WindowId l = openList(*u);
    ASSERT_NE(l, 0);
    ASSERT_TRUE(add(*u, l, "Adam"));
    ASSERT_TRUE(add(*u, l, "Bolek"));
    env.resetCounters();
    const size_t seen = u->messagesShown();
    if (f != nullptr) arm(*f, "");
    ASSERT_TRUE(u->user.click(u->frame, orvik::frame::kReportTest));
    tk::ShownBox box;
    tk::WindowId preview = 0;
    for (int i = 0; i < 400 && preview == 0; ++i) {
      if (u->user.waitForMessage(&box, 25)) break;
      preview = u->captioned("Report Preview", 0);
    }
    if (preview != 0 && u->user.settle() && u->user.click(preview, orvik::preview::kPrint) &&
        u->user.waitForMessage(&box) && box.lines.at(0) == "Do you want to print the report?") {
      EXPECT_TRUE(u->user.answerMessage("Yes"));
    }
    answerAll(*u, seen, out);
    const platform::FaultInjectingEnv::Counters c = env.totals();
    env.clearFaults();
    out->values[0] = static_cast<int32_t>(c.opens);
    out->values[1] = static_cast<int32_t>(c.creates);
    out->values[2] = static_cast<int32_t>(c.writes);
    out->values[3] = static_cast<int32_t>(c.flushes);
    out->values[4] = static_cast<int32_t>(u->view.printed().size());
    out->values[5] = storedTest() == std::vector<std::string>{"Adam|1", "Bolek|1"};
  };
  CaseResult sound;
  ASSERT_TRUE(runInChild([&](CaseResult* r) { report(r, nullptr); }, &sound));
  ASSERT_EQ(boxes(sound), std::vector<std::string>{printed}) << sound.boxes;
  ASSERT_GT(sound.values[4], 0);
  ASSERT_GT(sound.values[2], 0);
  std::fprintf(stderr, "an orvik report makes %d opens, %d creations, %d writes and %d flushes\n", sound.values[0],
               sound.values[1], sound.values[2], sound.values[3]);
  std::vector<Injection> faults = everyFault(uint64_t(sound.values[2]), uint64_t(sound.values[3]));
  addOpenFaults(uint64_t(sound.values[0]), uint64_t(sound.values[1]), &faults);
  for (const Injection& f : faults) {
    SCOPED_TRACE(nameOf(f));
    CaseResult r;
    ASSERT_TRUE(runInChild([&](CaseResult* out) { report(out, &f); }, &r));
    ++injected;
    const std::vector<std::string> shown = boxes(r);
    std::fprintf(stderr, "%s: %s pages printed %d\n", nameOf(f).c_str(), r.boxes, r.values[4]);
    EXPECT_TRUE(r.values[5]) << "TEST changed by a report";
    const bool saidPrinted = std::find(shown.begin(), shown.end(), printed) != shown.end();
    if (shown.size() == 1 && saidPrinted) {
      ++silent;
      EXPECT_EQ(r.values[4], sound.values[4]) << "said printed, yet pages are missing";
    } else {
      ++warned;
      EXPECT_FALSE(saidPrinted) << "a failed report said it printed: " << r.boxes;
      EXPECT_EQ(r.values[4], 0) << "pages printed by a report that failed";
      EXPECT_FALSE(shown.empty()) << "the report stopped without a word";
    }
  }
}

// A data file another program deletes while the list shows it: the next save warns and the
// form keeps the user's text, the next delete warns; nothing lands in a file no one can
// open again.
TEST_F(OrvikDiskFaults, ADataFileDeletedByAnotherProgramWarnsAtTheNextSaveAndDelete) {
  CaseResult r;
  ASSERT_TRUE(runInChild(
      [&](CaseResult* out) {
        (void)::unlink(dir.file("TEST.QVN").c_str());
        auto* u = new OrvikUser;
        const tk::WindowId l = openList(*u);
        ASSERT_NE(l, 0);
        ASSERT_TRUE(add(*u, l, "Adam"));
        ASSERT_EQ(::unlink(dir.file("TEST.QVN").c_str()), 0);  // the other program
        size_t seen = u->messagesShown();
        ASSERT_TRUE(u->user.click(l, list::kInsert));
        const tk::WindowId fw = u->captioned(kInsertForm);
        ASSERT_NE(fw, 0);
        ASSERT_TRUE(u->user.type(fw, form::entry(0), "Bolek"));
        ASSERT_TRUE(u->user.type(fw, form::entry(1), "1"));
        ASSERT_TRUE(u->user.click(fw, form::ok(2)));
        (void)u->user.settle();
        answerAll(*u, seen, out);
        tk::WindowState s;
        out->values[0] = u->user.readWindow(fw, &s) && u->text(fw, form::entry(0)) == "Bolek";
        ASSERT_TRUE(u->user.click(fw, form::cancel(2)));
        tk::ShownBox box;
        if (u->user.waitForMessage(&box, 1000)) {
          ASSERT_TRUE(u->user.answerMessage(box.buttons.back()));
        }
        ASSERT_TRUE(u->gone(fw));
        seen = u->messagesShown();
        ASSERT_TRUE(askToDelete(*u, l, "Adam"));
        ASSERT_TRUE(u->user.answerMessage("OK"));
        (void)u->user.settle();
        answerAll(*u, seen, out);
        out->values[1] = platform::Env::system().fileExists(dir.file("TEST.QVN"));
      },
      &r));
  const std::vector<std::string> shown = boxes(r);
  ASSERT_GE(shown.size(), 2u) << r.boxes;
  EXPECT_EQ(shown[0], "Record Insert Error|An error was experienced during the update of record.  Error: File Not Found (302). ");
  EXPECT_NE(shown[1].find("File Not Found"), std::string::npos) << r.boxes;
  EXPECT_EQ(r.values[7], 0) << r.boxes;
  EXPECT_TRUE(r.values[0]) << "the form lost the user's text";
  EXPECT_FALSE(r.values[1]);
  injected += 2;
  warned += 2;
}

// A directory the user cannot write in: the file in it still takes saves, and a file that
// must be made there gives the warning that ends the program.
TEST_F(OrvikDiskFaults, AReadOnlyDirectoryKeepsSavesAndRefusesANewFileWithAWarning) {
  (void)::unlink(dir.file("TEST.QVN").c_str());
  (void)::unlink(dir.file("PLI.QVN").c_str());
  CaseResult r;
  // TEST.QVN made while the directory may still be written.
  ASSERT_TRUE(runInChild(
      [&](CaseResult*) {
        auto* u = new OrvikUser;
        const tk::WindowId l = openList(*u);
        ASSERT_NE(l, 0);
        ASSERT_TRUE(add(*u, l, "Adam"));
      },
      &r));
  ASSERT_TRUE(runInChild(
      [&](CaseResult* out) {
        if (::geteuid() == 0) {
          // The user: one who owns the directory and its files, and no longer root.
          std::vector<std::string> names;
          ASSERT_EQ(platform::Env::system().listDirectory(dir.path(), &names), 0);
          for (const std::string& n : names) ASSERT_EQ(::chown(dir.file(n).c_str(), 65534, 65534), 0) << n;
          ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
          ASSERT_EQ(::setgid(65534), 0);
          ASSERT_EQ(::setuid(65534), 0);
        }
        ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
        auto* u = new OrvikUser;
        const tk::WindowId l = openList(*u);
        ASSERT_NE(l, 0);
        const size_t seen = u->messagesShown();
        out->values[0] = add(*u, l, "Bolek");
        answerAll(*u, seen, out);
        for (const std::string& row : storedTest()) out->say(row);
        ASSERT_TRUE(u->user.click(u->frame, orvik::frame::kBrowsePli));
        tk::ShownBox box;
        ASSERT_TRUE(u->user.waitForMessage(&box));
        out->addBox(box.caption + "|" + (box.lines.empty() ? "" : box.lines[0]));
        out->values[1] = platform::Env::system().fileExists(dir.file("PLI.QVN"));
        childReport().send(out);
        // The warning ends the program (exit code 3), after its "Halt" box.
        (void)u->user.answerMessage(box.buttons.empty() ? "OK" : box.buttons.front());
        for (int i = 0; i < 3 && u->user.waitForMessage(&box, 2000); ++i) (void)u->user.answerMessage(box.buttons.front());
        tk::joinThreads();
        std::_Exit(0);
      },
      &r, 3));
  (void)::chmod(dir.path().c_str(), 0755);  // the scratch directory goes afterwards
  const std::vector<std::string> shown = boxes(r);
  ASSERT_EQ(shown.size(), 1u) << r.boxes;
  EXPECT_EQ(shown[0], "File Creation Error|Error: (Access Denied (5)) creating pli.  Press OK to end this application.");
  EXPECT_TRUE(r.values[0]);
  EXPECT_STREQ(r.words, "Adam|1; Bolek|1; ");
  EXPECT_FALSE(r.values[1]);
  ++injected;
  ++warned;
}

}  // namespace
}  // namespace qv::e2e::faults
