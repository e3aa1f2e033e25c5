/*
 * Plays one person at the program's screen: an action takes the shared turn, works the windows
 * through the driver, and turns what is then on show into a Result. Record actions go through the
 * user's own list, opened on first use and kept in `lists_`. `form_` and `formTable_` carry an
 * open form from `open` to `save` or `cancel`, with the turn released in between, so other people
 * act while the form stands. New windows are told from older ones with the same caption by a
 * snapshot taken just before the click or menu choice.
 */
#include "tests/e2e/load/station_user.h"

#include <chrono>
#include <regex>
#include <thread>

#include "toolkit/events.h"

namespace qv::load {
namespace {

constexpr int kSettleMs = 60000;
constexpr int kWindowWaitMs = 20000;

std::string trimmed(std::string s) {
  // For a string of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is
  // erased; "ab  " gives 1 + 1 and keeps "ab".
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The "caption: text" form matters beyond the log: isChangedElsewhere and leaveForm recognise a
// message by its caption and colon at the start.
std::string describeBox(const tk::headless::ShownMessage& m) {
  std::string text;
  for (const std::string& line : m.lines) text += (text.empty() ? "" : " ") + line;
  return m.caption + ": " + text;
}

// Works on a copy of the result, so messages and texts gathered before the failure are kept; only
// the outcome and the reason are replaced.
Result unexpected(Result r, const std::string& why) {
  r.outcome = Outcome::Unexpected;
  r.why = why;
  return r;
}

}  // namespace

const char* outcomeName(Outcome o) {
  switch (o) {
    case Outcome::Done: return "done";
    case Outcome::Conflict: return "conflict";
    case Outcome::Refused: return "refused";
    case Outcome::Missed: return "missed";
    case Outcome::Unexpected: return "unexpected";
  }
  return "?";
}

// For TEST, name "t1u2 r7" with phone "t1u2 r7 555" is whole, while phone "t1u2 r70 555" is torn,
// because the space after the name is part of the comparison. For PLI only the shape of the name
// is checked.
bool rowIsWhole(Table table, const std::vector<std::string>& cells) {
  // Names: "t1u2 r7" (a session's own), "shared 3" (every session's); PLI names may carry
  // a version after a rename: "t1u2 p4 v2".
  static const std::regex testName(R"(([to]\d+u\d+ r\d+|shared \d+))");
  static const std::regex pliName(R"(([to]\d+u\d+ p\d+( v\d+)?|shared \d+))");
  if (cells.empty()) return false;
  const std::string name = trimmed(cells[0]);
  if (table == Table::Pli) return std::regex_match(name, pliName);
  if (cells.size() < 2 || !std::regex_match(name, testName)) return false;
  // The phone begins with the name it was written for.
  return trimmed(cells[1]).rfind(name + " ", 0) == 0;
}

bool StationUser::settle(Result* r) {
  if (screen_.driver.settle(kSettleMs)) return true;
  // Only an empty reason is filled, so the first cause of a failure is the one reported.
  if (r != nullptr && r->why.empty()) r->why = "the program stayed busy";
  return false;
}

std::vector<tk::WindowId> StationUser::windowsCaptioned(const std::string& caption) {
  std::vector<tk::WindowId> found;
  for (tk::WindowId w : screen_.driver.windows()) {
    tk::WindowState s;
    if (screen_.driver.readWindow(w, &s) && s.caption == caption) found.push_back(w);
  }
  return found;
}

// Returns the first window with the caption that is not in `besides`, or 0 when a message shows up
// or the time runs out. A `thread` of 0 accepts any thread; otherwise the window must belong to
// that one, which tells this user's form from the same form opened from another list.
tk::WindowId StationUser::waitForWindowOn(int thread, const std::string& caption,
                                          const std::vector<tk::WindowId>& besides) {
  // A procedure started from the menu opens its window on a thread the toolkit does not
  // know of before it runs: polled until it shows.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWindowWaitMs);
  for (;;) {
    for (tk::WindowId w : screen_.driver.windows()) {
      tk::WindowState s;
      if (!screen_.driver.readWindow(w, &s) || s.caption != caption) continue;
      if (thread != 0 && s.thread != thread) continue;
      bool known = false;
      for (tk::WindowId b : besides) known = known || b == w;
      if (!known) return w;
    }
    tk::headless::ShownMessage m;
    // The message is not answered here; callers that get 0 pass on to answerBoxes, which records
    // and answers it.
    if (screen_.view.waitForMessage(&m, 0)) return 0;  // a message instead of the window
    if (std::chrono::steady_clock::now() > deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::vector<std::string> StationUser::answerBoxes(const std::string& answer,
                                                  const std::vector<std::pair<std::string, std::string>>& leaving) {
  std::vector<std::string> shown;
  // Answering one box can bring the next, so the program settles before each look. The limit of
  // ten keeps a box that comes back after every answer from holding the turn for good.
  for (int i = 0; i < 10; ++i) {
    (void)settle(nullptr);
    tk::headless::ShownMessage m;
    if (!screen_.view.waitForMessage(&m, 0)) break;
    std::string wanted = answer;
    for (const auto& [caption, reply] : leaving)
      if (caption == m.caption) wanted = reply;
    shown.push_back(describeBox(m));
    const std::vector<std::string> labels = tk::headless::buttonLabels(m);
    // The first button is the fallback when the wanted answer is not among the labels.
    std::string label = labels.empty() ? "" : labels.front();
    for (const std::string& l : labels)
      if (l == wanted) label = l;
    if (!screen_.driver.answerMessage(label)) break;
  }
  (void)settle(nullptr);
  return shown;
}

bool StationUser::windowOpen(tk::WindowId w) const {
  tk::WindowState s;
  return w != 0 && screen_.driver.readWindow(w, &s);
}

// Asks the driver rather than trusting `form_`, which still holds the old window id after a save
// has closed the form.
bool StationUser::formOpen() const { return windowOpen(form_); }

std::string StationUser::entryText(tk::WindowId w, int control) {
  tk::ControlState c;
  if (!screen_.driver.read(w, control, &c)) return "<no entry>";
  return trimmed(c.text);
}

// Counts rows as read, so a row seen in two searches counts twice. Every torn row is counted, but
// only the first 20 are kept as text.
void StationUser::checkRows(Table table, const std::vector<std::vector<std::string>>& rows) {
  for (const std::vector<std::string>& cells : rows) {
    ++rowsSeen_;
    if (rowIsWhole(table, cells)) continue;
    ++tornRows_;
    std::string row;
    for (const std::string& c : cells) row += "[" + c + "]";
    if (torn_.size() < 20) torn_.push_back(row);
  }
}

bool StationUser::isChangedElsewhere(const std::string& message) const {
  for (const std::string& caption : face_.changedElsewhere)
    if (message.rfind(caption + ":", 0) == 0) return true;
  return false;
}

// The caller must hold the turn, so that no other person of this process opens a list with the
// same caption between the snapshot and the wait.
bool StationUser::openList(Table table, Result* r) {
  if (lists_.count(table) != 0) return true;
  const TableFace& t = face_.table(table);
  const std::vector<tk::WindowId> before = windowsCaptioned(t.list);
  if (!screen_.driver.chooseMenuItem(screen_.frame, t.browseItem)) {
    r->why = "the menu did not take the choice";
    return false;
  }
  // Any thread is accepted, since the list's thread is known only once its window shows. It is
  // then stored in `listThreads_`, where the wait for this list's forms looks it up.
  const tk::WindowId list = waitForWindowOn(0, t.list, before);
  if (list == 0 || !settle(r)) {
    r->messages = answerBoxes("OK");
    if (r->why.empty()) r->why = "the list did not open";
    return false;
  }
  tk::WindowState s;
  if (!screen_.driver.readWindow(list, &s)) return false;
  // Recorded only after the list has opened and settled, so a failed attempt is made afresh by the
  // next action.
  lists_[table] = list;
  listThreads_[table] = s.thread;
  return true;
}

int StationUser::findRow(tk::WindowId list, Table table, const std::string& name, Result* r) {
  // The list may stand where an earlier search left it, so the search goes back to the top first.
  if (!screen_.driver.pressKey(list, kList, tk::kKeyCtrl + tk::kKeyHome) || !settle(r)) return 0;
  std::vector<std::vector<std::string>> previous;
  for (int page = 0; page < 1000; ++page) {
    tk::ControlState c;
    if (!screen_.driver.read(list, kList, &c)) return 0;
    // Compared before checkRows, so that a last page shown again is not counted a second time.
    if (page > 0 && c.rows == previous) return 0;  // the last page stays where it is
    checkRows(table, c.rows);
    // The index on the page becomes an absolute row: with firstRow 11, a match at index 3 gives
    // 14.
    for (size_t i = 0; i < c.rows.size(); ++i)
      if (!c.rows[i].empty() && trimmed(c.rows[i][0]) == name) return c.firstRow + static_cast<int>(i);
    if (c.rows.empty()) return 0;
    previous = c.rows;
    if (!screen_.driver.scroll(list, kList, tk::Scroll::kPageDown) || !settle(r)) return 0;
  }
  return 0;
}

Result StationUser::add(Table table, const std::string& name, const std::string& phone) {
  Turn turn(screen_.turn);
  Result r;
  if (!openList(table, &r)) return unexpected(r, r.why);
  const TableFace& t = face_.table(table);
  const tk::WindowId list = lists_[table];
  std::vector<tk::WindowId> before = windowsCaptioned(t.insert);
  if (!screen_.driver.click(list, kInsert)) return unexpected(r, "the insert button did not take the click");
  form_ = waitForWindowOn(listThreads_[table], t.insert, before);
  formTable_ = table;
  if (form_ == 0) {
    r.messages = answerBoxes("OK");
    return unexpected(r, "no insert form");
  }
  if (!settle(&r)) return unexpected(r, r.why);
  if (!screen_.driver.edit(form_, t.nameEntry, name)) return unexpected(r, "the name entry took no text");
  // A `phoneEntry` of 0 means the table's form has no phone, and `phone` is then ignored.
  if (t.phoneEntry != 0 && !screen_.driver.edit(form_, t.phoneEntry, phone))
    return unexpected(r, "the phone entry took no text");
  if (!screen_.driver.click(form_, t.save)) return unexpected(r, "the save button did not take the click");
  // Not `save`, which would lock the turn this method already holds; the mutex is not recursive.
  r = finishSave(turn);
  // A conflict or refusal leaves the form up; it is left here so that the next action does not
  // start with it open.
  if (formOpen()) leaveForm(&r);
  return r;
}

Result StationUser::open(Table table, const std::string& name) {
  Turn turn(screen_.turn);
  Result r;
  if (!openList(table, &r)) return unexpected(r, r.why);
  const TableFace& t = face_.table(table);
  const tk::WindowId list = lists_[table];
  const int row = findRow(list, table, name, &r);
  if (row == 0) {
    r.outcome = Outcome::Missed;
    // The reason is already set when the search stopped because the program stayed busy; "not on
    // show" stands for a plain miss.
    if (r.why.empty()) r.why = "not on show";
    return r;
  }
  if (!screen_.driver.chooseRow(list, kList, row) || !settle(&r)) return unexpected(r, "the row could not be chosen");
  const std::vector<tk::WindowId> before = windowsCaptioned(t.change);
  if (!screen_.driver.click(list, kChange)) return unexpected(r, "the change button did not take the click");
  form_ = waitForWindowOn(listThreads_[table], t.change, before);
  formTable_ = table;
  if (form_ == 0) {
    r.messages = answerBoxes("OK");
    return unexpected(r, "no change form");
  }
  if (!settle(&r)) return unexpected(r, r.why);
  r.before = entryText(form_, t.phoneEntry != 0 ? t.phoneEntry : t.nameEntry);
  // The list moved under the click (another station's change came in): not this record.
  if (entryText(form_, t.nameEntry) != name) {
    // Read before leaveForm, since the entry is gone once the form closes.
    r.why = "the form opened on \"" + entryText(form_, t.nameEntry) + "\"";
    leaveForm(&r);
    r.outcome = Outcome::Missed;
    return r;
  }
  // The form stays open on return while the turn is released, so other people may act before
  // `save` or `cancel`.
  r.outcome = Outcome::Done;
  return r;
}

// Needs a form left open by `open`. After a conflict or refusal the form is still there, and the
// caller has to leave it, as `change` does.
Result StationUser::save(const std::string& value) {
  Turn turn(screen_.turn);
  Result r;
  if (!formOpen()) return unexpected(r, "no form is open");
  const TableFace& t = face_.table(formTable_);
  if (!screen_.driver.edit(form_, t.phoneEntry != 0 ? t.phoneEntry : t.nameEntry, value))
    return unexpected(r, "the entry took no text");
  if (!screen_.driver.click(form_, t.save)) return unexpected(r, "the save button did not take the click");
  return finishSave(turn);
}

// Judges a save by what is left on the screen. The unnamed parameter is there to show that the
// caller holds the turn. A form that closed without a message is Done; one that closed after any
// message keeps the default Unexpected, even when that message was a retry question answered from
// `face_.retrying`.
Result StationUser::finishSave(Turn&) {
  Result r;
  (void)settle(&r);
  r.messages = answerBoxes("OK", face_.retrying);
  const TableFace& t = face_.table(formTable_);
  if (!formOpen()) {
    if (r.messages.empty()) r.outcome = Outcome::Done;
    else r.why = "the form closed after a message";
    return r;
  }
  r.after = entryText(form_, t.phoneEntry != 0 ? t.phoneEntry : t.nameEntry);
  bool elsewhere = false;
  // One message that tells of a change elsewhere is enough: with a refusal beside it the outcome
  // is still Conflict.
  for (const std::string& m : r.messages) elsewhere = elsewhere || isChangedElsewhere(m);
  if (elsewhere) r.outcome = Outcome::Conflict;
  else if (!r.messages.empty()) r.outcome = Outcome::Refused;
  else r.why = "the form stayed open without a word";
  return r;
}

// The caller must hold the turn. Trouble is appended to `why` and the outcome is left alone, so
// the result of a save survives the leaving.
void StationUser::leaveForm(Result* r) {
  if (!formOpen()) return;
  const TableFace& t = face_.table(formTable_);
  if (!screen_.driver.click(form_, t.cancel)) {
    r->why += "; the cancel button did not take the click";
    return;
  }
  // The question about leaving is the form's own; any other message is the outcome's.
  for (const std::string& m : answerBoxes("OK", face_.leaving)) {
    bool leaving = false;
    for (const auto& [caption, reply] : face_.leaving) leaving = leaving || m.rfind(caption + ":", 0) == 0;
    if (!leaving) r->messages.push_back(m);
  }
  if (formOpen()) r->why += "; the form stayed open after cancel";
  form_ = 0;
}

Result StationUser::cancel() {
  Turn turn(screen_.turn);
  Result r;
  if (!formOpen()) return unexpected(r, "no form is open");
  leaveForm(&r);
  // leaveForm has already dropped the expected question about leaving, so a message that remains
  // here is one nobody explains.
  r.outcome = r.why.empty() && r.messages.empty() ? Outcome::Done : Outcome::Unexpected;
  return r;
}

// Must be called without the turn, because `open` and `save` each take it themselves. Between the
// two, others can change the same record while this form still shows the older version.
Result StationUser::change(Table table, const std::string& name, const std::string& value) {
  Result opened = open(table, name);
  if (opened.outcome != Outcome::Done) return opened;
  // The person reads the form a moment while the others go on.
  std::this_thread::yield();
  Result r = save(value);
  // `save` starts a fresh Result, so the text seen at opening is carried over by hand.
  r.before = opened.before;
  if (formOpen()) {
    // `save` gave the turn back on return, and leaveForm needs it.
    Turn turn(screen_.turn);
    leaveForm(&r);
  }
  return r;
}

Result StationUser::remove(Table table, const std::string& name) {
  Turn turn(screen_.turn);
  Result r;
  if (!openList(table, &r)) return unexpected(r, r.why);
  const tk::WindowId list = lists_[table];
  const int row = findRow(list, table, name, &r);
  if (row == 0) {
    r.outcome = Outcome::Missed;
    if (r.why.empty()) r.why = "not on show";
    return r;
  }
  if (!screen_.driver.chooseRow(list, kList, row) || !settle(&r)) return unexpected(r, "the row could not be chosen");
  if (!screen_.driver.click(list, kDelete) || !settle(&r)) return unexpected(r, "the delete button did not take the click");
  tk::headless::ShownMessage question;
  if (!screen_.view.waitForMessage(&question, 0)) return unexpected(r, "no question before the delete");
  if (question.caption != face_.confirmDeleteCaption) {
    r.messages = answerBoxes("OK");
    return unexpected(r, "the delete asked something else");
  }
  // The record the question is about is the row still selected.
  tk::ControlState c;
  (void)screen_.driver.read(list, kList, &c);
  // Position of the selected row on the page: selected 14 with firstRow 11 gives 3. A selection
  // outside the rows on show gives a negative or too large index, which the range tests reject
  // before `rows` is indexed.
  const int at = c.selected - c.firstRow;
  const bool ours = at >= 0 && at < static_cast<int>(c.rows.size()) && !c.rows[at].empty() && trimmed(c.rows[at][0]) == name;
  const std::vector<std::string> labels = tk::headless::buttonLabels(question);
  // The list may have moved since the row was chosen. Saying yes would then delete another record,
  // so the question is answered with its last button instead, and the delete counts as missed.
  if (!ours) {
    (void)screen_.driver.answerMessage(labels.size() > 1 ? labels.back() : labels.front());
    (void)settle(&r);
    r.outcome = Outcome::Missed;
    r.why = "another row was selected";
    return r;
  }
  if (!screen_.driver.answerMessage(face_.confirmYes)) return unexpected(r, "the question has no yes");
  r.messages = answerBoxes("OK", face_.retrying);
  // After the yes, silence means the record was deleted; any message counts as a refusal.
  r.outcome = r.messages.empty() ? Outcome::Done : Outcome::Refused;
  return r;
}

Result StationUser::report(Table table) {
  Turn turn(screen_.turn);
  Result r;
  const TableFace& t = face_.table(table);
  const std::vector<tk::WindowId> before = windowsCaptioned(face_.preview);
  if (!screen_.driver.chooseMenuItem(screen_.frame, t.reportItem)) return unexpected(r, "the menu did not take the choice");
  // The preview's thread is not known beforehand, so any new window with its caption is taken.
  const tk::WindowId preview = waitForWindowOn(0, face_.preview, before);
  if (preview == 0) {
    r.messages = answerBoxes("OK");
    return unexpected(r, "no preview");
  }
  if (!settle(&r)) return unexpected(r, r.why);
  if (!screen_.driver.closeBox(preview)) return unexpected(r, "the preview did not close");
  if (!settle(&r)) return unexpected(r, r.why);
  // Boxes that appear once the preview has closed are still collected, and a single one makes the
  // report Unexpected.
  r.messages = answerBoxes("OK");
  r.outcome = r.messages.empty() ? Outcome::Done : Outcome::Unexpected;
  return r;
}

Result StationUser::closeLists() {
  Turn turn(screen_.turn);
  Result r;
  for (const auto& [table, list] : lists_) {
    if (!screen_.driver.click(list, kClose)) r.why += std::string("; ") + tableName(table) + " list did not close";
  }
  // Forgotten even when a close button failed, so the next action on a table opens a new list;
  // openList then overwrites the old entry in `listThreads_`.
  lists_.clear();
  (void)settle(&r);
  r.messages = answerBoxes("OK");
  r.outcome = r.why.empty() && r.messages.empty() ? Outcome::Done : Outcome::Unexpected;
  return r;
}

}  // namespace qv::load
