/*
 * Feeds short texts to the resource, list-format and popup-text parsers and compares the resulting
 * structures with what each text declares. Module texts go either straight through parseModule or
 * through registerModule and then the load functions, which also covers the name lookup.
 * Registration is shared by the whole process, so the tests that register use different module
 * names. The tool-box test registers nothing and needs that module to be in the program already.
 */
#include "toolkit/resource_module.h"

#include <gtest/gtest.h>

#include "toolkit/control_types.h"
#include "toolkit/list_format.h"
#include "toolkit/popup_text.h"

namespace qv::tk {
namespace {

// Both windows share one text so that a single parse shows where one structure ends and the next
// begins. The sheet with its tab, and the menu with its items, supply the nested blocks.
constexpr const char* kModule = R"(
# A list window and a frame.
window "P1$QUICKWINDOW" {
  caption "Przeglądaj plik test"
  size 168 188
  font "MS Sans Serif" 8
  help "Browsetest"
  mdi resizable
  list 1 at 8 20 152 124 format "80L(2)|M~name~L(2)@s30@80L(2)|M~phone~L(2)@s30@" msg "Przeglądanie rekordów" vscroll
  button 2 at 17 148 45 14 text "&Dopisz"
  sheet 5 at 4 4 160 162 {
    tab 6 text "TEST:Keyname"
  }
  button 8 at 119 170 45 14 text "Pomoc" std help
}
window "P1$APPFRAME" {
  caption "Aplikacja" size 400 240 frame status 200 -1
  menubar {
    menu -1 text "&Plik" {
      item -2 text "K&onfiguracja drukarki" msg "Konfigurowanie drukarki" std printsetup
      separator
      item -3 text "&Koniec" std close
    }
  }
}
)";

TEST(ResourceModule, ParsesWindowsControlsAndMenus) {
  std::vector<WindowSpec> specs;
  std::string error;
  ASSERT_EQ(parseModule("test$TEST002", kModule, &specs, &error), kResourceOk) << error;
  ASSERT_EQ(specs.size(), 2u);
  const WindowSpec& list = specs[0];
  EXPECT_EQ(list.caption, "Przeglądaj plik test");
  EXPECT_EQ(list.box.width, 168);
  EXPECT_FALSE(list.box.hasPosition);
  EXPECT_TRUE(list.mdi && list.resizable && !list.frame);
  // Nested blocks come out as one flat list in declaration order, and only parent records the
  // nesting: list 1, button 2, sheet 5, tab 6 and button 8 make five entries.
  ASSERT_EQ(list.controls.size(), 5u);
  EXPECT_EQ(list.controls[0].type, kTypeList);
  EXPECT_EQ(list.controls[0].box.height, 124);
  EXPECT_TRUE(list.controls[0].vscroll);
  EXPECT_EQ(list.controls[3].number, 6);  // the tab, declared inside the sheet
  EXPECT_EQ(list.controls[3].parent, 5);
  EXPECT_EQ(list.controls[4].number, 8);  // after the sheet's block
  EXPECT_EQ(list.controls[4].parent, 0);
  EXPECT_EQ(list.controls[4].stdAction, kStdHelp);
  const WindowSpec& frame = specs[1];
  EXPECT_TRUE(frame.frame);
  EXPECT_EQ(frame.statusWidths, (std::vector<int>{200, -1}));
  // A separator takes a place in the list like any control: menu -1, item -2, the separator, item
  // -3.
  ASSERT_EQ(frame.controls.size(), 4u);
  EXPECT_EQ(frame.controls[1].number, -2);
  EXPECT_EQ(frame.controls[1].parent, -1);
  EXPECT_EQ(frame.controls[1].stdAction, kStdPrintSetup);
  EXPECT_EQ(frame.controls[1].message, "Konfigurowanie drukarki");
  EXPECT_TRUE(frame.controls[2].separator);
  EXPECT_EQ(frame.controls[3].stdAction, kStdClose);
}

// Each text holds one mistake, paired with a piece of the message it must produce, so a text
// refused for some other reason fails the test too.
TEST(ResourceModule, RejectsMalformedTexts) {
  struct Case {
    const char* text;
    const char* errorPart;
  } cases[] = {
      {"window \"W\" { caption \"x }", "unterminated"},
      {"window \"W\" { button 1 at 1 }", "expected a number"},
      {"window \"W\" { knob 1 }", "unknown control kind"},
      {"window \"W\" { button 1 button 1 }", "declared twice"},
      {"window \"W\" { button 0 }", "reserved"},
      {"window \"W\" { item 1 std fly }", "unknown standard action"},
      {"window \"W\" { sheet 1 { tab 2 }", "not closed"},
      {"panel \"W\" { }", "expected \"window\" or \"report\""},
      {"report \"R\" { detail 1 { } }", "needs a size"},
      {"report \"R\" { detail 1 size 10 10 { string 1 } }", "declared twice"},
      {"report \"R\" { header 1 at 0 0 10 10 { knob 2 } }", "unknown report item"},
      {"report \"R\" { area 1 2 }", "needs a size"},
      {"report \"R\" { page 0 100 }", "needs a size"},
      {"report \"R\" { detail 1 size 10 10 { string 2 at 0 0 -5 10 } }", "negative"},
      {"report \"R\" { colour 3 }", "unknown report attribute"},
      {"window \"W\" { size 10 }", "expected a number"},
  };
  // The report cases use the overload without a report list as well, so report blocks are checked
  // even when the caller asks only for windows. The list stays empty after an error: a window read
  // before the mistake is not handed out.
  for (const Case& c : cases) {
    std::vector<WindowSpec> specs;
    std::string error;
    EXPECT_EQ(parseModule("m", c.text, &specs, &error), kResourceSyntax) << c.text;
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.text << " -> " << error;
    EXPECT_TRUE(specs.empty());
  }
}

// The loaded spec keeps two spellings: name is the one declared in the text, module is the one the
// caller passed. An unknown module and an unknown window give different codes.
TEST(ResourceModule, LoadsByModuleAndWindowNameIgnoringCase) {
  registerModule("test$TEST002", kModule);
  WindowSpec spec;
  EXPECT_EQ(loadStructure("TEST$test002", "p1$quickwindow", &spec), kResourceOk);
  EXPECT_EQ(spec.name, "P1$QUICKWINDOW");
  EXPECT_EQ(spec.module, "TEST$test002");
  EXPECT_EQ(loadStructure("test$TEST999", "P1$QUICKWINDOW", &spec), kResourceNoModule);
  EXPECT_EQ(loadStructure("test$TEST002", "P1$NOWINDOW", &spec), kResourceNoWindow);
}

TEST(ResourceModule, ParsesReportLayouts) {
  constexpr const char* kReports = R"(
window "P1$PROGRESSWINDOW" { caption "Przetwarzanie" size 142 59 progress 1 at 15 15 111 12 }
report "P1$REPORT" {
  font "Arial CE" 8
  area 1000 1540 6000 7460
  header 2 at 1000 1000 6000 540 {
    string 3 at 0 20 6000 220 text "Wydruk z pliku test" center bold
    box 4 at 0 260 6000 280
    line 5 at 3000 260 0 280
  }
  detail 1 size 6000 280 { string 6 at 50 50 2900 170 use "TEST:NAME" picture "@s30" }
  footer 7 at 1000 9000 6000 219 { string 8 at 5250 30 700 135 picture "pStrona <<<#p" pagenumber right }
}
)";
  registerModule("test$TEST003", kReports);
  ReportSpec r;
  ASSERT_EQ(loadReport("test$test003", "p1$report", &r), kResourceOk);
  WindowSpec w;
  EXPECT_EQ(loadStructure("test$TEST003", "P1$PROGRESSWINDOW", &w), kResourceOk);
  // Windows and reports are looked up separately, so a window's name does not load as a report
  // although the module holds it.
  EXPECT_EQ(loadReport("test$TEST003", "P1$PROGRESSWINDOW", &r), kResourceNoWindow);
  ASSERT_EQ(loadReport("test$TEST003", "P1$REPORT", &r), kResourceOk);
  EXPECT_EQ(r.fontName, "Arial CE");
  // The text gives no page attribute, so this is the default paper height.
  EXPECT_EQ(r.pageHeight, 11000);
  EXPECT_EQ(r.area.y, 1540);
  EXPECT_EQ(r.area.height, 7460);
  ASSERT_EQ(r.bands.size(), 3u);
  EXPECT_EQ(r.bands[0].kind, kBandHeader);
  EXPECT_EQ(r.bands[0].items.size(), 3u);
  EXPECT_EQ(r.bands[0].items[0].align, kAlignCenter);
  EXPECT_TRUE(r.bands[0].items[0].bold);
  // This line item has a width of 0, which makes it vertical. Zero is accepted in an item's size,
  // while a negative size is refused in the malformed cases above.
  EXPECT_EQ(r.bands[0].items[2].type, kTypeLine);
  const ReportBand* detail = r.band(1);
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->kind, kBandDetail);
  EXPECT_EQ(detail->box.height, 280);
  EXPECT_EQ(detail->items[0].use, "TEST:NAME");
  EXPECT_TRUE(r.bands[2].items[0].pageNumber);
  EXPECT_EQ(r.bands[2].items[0].align, kAlignRight);
}

