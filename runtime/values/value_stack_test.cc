/*
 * Checks the order of the text stack and its empty reads, then that the text stack, the decimal
 * stack and the typing error are separate for each thread. Both tests clear the stack first
 * because it lives as long as the thread, not the test.
 */
#include "runtime/values/value_stack.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "runtime/values/decimal_accumulator.h"
#include "runtime/values/typing_error.h"

namespace qv {
namespace {

TEST(ValueStackTest, LastInFirstOutAndEmptyReadsAreEmpty) {
  ValueStack& stack = valueStack();
  stack.clear();
  stack.push("first");
  stack.push(std::string("second"));
  EXPECT_EQ(stack.peek(1), "first");
  EXPECT_EQ(stack.pop(), "second");
  EXPECT_EQ(stack.pop(), "first");
  EXPECT_EQ(stack.pop(), "");
  EXPECT_EQ(stack.peek(3), "");
}

TEST(ValueStackTest, StacksAndErrorStateBelongToTheirThread) {
  valueStack().clear();
  valueStack().push("main");
  decimalStack().clear();
  decimalStack().push().setLong(1);
  clearTypingError();
  // 99 differs from the expected depth 0, so a thread body that never ran would fail the checks.
  size_t otherDepth = 99;
  size_t otherDecimalDepth = 99;
  int otherError = -1;
  std::thread other([&] {
    otherDepth = valueStack().depth();
    otherDecimalDepth = decimalStack().depth();
    noteTypingError(TypingSliceOutOfRange);
    otherError = lastTypingError();
    valueStack().push("other");
  });
  // The join must precede the checks: it orders the other thread's writes to these locals before
  // the reads below.
  other.join();
  EXPECT_EQ(otherDepth, 0u);
  EXPECT_EQ(otherDecimalDepth, 0u);
  EXPECT_EQ(otherError, TypingSliceOutOfRange);
  EXPECT_EQ(lastTypingError(), 0);
  EXPECT_EQ(valueStack().depth(), 1u);
  valueStack().clear();
  decimalStack().clear();
}

}  // namespace
}  // namespace qv
