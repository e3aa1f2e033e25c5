// The program entry: the runtime and the data dictionary first, then the frame on the
// desktop until it closes.
#include <string>

#include "apps/dictionary/dictionary.h"
#include "apps/orvik/procedures.h"
#include "platform/process.h"
#include "query/view_driver.h"
#include "runtime/values/environment_file.h"
#include "store/quorvane/driver_quorvane.h"
#include "store/transactions.h"
#include "toolkit/qt/qt_view.h"
#include "toolkit/report.h"

int main() {
  // The environment file beside the program sets the key order ("VELCOLSEQ=WINDOWS").
  qv::initializeLocale();
  qv::quorvane::registerQuorvaneDriver();
  qv::registerViewDriver();
  if (qv::dictionary::declareDictionary() != 0) return 1;
  // Where printed pages go when no printer is set up: a PDF file the user names.
  if (std::optional<std::string> pdf = qv::platform::environmentVariable("ORVIK_PRINT_FILE"); pdf && !pdf->empty())
    qv::tk::setPrintFile(*pdf);
  const int result = qv::tk::qt::QtView::runApplication([] { return qv::orvik::classicMain(); });
  qv::store::endProgram();
  return result == 0 ? 0 : result;
}
