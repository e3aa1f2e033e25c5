#include "toolkit/qt/qt_view.h"

#include <condition_variable>

#include <QApplication>

#include "platform/process.h"
#include "toolkit/control_delta.h"
#include "toolkit/qt/gui_bridge.h"
#include "toolkit/qt/gui_host.h"
#include "toolkit/qt/page_painter.h"
#include "toolkit/qt/page_printer.h"
#include "platform/runtime_lock.h"

namespace qv::tk::qt {

struct QtView::Impl {
  std::mutex mutex;
  std::condition_variable cv;
  bool ready = false;
  bool failed = false;
  QApplication* app = nullptr;
  GuiHost* host = nullptr;
  std::unique_ptr<GuiBridge> bridge;
  FontMetrics metrics;
  std::unique_ptr<platform::Thread> thread;
  bool running = false;
};

QtView::QtView() : impl_(new Impl) {}

QtView::~QtView() { stop(); }

bool QtView::start() {
  if (impl_->running) return true;
  Impl* impl = impl_.get();
  platform::OsError err = platform::Thread::start(
      [impl] {
        static int argc = 1;
        static char name[] = "orvane";
        static char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        GuiHost host;
        {
          std::lock_guard<std::mutex> lock(impl->mutex);
          impl->app = &app;
          impl->host = &host;
          impl->bridge = std::make_unique<GuiBridge>(&host);
          impl->metrics = host.fontMetrics();
          impl->ready = true;
        }
        impl->cv.notify_all();
        QApplication::exec();
        host.closeAll();
        std::lock_guard<std::mutex> lock(impl->mutex);
        impl->app = nullptr;
        impl->host = nullptr;
      },
      4u << 20, &impl->thread);
  if (err != 0 || !impl->thread) return false;
  {
    platform::RuntimeLockYield yield;
    std::unique_lock<std::mutex> lock(impl->mutex);
    impl->cv.wait(lock, [&] { return impl->ready; });
  }
  impl->running = true;
  installView(this);
  return true;
}

void QtView::stop() {
  if (!impl_->running) return;
  impl_->running = false;
  if (installedView() == this) installView(nullptr);
  GuiHost* host = impl_->host;
  impl_->bridge->post([host] {
    host->closeAll();
    QApplication::quit();
  });
  platform::RuntimeLockYield yield;
  impl_->thread->join();
  impl_->thread.reset();
}

int QtView::runApplication(const std::function<int()>& body) {
  QtView view;
  if (!view.start()) return 1;
  int result = 0;
  {
    platform::RuntimeLockHold hold;
    result = body();
  }
  joinThreads();
  view.stop();
  return result;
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

void QtView::sync() {
  platform::RuntimeLockYield yield;
  impl_->bridge->call([](std::shared_ptr<Reply> r) { r->set(0); });
}

void QtView::openWindow(const WindowState& window) {
  GuiHost* host = impl_->host;
  impl_->bridge->post([host, window] { host->openWindow(window); });
}

void QtView::closeWindow(WindowId id) {
  GuiHost* host = impl_->host;
  impl_->bridge->post([host, id] { host->closeWindow(id); });
}

void QtView::applyBatch(const ViewBatch& batch) {
  GuiHost* host = impl_->host;
  impl_->bridge->post([host, batch] { host->applyBatch(batch); });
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

std::string QtView::renderPage(const PageImage& page) { return renderPagePng(page); }

bool QtView::printPages(const std::vector<PageImage>& pages, const std::string& pdfFile) {
  GuiHost* host = impl_->host;
  return impl_->bridge->call([host, pages, pdfFile](std::shared_ptr<Reply> r) {
    r->set(host->printPages(pages, pdfFile) ? 1 : 0);
  }) != 0;
}

bool QtView::printerInstalled() { return qv::tk::qt::printerInstalled(); }

FontMetrics QtView::metrics(const std::string& fontName, int fontSize) {
  return GuiHost::metricsFor(fontName, fontSize);
}

}  // namespace qv::tk::qt
