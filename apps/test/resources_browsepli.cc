// test$TEST004: the record list of Browsepli.
#include "apps/test/resources.h"

namespace qv::testapp {

// Controls 1 to 4 and 7 are the numbers record_list.cc holds as constants, so renumbering one here
// means changing it there too. The tab belongs to the sheet that encloses it.
const std::string_view kBrowsePliModuleText = R"(
window "P1$QUICKWINDOW" {
  caption "Przeglądaj plik pli"
  size 159 188
  font "MS Sans Serif" 8
  help "Browsepli"
  mdi resizable
  list 1 at 8 20 143 124 format "80L(2)|M~nazwy~L(2)@S128@" msg "Przeglądanie rekordów" vscroll
  button 2 at 8 148 45 14 text "&Dopisz"
  button 3 at 57 148 45 14 text "&Popraw"
  button 4 at 106 148 45 14 text "&Usuń"
  sheet 5 at 4 4 151 162 {
    tab 6 text "PLI:Keynazwy"
  }
  button 7 at 61 170 45 14 text "&Zamknij"
  button 8 at 110 170 45 14 text "Pomoc" std help
}
)";

}  // namespace qv::testapp
