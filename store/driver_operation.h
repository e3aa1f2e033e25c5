#pragma once
// The numbered driver operations, their traced names and their state rules.
//
// Every file statement becomes one DriverOperation. Before the driver sees it, the file layer
// checks the operation's rule against the file's state word (see file_layer.h); afterwards it
// applies the rule's bit changes.

#include <cstdint>
#include <string_view>

namespace qv::store {

enum class DriverOperation : uint8_t {
  Add = 1,
  Bof = 2,
  BuildFile = 3,
  Append = 4,
  BuildDyn = 5,
  BuildKey = 6,
  Close = 7,
  Commit = 8,
  Copy = 9,
  Create = 10,
  Delete = 11,
  Duplicate = 12,
  Empty = 13,
  Eof = 14,
  GetFileKey = 15,
  GetFilePtr = 16,
  GetKeyPtr = 17,
  HoldFile = 18,
  HoldFileSec = 19,
  LockFile = 20,
  LockFileSec = 21,
  Logout = 22,
  Name = 23,
  Next = 24,
  Open = 25,
  Pack = 26,
  PointerFile = 27,
  PointerKey = 28,
  Flush = 29,
  Put = 30,
  Previous = 31,
  RecordsFile = 32,
  RecordsKey = 33,
  BuildDynFilter = 34,
  Release = 36,
  Remove = 37,
  Rename = 38,
  Rollback = 40,
  SetFile = 41,
  SetFileKey = 42,
  SetFilePtr = 43,
  SetKey = 44,
  SetKeyKey = 45,
  SetKeyPtr = 46,
  SetKeyKeyPtr = 47,
  Share = 48,
  Skip = 49,
  Unlock = 50,
  AddFileLen = 51,
  Bytes = 52,
  GetFilePtrLen = 53,
  PutFilePtr = 54,
  PutFilePtrLen = 55,
  Stream = 56,
  DuplicateKey = 57,
  Watch = 58,
  AppendLen = 59,
  Send = 60,
  PositionFile = 61,
  PositionKey = 62,
  ResetFile = 63,
  ResetKey = 64,
  NoMemo = 65,
  RegetFile = 66,
  RegetKey = 67,
  Null = 68,
  SetNull = 69,
  SetNoNull = 70,
  SetProperty = 71,
  GetProperty = 72,
  QueryKey = 73,
  QueryView = 74,
  BlobYield = 75,
  BlobTake = 76,
  BlobSize = 77,
  BlobGetProp = 78,
  BlobSetProp = 79,
  Buffer = 80,
  SetView = 81,
  Clear = 82,
  ResetViewFile = 83,
  BuildEvent = 84,
  SetPropertyKey = 85,
  GetPropertyKey = 86,
  Internal87 = 87,
  DoProperty = 88,
  DoPropertyKey = 89,
  DoPropertyBlob = 90,
  Internal91 = 91,  // answers the driver entry itself
  InView = 92,
  EndView = 93,
  Internal94 = 94,
  CountRecords = 95,
  // Only in the classic flavour (see FileLayerFlavour): frees a driver state.
  Destroy = 104,
};

inline constexpr int kLastOperation = 95;
inline constexpr int kLastNamedNumber = 104;

// The rule of one operation, in StateBit bits.
struct OperationRule {
  bool exists = false;          // false for 0, 35, 39, 96-103 and anything past the table
  bool clearsError = false;     // success resets the error state
  uint32_t required = 0;
  uint32_t forbidden = 0;
  uint32_t sets = 0;            // on success
  uint32_t clears = 0;          // on success
  uint32_t clearsOnFailure = 0;
  bool dropsState = false;      // CLOSE, COPY, CREATE, REMOVE, RENAME
};

// The traced name of an operation number: "ADD" ... "COUNTRECORDS", "DESTROY" for 104, and
// "(n)" for numbers without an operation (0, 35, 39, 96-103). Numbers past 104 give "(n)" too.
std::string_view operationName(int number);

// The rule row of an operation number. Unknown numbers give a rule with exists == false.
// `classic` selects the classic flavour's rules (DESTROY exists, CLEAR requires nothing).
const OperationRule& operationRule(int number, bool classic = false);

// True for the operations that work on a closed file or configure it; a driver state that is
// neither open nor configured is dropped before them so that they start from the declaration.
bool startsFromDeclaration(DriverOperation op);

// True for the operations that name a key (their key is the KeyDeclaration argument).
bool takesKey(DriverOperation op);

// True for RESET and REGET, whose position text must not be empty or all spaces.
bool takesPosition(DriverOperation op);

// True for the operations whose text result the statement hands back.
bool givesText(DriverOperation op);

}  // namespace qv::store
