// The view the desktop tests run under (main_test.cc starts it). Included by tests only.
#pragma once

#include "toolkit/qt/qt_view.h"

namespace qv::tk::qt {
inline QtView& qtView() { return *QtView::running(); }
}  // namespace qv::tk::qt
