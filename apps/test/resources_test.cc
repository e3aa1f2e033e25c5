// The windows and report layouts as the user sees them: every caption, size, control,
// text and menu item, loaded through the toolkit by module and structure name.
#include "apps/test/resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/control_types.h"
#include "toolkit/resource_module.h"

namespace qv::testapp {
namespace {

using namespace qv::tk;

// One expected control. Texts and pictures that a control lacks are written as "" and not as null,
// because they are compared as strings.
struct Control {
  int number;
  int type;
  int x, y, width, height;  // width 0: the toolkit's default size
  const char* text;
  const char* picture;      // entry picture or list format
};

// One expected window. An empty help means that the structure names no topic, and the controls
// stand in the order of their declaration, since they are compared by index.
struct Window {
  const char* module;
  const char* name;
  const char* caption;
  int width, height;
  const char* help;
  bool mdi;
  std::vector<Control> controls;
};

// The table is built on the first call and shared afterwards. It covers the six windows made of
// ordinary controls; the application frame has menu entries instead and is checked by a test of
// its own. The values repeat the module texts on purpose, so a changed layout must be entered in
// both places.
const std::vector<Window>& windows() {
  static const std::vector<Window> all = {
      {kBrowseTestModule, kQuickWindow, "Przeglądaj plik test", 168, 188, "Browsetest", true,
       {{1, kTypeList, 8, 20, 152, 124, "", "80L(2)|M~name~L(2)@s30@80L(2)|M~phone~L(2)@s30@"},
        {2, kTypeButton, 17, 148, 45, 14, "&Dopisz", ""},
        {3, kTypeButton, 66, 148, 45, 14, "&Popraw", ""},
        {4, kTypeButton, 115, 148, 45, 14, "&Usuń", ""},
        {5, kTypeSheet, 4, 4, 160, 162, "", ""},
        {6, kTypeTab, 0, 0, 0, 0, "TEST:Keyname", ""},
        {7, kTypeButton, 70, 170, 45, 14, "&Zamknij", ""},
        {8, kTypeButton, 119, 170, 45, 14, "Pomoc", ""}}},
      {kBrowsePliModule, kQuickWindow, "Przeglądaj plik pli", 159, 188, "Browsepli", true,
       {{1, kTypeList, 8, 20, 143, 124, "", "80L(2)|M~nazwy~L(2)@S128@"},
        {2, kTypeButton, 8, 148, 45, 14, "&Dopisz", ""},
        {3, kTypeButton, 57, 148, 45, 14, "&Popraw", ""},
        {4, kTypeButton, 106, 148, 45, 14, "&Usuń", ""},
        {5, kTypeSheet, 4, 4, 151, 162, "", ""},
        {6, kTypeTab, 0, 0, 0, 0, "PLI:Keynazwy", ""},
        {7, kTypeButton, 61, 170, 45, 14, "&Zamknij", ""},
        {8, kTypeButton, 110, 170, 45, 14, "Pomoc", ""}}},
      {kUpdateTestModule, kQuickWindow, "Aktualizuj rekord z test", 193, 70, "Updatetest", true,
       {{1, kTypeSheet, 4, 4, 185, 44, "", ""},
        {2, kTypeTab, 0, 0, 0, 0, "Dane", ""},
        {3, kTypePrompt, 8, 20, 0, 0, "&name:", ""},
        {4, kTypeEntry, 61, 20, 124, 10, "", "@s30"},
        {5, kTypePrompt, 8, 34, 0, 0, "&phone:", ""},
        {6, kTypeEntry, 61, 34, 124, 10, "", "@s30"},
        {7, kTypeButton, 46, 52, 45, 14, "Zapisz", ""},
        {8, kTypeButton, 95, 52, 45, 14, "Anuluj", ""},
        {9, kTypeButton, 144, 52, 45, 14, "Pomoc", ""}}},
      {kUpdatePliModule, kQuickWindow, "Aktualizuj rekord z pli", 358, 56, "Updatepli", true,
       {{1, kTypeSheet, 4, 4, 350, 30, "", ""},
        {2, kTypeTab, 0, 0, 0, 0, "Dane", ""},
        {3, kTypePrompt, 8, 20, 0, 0, "&nazwy:", ""},
        {4, kTypeEntry, 61, 20, 289, 10, "", "@S128"},
        {5, kTypeButton, 211, 38, 45, 14, "Zapisz", ""},
        {6, kTypeButton, 260, 38, 45, 14, "Anuluj", ""},
        {7, kTypeButton, 309, 38, 45, 14, "Pomoc", ""}}},
      {kPrintTestModule, kProgressWindow, "Przetwarzanie", 142, 59, "", false,
       {{1, kTypeProgress, 15, 15, 111, 12, "", ""},
        {2, kTypeString, 0, 3, 141, 10, "", ""},
        {3, kTypeString, 0, 30, 141, 10, "", ""},
        {4, kTypeButton, 45, 42, 50, 15, "Anuluj", ""}}},
      {kPrintPliModule, kProgressWindow, "Przetwarzanie", 142, 59, "", false,
       {{1, kTypeProgress, 15, 15, 111, 12, "", ""},
        {2, kTypeString, 0, 3, 141, 10, "", ""},
        {3, kTypeString, 0, 30, 141, 10, "", ""},
        {4, kTypeButton, 45, 42, 50, 15, "Anuluj", ""}}},
  };
  return all;
}

// SetUp runs before each test, so the modules are registered again and again in one process; this
// relies on registerResources being repeatable.
class Resources : public ::testing::Test {
 protected:
  void SetUp() override { registerResources(); }
};

TEST_F(Resources, EveryWindowHasItsCaptionSizeAndControls) {
  for (const Window& expected : windows()) {
    // The module name is part of the trace because four of the windows share the structure name
    // P1$QUICKWINDOW.
    SCOPED_TRACE(std::string(expected.module) + " " + expected.name);
    WindowSpec w;
    std::string error;
    // An assertion leaves the whole test, so the windows after one that fails to load are not
    // checked; the toolkit's error text is added to the message.
    ASSERT_EQ(loadStructure(expected.module, expected.name, &w, &error), kResourceOk) << error;
    EXPECT_EQ(w.caption, expected.caption);
    EXPECT_EQ(w.box.width, expected.width);
    EXPECT_EQ(w.box.height, expected.height);
    EXPECT_FALSE(w.box.hasPosition);  // the default position
    EXPECT_EQ(w.fontName, "MS Sans Serif");
    EXPECT_EQ(w.fontSize, 8);
    EXPECT_EQ(w.help, expected.help);
    EXPECT_EQ(w.mdi, expected.mdi);
    // Has to stop the test on a mismatch: the loop below indexes the expected controls with the
    // loaded window's count and would otherwise run past the shorter table.
    ASSERT_EQ(w.controls.size(), expected.controls.size());
    for (size_t i = 0; i < w.controls.size(); ++i) {
      const ControlSpec& c = w.controls[i];
      const Control& e = expected.controls[i];
      SCOPED_TRACE("control " + std::to_string(e.number));
      EXPECT_EQ(c.number, e.number);  // numbered from 1 in declaration order
      EXPECT_EQ(c.type, e.type);
      EXPECT_EQ(c.text, e.text);
      EXPECT_EQ(c.picture, e.picture);
      // A tab is declared without a position or size, so the zeros in its table row are only
      // fillers and are not compared.
      if (e.type != kTypeTab) {
        EXPECT_EQ(c.box.x, e.x);
        EXPECT_EQ(c.box.y, e.y);
        // Width 0 in the table stands for a control declared with a position alone. Prompt 3 of
        // the forms has width 0, so hasSize must be false; entry 4 of Updatetest has 124, so it
        // must be true and the size is compared too.
        EXPECT_EQ(c.box.hasSize, e.width != 0);
        if (e.width != 0) {
          EXPECT_EQ(c.box.width, e.width);
          EXPECT_EQ(c.box.height, e.height);
        }
      }
    }
  }
}

// Looks at every control of the four windows and not just the help button, so a standard action
// that turns up on another control, such as "Anuluj", fails as well. The help button is the last
// control in each: 8, 8, 9 and 7.
TEST_F(Resources, HelpButtonsShowTheWindowsHelpTopic) {
  struct Case {
    const char* module;
    int control;
  } cases[] = {{kBrowseTestModule, 8}, {kBrowsePliModule, 8}, {kUpdateTestModule, 9}, {kUpdatePliModule, 7}};
  for (const Case& c : cases) {
    WindowSpec w;
    ASSERT_EQ(loadStructure(c.module, kQuickWindow, &w), kResourceOk);
    for (const ControlSpec& control : w.controls)
      EXPECT_EQ(control.stdAction, control.number == c.control ? kStdHelp : kStdNone) << c.module << " " << control.number;
  }
}

// The controls are reached by index, which is one less than the control's number: controls[0] is
// the list numbered 1 and controls[5] is the tab numbered 6.
TEST_F(Resources, ListsCarryTheirMessageAndFormsBindTheirFields) {
  for (const char* module : {kBrowseTestModule, kBrowsePliModule}) {
    WindowSpec w;
    ASSERT_EQ(loadStructure(module, kQuickWindow, &w), kResourceOk);
    EXPECT_EQ(w.controls[0].message, "Przeglądanie rekordów");
    EXPECT_TRUE(w.controls[0].vscroll);
    // The parent is given as a control number and not as an index, so 5 means the sheet, which
    // itself sits at index 4.
    EXPECT_EQ(w.controls[5].parent, 5);  // the tab sits in the sheet
  }
  WindowSpec test, pli;
  ASSERT_EQ(loadStructure(kUpdateTestModule, kQuickWindow, &test), kResourceOk);
  ASSERT_EQ(loadStructure(kUpdatePliModule, kQuickWindow, &pli), kResourceOk);
  // Indexes 3 and 5 are the entries numbered 4 and 6. Their use names tie each entry to a field of
  // the record, so an exchanged pair would show the phone under the name.
  EXPECT_EQ(test.controls[3].use, "TEST:NAME");
  EXPECT_EQ(test.controls[5].use, "TEST:PHONE");
  EXPECT_EQ(pli.controls[3].use, "PLI:NAZWY");
}

// One expected menu line. Parent 0 marks a menu that stands directly in the menu bar; otherwise it
// is the number of the menu around the entry.
struct MenuEntry {
  int number;
  int type;  // kTypeMenu, kTypeMenuItem; 0 a separator
  int parent;
  const char* text;
  const char* message;
  int stdAction;
};

// The toolkit gives the menu as a flat list in which each menu comes just before its items, and
// the table follows that order. It has 22 rows: the numbers -1 to -21 and one separator.
TEST_F(Resources, TheFrameHasItsWholeMenu) {
  const MenuEntry expected[] = {
      {-1, kTypeMenu, 0, "&Plik", "", kStdNone},
      {-2, kTypeMenuItem, -1, "K&onfiguracja drukarki", "Konfigurowanie drukarki", kStdPrintSetup},
      {0, 0, -1, "", "", kStdNone},
      {-3, kTypeMenuItem, -1, "&Koniec", "Koniec pracy aplikacji", kStdClose},
      {-4, kTypeMenu, 0, "&Edycja", "", kStdNone},
      {-5, kTypeMenuItem, -4, "&Wytnij", "Wycina zaznaczony fragment i umieszcza go w Schowku", kStdCut},
      {-6, kTypeMenuItem, -4, "&Kopiuj", "Kopiuje zaznaczony fagment i umieszcza go w Schowku", kStdCopy},
      {-7, kTypeMenuItem, -4, "Wkl&ej", "Wstawia zawartość Schowka", kStdPaste},
      {-8, kTypeMenu, 0, "P&rzeglądaj", "", kStdNone},
      {-9, kTypeMenuItem, -8, "Przeglądaj plik test", "Przeglądaj test", kStdNone},
      {-10, kTypeMenuItem, -8, "Przeglądaj plik pli", "Przeglądaj pli", kStdNone},
      {-11, kTypeMenu, 0, "R&aporty", "Wydruk danych", kStdNone},
      {-12, kTypeMenuItem, -11, "Drukuj wg TEST:Keyname", "Drukuj wg klucza TEST:Keyname", kStdNone},
      {-13, kTypeMenuItem, -11, "Drukuj wg PLI:Keynazwy", "Drukuj wg klucza PLI:Keynazwy", kStdNone},
      {-14, kTypeMenu, 0, "O&kno", "Obsługa okien", kStdNone},
      {-15, kTypeMenuItem, -14, "&Sąsiadująco", "Rozmieszcza okna jedno obok drugiego", kStdTile},
      {-16, kTypeMenuItem, -14, "&Kaskada", "Rozmieszcza okna jedno na drugim", kStdCascade},
      {-17, kTypeMenuItem, -14, "&Rozmieść ikony", "Rozmieszcza ikony okien", kStdArrange},
      {-18, kTypeMenu, 0, "P&omoc", "System pomocy", kStdNone},
      {-19, kTypeMenuItem, -18, "&Spis treści", "Spis treści zagadnień systemu pomocy", kStdHelpContents},
      {-20, kTypeMenuItem, -18, "Szukaj tematu ...", "Wyszukiwanie w systemie pomocy", kStdHelpSearch},
      {-21, kTypeMenuItem, -18, "Pomoc do pomocy", "Opis korzystania z systemu pomocy", kStdHelpOnHelp},
  };
  WindowSpec w;
  ASSERT_EQ(loadStructure(kMainModule, kFrameWindow, &w), kResourceOk);
  EXPECT_EQ(w.caption, "Aplikacja");
  EXPECT_EQ(w.box.width, 400);
  EXPECT_EQ(w.box.height, 240);
  EXPECT_FALSE(w.box.hasPosition);
  EXPECT_TRUE(w.frame);
  EXPECT_EQ(w.fontName, "MS Sans Serif");
  // Guards the loop below, which uses the table's length to index the loaded controls.
  ASSERT_EQ(w.controls.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const ControlSpec& c = w.controls[i];
    const MenuEntry& e = expected[i];
    SCOPED_TRACE(e.number);
    // A separator has no number or text of its own, so just its flag is tested; the 0 in its
    // number column is not compared.
    if (e.type == 0) {
      EXPECT_TRUE(c.separator);
    } else {
      EXPECT_EQ(c.number, e.number);
      EXPECT_EQ(c.type, e.type);
      EXPECT_EQ(c.text, e.text);
      EXPECT_EQ(c.message, e.message);
      EXPECT_EQ(c.stdAction, e.stdAction);
    }
    // Compared for separators as well: the one in the first menu must have parent -1.
    EXPECT_EQ(c.parent, e.parent);
  }
}

// One expected report item. The band is a number from the module text: 2 is the header, 1 the
// detail and 11 the footer. Positions count from the band's own corner, so the title at y 20
// belongs to a header that starts at 1000.
struct Item {
  int band;
  int type;
  int x, y, width, height;
  const char* text;
  const char* use;
  const char* picture;
};

// The title only names the report for the reader; the test compares the title string through the
// items.
struct Layout {
  const char* module;
  const char* title;
  std::vector<Item> items;
};

// Both reports share their page geometry, so it is checked with constants, while the items come
// from the table. These stand in the order of declaration, header, detail, footer, which is not
// the order of the band numbers.
TEST_F(Resources, ReportsHaveTheirBandsAndItems) {
  const Layout layouts[] = {
      {kPrintTestModule, "Wydruk z pliku test wg klucza TEST:Keyname",
       {{2, kTypeString, 0, 20, 6000, 220, "Wydruk z pliku test wg klucza TEST:Keyname", "", ""},
        {2, kTypeBox, 0, 260, 6000, 280, "", "", ""},
        {2, kTypeString, 50, 310, 2900, 170, "name", "", ""},
        {2, kTypeString, 3050, 310, 2900, 170, "phone", "", ""},
        {2, kTypeLine, 3000, 260, 0, 280, "", "", ""},
        {1, kTypeString, 50, 50, 2900, 170, "", "TEST:NAME", "@s30"},
        {1, kTypeString, 3050, 50, 2900, 170, "", "TEST:PHONE", "@s30"},
        {1, kTypeLine, 50, 280, 5900, 0, "", "", ""},
        {11, kTypeString, 5250, 30, 700, 135, "", "", "pStrona <<<#p"}}},
      {kPrintPliModule, "Wydruk z pliku pli wg klucza PLI:Keynazwy",
       {{2, kTypeString, 0, 20, 6000, 220, "Wydruk z pliku pli wg klucza PLI:Keynazwy", "", ""},
        {2, kTypeBox, 0, 260, 6000, 280, "", "", ""},
        {2, kTypeString, 50, 310, 2900, 170, "nazwy", "", ""},
        {1, kTypeString, 50, 50, 5900, 170, "", "PLI:NAZWY", "@S128"},
        {1, kTypeLine, 50, 280, 5900, 0, "", "", ""},
        {11, kTypeString, 5250, 30, 700, 135, "", "", "pStrona <<<#p"}}},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.module);
    ReportSpec r;
    ASSERT_EQ(loadReport(layout.module, kReportLayout, &r), kResourceOk);
    EXPECT_EQ(r.fontName, "Arial CE");
    EXPECT_EQ(r.area.x, 1000);
    EXPECT_EQ(r.area.y, 1540);
    EXPECT_EQ(r.area.width, 6000);
    EXPECT_EQ(r.area.height, 7460);
    const ReportBand* header = r.band(2);
    const ReportBand* detail = r.band(1);
    const ReportBand* footer = r.band(11);
    // The bands are used through pointers from here on, so a missing one has to end the test
    // before it is dereferenced.
    ASSERT_TRUE(header && detail && footer);
    EXPECT_EQ(header->kind, kBandHeader);
    EXPECT_EQ(header->box.x, 1000);
    EXPECT_EQ(header->box.y, 1000);
    EXPECT_EQ(header->box.width, 6000);
    EXPECT_EQ(header->box.height, 540);
    EXPECT_EQ(detail->kind, kBandDetail);
    EXPECT_EQ(detail->box.width, 6000);
    EXPECT_EQ(detail->box.height, 280);
    EXPECT_EQ(footer->kind, kBandFooter);
    EXPECT_EQ(footer->box.y, 9000);
    EXPECT_EQ(footer->box.height, 219);
    EXPECT_TRUE(footer->items.at(0).pageNumber);
    // Gathered for its length alone, so the strings stay empty. The totals are 5 + 3 + 1 = 9 items
    // for the test report and 3 + 2 + 1 = 6 for pli.
    std::vector<Item> got;
    for (const ReportBand& band : r.bands)
      for (const ReportItem& i : band.items)
        got.push_back({band.number, i.type, i.box.x, i.box.y, i.box.width, i.box.height, "", "", ""});
    ASSERT_EQ(got.size(), layout.items.size());
    // Runs on across the bands and is not reset for each, because the table is one flat list. The
    // size check above keeps it in range.
    size_t n = 0;
    for (const ReportBand& band : r.bands) {
      for (const ReportItem& i : band.items) {
        const Item& e = layout.items[n++];
        // n has already moved on, so the trace counts from 1: the first item of the header is
        // reported as 1.
        SCOPED_TRACE(n);
        EXPECT_EQ(band.number, e.band);
        EXPECT_EQ(i.type, e.type);
        EXPECT_EQ(i.box.x, e.x);
        EXPECT_EQ(i.box.y, e.y);
        EXPECT_EQ(i.box.width, e.width);
        EXPECT_EQ(i.box.height, e.height);
        EXPECT_EQ(i.text, e.text);
        EXPECT_EQ(i.use, e.use);
        EXPECT_EQ(i.picture, e.picture);
      }
    }
  }
}

}  // namespace
}  // namespace qv::testapp
