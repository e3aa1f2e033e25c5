// test$TEST003: the progress window and the list report of PrintTEST:Keyname.
#include "apps/test/resources.h"

namespace qv::testapp {

// The bands meet exactly: the header ends at 1000 + 540 = 1540, where the area starts, and the
// area ends at 1540 + 7460 = 9000, where the footer starts. Rows of 280 fit 26 times into 7460.
// The line at 3000 parts the two header titles.
const std::string_view kPrintTestModuleText = R"(
window "P1$PROGRESSWINDOW" {
  caption "Przetwarzanie"
  size 142 59
  font "MS Sans Serif" 8
  timer 1
  progress 1 at 15 15 111 12 range 0 100 use "Progress:Thermometer"
  string 2 at 0 3 141 10
  string 3 at 0 30 141 10
  button 4 at 45 42 50 15 text "Anuluj"
}
report "P1$REPORT" {
  font "Arial CE" 10
  area 1000 1540 6000 7460
  header 2 at 1000 1000 6000 540 {
    string 3 at 0 20 6000 220 text "Wydruk z pliku test wg klucza TEST:Keyname" center bold
    box 4 at 0 260 6000 280
    string 5 at 50 310 2900 170 text "name"
    string 6 at 3050 310 2900 170 text "phone"
    line 7 at 3000 260 0 280
  }
  detail 1 size 6000 280 {
    string 8 at 50 50 2900 170 use "TEST:NAME" picture "@s30"
    string 9 at 3050 50 2900 170 use "TEST:PHONE" picture "@s30"
    line 10 at 50 280 5900 0
  }
  footer 11 at 1000 9000 6000 219 {
    string 12 at 5250 30 700 135 picture "pStrona <<<#p" pagenumber right
  }
}
)";

}  // namespace qv::testapp
