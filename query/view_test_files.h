#pragma once
// Three small data files for the view tests, on the Quorvane driver: TEST (names in a
// case-insensitive key with duplicates, as the dictionary has it), PLI (the same key) and CALLS
// (joined on its group key), each the driver's test table with NAME, PHONE, ID and GROUPNO bound
// under its own prefix, and views over them described level by level.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "query/bind_scope.h"
#include "query/view_declaration.h"
#include "query/view_engine.h"
#include "query/view_state.h"
#include "query/view_structure.h"
#include "runtime/values/value_factory.h"
#include "store/error_state.h"
#include "store/file_statements.h"
#include "store/quorvane/driver_test_table.h"
#include "store/scratch_dir_test_util.h"

namespace qv::view_testing {

using quorvane::driver_testing::DriverTable;

inline constexpr int kKeyName = 0;   // KEYNAME on NAME
inline constexpr int kKeyGroup = 1;  // KEYGROUP on GROUPNO, duplicates allowed

// One joined level: its file, the level it joins (0 the primary), and either a key of its file
// with the parent's field numbers or a condition.
struct JoinSpec {
  DriverTable* table = nullptr;
  int parent = 0;
  int key = -1;  // -1: a condition join
  std::vector<uint16_t> parentFields;
  std::string condition;
  bool inner = true;
};

// A view over `primary` with `joins` (levels numbered from 1 in the order given).
class TestView {
 public:
  TestView(DriverTable& primary, const std::vector<JoinSpec>& joins, const char* order = nullptr,
           const char* filter = nullptr) {
    specs_ = joins;
    std::vector<int> order_;  // depth-first: spec index + 1, 0 the primary
    structure_.top = level(0, order_);
    bytes_ = encodeViewStructure(structure_);
    for (int index : order_) {
      ViewLevelFile file;
      if (index == 0) {
        file.file = &primary.file;
      } else {
        const JoinSpec& spec = specs_[index - 1];
        file.file = &spec.table->file;
        if (spec.key >= 0) file.key = &spec.table->keys[spec.key];
      }
      files_.push_back(file);
      tables_.push_back(index == 0 ? &primary : specs_[index - 1].table);
    }
    view.primary = &primary.file;
    view.structure = bytes_.data();
    view.structureLength = bytes_.size();
    view.levels = files_.data();
    view.levelCount = static_cast<uint8_t>(files_.size());
    view.order = order;
    view.filter = filter;
  }
  ~TestView() { closeViewState(view); }
  TestView(const TestView&) = delete;
  TestView& operator=(const TestView&) = delete;

  // The tables in depth-first level order.
  const std::vector<DriverTable*>& tables() const { return tables_; }
  const ViewStructure& structure() const { return structure_; }

  ViewDeclaration view;

 private:
  ViewLevel level(int index, std::vector<int>& order) {
    order.push_back(index);
    ViewLevel out;
    if (index > 0) {
      const JoinSpec& spec = specs_[index - 1];
      out.conditionJoin = spec.key < 0;
      out.condition = spec.condition;
      out.parentFields = spec.parentFields;
      out.inner = spec.inner;
    }
    for (size_t j = 0; j < specs_.size(); ++j) {
      if (specs_[j].parent == index) out.joins.push_back(level(static_cast<int>(j) + 1, order));
    }
    return out;
  }

  std::vector<JoinSpec> specs_;
  ViewStructure structure_;
  std::vector<uint8_t> bytes_;
  std::vector<ViewLevelFile> files_;
  std::vector<DriverTable*> tables_;
};

class ThreeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    test_ = std::make_unique<DriverTable>(scratch_.file("test.dat"));
    pli_ = std::make_unique<DriverTable>(scratch_.file("pli.dat"));
    calls_ = std::make_unique<DriverTable>(scratch_.file("calls.dat"));
    test_->keys[kKeyName].flags = store::KeyDup | store::KeyNoCase;
    pli_->keys[kKeyName].flags = store::KeyDup | store::KeyNoCase;
    calls_->keys[kKeyName].flags = store::KeyDup;
    for (DriverTable* table : {test_.get(), pli_.get(), calls_.get()}) {
      ASSERT_EQ(store::createFile(table->file), 0);
      ASSERT_EQ(store::openFile(table->file), 0);
    }
    pushBindScope(false);
    bindTable(*test_, "T");
    bindTable(*pli_, "P");
    bindTable(*calls_, "C");
  }
  void TearDown() override {
    EXPECT_EQ(popBindScope(), 0);
    calls_.reset();
    pli_.reset();
    test_.reset();
  }
  void bindTable(DriverTable& table, const std::string& prefix) {
    bind(prefix + ":NAME", makeValueRef(table.buffer, TypeString, 20));
    bind(prefix + ":PHONE", makeValueRef(table.buffer + 20, TypeString, 12));
    bind(prefix + ":ID", makeValueRef(table.buffer + 32, TypeLong));
    bind(prefix + ":GROUPNO", makeValueRef(table.buffer + 36, TypeLong));
  }
  void bind(const std::string& name, std::unique_ptr<ValueRef> value) {
    ASSERT_TRUE(value);
    ASSERT_EQ(bindVariable(name, *value), 0);
    refs_.push_back(std::move(value));
  }

  int32_t run(const ViewDeclaration& view, store::DriverOperation op, int32_t integer = 0,
              const std::string& text = std::string()) {
    args_ = store::OperationArgs{};
    args_.integer = integer;
    args_.text = text;
    return performViewOperation(view, op, args_);
  }
  int32_t property(const ViewDeclaration& view, int32_t number, const std::string& value) {
    args_ = store::OperationArgs{};
    args_.property = number;
    args_.text = value;
    return performViewOperation(view, store::DriverOperation::SetProperty, args_);
  }

  store::testing::ScratchDir scratch_;
  std::unique_ptr<DriverTable> test_, pli_, calls_;
  std::vector<std::unique_ptr<ValueRef>> refs_;
  store::OperationArgs args_;
};

}  // namespace qv::view_testing
