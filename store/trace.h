#pragma once
// The trace of driver operations.
//
// Tracing of a driver is switched on by the key "Profile" (non-zero) in the section "VX" + the
// driver's name of the user's main profile (for the Quorvane driver "VXQUORVANE"). The key
// "TraceFile" names the log (default: the driver's default log, e.g. "QUORVANE.LOG"; at most 260
// characters). The key "Details" adds declaration and record dumps, except for a file with the
// ENCRYPT attribute whose driver option text lacks the word "ALLOWDETAILS". Each line is
// appended to the log in one write, so that several processes can trace into one file. An
// owner password never reaches the log.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "store/declarations.h"
#include "store/driver.h"

namespace qv::store {

inline constexpr size_t kMaxTraceFileName = 260;

// Reads the trace settings of a new driver state from the profile.
void readTraceSettings(const Driver& driver, const FileDeclaration& file, DriverState& state);

// True when record details may be traced for `file` with option text `options`: not encrypted,
// or the option text holds the word "ALLOWDETAILS".
bool detailsAllowed(const FileDeclaration& file, std::string_view options);

// Writes the trace of one operation: the declaration (first traced operation of the declaration,
// with details), the operation line, and the record or key values (with details).
void traceOperation(int number, Driver& driver, FileDeclaration& file, DriverState& state,
                    const OperationArgs& args, int32_t result, int64_t hundredths);

// Appends raw text to the state's log when tracing is on (property 7302h adds CR LF itself).
void writeTraceText(const DriverState& state, std::string_view text);

// --- the formatted pieces, for the above and for tools ---

// "ADD(name,key[0] 3) " padded to 18, then the error part and "Time Taken: s.hh secs\r\n".
// `keyNumber` < 0 means no key. `driverText` is used for error 90.
std::string formatTraceLine(std::string_view operation, std::string_view fileName,
                            std::string_view keyName, int keyNumber, int thread, int32_t result,
                            std::string_view driverText, int64_t hundredths);

// The declaration dump: FILE line, keys, memos, RECORD ... END, END.
std::string formatDeclaration(const FileDeclaration& file, std::string_view driverName,
                              std::string_view driverOptions, bool ownerPasswordSet);

// The contents of memo `index` for the record dump (Driver::memoContents).
using MemoContents = std::function<std::string_view(int index)>;

// The record dump after a record operation: memos, then "  label: value" per field. Without
// `contents` each MEMO shows its declaration buffer and a blob shows nothing.
std::string formatRecord(const FileDeclaration& file, const MemoContents& contents = {});

// The values of a key's component fields, for SET(key, key).
std::string formatKeyValues(const FileDeclaration& file, const KeyDeclaration& key);

// One field's value as the record dump shows it.
std::string formatFieldValue(const FieldDeclaration& field, const uint8_t* record);

}  // namespace qv::store
