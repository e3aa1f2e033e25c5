/*
 * Builds the static tables that describe two data files and hands them to the file layer. Each
 * file declaration points at its field table, its key array and a static record buffer, and the
 * key points back at its file, so the tables have to agree with one another. The text accessors at
 * the end ask the file layer for the calling thread's buffer instead of naming the static arrays.
 * Presentation texts sit in separate tables that are indexed by the same field numbers as the
 * field tables.
 */
#include "apps/dictionary/dictionary.h"

#include <algorithm>
#include <cstring>

#include "store/file_layer.h"
#include "store/thread_files.h"

namespace qv::dictionary {
namespace {

constexpr uint8_t kString = 18;
constexpr uint8_t kGroup = 22;

uint8_t gTestBuffer[kTestRecordLength];
uint8_t gPliBuffer[kPliRecordLength];

// Entry 0 is the group that spans the whole record, so the 1-based field numbers index this table
// directly. The name takes bytes 0 to 29 and the phone bytes 30 to 59, which fills the 60-byte
// record.
const store::FieldDeclaration kTestFields[] = {
    {.label = "TEST:RECORD", .typeCode = kGroup, .size = kTestRecordLength, .level = 0, .groupFieldCount = 2},
    {.label = "TEST:NAME", .typeCode = kString, .offset = 0, .size = kTestNameSize, .picture = "@s30", .level = 1},
    {.label = "TEST:PHONE", .typeCode = kString, .offset = 30, .size = kTestPhoneSize, .picture = "@s30", .level = 1},
};

const store::FieldDeclaration kPliFields[] = {
    {.label = "PLI:RECORD", .typeCode = kGroup, .size = kPliRecordLength, .level = 0, .groupFieldCount = 1},
    {.label = "PLI:NAZWY", .typeCode = kString, .offset = 0, .size = kPliNazwySize, .picture = "@S128", .level = 1},
};

// Rows follow the order of kTestFields, because presentationOf indexes this table with the field
// number.
const FieldPresentation kTestPresentation[] = {
    {"TEST:RECORD", nullptr, "", ""},
    {"TEST:NAME", "@s30", "name", "&name:"},
    {"TEST:PHONE", "@s30", "phone", "&phone:"},
};

const FieldPresentation kPliPresentation[] = {
    {"PLI:RECORD", nullptr, "", ""},
    {"PLI:NAZWY", "@S128", "nazwy", "&nazwy:"},
};

const FieldPresentation kNoPresentation = {"", nullptr, "", ""};

// The sign is the direction and the number is the field. Both keys can share the array because
// each file's key is its field 1.
const int32_t kFirstFieldAscending[] = {+1};

store::KeyDeclaration gTestKeys[] = {
    {.label = store::declaredText("TEST:KEYNAME"), .flags = kKeyFlags, .componentCount = 1,
     .components = kFirstFieldAscending, .file = &TEST},
};

store::KeyDeclaration gPliKeys[] = {
    {.label = store::declaredText("PLI:KEYNAZWY"), .flags = kKeyFlags, .componentCount = 1,
     .components = kFirstFieldAscending, .file = &PLI},
};

std::string fieldText(store::FileDeclaration& file, uint32_t offset, uint32_t size) {
  const uint8_t* buffer = store::threadRecordBuffer(file);
  // The field has no terminator, so its size bounds the view. An all-blank field comes back as an
  // empty string.
  std::string_view text(reinterpret_cast<const char*>(buffer) + offset, size);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

void setFieldText(store::FileDeclaration& file, uint32_t offset, uint32_t size, std::string_view text) {
  uint8_t* buffer = store::threadRecordBuffer(file) + offset;
  // The cut counts bytes, not characters. Setting the phone to "12 34" copies 5 bytes and blanks
  // the other 25; a text of 30 bytes or more leaves nothing to pad.
  const size_t used = std::min<size_t>(text.size(), size);
  std::memcpy(buffer, text.data(), used);
  std::memset(buffer + used, ' ', size - used);
}

}  // namespace

store::FileDeclaration TEST = {
    .name = store::declaredText("TEST"),
    .attributes = kFileAttributes,
    .keyCount = 1,
    .memoCount = 0,
    .recordLength = kTestRecordLength,
    .fields = kTestFields,
    .keys = gTestKeys,
    .recordBuffer = gTestBuffer,
    .label = "TEST",
    .driverName = "QUORVANE",
    .fieldCount = 3,
};

store::FileDeclaration PLI = {
    .name = store::declaredText("PLI"),
    .attributes = kFileAttributes,
    .keyCount = 1,
    .memoCount = 0,
    .recordLength = kPliRecordLength,
    .fields = kPliFields,
    .keys = gPliKeys,
    .recordBuffer = gPliBuffer,
    .label = "PLI",
    .driverName = "QUORVANE",
    .fieldCount = 2,
};

store::KeyDeclaration& TEST_KEYNAME = gTestKeys[0];
store::KeyDeclaration& PLI_KEYNAZWY = gPliKeys[0];

const FileHandlerSettings kTestFileHandler = {"test", kTestRecordLength, 1, 10, "TEST:Keyname"};
const FileHandlerSettings kPliFileHandler = {"pli", kPliRecordLength, 1, 10, "PLI:Keynazwy"};

const FieldPresentation& presentationOf(const store::FileDeclaration& file, int field) {
  // A thread's instance is a separate object, so its address matches neither declaration;
  // threadOrigin leads back to the one that does.
  const store::FileDeclaration& original = file.threadOrigin != nullptr ? *file.threadOrigin : file;
  if (&original == &TEST && field >= 0 && field <= TEST_PHONE) return kTestPresentation[field];
  if (&original == &PLI && field >= 0 && field <= PLI_NAZWY) return kPliPresentation[field];
  // An unknown file or field still yields a valid reference, but its picture is null, as it is for
  // field 0.
  return kNoPresentation;
}

const char* keyDisplayName(const store::KeyDeclaration& key) {
  const std::string label = store::textOrEmpty(key.label);
  if (label == "TEST:KEYNAME") return "TEST:Keyname";
  if (label == "PLI:KEYNAZWY") return "PLI:Keynazwy";
  return "";
}

int32_t declareDictionary() {
  int32_t result = store::declareFile(TEST);
  // PLI is declared even when TEST fails, and the first non-zero code is the one returned.
  int32_t second = store::declareFile(PLI);
  return result != 0 ? result : second;
}

std::string testName() { return fieldText(TEST, 0, kTestNameSize); }
std::string testPhone() { return fieldText(TEST, 30, kTestPhoneSize); }
std::string pliNazwy() { return fieldText(PLI, 0, kPliNazwySize); }
void setTestName(std::string_view text) { setFieldText(TEST, 0, kTestNameSize, text); }
void setTestPhone(std::string_view text) { setFieldText(TEST, 30, kTestPhoneSize, text); }
void setPliNazwy(std::string_view text) { setFieldText(PLI, 0, kPliNazwySize, text); }

}  // namespace qv::dictionary
