#pragma once
// What the procedures of the two tables differ in. Each list, form and report is written
// once over one of these descriptions: TEST shows a name and a phone, PLI one name.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/data/file_handler.h"
#include "framework/data/relation_handler.h"
#include "query/view_declaration.h"
#include "runtime/values/value_ref.h"
#include "store/declarations.h"

namespace qv::testapp {

struct Column {
  const char* label;   // "TEST:NAME"
  uint32_t offset;     // in the record
  uint32_t size;
  int formEntry;       // the form's entry control
  int reportItem;      // the report's detail item
};

struct TableProcedures {
  store::FileDeclaration* file;
  store::KeyDeclaration* key;
  uint32_t recordSize;
  std::vector<Column> columns;
  framework::FileHandler** fileHandler;        // the global references
  framework::RelationHandler** relations;
  // The list.
  const char* browseName;
  const char* browseModule;
  // The form.
  const char* updateName;
  const char* updateModule;
  const char* insertCaption;
  const char* changeCaption;
  int okControl;
  int cancelControl;
  // The report.
  const char* printName;
  const char* printModule;
};

const TableProcedures& testProcedures();
const TableProcedures& pliProcedures();

// A value over a column of the calling thread's record buffer.
std::unique_ptr<ValueRef> columnValue(const TableProcedures& table, size_t column);

// The view of a list or a report: the table's fields, no filter, no join.
struct TableView {
  ViewLevelFile level;
  ViewDeclaration declaration;
  explicit TableView(const TableProcedures& table);
  TableView(const TableView&) = delete;
  TableView& operator=(const TableView&) = delete;
};

}  // namespace qv::testapp
