// Rows written in chunks of several rows a statement: each row once, in its order, with its own
// values, on either side of a chunk's bounds; an upsert's tail applies to every chunk.
#include "db/rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace zelko;

TEST(WriteRows, EveryRowOnceInItsOrderAcrossTheChunkBounds) {
  for (const std::size_t n : {0u, 1u, 3u, 63u, 64u, 65u, 100u, 129u}) {
    db::Connection db;
    db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, k INTEGER NOT NULL UNIQUE, label TEXT) STRICT");
    db.exec("INSERT INTO t (k, label) VALUES (2, 'déjà là')");
    db::write_rows(db, "INSERT INTO t (k, label) VALUES ", " ON CONFLICT (k) DO UPDATE SET label = excluded.label", 2,
                   n, [](db::Statement& q, std::size_t i, int at) {
                     q.bind(at, static_cast<std::int64_t>(i * 2)).bind(at + 1, "ligne " + std::to_string(i));
                   });
    db::Statement q(db, "SELECT k, label FROM t ORDER BY id");
    std::vector<std::pair<std::int64_t, std::string>> rows;
    while (q.step()) rows.emplace_back(q.get_int("k"), q.get_text("label"));
    // Row 1 (k = 2) met the row already there: updated in place, first by id.
    ASSERT_EQ(rows.size(), n > 1 ? n : n + 1) << n;
    EXPECT_EQ(rows[0].first, 2) << n;
    EXPECT_EQ(rows[0].second, n > 1 ? "ligne 1" : "déjà là") << n;
    std::size_t at = 1;
    for (std::size_t i = 0; i < n; ++i) {
      if (i == 1) continue;
      ASSERT_LT(at, rows.size()) << n;
      EXPECT_EQ(rows[at].first, static_cast<std::int64_t>(i * 2)) << n << " " << i;
      EXPECT_EQ(rows[at].second, "ligne " + std::to_string(i)) << n << " " << i;
      ++at;
    }
  }
}