// An empty control list is expected here, since the tool box is declared as a bare window with a
// timer.
TEST(ResourceModule, HoldsTheToolBoxWindow) {
  WindowSpec w;
  ASSERT_EQ(loadStructure(kToolboxModule, kToolboxWindow, &w), kResourceOk);
  EXPECT_TRUE(w.tool);
  EXPECT_GT(w.timer, 0);
  EXPECT_TRUE(w.controls.empty());
}

// Reading the first column from left to right: width 80, left-aligned with indent 2, a right
// border, resizable, header "name" left-aligned with indent 2, then the picture. The picture keeps
// both of its @ signs.
TEST(ListFormat, ParsesColumns) {
  std::vector<ListColumn> cols;
  ASSERT_TRUE(parseListFormat("80L(2)|M~name~L(2)@s30@80L(2)|M~phone~R(3)@s30@", &cols));
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[0].width, 80);
  EXPECT_EQ(cols[0].indent, 2);
  EXPECT_TRUE(cols[0].rightBorder && cols[0].resizable);
  EXPECT_EQ(cols[0].header, "name");
  EXPECT_EQ(cols[0].picture, "@s30@");
  EXPECT_EQ(cols[1].header, "phone");
  EXPECT_EQ(cols[1].headerAlign, 'R');
  EXPECT_EQ(cols[1].headerIndent, 3);
  // The vector still holds two columns from the parse above; a size of one shows that the parser
  // replaces its output and does not append.
  ASSERT_TRUE(parseListFormat("80L(2)|M~nazwy~L(2)@S128@", &cols));
  ASSERT_EQ(cols.size(), 1u);
  EXPECT_EQ(cols[0].picture, "@S128@");
  // In turn: no width, an unknown alignment letter, an unclosed parenthesis, an unclosed header
  // and an unclosed picture.
  for (const char* bad : {"L(2)", "80X", "80L(2", "80L~name", "80L@s30"})
    EXPECT_FALSE(parseListFormat(bad, &cols)) << bad;
}

