// The record form's actions on a real data file: every insert, change, delete and cancel
// setting, with the user's answers to the questions scripted.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/values/type_codes.h"  // before the tables, which use its codes
#include "framework/data/relation_handler_test_tables.h"
#include "framework/windows/toolbar_router.h"
#include "framework/windows/window_procedure.h"
#include "framework/windows/window_test_support.h"
#include "store/field_values.h"
#include "store/scratch_dir_test_util.h"
#include "toolkit/headless/headless_driver.h"
#include "toolkit/headless/headless_view.h"
#include "toolkit/picture_binding.h"
#include "toolkit/toolkit.h"

namespace qv::framework {
namespace {

using relation_testing::Row;
using relation_testing::Table;
using tk::headless::HeadlessDriver;
using tk::headless::HeadlessView;

// One combination of form settings, copied into the form's own fields by TestForm::setUp. The
// defaults describe an insert that closes after saving and a cancel that asks whether to save.
struct Settings {
  uint8_t request = RequestInsert;
  // 1 stays on the added record, 2 closes, 3 goes on to another record, 4 asks whether to go on.
  uint8_t insertAction = 2;
  // 2 and 4 delete in prepareUpdate, before a window exists, and 2 asks for confirmation first;
  // with 1 the delete waits for the save button.
  uint8_t deleteAction = 2;
  // Two bits: 1 offers to save, 2 asks first. So 3 asks whether to save, 1 saves without asking, 2
  // asks whether the changes may be lost, and 0 closes at once.
  uint8_t cancelAction = 3;
  bool toolbar = false;
  bool history = false;
  bool autoNumber = false;  // A:ID is numbered by its key
};

// A form over file A: entry 2 shows A:ID, entry 3 A:P1; 8 saves, 7 cancels.
class TestForm : public WindowProcedure {
 public:
  TestForm(Table& table, RelationHandler& relations, ErrorReporter& reporter, Settings s)
      : table_(table), relations_(relations), reporter_(reporter), settings_(s) {}

  // Brings the form up in the order its actions depend on: settings and history first, then the
  // files, then prepareUpdate, which may already finish the request, and last the window with its
  // bindings. A nonzero result ends the start early.
  int setUp() override {
    REQUEST = settings_.request;
    int status = WindowProcedure::setUp();
    if (status != 0) return status;
    FIRSTFIELD = 2;
    VCRREQUEST = &navigationRequest();
    ERRORS = &reporter_;
    // Decides how an unchanged change ends: with a router and no navigation request pending,
    // onCompleted sets ResponseCompleted; without a router the response stays ResponseCancelled.
    if (settings_.toolbar) attachToolbar(router_);
    INSERTACTION = settings_.insertAction;
    DELETEACTION = settings_.deleteAction;
    CANCELACTION = settings_.cancelAction;
    if (settings_.history) {
      // The same key code that the RepeatLastValue script presses.
      HISTORYKEY = 734;
      fields_ = store::fieldLayoutsOf(table_.file);
      // Both records use the same layouts and the same 12 bytes, so saveHistory copies the buffer
      // whole. The layouts are passed by address, which is why fields_ is a member and not a
      // local.
      addHistoryFile(RecordRef{table_.record(), &fields_, 12}, RecordRef{historyCopy_, &fields_, 12});
      // Control 3 repeats field number 2, which is A:P1.
      addHistoryField(3, 2);
    }
    addButton(7, ResponseCancelled);
    if (relations_.openAll(false) != 0) return 3;
    opened_ = true;
    PRIMARY = &relations_;
    // onCloseRequest posts its accepted event to this control when changes are to be saved, so
    // closing with Yes takes the same path as pressing 8.
    OKCONTROL = 8;
    // Nonzero is not always a failure: a delete carried out or refused here returns kEventEndLoop
    // with RESPONSE already set, and the window is not opened. For the other requests this takes
    // the SAVED copy that later shows whether the user changed something.
    if (prepareUpdate() != 0) return 5;
    if (tk::openStructure(testing::kTestModule, "W$FORM") != tk::kOk) return 3;
    OPENED = 1;
    id_ = store::fieldValue(table_.file, 1);
    p1_ = store::fieldValue(table_.file, 2);
    // The picture shows numbers right-aligned in six places, hence the expected texts such as "
    // 3".
    idBinding_ = std::make_unique<tk::PictureBinding>(id_.get(), "@n6");
    p1Binding_ = std::make_unique<tk::PictureBinding>(p1_.get(), "@n6");
    tk::bindUse(2, idBinding_.get());
    tk::bindUse(3, p1Binding_.get());
    registerAlerts();
    return 0;
  }
  int tearDown() override {
    int status = WindowProcedure::tearDown();
    if (status != 0) return status;
    // opened_ is set right after openAll succeeds, so files opened by a setUp that ended early, as
    // it does for an immediate delete, still count as this form's to close.
    if (opened_) {
      int closed = relations_.closeAll(false);
      (void)closed;
    }
    return 0;
  }

