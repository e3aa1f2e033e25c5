#pragma once
// Misuse of a value: "Parameter typing error" with a number, and runtime error 501
// ("String Stack Error") for a type code outside the table.
//
// The value layer never stops the program by itself. Each failing operation records
// its number in the calling thread's typing-error state and returns a neutral result
// (0, empty text, a null reference, or a non-zero status). Misuse by program code
// (5 clone, 7 binding, 9 picture, 10 unsupported operation, 501 unknown type code)
// also goes to the process's typing-error handler, which the programs set to show
// the fatal error report and stop. Failures that data a user typed or a file held
// can cause are answered by the status alone, so that the caller decides: 6 and 8
// (indexes and slices, which filter expressions supply) give a null reference, and
// 11 (a stream form of another type in a saved queue or settings blob) a status from
// load and loadLegacy, leaving the value unchanged; 501 (a type code outside the
// table, as a damaged layout holds) a null value from the factory.

#include <cstdint>

namespace qv {

enum TypingError : int {
  TypingOk = 0,
  TypingCloneNotSupported = 5,
  TypingIndexOutOfRange = 6,        // element or field index, or not an ARRAY/GROUP
  TypingBindNotSupported = 7,       // field binding on something that is not a GROUP
  TypingSliceOutOfRange = 8,        // needs 1 <= first <= last <= size
  TypingWrongPicture = 9,
  TypingNotSupported = 10,
  TypingStreamMismatch = 11,        // stream form of another type or picture length
};

inline constexpr int kStringStackError = 501;
inline constexpr const char* kTypingErrorText = "Parameter typing error";
inline constexpr const char* kStringStackErrorText = "String Stack Error";

// Called with the number and its text ("Parameter typing error" or "String Stack
// Error"). Set once at start-up; nullptr (the default) only records.
using TypingErrorHandler = void (*)(int number, const char* text);
void setTypingErrorHandler(TypingErrorHandler handler);

// Records number for the calling thread and calls the handler.
void raiseTypingError(int number);
// Records number for the calling thread without calling the handler: for failures that
// come from outside data and are answered by a status.
void noteTypingError(int number);

// The calling thread's last typing error number (0 when none since the last clear).
int lastTypingError();
void clearTypingError();

}  // namespace qv
