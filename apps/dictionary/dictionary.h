#pragma once
// The data dictionary both programs share: the data files TEST (name and phone, ordered by name)
// and PLI (one name column, ordered by it), with their record layouts, keys and the settings with
// which the framework program hands them to its file handlers.
//
// Both files are declared per thread (THREAD) and created when an open finds them missing
// (CREATE); they live in the current directory under the names "TEST" and "PLI", which the
// Quorvane driver completes with ".QVN". A program calls declareDictionary() once at start-up,
// after it has registered the Quorvane driver.

#include <cstdint>
#include <string>
#include <string_view>

#include "store/declarations.h"

namespace qv::dictionary {

inline constexpr uint32_t kTestRecordLength = 60;
inline constexpr uint32_t kTestNameSize = 30;
inline constexpr uint32_t kTestPhoneSize = 30;
inline constexpr uint32_t kPliRecordLength = 128;
inline constexpr uint32_t kPliNazwySize = 128;

// Both files: CREATE and THREAD (14h); both keys: DUP and NOCASE (5).
inline constexpr uint8_t kFileAttributes = store::AttributeCreate | store::AttributeThread;
inline constexpr uint32_t kKeyFlags = store::KeyDup | store::KeyNoCase;

// The declarations. Statements name these; each thread works on its own instance.
extern store::FileDeclaration TEST;
extern store::FileDeclaration PLI;
// TEST:KEYNAME and PLI:KEYNAZWY.
extern store::KeyDeclaration& TEST_KEYNAME;
extern store::KeyDeclaration& PLI_KEYNAZWY;

// Field numbers in the record layouts (1-based, as key components and views count them).
enum TestField : int { TEST_NAME = 1, TEST_PHONE = 2 };
enum PliField : int { PLI_NAZWY = 1 };

// How a field is shown: its display picture, list column heading and form prompt.
struct FieldPresentation {
  const char* label;
  const char* picture;
  const char* heading;
  const char* prompt;
};
const FieldPresentation& presentationOf(const store::FileDeclaration& file, int field);

// A key's display name in texts ("TEST:Keyname", "PLI:Keynazwy").
const char* keyDisplayName(const store::KeyDeclaration& key);

// The settings with which the framework program hands a file to its file handler.
struct FileHandlerSettings {
  const char* fileNameValue;   // the name in messages: "test", "pli"
  uint32_t bufferSize;         // 60, 128
  int create;                  // 1: create the file when an open finds it missing
  int lockRecover;             // 10
  const char* keyDisplayName;  // the one key, no auto-numbered component
};
extern const FileHandlerSettings kTestFileHandler;
extern const FileHandlerSettings kPliFileHandler;
// Both relation handlers use transactions and have no relations.
inline constexpr int kRelationUsesTransactions = 1;

// Makes both declarations known to the file layer with their record buffers cleared to blanks.
// Returns 0, or 80 when the "QUORVANE" driver is not registered.
int32_t declareDictionary();

// The fields in the calling thread's record buffer. Setting a text cuts it to the field's size
// and pads it with spaces; reading drops the trailing spaces.
std::string testName();
std::string testPhone();
std::string pliNazwy();
void setTestName(std::string_view text);
void setTestPhone(std::string_view text);
void setPliNazwy(std::string_view text);

}  // namespace qv::dictionary
