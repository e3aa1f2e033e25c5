// Scripted report sessions on the headless back end over real files.
#include "framework/reports/report_procedure.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "framework/reports/page_list.h"
#include "framework/reports/print_target.h"
#include "framework/windows/string_scale.h"
#include "framework/reports/report_test_support.h"
#include "platform/clock.h"
#include "platform/runtime_lock.h"
#include "store/scratch_dir_test_util.h"
#include "toolkit/headless/headless_view.h"

namespace qv::framework {
namespace {

using testing::PhoneBook;
using testing::PhoneReport;
using testing::ReportFiles;
using testing::ScriptedPreview;
using testing::slurp;
using testing::NumberScale;

// The lock is the first member and so the last destroyed: the scratch directory, the headless view
// and the files live and die while this thread holds the runtime.
class ReportProcedureTest : public ::testing::Test {
 protected:
  // A test opens its rows before it builds a PhoneReport, whose constructor already reads
  // files.book->buffer.
  void open(int rows) { ASSERT_TRUE(files.setUp(dir.file("TEST"), rows)); }
  // Runs after the test body, so a report local to the test is gone before the files it refers to
  // are closed.
  void TearDown() override { files.tearDown(); }

  // Gives one entry per line of a message, each with the caption in front, so a single message of
  // two lines counts as two entries.
  std::vector<std::string> shownTexts() {
    std::vector<std::string> out;
    for (const tk::headless::ShownMessage& m : view.messages())
      for (const std::string& line : m.lines) out.push_back(m.caption + ": " + line);
    return out;
  }

  platform::RuntimeLockHold lock;
  store::testing::ScratchDir dir;
  tk::headless::HeadlessView view;
  ReportFiles files;
};

// Without a record the run ends as cancelled, yet the preview is still torn down once although it
// was never shown.
TEST_F(ReportProcedureTest, AnEmptyFileGivesTheNoticeOnceAndNoPreview) {
  open(0);
  ScriptedPreview preview;
  PhoneReport report(files, &preview);
  EXPECT_EQ(report.run(), ResponseCancelled);
  // The bytes C3 B3 are the UTF-8 form of the Polish letter ó; the escape ends before the w
  // because w is not a hexadecimal digit.
  EXPECT_EQ(shownTexts(), std::vector<std::string>{"Brak rekord\xC3\xB3w: Brak rekord\xC3\xB3w do przetwarzania"});
  EXPECT_EQ(preview.shown, 0);
  EXPECT_TRUE(view.printed().empty());
  EXPECT_TRUE(report.processor.offered.empty());
  EXPECT_EQ(preview.tornDown, 1);
}

TEST_F(ReportProcedureTest, EveryRecordIsPrintedPreviewedAndThePagesLeftArePrinted) {
  open(50);
  ScriptedPreview preview;
  // The scripted preview keeps pages 1 and 3 of the three, which stands for a user who drops page
  // 2 before printing.
  preview.keep = "1,3";
  PhoneReport report(files, &preview);
  EXPECT_EQ(report.run(), ResponseCompleted);
  ASSERT_EQ(report.processor.printed.size(), 50u);
  for (int i = 1; i <= 50; ++i) EXPECT_EQ(report.processor.printed[i - 1], PhoneBook::nameOf(i));
  ASSERT_EQ(preview.shown, 1);
  ASSERT_EQ(preview.pages.size(), 3u);  // 20 + 20 + 10
  // At 20 rows a page the second page holds records 21 to 40, so name 40 is its last row.
  EXPECT_NE(preview.contents[1].find("\"Nazwisko 000040\""), std::string::npos);
  // The page number is padded to four places: three blanks and the 3, after the blank that belongs
  // to the text.
  EXPECT_NE(preview.contents[2].find("\"Strona    3\""), std::string::npos);
  std::vector<tk::PageImage> printed = view.printed();
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0].number, 1);
  // A page keeps the number it was built with: the second page printed is still number 3.
  EXPECT_EQ(printed[1].number, 3);
  // The pages' private directory went with the report.
  std::string pageDir = preview.pages[0].substr(0, preview.pages[0].rfind('/'));
  // The directory comes from the preview's own copy of the page names, taken before any page was
  // dropped. The report object is still alive here, so it is the end of run() that must have
  // removed the directory.
  struct stat st {};
  EXPECT_NE(::stat(pageDir.c_str(), &st), 0);
  // The percentage grows by whole numbers to 100 and never past it.
  EXPECT_EQ(report.percent, 100);
  EXPECT_EQ(report.processor.percents.front(), 2);  // 1 of 50 read before the first record is printed
  for (size_t i = 1; i < report.processor.percents.size(); ++i)
    EXPECT_LE(report.processor.percents[i - 1], report.processor.percents[i]);
}

