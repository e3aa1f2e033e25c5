#pragma once
// The procedures Main starts from its menu and the forms the lists call. Each is named as
// the error reporter shows it ("%Procedure").

namespace qv::testapp {

void Browsetest();
void Browsepli();
void Updatetest();
void Updatepli();
void PrintTEST_Keyname();  // "PrintTEST:Keyname"
void PrintPLI_Keynazwy();  // "PrintPLI:Keynazwy"

}  // namespace qv::testapp
