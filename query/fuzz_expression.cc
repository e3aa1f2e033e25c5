// Parses, annotates, evaluates and writes back arbitrary filter texts over a few bound
// variables whose values come from the input too. A run replays the same way: the clock
// stands still, RANDOM() restarts from one seed for every input, and GETINI() finds no
// profile file, whatever name it is given.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "query/bind_scope.h"
#include "query/expression_annotate.h"
#include "query/expression_error.h"
#include "query/expression_evaluator.h"
#include "query/expression_parser.h"
#include "query/expression_random.h"
#include "query/expression_render.h"
#include "runtime/values/value_factory.h"

namespace {

struct Record {
  std::int32_t number;
  double real;
  char name[12];
  std::uint8_t date[4];
  std::int32_t cells[3];
};

class FuzzLevels : public qv::LevelContext {
 public:
  int levelOf(const qv::ExpressionNode& variable) override {
    return 1 + static_cast<int>(variable.text.size() % 3);
  }
};

class FuzzTarget : public qv::RenderTarget {
 public:
  std::optional<std::string> nameFor(const qv::ExpressionNode& variable) override {
    if (variable.text.size() % 2) return std::nullopt;
    return "c_" + std::to_string(variable.text.size());
  }
  std::optional<qv::FunctionSpelling> functionFor(int number) override {
    if (number % 3 == 0) return std::nullopt;
    return qv::FunctionSpelling{number % 5 == 0 ? " NOW" : "f" + std::to_string(number), {1, 0}};
  }
  std::optional<std::string> dateLiteral(std::int32_t date) override { return std::to_string(date); }
  std::optional<std::string> timeLiteral(std::int32_t) override { return std::nullopt; }
};

struct Bindings {
  Record record{};
  Bindings() {
    qv::pushBindScope(false);
    auto* base = reinterpret_cast<std::uint8_t*>(&record);
    bindOne("N", qv::makeValueRef(base + offsetof(Record, number), qv::TypeLong));
    bindOne("R", qv::makeValueRef(base + offsetof(Record, real), qv::TypeReal));
    bindOne("PRE:NAME", qv::makeValueRef(base + offsetof(Record, name), qv::TypeString, sizeof record.name));
    bindOne("D", qv::makeValueRef(base + offsetof(Record, date), qv::TypeDate));
    bindOne("CELLS", qv::makeArrayRef(qv::makeValueRef(base + offsetof(Record, cells), qv::TypeLong), 3));
  }
  void bindOne(const char* name, std::unique_ptr<qv::ValueRef> ref) {
    if (ref && qv::bindVariable(name, *ref) != 0) __builtin_trap();  // these names always bind
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static qv::platform::ManualClock clock;
  qv::platform::Clock::setCurrent(&clock);
  // Under a file that is no directory: bare profile names and the main profile never exist.
  ::setenv("QV_CONFIG_DIR", "/dev/null/qv", 1);
  ::setenv("QV_WIN_INI", "/dev/null/qv/win.ini", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Bindings bindings;
  Record& r = bindings.record;
  const std::size_t head = sizeof r.number + sizeof r.real + sizeof r.name;
  if (size < head) return 0;
  std::memcpy(&r.number, data, sizeof r.number);
  std::memcpy(&r.real, data + 4, sizeof r.real);
  std::memcpy(r.name, data + 12, sizeof r.name);
  r.date[0] = static_cast<std::uint8_t>(r.number % 28 + 1);
  r.date[1] = 6;
  r.date[2] = 0xD0;
  r.date[3] = 0x07;
  r.cells[0] = r.number;
  std::string_view text(reinterpret_cast<const char*>(data + head), size - head);

  qv::seedRandom(1);
  qv::ExpressionTreePtr tree = qv::parseExpression(text);
  if (!tree) return 0;

  std::string plain;
  if (qv::renderExpression(tree.get(), nullptr, plain) == 0) {
    // What is written in the language itself parses again.
    if (!qv::parseExpression(plain)) __builtin_trap();
  }
  std::string dialect;
  FuzzTarget target;
  qv::leaveInExpressionError(qv::renderExpression(tree.get(), &target, dialect));  // some trees have no dialect form

  (void)qv::evaluateExpression(tree.get());
  (void)qv::evaluateLong(tree.get());
  (void)qv::evaluateReal(tree.get());
  (void)qv::isTrue(tree.get());

  FuzzLevels levels;
  qv::annotateExpression(tree.get(), &levels);
  for (int level = 0; level <= 3; ++level) {
    (void)qv::decideExpression(tree.get(), level);
    qv::collectRangeConditions(tree.get(), level, levels);
  }
  auto key = qv::makeValueRef(nullptr, qv::TypeString, 12, 0, true);
  if (key) qv::findBound(tree.get(), 1, *key, size % 2 == 0, size % 3 == 0);
  (void)qv::evaluateExpression(tree.get());
  // Folded constants are written so that they parse again too.
  if (qv::renderExpression(tree.get(), nullptr, plain) == 0 && !qv::parseExpression(plain)) __builtin_trap();
  return 0;
}
