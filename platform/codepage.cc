/*
 * Converts single-byte text to and from Unicode, changes its case, classifies its characters and
 * translates it between code pages. Each CodePage computes all its tables in the constructor and
 * is then only read, so lookups need no lock. The current ANSI and OEM pages are two atomic
 * pointers to those shared objects. Translation between them goes through a cache of 256-byte
 * tables keyed by the pair of page numbers, so choosing another page selects another table and
 * leaves the earlier ones valid.
 */
#include "platform/codepage.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "platform/codepage_tables.h"

namespace qv::platform {
namespace {

std::array<char32_t, 256> unicodeOf(const char16_t* upperHalf) {
  std::array<char32_t, 256> table{};
  for (int b = 0; b < 128; ++b) table[b] = static_cast<char32_t>(b);
  // Bytes 0 to 127 stand for themselves, and upperHalf[0] belongs to byte 80h. fromUnicode relies
  // on that identity for its ASCII shortcut.
  for (int b = 0; b < 128; ++b) table[128 + b] = upperHalf[b];
  return table;
}

uint8_t classify(char32_t ch) {
  UChar32 c = static_cast<UChar32>(ch);
  uint8_t flags = 0;
  if (u_isupper(c) || u_istitle(c)) flags |= kClassUpper;
  if (u_islower(c)) flags |= kClassLower;
  if (ch >= U'0' && ch <= U'9') flags |= kClassDigit;
  if (u_isalpha(c)) flags |= kClassAlpha;
  if (u_isUWhiteSpace(c)) flags |= kClassSpace;
  if (u_iscntrl(c)) flags |= kClassControl;
  // Punctuation is what remains when no other class fits, so symbols land here too. Flags can
  // combine: a tab is both white space and control, and therefore not punctuation.
  if (!(flags & (kClassAlpha | kClassDigit | kClassSpace | kClassControl))) flags |= kClassPunct;
  return flags;
}

}  // namespace

CodePage::CodePage(int number, const std::array<char32_t, 256>& unicode)
    : number_(number), unicode_(unicode) {
  for (int b = 0; b < 256; ++b) reverse_[b] = {unicode_[b], static_cast<uint8_t>(b)};
  // The loop below calls fromUnicode, which searches reverse_ by bisection, so the array must be
  // filled and sorted first.
  std::sort(reverse_.begin(), reverse_.end());
  for (int b = 0; b < 256; ++b) {
    uint8_t byte = static_cast<uint8_t>(b);
    classes_[b] = classify(unicode_[b]);
    uint8_t mapped;
    // A byte keeps its own value when the page lacks the other case. In 1252 the micro sign B5h
    // has the Greek capital mu as its upper case, which that page does not hold, so B5h stays B5h.
    upper_[b] = fromUnicode(static_cast<char32_t>(u_toupper(static_cast<UChar32>(unicode_[b]))),
                            &mapped) ? mapped : byte;
    lower_[b] = fromUnicode(static_cast<char32_t>(u_tolower(static_cast<UChar32>(unicode_[b]))),
                            &mapped) ? mapped : byte;
  }
}

// The first call builds all five pages, and the language makes that initialisation thread-safe.
// Each number yields the same pointer every time, which lets translationTable compare pages by
// address. The objects last until the process ends, so callers may keep the pointer.
const CodePage* CodePage::get(int number) {
  static const CodePage k1250(1250, unicodeOf(kUpperHalf1250));
  static const CodePage k1252(1252, unicodeOf(kUpperHalf1252));
  static const CodePage k852(852, unicodeOf(kUpperHalf852));
  static const CodePage k850(850, unicodeOf(kUpperHalf850));
  static const CodePage k437(437, unicodeOf(kUpperHalf437));
  switch (number) {
    case 1250: return &k1250;
    case 1252: return &k1252;
    case 852: return &k852;
    case 850: return &k850;
    case 437: return &k437;
    default: return nullptr;
  }
}

bool CodePage::fromUnicode(char32_t ch, uint8_t* byte) const {
  if (ch < 0x80) {
    *byte = static_cast<uint8_t>(ch);
    return true;
  }
  // Byte 0 makes the key the smallest possible pair for ch, so the search stops at the first entry
  // with that character. On failure *byte is left untouched.
  auto it = std::lower_bound(reverse_.begin(), reverse_.end(), std::make_pair(ch, uint8_t{0}));
  if (it == reverse_.end() || it->first != ch) return false;
  *byte = it->second;
  return true;
}

void CodePage::upperInPlace(char* text, size_t n) const {
  // The cast to uint8_t matters where char is signed: B9h would otherwise be a negative index.
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(upper_[static_cast<uint8_t>(text[i])]);
}

void CodePage::lowerInPlace(char* text, size_t n) const {
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(lower_[static_cast<uint8_t>(text[i])]);
}

std::string CodePage::toUtf8(std::string_view bytes) const {
  // At most four bytes a character, written in place; a short text goes through a buffer
  // on the stack, so that its string needs no heap. The rows on show convert every cell
  // each time they are published.
  uint8_t local[64];
  std::string wide;
  uint8_t* at = local;
  // Sixteen bytes need at most 64 and stay on the stack; seventeen need up to 68 and take the
  // string.
  if (bytes.size() * 4 > sizeof local) {
    wide.resize(bytes.size() * 4);
    at = reinterpret_cast<uint8_t*>(wide.data());
  }
  int32_t length = 0;
  for (char c : bytes) {
    UChar32 ch = static_cast<UChar32>(unicode_[static_cast<uint8_t>(c)]);
    // This macro does no bounds check. The four bytes reserved for each character are what keep it
    // inside the buffer.
    U8_APPEND_UNSAFE(at, length, ch);
  }
  if (at != local) {
    wide.resize(static_cast<size_t>(length));
    return wide;
  }
  return std::string(reinterpret_cast<const char*>(local), static_cast<size_t>(length));
}

bool CodePage::fromUtf8(std::string_view utf8, std::string* out, char replacement) const {
  out->clear();
  // Each pass of the loop consumes at least one input byte and appends exactly one, so the result
  // never outgrows this.
  out->reserve(utf8.size());
  bool complete = true;
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  int32_t length = static_cast<int32_t>(utf8.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 ch;
    // Moves i past the sequence and sets ch negative if it is malformed, so a bad sequence costs
    // one replacement and the loop still advances.
    U8_NEXT(s, i, length, ch);
    uint8_t byte;
    if (ch >= 0 && fromUnicode(static_cast<char32_t>(ch), &byte)) {
      out->push_back(static_cast<char>(byte));
    } else {
      out->push_back(replacement);
      complete = false;
    }
  }
  return complete;
}

namespace {

// Null means no page was chosen; ansiCodePage and oemCodePage then supply the default.
std::atomic<const CodePage*> g_ansi{nullptr};
std::atomic<const CodePage*> g_oem{nullptr};

struct TranslationCache {
  std::mutex mutex;
  std::map<std::pair<int, int>, std::array<uint8_t, 256>> tables;  // nodes never move
};

TranslationCache& translationCache() {
  static TranslationCache* cache = new TranslationCache();  // never destroyed
  return *cache;
}

// Each thread remembers its last table and skips the mutex while the pair stays the same. The kept
// pointer remains good because entries are never erased or changed. A thread that alternates
// between two directions takes the lock on every switch.
const std::array<uint8_t, 256>& cachedTable(int from, int to) {
  thread_local std::pair<int, int> lastKey{0, 0};
  thread_local const std::array<uint8_t, 256>* lastTable = nullptr;
  if (lastTable && lastKey == std::make_pair(from, to)) return *lastTable;
  TranslationCache& cache = translationCache();
  std::lock_guard<std::mutex> guard(cache.mutex);
  auto key = std::make_pair(from, to);
  auto it = cache.tables.find(key);
  // The table is built with the mutex held, so one pair is computed only once. translationTable
  // does not use the cache and cannot lock it again.
  if (it == cache.tables.end()) it = cache.tables.emplace(key, translationTable(from, to)).first;
  lastKey = key;
  lastTable = &it->second;
  return it->second;
}

}  // namespace

const CodePage& ansiCodePage() {
  const CodePage* page = g_ansi.load(std::memory_order_acquire);
  return page ? *page : *CodePage::get(1250);
}

const CodePage& oemCodePage() {
  const CodePage* page = g_oem.load(std::memory_order_acquire);
  return page ? *page : *CodePage::get(852);
}

bool setAnsiCodePage(int number) {
  const CodePage* page = CodePage::get(number);
  if (!page) return false;
  g_ansi.store(page, std::memory_order_release);
  return true;
}

bool setOemCodePage(int number) {
  const CodePage* page = CodePage::get(number);
  if (!page) return false;
  g_oem.store(page, std::memory_order_release);
  return true;
}

std::array<uint8_t, 256> translationTable(int fromCodePage, int toCodePage) {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = static_cast<uint8_t>(b);
  const CodePage* from = CodePage::get(fromCodePage);
  const CodePage* to = CodePage::get(toCodePage);
  if (!from || !to || from == to) return table;
  // Same character, same meaning. What only one side has is paired up in byte order,
  // which keeps the table a permutation: nothing is lost on the way there and back.
  std::array<bool, 256> fromDone{}, toDone{};
  for (int b = 0; b < 256; ++b) {
    uint8_t target;
    // For example, byte B9h of 1250 is ą, which 852 holds at A5h, so table[B9h] becomes A5h.
    if (to->fromUnicode(from->toUnicode(static_cast<uint8_t>(b)), &target)) {
      table[b] = target;
      fromDone[b] = true;
      toDone[target] = true;
    }
  }
  // next only moves forward, so leftover source bytes meet free targets in ascending order. The
  // first pass pairs bytes one to one, so both sides have equally many left and next stays below
  // 256. The opposite direction pairs the same two lists in the same order, which makes it the
  // inverse.
  int next = 0;
  for (int b = 0; b < 256; ++b) {
    if (fromDone[b]) continue;
    while (toDone[next]) ++next;
    table[b] = static_cast<uint8_t>(next);
    toDone[next] = true;
  }
  return table;
}

const std::array<uint8_t, 256>& ansiToOemTable() {
  return cachedTable(ansiCodePage().number(), oemCodePage().number());
}

const std::array<uint8_t, 256>& oemToAnsiTable() {
  return cachedTable(oemCodePage().number(), ansiCodePage().number());
}

void ansiToOem(char* text, size_t n) {
  // The table is fetched once per call, so the whole buffer is translated with one pair of pages.
  const auto& table = ansiToOemTable();
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(table[static_cast<uint8_t>(text[i])]);
}

void oemToAnsi(char* text, size_t n) {
  const auto& table = oemToAnsiTable();
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(table[static_cast<uint8_t>(text[i])]);
}

}  // namespace qv::platform
