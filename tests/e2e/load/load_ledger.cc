/*
 * Replays the stations' logs to work out which rows the two tables must hold and which outcomes
 * nobody can explain. The first pass counts outcomes and applies finished work on people's own
 * records at once, but only collects the finished saves of shared records. The second pass orders
 * those saves by the version each was made from, because the log lines carry no time that would
 * order them across stations.
 */
#include "tests/e2e/load/load_ledger.h"

#include <sstream>

namespace qv::load {
namespace {

// Pads to nine fields, so that indexing up to f[6] also holds for the four fields of a rows line.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) out.push_back(field);
  while (out.size() < 9) out.emplace_back();
  return out;
}

struct Save {
  std::string base;
  std::string value;
  std::string who;
};

}  // namespace

Ledger readLogs(const std::vector<std::string>& logTexts, const std::vector<std::string>& shared,
                const std::vector<std::string>& pliSeeded) {
  Ledger l;
  std::map<std::string, std::string> own;  // TEST name -> phone
  std::set<std::string> pli(pliSeeded.begin(), pliSeeded.end());
  std::map<std::string, std::vector<Save>> saves;  // shared name -> its saves
  std::set<std::string> sharedNames;
  for (const std::string& row : shared) sharedNames.insert(row.substr(0, row.find('|')));

  for (const std::string& text : logTexts) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      const std::vector<std::string> f = splitTabs(line);
      const std::string &who = f[0], &op = f[1], &table = f[2], &name = f[3], &value = f[4], &base = f[5],
                        &outcome = f[6];
      // Here the third and fourth fields are numbers, not table and name: a line with 12 and 0
      // adds 12 rows seen and no torn ones.
      if (op == "rows") {
        l.rowsSeen += std::stoi(f[2]);
        l.tornRows += std::stoi(f[3]);
        continue;
      }
      if (op == "torn") {
        l.problems.push_back(who + " saw a torn row " + f[2]);
        continue;
      }
      if (op == "close") {  // the lists closed at the end
        if (outcome != "done") l.problems.push_back(line);
        continue;
      }
      const bool isShared = table == "TEST" && sharedNames.count(name) != 0;
      ++l.operations;
      if (op == "report") ++l.reports;
      if (outcome == "done") ++l.done;
      else if (outcome == "conflict") ++l.conflicts;
      else if (outcome == "refused") ++l.refused;
      else if (outcome == "missed") ++l.missed;
      // Only a save of a shared record may meet another station's change; a record of
      // one's own is found, saved and deleted without a word.
      const bool explained = outcome == "done" || (isShared && op == "change" && outcome != "unexpected");
      if (!explained) l.problems.push_back(line);
      if (outcome != "done") continue;
      // The shared change is tested before the plain TEST change, or a shared record would land in
      // `own` and skip the chain check.
      if (op == "add" && table == "TEST") own[name] = value;
      else if (op == "add") pli.insert(name);
      else if (op == "change" && isShared) saves[name].push_back({base, value, who});
      else if (op == "change" && table == "TEST") own[name] = value;
      else if (op == "change") {
        // A PLI row is just its name, so a change takes the old name out and puts the new one in.
        pli.erase(name);
        pli.insert(value);
      } else if (op == "delete" && table == "TEST") own.erase(name);
      else if (op == "delete") pli.erase(name);
    }
  }

  for (const auto& [name, phone] : own) l.test.insert(name + "|" + phone);
  for (const std::string& row : shared) {
    const std::string name = row.substr(0, row.find('|'));
    std::string current = row.substr(row.find('|') + 1);
    std::vector<Save> left = saves[name];
    // Each round follows one save made from the current version, or ends the loop. With v0 seeded
    // and saves A and B both made from v0, the first round reports two saves from v0 and moves to
    // A; the second finds none made from A, so B is reported below, which makes two problems.
    for (bool moved = true; moved && !left.empty();) {
      moved = false;
      int from = 0;
      for (const Save& s : left) from += s.base == current ? 1 : 0;
      if (from > 1) l.problems.push_back(name + ": " + std::to_string(from) + " saves made from \"" + current + "\"");
      for (size_t i = 0; i < left.size(); ++i) {
        if (left[i].base != current) continue;
        current = left[i].value;
        left.erase(left.begin() + static_cast<long>(i));
        moved = true;
        break;
      }
    }
    for (const Save& s : left)
      l.problems.push_back(name + ": the save of \"" + s.value + "\" by " + s.who + " from \"" + s.base +
                           "\" follows no version");
    l.test.insert(name + "|" + current);
  }
  l.pli = pli;
  return l;
}

}  // namespace qv::load
