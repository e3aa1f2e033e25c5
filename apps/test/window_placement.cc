#include "apps/test/window_placement.h"

#include "apps/test/app_globals.h"

namespace qv::testapp {

void restorePlacement(std::string_view procedure) {
  const int status = appSettings.restoreWindow(procedure);
  (void)status;  // see the header: the toolkit's place stands
}

void savePlacement(std::string_view procedure) {
  const int status = appSettings.saveWindow(procedure);
  (void)status;  // see the header: nothing to show the user
}

}  // namespace qv::testapp