TEST_F(ReportProcedureTest, APreviewAnsweredNoPrintsNothing) {
  open(5);
  ScriptedPreview preview;
  // Answer 0 declines the printing. The run still counts as completed, unlike a press of the
  // cancel button.
  preview.answer = 0;
  PhoneReport report(files, &preview);
  EXPECT_EQ(report.run(), ResponseCompleted);
  EXPECT_EQ(preview.shown, 1);
  EXPECT_TRUE(view.printed().empty());
}

TEST_F(ReportProcedureTest, TheProgressTextChangesOnlyWithTheWholePercentage) {
  open(250);  // 0.4 % a record: most records leave the text as it is
  ScriptedPreview preview;
  preview.answer = 0;
  PhoneReport report(files, &preview);
  std::vector<std::string> texts;
  // The hook runs inside processRecord, after the base class has handled the record, so it sees
  // the text as it stands for the record just read.
  report.processor.hook = [&](const std::string&) {
    texts.push_back(tk::getProperty(3, tk::kPropText));
    return 0;
  };
  EXPECT_EQ(report.run(), ResponseCompleted);
  ASSERT_EQ(texts.size(), 250u);
  EXPECT_EQ(texts.front(), "");  // 1 of 250 is not yet a whole percent: the text stays as it was
  // 5 * 100 / 250 is exactly 2; the record before it, 4 of 250, still gives 1.
  EXPECT_EQ(texts[4], "2% wykonania");       // 5 of 250
  EXPECT_EQ(texts.back(), "100% wykonania");
  for (size_t i = 0; i < texts.size(); ++i) {
    // Whole-number division gives the percentage the text must show: index 2 is the third record,
    // 300 / 250 = 1. Indexes 0 and 1 give 0 and are skipped, since the text has not been written
    // yet.
    int whole = static_cast<int>((i + 1) * 100 / 250);
    if (whole > 0) {
      EXPECT_EQ(texts[i], std::to_string(whole) + "% wykonania") << i;
    }
  }
}

TEST_F(ReportProcedureTest, WithAScaleThePercentageFollowsTheKeyNotTheCount) {
  // Ten names at 1..10 and ten at 91..100: half the records reach 90 % of the key range.
  ASSERT_TRUE(files.setUp(dir.file("TEST"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100}));
  // The scale must be declared before the report, which keeps a pointer to it.
  NumberScale scale;
  ScriptedPreview preview;
  preview.answer = 0;
  PhoneReport report(files, &preview, &scale);
  EXPECT_EQ(report.run(), ResponseCompleted);
  // A name takes 15 characters, nine of "Nazwisko " and six digits; the cut leaves out whatever
  // follows it in the 30-character field.
  EXPECT_EQ(scale.low.substr(0, 15), PhoneBook::nameOf(1));
  EXPECT_EQ(scale.high.substr(0, 15), PhoneBook::nameOf(100));
  ASSERT_EQ(report.processor.percents.size(), 20u);
  // The scale gives (10 - 1) * 100 / (100 - 1) = 9.09, cut to 9. By count the tenth of twenty
  // records would be 50.
  EXPECT_EQ(report.processor.percents[9], 9);    // 10 of 1..100
  // (91 - 1) * 100 / 99 = 90.9, cut to 90.
  EXPECT_EQ(report.processor.percents[10], 90);  // 91, the 11th of 20 records
  EXPECT_EQ(report.processor.percents[19], 100);
}

