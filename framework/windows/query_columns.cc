/*
 * Reads a list control's column formats and offers each column to a query as a field, titled by
 * its heading or, failing that, its label.
 */
#include "framework/windows/query_columns.h"

#include "framework/windows/query_filter.h"
#include "toolkit/list_format.h"
#include "toolkit/toolkit.h"

namespace qv::framework {

int addListColumns(QueryFilter& query, int list, const std::vector<QueryColumn>& columns) {
  int added = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    int column = static_cast<int>(i) + 1;
    std::string format = tk::getProperty(list, tk::kPropColumnFormat, column);
    std::vector<tk::ListColumn> parsed;
    // The first column without a readable format ends the walk, so labels past the list's last
    // column add nothing.
    if (format.empty() || !tk::parseListFormat(format, &parsed) || parsed.empty()) break;
    const QueryColumn& c = columns[i];
    std::string name = c.caseless ? "UPPER(" + c.label + ")" : c.label;
    std::string title = parsed[0].header.empty() ? c.label : parsed[0].header;
    if (query.addField(name, title, parsed[0].picture)) ++added;
  }
  return added;
}

}  // namespace qv::framework
