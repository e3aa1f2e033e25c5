/*
 * Hands the seven module texts to the toolkit under their names, which has to happen before a
 * window or report is loaded by module and structure name.
 */
#include "apps/test/resources.h"

#include "toolkit/resource_module.h"

namespace qv::testapp {

void registerResources() {
  tk::registerModule(kMainModule, kMainModuleText);
  tk::registerModule(kBrowseTestModule, kBrowseTestModuleText);
  tk::registerModule(kPrintTestModule, kPrintTestModuleText);
  tk::registerModule(kBrowsePliModule, kBrowsePliModuleText);
  tk::registerModule(kPrintPliModule, kPrintPliModuleText);
  tk::registerModule(kUpdateTestModule, kUpdateTestModuleText);
  tk::registerModule(kUpdatePliModule, kUpdatePliModuleText);
}

}  // namespace qv::testapp
