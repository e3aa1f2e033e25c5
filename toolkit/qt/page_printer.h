// Which printer the pages go to: the one chosen in printer set-up when the system has a
// printer, else none, and the framework prints into a PDF file instead.
#pragma once

#include <string>

namespace qv::tk::qt {

// Whether the system offers a printer to print on (GUI thread).
bool printerInstalled();

}  // namespace qv::tk::qt
