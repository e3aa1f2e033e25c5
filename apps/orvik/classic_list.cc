// The list procedures: a scrolling page of one file in key order with Insert, Change and
// Delete through the file's form.
#include <algorithm>
#include <cstring>
#include <string>

#include "apps/orvik/data_files.h"
#include "apps/orvik/list_page.h"
#include "apps/orvik/procedures.h"
#include "apps/orvik/resources.h"
#include "apps/orvik/thumb_table.h"
#include "apps/orvik/warnings.h"
#include "platform/runtime_lock.h"
#include "store/error_state.h"
#include "store/file_statements.h"
#include "toolkit/toolkit.h"

namespace qv::orvik {
namespace {

constexpr int kEndOfFile = store::ErrRecordNotAvailable;

class ClassicList {
 public:
  explicit ClassicList(const ClassicTable& table) : table_(table), page_(table) {}

  void run();

 private:
  int visibleRows() const { return std::max(1, tk::getPropertyInt(list::kList, tk::kPropItems)); }
  int selectedRow() const { return tk::choice(list::kList); }
  // Shows the page with `row` selected; an empty page clears the record buffer and
  // disables Change and Delete.
  void show(int row);
  // Fills around the record at `position`; false after a read error closed the window.
  bool refillAround(const std::string& position);
  bool refillEnd(bool atEnd);
  bool scroll(bool forward, int count);
  bool failed(int error);
  void buildThumb();
  void placeThumb();
  void locateThumb(int percent);
  void act(int request);
  void popup();

