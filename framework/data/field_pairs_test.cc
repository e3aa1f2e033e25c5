/*
 * Checks pair lists in two ways. A table of small cases runs copying, clearing, comparing and
 * buffering on plain variables, including conversion between text and LONG. A separate test uses a
 * THREAD file and a second thread to show that a copy lands in the record of the thread that runs
 * it, not in the one the list was built from.
 */
#include "framework/data/field_pairs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "runtime/values/value_factory.h"
#include "store/test_declarations.h"
#include "store/thread_files.h"

namespace qv::framework {
namespace {

// A STRING variable, a LONG variable and a second LONG, each with its own storage.
struct Values {
  std::unique_ptr<ValueRef> text = makeValueRef(nullptr, TypeString, 10, 0, true);
  std::unique_ptr<ValueRef> number = makeValueRef(nullptr, TypeLong, 0, 0, true);
  std::unique_ptr<ValueRef> other = makeValueRef(nullptr, TypeLong, 0, 0, true);
};

// A case gets fresh values and returns true when all its expectations hold; the name identifies it
// in a failure.
struct PairCase {
  const char* name;
  std::function<bool(Values&)> check;
};

TEST(FieldPairsTest, Cases) {
  const PairCase cases[] = {
      {"empty list is equal and assignments do nothing",
       [](Values&) {
         BufferedFieldPairs list;
         list.createList();
         // None of these calls has a pair to work on, so they must simply return.
         list.setRightFromLeft();
         list.setLeftFromBuffer();
         list.clearLeft();
         return list.leftEqualsRight() && list.pairsEqual() && list.leftEqualsBuffer() &&
                list.rightEqualsBuffer();
       }},
      {"text 12 assigns LONG 12",
       [](Values& v) {
         FieldPairList list;
         list.createList();
         v.text->fromText("12");
         list.addPair(*v.text, *v.number);
         list.setRightFromLeft();
         return v.number->asLong() == 12 && list.leftEqualsRight();
       }},
      {"LONG back to text",
       [](Values& v) {
         FieldPairList list;
         v.number->setLong(345);
         list.addPair(*v.text, *v.number);
         list.setLeftFromRight();
         // Compares only the digits, so whatever follows them in the 10-character STRING does not
         // matter.
         return v.text->toText().substr(0, 3) == "345";
       }},
      {"one unequal pair makes the list unequal",
       [](Values& v) {
         FieldPairList list;
         v.number->setLong(1);
         v.other->setLong(1);
         list.addPair(*v.number, *v.other);
         v.text->fromText("a");
         auto second = makeValueRef(nullptr, TypeString, 10, 0, true);
         second->fromText("b");
         list.addPair(*v.text, *second);
         // Taken before the copy, which makes the lists equal. The first pair matches, so the
         // result depends on the comparison going on to the second.
         bool unequal = !list.leftEqualsRight();
         list.setRightFromLeft();
         return unequal && list.leftEqualsRight() && second->toText().substr(0, 1) == "a";
       }},
      {"clearRight blanks every right value",
       [](Values& v) {
         FieldPairList list;
         v.other->setLong(9);
         v.text->fromText("x");
         list.addPair(*v.number, *v.other);
         auto text2 = makeValueRef(nullptr, TypeString, 10, 0, true);
         text2->fromText("y");
         // The same left value may stand in several pairs; clearing the right sides must leave it
         // alone.
         list.addPair(*v.number, *text2);
         list.clearRight();
         return v.other->asLong() == 0 && text2->isCleared() && v.text->toText()[0] == 'x';
       }},
      {"buffer takes the right type, starts cleared, right unchanged",
       [](Values& v) {
         BufferedFieldPairs list;
         v.text->fromText("7");
         v.number->setLong(42);
         list.addPair(*v.text, *v.number);
         // The right field still holds 42 and the buffer is blank, so the two must differ right
         // after addPair.
         if (v.number->asLong() != 42 || list.rightEqualsBuffer()) return false;
         list.setBufferFromLeft();  // text "7" converts into the LONG buffer
         list.setRightFromBuffer();
         if (v.number->asLong() != 7) return false;
         v.number->setLong(8);
         list.setBufferFromRight();
         // The buffer now holds 8 like the right field, while the left text is still "7".
         return list.rightEqualsBuffer() && !list.leftEqualsBuffer();
       }},
      {"releaseList drops every pair",
       [](Values& v) {
         FieldPairList list;
         v.number->setLong(1);
         list.addPair(*v.number, *v.other);
         list.releaseList();
         return list.pairCount() == 0 && list.leftEqualsRight();
       }},
  };
  for (const PairCase& c : cases) {
    // Built inside the loop so that no case sees values left by another.
    Values v;
    EXPECT_TRUE(c.check(v)) << c.name;
  }
}

// A pair over a THREAD file's field works on the calling thread's record, not on the
// record of the thread that built the list.
TEST(FieldPairsTest, ThreadFileSideResolvesToCallingThreadsRecord) {
  store::testing::TestFile declared("PAIRS", "RECORDING", store::AttributeThread);
  // Refers to the field at offset 20 of the declared record; the file is named in the pair so that
  // the side can be moved to another thread's buffer.
  auto age = makeValueRef(declared.buffer + 20, TypeLong);
  auto source = makeValueRef(nullptr, TypeLong, 0, 0, true);
  source->setLong(77);
  FieldPairList list;
  list.addPair(*source, PairSide(*age, &declared.file));

  int32_t seenOnThread = -1;
  int32_t declaredAfter = -1;
  std::thread worker([&] {
    list.setRightFromLeft();
    uint8_t* mine = store::threadRecordBuffer(declared.file);
    // Reads the raw bytes at the same offset, so the check does not rely on the pair code it
    // tests.
    std::memcpy(&seenOnThread, mine + 20, 4);
    // Instances belong to the calling thread, so the worker has to release its own before it ends.
    store::releaseThreadInstance(declared.file);
  });
  // Both the worker's result and the declared record are read only after it has finished.
  worker.join();
  std::memcpy(&declaredAfter, declared.buffer + 20, 4);
  EXPECT_EQ(seenOnThread, 77);
  // The declared buffer must not have received the 77 written by the worker.
  EXPECT_NE(declaredAfter, 77);
  store::releaseThreadInstance(declared.file);
}

}  // namespace
}  // namespace qv::framework
