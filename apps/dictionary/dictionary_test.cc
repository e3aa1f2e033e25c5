/*
 * Checks the dictionary's tables against values written out as literals, then exercises the
 * behaviour built on them: declaring with and without a driver, the per-thread field accessors,
 * the formatted declaration and the completed file name. The table-driven test covers both files
 * with one body. The other tests work on the global declarations directly, so what they change
 * there has to be undone before the next one runs.
 */
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "apps/dictionary/dictionary.h"
#include "platform/env.h"
#include "store/file_layer.h"
#include "store/file_names.h"
#include "store/recording_driver.h"
#include "store/thread_files.h"
#include "store/trace.h"

namespace qv::dictionary {
namespace {

struct FieldShape {
  const char* label;
  uint32_t offset;
  uint32_t size;
  const char* picture;
  const char* heading;
  const char* prompt;
};

struct FileShape {
  store::FileDeclaration* file;
  store::KeyDeclaration* key;
  const char* name;
  uint32_t recordLength;
  const char* keyLabel;
  const char* keyDisplay;
  // Leaves out the group entry, which is why the test expects one more field in the declaration
  // and shifts its index by one.
  std::vector<FieldShape> fields;
};

// GoogleTest finds this by argument-dependent lookup and shows the file's name for a failing
// parameter instead of its raw bytes.
void PrintTo(const FileShape& c, std::ostream* os) { *os << c.name; }

class Declarations : public ::testing::TestWithParam<FileShape> {};

TEST_P(Declarations, HaveTheDictionaryLayout) {
  const FileShape& c = GetParam();
  const store::FileDeclaration& file = *c.file;
  EXPECT_EQ(store::textOrEmpty(file.name), c.name);
  EXPECT_STREQ(file.label, c.name);
  EXPECT_STREQ(file.driverName, "QUORVANE");
  // The optional tells an undeclared text from an empty one, a difference textOrEmpty would hide.
  EXPECT_FALSE(store::textOf(file.driverOptions).has_value());
  EXPECT_FALSE(store::textOf(file.ownerPassword).has_value());
  EXPECT_EQ(file.attributes, 0x14);
  EXPECT_EQ(file.keyCount, 1);
  EXPECT_EQ(file.memoCount, 0);
  EXPECT_EQ(file.recordLength, c.recordLength);
  // This has to be an ASSERT: the loop below indexes the field table by the expected count and
  // must not run when the two differ.
  ASSERT_EQ(file.fieldCount, c.fields.size() + 1);
  EXPECT_EQ(file.fields[0].typeCode, 22);
  EXPECT_EQ(file.fields[0].size, c.recordLength);
  EXPECT_EQ(file.fields[0].groupFieldCount, c.fields.size());
  for (size_t i = 0; i < c.fields.size(); ++i) {
    const store::FieldDeclaration& field = file.fields[i + 1];
    EXPECT_STREQ(field.label, c.fields[i].label);
    EXPECT_EQ(field.typeCode, 18);
    EXPECT_EQ(field.offset, c.fields[i].offset);
    EXPECT_EQ(field.size, c.fields[i].size);
    EXPECT_STREQ(field.picture, c.fields[i].picture);
    EXPECT_EQ(field.level, 1);
    const FieldPresentation& shown = presentationOf(file, static_cast<int>(i + 1));
    EXPECT_STREQ(shown.heading, c.fields[i].heading);
    EXPECT_STREQ(shown.prompt, c.fields[i].prompt);
  }
  // Compares addresses, so the exported key reference must be the first element of the file's own
  // key array.
  EXPECT_EQ(file.keys, c.key);
  EXPECT_EQ(store::textOrEmpty(c.key->label), c.keyLabel);
  EXPECT_STREQ(keyDisplayName(*c.key), c.keyDisplay);
  EXPECT_EQ(c.key->flags, 5u);
  ASSERT_EQ(c.key->componentCount, 1);
  EXPECT_EQ(c.key->components[0], 1);
  EXPECT_EQ(c.key->file, c.file);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Declarations,
    ::testing::Values(FileShape{&TEST, &TEST_KEYNAME, "TEST", 60, "TEST:KEYNAME", "TEST:Keyname",
                                {{"TEST:NAME", 0, 30, "@s30", "name", "&name:"},
                                 {"TEST:PHONE", 30, 30, "@s30", "phone", "&phone:"}}},
                      FileShape{&PLI, &PLI_KEYNAZWY, "PLI", 128, "PLI:KEYNAZWY", "PLI:Keynazwy",
                                {{"PLI:NAZWY", 0, 128, "@S128", "nazwy", "&nazwy:"}}}));

TEST(Dictionary, HandlerSettings) {
  EXPECT_STREQ(kTestFileHandler.fileNameValue, "test");
  EXPECT_EQ(kTestFileHandler.bufferSize, 60u);
  EXPECT_STREQ(kPliFileHandler.fileNameValue, "pli");
  EXPECT_EQ(kPliFileHandler.bufferSize, 128u);
  for (const FileHandlerSettings* settings : {&kTestFileHandler, &kPliFileHandler}) {
    EXPECT_EQ(settings->create, 1);
    EXPECT_EQ(settings->lockRecover, 10);
  }
}

TEST(Dictionary, DeclaringNeedsTheDriverAndBlanksTheBuffers) {
  // TEST here is the declaration, not the GoogleTest macro, which expands only when a parenthesis
  // follows. The fill makes sure the blanks checked later come from declaring the file.
  std::memset(TEST.recordBuffer, 'x', kTestRecordLength);
  {
    // The driver lives only in this block. The last check expects 80 because the registration has
    // ended with it, and the driver pointers are cleared because the global declarations outlive
    // the object.
    store::RecordingDriver standIn("QUORVANE");
    store::registerDriver(&standIn);
    EXPECT_EQ(declareDictionary(), 0);
    TEST.driver = nullptr;
    PLI.driver = nullptr;
  }
  EXPECT_EQ(std::string(reinterpret_cast<char*>(TEST.recordBuffer), kTestRecordLength), std::string(60, ' '));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(PLI.recordBuffer), kPliRecordLength), std::string(128, ' '));
  EXPECT_EQ(declareDictionary(), 80);
}

