/*
 * Turns an operation number into its traced name and its state rule, and sorts operations by what
 * their statements take or give back. One list of rows feeds three arrays, built on first use and
 * read only afterwards, so a lookup is a range check and an index. The default and classic
 * flavours start from the same rows and differ only in adjustments made during that build. The
 * yes-or-no questions at the end keep their own lists instead of reading the arrays, so a new
 * operation has to be considered there too.
 */
#include "store/driver_operation.h"

#include <array>
#include <cstdio>
#include <string>

#include "store/state_word.h"

namespace qv::store {
namespace {

// NEXT shows how a row reads: it requires StateOpen and StateSequence; success sets StateCurrent
// and clears StateWatch and StateHold; failure clears StateCurrent, StateSequence and
// StateResequenced, so the sequence must be set up again, for instance by SETfile, before NEXT's
// requirement is met. No row sets StateWritable, StateWatched or StateHeld, so these bits have to
// come from outside the table.
struct OperationRow {
  // Used directly as an array index, so it must lie in 0 to kLastNamedNumber. Rows may come in any
  // sequence and leave gaps such as 35 and 39; if two rows shared a number, the later would win.
  int number;
  // Not unique: 87, 91 and 94 share one name, so a traced name can't always be turned back into a
  // number.
  const char* name;
  // Filled by position, and five neighbouring fields have the same type, so swapping two of them
  // in OperationRule would compile and silently change what the rows mean.
  OperationRule rule;
};

// Fields of each rule: exists, clears error, required, forbidden, sets, clears,
// clears on failure, drops state.
constexpr OperationRow kRows[] = {
  {1, "ADD", {true, true, StateOpen | StateWritable, 0, StateCurrent, StateWatched | StateHeld, 0, false}},
  {2, "BOF", {true, false, StateOpen | StateSequence, 0, 0, 0, 0, false}},
  {3, "BUILDfile", {true, true, StateWritable | StateExclusive, StateLogout, 0, 0, StateCurrent | StateSequence | StateResequenced, false}},
  {4, "APPEND", {true, true, StateOpen | StateWritable, 0, 0, 0, 0, false}},
  {5, "BUILDdyn", {true, true, StateOpen, StateLogout, StateBuilt, 0, 0, false}},
  {6, "BUILDkey", {true, true, StateWritable | StateExclusive, StateLogout, 0, 0, 0, false}},
  {7, "CLOSE", {true, true, StateOpen, StateLogout, 0, StateOpen | StateBuilt, 0, true}},
  {8, "COMMIT", {true, true, StateOpen | StateLogout, 0, 0, StateLogout, 0, false}},
  {9, "COPY", {true, true, 0, StateOpen, 0, 0, 0, true}},
  {10, "CREATE", {true, true, 0, StateOpen, 0, 0, 0, true}},
  {11, "DELETE", {true, true, StateOpen | StateCurrent | StateWritable, 0, 0, StateCurrent, 0, false}},
  {12, "DUPLICATE", {true, true, StateOpen | StateWritable, 0, 0, 0, 0, false}},
  {13, "EMPTY", {true, true, StateOpen | StateWritable | StateExclusive, StateLogout, 0, 0, 0, false}},
  {14, "EOF", {true, false, StateOpen | StateSequence, 0, 0, 0, 0, false}},
  {15, "GETfilekey", {true, true, StateOpen | StateBuilt, 0, StateCurrent, StateWatch | StateHold, StateCurrent, false}},
  {16, "GETfileptr", {true, true, StateOpen, 0, StateCurrent, StateWatch | StateHold, StateCurrent, false}},
  {17, "GETkeyptr", {true, true, StateOpen | StateBuilt, 0, StateCurrent, StateWatch | StateHold, StateCurrent, false}},
  {18, "HOLDfile", {true, true, StateOpen, 0, StateHold, 0, 0, false}},
  {19, "HOLDfilesec", {true, true, StateOpen, 0, StateHold, 0, 0, false}},
  {20, "LOCKfile", {true, true, StateOpen, StateLocked, StateLocked | StateExclusive, 0, 0, false}},
  {21, "LOCKfilesec", {true, true, StateOpen, StateLocked, StateLocked | StateExclusive, 0, 0, false}},
  {22, "LOGOUT", {true, true, StateOpen, StateLogout, StateLogout, 0, 0, false}},
  {23, "NAME", {true, false, 0, 0, 0, 0, 0, false}},
  {24, "NEXT", {true, true, StateOpen | StateSequence, 0, StateCurrent, StateWatch | StateHold, StateCurrent | StateSequence | StateResequenced, false}},
  {25, "OPEN", {true, true, 0, StateOpen, StateOpen, 0, 0, false}},
  {26, "PACK", {true, true, StateWritable | StateExclusive, StateLogout, 0, StateCurrent | StateSequence, StateCurrent | StateSequence | StateResequenced, false}},
  {27, "POINTERfile", {true, false, StateOpen | StateCurrent, 0, 0, 0, 0, false}},
  {28, "POINTERkey", {true, false, StateOpen | StateCurrent | StateBuilt, 0, 0, 0, 0, false}},
  {29, "FLUSH", {true, true, StateOpen, 0, 0, StateStream, 0, false}},
  {30, "PUT", {true, true, StateOpen | StateCurrent | StateWritable, 0, 0, StateWatched | StateHeld, 0, false}},
  {31, "PREVIOUS", {true, true, StateOpen | StateSequence, 0, StateCurrent, StateWatch | StateHold, StateCurrent | StateSequence | StateResequenced, false}},
  {32, "RECORDSfile", {true, false, StateOpen, 0, 0, 0, 0, false}},
  {33, "RECORDSkey", {true, false, StateOpen | StateBuilt, 0, 0, 0, 0, false}},
  {34, "BUILDdynfilter", {true, true, StateOpen, StateLogout, StateBuilt, 0, 0, false}},
  {36, "RELEASE", {true, true, StateOpen, 0, 0, StateHeld, 0, false}},
  {37, "REMOVE", {true, true, 0, StateOpen, 0, 0, 0, true}},
  {38, "RENAME", {true, true, 0, StateOpen, 0, 0, 0, true}},
  {40, "ROLLBACK", {true, true, StateOpen | StateLogout, 0, 0, StateLogout, 0, false}},
  {41, "SETfile", {true, true, StateOpen, 0, StateSequence | StateResequenced, 0, StateSequence | StateResequenced, false}},
  {42, "SETfilekey", {true, true, StateOpen | StateBuilt, 0, StateSequence | StateResequenced, 0, StateSequence | StateResequenced, false}},
  {43, "SETfileptr", {true, true, StateOpen, 0, StateSequence | StateResequenced, 0, StateSequence | StateResequenced, false}},
  {44, "SETkey", {true, true, StateOpen | StateBuilt, 0, StateSequence | StateResequenced, 0, StateSequence | StateResequenced, false}},
  {45, "SETkeykey", {true, true, StateOpen | StateBuilt, 0, StateSequence | StateResequenced, 0, StateSequence | StateResequenced, false}},
  {46, "SETkeyptr", {true, true, StateOpen | StateBuilt, 0, StateSequence | StateResequenced, 0, StateSequence | StateResequenced, false}},
  {47, "SETkeykeyptr", {true, true, StateOpen | StateBuilt, 0, StateSequence | StateResequenced, 0, StateSequence | StateResequenced, false}},
  {48, "SHARE", {true, true, 0, StateOpen, StateOpen, 0, 0, false}},
  {49, "SKIP", {true, true, StateOpen | StateSequence, 0, 0, StateCurrent, StateCurrent | StateSequence | StateResequenced, false}},
  {50, "UNLOCK", {true, true, StateOpen | StateLocked, StateLogout, 0, StateLocked, 0, false}},
  {51, "ADDfilelen", {true, true, StateOpen, 0, 0, StateWatched | StateHeld, 0, false}},
  {52, "BYTES", {true, true, StateOpen, 0, 0, 0, 0, false}},
  {53, "GETfileptrlen", {true, true, StateOpen, 0, StateCurrent, StateWatch | StateHold, StateCurrent, false}},
  {54, "PUTfileptr", {true, true, StateOpen | StateWritable, 0, 0, StateWatched | StateHeld, StateCurrent, false}},
  {55, "PUTfileptrlen", {true, true, StateOpen | StateWritable, 0, 0, StateWatched | StateHeld, StateCurrent, false}},
  {56, "STREAM", {true, true, StateOpen, StateStream, StateStream, 0, 0, false}},
  {57, "DUPLICATEkey", {true, true, StateOpen | StateBuilt, 0, 0, 0, 0, false}},
  {58, "WATCH", {true, true, StateOpen, 0, StateWatch, 0, 0, false}},
  {59, "APPENDlen", {true, true, StateOpen | StateWritable, 0, 0, StateWatched | StateHeld, 0, false}},
  {60, "SEND", {true, true, 0, 0, StateConfigured, 0, 0, false}},
  {61, "POSITIONfile", {true, true, StateOpen | StateCurrent, 0, 0, 0, 0, false}},
  {62, "POSITIONkey", {true, true, StateOpen | StateCurrent | StateBuilt, 0, 0, 0, 0, false}},
  {63, "RESETfile", {true, true, StateOpen, 0, StateSequence | StateResequenced, 0, StateSequence | StateResequenced, false}},
  {64, "RESETkey", {true, true, StateOpen | StateBuilt, 0, StateSequence | StateResequenced, 0, StateSequence | StateResequenced, false}},
  {65, "NOMEMO", {true, false, StateOpen, 0, 0, 0, 0, false}},
  {66, "REGETfile", {true, true, StateOpen, 0, StateCurrent, StateWatch | StateHold, 0, false}},
  {67, "REGETkey", {true, true, StateOpen | StateBuilt, 0, StateCurrent, StateWatch | StateHold, 0, false}},
  {68, "NULL", {true, true, StateOpen, 0, 0, 0, 0, false}},
  {69, "SETNULL", {true, true, StateOpen, 0, 0, 0, 0, false}},
  {70, "SETNONULL", {true, true, StateOpen, 0, 0, 0, 0, false}},
  {71, "SET_PROPERTY", {true, true, 0, 0, StateConfigured, 0, 0, false}},
  {72, "GET_PROPERTY", {true, false, 0, 0, 0, 0, 0, false}},
  {73, "QUERY_KEY", {true, false, StateOpen | StateBuilt, 0, 0, 0, 0, false}},
  {74, "QUERY_VIEW", {true, false, 0, 0, 0, 0, 0, false}},
  {75, "BLOB_YIELD", {true, true, StateOpen, 0, 0, 0, 0, false}},
  {76, "BLOB_TAKE", {true, true, StateOpen, 0, 0, 0, 0, false}},
  {77, "BLOB_SIZE", {true, false, StateOpen | StateCurrent, 0, 0, 0, 0, false}},
  {78, "BLOB_GET_PROP", {true, true, StateOpen, 0, StateConfigured, 0, 0, false}},
  {79, "BLOB_SET_PROP", {true, true, StateOpen, 0, 0, 0, 0, false}},
  {80, "BUFFER", {true, true, StateOpen, 0, 0, 0, 0, false}},
  {81, "SETview", {true, true, StateOpen, 0, StateSequence, 0, StateSequence, false}},
  {82, "CLEAR", {true, false, StateOpen, 0, 0, 0, 0, false}},
  {83, "RESETviewfile", {true, true, StateOpen, 0, StateSequence | StateResequenced, 0, StateSequence | StateResequenced, false}},
  {84, "BUILDevent", {true, true, StateWritable | StateExclusive, StateLogout, 0, 0, StateCurrent | StateSequence | StateResequenced, false}},
  {85, "SETPROPERTYkey", {true, true, 0, 0, StateConfigured, 0, 0, false}},
  {86, "GETPROPERTYkey", {true, false, 0, 0, 0, 0, 0, false}},
  {87, "Internal", {true, false, 0, 0, 0, 0, 0, false}},
  {88, "DO_PROPERTY", {true, true, 0, 0, StateConfigured, 0, 0, false}},
  {89, "DOPROPERTYkey", {true, true, 0, 0, StateConfigured, 0, 0, false}},
  {90, "DOPROPERTYblob", {true, true, 0, 0, StateConfigured, 0, 0, false}},
  {91, "Internal", {true, false, 0, 0, 0, 0, 0, false}},
  {92, "INVIEW", {true, true, StateOpen, StateBuilt, StateBuilt, 0, 0, false}},
  {93, "ENDVIEW", {true, true, StateOpen, 0, 0, StateBuilt, 0, false}},
  {94, "Internal", {true, true, 0, StateOpen, 0, 0, 0, false}},
  {95, "COUNTRECORDS", {true, false, StateOpen, 0, 0, 0, 0, false}},
    {104, "DESTROY", {true, false, 0, 0, 0, 0, 0, false}},
};

// "(n)" for a number without an operation.
std::string unnamed(int number) {
  // The longest 32-bit value, -2147483648, takes 13 characters with its parentheses, plus the
  // terminating zero, so it fits.
  char text[16];
  std::snprintf(text, sizeof text, "(%d)", number);
  return text;
}

// Slots without a row stay meaningful: number 35 keeps the name "(35)" and a rule whose exists is
// false.
struct Tables {
  std::array<std::string, kLastNamedNumber + 1> names;
  std::array<OperationRule, kLastNamedNumber + 1> rules{};
  std::array<OperationRule, kLastNamedNumber + 1> classicRules{};

