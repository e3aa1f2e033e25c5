#pragma once
// Rows of a queue as display texts: each column names a field of the record layout and
// the picture it is shown with, as list controls need them.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "runtime/queues/queue.h"
#include "runtime/values/field_layout.h"
#include "runtime/values/picture_descriptor.h"

namespace qv {

struct QueueColumn {
  uint32_t field = 0;         // field number in the layout, from 1
  PictureDescriptor picture;  // not valid (the default): the field's own text
};

// The texts of the record's columns. Returns QueueOk, or QueueBadKeyField when a
// column names a field beyond the layout (its text is then empty).
int formatRecord(const std::vector<FieldLayout>& layout, const uint8_t* record,
                 std::span<const QueueColumn> columns, std::vector<std::string>& texts);

// The texts of the entry at a 1-based position of the queue's current order; the
// buffer and the current entry are left alone. QueueEntryNotFound for a bad position.
int formatQueueRow(Queue& queue, int64_t position, std::span<const QueueColumn> columns,
                   std::vector<std::string>& texts);

}  // namespace qv
