#pragma once
// What a record processor needs of the objects it is given: a scale that turns a field's
// value into a percentage between two limits, and a query the user edits into a filter.
// The record list's string scale and the query by example serve; ScaleOf and QueryOf
// adapt any class with these operations.

#include <string>
#include <string_view>

#include "runtime/values/value_ref.h"

namespace qv::framework {

class ProgressScale {
 public:
  virtual ~ProgressScale() = default;
  // The values of the first and the last record (texts of at most 64 characters).
  virtual void setLimits(std::string_view low, std::string_view high) = 0;
  // Where the value falls between the limits, 0 to 100.
  virtual int percentOf(const ValueRef& value) = 0;
  virtual void tearDown() {}
};

class ReportQuery {
 public:
  virtual ~ReportQuery() = default;
  // Shows the query dialog; true when the user accepted it.
  virtual bool editQuery(int mode) = 0;
  virtual std::string buildFilterText() = 0;
};

template <class Scale>
class ScaleOf : public ProgressScale {
 public:
  explicit ScaleOf(Scale& scale) : scale_(scale) {}
  void setLimits(std::string_view low, std::string_view high) override { scale_.setLimits(low, high); }
  int percentOf(const ValueRef& value) override { return scale_.percentOf(value); }
  void tearDown() override { scale_.tearDown(); }

 private:
  Scale& scale_;
};

template <class Query>
class QueryOf : public ReportQuery {
 public:
  explicit QueryOf(Query& query) : query_(query) {}
  bool editQuery(int mode) override { return query_.editQuery(mode) != 0; }
  std::string buildFilterText() override { return query_.buildFilterText(); }

 private:
  Query& query_;
};

}  // namespace qv::framework
