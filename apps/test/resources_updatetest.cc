// test$TEST006: the record form of Updatetest. The caption is replaced at run time by the
// action message ("Dopisywanie rekordu w pliku test", "Aktualizacja rekordu w pliku test").
#include "apps/test/resources.h"

namespace qv::testapp {

const std::string_view kUpdateTestModuleText = R"(
window "P1$QUICKWINDOW" {
  caption "Aktualizuj rekord z test"
  size 193 70
  font "MS Sans Serif" 8
  help "Updatetest"
  mdi resizable
  sheet 1 at 4 4 185 44 {
    tab 2 text "Dane"
  }
  prompt 3 at 8 20 text "&name:"
  entry 4 at 61 20 124 10 picture "@s30" use "TEST:NAME"
  prompt 5 at 8 34 text "&phone:"
  entry 6 at 61 34 124 10 picture "@s30" use "TEST:PHONE"
  button 7 at 46 52 45 14 text "Zapisz" default
  button 8 at 95 52 45 14 text "Anuluj"
  button 9 at 144 52 45 14 text "Pomoc" std help
}
)";

}  // namespace qv::testapp
