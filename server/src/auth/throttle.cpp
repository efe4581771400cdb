#include "auth/throttle.hpp"

namespace zelko::auth {

void Throttle::prune(std::deque<std::chrono::steady_clock::time_point>& events,
                     std::chrono::steady_clock::time_point now) {
  while (!events.empty() && now - events.front() >= window_) events.pop_front();
}

bool Throttle::blocked(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = events_.find(key);
  if (it == events_.end()) return false;
  prune(it->second, std::chrono::steady_clock::now());
  if (it->second.empty()) {
    events_.erase(it);
    return false;
  }
  return it->second.size() >= limit_;
}

void Throttle::record(const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  auto& events = events_[key];
  prune(events, now);
  events.push_back(now);
  // Forget idle keys now and then so the map stays small.
  if (events_.size() > 10000) {
    for (auto i = events_.begin(); i != events_.end();) {
      prune(i->second, now);
      i = i->second.empty() ? events_.erase(i) : std::next(i);
    }
  }
}

void Throttle::clear(const std::string& key) {
  std::lock_guard lock(mutex_);
  events_.erase(key);
}

}  // namespace zelko::auth
