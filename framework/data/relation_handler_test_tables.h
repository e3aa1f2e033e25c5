#pragma once
// Three small Quorvane files for the relation tests, A, B and C, each a record of three
// LONG fields ID, P1 and P2 with a unique primary key K1 on ID and duplicate keys K2 on P1
// and K3 on P2.

#include <cstring>
#include <string>
#include <vector>

#include "store/declarations.h"
#include "store/declared_table_test_util.h"
#include "store/declared_text.h"
#include "store/file_layer.h"
#include "store/file_statements.h"
#include "store/quorvane/driver_quorvane.h"
#include "store/thread_files.h"

namespace qv::framework::relation_testing {

struct Row {
  int32_t id;
  int32_t p1;
  int32_t p2;
};

struct Table : store::testing::DeclaredTable {
  static constexpr const char* kLabels[3][4] = {{"A:RECORD", "A:ID", "A:P1", "A:P2"},
                                                {"B:RECORD", "B:ID", "B:P1", "B:P2"},
                                                {"C:RECORD", "C:ID", "C:P1", "C:P2"}};
  static constexpr const char* kKeys[3][3] = {
      {"A:K1", "A:K2", "A:K3"}, {"B:K1", "B:K2", "B:K3"}, {"C:K1", "C:K2", "C:K3"}};
  static constexpr const char* kNames[3] = {"A", "B", "C"};

  Table(int which, const std::string& at) : DeclaredTable(at, layout(which)) {}

  static store::testing::TableLayout layout(int which) {
    store::testing::TableLayout l{.label = kNames[which]};
    l.fields.push_back({.label = kLabels[which][0], .typeCode = TypeGroup, .size = 12, .level = 0,
                        .groupFieldCount = 3});
    for (uint32_t i = 1; i <= 3; ++i) {
      l.fields.push_back({.label = kLabels[which][i], .typeCode = TypeLong, .offset = 4 * (i - 1), .size = 4,
                          .level = 1});
    }
    for (int k = 0; k < 3; ++k) {
      l.keys.push_back({kKeys[which][k], k == 0 ? uint32_t{store::KeyPrimary} : uint32_t{store::KeyDup}, {k + 1}});
    }
    quorvane::registerQuorvaneDriver();
    return l;
  }

  // The calling thread's record.
  uint8_t* record() { return store::threadRecordBuffer(file); }
  int32_t get(int field) {
    // Fields count from 1 and are not range-checked; field 2 is bytes 4 to 7. The copy through
    // memcpy avoids reading an int32_t through a byte pointer.
    int32_t v;
    std::memcpy(&v, record() + 4 * (field - 1), 4);
    return v;
  }
  void set(int field, int32_t v) { std::memcpy(record() + 4 * (field - 1), &v, 4); }
  void setRow(const Row& r) {
    set(1, r.id);
    set(2, r.p1);
    set(3, r.p2);
  }

  // Creates the file with these rows (the file is left closed).
  bool create(const std::vector<Row>& rows) {
    if (store::createFile(file) != 0 || store::openFile(file) != 0) return false;
    for (const Row& r : rows) {
      setRow(r);
      if (store::addRecord(file) != 0) return false;
    }
    return store::closeFile(file) == 0;
  }

  // Every record in ID order as "id:p1:p2 ...", or the error that stopped the reading.
  std::string dump() {
    if (store::openFile(file) != 0) return "open failed";
    std::string out;
    EXPECT_EQ(store::setKey(keys[0]), 0);
    for (;;) {
      int32_t error = store::nextRecord(file);
      if (error != 0) {
        if (error != 33) out += "error " + std::to_string(error);
        break;
      }
      if (!out.empty()) out += ' ';
      out += std::to_string(get(1)) + ":" + std::to_string(get(2)) + ":" + std::to_string(get(3));
    }
    store::leaveInErrorState(store::closeFile(file));
    return out;
  }
};

}  // namespace qv::framework::relation_testing
