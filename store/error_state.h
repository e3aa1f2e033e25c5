#pragma once
// The error state of file statements, and the numbered error texts.
//
// Every thread has its own error state (several procedures run on threads in parallel, and each
// reads the outcome of its own statements). A file statement returns 0 on success, a positive
// error number that it has also posted here, or -1 when a state rule refused it: then nothing is
// posted and the error state is left as it was.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::store {

struct FileDeclaration;

// Error numbers shared by all drivers.
enum ErrorNumber : int32_t {
  ErrNoError = 0,
  ErrFileNotFound = 2,
  ErrPathNotFound = 3,
  ErrTooManyOpenFiles = 4,
  ErrAccessDenied = 5,
  ErrMemoryCorrupted = 7,
  ErrInsufficientMemory = 8,
  ErrEntryNotFound = 30,
  ErrFileAlreadyLocked = 32,
  ErrRecordNotAvailable = 33,
  ErrRecordNotFound = 35,
  ErrInvalidDataFile = 36,
  ErrFileNotOpen = 37,
  ErrInvalidKeyFile = 38,
  ErrCreatesDuplicateKey = 40,
  ErrRecordAlreadyHeld = 43,
  ErrInvalidFilename = 45,
  ErrKeyFileMustBeRebuilt = 46,
  ErrInvalidRecordDeclaration = 47,
  ErrUnableToLogTransaction = 48,
  ErrFileAlreadyOpen = 52,
  ErrInvalidVelmoraFile = 53,
  ErrNoCreateAttribute = 54,
  ErrFileMustBeShared = 55,
  ErrLogoutAlreadyActive = 56,
  ErrInvalidMemoFile = 57,
  ErrExclusiveAccessRequired = 63,
  ErrSharingViolation = 64,
  ErrUnableToRollback = 65,
  ErrMemoFileMissing = 73,
  ErrInvalidFieldType = 75,
  ErrInvalidIndexString = 76,
  ErrUnableToAccessIndex = 77,
  ErrInvalidParameterCount = 78,
  ErrUnsupportedDataType = 79,
  ErrUnsupportedFunction = 80,
  ErrUnknownErrorPosted = 81,
  ErrInvalidKeyLength = 88,
  ErrRecordChanged = 89,
  ErrFileSystemError = 90,
  ErrLogoutNotActive = 91,
  ErrBuildInProgress = 92,
  ErrBuildCancelled = 93,
  ErrServerNotFound = 95,
  ErrRemoteObjectNotFound = 96,
  // Errors of the operating system are posted as this base plus the system's extended error code.
  ErrSystemBase = 300,
  // Errors of the expression evaluator share the state.
  ErrInvalidExpression = 800,
  ErrNoBind = 801,
  ErrMismatchedScope = 802,
};

// Result of a statement that a state rule refused: not done, nothing posted.
inline constexpr int32_t kRefused = -1;

inline constexpr size_t kMaxErrorText = 79;
inline constexpr size_t kMaxDriverErrorCode = 80;
inline constexpr size_t kMaxDriverErrorText = 254;

// Reading the error state of the calling thread.
int32_t lastErrorNumber();

// For a statement's result that its caller does not act on: the statement has posted it, and
// it stays for the program to read in the thread's error state (ERRORCODE).
inline void leaveInErrorState(int32_t /*result*/) {}
const std::string& lastErrorText();
FileDeclaration* lastErrorFile();  // null after a clear
const std::string& driverErrorCode();
const std::string& driverErrorText();

// Sets the error number and its text, and clears the error's file. Code 0 posts the last
// operating system error noted on this thread (see noteSystemError) as 300 + its code.
void postError(int32_t code);
// Names the file the posted error belongs to.
void postErrorFile(FileDeclaration* file);
// Sets the driver's own error code and text. Without a text the driver text becomes the text of
// error 90 followed by " : " and the code.
void postDriverError(std::string_view code, const char* text = nullptr);
// Empties all five parts of the error state.
void resetErrors();

// Notes the extended error code (Windows numbering, as the platform layer maps it) of the last
// failed operating-system call on this thread, for postError(0).
void noteSystemError(int32_t code);
int32_t lastSystemError();

// The text of an error number: the runtime's text for the number (an environment file override,
// or a text the program registered, runtime/values/runtime_texts.h), else the built-in text,
// else "Unknown Error Posted : <number>".
std::string describeError(int32_t code);

// The built-in text of a number, empty when there is none.
std::string_view builtInErrorText(int32_t code);

}  // namespace qv::store
