/*
 * Compares two states of a control, packs the difference into a delta and replays that delta on
 * the older state. One table of parts drives the comparing and the copying of everything but the
 * rows, which are handled apart: the diff picks a shift that lines up old and new rows and lists
 * the cells still lacking, and applying moves the old rows by that shift before filling in the
 * listed ones. A delta therefore fits just the state it was diffed against; on another one the
 * shifted rows would land wrong.
 */
#include "toolkit/control_delta.h"

#include <algorithm>

namespace qv::tk {
namespace {

// The two flags count as well as the numbers: a box at 0,0 with a position differs from one at 0,0
// without.
bool sameBox(const Box& a, const Box& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
         a.hasPosition == b.hasPosition && a.hasSize == b.hasSize;
}

// Columns travel as a whole, so one changed width or header resends the full set.
bool sameColumns(const std::vector<ListColumn>& a, const std::vector<ListColumn>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const ListColumn &x = a[i], &y = b[i];
    if (x.width != y.width || x.align != y.align || x.indent != y.indent || x.header != y.header ||
        x.headerAlign != y.headerAlign || x.headerIndent != y.headerIndent || x.picture != y.picture)
      return false;
  }
  return true;
}

// The parts, each as a comparison and a copy, so diff and apply cannot drift apart.
struct Part {
  uint32_t bit;
  // Plain function pointers, so the lambdas in the table must stay without captures.
  bool (*same)(const ControlState&, const ControlState&);
  void (*copy)(const ControlState&, ControlState*);
};

// A field added to ControlState needs a place in both lambdas of a part: left out of the
// comparison its change goes unnoticed, left out of the copy it is flagged but never arrives. The
// new-control and rows bits have no entry here because the functions below treat them separately.
const Part kParts[] = {
    {kPartBox, [](const ControlState& a, const ControlState& b) { return sameBox(a.box, b.box); },
     [](const ControlState& f, ControlState* t) { t->box = f.box; }},
    {kPartText, [](const ControlState& a, const ControlState& b) { return a.text == b.text; },
     [](const ControlState& f, ControlState* t) { t->text = f.text; }},
    {kPartLook,
     [](const ControlState& a, const ControlState& b) {
       return a.type == b.type && a.parent == b.parent && a.picture == b.picture && a.tip == b.tip &&
              a.message == b.message && a.stdAction == b.stdAction && a.icon == b.icon;
     },
     [](const ControlState& f, ControlState* t) {
       t->type = f.type;
       t->parent = f.parent;
       t->picture = f.picture;
       t->tip = f.tip;
       t->message = f.message;
       t->stdAction = f.stdAction;
       t->icon = f.icon;
     }},
    {kPartFlags,
     [](const ControlState& a, const ControlState& b) {
       return a.disabled == b.disabled && a.hidden == b.hidden && a.readOnly == b.readOnly &&
              a.isDefault == b.isDefault && a.checked == b.checked && a.checkItem == b.checkItem &&
              a.separator == b.separator && a.transparent == b.transparent && a.vscroll == b.vscroll &&
              a.trackMouse == b.trackMouse;
     },
     [](const ControlState& f, ControlState* t) {
       t->disabled = f.disabled;
       t->hidden = f.hidden;
       t->readOnly = f.readOnly;
       t->isDefault = f.isDefault;
       t->checked = f.checked;
       t->checkItem = f.checkItem;
       t->separator = f.separator;
       t->transparent = f.transparent;
       t->vscroll = f.vscroll;
       t->trackMouse = f.trackMouse;
     }},
    {kPartValue,
     [](const ControlState& a, const ControlState& b) {
       return a.progress == b.progress && a.rangeLow == b.rangeLow && a.rangeHigh == b.rangeHigh &&
              a.fill == b.fill && a.color == b.color;
     },
     [](const ControlState& f, ControlState* t) {
       t->progress = f.progress;
       t->rangeLow = f.rangeLow;
       t->rangeHigh = f.rangeHigh;
       t->fill = f.fill;
       t->color = f.color;
     }},
    {kPartAlerts, [](const ControlState& a, const ControlState& b) { return a.alerts == b.alerts; },
     [](const ControlState& f, ControlState* t) { t->alerts = f.alerts; }},
    {kPartColumns,
     [](const ControlState& a, const ControlState& b) {
       return sameColumns(a.columns, b.columns) && a.columnColors == b.columnColors;
     },
     [](const ControlState& f, ControlState* t) {
       t->columns = f.columns;
       t->columnColors = f.columnColors;
     }},
    {kPartSelected, [](const ControlState& a, const ControlState& b) { return a.selected == b.selected; },
     [](const ControlState& f, ControlState* t) { t->selected = f.selected; }},
    {kPartThumb, [](const ControlState& a, const ControlState& b) { return a.thumb == b.thumb; },
     [](const ControlState& f, ControlState* t) { t->thumb = f.thumb; }},
    {kPartChoices, [](const ControlState& a, const ControlState& b) { return a.choices == b.choices; },
     [](const ControlState& f, ControlState* t) { t->choices = f.choices; }},
    {kPartImage, [](const ControlState& a, const ControlState& b) { return a.imageData == b.imageData; },
     [](const ControlState& f, ControlState* t) { t->imageData = f.imageData; }},
    {kPartEditors, [](const ControlState& a, const ControlState& b) { return a.editors == b.editors; },
     [](const ControlState& f, ControlState* t) { t->editors = f.editors; }},
    {kPartScroll,
     [](const ControlState& a, const ControlState& b) {
       return a.contentWidth == b.contentWidth && a.contentHeight == b.contentHeight && a.scrollX == b.scrollX &&
              a.scrollY == b.scrollY;
     },
     [](const ControlState& f, ControlState* t) {
       t->contentWidth = f.contentWidth;
       t->contentHeight = f.contentHeight;
       t->scrollX = f.scrollX;
       t->scrollY = f.scrollY;
     }},
};

using Rows = std::vector<std::vector<std::string>>;

// How many rows of `now` the view already has at their place when its rows move by k.
int kept(const Rows& before, const Rows& now, int k) {
  int n = 0;
  for (int p = 0; p < static_cast<int>(now.size()); ++p) {
    // With k = 1, position 0 is compared with old row 1, the row that moves up into it.
    int q = p + k;
    if (q >= 0 && q < static_cast<int>(before.size()) && before[q] == now[p]) ++n;
  }
  return n;
}

// The move that keeps the most rows: none, the change of the first row, or the one that
// brings the old first row or the new first row into line (a page refilled one row on).
int chooseShift(const ControlState& shown, const ControlState& now) {
  const Rows &before = shown.rows, &rows = now.rows;
  // With no rows on one side there is nothing to line up; shift 0 makes the caller send whatever
  // rows there are.
  if (before.empty() || rows.empty()) return 0;
  // A first row going from 1 to 2 suggests 1. The two searches below cover a program that leaves
  // the first row number alone and refills the page.
  std::vector<int> candidates{0, now.firstRow - shown.firstRow};
  // Starts at 1 because a match at 0 would mean shift 0, already a candidate. The first match is
  // taken, so among equal rows the smallest move is tried.
  for (size_t j = 1; j < before.size(); ++j)
    if (before[j] == rows[0]) {
      candidates.push_back(static_cast<int>(j));
      break;
    }
  for (size_t j = 1; j < rows.size(); ++j)
    if (rows[j] == before[0]) {
      candidates.push_back(-static_cast<int>(j));
      break;
    }
  // Starting at -1 lets shift 0 in even when it keeps nothing, and the strict comparison below
  // leaves ties to the earlier candidate. A jump from row 1 to 5000 that keeps no row thus ends
  // with shift 0, and identical rows never produce a shift.
  int best = 0, bestKept = -1;
  for (int k : candidates) {
    int n = kept(before, rows, k);
    if (n > bestKept) {
      best = k;
      bestKept = n;
    }
  }
  return best;
}

size_t textBytes(const std::string& s) { return s.size(); }

size_t textBytes(const std::vector<std::string>& v) {
  size_t n = v.size() * sizeof(std::string);
  for (const std::string& s : v) n += s.size();
  return n;
}

// Counts lengths, not reserved capacity, so the result is a measure of what is carried rather than
// of memory in use.
size_t heapBytes(const ControlState& s) {
  size_t n = textBytes(s.text) + textBytes(s.picture) + textBytes(s.tip) + textBytes(s.message) + textBytes(s.icon);
  n += s.alerts.size() * sizeof(int) + s.columnColors.size() * sizeof(int);
  for (const ListColumn& c : s.columns) n += sizeof(ListColumn) + c.header.size() + c.picture.size();
  for (const auto& row : s.rows) n += sizeof(row) + textBytes(row);
  n += textBytes(s.choices);
  // sizeof does not evaluate its operand, so an empty vector is fine here.
  n += s.editors.size() * sizeof(s.editors[0]);
  if (s.imageData) n += s.imageData->size();
  return n;
}

}  // namespace

