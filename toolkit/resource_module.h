// Window structures are declarative text resources, one per module, compiled into the
// program and registered at start-up. A module text holds any number of structures:
//
//   window "P1$QUICKWINDOW" {
//     caption "Przeglądaj plik test"
//     size 168 188            # dialog units; "at x y" sets a position
//     font "MS Sans Serif" 8
//     help "Browsetest"
//     mdi resizable           # also: frame, maximized, iconized, modal
//     timer 10                # hundredths of a second
//     status 120 -1           # status-bar zone widths
//     list 1 at 8 20 152 124 format "80L(2)|M~name~L(2)@s30@" msg "..." vscroll
//     button 2 at 17 148 45 14 text "&Dopisz"
//     sheet 5 at 4 4 160 162 { tab 6 text "TEST:Keyname" { ... } }
//     menubar { menu -1 text "&Plik" { item -2 text "&Koniec" std close  separator } }
//   }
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

#include "toolkit/window_spec.h"

namespace qv::tk {

// Status codes of the resource functions.
constexpr int kResourceOk = 0;
constexpr int kResourceSyntax = 1;      // the module text is malformed
constexpr int kResourceNoModule = 2;    // no module of that name is registered
constexpr int kResourceNoWindow = 3;    // the module has no structure of that name

// Parses a module text. On a syntax error returns kResourceSyntax and a message naming
// the line in *error.
int parseModule(std::string_view module, std::string_view text,
                std::vector<WindowSpec>* out, std::string* error);

// Registers a module's text (the text must outlive the program: a string literal).
// A later registration of the same name replaces the earlier one.
void registerModule(std::string_view module, std::string_view text);

// Loads a structure by module and window name ("test$TEST002", "P1$QUICKWINDOW").
// Module and window names match without regard to letter case.
int loadStructure(std::string_view module, std::string_view window, WindowSpec* out,
                  std::string* error = nullptr);

}  // namespace qv::tk
