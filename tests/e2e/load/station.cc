/*
 * Plays people at a program's screen in two ways. For load, runLoad gives each person a thread;
 * all share one Screen and one Log, and each repeats a random operation through its own
 * StationUser, logs the result and goes on until the deadline. For scripts, runScript has a single
 * user carry out commands read line by line and answers each with one line. Both report an unclean
 * end through the exit code.
 */
#include "tests/e2e/load/station.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

namespace qv::load {
namespace {

// The log: every line is one write on a file opened for appending, so the lines of the
// threads never mix.
class Log {
 public:
  // An existing file is kept and appended to. ok() has to be checked before the first write, since
  // a failed open leaves a negative descriptor.
  explicit Log(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644)) {}
  ~Log() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // A short write counts as a failure too. The lock also guards failed_, which runLoad reads
  // without it only after joining the threads.
  void write(const std::vector<std::string>& fields) {
    const std::string line = logLine(fields) + "\n";
    std::lock_guard<std::mutex> lock(mutex_);
    if (::write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) failed_ = true;
  }
  bool failed() const { return failed_; }

 private:
  int fd_;
  std::mutex mutex_;
  bool failed_ = false;
};

std::string joinMessages(const std::vector<std::string>& messages) {
  std::string out;
  for (const std::string& m : messages) out += (out.empty() ? "" : " | ") + m;
  return out;
}

// readLogs picks fields by position, so this order is a contract: value is its f[4], the version
// before the edit f[5] and the outcome f[6].
std::vector<std::string> fields(const std::string& tag, const std::string& op, Table table, const std::string& name,
                                const std::string& value, const Result& r) {
  return {tag, op, tableName(table), name, value, r.before, outcomeName(r.outcome), joinMessages(r.messages), r.why};
}

// A TEST record keeps its name and carries its version in the phone; a PLI record carries it in
// the name itself, so name and stem part after the first change.
struct Record {
  std::string name;   // as stored
  std::string stem;   // PLI: the name before its versions
  int version = 0;
};

// One person's work for the set time. Its own records only it touches; the shared ones
// every person of every station changes.
class LoadUser {
 public:
  // The multiplier keeps the random streams of stations with neighbouring seeds apart: seed 1 with
  // person 2 gives 7921, seed 2 with person 1 gives 15839.
  LoadUser(Screen* screen, Log* log, const LoadPlan& plan, int number)
      : user_(screen), log_(*log), who_(plan.tag + "u" + std::to_string(number)),
        random_(plan.seed * 7919u + static_cast<unsigned>(number)) {}

  // The deadline is looked at only between steps, so an operation under way is finished and
  // logged. Torn rows do not make the run unclean here; they reach the verdict through the log.
  bool run(std::chrono::steady_clock::time_point deadline) {
    while (std::chrono::steady_clock::now() < deadline) step();
    const Result closed = user_.closeLists();
    note("close", Table::Test, "", "", closed);
    log_.write({who_, "rows", std::to_string(user_.rowsSeen()), std::to_string(user_.tornRows())});
    for (const std::string& row : user_.torn()) log_.write({who_, "torn", row});
    return clean_;
  }

 private:
  // The weights add up to 18 and their positions match the cases, so a TEST add comes up 4 times
  // in 18 on average.
  void step() {
    switch (pick({4, 3, 2, 3, 2, 1, 1, 1, 1})) {
      case 0: addTest(); break;
      case 1: changeOwn(Table::Test); break;
      case 2: removeOwn(Table::Test); break;
      case 3: changeShared(); break;
      case 4: addPli(); break;
      case 5: changeOwn(Table::Pli); break;
      case 6: removeOwn(Table::Pli); break;
      case 7: report(Table::Test); break;
      default: report(Table::Pli); break;
    }
  }

  // Walks the weights, taking each off the number drawn. With the weights of step(), a draw of 8
  // becomes 4, then 1, which is below the third weight 2, so index 2 is returned. The weights must
  // add up to at least 1 for the range to be valid.
  size_t pick(std::vector<int> weights) {
    int total = 0;
    for (int w : weights) total += w;
    int at = std::uniform_int_distribution<int>(0, total - 1)(random_);
    for (size_t i = 0; i < weights.size(); ++i) {
      if (at < weights[i]) return i;
      at -= weights[i];
    }
    return 0;
  }

  // Logs the outcome; an outcome other than the expected ones is unexplained.
  void note(const std::string& op, Table table, const std::string& name, const std::string& value, const Result& r,
            std::initializer_list<Outcome> fine = {Outcome::Done}) {
    log_.write(fields(who_, op, table, name, value, r));
    bool explained = false;
    for (Outcome o : fine) explained = explained || r.outcome == o;
    if (!explained) clean_ = false;
  }

  // With six records in hand it changes one instead, which bounds the list; changeOwn turns back
  // to adding only when there are none, so the two cannot call each other endlessly. The number
  // goes up even if the add fails, so a name is not tried twice.
  void addTest() {
    std::vector<Record>& own = records_[Table::Test];
    if (own.size() >= 6) return changeOwn(Table::Test);
    const std::string name = who_ + " r" + std::to_string(++numbered_);
    const std::string phone = name + " v0";
    const Result r = user_.add(Table::Test, name, phone);
    note("add", Table::Test, name, phone, r);
    if (r.outcome == Outcome::Done) own.push_back({name, name, 0});
  }

  void addPli() {
    std::vector<Record>& own = records_[Table::Pli];
    if (own.size() >= 6) return changeOwn(Table::Pli);
    const std::string name = who_ + " p" + std::to_string(++numbered_);
    const Result r = user_.add(Table::Pli, name, "");
    note("add", Table::Pli, name, "", r);
    if (r.outcome == Outcome::Done) own.push_back({name, name, 0});
  }

