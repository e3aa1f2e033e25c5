// A view reads its primary file in batches of records under one hold of the file. Against
// SQLite as the reference, with a file large enough that one read of the view crosses batches:
// NEXT and PREVIOUS in any mix with positions taken and gone back to, filters that turn down
// hundreds of records in a row or that fail to evaluate on some records, and another writer
// changing the file between two reads.
// Both with a memo in the file (each record read as a NEXT reads it) and without one (records
// taken straight from their searches).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "query/bind_scope.h"
#include "query/expression_error.h"
#include "query/view_test_files.h"
#include "store/declared_table_test_util.h"
#include "store/state_word.h"

namespace qv::view_testing {
namespace {

using store::DriverOperation;

constexpr int kRows = 700;  // more than two batches

store::testing::TableLayout layoutWithMemo(bool memo) {
  store::testing::TableLayout layout = DriverTable::layout(store::AttributeCreate, false);
  layout.keys[kKeyName].flags = store::KeyDup | store::KeyNoCase;
  if (!memo) layout.memos.clear();
  return layout;
}

// The record buffer of a table of the test layout.
void setRow(uint8_t* buffer, const std::string& name, int32_t id, int32_t group) {
  std::memset(buffer, ' ', 32);
  std::memcpy(buffer, name.data(), std::min<size_t>(name.size(), 20));
  std::memcpy(buffer + 32, &id, 4);
  std::memcpy(buffer + 36, &group, 4);
}
int32_t idOf(const uint8_t* buffer) {
  int32_t id;
  std::memcpy(&id, buffer + 32, 4);
  return id;
}

class ViewBatchReadTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    table_ = std::make_unique<store::testing::DeclaredTable>(scratch_.file("test.dat"), layoutWithMemo(GetParam()));
    ASSERT_EQ(table_->declared, 0);
    ASSERT_EQ(store::createFile(table_->file), 0);
    ASSERT_EQ(store::openFile(table_->file), 0);
    pushBindScope(false);
    bind("T:NAME", makeValueRef(table_->buffer, TypeString, 20));
    bind("T:ID", makeValueRef(table_->buffer + 32, TypeLong));
    bind("T:GROUPNO", makeValueRef(table_->buffer + 36, TypeLong));
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, grp INTEGER);");
    ASSERT_EQ(store::streamFile(table_->file), 0);
    for (int id = 1; id <= kRows; ++id) add(*table_, randomName(), id, pick(6));
    ASSERT_EQ(store::flushFile(table_->file), 0);
  }
  void TearDown() override {
    sqlite3_close(db_);
    EXPECT_EQ(popBindScope(), 0);
    table_.reset();
  }

  int pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  std::string randomName() {
    static const char kLetters[] = "AaKkOoWw";
    std::string name;
    const int length = 1 + pick(4);
    for (int i = 0; i < length; ++i) name += kLetters[pick(sizeof kLetters - 1)];
    return name;
  }
  void bind(const std::string& name, std::unique_ptr<ValueRef> value) {
    ASSERT_TRUE(value);
    ASSERT_EQ(bindVariable(name, *value), 0);
    refs_.push_back(std::move(value));
  }
  void exec(const std::string& sql) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "") << sql;
  }
  void add(store::testing::DeclaredTable& table, const std::string& name, int32_t id, int32_t group) {
    setRow(table.buffer, name, id, group);
    ASSERT_EQ(store::addRecord(table.file), 0);
    ASSERT_EQ(store::pointerOf(table.file, pointers_[id]), 0);
    exec("INSERT INTO t VALUES(" + std::to_string(id) + ",'" + name + "'," + std::to_string(group) + ");");
  }
  std::vector<int32_t> reference(const std::string& where, const std::string& orderBy) {
    std::vector<int32_t> ids;
    const std::string sql = "SELECT id FROM t WHERE " + where + " ORDER BY " + orderBy;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) ids.push_back(sqlite3_column_int(statement, 0));
    sqlite3_finalize(statement);
    return ids;
  }
  int32_t run(const ViewDeclaration& view, DriverOperation op) {
    store::OperationArgs args;
    return performViewOperation(view, op, args);
  }
  // A view over the table alone, all its fields in the structure.
  struct OneFileView {
    OneFileView(store::FileDeclaration& file, const char* order, const char* filter)
        : bytes(encodeViewStructure(ViewStructure{})) {
      level.file = &file;
      view.primary = &file;
      view.structure = bytes.data();
      view.structureLength = bytes.size();
      view.levels = &level;
      view.levelCount = 1;
      view.order = order;
      view.filter = filter;
    }
    ~OneFileView() { closeViewState(view); }
    std::vector<uint8_t> bytes;
    ViewLevelFile level;
    ViewDeclaration view;
  };
  std::unique_ptr<OneFileView> viewOf(const char* order, const char* filter) {
    return std::make_unique<OneFileView>(table_->file, order, filter);
  }

  store::testing::ScratchDir scratch_;
  std::unique_ptr<store::testing::DeclaredTable> table_;
  std::map<int32_t, uint32_t> pointers_;  // record pointers by id
  std::vector<std::unique_ptr<ValueRef>> refs_;
  sqlite3* db_ = nullptr;
  std::mt19937 random_{20261231u};
};

