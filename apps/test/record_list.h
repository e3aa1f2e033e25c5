#pragma once
// The record list of a table (Browsetest, Browsepli): the records in key order, a page at
// a time, with insert, change and delete through the table's form, a typed letter that
// jumps, the scroll thumb on a computed string scale, the query by example (Ctrl+F) and a
// window that follows the user's resizing. Runs on its own thread; the form runs on it
// too.

#include "apps/test/table_procedures.h"

namespace qv::testapp {

void runRecordList(const TableProcedures& table);

}  // namespace qv::testapp
