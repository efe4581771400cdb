#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace zelko::auth {

// Counts events per key over a sliding window, in memory: a restart forgets them, which only
// gives a guesser the time of a restart.
class Throttle {
 public:
  Throttle(std::size_t limit, std::chrono::seconds window) : limit_(limit), window_(window) {}

  // True when the key already reached its limit within the window.
  bool blocked(const std::string& key);
  void record(const std::string& key);
  void clear(const std::string& key);

 private:
  void prune(std::deque<std::chrono::steady_clock::time_point>& events, std::chrono::steady_clock::time_point now);

  std::size_t limit_;
  std::chrono::seconds window_;
  std::mutex mutex_;
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> events_;
};

}  // namespace zelko::auth