TEST_F(ReportProcedureTest, AChildLevelIsReadAfterEachRecordOfItsParent) {
  open(2);
  // The child level: a second book of three names, read from its start after each
  // parent record.
  PhoneBook child(dir.file("CHILD"));
  // fill() creates the child file and closes it again, so that the relation handler below can open
  // it.
  ASSERT_TRUE(child.fill({7, 8, 9}));
  FileHandler childFiles;
  childFiles.setUp(child.file, files.reporter);
  childFiles.declareKey(child.keys[0], "CHILD:KEY");
  RelationHandler childRelations;
  childRelations.setUp(childFiles, true);
  ASSERT_EQ(childRelations.openAll(false), 0);
  ViewLevelFile childLevel{&child.file, nullptr};
  ViewDeclaration childView;
  childView.primary = &child.file;
  childView.structure = testing::kAllFields;
  childView.structureLength = sizeof testing::kAllFields;
  childView.levels = &childLevel;
  childView.levelCount = 1;
  // The processor is given only a pointer to this controller, so it has to stay set up until the
  // run is over.
  ViewController childController;
  ASSERT_EQ(childController.setUp(childView, childRelations), 0);
  childController.addKeyOrder(&child.keys[0]);

  ScriptedPreview preview;
  preview.answer = 0;
  PhoneReport report(files, &preview);
  std::vector<std::string> read;
  std::vector<int> percents;
  // The hook is called for child records too, as the expected list shows, and returns 0 so that
  // each one is accepted.
  report.processor.hook = [&](const std::string& parent) {
    // The child level is attached during the first parent record, early enough for its children to
    // be read straight after it. The test for null keeps the later calls from attaching it twice.
    if (report.processor.CHILDREN == nullptr) {
      report.processor.CHILDREN = std::make_unique<std::vector<ViewController*>>();
      report.processor.CHILDREN->push_back(&childController);
    }
    bool inChild = report.processor.CHILDREAD != 0;
    // The name passed to the hook is taken from the parent's buffer, so on the child level the
    // name is read from the child's own buffer. Two blanks in front tell the levels apart in the
    // list.
    read.push_back(inChild ? "  " + testing::trimmed(std::string(reinterpret_cast<char*>(child.buffer), 30)) : parent);
    percents.push_back(report.percent);
    return 0;
  };
  EXPECT_EQ(report.run(), ResponseCompleted);
  EXPECT_EQ(read, (std::vector<std::string>{PhoneBook::nameOf(1), "  " + PhoneBook::nameOf(7), "  " + PhoneBook::nameOf(8),
                                            "  " + PhoneBook::nameOf(9), PhoneBook::nameOf(2), "  " + PhoneBook::nameOf(7),
                                            "  " + PhoneBook::nameOf(8), "  " + PhoneBook::nameOf(9)}));
  // Two parents and three children after each: 2 + 2 * 3 = 8.
  EXPECT_EQ(report.processor.RECORDSPROCESSED, 8);
  // The percentage changes only on the parent level: 8 records read of 2 expected stay
  // at most 100.
  EXPECT_EQ(percents, (std::vector<int>{50, 50, 50, 50, 100, 100, 100, 100}));
  // Torn down in the reverse order of the set-up: the view over the files first, then the
  // relations, then the file handler. The PhoneBook's destructor sees to the declaration itself.
  childController.closeView();
  childController.tearDown();
  (void)childRelations.closeAll(false);
  childRelations.tearDown();
  childFiles.tearDown();
}

