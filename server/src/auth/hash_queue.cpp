#include "auth/hash_queue.hpp"

#include <algorithm>

namespace zelko::auth {

HashQueue::HashQueue(int slots, std::string shared_account, int shared_slots)
    : free_(slots), shared_account_(std::move(shared_account)), shared_slots_(std::min(shared_slots, slots)) {}

bool HashQueue::may_take_locked(const std::string& account) const {
  return free_ > 0 && (account != shared_account_ || shared_taken_ < shared_slots_);
}

void HashQueue::take_locked(const std::string& account) {
  --free_;
  if (account == shared_account_) ++shared_taken_;
}

void HashQueue::release_locked(const std::string& account) {
  ++free_;
  if (account == shared_account_) --shared_taken_;
}

bool HashQueue::try_take(const std::string& account) {
  std::lock_guard lock(mutex_);
  // Free slots are handed out as they free, so a waiting call here is one that may not take
  // one; only the calls of the same account are passed by taking a slot now.
  if (!may_take_locked(account) || waiting_.count(account)) return false;
  take_locked(account);
  return true;
}

void HashQueue::wait(const std::string& account, Clock::time_point until, Grant grant) {
  std::unique_lock lock(mutex_);
  auto& line = waiting_[account];
  if (line.empty()) turns_.push_back(account);
  line.push_back({until, std::move(grant)});
  dispatch(lock);
}

void HashQueue::give_back(const std::string& account) {
  std::unique_lock lock(mutex_);
  release_locked(account);
  dispatch(lock);
}

bool HashQueue::next_locked(Handout& out) {
  for (auto turn = turns_.begin(); turn != turns_.end(); ++turn) {
    if (!may_take_locked(*turn)) continue;
    out.account = *turn;
    turns_.erase(turn);
    auto it = waiting_.find(out.account);
    out.waiter = std::move(it->second.front());
    it->second.pop_front();
    if (it->second.empty())
      waiting_.erase(it);
    else
      turns_.push_back(out.account);
    take_locked(out.account);
    return true;
  }
  return false;
}

void HashQueue::drop_late_locked(Clock::time_point now, std::vector<Grant>& late) {
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    auto& line = it->second;
    // Each line is in order of arrival, and so of its deadlines.
    while (!line.empty() && line.front().until <= now) {
      late.push_back(std::move(line.front().grant));
      line.pop_front();
    }
    if (line.empty()) {
      turns_.erase(std::find(turns_.begin(), turns_.end(), it->first));
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
}

void HashQueue::dispatch(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    std::vector<Grant> late;
    drop_late_locked(Clock::now(), late);
    Handout next;
    const bool granted = next_locked(next);
    lock.unlock();
    for (auto& grant : late) grant(false);
    if (!granted) return;
    const bool kept = next.waiter.grant(true);
    lock.lock();
    // Gone: the slot goes on.
    if (!kept) release_locked(next.account);
  }
}

}  // namespace zelko::auth
