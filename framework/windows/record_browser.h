#pragma once
// The record browser: the records of a view in a list control, a window's worth at a
// time. The list queue holds one row per record on show, each with the record's view
// position; scrolling reads the view page by page around the rows on show, so no step
// ever costs more than a page of records whatever the size of the file. The browser
// also drives the buttons and keys that insert, change, delete and select through a
// form procedure (or in place), the scroll thumb by a scale or by rule, the locator of
// the current order, the popup menu and the query.
//
// One browser per window, used only on that window's thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/data/field_pairs.h"
#include "framework/data/view_controller.h"
#include "framework/windows/browse_list.h"
#include "framework/windows/list_queue.h"
#include "framework/windows/locator.h"
#include "framework/windows/scroll_scale.h"
#include "runtime/queues/queue.h"

namespace qv::framework {

class CellEditor;
class InlineEditor;
class PopupMenu;
class QueryFilter;
class ToolbarRouter;
class WindowProcedure;

// Navigation requests (the window's VCRREQUEST variable).
enum NavigationRequest : int32_t {
  NavigateInsert = 2000,
  NavigateLast = 2004,
  NavigateFirst = 2005,
  NavigateNextPage = 2006,
  NavigatePreviousPage = 2007,
  NavigateNext = 2008,
  NavigatePrevious = 2009,
};

// Directions of fetchRows.
enum FetchDirection : int { FetchBackward = 1, FetchForward = 2 };
// Modes of refillQueue.
enum RefillMode : int { RefillKeepPlace = 1, RefillAtView = 2 };

// What a sort order of a browser carries beyond the view controller's entry.
struct BrowseOrderExtras {
  Locator* LOCATOR = nullptr;
  std::unique_ptr<FieldPairList> RESETS;
  ScrollScale* THUMB = nullptr;
};

// A column of the list that is edited in place.
struct EditColumn {
  int32_t FIELD = 0;
  uint8_t FREEUP = 0;
  CellEditor* CONTROL = nullptr;
};

class RecordBrowser : public ViewController, public BrowseList {
 public:
  RecordBrowser();
  ~RecordBrowser() override;

  // Non-virtual operations.
  void setUp(int32_t listControl, uint8_t* positionField, uint32_t positionLength, WindowProcedure& window,
             RelationHandler& primary, Queue& listQueue, const ViewDeclaration& view);
  int addKeyOrderWithScale(ScrollScale* scale, store::KeyDeclaration* key);
  void attachLocator(Locator* locator);
  // Appends a column: the view's field and the queue row's field shown for it.
  void addColumn(PairSide viewField, PairSide queueField);
  int rowCount();
  void announceSelection();
  // Adds a column that is edited in place by `editor` (none: the column is not editable).
  void addEditColumn(int32_t column, CellEditor* editor, bool freeUp);
  // The order's extras (order n from 1; 0 = the current one), or null.
  BrowseOrderExtras* orderExtras(int n = 0);
  // The queue row's field of column n (from 1), or null.
  ValueRef* queueColumn(int n) const;
  // The list control's row source.
  QueueListSource& listSource() { return source_; }

  // Replaced operations of the view controller.
  bool refreshRange() override;
  void tearDown() override;
  int nextRecord() override;
  int previousRecord() override;

  // Own virtual operations, in slot order.
  virtual int askUpdate(int request);
  virtual int editInPlace(int request);
  virtual void fetchRows(int direction);
  virtual void resetAfterUpdate(int& request, int& response);
  virtual void repositionByKey();
  virtual void repositionToCurrentRecord();
  virtual void resetScaleLimits();
  virtual void refillQueue(int mode);
  void reapplyOrder(bool force) override;
  virtual void jumpToEdge(int event);
  virtual void stepOneRow(int event);
  virtual void stepOnePage(int event);
  void registerListKeys() override;
  virtual void fillQueueRow();
  virtual bool chooseOrder(int n, bool force);
  void handleListEvent() override;
  virtual int handleListKey();
  virtual void runQuery();
  virtual void handleRowChange();
  virtual void handleScrollEvent(int event);
  virtual void handleNavigation(int code);
  virtual void copyRowToBuffer();
  void readCurrentRow() override;
  void updateControls() override;
  void setSelecting(bool selecting) override { SELECTING = selecting ? 1 : 0; }

