// The floors of bench_startup: a bare Qt program that opens a main window of the frame's
// size and says so on the probe once the window is shown and its events are handled, the
// way `test` reports its frame. It links Qt Widgets and nothing of ours, so neither our
// libraries nor their static data weigh on it.
//
//   bench_startup_floor          an empty main window
//   bench_startup_floor --frame  the same window with what the frame of `test` shows: its
//                                menu bar (six menus, twenty items), an MDI area and a
//                                status bar, in the window font
//   bench_startup_floor --text   the empty window with one word in its status bar: what
//                                the first text on screen costs Qt (its font set-up)
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <cstdlib>
#include <cstring>

namespace {

// The frame's menus as the program's resource module has them.
const char* const kMenus[][5] = {
    {"&Plik", "K&onfiguracja drukarki", "&Koniec", nullptr, nullptr},
    {"&Edycja", "&Wytnij", "&Kopiuj", "Wkl&ej", nullptr},
    {"P&rzeglądaj", "Przeglądaj plik test", "Przeglądaj plik pli", nullptr, nullptr},
    {"R&aporty", "Drukuj wg TEST:Keyname", "Drukuj wg PLI:Keynazwy", nullptr, nullptr},
    {"O&kno", "&Sąsiadująco", "&Kaskada", "&Rozmieść ikony", nullptr},
    {"P&omoc", "&Spis treści", "Szukaj tematu ...", "Pomoc do pomocy", nullptr},
};

void buildFrame(QMainWindow& window) {
  QFont font("MS Sans Serif");
  font.setPointSize(8);
  QApplication::setFont(font);
  auto* mdi = new QMdiArea(&window);
  mdi->setBackground(QBrush(QColor(128, 128, 128)));
  window.setCentralWidget(mdi);
  for (const auto& menu : kMenus) {
    QMenu* m = window.menuBar()->addMenu(QString::fromUtf8(menu[0]));
    for (int i = 1; i < 5 && menu[i] != nullptr; ++i) m->addAction(QString::fromUtf8(menu[i]));
  }
  window.statusBar()->showMessage("Gotowe");
}

}  // namespace

int main(int argc, char** argv) {
  const bool frame = argc > 1 && std::strcmp(argv[1], "--frame") == 0;
  const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Aplikacja");
  window.resize(600, 390);  // the frame's 400 x 240 dialog units
  if (frame) buildFrame(window);
  if (text) window.statusBar()->showMessage("Gotowe");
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
