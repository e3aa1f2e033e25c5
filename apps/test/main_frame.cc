/*
 * Runs the application frame and turns its menu choices into procedures on threads of their own.
 * runMain loads the frame's structure and runs a MainProcedure, whose setUp opens the window and
 * restores its placement. Each accepted control then goes through procedureOf, and start launches
 * what that returns.
 */
#include "apps/test/main_frame.h"

#include "apps/test/app_globals.h"
#include "apps/test/procedures.h"
#include "apps/test/resources.h"
#include "apps/test/startup_probe.h"
#include "apps/test/window_placement.h"
#include "framework/windows/toolbar_router.h"
#include "framework/windows/window_procedure.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace qv::testapp {
namespace {

constexpr const char* kProcedureName = "Main";

void (*procedureOf(int control))() {
  switch (control) {
    case kMenuBrowseTest: return Browsetest;
    case kMenuBrowsePli: return Browsepli;
    case kMenuPrintTest: return PrintTEST_Keyname;
    case kMenuPrintPli: return PrintPLI_Keynazwy;
    // Null marks a control outside the four cases, which makes onAccepted start nothing.
    default: return nullptr;
  }
}

void start(void (*procedure)()) {
  // Main does not wait for it, and starting always succeeds from the frame's point of
  // view: a procedure that cannot get a thread is simply not there.
  const int thread = tk::startThread(procedure, kProcedureStack);
  (void)thread;
}

class MainProcedure : public framework::WindowProcedure {
 public:
  explicit MainProcedure(const tk::WindowSpec& frame) : frame_(frame) {}

  int setUp() override {
    appErrors.enterProcedure(kProcedureName);
    takePendingRequest();
    if (const int status = framework::WindowProcedure::setUp(); status != 0) return status;
    FIRSTFIELD = 1;
    VCRREQUEST = &navigationRequest;
    ERRORS = &appErrors;
    attachToolbar(toolbar_);
    clearHandOver();
    if (const int status = tk::openWindow(frame_); status != tk::kOk) return status;
    OPENED = 1;
    restorePlacement(kProcedureName);
    registerAlerts();
    return 0;
  }

  int tearDown() override {
    const int status = framework::WindowProcedure::tearDown();
    if (status == 0) appErrors.leaveProcedure();
    return status;
  }

  void openWindow() override {
    framework::WindowProcedure::openWindow();
    probeMilestone("frame");
    // Opens the test list without a menu choice when the probe asks for it, after the frame
    // milestone has been reported.
    if (probeWantsList()) start(Browsetest);
  }

  int onAccepted() override {
    if (void (*procedure)() = procedureOf(tk::accepted())) start(procedure);
    // The base class sees the control whether or not a procedure was started.
    return framework::WindowProcedure::onAccepted();
  }

  int onCloseRequest() override {
    const int status = framework::WindowProcedure::onCloseRequest();
    // A close answered with a nonzero status leaves the stored placement untouched.
    if (status == 0) savePlacement(kProcedureName);
    return status;
  }

 private:
  // Refers to the local in runMain, which must outlive this object.
  const tk::WindowSpec& frame_;
  framework::ToolbarRouter toolbar_;
};

}  // namespace

void runMain() {
  tk::WindowSpec frame;
  if (tk::loadStructure(kMainModule, kFrameWindow, &frame) != tk::kResourceOk) return;
  MainProcedure procedure(frame);
  lastResponse = static_cast<uint8_t>(procedure.run());
}

}  // namespace qv::testapp
