// Real kills of a program: a child process runs the program with a scripted user and tells
// the test, through a pipe, what the user does and what the user saw done; the test kills it
// with SIGKILL at a random moment and holds what is on disk against what the user was shown.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qv::e2e::faults {

// One note of the scripted user, written to the pipe in one piece.
struct KillNote {
  enum Kind : int32_t { kOpened, kOpenMessage, kBegin, kDone, kFailed };
  enum Op : int32_t { kNone, kInsert, kChange, kDelete, kReport };
  int32_t kind = kOpened;
  int32_t op = kNone;
  char name[32] = {};
  char phone[24] = {};
  char detail[200] = {};  // the message shown, or what went wrong
};

KillNote note(KillNote::Kind kind, KillNote::Op op, const std::string& name = "", const std::string& phone = "",
              const std::string& detail = "");

// TEST's records, name to phone.
using Records = std::map<std::string, std::string>;

// What the test has seen over all the rounds, for the report.
struct KillFigures {
  uint64_t kills = 0;
  uint64_t opensWithoutMessage = 0;
  uint64_t savesConfirmed = 0;  // inserts and changes the user saw done
  uint64_t deletesConfirmed = 0;
  uint64_t reportsDone = 0;
  uint64_t inFlightLanded = 0;  // the step in hand at the kill, found done on disk
  uint64_t lost = 0;            // rounds whose files lack what the user saw done
};

// The records the files must hold: every step the user saw done, and the one in hand at the
// kill done entirely or not at all.
class KillLedger {
 public:
  explicit KillLedger(Records start = {}) : expected_(std::move(start)) {}
  // Holds one round's notes against the records on disk; "" when they agree, else what
  // differs. The records on disk are what the next round starts from.
  std::string settleRound(const std::vector<KillNote>& notes, const Records& onDisk);
  const Records& expected() const { return expected_; }
  KillFigures figures;

 private:
  Records expected_;
};

// Runs the data file tool: `qvn check` of a file ("" when sound, else its words) and the
// records of TEST.QVN as `qvn dump` prints them.
std::string checkDataFile(const std::string& path);
bool dumpTestRecords(const std::string& path, Records* out, std::string* problem);

// Prints the figures as "[ figures ] ..." lines.
void reportKillFigures(const std::string& program, const KillFigures& f);

}  // namespace qv::e2e::faults
