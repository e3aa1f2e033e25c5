/*
 * Turns stored records into one display text per column. formatQueueRow copies an entry into a
 * buffer of its own and passes it to formatRecord, which shows each named field through its
 * picture.
 */
#include "runtime/queues/queue_rows.h"

#include <memory>

#include "runtime/values/picture_format.h"
#include "runtime/values/value_factory.h"

namespace qv {

int formatRecord(const std::vector<FieldLayout>& layout, const uint8_t* record,
                 std::span<const QueueColumn> columns, std::vector<std::string>& texts) {
  int status = QueueOk;
  texts.assign(columns.size(), std::string());
  for (size_t i = 0; i < columns.size(); ++i) {
    const QueueColumn& column = columns[i];
    // A bad column only sets the status: with six layout entries, fields {1, 6} still give the
    // first text, then an empty one.
    if (column.field == 0 || column.field >= layout.size()) {
      status = QueueBadKeyField;
      continue;
    }
    // The value reference only reads the record.
    std::unique_ptr<ValueRef> value = makeFieldRef(const_cast<uint8_t*>(record), layout[column.field]);
    if (value != nullptr) formatValue(*value, column.picture, texts[i]);
  }
  return status;
}

int formatQueueRow(Queue& queue, int64_t position, std::span<const QueueColumn> columns,
                   std::vector<std::string>& texts) {
  std::vector<uint8_t> record(queue.recordSize());
  int status = queue.readEntry(position, record.data());
  if (status != QueueOk) {
    // Even on failure there is one text per column, so indexing by column stays valid.
    texts.assign(columns.size(), std::string());
    return status;
  }
  return formatRecord(queue.layout(), record.data(), columns, texts);
}

}  // namespace qv
