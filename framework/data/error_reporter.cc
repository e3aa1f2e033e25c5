/*
 * Turns a message id into a dialog and a status code. report() first saves the file layer's last
 * error, then looks the id up in the loaded entries, and the entry's severity decides whether to
 * ask, notify or end the program. substitute() fills the placeholders from the saved fields just
 * before a text is shown. initialize() has to come first, as it loads the built-in catalogue;
 * entries loaded later take precedence over earlier ones with the same id.
 */
#include "framework/data/error_reporter.h"

#include <atomic>
#include <mutex>

#include "store/error_state.h"
#include "toolkit/toolkit.h"

namespace qv::framework {
namespace {

std::mutex g_readerMutex;
FileLayerErrorReader g_reader;

FileLayerError readFileLayerError() {
  FileLayerErrorReader reader;
  {
    // The reader is copied under the lock and called outside it, so a slow reader holds nobody up
    // and one that calls setFileLayerErrorReader() does not deadlock.
    std::lock_guard<std::mutex> lock(g_readerMutex);
    reader = g_reader;
  }
  if (reader) return reader();
  FileLayerError e;
  e.code = store::lastErrorNumber();
  e.text = store::lastErrorText();
  e.driverCode = store::driverErrorCode();
  e.driverText = store::driverErrorText();
  return e;
}

std::string trimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

std::string cut(std::string s, size_t width) {
  if (s.size() > width) s.resize(width);
  return s;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Finds `what` in `text` from `from` on, without regard to the case of ASCII letters.
size_t findNoCase(const std::string& text, std::string_view what, size_t from) {
  if (what.empty() || text.size() < what.size()) return std::string::npos;
  for (size_t i = from; i + what.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < what.size() && lower(text[i + k]) == lower(what[k])) ++k;
    if (k == what.size()) return i;
  }
  return std::string::npos;
}

// Replaces every occurrence; the scan goes on after each inserted value, so a value that
// contains the placeholder is not expanded again.
void replaceAll(std::string* text, std::string_view placeholder, std::string_view value, bool exactCase) {
  size_t pos = 0;
  for (;;) {
    size_t at = exactCase ? text->find(placeholder, pos) : findNoCase(*text, placeholder, pos);
    if (at == std::string::npos) break;
    text->replace(at, placeholder.size(), value);
    pos = at + value.size();
    // The cut can leave pos at or past the end of the text, and the next line then stops the scan.
    if (text->size() > ErrorReporter::kWorkWidth) text->resize(ErrorReporter::kWorkWidth);
    if (pos >= text->size()) break;
  }
}

// The file named by the calling thread's last file operation, for that thread's own
// messages: the threads of a program work on different files at once, and a message
// names the file that failed on its thread, not the one another thread touched since.
struct ThreadFileName {
  // Identities start at 1, so 0 matches no initialized reporter. Each initialize() takes a new
  // one, which keeps a name set earlier on this thread from showing up in its messages.
  uint64_t reporter = 0;  // the identity of the reporter it was set for
  std::string name;
};
thread_local ThreadFileName t_fileName;

std::atomic<uint64_t> g_nextIdentity{1};

uint16_t get16(std::string_view t, size_t p) {
  // The casts to uint8_t keep bytes from 0x80 up from being sign-extended where char is signed.
  // Bytes 0x34 0x12 give 0x1234. The caller checks that both bytes exist.
  return static_cast<uint16_t>(static_cast<uint8_t>(t[p]) | (static_cast<uint8_t>(t[p + 1]) << 8));
}

}  // namespace

void setFileLayerErrorReader(FileLayerErrorReader reader) {
  std::lock_guard<std::mutex> lock(g_readerMutex);
  g_reader = std::move(reader);
}

void ErrorReporter::initialize() {
  identity_ = g_nextIdentity.fetch_add(1);
  ERRORS.clear();
  {
    std::lock_guard<std::mutex> lock(procMutex_);
    PROCNAMES.clear();
  }
  current_ = -1;
  loadCatalogue(builtInCatalogue());
}

void ErrorReporter::shutdown() {
  ERRORS.clear();
  ERRORS.shrink_to_fit();
  std::lock_guard<std::mutex> lock(procMutex_);
  PROCNAMES.clear();
  PROCNAMES.shrink_to_fit();
  current_ = -1;
}

// Appends to ERRORS without clearing it. When the table breaks off early the result is false, but
// the entries read up to then stay loaded.
bool ErrorReporter::loadCatalogue(std::string_view table) {
  if (table.size() < 2) return false;
  size_t count = get16(table, 0);
  size_t p = 2;
  for (size_t i = 0; i < count; ++i) {
    if (p + 4 > table.size()) return false;
    CatalogueEntry e;
    e.ID = get16(table, p);
    e.FATALITY = static_cast<uint8_t>(table[p + 2]);
    size_t titleLen = static_cast<uint8_t>(table[p + 3]);
    p += 4;
    // The extra 1 is the text length byte after the title. For an entry at p = 2 with a 5-byte
    // title, the title fills bytes 6 to 10, the text length is at 11 and the text starts at 12.
    if (p + titleLen + 1 > table.size()) return false;
    e.TITLE = table.substr(p, titleLen);
    p += titleLen;
    size_t textLen = static_cast<uint8_t>(table[p]);
    ++p;
    if (p + textLen > table.size()) return false;
    e.MESSAGE = table.substr(p, textLen);
    p += textLen;
    ERRORS.push_back(e);
  }
  return true;
}

bool ErrorReporter::selectMessage(uint16_t id) {
  // Searching from the end lets a catalogue loaded later override an id from an earlier one.
  for (int i = static_cast<int>(ERRORS.size()) - 1; i >= 0; --i) {
    if (ERRORS[i].ID == id) {
      current_ = i;
      return true;
    }
  }
  current_ = -1;
  return false;
}

const CatalogueEntry* ErrorReporter::currentEntry() const {
  // The pointer leads into ERRORS, so it must not be kept across a loadCatalogue() call, which can
  // move the entries.
  return current_ >= 0 && current_ < static_cast<int>(ERRORS.size()) ? &ERRORS[current_] : nullptr;
}

void ErrorReporter::captureErrorState() {
  FileLayerError e = readFileLayerError();
  SAVEERRORCODE = e.code;
  SAVEERROR = cut(trimRight(e.text), kFieldWidth);
  SAVEFILEERRORCODE = cut(trimRight(e.driverCode), kFieldWidth);
  SAVEFILEERROR = cut(trimRight(e.driverText), kFieldWidth);
}

void ErrorReporter::setFileName(std::string_view text) {
  FILENAME = cut(trimRight(text), kFieldWidth);
  t_fileName.reporter = identity_;
  t_fileName.name = FILENAME;
}
void ErrorReporter::setFieldName(std::string_view text) { FIELDNAME = cut(trimRight(text), kFieldWidth); }

void ErrorReporter::enterProcedure(std::string_view name) {
  std::lock_guard<std::mutex> lock(procMutex_);
  PROCNAMES.push_back(ProcedureNameEntry{tk::threadNumber(), trimRight(name)});
}

void ErrorReporter::leaveProcedure() {
  int32_t thread = tk::threadNumber();
  std::lock_guard<std::mutex> lock(procMutex_);
  // All threads share one list, so the newest entry of this thread need not be the last. If
  // threads 1, 2 and 1 entered in turn, thread 1 leaving removes the third entry. A thread without
  // entries changes nothing.
  for (int i = static_cast<int>(PROCNAMES.size()) - 1; i >= 0; --i) {
    if (PROCNAMES[i].THREAD == thread) {
      PROCNAMES.erase(PROCNAMES.begin() + i);
      return;
    }
  }
}

std::string ErrorReporter::currentProcedure() {
  int32_t thread = tk::threadNumber();
  std::lock_guard<std::mutex> lock(procMutex_);
  for (int i = static_cast<int>(PROCNAMES.size()) - 1; i >= 0; --i)
    if (PROCNAMES[i].THREAD == thread) return PROCNAMES[i].NAME;
  return std::string();
}

std::string ErrorReporter::substitute() {
  const CatalogueEntry* e = currentEntry();
  if (!e) return std::string();
  std::string work = cut(std::string(e->MESSAGE), kWorkWidth);
  std::string errorText;
  // For code 90 the driver's text and code are shown in place of the file layer's own.
  if (SAVEERRORCODE == 90)
    errorText = SAVEFILEERROR + " (" + SAVEFILEERRORCODE + ")";
  else
    errorText = SAVEERROR + " (" + std::to_string(SAVEERRORCODE) + ")";
  // Longer placeholders go before those they begin with. If %File went first, "%FileErrorCode"
  // would turn into the file name followed by "ErrorCode". The same holds for %ErrorCode and
  // %ErrorText before %Error.
  replaceAll(&work, "%FileErrorCode", SAVEFILEERRORCODE, false);
  replaceAll(&work, "%FileError", SAVEFILEERROR, false);
  // A thread that has set no file name on this reporter falls back to the one set last by any
  // thread.
  const std::string& fileName = t_fileName.reporter == identity_ ? t_fileName.name : FILENAME;
  replaceAll(&work, "%File", fileName, false);
  replaceAll(&work, "%ErrorCode", std::to_string(SAVEERRORCODE), false);
  replaceAll(&work, "%ErrorText", errorText, false);
  replaceAll(&work, "%Error", SAVEERROR, false);
  replaceAll(&work, "%Message", MESSAGETEXT, false);
  replaceAll(&work, "%Field", FIELDNAME, false);
  replaceAll(&work, "%Procedure", currentProcedure(), false);
  // %Previous stands for the text this entry overrides: the nearest earlier one with the same id,
  // or nothing if there is none. It is filled in last, so placeholders inside that text stay as
  // they are.
  if (work.find("%Previous") != std::string::npos) {
    std::string_view previous;
    for (int i = current_ - 1; i >= 0; --i) {
      if (ERRORS[i].ID == e->ID) {
        previous = ERRORS[i].MESSAGE;
        break;
      }
    }
    replaceAll(&work, "%Previous", previous, true);
  }
  return cut(std::move(work), kWorkWidth);
}

int ErrorReporter::report(uint16_t id) {
  captureErrorState();
  return dispatch(id);
}

int ErrorReporter::reportWithText(uint16_t id, std::string_view text) {
  MESSAGETEXT = cut(std::string(text), kFieldWidth);
  return report(id);
}

int ErrorReporter::dispatch(uint16_t id) {
  if (!selectMessage(id)) {
    // An id no catalogue holds is a programming fault: say so and report failure.
    tk::message("Komunikat " + std::to_string(id) + " nie istnieje w katalogu.", "ErrorReporter",
                tk::kIconExclamation, tk::kButtonOk, tk::kButtonOk);
    return SeverityFailed;
  }
  switch (currentEntry()->FATALITY) {
    case SeverityOk: return onOk();
    case SeverityQuery:
    case SeverityCancelled: return onQuery();
    case SeverityDefect: return onDefect();
    case SeverityFatal: return onFatal();
    // The notice has only an OK button, so its result is dropped and the failure status is
    // returned.
    case SeverityFailed:
      onNotice();
      return SeverityFailed;
    default: return onOtherSeverity();
  }
}

int ErrorReporter::ask(uint16_t id, int buttons, int defaultButton) {
  // An unknown id gives 0 without a dialog. Unlike report(), this does not capture the error
  // state, so placeholders show what the last capture saved.
  if (!selectMessage(id)) return 0;
  std::string text = substitute();
  return tk::message(text, currentEntry()->TITLE, tk::kIconQuestion, buttons, defaultButton);
}

int ErrorReporter::onOk() { return 0; }

int ErrorReporter::onQuery() {
  const CatalogueEntry* e = currentEntry();
  std::string title = e ? std::string(e->TITLE) : std::string();
  int b = tk::message(substitute(), title, tk::kIconQuestion, tk::kButtonYes | tk::kButtonNo, tk::kButtonYes);
  // Yes gives SeverityOk (0), and any other answer gives SeverityCancelled (4).
  return b == tk::kButtonYes ? 0 : 4;
}

int ErrorReporter::onNotice() {
  const CatalogueEntry* e = currentEntry();
  std::string title = e ? std::string(e->TITLE) : std::string();
  return tk::message(substitute(), title, tk::kIconExclamation, tk::kButtonOk, tk::kButtonOk);
}

int ErrorReporter::onFatal() {
  const CatalogueEntry* e = currentEntry();
  std::string title = e ? std::string(e->TITLE) : std::string();
  std::string suffix;
  // The literal is UTF-8 while catalogue texts are Windows-1250, so it is converted before the two
  // are joined.
  suffix = tk::utf8ToAnsi(" Wciśnij OK, by zakończyć działanie aplikacji");
  tk::message(substitute() + suffix, title, tk::kIconExclamation, tk::kButtonOk, tk::kButtonOk);
  // No return follows, so this relies on tk::halt() not coming back.
  tk::halt(kFatalExitCode, title);
}

// Unknown severities and defects both end in onFatal(), so an unexpected severity byte in a
// catalogue stops the program.
int ErrorReporter::onOtherSeverity() { return onDefect(); }
int ErrorReporter::onDefect() { return onFatal(); }

}  // namespace qv::framework
