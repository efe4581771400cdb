/*
 * Reads and writes the two rate tables: currency_rates holds one current row per currency,
 * currency_rate_history gains a row at each save. The readers turn rows straight into JSON for the
 * routes, while save_rate_row writes both tables from one RateRow. Rates stay integers in
 * millionths of GNF in the database and become text only on the way out.
 */
#include "currency/records.hpp"

#include "catalogue/records.hpp"
#include "core/json.hpp"
#include "currency/rules.hpp"

#include <string_view>

namespace zelko::currency {

namespace {

// Buy and sell rates may be missing, so NULL must reach the client as null and not as a rate of
// zero.
nlohmann::json rate_or_null(const db::Statement& q, std::string_view column) {
  if (q.is_null(column)) return nullptr;
  return rate_text(q.get_int(column));
}

}  // namespace

nlohmann::json rates_json(db::Connection& db) {
  db::Statement q(db,
                  "SELECT id, currency_code, buy_rate, sell_rate, rate_to_base, rate_date FROM currency_rates"
                  " ORDER BY currency_code");
  // Made an array from the start, so an empty table gives [] and not null.
  nlohmann::json out = nlohmann::json::array();
  while (q.step()) {
    out.push_back({{"id", catalogue::id_text(q.get_int("id"))},
                   {"currency_code", q.get_text("currency_code")},
                   {"buy_rate", rate_or_null(q, "buy_rate")},
                   {"sell_rate", rate_or_null(q, "sell_rate")},
                   {"rate_to_base", rate_text(q.get_int("rate_to_base"))},
                   {"rate_date", text_or_null(q.get_optional_text("rate_date"))}});
  }
  return out;
}

nlohmann::json history_json(db::Connection& db) {
  // Rows of the same day are ordered by id, the last saved first. The index on (rate_date, id) can
  // be read backwards for this order. Older rows stay in the table past the limit.
  db::Statement q(db,
                  "SELECT rate_date, currency_code, buy_rate, sell_rate, mid_rate FROM currency_rate_history"
                  " ORDER BY rate_date DESC, id DESC LIMIT 1000");
  nlohmann::json out = nlohmann::json::array();
  while (q.step()) {
    out.push_back({{"rate_date", q.get_text("rate_date")},
                   {"currency_code", q.get_text("currency_code")},
                   {"buy_rate", rate_or_null(q, "buy_rate")},
                   {"sell_rate", rate_or_null(q, "sell_rate")},
                   {"mid_rate", rate_or_null(q, "mid_rate")}});
  }
  return out;
}

nlohmann::json available_json(db::Connection& db) {
  // The base currency is put first by hand, since its code is refused when a rate is saved.
  nlohmann::json codes = nlohmann::json::array({kBase});
  db::Statement q(db, "SELECT currency_code FROM currency_rates ORDER BY currency_code");
  while (q.step()) codes.push_back(q.get_text("currency_code"));
  return {{"base", kBase}, {"codes", codes}};
}

void save_rate_row(db::Connection& db, const RateRow& r, const std::string& history_day) {
  // The UNIQUE currency_code triggers the update, so a second save keeps the row and its id. Every
  // other column is overwritten: a missing buy rate clears the former one.
  db::Statement(db,
                "INSERT INTO currency_rates (currency_code, buy_rate, sell_rate, rate_to_base, rate_date)"
                " VALUES (?, ?, ?, ?, ?) ON CONFLICT (currency_code) DO UPDATE SET buy_rate = excluded.buy_rate,"
                " sell_rate = excluded.sell_rate, rate_to_base = excluded.rate_to_base, rate_date = excluded.rate_date")
      .bind_all(r.currency_code, r.buy, r.sell, r.reference, r.rate_date)
      .run();
  // Always an insert: saving USD twice leaves one current row and two history rows. The reference
  // rate is stored here as mid_rate. No transaction is opened in this function, so keeping both
  // writes together rests on the caller.
  db::Statement(db,
                "INSERT INTO currency_rate_history (rate_date, currency_code, buy_rate, sell_rate, mid_rate)"
                " VALUES (?, ?, ?, ?, ?)")
      .bind_all(history_day, r.currency_code, r.buy, r.sell, r.reference)
      .run();
}

bool delete_rate_row(db::Connection& db, const std::string& code) {
  db::Statement q(db, "DELETE FROM currency_rates WHERE currency_code = ?");
  q.bind(1, code);
  q.run();
  // Read straight after the DELETE, before another statement can change the count.
  return db.changes() != 0;
}

std::optional<std::int64_t> reference_rate(db::Connection& db, const std::string& code) {
  db::Statement q(db, "SELECT rate_to_base FROM currency_rates WHERE currency_code = ?");
  q.bind(1, code);
  if (!q.step()) return std::nullopt;
  return q.get_int("rate_to_base");
}

}  // namespace zelko::currency
