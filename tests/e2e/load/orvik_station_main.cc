// The program `orvik` as a station (station_main.h).
#include <atomic>

#include "apps/dictionary/dictionary.h"
#include "apps/orvik/procedures.h"
#include "query/expression_row_filter.h"
#include "query/view_driver.h"
#include "runtime/values/environment_file.h"
#include "store/quorvane/driver_quorvane.h"
#include "store/transactions.h"
#include "tests/e2e/load/station_main.h"
#include "toolkit/toolkit.h"

namespace {

using namespace qv;

// Set after g_exit on the program's thread, so whoever sees it true also sees the final exit code.
std::atomic<bool> g_ended{false};
int g_exit = -1;

// Runs the whole program on a toolkit thread, where a start result of 0 counts as failure, then
// polls the windows until one bears the frame's caption. Later steps need screen.frame, which is
// filled in here.
bool startOrvik(load::Screen& screen) {
  if (tk::startThread(
          [] {
            g_exit = orvik::classicMain();
            g_ended = true;
          },
          orvik::kProcedureStack) == 0)
    return false;
  return load::eventually(
      [&] {
        for (tk::WindowId w : screen.driver.windows()) {
          tk::WindowState s;
          if (screen.driver.readWindow(w, &s) && s.caption == screen.face.frame) screen.frame = w;
        }
        return screen.frame != 0;
      },
      20000) && screen.driver.settle();
}

// Ends the program through its own menu, as a user would. g_exit is read only once g_ended is
// true; it stays -1 if classicMain has not returned.
bool finishOrvik(load::Screen& screen) {
  if (!screen.driver.chooseMenuItem(screen.frame, load::kMenuEnd)) return false;
  (void)screen.driver.settle();
  const bool ended = load::eventually([] { return g_ended.load(); }, 20000);
  if (!ended) load::giveUp(screen);
  tk::joinThreads();
  store::endProgram();
  return ended && g_exit == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // As the program starts: the environment file beside it sets the key order.
  initializeLocale();
  quorvane::registerQuorvaneDriver();
  registerViewDriver();
  registerExpressionRowFilters();
  // A halt ends the store's program as abnormal, unlike the plain endProgram call in finishOrvik.
  tk::setHaltHook([](int) { store::endProgram(store::ProgramEnd::Abnormal); });
  if (dictionary::declareDictionary() != 0) return 1;
  return load::stationMain(argc, argv, load::orvikFace(), {startOrvik, finishOrvik});
}
