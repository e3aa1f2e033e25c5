/*
 * Keeps the outcome of file statements for the calling thread and turns error numbers into texts.
 * A failure is recorded by postError, then optionally by postErrorFile and postDriverError;
 * postError must come before postErrorFile, because it clears the file. The driver's own code and
 * text are a separate pair that postError leaves as it is, so they keep their earlier values until
 * postDriverError or resetErrors changes them. For a system failure, noteSystemError stores the
 * code first and postError(0) then picks it up.
 */
#include "store/error_state.h"

#include "runtime/values/runtime_texts.h"

#include "store/thread_context.h"
#include "store/thread_files.h"

#include <string>

namespace qv::store {
namespace {

using ErrorState = ErrorStateData;

// Looked up afresh by each function here, so a post lands in the state of the thread that makes
// it.
ErrorState& state() { return threadContext().errors; }

struct ErrorText {
  int32_t number;
  const char* text;
};

// Searched from the front, so the sequence doesn't matter, but a second row with the same number
// would never be found. System errors sit at 300 plus their code: code 2 is looked up as 302.
constexpr ErrorText kTexts[] = {
    {2, "File Not Found"},
    {3, "Path Not Found"},
    {4, "Too Many Open Files"},
    {5, "Access Denied"},
    {7, "Memory Corrupted"},
    {8, "Insufficient Memory"},
    {30, "Entry Not Found"},
    {32, "File Is Already Locked"},
    {33, "Record Not Available"},
    {35, "Record Not Found"},
    {36, "Invalid Data File"},
    {37, "File Not Open"},
    {38, "Invalid Key File"},
    {40, "Creates Duplicate Key"},
    {43, "Record Is Already Held"},
    {45, "Invalid Filename"},
    {46, "Key File Must Be Rebuilt"},
    {47, "Invalid Record Declaration"},
    {48, "Unable To Log Transaction"},
    {52, "File Already Open"},
    {53, "Invalid Velmora File"},
    {54, "No Create Attribute"},
    {55, "File Must Be Shared"},
    {56, "LOGOUT Already Active"},
    {57, "Invalid Memo File"},
    {63, "Exclusive Access Required"},
    {64, "Sharing Violation"},
    {65, "Unable To ROLLBACK Transaction"},
    {73, "Memo File Missing"},
    {75, "Invalid Field Type Descriptor"},
    {76, "Invalid Index String"},
    {77, "Unable To Access Index"},
    {78, "Invalid Number Of Parameters "},
    {79, "Unsupported Data Type In File"},
    {80, "Unsupported File Driver Function"},
    {81, "Unknown Error Posted"},
    {88, "Invalid Key Length"},
    {89, "Record Changed By Another Station"},
    {90, "File System Error"},
    {91, "LOGOUT Not Active"},
    {92, "BUILD In Progress"},
    {93, "BUILD Cancelled"},
    {95, "Server Not Found"},
    {96, "Remote Object Not Found"},
    {301, "Invalid Function"},
    {302, "File Not Found"},
    {303, "Path Not Found"},
    {304, "Too Many Open Files"},
    {305, "Access Denied"},
    {306, "Invalid Handle"},
    {307, "Memory Corrupted"},
    {308, "Insufficient Memory"},
    {309, "Invalid Memory Block"},
    {310, "Invalid Environment"},
    {311, "Invalid Format"},
    {312, "Invalid Access"},
    {313, "Invalid Data"},
    {315, "Invalid Drive"},
    {316, "Invalid Operation For Current Directory"},
    {317, "Not Same Device"},
    {318, "No More Files"},
    {319, "Write Protect"},
    {320, "Invalid Unit"},
    {321, "Device Not Ready"},
    {322, "Invalid Command"},
    {323, "Media Checksum Failed"},
    {324, "Invalid Length"},
    {325, "Seek Location Inaccessible"},
    {326, "Not DOS Disk"},
    {327, "Sector Not Found"},
    {328, "Out Of Paper"},
    {329, "Write Fault"},
    {330, "Read Fault"},
    {331, "General Failure"},
    {332, "Sharing Violation"},
    {333, "Lock Violation"},
    {334, "Wrong Disk"},
    {335, "FCB Unavailable"},
    {336, "Sharing Buffer Exceeded"},
    {337, "Code Page Mismatched"},
    {338, "Handle EOF"},
    {339, "Handle Disk Full"},
    {350, "Not Supported "},
    {351, "REM Not List"},
    {352, "Duplicate Name Encountered"},
    {353, "Invalid Network Path"},
    {354, "Network Busy"},
    {355, "Device Does Not Exist"},
    {356, "Too Many Commands"},
    {357, "Adapter/Hardware Failure"},
    {358, "Invalid Network Response"},
    {359, "Unexpected Network Error"},
    {360, "Invalid REM Adapter"},
    {361, "Print Queue Full"},
    {362, "No Spool Space"},
    {363, "Print Cancelled"},
    {364, "Network Name Deleted"},
    {365, "Network Access Denied"},
    {366, "Invalid Device Type"},
    {367, "Invalid Network Name"},
    {368, "Too Many Names"},
    {369, "Too Many Sessions"},
    {370, "Sharing Paused"},
    {371, "Request Not Accepted"},
    {372, "Network Redirection Paused"},
    {380, "File Already Exists"},
    {381, "Duplicate FCB"},
    {382, "Cannot Make"},
    {383, "Fail Critical Error"},
    {384, "Out Of Structures"},
    {385, "Already Assigned"},
    {386, "Invalid Password"},
    {387, "Invalid Parameter"},
    {388, "Network Write Fault"},
    {390, "System Component Not Loaded"},
    {391, "Unknown Error"},
    {800, "Invalid expression for EVALUATE"},
    {801, "No BIND on variable"},
    {802, "Mismatched PUSHSCOPE/POPSCOPE"},
};

// Cuts by bytes, not characters; a shorter text passes through whole.
std::string clipped(std::string_view text, size_t limit) {
  return std::string(text.substr(0, limit));
}

}  // namespace

int32_t lastErrorNumber() { return state().number; }
// The reference shows the current state, not a snapshot: the next post or reset on this thread
// changes the text behind it, so copy it to keep it.
const std::string& lastErrorText() { return state().text; }
FileDeclaration* lastErrorFile() { return state().file; }
const std::string& driverErrorCode() { return state().driverCode; }
const std::string& driverErrorText() { return state().driverText; }

std::string_view builtInErrorText(int32_t code) {
  for (const ErrorText& entry : kTexts) {
    if (entry.number == code) return entry.text;
  }
  return {};
}

std::string describeError(int32_t code) {
  // The environment file's overrides and the program's registered texts come first.
  std::string registered;
  // Negative codes skip the runtime lookup, because the cast would turn -1 into 4294967295.
  if (code >= 0 && findRuntimeText(static_cast<uint32_t>(code), &registered)) return registered;
  std::string_view builtIn = builtInErrorText(code);
  if (!builtIn.empty()) return std::string(builtIn);
  // Takes the built-in text of 81 directly, so a runtime override of 81 doesn't change this
  // prefix. A code 12 without any text becomes "Unknown Error Posted : 12".
  return std::string(builtInErrorText(ErrUnknownErrorPosted)) + " : " + std::to_string(code);
}

void postError(int32_t code) {
  ErrorState& s = state();
  // With 2 as the noted system error, code 0 becomes 302, "File Not Found" unless the runtime
  // overrides it.
  if (code == 0) code = ErrSystemBase + s.systemError;
  s.number = code;
  std::string text = describeError(code);
  // Leading spaces go before the cut, so they don't use up the 79 characters; a text of spaces
  // alone is stored empty.
  size_t start = text.find_first_not_of(' ');
  s.text = start == std::string::npos ? std::string() : clipped(std::string_view(text).substr(start), kMaxErrorText);
  // A file named for an earlier error must not stay attached to this one.
  s.file = nullptr;
}

void postErrorFile(FileDeclaration* file) {
  // Programs know their declarations, not the per-thread instances.
  state().file = file != nullptr ? &declaredOriginal(*file) : nullptr;
}

void postDriverError(std::string_view code, const char* text) {
  ErrorState& s = state();
  s.driverCode = clipped(code, kMaxDriverErrorCode);
  if (text != nullptr) {
    s.driverText = clipped(text, kMaxDriverErrorText);
  } else {
    // Goes through describeError, so an override of 90 shows up here. The whole code is appended,
    // not the copy cut to 80: "08001" gives "File System Error : 08001".
    s.driverText = clipped(describeError(ErrFileSystemError) + " : " + std::string(code), kMaxDriverErrorText);
  }
}

// The noted system error isn't touched, so postError(0) after a reset still reports it.
void resetErrors() {
  ErrorState& s = state();
  s.number = 0;
  s.text.clear();
  s.file = nullptr;
  s.driverCode.clear();
  s.driverText.clear();
}

void noteSystemError(int32_t code) { state().systemError = code; }
int32_t lastSystemError() { return state().systemError; }

}  // namespace qv::store