// Numbers run through submenus in reading order: Dopisz 1, Popraw 2, Q1 3, Q2 4, C 5. A disabled
// item still uses up a number, while the separator and the submenu title get 0.
TEST(PopupText, NumbersChoicesAcrossSubmenus) {
  std::vector<PopupItem> items = parsePopupText("|&Dopisz|~&Popraw|-|Widok{+Q1|-Q2}[31848(~zoom.ico)]C");
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].text, "&Dopisz");
  EXPECT_EQ(items[0].number, 1);
  EXPECT_TRUE(items[1].disabled);
  EXPECT_EQ(items[1].number, 2);
  EXPECT_TRUE(items[2].separator);
  EXPECT_EQ(items[2].number, 0);
  EXPECT_EQ(items[3].text, "Widok");
  EXPECT_EQ(items[3].number, 0);
  ASSERT_EQ(items[3].children.size(), 2u);
  EXPECT_TRUE(items[3].children[0].checked);
  EXPECT_TRUE(items[3].children[1].checkable && !items[3].children[1].checked);
  EXPECT_EQ(items[3].children[1].number, 4);
  EXPECT_EQ(items[4].icon, "zoom.ico");
  EXPECT_EQ(items[4].text, "C");
  EXPECT_EQ(items[4].number, 5);
  EXPECT_EQ(countChoices(items), 5);
  // A dash alone is a separator, but a dash before text marks an unchecked choice, so only two of
  // these three entries count.
  EXPECT_EQ(countChoices(parsePopupText("-No Zoom|-|-Page Width")), 2);
}

}  // namespace
}  // namespace qv::tk
