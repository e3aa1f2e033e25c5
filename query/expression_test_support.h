/*
 * Gives each test its own bind scope with a number, a real, a text and a date. SetUp binds the
 * names to the fixture's members by address, so a test changes a variable by assigning to the
 * member, and expressions evaluated afterwards see the new value.
 */
#pragma once
// Test fixture support: a few variables of common types bound in a fresh scope.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "query/bind_scope.h"
#include "query/expression_error.h"
#include "query/expression_evaluator.h"
#include "query/expression_parser.h"
#include "runtime/values/value_factory.h"

namespace qv {

class BoundVariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pushBindScope(false);
    std::memset(name_, ' ', sizeof name_);
    bind("N", makeValueRef(reinterpret_cast<std::uint8_t*>(&number_), TypeLong));
    bind("R", makeValueRef(reinterpret_cast<std::uint8_t*>(&real_), TypeReal));
    bind("TST:NAME", makeValueRef(reinterpret_cast<std::uint8_t*>(name_), TypeString, sizeof name_));
    bind("D", makeValueRef(reinterpret_cast<std::uint8_t*>(&date_), TypeDate));
  }
  void TearDown() override { EXPECT_EQ(popBindScope(), 0); }

  void bind(const char* name, std::unique_ptr<ValueRef> value) {
    ASSERT_TRUE(value);
    ASSERT_EQ(bindVariable(name, *value), 0);
    // Kept until the fixture is destroyed, which comes after TearDown has popped the scope that
    // uses it.
    refs_.push_back(std::move(value));
  }

  void setName(const char* text) {
    std::memset(name_, ' ', sizeof name_);
    // Blank-padded without a closing zero: "O'Brien" fills 7 of the 10 bytes, and longer texts are
    // cut at 10.
    std::memcpy(name_, text, std::min(std::strlen(text), sizeof name_));
  }

  // The text of an expression, or "<error N>" when it does not parse.
  std::string eval(const std::string& text) {
    ExpressionTreePtr tree = parseExpression(text);
    if (!tree) return "<error " + std::to_string(lastExpressionError().code) + ">";
    return evaluateExpression(tree.get());
  }

  std::int32_t number_ = 0;
  double real_ = 0.0;
  char name_[10];
  std::uint8_t date_[4] = {0, 0, 0, 0};
  std::vector<std::unique_ptr<ValueRef>> refs_;
};

}  // namespace qv
