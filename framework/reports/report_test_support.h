/*
 * Runs a real report over a small keyed file so that a test can watch each record and page.
 * ReportFiles fills and opens a PhoneBook and binds its record buffer, and PhoneReport joins those
 * files to the window, the layout and a PhoneProcessor. Each record read lands in that one buffer;
 * the processor notes it, calls the test's hook and prints a row from the same bytes, and
 * ScriptedPreview later copies the finished pages and answers. ReportFiles must be set up before a
 * PhoneReport is built and must outlive it, because the report keeps pointers into it.
 */
#pragma once
// Test fixtures of the report procedures: a phone book file of names and phones keyed by
// name, the framework objects over it, the progress window and a two-column report.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/data/error_reporter.h"
#include "framework/data/file_handler.h"
#include "framework/data/relation_handler.h"
#include "framework/reports/page_list.h"
#include "framework/reports/record_processor.h"
#include "framework/reports/report_procedure.h"
#include "query/bind_scope.h"
#include "runtime/values/type_codes.h"
#include "runtime/values/value_factory.h"
#include "store/declared_text.h"
#include "store/file_layer.h"
#include "store/file_statements.h"
#include "store/quorvane/driver_quorvane.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace qv::framework::testing {

// The progress window (timer every hundredth) and the report: 20 rows of 280 on a page.
inline constexpr const char* kReportModule = R"(
window "P1$PROGRESSWINDOW" {
  caption "Przetwarzanie" size 142 59 timer 1
  progress 1 at 15 15 111 12 range 0 100
  string 2 at 0 3 141 10
  string 3 at 0 30 141 10
  button 4 at 45 42 50 15 text "Anuluj"
}
report "P1$REPORT" {
  page 8500 11000
  font "Arial CE" 8
  area 1000 1540 6000 5600
  header 2 at 1000 1000 6000 540 {
    string 3 at 0 20 6000 220 text "Wydruk z pliku test wg klucza TEST:Keyname" center
    box 4 at 0 260 6000 280
    string 5 at 50 310 2900 170 text "name"
    string 6 at 3050 310 2900 170 text "phone"
    line 7 at 3000 260 0 280
  }
  detail 1 size 6000 280 {
    string 8 at 50 50 2900 170 use "TEST:NAME" picture "@s30"
    string 9 at 3050 50 2900 170 use "TEST:PHONE" picture "@s30"
    line 10 at 50 280 5900 0
  }
  footer 11 at 1000 9000 6000 219 { string 12 at 5250 30 700 135 picture "pStrona <<<#p" pagenumber right }
}
)";

// The detail area is 5600 high and a row 280: 5600 / 280 = 20.
inline constexpr int kRowsPerPage = 20;

// TEST: NAME and PHONE, 30 characters each, keyed by name without case.
struct PhoneBook {
  // The declaration in file points to these arrays and to the buffer, so a PhoneBook has to stay
  // where it was built.
  store::FieldDeclaration fields[3] = {
      {.label = "TEST:RECORD", .typeCode = TypeGroup, .size = 60, .level = 0, .groupFieldCount = 2},
      {.label = "TEST:NAME", .typeCode = TypeString, .offset = 0, .size = 30, .picture = "@s30", .level = 1},
      {.label = "TEST:PHONE", .typeCode = TypeString, .offset = 30, .size = 30, .picture = "@s30", .level = 1},
  };
  // The key's single component is field 1, the name; index 0 is the group that spans the whole
  // record.
  int32_t byName[1] = {1};
  store::KeyDeclaration keys[1];
  // The current record, 30 bytes of name and 30 of phone, padded with blanks and without a closing
  // zero.
  uint8_t buffer[60];
  std::string path;
  store::FileDeclaration file;