 private:
  Table& table_;
  RelationHandler& relations_;
  ErrorReporter& reporter_;
  Settings settings_;
  ToolbarRouter router_;
  std::vector<FieldLayout> fields_;
  uint8_t historyCopy_[12] = {};
  std::unique_ptr<ValueRef> id_, p1_;
  std::unique_ptr<tk::PictureBinding> idBinding_, p1Binding_;
  bool opened_ = false;
};

// What the form's thread hands back. A response of -1 means that the thread gave up before the
// form ran.
struct Outcome {
  int response = -1;
  int32_t id = 0;  // the record buffer after the form
  int32_t p1 = 0;
};

// What the user does; w is 0 when the form's window never opens.
using Script = std::function<void(HeadlessDriver& user, tk::WindowId w)>;

// One scripted run with its expected results: the settings and user actions go in, and the
// response, the file's contents, the buffer and the message boxes are checked.
struct FormCase {
  const char* name;
  Settings settings;
  Script script;
  int response;
  std::string file;  // every record afterwards, "id:p1:p2 ..."
  int32_t bufferId;  // the record in the buffer afterwards, -1: not checked
  std::vector<std::string> captions;  // the message boxes shown, in order
};

// Two records with the IDs 1 and 2: an insert of 1 is therefore a duplicate, and the next
// automatic number is 3.
const std::vector<Row> kRows = {{1, 10, 0}, {2, 20, 0}};

// Fixture with a fresh file A in a scratch directory for each case. The form runs on a second
// thread while the test thread plays the user through the headless driver, and the two meet again
// at joinThreads.
class FormActions : public ::testing::TestWithParam<FormCase> {
 protected:
  // The order follows the dependencies: the reporter and the table must exist before the file
  // handler takes them, and the handler before the relations do.
  void SetUp() override {
    testing::registerTestModule();
    reporter.initialize();
    table = std::make_unique<Table>(0, dir.file("A"));
    ASSERT_TRUE(table->create(kRows));
    file.setUp(table->file, reporter);
    // Automatic numbering of A:ID is turned on just for cases that ask for it; the others type
    // their own IDs.
    file.declareKey(table->keys[0], "A:K1", GetParam().settings.autoNumber ? 1 : 0);
    relations.setUp(file, true);
  }
  // Undoes SetUp in reverse, so that nothing is taken down while a later part still refers to it.
  void TearDown() override {
    relations.tearDown();
    file.tearDown();
    table.reset();
    reporter.shutdown();
  }

