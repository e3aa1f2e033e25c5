/*
 * Runs one table's form for a single record. runRecordForm loads the window, prepares the table's
 * history copy and leaves the result in lastResponse. FormProcedure::setUp opens the files, lets
 * prepareUpdate deal with the request, and opens the window only if a form is still needed; the
 * event loop then sets the title. The history copy must have its size before setUp runs, because
 * setUp passes its buffer on by address.
 */
#include "apps/test/record_form.h"

#include <memory>
#include <vector>

#include "apps/dictionary/dictionary.h"
#include "apps/test/app_globals.h"
#include "apps/test/resources.h"
#include "apps/test/window_placement.h"
#include "framework/windows/resize_controller.h"
#include "framework/windows/toolbar_router.h"
#include "framework/windows/window_procedure.h"
#include "runtime/values/type_codes.h"
#include "store/thread_files.h"
#include "toolkit/events.h"
#include "toolkit/picture_binding.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace qv::testapp {
namespace {

constexpr int kFirstField = 3;
constexpr int kHistoryKey = tk::kKeyCtrl + tk::kKeyApostrophe;  // 734
constexpr int kResizeStrategy = 2;
constexpr size_t kActionMessageSize = 39;

HistoryCopy& historyOf(const TableProcedures& table) {
  // Any table other than TEST gets the PLI copy, so a third table would need a branch of its own.
  return table.file == &dictionary::TEST ? testHistory : pliHistory;
}

// The record as the history sees it: the record itself, then its fields.
std::vector<FieldLayout> recordFields(const TableProcedures& table) {
  // Entry 0 covers the whole record, so column i sits at index i + 1. setUp relies on the same
  // shift when it adds the history fields.
  std::vector<FieldLayout> fields;
  FieldLayout record;
  record.type = TypeGroup;
  record.size = table.recordSize;
  record.groupEntries = static_cast<uint32_t>(table.columns.size());
  fields.push_back(record);
  for (const Column& c : table.columns) {
    FieldLayout f;
    f.type = TypeString;
    f.size = c.size;
    f.offset = c.offset;
    f.level = 1;
    f.label = c.label;
    fields.push_back(f);
  }
  return fields;
}

// A text entry shows its field without the blanks that pad it to its size, so the user
// types into an entry that is as empty as it looks; what is typed is padded again.
class EntryBinding : public tk::PictureBinding {
 public:
  using tk::PictureBinding::PictureBinding;
  std::string format() override {
    std::string text = tk::PictureBinding::format();
    // For "ala" followed by two blanks the last non-blank is at 2, so erase(3) leaves "ala". An
    // all-blank text gives npos, which wraps to 0 when 1 is added, and everything is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
};

class FormProcedure : public framework::WindowProcedure {
 public:
  FormProcedure(const TableProcedures& table, const tk::WindowSpec& spec)
      : table_(table), spec_(spec), fields_(recordFields(table)) {}

  int setUp() override {
    appErrors.enterProcedure(table_.updateName);
    takePendingRequest();
    if (const int status = framework::WindowProcedure::setUp(); status != 0) return status;
    FIRSTFIELD = kFirstField;
    VCRREQUEST = &navigationRequest;
    ERRORS = &appErrors;
    attachToolbar(toolbar_);
    clearHandOver();
    addUpdateFile(**table_.fileHandler);
    HISTORYKEY = kHistoryKey;
    HistoryCopy& history = historyOf(table_);
    uint8_t* record = store::threadRecordBuffer(*table_.file);
    // The record and its copy share fields_ and one size, so a field has the same offset in both.
    // Resizing history.record while the form runs would invalidate the address passed here.
    addHistoryFile({record, &fields_, table_.recordSize}, {history.record.data(), &fields_, table_.recordSize});
    for (size_t i = 0; i < table_.columns.size(); ++i)
      addHistoryField(table_.columns[i].formEntry, static_cast<int>(i) + 1);
    addButton(table_.cancelControl, framework::ResponseCancelled);
    framework::RelationHandler& relations = **table_.relations;
    if (const int status = relations.openAll(false); status != 0) return status;
    filesOpened_ = true;
    PRIMARY = &relations;
    OKCONTROL = table_.okControl;
    // This return comes before OPENED is set, and filesOpened_ is already true, so tearDown still
    // closes the files.
    if (prepareUpdate() != 0) return 5;  // a delete was carried out (or refused) without the form
    if (const int status = tk::openWindow(spec_); status != tk::kOk) return status;
    OPENED = 1;
    for (size_t i = 0; i < table_.columns.size(); ++i) {
      values_.push_back(columnValue(table_, i));
      // Each binding points to a value owned by values_. That member is declared before bindings_,
      // so the bindings are destroyed first.
      bindings_.push_back(std::make_unique<EntryBinding>(
          values_.back().get(), dictionary::presentationOf(*table_.file, static_cast<int>(i) + 1).picture));
      tk::bindUse(table_.columns[i].formEntry, bindings_.back().get());
    }
    restorePlacement(table_.updateName);
    resizer_.AUTOTRANSPARENT = 1;
    resizer_.setUp(kResizeStrategy, true, false);
    attachResizer(resizer_);
    registerAlerts();
    return 0;
  }

  void runEventLoop() override {
    // Any other request leaves actionMessage_ empty, and the title with it.
    if (REQUEST == framework::RequestInsert) {
      actionMessage_ = table_.insertCaption;
    } else if (REQUEST == framework::RequestChange) {
      actionMessage_ = table_.changeCaption;
    }
    // std::min keeps resize from growing the text: a 20-byte caption stays at 20 instead of being
    // padded with null characters to 39.
    actionMessage_.resize(std::min(actionMessage_.size(), kActionMessageSize));
    tk::setProperty(0, tk::kPropText, tk::utf8ToAnsi(actionMessage_));
    framework::WindowProcedure::runEventLoop();
  }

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

  int onCloseRequest() override {
    const int status = framework::WindowProcedure::onCloseRequest();
    // The status alone is not enough, because setUp can end before there is a window whose
    // placement could be saved.
    if (status == 0 && OPENED) savePlacement(table_.updateName);
    return status;
  }

 private:
  const TableProcedures& table_;
  const tk::WindowSpec& spec_;
  std::vector<FieldLayout> fields_;
  std::vector<std::unique_ptr<ValueRef>> values_;
  std::vector<std::unique_ptr<EntryBinding>> bindings_;
  framework::ResizeController resizer_;
  framework::ToolbarRouter toolbar_;
  std::string actionMessage_;
  bool filesOpened_ = false;
};

}  // namespace

void runRecordForm(const TableProcedures& table) {
  tk::WindowSpec spec;
  if (tk::loadStructure(table.updateModule, kQuickWindow, &spec) != tk::kResourceOk) {
    // run is not reached on this path, so the response is set here; otherwise the caller would
    // read a stale one.
    lastResponse = framework::ResponseCancelled;
    return;
  }
  HistoryCopy& history = historyOf(table);
  // Done once per process. Filling the copy with blanks again would wipe the values the history
  // key brings back from an earlier run of the form.
  if (!history.setUp) {
    history.record.assign(table.recordSize, ' ');
    history.setUp = true;
  }
  FormProcedure procedure(table, spec);
  lastResponse = static_cast<uint8_t>(procedure.run());
}

}  // namespace qv::testapp
