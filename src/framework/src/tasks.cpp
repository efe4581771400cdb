/*
 * Runs posted jobs on detached threads, started on demand up to a limit and then reused. Poster
 * and workers meet in one mutex-guarded state that each worker co-owns, so it outlives the pool.
 * Destruction waits for no job: it only wakes the workers, which empty the queue and end.
 */
#include "zelko/framework/tasks.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace zelko::framework {

struct ThreadPool::Shared {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  std::size_t threads = 0;
  std::size_t idle = 0;
  std::size_t max_threads = 1;
  bool stopping = false;
};

ThreadPool::ThreadPool(std::size_t max_threads) : shared_(std::make_shared<Shared>()) {
  shared_->max_threads = max_threads == 0 ? 1 : max_threads;
}

ThreadPool::~ThreadPool() {
  std::lock_guard lock(shared_->mutex);
  shared_->stopping = true;
  shared_->wake.notify_all();
}

void ThreadPool::post(std::function<void()> job) {
  std::unique_lock lock(shared_->mutex);
  shared_->jobs.push_back(std::move(job));
  // Idle workers not yet woken still count as idle: compare them with the jobs waiting.
  if (shared_->jobs.size() > shared_->idle && shared_->threads < shared_->max_threads) {
    // Counted under the lock, before the thread runs, so concurrent posts cannot pass the limit.
    ++shared_->threads;
    // Detached: a worker busy with a long wait must never hold up the end of the process.
    std::thread([shared = shared_] {
      std::unique_lock lock(shared->mutex);
      for (;;) {
        ++shared->idle;
        shared->wake.wait(lock, [&] { return shared->stopping || !shared->jobs.empty(); });
        --shared->idle;
        // Tests the queue, not the flag: jobs still queued at destruction run first.
        if (shared->jobs.empty()) {
          --shared->threads;
          return;
        }
        auto next = std::move(shared->jobs.front());
        shared->jobs.pop_front();
        // Released during the job, which may itself post.
        lock.unlock();
        try {
          next();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "zelko-caisse : une tâche a échoué : %s\n", e.what());
        } catch (...) {
          std::fprintf(stderr, "zelko-caisse : une tâche a échoué\n");
        }
        lock.lock();
      }
    }).detach();
  } else {
    shared_->wake.notify_one();
  }
}

// Two to four workers: 8 cores give 4, an unknown count (0) gives 2.
TaskRuntime::TaskRuntime() : workers_(std::max(2u, std::min(4u, std::thread::hardware_concurrency()))), blocking_(64) {}

void TaskRuntime::spawn(std::function<void()> task) { workers_.post(std::move(task)); }

}  // namespace zelko::framework
