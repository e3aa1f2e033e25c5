// Updatetest and Updatepli.
#include "apps/test/procedures.h"
#include "apps/test/record_form.h"

namespace qv::testapp {

void Updatetest() { runRecordForm(testProcedures()); }
void Updatepli() { runRecordForm(pliProcedures()); }

}  // namespace qv::testapp
