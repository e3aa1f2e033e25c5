#pragma once
// A list of a phone book, for the browser's tests and benchmark: a Quorvane file of names
// and phone numbers ordered by name without regard to case (each thread has its own
// instance of it), its handlers, a view over it, and a list procedure whose window shows
// a RecordBrowser over the view on the headless back end.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "framework/data/error_reporter.h"
#include "framework/data/file_handler.h"
#include "framework/data/relation_handler.h"
#include "framework/windows/locator.h"
#include "framework/windows/record_browser.h"
#include "framework/windows/string_scale.h"
#include "framework/windows/window_procedure.h"
#include "query/view_declaration.h"
#include "runtime/queues/queue.h"
#include "runtime/values/value_factory.h"
#include "store/declared_text.h"
#include "store/file_layer.h"
#include "store/file_statements.h"
#include "store/quorvane/driver_quorvane.h"
#include "store/thread_files.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace qv::framework::testing {

inline constexpr uint32_t kNameSize = 30;
inline constexpr uint32_t kPhoneSize = 30;

// The file: TEST-like, NAME and PHONE, key KEYNAME on NAME (duplicates, no case).
struct PhoneBook {
  store::FieldDeclaration fields[3] = {
      {.label = "T:RECORD", .typeCode = TypeGroup, .size = 60, .level = 0, .groupFieldCount = 2},
      {.label = "T:NAME", .typeCode = TypeString, .offset = 0, .size = kNameSize, .picture = "@s30", .level = 1},
      {.label = "T:PHONE", .typeCode = TypeString, .offset = 30, .size = kPhoneSize, .picture = "@s30", .level = 1},
  };
  int32_t byName[1] = {1};
  store::KeyDeclaration keys[1];
  uint8_t buffer[60];
  std::string path;
  store::FileDeclaration file;
  int declared = -1;  // the status of declaring the file; 0 when it is usable

  explicit PhoneBook(const std::string& at) : path(at) {
    keys[0] = {.label = store::declaredText("T:KEYNAME"), .flags = store::KeyNoCase | store::KeyDup,
               .componentCount = 1, .components = byName, .file = &file};
    std::memset(buffer, ' ', sizeof buffer);
    file = store::FileDeclaration{.name = store::declaredText(path.c_str()),
                                  .attributes = store::AttributeCreate | store::AttributeThread,
                                  .keyCount = 1,
                                  .recordLength = sizeof buffer,
                                  .fields = fields,
                                  .keys = keys,
                                  .recordBuffer = buffer,
                                  .label = "T",
                                  .driverName = "QUORVANE",
                                  .fieldCount = 3};
    quorvane::registerQuorvaneDriver();
    declared = store::declareFile(file);
  }
  ~PhoneBook() { store::releaseThreadInstance(file); }

  // The calling thread's instance and its record.
  store::FileDeclaration& mine() { return store::threadInstance(file); }
  uint8_t* record() { return mine().recordBuffer; }
  void set(std::string_view name, std::string_view phone) {
    uint8_t* r = record();
    std::memset(r, ' ', 60);
    std::memcpy(r, name.data(), std::min<size_t>(name.size(), kNameSize));
    std::memcpy(r + 30, phone.data(), std::min<size_t>(phone.size(), kPhoneSize));
  }
  std::string name() { return trimmed(reinterpret_cast<const char*>(record()), kNameSize); }
  static std::string trimmed(const char* p, size_t n) {
    std::string s(p, n);
    size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
  }
  // Creates the file with these records (on the calling thread's instance).
  int create(const std::vector<std::pair<std::string, std::string>>& rows) {
    store::FileDeclaration& f = mine();
    if (int e = store::createFile(f); e != 0) return e;
    if (int e = store::openFile(f); e != 0) return e;
    for (const auto& [n, p] : rows) {
      set(n, p);
      if (int e = store::addRecord(f); e != 0) return e;
    }
    return store::closeFile(f);
  }
};

// The row of the list queue: the two columns, a mark, the view position.
struct ListRow {
  char name[kNameSize];
  char phone[kPhoneSize];
  uint8_t mark;
  char position[1024];
};

inline std::vector<FieldLayout> listRowLayout() {
  auto field = [](uint8_t type, uint32_t offset, uint32_t size) {
    FieldLayout f;
    f.type = type;
    f.offset = offset;
    f.size = size;
    f.level = 1;
    return f;
  };
  FieldLayout structure = field(TypeGroup, 0, sizeof(ListRow));
  structure.level = 0;
  structure.groupEntries = 4;
  return {structure, field(TypeString, 0, kNameSize), field(TypeString, kNameSize, kPhoneSize),
          field(TypeByte, 2 * kNameSize, 1), field(TypeString, offsetof(ListRow, position), 1024)};
}

inline constexpr const char* kListModule = R"(
window "LIST" { caption "Przeglądaj plik test" size 230 190 resizable
  list 1 at 8 8 214 ROWS format "100L(2)|M~name~L(2)@s30@100L(2)|M~phone~L(2)@s30@" vscroll
  button 2 at 8 170 40 14 text "&Dopisz"
  button 3 at 52 170 40 14 text "&Popraw"
  button 4 at 96 170 40 14 text "&Usuń"
  button 5 at 140 170 40 14 text "&Wybierz"
  button 6 at 184 170 40 14 text "&Zamknij"
}
)";

