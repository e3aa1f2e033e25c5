// The program `test` as a station (station_main.h), and two small tools of another
// process on the same files:
//   hold DIR NAME    holds the TEST record NAME, says "held", and releases it when a line
//                    comes on standard input (then says "released")
//   rows DIR TABLE   prints the rows of TEST ("name|phone") or PLI in key order
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "apps/dictionary/dictionary.h"
#include "apps/test/main_frame.h"
#include "apps/test/program.h"
#include "platform/process.h"
#include "platform/runtime_lock.h"
#include "store/file_statements.h"
#include "tests/e2e/load/station_main.h"
#include "toolkit/toolkit.h"

namespace {

using namespace qv;

std::unique_ptr<platform::Thread> g_main;
std::atomic<bool> g_ended{false};
int g_exit = -1;

bool startTest(load::Screen& screen) {
  const platform::OsError error = platform::Thread::start(
      [] {
        platform::RuntimeLockHold hold;
        g_exit = testapp::runBody(testapp::runMain);
        g_ended = true;
      },
      testapp::kProcedureStack, &g_main);
  if (error != 0 || screen.driver.waitForWindow("P1$APPFRAME") == 0 || !screen.driver.settle()) return false;
  for (tk::WindowId w : screen.driver.windows()) {
    tk::WindowState s;
    if (screen.driver.readWindow(w, &s) && s.caption == screen.face.frame) screen.frame = w;
  }
  return screen.frame != 0;
}

bool finishTest(load::Screen& screen) {
  if (!screen.driver.chooseMenuItem(screen.frame, load::kMenuEnd)) return false;
  (void)screen.driver.settle();
  const bool ended = load::eventually([] { return g_ended.load(); }, 20000);
  if (!ended) load::giveUp(screen);
  if (g_main) g_main->join();
  tk::joinThreads();
  return ended && g_exit == 0;
}

int hold(const std::string& name) {
  if (store::shareFile(dictionary::TEST) != 0) return 2;
  dictionary::setTestName(tk::utf8ToAnsi(name));
  if (store::holdRecord(dictionary::TEST, 1) != 0 || store::getByKey(dictionary::TEST, dictionary::TEST_KEYNAME) != 0) {
    std::printf("not held\n");
    return 3;
  }
  std::printf("held\n");
  std::fflush(stdout);
  char line[64];
  (void)std::fgets(line, sizeof line, stdin);
  const int released = store::releaseRecord(dictionary::TEST);
  const int closed = store::closeFile(dictionary::TEST);
  std::printf("released\n");
  return released == 0 && closed == 0 ? 0 : 3;
}

int rows(const std::string& table) {
  const bool pli = table == "PLI";
  store::FileDeclaration& file = pli ? dictionary::PLI : dictionary::TEST;
  if (store::shareFile(file) != 0 || store::setKey(pli ? dictionary::PLI_KEYNAZWY : dictionary::TEST_KEYNAME) != 0)
    return 2;
  int32_t read = 0;
  while ((read = store::nextRecord(file)) == 0) {
    if (pli) std::printf("%s\n", tk::ansiToUtf8(dictionary::pliNazwy()).c_str());
    else
      std::printf("%s|%s\n", tk::ansiToUtf8(dictionary::testName()).c_str(),
                  tk::ansiToUtf8(dictionary::testPhone()).c_str());
  }
  return store::closeFile(file) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The runtime first, while the process has one thread; the environment file beside
  // this program is the program's own.
  if (testapp::initializeRuntime() != 0) return 1;
  if (argc == 4 && (std::string(argv[1]) == "hold" || std::string(argv[1]) == "rows")) {
    if (::chdir(argv[2]) != 0) return 2;
    return std::string(argv[1]) == "hold" ? hold(argv[3]) : rows(argv[3]);
  }
  return load::stationMain(argc, argv, load::testFace(), {startTest, finishTest});
}