struct FilterCase {
  const char* filter;
  const char* where;
};

// Filters that pass few records far apart (reads crossing batches), many, none, and one whose
// slice is out of range on the records of group 0 (an empty text there, and the error left).
const FilterCase kFilters[] = {
    {"T:ID = 3 OR T:ID = 650", "id = 3 OR id = 650"},
    {"T:ID % 97 = 5", "id % 97 = 5"},
    {"T:GROUPNO = 2", "grp = 2"},
    {"T:ID > 10000", "id > 10000"},
    {"T:NAME[1 : T:GROUPNO] = '' OR T:ID % 50 = 0", "grp = 0 OR id % 50 = 0"},
    {"SUB(T:NAME,1,1) = 'K' AND T:ID % 3 = 1", "substr(name,1,1) = 'K' AND id % 3 = 1"},
};

struct OrderCase {
  const char* order;
  const char* orderBy;
};

// Record order, and key order forwards and backwards.
const OrderCase kOrders[] = {{"", "id"}, {"UPPER(T:NAME)", "lower(name), id"}, {"-UPPER(T:NAME)", "lower(name) DESC, id DESC"}};

TEST_P(ViewBatchReadTest, NextAndPreviousInAnyMixGiveTheReferenceRows) {
  for (const OrderCase& order : kOrders) {
    for (const FilterCase& filter : kFilters) {
      SCOPED_TRACE(std::string("order '") + order.order + "', filter '" + filter.filter + "'");
      const std::vector<int32_t> expected = reference(filter.where, order.orderBy);
      const bool slices = std::strchr(filter.filter, '[') != nullptr;
      ASSERT_EQ(store::setFile(table_->file), 0);
      std::unique_ptr<OneFileView> view = viewOf(order.order, filter.filter);
      ASSERT_EQ(run(view->view, DriverOperation::Open), 0);
      ASSERT_EQ(run(view->view, DriverOperation::SetView), 0);
      // The reference's cursor: -1 before the first row, size() after the last; before the
      // first read either direction starts from its own end.
      constexpr long kUnstarted = -2;
      long at = kUnstarted;
      const long size = static_cast<long>(expected.size());
      std::string kept;  // a position taken on the way, and the reference's row for it
      long keptAt = -1;
      for (int step = 0; step < 60; ++step) {
        if (!kept.empty() && pick(6) == 0) {
          // Back to the record of the position taken: reading goes on from it either way.
          store::OperationArgs reset;
          reset.text = kept;
          ASSERT_EQ(performViewOperation(view->view, DriverOperation::ResetFile, reset), 0) << "step " << step;
          at = keptAt;
        }
        // Mostly forward, so that the walk reaches the far end too.
        const bool forward = pick(4) != 0;
        const int32_t result = run(view->view, forward ? DriverOperation::Next : DriverOperation::Previous);
        if (at == kUnstarted) {
          at = forward ? 0 : size - 1;
        } else {
          at = forward ? std::min(at + 1, size) : std::max(at - 1, -1L);
        }
        if (at < 0 || at >= size) {
          ASSERT_EQ(result, store::ErrRecordNotAvailable) << "step " << step;
          continue;
        }
        ASSERT_EQ(result, 0) << "step " << step;
        ASSERT_EQ(idOf(table_->buffer), expected[at]) << "step " << step;
        if (pick(5) == 0) {
          store::OperationArgs position;
          ASSERT_EQ(performViewOperation(view->view, DriverOperation::PositionFile, position), 0) << "step " << step;
          kept = position.resultText;
          keptAt = at;
        }
        if (slices) {
          // The filter's last evaluation was on the record delivered.
          int32_t group;
          std::memcpy(&group, table_->buffer + 36, 4);
          EXPECT_EQ(lastExpressionError().code, group == 0 ? kErrorIndexOutOfRange : 0) << "step " << step;
        }
      }
      ASSERT_EQ(run(view->view, DriverOperation::Close), 0);
    }
  }
}

