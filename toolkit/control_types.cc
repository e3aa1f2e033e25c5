/*
 * Tells types that take input from the rest; buttons, lists, menus and unknown numbers give false.
 */
#include "toolkit/control_types.h"

namespace qv::tk {

bool takesInput(int type) {
  switch (type) {
    case kTypeEntry:
    case kTypeText:
    case kTypeCheck:
    case kTypeSpin:
    case kTypeCombo:
    case kTypeDropCombo:
    case kTypeOption:
    case kTypeRadio:
      return true;
    default:
      return false;
  }
}

}  // namespace qv::tk
