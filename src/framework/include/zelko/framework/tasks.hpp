// The asynchronous task runtime: a few workers for the asynchronous commands, and a pool that grows on
// demand for blocking work.
#pragma once

#include <cstddef>
#include <functional>
#include <future>
#include <memory>

namespace zelko::framework {

class ThreadPool {
 public:
  // `max_threads` threads at most; they are started as work comes and stay for the next job.
  explicit ThreadPool(std::size_t max_threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  void post(std::function<void()> job);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

class TaskRuntime {
 public:
  TaskRuntime();
  // A task on the workers; exceptions that escape it are swallowed after being logged.
  void spawn(std::function<void()> task);

  // Blocking work on the blocking pool; the future carries its result or its exception.
  template <class F>
  auto spawn_blocking(F work) -> std::future<decltype(work())> {
    using R = decltype(work());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
    auto future = task->get_future();
    blocking_.post([task] { (*task)(); });
    return future;
  }

 private:
  ThreadPool workers_;
  ThreadPool blocking_;
};

}  // namespace zelko::framework
