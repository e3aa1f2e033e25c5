// PrintTEST:Keyname and PrintPLI:Keynazwy.
#include "apps/test/list_report.h"
#include "apps/test/procedures.h"

namespace qv::testapp {

// The report runs on the calling thread, so each procedure returns only after it ends.
void PrintTEST_Keyname() { runListReport(testProcedures()); }
void PrintPLI_Keynazwy() { runListReport(pliProcedures()); }

}  // namespace qv::testapp