TEST_P(ViewBatchReadTest, AnotherWritersChangesBetweenReadsAreSeen) {
  store::testing::DeclaredTable writer(table_->path, layoutWithMemo(GetParam()));
  ASSERT_EQ(writer.declared, 0);
  ASSERT_EQ(store::openFile(writer.file), 0);
  const FilterCase filter{"T:GROUPNO = 2 OR T:ID % 200 = 1", "grp = 2 OR id % 200 = 1"};
  int32_t nextId = 1000;
  for (const OrderCase& order : {kOrders[0], kOrders[1]}) {
    SCOPED_TRACE(std::string("order '") + order.order + "'");
    ASSERT_EQ(store::setFile(table_->file), 0);
    std::unique_ptr<OneFileView> view = viewOf(order.order, filter.filter);
    ASSERT_EQ(run(view->view, DriverOperation::Open), 0);
    ASSERT_EQ(run(view->view, DriverOperation::SetView), 0);
    std::vector<int32_t> seen;
    for (int round = 0; round < 4; ++round) {
      for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(run(view->view, DriverOperation::Next), 0);
        seen.push_back(idOf(table_->buffer));
      }
      // Ahead of the view: a record that passes goes, one that fails now passes, one that
      // passes now fails, and a new one that passes comes at the end of the file.
      const std::string after = order.order[0] == '\0'
                                    ? "id > " + std::to_string(seen.back())
                                    : "(lower(name), id) > (SELECT lower(name), id FROM t WHERE id = " +
                                          std::to_string(seen.back()) + ")";
      const std::vector<int32_t> passing = reference("(" + std::string(filter.where) + ") AND " + after, "id");
      const std::vector<int32_t> failing = reference("NOT (" + std::string(filter.where) + ") AND " + after, "id");
      ASSERT_GE(passing.size(), 3u);
      ASSERT_GE(failing.size(), 1u);
      const auto change = [&](int32_t id, int32_t group) {
        ASSERT_EQ(store::getByPointer(writer.file, pointers_[id]), 0);
        ASSERT_EQ(idOf(writer.buffer), id);
        std::memcpy(writer.buffer + 36, &group, 4);
        ASSERT_EQ(store::putRecord(writer.file), 0);
        exec("UPDATE t SET grp = " + std::to_string(group) + " WHERE id = " + std::to_string(id) + ";");
      };
      ASSERT_EQ(store::getByPointer(writer.file, pointers_[passing[pick(static_cast<int>(passing.size()))]]), 0);
      const int32_t gone = idOf(writer.buffer);
      ASSERT_EQ(store::deleteRecord(writer.file), 0);
      exec("DELETE FROM t WHERE id = " + std::to_string(gone) + ";");
      change(failing[pick(static_cast<int>(failing.size()))], 2);
      const std::vector<int32_t> stillPassing = reference("(" + std::string(filter.where) + ") AND " + after + " AND grp = 2 AND id % 200 <> 1", "id");
      if (!stillPassing.empty()) change(stillPassing[pick(static_cast<int>(stillPassing.size()))], 3);
      add(writer, "Kow", nextId++, 2);
      // The rest of the read is the reference's rest after the last record delivered.
      const std::vector<int32_t> rest = reference("(" + std::string(filter.where) + ") AND " + after,
                                                  order.order[0] == '\0' ? "id" : order.orderBy);
      for (size_t i = 0; i < std::min<size_t>(rest.size(), round == 3 ? rest.size() : 5); ++i) {
        ASSERT_EQ(run(view->view, DriverOperation::Next), 0) << "round " << round << ", row " << i;
        ASSERT_EQ(idOf(table_->buffer), rest[i]) << "round " << round << ", row " << i;
        seen.push_back(rest[i]);
      }
      if (round == 3) {
        EXPECT_EQ(run(view->view, DriverOperation::Next), store::ErrRecordNotAvailable);
      }
    }
    ASSERT_EQ(run(view->view, DriverOperation::Close), 0);
  }
}

TEST_P(ViewBatchReadTest, AWatchGoesToTheRecordDelivered) {
  // A filter that turns down the records before the one delivered: the watch asked of the view
  // must be on that one, or a later PUT overwrites another station's change without a word.
  store::testing::DeclaredTable other(table_->path, layoutWithMemo(GetParam()));
  ASSERT_EQ(store::openFile(other.file), 0);
  for (const OrderCase& order : kOrders) {
    SCOPED_TRACE(std::string("order '") + order.order + "'");
    ASSERT_EQ(store::setFile(table_->file), 0);
    std::unique_ptr<OneFileView> view = viewOf(order.order, "T:ID % 300 = 150");
    ASSERT_EQ(run(view->view, DriverOperation::Open), 0);
    ASSERT_EQ(run(view->view, DriverOperation::SetView), 0);
    for (int read = 0; read < 2; ++read) {
      ASSERT_EQ(run(view->view, DriverOperation::Watch), 0);
      ASSERT_EQ(run(view->view, DriverOperation::Next), 0);
      EXPECT_EQ(idOf(table_->buffer) % 300, 150);
      const store::DriverState* primary = store::driverStateOf(table_->file);
      ASSERT_NE(primary, nullptr);
      EXPECT_NE(primary->stateWord & store::StateWatched, 0u) << "read " << read;
    }
    // Another station changes the record delivered last: the view's PUT of it is refused.
    const int32_t delivered = idOf(table_->buffer);
    ASSERT_EQ(store::getByPointer(other.file, pointers_[delivered]), 0);
    const std::string phone = "changed " + std::to_string(&order - kOrders) + "   ";
    std::memcpy(other.buffer + 20, phone.data(), 12);
    ASSERT_EQ(store::putRecord(other.file), 0);
    EXPECT_EQ(run(view->view, DriverOperation::Put), store::ErrRecordChanged);
    ASSERT_EQ(run(view->view, DriverOperation::Close), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutMemo, ViewBatchReadTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Memo" : "NoMemo"; });

}  // namespace
}  // namespace qv::view_testing
