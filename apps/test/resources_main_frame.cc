// test$TEST001: the application frame of Main, with the menu that starts every procedure.
// Items -9, -10, -12 and -13 are handled by Main; every other item is a standard action the
// toolkit carries out itself.
#include "apps/test/resources.h"

namespace qv::testapp {

// Menus and items share one run of numbers, -1 to -21, in the order they are declared; the
// separator takes none, so -2 is followed by -3. Main knows its four items by number, so a new
// item must not shift -9, -10, -12 or -13. The letter after each ampersand is the access key, and
// the six top menus use different ones: P, E, R, A, K and O. The texts, order and nesting are
// repeated in resources_test.cc, which has to change along with them.
const std::string_view kMainModuleText = R"(
window "P1$APPFRAME" {
  caption "Aplikacja"
  size 400 240
  font "MS Sans Serif" 8
  frame resizable
  status -1
  menubar {
    menu -1 text "&Plik" {
      item -2 text "K&onfiguracja drukarki" msg "Konfigurowanie drukarki" std printsetup
      separator
      item -3 text "&Koniec" msg "Koniec pracy aplikacji" std close
    }
    menu -4 text "&Edycja" {
      item -5 text "&Wytnij" msg "Wycina zaznaczony fragment i umieszcza go w Schowku" std cut
      item -6 text "&Kopiuj" msg "Kopiuje zaznaczony fagment i umieszcza go w Schowku" std copy
      item -7 text "Wkl&ej" msg "Wstawia zawartość Schowka" std paste
    }
    menu -8 text "P&rzeglądaj" {
      item -9 text "Przeglądaj plik test" msg "Przeglądaj test"
      item -10 text "Przeglądaj plik pli" msg "Przeglądaj pli"
    }
    menu -11 text "R&aporty" msg "Wydruk danych" {
      item -12 text "Drukuj wg TEST:Keyname" msg "Drukuj wg klucza TEST:Keyname"
      item -13 text "Drukuj wg PLI:Keynazwy" msg "Drukuj wg klucza PLI:Keynazwy"
    }
    menu -14 text "O&kno" msg "Obsługa okien" {
      item -15 text "&Sąsiadująco" msg "Rozmieszcza okna jedno obok drugiego" std tile
      item -16 text "&Kaskada" msg "Rozmieszcza okna jedno na drugim" std cascade
      item -17 text "&Rozmieść ikony" msg "Rozmieszcza ikony okien" std arrange
    }
    menu -18 text "P&omoc" msg "System pomocy" {
      item -19 text "&Spis treści" msg "Spis treści zagadnień systemu pomocy" std helpcontents
      item -20 text "Szukaj tematu ..." msg "Wyszukiwanie w systemie pomocy" std helpsearch
      item -21 text "Pomoc do pomocy" msg "Opis korzystania z systemu pomocy" std helponhelp
    }
  }
}
)";

}  // namespace qv::testapp
