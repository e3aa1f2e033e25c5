/*
 * Turns the texts typed in a query row into conditions, each an operator with a value, or refuses
 * the row with a message for the user. rowConditions picks which of the low, high and middle texts
 * count, splits each with parseQueryOperator, then takes off wildcards and "^" and, for columns
 * that are not strings, reads the value as a number through the picture. The order of these steps
 * matters, since each works on what the one before left in the value. checkConditions runs the
 * same reading over the rows just to find the first that fails.
 */
#include "framework/windows/query_conditions.h"

#include "framework/windows/query_filter.h"
#include "framework/windows/query_number.h"
#include "runtime/values/locale_tables.h"
#include "runtime/values/picture_descriptor.h"
#include "runtime/values/picture_format.h"

namespace qv::framework {
namespace {

constexpr std::string_view kOperatorChars = "=<>~";

bool contains(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

// The expression language's operator for a run of operator characters.
std::string operatorFromRun(std::string_view run) {
  // Only the presence of a character counts, not its place or number, so "=>" and ">=" both give
  // ">=". A "~" turns the comparison round: "~<>" comes out as "=".
  bool less = contains(run, '<'), greater = contains(run, '>');
  bool negated = contains(run, '~'), equal = contains(run, '=');
  if (less && greater) return negated ? "=" : "<>";
  if (less) return negated ? "~<" : equal ? "<=" : "<";
  if (greater) return negated ? "~>" : equal ? ">=" : ">";
  if (negated) return "~=";
  return equal ? "=" : "";
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(upperCase(static_cast<uint8_t>(c)));
  return out;
}

bool hasDigit(std::string_view text) {
  for (char c : text) {
    if (c >= '0' && c <= '9') return true;
  }
  return false;
}

bool hasMonthName(const PictureDescriptor& picture) {
  for (int i = 0; i < picture.width; ++i) {
    if (picture.cells[static_cast<size_t>(i)].code == kCellMonthName) return true;
  }
  return false;
}

// Whether a text typed for a number or a date holds only what the picture can read: a
// letter must be the picture's own text (a currency), an exponent, a month name or an
// AM/PM mark. The picture's reading is lenient and would take the digits out of any text.
bool fitsPicture(std::string_view text, const PictureDescriptor& picture) {
  // A text without digits can be read only by a date picture that spells out the month.
  if (!hasDigit(text) && !(picture.type == PictureType::Date && hasMonthName(picture))) return false;
  bool anyLetter = false;
  for (int i = 0; i < picture.width; ++i) {
    uint8_t code = picture.cells[static_cast<size_t>(i)].code;
    // One month name or AM/PM cell lets every letter through; whether the word makes sense is left
    // to deformatText.
    anyLetter |= code == kCellMonthName || code == kCellAmPm;
  }
  // These two picture types may hold letters anywhere, so they need only pass the digit test
  // above.
  if (picture.type == PictureType::Pattern || picture.type == PictureType::KeyIn) return true;
  for (char ch : text) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (!localeTables().isLetter(c) && !(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z')) continue;
    if (anyLetter) continue;
    if (picture.type == PictureType::Scientific && (c == 'e' || c == 'E')) continue;
    bool own = false;
    for (int i = 0; i < picture.width && !own; ++i) {
      const PictureCell& cell = picture.cells[static_cast<size_t>(i)];
      // The match is exact, so a currency typed in another case than the picture's is refused.
      own = (cell.code == kCellLiteral || cell.code == kCellCurrency) && static_cast<uint8_t>(cell.fill) == c;
    }
    if (!own) return false;
  }
  return true;
}

// kQueryDifferent is not among them, because parseQueryOperator has already turned it into plain
// operator characters.
bool isNamedWildcard(std::string_view op) { return op == kQueryContains || op == kQueryBeginsWith; }

std::string quoteForMessage(std::string_view value) { return "\"" + std::string(value) + "\""; }

}  // namespace

// Leading spaces stay, and a text of spaces alone becomes empty, which callers take as nothing
// typed.
std::string clipQueryText(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

bool isStringPicture(std::string_view picture) {
  if (!picture.empty() && picture.front() == '@') picture.remove_prefix(1);
  return !picture.empty() && (picture.front() == 'S' || picture.front() == 's');
}

void parseQueryOperator(std::string_view incoming, std::string_view typed, std::string* op, std::string* value) {
  // The operator run ends at the first other character: "<=5" splits into "<=" and "5", while "<>"
  // alone leaves an empty value.
  size_t runEnd = typed.find_first_not_of(kOperatorChars);
  if (runEnd == std::string_view::npos) runEnd = typed.size();
  std::string run(typed.substr(0, runEnd));
  *value = std::string(typed.substr(runEnd));
  if (incoming == kQueryContains) {
    value->insert(0, "*");
  } else if (incoming == kQueryBeginsWith) {
    *value += '*';
  } else if (incoming == kQueryDifferent) {
    run += "<>";
  } else if (run.empty()) {
    // The incoming operator applies only when none was typed, so a low bound of "<5" arriving with
    // ">" becomes "<" and "5".
    run = std::string(incoming);
  }
  *op = operatorFromRun(run);
}

// Fills out with at most two conditions, both of which must be readable: a refusal clears out,
// even of a bound already accepted. A row with nothing typed succeeds with no conditions. The
// message pointer may be null.
int QueryFilter::rowConditions(const QueryFieldRow& row, std::vector<QueryCondition>* out, std::string* message) const {
  out->clear();
  // Texts longer than their fields are cut.
  auto typed = [](std::string_view text) { return clipQueryText(text.substr(0, QueryFieldRow::kValueWidth)); };
  std::string low = typed(row.LOW), middle = typed(row.MIDDLE), high = typed(row.HIGH);
  bool hasMiddle = !middle.empty();
  // (incoming operator, typed text, whether wildcards apply) per pass.
  struct Pass {
    std::string incoming;
    std::string typed;
    bool wildcards;
  };
  std::vector<Pass> passes;
  // Beside a bound, the middle text only makes the bounds inclusive and is not compared itself.
  // Low 5 and high 9 give ">5" and "<9"; with anything in the middle they give ">=5" and "<=9".
  std::string orEqual = hasMiddle ? "=" : "";
  if (!low.empty()) {
    passes.push_back({">" + orEqual, low, false});
    if (!high.empty()) passes.push_back({"<" + orEqual, high, false});
  } else if (!high.empty()) {
    passes.push_back({"<" + orEqual, high, false});
  } else if (hasMiddle) {
    passes.push_back({"=", middle, true});
  }

  bool stringColumn = isStringPicture(row.PICTURE);
  // addListColumns names a caseless column this way; its values must then be raised as well, or a
  // lower case text would never match.
  bool caseless = row.NAME.find("UPPER(") != std::string::npos;
  for (const Pass& pass : passes) {
    QueryCondition c;
    parseQueryOperator(pass.incoming, pass.typed, &c.op, &c.value);
    if (c.op.empty()) c.op = "=";
    if (pass.wildcards) {
      // Wildcards come off before "^" is looked for: "^kow*" first becomes begins-with "^kow", and
      // the next step strips the "^" and asks for upper case, giving "KOW".
      if (!c.value.empty() && c.value.front() == '*') {
        c.op = kQueryContains;
        c.value.erase(0, 1);
      } else if (!c.value.empty() && c.value.back() == '*') {
        c.op = kQueryBeginsWith;
        c.value.pop_back();
      }
    }
    // A column other than a string that takes its values as typed keeps a "^" as part of the
    // value.
    bool forced = row.FORCEEDITPICTURE && !stringColumn;
    if (!forced) {
      if (!c.value.empty() && c.value.front() == '^') {
        c.upper = true;
        c.value.erase(0, 1);
      }
      if (caseless) c.upper = true;
    }
    if (c.value.find('\0') != std::string::npos) {
      if (message) *message = "Warto\x9C\xE6 w kolumnie " + row.TITLE + " zawiera niedozwolony znak.";
      out->clear();
      return kQueryRefused;
    }
    bool named = isNamedWildcard(c.op);
    // Named wildcards skip the number reading, because they compare the text the column shows.
    if (!stringColumn && !named) {
      // Written unquoted: it must be one number, read through the picture unless the
      // column takes its values as typed.
      std::string number = c.value;
      if (!row.PICTURE.empty() && !row.FORCEEDITPICTURE && !number.empty()) {
        PictureDescriptor picture = compilePicture(row.PICTURE);
        // A text the picture cannot hold leaves the number empty, rather than letting deformatText
        // pick stray digits out of it.
        number = fitsPicture(number, picture) ? deformatText(number, picture) : std::string();
      }
      c.upper = false;
      c.numeric = true;
      // An operator typed alone compares with zero: "<>" yields the operator "<>" and the value
      // "0".
      if (c.value.empty()) {
        c.value = "0";
      } else if (auto literal = queryNumberLiteral(number)) {
        c.value = *literal;
      } else {
        // The picture is named in the message only when it was used to read the value.
        if (message) {
          *message = "Warto\x9C\xE6 " + quoteForMessage(c.value) + " w kolumnie " + row.TITLE +
                     (row.PICTURE.empty() || row.FORCEEDITPICTURE ? std::string(" nie jest liczb\xB9.")
                                                                  : " nie pasuje do formatu @" + row.PICTURE + ".");
        }
        out->clear();
        return kQueryRefused;
      }
    }
    // A wildcard on a column of another kind compares its shown text in upper case.
    if (named && !stringColumn && !row.PICTURE.empty()) c.upper = true;
    // Raised last, so that it covers "^", a caseless column and a wildcard on a formatted column
    // alike.
    if (c.upper) c.value = upper(c.value);
    out->push_back(std::move(c));
  }
  return kQueryOk;
}

// Stops at the first refused row and stores its index and message; row may be null and is left
// untouched when all rows pass. The conditions read on the way are thrown away.
int QueryFilter::checkConditions(std::string* message, size_t* row) const {
  std::vector<QueryCondition> conditions;
  for (size_t i = 0; i < QueryFields.size(); ++i) {
    if (rowConditions(QueryFields[i], &conditions, message) != kQueryOk) {
      if (row) *row = i;
      return kQueryRefused;
    }
  }
  return kQueryOk;
}

}  // namespace qv::framework
