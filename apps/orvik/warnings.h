// The program's English warnings: one numbered table of titles, texts, icons and buttons,
// the error captured for the next warning, and the message box that shows a warning.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::orvik {

// The error a warning shows: the error code and text, and the driver's code and text.
struct SavedError {
  int32_t code = 0;
  std::string text;
  std::string driverCode;
  std::string driverText;
};

// What a warning shows, built from its id, the two texts and the error.
struct WarningBox {
  bool known = false;      // false: no warning has this id
  std::string title;
  std::string text;
  int icon = 0;            // tk::Icon
  int buttons = 0;         // tk button bits
  int defaultButton = 0;
  // The program ends after the box with this text ("" = it goes on). For warning 2 only
  // when the answer is No.
  std::string haltText;
};

constexpr int kWarningCount = 38;

// The exit code of a program that a warning (or a file it cannot open) ends: non-zero, so
// that whoever started it sees the failure.
constexpr int kHaltExitCode = 3;

// The E text of an error: its text, " (", its code and ")"; for error 90 the driver's text
// and code instead. Each piece is cut before its trailing blanks.
std::string errorDescription(const SavedError& error);

// The box of warning `id` (1..38) with first text t1, second text t2 and the error shown as E.
WarningBox buildWarning(int id, std::string_view t1, std::string_view t2, const SavedError& error);

// Captures the calling thread's current error for the next warning and rolls back the
// thread's open transaction.
void rememberError();
// The error the next warning shows: the saved one when there is one, else the current one.
SavedError errorForWarning();
bool hasSavedError();
void clearSavedError();

// Shows a warning and returns the button pressed; halts the program where the table says.
// The saved error is cleared afterwards.
int showWarning(int id, std::string_view t1 = {}, std::string_view t2 = {});

}  // namespace qv::orvik
