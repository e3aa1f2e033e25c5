/*
 * Answers and changes the properties that can be served from the declarations, the driver state
 * and a few questions to the driver. answerCommonProperty sends an operation to the file or key
 * functions, whose bool says whether the property was dealt with; false leaves it to the caller.
 * Success is separate from that and goes through `result`. Answers are built as text in
 * args.resultText, and values to set arrive as text, with numbers read by propertyInteger.
 */
#include "store/properties.h"

#include <cstring>
#include <string>

#include "store/error_state.h"
#include "store/field_text.h"
#include "store/trace.h"
#include "store/transactions.h"

namespace qv::store {
namespace {

// Callers may pass a masked bit directly: any nonzero value converts to true and gives "1".
std::string flag(bool on) { return on ? "1" : "0"; }

int countMemos(const FileDeclaration& file, bool blobs) {
  int count = 0;
  for (int m = 0; m < file.memoCount && file.memos != nullptr; ++m) {
    // Blobs and memos share one array, so each entry is counted under exactly one of the two
    // settings.
    if (((file.memos[m].flags & MemoBlob) != 0) == blobs) ++count;
  }
  return count;
}

// A field without dimensions gives 0, not 1, which tells it from an array of one element. Extents
// 3 and 4 give 12.
uint32_t elementCount(const FieldDeclaration& field) {
  if (field.dimensionCount == 0) return 0;
  uint32_t count = 1;
  for (int d = 0; d < field.dimensionCount && d < kMaxDimensions; ++d) count *= field.extents[d];
  return count;
}

// The number of the earlier field that `index` overlays (same offset, not an enclosing group
// and not a group's first member), 0 when none.
int overlaidField(const FileDeclaration& file, int index) {
  const FieldDeclaration& field = file.fields[index];
  for (int i = 1; i < index; ++i) {
    const FieldDeclaration& earlier = file.fields[i];
    if (earlier.offset != field.offset) continue;
    // A group at 1 with groupFieldCount 2 encloses fields 2 and 3, which naturally share storage
    // with it and do not overlay it.
    if (earlier.typeCode == TypeGroup && earlier.level < field.level && index - i <= earlier.groupFieldCount) continue;
    // Say field 1 and a group at 2 that overlays it are both at level 0. The group answers 1,
    // while its first member, at level 1, passes over both and answers 0.
    if (field.level > earlier.level) continue;
    return i;
  }
  return 0;
}

bool fieldProperty(const FileDeclaration& file, int index, int32_t property, std::string& answer) {
  // Entry 0 is not a numbered field, so a fieldCount of 4 allows 1 to 3. Returning false lets
  // getFileProperty try the file's own answer.
  if (file.fields == nullptr || index <= 0 || index >= file.fieldCount) return false;
  const FieldDeclaration& field = file.fields[index];
  switch (property) {
    case PropFieldCount:
      answer = std::to_string(field.typeCode == TypeGroup ? field.groupFieldCount : 1);
      return true;
    case PropName:
      // The name is given only when it differs from the label in more than case; "Total" with the
      // label "TOTAL" answers an empty text.
      answer = field.name != nullptr && (field.label == nullptr || strcasecmp(field.name, field.label) != 0)
                   ? field.name
                   : "";
      return true;
    case PropLabel:
      answer = field.label != nullptr ? field.label : "";
      return true;
    case PropFieldPlaces:
      answer = std::to_string(field.typeCode == TypeDecimal || field.typeCode == TypePDecimal ? field.places : 0);
      return true;
    case PropFieldElements:
      answer = std::to_string(elementCount(field));
      return true;
    case PropFieldOver:
      answer = std::to_string(overlaidField(file, index));
      return true;
    case PropTypeName:
      answer = typeName(field.typeCode);
      return true;
    case PropSize:
      // The size covers the whole array: 4 bytes with one dimension of 3 answers 12. elementCount
      // gives 0 for a plain field, hence the separate factor of 1.
      answer = std::to_string(field.size * (field.dimensionCount == 0 ? 1 : elementCount(field)));
      return true;
    default:
      return false;
  }
}

bool keyProperty(const FileDeclaration& file, const KeyDeclaration& key, int index, int32_t property,
                 std::string& answer) {
  switch (property) {
    case PropName:
      answer = textOrEmpty(key.name);
      return true;
    case PropLabel:
      answer = textOrEmpty(key.label);
      return true;
    case PropComponentCount:
      answer = std::to_string(key.componentCount);
      return true;
    case PropKeyDup:
      // An index counts as allowing duplicates even when KeyDup is not set.
      answer = flag((key.flags & (KeyDup | KeyIndex)) != 0);
      return true;
    case PropKeyOpt:
      answer = flag((key.flags & KeyOpt) != 0);
      return true;
    case PropKeyNoCase:
      answer = flag((key.flags & KeyNoCase) != 0);
      return true;
    case PropKeyPrimary:
      answer = flag((key.flags & KeyPrimary) != 0);
      return true;
    case PropComponentField:
    case PropComponentAscends: {
      // A component number out of range is still answered, with "0", so the request is not passed
      // on.
      if (index < 1 || index > key.componentCount || key.components == nullptr) {
        answer.assign(1, '0');
        return true;
      }
      // The sign holds the direction and the amount the field number: -3 answers field "3" and
      // ascends "0".
      int32_t component = key.components[index - 1];
      answer = property == PropComponentField ? std::to_string(component < 0 ? -component : component)
                                              : flag(component > 0);
      return true;
    }
    case PropTypeName:
      answer = (key.flags & KeyIndex) != 0 ? "INDEX" : "KEY";
      return true;
    default:
      (void)file;
      return false;
  }
}

bool getFileProperty(Driver& driver, FileDeclaration& file, DriverState& state, const OperationArgs& args,
                     std::string& answer) {
  // A positive index asks about a numbered part first. Only what this block does not answer goes
  // on to the file's switch below.
  if (args.index > 0) {
    if (args.property == PropKeyOfFile) {
      if (args.index > file.keyCount || file.keys == nullptr) {
        answer.clear();
      } else {
        answer = textOrEmpty(file.keys[args.index - 1].label);
      }
      return true;
    }
    if (args.property == PropImplements) {
      answer = flag(driver.implements(args.index));
      return true;
    }
    if (args.property == PropStoresType) {
      // The range is tested before the cast to 8 bits; otherwise 257 would be asked as type 1.
      answer = flag(args.index < 256 && driver.storesType(static_cast<uint8_t>(args.index)));
      return true;
    }
    // With index 2, PropName gives the name of field 2; when there is no field 2, the switch below
    // answers with the file's name.
    if (fieldProperty(file, args.index, args.property, answer)) return true;
  }
  switch (args.property) {
    case PropLogoutList:
      answer = std::to_string(logoutListNumber(file));
      return true;
    case PropTraceFile:
      answer = state.trace.enabled ? state.trace.logFile : "";
      return true;
    case PropDriverName:
      answer = std::string(driver.name());
      return true;
    case PropKeyCount:
      answer = std::to_string(file.keyCount);
      return true;
    case PropBlobCount:
      answer = std::to_string(countMemos(file, true));
      return true;
    case PropMemoCount:
      answer = std::to_string(countMemos(file, false));
      return true;
    case PropFieldCount:
      // Leaves out entry 0, in step with the numbering in fieldProperty: 5 entries answer 4.
      answer = std::to_string(file.fieldCount > 0 ? file.fieldCount - 1 : 0);
      return true;
    case PropEncrypt:
      answer = flag(file.attributes & AttributeEncrypt);
      return true;
    case PropOem:
      answer = flag(file.attributes & AttributeOem);
      return true;
    case PropReclaim:
      answer = flag(file.attributes & AttributeReclaim);
      return true;
    case PropThread:
      answer = flag(file.attributes & AttributeThread);
      return true;
    case PropCreate:
      answer = flag(file.attributes & AttributeCreate);
      return true;
    case PropDriverOptions:
      answer = state.driverOptions;
      return true;
    case PropOwnerPassword:
      // A secret is never handed out again.
      answer.clear();
      return true;
    case PropName:
      answer = state.name;
      return true;
    case PropDetails:
      answer = flag(state.trace.details);
      return true;
    case PropImplements:
      answer = flag(driver.implements(args.index));
      return true;
    case PropStoresType:
      answer = flag(args.index > 0 && args.index < 256 && driver.storesType(static_cast<uint8_t>(args.index)));
      return true;
    default:
      return false;
  }
}

// Returns true for a property it handles, even when setting it failed. Only the logout list can
// put an error in `result`; the others leave it 0.
bool setFileProperty(FileDeclaration& file, DriverState& state, const OperationArgs& args, int32_t& result) {
  result = 0;
  switch (args.property) {
    case PropLogoutList:
      result = setLogoutListNumber(file, static_cast<int32_t>(propertyInteger(args.text)));
      return true;
    case PropTraceLine:
      writeTraceText(state, args.text + "\r\n");
      return true;
    case PropTraceFile:
      // One text both switches and names the trace: empty turns it off, and anything else turns it
      // on with the name cut to kMaxTraceFileName.
      if (args.text.empty()) {
        state.trace.enabled = false;
        state.trace.logFile.clear();
      } else {
        state.trace.enabled = true;
        state.trace.logFile = args.text.substr(0, kMaxTraceFileName);
      }
      return true;
    case PropDriverOptions:
      state.driverOptions = args.text;
      // Set for an empty text too, so options cleared on purpose can be told from options that
      // were not set.
      state.driverOptionsReplaced = true;
      return true;
    case PropOwnerPassword:
      state.ownerPassword = args.text;
      state.ownerPasswordReplaced = true;
      return true;
    case PropName:
      state.name = args.text;
      state.nameReplaced = true;
      return true;
    case PropOem:
      if (propertyInteger(args.text) != 0) {
        file.attributes |= AttributeOem;
      } else {
        file.attributes &= static_cast<uint8_t>(~AttributeOem);
      }
      return true;
    case PropDetails:
      // Details need both the request and the permission of detailsAllowed, judged by the options
      // as they stand now. A request that is not allowed turns details off and still leaves
      // `result` at 0.
      state.trace.details = propertyInteger(args.text) != 0 && detailsAllowed(file, state.driverOptions);
      return true;
    default:
      return false;
  }
}

}  // namespace

// Reads blanks, one optional sign and then digits up to the first other character: "  -12x" gives
// -12, and "abc" or an empty text gives 0.
int64_t propertyInteger(const std::string& text) {
  size_t at = text.find_first_not_of(' ');
  if (at == std::string::npos) return 0;
  bool negative = false;
  if (text[at] == '-' || text[at] == '+') negative = text[at++] == '-';
  int64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    // Stops before another digit could overflow, and returns the number made of the digits read so
    // far.
    if (value > (INT64_MAX - 9) / 10) break;
    value = value * 10 + (text[at] - '0');
  }
  return negative ? -value : value;
}

bool answerCommonProperty(DriverOperation op, Driver& driver, FileDeclaration& file, DriverState& state,
                          OperationArgs& args, int32_t& result) {
  result = 0;
  switch (op) {
    case DriverOperation::GetProperty:
      return getFileProperty(driver, file, state, args, args.resultText);
    case DriverOperation::SetProperty:
      return setFileProperty(file, state, args, result);
    case DriverOperation::GetPropertyKey:
      // Without a key there is nothing to ask, so the request counts as not handled.
      if (args.key == nullptr) return false;
      return keyProperty(file, *args.key, args.index, args.property, args.resultText);
    // Setting a key property also ends here, as no common key property can be changed.
    default:
      return false;
  }
}

}  // namespace qv::store
