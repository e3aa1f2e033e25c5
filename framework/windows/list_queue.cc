#include "framework/windows/list_queue.h"

#include <algorithm>
#include <cstdlib>

#include "query/view_engine.h"
#include "runtime/values/picture_format.h"
#include "runtime/values/value_factory.h"
#include "store/error_state.h"

namespace qv::framework {

using store::DriverOperation;

int QueueListSource::rowCount() { return queue_ == nullptr ? 0 : static_cast<int>(queue_->records()); }

void QueueListSource::formatRow(int row, std::vector<std::string>* cells) {
  cells->clear();
  if (queue_ == nullptr || row < 1) return;
  if (queue_->numChanges() != rowsAt_ || byRow_.size() != queue_->records()) {
    rowsAt_ = queue_->numChanges();
    byRow_.assign(queue_->records(), -1);
  }
  const size_t at = static_cast<size_t>(row) - 1;
  if (at < byRow_.size() && byRow_[at] >= 0 && static_cast<size_t>(byRow_[at]) < recent_.size()) {
    *cells = recent_[static_cast<size_t>(byRow_[at])].cells;
    return;
  }
  entry_.resize(queue_->recordSize());
  const std::vector<FieldLayout>& layout = queue_->layout();
  // Only the columns' fields are read: a row's view position, the bulk of it, is not shown.
  uint64_t shown = 0;
  for (const QueueColumn& column : columns_) {
    if (column.field >= layout.size()) continue;
    const FieldLayout& f = layout[column.field];
    uint64_t count = 1;
    for (uint32_t d : f.dimensions) count *= d;
    shown = std::max<uint64_t>(shown, f.offset + f.size * count);
  }
  const auto upTo = static_cast<uint32_t>(std::min<uint64_t>(shown, queue_->recordSize()));
  if (queue_->readEntry(row, entry_.data(), upTo) != QueueOk) return;
  key_.clear();
  for (const QueueColumn& column : columns_) {
    if (column.field >= layout.size()) continue;
    const FieldLayout& f = layout[column.field];
    if (f.offset + f.size <= entry_.size()) key_.append(reinterpret_cast<const char*>(entry_.data()) + f.offset, f.size);
  }
  for (size_t i = 0; i < recent_.size(); ++i) {
    if (recent_[i].columns == key_) {
      *cells = recent_[i].cells;
      if (at < byRow_.size()) byRow_[at] = static_cast<int>(i);
      return;
    }
  }
  ++formatted_;
  if (columnRefs_.size() != columns_.size() || refsOver_ != entry_.data() || refsSize_ != entry_.size()) bindColumns();
  if (badColumn_) return;
  texts_.resize(columns_.size());
  for (size_t i = 0; i < columns_.size(); ++i) {
    texts_[i].clear();
    if (columnRefs_[i] != nullptr) formatValue(*columnRefs_[i], columns_[i].picture, texts_[i]);
  }
  // A text picture pads its value with blanks; on screen they would only push the text
  // past its column.
  for (std::string& text : texts_) text.erase(text.find_last_not_of(' ') + 1);
  // Twice the rows on show are remembered, the oldest giving way. The texts move into
  // the slot, and the caller gets the one copy of them.
  const size_t keep = 2 * std::max<size_t>(queue_->records(), 1);
  size_t slot;
  if (recent_.size() < keep) {
    slot = recent_.size();
    recent_.push_back({key_, std::move(texts_)});
  } else {
    slot = next_ % recent_.size();
    recent_[slot].columns = key_;
    recent_[slot].cells.swap(texts_);
    next_ = slot + 1;
    // The slot's former row is no longer what it holds.
    for (int& known : byRow_)
      if (known == static_cast<int>(slot)) known = -1;
  }
  if (at < byRow_.size()) byRow_[at] = static_cast<int>(slot);
  *cells = recent_[slot].cells;
}

void QueueListSource::bindColumns() {
  const std::vector<FieldLayout>& layout = queue_->layout();
  columnRefs_.clear();
  badColumn_ = false;
  for (const QueueColumn& column : columns_) {
    if (column.field == 0 || column.field >= layout.size()) {
      badColumn_ = true;
      columnRefs_.push_back(nullptr);
      continue;
    }
    columnRefs_.push_back(makeFieldRef(entry_.data(), layout[column.field]));
  }
  refsOver_ = entry_.data();
  refsSize_ = entry_.size();
}

size_t viewPositionLength(std::string_view field) {
  size_t at = 0;
  auto counted = [&]() -> bool {
    if (at >= field.size()) return false;
    size_t parts = static_cast<uint8_t>(field[at++]);
    for (size_t i = 0; i < parts; ++i) {
      if (at + 2 > field.size()) return false;
      size_t length = static_cast<uint8_t>(field[at]) | (static_cast<size_t>(static_cast<uint8_t>(field[at + 1])) << 8);
      at += 2 + length;
      if (at > field.size()) return false;
    }
    return true;
  };
  if (!counted() || !counted()) return field.size();
  return at;
}

namespace {

int32_t run(const ViewDeclaration& view, DriverOperation op, std::string_view text = {}) {
  store::OperationArgs args;
  args.text = std::string(text.substr(0, viewPositionLength(text)));
  return performViewOperation(view, op, args);
}

}  // namespace

int32_t viewPosition(const ViewDeclaration& view, std::string* position) {
  store::OperationArgs args;
  int32_t error = performViewOperation(view, DriverOperation::PositionFile, args);
  *position = std::move(args.resultText);
  return error;
}

int32_t resetViewAfter(const ViewDeclaration& view, std::string_view position) {
  return run(view, DriverOperation::ResetFile, position);
}

int32_t resetViewAt(const ViewDeclaration& view, std::string_view position) {
  int32_t error = resetViewAfter(view, position);
  if (error != 0) return error;
  // The view continues after the position; one step back makes the record itself the
  // next one read. At the first record the step ends the file, and a read the other way
  // then starts from that end: the same record.
  store::OperationArgs args;
  store::leaveInErrorState(performViewOperation(view, DriverOperation::Previous, args));
  return 0;
}

int32_t resetViewToFile(const ViewDeclaration& view) { return run(view, DriverOperation::ResetViewFile); }
int32_t regetView(const ViewDeclaration& view, std::string_view position) {
  return run(view, DriverOperation::RegetFile, position);
}
int32_t watchView(const ViewDeclaration& view) { return run(view, DriverOperation::Watch); }
int32_t flushView(const ViewDeclaration& view) { return run(view, DriverOperation::Flush); }

}  // namespace qv::framework