  explicit PhoneBook(const std::string& at) : path(at) {
    // Only the address of file is taken here, so the key can be filled in before file gets its
    // value. KeyDup allows two rows with the same name.
    keys[0] = {.label = store::declaredText("TEST:KEYNAME"), .flags = store::KeyNoCase | store::KeyDup,
               .componentCount = 1, .components = byName, .file = &file};
    std::memset(buffer, ' ', sizeof buffer);
    file = store::FileDeclaration{.name = store::declaredText(path.c_str()),
                                  .attributes = store::AttributeCreate,
                                  .keyCount = 1,
                                  .recordLength = sizeof buffer,
                                  .fields = fields,
                                  .keys = keys,
                                  .recordBuffer = buffer,
                                  .label = "TEST",
                                  .driverName = "QUORVANE",
                                  .fieldCount = 3};
    // The declaration names its driver, so the driver is registered before the file is declared.
    quorvane::registerQuorvaneDriver();
    EXPECT_EQ(store::declareFile(file), 0);
  }
  ~PhoneBook() {
    // Without driver state there is nothing to close or drop.
    if (store::driverStateOf(file) != nullptr) {
      (void)store::closeFile(file);
      store::dropDriverState(file);
    }
  }
  // Fills only the buffer; adding the record is left to the caller. The blanks come first so that
  // a shorter value does not keep the end of the previous one, and a text over 30 characters is
  // cut.
  void set(const std::string& name, const std::string& phone) {
    std::memset(buffer, ' ', sizeof buffer);
    std::memcpy(buffer, name.data(), std::min<size_t>(name.size(), 30));
    std::memcpy(buffer + 30, phone.data(), std::min<size_t>(phone.size(), 30));
  }
  // The name of row i of a filled book: rows sort by number.
  static std::string nameOf(int i) {
    char text[32];
    // Six digits with leading zeros make text order equal number order: 000009 comes before
    // 000010, where plain 9 would come after 10.
    std::snprintf(text, sizeof text, "Nazwisko %06d", i);
    return text;
  }
  // Creates the file with the rows of these numbers; false on a failure.
  bool fill(const std::vector<int>& numbers) {
    // Leaves the file closed on success. After a failure it may still be open, and the destructor
    // then closes it.
    if (store::createFile(file) != 0 || store::openFile(file) != 0) return false;
    for (int i : numbers) {
      set(nameOf(i), "22 555 " + std::to_string(1000 + i));
      if (store::addRecord(file) != 0) return false;
    }
    return store::closeFile(file) == 0;
  }
  // The numbers 1 to rows; 0 gives an empty list, which fill() turns into a file without records.
  static std::vector<int> upTo(int rows) {
    std::vector<int> numbers;
    for (int i = 1; i <= rows; ++i) numbers.push_back(i);
    return numbers;
  }
};

inline const uint8_t kAllFields[] = {0xFF, 0xFF, 0x00};

// The byte the progress bar shows.
class PercentBinding : public tk::UseBinding {
 public:
  explicit PercentBinding(uint8_t* value) : value_(value) {}
  std::string format() override { return std::to_string(*value_); }
  // Takes any text and stores nothing, as the bar is only shown.
  bool deformat(std::string_view) override { return true; }

 private:
  uint8_t* value_;
};

// The framework objects over one phone book, on the calling thread.
struct ReportFiles {
  ErrorReporter reporter;
  std::unique_ptr<PhoneBook> book;
  FileHandler files;
  RelationHandler relations;
  // Keeps the bound values alive. The order counts: index 0 is the name, which PhoneReport binds
  // to the report's name column.
  std::vector<std::unique_ptr<ValueRef>> refs;
  ViewLevelFile level;
  ViewDeclaration declaration;
  // A second reference to the name bytes, handed to the processor as the value the scale measures.
  std::unique_ptr<ValueRef> name;

