#pragma once

// Many rows written in a few statements: "INSERT ... VALUES (?, ?), (?, ?), ..." in chunks whose
// sizes are powers of two, so a batch of any size reuses at most seven cached statements per table
// instead of running one statement a row.

#include "db/database.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <string>
#include <string_view>

namespace zelko::db {

inline constexpr std::size_t kMaxChunkRows = 64;

// How many of the `left` rows the next statement takes.
inline std::size_t chunk_rows(std::size_t left) { return std::bit_floor(std::min(left, kMaxChunkRows)); }

// "(?, ?, ?), (?, ?, ?)" for `rows` rows of `columns` parameters each.
inline std::string values_list(int columns, std::size_t rows) {
  std::string row = "(";
  for (int c = 0; c < columns; ++c) row += c ? ", ?" : "?";
  row += ")";
  std::string out;
  out.reserve(rows * (row.size() + 2));
  for (std::size_t r = 0; r < rows; ++r) {
    if (r) out += ", ";
    out += row;
  }
  return out;
}

// Runs `head` + values_list(columns, n) + `tail` over the rows in chunks; `bind(statement, row,
// first)` binds row `row` from parameter `first` on. The rows are written in their order.
template <class Bind>
void write_rows(Connection& db, std::string_view head, std::string_view tail, int columns, std::size_t rows,
                Bind bind) {
  for (std::size_t done = 0; done < rows;) {
    const auto n = chunk_rows(rows - done);
    std::string sql(head);
    sql += values_list(columns, n);
    sql += tail;
    Statement q(db, sql);
    for (std::size_t r = 0; r < n; ++r) bind(q, done + r, static_cast<int>(r) * columns + 1);
    q.run();
    done += n;
  }
}

}  // namespace zelko::db
