// Saved queries in the settings file: section "Query", one sector
// FAMILY$NAME$$Query per query. The entry named by the sector holds the number of rows;
// entry n holds the row's NAME and MIDDLE, and its LOW and HIGH when either is set,
// as the columns of a list entry.
#include <algorithm>
#include <charconv>

#include "framework/data/error_reporter.h"
#include "framework/data/settings_file.h"
#include "framework/windows/query_conditions.h"
#include "framework/windows/query_filter.h"
#include "framework/windows/query_saved_names.h"

namespace qv::framework {
namespace {

constexpr size_t kEntryMax = 999;  // longer values are not read back whole

int countFrom(std::string_view text) {
  int n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  (void)end;
  return ec == std::errc() && n > 0 ? n : 0;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The sector item a name is kept under: an existing query of the same name in another
// letter case keeps its item, since the file's keys would be shared anyway.
std::string itemFor(const SettingsFile& settings, const std::string& family, std::string_view name) {
  for (const SectorEntry& e : settings.findSectors(family, "", kQuerySection)) {
    if (sameQueryName(decodeQueryName(e.item), name)) return e.item;
  }
  return encodeQueryName(name);
}

}  // namespace

int QueryFilter::saveQuery(std::string_view name) {
  std::string clipped = clipQueryText(name);
  if (!querySettings || clipped.empty() || clipped.size() > QueryFieldRow::kNameWidth) return kQueryRefused;
  std::string item = itemFor(*querySettings, queryFamily, clipped);
  std::string sector = SettingsFile::sectorName(kQuerySection, item, queryFamily);
  std::vector<std::string> entries;
  for (const QueryFieldRow& row : QueryFields) {
    std::string low = clipQueryText(row.LOW), middle = clipQueryText(row.MIDDLE), high = clipQueryText(row.HIGH);
    if (low.empty() && middle.empty() && high.empty()) continue;
    std::string entry = SettingsFile::escapeColumn(row.NAME) + "," + SettingsFile::escapeColumn(middle);
    if (!low.empty() || !high.empty()) {
      entry += "," + SettingsFile::escapeColumn(low) + "," + SettingsFile::escapeColumn(high);
    }
    if (entry.size() > kEntryMax) return kQueryRefused;
    entries.push_back(std::move(entry));
  }
  if (querySettings->registerSector(sector) != kSettingsOk) return kQueryRefused;
  std::string prefix = queryEntryPrefix(sector);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (querySettings->writeValue(kQuerySection, prefix + "_" + std::to_string(i + 1), entries[i]) != kSettingsOk) {
      return kQueryRefused;
    }
  }
  // The count last: a query cut short by a failed write reads back as the old one.
  if (querySettings->writeValue(kQuerySection, prefix, std::to_string(entries.size())) != kSettingsOk) {
    return kQueryRefused;
  }
  return kQueryOk;
}

int QueryFilter::loadQuery(std::string_view name) {
  clearConditions();
  std::string clipped = clipQueryText(name);
  if (!querySettings || clipped.empty()) return kQueryOk;
  std::string sector =
      SettingsFile::sectorName(kQuerySection, itemFor(*querySettings, queryFamily, clipped), queryFamily);
  std::string prefix = queryEntryPrefix(sector);
  int count = countFrom(querySettings->readValueOrEmpty(kQuerySection, prefix));
  for (int i = 1; i <= count; ++i) {
    std::string stored = querySettings->readValueOrEmpty(kQuerySection, prefix + "_" + std::to_string(i));
    if (stored.empty()) break;
    std::vector<std::string> fields = SettingsFile::splitFields(stored);
    fields.resize(std::max<size_t>(fields.size(), 4));
    const std::string& column = fields[0];
    std::string value = fields[1];
    QueryFieldRow* row = findField(column);
    std::string upperColumn;
    for (char c : column) upperColumn += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (!row && !startsWith(upperColumn, "UPPER(")) row = findField("UPPER(" + column + ")");
    if (!row && startsWith(upperColumn, "UPPER(") && upperColumn.size() > 7 && upperColumn.back() == ')') {
      // Saved for a caseless column, offered as one that minds case: "^" keeps the
      // comparison caseless.
      row = findField(column.substr(6, column.size() - 7));
      if (row && (row->PICTURE.empty() || isStringPicture(row->PICTURE)) &&
          value.substr(0, 2).find('^') == std::string::npos) {
        value.insert(0, "^");
      }
    }
    if (!row) {
      if (queryReporter) {
        queryReporter->setFieldName(column);
        (void)queryReporter->report(kQueryColumnNotOffered);  // a notice: the query goes on
      }
      continue;
    }
    auto cut = [](std::string text) {
      if (text.size() > QueryFieldRow::kValueWidth) text.resize(QueryFieldRow::kValueWidth);
      return text;
    };
    row->MIDDLE = cut(value);
    row->LOW = cut(fields[2]);
    row->HIGH = cut(fields[3]);
  }
  return kQueryOk;
}

void QueryFilter::listSavedQueries(std::vector<std::string>* names) const {
  names->clear();
  if (!querySettings) return;
  for (const SectorEntry& e : querySettings->findSectors(queryFamily, "", kQuerySection)) {
    std::string name = decodeQueryName(e.item);
    if (sameQueryName(name, kQueryMostRecent)) continue;
    bool known =
        std::any_of(names->begin(), names->end(), [&](const std::string& n) { return sameQueryName(n, name); });
    if (!known) names->push_back(std::move(name));
  }
  std::sort(names->begin(), names->end());
}

}  // namespace qv::framework
