/*
 * Holds the text that describes the print preview window and its dialogs, and hands it to the
 * toolkit under one module name. The numbers in the text are the control numbers the window and
 * dialog code act on, so both have to change together: in the page number dialog, 2 is the entry,
 * 3 accepts and 4 cancels. The range 1 1 of the page number spins is only a start value, widened
 * at run time once the number of pages is known.
 */
#include "framework/reports/preview_resources.h"

#include <mutex>

#include "toolkit/resource_module.h"

namespace qv::framework {

namespace {

// Menu 1 "Plik" holds 2 to 4, menu 5 "Widok" 6 to 10 (10 the zoom submenu whose items
// 201 on are made at run time); the toolbar holds 11 to 21. Page boxes and images are made
// at run time from 498 on.
constexpr const char* kText = R"(
window "PrintPreview" {
  caption "Podgląd wydruku" size 420 300 resizable status 120 120 -1
  menubar {
    menu 1 text "&Plik" {
      item 2 text "&Strony do wydruku..." msg "Wybór stron, które zostaną wydrukowane"
      item 3 text "&Drukuj..." msg "Drukowanie wybranych stron"
      separator
      item 4 text "&Zakończ" msg "Zamknięcie podglądu bez drukowania"
    }
    menu 5 text "&Widok" disabled {
      item 6 text "&Następna strona" msg "Przejście do następnej strony"
      item 7 text "&Poprzednia strona" msg "Przejście do poprzedniej strony"
      item 8 text "&Skocz do strony..." msg "Przejście do strony o podanym numerze"
      item 9 text "&Zmień układ stron..." msg "Liczba stron pokazywanych obok siebie i pod sobą"
      menu 10 text "Po&większenie" { }
    }
  }
  button 11 at 2 2 36 14 text "&Drukuj" tip "Drukowanie"
  button 12 at 40 2 36 14 text "&Zamknij" tip "Zamknięcie podglądu"
  button 13 at 78 2 52 14 text "Po&większenie" tip "Wybór powiększenia"
  prompt 14 at 136 5 text "Strona:"
  spin 15 at 164 3 34 12 range 1 1
  prompt 16 at 204 5 text "Obok:"
  spin 17 at 226 3 26 12 range 1 10
  prompt 18 at 256 5 text "Pod:"
  spin 19 at 274 3 26 12 range 1 10
  prompt 20 at 306 5 text "Zoom:" hidden
  combo 21 at 330 3 80 12 hidden
}

window "PreviewPageNumber" {
  caption "Skocz do strony" size 150 54 modal
  prompt 1 at 8 10 text "&Numer strony:"
  spin 2 at 70 8 40 12 range 1 1
  button 3 at 20 32 50 14 text "OK" default
  button 4 at 80 32 50 14 text "Anuluj"
}

window "PreviewPagesToPrint" {
  caption "Strony do wydruku" size 200 62 modal
  prompt 1 at 8 10 text "&Strony (np. 1-3,5):"
  entry 2 at 80 8 112 12
  button 3 at 8 38 56 14 text "OK" default
  button 4 at 72 38 56 14 text "Anuluj"
  button 5 at 136 38 56 14 text "&Wszystkie"
}

window "PreviewGrid" {
  caption "Układ stron" size 150 70 modal
  prompt 1 at 8 10 text "Stron &obok siebie:"
  spin 2 at 90 8 40 12 range 1 10
  prompt 3 at 8 26 text "Stron &pod sobą:"
  spin 4 at 90 24 40 12 range 1 10
  button 5 at 20 48 50 14 text "OK" default
  button 6 at 80 48 50 14 text "Anuluj"
}
)";

}  // namespace

// Has to run before a structure of this module is opened. Callers need not track whether it
// already ran, and call_once makes a second thread wait until the first registration is complete.
void registerPreviewResources() {
  static std::once_flag once;
  // The module name and the text are constants that live as long as the program, so they stay
  // valid after this call.
  std::call_once(once, [] { tk::registerModule(kPreviewModule, kText); });
}

}  // namespace qv::framework