  const ClassicTable& table_;
  ListPage page_;
  ThumbTable thumb_;
  bool closing_ = false;
};

void ClassicList::show(int row) {
  tk::display(list::kList);
  if (page_.empty()) {
    (void)store::clearRecord(*table_.file);
    tk::disable(list::kChange, list::kDelete);
    return;
  }
  tk::enable(list::kChange, list::kDelete);
  row = std::clamp(row, 1, page_.rowCount());
  tk::select(list::kList, row);
  placeThumb();
}

bool ClassicList::failed(int error) {
  if (error == 0 || error == kEndOfFile) return false;
  showWarning(35, table_.name);
  closing_ = true;
  tk::post(tk::kEventCloseWindow);
  return true;
}

bool ClassicList::refillAround(const std::string& position) {
  if (failed(page_.refillAround(position, visibleRows()))) return false;
  const int at = page_.rowOf(position);
  show(at != 0 ? at : (position.empty() ? 1 : page_.rowCount()));
  return true;
}

bool ClassicList::refillEnd(bool atEnd) {
  const int error = atEnd ? page_.refillToEnd(visibleRows()) : page_.refillFromStart(visibleRows());
  if (failed(error)) return false;
  show(atEnd ? page_.rowCount() : 1);
  return true;
}

bool ClassicList::scroll(bool forward, int count) {
  const int before = selectedRow();
  int moved = 0;
  if (failed(page_.scroll(forward, count, visibleRows(), &moved))) return false;
  if (count == 1) {
    show(forward ? page_.rowCount() : 1);
  } else {
    // A page keeps the selection on the same line of the list; at the end it goes to the end.
    show(moved < count ? (forward ? page_.rowCount() : 1) : before);
  }
  return true;
}

void ClassicList::buildThumb() {
  std::string first, last;
  platform::RuntimeLockYield yield;
  if (store::setKey(*table_.key) == 0 && store::nextRecord(*table_.file) == 0) first = fieldValue(table_, 0);
  if (store::setKey(*table_.key) == 0 && store::previousRecord(*table_.file) == 0) last = fieldValue(table_, 0);
  thumb_.build(first, last);
}

void ClassicList::placeThumb() {
  const int row = selectedRow();
  if (row < 1 || row > page_.rowCount()) return;
  tk::setPropertyInt(list::kList, tk::kPropVScrollPos, thumb_.percentOf(page_.rows()[static_cast<size_t>(row - 1)].key));
}

void ClassicList::locateThumb(int percent) {
  if (percent >= 100) {
    (void)refillEnd(true);
    return;
  }
  // The first record at or after the step's value is the one to show.
  setFieldValue(table_, 0, thumb_.valueAt(percent));
  int32_t error = 0;
  std::string position;
  {
    platform::RuntimeLockYield yield;
    error = store::setKeyFromBuffer(*table_.key);
    if (error == 0) error = store::nextRecord(*table_.file);
  }
  if (error == kEndOfFile) {
    (void)refillEnd(true);
    return;
  }
  if (failed(error)) return;
  (void)store::positionOf(*table_.key, position);
  (void)refillAround(position);
}

void ClassicList::act(int request) {
  const int row = selectedRow();
  const bool onRow = !page_.empty() && row >= 1 && row <= page_.rowCount();
  if (request != kRequestInsert && !onRow) return;
  std::string position = onRow ? page_.rows()[static_cast<size_t>(row - 1)].position : std::string();
  if (request == kRequestInsert) {
    (void)store::clearRecord(*table_.file);
  } else {
    int32_t error = 0;
    {
      platform::RuntimeLockYield yield;
      // Watched, so a change of another station since this read is found when the form saves.
      if (request == kRequestChange) error = store::watchRecord(*table_.file);
      if (error == 0) error = store::regetKey(*table_.key, position);
    }
    if (error != 0) {
      // Gone since the page was read (another station deleted it): show the file as it is now.
      if (error == store::ErrRecordNotFound || error == kEndOfFile) {
        (void)refillAround(position);
        return;
      }
      if (failed(error)) return;
    }
  }
  const int response = runForm(table_, request);
  if (response != kCompleted) {
    tk::display(list::kList);
    return;
  }
  if (request == kRequestDelete) {
    // The row goes; the page fills again around the row that took its place.
    page_.removeRow(row);
    const std::vector<ListRow>& rows = page_.rows();
    std::string next;
    if (!rows.empty()) next = rows[static_cast<size_t>(std::min<int>(row, static_cast<int>(rows.size())) - 1)].position;
    buildThumb();
    (void)refillAround(next);
    return;
  }
  std::string current;
  (void)store::positionOf(*table_.key, current);
  buildThumb();
  (void)refillAround(current);
}

void ClassicList::popup() {
  const char* text = page_.empty() ? "&Insert|~&Change|~&Delete" : "&Insert|&Change|&Delete";
  switch (tk::popup(text)) {
    case 1: act(kRequestInsert); break;
    case 2: act(kRequestChange); break;
    case 3: act(kRequestDelete); break;
    default: break;
  }
}

void ClassicList::run() {
  if (useDataFile(table_) != 0) return;
  if (tk::openStructure(kModule, table_.listWindow) != tk::kOk) {
    releaseDataFile(table_);
    return;
  }
  tk::bindList(list::kList, &page_);
  tk::setPropertyInt(list::kSheet, tk::kPropSelected, 1);  // the key's tab
  // A right click opens the popup, on a row or not; a double click changes the row.
  tk::alert(list::kList, tk::kMouseRightUp);
  tk::alert(list::kList, tk::kMouseLeft2);
  buildThumb();
  tk::EventLoop loop;
  for (int event = loop.next(); event != 0; event = loop.next()) {
    if (closing_) continue;
    switch (event) {
      case tk::kEventOpenWindow:
        if (refillAround(std::string())) tk::select(list::kList);
        break;
      case tk::kEventSized: {
        // A taller or shorter list holds another number of rows.
        const int row = selectedRow();
        const bool onRow = row >= 1 && row <= page_.rowCount();
        (void)refillAround(onRow ? page_.rows()[static_cast<size_t>(row - 1)].position : std::string());
        break;
      }
      case tk::kEventAccepted:
        switch (tk::accepted()) {
          case list::kInsert: act(kRequestInsert); break;
          case list::kChange: act(kRequestChange); break;
          case list::kDelete: act(kRequestDelete); break;
          case list::kClose: tk::post(tk::kEventCloseWindow); break;
          default: break;
        }
        break;
      default:
        if (tk::field() != list::kList) break;
        switch (event) {
          case tk::kEventNewSelection: placeThumb(); break;
          case tk::kEventAlertKey:
            if (tk::keyCode() == tk::kMouseRightUp) popup();
            if (tk::keyCode() == tk::kMouseLeft2 && !page_.empty()) act(kRequestChange);
            break;
          case tk::kEventScrollDown: (void)scroll(true, 1); break;
          case tk::kEventScrollUp: (void)scroll(false, 1); break;
          case tk::kEventPageDown: (void)scroll(true, visibleRows()); break;
          case tk::kEventPageUp: (void)scroll(false, visibleRows()); break;
          case tk::kEventScrollTop: (void)refillEnd(false); break;
          case tk::kEventScrollBottom: (void)refillEnd(true); break;
          case tk::kEventScrollDrag: locateThumb(tk::getPropertyInt(list::kList, tk::kPropVScrollPos)); break;
          default: break;
        }
        break;
    }
  }
  releaseDataFile(table_);
}

}  // namespace

void runList(const ClassicTable& table) {
  ClassicList list(table);
  list.run();
}

void classicListTest() { runList(testTable()); }
void classicListPli() { runList(pliTable()); }

}  // namespace qv::orvik
