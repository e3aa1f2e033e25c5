/*
 * Runs the qvn commands inside the test process through runQvn and checks exit status, printed
 * text and sometimes the bytes of the data file. The fixture gives each test a scratch directory
 * with one declaration, and its helpers create a table and import CSV text into it. Output is
 * caught in strings by the Context callbacks, and each run clears them, so an expectation always
 * speaks of the last command. Most tests build on create and import, so a fault there shows up in
 * many of them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "runtime/values/locale_tables.h"
#include "store/quorvane/quorvane_file.h"
#include "store/scratch_dir_test_util.h"
#include "tools/qvn/qvn_commands.h"

namespace qv::qvn {
namespace {

using store::testing::readWhole;
using store::testing::writeWhole;

// The declaration of the fixture table, in the form schema prints.
constexpr const char* kDeclaration =
    "TEST              FILE,DRIVER('QUORVANE'),CREATE\n"
    "TEST:KEYNAME        KEY(+TEST:NAME),NOCASE\n"
    "TEST:KEYGROUP       KEY(-TEST:GROUPNO,+TEST:NAME),DUP,OPT,NAME('grp')\n"
    "TEST:BYPHONE        INDEX(+TEST:PHONE)\n"
    "TEST:NOTES          MEMO(200)\n"
    "TEST:PICTURE        BLOB,BINARY\n"
    "                    RECORD\n"
    "TEST:NAME             STRING(@s20)\n"
    "TEST:PHONE            CSTRING(13)\n"
    "TEST:GROUPNO          LONG\n"
    "TEST:PRICE            DECIMAL(7,2)\n"
    "TEST:BORN             DATE\n"
    "TEST:PART             GROUP\n"
    "TEST:SMALL              SHORT\n"
    "TEST:RATES              REAL, DIM(2)\n"
    "                      END\n"
    "TEST:WHOLE            STRING(4), OVER(TEST:PART)\n"
    "                    END\n"
    "                  END\n";

// One path, data_, serves as the data file of most tests. It does not exist until a test creates
// it, and some tests rely on that.
class QvnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    data_ = dir_.file("data.qvn");
    writeWhole(dir_.file("decl.txt"), kDeclaration);
  }

  // Passes the owner password through the Context as main does, but takes it from owner_, so a
  // test can change it between two commands without touching the environment.
  int run(std::vector<std::string> args) {
    out_.clear();
    err_.clear();
    Context context;
    context.ownerPassword = owner_;
    context.out = [this](std::string_view t) { out_ += t; };
    context.err = [this](std::string_view t) { err_ += t; };
    return runQvn(args, context);
  }

  void create(const std::string& target) {
    ASSERT_EQ(run({"create", target, dir_.file("decl.txt")}), kExitOk) << err_;
  }

  // Besides running the command this leaves its output in out_ and err_, which callers check for
  // the message or the row count. The CSV file is overwritten on each call.
  void import(const std::string& target, const std::string& csv, int expected = kExitOk) {
    writeWhole(dir_.file("in.csv"), csv);
    ASSERT_EQ(run({"import", target, dir_.file("in.csv")}), expected) << err_;
  }

  // Removes the first entry of key 0 of the table stored as "UNNAMED".
  void deleteFirstKeyEntry() {
    std::unique_ptr<quorvane::QuorvaneFile> file;
    ASSERT_TRUE(quorvane::QuorvaneFile::open(data_, 0x42, "", &file).isOk());
    ASSERT_TRUE(file->beginUpdate().isOk());
    ASSERT_EQ(file->acquire(true), quorvane::kAcquired);
    // The key of the table's name record: the prefix byte and then the name, as readStoredFile
    // walks them.
    const quorvane::Bytes nameKey = {0xFE, 'U', 'N', 'N', 'A', 'M', 'E', 'D'};
    quorvane::Record name, entry;
    bool found = false;
    ASSERT_TRUE(file->findExact(nameKey, &name, &found).isOk() && found);
    // The data of the name record is the table's number in its stored form. Followed by the key
    // number, here 0, it forms the start of every entry of that key, and findNext from there gives
    // the first one.
    quorvane::Bytes prefix(name.data().begin(), name.data().end());
    prefix.push_back(0);
    ASSERT_TRUE(file->findNext(prefix, &entry, &found).isOk() && found);
    // Only the key entry goes; the row and the statistics are not touched, which leaves the kind
    // of damage that check should find and rebuild should mend.
    ASSERT_TRUE(file->remove(entry.key()).isOk());
    ASSERT_TRUE(file->endUpdate().isOk());
  }

  store::testing::ScratchDir dir_;
  std::string data_;
  std::string owner_;
  std::string out_, err_;
};

// Rows chosen for their edge cases: quoted text with a line break and doubled quotes, empty values
// for a string, a date and a memo, a negative decimal and a number in exponent form. RATES[1] is
// left out of the header to show that a missing column becomes blank. The names are neither in
// byte order nor in key order.
constexpr const char* kRows =
    "TEST:NAME,TEST:PHONE,TEST:GROUPNO,TEST:PRICE,TEST:BORN,TEST:SMALL,TEST:RATES[2],TEST:NOTES\r\n"
    "Zenon,555-01,2,12.5,2001-02-03,-7,0.25,\"two\nlines, \"\"quoted\"\"\"\r\n"
    "adam,,1,-3,,0,1e-3,\r\n"
    "Basia,123,2,0,1999-12-31,5,0,plain\r\n";

TEST_F(QvnTest, EveryCommandHasHelp) {
  for (const char* command : {"info", "check", "schema", "create", "dump", "import", "rebuild"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(run({command, "--help"}), kExitOk);
    // rfind with position 0 looks at the start only, so this checks that the output begins with
    // the usage line.
    EXPECT_EQ(out_.rfind(std::string("usage: qvn ") + command, 0), 0u) << out_;
  }
  // Help for the program as a whole has to mention the environment variable that carries the
  // password.
  EXPECT_EQ(run({"--help"}), kExitOk);
  EXPECT_NE(out_.find("QVN_OWNER"), std::string::npos);
}

// Covers no command, an unknown command, wrong argument counts and an option without its value. A
// data file that does not exist gives the same status, since it is the command line that names it.
TEST_F(QvnTest, UsageErrorsExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"info"},
      {"check", "a", "b"},
      {"schema"},
      {"create", "x"},
      {"dump", "x", "--key"},
      {"import", "x"},
      {"rebuild"},
      {"info", dir_.file("missing.qvn")},
      {"schema", dir_.file("missing.qvn")},
  };
  for (const auto& args : cases) {
    // The first case has no arguments, so args[0] must not be read for it.
    SCOPED_TRACE(args.empty() ? std::string("(none)") : args[0]);
    EXPECT_EQ(run(args), kExitUsage);
    EXPECT_FALSE(err_.empty());
  }
}

TEST_F(QvnTest, SchemaAndCreateRoundTrip) {
  create(data_);
  ASSERT_EQ(run({"schema", data_}), kExitOk) << err_;
  // The comparison is exact, spacing included, so any change to the layout declarationText prints
  // needs the same change in kDeclaration.
  EXPECT_EQ(out_, kDeclaration);
  // Feeding the schema back creates a table with the same schema.
  writeWhole(dir_.file("again.txt"), out_);
  // The target says "copy" and the next command asks for "COPY": table names are put in upper
  // case.
  ASSERT_EQ(run({"create", data_ + "\\!copy", dir_.file("again.txt")}), kExitOk) << err_;
  ASSERT_EQ(run({"schema", data_ + "\\!COPY"}), kExitOk) << err_;
  // The label is still TEST although the table is COPY, because tableLabel takes it from the
  // prefix of the fields.
  EXPECT_EQ(out_, kDeclaration);
}

// The refusal must name the option that allows the replacement. With the option the three rows are
// gone, which the count of 0 proves.
TEST_F(QvnTest, CreateRefusesToReplaceATableUnlessAsked) {
  create(data_);
  import(data_, kRows);
  EXPECT_EQ(run({"create", data_, dir_.file("decl.txt")}), kExitFailed);
  EXPECT_NE(err_.find("--replace"), std::string::npos) << err_;
  ASSERT_EQ(run({"create", data_, dir_.file("decl.txt"), "--replace"}), kExitOk) << err_;
  ASSERT_EQ(run({"info", data_}), kExitOk);
  EXPECT_NE(out_.find(" records 0 "), std::string::npos) << out_;
}

// Each text is wrong in one way: another driver, a key on a field that does not exist, an unknown
// type, and an END that never comes. The parser refuses them before the data file is looked at, so
// data_ is never created here.
TEST_F(QvnTest, CreateReportsTheLineOfABadDeclaration) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"T FILE,DRIVER('OTHER')\n", "line 1: the driver must be 'QUORVANE'"},
      {"T FILE,DRIVER('QUORVANE')\nT:K KEY(+T:X)\n RECORD\nT:A LONG\n END\n END\n", "the key names no field T:X"},
      {"T FILE,DRIVER('QUORVANE')\n RECORD\nT:A WIDGET\n END\n END\n", "line 3: unknown type WIDGET"},
      {"T FILE,DRIVER('QUORVANE')\n RECORD\nT:A LONG\n", "missing END"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    writeWhole(dir_.file("bad.txt"), c.text);
    EXPECT_EQ(run({"create", data_, dir_.file("bad.txt")}), kExitFailed);
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
  }
}

TEST_F(QvnTest, DumpInRecordOrderAndKeyOrder) {
  create(data_);
  import(data_, kRows);
  EXPECT_EQ(out_, "imported 3 rows into UNNAMED\n");
  // The dump shows RATES[1] although the import left it out. The group PART, the overlay WHOLE and
  // the BINARY memo PICTURE are no columns and do not appear.
  const std::string header =
      "TEST:NAME,TEST:PHONE,TEST:GROUPNO,TEST:PRICE,TEST:BORN,TEST:SMALL,TEST:RATES[1],TEST:RATES[2],TEST:NOTES\r\n";
  const std::string zenon = "Zenon,555-01,2,12.5,2001-02-03,-7,0,0.25,\"two\nlines, \"\"quoted\"\"\"\r\n";
  // What was imported as 1e-3 comes back as 0.001, and the empty date stays empty and does not
  // turn into a zero date.
  const std::string adam = "adam,,1,-3,,0,0,0.001,\r\n";
  const std::string basia = "Basia,123,2,0,1999-12-31,5,0,0,plain\r\n";
  const struct {
    std::vector<std::string> options;
    std::string expected;
  } cases[] = {
      {{}, header + zenon + adam + basia},
      {{"--key", "TEST:KEYNAME"}, header + adam + basia + zenon},
      {{"--key", "test:keygroup"}, header + basia + zenon + adam},
      {{"--tsv"}, "TEST:NAME\tTEST:PHONE\tTEST:GROUPNO\tTEST:PRICE\tTEST:BORN\tTEST:SMALL\tTEST:RATES[1]\t"
                  "TEST:RATES[2]\tTEST:NOTES\r\n"
                  "Zenon\t555-01\t2\t12.5\t2001-02-03\t-7\t0\t0.25\t\"two\nlines, \"\"quoted\"\"\"\r\n"
                  "adam\t\t1\t-3\t\t0\t0\t0.001\t\r\n"
                  "Basia\t123\t2\t0\t1999-12-31\t5\t0\t0\tplain\r\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"dump", data_};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(args.size() > 2 ? args[2] : "record order");
    ASSERT_EQ(run(args), kExitOk) << err_;
    EXPECT_EQ(out_, c.expected);
  }
  // An unknown key is a mistake on the command line and not a fault of the file, hence the usage
  // status.
  EXPECT_EQ(run({"dump", data_, "--key", "TEST:NOSUCH"}), kExitUsage);
}

// The same text goes through a table in the ANSI code page and one in the OEM code page. The dump
// must be the same UTF-8 for both, while the stored bytes must differ by code page.
TEST_F(QvnTest, PolishTextRoundTripsThroughItsCodePage) {
  const struct {
    const char* fileAttribute;
    const platform::CodePage& storage;
  } cases[] = {
      {"", platform::ansiCodePage()},     // Windows-1250
      {",OEM", platform::oemCodePage()},  // 852
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileAttribute);
    std::string declaration = kDeclaration;
    // The first line feed ends the FILE line, so the attribute lands right after CREATE.
    declaration.insert(declaration.find('\n'), c.fileAttribute);
    const std::string path = dir_.file(std::string("polish") + (c.fileAttribute[0] ? "oem" : "") + ".qvn");
    writeWhole(dir_.file("polish.txt"), declaration);
    ASSERT_EQ(run({"create", path, dir_.file("polish.txt")}), kExitOk) << err_;
    import(path, "TEST:NAME,TEST:NOTES\r\nŁódź,Żółć gęślą jaźń\r\nŻółć,\r\n");
    ASSERT_EQ(run({"dump", path, "--key", "TEST:KEYNAME"}), kExitOk) << err_;
    // One expected order serves both tables, as Ł has a lower code than Ż in each page: A3 and AF
    // in 1250, 9D and BD in 852.
    EXPECT_NE(out_.find("\r\nŁódź,,0,0,,0,0,0,Żółć gęślą jaźń\r\nŻółć,"), std::string::npos) << out_;
    std::string stored;
    ASSERT_TRUE(c.storage.fromUtf8("Łódź", &stored));
    // Looks for the converted name in the raw file. A wrong conversion that undoes itself on
    // reading would pass the dump check above but not this one.
    EXPECT_NE(readWhole(path).find(stored), std::string::npos);
    EXPECT_EQ(run({"check", path}), kExitOk) << out_;
  }
}

// Most cases put a good row before the bad one, so that a row has already been added when the
// failure comes and rollback has something to undo. The others fail at the header or in the CSV
// text.
TEST_F(QvnTest, ImportAddsNothingWhenARowFails) {
  create(data_);
  import(data_, kRows);
  const struct {
    const char* csv;
    const char* message;
  } cases[] = {
      {"TEST:NAME,TEST:GROUPNO\r\nNew,1\r\nZENON,3\r\n", "line 3: Creates Duplicate Key"},
      {"TEST:NAME,TEST:GROUPNO\r\nNew,1\r\nOther,x7\r\n", "line 3: column TEST:GROUPNO: \"x7\" is no LONG value"},
      {"TEST:NAME\r\nNew\r\nAn overly long name for the field\r\n", "line 3: column TEST:NAME: the text is longer than 20"},
      {"TEST:NAME,TEST:PRICE\r\nNew,123456\r\n", "line 2: column TEST:PRICE"},
      {"TEST:NAME,TEST:BORN\r\nNew,2001-02-30\r\n", "line 2: column TEST:BORN"},
      {"TEST:NAME\r\n\"New\r\nline\",1\r\n", "line 2: 2 columns where the header has 1"},
      {"TEST:NAME,TEST:NOSUCH\r\n", "line 1: table UNNAMED has no column \"TEST:NOSUCH\""},
      {"TEST:NAME\r\n\"open\r\n", "a quoted field does not end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csv);
    import(data_, c.csv, kExitFailed);
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    ASSERT_EQ(run({"info", data_}), kExitOk);
    EXPECT_NE(out_.find(" records 3 "), std::string::npos) << out_;
  }
  // The rows before the failing one were rolled back: "New" can be added now.
  import(data_, "TEST:NAME\r\nNew\r\n");
  // KEYNAME allows no duplicates, so the import just above would have failed if a "New" had stayed
  // behind. The check shows that the rollbacks left the keys in order as well.
  EXPECT_EQ(run({"check", data_}), kExitOk) << out_;
}

// Goes through the three outcomes in turn: no file gives kExitUsage, a sound file kExitOk, and a
// file with a lost key entry kExitFailed.
TEST_F(QvnTest, CheckExitsBySoundness) {
  EXPECT_EQ(run({"check", data_}), kExitUsage);
  EXPECT_NE(err_.find("cannot open"), std::string::npos);
  create(data_);
  import(data_, kRows);
  EXPECT_EQ(run({"check", data_}), kExitOk);
  EXPECT_EQ(out_.rfind("sound pages ", 0), 0u) << out_;
  // The import has closed the file by now, so the page store can open it here for writing.
  deleteFirstKeyEntry();
  EXPECT_EQ(run({"check", data_}), kExitFailed);
  EXPECT_NE(out_.find("table UNNAMED keys: row "), std::string::npos) << out_;
  EXPECT_NE(out_.find("unsound findings 2 "), std::string::npos) << out_;
  // rebuild puts the lost entry back.
  ASSERT_EQ(run({"rebuild", data_}), kExitOk) << err_;
  // The three are KEYNAME, KEYGROUP and the INDEX BYPHONE, which rebuild counts too.
  EXPECT_EQ(out_, "rebuilt UNNAMED keys 3\n");
  EXPECT_EQ(run({"check", data_}), kExitOk) << out_;
}

TEST_F(QvnTest, InfoListsTablesKeysAndMemos) {
  create(data_);
  // The second table is created before the import, so the rows must be counted for UNNAMED alone
  // and SECOND must stay at 0.
  create(data_ + "\\!second");
  import(data_, kRows);
  ASSERT_EQ(run({"info", data_}), kExitOk) << err_;
  // Each piece is searched for by itself, so the order of the lines is not tested. BYPHONE has 0
  // entries after three imported rows because adding a row does not fill an INDEX; it takes a
  // build. The UNNAMED line stops at "length ", which leaves the record length open.
  for (const char* line : {"pending no\n", "tables 2\n", "table SECOND number 00000002 records 0 flags 0 oem no",
                           "table UNNAMED number 00000001 records 3 flags 0 oem no length ",
                           "key UNNAMED 0 TEST:KEYNAME KEY(+TEST:NAME),NOCASE entries 3 mark 0\n",
                           "key UNNAMED 1 TEST:KEYGROUP KEY(-TEST:GROUPNO,+TEST:NAME),DUP,OPT,NAME('grp') entries 3 mark 0\n",
                           "key UNNAMED 2 TEST:BYPHONE INDEX(+TEST:PHONE) entries 0 mark 3\n",
                           "memo UNNAMED 0 TEST:NOTES MEMO(200)\n", "memo UNNAMED 1 TEST:PICTURE BLOB,BINARY\n"}) {
    EXPECT_NE(out_.find(line), std::string::npos) << line << "\n" << out_;
  }
}

// Writes under a password and reads without one. The message cannot tell a wrong password from a
// file of another kind, so the test asks only that it names QVN_OWNER.
TEST_F(QvnTest, OwnerPasswordComesFromTheContext) {
  owner_ = "s3cret";
  create(data_);
  import(data_, kRows);
  EXPECT_EQ(run({"check", data_}), kExitOk) << err_;
  owner_.clear();
  EXPECT_EQ(run({"info", data_}), kExitUsage);
  EXPECT_NE(err_.find("QVN_OWNER"), std::string::npos) << err_;
  EXPECT_EQ(run({"check", data_}), kExitUsage);
  // The name was imported, so finding it in the raw bytes would mean that rows are stored in the
  // clear.
  EXPECT_EQ(readWhole(data_).find("Zenon"), std::string::npos);
}

// The cases run one after another on the same table, so the three good rows add up and the dump at
// the end sees them together.
TEST_F(QvnTest, ImportHeaderNamesColumnsByLabelOrByFieldNameInAnyCase) {
  create(data_);
  const struct {
    const char* csv;
    int status;
    const char* message;  // on failure
  } cases[] = {
      {"name,groupno\r\nAnna,1\r\n", kExitOk, ""},
      {"Name,TEST:GroupNo\r\nBeata,2\r\n", kExitOk, ""},
      {"test:name\r\nCelina\r\n", kExitOk, ""},
      {"NAME,TEST:NAME\r\nDorota\r\n", kExitFailed, "column \"TEST:NAME\" is named twice"},
      {"name,nosuch\r\nEwa,1\r\n", kExitFailed, "has no column \"nosuch\""},
      {"OTHER:NAME\r\nFelicja\r\n", kExitFailed, "has no column \"OTHER:NAME\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csv);
    import(data_, c.csv, c.status);
    if (c.status != kExitOk) {
      EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    }
  }
  ASSERT_EQ(run({"dump", data_, "--key", "TEST:KEYNAME"}), kExitOk) << err_;
  EXPECT_NE(out_.find("\r\nAnna,,1,"), std::string::npos) << out_;
  EXPECT_NE(out_.find("\r\nBeata,,2,"), std::string::npos) << out_;
  EXPECT_NE(out_.find("\r\nCelina,,0,"), std::string::npos) << out_;
  // The header was refused before any row was read, so Dorota must not be in the table.
  EXPECT_EQ(out_.find("Dorota"), std::string::npos) << out_;
}

TEST_F(QvnTest, CreateTakesTheKeyOrderOfAProgramsEnvironmentFile) {
  // create with --env changes the locale tables of the whole process, and in a test that process
  // goes on running. They are saved here and put back so that neither the second case nor later
  // tests inherit the setting.
  const LocaleTables saved = localeTables();
  writeWhole(dir_.file("program.ENV"), "VELCOLSEQ=WINDOWS\r\n");
  const char* names = "TEST:NAME\r\nMaria\r\nŻaneta\r\nŁukasz\r\nZenon\r\nLucyna\r\n";
  const struct {
    bool withEnvironment;
    std::vector<const char*> order;
  } cases[] = {
      {true, {"Lucyna", "Łukasz", "Maria", "Zenon", "Żaneta"}},
      // Without it, the default order of bytes puts the Polish letters after Z.
      {false, {"Lucyna", "Maria", "Zenon", "Łukasz", "Żaneta"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.withEnvironment);
    // Each case starts from the saved tables; without this the case without --env would run under
    // the collation the first one loaded.
    setLocaleTables(saved);
    const std::string path = dir_.file(c.withEnvironment ? "polish.qvn" : "bytes.qvn");
    std::vector<std::string> args = {"create", path, dir_.file("decl.txt")};
    if (c.withEnvironment) args.insert(args.end(), {"--env", dir_.file("program.ENV")});
    ASSERT_EQ(run(args), kExitOk) << err_;
    // The order stays the file's own under whatever locale reads it later.
    setLocaleTables(saved);
    import(path, names);
    ASSERT_EQ(run({"dump", path, "--key", "TEST:KEYNAME"}), kExitOk) << err_;
    // The header line comes first, so even the first name is found at a position above 0, and each
    // name must then lie after the one before it.
    size_t last = 0;
    for (const char* name : c.order) {
      // The line break before and the comma after the name tie the match to a whole value in the
      // first column.
      const size_t at = out_.find(std::string("\r\n") + name + ",");
      ASSERT_NE(at, std::string::npos) << name << "\n" << out_;
      EXPECT_GT(at, last) << name << "\n" << out_;
      last = at;
    }
    // check has to accept the key order under the default tables too, which holds only if it goes
    // by the collation kept in the file.
    EXPECT_EQ(run({"check", path}), kExitOk) << out_;
  }
  setLocaleTables(saved);
  // Neither command gets as far as creating x.qvn: the first fails on the missing environment
  // file, the second on the option without a value.
  EXPECT_EQ(run({"create", dir_.file("x.qvn"), dir_.file("decl.txt"), "--env", dir_.file("missing.ENV")}),
            kExitUsage);
  EXPECT_NE(err_.find("missing.ENV"), std::string::npos) << err_;
  EXPECT_EQ(run({"create", dir_.file("x.qvn"), dir_.file("decl.txt"), "--env"}), kExitUsage);
}

TEST_F(QvnTest, VersionIsNamed) {
  ASSERT_EQ(run({"--version"}), kExitOk);
  // "qvn " takes positions 0 to 3, so out_[4] is the first character of the version; the size is
  // asserted first to make that index valid. Only a leading digit is asked for, so a new version
  // does not break the test.
  ASSERT_GT(out_.size(), 5u);
  EXPECT_EQ(out_.rfind("qvn ", 0), 0u) << out_;
  EXPECT_TRUE(out_[4] >= '0' && out_[4] <= '9') << out_;
  EXPECT_EQ(out_.back(), '\n');
}

}  // namespace
}  // namespace qv::qvn
