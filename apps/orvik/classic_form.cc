// The form procedures: add or change one record, or delete it after a question.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "apps/orvik/data_files.h"
#include "apps/orvik/procedures.h"
#include "apps/orvik/resources.h"
#include "apps/orvik/warnings.h"
#include "platform/runtime_lock.h"
#include "runtime/values/type_codes.h"
#include "runtime/values/value_factory.h"
#include "runtime/values/value_ref.h"
#include "store/file_statements.h"
#include "toolkit/picture_binding.h"
#include "toolkit/toolkit.h"

namespace qv::orvik {
namespace {

// Alerted on every entry in run() and compared there with the key code, so both places must use
// this one constant.
constexpr int kCtrlApostrophe = tk::kKeyCtrl + tk::kKeyApostrophe;

// The values last saved through each file's form, recalled field by field with Ctrl+'.
// One per file for the whole program; made blank by the first call of its form.
struct Ditto {
  // Forms can run on several list threads at once, so each use of copies takes this lock.
  std::mutex mutex;
  // Whole record images, keyed by the address of the file declaration. Offsets into a copy are the
  // same as offsets into the record buffer.
  std::map<const store::FileDeclaration*, std::vector<uint8_t>> copies;
};
Ditto& ditto() {
  static Ditto d;
  return d;
}

// Copies the whole record, not just the changed fields, in the calling thread's buffer layout.
void saveDitto(const ClassicTable& table) {
  std::lock_guard<std::mutex> lock(ditto().mutex);
  const uint8_t* buffer = recordBuffer(table);
  ditto().copies[table.file].assign(buffer, buffer + recordLength(table));
}

void primeDitto(const ClassicTable& table) {
  std::lock_guard<std::mutex> lock(ditto().mutex);
  auto& copies = ditto().copies;
  // Blanks go in only when the file has no copy yet. A later form must find the values saved
  // before it.
  if (copies.find(table.file) == copies.end()) copies[table.file].assign(recordLength(table), ' ');
}

// Copies a single field's bytes and leaves the rest of the record as typed. The entry shows the
// result only after the caller displays the window again.
void recallDitto(const ClassicTable& table, size_t field) {
  std::lock_guard<std::mutex> lock(ditto().mutex);
  const std::vector<uint8_t>& copy = ditto().copies[table.file];
  const ClassicField& f = table.fields[field];
  // The copy must reach the field's end: a field at offset 30 with size 30 needs 60 bytes.
  if (copy.size() >= f.offset + f.size) std::memcpy(recordBuffer(table) + f.offset, copy.data() + f.offset, f.size);
}

// Works without a form window. The record to delete must already be the current one, as the list's
// read leaves it.
int deleteRecord(const ClassicTable& table) {
  if (showWarning(32) != tk::kButtonOk) return kCancelled;
  for (;;) {
    tk::setWaitCursor(true);
    const int result = transactedDelete(table);
    tk::setWaitCursor(false);
    if (result == 0) return kCompleted;
    // Yes repeats the delete without asking again; the others give up.
    if (showWarning(18) != tk::kButtonYes) return kCancelled;
  }
}

// Edits the calling thread's record buffer in place. The table is held by reference and must
// outlive the form.
class ClassicForm {
 public:
  ClassicForm(const ClassicTable& table, int request) : table_(table), request_(request) {}
  int run();

 private:
  int fields() const { return static_cast<int>(table_.fields.size()); }
  void completed();
  // Only posts the close, so the event loop goes on until it returns 0 and run() then hands back
  // the response.
  void finish(int response) {
    response_ = response;
    tk::post(tk::kEventCloseWindow);
  }

