/*
 * Checks that the view trace writes its file only while profiling, and that file traces are muted
 * and restored around a SuspendFileTraces scope. The first test compares the whole log text, the
 * second the enabled flags inside and after the scope.
 */
#include "query/view_trace.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process.h"
#include "store/scratch_dir_test_util.h"
#include "store/trace.h"

namespace qv {
namespace {

// Primary file projecting field 2, one key join on parent field 1.
const uint8_t kKeyJoin[] = {0x01, 0x00, 0x02, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00};

TEST(ViewTraceTest, WritesOperationsAndTheStructureOnlyWhenProfiling) {
  store::testing::ScratchDir scratch;
  ViewState state;
  ASSERT_EQ(decodeViewStructure(kKeyJoin, state.structure), ViewStructureStatus::Ok);
  // Each setting has its own log file, so the run without profiling can be judged by its file
  // never being created.
  for (bool profile : {false, true}) {
    const std::string log = scratch.file(profile ? "on.log" : "off.log");
    state.trace.profile = profile;
    state.trace.traceFile = log;
    traceViewStructure(state);
    traceViewOperation(state, "NEXT", "ORDERS", 33, 12);
    if (!profile) {
      EXPECT_FALSE(std::filesystem::exists(log));
      continue;
    }
    // The structure was traced first, so its text comes before the operation line; the join's
    // projection of all fields adds no line.
    EXPECT_EQ(store::testing::readWhole(log),
              "VIEW(FILE)\r\n  PROJECT(FIELD(2))\r\n  JOIN(KEY,FIELD(1))\r\n  END\r\nEND\r\n" +
                  store::formatTraceLine("NEXT", "ORDERS", {}, -1, platform::threadNumber(), 33, {}, 12));
  }
}

TEST(ViewTraceTest, SuspendsTheFilesTracesUnlessTracingIntoThem) {
  store::FileDeclaration primary, joined;
  store::DriverState primaryState, joinedState;
  primary.driverState = &primaryState;
  joined.driverState = &joinedState;
  const ViewLevelFile levels[] = {{&primary, nullptr}, {&joined, nullptr}};
  ViewDeclaration view;
  view.primary = &primary;
  view.levels = levels;
  view.levelCount = 2;
  ViewState state;
  state.view = &view;
  struct Case {
    bool intoFiles;
    bool primaryTraced;
    bool joinedTraced;
  };
  // The second case has the primary's trace off beforehand: it must still be off after the scope,
  // which a destructor that switched on every file would fail.
  for (const Case c : {Case{false, true, true}, Case{false, false, true}, Case{true, true, true}}) {
    state.trace.traceIntoFiles = c.intoFiles;
    primaryState.trace.enabled = c.primaryTraced;
    joinedState.trace.enabled = c.joinedTraced;
    {
      // The inner block ends this object's life before the flags are checked again.
      SuspendFileTraces suspend(state);
      EXPECT_EQ(primaryState.trace.enabled, c.intoFiles && c.primaryTraced);
      EXPECT_EQ(joinedState.trace.enabled, c.intoFiles && c.joinedTraced);
    }
    EXPECT_EQ(primaryState.trace.enabled, c.primaryTraced) << "restored";
    EXPECT_EQ(joinedState.trace.enabled, c.joinedTraced) << "restored";
  }
}

}  // namespace
}  // namespace qv
