// Views against SQLite as the reference: random records in three Quorvane files and the same
// rows in SQLite tables; random filters and orders go through a view and through the equivalent
// query, and the same rows must come back in the same order, read forwards and backwards.
//
// Texts use the byte collation (the default tables). The case-insensitive name keys keep the
// lower-case form, so an order the key gives is the order of lower(name) in SQL; outer joins
// clear the joined fields, so SQL reads them through COALESCE. The seed is fixed; set
// QV_VIEW_SEED to try another, and a failure prints the one in use.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "query/view_test_files.h"

namespace qv::view_testing {
namespace {

using store::DriverOperation;

// One structure of joins with its FROM clause.
struct Shape {
  const char* name;
  std::vector<JoinSpec> joins;
  const char* from;
  bool hasPli;
  bool hasCalls;
};

// One order: its text and the SQL ORDER BY (a key order also decides the tie-break direction).
struct OrderChoice {
  const char* text;
  const char* sql;
};

class ViewDifferentialTest : public ThreeFiles {
 protected:
  void SetUp() override {
    ThreeFiles::SetUp();
    const char* env = std::getenv("QV_VIEW_SEED");
    seed_ = env != nullptr ? static_cast<uint32_t>(std::strtoul(env, nullptr, 10)) : 20261215u;
    random_.seed(seed_);
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, grp INTEGER);"
         "CREATE TABLE p(id INTEGER PRIMARY KEY, name TEXT, grp INTEGER);"
         "CREATE TABLE c(id INTEGER PRIMARY KEY, name TEXT, grp INTEGER);");
    // One commit per file for the whole load.
    for (DriverTable* table : {test_.get(), pli_.get(), calls_.get()}) ASSERT_EQ(store::streamFile(table->file), 0);
    for (int i = 1; i <= 50; ++i) insert(*test_, "t", randomName(), i, pick(6));
    for (int i = 1; i <= 25; ++i) {
      // Half of them the name of a TEST record in another letter case, so joins find partners.
      std::string name = pick(2) == 0 ? names_[pick(static_cast<int>(names_.size()))] : randomName();
      for (char& ch : name) {
        if (pick(2) == 0) ch = static_cast<char>(std::isupper(static_cast<unsigned char>(ch)) ? std::tolower(ch) : std::toupper(ch));
      }
      insert(*pli_, "p", name, 100 + i, pick(6));
    }
    for (int i = 1; i <= 30; ++i) insert(*calls_, "c", randomName(), 200 + i, pick(7));
    for (DriverTable* table : {test_.get(), pli_.get(), calls_.get()}) ASSERT_EQ(store::flushFile(table->file), 0);
  }
  void TearDown() override {
    sqlite3_close(db_);
    ThreeFiles::TearDown();
  }

