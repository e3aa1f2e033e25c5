/*
 * Keeps the last typing error of each thread and one handler for the whole process. A raise
 * records the number before it calls the handler, so the handler can already read it through
 * lastTypingError.
 */
#include "runtime/values/typing_error.h"

#include <atomic>

namespace qv {

namespace {
std::atomic<TypingErrorHandler> gHandler{nullptr};
thread_local int tLastTypingError = 0;
}  // namespace

void setTypingErrorHandler(TypingErrorHandler handler) { gHandler.store(handler); }

void noteTypingError(int number) { tLastTypingError = number; }

void raiseTypingError(int number) {
  tLastTypingError = number;
  TypingErrorHandler handler = gHandler.load();
  if (handler != nullptr) {
    handler(number, number == kStringStackError ? kStringStackErrorText : kTypingErrorText);
  }
}

int lastTypingError() { return tLastTypingError; }
void clearTypingError() { tLastTypingError = 0; }

}  // namespace qv
