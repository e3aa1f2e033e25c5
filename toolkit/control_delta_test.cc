/*
 * Checks deltas by round trip: a state is diffed against a changed copy, the delta is applied to
 * the old state, and the outcome must equal the new one. The expected shift, row count and part
 * bits are checked as well, since a delta that resent everything would also pass the round trip.
 * One test covers the rows of a list, the other the remaining parts and a new control.
 */
#include "toolkit/control_delta.h"

#include <gtest/gtest.h>

#include "toolkit/control_types.h"

namespace qv::tk {
namespace {

// A list showing `count` rows named from `first` on, starting at row `firstRow`.
ControlState list(int first, int count, int firstRow = 1, int rowCount = 1000) {
  // Each row has its own name, so a row matches at one shift alone; the second cell is the same
  // throughout and must not be enough for a match.
  ControlState s;
  s.number = 1;
  s.type = kTypeList;
  s.firstRow = firstRow;
  s.rowCount = rowCount;
  for (int i = 0; i < count; ++i) s.rows.push_back({"Nazwisko " + std::to_string(first + i), "22 555"});
  return s;
}

// In the refilled pages firstRow stays 1, so the shift has to come from matching rows: 1-30
// against 4-33 finds old row 3 at the new top, keeps 27 rows and sends 3.
TEST(ControlDelta, ListsSendOnlyTheRowsTheViewLacks) {
  ControlState edited = list(1, 30);
  edited.rows[7][0] = "Zmieniony";
  ControlState blanks = list(1, 30);
  // Blank rows equal each other but none of the named ones, so no shift keeps anything and all 30
  // are sent.
  for (auto& r : blanks.rows) r = {"", ""};
  struct Case {
    const char* name;
    ControlState before, after;
    size_t rowsSent;
    int shift;
  } cases[] = {
      {"page refilled one row down", list(1, 30), list(2, 30), 1, 1},
      {"page refilled one row up", list(2, 30), list(1, 30), 1, -1},
      {"page refilled three rows down", list(1, 30), list(4, 30), 3, 3},
      {"first row moved by one", list(1, 30, 1), list(2, 30, 2), 1, 1},
      {"one cell changed", list(1, 30), edited, 1, 0},
      {"a jump far away", list(1, 30), list(5000, 30), 30, 0},
      {"rows on show shrink", list(1, 30), list(1, 12), 0, 0},
      {"rows on show grow", list(1, 12), list(1, 30), 18, 0},
      {"all rows alike", blanks, list(1, 30), 30, 0},
      {"emptied", list(1, 30), list(1, 0), 0, 0},
  };
  for (const Case& c : cases) {
    ControlDelta d = diffControl(c.before, c.after);
    EXPECT_TRUE(d.parts & kPartRows) << c.name;
    EXPECT_EQ(d.rows.size(), c.rowsSent) << c.name;
    EXPECT_EQ(d.shift, c.shift) << c.name;
    ControlState shown = c.before;
    applyDelta(d, &shown);
    EXPECT_EQ(shown.rows, c.after.rows) << c.name;
    EXPECT_EQ(shown.firstRow, c.after.firstRow) << c.name;
    // A delta is much smaller than the whole state whenever a few rows moved.
    if (c.rowsSent <= 3 && c.after.rows.size() >= 12) {
      // Both sides include the fixed size of a ControlState, so the factor 3 holds through the row
      // text saved. The emptied list is kept out by the size condition: its whole state has no
      // rows to save on.
      EXPECT_LT(payloadBytes(d) * 3, payloadBytes(c.after)) << c.name;
    }
  }
}

// Parts are compared for equality, so an extra bit fails as surely as a missing one. None of the
// changes touches the rows, which must come through applyDelta unharmed without the rows bit.
TEST(ControlDelta, PartsCarryOnlyWhatChanged) {
  ControlState base = list(1, 5);
  base.text = "Kowalski";
  struct Case {
    const char* name;
    void (*change)(ControlState*);
    uint32_t parts;
  } cases[] = {
      {"nothing", [](ControlState*) {}, 0},
      {"text", [](ControlState* s) { s->text = "Nowak"; }, kPartText},
      {"moved", [](ControlState* s) { s->box.x = 40; }, kPartBox},
      {"disabled", [](ControlState* s) { s->disabled = true; }, kPartFlags},
      {"thumb", [](ControlState* s) { s->thumb = 50; }, kPartThumb},
      {"selection", [](ControlState* s) { s->selected = 3; }, kPartSelected},
      {"colour of a column", [](ControlState* s) { s->columnColors = {255}; }, kPartColumns},
      {"alert keys", [](ControlState* s) { s->alerts = {13}; }, kPartAlerts},
      {"choices", [](ControlState* s) { s->choices = {"50%"}; }, kPartChoices},
      {"thumb and selection", [](ControlState* s) { s->thumb = 9; s->selected = 2; }, kPartThumb | kPartSelected},
  };
  for (const Case& c : cases) {
    ControlState after = base;
    c.change(&after);
    ControlDelta d = diffControl(base, after);
    EXPECT_EQ(d.parts, c.parts) << c.name;
    ControlState shown = base;
    applyDelta(d, &shown);
    EXPECT_EQ(shown.text, after.text) << c.name;
    EXPECT_EQ(shown.box.x, after.box.x) << c.name;
    EXPECT_EQ(shown.disabled, after.disabled) << c.name;
    EXPECT_EQ(shown.thumb, after.thumb) << c.name;
    EXPECT_EQ(shown.selected, after.selected) << c.name;
    EXPECT_EQ(shown.columnColors, after.columnColors) << c.name;
    EXPECT_EQ(shown.alerts, after.alerts) << c.name;
    EXPECT_EQ(shown.choices, after.choices) << c.name;
    EXPECT_EQ(shown.rows, after.rows) << c.name;
  }
  // Starts from a default state, so the text and the rows can have come from the delta alone.
  ControlState fresh;
  applyDelta(newControl(base), &fresh);
  EXPECT_EQ(fresh.text, "Kowalski");
  EXPECT_EQ(fresh.rows, base.rows);
}

}  // namespace
}  // namespace qv::tk
