#pragma once
// The list report of a table (PrintTEST:Keyname, PrintPLI:Keynazwy): every record in key
// order, one detail band each, under a progress window; the pages go through the preview
// and are printed from there (on the printer, or into a PDF file when the system has
// none). Runs on its own thread.

#include "apps/test/table_procedures.h"

namespace qv::testapp {

void runListReport(const TableProcedures& table);

}  // namespace qv::testapp
