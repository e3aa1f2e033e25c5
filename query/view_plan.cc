/*
 * Reads a file through a scan and passes on the records that satisfy an optional filter. The
 * filter is parsed once, widened with range comparisons and then tested after each successful scan
 * step. Flags beside the scan remember whether it was started, which end it ran into and whether a
 * reset's own record must still be passed over. Position strings are unpacked and checked here
 * before the scan gets the file position inside them.
 */
#include "query/view_plan.h"

#include "query/expression_annotate.h"
#include "query/expression_error.h"
#include "query/expression_evaluator.h"
#include "query/expression_parser.h"
#include "query/view_position.h"
#include "query/view_prefix.h"
#include "store/error_state.h"

namespace qv {

ViewPlan::ViewPlan(store::FileDeclaration& file, store::KeyDeclaration* key, bool backwards,
                   const ViewLevel& level)
    : scan_(file, key, backwards, level), file_(file) {}

int32_t ViewPlan::setFilter(std::string_view text) {
  // The old filter goes first, so after a parse error the plan has no filter at all.
  filter_.reset();
  if (text.find_first_not_of(" \t") == std::string_view::npos) return 0;
  ExpressionTreePtr tree = parseExpression(text);
  if (!tree) return lastExpressionError().code;
  const uint8_t* begin = file_.recordBuffer;
  const uint8_t* end = begin + file_.recordLength;
  // Only variables stored inside this file's record buffer count as view fields; without a buffer
  // none do. The rewrite adds nodes, so it has to come before the annotation.
  rewritePrefixTests(*tree, [begin, end](const ExpressionNode& node) {
    const uint8_t* address = node.variable ? node.variable->address() : nullptr;
    return begin != nullptr && address >= begin && address < end;
  });
  annotateExpression(tree.get(), nullptr);
  filter_ = std::move(tree);
  return 0;
}

int32_t ViewPlan::start() {
  endReached_.reset();
  skipReset_ = false;
  haveCurrent_ = false;
  const int32_t result = scan_.start();
  started_ = result == 0;
  return result;
}

bool ViewPlan::passes() const { return !filter_ || isTrue(filter_.get()); }

int32_t ViewPlan::readOne(ReadDirection direction) {
  return direction == ReadDirection::Next ? scan_.next() : scan_.previous();
}

int32_t ViewPlan::read(ReadDirection direction) {
  // A started scan can be read either way, so after 33 on NEXT a restart makes PREVIOUS deliver
  // the last record. Reading on in the same direction does not restart.
  if (!started_ || (endReached_ && *endReached_ != direction)) {
    const int32_t result = start();
    if (result != 0) return result;
  }
  // The scan delivers the reset's record once more, whichever way it is read. It is dropped here
  // without testing the filter.
  if (skipReset_) {
    skipReset_ = false;
    const int32_t result = readOne(direction);
    if (result != 0) return result;
  }
  for (;;) {
    const int32_t result = readOne(direction);
    if (result != 0) {
      if (result == store::ErrRecordNotAvailable) {
        endReached_ = direction;
        haveCurrent_ = false;
      }
      return result;
    }
    if (passes()) {
      endReached_.reset();
      haveCurrent_ = true;
      return 0;
    }
  }
}

int32_t ViewPlan::position(std::string& out) {
  out.clear();
  ViewPosition position;
  position.levels.emplace_back();
  const int32_t result = scan_.position(position.levels[0]);
  if (result != 0) return result;
  // A part too long to encode is reported as a record not found.
  return encodeViewPosition(position, out) ? 0 : store::ErrRecordNotFound;
}

int32_t ViewPlan::filePosition(std::string_view position, std::string& out) const {
  ViewPosition decoded;
  // One level and no terms is the only shape accepted, and an empty file position is refused too,
  // since this plan has no outer-join row to stand for.
  if (!decodeViewPosition(position, 1, 0, decoded) || decoded.levels[0].empty()) return store::ErrRecordNotFound;
  out = std::move(decoded.levels[0]);
  return 0;
}

int32_t ViewPlan::reset(std::string_view position) {
  std::string file;
  int32_t result = filePosition(position, file);
  if (result != 0) return result;
  result = scan_.reset(file);
  if (result != 0) return result;
  started_ = true;
  endReached_.reset();
  skipReset_ = true;
  return 0;
}

int32_t ViewPlan::reget(std::string_view position) {
  std::string file;
  const int32_t result = filePosition(position, file);
  if (result != 0) return result;
  return scan_.reget(file);
}

int32_t ViewPlan::count(int64_t& out) {
  out = 0;
  std::string here;
  const bool resume = haveCurrent_ && position(here) == 0;
  // Starts the scan directly, because start() would clear the plan's own flags.
  int32_t result = scan_.start();
  while (result == 0) {
    result = scan_.next();
    if (result == 0 && passes()) ++out;
  }
  if (result != store::ErrRecordNotAvailable) return result;
  if (!resume) return start();
  // Counting has overwritten the record buffer, so reget() loads the old record again; reset()
  // then makes the next read continue after it.
  result = reget(here);
  return result != 0 ? result : reset(here);
}

}  // namespace qv
