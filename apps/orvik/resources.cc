/*
 * Describes the program's windows and report layouts as one text and hands it to the toolkit. The
 * text covers the frame with its menus, a browse list and an update form for each of the two
 * files, the progress window, the preview with its two dialogs, and the two reports. It is plain
 * data until registerResources passes it on under kModule. Controls carry numbers that the
 * constants in resources.h repeat, and the compiler does not compare the two, so a number changed
 * on one side must be changed on the other.
 */
#include "apps/orvik/resources.h"

#include <mutex>

#include "apps/orvik/classic_table.h"
#include "toolkit/resource_module.h"

namespace qv::orvik {
namespace {

// Both list windows use numbers 1 to 8 alike, so one set of list constants serves both. In a form
// the buttons follow the fields: two fields put OK at 3 + 2 * 2 = 7, one field puts it at 5, so
// adding a field moves OK, Cancel and Help up by two. ClassicJump skips 3 and 4 to keep OK at 5
// and Cancel at 6 as in ClassicGrid. Its prompt stops at "to" because the full sentence with the
// page total is set once the dialog is open.
constexpr const char* kModuleText = R"(
window "ClassicMain" {
  caption "Orvik" size 560 360 frame status -1
  menubar {
    menu -1 text "&File" {
      item -2 text "&Print Setup ..." msg "Setup printer" std printsetup
      separator
      item -3 text "E&xit" msg "Exit this application" std close
    }
    menu -4 text "&Edit" {
      item -5 text "Cu&t" msg "Remove item to Windows Clipboard" std cut
      item -6 text "&Copy" msg "Copy item to Windows Clipboard" std copy
      item -7 text "&Paste" msg "Paste contents of Windows Clipboard" std paste
    }
    menu -8 text "&Browse" {
      item -9 text "Browse the test file" msg "Browse the test file"
      item -10 text "Browse the pli file" msg "Browse the pli file"
    }
    menu -11 text "&Reports" msg "Report the data" {
      item -12 text "Print by TEST:Keyname key" msg "Print the test file by TEST:Keyname"
      item -13 text "Print by PLI:Keynazwy key" msg "Print the pli file by PLI:Keynazwy"
    }
    menu -14 text "&Window" msg "Create and arrange windows" {
      item -15 text "T&ile" msg "Make all open windows visible" std tile
      item -16 text "&Cascade" msg "Stack all open windows" std cascade
      item -17 text "&Arrange Icons" msg "Align all window icons" std arrange
    }
    menu -18 text "&Help" msg "Windows Help" {
      item -19 text "&Contents" msg "View the contents of the help file" std helpcontents
      item -20 text "&Search for Help On..." msg "Search for help on a subject" std helpsearch
      item -21 text "&How to Use Help" msg "Provides information on using help" std helponhelp
    }
  }
}

window "ClassicListTest" {
  caption "Browse the test File" size 180 190 help "Browsetest" mdi resizable
  list 1 at 8 22 164 122 format "80L(2)|M~name~L(2)@s30@80L(2)|M~phone~L(2)@s30@" tip "Browsing Records" vscroll
  button 2 at 8 150 50 14 text "&Insert"
  button 3 at 65 150 50 14 text "&Change"
  button 4 at 122 150 50 14 text "&Delete"
  sheet 5 at 4 4 172 16 { tab 6 text "TEST:Keyname" { } }
  button 7 at 65 170 50 14 text "Close"
  button 8 at 122 170 50 14 text "Help" std help
}

window "ClassicListPli" {
  caption "Browse the pli File" size 180 190 help "Browsepli" mdi resizable
  list 1 at 8 22 164 122 format "80L(2)|M~nazwy~L(2)@S128@" tip "Browsing Records" vscroll
  button 2 at 8 150 50 14 text "&Insert"
  button 3 at 65 150 50 14 text "&Change"
  button 4 at 122 150 50 14 text "&Delete"
  sheet 5 at 4 4 172 16 { tab 6 text "PLI:Keynazwy" { } }
  button 7 at 65 170 50 14 text "Close"
  button 8 at 122 170 50 14 text "Help" std help
}

window "ClassicFormTest" {
  caption "Update the test File" size 200 92 help "Updatetest" mdi resizable
  sheet 1 at 4 4 192 62 {
    tab 2 text "General" {
      prompt 3 at 12 26 44 10 text "&name:"
      entry 4 at 60 24 124 12 picture "@s30" use "TEST:NAME"
      prompt 5 at 12 44 44 10 text "&phone:"
      entry 6 at 60 42 124 12 picture "@s30" use "TEST:PHONE"
    }
  }
  button 7 at 46 72 45 14 text "OK" default
  button 8 at 98 72 45 14 text "Cancel"
  button 9 at 150 72 45 14 text "Help" std help
}

window "ClassicFormPli" {
  caption "Update the pli File" size 200 74 help "Updatepli" mdi resizable
  sheet 1 at 4 4 192 44 {
    tab 2 text "General" {
      prompt 3 at 12 26 44 10 text "&nazwy:"
      entry 4 at 60 24 124 12 picture "@S128" use "PLI:NAZWY"
    }
  }
  button 5 at 46 54 45 14 text "OK" default
  button 6 at 98 54 45 14 text "Cancel"
  button 7 at 150 54 45 14 text "Help" std help
}

window "ClassicProgress" {
  caption "Progress..." size 150 66 mdi resizable timer 1
  progress 1 at 15 8 120 12 range 0 100
  string 2 at 15 24 120 10
  string 3 at 15 36 120 10 text "0% Completed"
  button 4 at 50 48 50 14 text "Cancel"
}

window "ClassicPreview" {
  caption "Report Preview" size 330 270 mdi resizable status 40 120 -1
  button 1 at 4 2 40 14 text "&Print"
  button 2 at 48 2 40 14 text "&Zoom"
  button 3 at 92 2 40 14 text "Pre&vious"
  button 4 at 136 2 40 14 text "&Next"
  button 5 at 180 2 40 14 text "&Jump..."
  button 6 at 224 2 40 14 text "Pa&ges..."
  button 7 at 268 2 40 14 text "E&xit"
  prompt 8 at 4 20 26 10 text "Pa&ge:"
  spin 9 at 32 18 36 12 picture "@n5" range 1 1
}

window "ClassicJump" {
  caption "Go to Page" size 160 56 modal
  prompt 1 at 8 8 144 10 text "Enter a page number from 1 to"
  entry 2 at 8 20 50 12 picture "@n5"
  button 5 at 50 38 45 14 text "OK" default
  button 6 at 100 38 45 14 text "Cancel"
}

window "ClassicGrid" {
  caption "Pages at a Time" size 160 70 modal
  prompt 1 at 8 8 80 10 text "Pages &across:"
  entry 2 at 92 6 40 12 picture "@n3"
  prompt 3 at 8 26 80 10 text "Pages &down:"
  entry 4 at 92 24 40 12 picture "@n3"
  button 5 at 50 50 45 14 text "OK" default
  button 6 at 100 50 45 14 text "Cancel"
}

report "ClassicReportTest" {
  font "Arial" 10
  area 1000 1700 6500 8200
  header 2 at 1000 1000 6500 650 {
    string 3 at 0 0 6500 260 text "Print the test File by TEST:Keyname" center bold font "Arial" 12
    string 4 at 50 400 2900 200 text "name" bold
    string 5 at 3250 400 2900 200 text "phone" bold
    line 6 at 0 630 6500 0
  }
  detail 1 size 6500 230 {
    string 7 at 50 30 3100 190 use "TEST:NAME" picture "@s30"
    string 8 at 3250 30 3100 190 use "TEST:PHONE" picture "@s30"
  }
  footer 9 at 1000 10000 6500 300 {
    string 10 at 4500 40 2000 200 picture "pPage <<<#p" pagenumber right
  }
}

report "ClassicReportPli" {
  font "Arial" 10
  area 1000 1700 6500 8200
  header 2 at 1000 1000 6500 650 {
    string 3 at 0 0 6500 260 text "Print the pli File by PLI:Keynazwy" center bold font "Arial" 12
    string 4 at 50 400 6400 200 text "nazwy" bold
    line 5 at 0 630 6500 0
  }
  detail 1 size 6500 230 {
    string 6 at 50 30 6400 190 use "PLI:NAZWY" picture "@S128"
  }
  footer 7 at 1000 10000 6500 300 {
    string 8 at 4500 40 2000 200 picture "pPage <<<#p" pagenumber right
  }
}
)";

}  // namespace

// The literal above ends at the first closing parenthesis followed directly by a double quote, so
// no quoted value in it may end in a parenthesis. A C++ comment written inside it would become
// part of the module text. In the reports the header ends at 1000 + 650 = 1650, the detail area
// runs from 1700 to 9900 and the footer starts at 10000; a taller header or area has to keep clear
// of its neighbour.
void registerResources() {
  static std::once_flag once;
  // Procedures run on threads of their own, so two callers may arrive together. call_once lets one
  // of them register while the other waits until that is done, so neither goes on with the module
  // half registered. If the registration throws, the flag stays unset and the next call tries
  // again.
  std::call_once(once, [] { tk::registerModule(kModule, kModuleText); });
}

}  // namespace qv::orvik