  Tables() {
    // Each slot gets its number as a name first, and the row loop then overwrites those that have
    // an operation; the other way round would wipe out the real names.
    for (int n = 0; n <= kLastNamedNumber; ++n) names[n] = unnamed(n);
    for (const OperationRow& row : kRows) {
      names[row.number] = row.name;
      rules[row.number] = row.rule;
      classicRules[row.number] = row.rule;
    }
    // DESTROY exists only in the classic flavour.
    rules[static_cast<int>(DriverOperation::Destroy)] = OperationRule{};
    // The classic flavour drops driver states only on DESTROY, and its CLEAR needs no state.
    // No operation marks a state as configured there.
    for (OperationRule& rule : classicRules) {
      rule.dropsState = false;
      // SET_PROPERTY, for example, goes from StateConfigured to no bits at all; a row that sets
      // other bits, such as OPEN, keeps them.
      rule.sets &= ~StateConfigured;
    }
    classicRules[static_cast<int>(DriverOperation::Clear)].required = 0;
  }
};

// The first call builds the tables, and the language makes other threads wait until that is done.
// The object is never deleted, so the name views and rule references given out stay valid until
// the process ends, even while static objects are being destroyed.
const Tables& tables() {
  static const Tables* instance = new Tables();
  return *instance;
}

// One shared row for numbers outside the arrays, so operationRule can return a reference in that
// case too; its exists is false and its bit sets are empty.
const OperationRule kNoRule{};

}  // namespace

// A name inside the range points into the tables and stays valid. Outside it, the view points into
// a buffer of the calling thread that the next out-of-range call there overwrites: keep a copy if,
// say, the names of -1 and 200 are needed together.
std::string_view operationName(int number) {
  if (number < 0 || number > kLastNamedNumber) {
    thread_local std::string outside;
    outside = unnamed(number);
    return outside;
  }
  // Number 104 gives "DESTROY" whatever the flavour, even though only the classic rules let it
  // exist.
  return tables().names[number];
}

// The flavour matters only inside the range: 104 exists only with classic true, and 82 requires
// StateOpen only with classic false.
const OperationRule& operationRule(int number, bool classic) {
  if (number < 0 || number > kLastNamedNumber) return kNoRule;
  return classic ? tables().classicRules[number] : tables().rules[number];
}

// The list covers the operations whose rows set StateConfigured or drop the state, plus BuildFile,
// BuildKey, Name, Open and Share. It can't be worked out from the required bits: Close and
// BlobGetProp require StateOpen and are here, while GetProperty and QueryView require nothing and
// are not.
bool startsFromDeclaration(DriverOperation op) {
  switch (op) {
    case DriverOperation::BuildFile:
    case DriverOperation::BuildKey:
    case DriverOperation::Close:
    case DriverOperation::Copy:
    case DriverOperation::Create:
    case DriverOperation::Name:
    case DriverOperation::Open:
    case DriverOperation::Remove:
    case DriverOperation::Rename:
    case DriverOperation::Share:
    case DriverOperation::Send:
    case DriverOperation::SetProperty:
    case DriverOperation::BlobGetProp:
    case DriverOperation::SetPropertyKey:
    case DriverOperation::DoProperty:
    case DriverOperation::DoPropertyKey:
    case DriverOperation::DoPropertyBlob:
      return true;
    default:
      return false;
  }
}

// Wider than the rows that require StateBuilt. Those are all here, but so are BuildKey, BuildDyn
// and BuildDynFilter, which don't need it, InView, which forbids it, EndView and the key property
// operations. A new row that requires StateBuilt probably belongs here as well.
bool takesKey(DriverOperation op) {
  switch (op) {
    case DriverOperation::BuildDyn:
    case DriverOperation::BuildKey:
    case DriverOperation::BuildDynFilter:
    case DriverOperation::GetFileKey:
    case DriverOperation::GetKeyPtr:
    case DriverOperation::PointerKey:
    case DriverOperation::RecordsKey:
    case DriverOperation::SetFileKey:
    case DriverOperation::SetKey:
    case DriverOperation::SetKeyKey:
    case DriverOperation::SetKeyPtr:
    case DriverOperation::SetKeyKeyPtr:
    case DriverOperation::DuplicateKey:
    case DriverOperation::PositionKey:
    case DriverOperation::ResetKey:
    case DriverOperation::RegetKey:
    case DriverOperation::QueryKey:
    case DriverOperation::SetPropertyKey:
    case DriverOperation::GetPropertyKey:
    case DriverOperation::DoPropertyKey:
    case DriverOperation::InView:
    case DriverOperation::EndView:
      return true;
    default:
      return false;
  }
}

// ResetKey and RegetKey also answer true to takesKey, so those two come with both a key and a
// position. ResetViewFile isn't included.
bool takesPosition(DriverOperation op) {
  return op == DriverOperation::ResetFile || op == DriverOperation::ResetKey ||
         op == DriverOperation::RegetFile || op == DriverOperation::RegetKey;
}

// No operation is in both this list and takesPosition: PositionFile and PositionKey hand a text
// out, the Reset and Reget operations there take one in.
bool givesText(DriverOperation op) {
  switch (op) {
    case DriverOperation::Name:
    case DriverOperation::Send:
    case DriverOperation::PositionFile:
    case DriverOperation::PositionKey:
    case DriverOperation::GetProperty:
    case DriverOperation::BlobSetProp:
    case DriverOperation::GetPropertyKey:
      return true;
    default:
      return false;
  }
}

}  // namespace qv::store
