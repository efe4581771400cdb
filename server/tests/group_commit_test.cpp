// Write calls committed together: many calls at once on one writer, some refused. A kept call is
// visible to another connection as soon as it returns (its batch is committed), a refused one
// leaves nothing, and neither disturbs the calls that share its batch. The WAL those commits grow
// is copied back into the file off the committing calls.
#include "db/database.hpp"
#include "support/server_process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

using zelko::db::Connection;
using zelko::db::Database;
using zelko::db::Statement;

namespace {

bool row_seen(Connection& c, int v) {
  Statement q(c, "SELECT 1 FROM t WHERE v = ?");
  q.bind(1, v);
  return q.step();
}

}  // namespace

TEST(GroupCommit, KeptCallsAreCommittedWhenTheyReturnAndRefusedOnesLeaveNothing) {
  zelko::test::TempDir dir;
  const auto file = dir.path() / "batch.db";
  {
    Connection setup(file);
    setup.exec("CREATE TABLE t (v INTEGER PRIMARY KEY)");
  }
  Database database(std::make_unique<Connection>(file));
  constexpr int kThreads = 12, kCalls = 60;
  std::atomic<int> not_seen{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      Connection reader(file);
      for (int i = 0; i < kCalls; ++i) {
        const int v = t * kCalls + i;
        const bool keep = v % 3 != 0;
        Database::Turn turn(database);
        Statement(turn.connection(), "INSERT INTO t (v) VALUES (?)").bind(1, v).run();
        turn.finish(keep);
        if (keep && !row_seen(reader, v)) ++not_seen;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(not_seen.load(), 0) << "a kept call returned before its batch was committed";

  Connection check(file);
  std::set<int> rows;
  for (Statement q(check, "SELECT v FROM t"); q.step();) rows.insert(static_cast<int>(q.get_int("v")));
  std::set<int> want;
  for (int v = 0; v < kThreads * kCalls; ++v)
    if (v % 3 != 0) want.insert(v);
  EXPECT_EQ(rows, want);
}

TEST(GroupCommit, ACallThatFailsInsideItsTurnIsRolledBackAlone) {
  zelko::test::TempDir dir;
  const auto file = dir.path() / "batch.db";
  {
    Connection setup(file);
    setup.exec("CREATE TABLE t (v INTEGER PRIMARY KEY)");
  }
  Database database(std::make_unique<Connection>(file));
  {
    Database::Turn turn(database);
    Statement(turn.connection(), "INSERT INTO t (v) VALUES (1)").run();
    turn.finish(true);
  }
  // A call that wrote, then met a fault of its own (a duplicate key), is dropped by its turn's end.
  EXPECT_THROW(
      {
        Database::Turn turn(database);
        Statement(turn.connection(), "INSERT INTO t (v) VALUES (2)").run();
        Statement(turn.connection(), "INSERT INTO t (v) VALUES (1)").run();
      },
      zelko::db::DatabaseError);
  // The writer is free again and outside any transaction: a plain lease can begin its own.
  {
    auto lease = database.write();
    zelko::db::Transaction tx(*lease);
    Statement(*lease, "INSERT INTO t (v) VALUES (3)").run();
    tx.commit();
  }
  Connection check(file);
  std::set<int> rows;
  for (Statement q(check, "SELECT v FROM t"); q.step();) rows.insert(static_cast<int>(q.get_int("v")));
  EXPECT_EQ(rows, (std::set<int>{1, 3}));
}

// With a checkpointer, commits that leave the WAL past the line have it copied back into the file on
// the checkpointer's own thread, so the WAL starts again from its beginning instead of growing; every
// row stays readable, and the database closes with the thread stopped.
TEST(GroupCommit, TheWalIsCopiedBackOnTheCheckpointersThread) {
  zelko::test::TempDir dir;
  const auto file = dir.path() / "batch.db";
  {
    Connection setup(file);
    setup.exec("CREATE TABLE t (v INTEGER PRIMARY KEY, pad BLOB)");
  }
  constexpr int kLine = 40, kRounds = 10, kCallsPerRound = 60;
  std::uintmax_t largest_wal = 0;
  {
    Database database(std::make_unique<Connection>(file));
    database.checkpoint_in_background(std::make_unique<Connection>(file), kLine);
    for (int round = 0; round < kRounds; ++round) {
      for (int i = 0; i < kCallsPerRound; ++i) {
        Database::Turn turn(database);
        Statement(turn.connection(), "INSERT INTO t (v, pad) VALUES (?, zeroblob(3000))")
            .bind(1, round * kCallsPerRound + i)
            .run();
        turn.finish(true);
      }
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (database.background_checkpoints() <= static_cast<std::uint64_t>(round) &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_GT(database.background_checkpoints(), static_cast<std::uint64_t>(round)) << "round " << round;
      largest_wal = std::max(largest_wal, std::filesystem::file_size(file.string() + "-wal"));
    }
  }
  // Never copied back, the WAL would hold every page written: at least one per call (two, here).
  const std::uintmax_t never_copied = std::uintmax_t{kRounds} * kCallsPerRound * 4096;
  EXPECT_LT(largest_wal, never_copied);
  Connection check(file);
  Statement q(check, "SELECT count(*) AS n FROM t");
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.get_int("n"), kRounds * kCallsPerRound);
}

// Calls that come one after the other keep the WAL past the line. It used to be copied after each
// of them (a few frames, and two flushes of the disk, per call) and never started again; it is
// copied once each time it has grown by the line, and starts again from its beginning.
TEST(GroupCommit, CallsWithoutPauseHaveTheWalCopiedOncePerLineNotOncePerCall) {
  zelko::test::TempDir dir;
  const auto file = dir.path() / "batch.db";
  {
    Connection setup(file);
    setup.exec("CREATE TABLE t (v INTEGER PRIMARY KEY, pad BLOB)");
  }
  constexpr int kLine = 100, kCalls = 1000;
  std::uintmax_t largest_wal = 0;
  std::uint64_t passes = 0;
  {
    Database database(std::make_unique<Connection>(file));
    database.checkpoint_in_background(std::make_unique<Connection>(file), kLine);
    for (int i = 0; i < kCalls; ++i) {
      Database::Turn turn(database);
      // Two pages a call: the table's last leaf and the row's overflow.
      Statement(turn.connection(), "INSERT INTO t (v, pad) VALUES (?, zeroblob(3000))").bind(1, i).run();
      turn.finish(true);
      if (i % 50 == 0) largest_wal = std::max(largest_wal, std::filesystem::file_size(file.string() + "-wal"));
    }
    passes = database.background_checkpoints();
  }
  // About two pages a call, copied once per line: some 20 copies (a few passes each); once per call
  // past the line would be hundreds.
  EXPECT_GE(passes, 1u);
  EXPECT_LT(passes, static_cast<std::uint64_t>(kCalls / 10));
  // Started again, the WAL stays within a few lines; never started again, it would hold every call.
  EXPECT_LT(largest_wal, std::uintmax_t{kCalls} * 2 * 4096 / 2);
  Connection check(file);
  Statement q(check, "SELECT count(*) AS n FROM t");
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.get_int("n"), kCalls);
}

// A short read around a write call goes to the writer only when nothing is being written: while a
// call holds the writer with rows not yet committed, the read neither waits for it nor sees them,
// and once the writer is free it reads there.
TEST(GroupCommit, ABriefReadNeverSeesNorWaitsForAnUnfinishedCall) {
  zelko::test::TempDir dir;
  const auto file = dir.path() / "batch.db";
  {
    Connection setup(file);
    setup.exec("CREATE TABLE t (v INTEGER PRIMARY KEY)");
  }
  std::vector<std::unique_ptr<Connection>> readers;
  readers.push_back(std::make_unique<Connection>(file));
  Database database(std::make_unique<Connection>(file), std::move(readers));
  Connection* writer = nullptr;
  {
    Database::Turn turn(database);
    writer = &turn.connection();
    Statement(turn.connection(), "INSERT INTO t (v) VALUES (1)").run();
    turn.finish(true);
  }
  {
    Database::Turn turn(database);
    Statement(turn.connection(), "INSERT INTO t (v) VALUES (2)").run();
    bool one = false, two = true, on_writer = true;
    std::thread([&] {
      auto lease = database.brief_read();
      on_writer = &*lease == writer;
      one = row_seen(*lease, 1);
      two = row_seen(*lease, 2);
    }).join();
    EXPECT_FALSE(on_writer);
    EXPECT_TRUE(one);
    EXPECT_FALSE(two) << "a brief read saw a call's rows before they were committed";
    turn.finish(true);
  }
  // The writer free, the read takes it: its page cache is the one every commit leaves warm.
  auto lease = database.brief_read();
  EXPECT_EQ(&*lease, writer);
  EXPECT_TRUE(row_seen(*lease, 2));
}
