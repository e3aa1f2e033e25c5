// The desktop list under scrolling, Qt offscreen, in one run:
// - a posted ScrollDown to the repaint of a 30-row list over a 1 000 000-row source,
//   against a bare QTableView over a model of the same rows scrolled by one row;
// - bytes and calls crossing the bridge per scroll step: the deltas sent now, against
//   the whole control state the core sent once per change before;
// - the paints of a 40-control window resized by the user, and how soon the first comes.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include "platform/runtime_lock.h"
#include "toolkit/control_delta.h"
#include "toolkit/control_types.h"
#include "toolkit/core_model.h"
#include "toolkit/qt/gui_host.h"
#include "toolkit/qt/gui_window.h"
#include "toolkit/qt/qt_view.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace {

using namespace qv::tk;
using Clock = std::chrono::steady_clock;
constexpr int kRows = 1000000;
constexpr int kSteps = 300;

// Notes each paint of a widget.
class PaintWatch : public QObject {
 public:
  std::mutex mutex;
  std::condition_variable cv;
  uint64_t paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      std::lock_guard<std::mutex> lock(mutex);
      ++paints;
      cv.notify_all();
    }
    return false;
  }
  // False when no paint came within a second.
  bool waitAbove(uint64_t seen) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(1), [&] { return paints > seen; });
  }
  uint64_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return paints;
  }
};

class Page : public ListSource {
 public:
  int top = 0, page = 30;
  int rowCount() override { return page; }
  void formatRow(int row, std::vector<std::string>* cells) override {
    int n = top + row;
    cells->push_back("Nazwisko " + std::to_string(n));
    cells->push_back("22 555 " + std::to_string(n));
  }
};