ControlDelta newControl(const ControlState& now) {
  ControlDelta d;
  d.number = now.number;
  d.parts = kPartNew;
  d.state = now;
  return d;
}

// Stops at the first difference. The skip mask reaches the parts of the table; row numbers and
// rows are compared whatever it holds, the cells last because they cost the most.
bool sameControl(const ControlState& shown, const ControlState& now, uint32_t skip) {
  for (const Part& p : kParts)
    if (!(skip & p.bit) && !p.same(shown, now)) return false;
  return shown.firstRow == now.firstRow && shown.rowCount == now.rowCount && shown.rows == now.rows;
}

ControlDelta diffControl(const ControlState& shown, const ControlState& now) {
  ControlDelta d;
  d.number = now.number;
  d.state.number = now.number;
  // A part that is the same leaves its fields in d.state at their defaults, so a reader must check
  // the bit before using them.
  for (const Part& p : kParts) {
    if (p.same(shown, now)) continue;
    d.parts |= p.bit;
    p.copy(now, &d.state);
  }
  int shift = chooseShift(shown, now);
  for (size_t p = 0; p < now.rows.size(); ++p) {
    int q = static_cast<int>(p) + shift;
    // Rows 1-30 becoming 2-31 give shift 1: positions 0 to 28 find their row at 1 to 29, while
    // position 29 looks for old row 30, past the end, and is sent.
    if (q >= 0 && q < static_cast<int>(shown.rows.size()) && shown.rows[q] == now.rows[p]) continue;
    d.rows.emplace_back(static_cast<int>(p), now.rows[p]);
  }
  // The sizes are compared too, because a list cut from 30 rows to 12 sends no cells and has shift
  // 0, yet the view must drop 18 rows.
  if (shown.firstRow != now.firstRow || shown.rowCount != now.rowCount || shown.rows.size() != now.rows.size() ||
      !d.rows.empty() || shift != 0) {
    d.parts |= kPartRows;
    d.state.firstRow = now.firstRow;
    d.state.rowCount = now.rowCount;
    d.rowsOnShow = static_cast<int>(now.rows.size());
    d.shift = shift;
  }
  return d;
}

