// The filters a query builds, read through a view of a real data file: a user's
// conditions pick exactly the records they describe.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/data/error_reporter.h"
#include "framework/data/file_handler.h"
#include "framework/data/relation_handler.h"
#include "framework/data/view_controller.h"
#include "framework/windows/query_filter.h"
#include "query/bind_scope.h"
#include "runtime/values/value_factory.h"
#include "store/declared_text.h"
#include "store/error_state.h"
#include "store/file_layer.h"
#include "store/file_statements.h"
#include "store/quorvane/driver_quorvane.h"
#include "store/declared_table_test_util.h"
#include "store/scratch_dir_test_util.h"
#include "toolkit/headless/headless_view.h"

namespace qv::framework {
namespace {

// NAME and PHONE as in the program's TEST file, and a day number; keyed on NAME
// without regard to case.
struct People : store::testing::DeclaredTable {
  // The three fields fill the 54 bytes of the record group: NAME at 0 for 30, PHONE at 30 for 20
  // and BORN at 50 for 4. The offsets in set(), name() and the fixture's binds must agree with
  // these.
  explicit People(const std::string& at)
      : DeclaredTable(at, {.label = "T",
                           .fields = {{.label = "T:RECORD", .typeCode = TypeGroup, .size = 54, .level = 0,
                                       .groupFieldCount = 3},
                                      {.label = "T:NAME", .typeCode = TypeString, .offset = 0, .size = 30,
                                       .picture = "@s30", .level = 1},
                                      {.label = "T:PHONE", .typeCode = TypeString, .offset = 30, .size = 20,
                                       .picture = "@s20", .level = 1},
                                      {.label = "T:BORN", .typeCode = TypeLong, .offset = 50, .size = 4,
                                       .picture = "@d6", .level = 1}},
                           .keys = {{"T:KEYNAME", store::KeyNoCase | store::KeyDup, {1}}}}) {
    EXPECT_EQ(declared, 0);
  }
  // Text fields are padded with spaces and have no terminator; longer text is cut to 30 and 20
  // bytes. The day number is copied bytewise, as offset 50 is not aligned for an int32_t.
  void set(const std::string& name, const std::string& phone, int32_t born) {
    std::memset(buffer, ' ', 50);
    std::memcpy(buffer, name.data(), std::min<size_t>(name.size(), 30));
    std::memcpy(buffer + 30, phone.data(), std::min<size_t>(phone.size(), 20));
    std::memcpy(buffer + 50, &born, 4);
  }
  // An all-blank name gives an empty string, because npos + 1 wraps to 0.
  std::string name() const {
    std::string s(reinterpret_cast<const char*>(buffer), 30);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
};

const uint8_t kAllFields[] = {0xFF, 0xFF, 0x00};

// Builds a real table, fills it, and reads it back through the file, relation and view handlers.
// Column names in a filter are bound to places in the one record buffer that the view reads into,
// so the filter and name() look at the same record.
class QueryViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    quorvane::registerQuorvaneDriver();
    people = std::make_unique<People>(dir.file("TEST"));
    ASSERT_EQ(store::createFile(people->file), 0);
    ASSERT_EQ(store::openFile(people->file), 0);
    // Day numbers: 82184 is 1 January 2026, 82548 is 31 December 2026.
    const struct {
      const char* name;
      const char* phone;
      int32_t born;
    } rows[] = {{"Kowal", "22 100", 82184},    {"kowalski", "22 200", 82300}, {"KOWALCZYK", "61 300", 82548},
                {"Makowski", "22 400", 82000}, {"O'Brien", "61 500", 82184},  {"x' OR '1'='1", "0", 1},
                {"Nowak", "22 700", 82549}};
    for (const auto& r : rows) {
      people->set(r.name, r.phone, r.born);
      ASSERT_EQ(store::addRecord(people->file), 0);
    }
    // The table is closed after filling, and relations.openAll opens it again for the view.
    ASSERT_EQ(store::closeFile(people->file), 0);
    reporter.initialize();
    files.setUp(people->file, reporter);
    files.declareKey(people->keys[0], "T:KEYNAME");
    relations.setUp(files, true);
    ASSERT_EQ(relations.openAll(false), 0);
    // The scope has to be open before the binds that follow; TearDown pops it after the view is
    // closed.
    pushBindScope(false);
    bind("T:NAME", makeValueRef(people->buffer, TypeString, 30));
    bind("T:PHONE", makeValueRef(people->buffer + 30, TypeString, 20));
    bind("T:BORN", makeValueRef(people->buffer + 50, TypeLong));
    level.file = &people->file;
    declaration.primary = &people->file;
    declaration.structure = kAllFields;
    declaration.structureLength = sizeof kAllFields;
    declaration.levels = &level;
    declaration.levelCount = 1;
    ASSERT_EQ(controller.setUp(declaration, relations), 0);
    controller.addKeyOrder(&people->keys[0]);
  }
  // The view goes first and `people` only after the handlers, because they were set up on its file
  // and buffer.
  void TearDown() override {
    controller.closeView();
    controller.tearDown();
    EXPECT_EQ(popBindScope(), 0);
    EXPECT_EQ(relations.closeAll(false), 0);
    relations.tearDown();
    files.tearDown();
    people.reset();
    reporter.shutdown();
  }
  // The fixture owns the reference, so it lives until after TearDown has popped the scope it was
  // bound in.
  void bind(const char* name, std::unique_ptr<ValueRef> value) {
    ASSERT_EQ(bindVariable(name, *value), 0);
    refs.push_back(std::move(value));
  }
  // The names the view reads under the query's filter, in key order.
  std::string readWith(const QueryFilter& query) {
    // One controller serves all cases: the filter is set under the same name each time, then
    // rebuilt, and the view is restarted before the first record is read. The loop stops at any
    // nonzero result, so a read error would show as a list that is too short.
    controller.setNamedFilter(query.buildFilterText(), "9 - QBE");
    controller.rebuildFilter();
    controller.restart();
    std::string out;
    while (controller.nextRecord() == 0) out += (out.empty() ? "" : "|") + people->name();
    return out;
  }