class Model : public QAbstractTableModel {
 public:
  int rowCount(const QModelIndex& = QModelIndex()) const override { return kRows; }
  int columnCount(const QModelIndex& = QModelIndex()) const override { return 2; }
  QVariant data(const QModelIndex& i, int role) const override {
    if (role != Qt::DisplayRole) return QVariant();
    return i.column() == 0 ? QString("Nazwisko %1").arg(i.row() + 1) : QString("22 555 %1").arg(i.row() + 1);
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A window of 40 controls (20 prompts, 20 entries) that the program lays out anew on
// every resize, its moves deferred (system property 31933) and shown together.
int resizeForty(qt::QtView* view) {
  std::string module = R"(window "B$FORM" { caption "Formularz" size 200 230 resizable )";
  for (int i = 0; i < 20; ++i) {
    module += "prompt " + std::to_string(2 * i + 1) + " at 4 " + std::to_string(4 + 11 * i) + " text \"Pole " +
              std::to_string(i + 1) + ":\" ";
    module += "entry " + std::to_string(2 * i + 2) + " at 50 " + std::to_string(4 + 11 * i) + " 100 10 ";
  }
  module += "}";
  registerModule("bench$FORM", module);
  WindowId w = 0;
  int thread = 0;
  bool layOut = true;
  std::mutex m;
  std::condition_variable ready;
  startThread(
      [&] {
        WindowId opened = 0;
        if (openStructure("bench$FORM", "B$FORM", &opened) != kOk) {
          std::fprintf(stderr, "bench_toolkit: cannot open the window B$FORM\n");
          std::_Exit(1);  // the measuring thread would wait for it for ever
        }
        display();
        {
          std::lock_guard<std::mutex> lock(m);
          w = opened;
          thread = threadNumber();
        }
        ready.notify_all();
        EventLoop loop;
        for (int e; (e = loop.next()) != 0;) {
          if (e == kEventTimer + 1) break;
          if (e != kEventSized) continue;
          {
            std::lock_guard<std::mutex> lock(m);
            if (!layOut) continue;
          }
          Box box;
          getPosition(0, &box);
          setSystemProperty(kPropDeferMove, "40");
          for (int i = 0; i < 20; ++i) {
            setPosition(2 * i + 1, 4, 4 + 11 * i);
            setPosition(2 * i + 2, 50, 4 + 11 * i, std::max(box.width - 54, 20), 10);
          }
          setSystemProperty(kPropDeferMove, "0");
        }
        closeWindow();
      },
      0);
  qv::platform::RuntimeLockYield yield;
  {
    std::unique_lock<std::mutex> lock(m);
    ready.wait(lock, [&] { return w != 0; });
  }
  core::waitUntilIdle(5000);
  view->sync();
  PaintWatch* watch = nullptr;
  view->onGui([&](qt::GuiHost* host) {
    watch = new PaintWatch();
    host->window(w)->canvas()->installEventFilter(watch);
    host->window(w)->canvas()->repaint();  // the paints of the opening are over before the count
  });
  for (int i = 0; i < 3; ++i) view->sync();
  // One resize of the window to `width` dialog units, settled; the paints of the
  // window and the batches it was sent while the program laid it out (or not).
  struct Cost {
    int batches;
    uint64_t calls, paints;
    double firstPaintMs;  // from the resize to the window's first paint
  };
  auto resizeTo = [&](int width, bool layout) {
    {
      std::lock_guard<std::mutex> lock(m);
      layOut = layout;
    }
    int before = 0, after = 0;
    view->onGui([&](qt::GuiHost* host) { before = host->window(w)->batchesApplied(); });
    uint64_t paints = watch->count(), calls = view->traffic().calls;
    auto t0 = Clock::now();
    view->onGui([&](qt::GuiHost* host) {
      qt::GuiWindow* gw = host->window(w);
      gw->canvas()->resize(gw->toPxX(width), gw->toPxY(230));
    });
    double firstPaintMs = -1;  // none within a second
    if (watch->waitAbove(paints)) firstPaintMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    for (int i = 0; i < 3; ++i) {  // the program's answer, then the GUI's paint of it
      core::waitUntilIdle(5000);
      view->sync();
    }
    view->onGui([&](qt::GuiHost* host) { after = host->window(w)->batchesApplied(); });
    return Cost{after - before, view->traffic().calls - calls, watch->count() - paints, firstPaintMs};
  };
  Cost bare = resizeTo(240, false);
  Cost laid = resizeTo(280, true);
  std::printf("resize of a 40-control window, laid out anew by the program: %d batch, %llu bridge call, "
              "%llu paints of the window in all (%llu for the resize alone, when the program leaves it as it is)\n",
              laid.batches, static_cast<unsigned long long>(laid.calls), static_cast<unsigned long long>(laid.paints),
              static_cast<unsigned long long>(bare.paints));
  std::printf("resize to first paint: %.3f ms laid out, %.3f ms left as it is (a silent program: 100 ms at most)\n",
              laid.firstPaintMs, bare.firstPaintMs);
  view->onGui([&](qt::GuiHost*) { delete watch; });
  post(kEventTimer + 1, 0, thread);
  joinThreads();
  return 0;
}

int run() {
  qt::QtView* view = qt::QtView::running();
  registerModule("bench$LIST", R"(window "B$LIST" { caption "Lista" size 220 400
    list 1 at 4 4 210 390 format "100L(2)|M~Nazwisko~@s30@100L(2)|M~Telefon~@s30@" vscroll })");
  WindowId w = 0;
  int thread = 0;
  std::mutex m;
  std::condition_variable ready;
  startThread(
      [&] {
        WindowId opened = 0;
        if (openStructure("bench$LIST", "B$LIST", &opened) != kOk) {
          std::fprintf(stderr, "bench_toolkit: cannot open the window B$LIST\n");
          std::_Exit(1);  // the measuring thread would wait for it for ever
        }
        Page page;
        page.page = 30;
        bindList(1, &page);
        select(1, 1);
        display();
        {
          std::lock_guard<std::mutex> lock(m);
          w = opened;
          thread = threadNumber();
        }
        ready.notify_all();
        EventLoop loop;
        for (int e; (e = loop.next()) != 0;) {
          if (e == kEventScrollDown) {
            page.top = std::min(page.top + 1, kRows - page.page);
            setPropertyInt(1, kPropVScrollPos, page.top * 100 / (kRows - page.page));
            display(1);
          }
          if (e == kEventTimer + 1) break;
        }
        closeWindow();
      },
      0);
  // The measuring thread acts as the GUI's input would: it holds no runtime lock.
  qv::platform::RuntimeLockYield yield;
  {
    std::unique_lock<std::mutex> lock(m);
    ready.wait(lock, [&] { return w != 0; });
  }
  // Watchers live on the GUI thread, where the widgets they watch are.
  PaintWatch* watch = nullptr;
  view->onGui([&](qt::GuiHost* host) {
    watch = new PaintWatch();
    host->window(w)->inputWidget(1, true)->installEventFilter(watch);
  });
  PaintWatch& ours = *watch;
  core::waitUntilIdle(5000);
  view->sync();
  std::vector<double> times;
  uint64_t calls0 = view->traffic().calls, bytes0 = view->traffic().bytes;
  uint64_t publishes0 = core::publishRequests();
  size_t fullState = 0;
  for (int i = 0; i < kSteps; ++i) {
    uint64_t seen = ours.count();
    auto t0 = Clock::now();
    Input in;
    in.kind = kEventScrollDown;
    in.window = w;
    in.control = 1;
    postInput(in);
    if (!ours.waitAbove(seen)) {
      std::printf("no repaint after step %d (%llu paints)\n", i, static_cast<unsigned long long>(seen));
      return 1;
    }
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  core::waitUntilIdle(5000);
  view->onGui([&](qt::GuiHost* host) { fullState = payloadBytes(*host->window(w)->shownControl(1)); });
  double calls = double(view->traffic().calls - calls0) / kSteps;
  double bytes = double(view->traffic().bytes - bytes0) / kSteps;
  double publishes = double(core::publishRequests() - publishes0) / kSteps;

  // The reference: a bare QTableView over the whole model, scrolled by one row.
  std::vector<double> bare;
  PaintWatch* theirWatch = nullptr;
  QTableView* table = nullptr;
  Model* model = nullptr;
  view->onGui([&](qt::GuiHost*) {
    model = new Model();
    table = new QTableView();
    table->setModel(model);
    table->resize(340, 30 * table->verticalHeader()->defaultSectionSize() + 30);
    table->show();
    theirWatch = new PaintWatch();
    table->viewport()->installEventFilter(theirWatch);
  });
  PaintWatch& theirs = *theirWatch;
  view->sync();
  for (int i = 0; i < kSteps; ++i) {
    uint64_t seen = theirs.count();
    auto t0 = Clock::now();
    QMetaObject::invokeMethod(table, [table] { table->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); },
                              Qt::QueuedConnection);
    if (!theirs.waitAbove(seen)) {
      std::printf("the bare table did not repaint after step %d\n", i);
      return 1;
    }
    bare.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  view->onGui([&](qt::GuiHost*) {
    delete table;
    delete model;
    delete theirWatch;
  });
  std::printf("ScrollDown to repaint, 30 rows over %d: median %.3f ms, worst %.3f ms\n", kRows, median(times),
              *std::max_element(times.begin(), times.end()));
  std::printf("bare QTableView, one row:            median %.3f ms, worst %.3f ms\n", median(bare),
              *std::max_element(bare.begin(), bare.end()));
  std::printf("per scroll step, now:    %.2f calls, %.0f bytes over the bridge\n", calls, bytes);
  std::printf("per scroll step, before: %.2f calls, %.0f bytes (the whole state per change)\n", publishes,
              publishes * fullState);
  post(kEventTimer + 1, 0, thread);
  joinThreads();
  return resizeForty(view);
}

}  // namespace

int main() { return qv::tk::qt::QtView::runApplication(run); }