  // Runs the form on a thread of its own: the list before it primes the buffer for an
  // insert and positions it on record 2 for a change or a delete.
  Outcome run(const Settings& s, const Script& script, std::vector<std::string>* captions) {
    Outcome out;
    // Set as the thread's last act. An early return after a failed open, prime or fetch leaves it
    // false, and the check after the join reports that.
    std::atomic<bool> done{false};
    // The lambda captures this function's locals by reference, which holds because joinThreads
    // comes before the return.
    tk::startThread(
        [&] {
          // The list's own opening of the files, beside the one the form makes, and matched by the
          // closeAll after the form has ended.
          if (relations.openAll(false) != 0) return;
          if (s.request == RequestInsert) {
            if (file.primeNewRecord(false) != 0) return;
          } else {
            // Field 1 is A:ID, so setting it to 2 makes the fetch by key find the record 2:20:0.
            table->set(1, 2);
            if (file.fetchByKey(table->keys[0]) != 0) return;
          }
          TestForm form(*table, relations, reporter, s);
          out.response = form.run();
          // Read while the list still has the files open, to catch the buffer just as the form
          // left it.
          out.id = table->get(1);
          out.p1 = table->get(2);
          int closed = relations.closeAll(false);
          (void)closed;
          done = true;
        },
        0);
    tk::WindowId w = 0;
    // Delete actions 2 and 4 finish in prepareUpdate, so no window is waited for and the script
    // gets 0. A delete with action 1 does open the form.
    if (s.request == RequestInsert || s.request == RequestChange || (s.deleteAction != 2 && s.deleteAction != 4))
      w = user.waitForWindow("W$FORM");
    if (w) {
      EXPECT_TRUE(user.settle());
    }
    script(user, w);
    // From here on out, done and the view's messages can be read without racing the form's thread.
    tk::joinThreads();
    EXPECT_TRUE(done);
    for (const tk::headless::ShownMessage& m : view.messages()) captions->push_back(m.caption);
    return out;
  }

