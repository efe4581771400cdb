#include "http/idle_trim.hpp"

#include "db/cache.hpp"
#include "support/server_process.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using zelko::http::IdleTrim;

// Polls `done` until it holds or a generous deadline passes.
bool eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Waits for the trimmer to look `n` more times than it has so far.
void let_it_look(const IdleTrim& trim, int n) {
  const auto from = trim.checks();
  ASSERT_TRUE(eventually([&] { return trim.checks() >= from + n; }));
}

TEST(IdleTrim, TrimsOnceAfterRequestsEndThenWaitsForNewOnes) {
  std::atomic<int> trims{0};
  IdleTrim trim(20ms, [&] { ++trims; });

  // A server that has served nothing has nothing to give back.
  let_it_look(trim, 5);
  EXPECT_EQ(trims, 0);

  { IdleTrim::Busy request(trim); }
  ASSERT_TRUE(eventually([&] { return trims == 1; }));
  let_it_look(trim, 5);
  EXPECT_EQ(trims, 1) << "no new request: nothing new to give back";

  { IdleTrim::Busy request(trim); }
  { IdleTrim::Busy request(trim); }
  ASSERT_TRUE(eventually([&] { return trims == 2; }));
  let_it_look(trim, 5);
  EXPECT_EQ(trims, 2);
}

TEST(IdleTrim, NeverTrimsWhileARequestRuns) {
  std::atomic<int> trims{0};
  IdleTrim trim(20ms, [&] { ++trims; });
  std::optional<IdleTrim::Busy> slow;
  slow.emplace(trim);
  { IdleTrim::Busy quick(trim); }  // ends while the slow one still runs
  let_it_look(trim, 10);
  EXPECT_EQ(trims, 0);
  slow.reset();
  EXPECT_TRUE(eventually([&] { return trims == 1; }));
}

// Bytes of page cache a connection holds.
int cache_used(zelko::db::Connection& c) {
  int used = 0, highest = 0;
  sqlite3_db_status(c.handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
  return used;
}

TEST(ReaderCaches, AQuietServerTakesBackCachedPagesWithoutDisturbingAReadUnderWay) {
  using zelko::db::Connection;
  zelko::test::TempDir dir;
  const auto file = dir.path() / "caches.db";
  Connection writer(file, "", 4096);
  writer.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
  {
    zelko::db::Transaction tx(writer);
    zelko::db::Statement insert(writer, "INSERT INTO t (v) VALUES (?)");
    for (int i = 0; i < 5000; ++i) {
      insert.bind(1, std::string(200, 'x')).run();
      insert.reset();
    }
    tx.commit();
  }
  Connection idle(file, "", 4096), busy(file, "", 4096);
  const auto scan = [](Connection& c) {
    zelko::db::Statement q(c, "SELECT SUM(length(v)) AS n FROM t");
    return q.step() ? q.get_int("n") : 0;
  };
  EXPECT_EQ(scan(idle), 5000 * 200);
  EXPECT_GT(cache_used(idle), 1'000'000);

  // A read under way on another thread while the caches go back: it reads every row all the same.
  zelko::db::Statement rows(busy, "SELECT v FROM t ORDER BY id");
  std::int64_t read = 0;
  for (int i = 0; i < 2500 && rows.step(); ++i) read += static_cast<std::int64_t>(rows.get_text("v").size());
  std::thread other([&] { zelko::db::release_page_caches({&idle, &busy}); });
  other.join();
  while (rows.step()) read += static_cast<std::int64_t>(rows.get_text("v").size());
  EXPECT_EQ(read, 5000 * 200);

  EXPECT_LT(cache_used(idle), 100'000);
  EXPECT_EQ(scan(idle), 5000 * 200);  // and it fills again on use
  EXPECT_GT(cache_used(idle), 1'000'000);
}

}  // namespace
