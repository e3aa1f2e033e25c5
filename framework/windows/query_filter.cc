/*
 * Keeps the columns offered to the user and turns the conditions typed for them into one filter
 * text. composeFilter has rowConditions read each row, writes every resulting condition through
 * conditionText and joins them with " AND " up to a length limit. buildFilterText returns that
 * text, while filterFits composes it again just to learn whether something was left out. Columns
 * must be added before their conditions can be set, and names are compared in upper case.
 */
#include "framework/windows/query_filter.h"

#include "framework/windows/query_conditions.h"
#include "runtime/values/locale_tables.h"

namespace qv::framework {
namespace {

constexpr size_t kFilterLimit = 4999;

std::string upperName(std::string_view text) {
  std::string out(text);
  // The cast to an unsigned byte keeps Windows-1250 letters above 127 from becoming negative
  // codes.
  for (char& c : out) c = static_cast<char>(upperCase(static_cast<uint8_t>(c)));
  return out;
}

std::string quoted(std::string_view value) {
  std::string out = "'";
  for (char c : value) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string conditionText(const QueryFieldRow& row, const QueryCondition& c) {
  std::string name = row.NAME;
  bool named = c.op == kQueryContains || c.op == kQueryBeginsWith;
  // The named operators search in text, so a column that is not a string is first formatted with
  // its picture, as in FORMAT(N,@N6).
  if (named && !isStringPicture(row.PICTURE) && !row.PICTURE.empty()) {
    name = "FORMAT(" + name + ",@" + row.PICTURE + ")";
  }
  if (c.upper && name.find("UPPER(") == std::string::npos) name = "UPPER(" + name + ")";
  if (c.op == kQueryContains) return "INSTRING(" + quoted(c.value) + "," + name + ",1,1) <> 0";
  if (c.op == kQueryBeginsWith) {
    // The length is that of the value before its apostrophes are doubled: O'B counts 3, though it
    // is written 'O''B'.
    return "SUB(" + name + ",1," + std::to_string(c.value.size()) + ") = " + quoted(c.value);
  }
  std::string op = c.op == kQueryDifferent ? std::string("<>") : c.op;
  return "(" + name + " " + op + " " + (c.numeric ? c.value : quoted(c.value)) + ")";
}

}  // namespace

void QueryFilter::setUp(ErrorReporter* reporter, std::string_view family, SettingsFile* settings) {
  queryReporter = reporter;
  queryFamily = std::string(family);
  querySettings = settings;
  savedQueriesEnabled = settings != nullptr;
}

void QueryFilter::tearDown() {
  QueryFields.clear();
  queryMenuItems.clear();
  currentQueryName.clear();
}

QueryFieldRow* QueryFilter::addField(std::string_view name, std::string_view title, std::string_view picture,
                                     bool forceEditPicture) {
  std::string key = upperName(clipQueryText(name.substr(0, QueryFieldRow::kNameWidth)));
  if (key.empty() || findField(key)) return nullptr;
  // As written in a list's format text: between at-signs.
  if (!picture.empty() && picture.front() == '@') picture.remove_prefix(1);
  if (!picture.empty() && picture.back() == '@') picture.remove_suffix(1);
  QueryFieldRow row;
  row.NAME = key;
  row.TITLE = std::string(title.substr(0, QueryFieldRow::kTitleWidth));
  row.PICTURE = clipQueryText(picture.substr(0, QueryFieldRow::kPictureWidth));
  row.FORCEEDITPICTURE = forceEditPicture;
  QueryFields.push_back(std::move(row));
  // Points into the vector: a later addField may move the rows and leave this pointer dangling.
  return &QueryFields.back();
}

QueryFieldRow* QueryFilter::findField(std::string_view name) {
  std::string key = upperName(clipQueryText(name));
  for (QueryFieldRow& row : QueryFields) {
    if (row.NAME == key) return &row;
  }
  return nullptr;
}

void QueryFilter::clearConditions() {
  for (QueryFieldRow& row : QueryFields) {
    row.LOW.clear();
    row.MIDDLE.clear();
    row.HIGH.clear();
  }
}

std::string QueryFilter::buildFilterText() const {
  bool complete = true;
  return composeFilter(&complete);
}

bool QueryFilter::filterFits() const {
  bool complete = true;
  (void)composeFilter(&complete);
  return complete;
}

std::string QueryFilter::composeFilter(bool* complete) const {
  std::string text;
  std::vector<QueryCondition> conditions;
  for (const QueryFieldRow& row : QueryFields) {
    // One unusable value drops the whole row, its other bound included.
    if (rowConditions(row, &conditions) != kQueryOk) continue;
    for (const QueryCondition& c : conditions) {
      // Every text contains the empty text: such a condition would only hide every row.
      if (c.op == kQueryContains && c.value.empty()) continue;
      std::string part = conditionText(row, c);
      // The 5 is the length of " AND ", which the first condition does not need.
      size_t joined = text.empty() ? part.size() : text.size() + 5 + part.size();
      if (joined > kFilterLimit) {
        *complete = false;
        // Goes on instead of stopping, so a shorter condition further down can still find room.
        continue;
      }
      if (!text.empty()) text += " AND ";
      text += part;
    }
  }
  return text;
}

}  // namespace qv::framework