// The list control's height in dialog units for `rows` rows on show (headless metrics).
inline int listHeightFor(int rows) {
  const tk::FontMetrics m;
  return static_cast<int>((rows * m.rowHeight + m.headerHeight) / m.pixelsPerDluY) + 1;
}

// Registers the list window under `module`; the module text lives as long as the process.
inline void registerListModule(const std::string& module, int rows) {
  static std::mutex mutex;
  static std::deque<std::string> texts;
  std::lock_guard<std::mutex> lock(mutex);
  std::string text = kListModule;
  text.replace(text.find("ROWS"), 4, std::to_string(listHeightFor(rows)));
  texts.push_back(std::move(text));
  tk::registerModule(module, texts.back());
}

// Everything a list of the phone book needs on one thread.
class PhoneList : public WindowProcedure {
 public:
  static constexpr int kList = 1, kInsert = 2, kChange = 3, kDelete = 4, kSelect = 5, kClose = 6;

  PhoneList(PhoneBook& book, FileHandler& files, RelationHandler& relations, std::string module)
      : book_(book), files_(files), relations_(relations), module_(std::move(module)) {}

  // Set up as a list procedure does; the window is the calling thread's current one.
  // withForm: insert, change and delete go through runUpdate (the form procedure);
  // otherwise the rows are edited in place.
  int setUp() override {
    if (int status = WindowProcedure::setUp(); status != 0) return status;
    VCRREQUEST = &navigation;
    ERRORS = files_.ERRORS;
    addButton(kClose, ResponseCancelled);
    if (int status = relations_.openAll(false); status != 0) return status + 100;
    if (int e = tk::openStructure(module_, "LIST", &window); e != tk::kOk) return 200 + e;
    OPENED = 1;
    store::FileDeclaration& file = book_.mine();
    level.file = &book_.file;
    view.primary = &book_.file;
    view.structure = kAllFields;
    view.structureLength = sizeof kAllFields;
    view.levels = &level;
    view.levelCount = 1;
    queue = std::make_unique<Queue>(reinterpret_cast<uint8_t*>(&row), sizeof row, listRowLayout());
    nameRef = makeValueRef(file.recordBuffer, TypeString, kNameSize);
    phoneRef = makeValueRef(file.recordBuffer + 30, TypeString, kPhoneSize);
    rowName = makeValueRef(reinterpret_cast<uint8_t*>(row.name), TypeString, kNameSize);
    rowPhone = makeValueRef(reinterpret_cast<uint8_t*>(row.phone), TypeString, kPhoneSize);
    browser.setUp(kList, reinterpret_cast<uint8_t*>(row.position), sizeof row.position, *this, relations_,
                  *queue, view);
    scale.setUp(ScaleLetters, ScaleThreeLetters);
    browser.addKeyOrderWithScale(withScale ? &scale : nullptr, &book_.keys[0]);
    if (withLocator) {
      locator.setUp(0, *browser.currentOrder()->FREEELEMENT, true, browser);
      browser.attachLocator(&locator);
    }
    browser.addColumn(PairSide(*nameRef, &book_.file), PairSide(*rowName));
    browser.addColumn(PairSide(*phoneRef, &book_.file), PairSide(*rowPhone));
    browser.INSERTCONTROL = kInsert;
    browser.CHANGECONTROL = kChange;
    browser.DELETECONTROL = kDelete;
    browser.SELECTCONTROL = kSelect;
    browser.ASKPROCEDURE = withForm ? 1 : 0;
    registerAlerts();
    return 0;
  }
  int tearDown() override {
    int status = WindowProcedure::tearDown();
    if (status != 0) return status;
    locator.release();
    (void)relations_.closeAll(false);
    return 0;
  }
  // The form procedure: scripted by the test.
  int runUpdate(int procedure, int request) override {
    updates.push_back(request);
    if (form) return form(procedure, request);
    return ResponseCancelled;
  }

  // The rows on show (the names), and the selected row.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (int n = 1; n <= browser.rows(); ++n) {
      queue->get(n);
      out.push_back(PhoneBook::trimmed(row.name, kNameSize));
    }
    return out;
  }

  bool withScale = false;
  bool withLocator = true;
  bool withForm = true;
  std::function<int(int, int)> form;
  std::vector<int> updates;
  int32_t navigation = 0;
  tk::WindowId window = 0;
  ListRow row{};
  std::unique_ptr<Queue> queue;
  ViewLevelFile level;
  ViewDeclaration view;
  RecordBrowser browser;
  StringScale scale;
  JumpLocator locator;
  std::unique_ptr<ValueRef> nameRef, phoneRef, rowName, rowPhone;

 private:
  static constexpr uint8_t kAllFields[] = {0xFF, 0xFF, 0x00};
  PhoneBook& book_;
  FileHandler& files_;
  RelationHandler& relations_;
  std::string module_;
};

// A user event that ends a scripted pass of the event loop.
inline constexpr int kSettled = 1999;

// Runs the window's events through the procedure until none is left, also those the
// handling posted. False when the loop ended (the window closed or a handler said so).
inline bool settle(WindowProcedure& procedure) {
  for (;;) {
    tk::post(kSettled);
    int handled = 0;
    tk::EventLoop loop;
    for (int e; (e = loop.next()) != kSettled; ++handled) {
      if (e == 0) return false;
      const int status = procedure.dispatchEvent();
      if (status == 3) return false;
      if (status == 5) loop.cycle();
    }
    if (handled == 0) return true;
  }
}

}  // namespace qv::framework::testing
