/*
 * Takes a printer as installed when Qt lists any name.
 */
#include "toolkit/qt/page_printer.h"

#include <QPrinterInfo>
#include <QStringList>

namespace qv::tk::qt {

bool printerInstalled() { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

}  // namespace qv::tk::qt
