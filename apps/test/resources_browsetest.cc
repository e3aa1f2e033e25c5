// test$TEST002: the record list of Browsetest.
#include "apps/test/resources.h"

namespace qv::testapp {

// The format holds two columns, name then phone, in one list. The sheet ends at 4 + 160 = 164,
// which leaves 4 units of the window's 168 as the right margin.
const std::string_view kBrowseTestModuleText = R"(
window "P1$QUICKWINDOW" {
  caption "Przeglądaj plik test"
  size 168 188
  font "MS Sans Serif" 8
  help "Browsetest"
  mdi resizable
  list 1 at 8 20 152 124 format "80L(2)|M~name~L(2)@s30@80L(2)|M~phone~L(2)@s30@" msg "Przeglądanie rekordów" vscroll
  button 2 at 17 148 45 14 text "&Dopisz"
  button 3 at 66 148 45 14 text "&Popraw"
  button 4 at 115 148 45 14 text "&Usuń"
  sheet 5 at 4 4 160 162 {
    tab 6 text "TEST:Keyname"
  }
  button 7 at 70 170 45 14 text "&Zamknij"
  button 8 at 119 170 45 14 text "Pomoc" std help
}
)";

}  // namespace qv::testapp