TEST_F(ReportProcedureTest, TheListsStringScaleGivesThePercentageOfAReport) {
  // Ten names under "A" and ten under "Z".
  ASSERT_TRUE(files.setUp(dir.file("TEST"), {}, false));
  for (char first : {'A', 'Z'}) {
    for (int i = 0; i < 10; ++i) {
      // The names run from "Aadam", "Abdam" to "Ajdam" and then from "Zadam" to "Zjdam", so key
      // order is the order of adding. The file is already open here, because setUp was told not to
      // fill it.
      files.book->set(std::string(1, first) + static_cast<char>('a' + i) + "dam", "1");
      ASSERT_EQ(store::addRecord(files.book->file), 0);
    }
  }
  StringScale scale;
  scale.setUp(ScaleLetters | ScaleDigits, 3);  // as the report procedures set it up
  ScriptedPreview preview;
  preview.answer = 0;
  PhoneReport report(files, &preview, &scale);
  EXPECT_EQ(report.run(), ResponseCompleted);
  const std::vector<int>& p = report.processor.percents;
  ASSERT_EQ(p.size(), 20u);
  // By count the eleventh of twenty records is 55 %; by the key it is near the end.
  EXPECT_LT(p[9], 20);
  EXPECT_GT(p[10], 80);
  EXPECT_LE(p[19], 100);
  // Whatever the scale makes of the keys, the percentage must not go back while the records come
  // in key order.
  for (size_t i = 1; i < p.size(); ++i) EXPECT_LE(p[i - 1], p[i]) << i;
}

TEST_F(ReportProcedureTest, ARecordRefusedWithFiveIsOfferedAgainAtTheNextTimerEvent) {
  open(12);
  ScriptedPreview preview;
  preview.answer = 0;
  PhoneReport report(files, &preview);
  bool refused = false;
  report.processor.hook = [&](const std::string& name) {
    // The flag lets the refusal happen once. Without it record 7 would be refused each time it
    // came back and the report would never get past it.
    if (name == PhoneBook::nameOf(7) && !refused) {
      refused = true;
      // A status other than 0 leaves processRecord before the row is printed, so the record is in
      // offered but not yet in printed.
      return 5;
    }
    return 0;
  };
  EXPECT_EQ(report.run(), ResponseCompleted);
  ASSERT_EQ(report.processor.printed.size(), 12u);
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(report.processor.printed[i - 1], PhoneBook::nameOf(i));
  // Twelve records and one repeat. Record 7 stands at indexes 6 and 7, with no other record
  // between the two offers.
  ASSERT_EQ(report.processor.offered.size(), 13u);
  EXPECT_EQ(report.processor.offered[6], PhoneBook::nameOf(7));
  EXPECT_EQ(report.processor.offered[7], PhoneBook::nameOf(7));
}

TEST_F(ReportProcedureTest, CancellingEndsWithoutAPreviewOrPrinting) {
  open(200);
  // Each record takes 0.3 s of a manual clock: the first timer event handles a batch of
  // one and one of two (0.9 s, past half the slice); the button pressed during the first
  // record is handled once the event is over.
  platform::ManualClock clock;
  // Declared after the clock it points to, so it is destroyed while that clock still exists.
  platform::ScopedClock useClock(&clock);
  ScriptedPreview preview;
  PhoneReport report(files, &preview);
  // The window's timer is set to one hundredth of a second; 20 ms takes the clock past it.
  report.afterOpen = [&] { clock.advanceMillis(20); };  // the first timer event is due
  report.processor.hook = [&](const std::string& name) {
    clock.advanceMillis(300);
    // Button 4 is the one PhoneReport::setUp ties to ResponseCancelled.
    if (name == PhoneBook::nameOf(1)) view.click(report.window, 4);  // the user presses "Anuluj"
    return 0;
  };
  EXPECT_EQ(report.run(), ResponseCancelled);
  // One record in the first batch and two in the second: the press made during record 1 does not
  // cut the running event short.
  EXPECT_EQ(report.processor.printed.size(), 3u);
  EXPECT_EQ(preview.shown, 0);
  EXPECT_TRUE(view.printed().empty());
}

