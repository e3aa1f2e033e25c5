// The program `test` on a disk that fails: ENOSPC and EIO at every write and flush of a
// delete and of a report, a directory that refuses new files, and a data file another
// program deletes while the list shows it. Every failure is told with the catalogue's
// message, nothing that failed is reported done, and what the user typed stays on show.
// Each case runs in a child process of its own (child_case.h).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/fault_env.h"
#include "tests/e2e/faults/child_case.h"
#include "tests/e2e/faults/fault_cases.h"
#include "tests/e2e/test_program/headless_program.h"

namespace qv::e2e::faults {
namespace {

using testapp::e2e::Do;
using testapp::e2e::HeadlessProgramHarness;
using Fault = platform::FaultInjectingEnv::Fault;
using Op = platform::FaultInjectingEnv::Op;

const char* const kTestList = "Przeglądaj plik test";
const char* const kTestInsert = "Dopisywanie rekordu w pliku test";
const char* const kPliList = "Przeglądaj plik pli";
const char* const kPliInsert = "Dopisywanie rekordu w pliku pli";
const char* const kPreview = "Podgląd wydruku";
const char* const kAskDelete = "Na pewno chcesz usunąć ten rekord?";
const char* const kAskPrint = "Czy drukować Mój Panie ?";
constexpr int kMenuBrowseTest = -9;
constexpr int kMenuBrowsePli = -10;
constexpr int kMenuReportTest = -12;
constexpr int kList = 1;
constexpr int kInsert = 2;
constexpr int kDelete = 4;
constexpr int kName = 4;
constexpr int kPhone = 6;
constexpr int kSave = 7;
constexpr int kNazwy = 4;
constexpr int kPliSave = 5;
constexpr int kPrint = 11;

// The catalogue's captions a failing disk may bring.
const std::set<std::string> kCatalogueCaptions = {
    "Transkacja została anulowana", "Błąd usuwania rekordu", "Rekord nie został usunięty",
    "Błąd dopisywania rekordu",     "Błąd dostępu do pliku", "Błąd tworzenia pliku",
    "Rekord nie został zaktualizowany"};

class DiskFaults : public ::testing::Test {
 protected:
  // Each test on a TEST.QVN of its own (the program makes it afresh).
  void SetUp() override { (void)::unlink(program.file("TEST.QVN").c_str()); }
  static void TearDownTestSuite() {
    std::fprintf(stderr, "[ figures ] test disk faults injected: %d, failures told: %d, done without a word: %d\n",
                 injected, told, silent);
  }

  void arm(Op op, uint64_t nth, platform::OsError error, bool andAfter, const std::string& path) {
    env.clearFaults();
    Fault fault;
    fault.op = op;
    fault.nth = nth;
    fault.error = error;
    fault.andAfter = andAfter;
    fault.pathContains = path;
    env.addFault(fault);
  }
  void add(const std::string& name) {
    program.run({{Do::Click, kTestList, kInsert},
                 {Do::Edit, kTestInsert, kName, name},
                 {Do::Edit, kTestInsert, kPhone, "1"},
                 {Do::Click, kTestInsert, kSave},
                 {Do::SeeNoWindow, kTestInsert}});
  }
  // The row of the list that shows this name (0: none).
  int rowOf(const std::string& name) {
    tk::ControlState c;
    if (!program.user.read(program.window(kTestList), kList, &c)) return 0;
    for (size_t i = 0; i < c.rows.size(); ++i)
      if (testapp::e2e::joinCells({c.rows[i].at(0)}) == name) return static_cast<int>(i) + 1;
    return 0;
  }
  bool onDisk(const std::string& name) {
    const std::vector<std::string> rows = program.tableRows("TEST");
    return std::find(rows.begin(), rows.end(), name + "|1") != rows.end();
  }
  // Answers every box on show with its last button (No, Cancel, OK) and keeps those shown
  // since `seen`, but for the questions the user asked for.
  void answerAll(size_t seen, CaseResult* r) {
    tk::ShownBox box;
    while (program.user.waitForMessage(&box, 300)) {
      if (box.buttons.empty() || !program.user.answerMessage(box.buttons.back())) break;
      (void)program.user.settle();
    }
    const std::vector<tk::headless::ShownMessage> shown = program.view.messages();
    for (size_t i = seen; i < shown.size(); ++i) {
      const std::string first = shown[i].lines.empty() ? "" : shown[i].lines[0];
      if (first == kAskDelete || first == kAskPrint) continue;
      std::string text = shown[i].caption + "|";
      for (const std::string& line : shown[i].lines) text += line + " ";
      r->addBox(text);
      r->values[7] += kCatalogueCaptions.count(shown[i].caption) == 0;
    }
  }
  // The boxes of a result, one per element.
  static std::vector<std::string> boxes(const CaseResult& r) { return splitBoxes(r.boxes); }

