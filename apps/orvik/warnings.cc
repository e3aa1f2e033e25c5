/*
 * Turns a warning number, two texts and an error into a message box, shows it, and ends the
 * program when the table gives the box a halt text. The error comes from a slot kept per thread:
 * rememberError fills it at the point of failure, and showWarning reads it through errorForWarning
 * and then empties it. Code that makes further store calls between the failure and the warning
 * must call rememberError first, or the box shows whatever error is current by then. buildWarning
 * works from its arguments alone, so the table can be checked without a box on screen.
 */
#include "apps/orvik/warnings.h"

#include <cctype>

#include "platform/runtime_lock.h"
#include "store/error_state.h"
#include "store/transactions.h"
#include "toolkit/toolkit.h"

namespace qv::orvik {
namespace {

// Kept apart from the error itself, because a remembered error may have code 0 and empty texts and
// must still win over the current one. Being per thread, it keeps one thread's failure out of
// another thread's warning.
thread_local bool tSaved = false;
thread_local SavedError tSavedError;

// Cuts blanks, NULs and tabs from the end only; leading ones stay. "T1  " becomes "T1", and a text
// of blanks becomes empty, the end > 0 test stopping the loop before it reads in front of the
// text.
std::string trimmed(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0' || text[end - 1] == '\t')) --end;
  return std::string(text.substr(0, end));
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
  // for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

constexpr int X = tk::kIconExclamation;
constexpr int Q = tk::kIconQuestion;
constexpr int kOk = tk::kButtonOk;
constexpr int kYes = tk::kButtonYes;
constexpr int kNo = tk::kButtonNo;
constexpr int kRetry = tk::kButtonRetry;
constexpr int kCancel = tk::kButtonCancel;

// The defaults give a box with only OK after which the program goes on. Setting known here means
// that an id counts as known exactly when the switch has a case that calls this.
WarningBox box(std::string title, std::string text, int icon, int buttons = kOk, int defaultButton = kOk,
               std::string halt = {}) {
  WarningBox b;
  b.known = true;
  b.title = std::move(title);
  b.text = std::move(text);
  b.icon = icon;
  b.buttons = buttons;
  b.defaultButton = defaultButton;
  b.haltText = std::move(halt);
  return b;
}

// Brings its own full stop, so the sentence put before it must end without one.
constexpr const char* kEndApplication = ".  Press OK to end this application.";
constexpr const char* kReturnToCaller = ", however %s are not allowed for this procedure.  Press OK to return to the calling procedure";

std::string invalidRequest(const char* action, const char* plural) {
  std::string text = std::string("This procedure was called to ") + action + " a record";
  std::string tail = kReturnToCaller;
  // The placeholder is replaced as text, not by printf. It has to stay in kReturnToCaller: without
  // it find returns npos and replace throws std::out_of_range.
  tail.replace(tail.find("%s"), 2, plural);
  return text + tail;
}

}  // namespace

// The driver's code is a string and is trimmed like the texts, while the store's code is a number.
// Driver text "Disk full  " with code "12 " gives "Disk full (12)".
std::string errorDescription(const SavedError& error) {
  if (error.code == store::ErrFileSystemError)
    return trimmed(error.driverText) + " (" + trimmed(error.driverCode) + ")";
  return trimmed(error.text) + " (" + std::to_string(error.code) + ")";
}

// The error is passed in rather than read from the store, so the same arguments give the same box.
// Ids 15, 29 and 31 also choose between two boxes, by the error code or by the first text.
WarningBox buildWarning(int id, std::string_view first, std::string_view second, const SavedError& error) {
  const std::string t1 = trimmed(first);
  const std::string t2 = trimmed(second);
  const std::string e = errorDescription(error);
  switch (id) {
    case 1: return box("Invalid File", "Error: (" + e + ") accessing " + t1 + kEndApplication, X, kOk, kOk, "Invalid File!");
    // The one entry that has a halt text and also offers a choice. showWarning tests for id 2 to
    // let the program go on after Yes, so this number and that test must change together.
    case 2: return box("Invalid Key", t1 + " key file is invalid.  Do you want to rebuild the key?", Q, kYes | kNo, kYes, "Invalid Key!");
    case 3: return box("Key Rebuild Error", "Error: (" + e + ") repairing key for " + t1 + kEndApplication, X, kOk, kOk, "Error Rebuilding Key!");
    case 4: return box("File Creation Error", "Error: (" + e + ") creating " + t1 + kEndApplication, X, kOk, kOk, "File Creation Error!");
    case 5: return box("File Creation Error", "Error: (" + e + ") opening created file:" + t1 + kEndApplication, X, kOk, kOk, "File Creation Error!");
    case 6: return box("Procedure not defined", "The Procedure " + t1 + " has not been defined.", X);
    // The original gives this box no title; it is a failed read of the keyed record.
    case 7: return box("Record Retrieval Error", "Unable to read keyed record.  Error: " + e + ".  Insert Aborted", X);
    case 8: return box("Range Error", "The value of " + t1 + " must be lower than " + t2 + ".", X);
    case 9: return box("Range Error", "The value of " + t1 + " must be higher than " + t2 + ".", X);
    // There is one slot for the range, so the second text has to hold both bounds: "1 and 5" gives
    // "must be between 1 and 5."
    case 10: return box("Range Error", "The value of " + t1 + " must be between " + t2 + ".", X);
    case 11: return box("Field Contents Error", "The value for " + t1 + " must be found in the " + t2 + " file.", X);
    case 12:
      return box("Referential Integrity Update Error",
                 "This record is referenced from the file " + t1 +
                     ".  Linking field(s) have been restricted from change and have been reset to original values.",
                 X);
    case 13:
      return box("Referential Integrity Delete Error",
                 "This record is referenced from the file " + t1 +
                     ".  This record cannot be deleted while these references exist.",
                 X);
    case 14: return box("Record Insert Error", "An error was experienced during the update of record.  Error: " + e + ".", X);
    case 15:
      // Code 0 is treated as a changed record too; there is then no store error to describe, and
      // the general text would name only an empty error with code 0.
      if (error.code == 0 || error.code == store::ErrRecordChanged)
        return box("Update Operation Error", "This record was changed by another station.", X);
      return box("Update Operation Error",
                 "An error (" + e + ") was experienced when attempting to update a record from the file.  Probable Cause: " +
                     t1 + ".",
                 X);
    case 16:
      return box("Record Update Error", "An error was experienced changing this record.  Do you want to try to save again?", X,
                 kYes | kNo | kCancel, kCancel);
    case 17:
      return box("Delete Operation Error",
                 "An error (" + e + ") was experienced when attempting to delete a record from the file " + t1 + ".", X);
    case 18:
      return box("Record Update Error", "An error was experienced deleting this record.  Do you want to try to save again?", X,
                 kYes | kNo | kCancel, kCancel);
    case 19: return box("Invalid Request", invalidRequest("insert", "inserts"), X);
    case 20: return box("Invalid Request", invalidRequest("change", "changes"), X);
    case 21: return box("Invalid Request", invalidRequest("delete", "deletions"), X);
    case 22:
      return box("File Creation Not Allowed",
                 "The File " + t1 + "was not found, and creation of the file is not allowed" + kEndApplication, X, kOk, kOk,
                 "File Creation Error!");
    case 23: return box("Update Cancelled", "Are you sure you want to cancel?", Q, kYes | kNo, kNo);
    case 24: return box("Duplicate Key Error", "Adding this record creates a duplicate entry for the key:" + t1, X);
    case 25:
      return box("Auto Increment Error", "Attempts to automatically number this record have failed.  Error: " + e + ".", X,
                 kRetry | kCancel, kCancel);
    case 26: return box("File Load Error", t1 + " File Load Error.  Error: " + e + ".", X);
    case 27: return box("Cancel Request", "Are you certain you want to stop loading " + t1 + "?", Q, kOk | kCancel, kCancel);
    case 28: return box("File Load Error", t1 + " File Load Error.  The file you've requested contains no text.", X);
    case 29:
      // Compared exactly after trimming: "Down  " matches, while "down" or an empty text gives the
      // beginning-of-file box.
      if (t1 == "Down")
        return box("End of File Error",
                   "The end of the viewed file was encountered.  Do you want to start again from the beginning?", Q,
                   kYes | kNo, kYes);
      return box("Beginning of File Error",
                 "The beginning of the viewed file was encountered.  Do you want to start again from the end of the file?", Q,
                 kYes | kNo, kYes);
    case 30: return box("File Access Error", "File (" + t1 + ") could not be opened.  Error: " + e + ".", X);
    case 31:
      // Anything other than exactly "Put" is worded as a delete. The file name is the second text
      // here, since the first one selects the operation.
      if (t1 == "Put")
        return box("Process PUT Error", "An error was experienced when making changes to the " + t2 + " file.  Error: " + e, X);
      return box("Process DELETE Error",
                 "An error was experienced when deleting a record from the " + t2 + " file.  Error: " + e, X);
    case 32:
      return box("Confirm Delete",
                 "You've selected to delete the highlighted record.  Press OK to confirm deletion of this record.", Q,
                 kOk | kCancel, kCancel);
    case 33: return box("Update Cancelled", "Do you want to save the changes to this record?", Q, kYes | kNo | kCancel, kNo);
    case 34:
      // The first text appears twice, in lower case inside the sentence and as given at the start
      // of the next: "Update" gives "the update transaction" and then "Update transaction
      // cancelled."
      return box("Transaction Framing Error",
                 "Error: (" + e + ") attempting to frame the " + lower(t1) + " transaction on " + t2 + ".  " + t1 +
                     " transaction cancelled.",
                 X);
    case 35:
      return box("Record Retrieval Error",
                 "Error: (" + e + ") attempting to access a record from the " + t1 + " file.  Returning to previous window.", X);
    case 36:
      return box("View Open Error",
                 "Error: (" + e + ") attempting to open the current VIEW. Filter and Range Limits ignored.", X);
    case 37:
      return box("Record Added", "This record has been added to the file. Do you want to add another record?", Q, kYes | kNo,
                 kYes);
    case 38:
      return box("Record Was Not Updated",
                 "This record was changed by another station. Those changes will now be displayed. Use the Ditto Button "
                 "or Ctrl+' to recall your changes.",
                 X);
    // known stays false, which showWarning answers with 0 and no box.
    default: return WarningBox{};
  }
}

// A second call before a warning is shown replaces the error remembered first.
void rememberError() {
  tSavedError.code = store::lastErrorNumber();
  tSavedError.text = store::lastErrorText();
  tSavedError.driverCode = store::driverErrorCode();
  tSavedError.driverText = store::driverErrorText();
  tSaved = true;
  // Comes after the four reads above on purpose: a rollback that fails would replace the store's
  // current error, and the warning would then describe the wrong failure.
  if (store::transactionActive()) {
    platform::RuntimeLockYield yield;
    // The failure being remembered is what the user hears of; a failed rollback posts its own error.
    (void)store::rollback();
  }
}

// Returns a copy, so showWarning can empty the slot and still use the error. Without a saved error
// it reads the store at the time of the call and leaves the slot empty.
SavedError errorForWarning() {
  if (tSaved) return tSavedError;
  SavedError now;
  now.code = store::lastErrorNumber();
  now.text = store::lastErrorText();
  now.driverCode = store::driverErrorCode();
  now.driverText = store::driverErrorText();
  return now;
}

bool hasSavedError() { return tSaved; }

void clearSavedError() {
  tSaved = false;
  tSavedError = SavedError{};
}

int showWarning(int id, std::string_view t1, std::string_view t2) {
  WarningBox b = buildWarning(id, t1, t2, errorForWarning());
  // Has to follow buildWarning, which needs the saved error. It runs before the id is checked, so
  // an unknown id uses up the error as well.
  clearSavedError();
  if (!b.known) return 0;
  const int pressed = tk::message(b.text, b.title, static_cast<tk::Icon>(b.icon), b.buttons, b.defaultButton);
  // Warning 1 halts after its OK. Warning 2 halts on No, while Yes is returned to the caller.
  // Warning 6 has no halt text and simply returns the button.
  if (!b.haltText.empty() && (id != 2 || pressed == tk::kButtonNo)) tk::halt(kHaltExitCode, b.haltText);
  return pressed;
}

}  // namespace qv::orvik
