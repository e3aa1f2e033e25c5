/*
 * Judges whether a program that is killed and restarted keeps the records it had shown as saved.
 * settleRound replays the notes of one round over the records expected so far and compares the
 * result with what is on disk, allowing for one step still in hand. checkDataFile and
 * dumpTestRecords get their view of the data file by running a command-line tool and reading its
 * output; the dump comes back in the same form settleRound compares.
 */
#include "tests/e2e/faults/kill_ledger.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstring>

#include "tests/torture/torture_settings.h"

namespace qv::e2e::faults {
namespace {

// Cuts the text to size - 1 characters: "Smith" into 4 bytes becomes "Smi". strncpy adds no
// terminator when it cuts, so the last byte is set by hand. The size must be at least 1.
void copyText(char* to, size_t size, const std::string& from) {
  std::strncpy(to, from.c_str(), size - 1);
  to[size - 1] = '\0';
}

// Insert and change both set the phone; a report changes nothing, and deleting an absent name does
// no harm.
void apply(Records& records, const KillNote& n) {
  if (n.op == KillNote::kInsert || n.op == KillNote::kChange) records[n.name] = n.phone;
  if (n.op == KillNote::kDelete) records.erase(n.name);
}

// Walks the wanted records for lost or differing ones, then the found records for extra ones;
// equal maps give an empty text.
std::string describe(const Records& want, const Records& have) {
  std::string out;
  for (const auto& [name, phone] : want) {
    auto it = have.find(name);
    if (it == have.end()) out += " lost " + name + "/" + phone;
    else if (it->second != phone) out += " " + name + " holds " + it->second + " for " + phone;
  }
  for (const auto& [name, phone] : have)
    if (want.count(name) == 0) out += " extra " + name + "/" + phone;
  return out;
}

// Runs the tool; its exit code and what it printed on both streams.
int runTool(const std::string& arguments, std::string* output) {
  // popen reads only standard output, so the error stream is joined to it and messages of a
  // failing tool reach the caller.
  const std::string command = std::string(QV_QVN_PROGRAM) + " " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
  const int status = ::pclose(pipe);
  // A tool ended by signal 9 gives 137, as a shell would report it, so it cannot pass for exit
  // code 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The command goes through a shell, so spaces in the path need quoting; the path must hold no
// single quote itself.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The cells of one CSV line ("" quotes a quote).
std::vector<std::string> csvCells(const std::string& line) {
  // Starts with one cell, so an empty line gives one empty cell. The line a,"b,c" gives the two
  // cells a and b,c.
  std::vector<std::string> cells(1);
  bool inQuotes = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Tested before the single quote below, which would otherwise take the pair as an end and a
    // new start and lose the quote.
    if (inQuotes && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      cells.back() += '"';
      ++i;
    } else if (c == '"') {
      inQuotes = !inQuotes;
    } else if (c == ',' && !inQuotes) {
      cells.emplace_back();
    } else if (c != '\r') {
      cells.back() += c;
    }
  }
  return cells;
}

}  // namespace

KillNote note(KillNote::Kind kind, KillNote::Op op, const std::string& name, const std::string& phone,
              const std::string& detail) {
  KillNote n;
  n.kind = kind;
  n.op = op;
  copyText(n.name, sizeof n.name, name);
  copyText(n.phone, sizeof n.phone, phone);
  copyText(n.detail, sizeof n.detail, detail);
  return n;
}

std::string KillLedger::settleRound(const std::vector<KillNote>& notes, const Records& onDisk) {
  std::string problems;
  Records done = expected_;
  // The step begun but not yet answered; it points into notes, so it is good only during this
  // call.
  const KillNote* pending = nullptr;
  for (const KillNote& n : notes) {
    switch (n.kind) {
      case KillNote::kOpened:
        ++figures.opensWithoutMessage;
        break;
      case KillNote::kOpenMessage:
        problems += " the restarted program said: " + std::string(n.detail) + ";";
        break;
      case KillNote::kBegin:
        pending = &n;
        break;
      case KillNote::kDone:
        apply(done, n);
        if (n.op == KillNote::kInsert || n.op == KillNote::kChange) ++figures.savesConfirmed;
        if (n.op == KillNote::kDelete) ++figures.deletesConfirmed;
        if (n.op == KillNote::kReport) ++figures.reportsDone;
        pending = nullptr;
        break;
      case KillNote::kFailed:
        problems += " the user met: " + std::string(n.detail) + ";";
        // A step the user saw fail is no longer in hand: if its change is on disk after all, the
        // round counts as lost.
        pending = nullptr;
        break;
    }
  }
  if (onDisk != done) {
    // With A done and an insert of B pending, a disk holding A alone or both A and B is accepted;
    // one holding only B counts as lost.
    Records landed = done;
    if (pending != nullptr) apply(landed, *pending);
    if (pending != nullptr && onDisk == landed) {
      ++figures.inFlightLanded;
    } else {
      ++figures.lost;
      problems += " on disk against what the user saw done:" + describe(done, onDisk) + ";";
    }
  }
  // The next round starts from what is really there, so one loss is not reported again in each
  // later round.
  expected_ = onDisk;
  return problems;
}

std::string checkDataFile(const std::string& path) {
  std::string output;
  const int code = runTool("check " + quoted(path), &output);
  return code == 0 ? "" : "qvn check exit " + std::to_string(code) + ": " + output;
}

bool dumpTestRecords(const std::string& path, Records* out, std::string* problem) {
  std::string output;
  const int code = runTool("dump " + quoted(path), &output);
  if (code != 0) {
    *problem = "qvn dump exit " + std::to_string(code) + ": " + output;
    return false;
  }
  out->clear();
  size_t at = output.find('\n');  // after the header row of labels
  while (at != std::string::npos && at + 1 < output.size()) {
    // In a last row without a newline, end is npos: substr then takes the rest and the loop stops.
    const size_t end = output.find('\n', at + 1);
    const std::vector<std::string> cells = csvCells(output.substr(at + 1, end - at - 1));
    if (cells.size() < 2) {
      *problem = "a row of " + std::to_string(cells.size()) + " cells in: " + output;
      return false;
    }
    std::string name = cells[0], phone = cells[1];
    // Strips trailing blanks. For an all-blank cell the search gives npos, and npos + 1 is 0, so
    // the whole cell is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    phone.erase(phone.find_last_not_of(' ') + 1);
    (*out)[name] = phone;
    at = end;
  }
  return true;
}

void reportKillFigures(const std::string& program, const KillFigures& f) {
  torture::reportFigure(program + " processes killed", f.kills);
  torture::reportFigure(program + " restarts that opened the files without a message", f.opensWithoutMessage);
  torture::reportFigure(program + " saves shown done", f.savesConfirmed);
  torture::reportFigure(program + " deletes shown done", f.deletesConfirmed);
  torture::reportFigure(program + " reports done", f.reportsDone);
  torture::reportFigure(program + " steps in hand at a kill that landed", f.inFlightLanded);
  torture::reportFigure(program + " kills with records lost", f.lost);
}

}  // namespace qv::e2e::faults