TEST_F(ReportProcedureTest, TheBatchSizeDoublesAndHalvesWithTheTimeABatchTakes) {
  // The steps below read 222 records in all, so the end of the file never shortens a batch.
  open(400);
  platform::ManualClock clock;
  platform::ScopedClock useClock(&clock);
  ScriptedPreview preview;
  PhoneReport report(files, &preview);
  int64_t costMillis = 10;
  // The cost is captured by reference, so each step of the loop below changes what the next
  // records take.
  report.processor.hook = [&](const std::string&) {
    clock.advanceMillis(costMillis);
    return 0;
  };
  // Set up and started by hand instead of through run(), so that the test decides when a timer
  // event happens and can look at the batch size between two events.
  ASSERT_EQ(report.setUp(), 0);
  ASSERT_EQ(report.startReport(), 0);
  EXPECT_EQ(report.RECORDSPERCYCLE, 1);
  // A slice of one second. Cheap records: a timer event runs batches of 1, 2, 4 ... until
  // half the slice has passed, doubling after each batch under 80 % of the slice. Dear
  // ones: a batch over 150 % of the slice halves the size, one between keeps it.
  struct Step { int64_t costMillis; int records; int size; } steps[] = {
      {10, 63, 64},   // 1+2+4+8+16+32 records, 0.63 s: each batch under 0.8 s doubled
      {50, 64, 32},   // 3.2 s
      {50, 32, 16},   // 1.6 s
      {50, 16, 16},   // 0.8 s: neither
      {50, 16, 16},
      {100, 16, 8},   // 1.6 s
      {200, 8, 4},
      {400, 4, 2},
      {800, 2, 1},
      {2000, 1, 1},   // never below one
  };
  for (const Step& s : steps) {
    costMillis = s.costMillis;
    // RECORDSPROCESSED counts from the start of the report, so a step is judged by the difference.
    int before = report.processor.RECORDSPROCESSED;
    EXPECT_EQ(report.onTimer(), 0);
    EXPECT_EQ(report.processor.RECORDSPROCESSED - before, s.records) << s.costMillis;
    EXPECT_EQ(report.RECORDSPERCYCLE, s.size) << s.costMillis;
  }
  // run() was not used, so the window that setUp opened is closed here.
  tk::closeWindow();
  (void)report.report.close();
}

// The query by example with the user's answer scripted: a low bound on the name.
class ScriptedQuery : public QueryFilter {
 public:
  // A refused query returns 0 and leaves the field's bound alone; an accepted one writes the bound
  // and returns 1. The field "TEST:NAME" has to be added before this is called.
  int editQuery(int flag) override {
    flags.push_back(flag);
    if (!accept) return 0;
    findField("TEST:NAME")->LOW = low;
    return 1;
  }
  bool accept = true;
  std::string low;
  std::vector<int> flags;
};

// Both cases run over the same open files with a report and a query of their own, so a bound set
// in the first cannot reach the second.
TEST_F(ReportProcedureTest, AnAcceptedQueryNarrowsTheReport) {
  open(6);
  struct Case { bool accept; const char* low; size_t printed; } cases[] = {
      {true, "Nazwisko 000003", 3},  // a low bound: names after it
      {false, "Nazwisko 000003", 6},  // cancelled: the filter stays as it was
  };
  for (const Case& c : cases) {
    ScriptedPreview preview;
    preview.answer = 0;
    PhoneReport report(files, &preview);
    ASSERT_EQ(report.setUp(), 0);
    ScriptedQuery query;
    query.setUp(&files.reporter, "PrintTEST:Keyname");
    ASSERT_NE(query.addField("TEST:NAME", "name", "@s30"), nullptr);
    query.accept = c.accept;
    query.low = c.low;
    // The query is joined after setUp() and asked before startReport(), so that its bound is in
    // place when the first record is read.
    report.processor.QUERY = &query;
    report.processor.askQuery();
    // The user is asked exactly once, with flag 1.
    EXPECT_EQ(query.flags, std::vector<int>{1});
    ASSERT_EQ(report.startReport(), 0);
    // onTimer returns 0 while the report goes on; a different value ends the loop.
    while (report.onTimer() == 0) {
    }
    EXPECT_EQ(report.processor.printed.size(), c.printed) << c.accept;
    if (c.accept) {
      // The bound itself is left out: with the low bound at name 3, names 4, 5 and 6 remain.
      EXPECT_EQ(report.processor.printed.front(), PhoneBook::nameOf(4));
    }
    // The window is closed and the report torn down before the query it points to, which also
    // clears the way for the next case.
    tk::closeWindow();
    (void)report.tearDown();
    query.tearDown();
  }
}

