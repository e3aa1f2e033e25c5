#pragma once
// The nodes that read a joined level for the current record of its parent level.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "query/expression_tree.h"
#include "query/view_file_scan.h"
#include "query/view_plan_node.h"
#include "runtime/values/value_ref.h"

namespace qv {

// Reads the joined file through its key from the parent's join field values, while the key's
// leading components still equal them (compared in upper case when the key is
// case-insensitive).
class KeyJoin : public PlanNode {
 public:
  // `scan` reads the joined file through `key`; `parentFields` are the parent file's field
  // numbers, one per leading key component.
  KeyJoin(std::unique_ptr<FileScan> scan, store::FileDeclaration& parent, const std::vector<uint16_t>& parentFields);
  // False when a field named by the join does not exist.
  bool valid() const { return valid_; }

  [[nodiscard]] int32_t set(ReadDirection direction) override;
  [[nodiscard]] int32_t next() override { return readMatching(ReadDirection::Next); }
  [[nodiscard]] int32_t previous() override { return readMatching(ReadDirection::Previous); }
  [[nodiscard]] int32_t position(std::string& out) override { return scan_->position(out); }
  [[nodiscard]] int32_t reset(std::string_view position) override { return scan_->reset(position); }
  [[nodiscard]] int32_t reget(std::string_view position) override { return scan_->reget(position); }
  void clearProjected() override { scan_->clearProjected(); }

 private:
  int32_t readMatching(ReadDirection direction);
  bool matches() const;

  std::unique_ptr<FileScan> scan_;
  store::KeyDeclaration& key_;
  bool noCase_;
  bool valid_ = true;
  std::vector<std::unique_ptr<ValueRef>> parentValues_;
  std::vector<std::unique_ptr<ValueRef>> joinedValues_;
};

// Scans the joined file in record order and keeps the records for which the join condition
// is true.
class ConditionJoin : public PlanNode {
 public:
  ConditionJoin(std::unique_ptr<FileScan> scan, ExpressionTreePtr condition);

  [[nodiscard]] int32_t set(ReadDirection direction) override { return scan_->set(direction); }
  [[nodiscard]] int32_t next() override { return readMatching(ReadDirection::Next); }
  [[nodiscard]] int32_t previous() override { return readMatching(ReadDirection::Previous); }
  [[nodiscard]] int32_t position(std::string& out) override { return scan_->position(out); }
  [[nodiscard]] int32_t reset(std::string_view position) override { return scan_->reset(position); }
  [[nodiscard]] int32_t reget(std::string_view position) override { return scan_->reget(position); }
  void clearProjected() override { scan_->clearProjected(); }

 private:
  int32_t readMatching(ReadDirection direction);

  std::unique_ptr<FileScan> scan_;
  ExpressionTreePtr condition_;
};

// Wraps a join that is not inner: when the join yields no record for the parent, it yields the
// parent once with the joined level's projected fields cleared.
class OuterJoin : public PlanNode {
 public:
  explicit OuterJoin(std::unique_ptr<PlanNode> join) : join_(std::move(join)) {}

  [[nodiscard]] int32_t set(ReadDirection direction) override;
  [[nodiscard]] int32_t next() override { return readOrClear(ReadDirection::Next); }
  [[nodiscard]] int32_t previous() override { return readOrClear(ReadDirection::Previous); }
  [[nodiscard]] int32_t position(std::string& out) override;
  [[nodiscard]] int32_t reset(std::string_view position) override;
  [[nodiscard]] int32_t reget(std::string_view position) override;
  void clearProjected() override { join_->clearProjected(); }
  bool isNull() const override { return state_ == State::Cleared; }

 private:
  enum class State { Fresh, Matched, Cleared };
  int32_t readOrClear(ReadDirection direction);

  std::unique_ptr<PlanNode> join_;
  State state_ = State::Fresh;
};

}  // namespace qv
