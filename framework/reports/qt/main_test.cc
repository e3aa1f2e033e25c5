// The desktop report tests run as a program does: the GUI on the process's main thread,
// the tests on thread number 1.
#include <gtest/gtest.h>

#include "toolkit/qt/qt_view.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return qv::tk::qt::QtView::runApplication([] { return RUN_ALL_TESTS(); });
}