TEST_F(ReportProcedureTest, ADeferredWindowShowsOnlyAfterTheReportHasRunItsSeconds) {
  open(12);
  platform::ManualClock clock;
  platform::ScopedClock useClock(&clock);
  ScriptedPreview preview;
  preview.answer = 0;
  PhoneReport report(files, &preview);
  report.DEFERWINDOW = 1;
  report.WAITCURSOR = true;
  // Out of sight from the moment it opens: the screen never had it shown.
  bool hiddenAtOpen = false;
  // Runs directly after the window is opened, before any record is read, and so catches a window
  // that would be seen for a moment first.
  report.afterOpen = [&] {
    tk::WindowState s;
    // A window that cannot be found counts as not hidden, so the expectation cannot pass by
    // mistake.
    hiddenAtOpen = view.window(report.window, &s) && s.hidden;
  };
  std::vector<bool> hidden, waiting;
  report.processor.hook = [&](const std::string&) {
    tk::WindowState s;
    // The state is noted before the clock moves on, so entry i belongs to a time when the hook has
    // spent i * 0.3 s.
    hidden.push_back(view.window(report.window, &s) && s.hidden);
    waiting.push_back(view.waitCursor());
    clock.advanceMillis(300);
    return 0;
  };
  EXPECT_EQ(report.run(), ResponseCompleted);
  EXPECT_TRUE(hiddenAtOpen);
  ASSERT_EQ(hidden.size(), 12u);
  // 0.3 s a record: hidden for the first timer events, shown once a second has passed.
  EXPECT_TRUE(hidden.front());
  EXPECT_TRUE(waiting.front());
  EXPECT_FALSE(hidden.back());
  EXPECT_FALSE(waiting.back());
  // The index of the first record that saw the window shown. The hook has spent 0.9 s at index 3
  // and 1.2 s at index 4.
  size_t shownAt = std::find(hidden.begin(), hidden.end(), false) - hidden.begin();
  EXPECT_GE(shownAt, 3u);  // not before 1 s
  EXPECT_LE(shownAt, 6u);
  // The wait cursor must not outlast the report.
  EXPECT_FALSE(view.waitCursor());
}

TEST_F(ReportProcedureTest, WithoutAPrinterThePagesGoIntoThePdfFileTheSettingsKeep) {
  open(25);
  SettingsFile settings;
  settings.setUp(dir.file("test.INI"));
  // The file name is stored before the run, so the target finds a kept file and need not make up
  // one.
  ASSERT_EQ(settings.writeValue(kPrintSection, kPrintFileKey, dir.file("raport.pdf")), 0);
  PrintTarget target(&settings);
  struct Case { bool fails; const char* told; size_t printed; } cases[] = {
      {false, "Wydruk: Brak drukarki. Wydruk zapisano w pliku", 2},
      {true, "Wydruk: Nie udało się zapisać wydruku w pliku", 0},
  };
  for (const Case& c : cases) {
    view.failPrinting(c.fails);
    // The view collects messages and pages over both cases, so each case compares with the counts
    // from before its own run.
    size_t shownBefore = shownTexts().size();
    size_t printedBefore = view.printed().size();
    ScriptedPreview preview;
    PhoneReport report(files, &preview);
    report.PRINTTARGET = &target;
    // A failed print does not change the response: the user learns of it from the message.
    EXPECT_EQ(report.run(), ResponseCompleted);
    // 25 rows make two pages, 20 + 5; when printing fails, none is counted.
    EXPECT_EQ(view.printed().size() - printedBefore, c.printed);
    if (!c.fails) {
      EXPECT_EQ(view.printedTo(), dir.file("raport.pdf"));
    }
    std::vector<std::string> told = shownTexts();
    ASSERT_EQ(told.size(), shownBefore + 2) << c.fails;  // the text and the file, on two lines
    EXPECT_EQ(told[shownBefore], c.told);
    EXPECT_EQ(told[shownBefore + 1], "Wydruk: " + dir.file("raport.pdf"));
  }
  view.failPrinting(false);
  settings.tearDown();
}