  // Fields, in stored order (after the view controller's).
  uint8_t ACTIVEINVISIBLE = 0;
  uint8_t ALLOWUNFILLED = 0;
  uint8_t ARROWACTION = 0;
  uint16_t ASKPROCEDURE = 0;
  int32_t BUFFER = 0;  // the file handler's ids are 32-bit
  int32_t CHANGECONTROL = 0;
  int32_t CURRENTCHOICE = 0;
  int32_t CURRENTEVENT = 0;
  int32_t DELETECONTROL = 0;
  std::vector<EditColumn>* EDITLIST = nullptr;
  InlineEditor* EIP = nullptr;
  uint8_t ENTERACTION = 0;
  FieldPairList* FIELDS = nullptr;
  uint8_t FILELOADED = 0;
  uint8_t FOCUSLOSSACTION = 0;
  uint8_t FREEEIP = 0;
  uint8_t HASTHUMB = 0;
  uint8_t HIDESELECT = 0;
  int32_t INSERTCONTROL = 0;
  int32_t ITEMSTOFILL = 0;
  int32_t LASTCHOICE = 0;
  int32_t LASTITEMS = 0;
  int32_t LISTCONTROL = 0;
  Queue* LISTQUEUE = nullptr;
  uint8_t LOADED = 0;
  uint8_t LOADPENDING = 0;
  uint8_t RETAINROW = 1;
  int32_t PRINTCONTROL = 0;
  uint16_t PRINTPROCEDURE = 0;
  PopupMenu* POPUP = nullptr;
  QueryFilter* QUERY = nullptr;
  int32_t QUERYCONTROL = 0;
  int32_t QUERYRESULT = 0;
  uint8_t QUERYSHARED = 0;
  uint8_t QUICKSCAN = 0;
  uint8_t RECORDSTATUS = 0;
  int32_t SELECTCONTROL = 0;
  uint8_t SELECTING = 0;
  uint8_t SELECTWHOLERECORD = 0;
  SortOrderList* SORT = nullptr;
  uint8_t STARTATCURRENT = 0;
  uint8_t TABACTION = 0;
  ToolbarRouter* TOOLBAR = nullptr;
  int32_t TOOLCONTROL = 0;
  void* TOOLBARITEM = nullptr;
  struct PositionField {
    uint8_t* address = nullptr;
    uint32_t length = 0;
  } VIEWPOSITION;
  WindowProcedure* WINDOW = nullptr;

  // Rows of the queue, through the row buffer.
  int rows() const { return LISTQUEUE == nullptr ? 0 : static_cast<int>(LISTQUEUE->records()); }
  // The view position in the row buffer.
  std::string rowPosition() const;

 private:
  // The position of queue row n (from 1), loading it into the row buffer.
  std::string positionOfRow(int n);
  void deleteRow(int n);
  // Positions the view so that the next forward read delivers the record of row n; when
  // that record has gone (deleted elsewhere), the first record at or after its key.
  void resetViewAtRow(int n);
  // Finds the anchor among the rows; updates the shift when RETAINROW.
  void findAnchor(const std::string& anchor, int old, int& shift);
  void afterScroll();
  void placeThumb();
  void placeThumbByRule();
  void dragThumb();
  void locatorStep(bool& finish);
  void handleLocatorAccepted();
  void finishKey();
  int visibleRows();
  void clearPrimaryBuffer();
  void ensureColumnsShown();

  std::vector<PairSide> queueColumns_;
  std::vector<BrowseOrderExtras> extras_;  // entry n-1 belongs to sort order n
  std::unique_ptr<SortOrderList> sortList_;
  std::unique_ptr<FieldPairList> fields_;
  std::unique_ptr<std::vector<EditColumn>> editList_;
  std::unique_ptr<PopupMenu> popup_;
  std::unique_ptr<InlineEditor> ownEditor_;
  QueueListSource source_;
  bool columnsBound_ = false;
  // The position of the record just read, padded to the row's field, when fetchRows has
  // already asked the view for it; fillQueueRow takes it instead of asking again.
  std::optional<std::string> readPosition_;
  // Set by refillQueue for the backward fetch that follows a forward fetch of one row: the
  // view stands on that row (row 1), so reading back goes on from it without a reset,
  // which would seek the row again. fetchRows takes it on entry.
  bool viewOnFirstRow_ = false;
};

}  // namespace qv::framework
