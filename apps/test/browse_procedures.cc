// Browsetest and Browsepli.
#include "apps/test/procedures.h"
#include "apps/test/record_list.h"

namespace qv::testapp {

void Browsetest() { runRecordList(testProcedures()); }
void Browsepli() { runRecordList(pliProcedures()); }

}  // namespace qv::testapp
