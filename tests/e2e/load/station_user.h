// One scripted person at a program's screen, running on a thread of its own beside the
// others of the same process. The people of one process take turns at the screen (a
// mutex), each turn one action and what it shows, so that several lists and forms are
// open at once on the program's threads while each person reads only what its own
// action brought. Every outcome is what the program showed: a form that closed, a
// message and its text, the version a form shows after a message.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/e2e/load/program_face.h"
#include "toolkit/headless/headless_driver.h"
#include "toolkit/headless/headless_view.h"

namespace qv::load {

enum class Outcome {
  Done,        // the program took it without a word
  Conflict,    // the program told that another station changed the record first
  Refused,     // the program refused it with a message
  Missed,      // the record was not on show (nothing was asked of the program)
  Unexpected,  // anything else: a message nobody explains, a window that did not open
};
const char* outcomeName(Outcome o);

struct Result {
  Outcome outcome = Outcome::Unexpected;
  std::vector<std::string> messages;  // "caption: text", in the order shown
  std::string before;                 // what the form showed when it opened (a change)
  std::string after;                  // what the form showed after the messages
  std::string why;                    // for Unexpected and Missed
};

// What the people of one process share: the screen and its turn.
struct Screen {
  explicit Screen(const ProgramFace& face_) : face(face_) {}
  const ProgramFace& face;
  tk::headless::HeadlessView view;
  tk::headless::HeadlessDriver driver{&view};
  std::mutex turn;
  tk::WindowId frame = 0;
};

class StationUser {
 public:
  explicit StationUser(Screen* screen) : screen_(*screen), face_(screen->face) {}

  // Each opens the user's own list of the table first, when it is not open yet.
  Result add(Table table, const std::string& name, const std::string& phone);
  // Changes the phone of a TEST record, or the name of a PLI record, to `value`.
  Result change(Table table, const std::string& name, const std::string& value);
  // Opens the change form and waits there; `save` then saves `value`, `cancel` leaves.
  Result open(Table table, const std::string& name);
  Result save(const std::string& value);
  Result cancel();
  Result remove(Table table, const std::string& name);
  Result report(Table table);
  // Closes the user's lists.
  Result closeLists();

  // Every list row read so far, and those whose cells do not belong together.
  int rowsSeen() const { return rowsSeen_; }
  int tornRows() const { return tornRows_; }
  const std::vector<std::string>& torn() const { return torn_; }

 private:
  using Turn = std::unique_lock<std::mutex>;
  bool settle(Result* r);
  bool openList(Table table, Result* r);
  // The absolute row showing `name`, paging through the list from its top; 0 when none.
  int findRow(tk::WindowId list, Table table, const std::string& name, Result* r);
  tk::WindowId waitForWindowOn(int thread, const std::string& caption, const std::vector<tk::WindowId>& besides);
  std::vector<tk::WindowId> windowsCaptioned(const std::string& caption);
  // The boxes the last action brought, each answered with `answer` (or its first button);
  // a box whose caption `leaving` names gets the answer given there instead.
  std::vector<std::string> answerBoxes(const std::string& answer,
                                       const std::vector<std::pair<std::string, std::string>>& leaving = {});
  bool formOpen() const;
  bool windowOpen(tk::WindowId w) const;
  std::string entryText(tk::WindowId w, int control);
  void checkRows(Table table, const std::vector<std::vector<std::string>>& rows);
  Result finishSave(Turn& turn);
  bool isChangedElsewhere(const std::string& message) const;
  void leaveForm(Result* r);

  Screen& screen_;
  const ProgramFace& face_;
  std::map<Table, tk::WindowId> lists_;
  std::map<Table, int> listThreads_;
  tk::WindowId form_ = 0;
  Table formTable_ = Table::Test;
  int rowsSeen_ = 0;
  int tornRows_ = 0;
  std::vector<std::string> torn_;
};

// Whether a row's cells belong together: the names the sessions write carry their own
// signature, which the phone (TEST) repeats. Rows of other shapes are torn.
bool rowIsWhole(Table table, const std::vector<std::string>& cells);

}  // namespace qv::load
