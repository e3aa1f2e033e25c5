#pragma once
// The record processor: steps a report through its view, counting the records delivered
// and keeping a percentage of the work done, shown as "45% wykonania" in a text control
// and through a byte variable in a progress bar. The percentage follows the sort field's
// value between the first and the last record when there is a scale, else the share of
// the file's records (or of its bytes, when it cannot count its records).
//
// Nested levels are child view controllers: after each record of a level, the next level
// is restarted within the range its parent's record gives, and a level that runs out
// hands back to the one above.
//
// One processor per report procedure, used only by that procedure's thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/data/view_controller.h"
#include "framework/windows/query_filter.h"
#include "framework/windows/scroll_scale.h"

namespace qv::framework {

// The text that follows the percentage.
inline constexpr const char* kProgressSuffix = "% wykonania";

class RecordProcessor : public ViewController {
 public:
  static constexpr size_t kLimitTextLength = 64;

  // percent: the variable the progress bar shows (set to 0), or none; progressText: the
  // control that shows the percentage text (0: none); valueField: what the scale measures
  // (the processor keeps its own reference to it); scale: none, or the scale.
  int setUp(const ViewDeclaration& view, RelationHandler& primary, int progressText, const ValueRef* valueField,
            ScrollScale* scale, uint8_t* percent);
  // Gives the scale its range.
  void setProgressLimits(const std::string& low, const std::string& high);

  // Replaced virtual operations.
  void tearDown() override;
  void restart() override;

  // Virtual operations that follow those of the view controller.
  // Reads the next record (of the deepest level that has one); with count, counts it and
  // updates the percentage.
  virtual int readNextCounted(bool count);
  virtual void onControlAccepted() {}
  virtual void askQuery();
  // Called for each record; 0 goes on, 3 ends the report, 5 offers the record again at
  // the next batch.
  virtual int processRecord() { return 0; }

  // Fields, in stored order after those of the view controller.
  int32_t BYTESREAD = 0;
  int32_t FILESIZE = 0;
  uint8_t CHILDREAD = 0;
  std::unique_ptr<std::vector<ViewController*>> CHILDREN;
  uint8_t* PERCENTILE = nullptr;
  int32_t PTEXT = 0;
  QueryFilter* QUERY = nullptr;
  int32_t RECORDSPROCESSED = 0;
  int32_t RECORDSTOPROCESS = 0;
  ScrollScale* STEPMGR = nullptr;
  std::unique_ptr<ValueRef> VALUEFIELD;

 private:
  int currentPercent();
};

}  // namespace qv::framework
