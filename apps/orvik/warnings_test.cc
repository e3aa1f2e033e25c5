/*
 * Checks the texts the program composes: the warning table, the saved-error flag, the progress and
 * preview texts, and the key values of the scroll thumb. Warnings are compared as buildWarning
 * returns them, without showing a box. The longer checks are tables of literal cases run through a
 * loop, with the case streamed into the failure message so that a broken row can be told from the
 * others.
 */
#include "apps/orvik/warnings.h"

#include <gtest/gtest.h>

#include "apps/orvik/preview_texts.h"
#include "apps/orvik/progress_text.h"
#include "apps/orvik/thumb_table.h"
#include "toolkit/toolkit.h"

namespace qv::orvik {
namespace {

constexpr int X = tk::kIconExclamation;
constexpr int Q = tk::kIconQuestion;
constexpr int OK = tk::kButtonOk;
constexpr int YES = tk::kButtonYes;
constexpr int NO = tk::kButtonNo;
constexpr int CANCEL = tk::kButtonCancel;

// Every warning with the sample texts "T1" and "T2" (given with trailing blanks, which are
// cut before joining) and the error 35 "Record Not Found".
TEST(WarningsTest, EveryWarningBuildsItsTitleTextIconAndButtons) {
  // Expected texts are written out in full instead of being joined from shared pieces, so a change
  // to a common ending, such as the one about ending the application, fails in every row that uses
  // it.
  struct Case {
    int id;
    const char* title;
    const char* text;
    int icon;
    int buttons;
    int defaultButton;
    // An empty string, not a null pointer, where the program goes on: the value is compared with a
    // std::string, and comparing that with null is undefined.
    const char* halt;
  };
  // The fixed samples settle which branch is seen here. Error 35 takes warning 15 to its general
  // text, and "T1" is neither "Down" nor "Put", so 29 shows the beginning-of-file box and 31 the
  // delete box. Row 34 expects "t1" once in lower case and once as given.
  const Case cases[] = {
      {1, "Invalid File", "Error: (Record Not Found (35)) accessing T1.  Press OK to end this application.", X, OK, OK, "Invalid File!"},
      {2, "Invalid Key", "T1 key file is invalid.  Do you want to rebuild the key?", Q, YES | NO, YES, "Invalid Key!"},
      {3, "Key Rebuild Error", "Error: (Record Not Found (35)) repairing key for T1.  Press OK to end this application.", X, OK, OK, "Error Rebuilding Key!"},
      {4, "File Creation Error", "Error: (Record Not Found (35)) creating T1.  Press OK to end this application.", X, OK, OK, "File Creation Error!"},
      {5, "File Creation Error", "Error: (Record Not Found (35)) opening created file:T1.  Press OK to end this application.", X, OK, OK, "File Creation Error!"},
      {6, "Procedure not defined", "The Procedure T1 has not been defined.", X, OK, OK, ""},
      {7, "Record Retrieval Error", "Unable to read keyed record.  Error: Record Not Found (35).  Insert Aborted", X, OK, OK, ""},
      {8, "Range Error", "The value of T1 must be lower than T2.", X, OK, OK, ""},
      {9, "Range Error", "The value of T1 must be higher than T2.", X, OK, OK, ""},
      {10, "Range Error", "The value of T1 must be between T2.", X, OK, OK, ""},
      {11, "Field Contents Error", "The value for T1 must be found in the T2 file.", X, OK, OK, ""},
      {12, "Referential Integrity Update Error", "This record is referenced from the file T1.  Linking field(s) have been restricted from change and have been reset to original values.", X, OK, OK, ""},
      {13, "Referential Integrity Delete Error", "This record is referenced from the file T1.  This record cannot be deleted while these references exist.", X, OK, OK, ""},
      {14, "Record Insert Error", "An error was experienced during the update of record.  Error: Record Not Found (35).", X, OK, OK, ""},
      {15, "Update Operation Error", "An error (Record Not Found (35)) was experienced when attempting to update a record from the file.  Probable Cause: T1.", X, OK, OK, ""},
      {16, "Record Update Error", "An error was experienced changing this record.  Do you want to try to save again?", X, YES | NO | CANCEL, CANCEL, ""},
      {17, "Delete Operation Error", "An error (Record Not Found (35)) was experienced when attempting to delete a record from the file T1.", X, OK, OK, ""},
      {18, "Record Update Error", "An error was experienced deleting this record.  Do you want to try to save again?", X, YES | NO | CANCEL, CANCEL, ""},
      {19, "Invalid Request", "This procedure was called to insert a record, however inserts are not allowed for this procedure.  Press OK to return to the calling procedure", X, OK, OK, ""},
      {20, "Invalid Request", "This procedure was called to change a record, however changes are not allowed for this procedure.  Press OK to return to the calling procedure", X, OK, OK, ""},
      {21, "Invalid Request", "This procedure was called to delete a record, however deletions are not allowed for this procedure.  Press OK to return to the calling procedure", X, OK, OK, ""},
      {22, "File Creation Not Allowed", "The File T1was not found, and creation of the file is not allowed.  Press OK to end this application.", X, OK, OK, "File Creation Error!"},
      {23, "Update Cancelled", "Are you sure you want to cancel?", Q, YES | NO, NO, ""},
      {24, "Duplicate Key Error", "Adding this record creates a duplicate entry for the key:T1", X, OK, OK, ""},
      {25, "Auto Increment Error", "Attempts to automatically number this record have failed.  Error: Record Not Found (35).", X, tk::kButtonRetry | CANCEL, CANCEL, ""},
      {26, "File Load Error", "T1 File Load Error.  Error: Record Not Found (35).", X, OK, OK, ""},
      {27, "Cancel Request", "Are you certain you want to stop loading T1?", Q, OK | CANCEL, CANCEL, ""},
      {28, "File Load Error", "T1 File Load Error.  The file you've requested contains no text.", X, OK, OK, ""},
      {29, "Beginning of File Error", "The beginning of the viewed file was encountered.  Do you want to start again from the end of the file?", Q, YES | NO, YES, ""},
      {30, "File Access Error", "File (T1) could not be opened.  Error: Record Not Found (35).", X, OK, OK, ""},
      {31, "Process DELETE Error", "An error was experienced when deleting a record from the T2 file.  Error: Record Not Found (35)", X, OK, OK, ""},
      {32, "Confirm Delete", "You've selected to delete the highlighted record.  Press OK to confirm deletion of this record.", Q, OK | CANCEL, CANCEL, ""},
      {33, "Update Cancelled", "Do you want to save the changes to this record?", Q, YES | NO | CANCEL, NO, ""},
      {34, "Transaction Framing Error", "Error: (Record Not Found (35)) attempting to frame the t1 transaction on T2.  T1 transaction cancelled.", X, OK, OK, ""},
      {35, "Record Retrieval Error", "Error: (Record Not Found (35)) attempting to access a record from the T1 file.  Returning to previous window.", X, OK, OK, ""},
      {36, "View Open Error", "Error: (Record Not Found (35)) attempting to open the current VIEW. Filter and Range Limits ignored.", X, OK, OK, ""},
      {37, "Record Added", "This record has been added to the file. Do you want to add another record?", Q, YES | NO, YES, ""},
      {38, "Record Was Not Updated", "This record was changed by another station. Those changes will now be displayed. Use the Ditto Button or Ctrl+' to recall your changes.", X, OK, OK, ""},
  };
  // A new warning needs both a higher kWarningCount and a row here, or the test does not compile.
  // This compares the number of rows only; the ids themselves are kept in order by hand.
  static_assert(sizeof cases / sizeof cases[0] == kWarningCount);
  // The blanks after the text are deliberate: the rows expect "Record Not Found (35)", which comes
  // out only if the error's text is trimmed too. The driver fields can stay empty because only the
  // file system error uses them.
  SavedError error{35, "Record Not Found   ", "", ""};
  for (const Case& c : cases) {
    const WarningBox b = buildWarning(c.id, "T1  ", "T2 ", error);
    // EXPECT rather than ASSERT lets the loop go on after a failure, so one run reports all the
    // rows that differ.
    EXPECT_TRUE(b.known) << c.id;
    EXPECT_EQ(b.title, c.title) << c.id;
    EXPECT_EQ(b.text, c.text) << c.id;
    EXPECT_EQ(b.icon, c.icon) << c.id;
    EXPECT_EQ(b.buttons, c.buttons) << c.id;
    EXPECT_EQ(b.defaultButton, c.defaultButton) << c.id;
    EXPECT_EQ(b.haltText, c.halt) << c.id;
  }
  // 0 and 39 are the nearest ids outside the table on either side, and both must fall through to
  // the default of the switch.
  EXPECT_FALSE(buildWarning(0, "", "", error).known);
  EXPECT_FALSE(buildWarning(39, "", "", error).known);
}

// Reaches the branches that the fixed samples above cannot: a changed record, no error at all,
// "Down", "Put" and the driver's own text.
TEST(WarningsTest, TextsThatDependOnTheirArgumentsOrTheError) {
  struct Case {
    int id;
    const char* t1;
    SavedError error;
    const char* title;
    const char* text;
  };
  // Error codes are plain numbers here, so the rows also hold the store's constants to their
  // values: 89 has to be ErrRecordChanged and 90 ErrFileSystemError for the expected texts to come
  // out.
  const Case cases[] = {
      {15, "test", {89, "Record Changed by Another Station", "", ""}, "Update Operation Error", "This record was changed by another station."},
      {15, "test", {0, "", "", ""}, "Update Operation Error", "This record was changed by another station."},
      {29, "Down", {}, "End of File Error", "The end of the viewed file was encountered.  Do you want to start again from the beginning?"},
      {31, "Put", {35, "Record Not Found", "", ""}, "Process PUT Error", "An error was experienced when making changes to the pli file.  Error: Record Not Found (35)"},
      // Error 90 shows the driver's text and code.
      {35, "test", {90, "File System Error", "12  ", "Possible data corruption in file   "}, "Record Retrieval Error",
       "Error: (Possible data corruption in file (12)) attempting to access a record from the test file.  Returning to previous window."},
      {34, "Update", {48, "Unable to Log Transaction", "", ""}, "Transaction Framing Error",
       "Error: (Unable to Log Transaction (48)) attempting to frame the update transaction on pli.  Update transaction cancelled."},
  };
  // Only title and text are compared, since the two boxes of 15, 29 or 31 share their icon and
  // buttons. The second text is "pli" throughout and shows up in the rows for 31 and 34.
  for (const Case& c : cases) {
    const WarningBox b = buildWarning(c.id, c.t1, "pli", c.error);
    EXPECT_EQ(b.title, c.title) << c.id << " " << c.t1;
    EXPECT_EQ(b.text, c.text) << c.id << " " << c.t1;
  }
}

TEST(WarningsTest, TheSavedErrorWinsOverTheCurrentOneUntilAWarningUsesIt) {
  // The saved error belongs to the thread and outlives a test, so one left by an earlier test
  // would fail the next line if it were not cleared.
  clearSavedError();
  EXPECT_FALSE(hasSavedError());
  // No failure is needed beforehand: remembering raises the flag whatever the store's current code
  // is, 0 included.
  rememberError();
  EXPECT_TRUE(hasSavedError());
  clearSavedError();
  EXPECT_FALSE(hasSavedError());
}

TEST(ProgressTextTest, ThePercentageIsThreeCharactersRightAlignedAndAtMost100) {
  struct Case {
    int64_t count, expected;
    const char* text;
  };
  // The leading blanks keep the text at one width as the number grows from one digit to three. 75
  // of 60 would be 125 percent and is held at 100; 1 of 3 is 33.3 and shows as 33.
  const Case cases[] = {
      {0, 60, "  0% Completed"}, {3, 60, "  5% Completed"},   {6, 60, " 10% Completed"},
      {60, 60, "100% Completed"}, {75, 60, "100% Completed"}, {1, 3, " 33% Completed"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(progressText(progressPercent(c.count, c.expected)), c.text) << c.count << "/" << c.expected;
}

TEST(PreviewTextsTest, ZoomPopupAndStatusTexts) {
  // A plus in front marks the current zoom and a minus the others. 0 matches no choice, so none is
  // marked.
  EXPECT_EQ(zoomPopupText(0), "-No Zoom|-|-Page Width|-50%|-75%|-100%|-200%|-300%");
  EXPECT_EQ(zoomPopupText(kZoomNone), "+No Zoom|-|-Page Width|-50%|-75%|-100%|-200%|-300%");
  EXPECT_EQ(zoomPopupText(kZoom200), "-No Zoom|-|-Page Width|-50%|-75%|-100%|+200%|-300%");
  // The popup numbers its choices in order; the separator is no choice.
  const std::vector<tk::PopupItem> items = tk::parsePopupText(zoomPopupText(kZoomNone));
  // The text has eight pieces between its bars. The lone "-" is the separator, which leaves seven
  // choices; counting it would shift the number of the choices after it.
  EXPECT_EQ(tk::countChoices(items), 7);
  EXPECT_EQ(zoomStatusText(kZoomNone), "No Zoom");
  EXPECT_EQ(zoomStatusText(kZoomPageWidth), "Zoom (Page Width)");
  EXPECT_EQ(zoomStatusText(kZoom75), "Zoom (75%)");
  EXPECT_EQ(zoomPercent(kZoom300), 300);
  // The first two arguments are the first and last page on show. When they are equal the text uses
  // the singular and one number; otherwise it gives the range.
  EXPECT_EQ(pageStatusText(3, 3, 5), "Page 3 of 5");
  EXPECT_EQ(pageStatusText(1, 4, 5), "Pages 1-4 of 5");
  EXPECT_EQ(pageEntryPrompt(12), "Enter a page number from 1 to 12");
}

TEST(ThumbTableTest, ValuesRunEvenlyFromTheFirstKeyToTheLast) {
  ThumbTable table;
  table.build("adams", "zimmer");
  // build stores the two end keys directly instead of interpolating them, so they can be compared
  // exactly. They come out in upper case because thumbKey converts them.
  EXPECT_EQ(table.value(0), "ADAMS");
  EXPECT_EQ(table.value(kThumbSteps - 1), "ZIMMER");
  // Neighbours may be equal, as thumbOrder means at or before. The order must never go down,
  // because percentOf takes the last step that is not above the key.
  for (int i = 1; i < kThumbSteps; ++i) EXPECT_TRUE(thumbOrder(table.value(i - 1), table.value(i))) << i;
  EXPECT_EQ(table.percentOf("Adams"), 0);
  EXPECT_EQ(table.percentOf("zimmer"), 100);
  // The two keys share no first letter, so that letter decides most of the position: M is 12
  // places after A out of 25, about 48 percent if the weights are evenly spaced. A range is
  // checked because the exact step depends on the locale's sort weights.
  const int middle = table.percentOf("MMMM");
  EXPECT_GT(middle, 40);
  EXPECT_LT(middle, 60);
  EXPECT_EQ(table.valueAt(0), "ADAMS");
  // One key value only: every step is that value.
  table.build("same", "same");
  // The common prefix is the whole word and the interpolated tail is blank, so trimming leaves
  // "SAME" at the inner steps too.
  EXPECT_EQ(table.value(50), "SAME");
  // All 100 steps are at or below the key and the last one wins: step 99 gives 99 * 100 / 99 =
  // 100. A file with a single key value therefore puts the thumb at the bottom, not at the top.
  EXPECT_EQ(table.percentOf("same"), 100);
}

}  // namespace
}  // namespace qv::orvik
