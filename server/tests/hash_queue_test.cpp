// The hashing queue's rules, without hashing: who gets a freed slot, in what order, and what the
// phones of no account may hold.
#include "auth/hash_queue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zelko::auth;

namespace {

using Clock = HashQueue::Clock;

const std::string kNone = "none";

// Records the calls that got a slot (or were told their wait ran out), in order.
struct Book {
  std::vector<std::string> granted;
  std::vector<std::string> refused;

  HashQueue::Grant call(const std::string& name, bool still_there = true) {
    return [this, name, still_there](bool got) {
      if (!still_there) return false;
      (got ? granted : refused).push_back(name);
      return true;
    };
  }
};

Clock::time_point later() { return Clock::now() + std::chrono::hours(1); }

}  // namespace

TEST(HashQueue, PhonesOfNoAccountHoldOneSlotAndTheOtherStaysForAccounts) {
  HashQueue q(2, kNone, 1);
  Book book;
  ASSERT_TRUE(q.try_take(kNone));
  // A second made-up phone waits although a slot is free...
  EXPECT_FALSE(q.try_take(kNone));
  q.wait(kNone, later(), book.call("none-2"));
  q.wait(kNone, later(), book.call("none-3"));
  EXPECT_TRUE(book.granted.empty());
  // ...so a real account's sign-in takes it at once, past the made-up ones waiting.
  EXPECT_TRUE(q.try_take("user:1"));
  EXPECT_FALSE(q.try_take("user:2"));

  // The account's slot freed: nobody waits for an account, and no-account calls may not take it.
  q.give_back("user:1");
  EXPECT_TRUE(book.granted.empty());
  // The no-account slot freed goes to the next made-up phone, in the order they came.
  q.give_back(kNone);
  EXPECT_EQ(book.granted, (std::vector<std::string>{"none-2"}));
  q.give_back(kNone);
  EXPECT_EQ(book.granted, (std::vector<std::string>{"none-2", "none-3"}));
  q.give_back(kNone);
  // Everything free again: two accounts at once, one made-up phone.
  EXPECT_TRUE(q.try_take(kNone));
  EXPECT_FALSE(q.try_take(kNone));
  EXPECT_TRUE(q.try_take("user:3"));
  EXPECT_TRUE(book.refused.empty());
}

TEST(HashQueue, FreedSlotsGoToTheAccountsInTurnFirstComeFirstServed) {
  HashQueue q(2, kNone, 1);
  Book book;
  ASSERT_TRUE(q.try_take("user:9"));
  ASSERT_TRUE(q.try_take("user:9"));
  // Arrivals while both slots hash: a flood for user:1, made-up phones, then two other accounts.
  const std::vector<std::pair<std::string, std::string>> arrivals = {
      {"user:1", "a1"}, {"user:1", "a2"}, {"user:1", "a3"}, {kNone, "n1"},
      {kNone, "n2"},    {"user:2", "b1"}, {"user:3", "c1"}, {"user:2", "b2"},
  };
  for (const auto& [account, name] : arrivals) q.wait(account, later(), book.call(name));

  // Each freed slot goes to the next account in turn, one call each; the second made-up phone
  // waits while the first still hashes, and the accounts behind it pass it.
  struct Step {
    std::string freed;  // the account whose slot is given back
    std::string next;   // the call that gets it ("" when nobody may)
  };
  const Step steps[] = {
      {"user:9", "a1"}, {"user:9", "n1"}, {"user:1", "b1"}, {"user:2", "c1"}, {"user:3", "a2"},
      {"user:1", "b2"}, {kNone, "n2"},    {"user:2", "a3"}, {"user:1", ""},   {kNone, ""},
  };
  std::size_t seen = 0;
  for (const auto& step : steps) {
    q.give_back(step.freed);
    if (step.next.empty()) {
      EXPECT_EQ(book.granted.size(), seen) << "after " << step.freed << " freed";
      continue;
    }
    ASSERT_EQ(book.granted.size(), seen + 1) << "after " << step.freed << " freed";
    EXPECT_EQ(book.granted.back(), step.next);
    ++seen;
  }
  // Every slot came back: none was lost on the way.
  EXPECT_TRUE(q.try_take(kNone));
  EXPECT_TRUE(q.try_take("user:4"));
  EXPECT_FALSE(q.try_take("user:5"));
  EXPECT_TRUE(book.refused.empty());
}

TEST(HashQueue, LateAndGoneCallsTakeNoSlot) {
  HashQueue q(2, kNone, 1);
  Book book;
  ASSERT_TRUE(q.try_take("user:1"));
  ASSERT_TRUE(q.try_take(kNone));
  const auto past = Clock::now() - std::chrono::seconds(1);
  q.wait("user:2", past, book.call("late"));
  q.wait("user:3", later(), book.call("gone", false));
  q.wait("user:4", later(), book.call("next"));
  q.wait(kNone, past, book.call("late-none"));
  q.wait(kNone, later(), book.call("none"));
  // The late ones are told so as soon as the queue moves, without waiting for a slot.
  EXPECT_EQ(book.refused, (std::vector<std::string>{"late", "late-none"}));

  // One freed slot passes the call that left and reaches the next.
  q.give_back("user:1");
  EXPECT_EQ(book.granted, (std::vector<std::string>{"next"}));
  q.give_back(kNone);
  EXPECT_EQ(book.granted, (std::vector<std::string>{"next", "none"}));
  // Nobody waits now, and no slot leaked to the calls that were late or gone.
  q.give_back("user:4");
  q.give_back(kNone);
  EXPECT_TRUE(q.try_take("user:5"));
  EXPECT_TRUE(q.try_take(kNone));
  EXPECT_FALSE(q.try_take("user:6"));
  EXPECT_EQ(book.refused.size(), 2u);
}
