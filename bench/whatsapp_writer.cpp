// The writer while a WhatsApp send waits on a slow provider: RUNS treasury movements (200) posted
// alone, then RUNS more while the fake provider holds a send for 5 s, each batch's p50 and p99 and
// the ratio. A send holds no database connection while it waits, so the ratio stays near 1.
// Run: build/bench/zelko_whatsapp_writer
#include "support/api.hpp"
#include "support/fake_whatsapp.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using namespace zelko::test;

// An unset or empty variable gives the fallback, so `RUNS=` still means 200.
int setting(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// Takes its own copy, so sorting leaves the caller's series alone. Of 200 times, p50 is index 100
// and p99 index 198, the second slowest.
std::pair<double, double> p50_p99(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
  return {at(0.5), at(0.99)};
}

}  // namespace

int main() {
  const int runs = setting("RUNS", 200);
  // Comes before the server, whose environment needs its address, and so also outlives it.
  FakeWhatsApp fake;
  Provisioned p({"Magasin Centre"}, {{"ZELKO_TEST_CONTROLS", "1"}, {"ZELKO_WHATSAPP_API_BASE", fake.base()}});
  const auto token = p.admin().access;
  // Throws with the reply's body when the status is not the expected one, so a refused movement
  // cannot pass for a fast one. Otherwise it hands back the body, from which the ids are taken.
  auto must = [](const Answer& a, int status, const char* what) {
    if (a.status != status) throw std::runtime_error(std::string(what) + " : " + a.body.dump());
    return a.body;
  };
  const std::string account = must(
      p.api().post("/api/v1/treasury/accounts", {{"name", "Coffre"}, {"kind", "cash"}}, token), 201, "compte")["id"];
  const std::string customer =
      must(p.api().post("/api/v1/customers", {{"full_name", "Ana"}, {"phone", "620112233"}, {"whatsapp_opt_in", true}},
                        token),
           201, "client")["id"];
  must(p.api().put("/api/v1/messaging/config",
                   {{"phone_number_id", "1098765"}, {"access_token", "EAAGbench"}, {"enabled", true}}, token),
       200, "réglages");
  Api api(p.server());
  auto movements = [&](int n) {
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
      const auto start = std::chrono::steady_clock::now();
      must(api.post("/api/v1/treasury/movements",
                    {{"account_id", account}, {"direction", "in"}, {"amount", "1000"}, {"note", "Bench"}}, token),
           201, "mouvement");
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return ms;
  };
  // These times are discarded, so the first batch does not carry the cost of a cold start into the
  // ratio's denominator.
  movements(20);  // warm-up
  const auto alone = p50_p99(movements(runs));
  // Set after the batch alone and before the send, which is the request meant to meet the delay.
  fake.hold(std::chrono::seconds(5));
  // The async policy matters: a deferred call would start only at `get()`, and the loop below
  // would wait forever for its request. The send has an Api of its own, apart from the one that
  // posts the movements.
  auto held = std::async(std::launch::async, [&] {
    Api own(p.server());
    return own.post("/api/v1/messaging/send", {{"customer_id", customer}, {"text", "Bonjour"}}, token);
  });
  while (fake.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto start = std::chrono::steady_clock::now();
  const auto beside = p50_p99(movements(runs));
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Asks without waiting, and must come before `get()`, which blocks until the send ends. "no"
  // means the send finished before the batch did, so some movements may have run without it: use
  // fewer RUNS then.
  const bool still_held = held.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
  const auto sent = held.get();
  std::printf("movements alone:            p50 %.2f ms  p99 %.2f ms\n", alone.first, alone.second);
  std::printf("beside a held send (5 s):   p50 %.2f ms  p99 %.2f ms  (%.2f s for %d, send still held: %s)\n",
              beside.first, beside.second, took, runs, still_held ? "yes" : "no");
  // The target is printed, not enforced: the program exits with 0 whatever the ratio or the send's
  // status.
  std::printf("p99 ratio: %.2f (target at most 3); the send answered %d\n", beside.second / alone.second, sent.status);
  return 0;
}
