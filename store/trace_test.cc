/*
 * Checks the text that tracing produces: the dump of a file declaration, the formatting of single
 * field values, and the log lines written while operations run. The first two call the formatting
 * functions directly and compare whole strings. The log tests take the full path instead: a
 * fixture points the profile at a scratch directory and registers a recording driver, the file
 * statements write to the log, and the test reads it back. A manual clock keeps elapsed times
 * constant, and the thread number is looked up at run time because it is part of the lines.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/process.h"
#include "store/error_state.h"
#include "store/field_text.h"
#include "store/file_layer.h"
#include "store/file_statements.h"
#include "store/recording_driver.h"
#include "store/scratch_dir_test_util.h"
#include "store/test_declarations.h"
#include "store/thread_files.h"
#include "store/trace.h"

namespace qv::store {
namespace {

// A declaration that uses every part of the declaration dump.
struct RichFile {
  // The first entry is the record itself. Its groupFieldCount of 7 includes nested fields, so
  // CUST:STREET and CUST:NO count both there and in the 2 of CUST:ADDR. CUST:IDTEXT starts at
  // offset 0 like CUST:ID, which the dump shows as OVER(CUST:ID). Its name differs from its label
  // only in case, so no NAME is printed for it, while FullName gets one.
  FieldDeclaration fields[8] = {
      {.label = "CUST:RECORD", .typeCode = TypeGroup, .size = 43, .level = 0, .groupFieldCount = 7},
      {.label = "CUST:ID", .typeCode = TypeLong, .offset = 0, .size = 4, .level = 1},
      {.label = "CUST:NAME", .name = "FullName", .typeCode = TypeString, .offset = 4, .size = 20, .picture = "@s20",
       .level = 1},
      {.label = "CUST:AMOUNT", .typeCode = TypeDecimal, .offset = 24, .size = 5, .places = 2, .level = 1},
      {.label = "CUST:ADDR", .typeCode = TypeGroup, .offset = 29, .size = 10, .level = 1, .groupFieldCount = 2},
      {.label = "CUST:STREET", .typeCode = TypeCString, .offset = 29, .size = 6, .level = 2},
      {.label = "CUST:NO", .typeCode = TypeShort, .offset = 35, .size = 2, .dimensionCount = 1, .extents = {2},
       .level = 2},
      {.label = "CUST:IDTEXT", .name = "cust:idtext", .typeCode = TypeString, .offset = 0, .size = 4, .level = 1},
  };
  // Each number is an index into fields, where 0 is the record, and the sign gives the direction:
  // +1 prints as +CUST:ID and -2 as -CUST:NAME.
  int32_t components[2] = {+1, -2};
  KeyDeclaration keys[2];
  char notes[100];
  MemoDeclaration memos[2];
  uint8_t buffer[43];
  FileDeclaration file;

  // The declaration is a web of pointers into this object: file points at the arrays and both keys
  // point back at file. A copy would still refer to the members of the original, so a RichFile has
  // to be used where it was built.
  RichFile() {
    keys[0] = KeyDeclaration{.name = declaredText("IDX1"), .label = declaredText("CUST:BYID"),
                             .flags = KeyDup | KeyNoCase | KeyPrimary, .componentCount = 2,
                             .components = components, .file = &file};
    keys[1] = KeyDeclaration{.label = declaredText("CUST:DYN"), .flags = KeyIndex, .file = &file};
    std::memset(notes, ' ', sizeof notes);
    memos[0] = MemoDeclaration{.name = declaredText("NOTES"), .label = declaredText("CUST:NOTES"), .buffer = notes,
                               .size = 100};
    // With no buffer set, a record dump has nothing to show for this memo but its label.
    memos[1] = MemoDeclaration{.label = declaredText("CUST:PIC"), .flags = MemoBlob | MemoBinary};
    std::memset(buffer, 0, sizeof buffer);
    // ENCRYPT and /ALLOWDETAILS belong together here: for an encrypted file the option word
    // decides whether details reach the log.
    file = FileDeclaration{.name = declaredText("cust.dat"),
                           .driverOptions = declaredText("/ALLOWDETAILS"),
                           .ownerPassword = declaredText("secret"),
                           .attributes = AttributeCreate | AttributeEncrypt | AttributeThread,
                           .keyCount = 2,
                           .memoCount = 2,
                           .recordLength = sizeof buffer,
                           .fields = fields,
                           .keys = keys,
                           .memos = memos,
                           .recordBuffer = buffer,
                           .label = "CUST",
                           .fieldCount = 8};
  }
};

TEST(TraceDeclaration, IsWrittenByteForByte) {
  RichFile rich;
  const std::string expected =
      "CUST              FILE,DRIVER('RECORDING','/ALLOWDETAILS'),OWNER(******),NAME('cust.dat'),CREATE,ENCRYPT,"
      "THREAD\r\n"
      "CUST:BYID           KEY(+CUST:ID,-CUST:NAME),DUP,NOCASE,PRIMARY,NAME('IDX1')\r\n"
      "CUST:DYN            INDEX()\r\n"
      "CUST:NOTES          MEMO(100),NAME('NOTES')\r\n"
      "CUST:PIC            BLOB,BINARY\r\n"
      "                    RECORD\r\n"
      "CUST:ID               LONG\r\n"
      "CUST:NAME             STRING(@s20),NAME('FullName')\r\n"
      "CUST:AMOUNT           DECIMAL(9,2)\r\n"
      "CUST:ADDR             GROUP\r\n"
      "CUST:STREET             CSTRING(6)\r\n"
      "CUST:NO                 SHORT, DIM(2)\r\n"
      "                      END\r\n"
      "CUST:IDTEXT           STRING(4), OVER(CUST:ID)\r\n"
      "                    END\r\n"
      "                  END\r\n"
      "\r\n";
  // DECIMAL(9,2) is derived from the size: 5 bytes hold 10 half bytes, one is the sign, and 9
  // digits remain.
  EXPECT_EQ(formatDeclaration(rich.file, "RECORDING", "/ALLOWDETAILS", true), expected);
}

struct ValueCase {
  uint8_t type;
  uint32_t size;
  uint8_t places;
  // The stored bytes. Values containing zero bytes need the explicit length, since a plain literal
  // would end at the first one.
  std::string bytes;
  std::string expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints it in failure messages in
// place of the object's raw bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << typeName(c.type) << " -> " << c.expected; }

class TraceValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(TraceValues, AreFormattedByType) {
  const ValueCase& c = GetParam();
  FieldDeclaration field{.label = "V", .typeCode = c.type, .size = c.size, .places = c.places};
  EXPECT_EQ(formatFieldValue(field, reinterpret_cast<const uint8_t*>(c.bytes.data())), c.expected);
}

// Integers are little-endian: FE FF is 0xFFFE, so 65534 unsigned and -2 signed. A date holds day,
// month and a two-byte year: 07 03 EA 07 gives 7, 3 and 0x07EA = 2026. A time runs from hundredths
// up to the hour, so a last byte of 0x18 means hour 24 and is invalid. DECIMAL carries its sign in
// the first half byte, PDECIMAL in the last, and 1.50 loses its final zero. The last PSTRING
// claims 9 characters, but a size of 3 leaves room for 2.
INSTANTIATE_TEST_SUITE_P(
    Table, TraceValues,
    ::testing::Values(ValueCase{TypeByte, 1, 0, std::string("\x0A", 1), "0AH"},
                      ValueCase{TypeShort, 2, 0, std::string("\xFE\xFF", 2), "-2"},
                      ValueCase{TypeUShort, 2, 0, std::string("\xFE\xFF", 2), "65534"},
                      ValueCase{TypeLong, 4, 0, std::string("\xFF\xFF\xFF\xFF", 4), "-1"},
                      ValueCase{TypeULong, 4, 0, std::string("\xFF\xFF\xFF\xFF", 4), "4294967295"},
                      ValueCase{TypeDate, 4, 0, std::string("\x07\x03\xEA\x07", 4), "07 Mar 2026 (132776711)"},
                      ValueCase{TypeDate, 4, 0, std::string("\x00\x00\x00\x00", 4), "Invalid date (0)"},
                      ValueCase{TypeTime, 4, 0, std::string("\x05\x1E\x2D\x0C", 4), "12:45:30.05 (204283397)"},
                      ValueCase{TypeTime, 4, 0, std::string("\x00\x00\x00\x18", 4), "Invalid time (402653184)"},
                      ValueCase{TypeDecimal, 3, 2, std::string("\xF1\x23\x45", 3), "-123.45"},
                      ValueCase{TypeDecimal, 3, 2, std::string("\x00\x01\x50", 3), "1.5"},
                      ValueCase{TypePDecimal, 3, 2, std::string("\x12\x34\x5D", 3), "-123.45"},
                      ValueCase{TypeString, 6, 0, "ab c  ", "'ab c'"},
                      ValueCase{TypeCString, 6, 0, std::string("ab\0zz\0", 6), "'ab'"},
                      ValueCase{TypePString, 6, 0, std::string("\x03xyzqq", 6), "'xyz'"},
                      ValueCase{TypePString, 3, 0, std::string("\x09xy", 3), "'xy'"}));

// Tracing switched on through the user's main profile, with a clock that stands still.
class TraceLog : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("QV_WIN_INI");
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned. hadIni_ keeps an unset variable apart from an empty one, so that TearDown can
    // restore either.
    savedIni_ = old != nullptr ? old : "";
    hadIni_ = old != nullptr;
    ini_ = scratch_.file("win.ini");
    log_ = scratch_.file("trace.log");
    ::setenv("QV_WIN_INI", ini_.c_str(), 1);
    // Elapsed time is measured with this clock, which no test advances, hence the constant 0.00
    // secs in the expected lines.
    previousClock_ = platform::Clock::setCurrent(&clock_);
    registerDriver(&driver_);
  }
  // The clock, the environment and the error state outlive the fixture, so each is put back. The
  // clock must go first of all before clock_ is destroyed, or the current clock would dangle.
  void TearDown() override {
    platform::Clock::setCurrent(previousClock_);
    if (hadIni_) {
      ::setenv("QV_WIN_INI", savedIni_.c_str(), 1);
    } else {
      ::unsetenv("QV_WIN_INI");
    }
    resetErrors();
  }
  // Tests call this before their first file operation, so that the settings are in place when
  // tracing looks for them.
  void profile(const std::string& lines) { testing::writeWhole(ini_, "[VXTRACING]\r\n" + lines); }
  std::string log() { return testing::readWhole(log_); }
  std::string thread() { return std::to_string(platform::threadNumber()); }

  testing::ScratchDir scratch_;
  std::string ini_, log_, savedIni_;
  bool hadIni_ = false;
  platform::ManualClock clock_;
  platform::Clock* previousClock_ = nullptr;
  RecordingDriver driver_{"TRACING"};
};

TEST_F(TraceLog, WritesOneLinePerOperationWithTheErrorTexts) {
  profile("Profile=1\r\nTraceFile=" + log_ + "\r\n");
  testing::TestFile t("F", "TRACING");
  ASSERT_EQ(openFile(t.file), 0);
  EXPECT_EQ(nextRecord(t.file), 33);
  // Makes the driver report corruption with its own error text. The statement then returns 90, and
  // the log shows that text after File Error instead of the usual Error.
  driver_.corruptOn(DriverOperation::SetKey, 1173);
  EXPECT_EQ(setKey(t.keys[0]), 90);
  EXPECT_EQ(closeFile(t.file), 0);
  const std::string n = thread();
  // The text before the time is padded to 18 columns: with a one-digit thread number OPEN(F 1) has
  // 9 characters and gets 9 blanks, CLOSE(F 1) has 10 and gets 8. The longer SETkey text gets a
  // single blank. The CLOSE line also shows that the earlier errors do not carry over.
  EXPECT_EQ(log(), "OPEN(F " + n + ")         Time Taken: 0.00 secs\r\n" +
                       "NEXT(F " + n + ")         Error: Record Not Available Time Taken: 0.00 secs\r\n" +
                       "SETkey(F,T:BYNAME[0] " + n +
                       ") File Error: Possible data corruption in file Time Taken: 0.00 secs\r\n" +
                       "CLOSE(F " + n + ")        Time Taken: 0.00 secs\r\n");
}

TEST_F(TraceLog, IsSilentWithoutProfile) {
  profile("Profile=0\r\nTraceFile=" + log_ + "\r\n");
  testing::TestFile t("F", "TRACING");
  ASSERT_EQ(openFile(t.file), 0);
  ASSERT_EQ(closeFile(t.file), 0);
  // The profile names a log file, yet Profile=0 alone keeps it empty.
  EXPECT_EQ(log(), "");
}

TEST_F(TraceLog, DetailsDumpDeclarationAndRecordButNeverThePassword) {
  profile("Profile=1\r\nDetails=1\r\nTraceFile=" + log_ + "\r\n");
  RichFile rich;
  rich.file.driverName = "TRACING";
  // Without THREAD the memo buffer is the declared one (a driver would allocate an instance's).
  rich.file.attributes &= static_cast<uint8_t>(~AttributeThread);
  // Fills the first two fields: 4 little-endian bytes for CUST:ID = 7, then 20 characters for
  // CUST:NAME, 24 in all.
  std::memcpy(rich.buffer, "\x07\x00\x00\x00" "Kowalski            ", 24);
  // The other 98 characters stay blank, and the dump leaves trailing blanks out, so just 68 69
  // appears.
  rich.notes[0] = 'h';
  rich.notes[1] = 'i';
  ASSERT_EQ(openFile(rich.file), 0);
  ASSERT_EQ(addRecord(rich.file), 0);
  ASSERT_EQ(closeFile(rich.file), 0);
  const std::string text = log();
  EXPECT_EQ(text.find("secret"), std::string::npos);
  // A search limited to position 0 tests for a prefix: the declaration must come before the first
  // operation's line.
  EXPECT_EQ(text.rfind("CUST              FILE,DRIVER('TRACING','/ALLOWDETAILS'),OWNER(******)", 0), 0u);
  const std::string n = thread();
  const std::string record =
      "ADD(cust.dat " + n + ")   Time Taken: 0.00 secs\r\n"
      "CUST:NOTES        \r\n"
      "  68 69                                            | hi\r\n"
      "\r\n"
      "CUST:PIC          \r\n"
      "\r\n"
      "  CUST:ID           : 7\r\n"
      "  CUST:NAME         : 'Kowalski'\r\n";
  // Looks for a part of the log, because the declaration and the remaining fields surround it.
  EXPECT_NE(text.find(record), std::string::npos) << text;
}

TEST_F(TraceLog, EncryptedFileGetsNoDetailsWithoutTheOptionWord) {
  profile("Profile=1\r\nDetails=1\r\nTraceFile=" + log_ + "\r\n");
  RichFile rich;
  rich.file.driverName = "TRACING";
  // Replaces /ALLOWDETAILS while ENCRYPT stays set, so Details=1 must have no effect.
  rich.file.driverOptions = declaredText("/FAST");
  ASSERT_EQ(openFile(rich.file), 0);
  ASSERT_EQ(addRecord(rich.file), 0);
  ASSERT_EQ(closeFile(rich.file), 0);
  // THREAD is still set in this test, so the statements worked on this thread's instance. It is
  // released while rich, the declaration it was made from, still exists.
  releaseThreadInstance(rich.file);
  const std::string n = thread();
  EXPECT_EQ(log(), "OPEN(cust.dat " + n + ")  Time Taken: 0.00 secs\r\n"
                   "ADD(cust.dat " + n + ")   Time Taken: 0.00 secs\r\n"
                   "CLOSE(cust.dat " + n + ") Time Taken: 0.00 secs\r\n");
}

TEST_F(TraceLog, PropertiesSwitchTheLogAndWriteLines) {
  profile("Profile=0\r\n");
  testing::TestFile t("F", "TRACING");
  ASSERT_EQ(openFile(t.file), 0);
  // Setting 7303h names the log and switches tracing on; the empty text further down switches it
  // off.
  ASSERT_EQ(setProperty(t.file, 0x7303, 0, log_), 0);
  // Property 7302h writes its text during the operation, so hello precedes the trace line of the
  // SET_PROPERTY that wrote it.
  ASSERT_EQ(setProperty(t.file, 0x7302, 0, "hello"), 0);
  std::string name;
  ASSERT_EQ(getProperty(t.file, 0x7303, 0, name), 0);
  EXPECT_EQ(name, log_);
  ASSERT_EQ(setProperty(t.file, 0x7303, 0, ""), 0);
  ASSERT_EQ(closeFile(t.file), 0);
  const std::string n = thread();
  // Switching the log on is not traced (tracing was off when it began), switching it off neither.
  EXPECT_EQ(log(), "hello\r\nSET_PROPERTY(F " + n + ") Time Taken: 0.00 secs\r\n"
                   "GET_PROPERTY(F " + n + ") Time Taken: 0.00 secs\r\n");
}

}  // namespace
}  // namespace qv::store
