/*
 * Drives the whole program `orvik` as a user would and reads its data file back. After
 * prepareOrvik has registered what the program needs, start() runs the frame on a thread of its
 * own, and the other methods look at its windows through `user` and at its message boxes through
 * `view`. Windows open and close on that other thread, so the methods poll or settle before they
 * trust what they see.
 */
#include "tests/e2e/faults/orvik_user.h"

#include <chrono>
#include <thread>

#include "apps/dictionary/dictionary.h"
#include "apps/orvik/procedures.h"
#include "apps/orvik/resources.h"
#include "query/view_driver.h"
#include "runtime/values/environment_file.h"
#include "store/file_statements.h"
#include "store/quorvane/driver_quorvane.h"
#include "toolkit/toolkit.h"

namespace qv::e2e::faults {

int prepareOrvik() {
  initializeLocale();
  quorvane::registerQuorvaneDriver();
  registerViewDriver();
  const int declared = dictionary::declareDictionary();
  orvik::registerResources();
  return declared;
}

std::vector<std::string> storedTest() {
  std::vector<std::string> out;
  // An error comes back as a single odd element, so it cannot pass for an empty file.
  if (const int error = store::shareFile(dictionary::TEST); error != 0) return {"<error " + std::to_string(error) + ">"};
  if (store::setKey(dictionary::TEST_KEYNAME) != 0) return {"<no key>"};
  while (store::nextRecord(dictionary::TEST) == 0) {
    std::string name = tk::ansiToUtf8(dictionary::testName()), phone = tk::ansiToUtf8(dictionary::testPhone());
    // For a name all of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // text is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    phone.erase(phone.find_last_not_of(' ') + 1);
    out.push_back(name + "|" + phone);
  }
  (void)store::closeFile(dictionary::TEST);
  return out;
}

bool OrvikUser::start() {
  if (tk::startThread([] { (void)orvik::classicMain(); }, orvik::kProcedureStack) == 0) return false;
  frame = captioned("Orvik");
  return frame != 0 && user.settle();
}

// Looks at least once, then every 2 ms until the deadline; a window that can no longer be read is
// passed over.
tk::WindowId OrvikUser::captioned(const std::string& caption, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    for (tk::WindowId id : user.windows()) {
      tk::WindowState s;
      if (user.readWindow(id, &s) && s.caption == caption) return id;
    }
    if (std::chrono::steady_clock::now() > deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// A window counts as gone once it cannot be read; after 200 settled looks it is taken to stay.
bool OrvikUser::gone(tk::WindowId window) {
  for (int i = 0; i < 200; ++i) {
    if (!user.settle()) return false;
    tk::WindowState s;
    if (!user.readWindow(window, &s)) return true;
  }
  return false;
}

std::vector<std::string> OrvikUser::names(tk::WindowId list) {
  (void)user.settle();
  tk::ControlState c;
  std::vector<std::string> out;
  if (!user.read(list, orvik::list::kList, &c)) return out;
  for (const auto& row : c.rows) {
    std::string cell = row.empty() ? "" : row[0];
    cell.erase(cell.find_last_not_of(' ') + 1);
    out.push_back(cell);
  }
  return out;
}

std::string OrvikUser::text(tk::WindowId window, int control) {
  tk::ControlState c;
  // The marker differs from any name the scripted user types, so a comparison fails visibly.
  if (!user.read(window, control, &c)) return "<no control " + std::to_string(control) + ">";
  std::string t = c.text;
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

// Tells only the first box after `seen`, even when more followed.
std::string OrvikUser::messageSince(size_t seen) {
  const std::vector<tk::headless::ShownMessage> shown = view.messages();
  if (shown.size() <= seen) return "";
  std::string said = "[" + shown[seen].caption + "]";
  for (const std::string& line : shown[seen].lines) said += " " + line;
  return said;
}

}  // namespace qv::e2e::faults