  store::testing::ScratchDir dir;
  tk::headless::HeadlessView view;
  ErrorReporter reporter;
  std::unique_ptr<People> people;
  FileHandler files;
  RelationHandler relations;
  std::vector<std::unique_ptr<ValueRef>> refs;
  ViewLevelFile level;
  ViewDeclaration declaration;
  ViewController controller;
};

// The expected names come in the order of the caseless key, so "KOWALCZYK" stands between "Kowal"
// and "kowalski". LOW and HIGH leave out their own days unless MIDDLE is "=": with "=" from
// 1.1.2026 to 31.12.2026, days 82184 and 82548 are in and 82549 is out, while LOW alone drops
// Kowal and O'Brien, who are on 82184. A day that cannot be read adds no condition, so all seven
// records come back.
TEST_F(QueryViewTest, ConditionsPickTheRecordsTheyDescribe) {
  struct Case {
    const char* what;
    const char* column;  // 0 name as the key (caseless), 1 name minding case, 2 phone, 3 born
    // Index into QueryFields, which follows the order of the addField calls in the loop.
    int row;
    const char* low;
    const char* middle;
    const char* high;
    const char* names;
  } cases[] = {
      {"nothing asked", nullptr, 0, "", "", "", "Kowal|KOWALCZYK|kowalski|Makowski|Nowak|O'Brien|x' OR '1'='1"},
      {"begins with, caseless key", nullptr, 0, "", "kow*", "", "Kowal|KOWALCZYK|kowalski"},
      {"begins with, minding case", nullptr, 1, "", "kow*", "", "kowalski"},
      {"^ asks to ignore case", nullptr, 1, "", "^kow*", "", "Kowal|KOWALCZYK|kowalski"},
      {"contains", nullptr, 1, "", "*kow", "", "kowalski|Makowski"},
      {"an apostrophe is a character", nullptr, 1, "", "O'Brien", "", "O'Brien"},
      {"a quote cannot open the filter", nullptr, 1, "", "x' OR '1'='1", "", "x' OR '1'='1"},
      {"different", nullptr, 2, "", "<>0", "", "Kowal|KOWALCZYK|kowalski|Makowski|Nowak|O'Brien"},
      {"phone begins with", nullptr, 2, "", "61*", "", "KOWALCZYK|O'Brien"},
      {"born in 2026", nullptr, 3, "1.1.2026", "=", "31.12.2026", "Kowal|KOWALCZYK|kowalski|O'Brien"},
      {"born after the new year", nullptr, 3, "1.1.2026", "", "", "KOWALCZYK|kowalski|Nowak"},
      {"born on a day", nullptr, 3, "", "1/1/2026", "", "Kowal|O'Brien"},
      {"a day shown as text", nullptr, 3, "", "*2026", "", "Kowal|KOWALCZYK|kowalski|O'Brien"},
      {"a bad day asks for nothing", nullptr, 3, "", "1 OR 1", "",
       "Kowal|KOWALCZYK|kowalski|Makowski|Nowak|O'Brien|x' OR '1'='1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new filter for each case, so no condition is carried over from the one before. It has no
    // settings file, as nothing is saved here.
    QueryFilter query;
    query.setUp(&reporter, "Browsetest");
    query.addField("UPPER(T:NAME)", "Nazwisko", "@s30");
    query.addField("T:NAME", "Nazwisko (wielkość liter)", "@s30");
    query.addField("T:PHONE", "Telefon", "@s20");
    query.addField("T:BORN", "Urodzony", "@d6");
    // The name is offered twice, caseless and minding case, so the row is picked by index to make
    // clear which of the two is meant.
    QueryFieldRow& row = query.QueryFields[static_cast<size_t>(c.row)];
    row.LOW = c.low;
    row.MIDDLE = c.middle;
    row.HIGH = c.high;
    // The filter text is printed on a mismatch, which tells a wrongly built filter from a wrongly
    // read one.
    EXPECT_EQ(readWith(query), c.names) << query.buildFilterText();
  }
  // Checked after the last case, so it covers the unreadable day too: it is ignored without a
  // message.
  EXPECT_TRUE(view.messages().empty());
}

}  // namespace
}  // namespace qv::framework
