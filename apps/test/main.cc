// The program `test`. It reads no command line: it sets up the runtime, runs Main on the
// desktop back end until the frame closes, tears everything down and exits with 0.
#include "apps/test/main_frame.h"
#include "apps/test/program.h"
#include "apps/test/startup_probe.h"
#include "toolkit/qt/qt_view.h"

int main() {
  if (qv::testapp::initializeRuntime() != 0) return 1;
  qv::testapp::setProbeSync([] {
    if (qv::tk::qt::QtView* view = qv::tk::qt::QtView::running()) view->sync();
  });
  return qv::tk::qt::QtView::runApplication([] { return qv::testapp::runBody(qv::testapp::runMain); });
}
