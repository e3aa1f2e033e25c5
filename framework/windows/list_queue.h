#pragma once
// The list queue of a record browser as a list control sees it, and the view positions
// its rows carry.
//
// A list control asks only for the rows it shows; QueueListSource formats those rows of
// the queue through the columns' pictures and nothing else.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "query/view_declaration.h"
#include "runtime/queues/queue.h"
#include "runtime/queues/queue_rows.h"
#include "runtime/values/value_ref.h"
#include "toolkit/toolkit.h"

namespace qv::framework {

class QueueListSource : public tk::ListSource {
 public:
  QueueListSource() = default;
  void attach(Queue* queue, std::vector<QueueColumn> columns) {
    queue_ = queue;
    columns_ = std::move(columns);
    recent_.clear();
    byRow_.clear();
    columnRefs_.clear();
  }
  int rowCount() override;
  void formatRow(int row, std::vector<std::string>* cells) override;
  // Rows formatted since the last reset (tests and benchmarks prove that paging formats
  // only what is on show).
  int64_t formatted() const { return formatted_; }
  void resetFormatted() { formatted_ = 0; }

 private:
  Queue* queue_ = nullptr;
  std::vector<QueueColumn> columns_;
  std::vector<std::string> texts_;
  int64_t formatted_ = 0;
  // Rows formatted lately, by the bytes of their columns: scrolling moves rows that are
  // already on show, and a row is formatted again only when its columns changed.
  struct Shown {
    std::string columns;
    std::vector<std::string> cells;
  };
  std::vector<Shown> recent_;
  size_t next_ = 0;
  // While the queue is unchanged, row n is what it was: its entry in recent_ (from 0),
  // -1 unknown.
  std::vector<int> byRow_;
  uint32_t rowsAt_ = 0;
  std::vector<uint8_t> entry_;
  std::string key_;
  // The columns' fields over entry_, made when it first has its size: each row on show is
  // formatted without making a reference to each of its fields. badColumn_: a column names
  // no field of the layout, and no row formats (as formatRecord answers).
  void bindColumns();
  std::vector<std::unique_ptr<ValueRef>> columnRefs_;
  const uint8_t* refsOver_ = nullptr;
  size_t refsSize_ = 0;
  bool badColumn_ = false;
};

// The length of a view position kept in a blank-padded text field: the counted string
// is walked, so trailing blanks that belong to it stay. The whole text when it does not
// parse.
size_t viewPositionLength(std::string_view field);

// View operations the browser needs beyond the view controller's; each returns the
// view's error number (0 success). Nothing is posted to the error state.
int32_t viewPosition(const ViewDeclaration& view, std::string* position);
// The next read continues after the position (in the read direction).
int32_t resetViewAfter(const ViewDeclaration& view, std::string_view position);
// The next forward read delivers the record at the position itself.
int32_t resetViewAt(const ViewDeclaration& view, std::string_view position);
// The next read starts at the primary file's current record.
int32_t resetViewToFile(const ViewDeclaration& view);
int32_t regetView(const ViewDeclaration& view, std::string_view position);
int32_t watchView(const ViewDeclaration& view);
int32_t flushView(const ViewDeclaration& view);

}  // namespace qv::framework
