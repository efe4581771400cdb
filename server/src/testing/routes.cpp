#include "testing/routes.hpp"

#include "auth/credentials.hpp"
#include "core/clock.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zelko::testing {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

// Nothing is held longer than this, whatever the test does.
constexpr auto kLongest = std::chrono::seconds(30);

struct Holds {
  std::mutex mutex;
  std::condition_variable changed;
  bool holding_write = false;
  bool hash_armed = false;
  bool hash_waiting = false;
  int released = 0;  // counts the releases, so a hold waits for the next one
};

Holds& holds() {
  static Holds h;
  return h;
}

void wait_release(std::unique_lock<std::mutex>& lock) {
  auto& h = holds();
  const int seen = h.released;
  h.changed.wait_for(lock, kLongest, [&] { return h.released != seen; });
}

Result<Reply> hold_write(Request& req) {
  req.db();  // the writer, with its transaction begun
  auto& h = holds();
  std::unique_lock lock(h.mutex);
  h.holding_write = true;
  h.changed.notify_all();
  wait_release(lock);
  h.holding_write = false;
  return Reply::json({{"held", true}});
}

Result<Reply> hold_hash(Request&) {
  std::lock_guard lock(holds().mutex);
  holds().hash_armed = true;
  return Reply::json({{"armed", true}});
}

Result<Reply> release(Request&) {
  auto& h = holds();
  std::lock_guard lock(h.mutex);
  ++h.released;
  h.changed.notify_all();
  return Reply::json({{"released", true}});
}

Result<Reply> state(Request&) {
  auto& h = holds();
  std::lock_guard lock(h.mutex);
  return Reply::json({{"holding_write", h.holding_write}, {"hash_waiting", h.hash_waiting}});
}

void hash_hook() {
  auto& h = holds();
  std::unique_lock lock(h.mutex);
  if (!h.hash_armed) return;
  h.hash_armed = false;
  h.hash_waiting = true;
  wait_release(lock);
  h.hash_waiting = false;
}

// The server's clock while the test controls are on: the system's, moved on by the tests.
ShiftedClock& test_clock() {
  static ShiftedClock clock;
  return clock;
}

// {"seconds": n}: the time moves on by n seconds (1 to one year), so a lifetime ends without waiting.
Result<Reply> advance_clock(Request& req) {
  const auto& seconds = req.body.is_object() ? req.body["seconds"] : nlohmann::json();
  if (!seconds.is_number_integer() || seconds.get<std::int64_t>() < 1 || seconds.get<std::int64_t>() > 366 * 86400)
    return Error::bad_input("« seconds » doit être un nombre entier de secondes, de 1 à 31622400.");
  test_clock().advance(seconds.get<std::int64_t>());
  return Reply::json({{"offset_seconds", test_clock().offset()}, {"now", iso_utc(now_seconds())}});
}

}  // namespace

std::vector<http::Route> routes() {
  auth::set_hash_hook(hash_hook);
  set_clock(test_clock());
  return {
      {Method::Post, "/api/v1/test/hold-write", hold_write, Access::public_route(), Mode::Write},
      {Method::Post, "/api/v1/test/hold-hash", hold_hash, Access::public_route(), Mode::Read},
      {Method::Post, "/api/v1/test/release", release, Access::public_route(), Mode::Read},
      {Method::Get, "/api/v1/test/state", state, Access::public_route(), Mode::Read},
      {Method::Post, "/api/v1/test/clock/advance", advance_clock, Access::public_route(), Mode::Read},
  };
}

}  // namespace zelko::testing
