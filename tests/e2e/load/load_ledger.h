// What the stations' logs say the files must hold. Every record a person added is there
// with its last saved version unless that person deleted it; each shared record went
// through a chain of saves, each one made from the version the one before it wrote: two
// saves made from one version would mean one overwrote the other without a word.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qv::load {

struct Ledger {
  int operations = 0;  // adds, changes, deletes and reports
  int done = 0;
  int conflicts = 0;
  int refused = 0;
  int missed = 0;
  int reports = 0;
  int rowsSeen = 0;
  int tornRows = 0;
  std::vector<std::string> problems;  // unexplained outcomes, torn rows, broken chains
  std::set<std::string> test;         // "name|phone"
  std::set<std::string> pli;
};

// `shared` are the shared TEST records as seeded ("name|phone"); `pliSeeded` the PLI ones.
Ledger readLogs(const std::vector<std::string>& logTexts, const std::vector<std::string>& shared,
                const std::vector<std::string>& pliSeeded);

}  // namespace qv::load
