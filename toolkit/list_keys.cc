#include "toolkit/list_keys.h"

namespace qv::tk {

bool routeListKey(const ControlState& list, int keyCode, Input* in) {
  int firstShown = list.firstRow;
  int lastShown = list.firstRow + static_cast<int>(list.rows.size()) - 1;
  in->keyCode = keyCode;
  switch (keyCode) {
    case kKeyUp:
      if (list.selected > firstShown) {
        in->kind = kEventNewSelection;
        in->row = list.selected - 1;
      } else {
        in->kind = kEventScrollUp;
      }
      return true;
    case kKeyDown:
      if (list.selected < lastShown) {
        in->kind = kEventNewSelection;
        in->row = list.selected + 1;
      } else {
        in->kind = kEventScrollDown;
      }
      return true;
    case kKeyPageUp:
      in->kind = kEventPageUp;
      return true;
    case kKeyPageDown:
      in->kind = kEventPageDown;
      return true;
    case kKeyHome + kKeyCtrl:
      in->kind = kEventScrollTop;
      return true;
    case kKeyEnd + kKeyCtrl:
      in->kind = kEventScrollBottom;
      return true;
    case kKeyF + kKeyCtrl:  // find: the program asks what to look for
      in->kind = kEventLocate;
      return true;
    default:
      return false;
  }
}

void routeListWheel(bool up, Input* in) { in->kind = up ? kEventScrollUp : kEventScrollDown; }

void routeListThumb(int percent, Input* in) {
  in->kind = kEventScrollDrag;
  in->thumb = percent < 0 ? 0 : percent > 100 ? 100 : percent;
}

}  // namespace qv::tk
