/*
 * Walks a view and its child levels record by record while keeping the percentage of work done.
 * restart() fixes what the percentage is measured against, by preference the scale's limits, then
 * the number of records, then the file's bytes. readNextCounted() then moves through the levels
 * and updates the counters that currentPercent() reads. The scale, the query and the percentage
 * variable are borrowed through plain pointers, so their objects must outlive their use here.
 */
#include "framework/reports/record_processor.h"

#include <algorithm>

#include "runtime/values/value_factory.h"
#include "store/file_statements.h"
#include "toolkit/toolkit.h"

namespace qv::framework {

namespace {

std::string limitText(const ValueRef& value) {
  std::string text = value.toText();
  if (text.size() > RecordProcessor::kLimitTextLength) text.resize(RecordProcessor::kLimitTextLength);
  return text;
}

}  // namespace

int RecordProcessor::setUp(const ViewDeclaration& view, RelationHandler& primary, int progressText,
                           const ValueRef* valueField, ScrollScale* scale, uint8_t* percent) {
  PERCENTILE = percent;
  if (PERCENTILE) *PERCENTILE = 0;
  PTEXT = progressText;
  STEPMGR = scale;
  VALUEFIELD = valueField ? valueField->cloneRef(false) : nullptr;
  return ViewController::setUp(view, primary);
}

void RecordProcessor::setProgressLimits(const std::string& low, const std::string& high) {
  if (!STEPMGR) return;
  std::unique_ptr<ValueRef> lowValue = makeTextValue(low), highValue = makeTextValue(high);
  STEPMGR->setLimits(*lowValue, *highValue);
}

void RecordProcessor::restart() {
  RECORDSPROCESSED = 0;
  BYTESREAD = 0;
  if (STEPMGR && VALUEFIELD) {
    // The last record's value is the high limit, the first one's the low limit.
    ViewController::restart();
    if (previousRecord() != kStatusOk) VALUEFIELD->clear(1);
    std::string high = limitText(*VALUEFIELD);
    ViewController::restart();
    if (readNextCounted(false) != kStatusOk) VALUEFIELD->clear(-1);
    std::string low = limitText(*VALUEFIELD);
    setProgressLimits(low, high);
  } else if (RECORDSTOPROCESS == 0 && PRIMARY && PRIMARY->ME && PRIMARY->ME->FILE) {
    // A total set beforehand is kept, so the file is asked only when it is 0, and its bytes only
    // when the count is 0 as well.
    if (PRIMARY->ME->ensureUsable(kUseOrdinary) == kStatusOk) {
      int64_t count = 0;
      if (store::recordsOf(*PRIMARY->ME->FILE, count) == 0)
        RECORDSTOPROCESS = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
      if (RECORDSTOPROCESS == 0) {
        int64_t size = 0;
        if (store::bytesOf(*PRIMARY->ME->FILE, size) == 0) FILESIZE = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
      }
    }
  }
  CHILDREAD = 0;
  positionView(0);
}

int RecordProcessor::readNextCounted(bool count) {
  size_t children = CHILDREN ? CHILDREN->size() : 0;
  // CHILDREAD is the level being read, 0 for the primary view. With two child levels, a primary
  // record takes it from 0 to 1 at the next call; a record there takes it to 2, and when level 2
  // has run out the loop below goes back to 1.
  if (RECORDSPROCESSED > 0 && children > 0 && CHILDREAD < children) {
    ++CHILDREAD;
    ViewController* child = (*CHILDREN)[CHILDREAD - 1];
    child->refreshRange();
    child->restart();
  }
  int status;
  for (;;) {
    status = CHILDREAD ? (*CHILDREN)[CHILDREAD - 1]->nextRecord() : nextRecord();
    if (status == kStatusOk || CHILDREAD == 0) break;
    --CHILDREAD;  // this level ran out: back to its parent
  }
  if (status != kStatusOk || !count) return status;
  if (FILESIZE) {
    int64_t bytes = 0;
    if (PRIMARY && PRIMARY->ME && PRIMARY->ME->FILE && store::bytesOf(*PRIMARY->ME->FILE, bytes) == 0)
      BYTESREAD += static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX - BYTESREAD));
  }
  ++RECORDSPROCESSED;
  // Child records are counted too but leave the percentage alone until the next primary record.
  if (!PERCENTILE || CHILDREAD) return status;
  int percent = currentPercent();
  if (percent != *PERCENTILE) {
    *PERCENTILE = static_cast<uint8_t>(percent);
    if (PTEXT) tk::setProperty(PTEXT, tk::kPropText, std::to_string(percent) + kProgressSuffix);
    tk::display();
  }
  return status;
}

int RecordProcessor::currentPercent() {
  long long percent = 0;
  if (STEPMGR && VALUEFIELD)
    percent = STEPMGR->percentileOf(*VALUEFIELD);
  else if (FILESIZE > 0)
    percent = static_cast<long long>(BYTESREAD) * 100 / FILESIZE;
  else if (RECORDSTOPROCESS > 0)
    percent = static_cast<long long>(RECORDSPROCESSED) * 100 / RECORDSTOPROCESS;
  // Counted child records can push the share past the total: 150 processed of 100 gives 150, shown
  // as 100.
  return static_cast<int>(std::clamp<long long>(percent, 0, 100));
}

void RecordProcessor::askQuery() {
  if (QUERY && QUERY->editQuery(1) != 0) setStandardFilter(QUERY->buildFilterText());
}

void RecordProcessor::tearDown() {
  PERCENTILE = nullptr;
  VALUEFIELD.reset();
  if (PRIMARY) PRIMARY->setFastScan(0, 1);
  // Frees only the list; the child controllers in it are not owned here.
  CHILDREN.reset();
  if (STEPMGR) STEPMGR->tearDown();
  STEPMGR = nullptr;
  ViewController::tearDown();
}

}  // namespace qv::framework
