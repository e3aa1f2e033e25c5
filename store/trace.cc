/*
 * Turns finished driver operations into text and appends it to a log file. readTraceSettings must
 * first fill the trace settings of a driver state; traceOperation then gathers the declaration,
 * the operation line and the record or key values into one string, which writeTraceText appends in
 * one call. The format functions only build strings from their arguments, so they work without a
 * log. The dumps depend on the details setting, which an encrypted file gets only through its
 * option text.
 */
#include "store/trace.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "store/error_state.h"
#include "store/field_text.h"

namespace qv::store {
namespace {

constexpr const char* kCrLf = "\r\n";

// Pads but never cuts: text of `width` characters or more comes back unchanged and pushes the
// later columns to the right.
std::string padded(std::string_view text, size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

// Folds only the letters a to z. Two null pointers are equal; null and a string are not, so a
// field with a name but no label still gets its NAME shown.
bool equalsNoCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  for (; *a != 0 && *b != 0; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return *a == *b;
}

// `word` must be given in capitals, because only the text is folded. A hit counts only between
// non-word characters: "allowdetails=1" holds ALLOWDETAILS, "ALLOWDETAILS2" does not.
bool containsWord(std::string_view text, std::string_view word) {
  std::string upper;
  upper.reserve(text.size());
  for (char c : text) upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  size_t at = 0;
  auto isWordChar = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  while ((at = upper.find(word, at)) != std::string::npos) {
    bool startOk = at == 0 || !isWordChar(upper[at - 1]);
    size_t end = at + word.size();
    bool endOk = end >= upper.size() || !isWordChar(upper[end]);
    if (startOk && endOk) return true;
    at = end;
  }
  return false;
}

// Number 0 is the record itself and no valid component. A number out of range gives "?", so a
// wrong key declaration can still be dumped without reading past the field array.
const char* fieldLabel(const FileDeclaration& file, int number) {
  if (file.fields == nullptr || number <= 0 || number >= file.fieldCount) return "?";
  const char* label = file.fields[number].label;
  return label != nullptr ? label : "?";
}

// Picks the operations whose trace line is followed by a record dump. A number that matches no
// case falls to the default and gets none.
bool isRecordOperation(int number) {
  switch (static_cast<DriverOperation>(number)) {
    case DriverOperation::Add:
    case DriverOperation::Append:
    case DriverOperation::Delete:
    case DriverOperation::GetFileKey:
    case DriverOperation::GetFilePtr:
    case DriverOperation::GetKeyPtr:
    case DriverOperation::Next:
    case DriverOperation::Put:
    case DriverOperation::Previous:
    case DriverOperation::PutFilePtr:
    case DriverOperation::RegetFile:
    case DriverOperation::RegetKey:
    case DriverOperation::AddFileLen:
    case DriverOperation::GetFilePtrLen:
    case DriverOperation::PutFilePtrLen:
    case DriverOperation::AppendLen:
      return true;
    default:
      return false;
  }
}

// Indentation of a field line: 22 at the first level, 2 more per group level.
size_t indentOf(const FieldDeclaration& field) {
  // The level is tested before the cast, since level 0 minus 1 would turn into a huge size_t.
  return 22 + 2 * static_cast<size_t>(field.level > 0 ? field.level - 1 : 0);
}

// The label of the first earlier entry at the same offset when entry `index` overlays earlier
// bytes (its offset lies before the end of the previous sibling), else null.
const char* overlaidLabel(const FileDeclaration& file, int index) {
  // Works in two steps: the backward loop finds where the previous sibling ends, then the forward
  // loop finds the label to name. A sibling at offset 10 with size 4 and DIM(3) ends at 10 + 4 * 3
  // = 22, so an entry at offset 10 overlays it and one at 22 does not.
  const FieldDeclaration& field = file.fields[index];
  // Find where this entry would start if laid out after its previous sibling.
  uint32_t expected = 0;
  bool haveSibling = false;
  // Deeper entries are members of a sibling group and are passed over. Meeting a shallower entry
  // first means this one opens its group and cannot overlay a sibling.
  for (int i = index - 1; i >= 0; --i) {
    const FieldDeclaration& earlier = file.fields[i];
    if (earlier.level < field.level) {
      if (!haveSibling) expected = earlier.offset;  // first member of its group
      break;
    }
    if (earlier.level == field.level && !haveSibling) {
      uint32_t count = 1;
      for (int d = 0; d < earlier.dimensionCount && d < kMaxDimensions; ++d) count *= earlier.extents[d];
      expected = earlier.offset + earlier.size * count;
      haveSibling = true;
      break;
    }
  }
  if (!haveSibling || field.offset >= expected) return nullptr;
  for (int i = 1; i < index; ++i) {
    const FieldDeclaration& earlier = file.fields[i];
    if (earlier.offset != field.offset) continue;
    // An enclosing group shares the offset of its first member without being overlaid.
    bool ancestor = false;
    if (earlier.level < field.level) {
      int level = field.level;
      // Walks back and lowers `level` at each shallower entry; entry i encloses the field only if
      // it sets a new low itself. Take group G at level 1 with members A and B at level 2, all at
      // offset 24: for B, G is found to be an ancestor and skipped, and A is returned.
      for (int j = index - 1; j >= i; --j) {
        if (file.fields[j].level < level) {
          level = file.fields[j].level;
          if (j == i) ancestor = true;
        }
      }
    }
    if (!ancestor) return earlier.label;
  }
  return nullptr;
}

void appendFieldLine(std::string& out, const FileDeclaration& file, int index) {
  const FieldDeclaration& field = file.fields[index];
  out += padded(field.label != nullptr ? field.label : "", indentOf(field));
  out += typeName(field.typeCode);
  char buffer[64];
  switch (field.typeCode) {
    case TypeDecimal:
    case TypePDecimal:
      // Two digits fit in a byte and one half byte goes to the sign, so a size of 5 gives 9
      // digits.
      std::snprintf(buffer, sizeof buffer, "(%u,%u)", 2 * field.size - 1, static_cast<unsigned>(field.places));
      out += buffer;
      break;
    case TypeString:
    case TypeCString:
    case TypePString:
      if (field.picture != nullptr && field.picture[0] != 0) {
        out += "(@";
        // Drops a leading @ because one has just been written: both "@s20" and "s20" come out as
        // (@s20).
        out += field.picture[0] == '@' ? field.picture + 1 : field.picture;
        out += ")";
      } else {
        std::snprintf(buffer, sizeof buffer, "(%u)", field.size);
        out += buffer;
      }
      break;
    default:
      break;
  }
  if (field.dimensionCount > 0) {
    out += ", DIM(";
    for (int d = 0; d < field.dimensionCount && d < kMaxDimensions; ++d) {
      if (d > 0) out += ",";
      out += std::to_string(field.extents[d]);
    }
    out += ")";
  }
  if (const char* over = overlaidLabel(file, index)) {
    out += ", OVER(";
    out += over;
    out += ")";
  }
  // The external name is shown only when it differs from the label in more than case.
  if (field.name != nullptr && !equalsNoCase(field.name, field.label)) {
    out += ",NAME('";
    out += field.name;
    out += "')";
  }
  out += kCrLf;
}

// Writes a hex dump with 16 bytes to a line. Trailing padding is cut first, zero bytes for a
// binary memo and spaces for text, so a memo of nothing but padding writes no line.
void appendMemoContents(std::string& out, std::string_view contents, bool binary) {
  size_t used = contents.size();
  while (used > 0) {
    unsigned char c = static_cast<unsigned char>(contents[used - 1]);
    if (binary ? c != 0 : c != ' ') break;
    --used;
  }
  for (size_t line = 0; line < used; line += 16) {
    out += "  ";
    char hex[8];
    for (size_t i = 0; i < 16; ++i) {
      if (line + i < used) {
        std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(contents[line + i]));
        out += hex;
      } else {
        // Fills the place of a missing byte so that the bar stays in its column. With 17 bytes the
        // second line has one hex pair and 15 such gaps.
        out += "   ";
      }
    }
    out += " | ";
    for (size_t i = 0; i < 16 && line + i < used; ++i) {
      unsigned char c = static_cast<unsigned char>(contents[line + i]);
      // Control characters and bytes above 126 become dots, which keeps line breaks in the data
      // from splitting the log line.
      out.push_back(c < 32 || c > 126 ? '.' : static_cast<char>(c));
    }
    out += kCrLf;
  }
}

// A MEMO's declaration buffer; a blob has none.
std::string_view declaredMemoContents(const FileDeclaration& file, int index) {
  const MemoDeclaration& memo = file.memos[index];
  if (memo.buffer == nullptr || (memo.flags & MemoBlob) != 0) return {};
  return std::string_view(memo.buffer, memo.size);
}

}  // namespace

bool detailsAllowed(const FileDeclaration& file, std::string_view options) {
  if ((file.attributes & AttributeEncrypt) == 0) return true;
  return containsWord(options, "ALLOWDETAILS");
}

// The settings are reset before the profile is read, so an early return leaves tracing off.
// state.driverOptions must already be filled, because detailsAllowed searches it for an encrypted
// file.
void readTraceSettings(const Driver& driver, const FileDeclaration& file, DriverState& state) {
  const std::string section = "VX" + std::string(driver.name());
  state.trace = TraceSettings{};
  if (platform::readProfileInt("", section, "Profile", 0) == 0) return;
  state.trace.enabled = true;
  std::string log = platform::readProfileString("", section, "TraceFile", "");
  if (log.empty()) log = driver.defaultTraceFile();
  if (log.size() > kMaxTraceFileName) log.resize(kMaxTraceFileName);
  state.trace.logFile = log;
  state.trace.details = platform::readProfileInt("", section, "Details", 0) != 0 &&
                        detailsAllowed(file, state.driverOptions);
}

// Operation ADD on file T without a key in thread 1 gives "ADD(T 1) ", 9 characters, which are
// padded to 18 before the error part and the time.
std::string formatTraceLine(std::string_view operation, std::string_view fileName,
                            std::string_view keyName, int keyNumber, int thread, int32_t result,
                            std::string_view driverText, int64_t hundredths) {
  std::string head(operation);
  head += "(";
  head += fileName;
  if (keyNumber >= 0) {
    head += ",";
    head += keyName;
    head += '[';
    head += std::to_string(keyNumber);
    head += ']';
  }
  head += ' ';
  head += std::to_string(thread);
  head += ") ";
  std::string out = padded(head, 18);
  // This one error takes the driver's own text; other positive results are described by number.
  // Zero and negative results add no error part.
  if (result == ErrFileSystemError) {
    out += "File Error: " + std::string(driverText) + " ";
  } else if (result > 0) {
    out += "Error: " + describeError(result) + " ";
  }
  // Division and remainder both keep the sign, so a negative time would print two minus signs. In
  // range, 1234 gives 12.34 and 5 gives 0.05.
  if (hundredths < 0) hundredths = 0;
  char taken[64];
  std::snprintf(taken, sizeof taken, "Time Taken: %" PRId64 ".%02" PRId64 " secs\r\n", hundredths / 100,
                hundredths % 100);
  out += taken;
  return out;
}

// Writes the declaration in the order FILE, keys, memos, record. Optional attributes appear only
// when set, and empty arrays leave out their part.
std::string formatDeclaration(const FileDeclaration& file, std::string_view driverName,
                              std::string_view driverOptions, bool ownerPasswordSet) {
  std::string out;
  std::string label = file.label != nullptr ? file.label : textOrEmpty(file.name);
  // The width is at least one more than the label, so a blank always stands before FILE.
  out += padded(label, std::max<size_t>(18, label.size() + 1));
  out += "FILE,DRIVER('" + std::string(driverName) + "'";
  if (!driverOptions.empty()) out += ",'" + std::string(driverOptions) + "'";
  out += ")";
  // The caller passes only whether a password is set, so the text itself cannot get into the dump.
  if (ownerPasswordSet) out += ",OWNER(******)";
  std::string name = textOrEmpty(file.name);
  if (!name.empty() && name != label) out += ",NAME('" + name + "')";
  if (file.attributes & AttributeCreate) out += ",CREATE";
  if (file.attributes & AttributeEncrypt) out += ",ENCRYPT";
  if (file.attributes & AttributeReclaim) out += ",RECLAIM";
  if (file.attributes & AttributeThread) out += ",THREAD";
  out += kCrLf;

  for (int k = 0; k < file.keyCount && file.keys != nullptr; ++k) {
    const KeyDeclaration& key = file.keys[k];
    out += padded(textOrEmpty(key.label), 20);
    out += (key.flags & KeyIndex) ? "INDEX(" : "KEY(";
    for (int c = 0; c < key.componentCount && key.components != nullptr; ++c) {
      if (c > 0) out += ",";
      int32_t component = key.components[c];
      // The sign is the sort direction and the rest the field number: -2 becomes "-" and the label
      // of field 2.
      out += component < 0 ? "-" : "+";
      out += fieldLabel(file, component < 0 ? -component : component);
    }
    out += ")";
    if (key.flags & KeyDup) out += ",DUP";
    if (key.flags & KeyOpt) out += ",OPT";
    if (key.flags & KeyNoCase) out += ",NOCASE";
    if (key.flags & KeyPrimary) out += ",PRIMARY";
    if (auto external = textOf(key.name)) out += ",NAME('" + *external + "')";
    out += kCrLf;
  }

  for (int m = 0; m < file.memoCount && file.memos != nullptr; ++m) {
    const MemoDeclaration& memo = file.memos[m];
    out += padded(textOrEmpty(memo.label), 20);
    if (memo.flags & MemoBlob) {
      out += "BLOB";
    } else {
      out += "MEMO(" + std::to_string(memo.size) + ")";
    }
    if (auto external = textOf(memo.name)) out += ",NAME('" + *external + "')";
    if (memo.flags & MemoBinary) out += ",BINARY";
    out += kCrLf;
  }

  out += std::string(20, ' ') + "RECORD\r\n";
  // A stack of the groups whose END is still to be written, the innermost last.
  std::vector<const FieldDeclaration*> openGroups;
  for (int i = 1; i < file.fieldCount && file.fields != nullptr; ++i) {
    const FieldDeclaration& field = file.fields[i];
    // A field at the level of an open group or above it lies outside that group, so the END lines
    // come before the field's own line. After a level 1 group with a level 2 member, another level
    // 1 field closes the group first.
    while (!openGroups.empty() && openGroups.back()->level >= field.level) {
      out += std::string(indentOf(*openGroups.back()), ' ') + "END\r\n";
      openGroups.pop_back();
    }
    appendFieldLine(out, file, i);
    if (field.typeCode == TypeGroup) openGroups.push_back(&field);
  }
  // Groups that reach to the last field have no later field to close them.
  while (!openGroups.empty()) {
    out += std::string(indentOf(*openGroups.back()), ' ') + "END\r\n";
    openGroups.pop_back();
  }
  out += std::string(20, ' ') + "END\r\n";
  // The END before this one closes RECORD; this one closes FILE.
  out += std::string(18, ' ') + "END\r\n\r\n";
  return out;
}

std::string formatFieldValue(const FieldDeclaration& field, const uint8_t* record) {
  return fieldValueText(field, record);
}

std::string formatRecord(const FileDeclaration& file, const MemoContents& contents) {
  std::string out;
  for (int m = 0; m < file.memoCount && file.memos != nullptr; ++m) {
    const MemoDeclaration& memo = file.memos[m];
    out += padded(textOrEmpty(memo.label), 18) + kCrLf;
    // The callback, when given, replaces the declaration buffer for each memo, blobs included.
    appendMemoContents(out, contents ? contents(m) : declaredMemoContents(file, m), (memo.flags & MemoBinary) != 0);
    out += kCrLf;
  }
  for (int i = 1; i < file.fieldCount && file.fields != nullptr; ++i) {
    const FieldDeclaration& field = file.fields[i];
    // A group has no value line of its own; a blank line marks it and its members follow as
    // separate entries.
    if (field.typeCode == TypeGroup) {
      out += kCrLf;
      continue;
    }
    out += "  " + padded(field.label != nullptr ? field.label : "", 18) + ": ";
    // Without a record buffer the labels are still listed, with empty values.
    if (file.recordBuffer != nullptr) out += fieldValueText(field, file.recordBuffer);
    out += kCrLf;
  }
  out += kCrLf;
  return out;
}

std::string formatKeyValues(const FileDeclaration& file, const KeyDeclaration& key) {
  std::string out;
  for (int c = 0; c < key.componentCount && key.components != nullptr; ++c) {
    // Only the field number matters here, so the descending sign is dropped. Numbers outside the
    // field array are skipped, where the declaration dump shows "?".
    int32_t number = key.components[c] < 0 ? -key.components[c] : key.components[c];
    if (file.fields == nullptr || number <= 0 || number >= file.fieldCount) continue;
    const FieldDeclaration& field = file.fields[number];
    out += "  " + padded(field.label != nullptr ? field.label : "", 18) + ": ";
    if (file.recordBuffer != nullptr) out += fieldValueText(field, file.recordBuffer);
    out += kCrLf;
  }
  out += kCrLf;
  return out;
}

void writeTraceText(const DriverState& state, std::string_view text) {
  if (!state.trace.enabled || state.trace.logFile.empty()) return;
  // A failing log write must not change the outcome of a file statement.
  (void)platform::Env::current().appendToFile(state.trace.logFile, text);
}

// Builds the complete text of one operation before anything is written. It runs after the
// operation, since it needs the result and the time taken, and the record dump shows the buffer as
// the operation left it.
void traceOperation(int number, Driver& driver, FileDeclaration& file, DriverState& state,
                    const OperationArgs& args, int32_t result, int64_t hundredths) {
  if (!state.trace.enabled) return;
  // These two operations are left out of the trace, whatever their result.
  if (number == static_cast<int>(DriverOperation::Internal87) ||
      number == static_cast<int>(DriverOperation::Internal91)) {
    return;
  }
  std::string text;
  // The flag is kept in the declaration and not in the driver state, so a new state does not
  // repeat the dump. Without details it stays unset, and the first operation traced with details
  // still writes it.
  if (state.trace.details && !file.declarationTraced) {
    file.declarationTraced = true;
    text += formatDeclaration(file, driver.name(), state.driverOptions, !state.ownerPassword.empty());
  }
  // args.key is read below only when its number is not negative, that is, when the key was found
  // in this file.
  int key = keyNumber(file, args.key);
  std::string keyName;
  if (key >= 0) {
    auto external = textOf(args.key->name);
    // The external name goes before the label, which serves when no name is declared.
    keyName = external ? *external : textOrEmpty(args.key->label);
  }
  text += formatTraceLine(operationName(number), driver.tracedName(file, state), keyName, key,
                          platform::threadNumber(), result, driverErrorText(), hundredths);
  if (state.trace.details) {
    if (isRecordOperation(number)) {
      // Memo contents come from the driver here, not from the declaration buffers that
      // formatRecord would otherwise use.
      text += formatRecord(file, [&](int memo) { return driver.memoContents(file, state, memo); });
    } else if ((number == static_cast<int>(DriverOperation::SetKeyKey) ||
                number == static_cast<int>(DriverOperation::SetKeyKeyPtr)) &&
               key >= 0) {
      text += formatKeyValues(file, *args.key);
    }
  }
  writeTraceText(state, text);
}

}  // namespace qv::store