  // The value is the new phone for TEST but the new name for PLI: stem "t1u1 p3" at version 0
  // becomes "t1u1 p3 v1".
  void changeOwn(Table table) {
    std::vector<Record>& own = records_[table];
    if (own.empty()) return table == Table::Test ? addTest() : addPli();
    Record& rec = own[std::uniform_int_distribution<size_t>(0, own.size() - 1)(random_)];
    const std::string value = rec.stem + " v" + std::to_string(rec.version + 1);
    const Result r = user_.change(table, rec.name, value);
    // Logged before rec.name is replaced, because readLogs needs the old name to take it out of
    // its set.
    note("change", table, rec.name, value, r);
    if (r.outcome != Outcome::Done) return;
    ++rec.version;
    if (table == Table::Pli) rec.name = value;
  }

  void removeOwn(Table table) {
    std::vector<Record>& own = records_[table];
    if (own.empty()) return;
    const size_t at = std::uniform_int_distribution<size_t>(0, own.size() - 1)(random_);
    const Result r = user_.remove(table, own[at].name);
    note("delete", table, own[at].name, "", r);
    // The record is forgotten only once the delete is done; otherwise it is still expected on
    // disk.
    if (r.outcome == Outcome::Done) own.erase(own.begin() + static_cast<long>(at));
  }

  // The names must match the three records the load test seeds. Person and counter make each value
  // unique, for example "shared 2 t1u1 5", and readLogs relies on that to link a save to the one
  // before it.
  void changeShared() {
    const std::string name = "shared " + std::to_string(std::uniform_int_distribution<int>(1, 3)(random_));
    const std::string value = name + " " + who_ + " " + std::to_string(++sharedSaves_);
    const Result r = user_.change(Table::Test, name, value);
    // Another station's change first is told; so is a record held for the moment of
    // another station's save. Rows that others' changes move about may be passed by.
    note("change", Table::Test, name, value, r, {Outcome::Done, Outcome::Conflict, Outcome::Refused, Outcome::Missed});
  }

  void report(Table table) {
    const Result r = user_.report(table);
    note("report", table, "", "", r);
  }

  StationUser user_;
  Log& log_;
  std::string who_;
  std::mt19937 random_;
  std::map<Table, std::vector<Record>> records_;
  int numbered_ = 0;
  int sharedSaves_ = 0;
  bool clean_ = true;
};

// Adds no padding, so runScript checks the number of fields before it uses them. An empty line
// gives no fields, and an empty last field is dropped.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) out.push_back(field);
  return out;
}

bool parseTable(const std::string& text, Table* out) {
  if (text == "TEST") *out = Table::Test;
  else if (text == "PLI") *out = Table::Pli;
  else return false;
  return true;
}

}  // namespace

// Tabs and newlines inside a field become spaces, so a message text cannot shift the fields or
// split the line.
std::string logLine(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string f = fields[i];
    for (char& c : f)
      if (c == '\t' || c == '\n') c = ' ';
    line += (i == 0 ? "" : "\t") + f;
  }
  return line;
}

// Returns 2 when the log cannot be opened or written and 3 when a person met an unexplained
// outcome; 3 wins if both happened.
int runLoad(Screen& screen, const LoadPlan& plan) {
  Log log(plan.logPath);
  if (!log.ok()) return 2;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int64_t>(plan.seconds * 1000));
  std::vector<std::unique_ptr<LoadUser>> users;
  for (int i = 1; i <= plan.users; ++i) users.push_back(std::make_unique<LoadUser>(&screen, &log, plan, i));
  // Ints rather than vector<bool>, whose packed bits would make threads writing neighbouring
  // entries race.
  std::vector<int> clean(users.size(), 0);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < users.size(); ++i)
    threads.emplace_back([&, i] { clean[i] = users[i]->run(deadline) ? 1 : 0; });
  // The threads use users, clean and log by reference, so all of them must end before the results
  // are read and these go out of scope.
  for (std::thread& t : threads) t.join();
  for (int c : clean)
    if (c == 0) return 3;
  return log.failed() ? 2 : 0;
}

// The user lives across commands, so a form opened by one line can be saved or cancelled by a
// later one. A command with the wrong number of fields or an unknown table falls through to the
// unknown command reply; quit gets no reply.
int runScript(Screen& screen, std::FILE* in, std::FILE* out) {
  StationUser user(&screen);
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, in) != nullptr) {
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const std::vector<std::string> f = splitTabs(line);
    if (f.empty()) continue;
    Result r;
    Table table = Table::Test;
    const std::string& command = f[0];
    if (command == "quit") break;
    if (command == "add" && f.size() >= 3 && parseTable(f[1], &table)) {
      r = user.add(table, f[2], f.size() > 3 ? f[3] : "");
    } else if (command == "open" && f.size() == 3 && parseTable(f[1], &table)) {
      r = user.open(table, f[2]);
    } else if (command == "save" && f.size() == 2) {
      r = user.save(f[1]);
    } else if (command == "cancel") {
      r = user.cancel();
    } else if (command == "delete" && f.size() == 3 && parseTable(f[1], &table)) {
      r = user.remove(table, f[2]);
    } else {
      r.why = "unknown command: " + line;
    }
    const std::string reply =
        logLine({outcomeName(r.outcome), r.before, r.after, joinMessages(r.messages), r.why}) + "\n";
    std::fputs(reply.c_str(), out);
    // The other side waits for this answer before its next step, and without the flush it could
    // stay in the buffer.
    std::fflush(out);
  }
  // Reached on quit and at end of input alike; lists that do not close properly turn the exit code
  // into 3.
  const Result closed = user.closeLists();
  return closed.outcome == Outcome::Done ? 0 : 3;
}

}  // namespace qv::load
