// The query dialog: one line per offered column with its title, a choice of the named
// operators, the value and the two bounds; "OK", "Anuluj", "Wyczyść" and "Zapisz jako…".
#include <algorithm>
#include <string>
#include <vector>

#include "framework/windows/query_conditions.h"
#include "framework/windows/query_dialog_layout.h"
#include "framework/windows/query_filter.h"
#include "toolkit/toolkit.h"

namespace qv::framework {
namespace {

using namespace query_dialog;

constexpr const char* kCaption = "Zapytanie";

// A named operator chosen in the dialog lives in MIDDLE as the wildcard or operator
// characters it stands for, so that saved queries keep it.
struct MiddleShown {
  std::string op;
  std::string value;
};

MiddleShown splitMiddle(std::string_view middle) {
  std::string text = clipQueryText(middle);
  if (text.size() > 1 && text.front() == '*') return {kQueryContains, text.substr(1)};
  if (text.size() > 1 && text.back() == '*') return {kQueryBeginsWith, text.substr(0, text.size() - 1)};
  if (text.size() > 2 && text.compare(0, 2, "<>") == 0 && text.find_first_of("=<>~", 2) != 2) {
    return {kQueryDifferent, text.substr(2)};
  }
  return {"", text};
}

// Folds the operator choice into the typed value; false when the choice names no
// operator.
bool joinMiddle(std::string_view op, std::string_view typed, std::string* middle) {
  std::string choice = clipQueryText(op);
  std::string value = clipQueryText(typed);
  if (choice.empty() || choice == "=") {
    *middle = value;
  } else if (choice == kQueryContains) {
    *middle = value.empty() ? value : "*" + value;
  } else if (choice == kQueryBeginsWith) {
    *middle = value.empty() ? value : value + "*";
  } else if (choice == kQueryDifferent) {
    *middle = "<>" + value;
  } else if (choice.find_first_not_of("=<>~") == std::string::npos) {
    *middle = choice + value;
  } else {
    return false;
  }
  return true;
}

std::string cut(std::string text) {
  if (text.size() > QueryFieldRow::kValueWidth) text.resize(QueryFieldRow::kValueWidth);
  return text;
}

void showRow(const QueryFieldRow& row, size_t r) {
  tk::setProperty(rowControl(r, kTitle), tk::kPropText, row.TITLE);
  MiddleShown middle = splitMiddle(row.MIDDLE);
  tk::setProperty(rowControl(r, kOperator), tk::kPropFrom,
                  std::string("|") + kQueryContains + "|" + kQueryBeginsWith + "|" + kQueryDifferent);
  tk::setProperty(rowControl(r, kOperator), tk::kPropText, middle.op);
  tk::setProperty(rowControl(r, kMiddle), tk::kPropText, middle.value);
  tk::setProperty(rowControl(r, kLow), tk::kPropText, clipQueryText(row.LOW));
  tk::setProperty(rowControl(r, kHigh), tk::kPropText, clipQueryText(row.HIGH));
  // Values are typed as the column shows them; the tip tells how.
  std::string tip;
  if (!row.PICTURE.empty() && !isStringPicture(row.PICTURE)) {
    tip = row.FORCEEDITPICTURE ? std::string("Liczba") : "Jak w kolumnie: @" + row.PICTURE;
  }
  for (int part : {kMiddle, kLow, kHigh}) tk::setProperty(rowControl(r, part), tk::kPropToolTip, tip);
}

// Lays the window out for `rows` rows: the others are hidden and the buttons move up.
void layOut(size_t rows) {
  for (size_t r = rows; r < kMaxRows; ++r) tk::hide(rowControl(r, kTitle), rowControl(r, kHigh));
  int buttonY = kFirstRowY + static_cast<int>(rows) * kRowHeight + kButtonY;
  for (int b : {kOkButton, kCancelButton, kClearButton, kSaveButton}) tk::setPosition(b, tk::kKeep, buttonY);
  tk::setPosition(0, tk::kKeep, tk::kKeep, kWidth, heightFor(rows));
}

// The name for "Zapisz jako…", asked in a window of its own; empty when cancelled.
std::string askQueryName(const std::string& suggestion) {
  tk::WindowId id = 0;
  if (tk::openStructure(kModule, kNameWindow, &id) != tk::kOk) return {};
  tk::setProperty(kNameEntry, tk::kPropText, suggestion);
  tk::select(kNameEntry);
  std::string name;
  tk::EventLoop loop;
  while (int e = loop.next()) {
    if (e != tk::kEventAccepted) continue;
    int control = tk::accepted();
    if (control == kNameOk || control == kNameEntry) {
      std::string typed = clipQueryText(tk::getProperty(kNameEntry, tk::kPropText));
      if (control == kNameEntry && typed.empty()) continue;
      if (typed.find_first_not_of(' ') == std::string::npos) {
        tk::message("Podaj nazw\xEA zapytania.", kCaption, tk::kIconExclamation);
        tk::select(kNameEntry);
        continue;
      }
      name = typed;
      tk::post(tk::kEventCloseWindow);
    } else if (control == kNameCancel) {
      tk::post(tk::kEventCloseWindow);
    }
  }
  return name;
}

}  // namespace

int QueryFilter::editQuery(int /*flag*/) {
  registerWindows();
  tk::WindowId id = 0;
  if (tk::openStructure(kModule, kConditionsWindow, &id) != tk::kOk) return 0;
  size_t rows = std::min(QueryFields.size(), kMaxRows);
  layOut(rows);
  for (size_t r = 0; r < rows; ++r) showRow(QueryFields[r], r);
  if (querySettings == nullptr || !savedQueriesEnabled) tk::disable(kSaveButton);
  if (rows > 0) tk::select(rowControl(0, kMiddle));

  // The conditions on show, read into a copy of the rows; false with the control to
  // correct when one cannot be used.
  auto takeShown = [&](std::vector<QueryFieldRow>* out, int* wrong, std::string* message) {
    *out = QueryFields;
    for (size_t r = 0; r < rows; ++r) {
      QueryFieldRow& row = (*out)[r];
      std::string op = tk::getProperty(rowControl(r, kOperator), tk::kPropText);
      if (!joinMiddle(op, tk::getProperty(rowControl(r, kMiddle), tk::kPropText), &row.MIDDLE)) {
        *message = "Nieznany operator \"" + clipQueryText(op) + "\" w kolumnie " + row.TITLE +
                   ". Wybierz Zawiera, Zaczyna si\xEA, R\xF3\xBFne albo pozostaw puste.";
        *wrong = rowControl(r, kOperator);
        return false;
      }
      row.MIDDLE = cut(row.MIDDLE);
      row.LOW = cut(clipQueryText(tk::getProperty(rowControl(r, kLow), tk::kPropText)));
      row.HIGH = cut(clipQueryText(tk::getProperty(rowControl(r, kHigh), tk::kPropText)));
      std::vector<QueryCondition> conditions;
      if (rowConditions(row, &conditions, message) != kQueryOk) {
        *wrong = rowControl(r, !clipQueryText(row.LOW).empty() ? kLow : kMiddle);
        // The bound or value that failed: try each alone to point at it.
        for (int part : {kMiddle, kLow, kHigh}) {
          QueryFieldRow alone = row;
          if (part != kLow) alone.LOW.clear();
          if (part != kHigh) alone.HIGH.clear();
          if (part != kMiddle) alone.MIDDLE.clear();
          std::string ignored;
          if (rowConditions(alone, &conditions, &ignored) != kQueryOk) {
            *wrong = rowControl(r, part);
            break;
          }
        }
        return false;
      }
    }
    QueryFilter probe;
    probe.QueryFields = *out;
    if (!probe.filterFits()) {
      *message = "Zapytanie jest za d\xB3ugie. Usu\xF1 cz\xEA\x9C\xE6 warunk\xF3w.";
      *wrong = rows > 0 ? rowControl(0, kMiddle) : 0;
      return false;
    }
    return true;
  };

  int accepted = 0;
  tk::EventLoop loop;
  while (int e = loop.next()) {
    if (e != tk::kEventAccepted) continue;
    int control = tk::accepted();
    if (control == kOkButton || control == kSaveButton) {
      std::vector<QueryFieldRow> shown;
      int wrong = 0;
      std::string message;
      if (!takeShown(&shown, &wrong, &message)) {
        tk::message(message, kCaption, tk::kIconExclamation);
        if (wrong) tk::select(wrong);
        continue;
      }
      if (control == kSaveButton) {
        std::string name = askQueryName(currentQueryName == kQueryMostRecent ? std::string() : currentQueryName);
        if (name.empty()) continue;
        std::vector<QueryFieldRow> kept = std::move(QueryFields);
        QueryFields = shown;
        int saved = saveQuery(name);
        QueryFields = std::move(kept);
        if (saved != kQueryOk) {
          tk::message("Nie mo\xBFna zapisa\xE6 zapytania \"" + name + "\".", kCaption, tk::kIconExclamation);
          continue;
        }
        currentQueryName = name;
        continue;
      }
      QueryFields = std::move(shown);
      accepted = 1;
      tk::post(tk::kEventCloseWindow);
    } else if (control == kCancelButton) {
      tk::post(tk::kEventCloseWindow);
    } else if (control == kClearButton) {
      for (size_t r = 0; r < rows; ++r) {
        for (int part : {kOperator, kMiddle, kLow, kHigh}) tk::setProperty(rowControl(r, part), tk::kPropText, "");
      }
      if (rows > 0) tk::select(rowControl(0, kMiddle));
    }
  }
  return accepted;
}

}  // namespace qv::framework