  int pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  std::string randomName() {
    static const char kLetters[] = "AaKkOoWwXx_";
    std::string name;
    const int length = 1 + pick(5);
    for (int i = 0; i < length; ++i) name += kLetters[pick(sizeof kLetters - 1)];
    return name;
  }
  void exec(const std::string& sql) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "") << sql;
  }
  void insert(DriverTable& table, const char* sqlTable, const std::string& name, int id, int group) {
    ASSERT_EQ(table.addRow(name, id, group), 0);
    exec(std::string("INSERT INTO ") + sqlTable + " VALUES(" + std::to_string(id) + ",'" + name + "'," +
         std::to_string(group) + ");");
    if (sqlTable[0] == 't') names_.push_back(name);
  }

  // A random filter over the fields the shape has, in both languages.
  void randomCondition(const Shape& shape, int depth, std::string& view, std::string& sql) {
    if (depth > 0 && pick(3) == 0) {
      std::string lv, ls, rv, rs;
      switch (pick(3)) {
        case 0:
          randomCondition(shape, depth - 1, lv, ls);
          view = "NOT (" + lv + ")";
          sql = "NOT (" + ls + ")";
          return;
        default: {
          const bool both = pick(2) == 0;
          randomCondition(shape, depth - 1, lv, ls);
          randomCondition(shape, depth - 1, rv, rs);
          view = "(" + lv + (both ? " AND " : " OR ") + rv + ")";
          sql = "(" + ls + (both ? " AND " : " OR ") + rs + ")";
          return;
        }
      }
    }
    static const char* kOps[] = {"=", "<>", "<", "<=", ">", ">="};
    const std::string op = kOps[pick(6)];
    const std::string sqlOp = op == "<>" ? "!=" : op;
    // Often the name of a record, so that equalities and bounds land on records.
    const std::string text = pick(2) == 0 ? names_[pick(static_cast<int>(names_.size()))] : randomName().substr(0, 1 + pick(3));
    const int kind = pick(shape.hasPli ? (shape.hasCalls ? 8 : 7) : (shape.hasCalls ? 7 : 6));
    const int which = (kind == 6 && !shape.hasPli) ? 7 : kind;
    std::string upperText = text;
    for (char& ch : upperText) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    switch (which) {
      case 0:
        view = "T:NAME " + op + " '" + text + "'";
        sql = "t.name " + sqlOp + " '" + text + "'";
        return;
      case 1:
        view = "UPPER(T:NAME) " + op + " '" + upperText + "'";
        sql = "upper(t.name) " + sqlOp + " '" + upperText + "'";
        return;
      case 2:
        view = "SUB(T:NAME,1," + std::to_string(text.size()) + ") = '" + text + "'";
        sql = "substr(t.name,1," + std::to_string(text.size()) + ") = '" + text + "'";
        return;
      case 3: {
        const std::string n = std::to_string(1 + pick(50));
        view = "T:ID " + op + " " + n;
        sql = "t.id " + sqlOp + " " + n;
        return;
      }
      case 4:
      case 5: {
        const std::string n = std::to_string(pick(6));
        view = "T:GROUPNO " + op + " " + n;
        sql = "t.grp " + sqlOp + " " + n;
        return;
      }
      case 6:
        view = "P:NAME " + op + " '" + text + "'";
        sql = "COALESCE(p.name,'') " + sqlOp + " '" + text + "'";
        return;
      default: {
        const std::string n = std::to_string(pick(3) == 0 ? 0 : 200 + pick(31));
        view = "C:ID " + op + " " + n;
        sql = "COALESCE(c.id,0) " + sqlOp + " " + n;
        return;
      }
    }
  }

  // The composite records as "T.id/P.id/C.id" in the query's order.
  std::vector<std::string> reference(const Shape& shape, const std::string& where, const std::string& orderBy) {
    const std::string sql = std::string("SELECT t.id, ") + (shape.hasPli ? "COALESCE(p.id,0)" : "0") + ", " +
                            (shape.hasCalls ? "COALESCE(c.id,0)" : "0") + " FROM " + shape.from +
                            (where.empty() ? "" : " WHERE " + where) + " ORDER BY " + orderBy;
    std::vector<std::string> rows;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      rows.push_back(std::to_string(sqlite3_column_int(statement, 0)) + "/" +
                     std::to_string(sqlite3_column_int(statement, 1)) + "/" +
                     std::to_string(sqlite3_column_int(statement, 2)));
    }
    sqlite3_finalize(statement);
    return rows;
  }
  std::string current(const Shape& shape) {
    return std::to_string(test_->id()) + "/" + std::to_string(shape.hasPli ? pli_->id() : 0) + "/" +
           std::to_string(shape.hasCalls ? calls_->id() : 0);
  }
  std::vector<std::string> readAll(const TestView& view, const Shape& shape, DriverOperation direction) {
    std::vector<std::string> rows;
    EXPECT_EQ(run(view.view, DriverOperation::SetView, 0), 0);
    int32_t result = 0;
    while ((result = run(view.view, direction)) == 0 && rows.size() < 10000) rows.push_back(current(shape));
    EXPECT_EQ(result, store::ErrRecordNotAvailable);
    return rows;
  }

  uint32_t seed_ = 0;
  std::mt19937 random_;
  sqlite3* db_ = nullptr;
  std::vector<std::string> names_;
};

