/*
 * Composes the resource text of the query dialog and of the small window that asks for a query's
 * name, and registers both as one module. Positions and control numbers come from the constants
 * and functions the dialog code also uses, so that the text and the code that fills it agree.
 * registerWindows has to run before either window is opened.
 */
#include "framework/windows/query_dialog_layout.h"

#include <mutex>
#include <string>

#include "toolkit/resource_module.h"

namespace qv::framework::query_dialog {
namespace {

// Column positions of a row: x and width.
struct Column {
  int x;
  int width;
};
// Each column starts 4 units after the one before ends: 8 + 70 is 78, and the next begins at 82.
// The last ends at 406, where the save button ends too.
constexpr Column kTitleColumn{8, 70};
constexpr Column kOperatorColumn{82, 66};
constexpr Column kMiddleColumn{152, 102};
constexpr Column kLowColumn{258, 72};
constexpr Column kHighColumn{334, 72};

// The result begins with a space, so it can follow a control number directly.
std::string box(Column c, int y, int height) {
  return " at " + std::to_string(c.x) + " " + std::to_string(y) + " " + std::to_string(c.width) + " " +
         std::to_string(height);
}

// Every row is declared, so that the tab order runs along each row and then down; the
// dialog hides the rows it does not need and moves the buttons up.
std::string moduleText() {
  int height = heightFor(kMaxRows);
  // The same sum that layOut in the dialog makes with the actual row count, here for the full set
  // of rows; change both together.
  int buttonY = kFirstRowY + static_cast<int>(kMaxRows) * kRowHeight + kButtonY;
  std::string t;
  t += "window \"" + std::string(kConditionsWindow) + "\" {\n";
  t += "  caption \"Zapytanie\" size " + std::to_string(kWidth) + " " + std::to_string(height) + " modal\n";
  t += "  help \"Zapytanie\"\n";
  t += "  string 1" + box(kTitleColumn, 6, 10) + " text \"Kolumna\"\n";
  t += "  string 2" + box(kOperatorColumn, 6, 10) + " text \"Operator\"\n";
  t += "  string 3" + box(kMiddleColumn, 6, 10) + " text \"Wartość\"\n";
  t += "  string 4" + box(kLowColumn, 6, 10) + " text \"Od\"\n";
  t += "  string 5" + box(kHighColumn, 6, 10) + " text \"Do\"\n";
  for (size_t r = 0; r < kMaxRows; ++r) {
    int y = kFirstRowY + static_cast<int>(r) * kRowHeight;
    // The title sits 2 units lower than the fields, to line up with the text inside them, and
    // stays empty until showRow fills it.
    t += "  prompt " + std::to_string(rowControl(r, kTitle)) + box(kTitleColumn, y + 2, 10) + " text \"\"\n";
    // The choices are not declared here; showRow sets them when the dialog opens.
    t += "  dropcombo " + std::to_string(rowControl(r, kOperator)) + box(kOperatorColumn, y, 12) +
         " drop 4 msg \"Zawiera, Zaczyna się albo Różne; puste: równe\"\n";
    t += "  entry " + std::to_string(rowControl(r, kMiddle)) + box(kMiddleColumn, y, 12) +
         " msg \"Wartość; na początku może stać =, <, >, ~, a * oznacza dowolny tekst\"\n";
    t += "  entry " + std::to_string(rowControl(r, kLow)) + box(kLowColumn, y, 12) + " msg \"Najmniejsza wartość\"\n";
    t += "  entry " + std::to_string(rowControl(r, kHigh)) + box(kHighColumn, y, 12) + " msg \"Największa wartość\"\n";
  }
  // Appends to the same text and shares one height for the whole button line, so a call's place
  // decides where the button is declared.
  auto button = [&](int number, int x, int width, const char* text, const char* extra) {
    t += "  button " + std::to_string(number) + " at " + std::to_string(x) + " " + std::to_string(buttonY) + " " +
         std::to_string(width) + " " + std::to_string(kButtonHeight) + " text \"" + text + "\"" + extra + "\n";
  };
  button(kOkButton, 170, 54, "OK", " default");
  button(kCancelButton, 228, 54, "Anuluj", "");
  button(kClearButton, 286, 54, "Wyczyść", "");
  button(kSaveButton, 344, 62, "Zapisz jako…", "");
  t += "}\n";
  // The name window numbers its controls on its own, and opens on top of the dialog while that is
  // still waiting.
  t += "window \"" + std::string(kNameWindow) + "\" {\n";
  t += "  caption \"Zapisz zapytanie\" size 210 62 modal\n";
  t += "  prompt 1 at 8 8 194 10 text \"&Nazwa zapytania:\"\n";
  t += "  entry " + std::to_string(kNameEntry) + " at 8 20 194 12\n";
  t += "  button " + std::to_string(kNameOk) + " at 90 40 54 14 text \"OK\" default\n";
  t += "  button " + std::to_string(kNameCancel) + " at 148 40 54 14 text \"Anuluj\"\n";
  t += "}\n";
  return t;
}

}  // namespace

void registerWindows() {
  static std::once_flag once;
  // The dialog calls this each time it opens; only the first call builds and registers the text,
  // and a concurrent one waits for it to finish.
  std::call_once(once, [] {
    static const std::string text = moduleText();  // the registry keeps a view of it
    tk::registerModule(kModule, text);
  });
}

}  // namespace qv::framework::query_dialog
