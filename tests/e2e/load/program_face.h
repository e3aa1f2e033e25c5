// What a user sees of each program: the captions of its windows, the numbers of the
// controls a session uses and the texts of the messages it expects. The two programs lay
// their lists and forms out alike, so one scripted user drives either.
#pragma once

#include <string>
#include <vector>

namespace qv::load {

enum class Table { Test, Pli };

struct TableFace {
  std::string list;    // the list's caption
  std::string insert;  // the form's caption when it adds a record
  std::string change;  // and when it changes one
  int nameEntry = 0;
  int phoneEntry = 0;  // 0: the table has no phone
  int save = 0;
  int cancel = 0;
  int browseItem = 0;  // the frame's menu items
  int reportItem = 0;
};

struct ProgramFace {
  std::string program;  // "test" or "orvik"
  std::string frame;    // the frame's caption
  TableFace test;
  TableFace pli;
  std::string preview;  // the caption of a report's preview
  // The question before a delete, and the button that says yes to it.
  std::string confirmDeleteCaption;
  std::string confirmYes;
  // The questions a form may ask when the user cancels it, each with the answer that
  // leaves it without saving.
  std::vector<std::pair<std::string, std::string>> leaving;
  // The questions that offer to try a failed save or delete again, with the answer that
  // gives up.
  std::vector<std::pair<std::string, std::string>> retrying;
  // The captions of the messages telling that another station changed the record first.
  std::vector<std::string> changedElsewhere;

  const TableFace& table(Table t) const { return t == Table::Test ? test : pli; }
};

// The list controls, the same in both programs.
inline constexpr int kList = 1;
inline constexpr int kInsert = 2;
inline constexpr int kChange = 3;
inline constexpr int kDelete = 4;
inline constexpr int kClose = 7;
inline constexpr int kMenuEnd = -3;

const ProgramFace& testFace();
const ProgramFace& orvikFace();

const char* tableName(Table t);

}  // namespace qv::load
