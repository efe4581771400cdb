/*
 * Counts recent events per key and spaces out the tries of keys that have too many. Throttle keeps
 * the times of each key oldest first, so expired ones are dropped from the front. Pacer reads its
 * failure count from a Throttle, then hands out turns from its own table under its own mutex.
 */
#include "auth/throttle.hpp"

#include "core/crypto.hpp"

namespace zelko::auth {

std::string Throttle::key(std::string_view prefix, std::string_view text) {
  if (prefix.size() + text.size() <= kMaxKeyLength) return std::string(prefix) + std::string(text);
  return std::string(prefix) + "#" + crypto::token_hash(text);
}

// The caller holds mutex_. With a 60 s window, an event at 0 is gone at 60.
void Throttle::prune(std::deque<Time>& events, Time now) const {
  while (!events.empty() && now - events.front() >= window_) events.pop_front();
}

// The caller holds mutex_. Expired keys go first; the loop after that evicts live ones, which lose
// their count. No deque is empty by then, as back() requires.
void Throttle::make_room(Time now) {
  if (events_.size() < max_keys_) return;
  for (auto i = events_.begin(); i != events_.end();) {
    prune(i->second, now);
    i = i->second.empty() ? events_.erase(i) : std::next(i);
  }
  while (events_.size() >= max_keys_) {
    auto oldest = events_.begin();
    for (auto i = events_.begin(); i != events_.end(); ++i)
      if (i->second.back() < oldest->second.back()) oldest = i;
    events_.erase(oldest);
  }
}

bool Throttle::blocked(const std::string& key) { return count(key) >= limit_; }

std::size_t Throttle::count(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = events_.find(key);
  if (it == events_.end()) return 0;
  prune(it->second, std::chrono::steady_clock::now());
  if (it->second.empty()) {
    events_.erase(it);
    return 0;
  }
  return it->second.size();
}

void Throttle::record(const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  auto it = events_.find(key);
  if (it == events_.end()) {
    // Done before the insertion: the new key's deque is still empty and would be swept away.
    make_room(now);
    it = events_.emplace(key, std::deque<Time>{}).first;
  }
  auto& events = it->second;
  prune(events, now);
  events.push_back(now);
  // Past the limit only the latest events matter.
  while (events.size() > limit_) events.pop_front();
}

void Throttle::clear(const std::string& key) {
  std::lock_guard lock(mutex_);
  events_.erase(key);
}

std::size_t Throttle::size() {
  std::lock_guard lock(mutex_);
  return events_.size();
}

std::chrono::milliseconds Pacer::turn(const std::string& key) {
  // The constructor gives failures_ a limit of free + 1, so the count can exceed free_.
  if (failures_.count(key) <= free_) return std::chrono::milliseconds(0);
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  if (next_.size() >= Throttle::kDefaultMaxKeys) {
    for (auto i = next_.begin(); i != next_.end();) i = i->second <= now ? next_.erase(i) : std::next(i);
    // When the pending turns alone fill the table, all are forgotten and those keys start again
    // without a wait.
    if (next_.size() >= Throttle::kDefaultMaxKeys) next_.clear();
  }
  auto& next = next_[key];
  // Idle time earns no credit. With a step of 500 ms and a most of 1 s, simultaneous tries wait 0,
  // 500, 1000, then 1000 ms.
  if (next < now) next = now;
  const auto wait = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(next - now), most_);
  // The turns of a crowd of parallel tries spread over `most` at most: nobody waits longer.
  if (next - now < most_) next += step_;
  return wait.count() > 0 ? wait : std::chrono::milliseconds(0);
}

}  // namespace zelko::auth