TEST(PrintTargetTest, WithoutAKeptFileTheHomeDirectoryGetsOneAndKeepsIt) {
  store::testing::ScratchDir dir;
  const char* home = std::getenv("HOME");
  // The value is copied before setenv, which may make the pointer from getenv invalid. Afterwards
  // that pointer is only compared with null.
  std::string saved = home ? home : "";
  ::setenv("HOME", dir.path().c_str(), 1);
  SettingsFile settings;
  settings.setUp(dir.file("test.INI"));
  PrintTarget target(&settings);
  // With nothing kept, the file is placed in HOME, and the next line shows that the choice was
  // written to the settings.
  EXPECT_EQ(target.pdfFile(), dir.file("wydruk.pdf"));
  EXPECT_EQ(settings.readValue(kPrintSection, kPrintFileKey), dir.file("wydruk.pdf"));
  ASSERT_EQ(settings.writeValue(kPrintSection, kPrintFileKey, "/elsewhere/moj.pdf"), 0);
  // A kept file wins over the default, even outside HOME.
  EXPECT_EQ(target.pdfFile(), "/elsewhere/moj.pdf");
  settings.tearDown();
  // The environment belongs to the whole process, so later tests need it back; a HOME that was not
  // set is removed again, not left empty.
  if (home) ::setenv("HOME", saved.c_str(), 1); else ::unsetenv("HOME");
}

// Two reports of one file at once write their pages apart and print their own.
std::string runMarked(const std::string& path, const std::string& mark, const std::function<void()>& whileShown,
                      std::vector<std::string>* pages) {
  // Takes the runtime for the calling thread. A caller that already holds it has to yield it
  // first.
  platform::RuntimeLockHold lock;
  ReportFiles files;
  // A row count of -1 opens the file as it is. Filling it here would create it anew under the
  // other report.
  if (!files.setUp(path, -1)) return "set-up";
  ScriptedPreview preview;
  preview.answer = 0;
  preview.whileShown = whileShown;
  std::string result;
  {
    // The inner block destroys the report before files.tearDown(), since the report refers to
    // those files.
    PhoneReport report(files, &preview, nullptr, mark);
    if (report.run() != ResponseCompleted) result = "response";
  }
  files.tearDown();
  if (!result.empty()) return result;
  // 50 rows need 20 + 20 + 10, so three pages.
  if (preview.pages.size() != 3) return "pages " + std::to_string(preview.pages.size());
  *pages = preview.pages;
  for (size_t n = 0; n < preview.contents.size(); ++n) {
    const std::string& page = preview.contents[n];
    // Page index n holds rows n * 20 + 1 to n * 20 + 20, with the last page stopping at 50: index
    // 2 holds 41 to 50. Row 21 of the report marked "A " must read "A 22 555 1021", so a page
    // mixed with the other report's rows is noticed.
    for (int row = static_cast<int>(n) * 20 + 1; row <= std::min(50, static_cast<int>(n) * 20 + 20); ++row)
      if (page.find("\"" + mark + "22 555 " + std::to_string(1000 + row) + "\"") == std::string::npos)
        return mark + ": page " + std::to_string(n + 1) + " lacks its row " + std::to_string(row) + ":\n" + page;
  }
  // An empty text means success; otherwise the text names what failed.
  return "";
}

