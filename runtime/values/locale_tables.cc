/*
 * Holds the locale sets of the process, one of which is current. A change is made by filling a
 * separate LocaleTables and passing it to setLocaleTables, which stores a copy and then switches
 * the current pointer; localeTables() reads that pointer without a lock. Saving and restoring pack
 * the sorting and case tables into one block of fixed layout, and a restore affects only its own
 * object until that object is published.
 */
#include "runtime/values/locale_tables.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace qv {

namespace {

constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",
                                         "May",     "June",     "July",      "August",
                                         "September", "October", "November", "December"};

// The mutex guards sets and puts writers in order; readers touch only current. The sets are held
// by pointer, so growth of the vector does not move the tables.
struct Published {
  std::mutex mutex;
  // Every set ever published stays alive: readers on other threads may hold it.
  std::vector<std::unique_ptr<const LocaleTables>> sets;
  std::atomic<const LocaleTables*> current{nullptr};
};

Published& published() {
  // The instance is never deleted, so it can still be used while other statics are destroyed. The
  // default set is stored before the first caller gets the instance, so current is not null.
  static Published* instance = [] {
    auto* p = new Published;
    p->sets.push_back(std::make_unique<const LocaleTables>());
    p->current.store(p->sets.back().get(), std::memory_order_release);
    return p;
  }();
  return *instance;
}

void writeDigraphs(const std::array<Digraph, kMaxDigraphs>& table, size_t count, uint8_t* out) {
  // Zero fill leaves the fourth byte of each entry 0 and ends the table after the last used entry.
  // Sixteen entries fill all 64 bytes and leave no end mark.
  std::memset(out, 0, 64);
  for (size_t i = 0; i < count && i < kMaxDigraphs; ++i) {
    out[4 * i] = table[i].character;
    out[4 * i + 1] = table[i].first;
    out[4 * i + 2] = table[i].second;
  }
}

size_t readDigraphs(const uint8_t* in, std::array<Digraph, kMaxDigraphs>& table) {
  table.fill(Digraph{});
  size_t count = 0;
  // The count is tested first, so a full table is not read past its 64 bytes.
  while (count < kMaxDigraphs && in[4 * count] != 0) {
    table[count] = Digraph{in[4 * count], in[4 * count + 1], in[4 * count + 2]};
    ++count;
  }
  return count;
}

}  // namespace

LocaleTables::LocaleTables() {
  resetCollation();
  resetCase();
  for (int i = 0; i < 12; ++i) {
    monthNames[i] = kMonthNames[i];
    shortMonthNames[i] = std::string(kMonthNames[i], 3);
  }
}

void LocaleTables::resetCollation() {
  for (int i = 0; i < 256; ++i) {
    collation[i] = static_cast<uint8_t>(i);
    oemCollation[i] = static_cast<uint8_t>(i);
  }
  digraphs.fill(Digraph{});
  oemDigraphs.fill(Digraph{});
  digraphCount = 0;
}

void LocaleTables::resetCase() {
  caseTable.fill(0);
  classFlags.fill(0);
  for (int c = 'A'; c <= 'Z'; ++c) {
    // Pairs 'A' (65) with 'a' (97) in both directions. Characters outside the English letters keep
    // 0, meaning no partner, and are returned unchanged by toUpper and toLower.
    caseTable[c] = static_cast<uint8_t>(c + 32);
    caseTable[c + 32] = static_cast<uint8_t>(c);
    classFlags[c] = LocaleUpper;
    classFlags[c + 32] = LocaleLower;
  }
  for (int c = '0'; c <= '9'; ++c) classFlags[c] = LocaleDigit;
}

const Digraph* LocaleTables::digraphOf(uint8_t c) const {
  for (size_t i = 0; i < digraphCount; ++i) {
    if (digraphs[i].character == c) return &digraphs[i];
  }
  return nullptr;
}

void LocaleTables::saveCollationState(uint8_t out[kCollationStateSize]) const {
  std::memcpy(out, collation.data(), 256);
  std::memcpy(out + 256, oemCollation.data(), 256);
  std::memcpy(out + 512, caseTable.data(), 256);
  std::memcpy(out + 768, classFlags.data(), 256);
  writeDigraphs(digraphs, digraphCount, out + 1024);
  writeDigraphs(oemDigraphs, digraphCount, out + 1088);
}

void LocaleTables::restoreCollationState(const uint8_t in[kCollationStateSize]) {
  std::memcpy(collation.data(), in, 256);
  std::memcpy(oemCollation.data(), in + 256, 256);
  std::memcpy(caseTable.data(), in + 512, 256);
  std::memcpy(classFlags.data(), in + 768, 256);
  digraphCount = readDigraphs(in + 1024, digraphs);
  size_t oemCount = readDigraphs(in + 1088, oemDigraphs);
  // One count serves both tables, so the smaller wins: 3 entries and 2 OEM entries leave 2, and
  // each counted entry is filled in both.
  if (oemCount < digraphCount) digraphCount = oemCount;
}

const LocaleTables& localeTables() {
  return *published().current.load(std::memory_order_acquire);
}

// The copy is complete before the release store makes it visible to the acquire load in
// localeTables(). Every call adds a set that stays in memory.
void setLocaleTables(const LocaleTables& tables) {
  Published& p = published();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.sets.push_back(std::make_unique<const LocaleTables>(tables));
  p.current.store(p.sets.back().get(), std::memory_order_release);
}

const std::string* messageOverride(uint32_t number) {
  // Fetched once, so that find and end refer to the same map even if a new set is published in
  // between.
  const LocaleTables& tables = localeTables();
  auto it = tables.messages.find(number);
  return it == tables.messages.end() ? nullptr : &it->second;
}

}  // namespace qv
