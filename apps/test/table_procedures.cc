/*
 * Supplies the constant descriptions of the two tables and turns them into what shared list, form
 * and report code works on. A caller picks a description, then passes it to columnValue for a
 * field's value or to TableView for the view to open. The descriptions hold no record data; that
 * stays in the per-thread record buffers.
 */
#include "apps/test/table_procedures.h"

#include "apps/dictionary/dictionary.h"
#include "apps/test/app_globals.h"
#include "apps/test/resources.h"
#include "runtime/values/type_codes.h"
#include "runtime/values/value_factory.h"
#include "store/thread_files.h"

namespace qv::testapp {
namespace {

// Every field of the primary file.
const uint8_t kAllFields[] = {0xFF, 0xFF, 0x00};

}  // namespace

// Built on the first call and shared afterwards. Handlers are stored as addresses of the global
// pointers, so one assigned later is still found.
const TableProcedures& testProcedures() {
  static const TableProcedures table = {
      .file = &dictionary::TEST,
      .key = &dictionary::TEST_KEYNAME,
      .recordSize = dictionary::kTestRecordLength,
      .columns = {{"TEST:NAME", 0, dictionary::kTestNameSize, 4, 8},
                  {"TEST:PHONE", dictionary::kTestNameSize, dictionary::kTestPhoneSize, 6, 9}},
      .fileHandler = &testFile,
      .relations = &testRelationsRef,
      .browseName = "Browsetest",
      .browseModule = kBrowseTestModule,
      .updateName = "Updatetest",
      .updateModule = kUpdateTestModule,
      .insertCaption = "Dopisywanie rekordu w pliku test",
      .changeCaption = "Aktualizacja rekordu w pliku test",
      .okControl = 7,
      .cancelControl = 8,
      .printName = "PrintTEST:Keyname",
      .printModule = kPrintTestModule,
  };
  return table;
}

// OK and Cancel are 5 and 6 here but 7 and 8 for TEST, so form code must read them from the table.
const TableProcedures& pliProcedures() {
  static const TableProcedures table = {
      .file = &dictionary::PLI,
      .key = &dictionary::PLI_KEYNAZWY,
      .recordSize = dictionary::kPliRecordLength,
      .columns = {{"PLI:NAZWY", 0, dictionary::kPliNazwySize, 4, 8}},
      .fileHandler = &pliFile,
      .relations = &pliRelationsRef,
      .browseName = "Browsepli",
      .browseModule = kBrowsePliModule,
      .updateName = "Updatepli",
      .updateModule = kUpdatePliModule,
      .insertCaption = "Dopisywanie rekordu w pliku pli",
      .changeCaption = "Aktualizacja rekordu w pliku pli",
      .okControl = 5,
      .cancelControl = 6,
      .printName = "PrintPLI:Keynazwy",
      .printModule = kPrintPliModule,
  };
  return table;
}

std::unique_ptr<ValueRef> columnValue(const TableProcedures& table, size_t column) {
  // at() throws std::out_of_range for a bad index: column 1 exists for TEST but not for PLI.
  const Column& c = table.columns.at(column);
  return makeValueRef(store::threadRecordBuffer(*table.file) + c.offset, TypeString, c.size);
}

// The declaration points at this object's own level, so a copy would still refer to the
// original's; the view must outlive any use of its declaration.
TableView::TableView(const TableProcedures& table) {
  level.file = table.file;
  declaration.primary = table.file;
  declaration.structure = kAllFields;
  declaration.structureLength = sizeof kAllFields;
  declaration.levels = &level;
  declaration.levelCount = 1;
}

}  // namespace qv::testapp
