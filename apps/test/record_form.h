#pragma once
// The record form of a table (Updatetest, Updatepli): called by the table's list on the
// list's thread with the request in pendingRequest; leaves the response in lastResponse
// and the record in the file's buffer. Its caption says what it does ("Dopisywanie
// rekordu w pliku test", "Aktualizacja rekordu w pliku test"); Ctrl+' in an entry brings
// back that field of the record saved last in this process. A delete request is
// confirmed and carried out without the form opening.

#include "apps/test/table_procedures.h"

namespace qv::testapp {

void runRecordForm(const TableProcedures& table);

}  // namespace qv::testapp
