#pragma once
// Receives the names a GROUP binds for the expression evaluator: each field under its
// label and, when it has one, under its external name.

#include <string_view>

namespace qv {

class ValueRef;

class FieldBinder {
 public:
  virtual ~FieldBinder() = default;
  virtual void bind(std::string_view name, ValueRef& value) = 0;
};

}  // namespace qv
