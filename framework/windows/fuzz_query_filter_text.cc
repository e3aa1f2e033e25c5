// Types arbitrary values into the rows of a query and checks the filter it builds: it
// always parses, stays within its limit, and a plain value typed for a text column
// matches exactly that text, whatever quotes or operators it holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/windows/query_filter.h"
#include "platform/clock.h"
#include "query/bind_scope.h"
#include "query/expression_evaluator.h"
#include "query/expression_parser.h"
#include "runtime/values/value_factory.h"

namespace {

struct Record {
  std::int32_t number;
  char name[40];
  std::int32_t day;
  std::int32_t time;
  char phone[8];
};

struct Bindings {
  Record record{};
  std::vector<std::unique_ptr<qv::ValueRef>> refs;
  Bindings() {
    qv::pushBindScope(false);
    auto* base = reinterpret_cast<std::uint8_t*>(&record);
    bindOne("N", qv::makeValueRef(base + offsetof(Record, number), qv::TypeLong));
    bindOne("TST:NAME", qv::makeValueRef(base + offsetof(Record, name), qv::TypeString, sizeof record.name));
    bindOne("D", qv::makeValueRef(base + offsetof(Record, day), qv::TypeLong));
    bindOne("T", qv::makeValueRef(base + offsetof(Record, time), qv::TypeLong));
    bindOne("TST:PHONE", qv::makeValueRef(base + offsetof(Record, phone), qv::TypeString, sizeof record.phone));
  }
  void bindOne(const char* name, std::unique_ptr<qv::ValueRef> ref) {
    if (!ref) return;
    if (qv::bindVariable(name, *ref) != 0) __builtin_trap();  // these names always bind
    refs.push_back(std::move(ref));
  }
};

struct Column {
  const char* name;
  const char* picture;
  bool force;
};

constexpr Column kColumns[] = {
    {"TST:NAME", "S40", false}, {"UPPER(TST:NAME)", "S40", false},
    {"N", "N-12.2", false},     {"N", "N12~ z\xB3~", true},
    {"D", "D6", false},         {"D", "D18", false},
    {"T", "T4", false},         {"TST:PHONE", "P###-####P", false},
    {"N", "E12.3", false},      {"N", "", false},
};

void fail() { __builtin_trap(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static qv::platform::ManualClock clock;
  qv::platform::Clock::setCurrent(&clock);
  ::setenv("QV_CONFIG_DIR", "/dev/null/qv", 1);
  ::setenv("QV_WIN_INI", "/dev/null/qv/win.ini", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Bindings bindings;
  // The input: values separated by byte 1, three per row (LOW, MIDDLE, HIGH), rows in
  // the order of kColumns; byte 2 starts over at the first row of another query.
  std::string_view input(reinterpret_cast<const char*>(data), size);
  qv::framework::QueryFilter query;
  query.setUp(nullptr, "Fuzz");
  for (const Column& c : kColumns) {
    // The same label twice: the second row under another spelling of its name.
    std::string name = query.findField(c.name) ? std::string("(") + c.name + ")" : std::string(c.name);
    query.addField(name, "Kolumna", c.picture, c.force);
  }
  size_t value = 0;
  for (size_t start = 0; start <= input.size();) {
    size_t end = input.find('\x01', start);
    if (end == std::string_view::npos) end = input.size();
    size_t row = value / 3;
    if (row >= query.QueryFields.size()) break;
    qv::framework::QueryFieldRow& r = query.QueryFields[row];
    std::string text(input.substr(start, end - start));
    (value % 3 == 0 ? r.LOW : value % 3 == 1 ? r.MIDDLE : r.HIGH) = text;
    ++value;
    start = end + 1;
  }

  std::string filter = query.buildFilterText();
  if (filter.size() > 4999) fail();
  if (!filter.empty() && !qv::parseExpression(filter)) fail();
  std::string message;
  if (query.checkConditions(&message) != qv::framework::kQueryOk && message.empty()) fail();

  // A plain value on the text column alone matches that very text.
  const std::string& middle = query.QueryFields[0].MIDDLE;
  bool plain = !middle.empty() && middle.size() <= sizeof bindings.record.name &&
               middle.find_first_of("=<>~", 0) != 0 && middle.front() != '*' && middle.back() != '*' &&
               middle.front() != '^' && middle.back() != ' ' && middle.find('\0') == std::string::npos;
  if (plain) {
    qv::framework::QueryFilter one;
    one.setUp(nullptr, "Fuzz");
    one.addField("TST:NAME", "Nazwisko", "S40")->MIDDLE = middle;
    std::string text = one.buildFilterText();
    qv::ExpressionTreePtr tree = qv::parseExpression(text);
    if (!tree) fail();
    std::memset(bindings.record.name, ' ', sizeof bindings.record.name);
    std::memcpy(bindings.record.name, middle.data(), middle.size());
    if (!qv::isTrue(tree.get())) fail();
  }
  return 0;
}