  // Declared first and so destroyed last, after the members that work on the file inside it.
  store::testing::ScratchDir dir;
  HeadlessView view;
  // Takes the address of view, which must therefore be declared before it.
  HeadlessDriver user{&view};
  ErrorReporter reporter;
  std::unique_ptr<Table> table;
  FileHandler file;
  RelationHandler relations;
};

// Answers the next message box with this button.
void answer(HeadlessDriver& user, const char* label) {
  // Waiting for the box first matters, since the form's thread raises it in its own time. A failed
  // ASSERT here ends this helper alone, and the calling script goes on.
  tk::ShownBox box;
  ASSERT_TRUE(user.waitForMessage(&box));
  ASSERT_TRUE(user.answerMessage(label));
  ASSERT_TRUE(user.settle());
}

// Fills both entries; the values reach the file only when the script saves.
void typeRecord(HeadlessDriver& user, tk::WindowId w, const char* id, const char* p1) {
  ASSERT_TRUE(user.type(w, 2, id));
  ASSERT_TRUE(user.type(w, 3, p1));
  ASSERT_TRUE(user.settle());
}

void press(HeadlessDriver& user, tk::WindowId w, int control) {
  ASSERT_TRUE(user.click(w, control));
  ASSERT_TRUE(user.settle());
}

void closeBox(HeadlessDriver& user, tk::WindowId w) {
  ASSERT_TRUE(user.closeBox(w));
  ASSERT_TRUE(user.settle());
}

// Asks the driver for the windows open now, so a script should let the form settle before calling
// it.
bool isOpen(HeadlessDriver& user, tk::WindowId w) {
  std::vector<tk::WindowId> open = user.windows();
  return std::find(open.begin(), open.end(), w) != open.end();
}

// The file is dumped after run has joined the form's thread, so it shows the final state. Cases
// with a bufferId of -1 leave the buffer unchecked.
TEST_P(FormActions, CarryTheRequestOut) {
  const FormCase& c = GetParam();
  std::vector<std::string> captions;
  Outcome out = run(c.settings, c.script, &captions);
  EXPECT_EQ(out.response, c.response);
  EXPECT_EQ(table->dump(), c.file);
  if (c.bufferId >= 0) {
    EXPECT_EQ(out.id, c.bufferId);
  }
  EXPECT_EQ(captions, c.captions);
}

// Starts from the defaults and lets f change single settings; without f just the request differs.
Settings with(uint8_t request, std::function<void(Settings&)> f = nullptr) {
  Settings s;
  s.request = request;
  if (f) f(s);
  return s;
}

// Captions of the boxes the cases expect, compared as whole strings. kSave belongs to the question
// whether to save, kLost to the one whether changes may be lost.
const char* const kAdded = "Dopisano rekord";
const char* const kSave = "Zapisz rekord";
const char* const kLost = "Wprowadzone zmiany utracono";
const char* const kConfirm = "Potwierdź usuwanie";
const char* const kDuplicate = "Błąd duplikacji indeksu";

INSTANTIATE_TEST_SUITE_P(
    Settings, FormActions,
    ::testing::Values(
        FormCase{"InsertCloses", with(RequestInsert),
                 [](HeadlessDriver& u, tk::WindowId w) {
                   // Insert action 2: once the record is stored, the form ends as completed
                   // without a question.
                   typeRecord(u, w, "5", "50");
                   press(u, w, 8);
                   EXPECT_FALSE(isOpen(u, w));
                 },
                 ResponseCompleted, "1:10:0 2:20:0 5:50:0", 5, {}},
        FormCase{"InsertAsksForAnotherYesThenNo", with(RequestInsert, [](Settings& s) { s.insertAction = 4; }),
                 [](HeadlessDriver& u, tk::WindowId w) {
                   typeRecord(u, w, "5", "50");
                   press(u, w, 8);
                   // Yes comes back as 0, so onCompleted restores the primed buffer and selects
                   // the first field; No comes back as 4 and ends the form on the record just
                   // added.
                   answer(u, "Yes");
                   EXPECT_TRUE(isOpen(u, w));
                   EXPECT_EQ(u.focused(w), 2);
                   typeRecord(u, w, "6", "60");
                   press(u, w, 8);
                   answer(u, "No");
                   EXPECT_FALSE(isOpen(u, w));
                 },
                 ResponseCompleted, "1:10:0 2:20:0 5:50:0 6:60:0", 6, {kAdded, kAdded}},
        FormCase{"NextRecordModeEndsCompletedOnTheLastAdded",
                 with(RequestInsert, [](Settings& s) { s.insertAction = 3; }),
                 [](HeadlessDriver& u, tk::WindowId w) {
                   typeRecord(u, w, "5", "50");
                   press(u, w, 8);
                   tk::ControlState id;
                   ASSERT_TRUE(u.read(w, 2, &id));
                   EXPECT_EQ(id.text, "     0");  // primed afresh
                   typeRecord(u, w, "6", "60");
                   // Each save notes the added record's position. Closing rereads the last one, so
                   // the buffer ends on record 6 rather than on the primed blank, and the response
                   // becomes completed.
                   press(u, w, 8);
                   closeBox(u, w);  // unchanged since the last save: no question
                 },
                 ResponseCompleted, "1:10:0 2:20:0 5:50:0 6:60:0", 6, {}},
        FormCase{"NextRecordModeGivesTheUnusedNumberBack",
                 with(RequestInsert,
                      [](Settings& s) {
                        s.insertAction = 3;
                        s.autoNumber = true;
                      }),
                 [](HeadlessDriver& u, tk::WindowId w) {
                   tk::ControlState id;
                   ASSERT_TRUE(u.read(w, 2, &id));
                   EXPECT_EQ(id.text, "     3");  // numbered before the window opened
                   ASSERT_TRUE(u.type(w, 3, "50"));
                   press(u, w, 8);
                   ASSERT_TRUE(u.read(w, 2, &id));
                   EXPECT_EQ(id.text, "     4");
                   ASSERT_TRUE(u.type(w, 3, "60"));
                   press(u, w, 8);
                   // After 4 was stored, the form had already taken the next number. Closing gives
                   // it back through undoAutoNumber, so the file ends at 4, and the buffer is
                   // reread from that record.
                   closeBox(u, w);
                 },
                 ResponseCompleted, "1:10:0 2:20:0 3:50:0 4:60:0", 4, {}},
        FormCase{"InsertStaysOnTheAddedRecord", with(RequestInsert, [](Settings& s) { s.insertAction = 1; }),
                 [](HeadlessDriver& u, tk::WindowId w) {
                   typeRecord(u, w, "5", "50");
                   press(u, w, 8);
                   EXPECT_TRUE(isOpen(u, w));
                   tk::ControlState id;
                   ASSERT_TRUE(u.read(w, 2, &id));
                   EXPECT_EQ(id.text, "5");  // as typed: nothing is redisplayed
                   // This insert action returns without renewing SAVED, so the buffer still
                   // differs from the primed copy and cancelling raises the save question. The
                   // record stays in the file although the form ends cancelled.
                   press(u, w, 7);
                   answer(u, "No");
                 },
                 ResponseCancelled, "1:10:0 2:20:0 5:50:0", -1, {kSave}},
        FormCase{"RefusedInsertStaysOpenOnTheFirstField", with(RequestInsert),
                 [](HeadlessDriver& u, tk::WindowId w) {
                   // ID 1 is already in the file, so insertRecord fails and the form must stay
                   // open.
                   typeRecord(u, w, "1", "99");
                   // Focus is moved off the first field so that finding it on 2 afterwards proves
                   // the form put it there.
                   ASSERT_TRUE(u.focus(w, 3));
                   press(u, w, 8);
                   answer(u, "OK");  // the duplicate key
                   EXPECT_TRUE(isOpen(u, w));
                   EXPECT_EQ(u.focused(w), 2);
                   press(u, w, 7);
                   answer(u, "No");  // the typed record is not saved
                 },
                 ResponseCancelled, "1:10:0 2:20:0", -1, {kDuplicate, kSave}},
        FormCase{"ChangeSaved", with(RequestChange),
                 [](HeadlessDriver& u, tk::WindowId w) {
                   // The buffer now differs from SAVED, so the record is written and the response
                   // is completed even without a router.
                   ASSERT_TRUE(u.type(w, 3, "21"));
                   press(u, w, 8);
                 },
                 ResponseCompleted, "1:10:0 2:21:0", 2, {}},
        FormCase{"UnchangedChangeIsCancelled", with(RequestChange),
                 [](HeadlessDriver& u, tk::WindowId w) { press(u, w, 8); }, ResponseCancelled, "1:10:0 2:20:0", 2,
                 {}},
        FormCase{"UnchangedChangeWithARouterIsCompleted",
                 with(RequestChange, [](Settings& s) { s.toolbar = true; }),
                 [](HeadlessDriver& u, tk::WindowId w) { press(u, w, 8); }, ResponseCompleted, "1:10:0 2:20:0", 2,
                 {}},
        FormCase{"DeleteConfirmedBeforeTheWindowOpens", with(RequestDelete),
                 [](HeadlessDriver& u, tk::WindowId) { answer(u, "Yes"); }, ResponseCompleted, "1:10:0", -1,
                 {kConfirm}},
        FormCase{"DeleteRefusedBeforeTheWindowOpens", with(RequestDelete),
                 [](HeadlessDriver& u, tk::WindowId) { answer(u, "No"); }, ResponseCancelled, "1:10:0 2:20:0", -1,
                 {kConfirm}},
        FormCase{"DeleteWithoutConfirmation", with(RequestDelete, [](Settings& s) { s.deleteAction = 4; }),
                 [](HeadlessDriver&, tk::WindowId) {}, ResponseCompleted, "1:10:0", -1, {}},
        FormCase{"DeleteWhenCompleted", with(RequestDelete, [](Settings& s) { s.deleteAction = 1; }),
                 [](HeadlessDriver& u, tk::WindowId w) { press(u, w, 8); }, ResponseCompleted, "1:10:0", -1, {}},
        FormCase{"CloseChangedAndSave", with(RequestChange),
                 [](HeadlessDriver& u, tk::WindowId w) {
                   ASSERT_TRUE(u.type(w, 3, "22"));
                   closeBox(u, w);
                   // Yes posts the accepted event for control 8, so the change is stored by
                   // onCompleted and the window then closes without a second question.
                   answer(u, "Yes");
                 },
                 ResponseCompleted, "1:10:0 2:22:0", 2, {kSave}},
        FormCase{"CloseChangedCancelKeepsTheForm", with(RequestChange),
                 [](HeadlessDriver& u, tk::WindowId w) {
                   ASSERT_TRUE(u.type(w, 3, "22"));
                   ASSERT_TRUE(u.focus(w, 3));
                   closeBox(u, w);
                   // Cancel leaves 22 in the entry and the form open on its first field. The
                   // change is still unsaved, so button 7 asks again, which is why two captions
                   // are expected.
                   answer(u, "Cancel");
                   EXPECT_TRUE(isOpen(u, w));
                   EXPECT_EQ(u.focused(w), 2);
                   press(u, w, 7);
                   answer(u, "No");
                 },
                 ResponseCancelled, "1:10:0 2:20:0", -1, {kSave, kSave}},
        FormCase{"CloseChangedNoLosesTheChange", with(RequestChange),
                 [](HeadlessDriver& u, tk::WindowId w) {
                   ASSERT_TRUE(u.type(w, 3, "22"));
                   closeBox(u, w);
                   // No lets the close go ahead with the response still cancelled; 22 never
                   // reaches the file.
                   answer(u, "No");
                   EXPECT_FALSE(isOpen(u, w));
                 },
                 ResponseCancelled, "1:10:0 2:20:0", -1, {kSave}},
        FormCase{"CloseChangedSavesWithoutAsking", with(RequestChange, [](Settings& s) { s.cancelAction = 1; }),
                 [](HeadlessDriver& u, tk::WindowId w) {
                   ASSERT_TRUE(u.type(w, 3, "23"));
                   // With the save bit alone set, closing posts the accepted event straight away,
                   // and no box appears.
                   closeBox(u, w);
                 },
                 ResponseCompleted, "1:10:0 2:23:0", 2, {}},
        FormCase{"CloseChangedAsksToCancelNo", with(RequestChange, [](Settings& s) { s.cancelAction = 2; }),
                 [](HeadlessDriver& u, tk::WindowId w) {
                   ASSERT_TRUE(u.type(w, 3, "23"));
                   closeBox(u, w);
                   // This question is about losing the changes, so the answers work the other way
                   // round from the save question: No keeps the form open and Yes closes it
                   // without saving.
                   answer(u, "No");
                   EXPECT_TRUE(isOpen(u, w));
                   closeBox(u, w);
                   answer(u, "Yes");
                   EXPECT_FALSE(isOpen(u, w));
                 },
                 ResponseCancelled, "1:10:0 2:20:0", -1, {kLost, kLost}},
        FormCase{"CloseChangedWithoutAsking", with(RequestChange, [](Settings& s) { s.cancelAction = 0; }),
                 [](HeadlessDriver& u, tk::WindowId w) {
                   ASSERT_TRUE(u.type(w, 3, "23"));
                   // Cancel action 0 skips the comparison with SAVED, so the edit is dropped
                   // without a question.
                   closeBox(u, w);
                   EXPECT_FALSE(isOpen(u, w));
                 },
                 ResponseCancelled, "1:10:0 2:20:0", -1, {}},
        FormCase{"CloseUnchangedAsksNothing", with(RequestInsert),
                 [](HeadlessDriver& u, tk::WindowId w) { closeBox(u, w); }, ResponseCancelled, "1:10:0 2:20:0", -1,
                 {}},
        FormCase{"RepeatLastValue",
                 with(RequestInsert,
                      [](Settings& s) {
                        s.insertAction = 3;
                        s.history = true;
                      }),
                 [](HeadlessDriver& u, tk::WindowId w) {
                   // Before any save the history holds the cleared record.
                   ASSERT_TRUE(u.type(w, 3, "44"));
                   // The history is looked up by control, so the key has to be pressed in entry 3,
                   // the one registered with addHistoryField.
                   ASSERT_TRUE(u.focus(w, 3));
                   ASSERT_TRUE(u.pressKey(w, 3, 734));
                   ASSERT_TRUE(u.settle());
                   tk::ControlState p1;
                   ASSERT_TRUE(u.read(w, 3, &p1));
                   // The 44 just typed has been replaced by A:P1 from the zeroed history copy.
                   EXPECT_EQ(p1.text, "     0");
                   typeRecord(u, w, "7", "70");
                   // onCompleted copies the buffer to the history before it inserts, so from now
                   // on the key repeats 70.
                   press(u, w, 8);
                   typeRecord(u, w, "8", "0");
                   ASSERT_TRUE(u.focus(w, 3));
                   ASSERT_TRUE(u.pressKey(w, 3, 734));
                   ASSERT_TRUE(u.settle());
                   ASSERT_TRUE(u.read(w, 3, &p1));
                   // The 0 typed for record 8 has given way to the 70 of record 7, and it is this
                   // value that the next save stores as 8:70:0.
                   EXPECT_EQ(p1.text, "    70");
                   press(u, w, 8);
                   closeBox(u, w);
                 },
                 ResponseCompleted, "1:10:0 2:20:0 7:70:0 8:70:0", 8, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::framework
