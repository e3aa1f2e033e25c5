#include "framework/windows/list_queue.h"

#include "query/view_engine.h"
#include "store/error_state.h"

namespace qv::framework {

using store::DriverOperation;

int QueueListSource::rowCount() { return queue_ == nullptr ? 0 : static_cast<int>(queue_->records()); }

void QueueListSource::formatRow(int row, std::vector<std::string>* cells) {
  cells->clear();
  if (queue_ == nullptr) return;
  ++formatted_;
  if (formatQueueRow(*queue_, row, columns_, texts_) != QueueOk) return;
  *cells = texts_;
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
