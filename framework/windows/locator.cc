/*
 * Binds a list's sort order to typed characters. The base class keeps a reference to the key field
 * and the browser; the jump locator first registers letters and digits as alert keys, then
 * searchKey either moves the browser one row or writes the typed character into that field as the
 * new search value.
 */
#include "framework/windows/locator.h"

#include <string>

#include "framework/windows/record_browser.h"
#include "runtime/values/locale_tables.h"
#include "toolkit/toolkit.h"

namespace qv::framework {

void Locator::setUp(int32_t control, const ValueRef& field, bool noCase, RecordBrowser& browser) {
  CONTROL = control;
  FREEELEMENT = field.cloneRef(false);
  NOCASE = noCase ? 1 : 0;
  VIEWMANAGER = &browser;
}

void Locator::enableLocator(bool on) {
  if (CONTROL != 0) tk::setPropertyInt(CONTROL, tk::kPropDisable, on ? 0 : 1);
}

void Locator::release() { FREEELEMENT.reset(); }

void JumpLocator::registerSearchKeys(int32_t listControl) {
  for (int shift : {0, tk::kKeyShift}) {
    for (int key = 'A'; key <= 'Z'; ++key) tk::alert(listControl, key + shift);
    for (int key = '0'; key <= '9'; ++key) tk::alert(listControl, key + shift);
  }
}

bool JumpLocator::searchKey() {
  const int typed = tk::keyChar();
  if (typed <= 0 || typed > 255 || FREEELEMENT == nullptr) return false;
  const uint8_t c = static_cast<uint8_t>(typed);
  bool moved = false;
  // The step comes before the comparison, so the buffer holds the following row: typing B on the
  // last B record finds another initial and falls through to a new search.
  if (VIEWMANAGER != nullptr && VIEWMANAGER->rowCount() > 0) {
    VIEWMANAGER->stepOneRow(tk::kEventScrollDown);
    VIEWMANAGER->copyRowToBuffer();
    moved = true;
  }
  const std::string current = FREEELEMENT->toText();
  if (!current.empty()) {
    const uint8_t first = static_cast<uint8_t>(current[0]);
    const bool same = NOCASE ? upperCase(first) == upperCase(c) : first == c;
    if (same) return moved;  // the next record with this initial is selected
  }
  FREEELEMENT->fromText(std::string(1, static_cast<char>(c)));
  return true;
}

}  // namespace qv::framework
