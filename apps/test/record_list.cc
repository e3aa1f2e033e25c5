/*
 * Runs one table's record list: a window whose rows come from a queue shaped after the table's
 * columns. runRecordList loads the window structure, builds the ListRow and runs a ListProcedure
 * over both. Its setUp opens the files before the window and then joins the browser, locator,
 * scale, query and resizer. Edits come back through runUpdate, which passes the request to the
 * form in pendingRequest and reads the answer from lastResponse.
 */
#include "apps/test/record_list.h"

#include <memory>
#include <vector>

#include "apps/test/app_globals.h"
#include "apps/test/record_form.h"
#include "apps/test/resources.h"
#include "apps/test/startup_probe.h"
#include "apps/test/window_placement.h"
#include "framework/windows/inline_editor.h"
#include "framework/windows/locator.h"
#include "framework/windows/popup_menu.h"
#include "framework/windows/query_columns.h"
#include "framework/windows/query_filter.h"
#include "framework/windows/record_browser.h"
#include "framework/windows/resize_controller.h"
#include "framework/windows/string_scale.h"
#include "framework/windows/toolbar_router.h"
#include "framework/windows/window_procedure.h"
#include "runtime/values/type_codes.h"
#include "runtime/values/value_factory.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace qv::testapp {
namespace {

constexpr int kList = 1;
constexpr int kInsertButton = 2;
constexpr int kChangeButton = 3;
constexpr int kDeleteButton = 4;
constexpr int kCloseButton = 7;
constexpr uint32_t kViewPositionSize = 1024;
constexpr int kResizeStrategy = 2;

FieldLayout field(uint8_t type, uint32_t size, uint32_t offset, uint32_t level, uint32_t entries = 0) {
  FieldLayout f;
  f.type = type;
  f.size = size;
  f.offset = offset;
  f.level = level;
  f.groupEntries = entries;
  return f;
}

// The list queue's row: the display columns, MARK and VIEWPOSITION.
struct ListRow {
  // Declared before columns, so it is destroyed after them: the column values refer to bytes in
  // this queue's buffer.
  std::unique_ptr<Queue> queue;
  std::vector<std::unique_ptr<ValueRef>> columns;
  uint32_t positionOffset = 0;

  explicit ListRow(const TableProcedures& table) {
    // Columns lie end to end from byte 0. Two columns of 30 bytes give MARK at 60, VIEWPOSITION at
    // 61 and a row of 61 + 1024 = 1085 bytes.
    uint32_t width = 0;
    for (const Column& c : table.columns) width += c.size;
    const uint32_t markOffset = width;
    positionOffset = markOffset + 1;
    const uint32_t rowSize = positionOffset + kViewPositionSize;
    std::vector<FieldLayout> layout;
    // The group at level 0 spans the whole row; its entry count is the columns plus two, for MARK
    // and VIEWPOSITION.
    layout.push_back(field(TypeGroup, rowSize, 0, 0, static_cast<uint32_t>(table.columns.size()) + 2));
    uint32_t at = 0;
    for (const Column& c : table.columns) {
      layout.push_back(field(TypeString, c.size, at, 1));
      at += c.size;
    }
    layout.push_back(field(TypeByte, 1, markOffset, 1));
    layout.push_back(field(TypeString, kViewPositionSize, positionOffset, 1));
    queue = Queue::newQueue(std::move(layout));
    // A second pass with the same offsets, since the buffer to point into exists only once the
    // queue has been made from the full layout.
    at = 0;
    for (const Column& c : table.columns) {
      columns.push_back(makeValueRef(queue->buffer() + at, TypeString, c.size));
      at += c.size;
    }
  }
  uint8_t* position() const { return queue->buffer() + positionOffset; }
};

// The browser of these lists: a query that has narrowed the list shows in the caption.
class ListBrowser : public framework::RecordBrowser {
 public:
  void runQuery() override {
    framework::RecordBrowser::runQuery();
    showQueryInCaption();
  }
  void showQueryInCaption() {
    std::string caption = tk::getProperty(0, tk::kPropText);
    // The first caption read is kept as the base. Each later query builds on it, so a new filter
    // replaces the bracketed text of the last one, and an empty filter brings the plain caption
    // back.
    if (caption_.empty()) caption_ = caption;
    const std::string filter = QUERY != nullptr ? QUERY->buildFilterText() : std::string();
    tk::setProperty(0, tk::kPropText, filter.empty() ? caption_ : caption_ + " [" + filter + "]");
  }

 private:
  std::string caption_;
};

class ListProcedure : public framework::WindowProcedure {
 public:
  ListProcedure(const TableProcedures& table, const tk::WindowSpec& spec, ListRow& row)
      : table_(table), spec_(spec), row_(row), view_(table) {}

