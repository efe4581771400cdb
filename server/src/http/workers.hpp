#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace zelko::http {

// The connections' threads. A fixed pool of eight let eight slow callers stall the till; this one
// grows a thread whenever none is idle, up to a hard bound, and lets the extra ones go when idle.
class WorkerPool : public httplib::TaskQueue {
 public:
  WorkerPool(std::size_t kept, std::size_t most);
  ~WorkerPool() override;

  void enqueue(std::function<void()> fn) override;
  void shutdown() override;
  // Some job waits for a thread: a worker should not hold on to its connection then.
  bool has_backlog();

 private:
  void work();
  void join_finished();

  const std::size_t kept_;
  const std::size_t most_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::list<std::thread> threads_;
  std::list<std::thread::id> finished_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace zelko::http