  // Opens the book at `path`, filled with `rows` rows first when rows >= 0.
  bool setUp(const std::string& path, int rows) {
    // A count of 0 creates an empty file, while -1 leaves an existing file as it is and just opens
    // it.
    return setUp(path, PhoneBook::upTo(rows < 0 ? 0 : rows), rows >= 0);
  }
  // Opens the book at `path`, filled with the rows of these numbers first.
  bool setUp(const std::string& path, const std::vector<int>& numbers, bool fill = true) {
    tk::registerModule("test$TEST003", kReportModule);
    book = std::make_unique<PhoneBook>(path);
    // fill() closes the file again, so openAll below opens it afresh with its rows.
    if (fill && !book->fill(numbers)) return false;
    reporter.initialize();
    files.setUp(book->file, reporter);
    files.declareKey(book->keys[0], "TEST:KEYNAME");
    relations.setUp(files, true);
    if (relations.openAll(false) != 0) return false;
    // The scope is pushed before the two names are bound, so that popping it in tearDown takes
    // both away together.
    pushBindScope(false);
    bind("TEST:NAME", makeValueRef(book->buffer, TypeString, 30));
    bind("TEST:PHONE", makeValueRef(book->buffer + 30, TypeString, 30));
    name = makeValueRef(book->buffer, TypeString, 30);
    level.file = &book->file;
    declaration.primary = &book->file;
    declaration.structure = kAllFields;
    declaration.structureLength = sizeof kAllFields;
    declaration.levels = &level;
    declaration.levelCount = 1;
    return true;
  }
  void tearDown() {
    // The names are unbound first, while the buffer they refer to still exists. The book is
    // destroyed only after the relations and the file handler have let go of it.
    EXPECT_EQ(popBindScope(), 0);
    (void)relations.closeAll(false);
    relations.tearDown();
    files.tearDown();
    book.reset();
    reporter.shutdown();
  }
  void bind(const char* label, std::unique_ptr<ValueRef> value) {
    (void)bindVariable(label, *value);
    // bindVariable gets the value itself, not its owner, so ownership goes to refs and lasts
    // beyond this call. Moving the pointer does not move the value.
    refs.push_back(std::move(value));
  }
};

// A file that cannot be opened gives an empty text, not an error.
inline std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Takes off trailing blanks only; a field of nothing but blanks becomes empty.
inline std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Shows nothing: remembers the pages it was given and answers as told.
class ScriptedPreview : public ReportPreview {
 public:
  // Keeps a pointer to the report's own page list, so this has to be called before showPreview,
  // and pages dropped from the list are gone for the report too.
  void setUpPreview(PageImageList* images) override { images_ = images; }
  int showPreview(int, int, int, int) override {
    ++shown;
    // Names and contents are copied before any page is dropped, so a test sees all the pages, even
    // those that will not be printed.
    pages = images_->names;
    for (const std::string& p : pages) contents.push_back(slurp(p));
    // Runs while the pages still exist, which lets a test hold two reports at this point together.
    if (whileShown) whileShown();
    if (!keep.empty()) dropUnlistedPages(keep, &images_->names);
    return answer;
  }
  void tearDownPreview() override { ++tornDown; }

  // With 1 the pages left in the list are printed, with 0 none is.
  int answer = 1;
  std::string keep;  // a page list: the pages left out are dropped before printing
  std::function<void()> whileShown;
  int shown = 0;
  int tornDown = 0;
  std::vector<std::string> pages;
  std::vector<std::string> contents;

 private:
  PageImageList* images_ = nullptr;
};

// The value is its number: "Nazwisko 000091" is 91, placed between the limits' numbers.
class NumberScale : public ScrollScale {
 public:
  void setLimits(const ValueRef& low, const ValueRef& high) override {
    this->low = low.toText();
    this->high = high.toText();
  }
  // The result is cut to a whole number. Equal limits, as in a file with one record, give 0
  // instead of a division by zero.
  int percentileOf(const ValueRef& value) override {
    double v = number(value.toText()), a = number(low), b = number(high);
    return b > a ? static_cast<int>((v - a) * 100 / (b - a)) : 0;
  }
  std::string valueAt(int) override { return std::string(); }
  // Starts at the first digit and stops where the number ends, so the words before it and the
  // padding after it do not matter. A text without digits counts as 0.
  static double number(const std::string& text) {
    size_t at = text.find_first_of("0123456789");
    return at == std::string::npos ? 0 : std::stod(text.substr(at));
  }
  std::string low, high;
};