  const ClassicTable& table_;
  int request_;
  // Stays cancelled unless a save succeeds, so a window closed in some other way reports no
  // change.
  int response_ = kCancelled;
  // The record as the form first showed it, or as it was reloaded after a conflict. It decides
  // whether a change needs writing.
  std::vector<uint8_t> snapshot_;
};

void ClassicForm::completed() {
  // Saved before the file is touched, so Ctrl+' can bring the values back even when the save fails
  // or the record is replaced.
  saveDitto(table_);
  if (request_ == kRequestInsert) {
    int32_t error = 0;
    {
      // The block ends the yield before the toolkit is used again.
      platform::RuntimeLockYield yield;
      error = store::addRecord(*table_.file);
    }
    if (error == 0) {
      finish(kCompleted);
      return;
    }
    showWarning(14);
    tk::select(form::entry(0));
    return;
  }
  const uint8_t* buffer = recordBuffer(table_);
  // Nothing was changed, so the form completes without a write.
  if (std::memcmp(buffer, snapshot_.data(), snapshot_.size()) == 0) {
    finish(kCompleted);
    return;
  }
  for (;;) {
    tk::setWaitCursor(true);
    const int result = transactedUpdate(table_, true);
    tk::setWaitCursor(false);
    if (result == 0) {
      finish(kCompleted);
      return;
    }
    // The snapshot must follow the reloaded record. Against the old one, pressing OK with no
    // further edit would look like a change and be written.
    if (result == 2) {
      // The form now shows the other station's version; Ctrl+' brings the user's values back.
      snapshot_.assign(buffer, buffer + recordLength(table_));
      tk::display();
      tk::select(form::entry(0));
      return;
    }
    // Yes tries the same update again, No closes the form as cancelled.
    const int answer = showWarning(16);
    if (answer == tk::kButtonYes) continue;
    if (answer == tk::kButtonNo) finish(kCancelled);
    return;  // Cancel stays on the form
  }
}

int ClassicForm::run() {
  primeDitto(table_);
  if (request_ == kRequestDelete) return deleteRecord(table_);
  // The caller has filled the buffer already: cleared for an insert, read again for a change.
  const uint8_t* buffer = recordBuffer(table_);
  snapshot_.assign(buffer, buffer + recordLength(table_));
  if (tk::openStructure(kModule, table_.formWindow) != tk::kOk) return kCancelled;
  const std::string caption =
      std::string(request_ == kRequestInsert ? "Adding a " : "Changing a ") + table_.name + " Record";
  tk::setProperty(0, tk::kPropText, caption);
  // Each binding points to a value and the toolkit gets plain pointers to the bindings, so both
  // vectors must last through the event loop. Holding the objects by unique_ptr keeps their
  // addresses fixed while the vectors grow.
  std::vector<std::unique_ptr<ValueRef>> values;
  std::vector<std::unique_ptr<tk::PictureBinding>> bindings;
  for (int f = 0; f < fields(); ++f) {
    const ClassicField& field = table_.fields[static_cast<size_t>(f)];
    // The value lies directly over the field's bytes in the record buffer, so an accepted entry
    // needs no copying before the save.
    values.push_back(makeValueRef(recordBuffer(table_) + field.offset, TypeString, field.size));
    bindings.push_back(std::make_unique<tk::PictureBinding>(values.back().get(), field.picture));
    tk::bindUse(form::entry(f), bindings.back().get());
    tk::alert(form::entry(f), kCtrlApostrophe);
  }
  tk::display();
  tk::EventLoop loop;
  for (int event = loop.next(); event != 0; event = loop.next()) {
    switch (event) {
      case tk::kEventOpenWindow:
        tk::select(form::entry(0));
        break;
      case tk::kEventAccepted: {
        const int control = tk::accepted();
        if (control == form::ok(fields())) {
          if (request_ == kRequestInsert || request_ == kRequestChange) {
            tk::select(0);  // every entry is accepted, then the window gets Completed
          } else {
            tk::post(tk::kEventCompleted);
          }
        } else if (control == form::cancel(fields())) {
          finish(kCancelled);
        }
        break;
      }
      case tk::kEventRejected:
        tk::beep();
        tk::display(tk::field());
        tk::select(tk::field());
        break;
      case tk::kEventAlertKey:
        if (tk::keyCode() == kCtrlApostrophe) {
          // Finds the table index of the entry that has the focus. With no match the buffer stays
          // as it is.
          for (int f = 0; f < fields(); ++f)
            if (tk::field() == form::entry(f)) recallDitto(table_, static_cast<size_t>(f));
          tk::display();
        }
        break;
      case tk::kEventCompleted:
        completed();
        break;
      default:
        break;
    }
  }
  return response_;
}

}  // namespace

// Each successful useDataFile() is paired with one releaseDataFile(), whatever the form answers. A
// file that cannot be used counts as cancelled.
int runForm(const ClassicTable& table, int request) {
  if (useDataFile(table) != 0) return kCancelled;
  ClassicForm form(table, request);
  const int response = form.run();
  releaseDataFile(table);
  return response;
}

int classicFormTest(int request) { return runForm(testTable(), request); }
int classicFormPli(int request) { return runForm(pliTable(), request); }

}  // namespace qv::orvik
