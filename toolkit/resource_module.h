// Window structures are declarative text resources, one per module, compiled into the
// program and registered at start-up. A module text holds any number of structures:
//
//   window "P1$QUICKWINDOW" {
//     caption "Przeglądaj plik test"
//     size 168 188            # dialog units; "at x y" sets a position
//     font "MS Sans Serif" 8
//     help "Browsetest"
//     mdi resizable           # also: frame, maximized, iconized, modal, tool
//     timer 10                # hundredths of a second
//     status 120 -1           # status-bar zone widths
//     list 1 at 8 20 152 124 format "80L(2)|M~name~L(2)@s30@" msg "..." vscroll
//     button 2 at 17 148 45 14 text "&Dopisz"
//     sheet 5 at 4 4 160 162 { tab 6 text "TEST:Keyname" { ... } }
//     menubar { menu -1 text "&Plik" { item -2 text "&Koniec" std close  separator } }
//   }
//
// and report layouts, in thousandths of an inch:
//
//   report "P1$REPORT" {
//     page 8500 11000          # paper size (the default); "landscape" turns it
//     font "Arial CE" 8
//     area 1000 1540 6000 7460 # where detail bands go
//     header 2 at 1000 1000 6000 540 { string 3 at 0 20 6000 220 text "Title" center bold }
//     detail 1 size 6000 280 { string 8 at 50 50 2900 170 use "TEST:NAME" picture "@s30" }
//     footer 12 at 1000 9000 6000 219 { string 13 at 5250 30 700 135 picture "pPage <<<#p" pagenumber }
//   }
//
// Report items: string box line image, with at x y w h, text, picture, use, font "name" size,
// left center right, bold, pagenumber.
//
// Control kinds: string text image region box line entry button prompt option check
// group list combo spin radio dropcombo progress sheet tab menu item separator.
// Attributes: at x y [w h], text, picture, format, msg, tip, help, use, std, range lo hi,
// drop n; flags vscroll disabled hidden checkitem default readonly nolayout trn.
// Standard actions: tile cascade arrange helpcontents helponhelp helpsearch help cut copy
// paste close printsetup. "#" starts a comment; strings take \" and \\ escapes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/report_spec.h"
#include "toolkit/status.h"
#include "toolkit/window_spec.h"

namespace qv::tk {

// The toolkit's own module; it holds the tool-box window "P10$W".
constexpr const char* kToolboxModule = "toolkit$TOOLS";
constexpr const char* kToolboxWindow = "P10$W";

// Parses a module text. On a syntax error returns kResourceSyntax and a message naming
// the line in *error.
ResourceStatus parseModule(std::string_view module, std::string_view text, std::vector<WindowSpec>* out,
                           std::string* error);
// The same, with the module's report layouts too.
ResourceStatus parseModule(std::string_view module, std::string_view text, std::vector<WindowSpec>* windows,
                           std::vector<ReportSpec>* reports, std::string* error);

// Registers a module's text (the text must outlive the program: a string literal).
// A later registration of the same name replaces the earlier one.
void registerModule(std::string_view module, std::string_view text);

// Loads a structure by module and window name ("test$TEST002", "P1$QUICKWINDOW").
// Module and window names match without regard to letter case.
ResourceStatus loadStructure(std::string_view module, std::string_view window, WindowSpec* out,
                             std::string* error = nullptr);
// Loads a report layout the same way (kResourceNoWindow when the module has none of that
// name).
ResourceStatus loadReport(std::string_view module, std::string_view report, ReportSpec* out,
                          std::string* error = nullptr);

}  // namespace qv::tk
