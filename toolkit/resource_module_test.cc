#include "toolkit/resource_module.h"

#include <gtest/gtest.h>

#include "toolkit/control_types.h"
#include "toolkit/list_format.h"
#include "toolkit/popup_text.h"

namespace qv::tk {
namespace {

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
  ASSERT_EQ(frame.controls.size(), 4u);
  EXPECT_EQ(frame.controls[1].number, -2);
  EXPECT_EQ(frame.controls[1].parent, -1);
  EXPECT_EQ(frame.controls[1].stdAction, kStdPrintSetup);
  EXPECT_EQ(frame.controls[1].message, "Konfigurowanie drukarki");
  EXPECT_TRUE(frame.controls[2].separator);
  EXPECT_EQ(frame.controls[3].stdAction, kStdClose);
}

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
      {"panel \"W\" { }", "expected \"window\""},
      {"window \"W\" { size 10 }", "expected a number"},
  };
  for (const Case& c : cases) {
    std::vector<WindowSpec> specs;
    std::string error;
    EXPECT_EQ(parseModule("m", c.text, &specs, &error), kResourceSyntax) << c.text;
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.text << " -> " << error;
    EXPECT_TRUE(specs.empty());
  }
}

TEST(ResourceModule, LoadsByModuleAndWindowNameIgnoringCase) {
  registerModule("test$TEST002", kModule);
  WindowSpec spec;
  EXPECT_EQ(loadStructure("TEST$test002", "p1$quickwindow", &spec), kResourceOk);
  EXPECT_EQ(spec.name, "P1$QUICKWINDOW");
  EXPECT_EQ(spec.module, "TEST$test002");
  EXPECT_EQ(loadStructure("test$TEST999", "P1$QUICKWINDOW", &spec), kResourceNoModule);
  EXPECT_EQ(loadStructure("test$TEST002", "P1$NOWINDOW", &spec), kResourceNoWindow);
}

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
  ASSERT_TRUE(parseListFormat("80L(2)|M~nazwy~L(2)@S128@", &cols));
  ASSERT_EQ(cols.size(), 1u);
  EXPECT_EQ(cols[0].picture, "@S128@");
  for (const char* bad : {"L(2)", "80X", "80L(2", "80L~name", "80L@s30"})
    EXPECT_FALSE(parseListFormat(bad, &cols)) << bad;
}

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
  EXPECT_EQ(countChoices(parsePopupText("-No Zoom|-|-Page Width")), 2);
}

}  // namespace
}  // namespace qv::tk
