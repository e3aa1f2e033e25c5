#pragma once
// Query by example: the user narrows a record list or a report by typing conditions per
// column (a value, a low and a high bound, with operator characters and wildcards), and
// the query turns them into a filter text of the expression language. Named queries are
// kept in the settings file, the last one used under "tsMRU", and offered in a "Widok"
// submenu of the list's popup menu.
//
// What a user types never changes what the filter means: a string value is always one
// quoted literal, and any other value is written only after it has been read as a number
// (directly, or through the column's picture). checkConditions names the first value that
// cannot be used; editQuery keeps its dialog open until every value can, and
// buildFilterText leaves out a condition whose value cannot be used.
//
// Texts are Windows-1250, like every text that crosses the toolkit. One query belongs to
// its procedure's thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv::framework {

class ErrorReporter;
class PopupMenu;
class SettingsFile;

// The named operators of the dialog's operator choice and of the conditions.
inline constexpr const char* kQueryContains = "Zawiera";
inline constexpr const char* kQueryBeginsWith = "Zaczyna si\xEA";  // "Zaczyna się"
inline constexpr const char* kQueryDifferent = "R\xF3\xBFne";      // "Różne"

// The saved query that remembers the last query picked from the menu.
inline constexpr const char* kQueryMostRecent = "tsMRU";
// The settings file's section and sector type of saved queries.
inline constexpr const char* kQuerySection = "Query";

// Status codes.
inline constexpr int kQueryOk = 0;
inline constexpr int kQueryRefused = 5;  // a value or name that cannot be used

// Catalogue id: a saved column is not offered and is dropped from the query.
inline constexpr int kQueryColumnNotOffered = 41;

struct QueryFieldRow {
  static constexpr size_t kNameWidth = 99;
  static constexpr size_t kTitleWidth = 99;
  static constexpr size_t kPictureWidth = 39;
  static constexpr size_t kValueWidth = 499;

  std::string NAME;     // upper case: a field label, or UPPER(label) for a caseless column
  std::string TITLE;    // the caption in the dialog
  std::string PICTURE;  // display picture without "@"; "S..." marks a string column
  std::string LOW;
  std::string MIDDLE;
  std::string HIGH;
  bool FORCEEDITPICTURE = false;  // values are used as typed, never through the picture
};

// One comparison read from a row.
struct QueryCondition {
  std::string op;        // "=", "<", ">", "<=", ">=", "<>", "~=", "~<", "~>" or a named operator
  std::string value;     // the value as it goes into the filter (converted, upper-cased)
  bool upper = false;    // compared without regard to case
  bool numeric = false;  // written unquoted (checked as a number)
};

// An item this query placed in a popup menu: a saved query (or the command
// "tsQBEClear") and the name of its menu entry.
struct QueryMenuItem {
  std::string query;
  std::string item;
};

class QueryFilter {
 public:
  QueryFilter() = default;
  virtual ~QueryFilter() = default;
  QueryFilter(const QueryFilter&) = delete;
  QueryFilter& operator=(const QueryFilter&) = delete;

  // family names the owner of the saved queries (the procedure, "Browsetest"); without a
  // settings file no query is saved or offered.
  void setUp(ErrorReporter* reporter, std::string_view family, SettingsFile* settings = nullptr);
  void tearDown();

  // Offers a column: name (upper-cased and cut to 99), title and picture (the at-signs
  // around it are dropped). Returns the row, or null when the name is blank or already
  // offered.
  QueryFieldRow* addField(std::string_view name, std::string_view title, std::string_view picture,
                          bool forceEditPicture = false);
  // The row of that name (compared in upper case), or null.
  QueryFieldRow* findField(std::string_view name);

  // Virtual operation, first slot: shows the dialog in which the user edits LOW, MIDDLE
  // and HIGH of every row. Callers pass 1. Non-zero when the user accepted new conditions.
  virtual int editQuery(int flag);

  // The filter text of the conditions: one per value, in row order, joined by " AND ",
  // at most 4999 characters (a condition that would not fit is left out whole). Empty
  // when every condition is blank.
  std::string buildFilterText() const;
  // False when buildFilterText had to leave a condition out for want of room.
  bool filterFits() const;
  // kQueryOk, or kQueryRefused with a message for the user and the row (0-based) of the
  // first value that cannot be used.
  int checkConditions(std::string* message, size_t* row = nullptr) const;
  // The conditions one row gives (none, one or two); kQueryRefused with a message when a
  // value cannot be used.
  int rowConditions(const QueryFieldRow& row, std::vector<QueryCondition>* out, std::string* message = nullptr) const;

  void clearConditions();

  // Saved queries. A name may hold any character but must not be blank; names compare
  // without regard to case. kQueryRefused when there is no settings file, the name is
  // blank or too long, or the file refused the entries.
  int saveQuery(std::string_view name);
  // Clears the conditions and fills MIDDLE from the saved query; a saved column that is
  // not offered shows message 41 and is dropped. kQueryOk also when nothing was saved
  // under that name (the conditions then stay clear).
  int loadQuery(std::string_view name);
  // The names of the saved queries of this family, in name order, without "tsMRU".
  void listSavedQueries(std::vector<std::string>* names) const;

  // The "Widok" submenu of saved queries in the list's popup menu; choosing a query acts
  // on queryControl.
  void rebuildQueryMenu(PopupMenu& popup, int queryControl);
  // After the popup's choice: loads the chosen query (none or "Wy&czyść": clears) and
  // remembers it as "tsMRU". True when a query was applied; false without saved queries.
  bool pickQueryFromMenu(PopupMenu& popup);

  // Fields, in stored order.
  ErrorReporter* queryReporter = nullptr;
  std::vector<QueryFieldRow> QueryFields;
  std::string queryFamily;
  SettingsFile* querySettings = nullptr;
  std::vector<QueryMenuItem> queryMenuItems;
  bool savedQueriesEnabled = false;
  std::string queryItemIcon;
  std::string queryMenuIcon;
  std::string currentQueryName;

 private:
  std::string composeFilter(bool* complete) const;
};

}  // namespace qv::framework