  static int injected, told, silent;
  platform::FaultInjectingEnv env;
  platform::ScopedEnv scoped{&env};
  HeadlessProgramHarness program;  // started in each child, never here
};
int DiskFaults::injected = 0;
int DiskFaults::told = 0;
int DiskFaults::silent = 0;


// A delete that meets a failing write or flush, at every one it makes, is told with the
// catalogue's message and keeps the record, in the list and on disk; a delete that says
// nothing is gone from both (a fault after its commit is durable fails none of it).
TEST_F(DiskFaults, ADeleteThatFailsIsToldAndKeepsTheRecord) {
  CaseResult counted;
  ASSERT_TRUE(runInChild(
      [&](CaseResult* r) {
        if (!program.start()) return;
        program.run({{Do::Menu, "", kMenuBrowseTest}});
        add("Adam");
        env.resetCounters();
        program.run({{Do::Row, kTestList, kList, "", rowOf("Adam")},
                     {Do::Click, kTestList, kDelete},
                     {Do::Answer, "", 0, "Tak"}});
        r->values[0] = static_cast<int32_t>(env.totals().writes);
        r->values[1] = static_cast<int32_t>(env.totals().flushes);
        EXPECT_FALSE(onDisk("Adam"));
      },
      &counted));
  const uint64_t writes = uint64_t(counted.values[0]), flushes = uint64_t(counted.values[1]);
  ASSERT_GT(writes, 0u);
  ASSERT_GT(flushes, 0u);
  std::fprintf(stderr, "a delete makes %llu writes and %llu flushes\n", static_cast<unsigned long long>(writes),
               static_cast<unsigned long long>(flushes));
  for (const Injection& f : everyFault(writes, flushes)) {
    const std::string name = nameOf(f);
    SCOPED_TRACE(name);
    CaseResult r;
    ASSERT_TRUE(runInChild(
        [&](CaseResult* out) {
          if (!program.start()) return;
          program.run({{Do::Menu, "", kMenuBrowseTest}});
          add(name);
          program.run({{Do::Row, kTestList, kList, "", rowOf(name)},
                       {Do::Click, kTestList, kDelete},
                       {Do::SeeMessage, "", 0, kAskDelete}});
          const size_t seen = program.view.messages().size();
          arm(f.op, f.nth, f.error, f.andAfter, "TEST.QVN");
          EXPECT_TRUE(program.user.answerMessage("Tak"));
          (void)program.user.settle();
          answerAll(seen, out);
          env.clearFaults();
          out->values[0] = onDisk(name);
          out->values[1] = rowOf(name) != 0;
        },
        &r));
    ++injected;
    const std::vector<std::string> shown = boxes(r);
    if (shown.empty()) {
      ++silent;
      EXPECT_FALSE(r.values[0]) << "deleted without a word, yet on disk";
      EXPECT_FALSE(r.values[1]) << "deleted without a word, yet in the list";
    } else {
      ++told;
      EXPECT_TRUE(r.values[0]) << "told it failed, yet gone from disk: " << shown.front();
      EXPECT_TRUE(r.values[1]) << "the list lost a record that is on disk";
      EXPECT_EQ(r.values[7], 0) << "a box not of the catalogue: " << r.boxes;
    }
  }
}

// A report on a disk that fails its page file: at every open, creation, write and flush the
// report makes, with ENOSPC and EIO. A report that met a fault says so and prints nothing,
// never "printed"; TEST is left as it was.
TEST_F(DiskFaults, AReportThatFailsIsToldAndNeverSaidPrinted) {
  const std::string printed = "Brak drukarki. Wydruk zapisano w pliku " + program.file("wydruk.pdf") + " ";
  auto report = [&](CaseResult* out, const Injection* f) {
    (void)::unlink(program.file("TEST.QVN").c_str());  // each case on a file of its own
    if (!program.start()) return;
    program.run({{Do::Menu, "", kMenuBrowseTest}});
    add("Adam");
    add("Bolek");
    env.resetCounters();
    const size_t seen = program.view.messages().size();
    if (f != nullptr) arm(f->op, f->nth, f->error, f->andAfter, "");
    program.run({{Do::Menu, "", kMenuReportTest}});
    // The preview, unless the report stopped with a box first.
    tk::ShownBox box;
    for (int i = 0; i < 400 && program.windowsCaptioned(kPreview).empty(); ++i)
      if (program.user.waitForMessage(&box, 25)) break;
    if (!program.windowsCaptioned(kPreview).empty()) {
      program.run({{Do::Click, kPreview, kPrint}, {Do::Answer, "", 0, "Tak"}});
    }
    answerAll(seen, out);
    for (tk::WindowId w : program.windowsCaptioned(kPreview)) (void)program.user.closeBox(w);
    (void)program.user.settle();
    const platform::FaultInjectingEnv::Counters c = env.totals();
    env.clearFaults();
    out->values[0] = static_cast<int32_t>(c.opens);
    out->values[1] = static_cast<int32_t>(c.creates);
    out->values[2] = static_cast<int32_t>(c.writes);
    out->values[3] = static_cast<int32_t>(c.flushes);
    out->values[4] = static_cast<int32_t>(program.view.printed().size());
    out->values[5] = program.tableRows("TEST") == std::vector<std::string>{"Adam|1", "Bolek|1"};
  };
  CaseResult sound;
  ASSERT_TRUE(runInChild([&](CaseResult* r) { report(r, nullptr); }, &sound));
  ASSERT_EQ(boxes(sound), std::vector<std::string>{"Wydruk|" + printed}) << sound.boxes;
  ASSERT_GT(sound.values[4], 0) << "no page printed";
  ASSERT_GT(sound.values[2], 0) << "a report that writes nothing";
  std::fprintf(stderr, "a report makes %d opens, %d creations, %d writes and %d flushes\n", sound.values[0],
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
    const bool saidPrinted = std::find(shown.begin(), shown.end(), "Wydruk|" + printed) != shown.end();
    if (shown.size() == 1 && saidPrinted) {
      ++silent;
      EXPECT_EQ(r.values[4], sound.values[4]) << "said printed, yet pages are missing";
    } else {
      ++told;
      EXPECT_FALSE(saidPrinted) << "a failed report said it printed: " << r.boxes;
      EXPECT_EQ(r.values[4], 0) << "pages printed by a report that failed";
      EXPECT_FALSE(shown.empty()) << "the report stopped without a word";
    }
  }
}

// A data file another program deletes while the list shows it: the next save and the
// next delete are told ("File Not Found"), never done into a file no one can open again;
// the form keeps what the user typed. The list opened again makes a fresh file that keeps
// the save.
TEST_F(DiskFaults, ADataFileDeletedByAnotherProgramIsToldAtTheNextSaveAndDelete) {
  CaseResult r;
  ASSERT_TRUE(runInChild(
      [&](CaseResult* out) {
        (void)::unlink(program.file("TEST.QVN").c_str());
        if (!program.start()) return;
        program.run({{Do::Menu, "", kMenuBrowseTest}});
        add("Adam");
        ASSERT_EQ(::unlink(program.file("TEST.QVN").c_str()), 0);  // the other program
        size_t seen = program.view.messages().size();
        program.run({{Do::Click, kTestList, kInsert},
                     {Do::Edit, kTestInsert, kName, "Bolek"},
                     {Do::Edit, kTestInsert, kPhone, "1"},
                     {Do::Click, kTestInsert, kSave}});
        answerAll(seen, out);
        // The form is still open with the user's text.
        program.run({{Do::SeeWindow, kTestInsert}, {Do::SeeText, kTestInsert, kName, "Bolek"}, {Do::Click, kTestInsert, 8},
                     {Do::Answer, "", 0, "Nie"}, {Do::SeeNoWindow, kTestInsert}});
        seen = program.view.messages().size();
        program.run({{Do::Row, kTestList, kList, "", rowOf("Adam")},
                     {Do::Click, kTestList, kDelete},
                     {Do::Answer, "", 0, "Tak"}});
        answerAll(seen, out);
        out->values[0] = platform::Env::system().fileExists(program.file("TEST.QVN"));
        // Opened again, the list starts a fresh file, and a save is kept in it.
        program.run({{Do::Click, kTestList, 7}, {Do::SeeNoWindow, kTestList}, {Do::Menu, "", kMenuBrowseTest}});
        add("Bolek");
        out->values[1] = platform::Env::system().fileExists(program.file("TEST.QVN"));
        for (const std::string& row : program.tableRows("TEST")) out->say(row);
      },
      &r));
  const std::vector<std::string> shown = boxes(r);
  ASSERT_EQ(shown.size(), 3u) << r.boxes;
  EXPECT_EQ(shown[0], "Błąd dopisywania rekordu|Wystąpił błąd podczas tworzenia rekordu. Błąd: File Not Found (302). ");
  EXPECT_EQ(shown[1].rfind("Transkacja została anulowana|", 0), 0u) << shown[1];
  EXPECT_NE(shown[1].find("File Not Found"), std::string::npos) << shown[1];
  EXPECT_EQ(shown[2].rfind("Błąd usuwania rekordu|", 0), 0u) << shown[2];
  EXPECT_FALSE(r.values[0]) << "nothing may make the deleted file again behind the user's back";
  EXPECT_TRUE(r.values[1]);
  EXPECT_STREQ(r.words, "Bolek|1; ");
  injected += 2;
  told += 2;
}

// A directory made read-only (for a user who cannot write in it): the files in it still
// take saves, and a file that must be made there is refused with the catalogue's message,
// a fatal one as every file that cannot be opened is.
TEST_F(DiskFaults, AReadOnlyDirectoryKeepsSavesToItsFilesAndRefusesANewFileWithAMessage) {
  CaseResult r;
  ASSERT_TRUE(runInChild(
      [&](CaseResult* out) {
        (void)::unlink(program.file("TEST.QVN").c_str());
        (void)::unlink(program.file("PLI.QVN").c_str());
        {
          // TEST.QVN made while the directory may still be written.
          if (!program.start()) return;
          program.run({{Do::Menu, "", kMenuBrowseTest}});
          add("Adam");
          program.run({{Do::Click, kTestList, 7}, {Do::SeeNoWindow, kTestList}});
        }
        // The user: one who owns the directory and its files, and no longer root.
        const std::string dir = program.file("");
        if (::geteuid() == 0) {
          std::vector<std::string> names;
          ASSERT_EQ(platform::Env::system().listDirectory(dir, &names), 0);
          for (const std::string& n : names) ASSERT_EQ(::chown(program.file(n).c_str(), 65534, 65534), 0) << n;
          ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
          ASSERT_EQ(::setgid(65534), 0);
          ASSERT_EQ(::setuid(65534), 0);
        }
        ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
        size_t seen = program.view.messages().size();
        program.run({{Do::Menu, "", kMenuBrowseTest}});
        add("Bolek");
        answerAll(seen, out);
        for (const std::string& row : program.tableRows("TEST")) out->say(row);
        // PLI.QVN cannot be made: a fatal message, and the program ends.
        program.run({{Do::Menu, "", kMenuBrowsePli}});
        tk::ShownBox box;
        ASSERT_TRUE(program.user.waitForMessage(&box));
        out->addBox(box.caption + "|" + (box.lines.empty() ? "" : box.lines[0]));
        out->values[0] = platform::Env::system().fileExists(program.file("PLI.QVN"));
        childReport().send(out);
        (void)program.user.answerMessage("OK");
        for (int i = 0; i < 3 && program.user.waitForMessage(&box, 2000); ++i) (void)program.user.answerMessage("OK");
        (void)program.waitForMainToReturn();
        std::_Exit(program.exitCode());
      },
      &r, 3));
  (void)::chmod(program.file("").c_str(), 0755);  // the scratch directory goes afterwards
  const std::vector<std::string> shown = boxes(r);
  ASSERT_EQ(shown.size(), 1u) << r.boxes;
  EXPECT_EQ(shown[0],
            "Błąd tworzenia pliku|Błąd: (Access Denied (5)) tworzenia pliku pli. Wciśnij OK, by zakończyć działanie "
            "aplikacji");
  EXPECT_STREQ(r.words, "Adam|1; Bolek|1; ");
  EXPECT_FALSE(r.values[0]);
  ++injected;
  ++told;
}

// A delete whose commit fails in its second phase is durable (the next writer settles it):
// it is reported done, never failed. A delete told failed is not on disk.
TEST_F(DiskFaults, ADeleteFailingAfterItsCommitIsDecidedIsReportedDone) {
  for (const Injection& f : everyFault(6, 4)) {
    SCOPED_TRACE(nameOf(f));
    CaseResult r;
    ASSERT_TRUE(runInChild(
        [&](CaseResult* out) {
          if (!program.start()) return;
          program.run({{Do::Menu, "", kMenuBrowseTest}});
          add(nameOf(f));
          program.run({{Do::Row, kTestList, kList, "", rowOf(nameOf(f))}, {Do::Click, kTestList, kDelete}});
          const size_t seen = program.view.messages().size();
          arm(f.op, f.nth, f.error, f.andAfter, "TEST.QVN");
          program.run({{Do::Answer, "", 0, "Tak"}});
          answerAll(seen, out);
          env.clearFaults();
          out->values[0] = onDisk(nameOf(f));
        },
        &r));
    EXPECT_EQ(r.boxes[0] == '\0', !r.values[0]) << "told " << r.boxes << " on disk " << r.values[0];
  }
}

// After a delete that met a failing disk, at any write or flush of it, the user deletes
// again once the disk is well: the same record (the highlighted row, read again from the
// file, after moving off it and back) and another one, each without a word.
TEST_F(DiskFaults, ADeleteAfterOneThatMetAFailingDiskSucceeds) {
  for (const Injection& f : everyFault(6, 4)) {
    SCOPED_TRACE(nameOf(f));
    CaseResult r;
    ASSERT_TRUE(runInChild(
        [&](CaseResult* out) {
          if (!program.start()) return;
          program.run({{Do::Menu, "", kMenuBrowseTest}});
          add("Adam");
          add("Bolek");
          program.run({{Do::Row, kTestList, kList, "", rowOf("Adam")}, {Do::Click, kTestList, kDelete}});
          const size_t first = program.view.messages().size();
          arm(f.op, f.nth, f.error, f.andAfter, "TEST.QVN");
          program.run({{Do::Answer, "", 0, "Tak"}});
          CaseResult failed;
          answerAll(first, &failed);
          env.clearFaults();
          out->values[0] = !boxes(failed).empty();
          out->values[1] = onDisk("Adam");
          for (const char* name : {"Adam", "Bolek"}) {
            if (rowOf(name) == 0) continue;  // the first delete was done after all
            const size_t seen = program.view.messages().size();
            const int other = rowOf(name == std::string("Adam") ? "Bolek" : "Adam");
            if (other != 0) program.run({{Do::Row, kTestList, kList, "", other}});
            program.run({{Do::Row, kTestList, kList, "", rowOf(name)}, {Do::Click, kTestList, kDelete},
                         {Do::Answer, "", 0, "Tak"}});
            CaseResult later;
            answerAll(seen, &later);
            out->say(std::string(name) + ":" + later.boxes);
          }
          out->values[2] = onDisk("Adam");
          out->values[3] = onDisk("Bolek");
          out->values[4] = rowOf("Adam") != 0 || rowOf("Bolek") != 0;
        },
        &r));
    EXPECT_EQ(r.values[0], r.values[1]) << "told a failure: " << r.values[0] << ", still on disk: " << r.values[1];
    EXPECT_STREQ(r.words, r.values[1] ? "Adam:; Bolek:; " : "Bolek:; ") << "a later delete said something";
    EXPECT_FALSE(r.values[2]) << "the record whose delete met the failing disk is still on disk";
    EXPECT_FALSE(r.values[3]);
    EXPECT_FALSE(r.values[4]) << "the list still shows a deleted record";
  }
}

// The user answers Yes when asked to try the delete again, the disk well by then: the
// record is deleted without a further word, from disk and from the list.
TEST_F(DiskFaults, ADeleteTriedAgainAfterAFullDiskSucceeds) {
  for (const Injection& f : everyFault(6, 4)) {
    if (f.error != platform::os_error::kDiskFull) continue;
    SCOPED_TRACE(nameOf(f));
    CaseResult r;
    ASSERT_TRUE(runInChild(
        [&](CaseResult* out) {
          if (!program.start()) return;
          program.run({{Do::Menu, "", kMenuBrowseTest}});
          add("Adam");
          program.run({{Do::Row, kTestList, kList, "", rowOf("Adam")}, {Do::Click, kTestList, kDelete}});
          arm(f.op, f.nth, f.error, f.andAfter, "TEST.QVN");
          program.run({{Do::Answer, "", 0, "Tak"}});
          // Every box answered with its last button, but the question to try again: Yes,
          // once the disk has room.
          tk::ShownBox box;
          int asked = 0;
          while (program.user.waitForMessage(&box, 300) && !box.buttons.empty()) {
            const bool again = std::find(box.buttons.begin(), box.buttons.end(), "Tak") != box.buttons.end();
            if (again) {
              env.clearFaults();
              ++asked;
            }
            std::string text = box.caption + "|";
            for (const std::string& line : box.lines) text += line + " ";
            if (asked > 0 && !again) out->addBox(text);  // told after the user tried again
            if (!program.user.answerMessage(again && asked == 1 ? "Tak" : box.buttons.back())) break;
            (void)program.user.settle();
          }
          env.clearFaults();
          out->values[0] = asked;
          out->values[1] = onDisk("Adam");
          out->values[2] = rowOf("Adam") != 0;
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

}  // namespace
}  // namespace qv::e2e::faults
