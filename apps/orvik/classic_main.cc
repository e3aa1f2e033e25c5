// The application frame: its menu starts the list and report procedures, each on a thread
// of its own; every other item is one of the toolkit's standard actions.
#include "apps/orvik/procedures.h"
#include "apps/orvik/resources.h"
#include "toolkit/toolkit.h"

namespace qv::orvik {

int classicMain() {
  registerResources();
  if (tk::openStructure(kModule, "ClassicMain") != tk::kOk) return 1;
  tk::EventLoop loop;
  for (int event = loop.next(); event != 0; event = loop.next()) {
    if (event != tk::kEventAccepted) continue;
    switch (tk::accepted()) {
      case frame::kBrowseTest: (void)tk::startThread(classicListTest, kProcedureStack); break;
      case frame::kBrowsePli: (void)tk::startThread(classicListPli, kProcedureStack); break;
      case frame::kReportTest: (void)tk::startThread(classicReportTest, kProcedureStack); break;
      case frame::kReportPli: (void)tk::startThread(classicReportPli, kProcedureStack); break;
      default: break;
    }
  }
  return 0;
}

}  // namespace qv::orvik
