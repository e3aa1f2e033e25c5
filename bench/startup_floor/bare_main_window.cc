// The floor of bench_startup: a bare Qt program that opens an empty main window of the
// frame's size and says so on the probe once the window is shown and its events are
// handled, the way `test` reports its frame. It links Qt Widgets and nothing of ours, so
// neither our libraries nor their static data weigh on it.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <cstdlib>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Aplikacja");
  window.resize(600, 390);  // the frame's 400 x 240 dialog units
  window.show();
  QCoreApplication::processEvents();
  if (const char* probe = std::getenv("QV_STARTUP_PROBE")) {
    const int fd = ::open(probe, O_WRONLY | O_APPEND);
    if (fd >= 0) {
      const ssize_t written = ::write(fd, "frame\n", 6);
      (void)written;  // a benchmark that went away takes its measurement with it
      ::close(fd);
    }
  }
  return QApplication::exec();
}