TEST_F(ViewDifferentialTest, SameRowsInTheSameOrderAsTheReference) {
  const Shape shapes[] = {
      {"TEST alone", {}, "t", false, false},
      {"inner PLI", {{pli_.get(), 0, kKeyName, {1}, "", true}}, "t JOIN p ON upper(p.name) = upper(t.name)", true,
       false},
      {"outer PLI", {{pli_.get(), 0, kKeyName, {1}, "", false}}, "t LEFT JOIN p ON upper(p.name) = upper(t.name)",
       true, false},
      {"outer PLI, inner CALLS by group",
       {{pli_.get(), 0, kKeyName, {1}, "", false}, {calls_.get(), 0, kKeyGroup, {4}, "", true}},
       "t LEFT JOIN p ON upper(p.name) = upper(t.name) JOIN c ON c.grp = t.grp", true, true},
      {"outer CALLS by group", {{calls_.get(), 0, kKeyGroup, {4}, "", false}}, "t LEFT JOIN c ON c.grp = t.grp",
       false, true},
      {"CALLS by condition", {{calls_.get(), 0, -1, {}, "C:GROUPNO = T:GROUPNO AND C:ID > T:ID + 190", true}},
       "t JOIN c ON c.grp = t.grp AND c.id > t.id + 190", false, true},
      {"outer PLI, outer CALLS below it",
       {{pli_.get(), 0, kKeyName, {1}, "", false}, {calls_.get(), 1, -1, {}, "C:GROUPNO = P:GROUPNO", false}},
       "t LEFT JOIN p ON upper(p.name) = upper(t.name) LEFT JOIN c ON c.grp = p.grp", true, true},
  };
  const OrderChoice keyed[] = {
      {"UPPER(T:NAME)", "lower(t.name), t.id"},
      {"-UPPER(T:NAME)", "lower(t.name) DESC, t.id DESC"},
      {"LOWER(T:NAME)", "lower(t.name), t.id"},
      {"-T:NAME", "lower(t.name) DESC, t.id DESC"},
      {"T:GROUPNO", "t.grp, t.id"},
      {"-T:GROUPNO", "t.grp DESC, t.id DESC"},
      {"", "t.id"},  // record order: the primary file's sequence was set without a key
  };
  const OrderChoice sorted[] = {
      {"-T:ID", "t.id DESC"},
      {"T:NAME, -T:ID", "t.name, t.id DESC"},
      {"T:GROUPNO, -T:ID", "t.grp, t.id DESC"},
      {"-UPPER(P:NAME), T:ID", "upper(COALESCE(p.name,'')) DESC, t.id"},
      {"C:ID", "COALESCE(c.id,0)"},
      {"-T:GROUPNO, C:ID", "t.grp DESC, COALESCE(c.id,0)"},
  };
  for (int round = 0; round < 80; ++round) {
    const Shape& shape = shapes[pick(sizeof shapes / sizeof shapes[0])];
    std::string joinedIds = "t.id";
    if (shape.hasPli) joinedIds += ", COALESCE(p.id,0)";
    if (shape.hasCalls) joinedIds += ", COALESCE(c.id,0)";
    OrderChoice order;
    std::string orderBy;
    if (pick(3) == 0) {
      order = sorted[pick(sizeof sorted / sizeof sorted[0])];
      if ((std::string(order.text).find("P:") != std::string::npos && !shape.hasPli) ||
          (std::string(order.text).find("C:") != std::string::npos && !shape.hasCalls)) {
        order = sorted[0];
      }
      orderBy = std::string(order.sql) + ", " + joinedIds;
    } else {
      order = keyed[pick(sizeof keyed / sizeof keyed[0])];
      orderBy = std::string(order.sql) + ", " + joinedIds;
    }
    std::string filter, where;
    if (pick(5) != 0) randomCondition(shape, 2, filter, where);
    // Often a condition in the top-level AND chain, where key ranges come from.
    if (pick(2) == 0) {
      std::string view, sql;
      randomCondition(shape, 0, view, sql);
      filter = filter.empty() ? view : view + " AND " + filter;
      where = where.empty() ? sql : sql + " AND " + where;
    }
    SCOPED_TRACE("seed " + std::to_string(seed_) + ", round " + std::to_string(round) + ": " + shape.name +
                 ", order '" + order.text + "', filter '" + filter + "'");
    const std::vector<std::string> expected = reference(shape, where, orderBy);

    TestView view(*test_, shape.joins, order.text, filter.c_str());
    ASSERT_EQ(store::setFile(test_->file), 0);  // no current key: the view without an order reads in record order
    ASSERT_EQ(run(view.view, DriverOperation::Open), 0);
    EXPECT_EQ(readAll(view, shape, DriverOperation::Next), expected);
    const std::vector<std::string> backwards = readAll(view, shape, DriverOperation::Previous);
    EXPECT_EQ(std::vector<std::string>(backwards.rbegin(), backwards.rend()), expected);
    ASSERT_EQ(run(view.view, DriverOperation::RecordsFile), 0);
    EXPECT_EQ(args_.answer, static_cast<int64_t>(expected.size()));
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace qv::view_testing
