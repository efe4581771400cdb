#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zelko::auth {

// The hashing slots and the calls waiting for one. A freed slot goes to the accounts in turn, one
// call each, first come first served within an account, so a flood of calls for one account leaves
// every other account its turn. The calls of one shared account (phones that match no account)
// hold at most `shared_slots` of the slots between them: made-up phones can never take them all.
class HashQueue {
 public:
  using Clock = std::chrono::steady_clock;
  // Told true when it has the slot, false when its wait ran out; false back when the call is gone
  // (a slot it was given then goes on to the next call).
  using Grant = std::function<bool(bool)>;

  HashQueue(int slots, std::string shared_account, int shared_slots);

  // A slot at once, when one is free for this account and nobody it would pass waits.
  bool try_take(const std::string& account);
  // The call's turn: `grant` is called once, maybe at once, maybe from another thread, never
  // with the queue's lock held. A call still waiting at `until` is told false.
  void wait(const std::string& account, Clock::time_point until, Grant grant);
  // The slot taken for `account` is free again.
  void give_back(const std::string& account);

 private:
  struct Waiter {
    Clock::time_point until;
    Grant grant;
  };
  struct Handout {
    std::string account;
    Waiter waiter;
  };

  bool may_take_locked(const std::string& account) const;
  void take_locked(const std::string& account);
  void release_locked(const std::string& account);
  // The next call that may have a slot now, its slot taken; false when none may.
  bool next_locked(Handout& out);
  // Takes out every call whose wait ran out, into `late`.
  void drop_late_locked(Clock::time_point now, std::vector<Grant>& late);
  // Hands out free slots and answers the late calls, outside the lock.
  void dispatch(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  int free_;
  const std::string shared_account_;
  const int shared_slots_;
  int shared_taken_ = 0;
  std::map<std::string, std::deque<Waiter>> waiting_;
  std::deque<std::string> turns_;  // accounts with waiting calls, the next turn first
};

}  // namespace zelko::auth
