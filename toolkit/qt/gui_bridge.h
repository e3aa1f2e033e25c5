// The one marshalling layer between procedure threads and the GUI thread. Procedure
// threads queue work for the GUI thread; work that must answer sets a Reply, which the
// procedure thread waits for. The GUI thread never waits for anyone.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace qv::tk::qt {

// A value the GUI thread hands back once.
class Reply {
 public:
  void set(int value);
  int wait();  // procedure threads only; the caller has given the runtime lock up

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  int value_ = 0;
};

class GuiBridge {
 public:
  // `context` lives on the GUI thread; work runs in its thread's event loop, in the
  // order it was queued.
  explicit GuiBridge(QObject* context) : context_(context) {}
  void post(std::function<void()> work);
  // Queues work that answers through the Reply and waits for the answer.
  int call(std::function<void(std::shared_ptr<Reply>)> work);

 private:
  QObject* context_;
};

}  // namespace qv::tk::qt
