/*
 * Runs a view controller against a real five-record file of people, through the store driver, a
 * file handler and a relation handler. The fixture writes the file, opens it through the relation
 * handler and binds the three fields by name, so that filter texts can refer to them. The tests
 * then check the filter texts made from ranges and named filters, the free key component, reading
 * both ways, priming and the messages shown on failure. One record buffer is shared: reading fills
 * it, and the bound values and the accessors of the people table look into it.
 */
#include "framework/data/view_controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "query/bind_scope.h"
#include "runtime/values/value_factory.h"
#include "store/declared_table_test_util.h"
#include "store/declared_text.h"
#include "store/file_layer.h"
#include "store/file_statements.h"
#include "store/quorvane/driver_quorvane.h"
#include "store/scratch_dir_test_util.h"
#include "store/thread_files.h"
#include "toolkit/headless/headless_view.h"

namespace qv::framework {
namespace {

// A file of people: NAME, ID and GROUPNO, with keys on NAME (ignoring case), on GROUPNO
// and NAME (ignoring case) and on ID and GROUPNO.
struct People : store::testing::DeclaredTable {
  // The comma expression registers the driver before the base class is constructed with the
  // layout. Key components number the fields with the group as 0, so {3, 1} is GROUPNO, then NAME.
  // The group's size must stay the sum of its fields: 20 + 4 + 4 = 28.
  explicit People(const std::string& at)
      : DeclaredTable(at, (quorvane::registerQuorvaneDriver(), store::testing::TableLayout{
          .label = "V",
          .fields = {{.label = "V:RECORD", .typeCode = TypeGroup, .size = 28, .level = 0, .groupFieldCount = 3},
                     {.label = "V:NAME", .typeCode = TypeString, .offset = 0, .size = 20, .picture = "@s20",
                      .level = 1},
                     {.label = "V:ID", .typeCode = TypeLong, .offset = 20, .size = 4, .level = 1},
                     {.label = "V:GROUPNO", .typeCode = TypeLong, .offset = 24, .size = 4, .level = 1}},
          .keys = {{"V:KNAME", store::KeyNoCase | store::KeyDup, {1}},
                   {"V:KGROUPNAME", store::KeyNoCase | store::KeyDup, {3, 1}},
                   {"V:KID", store::KeyPrimary, {2, 3}}}})) {}
  // Blank-pads a short name to the field's 20 bytes and cuts a longer one. The offsets 20 and 24
  // repeat those of the layout above and must change with it.
  void set(const std::string& name, int32_t id, int32_t group) {
    std::memset(buffer, ' ', 20);
    std::memcpy(buffer, name.data(), std::min<size_t>(name.size(), 20));
    std::memcpy(buffer + 20, &id, 4);
    std::memcpy(buffer + 24, &group, 4);
  }
  // For an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
  // empty. The priming check relies on this.
  std::string name() const {
    std::string s(reinterpret_cast<const char*>(buffer), 20);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  int32_t group() const {
    int32_t v;
    std::memcpy(&v, buffer + 24, 4);
    return v;
  }
};

// Keeps the thread's last error at each report, in order, so that a test can tell which messages
// were raised and how many.
class NotingFiles : public FileHandler {
 public:
  int reportLastError() override {
    // Noted before the base call, so the list holds the status as it stood on entry.
    shown.push_back(threadState().LASTERROR);
    return FileHandler::reportLastError();
  }
  std::vector<int> shown;
};

// A controller that passes over one name and ends at another.
class CheckingController : public ViewController {
 public:
  // Looks at the name in the record buffer, so it needs the record already read. Left empty, skip
  // and end match none of the fixture's rows, since each has a name.
  int checkViewRecord() override {
    std::string name = people->name();
    if (name == skip) return 2;
    if (name == end) return 1;
    return 0;
  }
  // Must be set before the first read; the fixture does it at the end of SetUp.
  People* people = nullptr;
  std::string skip, end;
};

const uint8_t kAllFields[] = {0xFF, 0xFF, 0x00};

// The controller is declared last and so destroyed first, before the declaration, level and
// handlers it was set up with. The scratch directory is declared first and outlives them all.
class ViewControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    people = std::make_unique<People>(dir.file("PEOPLE"));
    ASSERT_EQ(store::createFile(people->file), 0);
    ASSERT_EQ(store::openFile(people->file), 0);
    // Lower-case "kowal" sorts between Adams and Kox only when case is ignored; by plain character
    // codes it would come after Zed. Three rows share group 3, so a range on the group has a
    // middle record to pass over.
    const struct {
      const char* name;
      int32_t id, group;
    } rows[] = {{"Adams", 1, 1}, {"kowal", 2, 3}, {"Kox", 3, 3}, {"Nowak", 4, 3}, {"Zed", 5, 2}};
    for (const auto& r : rows) {
      people->set(r.name, r.id, r.group);
      ASSERT_EQ(store::addRecord(people->file), 0);
    }
    // The rows go in through the store's own statements. The file is closed again here, and the
    // relation handler then does the opening that the tests run on.
    ASSERT_EQ(store::closeFile(people->file), 0);
    reporter.initialize();
    files.setUp(people->file, reporter);
    files.declareKey(people->keys[0], "V:KNAME");
    files.declareKey(people->keys[1], "V:KGROUPNAME");
    files.declareKey(people->keys[2], "V:KID");
    relations.setUp(files, true);
    ASSERT_EQ(relations.openAll(false), 0);
    pushBindScope(false);
    // The bound names must equal the field labels, because the controller writes those labels into
    // its filter and sort texts. The values point into the record buffer and so follow the record
    // read last.
    bind("V:NAME", makeValueRef(people->buffer, TypeString, 20));
    bind("V:ID", makeValueRef(people->buffer + 20, TypeLong));
    bind("V:GROUPNO", makeValueRef(people->buffer + 24, TypeLong));
    level.file = &people->file;
    declaration.primary = &people->file;
    declaration.structure = kAllFields;
    declaration.structureLength = sizeof kAllFields;
    declaration.levels = &level;
    declaration.levelCount = 1;
    ASSERT_EQ(controller.setUp(declaration, relations), 0);
    controller.people = people.get();
  }
  // Undoes SetUp in reverse: the view goes before the bindings its filter may use, and the
  // handlers before the table whose file and buffer they refer to. The view is closed even after a
  // test that never opened it.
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
  // Binding takes a reference, so the value is kept in refs for the fixture's lifetime. Moving the
  // unique_ptr leaves the value itself at the same address.
  void bind(const char* name, std::unique_ptr<ValueRef> value) {
    ASSERT_EQ(bindVariable(name, *value), 0);
    refs.push_back(std::move(value));
  }
  // Lists the names up to the first non-zero status and appends that status, as in "Zed|5". It
  // starts from wherever the view stands, so a test calls restart first.
  std::string readAll(bool forward = true) {
    std::string out;
    for (;;) {
      int status = forward ? controller.nextRecord() : controller.previousRecord();
      if (status != 0) return out + "|" + std::to_string(status);
      out += (out.empty() ? "" : " ") + people->name();
    }
  }