  // Any nonzero status ends the set-up at that step. The order matters: the files are open before
  // the window, and the columns, query and popup entry are added after it.
  int setUp() override {
    appErrors.enterProcedure(table_.browseName);
    takePendingRequest();
    if (const int status = framework::WindowProcedure::setUp(); status != 0) return status;
    FIRSTFIELD = kList;
    VCRREQUEST = &navigationRequest;
    ERRORS = &appErrors;
    attachToolbar(toolbar_);
    clearHandOver();
    addButton(kCloseButton, framework::ResponseCancelled);
    framework::RelationHandler& relations = **table_.relations;
    if (const int status = relations.openAll(false); status != 0) return status;
    // Set only after openAll succeeded, so that tearDown closes nothing that was not opened here.
    filesOpened_ = true;
    browser_.setUp(kList, row_.position(), kViewPositionSize, *this, relations, *row_.queue, view_.declaration);
    if (const int status = tk::openWindow(spec_); status != tk::kOk) return status;
    OPENED = 1;
    restorePlacement(table_.browseName);
    scale_.setUp(framework::ScaleLetters, framework::ScaleComputed);
    browser_.addKeyOrderWithScale(&scale_, table_.key);
    browser_.attachLocator(&locator_);
    keyField_ = columnValue(table_, 0);
    locator_.setUp(0, *keyField_, true, browser_);
    for (size_t i = 0; i < table_.columns.size(); ++i) {
      // The vector holds pointers, so its growth moves them and not the values; the reference
      // given to the browser stays good.
      viewFields_.push_back(columnValue(table_, i));
      browser_.addColumn(framework::PairSide(*viewFields_.back()), framework::PairSide(*row_.columns[i]));
    }
    setUpQuery();
    resizer_.AUTOTRANSPARENT = 1;
    resizer_.setUp(kResizeStrategy, true, false);
    attachResizer(resizer_);
    browser_.INSERTCONTROL = kInsertButton;
    browser_.CHANGECONTROL = kChangeButton;
    browser_.DELETECONTROL = kDeleteButton;
    browser_.ASKPROCEDURE = 1;
    registerAlerts();
    // Needs the hidden button that setUpQuery makes, as the new entry is bound to it.
    offerQueryInPopup();
    return 0;
  }

  // A nonzero status from the base returns before the files are closed and before leaveProcedure,
  // which pairs with enterProcedure in setUp.
  int tearDown() override {
    const int status = framework::WindowProcedure::tearDown();
    if (status != 0) return status;
    if (filesOpened_) {
      const int closed = (*table_.relations)->closeAll(false);
      (void)closed;  // a failed close was shown by the handler
    }
    appErrors.leaveProcedure();
    return 0;
  }

  void openWindow() override {
    framework::WindowProcedure::openWindow();
    probeMilestone("list");
  }

  // The placement is stored only if the base returned 0, under the same name restorePlacement
  // reads in setUp.
  int onCloseRequest() override {
    const int status = framework::WindowProcedure::onCloseRequest();
    if (status == 0) savePlacement(table_.browseName);
    return status;
  }

  // The form runs to its end inside this call, so lastResponse already holds its answer on return.
  int runUpdate(int procedure, int request) override {
    (void)procedure;  // every list has one form
    pendingRequest = static_cast<uint8_t>(request);
    runRecordForm(table_);
    return lastResponse;
  }

 private:
  // The query by example (Ctrl+F in the list): a row per column, the names compared
  // without regard to case as their key compares them.
  void setUpQuery() {
    query_.setUp(&appErrors, table_.browseName, &appSettings);
    std::vector<framework::QueryColumn> columns;
    // The flag is true for column 0 alone, the column that also serves the locator; a second
    // column gets false.
    for (size_t i = 0; i < table_.columns.size(); ++i) columns.push_back({table_.columns[i].label, i == 0});
    const int offered = framework::addListColumns(query_, kList, columns);
    (void)offered;  // one row per column of the list, which the window always has
    browser_.QUERY = &query_;
    // The window has no query button: a hidden one stands for it, so that the popup's
    // saved queries and "Wy&czyść" reach the query, and "&Zapytanie" below asks for one.
    queryControl_ = tk::createControl(0, tk::kTypeButton);
    // A zero means that no button was made; QUERYCONTROL is then left alone and offerQueryInPopup
    // adds nothing.
    if (queryControl_ != 0) {
      tk::hide(queryControl_);
      browser_.QUERYCONTROL = queryControl_;
    }
  }

  void offerQueryInPopup() {
    if (queryControl_ == 0 || browser_.POPUP == nullptr) return;
    (void)browser_.POPUP->addNamedEntry("-", "SeparatorQuery");
    // Choosing the entry raises the accepted event on the hidden button, as a press of a visible
    // one would.
    const std::string entry = browser_.POPUP->addNamedEntry("&Zapytanie", "Zapytanie");
    (void)browser_.POPUP->bindEntryToEvent(entry, tk::kEventAccepted, queryControl_);
  }

  const TableProcedures& table_;
  const tk::WindowSpec& spec_;
  ListRow& row_;
  TableView view_;
  ListBrowser browser_;
  framework::JumpLocator locator_;
  framework::StringScale scale_;
  framework::ResizeController resizer_;
  framework::ToolbarRouter toolbar_;
  framework::QueryFilter query_;
  std::unique_ptr<ValueRef> keyField_;
  std::vector<std::unique_ptr<ValueRef>> viewFields_;
  int queryControl_ = 0;
  bool filesOpened_ = false;
};

}  // namespace

// If the structure can't be loaded, it returns with lastResponse unchanged. The spec and row are
// declared before the procedure because it keeps references to them.
void runRecordList(const TableProcedures& table) {
  tk::WindowSpec spec;
  if (tk::loadStructure(table.browseModule, kQuickWindow, &spec) != tk::kResourceOk) return;
  ListRow row(table);
  // Made and released beside the list, never called: the lists edit through their form.
  auto unusedEditor = std::make_unique<framework::InlineEditor>();
  ListProcedure procedure(table, spec, row);
  lastResponse = static_cast<uint8_t>(procedure.run());
  unusedEditor.reset();
}

}  // namespace qv::testapp