TEST_F(ReportProcedureTest, TwoReportsOfOneFileOnTwoThreadsEachPrintTheirOwnPages) {
  open(50);
  std::mutex m;
  std::condition_variable cv;
  int ready = 0;
  // Called while a preview is shown, with the runtime held. It must yield the runtime before
  // waiting, or the other thread could never get as far as its own preview.
  auto barrier = [&] {  // both hold their pages at once
    platform::RuntimeLockYield yield;
    std::unique_lock<std::mutex> l(m);
    ++ready;
    cv.notify_all();
    cv.wait(l, [&] { return ready == 2; });
  };
  std::string a, b;
  std::vector<std::string> pagesA, pagesB;
  {
    // The test thread holds the runtime through the fixture and gives it up for as long as the
    // threads run; both are joined before the yield ends.
    platform::RuntimeLockYield yield;
    // Each thread writes its own text and page list, which are read only after the join and need
    // no lock.
    std::thread ta([&] { a = runMarked(dir.file("TEST"), "A ", barrier, &pagesA); });
    std::thread tb([&] { b = runMarked(dir.file("TEST"), "B ", barrier, &pagesB); });
    ta.join();
    tb.join();
  }
  EXPECT_EQ(a, "");
  EXPECT_EQ(b, "");
  ASSERT_FALSE(pagesA.empty());
  ASSERT_FALSE(pagesB.empty());
  // The names of the page files must differ even though both reports read the same file.
  EXPECT_NE(pagesA[0], pagesB[0]);
}

TEST_F(ReportProcedureTest, TwoReportsOfOneFileInTwoProcessesEachPrintTheirOwnPages) {
  open(50);
  // One pipe for each direction of the meeting point, and a third that brings the child's outcome
  // back.
  int toChild[2], toParent[2], result[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(result), 0);
  std::string path = dir.file("TEST");
  // The file is filled before the fork, so both processes open the same rows.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit on each path. A normal return would go on with the test run and
  // destroy the fixture, taking the scratch directory away from the parent.
  if (child == 0) {
    std::vector<std::string> pages;
    std::string err;
    {
      platform::RuntimeLockYield yield;
      // The child reports first and then waits, while the parent waits first and then reports.
      // Both previews are therefore shown at the same time, and neither side waits for a byte the
      // other has yet to send.
      err = runMarked(path, "C ", [&] {
        char c = 1;
        if (::write(toParent[1], &c, 1) != 1 || ::read(toChild[0], &c, 1) != 1) ::_exit(3);
      }, &pages);
    }
    // The error text, a newline, then the first page's name; after a success the message starts
    // with the newline.
    std::string message = err + "\n" + (pages.empty() ? "" : pages[0]);
    if (::write(result[1], message.data(), message.size()) < 0) ::_exit(4);
    ::_exit(err.empty() ? 0 : 1);
  }
  ::close(result[1]);
  std::vector<std::string> pages;
  std::string err;
  {
    platform::RuntimeLockYield yield;
    err = runMarked(path, "D ", [&] {
      char c = 1;
      if (::read(toParent[0], &c, 1) != 1 || ::write(toChild[1], &c, 1) != 1) ADD_FAILURE() << "pipe";
    }, &pages);
  }
  std::string message;
  char buffer[8192];
  // Reads to the end of the pipe, which comes once the child has exited, because the parent has
  // already closed its own writing end.
  for (ssize_t n; (n = ::read(result[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<size_t>(n));
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(err, "");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << message;
  ASSERT_FALSE(pages.empty());
  // On success what follows the first newline is the child's page name, and it must differ from
  // the parent's.
  EXPECT_NE(message.substr(message.find('\n') + 1), pages[0]);
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1], result[0]}) ::close(fd);
}

}  // namespace
}  // namespace qv::framework
