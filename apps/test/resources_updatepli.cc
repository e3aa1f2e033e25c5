// test$TEST007: the record form of Updatepli.
#include "apps/test/resources.h"

namespace qv::testapp {

// The entry is bound to PLI:NAZWY, which resources_test.cc expects at index 3. The sheet ends at 4
// + 350 = 354 of the window's 358 units.
const std::string_view kUpdatePliModuleText = R"(
window "P1$QUICKWINDOW" {
  caption "Aktualizuj rekord z pli"
  size 358 56
  font "MS Sans Serif" 8
  help "Updatepli"
  mdi resizable
  sheet 1 at 4 4 350 30 {
    tab 2 text "Dane"
  }
  prompt 3 at 8 20 text "&nazwy:"
  entry 4 at 61 20 289 10 picture "@S128" use "PLI:NAZWY"
  button 5 at 211 38 45 14 text "Zapisz" default
  button 6 at 260 38 45 14 text "Anuluj"
  button 7 at 309 38 45 14 text "Pomoc" std help
}
)";

}  // namespace qv::testapp