  store::testing::ScratchDir dir;
  tk::headless::HeadlessView view;
  ErrorReporter reporter;
  std::unique_ptr<People> people;
  NotingFiles files;
  RelationHandler relations;
  std::vector<std::unique_ptr<ValueRef>> refs;
  ViewLevelFile level;
  ViewDeclaration declaration;
  CheckingController controller;
};

// A limit value: text or a number.
struct Limit {
  // Chooses between a string value as long as the text and a LONG.
  bool text;
  std::string value;
};

// Limits are in pair order, so for a between range the last two are the low and the high bound of
// one component.
struct FilterCase {
  const char* name;
  uint8_t kind;
  int key;  // 0 KNAME, 1 KGROUPNAME, 2 KID
  std::vector<Limit> limits;
  std::vector<std::pair<const char*, std::string>> filters;  // (id, text) set in order
  std::string want;
};

TEST_F(ViewControllerTest, FilterTextFromRangeAndFilters) {
  // Both texts exceed a limit. The 1999 characters of a literal include its opening quote, which
  // leaves 1998 letters and no closing quote; the bracket after it is added past the cut. The
  // whole text likewise counts its opening bracket, leaving 4998 characters of the filter.
  const std::string longName(2500, 'a');
  const std::string longFilter = "V:ID <> " + std::string(6000, '1');
  const FilterCase cases[] = {
      {"nothing", RangeNone, 2, {}, {}, ""},
      {"the standard filter alone", RangeNone, 2, {}, {{"5 Standard", "V:ID > 2"}}, "(V:ID > 2)"},
      {"trailing spaces leave the filter", RangeNone, 2, {}, {{"5 Standard", "V:ID > 2   "}}, "(V:ID > 2)"},
      {"an empty text removes the filter", RangeNone, 2, {}, {{"5 Standard", "V:ID > 2"}, {"5 Standard", ""}}, ""},
      {"a text again replaces it", RangeNone, 2, {}, {{"5 Standard", "V:ID > 2"}, {"5 Standard", "V:ID < 9"}},
       "(V:ID < 9)"},
      {"named filters in descending order of id", RangeNone, 2, {},
       {{"1 First", "V:ID = 1"}, {"5 Standard", "V:ID = 5"}, {"3 Middle", "V:ID = 3"}},
       "(V:ID = 5) AND (V:ID = 3) AND (V:ID = 1)"},
      {"fixed, a case-insensitive text with an apostrophe", RangeFixed, 0, {{true, "O'Brien"}}, {},
       "UPPER(V:NAME) = UPPER('O''Brien')"},
      {"following, two components", RangeFollow, 1, {{false, "3"}, {true, "Kowal"}}, {},
       "V:GROUPNO = 3 AND UPPER(V:NAME) = UPPER('Kowal')"},
      {"linked, a number", RangeLinked, 2, {{false, "7"}}, {}, "V:ID = 7"},
      {"between, two pairs: no leading AND", RangeBetween, 2, {{false, "2"}, {false, "5"}}, {},
       "V:ID >= 2 AND V:ID <= 5"},
      {"between, a fixed component first", RangeBetween, 1, {{false, "3"}, {true, "A"}, {true, "M"}}, {},
       "V:GROUPNO = 3 AND UPPER(V:NAME) >= UPPER('A') AND UPPER(V:NAME) <= UPPER('M')"},
      {"a range and filters", RangeFixed, 2, {{false, "7"}},
       {{"5 Standard", "V:GROUPNO = 1"}, {"9 Query", "V:NAME = 'x'"}},
       "V:ID = 7 AND (V:NAME = 'x') AND (V:GROUPNO = 1)"},
      {"a kind without a range keeps only the filters", 5, 2, {{false, "7"}}, {{"5 Standard", "V:ID = 1"}},
       "(V:ID = 1)"},
      {"a literal is cut at 1999 characters", RangeFixed, 0, {{true, longName}}, {},
       "UPPER(V:NAME) = UPPER('" + std::string(1998, 'a') + ")"},
      {"the whole text is cut at 4999 characters", RangeNone, 2, {}, {{"5 Standard", longFilter}},
       "(" + longFilter.substr(0, 4998)},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A list and controller per case keep filters and ranges from carrying over. The list is
    // declared first so that it outlives the controller using it.
    SortOrderList orders;
    ViewController built;
    ASSERT_EQ(built.setUp(declaration, relations, &orders), 0);
    built.addKeyOrder(&people->keys[c.key]);
    // The range refers to these values, so they must live until tearDown. Growth of the vector
    // moves the pointers, not the values, and the references in the pairs stay good.
    std::vector<std::unique_ptr<ValueRef>> values;
    std::vector<std::pair<PairSide, PairSide>> pairs;
    for (const Limit& l : c.limits) {
      // Both sides get the same text because the kinds read different ones: a fixed range takes
      // its value from the left, a linked range uses the right.
      for (int side = 0; side < 2; ++side) {
        values.push_back(l.text ? makeValueRef(nullptr, TypeString, static_cast<uint32_t>(l.value.size()), 0, true)
                                : makeValueRef(nullptr, TypeLong, 0, 0, true));
        values.back()->fromText(l.value);
      }
      pairs.emplace_back(*values[values.size() - 2], *values.back());
    }
    built.setRange(c.kind, pairs);
    for (const auto& [id, text] : c.filters) built.setNamedFilter(text, id);
    // Has to follow the range and the filters, since filterText returns what the last rebuild
    // made.
    built.rebuildFilter();
    EXPECT_EQ(built.filterText(), c.want);
    built.tearDown();
  }
}

TEST_F(ViewControllerTest, SortOrdersAndTheFreeComponent) {
  EXPECT_EQ(controller.addKeyOrder(&people->keys[0]), 1);
  EXPECT_EQ(controller.currentOrder()->ORDER, "UPPER(V:NAME)");
  EXPECT_EQ(controller.addKeyOrder(&people->keys[1]), 2);
  // The key ignores case, yet only its text component is wrapped in UPPER; the number stands bare.
  EXPECT_EQ(controller.currentOrder()->ORDER, "V:GROUPNO,UPPER(V:NAME)");
  EXPECT_EQ(controller.freeComponentPosition(), 1);
  EXPECT_EQ(controller.freeComponentName(), "V:GROUPNO");
  auto group = makeValueRef(nullptr, TypeLong, 0, 0, true);
  auto name = makeValueRef(nullptr, TypeString, 20, 0, true);
  group->setLong(3);
  // One pair fixes GROUPNO, the first component, so the second becomes the free one.
  controller.setRange(RangeFixed, {{*group, *group}});
  EXPECT_EQ(controller.freeComponentPosition(), 2);
  EXPECT_EQ(controller.freeComponentName(), "UPPER(V:NAME)");
  controller.setRange(RangeFixed, {{*group, *group}, {*name, *name}});
  EXPECT_EQ(controller.freeComponentPosition(), 0);  // every component fixed
  EXPECT_EQ(controller.freeComponentName(), "");
  // Two pairs again, but here they are the bounds of GROUPNO alone, so component 2 is still free,
  // where two fixed pairs left none.
  controller.setRange(RangeBetween, {{*group, *group}, {*group, *group}});
  EXPECT_EQ(controller.freeComponentPosition(), 2);

  // Number 0 stands for the first sort order, and the answer is true because order 2 was current.
  EXPECT_TRUE(controller.selectSortOrder(0));
  EXPECT_EQ(controller.currentOrder()->MAINKEY, &people->keys[0]);
  // Order 1 is already current and there is no order 3 yet, so both calls answer false.
  EXPECT_FALSE(controller.selectSortOrder(1));
  EXPECT_FALSE(controller.selectSortOrder(3));
  // The refused selection of 3 added nothing, so this order gets that number. Without a key it has
  // neither a sort text nor a free component.
  EXPECT_EQ(controller.addKeyOrder(nullptr), 3);
  EXPECT_EQ(controller.currentOrder()->ORDER, "");
  EXPECT_EQ(controller.freeComponentPosition(), 0);
}

TEST_F(ViewControllerTest, ReadsInsideTheRange) {
  controller.addKeyOrder(&people->keys[1]);
  auto group = makeValueRef(nullptr, TypeLong, 0, 0, true);
  group->setLong(3);
  controller.setRange(RangeFixed, {{*group, *group}});
  controller.restart();
  EXPECT_EQ(readAll(), "kowal Kox Nowak|5");
  // Restarting puts the view back at an end, so the backward reading begins with the last record
  // of the range.
  controller.restart();
  EXPECT_EQ(readAll(false), "Nowak Kox kowal|5");

  controller.skip = "Kox";
  controller.end = "Nowak";
  controller.restart();
  EXPECT_EQ(readAll(), "kowal|5");  // Kox passed over, Nowak ends the reading

  // A following range moves with its source.
  controller.skip = controller.end = "";
  auto source = makeValueRef(nullptr, TypeLong, 0, 0, true);
  auto value = makeValueRef(nullptr, TypeLong, 0, 0, true);
  source->setLong(1);
  // Setting the range copies 1 from source to value, so the first refresh finds nothing changed.
  // After source becomes 2 the refresh copies it, rebuilds the filter text itself and answers
  // true.
  controller.setRange(RangeFollow, {{*source, *value}});
  controller.rebuildFilter();
  EXPECT_FALSE(controller.refreshRange());
  source->setLong(2);
  EXPECT_TRUE(controller.refreshRange());
  EXPECT_EQ(controller.filterText(), "V:GROUPNO = 2");
  controller.restart();
  EXPECT_EQ(readAll(), "Zed|5");

  // A new record primed inside the range.
  people->set("Left", 9, 9);
  // The name, not limited by the range, is cleared, while the group 9 is replaced by the range's
  // current value 2.
  controller.primeFromRange(false);
  EXPECT_EQ(people->name(), "");
  EXPECT_EQ(people->group(), 2);
  // Reaching the end of a range gives status 5 without showing a message.
  EXPECT_TRUE(files.shown.empty());
}

TEST_F(ViewControllerTest, ViewErrors) {
  // A filter that does not parse fails the reading: message 1, status 3.
  controller.addKeyOrder(&people->keys[0]);
  // The bad text is accepted here and by restart without a message; it comes to light at the first
  // read.
  controller.setStandardFilter("V:ID = (");
  controller.restart();
  EXPECT_TRUE(files.shown.empty());
  EXPECT_EQ(controller.nextRecord(), 3);
  EXPECT_EQ(files.shown, std::vector<int>{1});
  // An empty text removes the filter, and after a rebuild and restart the same controller reads
  // all five records. The list of messages still holds just the earlier one.
  controller.setStandardFilter("");
  controller.rebuildFilter();
  controller.restart();
  EXPECT_EQ(readAll(), "Adams kowal Kox Nowak Zed|5");
  EXPECT_EQ(files.shown, std::vector<int>{1});

  // A view the engine cannot open shows 40 and goes on as the engine left it.
  const uint8_t cut[] = {0xFF};
  ViewDeclaration broken = declaration;
  broken.structure = cut;
  broken.structureLength = sizeof cut;
  // Declared after the broken declaration, so it is destroyed before the declaration it was set up
  // with.
  ViewController other;
  ASSERT_EQ(other.setUp(broken, relations), 0);
  other.addKeyOrder(&people->keys[0]);
  files.shown.clear();
  other.restart();
  ASSERT_FALSE(files.shown.empty());
  // Only the first message is compared, so others raised during the same restart do not matter.
  EXPECT_EQ(files.shown[0], 40);
  EXPECT_TRUE(other.OPENED);
  // Cleared so that the next check sees just what the read itself shows.
  files.shown.clear();
  EXPECT_EQ(other.nextRecord(), 3);
  EXPECT_EQ(files.shown, std::vector<int>{1});
  // The fixture's TearDown handles its own controller only, so this one must be closed here, while
  // the relation handler is still open.
  other.closeView();
  other.tearDown();
}

}  // namespace
}  // namespace qv::framework