void applyDelta(const ControlDelta& d, ControlState* shown) {
  // The whole state replaces the old one, rows and number included, so none of the steps below
  // apply.
  if (d.parts & kPartNew) {
    *shown = d.state;
    return;
  }
  for (const Part& p : kParts)
    if (d.parts & p.bit) p.copy(d.state, shown);
  if (!(d.parts & kPartRows)) return;
  // A negative count is raised to 0 first; cast to size_t as it is, it would ask for a huge
  // vector.
  Rows rows(static_cast<size_t>(std::max(d.rowsOnShow, 0)));
  for (size_t p = 0; p < rows.size(); ++p) {
    int q = static_cast<int>(p) + d.shift;
    // Moving is fine because each p reads a different q, and building in a fresh vector keeps a
    // shift in either direction from overwriting rows still to be read. Positions without a source
    // stay empty until the sent cells fill them.
    if (q >= 0 && q < static_cast<int>(shown->rows.size())) rows[p] = std::move(shown->rows[q]);
  }
  // Runs after the move, so sent cells replace a moved row that no longer matches. Positions
  // outside the page are ignored.
  for (const auto& [position, cells] : d.rows)
    if (position >= 0 && position < static_cast<int>(rows.size())) rows[position] = cells;
  shown->rows = std::move(rows);
  shown->firstRow = d.state.firstRow;
  shown->rowCount = d.state.rowCount;
}

// Reads the values from `now` and uses the delta for its bits alone. First row and row count are
// left untouched along with the rows, and a delta from newControl copies nothing, since its bit is
// not in the table.
void applyParts(const ControlDelta& d, const ControlState& now, ControlState* shown) {
  for (const Part& p : kParts)
    if (d.parts & p.bit) p.copy(now, shown);
}

size_t payloadBytes(const ControlState& s) { return sizeof(ControlState) + heapBytes(s); }

// The fixed size of d.state is already inside sizeof(ControlDelta), so just its heap part is
// added.
size_t payloadBytes(const ControlDelta& d) {
  size_t n = sizeof(ControlDelta) + heapBytes(d.state);
  for (const auto& row : d.rows) n += sizeof(row) + textBytes(row.second);
  return n;
}

}  // namespace qv::tk
