// What changed in a control since the view last had it. The core keeps, per control,
// the state it last sent and sends only the parts that differ; a list sends how far the
// rows it kept moved and only the rows that came into view or whose cells changed, so a
// scroll by one row carries one row, whether the program moved the list's first row or
// refilled a page of rows under it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/view.h"

namespace qv::tk {

enum ControlPart : uint32_t {
  kPartNew = 1u << 0,      // a control the view does not have yet: the whole state
  kPartBox = 1u << 1,
  kPartText = 1u << 2,
  kPartLook = 1u << 3,     // type, parent, picture, tip, message, icon, standard action
  kPartFlags = 1u << 4,    // disabled, hidden, read-only, default, checked, ...
  kPartValue = 1u << 5,    // progress, range, fill and frame colours
  kPartAlerts = 1u << 6,
  kPartColumns = 1u << 7,  // columns and their colours
  kPartRows = 1u << 8,     // first row on show, row count, rows on show
  kPartSelected = 1u << 9,
  kPartThumb = 1u << 10,
  kPartChoices = 1u << 11,
  kPartImage = 1u << 12,
  kPartEditors = 1u << 13, // the edit controls laid over a list's cells
  kPartScroll = 1u << 14,  // an image's drawn size and the part of it on show
};

struct ControlDelta {
  int number = 0;
  uint32_t parts = 0;
  // kPartNew: the whole state. Otherwise only the parts named are filled in; its rows
  // stay empty (they travel in `rows`).
  ControlState state;
  // kPartRows: the rows on show now. The rows the view keeps move up by `shift`
  // positions (down when negative: the row shown at position p + shift is now at p);
  // `rows` holds the cells of the positions (0-based) whose rows the view does not have.
  int rowsOnShow = 0;
  int shift = 0;
  std::vector<std::pair<int, std::vector<std::string>>> rows;
};

// What one procedure thread changed in one window between two waits: one repaint.
struct ViewBatch {
  WindowId window = 0;
  bool deferredMoves = false;  // the moves collected while deferred moves were on
  // The window, without its controls, when it changed (shared: it travels as it is).
  std::shared_ptr<const WindowState> windowState;
  std::vector<ControlDelta> controls;
};

// The delta from `shown` (what the view has) to `now`; parts 0 when nothing changed.
ControlDelta diffControl(const ControlState& shown, const ControlState& now);
// Whether diffControl(shown, now) would carry nothing, leaving out the parts in `skip`
// (which the caller compares itself); it copies nothing, so an unchanged control costs
// a comparison only.
bool sameControl(const ControlState& shown, const ControlState& now, uint32_t skip = 0);
// A delta that carries the whole of a new control.
ControlDelta newControl(const ControlState& now);
// Brings `shown` up to date.
void applyDelta(const ControlDelta& delta, ControlState* shown);
// Brings the parts of `shown` other than its rows up to date from `now` (which `delta`
// was made from): the caller that has the rows on show moves them over itself.
void applyParts(const ControlDelta& delta, const ControlState& now, ControlState* shown);

// Bytes a delta or a whole state carries (the structures and the text they hold).
size_t payloadBytes(const ControlDelta& delta);
size_t payloadBytes(const ControlState& state);

}  // namespace qv::tk
