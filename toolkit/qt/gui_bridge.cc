/*
 * Hands work to the GUI thread through Qt's queued calls and lets a procedure thread block on a
 * Reply until that work has answered.
 */
#include "toolkit/qt/gui_bridge.h"

#include <QMetaObject>
#include <QObject>

namespace qv::tk::qt {

void Reply::set(int value) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first answer counts and later ones are dropped, so a fallback 0 may follow a real
    // answer.
    if (done_) return;
    done_ = true;
    value_ = value;
  }
  cv_.notify_all();
}

int Reply::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [&] { return done_; });
  return value_;
}

void GuiBridge::post(std::function<void()> work) {
  QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

int GuiBridge::call(std::function<void(std::shared_ptr<Reply>)> work) {
  auto reply = std::make_shared<Reply>();
  post([work = std::move(work), reply] { work(reply); });
  return reply->wait();
}

}  // namespace qv::tk::qt
