/*
 * Runs queued jobs on threads whose number starts at kept_, grows towards most_ as jobs arrive
 * faster than threads fall idle, and shrinks again after quiet spells. One mutex guards the queue,
 * the idle count and both thread lists; a worker lets go of it while it waits or runs a job. A
 * thread can't join itself, so one that retires leaves its id in finished_ for a later enqueue to
 * join.
 */
#include "http/workers.hpp"

#include <algorithm>
#include <chrono>

namespace zelko::http {

namespace {

// An extra thread that found nothing to do for this long ends.
constexpr auto kIdleLife = std::chrono::seconds(30);

}  // namespace

WorkerPool::WorkerPool(std::size_t kept, std::size_t most) : kept_(kept), most_(std::max(kept, most)) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < kept_; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::enqueue(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  join_finished();
  jobs_.push_back(std::move(fn));
  if (idle_ < jobs_.size() && threads_.size() < most_) threads_.emplace_back([this] { work(); });
  wake_.notify_one();
}

bool WorkerPool::has_backlog() {
  std::lock_guard lock(mutex_);
  return !jobs_.empty();
}

void WorkerPool::shutdown() {
  std::list<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    // Joined from a local list after the lock is released: workers need the lock to see stopping_
    // and return.
    threads.swap(threads_);
    finished_.clear();
  }
  wake_.notify_all();
  for (auto& t : threads)
    if (t.joinable()) t.join();
}

void WorkerPool::join_finished() {
  // Called with the lock held: threads that ended on their own are joined here, by id.
  for (const auto id : finished_) {
    auto it = std::find_if(threads_.begin(), threads_.end(), [id](const std::thread& t) { return t.get_id() == id; });
    if (it != threads_.end()) {
      it->join();
      threads_.erase(it);
    }
  }
  finished_.clear();
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    const bool woken = wake_.wait_for(lock, kIdleLife, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    // An empty queue is tested before stopping_, so jobs queued before a shutdown still run.
    if (jobs_.empty()) {
      if (stopping_) return;
      if (!woken && threads_.size() - finished_.size() > kept_) {
        finished_.push_back(std::this_thread::get_id());
        return;
      }
      continue;
    }
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace zelko::http
