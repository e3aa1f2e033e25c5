/*
 * Checks that a queue row comes out as the expected display texts, with the stored entry as their
 * only source. The test fills a record through field references, adds it, wipes the buffer and
 * formats the entry by position. It then tries a position past the end and a column past the
 * layout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "runtime/queues/queue_rows.h"
#include "runtime/values/type_codes.h"
#include "runtime/values/value_factory.h"

namespace qv {
namespace {

FieldLayout field(uint8_t type, uint32_t offset, uint32_t size, uint8_t places = 0) {
  FieldLayout f;
  f.type = type;
  f.offset = offset;
  f.size = size;
  f.places = places;
  f.level = 1;
  return f;
}

TEST(QueueRowsTest, FormatsColumnsThroughPictures) {
  // LONG id, STRING name[8], DECIMAL(7,2) amount (4 bytes), REAL rate, DATE day
  std::vector<FieldLayout> layout = {field(TypeGroup, 0, 28), field(TypeLong, 0, 4), field(TypeString, 4, 8),
                                     field(TypeDecimal, 12, 4, 2), field(TypeReal, 16, 8), field(TypeDate, 24, 4)};
  layout[0].level = 0;
  std::vector<uint8_t> buffer(28, 0);
  Queue q(buffer.data(), 28, layout);
  auto set = [&](size_t i, double v) { makeFieldRef(buffer.data(), layout[i])->setReal(v); };
  set(1, 42);
  std::memcpy(buffer.data() + 4, "Nowak   ", 8);
  set(3, -1234.5);
  set(4, 2.345);
  makeFieldRef(buffer.data(), layout[5])->setLong(73481);  // 5 March 2002
  ASSERT_EQ(q.add(), QueueOk);
  // With the buffer wiped, the texts below can come only from the stored entry.
  std::memset(buffer.data(), 0, buffer.size());

  const QueueColumn columns[] = {{1, compilePicture("@N_6")},   {2, PictureDescriptor{}},
                                 {3, compilePicture("@N-10.2")}, {4, compilePicture("@N6.2")},
                                 {5, compilePicture("@D6.")}};
  std::vector<std::string> texts;
  ASSERT_EQ(formatQueueRow(q, 1, columns, texts), QueueOk);
  EXPECT_EQ(texts, (std::vector<std::string>{"    42", "Nowak   ", " -1,234.50", "  2.35", " 5.03.2002"}));
  EXPECT_EQ(buffer[0], 0);  // the buffer is left alone

  EXPECT_EQ(formatQueueRow(q, 2, columns, texts), QueueEntryNotFound);
  // The layout has entries 0 to 5, so 6 is the first number beyond it.
  const QueueColumn beyond[] = {{1, PictureDescriptor{}}, {6, PictureDescriptor{}}};
  EXPECT_EQ(formatQueueRow(q, 1, beyond, texts), QueueBadKeyField);
  EXPECT_EQ(texts, (std::vector<std::string>{"42", ""}));
}

}  // namespace
}  // namespace qv
