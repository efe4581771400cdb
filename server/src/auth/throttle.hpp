#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace zelko::auth {

// Counts events per key over a sliding window, in memory: a restart forgets them, which only
// gives a guesser the time of a restart. Bounded: a key is at most kMaxKeyLength bytes (longer
// texts are replaced by their hash), a key keeps at most `limit` events, and the table at most
// `max_keys` keys, the one idle longest going first.
class Throttle {
 public:
  static constexpr std::size_t kMaxKeyLength = 80;
  static constexpr std::size_t kDefaultMaxKeys = 4096;

  Throttle(std::size_t limit, std::chrono::seconds window, std::size_t max_keys = kDefaultMaxKeys)
      : limit_(limit), window_(window), max_keys_(max_keys) {}

  // "prefix" + text, or "prefix#" + the hash of a text too long to keep.
  static std::string key(std::string_view prefix, std::string_view text);

  // True when the key already reached its limit within the window.
  bool blocked(const std::string& key);
  // Events of the key within the window (at most the limit).
  std::size_t count(const std::string& key);
  void record(const std::string& key);
  void clear(const std::string& key);
  std::size_t size();

 private:
  using Time = std::chrono::steady_clock::time_point;
  void prune(std::deque<Time>& events, Time now) const;
  void make_room(Time now);

  std::size_t limit_;
  std::chrono::seconds window_;
  std::size_t max_keys_;
  std::mutex mutex_;
  std::map<std::string, std::deque<Time>> events_;
};

// Slows the tries from one caller once it has made too many wrong ones, without refusing any:
// past `free` wrong tries within the window, each try waits for a turn, turns `step` apart, never
// longer than `most`. Against one account the hard limits stay; this is the limit across accounts,
// where a refusal would let made-up accounts lock the real ones out.
class Pacer {
 public:
  Pacer(std::size_t free, std::chrono::seconds window, std::chrono::milliseconds step, std::chrono::milliseconds most)
      : failures_(free + 1, window), free_(free), step_(step), most_(most) {}

  void record_failure(const std::string& key) { failures_.record(key); }
  // How long this try must wait before it runs; its turn is taken.
  std::chrono::milliseconds turn(const std::string& key);

 private:
  Throttle failures_;
  std::size_t free_;
  std::chrono::milliseconds step_;
  std::chrono::milliseconds most_;
  std::mutex mutex_;
  std::map<std::string, std::chrono::steady_clock::time_point> next_;
};

}  // namespace zelko::auth