// Prints the phone of whichever record is in the buffer, with the mark in front: "A " and "22 555
// 1001" give "A 22 555 1001". The mark tells the pages of two reports over one file apart.
class MarkedPhone : public tk::UseBinding {
 public:
  MarkedPhone(std::string mark, const uint8_t* phone) : mark_(std::move(mark)), phone_(phone) {}
  std::string format() override { return mark_ + trimmed(std::string(reinterpret_cast<const char*>(phone_), 30)); }
  bool deformat(std::string_view) override { return true; }

 private:
  std::string mark_;
  const uint8_t* phone_;
};

class PhoneProcessor : public RecordProcessor {
 public:
  int processRecord() override {
    // The base class goes first, so the percentage already covers this record when it is noted and
    // when the hook runs. Its status is returned only at the end.
    int status = RecordProcessor::processRecord();
    std::string name = trimmed(std::string(reinterpret_cast<const char*>(book->buffer), 30));
    offered.push_back(name);
    // -1 marks a processor that was given no percentage to fill in.
    percents.push_back(PERCENTILE ? *PERCENTILE : -1);
    if (hook) {
      int s = hook(name);
      // Leaves before printing, so a refused record is in offered but not in printed.
      if (s != 0) return s;
    }
    // Detail 1 takes its columns from the bound buffer, so it has to be printed before the next
    // record is read.
    if (report->print(1) != tk::kOk) return 3;
    printed.push_back(name);
    return status;
  }
  PhoneBook* book = nullptr;
  tk::Report* report = nullptr;
  std::function<int(const std::string&)> hook;
  std::vector<std::string> offered, printed;
  std::vector<int> percents;
};

// The report procedure of the phone book, as a program sets it up.
class PhoneReport : public ReportProcedure {
 public:
  PhoneReport(ReportFiles& files, ReportPreview* preview, ScrollScale* scale = nullptr, std::string mark = "")
      : files_(files), preview_(preview), scale_(scale), phone_(std::move(mark), files.book->buffer + 30) {}

  // Stops at the first step that fails and returns its status, or 3 where the toolkit or the
  // report refuses.
  int setUp() override {
    int base = ReportProcedure::setUp();
    if (base != 0) return base;
    ERRORS = &files_.reporter;
    if (openProgressWindow("test$TEST003", "P1$PROGRESSWINDOW", &window) != tk::kOk) return 3;
    // The window exists and its id is known, but no record has been read yet.
    if (afterOpen) afterOpen();
    OPENED = true;
    if (report.load("test$TEST003", "P1$REPORT") != tk::kResourceOk) return 3;
    // Controls 8 and 9 are the two columns of the detail row. The phone goes through the marking
    // binding instead of the plain value.
    if (report.bindValue(8, files_.refs[0].get()) != tk::kOk || report.bindUse(9, &phone_) != tk::kOk) return 3;
    tk::bindUse(1, &percentBinding_);
    processor.book = files_.book.get();
    processor.report = &report;
    // The 3 is the window's text control, where the percentage appears in words. The same percent
    // byte also feeds the bar bound to control 1 above.
    int status = processor.setUp(files_.declaration, files_.relations, 3, files_.name.get(), scale_, &percent);
    if (status != 0) return status;
    // The key order is added after the processor's set-up and makes the records come sorted by
    // name.
    processor.addKeyOrder(&files_.book->keys[0]);
    addButton(4, ResponseCancelled);
    setUpReport(processor, report, preview_);
    tk::setProperty(2, tk::kPropText, "");
    return 0;
  }

  std::function<void()> afterOpen;
  tk::WindowId window = 0;
  // Written by the processor and read by the progress bar through percentBinding_.
  uint8_t percent = 0;
  PhoneProcessor processor;
  tk::Report report;

 private:
  ReportFiles& files_;
  ReportPreview* preview_;
  ScrollScale* scale_;
  MarkedPhone phone_;
  testing::PercentBinding percentBinding_{&percent};
};

}  // namespace qv::framework::testing
