/*
 * Runs the program on a worker thread and Qt on the thread that called runApplication, and carries
 * requests between them over a GuiBridge. The view's methods cross in two ways: post() queues a
 * job with copies of its arguments and returns, while call() waits until the job has set a Reply.
 * The test helpers and sync() also give up the runtime lock while they wait. The host, bridge and
 * traffic counters sit in Impl, which runApplication fills before the program starts and which the
 * methods need from then on.
 */
#include "toolkit/qt/qt_view.h"

#include <atomic>
#include <condition_variable>

#include <QApplication>

#include "platform/process.h"
#include "toolkit/control_delta.h"
#include "toolkit/core_model.h"
#include "toolkit/qt/font_configuration.h"
#include "toolkit/qt/gui_bridge.h"
#include "toolkit/qt/gui_host.h"
#include "toolkit/qt/gui_window.h"
#include "toolkit/qt/page_painter.h"
#include "toolkit/qt/page_printer.h"
#include "platform/runtime_lock.h"

namespace qv::tk::qt {

struct QtView::Impl {
  // Borrowed: the host is a local of runApplication, declared before the view and so destroyed
  // after it.
  GuiHost* host = nullptr;
  std::unique_ptr<GuiBridge> bridge;
  // Atomic because program threads may add to the counters while another reads them.
  std::atomic<uint64_t> calls{0};
  std::atomic<uint64_t> bytes{0};
};

namespace {
std::atomic<QtView*> g_running{nullptr};
}  // namespace

QtView::QtView() : impl_(new Impl) {}

QtView::~QtView() = default;

// Null before runApplication has published its view and after it has withdrawn it.
QtView* QtView::running() { return g_running.load(); }

int QtView::runApplication(const std::function<int()>& body) {
  // Static because QApplication keeps references to argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "orvane";
  static char* argv[] = {name, nullptr};
  loadFontConfiguration();  // before Qt asks for its first font
  QApplication app(argc, argv);
  // The program decides when the application ends. It may close its last window and open another,
  // so the loop must not stop in between.
  QApplication::setQuitOnLastWindowClosed(false);
  // Frees number one on this thread, so that the program's thread can take it as its first step.
  platform::releaseThreadNumberOne();
  GuiHost host;
  QtView view;
  view.impl_->host = &host;
  view.impl_->bridge = std::make_unique<GuiBridge>(&host);
  // Installed and published before the thread starts, since the body may open windows at once.
  installView(&view);
  g_running.store(&view);
  // Stays 1 when the thread cannot be started.
  int result = 1;
  std::unique_ptr<platform::Thread> program;
  GuiBridge* bridge = view.impl_->bridge.get();
  platform::OsError err = platform::Thread::start(
      [&result, &host, bridge, &body] {
        platform::takeThreadNumberOne();
        {
          // Held for the body and its last flush only. The scope ends before joinThreads(),
          // because the other program threads may need the lock to finish.
          platform::RuntimeLockHold hold;
          result = body();
          core::setDeferredMoves(0);  // Main's end shows what it changed
          core::flushChanges();
        }
        joinThreads();
        // Windows may be closed only on the GUI thread, so the end is posted there; quit() then
        // lets exec() below return.
        bridge->post([&host] {
          host.closeAll();
          QApplication::quit();
        });
      },
      8u << 20, &program);
  // Without a program thread nobody would post the quit, and exec() would never return. The join
  // also makes the result complete before it is read.
  if (err == 0 && program) {
    QApplication::exec();
    program->join();
  }
  g_running.store(nullptr);
  installView(nullptr);
  // Covers a failed start, where the posted closeAll() never ran; after a normal run this is the
  // second call.
  host.closeAll();
  return result;
}

// The work can be captured by reference because the caller waits until the reply is set. The reply
// must therefore be set after the work, never before it.
void QtView::onGui(const std::function<void(GuiHost*)>& work) {
  GuiHost* host = impl_->host;
  platform::RuntimeLockYield yield;
  impl_->bridge->call([host, &work](std::shared_ptr<Reply> r) {
    work(host);
    r->set(0);
  });
}

// The two counters are read one after the other, so a pair read during an update may not belong
// together.
QtView::BridgeTraffic QtView::traffic() const {
  BridgeTraffic t;
  t.calls = impl_->calls.load();
  t.bytes = impl_->bytes.load();
  return t;
}

bool QtView::saveScreenshot(WindowId id, const std::string& path) {
  GuiHost* host = impl_->host;
  platform::RuntimeLockYield yield;
  return impl_->bridge->call([host, id, path](std::shared_ptr<Reply> r) { r->set(host->saveScreenshot(id, path)); }) != 0;
}

bool QtView::saveMessageBoxScreenshot(const std::string& path) {
  GuiHost* host = impl_->host;
  platform::RuntimeLockYield yield;
  return impl_->bridge->call([host, path](std::shared_ptr<Reply> r) { r->set(host->saveMessageBoxScreenshot(path)); }) != 0;
}

bool QtView::pressMessageBoxButton(const std::string& label) {
  GuiHost* host = impl_->host;
  platform::RuntimeLockYield yield;
  return impl_->bridge->call([host, label](std::shared_ptr<Reply> r) { r->set(host->pressMessageBoxButton(label)); }) != 0;
}

bool QtView::savePopupScreenshot(const std::string& path) {
  GuiHost* host = impl_->host;
  platform::RuntimeLockYield yield;
  return impl_->bridge->call([host, path](std::shared_ptr<Reply> r) { r->set(host->saveMenuScreenshot(path)); }) != 0;
}

bool QtView::choosePopupItem(int number) {
  GuiHost* host = impl_->host;
  platform::RuntimeLockYield yield;
  return impl_->bridge->call([host, number](std::shared_ptr<Reply> r) { r->set(host->choosePopupItem(number)); }) != 0;
}

bool QtView::sendKey(WindowId id, int control, int qtKey, int qtModifiers) {
  GuiHost* host = impl_->host;
  platform::RuntimeLockYield yield;
  return impl_->bridge->call([=](std::shared_ptr<Reply> r) { r->set(host->sendKey(id, control, qtKey, qtModifiers)); }) != 0;
}

bool QtView::sendListMouse(WindowId id, int control, int shownRow, int kind) {
  GuiHost* host = impl_->host;
  platform::RuntimeLockYield yield;
  return impl_->bridge->call([=](std::shared_ptr<Reply> r) { r->set(host->sendListMouse(id, control, shownRow, kind)); }) != 0;
}

bool QtView::chooseTab(WindowId id, int sheet, int tab) {
  GuiHost* host = impl_->host;
  platform::RuntimeLockYield yield;
  return impl_->bridge->call([=](std::shared_ptr<Reply> r) { r->set(host->chooseTab(id, sheet, tab)); }) != 0;
}

// An empty job used as a barrier: the return shows that the GUI thread is taking jobs and has got
// as far as this one.
void QtView::sync() {
  platform::RuntimeLockYield yield;
  impl_->bridge->call([](std::shared_ptr<Reply> r) { r->set(0); });
}

// The window state is copied into the job, as the caller may change or drop its own before the GUI
// thread gets there.
void QtView::openWindow(const WindowState& window) {
  GuiHost* host = impl_->host;
  impl_->bridge->post([host, window] { host->openWindow(window); });
}

void QtView::closeWindow(WindowId id) {
  GuiHost* host = impl_->host;
  impl_->bridge->post([host, id] { host->closeWindow(id); });
}

void QtView::applyBatches(const std::vector<ViewBatch>& batches) {
  GuiHost* host = impl_->host;
  size_t bytes = 0;
  // Two batches holding three deltas add one call, and twice sizeof(ViewBatch) plus the three
  // payloads in bytes.
  for (const ViewBatch& b : batches) {
    bytes += sizeof(ViewBatch);
    for (const ControlDelta& d : b.controls) bytes += payloadBytes(d);
  }
  impl_->calls.fetch_add(1);
  impl_->bytes.fetch_add(bytes);
  // One job for all the batches, so they are applied in order with no other bridge job between
  // them.
  impl_->bridge->post([host, batches] {
    for (const ViewBatch& b : batches) host->applyBatch(b);
  });
}

void QtView::sizedAnswered(WindowId id) {
  GuiHost* host = impl_->host;
  impl_->calls.fetch_add(1);
  impl_->bridge->post([host, id] {
    // The window may have closed before the job runs, so it is looked up by id there and a missing
    // one is passed over.
    if (GuiWindow* w = host->window(id)) w->programAnswered();
  });
}

void QtView::destroyControl(WindowId id, int control) {
  GuiHost* host = impl_->host;
  impl_->bridge->post([host, id, control] { host->destroyControl(id, control); });
}

void QtView::focusControl(WindowId id, int control) {
  GuiHost* host = impl_->host;
  impl_->bridge->post([host, id, control] { host->focusControl(id, control); });
}

void QtView::standardAction(WindowId id, int action) {
  GuiHost* host = impl_->host;
  impl_->bridge->post([host, id, action] { host->standardAction(id, action); });
}

// The reply is handed to the host instead of being set in the job, so the calling thread waits
// until the host answers it.
int QtView::messageBox(const MessageRequest& request) {
  GuiHost* host = impl_->host;
  return impl_->bridge->call([host, request](std::shared_ptr<Reply> r) { host->messageBox(request, r); });
}

int QtView::popupMenu(WindowId owner, const std::vector<PopupItem>& items, int x, int y) {
  GuiHost* host = impl_->host;
  return impl_->bridge->call([host, owner, items, x, y](std::shared_ptr<Reply> r) { host->popupMenu(owner, items, x, y, r); });
}

void QtView::beep(int) {
  impl_->bridge->post([] { QApplication::beep(); });
}

void QtView::setWaitCursor(bool on) {
  GuiHost* host = impl_->host;
  impl_->bridge->post([host, on] { host->setWaitCursor(on); });
}

// Works on the calling thread without the bridge, so it does not wait for the GUI.
std::string QtView::renderPage(const PageImage& page) { return renderPageSvg(page); }

bool QtView::printPages(const std::vector<PageImage>& pages, const std::string& pdfFile) {
  GuiHost* host = impl_->host;
  return impl_->bridge->call([host, pages, pdfFile](std::shared_ptr<Reply> r) {
    r->set(host->printPages(pages, pdfFile) ? 1 : 0);
  }) != 0;
}

bool QtView::printerInstalled() {
  // Asked on the GUI thread, where the print system's plugin lives.
  platform::RuntimeLockYield yield;
  // The qualified name reaches the free function; the bare name would find this member.
  return impl_->bridge->call([](std::shared_ptr<Reply> r) { r->set(qv::tk::qt::printerInstalled() ? 1 : 0); }) != 0;
}

FontMetrics QtView::metrics(const std::string& fontName, int fontSize) {
  return GuiHost::metricsFor(fontName, fontSize);
}

}  // namespace qv::tk::qt
