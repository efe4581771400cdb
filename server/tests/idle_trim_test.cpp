#include "http/idle_trim.hpp"

#include "db/cache.hpp"
#include "support/server_process.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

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

TEST(IdleTrim, RestsOnceQuietLongerThenWaitsForNewRequests) {
  std::atomic<int> trims{0}, rests{0};
  std::atomic<bool> rest_before_trim{false};
  IdleTrim trim(
      20ms, [&] { ++trims; }, 200ms,
      [&] {
        if (trims <= rests) rest_before_trim = true;
        ++rests;
      });

  { IdleTrim::Busy request(trim); }
  ASSERT_TRUE(eventually([&] { return rests == 1; }));
  EXPECT_EQ(trims, 1);
  let_it_look(trim, 5);
  EXPECT_EQ(rests, 1) << "no new request: nothing more to give back";

  // A new request: the trim comes again first, then the rest.
  { IdleTrim::Busy request(trim); }
  ASSERT_TRUE(eventually([&] { return rests == 2; }));
  EXPECT_EQ(trims, 2);
  EXPECT_FALSE(rest_before_trim);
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

TEST(ReaderCaches, AQuietServerKeepsOnlyTheNextReadersCacheUntilRest) {
  using zelko::db::Connection;
  zelko::test::TempDir dir;
  const auto file = dir.path() / "caches.db";
  auto writer = std::make_unique<Connection>(file, "", 4096);
  writer->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
  writer->exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)"
      " INSERT INTO t (v) SELECT hex(zeroblob(100)) FROM n");
  std::vector<std::unique_ptr<Connection>> readers;
  for (int i = 0; i < 3; ++i) readers.push_back(std::make_unique<Connection>(file, "", 4096));
  std::vector<Connection*> r;
  for (auto& c : readers) r.push_back(c.get());
  zelko::db::Database db(std::move(writer), std::move(readers));
  const auto scan = [](Connection& c) {
    zelko::db::Statement q(c, "SELECT SUM(length(v)) AS n FROM t");
    return q.step() ? q.get_int("n") : 0;
  };

  // Two readers busy at once, the second given back last: it is the next one handed out.
  Connection* first = nullptr;
  Connection* last = nullptr;
  {
    auto a = db.read();
    auto b = db.read();
    EXPECT_EQ(scan(*a), 5000 * 200);
    EXPECT_EQ(scan(*b), 5000 * 200);
    first = &*b;
    last = &*a;  // leases end in reverse order: `a` goes back last
  }
  ASSERT_GT(cache_used(*first), 1'000'000);
  ASSERT_GT(cache_used(*last), 1'000'000);

  db.release_reader_caches(1);
  EXPECT_GT(cache_used(*last), 1'000'000) << "the next reader keeps its pages";
  EXPECT_LT(cache_used(*first), 100'000);
  {
    auto next = db.read();
    EXPECT_EQ(&*next, last);
  }

  db.release_reader_caches(0);
  for (auto* c : r) EXPECT_LT(cache_used(*c), 100'000);
}

}  // namespace
