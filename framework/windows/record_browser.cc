/*
 * Sets the browser up, takes it down, and moves one record at a time between the view's fields,
 * the row buffer of the list queue and the list control. setUp comes first, since it creates the
 * lists that addColumn and addEditColumn append to. On loading, fillQueueRow copies the view's
 * fields and position into the row buffer, and fetchRows then adds that buffer to the queue. On
 * the way back, copyRowToBuffer restores the listed columns, while readCurrentRow rereads the
 * whole record by its position. The row buffer is shared, so a successful get on the queue
 * replaces the row that was there.
 */
#include "framework/windows/record_browser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/windows/inline_editor.h"
#include "framework/windows/popup_menu.h"
#include "framework/windows/query_filter.h"
#include "framework/windows/window_procedure.h"
#include "runtime/values/picture_descriptor.h"
#include "store/error_state.h"
#include "store/file_statements.h"
#include "toolkit/toolkit.h"

namespace qv::framework {

RecordBrowser::RecordBrowser() = default;

RecordBrowser::~RecordBrowser() {
  // SORT is null before setUp and after tearDown, so a browser already torn down is left alone
  // here.
  if (SORT != nullptr) tearDown();
}

void RecordBrowser::setUp(int32_t listControl, uint8_t* positionField, uint32_t positionLength,
                          WindowProcedure& window, RelationHandler& primary, Queue& listQueue,
                          const ViewDeclaration& view) {
  WINDOW = &window;
  LISTCONTROL = listControl;
  LISTQUEUE = &listQueue;
  VIEWPOSITION = {positionField, positionLength};
  // The unique_ptr members own the lists and the popup; the upper-case pointers beside them refer
  // to the same objects.
  sortList_ = std::make_unique<SortOrderList>();
  SORT = sortList_.get();
  fields_ = std::make_unique<FieldPairList>();
  fields_->createList();
  FIELDS = fields_.get();
  popup_ = std::make_unique<PopupMenu>();
  popup_->setUp();
  POPUP = popup_.get();
  editList_ = std::make_unique<std::vector<EditColumn>>();
  EDITLIST = editList_.get();
  RETAINROW = 1;
  // The view's files were made usable by their procedure; a failure was shown there.
  (void)ViewController::setUp(view, primary, SORT);
  window.addList(*this);
  // SELECTING has to be set before setUp, or no buffer is kept for handleListEvent to give back
  // when the window closes.
  if (SELECTING) {
    if (PRIMARY->ME->ensureUsable(kUseMainFile) == kStatusOk) BUFFER = PRIMARY->ME->keepBuffer();
  }
}

int RecordBrowser::addKeyOrderWithScale(ScrollScale* scale, store::KeyDeclaration* key) {
  int n = addKeyOrder(key);
  // Order numbers start at 1, so order 3 uses extras_[2]. Growing the vector may move its entries,
  // so a pointer from orderExtras must not be kept across this call.
  if (extras_.size() < static_cast<size_t>(n)) extras_.resize(static_cast<size_t>(n));
  BrowseOrderExtras& extra = extras_[static_cast<size_t>(n) - 1];
  extra.THUMB = scale;
  extra.RESETS = std::make_unique<FieldPairList>();
  extra.RESETS->createList();
  return n;
}

// The locator goes to the last entry of extras_, so call this straight after adding its order;
// with no entry it is ignored.
void RecordBrowser::attachLocator(Locator* locator) {
  if (!extras_.empty()) extras_.back().LOCATOR = locator;
}

BrowseOrderExtras* RecordBrowser::orderExtras(int n) {
  size_t k = n == 0 ? (SORT != nullptr ? SORT->current : 0) : static_cast<size_t>(n);
  if (k == 0 || k > extras_.size()) return nullptr;
  return &extras_[k - 1];
}

// Add columns before the first refill, because ensureColumnsShown builds the list's columns from
// these pairs once.
void RecordBrowser::addColumn(PairSide viewField, PairSide queueField) {
  FIELDS->addPair(viewField, queueField);
  queueColumns_.push_back(queueField);
}

ValueRef* RecordBrowser::queueColumn(int n) const {
  if (n < 1 || static_cast<size_t>(n) > queueColumns_.size()) return nullptr;
  return queueColumns_[static_cast<size_t>(n) - 1].value;
}

int RecordBrowser::editInPlace(int request) {
  // An editor supplied in EIP is used as it is; otherwise one is created, kept for later calls and
  // marked by FREEEIP for tearDown to free.
  if (EIP == nullptr) {
    ownEditor_ = std::make_unique<InlineEditor>();
    EIP = ownEditor_.get();
    FREEEIP = 1;
  }
  InlineEditor& editor = *EIP;
  editor.ARROW = &ARROWACTION;
  editor.ENTER = &ENTERACTION;
  editor.FOCUSLOSS = &FOCUSLOSSACTION;
  editor.TAB = &TABACTION;
  editor.BC = this;
  editor.EQ = EDITLIST;
  editor.FIELDS = FIELDS;
  editor.LISTCONTROL = LISTCONTROL;
  editor.ERRORS = WINDOW->ERRORS;
  editor.VCRREQUEST = WINDOW->VCRREQUEST;
  editor.REQ = static_cast<uint8_t>(request);
  editor.RESPONSE = ResponseNone;
  // If setUp returns nonzero the loop is skipped, RESPONSE stays ResponseNone and the caller gets
  // ResponseCancelled.
  if (editor.setUp() == 0) editor.runEventLoop();
  (void)editor.tearDown();  // 5: the editor has no lists of its own to tear down
  return editor.RESPONSE != ResponseNone ? static_cast<int>(editor.RESPONSE) : static_cast<int>(ResponseCancelled);
}

void RecordBrowser::addEditColumn(int32_t column, CellEditor* editor, bool freeUp) {
  EDITLIST->push_back(EditColumn{column, static_cast<uint8_t>(freeUp ? 1 : 0), editor});
}

int RecordBrowser::rowCount() {
  const int n = rows();
  // Counting also keeps state in step: the locator works only while there are rows, and an empty
  // list resets CURRENTCHOICE to 0.
  if (BrowseOrderExtras* extra = orderExtras(); extra != nullptr && extra->LOCATOR != nullptr)
    extra->LOCATOR->enableLocator(n > 0);
  if (n == 0) CURRENTCHOICE = 0;
  return n;
}

void RecordBrowser::announceSelection() {
  tk::setPropertyInt(LISTCONTROL, tk::kPropSelected, CURRENTCHOICE);
  tk::post(tk::kEventNewSelection, LISTCONTROL);
}

std::string RecordBrowser::rowPosition() const {
  if (VIEWPOSITION.address == nullptr) return std::string();
  return std::string(reinterpret_cast<const char*>(VIEWPOSITION.address), VIEWPOSITION.length);
}

std::string RecordBrowser::positionOfRow(int n) {
  // A successful get leaves row n in the row buffer as well; an empty string means the row could
  // not be loaded.
  if (LISTQUEUE->get(n) != QueueOk) return std::string();
  return rowPosition();
}

void RecordBrowser::deleteRow(int n) {
  if (LISTQUEUE->get(n) == QueueOk) (void)LISTQUEUE->remove();
}

void RecordBrowser::fillQueueRow() {
  FIELDS->setRightFromLeft();
  std::string position;
  // The stored position is taken once and reset, so it cannot be given to the next record.
  if (readPosition_) {
    position = std::move(*readPosition_);
    readPosition_.reset();
  } else {
    (void)viewPosition(*VIEW, &position);  // an unreadable position stays blank
  }
  if (VIEWPOSITION.address != nullptr) {
    // Blank padding makes positions comparable over the full field, as findAnchor does: 6 bytes in
    // a field of 10 get 4 blanks, and longer ones are cut.
    std::memset(VIEWPOSITION.address, ' ', VIEWPOSITION.length);
    std::memcpy(VIEWPOSITION.address, position.data(), std::min<size_t>(position.size(), VIEWPOSITION.length));
  }
}

void RecordBrowser::copyRowToBuffer() {
  if (rows() == 0) {
    FIELDS->clearLeft();
    return;
  }
  // The clamp keeps a stale choice usable: with 10 rows, choice 0 loads row 1 and choice 12 loads
  // row 10.
  if (LISTQUEUE->get(std::clamp(CURRENTCHOICE, 1, rows())) == QueueOk) FIELDS->setLeftFromRight();
}

void RecordBrowser::readCurrentRow() {
  if (rows() == 0) return;
  int chosen = tk::choice(LISTCONTROL);
  if (chosen >= 1 && chosen <= rows()) CURRENTCHOICE = chosen;
  const std::string position = positionOfRow(std::clamp(CURRENTCHOICE, 1, rows()));
  (void)watchView(*VIEW);
  if (regetView(*VIEW, position) != 0) copyRowToBuffer();  // gone: at least the columns
}

void RecordBrowser::clearPrimaryBuffer() {
  if (PRIMARY != nullptr && PRIMARY->ME != nullptr && PRIMARY->ME->FILE != nullptr)
    store::leaveInErrorState(store::clearRecord(*PRIMARY->ME->FILE));
}

int RecordBrowser::visibleRows() {
  const int n = tk::getPropertyInt(LISTCONTROL, tk::kPropItems);
  // At least one row, so that a control reporting none does not make the page size zero.
  return n > 0 ? n : 1;
}

void RecordBrowser::ensureColumnsShown() {
  if (columnsBound_ || LISTQUEUE == nullptr) return;
  std::vector<QueueColumn> columns;
  for (size_t n = 1; n <= FIELDS->pairCount(); ++n) {
    QueueColumn column;
    column.field = static_cast<uint32_t>(n);
    const std::string picture = columnPicture(LISTCONTROL, static_cast<int32_t>(n));
    if (!picture.empty()) column.picture = compilePicture(picture);
    columns.push_back(std::move(column));
  }
  source_.attach(LISTQUEUE, std::move(columns));
  tk::bindList(LISTCONTROL, &source_);
  columnsBound_ = true;
}

void RecordBrowser::tearDown() {
  if (SORT == nullptr) return;
  for (BrowseOrderExtras& extra : extras_) {
    if (extra.THUMB != nullptr) extra.THUMB->tearDown();
    if (extra.RESETS) extra.RESETS->releaseList();
    extra.RESETS.reset();
  }
  extras_.clear();
  // The controller was given the sort list in setUp, so it is torn down before sortList_ frees
  // that list.
  ViewController::tearDown();
  SORT = nullptr;
  sortList_.reset();
  if (FIELDS != nullptr) FIELDS->releaseList();
  FIELDS = nullptr;
  fields_.reset();
  if (POPUP != nullptr) POPUP->tearDown();
  POPUP = nullptr;
  popup_.reset();
  std::free(TOOLBARITEM);  // a heap block the procedure may hand over
  TOOLBARITEM = nullptr;
  if (QUERY != nullptr) QUERY->tearDown();
  if (FREEEIP) {
    ownEditor_.reset();
    EIP = nullptr;
    FREEEIP = 0;
  }
  if (EDITLIST != nullptr) {
    for (EditColumn& column : *EDITLIST) {
      // The browser deletes just the cell editors handed over with freeUp; the others stay with
      // their owner.
      if (column.FREEUP) delete column.CONTROL;
      column.CONTROL = nullptr;
    }
  }
  EDITLIST = nullptr;
  editList_.reset();
  // The control holds a pointer to source_, a member of this object, so it is unbound while a
  // window is still current.
  if (columnsBound_ && LISTCONTROL != 0 && tk::currentWindow() != 0) tk::bindList(LISTCONTROL, nullptr);
  columnsBound_ = false;
}

}  // namespace qv::framework