TEST(Dictionary, FieldsAreCutAndPaddedInTheThreadsOwnBuffer) {
  setTestName(std::string(40, 'N'));
  setTestPhone("12 34");
  EXPECT_EQ(testName(), std::string(30, 'N'));
  EXPECT_EQ(testPhone(), "12 34");
  const uint8_t* mine = store::threadRecordBuffer(TEST);
  // Looks at the raw bytes because testPhone drops trailing spaces and so could not show the
  // padding. The phone starts at byte 30, with 5 bytes of text and 25 spaces.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mine) + 30, 30), "12 34" + std::string(25, ' '));
  std::string otherName = "unset";
  // A new thread must start with a blank buffer, and its write must not reach this thread's name.
  // The join comes before otherName is read, so the captured variable is not shared at that
  // moment.
  std::thread other([&] {
    otherName = testName();
    setTestName("Other");
  });
  other.join();
  EXPECT_EQ(otherName, "");
  EXPECT_EQ(testName(), std::string(30, 'N'));
  // Field sizes count bytes: in UTF-8 this four-letter text takes 7 of the 128.
  setPliNazwy("Łódź");
  EXPECT_EQ(pliNazwy(), "Łódź");
  // The accessors above worked on this thread's instances; releasing them keeps their texts from
  // carrying over into later tests.
  store::releaseThreadInstance(TEST);
  store::releaseThreadInstance(PLI);
}

TEST(Dictionary, TracedDeclarationOfTest) {
  // The key line shows TEST:NAME although the key holds only the number +1, so the field table has
  // to supply the name.
  EXPECT_EQ(store::formatDeclaration(TEST, "QUORVANE", "", false),
            "TEST              FILE,DRIVER('QUORVANE'),CREATE,THREAD\r\n"
            "TEST:KEYNAME        KEY(+TEST:NAME),DUP,NOCASE\r\n"
            "                    RECORD\r\n"
            "TEST:NAME             STRING(@s30)\r\n"
            "TEST:PHONE            STRING(@s30)\r\n"
            "                    END\r\n"
            "                  END\r\n"
            "\r\n");
}

TEST(Dictionary, NamesCompleteInTheCurrentDirectory) {
  std::string current;
  ASSERT_EQ(platform::Env::current().currentDirectory(&current), 0);
  std::string full;
  ASSERT_EQ(store::completeFileName(store::textOrEmpty(PLI.name), ".QVN", false, full), 0);
  // The root directory already ends in a slash, so it is dropped to expect "/PLI.QVN" and not
  // "//PLI.QVN".
  EXPECT_EQ(full, (current == "/" ? "" : current) + "/PLI.QVN");
}

}  // namespace
}  // namespace qv::dictionary
